#pragma once
// The memory-file list of the connected instrument without its window: the
// directory answer turned into list lines and records, the summary fields,
// the marks and the selection, the buttons' enabling rule and the file
// operations. The dialog (memory/files/ui) derives from it and puts the
// state on its controls; tests drive it directly.
#include <map>
#include <vector>

#include "platform/CString.h"
#include "platform/Types.h"
#include "instrument/FlashSetup.h"

class wxWindow;
class CMainFrameState;

// Controls of template 276.
enum FlashMemoryControl {
    IDD_FLASH_MEMORY = 276,
    IDC_FM_OPEN = 1000,
    IDC_FM_TOGGLE = 1002,
    IDC_FM_DOWNLOAD = 1003,
    IDC_FM_NEW_FILE = 1004,
    IDC_FM_EN50160_USAGE = 1027,
    IDC_FM_LIST = 1029,
    IDC_FM_READ_SETUPS = 1030,
    IDC_FM_MODE_NOTICE = 1031,
    IDC_FM_REMAINING = 1032,
    IDC_FM_MMAVG_TIME = 1270,
    IDC_FM_READ_MODE = 1279,
    IDC_FM_CLOSE = 1447,
    IDC_FM_ERASE = 1466,
    IDC_FM_FULL = 31003,
    IDC_FM_USED_PERCENT = 31004,
    IDC_FM_LABEL_USAGE = 68,
    IDC_FM_LABEL_MMAVG = 69,
    IDC_FM_SIZE_TITLE = 113,
};

// Remaining recording time of byte-size instruments from the file setups:
// the rate table by file type, over the free memory. "------" when no file
// fills the memory (every rate 0); "0m" when a file's integration time is 0.
CString FormatRemainingTimeText(const std::vector<FlashFileRecord>& files, double usedKB, const CString& ramSize,
                                int harmonicFactor);
// F of the harmonics rate: 26, 32 or 50 by the release letter of the four
// harmonic families.
int HarmonicRateFactor();
// Memory size in kB of a size text ("2 MB", "512 kB", "None").
int MemorySizeKB(const CString& ramSize);
// "12.34" of a five-digit hundredths field ("01234").
CString UsageText(const CString& field);
// The time text of a number of seconds with the unit letters of string 326.
CString SecondsText(long seconds, const CString& units, char timeSep);
// A two-character identifier of digits and capital letters.
BOOL IsValidFileId(const CString& id);

class CFlashMemoryModel {
public:
    struct Line {
        CString text;   // comma fields 0..6, field 0 empty
        int check = 0;  // the mark (item data)
    };

    CFlashMemoryModel() = default;
    virtual ~CFlashMemoryModel() = default;

    // ---- members of the dialog ----
    double m_dUsedKB = 0;
    CString m_strRemainingTime;
    std::vector<FlashFileRecord> m_arrFiles;
    CString m_strEn50160Usage;
    CString m_strMmavgTime;
    CString m_strDirectory;
    BOOL m_bPanelMode = FALSE;
    CString m_strUsedPercent;

    std::vector<Line> m_lines;
    int m_nSelection = -1;

    // Percent-memory instruments: the directory gives shares in per cent and
    // the remaining time itself.
    static BOOL IsPercentMemoryInstrument();
    static BOOL IsEn50160Instrument();

    // The directory text in m_strDirectory into lines, records and summary.
    void LoadDirectory();
    // After the window exists: the start-up enabling of the dialog.
    void InitControls();
    void DeleteFileRecords();

    CString GetSelectedField(int n);
    CString GetCheckedFieldList(int n);
    int FindNextChecked(int start) const;
    FlashFileRecord* GetFileRecord(int index);

    void OnSelChangeFiles();
    void ToggleCurrentCheck();

    // ---- operations ----
    void EraseSelectedFile();
    void OnDownload();
    void OnOpenFile();
    void OnToggleFile();
    void OnNewFile();
    void OnReadModeSetup();
    void ReadFileSetups();
    CString FormatRemainingTime() const;
    // Timer 1 (every 5 s).
    void OnRefreshTimer();

    // ---- control state as the dialog last set it ----
    bool IsItemEnabled(int id) const;
    bool IsItemShown(int id) const;
    CString GetItemText(int id) const;

protected:
    // The window side; the defaults only keep the state above.
    virtual void EnableItem(int id, bool enable) { m_enabled[id] = enable; }
    virtual void ShowItem(int id, bool show) { m_shown[id] = show; }
    virtual void SetItemText(int id, const CString& text) { m_texts[id] = text; }
    // The members onto their controls, and the list redrawn.
    virtual void ShowMembers() {}
    // The modal question box (mode 4, question icon) after a beep.
    virtual BOOL AskQuestion(const CString& /*text*/) { return FALSE; }
    virtual void ShowLimitMessage(const CString& /*text*/) {}
    // The mode menu below button 1002: 1 or 2, 0 when dismissed.
    virtual int ChooseFileMode() { return 0; }
    // Opens the progress window of a queued job and starts the job.
    virtual void StartJobWindow(const CString& /*line2*/) {}
    // Opens the recording-file setup dialog in new-file mode.
    virtual void OpenNewFileDialog(const CString& /*title*/) {}
    virtual wxWindow* ModelWindow() { return nullptr; }

private:
    void RunQueuedCommand(int command, const CString& parameter, const CString& caption, const CString& line2);
    void OpenWaitWindow(const CString& line1, const CString& line2);
    CString RemainingTimeFromEntry(const CString& entry) const;

    std::map<int, bool> m_enabled;
    std::map<int, bool> m_shown;
    std::map<int, CString> m_texts;
    // Guard for the setup reading: ticks seen with nothing asked for.
    int m_nStalledTicks = 0;
    int m_nLastSetupsToRead = -1;
};
