// Full scales, units, names and protocol ids of the measured variables.
#include <gtest/gtest.h>

#include <limits>

#include "HelpersTestFrame.h"
#include "instrument/Variables.h"

namespace {

// Gives the shared record known full scales and transformer constants, so the expected values
// below can be followed by hand: 700 * 3 = 2100 for line voltage, 400 * 3 = 1200 for phase
// voltage, 5 * 2 = 10 for current and 2000 * 2 * 3 = 12000 for power.
class VariablesTest : public HelpersTest {
protected:
    void SetUp() override
    {
        // Runs first, so the base fixture cannot overwrite the values set below.
        HelpersTest::SetUp();
        inst->m_fFsv = 400.0f;
        inst->m_fFsv3 = 700.0f;
        inst->m_fFsa = 5.0f;
        inst->m_fFsw = 2000.0f;
        inst->m_fFsw3 = 6000.0f;
        inst->m_fKta = 2.0f;
        inst->m_fKtv = 3.0f;
        inst->m_fFsFrequency = 100.0f;
        inst->m_fFsPowerFactor = 1.0f;
        inst->m_fFsla = 0.5f;
    }
    // Values as the instrument's own float arithmetic gives them.
    float Fsv3OverR3() const { return inst->m_fFsv3 / kSqrt3; }
};

// At release 1.21 the phase scale is derived from the line scale, 700 / 1.732 * 3, about 1212.4.
// At 1.23 the phase scale of the record is used, 400 * 3 = 1200. The two are close, so a wrong
// branch is easy to overlook.
TEST_F(VariablesTest, PhaseVoltageOfKdx520FollowsItsRelease)
{
    Identify("AAAAAAAAA", "KDX 520", "1.21");
    inst->m_nWiringMode = 7;
    EXPECT_FLOAT_EQ(GetFullScale(1), Fsv3OverR3() * 3.0f);
    // Only the release is changed, serial and model stay; the next call must work from the current
    // record and not from an earlier decision.
    inst->m_strRelease = "1.23";
    EXPECT_FLOAT_EQ(GetFullScale(1), 1200.0f);
    // Wiring mode 6 takes half the line scale instead of dividing by the root of three: 700 / 2 *
    // 3 = 1050.
    inst->m_nWiringMode = 6;
    EXPECT_FLOAT_EQ(GetFullScale(2), 1050.0f);
}

// Serial letters, model, release, wiring mode and the output flag together select the formula.
// With the same record values, code 0 is 2100 where the transformer constants apply and 700 where
// they do not.
TEST_F(VariablesTest, FullScalesByModelGroup)
{
    struct Case {
        const char* serial;
        const char* model;
        const char* release;
        int wiring;
        // Matters for the letter family: code 7 on serial IAAYAAAAA is 5 * 2 = 10 with the flag
        // and plain 5 without it.
        BOOL outputPT;
        int code;
        float expected;
    };
    const float r3 = kSqrt3;
    // Expected values are written as float products in steps, so the rounding of each step stays
    // visible: 700 / 2 * 2 * 5 * 2 * 3 is 21000 for wiring mode 6. Codes outside the table, such
    // as 500 and -3, fall back to 100.
    const Case cases[] = {
        // Kdx52x family: transformer constants apply.
        {"AAAAAAAAA", "KDX 520", "1.00", 0, 0, 0, 2100.0f},
        {"AAAAAAAAA", "KDX 526", "1.00", 0, 0, 7, 10.0f},
        {"AAAAAAAAA", "KDX 526", "1.00", 0, 0, 241, 10.0f * 10.0f / 45},
        {"AAAAAAAAA", "KDX 526", "1.00", 0, 0, 16, 700.0f / r3 * 5 * 2 * 3},
        {"AAAAAAAAA", "KDX 526", "1.00", 6, 0, 16, 2000.0f * 2 * 3},
        {"AAAAAAAAA", "KDX 526", "1.00", 6, 0, 15, 700.0f / 2 * 2 * 5 * 2 * 3},
        {"AAAAAAAAA", "KDX 526", "1.00", 0, 0, 15, 700.0f / r3 * 3 * 5 * 2 * 3},
        // Letter family with PT output, or the I..Z serial: constants apply.
        {"IAAZAAAAA", "", "1.00", 0, 0, 0, 2100.0f},
        {"IAAZAAAAA", "", "1.00", 0, 0, 1, 1200.0f},
        {"IAAYAAAAA", "", "1.00", 0, 1, 7, 10.0f},
        {"IAAYAAAAA", "", "1.00", 0, 0, 7, 5.0f},
        {"IAAZAAAAA", "", "1.00", 0, 0, 16, 12000.0f},
        {"IAAZAAAAA", "", "1.00", 0, 0, 15, 36000.0f},
        {"IAAZAAAAA", "", "1.00", 0, 0, 241, 25.0f / 45},
        // Everyone else: the plain full scales.
        {"AAAAAAAAA", "KDX 500", "1.00", 0, 0, 0, 700.0f},
        {"AAAAAAAAA", "KDX 500", "1.00", 0, 0, 2, 400.0f},
        {"AAAAAAAAA", "KDX 500", "1.00", 0, 0, 240, 5.0f},
        {"AAAAAAAAA", "KDX 500", "1.00", 0, 0, 20, 2000.0f},
        {"AAAAAAAAA", "KDX 500", "1.00", 0, 0, 256, 6000.0f},
        // Codes whose meaning changed with release 2.00.
        {"ZAAHAAAAA", "", "2.00", 0, 0, 207, 1.0f},
        {"ZAAHAAAAA", "", "1.99", 0, 0, 207, 6000.0f},
        {"AAAAAAAAA", "KDX 500", "2.00", 0, 0, 217, 6000.0f},
        {"AAAAAAAAA", "KDX 520", "2.00", 6, 0, 217, 700.0f / 2 * 2 * 5 * 2 * 3},
        {"AAAAAAAAA", "KDX 500", "2.00", 0, 0, 208, 6000.0f},
        {"AAAAAAAAA", "KDX 520", "1.00", 6, 0, 208, 700.0f / 2 * 2 * 5 * 2 * 3},
        {"AAAAAAAAA", "KDX 520", "2.00", 6, 0, 210, 700.0f / 2 * 2 * 5 * 2 * 3},
        {"AAAAAAAAA", "KDX 520", "1.00", 6, 0, 210, 10.0f},
        {"AAAAAAAAA", "KDX 520", "2.00", 6, 0, 215, 10.0f},
        {"AAAAAAAAA", "KDX 520", "1.00", 6, 0, 216, 700.0f / 2 * 2 * 5 * 2 * 3},
        // Fixed scales.
        {"AAAAAAAAA", "", "", 0, 0, 11, 1.0f},
        {"AAAAAAAAA", "", "", 0, 0, 31, 100.0f},
        {"AAAAAAAAA", "", "", 0, 0, 89, 0.5f},
        {"AAAAAAAAA", "", "", 0, 0, 32, 1000.0f},
        {"AAAAAAAAA", "", "", 0, 0, 237, 1000.0f},
        {"AAAAAAAAA", "", "", 0, 0, 238, 200.0f},
        {"AAAAAAAAA", "", "", 0, 0, 63, 100.0f},
        {"WAAHAAAAA", "", "2.00", 0, 0, 100, 1000.0f},
        {"WAAHAAAAA", "", "1.50", 0, 0, 100, 100.0f},
        {"AAAAAAAAA", "", "", 0, 0, 500, 100.0f},
        {"AAAAAAAAA", "", "", 0, 0, -3, 100.0f},
    };
    for (const Case& c : cases) {
        // Wiring mode and output flag are set again for each row after Identify; otherwise values
        // of the row before would select the formula.
        Identify(c.serial, c.model, c.release);
        inst->m_nWiringMode = c.wiring;
        inst->m_bOutputPT = c.outputPT;
        EXPECT_FLOAT_EQ(GetFullScale(c.code), c.expected)
            << c.serial << " " << c.model << " " << c.release << " wiring " << c.wiring << " code " << c.code;
    }
}

// Asking for a full scale has a side effect: the capability test writes the model name into the
// record. Code that compares the model before and after such a call can see two different names.
TEST_F(VariablesTest, FullScaleTestRenamesTheKdx507)
{
    Identify("IAAYAAAAA", "", "1.00");
    GetFullScale(7);
    EXPECT_EQ(inst->m_strModel, "KDX 507");
}

// The answer is not a single minimum release. KDX 520 says yes at 1.19, no at 1.20, yes at 1.23,
// no at 2.00 and yes at 2.15, so the ranges must be kept apart per model. An empty release gives
// 0.
TEST_F(VariablesTest, PhaseFullScalesReportedByRelease)
{
    struct Case {
        const char* model;
        const char* release;
        int expected;
    };
    const Case cases[] = {
        {"KDX 520", "1.19", 1},  {"KDX 520", "1.20", 0},  {"KDX 520", "1.23", 1},  {"KDX 520", "2.00", 0},
        {"KDX 520", "2.15", 1},  {"KDX 526", "1.18", 0},  {"KDX 526", "1.19", 1},  {"KDX 526", "2.05", 0},
        {"KDX 526", "2.06", 1},  {"KDX 7140", "1.16", 1}, {"KDX 7140", "1.20", 0}, {"KDX 7140", "1.25", 1},
        {"KDX 7160", "1.29", 0}, {"KDX 7160", "1.31", 1}, {"KDX 481", "1.08", 1},  {"RZV 6040", "1.07", 0},
        {"KDX 500", "9.99", 0},  {"KDX 520", "", 0},
    };
    for (const Case& c : cases) {
        Identify("AAAAAAAAA", c.model, c.release);
        EXPECT_EQ(ReportsPhaseFullScales(), c.expected) << c.model << " " << c.release;
    }
}

// These scales come from the arguments and fixed ranges, not from the record's full scales: a
// third argument of 1 gives 750, while 2 gives 2 * 150 = 300. Quantities 2 and 3 are divided by
// the root of three.
TEST_F(VariablesTest, ArchiveQuantityScalesAndLabels)
{
    Identify("AAAAAAAAA", "KDX 500", "1.00");
    EXPECT_FLOAT_EQ(GetQuantityFullScale(0, 5.0f, 1.0f), 750.0f);
    EXPECT_FLOAT_EQ(GetQuantityFullScale(0, 5.0f, 2.0f), 300.0f);
    EXPECT_FLOAT_EQ(GetQuantityFullScale(2, 5.0f, 1.0f), 750 / kSqrt3);
    EXPECT_FLOAT_EQ(GetQuantityFullScale(3, 5.0f, 2.0f), 2.0f * 150 / kSqrt3);
    // On this model the current argument is multiplied by 5 once more, 5 * 5 = 25, and the power
    // scale below carries the same factor. The KDX 7110 rows expect it without that factor.
    EXPECT_FLOAT_EQ(GetQuantityFullScale(4, 5.0f, 1.0f), 25.0f);
    EXPECT_FLOAT_EQ(GetQuantityFullScale(8, 5.0f, 1.0f), 750.0f * 5 * 5 * kSqrt3);
    EXPECT_FLOAT_EQ(GetQuantityFullScale(10, 5.0f, 1.0f), 1.0f);
    Identify("AAAAAAAAA", "KDX 7110", "1.00");
    EXPECT_FLOAT_EQ(GetQuantityFullScale(7, 5.0f, 1.0f), 5.0f);
    EXPECT_FLOAT_EQ(GetQuantityFullScale(11, 5.0f, 2.0f), 300.0f * 5 * kSqrt3);

    // The order breaks at the end (15, 19, 11, 35), so the code cannot be computed from the index.
    const int codes[] = {0, 1, 2, 3, 7, 8, 9, 10, 15, 19, 11, 35};
    for (int q = 0; q < 12; ++q)
        EXPECT_EQ(QuantityIndexToVariableCode(q), codes[q]) << q;
    // The first index past the table gives 0, the same code as quantity 0.
    EXPECT_EQ(QuantityIndexToVariableCode(12), 0);

    // Quantity 8 is code 15 but carries the caption of code 19.
    EXPECT_EQ(GetQuantityLabel(8), "C19");
    // The exchange works both ways: quantity 9 is code 19 and carries the caption of code 15.
    EXPECT_EQ(GetQuantityLabel(9), "C15");
    EXPECT_EQ(GetQuantityLabel(10), "C11");
    EXPECT_EQ(GetQuantityLabel(4), "C7");
    EXPECT_EQ(GetQuantityLabel(11), "WAv");
    EXPECT_EQ(GetQuantityLabel(12), "");
    // The label of quantity 11 depends on the model, so the same index is checked again under
    // another identity.
    Identify("WAAHAAAAA", "", "1.00");
    EXPECT_EQ(GetQuantityLabel(11), "C23");
}

TEST_F(VariablesTest, PrefixedQuantityUnits)
{
    EXPECT_EQ(FormatPrefixedQuantityUnit(1.5e6f, 4), "MC7");
    EXPECT_EQ(FormatPrefixedQuantityUnit(999.0f, 0), "C0");
    EXPECT_EQ(FormatPrefixedQuantityUnit(4e12f, 0), "TC0");
    EXPECT_EQ(FormatPrefixedQuantityUnit(1e15f, 0), "mC0");
    EXPECT_EQ(FormatPrefixedQuantityUnit(std::numeric_limits<float>::infinity(), 0), "mC0");
    // The third character of a field name selects the prefix: "xx0" is m, "xx1" none and "xx2" k.
    // An unlisted digit or a name that is too short gives no prefix.
    const char* const fields[][2] = {{"xx0", "m"}, {"xx1", ""}, {"xx2", "k"}, {"xx3", "M"},
                                     {"xx4", "G"}, {"xx5", "T"}, {"xx9", ""},  {"ab", ""}};
    for (const auto& f : fields)
        EXPECT_EQ(FormatFieldQuantityUnit(f[0], 5), CString(f[1]) + "C8") << f[0];
}

TEST(VariablesScale, FourDigitFactorAndDecades)
{
    const float values[] = {750.0f, 5.0f, 1500.0f, 0.5f, 12345.0f, 9999.0f, -5.0f};
    const int factors[] = {10, 1000, 1000, 1000, 100, 1000, 100};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(FourDigitScaleFactor(values[k]), factors[k]) << values[k];
    EXPECT_EQ(FourDigitScaleFactor(std::numeric_limits<float>::infinity()), 1);

    // The result is the whole decade, so exact powers matter: 999 is still 2 and 1000 is already
    // 3.
    EXPECT_FLOAT_EQ(Log10Floor(5.0f), 0.0f);
    EXPECT_FLOAT_EQ(Log10Floor(10.0f), 1.0f);
    EXPECT_FLOAT_EQ(Log10Floor(999.0f), 2.0f);
    EXPECT_FLOAT_EQ(Log10Floor(1000.0f), 3.0f);
    // The largest finite float is about 3.4e38, so 38 is the least that a bounded search can
    // return for infinity.
    EXPECT_GE(Log10Floor(std::numeric_limits<float>::infinity()), 38.0f); // returns at all
}

// Units come from a fixed table, from the language strings or, for the analog inputs, from the
// record: code 57 shows input unit 0 and code 88 input unit 3. Codes without a unit give one
// blank, not an empty text.
TEST_F(VariablesTest, UnitsByCode)
{
    inst->m_astrAnalogInputUnit[0] = "m3";
    inst->m_astrAnalogInputUnit[3] = "gal";
    SetLangString(60036, " h ");
    SetLangString(60037, " min");
    Identify("AAAAAAAAA", "KDX 500", "1.00");
    struct Case {
        int code;
        const char* unit;
    };
    // The unit texts are single-byte characters, B0 for the degree sign and B2 for the raised two.
    // The degree literal is split because a hex escape would take the following C as one more
    // digit.
    const Case cases[] = {
        {0, "V"},      {6, "V"},     {7, "A"},       {82, "A"},       {240, "A"},   {15, "VA"},  {206, "VA"},
        {19, "W"},     {205, "W"},   {23, "var"},    {256, "var"},    {27, "Wh"},   {83, "Wh"},  {28, "varh"},
        {79, "varh"},  {60, "VAh"},  {250, "VAh"},   {31, "Hz"},      {32, "%"},    {239, "%"},  {241, "(A\xB2s)"},
        {57, "m3"},    {88, "gal"},  {63, "\xB0" "C"}, {98, "h"},     {37, "sec"},  {235, "sec"}, {210, "A"},
        {215, "W"},    {216, "VA"},  {217, " "},     {218, "var"},    {11, " "},    {-1, " "},   {300, " "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetVariableUnit(c.code), c.unit) << c.code;

    // With release 2.00 some codes change their meaning: 215 goes from W to A, 217 from no unit to
    // W. The full-scale table switches at the same release, and the two must agree.
    inst->m_strRelease = "2.00";
    EXPECT_EQ(GetVariableUnit(210), "var");
    EXPECT_EQ(GetVariableUnit(215), "A");
    EXPECT_EQ(GetVariableUnit(216), "A");
    EXPECT_EQ(GetVariableUnit(217), "W");
    EXPECT_EQ(GetVariableUnit(219), "VA");
    // The unit of code 37 follows language string 60037, so it can change while the program runs,
    // without a new identity.
    SetLangString(60037, " percento");
    EXPECT_EQ(GetVariableUnit(37), "mp");
}

// The record label maps its number to a variable code first, 52 to 31, then fills the caption with
// blanks to seven characters. A longer caption such as "Frequency" is not cut.
TEST_F(VariablesTest, ShortNamesComeFromTheFrameMap)
{
    EXPECT_EQ(GetVariableShortName(7), "C7");
    EXPECT_EQ(GetVariableShortName(-1), "None");
    EXPECT_EQ(GetVariableLabelWithEquals(7), "C7=");
    EXPECT_EQ(GetVariableLabelWithEquals2(31), "C31=");
    EXPECT_EQ(GetRecordVariableLabel(52), "C31    ");
    frame->m_mapCaptionIds[31] = "Frequency";
    EXPECT_EQ(GetRecordVariableLabel(52), "Frequency");
}

// Built without the fixture, so no main frame exists and the caption map cannot be read; language
// string 61426 is the answer then.
TEST(VariablesNames, FallBackWithoutAFrame)
{
    SetLangString(61426, "None");
    EXPECT_EQ(GetVariableShortName(7), "None");
    // Empties the language table so the string set here does not reach later tests.
    SetLangStringTable({});
}

// The result is a C string of two hex digits. Several codes share one id, 48 and 82 both give
// "0C", and unknown codes give "00" like code 0, so an id cannot be turned back into a code by
// itself.
TEST_F(VariablesTest, ProtocolIdsOfTheGeneralTable)
{
    Identify("AAAAAAAAA", "KDX 500", "1.00");
    struct Case {
        int code;
        const char* id;
    };
    const Case cases[] = {
        {-1, "FE"},  {45, "00"},  {0, "00"},   {6, "06"},   {7, "08"},   {10, "0B"},  {11, "10"},  {15, "18"},
        {19, "20"},  {23, "28"},  {27, "30"},  {31, "34"},  {32, "36"},  {36, "3A"},  {37, "40"},  {48, "0C"},
        {50, "0E"},  {51, "14"},  {55, "2E"},  {58, "2D"},  {59, "0F"},  {63, "3C"},  {80, "25"},  {82, "0C"},
        {89, "07"},  {100, "79"}, {106, "7F"}, {110, "64"}, {121, "6F"}, {200, "40"}, {213, "4D"}, {214, "00"},
        {215, "4E"}, {216, "4F"}, {227, "FD"}, {237, "FC"}, {250, "93"}, {259, "9B"}, {260, "00"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(VariableCodeToProtocolId(c.code), c.id) << c.code;

    // At release 2.00 the ids move down by one code: "4E" goes from 215 to 214 and "4F" from 216
    // to 215. The record numbers shift in the same way.
    inst->m_strRelease = "2.00";
    EXPECT_STREQ(VariableCodeToProtocolId(214), "4E");
    EXPECT_STREQ(VariableCodeToProtocolId(215), "4F");
    EXPECT_STREQ(VariableCodeToProtocolId(216), "00");
    Identify("ZAAHAAAAA", "", "2.00");
    EXPECT_STREQ(VariableCodeToProtocolId(37), "39");
    inst->m_strRelease = "1.99";
    EXPECT_STREQ(VariableCodeToProtocolId(37), "3D");
}

// For this family the wiring mode selects the table, and the same id means different variables:
// "01" is code 65 in mode 6 but code 1 or 68 in mode 7. Codes outside the small table use the
// general one, as 27 does.
TEST_F(VariablesTest, ProtocolIdsOfTheSmallFamilyByWiring)
{
    Identify("AAAAAAAAA", "KDX 50", "1.00");
    struct Case {
        int wiring;
        int code;
        const char* id;
    };
    const Case cases[] = {
        {0, 64, "00"}, {0, 76, "03"}, {0, 5, "05"},  {0, 26, "26"}, {0, 27, "30"}, // 27: general table
        {6, 78, "11"}, {6, 25, "17"}, {6, 65, "01"}, {6, 3, "03"},  {7, 68, "01"}, {7, 23, "05"},
        {7, 1, "01"},  {3, 64, "00"}, {3, 7, "08"},
    };
    for (const Case& c : cases) {
        inst->m_nWiringMode = c.wiring;
        EXPECT_STREQ(VariableCodeToProtocolId(c.code), c.id) << "wiring " << c.wiring << " code " << c.code;
    }
}

// Flash and record numbering are separate and fail differently: an unknown flash number gives -1,
// an unknown record number gives 0, which is also a valid code. A caller can detect only the
// first.
TEST_F(VariablesTest, FlashAndRecordVariableNumbers)
{
    Identify("AAAAAAAAA", "KDX 500", "1.00");
    const int flash[][2] = {
        {0, 0},     {7, 89},    {8, 7},     {11, 10},   {12, 48},   {15, 59},   {16, 11},   {20, 51},
        {24, 15},   {28, 60},   {29, 61},   {30, 87},   {31, 88},   {32, 19},   {36, -1},   {37, 80},
        {40, 23},   {44, 57},   {45, 58},   {46, 55},   {47, 56},   {48, 27},   {52, 31},   {53, -1},
        {54, 32},   {57, 35},   {58, 36},   {59, 62},   {60, 63},   {61, 235},  {62, 235},  {63, 236},
        {100, 110}, {111, 121}, {112, 222}, {115, 228}, {116, -1},  {117, 229}, {119, 225}, {120, 226},
        {121, 100}, {127, 106}, {144, 247}, {147, 250}, {249, 231}, {253, 227}, {254, -1},  {-5, -1},
    };
    for (const auto& f : flash)
        EXPECT_EQ(FlashVariableToVariableCode(f[0]), f[1]) << f[0];

    const int record[][2] = {
        {0, 0},     {7, 89},    {52, 31},   {57, 35},   {59, 62},   {64, 200},  {77, 213},  {78, 215},
        {79, 216},  {80, 217},  {83, 253},  {86, 256},  {148, 238}, {150, 241}, {152, 243}, {153, 257},
        {155, 259}, {252, 237}, {28, 0},    {999, 0},
    };
    for (const auto& r : record)
        EXPECT_EQ(RecordVariableToVariableCode(r[0]), r[1]) << r[0];

    // Both maps depend on identity and release: flash 57 is code 37 here and 35 at release 1.50,
    // and record 78 moves from 215 to 214.
    Identify("WAAHAAAAA", "", "2.00");
    EXPECT_EQ(FlashVariableToVariableCode(57), 37);
    EXPECT_EQ(FlashVariableToVariableCode(61), 234);
    EXPECT_EQ(RecordVariableToVariableCode(78), 214);
    EXPECT_EQ(RecordVariableToVariableCode(79), 215);
    inst->m_strRelease = "1.50";
    EXPECT_EQ(FlashVariableToVariableCode(57), 35);
    EXPECT_EQ(FlashVariableToVariableCode(61), 37);
}

// The position is the index of the suffix character, not a length: in "2.5k" index 3 is the k,
// giving 2500. An unknown suffix leaves the number as it is, a position past the end means no
// suffix, and a null text gives 0.
TEST(VariablesParse, ValueWithSuffixAtAPosition)
{
    struct Case {
        const char* text;
        int position;
        float value;
    };
    const Case cases[] = {
        {"2.5k", 3, 2500.0f}, {"k", 0, 0.0f},    {"1.5M", 3, 1.5e6f}, {"3G", 1, 3e9f}, {"250m", 3, 0.25f},
        {"12V", 2, 12.0f},    {"abc5", 2, 0.0f}, {"5", 10, 5.0f},     {"", 0, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ParseValueWithSuffix(c.text, c.position), c.value) << c.text;
    EXPECT_FLOAT_EQ(ParseValueWithSuffix(nullptr, 0), 0.0f);
}

// Indexes on either side of the table, -1 and 5, give a blank, just as index 0 does for no prefix.
TEST(VariablesPrefix, LettersOfTheUnitPrefixes)
{
    const char letters[] = {' ', 'k', 'M', 'G', 'T', ' '};
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(PrefixLetter(p), letters[p]) << p;
    EXPECT_EQ(PrefixLetter(-1), ' ');
}

// The frame records one entry per call. The text is cut at 80 characters, and a shorter one passes
// unchanged without filling.
TEST_F(VariablesTest, StatusTextShowsTheFirst80Characters)
{
    SetStatusText(CString('x', 100));
    ASSERT_EQ(frame->astrMessages.size(), 1u);
    EXPECT_EQ(frame->astrMessages[0], CString('x', 80));
    SetStatusText("short");
    EXPECT_EQ(frame->astrMessages.back(), "short");
}

} // namespace
