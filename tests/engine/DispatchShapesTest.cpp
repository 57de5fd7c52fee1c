// The handlers given the answer shapes their reads now take: padding, other
// lengths, characters the handler does not read. Each must do what it does
// with the plain shape, or fall back as it falls back.
#include <string>

#include "DispatchTestFrame.h"

#include "setup/timebands/Schedule.h"

namespace korvane::test {
namespace {

class ShapesFrame : public DispatchTestFrame {
public:
    void OpenScheduleDialog() override { anScheduleLines.push_back(static_cast<int>(m_astrScheduleA.size())); }
    void CloseAlarmWnd() override { m_pAlarmWnd = nullptr; }
    std::vector<int> anScheduleLines;
};

class ShapesTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        frame.reset(); // one main-frame state at a time
        shapes = new ShapesFrame;
        frame.reset(shapes);
        frame->m_nPollPeriodMs = 5000;
        frame->m_bLinkPaused = FALSE;
    }
    ShapesFrame* shapes = nullptr;
};

// Register 0x7F of a KDX 40 read as the last step of its connection:
// character 2 is not used, so a blank or a letter there changes nothing.
TEST_F(ShapesTest, TheOutputsRegisterIgnoresItsUnusedCharacter)
{
    for (const char* value : {"2100", "21 0", "21A0"}) {
        Select("RAAA00001", "1.00"); // KDX 40
        frame->ClearPendingCodes();
        frame->m_bPendingActive = TRUE;
        g_pInstrument->m_bConnected = 0;
        g_pInstrument->m_nWiringMode = 3;
        frame->m_pConnectWaitDlg = FakeDialog<CConnectWaitDlg>();
        DispatchPayload(CMD_R7F, value);
        EXPECT_EQ(g_pInstrument->m_nWiringMode, 7) << value;
        EXPECT_EQ(GetProfileInt("PROGR INSTR", "WiringMode", -1), 1) << value;
        EXPECT_EQ(frame->m_anPendingCodes[0], 120) << value;
        EXPECT_EQ(frame->m_anPendingCodes[1], 118) << value;
        EXPECT_EQ(frame->m_anPendingCodes[2], 0) << value;
        // The connection is complete.
        EXPECT_TRUE(g_pInstrument->m_bConnected) << value;
        EXPECT_EQ(frame->m_pConnectWaitDlg, nullptr) << value;
    }
}

// Day records padded with "#" are kept as received; the schedule takes
// each line up to its first "#", so the days are those of unpadded lines.
TEST_F(ShapesTest, PaddedScheduleRecordsGiveTheDaysOfUnpaddedOnes)
{
    const std::vector<std::string> plain = {"1,1,0501" + std::string(76, '0'), "0115" "01060001" "02220002",
                                            "0301" "01000003"};
    auto read = [this](const std::vector<std::string>& records, const std::string& end) {
        Select("RAAI00001", "2.10");
        frame->m_astrTimeBandAnswer.clear();
        for (int n = 1; n <= 121; ++n)
            frame->m_astrTimeBandAnswer.push_back(FormatC("RD1.%03d", n));
        frame->m_astrScheduleA.clear();
        frame->m_nTimeBandRecord = 0;
        shapes->anScheduleLines.clear();
        for (const std::string& record : records) {
            DispatchPayload(CMD_RD9_299, record);
            EXPECT_EQ(g_nNextCommand, CMD_RD9_299) << record;
        }
        DispatchPayload(CMD_RD9_299, end);
        EXPECT_EQ(g_nNextCommand, CMD_R3D) << end;
        EXPECT_EQ(shapes->anScheduleLines, (std::vector<int> {static_cast<int>(records.size())})) << end;
        CScheduleDayArray days;
        EXPECT_TRUE(days.LoadReceivedLines(&frame->m_astrScheduleA));
        return days;
    };
    std::vector<std::string> padded;
    for (const std::string& record : plain)
        padded.push_back(record + std::string(88 - record.size(), '#'));

    const CScheduleDayArray expected = read(plain, "0000");
    const CScheduleDayArray got = read(padded, "0000" + std::string(84, '#'));
    ASSERT_EQ(expected.size(), 3u); // two schedule starts and one holiday
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i]->m_nKind, expected[i]->m_nKind) << i;
        EXPECT_EQ(got[i]->m_stDate.wMonth, expected[i]->m_stDate.wMonth) << i;
        EXPECT_EQ(got[i]->m_stDate.wDay, expected[i]->m_stDate.wDay) << i;
        EXPECT_TRUE(got[i]->HasSameEntries(*expected[i])) << i;
    }
}

// A block of sample records whose length the handler cannot read is not
// stored: the chain goes on with a single-record read.
TEST_F(ShapesTest, ASampleBlockOfUnreadableRecordsFallsBackToOneRecord)
{
    const std::string stamp = "260315101500";
    const struct {
        std::string block;
        const char* what;
    } cases[] = {
        {"00003" + stamp + "0230.1" + stamp + "0230.2" + stamp + "0230.3", "values of 6 characters"},
        {"00002" + stamp + "0230.12x" + stamp + "0230.12x", "values of 8 characters"},
        {"00003" + stamp + "00230.12" + stamp + "00230.12" + stamp + "00230.12", "records of 20 characters"},
    };
    for (const auto& c : cases) {
        Select("WAAH00001", "3.05"); // KDX 9300
        g_bMemoryDownloadActive = TRUE;
        g_nNextCommand = CMD_R5B;
        DispatchPayload(CMD_R5B, c.block);
        EXPECT_EQ(g_nNextCommand, CMD_R57_57) << c.what;
        EXPECT_TRUE(g_bMemoryDownloadActive) << c.what;
    }
}

// A RAM record of a length its handler does not read: harmonics and sample
// records are read again; the HVL 7100 and two-value energy handlers end
// the download on it.
TEST_F(ShapesTest, ARecordOfAnotherLengthIsReadAgainOrEndsTheDownload)
{
    const std::string harmonics = "000" "150326" "033" + std::string(780, '0');
    const std::string sample = "000" "260315101500" "0230.12" "0001.25" "0049.98" "00.9800";
    const std::string hvlHead = "000150326" "0815" "15";
    const struct {
        const char* serial;
        const char* release;
        int command;
        std::string record;
        bool goesOn; // read again; otherwise the download has ended
        const char* what;
    } cases[] = {
        {"WAAH00001", "3.05", CMD_R53, harmonics.substr(0, 790), true, "harmonics, 790 characters"},
        {"WAAH00001", "3.05", CMD_R53, harmonics + "    ", true, "harmonics, padded to 796"},
        {"WAAH00001", "3.05", CMD_R57_57, sample + "  ", true, "a sample record, padded"},
        {"WAAH00001", "3.05", CMD_R57_57, sample.substr(0, 40), true, "a sample value cut short"},
        {"TXA000123", "2.15", CMD_R57, sample.substr(0, 40), true, "older chain: a sample value cut short"},
        {"DXXA12345", "3.05", CMD_R52, hvlHead + std::string(30, '0'), false, "HVL 7100, five values"},
        {"TXA000123", "2.15", CMD_R51, "000150326" "33" "001.2k" "0000.5" "0", false, "two values, 24 characters"},
    };
    for (const auto& c : cases) {
        Select(c.serial, c.release);
        g_bMemoryDownloadActive = TRUE;
        g_nNextCommand = c.command;
        DispatchPayload(c.command, c.record);
        EXPECT_EQ(static_cast<bool>(g_bMemoryDownloadActive), c.goesOn) << c.what;
        if (c.goesOn)
            EXPECT_EQ(g_nNextCommand, c.command) << c.what;
    }
}

// The identification read: the keep-alive after a queued step takes any
// answer (the code padded, an error code) but a write's "E000", the step's
// own answer come late; the search takes nine characters only and goes on
// past the others.
TEST_F(ShapesTest, TheKeepAliveTakesAnyIdentificationAnswerTheSearchOnlyTheCode)
{
    for (const char* answer : {"W50H00001", "W50H00001  ", "E002", "W00H0000", "OK", "E000"}) {
        const bool released = std::string(answer) != "E000";
        Select("W50H00001", "1.14");
        g_bQueuedJob = g_bAwaitingQueuedAnswer = TRUE;
        g_bSendNextQueued = FALSE;
        DispatchPayload(CMD_R63_55, answer);
        EXPECT_EQ(g_bSendNextQueued != FALSE, released) << answer;
        EXPECT_EQ(g_bAwaitingQueuedAnswer != FALSE, !released) << answer;
    }
    g_bQueuedJob = g_bAwaitingQueuedAnswer = g_bSendNextQueued = FALSE;
    for (const char* answer : {"W50H00001  ", "E000", "W00H000012"}) {
        Select("", "");
        g_bSearchLinkParams = TRUE;
        DispatchPayload(CMD_R63_55, answer);
        EXPECT_TRUE(g_bSearchLinkParams) << answer;
        EXPECT_EQ(g_pInstrument->m_strSerialNumber, "") << answer;
    }
    g_bSearchLinkParams = FALSE;
}

// A memory status of another length, its fields separated by commas, is
// not stored; the read still hands back or resumes the download.
TEST_F(ShapesTest, AMemoryStatusOfAnotherLayoutChangesNothingAndHandsBack)
{
    Select("WAAH00001", "3.05");
    const std::string stored = "1 1 0 0 075.0  100.0  000.0  000.0 ";
    g_pInstrument->m_strDataType = stored.c_str();
    for (const char* status : {"1,1,0,0,075.0,100.0,000.0,000.0", "1,1,0,0"}) {
        g_bMemoryDownloadActive = TRUE;
        g_pInstrument->m_nSavedCommand = CMD_R53;
        g_nNextCommand = CMD_R94;
        DispatchPayload(CMD_R94, status);
        EXPECT_EQ(g_pInstrument->m_strDataType, CString(stored.c_str())) << status;
        EXPECT_EQ(g_nNextCommand, CMD_R53) << status;
    }
}

// The counter reads take the number at positions 0-1.
TEST_F(ShapesTest, ACounterNumberInAFieldOfBlanksIsItsNumber)
{
    Select("DAAA00001", "3.00");
    const struct {
        int command;
        const char* payload;
        const char* key;
        int value;
    } cases[] = {
        {CMD_RAC, "6 ", "Nr. counters", 1},      {CMD_RAC, "08      ", "Nr. counters", 2},
        {CMD_RAC, " 6", "Nr. counters", 1},      {CMD_RAB, "1       ", "Monodirectional", 0},
        {CMD_RAB, "02  ", "Monodirectional", 1},
    };
    for (const auto& c : cases) {
        DispatchPayload(c.command, c.payload);
        EXPECT_EQ(GetProfileInt("PROGR INSTR", c.key, -1), c.value) << c.command << " \"" << c.payload << "\"";
    }
}

// The clock reads hand positions 0-7 to the programming dialog.
TEST_F(ShapesTest, AClockAnswerLongerThanItsFieldsShowsItsFields)
{
    Select("WAAH00001", "3.05");
    g_pInstrument->m_bConnected = 1;
    frame->m_pProgrInstrDlg = FakeDialog<CProgrInstrDlg>();
    DispatchPayload(CMD_R70_88, "24/06/03,2");
    DispatchPayload(CMD_R71_89, "14:05:20    ");
    ASSERT_EQ(frame->astrProgrammingDates.size(), 1u);
    EXPECT_EQ(frame->astrProgrammingDates[0], "24/06/03");
    ASSERT_EQ(frame->astrProgrammingTimes.size(), 1u);
    EXPECT_EQ(frame->astrProgrammingTimes[0], "14:05:20");
    frame->m_pProgrInstrDlg = nullptr;
}

// A code padded behind its four characters is that code.
TEST_F(ShapesTest, APaddedAcknowledgementIsItsCode)
{
    Select("TXA000123", "2.15");
    for (const char* answer : {"E000", "E000  ", "E000####"}) {
        g_bMemoryDownloadActive = TRUE;
        g_nNextCommand = CMD_W9D_00_95;
        DispatchPayload(CMD_W9D_00_95, answer);
        EXPECT_EQ(g_nNextCommand, CMD_R5B) << answer;
    }
    g_bMemoryDownloadActive = TRUE;
    g_nNextCommand = CMD_W9D_00_95;
    DispatchPayload(CMD_W9D_00_95, "E004  "); // refused: sent again
    EXPECT_EQ(g_nNextCommand, CMD_W9D_00_95);
}

// The end code of a chain padded behind it ends the download.
TEST_F(ShapesTest, APaddedEndCodeEndsTheDownload)
{
    const struct {
        int command;
        const char* answer;
    } cases[] = {
        {CMD_R52, "E004      "}, {CMD_R52_001, "E004 XX"}, {CMD_R53, "E006##"},
        {CMD_R57_57, "E007  "},   {CMD_R5B, "E007    "},     {CMD_R59, "E005 "},
    };
    for (const auto& c : cases) {
        Select("WAAH00001", "3.05");
        g_bMemoryDownloadActive = TRUE;
        g_nNextCommand = c.command;
        DispatchPayload(c.command, c.answer);
        EXPECT_FALSE(g_bMemoryDownloadActive) << c.command << " \"" << c.answer << "\"";
    }
}

// A period answer whose hour is no number is stored as received; the
// chain goes on.
TEST_F(ShapesTest, APeriodHourThatIsNoNumberIsStoredAsReceived)
{
    Select("RAAI00001", "2.10");
    DispatchPayload(CMD_RD1_3, "--001" + std::string("08002170031800419005220062300700008"));
    EXPECT_EQ(GetProfileString("Period 3", "Hour 1", "<none>"), "--");
    EXPECT_EQ(GetProfileInt("Period 3", "Fascia 1", -1), 1);
    EXPECT_EQ(g_nNextCommand, CMD_RD1_4);
}

// A read without a handler of its own answered with text: the
// acknowledgement handler finds no code and leaves everything as it was.
TEST_F(ShapesTest, TextAnsweringAReadWithoutAHandlerChangesNothing)
{
    Select("WAAI00001", "2.10");
    g_nNextCommand = CMD_R5F;
    const CString before = ReadFileBytes(ProfilePath()).c_str();
    DispatchPayload(CMD_RUC, "0123.4 5678.9 ABC");
    EXPECT_EQ(g_nNextCommand, CMD_R5F);
    EXPECT_EQ(CString(ReadFileBytes(ProfilePath()).c_str()), before);
    EXPECT_TRUE(g_strAnswer.IsEmpty());
}

} // namespace
} // namespace korvane::test
