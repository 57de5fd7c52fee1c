// The RAM download text files: names and place, title lines, energy and
// harmonics rows, and the tests on what a file already holds; and the
// file-setup answers of the memory-file list.
#include <sys/stat.h>

#include <filesystem>

#include "instrument/StampGate.h"
#include "ChainTestFrame.h"
#include "download/RamFiles.h"
#include "instrument/FlashSetup.h"

namespace korvane::test {
namespace {

// Stands in for the program's window: each overridden dialog call is recorded in a public member
// instead of drawing anything, so a test can check what the user would have seen.
class RamFrame : public ChainFrame {
public:
    void SetDownloadProgressText(int control, const CString& text) override
    {
        notice[control] = text.str();
    }
    void StepDownloadNoticeAnimation() override { ++noticeSteps; }
    void ShowLinkError(const CString& text) override { errors.push_back(text.str()); }
    // Drops the pointer without deleting anything, so whoever made the dialog still has to release
    // it.
    void CloseDownloadProgressDlg() override { m_pDownloadProgressDlg = nullptr; }
    // Returns null while listOpen is false, which lets a test play an answer that arrives after
    // the file list was closed.
    std::vector<FlashFileRecord>* GetFlashFileRecords() override { return listOpen ? &records : nullptr; }
    void ShowFlashRemainingTime() override { ++remainingTimeShown; }

    std::map<int, std::string> notice;
    int noticeSteps = 0;
    std::vector<std::string> errors;
    std::vector<FlashFileRecord> records;
    bool listOpen = true;
    int remainingTimeShown = 0;
};

// Runs the row writers against a fresh temporary folder. The separators and captions set here
// appear literally in the expected file contents, so changing one of them changes the expected
// rows too.
class RamFilesTest : public ChainTest {
protected:
    void SetUp() override
    {
        ChainTest::SetUp();
        // The base class has already set up its own frame. It is destroyed before the RamFrame is
        // built, because assigning directly would have both frames alive for a moment.
        frame.reset();
        frame = std::make_unique<RamFrame>();
        // A typed view of the object that frame owns; it must not be deleted and is valid only
        // while frame keeps this object.
        ram = static_cast<RamFrame*>(frame.get());
        folder = MakeTempDir("dl");
        ram->m_strDownloadPath = ram->m_strDataPath = folder.c_str();
        ram->m_chDateSep = '/';
        ram->m_chTimeSep = ':';
        ram->m_chDecimalSep = ',';
        SetLangString(60139, "Date\tTime\t");
        SetLangString(60136, "Ea\tEr");
        SetLangString(60156, "E1\tE2\tE3\tE4\tE5\tE6\tE7\tE8");
        SetLangString(61426, "none");
        SetLangString(61369, "Date: ");
        SetLangString(61370, "Time: ");
        SetLangString(61371, "Interval ");
        SetLangString(60159, "Level");
        SetLangString(60164, " %");
        SetLangString(61368, " n/a");
        g_bMemoryDownloadActive = TRUE;
    }

    std::string File(const std::string& name) const { return ReadFileBytes(folder + "/" + name); }

    RamFrame* ram = nullptr;
    std::string folder;
};

// RAM file names end in the kind list's item t + 1 for area type t: energy
// (1) in "FEN", harmonics (4) in "PER".
// A frame: STX, the payload, ETX.
std::string Framed(const std::string& payload) { return "\x02" + payload + "\x03"; }

// The row combines the interval number and the length of a quarter hour: 33 x 15 = 495 minutes
// gives 08:15, and an energy over 15 minutes is multiplied by 60 / 15 = 4. So 001.2k becomes 1200
// x 4 = 4800,00 and 0000.5 becomes 2,00. The progress texts must show the same stamp as the file.
TEST_F(RamFilesTest, TwoValueEnergyRowOfAModelOutsideTheFamilies)
{
    Connect("TXA000123"); // KDX 8400
    ram->m_pDownloadProgressDlg = FakeWindow<CDownloadProgressDlg>();
    //                      1  4 6 8 10 12     18
    const std::string payload = "R51" "01" "02" "03" "33" "001.2k" "0000.5";
    ASSERT_EQ(payload.size(), 23u);
    // The temporary string lives until the end of this full expression, so the pointer from
    // c_str() holds for the whole call but must not be kept after it.
    EXPECT_EQ(ram->WriteRamEnergyRow(Framed(payload).c_str()), RAM_ROW_WRITTEN);
    EXPECT_EQ(File("TXA000123.FEN"), "01/02/03\t08:15:00\t4800,00\t 2,00\r\n");
    EXPECT_EQ(g_pInstrument->m_astrDownloadName[0], "TXA000123.FEN");
    EXPECT_EQ(ram->notice[1164], "Date: 01/02/03");
    EXPECT_EQ(ram->notice[1165], "Time: 08:15:00");
    EXPECT_EQ(ram->notice[1166], "Interval 33");
    EXPECT_EQ(ram->noticeSteps, 1);
}

// Six values arrive but the row has eight columns: the fourth and the eighth hold placeholders,
// and values 4 to 6 move one column to the right. The period of 60 makes the factor 1, so 00004 is
// written as 4,00, and the time 10:30 is taken straight from the record.
TEST_F(RamFilesTest, Hvl7100RowsPutPlaceholdersWhereNoValueIs)
{
    Connect("DXXA12345"); // HVL 7100
    std::string values;
    for (int i = 1; i <= 6; ++i)
        values += FormatC("%05d", i).str() + " ";
    const std::string payload = "R52" "01" "02" "03" "10" "30" "60" + values;
    ASSERT_EQ(payload.size(), 51u);
    EXPECT_EQ(ram->WriteRamEnergyRow(Framed(payload).c_str()), RAM_ROW_WRITTEN);
    EXPECT_EQ(File("DXXA12345.FEN"),
              "01/02/03\t10:30:00\t 1,00\t 2,00\t 3,00\t---.- \t 4,00\t 5,00\t 6,00\t---.- \r\n");
}

// Each reading is scaled by 60 / period: 1 stays 1,00 for a period of 60 and becomes 60,00 for a
// period of 1. A period of 0 would divide by zero and 61 is longer than an hour; both still write
// the row, with placeholders for the values.
TEST_F(RamFilesTest, EnergyPeriodsOutsideAnHourGiveNoReadings)
{
    Connect("WXXH12345"); // KDX 9300: period at 10, interval at 12, eight values
    struct Case {
        const char* period;
        const char* value;
    };
    for (const Case& c : {Case {"00", "---.- "}, Case {"61", "---.- "}, Case {"60", " 1,00"}, Case {"01", "60,00"}}) {
        std::string values;
        for (int i = 0; i < 8; ++i)
            values += "00001 ";
        const std::string payload = std::string("R52" "01" "02" "03") + c.period + "0001" + values;
        // Rows are appended, so the previous case's row has to go or the tab count below would
        // cover two rows.
        std::filesystem::remove(folder + "/WXXH12345.FEN");
        ASSERT_EQ(ram->WriteRamEnergyRow(Framed(payload).c_str()), RAM_ROW_WRITTEN);
        const std::string row = File("WXXH12345.FEN");
        // The line end in the search text ties the match to the eighth value, the last column.
        EXPECT_NE(row.find(std::string("\t") + c.value + "\r\n"), std::string::npos) << c.period << ": " << row;
        EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 9) << row; // date, time and eight values, no tab after
    }
}

// In wiring mode 7 just channels 0 and 3 carry readings; the other four keep their columns but
// hold placeholders, so the row stays aligned with the title. Interval 010 gives 10 x 15 = 150
// minutes, hence 02:30.
TEST_F(RamFilesTest, HarmonicsRowsFillOnlyTheMeasuredChannels)
{
    Connect("TXA000123");
    g_pInstrument->m_nWiringMode = 7;
    std::string values;
    // Every field gets its own number, channel x 100 + k, so a value read from the wrong offset
    // shows up as a wrong column.
    for (int channel = 0; channel < 6; ++channel)
        for (int k = 0; k < 26; ++k)
            values += FormatC("%04dk", channel * 100 + k).str();
    std::string payload = "R53" "01" "02" "03" "010" + values;
    // The head takes 12 characters and the 6 x 26 fields of five take 780, which makes 792; zeros
    // fill the record up to 795.
    payload.resize(795, '0');
    EXPECT_EQ(ram->WriteRamHarmonicsRow(Framed(payload).c_str()), RAM_ROW_WRITTEN);
    const std::string row = File("TXA000123.PER");
    ASSERT_GE(row.size(), 2u);
    EXPECT_EQ(row.substr(row.size() - 2), "\r\n");
    std::vector<std::string> columns;
    size_t start = 0;
    for (size_t tab; (tab = row.find('\t', start)) != std::string::npos; start = tab + 1)
        columns.push_back(row.substr(start, tab - start));
    // The last column ends at the line end instead of a tab, so the two characters of "\r\n" are
    // cut off here.
    columns.push_back(row.substr(start, row.size() - 2 - start));
    ASSERT_EQ(columns.size(), 2u + 156u);
    EXPECT_EQ(columns[0], "01/02/03");
    EXPECT_EQ(columns[1], "02:30:00");
    for (int channel = 0; channel < 6; ++channel)
        for (int k = 0; k < 26; ++k) {
            const std::string& column = columns[static_cast<size_t>(2 + 26 * channel + k)];
            if (channel == 0 || channel == 3) // the field's thousands, over 100
                EXPECT_EQ(column, std::to_string((channel * 100 + k) * 10) + ",00");
            else
                EXPECT_EQ(column, "---.-");
        }
    EXPECT_EQ(columns[2 + 1], "10,00");  // channel 0, value 1: 0001k / 100
    EXPECT_EQ(columns[2 + 78 + 2], "3020,00"); // channel 3, value 2: 0302k / 100
}

// One unreadable digit refuses the whole record: not even the columns before it reach the disk,
// and the file is not created.
TEST_F(RamFilesTest, AHarmonicsRecordWithABadValueIsNotWritten)
{
    Connect("TXA000123");
    g_pInstrument->m_nWiringMode = 0;
    std::string payload = "R53" "01" "02" "03" "010" + std::string(780, '1');
    // Skips the 12-character head and two channels of 26 x 5 = 130 characters; offset 7 is then
    // the third character of value 1 in channel 2.
    payload[12 + 130 * 2 + 7] = 'Z';
    payload.resize(795, '0');
    EXPECT_EQ(ram->WriteRamHarmonicsRow(Framed(payload).c_str()), RAM_ROW_REFUSED);
    EXPECT_FALSE(std::filesystem::exists(folder + "/TXA000123.PER"));
}

// A second title is held back by what the start of the file shows: letters further down do not
// count, so the file of rows is still reported as having no data after its title was appended.
// When a title is already there, the writer reports success and leaves the file unchanged.
TEST_F(RamFilesTest, TitleLinesGoOnlyIntoFilesWithoutOne)
{
    Connect("TXA000123");
    for (int code : {1, 2, 3, 8, 9, 10})
        ram->m_mapCaptionIds[code] = FormatC("V%d", code);
    // A file of rows only (no letters) gets the title after them.
    WriteFileBytes(folder + "/rows.enr", "01\t02\r\n");
    EXPECT_FALSE(ram->DownloadFileHasData("rows.enr"));
    EXPECT_TRUE(ram->WriteEnergyFileHeader("rows.enr"));
    EXPECT_EQ(File("rows.enr"), "01\t02\r\nDate\tTime\tEa\tEr\r\n");
    EXPECT_TRUE(ram->DownloadFileHasData("rows.enr") == FALSE); // still rows first

    EXPECT_TRUE(ram->WriteHarmonicsFileHeader("h.har"));
    const std::string title = File("h.har");
    EXPECT_TRUE(ram->DownloadFileHasData("h.har"));
    EXPECT_TRUE(ram->WriteHarmonicsFileHeader("h.har"));
    EXPECT_EQ(File("h.har"), title); // a titled file gets none
    std::string expected = "Date\tTime\t";
    // Each code yields 26 titles, "none" and then numbers 1 to 25, matching the 26 values a
    // channel has in a harmonics row. Tabs separate the groups and the line end follows code 10.
    for (int code : {1, 2, 3, 8, 9, 10}) {
        expected += "none";
        for (int n = 1; n <= 25; ++n)
            expected += FormatC("\tV%d[%d]", code, n).str();
        expected += code == 10 ? "\r\n" : "\t";
    }
    EXPECT_EQ(title, expected);
}

// Both the serial number and the release are passed to Connect, and the title must follow the
// instrument connected last.
TEST_F(RamFilesTest, TheEnergyTitleFollowsTheModel)
{
    struct Case {
        const char* serial;
        const char* release;
        const char* title;
    };
    for (const Case& c : {Case {"TXA000123", "2.15", "Date\tTime\tEa\tEr\r\n"},
                          Case {"DXXA12345", "2.15", "Date\tTime\tE1\tE2\tE3\tE4\tE5\tE6\tE7\tE8\r\n"},
                          Case {"ZXXH12345", "1.00", "Date\tTime\tE1\tE2\tE3\tE4\tE5\tE6\tE7\tE8\r\n"},
                          Case {"WXXH12345", "2.00", "Date\tTime\r\n"}}) {
        Connect(c.serial, c.release);
        // A title left by the previous case would keep the new one from being written.
        std::filesystem::remove(folder + "/e.enr");
        EXPECT_TRUE(ram->WriteEnergyFileHeader("e.enr"));
        EXPECT_EQ(File("e.enr"), c.title) << c.serial;
    }
}

// The last matching line counts, not the last line of the file: FS=2 is found although a row
// follows it. Likewise just the newest archive header is compared, so T1 no longer matches once T2
// was added. A file without a header matches an empty description, but a missing file does not.
TEST_F(RamFilesTest, KeyLinesAndArchiveHeadersAreFoundAtTheEnd)
{
    Connect("TXA000123");
    WriteFileBytes(folder + "/a.mmx", "x=1\r\nrow\r\nFS=2\r\nrow\r\n");
    EXPECT_EQ(ram->ReadLastKeyLine("a.mmx"), "FS=2\r\n");
    EXPECT_EQ(ram->ReadLastKeyLine("missing.mmx"), "");
    WriteFileBytes(folder + "/b.mmx", "HVL2400 Min/Med/Max Archive\r\nT1\r\nrows\r\nHVL2400 Min/Med/Max Archive\r\nT2\r\n");
    EXPECT_TRUE(ram->ArchiveMatchesInstrument("b.mmx", "T2\r\n"));
    EXPECT_FALSE(ram->ArchiveMatchesInstrument("b.mmx", "T1\r\n"));
    EXPECT_FALSE(ram->ArchiveMatchesInstrument("missing.mmx", ""));
    WriteFileBytes(folder + "/c.mmx", "rows\r\n");
    EXPECT_TRUE(ram->ArchiveMatchesInstrument("c.mmx", ""));
}

TEST_F(RamFilesTest, FilesAreNamedAfterTheSerialNumberAndThePlaceTheUserChose)
{
    Connect("TXA000123");
    EXPECT_EQ(ram->RamFilePathForType(1), (folder + "/TXA000123.FEN").c_str());
    // A serial number with path separators would lead out of the download folder, so the answer is
    // an empty path.
    Connect("TXA/../12");
    EXPECT_EQ(ram->RamFilePathForType(1), "");
    // The KDX 9300 writes where the user chose, case kept.
    Connect("WXXH12345");
    // Here the data path names a complete file, not a folder, and the name or type asked for makes
    // no difference.
    ram->m_strDataPath = (folder + "/Chosen.Enr").c_str();
    EXPECT_EQ(ram->RamFilePathForType(1), (folder + "/Chosen.Enr").c_str());
    EXPECT_EQ(ram->RamFilePath("other"), (folder + "/Chosen.Enr").c_str());
}

// A directory occupying the file's name makes opening it for writing fail whatever rights the test
// runs with. The failure must be reported once and end the download.
TEST_F(RamFilesTest, ARowThatCannotBeWrittenStopsTheDownloadNamingThePath)
{
    Connect("TXA000123");
    std::filesystem::create_directory(folder + "/TXA000123.FEN");
    const std::string payload = "R51" "01" "02" "03" "33" "001.2k" "0000.5";
    EXPECT_EQ(ram->WriteRamEnergyRow(Framed(payload).c_str()), RAM_ROW_FILE_ERROR);
    ASSERT_EQ(ram->errors.size(), 1u);
    EXPECT_NE(ram->errors[0].find(folder + "/TXA000123.FEN"), std::string::npos);
    EXPECT_FALSE(g_bMemoryDownloadActive);
}

// The count is also the position: with 3 to read, the answer fills records[2] and file 2 is
// requested next. The third field is hexadecimal, 000384 being 900 and 0000F being 15. The sixth
// holds two digits per variable, so 12 digits give 6, and 13 also give 6 because the odd digit is
// dropped.
TEST_F(RamFilesTest, FileSetupsAreReadFromTheLastFileToTheFirst)
{
    Connect("WXXH12345");
    for (const char* id : {"1", "2", "3"}) {
        FlashFileRecord record;
        record.m_strId = id;
        ram->records.push_back(record);
    }
    ram->m_bReadingFileSetups = TRUE;
    ram->m_nFileSetupsToRead = 3; // the list asked for file 3
    ram->StoreFlashFileSetup("A,B,000384,C,D,0102030405AB");
    EXPECT_EQ(ram->records[2].m_nIntegrationTime, 900);
    EXPECT_EQ(ram->records[2].m_nVariableCount, 6);
    EXPECT_EQ(ram->m_nCurrentOperation, CMD_R81);
    EXPECT_EQ(RequestText(CMD_R81), "R81_2");
    ram->StoreFlashFileSetup("A,B,0000F,C,D,0102030405ABC");
    EXPECT_EQ(ram->records[1].m_nIntegrationTime, 15);
    EXPECT_EQ(ram->records[1].m_nVariableCount, 6);
    EXPECT_EQ(RequestText(CMD_R81), "R81_1");
    // An empty answer still uses up its turn: the record gets 0, and as it was the last one,
    // reading ends, the operation is cleared and the remaining time is shown.
    ram->StoreFlashFileSetup("");
    EXPECT_EQ(ram->records[0].m_nIntegrationTime, 0);
    EXPECT_EQ(ram->m_nFileSetupsToRead, 3);
    EXPECT_FALSE(ram->m_bReadingFileSetups);
    EXPECT_EQ(ram->m_nCurrentOperation, -1);
    EXPECT_EQ(ram->remainingTimeShown, 1);
}

// With nothing left to read, count - 1 would index before the first record; with the list closed
// there are no records at all. In both cases the answer is dropped and the reading flag is
// cleared.
TEST_F(RamFilesTest, ALateFileSetupAnswerReadsNoRecord)
{
    Connect("WXXH12345");
    ram->records.resize(2);
    ram->m_bReadingFileSetups = TRUE;
    ram->m_nFileSetupsToRead = 0;
    ram->StoreFlashFileSetup("A,B,000384");
    EXPECT_FALSE(ram->m_bReadingFileSetups);
    EXPECT_EQ(ram->records[0].m_nIntegrationTime, 0);
    EXPECT_EQ(ram->records[1].m_nIntegrationTime, 0);
    ram->listOpen = false;
    ram->m_bReadingFileSetups = TRUE;
    ram->m_nFileSetupsToRead = 1;
    ram->StoreFlashFileSetup("A,B,000384");
    EXPECT_FALSE(ram->m_bReadingFileSetups);
}



// A record whose stamp is month 13 or 25 o'clock is taken (the download
// goes on) but written nowhere, and counted; the next record is written.
TEST_F(RamFilesTest, EnergyRecordsOfMonth13OrHour25AreTakenLeftOutAndCounted)
{
    // The bad record goes first, so the exact match of the file proves both that it left no trace
    // and that the next one was still taken. The second good record carries just two of its six
    // values, and the missing ones become placeholders.
    struct Case {
        const char* serial;
        std::string bad, good;
        const char* file;
        const char* row;
    } cases[] = {
        {"TXA000123", "R51" "01" "13" "03" "33" "001.2k" "0000.5", "R51" "01" "02" "03" "33" "001.2k" "0000.5",
         "TXA000123.FEN", "01/02/03\t08:15:00\t4800,00\t 2,00\r\n"},
        {"DXXA12345", "R52" "01" "02" "03" "25" "30" "60" "00001 00002 ", "R52" "01" "02" "03" "10" "30" "60" "00001 00002 ",
         "DXXA12345.FEN", "01/02/03\t10:30:00\t 1,00\t 2,00\t---.- \t---.- \t---.- \t---.- \t---.- \t---.- \r\n"},
    };
    for (const Case& c : cases) {
        Connect(c.serial);
        // Taking the count also resets it, so the check at the end sees this case's record alone.
        StampGate::TakeLeftOut();
        EXPECT_EQ(ram->WriteRamEnergyRow(Framed(c.bad).c_str()), RAM_ROW_WRITTEN) << c.serial;
        EXPECT_EQ(ram->WriteRamEnergyRow(Framed(c.good).c_str()), RAM_ROW_WRITTEN) << c.serial;
        EXPECT_EQ(File(c.file), c.row) << c.serial;
        EXPECT_EQ(StampGate::TakeLeftOut(), 1) << c.serial;
    }
}

} // namespace
} // namespace korvane::test
