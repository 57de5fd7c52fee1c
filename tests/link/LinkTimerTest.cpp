/*
 * Drives the link's state machine one tick at a time and checks what it sends, how long it waits
 * and what it does when no good answer comes. A test sets the link globals and the frame's
 * settings, then ticks from LINK_PREPARE, where a request is built, through LINK_SEND, where it is
 * written, to LINK_RECEIVE, where it is awaited. Tests that need real bytes play the instrument at
 * the far end of a pseudo-terminal; the rest run without a working port and only count ticks. The
 * state lives in globals shared by the whole process, so loops over cases set it back themselves
 * before each pass.
 */
#include <poll.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "LinkTestFrame.h"
#include "state/DownloadEndNote.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/RequestRefusal.h"
#include "link/Frame.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "support/SimHelper.h"

namespace korvane::test {
namespace {

// The length comes from g_nSendLength and not from a terminating NUL: a Modbus request holds zero
// bytes, at which a C string would end.
std::string TimerSentBytes() { return std::string(g_pSendBuffer, static_cast<size_t>(g_nSendLength)); }

// The search goes on one byte after the start of the last match, so overlapping copies count too.
// The frame must not be empty: an empty one matches at every position, and a loop that waits for
// two copies would end on no real request.
int CountFrames(const std::string& bytes, const std::string& frame)
{
    int n = 0;
    for (size_t at = bytes.find(frame); at != std::string::npos; at = bytes.find(frame, at + 1))
        ++n;
    return n;
}

// Gives each test a main frame of its own on top of the fresh link state. It is held by pointer so
// that a test can destroy it before it builds another; two must not exist at once.
class LinkTimerTest : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        // Built after the base set-up, so that its constructor already finds the emptied settings
        // file and the reset globals.
        frame = std::make_unique<LinkTestFrame>();
        // A tick of a paused link does nothing, so without this no test would ever leave
        // LINK_PREPARE.
        frame->m_bLinkPaused = FALSE;
    }
    void TearDown() override
    {
        // The frame goes first: its destructor still stops a thread and closes the port, and the
        // base then puts the real sleep and clock back.
        frame.reset();
        LinkTest::TearDown();
    }

    // Runs one preparation step and tells what it built.
    int PrepareStep()
    {
        // Forcing this state drops a request that was built or is being awaited, so calls in a row
        // show what the link would build next without sending anything.
        g_nLinkState = LINK_PREPARE;
        // With -1 here a step that reaches LINK_SEND without choosing a command cannot pass for
        // the command of the step before.
        g_nCurrentCommand = -1;
        Tick();
        return g_nLinkState == LINK_SEND ? g_nCurrentCommand : -1;
    }

    // Ticks through a receive that gets no answer until the next state change.
    int TicksUntilTimeout()
    {
        // A time-out shows in one of two ways: a resend raises the count, while giving up sets it
        // to 0 and leaves LINK_RECEIVE. Watching both ends the loop in either case. Called in
        // another state it returns 0 at once, and the cap of 10000 keeps a wait that never ends
        // from hanging the suite.
        const int before = g_nTimeoutCount;
        int ticks = 0;
        while (g_nLinkState == LINK_RECEIVE && g_nTimeoutCount == before && ticks < 10000) {
            Tick();
            ++ticks;
        }
        return ticks;
    }

    std::unique_ptr<LinkTestFrame> frame;
};

TEST(AnswerTimeout, TicksByBaudIndexWithTheDefaultForIndexesOutOfRange)
{
    // Index 5 gives 312 ticks, at 10 ms a tick about 3.1 s; faster settings wait less, down to 26
    // ticks, and slower ones stop at 400. Indexes below 0 or above 9 get the 312 of index 5.
    const std::pair<int, int> cases[] = {{0, 400}, {3, 400}, {4, 400}, {5, 312}, {6, 156}, {7, 78}, {8, 52},
        {9, 26}, {-1, 312}, {10, 312}, {1000, 312}};
    for (auto [index, ticks] : cases)
        EXPECT_EQ(AnswerTimeoutTicks(index), ticks) << index;
}

TEST_F(LinkTimerTest, UnansweredRequestIsResentAfterTheTimeoutAndCaptured)
{
    std::string whyNot;
    auto pty = PtyPair::Start(1, &whyNot);
    if (!pty)
        FAIL() << whyNot;
    const int peer = pty->OpenPeer();
    ASSERT_GE(peer, 0);
    // The clock stands still so that the time stamp in the capture can be compared as {10:15:02}.
    s_now = CTime(2024, 3, 5, 10, 15, 2);
    g_bCaptureOn = TRUE;
    frame->m_nBaudIndex = 9; // 115200: 26 ticks
    g_nNextCommand = CMD_R40;

    // The first tick builds the request, the second writes it and starts the wait.
    Tick(2);
    ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
    const std::string request = TimerSentBytes();
    // The count is exact: one tick more or less would mean that the time-out no longer follows the
    // baud index.
    EXPECT_EQ(TicksUntilTimeout(), 26);
    EXPECT_EQ(g_nLinkState, LINK_SEND);
    EXPECT_EQ(g_nTimeoutCount, 1);
    // Before it, the pseudo-terminal's missing modem lines were noted.
    const std::string capture = CaptureFile();
    EXPECT_EQ(capture.find("{10:15:02}Modem control lines not available on "), 0u);
    const std::string record = "{10:15:02}" + request + "\r\n";
    // Checked before the substr below, whose unsigned start would wrap round if the file were
    // shorter than the record.
    ASSERT_GE(capture.size(), record.size());
    EXPECT_EQ(capture.substr(capture.size() - record.size()), record);
    // The time-out only went back to LINK_SEND; it is this tick that writes the second copy.
    Tick();
    EXPECT_EQ(g_nLinkState, LINK_RECEIVE);

    std::string bytes;
    // The terminal may hand the bytes over in pieces, so they are gathered until two whole copies
    // are there, for at most 200 polls of 10 ms.
    for (int i = 0; i < 200 && CountFrames(bytes, request) < 2; ++i) {
        pollfd p {peer, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            char buffer[256];
            ssize_t n = read(peer, buffer, sizeof buffer);
            if (n > 0)
                bytes.append(buffer, static_cast<size_t>(n));
        }
    }
    EXPECT_EQ(CountFrames(bytes, request), 2);
    close(peer);
}

// A Modbus read waits for the line to settle, hundreds of milliseconds a
// tick: the answer time-out counts that wait, so an unanswered request goes
// out again after about the same time as a native one, not minutes later.
TEST_F(LinkTimerTest, UnansweredModbusRequestIsResentAfterTheTimeout)
{
    std::string whyNot;
    auto pty = PtyPair::Start(1, &whyNot);
    ASSERT_TRUE(pty) << whyNot;
    const int peer = pty->OpenPeer();
    ASSERT_GE(peer, 0);
    frame->m_bModbus = 1;
    frame->m_bAsciiModbus = FALSE;
    frame->m_nBaudIndex = 5; // 9600: 312 ticks of 10 ms
    ASSERT_NE(g_pInstrument, nullptr);
    g_pInstrument->m_strLogicAddress = "01";
    g_nNextCommand = CMD_R63;

    Tick(2);
    ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
    const std::string request = TimerSentBytes();
    ASSERT_EQ(request.size(), 8u);
    // A Modbus RTU read is eight bytes: address, function 3, start register E000, count 5 and two
    // of CRC. The address and the CRC are left out of the comparison, and the explicit length 5
    // keeps the zero bytes in the expected string.
    EXPECT_EQ(request.substr(1, 5), std::string("\x03\xE0\x00\x00\x05", 5));
    // Sleeps made while building and sending are dropped, so that the sum below holds those of the
    // wait alone.
    s_sleeps.clear();
    const int ticks = TicksUntilTimeout();
    EXPECT_EQ(g_nLinkState, LINK_SEND);
    EXPECT_EQ(g_nTimeoutCount, 1);
    // The budget is 312 ticks of 10 ms, 3120 ms. Since the time slept inside a tick is charged to
    // it, fewer than 20 ticks use it up; if only ticks were counted there would be 312 of them,
    // each with its own long sleep. The sleeps are recorded, not carried out.
    EXPECT_LT(ticks, 20);
    int waited = 0;
    for (int ms : s_sleeps)
        waited += ms;
    EXPECT_GE(waited, 3120);
    Tick();
    EXPECT_EQ(g_nLinkState, LINK_RECEIVE);

    std::string bytes;
    for (int i = 0; i < 200 && CountFrames(bytes, request) < 2; ++i) {
        pollfd p {peer, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            char buffer[256];
            ssize_t n = read(peer, buffer, sizeof buffer);
            if (n > 0)
                bytes.append(buffer, static_cast<size_t>(n));
        }
    }
    EXPECT_EQ(CountFrames(bytes, request), 2);
    close(peer);
}

// The retry setting counts all sends, not just the repeats: with 3, the first two time-outs send
// again and the third declares the loss.
TEST_F(LinkTimerTest, ExhaustedRetriesDeclareTheLinkLost)
{
    frame->m_nUserRetry = 3;
    frame->m_nBaudIndex = 9;
    Tick(2);
    for (int i = 1; i < 3; ++i) {
        TicksUntilTimeout();
        EXPECT_EQ(g_nLinkState, LINK_SEND);
        Tick();
    }
    EXPECT_EQ(frame->linkLostNotices, 0);
    TicksUntilTimeout();
    EXPECT_EQ(frame->linkLostNotices, 1);
    EXPECT_EQ(g_nLinkState, LINK_PREPARE);
    EXPECT_EQ(g_nTimeoutCount, 0);
    // The loss turns the identification chain on; while it runs, a requested operation is held
    // back.
    EXPECT_TRUE(g_bIdentityReadChain);
}

// A request ends as refused only when every send of it got the instrument's
// refusal; one send that got nothing leaves it to the link's loss, as before.
TEST_F(LinkTimerTest, OnlyARequestRefusedAtEverySendEndsAsRefused)
{
    const struct {
        const char* sends; // per send: R refused, - nothing
        bool refused;
    } cases[] = {
        {"RRR", true}, {"RR-", false}, {"R-R", false}, {"-RR", false}, {"---", false},
    };
    // The first @ takes the text of the request, the second the code it was answered with.
    SetLangString(63994, "The instrument refused the request @, answering @ each time it was asked.");
    for (const auto& c : cases) {
        frame->linkLostNotices = 0;
        frame->linkErrors.clear();
        // Refusals are counted over the sends of one request, so those of the case before must not
        // carry over.
        g_requestRefusal = RequestRefusal();
        // A case that ended in the link's loss left this flag on.
        g_bIdentityReadChain = FALSE;
        frame->m_nUserRetry = 3;
        frame->m_nBaudIndex = 9;
        frame->ChoosePollCommand();
        Tick(2);
        // Read while the request is still out: the message is compared with this command's text
        // after the link has given up on it.
        const int command = g_nCurrentCommand;
        for (int i = 0; i < 3; ++i) {
            // No bytes come in this test, so the refusal is noted by hand while the link waits.
            // Noting it does not end the wait; the time-out still has to run out, and only the
            // third one decides between the two endings.
            if (c.sends[i] == 'R')
                NoteRequestRefused(command, "E002");
            TicksUntilTimeout();
            if (i < 2)
                Tick(); // the send again
        }
        EXPECT_EQ(frame->linkLostNotices, c.refused ? 0 : 1) << c.sends;
        ASSERT_EQ(frame->linkErrors.size(), c.refused ? 1u : 0u) << c.sends;
        if (c.refused) {
            const std::string text = frame->m_astrCommandText[command].str();
            EXPECT_EQ(frame->linkErrors[0],
                "The instrument refused the request " + text + ", answering E002 each time it was asked.");
        }
        EXPECT_EQ(g_nLinkState, LINK_PREPARE) << c.sends;
        EXPECT_EQ(g_nTimeoutCount, 0) << c.sends;
    }
}

// An archive stretch that was lost cannot be asked for again: the download
// stops at once and says what came instead: a code the read set aside is a
// refusal (named with its code), a frame cut short is damage, anything else
// is no answer.
TEST_F(LinkTimerTest, ALostArchiveStretchStopsSayingWhatCame)
{
    std::string whyNot;
    auto pty = PtyPair::Start(1, &whyNot);
    if (!pty)
        FAIL() << whyNot;
    const int peer = pty->OpenPeer();
    ASSERT_GE(peer, 0);
    const struct {
        const char* what;
        std::string bytes;
        bool setAside; // the dispatcher set a code aside for the read
        BOOL refused;
        BOOL damaged;
        const char* code;
    } cases[] = {
        {"a code set aside", Framed("E002"), true, TRUE, FALSE, "E002"},
        {"a frame cut short", "\x02" "0 XX0506150930+10", false, FALSE, TRUE, ""},
        {"a stray byte", "\xFF", false, FALSE, FALSE, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Three sends are allowed, so a download that ends at the first time-out shows that the
        // stretch was not asked for again.
        frame->m_nUserRetry = 3;
        frame->m_nBaudIndex = 9;
        frame->m_bArchiveReadStarted = frame->m_bArchiveReadPending = TRUE;
        g_requestRefusal = RequestRefusal();
        g_downloadEnd = DownloadEndNote();
        g_bMemoryDownloadActive = TRUE;
        g_bIdentityReadChain = FALSE;
        g_nNextCommand = CMD_R59;
        g_nTimeoutCount = 0;
        g_nLinkState = LINK_PREPARE;
        Tick(2);
        ASSERT_EQ(g_nCurrentCommand, CMD_R59);
        ASSERT_EQ(write(peer, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        // The bytes have to be counted as received before the wait runs out: with nothing received
        // the archive read would be repeated like any other step.
        ASSERT_TRUE(TickUntil([] { return g_nReceiveLength > 0; }, 2000));
        if (c.setAside)
            NoteRequestRefused(CMD_R59, c.code);
        TicksUntilTimeout();
        EXPECT_FALSE(g_bMemoryDownloadActive) << "asked for again";
        // All three cases end as unanswered; the two flags after it tell them apart. The frame
        // without its ETX counts as damaged, the lone FF byte as neither refused nor damaged.
        EXPECT_TRUE(g_downloadEnd.unanswered);
        EXPECT_EQ(g_downloadEnd.refused, c.refused);
        EXPECT_EQ(g_downloadEnd.damaged, c.damaged);
        EXPECT_EQ(g_downloadEnd.code.str(), c.code);
        EXPECT_EQ(g_downloadEnd.command.str(), "R59");
        EXPECT_EQ(frame->linkLostNotices, 0);
        // The request the link wrote is still waiting at the peer; it is read off so that it does
        // not pile up from case to case.
        pollfd p {peer, POLLIN, 0};
        char buffer[256];
        while (poll(&p, 1, 0) > 0 && read(peer, buffer, sizeof buffer) > 0) {
        }
    }
    close(peer);
}

// A RAM download step left unanswered after every repeat ends the download
// and names the step; the link is not declared lost. A step of another
// download is not one of them.
TEST_F(LinkTimerTest, AnUnansweredRamDownloadStepEndsTheDownloadNotTheLink)
{
    struct Case {
        int command;
        const char* text;
        bool ramStep;
    };
    const Case cases[] = {
        {CMD_R58, "R58", true},
        {CMD_R52_001, "R52.001", true},
        {CMD_R56_56, "R56", true},
        {CMD_R59, "R59", true},
        {CMD_R80_7, "R80.7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        frame.reset(); // one main frame at a time
        frame = std::make_unique<LinkTestFrame>();
        frame->m_bLinkPaused = FALSE;
        frame->m_nUserRetry = 3;
        frame->m_nBaudIndex = 9;
        // Nothing at all arrives in this test, so the archive read is repeated up to the retry
        // limit like the other steps. It stops at the first time-out only when some bytes did
        // come.
        frame->m_bArchiveReadStarted = c.command == CMD_R59;
        frame->m_bArchiveReadPending = c.command == CMD_R59;
        g_strAnswer = "\x02" "E005\x03"; // an earlier answer's code is not this step's
        g_downloadEnd = DownloadEndNote();
        frame->m_bTransferBusy = TRUE;
        g_bMemoryDownloadActive = TRUE;
        g_bIdentityReadChain = FALSE;
        g_nLinkState = LINK_PREPARE;
        g_nTimeoutCount = 0;
        g_nNextCommand = c.command;
        Tick(2);
        ASSERT_EQ(g_nCurrentCommand, c.command);
        // Sends one and two are followed by a repeat; the time-out after the loop belongs to the
        // third and last.
        for (int i = 1; i < 3; ++i) {
            TicksUntilTimeout();
            ASSERT_EQ(g_nLinkState, LINK_SEND);
            Tick();
        }
        TicksUntilTimeout();
        EXPECT_EQ(g_nLinkState, LINK_PREPARE);
        EXPECT_EQ(g_nTimeoutCount, 0);
        EXPECT_FALSE(g_bMemoryDownloadActive);
        // R80.7 is the counter-example: the same three time-outs end its download too, but through
        // the link's loss, and g_downloadEnd stays untouched.
        if (c.ramStep) {
            EXPECT_EQ(frame->linkLostNotices, 0);
            EXPECT_FALSE(g_bIdentityReadChain);
            EXPECT_TRUE(g_downloadEnd.unanswered);
            EXPECT_EQ(g_downloadEnd.command.str(), c.text);
            EXPECT_TRUE(g_downloadEnd.code.IsEmpty());
            EXPECT_FALSE(frame->m_bArchiveReadPending);
            EXPECT_FALSE(frame->m_bTransferBusy) << "not handed back to polling";
        } else {
            EXPECT_EQ(frame->linkLostNotices, 1);
            EXPECT_FALSE(g_downloadEnd.unanswered);
        }
    }
}

// The step that ends a download and the error code it was answered with
// are kept for the window that reports the end.
TEST_F(LinkTimerTest, TheEndOfADownloadKeepsItsStepAndErrorCode)
{
    // Only E with three digits is kept as a code: E00X, the data answer 0102 and an empty answer
    // all leave it empty. The first case sets E007, so the later ones also show that an old code
    // is overwritten.
    const std::pair<const char*, const char*> cases[] = {
        {"\x02" "E007\x03", "E007"}, {"\x02" "E00X\x03", ""}, {"\x02" "0102\x03", ""}, {"", ""}};
    for (auto [answer, code] : cases) {
        g_bMemoryDownloadActive = TRUE;
        g_nCurrentCommand = CMD_R56;
        g_strAnswer = answer;
        frame->m_bDownloadAbort = FALSE;
        frame->EndSpecialOperation();
        EXPECT_EQ(g_downloadEnd.command.str(), "R56");
        EXPECT_EQ(g_downloadEnd.code.str(), code) << answer;
        EXPECT_FALSE(g_downloadEnd.unanswered);
        EXPECT_FALSE(g_downloadEnd.stopped);
    }
    // With the abort flag up the same call marks the end as stopped.
    frame->m_bDownloadAbort = TRUE;
    frame->EndSpecialOperation();
    EXPECT_TRUE(g_downloadEnd.stopped);
}

TEST_F(LinkTimerTest, OutstandingQueuedStepGetsFifteenSecondsOfGrace)
{
    // One send per round, so each call of exhaust below uses up the retries once.
    frame->m_nUserRetry = 1;
    frame->m_nBaudIndex = 9;
    g_bQueuedJob = TRUE;
    g_bAwaitingQueuedAnswer = TRUE;
    s_now = CTime(2024, 3, 5, 10, 0, 0);
    // The step itself is not sent again while its answer is outstanding; the keep-alive goes out
    // in its place, and it is the keep-alive that times out.
    auto exhaust = [this]() {
        ASSERT_EQ(PrepareStep(), CMD_R63_55); // the keep-alive
        Tick();
        TicksUntilTimeout();
    };
    exhaust();
    EXPECT_TRUE(g_bLinkLostTimer);
    EXPECT_EQ(frame->linkLostNotices, 0);
    // The grace runs from the first exhausted round at 10:00:00. Were it started anew by this one,
    // the round at 10:00:15 would be only one second into it and would not end in the loss.
    s_now = CTime(2024, 3, 5, 10, 0, 14);
    exhaust();
    EXPECT_EQ(frame->linkLostNotices, 0);
    s_now = CTime(2024, 3, 5, 10, 0, 15);
    exhaust();
    EXPECT_EQ(frame->linkLostNotices, 1);
    EXPECT_FALSE(g_bLinkLostTimer);
}

// With the M after the release number the wait is 10 ticks instead of that of the baud index, and
// a retry setting of 5 becomes 40 sends. The time-out before the loop and the 38 in it make 39
// without a loss; the 40th declares it.
TEST_F(LinkTimerTest, ReleaseSuffixShortensTheTimeoutAndRaisesTheRetries)
{
    WriteProfileString("COM", "Serial Number", "WXAH00001"); // a KDX 9300
    g_pInstrument->m_strRelease = "3.05M";
    frame->m_nUserRetry = 5;
    Tick(2);
    EXPECT_EQ(TicksUntilTimeout(), 10);
    for (int i = 1; i < 39; ++i) {
        ASSERT_EQ(g_nLinkState, LINK_SEND) << i;
        Tick();
        TicksUntilTimeout();
    }
    EXPECT_EQ(frame->linkLostNotices, 0);
    Tick();
    TicksUntilTimeout();
    EXPECT_EQ(frame->linkLostNotices, 1);
}

TEST_F(LinkTimerTest, SearchWalksParityThenBaudDownAndRestoresTheSavedSetting)
{
    SetLangString(61253, "Searching");
    SetLangString(60256, "%d baud, %d bits, no parity");
    SetLangString(60257, "%d baud, %d bits, even parity");
    SetLangString(60258, "%d baud, %d bits, odd parity");
    WriteProfileInt("COM", "SaveBaud", 7);
    WriteProfileInt("COM", "SaveParity", 2);
    // A single send per setting, so each time-out moves the search on.
    frame->m_nUserRetry = 1;
    frame->m_nBaudIndex = 5;
    frame->m_nParity = 0;
    frame->m_pAlarmWnd = FakeWindow<CAlarmWarnDlg>();
    g_bSearchLinkParams = TRUE;

    std::vector<std::pair<int, int>> tried;
    // The search takes 18 steps from this start: the setting it begins with and 17 more. The limit
    // of 40 only stops a search that does not end.
    for (int step = 0; step < 40 && g_bSearchLinkParams; ++step) {
        if (g_nLinkState == LINK_PREPARE) {
            ASSERT_EQ(PrepareStep(), CMD_R63_55);
        }
        Tick(); // send
        EXPECT_EQ(TicksUntilTimeout(), kSearchTimeoutTicks);
        // Noted after the time-out, this is the setting the search has moved to. The starting pair
        // (5, 0) is therefore not in the list, nor is the restored one, since the search flag is
        // already off by then.
        if (g_bSearchLinkParams)
            tried.emplace_back(frame->m_nBaudIndex, frame->m_nParity);
    }
    std::vector<std::pair<int, int>> expected = {{5, 1}, {5, 2}};
    for (int baud = 4; baud >= 0; --baud)
        for (int parity = 0; parity < 3; ++parity)
            expected.emplace_back(baud, parity);
    EXPECT_EQ(tried, expected);
    EXPECT_EQ(frame->linkLostNotices, 1);
    EXPECT_EQ(frame->m_nBaudIndex, 7);
    EXPECT_EQ(frame->m_nParity, 2);
    // The restored setting also goes back to the settings file, not just to the frame.
    EXPECT_EQ(GetProfileInt("COM", "Baud", -1), 7);
    EXPECT_EQ(GetProfileInt("COM", "Parity", -1), 2);
    EXPECT_EQ(g_nLinkState, LINK_PREPARE);

    // The waiting window showed each setting.
    ASSERT_GE(frame->alarmTexts.size(), 4u);
    // Each move writes two texts, the title to control 1079 and the setting to 1078, so entry 1
    // belongs to (5, 1) and entry 5 to the third move, (4, 0).
    EXPECT_EQ(frame->alarmTexts[0], std::make_pair(1079, std::string("Searching")));
    EXPECT_EQ(frame->alarmTexts[1], std::make_pair(1078, std::string("9600 baud, 8 bits, even parity")));
    EXPECT_EQ(frame->alarmTexts[5], std::make_pair(1078, std::string("4800 baud, 8 bits, no parity")));
}

TEST_F(LinkTimerTest, SearchSettingTextIsNeverUsedAsARawFormat)
{
    // Given the integers meant for this text, %s would read and %n would write through them as if
    // they were pointers. The text has to come out unchanged instead.
    SetLangString(60256, "%s %n %d");
    frame->m_nUserRetry = 1;
    frame->m_nBaudIndex = 5;
    // Parity 2 is the last at a baud rate, so the next setting is (4, 0), the one whose text is
    // 60256.
    frame->m_nParity = 2;
    frame->m_pAlarmWnd = FakeWindow<CAlarmWarnDlg>();
    g_bSearchLinkParams = TRUE;
    ASSERT_EQ(PrepareStep(), CMD_R63_55);
    Tick();
    TicksUntilTimeout();
    ASSERT_FALSE(frame->alarmTexts.empty());
    EXPECT_EQ(frame->alarmTexts.back().second, "%s %n %d");
}

TEST_F(LinkTimerTest, RequestedOperationReplacesThePollingCommand)
{
    g_nNextCommand = CMD_R3D;
    // Operation 0 is a real request, R70_88; the value for none is -1. A test for non-zero would
    // lose it.
    frame->m_nCurrentOperation = 0;
    EXPECT_EQ(PrepareStep(), CMD_R70_88);
    // Taking the operation clears it, so it goes out once and polling then goes on.
    EXPECT_EQ(frame->m_nCurrentOperation, -1);

    frame->m_astrCommandText[CMD_RD9_299] = "RD9xx";
    frame->m_nCurrentOperation = CMD_RD9_299;
    EXPECT_EQ(PrepareStep(), CMD_RD9_299);
    // The trailing xx of the table's text is not sent.
    EXPECT_EQ(TimerSentBytes(), Framed("00RD9"));

    // While the identification chain runs the request waits.
    g_bIdentityReadChain = TRUE;
    g_nNextCommand = CMD_R3D;
    frame->m_nCurrentOperation = CMD_R58;
    EXPECT_EQ(PrepareStep(), CMD_R3D);
    EXPECT_EQ(frame->m_nCurrentOperation, CMD_R58);
}

TEST_F(LinkTimerTest, QueuedJobShowsItsProgressAndEndsInTheReadSequence)
{
    g_pInstrument->m_strModel = "KDX 50"; // small family: keeps its read list
    // The list of reads that follows the job ends at the first 0.
    frame->m_anPendingCodes[0] = CMD_R7F_001;
    frame->m_anPendingCodes[1] = 0;
    frame->m_nPendingIndex = 0;
    frame->m_astrCommandText[CMD_W90] = "W90=123";
    const int queue[] = {CMD_W90, CMD_W92, CMD_W98};
    for (int i = 0; i < 3; ++i) {
        g_anCommandQueue[i] = queue[i];
        frame->m_astrQueueCaption[i] = FormatC("step %d", i + 1);
    }
    frame->m_pProgressDlg = FakeWindow<CProgressDlg>();
    g_bQueuedJob = TRUE;
    g_nQueuePos = 0;
    g_bSendNextQueued = TRUE;

    for (int i = 0; i < 3; ++i) {
        // The step goes out even while a keep-alive is due.
        EXPECT_EQ(PrepareStep(), queue[i]);
        EXPECT_TRUE(g_bExpectAnswer);
        EXPECT_TRUE(g_bAwaitingQueuedAnswer);
        // Taking a step clears g_bSendNextQueued, so without the dispatcher's signal the queue
        // stays where it is and the keep-alive is built.
        EXPECT_EQ(PrepareStep(), CMD_R63_55); // keep-alive until the step is complete
        g_bSendNextQueued = TRUE;             // what the dispatcher does on its answer
    }
    g_bAwaitingQueuedAnswer = FALSE;
    // The percentage is the step's share in whole numbers, rounded down: 100/3 gives 33, 200/3
    // gives 66, and the last step 100.
    std::vector<std::pair<std::string, int>> expected = {{"step 1", 33}, {"step 2", 66}, {"step 3", 100}};
    EXPECT_EQ(frame->progress, expected);
    EXPECT_EQ(TimerSentBytes(), Framed("00R63"));

    // The tick after the last answer ends the job and sends the first read.
    EXPECT_EQ(PrepareStep(), CMD_R7F_001);
    EXPECT_EQ(frame->progressClosed, 1);
    EXPECT_FALSE(g_bQueuedJob);
    // The value that was sent is cut off again, so a later use of the command does not repeat 123.
    EXPECT_EQ(frame->m_astrCommandText[CMD_W90], "W90=");
    EXPECT_TRUE(frame->m_bPendingActive);
}

TEST_F(LinkTimerTest, StepsWithoutAnswerAndTheClockRequest)
{
    s_now = CTime(2024, 3, 10, 10, 15, 2); // a Sunday
    const int queue[] = {CMD_W85, CMD_W8A, CMD_W89};
    for (int i = 0; i < 3; ++i)
        g_anCommandQueue[i] = queue[i];
    g_bQueuedJob = TRUE;
    for (int i = 0; i < 3; ++i) {
        g_bSendNextQueued = TRUE;
        // Only the last step, W89, asks for the present time; building it must take the request
        // back.
        g_bSendClockNow = i == 2;
        EXPECT_EQ(PrepareStep(), queue[i]);
        EXPECT_FALSE(g_bExpectAnswer);
    }
    EXPECT_FALSE(g_bSendClockNow);
    // The text reads 24-03-10, 10:15:04, weekday 7. The clock stands at 10:15:02, so the request
    // is set two seconds ahead; BuildClockCommandText itself adds nothing, as the next test shows.
    EXPECT_EQ(TimerSentBytes(), Framed("00W89=2403101015047"));
    // Without an answer to wait for, a failed write costs a second.
    Tick();
    EXPECT_EQ(g_nLinkState, LINK_PREPARE);
    // The port cannot be opened here, so the write fails. As no answer is due the link goes
    // straight back to LINK_PREPARE, and the second is only recorded.
    EXPECT_EQ(s_sleeps, std::vector<int>({1000}));
}

// Weekdays run from 1 for Monday to 7 for Sunday; with the kdx8400 flag they are one lower, 0 to
// 6. Sunday is the case to watch, since many calendars put it first.
TEST(ClockCommand, WeekdayNumbering)
{
    struct Case {
        int day; // of March 2024: the 10th is a Sunday
        BOOL kdx8400;
        const char* text;
    } cases[] = {
        {10, FALSE, "W89=2403101200007"}, {11, FALSE, "W89=2403111200001"}, {16, FALSE, "W89=2403161200006"},
        {10, TRUE, "W89=2403101200006"},  {11, TRUE, "W89=2403111200000"},  {16, TRUE, "W89=2403161200005"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildClockCommandText(CTime(2024, 3, c.day, 12, 0, 0), c.kdx8400), c.text) << c.day << c.kdx8400;
}

TEST_F(LinkTimerTest, BadCheckByteResendsOrEndsADownloadStep)
{
    std::string whyNot;
    auto pty = PtyPair::Start(1, &whyNot);
    if (!pty)
        FAIL() << whyNot;
    const int peer = pty->OpenPeer();
    ASSERT_GE(peer, 0);
    frame->m_nBaudIndex = 4;
    std::string bad = Framed("E000");
    // Flipping bits with a non-zero mask is certain to give a wrong check byte, while STX, text
    // and ETX stay whole.
    bad.back() = static_cast<char>(bad.back() ^ 0x55);

    struct Case {
        int resume;
        int state;
        int next;
    } cases[] = {{0, LINK_SEND, -1}, {CMD_R80_5, LINK_PREPARE, CMD_R80_6}, {CMD_R80_C, LINK_PREPARE, CMD_R80_D}};
    // Outside a download the same request is sent again. Inside one the link does not repeat it
    // but moves on to the step after m_nResumeCommand, R80_5 to R80_6 and R80_C to R80_D, although
    // the request on the line is R40.
    for (const Case& c : cases) {
        frame->m_nResumeCommand = c.resume;
        g_bMemoryDownloadActive = c.resume != 0;
        g_nNextCommand = CMD_R40;
        g_nLinkState = LINK_PREPARE;
        Tick(2);
        ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
        ASSERT_EQ(write(peer, bad.data(), bad.size()), static_cast<ssize_t>(bad.size()));
        ASSERT_TRUE(TickUntil([] { return g_nLinkState != LINK_RECEIVE; }, 2000));
        EXPECT_EQ(g_nLinkState, c.state) << c.resume;
        if (c.next >= 0) {
            EXPECT_EQ(frame->m_nResumeCommand, c.next);
            EXPECT_EQ(g_nNextCommand, c.next); // the download goes on with it
        }
    }
    close(peer);
}

// A memory file's next block whose answer came damaged or cut short: where
// blocks carry no number the same request would give the block after it,
// so the resend request asks for it; a numbered request names its block.
TEST_F(LinkTimerTest, ALostFileBlockIsAskedForAgainNotSkipped)
{
    std::string whyNot;
    auto pty = PtyPair::Start(1, &whyNot);
    if (!pty)
        FAIL() << whyNot;
    const int peer = pty->OpenPeer();
    ASSERT_GE(peer, 0);
    frame->m_nBaudIndex = 9; // 115200: a time-out after 26 ticks
    frame->m_nUserRetry = 3;
    const std::string block = Framed("000A000000");
    std::string damaged = block;
    // The change is inside the text, so the frame is complete but its check byte no longer fits.
    damaged[3] = static_cast<char>(damaged[3] ^ 0x10);
    // STX and five characters without an ETX: the frame never completes, and the wait has to end
    // by the time-out.
    const std::string cut = block.substr(0, 6);

    struct Case {
        const char* what;
        const char* serial;
        const char* model;
        const char* release;
        std::string bytes;
        int next; // the request that follows; -1: the same one again
    } cases[] = {
        {"unnumbered, damaged", "Z00A00001", "KDX 7110", "1.10", damaged, CMD_R84_003},
        {"unnumbered, cut short", "Z00A00001", "KDX 7110", "1.10", cut, CMD_R84_003},
        {"numbered, damaged", "W00H00001", "KDX 9300", "2.00", damaged, -1},
        {"numbered, cut short", "W00H00001", "KDX 9300", "2.00", cut, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteProfileString("COM", "Serial Number", c.serial);
        g_pInstrument->m_strSerialNumber = c.serial;
        g_pInstrument->m_strModel = c.model;
        g_pInstrument->m_strRelease = c.release;
        // The table is filled again for the new instrument before 02 is added, so that the
        // additions of earlier cases do not pile up.
        frame->FillCommandTable();
        frame->m_astrCommandText[CMD_R84_002] += "02";
        frame->m_astrCommandText[CMD_R84_003] += "02";
        frame->m_nResumeCommand = CMD_R84_002;
        frame->m_nBlockFormat = 2;
        g_bMemoryDownloadActive = TRUE;
        g_nNextCommand = CMD_R84_002;
        // The numbered cases end in a resend, which leaves the count raised; the next case would
        // start with fewer tries.
        g_nTimeoutCount = 0;
        g_nLinkState = LINK_PREPARE;
        Tick(2);
        ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
        ASSERT_EQ(g_nCurrentCommand, CMD_R84_002);
        ASSERT_EQ(write(peer, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        ASSERT_TRUE(TickUntil([] { return g_nLinkState != LINK_RECEIVE; }, 5000));
        if (c.next < 0) {
            EXPECT_EQ(g_nLinkState, LINK_SEND) << "the same request goes again";
        } else {
            EXPECT_EQ(g_nLinkState, LINK_PREPARE);
            EXPECT_EQ(g_nNextCommand, c.next);
            // Both must move together: m_nResumeCommand is what a further bad answer would go on
            // from.
            EXPECT_EQ(frame->m_nResumeCommand, c.next);
        }
        // What the pseudo-terminal took is drained for the next case.
        pollfd p {peer, POLLIN, 0};
        char buffer[256];
        while (poll(&p, 1, 0) > 0 && read(peer, buffer, sizeof buffer) > 0) {
        }
    }
    close(peer);
}

// A block of samples lost on the line: R5B sent again would acknowledge the
// block the instrument gave, which would go on with the next; the
// single-record read gives the block again from its first record. Should it
// give the record taken last instead, the instrument never had the block
// read (it refused it late, or the request was lost): the block read goes
// again, the record is not stored twice.
TEST_F(LinkTimerTest, ALostSampleBlockIsReadAgainFromItsFirstRecord)
{
    std::string whyNot;
    auto pty = PtyPair::Start(1, &whyNot);
    if (!pty)
        FAIL() << whyNot;
    const int peer = pty->OpenPeer();
    ASSERT_GE(peer, 0);
    frame->m_nBaudIndex = 9;
    frame->m_nUserRetry = 3;
    frame->m_nResumeCommand = CMD_R56_56; // the chain's first read
    const std::string block = Framed("000022406031315000230.1 2406031330000230.2 ");
    std::string damaged = block;
    damaged[12] = static_cast<char>(damaged[12] ^ 0x10);
    const std::pair<const char*, std::string> cases[] = {
        {"damaged", damaged}, {"cut short", block.substr(0, 20)}, {"not come", ""}};
    const CString record = Framed("0002406031315000230.0 ");
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // The order matters: what earlier cases took is forgotten first, then the download is
        // marked as running, and only then is the record of the R57 read noted as the one taken
        // last.
        ForgetTakenAnswer();
        g_bMemoryDownloadActive = TRUE;
        NoteDownloadRunning(true);
        NoteTakenAnswer(CMD_R57_57, CString("R57"), record, 5);
        g_nNextCommand = CMD_R5B;
        g_nTimeoutCount = 0;
        g_nLinkState = LINK_PREPARE;
        Tick(2);
        ASSERT_EQ(g_nCurrentCommand, CMD_R5B);
        ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
        // The third case writes nothing, so its wait ends by the time-out alone.
        if (!bytes.empty())
            ASSERT_EQ(write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ASSERT_TRUE(TickUntil([] { return g_nLinkState != LINK_RECEIVE; }, 5000));
        // A plain resend would show as LINK_SEND; LINK_PREPARE means that another request is to be
        // built.
        EXPECT_EQ(g_nLinkState, LINK_PREPARE) << "R5B sent again";
        EXPECT_EQ(g_nNextCommand, CMD_R57_57);
        EXPECT_TRUE(g_bMemoryDownloadActive);
        // The comparison is with the record noted above. When R57 brings the same one again, it is
        // recognised instead of being stored a second time.
        EXPECT_TRUE(IsRecordOfLostAcknowledgement(record)) << "the record taken last, come again, taken as new";
        pollfd p {peer, POLLIN, 0};
        char buffer[256];
        while (poll(&p, 1, 0) > 0 && read(peer, buffer, sizeof buffer) > 0) {
        }
    }
    close(peer);
}

TEST_F(LinkTimerTest, TickInsideARunningStepDoesNothing)
{
    // Calls the timer procedure from inside the progress update of a running step, as a window
    // that handles events of its own could. The inner call has to leave the state and the queue
    // position alone.
    struct NestingFrame : LinkTestFrame {
        void SetProgressDlgStep(const CString&, int) override
        {
            const int state = g_nLinkState;
            const int position = g_nQueuePos;
            LinkTimerProc();
            nestedChanged = state != g_nLinkState || position != g_nQueuePos;
            ++nested;
        }
        int nested = 0;
        // Starts as true so that the test also fails when the hook is never reached.
        bool nestedChanged = true;
    };
    frame.reset();
    auto nesting = std::make_unique<NestingFrame>();
    nesting->m_bLinkPaused = FALSE;
    nesting->m_pProgressDlg = FakeWindow<CProgressDlg>();
    g_anCommandQueue[0] = CMD_W90;
    g_bQueuedJob = g_bSendNextQueued = TRUE;
    Tick();
    // Exactly one call: an inner tick that ran the step again would update the progress again and
    // nest deeper.
    EXPECT_EQ(nesting->nested, 1);
    EXPECT_FALSE(nesting->nestedChanged);
    EXPECT_EQ(g_nCurrentCommand, CMD_W90);
}

TEST_F(LinkTimerTest, PausedLinkAndUnknownStates)
{
    frame->m_bLinkPaused = TRUE;
    Tick();
    EXPECT_EQ(g_nLinkState, LINK_PREPARE);
    frame->m_bLinkPaused = FALSE;
    // 2 is none of the states the link handles; one tick brings it back to LINK_PREPARE instead of
    // leaving it stuck.
    g_nLinkState = 2;
    Tick();
    EXPECT_EQ(g_nLinkState, LINK_PREPARE);
}

TEST_F(LinkTimerTest, SerialReceiveSetsTheTransportSettingBack)
{
    WriteProfileInt("COM", "SERIAL", 0);
    // Build, send and the first tick of the wait; it is the receiving tick that writes the setting
    // back.
    Tick(3);
    EXPECT_EQ(GetProfileInt("COM", "SERIAL", -1), 1);
    EXPECT_EQ(GetProfileInt("TCPIP", "TCP_ENSETT", -1), 0);

    // Not only on the first tick: the receiving link looks again later.
    WriteProfileInt("COM", "SERIAL", 0);
    // The look at the setting is repeated only every so many ticks, and 60 are enough to reach the
    // next one.
    Tick(60);
    EXPECT_EQ(GetProfileInt("COM", "SERIAL", -1), 1);
}

} // namespace
} // namespace korvane::test
