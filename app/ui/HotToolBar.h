#pragma once
// The main toolbar with its own hover tips: a small light-yellow window that
// shows the command's language text below the pointer once the pointer has
// rested over a button for 750 ms.
#include <wx/popupwin.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

class CToolTipPanel : public wxPopupWindow {
public:
    explicit CToolTipPanel(wxWindow* parent);
    // Extent of the text in the tip's font.
    void GetTextSize(wxSize* out);

    wxString m_strText;

private:
    void OnPaint(wxPaintEvent& event);
    wxFont m_font;
};

class CHotToolBar : public wxToolBar {
public:
    CHotToolBar(wxWindow* parent, wxWindowID id);
    ~CHotToolBar() override;

    void ShowTip();
    void HideTip();
    CToolTipPanel* GetTip() { return m_wndTip; }
    // The button under the pointer as the toolkit last reported it.
    int GetEnteredTool() const { return m_nEnteredTool; }

    void OnMouseEnter(int toolid) override;
    void UpdateWindowUI(long flags = wxUPDATE_UI_NONE) override;

    wxPoint m_ptHookMouse {-1, -1};
    wxPoint m_ptHover {-1, -1};
    unsigned int m_nHoverCommand = 0;

private:
    void OnTipTimer(wxTimerEvent& event);
    bool IsAppActive() const;

    CToolTipPanel* m_wndTip = nullptr;
    wxTimer m_tipTimer;
    // Tool under the pointer, from the toolkit's enter and leave reports.
    int m_nEnteredTool = wxID_ANY;
};
