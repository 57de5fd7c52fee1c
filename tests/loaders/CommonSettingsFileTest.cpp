// The loaders' key/value settings file.
#include <gtest/gtest.h>

#include <string>

#include "loaders/common/SettingsFile.h"
#include "support/TestEnv.h"

using korvane::test::ReadFileBytes;
using korvane::test::WriteFileBytes;

namespace {

// Each test gets a new fixture with its own temporary directory, so no settings carry over from
// one test to the next. The file does not exist until a test writes it.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = korvane::test::MakeTempDir("settings") + "/vardok.ini";
        file.SetPath(path.c_str());
    }
    // Declared before file, so it is destroyed after it and the pointer given to SetPath stays
    // valid for the object's whole life.
    std::string path;
    CSettingsFile file;
};

} // namespace

TEST_F(SettingsFile, WritesCreateAndKeepTheFileOrder)
{
    // Reading before the file exists simply reports the key as not found.
    EXPECT_FALSE(file.ReadKey("COM_PORT"));
    ASSERT_TRUE(file.WriteKey("COM_PORT", "COM1", 0));
    EXPECT_EQ(ReadFileBytes(path), "COM_PORT= \"COM1\"\n");
    // With empty text the number is written instead, so 9600 is stored as "9600"; the non-empty
    // "COM1" above won over its 0.
    ASSERT_TRUE(file.WriteKey("COM_BAUD", "", 9600));
    ASSERT_TRUE(file.WriteKey("COM_PORT", "COM2", 0));
    EXPECT_EQ(ReadFileBytes(path), "COM_PORT= \"COM2\"\nCOM_BAUD= \"9600\"\n");
    ASSERT_TRUE(file.ReadKey("COM_BAUD"));
    EXPECT_EQ(file.m_strValue, "9600");
    EXPECT_EQ(file.m_nNumber, 9600);
}

TEST_F(SettingsFile, ReadsValuesAndNumbersAsWritten)
{
    // Of the two b lines the first wins. Blanks around a key are dropped but those inside the
    // quotes are kept, and text after the closing quote is ignored.
    WriteFileBytes(path, "a= \"-5\"\n"
                         "b= \"0012\"\n"
                         "  COM_PORT  = \" COM3 \" trailing text\n"
                         "no equals \"x\"\n"
                         "c= \"only one quote\n"
                         "b= \"99\"\n"
                         "empty= \"\"\n"
                         "Case= \"1\"\n");
    struct Case {
        const char* key;
        bool found;
        const char* value;
        int number;
    };
    // Only plain digits give a number: "0012" reads as 12, while "-5" and " COM3 " give 0. Keys
    // are case-sensitive, so "case" does not find "Case".
    const Case cases[] = {
        {"a", true, "-5", 0},      {"b", true, "0012", 12},        {"COM_PORT", true, " COM3 ", 0},
        {"c", false, "", 0},       {"empty", true, "", 0},         {"case", false, "", 0},
    };
    // One object serves all cases in order, so a failed read must clear the previous result: c
    // comes after " COM3 " and still expects an empty value.
    for (const Case& c : cases) {
        EXPECT_EQ(file.ReadKey(c.key), c.found) << c.key;
        EXPECT_EQ(file.m_strValue, c.value) << c.key;
        EXPECT_EQ(file.m_nNumber, c.number) << c.key;
    }
}

TEST_F(SettingsFile, LongValuesRoundTripAndLineBreakersAreRefused)
{
    std::string longPath = "/" + std::string(299, 'p');
    ASSERT_TRUE(file.WriteKey("open", longPath.c_str(), 0));
    // A second write has to carry the 300-character value over uncut.
    ASSERT_TRUE(file.WriteKey("language", "english.lng", 0));
    ASSERT_TRUE(file.ReadKey("open"));
    EXPECT_EQ(file.m_strValue.str(), longPath);

    std::string before = ReadFileBytes(path);
    // A quote would end the value early and a line break would split the line; the last text would
    // even plant an LPT entry of its own.
    for (const char* bad : {"a\"b", "a\rb", "a\nLPT= \"x"})
        EXPECT_FALSE(file.WriteKey("open", bad, 0)) << bad;
    EXPECT_FALSE(file.WriteKey("ke=y", "v", 0));
    EXPECT_EQ(ReadFileBytes(path), before);
}

// A key ends at the first '=' and its value stands in the quotes after it;
// writing one key leaves every other line as it was.
TEST_F(SettingsFile, AWriteTouchesOnlyItsOwnLine)
{
    const std::string before = "a\"=b\"\n"
                               "  COM_PORT  = \" COM3 \" trailing text\n"
                               "no equals \"x\"\n"
                               "k=\"v\"\n";
    WriteFileBytes(path, before);
    // The key here is a" and only one quote follows the '=', so there is no complete value to
    // read.
    EXPECT_FALSE(file.ReadKey("a\""));
    EXPECT_FALSE(file.ReadKey("a"));
    ASSERT_TRUE(file.ReadKey("k"));
    EXPECT_EQ(file.m_strValue, "v");

    ASSERT_TRUE(file.WriteKey("language", "english.lng", 0));
    EXPECT_EQ(ReadFileBytes(path), before + "language= \"english.lng\"\n");
    // The rewritten line takes the writer's own form, with a blank after '=', but keeps its place
    // ahead of language.
    ASSERT_TRUE(file.WriteKey("k", "w", 0));
    EXPECT_EQ(ReadFileBytes(path), "a\"=b\"\n"
                                   "  COM_PORT  = \" COM3 \" trailing text\n"
                                   "no equals \"x\"\n"
                                   "k= \"w\"\n"
                                   "language= \"english.lng\"\n");
    ASSERT_TRUE(file.ReadKey("COM_PORT"));
    EXPECT_EQ(file.m_strValue, " COM3 ");
}
