// A RAM download started as the download dialog's OK starts it, for every
// area: the settings it keeps, the title line, the first read, the notice;
// a type no area has is refused untouched; and the end it reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "RamTestSupport.h"
#include "link/LinkGlobals.h"
#include "memory/RamDownloadStart.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "instrument/SharedText.h"
#include "state/DownloadEndNote.h"
#include "support/AssembledFrameState.h"
#include "support/TestEnv.h"

namespace {

// Stands in for the main frame: opening the notice is replaced by storing its texts, so a start
// can be checked without a window.
class NoticeFrame : public AssembledFrameState {
public:
    NoticeFrame() { FillCommandTable(); }
    void OpenMemoryDownloadNotice(wxWindow*, const CString& line, const CString& note, const CString& button) override
    {
        // A count, not a flag, so that a test can tell one notice from two, and a refused start
        // from one that opened a notice.
        ++notices;
        noticeLine = line;
        noticeNote = note;
        noticeButton = button;
    }
    int notices = 0;
    CString noticeLine, noticeNote, noticeButton;
};

class RamDownloadStartTest : public ::testing::Test {
protected:
    // A failed load of the language pack ends here and gtest skips the test body; TearDown still
    // runs, with m_frame still null, which reset() accepts.
    void SetUp() override
    {
        wxString error;
        auto pack = CLanguagePack::Load(wxString(KORVANE_TEST_BIN_DIR) + "/English.xrs", &error);
        ASSERT_TRUE(pack) << error.utf8_str();
        SetLangStringTable(pack->GetLatin1Table());
        // Keys read back later must come from the test itself, not from an earlier one.
        ramtest::ClearProfile();
        m_frame = std::make_unique<NoticeFrame>();
        m_folder = korvane::test::MakeTempDir("ramstart");
        // Both paths are the bare folder without a closing slash; the tests expect the start to
        // join folder and file name with "/".
        m_frame->m_strDownloadPath = m_frame->m_strDataPath = m_folder.c_str();
        // These two globals outlive the fixture, so they are put back both before and after each
        // test.
        g_bMemoryDownloadActive = FALSE;
        g_downloadEnd = DownloadEndNote();
    }
    void TearDown() override
    {
        g_bMemoryDownloadActive = FALSE;
        g_downloadEnd = DownloadEndNote();
        m_frame.reset();
    }
    // Refills the one global instrument in place and returns it. A reference from an earlier call
    // therefore shows the newest model, serial number and release.
    CInstrument& Instrument(const char* model, const char* serial, const char* release)
    {
        ramtest::MakeInstrument(*g_pInstrument, model, serial, release, "128k");
        return *g_pInstrument;
    }
    static std::string Text(UINT id) { return LoadLangString(id).str(); }

    std::unique_ptr<NoticeFrame> m_frame;
    std::string m_folder;
};

TEST_F(RamDownloadStartTest, EveryAreaStartsWithItsFirstReadAndKeepsItsSettings)
{
    struct Case {
        const char* what;
        const char* model;
        const char* serial;
        const char* release;
        int type;
        // Not the same number as type: areas 1, 2, 3 and 4 go with file types 1, 3, 4 and 5.
        int fileType;       // MemoryFileType of the default name
        int command;        // the chain's first request
        const char* text;   // that request's text
        UINT noticeLine;    // control 1196 of the notice
        UINT noticeButton;  // its button 1198
        UINT titleTail;     // energy: the title's tail after 60139; 0: none
        bool title;         // the table starts with a title line
    };
    // Rows differ in one condition where a boundary matters: a KDX 9200 at release 2.46 starts
    // samples with command 56, at 2.45 with 53, though both send the text R56.
    const Case cases[] = {
        {"energy, other models", "KDX 500", "PXXA12345", "2.00", 1, 1, 22, "R51", 60095, 60099, 60136, true},
        {"energy, HVL 7100", "HVL 7100", "DXXA12345", "2.00", 1, 1, 84, "R52", 60095, 60099, 60156, true},
        {"energy, KDX 9300 below 5.19", "KDX 9300", "WXXH12345", "2.00", 1, 1, 84, "R52", 60095, 60099, 0, true},
        {"energy, KDX 7300", "KDX 7300", "ZXXH12345", "2.00", 1, 1, 84, "R52", 60095, 60099, 60156, true},
        {"min/max archive", "KDX 9200", "WXXA12345", "4.00", 2, 3, 44, "R58", 60096, 60100, 0, false},
        {"min/max archive, KDX 9300", "KDX 9300", "WXXH12345", "2.00", 2, 3, 44, "R58", 60096, 60100, 0, false},
        {"harmonics", "KDX 500", "PXXA12345", "2.00", 3, 4, 36, "R53", 60097, 60101, 0, true},
        {"harmonics, KDX 9300", "KDX 9300", "WXXH12345", "2.00", 3, 4, 36, "R53", 60097, 60101, 0, true},
        {"samples, KDX 9200 from 2.46", "KDX 9200", "WXXA12345", "2.46", 4, 5, 56, "R56", 60093, 60094, 0, false},
        {"samples, KDX 9200 below 2.46", "KDX 9200", "WXXA12345", "2.45", 4, 5, 53, "R56", 60093, 60094, 0, false},
        {"samples, KDX 9300", "KDX 9300", "WXXH12345", "2.00", 4, 5, 56, "R56", 60093, 60094, 0, false},
        {"samples, other models", "KDX 500", "PXXA12345", "2.00", 4, 5, 53, "R56", 60093, 60094, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ramtest::ClearProfile();
        CInstrument& p = Instrument(c.model, c.serial, c.release);
        // A remembered name would be used in place of the default built from the serial number,
        // and the expected path below would be wrong.
        for (CString& name : p.m_astrDownloadName)
            name.Empty();
        // A new folder per case means no table exists before the start, which the sizeBefore check
        // of -1 relies on.
        const std::string folder = m_folder + "/" + std::to_string(++n);
        std::filesystem::create_directory(folder);
        // Set again for each case because a start on the KDX 9300 or KDX 7300 leaves the chosen
        // file's full path in m_strDataPath.
        m_frame->m_strDownloadPath = m_frame->m_strDataPath = folder.c_str();
        const bool family = std::string(c.model) == "KDX 9300" || std::string(c.model) == "KDX 7300";
        const std::string defaultName = std::string(c.serial) + "." + GetMemoryFileTypeName(c.fileType).str();
        // The families write the file the user chose; the others the area's own.
        const std::string table = family ? folder + "/Chosen" + std::to_string(c.type) : folder + "/" + defaultName;
        // Differs from both the default and the chosen file name, so the profile check can tell
        // the field's text from the name of the file written.
        const std::string shown = "Shown.name";
        // From here to the queue flags, everything is set to the opposite of what a start should
        // leave, or to a command no row expects, so each check below proves a change.
        m_frame->m_nResumeCommand = 0;
        m_frame->m_bTransferBusy = FALSE;
        m_frame->m_bDownloadAbort = TRUE;
        m_frame->m_bArchiveReadStarted = m_frame->m_bArchiveReadPending = TRUE;
        g_bQueuedJob = g_bSendNextQueued = TRUE;
        // The counter runs on through all cases; the check compares it with this value plus one.
        const int notices = m_frame->notices;

        const RamDownloadStart start =
            StartRamDownload(*m_frame, p, c.type, shown.c_str(), family ? table.c_str() : "", nullptr);

        // An ASSERT leaves the whole test function, so a failure here also skips the remaining
        // cases.
        ASSERT_EQ(start.result, RAM_START_STARTED);
        EXPECT_EQ(start.tablePath, table.c_str());
        EXPECT_EQ(start.fileName, family ? ("Chosen" + std::to_string(c.type)).c_str() : defaultName.c_str());
        if (family) {
            EXPECT_EQ(m_frame->m_strDataPath, table.c_str());
        }
        EXPECT_EQ(m_frame->m_nResumeCommand, c.command);
        EXPECT_EQ(m_frame->m_astrCommandText[c.command], c.text);
        EXPECT_EQ(g_nNextCommand, c.command);
        EXPECT_TRUE(g_bMemoryDownloadActive);
        EXPECT_FALSE(g_bQueuedJob);
        EXPECT_FALSE(g_bSendNextQueued);
        EXPECT_TRUE(m_frame->m_bTransferBusy);
        EXPECT_FALSE(m_frame->m_bDownloadAbort);
        // The archive flags are set before every case but checked for the min/max area alone.
        if (c.type == 2) {
            EXPECT_FALSE(m_frame->m_bArchiveReadStarted);
            EXPECT_FALSE(m_frame->m_bArchiveReadPending);
        }
        EXPECT_EQ(m_frame->notices, notices + 1);
        EXPECT_EQ(m_frame->noticeLine, LoadLangString(c.noticeLine));
        EXPECT_EQ(m_frame->noticeNote, LoadLangString(60098));
        EXPECT_EQ(m_frame->noticeButton, LoadLangString(c.noticeButton));

        const ramtest::IniMap ini = ramtest::ReadIniWithPython();
        EXPECT_EQ(ramtest::IniKey(ini, "RAM", "Data Type"), std::to_string(c.type));
        // The name the field showed, whatever file the families chose.
        EXPECT_EQ(ramtest::IniKey(ini, "RAM", "File Name"), shown);

        // The table must exist as soon as the start returns, even for areas without a title line,
        // where it is an empty file.
        ASSERT_TRUE(std::filesystem::exists(table));
        const std::string bytes = korvane::test::ReadFileBytes(table);
        // The title start's closing tab is there for a tail only.
        const std::string titleStart = Text(60139);
        if (c.type == 1 && c.titleTail) {
            EXPECT_EQ(bytes, titleStart + Text(c.titleTail) + "\r\n");
        } else if (c.type == 1) {
            // Without a tail the last character of the title start, its tab, is dropped before the
            // line end, as for the KDX 9300 energy row.
            EXPECT_EQ(bytes, titleStart.substr(0, titleStart.size() - 1) + "\r\n");
        } else if (c.title) {
            // For harmonics only the beginning is compared: rfind with position 0 finds a match at
            // the very start or none.
            EXPECT_EQ(bytes.rfind(titleStart, 0), 0u) << bytes.substr(0, 80);
        } else {
            EXPECT_EQ(bytes, "");
        }
        // -1 stands for no file, as distinct from 0 for an empty one. sizeAtStart already counts
        // the title line, so it is 0 for min/max and samples.
        EXPECT_EQ(start.sizeBefore, -1);
        EXPECT_EQ(start.sizeAtStart, static_cast<long long>(bytes.size()));
        // Left TRUE, it would let the next case pass its check without the start having set it.
        g_bMemoryDownloadActive = FALSE;
    }
}

TEST_F(RamDownloadStartTest, ATypeNoAreaHasIsRefusedAndNothingChanges)
{
    // 0 and 5 lie just outside the valid range 1 to 4.
    for (int type : {0, 5, -1, 99}) {
        SCOPED_TRACE(type);
        ramtest::ClearProfile();
        // A KDX 9300 is used because a valid type would make the chosen file its table and data
        // path, so both can be checked as untouched.
        CInstrument& p = Instrument("KDX 9300", "WXXH12345", "2.00");
        m_frame->m_nResumeCommand = 0;
        m_frame->m_bTransferBusy = FALSE;
        const CString dataPath = m_frame->m_strDataPath;
        const RamDownloadStart start =
            StartRamDownload(*m_frame, p, type, "Shown.name", (m_folder + "/Chosen").c_str(), nullptr);
        EXPECT_EQ(start.result, RAM_START_NO_AREA);
        EXPECT_TRUE(start.tablePath.IsEmpty());
        EXPECT_EQ(m_frame->m_nResumeCommand, 0);
        EXPECT_FALSE(g_bMemoryDownloadActive);
        EXPECT_FALSE(m_frame->m_bTransferBusy);
        EXPECT_EQ(m_frame->notices, 0);
        EXPECT_EQ(m_frame->m_strDataPath, dataPath);
        EXPECT_EQ(ramtest::IniKey(ramtest::ReadIniWithPython(), "RAM", "Data Type"), "<none>");
        EXPECT_FALSE(std::filesystem::exists(m_folder + "/Chosen"));
    }
}

// A file that cannot be opened for appending: only "Data Type" and "File
// Name" change; no command is set and no notice opens.
TEST_F(RamDownloadStartTest, AnUnwritableTableStartsNothing)
{
    CInstrument& p = Instrument("KDX 500", "PXXA12345", "2.00");
    // The folder does not exist, so the table cannot be created in it.
    m_frame->m_strDownloadPath = m_frame->m_strDataPath = "/nonexistent/folder";
    m_frame->m_nResumeCommand = 0;
    const RamDownloadStart start = StartRamDownload(*m_frame, p, 1, "PXXA12345.x", "", nullptr);
    EXPECT_EQ(start.result, RAM_START_CANNOT_WRITE);
    EXPECT_EQ(m_frame->m_nResumeCommand, 0);
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_FALSE(m_frame->m_bTransferBusy);
    EXPECT_EQ(m_frame->notices, 0);
    const ramtest::IniMap ini = ramtest::ReadIniWithPython();
    EXPECT_EQ(ramtest::IniKey(ini, "RAM", "Data Type"), "1");
    EXPECT_EQ(ramtest::IniKey(ini, "RAM", "File Name"), "PXXA12345.x");
}

// The name last written for an area is the one its next download uses.
TEST_F(RamDownloadStartTest, TheAreasLastFileIsUsedAgain)
{
    CInstrument& p = Instrument("KDX 500", "PXXA12345", "2.00");
    // The names have their own order: harmonics is area 3 but slot 1. Min/max, with its slot
    // empty, falls back to the default name below.
    p.m_astrDownloadName[1] = "Mine.HAR"; // harmonics
    EXPECT_EQ(RamAreaFileName(p, 3), "Mine.HAR");
    EXPECT_EQ(RamAreaFileName(p, 2), ("PXXA12345." + GetMemoryFileTypeName(3).str()).c_str());
    EXPECT_EQ(RamAreaFileName(p, 0), "");
    // "typed" is the field's text and does not decide the file; the remembered name does.
    const RamDownloadStart start = StartRamDownload(*m_frame, p, 3, "typed", "", nullptr);
    EXPECT_EQ(start.result, RAM_START_STARTED);
    EXPECT_EQ(start.tablePath, (m_folder + "/Mine.HAR").c_str());
}

// The end: a table with records stays and needs no box; a download that
// brought none leaves no table and says so; a step left unanswered is told
// with the table's path; the user's stop keeps what was read.
TEST_F(RamDownloadStartTest, TheEndSaysWhatBecameOfTheTable)
{
    struct Case {
        const char* what;
        bool rows;      // the chain appended a record
        bool unanswered;
        bool stopped;
        bool tableLeft;
        bool box;
        // With 0 the test asks only that the line is not empty.
        UINT result;    // the dialog's line when it is a pack text alone; 0 otherwise
    };
    const Case cases[] = {
        {"records, ended by the instrument", true, false, false, true, false, 0},
        {"no record", false, false, false, false, true, 0},
        {"records, then a step without answer", true, true, false, true, true, 0},
        {"stopped after records", true, false, true, true, false, 63940},
        {"stopped before any record", false, false, true, true, false, 63942},
    };
    CInstrument& p = Instrument("KDX 500", "PXXA12345", "2.00");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RamDownloadStart start = StartRamDownload(*m_frame, p, 1, "x", "", nullptr);
        ASSERT_EQ(start.result, RAM_START_STARTED);
        // The start has already written the title line, so the record is appended; binary mode
        // keeps its line end as written.
        if (c.rows)
            std::ofstream(start.tablePath.str(), std::ios::binary | std::ios::app) << "01/02/23\t00:15:00\t 4.00\t 1.00\r\n";
        // No engine runs here: clearing the flag and filling g_downloadEnd by hand plays the end
        // of the chain.
        g_bMemoryDownloadActive = FALSE;
        g_downloadEnd.unanswered = c.unanswered;
        g_downloadEnd.stopped = c.stopped;
        g_downloadEnd.command = c.unanswered ? "R51" : "W86=00";
        const RamDownloadFinish finish = FinishRamDownload(start);
        // Without records the table goes although it holds a title line, unless the user stopped
        // the download: then it stays.
        EXPECT_EQ(std::filesystem::exists(start.tablePath.str()), c.tableLeft);
        EXPECT_EQ(finish.tablePath.IsEmpty(), !c.tableLeft);
        EXPECT_EQ(finish.boxText.IsEmpty(), !c.box) << finish.boxText.str();
        EXPECT_FALSE(finish.resultText.IsEmpty());
        if (c.result) {
            EXPECT_EQ(finish.resultText, LoadLangString(c.result));
        }
        if (c.unanswered) {
            // The box must name the request left unanswered, here the first one of the energy
            // area.
            EXPECT_NE(finish.boxText.Find("R51"), -1) << finish.boxText.str();
        }
        if (c.box && c.tableLeft) {
            EXPECT_NE(finish.boxText.Find(start.tablePath), -1) << finish.boxText.str();
        }
        // Gives the next case a fresh file. In the "no record" case the table is already gone, and
        // remove then just returns false.
        std::filesystem::remove(start.tablePath.str());
        g_downloadEnd = DownloadEndNote();
    }
}

} // namespace
