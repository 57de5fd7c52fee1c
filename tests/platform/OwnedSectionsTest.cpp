// The sections one instrument's reads fill, as the settings file names them,
// and the program's own reads that may not reach them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/OwnedSections.h"
#include "platform/Profile.h"
#include "support/TestEnv.h"

using korvane::test::MakeTempDir;
using korvane::test::WriteFileBytes;

TEST(OwnedSections, NamesCompareAsTheSettingsFileComparesThem)
{
    const struct {
        const char* section;
        bool owned;
    } cases[] = {
        {"PROGR INSTR", true}, {"progr instr", true}, {"PROGR INSTR ", true}, {"\tPROGR INSTR", true},
        {"RAM SETUP", true}, {"RAM SETUP ", true}, {"RAM", true}, {"RAMS", false},
        {"VELMORO", true}, {"Numeric Setup", true}, {"Graphic Setup", true}, {"Printer Setup", true},
        {"Profile Setup", true}, {"PrintHarm_V1", true}, {"Memory_2", true}, {"InOutHarm_DigitalOut1_Var1", true},
        {"MMM", true}, {"MMMAVG", true},
        {"Period 1", true}, {"Period 10", true}, {"period 3 ", true}, {"Period 15", true},
        {"Period ", false}, {"Period", false}, {"Period x", false}, {"Period 1a", false},
        {"Holiday", true}, {" HOLIDAY", true}, {"Holidays", false},
        {"Month_Day", true}, {"month_day", true},
        {"General", false}, {"COM", false}, {"NET SETUP", false}, {"", false}, {"TPeriod 1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOwnedSection(c.section), c.owned) << '"' << c.section << '"';
    EXPECT_FALSE(IsOwnedSection(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(IsOwnedKey("COM", "Logic"));
    EXPECT_TRUE(IsOwnedKey("com ", " logic"));
    EXPECT_FALSE(IsOwnedKey("COM", "Port"));
    EXPECT_TRUE(IsOwnedKey("Holiday", "Enable"));
}

TEST(OwnedSections, ARuntimeNameOfAnInstrumentsSectionReadsAsAbsent)
{
    const std::string path = MakeTempDir("owned") + "/owned.ini";
    WriteFileBytes(path, "[Holiday]\r\nEnable=1\r\n[Period 3]\r\nHour 1=07\r\n[RAM SETUP]\r\nSamples=1\r\n"
                         "[General]\r\nLeft=12\r\n[12345678]\r\nEN50160VDROP=1\r\n");
    const std::string before = GetProfilePath().str();
    SetProfileFileName(path.c_str());
    const struct {
        const char* section;
        int expected; // "k" is 1 in every section that is read
    } cases[] = {
        {"Holiday", -1}, {"holiday ", -1}, {"Period 3", -1}, {"RAM SETUP ", -1},
        {"General", 12}, {"12345678", 1},
    };
    const char* keys[] = {"Enable", "Enable", "Hour 1", "Samples", "Left", "EN50160VDROP"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = cases[i].section; // a name made at run time
        EXPECT_EQ(GetProfileInt(ProgramSection::Named(name.c_str()), keys[i], -1), cases[i].expected) << name;
        EXPECT_EQ(GetPrivateProfileInt(ProgramSection::Named(name.c_str()), keys[i], -1, path.c_str()),
                  cases[i].expected) << name;
        EXPECT_EQ(GetPrivateProfileKeyNames(ProgramSection::Named(name.c_str()), path.c_str()).empty(),
                  cases[i].expected == -1) << name;
    }
    EXPECT_EQ(GetProfileString(ProgramSection::Named("Period 3"), "Hour 1", "--"), "--");
    // A literal is checked when the program is built.
    EXPECT_EQ(GetProfileInt(ProgramSection("General"), "Left", 0), 12);
    SetProfileFileName(before.c_str());
}
