/*
 * Turns bytes into Base64 text and back, using one heap buffer for each side, which the object
 * owns and reuses. Encode copies its input into the raw buffer and fills the encoded buffer from
 * it group by group; Decode stores the text without whitespace and fills the raw buffer from that.
 * Either call replaces both results, so pointers from GetRaw and GetEncoded hold only until the
 * next Encode or Decode.
 */
#include "link/net/Base64.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr BYTE kPad = 0xFF;
constexpr BYTE kInvalid = 0xFE;

// Character -> alphabet index; '=' -> kPad; anything else kInvalid. The same
// character with the top bit set decodes alike.
const std::array<BYTE, 256>& DecodeTable()
{
    static const std::array<BYTE, 256> table = [] {
        std::array<BYTE, 256> t {};
        t.fill(kInvalid);
        for (int i = 0; i < 64; ++i) {
            const auto ch = static_cast<unsigned char>(kAlphabet[i]);
            t[ch] = static_cast<BYTE>(i);
            t[ch | 0x80] = static_cast<BYTE>(i);
        }
        t['='] = kPad;
        t['=' | 0x80] = kPad;
        return t;
    }();
    return table;
}

// Smallest multiple of 4096 above the request.
int RoundedCapacity(int size) { return (size / 4096 + 1) * 4096; }

} // namespace

CBase64::~CBase64()
{
    std::free(m_pRaw);
    std::free(m_pEncoded);
}

void CBase64::AllocEncoded(int size)
{
    if (size < 0)
        size = 0;
    // An equal size also grows the buffer, because at least one byte past the text must stay zero
    // to end it as a C string. A size of 4095 fits in 4096, while 4096 leads to 8192.
    if (size >= m_nEncodedCapacity) {
        std::free(m_pEncoded);
        m_nEncodedCapacity = RoundedCapacity(size);
        m_pEncoded = static_cast<char*>(std::malloc(static_cast<size_t>(m_nEncodedCapacity)));
    }
    // The whole capacity is cleared, not just the requested size, so nothing of a longer earlier
    // result stays behind a shorter new one.
    std::memset(m_pEncoded, 0, static_cast<size_t>(m_nEncodedCapacity));
    m_nEncodedLength = 0;
}

void CBase64::AllocRaw(int size)
{
    if (size < 0)
        size = 0;
    if (size >= m_nRawCapacity) {
        std::free(m_pRaw);
        m_nRawCapacity = RoundedCapacity(size);
        m_pRaw = static_cast<BYTE*>(std::malloc(static_cast<size_t>(m_nRawCapacity)));
    }
    std::memset(m_pRaw, 0, static_cast<size_t>(m_nRawCapacity));
    m_nRawLength = 0;
}

// The data must not point into m_pRaw, since AllocRaw frees or clears that buffer before the copy.
// A null pointer with a positive length gives that many zero bytes.
void CBase64::SetRaw(const BYTE* data, int length)
{
    AllocRaw(length);
    if (length > 0 && data)
        std::memcpy(m_pRaw, data, static_cast<size_t>(length));
    m_nRawLength = length > 0 ? length : 0;
}

void CBase64::SetEncodedFiltered(const char* chars, int length)
{
    AllocEncoded(length);
    int n = 0;
    for (int i = 0; i < length; ++i) {
        if (!IsWhitespace(chars[i]))
            m_pEncoded[n++] = chars[i];
    }
    m_nEncodedLength = n;
}

bool CBase64::IsWhitespace(char ch) const
{
    const auto c = static_cast<unsigned char>(ch);
    return (c >= 7 && c <= 13) || c == ' ';
}

// The bytes 0x4D 0x61 0x6E ("Man") become 19, 22, 5 and 46, which the alphabet turns into "TWFu".
void CBase64::SplitGroup(const Group& raw, Group& sextets) const
{
    sextets = Group {};
    sextets.b[0] = static_cast<BYTE>(raw.b[0] >> 2);
    sextets.b[1] = static_cast<BYTE>(((raw.b[0] & 0x03) << 4) | (raw.b[1] >> 4));
    sextets.b[2] = static_cast<BYTE>(((raw.b[1] & 0x0F) << 2) | (raw.b[2] >> 6));
    sextets.b[3] = static_cast<BYTE>(raw.b[2] & 0x3F);
    sextets.count = 4;
}

void CBase64::JoinGroup(const Group& sextets, BYTE out[3]) const
{
    out[0] = static_cast<BYTE>((sextets.b[0] << 2) | (sextets.b[1] >> 4));
    out[1] = static_cast<BYTE>(((sextets.b[1] & 0x0F) << 4) | (sextets.b[2] >> 2));
    out[2] = static_cast<BYTE>(((sextets.b[2] & 0x03) << 6) | sextets.b[3]);
}

// Unused bytes of the group must be zero, because their bits still reach the second or third
// character. The single byte 0x4D splits into 19, 16, 0, 0 and gives "TQ==" once the last two
// characters are overwritten with padding.
void CBase64::EncodeGroup(const Group& raw, char out[4]) const
{
    Group sextets {};
    SplitGroup(raw, sextets);
    for (int i = 0; i < 4; ++i)
        out[i] = kAlphabet[sextets.b[i]];
    if (raw.count < 3)
        out[3] = '=';
    if (raw.count < 2)
        out[2] = '=';
}

int CBase64::DecodeGroup(const Group& sextets, BYTE out[3]) const
{
    JoinGroup(sextets, out);
    // Two characters carry one byte, three carry two, four carry three.
    return sextets.count > 1 ? sextets.count - 1 : 0;
}

void CBase64::Encode(const char* text)
{
    Encode(reinterpret_cast<const BYTE*>(text ? text : ""), text ? static_cast<int>(std::strlen(text)) : 0);
}

void CBase64::Encode(const BYTE* data, int length)
{
    SetRaw(data, length);
    // Each started group of three takes four characters, so 5 bytes need (5 + 2) / 3 * 4 = 8.
    AllocEncoded((m_nRawLength + 2) / 3 * 4);
    char* out = m_pEncoded;
    for (int i = 0; i < m_nRawLength; i += 3) {
        Group raw {};
        raw.count = static_cast<BYTE>(m_nRawLength - i >= 3 ? 3 : m_nRawLength - i);
        for (int k = 0; k < raw.count; ++k)
            raw.b[k] = m_pRaw[i + k];
        EncodeGroup(raw, out);
        out += 4;
    }
    m_nEncodedLength = static_cast<int>(out - m_pEncoded);
}

int CBase64::Decode(const char* text)
{
    return Decode(text ? text : "", text ? static_cast<int>(std::strlen(text)) : 0);
}

int CBase64::Decode(const char* chars, int length)
{
    SetEncodedFiltered(chars ? chars : "", chars && length > 0 ? length : 0);
    // One byte per character is more than enough, as four characters give at most three bytes.
    AllocRaw(m_nEncodedLength);
    const auto& table = DecodeTable();
    Group sextets {};
    bool ended = false;
    for (int i = 0; i < m_nEncodedLength && !ended; ++i) {
        const BYTE v = table[static_cast<unsigned char>(m_pEncoded[i])];
        if (v == kInvalid || v == kPad) {
            // Padding or a foreign character ends the data.
            ended = true;
            break;
        }
        sextets.b[sextets.count++] = v;
        if (sextets.count == 4) {
            m_nRawLength += DecodeGroup(sextets, m_pRaw + m_nRawLength);
            sextets = Group {};
        }
    }
    if (sextets.count > 0) {
        // A final short group keeps the whole bytes it carries.
        BYTE out[3];
        // JoinGroup writes three bytes whatever the count, so the tail goes through a local array.
        // "TWF" yields 0x4D, 0x61 and a stray 0x40, which must not land in the zero-filled part of
        // the buffer.
        const int n = DecodeGroup(sextets, out);
        std::memcpy(m_pRaw + m_nRawLength, out, static_cast<size_t>(n));
        m_nRawLength += n;
    }
    return m_nRawLength;
}

const BYTE* CBase64::GetRaw() const
{
    static const BYTE empty[1] = {0};
    return m_pRaw ? m_pRaw : empty;
}

const char* CBase64::GetEncoded() const { return m_pEncoded ? m_pEncoded : ""; }
