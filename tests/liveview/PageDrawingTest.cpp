#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "instrument/ValueFormat.h"
#include "liveview/PageDrawing.h"
#include "variables/VariableCodes.h"
#include "platform/LangStrings.h"
#include "state/Instrument.h"

namespace {

// Records what a page draws.
class RecordingTarget : public ISlideTarget {
public:
    struct Item {
        std::string kind; // "caption", "value", "symbol-L", "symbol-C"
        std::string text;
        SlideRect rc;
        int colour;
    };
    void SetTextColour(int colour) override
    {
        if (colour == 0 || colour == 1)
            m_nColour = colour;
    }
    void DrawCaption(const CString& text, const SlideRect& rc) override
    {
        items.push_back({"caption", text.c_str(), rc, m_nColour});
    }
    void DrawCaptionRight(const CString& text, const SlideRect& rc) override
    {
        items.push_back({"caption-right", text.c_str(), rc, m_nColour});
    }
    void DrawValue(const CString& text, const SlideRect& rc) override
    {
        items.push_back({"value", text.c_str(), rc, m_nColour});
    }
    void DrawCentred(const CString& text, const SlideRect& rc) override
    {
        items.push_back({"centred", text.c_str(), rc, m_nColour});
    }
    int GetMaxCharWidth() override { return maxCharWidth; }
    // A symbol twice as wide as "+".
    int DrawSymbol(bool inductive, int x, int y, int cx, int) override
    {
        items.push_back({inductive ? "symbol-L" : "symbol-C", "", {x, y, x + 2 * cx, y}, m_nColour});
        return 2 * cx;
    }
    void GetTextExtent(const CString& text, int* cx, int* cy) override
    {
        *cx = 7 * text.GetLength();
        *cy = lineHeight;
    }
    int GetClientHeight() override { return clientHeight; }
    void SetScrollHeight(int height) override { scrollHeights.push_back(height); }

    std::vector<Item> items;
    std::vector<int> scrollHeights;
    int lineHeight = 14;
    int maxCharWidth = 20;
    int clientHeight = 600;

private:
    int m_nColour = 0;
};

class PageDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildSlideTables();
        saved = g_pInstrument;
        g_pInstrument = &inst;
        SetLangStringTable({{4, "@ V"}, {15, "PF"}, {19, "VA"}, {27, "var"}, {60143, "Sys"}});
    }
    void TearDown() override
    {
        g_pInstrument = saved;
        FreeSlideTables();
        SetLangStringTable({});
    }
    void Draw(int width = 800, int height = 600, BOOL showReadings = FALSE)
    {
        target.items.clear();
        target.clientHeight = height;
        page.DrawTablePage(target, inst, FALSE, showReadings, width, height, 14);
    }
    std::vector<RecordingTarget::Item> Of(const std::string& kind) const
    {
        std::vector<RecordingTarget::Item> out;
        for (const auto& i : target.items) {
            if (i.kind == kind)
                out.push_back(i);
        }
        return out;
    }

    CInstrument inst;
    CInstrument* saved = nullptr;
    CSlidePage page;
    RecordingTarget target;
};

TEST(SlideScale, FontHeightFollowsTheOuterWidth)
{
    CInstrument inst;
    inst.m_strModel = "XYZ";
    const std::pair<int, int> widths[] = {{628, 12}, {627, 11}, {800, 15}, {40, 0}, {1256, 24}};
    for (auto [width, height] : widths) {
        SlideScale s = ComputeSlideScale(inst, true, width, 99);
        EXPECT_EQ(s.nFontHeight, height) << width;
        EXPECT_EQ(s.nPageHeight, 0);
    }
    // Without rescaling nothing but the fixed page height can change.
    EXPECT_EQ(ComputeSlideScale(inst, false, 800, 13).nFontHeight, 13);

    CInstrument kdx507;
    kdx507.m_strSerialNumber = "I00Y12345";
    SlideScale s = ComputeSlideScale(kdx507, true, 800, 12);
    EXPECT_EQ(s.nFontHeight, 14);
    EXPECT_EQ(s.nPageHeight, 420);

    CInstrument hvl;
    hvl.m_strModel = "HVL 2400";
    hvl.m_nPhaseMapMode = 1;
    EXPECT_EQ(ComputeSlideScale(hvl, false, 800, 15).nPageHeight, 600);
    hvl.m_nPhaseMapMode = 2;
    EXPECT_EQ(ComputeSlideScale(hvl, true, 800, 12).nPageHeight, 15 * 37);

    // KDX 526 family from release 2.00, wiring 7: 0.99 with the H letter, 0.9 without.
    CInstrument k526;
    k526.m_strModel = "KDX 526";
    k526.m_nWiringMode = 7;
    k526.m_strRelease = "2.00 H";
    EXPECT_EQ(ComputeSlideScale(k526, true, 1256, 12).nFontHeight, 23);
    k526.m_strRelease = "2.00 X";
    EXPECT_EQ(ComputeSlideScale(k526, true, 1256, 12).nFontHeight, 21);
}

TEST(RowValue, PrefixAndUnit)
{
    CInstrument inst;
    CInstrument* saved = g_pInstrument;
    g_pInstrument = &inst;
    EXPECT_EQ(FormatRowValue(0, "230.1k"), "230.1 kV");
    EXPECT_EQ(FormatRowValue(7, "5.012 "), "5.012  A");
    EXPECT_EQ(FormatRowValue(0, "---.-"), "---  -V");
    EXPECT_EQ(FormatRowValue(62, "12"), "12 ");
    EXPECT_EQ(FormatRowValue(0, ""), "");
    g_pInstrument = saved;
}

TEST_F(PageDrawing, GapPitchSharesTheFreeHeight)
{
    inst.m_strModel = "XYZ";
    Draw(800, 2000);
    const int pitch = 14;
    EXPECT_GT(page.m_nGapPitch, pitch);
    // A window lower than the page shrinks the gaps, down to 0.
    Draw(800, 300);
    EXPECT_LT(page.m_nGapPitch, pitch);
    EXPECT_GE(page.m_nGapPitch, 0);
    Draw(800, 10);
    EXPECT_EQ(page.m_nGapPitch, 0);

    // A page without gap rows keeps the pitch.
    SlideRow rows[3] = {{SLIDE_ROW_VALUE, 0, 0, 4}, {SLIDE_ROW_HIDDEN, 0, 0, 0}, {SLIDE_ROW_VALUE, 0, 7, 11}};
    page.m_pMainRows = rows;
    page.m_nMainRows = 3;
    page.m_pSubRows = nullptr;
    page.m_nSubRows = 0;
    page.LayoutRows(inst);
    EXPECT_EQ(page.m_nGapPitch, pitch);
}

TEST_F(PageDrawing, SignsBecomeSymbolsWhileConnected)
{
    inst.m_strModel = "XYZ";
    inst.m_astrValue[11] = "+0.95 ";
    inst.m_astrValue[15] = "1.234k";
    inst.m_astrValue[0] = "230.1 ";
    for (int c : {12, 13, 14})
        inst.m_astrValue[c] = "0.50 ";
    Draw();
    // Neither flag: captions only, empty values, no symbol.
    for (const auto& v : Of("value"))
        EXPECT_EQ(v.text, "") << v.text;
    EXPECT_TRUE(Of("symbol-L").empty());
    EXPECT_FALSE(Of("caption").empty());
    EXPECT_EQ(Of("caption")[0].text, "Sys V");

    // Show-readings alone: values and the blanked sign, still no symbol.
    Draw(800, 600, TRUE);
    bool sawPf = false;
    for (const auto& v : Of("value")) {
        if (v.text.rfind(" 0.95", 0) == 0)
            sawPf = true;
    }
    EXPECT_TRUE(sawPf);
    EXPECT_TRUE(Of("symbol-L").empty());

    inst.m_bConnected = 1;
    Draw();
    // Code 11 and the powers that take its sign (15, 23) show the coil.
    EXPECT_EQ(Of("symbol-L").size(), 3u);
    EXPECT_TRUE(Of("symbol-C").empty());
    // Each value starts a blank after its symbol; the sign it stands for is gone.
    for (const auto& symbol : Of("symbol-L")) {
        bool found = false;
        for (const auto& v : Of("value"))
            if (v.rc.top == symbol.rc.top) {
                found = true;
                EXPECT_EQ(v.rc.left, symbol.rc.right + 7) << v.text;
                EXPECT_NE(v.text[0], ' ') << v.text;
            }
        EXPECT_TRUE(found);
    }
    inst.m_astrValue[11] = "-0.95 ";
    Draw();
    EXPECT_EQ(Of("symbol-C").size(), 3u);
    // The RZV 430 shows no symbol beside the apparent power.
    inst.m_strModel = "";
    inst.m_strSerialNumber = "F001234567";
    inst.m_nWiringMode = 0;
    page.SelectPageTables(inst, FALSE);
    ASSERT_NE(page.m_pMainRows, nullptr);
    target.items.clear();
    SlideRow pf15{SLIDE_ROW_VALUE, 0, 15, 19};
    page.DrawRow(target, inst, pf15, FALSE);
    EXPECT_TRUE(Of("symbol-C").empty());
    SlideRow q23{SLIDE_ROW_VALUE, 0, 23, 27};
    page.DrawRow(target, inst, q23, FALSE);
    EXPECT_EQ(Of("symbol-C").size(), 1u);
}

TEST_F(PageDrawing, ScrollHeightIsTenWhenEverythingFits)
{
    inst.m_strModel = "XYZ";
    Draw(800, 2000);
    ASSERT_FALSE(target.scrollHeights.empty());
    EXPECT_EQ(target.scrollHeights.back(), 10);
    EXPECT_EQ(page.m_bUpdatingScroll, FALSE);
    Draw(800, 100);
    ASSERT_FALSE(target.scrollHeights.empty());
    EXPECT_GT(target.scrollHeights.back(), 100);
}

TEST_F(PageDrawing, Kdx58xDrawsTwoRowsFewer)
{
    inst.m_strModel = "KDX 58X";
    inst.m_bConnected = 1;
    for (int c = 0; c < 320; ++c)
        inst.m_astrValue[c] = FormatC("%d ", c);
    Draw();
    std::vector<std::string> values;
    for (const auto& v : Of("value"))
        values.push_back(v.text);
    // The secondary shows 64 and 68 only.
    int counters = 0;
    for (const auto& v : values) {
        if (v.rfind("64", 0) == 0 || v.rfind("68", 0) == 0)
            ++counters;
        EXPECT_NE(v.rfind("72", 0), 0u) << v;
    }
    EXPECT_EQ(counters, 2);
}

} // namespace

// The HVL 2400's fixed pages, drawn at 800 pixels with a 14-pixel font
// (font height 12 + margin 2 gives the row unit 14).
class Hvl2400Page : public PageDrawing {
protected:
    void SetUp() override
    {
        PageDrawing::SetUp();
        inst.m_strModel = "HVL 2400";
        inst.m_bConnected = 1;
        SetLangStringTable({{4, "Vsys"}, {5, "V1"}, {35, "Hz"}, {60018, "I"}, {60025, "imp"}, {60026, "exp"},
            {60027, "Energy in"}, {60028, "Energy out"}, {60029, "Wh"}});
    }
    // The blue texts at x = 5: the row labels of both tables, top to bottom.
    std::vector<std::pair<std::string, int>> Labels() const
    {
        std::vector<std::pair<std::string, int>> out;
        for (const auto& i : target.items)
            if (i.rc.left == 5 && i.colour == 1)
                out.push_back({i.text, i.rc.top});
        return out;
    }
    const RecordingTarget::Item* At(int left, int top) const
    {
        for (const auto& i : target.items)
            if (i.rc.left == left && i.rc.top == top && i.colour == 0)
                return &i;
        return nullptr;
    }
};

TEST_F(Hvl2400Page, TwelveLinesInBothTablesInModeOne)
{
    inst.m_nPhaseMapMode = 1;
    // Twelve 5-character fields: line r reads "0r.0" plus the prefix blank.
    CString current;
    for (int r = 1; r <= 12; ++r)
        current += (r < 10 ? "0" : "") + IntToString(r) + ".0 ";
    inst.m_astrValue[VAR_I_L1] = current;
    Draw();
    std::vector<std::pair<std::string, int>> labels = Labels();
    ASSERT_EQ(labels.size(), 24u);
    for (int r = 0; r < 12; ++r) {
        const std::string name = "L" + std::to_string(r + 1);
        EXPECT_EQ(labels[r], std::make_pair(name, (r + 7) * 14 + 10));
        EXPECT_EQ(labels[12 + r], std::make_pair(name, (r + 22) * 14 + 10));
    }
    // Column 1 of line 3 starts at x 50 and shows field 2.
    const RecordingTarget::Item* cell = At(50, 9 * 14 + 10);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text, "03.0  A");
    // The first caption ends three widest characters before the middle.
    EXPECT_EQ(target.items[0].text, "Vsys");
    EXPECT_EQ(target.items[0].rc.right, 400 - 3 * target.maxCharWidth);
}

// The margin takes the fraction of the width: 1000 pixels give 2 x 1.59,
// so 3, and the row unit 12 + 3.
TEST_F(Hvl2400Page, MarginFollowsTheWidthsFraction)
{
    inst.m_nPhaseMapMode = 1;
    struct Case {
        int width;
        int margin;
    };
    for (const Case c : {Case{1000, 3}, Case{942, 3}, Case{941, 2}, Case{628, 2}, Case{627, 1}, Case{300, 0}}) {
        Draw(c.width);
        EXPECT_EQ(page.m_nMargin, c.margin) << c.width;
        std::vector<std::pair<std::string, int>> labels = Labels();
        ASSERT_EQ(labels.size(), 24u) << c.width;
        EXPECT_EQ(labels[0].second, 7 * (12 + c.margin) + 10) << c.width;
    }
}

TEST_F(Hvl2400Page, FourSystemsWithTotalsInModeTwo)
{
    inst.m_nPhaseMapMode = 2;
    CString systems;
    for (const char* s : {"11.1 ", "22.2 ", "33.3 ", "44.4 "})
        systems += s;
    inst.m_astrValue[VAR_I_SYS] = systems;
    Draw();
    std::vector<std::pair<std::string, int>> labels = Labels();
    const char* const expected[] = {"L1", "L2", "L3", "A-3PH", "L4", "L5", "L6", "B-3PH", "L7", "L8", "L9",
        "C-3PH", "L10", "L11", "L12", "D-3PH", "A", "B", "C", "D"};
    ASSERT_EQ(labels.size(), std::size(expected));
    int totals = 0;
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(labels[k].first, expected[k]);
        // Each total pushes the rows under it down by half a row unit.
        EXPECT_EQ(labels[k].second, (k + 7) * 14 + 10 + totals * 7) << expected[k];
        if (k % 4 == 3)
            ++totals;
    }
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(labels[16 + g], std::make_pair(std::string(expected[16 + g]), (g + 27) * 14 + 10));
    // The B total's current is field 1 of the system text.
    const RecordingTarget::Item* cell = At(50, (7 + 7) * 14 + 10 + 7);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text, "22.2  A");
    EXPECT_EQ(target.items[0].rc.right, 400 - 3 * 14);
}

TEST_F(Hvl2400Page, NoFitAndInitialTexts)
{
    inst.m_nPhaseMapMode = 1;
    inst.m_astrValue[VAR_V_SYS] = "#########";
    inst.m_astrValue[VAR_V_L1N] = "---.-";
    CString current;
    for (int r = 0; r < 12; ++r)
        current += "#########";
    inst.m_astrValue[VAR_I_L1] = current;
    inst.m_astrValue[VAR_PF_L1] = "short"; // shorter than twelve fields
    Draw();
    auto valueAt = [&](int top, int right) {
        for (const auto& i : target.items)
            if (i.rc.top == top && i.rc.right == right)
                return i.text;
        return std::string("<none>");
    };
    // Top block: drawn unchanged, without a unit; the initial text gets its blank.
    const int valueRight = 400 - 3 * 14;
    EXPECT_EQ(valueAt(7, valueRight), "#########");
    EXPECT_EQ(valueAt(7 + 16, valueRight), "---. -V");
    // Tables: no-fit fields and missing fields are empty.
    EXPECT_EQ(At(50, 7 * 14 + 10)->text, "");
    EXPECT_EQ(At(50 + 107 - 10, 7 * 14 + 10)->text, "");
}

// The answer handling takes the plus sign off the front of each reading
// text, which for a packed text is its first line alone: every line of the
// table shows alike, the power factor's sign kept.
TEST_F(Hvl2400Page, EveryLineShowsItsSignAlike)
{
    inst.m_nPhaseMapMode = 1;
    CString power, factor;
    for (int r = 0; r < 12; ++r) {
        power += r == 0 ? " 0280.7 " : "+0280.7 ";
        factor += "+0.970 ";
    }
    inst.m_astrValue[VAR_P_L1] = power;
    inst.m_astrValue[VAR_PF_L1] = factor;
    Draw();
    const int colW = (800 - 50) / 7;
    for (int r = 0; r < 12; ++r) {
        const int y = (r + 7) * 14 + 10;
        const RecordingTarget::Item* p = At(50 + 2 * colW - 30, y);
        const RecordingTarget::Item* pf = At(50 + colW - 10, y);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(pf, nullptr);
        EXPECT_EQ(p->text.substr(0, 9), " 0280.7  ") << "L" << r + 1;
        EXPECT_EQ(pf->text.substr(0, 8), "+0.970  ") << "L" << r + 1;
    }
}

TEST_F(Hvl2400Page, OtherModesGetATablePageAndNarrowWindowsStillDraw)
{
    inst.m_nPhaseMapMode = 0;
    Draw();
    EXPECT_TRUE(Labels().empty());
    inst.m_nPhaseMapMode = 2;
    Draw(30, 600);
    EXPECT_FALSE(target.items.empty());
}
