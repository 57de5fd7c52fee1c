#pragma once
// The numeric printout dialogs: up to six variables (five on the KDX 8400),
// the print time and the start/stop window; OK stores "Numeric Setup" and
// sends "WE1=" (and "WE3=" with a window). Variant 2, for the KDX 8400,
// first switches the printer to mode 1.
#include "setup/printer/ui/PrinterDlgBase.h"

class CNumericSetupDlg : public CPrinterDlgBase {
public:
    CNumericSetupDlg() : CNumericSetupDlg(1) {}
    // Template 252 (variant 1) or 502 (variant 2) over the parent.
    bool Create(wxWindow* parent);

    void OnSelChangeVariable(int n);
    void PickHarmonicComponent(int n);
    void CheckLineWidth(int n);

    CString m_strSection;

protected:
    explicit CNumericSetupDlg(int variant);
    bool OnInitDialog() override;
    void OnOK() override;
    // Runs the modal harmonic picker; tests replace it.
    virtual void RunHarmonicPicker(int n, int harmonic, UINT templateId);
    virtual void ShowLineTooLong();

    int VariableCount() const { return m_nVariant == 2 ? 5 : 6; }
    int SelectedCode(int n);
    void UpdateData(bool save);

    int m_nVariant;
};

class CNumericSetupDlg2 : public CNumericSetupDlg {
public:
    CNumericSetupDlg2() : CNumericSetupDlg(2) {}
};
