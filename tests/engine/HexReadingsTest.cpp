// Modbus reading fields into value texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/HexReadings.h"

namespace {

// The 16-digit field of a signed magnitude.
std::string Field(int64_t signedMagnitude)
{
    // The sign goes into bit 63 and the absolute value into the bits below, so this is not two's
    // complement: -1234 becomes 80000000000004D2. INT64_MIN must not be passed, because its
    // negation overflows.
    uint64_t u = signedMagnitude < 0 ? (uint64_t {1} << 63) | static_cast<uint64_t>(-signedMagnitude)
                                     : static_cast<uint64_t>(signedMagnitude);
    // Sixteen digits plus the terminating zero; a shorter buffer would make snprintf drop the last
    // digits.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(u));
    return hex;
}

TEST(HexReadings, DisplayTextsOfTheWorkedExamples)
{
    struct Case {
        std::string field;
        int scale;
        const char* si;
        // Seven characters in each row: the sign, five places for digits and point, then the
        // factor letter or a blank. Surplus decimals are cut, not rounded, so 123.456 shows as
        // "+123.4 ".
        const char* display;
    } cases[] = {
        {Field(0), 3, "+0.000 ", "+0.000 "},
        {Field(1234), 3, "+1.234 ", "+1.234 "},
        {Field(-1234), 3, "-1.234 ", "-1.234 "},
        {Field(5000), 3, "+5.000 ", "+5.000 "},
        {Field(12500), 3, "+12.500 ", "+12.50 "},
        {Field(123456), 3, "+123.456 ", "+123.4 "},
        {Field(1234600), 3, "+1.235k", "+1.235k"},
        {Field(-1234567000), 3, "-1.235M", "-1.235M"},
        {Field(235), 2, "+23.500 ", "+23.50 "},
        {"80000000000004D2", 3, "-1.234 ", "-1.234 "},
        {"7FFFFFFFFFFFFFFF", 3, nullptr, "+92233 "},
        {Field(999999600), 3, "+1000.000k", "+1000.k"},
        {Field(1000000000000000), 3, "+1.000T", "+1.000T"}, // 10^12: keeps its factor
        {Field(2500000000000000), 1, "+250.000T", "+250.0T"},
    };
    for (const Case& c : cases) {
        // A null SI text limits the row to its display text.
        if (c.si)
            EXPECT_EQ(HexReadingToSiText(c.field.c_str(), c.scale), c.si) << c.field;
        EXPECT_EQ(HexReadingToDisplayText(c.field.c_str(), c.scale), c.display) << c.field;
    }
}

TEST(HexReadings, HexTextToUInt64KeepsTheLastSixteenDigits)
{
    EXPECT_EQ(HexTextToUInt64(""), 0u);
    EXPECT_EQ(HexTextToUInt64("FFFFFFFFFFFFFFFF"), UINT64_MAX);
    // Seventeen digits: the leading 1 falls away and 2 remains.
    EXPECT_EQ(HexTextToUInt64("1" "0000000000000002"), 2u);
    EXPECT_EQ(HexTextToUInt64("00000000000004D2"), 1234u);
}

} // namespace
