/*
 * Exercises the helpers that rework instrument answers: blanking signs in reading texts, swapping
 * the decimal point, clearing the readings, and offering a memory download when storage areas run
 * low. The tests put texts into the global g_pInstrument, call a method on the fixture's frame,
 * then check the changed texts or what the frame recorded in astrOffers and nCloseToolWindows. The
 * offer tests also check the profile entry "Data Type" in section RAM, which holds the area picked
 * for download.
 */
#include <gtest/gtest.h>

#include <string>

#include "EngineTestFrame.h"
#include "engine/AnswerUtils.h"
#include "platform/Profile.h"
#include "support/TestEnv.h"

namespace {

// GoogleTest builds a new fixture for each test, so offers and window counts recorded in frame do
// not carry over.
class AnswerUtilsTest : public ::testing::Test {
protected:
    EngineTestFrame frame;
};

// A data-type answer: four enable flags at 0, 2, 4, 6 and four five-character
// levels at 8, 15, 22, 29.
CString DataType(const char* flags, const char* const levels[4])
{
    std::string s(35, '0');
    for (int k = 0; k < 4; ++k) {
        s[2 * k] = flags[k];
        s[2 * k + 1] = ',';
        // Each level must be exactly five characters: replace() would otherwise change the total
        // length of 35 and shift later fields. For k = 3 the level fills 29 to 33, leaving the
        // filler at 34.
        s.replace(8 + 7 * k, 5, levels[k]);
    }
    return CString(s);
}

} // namespace

TEST(AnswerUtils, PowerFactorsKeepTheirPlusSign)
{
    // The exempt codes are -1 and the ranges 11 to 14 and 51 to 54; the second loop probes the
    // neighbours 10, 15, 50 and 55.
    for (int code : {-1, 11, 12, 13, 14, 51, 52, 53, 54})
        EXPECT_FALSE(IsPlusSignBlanked(code)) << code;
    for (int code : {-2, 0, 10, 15, 19, 50, 55, 62, 259, 319})
        EXPECT_TRUE(IsPlusSignBlanked(code)) << code;
}

TEST_F(AnswerUtilsTest, BlankReadingSignsByCaptionTable)
{
    // The first number of an entry is the index into m_astrValue. Table 1 readings lose only a
    // plus, while those in table 2 are counters and lose either sign.
    CaptionEntry table1[] = {{-1, 61426}, {19, 1}, {11, 2}, {5, 3}, {6, 4}, {7, 5}};
    CaptionEntry table2[] = {{-1, 61426}, {27, 6}, {28, 7}, {29, 8}};
    CInstrument& instr = *g_pInstrument;
    instr.m_pCaptionTable = table1;
    instr.m_nCaptionCount = 6;
    instr.m_pCaptionTable2 = table2;
    instr.m_nCaptionCount2 = 4;
    instr.m_astrValue[19] = "+123.4k";
    instr.m_astrValue[11] = "+0.98";
    instr.m_astrValue[5] = "";
    instr.m_astrValue[6] = " 230.1";
    instr.m_astrValue[7] = "-12.0";
    instr.m_astrValue[27] = "-000123";
    instr.m_astrValue[28] = "+000045";
    instr.m_astrValue[29] = "000045";
    // Index 62 is in neither table, yet its plus is blanked too, unlike that of index 20.
    instr.m_astrValue[62] = "+OK";
    instr.m_astrValue[20] = "+1.0"; // in no table

    frame.BlankReadingSigns();
    EXPECT_EQ(instr.m_astrValue[19], " 123.4k");
    EXPECT_EQ(instr.m_astrValue[11], "+0.98");
    EXPECT_EQ(instr.m_astrValue[5], "");
    EXPECT_EQ(instr.m_astrValue[6], " 230.1");
    EXPECT_EQ(instr.m_astrValue[7], "-12.0"); // only counters lose a minus
    EXPECT_EQ(instr.m_astrValue[27], " 000123");
    EXPECT_EQ(instr.m_astrValue[28], " 000045");
    EXPECT_EQ(instr.m_astrValue[29], "000045");
    EXPECT_EQ(instr.m_astrValue[62], " OK");
    EXPECT_EQ(instr.m_astrValue[20], "+1.0");

    // Both tables are local arrays, so the global instrument must drop its pointers before they go
    // out of scope.
    instr.m_pCaptionTable = nullptr;
    instr.m_nCaptionCount = 0;
    instr.m_pCaptionTable2 = nullptr;
    instr.m_nCaptionCount2 = 0;
}

TEST_F(AnswerUtilsTest, DecimalSeparatorReplacesEveryPoint)
{
    char text[] = "12.50\t3.25\t.5";
    frame.m_chDecimalSep = '.';
    frame.UseDecimalSeparator(text);
    EXPECT_STREQ(text, "12.50\t3.25\t.5");
    frame.m_chDecimalSep = ',';
    frame.UseDecimalSeparator(text);
    EXPECT_STREQ(text, "12,50\t3,25\t,5");
    // A null text must be accepted without a crash.
    frame.UseDecimalSeparator(nullptr);
}

TEST_F(AnswerUtilsTest, ClearReadingTextsEmptiesAll)
{
    g_pInstrument->m_astrValue[0] = "+230.0";
    g_pInstrument->m_astrValue[319] = "x";
    frame.ClearReadingTexts();
    for (const CString& v : g_pInstrument->m_astrValue)
        ASSERT_TRUE(v.IsEmpty());
}

namespace {

struct OfferCase {
    // Becomes part of the test name, so it must be unique and free of spaces or punctuation.
    const char* name;
    const char* flags;
    const char* levels[4];
    const char* expectedMessage; // nullptr: no offer
    // Counts areas from 1 and names the first one nearly full; 9 means the seeded value was left
    // alone.
    int expectedDataType;        // [RAM] "Data Type" afterwards
};

class OfferMemoryDownloadTest : public AnswerUtilsTest, public ::testing::WithParamInterface<OfferCase> {
protected:
    void SetUp() override
    {
        SetLangString(60160, "Energy,MinMax,Harm,Samples");
        // The area names replace the @ with a space on either side, giving "Area Samples is nearly
        // full."
        SetLangString(60161, "Area@is nearly full.");
        SetLangString(60162, "Areas@are nearly full.");
        WriteProfileInt("RAM", "Data Type", 9);
    }
};

int DataTypeInFile()
{
    // Reads the file itself, so the test proves the choice was written out. The 10 added below
    // skips the length of "Data Type=".
    const std::string ini = korvane::test::ReadFileBytes(korvane::test::ProfilePath());
    size_t section = ini.find("[RAM]");
    if (section == std::string::npos)
        return -1;
    size_t key = ini.find("Data Type=", section);
    return key == std::string::npos ? -1 : AtoiC(ini.c_str() + key + 10);
}

} // namespace

TEST_P(OfferMemoryDownloadTest, FlagsNearlyFullAreas)
{
    const OfferCase& c = GetParam();
    g_pInstrument->m_strDataType = DataType(c.flags, c.levels);
    frame.OfferMemoryDownload();
    if (c.expectedMessage) {
        ASSERT_EQ(frame.astrOffers.size(), 1u);
        EXPECT_EQ(frame.astrOffers[0], c.expectedMessage);
        EXPECT_EQ(frame.nCloseToolWindows, 1);
    } else {
        EXPECT_TRUE(frame.astrOffers.empty());
        EXPECT_EQ(frame.nCloseToolWindows, 0);
    }
    EXPECT_EQ(DataTypeInFile(), c.expectedDataType);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, OfferMemoryDownloadTest,
    ::testing::Values(
        OfferCase{"TwoAreas", "1010", {" 10.0", "  0.0", "  9.5", " 80.0"}, "Areas Energy,Harm are nearly full.", 1},
        OfferCase{"NoneLowEnough", "1010", {" 10.1", "  0.0", " 50.0", "  0.0"}, nullptr, 9},
        OfferCase{"UnusedAreaIgnored", "0100", {"  0.0", " 20.0", "  0.0", "  0.0"}, nullptr, 9},
        OfferCase{"OneArea", "0101", {"  0.0", " 20.0", "  0.0", "  3.0"}, "Area Samples is nearly full.", 4},
        OfferCase{"LevelWithoutNumber", "0010", {"  0.0", "  0.0", "  ---", "  0.0"}, "Area Harm is nearly full.", 3},
        OfferCase{"AllAreas", "1111", {"  1.0", "  2.0", "  3.0", "  4.0"},
                  "Areas Energy,MinMax,Harm,Samples are nearly full.", 1}),
    [](const ::testing::TestParamInfo<OfferCase>& info) { return info.param.name; });

TEST_F(AnswerUtilsTest, OfferNeedsAWholeDataTypeAnswer)
{
    WriteProfileInt("RAM", "Data Type", 2);
    const char* const levels[4] = {"  1.0", "  1.0", "  1.0", "  1.0"};
    CString answer = DataType("1111", levels);
    // Every area is in use and low, so only the length, 34 here and 36 below, can hold back the
    // offer.
    g_pInstrument->m_strDataType = answer.Left(34);
    frame.OfferMemoryDownload();
    g_pInstrument->m_strDataType = answer + "0";
    frame.OfferMemoryDownload();
    EXPECT_TRUE(frame.astrOffers.empty());
    EXPECT_EQ(GetProfileInt("RAM", "Data Type", 0), 2);
}

TEST_F(AnswerUtilsTest, OfferWaitsWhileAMessageOrDownloadWindowIsOpen)
{
    WriteProfileInt("RAM", "Data Type", 2);
    const char* const levels[4] = {"  1.0", "  1.0", "  1.0", "  1.0"};
    g_pInstrument->m_strDataType = DataType("1111", levels);
    // One window pointer is set at a time, showing that each blocks the offer by itself.
    frame.m_pMessageDlg = FakeDialog<CMessageDlg>();
    frame.OfferMemoryDownload();
    frame.m_pMessageDlg = nullptr;
    frame.m_pRamDownloadDlg = FakeDialog<CRamDownloadDlg>();
    frame.OfferMemoryDownload();
    frame.m_pRamDownloadDlg = nullptr;
    frame.m_pDownloadProgressDlg = FakeDialog<CDownloadProgressDlg>();
    frame.OfferMemoryDownload();
    EXPECT_TRUE(frame.astrOffers.empty());
    EXPECT_EQ(frame.nCloseToolWindows, 0);
    EXPECT_EQ(GetProfileInt("RAM", "Data Type", 0), 2);
}

TEST_F(AnswerUtilsTest, OfferWithMissingTextsStillOpensTheMessage)
{
    const char* const levels[4] = {"  1.0", "  1.0", "  1.0", "  1.0"};
    g_pInstrument->m_strDataType = DataType("0100", levels);
    frame.OfferMemoryDownload();
    ASSERT_EQ(frame.astrOffers.size(), 1u);
    // No language strings are set here, so the message is empty, but the second area is still
    // stored as 2.
    EXPECT_EQ(frame.astrOffers[0], "");
    EXPECT_EQ(GetProfileInt("RAM", "Data Type", 0), 2);
}
