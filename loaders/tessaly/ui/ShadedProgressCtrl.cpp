/*
 * Paints a progress bar from stored values. The setters store a value and call Refresh, the paint
 * event then comes to OnPaint, and Render draws everything anew from the fields, so no drawing
 * state is kept between two paints. Render fills the background, draws the filled part of the
 * gradient and then the text that GetDisplayText builds from the position and the format. SetStep
 * is the exception among the setters: it changes nothing visible and does not repaint.
 */
#include "loaders/tessaly/ui/ShadedProgressCtrl.h"

#include <algorithm>
#include <cstdlib>

#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace tessaly {

// A full repaint on resize is needed because the text's centre and the filled width both depend on
// the control's size; repainting just the newly exposed strip would leave old parts standing.
CShadedProgressCtrl::CShadedProgressCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_SUNKEN | wxFULL_REPAINT_ON_RESIZE)
{
    // GTK has no caption colours; the selection colours are its equivalent
    // of a filled bar with readable text on it.
    m_bar[0] = m_bar[1] = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    m_background = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    m_textOnBar = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    m_textOffBar = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    // wxAutoBufferedPaintDC requires this style; it also stops the system from erasing the
    // background before OnPaint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CShadedProgressCtrl::OnPaint, this);
}

void CShadedProgressCtrl::SetRange(int lower, int upper)
{
    m_nLower = lower;
    m_nUpper = upper;
    Refresh();
}

void CShadedProgressCtrl::SetPos(int pos)
{
    m_nPos = pos;
    Refresh();
}

// Returns the step that was in force, so a caller can put it back later.
int CShadedProgressCtrl::SetStep(int step)
{
    const int old = m_nStep;
    m_nStep = step;
    return old;
}

void CShadedProgressCtrl::SetText(const wxString& format, long style)
{
    if (format.empty() || style == 0) {
        m_strFormat.clear();
        m_nTextStyle = 0;
    } else {
        m_strFormat = format;
        // Other style bits are dropped. A style with neither bit leaves 0 here, and GetDisplayText
        // then returns no text although a format is stored.
        m_nTextStyle = style & (kShowPercent | kShowPosition);
    }
    Refresh();
}

void CShadedProgressCtrl::SetBarColours(const wxColour& first, const wxColour& second)
{
    m_bar[0] = first;
    m_bar[1] = second.IsOk() ? second : first;
    Refresh();
}

void CShadedProgressCtrl::SetTextColours(const wxColour& onBar, const wxColour& offBar)
{
    m_textOnBar = onBar;
    m_textOffBar = offBar;
    Refresh();
}

void CShadedProgressCtrl::SetMargins(int left, int top, int right, int bottom)
{
    m_margins[0] = left;
    m_margins[1] = top;
    m_margins[2] = right;
    m_margins[3] = bottom;
    Refresh();
}

// Percent wins when both style bits are set. An empty format falls back to a plain number, with a
// percent sign in percent mode.
wxString CShadedProgressCtrl::GetDisplayText() const
{
    if (!(m_nTextStyle & (kShowPercent | kShowPosition)))
        return wxString();
    const bool percent = (m_nTextStyle & kShowPercent) != 0;
    wxString format = m_strFormat.empty() ? wxString(percent ? "%d%%" : "%d") : m_strFormat;
    const int range = m_nUpper - m_nLower;
    // Integer division drops the fraction: range 0 to 200 at position 51 gives 5100 / 200 = 25. An
    // empty range gives 0 instead of a division by zero.
    const int value = percent ? (range != 0 ? (m_nPos - m_nLower) * 100 / range : 0) : m_nPos;
    // The format takes one number: replace the first "%d", "%%" becomes "%".
    wxString out;
    bool used = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            // A second "%d" has no number left to take and is copied as it stands.
            if (format[i + 1] == 'd' && !used) {
                out << value;
                used = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

void CShadedProgressCtrl::Render(wxDC& dc, const wxSize& size) const
{
    wxRect area(0, 0, size.x, size.y);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(m_background));
    dc.DrawRectangle(area);
    area.x += m_margins[0];
    area.y += m_margins[1];
    area.width -= m_margins[0] + m_margins[2];
    area.height -= m_margins[1] + m_margins[3];
    // Margins that leave no room, or an empty range, end the drawing with the background alone;
    // the range is also the divisor below.
    if (area.width <= 0 || area.height <= 0 || m_nUpper == m_nLower)
        return;
    const int lo = std::min(m_nLower, m_nUpper), hi = std::max(m_nLower, m_nUpper);
    // A position outside the range shows neither bar nor text.
    if (m_nPos < lo || m_nPos > hi)
        return;
    // Works for a reversed range too: from 100 down to 0 at position 25 in 200 pixels, -75 * 200 /
    // -100 fills 150.
    const int filled = static_cast<int>(static_cast<double>(m_nPos - m_nLower) * area.width / (m_nUpper - m_nLower));

    // Bands of the gradient across the whole bar; only the filled part is drawn,
    // so a point of the bar always shows the same colour.
    const int dr = m_bar[1].Red() - m_bar[0].Red();
    const int dg = m_bar[1].Green() - m_bar[0].Green();
    const int db = m_bar[1].Blue() - m_bar[0].Blue();
    // One band for each level of the channel that changes most, but no more than there are pixels:
    // a difference of 128 over 100 pixels gives 100 bands. The minimum of 1 keeps a solid bar
    // drawn and the divisions below valid.
    int bands = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
    bands = std::clamp(bands, 1, std::max(1, area.width));
    for (int i = 0; i < bands; ++i) {
        // Each band ends where the next begins, so rounding leaves no gaps between them.
        const int x0 = area.x + static_cast<int>(static_cast<long long>(i) * area.width / bands);
        const int x1 = area.x + static_cast<int>(static_cast<long long>(i + 1) * area.width / bands);
        if (x0 >= area.x + filled)
            break;
        const wxColour c(static_cast<unsigned char>(m_bar[0].Red() + i * dr / bands),
            static_cast<unsigned char>(m_bar[0].Green() + i * dg / bands),
            static_cast<unsigned char>(m_bar[0].Blue() + i * db / bands));
        dc.SetBrush(wxBrush(c));
        // The band that crosses the end of the filled part is cut off there.
        dc.DrawRectangle(x0, area.y, std::min(x1, area.x + filled) - x0, area.height);
    }

    const wxString text = GetDisplayText();
    if (text.empty())
        return;
    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxSize extent = dc.GetTextExtent(text);
    const int tx = area.x + (area.width - extent.x) / 2;
    const int ty = area.y + (area.height - extent.y) / 2;
    if (m_textOnBar == m_textOffBar) {
        dc.SetTextForeground(m_textOnBar);
        dc.DrawText(text, tx, ty);
        return;
    }
    {
        // The same text is drawn twice at the same place, each time clipped to one side of the
        // bar's edge, so a letter on the edge shows both colours. The block's end lifts the
        // clipping before the second pass.
        wxDCClipper clip(dc, wxRect(area.x, area.y, filled, area.height));
        dc.SetTextForeground(m_textOnBar);
        dc.DrawText(text, tx, ty);
    }
    {
        wxDCClipper clip(dc, wxRect(area.x + filled, area.y, area.width - filled, area.height));
        dc.SetTextForeground(m_textOffBar);
        dc.DrawText(text, tx, ty);
    }
}

void CShadedProgressCtrl::OnPaint(wxPaintEvent&)
{
    // One pass into an off-screen bitmap, then one copy to the screen.
    wxAutoBufferedPaintDC dc(this);
    Render(dc, GetClientSize());
}

} // namespace tessaly
