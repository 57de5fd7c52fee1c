#include "app/ui/ZenthaApp.h"

#include <csignal>

#include <wx/display.h>

#include "app/CommandLine.h"
#include "app/DialUpSetup.h"
#include "app/FrameRules.h"
#include "app/LanguageIni.h"
#include "app/ui/AboutDlg.h"
#include "app/ui/CoverWnd.h"
#include "app/ui/HotToolBar.h"
#include "app/ui/MainFrame.h"
#include "memory/ui/RamDownloadDlg.h"
#include "liveview/ui/ZenthaDoc.h"
#include "instrument/FileUtils.h"
#include "instrument/Identity.h"
#include "state/Instrument.h"
#include "liveview/ui/Slide.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/ModalRuns.h"
#include "platform/ui/Toolkit.h"

std::function<void(const wxString&, const wxString&)> CZenthaApp::s_criticalErrorHook;

namespace {

constexpr int HELP_HELPONHELP = 4;
constexpr int kCommandStateIntervalMs = 100;

void ShowCriticalError(const wxString& text)
{
    // Also on stderr: a program started from a script must say why it ended.
    fprintf(stderr, "%s\n", static_cast<const char*>(text.utf8_str()));
    if (CZenthaApp::s_criticalErrorHook)
        CZenthaApp::s_criticalErrorHook(text, "Critical Error");
    else
        RunMessageBox(text, "Critical Error", wxICON_ERROR);
}

wxString PackText(UINT id)
{
    CLanguagePack* pack = GetLanguagePack();
    return pack ? pack->LoadStringW(id) : wxString();
}

CString PackFileName(const CString& baseName) { return baseName + ".xrs"; }

// Toolkit assertions go to stderr: a modal assertion box would stop the
// link timer and every window behind it.
void LogAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    fprintf(stderr, "%s:%d: %s: assertion %s failed: %s\n", static_cast<const char*>(file.utf8_str()), line,
            static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
            static_cast<const char*>(msg.utf8_str()));
}

void CloseOnSignal(int)
{
    if (wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr)
        top->Close(true);
}

} // namespace

CZenthaApp::CZenthaApp() = default;

CZenthaApp::~CZenthaApp()
{
    // Also when start-up failed and OnExit never ran.
    if (m_pDialUp && GetDialUpService() == m_pDialUp.get())
        SetDialUpService(nullptr);
}

bool CZenthaApp::OnInit()
{
    RestoreNumericLocale();
    wxSetAssertHandler(LogAssert);
    StartModalRunTracking();
    SetAppName("korvane32");
    return InitInstance() != FALSE;
}

int CZenthaApp::OnExit()
{
    delete m_pDocManager;
    m_pDocManager = nullptr;
    SetLanguagePack(nullptr);
    // Stops a pppd this run started.
    SetDialUpService(nullptr);
    m_pDialUp.reset();
    StopModalRunTracking();
    return wxApp::OnExit();
}

BOOL CZenthaApp::IsAnotherInstanceRunning()
{
    // One copy per settings folder: two copies would fight over the settings
    // file and the port; copies with separate settings do not meet.
    m_pInstanceChecker = std::make_unique<wxSingleInstanceChecker>();
    if (!m_pInstanceChecker->Create("korvane32.lock", wxString::FromUTF8(GetSettingsDir().c_str())))
        return FALSE;
    return m_pInstanceChecker->IsAnotherRunning();
}

BOOL CZenthaApp::InitInstance()
{
    SetProfileFileName("kor_vane.ini");
    if (IsAnotherInstanceRunning()) {
        // Before the language files are read: in English. On stderr too, for
        // a start from a script.
        const wxString text = wxString::Format(
            "KORVANE is already running with the settings in %s. Only one copy runs at a time: this one ends.",
            wxString::FromUTF8(GetSettingsDir().c_str()));
        fprintf(stderr, "korvane32: %s\n", static_cast<const char*>(text.utf8_str()));
        if (s_criticalErrorHook)
            s_criticalErrorHook(text, "korvane32");
        else
            RunMessageBox(text, "korvane32", wxICON_INFORMATION);
        return FALSE;
    }
    // A peer that closes its socket must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    m_pDialUp = MakeDialUpService();
    SetDialUpService(m_pDialUp.get());

    int n = GetProfileInt("GENERAL", "LastLanguage", 0);
    if (!LoadLanguage(n))
        return FALSE;
    SetHelpFile(n);

    m_pDocManager = new wxDocManager;
    new wxDocTemplate(m_pDocManager, "Live readings", "*.dmb", "", "dmb", "CZenthaDoc", "CSlide",
                      CLASSINFO(CZenthaDoc), CLASSINFO(CSlide));

    int left = GetProfileInt("General", "Left", 0);
    int top = GetProfileInt("General", "Top", 0);
    wxRect desktop = wxDisplay(0u).GetGeometry();
    if (top > desktop.GetBottom())
        top = 0;
    if (left > desktop.GetRight())
        left = 0;

    m_strTitle = "KORVANE";
    auto* frame = new CMainFrame(m_pDocManager, FromLatin1(m_strTitle), wxPoint(left, top), wxSize(642, 480));
    if (!frame->IsCreatedOk()) {
        frame->Destroy();
        return FALSE;
    }
    if (frame->GetHotToolBar())
        frame->GetHotToolBar()->HideTip();
    SetTopWindow(frame);
    // From here on a stop request closes the main window as its close box does.
    SetSignalHandler(SIGTERM, CloseOnSignal);
    SetSignalHandler(SIGINT, CloseOnSignal);
    // The link timer makes a hundred idle passes a second. No window of the
    // program listens for idle events, and commands need their enabled
    // state brought up to date a few times a second, not at every pass.
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetUpdateInterval(kCommandStateIntervalMs);
    Bind(wxEVT_IDLE, &CZenthaApp::OnIdle, this);
    Bind(wxEVT_MENU, &CZenthaApp::OnLanguage, this, ID_LANGUAGE_FIRST, ID_LANGUAGE_LAST);
    Bind(wxEVT_UPDATE_UI, &CZenthaApp::OnUpdateLanguage, this, ID_LANGUAGE_FIRST, ID_LANGUAGE_LAST);
    Bind(wxEVT_MENU, &CZenthaApp::OnAppAbout, this, ID_APP_ABOUT);
    Bind(wxEVT_MENU, &CZenthaApp::OnAppExit, this, ID_APP_EXIT);
    Bind(wxEVT_MENU, &CZenthaApp::OnFileNew, this, ID_FILE_NEW);
    Bind(wxEVT_MENU, &CZenthaApp::OnFileOpen, this, ID_FILE_OPEN);
    for (int id : {ID_HELP_INDEX, ID_HELP_USING, ID_HELP, ID_CONTEXT_HELP})
        Bind(wxEVT_MENU, &CZenthaApp::OnHelpCommand, this, id);

    StoreInstrumentIdentity();

    auto* cover = new CCoverWnd;
    if (!cover->Create()) {
        delete cover;
    } else {
        cover->Show();
        frame->Update();
        m_pCoverWnd = cover;
    }

    frame->Show(true);
    frame->Update();
    g_pInstrument->SelectCaptionTables();
    frame->FillCommandTable();
    m_pDocManager->CreateDocument("slide000.dmb", wxDOC_SILENT);

    // Without a splash the connection dialog opens at the end of start-up;
    // with one, when it goes.
    BOOL openConnectionDialog = m_pCoverWnd ? FALSE : TRUE;
    BuildLanguageMenu();
    if (m_pCoverWnd)
        m_timeCoverStart = CTime::GetCurrentTime();
    frame->BuildCaptionMap();
    frame->m_bSkipConnectionDialog = FALSE;

    wxString commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    if (!commandLine.empty())
        openConnectionDialog = ApplyCommandLine(CString(commandLine.ToStdString(wxConvISO8859_1)), frame);

    if (openConnectionDialog)
        frame->ShowConnectionDialog();
    return TRUE;
}

BOOL CZenthaApp::LoadLanguage(int n)
{
    CLanguageIni ini("DLL_DSP");
    CString name = PackFileName(ini.GetValueAt(n));
    if (!IsFileOnSearchPath(name)) {
        BOOL found = FALSE;
        for (int i = 0; i < 25 && !found; ++i) {
            name = PackFileName(ini.GetValueAt(i));
            found = IsFileOnSearchPath(name);
        }
        if (!found) {
            ShowCriticalError(wxString::Format("Language Library %s not found.", wxString(name.c_str(), wxConvISO8859_1)));
            return FALSE;
        }
    }

    CString path = name[0] == '/' ? name : JoinPath(GetProgramDirectory(), name);
    if (!FileExists(path))
        path = JoinPath(GetCurrentDir(), name);
    wxString reason;
    std::unique_ptr<CLanguagePack> pack = CLanguagePack::Load(wxString::FromUTF8(path.c_str()), &reason);
    if (!pack) {
        ShowCriticalError(wxString::Format("Language Library Loading - %s - failed! \nCode returned is %d",
                                           wxString(name.c_str(), wxConvISO8859_1), 0));
        if (wxWindow* top = GetTopWindow())
            top->Close(true);
        return FALSE;
    }
    SetLanguagePack(std::move(pack));
    WriteProfileInt("GENERAL", "LastLanguage", n);
    WritePrivateProfileString("GENERAL", "LastLanguage", FormatC("%d", n + 1), CLanguageIni::Path());
    return TRUE;
}

void CZenthaApp::SetHelpFile(int n)
{
    CString name = CLanguageIni("HLP_DSP").GetValueAt(n) + ".htb";
    m_strHelpFilePath = JoinPath(GetProgramDirectory(), name);
    m_pHelp.reset();
}

void CZenthaApp::BuildLanguageMenu()
{
    auto* frame = GetMainWindow();
    wxMenuBar* bar = frame ? frame->GetMenuBar() : nullptr;
    if (!bar || bar->GetMenuCount() == 0)
        return;
    wxMenu* s = bar->GetMenu(0);

    // Take an earlier language submenu out of this menu before it is rebuilt.
    if (m_pLanguageMenu) {
        for (size_t i = 0; i < s->GetMenuItemCount(); ++i) {
            wxMenuItem* item = s->FindItemByPosition(i);
            if (item->GetSubMenu() == m_pLanguageMenu) {
                s->Destroy(item);
                if (i < s->GetMenuItemCount() && s->FindItemByPosition(i)->IsSeparator())
                    s->Destroy(s->FindItemByPosition(i));
                break;
            }
        }
        m_pLanguageMenu = nullptr;
    }

    for (int i = 0; i < 2 && s->GetMenuItemCount() > 1; ++i)
        s->Destroy(s->FindItemByPosition(1));
    size_t count2 = std::min<size_t>(2, s->GetMenuItemCount());
    s->InsertSeparator(count2);
    s->Insert(count2, ID_COMMAND_PANEL, PackText(60013));
    s->Insert(std::min<size_t>(1, s->GetMenuItemCount()), ID_COMM_SETTINGS, PackText(31083));

    int count = CLanguageIni("GENERAL").GetKeyCount("Language");
    m_pLanguageMenu = new wxMenu;
    CLanguageIni dll("DLL_DSP");
    CLanguageIni general("GENERAL");
    int added = 0;
    // Only 25 language commands exist, which also ends the walk when
    // the count includes keys that are not numbered captions.
    for (int k = 1; added < count && k <= ID_LANGUAGE_LAST - ID_LANGUAGE_FIRST + 1; ++k) {
        CString lib = dll.GetValue(FormatC("DLL_File%d", k));
        CString caption = general.GetValue(FormatC("Language%d", k));
        if (caption.IsEmpty())
            continue;
        wxString label = wxString::FromUTF8(caption.c_str());
        // The toolkit shows and binds a shortcut only in its own spelling
        // ("Ctrl+1"); "Ctrl + 1" would be dropped without a trace.
        if (added < 9)
            label += wxString::Format("\tCtrl+%d", added + 1);
        else if (added == 9)
            label += "\tCtrl+0";
        if (FileExists(JoinPath(GetProgramDirectory(), PackFileName(lib))))
            m_pLanguageMenu->AppendCheckItem(ID_LANGUAGE_FIRST + k - 1, label);
        ++added;
    }

    size_t last = s->GetMenuItemCount() > 0 ? s->GetMenuItemCount() - 1 : 0;
    s->InsertSeparator(last);
    s->Insert(last, wxID_ANY, PackText(60129), m_pLanguageMenu);
    bar->Refresh();
}

void CZenthaApp::ReloadLanguageResources()
{
    auto* frame = GetMainWindow();
    if (!frame)
        return;
    m_pLanguageMenu = nullptr; // it goes with the old menu bar
    frame->ApplyLanguageResources();
    BuildLanguageMenu();
    frame->UpdateActiveDocumentViews();
    g_pInstrument->m_ioModules.RefreshTexts();
    frame->SetPaneText(0, PackText(57345));
    const CString& name = g_pInstrument->m_strTypeName.IsEmpty() ? g_pInstrument->m_strModel : g_pInstrument->m_strTypeName;
    frame->UpdateStatusBar(g_pInstrument->m_strSerialNumber, name, GetWiringStatusText());
    frame->BuildCaptionMap();
}

void CZenthaApp::OnLanguage(wxCommandEvent& event)
{
    int n = event.GetId() - ID_LANGUAGE_FIRST;
    if (LoadLanguage(n)) {
        ReloadLanguageResources();
        SetHelpFile(n);
    }
}

void CZenthaApp::OnUpdateLanguage(wxUpdateUIEvent& event)
{
    event.Check(event.GetId() - ID_LANGUAGE_FIRST == GetProfileInt("GENERAL", "LastLanguage", 0));
}

void CZenthaApp::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (m_pCoverWnd && IsCoverTimeOver(m_timeCoverStart, CTime::GetCurrentTime())) {
        CCoverWnd* cover = m_pCoverWnd;
        m_pCoverWnd = nullptr;
        cover->Close();
    }
    if (CMainFrame* frame = GetMainWindow())
        frame->RefreshConnectionPane();
    // The RAM download dialog keeps its Download button itself.
}

void CZenthaApp::OnAppAbout(wxCommandEvent&)
{
    // Each command opens another box.
    auto* dlg = new CAboutDlg;
    m_pAboutDlg = dlg;
    if (!dlg->Create()) {
        m_pAboutDlg = nullptr;
        delete dlg;
        return;
    }
    dlg->Show();
}

void CZenthaApp::OnAppExit(wxCommandEvent&)
{
    if (wxWindow* top = GetTopWindow())
        top->Close();
}

void CZenthaApp::OnFileNew(wxCommandEvent&)
{
    if (m_pDocManager)
        m_pDocManager->CreateNewDocument();
}

void CZenthaApp::OnFileOpen(wxCommandEvent&)
{
    // Every Open makes a further document with its own window. The manager's
    // own opening would hand back the document already open on the name,
    // which here is only a title.
    if (!m_pDocManager || m_pDocManager->GetTemplates().IsEmpty())
        return;
    const wxString path = "slide000.dmb";
    auto* temp = static_cast<wxDocTemplate*>(m_pDocManager->GetTemplates().GetFirst()->GetData());
    wxDocument* doc = temp->CreateDocument(path, wxDOC_SILENT);
    if (!doc)
        return;
    doc->SetDocumentName(temp->GetDocumentName());
    if (!doc->OnOpenDocument(path)) {
        doc->DeleteAllViews();
        return;
    }
    m_pDocManager->AddFileToHistory(path);
}

void CZenthaApp::OnHelpCommand(wxCommandEvent& event)
{
    WinHelp(0, event.GetId() == ID_HELP_USING ? HELP_HELPONHELP : 0);
}

void CZenthaApp::WinHelp(unsigned long /*dwData*/, unsigned int /*nCmd*/)
{
    if (!m_bHelpAllowed) {
        m_bHelpAllowed = TRUE;
        return;
    }
    // Every request shows the book's contents.
    if (!FileExists(m_strHelpFilePath))
        return;
    if (!m_pHelp) {
        m_pHelp = std::make_unique<wxHtmlHelpController>();
        m_pHelp->AddBook(wxFileName(wxString::FromUTF8(m_strHelpFilePath.c_str())));
    }
    m_pHelp->DisplayContents();
}
