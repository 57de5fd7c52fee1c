// Modbus ASCII and RTU framing: check fields, the request frames in the send
// buffer, the capture log, the answer conversions and the serial read.
#include "ModbusTestSupport.h"

#include <cstring>
#include <sys/ioctl.h>

using namespace modbus_test;

namespace {

class ModbusFrameTest : public ModbusFixture {};

const CString kE000Frame("\x02" "E000\x03\x74");

std::string RtuWithCrc(const std::string& hex)
{
    std::string bytes = Unhex(hex);
    bytes.resize(bytes.size() + 2);
    ModbusCrc16(reinterpret_cast<BYTE*>(bytes.data()), static_cast<int>(bytes.size()) - 2);
    return bytes;
}

CString RtuToNative(const std::string& bytes)
{
    return ModbusRtuAnswerToNative(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()));
}

TEST_F(ModbusFrameTest, CheckFields)
{
    EXPECT_EQ(ModbusLrc("0103E0000005"), "17");
    EXPECT_EQ(ModbusLrc("0110E0A00001"), "6E");
    EXPECT_EQ(ModbusLrc(""), "00");
    EXPECT_EQ(ModbusLrc("F"), "F1");       // a lone last digit counts alone
    EXPECT_EQ(ModbusLrc("01NONE"), "FF");  // pairs without a hex digit count 0
    EXPECT_EQ(ByteToHex2(0x0A), "0A");
    EXPECT_EQ(ByteToHex2(0xFF), "FF");

    BYTE data[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    ModbusCrc16(data, 6);
    EXPECT_EQ(Hex(data, 8), "010300000001840A");
    EXPECT_EQ(Hex(RtuWithCrc("0103E0000005")), "0103E0000005B209");
    EXPECT_EQ(Hex(RtuWithCrc("0110E0A00001")), "0110E0A00001362B");
}

TEST_F(ModbusFrameTest, IdentificationRequestIsTheSameForEveryInstrument)
{
    for (const InstrumentPreset* p : {&kLetterIX, &kIZ, &kKdx520, &kKdx526, &kKdx7300, &kRzv430, &kNoFamily}) {
        Use(*p);
        ASSERT_TRUE(Build("R63", TRUE)) << p->label;
        EXPECT_EQ(Sent(), ":0103E000000517\r\n") << p->label;
        EXPECT_EQ(g_nCurrentCommand, kSlot);
        ASSERT_TRUE(Build("R63", FALSE)) << p->label;
        EXPECT_EQ(Hex(Sent()), "0103E0000005B209") << p->label;
    }
}

TEST_F(ModbusFrameTest, AddressIsAlwaysTwoDigitsAndTakesEffectFromTheNextFrame)
{
    Use(kKdx526);
    g_pInstrument->m_strLogicAddress = "1"; // the settings' default
    ASSERT_TRUE(Build("R78", TRUE));
    EXPECT_EQ(Sent(), ":0103E0050007" + std::string(ModbusLrc("0103E0050007").c_str()) + "\r\n");
    ASSERT_TRUE(Build("R78", FALSE));
    EXPECT_EQ(Hex(Sent()).substr(0, 2), "01");

    ASSERT_TRUE(Build("W84=0a", TRUE));
    EXPECT_EQ(Sent().substr(0, 19), ":0110E020000102000A"); // still the old address
    // Its acknowledgement comes from the old address too and is not lost.
    EXPECT_EQ(g_pInstrument->m_strLogicAddress, "0a");
    EXPECT_EQ(ModbusAsciiAnswerToNative("0110E0200001" + ModbusLrc("0110E0200001") + "\r\n"), kE000Frame);
    ASSERT_TRUE(Build("R78", TRUE));
    EXPECT_EQ(ModbusAsciiAnswerToNative("0110E0200001" + ModbusLrc("0110E0200001") + "\r\n"), "");
    EXPECT_EQ(Sent().substr(0, 3), ":0A");
    ASSERT_TRUE(Build("R78", FALSE));
    EXPECT_EQ(Hex(Sent()).substr(0, 2), "0A");
}

TEST_F(ModbusFrameTest, RequestsWithoutTableOrRowAreFramedEmpty)
{
    Use(kNoFamily);
    ASSERT_TRUE(Build("R78", TRUE));
    EXPECT_EQ(Sent(), ":01NONEFF\r\n");
    ASSERT_TRUE(Build("R78", FALSE));
    EXPECT_EQ(Hex(Sent()), Hex(RtuWithCrc("01")));

    Use(kLetterIX);
    ASSERT_TRUE(Build("R5F_7", TRUE));
    EXPECT_EQ(Sent(), ":01FF\r\n");
}

TEST_F(ModbusFrameTest, RequestBytesAreFullySet)
{
    Use(kKdx526);
    std::memset(g_pSendBuffer, 0x55, SEND_BUFFER_SIZE);
    ASSERT_TRUE(Build("W80=9600,E,8,1", FALSE));
    EXPECT_EQ(g_nSendLength, 15);
    for (int i = g_nSendLength; i < SEND_BUFFER_SIZE; ++i)
        ASSERT_EQ(g_pSendBuffer[i], 0) << i;
}

TEST_F(ModbusFrameTest, RefusedRequestIsNotSentAndTheCaptureSaysWhy)
{
    Use(kKdx507);
    g_bCaptureOn = TRUE;
    g_bCaptureAll = TRUE;
    for (BOOL ascii : {TRUE, FALSE}) {
        std::memset(g_pSendBuffer, 0x55, SEND_BUFFER_SIZE);
        EXPECT_FALSE(Build("WA0=1A,70000,100", ascii));
        EXPECT_EQ(g_nSendLength, 0);
        EXPECT_EQ(g_nCurrentCommand, kSlot);
        for (int i = 0; i < SEND_BUFFER_SIZE; ++i)
            ASSERT_EQ(g_pSendBuffer[i], 0) << i;
    }
    std::string log = CaptureFile();
    EXPECT_NE(log.find("Modbus request not sent: WA0=1A,70000,100: the value \"70000\" does not fit"), std::string::npos)
        << log;

    // An address that is not a hexadecimal byte sends nothing either.
    for (const char* address : {"", "1FF", "G1"}) {
        g_pInstrument->m_strLogicAddress = address;
        EXPECT_FALSE(Build("R63", TRUE)) << address;
        EXPECT_EQ(g_nSendLength, 0);
    }
}

TEST_F(ModbusFrameTest, CaptureLineCarriesTheModbusText)
{
    Use(kLetterIX);
    g_bCaptureOn = TRUE;
    g_bCaptureAll = TRUE;
    ASSERT_TRUE(Build("R63", FALSE));
    ASSERT_TRUE(Build("R63", TRUE));
    std::string log = CaptureFile();
    EXPECT_NE(log.find("<STX>SI00X0001R63-----MODBUS=0103E0000005<ETX><BCC=0h>\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("<STX>SI00X0001R63-----MODBUS=:0103E000000517\r\r\n<ETX><BCC=0h>"), std::string::npos) << log;

    g_bCaptureOn = FALSE;
    std::string before = CaptureFile();
    ASSERT_TRUE(Build("R63", FALSE));
    EXPECT_EQ(CaptureFile(), before);
}

TEST_F(ModbusFrameTest, AsciiAnswersBecomeNativeFrames)
{
    const std::string data = "0123456789ABCDEF0011";
    const std::string read = "01030A" + data;
    const std::string goodRead = read + ModbusLrc(read.c_str()).c_str() + "\r\n";
    const struct {
        const char* address;
        std::string answer; // after the ":"
        CString native;
    } cases[] = {
        {"01", goodRead, NativeAnswerFrame(data.c_str())},
        {"1", goodRead, NativeAnswerFrame(data.c_str())}, // unpadded setting
        {"01", "0110E0A000016E\r\n", kE000Frame},
        {"01", "0110E0A000016F\r\n", ""},                         // wrong LRC
        {"01", read + "00\r\n", ""},                              // wrong LRC
        {"02", goodRead, ""},                                     // another address
        {"01", "0183020" + std::string("A") + "\r\n", ""},        // exception to a read
        {"01", "0190026D\r\n", NativeAnswerFrame("Modbus exception 02")}, // a write refused
        {"01", "0190026E\r\n", ""},                              // wrong LRC
        {"01", goodRead.substr(0, 20), ""},                       // cut short
        {"01", "01030400G1000254\r\n", ""},                       // not hexadecimal
    };
    for (const auto& c : cases) {
        g_pInstrument->m_strLogicAddress = c.address;
        EXPECT_EQ(ModbusAsciiAnswerToNative(c.answer.c_str()), c.native) << c.answer;
    }
    EXPECT_EQ(NativeAnswerFrame("E000"), kE000Frame);

    // As the link holds it: the bytes after the ":", ending at the first NUL.
    g_pInstrument->m_strLogicAddress = "01";
    std::string held = goodRead + std::string(1, '\0') + "junk";
    EXPECT_EQ(ModbusAnswerToNative(held.data(), static_cast<int>(held.size()), TRUE), NativeAnswerFrame(data.c_str()));
}

TEST_F(ModbusFrameTest, RtuAnswersBecomeNativeFrames)
{
    const std::string read = RtuWithCrc("010304000100FF");
    std::string flipped = read;
    flipped[4] ^= 0x01;
    const struct {
        std::string answer;
        CString native;
    } cases[] = {
        {read, NativeAnswerFrame("000100FF")},
        {Unhex("0110E0A00001362B"), kE000Frame},
        {read.substr(0, read.size() - 1), ""},    // one byte short
        {flipped, ""},                            // one data bit flipped
        {RtuWithCrc("020304000100FF"), ""},       // another address
        {RtuWithCrc("018302"), ""},               // exception to a read
        {RtuWithCrc("01900B"), NativeAnswerFrame("Modbus exception 0B")}, // a write refused
        {RtuWithCrc("0190"), ""},                 // refusal without its code
        {RtuWithCrc("0106E0A00001"), ""},         // another function
        {RtuWithCrc("0110E0A0000100"), ""},       // acknowledgement of a wrong length
        {RtuWithCrc("0103"), ""},                 // too short to hold anything
    };
    g_pInstrument->m_strLogicAddress = "01";
    for (const auto& c : cases)
        EXPECT_EQ(RtuToNative(c.answer), c.native) << Hex(c.answer);
    EXPECT_EQ(ModbusAnswerToNative(read.data(), static_cast<int>(read.size()), FALSE), NativeAnswerFrame("000100FF"));
}

// The serial read: 200 ms, a count, 200 ms more, then counts until two
// agree, with the line given time to deliver between two counts.
TEST_F(ModbusFrameTest, SerialReadWaitsUntilTheInputStopsGrowing)
{
    std::vector<int> sleeps;
    auto* savedSleep = g_pfnLinkSleep;
    static std::vector<int>* s_sleeps;
    s_sleeps = &sleeps;
    g_pfnLinkSleep = [](int ms) { s_sleeps->push_back(ms); };

    std::vector<int> counts = {0, 5, 9, 12, 12, 30};
    size_t next = 0;
    int pumps = 0;
    int settled = ModbusSettleInputCount([&] { return counts[next++]; },
        [&] {
            ++pumps;
            return TRUE;
        },
        7);
    EXPECT_EQ(settled, 12);
    EXPECT_EQ(pumps, 3);
    EXPECT_EQ(sleeps, (std::vector<int>{200, 200, 7, 7, 7}));

    next = 0;
    EXPECT_EQ(ModbusSettleInputCount([&] { return counts[next++]; }, [] { return FALSE; }, 7), -1);
    g_pfnLinkSleep = savedSleep;

    EXPECT_EQ(ModbusQuietGapMs(9600), 5);
    EXPECT_EQ(ModbusQuietGapMs(300), 147);
    EXPECT_EQ(ModbusQuietGapMs(115200), 2);
}

// On a real pseudo-terminal an answer that trickles in is read whole.
TEST_F(ModbusFrameTest, SerialReadCollectsATricklingAnswer)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ready());
    int reader = OpenRaw(pty.a);
    int writer = OpenRaw(pty.b);
    ASSERT_GE(reader, 0);
    ASSERT_GE(writer, 0);
    const std::string answer(60, 'x');
    std::thread line([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (size_t i = 0; i < answer.size(); i += 6) {
            WriteAll(writer, answer.substr(i, 6));
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    });
    int settled = ModbusSettleInputCount(
        [&] {
            int n = 0;
            ioctl(reader, FIONREAD, &n);
            return n;
        },
        // A gap twenty times the line's own: a writer thread held back by
        // a loaded machine must not look like the end of the answer.
        [] { return TRUE; }, 300);
    line.join();
    EXPECT_EQ(settled, static_cast<int>(answer.size()));
    close(reader);
    close(writer);
}

} // namespace

namespace {

// Frames that arrive for a request: the answer to it, and the repeated or
// late answers of other requests that a repeating line delivers.
TEST_F(ModbusFrameTest, AnswerFitsOnlyTheRequestOfItsFunctionAddressAndLength)
{
    struct Case {
        const char* request; // RTU body with address, without CRC
        const char* answer;
        bool fits;
    } cases[] = {
        {"0103E0050007", "01030E312E353000000000000000000000", true}, // R78: 7 registers, 14 bytes
        {"0103E0050007", "01030A57303048303030303031", false},      // the R63 answer: 5 registers
        {"0103E0050007", "02030E312E353000000000000000000000", false}, // another address
        {"0103E0050007", "0110E0A00001", false},                     // a write's acknowledgement
        {"0103E0050007", "018302", true},                            // its own refusal
        {"0110E0A00001", "0110E0A00001", true},
        {"0110E0A00001", "0110E0840001", false},                     // the ack of another register
        {"0110E0A00001", "0110E0A00002", false},
        {"0110E0A00001", "01030200FF", false},
    };
    for (const Case& c : cases) {
        const std::string request = RtuWithCrc(c.request);
        const std::string answer = RtuWithCrc(c.answer);
        EXPECT_EQ(ModbusFrameLength(answer.data(), static_cast<int>(answer.size()), FALSE),
            static_cast<int>(answer.size())) << c.answer;
        EXPECT_EQ(ModbusAnswerFitsRequest(answer.data(), static_cast<int>(answer.size()), request.data(),
                      static_cast<int>(request.size()), FALSE) != FALSE, c.fits) << c.request << " / " << c.answer;

        // The same in ASCII.
        const std::string asciiRequest = ":" + std::string(c.request) + ModbusLrc(c.request).str() + "\r\n";
        const std::string asciiAnswer = ":" + std::string(c.answer) + ModbusLrc(c.answer).str() + "\r\n";
        EXPECT_EQ(ModbusFrameLength(asciiAnswer.data(), static_cast<int>(asciiAnswer.size()), TRUE),
            static_cast<int>(asciiAnswer.size())) << asciiAnswer;
        EXPECT_EQ(ModbusAnswerFitsRequest(asciiAnswer.data(), static_cast<int>(asciiAnswer.size()),
                      asciiRequest.data(), static_cast<int>(asciiRequest.size()), TRUE) != FALSE, c.fits)
            << asciiRequest << " / " << asciiAnswer;
    }
}

TEST_F(ModbusFrameTest, FrameLengthSplitsJoinedAnswersAndWaitsForAnIncompleteOne)
{
    const std::string repeat = RtuWithCrc("01030A57303048303030303031");
    const std::string answer = RtuWithCrc("01030E312E353000000000000000000000");
    const std::string joined = repeat + answer;
    const int first = ModbusFrameLength(joined.data(), static_cast<int>(joined.size()), FALSE);
    ASSERT_EQ(first, static_cast<int>(repeat.size()));
    EXPECT_EQ(ModbusFrameLength(joined.data() + first, static_cast<int>(joined.size()) - first, FALSE),
        static_cast<int>(answer.size()));
    EXPECT_EQ(ModbusFrameLength(answer.data(), static_cast<int>(answer.size()) - 1, FALSE), 0);
    std::string broken = answer;
    broken[4] ^= 1;
    EXPECT_EQ(ModbusFrameLength(broken.data(), static_cast<int>(broken.size()), FALSE), -1);
    EXPECT_EQ(ModbusFrameLength(":0103", 5, TRUE), 0);
    EXPECT_EQ(ModbusFrameLength("0103\r\n", 6, TRUE), -1);
}

} // namespace
