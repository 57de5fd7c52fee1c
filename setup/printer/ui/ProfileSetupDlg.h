#pragma once
// The load-profile printout dialog: sampling time and the plot's lower and
// upper limits, in per cent of the power full scale and as values with a
// prefix, kept in step while the user types; OK stores "Profile Setup" and
// sends "WE4=".
#include "setup/printer/ui/PrinterDlgBase.h"

class CProfileSetupDlg : public CPrinterDlgBase {
public:
    CProfileSetupDlg();
    // Template 235 over the parent.
    bool Create(wxWindow* parent);

    void OnChangeMinPercent() { MinPercentToValue(); }
    void OnChangeMaxPercent() { MaxPercentToValue(); }
    void OnChangeMinValue() { OnChangeValue(false); }
    void OnChangeMaxValue() { OnChangeValue(true); }

    CString m_strSection;
    ProfileSetup m_setup;
    CString m_strFullScale;
    CString m_strMaxValue;
    CString m_strMinValue;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void UpdateData(bool save);
    void MinPercentToValue() { PercentToValueOf(false); }
    void MaxPercentToValue() { PercentToValueOf(true); }
    void PercentToValueOf(bool max);
    void ValueToPercentOf(bool max);
    void OnChangeValue(bool max);
    void SelectPrefix(bool max, int item);
    int SelectedPrefix(bool max);

    double m_fFullScale = 0;
};
