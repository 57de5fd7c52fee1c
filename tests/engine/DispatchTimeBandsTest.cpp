// Time-band periods, holidays, schedule records and the Modbus module and
// time-band setups.
#include "DispatchTestFrame.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace korvane::test {
namespace {

// Counts the files renamed onto one name: each atomic replacement of a
// settings file is one.
class RenameCounter {
public:
    // Watches the directory and not the file: a rename puts another file under the name, which a
    // watch on the old file would not follow. The path has to hold a slash, where it is cut into
    // directory and name.
    explicit RenameCounter(const std::string& path)
    {
        const size_t slash = path.rfind('/');
        m_name = path.substr(slash + 1);
        // Without IN_NONBLOCK the last read in Take would wait for the next rename instead of
        // ending the loop.
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, path.substr(0, slash).c_str(), IN_MOVED_TO);
    }
    ~RenameCounter()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Watching() const { return m_fd >= 0; }
    // The renames since the last call.
    int Take()
    {
        int count = 0;
        // Events are read in place through a cast pointer, so the buffer needs their alignment.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
                // The name is padded with zeros and len counts the padding, so the compare relies
                // on the terminator and the step below on len.
                if (ev->len > 0 && m_name == ev->name)
                    ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            }
        return count;
    }

private:
    int m_fd = -1;
    std::string m_name;
};

class BandsFrame : public DispatchTestFrame {
public:
    void ShowLinkError(const CString& text) override { astrErrors.push_back(text); }
    void OpenTimeBandsDialog() override { ++nTimeBands; }
    void OpenScheduleDialog() override { anScheduleLines.push_back(static_cast<int>(m_astrScheduleA.size())); }
    void OpenChannelDialog(int templateId, BOOL bandLayout) override
    {
        // Packs both arguments into one number: template 150 with the band layout gives 1501,
        // without it 1500.
        anChannelTemplates.push_back(templateId * 10 + bandLayout);
    }
    void CloseAlarmWnd() override { m_pAlarmWnd = nullptr; }
    std::vector<CString> astrErrors;
    std::vector<int> anScheduleLines;
    std::vector<int> anChannelTemplates;
    int nTimeBands = 0;
};

class TimeBandsTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        frame.reset(); // one main-frame state at a time
        bands = new BandsFrame;
        frame.reset(bands);
        frame->m_nPollPeriodMs = 5000;
        frame->m_bLinkPaused = FALSE;
    }
    BandsFrame* bands = nullptr;
};

TEST_F(TimeBandsTest, PeriodAnswersWriteTheirSwitchingPoints)
{
    Select("RAAI00001", "2.10");
    const std::string period = "07001080021200313004170051800620007210082200";
    // Forty characters are eight switching points of five: hour, minute and one digit for the
    // Fascia key, so 07001 is 07:00 with 1 and 08002 is 08:00 with 2.
    DispatchPayload(CMD_RD1_1, period.substr(0, 40));
    EXPECT_EQ(GetProfileString("Period 1", "Hour 1", ""), "07");
    EXPECT_EQ(GetProfileString("Period 1", "Minute 1", ""), "00");
    EXPECT_EQ(GetProfileInt("Period 1", "Fascia 1", -1), 1);
    EXPECT_EQ(GetProfileString("Period 1", "Hour 2", ""), "08");
    EXPECT_EQ(GetProfileInt("Period 1", "Fascia 2", -1), 2);
    EXPECT_EQ(g_nNextCommand, CMD_RD1_2);

    // 39 characters: nothing written, the chain goes on.
    DispatchPayload(CMD_RD1_A, period.substr(0, 39));
    EXPECT_EQ(GetProfileString("Period 10", "Hour 1", "<none>"), "<none>");
    EXPECT_EQ(g_nNextCommand, CMD_RD1_B);
}

TEST_F(TimeBandsTest, MonthDayMatrixMarksDaysAndMonthsOfEachPeriod)
{
    Select("RAAI00001", "2.10");
    // Seven rows of twelve characters, a row per day and a column per month, each character naming
    // a period in hexadecimal. The first row is all 1, so period 1 has Day1 and all twelve months.
    std::string matrix = std::string(12, '1') + std::string(72, '0');
    // Index 30 is 2 * 12 + 6, the seventh month of the third row, hence the look at Day3 below.
    matrix[30] = 'F'; // no period 15: ignored
    // The matrix comes as 50 and 34 characters, cut inside the fifth row, so it is complete only
    // once both are there.
    DispatchPayload(CMD_RD1_B, matrix.substr(0, 50));
    DispatchPayload(CMD_RD1_C, matrix.substr(50));
    EXPECT_EQ(GetProfileString("Month_Day", "Setup Month_Day", ""), CString(matrix));
    EXPECT_EQ(GetProfileInt("Period 1", "Day1", -1), 1);
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(GetProfileInt("Period 1", FormatC("Month%d", m), -1), 1) << m;
    EXPECT_EQ(GetProfileInt("Period 1", "Day2", -1), 0);
    EXPECT_EQ(GetProfileInt("Period 2", "Month1", -1), 0);
    EXPECT_EQ(GetProfileString("Period 15", "Day3", "<none>"), "<none>");
    EXPECT_EQ(g_nNextCommand, CMD_RD9);
}

TEST_F(TimeBandsTest, HolidaysAndTheEditor)
{
    Select("RAAI00001", "2.10");
    // Twenty fields of day and month, four characters each: three written out here and seventeen
    // of zeros.
    std::string days = "2512" "0000" "0101";
    days += std::string(68, '0');
    DispatchPayload(CMD_RD9, "1,A," + days);
    EXPECT_EQ(GetProfileInt("Holiday", "Enable", -1), 1);
    EXPECT_EQ(GetProfileInt("Holiday", "Period", -1), 10);
    EXPECT_EQ(GetProfileInt("Holiday", "Day_1", -1), 25);
    // Months are stored from zero, so 12 becomes 11 and 01 becomes 0; an empty field is stored as
    // day 0 and month 12, one past the last.
    EXPECT_EQ(GetProfileInt("Holiday", "Month_1", -1), 11);
    EXPECT_EQ(GetProfileInt("Holiday", "Day_2", -1), 0);
    EXPECT_EQ(GetProfileInt("Holiday", "Month_2", -1), 12);
    EXPECT_EQ(GetProfileInt("Holiday", "Month_3", -1), 0);
    EXPECT_EQ(bands->nTimeBands, 1);
}

// What the chain stores is the answering meter's: another meter of the same
// run gets none of it through the note.
TEST_F(TimeBandsTest, StoredBandsAreTheAnsweringMetersOnly)
{
    Select("RAAI00001", "2.10");
    DispatchPayload(CMD_RD1_1, "07001080021200313004170051800620007210082200");
    const std::string matrix = std::string(12, '1') + std::string(72, '0');
    DispatchPayload(CMD_RD1_B, matrix.substr(0, 50));
    DispatchPayload(CMD_RD1_C, matrix.substr(50));
    DispatchPayload(CMD_RD9, "1,3," + std::string(80, '0'));
    const struct {
        const char* section;
        const char* key;
        const char* stored;
    } keys[] = {
        {"Period 1", "Hour 1", "07"}, {"Period 1", "Fascia 2", "2"}, {"Period 1", "Month12", "1"},
        {"Month_Day", "Setup Month_Day", nullptr}, {"Holiday", "Enable", "1"}, {"Holiday", "Period", "3"},
        {"Holiday", "Month_20", "12"},
    };
    for (const auto& k : keys)
        EXPECT_EQ(GetInstrumentString(k.section, k.key, "<none>"), k.stored ? CString(k.stored) : CString(matrix))
            << k.section << " / " << k.key;
    // Only the identity changes and the settings stay, so the default from each key must come from
    // the change of meter.
    Select("RAAI00002", "2.10");
    for (const auto& k : keys)
        EXPECT_EQ(GetInstrumentString(k.section, k.key, "<none>"), "<none>") << k.section << " / " << k.key;
}

// Each answer writes its dozens or hundreds of keys in one replacement of
// the settings file, not one per key.
TEST_F(TimeBandsTest, EachAnswerReplacesTheSettingsFileOnce)
{
    Select("RAAI00001", "2.10");
    RenameCounter renames(GetProfilePath().str());
    ASSERT_TRUE(renames.Watching());
    renames.Take();

    DispatchPayload(CMD_RD1_1, "07001080021200313004170051800620007210082200");
    EXPECT_EQ(renames.Take(), 1) << "period answer";
    EXPECT_EQ(GetProfileString("Period 1", "Hour 2", ""), "08");

    // Row one names period 1, rows two to six period 2 and row seven period 10, so period 10 has
    // Day7 but not Day1.
    const std::string matrix = std::string(12, '1') + std::string(60, '2') + std::string(12, 'A');
    DispatchPayload(CMD_RD1_B, matrix.substr(0, 50));
    DispatchPayload(CMD_RD1_C, matrix.substr(50));
    // The count covers both halves: two answers, but one replacement.
    EXPECT_EQ(renames.Take(), 1) << "month/day matrix";
    EXPECT_EQ(GetProfileInt("Period 10", "Day7", -1), 1);
    EXPECT_EQ(GetProfileInt("Period 10", "Day1", -1), 0);
    EXPECT_EQ(GetProfileInt("Period 2", "Month12", -1), 1);

    DispatchPayload(CMD_RD9, "1,A,2512" + std::string(76, '0'));
    EXPECT_EQ(renames.Take(), 1) << "holidays";
    EXPECT_EQ(GetProfileInt("Holiday", "Month_1", -1), 11);
    EXPECT_EQ(bands->nTimeBands, 1);
}

TEST_F(TimeBandsTest, ScheduleRecordsUpToTheEndMarkOrTheLastRecord)
{
    Select("RAAI00001", "2.10");
    // Puts the chain back at its start: command texts RD1.001 to RD1.121 to send, no lines
    // received and the record index at zero.
    auto start = [this] {
        frame->m_astrTimeBandAnswer.clear();
        for (int n = 1; n <= 121; ++n)
            frame->m_astrTimeBandAnswer.push_back(FormatC("RD1.%03d", n));
        frame->m_astrScheduleA.clear();
        frame->m_nTimeBandRecord = 0;
    };
    start();
    // Four zeros followed by other text are a record and are stored; the bare 0000 below is the
    // end mark and is not, so the dialog sees one line.
    DispatchPayload(CMD_RD9_299, "0000first");
    EXPECT_EQ(g_nNextCommand, CMD_RD9_299);
    EXPECT_EQ(frame->m_astrCommandText[CMD_RD9_299], "RD1.001");
    DispatchPayload(CMD_RD9_299, "0000");
    EXPECT_EQ(bands->anScheduleLines, (std::vector<int> {1}));
    EXPECT_EQ(g_nNextCommand, CMD_R3D);

    // No end mark: every record through RD1.121 is read, then the dialog opens.
    start();
    // The first half left CMD_R3D here, which would end the loop before its first pass.
    g_nNextCommand = CMD_RD9_299;
    std::vector<CString> sent;
    for (int i = 0; i < 200 && g_nNextCommand != CMD_R3D; ++i) {
        g_nNextCommand = CMD_RD9_299;
        sent.push_back(frame->m_astrCommandText[CMD_RD9_299]);
        DispatchPayload(CMD_RD9_299, FormatC("REC%03d", i).str());
    }
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "RD1.121");
    // One answer to the command text standing at the start and one to each of the 121 texts of the
    // table make 122.
    EXPECT_EQ(frame->m_astrScheduleA.size(), 122u);
    EXPECT_EQ(bands->anScheduleLines.back(), 122);
}

TEST_F(TimeBandsTest, ModbusTimeBandsReadTenBlocksAndStartAfresh)
{
    Select("ZAAH00001", "2.00", TRUE);
    const std::string block(48, '0');
    auto readAll = [&](int blocks) {
        std::vector<CString> texts;
        for (int i = 0; i < blocks; ++i) {
            // Taken before the dispatch, since the handler moves the text on to the next block.
            texts.push_back(frame->m_astrCommandText[CMD_MODBUS_TB_SETUP_REQUEST]);
            DispatchPayload(CMD_MODBUS_TB_SETUP_REQUEST, block);
        }
        return texts;
    };
    frame->m_astrCommandText[CMD_MODBUS_TB_SETUP_REQUEST] = "MODBUS_TB_SETUP_REQUEST=TB1";
    readAll(4); // stopped half-way
    // Asking for TB1 again has to drop the four blocks already read; the ten that follow are a
    // full run.
    frame->m_astrCommandText[CMD_MODBUS_TB_SETUP_REQUEST] = "MODBUS_TB_SETUP_REQUEST=TB1";
    const std::vector<CString> texts = readAll(10);
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts.front(), "MODBUS_TB_SETUP_REQUEST=TB1");
    EXPECT_EQ(texts[8], "MODBUS_TB_SETUP_REQUEST=TB9");
    // The block number is one hexadecimal digit, so the tenth block is A.
    EXPECT_EQ(texts.back(), "MODBUS_TB_SETUP_REQUEST=TBA");
    EXPECT_EQ(frame->m_astrCommandText[CMD_MODBUS_TB_SETUP_REQUEST], "MODBUS_TB_SETUP_REQUEST=");
    // Fourteen blocks went in, but only the full run of ten opens the dialog, and the joined text
    // is left empty for the next one.
    EXPECT_EQ(bands->nTimeBands, 1);
    EXPECT_TRUE(g_strJoinedAnswer.IsEmpty());
}

TEST_F(TimeBandsTest, ModuleSetupOpensTheChannelDialogOfItsKind)
{
    Select("ZAAA00001", "1.00", TRUE); // KDX 7110
    BuildIoListFromCode("01,02,00,00");
    ASSERT_GT(g_pInstrument->m_ioModules.m_nCount, 0);
    frame->m_pAlarmWnd = FakeDialog<CAlarmWarnDlg>();
    WriteProfileInt("INOUT", "Ord", 0);
    DispatchPayload(CMD_MODBUS_SPECIAL_SETUP_REQUEST, "0000000000000000");
    EXPECT_EQ(bands->anChannelTemplates.size(), 1u);

    // An "Ord" that names no module: nothing decoded, nothing opened.
    frame->m_pAlarmWnd = FakeDialog<CAlarmWarnDlg>();
    WriteProfileInt("INOUT", "Ord", 77);
    // A marker that a decoded setup would replace.
    g_pInstrument->m_strSetupString = "kept";
    DispatchPayload(CMD_MODBUS_SPECIAL_SETUP_REQUEST, "0000000000000000");
    EXPECT_EQ(g_pInstrument->m_strSetupString, "kept");
    EXPECT_EQ(bands->anChannelTemplates.size(), 1u);
}

} // namespace
} // namespace korvane::test
