/*
 * Keeps the list of template names in an INI file and lets the user pick, add or delete one.
 * m_strName holds the current name and UpdateData moves it to and from the name field, so the
 * handlers read the field first and write it back last. Added names live only in the list box
 * until OnUse saves the list, while a deletion reaches the file at once. The list box pointer is
 * set in OnInitDialog and must be there before the handlers run.
 */
#include "instrument/ui/TimeBandTemplateDlg.h"

#include <algorithm>
#include <vector>

#include <wx/textctrl.h>

#include "instrument/SharedText.h"
#include "platform/LangStrings.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/ui/LangFileDialog.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"

namespace {

// OnDelete clears sections numbered from 1 up to and including this number.
constexpr int kPeriodSections = 10;

} // namespace

CString TemplateSectionPrefix(const CString& name)
{
    CString prefix = name;
    prefix.Replace(' ', '_');
    return prefix;
}

BOOL IsStorableTemplateName(const CString& name)
{
    // An empty name passes here so that OnUse can accept it when the list is empty; OnOK turns it
    // away itself.
    if (name.IsEmpty())
        return TRUE;
    for (int i = 0; i < name.GetLength(); ++i) {
        // Where char is signed, a Latin-1 letter such as 0xE9 would be negative and fail the
        // control character test without this cast.
        const unsigned char ch = static_cast<unsigned char>(name[i]);
        // A "]" would end the section header early, since the name becomes part of section names.
        if (ch < 0x20 || ch == 0x7F || ch == ']')
            return FALSE;
    }
    const char first = name[0], last = name[name.GetLength() - 1];
    return first != ' ' && first != '\t' && last != ' ' && last != '\t';
}

CString DefaultTemplateFilePath()
{
    // The program folder when it can be written, else the state folder.
    return JoinPath(GetWritableProgramDirectory(), "Tb_Templ.tbs");
}

CTimeBandTemplateDlg::CTimeBandTemplateDlg(wxWindow* pParent)
    : m_strListSection("Template List"), m_pParentWnd(pParent)
{
    m_strFile = GetProfileString("General", "TimeBandsFile", "");
    if (m_strFile.IsEmpty())
        m_strFile = DefaultTemplateFilePath();
    m_strName = GetProfileString(ProgramSection::Named(m_strListSection), "LastTemplate", "");
}

void CTimeBandTemplateDlg::UpdateData(BOOL save)
{
    if (save)
        m_strName = ToLatin1(GetControlText(IDC_TEMPLATE_NAME));
    else
        SetControlText(IDC_TEMPLATE_NAME, FromLatin1(m_strName));
}

void CTimeBandTemplateDlg::LoadList()
{
    if (!m_lbTemplates)
        return;
    // OnBrowse loads a second time, so the names of the former file have to go first.
    m_lbTemplates->Clear();
    for (int n = 1;; ++n) {
        CString entry = GetPrivateProfileString(ProgramSection::Named(m_strListSection), FormatC("Entry%d", n), "", m_strFile);
        // A gap ends the list: with Entry1, Entry2 and Entry4 in the file, only the first two are
        // shown.
        if (entry.IsEmpty())
            break;
        m_lbTemplates->Append(FromLatin1(entry));
    }
    // The current name survives a change of file: if the new file does not list it, it is added to
    // the list box.
    if (!m_strName.IsEmpty())
        SelectOrAddName();
    UpdateData(FALSE);
}

void CTimeBandTemplateDlg::SelectOrAddName()
{
    // The search ignores case, so "summer" finds a listed "Summer" and no second entry is added.
    const int found = m_lbTemplates->FindString(FromLatin1(m_strName), false);
    if (found == wxNOT_FOUND) {
        m_lbTemplates->Append(FromLatin1(m_strName));
        m_lbTemplates->SetSelection(0);
    } else {
        m_lbTemplates->SetSelection(found);
    }
}

void CTimeBandTemplateDlg::RemoveStoredEntry(const CString& name)
{
    // The later entries move up, so the list has no gap even when the
    // dialog is cancelled afterwards.
    std::vector<CString> stored;
    // Reads the file and not the list box, which may hold added names that are not saved yet.
    for (int n = 1;; ++n) {
        CString entry = GetPrivateProfileString(ProgramSection::Named(m_strListSection), FormatC("Entry%d", n), "", m_strFile);
        if (entry.IsEmpty())
            break;
        stored.push_back(entry);
    }
    // Ignores case as the list box search does, so both find the same entry.
    auto found = std::find_if(stored.begin(), stored.end(),
                              [&name](const CString& entry) { return entry.CompareNoCase(name) == 0; });
    if (found == stored.end())
        return;
    stored.erase(found);
    CProfileBatch batch(m_strFile);
    // Runs one step past the end to drop the last key. Removing the second of three entries leaves
    // two: Entry1 is rewritten, Entry2 takes the former third name, and Entry3 gets a null value,
    // which removes it.
    for (size_t i = 0; i <= stored.size(); ++i)
        batch.WriteString(m_strListSection, FormatC("Entry%zu", i + 1), i < stored.size() ? stored[i].c_str() : nullptr);
}

void CTimeBandTemplateDlg::SaveList()
{
    // A null key removes the whole section, so a list that has become shorter leaves no old
    // entries behind.
    WritePrivateProfileString(m_strListSection, nullptr, nullptr, m_strFile);
    CProfileBatch batch(m_strFile);
    for (unsigned i = 0; m_lbTemplates && i < m_lbTemplates->GetCount(); ++i)
        batch.WriteString(m_strListSection, FormatC("Entry%u", i + 1), ToLatin1(m_lbTemplates->GetString(i)));
}

BOOL CTimeBandTemplateDlg::CheckName()
{
    if (IsStorableTemplateName(m_strName))
        return TRUE;
    MessageBeep();
    ShowMessageBoxText("A template name cannot begin or end with a blank, nor contain \"]\" or control characters.",
                       ToLatin1(GetTitle()), this, 1);
    return FALSE;
}

bool CTimeBandTemplateDlg::OnInitDialog()
{
    m_lbTemplates = FindControl<wxListBox>(this, IDC_TEMPLATE_LIST);
    // The handlers use the list box without checking it, so the dialog does not start without one.
    if (!m_lbTemplates)
        return false;
    Bind(wxEVT_LISTBOX, &CTimeBandTemplateDlg::OnTemplateSelChange, this, IDC_TEMPLATE_LIST);
    Bind(wxEVT_LISTBOX_DCLICK, &CTimeBandTemplateDlg::OnTemplateDblClk, this, IDC_TEMPLATE_LIST);
    Bind(wxEVT_BUTTON, &CTimeBandTemplateDlg::OnUse, this, IDC_TEMPLATE_USE);
    Bind(wxEVT_BUTTON, &CTimeBandTemplateDlg::OnAdd, this, IDC_TEMPLATE_ADD);
    Bind(wxEVT_BUTTON, &CTimeBandTemplateDlg::OnDelete, this, IDC_TEMPLATE_DELETE);
    Bind(wxEVT_BUTTON, &CTimeBandTemplateDlg::OnBrowse, this, IDC_TEMPLATE_BROWSE);
    // Enter in the name field adds the name, as the hidden OK button would.
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnOK(); }, IDC_TEMPLATE_NAME);
    LoadList();
    // With the field disabled, the name can still be changed by a click in the list.
    if (m_bChooseOnly) {
        if (wxWindow* edit = FindControlWindow(this, IDC_TEMPLATE_NAME))
            edit->Disable();
        ShowControl(IDC_TEMPLATE_ADD, false);
        ShowControl(IDC_TEMPLATE_DELETE, false);
        Layout();
    }
    CenterOnParentWindow(this);
    return true;
}

void CTimeBandTemplateDlg::OnTemplateSelChange(wxCommandEvent&)
{
    UpdateData(TRUE);
    const int selected = m_lbTemplates->GetSelection();
    // Without a selection, m_strName keeps the text just read from the name field.
    if (selected != wxNOT_FOUND)
        m_strName = ToLatin1(m_lbTemplates->GetString(static_cast<unsigned>(selected)));
    UpdateData(FALSE);
}

// A double click only picks the name; the dialog stays open.
void CTimeBandTemplateDlg::OnTemplateDblClk(wxCommandEvent& event) { OnTemplateSelChange(event); }

void CTimeBandTemplateDlg::OnOK()
{
    UpdateData(TRUE);
    // An empty name is ignored without a message; an unusable one is reported by CheckName. The
    // dialog stays open in either case, as it does after a successful add.
    if (m_strName.IsEmpty() || !CheckName())
        return;
    SelectOrAddName();
    UpdateData(FALSE);
}

void CTimeBandTemplateDlg::OnAdd(wxCommandEvent&) { OnOK(); }

void CTimeBandTemplateDlg::OnUse(wxCommandEvent&)
{
    UpdateData(TRUE);
    // An empty name is refused only while templates are listed. Once the last one is deleted,
    // OnUse can still close the dialog and save the empty list.
    if (m_strName.IsEmpty() && m_lbTemplates->GetCount() > 0)
        return;
    if (!CheckName())
        return;
    WriteProfileString(m_strListSection, "LastTemplate", m_strName);
    SaveList();
    EndDialog(IDOK);
}

void CTimeBandTemplateDlg::OnDelete(wxCommandEvent&)
{
    UpdateData(TRUE);
    // The name field decides what is deleted, not the selected row; a typed name that is not
    // listed deletes nothing.
    const int index = m_strName.IsEmpty() ? wxNOT_FOUND : m_lbTemplates->FindString(FromLatin1(m_strName), false);
    if (index == wxNOT_FOUND) {
        UpdateData(FALSE);
        return;
    }
    MessageBeep();
    CString text = LoadLangString(60246);
    InsertAtPlaceholder(text, m_strName);
    CMessageDlg ask(this);
    ask.m_nMode = 4;
    ask.m_nIconKind = 2;
    ask.m_strText = text;
    if (ask.DoModal() == IDOK) {
        // Taken while m_strName still holds the name, which is emptied below. "My Plan" gives
        // "My_Plan", so the first section removed is "My_PlanPeriod 1".
        const CString prefix = TemplateSectionPrefix(m_strName);
        m_lbTemplates->Delete(static_cast<unsigned>(index));
        for (int period = 1; period <= kPeriodSections; ++period)
            WritePrivateProfileString(prefix + FormatC("Period %d", period), nullptr, nullptr, m_strFile);
        // Changes the file now, so cancelling the dialog later does not bring the template back.
        RemoveStoredEntry(m_strName);
        m_strName.Empty();
        if (m_lbTemplates->GetCount() > 0) {
            m_lbTemplates->SetSelection(0);
            UpdateData(FALSE);
            m_strName = ToLatin1(m_lbTemplates->GetString(0));
        }
    }
    UpdateData(FALSE);
}

void CTimeBandTemplateDlg::OnBrowse(wxCommandEvent&)
{
    UpdateData(TRUE);
    const CString filter = LoadLangString(60202);
    // The chooser opens in the folder of the current file.
    CLangFileDialog dlg(FALSE, nullptr, m_strFile, OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, filter, this);
    if (dlg.DoModal() != IDOK)
        return;
    m_strFile = dlg.GetPathName();
    // The choice of file is stored at once and holds even if the dialog is cancelled afterwards.
    WriteProfileString("General", "TimeBandsFile", m_strFile);
    LoadList();
    UpdateData(FALSE);
}
