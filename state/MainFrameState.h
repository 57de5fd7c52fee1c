#pragma once
// The program's long-lived state, owned by the main frame. This base class
// holds no window: the headless routines that act on the state (link, engine,
// job control, setup decoding) are its members, defined in their own folders,
// and reach windows only through the virtual hooks below, which the real
// frame implements and tests replace.
#include <atomic>
#include <map>
#include <set>
#include <vector>

#include "platform/CString.h"
#include "platform/CTime.h"
#include "platform/SharedWindowHost.h"
#include "state/ReportedValues.h"

class wxWindow;
class CAlarmWarnDlg;
class CProgressDlg;
class CLinkLostDlg;
class CDownloadProgressDlg;
class CConnectWaitDlg;
class CConnectionDlg;
class CCommandPanel;
class CInOutWaitDlg;
class CFlashMemoryDlg;
class CFlashSetupDlg;
class CProgrInstrDlg;
class CRamDownloadDlg;
class CMessageDlg;
class CInOutListDlg;
class CScheduleDlg;
class CCommSettingsDlg;
class CSocketEx;
class CNetConverter;
struct FlashFileRecord;

constexpr int COMMAND_COUNT = 331;
constexpr int QUEUE_CAPTION_COUNT = 20;
constexpr int PENDING_CODE_COUNT = 20;
constexpr int COM_PORT_SLOTS = 256;

class CMainFrameState : public CSharedWindowHost {
public:
    CMainFrameState();
    ~CMainFrameState() override;
    CMainFrameState(const CMainFrameState&) = delete;
    CMainFrameState& operator=(const CMainFrameState&) = delete;

    // ---- members, in the order the program declares them ----
    int m_nAnswerRetryCount = 0;
    // Shared with the adapter reset worker, hence atomic.
    std::atomic<void*> m_pConnectThread {nullptr};
    std::atomic<BOOL> m_bStopConnect {FALSE};
    std::atomic<BOOL> m_bConnecting {FALSE};
    BOOL m_bAppActive = FALSE;
    CStringArray m_astrTimeBandAnswer;
    CStringArray m_astrScheduleA;
    CStringArray m_astrScheduleB;
    int m_nTimeBandRecord = 0;
    int m_nScheduleFlag = 0;
    int m_nScheduleLine = 0;
    CString m_strComSection;
    CString m_strSerialNumberKey;
    CString m_strBaudKey;
    CString m_strParityKey;
    CString m_strDownloadPath;
    CString m_strDataPath;
    CString m_astrCommandText[COMMAND_COUNT];
    CString m_astrCommandDescr[COMMAND_COUNT];
    CString m_astrQueueCaption[QUEUE_CAPTION_COUNT];
    // Text of one step of a job; empty: the command's own text. Lets a job
    // send one command twice with different parameters.
    CString m_astrQueueText[QUEUE_CAPTION_COUNT];
    // Variable code -> short caption text (keyed by code: every user looks codes up).
    std::map<int, CString> m_mapCaptionIds;
    std::vector<int> m_anVariableDisplayOrder;
    int m_nComPort = 0;
    int m_nBaudIndex = 5;
    int m_nParity = 0;
    CAlarmWarnDlg* m_pAlarmWnd = nullptr;
    CProgressDlg* m_pProgressDlg = nullptr;
    CLinkLostDlg* m_pLinkLostDlg = nullptr;
    CDownloadProgressDlg* m_pDownloadProgressDlg = nullptr;
    CConnectWaitDlg* m_pConnectWaitDlg = nullptr;
    CConnectionDlg* m_pConnectionDlg = nullptr;
    CCommandPanel* m_pCommandPanel = nullptr;
    CInOutWaitDlg* m_pInOutWaitDlg = nullptr;
    CFlashMemoryDlg* m_pFlashMemoryDlg = nullptr;
    CFlashSetupDlg* m_pFlashSetupDlg = nullptr;
    BOOL m_bDownloadAbort = FALSE;
    int m_nResumeCommand = 0;
    char m_chDecimalSep = '.';
    int m_nPollPeriodMs = 1000;
    char m_chTimeSep = ':';
    char m_chDateSep = '/';
    // The settings state the two separators above were read at.
    unsigned long m_nSeparatorGeneration = 0;
    BOOL m_bSeparatorsRead = FALSE;
    CProgrInstrDlg* m_pProgrInstrDlg = nullptr;
    CRamDownloadDlg* m_pRamDownloadDlg = nullptr;
    CMessageDlg* m_pMessageDlg = nullptr;
    CInOutListDlg* m_pInOutListDlg = nullptr;
    BOOL m_bArchiveReadStarted = FALSE;
    BOOL m_bArchiveReadPending = FALSE;
    int m_nSlideOption = 0;
    BOOL m_bUserConfirmed = FALSE;
    int m_nCurrentOperation = -1;
    BOOL m_bLinkPaused = TRUE;
    CString m_strPendingText;
    BOOL m_bShowReadings = FALSE;
    BOOL m_bTransferBusy = FALSE;
    int m_anPendingCodes[PENDING_CODE_COUNT] = {};
    BOOL m_bPendingActive = FALSE;
    int m_nPendingIndex = 0;
    BOOL m_bMemoryListRequest = FALSE;
    int m_nMemoryListMode = 0;
    BOOL m_bKeepAlarmWnd = FALSE;
    BOOL m_bKeepAlarmWnd2 = FALSE;
    CString m_strDownloadItems;
    CString m_strDownloadKinds;
    CString m_strDownloadNames;
    CString m_strDownloadItem;
    CString m_strDownloadFile;
    CString m_strDownloadKind;
    CString m_strDownloadName;
    int m_nDownloadItem = 0;
    int m_nDownloadTotal = 0;
    int m_nDownloadBlock = 0;
    int m_nDownloadRetry = 0;
    BOOL m_bPanelRequest = FALSE;
    BOOL m_bSetupReadRequest = FALSE;
    int m_nBlockFormat = 0;
    BOOL m_bFileListRereadRequest = FALSE;
    BOOL m_bFlashDlgClosed = FALSE;
    BOOL m_bFlashRefresh = FALSE;
    BOOL m_bReadingFileSetups = FALSE;
    int m_nFileSetupsToRead = 0;
    BOOL m_bTimeBandReadRequest = FALSE;
    CString m_strFlashSetup;
    BOOL m_abEn50160Read[3] = {FALSE, FALSE, FALSE};
    BOOL m_bModbus = FALSE;
    BOOL m_bAsciiModbus = TRUE;
    BOOL m_bPortReopenPending = FALSE;
    BOOL m_bSerialLink = TRUE;
    CSocketEx* m_pSocketEx = nullptr;
    BOOL m_bTcpEnSett = FALSE;
    int m_nUserRetry = 5;
    BOOL m_bConnectRequested = FALSE;
    CString m_strTcpAddress;
    int m_nTcpPort = 3000;
    BOOL m_bLinkSettingsChanged = FALSE;
    CCommSettingsDlg* m_pCommSettingsDlg = nullptr;
    CNetConverter* m_pNetConverter = nullptr;
    BOOL m_bSkipConnectionDialog = FALSE;
    // A good answer came since the instrument was chosen: the link-lost
    // notice says "did not answer" until one has.
    BOOL m_bAnsweredSinceSelection = FALSE;
    int m_anComPorts[COM_PORT_SLOTS] = {};
    // The open schedule dialog; the dialog clears it when it closes.
    CScheduleDlg* m_pScheduleDlg = nullptr;

    // ---- settings and selection (main frame) ----
    void ReadDateTimeSeparators();
    void LoadSerialSettings();
    void SaveSerialSettings();
    void ClearPendingCodes();
    void AddPendingCode(int code);
    void ResetToolWindowPointers();
    int EnumerateComPorts();
    void SelectInstrument(const CString& serial, wxWindow* pParent);
    // Files a serial number as the connected instrument's (the last
    // instrument, the connection list's current one, the link's serial
    // number keys). Native links know it when the instrument is chosen;
    // Modbus only from the instrument's own identification answer.
    void StoreConnectedSerial(const CString& serial);
    void UpdateActiveDocumentIfPollPeriod(int seconds);
    // Ends an identification: most models stop for the read sequence, five
    // families go on polling with the setup reads pending.
    void CompleteIdentificationAndStop();
    void CompleteIdentificationAndPoll();

    // ---- command engine ----
    void FillCommandTable();
    void ChoosePollCommand();
    void ChooseFirstPollCommand(const CString& serial);
    BOOL BuildCaptionMap();
    void ClearCaptionMap();
    void ClearReadingTexts();
    void UseDecimalSeparator(char* text);
    void BlankReadingSigns();
    void OfferMemoryDownload();
    void PollClockForProgrammingDialog();
    void PollDataTypeForDownload();
    // Reads only the connected instrument, never the frame.
    static int InstrumentVariableToCode(int number);
    // Setup decoder: m_strSetupString of the instrument into settings keys
    // and members; the stored text becomes ";" + the decoded text.
    void DecodeSetupString();
    // One register's answer (its fields) as one setup item for the decoder;
    // empty fields change nothing.
    void DecodeSetupRegister(CString fields, CString prefix);
    // Which instrument each stored setup value belongs to.
    CReportedValues m_reportedValues;
    // Open the dialogs that wait for a setup read.
    void ShowInOutDialog();
    void ShowProgrammingDialog();
    void ShowTimeBandsDialog();
    // Small meters: a pulse-output or alarm-output index to a variable code
    // by the wiring mode; -1 for none.
    static int PulseOutputVariableToCode(int index);
    static int AlarmOutputVariableToCode(int index);

    // ---- link ----
    // Re-opens the local port with these settings; TRUE when a port is open.
    BOOL OpenSerialPort(int nBaudIndex, int nParity, int nPortIndex);
    // The link's part of closing the main window: the serial port, the
    // adapter reset worker.
    void CloseLinkOnClose();
    // Ends and joins the adapter reset worker, when one was started.
    void StopAdapterResetThread();
    void CheckTcpLink();
    BOOL ConnectTcp(CString address, int port);
    void CloseTcpLink(int unused);
    void ShowTransferRate();
    // Moves a requested one-shot operation into the next command; always 0.
    int TakeRequestedCommand();
    // One complete answer in g_strAnswer, for g_nCurrentCommand. Called only
    // from the link's step, whose guard keeps it from being re-entered.
    void DispatchAnswer();
    // Whether a good frame (STX..ETX and check byte) has the form of the
    // answer to g_nCurrentCommand; the link drops one that has not.
    BOOL AnswerFitsRequest(const CString& answer);

    // ---- job control ----
    void PrepareCommandQueue();
    // After PrepareCommandQueue: writes the job's commands and their captions
    // into the queue. A job longer than the queue is refused with a message;
    // the queue is then left empty and no job runs.
    BOOL SetQueuedCommands(const std::vector<int>& commands);
    // Releases the job's first step (once the progress dialog is shown).
    void StartQueuedJob();
    void AbortQueue();
    void EndOperation();
    void EndSpecialOperation();
    // A memory-area download step left unanswered (g_downloadEnd says which):
    // the user is told, then the download ends without a table or an erase.
    void EndUnansweredAreaDownload();
    void StopSearch();
    void BuildReadSequence();
    void OnLinkLost();
    void LearnReadingFormats();
    // Download block files (memory type 5). The path is empty when no safe
    // file name can be built from the instrument's serial number.
    CString DownloadBlockFilePath();
    BOOL DownloadFileContinues(const CString& path, const CString& line, const CString& code);
    // FALSE with the download still running: bad characters, ask again.
    // FALSE with the download ended: the file could not be written (the
    // user was told); do not ask again.
    BOOL SaveHexBlockToFile(int p);
    BOOL SaveTimedBlockToFile(int p, int q);
    // The rows the sample download being read has written: after its block
    // read got nothing it could take, the instrument gives the block it had
    // given again from its first record, and those rows are in the file.
    std::set<std::string> m_samplesRowsWritten;
    // Ends the download and tells the user that its file (empty: its name)
    // cannot be written.
    void StopDownloadForFile(const CString& path, int error);
    // A failure the user has to see (a refused job, a download file that
    // cannot be written).
    virtual void ShowLinkError(const CString& /*text*/) {}
    // Sets a text control (1164..1166) of the open memory-download notice.
    virtual void SetDownloadProgressText(int /*control*/, const CString& /*text*/) {}
    // Window side of the link.
    virtual void SetStatusPaneText(int /*pane*/, const CString& /*text*/) {}
    // The port-open failure box: beep, then the program's message box in
    // mode 3 (information icon, OK and Cancel hidden, 1447 shown), modal.
    virtual void ShowPortOpenFailure(const CString& /*text*/) {}
    // Closes the connecting notice m_pConnectWaitDlg when it is open.
    virtual void CloseConnectWaitDlg() {}
    // Sets the two lines (1192, 1193) of the open connecting notice.
    virtual void SetConnectWaitTexts(const CString& /*line1*/, const CString& /*line2*/) {}
    // Sets a text control (1078, 1079) of the open waiting window.
    virtual void SetAlarmWndText(int /*control*/, const CString& /*text*/) {}
    virtual void StepAlarmAnimation() {}
    // The open progress dialog: caption into 1078, bar to percent.
    virtual void SetProgressDlgStep(const CString& /*caption*/, int /*percent*/) {}
    virtual void CloseProgressDlg() {}
    // Opens the connection-lost notice (m_pLinkLostDlg).
    virtual void ShowLinkLostNotice() {}

    // ---- conversion of downloaded files ----
    // Closes the open progress window and opens the conversion's own
    // (template 1546, second line 61529, bar at 0, stop button hidden) over
    // the window a ConversionParent names, or the frame when it is not open.
    virtual void OpenConversionProgress(int /*parent*/) {}
    // Moves the open progress window's bar and repaints it.
    virtual void SetConversionProgress(int /*percent*/) {}
    // Shows the open progress window's stop button again; the window stays.
    virtual void EndConversionProgress() {}

    // ---- window hooks: the frame implements them, tests replace them ----
    virtual void UpdateStatusBar(const CString& /*serial*/, const CString& /*model*/, const CString& /*wiring*/) {}
    virtual void UpdateAutoDownloadCheck() {}
    virtual void ShowConnectionDialog() {}
    // Opens the connecting notice over pParent with its two text lines.
    virtual void ShowConnectWaitDialog(wxWindow* /*pParent*/, const CString& /*line1*/, const CString& /*line2*/) {}
    virtual void UpdateActiveDocumentViews() {}
    // The frame's own window, the parent of the windows it opens; none in tests.
    virtual wxWindow* GetFrameWindow() { return nullptr; }
    // Destroys the programming dialog, the RAM download dialog and the
    // command panel when open, and resets their pointers.
    virtual void CloseToolWindows() {}
    // The user has typed into a date or time field of the open programming
    // dialog (its m_bClockEdited).
    virtual BOOL IsProgrammingClockEdited() { return FALSE; }
    // Beeps and opens the modeless message (template 263, text in 1442) whose
    // confirmation opens the RAM download dialog.
    virtual void ShowMemoryDownloadOffer(const CString& /*message*/) {}
    // Sets the message bar's text (when there is one) and repaints it now.
    virtual void SetMessageBarText(const CString& /*text*/) {}
    // Closes the waiting window m_pAlarmWnd when it is open (its own Close,
    // which honours the keep flags).
    virtual void CloseAlarmWnd() {}
    // Opens a new waiting window (template 124) over pParent with its two
    // lines and keeps it in m_pAlarmWnd; one already open is taken down first.
    virtual void OpenAlarmWnd(wxWindow* /*pParent*/, const CString& /*line1*/, const CString& /*line2*/) {}
    // Closes the connection-lost notice m_pLinkLostDlg when it is open.
    virtual void CloseLinkLostDlg() {}
    // Closes the memory-download notice m_pDownloadProgressDlg when it is
    // open, as its Abort button does.
    virtual void CloseDownloadProgressDlg() {}
    // The open command panel refreshes its buttons.
    virtual void UpdateCommandPanelButtons() {}
    // The first view of the active document recomputes its scale.
    virtual void RecalcActiveViewScale() {}
    // The open programming dialog enables its controls by the phase-map mode.
    virtual void EnableProgrammingModeControls() {}
    // Writers of the EN50160 recording setups (memory/en50160/): the fields
    // of registers 0x99, 0xA9/0xF1 and 0xF2 into section "VELMORO". Virtual
    // so that decoder tests can record the calls.
    virtual void SaveVdropSetup(CString value);
    virtual void SaveMmavgSetup(CString& value);
    virtual void SaveWcapSetup(CString& value);
    // Tool-window openers called by the engine and the command panel.
    virtual void OpenConnectionDialog() {}
    virtual void OpenTimeBandsDialog() {}
    virtual void OpenInOutDialog() {}
    virtual void OpenRamSetupDialog() {}
    // The printer setup dialog (only with the printer option).
    virtual void DoPrinterSetup() {}
    // The harmonics memory dialog on the data text of the answer to its setup read.
    virtual void OpenHarmMemoryDialog(const CString& /*answerData*/) {}
    virtual void OpenProgrammingDialog() {}
    // Beeps and opens the message box (template 263, text in 1442) over the
    // progress dialog whose OK ends the refused job and opens the reset dialog.
    virtual void ShowRefusedStepMessage(const CString& /*text*/) {}
    // The open schedule dialog shows the line being sent (0 resets it).
    virtual void SetScheduleSendProgress(int /*line*/) {}
    // The instrument refused schedule line `line` (0-based) with `answer`;
    // the send has stopped.
    virtual void ScheduleSendFailed(int /*line*/, const CString& /*answer*/) {}

    // ---- memory download chain (download/) ----
    int m_nLastBlockNumber = 0;
    int m_nRawFilePos = 0;
    // How each item of the running download ended (its reason), for the
    // erase question at its end.
    std::vector<int> m_downloadItemEnds;
    void StartMemoryDownload(const CString& names, const CString& items, const CString& kinds);
    void DownloadNextMemoryItem(int reason);
    void EndMemoryDownload(int reason);
    void OfferMemoryAreaErase();
    void OnMemoryReadFirstBlock(const CString& answer);
    void OnMemoryReadNextBlock(const CString& answer);
    void AskBlockResend();
    void AbandonDownloadItem(int reason);
    BOOL BlockLengthMatches(const CString& answer);
    // Converts the finished item's raw file into its table; TRUE when every
    // record it read is in the table.
    BOOL ConvertDownloadedFile();
    // The conversion's save dialog, opening in `folder`: TRUE with the
    // chosen path, FALSE when the user cancels. `filter` is
    // "description|pattern|"; `confirmOverwrite` asks before a file is
    // replaced.
    virtual BOOL AskConversionOutputPath(const CString& /*folder*/, const CString& /*defaultName*/,
                                         const CString& /*extension*/, const CString& /*filter*/,
                                         BOOL /*confirmOverwrite*/, CString* /*path*/) { return FALSE; }
    // Windows of the download, named by who they are opened over.
    enum DownloadWindowParent {
        PARENT_MAIN_FRAME = 0,
        PARENT_FILE_LIST = 1,     // m_pFlashMemoryDlg
        PARENT_COMMAND_PANEL = 2, // m_pCommandPanel, the main frame when none is open
        PARENT_PROGRESS = 3,      // m_pProgressDlg, the main frame when none is open
        PARENT_DOWNLOAD_NOTICE = 4, // m_pDownloadProgressDlg, the main frame when none is open
    };
    // Makes and shows a progress window (template 1546) with this second
    // line and keeps it in m_pProgressDlg.
    virtual void OpenDownloadProgressDlg(int /*parent*/, const CString& /*line2*/) {}
    // The open progress window: lines, bar, next animation frame.
    virtual void SetDownloadProgressLines(const CString& /*line1*/, const CString& /*line2*/,
                                          const CString& /*line3*/) {}
    virtual void SetDownloadProgressBar(int /*percent*/) {}
    virtual void StepDownloadProgressAnimation() {}
    // The program's modal box with OK and Cancel and the exclamation icon
    // (after a beep when asked); TRUE for OK.
    virtual BOOL AskDownloadQuestion(int /*parent*/, const CString& /*text*/, const CString& /*caption*/,
                                     BOOL /*beep*/) { return FALSE; }
    // The program's modal message box with the exclamation icon.
    virtual void ShowDownloadMessage(int /*parent*/, const CString& /*text*/, const CString& /*caption*/) {}
    // The open recording-file list offers to erase its selected files.
    virtual void EraseSelectedFlashFiles() {}

    // ---- RAM download files (download/) ----
    // "<serial>.<type name>"; empty when either is not letters and digits.
    CString RamFileName(int memoryFileType);
    // The path of a RAM download file of that name: in the download folder,
    // or the file the user chose for the KDX 9200 and 7110 families. Empty
    // when there is no place for it.
    CString RamFilePath(const CString& name);
    CString RamFilePathForType(int memoryFileType);
    CString ReadLastKeyLine(const CString& name);
    BOOL ArchiveMatchesInstrument(const CString& name, const CString& expected);
    BOOL DownloadFileHasData(const CString& name);
    // FALSE when the file cannot be written: the download has been stopped.
    BOOL WriteEnergyFileHeader(const CString& name);
    BOOL WriteHarmonicsFileHeader(const CString& name);
    // One row from a taken answer (the frame from STX); RAM_ROW_* of
    // download/RamFiles.h.
    int WriteRamEnergyRow(const CString& frame);
    int WriteRamHarmonicsRow(const CString& frame);
    // The rows of a block of energy records (each after a " XX"); RAM_ROW_*.
    // A block without records touches no file.
    int AppendEnergyRecords(const CString& frame);
    // The open memory-download notice shows its next animation frame.
    virtual void StepDownloadNoticeAnimation() {}
    // Opens the memory-download notice (template 1547) over the parent with
    // the texts of its controls 1196, 1197 and 1198; m_pDownloadProgressDlg.
    virtual void OpenMemoryDownloadNotice(wxWindow* /*parent*/, const CString& /*line1196*/,
                                          const CString& /*line1197*/, const CString& /*button1198*/) {}
    // Opens the data-type dialog of the KDX 520 / 526 families (template 803)
    // over the command panel, or the main frame when none is open.
    virtual void OpenRamDataTypeDialog() {}
    // The open RAM download dialog shows the memory status again (after an
    // answer to "R94").
    virtual void ShowRamMemoryStatus() {}

    // ---- min/max archive (download/) ----
    // What a description or block answer of the archive led to.
    enum ArchiveStep {
        ARCHIVE_DONE = 0,       // taken: the chain goes on
        ARCHIVE_ASK_AGAIN = 1,  // holds what cannot be a value: ask for it again
        ARCHIVE_ENDED = 2,      // the read has been ended (nothing recorded, Cancel, Abort)
        ARCHIVE_FILE_ERROR = 3, // no file name or a failed write: the read was stopped, the user told
    };
    // The archive description (the payload of its answer): fills
    // g_pArchiveSetup and writes the header block unless the file already
    // continues the same archive. An ArchiveStep.
    int ReadArchiveDescription(const CString& payload);
    // One block answer of the archive (STX and ETX at those indexes of
    // `answer`) appended as record lines; an ArchiveStep.
    int WriteArchiveBlock(const CString& answer, int stx, int etx);
    // No streamed record, head or pair is cut open between two answers.
    static BOOL ArchiveBetweenRecords();

    // ---- file setups of the memory-file list (download/) ----
    // An answer to "R81_" while the list reads its files' setups.
    void StoreFlashFileSetup(const CString& answer);
    // The records of the open memory-file list, in list order; nullptr when
    // none is open.
    virtual std::vector<FlashFileRecord>* GetFlashFileRecords() { return nullptr; }
    // The open memory-file list shows the remaining recording time of its
    // records.
    virtual void ShowFlashRemainingTime() {}
    // The answer of "R80" (after EndOperation; a list closed meanwhile drops
    // it through m_bFlashDlgClosed first): loads the directory into the open
    // memory-file list or opens one, clears m_bFileListRereadRequest and runs
    // what waited for the directory (m_bMemoryListRequest, m_bFlashRefresh).
    virtual void ShowFlashDirectory(const CString& /*directory*/) {}
    // An "R81_" answer that no reading, download or header store took while
    // the memory-file list is open: the file's setup, shown read-only ("E001"
    // is told first).
    virtual void ShowFlashFileSetup(const CString& /*config*/) {}

    // The open programming dialog takes the instrument's date or time
    // ("dd/mm/yy", "hh:mm:ss": two-digit fields at 0, 3 and 6).
    virtual void SetProgrammingDate(const CString& /*fields*/) {}
    virtual void SetProgrammingTime(const CString& /*fields*/) {}
    // The open I/O module test notice shows its result (control 1221).
    virtual void SetInOutWaitText(const CString& /*text*/) {}
    // Opens an EN50160 page (0 voltage drops, 1 min/max/average, 2 waveform
    // capture) over the file list (fromFileList) or the main window / command
    // panel; with warn the frequency-range message goes over the new page.
    virtual void OpenEn50160Page(int /*index*/, BOOL /*fromFileList*/, BOOL /*warn*/) {}
    // Opens the module list in the given list mode (1: after a module setup read).
    virtual void OpenInOutListDialog(int /*listMode*/) {}
    // Opens the channel dialog of the module list on that template (band
    // layout for template 700).
    virtual void OpenChannelDialog(int /*templateId*/, BOOL /*bandLayout*/) {}
    // Opens the schedule dialog (template 31092) with m_astrScheduleA, the
    // lines to send m_astrScheduleB and the flag m_nScheduleFlag; it sets
    // m_pScheduleDlg and clears it when it closes.
    virtual void OpenScheduleDialog() {}
};

// The one main frame (the application's main window); nullptr before it
// exists and after it is gone.
CMainFrameState* GetMainFrame();
