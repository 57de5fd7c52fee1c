#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "LinkTestFrame.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "link/CaptureLog.h"
#include "link/Frame.h"
#include "link/LinkTimer.h"
#include "platform/Profile.h"

namespace korvane::test {
namespace {

std::string SentBytes() { return std::string(g_pSendBuffer, static_cast<size_t>(g_nSendLength)); }

class FrameTest : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        frame = std::make_unique<LinkTestFrame>();
        // The link's clock stands still: the ticks the test counts are all
        // the time that passes, however slowly the test runs.
        m_savedSteady = g_pfnLinkSteadyNow;
        g_pfnLinkSteadyNow = [] { return std::chrono::steady_clock::time_point(); };
    }
    void TearDown() override
    {
        g_pfnLinkSteadyNow = m_savedSteady;
        frame.reset();
        LinkTest::TearDown();
    }
    std::chrono::steady_clock::time_point (*m_savedSteady)() = nullptr;

    // Puts bytes behind what the receive buffer holds, as a read would.
    static int Receive(const std::string& bytes)
    {
        g_nScanStart = g_nReceiveLength;
        std::memcpy(g_pReceiveBuffer + g_nReceiveLength, bytes.data(), bytes.size());
        g_nReceiveLength += static_cast<int>(bytes.size());
        return static_cast<int>(bytes.size());
    }

    // Arms the scanner for an answer to the release read: the stand-in
    // dispatcher stores that answer under [COM] "Release Number".
    static void ExpectReleaseAnswer()
    {
        WriteProfileString("COM", "Release Number", "none");
        BuildRequestFrame(CMD_R78);
        ForgetHeldCopy(); // a new request, as the link sends it
        std::memset(g_pReceiveBuffer, 0, RECEIVE_BUFFER_SIZE);
        g_nReceiveLength = g_nScanStart = g_nAnswerStart = 0;
        g_byBcc = g_byNulMask = 0;
        g_nFrameScanState = SCAN_WAIT_STX;
        g_nLinkState = LINK_RECEIVE;
    }
    static CString DispatchedRelease() { return GetProfileString("COM", "Release Number", ""); }

    std::unique_ptr<LinkTestFrame> frame;
};

TEST_F(FrameTest, RequestBytesCarryAddressCommandAndCheck)
{
    struct Case {
        const char* serial;
        int command;
        std::string bytes;
    } cases[] = {
        {"", CMD_R63_55, std::string("\x02" "00R63\x03\x56", 8)},
        {"", CMD_R40, Framed("00R40")},
        {"TXA000123", CMD_R78, Framed("STXA000123R78")},
    };
    for (const Case& c : cases) {
        WriteProfileString("COM", "Serial Number", c.serial);
        BuildRequestFrame(c.command);
        EXPECT_EQ(SentBytes(), c.bytes) << c.serial << " " << c.command;
        EXPECT_EQ(g_nCurrentCommand, c.command);
        EXPECT_EQ(g_pSendBuffer[g_nSendLength], '\0');
        // The serial number is re-read from the settings for every request.
        EXPECT_EQ(g_pInstrument->m_strSerialNumber, c.serial);
    }
}

TEST_F(FrameTest, LiveReadGetsItsExtendedTextByModelAndRelease)
{
    struct Case {
        const char* model;
        const char* release;
        const char* sent;
    } cases[] = {
        {"KDX 9200", "2.10", "R3D.01"},
        {"KDX 9200", "2.09", "R3D"},
        {"KDX 526", "2.05", "R3D"},
        {"KDX 526", "1.30", "R3D.01"},
        {"KDX 7140", "1.30", "R3D.01"},
        {"KDX 7140", "1.29", "R3D"},
        {"RZV 6040", "", "R3D.01"},
        {"KDX 520", "1.04", "R3D.01"},
        {"KDX 520", "1.03", "R3D"},
    };
    for (const Case& c : cases) {
        frame->FillCommandTable();
        g_pInstrument->m_strModel = c.model;
        g_pInstrument->m_strRelease = c.release;
        BuildRequestFrame(CMD_R3D);
        EXPECT_EQ(SentBytes(), Framed(std::string("00") + c.sent)) << c.model << " " << c.release;
    }
    // The slot keeps the variant until the default texts are restored.
    g_pInstrument->m_strModel = "RZV 6040";
    BuildRequestFrame(CMD_R3D);
    g_pInstrument->m_strModel = "KDX 9200";
    g_pInstrument->m_strRelease = "1.00";
    BuildRequestFrame(CMD_R3D);
    EXPECT_EQ(SentBytes(), Framed("00R3D.01"));
}

TEST_F(FrameTest, BlockReadCarriesTheBlockNumberOnlyDuringADownload)
{
    WriteProfileString("COM", "Serial Number", "WXAH00001"); // a KDX 9300
    frame->m_astrCommandText[CMD_R84_002] += "AB";
    frame->m_nBlockFormat = 2;

    BuildRequestFrame(CMD_R84_002);
    EXPECT_EQ(SentBytes(), Framed("SWXAH00001R84.002_AB"));

    g_bMemoryDownloadActive = TRUE;
    BuildRequestFrame(CMD_R84_002);
    EXPECT_EQ(SentBytes(), Framed("SWXAH00001R84.002_AB_0002"));

    // Numbers past four digits go out whole: a cut would ask for block
    // 1000 again instead of 10000.
    frame->m_nBlockFormat = 10000;
    BuildRequestFrame(CMD_R84_002);
    EXPECT_EQ(SentBytes(), Framed("SWXAH00001R84.002_AB_10000"));
    frame->m_nBlockFormat = 123456;
    BuildRequestFrame(CMD_R84_002);
    EXPECT_EQ(SentBytes(), Framed("SWXAH00001R84.002_AB_123456"));

    // Other instruments, and other commands, carry no number.
    BuildRequestFrame(CMD_R63_55);
    EXPECT_EQ(SentBytes(), Framed("SWXAH00001R63"));
    WriteProfileString("COM", "Serial Number", "TXA000123");
    BuildRequestFrame(CMD_R84_002);
    EXPECT_EQ(SentBytes(), Framed("STXA000123R84.002_AB"));
}

TEST_F(FrameTest, ReleaseNumberOfTheBlockRule)
{
    EXPECT_EQ(ReleaseNumberForBlocks("1.10AB"), 110);
    EXPECT_EQ(ReleaseNumberForBlocks("5.57 "), 557);
    EXPECT_EQ(ReleaseNumberForBlocks("1.10"), 0);
    EXPECT_EQ(ReleaseNumberForBlocks(""), 0);
}

TEST_F(FrameTest, OverlongCommandTextIsCutToTheSendBuffer)
{
    frame->m_astrCommandText[CMD_W95] = CString('A', 3000);
    BuildRequestFrame(CMD_W95);
    ASSERT_LT(g_nSendLength, SEND_BUFFER_SIZE);
    EXPECT_EQ(g_pSendBuffer[g_nSendLength], '\0');
    EXPECT_EQ(g_pSendBuffer[g_nSendLength - 2], '\x03');
    EXPECT_EQ(static_cast<BYTE>(g_pSendBuffer[g_nSendLength - 1]), FrameCheckByte(g_pSendBuffer, g_nSendLength - 1));
}

TEST_F(FrameTest, AnswerArrivingInPiecesIsDispatchedWithItsCheckByte)
{
    ExpectReleaseAnswer();
    const std::string answer = Framed("2.15");
    EXPECT_EQ(ScanAnswerBytes(Receive(answer.substr(0, 5))), FRAME_SCAN_INCOMPLETE);
    EXPECT_EQ(ScanAnswerBytes(Receive(answer.substr(5, 1))), FRAME_SCAN_INCOMPLETE);
    EXPECT_EQ(DispatchedRelease(), "none");
    EXPECT_EQ(ScanAnswerBytes(Receive(answer.substr(6))), FRAME_SCAN_DISPATCHED);
    EXPECT_EQ(DispatchedRelease(), "2.15");
    EXPECT_EQ(g_nLinkState, LINK_PREPARE);
    EXPECT_EQ(g_nFrameScanState, SCAN_WAIT_STX);
}

// Stray bytes on the line before a frame (noise, a NUL between request and
// answer) are no part of it: the frame is found from its start byte, its
// check byte counts only its own bytes, and the text handed on starts there.
TEST_F(FrameTest, StrayBytesBeforeAFrameAreNoPartOfIt)
{
    struct Case {
        const char* name;
        std::string before;
    } cases[] = {
        {"noise", "xy\x03"},
        {"one NUL", std::string("\0", 1)},
        {"three NULs", std::string("\0\0\0", 3)},
        {"a NUL and noise", std::string("\0z", 2)},
        {"a cut frame's tail", std::string("15\x03\x22", 4)},
        // Cut after its end byte: the next start byte stands where its
        // check byte should (a repeat cut short on a repeating line).
        {"a frame cut before its check byte", "\x02" "1.00\x03"},
        {"a write's code cut before its check byte", "\x02" "E000\x03"},
        // Start bytes: two would cancel out in the check byte and ride at
        // the head of the text; one would fail it.
        {"one STX", "\x02"},
        {"two STX", "\x02\x02"},
        {"three STX", "\x02\x02\x02"},
        {"STX, noise, STX", "\x02z\x02"},
        {"ETX, STX", "\x03\x02"},
        {"STX and a NUL", std::string("\x02\0", 2)},
        {"every byte value but ETX", [] {
             std::string all;
             for (int b = 0; b < 256; ++b)
                 if (b != ETX)
                     all += static_cast<char>(b);
             return all;
         }()},
    };
    for (const Case& c : cases) {
        ExpectReleaseAnswer();
        const std::string answer = Framed("2.15");
        ASSERT_EQ(ScanAnswerBytes(Receive(c.before + answer)), FRAME_SCAN_DISPATCHED) << c.name;
        EXPECT_EQ(DispatchedRelease(), "2.15") << c.name;
        EXPECT_EQ(LastTakenAnswer().frame, CString(answer)) << c.name;
        const CString text = ReceivedAnswerText();
        EXPECT_EQ(text.Left(static_cast<int>(answer.size())), CString(answer)) << c.name;
        // What is handed on passes the dispatcher's own check.
        EXPECT_EQ(FrameCheckByte(text.c_str(), static_cast<int>(answer.size()) - 1),
            static_cast<BYTE>(text[static_cast<int>(answer.size()) - 1])) << c.name;
    }
}

// The bytes of a line come in reads of any size: stray bytes and a frame
// cut anywhere, even byte by byte, scan as they do in one read.
TEST_F(FrameTest, AFrameSplitAnywhereScansAsInOneRead)
{
    const std::string answer = Framed("2.15");
    const std::string streams[] = {
        answer,
        "\x02\x02" + answer,
        std::string("\0\x02", 2) + answer,
        "\x03\x02x" + answer,
        Framed("E000") + "\x02" + answer, // a write's acknowledgement, dropped
        "\x02" "TXA000123\x03" + answer,    // a repeat cut before its check byte
    };
    for (const std::string& stream : streams) {
        std::vector<std::vector<std::string>> splits = {{stream}};
        for (size_t cut = 1; cut < stream.size(); ++cut)
            splits.push_back({stream.substr(0, cut), stream.substr(cut)});
        std::vector<std::string> bytes;
        for (char c : stream)
            bytes.emplace_back(1, c);
        splits.push_back(bytes);
        for (const auto& reads : splits) {
            ForgetTakenAnswer();
            ExpectReleaseAnswer();
            FrameScanResult last = FRAME_SCAN_INCOMPLETE;
            for (const std::string& read : reads) {
                ASSERT_NE(last, FRAME_SCAN_DISPATCHED) << "taken before its end: " << reads.size() << " reads";
                last = ScanAnswerBytes(Receive(read));
            }
            EXPECT_EQ(last, FRAME_SCAN_DISPATCHED) << reads.size() << " reads, first " << reads[0].size();
            EXPECT_EQ(LastTakenAnswer().frame, CString(answer)) << reads.size() << " reads, first " << reads[0].size();
            EXPECT_EQ(DispatchedRelease(), "2.15");
        }
    }
}

// A two-wire line echoes the request, maybe with a stray byte before it:
// the echo is known as the request's own bytes and never handed on; the
// answer behind it is.
TEST_F(FrameTest, TheEchoedRequestIsKnownAfterStrayBytes)
{
    for (const std::string before : {std::string(), std::string("\0", 1), std::string("\xff", 1), std::string("\0\0", 2)}) {
        ExpectReleaseAnswer();
        const std::string echo = SentBytes();
        EXPECT_EQ(ScanAnswerBytes(Receive(before + echo)), FRAME_SCAN_ECHO) << before.size();
        EXPECT_EQ(DispatchedRelease(), "none");
        EXPECT_EQ(g_nLinkState, LINK_RECEIVE);
        EXPECT_EQ(ScanAnswerBytes(Receive(Framed("2.15"))), FRAME_SCAN_DISPATCHED) << before.size();
        EXPECT_EQ(DispatchedRelease(), "2.15");
        // Echo and answer in one read.
        ExpectReleaseAnswer();
        EXPECT_EQ(ScanAnswerBytes(Receive(before + echo + before + Framed("2.16"))), FRAME_SCAN_DISPATCHED);
        EXPECT_EQ(DispatchedRelease(), "2.16");
    }
    // The reads of a reading chain: the request's own text is never taken
    // as the first part of the readings.
    for (int command : {CMD_R00, CMD_R06, CMD_R18}) {
        for (const std::string before : {std::string(), std::string("\0", 1), std::string("\x7f", 1)}) {
            ForgetTakenAnswer();
            BuildRequestFrame(command);
            std::memset(g_pReceiveBuffer, 0, RECEIVE_BUFFER_SIZE);
            ResetScanner();
            g_nLinkState = LINK_RECEIVE;
            EXPECT_EQ(ScanAnswerBytes(Receive(before + SentBytes())), FRAME_SCAN_ECHO) << command;
            EXPECT_EQ(LastTakenAnswer().command, -1) << command;
        }
    }
}

// A request is known as its own echo by all its bytes, its check byte
// included, whatever that byte is: one in 256 requests ends in 0x00 (the
// read R77.01 of IAAW00001 does), which no text comparison sees. A table of
// requests, one for every check byte value, each echoed before its answer.
TEST_F(FrameTest, ARequestOfEveryCheckByteIsKnownAsItsOwnEcho)
{
    // The check byte by the XOR rule: STX, "S", the serial number, the
    // command text and ETX.
    auto checkOf = [](const std::string& serial, const std::string& command) {
        unsigned char bcc = 0x02 ^ 'S' ^ 0x03;
        for (char c : serial + command)
            bcc ^= static_cast<unsigned char>(c);
        return bcc;
    };
    // Serial numbers IAAW000 and two characters: digits, capitals, and
    // Latin-1 capitals for the check bytes with the high bit set.
    std::string letters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7)
            letters += static_cast<char>(c);
    struct Row {
        std::string serial;
        const char* command;
        int command_number;
    };
    std::vector<Row> table(256);
    std::vector<bool> found(256, false);
    const std::pair<const char*, int> commands[] = {{"R77.01", CMD_R77_01}, {"R78", CMD_R78}};
    // The request the issue names first.
    found[checkOf("IAAW00001", "R77.01")] = true;
    table[checkOf("IAAW00001", "R77.01")] = Row{"IAAW00001", "R77.01", CMD_R77_01};
    for (const auto& [text, number] : commands)
        for (char a : letters)
            for (char b : letters) {
                const std::string serial = std::string("IAAW000") + a + b;
                const unsigned char bcc = checkOf(serial, text);
                if (!found[bcc]) {
                    found[bcc] = true;
                    table[bcc] = Row{serial, text, number};
                }
            }
    ASSERT_EQ(std::count(found.begin(), found.end(), true), 256);
    ASSERT_EQ(checkOf("IAAW00001", "R77.01"), 0x00);

    for (int value = 0; value < 256; ++value) {
        const Row& row = table[static_cast<size_t>(value)];
        SCOPED_TRACE(testing::Message() << "check byte " << value << ": " << row.serial << " " << row.command);
        ForgetTakenAnswer();
        WriteProfileString("COM", "Serial Number", row.serial.c_str());
        BuildRequestFrame(row.command_number);
        const std::string echo = SentBytes();
        ASSERT_EQ(static_cast<unsigned char>(echo.back()), value);
        std::memset(g_pReceiveBuffer, 0, RECEIVE_BUFFER_SIZE);
        g_nReceiveLength = 0;
        ResetScanner();
        ForgetHeldCopy();
        g_nLinkState = LINK_RECEIVE;
        EXPECT_EQ(ScanAnswerBytes(Receive(echo)), FRAME_SCAN_ECHO);
        EXPECT_EQ(LastTakenAnswer().command, -1);
        const std::string answer = Framed(row.command_number == CMD_R78 ? "2.15" : "KDX 505");
        EXPECT_EQ(ScanAnswerBytes(Receive(answer)), FRAME_SCAN_DISPATCHED);
        EXPECT_EQ(LastTakenAnswer().frame, CString(answer));
    }
}

TEST_F(FrameTest, NulInsideAnAnswerCountsAsZeroAndTravelsAsABlank)
{
    struct Case {
        std::string text;
        const char* dispatched;
        BYTE checkFix; // what the stored check byte differs by
    } cases[] = {
        {std::string("1.15\0" "A", 6), "1.15 A", 0x20},
        {std::string("1.15\0A\0B", 8), "1.15 A B", 0x00},
    };
    for (const Case& c : cases) {
        ExpectReleaseAnswer();
        const std::string answer = Framed(c.text);
        ASSERT_EQ(ScanAnswerBytes(Receive(answer)), FRAME_SCAN_DISPATCHED);
        EXPECT_EQ(DispatchedRelease(), c.dispatched);
        const BYTE received = static_cast<BYTE>(answer.back());
        EXPECT_EQ(static_cast<BYTE>(g_pReceiveBuffer[answer.size() - 1]), received ^ c.checkFix);
        // The corrected frame passes the dispatcher's own check.
        EXPECT_EQ(FrameCheckByte(g_pReceiveBuffer, static_cast<int>(answer.size()) - 1),
            static_cast<BYTE>(g_pReceiveBuffer[answer.size() - 1]));
    }
}

TEST_F(FrameTest, BadCheckByteIsNotDispatched)
{
    ExpectReleaseAnswer();
    std::string answer = Framed("2.15");
    answer.back() = static_cast<char>(answer.back() ^ 1);
    EXPECT_EQ(ScanAnswerBytes(Receive(answer + Framed("9.99"))), FRAME_SCAN_BAD_CHECK);
    EXPECT_EQ(DispatchedRelease(), "none");
    EXPECT_EQ(g_nFrameScanState, SCAN_WAIT_STX);
}

TEST_F(FrameTest, EchoOfTheRequestIsNotDispatchedButTheAnswerAfterItIs)
{
    ExpectReleaseAnswer();
    const std::string echo = SentBytes();
    EXPECT_EQ(ScanAnswerBytes(Receive(echo)), FRAME_SCAN_ECHO);
    EXPECT_EQ(g_nLinkState, LINK_RECEIVE);
    EXPECT_EQ(DispatchedRelease(), "none");
    EXPECT_EQ(ScanAnswerBytes(Receive(Framed("2.15"))), FRAME_SCAN_DISPATCHED);
    EXPECT_EQ(DispatchedRelease(), "2.15");

    // Echo and answer in one read.
    ExpectReleaseAnswer();
    EXPECT_EQ(ScanAnswerBytes(Receive(echo + Framed("3.01"))), FRAME_SCAN_DISPATCHED);
    EXPECT_EQ(DispatchedRelease(), "3.01");
}

// Bytes of an earlier request's answer come in first: a write's
// acknowledgement is no release, it is dropped and the link waits on for
// the real one, in the same read or a later one.
TEST_F(FrameTest, AnswerOutOfStepIsDroppedAndTheRealOneTaken)
{
    const std::string stale = Framed("E000");
    ExpectReleaseAnswer();
    EXPECT_EQ(ScanAnswerBytes(Receive(stale)), FRAME_SCAN_REFUSED);
    EXPECT_EQ(g_nLinkState, LINK_RECEIVE);
    EXPECT_EQ(DispatchedRelease(), "none");
    EXPECT_EQ(ScanAnswerBytes(Receive(Framed("2.15"))), FRAME_SCAN_DISPATCHED);
    EXPECT_EQ(DispatchedRelease(), "2.15");
    EXPECT_EQ(g_nLinkState, LINK_PREPARE);

    ExpectReleaseAnswer();
    EXPECT_EQ(ScanAnswerBytes(Receive(stale + Framed("3.01"))), FRAME_SCAN_DISPATCHED);
    EXPECT_EQ(DispatchedRelease(), "3.01");
}

// A line that repeats packets delivers the answer to the request before
// this one late: a write's acknowledgement is no read's answer; it is
// dropped, shown as dropped in the capture log, and the wait goes on.
TEST_F(FrameTest, RepeatedAnswerOfAnotherFormIsDropped)
{
    g_bCaptureOn = TRUE;
    const std::string late = Framed("E000");
    ExpectReleaseAnswer();
    EXPECT_EQ(ScanAnswerBytes(Receive(late)), FRAME_SCAN_REFUSED);
    EXPECT_EQ(g_nLinkState, LINK_RECEIVE);
    EXPECT_EQ(DispatchedRelease(), "none");
    EXPECT_NE(CaptureFile().find("Dropped, not the answer to R78: <STX>E000<ETX><BCC="), std::string::npos)
        << CaptureFile();
    EXPECT_EQ(ScanAnswerBytes(Receive(Framed("2.15"))), FRAME_SCAN_DISPATCHED);
    EXPECT_EQ(DispatchedRelease(), "2.15");

    ExpectReleaseAnswer();
    EXPECT_EQ(ScanAnswerBytes(Receive(late + Framed("3.01"))), FRAME_SCAN_DISPATCHED);
    EXPECT_EQ(DispatchedRelease(), "3.01");
    g_bCaptureOn = FALSE;
}

// Frames of the right form: one equal to an answer taken for another
// request is a copy; a frame that is none wins over it, before or after it.
// A copy alone is taken once the hold has passed with nothing else.
TEST_F(FrameTest, ACopyOfAnotherRequestsAnswerLosesToTheAnswer)
{
    const std::string other = "STXA000123R7F.004";
    struct Case {
        const char* name;
        std::string received;
        FrameScanResult scan;
        const char* dispatched;
    } cases[] = {
        {"copy, then the answer", Framed("1.50") + Framed("3.02"), FRAME_SCAN_DISPATCHED, "3.02"},
        {"the answer, then a copy", Framed("3.02") + Framed("1.50"), FRAME_SCAN_DISPATCHED, "3.02"},
        {"two answers: the first", Framed("3.02") + Framed("3.03"), FRAME_SCAN_DISPATCHED, "3.02"},
        {"a copy alone waits", Framed("1.50"), FRAME_SCAN_HELD, "none"},
        // The same read asked again may get the same answer: no copy.
        {"polled again", Framed("2.15"), FRAME_SCAN_DISPATCHED, "2.15"},
        // A right answer followed by a frame that holds a NUL: taken whole.
        {"a NUL behind", Framed("3.02") + Framed(std::string("1.5\0" "0", 5)), FRAME_SCAN_DISPATCHED, "3.02"},
        {"a NUL inside", Framed(std::string("1.15\0" "A", 6)) + Framed("1.50"), FRAME_SCAN_DISPATCHED, "1.15 A"},
    };
    for (const Case& c : cases) {
        ForgetTakenAnswer();
        ExpectReleaseAnswer();
        NoteTakenAnswer(CString(other), CString(Framed("1.50")), 2);
        NoteTakenAnswer(SentRequest(), CString(Framed("2.15")), 2);
        EXPECT_EQ(ScanAnswerBytes(Receive(c.received)), c.scan) << c.name;
        EXPECT_EQ(DispatchedRelease(), c.dispatched) << c.name;
    }
}

TEST_F(FrameTest, ACopyAloneIsTakenAfterTheHoldOrBeforeTheTimeOut)
{
    struct Case {
        int answerTicks; // the line's answer time measured before
        int limit;       // the request's time-out
        int dueAt;       // ticks after the copy came
    } cases[] = {
        {-1, 400, 10}, // nothing measured yet: the default hold
        {4, 400, 12},  // three times the line's answer time
        {0, 400, 10},  // one quick answer: still the default hold
        {40, 60, 59},  // the time-out comes first: just before it
    };
    for (const Case& c : cases) {
        ForgetTakenAnswer();
        ExpectReleaseAnswer();
        NoteTakenAnswer(CString("STXA000123R7F.004"), CString(Framed("1.50")), c.answerTicks);
        TicksSinceRequest() = 0;
        ASSERT_EQ(ScanAnswerBytes(Receive(Framed("1.50"))), FRAME_SCAN_HELD);
        // Nothing more comes: the silence grows with the request's time.
        for (TicksSinceRequest() = 1; TicksSinceRequest() < c.dueAt; ++TicksSinceRequest()) {
            g_nReceiveTicks = TicksSinceRequest();
            ASSERT_FALSE(IsHeldCopyDue(c.limit)) << c.answerTicks << " at " << TicksSinceRequest();
        }
        g_nReceiveTicks = c.dueAt;
        EXPECT_TRUE(IsHeldCopyDue(c.limit)) << c.answerTicks;
        EXPECT_EQ(TakeHeldNativeCopy(), FRAME_SCAN_DISPATCHED);
        EXPECT_EQ(DispatchedRelease(), "1.50");
        EXPECT_EQ(g_nLinkState, LINK_PREPARE);
        EXPECT_FALSE(HasHeldCopy());
    }
    // Another frame restarts the hold.
    ForgetTakenAnswer();
    ExpectReleaseAnswer();
    NoteTakenAnswer(CString("STXA000123R7F.004"), CString(Framed("1.50")), 4);
    NoteTakenAnswer(CString("STXA000123R7F.001"), CString(Framed("1.51")), 4);
    TicksSinceRequest() = 0;
    ASSERT_EQ(ScanAnswerBytes(Receive(Framed("1.50"))), FRAME_SCAN_HELD);
    TicksSinceRequest() = 10;
    ScanAnswerBytes(Receive(Framed("1.51")));
    TicksSinceRequest() = 21;
    g_nReceiveTicks = 11;
    EXPECT_FALSE(IsHeldCopyDue(400));
    TicksSinceRequest() = 22;
    g_nReceiveTicks = 12;
    EXPECT_TRUE(IsHeldCopyDue(400));
}

// The time-out counts the line's silence: while frames keep coming (repeats
// of earlier answers, long ones at a slow speed), the read's own answer may
// still be behind them, however long since the request.
TEST_F(FrameTest, ACopyOnALineThatRepeatsWaitsForTheSilenceNotTheRequestsAge)
{
    ForgetTakenAnswer();
    ExpectReleaseAnswer();
    NoteTakenAnswer(CString("STXA000123R7F.004"), CString(Framed("1.50")), 4);
    // The line repeated before: a copy alone waits for the time-out.
    TicksSinceRequest() = 1;
    ASSERT_EQ(ScanAnswerBytes(Receive(Framed("1.50") + Framed("3.01"))), FRAME_SCAN_DISPATCHED);
    ExpectReleaseAnswer();
    ForgetHeldCopy();
    TicksSinceRequest() = 0;
    g_nReceiveTicks = 0;
    const std::string copy = Framed("1.50");
    ASSERT_EQ(ScanAnswerBytes(Receive(copy.substr(0, 4))), FRAME_SCAN_INCOMPLETE);
    for (TicksSinceRequest() = 1; TicksSinceRequest() < 450; ++TicksSinceRequest()) {
        // A long repeat, its bytes coming all along.
        g_nReceiveTicks = 0;
        ASSERT_FALSE(IsHeldCopyDue(60)) << TicksSinceRequest();
    }
    ASSERT_EQ(ScanAnswerBytes(Receive(copy.substr(4))), FRAME_SCAN_HELD);
    g_nReceiveTicks = 0;
    EXPECT_FALSE(IsHeldCopyDue(60)) << "the copy just came, long after the request";
    g_nReceiveTicks = 58;
    EXPECT_FALSE(IsHeldCopyDue(60));
    g_nReceiveTicks = 59;
    EXPECT_TRUE(IsHeldCopyDue(60)) << "just before the time-out";
}

// Bytes begun after the request that stopped coming may be the read's own
// answer cut short, on a line that never repeated too: beside them a copy of
// another read's answer is not taken, and the time-out asks again.
TEST_F(FrameTest, BytesBegunAndNeverEndedHoldBackAnotherReadsAnswerOnAnyLine)
{
    ForgetTakenAnswer();
    ExpectReleaseAnswer();
    NoteTakenAnswer(CString("STXA000123R7F.004"), CString(Framed("1.50")), 4);
    TicksSinceRequest() = 2;
    g_nReceiveTicks = 0;
    ASSERT_EQ(ScanAnswerBytes(Receive(Framed("1.50"))), FRAME_SCAN_HELD);
    TicksSinceRequest() = 3;
    ASSERT_EQ(ScanAnswerBytes(Receive(Framed("3.02").substr(0, 3))), FRAME_SCAN_INCOMPLETE);
    for (int silent = 1; silent < 60; ++silent) {
        TicksSinceRequest() = 3 + silent;
        g_nReceiveTicks = silent;
        ASSERT_FALSE(IsHeldCopyDue(60)) << silent << " ticks after the bytes stopped";
    }
}

// On a line whose answer times are all measured and which never gave one
// request two frames, a copy alone is the answer itself (writes answer alike
// one after another): taken at twice the line's answer time from the
// request, a tick after it came at the earliest. Otherwise the full hold.
TEST_F(FrameTest, OnALineThatNeverRepeatedACopyAloneIsTakenSooner)
{
    const std::string other = "STXA000123R7F.004";
    struct Case {
        const char* name;
        int answerTicks; // each answer measured before
        int measured;    // how many, one request at a time
        bool twoFrames;  // before them a request got a copy and its answer
        bool newLine;    // ... and then the line changed
        int copyAt;      // ticks from the request to the copy
        int dueAt;
    } cases[] = {
        {"twice the answer time", 3, 8, false, false, 2, 6},
        {"never before two ticks", 1, 8, false, false, 1, 2},
        {"a late copy waits a tick", 2, 8, false, false, 7, 8},
        {"answer times not all measured", 1, 7, false, false, 1, 11},
        // A line that repeated: a copy of another read's answer alone waits
        // for the time-out (400 ticks of silence here).
        {"a line that repeated", 2, 8, true, false, 1, 400},
        {"another line", 1, 8, true, true, 1, 2},
    };
    for (const Case& c : cases) {
        ForgetTakenAnswer();
        NoteTakenAnswer(CString(other), CString(Framed("1.50")), -1);
        if (c.twoFrames) {
            ExpectReleaseAnswer();
            ForgetHeldCopy();
            TicksSinceRequest() = 1;
            ASSERT_EQ(ScanAnswerBytes(Receive(Framed("1.50") + Framed("3.01"))), FRAME_SCAN_DISPATCHED) << c.name;
        }
        if (c.newLine)
            ForgetAnswerTimes();
        for (int i = 0; i < c.measured; ++i) {
            ExpectReleaseAnswer();
            ForgetHeldCopy();
            TicksSinceRequest() = c.answerTicks;
            ASSERT_EQ(ScanAnswerBytes(Receive(Framed("3.1" + std::to_string(i)))), FRAME_SCAN_DISPATCHED) << c.name;
        }
        NoteTakenAnswer(CString(other), CString(Framed("1.50")), -1);
        ExpectReleaseAnswer();
        ForgetHeldCopy();
        TicksSinceRequest() = c.copyAt;
        ASSERT_EQ(ScanAnswerBytes(Receive(Framed("1.50"))), FRAME_SCAN_HELD) << c.name;
        for (TicksSinceRequest() = c.copyAt + 1; TicksSinceRequest() < c.dueAt; ++TicksSinceRequest()) {
            g_nReceiveTicks = TicksSinceRequest() - c.copyAt;
            ASSERT_FALSE(IsHeldCopyDue(400)) << c.name << " at " << TicksSinceRequest();
        }
        g_nReceiveTicks = c.dueAt - c.copyAt;
        EXPECT_TRUE(IsHeldCopyDue(400)) << c.name;
        EXPECT_EQ(TakeHeldNativeCopy(), FRAME_SCAN_DISPATCHED) << c.name;
        EXPECT_EQ(DispatchedRelease(), "1.50") << c.name;
    }
}

// Two copies: the line repeats the answer just taken, so the copy of an
// older answer is this request's own, equal to it by chance.
TEST_F(FrameTest, OfTwoCopiesTheCopyOfTheOlderAnswerIsTaken)
{
    for (bool olderFirst : {false, true}) {
        ForgetTakenAnswer();
        ExpectReleaseAnswer();
        NoteTakenAnswer(CString("STXA000123R7F.004"), CString(Framed("1.49")), 2);
        NoteTakenAnswer(CString("STXA000123R7F.001"), CString(Framed("1.50")), 2);
        TicksSinceRequest() = 0;
        const std::string both = olderFirst ? Framed("1.49") + Framed("1.50") : Framed("1.50") + Framed("1.49");
        ASSERT_EQ(ScanAnswerBytes(Receive(both)), FRAME_SCAN_HELD);
        TicksSinceRequest() = 400;
        ASSERT_TRUE(IsHeldCopyDue(400));
        EXPECT_EQ(TakeHeldNativeCopy(), FRAME_SCAN_DISPATCHED);
        EXPECT_EQ(DispatchedRelease(), "1.49") << olderFirst;
    }
}

// A line turns repeating, and one answer comes a little after the hold: the
// repeat of the other read's answer is taken for it. That copy is no answer
// of its request: the next answers of both reads are their own, each time.
TEST_F(FrameTest, ACopyTakenAfterTheHoldNeverMakesLaterAnswersCopies)
{
    struct Read {
        int command;
        std::string answer;
    };
    const Read a{CMD_R90, Framed("0025")};
    const Read b{CMD_R92, Framed("0003")};
    for (bool repeatFirst : {true, false}) {
        ForgetTakenAnswer();
        auto ask = [](const Read& r) {
            BuildRequestFrame(r.command);
            std::memset(g_pReceiveBuffer, 0, RECEIVE_BUFFER_SIZE);
            ResetScanner();
            ForgetHeldCopy();
            TicksSinceRequest() = 1;
            g_nLinkState = LINK_RECEIVE;
        };
        // Eight clean answers each.
        for (int i = 0; i < 8; ++i) {
            for (const Read* r : {&a, &b}) {
                ask(*r);
                ASSERT_EQ(ScanAnswerBytes(Receive(r->answer)), FRAME_SCAN_DISPATCHED);
            }
        }
        // a's answer is late: the repeat of b's is all that came in the hold.
        ask(a);
        ASSERT_EQ(ScanAnswerBytes(Receive(b.answer)), FRAME_SCAN_HELD);
        TicksSinceRequest() = 399;
        ASSERT_TRUE(IsHeldCopyDue(400));
        ASSERT_EQ(TakeHeldNativeCopy(), FRAME_SCAN_DISPATCHED);
        // From now on every request gets its own answer and a repeat of the
        // answer before; its own answer is taken every time (once the hold
        // is over: equal to its own last one, it is a copy on this line too,
        // yet the one kept).
        const std::string* late = &a.answer;
        for (int i = 0; i < 8; ++i) {
            for (const Read* r : {&b, &a}) {
                ask(*r);
                const std::string received = repeatFirst ? *late + r->answer : r->answer + *late;
                if (ScanAnswerBytes(Receive(received)) == FRAME_SCAN_HELD) {
                    TicksSinceRequest() = 399;
                    EXPECT_EQ(TakeHeldNativeCopy(), FRAME_SCAN_DISPATCHED) << i << " " << r->command;
                }
                EXPECT_EQ(LastTakenAnswer().frame, CString(r->answer)) << i << " " << r->command;
                late = &r->answer;
            }
        }
        // The line clean again (another line): each answer alone is taken
        // at once, b's too: the copy taken for a is no answer of a's.
        ForgetAnswerTimes();
        for (const Read* r : {&b, &a}) {
            ask(*r);
            EXPECT_EQ(ScanAnswerBytes(Receive(r->answer)), FRAME_SCAN_DISPATCHED) << r->command;
            EXPECT_EQ(LastTakenAnswer().frame, CString(r->answer)) << r->command;
        }
    }
}

// "Asked again is no other request" holds only for the reads whose answer
// may repeat. A read answered by the next record or block treats an answer
// it had before as a copy, however far back, and never takes it; an error
// code stays an answer any read may get twice.
TEST_F(FrameTest, AnAnswerARecordReadHadBeforeIsACopyNeverTaken)
{
    const CString block1 = Framed("00010004AAAAAAAA");
    const CString block2 = Framed("00020004BBBBBBBB");
    const CString end = Framed("E102");
    struct Case {
        const char* name;
        int command;
        std::vector<CString> taken; // answers taken before, to this command
        CString frame;
        bool copy;
        bool neverTaken;
    } cases[] = {
        {"live read asked again", CMD_R3D, {Framed("1.0 2.0")}, Framed("1.0 2.0"), false, false},
        {"release asked again", CMD_R78, {Framed("2.15")}, Framed("2.15"), false, false},
        {"setup read asked again", CMD_R90, {Framed("0025")}, Framed("0025"), false, false},
        {"the block just taken", CMD_R80_5, {block1}, block1, true, true},
        {"a block taken long before", CMD_R80_5, {block1, block2}, block1, true, true},
        {"a new block", CMD_R80_5, {block1}, block2, false, false},
        {"a record taken before", CMD_R52, {Framed("01010124000100")}, Framed("01010124000100"), true, true},
        {"the end code twice", CMD_R80_5, {end}, end, true, false},
        // An acknowledgement sent again says "E000" again.
        {"a write sent again", CMD_W86_00, {Framed("E000")}, Framed("E000"), false, false},
    };
    // A download runs: the reads polled during it (the memory status) leave
    // its answers remembered.
    g_bMemoryDownloadActive = TRUE;
    for (const Case& c : cases) {
        ForgetTakenAnswer();
        BuildRequestFrame(c.command);
        const CString request = SentRequest();
        for (const CString& t : c.taken) {
            NoteTakenAnswer(c.command, request, t, 2);
            NoteTakenAnswer(CMD_R94, CString("status"), Framed("1 0 1 0 075.0"), 2);
            // The acknowledgement between the records.
            if (c.command != CMD_W86_00)
                NoteTakenAnswer(CMD_W86_00, CString("ack"), Framed("E000"), 2);
        }
        if (std::string(c.name) == "a block taken long before") {
            for (int i = 0; i < 20; ++i)
                NoteTakenAnswer(c.command, request, Framed(FormatC("%04X0004CCCCCCCC", i + 3).str()), 2);
        }
        EXPECT_EQ(CopyAge(c.command, request, c.frame) >= 0, c.copy) << c.name;
        EXPECT_EQ(IsCopyNeverTaken(c.command, request, c.frame), c.neverTaken) << c.name;
    }
    // An answer taken outside any download ends what the last one had.
    ForgetTakenAnswer();
    BuildRequestFrame(CMD_R80_5);
    NoteTakenAnswer(CMD_R80_5, SentRequest(), block1, 2);
    for (int i = 0; i < 8; ++i)
        NoteTakenAnswer(CMD_R94, CString("status"), Framed("1 0 1 0 07" + std::to_string(i)), 2);
    EXPECT_GE(CopyAge(CMD_R80_5, SentRequest(), block1), 0);
    // A download that starts forgets what the last one had (a record the
    // user stopped before it was acknowledged comes again): no longer a copy
    // never taken, only another read's answer, which an echo may bring too
    // (a copy, taken alone after the hold)...
    frame->m_bLinkPaused = TRUE;
    g_bMemoryDownloadActive = FALSE;
    LinkTimerProc();
    EXPECT_TRUE(IsCopyNeverTaken(CMD_R80_5, SentRequest(), block1));
    g_bMemoryDownloadActive = TRUE;
    LinkTimerProc();
    EXPECT_FALSE(IsCopyNeverTaken(CMD_R80_5, SentRequest(), block1));
    EXPECT_GE(CopyAge(CMD_R80_5, SentRequest(), block1), 0);
    // ...and so does the first read of a chain (the archive read runs
    // without the download flag), while its acknowledgements do not.
    g_bMemoryDownloadActive = FALSE;
    BuildRequestFrame(CMD_R59);
    NoteTakenAnswer(CMD_R58, CString("description"), Framed("0111"), 2);
    NoteTakenAnswer(CMD_R59, SentRequest(), block1, 2);
    for (int i = 0; i < 8; ++i) {
        NoteTakenAnswer(CMD_W88_00, CString("ack"), Framed("E000"), 2);
        NoteTakenAnswer(CMD_R59, SentRequest(), Framed("0A" + std::to_string(i)), 2);
    }
    EXPECT_TRUE(IsCopyNeverTaken(CMD_R59, SentRequest(), block1));
    NoteTakenAnswer(CMD_R58, CString("description"), Framed("0111"), 2);
    EXPECT_FALSE(IsCopyNeverTaken(CMD_R59, SentRequest(), block1));
    // At the scan: dropped, the wait goes on, nothing held.
    ForgetTakenAnswer();
    BuildRequestFrame(CMD_R80_5);
    NoteTakenAnswer(CMD_R80_5, SentRequest(), block1, 2);
    std::memset(g_pReceiveBuffer, 0, RECEIVE_BUFFER_SIZE);
    ResetScanner();
    ForgetHeldCopy();
    g_nLinkState = LINK_RECEIVE;
    EXPECT_EQ(ScanAnswerBytes(Receive(block1.str())), FRAME_SCAN_REFUSED);
    EXPECT_FALSE(HasHeldCopy());
    EXPECT_EQ(g_nLinkState, LINK_RECEIVE);
}

// An echo of another read's answer (the live readings polled before a
// download, the archive's description) can come after any number of records:
// for a record read, a block read or a write it stays a copy, which waits for
// the frame that is none (a block may still equal another read's answer, so
// a copy alone is taken after the hold).
TEST_F(FrameTest, AnotherReadsAnswerStaysACopyForARecordOrAWriteHoweverLate)
{
    const CString readings = Framed("230.65 231.21 230.89 229.85");
    const CString description = Framed("0110000000000000000000000000000000");
    const CString record = Framed("007E8000500120000000000000000000000005974");
    struct Case {
        const char* name;
        int command;
        CString frame;
        bool copy;
    } cases[] = {
        {"archive block, the readings", CMD_R59, readings, true},
        {"archive block, the description", CMD_R59, description, true},
        {"energy record, the readings", CMD_R52, readings, true},
        {"area block, the readings", CMD_R80_5, readings, true},
        {"acknowledgement, the readings", CMD_W88_00, readings, true},
        {"archive block, a new record", CMD_R59, record, false},
        {"live read, the readings", CMD_R40, readings, false},
    };
    auto history = [&] {
        ForgetTakenAnswer();
        NoteTakenAnswer(CMD_R40, CString("readings"), readings, 2);
        // Seconds of polling behind it (an echo seconds late): each answer
        // of the readings differs a little.
        for (int i = 0; i < 100; ++i)
            NoteTakenAnswer(CMD_R40, CString("readings"), Framed(FormatC("230.65 231.21 230.89 2%02d.85", i).str()), 2);
        NoteTakenAnswer(CMD_R58, CString("description"), description, 2);
        BuildRequestFrame(CMD_R59);
        for (int i = 0; i < 40; ++i) {
            NoteTakenAnswer(CMD_R59, SentRequest(), Framed(FormatC("007E8000500%02X", i).str()), 2);
            NoteTakenAnswer(CMD_W88_00, CString("ack"), Framed("E000"), 2);
        }
    };
    for (const Case& c : cases) {
        history();
        BuildRequestFrame(c.command);
        EXPECT_EQ(CopyAge(c.command, SentRequest(), c.frame) >= 0, c.copy) << c.name;
        EXPECT_FALSE(IsCopyNeverTaken(c.command, SentRequest(), c.frame)) << c.name;
    }
    // At the scan: the readings' echo waits, and the record that follows is
    // taken in its place.
    history();
    BuildRequestFrame(CMD_R59);
    std::memset(g_pReceiveBuffer, 0, RECEIVE_BUFFER_SIZE);
    g_nReceiveLength = g_nScanStart = g_nAnswerStart = 0;
    ResetScanner();
    ForgetHeldCopy();
    g_nLinkState = LINK_RECEIVE;
    EXPECT_EQ(ScanAnswerBytes(Receive(readings.str())), FRAME_SCAN_HELD);
    ScanAnswerBytes(Receive(record.str()));
    EXPECT_FALSE(HasHeldCopy());
    EXPECT_EQ(LastTakenAnswer().frame, record);
}

// The same memory downloaded again, on a line that echoes each answer two
// records late: the records are the first download's (copies), each taken
// after its hold. Taken, a record is one this download has: its echo,
// before or after the next record, is never taken for that one, even for
// when the first download's records are among the other reads' answers.
TEST_F(FrameTest, ARecordTakenAfterItsHoldIsOneTheDownloadHas)
{
    std::vector<CString> records;
    for (int i = 0; i < 12; ++i)
        records.push_back(Framed(FormatC("00003062405%X0160 100000000 0120", i).str()));
    // The clean line answers quicker than the echoing one.
    auto ask = [](int ticks) {
        for (int t = 0; t < ticks; ++t)
            CountLinkTick();
        BuildRequestFrame(CMD_R53);
        std::memset(g_pReceiveBuffer, 0, RECEIVE_BUFFER_SIZE);
        g_nReceiveLength = g_nScanStart = g_nAnswerStart = 0;
        ResetScanner();
        ForgetHeldCopy();
        TicksSinceRequest() = 1;
        g_nLinkState = LINK_RECEIVE;
    };
    for (bool echoFirst : {false, true}) {
        SCOPED_TRACE(echoFirst ? "the echo first" : "the record first");
        ForgetTakenAnswer();
        // The first download, on a clean line, to its end.
        NoteDownloadRunning(true);
        for (const CString& record : records) {
            ask(3);
            ASSERT_EQ(ScanAnswerBytes(Receive(record.str())), FRAME_SCAN_DISPATCHED);
        }
        ask(3);
        ASSERT_EQ(ScanAnswerBytes(Receive(Framed("E006"))), FRAME_SCAN_DISPATCHED);
        NoteDownloadRunning(false);
        // Another area's download, and a look at the readings.
        NoteDownloadRunning(true);
        NoteDownloadRunning(false);
        for (int i = 0; i < CopyRuleState::kRemembered; ++i)
            NoteTakenAnswer(CMD_R3D, CString("readings"), Framed(FormatC("230.%02d 229.8", i).str()), 2);
        // The second, on a line that gave requests two frames.
        NoteDownloadRunning(true);
        NoteFrameArrived();
        NoteFrameArrived();
        for (size_t i = 0; i < records.size(); ++i) {
            ask(i == 0 ? 500 : 7);
            std::string bytes = records[i].str();
            if (i >= 2)
                bytes = echoFirst ? records[i - 2].str() + bytes : bytes + records[i - 2].str();
            ScanAnswerBytes(Receive(bytes));
            if (HasHeldCopy()) {
                TicksSinceRequest() = 399;
                ASSERT_TRUE(IsHeldCopyDue(400)) << i;
                ASSERT_EQ(TakeHeldNativeCopy(), FRAME_SCAN_DISPATCHED) << i;
            }
            EXPECT_EQ(LastTakenAnswer().frame, records[i]) << i;
        }
    }
}

// A line that echoes gives every answer again a fixed time later. Once three
// copies came at one delay on a line that gave a request two frames, a copy
// at that delay is an echo (even of an older one of two equal answers); a
// copy at another delay is not, and one such does not unlearn the delay. A
// clean line polling equal answers at a fixed cycle never learns one.
TEST_F(FrameTest, ALineEchoDelayIsLearnedOnlyOnALineThatRepeats)
{
    const int delay = 100;
    auto tick = [](int n) {
        for (int i = 0; i < n; ++i)
            CountLinkTick();
    };
    for (bool repeats : {true, false}) {
        ForgetTakenAnswer();
        if (repeats) {
            NoteFrameArrived();
            NoteFrameArrived();
        }
        // Answers taken each 7 ticks; each comes back `delay` ticks later.
        std::vector<CString> answers;
        for (int i = 0; i < 12; ++i) {
            answers.push_back(Framed("answer " + std::to_string(i)));
            NoteArrival(answers.back());
            NoteTakenAnswer(CMD_R90, CString("r") + FormatC("%d", i), answers.back(), 2);
            tick(7);
        }
        std::vector<bool> learned;
        // The copies of answers 0..3, each `delay` after its answer.
        tick(delay - 12 * 7);
        for (int i = 0; i < 4; ++i) {
            learned.push_back(IsLearnedEcho(answers[static_cast<size_t>(i)]));
            tick(7);
        }
        // Answer 4's copy comes late (another delay), then answer 6's on time.
        tick(3);
        learned.push_back(IsLearnedEcho(answers[4]));
        tick(7 + 4);
        learned.push_back(IsLearnedEcho(answers[6]));
        const std::vector<bool> expected = repeats ? std::vector<bool> {false, false, false, true, false, true}
                                                   : std::vector<bool>(6, false);
        EXPECT_EQ(learned, expected) << (repeats ? "a line that repeats" : "a clean line");
    }
}

// A line that repeats answers at the requests' pace gives copies near one
// delay by chance: three copies at it teach no echo unless most of the
// line's last copies came at it, or most of the frames due at it came back
// at it (an echo comes at its delay every time; where answers waited behind
// others, the copies' delays scatter). Each copy is of an answer the line
// gave once, the delays of the copies before it as listed; then a copy at
// `delay`.
TEST_F(FrameTest, CopiesAtOneDelayAreAnEchoOnlyIfTheLineKeepsToIt)
{
    struct Case {
        std::vector<int> before;
        int delay;
        bool echo;
    };
    const Case cases[] = {
        {{48, 22, 9, 21, 22, 19, 28, 33}, 22, false}, // three of eight near 22
        {{54, 0, 39, 40, 40, 40, 40, 25}, 40, true},  // five of eight
        {{22, 9, 21, 30, 22, 19, 28, 23}, 22, true},  // four of eight: half
        {{22, 21, 22}, 22, true},
        {{55, 44, 33, 25, 40, 40, 40}, 40, true},  // three of seven, the last three frames back at 40
        {{40, 40, 40, 55, 44, 33, 25}, 40, false}, // three of seven, the last frames back at other delays
    };
    for (const Case& c : cases) {
        ForgetTakenAnswer();
        NoteFrameArrived();
        NoteFrameArrived(); // a line that gave a request two frames
        auto copyAfter = [](const CString& frame, int delay) {
            NoteArrival(frame);
            for (int i = 0; i < delay; ++i)
                CountLinkTick();
            const bool echo = IsLearnedEcho(frame);
            NoteArrival(frame);
            for (int i = 0; i < 5; ++i)
                CountLinkTick();
            return echo;
        };
        for (size_t i = 0; i < c.before.size(); ++i)
            copyAfter(Framed("answer " + std::to_string(i)), c.before[i]);
        EXPECT_EQ(copyAfter(Framed("last"), c.delay), c.echo) << "copy at " << c.delay << " after "
                                                               << ::testing::PrintToString(c.before);
    }
}

// Of two copies for one read, the one that came at the delay the line's
// copies came at (within a tick: copies are timed from their first byte) is
// the line's; the other is the read's own answer that happens to equal a
// recent one, whichever of the two copies the older answer. Copies a few
// ticks apart kept no delay: one between them is at none, and the delay
// decides nothing (a line that repeats at the requests' pace gives copies
// near any delay by chance).
TEST_F(FrameTest, OfTwoCopiesTheOneAtTheLinesCopyDelayIsTheLines)
{
    auto tick = [](int n) {
        for (int i = 0; i < n; ++i)
            CountLinkTick();
    };
    struct Case {
        int first;  // the delay answer 0 came back at
        int second; // answer 1's
        int echo;   // answer 2's
        int echoes; // copies at the echo's delay
    };
    for (const Case c : {Case{59, 60, 59, 2}, Case{56, 60, 58, 0}}) {
        SCOPED_TRACE(c.first);
        ForgetTakenAnswer();
        std::vector<CString> answers;
        for (int i = 0; i < 6; ++i) {
            answers.push_back(Framed("answer " + std::to_string(i)));
            NoteArrival(answers.back());
            NoteTakenAnswer(CMD_R90, CString("r") + FormatC("%d", i), answers.back(), 2);
            tick(8);
        }
        tick(c.first - 6 * 8);
        EXPECT_EQ(CopiesAtItsDelay(answers[0]), 0);
        IsLearnedEcho(answers[0]);
        tick(8 + c.second - c.first);
        IsLearnedEcho(answers[1]);
        // The read's own answer equals answer 4 (taken about 42 ticks before).
        tick(16 + c.echo - 8 - c.second);
        EXPECT_EQ(CopiesAtItsDelay(answers[4]), 0);
        EXPECT_EQ(CopiesAtItsDelay(answers[2]), c.echoes);
        for (int older : {0, 1}) {
            const CopyCandidate own{answers[4], older == 0 ? 5 : 1, 5, 6, CopiesAtItsDelay(answers[4])};
            const CopyCandidate echo{answers[2], older == 0 ? 1 : 5, 5, 6, CopiesAtItsDelay(answers[2])};
            // Not at the line's delay, the older is the better.
            const bool ownWins = c.echoes > 0 || older == 0;
            EXPECT_EQ(IsBetterCopy(own, echo), ownWins) << older;
            EXPECT_EQ(IsBetterCopy(echo, own), !ownWins) << older;
        }
        // Bytes the line gave more than once tell no delay.
        NoteArrival(answers[3]);
        EXPECT_EQ(CopiesAtItsDelay(answers[3]), 0);
    }
}

// An answer that came right behind another frame may have been due when
// that frame began: the line's echo of it, timed from then, comes as much
// sooner after it and is still the line's; after an answer that came on a
// free line, a copy that soon is at no delay the line keeps.
TEST_F(FrameTest, AnEchoOfAnAnswerThatWaitedBehindAFrameComesAsMuchSooner)
{
    auto tick = [](int n) {
        for (int i = 0; i < n; ++i)
            CountLinkTick();
    };
    struct Case {
        int waited;
        int echoes;
    };
    for (const Case c : {Case{6, 2}, Case{0, 0}}) {
        ForgetTakenAnswer();
        std::vector<CString> answers;
        for (int i = 0; i < 6; ++i) {
            answers.push_back(Framed("answer " + std::to_string(i)));
            NoteArrival(answers.back(), i == 2 ? c.waited : 0);
            NoteTakenAnswer(CMD_R90, CString("r") + FormatC("%d", i), answers.back(), 2);
            tick(8);
        }
        // Answers 0 and 1 come back 59 and 61 ticks later.
        tick(59 - 6 * 8);
        IsLearnedEcho(answers[0]);
        tick(10);
        IsLearnedEcho(answers[1]);
        // The copy of answer 2 comes 54 ticks after it, the read's own
        // answer (equal to answer 4) with it.
        tick(2 * 8 + 54 - (59 + 10));
        EXPECT_EQ(CopiesAtItsDelay(answers[2]), c.echoes) << c.waited;
        EXPECT_EQ(CopiesAtItsDelay(answers[4]), 0) << c.waited;
        if (c.echoes == 0)
            continue;
        for (int older : {0, 1}) {
            const CopyCandidate own{answers[4], older == 0 ? 5 : 1, 5, 6, CopiesAtItsDelay(answers[4])};
            const CopyCandidate echo{answers[2], older == 0 ? 1 : 5, 5, 6, CopiesAtItsDelay(answers[2])};
            EXPECT_TRUE(IsBetterCopy(own, echo)) << older;
            EXPECT_FALSE(IsBetterCopy(echo, own)) << older;
        }
    }
}

// The echoes of answers that waited behind other frames come as much sooner:
// they count as copies at the line's delay and are noted at it, so a line
// whose answers queue behind a slow one keeps its delay; alone, one such
// teaches no delay within the wait (a line that repeats at the requests'
// pace has some repeat there). Each copy is of an answer the line gave
// once (having waited the ticks listed), `delay` ticks after it.
TEST_F(FrameTest, EchoesOfAnswersThatWaitedAreCountedAtTheLinesDelay)
{
    struct Copy {
        int delay;
        int waited;
    };
    struct Case {
        std::vector<Copy> before;
        Copy last;
        bool echo;
        int atItsDelay; // copies counted at the last copy's delay
    };
    const Case cases[] = {
        {{{76, 0}, {76, 0}, {76, 0}}, {71, 5}, false, 3},
        {{{76, 0}, {76, 0}, {76, 0}, {71, 5}, {70, 6}, {72, 5}, {71, 5}, {72, 5}}, {76, 0}, true, 8},
    };
    for (const Case& c : cases) {
        ForgetTakenAnswer();
        NoteFrameArrived();
        NoteFrameArrived(); // a line that gave a request two frames
        int n = 0;
        auto copyAfter = [&n](const Copy& copy, int* count) {
            const CString frame = Framed("answer " + std::to_string(n++));
            NoteArrival(frame, copy.waited);
            for (int i = 0; i < copy.delay; ++i)
                CountLinkTick();
            if (count)
                *count = CopiesAtItsDelay(frame);
            const bool echo = IsLearnedEcho(frame);
            NoteArrival(frame);
            for (int i = 0; i < 7; ++i)
                CountLinkTick();
            return echo;
        };
        for (const Copy& copy : c.before)
            copyAfter(copy, nullptr);
        int count = 0;
        EXPECT_EQ(copyAfter(c.last, &count), c.echo) << c.before.size();
        EXPECT_EQ(count, c.atItsDelay) << c.before.size();
    }
}

// An empty memory area answers its first-block read with the code another
// empty area gave a moment before: of that copy and an echo of older
// readings in the same wait, the code is the read's, whichever is older.
TEST_F(FrameTest, OfTwoCopiesACodeBeatsAnotherReadsData)
{
    ForgetTakenAnswer();
    const CString readings = Framed(" 847.1  865.1    1.3    1.4");
    const CString empty = Framed("E101");
    NoteTakenAnswer(CMD_R64_0, CString("readings"), readings, 2);
    NoteTakenAnswer(CMD_R80_1, CString("area 1"), empty, 2);
    BuildRequestFrame(CMD_R80_B);
    for (int codeAge : {0, 3}) {
        const CopyCandidate code{empty, codeAge, 5, 6};
        const CopyCandidate echo{readings, 3 - codeAge, 5, 6};
        EXPECT_TRUE(IsBetterCopy(code, echo)) << codeAge;
        EXPECT_FALSE(IsBetterCopy(echo, code)) << codeAge;
    }
}

// Time-band periods left unset all read alike: period 2's answer equal to
// period 1's, in the same wait as a late repeat of older readings, is the
// period's, whichever answer is older.
TEST_F(FrameTest, OfTwoCopiesOneOfTheSameCommandBeatsAnotherCommands)
{
    ForgetTakenAnswer();
    const CString readings = Framed(" 846.1  862.4    1.2    1.4    1.4    1.3    1.4    0.0    0.0    0.0 ");
    const CString unset = Framed("0000000000000000000000000000000000000000");
    BuildRequestFrame(CMD_RD1_2);
    for (bool readingsFirst : {true, false}) {
        ForgetTakenAnswer();
        if (readingsFirst)
            NoteTakenAnswer(CMD_R64_0, CString("readings"), readings, 2);
        NoteTakenAnswer(CMD_RD1_1, CString("period 1"), unset, 2);
        if (!readingsFirst)
            NoteTakenAnswer(CMD_R64_0, CString("readings"), readings, 2);
        const CopyCandidate period{unset, CopyAge(SentRequest(), unset), 5, 6};
        const CopyCandidate repeat{readings, CopyAge(SentRequest(), readings), 5, 6};
        ASSERT_GE(period.age, 0);
        ASSERT_GE(repeat.age, 0);
        EXPECT_TRUE(IsBetterCopy(period, repeat)) << readingsFirst;
        EXPECT_FALSE(IsBetterCopy(repeat, period)) << readingsFirst;
        // One copy that came at the delay of an earlier copy, by chance, is
        // no echo the line has shown: the shape still decides.
        const CopyCandidate periodAtACopyDelay{unset, period.age, 5, 6, 1};
        EXPECT_TRUE(IsBetterCopy(periodAtACopyDelay, repeat)) << readingsFirst;
        EXPECT_FALSE(IsBetterCopy(repeat, periodAtACopyDelay)) << readingsFirst;
        // Over Modbus an answer is registers: any read of as many fits it
        // (and is as long), so the command tells nothing, and the copy of
        // the older answer wins.
        frame->m_bModbus = TRUE;
        const CopyCandidate periodRegisters{Framed("0000"), period.age, 5, 6};
        const CopyCandidate repeatRegisters{Framed("0846"), repeat.age, 5, 6};
        EXPECT_EQ(IsBetterCopy(periodRegisters, repeatRegisters), !readingsFirst) << readingsFirst;
        EXPECT_EQ(IsBetterCopy(repeatRegisters, periodRegisters), readingsFirst) << readingsFirst;
        frame->m_bModbus = FALSE;
    }
}

// On a loaded machine the link's timer fires late: a frame read after such a
// tick may have begun as late as the clock says, whatever the ticks counted.
// Of two copies, one that only seems begun sooner than any answer by the
// ticks counted is not told begun too soon: the period's copy of its own
// command beats an echo of the readings that came well after it.
TEST_F(FrameTest, OfTwoCopiesOneReadAfterALateTickIsNotBegunTooSoon)
{
    const CString readings = Framed(" 846.1  862.4    1.2    1.4    1.4    1.3    1.4    0.0    0.0    0.0 ");
    const CString unset = Framed("0000000000000000000000000000000000000000");
    BuildRequestFrame(CMD_RD1_2);
    struct Case {
        int lateTicks; // how much later than counted the period's copy may have begun
        bool periodKept;
    } cases[] = {{0, false}, {4, false}, {5, true}, {9, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("the period's copy counted at 2 ticks, up to " + std::to_string(c.lateTicks) + " later");
        ForgetTakenAnswer();
        // Answers begin 8 ticks after their requests.
        for (int i = 0; i < 4; ++i)
            NoteTakenAnswer(CMD_R3D, CString("r3d"), Framed("r3d " + std::to_string(i)), 12, 8);
        NoteTakenAnswer(CMD_R64_0, CString("readings"), readings, 12, 8);
        NoteTakenAnswer(CMD_RD1_1, CString("period 1"), unset, 12, 8);
        const CopyCandidate period{unset, CopyAge(SentRequest(), unset), 2, 6, 0, false, c.lateTicks};
        const CopyCandidate echo{readings, CopyAge(SentRequest(), readings), 20, 24};
        ASSERT_GE(period.age, 0);
        ASSERT_GE(echo.age, 0);
        EXPECT_EQ(IsBetterCopy(period, echo), c.periodKept);
        EXPECT_EQ(IsBetterCopy(echo, period), !c.periodKept);
    }
}

// A status read answers "01" as another status did; an echo of older
// readings begins a tick before the line ever began an answer (what the
// timing comparisons forgive the timer), the status right behind it: the
// echo held the line when the answer was due, whichever is older. Begun in
// the line's time, it says nothing, and the older copy is kept. One earlier
// copy at the status's delay is chance, two are the line's rhythm; once the
// line's copies have kept one delay, one is too.
TEST_F(FrameTest, OfTwoTimelyCopiesOneBegunAheadOfTheLinesSoonestStartLosesToOneBehindIt)
{
    const CString status = Framed("01");
    const CString readings = Framed(" 230.2  230.1  230.2  230.3  398.6  398.8  398.7  3.");
    struct Case {
        bool readingsFirst; // the older answer
        int readingsStart;  // ticks after the request; answers began 2 ticks after theirs
        int statusEchoes;   // earlier copies that came at the status's delay
        bool statusKept;
        bool rhythm = false; // four copies came 20 ticks after their frames before
    } cases[] = {
        {true, 1, 0, true},   {false, 1, 0, true},  {true, 1, 1, true},
        {true, 1, 2, false},  {true, 2, 0, false},  {false, 2, 0, true},
        {false, 2, 1, true},  {false, 2, 1, false, true},
    };
    BuildRequestFrame(CMD_RDB);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.readingsFirst ? "readings older, " : "status older, ") + "readings begun at " +
                     std::to_string(c.readingsStart) + ", " + std::to_string(c.statusEchoes) +
                     " copies at the status's delay" + (c.rhythm ? ", a line whose copies kept a delay" : ""));
        ForgetTakenAnswer();
        for (int i = 0; c.rhythm && i < 4; ++i) {
            const CString echoed = Framed("echoed " + std::to_string(i));
            NoteArrival(echoed);
            for (int t = 0; t < 20; ++t)
                CountLinkTick();
            IsLearnedEcho(echoed);
        }
        if (c.readingsFirst)
            NoteTakenAnswer(CMD_R00, CString("readings"), readings, 2);
        NoteTakenAnswer(CMD_R84, CString("status"), status, 2);
        if (!c.readingsFirst)
            NoteTakenAnswer(CMD_R00, CString("readings"), readings, 2);
        const CopyCandidate behind{status, CopyAge(SentRequest(), status), 5, 6, c.statusEchoes, true};
        const CopyCandidate echo{readings, CopyAge(SentRequest(), readings), c.readingsStart, 5};
        ASSERT_GE(behind.age, 0);
        ASSERT_GE(echo.age, 0);
        EXPECT_EQ(IsBetterCopy(behind, echo), c.statusKept);
        EXPECT_EQ(IsBetterCopy(echo, behind), !c.statusKept);
    }
}

// A copy begun well after the line begins most answers is an echo, unless
// it began right behind another frame: it waited for the line, and its
// start says nothing of the instrument.
TEST_F(FrameTest, ACopyBegunLateRightBehindAnotherFrameIsNotLate)
{
    ForgetTakenAnswer();
    const CString readings = Framed(" 846.1  862.4    1.2    1.4    1.4    1.3    1.4    0.0    0.0    0.0 ");
    const CString unset = Framed("0000000000000000000000000000000000000000");
    BuildRequestFrame(CMD_RD1_2);
    NoteTakenAnswer(CMD_RD1_1, CString("period 1"), unset, 2);
    NoteTakenAnswer(CMD_R64_0, CString("readings"), readings, 2);
    const int periodAge = CopyAge(SentRequest(), unset);
    const int repeatAge = CopyAge(SentRequest(), readings);
    ASSERT_GE(periodAge, 0);
    ASSERT_GE(repeatAge, 0);
    const CopyCandidate repeat{readings, repeatAge, 2, 9};
    const CopyCandidate behind{unset, periodAge, 9, 12, 0, true};
    const CopyCandidate late{unset, periodAge, 9, 12, 0, false};
    EXPECT_TRUE(IsBetterCopy(behind, repeat));
    EXPECT_FALSE(IsBetterCopy(repeat, behind));
    EXPECT_FALSE(IsBetterCopy(late, repeat));
    EXPECT_TRUE(IsBetterCopy(repeat, late));
}

// The door is closed by default: every read of the command table is either
// one whose answer may repeat or one answered by the next record or block,
// never both; anything else (a number no list knows) is neither.
TEST_F(FrameTest, EveryReadIsOnExactlyOneCopyList)
{
    int reads = 0;
    for (int command = 0; command < COMMAND_COUNT; ++command) {
        const CString text = frame->m_astrCommandText[command];
        if (text.Left(1) != "R")
            continue;
        ++reads;
        EXPECT_NE(AnswerMayRepeat(command), AnswerIsNextOfChain(command)) << command << " " << text.c_str();
    }
    EXPECT_GT(reads, 100);
    EXPECT_FALSE(AnswerMayRepeat(-1));
    EXPECT_FALSE(AnswerMayRepeat(COMMAND_COUNT));
    EXPECT_FALSE(AnswerIsNextOfChain(COMMAND_COUNT));
    for (int command : {CMD_R52, CMD_R52_001, CMD_R53, CMD_R5B, CMD_R59, CMD_R84_002, CMD_R80_2, CMD_R80_5, CMD_R80_9,
                        CMD_R80_C})
        EXPECT_TRUE(AnswerIsNextOfChain(command)) << command;
}

// Each frame once in the capture log: the answer taken, or "Dropped".
TEST_F(FrameTest, TheCaptureLogShowsEachFrameOnce)
{
    g_bCaptureOn = TRUE;
    g_bCaptureAll = TRUE;
    ResetCaptureFile();
    ExpectReleaseAnswer();
    NoteTakenAnswer(CString("STXA000123R7F.004"), CString(Framed("1.50")), 2);
    ASSERT_EQ(ScanAnswerBytes(Receive(Framed("E000") + Framed("1.50") + Framed("3.02"))), FRAME_SCAN_DISPATCHED);
    const std::string log = CaptureFile();
    auto count = [&log](const std::string& what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("<STX>E000<ETX>"), 1u) << log;
    EXPECT_EQ(count("<STX>1.50<ETX>"), 1u) << log;
    EXPECT_EQ(count("<STX>3.02<ETX>"), 1u) << log;
    EXPECT_EQ(count("Dropped, not the answer to R78: <STX>1.50"), 1u) << log;
    g_bCaptureOn = FALSE;
    g_bCaptureAll = FALSE;
}

TEST_F(FrameTest, FullReceiveBufferGivesABoundedAnswerText)
{
    std::memset(g_pReceiveBuffer, 'A', RECEIVE_BUFFER_SIZE);
    EXPECT_EQ(ReceivedAnswerText().GetLength(), RECEIVE_BUFFER_SIZE);
    g_nScanStart = RECEIVE_BUFFER_SIZE - 2;
    EXPECT_EQ(ScanAnswerBytes(50), FRAME_SCAN_INCOMPLETE); // stops at the buffer's end
}

// A read asked now and then between many polls (the memory status between
// the live readings) still knows its own last answer: of two copies on an
// echoing line, its own is kept.
TEST_F(FrameTest, AReadAskedBetweenManyPollsKnowsItsOwnAnswer)
{
    ForgetTakenAnswer();
    BuildRequestFrame(CMD_R80_7);
    const CString request = SentRequest();
    const CString status = Framed("04740000000000000000");
    NoteTakenAnswer(CMD_R80_7, request, status, 2);
    for (int i = 0; i < 100; ++i)
        NoteTakenAnswer(CMD_R40, CString("readings"), Framed(FormatC("230.65 231.21 230.89 2%02d.85", i).str()), 2);
    EXPECT_TRUE(IsOwnEarlierAnswer(request, status));
    EXPECT_FALSE(IsOwnEarlierAnswer(request, Framed("230.65 231.21 230.89 299.85")));
    const CString readingsEcho = Framed("230.65 231.21 230.89 250.85");
    EXPECT_TRUE(IsBetterCopy(CopyCandidate{status, 0, 40, 40}, CopyCandidate{readingsEcho, 5, 2, 2}));
    EXPECT_FALSE(IsBetterCopy(CopyCandidate{readingsEcho, 5, 2, 2}, CopyCandidate{status, 0, 40, 40}));
}

} // namespace
} // namespace korvane::test
