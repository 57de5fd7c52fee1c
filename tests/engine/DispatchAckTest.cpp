// Acknowledgements: queued steps, the serial follow-up, the KDX 9200 refusal,
// download steps and schedule lines.
#include "DispatchTestFrame.h"

namespace korvane::test {
namespace {

// Builds the state of a half-finished job directly in the globals and the frame, without sending
// anything. A test then hands an answer to DispatchPayload and reads from the same state which
// step or command comes next.
class AckTest : public DispatchTest {
protected:
    // A job whose step at `answered` (from 0) was just sent.
    void JobAt(std::initializer_list<int> steps, int answered)
    {
        int i = 0;
        for (int step : steps) {
            g_anCommandQueue[i] = step;
            // Captions count from 1 while queue positions count from 0, so the step at position 1
            // is "Step 2" in a refusal message.
            frame->m_astrQueueCaption[i] = FormatC("Step %d", i + 1);
            ++i;
        }
        g_bQueuedJob = TRUE;
        // The position is that of the next step to send, one past the step being answered. A step
        // that is done leaves it alone, and one to be repeated moves it back by one.
        g_nQueuePos = answered + 1;
        g_bAwaitingQueuedAnswer = TRUE;
    }

    // [section] key of the settings file, read by another INI reader.
    static std::string ReadBack(const char* section, const char* key)
    {
        std::string out;
        const std::string script = "import configparser,sys\n"
                                   "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
                                   "c.optionxform=str\n"
                                   "c.read(sys.argv[1])\n"
                                   "print(c.get(sys.argv[2],sys.argv[3],fallback='<none>'),end='')\n";
        // A separate process sees only what has reached the file on disk. After "-c" and the
        // script, the path is sys.argv[1], followed by section and key.
        RunProgram({"/usr/bin/python3", "-c", script, ProfilePath(), section, key}, &out);
        return out;
    }
};

TEST_F(AckTest, DoneSerialWriteMakesTheLocalPortFollow)
{
    Select("TXA000123", "2.15");
    // The instrument's settings (7 and 1) differ from the local port's (5 and 0) in both values,
    // so a copy from one section to the other is visible.
    WriteProfileInt("PROGR INSTR", "Baud", 7);
    WriteProfileInt("PROGR INSTR", "Parity", 1);
    WriteProfileInt("COM", "Baud", 5);
    WriteProfileInt("COM", "Parity", 0);

    // A different write comes first: its "E000" must leave the port settings as they are.
    JobAt({CMD_W90, CMD_W92}, 0);
    DispatchPayload(CMD_W90, "E000");
    EXPECT_EQ(ReadBack("COM", "Baud"), "5");
    EXPECT_EQ(g_nQueuePos, 1);

    JobAt({CMD_W80, CMD_W92}, 0);
    DispatchPayload(CMD_W80, "E000");
    EXPECT_EQ(ReadBack("COM", "Baud"), "7");
    EXPECT_EQ(ReadBack("COM", "Parity"), "1");
    EXPECT_EQ(frame->m_nBaudIndex, 7);
    EXPECT_EQ(g_nQueuePos, 1); // the keep-alive releases the next step
    EXPECT_TRUE(g_bAwaitingQueuedAnswer);
}

// The local port follows only the instrument's "E000" to the queued write
// of its serial settings: the step just sent wrote "W80=" and the answer is
// that request's. Jobs lend their steps any slot, with texts of their own.
TEST_F(AckTest, OnlyTheAnswerToTheSerialSettingsWriteMovesThePort)
{
    struct Case {
        const char* what;
        int slot;          // the step's command slot
        const char* text;  // what the step sent
        int answered;      // the command the answer is dispatched for
        const char* answer;
        bool follows;
    } cases[] = {
        {"Send all: the serial write done", CMD_W80, "W80=19200,E,8,1", CMD_W80, "E000", true},
        {"the serial write in another slot", CMD_W90, "W80=19200,E,8,1", CMD_W90, "E000", true},
        {"the serial write refused", CMD_W80, "W80=19200,E,8,1", CMD_W80, "E001", false},
        {"a time band sent in slot 1", CMD_W80, "WD1=1000000000", CMD_W80, "E000", false},
        {"another write in slot 1", CMD_W80, "W90=0100", CMD_W80, "E000", false},
        {"a read answered like a write after the serial write", CMD_W80, "W80=19200,E,8,1", CMD_R60, "E000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select("TXA000123", "2.15");
        // An earlier case may have moved the port, so the file and the frame are both put back to
        // 5 and 0 before each one.
        WriteProfileInt("PROGR INSTR", "Baud", 7);
        WriteProfileInt("PROGR INSTR", "Parity", 1);
        WriteProfileInt("COM", "Baud", 5);
        WriteProfileInt("COM", "Parity", 0);
        frame->m_nBaudIndex = 5;
        frame->m_nParity = 0;
        // Clears the text an earlier case left in its slot. It has to come before the next line,
        // because a fill would put the default "W80=" back over the text of this case.
        frame->FillCommandTable();
        frame->m_astrCommandText[c.slot] = c.text;
        JobAt({c.slot, CMD_W92}, 0);
        DispatchPayload(c.answered, c.answer);
        EXPECT_EQ(ReadBack("COM", "Baud"), c.follows ? "7" : "5");
        EXPECT_EQ(ReadBack("COM", "Parity"), c.follows ? "1" : "0");
        EXPECT_EQ(frame->m_nBaudIndex, c.follows ? 7 : 5);
    }
}

TEST_F(AckTest, SerialSettingsOutsideThePortTablesAreNotFollowed)
{
    Select("TXA000123", "2.15");
    // Both values are out of range, one above and one below. The port must stay at 5 and 0, which
    // this test does not set itself.
    WriteProfileInt("PROGR INSTR", "Baud", 42);
    WriteProfileInt("PROGR INSTR", "Parity", -3);
    JobAt({CMD_W80}, 0);
    DispatchPayload(CMD_W80, "E000");
    EXPECT_EQ(frame->m_nBaudIndex, 5);
    EXPECT_EQ(frame->m_nParity, 0);
}

TEST_F(AckTest, StepsNotDoneAreSentAgain)
{
    Select("TXA000123", "2.15");
    struct Case {
        int step;
        const char* answer;
        int queuePos;
    } cases[] = {
        {CMD_W9C, "E001", 2}, // done for 71 only
        {CMD_W90, "E001", 1},
        {CMD_W9C, "E002", 1},
        {CMD_W90, "E00", 1},
        {CMD_W90, "E", 1},
        {CMD_W90, "E008", 1}, // refused by a model without the box: repeated
    };
    for (const Case& c : cases) {
        // The answered step is the middle one, so the position starts at 2: still 2 means done, 1
        // means the step goes out again. Incomplete answers such as "E00" count as not done.
        JobAt({CMD_W92, c.step, CMD_W98}, 1);
        DispatchPayload(c.step, c.answer);
        EXPECT_EQ(g_nQueuePos, c.queuePos) << c.step << " " << c.answer;
    }
    // An answer before the first step went out is not a step's.
    JobAt({CMD_W92}, -1);
    DispatchPayload(CMD_W92, "E002");
    // With nothing sent yet there is no step to go back to, so the position must not drop to -1.
    EXPECT_EQ(g_nQueuePos, 0);
    EXPECT_TRUE(frame->astrRefusals.empty());
}

TEST_F(AckTest, Kdx9200From301RefusalPausesTheLinkAndNamesTheStep)
{
    // The "@" in the text is where the caption of the refused step goes.
    SetLangStringTable({{60241, "Refused: @ (see manual)"}});
    Select("W1AA12345", "3.01");
    JobAt({CMD_W90, CMD_W92, CMD_W98}, 1);
    DispatchPayload(CMD_W92, "E008");
    ASSERT_EQ(frame->astrRefusals.size(), 1u);
    EXPECT_EQ(frame->astrRefusals[0], "Refused: Step 2 (see manual)");
    EXPECT_TRUE(frame->m_bLinkPaused);
    EXPECT_EQ(g_nQueuePos, 2); // neither repeated nor marked

    // The same instrument type one version lower: here "E008" is an ordinary failure, so the step
    // is repeated and the link stays up.
    Select("W1AA12345", "3.00");
    frame->m_bLinkPaused = FALSE;
    JobAt({CMD_W90, CMD_W92}, 1);
    DispatchPayload(CMD_W92, "E008");
    EXPECT_EQ(g_nQueuePos, 1);
    EXPECT_FALSE(frame->m_bLinkPaused);

    Select("W1AH12345", "3.05"); // KDX 9300
    JobAt({CMD_W90, CMD_W92}, 1);
    DispatchPayload(CMD_W92, "E008");
    EXPECT_EQ(g_nQueuePos, 1);
    // Still the one message from the first part; neither of the later refusals added another.
    EXPECT_EQ(frame->astrRefusals.size(), 1u);
}

TEST_F(AckTest, DownloadStepsChooseTheNextRead)
{
    Select("TXA000123", "2.15");
    // The expected read after CMD_W86_00 is the command set here. The two W9D slots hold the same
    // text yet lead to different reads, so the slot number decides, not the text. CMD_W90 is no
    // download step and leaves the next command alone.
    frame->m_nResumeCommand = CMD_R51;
    struct Case {
        int write;
        int next;
    } cases[] = {
        {CMD_W86_00, CMD_R51}, {CMD_W8B_00, CMD_R53}, {CMD_W88_00, CMD_R59},
        {CMD_W9D_00, CMD_R57}, {CMD_W9D_00_95, CMD_R5B}, {CMD_W90, CMD_W90},
    };
    for (const Case& c : cases) {
        g_bMemoryDownloadActive = TRUE;
        g_nNextCommand = c.write;
        DispatchPayload(c.write, "E000");
        EXPECT_EQ(g_nNextCommand, c.next) << c.write;
        // The "E000" above may have changed the next command, so the write is put back before its
        // refusal is tried.
        g_nNextCommand = c.write;
        DispatchPayload(c.write, "E004"); // refused: sent again
        EXPECT_EQ(g_nNextCommand, c.write) << c.write;
    }
    // The download flag is still TRUE from the last round of the loop, so it is this answer that
    // clears it.
    g_nNextCommand = CMD_W87_00;
    DispatchPayload(CMD_W87_00, "E000");
    EXPECT_FALSE(g_bMemoryDownloadActive);
}

TEST_F(AckTest, Kdx9300PutsTheNextReadAsideForTheDataTypeRead)
{
    Select("W1AH12345", "3.05");
    g_bMemoryDownloadActive = TRUE;
    g_nNextCommand = CMD_W8B_00;
    DispatchPayload(CMD_W8B_00, "E000");
    EXPECT_EQ(g_nNextCommand, CMD_R94);
    // The read that would have come next is kept here while CMD_R94 goes first.
    EXPECT_EQ(g_pInstrument->m_nSavedCommand, CMD_R53);
    // The detour comes once in ten answers: the first takes it, the next nine go straight to
    // CMD_R53, and the eleventh takes it again.
    for (int i = 0; i < 9; ++i) {
        g_nNextCommand = CMD_W8B_00;
        DispatchPayload(CMD_W8B_00, "E000");
        EXPECT_EQ(g_nNextCommand, CMD_R53) << i;
    }
    g_nNextCommand = CMD_W8B_00;
    DispatchPayload(CMD_W8B_00, "E000");
    EXPECT_EQ(g_nNextCommand, CMD_R94);
}

TEST_F(AckTest, ScheduleGoesOutLineByLineThenPollingResumes)
{
    Select("RXAI00001", "2.10");
    frame->m_astrScheduleB = {"WD9.0=line1", "WD9.0=line2", "WD9.0=line3"};
    frame->m_nScheduleFlag = 1;
    frame->m_nScheduleLine = 0;
    frame->m_astrCommandText[CMD_SCHEDULE_LINE] = frame->m_astrScheduleB[0];
    frame->m_pScheduleDlg = FakeDialog<CScheduleDlg>();
    g_nNextCommand = CMD_SCHEDULE_LINE;
    std::vector<CString> sent;
    for (int i = 0; i < 3; ++i) {
        // Recorded before the answer, because each "E000" puts the following line into the slot.
        sent.push_back(frame->m_astrCommandText[CMD_SCHEDULE_LINE]);
        DispatchPayload(CMD_SCHEDULE_LINE, "E000");
    }
    EXPECT_EQ(sent, frame->m_astrScheduleB);
    EXPECT_EQ(g_nNextCommand, CMD_R3D);
    EXPECT_EQ(frame->m_nScheduleFlag, 0);
    // The count of lines taken is reported after each one, and a final 0 marks the end of the
    // send.
    EXPECT_EQ(frame->anScheduleProgress, (std::vector<int> {1, 2, 3, 0}));
    EXPECT_TRUE(frame->anScheduleFailures.empty());
}

TEST_F(AckTest, ARefusedScheduleLineStopsTheSend)
{
    Select("RXAI00001", "2.10");
    frame->m_astrScheduleB = {"WD9.0=line1", "WD9.0=line2", "WD9.0=line3"};
    frame->m_nScheduleFlag = 1;
    frame->m_nScheduleLine = 0;
    frame->m_astrCommandText[CMD_SCHEDULE_LINE] = frame->m_astrScheduleB[0];
    frame->m_pScheduleDlg = FakeDialog<CScheduleDlg>();
    g_nNextCommand = CMD_SCHEDULE_LINE;
    DispatchPayload(CMD_SCHEDULE_LINE, "E000");
    // Answers the second line, so the third is never put forward and polling resumes at once.
    DispatchPayload(CMD_SCHEDULE_LINE, "E003");
    EXPECT_EQ(g_nNextCommand, CMD_R3D);
    EXPECT_EQ(frame->m_nScheduleFlag, 0);
    EXPECT_EQ(frame->m_nScheduleLine, 1); // the refused line is not counted
    EXPECT_EQ(frame->anScheduleProgress, (std::vector<int> {1, 0}));
    // The failure is reported with 1, which is both the number of lines taken and the position,
    // from 0, of the refused line. The instrument's answer is passed along with it.
    EXPECT_EQ(frame->anScheduleFailures, (std::vector<int> {1}));
    EXPECT_EQ(frame->astrScheduleFailureAnswers, (std::vector<CString> {"E003"}));
}

} // namespace
} // namespace korvane::test
