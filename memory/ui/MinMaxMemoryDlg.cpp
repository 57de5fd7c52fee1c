// The HVL 2400 min/max memory dialog.
#include "memory/ui/MinMaxMemoryDlg.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "instrument/ValueFormat.h"
#include "memory/RamSetup.h"
#include "memory/ui/SampleVarsDlg.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "state/Instrument.h"
#include "state/ReportedValues.h"

namespace {
// Edits which min/max values are recorded, as check boxes kept in the instrument's profile section
// as strings of "1" and "0". Opening the dialog reads the strings and ticks the boxes, the row and
// column buttons toggle whole groups, and OK turns the boxes back into strings. Each grid row has
// 12 boxes with consecutive ids, plus 4 boxes in a separate id range that are used only in phase
// map mode 2. Without an instrument the mode is 1.
int PhaseMapMode() { return g_pInstrument ? g_pInstrument->m_nPhaseMapMode : 1; }
} // namespace

CMinMaxMemoryDlg::CMinMaxMemoryDlg()
{
    // A missing entry gives "0001"; shorter stored texts are padded to four digits.
    m_strTime = GetInstrumentString(m_strSection, "MMMTime", "0001");
    PadLeftWithZeros(m_strTime, 4);
}

bool CMinMaxMemoryDlg::IsChecked(int id) const
{
    auto* box = FindControl<wxCheckBox>(const_cast<CMinMaxMemoryDlg*>(this), id);
    return box && box->GetValue();
}

void CMinMaxMemoryDlg::Check(int id, bool on)
{
    if (auto* box = FindControl<wxCheckBox>(this, id))
        box->SetValue(on);
}

// Position i of the text stands for id first + i. A missing box gives "0", so the text has exactly
// count characters.
CString CMinMaxMemoryDlg::Flags(int first, int count) const
{
    CString text;
    for (int i = 0; i < count; ++i)
        text += IsChecked(first + i) ? "1" : "0";
    return text;
}

bool CMinMaxMemoryDlg::OnInitDialog()
{
    if (auto* edit = FindControl<wxTextCtrl>(this, IDC_MMM_TIME))
        edit->ChangeValue(FromLatin1(m_strTime));
    CenterOnParentWindow(this);
    // Only ticks boxes and never clears one. "101" ticks the first and third; positions beyond the
    // end of a short text are left alone.
    auto apply = [this](const CString& flags, int first, int count) {
        for (int i = 0; i < count && i < flags.GetLength(); ++i)
            if (flags[i] == '1')
                Check(first + i, true);
    };
    apply(GetInstrumentString(m_strSection, "MMMVar", ""), IDC_MMM_FLAG_FIRST, 8);
    for (int r = 0; r < RAM_MMM_ROWS; ++r)
        apply(GetInstrumentString(m_strSection, g_apszMmmRowKeys[r], ""), IDC_MMM_GRID_FIRST + 12 * r, 12);
    if (PhaseMapMode() == 2)
        for (int r = 0; r < RAM_MMM_ROWS; ++r)
            apply(GetInstrumentString(m_strSection, CString(g_apszMmmRowKeys[r]) + "_3PH", ""),
                  IDC_MMM_3PH_FIRST + 4 * r, 4);
    for (int r = 0; r < RAM_MMM_ROWS; ++r)
        Bind(wxEVT_BUTTON, [this, r](wxCommandEvent&) { ToggleRow(IDC_MMM_GRID_FIRST + 12 * r, IDC_MMM_3PH_FIRST + 4 * r); },
             IDC_MMM_ROW_FIRST + r);
    for (int c = 0; c < 12; ++c) {
        // Column buttons come in groups of four ids: three for single columns and the fourth for
        // the 3PH column. Columns 0 to 2 use 1476 to 1478, column 3 continues at 1480, and 1479 is
        // the first 3PH button.
        const int button = 1476 + 4 * (c / 3) + c % 3;
        Bind(wxEVT_BUTTON, [this, c](wxCommandEvent&) { ToggleColumn(IDC_MMM_GRID_FIRST + c); }, button);
    }
    for (int t = 0; t < 4; ++t)
        Bind(wxEVT_BUTTON, [this, t](wxCommandEvent&) { ToggleColumn3Ph(IDC_MMM_3PH_FIRST + t); }, 1479 + 4 * t);
    DisableParentWindow(this);
    return true;
}

// One ticked box is enough to clear the whole row; only an empty row gets fully ticked. In mode 2
// the 3PH boxes take part in both the test and the change.
void CMinMaxMemoryDlg::ToggleRow(int first, int first3Ph)
{
    const bool threePhase = PhaseMapMode() == 2;
    bool on = true;
    for (int i = 0; i < 12; ++i)
        if (IsChecked(first + i))
            on = false;
    if (on && threePhase)
        for (int t = 0; t < 4; ++t)
            if (IsChecked(first3Ph + t))
                on = false;
    for (int i = 0; i < 12; ++i)
        Check(first + i, on);
    if (threePhase)
        for (int t = 0; t < 4; ++t)
            Check(first3Ph + t, on);
}

// Boxes of one column lie 12 ids apart, one per row. The rule is the same as for a row.
void CMinMaxMemoryDlg::ToggleColumn(int first)
{
    bool on = true;
    for (int r = 0; r < RAM_MMM_ROWS; ++r)
        if (IsChecked(first + 12 * r))
            on = false;
    for (int r = 0; r < RAM_MMM_ROWS; ++r)
        Check(first + 12 * r, on);
}

// The 3PH range has 4 boxes per row, so the step is 4.
void CMinMaxMemoryDlg::ToggleColumn3Ph(int first)
{
    bool on = true;
    for (int r = 0; r < RAM_MMM_ROWS; ++r)
        if (IsChecked(first + 4 * r))
            on = false;
    for (int r = 0; r < RAM_MMM_ROWS; ++r)
        Check(first + 4 * r, on);
}

void CMinMaxMemoryDlg::OnOK()
{
    if (auto* edit = FindControl<wxTextCtrl>(this, IDC_MMM_TIME))
        m_strTime = ToLatin1(edit->GetValue());
    // The writes are collected and stored together by Commit.
    CProfileBatch ini;
    ini.WriteString(m_strSection, "MMMVar", Flags(IDC_MMM_FLAG_FIRST, 8));
    for (int r = 0; r < RAM_MMM_ROWS; ++r)
        ini.WriteString(m_strSection, g_apszMmmRowKeys[r], Flags(IDC_MMM_GRID_FIRST + 12 * r, 12));
    const int mode = PhaseMapMode();
    for (int r = 0; r < RAM_MMM_ROWS; ++r) {
        // Mode 2 stores the boxes, mode 1 stores "0000", and any other mode stores an empty text,
        // so the key is written in each case.
        const CString phase = mode == 2 ? Flags(IDC_MMM_3PH_FIRST + 4 * r, 4) : mode == 1 ? CString("0000") : CString();
        ini.WriteString(m_strSection, CString(g_apszMmmRowKeys[r]) + "_3PH", phase);
    }
    ini.WriteString(m_strSection, "MMMTime", m_strTime);
    ini.Commit();
    NoteInstrumentKey(m_strSection, "MMMVar");
    NoteInstrumentKey(m_strSection, "MMMTime");
    for (int r = 0; r < RAM_MMM_ROWS; ++r) {
        NoteInstrumentKey(m_strSection, g_apszMmmRowKeys[r]);
        NoteInstrumentKey(m_strSection, CString(g_apszMmmRowKeys[r]) + "_3PH");
    }
    // Runs after Commit so that the new values are in the profile, and before this dialog is
    // destroyed because it is passed in.
    RefreshRamSetupParent(this);
    EnableParentAndDestroy(this);
}

// Leaves the profile untouched and enables the parent again.
void CMinMaxMemoryDlg::OnCancel() { EnableParentAndDestroy(this); }
