#include <gtest/gtest.h>

#include <map>
#include <set>

#include "state/EngineCommand.h"
#include "EngineTestFrame.h"

static_assert(CMD_R40 == 0 && CMD_R63_55 == 55 && CMD_R3D == 59 && CMD_R94 == 98 && CMD_R5F == 99);
static_assert(CMD_R81 == 154 && CMD_R84_002 == 156 && CMD_MODBUS_SPECIAL_SETUP_REQUEST == 228);
static_assert(CMD_R5F_1_274 == 274 && CMD_R71_89 == 89 && CMD_W95_159 == 159 && CMD_W96 == 160);

namespace {

// Every language text is its own id in angle brackets, so a description
// shows which text it came from.
void LoadIdTexts()
{
    std::map<UINT, CString> table;
    for (UINT id : {330u, 331u, 408u, 454u, 456u})
        table[id] = FormatC("<%u>", id);
    for (UINT id = 60000; id < 62000; ++id)
        table[id] = FormatC("<%u>", id);
    SetLangStringTable(table);
}

class CommandTableTest : public ::testing::Test {
protected:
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
        SCOPED_TRACE(c.number);
        EXPECT_EQ(frame.m_astrCommandText[c.number], c.text);
        EXPECT_EQ(frame.m_astrCommandDescr[c.number], c.descr);
    }
}

TEST_F(CommandTableTest, CountsAndSharedTextsMatchTheTable)
{
    frame.FillCommandTable();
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
    EXPECT_EQ(nTexts, 286);
    EXPECT_EQ(byText.size(), 259u);
    EXPECT_EQ(nDescrs, 110); // 111 written, number 0's being empty

    std::map<CString, std::vector<int>> shared;
    for (const auto& [text, numbers] : byText)
        if (numbers.size() > 1)
            shared[text] = numbers;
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
    frame.m_astrCommandText[CMD_W9C] += "01,02,1";
    frame.m_astrCommandText[CMD_R81] += "3";
    frame.m_astrCommandText[CMD_SCHEDULE_LINE] = "WD1=1,0800";
    frame.m_astrCommandText[70] = "kept";
    frame.m_astrCommandText[330] = "kept too";
    frame.m_astrCommandDescr[41] = "not written";
    frame.m_astrCommandDescr[0] = "overwritten";

    frame.FillCommandTable();
    EXPECT_EQ(frame.m_astrCommandText[CMD_W9C], "W9C=");
    EXPECT_EQ(frame.m_astrCommandText[CMD_R81], "R81_");
    EXPECT_EQ(frame.m_astrCommandText[CMD_SCHEDULE_LINE], "WD1=1,0800");
    EXPECT_EQ(frame.m_astrCommandText[70], "kept");
    EXPECT_EQ(frame.m_astrCommandText[330], "kept too");
    EXPECT_EQ(frame.m_astrCommandDescr[41], "not written");
    EXPECT_EQ(frame.m_astrCommandDescr[0], "");
}

TEST_F(CommandTableTest, WritesWithoutDescriptionStayEmpty)
{
    frame.FillCommandTable();
    for (int n : {41, 52, 95, 101, 102, 138, 139, 140, 256, 257}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(frame.m_astrCommandText[n][0], 'W');
        EXPECT_EQ(frame.m_astrCommandDescr[n], "");
    }
}

TEST_F(CommandTableTest, SisterOutputsChangeOnlyTheFirstThree)
{
    SetLangString(60083, "Output 3 of 3");
    SetLangString(60084, "Output alarm");
    frame.FillCommandTable();
    EXPECT_EQ(frame.m_astrCommandDescr[61], "Output 3 of 3");
    EXPECT_EQ(frame.m_astrCommandDescr[186], "Output 5 of 3");
    EXPECT_EQ(frame.m_astrCommandDescr[188], "Output 6 of 3");
    // No "3" to replace: the text stays as it is.
    EXPECT_EQ(frame.m_astrCommandDescr[187], "Output alarm");
    EXPECT_EQ(frame.m_astrCommandDescr[189], "Output alarm");
    EXPECT_EQ(frame.m_astrCommandDescr[210], "Output alarm");
    EXPECT_EQ(frame.m_astrCommandDescr[211], "Output alarm");
}

TEST_F(CommandTableTest, DescriptionsFollowTheLanguageAtTheNextFill)
{
    frame.FillCommandTable();
    EXPECT_EQ(frame.m_astrCommandDescr[1], "<60052>");
    SetLangString(60052, "Porta seriale");
    EXPECT_EQ(frame.m_astrCommandDescr[1], "<60052>");
    frame.FillCommandTable();
    EXPECT_EQ(frame.m_astrCommandDescr[1], "Porta seriale");
    // A text the pack lacks gives the empty description.
    SetLangStringTable({});
    frame.FillCommandTable();
    EXPECT_EQ(frame.m_astrCommandDescr[1], "");
    EXPECT_EQ(frame.m_astrCommandDescr[275], " 1");
}
