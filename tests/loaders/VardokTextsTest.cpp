// The flash client's 44 window texts and their language files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loaders/vardok/VardokTexts.h"
#include "support/TestEnv.h"

using korvane::test::WriteFileBytes;

namespace {

// Writes numbered language files into temporary directories, loads them through CVardokTexts and
// compares the texts by their number, which starts at 1. A line taken from a file comes back with
// a space added ("D1 "), a built-in text without one, so the expected strings also show where a
// text came from. Lines makes the file contents, and Loaded keeps the texts together with the
// errors the load reported.
std::string Lines(const std::string& prefix, int n, const char* end = "\n")
{
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += prefix + std::to_string(i) + end;
    return s;
}

struct Loaded {
    CVardokTexts texts;
    std::vector<std::string> errors;
    void Load(const std::string& dir, const char* name)
    {
        // The callback gathers the errors, so a test can demand either none or an exact list.
        texts.Load(dir.c_str(), name, [this](const CString& e) { errors.push_back(e.str()); });
    }
};

} // namespace

TEST(VardokTexts, FullFileReplacesEveryText)
{
    std::string dir = korvane::test::MakeTempDir("lng");
    WriteFileBytes(dir + "/deutsch.lng", Lines("D", 44, "\r\n"));
    Loaded l;
    l.Load(dir, "deutsch.lng");
    EXPECT_TRUE(l.errors.empty());
    for (int n = 1; n <= 44; ++n)
        EXPECT_EQ(l.texts[n].str(), "D" + std::to_string(n) + " ") << n;
}

TEST(VardokTexts, ShortFileFallsBackToEnglish)
{
    std::string dir = korvane::test::MakeTempDir("lng");
    // 43 lines is one short of the 44 needed, so none of them is used: even text 1, which the file
    // has, must come from english.lng.
    WriteFileBytes(dir + "/short.lng", Lines("S", 43));
    WriteFileBytes(dir + "/english.lng", Lines("E", 44));
    Loaded l;
    l.Load(dir, "short.lng");
    EXPECT_TRUE(l.errors.empty());
    EXPECT_EQ(l.texts[1], "E1 ");
    EXPECT_EQ(l.texts[43], "E43 ");
}

TEST(VardokTexts, ShortOrMissingEnglishKeepsTheBuiltIns)
{
    std::string dir = korvane::test::MakeTempDir("lng");
    // Both files are too short, with 10 and 20 lines, so nothing from either is used, yet no error
    // is reported. The directory with no files further down does report one.
    WriteFileBytes(dir + "/short.lng", Lines("S", 10));
    WriteFileBytes(dir + "/english.lng", Lines("E", 20));
    Loaded l;
    l.Load(dir, "short.lng");
    EXPECT_TRUE(l.errors.empty());
    EXPECT_EQ(l.texts[1], "Vardok 2.01M");
    EXPECT_EQ(l.texts[20], "FROM Succesfuly updated!");
    // Every text has a built-in: the Download button while running, the
    // abort question, its caption and the About text too.
    EXPECT_EQ(l.texts[35], "The download was stopped.");
    EXPECT_EQ(l.texts[37], "A download is running. Stop it?");
    EXPECT_EQ(l.texts[38], "Vardok");
    EXPECT_EQ(l.texts[42], "Vardok 2.01M - flash programmer for the parallel-port debug cable");
    EXPECT_EQ(l.texts[43], "Abort");

    std::string empty = korvane::test::MakeTempDir("lng");
    Loaded m;
    m.Load(empty, "english.lng");
    EXPECT_EQ(m.errors, std::vector<std::string>{"Unable to open language files!"});
    EXPECT_EQ(m.texts[29], "Idle...");
}

TEST(VardokTexts, ShippedEnglishFileHasEveryLine)
{
    Loaded l;
    l.Load(std::string(KORVANE_TEST_SOURCE_DIR) + "/loaders/vardok/lang", "english.lng");
    EXPECT_TRUE(l.errors.empty());
    // The loop ends at 43 because text 44 is compared with no built-in; it only has to hold
    // something.
    for (int n = 1; n <= 43; ++n)
        EXPECT_EQ(l.texts[n].str(), std::string(CVardokTexts::BuiltIn(n)) + " ") << n;
    EXPECT_FALSE(l.texts[44].IsEmpty());
}

// An empty line keeps the built-in text: a button never reads blank.
TEST(VardokTexts, AnEmptyLineKeepsTheBuiltInText)
{
    std::string dir = korvane::test::MakeTempDir("lng");
    std::string file;
    for (int i = 1; i <= 44; ++i)
        file += (i == 11 ? std::string() : i == 12 ? std::string("   ") : "D" + std::to_string(i)) + "\r\n";
    WriteFileBytes(dir + "/deutsch.lng", file);
    Loaded l;
    l.Load(dir, "deutsch.lng");
    EXPECT_TRUE(l.errors.empty());
    EXPECT_EQ(l.texts[11], "Download");
    EXPECT_EQ(l.texts[12], "Exit");
    EXPECT_EQ(l.texts[10], "D10 ");
    EXPECT_EQ(l.texts[13], "D13 ");
}

// A file written when lines 33 to 36, 39 and 40 held no text ("-") keeps the
// built-in texts there: what a stop says of the flash never reads "-".
TEST(VardokTexts, AnOlderFileKeepsTheBuiltInFlashTexts)
{
    std::string dir = korvane::test::MakeTempDir("lng");
    std::string file;
    for (int i = 1; i <= 44; ++i)
        file += ((i >= 33 && i <= 36) || (i >= 39 && i <= 41) ? std::string("-") : "D" + std::to_string(i)) + "\r\n";
    WriteFileBytes(dir + "/deutsch.lng", file);
    Loaded l;
    l.Load(dir, "deutsch.lng");
    EXPECT_TRUE(l.errors.empty());
    for (int n : {33, 34, 35, 36, 39, 40})
        EXPECT_EQ(l.texts[n], CVardokTexts::BuiltIn(n)) << n;
    EXPECT_EQ(l.texts[41], "- ");  // reserved: read and kept
    EXPECT_EQ(l.texts[37], "D37 ");
}
