/*
 * Fills the command table of a test frame and checks the two parallel string arrays that come out
 * of it, one holding command texts and one holding descriptions, both indexed by command number.
 * Before each test the language table is loaded with texts that spell out their own ids, so an
 * expected description also tells which text it was built from. Some tests compare a single fill
 * with the listed contents and counts. Others change slots or language texts and fill again, which
 * shows what a fill overwrites, what it leaves alone and when a new language text appears.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "state/EngineCommand.h"
#include "EngineTestFrame.h"

// The tests index slots by plain number in some places and by constant in others, so these values
// must agree. A number at the end of a constant's name tells apart slots that hold the same text:
// "R71" is in slots 26 and 89, and CMD_R71_89 is the second of them.
static_assert(CMD_R40 == 0 && CMD_R63_55 == 55 && CMD_R3D == 59 && CMD_R94 == 98 && CMD_R5F == 99);
static_assert(CMD_R81 == 154 && CMD_R84_002 == 156 && CMD_MODBUS_SPECIAL_SETUP_REQUEST == 228);
static_assert(CMD_R5F_1_274 == 274 && CMD_R71_89 == 89 && CMD_W95_159 == 159 && CMD_W96 == 160);

namespace {

// Every language text is its own id in angle brackets, so a description
// shows which text it came from.
void LoadIdTexts()
{
    std::map<UINT, CString> table;
    // These ids lie outside the range filled below but are used by the table: 330 and 331 for
    // slots 203 and 204, 408 for 212, 258 and 259, 454 for 273, and 456 for 275 to 285.
    for (UINT id : {330u, 331u, 408u, 454u, 456u})
        table[id] = FormatC("<%u>", id);
    // The range covers the other ids expected below, from 60052 in slot 1 to 61536 in slot 234. An
    // id without an entry would give an empty description and look like a slot that has none.
    for (UINT id = 60000; id < 62000; ++id)
        table[id] = FormatC("<%u>", id);
    // This replaces the whole table and does not merge into it; the last test depends on that when
    // it passes an empty one.
    SetLangStringTable(table);
}

class CommandTableTest : public ::testing::Test {
protected:
    // The language table outlives a single test, and some tests change it, so it is loaded anew
    // before each one. The frame is a member and therefore exists before this runs, which is why
    // each test calls FillCommandTable itself, once the texts are in place.
    void SetUp() override { LoadIdTexts(); }
    EngineTestFrame frame;
};

} // namespace

TEST_F(CommandTableTest, FillsTextsAndDescriptionsOfTheTable)
{
    frame.FillCommandTable();
    struct Case {
        int number;
        const char* text;
        const char* descr;
    };
    // A text ending in "=" still needs its value, while one such as "WCF=00" already carries it.
    // Slots 76 and 77 have different texts but one description id, and slot 128 is a gap within
    // the table, empty in both arrays.
    const Case cases[] = {
        {0, "R40", ""},
        {1, "W80=", "<60052>"},
        {11, "W9F=", "<60062>"},
        {20, "WCF=00", "<60071>"},
        {21, "WD0=", "<60092>"},
        {24, "R63", ""},
        {40, "W87=00", "<60076>"},
        {55, "R63", ""},
        {61, "WA4=", "<60083>"},
        {71, "W9C=", "<60102>"},
        {76, "WA2=", "<60107>"},
        {77, "WB2=", "<60107>"},
        {79, "WE0=", "<60114>"},
        {83, "WE4=", "<60118>"},
        {103, "WC0=", "<60230>"},
        {104, "WC1=", "<60230>"},
        {128, "", ""},
        {154, "R81_", ""},
        {156, "R84.002_", ""},
        {163, "W99=", "<61488>"},
        {165, "WA8=", "<61498>"},
        {166, "WA9=", "<61497>"},
        {178, "WCE=01", "<60081>"},
        {192, "WCE=00", "<60080>"},
        {203, "WCF=10", "<330>"},
        {204, "WCF=11", "<331>"},
        {208, "WAB=", "<60084>"},
        {212, "WD9=", "<408>"},
        {228, "MODBUS_SPECIAL_SETUP_REQUEST=", ""},
        {230, "MODBUS_TB_SETUP_REQUEST=", ""},
        {234, "WD8=", "<61536>"},
        {257, "WD1=", ""},
        {259, "WD9.1=", "<408>"},
        {273, "W9E=", "<454>"},
        {274, "R5F.1", ""},
        {275, "W21=", "<456> 1"},
        {284, "W2A=", "<456> 10"},
        {285, "W2F=", "<456>"},
        {290, "W96=4", "<60646>"},
        {291, "WF2=", "WCAP"},
        {299, "RD9", ""},
    };
    for (const Case& c : cases) {
        // Adds the slot number to a failure message, since the compared strings alone would not
        // tell which slot was wrong.
        SCOPED_TRACE(c.number);
        EXPECT_EQ(frame.m_astrCommandText[c.number], c.text);
        EXPECT_EQ(frame.m_astrCommandDescr[c.number], c.descr);
    }
}

// Every number of the table, with its default text and description
// (language texts show as their ids; a description "with its first 3 made 5"
// changes the text loaded, here the id).
TEST_F(CommandTableTest, EveryNumberHasTheTextAndDescriptionOfTheTable)
{
    frame.FillCommandTable();
    struct Row {
        int number;
        const char* text;
        const char* descr;
    };
    // An id shown here is not always the id that was loaded. Slot 186 is built from text 60083
    // with its first 3 made 5, so "<60083>" becomes "<60085>", the same string that slot 64 shows.
    // Slot 188 gets "<60086>" from 60083 in the same way. SisterOutputsChangeOnlyTheFirstThree
    // tells such cases apart by loading other texts.
    const Row rows[] = {
        {0, "R40", ""},
        {1, "W80=", "<60052>"},
        {2, "W82=", "<60053>"},
        {3, "W84=", "<60054>"},
        {4, "W85=", "<60055>"},
        {5, "W86=00", "<60056>"},
        {6, "W8F=00", "<60057>"},
        {7, "W90=", "<60058>"},
        {8, "W92=", "<60059>"},
        {9, "W98=", "<60060>"},
        {10, "W9B=", "<60061>"},
        {11, "W9F=", "<60062>"},
        {12, "WA0=", "<60063>"},
        {13, "WA1=", "<60064>"},
        {14, "WA3=", "<60065>"},
        {15, "WB0=", "<60066>"},
        {16, "WB1=", "<60067>"},
        {17, "WB3=", "<60068>"},
        {18, "WC0=", "<60069>"},
        {19, "WC1=", "<60070>"},
        {20, "WCF=00", "<60071>"},
        {21, "WD0=", "<60092>"},
        {22, "R51", ""},
        {23, "R60", ""},
        {24, "R63", ""},
        {25, "R70", ""},
        {26, "R71", ""},
        {27, "R78", ""},
        {28, "R79", ""},
        {29, "R7A", ""},
        {30, "R7B", ""},
        {31, "R7C", ""},
        {32, "R7D", ""},
        {33, "R7E", ""},
        {34, "W8A=", "<60072>"},
        {35, "W8B=00", "<60073>"},
        {36, "R53", ""},
        {37, "R3E", ""},
        {38, "WCE=00", "<60074>"},
        {39, "W89=", "<60075>"},
        {40, "W87=00", "<60076>"},
        {41, "W88=00", ""},
        {42, "W94=", "<60078>"},
        {43, "W95=", "<60079>"},
        {44, "R58", ""},
        {45, "R59", ""},
        {46, "R76", ""},
        {47, "R77", ""},
        {48, "R75", ""},
        {49, "R61", ""},
        {50, "WD1=", "<60090>"},
        {51, "R57", ""},
        {52, "W9D=00", ""},
        {53, "R56", ""},
        {54, "W97=", "<60091>"},
        {55, "R63", ""},
        {56, "R56", ""},
        {57, "R57", ""},
        {58, "R5B", ""},
        {59, "R3D", ""},
        {60, "R50", ""},
        {61, "WA4=", "<60083>"},
        {62, "WA5=", "<60084>"},
        {63, "WA7=", "<60087>"},
        {64, "WB4=", "<60085>"},
        {65, "WB5=", "<60086>"},
        {66, "WB7=", "<60088>"},
        {67, "R7F.001", ""},
        {68, "R7F.002", ""},
        {69, "WCA=", "<60089>"},
        {70, "", ""},
        {71, "W9C=", "<60102>"},
        {72, "WDC=", "<60103>"},
        {73, "WDA=", "<60104>"},
        {74, "WDD=", "<60105>"},
        {75, "W9A=", "<60106>"},
        {76, "WA2=", "<60107>"},
        {77, "WB2=", "<60107>"},
        {78, "R74", ""},
        {79, "WE0=", "<60114>"},
        {80, "WE1=", "<60115>"},
        {81, "WE2=", "<60116>"},
        {82, "WE3=", "<60117>"},
        {83, "WE4=", "<60118>"},
        {84, "R52", ""},
        {85, "WDE=", "<60130>"},
        {86, "WDB=", "<60133>"},
        {87, "RDA", ""},
        {88, "R70", ""},
        {89, "R71", ""},
        {90, "R3D", ""},
        {91, "RAB", ""},
        {92, "RAC", ""},
        {93, "WAB=", "<60148>"},
        {94, "WAC=", "<60149>"},
        {95, "W9D=00", ""},
        {96, "R83", ""},
        {97, "W83=", "<60150>"},
        {98, "R94", ""},
        {99, "R5F", ""},
        {100, "R3D", ""},
        {101, "W91=", ""},
        {102, "W93=", ""},
        {103, "WC0=", "<60230>"},
        {104, "WC1=", "<60230>"},
        {105, "WDF=", "<60240>"},
        {106, "R00", ""},
        {107, "R06", ""},
        {108, "R18", ""},
        {109, "R28", ""},
        {110, "R30", ""},
        {111, "R61", ""},
        {112, "R52.001", ""},
        {113, "R80", ""},
        {114, "R84", ""},
        {115, "R90", ""},
        {116, "R92", ""},
        {117, "R98", ""},
        {118, "RA0", ""},
        {119, "RA1", ""},
        {120, "RB0", ""},
        {121, "RB1", ""},
        {122, "RA4", ""},
        {123, "RA5", ""},
        {124, "RDB", ""},
        {125, "R7F", ""},
        {126, "RC0", ""},
        {127, "", ""},
        {128, "", ""},
        {129, "", ""},
        {130, "REE.000", ""},
        {131, "REE.001", ""},
        {132, "REE.002", ""},
        {133, "REE.003", ""},
        {134, "REE.004", ""},
        {135, "REE.005", ""},
        {136, "REE.006", ""},
        {137, "REE.007", ""},
        {138, "WEE.000", ""},
        {139, "WEE.001", ""},
        {140, "WEE.002", ""},
        {141, "WA6=", "<60107>"},
        {142, "WB6=", "<60107>"},
        {143, "R76.01", ""},
        {144, "R76.02", ""},
        {145, "R76.03", ""},
        {146, "R77.01", ""},
        {147, "R77.02", ""},
        {148, "R77.03", ""},
        {149, "R7F.002", ""},
        {150, "W93=", "<60633>"},
        {151, "W95=", "<60635>"},
        {152, "R31", ""},
        {153, "R80", ""},
        {154, "R81_", ""},
        {155, "R84.001_", ""},
        {156, "R84.002_", ""},
        {157, "R84.003_", ""},
        {158, "", ""},
        {159, "W95=", "<60645>"},
        {160, "W96=", "<60646>"},
        {161, "W97=", "<60647>"},
        {162, "WFF=", "<60660>"},
        {163, "W99=", "<61488>"},
        {164, "R7F.008", ""},
        {165, "WA8=", "<61498>"},
        {166, "WA9=", "<61497>"},
        {167, "R80.0", ""},
        {168, "R80.1", ""},
        {169, "R80.2", ""},
        {170, "R80.3", ""},
        {171, "R76.1", ""},
        {172, "R76.2", ""},
        {173, "R76.3", ""},
        {174, "R77.1", ""},
        {175, "R77.2", ""},
        {176, "R77.3", ""},
        {177, "R80.4", ""},
        {178, "WCE=01", "<60081>"},
        {179, "WCE=02", "<60082>"},
        {180, "R80.5", ""},
        {181, "R80.6", ""},
        {182, "R80.7", ""},
        {183, "RUC", ""},
        {184, "RIC", ""},
        {185, "R3F", ""},
        {186, "WA8=", "<60085>"},
        {187, "WA9=", "<60084>"},
        {188, "WB8=", "<60086>"},
        {189, "WB9=", "<60084>"},
        {190, "WA6=", "<60107>"},
        {191, "WB6=", "<60107>"},
        {192, "WCE=00", "<60080>"},
        {193, "", ""},
        {194, "", ""},
        {195, "", ""},
        {196, "", ""},
        {197, "", ""},
        {198, "", ""},
        {199, "", ""},
        {200, "R7F.004", ""},
        {201, "R86", ""},
        {202, "R62", ""},
        {203, "WCF=10", "<330>"},
        {204, "WCF=11", "<331>"},
        {205, "R64", ""},
        {206, "WAA=", "<60064>"},
        {207, "WBA=", "<60067>"},
        {208, "WAB=", "<60084>"},
        {209, "WBB=", "<60086>"},
        {210, "WAC=", "<60084>"},
        {211, "WBC=", "<60084>"},
        {212, "WD9=", "<408>"},
        {213, "R3D_1", ""},
        {214, "R3D_2", ""},
        {215, "R3D_3", ""},
        {216, "R7F.001_1", ""},
        {217, "R7F.001_2", ""},
        {218, "R7F.001_3", ""},
        {219, "R3D_4", ""},
        {220, "R5F_1", ""},
        {221, "R5F_2", ""},
        {222, "R5F_3", ""},
        {223, "R5F_4", ""},
        {224, "R5F_5", ""},
        {225, "R5F_6", ""},
        {226, "R5F_7", ""},
        {227, "R5F_8", ""},
        {228, "MODBUS_SPECIAL_SETUP_REQUEST=", ""},
        {229, "MODBUS_SPECIAL_SETUP_COMMAND=", ""},
        {230, "MODBUS_TB_SETUP_REQUEST=", ""},
        {231, "WC5=", "<61533>"},
        {232, "WD6=", "<61534>"},
        {233, "WD7=", "<61535>"},
        {234, "WD8=", "<61536>"},
        {235, "R3D.02", ""},
        {236, "R7C.1", ""},
        {237, "R77.04", ""},
        {238, "R61.0", ""},
        {239, "R61.1", ""},
        {240, "R61.2", ""},
        {241, "R61.3", ""},
        {242, "R61.4", ""},
        {243, "R64.0", ""},
        {244, "RD1.1", ""},
        {245, "RD1.2", ""},
        {246, "RD1.3", ""},
        {247, "RD1.4", ""},
        {248, "RD1.5", ""},
        {249, "RD1.6", ""},
        {250, "RD1.7", ""},
        {251, "RD1.8", ""},
        {252, "RD1.9", ""},
        {253, "RD1.A", ""},
        {254, "RD1.B", ""},
        {255, "RD1.C", ""},
        {256, "WD1=", ""},
        {257, "WD1=", ""},
        {258, "WD9.0=", "<408>"},
        {259, "WD9.1=", "<408>"},
        {260, "RD9", ""},
        {261, "R74.0", ""},
        {262, "R74.1", ""},
        {263, "R74.2", ""},
        {264, "R74.3", ""},
        {265, "R3D.03", ""},
        {266, "R80.8", ""},
        {267, "R80.9", ""},
        {268, "R80.A", ""},
        {269, "R80.B", ""},
        {270, "R80.C", ""},
        {271, "R80.D", ""},
        {272, "R9E", ""},
        {273, "W9E=", "<454>"},
        {274, "R5F.1", ""},
        {275, "W21=", "<456> 1"},
        {276, "W22=", "<456> 2"},
        {277, "W23=", "<456> 3"},
        {278, "W24=", "<456> 4"},
        {279, "W25=", "<456> 5"},
        {280, "W26=", "<456> 6"},
        {281, "W27=", "<456> 7"},
        {282, "W28=", "<456> 8"},
        {283, "W29=", "<456> 9"},
        {284, "W2A=", "<456> 10"},
        {285, "W2F=", "<456>"},
        {286, "W96=0", "<60646>"},
        {287, "W96=1", "<60646>"},
        {288, "W96=2", "<60646>"},
        {289, "W96=3", "<60646>"},
        {290, "W96=4", "<60646>"},
        {291, "WF2=", "WCAP"},
        {292, "", ""},
        {293, "", ""},
        {294, "R3D.04", ""},
        {295, "R74.4", ""},
        {296, "R74.5", ""},
        {297, "R74.6", ""},
        {298, "R74.7", ""},
        {299, "RD9", ""},
    };
    // One row for each of the slots 0 to 299, so the loop that starts at 300 carries on where the
    // rows stop. A row added for a new command has to move both numbers.
    static_assert(std::size(rows) == 300);
    for (const Row& r : rows) {
        EXPECT_EQ(frame.m_astrCommandText[r.number], r.text) << r.number;
        EXPECT_EQ(frame.m_astrCommandDescr[r.number], r.descr) << r.number;
    }
    // The arrays are longer than the table. These slots are empty because the frame is new, not
    // because the fill clears them: RefillRestoresDefaultsAndLeavesUnfilledSlots shows that slot
    // 330 keeps its content.
    for (int n = 300; n < COMMAND_COUNT; ++n) {
        EXPECT_EQ(frame.m_astrCommandText[n], "") << n;
        EXPECT_EQ(frame.m_astrCommandDescr[n], "") << n;
    }
}

TEST_F(CommandTableTest, CountsAndSharedTextsMatchTheTable)
{
    frame.FillCommandTable();
    // Groups the slot numbers by text. As n only rises, each list is in ascending order, and the
    // lists in the expected map must be written that way too.
    std::map<CString, std::vector<int>> byText;
    int nTexts = 0;
    int nDescrs = 0;
    for (int n = 0; n < COMMAND_COUNT; ++n) {
        if (!frame.m_astrCommandText[n].IsEmpty()) {
            ++nTexts;
            byText[frame.m_astrCommandText[n]].push_back(n);
        }
        if (!frame.m_astrCommandDescr[n].IsEmpty())
            ++nDescrs;
    }
    // 300 slots less the 14 empty ones: 70, 127 to 129, 158, 193 to 199, 292 and 293.
    EXPECT_EQ(nTexts, 286);
    // 24 texts occur more than once, three of them ("W95=", "WD1=" and "R3D") in three slots. That
    // makes 21 + 2 * 3 = 27 repeats, and 286 - 27 = 259.
    EXPECT_EQ(byText.size(), 259u);
    EXPECT_EQ(nDescrs, 110); // 111 written, number 0's being empty

    std::map<CString, std::vector<int>> shared;
    for (const auto& [text, numbers] : byText)
        if (numbers.size() > 1)
            shared[text] = numbers;
    // A text alone does not identify a command: an answer to "W95=" could belong to slot 43, 151
    // or 159. A new slot that reuses a text must be added here. The order of the entries does not
    // matter, because a map sorts them by key.
    const std::map<CString, std::vector<int>> expected = {
        {"WC0=", {18, 103}},     {"WC1=", {19, 104}},  {"R63", {24, 55}},      {"R70", {25, 88}},
        {"R71", {26, 89}},       {"WCE=00", {38, 192}}, {"W95=", {43, 151, 159}}, {"R61", {49, 111}},
        {"WD1=", {50, 256, 257}}, {"R57", {51, 57}},   {"W9D=00", {52, 95}},   {"R56", {53, 56}},
        {"W97=", {54, 161}},     {"R3D", {59, 90, 100}}, {"R7F.002", {68, 149}}, {"WAB=", {93, 208}},
        {"WAC=", {94, 210}},     {"W93=", {102, 150}}, {"R80", {113, 153}},    {"WA6=", {141, 190}},
        {"WB6=", {142, 191}},    {"WA8=", {165, 186}}, {"WA9=", {166, 187}},   {"RD9", {260, 299}},
    };
    EXPECT_EQ(shared, expected);
}

TEST_F(CommandTableTest, RefillRestoresDefaultsAndLeavesUnfilledSlots)
{
    frame.FillCommandTable();
    // Stands for a command whose parameters were appended to its default text. The next fill must
    // drop them, or a second round would append to "W9C=01,02,1" instead of "W9C=".
    frame.m_astrCommandText[CMD_W9C] += "01,02,1";
    frame.m_astrCommandText[CMD_R81] += "3";
    // The next three slots are ones the fill does not write: the schedule line, gap 70 inside the
    // table and slot 330 beyond it. What was put there must survive.
    frame.m_astrCommandText[CMD_SCHEDULE_LINE] = "WD1=1,0800";
    frame.m_astrCommandText[70] = "kept";
    frame.m_astrCommandText[330] = "kept too";
    // Slot 41 has a text but no description of its own, so the fill writes the one array and
    // leaves the other. Slot 0 differs: its description is written as an empty string, which wipes
    // what was there.
    frame.m_astrCommandDescr[41] = "not written";
    frame.m_astrCommandDescr[0] = "overwritten";

    frame.FillCommandTable();
    EXPECT_EQ(frame.m_astrCommandText[CMD_W9C], "W9C=");
    EXPECT_EQ(frame.m_astrCommandText[CMD_R81], "R81_");
    EXPECT_EQ(frame.m_astrCommandText[CMD_SCHEDULE_LINE], "WD1=1,0800");
    EXPECT_EQ(frame.m_astrCommandText[70], "kept");
    EXPECT_EQ(frame.m_astrCommandText[330], "kept too");
    // Both descriptions are empty after a first fill, so only a second fill over changed content
    // can show that 41 is skipped and 0 is written.
    EXPECT_EQ(frame.m_astrCommandDescr[41], "not written");
    EXPECT_EQ(frame.m_astrCommandDescr[0], "");
}

TEST_F(CommandTableTest, WritesWithoutDescriptionStayEmpty)
{
    frame.FillCommandTable();
    // These are the slots whose text begins with W and whose description is empty. Slots 228 to
    // 230 have no description either, but their texts begin with M.
    for (int n : {41, 52, 95, 101, 102, 138, 139, 140, 256, 257}) {
        SCOPED_TRACE(n);
        // Makes sure the slot was filled at all; a slot without any text would pass the
        // description check too.
        EXPECT_EQ(frame.m_astrCommandText[n][0], 'W');
        EXPECT_EQ(frame.m_astrCommandDescr[n], "");
    }
}

TEST_F(CommandTableTest, SisterOutputsChangeOnlyTheFirstThree)
{
    // Two 3s in the text tell replacing the first from replacing all: slot 186 must read "Output 5
    // of 3", not "Output 5 of 5". Slot 61 uses the same text unchanged.
    SetLangString(60083, "Output 3 of 3");
    SetLangString(60084, "Output alarm");
    frame.FillCommandTable();
    EXPECT_EQ(frame.m_astrCommandDescr[61], "Output 3 of 3");
    EXPECT_EQ(frame.m_astrCommandDescr[186], "Output 5 of 3");
    EXPECT_EQ(frame.m_astrCommandDescr[188], "Output 6 of 3");
    // No "3" to replace: the text stays as it is.
    EXPECT_EQ(frame.m_astrCommandDescr[187], "Output alarm");
    // These slots draw on text 60084 as well, so they show it unchanged like slot 187.
    EXPECT_EQ(frame.m_astrCommandDescr[189], "Output alarm");
    EXPECT_EQ(frame.m_astrCommandDescr[210], "Output alarm");
    EXPECT_EQ(frame.m_astrCommandDescr[211], "Output alarm");
}

TEST_F(CommandTableTest, DescriptionsFollowTheLanguageAtTheNextFill)
{
    frame.FillCommandTable();
    EXPECT_EQ(frame.m_astrCommandDescr[1], "<60052>");
    SetLangString(60052, "Porta seriale");
    // The array holds the string made at the last fill, so a language change alone does not reach
    // it. Code that switches the language has to fill the table again.
    EXPECT_EQ(frame.m_astrCommandDescr[1], "<60052>");
    frame.FillCommandTable();
    EXPECT_EQ(frame.m_astrCommandDescr[1], "Porta seriale");
    // A text the pack lacks gives the empty description.
    SetLangStringTable({});
    frame.FillCommandTable();
    EXPECT_EQ(frame.m_astrCommandDescr[1], "");
    // Slots 275 to 284 append a space and a number to text 456. With the text gone the suffix
    // remains, so the description is " 1" and not empty.
    EXPECT_EQ(frame.m_astrCommandDescr[275], " 1");
}
