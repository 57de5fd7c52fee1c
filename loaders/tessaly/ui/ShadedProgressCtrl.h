#pragma once
// A progress bar that paints itself: a gradient bar and a centred text
// (percentage or position) drawn in one colour over the bar and another
// over the rest, by clipping.
#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/control.h>
#include <wx/dc.h>

namespace tessaly {

class CShadedProgressCtrl : public wxControl {
public:
    static constexpr long kShowPercent = 0x100;
    static constexpr long kShowPosition = 0x200;

    CShadedProgressCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
        const wxSize& size = wxDefaultSize);

    void SetRange(int lower, int upper);
    void SetPos(int pos);
    int GetPos() const { return m_nPos; }
    int SetStep(int step);
    void StepIt() { SetPos(m_nPos + m_nStep); }
    // An empty format or a style of 0 clears both.
    void SetText(const wxString& format, long style);
    long GetTextStyle() const { return m_nTextStyle; }
    // The second colour wxNullColour means a solid bar of the first.
    void SetBarColours(const wxColour& first, const wxColour& second = wxNullColour);
    void SetBackgroundColour2(const wxColour& colour) { m_background = colour; Refresh(); }
    void SetTextColours(const wxColour& onBar, const wxColour& offBar);
    void SetMargins(int left, int top, int right, int bottom);
    wxString GetDisplayText() const;

    // Paints the whole control into dc (size of the client area).
    void Render(wxDC& dc, const wxSize& size) const;

private:
    void OnPaint(wxPaintEvent& event);
    wxSize DoGetBestSize() const override { return wxSize(200, 22); }

    wxColour m_bar[2];
    wxColour m_background;
    wxColour m_textOnBar;
    wxColour m_textOffBar;
    int m_nStep = 10;
    int m_margins[4] = {0, 0, 0, 0};
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
    long m_nTextStyle = 0;
    wxString m_strFormat;
};

} // namespace tessaly
