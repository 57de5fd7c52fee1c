#include "liveview/PageDrawing.h"

#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "instrument/Variables.h"
#include "liveview/PageWalk.h"
#include "platform/LangStrings.h"
#include "state/Instrument.h"

namespace {

bool In(int c, int lo, int hi) { return c >= lo && c <= hi; }

// The sample text whose extent sets the line pitch.
const char* const kSampleText = "Alma a fa alatt xxx";

bool CentredMode(CInstrument& inst)
{
    return (inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300()) && inst.HasMemoryLetterFOrRD()
        && inst.m_nWiringMode == 9;
}

} // namespace

CString FormatRowValue(int code, CString text)
{
    const int n = text.GetLength();
    if (n > 1 && text[n - 2] == '.')
        text.SetAt(n - 2, ' ');
    if (text.IsEmpty())
        return text;
    if (code != 62) {
        const char last = text[text.GetLength() - 1];
        text = text.Left(text.GetLength() - 1) + " " + CString(last);
    }
    return text + GetVariableUnit(code);
}

SlideScale ComputeSlideScale(CInstrument& inst, bool rescale, int outerWidth, int fontHeight)
{
    SlideScale s{fontHeight, 0};
    const int wiring = inst.m_nWiringMode;
    const bool rel2 = IsReleaseAtLeast(2.0f, inst.m_strRelease) != 0;
    if (rescale) {
        const float scale = static_cast<float>(outerWidth) / 628;
        int h = static_cast<int>(12 * scale);
        if ((inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300()) && inst.HasMemoryLetterFOrRD() && wiring == 9)
            h *= 2;
        if ((inst.IsKdx7300OrKdx7140S() && rel2 && wiring == 0) || (inst.IsKdx9300() && rel2 && wiring == 0))
            h = static_cast<int>(h * 0.8);
        if (inst.IsKdx526Fam() && !inst.IsKdx52xFamWithoutH() && rel2 && (wiring == 0 || wiring == 7))
            h = static_cast<int>(h * (wiring == 7 ? 0.99 : 0.8));
        else if (((inst.IsKdx520Fam() || inst.IsKdx526Fam()) && (wiring == 0 || wiring == 6))
                 || (wiring == 7 && inst.IsKdx526Fam() && rel2))
            h = static_cast<int>(h * 0.9);
        if (inst.IsKdx507()) {
            if (wiring == 0)
                h = static_cast<int>(h * 0.99);
            s.nPageHeight = h * 30;
        }
        s.nFontHeight = h;
    }
    if (inst.IsHvl2400())
        s.nPageHeight = s.nFontHeight * (inst.m_nPhaseMapMode == 2 ? 37 : 40);
    return s;
}

void CSlidePage::LayoutRows(CInstrument& inst)
{
    const int pitch = m_sizeLineCy;
    const int extra = (inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300()) ? -1 : pitch / 7;
    const bool fewer = inst.IsKdx58X() != 0;
    const int mainRows = RowsToWalk(m_pMainRows, m_nMainRows, fewer);
    const int subRows = RowsToWalk(m_pSubRows, m_nSubRows, fewer);

    int height[2] = {0, 0};
    int gaps[2] = {0, 0};
    auto add = [&](int column, const SlideRow& r) {
        if (r.nKind == SLIDE_ROW_VALUE || r.nKind == SLIDE_ROW_HIDDEN) {
            height[column] += pitch + extra;
        } else if (r.nKind == SLIDE_ROW_GAP) {
            height[column] += pitch;
            ++gaps[column];
        }
    };
    int column = 0;
    for (int i = 0; i < mainRows; ++i) {
        const SlideRow& r = m_pMainRows[i];
        if (r.nKind == SLIDE_ROW_COLUMN_BREAK)
            column = 1;
        if (r.nKind == SLIDE_ROW_SUBTABLE) {
            for (int j = 0; j < subRows; ++j)
                add(column, m_pSubRows[j]);
        }
        add(column, r);
    }
    const int taller = height[1] > height[0] ? 1 : 0;
    if (gaps[taller] < 1)
        m_nGapPitch = pitch;
    else
        m_nGapPitch = pitch + (m_rcClient.Height() - height[taller]) / gaps[taller];
    if (m_nGapPitch < 0)
        m_nGapPitch = 0;
}

void CSlidePage::DrawRow(ISlideTarget& target, CInstrument& inst, const SlideRow& row, BOOL bShowReadings)
{
    target.SetTextColour(row.nColour);
    CString caption = LoadLangString(row.nCaptionId);
    ExpandCaptionPlaceholder(caption, inst.m_nWiringMode);
    const int w = m_rcClient.Width();
    const int h = m_rcClient.Height();
    const int f = m_nFontHeight;
    const SlideRect left{0, h / 2 - f, w / 2, h / 2 + f};
    const SlideRect right{w / 2, h / 2 - f, w, h / 2 + f};
    const bool centred = CentredMode(inst);
    if (centred)
        target.DrawCaptionRight("   ", left);
    else
        target.DrawCaption(caption, m_rcCaption);

    const int code = row.nValue;
    CString value;
    if ((inst.m_bConnected || bShowReadings) && code >= 0 && code < 320)
        value = FormatRowValue(code, inst.m_astrValue[code]);

    const bool ownSign = In(code, 11, 14) || In(code, 51, 54);
    const bool borrowedSign = In(code, 15, 18) || In(code, 23, 26);
    if (ownSign || borrowedSign) {
        int cx = 0, cy = 0;
        target.GetTextExtent("+", &cx, &cy);
        CString signText = value;
        if (borrowedSign) {
            const int pf = 11 + (In(code, 15, 18) ? code - 15 : code - 23);
            signText = inst.m_astrValue[pf];
        }
        const char sign = signText.IsEmpty() ? '\0' : signText[0];
        if (ownSign && (sign == '+' || sign == '-'))
            value.SetAt(0, ' ');
        const bool noSymbol = borrowedSign && In(code, 15, 18) && inst.IsRzv430();
        if (inst.m_bConnected && !noSymbol && (sign == '+' || sign == '-'))
            target.DrawSymbol(sign == '+', m_rcValue.left, m_rcValue.top, cx, cy);
    }
    if (centred)
        target.DrawValue("   " + value, right);
    else
        target.DrawValue(value, m_rcValue);
}

void CSlidePage::DrawRows(ISlideTarget& target, CInstrument& inst, SlideRow* table, int rows, BOOL bShowReadings)
{
    const int pitch = m_sizeLineCy;
    const bool minusOne = inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300() || inst.IsKdx7110()
        || inst.IsKdx7300OrKdx7140S() || inst.IsKdx8400() || inst.IsKdx520Fam() || inst.IsKdx526Fam();
    const int extra = minusOne ? -1 : pitch / 7;
    const int gapAdjust = (inst.IsKdx507() || inst.IsKdx505()) ? 1 : 0;
    ++m_nDrawDepth;
    const int n = RowsToWalk(table, rows, inst.IsKdx58X() != 0);
    int lastBottom = 0;
    int firstColumnBottom = 0;
    for (int i = 0; i < n; ++i) {
        const SlideRow& r = table[i];
        switch (r.nKind) {
        case SLIDE_ROW_VALUE:
            DrawRow(target, inst, r, bShowReadings);
            if (m_nDrawDepth == 1)
                lastBottom = m_rcCaption.bottom;
            m_rcCaption.OffsetY(pitch + extra);
            m_rcValue.OffsetY(pitch + extra);
            break;
        case SLIDE_ROW_GAP:
            m_rcCaption.OffsetY(m_nGapPitch - gapAdjust);
            m_rcValue.OffsetY(m_nGapPitch - gapAdjust);
            break;
        case SLIDE_ROW_HIDDEN:
        case SLIDE_ROW_BLANK:
            m_rcCaption.OffsetY(pitch + extra);
            m_rcValue.OffsetY(pitch + extra);
            break;
        case SLIDE_ROW_COLUMN_BREAK:
            if (m_nDrawDepth == 1)
                firstColumnBottom = lastBottom;
            m_rcCaption = m_rcCaptionStart2;
            m_rcValue = m_rcValueStart2;
            break;
        case SLIDE_ROW_SUBTABLE:
            // The secondary holds no subtable row: the walk goes one level down.
            if (m_nDrawDepth == 1)
                DrawRows(target, inst, m_pSubRows, m_nSubRows, bShowReadings);
            break;
        default:
            break;
        }
    }
    if (m_nDrawDepth == 1) {
        m_bUpdatingScroll = TRUE;
        const int bottom = firstColumnBottom > lastBottom ? firstColumnBottom : lastBottom;
        if (m_rcClient.Height() < bottom) {
            if (target.GetClientHeight() != bottom) {
                m_sizeTotalCy = bottom;
                target.SetScrollHeight(m_sizeTotalCy);
            }
        } else {
            m_sizeTotalCy = 10;
            target.SetScrollHeight(m_sizeTotalCy);
        }
        m_bUpdatingScroll = FALSE;
    }
    --m_nDrawDepth;
}

void CSlidePage::DrawTablePage(ISlideTarget& target, CInstrument& inst, BOOL bModbus, BOOL bShowReadings,
    int clientWidth, int clientHeight, int textHeight)
{
    SelectPageTables(inst, bModbus);
    m_rcClient = {0, 0, clientWidth, clientHeight};
    m_nMargin = static_cast<int>(2 * static_cast<float>(clientWidth / 628));
    const int w = clientWidth;
    const int h = textHeight;
    const int top = (inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300() || inst.IsKdx7110()
                        || inst.IsKdx7300OrKdx7140S())
        ? 2
        : (m_nFontHeight + m_nMargin) / 2;
    m_rcCaptionStart = {10, top, w / 2, top + h};
    m_rcValueStart = {w / 2 - 8 * h + 1, top, w / 2, top + h};
    m_rcCaptionStart2 = {w / 2, top, w - 8 * h, top + h};
    m_rcValueStart2 = {w - 8 * h, top, w, top + h};
    if (inst.IsHvl2400())
        return;
    target.GetTextExtent(kSampleText, &m_sizeLineCx, &m_sizeLineCy);
    m_rcCaption = m_rcCaptionStart;
    m_rcValue = m_rcValueStart;
    if (m_pMainRows) {
        LayoutRows(inst);
        m_nDrawDepth = 0;
        DrawRows(target, inst, m_pMainRows, m_nMainRows, bShowReadings);
    }
}
