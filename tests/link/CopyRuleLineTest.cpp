// The copy rule on a line as the link drives it: the receive ticks start
// again at every byte read, the ticks since the request do not; and a
// download's acknowledgement that got no readable answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "LinkTestFrame.h"
#include "state/DownloadEndNote.h"
#include "state/EngineCommand.h"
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
    }
    void TearDown() override
    {
        g_bMemoryDownloadActive = FALSE;
        frame.reset();
        LinkTest::TearDown();
    }

    // A request goes out, as the link sends it.
    static void Send(int command)
    {
        BuildRequestFrame(command);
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
    // Bytes read: the receive ticks start again, as a read of the port does.
    static FrameScanResult Read(const std::string& bytes)
    {
        g_nReceiveTicks = 0;
        g_nScanStart = g_nReceiveLength;
        std::memcpy(g_pReceiveBuffer + g_nReceiveLength, bytes.data(), bytes.size());
        g_nReceiveLength += static_cast<int>(bytes.size());
        return ScanAnswerBytes(static_cast<int>(bytes.size()));
    }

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
        ASSERT_EQ(Read(answers[0]), FRAME_SCAN_DISPATCHED) << c.answerTicks;
        EXPECT_EQ(LastTakenAnswer().command, CMD_R90) << c.answerTicks;
        EXPECT_EQ(LastTakenAnswer().frame, CString(answers[0])) << c.answerTicks;
        EXPECT_FALSE(HasHeldCopy()) << c.answerTicks;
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
            EXPECT_EQ(Read(c.frame), FRAME_SCAN_DISPATCHED) << c.name;
            EXPECT_EQ(g_nNextCommand, c.ack) << c.name;
            EXPECT_EQ(g_nLinkState, LINK_PREPARE) << c.name;
            // Handed on once only: the same record after it is a copy again.
            EXPECT_FALSE(IsRecordOfLostAcknowledgement(CString(c.frame))) << c.name;
            EXPECT_TRUE(IsCopyNeverTaken(c.read, SentRequest(), CString(c.frame))) << c.name;
        }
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
    void Write(const char*, int) override {}
    int Read(char* buffer, int room) override
    {
        const int n = std::min<int>(room, static_cast<int>(bytes.size()));
        std::memcpy(buffer, bytes.data(), static_cast<size_t>(n));
        bytes.erase(0, static_cast<size_t>(n));
        return n;
    }
    std::string bytes;
};

class DamagedDownloadAnswerTest : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        frame = std::make_unique<LinkTestFrame>();
        ForgetTakenAnswer();
        g_pLinkLine = &line;
    }
    void TearDown() override
    {
        g_pLinkLine = nullptr;
        g_bMemoryDownloadActive = FALSE;
        frame.reset();
        LinkTest::TearDown();
    }
    ScriptedLine line;
    std::unique_ptr<LinkTestFrame> frame;
};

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
        damaged[damaged.size() - 1] = static_cast<char>(damaged.back() ^ 0x01);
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
// is damaged too and stops the download saying so; one that got no byte at
// all, or only frames that answer nothing of it, is no damage.
TEST_F(DamagedDownloadAnswerTest, AStretchCutShortStopsTheDownloadAsDamaged)
{
    struct Case {
        const char* name;
        std::string bytes; // all the line gives before the time-out
        bool stops;
        bool damaged;
    } cases[] = {
        {"cut short", Framed("0000 XX0506150930+1000+2000").substr(0, 12), true, true},
        {"a stray start byte", "\x02", true, true},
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
        // answer before; its own answer is taken at once, every time.
        const std::string* late = &a.answer;
        for (int i = 0; i < 8; ++i) {
            for (const Read* r : {&b, &a}) {
                Ask(r->command);
                line.bytes = repeatFirst ? *late + r->answer : r->answer + *late;
                LinkTimerProc();
                EXPECT_EQ(g_nLinkState, LINK_PREPARE) << i << " " << r->command;
                EXPECT_EQ(LastTakenAnswer().frame, nativeOf(r->answer)) << i << " " << r->command;
                line.bytes.clear();
                TickUntil([] { return g_nLinkState != LINK_RECEIVE; }, 300, 0);
                late = &r->answer;
            }
        }
    }
}

} // namespace
} // namespace korvane::test
