#pragma once
// Layout and drawing of a live table page, headless: the view hands in a
// drawing target (a wxDC in the program, a recorder in tests).
#include "liveview/PageSelection.h"
#include "platform/CString.h"

class CInstrument;

struct SlideRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    void OffsetY(int dy)
    {
        top += dy;
        bottom += dy;
    }
};

class ISlideTarget {
public:
    virtual ~ISlideTarget() = default;
    // 0 black, 1 blue; other values keep the colour.
    virtual void SetTextColour(int colour) = 0;
    // A caption, left-aligned from the top of the rectangle.
    virtual void DrawCaption(const CString& text, const SlideRect& rc) = 0;
    // A caption right-aligned and a value left-aligned, vertically centred.
    virtual void DrawCaptionRight(const CString& text, const SlideRect& rc) = 0;
    virtual void DrawValue(const CString& text, const SlideRect& rc) = 0;
    // A text centred both ways in the rectangle.
    virtual void DrawCentred(const CString& text, const SlideRect& rc) = 0;
    // The coil (inductive) or capacitor symbol at a value's top left, sized
    // from the extent of "+"; answers the width it takes from x on.
    virtual int DrawSymbol(bool inductive, int x, int y, int cx, int cy) = 0;
    virtual void GetTextExtent(const CString& text, int* cx, int* cy) = 0;
    // The widest character of the page font.
    virtual int GetMaxCharWidth() = 0;
    // The window's client height now (scroll bars may have changed it).
    virtual int GetClientHeight() = 0;
    // The page's scroll height changed.
    virtual void SetScrollHeight(int height) = 0;
};

// The value text a row shows: a second-to-last "." turns into a blank, the
// prefix letter moves behind a blank (not for code 62), the unit follows.
CString FormatRowValue(int code, CString text);

// Field k of a packed HVL 2400 text of `count` equal fields (empty when the
// text is shorter than the field count).
CString PackedField(const CString& text, int count, int k);

// RecalcScale's arithmetic: the page font height for the view's outer
// width (rescale), and the fixed page height of the HVL 2400 (0 otherwise).
struct SlideScale {
    int nFontHeight;
    int nPageHeight; // > 0: set the scroll height to it
};
SlideScale ComputeSlideScale(CInstrument& inst, bool rescale, int outerWidth, int fontHeight);

class CSlidePage : public CSlidePages {
public:
    // Chooses the tables and draws the table page (HVL 2400 pages are not
    // table pages and draw nothing here). textHeight: the font's height.
    void DrawTablePage(ISlideTarget& target, CInstrument& inst, BOOL bModbus, BOOL bShowReadings, int clientWidth,
        int clientHeight, int textHeight);
    void LayoutRows(CInstrument& inst);
    void DrawRows(ISlideTarget& target, CInstrument& inst, SlideRow* table, int rows, BOOL bShowReadings);
    void DrawRow(ISlideTarget& target, CInstrument& inst, const SlideRow& row, BOOL bShowReadings);
    // The two fixed pages of the HVL 2400: twelve lines (phase map mode 1)
    // or four three-phase systems (mode 2).
    void DrawHvl2400Page(ISlideTarget& target, CInstrument& inst, int textHeight);

    int m_nFontHeight = 12;
    int m_nMargin = 2;
    SlideRect m_rcClient;
    SlideRect m_rcValue;
    SlideRect m_rcCaption;
    SlideRect m_rcValueStart;
    SlideRect m_rcCaptionStart;
    SlideRect m_rcValueStart2;
    SlideRect m_rcCaptionStart2;
    int m_sizeLineCx = 0;
    int m_sizeLineCy = 0;
    int m_nGapPitch = 0;
    int m_nDrawDepth = 0;
    int m_sizeTotalCx = 1;
    int m_sizeTotalCy = 1;
    BOOL m_bUpdatingScroll = FALSE;
};
