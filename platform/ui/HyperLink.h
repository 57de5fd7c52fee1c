#pragma once
// Turns a static text of a dialog into a web link: link colour, underlined
// while the mouse is over it, a hand cursor, the target as its tool tip, and
// a click opens the target with the desktop's browser launcher.
#include <functional>

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "platform/CString.h"
#include "platform/Types.h"

// Message of a failed opening ("Unable to open hyperlink:" and the text of
// the code).
CString HyperLinkErrorText(int code);

class CHyperLink : public wxEvtHandler {
public:
    CHyperLink();
    ~CHyperLink() override;

    // Takes over the static text (the window's text becomes the target when
    // none is set).
    void Attach(wxStaticText* control);
    void SetTarget(const CString& target);
    const CString& GetTarget() const { return m_strTarget; }
    // -1 underlined while hovering, 1 always, anything else never.
    void SetUnderlineMode(int mode);
    void SetVisitedState(BOOL visited);

    // What a click does; public for tests and for the keyboard.
    void OnClicked();
    // The mouse has left the control since the last look (the hover timer's tick).
    void CheckHover();

    // Opens the target; above 32 is success, anything else an error code of
    // the table. Tests replace the launcher.
    static std::function<int(const wxString& target)> s_launcher;
    static int OpenTarget(const CString& target);

    wxColour m_crLinkColor {0, 0, 238};
    wxColour m_crVisitedColor {0, 0, 238};
    wxColour m_crHoverColor {0, 0, 238};
    BOOL m_bHovering = FALSE;
    BOOL m_bVisited = FALSE;
    int m_nUnderlineMode = -1;
    CString m_strTarget;
    wxFont m_fontUnderlined;
    wxFont m_fontNormal;

    wxStaticText* GetControl() const { return m_pControl.get(); }

private:
    void OnMouseMove(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnControlDestroy(wxWindowDestroyEvent& event);
    void ApplyColour();
    void ShowOpenError(int code);

    wxWeakRef<wxStaticText> m_pControl;
    wxTimer m_timerHover;
};
