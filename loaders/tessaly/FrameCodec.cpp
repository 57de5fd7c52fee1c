/*
 * Turns a message into a transmission frame in place and checks received frames, with one class
 * for each protocol chosen through CreateFrameCodec. Encode works out the check value over the
 * message and adds it with the framing; Check recomputes it from a whole frame. Check has to run
 * before Decode, because the native Decode strips the very bytes Check needs.
 */
#include "loaders/tessaly/FrameCodec.h"

#include <cstdio>
#include <vector>

#include "platform/HexDigit.h"

namespace tessaly {

namespace {

// A byte that is no hex digit adds nothing to the sum.
int HexDigit(char c) { return IsHexDigit(c) ? HexDigitValue(c) : 0; }

} // namespace

int CFrameCodec::Encode(CFrameBuffer& buffer) { return buffer.GetLength(); }

// The Modbus codecs inherit this, so their frames keep address, check value and framing after
// Decode.
int CFrameCodec::Decode(CFrameBuffer& buffer) { return buffer.GetLength(); }

bool CFrameCodec::Check(const CFrameBuffer&) const { return true; }

// Rotating left after each XOR makes the result depend on byte order. For 81 01 hex: 81 rotates to
// 03, then 03 ^ 01 = 02 rotates to 04.
uint8_t DleChecksum(const uint8_t* bytes, int count)
{
    uint8_t c = 0;
    for (int i = 0; i < count; ++i) {
        c = static_cast<uint8_t>(c ^ bytes[i]);
        c = static_cast<uint8_t>((c << 1) | (c >> 7));
    }
    return c;
}

int CFrameCodec::WrapDleFrame(CFrameBuffer& buffer)
{
    const int n = buffer.GetLength();
    // Taken over the body before doubling, so a receiver must undo the doubling first. A body of
    // the single byte 10 hex gives checksum 20 and the frame 10 02 10 10 10 03 20.
    const uint8_t c = DleChecksum(buffer.GetData(), n);
    // Room for every byte doubled, so no message can overrun the work area.
    std::vector<uint8_t> out;
    // Worst case: two start bytes, the body doubled, two end bytes and a doubled checksum.
    out.reserve(static_cast<size_t>(2 * n + 6));
    out.push_back(0x10);
    out.push_back(0x02);
    for (int i = 0; i < n; ++i) {
        out.push_back(buffer.At(i));
        if (buffer.At(i) == 0x10)
            out.push_back(0x10);
    }
    out.push_back(0x10);
    out.push_back(0x03);
    out.push_back(c);
    if (c == 0x10)
        out.push_back(0x10);
    // One byte of the capacity is reserved for the terminating zero.
    if (static_cast<int>(out.size()) > CFrameBuffer::kCapacity - 1)
        return 0;
    buffer.Assign(out.data(), static_cast<int>(out.size()));
    return 1;
}

// The XOR covers the start and end bytes too: body 41 hex becomes 02 41 03 40.
int CNativeFrameCodec::Encode(CFrameBuffer& buffer)
{
    buffer.Insert(0, 1, 0x02);
    buffer.Append(0x03);
    uint8_t x = 0;
    for (int i = 0; i < buffer.GetLength(); ++i)
        x ^= buffer.At(i);
    buffer.Append(x);
    // Appending a single byte writes no zero, so setting the same length again restores the
    // terminator.
    buffer.SetLength(buffer.GetLength());
    return buffer.GetLength();
}

// Each part is removed only if present, and the check byte is dropped without being compared.
int CNativeFrameCodec::Decode(CFrameBuffer& buffer)
{
    if (buffer.GetLength() > 0 && buffer.At(0) == 0x02)
        buffer.Erase(0, 1);
    const int n = buffer.GetLength();
    if (n >= 2 && buffer.At(n - 2) == 0x03)
        buffer.Erase(n - 2, 2);
    return buffer.GetLength();
}

bool CNativeFrameCodec::Check(const CFrameBuffer& buffer) const
{
    const int n = buffer.GetLength();
    if (n < 1)
        return false;
    uint8_t x = 0;
    for (int i = 0; i < n - 1; ++i)
        x ^= buffer.At(i);
    return x == buffer.At(n - 1);
}

// Adds the bytes spelled by the hex pairs and returns the two's complement: "0103" sums to 4 and
// gives FC. An odd last digit counts as a byte of its own.
uint8_t ModbusAsciiLrc(const char* hexText, int count)
{
    uint8_t sum = 0;
    for (int i = 0; i < count; i += 2) {
        int v = HexDigit(hexText[i]);
        if (i + 1 < count)
            v = v * 16 + HexDigit(hexText[i + 1]);
        sum = static_cast<uint8_t>(sum + v);
    }
    return static_cast<uint8_t>(-sum);
}

int CModbusAsciiCodec::Encode(CFrameBuffer& buffer)
{
    // Computed before the colon goes in, since the colon is not part of the sum. "0103" is sent as
    // ":0103FC" with CR LF.
    const uint8_t lrc = ModbusAsciiLrc(buffer.GetText(), buffer.GetLength());
    buffer.Insert(0, 1, ':');
    char tail[8];
    std::snprintf(tail, sizeof tail, "%02X\r\n", lrc);
    buffer.Append(tail);
    return buffer.GetLength();
}

bool CModbusAsciiCodec::Check(const CFrameBuffer& buffer) const
{
    int n = buffer.GetLength();
    while (n > 0 && (buffer.At(n - 1) == '\r' || buffer.At(n - 1) == '\n'))
        --n;
    const int start = (buffer.GetLength() > 0 && buffer.At(0) == ':') ? 1 : 0;
    if (n - start < 2)
        return false;
    const char* text = buffer.GetText();
    // The LRC digits must be real hex digits, as the lenient HexDigit would read others as 0.
    if (!IsHexDigit(text[n - 2]) || !IsHexDigit(text[n - 1]))
        return false;
    const int lrc = HexDigitValue(text[n - 2]) * 16 + HexDigitValue(text[n - 1]);
    return ModbusAsciiLrc(text + start, n - 2 - start) == lrc;
}

// CRC-16 worked from the lowest bit up, hence the reflected polynomial A001. The single byte 01
// gives 807E.
uint16_t ModbusRtuCrc(const uint8_t* bytes, int count)
{
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

int CModbusRtuCodec::Encode(CFrameBuffer& buffer)
{
    const uint16_t crc = ModbusRtuCrc(buffer.GetData(), buffer.GetLength());
    // Modbus RTU sends the low CRC byte first, so 01 goes out as 01 7E 80.
    buffer.Append(static_cast<uint8_t>(crc & 0xFF));
    buffer.Append(static_cast<uint8_t>(crc >> 8));
    buffer.SetLength(buffer.GetLength());
    return buffer.GetLength();
}

bool CModbusRtuCodec::Check(const CFrameBuffer& buffer) const
{
    const int n = buffer.GetLength();
    if (n < 2)
        return false;
    const uint16_t crc = ModbusRtuCrc(buffer.GetData(), n - 2);
    return buffer.At(n - 2) == (crc & 0xFF) && buffer.At(n - 1) == (crc >> 8);
}

std::unique_ptr<CFrameCodec> CreateFrameCodec(int type)
{
    switch (type) {
    case kCodecNative:
        return std::make_unique<CNativeFrameCodec>();
    case kCodecModbusRtu:
        return std::make_unique<CModbusRtuCodec>();
    case kCodecModbusAscii:
        return std::make_unique<CModbusAsciiCodec>();
    default:
        return std::make_unique<CFrameCodec>();
    }
}

} // namespace tessaly
