#include "liveview/ui/Slide.h"

#include <wx/docmdi.h>

#include "liveview/ui/ZenthaDoc.h"
#include "state/Instrument.h"

wxIMPLEMENT_DYNAMIC_CLASS(CSlide, wxView);

namespace {

class CSlideCanvas : public wxScrolledWindow {
public:
    CSlideCanvas(CSlide* view, wxWindow* parent) : wxScrolledWindow(parent), m_pView(view)
    {
        SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            DoPrepareDC(dc);
            m_pView->OnDraw(&dc);
        });
    }

private:
    CSlide* m_pView;
};

} // namespace

bool CSlide::OnCreate(wxDocument* doc, long flags)
{
    if (!wxView::OnCreate(doc, flags))
        return false;
    auto* parent = wxDynamicCast(wxTheApp->GetTopWindow(), wxMDIParentFrame);
    if (!parent)
        return false;
    auto* frame = new CMDIZenthaWnd(doc, this, parent);
    m_pCanvas = new CSlideCanvas(this, frame);
    SetFrame(frame);
    frame->Maximize(true);
    frame->Show(true);
    return true;
}

void CSlide::OnDraw(wxDC* /*dc*/) {}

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

void CSlide::RecalcScale(bool /*rescale*/)
{
    if (!g_pInstrument || !g_pInstrument->m_bConnected)
        return;
    if (m_pCanvas)
        m_pCanvas->Refresh();
}
