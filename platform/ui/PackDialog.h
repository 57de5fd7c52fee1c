#pragma once
// Dialogs built from a template of the language pack, with the Windows
// habits the program relies on, and the shared window functions.
#include <wx/dialog.h>

#include "platform/CString.h"
#include "platform/Types.h"

// A dialog on a pack template. Button 1 (OK) runs OnOK; button 2 (Cancel),
// Esc and the close box run OnCancel. Modeless dialogs end with Destroy(),
// which first runs PostNcDestroy once; a class whose destructor may run
// without Destroy() (its parent window went first) calls RunPostNcDestroy()
// from its own destructor.
class CPackDialog : public wxDialog {
public:
    CPackDialog() = default;

    // Builds the template as a modeless window (not shown) and runs
    // OnInitDialog. FALSE when the pack has no such template.
    bool CreateFromTemplate(int templateId, wxWindow* parent);
    // Builds the template, runs it modally and takes the window down; the
    // result is the value given to EndDialog, or -1 when the template is
    // missing.
    int DoModal(int templateId, wxWindow* parent);

    bool IsCreated() const { return m_bCreated; }
    bool Destroy() override;

    // Text of a control (static, edit or button); nothing when it is missing.
    void SetControlText(int id, const wxString& text);
    wxString GetControlText(int id) const;
    void ShowControl(int id, bool show);

protected:
    // After the template is built, before the window is shown.
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // Once, when the window goes.
    virtual void PostNcDestroy() {}
    void RunPostNcDestroy();
    // Ends a modal run with the result; a modeless dialog is destroyed.
    void EndDialog(int result);

private:
    void OnButton(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    bool m_bCreated = false;
    bool m_bPostNcDestroyDone = false;
    // Modal runs of descendants in progress: the window cannot go while one
    // of them runs, because its object lives on the stack of the code that
    // waits for it.
    int m_nModalDescendants = 0;
    bool m_bDestroyPending = false;
    // Centred over its parent while it was built: centred again once the
    // window has grown to what its controls need.
    bool m_bCentred = false;
    friend void CenterOnParentWindow(wxWindow* window);
};

// ---- window functions ----
// The dialog's parent is disabled and the dialog enabled; nothing without a parent.
void DisableParentWindow(wxWindow* dlg);
// The parent is enabled again, then the dialog destroyed.
void EnableParentAndDestroy(wxWindow* dlg);
// Moves the window over the centre of its parent (of the program's main
// window without one, of the desktop without either), kept inside the
// desktop with a margin.
void CenterOnParentWindow(wxWindow* window);
// Room kept between a centred window and the edges of the desktop.
constexpr int DESKTOP_MARGIN = 8;
void CenterOnDesktop(wxWindow* window);
// Beeps like the system's default sound.
void MessageBeep();

// The program's modal message box (single button) with language texts or
// given texts; iconKind 1 exclamation, 2 question, else information.
void ShowMessageBoxIds(UINT textId, UINT captionId, wxWindow* parent, int iconKind);
void ShowMessageBoxText(const CString& text, const CString& caption, wxWindow* parent, int iconKind);

// wxString of a byte string of the program (Latin-1).
wxString FromLatin1(const CString& text);
// Byte string (Latin-1, '?' beyond) of a window text.
CString ToLatin1(const wxString& text);
