/*
 * Checks the contents of the shared caption tables and the functions that give a code its unit,
 * full scale, default caption and harmonic number. The fixture builds the tables before each of
 * its tests and frees them afterwards, and Table and Codes copy a slot into plain vectors that can
 * be compared with lists written out here. Tests of single slots are joined by rules that hold
 * across all slots, so a wrong entry in a slot not written out can still be noticed. The
 * VariableCodes tests need no tables; the one on units points g_pInstrument at an instrument of
 * its own instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "state/Instrument.h"
#include "instrument/Variables.h"
#include "platform/LangStrings.h"
#include "variables/CaptionTables.h"
#include "variables/VariableCodes.h"

namespace {

using Entries = std::vector<std::pair<int, UINT>>;

// Copies a slot's entries as (code, caption id) pairs, in table order. The copy does not follow
// later writes to the array, which the test on separate arrays relies on. A slot outside the range
// has size 0 and gives an empty vector without the array being touched.
Entries Table(int slot)
{
    Entries out;
    for (int i = 0; i < GetCaptionTableSize(slot); ++i)
        out.emplace_back(g_apCaptionTables[slot][i].nCode, g_apCaptionTables[slot][i].nStringId);
    return out;
}

// For slots whose order of codes is checked without their caption ids.
std::vector<int> Codes(int slot)
{
    std::vector<int> out;
    for (const auto& [code, id] : Table(slot))
        out.push_back(code);
    return out;
}

class CaptionTables : public ::testing::Test {
protected:
    void SetUp() override { BuildCaptionTables(); }
    void TearDown() override { FreeCaptionTables(); }
};

// The listed size and the expanded list must agree in each slot, because readers walk the raw
// array by that size alone: one too many would read past the expanded entries. Slots run from 0 to
// 203, and an index just outside either end has size 0.
TEST_F(CaptionTables, EverySlotExpandsToItsListedCount)
{
    for (int slot = 0; slot < kCaptionTableSlots; ++slot) {
        EXPECT_GT(GetCaptionTableSize(slot), 0) << slot;
        EXPECT_EQ(static_cast<int>(ExpandCaptionTable(slot).size()), GetCaptionTableSize(slot)) << "slot " << slot;
        EXPECT_NE(g_apCaptionTables[slot], nullptr);
    }
    EXPECT_EQ(GetCaptionTableSize(-1), 0);
    EXPECT_EQ(GetCaptionTableSize(204), 0);
}

// Whole slots written out by hand from the directory.
TEST_F(CaptionTables, SlotsMatchTheirListing)
{
    EXPECT_EQ(Table(12), (Entries{{103, 60126}}));
    EXPECT_EQ(Table(13), (Entries{{103, 60126}, {105, 60128}}));
    EXPECT_EQ(Table(117), (Entries{{29, 61299}, {27, 61296}}));
    // The caption belongs to the entry and not to the code alone: code 1 has id 61394 here but
    // 61395 in slot 184, and 4 in slot 57.
    EXPECT_EQ(Table(119), (Entries{{-1, 61426}, {1, 61394}, {8, 61401}, {20, 61413}}));
    EXPECT_EQ(Table(120), (Entries{{-1, 61426}, {1, 61394}, {8, 61401}, {20, 61413}, {35, 61425}}));
    EXPECT_EQ(Table(0), (Entries{{111, 61395}, {115, 61402}, {118, 61413}, {121, 61425}}));
    EXPECT_EQ(Table(16), (Entries{{100, 60123}, {101, 60124}, {102, 60125}, {103, 60126}, {104, 60127}, {105, 60128}}));
    EXPECT_EQ(Table(57), (Entries{{-1, 61426}, {1, 4}, {8, 11}, {31, 61421}, {16, 19}, {20, 23}, {24, 27}, {12, 15},
                             {35, 120}, {80, 121}, {93, 118}, {81, 122}}));
    EXPECT_EQ(Table(22), (Entries{{-1, 61426}, {1, 61394}, {8, 61401}, {12, 61405}, {16, 61409}, {20, 61413},
                             {24, 61417}, {31, 61421}, {52, 46}, {32, 104}, {48, 103}, {35, 120}, {80, 121},
                             {36, 123}, {93, 118}, {94, 119}, {81, 122}}));
    EXPECT_EQ(Table(29), (Entries{{-1, 61426}, {1, 61394}, {8, 61401}, {241, 439}, {31, 61421}, {90, 115}}));
    EXPECT_EQ(Table(184),
        (Entries{{-1, 61426}, {0, 61394}, {1, 61395}, {2, 61396}, {3, 61397}, {4, 61398}, {5, 61399}, {6, 61400},
            {8, 60151}, {12, 60152}, {16, 60153}, {20, 60154}, {24, 60155}, {35, 61425}, {36, 60014}, {31, 61421},
            {42, 61296}, {43, 61297}, {44, 61298}, {45, 61299}, {46, 61300}, {47, 61301}}));
    EXPECT_EQ(Table(123), (Entries{{-1, 61426}, {1, 61394}, {8, 61401}, {12, 61405}, {52, 61302}, {16, 61409},
                              {20, 61413}, {24, 61417}, {31, 61421}, {32, 104}, {48, 103}, {35, 61425}}));
    EXPECT_EQ(Codes(188), (std::vector<int>{27, 28, 60}));
    EXPECT_EQ(Codes(200), (std::vector<int>{27, 28, 29, 30}));
    // "n, then c": the code joins under slot n's captions (slot 153's own P
    // mark would give 20 the same id, 35 and 63 their defaults).
    EXPECT_EQ(Table(152), (Entries{{-1, 61426}, {1, 61394}, {8, 61401}, {20, 61413}, {63, 60135}}));
}

TEST_F(CaptionTables, FullListHoldsCode51TwiceAndOnlyDefaultCaptions)
{
    // The full list is where a repeated code can be tested. Code 51 stands at indexes 12 and 17,
    // and a search from the front must stop at 12.
    const Entries full = Table(203);
    ASSERT_EQ(full.size(), 98u);
    EXPECT_EQ(full[12], (std::pair<int, UINT>{51, 61302}));
    EXPECT_EQ(full[17], (std::pair<int, UINT>{51, 61302}));
    int firstIndex = -1;
    for (size_t i = 0; i < full.size(); ++i) {
        if (full[i].first == 51 && firstIndex < 0)
            firstIndex = static_cast<int>(i);
        EXPECT_EQ(full[i].second, GetDefaultCaptionId(full[i].first)) << full[i].first;
    }
    EXPECT_EQ(firstIndex, 12);

    // Every code with a default caption, less the ones the full list leaves out.
    std::set<int> expected;
    for (int c = -1; c <= 259; ++c) {
        // An id of 0 means that the code has no default caption, so the full list cannot hold it.
        if (GetDefaultCaptionId(c) == 0)
            continue;
        // Among these, 100 to 106 and 110 to 121 are the codes that slots 7 to 16 and 0 to 6 draw
        // on.
        bool left = c == 82 || c == 89 || (c >= 95 && c <= 97) || (c >= 100 && c <= 106) || (c >= 110 && c <= 121)
            || c == 240 || (c >= 244 && c <= 252);
        if (!left)
            expected.insert(c);
    }
    std::set<int> held;
    for (const auto& e : full)
        held.insert(e.first);
    // Sets ignore order and repeats, so this compares only which codes are present; the doubled
    // code 51 is covered by the index checks above.
    EXPECT_EQ(held, expected);
}

// Rules that hold for whole groups of slots. The 24 energy slots, slots 0 to 6, slots 7 to 16 and
// the 163 measurement lists add up to 204, which is every slot, so a new slot has to be entered in
// one of these groups here.
TEST_F(CaptionTables, KindsOfTable)
{
    const std::set<int> energy = {17, 18, 21, 25, 37, 50, 58, 59, 68, 75, 91, 108, 111, 115, 116, 117, 185, 186, 187,
        188, 191, 194, 199, 200};
    const std::set<int> energyCodes = {27, 28, 29, 30, 55, 56, 60, 61, 64, 65, 66, 68, 69, 70, 72, 73, 74, 76, 77,
        78, 247, 248, 249, 250};
    // Codes that no slot may hold, though some of them still have a unit in the catalogue, such as
    // 57 and 58.
    const std::set<int> neverHeld = [] {
        std::set<int> s = {57, 58, 62, 67, 71, 75, 79, 98, 99};
        for (int c = 37; c <= 41; ++c) s.insert(c);
        for (int c = 83; c <= 88; ++c) s.insert(c);
        for (int c = 107; c <= 109; ++c) s.insert(c);
        for (int c = 122; c <= 221; ++c) s.insert(c);
        for (int c = 234; c <= 236; ++c) s.insert(c);
        for (int c = 253; c <= 256; ++c) s.insert(c);
        return s;
    }();

    int measurementLists = 0;
    for (int slot = 0; slot < kCaptionTableSlots; ++slot) {
        const Entries t = Table(slot);
        // A measurement list is recognised by its opening entry, code -1 with caption 61426. The
        // check below allows code -1 at index 0 only, so the mark cannot turn up in the middle of
        // a list.
        if (!t.empty() && t[0] == std::pair<int, UINT>{-1, 61426})
            ++measurementLists;
        for (size_t i = 0; i < t.size(); ++i) {
            if (i > 0) {
                EXPECT_NE(t[i].first, -1) << "slot " << slot;
            }
            EXPECT_EQ(neverHeld.count(t[i].first), 0u) << "slot " << slot << " code " << t[i].first;
            // A code without a default caption, such as 57, would arrive here with id 0 unless its
            // slot gives it a caption.
            EXPECT_NE(t[i].second, 0u) << "slot " << slot << " code " << t[i].first;
            if (energy.count(slot)) {
                EXPECT_EQ(energyCodes.count(t[i].first), 1u) << "slot " << slot << " code " << t[i].first;
            }
            if (slot <= 6) {
                EXPECT_TRUE(t[i].first >= 110 && t[i].first <= 121) << slot;
            }
            if (slot >= 7 && slot <= 16) {
                EXPECT_TRUE(t[i].first >= 100 && t[i].first <= 106) << slot;
            }
        }
    }
    EXPECT_EQ(measurementLists, 163);
}

// Eleven slots hold the same eight entries, but each needs its own array. The caption choice tests
// tell slots apart by address: with a shared array, a selection of slot 185 would be reported as
// slot 21.
TEST_F(CaptionTables, EqualListsAreSeparateArrays)
{
    const int twins[] = {21, 37, 50, 59, 68, 75, 91, 108, 111, 116, 185};
    const Entries eight = Table(21);
    ASSERT_EQ(eight.size(), 8u);
    for (int slot : twins) {
        EXPECT_EQ(Table(slot), eight) << slot;
        if (slot != 21) {
            EXPECT_NE(g_apCaptionTables[slot], g_apCaptionTables[21]);
        }
    }
    // Overwrites one twin and expects another to keep its entries. The change ends with this test,
    // because TearDown frees the arrays.
    g_apCaptionTables[21][0].nCode = 99;
    g_apCaptionTables[21][0].nStringId = 1;
    EXPECT_EQ(Table(37), eight);
}

// Uses no fixture, since the fixture would already have built the tables. Freeing must set the
// slot back to null, and a build after a free must fill it again.
TEST(CaptionTablesLifetime, BuildAndFreeTwice)
{
    // Runs under the leak checker in the sanitizer build.
    for (int round = 0; round < 2; ++round) {
        BuildCaptionTables();
        EXPECT_NE(g_apCaptionTables[203], nullptr);
        FreeCaptionTables();
        EXPECT_EQ(g_apCaptionTables[203], nullptr);
    }
}

// Units and full-scale classes of every code, transcribed from the code table.
TEST(VariableCodes, UnitsAndFullScalesAcrossTheCatalogue)
{
    // The text of 60036 has blanks around it, while code 98 below expects a plain "h".
    SetLangStringTable({{60036, " h "}, {60037, "sec"}});
    CInstrument inst;
    // GetVariableUnit and GetFullScale take only a code and read everything else from the global
    // instrument, so it is replaced here for the length of the test.
    CInstrument* saved = g_pInstrument;
    g_pInstrument = &inst;
    inst.m_strRelease = "1.00";
    // The ranges differ from one another so that a result shows which one was used: 400 for code 0
    // but 230 for codes 1 to 3, and 0.3 for code 89 alone.
    inst.m_fFsv3 = 400;
    inst.m_fFsv = 230;
    inst.m_fFsa = 5;
    inst.m_fFsw3 = 3000;
    inst.m_fFsw = 1000;
    inst.m_fFsPowerFactor = 1;
    inst.m_fFsFrequency = 500;
    inst.m_fFsla = 0.3f;
    inst.m_strTemperatureUnit = "C";
    for (int k = 0; k < 4; ++k)
        inst.m_astrAnalogInputUnit[k] = FormatC("U%d", k);

    // One range of codes, both ends included, that share a unit and a full scale.
    struct Row {
        int first, last;
        const char* unit;
        float scale;
    };
    // The current range squared over 45, here 25 / 45 or about 0.556, expected for codes 241 to
    // 246.
    const float I2 = 5.0f * 5.0f / 45;
    const Row rows[] = {
        {0, 0, "V", 400}, {1, 3, "V", 230}, {4, 6, "V", 400}, {7, 10, "A", 5}, {11, 14, " ", 1},
        {15, 15, "VA", 3000}, {16, 18, "VA", 1000}, {19, 19, "W", 3000}, {20, 22, "W", 1000},
        {23, 23, "var", 3000}, {24, 26, "var", 1000}, {27, 27, "Wh", 100}, {28, 28, "varh", 100},
        {29, 29, "Wh", 100}, {30, 30, "varh", 100}, {31, 31, "Hz", 500}, {32, 34, "%", 1000}, {35, 35, "W", 3000},
        {36, 36, "A", 5}, {37, 37, "sec", 100}, {38, 41, " ", 100}, {42, 42, "Wh", 100}, {43, 44, "varh", 100},
        {45, 45, "Wh", 100}, {46, 47, "varh", 100}, {48, 50, "%", 1000}, {51, 54, " ", 1},
        {55, 56, "varh", 100}, {57, 57, "U0", 100}, {58, 58, "U1", 100}, {59, 59, "A", 5},
        {60, 61, "VAh", 100}, {62, 62, " ", 100}, {63, 63, "C", 100}, {64, 67, "Wh", 100},
        {68, 71, "VAh", 100}, {72, 79, "varh", 100}, {80, 81, "VA", 3000}, {82, 82, "A", 100},
        {83, 83, "Wh", 100}, {84, 84, "VAh", 100}, {85, 86, "varh", 100}, {87, 87, "U2", 100},
        {88, 88, "U3", 100}, {89, 89, "A", 0.3f}, {90, 92, "A", 5}, {93, 93, "W", 3000}, {94, 97, "A", 5},
        {98, 98, "h", 100}, {99, 99, " ", 100}, {100, 106, "%", 100}, {107, 199, " ", 100},
        {200, 204, "A", 5}, {205, 205, "W", 3000}, {206, 206, "VA", 3000}, {207, 207, " ", 3000},
        {208, 209, "var", 3000}, {210, 211, "A", 5}, {212, 214, "A", 5}, {215, 215, "W", 5},
        {216, 216, "VA", 5}, {217, 217, " ", 3000}, {218, 219, "var", 3000}, {220, 221, " ", 100},
        {222, 233, "%", 1000}, {234, 236, "sec", 100}, {237, 237, "%", 1000}, {238, 239, "%", 200},
        {240, 240, "A", 5}, {241, 246, "(A\xB2s)", I2}, {247, 250, "VAh", 100}, {251, 252, "var", 3000},
        {253, 254, " ", 1}, {255, 256, "var", 3000}, {257, 259, " ", 100}, {260, 330, " ", 100},
        {-40, -1, " ", 100},
    };
    std::set<int> seen;
    for (const Row& r : rows) {
        for (int c = r.first; c <= r.last; ++c) {
            seen.insert(c);
            EXPECT_EQ(GetVariableUnit(c), r.unit) << "code " << c;
            // For codes 207 to 211 and 215 to 217 only the unit is compared.
            if (c < 207 || c > 217 || (c >= 212 && c <= 214)) {
                EXPECT_FLOAT_EQ(GetFullScale(c), r.scale) << "code " << c;
            }
        }
    }
    // Guards the table against gaps: -40 to -1 are 40 codes and 0 to 330 are 331, together 371. A
    // range left out of the rows would lower the count.
    EXPECT_EQ(seen.size(), 371u);
    // The replacement is a local object, so the global must not keep pointing at it. The checks
    // above do not end the test when they fail, so this line is reached in that case too.
    g_pInstrument = saved;
    SetLangStringTable({});
}

TEST(VariableCodes, DefaultCaptionsAndHarmonicCodes)
{
    // The ids do not simply follow the codes: 29 and 30 have theirs in reverse order, and 46 and
    // 55 share 61300. An id of 0 stands for no default caption, also beyond both ends of the
    // range.
    const std::pair<int, UINT> cases[] = {{-1, 61426}, {0, 61394}, {26, 61420}, {27, 61296}, {28, 61297},
        {29, 61299}, {30, 61298}, {35, 61425}, {36, 60014}, {46, 61300}, {55, 61300}, {59, 60299}, {63, 60135},
        {66, 60276}, {67, 0}, {78, 60288}, {79, 0}, {89, 60637}, {97, 405}, {105, 60128}, {106, 925},
        {113, 61397}, {114, 61401}, {118, 61413}, {119, 61409}, {120, 61405}, {121, 61425}, {233, 141},
        {37, 0}, {57, 0}, {62, 0}, {98, 0}, {200, 0}, {253, 0}, {259, 61542}, {-2, 0}, {260, 0}};
    for (const auto& [code, id] : cases)
        EXPECT_EQ(GetDefaultCaptionId(code), id) << code;
    // The wide form is the group times 100 plus the order: 3 * 100 + 5 = 305. In the packed form
    // groups lie closer together: order 1 is 101 in group 1 and 133 in group 2, a step of 32,
    // which leaves room for the orders up to 31.
    EXPECT_EQ(MakeWideHarmonicCode(3, 5), 305);
    EXPECT_EQ(MakePackedHarmonicCode(2, 1), 133);
    // Group 1 gives the same number in both forms.
    for (int n = 1; n <= 31; ++n)
        EXPECT_EQ(MakePackedHarmonicCode(1, n), MakeWideHarmonicCode(1, n));
    // Codes inside the numeric range can still be missing from the catalogue.
    EXPECT_FALSE(IsCatalogueVariable(99));
    EXPECT_FALSE(IsCatalogueVariable(150));
    EXPECT_TRUE(IsCatalogueVariable(VAR_CODE_62));
}

} // namespace
