// Texts back into numbers, and hexadecimal, decimal and binary texts.
#include <gtest/gtest.h>

#include <cstdint>

#include "HelpersTestFrame.h"
#include "instrument/ValueParse.h"

namespace {

// The first prefix found in search order decides, not the one nearest to the number, and the
// letters after it are ignored: "1.2kWh" gives 1200. A blank inside the text counts as "no
// prefix", so "3 k" is 3. Text without a number gives 0.
TEST(ValueParseScaled, AppliesTheFirstPrefixOfTheSearchOrder)
{
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"1.5k", 1500.0},  {" 2M", 2e6},     {"3 k", 3.0}, // the blank is looked for first
        {"10m", 0.01},     {"1.2kWh", 1200.0}, {"7K", 7000.0}, {"1.5G", 1.5e9}, {"1T", 1e12},
        {"2.5u", 2.5e-6},  {"4n", 4e-9},     {"6p", 6e-12}, {"42", 42.0},     {"-3.5", -3.5},
        {"", 0.0},         {"abc", 0.0},
    };
    for (const Case& c : cases) {
        // A start value that no row expects shows that 0 is really stored for empty or unreadable
        // texts.
        double v = -1.0;
        TextToScaledValue(c.text, &v);
        EXPECT_DOUBLE_EQ(v, c.value) << '"' << c.text << '"';
    }
}

// Stricter than TextToScaledValue: one unknown character makes the whole text 0, so "12V" is 0 and
// not 12, and a dash marker after digits does the same. A blank before the prefix is accepted
// here, so "3 k" is 3000.
TEST(ValueParseSingle, ReadsMarkersAndRefusesStrayCharacters)
{
    struct Case {
        const char* text;
        float value;
    };
    const Case cases[] = {
        {"----", 0.0f},   {"1.5---", 0.0f},   {"12.5", 12.5f},     {"12,5", 0.0f},      {"4.2kV", 4200.0f},
        {"3 k", 3000.0f}, {"-1.5M", -1.5e6f}, {"1.5m", 0.0015f},   {" 7 ", 7.0f},       {"12V", 0.0f},
        {"+2.5", 2.5f},   {"2K", 2000.0f},    {"1G", 1e9f},        {"5u", 5e-6f},       {"", 0.0f},
    };
    for (const Case& c : cases) {
        float v = -1.0f;
        ParseValueText(c.text, &v);
        EXPECT_FLOAT_EQ(v, c.value) << '"' << c.text << '"';
    }
}

// Leading blanks are skipped and reading stops at the first character that does not fit. A result
// of 0 can mean zero, an empty text or no number.
TEST(ValueParseInt, ReadsTheLeadingInteger)
{
    EXPECT_EQ(TextToInt("42"), 42);
    EXPECT_EQ(TextToInt(" -7x"), -7);
    EXPECT_EQ(TextToInt("03"), 3);
    EXPECT_EQ(TextToInt("abc"), 0);
    EXPECT_EQ(TextToInt(""), 0);
}

// The format works as in scanf: "1A" with %X is 1 * 16 + 10 = 26. On failure the target is set to
// 0 and does not keep its old value of 1234.
TEST(ValueParseScan, StoresZeroForEmptyMarkedOrUnreadableTexts)
{
    struct Case {
        const char* text;
        const char* format;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"", "%X", 0}, {"----", "%X", 0}, {"1A", "%X", 26}, {"zz", "%d", 0}, {"-12", "%d", -12},
    };
    for (const Case& c : cases) {
        std::int32_t v = 1234;
        ScanValueText(c.text, c.format, &v);
        EXPECT_EQ(v, c.expected) << '"' << c.text << '"';
    }
    // The type behind the pointer must match the conversion, a float for %f and a 32-bit integer
    // for %d and %X.
    float f = 0.0f;
    ScanValueText("12.5", "%f", &f);
    EXPECT_FLOAT_EQ(f, 12.5f);
}

// From the sign bit up, a constant is subtracted: "FFFE" gives 65534 - 65535 = -1 in the first
// reader, while the second gives 32768 - 65536 = -32768 for "8000". Using one in place of the
// other shifts negative readings by one.
TEST(ValueParseHex, SignedReadersDifferInTheValueSubtracted)
{
    struct Case {
        float (*read)(CString);
        const char* text;
        float value;
    };
    const Case cases[] = {
        // The ones'-complement field: 65535 is subtracted.
        {HexTextToSigned16, "FFFF", 0.0f},
        {HexTextToSigned16, "FFFE", -1.0f},
        {HexTextToSigned16, "8000", -32767.0f},
        {HexTextToSigned16, "7FFF", 32767.0f},
        {HexTextToSigned16, "----", 0.0f},
        {HexTextToInt16, "FFFF", -1.0f},
        {HexTextToInt16, "8000", -32768.0f},
        {HexTextToInt16, "0001", 1.0f},
        {HexTextToInt8, "FF", -1.0f},
        {HexTextToInt8, "80", -128.0f},
        {HexTextToInt8, "7F", 127.0f},
        {HexTextToInt8, "", 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.read(c.text), c.value) << c.text;
}

// The text is read as an unsigned number: "0001FFFF" is 65536 + 65535 = 131071. A width above zero
// then fills with zeros on the left or keeps the first digits: 0x123456 is 1193046, and width 2
// leaves "11". In the 5-digit row only 2345 is converted, 9029.
TEST(ValueParseHex, DecimalTextOfThirtyTwoBitCounters)
{
    struct Case {
        const char* text;
        int width;
        const char* out;
    };
    const Case cases[] = {
        {"0001FFFF", 0, "131071"},
        {"FFFFFFFF", 0, "4294967295"},
        {"01FFFF", 0, "131071"},
        {"FFFF", 0, "65535"},
        {"1234", 6, "004660"},
        {"", 0, "0"},
        {"----", 0, "0"},
        {"12345", 0, "9029"}, // a 5-digit text loses its first digit
        {"0C", 2, "12"},
        {"5", 2, "05"},
        {"123456", 2, "11"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexToDecimalText(c.text, c.width), c.out) << c.text;
}

// Each pair of hex digits is one byte in the order year, month, day, hour, minute, second: 0C 03
// 1F is 12, 3, 31 and prints with the day first. A tab separates date and time.
TEST(ValueParseHex, TimestampWithInjectedSeparators)
{
    EXPECT_EQ(HexTimestampToText("0C031F173B00", '/', ':'), "31/03/12\t23:59:00");
    EXPECT_EQ(HexTimestampToText("0C031F173B00", '.', '-'), "31.03.12\t23-59-00");
    // Without a main frame the defaults apply.
    EXPECT_EQ(HexTimestampToText("0C031F173B00"), "31/03/12\t23:59:00");
}

// The call without separators asks the main frame for them at run time, so the same text prints
// differently once the frame changes.
TEST_F(HelpersTest, TimestampTakesTheFrameSeparators)
{
    frame->m_chDateSep = '.';
    frame->m_chTimeSep = '-';
    EXPECT_EQ(HexTimestampToText("0C031F173B00"), "31.03.12\t23-59-00");
}

// An empty text passes, so callers that need a number must test for that themselves. The explicit
// length 3 keeps the NUL in the string, and the literal is split because "\02" would be read as a
// single octal escape.
TEST(ValueParseChars, ValueCharactersAndExtras)
{
    EXPECT_TRUE(ContainsOnlyValueChars("12.5k", ""));
    EXPECT_TRUE(ContainsOnlyValueChars("", ""));
    EXPECT_TRUE(ContainsOnlyValueChars("-1A2F G", ""));
    EXPECT_FALSE(ContainsOnlyValueChars("12,5", ""));
    EXPECT_TRUE(ContainsOnlyValueChars("12,5", ","));
    EXPECT_FALSE(ContainsOnlyValueChars("1m", ""));
    // An embedded NUL is not a value character.
    EXPECT_FALSE(ContainsOnlyValueChars(CString(std::string("1\0" "2", 3)), ""));
}

TEST(ValueParseBinary, HexDigitsAndFourBitTexts)
{
    const char* const pairs[][2] = {{"0", "0000"}, {"5", "0101"}, {"A", "1010"}, {"F", "1111"}, {"9", "1001"}};
    // Both directions are checked with the same pair, so the two functions must stay inverse to
    // each other.
    for (const auto& p : pairs) {
        EXPECT_EQ(HexDigitToBinaryText(p[0]), p[1]);
        EXPECT_EQ(BinaryTextToHexDigit(p[1]), p[0]);
    }
    // Only the first character is converted, and lower-case digits are refused. The refusal "0"
    // has one character where a valid result has four, so it can be told apart; in the opposite
    // direction "0" is also the valid answer for "0000".
    EXPECT_EQ(HexDigitToBinaryText("5X"), "0101");
    EXPECT_EQ(HexDigitToBinaryText("a"), "0");
    EXPECT_EQ(HexDigitToBinaryText(""), "0");
    EXPECT_EQ(BinaryTextToHexDigit("2"), "0");
    EXPECT_EQ(BinaryTextToHexDigit("10101"), "0");
    EXPECT_EQ(BinaryTextToHexDigit("0201"), "0");
    EXPECT_EQ(BinaryTextToHexDigit(""), "0");
}

} // namespace
