/*
 * Checks which caption lists an instrument gets from its model, serial number, release, wiring
 * mode and other settings, and how codes are then looked up in those lists. A table row is copied
 * into a fresh CInstrument, SelectCaptionTables fills its three table pointers and counts, and
 * SlotOf turns each pointer back into a slot number that can be compared and printed. The shared
 * tables must be built before a selection runs and stay alive while the pointers are read, so the
 * fixture builds them before each test and frees them after it. The lookup tests then vary the
 * connection, the dispatch flag and the count.
 */
#include <gtest/gtest.h>

#include <string>

#include "state/Instrument.h"
#include "platform/LangStrings.h"
#include "variables/CaptionTables.h"
#include "variables/VariableCodes.h"

namespace {

// A list as (slot, count); (-1, 0) is the empty list.
struct List {
    int slot;
    int count;
    bool operator==(const List&) const = default;
};

// Found by GoogleTest through the type's namespace, so a failed comparison prints "(197, 32)"
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const List& l) { return os << "(" << l.slot << ", " << l.count << ")"; }

// Identifies a list by the address of its array, not by its contents, because several slots hold
// equal lists. A null table gives slot -1 but keeps the count, so a null table with a count left
// over differs from kEmpty. A pointer that matches no slot gives -99, which no row expects.
List SlotOf(const CaptionEntry* table, int count)
{
    if (!table)
        return {-1, count};
    for (int slot = 0; slot < kCaptionTableSlots; ++slot) {
        if (g_apCaptionTables[slot] == table)
            return {slot, count};
    }
    return {-99, count};
}

// Both parts matter: the table pointer is null and the count is 0.
constexpr List kEmpty{-1, 0};

// The inputs of one selection. The rows below fill it by position, so the order of the fields is
// part of the table: a new field belongs at the end, with a default, or the existing rows shift.
struct Rig {
    const char* name;
    const char* model;
    const char* serial;
    const char* release;
    int wiring;
    BOOL answerFlag = 0;
    int counters = 8;
    int direction = 1;
    const char* memory = "";
    // A reading by default; the rows named "no T" put dashes here instead.
    const char* temperature = "21.5";
    BOOL groupFlag = 0;
};

// The lists expected for one setup. The third is given only in some rows, since it has a test of
// its own by wiring mode.
struct Case {
    Rig setup;
    List first;
    List second;
    List third{-2, 0}; // -2: not checked
};

class CaptionChoice : public ::testing::Test {
protected:
    void SetUp() override { BuildCaptionTables(); }
    void TearDown() override { FreeCaptionTables(); }

    // Writes every input of the row, defaults included, so no row depends on what a new
    // CInstrument starts with.
    static void Apply(CInstrument& inst, const Rig& s)
    {
        inst.m_strModel = s.model;
        inst.m_strSerialNumber = s.serial;
        inst.m_strRelease = s.release;
        inst.m_nWiringMode = s.wiring;
        inst.m_bAnswerFlag = s.answerFlag;
        inst.m_nCounterCount = s.counters;
        inst.m_nCounterDirection = s.direction;
        inst.m_strMemoryTypes = s.memory;
        inst.m_astrValue[VAR_TEMPERATURE] = s.temperature;
        inst.m_bModelGroupFlag = s.groupFlag;
    }
};

TEST_F(CaptionChoice, ListsByModel)
{
    // Neighbouring rows often differ in one input to pin a boundary: release 3.00 of the KDX 500
    // gives slot 197 and 2.99 gives 198. With the HVL 7100, 2, 6 and 8 counters have second lists
    // of their own, while 4 counters get the same lists as an unknown model, (202, 33) and (200,
    // 2). Where the first list is empty, as for the KDX 9300 with wiring 10, the second can still
    // be set.
    const Case cases[] = {
        {{"KDX 500 answer flag", "KDX 500", "", "2.50", 0, 1}, {196, 36}, {199, 2}},
        {{"KDX 500 answer flag, new release", "KDX 500", "", "3.10", 0, 1}, {196, 36}, {199, 2}},
        {{"KDX 500 3.00", "KDX 500", "", "3.00", 0}, {197, 32}, {199, 2}},
        {{"KDX 500 2.99", "KDX 500", "", "2.99", 0}, {198, 31}, {199, 2}},
        {{"KDX 530 3.00", "KDX 530", "", "3.00", 0}, {197, 32}, {199, 2}},
        {{"HVL 7100 3.03", "HVL 7100", "", "3.03", 0, 0, 8, 1}, {189, 35}, {185, 8}, {6, 12}},
        {{"HVL 7100 3.02", "HVL 7100", "", "3.02", 0, 0, 8, 1}, {190, 32}, {185, 8}},
        {{"HVL 7100 mono 2", "HVL 7100", "", "3.03", 7, 0, 2, 0}, {189, 35}, {188, 3}, {1, 6}},
        {{"HVL 7100 bi 2", "HVL 7100", "", "3.03", 0, 0, 2, 1}, {189, 35}, {186, 4}},
        {{"HVL 7100 mono 6", "HVL 7100", "", "3.03", 0, 0, 6, 0}, {189, 35}, {187, 4}},
        {{"HVL 7100 bi 6", "HVL 7100", "", "3.03", 0, 0, 6, 1}, {189, 35}, {185, 8}},
        {{"HVL 7100 4 counters", "HVL 7100", "", "3.03", 5, 0, 4, 1}, {202, 33}, {200, 2}, {3, 7}},
        {{"KDX 58X", "KDX 58X", "", "1.00", 0}, {195, 22}, {194, 4}},
        {{"KDX 50 wiring 7", "KDX 50", "", "1.00", 7}, {192, 16}, {191, 4}},
        {{"HVL 500 wiring 0", "HVL 500", "", "1.00", 0}, {193, 39}, {191, 4}},
        {{"HVL 2400", "HVL 2400", "", "1.20", 0}, {184, 16}, kEmpty},
        {{"KDX 9300 F D w0", "KDX 9300", "W00H12345", "2.00      D", 0, 0, 8, 1, "F"}, {178, 61}, {115, 10}},
        {{"KDX 9300 F w0", "KDX 9300", "W00H12345", "2.00", 0, 0, 8, 1, "F"}, {181, 60}, {115, 10}},
        {{"KDX 9300 F D w8", "KDX 9300", "W00H12345", "2.00      D", 8, 0, 8, 1, "F"}, {152, 5}, {117, 2}, {0, 4}},
        {{"KDX 9300 F D w10", "KDX 9300", "W00H12345", "2.00      D", 10, 0, 8, 1, "F"}, kEmpty, {115, 10}},
        {{"KDX 9300 RD 1.90 w6 D", "KDX 9300", "W00H12345", "1.90      D", 6, 0, 8, 1, "RD"}, {176, 29}, {116, 8}},
        {{"KDX 9201 F w0", "KDX 9201", "", "5.00", 0, 0, 8, 1, "F"}, {183, 42}, {116, 8}},
        {{"KDX 7300 w6 D", "KDX 7300", "Z00H12345", "2.10      D", 6}, {145, 42}, {115, 10}, {2, 10}},
        {{"KDX 7300 w1 D", "KDX 7300", "Z00H12345", "2.10      D", 1}, {139, 30}, {115, 10}},
        {{"KDX 7110 w3 letter F", "KDX 7110", "", "1.00", 3, 0, 8, 1, "F"}, {135, 17}, {116, 8}},
        {{"KDX 9300 no letters w8", "KDX 9300", "W00H12345", "2.00", 8}, {119, 4}, {117, 2}},
        {{"KDX 8400 w2", "KDX 8400", "", "1.00", 2}, {113, 19}, {111, 8}},
        {{"KDX 8400 w1", "KDX 8400", "", "1.00", 1}, kEmpty, {111, 8}},
        {{"KDX 507 w6 no T 1.06", "", "I00Y12345", "1.06", 6, 0, 8, 1, "", "---------"}, {99, 30}, {91, 8}},
        {{"KDX 507 w2", "", "I00Y12345", "1.06", 2}, kEmpty, {91, 8}},
        {{"KDX 507 w1 1.04", "", "I00Y12345", "1.04", 1}, {102, 23}, {91, 8}},
        {{"KDX 505 N w1 no T", "", "I00W12345", "1.00N", 1, 0, 8, 1, "", "---------"}, {77, 19}, {75, 8}},
        {{"IX w6", "", "I00X12345", "1.00", 6}, {71, 26}, {68, 8}},
        {{"RZV 430 NP mono", "", "F001234567", "1.00 P", 0, 0, 8, 0}, {64, 30}, {58, 4}},
        {{"RZV 430 w7 bi", "", "F003234567", "1.00", 7, 0, 8, 1}, {57, 12}, {59, 8}},
        {{"RZV 6030 w1", "", "G00Y12345", "1.00", 1}, {51, 20}, {50, 8}},
        {{"IZ w1", "", "I00Z12345", "1.00", 1}, {47, 12}, kEmpty},
        {{"KDX 520 2.10", "KDX 520", "", "2.10", 0}, {36, 58}, {37, 8}},
        {{"KDX 520 S 2.05 w7", "KDX 520", "", "2.05S", 7}, {42, 5}, kEmpty},
        {{"KDX 526 2.00 w2", "KDX 526", "", "2.00", 2}, {27, 36}, {25, 10}},
        {{"KDX 526 w1", "KDX 526", "", "2.00", 1}, kEmpty, {25, 10}},
        {{"KDX 40 w7", "KDX 40", "", "1.00", 7}, {19, 16}, {18, 4}},
        {{"HVL 400 w0", "HVL 400", "", "1.00", 0}, {20, 29}, {17, 12}},
        {{"unknown", "XYZ 1", "", "1.00", 0}, {202, 33}, {200, 2}, {6, 12}},
        {{"unknown, group flag", "XYZ 1", "", "1.00", 4, 0, 8, 1, "", "21.5", 1}, {202, 33}, {200, 4}, {4, 9}},
        {{"empty record", "", "", "", 0}, {202, 33}, {200, 2}},
        {{"KDX 9200 3.01 w7", "KDX 9200", "", "3.01", 7}, {201, 10}, {200, 2}, {1, 6}},
        {{"KDX 9200 3.01 w9", "KDX 9200", "", "3.01", 9}, {202, 33}, {200, 2}, {6, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup.name);
        CInstrument inst;
        Apply(inst, c.setup);
        // The second run starts from what the first one left behind. Selection may write to the
        // instrument itself, as when an empty model becomes "KDX 507" from the serial number, and
        // the renamed instrument must still get the same lists.
        for (int run = 0; run < 2; ++run) {
            inst.SelectCaptionTables();
            EXPECT_EQ(SlotOf(inst.m_pCaptionTable, inst.m_nCaptionCount), c.first) << "run " << run;
            EXPECT_EQ(SlotOf(inst.m_pCaptionTable2, inst.m_nCaptionCount2), c.second) << "run " << run;
            if (c.third.slot != -2) {
                EXPECT_EQ(SlotOf(inst.m_pCaptionTable3, inst.m_nCaptionCount3), c.third) << "run " << run;
            }
        }
    }
}

TEST_F(CaptionChoice, ThirdListFollowsTheWiringMode)
{
    // Indexed by wiring mode, 0 to 10. Modes 1, 2 and 4 share slot 4, and modes 0, 9 and 10 share
    // slot 6.
    const List expected[] = {{6, 12}, {4, 9}, {4, 9}, {5, 7}, {4, 9}, {3, 7}, {2, 10}, {1, 6}, {0, 4}, {6, 12},
        {6, 12}};
    for (int wiring = 0; wiring <= 10; ++wiring) {
        CInstrument inst;
        inst.m_nWiringMode = wiring;
        inst.SelectCaptionTables();
        EXPECT_EQ(SlotOf(inst.m_pCaptionTable3, inst.m_nCaptionCount3), expected[wiring]) << wiring;
    }
    CInstrument inst;
    // A mode below the range gets the same list as mode 0.
    inst.m_nWiringMode = -3;
    inst.SelectCaptionTables();
    EXPECT_EQ(SlotOf(inst.m_pCaptionTable3, inst.m_nCaptionCount3), (List{6, 12}));
}

// Reuses one instrument on purpose. The first selection leaves slot 0 as the third list; if the
// path for an HVL 7100 with 2 counters did not set the third list, that (0, 4) would still be
// there after the second selection instead of (6, 12).
TEST_F(CaptionChoice, HvlWithCountersSetsTheThirdListToo)
{
    CInstrument inst;
    inst.m_nWiringMode = 8;
    inst.SelectCaptionTables();
    EXPECT_EQ(SlotOf(inst.m_pCaptionTable3, inst.m_nCaptionCount3), (List{0, 4}));
    inst.m_strModel = "HVL 7100";
    inst.m_nCounterCount = 2;
    inst.m_nWiringMode = 0;
    inst.SelectCaptionTables();
    EXPECT_EQ(SlotOf(inst.m_pCaptionTable3, inst.m_nCaptionCount3), (List{6, 12}));
}

// Selecting tables can change the model. The serial number here is one that leads to "KDX 507",
// but the rename happens only if no earlier rule matched the model already present.
TEST_F(CaptionChoice, Kdx507RenamesTheModelOnlyWhenReached)
{
    CInstrument inst;
    inst.m_strSerialNumber = "I00Y12345";
    inst.m_strModel = "KDX 500";
    inst.SelectCaptionTables();
    // Row 3 holds first: the serial test never runs.
    EXPECT_EQ(inst.m_strModel, "KDX 500");
    inst.m_strModel = "";
    inst.SelectCaptionTables();
    EXPECT_EQ(inst.m_strModel, "KDX 507");
}

// A selected table is not enough for a lookup: until m_bConnected is set, every code is refused,
// even those the table holds. The range runs past both ends of the codes to cover out-of-range
// input as well.
TEST_F(CaptionChoice, LookupsWhileDisconnected)
{
    CInstrument inst;
    inst.m_strModel = "KDX 500";
    inst.SelectCaptionTables();
    ASSERT_NE(inst.m_pCaptionTable, nullptr);
    inst.m_bDispatchFlag = 1;
    for (int code = -2; code <= 320; ++code) {
        EXPECT_FALSE(inst.SupportsVariable(code)) << code;
        EXPECT_EQ(inst.FindCaptionIndex(code), -1) << code;
        EXPECT_EQ(inst.FindCaptionIndex2(code), -1) << code;
    }
    inst.m_bConnected = 1;
    EXPECT_TRUE(inst.SupportsVariable(0));
    // Position 0 belongs to the entry that opens the list, so code 0 comes second.
    EXPECT_EQ(inst.FindCaptionIndex(0), 1);
    EXPECT_EQ(inst.FindCaptionIndex2(28), 1);
    EXPECT_EQ(inst.FindCaptionIndex2(29), -1);
    // The dispatch flag offers the neutral current.
    EXPECT_TRUE(inst.SupportsVariable(VAR_A_59));
    // The tables are not selected again here, so the changed answer shows that the flag is read at
    // each lookup and not stored by the selection.
    inst.m_bDispatchFlag = 0;
    EXPECT_FALSE(inst.SupportsVariable(VAR_A_59));
    EXPECT_FALSE(inst.SupportsVariable(VAR_I_LEAKAGE));
}

// SupportsVariable and FindCaptionIndex may disagree. The leakage current is offered for this
// instrument although its first list has no entry for it, so a true answer from the one does not
// promise a usable index from the other.
TEST_F(CaptionChoice, LookupsWhenConnected)
{
    CInstrument inst;
    inst.m_strSerialNumber = "W00H12345";
    inst.m_strModel = "KDX 9300";
    inst.m_strRelease = "2.00";
    inst.m_nWiringMode = 8;
    inst.m_bConnected = 1;
    inst.SelectCaptionTables();
    // Slot 119, with the codes -1, 1, 8 and 20. That is why code 20 is found at index 3 and code
    // 19 is not supported.
    ASSERT_EQ(inst.m_nCaptionCount, 4);
    EXPECT_EQ(inst.FindCaptionIndex(VAR_I_LEAKAGE), -1);
    EXPECT_TRUE(inst.SupportsVariable(VAR_I_LEAKAGE));
    EXPECT_TRUE(inst.SupportsVariable(20));
    EXPECT_FALSE(inst.SupportsVariable(19));
    EXPECT_EQ(inst.FindCaptionIndex(20), 3);
    // An empty first list offers nothing, not even the leakage current.
    inst.m_nWiringMode = 10;
    inst.SelectCaptionTables();
    EXPECT_FALSE(inst.SupportsVariable(VAR_I_LEAKAGE));

    // A code held twice is found at its first place.
    inst.m_pCaptionTable = g_apCaptionTables[203];
    inst.m_nCaptionCount = 98;
    EXPECT_EQ(inst.FindCaptionIndex(51), 12);
    // The count bounds the walk.
    inst.m_nCaptionCount = 12;
    EXPECT_EQ(inst.FindCaptionIndex(51), -1);
}

} // namespace
