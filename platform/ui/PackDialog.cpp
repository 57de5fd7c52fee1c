#include "platform/ui/PackDialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>
#include <vector>

#include "platform/ui/FormLayout.h"
#include "platform/ui/MessageDlg.h"
#include "platform/LangStrings.h"
#include "platform/ui/LanguagePack.h"

bool CPackDialog::CreateFromTemplate(int templateId, wxWindow* parent)
{
    CLanguagePack* pack = GetLanguagePack();
    if (m_bCreated || !pack || !pack->CreateDialog(this, parent, templateId))
        return false;
    m_bCreated = true;
    Bind(wxEVT_BUTTON, &CPackDialog::OnButton, this);
    Bind(wxEVT_CHAR_HOOK, &CPackDialog::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CPackDialog::OnCloseWindow, this);
    if (!OnInitDialog())
        return false;
    ::FitGroupBoxes(this);
    // The code fills lists and shows controls after the template is laid
    // out: grow the window to what its sizer needs now, never shrink it.
    if (wxSizer* sizer = GetSizer()) {
        const wxSize need = ClientToWindowSize(sizer->GetMinSize());
        const wxSize now = GetSize();
        if (need.x > now.x || need.y > now.y) {
            SetMinSize(wxDefaultSize);
            SetSize(std::max(now.x, need.x), std::max(now.y, need.y));
            if (m_bCentred)
                CenterOnParentWindow(this);
        }
        Layout();
    }
    // A dialog that places itself nowhere opens over its parent, not in the
    // corner of the screen.
    const wxPoint at = GetPosition();
    if (!m_bCentred && (at == wxPoint(0, 0) || at == wxDefaultPosition))
        CenterOnParentWindow(this);
    return true;
}

int CPackDialog::DoModal(int templateId, wxWindow* parent)
{
    if (!CreateFromTemplate(templateId, parent))
        return -1;
    std::vector<wxWeakRef<CPackDialog>> holders;
    for (wxWindow* w = parent; w; w = w->GetParent())
        if (auto* holder = dynamic_cast<CPackDialog*>(w)) {
            ++holder->m_nModalDescendants;
            holders.emplace_back(holder);
        }
    int result = ShowModal();
    Hide();
    RunPostNcDestroy();
    for (const wxWeakRef<CPackDialog>& ref : holders) {
        CPackDialog* holder = ref.get();
        if (!holder)
            continue;
        if (--holder->m_nModalDescendants == 0 && holder->m_bDestroyPending) {
            // Taken down once the code that ran this dialog has returned.
            holder->CallAfter([holder] { holder->Destroy(); });
        }
    }
    return result;
}

bool CPackDialog::Destroy()
{
    RunPostNcDestroy();
    if (m_nModalDescendants > 0) {
        // A dialog over this one is still running modally: end it, and go
        // when its run is over.
        m_bDestroyPending = true;
        Hide();
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(w);
            if (!dialog || !dialog->IsModal())
                continue;
            for (wxWindow* up = dialog->GetParent(); up; up = up->GetParent())
                if (up == this) {
                    dialog->EndModal(IDCANCEL);
                    break;
                }
        }
        return true;
    }
    return wxDialog::Destroy();
}

void CPackDialog::RunPostNcDestroy()
{
    if (m_bPostNcDestroyDone)
        return;
    m_bPostNcDestroyDone = true;
    PostNcDestroy();
}

void CPackDialog::EndDialog(int result)
{
    if (IsModal())
        EndModal(result);
    else
        Destroy();
}

void CPackDialog::OnButton(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case IDOK:
        OnOK();
        break;
    case IDCANCEL:
        OnCancel();
        break;
    default:
        event.Skip();
        break;
    }
}

void CPackDialog::OnCharHook(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers())
        OnCancel();
    else
        event.Skip();
}

void CPackDialog::OnCloseWindow(wxCloseEvent& event)
{
    if (!event.CanVeto()) {
        Destroy();
        return;
    }
    event.Veto();
    OnCancel();
}

void CPackDialog::SetControlText(int id, const wxString& text)
{
    wxWindow* control = FindControlWindow(this, id);
    if (!control)
        return;
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control))
        edit->ChangeValue(text);
    else if (control->GetLabel() != text)
        control->SetLabel(text);
}

wxString CPackDialog::GetControlText(int id) const
{
    wxWindow* control = FindControlWindow(const_cast<CPackDialog*>(this), id);
    if (!control)
        return wxString();
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control))
        return edit->GetValue();
    return control->GetLabel();
}

namespace {

// An unnamed label just before a field in a form grid is that field's
// caption: it comes and goes with the field.
wxStaticText* CaptionOf(wxWindow* control)
{
    if (!control || dynamic_cast<wxStaticText*>(control))
        return nullptr;
    if (!dynamic_cast<wxFlexGridSizer*>(control->GetContainingSizer()))
        return nullptr;
    wxSizerItem* before = SizerItemBefore(control);
    auto* label = before ? dynamic_cast<wxStaticText*>(before->GetWindow()) : nullptr;
    return label && label->GetId() < 0 ? label : nullptr;
}

} // namespace

void CPackDialog::ShowControl(int id, bool show)
{
    wxWindow* control = FindControlWindow(this, id);
    if (!control)
        return;
    // A group box named in the template goes with its fields.
    auto* box = dynamic_cast<wxStaticBox*>(control);
    auto* group = box ? dynamic_cast<wxStaticBoxSizer*>(box->GetContainingSizer()) : nullptr;
    if (group && !show)
        group->ShowItems(false);
    control->Show(show);
    if (wxStaticText* caption = CaptionOf(control))
        caption->Show(show);
    if (m_bCreated)
        ::FitGroupBoxes(this);
}

void DisableParentWindow(wxWindow* dlg)
{
    if (!dlg || !dlg->GetParent())
        return;
    dlg->GetParent()->Disable();
    dlg->Enable();
}

void EnableParentAndDestroy(wxWindow* dlg)
{
    if (!dlg)
        return;
    if (wxWindow* parent = dlg->GetParent())
        parent->Enable();
    dlg->Destroy();
}

namespace {

wxRect DesktopRect(wxWindow* window)
{
    int display = wxDisplay::GetFromWindow(window);
    return wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
}

// One axis: centred over the span, then kept inside the desktop with a
// margin; a window larger than the desktop starts at its edge.
int CenteredStart(int overStart, int overLength, int size, int deskStart, int deskLength)
{
    int start = overStart + overLength / 2 - size / 2;
    const int margin = size + 2 * DESKTOP_MARGIN <= deskLength ? DESKTOP_MARGIN : 0;
    start = std::min(start, deskStart + deskLength - margin - size);
    return std::max(start, deskStart + margin);
}

void CenterOverRect(wxWindow* window, const wxRect& over)
{
    const wxRect desktop = DesktopRect(window);
    const wxSize size = window->GetSize();
    window->Move(CenteredStart(over.x, over.width, size.x, desktop.x, desktop.width),
                 CenteredStart(over.y, over.height, size.y, desktop.y, desktop.height));
}

} // namespace

void CenterOnParentWindow(wxWindow* window)
{
    if (!window)
        return;
    if (auto* dialog = dynamic_cast<CPackDialog*>(window))
        dialog->m_bCentred = true;
    // A window without a parent (the about box) still opens over the
    // program's main window.
    wxWindow* over = window->GetParent();
    if (!over && wxTheApp && wxTheApp->GetTopWindow() != window)
        over = wxTheApp->GetTopWindow();
    if (over && !over->IsShownOnScreen())
        over = nullptr;
    CenterOverRect(window, over ? over->GetScreenRect() : DesktopRect(window));
}

void CenterOnDesktop(wxWindow* window)
{
    if (window)
        CenterOverRect(window, DesktopRect(window));
}

void MessageBeep()
{
    wxBell();
}

void ShowMessageBoxText(const CString& text, const CString& caption, wxWindow* parent, int iconKind)
{
    CMessageDlg dlg;
    dlg.m_nMode = 4;
    dlg.m_bSingleButton = TRUE;
    dlg.m_nIconKind = iconKind;
    dlg.m_strText = "\n" + text;
    dlg.m_strCaption = caption;
    dlg.DoModal(parent);
}

void ShowMessageBoxIds(UINT textId, UINT captionId, wxWindow* parent, int iconKind)
{
    ShowMessageBoxText(LoadLangString(textId), LoadLangString(captionId), parent, iconKind);
}

wxString FromLatin1(const CString& text)
{
    return wxString(text.c_str(), wxConvISO8859_1);
}

CString ToLatin1(const wxString& text)
{
    return CString(Utf8ToLatin1(text.utf8_string()));
}
