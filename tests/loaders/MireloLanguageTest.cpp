// The boot-mode loader's numbered language files.
#include <gtest/gtest.h>

#include <string>

#include "loaders/mirelo/LanguageTable.h"
#include "support/TestEnv.h"

using korvane::test::WriteFileBytes;

TEST(MireloLanguage, NumberedLinesReplaceEntries)
{
    std::string dir = korvane::test::MakeTempDir("mlng");
    WriteFileBytes(dir + "/ITALIANO.LNG", "comment line\n"
                                          "#021#=Aggiornato\r\n"
                                          "#21#=ignored\n"
                                          "#013#=&Scarica\n"
                                          "#013#=&Carica\n"
                                          "#200#=last\n"
                                          "#201#=past the table\n"
                                          "#0x1#=no\n");
    CLanguageTable t;
    // One file counts as 2 because the first file sits at index 1; an empty directory gives 0, not
    // 1.
    EXPECT_EQ(t.FindFiles(dir.c_str()), 2);
    // The listed name drops the extension and is capitalised, whatever the case on disk.
    EXPECT_EQ(t.names[1], "Italiano");
    ASSERT_TRUE(t.Load("Italiano"));
    // The two-digit "#21#" line that follows must not replace this entry, and the carriage return
    // must not end up in the text.
    EXPECT_EQ(t[21], "Aggiornato");
    EXPECT_EQ(t[13], "&Carica");  // a later line wins
    EXPECT_EQ(t[200], "last");
    EXPECT_EQ(t[24], "Abort");    // missing entries keep the built-in text
    EXPECT_EQ(t[29], "-");
    EXPECT_EQ(t[33], "The instrument's flash memory was not erased.");  // what a stop leaves, built in too
    EXPECT_EQ(t[kBuiltInTexts + 1], "-");
    EXPECT_EQ(t[0], "");
    // A missing language resets to the built-ins.
    EXPECT_FALSE(t.Load("Deutsch"));
    // Compared letter for letter with the built-in text, so its spelling here has to follow the
    // table's.
    EXPECT_EQ(t[21], "Instrumment FROM upgrade OK. Please restart the instrumment.");
}

TEST(MireloLanguage, FilesAreListedUpToTwenty)
{
    std::string dir = korvane::test::MakeTempDir("mlng");
    CLanguageTable t;
    EXPECT_EQ(t.FindFiles(dir.c_str()), 0);
    for (int i = 0; i < 23; ++i)
        WriteFileBytes(dir + "/lang" + std::to_string(100 + i) + ".lng", "#001#=x\n");
    // Of the 23 files, 20 are kept, and with index 0 the count is 21. The names run from Lang100
    // to Lang119, so the last three are left out.
    EXPECT_EQ(t.FindFiles(dir.c_str()), 21);
    EXPECT_EQ(t.names[1], "Lang100");
    EXPECT_EQ(t.names[20], "Lang119");
}

TEST(MireloLanguage, ShippedEnglishFileLoads)
{
    CLanguageTable t;
    ASSERT_EQ(t.FindFiles((std::string(KORVANE_TEST_SOURCE_DIR) + "/loaders/mirelo/lang").c_str()), 2);
    ASSERT_TRUE(t.Load(t.names[1]));
    for (int n = 1; n <= kBuiltInTexts; ++n) {
        if (n == 13)
            continue;  // the shipped file drops the stray ';' of "&Download;"
        // Keeps the shipped file and the built-in table in step: a text changed in one of them
        // only fails here with its number.
        EXPECT_EQ(t[n], CLanguageTable::BuiltIn(n)) << n;
    }
}
