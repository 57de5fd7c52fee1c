/*
 * Runs the numeric printout dialog for both variants. OnInitDialog fills each variable combo from
 * its stored code, and a new choice then goes through the harmonic picker and the line width
 * check. The chosen variables live only in the combos and are read back as codes through
 * SelectedCode, while the print time and window go through m_window. OnOK checks the window,
 * stores everything and builds the job from the same codes.
 */
#include "setup/printer/ui/NumericSetupDlg.h"

#include <wx/choice.h>

#include "platform/Profile.h"
#include "state/Instrument.h"
#include "variables/ComboCodeList.h"
#include "variables/VariableLists.h"
#include "variables/ui/HarmonicComponentDialog.h"
#include "variables/ui/WxVariableItemList.h"
#include "state/ReportedValues.h"

namespace {

constexpr int kFirstVariableCombo = 1001;

} // namespace

CNumericSetupDlg::CNumericSetupDlg(int variant) : m_strSection(kNumericSection), m_nVariant(variant)
{
    m_bTimeIsCombo = variant != 2;
    m_window.LoadSettings(m_strSection);
}

bool CNumericSetupDlg::Create(wxWindow* parent)
{
    BindWindowControls();
    // Combo ids run on from 1001, so variable 3 is control 1003; n is captured by value because
    // the handler outlives the loop.
    for (int n = 1; n <= VariableCount(); ++n)
        Bind(wxEVT_CHOICE, [this, n](wxCommandEvent&) { OnSelChangeVariable(n); }, kFirstVariableCombo + n - 1);
    return CPrinterDlgBase::Create(m_nVariant == 2 ? 502 : 252, parent);
}

void CNumericSetupDlg::UpdateData(bool save)
{
    ExchangeWindow(save);
}

bool CNumericSetupDlg::OnInitDialog()
{
    CenterOnParentWindow(this);
    for (int n = 1; n <= VariableCount(); ++n) {
        wxChoice* combo = Choice(kFirstVariableCombo + n - 1);
        if (!combo || !g_pInstrument)
            continue;
        int code = GetInstrumentInt(m_strSection, FormatC("VarTrace%d", n), 0);
        CWxVariableItemList list(combo);
        // Keys and controls count variables from 1, but this call takes an index from 0.
        g_pInstrument->FillVariableCombo(&list, &code, VARLIST_PRINT_NUMERIC, n - 1);
    }
    EnableDateTimeControls();
    UpdateData(false);
    DisableParentWindow(this);
    return true;
}

int CNumericSetupDlg::SelectedCode(int n)
{
    wxChoice* combo = Choice(kFirstVariableCombo + n - 1);
    return GetComboVariableCode(combo ? combo->GetSelection() : -1);
}

void CNumericSetupDlg::OnSelChangeVariable(int n)
{
    // The picker is modal, so the width check sees the combos as they stand after it has closed.
    PickHarmonicComponent(n);
    CheckLineWidth(n);
}

void CNumericSetupDlg::PickHarmonicComponent(int n)
{
    UpdateData(true);
    CInstrument* inst = g_pInstrument;
    if (!inst)
        return;
    const int c = SelectedCode(n);
    if (m_nVariant == 2) {
        // Codes 100 to 105 become harmonic arguments 1 to 6: code 102 gives 102 - 99 = 3.
        if (c >= 100 && c <= 105)
            RunHarmonicPicker(n, c - 99, 501);
        return;
    }
    if (!IsHarmonicPrintFamily(*inst) || c < 100 || c > 106)
        return;
    const CString& release = inst->m_strRelease;
    // The eleventh character of the release picks the template; a shorter release keeps 260.
    const char letter = release.GetLength() > 10 ? release[10] : '\0';
    UINT templateId = 260;
    if (letter == 'B')
        templateId = 283;
    else if (letter == 'C' || letter == 'D')
        templateId = 501;
    RunHarmonicPicker(n, c - 99, templateId);
}

void CNumericSetupDlg::RunHarmonicPicker(int n, int harmonic, UINT templateId)
{
    CHarmonicComponentDialog picker(HARMPICK_PRINT_NUMERIC, n, harmonic, this, templateId);
    picker.DoModal();
}

void CNumericSetupDlg::ShowLineTooLong()
{
    ShowMessageBoxIds(60121, 60034, this, 1);
}

void CNumericSetupDlg::CheckLineWidth(int n)
{
    UpdateData(true);
    std::vector<int> codes;
    for (int i = 1; i <= VariableCount(); ++i)
        codes.push_back(SelectedCode(i));
    if (PrintLineWidth(codes, m_nVariant) <= kPrintLineLimit)
        return;
    // Only the combo just changed goes back to its first item. SetSelection raises no event, so
    // this handler is not entered again.
    if (wxChoice* combo = Choice(kFirstVariableCombo + n - 1))
        combo->SetSelection(combo->GetCount() > 0 ? 0 : wxNOT_FOUND);
    ShowLineTooLong();
    UpdateData(false);
}

void CNumericSetupDlg::OnOK()
{
    UpdateData(true);
    m_window.PadFields();
    // The order is tested on padded fields, and also when no radio is checked (-1). A failure
    // leaves the dialog open with nothing stored.
    if (m_nVariant != 2 && m_window.m_nContinous != 0 && !m_window.IsStartBeforeStop()) {
        ShowMessageBoxIds(60664, 60255, this, 1);
        return;
    }
    // Settings are stored before the job is queued, so they remain even if SendJob fails.
    m_window.SaveSettings(m_strSection);
    std::vector<int> codes;
    for (int n = 1; n <= VariableCount(); ++n) {
        const int c = SelectedCode(n);
        WriteInstrumentInt(m_strSection, FormatC("VarTrace%d", n), c);
        codes.push_back(c);
    }
    SendJob(NumericJob(codes, m_window, m_nVariant));
}
