#pragma once
// The voltage-drop page (template 278): nominal value, high and low
// thresholds in per cent and in volts (or kilovolts), kept in step while the
// user edits either form; integration time, window type and the EN50160
// standard limits. OK sends the whole setup, button 163 only what changed.
#include "memory/en50160/ui/En50160Pages.h"

constexpr int IDD_VDROP_SETUP = 278;
constexpr int IDC_VDROP_PARAMETER = 150;
constexpr int IDC_VDROP_FULL_SCALE = 151;
constexpr int IDC_VDROP_NOMINAL = 152;
constexpr int IDC_VDROP_NOMINAL_DEC = 1016;
constexpr int IDC_VDROP_NOMINAL_VOLTS = 153;
constexpr int IDC_VDROP_HIGH = 158;
constexpr int IDC_VDROP_HIGH_DEC = 1018;
constexpr int IDC_VDROP_HIGH_VOLTS = 159;
constexpr int IDC_VDROP_LOW = 156;
constexpr int IDC_VDROP_LOW_DEC = 1017;
constexpr int IDC_VDROP_LOW_VOLTS = 157;
constexpr int IDC_VDROP_INT_TIME = 162;
constexpr int IDC_VDROP_WINDOW_0 = 160;
constexpr int IDC_VDROP_WINDOW_1 = 161;
constexpr int IDC_EN50160_STANDARD = 1119;
constexpr int IDC_VDROP_PAGE = 154;
constexpr int IDC_VDROP_SEND_CHANGES = 163;
constexpr int IDC_VDROP_UNIT_FIRST = 1450; // 1450..1452

class CVdropSetupDlg : public CEn50160PageDlg {
public:
    // Reads the stored setup.
    CVdropSetupDlg();
    int TemplateId() const override { return IDD_VDROP_SETUP; }
    void SendSetup() override;

    CString m_strFullScale;
    CString m_strNominalVal, m_strNominalDec, m_strNominalVolts;
    CString m_strHighVal, m_strHighDec, m_strHighVolts;
    CString m_strLowVal, m_strLowDec, m_strLowVolts;
    CString m_strIntTime;
    int m_nWindowType = 0;
    BOOL m_bEn50160Standard = FALSE;
    BOOL m_bKilovolts = FALSE;

protected:
    int SelectorId() const override { return IDC_VDROP_PAGE; }
    UINT NameStringId() const override { return IDS_EN50160_VDROP_NAME; }
    bool OnInitDialog() override;

private:
    void UpdateData(bool fromControls);
    // The full scale in the page unit.
    double Limit() const;
    CString FormatVolts(double value) const;
    double NominalVolts() const;
    // Cuts a value text to three decimals; FALSE when it holds a refused character.
    bool CutValueText(CString& text);
    void PadMembers();
    CString BuildSetupText() const;
    void SaveToProfile();

    void UpdateNominalVolts();
    void UpdateHighVolts();
    void UpdateLowVolts();
    void OnChangePercent(wxCommandEvent& event);
    void OnChangeNominalVolts(wxCommandEvent& event);
    void OnChangeHighVolts(wxCommandEvent& event);
    void OnChangeLowVolts(wxCommandEvent& event);
    void OnKillFocusIntTime(wxFocusEvent& event);
    void OnEn50160Standard(wxCommandEvent& event);
    void OnSendChanges(wxCommandEvent& event);

    double m_dFullScale = 0;
};
