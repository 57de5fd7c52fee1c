/*
 * Shows the live table page in a scrolled window and limits repainting to what an answer changed.
 * OnUpdate lays the page out into a list of items through a recording target and compares it with
 * the list before: the same geometry leads to small invalid rectangles, anything else to a full
 * refresh. Paint draws the invalid part into a bitmap, copies it to the window and notes the texts
 * it drew; when they differ from the record, the next update refreshes everything. Both routes
 * call RecalcScale first and then run DrawTablePage, so they share the font height and the layout.
 */
#include "liveview/ui/Slide.h"
#include "liveview/ui/SlideDcTarget.h"

#include <algorithm>
#include <dlfcn.h>
#include <string>
#include <unordered_map>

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

namespace {

// The kind tells ItemBox how a text sits in its rectangle, and a change of kind counts as a change
// of geometry.
enum ItemKind { ITEM_CAPTION = 1, ITEM_CAPTION_RIGHT, ITEM_VALUE, ITEM_CENTRED, ITEM_COIL, ITEM_CAPACITOR };

} // namespace

// Measures texts in the page font on a memory DC, so a page can be laid out outside a paint. Use
// must have returned true before DC, TextExtent, CharHeight or MaxCharWidth is called, since they
// go through m_pDC unchecked.
class CPageMetrics {
public:
    // Switches to the page font of that pixel height (a new height drops
    // what was measured); false when no DC can measure.
    bool Use(int height)
    {
        if (height <= 0)
            height = 1;
        // Both conditions are needed: after a failed attempt m_nHeight already holds the height
        // while m_pDC is null, and the next call must try again. Returning here keeps the measured
        // extents from one update to the next.
        if (m_pDC && height == m_nHeight)
            return true;
        m_nHeight = height;
        m_font = wxFont(wxSize(0, height), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
        // Everything measured belongs to the old font; -1 marks a metric as not measured yet.
        m_extents.clear();
        m_nCharHeight = m_nMaxCharWidth = -1;
        if (!m_pDC) {
            m_bitmap.Create(1, 1);
            m_pDC = std::make_unique<wxMemoryDC>(m_bitmap);
        }
        if (!m_pDC->IsOk()) {
            m_pDC.reset();
            return false;
        }
        m_pDC->SetFont(m_font);
        return true;
    }
    const wxFont& Font() const { return m_font; }
    wxDC& DC() { return *m_pDC; }
    // Answers by value, so a size already handed out stays good when a later call empties the
    // cache.
    wxSize TextExtent(const CString& text)
    {
        auto found = m_extents.find(text.str());
        if (found != m_extents.end())
            return found->second;
        // Values change from answer to answer: keep the memory bounded.
        if (m_extents.size() >= kMaxTexts)
            m_extents.clear();
        wxCoord w = 0, h = 0;
        m_pDC->GetTextExtent(FromLatin1(text), &w, &h);
        return m_extents.emplace(text.str(), wxSize(w, h)).first->second;
    }
    int CharHeight()
    {
        if (m_nCharHeight < 0)
            m_nCharHeight = m_pDC->GetCharHeight();
        return m_nCharHeight;
    }
    int MaxCharWidth()
    {
        // The toolkit gives no widest-glyph metric: the widest capitals stand in.
        if (m_nMaxCharWidth < 0) {
            // Starts from 0 so that the largest of the three widths wins: 14, 12 and 15 give 15.
            // The result is kept until the font height changes.
            m_nMaxCharWidth = 0;
            for (const char* c : {"W", "M", "@"})
                m_nMaxCharWidth = std::max(m_nMaxCharWidth, TextExtent(c).x);
        }
        return m_nMaxCharWidth;
    }

private:
    static constexpr size_t kMaxTexts = 4096;
    int m_nHeight = 0;
    wxFont m_font;
    // Declared before m_pDC and so destroyed after it, because the DC has this bitmap selected.
    wxBitmap m_bitmap;
    std::unique_ptr<wxMemoryDC> m_pDC;
    std::unordered_map<std::string, wxSize> m_extents;
    int m_nCharHeight = -1;
    int m_nMaxCharWidth = -1;
};

namespace {

// Lays the page out like a paint does and notes each text and symbol
// instead of drawing it; measures with the page font.
class CRecordingSlideTarget : public ISlideTarget {
public:
    // Keeps references to all three arguments, which must outlive the recorder. Items are written
    // from index 0 of the list handed in, whatever it still holds.
    CRecordingSlideTarget(CPageMetrics& metrics, ISlideTarget& window, std::vector<CSlide::PageItem>& items)
        : m_metrics(metrics), m_window(window), m_items(items)
    {
    }
    void SetTextColour(int colour) override
    {
        if (colour == 0 || colour == 1)
            m_colour = colour;
    }
    void DrawCaption(const CString& text, const SlideRect& rc) override { Add(ITEM_CAPTION, text, rc); }
    void DrawCaptionRight(const CString& text, const SlideRect& rc) override { Add(ITEM_CAPTION_RIGHT, text, rc); }
    void DrawValue(const CString& text, const SlideRect& rc) override { Add(ITEM_VALUE, text, rc); }
    void DrawCentred(const CString& text, const SlideRect& rc) override { Add(ITEM_CENTRED, text, rc); }
    int DrawSymbol(bool inductive, int x, int y, int cx, int cy) override
    {
        // The width answered comes from the class that also draws the page on screen, so the value
        // text after the symbol is recorded at the place a paint gives it.
        Add(inductive ? ITEM_COIL : ITEM_CAPACITOR, CString(), SlideRect {x, y, x + cx, y + cy});
        return CDcSlideTarget::SymbolWidth(inductive, cx);
    }
    void GetTextExtent(const CString& text, int* cx, int* cy) override
    {
        const wxSize size = m_metrics.TextExtent(text);
        *cx = size.x;
        *cy = size.y;
    }
    int GetMaxCharWidth() override { return m_metrics.MaxCharWidth(); }
    // Items written in this run. The list can be longer when an earlier page had more, so the
    // caller cuts it to this number.
    size_t Count() const { return m_count; }
    // The two height calls go through to the window's target: recording draws nothing but can
    // still change the page's scroll height.
    int GetClientHeight() override { return m_window.GetClientHeight(); }
    void SetScrollHeight(int height) override { m_window.SetScrollHeight(height); }

private:
    // Items are written over those of an earlier record: their texts keep
    // their storage, so an answer allocates nothing here.
    void Add(int kind, const CString& text, const SlideRect& rc)
    {
        if (m_count == m_items.size())
            m_items.emplace_back();
        CSlide::PageItem& item = m_items[m_count++];
        item.kind = kind;
        item.colour = m_colour;
        item.text = text;
        item.rc = rc;
    }

    CPageMetrics& m_metrics;
    ISlideTarget& m_window;
    std::vector<CSlide::PageItem>& m_items;
    // Differs from both colours until the page sets one.
    int m_colour = -1;
    size_t m_count = 0;
};

// Draws through another target and notes what it drew, so that a paint
// can tell whether the screen still shows the page last recorded.
class CNotingSlideTarget : public ISlideTarget {
public:
    // The target's calls are passed on unchanged, so a page drawn through this class looks the
    // same as one drawn without it. Like the recorder, it overwrites the list from its start.
    CNotingSlideTarget(ISlideTarget& target, std::vector<CSlide::PageItem>& items) : m_target(target), m_items(items) {}
    void SetTextColour(int colour) override
    {
        if (colour == 0 || colour == 1)
            m_colour = colour;
        // Passed on for other values too; what those mean is left to the target, while the noted
        // colour stays.
        m_target.SetTextColour(colour);
    }
    void DrawCaption(const CString& text, const SlideRect& rc) override
    {
        Add(ITEM_CAPTION, text);
        m_target.DrawCaption(text, rc);
    }
    void DrawCaptionRight(const CString& text, const SlideRect& rc) override
    {
        Add(ITEM_CAPTION_RIGHT, text);
        m_target.DrawCaptionRight(text, rc);
    }
    void DrawValue(const CString& text, const SlideRect& rc) override
    {
        Add(ITEM_VALUE, text);
        m_target.DrawValue(text, rc);
    }
    void DrawCentred(const CString& text, const SlideRect& rc) override
    {
        Add(ITEM_CENTRED, text);
        m_target.DrawCentred(text, rc);
    }
    int DrawSymbol(bool inductive, int x, int y, int cx, int cy) override
    {
        Add(inductive ? ITEM_COIL : ITEM_CAPACITOR, CString());
        return m_target.DrawSymbol(inductive, x, y, cx, cy);
    }
    void GetTextExtent(const CString& text, int* cx, int* cy) override { m_target.GetTextExtent(text, cx, cy); }
    int GetMaxCharWidth() override { return m_target.GetMaxCharWidth(); }
    int GetClientHeight() override { return m_target.GetClientHeight(); }
    void SetScrollHeight(int height) override { m_target.SetScrollHeight(height); }
    size_t Count() const { return m_count; }

private:
    // Takes no rectangle and leaves the item's rc as it was, so a noted list can be compared with
    // SameTexts but not with SameGeometry or operator==.
    void Add(int kind, const CString& text)
    {
        if (m_count == m_items.size())
            m_items.emplace_back();
        CSlide::PageItem& item = m_items[m_count++];
        item.kind = kind;
        item.colour = m_colour;
        item.text = text;
    }

    ISlideTarget& m_target;
    std::vector<CSlide::PageItem>& m_items;
    int m_colour = -1;
    size_t m_count = 0;
};

// Where an item's ink can lie, in page coordinates: its rectangle and its
// text as placed by the drawing target, with room for anti-aliasing.
wxRect ItemBox(const CSlide::PageItem& item, CPageMetrics& metrics)
{
    const SlideRect& rc = item.rc;
    // A rectangle with right before left, or bottom before top, counts as empty instead of giving
    // a negative size.
    wxRect box(rc.left, rc.top, std::max(rc.Width(), 0), std::max(rc.Height(), 0));
    if (item.kind == ITEM_COIL || item.kind == ITEM_CAPACITOR) {
        // A coil's arcs run two symbol widths.
        box.width = 2 * box.width;
    } else if (item.kind != ITEM_CAPTION && !item.text.IsEmpty()) {
        const wxSize size = metrics.TextExtent(item.text);
        const int w = size.x, h = size.y;
        // Centred vertically: top 10, height 20 and a text height of 14 give 13.
        wxRect text(rc.left, rc.top + (rc.Height() - h) / 2, w, h);
        if (item.kind == ITEM_CAPTION_RIGHT)
            text.x = rc.right - w;
        else if (item.kind == ITEM_CENTRED)
            text.x = rc.left + (rc.Width() - w) / 2;
        // A text can be larger than its rectangle: right-aligned at 100 with a width of 130 it
        // starts at -30. Joining both boxes covers the overhang.
        box.Union(text);
    }
    // Grows each side by 3, so a 10 by 10 box becomes 16 by 16.
    return box.Inflate(3);
}

} // namespace

// Leaves out text and colour, the two things that may change without moving anything else. A
// difference found here makes InvalidateChanges give up on a partial repaint.
bool CSlide::PageItem::SameGeometry(const PageItem& o) const
{
    return kind == o.kind && rc.left == o.rc.left && rc.top == o.rc.top && rc.right == o.rc.right &&
           rc.bottom == o.rc.bottom;
}

bool CSlide::PageItem::operator==(const PageItem& o) const
{
    return SameGeometry(o) && colour == o.colour && text == o.text;
}

// The window the page is seen in. It handles scrolling and keys itself and passes painting and
// size changes to the view, which it does not own.
class CSlideCanvas : public wxScrolledWindow {
public:
    CSlideCanvas(CSlide* view, wxWindow* parent) : wxScrolledWindow(parent, wxID_ANY), m_pView(view)
    {
        // The page covers the whole client area: no separate erase.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        // One scroll unit is 10 pixels; the positions in OnKeyDown count these units, not pixels.
        SetScrollRate(10, 10);
        ShowScrollbarsAlways();
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            // Shifts the DC by the scroll position, so that Paint can work in page coordinates.
            DoPrepareDC(dc);
            m_pView->Paint(dc);
        });
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            // Lets the scrolled window handle the size event as well, which it needs to adjust its
            // scroll bars.
            event.Skip();
            m_pView->OnCanvasSize();
        });
        Bind(wxEVT_KEY_DOWN, &CSlideCanvas::OnKeyDown, this);
    }

private:
    // GTK draws the scroll bars of a scrolled window over its content and
    // only while the pointer moves there: a page taller than the window then
    // looks cut off. The page's bar takes its own room and stays.
    void ShowScrollbarsAlways()
    {
        using GetType = unsigned long (*)();
        using IsA = int (*)(void*, unsigned long);
        using SetOverlay = void (*)(void*, int);
        // The functions are looked up among the libraries already loaded, so nothing has to be
        // linked for them. If one is not found, the scroll bars stay as the toolkit made them.
        auto getType = reinterpret_cast<GetType>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_get_type"));
        auto isA = reinterpret_cast<IsA>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
        auto setOverlay = reinterpret_cast<SetOverlay>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_set_overlay_scrolling"));
        void* widget = GetHandle();
        // The pointers are tested before they are called, and the type check keeps the setter from
        // being applied to a widget that is not a scrolled window.
        if (getType && isA && setOverlay && widget && isA(widget, getType()))
            setOverlay(widget, 0);
    }

    void OnKeyDown(wxKeyEvent& event)
    {
        int x = 0, y = 0;
        GetViewStart(&x, &y);
        int ppuX = 1, ppuY = 1;
        GetScrollPixelsPerUnit(&ppuX, &ppuY);
        const wxSize virt = GetVirtualSize();
        const wxSize client = GetClientSize();
        // A page in scroll units, at least 1 so that the key moves even in a very low window: a
        // client height of 405 with 10 pixels per unit gives 40.
        const int pageUnits = ppuY > 0 ? (client.y > ppuY ? client.y / ppuY : 1) : 1;
        switch (event.GetKeyCode()) {
        // A coordinate of -1 leaves that direction where it is.
        case WXK_PAGEUP: Scroll(-1, y - pageUnits); break;
        case WXK_PAGEDOWN: Scroll(-1, y + pageUnits); break;
        case WXK_HOME: Scroll(0, 0); break;
        // Asks for a position past the last one, the full virtual size in units, and relies on the
        // toolkit to stop at the end. Both directions move, as with Home.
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

CSlide::~CSlide() = default;

// Fails before creating a window when the base class refuses or the top window is not an MDI
// parent. The canvas must exist before SetScrollSizes, which does nothing without it.
bool CSlide::OnCreate(wxDocument* doc, long flags)
{
    if (!wxView::OnCreate(doc, flags))
        return false;
    auto* parent = wxDynamicCast(wxTheApp->GetTopWindow(), wxMDIParentFrame);
    if (!parent)
        return false;
    auto* frame = new CMDIZenthaWnd(doc, this, parent);
    // A child of the frame, which destroys it along with itself; the view holds a plain pointer.
    m_pCanvas = new CSlideCanvas(this, frame);
    // A small starting size that gives the canvas a valid scroll range until the first layout sets
    // the real one.
    m_sizeTotalCx = m_sizeTotalCy = 10;
    SetScrollSizes();
    SetFrame(frame);
    frame->Maximize(true);
    frame->Show(true);
    doc->SetTitle(wxEmptyString);
    // Clears m_bInitPending. While that is set OnCanvasSize ignores size events, such as those
    // caused by maximizing and showing the frame.
    InitialUpdate();
    return true;
}

void CSlide::InitialUpdate()
{
    if (g_pInstrument) {
        const BOOL connected = g_pInstrument->m_bConnected;
        // RecalcScale does nothing for an instrument that is not connected. The flag is raised
        // just for this call, so that the page gets its scale before a link exists, and put back
        // right after.
        g_pInstrument->m_bConnected = TRUE;
        RecalcScale(true);
        g_pInstrument->m_bConnected = connected;
    }
    m_bInitPending = FALSE;
}

void CSlide::OnUpdate(wxView*, wxObject*)
{
    // Every answer updates the view: repaint only the texts that changed.
    if (!m_pCanvas)
        return;
    // The record before last lends its storage to this one.
    std::vector<PageItem>& items = m_spareItems;
    int fontHeight = 0;
    // Taken before recording, which can change m_sizeTotalCy. A new scroll height means a new
    // layout, even when the items look alike.
    const int scrollHeight = m_sizeTotalCy;
    const bool recorded = RecordPage(items, fontHeight);
    if (!recorded)
        items.clear();
    const bool sameLayout = recorded && fontHeight == m_nItemsFontHeight && scrollHeight == m_sizeTotalCy;
    // InvalidateChanges runs only when font and scroll height are the same; otherwise rectangles
    // computed from the old items would not cover what moved.
    if (!sameLayout || !InvalidateChanges(items))
        m_pCanvas->Refresh(false);
    // Must come after the comparison, which still needs the old record in m_items. The swap also
    // hands the old list's storage to the next update.
    m_items.swap(items);
    // -1 matches no recorded font height, so the update after a failed recording refreshes the
    // whole page.
    m_nItemsFontHeight = recorded ? fontHeight : -1;
}

// Created on first use and then kept, so that measured extents last from one update to the next.
CPageMetrics& CSlide::Metrics()
{
    if (!m_pMetrics)
        m_pMetrics = std::make_unique<CPageMetrics>();
    return *m_pMetrics;
}

// Fills items from their start, reusing what they hold, and answers false when there is nothing to
// lay out or to measure with. The caller must then drop the list, which may still hold an older
// page.
bool CSlide::RecordPage(std::vector<PageItem>& items, int& fontHeight)
{
    CInstrument* inst = g_pInstrument;
    if (m_bUpdatingScroll || !m_pCanvas || !inst)
        return false;
    // Has to come before the metrics are set up, because it may change the font height they are
    // built for.
    RecalcScale(true);
    fontHeight = m_nFontHeight;
    CPageMetrics& metrics = Metrics();
    if (!metrics.Use(m_nFontHeight))
        return false;
    // Bound to the measuring DC, not to the screen. The recorder uses it just for the client
    // height and the scroll height.
    CDcSlideTarget window(metrics.DC(), m_pCanvas, this);
    CRecordingSlideTarget recorder(metrics, window, items);
    const wxSize client = m_pCanvas->GetClientSize();
    CMainFrameState* frame = GetMainFrame();
    DrawTablePage(recorder, *inst, frame ? frame->m_bModbus : FALSE, frame ? frame->m_bShowReadings : FALSE, client.x,
        client.y, metrics.CharHeight());
    // Cuts off items left from an earlier, longer page; otherwise the counts compared by
    // InvalidateChanges would be wrong.
    items.resize(recorder.Count());
    return true;
}

// Compares the lists index by index and answers false when only a full refresh will do: another
// number of items, an item that moved, or no way to measure. True with nothing changed means no
// repaint at all.
bool CSlide::InvalidateChanges(const std::vector<PageItem>& now)
{
    if (now.size() != m_items.size())
        return false;
    // Collected first, so that no rectangle is invalidated before the whole comparison has passed.
    std::vector<size_t> changed;
    for (size_t i = 0; i < now.size(); ++i) {
        if (!now[i].SameGeometry(m_items[i]))
            return false;
        if (!(now[i] == m_items[i]))
            changed.push_back(i);
    }
    if (changed.empty())
        return true;
    CPageMetrics& metrics = Metrics();
    if (!metrics.Use(m_nFontHeight))
        return false;
    for (size_t i : changed) {
        // The old text's ink goes and the new one's comes.
        wxRect box = ItemBox(m_items[i], metrics).Union(ItemBox(now[i], metrics));
        int x = 0, y = 0;
        // Item boxes are in page coordinates but RefreshRect wants window coordinates: with the
        // page scrolled down by 100 pixels, a box at 250 is refreshed at 150.
        m_pCanvas->CalcScrolledPosition(box.x, box.y, &x, &y);
        m_pCanvas->RefreshRect(wxRect(x, y, box.width, box.height), false);
    }
    return true;
}

void CSlide::OnCanvasSize()
{
    // Size events are left alone until InitialUpdate has run and while the scroll size is being
    // changed; RecordPage and Paint hold back in that second case too.
    if (m_bInitPending || m_bUpdatingScroll || !g_pInstrument)
        return;
    const BOOL connected = g_pInstrument->m_bConnected;
    // Raised around the call for the same reason as in InitialUpdate: the scale must follow the
    // window without a link as well.
    g_pInstrument->m_bConnected = TRUE;
    RecalcScale(true);
    g_pInstrument->m_bConnected = connected;
    if (m_pCanvas)
        m_pCanvas->Refresh(false);
}

void CSlide::SetScrollSizes()
{
    // RecalcScale sets the total width to 0, which goes out as 1 here to keep the virtual size
    // valid.
    if (m_pCanvas)
        SetCanvasVirtualSize(m_pCanvas, m_sizeTotalCx > 0 ? m_sizeTotalCx : 1, m_sizeTotalCy);
}

// Leaves font height and scroll height untouched without a connected instrument, so callers that
// need the scale regardless raise the flag first.
void CSlide::RecalcScale(bool rescale)
{
    CInstrument* inst = g_pInstrument;
    if (!inst || !inst->m_bConnected)
        return;
    m_sizeTotalCx = 0;
    // The outer width includes the scroll bars, so a bar that comes or goes does not alter the
    // font height. Without a canvas 628 stands in.
    const int outerWidth = m_pCanvas ? m_pCanvas->GetSize().x : 628;
    const SlideScale s = ComputeSlideScale(*inst, rescale, outerWidth, m_nFontHeight);
    m_nFontHeight = s.nFontHeight;
    // Zero means that the page has no fixed height, and the scroll height stays as the last layout
    // left it.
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
    // Adds a fifth to the height: 500 becomes 600.
    if (g_pInstrument && g_pInstrument->IsHvl2400())
        h = m_sizeTotalCy + m_sizeTotalCy / 5;
    if (w <= 0 || h <= 0)
        return;
    // Only the part to repaint is drawn (an update invalidates single values).
    wxRect part(0, 0, w, h);
    // The region is in window coordinates and is converted before it is cut to the page. An empty
    // one leaves the part at the whole page.
    const wxRect update = m_pCanvas->GetUpdateRegion().GetBox();
    if (!update.IsEmpty()) {
        int x = 0, y = 0;
        m_pCanvas->CalcUnscrolledPosition(update.x, update.y, &x, &y);
        part.Intersect(wxRect(x, y, update.width, update.height));
        if (part.IsEmpty())
            return;
    }
    wxBitmap page(part.width, part.height);
    wxMemoryDC mem(page);
    if (!mem.IsOk())
        return;
    mem.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    mem.Clear();
    mem.SetDeviceOrigin(-part.x, -part.y);
    // Must precede DrawPage, which takes its font from m_nFontHeight.
    RecalcScale(true);
    DrawPage(&mem, &m_paintedItems);
    // Source and target use the same coordinates because both DCs are shifted, the window's by the
    // scroll position and the bitmap's by the part's origin.
    paintDC.Blit(part.x, part.y, part.width, part.height, &mem, part.x, part.y);
    // The readings can change without an update (cleared when the link is
    // lost or another instrument is chosen): what this paint put on the
    // screen is then not the page recorded, and the next update must draw
    // the whole page rather than only what differs from that record.
    if (m_nItemsFontHeight >= 0 && !SameTexts(m_paintedItems, m_items))
        m_nItemsFontHeight = -1;
}

// Leaves out the rectangles, since items noted during a paint carry none of their own.
bool CSlide::SameTexts(const std::vector<PageItem>& a, const std::vector<PageItem>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].colour != b[i].colour || a[i].text != b[i].text)
            return false;
    return true;
}

// The view's general drawing call notes nothing, so it does not affect what the next update
// compares.
void CSlide::OnDraw(wxDC* dc) { DrawPage(dc, nullptr); }

void CSlide::DrawPage(wxDC* dc, std::vector<PageItem>* drawn)
{
    CInstrument* inst = g_pInstrument;
    if (!dc || !inst || !m_pCanvas) {
        // An empty list tells Paint that nothing was drawn; unless the record is empty too, the
        // next update then refreshes the whole page.
        if (drawn)
            drawn->clear();
        return;
    }
    CPageMetrics& metrics = Metrics();
    // Uses the very font the recording measured with. The fallback has the same attributes, for
    // the case that no measuring DC is available.
    if (metrics.Use(m_nFontHeight))
        dc->SetFont(metrics.Font());
    else
        dc->SetFont(wxFont(wxSize(0, m_nFontHeight > 0 ? m_nFontHeight : 1), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
            wxFONTWEIGHT_BOLD));
    dc->SetBackgroundMode(wxTRANSPARENT);
    const wxSize client = m_pCanvas->GetClientSize();
    CDcSlideTarget window(*dc, m_pCanvas, this);
    // Gives the noting target a list to refer to when the caller wants none; it stays empty,
    // because drawing then goes straight to the window target.
    std::vector<PageItem> none;
    CNotingSlideTarget noting(window, drawn ? *drawn : none);
    ISlideTarget& target = drawn ? static_cast<ISlideTarget&>(noting) : window;
    CMainFrameState* frame = GetMainFrame();
    DrawTablePage(target, *inst, frame ? frame->m_bModbus : FALSE, frame ? frame->m_bShowReadings : FALSE, client.x,
        client.y, dc->GetCharHeight());
    // Removes items left from an earlier paint with more of them.
    if (drawn)
        drawn->resize(noting.Count());
}

bool CSlide::OnClose(bool deleteWindow)
{
    // The base class can refuse the close; the window then stays as it is.
    if (!wxView::OnClose(deleteWindow))
        return false;
    Activate(false);
    if (deleteWindow) {
        GetFrame()->Destroy();
        // The frame is on its way out after Destroy, so the view must not keep pointing to it.
        SetFrame(nullptr);
    }
    return true;
}
