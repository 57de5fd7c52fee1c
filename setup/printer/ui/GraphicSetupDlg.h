#pragma once
// The graphic printout dialogs. Variant 1: five traces, each with a
// variable and lower and upper limits shown in per cent of the variable's
// full scale and as values with a prefix, kept in step while the user types;
// OK stores "Graphic Setup" and sends "WE2=" (and "WE3=" with a window).
// Variant 2, for the KDX 8400: four traces with a variable and a "Percent"
// choice each; its job first switches the printer to mode 2.
#include "setup/printer/GraphicScale.h"
#include "setup/printer/ui/PrinterDlgBase.h"

class CGraphicSetupDlg : public CPrinterDlgBase {
public:
    CGraphicSetupDlg();
    // Template 236 over the parent.
    bool Create(wxWindow* parent);

    void OnSelChangeVariable(int n);
    void OnChangePercent(bool max, int n) { PercentToValue(max, n); }
    void OnChangeValue(bool max, int n) { ValueToPercent(max, n); }

    CString m_strSection;
    static constexpr int kTraces = 5;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    // Runs the modal harmonic picker; tests replace it.
    virtual void RunHarmonicPicker(int n, int harmonic, UINT templateId);

private:
    void ApplyTraceVariable(int n);
    void SetUnitLabels(int n);
    void EnableTrace(int n, bool enable);
    int TraceCode(int n);
    double GetTraceFullScale(int n);
    void FillPrefixLists(int n);
    void PercentToValue(bool max, int n);
    void ValueToPercent(bool max, int n);
    ScaleLimit ReadLimit(bool max, int n);
    void WriteLimit(bool max, int n, const ScaleLimit& limit);
};

class CGraphicSetupDlg2 : public CPrinterDlgBase {
public:
    CGraphicSetupDlg2();
    // Template 500 over the parent.
    bool Create(wxWindow* parent);

    void OnSelChangeVariable(int n);

    CString m_strSection;
    static constexpr int kTraces = 4;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    virtual void RunHarmonicPicker(int n, int harmonic);

private:
    int TraceCode(int n);
};

// Opens the graphic printout dialog of the connected model over the parent.
void OpenGraphicSetupDialog(wxWindow* parent);
