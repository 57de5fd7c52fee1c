#pragma once
// The min/max/average page (template 281): averaging time, TRMS count,
// memory type, start delay and up to ten of the 26 variables the wiring mode
// offers. OK and button 163 send the setup.
#include "memory/en50160/ui/En50160Pages.h"

constexpr int IDD_MMAVG_SETUP = 281;
constexpr int IDC_MMAVG_PAGE = 1016;
constexpr int IDC_MMAVG_AVG_TIME = 1017;
constexpr int IDC_MMAVG_MEMORY_TYPE = 1018;
constexpr int IDC_MMAVG_DELAY_H = 1019;
constexpr int IDC_MMAVG_DELAY_MIN = 1020;
constexpr int IDC_MMAVG_TRMS = 1045;
constexpr int IDC_MMAVG_FRAME = 1046;
constexpr int IDC_MMAVG_SEND = 163;
constexpr int IDC_MMAVG_STANDARD = 1119;

class CMmavgSetupDlg : public CEn50160PageDlg {
public:
    // Reads the stored setup.
    CMmavgSetupDlg();
    int TemplateId() const override { return IDD_MMAVG_SETUP; }
    void SendSetup() override;
    int CountSelectedVariables() const;

    CString m_strAvgTime;
    CString m_strStartDelayH, m_strStartDelayMin;
    CString m_strTrms;
    int m_abVariable[MMAVG_VARIABLE_COUNT] = {};
    BOOL m_bEn50160Standard = FALSE;
    CString m_strParam, m_strMemoType, m_strWMode, m_strVarFlags;
    int m_nMemoryType = 0;

protected:
    int SelectorId() const override { return IDC_MMAVG_PAGE; }
    UINT NameStringId() const override { return IDS_EN50160_MMAVG_NAME; }
    bool OnInitDialog() override;

private:
    void UpdateData(bool fromControls);
    void ArrangeVariableCheckBoxes();
    // FALSE when a value does not fit its field (the user was told).
    BOOL BuildSetupText(CString* text);
    void SaveToProfile();

    void OnCheckVariable(wxCommandEvent& event);
    void OnEn50160Standard(wxCommandEvent& event);
    void OnChangeAvgTimeOrTrms(wxCommandEvent& event);
    void OnChangeStartDelay(wxCommandEvent& event);
    void OnSelchangeMemoryType(wxCommandEvent& event);
    void OnSend(wxCommandEvent& event);
};
