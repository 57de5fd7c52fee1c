/*
 * Checks InstrumentVariableToCode, which maps a variable number of the instrument to the program's
 * own code, with -1 for numbers that have none. Most entries are fixed, but 57, 61, 64, 78 and 79
 * depend on the serial number and release found through the global g_pInstrument. The fixture
 * tests write that record before asking, and the last test asks with no record at all.
 */
#include <gtest/gtest.h>

#include <climits>

#include "EngineTestFrame.h"

namespace {

class VariableNumbersTest : public ::testing::Test {
protected:
    // Writes through g_pInstrument without a check, so the pointer must be set while the fixture's
    // frame exists.
    void Select(const char* serial, const char* release)
    {
        g_pInstrument->m_strSerialNumber = serial;
        g_pInstrument->m_strRelease = release;
    }
    EngineTestFrame frame;
};

} // namespace

TEST_F(VariableNumbersTest, FixedEntries)
{
    struct Case {
        int number;
        int code;
    };
    // Holds gaps such as 30, 31 and 87 as well as numbers outside the range, down to INT_MIN and
    // up to INT_MAX, which must give -1 too.
    const Case cases[] = {
        {0, 0},     {6, 6},     {7, 89},    {8, 7},     {11, 10},   {12, 48},   {15, 59},   {16, 11},
        {20, 51},   {27, 18},   {28, 60},   {29, 61},   {30, -1},   {31, -1},   {32, 19},   {36, -1},
        {37, 80},   {39, -1},   {40, 23},   {44, 57},   {46, 55},   {48, 27},   {51, 30},   {52, 31},
        {53, -1},   {54, 32},   {58, 36},   {59, 62},   {60, 63},   {62, 235},  {63, 236},  {65, 201},
        {77, 213},  {80, 217},  {82, 219},  {83, 253},  {86, 256},  {87, -1},   {99, -1},   {100, 110},
        {111, 121}, {112, 222}, {115, 228}, {116, -1},  {117, 229}, {119, 225}, {120, 226}, {121, 100},
        {127, 106}, {128, -1},  {143, -1},  {144, 247}, {145, 249}, {146, 248}, {147, 250}, {148, 238},
        {150, 241}, {152, 243}, {153, 257}, {155, 259}, {156, -1},  {248, -1},  {249, 231}, {251, 233},
        {252, 237}, {253, 227}, {254, -1},  {255, -1},  {257, -1},  {-1, -1},   {INT_MIN, -1}, {INT_MAX, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMainFrameState::InstrumentVariableToCode(c.number), c.code) << c.number;
}

TEST_F(VariableNumbersTest, ReleaseDependentEntries)
{
    struct Case {
        const char* serial;
        const char* release;
        int n57, n61, n64, n78, n79;
    };
    // Number 64 follows the model alone, 78 and 79 the release alone, and 57 and 61 need both.
    // Z00J00001 at 1.99 thus gives 200 for number 64, but still 35 for number 57.
    const Case cases[] = {
        {"", "", 35, 37, 37, 215, 216},                 // nothing identified
        {"W00H00001", "1.50", 35, 37, 200, 215, 216},   // KDX 9300 below 2.00
        {"W00H00001", "2.00", 37, 234, 200, 214, 215},  // KDX 9300 from 2.00
        {"Z00H00001", "2.10", 37, 234, 200, 214, 215},  // KDX 7300
        {"Z00J00001", "1.99", 35, 37, 200, 215, 216},   // KDX 7140S below 2.00
        {"Q00A00001", "2.00", 35, 37, 37, 214, 215},    // any other model from 2.00
        {"W00A00001", "5.10", 35, 37, 37, 214, 215},    // KDX 9201
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.serial) + " " + c.release);
        Select(c.serial, c.release);
        EXPECT_EQ(frame.InstrumentVariableToCode(57), c.n57);
        EXPECT_EQ(frame.InstrumentVariableToCode(61), c.n61);
        EXPECT_EQ(frame.InstrumentVariableToCode(64), c.n64);
        EXPECT_EQ(frame.InstrumentVariableToCode(78), c.n78);
        EXPECT_EQ(frame.InstrumentVariableToCode(79), c.n79);
    }
}

TEST(VariableNumbers, WorksWithoutAnInstrumentRecord)
{
    // Uses plain TEST so that no frame exists; a record left behind by an earlier test would make
    // the checks below meaningless.
    ASSERT_EQ(g_pInstrument, nullptr);
    // Without a record the answers equal those of the row with empty serial and release: 35 and
    // 216.
    EXPECT_EQ(CMainFrameState::InstrumentVariableToCode(57), 35);
    EXPECT_EQ(CMainFrameState::InstrumentVariableToCode(79), 216);
    EXPECT_EQ(CMainFrameState::InstrumentVariableToCode(7), 89);
}
