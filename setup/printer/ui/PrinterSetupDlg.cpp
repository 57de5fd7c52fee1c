/*
 * Shows the print mode and load-profile status and opens the printout dialogs that suit the
 * connected model. The constructor loads both indexes, OnInitDialog shows them, and OnOK reads
 * them back, stores them and sends them as one command. The dialogs are modeless and made with
 * new: one that opens ends by destroying itself, one whose Create fails is deleted by the code
 * that made it.
 */
#include "setup/printer/ui/PrinterSetupDlg.h"

#include <wx/app.h>

#include "platform/Profile.h"
#include "setup/printer/ui/GraphicSetupDlg.h"
#include "setup/printer/ui/NumericSetupDlg.h"
#include "setup/printer/ui/ProfileSetupDlg.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/ReportedValues.h"

namespace {

constexpr int kPrintModeCombo = 1039;
constexpr int kProfileStatusCombo = 1043;
constexpr int kNumericButton = 1040;
constexpr int kGraphicButton = 1041;
constexpr int kProfileButton = 1042;

// False as well when no instrument is connected, which selects the general dialogs.
bool IsKdx8400()
{
    return g_pInstrument && g_pInstrument->IsKdx8400();
}

// A template because each dialog has its own non-virtual Create(parent), which hides the base
// version taking a template id.
template <typename T>
void ShowSubDialog(T* dlg, wxWindow* parent)
{
    if (dlg->Create(parent))
        dlg->Show();
    else
        delete dlg;
}

} // namespace

CPrinterSetupDlg::CPrinterSetupDlg() : m_strSection(kPrinterSection)
{
    m_nPrintMode = GetInstrumentInt(m_strSection, "PrintMode", 0);
    m_nProfileStatus = GetInstrumentInt(m_strSection, "ProfileStatus", 0);
}

bool CPrinterSetupDlg::Create(wxWindow* parent)
{
    // Stays null when there is no application object either.
    if (!parent)
        parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNumericSetup(); }, kNumericButton);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGraphicSetup(); }, kGraphicButton);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnProfileSetup(); }, kProfileButton);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelChangePrintMode(); }, kPrintModeCombo);
    return CPrinterDlgBase::Create(IDD_PRINTER_SETUP_DLG, parent);
}

void CPrinterSetupDlg::UpdateData(bool save)
{
    ExchangeIndex(kPrintModeCombo, m_nPrintMode, save);
    ExchangeIndex(kProfileStatusCombo, m_nProfileStatus, save);
}

bool CPrinterSetupDlg::OnInitDialog()
{
    UpdateData(false);
    CenterOnParentWindow(this);
    DisableParentWindow(this);
    OnSelChangePrintMode();
    // A disabled combo still reports its selection, so OnOK goes on storing and sending the loaded
    // status on this model.
    if (IsKdx8400()) {
        EnableControl(kProfileStatusCombo, false);
        EnableControl(kProfileButton, false);
    }
    return true;
}

void CPrinterSetupDlg::OnNumericSetup()
{
    // The sub-dialog disables this window while it is open, so the two are not edited at once.
    if (IsKdx8400())
        ShowSubDialog(new CNumericSetupDlg2, this);
    else
        ShowSubDialog(new CNumericSetupDlg, this);
}

void CPrinterSetupDlg::OnGraphicSetup()
{
    OpenGraphicSetupDialog(this);
}

void CPrinterSetupDlg::OnProfileSetup()
{
    ShowSubDialog(new CProfileSetupDlg, this);
}

void CPrinterSetupDlg::OnOK()
{
    UpdateData(true);
    // On the KDX 8400 the numeric and graphic dialogs set modes 1 and 2
    // themselves; here only the mode the user has now selected counts, so
    // selecting 0 always stores and sends it.
    if (IsKdx8400() && m_nPrintMode != 0) {
        // Closes with nothing stored or sent. An empty selection (-1) ends here too, since it is
        // not 0.
        OnCancel();
        return;
    }
    WriteInstrumentInt(m_strSection, "PrintMode", m_nPrintMode);
    WriteInstrumentInt(m_strSection, "ProfileStatus", m_nProfileStatus);
    SendJob({{CMD_WE0, "WE0=" + PrintModeParameter(m_nPrintMode, m_nProfileStatus)}});
}

CPrinterSetupDlg* OpenPrinterSetupDialog(wxWindow* parent)
{
    if (!g_pInstrument || !g_pInstrument->IsPrinterOptionFitted())
        return nullptr;
    auto* dlg = new CPrinterSetupDlg;
    // The returned dialog destroys itself when it closes, so a caller must not use the pointer
    // after that.
    if (!dlg->Create(parent)) {
        delete dlg;
        return nullptr;
    }
    dlg->Show();
    return dlg;
}
