#pragma once
// The upgrader's main dialog: port and baud, image, release, Download and
// Abort, and the handling of every reply and time-out of the step sequence.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include "loaders/tessaly/Settings.h"
#include "loaders/tessaly/TransferEngine.h"
#include "loaders/tessaly/UpgradeJob.h"

class wxComboBox;

namespace tessaly {

class CShadedProgressCtrl;

class CTessalyDlg : public wxDialog {
public:
    // commandLine: the image path the program was started with, or empty.
    explicit CTessalyDlg(const wxString& commandLine);
    ~CTessalyDlg() override;

    // Menu commands: 16 About, 100..109 the languages.
    void OnSysCommand(int id);
    // Exit: also Esc, the close box and the end of the session.
    void OnExit();
    // What Open does once the user chose a file.
    void ApplyChosenImage(const wxString& path);

    // For the tests.
    int GetStep() const { return m_nStep; }
    bool IsRunning() const { return m_bRunning; }
    // Whether the transfer's worker still runs: once it has ended, nothing
    // more is written to the port and no report is on its way.
    bool IsWorkerRunning() const;
    wxString GetStatus() const;
    wxMenu* GetDialogMenu() const { return m_pMenu; }
    CShadedProgressCtrl* GetProgress() const { return m_pProgress; }
    const wxString& GetImageName() const { return m_strImageName; }
    void ShowProgress();

    // Every reply time-out and fixed wait of a transfer, in milliseconds as
    // the step asks for it, passes through here; what it returns is waited.
    // Unset, the wait is as asked. The tests run the instrument's clock faster.
    std::function<int(int)> ScaleWait;

private:
    enum class End { Done, Failed, Cancelled };
    enum class Next { Stop, GoOn, Handled };
    struct Report;

    void OnInitDialog();
    void OpenConnection();
    void SelectInitialImage();
    void ShowImageSize();
    void RegisterImageFileType();
    void OnOpen(wxCommandEvent&);
    void OnDownload(wxCommandEvent&);
    void OnAbout(wxCommandEvent&);
    void OnMenuButton(wxCommandEvent&);
    void OnMenu(wxCommandEvent& event);
    void OnPortChange(wxCommandEvent&);
    void OnBaudChange(wxCommandEvent&);
    void OnClose(wxCloseEvent&);
    void OnIconize(wxIconizeEvent& event);

    void StartDownload();
    void Abort();
    void SendStep();
    void OnTransferEvent(bool timedOut);
    Next OnReply();
    int OnReplyTimeout();
    bool Repeat(int* result);
    bool FamilySwitch();
    // Fills the port combo with the COM ports that can be opened; when none
    // can, returns why, one line a port.
    wxString FillPortCombo();
    // Reopens the port for a transfer; when it cannot, says why and which device.
    bool ReopenPort();
    void StopTransfer(End end, const wxString& status = wxString());
    // Ends the transfer as failed and says what failed, on which port and
    // device, and where the instrument now stands.
    enum class Cause { ErrorAnswer, NoAnswer, Refused, LinkGone, Reopen, Incomplete };
    void FailTransfer(Cause cause, const std::string& detail = std::string());
    wxString SentStepName() const;
    void WaitThen(int ms, std::function<void()> then);
    int WaitMs(int ms) const;
    int ShowMessage(const wxString& text, unsigned id, long style);
    void SetStatus(const wxString& text);
    void SetDownloadText(const wxString& text);
    void LoadLanguage(int index);
    void SaveLanguage();

    static int OnTransferCallback(const TransferEvent* event, void* context);
    int OnEngineEvent(const TransferEvent& event);
    void HandleReport(const std::shared_ptr<Report>& report);
    void FinishReport(const std::shared_ptr<Report>& report);
    void CancelReports();

    CShadedProgressCtrl* m_pProgress = nullptr;
    wxComboBox* m_pPortCombo = nullptr;
    wxComboBox* m_pBaudCombo = nullptr;
    wxString m_strNewRelease;
    std::unique_ptr<CUpgradeJob> m_pJob;
    int m_nTransferMode = 1;
    uint32_t m_nProgressOffset = 0;
    wxString m_strImageName;
    wxString m_strImagePath;
    int m_nStep = 0;
    int m_nRepeats = 1;
    int m_nRetries = 8;
    bool m_bModbusFamily = false;
    bool m_bStep3ResendOnly = true;
    bool m_bContinue = false;
    int m_nBaudRate = 19200;
    std::string m_strReplySerialNumber;
    int m_nStepTimeout = 0;
    // The step of the frame last sent, how many data blocks went out, and
    // whether any did (from then on the instrument is partly programmed).
    int m_nSentStep = -1;
    int m_nBlocksSent = 0;
    int m_nBlocksAnswered = 0;
    // Bytes came for the frame now waiting that made no good frame.
    bool m_bDamaged = false;
    wxString m_strCaption;
    std::vector<std::string> m_astrLanguageFiles; // titles
    std::vector<std::string> m_astrLanguageNames; // file names
    std::string m_strLanguageDir;
    int m_nLanguageCount = 0;
    bool m_bRunning = false;
    int m_nLanguage = 0;
    std::unique_ptr<CTransferEngine> m_pEngine;
    std::unique_ptr<SerialConnectionParams> m_pConnection;
    wxMenu* m_pMenu = nullptr;
    bool m_bMinimised = false; // as the window manager last said

    // The worker's report waits until the dialog has handled it (or a fixed
    // wait after it has run out); Abort and Exit release it.
    std::mutex m_reportMutex;
    std::condition_variable m_reportCv;
    std::shared_ptr<Report> m_pReport;
    bool m_bClosing = false;
    std::string m_strLastReply;
    wxTimer m_waitTimer;
    std::function<void()> m_waitThen;
    std::shared_ptr<Report> m_pWaitingReport;
    std::shared_ptr<Report> m_pCurrentReport;
};

} // namespace tessaly
