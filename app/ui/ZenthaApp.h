#pragma once
#include <functional>
#include <memory>

#include <wx/wx.h>
#include <wx/docview.h>
#include <wx/html/helpctrl.h>
#include <wx/snglinst.h>

#include "platform/CString.h"
#include "platform/CTime.h"

class CMainFrame;
class IDialUpService;
class CCoverWnd;
class CAboutDlg;

// Command ids the framework handles.
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_HELP_INDEX = 57666;
constexpr int ID_HELP_USING = 57668;
constexpr int ID_HELP = 57670;
constexpr int ID_CONTEXT_HELP = 57669;
constexpr int ID_LANGUAGE_FIRST = 32810;
constexpr int ID_LANGUAGE_LAST = 32834;

class CZenthaApp : public wxApp {
public:
    CZenthaApp();
    ~CZenthaApp() override;

    bool OnInit() override;
    int OnExit() override;

    BOOL InitInstance();
    BOOL IsAnotherInstanceRunning();
    BOOL LoadLanguage(int n);
    void SetHelpFile(int n);
    void BuildLanguageMenu();
    void ReloadLanguageResources();
    void WinHelp(unsigned long dwData, unsigned int nCmd);

    // Shows a start-up failure; replaceable so tests can read the text.
    static std::function<void(const wxString& text, const wxString& caption)> s_criticalErrorHook;

    wxMenu* m_pLanguageMenu = nullptr;
    CString m_strHelpFilePath;
    // The splash window while it is shown; cleared when it goes.
    CCoverWnd* m_pCoverWnd = nullptr;
    // The about box opened last; cleared when any about box closes.
    CAboutDlg* m_pAboutDlg = nullptr;
    CTime m_timeCoverStart;
    CString m_strTitle;
    BOOL m_bHelpAllowed = TRUE;

    wxDocManager* GetDocManager() { return m_pDocManager; }

private:
    // After the toolkit's idle work: the splash's timed close and the RAM
    // download dialog's start button.
    void OnIdle(wxIdleEvent& event);
    void OnLanguage(wxCommandEvent& event);
    void OnUpdateLanguage(wxUpdateUIEvent& event);
    void OnAppAbout(wxCommandEvent& event);
    void OnAppExit(wxCommandEvent& event);
    void OnHelpCommand(wxCommandEvent& event);
    void OnFileNew(wxCommandEvent& event);
    void OnFileOpen(wxCommandEvent& event);

    wxDocManager* m_pDocManager = nullptr;
    std::unique_ptr<wxSingleInstanceChecker> m_pInstanceChecker;
    std::unique_ptr<wxHtmlHelpController> m_pHelp;
    // The dial-up service of the three exported functions, while running.
    std::unique_ptr<IDialUpService> m_pDialUp;
};

wxDECLARE_APP(CZenthaApp);
