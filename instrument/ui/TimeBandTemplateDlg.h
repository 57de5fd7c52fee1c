#pragma once
// Picks, types, adds or deletes the names of stored time-band schedules and
// chooses the template file that holds them (template 270, modal). The
// time-band editors copy a schedule into or out of the file under the name
// chosen here.
//
// Template file (INI): section "Template List" with "Entry1", "Entry2", ...
// (the list ends at the first missing or empty key); each template's own
// sections are its prefix (the name with blanks as "_") followed by
// "Period 1".."Period 10", "Month_Day" and "Holiday".
#include <wx/listbox.h>

#include "platform/CString.h"
#include "platform/Types.h"
#include "platform/ui/PackDialog.h"

constexpr int IDD_TIME_BAND_TEMPLATE = 270;
constexpr int IDC_TEMPLATE_LIST = 1513;
constexpr int IDC_TEMPLATE_NAME = 1514;
constexpr int IDC_TEMPLATE_ADD = 1515;
constexpr int IDC_TEMPLATE_DELETE = 1466;
constexpr int IDC_TEMPLATE_BROWSE = 1143;
constexpr int IDC_TEMPLATE_USE = 1447;

// Section prefix of a template: its name with every blank as "_".
CString TemplateSectionPrefix(const CString& name);
// Whether the template file can hold the name as typed: no "]", no control
// character, no blank at either end (the file trims values).
BOOL IsStorableTemplateName(const CString& name);
// The template file when the settings name none.
CString DefaultTemplateFilePath();

class CTimeBandTemplateDlg : public CPackDialog {
public:
    explicit CTimeBandTemplateDlg(wxWindow* pParent);
    int DoModal() { return CPackDialog::DoModal(IDD_TIME_BAND_TEMPLATE, m_pParentWnd); }

    CString m_strListSection;
    BOOL m_bChooseOnly = FALSE;
    CString m_strFile;
    wxListBox* m_lbTemplates = nullptr;
    CString m_strName;

    void LoadList();
    void SaveList();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    // Controls to members (TRUE) or members to controls.
    void UpdateData(BOOL save);
    // Selects the name, adding it first when it is not listed.
    void SelectOrAddName();
    // FALSE (after telling the user) when the file cannot hold the name.
    BOOL CheckName();
    // Takes the name out of the file's list.
    void RemoveStoredEntry(const CString& name);
    void OnTemplateSelChange(wxCommandEvent& event);
    void OnTemplateDblClk(wxCommandEvent& event);
    void OnUse(wxCommandEvent& event);
    void OnAdd(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);

    wxWindow* m_pParentWnd;
};
