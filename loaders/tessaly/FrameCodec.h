#pragma once
// Frame codecs: the plain one, the native STX/ETX frame with an XOR check,
// Modbus ASCII with its LRC and Modbus RTU with its CRC-16. Every codec also
// wraps raw bytes in the DLE block frame with a rotate-XOR checksum.
#include <memory>

#include "loaders/tessaly/FrameBuffer.h"

namespace tessaly {

enum : int {
    kCodecPlain = 16,
    kCodecNative = 32,
    kCodecModbusRtu = 64,
    kCodecModbusAscii = 128,
};

class CFrameCodec {
public:
    virtual ~CFrameCodec() = default;
    virtual int Encode(CFrameBuffer& buffer);
    virtual int Decode(CFrameBuffer& buffer);
    virtual bool Check(const CFrameBuffer& buffer) const;
    virtual int GetType() const { return kCodecPlain; }

    // DLE STX, body with every 0x10 doubled, DLE ETX, checksum (doubled when
    // 0x10). 1 on success; 0 when the wrapped frame would not fit the buffer,
    // which is then left unchanged.
    static int WrapDleFrame(CFrameBuffer& buffer);
};

class CNativeFrameCodec : public CFrameCodec {
public:
    int Encode(CFrameBuffer& buffer) override;
    int Decode(CFrameBuffer& buffer) override;
    bool Check(const CFrameBuffer& buffer) const override;
    int GetType() const override { return kCodecNative; }
};

class CModbusRtuCodec : public CFrameCodec {
public:
    int Encode(CFrameBuffer& buffer) override;
    bool Check(const CFrameBuffer& buffer) const override;
    int GetType() const override { return kCodecModbusRtu; }
};

class CModbusAsciiCodec : public CFrameCodec {
public:
    int Encode(CFrameBuffer& buffer) override;
    // A whole received frame ":" hex LRC CR LF: true when its LRC is right.
    bool Check(const CFrameBuffer& buffer) const override;
    int GetType() const override { return kCodecModbusAscii; }
};

// 32 native, 64 Modbus RTU, 128 Modbus ASCII, any other number the plain codec.
std::unique_ptr<CFrameCodec> CreateFrameCodec(int type);

// Helpers shared with the tests.
uint8_t DleChecksum(const uint8_t* bytes, int count);
uint8_t ModbusAsciiLrc(const char* hexText, int count);
uint16_t ModbusRtuCrc(const uint8_t* bytes, int count);

} // namespace tessaly
