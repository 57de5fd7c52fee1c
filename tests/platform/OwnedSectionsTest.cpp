// The sections one instrument's reads fill, as the settings file names them,
// and the program's own reads that may not reach them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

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

// The rules belong to the settings file: any other file is read by its own
// section names, and the settings file keeps its rules by whatever path it
// is reached.
TEST(OwnedSections, OnlyTheSettingsFileKeepsItsSectionsFromTheProgram)
{
    const std::string dir = MakeTempDir("owned");
    const std::string settings = dir + "/settings.ini";
    const std::string content = "[Holiday]\r\nEnable=1\r\n[MMM_2Period 1]\r\nHour 1=6\r\n"
                                "[Memory_winterHoliday]\r\nDay_1=24\r\n[PrintHarm_Numeric_Var1_Var1]\r\nVariable=5\r\n"
                                "[InOutHarm_x]\r\nk=3\r\n[COM]\r\nLogic=7\r\nPort=2\r\n[Night_tariffPeriod 1]\r\nHour 1=22\r\n";
    WriteFileBytes(settings, content);
    WriteFileBytes(dir + "/Tb_Templ.tbs", content);
    ASSERT_EQ(symlink("settings.ini", (dir + "/linked.tbs").c_str()), 0);
    ASSERT_EQ(link(settings.c_str(), (dir + "/hard.tbs").c_str()), 0);
    const std::string before = GetProfilePath().str();
    SetProfileFileName(settings.c_str());

    const struct {
        const char* section;
        const char* key;
        int value;
    } reads[] = {
        {"Holiday", "Enable", 1}, {"MMM_2Period 1", "Hour 1", 6}, {"Memory_winterHoliday", "Day_1", 24},
        {"PrintHarm_Numeric_Var1_Var1", "Variable", 5}, {"InOutHarm_x", "k", 3}, {"COM", "Logic", 7},
    };
    const struct {
        std::string file;
        bool settingsFile;
    } files[] = {
        {settings, true}, {dir + "/linked.tbs", true}, {dir + "/hard.tbs", true}, {dir + "/./settings.ini", true},
        {dir + "/../" + dir.substr(dir.rfind('/') + 1) + "/settings.ini", true}, {dir + "/Tb_Templ.tbs", false},
    };
    for (const auto& f : files)
        for (const auto& r : reads) {
            const std::string name = r.section; // made at run time
            EXPECT_EQ(GetPrivateProfileInt(ProgramSection::Named(name.c_str()), r.key, -1, f.file.c_str()),
                      f.settingsFile ? -1 : r.value) << f.file << " [" << name << "] " << r.key;
            EXPECT_EQ(GetPrivateProfileString(ProgramSection::Named(name.c_str()), r.key, "-", f.file.c_str()),
                      f.settingsFile ? "-" : std::to_string(r.value)) << f.file << " [" << name << "] " << r.key;
        }
    for (const auto& f : files) {
        EXPECT_EQ(GetPrivateProfileKeyNames(ProgramSection::Named("MMM_2Period 1"), f.file.c_str()).size(),
                  f.settingsFile ? 0u : 1u) << f.file;
        // Sections of the program's own read the same in every file; so does
        // a key of a shared section that no instrument reports.
        EXPECT_EQ(GetPrivateProfileInt(ProgramSection::Named("Night_tariffPeriod 1"), "Hour 1", -1, f.file.c_str()), 22);
        EXPECT_EQ(GetPrivateProfileInt(ProgramSection("COM"), "Port", -1, f.file.c_str()), 2);
        EXPECT_EQ(GetPrivateProfileInt(ProgramSection("COM"), "Logic", -1, f.file.c_str()), f.settingsFile ? -1 : 7);
    }
    // The settings file's own reads: an instrument's key of a shared section
    // reads as absent, and is listed but not read.
    EXPECT_EQ(GetProfileInt(ProgramSection("COM"), "Logic", -1), -1);
    EXPECT_EQ(GetProfileString(ProgramSection("COM"), " logic ", "-"), "-");
    EXPECT_EQ(GetProfileInt(ProgramSection("COM"), "Port", -1), 2);
    const std::vector<CString> keys = GetProfileKeyNames(ProgramSection("COM"));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1], "Port");
    EXPECT_TRUE(GetProfileKeyNames(ProgramSection::Named("Holiday")).empty());
    SetProfileFileName(before.c_str());
}
