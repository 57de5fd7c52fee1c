// Reading layouts learned from the native answer, and the answer layout check.
#include <gtest/gtest.h>

#include "HelpersTestFrame.h"
#include "instrument/ReadingFormat.h"
#include "platform/Profile.h"

namespace {

TEST(ReadingFormatTable, StartsZeroed)
{
    // A prefix of 0 means nothing learned yet, which differs from the blank that a text without a
    // prefix letter can leave.
    CReadingFormat f;
    EXPECT_EQ(f.m_nCount, 48);
    for (int code = 0; code < 48; ++code) {
        EXPECT_EQ(f.GetDigitCount(code), 0);
        EXPECT_EQ(f.GetPrefix(code, -1), 0);
        EXPECT_EQ(f.GetIntegerDigits(code, 15), 0);
    }
}

TEST(ReadingFormatTable, LearnsDigitsPointAndPrefix)
{
    struct Case {
        const char* text;
        int digits;
        int integerDigits;
        char prefix;
    };
    // Only digits are counted, not the sign, the point, blanks or the prefix: "-1.5G" has 2
    // digits, 1 of them before the point. A blank is recorded as the prefix ' ' whether it leads
    // or trails.
    const Case cases[] = {
        {"230.1 ", 4, 3, ' '},
        {" 230.1", 4, 3, ' '},
        {"12.345k", 5, 2, 'k'},
        {"1234M", 4, 0, 'M'}, // no point: no integer digits
        {"-1.5G", 2, 1, 'G'},
    };
    for (const Case& c : cases) {
        // A new table per case, because a prefix learned earlier stays when a text brings none.
        CReadingFormat f;
        f.Learn(5, -1, c.text);
        EXPECT_EQ(f.GetDigitCount(5), c.digits) << c.text;
        EXPECT_EQ(f.GetIntegerDigits(5, -1), c.integerDigits) << c.text;
        EXPECT_EQ(f.GetPrefix(5, -1), c.prefix) << c.text;
    }
}

TEST(ReadingFormatTable, KeepsThePrefixWhenNoneIsInTheText)
{
    CReadingFormat f;
    // Each part of an entry is updated on its own: the second text raises the digit count from 3
    // to 4 but leaves the prefix 'k' in place.
    f.Learn(3, -1, "12.3k");
    f.Learn(3, -1, "12.34m"); // "m" is not recorded
    EXPECT_EQ(f.GetPrefix(3, -1), 'k');
    EXPECT_EQ(f.GetDigitCount(3), 4);
    f.Learn(3, -1, ""); // empty: untouched
    EXPECT_EQ(f.GetDigitCount(3), 4);
}

TEST(ReadingFormatTable, PerOrderTablesByRow)
{
    CReadingFormat f;
    // One call fills two places: the entry of code 12, read with order -1, and column 3 of that
    // code's row. Column 4 stays 0, and so does an order of 16, which is past the last column.
    f.Learn(12, 3, "1.23M");
    EXPECT_EQ(f.GetPrefix(12, 3), 'M');
    EXPECT_EQ(f.GetIntegerDigits(12, 3), 1);
    EXPECT_EQ(f.GetPrefix(12, -1), 'M'); // the entry holds the last text learned
    EXPECT_EQ(f.GetPrefix(12, 4), 0);
    EXPECT_EQ(f.GetPrefix(12, 16), 0);
    EXPECT_EQ(f.GetPrefix(16, 3), 0); // another row
    // Codes without a row share row 0.
    f.Learn(0, 3, "45.6k");
    // Learned through code 0 and read through code 5: "45.6k" leaves 'k' and two integer digits
    // for both.
    EXPECT_EQ(f.GetPrefix(5, 3), 'k');
    EXPECT_EQ(f.GetIntegerDigits(5, 3), 2);
}

TEST(ReadingFormatTable, OutOfRangeCodesAndOrdersAreHarmless)
{
    CReadingFormat f;
    f.Learn(48, -1, "1.0k");
    f.Learn(-1, -1, "1.0k");
    // A bad order does not reject the text: the entry of code 7 is still updated and only the
    // per-order table is left alone. The last text, "1.00k", therefore gives the 3 digits checked
    // below. A bad code changes nothing.
    f.Learn(7, 16, "1.0k");  // no table column 16
    f.Learn(7, -2, "1.00k");
    EXPECT_EQ(f.GetDigitCount(48), 0);
    EXPECT_EQ(f.GetDigitCount(-1), 0);
    EXPECT_EQ(f.GetPrefix(48, -1), 0);
    // Only -1 reads the entry itself; other negative orders give 0.
    EXPECT_EQ(f.GetPrefix(7, -2), 0);
    EXPECT_EQ(f.GetDigitCount(7), 3);
    // None of the 16 columns of the row may have been touched by the orders 16 and -2.
    for (int order = 0; order < 16; ++order)
        EXPECT_EQ(f.GetPrefix(7, order), 0);
}

TEST(ReadingFormatTable, DivisorsAndRows)
{
    CReadingFormat f;
    // The codes sit on the edges where the divisor changes: 6 to 7 goes from 100 to 10000, and 35
    // to 36 from 1000 to 10000.
    const int divisors[][2] = {{0, 100},   {6, 100},   {7, 10000},  {12, 1000}, {16, 1000},
                               {31, 1000}, {35, 1000}, {36, 10000}, {47, 10000}};
    for (const auto& d : divisors)
        EXPECT_FLOAT_EQ(f.GetDivisor(d[0]), static_cast<float>(d[1])) << d[0];
    // The codes 42 to 47 have a row each, 7 to 12. Code 5 has none and 48 is out of range; both
    // fall back to row 0.
    const int rows[][2] = {{12, 1}, {16, 2}, {20, 3}, {24, 4},  {35, 5},  {36, 6}, {42, 7},
                           {43, 8}, {44, 9}, {45, 10}, {46, 11}, {47, 12}, {5, 0}, {48, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(CReadingFormat::OrderRowOf(r[0]), r[1]) << r[0];
}

TEST(ReadingAnswerFields, EndWithAPrefixCharacter)
{
    // A blank counts as a prefix character, and so does "m", although Learn does not record it.
    // Case matters: "K" fails.
    EXPECT_TRUE(EndsWithUnitPrefix("123.4k"));
    EXPECT_TRUE(EndsWithUnitPrefix("123.4 "));
    EXPECT_TRUE(EndsWithUnitPrefix("12m"));
    EXPECT_TRUE(EndsWithUnitPrefix("12G"));
    EXPECT_FALSE(EndsWithUnitPrefix("12K"));
    EXPECT_FALSE(EndsWithUnitPrefix("1234"));
    EXPECT_FALSE(EndsWithUnitPrefix(""));
}

// Builds readings answers field by field.
class ReadingAnswerTest : public HelpersTest {
protected:
    // Digits with the prefix only in the last place, such as "111111k" for width 7. A check that
    // splits the answer at a wrong position finds a '1' there and fails, which is how these tests
    // prove the field widths.
    static CString Field(int width, char last = 'k') { return CString('1', width - 1) + last; }
    static CString Fields(int count, int width)
    {
        CString s;
        for (int k = 0; k < count; ++k)
            s += Field(width);
        return s;
    }
    // Steps 1, 2, 5, 6 with a harmonic width of 7 and no extra pairs.
    static CString Head() { return Fields(23, 7) + Fields(12, 7); }
    // Eight fields of 9 and four of 7 make 100 characters. Behind the 245 of Head they cover the
    // offsets 245 to 344.
    static CString Middle() { return Fields(8, 9) + Fields(4, 7); }
    BOOL Check(const CString& answer, BOOL optional = FALSE)
    {
        return CheckReadingAnswerFormat(answer, 7, FALSE, 0, optional, 7);
    }
};

TEST_F(ReadingAnswerTest, WholeAndShortAnswers)
{
    Identify("AAAAAAAAA", "KDX 500", "1.00");
    // An answer may stop after any complete field; 161 characters of the first group are enough.
    EXPECT_TRUE(Check(Fields(23, 7)));
    EXPECT_TRUE(Check(Head() + Middle() + Field(7) + Field(6)));
    EXPECT_TRUE(Check(""));
    // A field cut short is judged by its last present character.
    EXPECT_TRUE(Check(Fields(23, 7) + "12.3k"));
    EXPECT_FALSE(Check(Fields(23, 7) + "12.34"));
    // One bad field anywhere fails.
    CString bad = Head() + Middle() + Field(7) + Field(6);
    // Offset 195 is the last character of the fifth field in the group of twelve: 161 characters
    // come before the group and 5 x 7 = 35 belong to its first five fields.
    bad.SetAt(23 * 7 + 5 * 7 - 1, '5');
    EXPECT_FALSE(Check(bad));
    // Characters after the last field are not looked at.
    EXPECT_TRUE(Check(Head() + Middle() + Field(7) + Field(6) + "xyz"));
}

TEST_F(ReadingAnswerTest, ExtraPairsShiftTheLaterFields)
{
    Identify("AAAAAAAAA", "KDX 500", "1.00");
    // Each extra field is 11 wide, so two of them push the later fields back by 22 characters and
    // four by 44.
    CString two = Head() + Fields(2, 11) + Middle() + Field(7) + Field(6);
    CString four = Head() + Fields(4, 11) + Middle() + Field(7) + Field(6);
    EXPECT_TRUE(CheckReadingAnswerFormat(two, 7, TRUE, 2, FALSE, 7));
    EXPECT_TRUE(CheckReadingAnswerFormat(four, 7, TRUE, 4, FALSE, 7));
    // Read without pairs, the first 9-wide field would end at offset 253, but the first prefix
    // after Head is at 255.
    EXPECT_FALSE(CheckReadingAnswerFormat(two, 7, FALSE, 0, FALSE, 7));
    EXPECT_FALSE(CheckReadingAnswerFormat(four, 7, TRUE, 2, FALSE, 7));
    // Harmonic width 8.
    CString wide = Fields(23, 7) + Fields(12, 8) + Middle() + Field(8) + Field(6);
    // The harmonic width applies to the group of twelve and also to the single field after Middle.
    // Read 7 wide, the first harmonic field ends one character before its prefix.
    EXPECT_TRUE(CheckReadingAnswerFormat(wide, 8, FALSE, 0, FALSE, 7));
    EXPECT_FALSE(CheckReadingAnswerFormat(wide, 7, FALSE, 0, FALSE, 7));
}

TEST_F(ReadingAnswerTest, Kdx7300SkipsSevenCharacters)
{
    // "X" is not a prefix character, so the answer passes only where these seven characters are
    // skipped.
    CString answer = Head() + Middle() + "XXXXXXX" + Field(6);
    Identify("AAAAAAAAA", "KDX 500", "1.00");
    EXPECT_FALSE(Check(answer));
    Identify("ZAAHAAAAA", "", "1.00");
    EXPECT_TRUE(Check(answer));
}

TEST_F(ReadingAnswerTest, OptionalFieldWidth)
{
    // The optional field is 8 wide ("1234.56k"); read 7 wide it ends in "6".
    struct Case {
        const char* serial;
        const char* model;
        const char* release;
        int wiring;
        const char* cpu2;
        const char* clamp;
        bool passes;
    };
    // Rows differ from a passing one in a single condition where possible: release 5.62 against
    // 5.63, "VDROP" against "None", clamp "00" against "10", wiring 0 against 9.
    const Case cases[] = {
        {"WAAHAAAAA", "", "2.00", 0, "None", "00", true},          // KDX 9300 from 2.00: 8
        {"AAAAAAAAA", "KDX 9201", "6.05", 9, "None", "10", true},  // clamp field, 10 A clamps
        {"AAAAAAAAA", "KDX 9201", "6.05", 9, "None", "00", false}, // clamp field, 7 wide
        {"AAAAAAAAA", "KDX 9201", "6.05", 0, "None", "10", false}, // not wiring 9
        {"AAAAAAAAA", "KDX 9200", "5.63", 9, "None", "10", true},
        {"AAAAAAAAA", "KDX 9200", "5.63", 9, "VDROP", "10", false},
        {"AAAAAAAAA", "KDX 9200", "5.62", 9, "None", "10", false},
        {"AAAAAAAAA", "KDX 500", "9.00", 9, "None", "10", false},
    };
    for (const Case& c : cases) {
        Identify(c.serial, c.model, c.release);
        // Every condition is set anew for each row, so nothing carries over from the row before.
        inst->m_nWiringMode = c.wiring;
        inst->m_strCpu2Options = c.cpu2;
        WriteProfileString("PROGR INSTR", "Clamp FS", c.clamp);
        // The KDX 9300 skips its seventh field instead of checking it.
        CString seventh = inst->IsKdx9300() ? CString("XXXXXXX") : Field(7);
        CString answer = Head() + Middle() + seventh + Field(6) + "1234.56k";
        EXPECT_EQ(Check(answer, TRUE) != 0, c.passes) << c.model << c.serial << " " << c.release << " " << c.cpu2;
        // Without the optional field the last eight characters lie behind the final field and are
        // not judged.
        EXPECT_TRUE(Check(answer, FALSE)) << c.model;
    }
}

TEST_F(ReadingAnswerTest, LastFieldOnlyWithFlashOrRamDownloadMemory)
{
    Identify("AAAAAAAAA", "KDX 9201", "5.00");
    // Seven digits without a prefix: harmless as trailing text, but wrong as soon as a field is
    // expected there. With "RN" the field is not expected; with "F" it is, and it must then end in
    // a prefix.
    CString answer = Head() + Middle() + Field(7) + Field(6) + "1111111";
    inst->m_strMemoryTypes = "RN";
    EXPECT_TRUE(Check(answer));
    inst->m_strMemoryTypes = "F";
    EXPECT_FALSE(Check(answer));
    EXPECT_TRUE(Check(Head() + Middle() + Field(7) + Field(6) + Field(7)));
}

} // namespace
