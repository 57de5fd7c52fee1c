// The main window for real under Xvfb: size, toolbar, status bar, commands,
// the hover tip and the connecting notice.
#include <gtest/gtest.h>

#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include "app/FrameRules.h"
#include "app/ui/HotToolBar.h"
#include "app/ui/NoticeDlgs.h"
#include "setup/printer/ui/PrinterSetupDlg.h"
#include "instrument/ui/InstrumentInfoDlg.h"
#include "instrument/FileUtils.h"
#include "link/CaptureLog.h"
#include "link/ui/CommSettingsDlg.h"
#include "platform/ui/LanguagePack.h"
#include "AppWindowFixture.h"
#include "platform/Paths.h"

using korvane::test::ReadFileBytes;

namespace {

// Pane reads the status bar afresh on each call, so it can be used as a condition that PumpUntil
// checks repeatedly.
class MainWindow : public korvane::test::AppWindowTest {
protected:
    wxString Pane(int i) { return m_frame->GetStatusBar()->GetStatusText(i); }
};

} // namespace

TEST_F(MainWindow, OpensAt1024x740AndStopsShrinkingAt640x500)
{
    EXPECT_EQ(m_frame->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(m_frame->GetSize(), wxSize(1024, 740));
    EXPECT_EQ(m_frame->GetMinSize(), wxSize(640, 500));
    // Asks for less than the minimum in both directions; the window has to end up at 640x500 or
    // more. The size in force may arrive from the display server later, hence the polling below.
    m_frame->SetSize(300, 200);
    ASSERT_TRUE(PumpPosted());
    EXPECT_TRUE(PumpUntil([this] { return m_frame->GetSize().x >= 640 && m_frame->GetSize().y >= 500; }, 20000))
        << m_frame->GetSize().x << "x" << m_frame->GetSize().y;
}

TEST_F(MainWindow, StoresItsPositionWhenClosed)
{
    // 77 is a marker that differs from the window's real left edge, 0, so the test can see when
    // closing has overwritten it.
    WriteProfileInt("General", "Left", 77);
    m_frame->Close(true);
    // From here on only the settings are read, because the closed frame may be deleted while
    // events are handled. A missing key would also end this wait (-1 is not 77), but the check for
    // 0 after it would then fail.
    EXPECT_TRUE(PumpUntil([] { return GetProfileInt("General", "Left", -1) != 77; }, 20000));
    EXPECT_EQ(GetProfileInt("General", "Left", -1), 0);
    EXPECT_EQ(GetProfileInt("General", "Top", -1), 0);
}

TEST_F(MainWindow, StatusBarHasFivePanesWithTheirWidths)
{
    wxStatusBar* bar = m_frame->GetStatusBar();
    ASSERT_EQ(bar->GetFieldsCount(), 5);
    // In wxWidgets a negative width is a share of the free space, the others are pixels. Panes 1
    // to 4 take 165 + 80 + 90 + 125 = 460, and pane 0 gets the rest.
    EXPECT_EQ(bar->GetStatusWidth(0), -1);
    EXPECT_EQ(bar->GetStatusWidth(1), 165);
    EXPECT_EQ(bar->GetStatusWidth(2), 80);
    EXPECT_EQ(bar->GetStatusWidth(3), 90);
    EXPECT_EQ(bar->GetStatusWidth(4), 125);
    EXPECT_EQ(bar->GetStatusStyle(0), wxSB_FLAT);
    EXPECT_EQ(Pane(0), "Ready");
}

// The texts passed in are shown only if the instrument record says connected; the first call
// passes the same texts and must leave the panes empty.
TEST_F(MainWindow, StatusBarShowsTheInstrumentOnlyWhileConnected)
{
    m_frame->m_nComPort = 0;
    m_frame->m_nBaudIndex = 9;
    g_pInstrument->m_bConnected = 0;
    m_frame->UpdateStatusBar("ABC123456", "KDX 7110", "Single phase");
    EXPECT_EQ(Pane(1), "");
    EXPECT_EQ(Pane(4), "");

    g_pInstrument->m_bConnected = 1;
    g_pInstrument->m_strModel = "KDX 7110";
    m_frame->UpdateStatusBar("ABC123456", "KDX 7110", "Single phase");
    EXPECT_EQ(Pane(1), "ABC123456");
    EXPECT_EQ(Pane(2), "KDX 7110");
    EXPECT_EQ(Pane(3), "Single phase");
    // Built from the zero-based port 0 (COM1) and baud index 9 (115200).
    EXPECT_EQ(Pane(4), "COM1/115200");

    // A type name in the instrument record takes the place of the model passed to the call, and a
    // TCP link shows its address instead of port and rate.
    g_pInstrument->m_strTypeName = "MY METER";
    m_frame->m_bSerialLink = FALSE;
    m_frame->m_strTcpAddress = "127.0.0.1";
    m_frame->UpdateStatusBar("ABC123456", "KDX 7110", "Single phase");
    EXPECT_EQ(Pane(2), "MY METER");
    EXPECT_EQ(Pane(4), "127.0.0.1");
}

TEST_F(MainWindow, StatusPanesGrowToTheirWholeTextAndFollowTheRateInUse)
{
    wxStatusBar* bar = m_frame->GetStatusBar();
    g_pInstrument->m_bConnected = 1;
    g_pInstrument->m_strModel = "KDX 9300";
    g_pInstrument->m_strTypeName = "";
    m_frame->m_bSerialLink = TRUE;
    m_frame->m_nComPort = 0;
    m_frame->m_nBaudIndex = 5;
    // The wire description is far longer than the "Single phase" text of the test before, so pane
    // 3 has to outgrow its usual 90 pixels.
    m_frame->UpdateStatusBar("W00H00001", "KDX 9300", "3-phase 4-wire, balanced load");
    ASSERT_TRUE(PumpPosted());
    for (int pane = 1; pane <= 4; ++pane) {
        wxRect field;
        ASSERT_TRUE(bar->GetFieldRect(pane, field));
        // The field must be strictly wider than its text, since a pane also needs some room around
        // the letters.
        EXPECT_GT(field.width, bar->GetTextExtent(Pane(pane)).GetWidth()) << "pane " << pane << " cuts " << Pane(pane);
    }
    EXPECT_EQ(bar->GetStatusWidth(1), 165) << "a pane never shrinks below its width";
    // The link moves to another rate (the instrument's own port setting):
    // the pane names the rate now in use.
    m_frame->m_nBaudIndex = 6;
    // UpdateStatusBar is not called again: the frame has to notice the new index 6 (19200) by
    // itself while events are pumped.
    EXPECT_TRUE(PumpUntil([this] { return Pane(4) == "COM1/19200"; }, 5000)) << Pane(4);
    g_pInstrument->m_bConnected = 0;
}

TEST_F(MainWindow, ToolbarShowsConnectionInformationPanelAndExit)
{
    CHotToolBar* bar = m_frame->GetHotToolBar();
    ASSERT_NE(bar, nullptr);
    std::vector<int> buttons;
    for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
        const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
        // Separators and embedded controls are skipped, so the comparison below fixes the identity
        // and the order of the real buttons.
        if (tool->IsButton())
            buttons.push_back(tool->GetId());
    }
    EXPECT_EQ(buttons, (std::vector<int> {32796, 32804, 32774, 57665}));

    // Instrument information waits for a connected instrument.
    g_pInstrument->m_bConnected = 0;
    // Sends the update events now instead of waiting for idle time, so the enabled states read
    // next match the flag just set.
    bar->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(bar->GetToolEnabled(32796));
    EXPECT_TRUE(bar->GetToolEnabled(32804));
    g_pInstrument->m_bConnected = 1;
    bar->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(bar->GetToolEnabled(32796));
}

TEST_F(MainWindow, HoverOverExitShowsItsTipAfterThePause)
{
    CHotToolBar* bar = m_frame->GetHotToolBar();
    m_frame->Raise();
    ASSERT_TRUE(PumpUntil([this] { return m_frame->IsActive() && m_frame->m_bAppActive; }, 20000))
        << "the main window did not become active";
    // Find the exit button by moving the pointer along the toolbar.
    wxUIActionSimulator sim;
    // The pointer is where it was sent once the server says so; what the
    // server sent before that answer is handled with what was posted.
    auto moveTo = [&sim](int x, int y) {
        sim.MouseMove(x, y);
        EXPECT_TRUE(PumpUntil([&] { return wxGetMousePosition() == wxPoint(x, y); }, 20000));
        EXPECT_TRUE(PumpPosted());
    };
    wxRect rect = bar->GetScreenRect();
    int y = rect.y + rect.height / 2;
    int first = -1, last = -1;
    // Steps of 3 pixels are narrow enough to meet the button several times. The scan ends at the
    // first position beyond it, which leaves first and last as its two edges.
    for (int x = rect.x + 2; x < rect.x + 400; x += 3) {
        moveTo(x, y);
        if (bar->GetEnteredTool() == ID_EXIT) {
            if (first < 0)
                first = x;
            last = x;
        } else if (first >= 0) {
            break;
        }
    }
    ASSERT_GE(first, 0) << "the pointer never reached the exit button";
    // Park on it: no tip before the pause is over, the tip after it.
    const auto parked = std::chrono::steady_clock::now();
    // The middle of the hits keeps the pointer clear of both edges: hits from 101 to 122 would
    // park it at 111.
    moveTo((first + last) / 2, y);
    // Whether the pause is over is a matter of time: only a check made
    // before it can expect no tip.
    if (std::chrono::steady_clock::now() - parked < std::chrono::milliseconds(TOOLBAR_TIP_DELAY_MS)) {
        EXPECT_FALSE(bar->GetTip()->IsShown());
    }
    ASSERT_TRUE(PumpUntil([&] { return bar->GetTip()->IsShown(); }, 20000));
    EXPECT_EQ(bar->GetTip()->m_strText, LoadLangStringW(60272));
    wxRect tip = bar->GetTip()->GetScreenRect();
    wxPoint pointer = wxGetMousePosition();
    EXPECT_EQ(tip.x, pointer.x);
    // The tip starts level with the pointer and 23 pixels lower, so it does not open under the
    // pointer itself.
    EXPECT_EQ(tip.y, pointer.y + 23);
    Screenshot("main-window-hover-tip.png");
    // Leaving the toolbar hides it.
    sim.MouseMove(rect.x + 300, rect.y + 300);
    EXPECT_TRUE(PumpUntil([&] { return !bar->GetTip()->IsShown(); }, 20000));
}

TEST_F(MainWindow, CommandsOpenTheirWindows)
{
    ASSERT_TRUE(PumpPosted());

    Command(ID_CONNECTION);
    EXPECT_NE(m_frame->m_pConnectionDlg, nullptr);
    Command(ID_COMMAND_PANEL);
    CCommandPanel* panel = m_frame->m_pCommandPanel;
    ASSERT_NE(panel, nullptr);
    Command(ID_COMMAND_PANEL); // one at a time
    EXPECT_EQ(m_frame->m_pCommandPanel, panel);
    // The windows are looked up anew on each call, because pointers kept from an earlier look may
    // belong to closed dialogs.
    auto infoWindows = [] { return AllShown<CInstrumentInfoDlg>(); };
    auto printerDialogs = [] { return static_cast<int>(AllShown<CPrinterSetupDlg>().size()); };
    Command(ID_INSTRUMENT_INFO); // nothing while the panel is open
    EXPECT_TRUE(infoWindows().empty());
    Command(ID_COMM_SETTINGS);
    CCommSettingsDlg* comm = m_frame->m_pCommSettingsDlg;
    ASSERT_NE(comm, nullptr);
    Command(ID_COMM_SETTINGS); // a new one each time
    // The member follows the newest dialog, so the first one stays reachable only through comm,
    // and both have to be closed by hand.
    CCommSettingsDlg* comm2 = m_frame->m_pCommSettingsDlg;
    ASSERT_NE(comm2, nullptr);
    EXPECT_NE(comm2, comm);
    Click(comm2, IDCANCEL);
    Click(comm, IDCANCEL);
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_pCommSettingsDlg == nullptr; }, 20000));
    EXPECT_TRUE(m_frame->IsEnabled());

    // The panel pointer must be null as soon as this call returns, with no events pumped in
    // between; panel must not be used after it.
    panel->CancelOperation();
    EXPECT_EQ(m_frame->m_pCommandPanel, nullptr);
    // The same command was ignored while the panel was open. Now it opens one window and disables
    // the main window until OK is clicked.
    Command(ID_INSTRUMENT_INFO);
    ASSERT_EQ(infoWindows().size(), 1u);
    EXPECT_FALSE(m_frame->IsEnabled());
    Click(infoWindows()[0], IDOK);
    EXPECT_TRUE(PumpUntil([&] { return infoWindows().empty() && m_frame->IsEnabled(); }, 20000));
    EXPECT_TRUE(m_frame->IsEnabled());
    EXPECT_TRUE(infoWindows().empty());

    // The printer setup needs the printer option.
    g_pInstrument->m_bConnected = 1;
    // Being connected is not enough: with no options the command opens nothing, and with "PRN" it
    // opens one dialog.
    g_pInstrument->m_strOptions = "";
    Command(ID_PRINTER_SETUP);
    EXPECT_EQ(printerDialogs(), 0);
    g_pInstrument->m_strOptions = "PRN";
    Command(ID_PRINTER_SETUP);
    EXPECT_EQ(printerDialogs(), 1);
    EXPECT_FALSE(m_frame->IsEnabled());
    // The dialogs are collected before any is clicked, because closing one can change
    // wxTopLevelWindows while the loop still walks through it.
    std::vector<wxWindow*> printers;
    for (wxWindow* w : wxTopLevelWindows)
        if (dynamic_cast<CPrinterSetupDlg*>(w) && !w->IsBeingDeleted())
            printers.push_back(w);
    for (wxWindow* w : printers)
        Click(w, 2);
    EXPECT_TRUE(PumpUntil([&] { return printerDialogs() == 0 && m_frame->IsEnabled(); }, 20000));
    EXPECT_EQ(printerDialogs(), 0);
    EXPECT_TRUE(m_frame->IsEnabled());

    // The tool windows close together.
    m_frame->OpenProgrammingDialog();
    ASSERT_NE(m_frame->m_pProgrInstrDlg, nullptr);
    m_frame->OpenRamDownloadDialog();
    Command(ID_COMMAND_PANEL);
    // One call has to close all three windows opened above and clear their pointers before it
    // returns.
    m_frame->CloseToolWindows();
    EXPECT_EQ(m_frame->m_pProgrInstrDlg, nullptr);
    EXPECT_EQ(m_frame->m_pRamDownloadDlg, nullptr);
    EXPECT_EQ(m_frame->m_pCommandPanel, nullptr);
}

TEST_F(MainWindow, CaptureCommandTogglesTheLogAndTheMessageBar)
{
    // Starts from an empty log, because the last check compares the whole file and not just a part
    // of it.
    ResetCaptureFile();
    wxMenuItem* item = m_frame->GetMenuBar()->FindItem(ID_CAPTURE_TOGGLE);
    ASSERT_NE(item, nullptr);
    Command(ID_CAPTURE_TOGGLE);
    EXPECT_EQ(Pane(0), "Capture ON");
    // The menu's check mark is refreshed by update events, so they are sent before the item is
    // read.
    m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(item->IsChecked()) << "the menu shows the log is on";
    LogAction("Connect", "Instrument Setup");
    Command(ID_CAPTURE_TOGGLE);
    EXPECT_EQ(Pane(0), "Capture OFF");
    m_frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(item->IsChecked());
    // The same action as before, now with the log off: a second line in the file would show that
    // the switch did not work.
    LogAction("Connect", "Instrument Setup");
    EXPECT_EQ(ReadFileBytes(GetCaptureFilePath().str()), "---- Action : Connect in Instrument Setup ----\r\n");
}

TEST_F(MainWindow, AutoDownloadCommandChecksTheMenuItem)
{
    g_pInstrument->m_strModel = "KDX 7110";
    g_pInstrument->m_strSerialNumber = "AAAAAAAAA";
    g_pInstrument->m_strMemoryTypes = "";
    // Starts from off, so the first command turns the option on and the second turns it off again.
    g_pInstrument->m_bAutoDownload = 0;
    wxMenuItem* item = m_frame->GetMenuBar()->GetMenu(0)->FindItem(ID_AUTO_DOWNLOAD);
    ASSERT_NE(item, nullptr);
    Command(ID_AUTO_DOWNLOAD);
    EXPECT_TRUE(item->IsChecked());
    EXPECT_EQ(GetProfileInt("General", "AutoDL", -1), 1);
    Command(ID_AUTO_DOWNLOAD);
    EXPECT_FALSE(item->IsChecked());
}

TEST_F(MainWindow, ModbusSelectionShowsTheAddressOnTheConnectingNotice)
{
    // Both keys have to be in place before SelectInstrument, which opens the notice. The address
    // is kept as text, so "07" appears with its leading zero.
    WriteProfileInt("NET SETUP", "Modbus", 1);
    WriteProfileString("COM", "Logic", "07");
    m_frame->SelectInstrument("ABC123456", m_frame);
    m_frame->m_bLinkPaused = TRUE;
    CConnectWaitDlg* wait = m_frame->m_pConnectWaitDlg;
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->IsShown());
    EXPECT_EQ(wait->GetControlText(IDC_CONNECT_TEXT_B), "Address =07");
    EXPECT_EQ(wait->GetControlText(IDC_CONNECT_TEXT_A), LoadLangStringW(60032));
    // The main window stays disabled as long as the notice is up; CloseConnectWaitDlg has to
    // enable it again, or the user could not go on.
    EXPECT_FALSE(m_frame->IsEnabled());
    Screenshot("connecting-notice.png");
    m_frame->CloseConnectWaitDlg();
    EXPECT_EQ(m_frame->m_pConnectWaitDlg, nullptr);
    EXPECT_TRUE(m_frame->IsEnabled());
}

TEST_F(MainWindow, SelectingAnotherInstrumentDeletesTheTrendFile)
{
    const std::string trend = std::string(GetSettingsDir().c_str()) + "/OMBREL.TRN";
    korvane::test::WriteFileBytes(trend, "x");
    // Makes AAA111111 the current instrument. Selecting it again is then no change and the trend
    // file keeps its "x"; BBB222222 is a change, and the file must go, so that its data is not
    // taken for the new instrument's.
    WriteProfileString("GENERAL", "LastInstrument", "AAA111111");
    m_frame->SelectInstrument("AAA111111", m_frame);
    m_frame->m_bLinkPaused = TRUE;
    EXPECT_EQ(ReadFileBytes(trend), "x");
    m_frame->SelectInstrument("BBB222222", m_frame);
    m_frame->m_bLinkPaused = TRUE;
    EXPECT_EQ(ReadFileBytes(trend), "");
}
