/*
 * Checks which command the poller sends next, given the instrument's serial number, release,
 * protocol and options. The choice is a state machine whose state is the global g_nNextCommand:
 * each call reads the previous command there and leaves the next one in its place, so a test seeds
 * it, calls the frame and reads it back. The parameterized cases follow whole cycles per
 * instrument family, and the single tests cover identification, the schedule walk and the two
 * dialog turns. The dialog turns run after the normal choice and may replace its result.
 */
#include <gtest/gtest.h>

#include <vector>

#include "EngineTestFrame.h"
#include "state/EngineCommand.h"
#include "instrument/Identity.h"

namespace {

// The instrument record and the next command are globals, while the frame is built anew for each
// test. A test that depends on a record field or a starting command should therefore set it
// itself.
class PollingChoiceTest : public ::testing::Test {
protected:
    // Makes the record look like a selected, identified instrument.
    void Select(const char* serial, const char* release, BOOL modbus = FALSE)
    {
        CInstrument& instr = *g_pInstrument;
        instr.m_strRelease = release;
        instr.m_strSerialNumber = serial;
        // The model name is derived from the serial number, so a test that wants a different model
        // has to overwrite m_strModel after this call.
        instr.m_strModel = ModelNameFromIdCode(serial);
        frame.m_bModbus = modbus;
    }

    // The commands chosen one after another, starting after `start`.
    std::vector<int> Cycle(int start, int steps)
    {
        // The seed plays the part of the command sent last; it is not part of the returned list.
        g_nNextCommand = start;
        std::vector<int> out;
        for (int i = 0; i < steps; ++i) {
            // The result stays in g_nNextCommand and is the input of the next round, which is what
            // turns single choices into a cycle.
            frame.ChoosePollCommand();
            out.push_back(g_nNextCommand);
        }
        return out;
    }

    EngineTestFrame frame;
};

// One row of the cycle table: the instrument to set up, the command to start from and the commands
// that must follow.
struct CycleCase {
    // Becomes the last part of the test name, so it must be unique in the table and hold only
    // characters that GoogleTest accepts there.
    const char* name;
    const char* serial;
    const char* release;
    BOOL modbus;
    int inputs; // input channels of the I/O list
    int start;
    // Its length also sets the number of steps. Repeating the first command at the end of a row
    // proves that the cycle closes.
    std::vector<int> expected;
};

// Joins the helpers of the plain fixture with the table parameter, so both kinds of test share
// Select and Cycle.
class PollingCycleTest : public PollingChoiceTest, public ::testing::WithParamInterface<CycleCase> {};

} // namespace

TEST_P(PollingCycleTest, FollowsTheFamilyCycle)
{
    const CycleCase& c = GetParam();
    Select(c.serial, c.release, c.modbus);
    // Adds one entry per wanted input channel, with channels counted from 1. The count matters for
    // a KDX 520: at release 2.10 the cycle from 59 starts with 185 when there are inputs and with
    // 265 when there are none.
    for (int i = 0; i < c.inputs; ++i)
        g_pInstrument->m_ioModules.Add(1, 2, 1, i + 1);
    EXPECT_EQ(Cycle(c.start, static_cast<int>(c.expected.size())), c.expected);
}

// Rows of one model with neighbouring releases pin the release limits. A KDX 50 polls 152 after
// 110 with "1.14B", but neither "1.13B" nor "1.14" does, so both the number and the letter count.
// Rows that differ only in the protocol flag, such as the two for the KDX 7300, show that Modbus
// has its own cycle.
INSTANTIATE_TEST_SUITE_P(
    Families, PollingCycleTest,
    ::testing::Values(
        CycleCase{"Kdx500", "P00A00001", "2.00", FALSE, 0, 0, {37, 37}},
        CycleCase{"Kdx500Rel300", "P00A00001", "3.00", FALSE, 0, 0, {100, 100}},
        CycleCase{"Kdx530Rel300", "N00A00001", "3.10", FALSE, 0, 59, {100}},
        CycleCase{"Rzv514", "E00A00001", "3.10", FALSE, 0, 0, {37}},
        CycleCase{"Hvl7100", "D00A00001", "1.00", FALSE, 0, 0, {90, 90}},
        CycleCase{"Kdx9201", "W00A00001", "5.10", FALSE, 0, 59, {59, 59}},
        CycleCase{"Kdx9300Rel200", "W00H00001", "2.00", FALSE, 0, 59, {265, 235, 59, 265}},
        CycleCase{"Kdx9300Rel150", "W00H00001", "1.50", FALSE, 0, 59, {59, 59}},
        CycleCase{"Kdx9200Rel410AfterRelease", "W00A00001", "4.10", FALSE, 0, 27, {0, 0}},
        CycleCase{"Kdx9200Rel410Modbus", "W00A00001", "4.10", TRUE, 0, 27, {0, 0}},
        CycleCase{"Kdx7300Modbus", "Z00H00001", "2.00", TRUE, 0, 59, {213, 214, 215, 59, 213}},
        CycleCase{"Kdx7300Native", "Z00H00001", "2.00", FALSE, 0, 59, {265, 235, 59, 265}},
        CycleCase{"Kdx7300NativeRel150", "Z00H00001", "1.50", FALSE, 0, 59, {59}},
        CycleCase{"Kdx7110Modbus", "Z00A00001", "2.00", TRUE, 0, 59, {59, 59}},
        CycleCase{"Kdx8400", "T00A00001", "1.00", TRUE, 0, 0, {59}},
        CycleCase{"SerialIXModbus", "I00X00001", "1.00", TRUE, 0, 0, {213, 214, 215, 219, 59, 213}},
        CycleCase{"SerialIXNative", "I00X00001", "1.00", FALSE, 0, 213, {59, 59}},
        CycleCase{"SerialIZModbus", "I00Z00001", "1.00", TRUE, 0, 0, {213, 214, 59, 213}},
        CycleCase{"Kdx526Rel210", "R00I00001", "2.10", FALSE, 0, 59, {265, 235, 243, 294, 59}},
        CycleCase{"Kdx526Rel200", "R00I00001", "2.00", FALSE, 0, 59, {265, 235, 243, 111, 59}},
        CycleCase{"Kdx526Rel150", "R00I00001", "1.50", FALSE, 0, 59, {205, 111, 59}},
        CycleCase{"Kdx7140Rel200", "Z00I00001", "2.00", FALSE, 0, 59, {265, 235, 243, 294, 59}},
        CycleCase{"Kdx481Rel200", "Q00I00001", "2.00", FALSE, 0, 59, {265, 235, 243, 111, 59}},
        CycleCase{"Kdx520Rel210Inputs", "P00I00001", "2.10", FALSE, 2, 59, {185, 265, 243, 111, 59}},
        CycleCase{"Kdx520Rel210", "P00I00001", "2.10", FALSE, 0, 59, {265, 243, 111, 59}},
        CycleCase{"Kdx520Rel200Inputs", "P00I00001", "2.00", FALSE, 1, 59, {185, 205, 111, 59}},
        CycleCase{"Kdx520Rel150", "P00I00001", "1.50", FALSE, 0, 59, {111, 59}},
        CycleCase{"Kdx526ModbusRel200", "R00I00001", "2.00", TRUE, 0, 59, {213, 214, 215, 59}},
        CycleCase{"Kdx526ModbusRel150", "R00I00001", "1.50", TRUE, 0, 59, {111, 213, 214, 215, 59}},
        CycleCase{"Kdx50Rel114WithB", "Q00A00001", "1.14B", FALSE, 0, 0, {106, 107, 108, 109, 110, 152, 111, 106}},
        CycleCase{"Kdx50Rel113WithB", "Q00A00001", "1.13B", FALSE, 0, 0, {106, 107, 108, 109, 110, 111, 106}},
        CycleCase{"Kdx50Rel114", "Q00A00001", "1.14", FALSE, 0, 0, {106, 107, 108, 109, 110, 111, 106}},
        CycleCase{"Kdx58X", "J00A00001", "1.00", FALSE, 0, 111, {106, 107}},
        CycleCase{"Kdx40", "R00A00001", "1.00", FALSE, 0, 59, {106}},
        CycleCase{"Hvl2400Native", "K00A00001", "1.00", FALSE, 0, 59, {0, 0}}),
    [](const ::testing::TestParamInfo<CycleCase>& info) { return info.param.name; });

TEST_F(PollingChoiceTest, UnidentifiedModelPollsTheIdentification)
{
    // Without a serial number the choice is 55 on either protocol, whatever was sent before.
    Select("", "", FALSE);
    EXPECT_EQ(Cycle(59, 1), std::vector<int>{55});
    Select("", "", TRUE);
    EXPECT_EQ(Cycle(59, 1), std::vector<int>{55});
}

TEST_F(PollingChoiceTest, UnknownModelOnModbusAsksForTheSerialNumber)
{
    Select("X00A00001", "1.00", TRUE);
    // Replaces the name Select derived, so that the model matches no family while the serial
    // number is still present.
    g_pInstrument->m_strModel = "SOMETHING";
    EXPECT_EQ(Cycle(59, 1), std::vector<int>{0});
    // The serial number alone decides here: with it the unknown model gets 0, without it 55.
    g_pInstrument->m_strSerialNumber.Empty();
    EXPECT_EQ(Cycle(59, 1), std::vector<int>{55});
}

TEST_F(PollingChoiceTest, KdxLetterFamilyTestRenamesTheModel)
{
    Select("I00Y00001", "1.00", FALSE);
    // The choice also has a side effect on the record: afterwards the model name must read "KDX
    // 507".
    frame.ChoosePollCommand();
    EXPECT_EQ(g_nNextCommand, 59);
    EXPECT_EQ(g_pInstrument->m_strModel, "KDX 507");
}

TEST_F(PollingChoiceTest, ScheduleWalkStartsAfterLiveReadings)
{
    Select("R00I00001", "2.00", FALSE);
    g_pInstrument->m_bTou5 = 1;
    frame.m_nScheduleFlag = 1;
    // A leftover position from an earlier walk. It has to return to 0, or the new walk would not
    // begin with the first line of the list.
    frame.m_nScheduleLine = 7;
    frame.m_astrScheduleB = {"WD1=1,0800,1", "WD1=2,1200,2"};
    EXPECT_EQ(Cycle(59, 1), std::vector<int>{300});
    EXPECT_EQ(frame.m_nScheduleLine, 0);
    // Command 300 has no fixed text; the schedule line is copied into its slot before it is sent.
    EXPECT_EQ(frame.m_astrCommandText[300], "WD1=1,0800,1");
    EXPECT_EQ(frame.m_nScheduleFlag, 1);
    // The dispatcher sends the rest; a choice after the line goes back to 59.
    EXPECT_EQ(Cycle(300, 1), std::vector<int>{59});
}

TEST_F(PollingChoiceTest, ScheduleFlagWithEmptyListEndsTheWalk)
{
    Select("R00I00001", "2.00", FALSE);
    g_pInstrument->m_bTou5 = 1;
    frame.m_nScheduleFlag = 1;
    // With nothing to send, the flag must be cleared and the normal cycle must go on at once. Slot
    // 300 keeps its old text, which shows that no line was taken from the empty list.
    frame.m_astrScheduleB.clear();
    frame.m_astrCommandText[300] = "previous line";
    EXPECT_EQ(Cycle(59, 4), (std::vector<int>{265, 235, 243, 111}));
    EXPECT_EQ(frame.m_nScheduleFlag, 0);
    EXPECT_EQ(frame.m_astrCommandText[300], "previous line");
}

TEST_F(PollingChoiceTest, ScheduleWaitsWithoutTheFiveBandOption)
{
    Select("R00I00001", "2.00", FALSE);
    g_pInstrument->m_bTou5 = 0;
    frame.m_nScheduleFlag = 1;
    frame.m_astrScheduleB = {"WD1=1,0800,1"};
    EXPECT_EQ(Cycle(59, 1), std::vector<int>{265});
    // The flag stays set, so the request is kept although the normal cycle carries on.
    EXPECT_EQ(frame.m_nScheduleFlag, 1);
}

// The first choice works from the identification code, before a model name is known. The previous
// command and the release still matter: W00H00001 with release 2.00 goes from 59 to 265 but from 0
// to 59, and without a release it stays at 59.
TEST_F(PollingChoiceTest, FirstPollCommandByIdentificationCode)
{
    struct Case {
        const char* serial;
        const char* release;
        int prev;
        int expected;
    };
    const Case cases[] = {
        {"P00A00001", "", 0, 37},    {"E00A00001", "", 0, 37},    {"N00A00001", "", 0, 37},
        {"J00A00001", "", 0, 106},   {"Q00A00001", "", 0, 106},   {"F00A00001", "", 0, 106},
        {"D00A00001", "", 0, 90},    {"W00H00001", "2.00", 59, 265}, {"W00H00001", "2.00", 0, 59},
        {"W00H00001", "", 59, 59},   {"W00A00001", "5.10", 59, 59}, {"Z00H00001", "2.00", 59, 265},
        {"Z00J00001", "2.00", 265, 235}, {"Z00A00001", "2.00", 59, 59}, {"G00X00001", "", 0, 59},
        {"F00100001", "", 0, 59},    {"I00Y00001", "", 0, 59},    {"I00Z00001", "", 0, 59},
        {"T00A00001", "", 0, 59},    {"P00I00001", "", 0, 59},    {"R00I00001", "", 0, 59},
        {"Q00M00001", "", 0, 59},    {"R00A00001", "", 0, 106},   {"W00A00001", "4.10", 59, 0},
        {"X00A00001", "", 59, 0},    {"I00A00001", "", 59, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        g_pInstrument->m_strRelease = c.release;
        // Emptied before the call and checked after it, so the command cannot come from a model
        // name and the call must not fill one in.
        g_pInstrument->m_strModel.Empty();
        g_nNextCommand = c.prev;
        frame.ChooseFirstPollCommand(c.serial);
        EXPECT_EQ(g_nNextCommand, c.expected);
        EXPECT_EQ(g_pInstrument->m_strSerialNumber, c.serial);
        EXPECT_EQ(g_pInstrument->m_strModel, "");
    }
}

TEST_F(PollingChoiceTest, FirstPollCommandKeepsThePreviousOneForAShortCode)
{
    g_nNextCommand = 213;
    // Eight characters, one fewer than the codes above. The text is still stored as the serial
    // number, but the command is left as it was.
    frame.ChooseFirstPollCommand("P00A0000");
    EXPECT_EQ(g_nNextCommand, 213);
    EXPECT_EQ(g_pInstrument->m_strSerialNumber, "P00A0000");
}

TEST_F(PollingChoiceTest, ClockTurnOfTheProgrammingDialog)
{
    Select("D00A00001", "1.00"); // HVL 7100: built-in memory
    g_nNextCommand = 90;
    frame.PollClockForProgrammingDialog();
    EXPECT_EQ(g_nNextCommand, 90); // no dialog open

    // The clock turn needs three things at once: an open programming dialog, a clock that is not
    // being edited and an instrument with memory. Each step below takes one of them away in turn.
    frame.m_pProgrInstrDlg = FakeDialog<CProgrInstrDlg>();
    frame.PollClockForProgrammingDialog();
    EXPECT_EQ(g_nNextCommand, 89);

    g_nNextCommand = 90;
    // While the user edits the clock, polling it could overwrite the entry, so 90 must stay.
    frame.bClockEdited = TRUE;
    frame.PollClockForProgrammingDialog();
    EXPECT_EQ(g_nNextCommand, 90);

    frame.bClockEdited = FALSE;
    Select("R00A00001", "1.00"); // KDX 40 without memory
    frame.PollClockForProgrammingDialog();
    EXPECT_EQ(g_nNextCommand, 90);
}

TEST_F(PollingChoiceTest, DataTypeTurnOfTheDownload)
{
    Select("W00H00001", "2.00");
    // "RF" lets the data type be asked for; with "RD", at the end of this test, the same open
    // dialog leaves 59 alone.
    g_pInstrument->m_strMemoryTypes = "RF";
    g_nNextCommand = 59;
    frame.PollDataTypeForDownload();
    EXPECT_EQ(g_nNextCommand, 59); // neither dialog nor request

    // An automatic download request is enough without a dialog, and the open dialog further down
    // is enough without a request.
    g_pInstrument->m_bAutoDownloadRequest = 1;
    frame.PollDataTypeForDownload();
    EXPECT_EQ(g_nNextCommand, 98);

    g_nNextCommand = 59;
    g_pInstrument->m_bAutoDownloadRequest = 0;
    frame.m_pRamDownloadDlg = FakeDialog<CRamDownloadDlg>();
    frame.PollDataTypeForDownload();
    EXPECT_EQ(g_nNextCommand, 98);

    g_nNextCommand = 59;
    g_pInstrument->m_strMemoryTypes = "RD";
    frame.PollDataTypeForDownload();
    EXPECT_EQ(g_nNextCommand, 59);
}

TEST_F(PollingChoiceTest, DataTypeWinsOverTheClockAfterLiveReadings)
{
    Select("W00H00001", "2.00");
    g_pInstrument->m_strMemoryTypes = "RF";
    frame.m_pRamDownloadDlg = FakeDialog<CRamDownloadDlg>();
    frame.m_pProgrInstrDlg = FakeDialog<CProgrInstrDlg>();
    g_nNextCommand = 59;
    // The order of the three calls is what is tested. The clock turn replaces the normal choice
    // with 89, then the data type turn replaces that with 98; with the last two swapped, this test
    // would no longer show which one wins.
    frame.ChoosePollCommand();
    frame.PollClockForProgrammingDialog();
    EXPECT_EQ(g_nNextCommand, 89);
    frame.PollDataTypeForDownload();
    EXPECT_EQ(g_nNextCommand, 98);
}
