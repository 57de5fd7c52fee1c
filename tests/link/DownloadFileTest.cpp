// The memory-type-5 data file written from "R56" and "R57" answers.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "LinkTestFrame.h"
#include "state/Instrument.h"
#include "instrument/SharedText.h"
#include "instrument/Variables.h"
#include "link/Frame.h"
#include "platform/LangStrings.h"
#include "platform/Paths.h"

namespace korvane::test {
namespace {

// Directory iteration has no fixed order, so the names are sorted to let a test compare the whole
// folder with a literal list.
std::vector<std::string> ReadDirNames(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps messages and progress texts in vectors instead of showing them, so a test can check their
// number, order and wording. Closing the progress dialog only clears the pointer.
class DownloadFrame : public LinkTestFrame {
public:
    void ShowLinkError(const CString& text) override { errors.push_back(text.str()); }
    void SetDownloadProgressText(int control, const CString& text) override
    {
        progressTexts.emplace_back(control, text.str());
    }
    void CloseDownloadProgressDlg() override { m_pDownloadProgressDlg = nullptr; }
    std::vector<std::string> errors;
    std::vector<std::pair<int, std::string>> progressTexts;
};

class DownloadFileTest : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        // These strings end up in the expected results: 60139 opens the column line, 60140 stands
        // before "=AB12", and 61368 to 61371 make up the progress texts.
        SetLangString(60139, "Date\tTime\t");
        SetLangString(60140, "Record");
        SetLangString(60641, "ENR,FLASH,MINMAX,HARM,PER,SMP,VDROP,MAM");
        SetLangString(61369, "Date: ");
        SetLangString(61370, "Time: ");
        SetLangString(61371, "Interval");
        SetLangString(61368, " n/a");
        frame = std::make_unique<DownloadFrame>();
        g_pInstrument->m_strModel = "KDX 8400";
        g_pInstrument->m_strSerialNumber = "TXA000123";
        folder = MakeTempDir("dl");
        frame->m_strDownloadPath = frame->m_strDataPath = folder.c_str();
        frame->m_chDateSep = '/';
        frame->m_chTimeSep = ':';
        // A comma differs from the point in the answers, so the conversion shows up in the file.
        frame->m_chDecimalSep = ',';
        // Starts as TRUE so that a test can tell a refused block, which leaves it set, from a file
        // failure, which clears it.
        g_bMemoryDownloadActive = TRUE;
    }
    void TearDown() override
    {
        frame.reset();
        LinkTest::TearDown();
    }

    std::string FilePath() const { return folder + "/TXA000123." + GetMemoryFileTypeName(5).str(); }

    // Builds an "R56" answer between STX and ETX. The pairs are two characters for each variable,
    // so "0102" names variables 1 and 2.
    BOOL Header(const std::string& code, const std::string& pairs)
    {
        g_strAnswer = ("\x02R56" + code + "0" + pairs + "\x03").c_str();
        return frame->SaveHexBlockToFile(0);
    }
    // Builds an "R57" answer: a twelve-digit stamp, year first, then values of seven characters
    // each. The second argument is the index of the last character before ETX; a row without
    // values has 1 + 3 + 12 = 16 characters there, so 15 is passed.
    BOOL Row(const std::string& stamp, const std::vector<std::string>& values)
    {
        std::string text = "\x02R57" + stamp;
        for (const std::string& v : values)
            text += v;
        g_strAnswer = (text + "\x03").c_str();
        return frame->SaveTimedBlockToFile(0, static_cast<int>(text.size()) - 1);
    }
    std::string Labels(std::initializer_list<int> variables) const
    {
        std::string line = "Date\tTime\t";
        for (int v : variables)
            line += GetRecordVariableLabel(v).str() + "\t";
        // Each label adds a tab, but the line in the file ends without one.
        line.pop_back();
        return line + "\r\n";
    }

    std::unique_ptr<DownloadFrame> frame;
    std::string folder;
};

TEST_F(DownloadFileTest, RepeatedRecordingWritesOneHeaderAndRowsUseTheSeparators)
{
    ASSERT_TRUE(Header("AB12", "0102"));
    ASSERT_TRUE(Row("991231235959", {"0012.34", "-001.5k"}));
    ASSERT_TRUE(Header("AB12", "0102")); // the same recording downloaded again
    ASSERT_TRUE(Row("240229000001", {"0012.34", "0000.00"}));
    // The second header adds nothing because code and variables are unchanged, so both rows stand
    // under one heading. The stamp 991231235959 is turned round to 31/12/99 and 23:59:59, and a
    // value keeps its sign, leading zeros and "k" suffix.
    const std::string expected = "Record=AB12\r\n" + Labels({1, 2}) + "31/12/99\t23:59:59\t0012,34\t-001,5k\r\n" +
                                 "29/02/24\t00:00:01\t0012,34\t0000,00\r\n";
    EXPECT_EQ(ReadFileBytes(FilePath()), expected);
    // The slot holds the bare file name, without the folder.
    EXPECT_EQ(g_pInstrument->m_astrDownloadName[3], ("TXA000123." + GetMemoryFileTypeName(5).str()).c_str());

    // Another recording, or the same code with other variables, starts a block.
    ASSERT_TRUE(Header("AB12", "01"));
    // Only the code differs from the block before, while the previous call changed only the
    // variables; either is enough for a new heading.
    ASSERT_TRUE(Header("CD34", "01"));
    EXPECT_EQ(ReadFileBytes(FilePath()),
        expected + "Record=AB12\r\n" + Labels({1}) + "Record=CD34\r\n" + Labels({1}));
    EXPECT_TRUE(frame->errors.empty());
    EXPECT_TRUE(g_bMemoryDownloadActive);
}

TEST_F(DownloadFileTest, RowWithoutValuesAndTheProgressTexts)
{
    frame->m_pDownloadProgressDlg = FakeWindow<CDownloadProgressDlg>();
    ASSERT_TRUE(Row("240101120000", {}));
    // A row needs no header before it, and with no values the line ends right after the time,
    // without a trailing tab.
    EXPECT_EQ(ReadFileBytes(FilePath()), "01/01/24\t12:00:00\r\n");
    // The third text is string 61371 followed by 61368.
    const std::vector<std::pair<int, std::string>> expected = {
        {1164, "Date: 01/01/24"}, {1165, "Time: 12:00:00"}, {1166, "Interval n/a"}};
    EXPECT_EQ(frame->progressTexts, expected);
}

TEST_F(DownloadFileTest, BadCharactersAreRefusedAndNothingIsWritten)
{
    EXPECT_FALSE(Header("AB12", "01x2"));
    EXPECT_FALSE(Header("AB12", "010")); // a pair cut by the end of the list
    EXPECT_FALSE(Row("99123123595x", {"0012.34"}));
    // A letter is not wrong in itself, as "-001.5k" is accepted above; "x" is.
    EXPECT_FALSE(Row("991231235959", {"0012.3x"}));
    // The check comes before the file is opened for writing, so not even an empty file is left
    // behind.
    EXPECT_FALSE(FileExists(FilePath().c_str()));
    EXPECT_TRUE(frame->errors.empty());
    EXPECT_TRUE(g_bMemoryDownloadActive); // the same block is asked for again
}

TEST_F(DownloadFileTest, UnwritableFolderStopsTheDownloadWithAMessage)
{
    // A read-only folder (root may write there anyway) and a "folder" that
    // is a file.
    const std::string notAFolder = folder + "/file";
    // A path below a plain file cannot be opened by root either, so this case holds for whichever
    // user runs the tests.
    WriteFileBytes(notAFolder, "");
    std::vector<std::string> folders = {notAFolder};
    if (geteuid() != 0)
        folders.push_back(folder);
    for (const std::string& dir : folders) {
        frame->errors.clear();
        // The previous pass cleared the flag, so it has to be set again for this one to prove
        // anything.
        g_bMemoryDownloadActive = TRUE;
        frame->m_strDownloadPath = frame->m_strDataPath = dir.c_str();
        // Write permission is taken away only around the call; it must come back for the next pass
        // and for the folder to be emptied later.
        chmod(folder.c_str(), 0555);
        EXPECT_FALSE(Header("AB12", "01")) << dir;
        chmod(folder.c_str(), 0755);
        EXPECT_FALSE(g_bMemoryDownloadActive) << dir;
        ASSERT_EQ(frame->errors.size(), 1u) << dir;
        // The message has to name the full path that failed, not just the folder.
        EXPECT_NE(frame->errors[0].find(dir + "/TXA000123."), std::string::npos) << frame->errors[0];
    }
    EXPECT_EQ(ReadDirNames(folder), std::vector<std::string>({"file"}));
    EXPECT_EQ(ReadFileBytes(notAFolder), "");
}

TEST_F(DownloadFileTest, MissingFolderStopsTheDownloadAndWritesNothingElsewhere)
{
    frame->m_strDownloadPath = frame->m_strDataPath = (folder + "/missing").c_str();
    EXPECT_FALSE(Row("991231235959", {"0012.34"}));
    EXPECT_FALSE(g_bMemoryDownloadActive);
    ASSERT_EQ(frame->errors.size(), 1u);
    // An empty parent shows both that the missing folder was not created and that the row did not
    // land there instead.
    EXPECT_EQ(ReadDirNames(folder), std::vector<std::string>());
}

TEST_F(DownloadFileTest, SerialNumberThatCannotNameAFileStopsTheDownload)
{
    // The first serial number has eight characters, one fewer than TXA000123; the others have nine
    // but contain dots, slashes or a space.
    for (const char* serial : {"TXA00012", "../../etc", "TXA/00123", "TXA 00123"}) {
        g_bMemoryDownloadActive = TRUE;
        g_pInstrument->m_strSerialNumber = serial;
        EXPECT_FALSE(Header("AB12", "01")) << serial;
        EXPECT_FALSE(g_bMemoryDownloadActive) << serial;
    }
    // The list is not cleared inside the loop, so this is one message for each serial number.
    EXPECT_EQ(frame->errors.size(), 4u);
    EXPECT_EQ(ReadDirNames(folder), std::vector<std::string>());
}

TEST_F(DownloadFileTest, ChosenDataFileIsUsedByTheFileChoosingModels)
{
    g_pInstrument->m_strModel.Empty();
    g_pInstrument->m_strSerialNumber = "WAAH00123"; // a KDX 9300
    const std::string chosen = folder + "/chosen.txt";
    // Here the data path is the file itself, so the name is not built from the serial number. The
    // download path still names the folder.
    frame->m_strDataPath = chosen.c_str();
    ASSERT_TRUE(Row("240101120000", {"0001.00"}));
    EXPECT_EQ(ReadFileBytes(chosen), "01/01/24\t12:00:00\t0001,00\r\n");
}

} // namespace
} // namespace korvane::test
