/*
 * Draws the pages of an instrument's readings onto an ISlideTarget, either as a two-column list of
 * table rows or as the fixed HVL 2400 grid. DrawTablePage is the entry: it sets the start
 * rectangles, then hands over to DrawHvl2400Page, or measures the line pitch, lets LayoutRows work
 * out the gap height and has DrawRows walk the table. The position on the page is shared state:
 * DrawRow paints at m_rcCaption and m_rcValue without moving them, and DrawRows shifts them after
 * each row. ComputeSlideScale supplies font and page heights separately and touches no page
 * members.
 */
#include "liveview/PageDrawing.h"

#include "engine/AnswerUtils.h"
#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "instrument/ValueFormat.h"
#include "instrument/Variables.h"
#include "liveview/PageWalk.h"
#include "platform/LangStrings.h"
#include "state/Instrument.h"
#include "variables/VariableCodes.h"

#include <utility>

namespace {

bool In(int c, int lo, int hi) { return c >= lo && c <= hi; }

// The sample text whose extent sets the line pitch.
const char* const kSampleText = "Alma a fa alatt xxx";

// The same condition doubles the font height in ComputeSlideScale, so the two must be changed
// together.
bool CentredMode(CInstrument& inst)
{
    return (inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300()) && inst.HasMemoryLetterFOrRD()
        && inst.m_nWiringMode == 9;
}

} // namespace

// Takes the last character of the text as a prefix letter and sets it apart from the digits before
// the unit follows: "1.23k" becomes "1.23 k" plus unit. A point just before that letter is blanked
// first, so "123.k" ends up as "123", two blanks, "k" and the unit. Empty text stays empty and
// gets no unit.
CString FormatRowValue(int code, CString text)
{
    const int n = text.GetLength();
    if (n > 1 && text[n - 2] == '.')
        text.SetAt(n - 2, ' ');
    if (text.IsEmpty())
        return text;
    // Code 62 gets its unit without the extra blank before the last character.
    if (code != 62)
        text.Insert(text.GetLength() - 1, ' ');
    text += GetVariableUnit(code);
    return text;
}

// Cuts field k out of a text holding count fields of equal width. With 84 characters and 12 fields
// the width is 7, and k = 2 gives characters 14 to 20. Characters left over by the division belong
// to no field; a text shorter than count, the empty one included, gives an empty field. count must
// not be zero.
CString PackedField(const CString& text, int count, int k)
{
    const int width = text.GetLength() / count;
    if (width == 0)
        return CString();
    return text.Mid(k * width, width);
}

namespace {

const char* const kNoFit = "#########";

// HVL 2400 value text: the prefix letter behind a blank, then the unit.
CString FormatHvlValue(int code, const CString& text)
{
    // An empty text returns here, so a blank cell shows no unit and Left and Mid below never get a
    // negative position.
    if (text.IsEmpty())
        return text;
    const int n = text.GetLength();
    return text.Left(n - 1) + " " + text.Mid(n - 1) + GetVariableUnit(code);
}

CString Caption(CInstrument& inst, UINT id)
{
    CString caption = LoadLangString(id);
    ExpandCaptionPlaceholder(caption, inst.m_nWiringMode);
    return caption;
}

// Moves both edges, so the width of the rectangle stays the same.
void MoveX(SlideRect& rc, int dx)
{
    rc.left += dx;
    rc.right += dx;
}

// Column adjustments of the quantity table, columns 1 to 7.
constexpr int kColumnAdjust[7] = {-10, -20, 0, 15, 15, 0, 0};

// lineVar feeds the rows of single lines and systemVar the group totals. The last two columns name
// one variable twice because its packed text holds both kinds of value.
struct HvlColumn {
    int lineVar;
    int systemVar;
};
constexpr HvlColumn kHvlColumns[7] = {
    {VAR_I_L1, VAR_I_SYS}, {VAR_PF_L1, VAR_PF_SYS}, {VAR_P_L1, VAR_P_SYS}, {VAR_Q_L1, VAR_Q_SYS},
    {VAR_S_L1, VAR_S_SYS}, {VAR_A_36, VAR_A_36},    {VAR_W_35, VAR_W_35},
};
// The first three go under the left energy title (caption 60027), the last three under the right
// one (60028).
constexpr int kEnergyVars[6] = {VAR_WH_42, VAR_VARH_43, VAR_VARH_44, VAR_WH_45, VAR_VARH_46, VAR_VARH_47};

// Field count of the packed text of a variable.
int FieldCount(int code)
{
    // Per-line variables pack 12 fields and system variables 4, one per group. Everything else is
    // read as 16: fields 0 to 11 for the lines, then 12 to 15 for the groups.
    switch (code) {
    case VAR_I_L1: case VAR_PF_L1: case VAR_P_L1: case VAR_Q_L1: case VAR_S_L1:
        return 12;
    case VAR_I_SYS: case VAR_PF_SYS: case VAR_P_SYS: case VAR_Q_SYS: case VAR_S_SYS:
        return 4;
    default:
        return 16;
    }
}

// A field of a table cell: "#########" shows empty, anything else formatted.
CString CellText(CInstrument& inst, int code, int field)
{
    CString text = PackedField(inst.m_astrValue[code], FieldCount(code), field);
    // Matches only when the field is exactly these nine characters. Once emptied, the text passes
    // FormatHvlValue unchanged and the cell stays blank.
    if (text == kNoFit)
        text.Empty();
    // The plus sign of a reading goes before it is shown; a packed text
    // lost only that of its first field, its other lines keep theirs.
    if (!text.IsEmpty() && text[0] == '+' && IsPlusSignBlanked(code))
        text.SetAt(0, ' ');
    return FormatHvlValue(code, text);
}

} // namespace

// Paints the page from top to bottom on a grid of row height u: voltages and frequency, quantity
// table, then energy block. It relies on DrawTablePage having set m_rcClient, m_rcCaptionStart and
// m_nMargin, and it uses m_rcCaption and m_rcValue as running positions for the top block.
void CSlidePage::DrawHvl2400Page(ISlideTarget& target, CInstrument& inst, int textHeight)
{
    // Mode 1 lists twelve separate lines; otherwise the lines come in four groups of three, each
    // followed by its total.
    const bool singleLines = inst.m_nPhaseMapMode == 1;
    const int W = m_rcClient.Width();
    const int h = textHeight;
    const int mw = target.GetMaxCharWidth();
    const int step = h + 2;
    const int top = m_rcCaptionStart.top;
    const int u = m_nFontHeight + m_nMargin;
    const int colW = (W - 50) / 7;
    const int half = (W - 40) / 2;
    const int xMid = 40 + half;
    const int third = half / 3;
    constexpr int kBlack = 0, kBlue = 1;

    // Top block: system voltage, phase voltages, frequency, line voltages.
    struct TopEntry {
        UINT caption;
        int colour;
        int code;
    };
    static const TopEntry kTop[8] = {
        {4, kBlue, VAR_V_SYS},      {5, kBlack, VAR_V_L1N}, {6, kBlack, VAR_V_L2N}, {7, kBlack, VAR_V_L3N},
        {35, kBlue, VAR_FREQUENCY}, {8, kBlack, VAR_V_L12}, {9, kBlack, VAR_V_L23}, {10, kBlack, VAR_V_L31},
    };
    // Entries 0 to 3 run down the left half and 4 to 7 down the right; the rectangles are set anew
    // at 0 and 4 and otherwise just move down by step.
    for (int i = 0; i < 8; ++i) {
        if (i == 0) {
            m_rcCaption = {10, top, W / 2 - 3 * (singleLines ? mw : h), top + h};
            m_rcValue = {W / 2 - 9 * (h + 1), top, W / 2 - 3 * h, top + h};
        } else if (i == 4) {
            m_rcCaption = {W / 2 - 2 * h, top, W - 9 * h, top + h};
            m_rcValue = {W - 9 * (h + 1), top, W, top + h};
        }
        target.SetTextColour(kTop[i].colour);
        target.DrawValue(Caption(inst, kTop[i].caption), m_rcCaption);
        m_rcCaption.OffsetY(step);
        CString value = inst.m_astrValue[kTop[i].code];
        // Unlike the table cells, the top block shows the "#########" text as it stands, without
        // splitting it or adding a unit.
        if (value != kNoFit)
            value = FormatHvlValue(kTop[i].code, value);
        target.DrawValue(value, m_rcValue);
        m_rcValue.OffsetY(step);
    }

    // Column headers.
    target.SetTextColour(kBlue);
    SlideRect rc{50, 5 * u + 10, 50 + colW, 6 * u + 10};
    for (int c = 0; c < 7; ++c) {
        target.DrawValue(Caption(inst, 60018 + c), rc);
        // The adjustments of the first five columns add up to zero, so the sixth column starts at
        // exactly 50 + 5 * colW, where the second header line also begins.
        MoveX(rc, colW + kColumnAdjust[c]);
    }
    rc = {50 + 5 * colW, 6 * u + 10, 50 + 56 * colW, 7 * u + 10};
    target.DrawValue(Caption(inst, 60025), rc);
    MoveX(rc, colW);
    target.DrawValue(Caption(inst, 60026), rc);

    // One row of the quantity table; field(c) gives column c's variable and field.
    auto quantityRow = [&](int y, const CString& label, auto field) {
        SlideRect cell{5, y, 5 + colW, y + u};
        target.SetTextColour(kBlue);
        target.DrawValue(label, cell);
        // Brings the left edge from 5 to 50, where the headers start; header and cells then move
        // by the same steps and stay aligned.
        MoveX(cell, 45);
        target.SetTextColour(kBlack);
        for (int c = 0; c < 7; ++c) {
            const auto [code, k] = field(c);
            target.DrawValue(CellText(inst, code, k), cell);
            MoveX(cell, colW + kColumnAdjust[c]);
        }
    };
    // The energy block: headers at row Rh, then rows of field k.
    auto energyHeaders = [&](int Rh) {
        target.SetTextColour(kBlue);
        target.DrawCentred(Caption(inst, 60027), {40, Rh * u + 10, 40 + half, (Rh + 1) * u + 10});
        target.DrawCentred(Caption(inst, 60028), {xMid, Rh * u + 10, xMid + half, (Rh + 1) * u + 10});
        SlideRect head{40, (Rh + 1) * u + 10, 40 + third, (Rh + 2) * u + 10};
        for (int i = 0; i < 6; ++i) {
            // The right half restarts at xMid instead of stepping on, because third is rounded
            // down. With W = 630, half is 295 and third 98, so three steps from 40 reach 334 while
            // xMid is 335.
            if (i == 3)
                head = {xMid, (Rh + 1) * u + 10, xMid + third, (Rh + 2) * u + 10};
            target.DrawCentred(Caption(inst, 60029 + i % 3), head);
            MoveX(head, third);
        }
    };
    auto energyRow = [&](int y, const CString& label, int k) {
        target.SetTextColour(kBlue);
        target.DrawValue(label, {5, y, 45, y + u});
        target.SetTextColour(kBlack);
        SlideRect cell{40, y, 40 + third, y + u};
        for (int i = 0; i < 6; ++i) {
            if (i == 3)
                cell = {xMid, y, xMid + third, y + u};
            target.DrawCentred(CellText(inst, kEnergyVars[i], k), cell);
            MoveX(cell, third);
        }
    };

    if (singleLines) {
        for (int r = 0; r < 12; ++r)
            quantityRow((r + 7) * u + 10, "L" + IntToString(r + 1),
                [r](int c) { return std::pair<int, int>(kHvlColumns[c].lineVar, r); });
        energyHeaders(20);
        for (int r = 0; r < 12; ++r)
            energyRow((r + 22) * u + 10, "L" + IntToString(r + 1), r);
        return;
    }
    int line = 0;
    int totals = 0;
    for (int k = 0; k < 16; ++k) {
        // Each total already drawn pushes the later rows down by half a row. Row k = 4 (L4)
        // therefore lies at 11 * u + 10 + u / 2, a little below the first total.
        const int y = (k + 7) * u + 10 + totals * (u / 2);
        if (k % 4 == 3) {
            // k = 7 gives g = 1, the row "B-3PH": field 1 of the system variables in the first
            // five columns, field 13 of the 16-field texts in the last two.
            const int g = k / 4;
            quantityRow(y, CString(static_cast<char>('A' + g)) + "-3PH", [g](int c) {
                return c < 5 ? std::pair<int, int>(kHvlColumns[c].systemVar, g)
                             : std::pair<int, int>(kHvlColumns[c].systemVar, 12 + g);
            });
            ++totals;
        } else {
            ++line;
            const int n = line;
            quantityRow(y, "L" + IntToString(n),
                [n](int c) { return std::pair<int, int>(kHvlColumns[c].lineVar, n - 1); });
        }
    }
    energyHeaders(25);
    for (int g = 0; g < 4; ++g)
        energyRow((g + 27) * u + 10, CString(static_cast<char>('A' + g)), 12 + g);
}

// Returns the given font height unless rescale is set; the page height stays 0 except where a
// branch below sets it. When rescaling, the font is 12 at an outer width of 628 and grows in
// proportion, so 942 gives 18. The model and wiring corrections then apply in turn, each working
// on the result of the one before and dropping the fraction.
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
        // The factor 0.99 in effect takes one off at usual sizes: 18 * 0.99 = 17.82 becomes 17.
        // The 0.9 branch is tried only when this one does not apply.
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
    // Runs with or without rescale and replaces a page height set above. A font height of 12 gives
    // 444 in mode 2 and 480 otherwise.
    if (inst.IsHvl2400())
        s.nPageHeight = s.nFontHeight * (inst.m_nPhaseMapMode == 2 ? 37 : 40);
    return s;
}

// Finds the height of a gap row that makes the taller column fill the client area. Both columns
// are first added up with each gap counted as one pitch, then the remaining height is shared among
// the gaps of the taller column. With pitch 14, a column of 188 with two gaps and a client height
// of 300, a gap becomes 14 + 112 / 2 = 70. m_sizeLineCy must have been measured before.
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
        // The rows of the subtable count towards the column in which the subtable row stands.
        if (r.nKind == SLIDE_ROW_SUBTABLE) {
            for (int j = 0; j < subRows; ++j)
                add(column, m_pSubRows[j]);
        }
        // Break and subtable rows come through here too, but add ignores their kinds.
        add(column, r);
    }
    const int taller = height[1] > height[0] ? 1 : 0;
    // Without a gap in the taller column there is nothing to stretch, and the division below would
    // be by zero.
    if (gaps[taller] < 1)
        m_nGapPitch = pitch;
    else
        m_nGapPitch = pitch + (m_rcClient.Height() - height[taller]) / gaps[taller];
    // A column much taller than the client area gives a negative result; the gaps then shrink to
    // zero.
    if (m_nGapPitch < 0)
        m_nGapPitch = 0;
}

// Draws the caption and value of one row at the current rectangles. For some codes the sign is
// drawn as a symbol in front of the value, which then moves to the right.
void CSlidePage::DrawRow(ISlideTarget& target, CInstrument& inst, const SlideRow& row, BOOL bShowReadings)
{
    target.SetTextColour(row.nColour);
    // Most captions have no placeholder: those are drawn from the table as they stand.
    const CString& stored = LangStringRef(row.nCaptionId);
    CString expanded;
    const bool placeholder = stored.Find('@') >= 0;
    if (placeholder) {
        expanded = stored;
        ExpandCaptionPlaceholder(expanded, inst.m_nWiringMode);
    }
    // Binds to one of the two strings without copying; expanded is declared outside the if so that
    // it outlives this reference.
    const CString& caption = placeholder ? expanded : stored;
    const int w = m_rcClient.Width();
    const int h = m_rcClient.Height();
    const int f = m_nFontHeight;
    // Both bands are centred on half the client height and ignore m_rcCaption and m_rcValue, so in
    // centred mode the text of each row lands in the same place.
    const SlideRect left{0, h / 2 - f, w / 2, h / 2 + f};
    const SlideRect right{w / 2, h / 2 - f, w, h / 2 + f};
    const bool centred = CentredMode(inst);
    if (centred)
        target.DrawCaptionRight("   ", left);
    else
        target.DrawCaption(caption, m_rcCaption);

    const int code = row.nValue;
    CString value;
    // The range check keeps row codes outside 0 to 319 from being used as an index; for those, and
    // when no readings are to be shown, the value stays empty.
    if ((inst.m_bConnected || bShowReadings) && code >= 0 && code < 320)
        value = FormatRowValue(code, inst.m_astrValue[code]);

    // Codes 11 to 14 and 51 to 54 carry the sign in their own text. Codes 15 to 18 and 23 to 26
    // take it from the matching variable of 11 to 14: code 17 looks at 13, code 24 at 12.
    const bool ownSign = In(code, 11, 14) || In(code, 51, 54);
    const bool borrowedSign = In(code, 15, 18) || In(code, 23, 26);
    int symbolWidth = 0;
    if (ownSign || borrowedSign) {
        int cx = 0, cy = 0;
        target.GetTextExtent("+", &cx, &cy);
        CString signText = value;
        if (borrowedSign) {
            const int pf = 11 + (In(code, 15, 18) ? code - 15 : code - 23);
            signText = inst.m_astrValue[pf];
        }
        const char sign = signText.IsEmpty() ? '\0' : signText[0];
        // With ownSign the sign was read from value itself, so value has a first character to
        // overwrite here.
        if (ownSign && (sign == '+' || sign == '-'))
            value.SetAt(0, ' ');
        const bool noSymbol = borrowedSign && In(code, 15, 18) && inst.IsRzv430();
        if (inst.m_bConnected && !noSymbol && (sign == '+' || sign == '-'))
            symbolWidth = target.DrawSymbol(sign == '+', m_rcValue.left, m_rcValue.top, cx, cy);
    }
    if (centred) {
        target.DrawValue("   " + value, right);
    } else if (symbolWidth > 0) {
        // The value starts a blank after the symbol, which stands in for a sign.
        if (ownSign && !value.IsEmpty() && value[0] == ' ')
            value = value.Mid(1);
        int blank = 0, cy = 0;
        target.GetTextExtent(" ", &blank, &cy);
        // Works on a copy, because DrawRows goes on moving m_rcValue down from its unshifted left
        // edge. With left 200, a symbol 7 wide and a blank of 4, the value starts at 211.
        SlideRect rc = m_rcValue;
        rc.left += symbolWidth + blank;
        target.DrawValue(value, rc);
    } else {
        target.DrawValue(value, m_rcValue);
    }
}

// Walks a table and moves the shared rectangles down after each row, calling itself once for the
// secondary table. m_nDrawDepth tells the two levels apart: 1 is the main table, 2 the secondary.
// Only level 1 sets the scroll height at the end.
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
            // Keeps the bottom of the first column before the rectangles jump back to the top for
            // the second; the larger of the two bottoms decides the scroll height.
            if (m_nDrawDepth == 1)
                firstColumnBottom = lastBottom;
            m_rcCaption = m_rcCaptionStart2;
            m_rcValue = m_rcValueStart2;
            break;
        // The nested call continues at the current rectangles and leaves them below its last row,
        // so the main table carries on from there. The depth check also stops a secondary table
        // from calling itself without end.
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
        // Is TRUE only while the scroll height is being worked out and set, so code reached from
        // SetScrollHeight can recognise such a change.
        m_bUpdatingScroll = TRUE;
        const int bottom = firstColumnBottom > lastBottom ? firstColumnBottom : lastBottom;
        if (m_rcClient.Height() < bottom) {
            if (target.GetClientHeight() != bottom) {
                m_sizeTotalCy = bottom;
                target.SetScrollHeight(m_sizeTotalCy);
            }
        } else {
            // The rows fit, so a fixed small height is set in place of the measured bottom.
            m_sizeTotalCy = 10;
            target.SetScrollHeight(m_sizeTotalCy);
        }
        m_bUpdatingScroll = FALSE;
    }
    --m_nDrawDepth;
}

// The order matters: the rectangles and margin must be set before either kind of page is drawn,
// and the line pitch must be measured before LayoutRows and DrawRows, which both read it. Without
// a main table no rows are drawn and the scroll height is left alone.
void CSlidePage::DrawTablePage(ISlideTarget& target, CInstrument& inst, BOOL bModbus, BOOL bShowReadings,
    int clientWidth, int clientHeight, int textHeight)
{
    SelectPageTables(inst, bModbus);
    m_rcClient = {0, 0, clientWidth, clientHeight};
    // Drops the fraction: a client width of 628 gives 2, 942 gives 3, and anything below 314 gives
    // 0.
    m_nMargin = static_cast<int>(2 * (static_cast<float>(clientWidth) / 628));
    const int w = clientWidth;
    const int h = textHeight;
    const int top = (inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300() || inst.IsKdx7110()
                        || inst.IsKdx7300OrKdx7140S())
        ? 2
        : (m_nFontHeight + m_nMargin) / 2;
    // With w = 628 and h = 12 the left values span 219 to 314, the right captions 314 to 532 and
    // the right values 532 to 628. The left caption rectangle runs on beneath its value.
    m_rcCaptionStart = {10, top, w / 2, top + h};
    m_rcValueStart = {w / 2 - 8 * h + 1, top, w / 2, top + h};
    m_rcCaptionStart2 = {w / 2, top, w - 8 * h, top + h};
    m_rcValueStart2 = {w - 8 * h, top, w, top + h};
    if (inst.IsHvl2400() && (inst.m_nPhaseMapMode == 1 || inst.m_nPhaseMapMode == 2)) {
        DrawHvl2400Page(target, inst, h);
        return;
    }
    target.GetTextExtent(kSampleText, &m_sizeLineCx, &m_sizeLineCy);
    m_rcCaption = m_rcCaptionStart;
    m_rcValue = m_rcValueStart;
    if (m_pMainRows) {
        LayoutRows(inst);
        // DrawRows raises the depth on entry and takes the value 1 to mean the main table, so it
        // has to start from zero.
        m_nDrawDepth = 0;
        DrawRows(target, inst, m_pMainRows, m_nMainRows, bShowReadings);
    }
}
