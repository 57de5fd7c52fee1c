/*
 * Checks the built slide tables against listed contents and tries the functions that edit their
 * rows. Rows copies a slot into tuples, so that a whole table can be compared with a literal
 * listing or with its own state before an edit. BuildSlideTables fills the global g_apSlideTables
 * and FreeSlideTables clears it, and the edits write straight into that memory. Each fixture test
 * therefore works on freshly built tables.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "liveview/SlideTables.h"

namespace {

// (kind, colour, value, caption)
using Row = std::tuple<int, int, int, unsigned>;
constexpr int G = SLIDE_ROW_GAP;
constexpr int V = SLIDE_ROW_VALUE;
constexpr int C = SLIDE_ROW_COLUMN_BREAK;
constexpr int S = SLIDE_ROW_SUBTABLE;

// The result is a copy, so a list taken before an edit keeps the old rows. A slot without a table
// has 0 rows and gives an empty list, without its null pointer being read.
std::vector<Row> Rows(int slot)
{
    std::vector<Row> out;
    for (int i = 0; i < GetSlideTableRows(slot); ++i) {
        const SlideRow& r = g_apSlideTables[slot][i];
        out.emplace_back(r.nKind, r.nColour, r.nValue, r.nCaptionId);
    }
    return out;
}

Row Gap() { return {G, 0, 0, 0}; }

class SlideTables : public ::testing::Test {
protected:
    void SetUp() override { BuildSlideTables(); }
    void TearDown() override { FreeSlideTables(); }
};

TEST_F(SlideTables, RowCounts)
{
    // Listed row counts of slots 0 to 39.
    const int counts0to39[40] = {24, 44, 76, 62, 58, 45, 64, 90, 23, 42, 62, 50, 59, 57, 58, 68, 8, 4, 4, 3, 51, 50,
        10, 18, 46, 72, 62, 45, 66, 90, 1, 8, 21, 48, 62, 46, 47, 47, 46, 70};
    int low = 0;
    for (int slot = 0; slot < 40; ++slot) {
        EXPECT_EQ(GetSlideTableRows(slot), counts0to39[slot]) << slot;
        low += GetSlideTableRows(slot);
    }
    EXPECT_EQ(low, 1807);
    int high = 0;
    // Sums the descriptions, not the built tables, so slot 119's two padding rows are missing
    // here: 1807 + 3727 + 2 = 5536, the total checked below.
    for (int slot = 40; slot < kSlideTableSlots; ++slot)
        high += static_cast<int>(DescribeSlideTable(slot).size());
    EXPECT_EQ(high, 3727);
    int all = 0;
    for (int slot = 0; slot < kSlideTableSlots; ++slot) {
        // The description of slot 119 has 33 rows and the built table 35; for every other slot
        // both counts agree.
        EXPECT_EQ(static_cast<int>(DescribeSlideTable(slot).size()) + (slot == 119 ? 2 : 0), GetSlideTableRows(slot))
            << "slot " << slot;
        all += GetSlideTableRows(slot);
    }
    EXPECT_EQ(all, 5536);
    EXPECT_EQ(GetSlideTableRows(104), 0);
    EXPECT_EQ(GetSlideTableRows(105), 0);
    EXPECT_EQ(g_apSlideTables[104], nullptr);
    EXPECT_EQ(GetSlideTableRows(99), 57);
    EXPECT_EQ(GetSlideTableRows(119), 35);
    // Slot 119's padding takes no room.
    EXPECT_EQ(g_apSlideTables[119][33].nKind, SLIDE_ROW_RESET);
    EXPECT_EQ(g_apSlideTables[119][34].nKind, SLIDE_ROW_RESET);
}

TEST_F(SlideTables, RowsAreWellFormed)
{
    for (int slot = 0; slot < kSlideTableSlots; ++slot) {
        int breaks = 0, subtables = 0;
        for (const auto& [kind, colour, value, caption] : Rows(slot)) {
            EXPECT_LE(kind, SLIDE_ROW_RESET) << slot;
            EXPECT_LE(colour, 1) << slot;
            EXPECT_GE(value, 0) << slot;
            EXPECT_LE(value, 259) << slot;
            if (kind == V) {
                EXPECT_NE(caption, 0u) << "slot " << slot << " value " << value;
            } else {
                // Rows of other kinds carry zeros throughout. This is why a search for code 0 can
                // end at a gap when it comes before any value row with code 0.
                EXPECT_EQ(std::make_tuple(colour, value, caption), std::make_tuple(0, 0, 0u)) << slot;
            }
            breaks += kind == C;
            subtables += kind == S;
        }
        // Main tables hold one break and at most one subtable row (slots 71
        // to 76 have none); secondaries hold neither.
        EXPECT_LE(subtables, breaks) << slot;
        // Together with the check above this allows one subtable row at most, and none in a table
        // without a column break.
        EXPECT_LE(breaks, 1) << slot;
    }
}

TEST_F(SlideTables, RowByRowListings)
{
    EXPECT_EQ(Rows(8), (std::vector<Row>{Gap(), {V, 0, 0, 4}, Gap(), {V, 0, 7, 11}, {V, 0, 90, 1}, Gap(),
                           {V, 0, 19, 23}, Gap(), {V, 1, 57, 53}, {V, 1, 87, 60628}, Gap(), {C, 0, 0, 0}, Gap(),
                           {S, 0, 0, 0}, Gap(), {V, 1, 35, 39}, Gap(), {V, 0, 63, 60167}, Gap(), {V, 0, 89, 60636},
                           {V, 1, 58, 54}, {V, 1, 88, 60629}, Gap()}));
    EXPECT_EQ(Rows(32), (std::vector<Row>{Gap(), Gap(), Gap(), {V, 0, 7, 11}, {V, 0, 90, 1}, Gap(), {V, 0, 19, 23},
                            Gap(), {V, 1, 57, 53}, {V, 1, 87, 60628}, {C, 0, 0, 0}, Gap(), {S, 0, 0, 0}, Gap(),
                            {V, 0, 89, 60636}, Gap(), {V, 1, 35, 39}, Gap(), {V, 1, 58, 54}, {V, 1, 88, 60629}, Gap()}));
    const std::vector<Row> sixteen = {{V, 1, 27, 31}, {V, 1, 28, 32}, {V, 1, 30, 34}, {V, 1, 60, 60146},
        {V, 1, 29, 33}, {V, 1, 55, 59}, {V, 1, 56, 60}, {V, 1, 61, 60147}};
    EXPECT_EQ(Rows(16), sixteen);
    // Equal contents in two slots; a page that edits one of them must not change the other.
    EXPECT_EQ(Rows(31), sixteen);
    EXPECT_EQ(Rows(19), (std::vector<Row>{{V, 1, 27, 31}, {V, 1, 28, 32}, {V, 1, 60, 60146}}));
    EXPECT_EQ(Rows(22), (std::vector<Row>{{V, 1, 27, 31}, {V, 1, 28, 32}, {V, 1, 30, 34}, {V, 1, 247, 430},
                            {V, 1, 248, 431}, {V, 0, 29, 33}, {V, 0, 55, 59}, {V, 0, 56, 60}, {V, 0, 249, 432},
                            {V, 0, 250, 433}}));
    EXPECT_EQ(Rows(30), (std::vector<Row>{{V, 1, 27, 31}}));
    // From the notation of the later slots: runs, carets and repeats.
    EXPECT_EQ(Rows(123), (std::vector<Row>{{V, 1, 27, 31}, {V, 1, 28, 32}, {V, 1, 29, 33}, {V, 1, 30, 34}}));
    // The four rows of kind 2 hold no value but still count, which brings slot 81 to eight rows.
    EXPECT_EQ(Rows(81), (std::vector<Row>{{V, 1, 27, 31}, {V, 1, 28, 32}, {V, 1, 30, 34}, {V, 1, 60, 60146},
                            {2, 0, 0, 0}, {2, 0, 0, 0}, {2, 0, 0, 0}, {2, 0, 0, 0}}));
    const std::vector<Row> r113 = Rows(113);
    EXPECT_EQ(r113[0], (Row{V, 1, 0, 4}));
    EXPECT_EQ(r113[1], (Row{V, 0, 1, 5}));
    const std::vector<Row> r41 = Rows(41);
    EXPECT_EQ(r41[12], (Row{V, 1, 35, 106}));
    const std::vector<Row> r42 = Rows(42);
    // A run steps value and caption together: 90, 91, 92 go with 108, 109, 110.
    EXPECT_EQ(r42[22], (Row{V, 0, 90, 108}));
    EXPECT_EQ(r42[23], (Row{V, 0, 91, 109}));
    EXPECT_EQ(r42[24], (Row{V, 0, 92, 110}));
    EXPECT_EQ(Rows(118), Rows(111));
    EXPECT_EQ(Rows(118)[0], (Row{V, 1, 64, 60210}));
    EXPECT_EQ(Rows(118)[1], (Row{V, 1, 68, 60214}));
}

TEST_F(SlideTables, TwinsAreSeparate)
{
    ASSERT_EQ(Rows(80), Rows(89));
    const std::vector<Row> before = Rows(89);
    // The arguments are value, table, row count and new kind. Had both slots shared one array, the
    // edit to slot 80 would show up in slot 89 as well.
    SetSlideRowKindByValue(63, g_apSlideTables[80], 50, SLIDE_ROW_HIDDEN);
    EXPECT_NE(Rows(80), before);
    EXPECT_EQ(Rows(89), before);
}

TEST_F(SlideTables, RowEdits)
{
    SlideRow* t = g_apSlideTables[32];
    const int n = 21;
    // Code 0 names no value row of slot 32: its first row, a gap, is found.
    EXPECT_EQ(FindSlideRow(0, t, n), 0);
    SetSlideRowKindByValue(0, t, n, SLIDE_ROW_HIDDEN);
    EXPECT_EQ(t[0].nKind, SLIDE_ROW_HIDDEN);
    // Row 1 is also a gap with value 0, but only the first match is changed.
    EXPECT_EQ(t[1].nKind, SLIDE_ROW_GAP);
    EXPECT_EQ(FindSlideRow(250, t, n), -1);
    // The count bounds the search.
    EXPECT_EQ(FindSlideRow(88, t, 19), -1);
    EXPECT_EQ(FindSlideRow(88, t, 20), 19);

    // A code present twice is found at the lower index.
    SlideRow twice[3] = {{V, 0, 5, 9}, {V, 0, 7, 11}, {V, 0, 7, 12}};
    EXPECT_EQ(FindSlideRow(7, twice, 3), 1);
    SetSlideRowKindByValue(7, twice, 3, SLIDE_ROW_RESET);
    EXPECT_EQ(twice[1].nKind, SLIDE_ROW_RESET);
    EXPECT_EQ(twice[2].nKind, V);

    // Slot 8 holds 90 (row 4) before 89 (row 19): the rows are exchanged whole.
    SlideRow* s8 = g_apSlideTables[8];
    // The swap happens only when the first code stands above the second. The result tells that
    // both codes were found, not that rows moved: the repeated call below also returns true.
    EXPECT_TRUE(SwapSlideRows(90, 89, s8, 23));
    EXPECT_EQ(s8[4].nValue, 89);
    EXPECT_EQ(s8[19].nValue, 90);
    EXPECT_EQ(s8[4].nCaptionId, 60636u);
    // Now 89 comes first: nothing changes.
    EXPECT_TRUE(SwapSlideRows(90, 89, s8, 23));
    EXPECT_EQ(s8[4].nValue, 89);
    // A table holding only one of them.
    const std::vector<Row> before = Rows(16);
    EXPECT_FALSE(SwapSlideRows(90, 89, g_apSlideTables[16], 8));
    EXPECT_EQ(Rows(16), before);

    // SetSlideRowAt at the row count changes nothing.
    const std::vector<Row> s30 = Rows(30);
    // The table has one row, so 0 is its only valid index; 1 and -1 both lie outside and are
    // ignored rather than written past the array.
    SetSlideRowAt(1, g_apSlideTables[30], 1, 59, V, 0, 60309);
    SetSlideRowAt(-1, g_apSlideTables[30], 1, 59, V, 0, 60309);
    EXPECT_EQ(Rows(30), s30);
    SetSlideRowAt(0, g_apSlideTables[30], 1, 59, V, 0, 60309);
    // Value, kind, colour and caption are all replaced, so nothing of the former row 27 remains.
    EXPECT_EQ(Rows(30)[0], (Row{V, 0, 59, 60309}));
}

// Uses no fixture, because it does its own building and freeing. Freeing must null the pointers,
// and the second round shows that the tables can be built again after that.
TEST(SlideTablesLifetime, BuildAndFreeTwice)
{
    for (int round = 0; round < 2; ++round) {
        BuildSlideTables();
        EXPECT_NE(g_apSlideTables[125], nullptr);
        FreeSlideTables();
        EXPECT_EQ(g_apSlideTables[125], nullptr);
    }
}

} // namespace
