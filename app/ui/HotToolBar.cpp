/*
 * Shows the toolbar's own tips in a popup that belongs to the parent window. Entering a button
 * notes the button and the pointer position and starts a one-shot timer; when it fires with the
 * pointer still at rest on that button, the tip is shown. Clicks, tool commands, hiding the
 * toolbar and leaving its area take the tip down. The destroy handler clears m_wndTip, so each use
 * of it tests for null first.
 */
#include "app/ui/HotToolBar.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include "app/FrameRules.h"
#include "app/ui/MainFrame.h"
#include "platform/ui/LanguagePack.h"

namespace {
constexpr int ID_TIP_WINDOW = 301;
constexpr int ID_TIP_TIMER = 1581;
} // namespace

CToolTipPanel::CToolTipPanel(wxWindow* parent)
    : wxPopupWindow(parent, wxBORDER_NONE), m_font(wxFontInfo(wxSize(0, 14)).FaceName("Arial"))
{
    SetId(ID_TIP_WINDOW);
    // wxAutoBufferedPaintDC in OnPaint requires this style, and it has to be set before the first
    // paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CToolTipPanel::OnPaint, this);
}

void CToolTipPanel::GetTextSize(wxSize* out)
{
    wxClientDC dc(this);
    dc.SetFont(m_font);
    *out = dc.GetTextExtent(m_strText);
}

void CToolTipPanel::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBrush(wxBrush(wxColour(255, 255, 220)));
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRectangle(0, 0, size.x, size.y);
    dc.SetFont(m_font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxBLACK);
    const wxSize text = dc.GetTextExtent(m_strText);
    dc.DrawText(m_strText, size.x / 2 - text.x / 2, (size.y - text.y) / 2);
}

CHotToolBar::CHotToolBar(wxWindow* parent, wxWindowID id)
    : wxToolBar(parent, id, wxDefaultPosition, wxDefaultSize, wxTB_FLAT | wxTB_HORIZONTAL | wxTB_NODIVIDER),
      m_tipTimer(this, ID_TIP_TIMER)
{
    m_wndTip = new CToolTipPanel(parent);
    m_wndTip->Hide();
    // The tip is the frame's child: it may go before the toolbar does.
    m_wndTip->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        // Destroy events travel up from child windows, so the sender is compared before the
        // pointer is dropped.
        if (event.GetEventObject() == m_wndTip)
            m_wndTip = nullptr;
        event.Skip();
    });
    Bind(wxEVT_TIMER, &CHotToolBar::OnTipTimer, this, ID_TIP_TIMER);
    Bind(wxEVT_TOOL, [this](wxCommandEvent& event) {
        HideTip();
        event.Skip();
    });
    auto hideOnClick = [this](wxMouseEvent& event) {
        HideTip();
        event.Skip();
    };
    Bind(wxEVT_LEFT_DOWN, hideOnClick);
    Bind(wxEVT_LEFT_UP, hideOnClick);
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (!event.IsShown())
            HideTip();
        event.Skip();
    });
}

CHotToolBar::~CHotToolBar()
{
    m_tipTimer.Stop();
    if (CToolTipPanel* tip = m_wndTip) {
        m_wndTip = nullptr;
        tip->Destroy();
    }
}

bool CHotToolBar::IsAppActive() const
{
    CMainFrame* frame = GetMainWindow();
    return frame && frame->m_bAppActive;
}

void CHotToolBar::OnMouseEnter(int toolid)
{
    m_nEnteredTool = toolid;
    const wxPoint pointer = wxGetMousePosition();
    m_ptHookMouse = pointer;
    if (!IsAppActive()) {
        HideTip();
    } else {
        // Entering at another point than the last noted one means the pointer moved, so an old tip
        // no longer fits its place.
        if (m_ptHover != m_ptHookMouse)
            HideTip();
        wxToolBarToolBase* tool = toolid == wxID_ANY ? nullptr : FindById(toolid);
        if (tool && !tool->IsSeparator() && !tool->IsStretchableSpace()) {
            m_nHoverCommand = static_cast<unsigned int>(toolid);
            m_ptHover = pointer;
            m_tipTimer.StartOnce(TOOLBAR_TIP_DELAY_MS);
        } else {
            HideTip();
        }
    }
    // The base would show the button's help on the message bar; this
    // toolbar leaves the message bar alone.
}

void CHotToolBar::OnTipTimer(wxTimerEvent&)
{
    m_ptHookMouse = wxGetMousePosition();
    // The timer is not stopped when the pointer leaves a button; a late tick ends here because the
    // entered tool then differs from the noted command.
    if (m_nEnteredTool != static_cast<int>(m_nHoverCommand))
        return;
    if (m_ptHover != m_ptHookMouse) {
        // Still over the button but moved: wait for the next pause.
        m_ptHover = m_ptHookMouse;
        m_tipTimer.StartOnce(TOOLBAR_TIP_DELAY_MS);
        return;
    }
    CMainFrame* frame = GetMainWindow();
    if (frame && frame->IsActive())
        ShowTip();
}

void CHotToolBar::ShowTip()
{
    if (!m_wndTip)
        return;
    UINT stringId = HoverTipStringId(m_nHoverCommand);
    m_wndTip->m_strText = stringId ? LoadLangStringW(stringId) : wxString();
    if (m_wndTip->m_strText.EndsWith(" "))
        m_wndTip->m_strText.RemoveLast();
    wxSize text;
    m_wndTip->GetTextSize(&text);
    wxPoint at = ClientToScreen(ScreenToClient(m_ptHover));
    // The frame takes 6 pixels in width and 1 in height: a text of 80 by 14 gives a window of 86
    // by 15, and OnPaint then starts the text at 43 - 40 = 3.
    m_wndTip->SetSize(at.x, at.y + TOOLBAR_TIP_OFFSET_Y, text.x + 6, text.y + 1);
    m_wndTip->Show();
    m_wndTip->Raise();
    m_wndTip->Refresh(false);
}

void CHotToolBar::HideTip()
{
    if (m_wndTip && m_wndTip->IsShown())
        m_wndTip->Hide();
}

void CHotToolBar::UpdateWindowUI(long flags)
{
    // This runs on the toolkit's update passes and catches a pointer that left the toolbar without
    // a leave report.
    if (m_wndTip && m_wndTip->IsShown()) {
        m_ptHookMouse = wxGetMousePosition();
        if (!GetScreenRect().Contains(m_ptHookMouse))
            HideTip();
        else
            m_wndTip->Refresh(false);
    }
    wxToolBar::UpdateWindowUI(flags);
}
