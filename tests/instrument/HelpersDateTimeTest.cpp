// Date and time texts, repair, input filters, instrument order, profile moments.
#include <gtest/gtest.h>

#include <climits>

#include "HelpersTestFrame.h"
#include "instrument/DateTimeText.h"
#include "platform/Profile.h"

namespace {

TEST(DateTimeFormat, TwoDigitFieldsWithTheSeparator)
{
    CTime t(2012, 3, 31, 23, 59, 7);
    EXPECT_EQ(FormatDateDMY(&t, '/'), "31/03/12");
    // The optional third argument replaces the year of the moment, so 7 prints as "07" instead of
    // "12".
    EXPECT_EQ(FormatDateDMY(&t, '.', 7), "31.03.07");
    EXPECT_EQ(FormatTimeHMS(&t, ':'), "23:59:07");
    EXPECT_EQ(FormatDateDMY(nullptr, '/'), "");
    // 64-bit times: dates after 2038 work.
    CTime late(2040, 2, 29, 12, 0, 0);
    EXPECT_EQ(FormatDateDMY(&late, '/'), "29/02/40");
    EXPECT_EQ(FormatTimeHMS(&late, ':'), "12:00:00");
}

// Only a day exactly one past the month's end moves. In year 12, a leap year, 30 February becomes
// 1 March; in year 13 it is two past the end and stays. December 32 stays too, as the year is not
// changed, and so do months outside 1 to 12.
TEST(DateTimeRollOver, MovesOnlyTheDayOnePastTheEnd)
{
    struct Case {
        int year, month, day;
        int outMonth, outDay;
    };
    const Case cases[] = {
        {12, 2, 30, 3, 1}, {13, 2, 30, 2, 30}, {13, 2, 29, 3, 1}, {0, 2, 30, 3, 1},  {12, 12, 32, 12, 32},
        {12, 4, 35, 4, 35}, {12, 4, 31, 5, 1}, {12, 1, 32, 2, 1}, {12, 11, 31, 12, 1}, {12, 1, 31, 1, 31},
        {12, 0, 32, 0, 32}, {12, 13, 1, 13, 1},
    };
    for (const Case& c : cases) {
        int month = c.month, day = c.day;
        RollOverMonthEnd(c.year, month, day);
        EXPECT_EQ(month, c.outMonth) << c.year << "/" << c.month << "/" << c.day;
        EXPECT_EQ(day, c.outDay) << c.year << "/" << c.month << "/" << c.day;
    }
}

TEST(DateTimeFields, RollOverAndNormaliseCopies)
{
    // The roll-over runs before formatting: 30 February of year 12 prints as 1 March.
    EXPECT_EQ(FormatDateFields(12, 2, 30, '/'), "01/03/12");
    EXPECT_EQ(FormatDateFields(5, 1, 9, '-'), "09-01-05");
    // A longer year keeps its first two characters.
    EXPECT_EQ(FormatDateFields(2012, 5, 7, '.'), "07.05.20");
    EXPECT_EQ(FormatTimeFields(24, 60, 59, ':'), "00:00:59");
    EXPECT_EQ(FormatTimeFields(7, 5, 3, '.'), "07.05.03");
}

// The return value is the refused year, or -1 if the year was kept; a year of -1 also returns -1,
// though it is replaced. With a current date after 2000, 0 to 37 become 2000 to 2037, and 38 or a
// four-digit year gives way to the current year. A bad month or day takes the current one, so 5/40
// becomes 5/15.
TEST(DateTimeNormalize, YearsAfterTwoThousand)
{
    CTime now(2025, 6, 15, 12, 0, 0);
    struct Case {
        int year, month, day;
        int result;
        int outYear, outMonth, outDay;
    };
    const Case cases[] = {
        {38, 1, 1, 38, 2025, 1, 1},
        {12, 5, 6, -1, 2012, 5, 6},
        {0, 13, 0, -1, 2000, 6, 15},
        {37, 12, 31, -1, 2037, 12, 31},
        {2012, 5, 6, 2012, 2025, 5, 6},
        {-1, 5, 40, -1, 2025, 5, 15},
        {-1, 5, 32, -1, 2025, 6, 1}, // the roll-over comes first
        {12, 2, 30, -1, 2012, 3, 1},
    };
    for (const Case& c : cases) {
        int y = c.year, m = c.month, d = c.day;
        EXPECT_EQ(NormalizeDate(y, m, d, now), c.result) << c.year;
        EXPECT_EQ(y, c.outYear) << c.year;
        EXPECT_EQ(m, c.outMonth) << c.year;
        EXPECT_EQ(d, c.outDay) << c.year;
    }
}

// With a current date in 1999, two-digit years land in the 1900s: 70 and 85 are kept, while 50 is
// refused and replaced by 1999.
TEST(DateTimeNormalize, YearsBeforeTwoThousand)
{
    CTime now(1999, 6, 15, 12, 0, 0);
    struct Case {
        int year;
        int result;
        int outYear;
    };
    const Case cases[] = {{85, -1, 1985}, {70, -1, 1970}, {50, 50, 1999}, {150, 150, 1999}, {-3, -3, 1999}};
    for (const Case& c : cases) {
        int y = c.year, m = 1, d = 1;
        EXPECT_EQ(NormalizeDate(y, m, d, now), c.result) << c.year;
        EXPECT_EQ(y, c.outYear) << c.year;
    }
}

TEST(DateTimeNormalize, UsesTheCurrentDate)
{
    // 38 is the first year past the accepted range, so the fallback to the system clock becomes
    // visible.
    int y = 38, m = 1, d = 1;
    EXPECT_EQ(NormalizeDate(y, m, d), 38);
    EXPECT_EQ(y, CTime::GetCurrentTime().GetYear());
}

// The result is true when at least one field was reset. Each field is judged alone, so the valid
// 59 seconds survive beside a bad hour and minute.
TEST(DateTimeNormalize, TimeFieldsOutOfRangeBecomeZero)
{
    int h = 24, m = 60, s = 59;
    EXPECT_TRUE(NormalizeTime(h, m, s));
    EXPECT_EQ(h, 0);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(s, 59);
    h = 23, m = 59, s = 59;
    EXPECT_FALSE(NormalizeTime(h, m, s));
    h = -1, m = 5, s = 60;
    EXPECT_TRUE(NormalizeTime(h, m, s));
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 0);
}

TEST_F(HelpersTest, DurationInWords)
{
    // Words as the language pack gives them: "d", " h ", " min".
    EXPECT_EQ(FormatMinutesAsDuration(1441), "1d1 min");
    // Zero has no part to print and gets dashes; in the other cases parts that are zero are left
    // out, as the hours are in 1441 = 1440 + 1.
    EXPECT_EQ(FormatMinutesAsDuration(0), "---");
    EXPECT_EQ(FormatMinutesAsDuration(61), "1 h 1 min");
    EXPECT_EQ(FormatMinutesAsDuration(1500), "1d1 h ");
    EXPECT_EQ(FormatMinutesAsDuration(59), "59 min");
    // The largest unsigned value guards against signed arithmetic: 4294967295 is 2982616 days of
    // 1440 minutes plus 255 minutes, which is 4 h 15 min.
    EXPECT_EQ(FormatMinutesAsDuration(UINT_MAX), "2982616d4 h 15 min");
}

// The filters edit the text in place, either keeping it whole or emptying it. Minutes and seconds
// let 60 through, although NormalizeTime resets it to 0. Day and month refuse zero, while the year
// accepts "00". A longer text such as "123" passes the hour filter despite exceeding 23.
TEST(DateTimeFilters, EmptyTextsThatCannotBeAField)
{
    struct Case {
        void (*filter)(CString&);
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {FilterHourText, "5", "5"},     {FilterHourText, "23", "23"},   {FilterHourText, "24", ""},
        {FilterHourText, "2a", ""},     {FilterHourText, " 5", ""},     {FilterHourText, "123", "123"},
        {FilterHourText, "", ""},       {FilterHourText, "1 2 3", "1 2 3"}, {FilterHourText, "1:00", ""},
        {FilterMinuteText, "60", "60"}, {FilterMinuteText, "61", ""},   {FilterMinuteText, "59", "59"},
        {FilterSecondText, "60", "60"}, {FilterSecondText, "70", ""},   {FilterSecondText, "0", "0"},
        {FilterDayText, "0", ""},       {FilterDayText, "1", "1"},      {FilterDayText, "00", ""},
        {FilterDayText, "31", "31"},    {FilterDayText, "32", ""},      {FilterMonthText, "12", "12"},
        {FilterMonthText, "13", ""},    {FilterMonthText, "0", ""},     {FilterMonthText, "09", "09"},
        {FilterYearText, "00", "00"},   {FilterYearText, "99", "99"},   {FilterYearText, "-1", ""},
        {FilterYearText, "5", "5"},
    };
    for (const Case& c : cases) {
        CString text = c.in;
        c.filter(text);
        EXPECT_EQ(text, c.out) << '"' << c.in << '"';
    }
}

TEST(DateTimeProfile, MomentsAfter2038AsHiAndLoKeys)
{
    CTime t(2040, 1, 1, 0, 0, 0);
    WriteProfileTime("RAM SETUP", "Energy", &t);
    // The default of -1 tells a missing key from a stored zero.
    int hi = GetProfileInt("RAM SETUP", "EnergyTimeHi", -1);
    int lo = GetProfileInt("RAM SETUP", "EnergyTimeLo", -1);
    EXPECT_EQ(hi, static_cast<int>(t.GetTime() >> 16));
    EXPECT_GE(lo, 0);
    EXPECT_LE(lo, 0xFFFF);
    // The high part is widened before multiplying, because the product for a 2040 date no longer
    // fits a 32-bit int.
    EXPECT_EQ(static_cast<std::int64_t>(hi) * 65536 + lo, t.GetTime());

    // Clearing stores zeros rather than removing the keys; otherwise the reads below would return
    // their default of -1.
    ClearProfileTime("RAM SETUP", "Energy");
    EXPECT_EQ(GetProfileInt("RAM SETUP", "EnergyTimeHi", -1), 0);
    EXPECT_EQ(GetProfileInt("RAM SETUP", "EnergyTimeLo", -1), 0);
}

// The input is day, month, year. Formats 0 to 2 reorder it and pad each number to two digits, so
// month 3 becomes "03"; an unknown format leaves even the separators alone.
TEST_F(HelpersTest, DatesInTheInstrumentOrder)
{
    struct Case {
        int format;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {0, "31/3/12", "31-03-12"},
        {1, "31/3/12", "03-12-31"}, // month, year, day
        {2, "31/3/12", "12-03-31"},
        {5, "31/3/12", "31/3/12"},
        {1, "31/03", "31-03"}, // fewer than three numbers: separators only
    };
    for (const Case& c : cases) {
        inst->m_nDateFormat = c.format;
        CString text = c.in;
        FormatDateForInstrument(text, '-');
        EXPECT_EQ(text, c.out) << c.format << " " << c.in;
    }
}

// The result is day, month, year with slashes. An unknown format gives all zeros, and a missing
// number becomes "00": in format 1, "3/12" supplies month and year but no day.
TEST_F(HelpersTest, DatesBackFromTheInstrumentOrder)
{
    struct Case {
        int format;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {0, "31/03/12", "31/03/12"}, {1, "03/12/31", "31/03/12"}, {2, "12/03/31", "31/03/12"},
        {7, "31/03/12", "00/00/00"}, {1, "3/12", "00/03/12"},
    };
    for (const Case& c : cases) {
        inst->m_nDateFormat = c.format;
        CString text = c.in;
        DateFromInstrumentOrder(text);
        EXPECT_EQ(text, c.out) << c.format << " " << c.in;
    }
}

// Format 0 pads the fields and adds two trailing spaces. Format 1 uses the 12-hour clock, where
// hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 01 PM. A text without seconds or an unknown
// format comes back unchanged.
TEST_F(HelpersTest, TimesInTheInstrumentFormat)
{
    struct Case {
        int format;
        const char* in;
        char sep;
        const char* out;
    };
    const Case cases[] = {
        {0, "7:5:3", ':', "07:05:03  "},     {1, "0:05:00", ':', "12:05:00 AM"}, {1, "12:00:00", ':', "12:00:00 PM"},
        {1, "13:30:00", ':', "01:30:00 PM"}, {1, "11:59:59", ':', "11:59:59 AM"}, {1, "0:05:00", '.', "12.05.00 AM"},
        {1, "12:00", ':', "12:00"},          {3, "12:00:00", ':', "12:00:00"},
    };
    for (const Case& c : cases) {
        inst->m_nTimeFormat = c.format;
        CString text = c.in;
        FormatTimeForInstrument(text, c.sep);
        EXPECT_EQ(text, c.out) << c.format << " " << c.in;
    }
}

TEST(DateTimeCompare, StrictlyEarlierMoments)
{
    // The larger units must decide first: day 31 and hour 23 exceed day 1 and hour 0, yet March
    // precedes April. Equal moments are not earlier.
    EXPECT_TRUE(IsDateTimeBefore("12", "3", "31", "23", "59", "59", "12", "4", "1", "0", "0", "0"));
    EXPECT_FALSE(IsDateTimeBefore("12", "4", "1", "0", "0", "0", "12", "3", "31", "23", "59", "59"));
    EXPECT_FALSE(IsDateTimeBefore("12", "4", "1", "0", "0", "0", "12", "4", "1", "0", "0", "0"));
    EXPECT_TRUE(IsDateTimeBefore("36", "12", "31", "23", "59", "59", "37", "1", "1", "0", "0", "0"));
    // 12/2/30 rolls over to 1 March before the comparison.
    EXPECT_FALSE(IsDateTimeBefore("12", "3", "1", "0", "0", "0", "12", "2", "30", "0", "0", "0"));
    // 2012 is a leap year, so 29 February is real and lies one day before the rolled-over 1 March.
    EXPECT_TRUE(IsDateTimeBefore("12", "2", "29", "0", "0", "0", "12", "2", "30", "0", "0", "0"));
}

} // namespace
