/*
 * Lets a static text of a dialog act as a link by binding handlers to it instead of subclassing
 * it. Attach takes over the control and prepares its two fonts. The first mouse motion switches to
 * the hover look and starts a timer, whose ticks run CheckHover until the pointer has left. A
 * click goes through OnClicked to OpenTarget, which calls the replaceable launcher or the
 * desktop's, and the code that comes back selects either the visited colour or an error box. The
 * control is held by weak reference, so methods that touch it first check that it still exists.
 */
#include "platform/ui/HyperLink.h"

#include <wx/app.h>
#include <wx/utils.h>

#include "platform/ui/PackDialog.h"

namespace {

// The hover look can outlast the pointer's leaving by about one such interval.
constexpr int kHoverTimerMs = 100;

// Translates the toolkit's yes or no into the codes of HyperLinkErrorText: 33 lies just above the
// success limit of 32, 31 reads as no associated application, and an empty target gives 2, file
// not found.
int LaunchWithDesktop(const wxString& target)
{
    // The launcher gets the target as one argument; no command line is built.
    if (target.empty())
        return 2;
    return wxLaunchDefaultBrowser(target) ? 33 : 31;
}

} // namespace

std::function<int(const wxString& target)> CHyperLink::s_launcher;

// Codes outside the table still give a readable message: 7 yields "Unknown Error (7) occurred."
// under the common heading.
CString HyperLinkErrorText(int code)
{
    CString text;
    switch (code) {
    case 0: text = "The operating system is out\nof memory or resources."; break;
    case 2: text = "The specified file was not found."; break;
    case 3: text = "The specified path was not found."; break;
    case 5: text = "The operating system denied\naccess to the specified file."; break;
    case 8: text = "There was not enough memory to complete the operation."; break;
    case 11: text = "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."; break;
    case 26: text = "A sharing violation occurred. "; break;
    case 27: text = "The filename association is\nincomplete or invalid."; break;
    case 28: text = "The DDE transaction could not\nbe completed because the request timed out."; break;
    case 29: text = "The DDE transaction failed."; break;
    case 30:
        text = "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
        break;
    case 31: text = "There is no application associated\nwith the given filename extension."; break;
    case 32: text = "The specified dynamic-link library was not found."; break;
    default: text = FormatC("Unknown Error (%d) occurred.", code); break;
    }
    return "Unable to open hyperlink:\n\n" + text;
}

// The timer is owned by this handler, so its ticks arrive here and do not depend on the control.
CHyperLink::CHyperLink() : m_timerHover(this) { Bind(wxEVT_TIMER, &CHyperLink::OnTimer, this); }

CHyperLink::~CHyperLink()
{
    m_timerHover.Stop();
    // The control may outlive this object, and its bindings point here, so they must go first.
    // When the control was destroyed earlier, the weak reference is null and there is nothing to
    // unbind.
    if (wxStaticText* control = m_pControl.get()) {
        control->Unbind(wxEVT_MOTION, &CHyperLink::OnMouseMove, this);
        control->Unbind(wxEVT_LEFT_UP, &CHyperLink::OnLeftUp, this);
        control->Unbind(wxEVT_DESTROY, &CHyperLink::OnControlDestroy, this);
    }
}

int CHyperLink::OpenTarget(const CString& target)
{
    const wxString text = FromLatin1(target);
    return s_launcher ? s_launcher(text) : LaunchWithDesktop(text);
}

void CHyperLink::Attach(wxStaticText* control)
{
    // While one control is attached, further calls are ignored, so the handlers are bound only
    // once.
    if (!control || m_pControl)
        return;
    m_pControl = control;
    if (m_strTarget.IsEmpty())
        m_strTarget = ToLatin1(control->GetLabel());
    wxFont font = control->GetFont();
    if (!font.IsOk())
        font = *wxNORMAL_FONT;
    // Both fonts come from the control's font at this moment. Hovering and mode changes swap
    // between them, so a font given to the control later is lost at the next swap.
    m_fontNormal = font;
    m_fontUnderlined = font;
    m_fontUnderlined.SetUnderlined(true);
    if (m_nUnderlineMode == 1)
        control->SetFont(m_fontUnderlined);
    control->SetCursor(wxCursor(wxCURSOR_HAND));
    control->SetToolTip(FromLatin1(m_strTarget));
    ApplyColour();
    control->Bind(wxEVT_MOTION, &CHyperLink::OnMouseMove, this);
    control->Bind(wxEVT_LEFT_UP, &CHyperLink::OnLeftUp, this);
    control->Bind(wxEVT_DESTROY, &CHyperLink::OnControlDestroy, this);
}

void CHyperLink::SetTarget(const CString& target)
{
    m_strTarget = target;
    if (wxStaticText* control = m_pControl.get())
        control->SetToolTip(FromLatin1(target));
}

void CHyperLink::ApplyColour()
{
    wxStaticText* control = m_pControl.get();
    if (!control)
        return;
    // Hovering outranks visited, and visited outranks the plain link colour.
    control->SetForegroundColour(m_bHovering ? m_crHoverColor : m_bVisited ? m_crVisitedColor : m_crLinkColor);
    control->Refresh();
}

// Before Attach there is no control, so only the mode is stored and Attach applies it.
void CHyperLink::SetUnderlineMode(int mode)
{
    if (mode == m_nUnderlineMode)
        return;
    if (wxStaticText* control = m_pControl.get()) {
        control->SetFont(mode == 1 ? m_fontUnderlined : m_fontNormal);
        control->Refresh();
    }
    m_nUnderlineMode = mode;
}

void CHyperLink::SetVisitedState(BOOL visited)
{
    m_bVisited = visited;
    ApplyColour();
}

void CHyperLink::OnMouseMove(wxMouseEvent& event)
{
    event.Skip();
    // Motion events keep coming while the pointer moves; only the first one changes the font and
    // starts the timer.
    if (m_bHovering)
        return;
    m_bHovering = TRUE;
    if (wxStaticText* control = m_pControl.get()) {
        if (m_nUnderlineMode == -1)
            control->SetFont(m_fontUnderlined);
        ApplyColour();
    }
    m_timerHover.Start(kHoverTimerMs);
}

void CHyperLink::OnTimer(wxTimerEvent&) { CheckHover(); }

void CHyperLink::CheckHover()
{
    wxStaticText* control = m_pControl.get();
    if (!control) {
        m_timerHover.Stop();
        return;
    }
    // The pointer is polled in screen coordinates, so it must be converted before it is compared
    // with the control's client area.
    const wxPoint point = control->ScreenToClient(wxGetMousePosition());
    if (wxRect(control->GetClientSize()).Contains(point))
        return;
    m_bHovering = FALSE;
    m_timerHover.Stop();
    // Mode 1 keeps its underlined font after the pointer leaves.
    if (m_nUnderlineMode != 1)
        control->SetFont(m_fontNormal);
    ApplyColour();
}

void CHyperLink::OnLeftUp(wxMouseEvent& event)
{
    event.Skip();
    OnClicked();
}

void CHyperLink::OnClicked()
{
    // The hover timer keeps running and ends the hover look.
    m_bHovering = FALSE;
    const int result = OpenTarget(m_strTarget);
    // The flag follows the latest attempt: a code of 32 or less also clears an earlier visited
    // mark.
    m_bVisited = result > 32;
    if (!m_bVisited) {
        MessageBeep();
        ShowOpenError(result);
    } else {
        SetVisitedState(TRUE);
    }
}

void CHyperLink::ShowOpenError(int code)
{
    wxWindow* control = m_pControl.get();
    // Owning the box by the enclosing dialog keeps it in front of that dialog; without a control
    // it has no owner.
    wxWindow* owner = control ? wxGetTopLevelParent(control) : nullptr;
    ShowMessageBoxText(HyperLinkErrorText(code), ToLatin1(wxTheApp ? wxTheApp->GetAppDisplayName() : wxString()),
                       owner, 1);
}

void CHyperLink::OnControlDestroy(wxWindowDestroyEvent& event)
{
    event.Skip();
    // With the control going away, further ticks would have nothing to look at.
    m_timerHover.Stop();
}
