// The two sampled-variables dialogs.
#include "memory/ui/SampleVarsDlg.h"

#include <cstdlib>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>

#include "memory/ui/RamSetupDlg.h"
#include "memory/ui/TestListBox.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "state/Instrument.h"
#include "variables/ComboCodeList.h"
#include "variables/SamVars.h"
#include "variables/VariableLists.h"
#include "state/ReportedValues.h"

// Two dialogs edit one stored string, "SamVars": opening turns it into ticks, and OK encodes the
// ticked entries, writes them, has the RAM setup dialog recalculate, then re-enables the parent
// and destroys the dialog. The write comes before the refresh, so the recalculation runs with the
// new selection already stored. Both dialogs disable their parent at the end of initialisation, so
// OK and Cancel alike must end in EnableParentAndDestroy. The refresh does nothing when the parent
// is not a RAM setup dialog.
void RefreshRamSetupParent(wxWindow* dlg)
{
    if (auto* setup = dynamic_cast<CRamSetupDlg*>(dlg->GetParent())) {
        // The durations go into members first and UpdateData(false) then copies members to
        // controls; the reverse order would show the old values.
        setup->UpdateDurations();
        setup->UpdateData(false);
    }
}

// ---- check list of variable codes ----

bool CSampleVarsDlg::OnInitDialog()
{
    CenterOnParentWindow(this);
    m_listVariables = CTestListBox::AttachToTemplate(this, IDC_SAMPLE_VAR_LIST, true);
    if (m_listVariables) {
        m_listVariables->SetColumnWidth(m_listVariables->GetSize().x / 2);
        int code = -1;
        FillVariableComboWithNone(m_listVariables, 0, &code, VARLIST_SAMPLE_VARIABLES);
        m_anItemCodes.clear();
        for (int i = 0; i < m_listVariables->GetCount(); ++i) {
            // The row index is the only link between an item and its code, so OnOK looks the code
            // up by the same index.
            m_anItemCodes.push_back(GetComboVariableCode(i));
            m_listVariables->SetItemData(i, 0);
        }
        m_listVariables->SetCurSel(m_listVariables->GetCount() > 0 ? 0 : -1);
        // Each stored code ticks the first row that carries it: with row codes 5, 12, 7 a stored
        // 12 ticks row 1. A code without a row ticks nothing.
        for (int stored : DecodeSamVars(GetInstrumentString(m_strSection, "SamVars", ""))) {
            for (size_t i = 0; i < m_anItemCodes.size(); ++i)
                if (stored >= 0 && m_anItemCodes[i] == stored) {
                    m_listVariables->SetItemData(static_cast<int>(i), 1);
                    break;
                }
        }
    }
    UpdateSelectAllCaption();
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectAll(); }, IDC_SELECT_ALL);
    DisableParentWindow(this);
    return true;
}

void CSampleVarsDlg::UpdateSelectAllCaption()
{
    SetControlText(IDC_SELECT_ALL, LoadLangStringW(m_bSelectAll ? 60631 : 60632));
}

void CSampleVarsDlg::OnSelectAll()
{
    // The flag holds the button's last direction, not the state of the rows: the first press ticks
    // all, the next clears all, whatever was clicked in between.
    m_bSelectAll = !m_bSelectAll;
    if (m_listVariables) {
        for (int i = 0; i < m_listVariables->GetCount(); ++i)
            m_listVariables->SetItemData(i, m_bSelectAll ? 1 : 0);
        m_listVariables->Refresh();
    }
    UpdateSelectAllCaption();
    Refresh();
}

void CSampleVarsDlg::OnOK()
{
    std::vector<int> chosen;
    if (m_listVariables)
        for (int i = 0; i < m_listVariables->GetCount() && i < static_cast<int>(m_anItemCodes.size()); ++i)
            if (m_listVariables->GetItemData(i) != 0)
                chosen.push_back(m_anItemCodes[static_cast<size_t>(i)]);
    WriteInstrumentString(m_strSection, "SamVars", EncodeSamVars(chosen));
    RefreshRamSetupParent(this);
    EnableParentAndDestroy(this);
}

void CSampleVarsDlg::OnCancel() { EnableParentAndDestroy(this); }

// ---- 35 fixed sample numbers ----

bool CSampleVarsDlg2::OnInitDialog()
{
    CenterOnParentWindow(this);
    const CString stored = GetInstrumentString(m_strSection, "SamVars", "");
    // Two characters make one sample number: "0312" ticks 3 and 12.
    for (int i = 0; i < stored.GetLength(); i += 2) {
        const CString pair = stored.Mid(i, 2);
        // A pair that does not begin with a digit reads as 0; a number
        // without a button touches nothing.
        const int n = (pair[0] >= '0' && pair[0] <= '9') ? std::atoi(pair) : 0;
        if (n >= 0 && n < SAMPLE_VAR_COUNT)
            if (auto* box = FindControl<wxCheckBox>(this, IDC_SAMPLE_VAR_FIRST + n))
                box->SetValue(true);
    }
    // This runs after the stored ticks are set, so a number the wiring mode lacks loses its tick
    // and OK does not write it again. Mode 6 takes away 10 of the 35. Without an instrument the
    // mode counts as 0 and nothing is taken away.
    std::vector<int> lacking;
    switch (g_pInstrument ? g_pInstrument->m_nWiringMode : 0) {
    case 7:
        lacking = {0, 2, 3, 4, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19, 21, 22, 23, 25, 26, 29, 30, 32, 33};
        break;
    case 6:
        lacking = {3, 5, 6, 10, 14, 18, 22, 26, 30, 33};
        break;
    case 1:
        lacking = {1, 2, 3, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24, 25, 26, 28, 29, 30, 31, 32, 33};
        break;
    default:
        break;
    }
    for (int n : lacking)
        UncheckAndDisable(n);
    DisableParentWindow(this);
    return true;
}

void CSampleVarsDlg2::UncheckAndDisable(int number)
{
    if (auto* box = FindControl<wxCheckBox>(this, IDC_SAMPLE_VAR_FIRST + number)) {
        box->SetValue(false);
        box->Disable();
    }
}

void CSampleVarsDlg2::OnOK()
{
    std::vector<int> chosen;
    for (int n = 0; n < SAMPLE_VAR_COUNT; ++n) {
        auto* box = FindControl<wxCheckBox>(this, IDC_SAMPLE_VAR_FIRST + n);
        if (box && box->GetValue())
            chosen.push_back(n);
    }
    WriteInstrumentString(m_strSection, "SamVars", EncodeSamVars(chosen));
    RefreshRamSetupParent(this);
    EnableParentAndDestroy(this);
}

void CSampleVarsDlg2::OnCancel() { EnableParentAndDestroy(this); }
