#pragma once
// The waveform-capture page (template 31010): the trigger's nominal value
// and thresholds per channel (voltage or current, or both in the
// two-channel layout), the periods recorded around the trigger and the
// samples per period. OK sends the setup, button 163 only when it changed.
#include "memory/en50160/WcapSetup.h"
#include "memory/en50160/ui/En50160Pages.h"

constexpr int IDD_WCAP_SETUP = 31010;
constexpr int IDC_WCAP_CHANNEL = 150;
constexpr int IDC_WCAP_FULL_SCALE = 151;
constexpr int IDC_WCAP_NOMINAL = 152;
constexpr int IDC_WCAP_NOMINAL_DEC = 1016;
constexpr int IDC_WCAP_NOMINAL_TEXT = 153;
constexpr int IDC_WCAP_PAGE = 154;
constexpr int IDC_WCAP_WAVE_BEFORE = 155;
constexpr int IDC_WCAP_LOW = 156;
constexpr int IDC_WCAP_LOW_DEC = 1017;
constexpr int IDC_WCAP_LOW_LEVEL = 157;
constexpr int IDC_WCAP_HIGH = 158;
constexpr int IDC_WCAP_HIGH_DEC = 1018;
constexpr int IDC_WCAP_HIGH_LEVEL = 159;
constexpr int IDC_WCAP_WAVE_AFTER = 160;
constexpr int IDC_WCAP_SAMPLES = 161;
constexpr int IDC_WCAP_NOMINAL_A = 162;
constexpr int IDC_WCAP_NOMINAL_DEC_A = 1019;
constexpr int IDC_WCAP_SEND_CHANGES = 163;
constexpr int IDC_WCAP_NOMINAL_TEXT_A = 164;
constexpr int IDC_WCAP_HIGH_A = 165;
constexpr int IDC_WCAP_HIGH_DEC_A = 1020;
constexpr int IDC_WCAP_HIGH_LEVEL_A = 166;
constexpr int IDC_WCAP_LOW_A = 167;
constexpr int IDC_WCAP_LOW_DEC_A = 1021;
constexpr int IDC_WCAP_LOW_LEVEL_A = 168;
constexpr int IDC_WCAP_FULL_SCALE_A = 169;
constexpr int IDC_WCAP_TRIGGER_LABEL = 1444;
constexpr int IDC_WCAP_COLUMN_1 = 1455;
constexpr int IDC_WCAP_COLUMN_2 = 1456;
constexpr int IDC_WCAP_LABEL_FIRST = 1486; // 1486..1497

class CWcapSetupDlg : public CEn50160PageDlg {
public:
    // Reads the stored setup.
    CWcapSetupDlg();
    int TemplateId() const override { return IDD_WCAP_SETUP; }
    void SendSetup() override;

    CString m_strNominal, m_strNominalDec, m_strHighThreshold, m_strHighThresholdDec;
    CString m_strLowThreshold, m_strLowThresholdDec;
    CString m_strNominalA, m_strNominalDecA, m_strHighThresholdA, m_strHighThresholdDecA;
    CString m_strLowThresholdA, m_strLowThresholdDecA;
    CString m_strNominalText, m_strNominalTextA;
    CString m_strHighLevelText, m_strLowLevelText, m_strHighLevelTextA, m_strLowLevelTextA;
    CString m_strFullScaleText, m_strFullScaleTextA;
    CString m_strWaveBefore, m_strWaveAfter, m_strIntTime;
    BOOL m_bEn50160Standard = FALSE;
    int m_nWcapMode = 3;
    int m_nSampleNr = 0;
    int m_nValueWidth = 0, m_nValueDecimals = 0, m_nUnitExponent = 0;
    int m_nFullScaleIntDigits = 1, m_nFullScaleDecDigits = 3;
    float m_fFullScale = 0, m_fFullScaleA = 0;
    BOOL m_bTwoChannel = FALSE;

    // The register text after "WF2=" for that function code (3 or 4).
    CString BuildWcapPayload(int mode);

protected:
    int SelectorId() const override { return IDC_WCAP_PAGE; }
    UINT NameStringId() const override { return IDS_EN50160_WCAP_NAME; }
    bool PrepareSwitch(En50160Page target) override;
    bool OnInitDialog() override;
    void OnCancel() override { EnableParentAndDestroy(this); }

private:
    // One column of value fields: the first (single layout, or voltage) or
    // the current column.
    struct Column {
        CString* nominal;
        CString* nominalDec;
        CString* high;
        CString* highDec;
        CString* low;
        CString* lowDec;
        CString* nominalText;
        CString* highLevel;
        CString* lowLevel;
        float* fullScale;
        bool current;
    };
    Column FirstColumn();
    Column CurrentColumn();

    void UpdateData(bool fromControls);
    WcasDigits Digits() const;
    void SetDigits(const WcasDigits& digits);
    void LoadWcasDigits(int mode);
    // The format of a first-column field: voltage in modes 3 and 5.
    bool FirstColumnIsVoltage() const { return m_nWcapMode == 3 || m_nWcapMode == 5; }
    // The digits a column's conversions use (the format's, when valid).
    WcasDigits ColumnDigits(const Column& column, bool voltage) const;
    float VoltageFullScale() const;
    void NormalizeFieldWidths();
    void SaveFields();
    void SetupSingleChannelLayout();
    void SetupTwoChannelLayout();
    void SetLabelLetter(int id, int offset, char letter);
    void CopyLabel(int to, int from, const char* what, const char* with);
    void SetLimit(int id, int length);

    void ChangeNominal(Column column);
    void ChangeNominalText(Column column);
    void ChangeHighThreshold(Column column);
    void ChangeLowThreshold(Column column);
    // A level text written into its field gives the per-cent back; a level
    // that the per-cent in the fields already gives keeps that per-cent.
    void ChangeHighLevelText(Column column);
    void ChangeLowLevelText(Column column);
    void OnChangeHighLevelText(wxCommandEvent& event);
    void OnChangeLowLevelText(wxCommandEvent& event);
    void OnChangeNominal(wxCommandEvent& event);
    void OnChangeHighThreshold(wxCommandEvent& event);
    void OnChangeLowThreshold(wxCommandEvent& event);
    void OnSelchangeChannel(wxCommandEvent& event);
    void SelectChannel();
    void OnSelchangeSampleNr(wxCommandEvent& event);
    void OnKillfocusWaveBefore(wxFocusEvent& event);
    void OnKillfocusWaveAfter(wxFocusEvent& event);
    void OnEn50160Standard(wxCommandEvent& event);
    void OnSendIfChanged(wxCommandEvent& event);
    // Whether the fields differ from the stored keys (compared as numbers).
    bool FieldsDifferFromStored();
    void WriteTwoChannelKeys();
};
