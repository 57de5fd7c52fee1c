// The command panel in the running program: its list and Delete, closing,
// and an operation carried through to the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include <wx/combobox.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "AppWindowFixture.h"
#include "app/FrameRules.h"
#include "app/ui/HotToolBar.h"
#include "app/ui/NoticeDlgs.h"
#include "link/LinkGlobals.h"
#include "link/ui/CommandPanel.h"
#include "memory/en50160/ui/MmavgSetupDlg.h"
#include "memory/en50160/ui/VdropSetupDlg.h"
#include "state/EngineCommand.h"
#include "support/SimHelper.h"

namespace {

using korvane::test::ModalAnswer;

// Returns the rows in display order, so a test can compare contents and order at once. A missing
// combo box gives an empty vector, because the loop tests the pointer before it calls GetCount.
std::vector<std::string> Items(CCommandPanel* panel)
{
    std::vector<std::string> items;
    auto* combo = FindControl<wxComboBox>(panel, IDC_PANEL_SERIAL);
    for (unsigned i = 0; combo && i < combo->GetCount(); ++i)
        items.push_back(combo->GetString(i).ToStdString());
    return items;
}

// A control that is not found counts as disabled. IsEnabled is also false while a parent window is
// disabled, so the answer covers the panel as well as the control.
bool Enabled(CCommandPanel* panel, int id)
{
    wxWindow* w = FindControlWindow(panel, id);
    return w && w->IsEnabled();
}

int OpenWaitWindows()
{
    return static_cast<int>(korvane::test::AllShown<CAlarmWarnDlg>().size());
}

class CommandPanelWindow : public korvane::test::AppWindowTest {
protected:
    void BeforeStart() override
    {
        // The profile is deleted first, so entries left by an earlier run cannot leak into the
        // lists the tests compare. A file that does not exist is no problem: the result is
        // ignored.
        std::remove(GetProfilePath());
        // COM1 to COM8 all lead to a path under /nonexistent, which keeps the tests off the real
        // serial ports of the machine.
        for (int n = 1; n <= 8; ++n)
            WriteProfileString("COM PORTS", FormatC("COM%d", n), "/nonexistent/korvane-tty");
        // The count must agree with the keys below it. They are numbered from 0, so 3 stands for
        // keys 0, 1 and 2.
        WriteProfileInt("SERIAL NUMBERS", "Number Of SerNums", 3);
        WriteProfileString("SERIAL NUMBERS", "Serial Number 0", "KDX000001");
        WriteProfileString("SERIAL NUMBERS", "Serial Number 1", "KDX000002");
        WriteProfileString("SERIAL NUMBERS", "Serial Number 2", "KDX000003");
    }
    // Returns the frame's own pointer, which is null if no panel opened, so callers assert on it
    // first. The frame's pointer goes null once the panel closes; a copy kept from here must not
    // be used after that.
    CCommandPanel* Open()
    {
        Command(ID_COMMAND_PANEL);
        EXPECT_TRUE(PumpPosted());
        return m_frame->m_pCommandPanel;
    }
    static void Type(CCommandPanel* panel, const char* text)
    {
        auto* combo = FindControl<wxComboBox>(panel, IDC_PANEL_SERIAL);
        // The selection is cleared so that no list row stays chosen beside the typed text.
        // ChangeValue sends no text event, so the edit handler is called by hand, as typing would
        // do.
        combo->SetSelection(wxNOT_FOUND);
        combo->ChangeValue(text);
        panel->OnEditchangeSerial();
    }
};

} // namespace

TEST_F(CommandPanelWindow, ListDeleteAndClosing)
{
    // Set before Open, because the list is expected to hold the connected serial as soon as the
    // panel is up. KDX000009 is not among the stored serials, so its row can only come from here.
    g_pInstrument->m_bConnected = 1;
    g_pInstrument->m_strSerialNumber = "KDX000009";
    CCommandPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(m_frame->IsHeldByCommandPanel());
    // The connected instrument goes to the top, selected.
    EXPECT_EQ(Items(panel), (std::vector<std::string> {"KDX000009", "KDX000001", "KDX000002", "KDX000003"}));
    EXPECT_EQ(panel->m_strSerial, "KDX000009");
    EXPECT_TRUE(Enabled(panel, IDC_PANEL_CONNECT));
    EXPECT_FALSE(FindControlWindow(panel, IDC_PANEL_BITMAP)->IsShown());
    Screenshot("command-panel.png");

    // A prefix of two serial numbers deletes nothing.
    Type(panel, "KDX00000");
    // The text has eight characters where each listed serial has nine, so it matches no row as a
    // whole.
    EXPECT_FALSE(Enabled(panel, IDC_PANEL_CONNECT));
    Click(panel, IDC_PANEL_DELETE);
    EXPECT_EQ(Items(panel).size(), 4u);

    // The connected one: asked first; Cancel changes nothing.
    Type(panel, "KDX000009");
    {
        // The answer must exist before the click, since a modal dialog keeps control until
        // something answers it. Its own block ends it before the next answer is set up, and
        // m_answered proves that the question was asked.
        ModalAnswer answer(IDCANCEL);
        Click(panel, IDC_PANEL_DELETE);
        EXPECT_TRUE(answer.m_answered);
    }
    EXPECT_EQ(Items(panel).size(), 4u);
    EXPECT_EQ(g_pInstrument->m_bConnected, 1);
    {
        ModalAnswer answer(IDOK);
        Click(panel, IDC_PANEL_DELETE);
        EXPECT_TRUE(answer.m_answered);
    }
    // OK drops the connection as well as the row. The selection then moves to the new first row,
    // and the stored COM serial follows it.
    EXPECT_EQ(g_pInstrument->m_bConnected, 0);
    EXPECT_EQ(Items(panel), (std::vector<std::string> {"KDX000001", "KDX000002", "KDX000003"}));
    EXPECT_EQ(panel->m_strSerial, "KDX000001");
    EXPECT_EQ(GetProfileString("COM", "Serial Number", ""), "KDX000001");

    // A case-insensitive whole match goes; Cancel saves the shorter list and
    // leaves the key beyond it.
    Type(panel, "kdx000003");
    Click(panel, IDC_PANEL_DELETE);
    EXPECT_EQ(Items(panel), (std::vector<std::string> {"KDX000001", "KDX000002"}));
    Click(panel, IDCANCEL);
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_pCommandPanel == nullptr; }, 20000));
    EXPECT_TRUE(m_frame->IsEnabled());
    // Only the count marks the end of the saved list: with 2 stored, keys 0 and 1 are valid and
    // key 2 still holds its old text. The default of -1 tells a missing count from a saved one.
    EXPECT_EQ(GetProfileInt("SERIAL NUMBERS", "Number Of SerNums", -1), 2);
    EXPECT_EQ(GetProfileString("SERIAL NUMBERS", "Serial Number 2", ""), "KDX000003");
    EXPECT_EQ(GetProfileString("NET SETUP", "Serial Number", ""), "KDX000001");
}

TEST_F(CommandPanelWindow, ConnectAddsTheSerialAndSelectsTheInstrument)
{
    CCommandPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    Type(panel, "TXA000123");
    EXPECT_TRUE(Enabled(panel, IDC_PANEL_CONNECT));
    Click(panel, IDC_PANEL_CONNECT);
    // The serial is new to the list, so it is added at the end. The row and both stored serials
    // are checked straight after the click, before anything could answer.
    EXPECT_EQ(Items(panel).back(), "TXA000123");
    EXPECT_EQ(GetProfileString("COM", "Serial Number", ""), "TXA000123");
    EXPECT_EQ(GetProfileString("NET SETUP", "Serial Number", ""), "TXA000123");
    // Ends what Connect began and delivers the events still posted while the panel exists, so
    // nothing is left running when the test finishes.
    panel->CancelOperation();
    EXPECT_TRUE(PumpPosted());
}

namespace {

class CommandPanelWithSim : public CommandPanelWindow {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", "TXA000123"}; }
    void BeforeStart() override
    {
        // The base step runs first because it deletes the profile; setup done after it is kept.
        CommandPanelWindow::BeforeStart();
        korvane::test::SimOptions options;
        options.serial = "TXA000123";
        options.release = "2.15";
        options.extraArgs = {"--setup", "W80=9600,N,8;W99=1,0,057.50,010.00,010.00,05;WF1=00,258,01,0,0000,0,8000000"};
        std::string whyNot;
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
        m_whyNot = whyNot;
    }
    // Compares whole lines over the entire log, so a request sent once is found from then on. It
    // cannot tell a repeated request from the first one, and m_sim must not be null.
    bool Requested(const std::string& line) const
    {
        std::vector<std::string> requests = m_sim->Requests();
        return std::find(requests.begin(), requests.end(), line) != requests.end();
    }
    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

} // namespace

TEST_F(CommandPanelWithSim, OptionButtonReadsTheSetupAndOpensBothPagesWithOneWaitWindow)
{
    // Comes first because Requested and the later lines use m_sim unchecked. FAIL leaves the test
    // body with the reason kept from the start attempt.
    if (!m_sim)
        FAIL() << m_whyNot;
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return Requested("STXA000123 R5F"); }, 20000));
    // The two names in the option list match the two setup pages awaited below; the button's label
    // shows the first, VDROP.
    g_pInstrument->m_strCpu2Options = "VDROP;MMAVG;";
    g_pInstrument->m_strModeList = "1,2";
    g_pInstrument->m_fFsv = 400.0f;
    g_pInstrument->m_nWiringMode = 0;

    CCommandPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->m_strSerial, "TXA000123");
    ASSERT_TRUE(Enabled(panel, IDC_PANEL_OPTION));
    EXPECT_EQ(panel->GetControlText(IDC_PANEL_OPTION), "EN50160: VDROP");

    // Two options: the second wait window replaces the first, and the read
    // both wait for still runs.
    const size_t before = m_sim->Requests().size();
    Click(panel, IDC_PANEL_OPTION);
    EXPECT_EQ(OpenWaitWindows(), 1);
    EXPECT_FALSE(panel->IsEnabled());
    const bool opened = PumpUntil(
        [] { return FindShown<CMmavgSetupDlg>() != nullptr && FindShown<CVdropSetupDlg>() != nullptr; }, 15000);
    // The log is collected before the assertion, so a timeout reports which requests did go out.
    std::string log;
    for (const std::string& line : m_sim->Requests())
        log += line + "\n";
    ASSERT_TRUE(opened) << "pages: mmavg " << (FindShown<CMmavgSetupDlg>() != nullptr) << ", vdrop "
                        << (FindShown<CVdropSetupDlg>() != nullptr) << "; requests:\n"
                        << log;
    std::vector<std::string> requests = m_sim->Requests();
    // The same request was already sent at startup, so the search skips the entries logged before
    // the click. With 40 earlier requests, it starts at index 40 and finds only a new read.
    EXPECT_NE(std::find(requests.begin() + static_cast<long>(before), requests.end(), "STXA000123 R5F"),
              requests.end());
    EXPECT_EQ(OpenWaitWindows(), 0);
    EXPECT_TRUE(panel->IsEnabled());
    Screenshot("command-panel-option-pages.png");
}

namespace {

// The commands of the main window a user can reach now: the menu's items
// and the toolbar's buttons that are enabled, once their states are
// brought up to date.
struct Offered {
    std::vector<int> menu;
    std::vector<int> tools;
};

// Walks the menu depth first and keeps menu order, which matters because the tests compare whole
// vectors. An item that opens a submenu is not listed itself; its children are.
void CollectEnabled(wxMenu* menu, std::vector<int>* ids)
{
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        if (item->IsEnabled() && !item->GetSubMenu())
            ids->push_back(item->GetId());
        if (wxMenu* sub = item->GetSubMenu())
            CollectEnabled(sub, ids);
    }
}

Offered OfferedCommands(CMainFrame* frame)
{
    // Runs the update handlers now, for child windows too. Otherwise the enabled states could date
    // from the last idle time.
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    Offered offered;
    wxMenuBar* bar = frame->GetMenuBar();
    for (size_t i = 0; bar && i < bar->GetMenuCount(); ++i)
        CollectEnabled(bar->GetMenu(i), &offered.menu);
    CHotToolBar* tools = frame->GetHotToolBar();
    for (size_t i = 0; tools && i < tools->GetToolsCount(); ++i) {
        const wxToolBarToolBase* tool = tools->GetToolByPos(static_cast<int>(i));
        if (tool->IsButton() && tools->GetToolEnabled(tool->GetId()))
            offered.tools.push_back(tool->GetId());
    }
    return offered;
}

bool Contains(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

} // namespace

// While the panel is open the main window says why it waits and offers only
// its way out: Exit in the menu and on the toolbar; the readings and the
// keys of the commands are off. Closed, the panel gives everything back.
// The toolbar's Exit, clicked as a user clicks it, closes the panel
// (keeping its choice, as its own close box does) and the program.
TEST_F(CommandPanelWindow, TheMainWindowOffersOnlyItsWayOutWhileThePanelIsOpen)
{
    const wxString waits = "The command panel is open: close it to use this window.";
    const Offered before = OfferedCommands(m_frame);
    // Connection must be on offer beforehand, or its absence while the panel is open would prove
    // nothing.
    ASSERT_TRUE(Contains(before.menu, ID_CONNECTION));
    ASSERT_TRUE(Contains(before.tools, ID_CONNECTION));
    ASSERT_TRUE(Contains(before.tools, ID_APP_EXIT));

    CCommandPanel* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0), waits);
    Offered held = OfferedCommands(m_frame);
    EXPECT_EQ(held.menu, std::vector<int> {ID_APP_EXIT});
    EXPECT_EQ(held.tools, std::vector<int> {ID_APP_EXIT});
    EXPECT_FALSE(m_frame->GetClientWindow()->IsEnabled()) << "the readings take input";
    // The key of "Connection..." typed on the main window opens nothing.
    wxUIActionSimulator sim;
    // Simulated keys go to whichever window has the focus. The frame must be active first, or the
    // key could land in the panel and the check below would pass for the wrong reason.
    m_frame->Raise();
    ASSERT_TRUE(PumpUntil([this] { return m_frame->IsActive(); }, 20000)) << "the main window did not become active";
    sim.Char('k', wxMOD_CONTROL);
    EXPECT_TRUE(PumpPosted());
    EXPECT_EQ(m_frame->m_pConnectionDlg, nullptr);

    // Closed by its close box: the word and the commands go back.
    CloseBox(panel);
    ASSERT_TRUE(PumpUntil([&] { return m_frame->m_pCommandPanel == nullptr; }, 20000));
    EXPECT_TRUE(PumpPosted());
    EXPECT_TRUE(m_frame->IsEnabled());
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0), wxString());
    const Offered after = OfferedCommands(m_frame);
    EXPECT_EQ(after.menu, before.menu);
    EXPECT_EQ(after.tools, before.tools);
    EXPECT_TRUE(m_frame->GetClientWindow()->IsEnabled());
    m_frame->Raise();
    ASSERT_TRUE(PumpUntil([this] { return m_frame->IsActive(); }, 20000)) << "the main window did not become active";
    // The same key now opens the dialog, which shows that the earlier silence came from the open
    // panel and not from a lost key press.
    sim.Char('k', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pConnectionDlg != nullptr; }, 20000)) << "the key opens nothing";
    if (m_frame->m_pConnectionDlg)
        EnableParentAndDestroy(m_frame->m_pConnectionDlg);
    EXPECT_TRUE(PumpPosted());

    // The toolbar's Exit with the panel open: found with the pointer, clicked.
    panel = Open();
    ASSERT_NE(panel, nullptr);
    Type(panel, "KDX000002");
    // Overwrites any serial saved by the earlier close, so the final check passes only if this
    // exit saves the typed one.
    WriteProfileString("NET SETUP", "Serial Number", "");
    CHotToolBar* bar = m_frame->GetHotToolBar();
    // Waits until the pointer has arrived, then delivers the posted events, so that the toolbar's
    // entered tool is up to date when it is read.
    auto moveTo = [&sim](int x, int y) {
        sim.MouseMove(x, y);
        EXPECT_TRUE(PumpUntil([&] { return wxGetMousePosition() == wxPoint(x, y); }, 20000));
        EXPECT_TRUE(PumpPosted());
    };
    const wxRect rect = bar->GetScreenRect();
    const int y = rect.y + rect.height / 2;
    int exitAt = -1;
    // Probes along the middle of the bar in steps of 3 pixels and stops at the first hit. With
    // rect.x at 100 it tries 102, 105, 108 and so on.
    for (int x = rect.x + 2; x < rect.GetRight() && exitAt < 0; x += 3) {
        moveTo(x, y);
        if (bar->GetEnteredTool() == ID_APP_EXIT)
            exitAt = x;
    }
    ASSERT_GE(exitAt, 0) << "the pointer never reached the exit button";
    // The first hit may lie right on the button's edge, so the pointer goes one step further in
    // before the click.
    moveTo(exitAt + 3, y);
    // The exit destroys the frame, which would leave m_frame dangling. The weak reference turns
    // null by itself, so it can be polled safely.
    wxWeakRef<CMainFrame> frame(m_frame);
    sim.MouseClick();
    EXPECT_TRUE(PumpUntil([&] { return !frame; }, 20000)) << "the program stayed open";
    EXPECT_EQ(GetMainWindow(), nullptr);
    EXPECT_EQ(GetProfileString("NET SETUP", "Serial Number", ""), "KDX000002");
}
