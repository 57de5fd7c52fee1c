// The copy rule on a line as the link drives it: the receive ticks start
// again at every byte read, the ticks since the request do not; and a
// download's acknowledgement that got no readable answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "LinkTestFrame.h"
#include "state/DownloadEndNote.h"
#include "state/EngineCommand.h"
#include "link/CaptureLog.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "link/LinkTimer.h"
#include "link/modbus/ModbusFrame.h"
#include "platform/Profile.h"

namespace korvane::test {
namespace {


class CopyRuleLineTest : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        frame = std::make_unique<LinkTestFrame>();
        ForgetTakenAnswer();
        // The link's clock moves with the ticks (see Clock, Late), never
        // with how fast the test runs.
        s_clockMs = 0;
        m_savedSteady = g_pfnLinkSteadyNow;
        g_pfnLinkSteadyNow = [] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(s_clockMs)); };
    }
    void TearDown() override
    {
        g_pfnLinkSteadyNow = m_savedSteady;
        g_bMemoryDownloadActive = FALSE;
        frame.reset();
        LinkTest::TearDown();
    }

    // A request goes out, as the link sends it.
    static void Send(int command)
    {
        BuildRequestFrame(command);
        NoteRequestSent(SentRequest());
        std::memset(g_pReceiveBuffer, 0, RECEIVE_BUFFER_SIZE);
        ResetScanner();
        g_nScanStart = g_nAnswerStart = 0;
        g_byBcc = g_byNulMask = 0;
        g_nFrameScanState = SCAN_WAIT_STX;
        ForgetHeldCopy();
        g_nReceiveTicks = 0;
        g_nLinkState = LINK_RECEIVE;
    }
    // Ticks with nothing on the line.
    static void Wait(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            ++g_nReceiveTicks;
            ++TicksSinceRequest();
        }
    }
    // Ticks of the link's timer with nothing on the line: the copy rule's
    // clock goes on too.
    static void Clock(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            CountLinkTick();
            Wait(1);
            s_clockMs += kLinkTickMs;
        }
    }
    // The timer's next tick comes this much late (a loaded machine).
    static void Late(int ms) { s_clockMs += ms; }
    static inline long long s_clockMs = 0;
    std::chrono::steady_clock::time_point (*m_savedSteady)() = nullptr;
    // The copy held is taken once its hold is over with nothing else.
    static FrameScanResult TakeAlone()
    {
        for (int t = 0; t < 400 && !IsHeldCopyDue(400); ++t)
            Clock(1);
        return TakeHeldNativeCopy();
    }
    // A read whose answer came and was taken `ticks` after its request.
    static void Answered(int command, const std::string& answer, int ticks)
    {
        Send(command);
        Clock(ticks);
        NoteArrival(CString(answer));
        NoteTakenAnswer(command, SentRequest(), CString(answer), ticks);
    }
    // A memory downloaded once, polls beyond the answers remembered, then
    // the same memory downloaded again up to its description's answer.
    template <size_t N>
    static void DownloadedOnceThenAgain(const std::string& header, const std::string (&records)[N])
    {
        g_bMemoryDownloadActive = TRUE;
        NoteDownloadRunning(true);
        Answered(CMD_R58, header, 1);
        for (const std::string& record : records) {
            Answered(CMD_R59, record, 1);
            Answered(CMD_W88_00, Framed("E000"), 1);
        }
        NoteDownloadRunning(false);
        for (int i = 0; i < CopyRuleState::kRemembered; ++i)
            Answered(CMD_R40, Framed(" 230." + std::to_string(i)), 1);
        NoteDownloadRunning(true);
        Answered(CMD_R58, header, 1);
    }
    // Bytes read: the receive ticks start again, as a read of the port does.
    static FrameScanResult Read(const std::string& bytes)
    {
        g_nReceiveTicks = 0;
        g_nScanStart = g_nReceiveLength;
        std::memcpy(g_pReceiveBuffer + g_nReceiveLength, bytes.data(), bytes.size());
        g_nReceiveLength += static_cast<int>(bytes.size());
        return ScanAnswerBytes(static_cast<int>(bytes.size()));
    }

    // A read whose answer began `start` and ended `end` ticks after its request.
    static void AnsweredBetween(int command, const std::string& answer, int start, int end)
    {
        Send(command);
        Clock(end);
        NoteArrival(CString(answer));
        NoteTakenAnswer(command, SentRequest(), CString(answer), end, start);
    }
    // Answers of two other reads a copy may equal.
    const std::string readings = Framed(" 846.1  862.4    1.2    1.4    1.4    1.3    1.4    0.0    0.0    0.0 ");
    const std::string period = Framed(std::string(40, '0'));

    std::unique_ptr<LinkTestFrame> frame;
};

// The line's answer time is the time from the request to its answer, so a
// copy that came early is held long enough for an answer as slow as the
// line's own; before, every answer read counted as 0 ticks and a copy was
// taken after the 5-tick floor, ahead of the real answer.
TEST_F(CopyRuleLineTest, AnswerTimesAreCountedFromTheRequest)
{
    struct Case {
        int answerTicks;    // the line's answer time
        int copyAt;         // ticks from the request to a copy of another answer
        int expectedHold;   // ticks a copy alone waits after the last frame
    } cases[] = {
        {1, 1, 5},   // never below the floor
        {3, 1, 9},
        {7, 3, 21},  // a slow line: the copy waits for it
        {20, 2, 60},
    };
    for (const Case& c : cases) {
        ForgetTakenAnswer();
        // Two reads, answered alternately, each after the line's time; a
        // repeat of the other's answer on the line once, so the line is
        // known to repeat.
        const int reads[] = {CMD_R90, CMD_R92};
        const std::string answers[] = {Framed("0100.00"), Framed("0001.00")};
        for (int i = 0; i < 10; ++i) {
            Send(reads[i % 2]);
            Wait(c.answerTicks);
            ASSERT_EQ(Read(answers[i % 2]), FRAME_SCAN_DISPATCHED) << c.answerTicks << " " << i;
        }
        for (int i = 0; i < CopyRuleState::kAnswerTimes; ++i)
            EXPECT_EQ(CopyRule().answerTicks[i], c.answerTicks) << c.answerTicks;
        EXPECT_EQ(CopyHoldTicks(), c.expectedHold) << c.answerTicks;

        // The line turns repeating: the other read's answer comes first.
        Send(CMD_R90);
        Wait(c.copyAt);
        ASSERT_EQ(Read(answers[1]), FRAME_SCAN_HELD) << c.answerTicks;
        // The receive ticks started again with the copy; the real answer
        // is still due at the line's answer time from the request.
        for (int t = c.copyAt; t < c.answerTicks; ++t) {
            ASSERT_FALSE(IsHeldCopyDue(400)) << c.answerTicks << " at " << t;
            Wait(1);
        }
        // Its own answer, equal to its last one: on a line that repeats, a
        // copy too, yet the one kept, and taken once the hold is over.
        ASSERT_EQ(Read(answers[0]), FRAME_SCAN_HELD) << c.answerTicks;
        EXPECT_EQ(TakeAlone(), FRAME_SCAN_DISPATCHED) << c.answerTicks;
        EXPECT_EQ(LastTakenAnswer().command, CMD_R90) << c.answerTicks;
        EXPECT_EQ(LastTakenAnswer().frame, CString(answers[0])) << c.answerTicks;
        EXPECT_FALSE(HasHeldCopy()) << c.answerTicks;
    }
}

// At the start of a line one quick answer says little of how late the
// next may come: the repeat of the first read's answer comes at once, and
// the second read's own answer lags behind it by whatever slowed the
// instrument for a moment. Until a full set of answer times is known, a
// copy of another read's answer waits the whole first hold (10 ticks)
// after the last frame; before, it was taken three answer times after it.
// With the set full the line's own times hold: on a line known never to
// repeat, the copy is the answer after twice the longest.
TEST_F(CopyRuleLineTest, EarlyOnACopyWaitsTheFirstHoldHoweverQuickTheFirstAnswers)
{
    const std::string first = Framed("0100.00");
    struct Case {
        int firstAnswers; // quick answers (a tick each) before the second read
        int dueAfter;     // ticks after the copy came
    } cases[] = {
        {1, 10},
        {3, 10},
        {CopyRuleState::kAnswerTimes - 1, 10},
        {CopyRuleState::kAnswerTimes, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstAnswers);
        ForgetTakenAnswer();
        for (int i = 0; i < c.firstAnswers; ++i) {
            Send(CMD_R90);
            Wait(1);
            ASSERT_EQ(Read(first), FRAME_SCAN_DISPATCHED);
        }
        Send(CMD_R92);
        Wait(1);
        ASSERT_EQ(Read(first), FRAME_SCAN_HELD);
        for (int t = 0; t < c.dueAfter; ++t) {
            ASSERT_FALSE(IsHeldCopyDue(400)) << "at " << t;
            Wait(1);
        }
        EXPECT_TRUE(IsHeldCopyDue(400));
        EXPECT_EQ(TakeHeldNativeCopy(), FRAME_SCAN_DISPATCHED);
        EXPECT_EQ(LastTakenAnswer().command, CMD_R92);
    }
}

// A download's blocks are no copy for a later run of the same chain (a
// block the user stopped before it was acknowledged comes again), yet an
// echo of one that comes during another download is no answer of it: it is
// a copy, held, and the next download's own answer wins (here "E101", "no
// data"); alone, it is taken after the hold.
// A two-wire line that echoes late gives back a request sent before the
// one in flight (the write, while the keep-alive after it waits): it is an
// echo all the same, never an answer.
TEST_F(CopyRuleLineTest, AnEchoOfAnEarlierRequestIsNoAnswer)
{
    g_bQueuedJob = TRUE;
    frame->m_astrCommandText[CMD_W84] = "W84=01";
    Send(CMD_W84);
    const std::string write = SentRequest().str();
    g_bAwaitingQueuedAnswer = TRUE;
    Send(CMD_R63_55);
    Clock(1);
    EXPECT_EQ(Read(write), FRAME_SCAN_ECHO);
    EXPECT_EQ(LastTakenAnswer().command, -1);
    EXPECT_EQ(Read(Framed("R00I00001")), FRAME_SCAN_DISPATCHED);
}

// On a line that repeats, a polled read's answer equal to its own last one
// may be that answer again, its new one still on the way: a copy, which the
// new one beats, so the read never runs one behind (with its own answer
// landing in the next request's wait).
TEST_F(CopyRuleLineTest, OnARepeatingLineARepeatOfAReadsOwnAnswerIsACopy)
{
    const std::string before = Framed(" 230.2  230.1");
    const std::string now = Framed(" 230.4  229.9");
    for (const bool repeats : {false, true}) {
        SCOPED_TRACE(repeats ? "a line that repeats" : "a clean line");
        ForgetTakenAnswer();
        if (repeats) {
            NoteFrameArrived();
            NoteFrameArrived();
        }
        Answered(CMD_R3D, before, 4);
        Send(CMD_R3D);
        Clock(1);
        EXPECT_EQ(Read(before), repeats ? FRAME_SCAN_HELD : FRAME_SCAN_DISPATCHED);
        if (!repeats)
            continue;
        Clock(3);
        EXPECT_EQ(Read(now), FRAME_SCAN_DISPATCHED);
        EXPECT_EQ(LastTakenAnswer().frame, CString(now));
    }
}

// What the line gave once and no request took (a live reading that came
// while a write waited) is a copy when it comes again: the counter read
// holds it, and its own answer wins.
TEST_F(CopyRuleLineTest, AFrameTheLineGaveThatNoRequestTookIsACopy)
{
    const std::string readings = Framed(" 230.2  230.1  230.2  230.3  398.6");
    frame->m_astrCommandText[CMD_WAB] = "WAB=00";
    Send(CMD_WAB);
    Clock(2);
    EXPECT_EQ(Read(readings), FRAME_SCAN_REFUSED); // no write's answer
    EXPECT_EQ(Read(Framed("E000")), FRAME_SCAN_DISPATCHED);
    Send(CMD_RAC);
    Clock(2);
    EXPECT_EQ(Read(readings), FRAME_SCAN_HELD);
    EXPECT_EQ(Read(Framed("06")), FRAME_SCAN_DISPATCHED);
    EXPECT_EQ(LastTakenAnswer().frame, CString(Framed("06")));
}

// A read that brings the answer and, behind it, a frame for no request: the
// answer is taken, and the frame behind it is one the line gave all the
// same (noted and logged), so its echo later is a copy.
TEST_F(CopyRuleLineTest, AFrameBehindTheAnswerInOneReadIsOneTheLineGave)
{
    g_bCaptureOn = TRUE;
    const std::string behind = Framed(" 230.0  230.9  229.1");
    Send(CMD_R3D);
    Clock(2);
    EXPECT_EQ(Read(Framed(" 230.4  229.9  230.1") + std::string("\0", 1) + behind), FRAME_SCAN_DISPATCHED);
    EXPECT_NE(ReadFileBytes(GetCaptureFilePath().str()).find("Dropped, not the answer to R3D: <STX> 230.0"),
              std::string::npos);
    Send(CMD_RAC);
    Clock(2);
    EXPECT_EQ(Read(behind), FRAME_SCAN_HELD);
    EXPECT_EQ(Read(Framed("06")), FRAME_SCAN_DISPATCHED);
    g_bCaptureOn = FALSE;
}

// Of two copies for one read: its own earlier answer beats another read's,
// and one that came in the line's answer time beats one that came sooner
// than any answer can (a repeat already on its way), whatever the ages of
// the answers they equal.
TEST_F(CopyRuleLineTest, OfTwoCopiesTheReadsOwnAndTheTimelyOneIsKept)
{
    const std::string ct = Framed("01");
    const std::string time = Framed("15");
    enum Earlier { None, Answer, Copy };
    struct Case {
        const char* name;
        Earlier ownEarlier; // the read answered "01" before, or took it as a copy
        int firstAt;        // ticks after the request the other read's answer comes
        int ownAt;          // and the read's own
    } cases[] = {
        {"the repeat came too soon", None, 2, 7},
        {"its own earlier answer", Answer, 7, 8},
        {"its own earlier answer, slow", Answer, 7, 30}, // after three answer times
        // Equal to another read's, it was taken after its hold: its own
        // too, against an older answer's repeat a tick before it.
        {"its own earlier answer, taken as a copy", Copy, 6, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetTakenAnswer();
        // A line known to repeat, answering in 7 ticks.
        NoteFrameArrived();
        NoteFrameArrived();
        if (c.ownEarlier == Answer)
            Answered(CMD_RDB, ct, 7);
        Answered(CMD_R98, time, 7);
        Answered(CMD_R84, ct, 7);
        if (c.ownEarlier == Copy) {
            Send(CMD_RDB);
            Clock(7);
            ASSERT_EQ(Read(ct), FRAME_SCAN_HELD);
            ASSERT_EQ(TakeAlone(), FRAME_SCAN_DISPATCHED);
            ASSERT_EQ(LastTakenAnswer().command, CMD_RDB);
        }
        for (int i = 0; i < CopyRuleState::kAnswerTimes; ++i)
            Answered(CMD_R3D, Framed(" 230." + std::to_string(i)), 7);
        Send(CMD_RDB);
        Clock(c.firstAt);
        EXPECT_EQ(Read(time), FRAME_SCAN_HELD);
        Clock(c.ownAt - c.firstAt);
        EXPECT_EQ(Read(ct), FRAME_SCAN_HELD);
        for (int t = 0; t < 400 && !IsHeldCopyDue(400); ++t)
            Clock(1);
        EXPECT_EQ(TakeHeldNativeCopy(), FRAME_SCAN_DISPATCHED);
        EXPECT_EQ(LastTakenAnswer().frame, CString(ct));
    }
}

// A line turns echoing before its echo delay is known: a read's own answer
// equal to another read's comes in time, an echo of an older answer a few
// ticks later wins on age. The echoes that follow at the same delay show
// whose delay is the line's: the read's own answer is taken, not the echo.
TEST_F(CopyRuleLineTest, EchoesThatCameLaterAtACopysDelayMakeItTheLines)
{
    const std::string baud = Framed("9600,N,8,1");
    const std::string ct = Framed("01");
    const std::string ratio = Framed("0100.00");
    const std::string ratio2 = Framed("0001.00");
    // Answers begin 5 ticks after their request and end at 6.
    for (int i = 0; i < 4; ++i)
        AnsweredBetween(CMD_R3D, Framed(" 230." + std::to_string(i)), 5, 6);
    AnsweredBetween(CMD_R80, baud, 5, 6);
    AnsweredBetween(CMD_R84, ct, 5, 6);
    AnsweredBetween(CMD_R90, ratio, 5, 6);
    AnsweredBetween(CMD_R92, ratio2, 5, 6);
    // From here every answer comes back 30 ticks after it: the status read's
    // own answer (equal to R84's) at 6, then the echoes of R80, R84, R90 and
    // R92 at 12, 18, 24 and 30.
    Send(CMD_RDB);
    Clock(6);
    EXPECT_EQ(Read(ct), FRAME_SCAN_HELD);
    Clock(6);
    EXPECT_EQ(Read(baud), FRAME_SCAN_HELD);
    EXPECT_EQ(CopyRule().Held().candidate.frame, CString(baud)) << "the older answer's copy wins while no delay is known";
    for (const std::string& echo : {ct, ratio, ratio2}) {
        Clock(6);
        EXPECT_EQ(Read(echo), FRAME_SCAN_HELD);
    }
    EXPECT_EQ(TakeAlone(), FRAME_SCAN_DISPATCHED);
    EXPECT_EQ(LastTakenAnswer().command, CMD_RDB);
    EXPECT_EQ(LastTakenAnswer().frame, CString(ct));
}

// A copy is timed from its first byte, and from the first byte of the
// frame it equals: a sender that pauses inside a frame moves its end, not
// the line's echo delay. The echo of an answer whose bytes paused is the
// line's all the same.
TEST_F(CopyRuleLineTest, AnEchoIsTimedFromItsStartByte)
{
    const int delay = 30;
    for (const int pause : {0, 3, 6}) {
        SCOPED_TRACE(testing::Message() << "a pause of " << pause << " ticks inside the answer");
        ForgetTakenAnswer();
        NoteFrameArrived();
        NoteFrameArrived(); // a line that repeats
        // Four reads answered whole, each answer echoed `delay` ticks after it.
        const int reads[] = {CMD_R80, CMD_R84, CMD_R90, CMD_R92};
        std::vector<std::string> answers;
        for (int i = 0; i < 4; ++i) {
            answers.push_back(Framed("answer " + std::to_string(i)));
            Send(reads[i]);
            Clock(5);
            ASSERT_EQ(Read(answers.back()), FRAME_SCAN_DISPATCHED);
        }
        // The status read's answer, its bytes pausing halfway.
        const std::string paused = Framed("paused answer");
        Send(CMD_RDB);
        Clock(5);
        ASSERT_EQ(Read(paused.substr(0, 6)), FRAME_SCAN_INCOMPLETE);
        Clock(pause);
        ASSERT_EQ(Read(paused.substr(6)), FRAME_SCAN_DISPATCHED);
        // The echoes, each `delay` after its answer began, come during the
        // next read: the first four teach the delay, the paused one's is it.
        Send(CMD_R94);
        Clock(5 + delay - 5 * 5 - pause);
        for (const std::string& a : answers) {
            Read(a);
            Clock(5);
        }
        EXPECT_EQ(Read(paused), FRAME_SCAN_REFUSED) << "the line's echo is no answer";
    }
}

// Of two copies, one that began sooner after the request than the line
// ever begins an answer was on its way before it, however late its last
// byte came (a long frame): the time-band read keeps its own answer equal
// to the last period's, not the readings repeated ahead of it.
TEST_F(CopyRuleLineTest, ACopyBegunSoonerThanAnyAnswerLosesHoweverLateItEnded)
{
    // Answers begin 7 ticks after their request and end at 10.
    AnsweredBetween(CMD_R64_0, readings, 7, 10);
    AnsweredBetween(CMD_RD1_1, period, 7, 10);
    Send(CMD_RD1_2);
    Clock(2);
    const size_t half = readings.size() / 2;
    EXPECT_EQ(Read(readings.substr(0, half)), FRAME_SCAN_INCOMPLETE);
    Clock(19);
    EXPECT_EQ(Read(readings.substr(half)), FRAME_SCAN_HELD);
    Clock(1);
    EXPECT_EQ(Read(period), FRAME_SCAN_HELD);
    EXPECT_EQ(TakeAlone(), FRAME_SCAN_DISPATCHED);
    EXPECT_EQ(LastTakenAnswer().command, CMD_RD1_2);
    EXPECT_EQ(LastTakenAnswer().frame, CString(period));
}

// Of two copies, one begun well after the line begins most of its answers
// is an echo of an old answer: the middle start time is the measure, so an
// answer that once waited behind a long echo does not make every echo look
// timely.
TEST_F(CopyRuleLineTest, ACopyBegunWellAfterMostAnswersBeginLoses)
{
    // Answers begin 3 ticks after their request; one waited behind an echo.
    for (int i = 0; i < CopyRuleState::kAnswerTimes - 3; ++i)
        AnsweredBetween(CMD_R3D, Framed(" 230." + std::to_string(i)), 3, 7);
    AnsweredBetween(CMD_R3D, Framed(" 231.0"), 40, 44);
    AnsweredBetween(CMD_R64_0, readings, 3, 7);
    AnsweredBetween(CMD_RD1_1, period, 3, 7);
    // Two copies of other commands' answers (the older one would win on age).
    Send(CMD_R3E);
    Clock(3);
    EXPECT_EQ(Read(period), FRAME_SCAN_HELD);
    Clock(29);
    EXPECT_EQ(Read(readings), FRAME_SCAN_HELD);
    EXPECT_EQ(TakeAlone(), FRAME_SCAN_DISPATCHED);
    EXPECT_EQ(LastTakenAnswer().command, CMD_R3E);
    EXPECT_EQ(LastTakenAnswer().frame, CString(period));
}

// A frame begun in the tick after another ended may have followed it on
// the line, the boundary in the next tick's read: its start says nothing,
// as one begun in the same tick. Two ticks after, the line was free.
TEST_F(CopyRuleLineTest, AFrameBegunATickAfterAnotherEndedWaitedForTheLine)
{
    struct Case {
        int gap;
        bool periodTaken;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
        ForgetTakenAnswer();
        // Answers begin 3 ticks after their request; the period's answer is
        // the older one, so it wins when nothing else tells them apart.
        for (int i = 0; i < CopyRuleState::kAnswerTimes - 2; ++i)
            AnsweredBetween(CMD_R3D, Framed(" 230." + std::to_string(i)), 3, 7);
        AnsweredBetween(CMD_RD1_1, period, 3, 7);
        AnsweredBetween(CMD_R64_0, readings, 3, 7);
        // A copy of the readings from tick 3 to tick 10, then one of the
        // period `gap` ticks after it ended.
        Send(CMD_R3E);
        Clock(3);
        Read(readings.substr(0, 20));
        Clock(7);
        if (c.gap == 0) {
            EXPECT_EQ(Read(readings.substr(20) + period), FRAME_SCAN_HELD) << c.gap;
        } else {
            EXPECT_EQ(Read(readings.substr(20)), FRAME_SCAN_HELD) << c.gap;
            Clock(c.gap);
            EXPECT_EQ(Read(period), FRAME_SCAN_HELD) << c.gap;
        }
        EXPECT_EQ(TakeAlone(), FRAME_SCAN_DISPATCHED) << c.gap;
        EXPECT_EQ(LastTakenAnswer().command, CMD_R3E) << c.gap;
        EXPECT_EQ(LastTakenAnswer().frame, CString(c.periodTaken ? period : readings)) << c.gap;
    }
}

// A frame that is no copy, yet begun sooner after the request than the
// line ever begins an answer, was on its way before the request: a write's
// refusal that came after its time-out lands on the status read sent next,
// and the status read's own answer on the type read after it. It waits like
// a copy, a timely frame wins; alone, it is taken after the hold and counts
// as the answer it then is.
TEST_F(CopyRuleLineTest, AFrameBegunBeforeTheLineAnswersWaitsForATimelyOne)
{
    // Four answers tell when the line begins answering (the first reads of
    // a connection); three do not yet.
    for (int answers : {3, 4, CopyRuleState::kAnswerTimes}) {
        SCOPED_TRACE(std::to_string(answers) + " answers before");
        ForgetTakenAnswer();
        const bool told = answers >= 4;
        // Answers begin 7 ticks after their request and end at 10.
        for (int i = 0; i < answers; ++i) {
            Send(CMD_R3D);
            Clock(10);
            NoteArrival(CString(Framed(" 230." + std::to_string(i))));
            NoteTakenAnswer(CMD_R3D, SentRequest(), CString(Framed(" 230." + std::to_string(i))), 10, 7);
        }
        const std::string serial = Framed("R00I00002");
        const std::string type = Framed("KDX 526");
        if (told) {
            Send(CMD_R63);
            Clock(1);
            EXPECT_EQ(Read(Framed("E002")), FRAME_SCAN_HELD);
            Clock(6);
            EXPECT_EQ(Read(serial), FRAME_SCAN_DISPATCHED);
            EXPECT_EQ(LastTakenAnswer().command, CMD_R63);
            EXPECT_EQ(LastTakenAnswer().frame, CString(serial));
        }

        // Begun early and alone: the answer after all, remembered as one.
        Send(CMD_R7F_004);
        Clock(1);
        if (told) {
            EXPECT_EQ(Read(type), FRAME_SCAN_HELD);
            EXPECT_EQ(TakeAlone(), FRAME_SCAN_DISPATCHED);
        } else {
            EXPECT_EQ(Read(type), FRAME_SCAN_DISPATCHED);
        }
        EXPECT_EQ(LastTakenAnswer().command, CMD_R7F_004);
        EXPECT_EQ(LastTakenAnswer().frame, CString(type));
        EXPECT_TRUE(IsOwnEarlierAnswer(SentRequest(), CString(type)));
    }
}

// On a line whose answers begin three or four ticks after the request, a
// frame already there at the first read after it was on its way before:
// the last readings' answer, late behind the line's repeats, lands on the
// archive's header read. It waits, and the header behind it is taken. A
// frame within a tick of the line's soonest start, or on a line that answers
// in two ticks, may be the answer the timer's jitter moved: taken at once.
// So is one read after the timer fired late, if by the clock it may have
// begun when the line's answers begin.
TEST_F(CopyRuleLineTest, AFrameAtTheFirstReadWaitsOnALineThatAnswersInAFewTicks)
{
    struct Case {
        int answersBegin; // ticks from request to the line's answers
        int frameAt;      // ticks from the header read to the frame
        bool waits;
        // The timer fired so late before the frame's read (a loaded
        // machine): it may have begun that much later than counted.
        int lateMs = 0;
    } cases[] = {
        {4, 1, true}, {4, 2, true}, {3, 1, true}, {7, 5, true},
        {4, 3, false}, {3, 2, false}, {2, 1, false},
        {4, 1, true, 10}, {4, 1, false, 20}, {7, 1, true, 40}, {7, 1, false, 50},
    };
    const std::string header = Framed("0110000000000000000000000000000000");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.answersBegin) + " ticks, frame at " + std::to_string(c.frameAt) + ", " +
                     std::to_string(c.lateMs) + " ms late");
        ForgetTakenAnswer();
        for (int i = 0; i < 4; ++i) {
            Send(CMD_R40);
            Clock(c.answersBegin);
            ASSERT_EQ(Read(Framed("230.65 231.21 230.89 22" + std::to_string(i) + ".85")), FRAME_SCAN_DISPATCHED) << i;
        }
        const std::string late = Framed("230.65 231.21 230.89 229.85");
        Send(CMD_R58);
        Clock(c.frameAt);
        Late(c.lateMs);
        if (!c.waits) {
            EXPECT_EQ(Read(late), FRAME_SCAN_DISPATCHED);
            continue;
        }
        EXPECT_EQ(Read(late), FRAME_SCAN_HELD);
        Clock(c.answersBegin);
        EXPECT_EQ(Read(header), FRAME_SCAN_DISPATCHED);
        EXPECT_EQ(LastTakenAnswer().command, CMD_R58);
        EXPECT_EQ(LastTakenAnswer().frame, CString(header));
    }
}

// An answer that began right behind another frame waited for the line, not
// for the instrument: its start says nothing of how soon answers begin. On
// a line that echoes each request back, answers always come behind the echo;
// a frame that later begins sooner on a free line is the answer, not one
// begun before the line could answer.
TEST_F(CopyRuleLineTest, AnAnswerBegunRightBehindAnotherFrameTeachesNoStartTime)
{
    for (int i = 0; i < CopyRuleState::kAnswerTimes; ++i) {
        Send(CMD_R3D);
        Clock(9);
        ASSERT_EQ(Read(SentRequest().str() + Framed(" 230." + std::to_string(i))), FRAME_SCAN_DISPATCHED) << i;
    }
    const std::string type = Framed("KDX 526");
    Send(CMD_R7F_004);
    Clock(3);
    EXPECT_EQ(Read(type), FRAME_SCAN_DISPATCHED);
    EXPECT_EQ(LastTakenAnswer().command, CMD_R7F_004);
    EXPECT_EQ(LastTakenAnswer().frame, CString(type));

    // The same answers on a free line: one begun that soon waits.
    ForgetTakenAnswer();
    for (int i = 0; i < CopyRuleState::kAnswerTimes; ++i) {
        Send(CMD_R3D);
        Clock(9);
        ASSERT_EQ(Read(Framed(" 231." + std::to_string(i))), FRAME_SCAN_DISPATCHED) << i;
    }
    Send(CMD_R7F_004);
    Clock(3);
    EXPECT_EQ(Read(Framed("KDX 527")), FRAME_SCAN_HELD);
}

// On a line that turns repeating, every answer waits behind a repeat, and
// the recent answers all begin late: the soonest any answer began since the
// line was opened still tells a timely answer from one begun too soon.
TEST_F(CopyRuleLineTest, AnswersDelayedBehindRepeatsKeepTheLinesSoonestStart)
{
    for (int i = 0; i < CopyRuleState::kAnswerTimes; ++i) {
        Send(CMD_R3D);
        Clock(6);
        ASSERT_EQ(Read(Framed(" 230." + std::to_string(i))), FRAME_SCAN_DISPATCHED) << i;
    }
    for (int i = 0; i < CopyRuleState::kAnswerTimes; ++i) {
        Send(CMD_R3D);
        Clock(30);
        ASSERT_EQ(Read(Framed(" 231." + std::to_string(i))), FRAME_SCAN_DISPATCHED) << i;
    }
    Send(CMD_R7F_004);
    Clock(6);
    EXPECT_EQ(Read(Framed("KDX 526")), FRAME_SCAN_DISPATCHED) << "a timely answer held as begun too soon";
    Send(CMD_R7F_004);
    Clock(3);
    EXPECT_EQ(Read(Framed("KDX 527")), FRAME_SCAN_HELD) << "begun sooner than any answer, taken at once";
}

// A quick line's answer may begin a tick or two sooner than any before it
// (the timer's jitter): a new frame begun so is taken. The read's own last
// answer begun sooner than any answer, by a tick too, is the line giving
// that packet again as it turns repeating, the new answer behind it: taken,
// the poll and every read after it would run one answer behind. It waits
// like a frame begun too soon: the new answer wins; alone, it is taken after
// the hold.
TEST_F(CopyRuleLineTest, OnAQuickLineAReadsOwnAnswerBegunBeforeAnyAnswerWaits)
{
    const std::string last = Framed(" 230.2  700000.3");
    const std::string now = Framed(" 230.2  700000.4");
    struct Case {
        const char* what;
        int answers;       // answers before
        int begins;        // ticks from a request to its answer's start byte
        std::string first; // what comes first for the next poll
        int at;            // ticks from the request to it
        FrameScanResult expected;
        std::string then;  // what comes right behind it, if anything
    } cases[] = {
        {"its own last answer sooner than any answer, its new one behind", 7, 3, last, 1, FRAME_SCAN_HELD, now},
        {"its own last answer sooner than any answer, alone", 7, 3, last, 1, FRAME_SCAN_HELD, ""},
        {"its own last answer a tick sooner than any answer", 7, 2, last, 1, FRAME_SCAN_HELD, now},
        {"its own last answer when answers begin", 7, 3, last, 3, FRAME_SCAN_DISPATCHED, ""},
        {"a new answer a tick sooner than any answer", 7, 2, now, 1, FRAME_SCAN_DISPATCHED, ""},
        {"too few answers to tell", 3, 3, last, 1, FRAME_SCAN_DISPATCHED, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetTakenAnswer();
        for (int i = 0; i < c.answers; ++i) {
            Send(CMD_R3D);
            Clock(c.begins);
            const std::string answer = i + 1 == c.answers ? last : Framed(" 230.2  70000" + std::to_string(i) + ".0");
            ASSERT_EQ(Read(answer), FRAME_SCAN_DISPATCHED) << i;
        }
        Send(CMD_R3D);
        Clock(c.at);
        EXPECT_EQ(Read(c.first), c.expected);
        if (c.expected == FRAME_SCAN_HELD) {
            if (c.then.empty()) {
                EXPECT_EQ(TakeAlone(), FRAME_SCAN_DISPATCHED);
            } else {
                Clock(2);
                EXPECT_EQ(Read(c.then), FRAME_SCAN_DISPATCHED);
            }
        }
        EXPECT_EQ(LastTakenAnswer().command, CMD_R3D);
        EXPECT_EQ(LastTakenAnswer().frame, CString(c.then.empty() ? c.first : c.then));
    }
}

// A copy is not taken while a frame is on its way: it may be the read's own
// answer (an echo of its last one came first). On a line that repeats, a
// copy of another read's answer is taken only when nothing else came: bytes
// of a frame that never ended, before the copy or after it, are the read's
// own answer cut short, so the time-out asks again. The read's own earlier
// answer, and a code, are taken after a stray start byte, and after a frame
// whose bytes stopped coming (a repeat cut short), yet not while they come,
// nor when they began sooner after the request than any answer on this line
// does (the line's repeat; the cut frame was the answer).
TEST_F(CopyRuleLineTest, OnARepeatingLineACopyWaitsOutTheReadsOwnAnswerCutShort)
{
    const std::string type = Framed("KDX 7300");
    const std::string cut = type.substr(0, 4);
    const std::string stray(1, '\x02');
    // Every answer before began 4 ticks after its request.
    constexpr int inTime = 4;
    constexpr int tooSoon = 1;
    struct Case {
        const char* name;
        const char* copy;  // another read answered it before
        bool ownEarlier;   // and the read itself
        std::string first; // before the copy: the cut answer, a stray byte, or nothing
        bool coming;       // after the copy, the cut frame's bytes keep coming
        int at;            // ticks after the request the copy begins
        bool taken;
        int read = CMD_R7F_004;
    } cases[] = {
        {"cut, then another read's answer", "2.00", false, cut, false, inTime, false},
        {"another read's answer, then cut", "2.00", false, "", false, inTime, false},
        {"a stray start byte, then its own earlier answer", "2.00", true, stray, false, inTime, true},
        {"a stray start byte, then a code", "E002", false, stray, false, inTime, true},
        {"its own earlier answer, then a frame on its way", "2.00", true, "", true, inTime, false},
        {"its own earlier answer, then a repeat cut short", "2.00", true, "", false, inTime, true},
        {"a code, then a repeat cut short", "E002", false, "", false, inTime, true},
        {"a code begun too soon, then the answer cut short", "E003", false, "", false, tooSoon, false},
        {"its own earlier answer begun too soon, then the answer cut short", "2.00", true, "", false, tooSoon, false},
        {"a stray start byte, then a code begun too soon", "E003", false, stray, false, tooSoon, false},
        // A download's block read: the code would end the file.
        {"a file's end code, then its block cut short", "E003", false, "", false, inTime, false, CMD_R84_002},
        {"its block cut, then a file's end code", "E003", false, cut, false, inTime, false, CMD_R84_002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetTakenAnswer();
        NoteFrameArrived();
        NoteFrameArrived();
        const std::string copy = Framed(c.copy);
        Answered(CMD_R78, copy, 4);
        if (c.ownEarlier)
            Answered(c.read, copy, 4);
        Send(c.read);
        Clock(c.at);
        const bool cutFirst = !c.first.empty();
        if (cutFirst)
            EXPECT_EQ(Read(c.first), FRAME_SCAN_INCOMPLETE);
        EXPECT_EQ(Read(copy), FRAME_SCAN_HELD);
        if (!cutFirst)
            EXPECT_EQ(Read(cut), FRAME_SCAN_INCOMPLETE);
        bool due = false;
        for (int t = 0; t < 398 && !due; ++t) {
            Clock(1);
            if (c.coming)
                EXPECT_EQ(Read("0"), FRAME_SCAN_INCOMPLETE);
            due = IsHeldCopyDue(400);
        }
        EXPECT_EQ(due, c.taken);
    }
}

// On a line that repeats, a copy of another read's answer waits for a
// second frame that may be the read's: its own answer equal to the copy, or
// another copy. What the read could never take (a write's acknowledgement,
// the line's echo at its known delay) is no such frame: beside it, the copy
// waits out the time-out, and the read's own answer that comes late beats
// it. Before, the type read's answer echoed while the readings were polled
// was taken for them.
TEST_F(CopyRuleLineTest, BesideWhatTheReadNeverTakesACopyWaitsForTheTimeOut)
{
    const std::string type = Framed("KDX 9300");
    const std::string baud = Framed("9600,N,8,1");
    const std::string ct = Framed("01");
    const std::string ratio = Framed("0100.00");
    const std::string ratio2 = Framed("0001.00");
    const std::string now = Framed(" 230.4  229.9  230.1");
    enum Other { Acknowledgement, LineEcho, OwnAnswer, AnotherCopy };
    struct Case {
        const char* name;
        Other other;           // what comes before the copy
        bool dueBeforeTimeOut; // the copy is taken after its hold
    } cases[] = {
        {"a write's acknowledgement", Acknowledgement, false},
        {"the line's echo at its delay", LineEcho, false},
        {"the read's own answer equal to the copy", OwnAnswer, true},
        {"a copy of another read's answer", AnotherCopy, true},
    };
    constexpr int kTimeOut = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetTakenAnswer();
        NoteFrameArrived();
        NoteFrameArrived();
        // Answers end 6 ticks after their request; from the status read on,
        // the line gives each again 30 ticks after it.
        Answered(CMD_R78, type, 6);
        Answered(CMD_R80, baud, 6);
        Answered(CMD_R84, ct, 6);
        Answered(CMD_R90, ratio, 6);
        Answered(CMD_R92, ratio2, 6);
        Send(CMD_R94);
        Clock(12);
        ASSERT_EQ(Read(baud), FRAME_SCAN_HELD);
        Clock(6);
        ASSERT_EQ(Read(ct), FRAME_SCAN_HELD);
        Clock(6);
        ASSERT_EQ(Read(ratio), FRAME_SCAN_HELD);
        ASSERT_EQ(Read(Framed("1 0 1 0 100.0")), FRAME_SCAN_DISPATCHED);
        Send(CMD_R3D);
        Clock(6);
        switch (c.other) {
        case Acknowledgement:
            ASSERT_EQ(Read(Framed("E000")), FRAME_SCAN_REFUSED);
            break;
        case LineEcho:
            ASSERT_EQ(Read(ratio2), FRAME_SCAN_REFUSED);
            break;
        case OwnAnswer:
        case AnotherCopy:
            break;
        }
        Clock(1);
        ASSERT_EQ(Read(type), FRAME_SCAN_HELD);
        if (c.other == OwnAnswer)
            ASSERT_EQ(Read(type), FRAME_SCAN_HELD);
        if (c.other == AnotherCopy)
            ASSERT_EQ(Read(baud), FRAME_SCAN_HELD);
        bool due = false;
        for (int t = 0; t < kTimeOut - 2 && !due; ++t) {
            Clock(1);
            due = IsHeldCopyDue(kTimeOut);
        }
        EXPECT_EQ(due, c.dueBeforeTimeOut);
        if (!due)
            EXPECT_EQ(Read(now), FRAME_SCAN_DISPATCHED);
        else
            EXPECT_EQ(TakeHeldNativeCopy(), FRAME_SCAN_DISPATCHED);
        EXPECT_EQ(LastTakenAnswer().command, CMD_R3D);
        EXPECT_EQ(LastTakenAnswer().frame, CString(c.dueBeforeTimeOut ? type : now));
    }
}

// Every file of a download ends with the same code; after the first, each
// is taken as a copy. A file of more blocks than the answers remembered
// must not push the code out of reach: the next file's repeat of it, come
// before its first block, is a copy still.
TEST_F(CopyRuleLineTest, AnEndCodeTakenAsACopyStaysACopyAcrossALongFile)
{
    const std::string end = Framed("E003");
    NoteFrameArrived();
    NoteFrameArrived();
    // The first file's end, then a second file's blocks, as many as the
    // answers remembered but one: its end is a copy, just.
    Answered(CMD_R84_002, end, 4);
    for (int i = 0; i < CopyRuleState::kRemembered - 1; ++i)
        Answered(CMD_R84_002, Framed("0208" + std::to_string(1000 + i)), 4);
    Send(CMD_R84_002);
    Clock(4);
    ASSERT_EQ(Read(end), FRAME_SCAN_HELD);
    ASSERT_EQ(TakeAlone(), FRAME_SCAN_DISPATCHED);
    // The third file's directory entry and header; its first block's read
    // gets a repeat of the end code.
    Answered(CMD_R81, Framed("03,1,000384,0,000101000000000101000000,010203"), 4);
    Answered(CMD_R84_001, Framed("0208" + std::to_string(2000)), 4);
    Send(CMD_R84_002);
    Clock(4);
    EXPECT_EQ(Read(end), FRAME_SCAN_HELD);
}

// On a line not known to repeat (its repeats came damaged, so it never gave
// a request two whole frames), a frame cut by a later start byte may be the
// read's own answer too: another read's answer behind it is not taken, the
// time-out asks again. Asked again, it is taken after its hold, so a line
// that puts a stray start byte before every answer still gets a read whose
// answer equals another's. On a line that repeats it is taken after a cut
// frame only when the read asked again holds the copy it held when it timed
// out (the line gave it that frame in its time twice).
TEST_F(CopyRuleLineTest, AfterACutFrameAnotherReadsAnswerWaitsForTheReadToBeAskedAgain)
{
    const std::string type = Framed("KDX 7300");
    struct Case {
        const char* name;
        bool repeats;
        int timeouts; // times the read was asked again
        std::string first;
        const char* heldAtTimeOut; // the copy the read held when it timed out
        bool taken;
        const char* copy = "2.00";
        int read = CMD_R7F_004;
        int at = 2;                 // ticks after the request the frames come
        bool answerBetween = false; // another read's answer taken after the time-out
    } cases[] = {
        {"its own answer cut, first asking", false, 0, type.substr(0, 5), "", false},
        {"a stray start byte, first asking", false, 0, std::string(1, '\x02'), "", false},
        {"its own answer cut, asked again", false, 1, type.substr(0, 5), "", true},
        {"a stray start byte, asked again", false, 2, std::string(1, '\x02'), "", true},
        {"a repeating line, asked again", true, 1, type.substr(0, 5), "", false},
        {"a repeating line, asked again, another copy held at the time-out", true, 1, type.substr(0, 5), "1.00",
            false},
        {"a repeating line, asked again, the same copy held at the time-out", true, 1, type.substr(0, 5), "2.00",
            true},
        // A job's status read goes out anew after its time-out (its count
        // starts again): still the read asked again.
        {"a repeating line, sent anew, the same copy held at the time-out", true, 0, type.substr(0, 5), "2.00",
            true},
        {"a repeating line, sent anew after another answer, the same copy held at the time-out", true, 0,
            type.substr(0, 5), "2.00", false, "2.00", CMD_R7F_004, 2, true},
        // A file's end code beside its block cut short: taken only when
        // asked again it comes again.
        {"a file's end code, first asking", true, 0, type.substr(0, 5), "", false, "E003", CMD_R84_002, 4},
        {"a file's end code, asked again, held at the time-out", true, 1, type.substr(0, 5), "E003", true, "E003",
            CMD_R84_002, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetTakenAnswer();
        if (c.repeats) {
            NoteFrameArrived();
            NoteFrameArrived();
        }
        const std::string copy = Framed(c.copy);
        Answered(CMD_R78, copy, 4);
        if (*c.heldAtTimeOut) {
            Answered(CMD_R79, Framed("1.00"), 4);
            Send(c.read);
            Clock(c.at);
            EXPECT_EQ(Read(c.first), FRAME_SCAN_INCOMPLETE);
            EXPECT_EQ(Read(Framed(c.heldAtTimeOut)), FRAME_SCAN_HELD);
            NoteTimeOut();
            if (c.answerBetween) {
                Send(CMD_R79);
                Clock(4);
                EXPECT_EQ(Read(Framed("1.01")), FRAME_SCAN_DISPATCHED);
            }
        }
        Send(c.read);
        g_nTimeoutCount = c.timeouts;
        Clock(c.at);
        EXPECT_EQ(Read(c.first), FRAME_SCAN_INCOMPLETE);
        EXPECT_EQ(Read(copy), FRAME_SCAN_HELD);
        bool due = false;
        for (int t = 0; t < 398 && !due; ++t) {
            Clock(1);
            due = IsHeldCopyDue(400);
        }
        EXPECT_EQ(due, c.taken);
    }
    g_nTimeoutCount = 0;
}

// A loaded machine's timer fires late: fewer ticks pass than the clock's
// time. An echo's delay is measured by the clock, so the echoes a line gives
// at one delay keep it, however late the ticks between them came.
TEST_F(CopyRuleLineTest, AnEchoDelayIsMeasuredByTheClockWhateverTheTimerCounted)
{
    NoteFrameArrived();
    NoteFrameArrived(); // a line that repeats
    // Five readings 50 ms apart, each echoed 400 ms after it.
    std::vector<std::string> readings;
    for (int i = 0; i < 5; ++i) {
        readings.push_back(Framed("reading " + std::to_string(i)));
        NoteArrival(CString(readings.back()));
        NoteTakenAnswer(CMD_R90, CString("r") + FormatC("%d", i), CString(readings.back()), 2);
        Clock(5);
    }
    // The time to each echo, some of it in ticks that came late: counted,
    // the delays would be 37, 35, 35, 31 and 29 ticks.
    const struct {
        int lateMs;
        int ticks;
    } toEcho[] = {{30, 12}, {20, 3}, {0, 5}, {40, 1}, {20, 3}};
    std::vector<bool> learned;
    for (int i = 0; i < 5; ++i) {
        Late(toEcho[i].lateMs);
        Clock(toEcho[i].ticks);
        learned.push_back(IsLearnedEcho(CString(readings[static_cast<size_t>(i)])));
        NoteArrival(CString(readings[static_cast<size_t>(i)]));
    }
    EXPECT_EQ(learned, (std::vector<bool> {false, false, false, true, true}));
}

// The echo delay is learned from the copies the line gives at one delay,
// also when copies of answers equal to another read's come between them;
// bytes the line gave several times (values many reads answer alike) tell
// nothing by their timing and are never dropped as echoes.
TEST_F(CopyRuleLineTest, TheEchoDelayIsLearnedAmongOtherCopies)
{
    const int delay = 40;
    NoteFrameArrived();
    NoteFrameArrived(); // a line that repeats
    auto answer = [](const std::string& frame, int i) {
        NoteArrival(CString(frame));
        NoteTakenAnswer(CMD_R90, CString("r") + FormatC("%d", i), CString(frame), 2);
    };
    std::vector<std::string> readings;
    for (int i = 0; i < 5; ++i) {
        readings.push_back(Framed("reading " + std::to_string(i)));
        answer(readings.back(), i);
        Clock(5);
    }
    const std::string other = Framed("other");
    answer(other, 9);
    // The echoes of readings 0..4, each `delay` after it; between each two
    // a copy of another read's answer at another delay.
    Clock(delay - 5 * 5);
    std::vector<bool> learned;
    for (int i = 0; i < 5; ++i) {
        learned.push_back(IsLearnedEcho(CString(readings[static_cast<size_t>(i)])));
        NoteArrival(CString(readings[static_cast<size_t>(i)]));
        Clock(2);
        EXPECT_FALSE(IsLearnedEcho(CString(other))) << i;
        Clock(3);
    }
    EXPECT_EQ(learned, (std::vector<bool> {false, false, false, true, true}));
    // Given once, `delay` ago: an echo. Given twice, once `delay` ago: no
    // telling by timing.
    const std::string once = Framed("once");
    const std::string twice = Framed("0000");
    answer(twice, 11);
    Clock(10);
    answer(once, 10);
    NoteArrival(CString(twice));
    Clock(delay);
    EXPECT_TRUE(IsLearnedEcho(CString(once)));
    EXPECT_FALSE(IsLearnedEcho(CString(twice)));
    // An instrument's code, given once `delay` ago, is no echo either: every
    // write answers "E000", at the pace of the requests.
    const std::string code = Framed("E000");
    answer(code, 12);
    Clock(delay);
    EXPECT_FALSE(IsLearnedEcho(CString(code)));
}

TEST_F(CopyRuleLineTest, AnEchoOfAnEarlierDownloadsBlockIsACopy)
{
    const CString enrBlocks[] = {Framed("0001002020060324090000000123"), Framed("0002002020060324091500000456")};
    g_bMemoryDownloadActive = TRUE;
    NoteDownloadRunning(true);
    Send(CMD_R80_4);
    NoteTakenAnswer(CMD_R80_4, SentRequest(), enrBlocks[0], 2);
    Send(CMD_R80_5);
    NoteTakenAnswer(CMD_R80_5, SentRequest(), enrBlocks[1], 2);
    NoteDownloadRunning(false);
    // The next kind: its sizes, then its first block.
    NoteDownloadRunning(true);
    Send(CMD_R80_7);
    NoteTakenAnswer(CMD_R80_7, SentRequest(), CString(Framed("00140000000014000000")), 2);
    Send(CMD_R80_1);
    for (const CString& block : enrBlocks)
        EXPECT_GE(CopyAge(CMD_R80_1, SentRequest(), block), 0) << block.str();
    Wait(1);
    EXPECT_EQ(Read(enrBlocks[1].str()), FRAME_SCAN_HELD);
    // A run of the first kind's chain again: its blocks are copies it may take alone.
    EXPECT_FALSE(IsCopyNeverTaken(CMD_R80_4, SentRequest(), enrBlocks[0]));
}

// The same memory downloaded again: its records are copies of the first
// download's. The first record read, slow to come this time, keeps over an
// echo of the chain's header that came in the line's answer time: a record
// this very read took before is its own answer, whenever it comes.
TEST_F(CopyRuleLineTest, AMemoryDownloadedAgainKeepsItsRecordOverATimelyEchoOfTheHeader)
{
    const std::string header = Framed("0110" + std::string(60, '0'));
    const std::string records[] = {Framed("007E80005000E0000000000000000000000005974"),
                                   Framed("007E80005000F0000000000000000000000005A0A"),
                                   Framed("007E8000500100000000000000000000000005974")};
    struct Case {
        int headerEchoAt; // ticks after the first record's request
        int recordAt;
    } cases[] = {
        {2, 6}, // the record after three answer times, begun well after most answers
        {2, 3},
        {5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "echo at " << c.headerEchoAt << ", record at " << c.recordAt);
        ForgetTakenAnswer();
        DownloadedOnceThenAgain(header, records);
        Send(CMD_R59);
        ASSERT_GE(CopyAge(SentRequest(), CString(records[0])), 0);
        const int first = std::min(c.headerEchoAt, c.recordAt);
        Clock(first);
        EXPECT_EQ(Read(first == c.headerEchoAt ? header : records[0]), FRAME_SCAN_HELD);
        Clock(std::max(c.headerEchoAt, c.recordAt) - first);
        EXPECT_EQ(Read(first == c.headerEchoAt ? records[0] : header), FRAME_SCAN_HELD);
        EXPECT_EQ(TakeAlone(), FRAME_SCAN_DISPATCHED);
        EXPECT_EQ(LastTakenAnswer().frame, CString(records[0]));
    }
}

// The same memory downloaded again on a line that puts a stray start byte
// before answers: the record, a copy of the first download's, is what this
// read may get anyway. The lone start byte before it is no answer of the
// read cut short to be waited out: a stream read cannot be asked again, so
// a time-out would stop the download.
TEST_F(CopyRuleLineTest, AMemoryDownloadedAgainTakesItsRecordBehindAStrayStartByte)
{
    const std::string header = Framed("0110" + std::string(60, '0'));
    const std::string records[] = {Framed("007E80005000E0000000000000000000000005974"),
                                   Framed("007E80005000F0000000000000000000000005A0A")};
    const std::string& record = records[0];
    DownloadedOnceThenAgain(header, records);
    Send(CMD_R59);
    Clock(2);
    EXPECT_EQ(Read(std::string(1, STX) + record), FRAME_SCAN_HELD);
    constexpr int kLimit = 400;
    int waited = 0;
    while (waited < kLimit - 2 && !IsHeldCopyDue(kLimit)) {
        Clock(1);
        ++waited;
    }
    EXPECT_LT(waited, kLimit - 2) << "the record was held to the time-out";
    EXPECT_EQ(TakeHeldNativeCopy(), FRAME_SCAN_DISPATCHED);
    EXPECT_EQ(LastTakenAnswer().frame, CString(record));
}

// "Send all" on a line that repeats each answer before the next one. Every
// write answers "E000", and the keep-alive after a write gets the repeat of
// that "E000" first: no answer of the identification read, it is dropped,
// and the keep-alive waits for its own. Each write's own "E000" is then a
// copy of the write's before it: the rhythm of the job, not an echo of the
// line. It is held and taken after the hold, never dropped: each write goes
// out once, and each keep-alive releases the next step on its own answer.
TEST_F(CopyRuleLineTest, AWritesOwnAcknowledgementIsNeverTakenForAnEcho)
{
    const std::string serial = Framed("RXXI12345");
    const std::string ack = Framed("E000");
    // Ticks of the link's timer: the copy rule's clock goes on too.
    auto tick = [](int n) {
        for (int i = 0; i < n; ++i) {
            CountLinkTick();
            ++g_nReceiveTicks;
            ++TicksSinceRequest();
        }
    };
    g_bQueuedJob = TRUE;
    const char* writes[] = {"W84=01", "W90=0100", "W92=0001.000", "W9B=060", "W9C=0,0500", "WDA=04", "WDE=00",
        "WDB=01", "WD7=0", "WD8=0,0", "W98=15"};
    const int slots[] = {CMD_W84, CMD_W90, CMD_W92, CMD_W9B, CMD_W9C, CMD_WDA, CMD_WDE, CMD_WDB, CMD_WD7, CMD_WD8,
        CMD_W98};
    // The keep-alive after the first write (whose answer the port's reopening
    // left unawaited): the write's "E000" comes late, then its own answer.
    g_bAwaitingQueuedAnswer = TRUE;
    Send(CMD_R63_55);
    tick(1);
    EXPECT_EQ(Read(ack), FRAME_SCAN_REFUSED);
    EXPECT_TRUE(g_bAwaitingQueuedAnswer);
    ASSERT_EQ(Read(serial), FRAME_SCAN_DISPATCHED);
    EXPECT_FALSE(g_bAwaitingQueuedAnswer);
    // The keep-alive takes its own answer, at once or, once it is a copy of
    // its own last answer, after the hold.
    auto keepAliveTakes = [&] {
        const FrameScanResult scan = Read(serial);
        return scan == FRAME_SCAN_DISPATCHED || (scan == FRAME_SCAN_HELD && TakeAlone() == FRAME_SCAN_DISPATCHED);
    };
    for (size_t i = 0; i < std::size(writes); ++i) {
        SCOPED_TRACE(writes[i]);
        frame->m_astrCommandText[slots[i]] = writes[i];
        g_bAwaitingQueuedAnswer = TRUE;
        Send(slots[i]);
        // The keep-alive's own answer repeated, twice; then the write's own.
        tick(1);
        EXPECT_EQ(Read(serial), FRAME_SCAN_REFUSED);
        tick(1);
        EXPECT_EQ(Read(serial), FRAME_SCAN_REFUSED);
        tick(2);
        const FrameScanResult scan = Read(ack);
        if (i == 0) {
            // No write answered before it: no copy.
            ASSERT_EQ(scan, FRAME_SCAN_DISPATCHED);
        } else {
            ASSERT_EQ(scan, FRAME_SCAN_HELD);
            int waited = 0;
            while (!IsHeldCopyDue(312) && waited < 312) {
                tick(1);
                ++waited;
            }
            ASSERT_EQ(TakeHeldNativeCopy(), FRAME_SCAN_DISPATCHED);
        }
        EXPECT_EQ(LastTakenAnswer().command, slots[i]);
        // The keep-alive gets the repeat of that "E000" first: dropped.
        g_bAwaitingQueuedAnswer = TRUE;
        Send(CMD_R63_55);
        tick(1);
        EXPECT_EQ(Read(ack), FRAME_SCAN_REFUSED);
        EXPECT_TRUE(g_bAwaitingQueuedAnswer);
        tick(1);
        EXPECT_TRUE(keepAliveTakes());
        EXPECT_FALSE(g_bAwaitingQueuedAnswer);
    }
}

// An acknowledgement that got no readable answer may have reached the
// instrument or not. The record read that follows tells: the record taken
// last again means it did not (the acknowledgement goes again, the record
// is not handed on a second time); another record means it did.
TEST_F(CopyRuleLineTest, TheRecordAfterALostAcknowledgementTellsWhetherItLanded)
{
    // Harmonics records as long as the instrument sends them.
    auto record = [](const std::string& head) { return Framed(head + std::string(792 - head.size(), '0')); };
    const std::string record1 = record("000030624036");
    const std::string record2 = record("000030624037");
    struct Case {
        const char* name;
        int ack;           // the acknowledgement whose answer was lost, or -1
        int read;          // the record read sent after it
        std::string frame; // what the record read got
        bool sameRecord;   // the acknowledgement is due again
    } cases[] = {
        {"harmonics: the same record", CMD_W8B_00, CMD_R53, record1, true},
        {"harmonics: the next record", CMD_W8B_00, CMD_R53, record2, false},
        {"no acknowledgement lost", -1, CMD_R53, record1, false},
    };
    g_bMemoryDownloadActive = TRUE;
    for (const Case& c : cases) {
        ForgetTakenAnswer();
        Send(c.read);
        NoteTakenAnswer(c.read, SentRequest(), CString(record1), 2);
        if (c.ack >= 0)
            NoteLostAcknowledgement(c.ack);
        Send(c.read);
        EXPECT_EQ(IsRecordOfLostAcknowledgement(CString(c.frame)), c.sameRecord) << c.name;
        if (c.sameRecord) {
            g_nNextCommand = c.read;
            // A copy: nothing else came within the hold.
            EXPECT_EQ(Read(c.frame), FRAME_SCAN_HELD) << c.name;
            for (int t = 0; t < 400 && !IsHeldCopyDue(400); ++t)
                Wait(1);
            EXPECT_EQ(TakeHeldNativeCopy(), FRAME_SCAN_DISPATCHED) << c.name;
            EXPECT_EQ(g_nNextCommand, c.ack) << c.name;
            EXPECT_EQ(g_nLinkState, LINK_PREPARE) << c.name;
            // Handed on once only: the same record after it is a copy again.
            EXPECT_FALSE(IsRecordOfLostAcknowledgement(CString(c.frame))) << c.name;
            EXPECT_TRUE(IsCopyNeverTaken(c.read, SentRequest(), CString(c.frame))) << c.name;
        }
    }
    // On a line that echoes, the last record comes again as an echo while
    // the next one is on its way: the echo is a copy, held, and the next
    // record wins (the acknowledgement had landed); only a copy alone, once
    // the hold is over, says the acknowledgement is due again.
    for (const bool nextComes : {true, false}) {
        SCOPED_TRACE(nextComes ? "the next record comes" : "the same record alone");
        ForgetTakenAnswer();
        Send(CMD_R53);
        NoteTakenAnswer(CMD_R53, SentRequest(), CString(record1), 2);
        NoteLostAcknowledgement(CMD_W8B_00);
        Send(CMD_R53);
        g_nNextCommand = CMD_R53;
        Wait(1);
        EXPECT_EQ(Read(record1), FRAME_SCAN_HELD);
        Wait(1);
        if (nextComes) {
            EXPECT_EQ(Read(record2), FRAME_SCAN_DISPATCHED);
            EXPECT_EQ(LastTakenAnswer().frame, CString(record2));
            EXPECT_NE(g_nNextCommand, CMD_W8B_00);
            continue;
        }
        for (int t = 0; t < 400 && !IsHeldCopyDue(400); ++t)
            Wait(1);
        EXPECT_EQ(TakeHeldNativeCopy(), FRAME_SCAN_DISPATCHED);
        EXPECT_EQ(g_nNextCommand, CMD_W8B_00);
        EXPECT_NE(LastTakenAnswer().frame, CString(record1)); // not handed on a second time
    }
    // Outside a record read (a status poll between records) nothing is one.
    ForgetTakenAnswer();
    Send(CMD_R53);
    NoteTakenAnswer(CMD_R53, SentRequest(), CString(record1), 2);
    NoteLostAcknowledgement(CMD_W8B_00);
    Send(CMD_R94);
    EXPECT_FALSE(IsRecordOfLostAcknowledgement(CString(record1)));
}

} // namespace
} // namespace korvane::test

namespace korvane::test {
namespace {

// A line that hands over what the test put on it.
class ScriptedLine : public ILinkLine {
public:
    void Write(const char*, int) override { ++writes; }
    int Read(char* buffer, int room) override
    {
        // A serial read that waits for the line before it gives up.
        if (bytes.empty())
            g_nLinkSleptMs += emptyReadMs;
        const int n = std::min<int>(room, static_cast<int>(bytes.size()));
        std::memcpy(buffer, bytes.data(), static_cast<size_t>(n));
        bytes.erase(0, static_cast<size_t>(n));
        return n;
    }
    std::string bytes;
    int writes = 0;
    int emptyReadMs = 0;
};

class DamagedDownloadAnswerTest : public LinkTest {
protected:
    std::chrono::steady_clock::time_point (*m_savedSteady)() = nullptr;
    void SetUp() override
    {
        LinkTest::SetUp();
        frame = std::make_unique<LinkTestFrame>();
        ForgetTakenAnswer();
        g_pLinkLine = &line;
        // The link's clock stands still: the ticks the test drives are all
        // the time that passes, however slowly the test runs.
        m_savedSteady = g_pfnLinkSteadyNow;
        g_pfnLinkSteadyNow = [] { return std::chrono::steady_clock::time_point(); };
    }
    void TearDown() override
    {
        g_pfnLinkSteadyNow = m_savedSteady;
        g_pLinkLine = nullptr;
        g_bMemoryDownloadActive = FALSE;
        frame.reset();
        LinkTest::TearDown();
    }
    // Frames of live readings (an analyser's many lines), each about
    // `length` bytes: the answer of no read but the readings'.
    static std::vector<std::string> LongReadingFrames(int count, size_t length)
    {
        std::vector<std::string> frames;
        for (int i = 0; i < count; ++i) {
            std::string text;
            while (text.size() + 7 < length)
                text += FormatC("%06.2f ", 229.0 + 0.01 * static_cast<double>(i * 7 + text.size() % 97)).str();
            frames.push_back(Framed(text));
        }
        return frames;
    }
    static std::string LongReadings(int count, size_t length)
    {
        std::string all;
        for (const std::string& f : LongReadingFrames(count, length))
            all += f;
        return all;
    }
    ScriptedLine line;
    std::unique_ptr<LinkTestFrame> frame;
};

// A line that echoes long answers can give more frames of no use before the
// answer than the receive buffer holds: the ones the scanner is done with
// leave it, so the answer is read, also when it straddles the buffer's end.
TEST_F(DamagedDownloadAnswerTest, AnAnswerBehindMoreFramesThanTheBufferHoldsIsRead)
{
    for (size_t length : {1700u, 1787u, 1999u, 3001u}) {
        ResetLinkGlobals();
        ForgetTakenAnswer();
        frame->m_bSerialLink = TRUE;
        frame->m_bLinkPaused = FALSE;
        WriteProfileString("COM", "Release Number", "none");
        BuildRequestFrame(CMD_R78);
        g_nCurrentCommand = CMD_R78;
        std::memset(g_pReceiveBuffer, 0, RECEIVE_BUFFER_SIZE);
        ResetScanner();
        ForgetHeldCopy();
        g_nLinkState = LINK_RECEIVE;
        // Echoes of the readings polled before.
        for (const std::string& f : LongReadingFrames(8, length))
            NoteTakenAnswer(CMD_R40, CString("readings"), CString(f), 2);
        line.bytes = LongReadings(8, length) + Framed("2.15");
        ASSERT_GT(line.bytes.size(), static_cast<size_t>(RECEIVE_BUFFER_SIZE));
        ASSERT_TRUE(TickUntil([] { return g_nLinkState != LINK_RECEIVE; }, 1000, 0)) << length;
        EXPECT_EQ(GetProfileString("COM", "Release Number", ""), "2.15") << length;
        EXPECT_TRUE(line.bytes.empty()) << length;
    }
}

// A download step whose answer fails its check byte: what goes next. A
// block is asked for with its resend step, an acknowledgement is never sent
// again blindly (the record read tells whether it landed; the archive's is
// sent again, since its read gives the next stretch), a stretch of a
// stream that cannot be asked for again stops the download; any other read
// is sent again.
TEST_F(DamagedDownloadAnswerTest, WhatFollowsADamagedAnswer)
{
    struct Case {
        const char* name;
        int command;
        int next;          // the command built next (-1: the same sent again)
        bool downloadRuns; // after it
    } cases[] = {
        {"energy area block", CMD_R80_5, CMD_R80_6, true},
        {"harmonics acknowledgement", CMD_W8B_00, CMD_R53, true},
        {"archive acknowledgement", CMD_W88_00, -1, true},
        {"sample acknowledgement", CMD_W9D_00, CMD_R57, true},
        {"archive stretch", CMD_R59, -1, false},
        {"energy stretch", CMD_R52_001, -1, false},
        {"harmonics record", CMD_R53, -1, true},
    };
    for (const Case& c : cases) {
        ResetLinkGlobals();
        ForgetTakenAnswer();
        g_downloadEnd = DownloadEndNote();
        frame->m_bSerialLink = TRUE;
        frame->m_bLinkPaused = FALSE;
        frame->m_nResumeCommand = c.command;
        g_bMemoryDownloadActive = TRUE;
        BuildRequestFrame(c.command);
        g_nCurrentCommand = c.command;
        std::memset(g_pReceiveBuffer, 0, RECEIVE_BUFFER_SIZE);
        ResetScanner();
        ForgetHeldCopy();
        g_nLinkState = LINK_RECEIVE;
        std::string damaged = Framed(c.command == CMD_R80_5 ? "0002001100000000" : "E000");
        // A wrong check byte; not a start byte, which would begin the next
        // frame and leave this one cut short (its time-out then asks).
        const char wrong = static_cast<char>(damaged.back() ^ 0x01);
        damaged[damaged.size() - 1] = wrong == STX ? static_cast<char>(damaged.back() ^ 0x10) : wrong;
        line.bytes = damaged;
        LinkTimerProc();
        EXPECT_EQ(static_cast<bool>(g_bMemoryDownloadActive), c.downloadRuns) << c.name;
        if (!c.downloadRuns) {
            // It answered, damaged: the end says so, not "no answer".
            EXPECT_TRUE(g_downloadEnd.unanswered) << c.name;
            EXPECT_TRUE(g_downloadEnd.damaged) << c.name;
            continue;
        }
        if (c.next < 0) {
            EXPECT_EQ(g_nLinkState, LINK_SEND) << c.name;
        } else {
            EXPECT_EQ(g_nLinkState, LINK_PREPARE) << c.name;
            EXPECT_EQ(g_nNextCommand, c.next) << c.name;
        }
    }
}

// A stretch of a streamed download whose answer never ended: cut short, it
// is damaged too and stops the download saying so, also when a whole frame
// of something else (a repeat) came after the cut one; one that got no byte
// at all, or only frames that answer nothing of it, is no damage.
TEST_F(DamagedDownloadAnswerTest, AStretchCutShortStopsTheDownloadAsDamaged)
{
    struct Case {
        const char* name;
        std::string bytes; // all the line gives before the time-out
        bool stops;
        bool damaged;
        int stretchesHad = 0; // the long frames in `bytes`, taken before
    } cases[] = {
        {"cut short", Framed("0000 XX0506150930+1000+2000").substr(0, 12), true, true},
        {"a stray start byte", "\x02", true, true},
        {"cut short, then a repeated code",
            Framed("0000 XX0506150930+1000+2000").substr(0, 12) + Framed("E000"), true, true},
        {"cut before its check byte, then a repeated code", [] {
             const std::string stretch = Framed("0000 XX0506150930+1000+2000");
             return stretch.substr(0, stretch.size() - 1) + Framed("E000");
         }(), true, true},
        {"a repeated code alone", Framed("E000"), true, false},
        // Echoes of stretches this download had, more than the buffer
        // holds, or gone from it once the scanner was done with them.
        {"long stretches it had, more than the buffer holds", LongReadings(8, 1787), true, false, 8},
        {"long stretches it had, half the buffer", LongReadings(3, 1787), true, false, 3},
        {"nothing", "", false, false},
    };
    for (const Case& c : cases) {
        ResetLinkGlobals();
        ForgetTakenAnswer();
        g_downloadEnd = DownloadEndNote();
        frame->m_bSerialLink = TRUE;
        frame->m_bLinkPaused = FALSE;
        frame->m_nUserRetry = 5;
        g_bMemoryDownloadActive = TRUE;
        frame->m_nResumeCommand = CMD_R59;
        BuildRequestFrame(CMD_R59);
        NoteDownloadRunning(true);
        for (const std::string& f : LongReadingFrames(c.stretchesHad, 1787))
            NoteTakenAnswer(CMD_R59, SentRequest(), CString(f), 2);
        std::memset(g_pReceiveBuffer, 0, RECEIVE_BUFFER_SIZE);
        ResetScanner();
        ForgetHeldCopy();
        g_nLinkState = LINK_RECEIVE;
        line.bytes = c.bytes;
        ASSERT_TRUE(TickUntil([] { return g_nLinkState != LINK_RECEIVE; }, 1000, 0)) << c.name;
        EXPECT_EQ(!g_bMemoryDownloadActive, c.stops) << c.name;
        EXPECT_EQ(static_cast<bool>(g_downloadEnd.damaged), c.damaged) << c.name;
    }
}

// A frame the line had begun when the next request went out (here behind
// the answer taken, in the same read) goes on across the send: when its
// last bytes come it is a frame the line gave, begun before the request, so
// it is no answer of it, even alone (the time-out asks again); and when it
// comes again (an echo) it is a copy, never a new answer. A frame cut at its check
// byte and then silent until the time-out is no frame on its way: the
// request's answer sent again is read afresh.
TEST_F(DamagedDownloadAnswerTest, AFrameBegunBeforeTheRequestGoesOnAcrossTheSend)
{
    const std::string readings = Framed(" 230.0  230.9  229.1  230.3  398.6");
    const size_t half = readings.size() / 2;
    frame->m_bSerialLink = TRUE;
    frame->m_bLinkPaused = FALSE;
    frame->m_nUserRetry = 5;
    // The link's own steps: prepare, send, then ticks of receiving.
    auto sendNext = [](int command) {
        g_nNextCommand = command;
        g_nLinkState = LINK_PREPARE;
        LinkTimerProc();
        ASSERT_EQ(g_nLinkState, LINK_SEND);
        LinkTimerProc();
        ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
        ASSERT_EQ(g_nCurrentCommand, command);
    };
    sendNext(CMD_R63);
    line.bytes = Framed("R00I00001") + readings.substr(0, half);
    LinkTimerProc();
    ASSERT_EQ(g_nLinkState, LINK_PREPARE);
    EXPECT_EQ(LastTakenAnswer().frame, CString(Framed("R00I00001")));

    sendNext(CMD_RAC);
    line.bytes = readings.substr(half);
    LinkTimerProc();
    EXPECT_EQ(g_nLinkState, LINK_RECEIVE) << "begun before the request, taken at once";
    EXPECT_FALSE(HasHeldCopy()) << "begun before the request, held as a possible answer";
    ASSERT_TRUE(TickUntil([] { return g_nLinkState != LINK_RECEIVE; }, 1000, 0));
    EXPECT_EQ(g_nLinkState, LINK_SEND) << "begun before the request, taken alone";
    EXPECT_EQ(LastTakenAnswer().frame, CString(Framed("R00I00001")));
    LinkTimerProc();
    ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
    line.bytes = Framed("06");
    LinkTimerProc();
    ASSERT_EQ(g_nLinkState, LINK_PREPARE);
    EXPECT_EQ(LastTakenAnswer().frame, CString(Framed("06")));

    // Its echo, whole, for the next counter read: a copy, and the read's own
    // answer wins.
    sendNext(CMD_RAB);
    line.bytes = readings;
    LinkTimerProc();
    EXPECT_EQ(g_nLinkState, LINK_RECEIVE) << "the echo taken as a new answer";
    line.bytes = Framed("04");
    LinkTimerProc();
    ASSERT_EQ(g_nLinkState, LINK_PREPARE);
    EXPECT_EQ(LastTakenAnswer().frame, CString(Framed("04")));

    // Cut at its check byte, then silence: the time-out sends the read
    // again, and its answer is read afresh.
    sendNext(CMD_RAC);
    const std::string cut = Framed("07");
    line.bytes = cut.substr(0, cut.size() - 1);
    ASSERT_TRUE(TickUntil([] { return g_nLinkState == LINK_SEND; }, 1000, 0));
    LinkTimerProc();
    ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
    line.bytes = Framed("07");
    LinkTimerProc();
    EXPECT_EQ(g_nLinkState, LINK_PREPARE);
    EXPECT_EQ(LastTakenAnswer().frame, CString(Framed("07")));
}

// A frame begun before the request that copies another read's answer shows
// a line that gives frames again, though no request got two: from then on a
// poll's answer equal to its own last one may be that answer again, and
// waits the hold.
TEST_F(DamagedDownloadAnswerTest, ACopyBegunBeforeTheRequestMarksALineThatRepeats)
{
    frame->m_bSerialLink = TRUE;
    frame->m_bLinkPaused = FALSE;
    auto sendNext = [](int command) {
        g_nNextCommand = command;
        g_nLinkState = LINK_PREPARE;
        LinkTimerProc();
        LinkTimerProc();
        ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
    };
    const std::string counter = Framed("04");
    sendNext(CMD_RAB);
    line.bytes = counter;
    LinkTimerProc();
    ASSERT_EQ(g_nLinkState, LINK_PREPARE);
    sendNext(CMD_R63);
    line.bytes = Framed("R00I00001") + counter.substr(0, 2);
    LinkTimerProc();
    ASSERT_EQ(g_nLinkState, LINK_PREPARE);
    sendNext(CMD_RAC);
    line.bytes = counter.substr(2);
    LinkTimerProc();
    line.bytes = Framed("06");
    LinkTimerProc();
    ASSERT_EQ(g_nLinkState, LINK_PREPARE);
    EXPECT_EQ(LastTakenAnswer().frame, CString(Framed("06")));

    sendNext(CMD_RAB);
    line.bytes = counter;
    LinkTimerProc();
    EXPECT_EQ(g_nLinkState, LINK_RECEIVE) << "taken at once, as on a line that never repeated";
    EXPECT_TRUE(HasHeldCopy());
}

// The same rule over Modbus: a copy taken after the hold (the link hands on
// the held copy itself) is no answer of its request, so it never makes the
// next answers copies. Two reads of three registers, answered alike in form.
class ModbusHeldCopyTest : public DamagedDownloadAnswerTest {
protected:
    void SetUp() override
    {
        DamagedDownloadAnswerTest::SetUp();
        frame->m_bSerialLink = TRUE;
        frame->m_bModbus = TRUE;
        frame->m_bAsciiModbus = FALSE;
        frame->m_bLinkPaused = FALSE;
        frame->m_nBaudIndex = 9;
        g_pInstrument->m_strSerialNumber = "PXXI12345";
        g_pInstrument->m_strModel = "KDX 520";
        g_pInstrument->m_strRelease = "1.00";
        g_pInstrument->m_strLogicAddress = "01";
    }
    // An RTU answer of address 01: the bytes and their CRC.
    static std::string Rtu(std::initializer_list<int> bytes)
    {
        std::string frame;
        for (int b : bytes)
            frame += static_cast<char>(b);
        frame.resize(frame.size() + 2);
        ModbusCrc16(reinterpret_cast<BYTE*>(frame.data()), static_cast<int>(frame.size()) - 2);
        return frame;
    }
    // The request goes out; what the line then holds is read in the next tick.
    void Ask(int command)
    {
        g_nNextCommand = command;
        g_nLinkState = LINK_PREPARE;
        LinkTimerProc(); // built
        LinkTimerProc(); // sent
        ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
        ASSERT_EQ(g_nCurrentCommand, command);
    }
};

TEST_F(ModbusHeldCopyTest, ACopyTakenAfterTheHoldNeverMakesLaterAnswersCopies)
{
    struct Read {
        int command;
        std::string answer;
        CString native;
    };
    const Read a{CMD_R70_88, Rtu({0x01, 0x03, 0x06, 0x00, 0x15, 0x00, 0x03, 0x00, 0x09}), ""};
    const Read b{CMD_R71_89, Rtu({0x01, 0x03, 0x06, 0x00, 0x0E, 0x00, 0x05, 0x00, 0x12}), ""};
    auto nativeOf = [](const std::string& rtu) { return ModbusAnswerToNative(rtu.data(), static_cast<int>(rtu.size()), FALSE); };
    for (bool repeatFirst : {true, false}) {
        SCOPED_TRACE(repeatFirst ? "the repeat first" : "the repeat after");
        ForgetTakenAnswer();
        // Eight clean answers each.
        for (int i = 0; i < 8; ++i) {
            for (const Read* r : {&a, &b}) {
                Ask(r->command);
                line.bytes = r->answer;
                LinkTimerProc();
                ASSERT_EQ(g_nLinkState, LINK_PREPARE) << i;
                ASSERT_EQ(LastTakenAnswer().frame, nativeOf(r->answer)) << i;
            }
        }
        // a's answer is late: the repeat of b's is all that came.
        Ask(a.command);
        line.bytes = b.answer;
        ASSERT_TRUE(TickUntil([] { return g_nLinkState != LINK_RECEIVE; }, 300, 0));
        ASSERT_EQ(LastTakenAnswer().command, a.command);
        ASSERT_EQ(LastTakenAnswer().frame, nativeOf(b.answer));
        // From now on every request gets its own answer and a repeat of the
        // answer before: its own answer is the one taken, every time.
        const std::string* late = &a.answer;
        for (int i = 0; i < 4; ++i) {
            for (const Read* r : {&b, &a}) {
                Ask(r->command);
                line.bytes = repeatFirst ? *late + r->answer : r->answer + *late;
                // Equal to its last one, it is a copy on this line too, yet
                // the one kept: taken at once or after the hold.
                ASSERT_TRUE(TickUntil([] { return g_nLinkState != LINK_RECEIVE; }, 300, 0)) << i;
                EXPECT_EQ(LastTakenAnswer().frame, nativeOf(r->answer)) << i << " " << r->command;
                line.bytes.clear();
                late = &r->answer;
            }
        }
        // The line clean again (another line): each answer alone is taken
        // at once, b's too: the copy taken for a is no answer of a's.
        ForgetAnswerTimes();
        for (const Read* r : {&b, &a}) {
            Ask(r->command);
            line.bytes = r->answer;
            LinkTimerProc();
            EXPECT_EQ(g_nLinkState, LINK_PREPARE) << r->command;
            EXPECT_EQ(LastTakenAnswer().frame, nativeOf(r->answer)) << r->command;
        }
    }
}

// A Modbus serial read waits for the line (here 390 ms) before it gives up:
// the time it took counts towards the time-out and the copy's hold alike. A
// read whose answer equals its own last one on a line that repeats (a copy)
// is taken once its hold has passed, never lost to a time-out that sends the
// read again and again.
TEST_F(ModbusHeldCopyTest, ACopyOnASlowReadIsTakenNotAskedAgain)
{
    const std::string a = Rtu({0x01, 0x03, 0x06, 0x00, 0x15, 0x00, 0x03, 0x00, 0x09});
    const std::string b = Rtu({0x01, 0x03, 0x06, 0x00, 0x0E, 0x00, 0x05, 0x00, 0x12});
    for (int i = 0; i < 8; ++i)
        for (const auto& [command, answer] : {std::pair{CMD_R70_88, &a}, std::pair{CMD_R71_89, &b}}) {
            Ask(command);
            line.bytes = *answer;
            LinkTimerProc();
            ASSERT_EQ(g_nLinkState, LINK_PREPARE) << i;
        }
    NoteFrameArrived();
    NoteFrameArrived(); // a line that repeats
    line.emptyReadMs = 390;
    Ask(CMD_R70_88);
    const int sent = line.writes;
    line.bytes = a;
    ASSERT_TRUE(TickUntil([] { return g_nLinkState != LINK_RECEIVE; }, 300, 0));
    EXPECT_EQ(line.writes, sent) << "asked again";
    EXPECT_EQ(g_nTimeoutCount, 0);
    EXPECT_EQ(LastTakenAnswer().command, CMD_R70_88);
    EXPECT_EQ(LastTakenAnswer().frame, ModbusAnswerToNative(a.data(), static_cast<int>(a.size()), FALSE));
}

} // namespace
} // namespace korvane::test
