/*
 * Checks which main and secondary row table SelectPageTables picks for an instrument and how
 * WalkPageRows then passes over them. Each test sets identity fields, selects, and compares slot
 * numbers and row counts, finding the slot by pointer in g_apSlideTables. Selecting also edits
 * rows inside those shared tables, and a later selection in the same test meets the edited rows.
 * The fixture therefore builds the tables anew for each test and frees them afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "state/Instrument.h"
#include "liveview/PageSelection.h"
#include "liveview/PageWalk.h"

namespace {

struct Page {
    int mainSlot;
    int mainRows;
    int subSlot;
    int subRows;
    bool operator==(const Page&) const = default;
};

// Must stay in the namespace of Page: the test library finds it by argument lookup and would
// otherwise print a mismatch as raw bytes.
std::ostream& operator<<(std::ostream& os, const Page& p)
{
    return os << "main " << p.mainSlot << "/" << p.mainRows << ", sub " << p.subSlot << "/" << p.subRows;
}

// Compares addresses, not contents, since several slots hold equal rows. Null gives -1, and a
// table outside the array gives -99, which no expected page contains.
int SlotOf(const SlideRow* t)
{
    if (!t)
        return -1;
    for (int s = 0; s < kSlideTableSlots; ++s) {
        if (g_apSlideTables[s] == t)
            return s;
    }
    return -99;
}

// Gives -1 when no row has the value. The slot must hold a table.
int KindOf(int slot, int value)
{
    int i = FindSlideRow(value, g_apSlideTables[slot], GetSlideTableRows(slot));
    return i < 0 ? -1 : g_apSlideTables[slot][i].nKind;
}

class PageSelection : public ::testing::Test {
protected:
    void SetUp() override { BuildSlideTables(); }
    void TearDown() override { FreeSlideTables(); }

    // Sets these four fields only. Options, memory types, flags and counter settings keep what the
    // test gave them before, so a test with several instruments has to reset those itself.
    void Identify(const char* model, const char* serial, const char* release, int wiring)
    {
        inst.m_strModel = model;
        inst.m_strSerialNumber = serial;
        inst.m_strRelease = release;
        inst.m_nWiringMode = wiring;
    }
    Page Select(BOOL modbus = FALSE)
    {
        pages.SelectPageTables(inst, modbus);
        return {SlotOf(pages.m_pMainRows), pages.m_nMainRows, SlotOf(pages.m_pSubRows), pages.m_nSubRows};
    }

    CInstrument inst;
    CSlidePages pages;
};

TEST_F(PageSelection, Kdx7110OnANativeLink)
{
    Identify("KDX 7110", "", "1.00", 0);
    EXPECT_EQ(Select(), (Page{39, 70, 31, 8}));
    EXPECT_EQ(KindOf(39, 89), SLIDE_ROW_HIDDEN);
    EXPECT_EQ(KindOf(39, 90), SLIDE_ROW_HIDDEN);
    EXPECT_EQ(KindOf(39, 237), SLIDE_ROW_RESET);
    // No input modules: the I/O rows take no room.
    for (int v : {57, 58, 87, 88})
        EXPECT_EQ(KindOf(39, v), SLIDE_ROW_RESET) << v;
}

TEST_F(PageSelection, Kdx520Release210)
{
    Identify("KDX 520", "", "2.10", 0);
    EXPECT_EQ(Select(), (Page{61, 78, 62, 8}));
    EXPECT_EQ(KindOf(61, 251), SLIDE_ROW_VALUE);
    EXPECT_EQ(KindOf(61, 252), SLIDE_ROW_RESET);
    for (int v : {93, 81, 94, 90, 91, 92})
        EXPECT_EQ(KindOf(61, v), SLIDE_ROW_RESET) << v;
}

TEST_F(PageSelection, PagesByModel)
{
    struct Case {
        const char* model;
        const char* serial;
        const char* release;
        int wiring;
        Page page;
    };
    // All cases run on one build of the tables, so rows edited by one case are still edited in the
    // next; only slots and counts are compared here. With an empty model the serial number has to
    // identify the instrument. A missing table is slot -1 with 0 rows, and either table can be
    // missing alone: KDX 8400 in wiring 1 has a secondary but no main table.
    const Case cases[] = {
        {"KDX 500", "", "2.00", 0, {122, 42, 123, 2}},
        {"KDX 530", "", "3.00", 0, {121, 45, 123, 2}},
        {"HVL 7100", "", "3.03", 0, {20, 51, -1, 0}},
        {"HVL 2400", "", "1.20", 0, {-1, 0, -1, 0}},
        {"KDX 58X", "", "1.00", 0, {119, 35, 118, 4}},
        {"KDX 50", "", "1.14B", 7, {114, 38, 115, 8}},
        {"KDX 8400", "", "1.00", 2, {108, 38, 106, 8}},
        {"KDX 8400", "", "1.00", 1, {-1, 0, 106, 8}},
        {"", "I00Y12345", "1.06", 6, {101, 50, 98, 8}},
        {"", "F003234567", "1.00", 7, {83, 58, 81, 8}},
        {"", "I00W12345", "1.00N", 1, {92, 39, 90, 8}},
        {"", "I00Z12345", "1.00", 1, {75, 35, -1, 0}},
        {"KDX 526", "", "2.00", 7, {51, 74, 47, 10}},
        {"KDX 526", "", "1.50", 2, {45, 54, 40, 8}},
        {"KDX 9300", "W00H12345", "2.00", 7, {24, 46, 22, 10}},
        {"KDX 9300", "W00H12345", "2.00", 8, {23, 18, 30, 1}},
        {"KDX 7110", "", "1.00", 9, {-1, 0, -1, 0}},
        {"KDX 40", "", "1.00", 7, {112, 40, 111, 4}},
        {"XYZ", "", "1.00", 0, {125, 50, 123, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model[0] ? c.model : c.serial);
        Identify(c.model, c.serial, c.release, c.wiring);
        EXPECT_EQ(Select(), c.page);
    }
}

TEST_F(PageSelection, HvlWithoutKnownCounterCountHasNoSecondary)
{
    Identify("HVL 7100", "", "3.02", 0);
    inst.m_nCounterCount = 4;
    EXPECT_EQ(Select(), (Page{21, 50, -1, 0}));
    inst.m_nCounterCount = 2;
    inst.m_nCounterDirection = 0;
    EXPECT_EQ(Select(), (Page{21, 50, 19, 3}));
}

TEST_F(PageSelection, DefaultPageEditsSlot125)
{
    Identify("KDX 9200", "", "3.01", 7);
    inst.m_bDispatchFlag = 1;
    // Copied before selecting, because the edit happens in place. The page shown is slot 124, yet
    // row 12 of slot 125 is what changes.
    const std::vector<SlideRow> before124(g_apSlideTables[124], g_apSlideTables[124] + 42);
    EXPECT_EQ(Select(), (Page{124, 42, 123, 2}));
    const SlideRow& r12 = g_apSlideTables[125][12];
    EXPECT_EQ(r12.nKind, SLIDE_ROW_VALUE);
    EXPECT_EQ(r12.nValue, 59);
    EXPECT_EQ(r12.nCaptionId, 60309u);
    for (int i = 0; i < 42; ++i)
        EXPECT_EQ(g_apSlideTables[124][i].nValue, before124[i].nValue) << i;

    Identify("KDX 7101", "", "4.34", 0);
    inst.m_bModelGroupFlag = 1;
    // The secondary is slot 123 again, but with 4 rows instead of 2: a count of 2 covers only its
    // first rows, 27 and 28, while 4 adds 29 and 30.
    EXPECT_EQ(Select(), (Page{125, 50, 123, 4}));
    EXPECT_EQ(g_apSlideTables[125][45].nValue, 62);
    EXPECT_EQ(g_apSlideTables[125][45].nCaptionId, 60166u);
}

TEST_F(PageSelection, WalksStopAtTheTablesEnd)
{
    Identify("KDX 58X", "", "1.00", 0);
    Select();
    std::vector<int> main, sub;
    WalkPageRows(pages, inst.IsKdx58X(), [&](const SlideRow& row, int depth) {
        (depth == 1 ? main : sub).push_back(row.nValue);
    });
    // The flag passed to the walk leaves two rows off each table: 35 - 2 = 33 main rows, and 64
    // and 68 out of the four secondary rows.
    EXPECT_EQ(main.size(), 33u);
    EXPECT_EQ(sub, (std::vector<int>{64, 68}));

    Identify("", "I00Y12345", "1.07", 6);
    inst.m_strOptions = "HAR";
    EXPECT_EQ(Select(), (Page{99, 57, 98, 8}));
    int rows = 0;
    WalkPageRows(pages, false, [&](const SlideRow&, int depth) { rows += depth == 1; });
    EXPECT_EQ(rows, 57);
    // A count above the table's rows is cut at its end.
    pages.m_nMainRows = 58;
    rows = 0;
    WalkPageRows(pages, false, [&](const SlideRow&, int depth) { rows += depth == 1; });
    EXPECT_EQ(rows, 57);
}

TEST_F(PageSelection, HiddenRowsStayForTheNextPageOnTheSameTable)
{
    // Group A in wiring 9, then group B in wiring 8: both use slot 32.
    Identify("KDX 9201", "", "5.00", 9);
    inst.m_strMemoryTypes = "F";
    EXPECT_EQ(Select(), (Page{32, 21, -1, 0}));
    // Row 0 of slot 32 is built as a gap with value 0, and no value row there has code 0, so
    // hiding code 0 by value changes this gap.
    EXPECT_EQ(g_apSlideTables[32][0].nKind, SLIDE_ROW_HIDDEN);
    for (int v : {7, 19, 35})
        EXPECT_EQ(KindOf(32, v), SLIDE_ROW_HIDDEN) << v;
    EXPECT_EQ(KindOf(32, 89), SLIDE_ROW_VALUE);

    // Identify leaves the memory types alone, so they are cleared here before the next instrument.
    inst.m_strMemoryTypes = "";
    Identify("KDX 7110", "", "1.00", 8);
    EXPECT_EQ(Select(), (Page{32, 21, 30, 1}));
    for (int v : {7, 19, 35})
        EXPECT_EQ(KindOf(32, v), SLIDE_ROW_HIDDEN) << v;
    EXPECT_EQ(KindOf(32, 89), SLIDE_ROW_HIDDEN);
}

TEST_F(PageSelection, ModbusDropsTheIoRowsExceptForGroupA)
{
    for (int k = 1; k <= 4; ++k)
        inst.m_ioModules.Add(1, 2, 1, k);
    struct Case {
        const char* model;
        const char* release;
        const char* memory;
        int slot;
        int expected;
    };
    const Case cases[] = {
        {"KDX 520", "2.10", "", 61, SLIDE_ROW_RESET},
        {"KDX 526", "2.00", "", 53, SLIDE_ROW_RESET},
        {"KDX 7110", "1.00", "", 39, SLIDE_ROW_RESET},
        {"KDX 9201", "5.00", "F", 15, SLIDE_ROW_VALUE},
    };
    // The modules added above serve every case. Modbus is selected first on purpose: the native
    // selection that follows must turn rows already set to SLIDE_ROW_RESET back into value rows,
    // so these four kinds have to be written on each selection, unlike the hidden rows of the test
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Identify(c.model, "", c.release, 0);
        inst.m_strMemoryTypes = c.memory;
        Select(TRUE);
        EXPECT_EQ(SlotOf(pages.m_pMainRows), c.slot);
        for (int v : {57, 58, 87, 88})
            EXPECT_EQ(KindOf(c.slot, v), c.expected) << v;
        // On a native link the four input modules show all four rows.
        Select(FALSE);
        for (int v : {57, 58, 87, 88})
            EXPECT_EQ(KindOf(c.slot, v), SLIDE_ROW_VALUE) << v;
    }
}

} // namespace
