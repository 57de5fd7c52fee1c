// The live page after its readings changed behind the views' back: what the
// screen shows must follow the readings, not the last page the views were
// told about.
#include <cstring>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/docview.h>
#include <wx/settings.h>

#include "AppWindowFixture.h"
#include "liveview/ui/Slide.h"
#include "state/Instrument.h"

namespace {

using korvane::test::AppWindowTest;

// Counts the paints of a window and notes the part each was asked for.
class PaintCounter : public wxEvtHandler {
public:
    explicit PaintCounter(wxWindow* window) : m_window(window)
    {
        Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
            ++paints;
            repainted.Union(m_window->GetUpdateRegion().GetBox());
            event.Skip();
        });
        window->PushEventHandler(this);
    }
    ~PaintCounter() override { m_window->RemoveEventHandler(this); }
    int paints = 0;
    wxRect repainted;

private:
    wxWindow* m_window;
};

class LiveViewRepaint : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        if (!m_frame)
            return;
        ASSERT_TRUE(PumpPosted());
    }
    CSlide* View()
    {
        wxDocManager* manager = m_frame->GetDocumentManager();
        wxDocument* doc = manager ? manager->GetCurrentDocument() : nullptr;
        return doc ? wxDynamicCast(doc->GetFirstView(), CSlide) : nullptr;
    }
    static void Readings()
    {
        CInstrument* inst = g_pInstrument;
        inst->m_strModel = "XYZ";
        inst->m_nWiringMode = 0;
        inst->m_bConnected = 1;
        for (int c = 0; c < 27; ++c)
            inst->m_astrValue[c] = "230.1k";
        inst->m_astrValue[11] = "+0.95 ";
    }
    // Waits until every paint asked for so far is done: a one-pixel mark
    // asked for last is painted together with or after them.
    static void PaintsDone(wxWindow* canvas, PaintCounter& counter)
    {
        const wxRect mark(0, 0, 1, 1);
        counter.repainted = wxRect();
        canvas->RefreshRect(mark, false);
        ASSERT_TRUE(PumpUntil([&] { return counter.repainted.Contains(mark); }, 20000));
    }
    static wxImage Screen(wxWindow* canvas)
    {
        const wxSize client = canvas->GetClientSize();
        wxBitmap shown(client.x, client.y, 24);
        {
            wxMemoryDC dc(shown);
            wxClientDC screen(canvas);
            dc.Blit(0, 0, client.x, client.y, &screen, 0, 0);
        }
        return shown.ConvertToImage();
    }
};

TEST_F(LiveViewRepaint, ReadingsClearedWithoutAnUpdateComeBackWhole)
{
    CSlide* view = View();
    ASSERT_NE(view, nullptr);
    wxScrolledWindow* canvas = view->GetCanvas();
    PaintCounter counter(canvas);
    Readings();
    m_frame->UpdateActiveDocumentViews();
    PaintsDone(canvas, counter);

    // The readings go (as when the link is lost) with no update, and the
    // window is uncovered: the paint shows the page without its values.
    m_frame->ClearReadingTexts();
    canvas->Refresh(false);
    PaintsDone(canvas, counter);
    const wxImage blank = Screen(canvas);

    // The same readings come back with the next answer.
    Readings();
    m_frame->UpdateActiveDocumentViews();
    PaintsDone(canvas, counter);
    const wxImage shown = Screen(canvas);

    // A full repaint draws the same.
    canvas->Refresh(false);
    PaintsDone(canvas, counter);
    const wxImage full = Screen(canvas);
    ASSERT_EQ(shown.GetWidth(), full.GetWidth());
    ASSERT_EQ(shown.GetHeight(), full.GetHeight());
    EXPECT_EQ(0, std::memcmp(shown.GetData(), full.GetData(), static_cast<size_t>(shown.GetWidth()) * shown.GetHeight() * 3));
    // And that page has its values again.
    ASSERT_EQ(blank.GetWidth(), full.GetWidth());
    EXPECT_NE(0, std::memcmp(blank.GetData(), full.GetData(), static_cast<size_t>(full.GetWidth()) * full.GetHeight() * 3));
}

// A page taller than its window keeps a scroll bar in view, in room of its
// own beside the page, not one drawn over the page only while the pointer
// moves there.
TEST_F(LiveViewRepaint, APageTallerThanTheWindowShowsItsScrollBar)
{
    CSlide* view = View();
    ASSERT_NE(view, nullptr);
    wxScrolledWindow* canvas = view->GetCanvas();
    CInstrument* inst = g_pInstrument;
    inst->m_strModel = "HVL 2400";
    inst->m_nPhaseMapMode = 1;
    inst->m_nWiringMode = 0;
    inst->m_bConnected = 1;
    m_frame->SetSize(700, 500);
    PaintCounter counter(canvas);
    m_frame->UpdateActiveDocumentViews();
    PaintsDone(canvas, counter);
    // Twelve lines of quantities and twelve of energies: forty rows of text.
    ASSERT_TRUE(PumpUntil([&] { return canvas->GetVirtualSize().y > canvas->GetClientSize().y; }, 20000))
        << canvas->GetVirtualSize().y << " " << canvas->GetClientSize().y;
    // The strip at the window's right edge shows the bar, not the page's
    // background.
    const wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    auto barPixels = [&] {
        const wxRect r = canvas->GetScreenRect();
        wxBitmap strip(4, r.height, 24);
        {
            wxMemoryDC dc(strip);
            wxScreenDC screen;
            dc.Blit(0, 0, 4, r.height, &screen, r.GetRight() - 6, r.y);
        }
        const wxImage image = strip.ConvertToImage();
        int differing = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetRed(x, y) != background.Red() || image.GetGreen(x, y) != background.Green()
                    || image.GetBlue(x, y) != background.Blue())
                    ++differing;
        return differing;
    };
    const int area = 4 * canvas->GetScreenRect().height;
    EXPECT_TRUE(PumpUntil([&] { return barPixels() > area / 2; }, 20000)) << barPixels() << " of " << area;
    inst->m_strModel = "";
    inst->m_nPhaseMapMode = 0;
}

} // namespace
