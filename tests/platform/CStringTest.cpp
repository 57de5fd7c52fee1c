/*
 * Checks the string, number, time and language-text helpers against fixed results. The string
 * tests edit one object step by step, so each check depends on the edits before it and their order
 * matters. Positions out of range must give a clamped or empty result, and text that cannot be
 * filled in must come back unchanged.
 */
#include <gtest/gtest.h>

#include "platform/CString.h"
#include "platform/CTime.h"

TEST(CString, ClampsOutOfRangeArguments)
{
    CString s("ABCDEF");
    EXPECT_EQ(s.Mid(4, 10), "EF");
    EXPECT_EQ(s.Mid(10), "");
    EXPECT_EQ(s.Mid(-3, 2), "AB");
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(s.Left(99), "ABCDEF");
    EXPECT_EQ(s.Right(2), "EF");
    EXPECT_EQ(s.Right(99), "ABCDEF");
    EXPECT_EQ(s.GetAt(6), '\0');
    EXPECT_EQ(s.Find('C', 99), -1);
    // Unlike Mid, Find does not clamp its start: a negative one finds nothing, although DE is
    // there.
    EXPECT_EQ(s.Find("DE", -1), -1);
    EXPECT_EQ(s.Find("DE"), 3);
    s.Delete(4, 100);
    EXPECT_EQ(s, "ABCD");
    s.Insert(99, 'Z');
    EXPECT_EQ(s, "ABCDZ");
}

TEST(CString, EditingOperations)
{
    CString s("  a,b,,c \t");
    s.Trim();
    EXPECT_EQ(s, "a,b,,c");
    EXPECT_EQ(s.Replace(",", ";"), 3);
    EXPECT_EQ(s, "a;b;;c");
    EXPECT_EQ(s.Remove(';'), 3);
    s.MakeUpper();
    EXPECT_EQ(s, "ABC");
    EXPECT_EQ(CString("12ab").SpanIncluding("0123456789"), "12");
    EXPECT_EQ(CString("key=val").SpanExcluding("="), "key");
    EXPECT_EQ(CString("abc").CompareNoCase("ABC"), 0);
    EXPECT_EQ(CString("x.y.z").ReverseFind('.'), 3);
}

TEST(CString, FormatAndParseIgnoreTheUserLocale)
{
    // The test main runs in the user's locale; protocol numbers keep ".".
    CString s;
    // 2.25 is exact in binary, so the tie rounds to the even digit, 2.2, and is padded to five
    // characters.
    s.Format("%3.2f|%d|%05.1f", 1234.5, -7, 2.25);
    EXPECT_EQ(s, "1234.50|-7|002.2");
    EXPECT_DOUBLE_EQ(AtofC("1.5k"), 1.5);
    EXPECT_EQ(AtoiC("  42abc"), 42);
    EXPECT_EQ(AtoiC("abc"), 0);
    // A number too large for an int stops at the largest int instead of wrapping.
    EXPECT_EQ(AtoiC("99999999999"), 2147483647);
}

TEST(CTime, DatesAfter2038AndFormatting)
{
    // A leap day whose count of seconds since 1970 no longer fits 32 signed bits; one day later is
    // 1 March.
    CTime t(2040, 2, 29, 13, 5, 9);
    EXPECT_EQ(t.GetYear(), 2040);
    EXPECT_EQ(t.GetMonth(), 2);
    EXPECT_EQ(t.GetDay(), 29);
    EXPECT_EQ(t.Format("%d/%m/%y %H:%M:%S"), "29/02/40 13:05:09");
    CTime later = t + CTimeSpan(1, 0, 0, 0);
    EXPECT_EQ(later.GetMonth(), 3);
    EXPECT_EQ((later - t).GetTotalSeconds(), 86400);
}

#include "platform/LangStrings.h"

TEST(LangStrings, IntegerFieldsAreFilledWithoutPrintf)
{
    struct Case {
        const char* format;
        std::initializer_list<long long> numbers;
        const char* expected;
    };
    // A text is filled completely or not at all: with one number, "%i of %d" keeps both fields.
    // The width in %3d is dropped.
    const Case cases[] = {
        {"%d baud, %d data bits", {9600, 8}, "9600 baud, 8 data bits"},
        {"Found %3d (100%%)", {4}, "Found 4 (100%)"},
        {"%i of %d", {1}, "%i of %d"},          // more fields than numbers
        {"%s adapters", {2}, "%s adapters"},    // not an integer field
        {"%d%n", {2}, "%d%n"},                  // a writing conversion never runs
        {"no fields", {7}, "no fields"},
        {"trailing %", {7}, "trailing %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLangIntegers(c.format, c.numbers), c.expected) << c.format;
}
