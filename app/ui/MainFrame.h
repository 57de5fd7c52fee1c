#pragma once
#include <memory>
// The main window: the MDI frame of the live readings, its toolbar and
// five-pane status bar, the link timer (10 ms) and the automatic-download
// timer (60 s), the menu and toolbar commands, and the window side of the
// program state it owns.
#include <functional>

#include <wx/docmdi.h>
#include <wx/timer.h>
#include <wx/wx.h>

#include "state/MainFrameState.h"
#include "platform/ui/PackDialog.h"
#include "link/ui/CommandPanel.h"
#include "link/ui/LinkTimerWx.h"

class CHotToolBar;

constexpr int STATUS_PANE_COUNT = 5;
// Where and how large the frame opens, whatever the settings hold.
constexpr int MAIN_FRAME_WIDTH = 1024;
constexpr int MAIN_FRAME_HEIGHT = 740;
// Dragging stops at this size.
constexpr int MAIN_FRAME_MIN_WIDTH = 640;
constexpr int MAIN_FRAME_MIN_HEIGHT = 500;
constexpr int ID_AUTO_DOWNLOAD_TIMER = 10;
constexpr int AUTO_DOWNLOAD_PERIOD_MS = 60000;

class CMainFrame : public wxDocMDIParentFrame, public CMainFrameState {
public:
    // The position and size asked for are not used: the frame opens at 0, 0
    // with 1024 x 740 pixels.
    CMainFrame(wxDocManager* manager, const wxString& title, const wxPoint& pos, const wxSize& size);
    ~CMainFrame() override;

    // FALSE when the toolbar, the status bar or accelerator table 2 could not
    // be made: start-up then ends.
    bool IsCreatedOk() const { return m_bCreated; }

    // ---- window side of the state's hooks ----
    void MessageDlgOpened(CMessageDlg* dlg) override;
    void MessageDlgClosed(CMessageDlg* dlg) override;
    void MessageDlgAnswered(int mode, bool accepted) override;
    void MessageDlgAfterOk(int mode) override;
    void ProgressDlgStopped(CProgressDlg* dlg) override;
    void ProgressDlgClosed(CProgressDlg* dlg) override;
    void UpdateStatusBar(const CString& serial, const CString& model, const CString& third) override;
    // Pane 4 follows the rate the serial link uses now (called when idle).
    void RefreshConnectionPane();
    void UpdateAutoDownloadCheck() override;
    void ShowConnectionDialog() override;
    void ShowConnectWaitDialog(wxWindow* pParent, const CString& line1, const CString& line2) override;
    wxWindow* GetFrameWindow() override { return this; }
    void UpdateActiveDocumentViews() override;
    void SetStatusPaneText(int pane, const CString& text) override;
    void ShowPortOpenFailure(const CString& text) override;
    void ShowLinkError(const CString& text) override;
    void SetDownloadProgressText(int control, const CString& text) override;
    void CloseConnectWaitDlg() override;
    void SetConnectWaitTexts(const CString& line1, const CString& line2) override;
    void SetAlarmWndText(int control, const CString& text) override;
    void StepAlarmAnimation() override;
    void SetProgressDlgStep(const CString& caption, int percent) override;
    void CloseProgressDlg() override;
    void OpenConversionProgress(int parent) override;
    void SetConversionProgress(int percent) override;
    void EndConversionProgress() override;
    void ShowLinkLostNotice() override;
    void CloseToolWindows() override;
    BOOL IsProgrammingClockEdited() override;
    void EnableProgrammingModeControls() override;
    void SetProgrammingDate(const CString& fields) override;
    void SetProgrammingTime(const CString& fields) override;
    void ShowMemoryDownloadOffer(const CString& message) override;
    void ShowRefusedStepMessage(const CString& text) override;
    void OpenEn50160Page(int index, BOOL fromFileList, BOOL warn) override;
    void OpenInOutListDialog(int listMode) override;
    void OpenChannelDialog(int templateId, BOOL bandLayout) override;
    void SetInOutWaitText(const CString& text) override;
    void OpenScheduleDialog() override;
    void SetScheduleSendProgress(int line) override;
    void ScheduleSendFailed(int line, const CString& answer) override;
    void SetMessageBarText(const CString& text) override;
    void CloseAlarmWnd() override;
    void OpenAlarmWnd(wxWindow* pParent, const CString& line1, const CString& line2) override;
    void CloseLinkLostDlg() override;
    void CloseDownloadProgressDlg() override;
    void UpdateCommandPanelButtons() override;
    void RecalcActiveViewScale() override;
    // Windows of the memory download (MainFrameDownload.cpp).
    void OpenDownloadProgressDlg(int parent, const CString& line2) override;
    void SetDownloadProgressLines(const CString& line1, const CString& line2, const CString& line3) override;
    void SetDownloadProgressBar(int percent) override;
    void StepDownloadProgressAnimation() override;
    BOOL AskDownloadQuestion(int parent, const CString& text, const CString& caption, BOOL beep) override;
    void ShowDownloadMessage(int parent, const CString& text, const CString& caption) override;
    BOOL AskConversionOutputPath(const CString& folder, const CString& defaultName, const CString& extension,
                                 const CString& filter, BOOL confirmOverwrite, CString* path) override;
    wxWindow* DownloadParentWindow(int parent);
    // Replaces the conversion's save dialog when set (tests): TRUE with the
    // chosen path.
    static std::function<BOOL(const CString& folder, const CString& defaultName, CString* path)>
        s_chooseConversionOutput;

    // ---- tool-window openers ----
    void OpenConnectionDialog() override;
    void OpenTimeBandsDialog() override;
    void OpenInOutDialog() override;
    void OpenRamSetupDialog() override;
    void DoPrinterSetup() override;
    void OpenHarmMemoryDialog(const CString& answerData) override;
    void OpenProgrammingDialog() override;
    // The RAM download dialog: template 150, or 1559 with the memory status
    // for the KDX 9200 and 7110 families (whose status is then read).
    void OpenRamDownloadDialog();
    void OpenRamDownloadDialog(int templateId);
    void OpenRamDataTypeDialog() override;
    void OpenMemoryDownloadNotice(wxWindow* parent, const CString& line1196, const CString& line1197,
                                  const CString& button1198) override;
    void StepDownloadNoticeAnimation() override;
    void ShowRamMemoryStatus() override;
    void OpenResetDialog();
    // The memory-file list and the recording-file setup (MainFrameMemoryFiles.cpp).
    void ShowFlashDirectory(const CString& directory) override;
    void ShowFlashFileSetup(const CString& config) override;
    std::vector<FlashFileRecord>* GetFlashFileRecords() override;
    void ShowFlashRemainingTime() override;
    void EraseSelectedFlashFiles() override;

    // "COM<n>/<baud>" on a serial link, the TCP address otherwise.
    CString GetConnectionText();
    // Sets a status pane's text (UTF-8 window text).
    void SetPaneText(int pane, const wxString& text);
    // Pane widths now: the fixed widths, grown to fit their texts.
    int m_anPaneWidths[STATUS_PANE_COUNT] = {};
    static constexpr int STATUS_PANE_MARGIN = 16;
    // Installs the language pack's menu, accelerators and icon; FALSE when
    // the pack has no accelerator table 2.
    bool ApplyLanguageResources();

    CHotToolBar* GetHotToolBar() { return m_pToolBar; }
    CLinkTimer& GetLinkTimer() { return m_linkTimer; }
    wxTimer& GetAutoDownloadTimer() { return m_autoDownloadTimer; }

    // ---- commands ----
    void OnConnection(wxCommandEvent& event);
    void OnInstrumentInfo(wxCommandEvent& event);
    void OnCommandPanel(wxCommandEvent& event);
    void OnCommSettings(wxCommandEvent& event);
    void OnPrinterSetup(wxCommandEvent& event);
    void OnAutoDownload(wxCommandEvent& event);
    void OnMemorySetup(wxCommandEvent&);
    void OnMemoryData(wxCommandEvent& event);
    void OnInputsOutputs(wxCommandEvent& event);
    void OnTimeBands(wxCommandEvent& event);
    // The command panel when it is open, else the main frame.
    wxWindow* CommandParent();
    void OnCaptureToggle(wxCommandEvent& event);

    // While the command panel is open this window takes no input but the
    // way out: its readings, its keys and every command but Exit are off,
    // while Exit (menu, toolbar) and the close box stay usable and close
    // the panel with the program.
    bool IsHeldByCommandPanel() const { return m_bHeldByPanel; }

protected:
    bool TryBefore(wxEvent& event) override;

private:
    void HoldForCommandPanel(bool hold);
    bool m_bHeldByPanel = false;
    // FALSE once the frame is being destroyed: handlers of windows that go
    // with it must not touch it then.
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
    bool OnCreate();
    bool CreateToolBar();
    void OnUpdateCommand(wxUpdateUIEvent& event);
    // The help text of "Memory data..." as the menu gave it; the reason
    // replaces it while the link keeps the command off.
    wxString m_strRamDataHelp;
    bool m_bRamDataHelpKept = false;
    void OnUpdateAutoDownload(wxUpdateUIEvent& event);
    void OnUpdateHelp(wxUpdateUIEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnActivateApp(wxActivateEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnClose(wxCloseEvent& event);
    void StorePosition();

    CHotToolBar* m_pToolBar = nullptr;
    CLinkTimer m_linkTimer;
    wxTimer m_autoDownloadTimer;
    bool m_bCreated = false;
};

CMainFrame* GetMainWindow();
