/*
 * Asks for single setup values in four small modal dialogs that share a few control helpers. Each
 * OnInitDialog fills the controls from the public members, and OnOK copies them back before
 * closing with IDOK, so Cancel leaves the members largely as the caller set them. Choices travel
 * as list indexes, with wxNOT_FOUND when nothing is selected. Some limits and lists depend on the
 * model of the global instrument, which must exist before those dialogs open.
 */
#include "instrument/ui/ValueEntryDlgs.h"

#include <wx/ctrlsub.h>
#include <wx/textctrl.h>

#include "instrument/Release.h"
#include "instrument/ValueParse.h"
#include "platform/LangStrings.h"
#include "platform/ui/LanguagePack.h"
#include "state/Instrument.h"

// These dialogs run modally: the modal run itself keeps the parent disabled
// and enables it again afterwards.

namespace {

wxItemContainer* Combo(wxWindow* dlg, int id)
{
    // Null when the control is missing or is not a list of items; the helpers below all check for
    // that.
    return dynamic_cast<wxItemContainer*>(FindControlWindow(dlg, id));
}

void FillCombo(wxWindow* dlg, int id, std::initializer_list<const char*> items)
{
    if (wxItemContainer* combo = Combo(dlg, id)) {
        combo->Clear();
        for (const char* item : items)
            combo->Append(item);
    }
}

void SelectComboItem(wxWindow* dlg, int id, int index)
{
    wxItemContainer* combo = Combo(dlg, id);
    if (!combo)
        return;
    // An index outside the list clears the selection instead of being passed on, so a list must be
    // filled before its item is selected.
    if (index >= 0 && index < static_cast<int>(combo->GetCount()))
        combo->SetSelection(index);
    else
        combo->SetSelection(wxNOT_FOUND);
}

int ComboSelection(wxWindow* dlg, int id)
{
    wxItemContainer* combo = Combo(dlg, id);
    return combo ? combo->GetSelection() : wxNOT_FOUND;
}

void LimitEdit(wxWindow* dlg, int id, unsigned long length)
{
    if (auto* edit = FindControl<wxTextCtrl>(dlg, id))
        edit->SetMaxLength(length);
}

void EnableControl(wxWindow* dlg, int id, bool enable)
{
    if (wxWindow* control = FindControlWindow(dlg, id))
        control->Enable(enable);
}

} // namespace

std::vector<CString> ValueListItems(const CString& listText)
{
    std::vector<CString> items;
    int start = listText.Find(',');
    // For ",700,3000" the first comma is at 0 and the next at 4, which gives "700"; no comma
    // follows, so the rest, "3000", is the last item and start becomes -1. Text before the first
    // comma is skipped, and a text without a comma gives no items.
    while (start >= 0 && items.size() < 4) {
        int end = listText.Find(',', start + 1);
        CString field = end < 0 ? listText.Mid(start + 1) : listText.Mid(start + 1, end - start - 1);
        if (field.IsEmpty())
            break;
        items.push_back(field);
        start = end;
    }
    return items;
}

// ---- CSingleValueDlg ----

CSingleValueDlg::CSingleValueDlg(wxWindow* parent) : m_pParentWnd(parent)
{
    // Reads the parent's combo, not the one with the same id in this dialog. Without such a combo
    // the type stays 0 and the choice list stays empty.
    if (auto* combo = dynamic_cast<wxItemContainerImmutable*>(FindControlWindow(parent, IDC_VALUE_COMBO)))
        m_nType = combo->GetSelection();
}

bool CSingleValueDlg::OnInitDialog()
{
    CenterOnParentWindow(this);
    CString list;
    switch (m_nType) {
    case 1:
        list = LoadLangString(60208);
        break;
    case 2: {
        SetTitle(LoadLangStringW(56));
        wxString label = GetControlText(IDC_VALUE_UNIT_LABEL);
        // The label is changed in place, so its other characters stay as the template has them.
        label.Replace("V", "A");
        SetControlText(IDC_VALUE_UNIT_LABEL, label);
        list = LoadLangString(60209);
        break;
    }
    case 3: {
        SetTitle(LoadLangStringW(57));
        // This type needs only a choice, so the edit field and first combo give way to the second
        // combo, which ComboId then returns for filling, selecting and reading.
        for (int id : {IDC_VALUE_EDIT1, IDC_VALUE_LABEL, IDC_VALUE_UNIT_LABEL, IDC_VALUE_COMBO})
            ShowControl(id, false);
        ShowControl(IDC_VALUE_COMBO2, true);
        CInstrument& inst = *g_pInstrument;
        if (inst.HasMemoryLetterFOrRD() && (inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300()))
            list = ",700,3000";
        else
            list = LoadLangString(55);
        break;
    }
    default:
        break;
    }
    if (wxItemContainer* combo = Combo(this, ComboId())) {
        combo->Clear();
        for (const CString& item : ValueListItems(list))
            combo->Append(FromLatin1(item));
    }
    // Has to follow the filling above, because the index is checked against the item count.
    SelectComboItem(this, ComboId(), m_nChoice);
    LimitEdit(this, IDC_VALUE_EDIT1, 4);
    SetControlText(IDC_VALUE_EDIT1, FromLatin1(m_strValue));
    Layout();
    Fit();
    return true;
}

void CSingleValueDlg::OnOK()
{
    m_strValue = ToLatin1(GetControlText(IDC_VALUE_EDIT1));
    // Becomes wxNOT_FOUND when nothing is selected, which the caller must expect even after IDOK.
    m_nChoice = ComboSelection(this, ComboId());
    EndDialog(IDOK);
}

// ---- CScaledValueDlg ----

bool CScaledValueDlg::OnInitDialog()
{
    CenterOnParentWindow(this);
    FillCombo(this, IDC_VALUE_COMBO, {" ", "k", "M"});
    SelectComboItem(this, IDC_VALUE_COMBO, m_nPrefix);
    LimitEdit(this, IDC_VALUE_EDIT3, 3);
    CInstrument& inst = *g_pInstrument;
    if (inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300() || inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S()) {
        // Replaces the caller's prefix with "k" and locks it on these models, so OnOK returns 1 in
        // m_nPrefix whatever was passed in.
        SelectComboItem(this, IDC_VALUE_COMBO, 1);
        EnableControl(this, IDC_VALUE_COMBO, false);
    }
    SetControlText(IDC_VALUE_EDIT1, FromLatin1(m_strValue1));
    SetControlText(IDC_VALUE_EDIT2, FromLatin1(m_strValue2));
    SetControlText(IDC_VALUE_EDIT3, FromLatin1(m_strValue3));
    // Bound after the fields are filled, so the initial text does not reach the handler and is not
    // limited until the user edits it.
    Bind(wxEVT_TEXT, &CScaledValueDlg::OnValue3Change, this, IDC_VALUE_EDIT3);
    return true;
}

void CScaledValueDlg::OnValue3Change(wxCommandEvent&)
{
    CInstrument& inst = *g_pInstrument;
    // The upper limit applies to these models only from release 2.00 on; elsewhere the text is
    // left alone.
    if (!(inst.IsKdx9300() || inst.IsKdx7300OrKdx7140S()) || !IsReleaseAtLeast(2.00f, inst.m_strRelease))
        return;
    m_strValue3 = ToLatin1(GetControlText(IDC_VALUE_EDIT3));
    // Typing 200 turns into 150 at once, while 150 itself is kept. Setting the text may raise the
    // event again, but 150 is not above the limit, so it ends there.
    if (TextToInt(m_strValue3) > 150) {
        m_strValue3 = "150";
        SetControlText(IDC_VALUE_EDIT3, "150");
        // Puts the cursor behind the replaced text, so that typing goes on at the end.
        if (auto* edit = FindControl<wxTextCtrl>(this, IDC_VALUE_EDIT3))
            edit->SetInsertionPointEnd();
    }
}

void CScaledValueDlg::OnOK()
{
    m_strValue1 = ToLatin1(GetControlText(IDC_VALUE_EDIT1));
    m_strValue2 = ToLatin1(GetControlText(IDC_VALUE_EDIT2));
    m_strValue3 = ToLatin1(GetControlText(IDC_VALUE_EDIT3));
    m_nPrefix = ComboSelection(this, IDC_VALUE_COMBO);
    EndDialog(IDOK);
}

// ---- CCalibrationValueDlg ----

bool CCalibrationValueDlg::OnInitDialog()
{
    CenterOnParentWindow(this);
    FillCombo(this, IDC_VALUE_COMBO, {" ", "k"});
    SelectComboItem(this, IDC_VALUE_COMBO, m_nPrefix);
    FillCombo(this, IDC_VALUE_COMBO2, {"L", "C"});
    // m_nSign is the index into this list: 0 for "L", 1 for "C".
    SelectComboItem(this, IDC_VALUE_COMBO2, m_nSign);
    SetControlText(IDC_VALUE_EDIT1, FromLatin1(m_strValue1));
    SetControlText(IDC_VALUE_EDIT2, FromLatin1(m_strValue2));
    SetControlText(IDC_VALUE_EDIT3, FromLatin1(m_strValue3));
    SetControlText(IDC_VALUE_EDIT4, FromLatin1(m_strValue4));
    return true;
}

void CCalibrationValueDlg::OnOK()
{
    m_strValue1 = ToLatin1(GetControlText(IDC_VALUE_EDIT1));
    m_strValue2 = ToLatin1(GetControlText(IDC_VALUE_EDIT2));
    m_strValue3 = ToLatin1(GetControlText(IDC_VALUE_EDIT3));
    m_strValue4 = ToLatin1(GetControlText(IDC_VALUE_EDIT4));
    m_nPrefix = ComboSelection(this, IDC_VALUE_COMBO);
    m_nSign = ComboSelection(this, IDC_VALUE_COMBO2);
    EndDialog(IDOK);
}

// ---- CTwoDigitCodeDlg ----

bool CTwoDigitCodeDlg::OnInitDialog()
{
    CenterOnParentWindow(this);
    // The code is used as the list index, so "07" selects the item at index 7, counted from 0.
    SelectComboItem(this, IDC_VALUE_COMBO, TextToInt(m_strCode));
    return true;
}

void CTwoDigitCodeDlg::OnOK()
{
    const int index = ComboSelection(this, IDC_VALUE_COMBO);
    // Index 7 gives "07" and 10 gives "10"; no selection, or an index above 10, gives "00".
    m_strCode = index >= 0 && index <= 10 ? FormatC("%02d", index) : CString("00");
    EndDialog(IDOK);
}
