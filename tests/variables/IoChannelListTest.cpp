/*
 * Checks how CIoChannelList groups its channels into a summary line, where it stops accepting
 * entries and how a channel words its title. Each test starts with a language table in which
 * nearly every id reads as W plus its own number, so an expected string shows which ids were used
 * and in which order. SetUp fills this shared table before a list is built, and TearDown empties
 * it. Id 61222 does more than supply a word: its text decides the word order of the titles.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/LangStrings.h"
#include "state/IoChannelList.h"
#include "support/TestEnv.h"

namespace {

class IoChannels : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLangStringTable({{61235, "W61235"}, {61236, "W61236"}, {61260, "W61260"}, {61265, "W61265"},
            {61266, "W61266"}, {61267, "W61267"}, {61268, "W61268"}, {61269, "W61269"}, {61270, "W61270"},
            {61274, "W61274"}, {60226, "W60226"}, {60227, "W60227"}, {60228, "W60228"}, {60229, "W60229"},
            {456, "W456"}, {457, "W457"}, {61222, "Yesterday"}});
        // A program folder without language.ini: language 1.
        std::string dir = korvane::test::MakeTempDir("prog");
        setenv("KORVANE_PROGRAM_DIR", dir.c_str(), 1);
    }
    void TearDown() override { SetLangStringTable({}); }
};

TEST_F(IoChannels, SummaryLinesFollowTheCategoryOrder)
{
    CIoChannelList list;
    EXPECT_EQ(list.BuildSummary(), "None");
    list.Add(2, 1, 1, 1);
    list.Add(1, 2, 1, 1);
    list.Add(1, 2, 1, 2);
    // Adds of both kinds alternate here, yet the summary merges equal ones: two of (2, 1) and
    // three of (1, 2).
    list.Add(2, 1, 1, 2);
    list.Add(1, 2, 1, 3);
    EXPECT_EQ(list.BuildSummary(), "2 W61236 W61260; 3 W61235 W61265; ");

    list.Add(3, 3, 1, 1);
    list.Add(3, 3, 1, 2);
    list.Add(2, 4, 1, 1);
    EXPECT_EQ(list.BuildSummary(), "2 W61236 W61260; 3 W61235 W61265; 2 W60228W60229 W61265; 1 W457; ");
}

TEST_F(IoChannels, SetPointOnlyInstrumentHasChannels)
{
    CIoChannelList list;
    list.Add(2, 4, 1, 1);
    EXPECT_EQ(list.BuildSummary(), "1 W457; ");
}

TEST_F(IoChannels, HoldsAtMost99)
{
    CIoChannelList list;
    for (int i = 0; i < 99; ++i)
        ASSERT_NE(list.Add(2, 1, 1, i + 1), nullptr);
    EXPECT_EQ(list.Add(2, 1, 1, 100), nullptr);
    EXPECT_EQ(list.m_nCount, 99);
    // The third argument was 1 for all these channels; the next test gets TRUE after adding one
    // with 2.
    EXPECT_FALSE(list.HasModuleDigitalChannels());
}

TEST_F(IoChannels, TitlesFollowTheLanguagesWordOrder)
{
    CIoChannelList list;
    list.Add(2, 1, 1, 4);
    IoChannel* module = list.Add(2, 1, 2, 12);
    EXPECT_TRUE(list.HasModuleDigitalChannels());
    EXPECT_EQ(module->GetTitle(), "W61267 W61270 W61268 12");
    EXPECT_EQ(list.GetAt(0)->GetTitle(), "W61267 W61268 4");
    for (const char* today : {"Today", "Heute", "Mai nap"}) {
        SetLangString(61222, today);
        EXPECT_EQ(module->GetTitle(), "W61268 W61270 W61267 12") << today;
        EXPECT_EQ(list.GetAt(0)->GetTitle(), "W61268 W61267 4") << today;
    }
    // Titles take the words of the language in use, texts those of the last refresh.
    SetLangString(61267, "Uscita");
    EXPECT_EQ(module->GetTitle(), "W61268 W61270 Uscita 12");
    EXPECT_EQ(module->strText.Left(7), "W61267\t");
}

} // namespace
