// The writes a job sends without waiting for their answer (W85, W8A, W89):
// their answer is still listened for, on the native link and over Modbus RTU
// and ASCII. A refusal is shown, an acknowledgement is consumed, and no read
// after the write takes either.
#include <poll.h>
#include <sys/ioctl.h>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "LinkTestFrame.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "link/Frame.h"
#include "support/SimHelper.h"

namespace korvane::test {
namespace {

enum class Framing { Native, Rtu, Ascii };

std::string Bytes(const char* hex)
{
    std::string out;
    for (const char* p = hex; p[0] && p[1]; p += 2)
        out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    return out;
}

// The last n bytes (the port's first opening sends a speed code byte before).
std::string Tail(const std::string& bytes, size_t n) { return bytes.size() > n ? bytes.substr(bytes.size() - n) : bytes; }

// The instrument's answers at address 01: the clock write (0xE021, seven
// registers) refused with exception 08 or acknowledged, and the
// identification read (0xE000, five registers) of a KDX 520.
struct Answers {
    std::string refusal;
    std::string acknowledgement;
    std::string identification;
};

Answers AnswersOf(Framing framing)
{
    switch (framing) {
    case Framing::Native:
        // STX, text, ETX and the XOR of the three.
        return {Bytes("0245303038037C"), Bytes("02453030300374"), Bytes("025058584931323334350329")};
    case Framing::Rtu:
        return {Bytes("0190084DC6"), Bytes("0110E0210007E601"), Bytes("01030A505858493132333435000455")};
    case Framing::Ascii:
        break;
    }
    return {":01900867\r\n", ":0110E0210007E7\r\n", ":01030A50585849313233343500AA\r\n"};
}

class UnawaitedWriteTest : public LinkTest, public ::testing::WithParamInterface<Framing> {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        std::string whyNot;
        pty = PtyPair::Start(1, &whyNot);
        ASSERT_TRUE(pty) << whyNot;
        peer = pty->OpenPeer();
        ASSERT_GE(peer, 0);
        frame = std::make_unique<LinkTestFrame>();
        frame->m_bLinkPaused = FALSE;
        frame->m_nBaudIndex = 9;
        frame->m_bModbus = GetParam() != Framing::Native;
        frame->m_bAsciiModbus = GetParam() == Framing::Ascii;
        // A KDX 520: its Modbus tables know the clock write.
        g_pInstrument->m_strSerialNumber = "PXXI12345";
        g_pInstrument->m_strModel = "KDX 520";
        g_pInstrument->m_strRelease = "1.00";
        g_pInstrument->m_strLogicAddress = "01";
        s_now = CTime(2024, 6, 3, 14, 5, 18);
    }
    void TearDown() override
    {
        if (peer >= 0)
            close(peer);
        frame.reset();
        pty.reset();
        LinkTest::TearDown();
    }

    // Starts a job of the one write and sends it; the bytes that went out.
    std::string SendJobOf(int write, const char* text = "", bool forget = true)
    {
        frame->m_astrQueueText[0] = text;
        if (forget)
            ForgetTakenAnswer();
        Drain();
        g_anCommandQueue[0] = write;
        g_anCommandQueue[1] = 0;
        g_nQueuePos = 0;
        g_bQueuedJob = TRUE;
        g_bSendNextQueued = TRUE;
        g_bSendClockNow = write == CMD_W89;
        g_nLinkState = LINK_PREPARE;
        Tick(2);
        // The write went out: wait for it through the relay however loaded
        // the machine is.
        return Drain(5000);
    }

    // Sends the keep-alive on its own, outside any job.
    void SendKeepAlive()
    {
        Drain();
        g_bQueuedJob = FALSE;
        g_nNextCommand = CMD_R63_55;
        g_nLinkState = LINK_PREPARE;
        Tick(2);
    }

    // What the peer got since the last call.
    std::string Drain(int waitMs = 50)
    {
        std::string bytes;
        pollfd p {peer, POLLIN, 0};
        while (poll(&p, 1, waitMs) > 0) {
            char buffer[256];
            const ssize_t n = read(peer, buffer, sizeof buffer);
            if (n <= 0)
                break;
            bytes.append(buffer, static_cast<size_t>(n));
            waitMs = 20;
        }
        return bytes;
    }

    void Answer(const std::string& bytes)
    {
        ASSERT_EQ(write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Ticks the receive to its end once the answer written is there to read
    // (it passes through the pair's relay process, which may hand it on in
    // pieces: `bytes`, when given, waits for all of them).
    static bool ReceiveAnswered(size_t bytes = 0)
    {
        pollfd p {g_hComPort, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        int queued = 0;
        for (int waited = 0; waited < 5000 && ioctl(g_hComPort, FIONREAD, &queued) == 0 &&
                             static_cast<size_t>(queued) < bytes;
             waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return TickUntil([] { return g_nLinkState != LINK_RECEIVE; }, 500);
    }

    std::unique_ptr<PtyPair> pty;
    int peer = -1;
    std::unique_ptr<LinkTestFrame> frame;
};

TEST_P(UnawaitedWriteTest, EveryUnawaitedWriteIsListenedFor)
{
    const Framing framing = GetParam();
    const bool modbus = framing != Framing::Native;
    const Answers answers = AnswersOf(framing);
    const std::string refusedAs = modbus ? "Modbus exception 08" : "E008";
    enum class Reply { Refusal, Acknowledgement, LateRefusal, None };
    for (int write : {CMD_W85, CMD_W8A, CMD_W89}) {
        // Over Modbus no register holds W85 and W8A: they go out as the
        // address alone, which no instrument answers.
        const bool mapped = !modbus || write == CMD_W89;
        for (Reply reply : {Reply::Refusal, Reply::Acknowledgement, Reply::LateRefusal, Reply::None}) {
            // Natively an answer carries nothing of its request: a late code,
            // before the write's time-out, waits like a copy, and the read's
            // own answer behind it wins (the code is not shown: it may have
            // been the read's).
            if (reply != Reply::None && !mapped)
                continue;
            SCOPED_TRACE(testing::Message() << "write " << write << ", reply " << static_cast<int>(reply));
            frame->linkErrors.clear();
            const std::string sent = SendJobOf(write);
            const std::string text = frame->m_astrCommandText[write].str();
            if (!modbus)
                EXPECT_NE(sent.find(text), std::string::npos) << sent;
            else if (!mapped)
                EXPECT_EQ(Tail(sent, framing == Framing::Rtu ? 3 : 7), framing == Framing::Rtu ? Bytes("017E80") : std::string(":01FF\r\n"));
            else
                EXPECT_NE(sent.find(framing == Framing::Rtu ? Bytes("0110E0210007") : std::string(":0110E0210007")),
                          std::string::npos);
            ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
            ASSERT_FALSE(g_bExpectAnswer);

            if (reply == Reply::Refusal || reply == Reply::Acknowledgement) {
                Answer(reply == Reply::Refusal ? answers.refusal : answers.acknowledgement);
                ASSERT_TRUE(ReceiveAnswered());
            } else {
                ASSERT_TRUE(TickUntil([] { return g_nLinkState != LINK_RECEIVE; }, 500));
            }
            EXPECT_EQ(g_nLinkState, LINK_PREPARE);

            // The job's keep-alive goes out next: the identification read.
            Tick(2);
            ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
            ASSERT_EQ(g_nCurrentCommand, CMD_R63_55);
            Drain(5000);
            if (reply == Reply::LateRefusal)
                Answer(answers.refusal);
            Answer(answers.identification);
            ASSERT_TRUE(ReceiveAnswered());
            // The read took its own answer, never the write's.
            EXPECT_EQ(LastTakenAnswer().command, CMD_R63_55);
            EXPECT_NE(LastTakenAnswer().frame.str(), answers.refusal);
            EXPECT_NE(LastTakenAnswer().frame.str(), answers.acknowledgement);
            EXPECT_TRUE(g_bSendNextQueued);
            if (reply == Reply::Acknowledgement || reply == Reply::None || (reply == Reply::LateRefusal && !modbus)) {
                EXPECT_TRUE(frame->linkErrors.empty());
            } else {
                ASSERT_EQ(frame->linkErrors.size(), 1u);
                EXPECT_EQ(frame->linkErrors[0], "The instrument refused \"" + text + "\": " + refusedAs);
            }
        }
    }
}

// The clock refused twice: the second refusal is byte for byte the first
// one, yet it answers another request (another clock); no answer but it
// comes, so it is shown too.
TEST_P(UnawaitedWriteTest, ARefusalEqualToTheOneBeforeIsShownToo)
{
    const Answers answers = AnswersOf(GetParam());
    for (int second : {18, 40}) {
        s_now = CTime(2024, 6, 3, 14, 5, second);
        SendJobOf(CMD_W89, "", false);
        ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
        Answer(answers.refusal);
        ASSERT_TRUE(ReceiveAnswered());
        // The keep-alive after it.
        Tick(2);
        ASSERT_EQ(g_nCurrentCommand, CMD_R63_55);
        Drain();
        Answer(answers.identification);
        ASSERT_TRUE(ReceiveAnswered());
    }
    EXPECT_EQ(frame->linkErrors.size(), 2u);
}

// A write the job waits for, refused: the step is not done, it goes out
// again (as a native refusal does), never counted as written.
TEST_P(UnawaitedWriteTest, ARefusedWriteTheJobWaitsForIsSentAgain)
{
    const Answers answers = AnswersOf(GetParam());
    SendJobOf(CMD_W90, "W90=1234");
    ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
    ASSERT_TRUE(g_bExpectAnswer);
    Answer(answers.refusal);
    ASSERT_TRUE(ReceiveAnswered());
    EXPECT_FALSE(g_bSendNextQueued);
    EXPECT_EQ(g_nQueuePos, 0);

    // The keep-alive answered, the refused step goes out once more.
    Tick(2);
    ASSERT_EQ(g_nCurrentCommand, CMD_R63_55);
    Drain();
    Answer(answers.identification);
    ASSERT_TRUE(ReceiveAnswered());
    ASSERT_TRUE(g_bSendNextQueued);
    Tick(2);
    EXPECT_TRUE(g_bQueuedJob);
    EXPECT_EQ(g_nCurrentCommand, CMD_W90);
    EXPECT_EQ(frame->m_astrCommandText[CMD_W90], "W90=1234");
}

// Stray bytes on the line before an answer (a NUL between request and
// answer, line noise) are no part of it: the read takes its answer, on the
// native link and over Modbus alike, and is not sent again.
TEST_P(UnawaitedWriteTest, AStrayByteBeforeAnAnswerIsNoPartOfIt)
{
    const Answers answers = AnswersOf(GetParam());
    for (const std::string before : {std::string("\0", 1), std::string("\0\0\0", 3), std::string("\x7f", 1)}) {
        SCOPED_TRACE(before.size());
        ForgetTakenAnswer();
        SendKeepAlive();
        ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
        ASSERT_EQ(g_nCurrentCommand, CMD_R63_55);
        Drain();
        Answer(before + answers.identification);
        ASSERT_TRUE(ReceiveAnswered());
        EXPECT_EQ(g_nLinkState, LINK_PREPARE);
        EXPECT_EQ(LastTakenAnswer().command, CMD_R63_55);
        // The frame taken starts at its start byte.
        ASSERT_FALSE(LastTakenAnswer().frame.IsEmpty());
        EXPECT_EQ(LastTakenAnswer().frame[0], STX) << LastTakenAnswer().frame.str();
    }
}

// A two-wire line gives the write back before its answer: the echo is the
// request's own bytes, no answer of it; the refusal behind it is the answer
// and is shown.
TEST_P(UnawaitedWriteTest, TheWritesOwnEchoIsNoAnswer)
{
    const Answers answers = AnswersOf(GetParam());
    const std::string sent = SendJobOf(CMD_W89);
    ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
    const std::string echo = std::string(g_pSendBuffer, static_cast<size_t>(g_nSendLength));
    ASSERT_NE(sent.find(echo), std::string::npos);
    Answer(echo + answers.refusal);
    ASSERT_TRUE(ReceiveAnswered());
    EXPECT_EQ(g_nLinkState, LINK_PREPARE);
    ASSERT_EQ(frame->linkErrors.size(), 1u);
    EXPECT_NE(frame->linkErrors[0].find("W89="), std::string::npos) << frame->linkErrors[0];
}

// Natively a frame carries nothing of its request. A refusal the line had
// begun before the clock write went out (cut by the write) is no answer of
// the write, so no refusal is shown; and a frame that came while the write
// was listened for is one the line gave, so when it comes again while the
// keep-alive waits it is a copy, and the keep-alive takes its own answer.
class UnawaitedNativeWriteTest : public UnawaitedWriteTest {};

TEST_P(UnawaitedNativeWriteTest, FramesAroundTheWriteAreNoAnswerOfTheWriteOrTheNextRead)
{
    const Answers answers = AnswersOf(Framing::Native);
    const std::string readings = Framed(" 230.0  229.1  230.4");
    ForgetTakenAnswer();
    SendKeepAlive();
    ASSERT_EQ(g_nCurrentCommand, CMD_R63_55);
    Drain();
    Answer(answers.identification + answers.refusal.substr(0, 3));
    ASSERT_TRUE(ReceiveAnswered());
    ASSERT_EQ(LastTakenAnswer().frame.str(), answers.identification);

    frame->linkErrors.clear();
    SendJobOf(CMD_W89, "", false);
    ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
    // Both come while the write is listened for, however late the relay
    // hands them on.
    Answer(answers.refusal.substr(3) + readings);
    ASSERT_TRUE(ReceiveAnswered(answers.refusal.size() - 3 + readings.size()));
    EXPECT_TRUE(frame->linkErrors.empty()) << frame->linkErrors[0];

    Tick(2);
    ASSERT_EQ(g_nCurrentCommand, CMD_R63_55);
    Drain(5000);
    Answer(readings + answers.identification);
    ASSERT_TRUE(ReceiveAnswered(readings.size() + answers.identification.size()));
    EXPECT_EQ(LastTakenAnswer().frame.str(), answers.identification);
}

// Natively a code names no request: before the time-out of a clock write
// that heard nothing, the first code that comes may be the write's late
// answer or the keep-alive's own. It waits like a copy: a second code behind
// it is the keep-alive's; alone, the keep-alive takes it.
TEST_P(UnawaitedNativeWriteTest, ACodeBeforeAnUnansweredWritesTimeOutWaitsLikeACopy)
{
    const Answers answers = AnswersOf(Framing::Native);
    const std::string ownCode = Framed("E001");
    struct Case {
        std::string line;
        std::string taken;
    };
    for (const Case& c : {Case{answers.refusal + ownCode, ownCode}, Case{answers.refusal, answers.refusal}}) {
        SCOPED_TRACE(c.line.size());
        SendJobOf(CMD_W89);
        ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
        ASSERT_TRUE(TickUntil([] { return g_nLinkState != LINK_RECEIVE; }, 500));
        Tick(2);
        ASSERT_EQ(g_nCurrentCommand, CMD_R63_55);
        Drain(5000);
        Answer(c.line);
        ASSERT_TRUE(ReceiveAnswered(c.line.size()));
        EXPECT_EQ(LastTakenAnswer().command, CMD_R63_55);
        EXPECT_EQ(LastTakenAnswer().frame.str(), c.taken);
        EXPECT_EQ(g_nTimeoutCount, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Native, UnawaitedNativeWriteTest, ::testing::Values(Framing::Native),
    [](const auto&) { return std::string("Native"); });

INSTANTIATE_TEST_SUITE_P(Framings, UnawaitedWriteTest,
    ::testing::Values(Framing::Native, Framing::Rtu, Framing::Ascii), [](const auto& info) {
        return info.param == Framing::Native ? "Native" : info.param == Framing::Rtu ? "Rtu" : "Ascii";
    });

} // namespace
} // namespace korvane::test
