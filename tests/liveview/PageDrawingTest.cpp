#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "liveview/PageDrawing.h"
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
    void DrawSymbol(bool inductive, int x, int y, int, int) override
    {
        items.push_back({inductive ? "symbol-L" : "symbol-C", "", {x, y, x, y}, m_nColour});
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
