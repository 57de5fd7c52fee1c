#pragma once
// Main dialog of the flash client and its worker thread.
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/thread.h>

#include "loaders/common/QuestionGate.h"
#include "loaders/common/SettingsFile.h"
#include "loaders/vardok/BdmLink.h"
#include "loaders/vardok/FlashDownload.h"
#include "loaders/vardok/VardokTexts.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxGauge;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

// State shared by the dialog and the worker: each is written by one side and
// polled by the other.
extern std::atomic<int> g_nFlashState;       // 1 idle, 2 detect, 3 download
extern std::atomic<bool> g_bStopWorker;
extern std::atomic<bool> g_bBusy;
extern std::atomic<bool> g_bTypeDetected;
extern std::atomic<bool> g_bEraseCheck;
extern std::atomic<bool> g_bWriteCheck;
extern std::atomic<bool> g_bAbortRequest;
extern std::atomic<int> g_nPercent;

enum {
    IDC_OPEN = 2,
    IDC_DOWNLOAD = 3,
    IDC_ABOUT = 4,
    IDC_LPT_LABEL = 1001,
    IDC_LPT_LIST = 1002,
    IDC_PORT_GROUP = 1003,
    IDC_FILE_LABEL = 1005,
    IDC_FILE_NAME = 1006,
    IDC_FROM_LIST = 1007,
    IDC_ERASE_CHECK = 1008,
    IDC_WRITE_CHECK = 1009,
    IDC_FROM_DETECT = 1010,
    IDC_FROM_LABEL = 1011,
    IDC_BDM_POWER = 1012,
    IDC_BDM_STATUS = 1013,
    IDC_PROGRESS = 1014,
    IDC_STATUS_LINE = 1015,
    IDC_UPLOAD_GROUP = 1017,
    IDC_STATUS_GROUP = 1018,
    IDC_EXIT = 1019,
    IDC_MENU_BUTTON = 1020,
    IDM_ABOUTBOX = 16,
    IDM_LANGUAGE_FIRST = 150,
};

constexpr int kLanguageSlots = 15;

// Where the program's files are; the folders of an installation unless a
// test points them elsewhere.
struct VardokPaths {
    CString dataDir;      // language files
    CString settingsDir;  // vardok.ini, cipsel.ini
};

class CVardokDlg : public wxDialog, public FlashHost {
public:
    // io: the parallel port the cable is on (not owned).
    CVardokDlg(wxWindow* parent, PortIo* io, const VardokPaths& paths);
    ~CVardokDlg() override;

    // Start-up from the language files to the worker's start.
    void OnInitDialog();

    // Message box on the UI thread; returns wxOK or wxCANCEL. Tests override it.
    virtual int ShowBox(const CString& text, const CString& caption, long style);

    // FlashHost, called by the worker.
    void SetStatusText(const CString& text) override;
    void SetProgress(int percent) override;
    void ShowMessage(const CString& text, const CString& caption, BoxIcon icon) override;
    bool StopRequested() override { return g_bStopWorker; }
    bool AbortRequested() override { return g_bAbortRequest; }
    void WaitForAnswer() override { m_gate.WaitWhileOpen(); }
    void BeginFlashChange() override { m_gate.BeginStep(); }
    void EndFlashChange() override { m_gate.EndStep(); }
    // For the tests: the worker waits for the answer to the stop question.
    bool IsWaitingForAnswer() const { return m_gate.WorkerWaiting(); }

    // Loads a language file and puts its texts on the controls.
    void LoadUiTexts(const CString& fileName);
    void ShowBdmStatus(int status);

    CBdmLink& Link() { return m_link; }
    CSettingsFile& Settings() { return m_settings; }
    const CVardokTexts& Texts() const { return m_texts; }
    const CStringArray& LanguageSlots() const { return m_languages; }
    CString MapPath() const;
    bool Ended() const { return m_bEnded; }
    wxMenu* BuildDialogMenu();
    void OnDialogMenu(int id);
    void OnOpen();
    // Sets the memory-map file as Open would.
    void ChooseMapFile(const CString& path);

    // Runs f on the UI thread and waits for it; directly when already there.
    template <class F>
    auto OnUi(F f) -> decltype(f())
    {
        if (wxThread::IsMain())
            return f();
        auto task = std::make_shared<std::packaged_task<decltype(f())()>>(std::move(f));
        auto result = task->get_future();
        CallAfter([task] { (*task)(); });
        return result.get();
    }

private:
    friend unsigned FlashThreadProc(CVardokDlg* dlg);
    void BuildControls();
    void ApplyTexts();
    void SetTextIfDiffers(wxWindow* w, const CString& text);
    void OnCommand(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnExit();
    void OnDownload();
    void OnWorkerDone();
    void WorkerPassEnd();
    void RunDownload();
    // Text 37 and what stopping now leaves in the flash.
    CString StopQuestion() const;
    // Asks the stop question once the flash is between two steps; the worker
    // waits for the answer. OK sets flag.
    bool AskStop(std::atomic<bool>& flag);

    CBdmLink m_link;
    CSettingsFile m_settings;
    CVardokTexts m_texts;
    VardokPaths m_paths;
    CString m_strMapPath;
    CStringArray m_languages;
    std::thread m_worker;
    std::atomic<bool> m_bWorkerFinished{false};
    // The port (its base) on which the worker detected the type the list
    // shows; 0 when the user chose the type by hand or none was detected.
    std::atomic<int> m_nTypePort{0};
    // What the flash holds, kept by the running download.
    FlashState m_flashState;
    CQuestionGate m_gate;
    bool m_bEnded = false;
    // Being destroyed: nobody is left to read a box.
    std::atomic<bool> m_bClosing{false};

    wxStaticBox* m_pPortGroup = nullptr;
    wxStaticBox* m_pUploadGroup = nullptr;
    wxStaticBox* m_pStatusGroup = nullptr;
    wxStaticText* m_pLptLabel = nullptr;
    wxStaticText* m_pFileLabel = nullptr;
    wxStaticText* m_pFromLabel = nullptr;
    wxChoice* m_pLptList = nullptr;
    wxChoice* m_pFromList = nullptr;
    wxTextCtrl* m_pFileName = nullptr;
    wxTextCtrl* m_pBdmStatus = nullptr;
    wxTextCtrl* m_pBdmPower = nullptr;
    wxTextCtrl* m_pStatusLine = nullptr;
    wxCheckBox* m_pEraseCheck = nullptr;
    wxCheckBox* m_pWriteCheck = nullptr;
    wxCheckBox* m_pFromDetect = nullptr;
    wxGauge* m_pProgress = nullptr;
    wxButton* m_pOpen = nullptr;
    wxButton* m_pDownload = nullptr;
    wxButton* m_pAbout = nullptr;
    wxButton* m_pExit = nullptr;
};

unsigned FlashThreadProc(CVardokDlg* dlg);

// About box, its text from line 42 and caption from line 10.
class CVardokAboutDlg : public wxDialog {
public:
    CVardokAboutDlg(wxWindow* parent, const CVardokTexts& texts);
};
