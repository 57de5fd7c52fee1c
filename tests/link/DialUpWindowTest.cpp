// Dialling in real windows: the connect dialog, the progress window with its
// redials, and the chooser, on a scripted dial-up service whose reports come
// from threads of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "link/ConnectAnswerer.h"
#include "link/FakeDialUp.h"
#include "link/ui/DialUpDlg.h"
#include "link/ui/RasDialer.h"
#include "platform/ui/LanguagePack.h"
#include "support/Toolkit.h"

using korvane::test::Click;
using korvane::test::ConnectAnswerer;
using korvane::test::Enabled;
using korvane::test::FakeDialUp;
using korvane::test::Pump;
using korvane::test::PumpPosted;
using korvane::test::Text;

namespace {

// A dial gets twenty seconds unless a test says otherwise: a failure time-out
// that a loaded machine does not reach.
bool PumpUntil(const std::function<bool()>& done, int ms = 20000)
{
    return korvane::test::PumpUntil(done, ms);
}

// The registered listing callback of a stand-in chooser: counts refreshes.
int g_refreshes = 0;
int CountRefresh(const char*, long)
{
    ++g_refreshes;
    return 1;
}

class DialUpWindows : public korvane::test::ToolkitSuite {
protected:
    void SetUp() override
    {
        if (!Running())
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        ASSERT_TRUE(korvane::test::LoadEnglishPack());
        SetDialUpService(&fake);
        m_savedBox = CRasDialer::ErrorBox();
        CRasDialer::ErrorBox() = [this](DWORD error) { errors.push_back(RasErrorText(error).str()); };
        CRasDialProgressDlg::Times() = RasDialTimes {200, 50};
        // The animation goes on where the last dial left it: each test starts it afresh.
        g_nDialIconPhase = 0;
        g_refreshes = 0;
        RASEnumConnections(CountRefresh, 0);
        parent = new wxFrame(nullptr, wxID_ANY, "dial-up");
        parent->Show();
    }
    void TearDown() override
    {
        if (!Running())
            return;
        if (g_hDialProgressWnd)
            g_hDialProgressWnd->Destroy();
        fake.JoinThreads();
        EXPECT_TRUE(PumpPosted());
        parent->Destroy();
        EXPECT_TRUE(PumpPosted());
        WithdrawRasEntryCallback(CountRefresh, 0);
        CRasDialProgressDlg::Times() = RasDialTimes {};
        CRasDialer::ErrorBox() = m_savedBox;
        SetDialUpService(nullptr);
        SetLanguagePack(nullptr);
    }

    static std::string Status() { return g_hDialProgressWnd ? Text(g_hDialProgressWnd, IDC_RAS_STATUS) : ""; }

    FakeDialUp fake;
    std::vector<std::string> errors;
    wxFrame* parent = nullptr;
    std::function<void(DWORD)> m_savedBox;
};

TEST_F(DialUpWindows, FourFailuresCountDownThreeTimesThenGiveUp)
{
    fake.entries = {"Plant"};
    fake.onDial = [this](DialUpNotify notify) { fake.ReportFromThread(notify, {{0, 0}, {2, 0}, {2, 678}}); };
    ConnectAnswerer answers;
    answers.actions = {ConnectAnswerer::Ok};
    ASSERT_EQ(RASExecuteConnection("Plant"), 1);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].okLabel, "Dial");
    EXPECT_EQ(answers.seen[0].user, "meter");
    EXPECT_EQ(answers.seen[0].password, "secret");
    EXPECT_EQ(answers.seen[0].phone, "0123 456 789");
    EXPECT_EQ(answers.seen[0].device, "ttyS0 Plant");
    ASSERT_NE(g_hDialProgressWnd, nullptr);
    EXPECT_EQ(g_hDialProgressWnd->GetTitle(), "Connecting to Plant");

    const std::string giveUp = "No redial left: the connection failed.";
    // The text is also taken as each tick of the window's timers comes in,
    // before the window handles it: a busy machine that pumps late misses
    // no step of the countdown.
    struct Seen {
        std::vector<std::string> countdown;
        std::string last;
        void Note(const std::string& now)
        {
            if (now != last && now.rfind("Redialling", 0) == 0)
                countdown.push_back(now);
            last = now;
        }
    };
    auto seen = std::make_shared<Seen>();
    CRasDialProgressDlg* const dlg = g_hDialProgressWnd;
    dlg->Bind(wxEVT_TIMER, [seen, dlg](wxTimerEvent& event) {
        seen->Note(Text(dlg, IDC_RAS_STATUS));
        event.Skip();
    });
    EXPECT_TRUE(PumpUntil(
        [&] {
            const std::string now = Status();
            seen->Note(now);
            return now == giveUp;
        },
        60000));
    const std::vector<std::string> countdown = seen->countdown;
    const std::vector<std::string> once = {"Redialling in 3 seconds...", "Redialling in 2 seconds...",
                                           "Redialling in 1 seconds..."};
    std::vector<std::string> thrice;
    for (int i = 0; i < 3; ++i)
        thrice.insert(thrice.end(), once.begin(), once.end());
    EXPECT_EQ(countdown, thrice);
    ASSERT_NE(g_hDialProgressWnd, nullptr) << "the window stays until the user closes it";
    EXPECT_EQ(g_hDialProgressWnd->m_nIconId, IDI_RAS_FAILED);
    EXPECT_EQ(Text(g_hDialProgressWnd, IDC_RAS_ERROR), "The remote computer did not answer.");
    ASSERT_EQ(fake.dials.size(), 4u);
    for (const DialUpParams& p : fake.dials) {
        EXPECT_EQ(p.entry, "Plant");
        EXPECT_EQ(p.userName, "meter");
        EXPECT_EQ(p.password, "secret");
    }
    EXPECT_EQ(fake.hangUps, std::vector<std::string>(4, "Plant"));
    // Only an error report with a redial left starts the countdown that
    // dials again: once every report is handled and none is left, no
    // fifth attempt can come.
    fake.JoinThreads();
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(g_hDialProgressWnd->m_nRedialsLeft, 0);
    EXPECT_EQ(g_hDialProgressWnd->m_nCountdown, 0);
    EXPECT_EQ(Status(), giveUp);
    EXPECT_EQ(fake.dials.size(), 4u) << "no fifth attempt";
    EXPECT_TRUE(errors.empty());

    // Cancel closes it.
    Click(g_hDialProgressWnd, IDCANCEL);
    EXPECT_EQ(g_hDialProgressWnd, nullptr);
}

TEST_F(DialUpWindows, IconTurnsWhileDiallingAndTheWindowGoesWhenConnected)
{
    fake.entries = {"Plant"};
    ConnectAnswerer answers;
    answers.actions = {ConnectAnswerer::Ok};
    ASSERT_EQ(RASExecuteConnection("Plant"), 1);
    ASSERT_EQ(fake.notifiers.size(), 1u);
    wxWeakRef<CRasDialProgressDlg> window(g_hDialProgressWnd);
    ASSERT_TRUE(window);
    const int refreshesBefore = g_refreshes;

    // Every tick passes this handler before the window's own (the one bound
    // last runs first), so no icon is missed however late the pump comes
    // round on a busy machine: a tick finds the icon the previous one showed.
    auto seen = std::make_shared<std::vector<int>>();
    auto note = [seen](const CRasDialProgressDlg* w) {
        const int id = w ? w->m_nIconId : 0;
        if (id != 0 && (seen->empty() || seen->back() != id))
            seen->push_back(id);
    };
    CRasDialProgressDlg* const dlg = window.get();
    dlg->Bind(wxEVT_TIMER, [note, dlg](wxTimerEvent& event) {
        note(dlg);
        event.Skip();
    });
    fake.ReportFromThread(fake.notifiers[0], {{0, 0}});
    EXPECT_TRUE(PumpUntil(
        [&] {
            note(window.get());
            return seen->size() >= 7;
        },
        20000));
    const std::vector<int> icons(seen->begin(), seen->begin() + std::min<size_t>(seen->size(), 7));
    EXPECT_EQ(icons, (std::vector<int> {31029, 31027, 31028, 31026, 31028, 31027, 31029}));
    EXPECT_EQ(Status(), "Opening the port...");

    fake.ReportFromThread(fake.notifiers[0], {{RASCS_Connected, 0}});
    EXPECT_TRUE(PumpUntil([&] { return !window; }, 20000));
    EXPECT_EQ(g_hDialProgressWnd, nullptr);
    EXPECT_EQ(g_refreshes, refreshesBefore + 1) << "the chooser's list follows";
    EXPECT_EQ(fake.dials.size(), 1u) << "the end of a dial starts none";
}

TEST_F(DialUpWindows, ConnectedEntryIsHungUpAndThenDialled)
{
    fake.entries = {"Plant"};
    fake.connections = {{"Plant", RASCS_Connected, 0, FALSE}};
    ConnectAnswerer answers;
    answers.actions = {ConnectAnswerer::Ok, ConnectAnswerer::Ok};
    ASSERT_EQ(RASExecuteConnection("Plant"), 1);
    ASSERT_EQ(answers.seen.size(), 2u);
    // The hang-up offer.
    EXPECT_EQ(answers.seen[0].okLabel, "Hang Up");
    EXPECT_EQ(answers.seen[0].title, "Plant");
    EXPECT_FALSE(answers.seen[0].loginEnabled);
    // Then the dialog in its normal form.
    EXPECT_EQ(answers.seen[1].okLabel, "Dial");
    EXPECT_NE(answers.seen[1].title, "Plant");
    EXPECT_TRUE(answers.seen[1].loginEnabled);
    EXPECT_EQ(fake.hangUps, std::vector<std::string> {"Plant"});
    EXPECT_EQ(g_refreshes, 1) << "the list follows the hang-up";
    EXPECT_EQ(fake.dials.size(), 1u);
    EXPECT_NE(g_hDialProgressWnd, nullptr);
    EXPECT_TRUE(errors.empty());
}

TEST_F(DialUpWindows, CancelAndFailuresBeforeTheDial)
{
    struct Case {
        const char* what;
        DWORD propertiesError, paramsError, dialError;
        bool answerOk;
        int result;
        std::vector<std::string> errors;
        size_t dials;
    };
    const Case cases[] = {
        {"cancel", 0, 0, 0, false, 1, {}, 0},
        {"no properties", 623, 0, 0, true, 0, {"Undefined RAS Dial Error (623)."}, 0},
        {"no stored login", 0, 691, 0, true, 0, {"Undefined RAS Dial Error (691)."}, 0},
        {"dial refused", 0, 0, 678, true, 0, {"The remote computer did not answer."}, 1},
    };
    for (const Case& c : cases) {
        fake.dials.clear();
        errors.clear();
        fake.propertiesError = c.propertiesError;
        fake.paramsError = c.paramsError;
        fake.dialError = c.dialError;
        ConnectAnswerer answers;
        if (c.answerOk)
            answers.actions = {ConnectAnswerer::Ok};
        EXPECT_EQ(RASExecuteConnection("Plant"), c.result) << c.what;
        EXPECT_EQ(errors, c.errors) << c.what;
        EXPECT_EQ(fake.dials.size(), c.dials) << c.what;
        EXPECT_EQ(g_hDialProgressWnd, nullptr) << c.what;
    }
}

TEST_F(DialUpWindows, SecondDialClosesTheFirstWindowAndLateReportsAreDropped)
{
    fake.entries = {"Plant", "Office"};
    ConnectAnswerer answers;
    answers.actions = {ConnectAnswerer::Ok, ConnectAnswerer::Ok};
    ASSERT_EQ(RASExecuteConnection("Plant"), 1);
    wxWeakRef<CRasDialProgressDlg> first(g_hDialProgressWnd);
    ASSERT_EQ(RASExecuteConnection("Office"), 1);
    wxWeakRef<CRasDialProgressDlg> second(g_hDialProgressWnd);
    ASSERT_TRUE(second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_TRUE(PumpUntil([&] { return !first; })) << "the first window goes";
    EXPECT_EQ(second->GetTitle(), "Connecting to Office");

    // The first dial's reports do not reach the second window.
    fake.ReportFromThread(fake.notifiers[0], {{3, 0}, {RASCS_Connected, 0}, {2, 678}});
    fake.JoinThreads();
    ASSERT_TRUE(PumpPosted());
    ASSERT_TRUE(second);
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(fake.dials.size(), 2u);
    EXPECT_TRUE(fake.hangUps.empty());

    // Its own do.
    fake.ReportFromThread(fake.notifiers[1], {{3, 0}});
    EXPECT_TRUE(PumpUntil([] { return Status() == "Modem connected."; }));

    // Cancel hangs up the entry being dialled, not the first connection
    // listed ("Plant" is still dialling too).
    Click(second, IDCANCEL);
    EXPECT_EQ(fake.hangUps, std::vector<std::string> {"Office"});

    // Once it is gone, nothing reaches anything.
    EXPECT_TRUE(PumpUntil([&] { return !second; }));
    fake.ReportFromThread(fake.notifiers[1], {{4, 0}, {2, 678}, {RASCS_Connected, 0}});
    fake.JoinThreads();
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(g_hDialProgressWnd, nullptr);
    EXPECT_EQ(fake.dials.size(), 2u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(DialUpWindows, ChooserListsEachEntryOnceAndDialsOnlyAnItem)
{
    fake.entries = {"Office", "Plant", "Office"};
    fake.connections = {{"Office", RASCS_Connected, 0, FALSE}};
    ConnectAnswerer answers; // cancels every connect dialog
    auto* dlg = new CDialUpDlg;
    ASSERT_TRUE(dlg->CreateFromTemplate(IDD_DIAL_UP, parent));
    dlg->Show();
    wxListCtrl* list = dlg->List();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return list->GetItemCount() >= 2; }));
    ASSERT_TRUE(PumpPosted());
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0), "Plant");
    EXPECT_EQ(list->GetItemText(1), "Office");
    wxListItem item;
    item.SetId(1);
    item.SetMask(wxLIST_MASK_IMAGE);
    ASSERT_TRUE(list->GetItem(item));
    EXPECT_EQ(item.GetImage(), 2) << "connected";
    item.SetId(0);
    ASSERT_TRUE(list->GetItem(item));
    EXPECT_EQ(item.GetImage(), 1) << "not connected";
    EXPECT_FALSE(Enabled(dlg, IDC_DIAL_UP_CONNECT));
    Click(dlg, IDC_DIAL_UP_CONNECT);
    ASSERT_TRUE(PumpPosted());
    EXPECT_TRUE(answers.seen.empty()) << "nothing selected, nothing dialled";

    // A double click on the list's empty space, then on an item.
    wxWindow* inner = list->GetChildren().empty() ? list : list->GetChildren().front();
    auto doubleClick = [&](const wxPoint& at) {
        wxMouseEvent event(wxEVT_LEFT_DCLICK);
        event.SetPosition(at);
        event.SetEventObject(inner);
        inner->ProcessWindowEvent(event);
    };
    const wxSize size = inner->GetClientSize();
    doubleClick(wxPoint(size.x - 3, size.y - 3));
    ASSERT_TRUE(PumpPosted());
    EXPECT_TRUE(answers.seen.empty()) << "empty space dials nothing";
    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(0, rect));
    doubleClick(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
    EXPECT_TRUE(PumpUntil([&] { return !answers.seen.empty(); }));
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].entry, "Plant");

    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_TRUE(PumpUntil([&] { return Enabled(dlg, IDC_DIAL_UP_CONNECT); }));
    Click(dlg, IDC_DIAL_UP_CONNECT);
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(answers.seen[1].entry, "Office");

    // Closing the chooser withdraws its listing callback: a later refresh
    // (a dial ending, a hang-up) reaches nobody.
    RASEnumConnections(&CDialUpDlg::EntryCallback, reinterpret_cast<long>(dlg));
    dlg->Destroy();
    EXPECT_TRUE(PumpUntil([&] {
        return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), dlg) == wxTopLevelWindows.end();
    }));
    const int listed = fake.enumCount;
    RefreshRasEntries();
    EXPECT_EQ(fake.enumCount, listed);
}

} // namespace
