// The demo on each model it offers, in the running program: the simulator
// started as tests/sim/demo-sim.sh starts it (serial number, release and
// drift, nothing else), and a user who connects, reads the setup, and
// downloads and converts the memory from File > "Memory data...".
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "AppWindowFixture.h"
#include "app/FrameRules.h"
#include "app/ui/MainFrame.h"
#include "link/LinkGlobals.h"
#include "memory/ui/RamDataTypeDlg.h"
#include "memory/ui/RamDownloadDlg.h"
#include "platform/Profile.h"
#include "platform/ui/MessageDlg.h"
#include "setup/ui/ProgrInstrDlg.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"

namespace {

struct DemoModel {
    const char* model;
    const char* serial;
    const char* release;
    // How many records its memory table holds.
    size_t rows;
    // Fields of the programming form that are no setting of this model: the
    // form shows the display light-on time to the HVL models too, but their
    // setup has none and the form never fills it in.
    std::vector<int> notOfTheModel = {};
};

// The demo's list, as "demo-sim.sh --list" prints it (checked below).
const DemoModel kDemoModels[] = {
    {"KDX 9300", "WXAH00123", "2.00", 20},
    {"KDX 520", "PXXI12345", "1.00", 30},
    {"KDX 526", "RXXI12345", "2.00", 30},
    {"HVL 7100", "DXXA12345", "2.00", 20, {1038}},
    {"HVL 2400", "KXXA12345", "1.11", 20, {1038}},
};

std::string DemoScript() { return std::string(KORVANE_TEST_SOURCE_DIR) + "/tests/sim/demo-sim.sh"; }

// The record rows of a table: those that begin with a date "dd/mm/yy" and a tab.
std::vector<std::string> DatedRows(const std::string& table)
{
    std::vector<std::string> rows;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 9 && line[2] == '/' && line[5] == '/' && line[8] == '\t')
            rows.push_back(line);
    }
    return rows;
}

class DemoWithSim : public korvane::test::AppWindowTest, public ::testing::WithParamInterface<DemoModel> {
protected:
    // The demo's own command line.
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", GetParam().serial};
    }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = GetParam().serial;
        options.release = GetParam().release;
        options.extraArgs = {"--drift", "1"};
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
        WriteProfileString("intl", "sDate", "/");
        WriteProfileString("intl", "sTime", ":");
        m_folder = korvane::test::MakeTempDir("tables");
        WriteProfileString("General", "DlPath", m_folder.c_str());
        // The save dialogs answer with a file in the test's folder.
        m_savedChooseFile = CRamDownloadDlg::s_chooseFile;
        CRamDownloadDlg::s_chooseFile = [this](wxWindow*, const CString& name, int, CString* path) {
            m_table = m_folder + "/" + name.str();
            *path = m_table.c_str();
            return TRUE;
        };
        CMainFrame::s_chooseConversionOutput = [this](const CString&, const CString& name, CString* path) {
            m_table = m_folder + "/" + name.str();
            *path = m_table.c_str();
            return TRUE;
        };
    }
    void TearDown() override
    {
        if (HasFailure() && m_sim)
            m_sim->Dump();
        CRamDownloadDlg::s_chooseFile = m_savedChooseFile;
        CMainFrame::s_chooseConversionOutput = nullptr;
        korvane::test::AppWindowTest::TearDown();
    }
    bool MenuEnabled(int id)
    {
        wxUpdateUIEvent event(id);
        m_frame->ProcessWindowEvent(event);
        return event.GetEnabled();
    }
    bool Idle() const { return !g_bQueuedJob && !m_frame->m_bPendingActive && m_frame->IsEnabled(); }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
    std::string m_folder;
    std::string m_table;
    decltype(CRamDownloadDlg::s_chooseFile) m_savedChooseFile;
};

// The text fields of a window that a user sees and can fill in but are
// empty, but for those named.
std::vector<std::string> EmptyFields(wxWindow* window, const std::vector<int>& except)
{
    std::vector<std::string> empty;
    std::vector<wxWindow*> todo = {window};
    while (!todo.empty()) {
        wxWindow* w = todo.back();
        todo.pop_back();
        for (wxWindow* child : w->GetChildren())
            todo.push_back(child);
        auto* text = dynamic_cast<wxTextCtrl*>(w);
        if (text && text->IsShownOnScreen() && text->IsEnabled() && text->IsEditable() && text->GetValue().empty() &&
            std::find(except.begin(), except.end(), text->GetId()) == except.end())
            empty.push_back(std::to_string(text->GetId()) + " " + text->GetName().ToStdString());
    }
    return empty;
}

} // namespace

TEST(DemoModels, TheTestCoversEveryModelTheDemoOffers)
{
    FILE* pipe = popen(("bash " + DemoScript() + " --list").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[1024];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    std::vector<std::string> listed;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("model", 0) != 0 && !line.empty())
            listed.push_back(line);
    std::vector<std::string> covered;
    for (const DemoModel& model : kDemoModels) {
        char line[128];
        std::snprintf(line, sizeof line, "%-10s %-10s %s", model.model, model.serial, model.release);
        covered.push_back(line);
    }
    EXPECT_EQ(listed, covered);
}

TEST_P(DemoWithSim, ConnectsReadsAFullSetupAndDownloadsAndConvertsTheMemory)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] {
        return Idle() && !g_bIdentityReadChain && g_pInstrument && g_pInstrument->m_bConnected &&
               g_pInstrument->m_strModel == GetParam().model;
    }, 60000)) << "the program did not connect: model '" << (g_pInstrument ? g_pInstrument->m_strModel.str() : "")
               << "'";
    // Its type text, where the model reports one, is what the status bar names.
    if (m_sim->Count(korvane::test::NativePrefix(GetParam().serial) + "R7F.004") > 0)
        EXPECT_EQ(g_pInstrument->m_strTypeName.str(), GetParam().model);

    // The programming dialog shows the setup the instrument reported, every
    // field filled in.
    m_frame->OpenProgrammingDialog();
    CProgrInstrDlg* dlg = m_frame->m_pProgrInstrDlg;
    ASSERT_NE(dlg, nullptr);
    std::vector<std::string> empty;
    EXPECT_TRUE(PumpUntil([&] { return (empty = EmptyFields(dlg, GetParam().notOfTheModel)).empty(); }, 20000))
        << "empty setup fields: " << ::testing::PrintToString(empty);
    Screenshot("demo-programming-" + std::string(GetParam().serial) + ".png");
    EnableParentAndDestroy(dlg);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pProgrInstrDlg == nullptr && Idle(); }, 20000));

    // File > "Memory data...": the menu is on without any option.
    ASSERT_TRUE(PumpUntil([this] { return MenuEnabled(ID_RAM_DATA); }, 20000)) << "Memory data... is disabled";
    // What a user picks in the download dialog: the energy records, or the
    // min/max archive of the model that keeps one.
    WriteProfileInt("RAM", "Data Type", g_pInstrument->IsHvl2400() ? 2 : 1);
    Command(ID_RAM_DATA);
    // The download ends with an offer to erase what was read: the user keeps it.
    wxTimer keep;
    keep.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        if (auto* box = FindShown<CMessageDlg>(); box && box->IsModal())
            box->EndModal(IDCANCEL);
    });
    keep.Start(100);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pRamDownloadDlg || FindShown<CRamDataTypeDlg>(); }, 20000))
        << "no download dialog";
    if (CRamDataTypeDlg* areas = FindShown<CRamDataTypeDlg>()) {
        FindControl<wxRadioButton>(areas, IDC_KIND_ENR)->SetValue(true);
        Click(areas, IDOK);
    } else {
        Click(m_frame->m_pRamDownloadDlg, IDOK);
    }
    // The models that ask where to save give the file; the others write
    // it into the download folder.
    auto table = [this] {
        if (m_table.empty())
            for (const auto& entry : std::filesystem::directory_iterator(m_folder))
                if (entry.is_regular_file())
                    m_table = entry.path().string();
        return !m_table.empty();
    };
    ASSERT_TRUE(PumpUntil([&] { return !g_bMemoryDownloadActive && table(); }, 90000))
        << "the download did not end in a table";
    ASSERT_TRUE(PumpUntil([this] { return DatedRows(korvane::test::ReadFileBytes(m_table)).size() >= GetParam().rows; },
        20000)) << korvane::test::ReadFileBytes(m_table);
    keep.Stop();
    if (m_frame->m_pRamDownloadDlg)
        m_frame->m_pRamDownloadDlg->CancelOperation();
    m_frame->GetLinkTimer().Stop();
    EXPECT_TRUE(PumpPosted());
    EXPECT_EQ(DatedRows(korvane::test::ReadFileBytes(m_table)).size(), GetParam().rows)
        << korvane::test::ReadFileBytes(m_table);
}

INSTANTIATE_TEST_SUITE_P(DemoModels, DemoWithSim, ::testing::ValuesIn(kDemoModels),
    [](const ::testing::TestParamInfo<DemoModel>& info) {
        std::string name = info.param.model;
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        return name;
    });
