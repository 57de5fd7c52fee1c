#pragma once
// The program's own message and question box (template 263), in five modes:
//   0 modeless: every button closes it
//   1 modeless: every button refreshes the automatic-download check and
//     closes it; OK then opens the RAM download dialog
//   2 modeless: OK closes it, ends the running job (progress dialog, queue),
//     starts the read sequence and opens the instrument reset dialog
//   3 modal: every button answers IDOK; only OK sets m_bUserConfirmed
//   4 modal: OK and button 1447 answer IDOK, Cancel and Esc IDCANCEL
// A mode outside 0..4 behaves as mode 0. While it is shown the main frame's
// m_pMessageDlg points at it. What the buttons do beyond closing the box is
// the main frame's, asked through CSharedWindowHost.
#include <wx/statbmp.h>

#include "platform/ui/PackDialog.h"

constexpr int IDD_MESSAGE = 263;
constexpr int IDC_MESSAGE_ICON = 1087;
constexpr int IDC_MESSAGE_TEXT = 1442;
constexpr int IDC_MESSAGE_SINGLE = 1447;

class CMessageDlg : public CPackDialog {
public:
    CMessageDlg() = default;
    explicit CMessageDlg(wxWindow* parent) : m_pParentWnd(parent) {}
    ~CMessageDlg() override;

    // Modeless modes: builds template 263 over the parent; the caller then
    // puts the message on control 1442 and shows it.
    bool Create(wxWindow* parent) { return CreateFromTemplate(IDD_MESSAGE, parent); }
    // Modal modes: IDOK or IDCANCEL, or -1 when the template is missing.
    int DoModal() { return CPackDialog::DoModal(IDD_MESSAGE, m_pParentWnd); }
    int DoModal(wxWindow* parent) { return CPackDialog::DoModal(IDD_MESSAGE, parent); }
    // Fits the box to its message (set after Create) before it shows.
    bool Show(bool show = true) override;

    int m_nMode = 0;
    BOOL m_bSingleButton = FALSE;
    CString m_strCaption;
    CString m_strText;
    int m_nIconKind = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;

private:
    void OnSingleButton(wxCommandEvent& event);
    bool IsModalMode() const { return m_nMode == 3 || m_nMode == 4; }
    // Mode 0 for modes outside 0..4.
    int Mode() const { return m_nMode >= 0 && m_nMode <= 4 ? m_nMode : 0; }

    // Sizes the box to its message.
    void FitToText();

    wxWindow* m_pParentWnd = nullptr;
    wxSize m_minTextSize = wxDefaultSize;
};
