// The answers of a memory download as the dispatcher takes them: energy,
// harmonics and sample records of a RAM download, energy record blocks,
// and the memory-file and memory-area answers, with the rows they leave in
// the download files and the command that follows.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "ChainTestFrame.h"
#include "instrument/ValueParse.h"
#include "download/RamFiles.h"
#include "memory/HarmMemory.h"

namespace korvane::test {
namespace {

class RecordsFrame : public ChainFrame {
public:
    void SetDownloadProgressText(int control, const CString& text) override { notice[control] = text.str(); }
    void StepDownloadNoticeAnimation() override { ++noticeSteps; }
    void ShowLinkError(const CString& text) override { errors.push_back(text.str()); }
    void CloseDownloadProgressDlg() override { m_pDownloadProgressDlg = nullptr; }
    void CloseAlarmWnd() override { m_pAlarmWnd = nullptr; }
    void ShowFlashDirectory(const CString& directory) override { lists.push_back(directory.str()); }
    void ShowFlashFileSetup(const CString& setup) override { setups.push_back(setup.str()); }
    void OpenHarmMemoryDialog(const CString& answerData) override { harmonicsDialogs.push_back(answerData.str()); }
    void OpenRamDataTypeDialog() override { ++dataTypeDialogs; }

    std::map<int, std::string> notice;
    int noticeSteps = 0;
    std::vector<std::string> errors;
    std::vector<std::string> lists;
    std::vector<std::string> setups;
    std::vector<std::string> harmonicsDialogs;
    int dataTypeDialogs = 0;
};

// STX, payload, ETX and the check byte.
std::string Frame(const std::string& payload)
{
    std::string frame = "\x02" + payload + "\x03";
    char bcc = 0;
    for (char c : frame)
        bcc = static_cast<char>(bcc ^ c);
    return frame + bcc;
}

class MemoryRecordsTest : public ChainTest {
protected:
    void SetUp() override
    {
        ChainTest::SetUp();
        frame.reset();
        frame = std::make_unique<RecordsFrame>();
        rec = static_cast<RecordsFrame*>(frame.get());
        rec->m_bLinkPaused = FALSE;
        folder = MakeTempDir("dl");
        rec->m_strDownloadPath = rec->m_strDataPath = folder.c_str();
        SetLangString(61369, "Date: ");
        SetLangString(61370, "Time: ");
        SetLangString(61371, "Interval ");
        SetLangString(60159, "Level");
        SetLangString(60164, " %");
        SetLangString(61368, " n/a");
        SetLangString(325, "No data left");
        // Rows are compared with these separators, whatever the locale.
        WriteProfileString("intl", "sDate", "/");
        WriteProfileString("intl", "sTime", ":");
    }

    // The download runs with this read as its resume command.
    void StartDownload(int resume)
    {
        g_bMemoryDownloadActive = TRUE;
        rec->m_nResumeCommand = resume;
        g_nNextCommand = resume;
    }

    // The dispatcher takes the answer to `command`.
    void Take(int command, const std::string& payload)
    {
        g_nCurrentCommand = command;
        g_strAnswer = CString(Frame(payload));
        frame->DispatchAnswer();
    }

    std::string File(const std::string& name) const { return ReadFileBytes(folder + "/" + name); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(folder + "/" + name); }

    RecordsFrame* rec = nullptr;
    std::string folder;
};

// A 112 record: " XX", two unread characters, the date, then the layout's fields.
std::string Record(const std::string& afterDate, const std::string& values, const std::string& date = "010223")
{
    return " XX" "00" + date + afterDate + values;
}

std::string Values(int count, const char* field = "00001 ")
{
    std::string v;
    for (int i = 0; i < count; ++i)
        v += field;
    return v;
}

TEST_F(MemoryRecordsTest, EnergyRecordIsWrittenThenAcknowledgedOrFollowedByTheBlockRead)
{
    Connect("TXA000123"); // two-value layout
    rec->m_chDecimalSep = '.';
    StartDownload(CMD_R51);
    const std::string payload = "000" "01" "02" "03" "33" "001.2k" "0000.5";
    ASSERT_EQ(payload.size(), 23u);
    Take(CMD_R51, payload);
    EXPECT_EQ(File("TXA000123.FEN"), "01/02/03\t08:15:00\t4800.00\t 2.00\r\n");
    EXPECT_EQ(g_nNextCommand, CMD_W86_00);

    // The acknowledgement resumes the read.
    Take(CMD_W86_00, "E000");
    EXPECT_EQ(g_nNextCommand, CMD_R51);

    // An HVL 7100 from release 3.02 goes on with the block read.
    Connect("DXXA12345", "3.02");
    StartDownload(CMD_R52);
    Take(CMD_R52, "000" "01" "02" "03" "10" "30" "15" + Values(2));
    EXPECT_EQ(g_nNextCommand, CMD_R52_001);
    Connect("DXXA12345", "3.01");
    Take(CMD_R52, "000" "01" "02" "03" "10" "45" "15" + Values(2));
    EXPECT_EQ(g_nNextCommand, CMD_W86_00);
    EXPECT_EQ(File("DXXA12345.FEN"), "01/02/03\t10:30:00\t 4.00\t 4.00\t---.- \t---.- \t---.- \t---.- \t---.- \t---.- \r\n"
                                     "01/02/03\t10:45:00\t 4.00\t 4.00\t---.- \t---.- \t---.- \t---.- \t---.- \t---.- \r\n");
}

TEST_F(MemoryRecordsTest, EnergyAnswersThatEndOrAreAskedForAgain)
{
    struct Case {
        const char* serial;
        std::string payload;
        bool ends;
    };
    const std::string family = "000" "01" "02" "03" "15" "0001";
    const Case cases[] = {
        {"TXA000123", "E004", true},
        {"TXA000123", "000" "01" "02" "03" "33" "001.2k" "0000.5" "1", true}, // 24 characters
        {"DXXA12345", "000" "01" "02" "03" "10" "30" "15" + Values(5), true},  // five values
        {"WXXH12345", "E004", true},
        {"WXXH12345", family + Values(7, "00001k"), true}, // 57 characters
        {"TXA000123", "000" "01" "02" "03" "33" "001.2k" "0000.Z", false},
        {"WXXH12345", family + Values(5) + "0000?k", false},
    };
    for (const Case& c : cases) {
        Connect(c.serial);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const int read = std::string(c.serial) == "TXA000123" ? CMD_R51 : CMD_R52;
        StartDownload(read);
        Take(read, c.payload);
        EXPECT_EQ(!g_bMemoryDownloadActive, c.ends) << c.serial << " " << c.payload;
        if (!c.ends)
            EXPECT_EQ(g_nNextCommand, read) << c.payload; // the same record again
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << c.payload;
    }

    // Abort: the next answer ends the chain without writing.
    Connect("TXA000123");
    StartDownload(CMD_R51);
    rec->m_bDownloadAbort = TRUE;
    Take(CMD_R51, "000" "01" "02" "03" "33" "001.2k" "0000.5");
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_FALSE(rec->m_bDownloadAbort);
    EXPECT_FALSE(Exists("TXA000123.FEN"));
}

TEST_F(MemoryRecordsTest, AnUnwritableFolderStopsTheChainWithoutAnAcknowledgement)
{
    Connect("TXA000123");
    rec->m_strDownloadPath = rec->m_strDataPath = (folder + "/missing").c_str();
    StartDownload(CMD_R51);
    Take(CMD_R51, "000" "01" "02" "03" "33" "001.2k" "0000.5");
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_NE(g_nNextCommand, CMD_W86_00);
    ASSERT_EQ(rec->errors.size(), 1u);
    EXPECT_NE(rec->errors[0].find(folder + "/missing"), std::string::npos) << rec->errors[0];

    // The same for a block of records: no further block is asked for.
    StartDownload(CMD_R52_001);
    rec->errors.clear();
    Take(CMD_R52_001, "000" + Record("33", "001.2k0000.5"));
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_NE(g_nNextCommand, CMD_R52_001);
    EXPECT_EQ(rec->errors.size(), 1u);
}

TEST_F(MemoryRecordsTest, EnergyBlocksWriteOneRowPerRecord)
{
    Connect("TXA000123"); // other models: quarter-hour index, exactly n columns
    rec->m_chDecimalSep = ',';
    rec->m_pDownloadProgressDlg = FakeWindow<CDownloadProgressDlg>();
    StartDownload(CMD_R52_001);
    Take(CMD_R52_001, "0 12" + Record("33", "001.2k0000.5") + Record("95", "12.50k") +
                          Record("96", "000001000002000003"));
    EXPECT_EQ(File("TXA000123.FEN"), "01/02/23\t08:15:00\t4800,00\t 2,00\r\n"
                                     "01/02/23\t23:45:00\t50000,00\r\n"
                                     "02/02/23\t00:00:00\t 4,00\t 8,00\t12,00\r\n");
    EXPECT_EQ(g_nNextCommand, CMD_R52_001);
    EXPECT_EQ(rec->notice[1164], "Date: 02/02/23");
    EXPECT_EQ(rec->notice[1165], "Time: 00:00:00");
    EXPECT_EQ(rec->notice[1166], "Interval 96");
    EXPECT_EQ(rec->noticeSteps, 1);

    // A block without a record touches no file; illegal characters fall
    // back to the single-record read; the end mark ends the chain once.
    std::filesystem::remove(folder + "/TXA000123.FEN");
    Take(CMD_R52_001, "0 12 00");
    EXPECT_FALSE(Exists("TXA000123.FEN"));
    EXPECT_EQ(g_nNextCommand, CMD_R52_001);
    Take(CMD_R52_001, "000" + Record("33", "001.2k000?.5"));
    EXPECT_EQ(g_nNextCommand, CMD_R52);
    EXPECT_FALSE(Exists("TXA000123.FEN"));
    Take(CMD_R52_001, "E004");
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_FALSE(Exists("TXA000123.FEN"));
}

TEST_F(MemoryRecordsTest, EnergyBlocksOfThePeriodIndexModels)
{
    Connect("WXXH12345"); // KDX 9300
    rec->m_chDecimalSep = '.';
    StartDownload(CMD_R52_001);
    const std::string nine = Values(9, "00001 ");
    Take(CMD_R52_001, "000" + Record("150037", Values(6, "00001 ")) + Record("600001", nine) +
                          Record("000002", "00001 ") + Record("610002", "00001 ") + " XX XX");
    const std::string p = "---.- ";
    EXPECT_EQ(File("WXXH12345.FEN"),
              "01/02/23\t09:15:00\t 4.00\t 4.00\t 4.00\t" + p + "\t 4.00\t 4.00\t 4.00\t" + p + "\r\n" +
                  "01/02/23\t01:00:00\t 1.00\t 1.00\t 1.00\t 1.00\t 1.00\t 1.00\t 1.00\t 1.00\r\n" +
                  // No factor for a period of 0 or above an hour: no readings.
                  "01/02/23\t00:00:00\t" + p + "\t" + p + "\t" + p + "\t" + p + "\t" + p + "\t" + p + "\t" + p +
                  "\t" + p + "\r\n" + "01/02/23\t02:02:00\t" + p + "\t" + p + "\t" + p + "\t" + p + "\t" + p + "\t" +
                  p + "\t" + p + "\t" + p + "\r\n");
    EXPECT_EQ(g_nNextCommand, CMD_R52_001);
}

TEST_F(MemoryRecordsTest, HarmonicsRecordsAreWrittenOrAskedForAgain)
{
    Connect("TXA000123");
    rec->m_chDecimalSep = '.';
    g_pInstrument->m_nWiringMode = 7;
    StartDownload(CMD_R53);
    std::string values;
    for (int channel = 0; channel < 6; ++channel)
        for (int k = 0; k < 26; ++k)
            values += "0100 ";
    const std::string record = "000" "01" "02" "03" "010" + values;
    ASSERT_EQ(record.size(), 792u);
    Take(CMD_R53, record);
    EXPECT_EQ(g_nNextCommand, CMD_W8B_00);
    const std::string row = File("TXA000123.PER");
    EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 2 + 156 - 1);
    EXPECT_EQ(row.rfind("01/02/03\t02:30:00\t1.00\t", 0), 0u) << row.substr(0, 40);
    EXPECT_EQ(std::count(row.begin(), row.end(), '-'), 4 * 26 * 4) << "four channels of placeholders";
    Take(CMD_W8B_00, "E000");
    EXPECT_EQ(g_nNextCommand, CMD_R53);

    // One illegal character in the third channel: nothing written, read again.
    std::filesystem::remove(folder + "/TXA000123.PER");
    g_pInstrument->m_nWiringMode = 0;
    std::string bad = record;
    bad[12 + 130 * 2 + 3] = '?';
    Take(CMD_R53, bad);
    EXPECT_EQ(g_nNextCommand, CMD_R53);
    EXPECT_FALSE(Exists("TXA000123.PER"));
    Take(CMD_R53, record.substr(0, 791));
    EXPECT_EQ(g_nNextCommand, CMD_R53);
    Take(CMD_R53, "E006");
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_FALSE(Exists("TXA000123.PER"));
}

TEST_F(MemoryRecordsTest, SampleChainsStoreRecordsAndFallBackToTheSingleRead)
{
    Connect("TXA000123");
    rec->m_chDecimalSep = '.';
    SetLangString(60016, "Vars\t");
    StartDownload(CMD_R56_56);
    Take(CMD_R56_56, "000" "1234" "0" "0102");
    EXPECT_EQ(g_nNextCommand, CMD_R57_57);
    const std::string stamp = "230102030405";
    Take(CMD_R57_57, "000" + stamp + "0000001" "0000002" "0000003" "0000004");
    EXPECT_EQ(g_nNextCommand, CMD_R5B);

    const std::string path = folder + "/TXA000123.VDR";
    const std::string before = ReadFileBytes(path);
    // N = 3, records of 26 characters: stored in answer order.
    Take(CMD_R5B, "000" "03" "230102030410" "0000011" "0000012" "230102030420" "0000021" "0000022"
                  "230102030430" "0000031" "0000032");
    EXPECT_EQ(g_nNextCommand, CMD_R5B);
    const std::string added = ReadFileBytes(path).substr(before.size());
    EXPECT_LT(added.find("0000011"), added.find("0000021"));
    EXPECT_LT(added.find("0000021"), added.find("0000031"));
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 3);

    // Records of 27 characters, an exact multiple: none stored, single read.
    const std::string stored = ReadFileBytes(path);
    Take(CMD_R5B, "000" "03" + std::string(81, '1'));
    EXPECT_EQ(g_nNextCommand, CMD_R57_57);
    // A count of 0 or not hexadecimal gives no record length.
    for (const char* count : {"00", "0G", "  "}) {
        g_nNextCommand = CMD_R5B;
        Take(CMD_R5B, std::string("000") + count + std::string(52, '1'));
        EXPECT_EQ(g_nNextCommand, CMD_R57_57) << count;
    }
    EXPECT_EQ(ReadFileBytes(path), stored);
    Take(CMD_R57_57, "E007");
    EXPECT_FALSE(g_bMemoryDownloadActive);
}

// The block read refused (or lost) before the instrument had it: the
// single-record read gives the block taken last again from its first
// record, and the block read after it the rest: taken, each row once.
TEST_F(MemoryRecordsTest, SampleRecordsGivenAgainAfterALostBlockReadAreWrittenOnce)
{
    Connect("TXA000123");
    rec->m_chDecimalSep = '.';
    SetLangString(60016, "Vars\t");
    StartDownload(CMD_R56_56);
    Take(CMD_R56_56, "000" "1234" "0" "0102");
    Take(CMD_R57_57, "000" "230102030400" "0000001" "0000002");
    const std::string block = "230102030410" "0000011" "0000012" "230102030420" "0000021" "0000022";
    Take(CMD_R5B, "000" "02" + block);
    const std::string path = folder + "/TXA000123.VDR";
    const std::string written = ReadFileBytes(path);

    Take(CMD_R57_57, "000" "230102030410" "0000011" "0000012");
    EXPECT_EQ(g_nNextCommand, CMD_R5B);
    Take(CMD_R5B, "000" "02" "230102030420" "0000021" "0000022" "230102030430" "0000031" "0000032");
    EXPECT_EQ(g_nNextCommand, CMD_R5B);
    const std::string added = ReadFileBytes(path).substr(written.size());
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
    EXPECT_NE(added.find("0000031"), std::string::npos);

    // A new download of the same memory writes its rows again.
    StartDownload(CMD_R56_56);
    Take(CMD_R56_56, "000" "1234" "0" "0102");
    const std::string before = ReadFileBytes(path);
    Take(CMD_R57_57, "000" "230102030400" "0000001" "0000002");
    EXPECT_EQ(ReadFileBytes(path).size() > before.size(), true);
}

TEST_F(MemoryRecordsTest, ASampleFileErrorIsNotAskedForAgain)
{
    Connect("TXA000123");
    rec->m_strDownloadPath = rec->m_strDataPath = (folder + "/missing").c_str();
    StartDownload(CMD_R57);
    Take(CMD_R57, "000" "230102030405" "0000001");
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_NE(g_nNextCommand, CMD_R57);
    EXPECT_EQ(rec->errors.size(), 1u);
}

TEST_F(MemoryRecordsTest, MemoryAreaAnswersChooseTheNextCommand)
{
    Connect("TXA000123");
    g_pInstrument->m_strModel = "KDX 526";
    // Sizes during a download of kind 8: twice the last four digits.
    StartDownload(CMD_R80_7);
    rec->m_strDownloadKind = "EVL";
    Take(CMD_R80_7, "0010000020000300ABCD");
    EXPECT_EQ(rec->m_nDownloadTotal, 2 * 0xABCD);
    EXPECT_EQ(g_nNextCommand, CMD_R80_B);
    // Asked for to choose what to download: the data-type dialog opens.
    g_bMemoryDownloadActive = FALSE;
    rec->m_bMemoryListRequest = TRUE;
    Take(CMD_R80_7, "0010000020000300ABCD");
    EXPECT_EQ(rec->dataTypeDialogs, 1);
    EXPECT_EQ(rec->m_strDownloadItems, "0010000020000300ABCD");

    // The harmonics area's header: "00" at its end means empty.
    StartDownload(CMD_R80_0);
    Take(CMD_R80_0, "0C0A1E0F0300");
    EXPECT_FALSE(g_bMemoryDownloadActive);
    ASSERT_EQ(rec->messages.size(), 1u);
    EXPECT_EQ(rec->messages[0], "No data left");
    StartDownload(CMD_R80_0);
    Take(CMD_R80_0, "0C0A1E0F0301");
    EXPECT_EQ(rec->m_strDownloadName, "0C0A1E0F0301\r\n");
    EXPECT_EQ(g_nNextCommand, CMD_R80_1);
    // "No data" as the first block of an area.
    Take(CMD_R80_B, "E101");
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_EQ(rec->messages.size(), 2u);

    // Outside a download the answer is the harmonics-memory setup: its
    // dialog opens (804 from release 1.30 of a KDX 526, else 802).
    Take(CMD_R80_0, "0C0A1E0F0300");
    EXPECT_EQ(rec->harmonicsDialogs, std::vector<std::string>({"0C0A1E0F0300"}));
    g_pInstrument->m_strRelease = "1.30";
    EXPECT_TRUE(UsesNewHarmonicNumbering(*g_pInstrument));
    g_pInstrument->m_strRelease = "1.20";
    EXPECT_FALSE(UsesNewHarmonicNumbering(*g_pInstrument));
}

// A size field that is not all hex digits, or whose bytes do not fit, is
// refused (-1, stopped at the first block) and never wraps around.
TEST_F(MemoryRecordsTest, AnAreaSizeWithASignOrTooLargeIsRefused)
{
    Connect("TXA000123");
    g_pInstrument->m_strModel = "KDX 526";
    struct Case {
        const char* kind;
        const char* sizes;
        int total;
    };
    const Case cases[] = {
        {"MAM", "0010-a6aa6000200000000", -1},  // the minus sign of a found answer
        {"ENR", "-0010000020000300ABCD", -1},   // "-001" once read as 131,070 bytes
        {"ENR", "+0010000020000300ABCD", -1},
        {"ENR", " 0010000020000300ABCD", -1},
        {"EVL", "0010000020000300AB D", -1},
        {"MAM", "0010FFFFFF0000300ABCD", 2 * 0xFFFFFF},
        {"ENR", "00100000200003000001", 2 * 0x10},
        {"WFC", "001000002000xFFF0001", -1},
    };
    for (const Case& c : cases) {
        StartDownload(CMD_R80_7);
        rec->m_strDownloadKind = c.kind;
        Take(CMD_R80_7, c.sizes);
        EXPECT_EQ(rec->m_nDownloadTotal, c.total) << c.kind << " " << c.sizes;
    }
}

// Hex fields of answers are digits and nothing else.
TEST(ValueParseHexFields, ASignOrBlankMakesTheFieldBad)
{
    unsigned long v = 7;
    EXPECT_TRUE(ParseHexDigits("a6aa6", &v));
    EXPECT_EQ(v, 0xA6AA6ul);
    for (const char* bad : {"-a6aa6", "-001", "+1", " 12", "12 ", "", "123456789", "0x12", "12G"}) {
        EXPECT_FALSE(ParseHexDigits(bad, &v)) << bad;
    }
    EXPECT_EQ(HexToDecimalText("-001", 0), "0");
    EXPECT_EQ(HexToDecimalText("-a6aa6", 0), "0");
    EXPECT_FLOAT_EQ(HexTextToInt16("-001"), 0.0f);
    EXPECT_FLOAT_EQ(HexTextToInt16("FFFF"), -1.0f);
}

TEST_F(MemoryRecordsTest, FileListAndFileSetupAnswers)
{
    Connect("TXA000123");
    // A setup during a download: the first block follows, no dialog.
    StartDownload(CMD_R81);
    rec->m_pFlashMemoryDlg = FakeWindow<CFlashMemoryDlg>();
    Take(CMD_R81, "F01,SETUP");
    EXPECT_EQ(g_nNextCommand, CMD_R84_001);
    EXPECT_EQ(rec->m_strDownloadName, "F01,SETUP\r\n");
    EXPECT_TRUE(rec->setups.empty());
    // Outside: the open list shows the setup; "E001" is told first.
    SetLangString(60643, "No setup for this file.");
    g_bMemoryDownloadActive = FALSE;
    Take(CMD_R81, "E001");
    EXPECT_EQ(rec->setups, std::vector<std::string>({"E001"}));
    EXPECT_EQ(rec->messages, std::vector<std::string>({"No setup for this file."}));
    // Told also when the list was closed meanwhile.
    rec->m_pFlashMemoryDlg = nullptr;
    Take(CMD_R81, "E001");
    EXPECT_EQ(rec->messages.size(), 2u);

    // The list: shown with the directory; its wait window closes.
    rec->m_pAlarmWnd = FakeWindow<CAlarmWarnDlg>();
    Take(CMD_R80_153, "1,F1,A;2,F2,B;E004");
    EXPECT_EQ(rec->lists, std::vector<std::string>({"1,F1,A;2,F2,B;E004"}));
    EXPECT_EQ(rec->m_pAlarmWnd, nullptr);
    // Closed while it was read: nothing opens.
    rec->m_bFlashDlgClosed = TRUE;
    Take(CMD_R80_153, "1,F1,A;E004");
    EXPECT_EQ(rec->lists.size(), 1u);
    EXPECT_FALSE(rec->m_bFlashDlgClosed);
    // ... and a mode setup read that waited behind it is still asked for.
    rec->m_bFlashDlgClosed = TRUE;
    rec->m_bKeepAlarmWnd2 = TRUE;
    rec->m_nCurrentOperation = -1;
    Take(CMD_R80_153, "1,F1,A;E004");
    EXPECT_EQ(rec->m_nCurrentOperation, CMD_R5F_1_274);
}

} // namespace
} // namespace korvane::test
