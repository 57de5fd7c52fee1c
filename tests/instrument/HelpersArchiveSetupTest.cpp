// The archive record and the min/average/max table header built from flags.
#include <gtest/gtest.h>

#include "HelpersTestFrame.h"
#include "instrument/ArchiveSetup.h"

namespace {

// Each test starts with a global archive record in place and an identified instrument, because the
// instrument decides which flag layout BuildMinAvgMaxTable accepts. The default here takes 152
// flags.
class ArchiveTableTest : public HelpersTest {
protected:
    void SetUp() override
    {
        HelpersTest::SetUp();
        // A fatal failure here makes gtest skip the test body, so the tests dereference the
        // pointer without checking it again.
        ASSERT_NE(g_pArchiveSetup, nullptr);
        Identify("AAAAAAAAA", "KDX 500", "1.00");
    }
    // A flag text of `length` zeros with "1" at the given positions.
    static CString Flags(int length, std::initializer_list<int> set)
    {
        CString flags('0', length);
        for (int p : set)
            flags.SetAt(p, '1');
        return flags;
    }
    // Every title ends in a tab, the last one too, so a full header ends in "\t\n".
    static CString Titles(const CString& label) { return label + "Min\t" + label + "Med\t" + label + "Max\t"; }
    // The three texts run in parallel without separators: two characters of code, two of index and
    // one flag per column. Flags 0 and 6 give "0006", "-1-1" and "00"; -1 marks a column without
    // an index.
    void ExpectColumns(const char* codes, const char* indexes, const char* flags)
    {
        EXPECT_EQ(g_pArchiveSetup->m_strColumnCodes, codes);
        EXPECT_EQ(g_pArchiveSetup->m_strColumnIndexes, indexes);
        EXPECT_EQ(g_pArchiveSetup->m_strColumnFlags, flags);
    }
};

TEST_F(ArchiveTableTest, PlainValueColumn)
{
    EXPECT_EQ(BuildMinAvgMaxTable(Flags(152, {0})), "Date\tHour\t" + Titles("C0") + "\n");
    ExpectColumns("00", "-1", "0");
    EXPECT_EQ(BuildMinAvgMaxTable(Flags(152, {0, 6})), "Date\tHour\t" + Titles("C0") + Titles("C6") + "\n");
    ExpectColumns("0006", "-1-1", "00");
}

// After seven plain flags, groups take 16 flags each: A to D with indexes 12 to 15, then L1 to L12
// with 00 to 11. Group 1 starts at 7 + 16 = 23, so flag 27 is its L1. The single flag 119 shifts
// the later groups by one.
TEST_F(ArchiveTableTest, LayoutAGroupColumns)
{
    struct Case {
        int flag;
        const char* label;
        const char* code;
        const char* index;
    };
    const Case cases[] = {
        {7, "C8(A)", "08", "12"},          // group 0, four-value block
        {10, "C8(D)", "08", "15"},
        {11, "C8(L1)", "08", "00"},        // group 0, twelve-value block
        {22, "C8(L12)", "08", "11"},
        {27, "C12_I(L1)", "12", "00"},     // group 1
        {42, "C12_C(D)", "12", "15"},      // group 2
        {87, "C24_I(A)", "24", "12"},      // group 5
        {103, "C24_C(A)", "24", "12"},     // group 6
        {119, "C31", "31", "-1"},          // group 7: the frequency
        {120, "C35(A)", "35", "12"},       // group 8
        {151, "C36(L12)", "36", "11"},     // group 9, last flag
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildMinAvgMaxTable(Flags(152, {c.flag})), "Date\tHour\t" + Titles(c.label) + "\n") << c.flag;
        ExpectColumns(c.code, c.index, "0");
    }
}

// This layout has 120 flags: five groups from 7 to 86, then the single flag 87. The last two
// groups put L1 to L12 before A to D, so 88 is L1 and 100 is A.
TEST_F(ArchiveTableTest, LayoutBOfEarlyHvl2400)
{
    Identify("AAAAAAAAA", "HVL 2400", "1.10");
    struct Case {
        int flag;
        const char* label;
        const char* code;
        const char* index;
    };
    const Case cases[] = {
        {7, "C8(A)", "08", "12"},    {23, "C12(A)", "12", "12"}, {86, "C24(L12)", "24", "11"},
        {87, "C31", "31", "-1"},     {88, "C35(L1)", "35", "00"}, {100, "C35(A)", "35", "12"},
        {119, "C36(D)", "36", "15"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildMinAvgMaxTable(Flags(120, {c.flag})), "Date\tHour\t" + Titles(c.label) + "\n") << c.flag;
        ExpectColumns(c.code, c.index, "0");
    }
}

// The length must match the instrument's layout exactly. On a mismatch the result is empty and the
// marker texts survive.
TEST_F(ArchiveTableTest, WrongLengthChangesNothing)
{
    g_pArchiveSetup->m_strColumnCodes = "XX";
    g_pArchiveSetup->m_strColumnIndexes = "YY";
    g_pArchiveSetup->m_strColumnFlags = "Z";
    EXPECT_EQ(BuildMinAvgMaxTable(Flags(120, {0})), "");
    Identify("AAAAAAAAA", "HVL 2400", "1.10");
    EXPECT_EQ(BuildMinAvgMaxTable(Flags(152, {0})), "");
    ExpectColumns("XX", "YY", "Z");
    // A later HVL 2400 uses the long layout.
    inst->m_strRelease = "1.11";
    EXPECT_NE(BuildMinAvgMaxTable(Flags(152, {0})), "");
}

// Unlike a wrong length, a valid text with no flag set does clear the columns, and not even the
// date and hour titles are returned.
TEST_F(ArchiveTableTest, NoFlagEmptiesTheColumns)
{
    g_pArchiveSetup->m_strColumnCodes = "XX";
    EXPECT_EQ(BuildMinAvgMaxTable(Flags(152, {})), "");
    ExpectColumns("", "", "");
}

TEST(ArchiveRecord, StartsEmptyAndAddsTheThousandths)
{
    ArchiveSetup setup;
    EXPECT_EQ(setup.m_timeStart.GetTime(), 0);
    for (int q : setup.m_anQuantity)
        EXPECT_EQ(q, 0);
    EXPECT_EQ(setup.m_nCtRatio, 0);
    EXPECT_TRUE(setup.m_strColumnCodes.IsEmpty());
    setup.m_nCtRatio = 5;
    setup.m_nCtRatioMilli = 250;
    setup.m_nVtRatio = 1;
    // 5 + 250 / 1000 gives 5.25. The other ratio has its thousandths left at the initial zero, so
    // it stays whole.
    EXPECT_FLOAT_EQ(setup.GetCtRatio(), 5.25f);
    EXPECT_FLOAT_EQ(setup.GetVtRatio(), 1.0f);
}

} // namespace
