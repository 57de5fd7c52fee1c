// Job control and link loss on a headless frame, driven tick by tick.
#include <string>
#include <vector>

#include "LinkTestFrame.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "instrument/ReadingFormat.h"
#include "link/Frame.h"

namespace korvane::test {
namespace {

// The tests here drive the frame's job queue, its setup read sequence, its link-loss handling and
// its learning of reading formats without any real window or instrument. Dialog calls end in
// counters and recorded strings, and fake window pointers make the frame believe a dialog is open.
// A test fills the queue, ticks the link one step at a time, and plays the instrument's answer by
// setting the global flags itself. Queue, link state and instrument data are globals shared with
// the frame, so the order of flag changes and ticks decides what is sent next.
class JobFrame : public LinkTestFrame {
public:
    void ShowLinkError(const CString& text) override { errors.push_back(text.str()); }
    void ShowLinkLostNotice() override
    {
        LinkTestFrame::ShowLinkLostNotice();
        // The pointer has to be set as a real dialog would set it: the second-loss test relies on
        // the frame seeing a notice already open and not asking for another.
        m_pLinkLostDlg = FakeWindow<CLinkLostDlg>();
    }
    void CloseToolWindows() override { ++toolWindowsClosed; }
    void CloseDownloadProgressDlg() override
    {
        ++downloadDlgClosed;
        // Clearing the pointer mimics a dialog that is really gone. A test that needs the dialog
        // again must plant a new fake.
        m_pDownloadProgressDlg = nullptr;
    }
    std::vector<std::string> errors;
    int toolWindowsClosed = 0;
    int downloadDlgClosed = 0;
};

// Fixture for everything below. The instrument global exists once the base SetUp has run, which is
// why the model is set only after that call.
class JobControlTest : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        frame = std::make_unique<JobFrame>();
        frame->m_bLinkPaused = FALSE;
        // For this model the read sequence is a single CMD_R5F, so most tests can take one CMD_R5F
        // as the whole setup read.
        SetModel("KDX 8400", "TXA000123", "2.15");
    }
    void TearDown() override
    {
        // The frame goes before the base tears down the shared state, the reverse of the order in
        // SetUp.
        frame.reset();
        LinkTest::TearDown();
    }

    static void SetModel(const char* model, const char* serial, const char* release)
    {
        g_pInstrument->m_strModel = model;
        g_pInstrument->m_strSerialNumber = serial;
        g_pInstrument->m_strRelease = release;
    }

    // Runs one send decision and returns the command chosen, or -1 if the tick did not reach
    // LINK_SEND. Forcing LINK_PREPARE skips the wait for an answer, so a test must set the answer
    // flags itself when a queued step counts as answered.
    int PrepareStep()
    {
        g_nLinkState = LINK_PREPARE;
        // Reset first, so that a command left from the previous tick cannot pass for one chosen
        // now.
        g_nCurrentCommand = -1;
        Tick();
        return g_nLinkState == LINK_SEND ? g_nCurrentCommand : -1;
    }

    // Queues the commands and starts them with a progress dialog present. Preparing the queue
    // restores the default texts, so a test that wants its own text sets it after this call and
    // before the first tick. A failed ASSERT leaves only this helper; the calling test runs on.
    void StartJob(const std::vector<int>& commands)
    {
        frame->PrepareCommandQueue();
        ASSERT_TRUE(frame->SetQueuedCommands(commands));
        frame->m_pProgressDlg = FakeWindow<CProgressDlg>();
        frame->StartQueuedJob();
    }

    // Zero marks an unused slot and is dropped, so comparisons cover the order of the reads but
    // not the slots they occupy.
    std::vector<int> PendingCodes() const
    {
        std::vector<int> codes;
        for (int code : frame->m_anPendingCodes)
            if (code != 0)
                codes.push_back(code);
        return codes;
    }

    std::unique_ptr<JobFrame> frame;
};

TEST_F(JobControlTest, ThreeStepJobShowsItsProgressThenTheReadSequenceLeavesInTheSameTick)
{
    StartJob({CMD_W90, CMD_W92, CMD_W98});
    frame->m_astrCommandText[CMD_W90] = "W90=123";
    for (int command : {CMD_W90, CMD_W92, CMD_W98}) {
        // Each pass ticks twice: the first tick sends the step, the second shows that the next
        // step is held back until both flags below have changed.
        EXPECT_EQ(PrepareStep(), command);
        EXPECT_EQ(PrepareStep(), CMD_R63_55); // keep-alive while the step is outstanding
        g_bAwaitingQueuedAnswer = FALSE;      // what the dispatcher does on its answer
        g_bSendNextQueued = TRUE;
    }
    // Progress is the finished share in whole percent, rounded down: step 1 of 3 gives 33, step 2
    // gives 66, step 3 gives 100.
    const std::vector<std::pair<std::string, int>> expected = {{frame->m_astrCommandDescr[CMD_W90].str(), 33},
        {frame->m_astrCommandDescr[CMD_W92].str(), 66}, {frame->m_astrCommandDescr[CMD_W98].str(), 100}};
    EXPECT_EQ(frame->progress, expected);

    // The tick that ends the job builds the read sequence and sends its first read.
    EXPECT_EQ(PrepareStep(), CMD_R5F);
    EXPECT_EQ(frame->progressClosed, 1);
    EXPECT_FALSE(g_bQueuedJob);
    EXPECT_TRUE(frame->m_bPendingActive);
    // The text with its value lasts only for the job; afterwards the bare default is back, so a
    // later job cannot send the old value.
    EXPECT_EQ(frame->m_astrCommandText[CMD_W90], "W90=");
}

TEST_F(JobControlTest, AbortedJobLeavesTheLinkPolling)
{
    StartJob({CMD_W90, CMD_W92});
    EXPECT_EQ(PrepareStep(), CMD_W90);
    // Puts the abort in the middle of waiting for an answer. The abort itself must return the link
    // to LINK_PREPARE, which is checked before PrepareStep forces that state.
    g_nLinkState = LINK_RECEIVE;
    frame->AbortQueue();
    EXPECT_EQ(g_nLinkState, LINK_PREPARE);
    EXPECT_FALSE(g_bQueuedJob);
    EXPECT_FALSE(g_bAwaitingQueuedAnswer);
    EXPECT_EQ(g_anCommandQueue[0], 0);
    const int poll = g_nNextCommand;
    EXPECT_NE(poll, 0);
    // Several ticks in a row show that the poll repeats and that the second step, CMD_W92, does
    // not slip out later.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(PrepareStep(), poll);
}

TEST_F(JobControlTest, JobLongerThanTheQueueIsRefusedAndNothingIsSent)
{
    frame->PrepareCommandQueue();
    // One more than the queue takes: 21 steps are refused here, while 20 are accepted further
    // down.
    EXPECT_FALSE(frame->SetQueuedCommands(std::vector<int>(21, CMD_W90)));
    ASSERT_EQ(frame->errors.size(), 1u);
    EXPECT_FALSE(g_bQueuedJob);
    // Refusal is all or nothing; the first 20 steps are not kept.
    for (int entry : g_anCommandQueue)
        EXPECT_EQ(entry, 0);
    frame->StartQueuedJob(); // a careless starter goes on: still nothing of the job
    const int poll = g_nNextCommand;
    EXPECT_EQ(PrepareStep(), poll);
    EXPECT_TRUE(frame->progress.empty());

    // An unknown command number is refused the same way; a full queue is fine.
    frame->PrepareCommandQueue();
    EXPECT_FALSE(frame->SetQueuedCommands({CMD_W90, COMMAND_COUNT}));
    frame->PrepareCommandQueue();
    EXPECT_TRUE(frame->SetQueuedCommands(std::vector<int>(20, CMD_W92)));
    // Index 19 is the last slot, so the full queue is stored to its end, captions included.
    EXPECT_EQ(g_anCommandQueue[19], CMD_W92);
    EXPECT_EQ(frame->m_astrQueueCaption[19], frame->m_astrCommandDescr[CMD_W92]);
}

TEST_F(JobControlTest, PrepareRestoresTheDefaultCommandTexts)
{
    frame->PrepareCommandQueue();
    // Starters add their values to the default text, as the WE1 step in the next test does with
    // +=. Without the reset, a second job would append to the values of the first.
    frame->m_astrCommandText[CMD_W80] = "W80=0512";
    frame->m_astrQueueCaption[0] = "old";
    frame->PrepareCommandQueue();
    EXPECT_EQ(frame->m_astrCommandText[CMD_W80], "W80=");
    EXPECT_EQ(frame->m_astrQueueCaption[0], "");
    // Preparing alone already marks a job as queued, before any command is in the queue.
    EXPECT_TRUE(g_bQueuedJob);
}

// m_astrQueueText is indexed by queue position, m_astrCommandText by command number. Only the
// first can give two steps with the same command different texts. The third step leaves its
// position text empty and goes out with its command text.
TEST_F(JobControlTest, StepsOfOneCommandGoOutWithTheirOwnTexts)
{
    StartJob({CMD_WE0, CMD_WE0, CMD_WE1});
    frame->m_astrQueueText[0] = "WE0=00";
    frame->m_astrQueueText[1] = "WE0=01";
    frame->m_astrCommandText[CMD_WE1] += "0FF,0015,0";
    std::vector<std::string> sent;
    for (int command : {CMD_WE0, CMD_WE0, CMD_WE1}) {
        EXPECT_EQ(PrepareStep(), command);
        // Copied on each pass because the next tick puts another message into the same buffer.
        sent.push_back(std::string(g_pSendBuffer, static_cast<size_t>(g_nSendLength)));
        g_bAwaitingQueuedAnswer = FALSE;
        g_bSendNextQueued = TRUE;
    }
    ASSERT_EQ(sent.size(), 3u);
    // Including the \x03 that follows the text proves that nothing was appended to it; a search
    // for the text alone would also match a longer one.
    EXPECT_NE(sent[0].find("WE0=00\x03"), std::string::npos) << sent[0];
    EXPECT_NE(sent[1].find("WE0=01\x03"), std::string::npos) << sent[1];
    EXPECT_NE(sent[2].find("WE1=0FF,0015,0\x03"), std::string::npos) << sent[2];
    // The next job starts without them.
    frame->PrepareCommandQueue();
    EXPECT_EQ(frame->m_astrQueueText[0], "");
    EXPECT_EQ(frame->m_astrCommandText[CMD_WE0], "WE0=");
}

TEST_F(JobControlTest, JobStartedDuringTheReadSequenceSendsItsFirstStep)
{
    // The read sequence of an earlier job is still running.
    frame->BuildReadSequence();
    ASSERT_TRUE(frame->m_bPendingActive);
    EXPECT_EQ(PrepareStep(), CMD_R5F);
    // The new job takes precedence over the read sequence: the next tick must send its first step,
    // not go on reading.
    StartJob({CMD_W90, CMD_W92});
    EXPECT_EQ(PrepareStep(), CMD_W90);
    g_bAwaitingQueuedAnswer = FALSE;
    g_bSendNextQueued = TRUE;
    EXPECT_EQ(PrepareStep(), CMD_W92);
    g_bAwaitingQueuedAnswer = FALSE;
    g_bSendNextQueued = TRUE;
    // Its end reads the setup again from the start.
    EXPECT_EQ(PrepareStep(), CMD_R5F);
}

// A job started while the read that followed the last job runs, then
// aborted (the progress dialog closed, a refused step, the programming
// dialog): the setup is still read again, from the start.
TEST_F(JobControlTest, JobAbortedDuringTheReadSequenceStillEndsWithTheSetupRead)
{
    for (const bool byHand : {false, true}) {
        SCOPED_TRACE(byHand ? "job started by hand" : "job started by its starter");
        frame->BuildReadSequence();
        ASSERT_TRUE(frame->m_bPendingActive);
        EXPECT_EQ(PrepareStep(), CMD_R5F);
        if (byHand) {
            frame->PrepareCommandQueue();
            // This variant fills the queue directly and never calls StartQueuedJob, so the memory
            // that a read was cut short cannot depend on that call.
            g_anCommandQueue[0] = CMD_W90;
            g_nQueuePos = 0;
            g_bSendNextQueued = TRUE;
        } else {
            StartJob({CMD_W90, CMD_W92});
        }
        EXPECT_EQ(PrepareStep(), CMD_W90);
        // Sending the step is what drops the running read sequence. The abort below has to build
        // it again.
        EXPECT_FALSE(frame->m_bPendingActive);
        frame->m_pProgressDlg = nullptr;
        frame->AbortQueue();
        EXPECT_TRUE(frame->m_bPendingActive);
        EXPECT_EQ(PrepareStep(), CMD_R5F);
        // The sequence stays active during the tick that sends its last read; the following tick
        // finds nothing left, clears the flag and polls.
        const int next = PrepareStep(); // polling again after the read
        EXPECT_EQ(next, g_nNextCommand);
        EXPECT_NE(next, CMD_R5F);
        EXPECT_FALSE(frame->m_bPendingActive);
        // A later abort of a job that cut nothing reads nothing.
        StartJob({CMD_W90});
        EXPECT_EQ(PrepareStep(), CMD_W90);
        frame->AbortQueue();
        EXPECT_FALSE(frame->m_bPendingActive);
    }
    // The job that ends normally reads once: the close of its progress
    // dialog (which aborts the queue) starts no second read.
    frame->BuildReadSequence();
    EXPECT_EQ(PrepareStep(), CMD_R5F);
    // This job cuts the read just started, so a restart is owed. The normal end of the job settles
    // it with its own read, and the abort afterwards must not settle it again.
    StartJob({CMD_W90});
    EXPECT_EQ(PrepareStep(), CMD_W90);
    g_bAwaitingQueuedAnswer = FALSE;
    g_bSendNextQueued = TRUE;
    EXPECT_EQ(PrepareStep(), CMD_R5F);
    frame->AbortQueue();
    EXPECT_TRUE(frame->m_bPendingActive);
    // Index 1 means the first read has been sent. A rebuilt sequence would stand at 0 and send
    // CMD_R5F twice.
    EXPECT_EQ(frame->m_nPendingIndex, 1); // the read goes on where it is
}

// Some dialogs start their one-step job by hand (the module query, the
// converter's settings): the read sequence must not swallow that step either.
TEST_F(JobControlTest, JobStartedByHandDuringTheReadSequenceSendsItsStep)
{
    frame->BuildReadSequence();
    ASSERT_TRUE(frame->m_bPendingActive);
    EXPECT_EQ(PrepareStep(), CMD_R5F);
    frame->PrepareCommandQueue();
    g_anCommandQueue[0] = CMD_R7F_002;
    g_nQueuePos = 0;
    g_bQueuedJob = TRUE;
    g_bSendNextQueued = TRUE;
    EXPECT_EQ(PrepareStep(), CMD_R7F_002);
    EXPECT_TRUE(g_bAwaitingQueuedAnswer);
}

// m_bLinkSettingsChanged works once: the first abort uses it up and leaves LINK_RECEIVE alone, the
// second finds it cleared and resets the link to LINK_PREPARE as usual.
TEST_F(JobControlTest, AbortOnTcpAfterTheSettingsDialogsJobKeepsTheLinkStateOnce)
{
    frame->m_bSerialLink = FALSE;
    frame->m_bLinkSettingsChanged = TRUE;
    g_nLinkState = LINK_RECEIVE;
    frame->AbortQueue();
    EXPECT_EQ(g_nLinkState, LINK_RECEIVE);
    EXPECT_FALSE(frame->m_bLinkSettingsChanged);
    frame->AbortQueue();
    EXPECT_EQ(g_nLinkState, LINK_PREPARE);
}

TEST_F(JobControlTest, EndSpecialOperationEndsTheDownloadOrKeepsTheArchiveRead)
{
    g_bMemoryDownloadActive = TRUE;
    // A resume command is planted to show that ending the download does not leave it as the next
    // command.
    frame->m_nResumeCommand = CMD_R57;
    frame->m_pDownloadProgressDlg = FakeWindow<CDownloadProgressDlg>();
    g_pInstrument->m_nSavedCommand = 12;
    frame->EndSpecialOperation();
    EXPECT_EQ(frame->downloadDlgClosed, 1);
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_EQ(g_pInstrument->m_nSavedCommand, 0);
    EXPECT_NE(g_nNextCommand, CMD_R57); // back to polling

    // The user's abort already closed the notice; a pending archive read
    // keeps the link where it is.
    g_bMemoryDownloadActive = TRUE;
    frame->m_bDownloadAbort = TRUE;
    frame->m_pDownloadProgressDlg = FakeWindow<CDownloadProgressDlg>();
    frame->m_bArchiveReadPending = frame->m_bArchiveReadStarted = TRUE;
    g_nNextCommand = CMD_R57;
    frame->EndSpecialOperation();
    // The count stays at 1 although a dialog pointer is set, because the abort flag suppresses the
    // close. The flag is used up in the same call.
    EXPECT_EQ(frame->downloadDlgClosed, 1);
    EXPECT_FALSE(frame->m_bDownloadAbort);
    EXPECT_FALSE(frame->m_bArchiveReadPending || frame->m_bArchiveReadStarted);
    EXPECT_EQ(g_nNextCommand, CMD_R57);
}

// Each case lists the reads in sending order, and each list ends with CMD_R5F. The two KDX 7140
// rows differ only in release: 1.05 stops at CMD_R5F_4, while 1.06 adds CMD_R5F_5. In the last row
// the model text is empty, so the serial number must identify the instrument.
TEST_F(JobControlTest, ReadSequenceByModelAndFraming)
{
    struct Case {
        const char* model;
        const char* serial;
        const char* release;
        BOOL modbus;
        BOOL ioConfig;
        std::vector<int> codes;
    } cases[] = {
        {"KDX 8400", "TXA000123", "2.15", FALSE, FALSE, {CMD_R5F}},
        {"KDX 7140", "TBB000123", "1.05", TRUE, FALSE,
            {CMD_R7F_002_149, CMD_R5F_1, CMD_R5F_2, CMD_R5F_3, CMD_R5F_4, CMD_R5F}},
        {"KDX 7140", "TBB000123", "1.06", TRUE, FALSE,
            {CMD_R7F_002_149, CMD_R5F_1, CMD_R5F_2, CMD_R5F_3, CMD_R5F_4, CMD_R5F_5, CMD_R5F}},
        // A KDX 507 (serial I..Y) over Modbus with the configuration read.
        {"", "IBBY00123", "1.00", TRUE, TRUE,
            {CMD_R7F_001_1, CMD_R7F_001, CMD_R7F_002_149, CMD_R5F_1, CMD_R5F_2, CMD_R5F_3, CMD_R5F_4, CMD_R5F_5,
                CMD_R5F_8, CMD_R5F_6, CMD_R5F}},
    };
    for (const Case& c : cases) {
        SetModel(c.model, c.serial, c.release);
        frame->m_bModbus = c.modbus;
        g_pInstrument->m_ioModules.m_bIdentityIoFlag = c.ioConfig;
        // Set again on every pass because building the sequence clears it.
        frame->m_bSetupReadRequest = TRUE;
        frame->BuildReadSequence();
        EXPECT_EQ(PendingCodes(), c.codes) << c.model << " " << c.serial << " " << c.release;
        EXPECT_TRUE(frame->m_bPendingActive);
        EXPECT_FALSE(frame->m_bSetupReadRequest);
    }
}

TEST_F(JobControlTest, ReadSequenceWithTheMemoryFileDialogOpenIsTheFileListAlone)
{
    frame->m_pFlashMemoryDlg = FakeWindow<CFlashMemoryDlg>();
    frame->m_bSetupReadRequest = TRUE;
    frame->BuildReadSequence();
    EXPECT_EQ(PendingCodes(), std::vector<int>({CMD_R80_153}));
    // Unlike a normal build, this one leaves the setup request standing, since the list just built
    // contains no setup read.
    EXPECT_TRUE(frame->m_bSetupReadRequest);
}

// ---- link loss ----

TEST_F(JobControlTest, LinkLossAfterTheUserAcknowledgedChangesNothing)
{
    // A job is queued first so that there is something to lose: after the acknowledgement the
    // handler must leave even the queue untouched.
    StartJob({CMD_W90});
    g_pInstrument->m_bLinkLostAck = TRUE;
    frame->OnLinkLost();
    EXPECT_TRUE(g_bQueuedJob);
    EXPECT_EQ(g_anCommandQueue[0], CMD_W90);
    EXPECT_EQ(frame->linkLostNotices, 0);
    EXPECT_EQ(frame->progressClosed, 0);
    EXPECT_EQ(frame->toolWindowsClosed, 0);
}

TEST_F(JobControlTest, LinkLossEndsTheJobAndASecondLossOpensNoSecondNotice)
{
    StartJob({CMD_W90, CMD_W92});
    EXPECT_EQ(PrepareStep(), CMD_W90);
    // The pending read and the reading are planted by hand, so that the checks below see them
    // being cleared and not merely empty from the start.
    frame->m_bPendingActive = TRUE;
    frame->m_anPendingCodes[0] = CMD_R5F;
    g_pInstrument->m_astrValue[3] = "230.1 ";
    frame->m_pConnectWaitDlg = FakeWindow<CConnectWaitDlg>();

    frame->OnLinkLost();
    EXPECT_EQ(frame->progressClosed, 1);
    EXPECT_FALSE(g_bQueuedJob);
    EXPECT_FALSE(g_bAwaitingQueuedAnswer);
    EXPECT_FALSE(g_bSendNextQueued);
    EXPECT_EQ(g_anCommandQueue[0], 0);
    EXPECT_EQ(g_nLinkState, LINK_PREPARE);
    EXPECT_EQ(frame->connectWaitClosed, 1);
    EXPECT_EQ(frame->toolWindowsClosed, 1);
    EXPECT_EQ(frame->linkLostNotices, 1);
    EXPECT_FALSE(frame->m_bPendingActive);
    EXPECT_EQ(frame->m_anPendingCodes[0], 0);
    EXPECT_EQ(g_pInstrument->m_astrValue[3], "");
    EXPECT_TRUE(g_bIdentityReadChain);

    frame->OnLinkLost();
    EXPECT_EQ(frame->linkLostNotices, 1);
    // Only the notice is held back on a repeated loss; the tool windows are closed each time.
    EXPECT_EQ(frame->toolWindowsClosed, 2);
}

TEST_F(JobControlTest, LinkLossDuringADownloadOrASearch)
{
    g_bMemoryDownloadActive = TRUE;
    frame->m_pDownloadProgressDlg = FakeWindow<CDownloadProgressDlg>();
    frame->OnLinkLost();
    EXPECT_EQ(frame->downloadDlgClosed, 1);
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_FALSE(frame->m_bDownloadAbort);

    g_bSearchLinkParams = TRUE;
    frame->m_pAlarmWnd = FakeWindow<CAlarmWarnDlg>();
    // The notice from the first loss still counts as open here, yet the search flag and the alarm
    // window are dealt with all the same.
    frame->OnLinkLost();
    EXPECT_FALSE(g_bSearchLinkParams);
    EXPECT_EQ(frame->alarmClosed, 1);
}

// ---- reading formats ----

class ReadingFormatLearnTest : public JobControlTest {
protected:
    // The instrument keeps a raw pointer to the table, so the entries are held in a fixture member
    // and not in a local of the test. The first number of an entry is the code that indexes
    // m_astrValue.
    void UseCaptions(std::vector<CaptionEntry> entries)
    {
        captions = std::move(entries);
        savedTable = g_pInstrument->m_pCaptionTable;
        savedCount = g_pInstrument->m_nCaptionCount;
        g_pInstrument->m_pCaptionTable = captions.data();
        g_pInstrument->m_nCaptionCount = static_cast<int>(captions.size());
    }
    void TearDown() override
    {
        if (g_pInstrument && !captions.empty()) {
            g_pInstrument->m_pCaptionTable = savedTable;
            g_pInstrument->m_nCaptionCount = savedCount;
        }
        JobControlTest::TearDown();
    }
    std::vector<CaptionEntry> captions;
    CaptionEntry* savedTable = nullptr;
    int savedCount = 0;
};

TEST_F(ReadingFormatLearnTest, PlainReadingsSkipTheFirstCaptionAndTheNoValueText)
{
    UseCaptions({{1, 0}, {3, 0}, {4, 0}, {12, 0}});
    // A perfectly readable value, so a digit count of 0 for code 1 can only come from skipping the
    // first entry.
    g_pInstrument->m_astrValue[1] = "999.9 ";
    g_pInstrument->m_astrValue[3] = "230.1 ";
    g_pInstrument->m_astrValue[4] = "#########";
    g_pInstrument->m_astrValue[12] = "12.345k";
    frame->LearnReadingFormats();
    const CReadingFormat* f = g_pInstrument->m_pReadingFormat;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetDigitCount(1), 0); // first entry skipped
    // "230.1 " has four digits, three of them before the point, and its last character is the
    // prefix, here a blank. "12.345k" gives the prefix k in the same way.
    EXPECT_EQ(f->GetDigitCount(3), 4);
    EXPECT_EQ(f->GetIntegerDigits(3, -1), 3);
    EXPECT_EQ(f->GetPrefix(3, -1), ' ');
    EXPECT_EQ(f->GetDigitCount(4), 0);
    EXPECT_EQ(f->GetPrefix(12, -1), 'k');
    // Part -1 asks for the plain format of a code, 0 and up for the parts of a split field. A
    // plain reading fills only the former.
    EXPECT_EQ(f->GetPrefix(12, 0), 0); // learned as a plain reading

    // A one-entry table learns nothing, and the old table is gone.
    UseCaptions({{3, 0}});
    frame->LearnReadingFormats();
    ASSERT_NE(g_pInstrument->m_pReadingFormat, nullptr);
    // The value of code 3 is still "230.1 " and gave 4 digits before. Now code 3 is the first
    // entry, so it is skipped, and 0 also shows that the earlier result was not carried over.
    EXPECT_EQ(g_pInstrument->m_pReadingFormat->GetDigitCount(3), 0);
}

TEST_F(ReadingFormatLearnTest, Hvl2400SplitsPerOrderFieldsIntoSixteenParts)
{
    SetModel("HVL 2400", "TXA000123", "1.20");
    UseCaptions({{0, 0}, {35, 0}, {8, 0}});
    // Code 35: 130 characters, 16 parts of 8; the last 2 are left over.
    std::string field;
    // Both halves have six digits but differ in prefix and point position, so a part cut at the
    // wrong offset would show up: 130 / 16 gives 8 characters per part.
    for (int j = 0; j < 16; ++j)
        field += j < 8 ? "1234.56k" : "12.3456M";
    g_pInstrument->m_astrValue[35] = (field + "99").c_str();
    // Code 8 continues in the field of code 7: 16 parts of 4.
    g_pInstrument->m_astrValue[8] = "1.2 1.2 1.2 1.2 1.2 1.2 1.2 1.2 ";
    g_pInstrument->m_astrValue[7] = "12.G12.G12.G12.G12.G12.G12.G12.G";
    frame->LearnReadingFormats();
    const CReadingFormat* f = g_pInstrument->m_pReadingFormat;
    ASSERT_NE(f, nullptr);
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(f->GetPrefix(35, j), j < 8 ? 'k' : 'M') << j;
        EXPECT_EQ(f->GetIntegerDigits(35, j), j < 8 ? 4 : 2) << j;
    }
    EXPECT_EQ(f->GetDigitCount(35), 6); // the entry holds the last part learned
    // The two fields hold 32 characters each, 64 together, or 16 parts of 4. The last part is
    // "12.G" from the field of code 7, so G and two integer digits prove that this field was read
    // as the second half of code 8.
    EXPECT_EQ(f->GetPrefix(8, -1), 'G');
    EXPECT_EQ(f->GetIntegerDigits(8, -1), 2);
}

} // namespace
} // namespace korvane::test
