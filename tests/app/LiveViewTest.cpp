// The live readings page in the running program's window.
#include <algorithm>
#include <cstring>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/docview.h>

#include "AppWindowFixture.h"
#include "liveview/ui/Slide.h"
#include "liveview/ui/SlideDcTarget.h"
#include "state/Instrument.h"

namespace {

using korvane::test::AppWindowTest;

// Notes every paint of a window and the part it was asked to repaint.
class PaintSpy : public wxEvtHandler {
public:
    explicit PaintSpy(wxWindow* window) : m_window(window)
    {
        Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
            ++paints;
            repainted.Union(m_window->GetUpdateRegion().GetBox());
            event.Skip();
        });
        window->PushEventHandler(this);
    }
    ~PaintSpy() override { m_window->RemoveEventHandler(this); }
    void Reset()
    {
        paints = 0;
        repainted = wxRect();
    }
    int paints = 0;
    wxRect repainted;

private:
    wxWindow* m_window;
};

class LiveView : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        if (!m_frame)
            return;
        ASSERT_TRUE(PumpPosted());
    }

    // Sizes the frame (no smaller than its minimum) and waits until the
    // page's canvas has been given its new size and what that posted has run.
    void ResizeFrame(int width, int height)
    {
        const wxSize least = m_frame->GetMinSize();
        if (m_frame->GetSize() == wxSize(std::max(width, least.x), std::max(height, least.y))) {
            m_frame->SetSize(width, height);
            EXPECT_TRUE(PumpPosted());
            return;
        }
        wxWindow* canvas = View()->GetCanvas();
        int sized = 0;
        auto onSize = [&sized](wxSizeEvent& event) {
            ++sized;
            event.Skip();
        };
        canvas->Bind(wxEVT_SIZE, onSize);
        const wxSize before = canvas->GetSize();
        m_frame->SetSize(width, height);
        EXPECT_TRUE(PumpUntil([&] { return sized > 0 && canvas->GetSize() != before; }, 20000))
            << "the canvas kept its size for " << width << "x" << height;
        canvas->Unbind(wxEVT_SIZE, onSize);
        EXPECT_TRUE(PumpPosted());
    }

    CSlide* View()
    {
        wxDocManager* manager = m_frame->GetDocumentManager();
        wxDocument* doc = manager ? manager->GetCurrentDocument() : nullptr;
        return doc ? wxDynamicCast(doc->GetFirstView(), CSlide) : nullptr;
    }

    // Draws the page into a bitmap of the canvas's size; the number of
    // pixels that differ from the background.
    int InkedPixels(CSlide* view)
    {
        const wxSize size = view->GetCanvas()->GetClientSize();
        if (size.x <= 0 || size.y <= 0)
            return 0;
        wxBitmap bmp(size.x, size.y, 24);
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        view->OnDraw(&dc);
        dc.SelectObject(wxNullBitmap);
        wxImage img = bmp.ConvertToImage();
        int inked = 0;
        for (int y = 0; y < img.GetHeight(); ++y) {
            for (int x = 0; x < img.GetWidth(); ++x) {
                if (img.GetRed(x, y) != 255 || img.GetGreen(x, y) != 255 || img.GetBlue(x, y) != 255)
                    ++inked;
            }
        }
        return inked;
    }

    void Readings()
    {
        CInstrument* inst = g_pInstrument;
        inst->m_strModel = "XYZ";
        inst->m_nWiringMode = 0;
        inst->m_bConnected = 1;
        for (int c = 0; c < 27; ++c)
            inst->m_astrValue[c] = "230.1k";
        inst->m_astrValue[11] = "+0.95 ";
    }
};

TEST_F(LiveView, PageShowsTheReadingsAndFollowsThem)
{
    CSlide* view = View();
    ASSERT_NE(view, nullptr);
    Readings();
    m_frame->UpdateActiveDocumentViews();
    ASSERT_TRUE(PumpPosted());
    const int withValues = InkedPixels(view);
    EXPECT_GT(withValues, 0);
    ASSERT_NE(view->m_pMainRows, nullptr);
    EXPECT_EQ(view->m_pMainRows, g_apSlideTables[125]);
    Screenshot("live-readings.png");

    // Fewer characters to draw: fewer pixels.
    for (int c = 0; c < 27; ++c)
        g_pInstrument->m_astrValue[c] = "1 ";
    m_frame->UpdateActiveDocumentViews();
    ASSERT_TRUE(PumpPosted());
    EXPECT_LT(InkedPixels(view), withValues);

    // Not connected: captions only.
    g_pInstrument->m_bConnected = 0;
    EXPECT_LT(InkedPixels(view), withValues);
}

TEST_F(LiveView, AnAnswerRepaintsOnlyTheValuesItChanged)
{
    CSlide* view = View();
    ASSERT_NE(view, nullptr);
    wxScrolledWindow* canvas = view->GetCanvas();
    Readings();
    m_frame->UpdateActiveDocumentViews();
    PaintSpy spy(canvas);
    ASSERT_TRUE(PumpUntil([&] { return spy.paints > 0; }, 20000));
    // A one-pixel mark asked for after an update is painted together with
    // whatever the update asked for: once the mark is in, the area repainted
    // since the reset is the mark alone when the update asked for nothing.
    const wxRect mark(0, 0, 1, 1);
    auto repaintedWithMark = [&] {
        canvas->RefreshRect(mark, false);
        EXPECT_TRUE(PumpUntil([&] { return spy.paints > 0 && spy.repainted.Contains(mark); }, 20000));
        return spy.repainted;
    };
    // The first drawing is over when a mark comes alone.
    bool alone = false;
    for (int i = 0; i < 50 && !alone; ++i) {
        spy.Reset();
        alone = repaintedWithMark() == mark;
    }
    ASSERT_TRUE(alone) << "the page kept repainting";

    // The same readings again: nothing to paint.
    spy.Reset();
    m_frame->UpdateActiveDocumentViews();
    EXPECT_EQ(repaintedWithMark(), mark);

    // One new value: its own cell is painted, not the page.
    spy.Reset();
    g_pInstrument->m_astrValue[1] = "231.7k";
    m_frame->UpdateActiveDocumentViews();
    ASSERT_TRUE(PumpUntil([&] { return spy.paints > 0; }, 20000));
    const wxSize client = canvas->GetClientSize();
    EXPECT_GT(spy.repainted.width, 0);
    EXPECT_LT(spy.repainted.width * spy.repainted.height, client.x * client.y / 4)
        << spy.repainted.x << "," << spy.repainted.y << " " << spy.repainted.width << "x" << spy.repainted.height;

    // The page on screen then shows the new value as a fresh full drawing does.
    wxBitmap shown(client.x, client.y, 24);
    {
        wxMemoryDC dc(shown);
        wxClientDC screen(canvas);
        dc.Blit(0, 0, client.x, client.y, &screen, 0, 0);
    }
    ASSERT_TRUE(PumpPosted());
    spy.Reset();
    canvas->Refresh(false);
    ASSERT_TRUE(PumpUntil([&] { return spy.paints > 0; }, 20000));
    wxBitmap full(client.x, client.y, 24);
    {
        wxMemoryDC dc(full);
        wxClientDC screen(canvas);
        dc.Blit(0, 0, client.x, client.y, &screen, 0, 0);
    }
    const wxImage a = shown.ConvertToImage(), b = full.ConvertToImage();
    ASSERT_EQ(a.GetWidth(), b.GetWidth());
    EXPECT_EQ(0, memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3));

    // Disconnecting changes the whole page: it is painted again.
    spy.Reset();
    g_pInstrument->m_bConnected = 0;
    m_frame->UpdateActiveDocumentViews();
    ASSERT_TRUE(PumpUntil([&] { return spy.paints > 0; }, 20000));
}

TEST_F(LiveView, ResizingRescalesAndKeysScroll)
{
    CSlide* view = View();
    ASSERT_NE(view, nullptr);
    Readings();
    // Disconnected, a resize still rescales, and the flag stays as it was.
    g_pInstrument->m_bConnected = 0;
    ResizeFrame(1000, 700);
    const int wide = view->m_nFontHeight;
    ResizeFrame(500, 300);
    EXPECT_LT(view->m_nFontHeight, wide);
    EXPECT_EQ(g_pInstrument->m_bConnected, 0);

    // A page taller than the window scrolls by keys.
    g_pInstrument->m_bConnected = 1;
    view->m_nFontHeight = 30;
    wxScrolledWindow* canvas = view->GetCanvas();
    {
        PaintSpy spy(canvas);
        canvas->Refresh();
        ASSERT_TRUE(PumpUntil([&] { return spy.paints > 0; }, 20000));
    }
    auto press = [canvas](int key) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        event.SetEventObject(canvas);
        canvas->ProcessWindowEvent(event);
    };
    if (canvas->GetVirtualSize().y > canvas->GetClientSize().y) {
        press(WXK_PAGEDOWN);
        int x = 0, y = 0;
        EXPECT_TRUE(PumpUntil([&] { canvas->GetViewStart(&x, &y); return y > 0; }, 20000)) << "no scroll down";
        press(WXK_HOME);
        EXPECT_TRUE(PumpUntil([&] { canvas->GetViewStart(&x, &y); return y == 0; }, 20000)) << y;
    }
    // F1 stops at the page: no help window opens.
    const size_t windows = wxTopLevelWindows.size();
    press(WXK_F1);
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(wxTopLevelWindows.size(), windows);
    EXPECT_EQ(m_app->m_bHelpAllowed, TRUE);

    // A very narrow window still draws.
    ResizeFrame(40, 200);
    InkedPixels(view);
    Screenshot("live-readings-narrow.png");
}

} // namespace

// The coil and capacitor the page draws beside a power factor stay inside
// the width they report, which the value then leaves free.
TEST_F(LiveView, SymbolPaintsOnlyTheWidthItReports)
{
    for (bool inductive : {true, false}) {
        for (int cx : {5, 8, 11}) {
            wxBitmap bitmap(120, 40, 24);
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            CDcSlideTarget target(dc, nullptr, nullptr);
            const int width = target.DrawSymbol(inductive, 20, 5, cx, 16);
            dc.SelectObject(wxNullBitmap);
            wxImage image = bitmap.ConvertToImage();
            int painted = -1;
            for (int x = 0; x < image.GetWidth(); ++x)
                for (int y = 0; y < image.GetHeight(); ++y)
                    if (image.GetRed(x, y) < 128)
                        painted = std::max(painted, x);
            ASSERT_GE(painted, 20) << inductive << " " << cx;
            EXPECT_LT(painted, 20 + width) << inductive << " " << cx;
        }
    }
}
