// The "FLASH SETUP" section: file list and file headers, read back with
// Python's configparser.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "HelpersTestFrame.h"
#include "instrument/FlashSetup.h"
#include "platform/Profile.h"
#include "support/TestEnv.h"

namespace {

// The keys of section "FLASH SETUP" as an independent INI reader sees them.
std::map<std::string, std::string> ReadSectionWithConfigParser()
{
    // optionxform = str keeps the case of the keys, which configparser would otherwise lower.
    // Without interpolation a "%" in a value stays literal, and latin-1 decodes any byte, so no
    // caption can make the read fail.
    const char* script =
        "import configparser, sys\n"
        "p = configparser.ConfigParser(interpolation=None, strict=False)\n"
        "p.optionxform = str\n"
        "p.read(sys.argv[1], encoding='latin-1')\n"
        "if p.has_section('FLASH SETUP'):\n"
        "    for k, v in p.items('FLASH SETUP'):\n"
        "        sys.stdout.write(k + '\\t' + v + '\\n')\n";
    std::string out;
    // EXPECT and not ASSERT below: a fatal assertion can only return from a void function. The
    // script's output is shown when the exit code is not 0.
    int rc = korvane::test::RunProgram({"/usr/bin/python3", "-c", script, korvane::test::ProfilePath()}, &out);
    EXPECT_EQ(rc, 0) << out;
    std::map<std::string, std::string> keys;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // Split at the first tab only, so a value may itself contain tabs. Lines without a tab are
        // dropped.
        size_t tab = line.find('\t');
        if (tab != std::string::npos)
            keys[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return keys;
}

class FlashSetupTest : public HelpersTest {
protected:
    // The base fixture comes first: it replaces the whole language table and sets inst, which
    // Identify writes through.
    void SetUp() override
    {
        HelpersTest::SetUp();
        SetLangString(60641, ",ENR,FEN,MMX,HAR,PER,VDR,Mam,Evl,WC1,WC2,Wfc,NONE,TC1,TC2,TC3");
        SetLangString(76, "Off");
        SetLangString(77, "On");
        Identify("AAAAAAAAA", "KDX 9201", "5.00");
        // A null key name removes the whole section, so keys stored by an earlier test cannot show
        // up in the comparisons.
        WritePrivateProfileString("FLASH SETUP", nullptr, nullptr, GetProfilePath());
    }
};

TEST_F(FlashSetupTest, FileListKeysReadBackByConfigParser)
{
    // An entry is number, yymmddhhmmss, type, size, state. Type 3 gives "PER", the unlisted type
    // 13 gives "? ", and the states 1, 0 and 7 give "On", "Off" and "WAIT". The size 1536 is 1 x
    // 1024 + 512 and reads "1.512": the remainder is written as digits, not as a fraction. "E004"
    // ends the list, so entry 04 is not stored.
    CString ids = StoreFlashFileList("01,120331235900,3,1536,1;02,120401000000,13,2048,0;"
                                     "03,120402101010,4,1000,7;E004;04,x");
    EXPECT_EQ(ids, "010203");
    auto keys = ReadSectionWithConfigParser();
    const std::map<std::string, std::string> expected = {
        {"Count", "3"},
        {"File1", "PER,On"},     {"File1Date", "31/03/12"}, {"File1Time", "23:59:00"}, {"File1Size", "1.512"},
        {"File2", "? ,Off"},     {"File2Date", "01/04/12"}, {"File2Time", "00:00:00"}, {"File2Size", "2.000"},
        {"File3", "VDR,WAIT"},   {"File3Date", "02/04/12"}, {"File3Time", "10:10:10"}, {"File3Size", "0.100"},
    };
    // Comparing whole maps also catches keys that should not be there, such as a File4.
    EXPECT_EQ(keys, expected);
}

TEST_F(FlashSetupTest, NewerInstrumentsGiveTheSizeWithPrefix)
{
    // From release 2.00 on this instrument takes the size from the seventh field: 1250000 becomes
    // "12.50k" and the 0 in the fourth field is ignored. Release 1.99 below still uses the fourth.
    // The keys are numbered by position, so file 05 is stored as File1.
    Identify("WAAHAAAAA", "", "2.00");
    EXPECT_EQ(StoreFlashFileList("05,120331235900,3,0,1,x,1250000"), "05");
    EXPECT_EQ(GetProfileString("FLASH SETUP", "File1Size"), "12.50k");
    Identify("WAAHAAAAA", "", "1.99");
    StoreFlashFileList("05,120331235900,3,1536,1,x,1250000");
    EXPECT_EQ(GetProfileString("FLASH SETUP", "File1Size"), "1.512");
}

TEST_F(FlashSetupTest, EmptyOrEndedListsCountZero)
{
    for (const char* answer : {"", "E004", "E004;01,120331235900,3,1536,1", ";01,120331235900,3,1536,1"}) {
        // Preset to 9 so that a 0 proves the count was written and not just missing.
        WriteProfileString("FLASH SETUP", "Count", "9");
        EXPECT_EQ(StoreFlashFileList(answer), "") << answer;
        EXPECT_EQ(GetProfileString("FLASH SETUP", "Count"), "0") << answer;
    }
    // The list stops at the first empty entry.
    EXPECT_EQ(StoreFlashFileList("01,120331235900,3,1536,1;;02,120401000000,3,1,1"), "01");
    EXPECT_EQ(GetProfileString("FLASH SETUP", "Count"), "1");
}

// A full instrument lists thousands of files: 5,000 entries (20,001 keys)
// are all stored (how fast: bench/FlashListBench.cpp).
TEST_F(FlashSetupTest, FiveThousandEntriesAreAllStored)
{
    std::string answer;
    // The separator goes between entries only, since an empty first entry would end the list. All
    // entries carry number 01, yet each gets its own keys, because those count positions.
    for (int n = 0; n < 5000; ++n)
        answer += (n ? ";" : "") + std::string("01,120331235900,3,1536,1");
    const CString ids = StoreFlashFileList(answer.c_str());
    EXPECT_EQ(ids.GetLength(), 10000);
    EXPECT_EQ(GetProfileString("FLASH SETUP", "Count"), "5000");
    EXPECT_EQ(GetProfileString("FLASH SETUP", "File1Size"), "1.512");
    EXPECT_EQ(GetProfileString("FLASH SETUP", "File5000Size"), "1.512");
}

TEST_F(FlashSetupTest, HeaderKeysAndTheNextHeaderRead)
{
    // Two digits per file: the answer below belongs to file 03, and 12 is still to be read. Header
    // keys use this number, not a position in the list.
    frame->m_strFlashSetup = "0312";
    // 3C is hexadecimal for 60. Field 5 holds two moments of six hex bytes each: 0C 03 1F 17 3B 00
    // is 12-03-31 23:59:00. In the last field 08 comes out as variable 7 and FF as "None".
    StoreFlashFileHeader("x,y,3C,1,0C031F173B000C0401000000,0008FF", frame.get());
    auto keys = ReadSectionWithConfigParser();
    EXPECT_EQ(keys["File3IntTime"], "60");
    EXPECT_EQ(keys["File3Cont/Clock"], "1");
    EXPECT_EQ(keys["File3Start"], "31/03/12 23:59:00");
    EXPECT_EQ(keys["File3Stop"], "01/04/12 00:00:00");
    EXPECT_EQ(keys["File3Variables"], "C0,C7,None,");
    // The engine reads the next file's header.
    EXPECT_EQ(frame->m_strFlashSetup, "12");
    EXPECT_EQ(frame->m_astrCommandText[154], "R81_12");
    EXPECT_EQ(frame->m_nCurrentOperation, 154);
    EXPECT_EQ(frame->nAlarmCloses, 0);

    // The last header: a short field 5 writes no moments; the chain ends.
    StoreFlashFileHeader("a,b,0A,0,0C03,", frame.get());
    keys = ReadSectionWithConfigParser();
    EXPECT_EQ(keys["File12IntTime"], "10");
    // count tells a missing key from an empty value, which keys[...] cannot.
    EXPECT_EQ(keys.count("File12Start"), 0u);
    EXPECT_EQ(keys.count("File12Stop"), 0u);
    EXPECT_EQ(keys["File12Variables"], "");
    EXPECT_EQ(frame->m_strFlashSetup, "");
    EXPECT_EQ(frame->m_nCurrentOperation, -1);
    EXPECT_EQ(frame->m_nMemoryListMode, 0);
    // One close for the whole chain: the count was still 0 after the first header.
    EXPECT_EQ(frame->nAlarmCloses, 1);
}

TEST_F(FlashSetupTest, EmptyChainWritesNothingAndKeepsTheWaitingWindowOperation)
{
    frame->m_strFlashSetup = "";
    // With this flag set the chain ends in operation 274 instead of -1.
    frame->m_bKeepAlarmWnd2 = TRUE;
    frame->m_nMemoryListMode = 1;
    StoreFlashFileHeader("x,y,3C,1,0C031F173B000C0401000000,00", frame.get());
    EXPECT_TRUE(ReadSectionWithConfigParser().empty());
    EXPECT_EQ(frame->m_nCurrentOperation, 274);
    EXPECT_EQ(frame->m_nMemoryListMode, 0);
    EXPECT_EQ(frame->nAlarmCloses, 1);
}

} // namespace
