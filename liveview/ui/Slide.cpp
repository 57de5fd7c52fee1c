#include "liveview/ui/Slide.h"
#include "liveview/ui/SlideDcTarget.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/docmdi.h>
#include <wx/settings.h>

#include "liveview/ui/ZenthaDoc.h"
#include "platform/ui/PackDialog.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"

wxIMPLEMENT_DYNAMIC_CLASS(CSlide, wxView);

class CSlideCanvas : public wxScrolledWindow {
public:
    CSlideCanvas(CSlide* view, wxWindow* parent) : wxScrolledWindow(parent, wxID_ANY), m_pView(view)
    {
        // The page covers the whole client area: no separate erase.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetScrollRate(10, 10);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            DoPrepareDC(dc);
            m_pView->Paint(dc);
        });
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            event.Skip();
            m_pView->OnCanvasSize();
        });
        Bind(wxEVT_KEY_DOWN, &CSlideCanvas::OnKeyDown, this);
    }

private:
    void OnKeyDown(wxKeyEvent& event)
    {
        int x = 0, y = 0;
        GetViewStart(&x, &y);
        int ppuX = 1, ppuY = 1;
        GetScrollPixelsPerUnit(&ppuX, &ppuY);
        const wxSize virt = GetVirtualSize();
        const wxSize client = GetClientSize();
        const int pageUnits = ppuY > 0 ? (client.y > ppuY ? client.y / ppuY : 1) : 1;
        switch (event.GetKeyCode()) {
        case WXK_PAGEUP: Scroll(-1, y - pageUnits); break;
        case WXK_PAGEDOWN: Scroll(-1, y + pageUnits); break;
        case WXK_HOME: Scroll(0, 0); break;
        case WXK_END: Scroll(ppuX > 0 ? virt.x / ppuX : 0, ppuY > 0 ? virt.y / ppuY : 0); break;
        case WXK_LEFT: Scroll(x - 1, -1); break;
        case WXK_RIGHT: Scroll(x + 1, -1); break;
        case WXK_UP: Scroll(-1, y - 1); break;
        case WXK_DOWN: Scroll(-1, y + 1); break;
        default:
            // F1 (no help from the page) and every other key stop here.
            break;
        }
    }

    CSlide* m_pView;
};

CSlide::CSlide() { m_pMainFrame = GetMainFrame(); }

bool CSlide::OnCreate(wxDocument* doc, long flags)
{
    if (!wxView::OnCreate(doc, flags))
        return false;
    auto* parent = wxDynamicCast(wxTheApp->GetTopWindow(), wxMDIParentFrame);
    if (!parent)
        return false;
    auto* frame = new CMDIZenthaWnd(doc, this, parent);
    m_pCanvas = new CSlideCanvas(this, frame);
    m_sizeTotalCx = m_sizeTotalCy = 10;
    SetScrollSizes();
    SetFrame(frame);
    frame->Maximize(true);
    frame->Show(true);
    doc->SetTitle(wxEmptyString);
    InitialUpdate();
    return true;
}

void CSlide::InitialUpdate()
{
    if (g_pInstrument) {
        const BOOL connected = g_pInstrument->m_bConnected;
        g_pInstrument->m_bConnected = TRUE;
        RecalcScale(true);
        g_pInstrument->m_bConnected = connected;
    }
    m_bInitPending = FALSE;
}

void CSlide::OnUpdate(wxView*, wxObject*)
{
    if (m_pCanvas)
        m_pCanvas->Refresh(false);
}

void CSlide::OnCanvasSize()
{
    if (m_bInitPending || m_bUpdatingScroll || !g_pInstrument)
        return;
    const BOOL connected = g_pInstrument->m_bConnected;
    g_pInstrument->m_bConnected = TRUE;
    RecalcScale(true);
    g_pInstrument->m_bConnected = connected;
    if (m_pCanvas)
        m_pCanvas->Refresh(false);
}

void CSlide::SetScrollSizes()
{
    if (m_pCanvas)
        m_pCanvas->SetVirtualSize(m_sizeTotalCx > 0 ? m_sizeTotalCx : 1, m_sizeTotalCy);
}

void CSlide::RecalcScale(bool rescale)
{
    CInstrument* inst = g_pInstrument;
    if (!inst || !inst->m_bConnected)
        return;
    m_sizeTotalCx = 0;
    const int outerWidth = m_pCanvas ? m_pCanvas->GetSize().x : 628;
    const SlideScale s = ComputeSlideScale(*inst, rescale, outerWidth, m_nFontHeight);
    m_nFontHeight = s.nFontHeight;
    if (s.nPageHeight > 0) {
        m_sizeTotalCy = s.nPageHeight;
        SetScrollSizes();
    }
}

void CSlide::Paint(wxDC& paintDC)
{
    if (m_bUpdatingScroll || !m_pCanvas)
        return;
    const wxSize client = m_pCanvas->GetClientSize();
    const wxSize virt = m_pCanvas->GetVirtualSize();
    int w = virt.x > client.x ? virt.x : client.x;
    int h = virt.y > client.y ? virt.y : client.y;
    if (g_pInstrument && g_pInstrument->IsHvl2400())
        h = m_sizeTotalCy + m_sizeTotalCy / 5;
    if (w <= 0 || h <= 0)
        return;
    wxBitmap page(w, h);
    wxMemoryDC mem(page);
    if (!mem.IsOk())
        return;
    mem.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    mem.Clear();
    RecalcScale(true);
    OnDraw(&mem);
    paintDC.Blit(0, 0, w, h, &mem, 0, 0);
}

void CSlide::OnDraw(wxDC* dc)
{
    CInstrument* inst = g_pInstrument;
    if (!dc || !inst || !m_pCanvas)
        return;
    wxFont font(wxSize(0, m_nFontHeight > 0 ? m_nFontHeight : 1), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
        wxFONTWEIGHT_BOLD);
    dc->SetFont(font);
    dc->SetBackgroundMode(wxTRANSPARENT);
    const wxSize client = m_pCanvas->GetClientSize();
    CDcSlideTarget target(*dc, m_pCanvas, this);
    CMainFrameState* frame = GetMainFrame();
    DrawTablePage(target, *inst, frame ? frame->m_bModbus : FALSE, frame ? frame->m_bShowReadings : FALSE, client.x,
        client.y, dc->GetCharHeight());
}

bool CSlide::OnClose(bool deleteWindow)
{
    if (!wxView::OnClose(deleteWindow))
        return false;
    Activate(false);
    if (deleteWindow) {
        GetFrame()->Destroy();
        SetFrame(nullptr);
    }
    return true;
}
