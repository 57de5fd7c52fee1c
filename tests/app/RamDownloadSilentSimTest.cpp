// The RAM download dialog of the demo KDX 9300 (the simulator started as the
// demo starts it): the areas the instrument does not use are not offered,
// and a download step the instrument leaves unanswered is named in a box
// that keeps the dialog open until the user answers it, with no empty table
// left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <wx/radiobut.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "AppWindowFixture.h"
#include "state/ReportedValues.h"
#include "app/FrameRules.h"
#include "app/ui/MainFrame.h"
#include "link/LinkGlobals.h"
#include "memory/ui/RamDownloadDlg.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/MessageDlg.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"

namespace {

constexpr const char* kSilentSerial = "WXAH00123"; // the demo's KDX 9300

class DemoRamDownload : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", kSilentSerial}; }
    // Commands the simulator leaves unanswered, beside the demo's options.
    virtual std::vector<std::string> Silent() const { return {}; }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = kSilentSerial;
        options.release = "2.00";
        options.extraArgs = {"--drift", "1"};
        for (const std::string& command : Silent()) {
            options.extraArgs.push_back("--silent");
            options.extraArgs.push_back(command);
        }
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
        m_folder = korvane::test::MakeTempDir("tables");
        WriteProfileString("General", "DlPath", m_folder.c_str());
        m_savedChooseFile = CRamDownloadDlg::s_chooseFile;
        CRamDownloadDlg::s_chooseFile = [this](wxWindow*, const CString& name, int, CString* path) {
            *path = (m_folder + "/" + name.str()).c_str();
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
    size_t FilesInFolder() const
    {
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            n += entry.is_regular_file() ? 1 : 0;
        return n;
    }
    // Connects and opens File > "Memory data..." once the memory status is in.
    CRamDownloadDlg* OpenDialog(int rememberedArea)
    {
        m_frame->GetLinkTimer().StartTicks();
        EXPECT_TRUE(PumpUntil([this] { return m_sim->Count(std::string("S") + kSilentSerial + " R5F") > 0; }, 20000))
            << "the program did not identify the instrument";
        EXPECT_TRUE(PumpUntil([this] { return Settled(); }, 20000)) << "the identification did not end";
        WriteInstrumentInt("RAM", "Data Type", rememberedArea); // this instrument's own last choice
        Command(ID_RAM_DATA);
        EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pRamDownloadDlg != nullptr; }, 20000)) << "no download dialog";
        CRamDownloadDlg* dlg = m_frame->m_pRamDownloadDlg;
        if (dlg)
            EXPECT_TRUE(PumpUntil([dlg] { return dlg->GetControlText(IDC_RAM_STATE_FIRST) != "--"; }, 20000))
                << "no memory status";
        return dlg;
    }
    static bool Enabled(wxWindow* dlg, int id)
    {
        wxWindow* w = FindControlWindow(dlg, id);
        return w && w->IsEnabled();
    }
    // Clicks the radio with the mouse until it is chosen.
    ::testing::AssertionResult ChooseArea(CRamDownloadDlg* dlg, int id)
    {
        auto* radio = FindControl<wxRadioButton>(dlg, id);
        if (!radio)
            return ::testing::AssertionFailure() << "no radio " << id;
        wxUIActionSimulator sim;
        const bool chosen = PumpUntil([&] {
            if (radio->GetValue())
                return true;
            const wxRect r = radio->GetScreenRect();
            sim.MouseMove(r.x + 8, r.y + r.height / 2);
            sim.MouseClick();
            return false;
        }, 20000);
        PumpPosted();
        return chosen ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "radio " << id << " not chosen";
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
    std::string m_folder;
    decltype(CRamDownloadDlg::s_chooseFile) m_savedChooseFile;
};

} // namespace

// The instrument uses its energy and harmonics areas only: min/max and
// samples are shown not in use and cannot be chosen, even when remembered.
TEST_F(DemoRamDownload, AreasNotInUseAreNotOffered)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    CRamDownloadDlg* dlg = OpenDialog(2); // min/max, as last time
    ASSERT_NE(dlg, nullptr);
    const CString status = g_pInstrument->m_strDataType;
    ASSERT_EQ(status.GetLength(), 35) << status.str();
    const struct {
        int radio;
        int position;
    } areas[] = {{IDC_RAM_ENERGY, 0}, {IDC_RAM_MINMAX, 1}, {IDC_RAM_HARMONICS, 2}, {IDC_RAM_SAMPLES, 3}};
    int notInUse = 0;
    for (const auto& a : areas) {
        const bool inUse = status[2 * a.position] == '1';
        notInUse += inUse ? 0 : 1;
        EXPECT_EQ(dlg->GetControlText(IDC_RAM_STATE_FIRST + a.position), LoadLangStringW(inUse ? 60157 : 60158))
            << "area " << a.position;
        if (!inUse)
            EXPECT_TRUE(PumpUntil([&] { return !Enabled(dlg, a.radio); }, 5000)) << "area " << a.position << " offered";
    }
    EXPECT_EQ(status[2], '0') << "the demo's min/max area is in use: " << status.str();
    EXPECT_GT(notInUse, 0);
    // Remembered min/max, not in use: the first area in use (energy) is
    // offered in its place, and the min/max archive is never asked for.
    EXPECT_TRUE(PumpUntil([&] { return dlg->GetSelectedDataType() == 1; }, 5000))
        << "offered type " << dlg->GetSelectedDataType();
    EXPECT_FALSE(m_sim->SentSince(0, "R58", std::string("S") + kSilentSerial + " "));
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_EQ(FilesInFolder(), 0u);
    m_frame->GetLinkTimer().Stop();
    dlg->CancelOperation();
    EXPECT_TRUE(PumpPosted());
}

class DemoRamDownloadSilent : public DemoRamDownload {
protected:
    std::vector<std::string> Silent() const override { return {"R52"}; }
};

// The energy records are asked for and the instrument stays silent: after
// the repeats a box names the area, the command and the missing answer; the
// dialog and the command panel stay until it is answered, the instrument is
// not identified again, and no table is left.
TEST_F(DemoRamDownloadSilent, AnUnansweredStepIsNamedAndLeavesNoTable)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    CRamDownloadDlg* dlg = OpenDialog(0);
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(ChooseArea(dlg, IDC_RAM_ENERGY));
    ASSERT_TRUE(PumpUntil([&] { return Enabled(dlg, IDOK); }, 20000));
    const size_t identifications = m_sim->Count(std::string("S") + kSilentSerial + " R5F");
    Click(dlg, IDOK);
    ASSERT_TRUE(g_bMemoryDownloadActive);

    // The box runs modal: what the user sees under it is looked at from a
    // timer, and the user answers it with Enter.
    std::string text;
    bool dialogUnderBox = false, downloadRunning = true;
    size_t asked = 0;
    int keys = 0;
    wxUIActionSimulator sim;
    wxTimer boxes;
    boxes.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* box = FindShown<CMessageDlg>();
        if (!box || !box->IsModal())
            return;
        if (keys == 0) {
            text = box->m_strText.str();
            dialogUnderBox = m_frame->m_pRamDownloadDlg == dlg && dlg->IsShown();
            downloadRunning = g_bMemoryDownloadActive;
            asked = m_sim->Count(std::string("S") + kSilentSerial + " R52");
            Screenshot("ram-download-no-answer.png");
        }
        box->Raise();
        box->SetFocus();
        if (++keys < 50)
            sim.Char(WXK_RETURN);
        else
            box->EndModal(IDOK);
    });
    boxes.Start(200);
    ASSERT_TRUE(PumpUntil([&] { return keys > 0 && FindShown<CMessageDlg>() == nullptr; }, 120000)) << "no message";
    boxes.Stop();
    EXPECT_LT(keys, 50) << "Enter did not answer the box";
    EXPECT_NE(text.find("energy"), std::string::npos) << text;
    EXPECT_NE(text.find("R52"), std::string::npos) << text;
    EXPECT_NE(text.find("no answer in time"), std::string::npos) << text;
    EXPECT_NE(text.find("No table was made"), std::string::npos) << text;
    EXPECT_TRUE(dialogUnderBox) << "the dialog was gone under the box";
    EXPECT_FALSE(downloadRunning);
    EXPECT_EQ(asked, static_cast<size_t>(m_frame->m_nUserRetry));
    EXPECT_EQ(m_frame->m_pRamDownloadDlg, dlg) << "the dialog closed";
    EXPECT_TRUE(dlg->GetControlText(IDC_RAM_RESULT).Contains("no answer in time")) << dlg->GetControlText(IDC_RAM_RESULT);
    EXPECT_EQ(FilesInFolder(), 0u) << "a table of nothing was left";
    EXPECT_EQ(m_frame->m_pLinkLostDlg, nullptr);
    // Polling goes on with the same instrument; Download is offered again.
    EXPECT_TRUE(PumpUntil([&] { return Enabled(dlg, IDOK); }, 20000));
    EXPECT_EQ(m_sim->Count(std::string("S") + kSilentSerial + " R5F"), identifications) << "identified again";
    m_frame->GetLinkTimer().Stop();
    dlg->CancelOperation();
    EXPECT_TRUE(PumpPosted());
}
