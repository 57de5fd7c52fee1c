// Numbers to text: prefixes, decimals, fixed-width fields, zero filling.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "HelpersTestFrame.h"
#include "instrument/ValueFormat.h"

namespace {

// One row holds three inputs and the two texts that the formatter returns apart from each other.
// The number carries its own sign; the prefix is one character, a blank where the value stays
// unscaled. Both double-precision tables below use this layout.
struct SiCase {
    double value;
    int decimals;
    // FALSE strips trailing zeros and then a bare point: 12.5 with three decimals gives "+12.5",
    // and 3.0 gives "+3".
    BOOL keepZeros;
    const char* number;
    const char* prefix;
};

// The magnitude picks a power of 1000, the value is divided by it, and only then are the decimals
// rendered: 1234567.0 becomes 1.234567 with M and rounds to "+1.235". As rounding comes last, a
// text can show four integer digits, as "+1000.00" does, so a column for these texts needs room
// for that.
TEST(ValueFormatSiPrefix, ChoosesTheBandBeforeRenderingTheDecimals)
{
    // Negative zero must come out with a plus, although printf with the plus flag would print
    // "-0.00". A request for 99 decimals is limited to six.
    const SiCase cases[] = {
        {0.0, 2, TRUE, "+0.00", " "},
        {0.0, 2, FALSE, "+0", " "},
        {-0.0, 2, TRUE, "+0.00", " "},
        // The band is chosen before rounding.
        {999.999, 2, TRUE, "+1000.00", " "},
        {1000.0, 2, TRUE, "+1.00", "k"},
        {-2500.0, 1, TRUE, "-2.5", "k"},
        // 0 decimals truncates toward zero.
        {2.7, 0, TRUE, "+2", " "},
        {-2.7, 0, TRUE, "-2", " "},
        {1999.0, 0, TRUE, "+1", "k"},
        {0.5, 2, TRUE, "+0.50", " "},
        {1234567.0, 3, TRUE, "+1.235", "M"},
        {5e9, 1, TRUE, "+5.0", "G"},
        {7e12, 2, TRUE, "+7.00", "T"},
        // From 10^15 on the value stays unscaled; no int overflow with 0 decimals.
        {2e15, 2, TRUE, "+2000000000000000.00", " "},
        {2e15, 0, TRUE, "+2000000000000000", " "},
        {1.23456, 4, TRUE, "+1.2346", " "},
        {1.23456, 5, TRUE, "+1.23456", " "},
        {0.25, 99, TRUE, "+0.250000", " "},
        {12.5, 3, FALSE, "+12.5", " "},
        {3.0, 3, FALSE, "+3", " "},
        {1000.0, 0, FALSE, "+1", "k"},
    };
    for (const SiCase& c : cases) {
        // New strings for each row, so output left by the row before cannot satisfy a call that
        // stores nothing.
        CString number, prefix;
        FormatValueSiPrefix(c.value, number, prefix, c.decimals, c.keepZeros);
        EXPECT_EQ(number, c.number) << c.value << " with " << c.decimals;
        EXPECT_EQ(prefix, c.prefix) << c.value;
    }
}

// Below one the value is multiplied by 1000 and marked m: 0.5 gives "+500.00". The band starts at
// a magnitude of 0.001, so -0.001 still belongs to it, while 0.0009 falls under it, stays unscaled
// and rounds away to "+0.00". From one upwards the rows expect the same results as the plain
// variant.
TEST(ValueFormatSiPrefix, MilliVariantHasTheBandBelowOne)
{
    const SiCase cases[] = {
        {0.5, 2, TRUE, "+500.00", "m"},
        {-0.001, 1, TRUE, "-1.0", "m"},
        {0.0009, 2, TRUE, "+0.00", " "},
        {1.5, 2, TRUE, "+1.50", " "},
        {1500.0, 2, TRUE, "+1.50", "k"},
    };
    for (const SiCase& c : cases) {
        CString number, prefix;
        FormatValueSiPrefixMilli(c.value, number, prefix, c.decimals, c.keepZeros);
        EXPECT_EQ(number, c.number) << c.value;
        EXPECT_EQ(prefix, c.prefix) << c.value;
    }
}

// The joined text ends in a blank when no prefix applies, so "230.1" keeps a character in the
// prefix position. The zero stripping works on the number before the prefix is added: 0.25 becomes
// 250.0, then "+250", then "+250m".
TEST(ValueFormatSiPrefix, WithPrefixAppendsThePrefixOrABlank)
{
    // The same string serves three calls in a row, which shows that the functions replace the old
    // content and do not append to it.
    CString text;
    FormatValueWithSiPrefix(230.1, text, 1, TRUE);
    EXPECT_EQ(text, "+230.1 ");
    FormatValueWithSiPrefix(1234.0, text, 3, TRUE);
    EXPECT_EQ(text, "+1.234k");
    FormatValueWithSiPrefixMilli(0.25, text, 1, FALSE);
    EXPECT_EQ(text, "+250m");
}

// The value is first rendered with sign and six decimals, then cut to a number of digits without
// rounding: 230.1 becomes "+230.100000" and five digits leave "230.10". A text that was cut loses
// its sign, even a minus, as -5.5 shows; a text that could not be cut keeps it.
TEST(ValueFormatDigits, CutsTheSixDecimalRenderingAfterTheSign)
{
    struct Case {
        double value;
        // Counts digits only, not the decimal point: 4 yields the five characters of "1.234".
        int digits;
        const char* number;
        const char* prefix;
    };
    const Case cases[] = {
        {1234.5, 4, "1.234", "k"},
        {230.1, 5, "230.10", " "},
        {-5.5, 3, "5.50", " "},
        // The integer part does not fit: the text stays whole.
        {123456.0, 3, "+123.456000", "k"},
        // Fewer than three digits leaves the text as rendered.
        {1234.5, 2, "+1.234500", "k"},
    };
    for (const Case& c : cases) {
        CString number, prefix;
        FormatValueDigits(c.value, number, prefix, c.digits);
        EXPECT_EQ(number, c.number) << c.value << " / " << c.digits;
        EXPECT_EQ(prefix, c.prefix) << c.value;
    }
}

// The float variant differs from the double one in ways a caller sees: an unscaled value has an
// empty prefix instead of a blank, and zero gets a leading blank in place of the plus. The two are
// therefore not interchangeable in fixed layouts.
TEST(ValueFormatFloat, SinglePrecisionVariantSignsAndCuts)
{
    struct Case {
        float value;
        int decimals;
        BOOL keepZeros;
        // Limits the digits, leaving sign and point uncounted: 123.456 with 4 gives "123.4"
        // without a sign and "+123.4" with one. The rest is dropped, not rounded, and 0 means no
        // limit.
        int maxLength;
        BOOL noSign;
        const char* number;
        const char* prefix;
    };
    const Case cases[] = {
        // As the download conversions call it.
        {123.456f, 3, TRUE, 4, TRUE, "123.4", ""},
        {123.456f, 3, TRUE, 4, FALSE, "+123.4", ""},
        {123.456f, 3, TRUE, 0, FALSE, "+123.456", ""},
        {0.0f, 2, FALSE, 0, FALSE, " 0", ""},
        {-2.5f, 1, TRUE, 0, FALSE, "-2.5", ""},
        {1500.0f, 2, TRUE, 0, FALSE, "+1.50", "k"},
        {2.5e6f, 1, TRUE, 0, TRUE, "2.5", "M"},
        // 4, 5 and any other decimals render three.
        {1.23456f, 5, TRUE, 0, FALSE, "+1.235", ""},
        {1.23456f, 9, TRUE, 0, FALSE, "+1.235", ""},
        {2.7f, 0, TRUE, 0, FALSE, "+2", ""},
    };
    for (const Case& c : cases) {
        CString number, prefix;
        FormatFloatSiPrefix(c.value, number, prefix, c.decimals, c.keepZeros, c.maxLength, c.noSign);
        EXPECT_EQ(number, c.number) << c.value;
        EXPECT_EQ(prefix, c.prefix) << c.value;
    }
}

TEST(ValueFormatFixedWidth, BuildsTheInstrumentFieldTruncated)
{
    struct Case {
        double value;
        // Digits on both sides of the point together; the decimals are this count minus the
        // integer digits. Equal counts leave a bare point, as in "42. ", while an integer count of
        // zero or above the total gives an empty text.
        int total;
        int integer;
        char prefix;
        const char* text;
    };
    // Truncation makes tiny scaling errors visible: 0.0125 with m lands just under 12.5 and shows
    // "12.49m". Replacing the float factors by double ones would change such texts.
    const Case cases[] = {
        {1234.5, 5, 3, 'k', "001.23k"},
        {-1234.5, 5, 3, 'k', "001.23k"},
        {0.0, 5, 3, 'k', "000.00k"},
        {230.1, 4, 3, ' ', "230.1 "},
        // Truncated, not rounded.
        {1.239, 3, 1, ' ', "1.23 "},
        // Too many integer digits: the leftmost digits remain.
        {123456.0, 4, 2, ' ', "12.34 "},
        {2.5e6, 4, 1, 'M', "2.500M"},
        {3.2e9, 4, 2, 'G', "03.20G"},
        // The single-precision factors of "T" and "m".
        {5e12, 3, 1, 'T', "5.00T"},
        {0.0125, 4, 2, 'm', "12.49m"},
        {42.0, 2, 2, ' ', "42. "},
        {42.0, 3, 0, ' ', ""},
        {42.0, 2, 3, ' ', ""},
    };
    for (const Case& c : cases) {
        // The old content proves that a refused layout empties the string and does not leave it
        // alone.
        CString text = "junk";
        FormatValueFixedWidth(c.value, text, c.total, c.integer, c.prefix);
        EXPECT_EQ(text, c.text) << c.value << " " << c.total << "/" << c.integer << c.prefix;
    }
}

// The text is reshaped as characters, so nothing is rounded: "3.14159" with three decimals gives
// "0003.141". The integer part is filled with zeros on the left, or cut to its first four digits:
// "12345.6" becomes "1234.60". Zero decimals drop the point too.
TEST(ValueFormatFixedPoint, FourIntegerDigitsAndTheDecimals)
{
    struct Case {
        const char* in;
        int decimals;
        const char* out;
    };
    const Case cases[] = {
        {"12", 0, "0012"},           {"12", 2, "0012.00"},  {"3.14159", 3, "0003.141"},
        {"12345.6", 2, "1234.60"},   {"1.5", 0, "0001"},    {".5", 2, "0000.50"},
        {"7.", 1, "0007.0"},
    };
    for (const Case& c : cases) {
        // Input and result share one string; the function rewrites it in place.
        CString text = c.in;
        FormatFixedPointText(text, c.decimals);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

// The two functions that fill on the right differ only for texts that are too long: "12345" at
// width 4 keeps "1234" in one and the tail "2345" in the other. A width of zero or below gives an
// empty text.
TEST(ValueFormatPadding, BringsTextsToExactWidth)
{
    struct Case {
        void (*pad)(CString&, int);
        const char* in;
        int width;
        const char* out;
    };
    const Case cases[] = {
        {PadLeftWithZeros, "12345", 4, "1234"},  {PadLeftWithZeros, "7", 3, "007"},
        {PadLeftWithZeros, "", 2, "00"},         {PadLeftWithZeros, "12", 0, ""},
        {PadRightWithZeros, "12345", 4, "1234"}, {PadRightWithZeros, "7", 3, "700"},
        {PadRightKeepTail, "12345", 4, "2345"},  {PadRightKeepTail, "7", 3, "700"},
        {PadRightKeepTail, "12", -1, ""},
    };
    for (const Case& c : cases) {
        CString text = c.in;
        c.pad(text, c.width);
        EXPECT_EQ(text, c.out) << c.in << " to " << c.width;
    }
}

// The long value needs more than 32 bits, so this test expects a platform where long has 64. The
// unsigned value is the largest of 32 bits and must not come out as -1.
TEST(ValueFormatIntegers, RenderInTheCLocale)
{
    EXPECT_EQ(IntToString(-5), "-5");
    EXPECT_EQ(IntToString(2147483647), "2147483647");
    EXPECT_EQ(LongToString(1234567890123L), "1234567890123");
    EXPECT_EQ(ULongToString(4294967295UL), "4294967295");
}

// Quantities outside the table map to 0, which is also the code of quantity 0, so the result alone
// does not tell an unknown quantity from a known one.
TEST(ValueFormatEvents, QuantitiesMapToVariableCodes)
{
    const int expected[][2] = {{0, 0},   {3, 3},   {4, 7},   {7, 10}, {8, 27}, {9, 11},
                               {24, 26}, {25, 31}, {26, 0},  {-1, 0}};
    for (const auto& e : expected)
        EXPECT_EQ(EventQuantityToVariableCode(e[0]), e[1]) << e[0];
}

// The value only selects the prefix and is not printed. The event function first maps its quantity
// to a variable code, so 25 shows as C31, while the short-name function takes the code directly.
// The comparison uses the signed value: -5000 gets no prefix.
TEST_F(HelpersTest, PrefixedNamesCountThousands)
{
    EXPECT_EQ(FormatPrefixedEventName(5000.0f, 8), "kAN ");
    EXPECT_EQ(FormatPrefixedEventName(12.0f, 5), "C8");
    EXPECT_EQ(FormatPrefixedEventName(3e9f, 25), "GC31");
    EXPECT_EQ(FormatPrefixedShortName(2.5e6f, 7), "MC7");
    EXPECT_EQ(FormatPrefixedShortName(999.9f, 7), "C7");
    EXPECT_EQ(FormatPrefixedShortName(-5000.0f, 7), "C7");
    EXPECT_EQ(FormatPrefixedShortName(4e12f, 19), "TC19");
    // 10^15 and more are shown unscaled; an infinite value must not hang.
    EXPECT_EQ(FormatPrefixedShortName(2e15f, 19), "C19");
    // Infinity divided by 1000 stays infinity, so a loop that divides until the value is small
    // needs a second limit to end.
    EXPECT_EQ(FormatPrefixedShortName(std::numeric_limits<float>::infinity(), 19), "C19");
}

// The kind selects both formula and decimals: kind 1 gives 2305 * 2 / 10 = 461.0, kind 2 gives
// 12345 * 3 * 4 / 10000 = 14.814. Kind 5 is signed: 200 gives 0.500, but 600 gives -0.500. Kinds 0
// and 7 give an empty text.
TEST_F(HelpersTest, RawSamplesUseTheTransformerConstants)
{
    // The constants 2, 3 and 4 have distinct products (6, 8, 12 and 24), so a wrong choice of
    // factors shows in the result.
    inst->m_fKtv = 2.0f;
    inst->m_fKta = 3.0f;
    inst->m_fKti = 4.0f;
    struct Case {
        double raw;
        int kind;
        const char* text;
    };
    const Case cases[] = {
        {2305, 1, "461.0"},  {12345, 2, "14.814"}, {1e6, 3, "24.000"},  {0, 4, "0.0"},
        {2000, 4, "65.5"},   {200, 5, "0.500"},    {600, 5, "-0.500"}, {400, 5, "1.000"},
        {12345, 6, "2.963"}, {1, 7, ""},           {1, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatRawSample(c.raw, c.kind), c.text) << c.kind << " " << c.raw;
}

// The same raw sample is formatted for different identities, and the result follows the clock:
// 25.17 / 16.78 is 1.5, which turns 65.5 into 98.3. Rows with an empty model are recognised by
// their serial letters, the others by the model name.
TEST_F(HelpersTest, FrequencyClockDependsOnModelAndRelease)
{
    struct Case {
        const char* serial;
        const char* model;
        const char* release;
        const char* text;
    };
    const Case cases[] = {
        {"WAAHBBBBB", "", "1.06", "98.3"},       // KDX 9300 from 1.06: 25.17 MHz
        {"WAAHBBBBB", "", "1.05", "65.5"},       // before: 16.78 MHz
        {"ZAAHBBBBB", "", "2.00", "98.3"},       // KDX 7300
        {"AAAAAAAAA", "KDX 7110", "1.00M", "98.3"}, // release suffix M
        {"AAAAAAAAA", "KDX 520", "1.00M", "65.5"},  // suffix only counts on its models
    };
    for (const Case& c : cases) {
        // The identity lives in the shared record, not in the arguments of the format call, so it
        // must be set first.
        Identify(c.serial, c.model, c.release);
        EXPECT_EQ(FormatRawSample(2000, 4), c.text) << c.serial << " " << c.model << " " << c.release;
    }
}

} // namespace
