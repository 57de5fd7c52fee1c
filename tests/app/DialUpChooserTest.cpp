// The dial-up chooser reached from the program's own window: the
// communication settings dialog's dial-up button, on a scripted service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/listctrl.h>
#include <wx/weakref.h>

#include "AppWindowFixture.h"
#include "app/FrameRules.h"
#include "link/ConnectAnswerer.h"
#include "link/FakeDialUp.h"
#include "link/ui/CommSettingsDlg.h"
#include "link/ui/DialUpDlg.h"
#include "link/ui/RasDialer.h"

namespace {

// Puts a scripted dial-up service and an error recorder in the program's place for the length of a
// test, so the test can script the entries, read back the dials in m_fake and find any reported
// error in m_errors.
class DialUpFromProgram : public korvane::test::AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns to here, so it has to be checked
        // before the service is replaced.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_saved = GetDialUpService();
        SetDialUpService(&m_fake);
        m_savedBox = CRasDialer::ErrorBox();
        CRasDialer::ErrorBox() = [this](DWORD error) { m_errors.push_back(error); };
    }
    void TearDown() override
    {
        // After an early return from SetUp, m_saved is null and m_savedBox empty; putting them
        // back would wipe out the real ones.
        if (m_started) {
            if (g_hDialProgressWnd)
                g_hDialProgressWnd->Destroy();
            // The reporting threads are joined first, then what they posted is pumped while the
            // fake is still installed. The real service must be back before m_fake is destroyed
            // with the fixture.
            m_fake.JoinThreads();
            EXPECT_TRUE(PumpPosted());
            SetDialUpService(m_saved);
            CRasDialer::ErrorBox() = m_savedBox;
        }
        AppWindowTest::TearDown();
    }

    korvane::test::FakeDialUp m_fake;
    IDialUpService* m_saved = nullptr;
    std::function<void(DWORD)> m_savedBox;
    std::vector<DWORD> m_errors;
};

TEST_F(DialUpFromProgram, SettingsButtonOpensTheChooserThatDialsTheChosenEntry)
{
    m_fake.entries = {"Office", "Plant"};
    m_fake.connections = {{"Office", RASCS_Connected, 0, FALSE}};
    Command(ID_COMM_SETTINGS);
    CCommSettingsDlg* settings = m_frame->m_pCommSettingsDlg;
    ASSERT_NE(settings, nullptr);

    korvane::test::ConnectAnswerer answers;
    answers.actions = {korvane::test::ConnectAnswerer::Ok};
    std::vector<std::string> listed;
    bool connectEnabledAtStart = true;
    bool chooserSeen = false;
    // Queued before the click, because the click blocks in the chooser's modal loop; the lambda
    // runs inside that loop, while the locals it captures by reference are still alive.
    wxTheApp->CallAfter([&] {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* chooser = dynamic_cast<CDialUpDlg*>(w);
            if (!chooser || !chooser->IsModal())
                continue;
            chooserSeen = true;
            wxListCtrl* list = chooser->List();
            for (int i = 0; i < list->GetItemCount(); ++i)
                listed.push_back(list->GetItemText(i).utf8_string());
            connectEnabledAtStart = FindControlWindow(chooser, IDC_DIAL_UP_CONNECT)->IsEnabled();
            // Row 1 is "Plant", the entry that is not already connected, so the dial recorded
            // later can only come from this selection.
            list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            Click(chooser, IDC_DIAL_UP_CONNECT);
            Click(chooser, IDCANCEL);
        }
    });
    Click(settings, IDC_COMM_DIAL_UP); // runs the chooser modally
    ASSERT_TRUE(chooserSeen);
    EXPECT_EQ(listed, (std::vector<std::string> {"Office", "Plant"}));
    EXPECT_FALSE(connectEnabledAtStart);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].entry, "Plant");
    ASSERT_EQ(m_fake.dials.size(), 1u);
    EXPECT_EQ(m_fake.dials[0].entry, "Plant");
    EXPECT_TRUE(m_errors.empty());

    // The dial ends after the chooser has closed: the window goes, and the
    // closed chooser is not asked to refresh its list.
    wxWeakRef<CRasDialProgressDlg> progress(g_hDialProgressWnd);
    ASSERT_TRUE(progress);
    // Counted after the chooser has closed, so a single further listing would make the comparison
    // below fail.
    const int listings = m_fake.enumCount;
    m_fake.ReportFromThread(m_fake.notifiers[0], {{0, 0}, {RASCS_Connected, 0}});
    EXPECT_TRUE(PumpUntil([&] { return !progress; }));
    EXPECT_EQ(m_fake.enumCount, listings);

    Click(settings, IDCANCEL);
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_pCommSettingsDlg == nullptr; }));
}

} // namespace
