#pragma once
// Draws a live page into a wxDC: the program's drawing target.
#include <algorithm>

#include <wx/dc.h>
#include <wx/scrolwin.h>

#include "liveview/PageDrawing.h"
#include "platform/ui/PackDialog.h"

// Sets the canvas's scrollable size unless the canvas would show the same:
// a window never shows less than its client area, and each set lays the
// scrollbars out again, which on every answer costs more than the page.
inline void SetCanvasVirtualSize(wxScrolledWindow* canvas, int cx, int cy)
{
    const wxSize client = canvas->GetClientSize();
    const wxSize shown = canvas->GetVirtualSize();
    if (shown.x != std::max(cx, client.x) || shown.y != std::max(cy, client.y))
        canvas->SetVirtualSize(cx, cy);
}

// Draws a page into a wxDC.
class CDcSlideTarget : public ISlideTarget {
public:
    // canvas and view may be null (a page drawn off any window).
    CDcSlideTarget(wxDC& dc, wxScrolledWindow* canvas, CSlidePage* view) : m_dc(dc), m_pCanvas(canvas), m_pView(view) {}

    void SetTextColour(int colour) override
    {
        if (colour == 0)
            m_dc.SetTextForeground(*wxBLACK);
        else if (colour == 1)
            m_dc.SetTextForeground(wxColour(0, 0, 255));
    }
    void DrawCaption(const CString& text, const SlideRect& rc) override
    {
        wxDCClipper clip(m_dc, wxRect(rc.left, rc.top, rc.Width(), rc.Height()));
        m_dc.DrawText(FromLatin1(text), rc.left, rc.top);
    }
    void DrawCaptionRight(const CString& text, const SlideRect& rc) override
    {
        wxCoord w = 0, h = 0;
        m_dc.GetTextExtent(FromLatin1(text), &w, &h);
        m_dc.DrawText(FromLatin1(text), rc.right - w, rc.top + (rc.Height() - h) / 2);
    }
    void DrawValue(const CString& text, const SlideRect& rc) override
    {
        // Left-aligned: only the line height matters, and it is the font's.
        if (m_nCharHeight < 0)
            m_nCharHeight = m_dc.GetCharHeight();
        m_dc.DrawText(FromLatin1(text), rc.left, rc.top + (rc.Height() - m_nCharHeight) / 2);
    }
    void DrawCentred(const CString& text, const SlideRect& rc) override
    {
        wxCoord w = 0, h = 0;
        const wxString s = FromLatin1(text);
        m_dc.GetTextExtent(s, &w, &h);
        m_dc.DrawText(s, rc.left + (rc.Width() - w) / 2, rc.top + (rc.Height() - h) / 2);
    }
    int GetMaxCharWidth() override
    {
        // The toolkit gives no widest-glyph metric: the widest capitals stand in.
        wxCoord widest = 0;
        for (const char* c : {"W", "M", "@"}) {
            wxCoord w = 0, h = 0;
            m_dc.GetTextExtent(c, &w, &h);
            widest = std::max(widest, w);
        }
        return widest;
    }
    int DrawSymbol(bool inductive, int x, int y, int cx, int cy) override
    {
        m_dc.SetPen(*wxBLACK_PEN);
        const int midY = y + cy / 2;
        if (inductive) {
            // A coil: three small arcs.
            const int r = cx > 3 ? cx / 3 : 1;
            for (int k = 0; k < 3; ++k)
                m_dc.DrawEllipticArc(x + k * 2 * r, midY - r, 2 * r, 2 * r, 0, 180);
            return SymbolWidth(inductive, cx);
        }
        // A capacitor: two plates.
        m_dc.DrawLine(x, midY - cy / 3, x, midY + cy / 3);
        m_dc.DrawLine(x + cx / 2, midY - cy / 3, x + cx / 2, midY + cy / 3);
        return SymbolWidth(inductive, cx);
    }
    // The width DrawSymbol paints for a symbol cx wide.
    static int SymbolWidth(bool inductive, int cx)
    {
        if (inductive)
            return 6 * (cx > 3 ? cx / 3 : 1) + 1;
        return cx / 2 + 1;
    }
    void GetTextExtent(const CString& text, int* cx, int* cy) override
    {
        wxCoord w = 0, h = 0;
        m_dc.GetTextExtent(FromLatin1(text), &w, &h);
        *cx = w;
        *cy = h;
    }
    int GetClientHeight() override { return m_pCanvas ? m_pCanvas->GetClientSize().y : 0; }
    void SetScrollHeight(int height) override
    {
        if (m_pView)
            m_pView->m_sizeTotalCy = height;
        if (m_pCanvas)
            SetCanvasVirtualSize(m_pCanvas, 1, height);
    }

private:
    wxDC& m_dc;
    int m_nCharHeight = -1;
    wxScrolledWindow* m_pCanvas;
    CSlidePage* m_pView;
};

