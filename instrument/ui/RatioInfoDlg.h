#pragma once
// What the instrument will measure at full scale on the primary side with
// the transformer ratios just entered: line and phase voltage, current and
// the two powers (template 286, modeless).
#include "platform/CString.h"
#include "platform/ui/PackDialog.h"

constexpr int IDD_RATIO_INFO = 286;
constexpr int IDC_RATIO_VOLTAGE = 1454;
constexpr int IDC_RATIO_PHASE_POWER = 1449;
constexpr int IDC_RATIO_CURRENT = 1452;
constexpr int IDC_RATIO_PHASE_VOLTAGE = 1453;
constexpr int IDC_RATIO_POWER = 1451;
constexpr int IDC_RATIO_VOLTAGE_LABEL = 1444;
constexpr int IDC_RATIO_PHASE_LABEL = 1445;
constexpr int IDC_RATIO_POWER_LABEL = 1447;

class CRatioInfoDlg : public CPackDialog {
public:
    CRatioInfoDlg(float ctRatio, float vtRatio, float currentFullScale, float voltageFullScale);
    // The caller allocates the dialog, creates it over itself and shows it;
    // the window owns itself from then on.
    bool Create(wxWindow* parent) { return CreateFromTemplate(IDD_RATIO_INFO, parent); }

    // The five texts, without a window (the dialog sets them on its controls).
    void ComputeTexts();

    float m_fCtRatio;
    float m_fVtRatio;
    float m_fCurrentFullScale;
    float m_fVoltageFullScale;
    CString m_strVoltage;
    CString m_strPhasePower;
    CString m_strCurrent;
    CString m_strPhaseVoltage;
    CString m_strPower;

protected:
    bool OnInitDialog() override;
    void OnOK() override { EnableParentAndDestroy(this); }
    void OnCancel() override { EnableParentAndDestroy(this); }
};
