/*
 * Checks how BuildCaptionMap turns one comma-separated language string into captions keyed by
 * variable code. Each test stores the text first and then builds, reading the result from
 * m_mapCaptionIds and m_anVariableDisplayOrder of the frame. Item n of the text belongs to the
 * n-th code of the display order, and item 0 is skipped.
 */
#include <gtest/gtest.h>

#include <set>

#include "EngineTestFrame.h"
#include "engine/ShortLabels.h"

namespace {

// ",L1,L2,...,Ln": item 0 empty and n labels.
CString LabelText(int n)
{
    CString text;
    for (int i = 1; i <= n; ++i)
        text += FormatC(",L%d", i);
    return text;
}

class ShortLabelsTest : public ::testing::Test {
protected:
    EngineTestFrame frame;
};

} // namespace

TEST_F(ShortLabelsTest, FullTextLabelsEveryCodeInListOrder)
{
    // Gives item 0 a text of its own, so a build that failed to skip it would shift the labels by
    // one.
    SetLangString(SHORT_LABELS_TEXT_ID, "unused" + LabelText(152));
    EXPECT_TRUE(frame.BuildCaptionMap());
    ASSERT_EQ(frame.m_anVariableDisplayOrder.size(), 152u);
    EXPECT_EQ(frame.m_mapCaptionIds.size(), 152u);
    // A set drops duplicates, so 152 entries here prove that no code occurs twice in the order.
    EXPECT_EQ(std::set<int>(frame.m_anVariableDisplayOrder.begin(), frame.m_anVariableDisplayOrder.end()).size(),
              152u);
    struct Case {
        int code;
        const char* label;
    };
    // Code -1 (no variable) gets item 1, not the fallback.
    for (Case c : {Case{-1, "L1"}, Case{0, "L2"}, Case{89, "L9"}, Case{7, "L10"}, Case{237, "L18"},
                   Case{35, "L55"}, Case{247, "L65"}, Case{100, "L69"}, Case{121, "L87"}, Case{209, "L97"},
                   Case{62, "L121"}, Case{79, "L138"}, Case{240, "L146"}, Case{259, "L152"}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(frame.m_mapCaptionIds[c.code], c.label);
    }
    // Uses count() because operator[] would insert the missing code.
    for (int code : {37, 87, 88, 98, 210, 219, 234, 236, 253, 256})
        EXPECT_EQ(frame.m_mapCaptionIds.count(code), 0u) << code;
}

TEST_F(ShortLabelsTest, ShortTextLabelsOnlyTheCodesItHasItemsFor)
{
    // With 19 items only the first 19 codes get a label, while the order keeps its full 152.
    SetLangString(SHORT_LABELS_TEXT_ID, LabelText(19));
    EXPECT_TRUE(frame.BuildCaptionMap());
    EXPECT_EQ(frame.m_anVariableDisplayOrder.size(), 152u);
    const std::map<int, CString> expected = {
        {-1, "L1"},  {0, "L2"},   {1, "L3"},   {2, "L4"},   {3, "L5"},   {4, "L6"},   {5, "L7"},
        {6, "L8"},   {89, "L9"},  {7, "L10"},  {8, "L11"},  {9, "L12"},  {10, "L13"}, {59, "L14"},
        {48, "L15"}, {49, "L16"}, {50, "L17"}, {237, "L18"}, {11, "L19"},
    };
    EXPECT_EQ(frame.m_mapCaptionIds, expected);
}

TEST_F(ShortLabelsTest, ItemsKeepTheirBlanksAndMayBeEmpty)
{
    SetLangString(SHORT_LABELS_TEXT_ID, ",   , V sys ,");
    frame.BuildCaptionMap();
    EXPECT_EQ(frame.m_mapCaptionIds[-1], "   ");
    EXPECT_EQ(frame.m_mapCaptionIds[0], " V sys ");
    // Must come before operator[], which would itself create an empty label for code 1.
    EXPECT_EQ(frame.m_mapCaptionIds.count(1), 1u);
    EXPECT_EQ(frame.m_mapCaptionIds[1], "");
    EXPECT_EQ(frame.m_mapCaptionIds.size(), 3u);
}

TEST_F(ShortLabelsTest, RebuildReplacesTheLabelsOfTheEarlierLanguage)
{
    SetLangString(SHORT_LABELS_TEXT_ID, LabelText(152));
    frame.BuildCaptionMap();
    SetLangString(SHORT_LABELS_TEXT_ID, ",Keine,Usys");
    frame.BuildCaptionMap();
    // Keine goes to code -1 and Usys to code 0; the other 150 earlier labels must be gone.
    EXPECT_EQ(frame.m_mapCaptionIds.size(), 2u);
    EXPECT_EQ(frame.m_mapCaptionIds[0], "Usys");
    EXPECT_EQ(frame.m_anVariableDisplayOrder.size(), 152u);

    SetLangStringTable({});
    EXPECT_TRUE(frame.BuildCaptionMap());
    EXPECT_TRUE(frame.m_mapCaptionIds.empty());
}
