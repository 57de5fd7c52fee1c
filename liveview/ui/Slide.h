#pragma once
#include <wx/docview.h>
#include <wx/wx.h>

#include "liveview/PageDrawing.h"

class CMainFrameState;

// The live readings view: one page of labelled values, drawn off screen and
// copied in one piece, scaled to the window's width.
class CSlide : public wxView, public CSlidePage {
public:
    CSlide();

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

private:
    friend class CSlideCanvas;
    void InitialUpdate();
    void OnCanvasSize();
    void Paint(wxDC& paintDC);
    void SetScrollSizes();

    wxScrolledWindow* m_pCanvas = nullptr;
};
