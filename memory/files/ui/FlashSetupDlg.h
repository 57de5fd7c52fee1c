#pragma once
// The recording setup of one memory file (template 277): shown read-only
// for an "R81_" answer, or composed for a new file and sent as "W95=".
// Modeless over the memory-file list; the main frame's m_pFlashSetupDlg
// points at it while it is open.
#include <wx/choice.h>

#include "platform/ui/PackDialog.h"
#include "memory/files/RecordingFileConfig.h"

class CTestListBox;

enum FlashSetupControl {
    IDD_FLASH_SETUP = 277,
    IDC_FS_SELECT_ALL = 1000,
    IDC_FS_FILE_TYPE = 1001,
    IDC_FS_CLEAR_ALL = 1002,
    IDC_FS_SECONDS = 1003,
    IDC_FS_VARIABLES = 1007,
    IDC_FS_INTERVAL = 1008,
    IDC_FS_CLOCK_MODE = 1016,
    IDC_FS_UNIT = 1172,
    IDC_FS_FLAG = 1424,
    IDC_FS_CLOSE = 1447,
    IDC_FS_START_NOW = 78,
    IDC_FS_STOP_NOW = 79,
};

class CFlashSetupDlg : public CPackDialog {
public:
    explicit CFlashSetupDlg(const CString& config);
    ~CFlashSetupDlg() override;

    // Builds template 277 over the parent and shows it.
    bool Create(wxWindow* parent);

    CString m_strConfig;
    CString m_strTitle;
    BOOL m_bViewOnly = TRUE;
    int m_nFlag = 0;
    CString m_strIntegrationTime;
    int m_bClockMode = 0;
    CString m_strUnit;
    CString m_astrStart[6];
    CString m_astrStop[6];

    CTestListBox* GetVariableList() { return m_lstVariables; }
    // Handlers (public for the tests, which drive the controls' events).
    void OnSelchangeFileType();
    void OnClose();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;

private:
    void UpdateTypeControls();
    void ShowIntegrationTime();
    void FillVariableList();
    void EnableDateFields();
    void ShowMembers();
    void ReadMembers();
    void SetNow(CString fields[6]);
    void OnButton(wxCommandEvent& event);
    void OnCheck(wxCommandEvent& event);
    void OnDateText(wxCommandEvent& event);
    int CurrentFileType() const;

    wxChoice* m_cbInterval = nullptr;
    wxChoice* m_cbFileType = nullptr;
    CTestListBox* m_lstVariables = nullptr;
    int m_nConfigType = 0;
    bool m_bShowing = false;
};

// Opens the setup dialog over the memory-file list: view mode for an
// "R81_" answer, new-file mode with the default configuration.
CFlashSetupDlg* OpenFlashSetupDialog(const CString& config, const CString& title, BOOL viewOnly, wxWindow* parent);
