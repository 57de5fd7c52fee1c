// The memory-area download of the demo KDX 520 (the simulator started as the
// demo starts it) whose energy block comes damaged every time: after the
// second damaged answer the user says No to asking again, and the download
// ends without a table, without the erase question and without an erase,
// whether it was started from the menu alone or with the command panel open.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <wx/radiobut.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "AppWindowFixture.h"
#include "app/FrameRules.h"
#include "app/ui/MainFrame.h"
#include "link/LinkGlobals.h"
#include "link/ui/CommandPanel.h"
#include "memory/ui/RamDataTypeDlg.h"
#include "platform/Profile.h"
#include "platform/ui/MessageDlg.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"

namespace {

constexpr const char* kSerial = "PXXI12345"; // the demo's KDX 520
const char* const kResendQuestion = "The instrument's answer was damaged twice.";
const char* const kEraseQuestion = "Erase the downloaded data";

class DemoAreaDownloadFailed : public korvane::test::AppWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", kSerial}; }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = kSerial;
        options.release = "1.00";
        // The energy area's first block: a length field that does not fit.
        options.extraArgs = {"--drift", "1", "--answer", "R80.4=04740000000000000000"};
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
        m_folder = korvane::test::MakeTempDir("tables");
        WriteProfileString("General", "DlPath", m_folder.c_str());
        CMainFrame::s_chooseConversionOutput = [this](const CString&, const CString& name, CString* path) {
            m_conversionAsked = true;
            *path = (m_folder + "/" + name.str()).c_str();
            return TRUE;
        };
    }
    void TearDown() override
    {
        if (HasFailure() && m_sim)
            m_sim->Dump();
        CMainFrame::s_chooseConversionOutput = nullptr;
        korvane::test::AppWindowTest::TearDown();
    }
    std::string Prefix() const { return korvane::test::NativePrefix(kSerial); }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
    std::string m_folder;
    bool m_conversionAsked = false;
};

} // namespace

TEST_P(DemoAreaDownloadFailed, NoToAskingAgainEndsWithoutTheEraseQuestion)
{
    const bool withPanel = GetParam();
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] {
        return !g_bIdentityReadChain && !g_bQueuedJob && !m_frame->m_bPendingActive && g_pInstrument &&
               g_pInstrument->m_strModel == "KDX 520" && m_frame->IsEnabled();
    }, 30000)) << "the program did not identify the instrument";
    if (withPanel) {
        Command(ID_COMMAND_PANEL);
        ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pCommandPanel != nullptr; }, 10000)) << "no command panel";
    }
    Command(ID_RAM_DATA);
    ASSERT_TRUE(PumpUntil([] { return FindShown<CRamDataTypeDlg>() != nullptr; }, 20000)) << "no data-type dialog";
    CRamDataTypeDlg* dlg = FindShown<CRamDataTypeDlg>();
    FindControl<wxRadioButton>(dlg, IDC_KIND_ENR)->SetValue(true);
    const size_t before = m_sim->Requests().size();

    // Every box is read and answered with Esc (No) by real keys; a box that
    // stays is ended so the test cannot hang.
    std::vector<std::string> texts;
    CMessageDlg* last = nullptr;
    int keys = 0;
    wxUIActionSimulator sim;
    wxTimer boxes;
    boxes.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* box = FindShown<CMessageDlg>();
        if (!box || !box->IsModal())
            return;
        if (box != last) {
            last = box;
            texts.push_back(box->m_strText.str());
            keys = 0;
        }
        box->Raise();
        box->SetFocus();
        if (++keys < 50)
            sim.Char(WXK_ESCAPE);
        else
            box->EndModal(IDCANCEL);
    });
    boxes.Start(200);
    Click(dlg, IDOK);
    ASSERT_TRUE(PumpUntil([&] { return !texts.empty() && !g_bMemoryDownloadActive && !FindShown<CMessageDlg>(); },
        120000)) << "the download did not end; sent: " << ::testing::PrintToString(m_sim->Since(before, Prefix()));
    // Time for a question or an erase that would follow.
    const size_t after = m_sim->Requests().size();
    ASSERT_TRUE(PumpUntil([&] { return m_sim->Requests().size() > after + 5; }, 20000)) << "polling stopped";
    boxes.Stop();

    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts[0].find(kResendQuestion), std::string::npos) << texts[0];
    for (const std::string& text : texts)
        EXPECT_EQ(text.find(kEraseQuestion), std::string::npos) << "the erase question came: " << text;
    const std::vector<std::string> sent = m_sim->Since(before, Prefix());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "R80.4"), 2) << ::testing::PrintToString(sent);
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const std::string& c) { return c.rfind("W96", 0) == 0; }))
        << ::testing::PrintToString(sent);
    EXPECT_FALSE(g_bQueuedJob);
    EXPECT_FALSE(m_conversionAsked);
    EXPECT_EQ(m_frame->m_pProgressDlg, nullptr);
    m_frame->GetLinkTimer().Stop();
    if (m_frame->m_pCommandPanel)
        m_frame->m_pCommandPanel->CancelOperation();
    EXPECT_TRUE(PumpPosted());
}

INSTANTIATE_TEST_SUITE_P(Routes, DemoAreaDownloadFailed, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "CommandPanel" : "Menu"; });
