#pragma once
#include <memory>
#include <vector>

#include <wx/docview.h>
#include <wx/wx.h>

#include "liveview/PageDrawing.h"

class CMainFrameState;
class CPageMetrics;

// The live readings view: one page of labelled values, drawn off screen and
// copied in one piece, scaled to the window's width. An update repaints only
// the texts that changed since the last one.
class CSlide : public wxView, public CSlidePage {
public:
    CSlide();
    ~CSlide() override;

    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC* dc) override;
    void OnUpdate(wxView* sender, wxObject* hint) override;
    bool OnClose(bool deleteWindow) override;

    // Rescales the page font to the window (rescale) and sets the fixed page
    // height of the models that have one; nothing while not connected.
    void RecalcScale(bool rescale);

    // The window that shows the page (tests look at it).
    wxScrolledWindow* GetCanvas() const { return m_pCanvas; }

    BOOL m_bInitPending = TRUE;
    CMainFrameState* m_pMainFrame = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CSlide);

    // One drawing call of the page: what it drew and where.
    struct PageItem {
        int kind = 0;
        int colour = -1;
        CString text;
        SlideRect rc;
        bool SameGeometry(const PageItem& o) const;
        bool operator==(const PageItem& o) const;
    };

private:
    friend class CSlideCanvas;
    // The page as the next paint will draw it (layout included, nothing drawn),
    // written over what items held.
    bool RecordPage(std::vector<PageItem>& items, int& fontHeight);
    // Invalidates what differs between the page last recorded and now; false
    // when the layout changed and the whole page must be drawn.
    bool InvalidateChanges(const std::vector<PageItem>& now);
    // The page font and a DC measuring with it, kept while the font height
    // stays: building a font of a pixel height costs several text layouts.
    CPageMetrics& Metrics();
    void InitialUpdate();
    void OnCanvasSize();
    void Paint(wxDC& paintDC);
    // Draws the page; notes what it drew in *drawn when given.
    void DrawPage(wxDC* dc, std::vector<PageItem>* drawn);
    static bool SameTexts(const std::vector<PageItem>& a, const std::vector<PageItem>& b);
    void SetScrollSizes();

    wxScrolledWindow* m_pCanvas = nullptr;
    std::vector<PageItem> m_items; // the page as last recorded
    std::vector<PageItem> m_spareItems;
    std::vector<PageItem> m_paintedItems; // what the last paint drew
    int m_nItemsFontHeight = -1;   // -1: nothing recorded, the whole page is due
    std::unique_ptr<CPageMetrics> m_pMetrics;
};
