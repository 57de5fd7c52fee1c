// The memory-area download of the demo KDX 520 (the simulator started as the
// demo starts it), from the command panel: a block request the instrument
// leaves unanswered is named in a box over the progress window and the
// panel, which stay until the user answers it; the instrument is not given
// up, no table is made and a table already there is left as it was. And an
// energy block that comes damaged every time: after the second damaged
// answer the user says No to asking again, and the download ends without a
// table, the erase question or an erase, from the menu alone or with the
// command panel open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

class DemoAreaDownloadSilent : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", kSerial}; }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = kSerial;
        options.release = "1.00";
        options.extraArgs = SimArgs();
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
        m_folder = korvane::test::MakeTempDir("tables");
        WriteProfileString("General", "DlPath", m_folder.c_str());
        // A table of an earlier download, where the conversion would offer it.
        korvane::test::WriteFileBytes(m_folder + "/PXXI12345.ENR", "Date\tTime\r\n01/01/24\t23:59:59\r\n");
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
    // The energy area's next block never gets an answer.
    virtual std::vector<std::string> SimArgs() const { return {"--drift", "1", "--silent", "R80.5"}; }
    std::string Prefix() const { return korvane::test::NativePrefix(kSerial); }
    bool Identified()
    {
        return PumpUntil([this] {
            return !g_bIdentityReadChain && !g_bQueuedJob && !m_frame->m_bPendingActive && g_pInstrument &&
                   g_pInstrument->m_strModel == "KDX 520" && m_frame->IsEnabled();
        }, 30000);
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
    std::string m_folder;
    bool m_conversionAsked = false;
};

} // namespace

TEST_F(DemoAreaDownloadSilent, AnUnansweredBlockIsNamedAndNoTableIsMadeOrChanged)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(Identified()) << "the program did not identify the instrument";
    Command(ID_COMMAND_PANEL);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pCommandPanel != nullptr; }, 10000)) << "no command panel";
    CCommandPanel* panel = m_frame->m_pCommandPanel;
    Command(ID_RAM_DATA);
    ASSERT_TRUE(PumpUntil([] { return FindShown<CRamDataTypeDlg>() != nullptr; }, 20000)) << "no data-type dialog";
    CRamDataTypeDlg* dlg = FindShown<CRamDataTypeDlg>();
    FindControl<wxRadioButton>(dlg, IDC_KIND_ENR)->SetValue(true);
    const std::string table = korvane::test::ReadFileBytes(m_folder + "/PXXI12345.ENR");
    const size_t before = m_sim->Requests().size();

    // The box runs modal: what the user sees under it is looked at from a
    // timer, and the user answers it with Enter.
    std::string text;
    bool panelUnderBox = false, progressUnderBox = false, downloadRunning = true;
    int keys = 0;
    std::vector<CMessageDlg*> shown;
    wxUIActionSimulator sim;
    wxTimer boxes;
    boxes.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* box = FindShown<CMessageDlg>();
        if (!box || !box->IsModal())
            return;
        if (shown.empty() || shown.back() != box)
            shown.push_back(box);
        if (keys == 0) {
            text = box->m_strText.str();
            panelUnderBox = m_frame->m_pCommandPanel == panel && panel->IsShown();
            progressUnderBox = m_frame->m_pProgressDlg != nullptr;
            downloadRunning = g_bMemoryDownloadActive;
            Screenshot("area-download-no-answer.png");
        }
        box->Raise();
        box->SetFocus();
        if (++keys < 50)
            sim.Char(WXK_RETURN);
        else
            box->EndModal(IDOK);
    });
    boxes.Start(200);
    Click(dlg, IDOK);
    ASSERT_TRUE(PumpUntil([&] { return keys > 0 && FindShown<CMessageDlg>() == nullptr; }, 120000))
        << "no message; sent: " << ::testing::PrintToString(m_sim->Since(before, Prefix()));
    boxes.Stop();
    EXPECT_LT(keys, 50) << "Enter did not answer the box";
    EXPECT_NE(text.find("Energy records"), std::string::npos) << text;
    // After the first time-out the same block is asked for with the resend
    // read, so that is the read the box names.
    EXPECT_NE(text.find("R80.6"), std::string::npos) << text;
    EXPECT_NE(text.find("no answer in time"), std::string::npos) << text;
    EXPECT_NE(text.find("No table was made, and no table was changed."), std::string::npos) << text;
    EXPECT_TRUE(panelUnderBox) << "the command panel was gone under the box";
    EXPECT_TRUE(progressUnderBox) << "the progress window was gone under the box";
    EXPECT_FALSE(downloadRunning);
    EXPECT_EQ(m_sim->Count(Prefix() + "R80.5"), 1u);
    EXPECT_EQ(m_sim->Count(Prefix() + "R80.6"), static_cast<size_t>(m_frame->m_nUserRetry));
    EXPECT_EQ(m_frame->m_pLinkLostDlg, nullptr);
    EXPECT_EQ(m_frame->m_pCommandPanel, panel) << "the command panel closed";
    // No erase is offered for a download that did not end, nothing converted.
    EXPECT_EQ(shown.size(), 1u) << "a second box followed";
    EXPECT_FALSE(m_conversionAsked);
    EXPECT_EQ(korvane::test::ReadFileBytes(m_folder + "/PXXI12345.ENR"), table);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
    // Polling goes on with the same instrument: not identified again.
    const size_t after = m_sim->Requests().size();
    EXPECT_TRUE(PumpUntil([&] { return m_sim->Requests().size() > after + 3; }, 20000)) << "polling stopped";
    EXPECT_TRUE(m_frame->m_pProgressDlg == nullptr);
    EXPECT_FALSE(g_bIdentityReadChain) << "identified again";
    m_frame->GetLinkTimer().Stop();
    if (m_frame->m_pCommandPanel)
        m_frame->m_pCommandPanel->CancelOperation();
    EXPECT_TRUE(PumpPosted());
}

namespace {

const char* const kResendQuestion = "The instrument's answer was damaged twice.";
const char* const kEraseQuestion = "Erase the downloaded data";

class DemoAreaDownloadFailed : public DemoAreaDownloadSilent, public ::testing::WithParamInterface<bool> {
protected:
    // The energy area's first block: a length field that does not fit.
    std::vector<std::string> SimArgs() const override
    {
        return {"--drift", "1", "--answer", "R80.4=04740000000000000000"};
    }
};

} // namespace

TEST_P(DemoAreaDownloadFailed, NoToAskingAgainEndsWithoutTheEraseQuestion)
{
    const bool withPanel = GetParam();
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(Identified()) << "the program did not identify the instrument";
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
