/*
 * Checks which variables an instrument offers in a combo box for a given purpose, and the code
 * list that runs beside the combo. The first tests work on the code list alone, which ends at
 * COMBO_CODE_END and is shared state. The others use a fixture that installs its own instrument as
 * g_pInstrument, describes it by model, serial number, release and wiring mode, selects the
 * caption tables and fills the combo. They then compare codes, item texts, selection and the code
 * written back. BuildCaptionTables has to run first, because selecting takes pointers into the
 * tables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "state/Instrument.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "variables/CaptionTables.h"
#include "variables/ComboCodeList.h"
#include "variables/VariableLists.h"

namespace {

std::vector<int> ListedCodes()
{
    std::vector<int> codes;
    for (int i = 0; i < GetComboVariableCount(); ++i)
        codes.push_back(GetComboVariableCode(i));
    return codes;
}

bool Holds(const std::vector<int>& codes, int code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); }

void SetCodes(std::initializer_list<int> codes)
{
    // Resets first, so that codes from an earlier, longer list cannot remain behind the new ones.
    ResetComboVariableCodes();
    int i = 0;
    for (int c : codes)
        SetComboVariableCode(i++, c);
}

TEST(ComboCodeList, StartsEmptyAndInsertsInPlace)
{
    CInstrument inst;
    EXPECT_EQ(GetComboVariableCount(), 0);
    EXPECT_EQ(FindComboVariableIndex(7), 0);
    EXPECT_EQ(GetComboVariableCode(0), COMBO_CODE_END);

    SetCodes({8, 9, 10});
    InsertComboVariableCode(3, 59);
    EXPECT_EQ(ListedCodes(), (std::vector<int>{8, 9, 10, 59}));
    SetCodes({8, 9, 10});
    InsertComboVariableCode(0, 59);
    EXPECT_EQ(ListedCodes(), (std::vector<int>{59, 8, 9, 10}));
    EXPECT_EQ(GetComboVariableCode(4), COMBO_CODE_END);
    // Neither call changes the list: 9 is already in it, and the end mark is refused as a code.
    InsertComboVariableCode(2, 9);
    InsertComboVariableCode(0, COMBO_CODE_END);
    EXPECT_EQ(ListedCodes(), (std::vector<int>{59, 8, 9, 10}));
    EXPECT_EQ(FindComboVariableIndex(9), 2);
    // A code that is not found gives the count, here 4, which is also where the end mark stands.
    EXPECT_EQ(FindComboVariableIndex(77), 4);
    EXPECT_EQ(FindComboVariableIndex(COMBO_CODE_END), 4);
    // Behind the end mark: stored where the index reads it, invisible to scans.
    InsertComboVariableCode(20, 33);
    EXPECT_EQ(GetComboVariableCode(20), 33);
    EXPECT_EQ(GetComboVariableCount(), 4);

    // No selection, or any index outside the list's room, reads the end mark.
    for (int index : {-1, -100, 150, 1000})
        EXPECT_EQ(GetComboVariableCode(index), COMBO_CODE_END) << index;
    InsertComboVariableCode(-1, 44);
    InsertComboVariableCode(150, 44);
    EXPECT_EQ(FindComboVariableIndex(44), 4);
}

TEST(ComboCodeList, HoldsAtMost149Codes)
{
    ResetComboVariableCodes();
    // The 148 codes from 1000 to 1147 leave room for one more. Inserting 5 in front moves 1147
    // from index 147 to 148; the next insert finds the list full and changes nothing, so no code
    // falls off the end.
    for (int i = 0; i < 148; ++i)
        SetComboVariableCode(i, 1000 + i);
    InsertComboVariableCode(0, 5);
    EXPECT_EQ(GetComboVariableCount(), 149);
    EXPECT_EQ(GetComboVariableCode(0), 5);
    EXPECT_EQ(GetComboVariableCode(148), 1147);
    EXPECT_EQ(GetComboVariableCode(149), COMBO_CODE_END);
    InsertComboVariableCode(0, 6);
    EXPECT_EQ(GetComboVariableCount(), 149);
    EXPECT_EQ(GetComboVariableCode(0), 5);
}

TEST(ComboCodeList, FullListLookups)
{
    BuildCaptionTables();
    EXPECT_EQ(FindMainCaptionIndex(51), 12);
    // 89 and -1 both give 0, so a result of 0 does not prove that the code was found.
    EXPECT_EQ(FindMainCaptionIndex(89), 0);
    EXPECT_EQ(FindMainCaptionIndex(-1), 0);
    // The two lookups are not inverses: code 51 is found at 12, yet position 17 yields 51 as well.
    EXPECT_EQ(GetMainCaptionCode(17), 51);
    EXPECT_EQ(GetMainCaptionStringId(17), 61302u);
    EXPECT_EQ(GetMainCaptionCode(97), 259);
    FreeCaptionTables();
}

// An instrument record as g_pInstrument, the tables built, and every caption
// id reading "t<id>".
class VariableLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::map<UINT, CString> strings;
        for (UINT id : {60299u, 60637u, 60134u, 61417u, 61488u, 125u, 60020u, 60021u, 60022u, 60031u})
            strings[id] = FormatC("t%u", id);
        // The tables must exist before the loop below, which walks them to collect the string ids.
        BuildCaptionTables();
        for (int slot = 0; slot < kCaptionTableSlots; ++slot) {
            for (int i = 0; i < GetCaptionTableSize(slot); ++i)
                strings[g_apCaptionTables[slot][i].nStringId] = FormatC("t%u", g_apCaptionTables[slot][i].nStringId);
        }
        // Set after the loop so that these two texts win over any generated one. Id 324 is a
        // tab-separated list from which purpose 9 takes its item texts.
        strings[61543] = "a,b,c,d,e,f,g,h";
        strings[324] = "x\tc27\tc28\tc60\tc61";
        SetLangStringTable(strings);
        saved = g_pInstrument;
        g_pInstrument = &inst;
    }
    void TearDown() override
    {
        // The instrument is a member of the fixture and dies with it, so the global pointer must
        // go back to its earlier value.
        g_pInstrument = saved;
        FreeCaptionTables();
        SetLangStringTable({});
    }
    // SelectCaptionTables reads these fields, so it runs last. A test that changes another field
    // the choice depends on, such as the model group flag or the memory letters, has to call it
    // again.
    void Identify(const char* model, const char* serial, const char* release, int wiring)
    {
        inst.m_strModel = model;
        inst.m_strSerialNumber = serial;
        inst.m_strRelease = release;
        inst.m_nWiringMode = wiring;
        inst.SelectCaptionTables();
    }
    // Fills for the purpose; returns the code written back.
    int Fill(int purpose, int code = -1, int slot = 0)
    {
        inst.FillVariableCombo(&combo, &code, purpose, slot);
        return code;
    }

    CInstrument inst;
    CInstrument* saved = nullptr;
    CVariableItemList combo;
};

TEST_F(VariableLists, LastCodeEndsTheMainPass)
{
    Identify("KDX 40", "", "1.00", 7);
    Fill(VARLIST_DIGITAL_OUTPUT);
    // Slot 19 ends at 23; the counters of slot 18 follow (no frequency item).
    EXPECT_EQ(ListedCodes(), (std::vector<int>{-1, 0, 7, 11, 15, 19, 23, 64, 68, 72, 76}));
    EXPECT_EQ(combo.GetCount(), 11);
    EXPECT_EQ(combo.m_astrItems[6], "t61417");
    EXPECT_EQ(combo.m_astrItems[7], "t60274");

    Identify("KDX 40", "", "1.00", 0);
    Fill(VARLIST_DIGITAL_OUTPUT);
    std::vector<int> codes = ListedCodes();
    ASSERT_GE(codes.size(), 13u);
    // Wiring mode 0 adds twelve counters from slot 17, so the entry 13 from the end is the last
    // main code, 25.
    EXPECT_EQ(codes[codes.size() - 13], 25);
    EXPECT_FALSE(Holds(codes, 31));
}

TEST_F(VariableLists, CountersStandBeforeTheFrequency)
{
    Identify("XYZ", "", "1.00", 0);
    inst.m_bModelGroupFlag = 1;
    inst.SelectCaptionTables();
    Fill(VARLIST_PRINT_NUMERIC);
    std::vector<int> codes = ListedCodes();
    auto at = std::find(codes.begin(), codes.end(), 31) - codes.begin();
    ASSERT_GE(at, 4);
    EXPECT_EQ(std::vector<int>(codes.begin() + at - 4, codes.begin() + at), (std::vector<int>{27, 28, 29, 30}));
    // Six harmonic groups follow, each with the stored order + 1.
    EXPECT_EQ(std::vector<int>(codes.end() - 6, codes.end()), (std::vector<int>{100, 101, 102, 103, 104, 105}));
    EXPECT_EQ(combo.m_astrItems.back(), "t60128 - N\xB0 1");
    ASSERT_EQ(static_cast<int>(codes.size()), combo.GetCount());
    for (size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] >= 0 && codes[i] <= 26) {
            EXPECT_EQ(combo.m_astrItems[i], FormatC("t%d", 61394 + codes[i])) << i;
        }
    }
    // The stored harmonic order counts from 0, so 6 must show as 7 when the list is filled for
    // slot 1.
    WriteProfileInt("PrintHarm_Numeric_Var2_Var3", "Component", 6);
    Fill(VARLIST_PRINT_NUMERIC, -1, 1);
    EXPECT_EQ(combo.m_astrItems[combo.GetCount() - 4], "t60125 - N\xB0 7");
}

TEST_F(VariableLists, ExclusionsByModel)
{
    // KDX 7300 without the enhanced answer: the table of slot 28 as list.
    Identify("KDX 7300", "Z00H12345", "2.10", 0);
    // Put in by hand after Identify, which would otherwise replace this table with the one chosen
    // for the model and wiring mode.
    inst.m_pCaptionTable = g_apCaptionTables[28];
    inst.m_nCaptionCount = 69;
    inst.m_nKFactor = 0;
    Fill(VARLIST_ANALOG_OUTPUT);
    std::vector<int> codes = ListedCodes();
    for (int hidden : {238, 239, 241, 242, 243, 257, 258, 259})
        EXPECT_FALSE(Holds(codes, hidden)) << hidden;
    EXPECT_TRUE(Holds(codes, 240));
    inst.m_nEnh = 1;
    inst.m_nKFactor = 1;
    Fill(VARLIST_ANALOG_OUTPUT);
    codes = ListedCodes();
    for (int shown : {238, 239, 240, 241, 242, 243, 257, 258, 259})
        EXPECT_TRUE(Holds(codes, shown)) << shown;

    // No K factor on the KDX 526 before release 2.10.
    Identify("KDX 526", "", "2.05", 0);
    Fill(VARLIST_PRINT_NUMERIC);
    EXPECT_FALSE(Holds(ListedCodes(), 257));
    // Releases 2.05 and 2.10 both pass the 2.00 test in SelectCaptionTables and get the same
    // table, so the difference must come from the fill.
    Identify("KDX 526", "", "2.10", 0);
    Fill(VARLIST_PRINT_NUMERIC);
    EXPECT_TRUE(Holds(ListedCodes(), 257));

    // Memory letter F hides the temperature except in the harmonics memory.
    Identify("KDX 9300", "W00H12345", "2.00", 0);
    inst.m_strMemoryTypes = "F";
    inst.SelectCaptionTables();
    for (int purpose : {1, 2, 3, 4, 13}) {
        Fill(purpose);
        EXPECT_FALSE(Holds(ListedCodes(), 63)) << purpose;
    }
    Fill(VARLIST_HARMONIC_MEMORY);
    EXPECT_TRUE(Holds(ListedCodes(), 63));
}

TEST_F(VariableLists, NeutralCurrentFollowsPhase3AndReselects)
{
    Identify("XYZ", "", "1.00", 0);
    // No new table choice is needed: code 59 is put in while the combo is filled, directly behind
    // code 10.
    inst.m_bDispatchFlag = 1;
    int code = Fill(VARLIST_ANALOG_OUTPUT, 59);
    std::vector<int> codes = ListedCodes();
    auto at = std::find(codes.begin(), codes.end(), 10) - codes.begin();
    ASSERT_LT(at + 1, static_cast<long>(codes.size()));
    EXPECT_EQ(codes[at + 1], 59);
    EXPECT_EQ(combo.m_astrItems[at + 1], "t60299");
    EXPECT_EQ(combo.GetCurSel(), at + 1);
    EXPECT_EQ(code, 59);
    // A code the list lacks selects item 0 and takes its code.
    EXPECT_EQ(Fill(VARLIST_ANALOG_OUTPUT, 250), -1);
    EXPECT_EQ(combo.GetCurSel(), 0);
}

TEST_F(VariableLists, CounterInputListsTheSecondTable)
{
    Identify("KDX 526", "", "2.05", 0);
    EXPECT_EQ(Fill(VARLIST_COUNTER_INPUT, 29), 29);
    EXPECT_EQ(ListedCodes(), (std::vector<int>{27, 28, 30, 247, 248, 29, 55, 56, 249, 250}));
    EXPECT_EQ(combo.GetCurSel(), 5);
    EXPECT_EQ(Fill(VARLIST_COUNTER_INPUT, 0), 27);
    EXPECT_EQ(combo.GetCurSel(), 0);
}

TEST_F(VariableLists, EmptyTablesGiveAnEmptyCombo)
{
    Identify("KDX 526", "", "2.05", 1);
    // Wiring mode 1 has no main table for this model, although its counter list is set. With
    // nothing to select, the end mark is written back in place of 5.
    EXPECT_EQ(Fill(VARLIST_ANALOG_OUTPUT, 5), COMBO_CODE_END);
    EXPECT_EQ(combo.GetCount(), 0);
}

TEST_F(VariableLists, ReducedListOfTheIzModel)
{
    Identify("", "I00Z12345", "1.00", 0);
    int code = Fill(VARLIST_DIGITAL_OUTPUT, 8);
    // Slot 49 without codes 0 and 7; the code list keeps table order, so
    // code 8 at list position 9 is item 7, and its own code is written back.
    EXPECT_EQ(GetComboVariableCode(9), 8);
    EXPECT_EQ(combo.GetCount(), 22);
    EXPECT_EQ(combo.GetCurSel(), 7);
    EXPECT_EQ(code, 8);
    // Mapping back adds the two skipped entries: item 7 stands at position 7 + 2 = 9. The same two
    // explain why 24 table entries give 22 items.
    EXPECT_EQ(ReducedListItemToPosition(7, 0, false), 9);
}

TEST_F(VariableLists, VoltageDropAndCode62)
{
    Identify("KDX 7300", "Z00H12345", "2.13", 3);
    inst.m_strCpu2Options = "VDROP";
    Fill(VARLIST_DIGITAL_OUTPUT);
    std::vector<int> codes = ListedCodes();
    ASSERT_GE(codes.size(), 5u);
    EXPECT_EQ(std::vector<int>(codes.end() - 5, codes.end()), (std::vector<int>{234, 235, 236, 37, 62}));
    EXPECT_EQ(combo.m_astrItems[combo.GetCount() - 2], "B OR");
    EXPECT_EQ(combo.m_astrItems.back(), "t60134");

    Identify("KDX 9300", "W00H12345", "2.00", 4);
    Fill(VARLIST_SETPOINT);
    EXPECT_FALSE(Holds(ListedCodes(), 62));
    Identify("KDX 9300", "W00H12345", "2.00", 3);
    Fill(VARLIST_SETPOINT);
    EXPECT_EQ(ListedCodes().back(), 62);
}

TEST_F(VariableLists, RecordVariablesBeforeRelease2)
{
    Identify("KDX 9300", "W00H12345", "1.50", 8);
    inst.m_bConnected = 1;
    Fill(VARLIST_PRINT_NUMERIC);
    std::vector<int> records;
    for (int c : ListedCodes()) {
        // Keeps the codes from 200 to 219, so the check does not depend on the rest of the list.
        // Release 1.50 offers four of these twenty.
        if (c >= 200 && c <= 219)
            records.push_back(c);
    }
    EXPECT_EQ(records, (std::vector<int>{200, 205, 210, 219}));
    EXPECT_EQ(combo.m_astrItems.back(), "-t60021-C t125");
}

TEST_F(VariableLists, ListBoxPurposes)
{
    Identify("XYZ", "", "1.00", 0);
    int code = 5;
    FillVariableComboWithNone(&combo, 0, &code, VARLIST_SAMPLE_VARIABLES);
    // This list starts at code 0, where the analog output list for the same model starts at -1, so
    // code 5 is item 5.
    EXPECT_EQ(GetComboVariableCode(0), 0);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(combo.GetCurSel(), 5);
    EXPECT_EQ(combo.GetCount(), 32);

    // Purpose 9 texts come from the tab list.
    code = 28;
    FillVariableComboWithNone(&combo, 0, &code, VARLIST_MEMORY_COUNTERS);
    // The first field, x, is not an item, and neither are c60 and c61: this instrument has two
    // counters, 27 and 28.
    EXPECT_EQ(combo.m_astrItems, (std::vector<CString>{"c27", "c28"}));
    EXPECT_EQ(code, 28);

    // Purpose 14 leaves the code alone.
    code = 77;
    FillVariableComboWithNone(&combo, 0, &code, VARLIST_MEMORY_RECORDS);
    EXPECT_EQ(code, 77);
    // No source: nothing listed, code unchanged.
    FillVariableComboWithNone(&combo, 0, &code, 0);
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_EQ(code, 77);
}

TEST_F(VariableLists, SecondSetShowsReactivePowerWithoutRewritingTheTable)
{
    Identify("KDX 9300", "W00H12345", "2.00", 0);
    int code = -1;
    FillVariableComboWithNone(&combo, 0, &code, VARLIST_MEMORY_SECOND_SET);
    ASSERT_EQ(combo.GetCount(), 12);
    EXPECT_EQ(combo.m_astrItems.back(), "t61417");
    // Entry 11 is the last of the twelve. The other text must not be written into it, because the
    // tables are shared and it would show up for the next instrument.
    EXPECT_EQ(g_apCaptionTables[6][11].nStringId, 61425u);

    // A later instrument sees the table as built.
    Identify("XYZ", "", "1.00", 0);
    FillVariableComboWithNone(&combo, 0, &code, VARLIST_MEMORY_SECOND_SET);
    EXPECT_EQ(combo.m_astrItems.back(), "t61425");
}

} // namespace
