#pragma once
// The instrument printer's setup dialog: print mode and load-profile print
// status ("WE0="), and the buttons that open the numeric, graphic and
// load-profile printout dialogs of the connected model.
#include "setup/printer/ui/PrinterDlgBase.h"

constexpr int IDD_PRINTER_SETUP_DLG = 253;

class CPrinterSetupDlg : public CPrinterDlgBase {
public:
    CPrinterSetupDlg();
    // Template 253 over the parent (the main window when there is none).
    bool Create(wxWindow* parent);

    void OnNumericSetup();
    void OnGraphicSetup();
    void OnProfileSetup();

    CString m_strSection;
    int m_nPrintMode = 0;
    int m_nProfileStatus = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnSelChangePrintMode() {}

private:
    void UpdateData(bool save);
};

// Opens the printer dialog when the connected instrument has a printer;
// nullptr (nothing opened) otherwise.
CPrinterSetupDlg* OpenPrinterSetupDialog(wxWindow* parent);
