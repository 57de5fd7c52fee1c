// Packed dates, harmonic numbers and memory full scales.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "instrument/StampGate.h"
#include "ConvertFixture.h"
#include "download/ConvertCommon.h"
#include "download/ConvertUtils.h"

namespace {

using ConvertUtilsTest = ConvertTest;

// Checks the number and date conversions against values worked out by hand and against independent
// implementations: Python's calendar and the C library's own formatting. The fixture-based tests
// share the instrument and frame objects, so what a test sets there, or an earlier conversion
// leaves behind, decides the later results. The field-writer tests need no instrument; they append
// to text that already holds something, or write into a guarded buffer, so that a lost prefix or
// an overrun shows as well as a wrong digit.
TEST_F(ConvertUtilsTest, PackedDatesReadDayMonthYear)
{
    // Four hex digits hold the year above the low eleven bits and the day of the year within them.
    // 203C is year 4, day 60: January takes 31, which leaves 29 February. 183C has the same day 60
    // in common year 3 and lands on 1 March. Day 0, as in 6000, is not refused and prints as day
    // 00 of January.
    struct Case {
        const char* packed;
        const char* text;
    } cases[] = {
        {"0801", "01/01/01"}, {"003C", "29/02/00"}, {"203C", "29/02/04"}, {"183C", "01/03/03"},
        {"216E", "31/12/04"}, {"F96D", "31/12/31"}, {"6000", "00/01/12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackedDateToText(c.packed, '/'), c.text) << c.packed;
    EXPECT_EQ(PackedDateToText("0801", '.'), "01.01.01");
    frame->m_chDateSep = '-';
    frame->m_chTimeSep = ':';
    // Without a second argument the separator comes from the frame's date setting. The time
    // separator differs, so taking the wrong one would show.
    EXPECT_EQ(PackedDateToText("0801"), "01-01-01");
}

TEST_F(ConvertUtilsTest, FebruaryKeepsTheLastConvertedYear)
{
    PackedDateToText("203C", '/');
    // Months count from 0, so 1 is February. The year passed in does not decide its length: the
    // previous conversion was in leap year 4, so even 2003 gets 29 days, until a date of a common
    // year is converted.
    EXPECT_EQ(DaysInMonth(2003, 1), 29);
    PackedDateToText("183C", '/');
    EXPECT_EQ(DaysInMonth(2004, 1), 28);
}

TEST_F(ConvertUtilsTest, DaysPastTheYearStayInDecember)
{
    // 2001 has 365 days: day 366 and the largest day number both stay in
    // December instead of walking past the month table.
    EXPECT_EQ(PackedDateToText("096E", '/'), "32/12/01");
    // 0FFF is year 1 and day 2047. The eleven months before December take 334 days, which leaves
    // 1713, printed in full rather than cut to two digits.
    EXPECT_EQ(PackedDateToText("0FFF", '/'), "1713/12/01");
}

TEST_F(ConvertUtilsTest, EveryValidPackedDateMatchesTheCalendar)
{
    // The calendar of an independent implementation.
    std::FILE* p = popen("python3 -c \"\n"
                         "from datetime import date, timedelta\n"
                         "for y in range(32):\n"
                         "  n = 366 if (2000+y) % 4 == 0 else 365\n"
                         "  for d in range(1, n+1):\n"
                         "    t = date(2000+y,1,1)+timedelta(d-1)\n"
                         "    print('%04X %02d/%02d/%02d' % ((y<<11)|d, t.day, t.month, t.year-2000))\n"
                         "\"",
                         "r");
    ASSERT_NE(p, nullptr);
    char line[64];
    int count = 0;
    while (std::fgets(line, sizeof line, p)) {
        std::string text(line);
        ASSERT_GE(text.size(), 13u);
        // A line reads like "203C 29/02/04": the packed text is the first four characters and the
        // date the eight after the blank.
        ASSERT_EQ(PackedDateToText(CString(text.substr(0, 4)), '/'), CString(text.substr(5, 8))) << text;
        ++count;
    }
    pclose(p);
    // popen gives a stream even when the shell finds no python3, and the loop would then compare
    // nothing. The count rules that out: 32 years of 365 days plus the 8 leap days of 2000 to
    // 2028.
    EXPECT_EQ(count, 32 * 365 + 8);
}

TEST_F(ConvertUtilsTest, HarmonicNumbersSplitIntoGroupAndOrder)
{
    // On the KDX 9300 six groups of 31 start at 64: 249 is 185 past the start, group 126 and index
    // 30, and 250 passes through unchanged. On the KDX 526 groups start at 257 and lie 51 apart
    // but hold 50, so 307 belongs to none and 308 opens group 122. The KDX 520 changes from the
    // first layout to the second between releases 2.00 and 2.10.
    struct Case {
        const char* model;
        const char* release;
        int number, group, index;
    } cases[] = {
        {"KDX 9300", "2.00", 64, 121, 0},  {"KDX 9300", "2.00", 94, 121, 30}, {"KDX 9300", "2.00", 95, 122, 0},
        {"KDX 9300", "2.00", 249, 126, 30}, {"KDX 9300", "2.00", 250, 250, 0}, {"KDX 526", "1.30", 257, 121, 0},
        {"KDX 526", "1.30", 306, 121, 49}, {"KDX 526", "1.30", 307, 307, 0}, {"KDX 526", "1.30", 561, 126, 49},
        {"KDX 526", "1.30", 562, 562, 0},  {"KDX 520", "2.00", 64, 121, 0},   {"KDX 520", "2.10", 64, 64, 0},
        {"KDX 520", "2.10", 308, 122, 0},
    };
    for (const Case& c : cases) {
        Identify("XAAX00000", c.model, c.release);
        // The split overwrites its argument with the group, so it gets a copy and the case keeps
        // the original for the messages.
        int number = c.number;
        EXPECT_EQ(SplitHarmonicVariableNumber(&number), c.index) << c.model << " " << c.number;
        EXPECT_EQ(number, c.group) << c.model << " " << c.number;
    }
}

TEST_F(ConvertUtilsTest, MemoryFullScales)
{
    inst->m_fKta = 100.0f;
    inst->m_fKtv = 2.0f;
    inst->m_fMsv3 = 400.0f;
    inst->m_fMsv = 230.0f;
    inst->m_fMsa = 5.0f;
    inst->m_fMsw3 = 3000.0f;
    inst->m_fMsw = 1000.0f;
    inst->m_fFsPowerFactor = 1.5f;
    // Full scales are nominal values times the transformer ratios: 400 x 2 for a voltage, 5 x 100
    // for a current, 3000 x 2 x 100 for a power.
    EXPECT_FLOAT_EQ(GetMemoryFullScale(0), 800.0f);
    EXPECT_FLOAT_EQ(GetMemoryFullScale(2), 460.0f);
    EXPECT_FLOAT_EQ(GetMemoryFullScale(94), 500.0f);
    EXPECT_FLOAT_EQ(GetMemoryFullScale(51), 1.5f);
    EXPECT_FLOAT_EQ(GetMemoryFullScale(93), 600000.0f);
    EXPECT_FLOAT_EQ(GetMemoryFullScale(26), 200000.0f);
    EXPECT_FLOAT_EQ(GetMemoryFullScale(31), 1.0f);
    EXPECT_FLOAT_EQ(GetMemoryFullScale(27), 100.0f);
    EXPECT_FLOAT_EQ(GetMemoryFullScale(241), 0.2f);
    EXPECT_FLOAT_EQ(GetMemoryFullScale(-1), 100.0f);
    EXPECT_FLOAT_EQ(GetMemoryFullScale(300), 100.0f);
}

} // namespace

namespace {

TEST(ConvertFieldsTest, HexTimeStampsPassTheGateAndAreWrittenTwoDigitsEach)
{
    const struct {
        const char* raw;
        char dateSep, timeSep;
        const char* text; // nullptr: no date and time, left out
    } cases[] = {
        {"070315091E2D", '/', ':', "21/03/07\t09:30:45"},
        {"630C1F173B3B", '.', '-', "31.12.99\t23-59-59"},
        // An empty record stands as it is.
        {"000000000000", '/', ':', "00/00/00\t00:00:00"},
        // Year 255, month 100 and hour 10 past 99; pairs that are no hex number.
        {"FF6405000A63", '.', '-', nullptr},
        {"1Z03Z5000000", '/', ':', nullptr},
    };
    // Reading the counter also clears it, so rejects counted by earlier tests do not reach the
    // total checked at the end.
    StampGate::TakeLeftOut();
    for (const auto& c : cases) {
        const std::optional<GatedStamp> stamp = StampGate::PassHex(c.raw);
        ASSERT_EQ(stamp.has_value(), c.text != nullptr) << c.raw;
        if (!stamp)
            continue;
        std::string out = "x";
        AppendStampDateTime(out, *stamp, StampStyle {c.dateSep, c.timeSep});
        EXPECT_EQ(out, std::string("x") + c.text) << c.raw;
    }
    EXPECT_EQ(StampGate::TakeLeftOut(), 2);
}

TEST(ConvertFieldsTest, ZeroFilledIntegersMatchTheCLibrary)
{
    std::vector<unsigned long long> values = {0, 1, 9, 10, 99, 100, 999, 1000, 9999999, 99999999, 100000000,
        100000001, 123456789, 4294967295ULL, 4294967296ULL, 9999999999999999ULL, 10000000000000000ULL,
        1844674407370955161ULL, 18446744073709551615ULL};
    // The last power used is 10^18. The next step, 10^19, still fits in 64 bits and ends the loop,
    // so the product never wraps.
    for (unsigned long long p = 10; p < 10000000000000000000ULL; p *= 10) {
        values.push_back(p - 1);
        values.push_back(p);
        values.push_back(p + 7);
    }
    for (unsigned long long v : values)
        for (int width : {0, 1, 2, 4, 9, 13, 17, 20, 21, 25}) {
            const CString expected = FormatC("%0*llu", width, v);
            // The writer may use its room (20 characters, or the width) as scratch, not more.
            char text[40];
            std::memset(text, '#', sizeof text);
            char* start = text + 4;
            char* end = PutZeroFilled(start, v, width);
            ASSERT_EQ(std::string(start, static_cast<size_t>(end - start)), expected.str()) << v << " in " << width;
            EXPECT_EQ(std::string(text, 4), "####") << "written ahead of the room";
            // The largest value has 20 digits, so the room is 20 even for a smaller width. At
            // width 25, 4 marks before and 11 after it must survive.
            const size_t room = static_cast<size_t>(std::max(width, 20));
            EXPECT_EQ(std::string(start + room, text + sizeof text), std::string(sizeof text - 4 - room, '#'))
                << "written past the room: " << v << " in " << width;
            std::string appended = "x";
            AppendZeroFilled(appended, v, width);
            ASSERT_EQ(appended, "x" + expected.str()) << v << " in " << width;
        }
}

TEST(ConvertFieldsTest, FixedPointTextsMatchTheCLibrary)
{
    std::vector<double> values = {0.0,     -0.0,     0.5,      1.5,      2.5,     12.125,   12.135,  -0.001,
                                  -2457.6, 0.075,    200.0,    1234.6,   12.346,  9.995,    1e14,    123456789.125,
                                  1e300,   -1e-300,  4938.4,   0.0049999, 0.005,  2032.0,   -0.075,  65535.0 / 3,
                                  9.95,    99.5,     -999.95,  0.95,     999999999999999.0, 99999999999999.95,
                                  4294967296.5, 1844674407370955.0};
    unsigned seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        // A fixed seed and unsigned wrap-around give the same values on every run. Dividing by 8
        // yields exact binary fractions, which end in true rounding ties; dividing by 1000 mostly
        // yields values just beside a tie.
        seed = seed * 1103515245u + 12345u;
        double v = static_cast<double>(seed % 100000000u) / ((i % 7 == 0) ? 8.0 : 1000.0) * ((i & 1) ? -1 : 1);
        values.push_back(v);
    }
    for (double v : values)
        for (int d = 0; d <= 8; ++d) {
            // The C library's rendering in the "C" locale.
            CString expected = FormatC("%.*f", d, v);
            std::string text;
            AppendFixed(text, v, d);
            ASSERT_EQ(text, expected.str()) << v << " with " << d;
            char bare[kFixedTextMax];
            // The bare writer is read by its returned length, not by a terminator. The longest
            // case, 1e300 with 8 decimals, takes 310 characters.
            ASSERT_EQ(std::string(bare, static_cast<size_t>(FormatFixed(bare, v, d))), expected.str()) << v << " with " << d;
        }
    std::string padded;
    AppendFixed(padded, 2.0, 2, 5);
    EXPECT_EQ(padded, " 2.00");
}

} // namespace
