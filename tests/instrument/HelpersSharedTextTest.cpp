// Caption placeholder, list-shaped language texts, command fields, port texts,
// symbol geometry and comparators.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "HelpersTestFrame.h"
#include "instrument/SharedText.h"

namespace {

TEST(SharedTextLists, ItemsAndCounts)
{
    // Items count from 0. A missing item and an empty one both give "", so the result alone cannot
    // tell them apart.
    EXPECT_EQ(ExtractListItem("a,b,c", 1, ','), "b");
    EXPECT_EQ(ExtractListItem("a,b,c", 2, ','), "c");
    EXPECT_EQ(ExtractListItem("a,b,c", 3, ','), "");
    EXPECT_EQ(ExtractListItem("a,b,c", -1, ','), "");
    EXPECT_EQ(ExtractListItem("a,,c", 1, ','), "");
    EXPECT_EQ(ExtractListItem("x|y", 1, '|'), "y");
    // Empty text has no items, but otherwise the count is the separators plus one: the trailing
    // comma of "a,b," adds an empty third item.
    EXPECT_EQ(CountListItems("", ','), 0);
    EXPECT_EQ(CountListItems("a", ','), 1);
    EXPECT_EQ(CountListItems("a,b,", ','), 3);
}

class PlaceholderTest : public HelpersTest {
protected:
    void SetUp() override
    {
        HelpersTest::SetUp();
        // The word for most wiring modes; 60142 replaces it in wiring 6, and 329 does so on models
        // with their own word.
        SetLangString(60143, "3-phase");
        SetLangString(60142, "Star");
        SetLangString(329, "System");
        Identify("AAAAAAAAA", "KDX 500", "1.00");
    }
    CString Expand(const char* caption, int wiring)
    {
        // Copied first, because the placeholder is replaced in the text itself.
        CString text = caption;
        ExpandCaptionPlaceholder(text, wiring);
        return text;
    }
};

TEST_F(PlaceholderTest, WordByWiringMode)
{
    EXPECT_EQ(Expand("Voltage", 0), "Voltage");
    EXPECT_EQ(Expand("", 0), "");
    // Wirings 7 and 8 take no word: the "@" goes together with one blank, so "Sum @ power" does
    // not keep two.
    EXPECT_EQ(Expand("@ V", 7), "V");
    EXPECT_EQ(Expand("Sum @ power", 8), "Sum power");
    EXPECT_EQ(Expand("@ V", 0), "3-phase V");
    // Leading blanks are trimmed, and only the first "@" is replaced, as the next line shows.
    EXPECT_EQ(Expand("  @x", 2), "3-phasex");
    EXPECT_EQ(Expand("@ a @", 0), "3-phase a @");
    EXPECT_EQ(Expand("@ V", 6), "Star V");
}

TEST_F(PlaceholderTest, WiringSixOnModelsWithTheirOwnWord)
{
    Identify("ZAAHAAAAA", "", "1.00");
    EXPECT_EQ(Expand("@ V", 6), "System V");
    // The caption already contains the word, compared without case, so it is not inserted again.
    // Only the "@" is removed, and the blank before it stays.
    EXPECT_EQ(Expand("SYSTEM @", 6), "SYSTEM ");
    // The KDX 507 test renames the model as it answers.
    Identify("IAAYAAAAA", "", "1.00");
    EXPECT_EQ(Expand("@ V", 6), "System V");
    EXPECT_EQ(inst->m_strModel, "KDX 507");
}

TEST(SharedTextPlaceholder, InsertsOnlyWhenBothArePresent)
{
    // Text, insertion, result. An empty insertion leaves the "@" standing, and only the first of
    // two is replaced.
    const char* const cases[][3] = {
        {"Delete @?", "T1", "Delete T1?"}, {"", "x", ""}, {"a@", "", "a@"}, {"no", "x", "no"}, {"@@", "x", "x@"},
    };
    for (const auto& c : cases) {
        CString text = c[0];
        InsertAtPlaceholder(text, c[1]);
        EXPECT_EQ(text, c[2]) << c[0];
    }
    EXPECT_EQ(SpacesToUnderscores("a b  c"), "a_b__c");
}

TEST_F(HelpersTest, CommandFieldsByInstrumentGroup)
{
    // The result is a hexadecimal field with a trailing comma, except on the KDX 8400, which gets
    // the plain decimal code. A code without a field gives "".
    struct Case {
        const char* serial;
        const char* model;
        const char* release;
        int code;
        const char* field;
    };
    // On harmonic releases the codes 1 to 50 of a hundred are usable, and the fields advance by 51
    // per hundred from hex 101. Code 250 is 257 + 51 + 49 = 357, hex 165; code 750 is 257 + 6 x 51
    // + 49 = 612, hex 264. The deciding letter is at index 10 counted from 0, so "2.00ABCDEF" is
    // too short to have one.
    const Case cases[] = {
        {"AAAAAAAAA", "KDX 8400", "1.00", 101, "101"},
        {"AAAAAAAAA", "KDX 8400", "1.00", 5, "5"},
        // Harmonic releases (letter 10 "C" or "D").
        {"AAAAAAAAA", "KDX 9201", "5.00ABCDEFCX", 101, "101,"},
        {"AAAAAAAAA", "KDX 9201", "5.00ABCDEFCX", 250, "165,"},
        {"AAAAAAAAA", "KDX 9201", "5.00ABCDEFDX", 750, "264,"},
        {"AAAAAAAAA", "KDX 9201", "5.00ABCDEFCX", 100, ""},
        {"AAAAAAAAA", "KDX 9201", "5.00ABCDEFCX", 151, ""},
        {"AAAAAAAAA", "KDX 9201", "5.00ABCDEFCX", 801, ""},
        {"ZAAHAAAAA", "", "2.00ABCDEFD", 199, ""},
        // Everyone else: six blocks of 31 codes.
        {"AAAAAAAAA", "KDX 9201", "5.00ABCDEFXX", 101, "101,"},
        {"AAAAAAAAA", "KDX 9201", "5.00ABCDEFXX", 133, "121,"},
        {"ZAAHAAAAA", "", "2.00ABCDEF", 291, "1BF,"},
        {"AAAAAAAAA", "KDX 500", "1.00", 131, "11F,"},
        {"AAAAAAAAA", "KDX 500", "1.00", 132, ""},
        {"AAAAAAAAA", "KDX 500", "1.00", 164, ""},
        {"AAAAAAAAA", "KDX 500", "1.00", 100, ""},
        {"AAAAAAAAA", "KDX 500", "1.00", 292, ""},
    };
    // For the other instruments the field is the code plus 156: 133 gives 289, hex 121, and 291
    // gives 447, hex 1BF. One code is left out between blocks, so 131 is the last of the first
    // block, 132 has no field and 133 starts the second.
    for (const Case& c : cases) {
        Identify(c.serial, c.model, c.release);
        EXPECT_EQ(VariableCodeToCommandField(c.code), c.field) << c.model << c.serial << " " << c.release << " "
                                                              << c.code;
    }
}

TEST(SharedTextCodes, CounterVariables)
{
    // The values sit on the edges of the ranges: 27 and 30 count while 26 and 31 do not, and 61
    // and 64 count while 62 and 63 between them do not.
    const int counters[] = {27, 30, 37, 55, 56, 60, 61, 64, 79, 234, 236, 247, 250};
    const int others[] = {26, 31, 36, 57, 62, 63, 80, 233, 237, 246, 251, -1};
    for (int c : counters)
        EXPECT_TRUE(IsCounterVariable(c)) << c;
    for (int c : others)
        EXPECT_FALSE(IsCounterVariable(c)) << c;
}

TEST_F(HelpersTest, WiringModeGroupAndAnswerField)
{
    Identify("AAAAAAAAA", "KDX 500", "1.00");
    const int wirings[][2] = {{0, 1}, {5, 0}, {6, 1}, {7, 1}, {8, 1}, {9, 0}};
    for (const auto& w : wirings) {
        inst->m_nWiringMode = w[0];
        EXPECT_EQ(IsWiringModeZeroOrSixToEight(), w[1]) << w[0];
    }
    Identify("ZAAHAAAAA", "", "2.13");
    // Wiring 3 is outside the plain group, but this instrument and release accept it too.
    inst->m_nWiringMode = 3;
    EXPECT_TRUE(IsWiringModeZeroOrSixToEight());

    Identify("AAAAAAAAA", "KDX 500", "1.00");
    // Both parts after the first semicolon have "2" as their sixth field; a "3" in that place
    // fails. The answer is accepted together with 13, or with 11 once the options are "VDROP".
    CString answer = "x;a,b,c,d,e,2,g;z,z,z,z,z,2";
    EXPECT_TRUE(IsAnswerFieldTwo(answer, 13));
    EXPECT_FALSE(IsAnswerFieldTwo(answer, 12));
    EXPECT_FALSE(IsAnswerFieldTwo("x;a,b,c,d,e,3,g", 13));
    EXPECT_FALSE(IsAnswerFieldTwo("x;", 0));
    inst->m_strCpu2Options = "VDROP";
    EXPECT_FALSE(IsAnswerFieldTwo(answer, 13));
    EXPECT_TRUE(IsAnswerFieldTwo(answer, 11));
}

TEST_F(HelpersTest, MemoryFileTypeNames)
{
    SetLangString(60641, ",ENR,FEN,MMX,HAR,PER,VDR,Mam,Evl,WC1,WC2,Wfc,NONE,TC1,TC2,TC3");
    // The list starts with an empty item, so type 0 is item 1.
    EXPECT_EQ(GetMemoryFileTypeName(0), "ENR");
    EXPECT_EQ(GetMemoryFileTypeName(6), "Mam");
    EXPECT_EQ(GetMemoryFileTypeName(20), "");
    EXPECT_EQ(GetMemoryFileTypeName(-1), "");
    // The search ignores case and returns the item index, which is one more than the type number
    // taken by GetMemoryFileTypeName: "Mam" is type 6 but found as 7.
    EXPECT_EQ(FindMemoryFileType("mam"), 7);
    EXPECT_EQ(FindMemoryFileType("MAM"), 7);
    EXPECT_EQ(FindMemoryFileType("enr"), 1);
    EXPECT_EQ(FindMemoryFileType("xyz"), 16); // the number of items
    // RAM types number the names differently and skip some: 1 is "FEN", 2 is "HAR" and 4 is "VDR".
    // Numbers outside the range give "".
    EXPECT_EQ(GetRamMemoryFileTypeName(1), "FEN");
    EXPECT_EQ(GetRamMemoryFileTypeName(2), "HAR");
    EXPECT_EQ(GetRamMemoryFileTypeName(4), "VDR");
    EXPECT_EQ(GetRamMemoryFileTypeName(5), "");
    EXPECT_EQ(GetRamMemoryFileTypeName(0), "");
}

TEST_F(HelpersTest, FileDialogFiltersAndDescriptions)
{
    // The text alternates description and pattern, so filter n is the n-th pair.
    SetLangString(60666, "Energy files (*.enr)|*.enr|Min max files (*.mmx)|*.mmx|Plain|*.txt|Power Files|*.pwr");
    // 0 is treated like 1. A number past the last pair gives two bare separators, not an empty
    // text.
    EXPECT_EQ(BuildFileDialogFilter(0), "Energy files (*.enr)|*.enr|");
    EXPECT_EQ(BuildFileDialogFilter(1), "Energy files (*.enr)|*.enr|");
    EXPECT_EQ(BuildFileDialogFilter(2), "Min max files (*.mmx)|*.mmx|");
    EXPECT_EQ(BuildFileDialogFilter(3), "Plain|*.txt|");
    EXPECT_EQ(BuildFileDialogFilter(9), "||");
    // The description is what stands before " files"; without that word, in lower case, the result
    // is empty.
    EXPECT_EQ(GetFileTypeDescription(1), "Energy");
    EXPECT_EQ(GetFileTypeDescription(2), "Min max");
    EXPECT_EQ(GetFileTypeDescription(3), "");
    EXPECT_EQ(GetFileTypeDescription(4), ""); // "Files" is not "files"
}

TEST_F(HelpersTest, GraphCaptionsByWiringMode)
{
    SetLangString(61401, "I@");
    SetLangString(61402, "I1");
    SetLangString(61403, "I2");
    SetLangString(61404, "I3");
    SetLangString(60299, "IN");
    SetLangString(62607, "P@");
    SetLangString(62608, "Q@");
    SetLangString(62615, "F");
    SetLangString(61417, "S@");
    SetLangString(125, "W");
    SetLangString(60143, " sys");
    Identify("AAAAAAAAA", "KDX 500", "1.00");

    CString texts[10];
    // Room for nine texts is too little: nothing is written and 0 is returned.
    EXPECT_EQ(BuildGraphVariableCaptions(texts, 9), 0);
    EXPECT_TRUE(texts[0].IsEmpty());

    inst->m_nWiringMode = 0;
    ASSERT_EQ(BuildGraphVariableCaptions(texts, 10), 10);
    // "@" becomes " sys", and "W" with the wiring number is appended to every text except "F". The
    // single language text "S@" yields two captions, "-I" and "-C".
    const char* const wiring0[] = {"I sys W0", "I1 W0", "I2 W0", "I3 W0", "IN W0",
                                   "P sys W0", "Q sys W0", "F", "S sys-I W0", "S sys-C W0"};
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(texts[k], wiring0[k]) << k;

    inst->m_nWiringMode = 8;
    ASSERT_EQ(BuildGraphVariableCaptions(texts, 10), 10);
    // Wiring 8 drops the "@" without a word. The current keeps a blank before "W8", the power does
    // not.
    EXPECT_EQ(texts[0], "I W8");
    EXPECT_EQ(texts[5], "PW8");

    // Texts emptied per wiring mode.
    const struct {
        int wiring;
        // Position k stands for text k: in wiring 8 only the first current and the power remain.
        const char* empty; // '1' marks an emptied text
    } emptied[] = {{1, "0000100000"}, {2, "0000100000"}, {3, "0011100000"}, {4, "0000100000"},
                   {5, "0000100000"}, {6, "0001000000"}, {7, "0111100000"}, {8, "0111101111"},
                   {9, "0000000000"}};
    for (const auto& e : emptied) {
        inst->m_nWiringMode = e.wiring;
        // The array is reused, so a text emptied for one wiring has to come back for the next:
        // text 4 is empty in wiring 5 and filled in wiring 6.
        BuildGraphVariableCaptions(texts, 10);
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(texts[k].IsEmpty() != 0, e.empty[k] == '1') << "wiring " << e.wiring << " text " << k;
    }
}

TEST_F(HelpersTest, SerialSettingAndPortTexts)
{
    const char* const bauds[] = {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(BaudIndexToText(i), bauds[i]);
    // Indexes outside 0 to 9 give an empty text, not a default rate.
    EXPECT_EQ(BaudIndexToText(10), "");
    EXPECT_EQ(BaudIndexToText(-1), "");
    // Eight data bits and one stop bit throughout; index 1 is odd parity and 2 is even.
    EXPECT_EQ(ParityIndexToFrameText(0), "8N1");
    EXPECT_EQ(ParityIndexToFrameText(1), "8O1");
    EXPECT_EQ(ParityIndexToFrameText(2), "8E1");
    EXPECT_EQ(ParityIndexToFrameText(3), "");

    SetLangString(146, "Automatic");
    SetLangString(147, "TCP/IP");
    // Item 6 of this list is the port word, and its trailing blank is kept. From option 3 on the
    // port number is the option minus 2, so option 5 is "Port 3".
    SetLangString(62617, "a,1,c,d,e,f,Port ");
    EXPECT_EQ(GetPortOptionText(0), "Automatic");
    EXPECT_EQ(GetPortOptionText(1), "TCP/IP");
    EXPECT_EQ(GetPortOptionText(2), "COM");
    EXPECT_EQ(GetPortOptionText(3), "Port 1");
    EXPECT_EQ(GetPortOptionText(5), "Port 3");
}

TEST(SharedTextSymbols, InductiveAndCapacitiveGeometry)
{
    auto ind = InductiveSymbolSegments(100, 10, 4, 28);
    // A lead, three turns of three lines each and a second lead. The turns repeat every 6 pixels,
    // with their vertical lines at y 15, 21 and 27.
    const int expected[9][4] = {{95, 10, 95, 14}, {92, 14, 96, 14}, {91, 15, 91, 20}, {92, 20, 96, 20},
                                {91, 21, 91, 26}, {92, 26, 96, 26}, {91, 27, 91, 32}, {92, 32, 96, 32},
                                {95, 32, 95, 36}};
    ASSERT_EQ(ind.size(), 9u);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(ind[k].x1, expected[k][0]) << k;
        EXPECT_EQ(ind[k].y1, expected[k][1]) << k;
        EXPECT_EQ(ind[k].x2, expected[k][2]) << k;
        EXPECT_EQ(ind[k].y2, expected[k][3]) << k;
    }
    auto cap = CapacitiveSymbolSegments(100, 10, 4, 30);
    // Lead, plate, plate, lead, with the plates at y 20 and 29. The leads are at 100 - 1 - 1.5 x 4
    // = 93. For width 3 below, 4.5 is cut to 4, which gives 95.
    const int capExpected[4][4] = {{93, 11, 93, 20}, {91, 20, 96, 20}, {91, 29, 96, 29}, {93, 30, 93, 39}};
    ASSERT_EQ(cap.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(cap[k].x1, capExpected[k][0]) << k;
        EXPECT_EQ(cap[k].y1, capExpected[k][1]) << k;
        EXPECT_EQ(cap[k].x2, capExpected[k][2]) << k;
        EXPECT_EQ(cap[k].y2, capExpected[k][3]) << k;
    }
    // 1.5 x width is truncated.
    EXPECT_EQ(CapacitiveSymbolSegments(100, 10, 3, 30)[0].x1, 95);
}

TEST(SharedTextCompare, DoublesNeverEqualAndTextsWithoutCase)
{
    double a = 1.0, b = 2.0;
    EXPECT_EQ(CompareDoubles(&a, &b), -1);
    EXPECT_EQ(CompareDoubles(&b, &a), 1);
    // Equal values give 1, so a result of 0 cannot be used as a test for equality.
    EXPECT_EQ(CompareDoubles(&b, &b), 1);
    double values[] = {3.0, -1.0, 2.5, 2.5, 0.0};
    std::qsort(values, 5, sizeof(double), CompareDoubles);
    EXPECT_DOUBLE_EQ(values[0], -1.0);
    EXPECT_DOUBLE_EQ(values[4], 3.0);

    const char* x = "abc";
    const char* y = "ABD";
    const char* z = "ABC";
    // The arguments are addresses of pointers, as qsort hands over the elements of a const char*
    // array. Compared with case, "abc" would come after "ABD".
    EXPECT_LT(CompareTextsNoCase(&x, &y), 0);
    EXPECT_EQ(CompareTextsNoCase(&x, &z), 0);
    const char* texts[] = {"b", "A", "c", "a1"};
    std::qsort(texts, 4, sizeof(const char*), CompareTextsNoCase);
    // "A" precedes "a1" because, without case, it is the beginning of the longer text.
    EXPECT_STREQ(texts[0], "A");
    EXPECT_STREQ(texts[1], "a1");
    EXPECT_STREQ(texts[2], "b");
    EXPECT_STREQ(texts[3], "c");
}

} // namespace
