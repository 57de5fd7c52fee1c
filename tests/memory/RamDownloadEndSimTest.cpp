// The RAM download dialog of the running program against the simulator, as
// a user goes through it: Download waits for an area, and the end of the
// download says so and shows where the table is, with its folder a click
// away.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <wx/radiobut.h>
#include <wx/tooltip.h>

#include "../app/AppWindowFixture.h"
#include "app/ui/NoticeDlgs.h"
#include "link/LinkGlobals.h"
#include "memory/ui/RamDownloadDlg.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "support/TestEnv.h"
#include "state/Instrument.h"
#include "state/ReportedValues.h"
#include "support/LayoutCheck.h"
#include "support/SimHelper.h"

namespace {

class RamDownloadEndWithSim : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", "TXA000123"}; }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = "TXA000123"; // a KDX 8400: the energy table is written without a file choice
        options.release = "2.15";
        options.extraArgs = {"--ram-records", "40"};
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
    }
    void TearDown() override
    {
        CRamDownloadDlg::s_openFolder = m_savedOpenFolder;
        korvane::test::AppWindowTest::TearDown();
    }
    // Chooses an area as a click on its radio does.
    static void ChooseArea(CRamDownloadDlg* dlg, int radio)
    {
        auto* button = FindControl<wxRadioButton>(dlg, radio);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->IsEnabled());
        button->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, radio);
        event.SetEventObject(button);
        event.SetInt(1);
        button->ProcessWindowEvent(event);
    }
    static bool Enabled(wxWindow* dlg, int id)
    {
        wxWindow* w = FindControlWindow(dlg, id);
        return w && w->IsEnabled();
    }
    static bool Shown(wxWindow* dlg, int id)
    {
        wxWindow* w = FindControlWindow(dlg, id);
        return w && w->IsShown();
    }

    // Connects, then opens the dialog on a fresh download folder.
    // remembered: this instrument's last data type, 0 for none.
    CRamDownloadDlg* OpenDialog(int remembered = 0)
    {
        m_frame->GetLinkTimer().StartTicks();
        EXPECT_TRUE(PumpUntil([this] { return m_sim->Count("STXA000123 R5F") > 0; }, 20000))
            << "the program did not identify the instrument";
        EXPECT_TRUE(PumpUntil([this] { return Settled(); }, 20000)) << "the identification did not end";
        // The RAM the instrument reports in its configuration ("RAM=0256").
        g_pInstrument->m_strRamSize = "256 kB";
        if (remembered)
            WriteInstrumentInt("RAM", "Data Type", remembered);
        // A folder with a long name: its tables' paths are longer than the
        // window is wide.
        m_folder = korvane::test::MakeTempDir("dl") + "/tables/of/the/instrument/on/the/bench";
        std::filesystem::create_directories(m_folder);
        m_frame->m_strDownloadPath = m_frame->m_strDataPath = m_folder.c_str();
        m_frame->OpenRamDownloadDialog();
        EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pRamDownloadDlg != nullptr; }, 20000));
        EXPECT_TRUE(PumpPosted());
        if (m_frame->m_pRamDownloadDlg)
            m_opened = m_frame->m_pRamDownloadDlg->GetSize();
        return m_frame->m_pRamDownloadDlg;
    }
    void CloseDialog(CRamDownloadDlg* dlg)
    {
        m_frame->GetLinkTimer().Stop();
        dlg->CancelOperation();
        EXPECT_TRUE(PumpPosted());
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
    std::string m_folder;
    // The dialog's size once it had opened.
    wxSize m_opened;
    decltype(CRamDownloadDlg::s_openFolder) m_savedOpenFolder = CRamDownloadDlg::s_openFolder;
};

} // namespace

TEST_F(RamDownloadEndWithSim, DownloadWaitsForAnAreaAndItsEndShowsTheTable)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    CRamDownloadDlg* dlg = OpenDialog();
    ASSERT_NE(dlg, nullptr);
    const std::string& folder = m_folder;

    // No area remembered for this instrument: the first area it reports in
    // use (its energy records) is offered; no result line yet.
    for (int id : {IDC_RAM_HARMONICS, IDC_RAM_MINMAX, IDC_RAM_SAMPLES})
        EXPECT_FALSE(FindControl<wxRadioButton>(dlg, id)->GetValue()) << id;
    EXPECT_TRUE(FindControl<wxRadioButton>(dlg, IDC_RAM_ENERGY)->GetValue());
    for (int id : {IDC_RAM_RESULT, IDC_RAM_TABLE_PATH, IDC_RAM_OPEN_FOLDER})
        EXPECT_FALSE(Shown(dlg, id)) << id;

    ChooseArea(dlg, IDC_RAM_ENERGY);
    ASSERT_TRUE(PumpUntil([&] { return Enabled(dlg, IDOK); }, 5000)) << "Download stays disabled with an area chosen";
    Click(dlg, IDOK);
    ASSERT_TRUE(g_bMemoryDownloadActive);
    // While it runs, Download cannot start another.
    EXPECT_TRUE(PumpUntil([&] { return !Enabled(dlg, IDOK); }, 5000));
    ASSERT_TRUE(PumpUntil([] { return !g_bMemoryDownloadActive; }, 120000)) << "the download did not end";

    const std::string table = folder + "/TXA000123.FEN";
    ASSERT_TRUE(std::filesystem::exists(table));
    ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, IDC_RAM_TABLE_PATH); }, 5000)) << "the end of the download is not shown";
    EXPECT_TRUE(Shown(dlg, IDC_RAM_RESULT));
    EXPECT_EQ(dlg->GetControlText(IDC_RAM_RESULT), wxString::FromUTF8(LoadLangString(63940).c_str()));
    EXPECT_EQ(dlg->GetControlText(IDC_RAM_TABLE_PATH), wxString::FromUTF8(table.c_str()));
    // The window keeps its size: the path is shown inside it, whole on the
    // pointer.
    EXPECT_EQ(dlg->GetSize(), m_opened);
    wxWindow* path = FindControlWindow(dlg, IDC_RAM_TABLE_PATH);
    EXPECT_LE(path->GetScreenRect().GetRight(), dlg->GetScreenRect().GetRight());
    ASSERT_NE(path->GetToolTip(), nullptr);
    EXPECT_EQ(path->GetToolTip()->GetTip(), wxString::FromUTF8(table.c_str()));
    // Everything shown lies inside the window as it opened, nothing covers
    // anything; the outcome wraps to the window's width and the path is cut
    // in its middle, as they are meant to.
    for (const std::string& fault : korvane::test::LayoutFaults(dlg)) {
        const bool meant = fault.find("cuts its text") != std::string::npos
                           && (fault.rfind("wxStaticText 1059", 0) == 0 || fault.rfind("wxStaticText 1061", 0) == 0);
        if (!meant)
            ADD_FAILURE() << fault;
    }

    Screenshot("ram-download-ended.png");

    // Its folder opens from the dialog.
    std::string opened;
    CRamDownloadDlg::s_openFolder = [&](const CString& f) {
        opened = f.str();
        return TRUE;
    };
    ASSERT_TRUE(Shown(dlg, IDC_RAM_OPEN_FOLDER));
    ASSERT_TRUE(Enabled(dlg, IDC_RAM_OPEN_FOLDER));
    Click(dlg, IDC_RAM_OPEN_FOLDER);
    EXPECT_EQ(opened, folder);
    // Back to polling, Download is offered again.
    EXPECT_TRUE(PumpUntil([&] { return Enabled(dlg, IDOK); }, 20000));

    CloseDialog(dlg);
}

// Stopped from its notice, a download also shows where the records read are.
TEST_F(RamDownloadEndWithSim, AStoppedDownloadShowsWhereItsRecordsAre)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    CRamDownloadDlg* dlg = OpenDialog(1); // the energy area, remembered
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Enabled(dlg, IDOK); }, 5000));
    Click(dlg, IDOK);
    ASSERT_TRUE(g_bMemoryDownloadActive);
    ASSERT_NE(m_frame->m_pDownloadProgressDlg, nullptr);
    PressEscape(m_frame->m_pDownloadProgressDlg); // the notice's Abort
    ASSERT_TRUE(PumpUntil([] { return !g_bMemoryDownloadActive; }, 60000)) << "the download did not stop";
    ASSERT_TRUE(PumpUntil([&] { return Shown(dlg, IDC_RAM_TABLE_PATH); }, 5000));
    // Stopped before a record came, the table is as it was: the window
    // says no new record came; with records it says only that it ended.
    const std::string table = korvane::test::ReadFileBytes(m_folder + "/TXA000123.FEN");
    const bool rows = table.find("/02/23") != std::string::npos;
    EXPECT_EQ(dlg->GetControlText(IDC_RAM_RESULT), wxString::FromUTF8(LoadLangString(rows ? 63940 : 63942).c_str()))
        << table;
    if (!rows)
        EXPECT_TRUE(dlg->GetControlText(IDC_RAM_RESULT).Contains("no new records"));
    EXPECT_EQ(dlg->GetControlText(IDC_RAM_TABLE_PATH), wxString::FromUTF8((m_folder + "/TXA000123.FEN").c_str()));
    EXPECT_EQ(dlg->GetSize(), m_opened);
    CloseDialog(dlg);
}
