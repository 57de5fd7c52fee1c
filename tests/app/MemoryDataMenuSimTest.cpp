// File > "Memory data..." in the running program, against the simulator:
// each model's download route starts from the menu and ends in its table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>

#include "AppWindowFixture.h"
#include "state/ReportedValues.h"
#include "app/FrameRules.h"
#include "instrument/DownloadClass.h"
#include "link/LinkGlobals.h"
#include "app/ui/MainFrame.h"
#include "link/PanelRules.h"
#include "link/ui/CommandPanel.h"
#include "memory/files/ui/FlashMemoryDlg.h"
#include "memory/files/ui/FlashSetupDlg.h"
#include "memory/ui/HarmMemoryDlg.h"
#include "memory/ui/TestListBox.h"
#include "instrument/Variables.h"
#include "variables/ComboCodeList.h"
#include <wx/choice.h>
#include "memory/ui/RamDataTypeDlg.h"
#include "memory/ui/RamDownloadDlg.h"
#include "platform/ui/MessageDlg.h"
#include <wx/radiobut.h>
#include <wx/timer.h>

#include "setup/timebands/ui/TimeBandsDlg.h"
#include "setup/ui/InOutListDlg.h"
#include "platform/Profile.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "support/TableRows.h"
#include "support/SimHelper.h"
#include "support/ArchiveRows.h"
#include "../sim/SimRamData.h"
#include "../sim/SimMemory.h"

namespace {

constexpr int kRecords = 20;

// A table cell as a number, whichever decimal separator the user's locale
// gave the table.
double CellNumber(std::string cell)
{
    std::replace(cell.begin(), cell.end(), ',', '.');
    std::istringstream in(cell);
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    return value;
}

struct RamModel {
    const char* serial;
    const char* release;
    const char* model;
    int dataType;        // the RAM download dialog's area: 1 energy, 2 min/max
    const char* file;    // the table the download writes
    std::vector<std::string> simArgs;
};

class MemoryDataMenu : public korvane::test::AppWindowTest, public ::testing::WithParamInterface<RamModel> {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", GetParam().serial};
    }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = GetParam().serial;
        options.release = GetParam().release;
        options.extraArgs = GetParam().simArgs;
        // 128 kB of RAM; the type name, extended configuration, memory status
        // and reading pages answered.
        options.answers = {{"R7F.001", "VER=1;OA=00;OD=00;ID=00;SP=00;RAM=0128"}, {"R7F.004", GetParam().model},
                           {"R7F.002", "0"}, {"R94", "1 1 1 1 050.0  050.0  050.0  050.0 "}};
        for (const char* page : {"R3D.02", "R3D.03", "R3D.04"})
            options.answers[page] = "230.1 230.2 230.3 001.25 001.30 001.28 50.00";
        std::string whyNot;
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
        m_whyNot = whyNot;
        WriteProfileString("intl", "sDate", "/");
        WriteProfileString("intl", "sTime", ":");
        m_folder = korvane::test::MakeTempDir("dl");
        WriteProfileString("General", "DlPath", m_folder.c_str());
        m_savedChooseFile = CRamDownloadDlg::s_chooseFile;
        CRamDownloadDlg::s_chooseFile = [this](wxWindow*, const CString& name, int, CString* path) {
            m_chosen = m_folder + "/" + name.str();
            *path = m_chosen.c_str();
            return TRUE;
        };
    }
    void TearDown() override
    {
        if (HasFailure() && m_sim)
            m_sim->Dump();
        CRamDownloadDlg::s_chooseFile = m_savedChooseFile;
        korvane::test::AppWindowTest::TearDown();
    }
    std::string Prefix() const { return korvane::test::NativePrefix(GetParam().serial); }
    size_t Count(const std::string& command) const { return m_sim->Count(Prefix() + command); }
    bool Idle() const { return !g_bQueuedJob && !m_frame->m_bPendingActive && m_frame->IsEnabled(); }
    // The menu command's enabled state, as the menu shows it.
    bool MenuEnabled(int id)
    {
        wxUpdateUIEvent event(id);
        m_frame->ProcessWindowEvent(event);
        return event.GetEnabled();
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
    std::string m_folder;
    std::string m_chosen; // the file the save dialog gave, on the models that ask
    decltype(CRamDownloadDlg::s_chooseFile) m_savedChooseFile;
};

} // namespace

TEST_P(MemoryDataMenu, TheMenuOpensTheRamDownloadAndItWritesTheTable)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] {
        return Idle() && !g_bIdentityReadChain && g_pInstrument && g_pInstrument->m_strModel == GetParam().model;
    }, 30000)) << "the program did not identify the instrument: model '"
                << (g_pInstrument ? g_pInstrument->m_strModel.str() : "") << "' chain " << g_bIdentityReadChain
                << " job " << g_bQueuedJob << " sequence " << m_frame->m_bPendingActive << " enabled "
                << m_frame->IsEnabled();
    ASSERT_TRUE(PumpUntil([this] { return MenuEnabled(ID_RAM_DATA); }, 20000)) << "no RAM reported";
    const bool family = IsRamFamilyModel(g_pInstrument);

    // The command comes while a poll is on the line.
    ASSERT_TRUE(PumpUntil([] { return g_nLinkState == LINK_RECEIVE && g_nCurrentCommand != CMD_R94; }, 20000));
    const size_t before = m_sim->Requests().size();
    const size_t statusReads = Count("R94");
    WriteInstrumentInt("RAM", "Data Type", GetParam().dataType); // this instrument's own last choice
    Command(ID_RAM_DATA);
    ASSERT_NE(m_frame->m_pRamDownloadDlg, nullptr) << "no RAM download dialog";
    if (family) {
        // The memory status is read next, after the answer of the poll.
        ASSERT_TRUE(PumpUntil([&] { return Count("R94") > statusReads; }, 20000)) << "the memory status was not read";
        const std::vector<std::string> requests = m_sim->Requests();
        const auto status = std::find(requests.begin() + static_cast<long>(before), requests.end(), Prefix() + "R94");
        EXPECT_LE(status - requests.begin(), static_cast<long>(before) + 1)
            << ::testing::PrintToString(std::vector<std::string>(requests.begin() + static_cast<long>(before), requests.end()));
    }

    Click(m_frame->m_pRamDownloadDlg, IDOK);
    ASSERT_TRUE(g_bMemoryDownloadActive) << "the download did not start";
    ASSERT_TRUE(PumpUntil([] { return !g_bMemoryDownloadActive; }, 120000)) << "the download did not end";
    if (m_frame->m_pRamDownloadDlg) {
        m_frame->m_pRamDownloadDlg->CancelOperation();
        EXPECT_TRUE(PumpPosted());
    }
    m_frame->GetLinkTimer().Stop();

    const std::string table = korvane::test::ReadFileBytes(m_chosen.empty() ? m_folder + "/" + GetParam().file : m_chosen);
    ASSERT_FALSE(table.empty()) << GetParam().file;
    std::vector<std::string> rows;
    for (size_t at = 0; at < table.size();) {
        size_t end = table.find('\n', at);
        if (end == std::string::npos)
            end = table.size();
        std::string line = table.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Record rows begin with their date, "dd/mm/yy" and a tab.
        if (line.size() > 9 && line[2] == '/' && line[5] == '/' && line[8] == '\t')
            rows.push_back(line);
        at = end + 1;
    }
    ASSERT_EQ(rows.size(), static_cast<size_t>(kRecords)) << table;
    for (int i = 0; i < kRecords; ++i) {
        const std::string& row = rows[static_cast<size_t>(i)];
        if (GetParam().dataType == 1) {
            // Energy records of the quarter hours before the clock.
            const std::tm t = korvane::sim::SimRamStamp(i, kRecords);
            char head[32];
            std::snprintf(head, sizeof head, "%02d/%02d/%02d\t%02d:%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100,
                          t.tm_hour, t.tm_min);
            EXPECT_EQ(row.substr(0, 14), head) << "record " << i;
            continue;
        }
        // Min/max records: the stamp, then minimum, mean and maximum of each
        // recorded reading as the simulator served them (in hundredths).
        std::vector<std::string> fields;
        std::stringstream cells(row);
        for (std::string cell; std::getline(cells, cell, '\t');)
            fields.push_back(cell);
        const std::tm stamp = korvane::sim::HvlArchiveStamp(i, kRecords, korvane::sim::kSimClockStart);
        ASSERT_GE(fields.size(), 2u + 3 * korvane::sim::kHvlColumns) << row;
        EXPECT_EQ(fields[0], korvane::test::ArchiveDateText(stamp)) << row;
        EXPECT_EQ(fields[1], korvane::test::ArchiveTimeText(stamp)) << row;
        for (int f = 0; f < 3 * korvane::sim::kHvlColumns; ++f)
            EXPECT_DOUBLE_EQ(std::fabs(CellNumber(fields[2 + static_cast<size_t>(f)])),
                             static_cast<double>(korvane::sim::HvlValue(i, f)) / 100.0)
                << "record " << i << " field " << f << ": " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, MemoryDataMenu,
    ::testing::Values(
        RamModel {"WXAH00123", "2.00", "KDX 9300", 1, "WXAH00123.FEN", {"--ram-records", std::to_string(kRecords)}},
        RamModel {"DXXA12345", "2.00", "HVL 7100", 1, "DXXA12345.FEN", {"--ram-records", std::to_string(kRecords)}},
        RamModel {"KXXA12345", "1.11", "HVL 2400", 2, "KXXA12345.HAR",
                  {"--archive", "hvl", "--archive-records", std::to_string(kRecords), "--archive-block", "0"}}),
    [](const ::testing::TestParamInfo<RamModel>& info) {
        std::string name = info.param.model;
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        return name;
    });

namespace {

// A KDX 520 or KDX 526 on the simulator, which keeps its memory in areas.
class AreaMemoryWithSim : public korvane::test::AppWindowTest {
protected:
    virtual const char* Serial() const { return "PXXI12345"; }
    virtual const char* Release() const { return "1.00"; }
    virtual const char* Model() const { return "KDX 520"; }
    virtual std::map<std::string, std::string> Answers() const
    {
        return {{"R7F.001", "VER=1;OA=00;OD=00;ID=00;SP=00;RAM=0128"}};
    }
    // The simulator's memory: four area blocks of 34 characters from the data file.
    virtual std::vector<std::string> MemoryArgs(const std::string& dataPath) const
    {
        return {"--memory-blocks", "4", "--memory-block-data", "34", "--memory-data", dataPath};
    }
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", Serial()}; }
    void BeforeStart() override
    {
        // Two daily records of eight counters (packed date, then eight
        // hexadecimal counters), cut into blocks of 34 characters.
        std::string data = "216E";
        for (int i = 0; i < 8; ++i)
            data += FormatC("%08X", i * 1000).str();
        data += "0801";
        for (int i = 0; i < 8; ++i)
            data += FormatC("%08X", 500 + i).str();
        const std::string dataPath = korvane::test::MakeTempDir("simdata") + "/areas";
        korvane::test::WriteFileBytes(dataPath, data);
        korvane::test::SimOptions options;
        options.serial = Serial();
        options.release = Release();
        options.extraArgs = MemoryArgs(dataPath);
        options.answers = Answers();
        options.answers["*"] = "0";
        std::string whyNot;
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
        m_whyNot = whyNot;
        WriteProfileString("intl", "sDate", "/");
        WriteProfileString("intl", "sTime", ":");
        m_folder = korvane::test::MakeTempDir("tables");
        WriteProfileString("General", "DlPath", m_folder.c_str());
    }
    void TearDown() override
    {
        if (HasFailure() && m_sim)
            m_sim->Dump();
        CMainFrame::s_chooseConversionOutput = nullptr;
        korvane::test::AppWindowTest::TearDown();
    }
    std::string Prefix() const { return korvane::test::NativePrefix(Serial()); }
    std::vector<std::string> Since(size_t first) const { return m_sim->Since(first, Prefix()); }
    bool SentSince(size_t first, const std::string& command) const { return m_sim->SentSince(first, command, Prefix()); }
    // The harmonics and recording-file setups the instrument received from index first on.
    std::vector<std::string> SetupWritesSince(size_t first) const
    {
        std::vector<std::string> w;
        for (const std::string& command : Since(first))
            if (command.rfind("W95=", 0) == 0)
                w.push_back(command);
        return w;
    }
    bool Identified()
    {
        m_frame->GetLinkTimer().StartTicks();
        return PumpUntil([this] {
            return !g_bIdentityReadChain && !g_bQueuedJob && !m_frame->m_bPendingActive && g_pInstrument &&
                   g_pInstrument->m_strModel == Model() && m_frame->IsEnabled();
        }, 30000);
    }
    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
    std::string m_folder;
};

class Kdx526MemoryWithSim : public AreaMemoryWithSim {
protected:
    const char* Serial() const override { return "RXXI12345"; }
    const char* Release() const override { return "2.00"; }
    const char* Model() const override { return "KDX 526"; }
};

} // namespace

TEST_F(Kdx526MemoryWithSim, ThePanelsMemoryButtonOpensTheHarmonicsMemorySetupAndSendsIt)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    ASSERT_TRUE(Identified()) << "the program did not identify the instrument";
    Command(ID_COMMAND_PANEL);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pCommandPanel != nullptr; }, 10000));
    CCommandPanel* panel = m_frame->m_pCommandPanel;
    ASSERT_TRUE(PumpUntil([panel] { return FindControlWindow(panel, IDC_PANEL_MEMORY)->IsEnabled(); }, 10000))
        << "the memory button is disabled";
    const size_t before = m_sim->Requests().size();
    Click(panel, IDC_PANEL_MEMORY);
    ASSERT_TRUE(PumpUntil([] { return FindShown<CHarmMemoryDlg2>() != nullptr; }, 20000))
        << ::testing::PrintToString(Since(before));
    EXPECT_TRUE(SentSince(before, "R80.0"));
    CHarmMemoryDlg2* harm = FindShown<CHarmMemoryDlg2>();
    // The simulator's setup: timed from 1 June 2024, 08:00:00.
    EXPECT_EQ(harm->GetControlText(1163), "01");
    EXPECT_EQ(harm->GetControlText(1164), "06");
    EXPECT_EQ(harm->GetControlText(1165), "24");
    EXPECT_EQ(harm->GetControlText(1157), "08");
    Screenshot("harmonics-memory-526.png");

    const size_t sent = m_sim->Requests().size();
    wxTheApp->CallAfter([] {
        if (auto* box = FindShown<CMessageDlg>())
            box->EndModal(IDOK);
    });
    Click(harm, IDC_HARM_SEND);
    auto writes = [&] { return SetupWritesSince(sent); };
    ASSERT_TRUE(PumpUntil([&] { return !writes().empty(); }, 30000)) << ::testing::PrintToString(Since(sent));
    // What was shown goes back: the start and stop times among it.
    EXPECT_NE(writes().front().find("240601080000"), std::string::npos) << writes().front();
    EXPECT_NE(writes().front().find("240630183015"), std::string::npos) << writes().front();
    m_frame->GetLinkTimer().Stop();
    if (m_frame->m_pCommandPanel)
        m_frame->m_pCommandPanel->CancelOperation();
    EXPECT_TRUE(PumpPosted());
}

TEST_F(AreaMemoryWithSim, TheMenuReadsTheAreasAndTheChosenAreaIsDownloadedAndConverted)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    std::string converted;
    CMainFrame::s_chooseConversionOutput = [&](const CString&, const CString& name, CString* path) {
        converted = m_folder + "/" + name.str();
        *path = converted.c_str();
        return TRUE;
    };
    ASSERT_TRUE(Identified()) << "the program did not identify the instrument";
    const size_t before = m_sim->Requests().size();
    Command(ID_RAM_DATA);
    ASSERT_TRUE(PumpUntil([] { return FindShown<CRamDataTypeDlg>() != nullptr; }, 20000))
        << ::testing::PrintToString(Since(before));
    EXPECT_TRUE(SentSince(before, "R80.7")) << "the area sizes were not read";
    CRamDataTypeDlg* dlg = FindShown<CRamDataTypeDlg>();
    // The energy area: one record a day.
    FindControl<wxRadioButton>(dlg, IDC_KIND_ENR)->SetValue(true);
    const size_t download = m_sim->Requests().size();
    // At the end the program offers to erase the area: the test keeps it.
    bool eraseOffered = false;
    wxTimer answer;
    answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (auto* box = FindShown<CMessageDlg>(); box && box->IsModal()) {
            eraseOffered = true;
            box->EndModal(IDCANCEL);
        }
    });
    answer.Start(100);
    Click(dlg, IDOK);
    ASSERT_TRUE(PumpUntil([&] { return !g_bMemoryDownloadActive && !converted.empty() && m_frame->IsEnabled(); },
        60000)) << ::testing::PrintToString(Since(download));
    answer.Stop();
    m_frame->GetLinkTimer().Stop();
    EXPECT_TRUE(eraseOffered);
    // The area's first block, then the next ones.
    const std::vector<std::string> sent = Since(download);
    EXPECT_NE(std::find(sent.begin(), sent.end(), "R80.4"), sent.end()) << ::testing::PrintToString(sent);
    EXPECT_NE(std::find(sent.begin(), sent.end(), "R80.5"), sent.end()) << ::testing::PrintToString(sent);
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const std::string& c) { return c.rfind("W96", 0) == 0; }))
        << "the area was erased though the user said no";

    // The two days the simulator served: 216E is 31/12/04, 0801 is 01/01/01;
    // the day's counters follow its date and the end of the day.
    std::vector<std::vector<std::string>> rows;
    std::stringstream lines(korvane::test::ReadFileBytes(converted));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> cells;
        std::stringstream split(line);
        for (std::string cell; std::getline(split, cell, '\t');)
            cells.push_back(cell);
        if (cells.size() > 2 && cells[1] == "23:59:59")
            rows.push_back(cells);
    }
    ASSERT_EQ(rows.size(), 2u) << korvane::test::ReadFileBytes(converted);
    EXPECT_EQ(rows[0][0], "31/12/04");
    EXPECT_EQ(rows[1][0], "01/01/01");
    ASSERT_EQ(rows[0].size(), 10u);
    ASSERT_EQ(rows[1].size(), 10u);
    // The counters in the user's decimal sign (a comma under a German locale).
    auto number = [this](std::string cell) {
        std::replace(cell.begin(), cell.end(), m_frame->m_chDecimalSep, '.');
        return std::atof(cell.c_str());
    };
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(number(rows[0][2 + i]), static_cast<double>(i)) << "counter " << i;
        EXPECT_NEAR(number(rows[1][2 + i]), (500.0 + static_cast<double>(i)) / 1000.0, 0.0005) << "counter " << i;
    }
}

namespace {

// A KDX 9300 with an analogue output and time bands.
class SetupMenusWithSim : public AreaMemoryWithSim {
protected:
    const char* Serial() const override { return "WXAH00123"; }
    const char* Release() const override { return "2.00     FN"; }
    const char* Model() const override { return "KDX 9300"; }
    std::map<std::string, std::string> Answers() const override
    {
        return {{"R7F.001", "VER=1;OA=01;OD=00;ID=00;SP=00;RAM=0128"}, {"R7F.004", "KDX 9300"}, {"R7F.002", "0"},
                {"R94", "0 0 0 0 000.0  000.0  000.0  000.0 "}};
    }
};

} // namespace

TEST_F(SetupMenusWithSim, InputsAndOutputsAndTimeBandsReadTheSetupAndOpenTheirDialogs)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    ASSERT_TRUE(Identified()) << "the program did not identify the instrument";
    auto enabled = [this](int id) {
        wxUpdateUIEvent event(id);
        m_frame->ProcessWindowEvent(event);
        return event.GetEnabled();
    };
    ASSERT_TRUE(enabled(ID_IO_LIST));
    ASSERT_TRUE(enabled(ID_TIME_BANDS));

    // Each command reads the setup, then opens its window.
    const struct {
        int command;
        wxWindow* (*window)();
    } cases[] = {
        {ID_IO_LIST, [] { return static_cast<wxWindow*>(FindShown<CInOutListDlg>()); }},
        {ID_TIME_BANDS, [] { return static_cast<wxWindow*>(FindShown<CTimeBandsDlg>()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const size_t before = m_sim->Requests().size();
        Command(c.command);
        ASSERT_TRUE(PumpUntil([&] { return c.window() != nullptr; }, 20000))
            << ::testing::PrintToString(Since(before));
        EXPECT_TRUE(SentSince(before, "R5F"));
        CloseBox(c.window());
        ASSERT_TRUE(PumpUntil([&] { return c.window() == nullptr && m_frame->IsEnabled(); }, 10000));
    }
    m_frame->GetLinkTimer().Stop();
}

namespace {

// A KDX 9300 with the recording memory of letter D, which holds one file of
// the ten it can keep.
class MemoryFileListWithSim : public AreaMemoryWithSim {
protected:
    const char* Serial() const override { return "WXAH00123"; }
    const char* Release() const override { return "2.00"; }
    const char* Model() const override { return "KDX 9300"; }
    std::map<std::string, std::string> Answers() const override
    {
        return {{"R7F.001", "VER=1;OA=00;OD=00;ID=00;SP=00;RAM=0128"}, {"R7F.004", "KDX 9300"},
                {"R7F.002", "0Memo=D"}, {"R94", "0 0 0 0 000.0  000.0  000.0  000.0 "}};
    }
    std::vector<std::string> MemoryArgs(const std::string&) const override
    {
        return {"--memory-directory", "01,990321101500,00,5000,1,0;"};
    }
};

} // namespace

TEST_F(MemoryFileListWithSim, TheMenuListsTheFilesAndANewFileGoesToTheInstrument)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    ASSERT_TRUE(Identified()) << "the program did not identify the instrument";
    ASSERT_TRUE(PumpUntil([this] { return g_pInstrument->HasMemoryLetterD(); }, 20000)) << "no memory letter D";
    wxUpdateUIEvent enabled(ID_RAM_DATA);
    m_frame->ProcessWindowEvent(enabled);
    ASSERT_TRUE(enabled.GetEnabled());
    size_t before = m_sim->Requests().size();
    Command(ID_RAM_DATA);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pFlashMemoryDlg != nullptr; }, 20000))
        << ::testing::PrintToString(Since(before));
    CFlashMemoryDlg* list = m_frame->m_pFlashMemoryDlg;
    list->GetRefreshTimer().Stop();
    ASSERT_EQ(list->m_lines.size(), 1u);
    ASSERT_TRUE(FindControlWindow(list, IDC_FM_NEW_FILE)->IsEnabled()) << "no new file with a free slot";

    Click(list, IDC_FM_NEW_FILE);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pFlashSetupDlg != nullptr; }, 10000))
        << "no recording-file setup";
    CFlashSetupDlg* setup = m_frame->m_pFlashSetupDlg;
    EXPECT_FALSE(setup->m_bViewOnly) << "the setup opened read-only";
    // Voltage L1 every 15 minutes.
    CTestListBox* variables = setup->GetVariableList();
    int voltage = -1;
    for (int i = 0; i < variables->GetCount() && voltage < 0; ++i)
        if (CString(VariableCodeToProtocolId(GetComboVariableCode(i))) == "45")
            voltage = i;
    ASSERT_GE(voltage, 0);
    variables->SetItemData(voltage, 1);
    FindControl<wxChoice>(setup, IDC_FS_INTERVAL)->SetStringSelection("15");
    before = m_sim->Requests().size();
    Click(setup, IDOK);
    auto writes = [&] { return SetupWritesSince(before); };
    ASSERT_TRUE(PumpUntil([&] { return !writes().empty(); }, 20000)) << ::testing::PrintToString(Since(before));
    // Type 0, recording, 900 s, free-running clock, no start or stop, the variable.
    EXPECT_EQ(writes().front(), "W95=00,1,000900,0,000101000000000101000000,45");
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pProgressDlg == nullptr; }, 20000));

    // The instrument now keeps two files, and the next directory shows them.
    list->OnRefreshTimer();
    ASSERT_TRUE(PumpUntil([&] { return list->m_lines.size() == 2u; }, 20000)) << "the new file was not listed";
    m_frame->GetLinkTimer().Stop();
    list->OnClose();
    EXPECT_TRUE(PumpPosted());
}

namespace {

using korvane::test::Cells;
using korvane::test::DatedRows;

} // namespace

namespace {

// The same instrument keeping a min/max file, a periodic one, a harmonics
// one, an events one, a voltage-drop one and a min/avg/max one.
class RecordedFilesWithSim : public MemoryFileListWithSim {
protected:
    std::vector<std::string> MemoryArgs(const std::string&) const override
    {
        return {"--memory-directory",
                "01,990321101500,00,0,1,0;02,990322000000,03,0,1,0;03,990323000000,02,0,1,0;"
                "04,240601000000,06,0,1,0;05,240602000000,04,0,1,0;06,990325000000,05,0,1,0;"};
    }
};

std::string Repeated(const std::string& text, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += text;
    return out;
}

} // namespace

// The files the memory-file list shows are what the instrument recorded:
// their download becomes a table of every record, each dated within the
// file's recording and before the instrument's clock, minimum below maximum,
// harmonics a fundamental of 100 % with small odd orders, events and
// voltage drops each with its date and values.
TEST_F(RecordedFilesWithSim, DownloadedFilesBecomeTablesOfEveryRecord)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    ASSERT_TRUE(Identified()) << "the program did not identify the instrument";
    ASSERT_TRUE(PumpUntil([this] { return g_pInstrument->HasMemoryLetterD(); }, 20000)) << "no memory letter D";
    std::map<std::string, std::string> tables; // by the name the program proposes
    CMainFrame::s_chooseConversionOutput = [&](const CString&, const CString& name, CString* path) {
        tables[name.str()] = m_folder + "/" + name.str();
        *path = tables[name.str()].c_str();
        return TRUE;
    };
    // Boxes on the way: messages are read and closed, the erase question
    // answered No (the files stay).
    std::vector<std::string> messages;
    bool asked = false;
    wxTimer boxes;
    boxes.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* box = FindShown<CMessageDlg>();
        if (!box || !box->IsModal())
            return;
        messages.push_back(box->m_strText.str());
        asked = asked || !box->m_bSingleButton;
        box->EndModal(box->m_bSingleButton ? IDOK : IDCANCEL);
    });
    boxes.Start(100);

    Command(ID_RAM_DATA);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pFlashMemoryDlg != nullptr; }, 20000));
    CFlashMemoryDlg* list = m_frame->m_pFlashMemoryDlg;
    list->GetRefreshTimer().Stop();
    ASSERT_EQ(list->m_lines.size(), 6u);
    // The sizes listed are what the files hold, two characters a byte: a
    // min/max head of 78 characters and 24 records of 60 (759 bytes); a
    // periodic head of 374 and 24 records of 48 (763 bytes); a harmonics
    // head of 102 and 24 records of 636 (7683 bytes, shown as 7 k and 515);
    // eight events of 24 (96 bytes); three voltage drops of 932 after a
    // head of 40 (1418 bytes); a min/avg/max head of 32 and 24 records of 64
    // (784 bytes).
    EXPECT_NEAR(list->m_arrFiles[0].m_dSize, 0.759, 1e-9);
    EXPECT_NEAR(list->m_arrFiles[1].m_dSize, 0.763, 1e-9);
    EXPECT_NEAR(list->m_arrFiles[2].m_dSize, 7.515, 1e-9);
    EXPECT_NEAR(list->m_arrFiles[3].m_dSize, 0.096, 1e-9);
    EXPECT_NEAR(list->m_arrFiles[4].m_dSize, 1.394, 1e-9);
    EXPECT_NEAR(list->m_arrFiles[5].m_dSize, 0.784, 1e-9);

    // The user ticks the six files and downloads them.
    for (int line = 0; line < 6; ++line) {
        wxMouseEvent tick(wxEVT_LEFT_DOWN);
        tick.m_x = 10;
        tick.m_y = line * 16 + 8;
        tick.SetEventObject(list->GetFileList());
        list->GetFileList()->ProcessWindowEvent(tick);
        ASSERT_EQ(list->m_lines[static_cast<size_t>(line)].check, 1) << "line " << line;
    }
    ASSERT_TRUE(list->IsItemEnabled(IDC_FM_DOWNLOAD));
    Click(list, IDC_FM_DOWNLOAD);
    ASSERT_TRUE(PumpUntil([&] { return asked && !g_bMemoryDownloadActive && m_frame->m_pProgressDlg == nullptr; }, 90000))
        << ::testing::PrintToString(messages);
    boxes.Stop();
    EXPECT_EQ(m_sim->Count(Prefix() + "W96=01"), 0u) << "erased although the user said No";
    for (const std::string& message : messages)
        EXPECT_EQ(message.find("left out"), std::string::npos) << message;
    ASSERT_EQ(tables.size(), 6u) << ::testing::PrintToString(tables);

    enum Layout { MinMax, Periodic, Harmonics, MinAvgMax };
    struct Expected {
        const char* name;
        std::string first;   // the first row, with "." as the decimal sign
        const char* lastStamp;
        Layout layout;
    };
    // A channel of the harmonics file's first record: the distortion (the
    // played one, 5 % low), the fundamental, orders 3, 5 and 7, the other
    // orders up to 25 at 0.
    auto spectrum = [](const char* thd, const char* h3, const char* h5, const char* h7) {
        return std::string("\t") + thd + "\t100.00\t0.00\t" + h3 + "\t0.00\t" + h5 + "\t0.00\t" + h7
            + Repeated("\t0.00", 18);
    };
    // The played phase voltages of about 230 V every quarter hour from the
    // file's start: the min/max file with each minimum and maximum, the
    // periodic file with the values in tenths; the harmonics file with the
    // three voltages' and the three currents' spectra.
    const Expected kTables[] = {
        {"WXAH00123.MMX", "21/03/99\t10:15:00\t+228.6\t+231.3\t+228.7\t+231.4\t+228.8\t+231.5", "21/03/99\t16:00:00",
         MinMax},
        {"WXAH00123.PER", "22/03/99\t00:00:00\t0000229.5\t0000229.6\t0000229.7", "22/03/99\t05:45:00", Periodic},
        {"WXAH00123.HAR",
         "23/03/99\t00:00:00" + spectrum("1.50", "1.10", "0.90", "0.50") + spectrum("1.60", "1.20", "0.90", "0.50")
             + spectrum("1.40", "1.10", "0.80", "0.40") + spectrum("2.00", "1.50", "1.10", "0.60")
             + spectrum("2.20", "1.60", "1.20", "0.70") + spectrum("2.10", "1.60", "1.20", "0.60"),
         "23/03/99\t05:45:00", Harmonics},
        // Each voltage's minimum, average (the played value) and maximum,
        // each value followed by its tab.
        {"WXAH00123.MAM", "25/03/99\t00:00:00\t228.6\t230.1\t231.3\t228.7\t230.2\t231.4\t228.8\t230.3\t231.5\t",
         "25/03/99\t05:45:00", MinAvgMax},
    };
    for (const Expected& e : kTables) {
        ASSERT_EQ(tables.count(e.name), 1u) << e.name << " " << ::testing::PrintToString(tables);
        const std::string table = korvane::test::ReadFileBytes(tables[e.name]);
        const std::vector<std::string> rows = DatedRows(table);
        ASSERT_EQ(rows.size(), 24u) << table;
        std::printf("%s: %zu rows under\n%s\n  first: %s\n  last:  %s\n", e.name, rows.size(),
                    table.substr(0, table.find(rows.front())).c_str(), rows.front().c_str(), rows.back().c_str());
        // (The decimal sign is the locale's.)
        std::string first = rows.front();
        std::replace(first.begin(), first.end(), ',', '.');
        EXPECT_EQ(first, e.first);
        EXPECT_EQ(rows.back().rfind(e.lastStamp, 0), 0u) << rows.back();
        long long previous = -1;
        for (const std::string& row : rows) {
            const std::vector<std::string> cells = Cells(row);
            // A valid date and time, a quarter hour after the row before
            // (none left out), before the instrument's clock.
            std::tm t {};
            char rest = 0;
            ASSERT_EQ(std::sscanf(row.c_str(), "%2d/%2d/%2d\t%2d:%2d:%2d%c", &t.tm_mday, &t.tm_mon, &t.tm_year,
                                  &t.tm_hour, &t.tm_min, &t.tm_sec, &rest), 7) << row;
            ASSERT_TRUE(t.tm_mon >= 1 && t.tm_mon <= 12 && t.tm_mday >= 1 && t.tm_mday <= 31 && t.tm_hour < 24
                        && t.tm_min < 60 && t.tm_sec < 60) << row;
            t.tm_mon -= 1;
            t.tm_year += t.tm_year < 90 ? 100 : 0;
            const long long at = static_cast<long long>(timegm(&t));
            EXPECT_LE(at, korvane::sim::kSimClockStart) << row;
            if (previous >= 0)
                EXPECT_EQ(at - previous, 900) << row;
            previous = at;
            if (e.layout == Harmonics) {
                // Six channels of 26 values: the fundamental at 100 %, every
                // other value a few percent at most.
                ASSERT_EQ(cells.size(), 2u + 6 * 26) << row;
                for (size_t c = 2; c < cells.size(); ++c) {
                    const double value = CellNumber(cells[c]);
                    if ((c - 2) % 26 == 1)
                        EXPECT_DOUBLE_EQ(value, 100.0) << row;
                    else
                        EXPECT_TRUE(value >= 0.0 && value < 5.0) << "cell " << c << ": " << row;
                }
                continue;
            }
            if (e.layout == MinAvgMax) {
                ASSERT_EQ(cells.size(), 11u) << row;
                for (size_t c = 2; c < cells.size(); c += 3) {
                    EXPECT_LE(CellNumber(cells[c]), CellNumber(cells[c + 1])) << "minimum above average: " << row;
                    EXPECT_LE(CellNumber(cells[c + 1]), CellNumber(cells[c + 2])) << "average above maximum: " << row;
                    EXPECT_GT(CellNumber(cells[c]), 200.0) << "not near the played voltage: " << row;
                    EXPECT_LT(CellNumber(cells[c + 2]), 260.0) << "not near the played voltage: " << row;
                }
                continue;
            }
            // Three phase voltages (each a minimum and a maximum).
            const bool minMax = e.layout == MinMax;
            ASSERT_EQ(cells.size(), minMax ? 8u : 5u) << row;
            for (size_t c = 2; c < cells.size(); c += minMax ? 2 : 1) {
                const double low = CellNumber(cells[c]);
                const double high = minMax ? CellNumber(cells[c + 1]) : low;
                EXPECT_LE(low, high) << "minimum above maximum: " << row;
                EXPECT_GT(low, 200.0) << "not near the played voltage: " << row;
                EXPECT_LT(high, 260.0) << "not near the played voltage: " << row;
            }
        }
    }

    // The events of the two days before the instrument's clock (3 June 2024,
    // 14:05:09): a supply break, and set point 1 on V1 (full scale 433 V) as
    // the voltage fell to 90 % of the played 230.1 V and came back.
    const std::string events = korvane::test::ReadFileBytes(tables["WXAH00123.EVL"]);
    std::printf("WXAH00123.EVL:\n%s\n", events.c_str());
    std::string day;
    for (const char* date : {"01/06/2024", "02/06/2024"})
        day += std::string(date) + "\t02:00:00\tPower off\t\t\t\r\n" + date + "\t02:10:00\tPower on\t\t\t\r\n" + date
            + "\t08:30:00\tSet point 1: low\tV1\t+207.1  V\r\n" + date + "\t08:45:00\tSet point 1: high\tV1\t+230.1  V\r\n";
    std::string rows = events.substr(std::min(events.find("01/06/2024"), events.size()));
    std::replace(rows.begin(), rows.end(), ',', '.');
    EXPECT_EQ(rows, day);

    // A drop on each phase the day before the clock, 1.5 s to 85 % of the
    // nominal 230 V (threshold 90 %): nominal, minimum, maximum, count,
    // the level at the end, the threshold, then 200 samples.
    std::string drops = korvane::test::ReadFileBytes(tables["WXAH00123.VDR"]);
    std::printf("WXAH00123.VDR:\n%.300s\n", drops.c_str());
    // Its numbers take the user's decimal sign; its time stamps keep their point.
    std::replace(drops.begin(), drops.end(), m_frame->m_chDecimalSep, '.');
    const std::string samples = Repeated("\t230.0", 20) + Repeated("\t195.5", 150) + Repeated("\t230.0", 30) + "\r\n";
    std::string expectedDrops;
    for (const char* start : {"09:15:30.250\t1\t1", "11:15:30.250\t1\t2", "13:15:30.250\t1\t3"})
        expectedDrops += std::string("02/06/24\t") + start + "\t00:00:01.500\t230.0\t195.5\t230.0\t1\t207.0\t207.0"
            + samples;
    const size_t firstDrop = std::min(drops.find("02/06/24"), drops.size());
    EXPECT_EQ(drops.substr(firstDrop), expectedDrops);
    EXPECT_EQ(drops.substr(0, 5), "Date\t");
    list->OnClose();
    m_frame->GetLinkTimer().Stop();
    EXPECT_TRUE(PumpPosted());
}
