// Frame codecs of the upgrader: the byte vectors of each framing, checked
// against independent peers where one exists (crcmod, pymodbus).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TessalyTestSupport.h"
#include "loaders/tessaly/FrameCodec.h"
#include "loaders/tessaly/UpgradeJob.h"
#include "support/TestEnv.h"

using namespace tessaly;
using tessaly::test::Hex;

namespace {

std::vector<uint8_t> Content(const CFrameBuffer& b) { return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetLength()); }

CFrameBuffer Buffer(const std::vector<uint8_t>& bytes)
{
    CFrameBuffer b;
    b.Assign(bytes.data(), static_cast<int>(bytes.size()));
    return b;
}

} // namespace

TEST(TessalyCodec, FramesMatchTheProtocolVectors)
{
    // The expected bytes can be worked out by hand. Native ends in the exclusive or of all bytes
    // before it: 02, 4F, 4B and 03 give 05. The DLE check fits xoring in each message byte and
    // rotating left one bit: 61 gives C2, 62 then gives 41, 63 then gives 44. For the message 08
    // the check is itself 10, so it is doubled too. In Modbus ASCII, 01 plus 03 is 04, negated FC.
    // The RTU CRC 4B37 goes out low byte first.
    struct Case {
        int type;
        bool dle;
        std::vector<uint8_t> in;
        std::string expectedHex;
    } cases[] = {
        {kCodecNative, false, {0x4F, 0x4B}, "024F4B0305"},
        {kCodecPlain, true, {0x61, 0x62, 0x63}, "1002616263100344"},
        {kCodecPlain, true, {0x10}, "10021010100320"},
        {kCodecPlain, true, {0x08}, "10020810031010"},
        {kCodecPlain, true, {}, "1002100300"},
        {kCodecModbusAscii, false, {'0', '1', '0', '3'}, Hex(tessaly::test::Bytes(":0103FC\r\n"))},
        {kCodecModbusRtu, false, tessaly::test::Bytes("123456789"), Hex(tessaly::test::Bytes("123456789")) + "374B"},
    };
    for (const Case& c : cases) {
        CFrameBuffer b = Buffer(c.in);
        auto codec = CreateFrameCodec(c.type);
        // The DLE wrapping is a static function and is tested directly; the codec made above is
        // not used for these cases.
        if (c.dle)
            ASSERT_EQ(CFrameCodec::WrapDleFrame(b), 1);
        else
            codec->Encode(b);
        EXPECT_EQ(Hex(Content(b)), c.expectedHex) << "type " << c.type;
        // The terminator lies just past the counted length. Tests below rely on it when they turn
        // GetText into a string.
        EXPECT_EQ(b.GetData()[b.GetLength()], 0) << "frames stay zero-terminated";
    }
}

TEST(TessalyCodec, FactoryAndChecks)
{
    // Unknown types fall back to the plain codec. 33 shows that the type is compared as a whole,
    // not by its bits, as it contains 32.
    for (int type : {0, 1, 16, 33, 127, 256})
        EXPECT_EQ(CreateFrameCodec(type)->GetType(), kCodecPlain);
    EXPECT_EQ(CreateFrameCodec(32)->GetType(), 32);
    EXPECT_EQ(CreateFrameCodec(64)->GetType(), 64);
    EXPECT_EQ(CreateFrameCodec(128)->GetType(), 128);

    // An odd-length text: the last single character is one hex digit.
    EXPECT_EQ(ModbusAsciiLrc("01031", 5), static_cast<uint8_t>(-(0x01 + 0x03 + 0x1)));

    auto native = CreateFrameCodec(kCodecNative);
    CFrameBuffer b = Buffer({'E', '0', '0', '0'});
    native->Encode(b);
    EXPECT_TRUE(native->Check(b));
    // Decode takes off the start, end and check bytes, so Check has to come first, while they are
    // still there.
    native->Decode(b);
    EXPECT_EQ(std::string(b.GetText()), "E000");

    auto ascii = CreateFrameCodec(kCodecModbusAscii);
    CFrameBuffer m = Buffer(tessaly::test::Bytes(":0103FC\r\n"));
    EXPECT_TRUE(ascii->Check(m));
    // Index 5 is the first digit of the check, so FC becomes DC while the data still needs FC.
    m.SetAt(5, 'D');
    EXPECT_FALSE(ascii->Check(m));
    // A check that is no hex number never passes, even where its digits would read as the sum.
    CFrameBuffer zero = Buffer(tessaly::test::Bytes(":000000\r\n"));
    EXPECT_TRUE(ascii->Check(zero));
    CFrameBuffer junk = Buffer(tessaly::test::Bytes(":0000ZZ\r\n"));
    EXPECT_FALSE(ascii->Check(junk));
}

TEST(TessalyCodec, RtuCrcAgreesWithCrcmod)
{
    const std::vector<std::string> messages = {"123456789", "\x01\x03\x00\x00\x00\x04", std::string(300, '\xA5')};
    for (const std::string& msg : messages) {
        CFrameBuffer b = Buffer(tessaly::test::Bytes(msg));
        CreateFrameCodec(kCodecModbusRtu)->Encode(b);
        std::string out;
        // The message travels as hex, so any byte value survives the command line. The script
        // prints the low CRC byte first, the order in the frame.
        const int rc = korvane::test::RunProgram({tessaly::test::kPython, "-c",
            "import crcmod.predefined,sys; c=crcmod.predefined.mkCrcFun('modbus')(bytes.fromhex(sys.argv[1]));"
            " print('%02X%02X' % (c & 0xFF, c >> 8))",
            Hex(tessaly::test::Bytes(msg))}, &out);
        ASSERT_EQ(rc, 0) << "python3-crcmod is needed: " << out;
        // Skips the message, two hex digits a byte, to leave the CRC; the added newline matches
        // the one print writes.
        EXPECT_EQ(Hex(Content(b)).substr(2 * msg.size()) + "\n", out);
    }
}

TEST(TessalyCodec, PymodbusAcceptsTheModbusPreamble)
{
    CUpgradeJob job;
    job.SetMode(1);
    ASSERT_TRUE(job.SelectCommandTable(kCodecModbusAscii));
    job.SetCodec(kCodecModbusAscii);
    CFrameBuffer b;
    ASSERT_EQ(job.BuildStepFrame(0, b), 1);
    // The bytes before the check add up to 0x56, and its negative is AA.
    EXPECT_EQ(std::string(b.GetText()), ":01100A380001020000AA\r\n");
    std::string out;
    const int rc = korvane::test::RunProgram(
        {tessaly::test::kPython, tessaly::test::SourcePath("tests/loaders/pymodbus_ascii_check.py"), Hex(Content(b))},
        &out);
    ASSERT_EQ(rc, 0) << out;
    // unit 1, function 16, register 0x0A38, value 0
    EXPECT_EQ(out, "1 16 2616 0\n");
}

TEST(TessalyCodec, LargestBlockOfDleBytesWrapsWithoutOverflow)
{
    // "2", three address bytes and 512 words, every byte 0x10: all doubled.
    std::vector<uint8_t> msg = {'2', 0x10, 0x10, 0x10};
    // Only the new bytes are filled: '2' stays in front, followed by 1027 bytes of 0x10.
    msg.resize(4 + 1024, 0x10);
    CFrameBuffer b = Buffer(msg);
    ASSERT_EQ(CFrameCodec::WrapDleFrame(b), 1);
    // Two start bytes, the single '2', 1027 doubled bytes, two end bytes and one check byte: 2060.
    // The check takes one byte only because it is not 0x10 itself.
    EXPECT_EQ(b.GetLength(), 2 + (1 + 2 * 1027) + 2 + 1);
    // The check is taken over the message before doubling, not over the bytes on the line.
    EXPECT_EQ(b.At(b.GetLength() - 1), DleChecksum(msg.data(), static_cast<int>(msg.size())));

    // A message whose doubled body cannot fit the buffer is refused whole.
    std::vector<uint8_t> huge(5000, 0x10);
    CFrameBuffer h = Buffer(huge);
    EXPECT_EQ(CFrameCodec::WrapDleFrame(h), 0);
    // An unchanged length shows that the refusal comes before the buffer is touched, with no
    // partly wrapped frame left in it.
    EXPECT_EQ(h.GetLength(), 5000);
}
