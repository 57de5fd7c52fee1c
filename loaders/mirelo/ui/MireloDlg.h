#pragma once
// Main dialog of the boot-mode loader and its download worker.
#include <atomic>
#include <functional>
#include <vector>
#include <future>
#include <memory>
#include <thread>

#include <wx/dialog.h>
#include <wx/thread.h>

#include "loaders/common/QuestionGate.h"
#include "loaders/common/SettingsFile.h"
#include "loaders/mirelo/BootDownload.h"
#include "loaders/mirelo/BootLoader.h"
#include "loaders/mirelo/LanguageTable.h"

class wxButton;
class wxChoice;
class wxGauge;
class wxMenu;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

extern std::atomic<bool> g_bRunning;
extern std::atomic<bool> g_bAbort;

enum {
    IDC_MR_COM_LABEL = 1001,
    IDC_MR_BAUD_LIST = 1002,
    IDC_MR_BAUD_LABEL = 1003,
    IDC_MR_COM_LIST = 1004,
    IDC_MR_OPEN = 1006,
    IDC_MR_DOWNLOAD = 1007,
    IDC_MR_EXIT = 1009,
    IDC_MR_CPU_LABEL = 1010,
    IDC_MR_CPU_LIST = 1011,
    IDC_MR_STATUS_LINE = 1012,
    IDC_MR_PROGRESS = 1013,
    IDC_MR_IMAGE_LINE = 1014,
    IDC_MR_COM_GROUP = 1015,
    IDC_MR_CPU_GROUP = 1016,
    IDC_MR_STATUS_GROUP = 1017,
    IDC_MR_MENU_BUTTON = 1018,
    IDM_MR_ABOUTBOX = 16,
    IDM_MR_LANGUAGE_BASE = 150,
};

struct MireloPaths {
    CString dataDir;      // language files
    CString settingsDir;  // mrl50417_settings.ini and the kernel files
};

class CMireloDlg : public wxDialog, public BootHost {
public:
    CMireloDlg(wxWindow* parent, const MireloPaths& paths, const CString& commandLineImage);
    ~CMireloDlg() override;

    void OnInitDialog();
    virtual int ShowBox(const CString& text, const CString& caption, long style);

    // BootHost, called by the worker.
    void SetStatusText(const CString& text) override;
    void SetProgress(int percent) override;
    void SetCaption(const CString& text) override;
    void ShowMessage(const CString& text, const CString& caption, BootIcon icon) override;
    // While the abort question is open the transfer waits here.
    bool AbortRequested() override
    {
        WaitWhileAsked();
        return g_bAbort;
    }
    void WaitWhileAsked() { m_gate.WaitWhileOpen(); }
    void BeginFlashChange() override { m_gate.BeginStep(); }
    void BeginToldFlashChange(const CString& told) override { m_gate.BeginToldStep(told); }
    void EndFlashChange() override { m_gate.EndStep(); }
    // For the tests: the worker waits for the answer to the abort question.
    bool IsWaitingForAnswer() const { return m_gate.WorkerWaiting(); }

    void SetWindowTexts();
    wxMenu* BuildDialogMenu();
    void OnDialogMenu(int id);
    // Sets the image as Open would.
    void ChooseImage(const CString& path);
    CString DeviceOfCom(const CString& comName);

    // The serial devices in COM order; tests replace it so no real port is touched.
    std::function<std::vector<CString>()> FindDevices;

    CBootLoader& Loader() { return m_loader; }
    CSettingsFile& Settings() { return m_settings; }
    const CLanguageTable& Texts() const { return m_texts; }
    const CString& ImagePath() const { return m_strImagePath; }
    int CpuType() const { return m_nCpuType; }
    bool Ended() const { return m_bEnded; }
    // TRUE once the download thread no longer touches this window.
    bool WorkerFinished() const { return m_bWorkerFinished; }
    // Stops the download thread and waits for it. A derived window calls it
    // in its own destructor, before this class's destructor changes the
    // object's type under a thread still showing its end through it.
    void WaitForWorker();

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
    friend unsigned BootDownloadThreadProc(CMireloDlg* dlg);
    void BuildControls();
    void OnCommand(wxCommandEvent& event);
    void OnChoice(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnOpen();
    void OnDownload();
    void EndIfIdle();
    void ApplyBaudLimit();
    void UpdateKernelPath();
    void EnableInputs(bool enable);
    void WriteAssociation();
    void FinishDownload();

    MireloPaths m_paths;
    CSettingsFile m_settings;
    CLanguageTable m_texts;
    CBootLoader m_loader;
    CString m_strTitle;
    CString m_strImagePath;
    CString m_strKernelPath;
    CString m_strPortName;
    CString m_strBaud;
    int m_nBaud = 9600;
    int m_nCpuType = 0;
    int m_nLanguage = 1;
    std::thread m_worker;
    std::atomic<bool> m_bWorkerFinished{true};
    CQuestionGate m_gate;
    bool m_bEnded = false;

    wxStaticBox* m_pComGroup = nullptr;
    wxStaticBox* m_pCpuGroup = nullptr;
    wxStaticBox* m_pStatusGroup = nullptr;
    wxStaticText* m_pComLabel = nullptr;
    wxStaticText* m_pBaudLabel = nullptr;
    wxStaticText* m_pCpuLabel = nullptr;
    wxChoice* m_pComList = nullptr;
    wxChoice* m_pBaudList = nullptr;
    wxChoice* m_pCpuList = nullptr;
    wxTextCtrl* m_pImageLine = nullptr;
    wxTextCtrl* m_pStatusLine = nullptr;
    wxGauge* m_pProgress = nullptr;
    wxButton* m_pOpen = nullptr;
    wxButton* m_pDownload = nullptr;
    wxButton* m_pExit = nullptr;
};

unsigned BootDownloadThreadProc(CMireloDlg* dlg);

// The image path of the command line: the arguments joined, quotes removed.
CString ImageFromCommandLine(int argc, const char* const* argv);
