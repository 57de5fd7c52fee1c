/*
 * Turns a scrambled image file into the frames that download it to an instrument, and judges the
 * answers. LoadImage reads, descrambles and packs the file, then selects the command table and the
 * codec; path, variant, mode and constants must be set first, because each is read on the way.
 * BuildStepFrame then builds one step per call and leaves the next step and the time-out in the
 * object. Steps 4 and 5 share m_nOffset, which moves through the packed image as blocks are taken.
 * The reply methods change no state; they go by the current codec or by the framing of the reply
 * itself.
 */
#include "loaders/tessaly/UpgradeJob.h"

#include <new>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "loaders/tessaly/TransferEngine.h"
#include "platform/HexDigit.h"

namespace tessaly {

namespace {

constexpr size_t kMinAlloc = 0x100000;
constexpr int kChunk = 100;

// Items 0..11 of the four command tables; the reset command (item 10) is
// filled in from the settings.
std::vector<CString> CommandTable(int family, int mode, const FirmwareConstants& k)
{
    // In mode 2 items 2 to 7 are text commands. In mode 1 items 3 to 7 are a single character,
    // after which BuildStepFrame appends raw bytes where the step has any.
    const bool text = mode == 2;
    std::vector<CString> t(12);
    // The family decides only items 0, 9, 10 and 11; items 1 to 8 are the same for both.
    if (family == kCodecNative) {
        t[0] = "00R63";
        t[9] = "00W10=050";
        t[10] = CString("00W9F=") + k.resetCode.c_str();
        t[11] = "00W80=%d,N,8,1";
    } else {
        t[0] = "01100A380001020000";
        t[9] = "01030000000408";
        // The value is padded to four hexadecimal digits, so 0x1F ends the request with "001F".
        t[10] = FormatC("01100A38000102%04X", k.modbusResetValue);
        t[11] = "01030000000408";
    }
    t[1] = "00W80=%d,N,8,1";
    t[2] = text ? "00W2001_0" : "00W2000";
    t[3] = text ? "00W2001_1" : "1";
    t[4] = t[5] = t[6] = text ? "00W2001_2" : "2";
    t[7] = text ? "00W2001_3" : "3";
    t[8] = "00R63";
    return t;
}

bool EndsWithRnc(const std::string& path)
{
    if (path.size() < 3)
        return false;
    // Only a copy of the last three characters is lowered, by plain ASCII arithmetic, so the
    // locale plays no part and the path keeps its case.
    std::string tail = path.substr(path.size() - 3);
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return tail == "rnc";
}

} // namespace

// The key position restarts with each chunk: with a 7-character key, byte 99 of a chunk uses
// character 99 % 7 = 1 and byte 100 of the file uses character 0 again. Changing kChunk would
// therefore change the result, not just the read size. The sum wraps at 256, so 0xF0 plus 0x41
// gives 0x31.
size_t DescrambleImage(const char* path, uint8_t* dest, size_t destSize, const std::string& key)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return 0;
    const size_t keyLen = key.size();
    size_t written = 0;
    uint8_t chunk[kChunk];
    size_t got;
    while (written < destSize && (got = std::fread(chunk, 1, kChunk, f)) > 0) {
        for (size_t j = 0; j < got && written < destSize; ++j) {
            // The test on keyLen also keeps an empty key from causing a division by zero.
            const uint8_t k = keyLen ? static_cast<uint8_t>(key[j % keyLen]) : 0;
            dest[written++] = static_cast<uint8_t>(chunk[j] + k);
        }
    }
    std::fclose(f);
    return written;
}

CUpgradeJob::CUpgradeJob() = default;
CUpgradeJob::~CUpgradeJob() = default;

// Image first, then table, then codec: SetCodec is reached only with a family that
// SelectCommandTable has accepted. Both the 0 and the -1 of OpenImage end up as 0 here, so the
// reason is found only in m_strLoadError.
int CUpgradeJob::LoadImage(int family)
{
    m_strLoadError.clear();
    if (OpenImage() <= 0)
        return 0;
    if (!SelectCommandTable(family)) {
        m_strLoadError = "The protocol family or the transfer mode is not one the upgrader knows.";
        return 0;
    }
    SetCodec(family);
    return 1;
}

int CUpgradeJob::OpenImage()
{
    if (!EndsWithRnc(m_strImagePath)) {
        m_strLoadError = "Its name does not end in .rnc: it is not a firmware image file.";
        return -1;
    }
    const int rc = ReadImage();
    // Tested after the read, so a fault in the file is reported before a missing variant.
    if (rc > 0 && m_nImageVariant == 0) {
        m_strLoadError = "No image variant is set.";
        return 0;
    }
    return rc;
}

// Checks the file's size and kind, fills a buffer with 0xFF, descrambles into it and hands over to
// ExtractWords. The file is opened twice: here for its size, and again by DescrambleImage for its
// bytes.
int CUpgradeJob::ReadImage()
{
    struct stat st;
    FILE* f = std::fopen(m_strImagePath.c_str(), "rb");
    if (!f) {
        // errno is saved at once, since building the message strings could change it.
        const int e = errno;
        m_strLoadError = e == ENOENT   ? std::string("The file does not exist.")
                         : e == EACCES ? std::string("There is no permission to read the file.")
                                       : std::string("The file cannot be read (") + std::strerror(e) + ").";
        return -1;
    }
    // A directory or a device can sometimes be opened for reading too, but its st_size says
    // nothing useful about an image, so only regular files pass.
    const bool sized = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    std::fclose(f);
    if (!sized) {
        m_strLoadError = "It is not a plain file.";
        return -1;
    }
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    // Sized before anything is allocated: a file no image can be is refused
    // at once, whatever its size.
    if (fileSize > kMaxImageFileSize) {
        char text[200];
        std::snprintf(text, sizeof text,
            "The image file is %llu bytes long; an image file holds at most %llu bytes (0x%X bytes of firmware).",
            static_cast<unsigned long long>(fileSize), static_cast<unsigned long long>(kMaxImageFileSize),
            static_cast<unsigned>(kMaxImageLength));
        m_strLoadError = text;
        return 0;
    }
    const size_t length = static_cast<size_t>(fileSize);
    // An image that cannot be right is refused before anything is sent.
    if (length == 0) {
        m_strLoadError = "The image file is empty.";
        return 0;
    }
    // Each image word takes a four-byte record in the file, so a remainder means a cut or foreign
    // file.
    if (length % 4 != 0) {
        m_strLoadError = "The image file's length is not a multiple of 4 bytes.";
        return 0;
    }
    m_nImageLength = static_cast<uint32_t>(length);
    // The size limit above equals kMinAlloc (2 * 0x80000 = 0x100000), so every accepted file gets
    // a buffer of exactly 0x100000 bytes, which packs down to the full 0x80000 sendable bytes.
    m_nAllocSize = static_cast<uint32_t>(length < kMinAlloc ? kMinAlloc : length);
    try {
        // 0xFF is the fill value that later marks words and blocks with nothing to send.
        m_image.assign(m_nAllocSize, 0xFF);
    } catch (const std::bad_alloc&) {
        m_image.clear();
        m_nAllocSize = 0;
        m_strLoadError = "There is not enough memory to load the image.";
        return 0;
    }
    DescrambleImage(m_strImagePath.c_str(), m_image.data(), m_image.size(), m_constants.imageKey);
    return ExtractWords();
}

// Packs four-byte records into two-byte words in place and finds where the data ends. On entry
// m_nImageLength is the length of the file, on success it is the end of the packed data; since
// both it and the buffer change meaning, this must run just once for each read.
int CUpgradeJob::ExtractWords()
{
    if (m_nAllocSize < 3)
        return 0;
    for (uint32_t i = m_nImageLength; i < m_nAllocSize; ++i)
        m_image[i] = 0xFF;
    const uint32_t records = m_nAllocSize / 4;
    // The first two bytes of a record are the word, low byte first; the other two are dropped.
    // Record 34 12 00 00 becomes 12 34. Working in place is possible because the write position 2
    // * i never passes the read position 4 * i, and both bytes are read before either is written,
    // which matters for record 0.
    for (uint32_t i = 0; i < records; ++i) {
        const uint8_t lo = m_image[4 * i];
        const uint8_t hi = m_image[4 * i + 1];
        m_image[2 * i] = hi;
        m_image[2 * i + 1] = lo;
    }
    // The rest of the buffer is fill.
    for (uint32_t i = 2 * records; i < m_nAllocSize; ++i)
        m_image[i] = 0xFF;

    // Words past the sendable range would be dropped without a word: refuse.
    for (uint32_t i = kMaxImageLength; i + 1 < 2 * records; i += 2) {
        if (m_image[i] != 0xFF || m_image[i + 1] != 0xFF) {
            m_strLoadError = "The image holds data past byte 0x80000, which cannot be sent.";
            return 0;
        }
    }
    // The image ends after its last word that is not 0xFFFF.
    uint32_t end = 0;
    const uint32_t limit = std::min<uint32_t>(kMaxImageLength, 2 * records);
    // i is the end of the word being looked at, exclusive. With the words 1234 FFFF 5678 FFFF
    // followed by fill, the scan stops at i = 6; the FFFF in the middle stays part of the image.
    for (uint32_t i = limit; i >= 2; i -= 2) {
        if (m_image[i - 2] != 0xFF || m_image[i - 1] != 0xFF) {
            end = i;
            break;
        }
    }
    // Variant 1 skips everything below kVariant1Start, so data that lies only there counts as
    // none.
    const uint32_t start = m_nImageVariant == 1 ? kVariant1Start : 0;
    if (end <= start) {
        m_strLoadError = "The image holds no data to send.";
        return 0;
    }
    m_nImageLength = end;
    return 1;
}

bool CUpgradeJob::SelectCommandTable(int family)
{
    // Cleared first, so that after a refusal GetCommand answers "error" and not an item of an
    // earlier table.
    m_pCommands = nullptr;
    if ((family != kCodecNative && family != kCodecModbusAscii) || (m_nTransferMode != 1 && m_nTransferMode != 2))
        return false;
    m_commands = CommandTable(family, m_nTransferMode, m_constants);
    // Points into this same object, which stays valid because the class cannot be copied.
    m_pCommands = &m_commands;
    return true;
}

int CUpgradeJob::SetCodec(int type)
{
    m_pCodec = CreateFrameCodec(type);
    return 1;
}

CString CUpgradeJob::GetCommand(int item) const
{
    if (!m_pCommands || item < 0 || item >= static_cast<int>(m_pCommands->size()))
        return "error";
    return (*m_pCommands)[static_cast<size_t>(item)];
}

CString CUpgradeJob::FormatCommand(int item) const
{
    CString text = GetCommand(item);
    // With a baud rate of 9600, "00W80=%d,N,8,1" becomes "00W80=9600,N,8,1". The Modbus item 11
    // has no "%d" and passes unchanged.
    if (item == 1 || item == 11) {
        // The only conversion in these items is the one "%d".
        const int at = text.Find("%d");
        if (at >= 0)
            text = text.Left(at) + FormatC("%d", m_nJobBaud) + text.Mid(at + 2);
    }
    return text;
}

void CUpgradeJob::PutCommand(int item, CFrameBuffer& buffer) const
{
    const CString text = FormatCommand(item);
    buffer.Assign(text.c_str(), text.GetLength());
}

void CUpgradeJob::Encode(CFrameBuffer& buffer)
{
    // Without a codec the text stays unframed.
    if (m_pCodec)
        m_pCodec->Encode(buffer);
}

// The usual path is 0, 1, 2, 3, 4, then 5 until the data runs out, then 6 to 11. Modbus goes from
// 0 straight to 2, and only variant 1 passes through 6 and 9. A result of 0 from steps 4 to 6
// still sets the next step, so the sequence goes on without a frame; an unknown step leaves the
// next step and time-out as they were.
int CUpgradeJob::BuildStepFrame(int step, CFrameBuffer& buffer)
{
    buffer.ClearText();
    const bool binary = m_nTransferMode == 1;
    switch (step) {
    case 0: {
        const bool native = GetCodecType() == kCodecNative;
        PutCommand(0, buffer);
        Encode(buffer);
        m_nNextStep = native ? 1 : 2;
        m_nTimeout = native ? 2000 : 3000;
        return 1;
    }
    case 1:
    case 2:
        PutCommand(step, buffer);
        Encode(buffer);
        m_nNextStep = step + 1;
        m_nTimeout = step == 1 ? 2000 : 4000;
        return 1;
    case 3:
        PutCommand(3, buffer);
        if (binary) {
            buffer.Append(m_constants.step3Bytes, 2);
            CFrameCodec::WrapDleFrame(buffer);
        } else {
            Encode(buffer);
        }
        m_nNextStep = 4;
        m_nTimeout = 15000;
        return 1;
    case 4:
    case 5: {
        // Takes effect on the first data step only, since the offset is never 0 again afterwards.
        if (m_nOffset == 0 && m_nImageVariant == 1)
            m_nOffset = kVariant1Start;
        m_nTimeout = 4000;
        PutCommand(step, buffer);
        if (!BuildDataFrame(buffer)) {
            // The command was already put in the buffer and must not remain there when no block
            // follows it.
            buffer.ClearText();
            m_nNextStep = m_nImageVariant == 1 ? 6 : 7;
            return 0;
        }
        if (binary)
            CFrameCodec::WrapDleFrame(buffer);
        else
            Encode(buffer);
        m_nNextStep = 5;
        return 1;
    }
    case 6:
        m_nNextStep = 7;
        m_nTimeout = 4000;
        if (!binary)
            return 0;
        PutCommand(6, buffer);
        // Same layout as a mode 1 data frame: "2", a three-byte address, then data. The four bytes
        // go to 0x4000 to 0x4003, directly below kVariant1Start, where the data steps of variant 1
        // never write.
        static const uint8_t address[3] = {0x00, 0x40, 0x00};
        buffer.Append(address, 3);
        buffer.Append(m_constants.step6Bytes, 4);
        CFrameCodec::WrapDleFrame(buffer);
        return 1;
    case 7:
        PutCommand(7, buffer);
        if (binary)
            CFrameCodec::WrapDleFrame(buffer);
        else
            Encode(buffer);
        m_nNextStep = 8;
        m_nTimeout = 10000;
        return 1;
    case 8:
        PutCommand(8, buffer);
        Encode(buffer);
        m_nNextStep = m_nImageVariant == 1 ? 9 : 10;
        m_nTimeout = 4000;
        return 1;
    case 9:
    case 10:
    case 11:
        PutCommand(step, buffer);
        Encode(buffer);
        m_nNextStep = step + 1;
        m_nTimeout = step == 9 ? 3000 : step == 10 ? 8000 : 1000;
        return 1;
    default:
        return 0;
    }
}

int CUpgradeJob::BuildDataFrame(CFrameBuffer& buffer)
{
    // The word count must be 1 to 1024. At 1024 a block is 2048 bytes, or 4096 as text in mode 2,
    // which fits the 4112 bytes of the array.
    if (m_nBlockWords <= 0)
        return 0;
    // Mode 1 block: 1024 bytes at most; mode 2 doubles it.
    uint8_t block[2 * 2 * 1024 + 16];
    if (m_nBlockWords > 1024)
        return 0;
    for (;;) {
        if (m_nOffset >= m_nImageLength)
            return 0;
        // The address is taken before EncodeBlock, which moves m_nOffset on to the next block.
        const uint32_t at = m_nOffset;
        const uint8_t address[3] = {static_cast<uint8_t>(at >> 16), static_cast<uint8_t>(at >> 8),
            static_cast<uint8_t>(at)};
        const int n = EncodeBlock(m_nBlockWords, block);
        // A block of nothing but 0xFF is not sent. With 64 words a block, a blank one at 0x0080
        // makes the next frame carry address 0x0100. The loop ends because EncodeBlock advances
        // the offset on every call.
        if (n == 0)
            continue;
        if (m_nTransferMode == 1) {
            buffer.Append(address, 3);
        } else {
            uint8_t text[6];
            ToNibbles(address, 3, text);
            buffer.Append(text, 6);
        }
        buffer.Append(block, n);
        return 1;
    }
}

// Copies or expands the block at m_nOffset and returns the bytes put in dest, 0 for pure fill.
// dest needs 2 * words bytes in mode 1 and twice that in mode 2. The offset must not lie past the
// image length, as the subtraction for variant 1 is unsigned.
int CUpgradeJob::EncodeBlock(int words, uint8_t* dest)
{
    uint32_t bytes = 2u * static_cast<uint32_t>(words);
    // Variant 1 cuts the last block at the end of the data; other variants send it whole, with the
    // 0xFF fill behind the data. With 64 words and 16 bytes left, variant 1 sends 16 bytes, the
    // others 128.
    if (m_nImageVariant == 1 && m_nOffset + bytes > m_nImageLength)
        bytes = m_nImageLength - m_nOffset;
    if (m_nOffset + bytes > m_nAllocSize)
        bytes = m_nAllocSize > m_nOffset ? m_nAllocSize - m_nOffset : 0;
    const uint8_t* src = m_image.data() + m_nOffset;
    m_nOffset += bytes == 0 ? 2u * static_cast<uint32_t>(words) : bytes;
    bool allFill = true;
    for (uint32_t i = 0; i < bytes && allFill; ++i)
        allFill = src[i] == 0xFF;
    if (allFill)
        return 0;
    if (m_nTransferMode == 1) {
        std::memcpy(dest, src, bytes);
        return static_cast<int>(bytes);
    }
    ToNibbles(src, static_cast<int>(bytes), dest);
    return static_cast<int>(2 * bytes);
}

void CUpgradeJob::ToNibbles(const uint8_t* bytes, int count, uint8_t* dest)
{
    for (int i = 0; i < count; ++i) {
        // Digits above 9 do not become letters but the characters after '9': 0x1F gives 0x31 0x3F,
        // that is "1?".
        dest[2 * i] = static_cast<uint8_t>(0x30 | (bytes[i] >> 4));
        dest[2 * i + 1] = static_cast<uint8_t>(0x30 | (bytes[i] & 0x0F));
    }
}

bool CUpgradeJob::CheckReply(const std::string& reply) const
{
    const int n = static_cast<int>(reply.size());
    if (!m_pCodec || n == 0 || n >= CFrameBuffer::kCapacity)
        return false;
    CFrameBuffer frame;
    frame.Assign(reply.data(), n);
    switch (m_pCodec->GetType()) {
    case kCodecNative:
        // The shortest native frame is the start byte, one character, 0x03 and the check byte.
        if (n < 4 || reply[0] != 0x02 || reply[static_cast<size_t>(n - 2)] != 0x03)
            return false;
        break;
    case kCodecModbusAscii: {
        // ':', at least address, function and LRC as hexadecimal pairs, CR LF.
        if (n < 9 || reply[0] != ':' || reply.compare(static_cast<size_t>(n - 2), 2, "\r\n") != 0 || (n - 3) % 2 != 0)
            return false;
        // Once this has passed, IsReplyOk and JudgeReply can combine digits 3 and 4 without
        // testing them for -1.
        for (int i = 1; i < n - 2; ++i)
            if (HexDigitValue(reply[static_cast<size_t>(i)]) < 0)
                return false;
        break;
    }
    default:
        break;
    }
    return m_pCodec->Check(frame);
}

bool CUpgradeJob::IsReplyOk(const std::string& reply) const
{
    if (!CheckReply(reply))
        return false;
    if (m_pCodec->GetType() == kCodecModbusAscii) {
        const int function = HexDigitValue(reply[3]) * 16 + HexDigitValue(reply[4]);
        if (function & 0x80)
            return false;
    }
    // A native four-character code is 7 bytes when framed, so "E001" fails the length test while a
    // longer answer passes it.
    return reply.find("OK") != std::string::npos || reply.find("E000") != std::string::npos || reply.size() > 7;
}

// Nine characters plus start byte, 0x03 and check byte make 12; only the length is looked at.
bool CUpgradeJob::IsSerialReply(const std::string& reply) { return reply.size() == 12; }

std::vector<std::string> CUpgradeJob::SplitReplies(const std::string& bytes) const
{
    const bool modbus = m_pCodec && m_pCodec->GetType() == kCodecModbusAscii;
    std::string rest;
    // The numbers 1 and 0 are the bytes that belong to a frame after its end byte: one check byte
    // for native, none after LF. Without a codec the native rule applies.
    std::vector<std::string> frames = SplitFrames(bytes, modbus ? '\n' : '\x03', modbus ? 0 : 1, &rest);
    if (!rest.empty())
        frames.push_back(rest); // an incomplete frame: judged damaged
    return frames;
}

size_t CUpgradeJob::FrameStart(const std::string& piece) const
{
    const bool modbus = m_pCodec && m_pCodec->GetType() == kCodecModbusAscii;
    // The end rule: ETX and one check byte, or LF.
    const size_t n = piece.size();
    // For a piece shorter than the rule needs this can wrap around; the n < 2 test comes first in
    // the condition, so the index is not used then.
    const size_t endAt = modbus ? n - 1 : n - 2;
    if (n < 2 || piece[endAt] != (modbus ? '\n' : '\x03') || endAt == 0)
        return std::string::npos;
    // In a 7-byte native frame the end byte is at 5 and the search runs from 4 back to 0. Of
    // several start bytes the last one wins, so noise holding one ahead of the frame is skipped.
    return piece.rfind(modbus ? ':' : '\x02', endAt - 1);
}

namespace {

std::string Printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            out += hex;
        }
    }
    return out;
}

bool IsErrorCodeText(const std::string& text)
{
    return text.size() == 4 && text[0] == 'E' &&
        std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsSerialText(const std::string& text)
{
    return text.size() == 9 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

} // namespace

// Each early return before the codec branches leaves the verdict at Damaged, its default. Past
// CheckReply the frame is whole, so the result is either Good or Error with a text in what.
ReplyJudgement CUpgradeJob::JudgeReply(int step, const std::string& received) const
{
    ReplyJudgement j;
    if (!m_pCodec)
        return j;
    const bool modbus = m_pCodec->GetType() == kCodecModbusAscii;
    // Line noise before the start of a frame is not part of it.
    const size_t start = FrameStart(received);
    if (start == std::string::npos)
        return j;
    const std::string frame = received.substr(start);
    if (!CheckReply(frame))
        return j;
    if (modbus) {
        const int function = HexDigitValue(frame[3]) * 16 + HexDigitValue(frame[4]);
        const std::string error = ReplyErrorCode(frame);
        if (!error.empty()) {
            j.verdict = ReplyVerdict::Error;
            j.what = error;
            return j;
        }
        // Writes (preamble, reset) answer function 10, reads function 03.
        const int expected = step == 0 || step == 10 ? 0x10 : 0x03;
        if (function == expected) {
            j.verdict = ReplyVerdict::Good;
        } else {
            j.verdict = ReplyVerdict::Error;
            j.what = "\"" + Printable(frame.substr(0, frame.size() - 2)) + "\"";
        }
        return j;
    }
    // Drops the start byte in front and the 0x03 and check byte behind; CheckReply has made sure
    // at least one character is left.
    const std::string text = frame.substr(1, frame.size() - 3);
    const bool ack = text == "E000" || text == "OK";
    const bool serial = IsSerialText(text);
    // Step 0 takes nothing but a serial number: a plain "E000" there is an Error, although it is
    // positive in most other steps.
    if ((step == 0 && serial) || (step == 8 && (serial || ack)) || (step != 0 && step != 8 && ack)) {
        j.verdict = ReplyVerdict::Good;
        return j;
    }
    j.verdict = ReplyVerdict::Error;
    j.what = IsErrorCodeText(text) ? text : "\"" + Printable(text) + "\"";
    return j;
}

std::string CUpgradeJob::ReplyErrorCode(const std::string& reply)
{
    const size_t n = reply.size();
    // Works without a codec, telling the two framings apart by their first byte.
    if (n >= 4 && reply[0] == 0x02 && reply[n - 2] == 0x03) {
        const std::string text = reply.substr(1, n - 3);
        const bool code = text.size() == 4 && text[0] == 'E' &&
            std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; });
        return code && text != "E000" ? text : std::string();
    }
    if (n >= 9 && reply[0] == ':') {
        const int function = HexDigitValue(reply[3]) * 16 + HexDigitValue(reply[4]);
        if (function < 0 || !(function & 0x80))
            return std::string();
        // An exception reply with its code is 11 characters: ':', address, function, code and LRC
        // as pairs, CR LF. In ":0190026D" plus CR LF the function is 0x90 and the code 02. A
        // shorter one has its LRC at positions 5 and 6, so no code is read.
        const int exception = n >= 11 ? HexDigitValue(reply[5]) * 16 + HexDigitValue(reply[6]) : -1;
        char text[40];
        if (exception >= 0)
            std::snprintf(text, sizeof text, "Modbus exception %02X", static_cast<unsigned>(exception));
        else
            std::snprintf(text, sizeof text, "Modbus exception");
        return text;
    }
    return std::string();
}

} // namespace tessaly
