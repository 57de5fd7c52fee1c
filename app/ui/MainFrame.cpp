/*
 * Runs the main window: it assembles the shared frame state, builds the toolbar, status bar and
 * menus, and opens, updates and closes the program's dialogs. Most dialogs are modeless and
 * reached through member pointers that are null while no such window is open, so the forwarding
 * methods test the pointer and otherwise do nothing. Dialogs report back through the MessageDlg
 * and ProgressDlg methods, which restart or abort the link's work. While the command panel is open
 * the frame is held rather than disabled, and TryBefore keeps its commands grey. Closing ends
 * modal boxes first, then the panel, then the link.
 */
#include "app/ui/MainFrame.h"
#include "instrument/DownloadClass.h"
#include "state/EngineCommand.h"
#include "memory/en50160/ui/En50160Pages.h"
#include "memory/ui/HarmMemoryDlg.h"
#include "memory/ui/RamDataTypeDlg.h"
#include "memory/ui/RamDownloadDlg.h"
#include "memory/ui/RamSetupDlg.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "app/FrameAssembly.h"
#include "app/FrameRules.h"
#include "app/LanguageIni.h"
#include "app/ui/HotToolBar.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ModalRuns.h"
#include "app/ui/NoticeDlgs.h"
#include "platform/ui/ProgressDlg.h"
#include "setup/ui/InOutListDlg.h"
#include "setup/reset/ui/ResetInstrDlg.h"
#include "memory/files/ui/FlashMemoryDlg.h"
#include "setup/printer/ui/PrinterSetupDlg.h"
#include "setup/ui/ProgrInstrDlg.h"
#include "setup/timebands/ui/ScheduleDlg.h"
#include "setup/timebands/ui/TimeBandsDlg.h"
#include "link/ui/CommSettingsDlg.h"
#include "link/ui/ConnectionDlg.h"
#include "app/ui/ZenthaApp.h"
#include "instrument/ArchiveSetup.h"
#include "instrument/FileUtils.h"
#include "state/Instrument.h"
#include "instrument/ui/BmpViewDlg.h"
#include "instrument/ui/InstrumentInfoDlg.h"
#include "instrument/ui/PhaseAssignDlg.h"
#include "instrument/ui/ValueEntryDlgs.h"
#include "instrument/ui/SharedDraw.h"
#include "link/CaptureLog.h"
#include "link/LinkGlobals.h"
#include "link/PanelRules.h"
#include "link/net/SocketEx.h"
#include "liveview/ui/Slide.h"
#include "platform/LangStrings.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "state/DownloadFolder.h"

namespace {

// Set in the constructor and cleared in the destructor, so GetMainWindow returns null before and
// after the frame's life and its callers have to test for that.
CMainFrame* g_pMainWindow = nullptr;
// Shown on this window while the command panel keeps it disabled.
constexpr UINT IDS_COMMAND_PANEL_OPEN = 64051;

CString DocumentsFolder()
{
    // Without an application object the standard paths are not asked, and the home directory
    // serves as the documents folder.
    const wxString folder = wxTheApp ? wxStandardPaths::Get().GetDocumentsDir() : wxGetHomeDir();
    return CString(folder.utf8_string());
}
// Set before any frame state reads its download folder.
[[maybe_unused]] const bool g_bDocumentsSource = (SetDocumentsFolderSource(DocumentsFolder), true);

// Commands whose enabled state follows a rule of the instrument record.
constexpr UINT kRuledCommands[] = {ID_INSTRUMENT_INFO, ID_COMMAND_PANEL, ID_COMM_SETTINGS, ID_PRINTER_SETUP,
                                   ID_IO_LIST,         ID_RAM_DATA,      ID_RAM_SETUP,     ID_TIME_BANDS};


// Opens a stand-in or real dialog; an object whose window could not be made
// is dropped at once, so no pointer to it stays behind.
template <class T>
T* ShowNew(T* dlg, bool created)
{
    // Create has already run by now, as it is evaluated for the second argument. Callers that
    // store the result get null after a failure, and they must not use their own dlg variable any
    // more, since the object is gone.
    if (!created) {
        delete dlg;
        return nullptr;
    }
    dlg->Show();
    return dlg;
}

// Socket waits (connect, send, the adapter exchange) run on the window's
// thread: while they wait, the windows paint, timers run and the user can
// answer (close the connecting notice, press a stop button). Idle work, and
// with it the deletion of closed windows, waits for the event loop.
BOOL PumpWindowEvents(void*)
{
    // A wait can begin while events are already being yielded. Yielding again inside that is not
    // allowed in wxWidgets, so the hook answers FALSE and the wait goes on without pumping. It
    // does the same when no event loop runs yet.
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop || loop->IsYielding())
        return FALSE;
    // Only the named categories are handled during a wait; socket and thread events are not in the
    // mask and stay queued for the normal loop.
    return loop->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT | wxEVT_CATEGORY_TIMER) ? TRUE : FALSE;
}

} // namespace

CMainFrame* GetMainWindow() { return g_pMainWindow; }

// The position and size handed in are ignored: the frame starts at 0, 0 with its fixed initial
// size. A constructor cannot return a failure, so the result of OnCreate is kept in m_bCreated,
// and the event bindings below are made whatever that result is.
CMainFrame::CMainFrame(wxDocManager* manager, const wxString& title, const wxPoint&, const wxSize&)
    : wxDocMDIParentFrame(manager, nullptr, wxID_ANY, title, wxPoint(0, 0),
                          wxSize(MAIN_FRAME_WIDTH, MAIN_FRAME_HEIGHT)),
      m_autoDownloadTimer(this, ID_AUTO_DOWNLOAD_TIMER)
{
    // Comes before OnCreate, which reads the serial number's settings section from the state and
    // writes the number into g_pInstrument.
    AssembleFrameState(*this);
    g_pMainWindow = this;
    SetSharedWindowHost(this);
    CSocketEx::SetPumpHook(PumpWindowEvents);
    SetName("KorvaneMainFrame");
    m_bCreated = OnCreate();
    // Windows the programming dialog opens but does not own.
    GetProgrSubDialogs().openCommSettings = [](wxWindow* parent) { OpenCommSettingsDialog(parent); };
    GetProgrSubDialogs().openReset = [](int templateId, wxWindow* parent) { OpenResetInstrDialog(templateId, parent); };
    GetProgrSubDialogs().openPhaseAssign = [](wxWindow* parent) {
        auto* dlg = new CPhaseAssignDlg;
        ShowNew(dlg, dlg->Create(parent));
    };
    GetProgrSubDialogs().openWiringPicture = [](int picture, int kind, wxWindow* parent) {
        auto* dlg = new CBmpViewDlg(picture, kind, nullptr);
        ShowNew(dlg, dlg->Create(IDD_BMP_VIEW, parent));
    };
    // The value dialogs are modal over the programming dialog; the single
    // value dialog reads its kind from that dialog's input-mode combo.
    GetProgrSubDialogs().runTwoDigitCode = [this](CString& code) {
        // The dialog works on its own copy, which is written back only after IDOK; after a cancel
        // the caller's value is unchanged and the result is false. The three callbacks that follow
        // keep the same rule for each of their values.
        CTwoDigitCodeDlg dlg(m_pProgrInstrDlg);
        dlg.m_strCode = code;
        if (dlg.DoModal() != IDOK)
            return false;
        code = dlg.m_strCode;
        return true;
    };
    GetProgrSubDialogs().runSingleValue = [this](CString& range, int& output) {
        CSingleValueDlg dlg(m_pProgrInstrDlg);
        dlg.m_strValue = range;
        dlg.m_nChoice = output;
        if (dlg.DoModal() != IDOK)
            return false;
        range = dlg.m_strValue;
        output = dlg.m_nChoice;
        return true;
    };
    GetProgrSubDialogs().runScaledValue = [this](CString& primaryInt, CString& primaryFrac, CString& secondary,
                                                 int& multiplier) {
        CScaledValueDlg dlg(m_pProgrInstrDlg);
        dlg.m_strValue1 = primaryInt;
        dlg.m_strValue2 = primaryFrac;
        dlg.m_strValue3 = secondary;
        dlg.m_nPrefix = multiplier;
        if (dlg.DoModal() != IDOK)
            return false;
        primaryInt = dlg.m_strValue1;
        primaryFrac = dlg.m_strValue2;
        secondary = dlg.m_strValue3;
        multiplier = dlg.m_nPrefix;
        return true;
    };
    GetProgrSubDialogs().runCalibration = [this](CString& vl1Int, CString& vl1Frac, CString& pfInt, CString& pfFrac,
                                                 int& multVl1, int& multPf1) {
        CCalibrationValueDlg dlg(m_pProgrInstrDlg);
        dlg.m_strValue1 = vl1Int;
        dlg.m_strValue2 = vl1Frac;
        dlg.m_strValue3 = pfInt;
        dlg.m_strValue4 = pfFrac;
        dlg.m_nPrefix = multVl1;
        dlg.m_nSign = multPf1;
        if (dlg.DoModal() != IDOK)
            return false;
        vl1Int = dlg.m_strValue1;
        vl1Frac = dlg.m_strValue2;
        pfInt = dlg.m_strValue3;
        pfFrac = dlg.m_strValue4;
        multVl1 = dlg.m_nPrefix;
        multPf1 = dlg.m_nSign;
        return true;
    };

    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_SIZE, &CMainFrame::OnSize, this);
    Bind(wxEVT_TIMER, &CMainFrame::OnTimer, this, ID_AUTO_DOWNLOAD_TIMER);
    // This binding is on the application object, which outlives the frame, so the destructor has
    // to undo it; the bindings on the frame itself end with the frame.
    wxTheApp->Bind(wxEVT_ACTIVATE_APP, &CMainFrame::OnActivateApp, this);
    Bind(wxEVT_ACTIVATE, &CMainFrame::OnActivate, this);

    Bind(wxEVT_MENU, &CMainFrame::OnConnection, this, ID_CONNECTION);
    Bind(wxEVT_MENU, &CMainFrame::OnInstrumentInfo, this, ID_INSTRUMENT_INFO);
    Bind(wxEVT_MENU, &CMainFrame::OnCommandPanel, this, ID_COMMAND_PANEL);
    Bind(wxEVT_MENU, &CMainFrame::OnCommSettings, this, ID_COMM_SETTINGS);
    Bind(wxEVT_MENU, &CMainFrame::OnPrinterSetup, this, ID_PRINTER_SETUP);
    Bind(wxEVT_MENU, &CMainFrame::OnAutoDownload, this, ID_AUTO_DOWNLOAD);
    Bind(wxEVT_MENU, &CMainFrame::OnCaptureToggle, this, ID_CAPTURE_TOGGLE);
    Bind(wxEVT_MENU, &CMainFrame::OnMemorySetup, this, ID_RAM_SETUP);
    Bind(wxEVT_MENU, &CMainFrame::OnMemoryData, this, ID_RAM_DATA);
    Bind(wxEVT_MENU, &CMainFrame::OnInputsOutputs, this, ID_IO_LIST);
    Bind(wxEVT_MENU, &CMainFrame::OnTimeBands, this, ID_TIME_BANDS);
    // Enabled and inert.
    Bind(wxEVT_MENU, [](wxCommandEvent&) {}, ID_INERT_COMMAND);
    // One handler serves all ruled commands; it tells them apart by the id in the event.
    for (UINT id : kRuledCommands)
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this, static_cast<int>(id));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateAutoDownload, this, ID_AUTO_DOWNLOAD);
    // The capture switch shows whether the log is on.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) {
        if (event.IsCheckable())
            event.Check(g_bCaptureOn != 0);
    }, ID_CAPTURE_TOGGLE);
    for (int id : {ID_HELP_INDEX, ID_HELP_USING, ID_HELP, ID_CONTEXT_HELP})
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateHelp, this, id);
}

// The alive flag is cleared before anything else. The destroy handler of the command panel holds a
// copy of m_pAlive, and when the panel goes down with the frame it sees false and returns without
// touching the frame's members.
CMainFrame::~CMainFrame()
{
    *m_pAlive = false;
    // Both timers stop before the state is taken apart at the end of the destructor, so that no
    // tick can work on it half dismantled.
    m_linkTimer.Stop();
    m_autoDownloadTimer.Stop();
    if (wxTheApp)
        wxTheApp->Unbind(wxEVT_ACTIVATE_APP, &CMainFrame::OnActivateApp, this);
    if (g_pMainWindow == this)
        g_pMainWindow = nullptr;
    if (GetSharedWindowHost() == this)
        SetSharedWindowHost(nullptr);
    CSocketEx::SetPumpHook(nullptr);
    // The program ends with its main window: notices without a parent and
    // the splash go with it.
    for (wxWindow* window : wxTopLevelWindows)
        if (window != this && !window->IsBeingDeleted())
            window->Destroy();
    DismantleFrameState(*this);
}

void CMainFrame::MessageDlgOpened(CMessageDlg* dlg) { m_pMessageDlg = dlg; }

// The pointer is compared first because a newer message dialog may have taken the member over;
// closing the older one must not make the newer one unreachable. With a connected instrument the
// end of the message also lifts the pause on the link.
void CMainFrame::MessageDlgClosed(CMessageDlg* dlg)
{
    if (m_pMessageDlg == dlg)
        m_pMessageDlg = nullptr;
    if (g_pInstrument && g_pInstrument->m_bConnected)
        m_bLinkPaused = 0;
}

// Mode 1, the download offer, refreshes the menu's check mark whichever way it was answered. Mode
// 3, the port failure, counts only when accepted. Mode 2 needs nothing here and is dealt with in
// MessageDlgAfterOk.
void CMainFrame::MessageDlgAnswered(int mode, bool accepted)
{
    if (mode == 1)
        UpdateAutoDownloadCheck();
    else if (mode == 3 && accepted)
        m_bUserConfirmed = 1;
}

// Mode 1 follows the offer of ShowMemoryDownloadOffer and goes on to the download status window.
// Mode 2 follows ShowRefusedStepMessage: the progress window closes, the queue is dropped, the
// normal read sequence is built again and the reset dialog opens. Mode 3 has no step here.
void CMainFrame::MessageDlgAfterOk(int mode)
{
    if (mode == 1) {
        OpenRamDownloadDialog(IDD_RAM_DOWNLOAD_STATUS);
    } else if (mode == 2) {
        if (m_pProgressDlg)
            m_pProgressDlg->Close();
        AbortQueue();
        BuildReadSequence();
        OpenResetDialog();
    }
}

void CMainFrame::ProgressDlgStopped(CProgressDlg*)
{
    // A stop has two meanings. With the flash memory list open, or during a memory download of the
    // two families tested here, the download flag is cleared and the operation ended; in the other
    // cases the queue is aborted and the normal read sequence built again.
    const bool familyDownload =
        (g_pInstrument->IsKdx520Fam() || g_pInstrument->IsKdx526Fam()) && g_bMemoryDownloadActive == 1;
    if (m_pFlashMemoryDlg || familyDownload) {
        g_bMemoryDownloadActive = 0;
        EndOperation();
    } else {
        AbortQueue();
        BuildReadSequence();
    }
}

void CMainFrame::ProgressDlgClosed(CProgressDlg* dlg)
{
    if (m_pProgressDlg == dlg)
        m_pProgressDlg = nullptr;
    AbortQueue();
}

// Returns false when the toolbar, the status bar or the language's accelerators cannot be made. A
// failure in the first two leaves before the timers start, while the language resources are
// applied with both timers already running.
bool CMainFrame::OnCreate()
{
    SetClassBackgroundBrush(this);
    if (wxMDIClientWindowBase* client = GetClientWindow())
        SetClassBackgroundBrush(client);
    SetMinSize(wxSize(MAIN_FRAME_MIN_WIDTH, MAIN_FRAME_MIN_HEIGHT));
    if (!CreateToolBar())
        return false;

    wxStatusBar* bar = CreateStatusBar(STATUS_PANE_COUNT);
    if (!bar)
        return false;
    // The widths are copied because SetPaneText changes the copy as texts grow; the table keeps
    // the lowest width of each pane.
    std::copy(kStatusPaneWidths, kStatusPaneWidths + STATUS_PANE_COUNT, m_anPaneWidths);
    bar->SetStatusWidths(STATUS_PANE_COUNT, m_anPaneWidths);
    const int styles[STATUS_PANE_COUNT] = {wxSB_FLAT, wxSB_NORMAL, wxSB_NORMAL, wxSB_NORMAL, wxSB_NORMAL};
    bar->SetStatusStyles(STATUS_PANE_COUNT, styles);
    SetPaneText(0, LoadLangStringW(57345));

    // Put in place before the link timer starts, so the first tick already finds the stored serial
    // number of this settings section.
    g_pInstrument->m_strSerialNumber = GetProfileString(ProgramSection::Named(m_strComSection), m_strSerialNumberKey, "");

    m_linkTimer.StartTicks();
    m_autoDownloadTimer.Start(AUTO_DOWNLOAD_PERIOD_MS);
    return ApplyLanguageResources();
}

bool CMainFrame::CreateToolBar()
{
    CLanguagePack* pack = GetLanguagePack();
    wxBitmap strip = pack ? pack->LoadBitmap(2) : wxBitmap();
    // A strip lower than one button image cannot be cut into cells, so the toolbar is refused
    // before any window is made.
    if (!strip.IsOk() || strip.GetHeight() < TOOLBAR_IMAGE_HEIGHT)
        return false;
    m_pToolBar = new CHotToolBar(this, wxID_ANY);
    m_pToolBar->SetToolBitmapSize(wxSize(TOOLBAR_IMAGE_WIDTH, TOOLBAR_IMAGE_HEIGHT));
    for (int position = 0; position < TOOLBAR_POSITIONS; ++position) {
        ToolbarSlot slot = GetToolbarSlot(position);
        switch (slot.kind) {
        case TOOLBAR_BUTTON: {
            // The cell follows from the slot's position and not from a count of buttons, so
            // separators, stretches and hidden slots use up a cell of the strip too. With images
            // 16 wide, position 2 covers the pixels 32 to 47, and a strip 48 wide still holds it
            // because GetRight names the last pixel inside. A cell beyond the strip is replaced by
            // a bitmap of the same size.
            wxRect cell(position * TOOLBAR_IMAGE_WIDTH, 0, TOOLBAR_IMAGE_WIDTH, TOOLBAR_IMAGE_HEIGHT);
            wxBitmap image = cell.GetRight() < strip.GetWidth()
                                 ? strip.GetSubBitmap(cell)
                                 : wxBitmap(TOOLBAR_IMAGE_WIDTH, TOOLBAR_IMAGE_HEIGHT);
            m_pToolBar->AddTool(static_cast<int>(slot.command), wxString(), image);
            break;
        }
        case TOOLBAR_SEPARATOR:
            m_pToolBar->AddSeparator();
            break;
        case TOOLBAR_STRETCH:
            m_pToolBar->AddStretchableSpace();
            break;
        case TOOLBAR_HIDDEN:
            break;
        }
    }
    if (!m_pToolBar->Realize())
        return false;
    SetToolBar(m_pToolBar);
    return true;
}

bool CMainFrame::ApplyLanguageResources()
{
    CLanguagePack* pack = GetLanguagePack();
    if (!pack)
        return false;
    if (wxMenuBar* bar = pack->LoadMenuBar(3)) {
        // SetMenuBar only detaches the earlier bar, and its ownership comes back to this method,
        // which deletes it. On the first call there is none, and deleting null does nothing.
        wxMenuBar* old = GetMenuBar();
        SetMenuBar(bar);
        delete old;
    }
    wxIcon icon = pack->LoadIcon(6);
    if (icon.IsOk())
        SetIcon(icon);
    // A missing menu or icon is passed over, but a missing accelerator table makes the whole call
    // fail; the menu and icon set before that stay in place.
    bool found = false;
    wxAcceleratorTable accel = pack->LoadAccelerators(2, &found);
    if (!found)
        return false;
    SetAcceleratorTable(accel);
    return true;
}

// ---- status bar ----

void CMainFrame::SetPaneText(int pane, const wxString& text)
{
    // Text for a pane that does not exist is dropped without a message, which also covers calls
    // made before the status bar is created.
    wxStatusBar* bar = GetStatusBar();
    if (!bar || pane < 0 || pane >= bar->GetFieldsCount())
        return;
    // A pane grows to its whole text (a model name, "3-phase 4-wire"),
    // never below its own width; the message pane takes the rest.
    if (pane > 0 && pane < STATUS_PANE_COUNT) {
        // With a lowest width of 80, a margin of 8 and a text measuring 100, the pane becomes 108;
        // a later text of 40 brings it back to 80.
        const int wanted = std::max(kStatusPaneWidths[pane], bar->GetTextExtent(text).GetWidth() + STATUS_PANE_MARGIN);
        // Setting widths lays out the whole bar, so it is done only when this pane's width really
        // changes.
        if (wanted != m_anPaneWidths[pane]) {
            m_anPaneWidths[pane] = wanted;
            bar->SetStatusWidths(STATUS_PANE_COUNT, m_anPaneWidths);
        }
    }
    bar->SetStatusText(text, pane);
}

void CMainFrame::RefreshConnectionPane()
{
    // The serial link reopens at once when its rate changes (the
    // instrument's own port setting, a search): the pane follows it.
    if (!m_bSerialLink || !g_pInstrument || g_pInstrument->m_bConnected != 1)
        return;
    const wxString text = FromLatin1(GetConnectionText());
    // Pane 4 exists only with five or more fields. Comparing with the text already shown avoids
    // redrawing the pane on each call that finds the connection unchanged.
    if (wxStatusBar* bar = GetStatusBar())
        if (bar->GetFieldsCount() > 4 && bar->GetStatusText(4) != text)
            SetPaneText(4, text);
}

void CMainFrame::SetStatusPaneText(int pane, const CString& text)
{
    SetPaneText(pane, FromLatin1(text));
}

void CMainFrame::SetMessageBarText(const CString& text)
{
    SetPaneText(0, FromLatin1(text));
    // Paints the change at once; otherwise it would wait for the event loop, which work following
    // on the same thread can hold up.
    if (wxStatusBar* bar = GetStatusBar())
        bar->Update();
}

CString CMainFrame::GetConnectionText()
{
    return FormatConnectionText(m_bSerialLink, m_nComPort, m_nBaudIndex, m_strTcpAddress);
}

void CMainFrame::UpdateStatusBar(const CString& serial, const CString& model, const CString& third)
{
    // Without a connected instrument the panes keep their earlier texts, as nothing is cleared
    // here.
    if (g_pInstrument->m_bConnected != 1)
        return;
    SetPaneText(1, FromLatin1(serial));
    SetPaneText(2, FromLatin1(ModelDisplayName(*g_pInstrument, model)));
    SetPaneText(3, FromLatin1(third));
    SetPaneText(4, FromLatin1(GetConnectionText()));
    if (wxStatusBar* bar = GetStatusBar())
        bar->Update();
}

// ---- commands ----

void CMainFrame::OnConnection(wxCommandEvent&)
{
    OpenConnectionDialog();
}

void CMainFrame::ShowConnectionDialog()
{
    OpenConnectionDialog();
}

void CMainFrame::OnInstrumentInfo(wxCommandEvent&)
{
    if (m_pCommandPanel)
        return;
    auto* dlg = new CInstrumentInfoDlg(GetConnectionText());
    // After a failure ShowNew has deleted the dialog, so the method must leave before the icon
    // code uses dlg.
    if (!ShowNew(dlg, dlg->Create(this)))
        return;
    int iconId = InstrumentInfoIconId(g_pInstrument->m_bConnected, g_nTimeoutCount);
    if (auto* control = FindControl<wxStaticBitmap>(dlg, IDC_INFO_ICON)) {
        wxIcon icon = GetLanguagePack() ? GetLanguagePack()->LoadIcon(iconId) : wxIcon();
        if (icon.IsOk())
            control->SetIcon(icon);
    }
    dlg->Update();
}

void CMainFrame::OnCommandPanel(wxCommandEvent&)
{
    if (m_pCommandPanel)
        return;
    // Remembered before the panel is created. If something else had already disabled the frame, it
    // has to stay disabled and is not enabled below.
    const bool wasEnabled = IsThisEnabled();
    auto* panel = new CCommandPanel;
    m_pCommandPanel = ShowNew(panel, panel->Create(this));
    if (!m_pCommandPanel)
        return;
    // The panel disables this window while it is open. A window disabled
    // as a whole cannot be closed, and its menu cannot be opened: it is
    // held instead, with Exit and the close box left to the user.
    if (wasEnabled)
        Enable();
    HoldForCommandPanel(true);
    // Say why it waits.
    SetPaneText(0, LoadLangStringW(IDS_COMMAND_PANEL_OPEN));
    // The handler carries its own copy of the alive flag, as the panel may be destroyed while the
    // frame itself is going down.
    m_pCommandPanel->Bind(wxEVT_DESTROY, [this, alive = m_pAlive](wxWindowDestroyEvent& event) {
        event.Skip();
        if (!*alive || event.GetEventObject() != event.GetWindow())
            return;
        HoldForCommandPanel(false);
        // Only the panel's own notice is removed; a message written to the pane in the meantime
        // stays.
        if (GetStatusBar() && GetStatusBar()->GetStatusText(0) == LoadLangStringW(IDS_COMMAND_PANEL_OPEN))
            SetPaneText(0, wxString());
    });
}

namespace {

// Submenus are followed to any depth, because a command greyed while the frame was held may sit
// inside one. Separators are skipped, as they have no state to restore.
void EnableEveryItem(wxMenu* menu)
{
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        item->Enable(true);
        if (wxMenu* sub = item->GetSubMenu())
            EnableEveryItem(sub);
    }
}

} // namespace

void CMainFrame::HoldForCommandPanel(bool hold)
{
    if (hold == m_bHeldByPanel)
        return;
    // The flag changes before the update pass at the end, since TryBefore reads it for each update
    // event of that pass. With the old value the pass would grey or free the commands the wrong
    // way round.
    m_bHeldByPanel = hold;
    // The readings take no input, and with them the keys of the commands.
    if (wxWindow* client = GetClientWindow())
        client->Enable(!hold);
    if (!hold) {
        // Every command comes back; the rules of the commands then grey
        // what they grey.
        if (wxMenuBar* bar = GetMenuBar())
            for (size_t i = 0; i < bar->GetMenuCount(); ++i)
                EnableEveryItem(bar->GetMenu(i));
        if (m_pToolBar)
            for (size_t i = 0; i < m_pToolBar->GetToolsCount(); ++i)
                if (const wxToolBarToolBase* tool = m_pToolBar->GetToolByPos(static_cast<int>(i)))
                    m_pToolBar->EnableTool(tool->GetId(), true);
    }
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

bool CMainFrame::TryBefore(wxEvent& event)
{
    // Held: every command but Exit is off, in the menu and on the toolbar
    // (the windows' own updates go on as they do).
    if (m_bHeldByPanel && event.GetEventType() == wxEVT_UPDATE_UI) {
        wxObject* from = event.GetEventObject();
        // Update events for menu items come from a menu object, and those for tools come from the
        // toolbar with the tool's id. The toolbar also sends an update for itself as a window,
        // under its own id; that one is let through, or the whole toolbar would be disabled.
        const bool command = dynamic_cast<wxMenu*>(from) != nullptr
                             || (m_pToolBar && from == m_pToolBar && event.GetId() != m_pToolBar->GetId());
        if (command) {
            static_cast<wxUpdateUIEvent&>(event).Enable(event.GetId() == ID_APP_EXIT);
            // Returning true ends the handling here, so OnUpdateCommand and the other update
            // handlers cannot enable the command again.
            return true;
        }
    }
    return wxDocMDIParentFrame::TryBefore(event);
}

void CMainFrame::OnCommSettings(wxCommandEvent&)
{
    OpenCommSettingsDialog(this);
}

void CMainFrame::OnPrinterSetup(wxCommandEvent&)
{
    DoPrinterSetup();
}

void CMainFrame::DoPrinterSetup()
{
    // Over the command panel when it is open; nothing without a printer.
    wxWindow* parent = m_pCommandPanel ? static_cast<wxWindow*>(m_pCommandPanel) : this;
    OpenPrinterSetupDialog(parent);
}

// Dialogs opened by a command belong over the command panel while it is open, since the readings
// behind it are disabled then; without a panel the frame is the parent.
wxWindow* CMainFrame::CommandParent()
{
    return m_pCommandPanel ? static_cast<wxWindow*>(m_pCommandPanel) : this;
}

void CMainFrame::OnMemoryData(wxCommandEvent&)
{
    // Also when the command reaches here past its disabled menu entry.
    if (!g_pInstrument || !IsMemoryDataCommandEnabled(*g_pInstrument))
        return;
    // A false result means that the request did not take the command over, and the download dialog
    // is opened directly. OnMemorySetup follows the same pattern with its own dialog.
    if (!RequestMemoryData(*this, *g_pInstrument, CommandParent()))
        OpenRamDownloadDialog();
}

// The same reads and dialogs as the command panel's buttons.
void CMainFrame::OnMemorySetup(wxCommandEvent&)
{
    if (g_pInstrument && !RequestMemorySetup(*this, *g_pInstrument, CommandParent()))
        OpenRamSetupDialog();
}

void CMainFrame::OnInputsOutputs(wxCommandEvent&)
{
    if (g_pInstrument)
        RequestInOutSetup(*this, *g_pInstrument, CommandParent());
}

void CMainFrame::OnTimeBands(wxCommandEvent&)
{
    if (g_pInstrument)
        RequestTimeBands(*this, *g_pInstrument, CommandParent());
}

void CMainFrame::OnAutoDownload(wxCommandEvent&)
{
    ToggleAutoDownload(*this);
}

void CMainFrame::OnCaptureToggle(wxCommandEvent&)
{
    ToggleCapture();
}

void CMainFrame::OnUpdateCommand(wxUpdateUIEvent& event)
{
    BOOL hasRule = FALSE;
    BOOL enabled = IsFrameCommandEnabled(static_cast<UINT>(event.GetId()), *g_pInstrument, &hasRule);
    // A command without a rule is left alone: enabling it here would overrule whatever else
    // decides its state.
    if (hasRule)
        event.Enable(enabled != FALSE);
    if (event.GetId() != ID_RAM_DATA || !GetMenuBar())
        return;
    wxMenuItem* item = GetMenuBar()->FindItem(ID_RAM_DATA);
    if (!item)
        return;
    // The menu's own help line is saved once, before it is first replaced by a reason. Reading it
    // later could pick up the reason instead, and the original could not be put back when the
    // command becomes available again.
    if (!m_bRamDataHelpKept) {
        m_strRamDataHelp = item->GetHelp();
        m_bRamDataHelpKept = true;
    }
    // Greyed on a Modbus link: the menu's help line says why.
    const CString reason = MemoryDataOffReason(*g_pInstrument);
    const wxString help = reason.IsEmpty() ? m_strRamDataHelp : FromLatin1(reason);
    if (item->GetHelp() != help)
        item->SetHelp(help);
}

void CMainFrame::OnUpdateAutoDownload(wxUpdateUIEvent& event)
{
    event.Enable(UpdateAutoDownloadCommand(*this) != FALSE);
}

void CMainFrame::UpdateAutoDownloadCheck()
{
    wxMenuBar* bar = GetMenuBar();
    if (!bar || bar->GetMenuCount() == 0)
        return;
    // The item is looked up in the first menu only; where it is missing or cannot be checked,
    // nothing is changed.
    if (wxMenuItem* item = bar->GetMenu(0)->FindItem(ID_AUTO_DOWNLOAD))
        if (item->IsCheckable())
            item->Check(g_pInstrument->m_bAutoDownload != 0);
    bar->Refresh();
}

void CMainFrame::OnUpdateHelp(wxUpdateUIEvent& event)
{
    // The help book of the current language decides whether help is offered.
    int number = GetPrivateProfileInt("GENERAL", "LastLanguage", 1, CLanguageIni::Path());
    // With LastLanguage 2 the key is "HLP_File2"; if its value is "guide", the help commands are
    // enabled when "guide.htb" exists in the program directory. An empty value disables them
    // without looking for a file. Language 1 is taken when none is stored.
    CString name = GetPrivateProfileString("HLP_DSP", FormatC("HLP_File%d", number), "", CLanguageIni::Path());
    event.Enable(!name.IsEmpty() && FileExists(JoinPath(GetProgramDirectory(), name + ".htb")));
}

// ---- tool-window openers ----

void CMainFrame::OpenConnectionDialog()
{
    auto* dlg = new CConnectionDlg;
    m_pConnectionDlg = ShowNew(dlg, dlg->Create(this));
}

void CMainFrame::OpenTimeBandsDialog()
{
    auto* dlg = new CTimeBandsDlg;
    ShowNew(dlg, dlg->Create(m_pCommandPanel ? static_cast<wxWindow*>(m_pCommandPanel) : this));
}

void CMainFrame::OpenInOutDialog()
{
    // For such an instrument the command ends quietly, with no window at all.
    if (g_pInstrument->m_strOutputs == "None")
        return;
    auto* dlg = new CInOutListDlg;
    dlg->m_bSetPointList = FALSE;
    ShowNew(dlg, dlg->Create(m_pCommandPanel ? static_cast<wxWindow*>(m_pCommandPanel) : this));
}

void CMainFrame::OpenEn50160Page(int index, BOOL fromFileList, BOOL warn)
{
    // Three pages exist, with the indexes 0 to 2; other values open nothing.
    if (index < 0 || index > 2)
        return;
    // View-only over the file list when it is open, else over the main
    // window; the capture page over the command panel when one is open.
    wxWindow* parent = index == 2 && m_pCommandPanel && !fromFileList ? static_cast<wxWindow*>(m_pCommandPanel) : this;
    // The file list is tested last and so wins. Index 2 with the panel open and fromFileList false
    // lies over the panel; with fromFileList true it lies over the list, or over the frame when
    // the list is closed.
    if (fromFileList && m_pFlashMemoryDlg)
        parent = m_pFlashMemoryDlg;
    wxWindow* page = OpenEn50160PageWindow(index, fromFileList, parent);
    // The warning takes the page as its parent, so it is shown only if the page could be opened.
    if (page && warn)
        ShowMessageBoxIds(332, 60255, page, 1);
}

void CMainFrame::OpenChannelDialog(int templateId, BOOL bandLayout)
{
    wxWindow* parent = m_pInOutListDlg ? static_cast<wxWindow*>(m_pInOutListDlg) : this;
    CreateChannelDialog(templateId, bandLayout, parent);
}

void CMainFrame::SetInOutWaitText(const CString& text)
{
    if (m_pInOutWaitDlg)
        m_pInOutWaitDlg->SetControlText(1221, FromLatin1(text));
}

void CMainFrame::OpenScheduleDialog()
{
    // A new read replaces the dialog of an earlier one.
    if (m_pScheduleDlg)
        m_pScheduleDlg->Close();
    // The dialog receives pointers to members of the frame, not copies, so the frame's schedule
    // data has to stay in place for as long as the dialog is open.
    auto* dlg = new CScheduleDlg(&m_astrScheduleA, &m_astrScheduleB, &m_nScheduleFlag);
    m_pScheduleDlg = ShowNew(dlg, dlg->Create(this));
}

void CMainFrame::SetScheduleSendProgress(int line)
{
    if (m_pScheduleDlg)
        m_pScheduleDlg->SetSendProgress(line);
}

void CMainFrame::ScheduleSendFailed(int line, const CString& answer)
{
    if (m_pScheduleDlg)
        m_pScheduleDlg->OnSendFailed(line, answer);
}

void CMainFrame::OpenInOutListDialog(int listMode)
{
    auto* dlg = new CInOutListDlg;
    dlg->m_bSetPointList = listMode == 1;
    ShowNew(dlg, dlg->Create(m_pCommandPanel ? static_cast<wxWindow*>(m_pCommandPanel) : this));
}

void CMainFrame::OpenRamSetupDialog()
{
    BOOL onPanel = FALSE;
    // One call gives both the template and, through onPanel, whether this model's dialog belongs
    // over the command panel.
    int templateId = ChooseRamSetupTemplate(*g_pInstrument, &onPanel);
    auto* dlg = new CRamSetupDlg;
    // Over the command panel for the family models; the main frame when no panel is open.
    wxWindow* parent = onPanel && m_pCommandPanel ? static_cast<wxWindow*>(m_pCommandPanel) : this;
    ShowNew(dlg, dlg->Create(templateId, parent));
    // These marks are set whether or not the window could be made, as long as there is an archive
    // setup to mark.
    if (g_pArchiveSetup) {
        g_pArchiveSetup->m_bNewArchiveRead = 1;
        g_pArchiveSetup->m_nRecordState = 0;
    }
}

void CMainFrame::OpenHarmMemoryDialog(const CString& answerData)
{
    ::OpenHarmMemoryDialog(answerData, m_pCommandPanel ? static_cast<wxWindow*>(m_pCommandPanel) : this);
}

void CMainFrame::OpenProgrammingDialog()
{
    auto* dlg = new CProgrInstrDlg;
    ShowNew(dlg, dlg->Create(ChooseProgrammingTemplate(*g_pInstrument), m_pCommandPanel));
}

void CMainFrame::OpenRamDownloadDialog()
{
    // The family models go straight to the status window, and CMD_R94 is requested once after that
    // window has been opened. Other models start from the ordinary download dialog and request
    // nothing here.
    if (IsRamFamilyModel(g_pInstrument)) {
        OpenRamDownloadDialog(IDD_RAM_DOWNLOAD_STATUS);
        RequestOneShotCommand(CMD_R94);
    } else {
        OpenRamDownloadDialog(IDD_RAM_DOWNLOAD);
    }
}

void CMainFrame::OpenRamDownloadDialog(int templateId)
{
    auto* dlg = new CRamDownloadDlg;
    ShowNew(dlg, dlg->Create(templateId, this));
}

void CMainFrame::OpenRamDataTypeDialog()
{
    auto* dlg = new CRamDataTypeDlg;
    wxWindow* parent = m_pCommandPanel ? static_cast<wxWindow*>(m_pCommandPanel) : this;
    ShowNew(dlg, dlg->Create(parent));
}

void CMainFrame::OpenMemoryDownloadNotice(wxWindow* parent, const CString& line1196, const CString& line1197,
                                          const CString& button1198)
{
    auto* dlg = new CDownloadProgressDlg;
    // The member is set before Create, so code that runs during the creation can already reach the
    // dialog through the frame. That is why a failure has to reset the member before the object is
    // deleted. ShowConnectWaitDialog and ShowLinkLostNotice follow the same pattern.
    m_pDownloadProgressDlg = dlg;
    if (!dlg->Create(parent)) {
        m_pDownloadProgressDlg = nullptr;
        delete dlg;
        return;
    }
    dlg->SetControlText(1196, FromLatin1(line1196));
    dlg->SetControlText(1197, FromLatin1(line1197));
    dlg->SetControlText(1198, FromLatin1(button1198));
    dlg->Show();
}

void CMainFrame::ShowRamMemoryStatus()
{
    if (m_pRamDownloadDlg)
        m_pRamDownloadDlg->ShowMemoryStatus();
}

void CMainFrame::StepDownloadNoticeAnimation()
{
    if (m_pDownloadProgressDlg)
        m_pDownloadProgressDlg->StepAnimation();
}

void CMainFrame::OpenResetDialog()
{
    OpenResetInstrDialog(IDD_RESET_INSTRUMENT, m_pCommandPanel ? static_cast<wxWindow*>(m_pCommandPanel) : this);
}

void CMainFrame::CloseToolWindows()
{
    if (m_pProgrInstrDlg)
        m_pProgrInstrDlg->CancelOperation();
    if (m_pRamDownloadDlg)
        m_pRamDownloadDlg->CancelOperation();
    // The panel comes last because the programming dialog is opened with the panel as its parent,
    // and a child has to be cancelled before the window it belongs to.
    if (m_pCommandPanel)
        m_pCommandPanel->CancelOperation();
}

void CMainFrame::EnableProgrammingModeControls()
{
    if (m_pProgrInstrDlg)
        m_pProgrInstrDlg->EnableModeControls();
}

void CMainFrame::SetProgrammingDate(const CString& fields)
{
    if (m_pProgrInstrDlg)
        m_pProgrInstrDlg->SetDateFields(fields);
}

void CMainFrame::SetProgrammingTime(const CString& fields)
{
    if (m_pProgrInstrDlg)
        m_pProgrInstrDlg->SetTimeFields(fields);
}

BOOL CMainFrame::IsProgrammingClockEdited()
{
    // With no programming dialog open, the clock counts as not edited.
    return m_pProgrInstrDlg ? m_pProgrInstrDlg->m_bClockEdited : FALSE;
}

void CMainFrame::UpdateCommandPanelButtons()
{
    if (m_pCommandPanel)
        m_pCommandPanel->UpdateButtons();
}

void CMainFrame::UpdateActiveDocumentViews()
{
    if (wxDocManager* manager = GetDocumentManager())
        if (wxDocument* doc = manager->GetCurrentDocument())
            doc->UpdateAllViews();
}

void CMainFrame::RecalcActiveViewScale()
{
    wxDocManager* manager = GetDocumentManager();
    wxDocument* doc = manager ? manager->GetCurrentDocument() : nullptr;
    // Three things can be missing: the document manager, a current document, or a first view of
    // type CSlide. In each of these cases nothing is recalculated.
    if (auto* slide = doc ? wxDynamicCast(doc->GetFirstView(), CSlide) : nullptr)
        slide->RecalcScale(false);
}

// ---- notices and boxes ----

void CMainFrame::ShowConnectWaitDialog(wxWindow* pParent, const CString& line1, const CString& line2)
{
    auto* dlg = new CConnectWaitDlg;
    m_pConnectWaitDlg = dlg;
    if (!dlg->Create(pParent)) {
        delete dlg;
        m_pConnectWaitDlg = nullptr;
        return;
    }
    dlg->SetControlText(IDC_CONNECT_TEXT_A, FromLatin1(line1));
    dlg->SetControlText(IDC_CONNECT_TEXT_B, FromLatin1(line2));
    dlg->Show();
}

void CMainFrame::SetConnectWaitTexts(const CString& line1, const CString& line2)
{
    if (!m_pConnectWaitDlg)
        return;
    m_pConnectWaitDlg->SetControlText(IDC_CONNECT_TEXT_A, FromLatin1(line1));
    m_pConnectWaitDlg->SetControlText(IDC_CONNECT_TEXT_B, FromLatin1(line2));
}

void CMainFrame::CloseConnectWaitDlg()
{
    if (m_pConnectWaitDlg)
        m_pConnectWaitDlg->Close();
}

void CMainFrame::SetAlarmWndText(int control, const CString& text)
{
    if (m_pAlarmWnd)
        m_pAlarmWnd->SetControlText(control, FromLatin1(text));
}

void CMainFrame::StepAlarmAnimation()
{
    if (m_pAlarmWnd)
        m_pAlarmWnd->StepAnimation();
}

void CMainFrame::CloseAlarmWnd()
{
    if (m_pAlarmWnd)
        m_pAlarmWnd->Close();
}

void CMainFrame::OpenAlarmWnd(wxWindow* pParent, const CString& line1, const CString& line2)
{
    // Only one waiting window: an earlier one would keep its parent disabled.
    // The replaced window must not cancel the read the new one waits for.
    if (CAlarmWarnDlg* old = m_pAlarmWnd) {
        // The member is cleared first, so during the teardown no other method, such as
        // StepAlarmAnimation, reaches the old window through it.
        m_pAlarmWnd = nullptr;
        const int pending = m_nCurrentOperation;
        // The number is hidden only while the old window goes down. With operation 12 pending, the
        // member runs 12, -1, 12: the old window finds nothing of its own to cancel, and the new
        // window finds its read still pending.
        m_nCurrentOperation = -1;
        EnableParentAndDestroy(old);
        m_nCurrentOperation = pending;
    }
    auto* dlg = new CAlarmWarnDlg;
    if (!dlg->Create(IDD_ALARM_WARN, pParent ? pParent : this)) {
        delete dlg;
        return;
    }
    // Stored only once the window exists, so a failed Create needs no reset; the member is null at
    // that point if an older window was replaced.
    m_pAlarmWnd = dlg;
    dlg->SetControlText(IDC_ALARM_LINE1, FromLatin1(line1));
    dlg->SetControlText(IDC_ALARM_LINE2, FromLatin1(line2));
    dlg->Show();
}

void CMainFrame::SetProgressDlgStep(const CString& caption, int percent)
{
    if (!m_pProgressDlg)
        return;
    m_pProgressDlg->SetControlText(IDC_PROGRESS_LINE2, FromLatin1(caption));
    m_pProgressDlg->SetProgress(percent);
}

void CMainFrame::CloseProgressDlg()
{
    if (m_pProgressDlg)
        m_pProgressDlg->Close();
}

void CMainFrame::OpenConversionProgress(int parent)
{
    if (m_pProgressDlg) {
        m_pProgressDlg->Close();
        // Cleared by hand, as a closed window may be deleted only later. ProgressDlgClosed
        // compares pointers, so a late report from the old window cannot clear the new one.
        m_pProgressDlg = nullptr;
    }
    // The memory file list has no window class yet: until it has, its
    // conversions open over the frame, as they do when it is closed.
    wxWindow* pParent = this;
    // Only the value 2 asks for the command panel, and only while it is open; every other value
    // leaves the frame as parent.
    if (parent == 2 && m_pCommandPanel)
        pParent = m_pCommandPanel;
    auto* dlg = new CProgressDlg;
    m_pProgressDlg = dlg;
    dlg->m_strLine1.Empty();
    dlg->m_strLine2 = LoadLangString(61529);
    dlg->m_strLine3.Empty();
    if (!dlg->Create(IDD_PROGRESS, pParent))
        return;
    dlg->Show();
    dlg->UpdateTexts();
    dlg->SetProgress(0);
    // The stop button stays hidden while a conversion runs; EndConversionProgress brings it back.
    dlg->ShowControl(IDC_STOP, false);
}

void CMainFrame::SetConversionProgress(int percent)
{
    if (m_pProgressDlg)
        m_pProgressDlg->SetProgress(percent);
}

void CMainFrame::EndConversionProgress()
{
    if (m_pProgressDlg)
        m_pProgressDlg->ShowControl(IDC_STOP, true);
}

void CMainFrame::CloseDownloadProgressDlg()
{
    if (m_pDownloadProgressDlg)
        m_pDownloadProgressDlg->Close();
}

void CMainFrame::ShowLinkLostNotice()
{
    auto* dlg = new CLinkLostDlg;
    m_pLinkLostDlg = dlg;
    if (!dlg->Create(this)) {
        delete dlg;
        m_pLinkLostDlg = nullptr;
    }
}

void CMainFrame::CloseLinkLostDlg()
{
    if (m_pLinkLostDlg)
        m_pLinkLostDlg->Close();
}

void CMainFrame::ShowPortOpenFailure(const CString& text)
{
    MessageBeep();
    CMessageDlg dlg(this);
    // This mode lets MessageDlgAnswered set m_bUserConfirmed when the box is accepted. The box is
    // modal, so the method returns only after the answer, and the dialog can live on the stack.
    dlg.m_nMode = 3;
    dlg.m_nIconKind = 0;
    dlg.m_bSingleButton = TRUE;
    dlg.m_strText = text;
    dlg.DoModal();
}

void CMainFrame::ShowLinkError(const CString& text)
{
    MessageBeep();
    ShowMessageBoxText(text, CString(), this, 0);
}

void CMainFrame::SetDownloadProgressText(int control, const CString& text)
{
    if (m_pDownloadProgressDlg)
        m_pDownloadProgressDlg->SetControlText(control, FromLatin1(text));
}

void CMainFrame::ShowMemoryDownloadOffer(const CString& message)
{
    auto* dlg = new CMessageDlg;
    dlg->m_nMode = 1;
    MessageBeep();
    if (!dlg->Create(this)) {
        delete dlg;
        return;
    }
    // The text goes in after Create, because the control it is written to does not exist before.
    dlg->SetControlText(IDC_MESSAGE_TEXT, FromLatin1(message));
    dlg->Show();
}

void CMainFrame::ShowRefusedStepMessage(const CString& text)
{
    auto* dlg = new CMessageDlg;
    dlg->m_nMode = 2;
    dlg->m_nIconKind = 1;
    MessageBeep();
    // While a progress window is open the message lies over it, since that window belongs to the
    // operation that was refused.
    wxWindow* parent = m_pProgressDlg ? static_cast<wxWindow*>(m_pProgressDlg) : this;
    if (!dlg->Create(parent)) {
        delete dlg;
        return;
    }
    dlg->SetControlText(IDC_MESSAGE_TEXT, FromLatin1(text));
    dlg->Show();
}

// ---- window events ----

void CMainFrame::OnSize(wxSizeEvent& event)
{
    // The toolbar's last separator stretches with the window by itself.
    event.Skip();
}

void CMainFrame::OnTimer(wxTimerEvent&)
{
    OnAutoDownloadTimer(*g_pInstrument);
}

void CMainFrame::OnActivateApp(wxActivateEvent& event)
{
    // The toolbar reads this flag before it starts a tip, so tips appear only while the program is
    // active; one already on show is hidden here.
    m_bAppActive = event.GetActive();
    if (!m_bAppActive && m_pToolBar)
        m_pToolBar->HideTip();
    event.Skip();
}

void CMainFrame::OnActivate(wxActivateEvent& event)
{
    // Not every toolkit reports the application's activation: the program is
    // active while one of its windows is.
    if (event.GetActive()) {
        m_bAppActive = TRUE;
    } else {
        // When the focus moves from one window to another, the first is deactivated before the
        // second is activated. The check is therefore put off until the pending events are
        // handled. Going from the frame to one of its dialogs then finds the dialog active and
        // keeps the flag set; only a change to another program clears it.
        CallAfter([this] {
            bool anyActive = false;
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* top = dynamic_cast<wxTopLevelWindow*>(window))
                    anyActive = anyActive || top->IsActive();
            if (!anyActive) {
                m_bAppActive = FALSE;
                if (m_pToolBar)
                    m_pToolBar->HideTip();
            }
        });
    }
    event.Skip();
}

void CMainFrame::StorePosition()
{
    wxPoint pos = GetPosition();
    WriteProfileInt("General", "Left", pos.x);
    WriteProfileInt("General", "Top", pos.y);
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    // A modal box lives on the stack of the code that opened it and is a
    // child of this window: end the boxes first, close when they have returned.
    if (DeferCloseWhileModal(this, !event.CanVeto())) {
        if (event.CanVeto())
            event.Veto();
        return;
    }
    // Exit and the close box close the command panel as its own close box
    // does (its list is kept), then the program.
    if (m_pCommandPanel)
        m_pCommandPanel->Close();
    // The ticks end before the link is closed, so none can work on a closed link. The position is
    // stored while the window still exists, and Skip then passes the event on to the base class,
    // which carries out the close.
    m_linkTimer.Stop();
    CloseLinkOnClose();
    StorePosition();
    event.Skip();
}
