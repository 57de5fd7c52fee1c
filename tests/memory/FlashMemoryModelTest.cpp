// The memory-file list without its window: the directory answer, the
// summary fields, the remaining time, the marks and the file operations.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "memory/files/FlashMemoryModel.h"
#include "instrument/SharedText.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "support/AssembledFrameState.h"
#include "../setup/EnglishStrings.h"

namespace {

// Stands in for the main frame. The command table is filled at construction so that the tests can
// compare command texts, and the calls that would open a window or report to the user are recorded
// in members.
class RecordingFrame : public AssembledFrameState {
public:
    RecordingFrame() { FillCommandTable(); }
    // The alarm window pointer is only a non-null mark here. It points at this frame, not at a
    // dialog, so code under test may compare it with null but must not use it. CloseAlarmWnd sets
    // it back, which is how a test says that the awaited answer has come.
    void OpenAlarmWnd(wxWindow*, const CString& line1, const CString& line2) override
    {
        waits.push_back(line1.str() + "|" + line2.str());
        m_pAlarmWnd = reinterpret_cast<CAlarmWarnDlg*>(this);
    }
    void CloseAlarmWnd() override { m_pAlarmWnd = nullptr; }
    // Hands out the list's own record array, which the frame does not own. The pointer must be set
    // again whenever a test replaces the list, or it points into a destroyed object.
    std::vector<FlashFileRecord>* GetFlashFileRecords() override { return records; }
    void ShowFlashRemainingTime() override { ++remainingShown; }
    void ShowLinkError(const CString& text) override { errors.push_back(text.str()); }
    std::vector<std::string> waits;
    std::vector<std::string> errors;
    std::vector<FlashFileRecord>* records = nullptr;
    int remainingShown = 0;
    std::vector<std::string> downloads;
};

// Replaces the model's questions, menus and windows with scripted answers and logs, so that a
// whole user action runs without a window and can be checked afterwards.
class TestList : public CFlashMemoryModel {
public:
    std::deque<bool> answers;
    std::vector<CString> asked;
    std::vector<CString> jobs;
    std::vector<CString> limits;
    std::vector<CString> newFiles;
    int menuChoice = 0;
    int menus = 0;

protected:
    // Answers are used up from the front, one for each question. With none left the reply is
    // FALSE, so a question the test did not foresee counts as refused and not as agreed.
    BOOL AskQuestion(const CString& text) override
    {
        asked.push_back(text);
        if (answers.empty())
            return FALSE;
        const bool ok = answers.front();
        answers.pop_front();
        return ok;
    }
    void StartJobWindow(const CString& line2) override { jobs.push_back(line2); }
    void ShowLimitMessage(const CString& text) override { limits.push_back(text); }
    int ChooseFileMode() override
    {
        ++menus;
        return menuChoice;
    }
    void OpenNewFileDialog(const CString& title) override { newFiles.push_back(title); }
};

class FlashListTest : public ::testing::Test {
protected:
    // The frame comes first, then the instrument is taken from the global pointer and given a
    // plain 2 MB setup. The list comes last, and its records are lent to the frame.
    void SetUp() override
    {
        SetLangStringTable(ReadEnglishStrings());
        frame = std::make_unique<RecordingFrame>();
        inst = g_pInstrument;
        // The command queue is a global that outlives the fixture, so entries left by an earlier
        // test would show up in Queued().
        for (int& entry : g_anCommandQueue)
            entry = 0;
        inst->m_bConnected = TRUE;
        inst->m_strCpu2Options = "None";
        inst->m_strRamSize = "2 MB";
        list = std::make_unique<TestList>();
        frame->records = &list->m_arrFiles;
    }
    void TearDown() override
    {
        list.reset();
        frame.reset();
        SetLangStringTable({});
    }
    void Identify(const char* serial, const char* release, const char* options)
    {
        inst->m_strSerialNumber = serial;
        inst->m_strRelease = release;
        inst->m_strCpu2Options = options;
    }
    void Load(const char* directory)
    {
        list->m_strDirectory = directory;
        list->LoadDirectory();
    }
    // Item n of a row's comma-separated text, counted from 0. The tests read 1 as the name, 2 as
    // the type, 4 as the date, 5 as the size and 6 as the on/off state.
    std::string Field(int line, int n) const
    {
        return ExtractListItem(list->m_lines[static_cast<size_t>(line)].text, n, ',').str();
    }
    // Joins the texts of the queued commands with blanks. An entry of 0 ends the queue, so an
    // expected text such as "W96=01,03" also proves that no second command follows it.
    std::string Queued() const
    {
        std::string text;
        for (int i = 0; i < COMMAND_QUEUE_SIZE && g_anCommandQueue[i]; ++i)
            text += (text.empty() ? "" : " ") + frame->m_astrCommandText[g_anCommandQueue[i]].str();
        return text;
    }

    std::unique_ptr<RecordingFrame> frame;
    std::unique_ptr<TestList> list;
    CInstrument* inst = nullptr;
};

// One entry per semicolon: identifier, date as yymmddhhmmss, type, size in bytes, on flag and
// mode. The first file is on and has 5000 bytes; the second is off and has exactly 1024.
const char kTwoFiles[] = "01,990321101500,02,5000,1,0;02,990322000000,03,1024,0,0;";

} // namespace

TEST_F(FlashListTest, DirectoryOfAByteSizeInstrumentGivesLinesAndUsage)
{
    Load(kTwoFiles);
    ASSERT_EQ(list->m_lines.size(), 2u);
    // The type names sit two places further on in this string than the type number: type 2 is item
    // 4 and type 3 is item 5.
    const CString types = LoadLangString(60641);
    EXPECT_EQ(Field(0, 1), "File1");
    EXPECT_EQ(Field(0, 2), ExtractListItem(types, 4, ',').str());
    EXPECT_EQ(Field(0, 3), "");
    EXPECT_EQ(Field(0, 4), "21/03/99 10:15:00");
    // The digits after the point are the bytes left over, not a decimal fraction: 5000 = 4 * 1024
    // + 904 gives "4.904", where a division would give 4.883.
    EXPECT_EQ(Field(0, 5), "4.904");
    EXPECT_EQ(Field(0, 6), LoadLangString(77).str());
    EXPECT_EQ(Field(1, 1), "File2");
    EXPECT_EQ(Field(1, 2), ExtractListItem(types, 5, ',').str());
    EXPECT_EQ(Field(1, 4), "22/03/99 00:00:00");
    EXPECT_EQ(Field(1, 5), "1.000");
    EXPECT_EQ(Field(1, 6), LoadLangString(76).str());
    // The total adds the sizes as they are shown, 4.904 + 1.000. Of 2048 kB that is 0.288 percent,
    // rounded to "0.29%" below.
    EXPECT_NEAR(list->m_dUsedKB, 5.904, 1e-9);
    EXPECT_EQ(list->m_strUsedPercent, "0.29%");
    ASSERT_EQ(list->m_arrFiles.size(), 2u);
    EXPECT_EQ(list->m_arrFiles[1].m_strId, "02");
    EXPECT_EQ(list->m_arrFiles[1].m_nType, 3);
    EXPECT_EQ(frame->m_nFileSetupsToRead, 2);
    // Room for a new file.
    EXPECT_TRUE(list->IsItemEnabled(IDC_FM_NEW_FILE));

    // A reload clears the marks and keeps the selected line.
    list->m_nSelection = 1;
    list->m_lines[0].check = 1;
    Load(kTwoFiles);
    EXPECT_EQ(list->m_nSelection, 1);
    EXPECT_EQ(list->m_lines[0].check, 0);

    // An error answer in place of a directory empties the rows and the records together, so that
    // the indexes of the two still agree.
    Load("E004");
    EXPECT_TRUE(list->m_lines.empty());
    EXPECT_TRUE(list->m_arrFiles.empty());
    EXPECT_EQ(list->m_strUsedPercent, "0.29%") << "E004 leaves the summary as it was";
}

TEST_F(FlashListTest, EntriesWithoutAValidIdentifierAreNotListed)
{
    // Instrument text that could reach "W96=" or a file name.
    Load("01,990321101500,02,5000,1,0;1;,990321101500,02,10,1,0;../,990321101500,02,10,1,0;0a,x,02,10,1,0;"
         "0B,990321101500,02,1024,1,0;");
    // Of the six entries two remain. Dropped are "1", the one with an empty identifier, "../" and
    // "0a"; the upper-case hexadecimal "0B" is accepted.
    ASSERT_EQ(list->m_lines.size(), 2u);
    EXPECT_EQ(list->m_arrFiles[0].m_strId, "01");
    EXPECT_EQ(list->m_arrFiles[1].m_strId, "0B");
    // The name counts the listed rows and does not come from the identifier: 0B is the second row
    // kept, hence "File2".
    EXPECT_EQ(Field(1, 1), "File2");
}

TEST_F(FlashListTest, PercentMemoryInstrumentShowsUsageTimesAndRemainingTime)
{
    Identify("WXXH00001", "2.10", "VDROP MMAVG");
    // The four characters are the unit letters for days, hours, minutes and seconds. They are
    // fixed here so that the expected texts do not depend on the language table.
    SetLangString(326, "dhms");
    frame->m_chTimeSep = ':';
    // File 00 (EN50160) first, then a normal file whose characters 41-49
    // carry the remaining time DDDHHMMSS (2 days, 3 hours, 4 minutes).
    const std::string first = "00,990321101500,02,0,1,0,01234,90061";
    std::string second = "01,990321101500,02,0,1,0,01000,0";
    // Pads the entry to 41 characters so that the time starts at index 41, counted from 0. The
    // text before the padding must not be longer than 41, or the unsigned subtraction wraps to a
    // huge count.
    second += std::string(41 - second.size(), ' ') + "002030405";
    Load((first + ";" + second + ";").c_str());
    // Usage is in hundredths of a percent, so "01234" is 12.34. The field after it is in seconds:
    // 90061 is 1 day, 1 hour, 1 minute and 1 second, of which the text keeps the days and hours.
    EXPECT_EQ(list->m_strEn50160Usage, "12.34%");
    EXPECT_EQ(list->m_strMmavgTime, "1d 1h");
    EXPECT_EQ(Field(1, 5), "10.00");
    EXPECT_EQ(list->m_strRemainingTime, "2d 3h");

    // A second entry too short for the time field: no time.
    Load((first + ";" + "01,990321101500,02,0,1,0,01000,0;").c_str());
    EXPECT_EQ(list->m_strRemainingTime, "------");

    // Waveform capture alone makes an EN50160 instrument too: file "00" is
    // first, the time is that of the second entry.
    Identify("WXXH00001", "2.10", "WCAP");
    std::string wcapFirst = "00,990321101500,02,0,1,0,01234,0";
    // The first entry gets a time of its own, 9 days, so that reading the wrong entry would give a
    // different text from the expected "2d 3h".
    wcapFirst += std::string(41 - wcapFirst.size(), ' ') + "009000000";
    Load((wcapFirst + ";" + second + ";").c_str());
    EXPECT_EQ(list->m_strRemainingTime, "2d 3h");
}

// A percent-memory entry without its share of the memory shows none, and a
// download of it goes by the size in bytes instead of stopping at "empty".
TEST_F(FlashListTest, APercentEntryWithoutItsShareShowsNoneAndDownloadsByItsSize)
{
    Identify("WXAH00123", "2.00", "None");
    Load("01,990321101500,00,5000,1,0;02,990322000000,03,1024,0,0,02500;");
    ASSERT_EQ(list->m_lines.size(), 2u);
    // The first entry ends before the share field and the second carries "02500", that is 25.00
    // percent. Both kinds stand in one directory, so the choice has to be made entry by entry.
    EXPECT_EQ(Field(0, 5), "--");
    EXPECT_EQ(Field(1, 5), "25.00");
    list->m_lines[0].check = 1;
    list->m_lines[1].check = 1;
    // 25 % of 2 MB; type 3 counts against the whole memory.
    EXPECT_EQ(list->GetCheckedFieldList(5), "4.904,512.00");
}

TEST(FlashListTexts, UsageAndSecondsTexts)
{
    // The last two of the five digits are the decimals, and leading zeros go except for one before
    // the point: "00005" becomes "0.05".
    EXPECT_EQ(UsageText("01234"), "12.34");
    EXPECT_EQ(UsageText("00005"), "0.05");
    EXPECT_EQ(UsageText("00000"), "0.00");
    EXPECT_EQ(UsageText("10000"), "100.00");
    // Minutes appear only where the hours are zero. 3700 s is 1 h 1 min 40 s but reads "1h", while
    // a day and 120 s reads "1d 2m". Less than a minute gives "0m", not an empty text.
    EXPECT_EQ(SecondsText(90061, "dhms", ':'), "1d 1h");
    EXPECT_EQ(SecondsText(3700, "dhms", ':'), "1h");
    EXPECT_EQ(SecondsText(59, "dhms", ':'), "0m");
    EXPECT_EQ(SecondsText(86400 + 120, "dhms", ':'), "1d 2m");
}

TEST(FlashListTexts, RemainingTimeFromTheFileSetups)
{
    std::vector<FlashFileRecord> files(1);
    files[0].m_nType = 0;
    files[0].m_nVariableCount = 2;
    files[0].m_nIntegrationTime = 60;
    // 2048 kB less 1024 used leaves 1048576 bytes. At 20 bytes a minute for two variables every 60
    // s that is 52428 whole minutes, or 36 days, 9 hours and 48 minutes. The next line checks that
    // "2 MB" means the same size.
    EXPECT_EQ(FormatRemainingTimeText(files, 1024, "2048 kB", 26), "36d 9h 48m");
    EXPECT_EQ(FormatRemainingTimeText(files, 1024, "2 MB", 26), "36d 9h 48m");
    // Type 2 with F = 26, one variable every second: 3840 bytes a minute.
    files[0] = FlashFileRecord();
    files[0].m_nType = 2;
    files[0].m_nVariableCount = 1;
    files[0].m_nIntegrationTime = 1;
    // 3840 kB at 3840 bytes a minute lasts 1024 minutes, which is 17 hours and 4 minutes.
    EXPECT_EQ(FormatRemainingTimeText(files, 0, "3840 kB", 26), "17h 4m");
    // Only files that do not fill the memory: no rate, no time.
    files[0].m_nType = 5;
    EXPECT_EQ(FormatRemainingTimeText(files, 0, "2 MB", 26), "------");
    // A file with integration time 0 fills it at once.
    files[0].m_nType = 0;
    files[0].m_nIntegrationTime = 0;
    EXPECT_EQ(FormatRemainingTimeText(files, 0, "2 MB", 26), "0m");
}

// Follows the chain of setup reads: ReadFileSetups asks for the last file, and each stored answer
// asks for the one before it until the first is in. The numbers are chosen to give the same time
// as the direct call in RemainingTimeFromTheFileSetups.
TEST_F(FlashListTest, FileSetupsAreReadLastFirstAndGiveTheRemainingTime)
{
    inst->m_strRamSize = "2048 kB";
    Load("01,990321101500,00,1048576,1,0;02,990322000000,05,0,0,0;");
    list->ReadFileSetups();
    EXPECT_TRUE(frame->m_bReadingFileSetups);
    EXPECT_EQ(frame->m_nCurrentOperation, CMD_R81);
    EXPECT_EQ(frame->m_astrCommandText[CMD_R81], "R81_02");
    frame->StoreFlashFileSetup("05,1,00003C,0,000101000000000101000000,0102");
    EXPECT_EQ(frame->m_astrCommandText[CMD_R81], "R81_01");
    // The interval is hexadecimal, 00003C = 60 s, and "0102" is two variable numbers of two
    // digits. With no file left to ask for, this answer also ends the reading.
    frame->StoreFlashFileSetup("00,1,00003C,0,000101000000000101000000,0102");
    EXPECT_FALSE(frame->m_bReadingFileSetups);
    EXPECT_EQ(list->m_arrFiles[0].m_nIntegrationTime, 60);
    EXPECT_EQ(list->m_arrFiles[0].m_nVariableCount, 2);
    EXPECT_EQ(list->FormatRemainingTime(), "36d 9h 48m");
}

TEST_F(FlashListTest, SetupReadingNeverWaitsForEver)
{
    // No records: nothing requested, refresh goes on.
    Load("E004");
    list->ReadFileSetups();
    EXPECT_FALSE(frame->m_bReadingFileSetups);
    // In these tests -1 means that no command is waiting for the link.
    EXPECT_EQ(frame->m_nCurrentOperation, -1);
    list->OnRefreshTimer();
    EXPECT_EQ(frame->m_nCurrentOperation, CMD_R80_153);

    // An answer the engine dropped: after two quiet ticks it is asked again.
    frame->m_nCurrentOperation = -1;
    // The refresh tick above has set this request. It is cleared so that the second half starts
    // from an idle frame.
    frame->m_bFileListRereadRequest = FALSE;
    Load(kTwoFiles);
    list->ReadFileSetups();
    frame->m_nCurrentOperation = -1; // the link took it; the answer is lost
    list->OnRefreshTimer();
    list->OnRefreshTimer();
    EXPECT_EQ(frame->m_nCurrentOperation, -1);
    // The first two ticks only count the silence; the third sends the request again, for the same
    // file 02.
    list->OnRefreshTimer();
    EXPECT_EQ(frame->m_nCurrentOperation, CMD_R81);
    EXPECT_EQ(frame->m_astrCommandText[CMD_R81], "R81_02");
}

TEST_F(FlashListTest, EraseAndDownloadOfTheMarkedFiles)
{
    Load("01,990321101500,02,5000,1,0;02,990322000000,03,1024,0,0;03,990322000000,03,2048,0,0;");
    list->m_lines[0].check = 1;
    list->m_lines[2].check = 1;
    // A refused question must leave no trace, neither a job window nor a queued command. The marks
    // stay, so the second attempt erases the same two files.
    list->answers = {false};
    list->EraseSelectedFile();
    EXPECT_EQ(list->asked.size(), 1u);
    EXPECT_EQ(list->asked[0], LoadLangString(60648));
    EXPECT_TRUE(list->jobs.empty());
    EXPECT_EQ(Queued(), "");

    list->answers = {true};
    list->EraseSelectedFile();
    EXPECT_EQ(Queued(), "W96=01,03");
    EXPECT_EQ(g_anCommandQueue[0], CMD_W96);
    ASSERT_EQ(list->jobs.size(), 1u);
    EXPECT_EQ(list->jobs[0], LoadLangString(60646));

    // Column 3 yields the identifiers here, although the same column of a directory row is empty.
    // The other two columns match the row texts.
    EXPECT_EQ(list->GetCheckedFieldList(3), "01,03");
    EXPECT_EQ(list->GetCheckedFieldList(5), "4.904,2.000");
    const CString types = LoadLangString(60641);
    EXPECT_EQ(list->GetCheckedFieldList(2),
              ExtractListItem(types, 4, ',') + "," + ExtractListItem(types, 5, ','));
}

TEST_F(FlashListTest, SwitchingFilesOnAndOffAndTheModeOfFile0A)
{
    Identify("WXXH00001", "2.10", "None");
    Load("0A,990321101500,02,0,0,0,00000;01,990321101500,02,0,1,0,00000;");
    // File 0A does not use the W97 command of the normal files. Switching it on sends the menu
    // choice as the mode, here W2F=2, after the user has confirmed.
    list->m_nSelection = 0; // 0A, off: the mode menu
    list->menuChoice = 2;
    list->answers = {true};
    list->OnToggleFile();
    EXPECT_EQ(list->menus, 1);
    EXPECT_EQ(Queued(), "W2F=2");
    EXPECT_EQ(list->asked.back(), LoadLangString(60655));

    // Dismissed menu: nothing asked, nothing sent.
    frame->PrepareCommandQueue();
    for (int& entry : g_anCommandQueue)
        entry = 0;
    list->menuChoice = 0;
    const size_t asked = list->asked.size();
    list->OnToggleFile();
    EXPECT_EQ(list->asked.size(), asked);
    EXPECT_EQ(Queued(), "");

    // 0A on: switched off with mode 0.
    Load("0A,990321101500,02,0,1,0,00000;01,990321101500,02,0,1,0,00000;");
    list->m_nSelection = 0;
    list->answers = {true};
    // The menu choice is still 0, which counted as dismissed above. That a command goes out now
    // shows that switching off does not depend on the menu.
    list->OnToggleFile();
    EXPECT_EQ(Queued(), "W2F=0");

    // A normal file on.
    list->m_nSelection = 1;
    list->answers = {true};
    list->OnToggleFile();
    EXPECT_EQ(list->asked.back(), LoadLangString(60649));
    // The file was on, so its new state is 00. The W2F=0 of the step before is gone: a new job
    // replaces the queue and is not added to it.
    EXPECT_EQ(Queued(), "W97=01,00");
    EXPECT_EQ(list->jobs.back(), LoadLangString(60647));
}

TEST_F(FlashListTest, OpeningAFileAsksForItsSetupOrWaitsForTheDirectory)
{
    Load(kTwoFiles);
    list->m_nSelection = 1;
    // While a directory reread is pending, opening only notes the wish in m_bMemoryListRequest and
    // sends nothing. Once the request is cleared the same call asks for the setup of the selected
    // file, 02.
    frame->m_bFileListRereadRequest = TRUE;
    list->OnOpenFile();
    EXPECT_TRUE(frame->m_bMemoryListRequest);
    EXPECT_EQ(frame->m_nCurrentOperation, -1);
    frame->m_bFileListRereadRequest = FALSE;
    list->OnOpenFile();
    EXPECT_EQ(frame->m_nCurrentOperation, CMD_R81);
    EXPECT_EQ(frame->m_astrCommandText[CMD_R81], "R81_02");
    ASSERT_FALSE(frame->waits.empty());
    EXPECT_EQ(frame->waits.back(), LoadLangString(60642).str() + "|");
}

TEST_F(FlashListTest, NewFileIsOfferedUpToTheLimit)
{
    Load(kTwoFiles);
    list->m_nSelection = 0;
    list->OnNewFile();
    ASSERT_EQ(list->newFiles.size(), 1u);
    // The dialog gets the name of the selected row, not one for the file to come.
    EXPECT_EQ(list->newFiles[0], "File1");

    // With VDROP, 11 lines reach the limit; the message counts 10 files.
    inst->m_strCpu2Options = "VDROP";
    std::string directory;
    // Eleven entries with identifiers 00 to 10. They must have valid two-character identifiers,
    // since others would not be listed and the limit would not be reached.
    for (int i = 0; i < 11; ++i)
        directory += FormatC("%02d,990321101500,02,1024,1,0;", i).str();
    Load(directory.c_str());
    list->OnNewFile();
    ASSERT_EQ(list->limits.size(), 1u);
    EXPECT_EQ(list->limits[0], FormatLangIntegers(LoadLangString(59443), {10, 10}));
    EXPECT_EQ(list->newFiles.size(), 1u);
}

// An open asked for and not yet taken by the link, or taken and still
// waiting for its answer, is neither overwritten nor raced by a refresh.
TEST_F(FlashListTest, RefreshTickWaitsForAPendingOpenAndItsWaitWindow)
{
    Load(kTwoFiles);
    list->m_nSelection = 1;
    list->OnOpenFile();
    ASSERT_EQ(frame->m_nCurrentOperation, CMD_R81);
    list->OnRefreshTimer();
    EXPECT_EQ(frame->m_nCurrentOperation, CMD_R81);
    EXPECT_FALSE(frame->m_bFileListRereadRequest);
    frame->m_nCurrentOperation = -1; // the link took it
    list->OnRefreshTimer();
    EXPECT_EQ(frame->m_nCurrentOperation, -1);
    frame->CloseAlarmWnd(); // its answer came
    list->OnRefreshTimer();
    EXPECT_EQ(frame->m_nCurrentOperation, CMD_R80_153);

    // The same for a mode setup read.
    frame->m_nCurrentOperation = -1;
    list->OnReadModeSetup();
    list->OnRefreshTimer();
    EXPECT_EQ(frame->m_nCurrentOperation, CMD_R5F_1_274);
}

TEST_F(FlashListTest, RefreshTickRereadsOnlyWithoutMarks)
{
    Load(kTwoFiles);
    list->OnRefreshTimer();
    EXPECT_EQ(frame->m_nCurrentOperation, CMD_R80_153);
    EXPECT_TRUE(frame->m_bFileListRereadRequest);
    frame->m_nCurrentOperation = -1;
    frame->m_bFileListRereadRequest = FALSE;
    // A reread clears the marks, so a tick that went ahead here would undo the user's selection.
    list->m_lines[1].check = 1;
    list->OnRefreshTimer();
    EXPECT_EQ(frame->m_nCurrentOperation, -1);
    EXPECT_FALSE(frame->m_bFileListRereadRequest);
}

TEST_F(FlashListTest, TheNewFileButtonFollowsTheFirstEntry)
{
    struct Case {
        const char* directory;
        BOOL panelMode;
        bool enabled;
    };
    const Case cases[] = {
        {kTwoFiles, FALSE, true},
        // A first entry of 34 characters in mode 2 leaves no room.
        {"01,990321101500,02,5000,1,2,123456;", FALSE, false},
        // The same length in another mode does.
        {"01,990321101500,02,5000,1,1,123456;", FALSE, true},
        // A list the command panel asked for only reads.
        {kTwoFiles, TRUE, false},
    };
    for (const Case& c : cases) {
        // A fresh list for each case, so that nothing is carried over. The frame must be given the
        // new record array at once, because the old one has gone with the old list.
        list = std::make_unique<TestList>();
        frame->records = &list->m_arrFiles;
        list->m_bPanelMode = c.panelMode;
        Load(c.directory);
        EXPECT_EQ(list->IsItemEnabled(IDC_FM_NEW_FILE), c.enabled) << c.directory << " panel " << c.panelMode;
    }
}
