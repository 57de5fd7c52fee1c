// The time-band send built from the settings file, the model conditions and
// the copy of the time-band sections to and from a template file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../EnglishStrings.h"
#include "IniDump.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "setup/timebands/TimeBands.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/ReportedValues.h"
#include "support/AssembledFrameState.h"
#include "support/TestEnv.h"

namespace {

// n must not be negative: the cast would turn it into a huge length.
std::string Zeros(int n)
{
    return std::string(static_cast<size_t>(n), '0');
}

// Used for holiday rows, where the repeated unit has four characters; with n at 0 the result is
// empty.
std::string Repeated(const std::string& text, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += text;
    return out;
}

// Checks the send without windows or a queue: a test stores values, picks a meter with one of the
// Kdx helpers, and Send() or Refused() builds the steps from the settings file and the current
// instrument. Since the model decides which steps exist and how long they are, the same file can
// be sent as different meters within one test.
class TimeBandSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLangStringTable(ReadEnglishStrings());
        frame = std::make_unique<AssembledFrameState>();
        frame->FillCommandTable();
        // Every test starts from a settings file without time-band sections.
        korvane::test::WriteFileBytes(korvane::test::ProfilePath(), "");
    }
    void TearDown() override
    {
        frame.reset();
        // The string table is global, so it is emptied again for whatever runs next.
        SetLangStringTable({});
    }
    void Identify(const char* serial, const char* model, const char* release)
    {
        g_pInstrument->m_strSerialNumber = serial;
        g_pInstrument->m_strModel = model;
        g_pInstrument->m_strRelease = release;
    }
    void Kdx526() { Identify("RAAI00001", "KDX 526", "2.00"); }
    void Kdx9300() { Identify("WAAH00001", "KDX 9300", "2.00"); }
    void Kdx8400() { Identify("TXA000123", "KDX 8400", "2.15"); }

    // Uses EXPECT because a gtest ASSERT can only stand in a function that returns void. After a
    // failure the steps come back as they are, which is why callers check the size before they
    // index them.
    std::vector<TimeBandStep> Send()
    {
        std::vector<TimeBandStep> steps;
        CString error;
        EXPECT_TRUE(BuildTimeBandSend(*g_pInstrument, frame->m_astrCommandText, &steps, &error)) << error.str();
        return steps;
    }
    // Counterpart of Send() for input that must be rejected. Besides the failure it demands an
    // empty step list, so one bad value cannot leave the valid steps before it behind. The error
    // text is handed back to be searched for the offending section and key.
    CString Refused()
    {
        std::vector<TimeBandStep> steps;
        CString error;
        EXPECT_FALSE(BuildTimeBandSend(*g_pInstrument, frame->m_astrCommandText, &steps, &error));
        EXPECT_TRUE(steps.empty());
        return error;
    }
    // Keeps only the command numbers, in sending order, so that one comparison covers both which
    // steps there are and their sequence.
    static std::vector<int> Commands(const std::vector<TimeBandStep>& steps)
    {
        std::vector<int> out;
        for (const TimeBandStep& s : steps)
            out.push_back(s.nCommand);
        return out;
    }
    // Months are stored from 0, so 11 is December. The period is stored as well but goes out only
    // for a model with the month map.
    void SetHolidayRow1OnChristmas()
    {
        WriteProfileString("Holiday", "Enable", "1");
        WriteProfileString("Holiday", "Day_1", "25");
        WriteProfileString("Holiday", "Month_1", "11");
        WriteProfileString("Holiday", "Period", "3");
    }

    std::unique_ptr<AssembledFrameState> frame;
};

} // namespace

TEST_F(TimeBandSend, ModelConditions)
{
    struct Case {
        const char* serial;
        const char* model;
        const char* release;
        bool holiday, monthMap, eighthDay;
    } cases[] = {
        {"WAAH00001", "KDX 9300", "2.00", true, false, true},
        {"WAAH00001", "KDX 9300", "1.99", false, false, false},
        {"ZAAH00001", "KDX 7300", "2.10", true, false, true},
        {"RAAI00001", "KDX 526", "2.00", true, true, false},
        {"RAAI00001", "KDX 526", "1.99", false, false, false},
        {"RAAI00001", "KDX 526", "2.0", false, false, false}, // shorter than four characters
        {"TXA000123", "KDX 8400", "2.15", false, false, false},
    };
    // The table brackets the release limit from both sides: 1.99 loses what 2.00 has, for the 9300
    // and the 526 alike. It also shows that month map and eighth day type are separate conditions,
    // with no model here having both.
    for (const Case& c : cases) {
        Identify(c.serial, c.model, c.release);
        const TimeBandConditions got = GetTimeBandConditions(*g_pInstrument);
        // The fields are compared with 0 first, so that a flag of another non-zero value still
        // counts as true.
        EXPECT_EQ(got.bHoliday != 0, c.holiday) << c.model << " " << c.release;
        EXPECT_EQ(got.bMonthMap != 0, c.monthMap) << c.model << " " << c.release;
        EXPECT_EQ(got.bEighthDay != 0, c.eighthDay) << c.model << " " << c.release;
    }
}

TEST_F(TimeBandSend, WithoutSectionsEachModelGetsItsJob)
{
    Kdx8400();
    std::vector<TimeBandStep> steps = Send();
    EXPECT_EQ(Commands(steps), (std::vector<int> {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ASSERT_EQ(steps.size(), 10u);
    // The 59 zeros are eight switches of five characters (two for the hour, two for the minute,
    // one for the band), seven day flags and twelve month flags: 40 + 7 + 12. With the five
    // characters of WD1=1 that gives the length of 64.
    EXPECT_EQ(steps[0].strText.str(), "WD1=1" + Zeros(59));
    EXPECT_EQ(steps[0].strText.GetLength(), 64);
    EXPECT_EQ(steps[0].strCaption.str(), "Period 1");
    EXPECT_EQ(steps[9].strText.str(), "WD1=A" + Zeros(59)); // period 10 is "A"
    EXPECT_EQ(steps[9].strCaption.str(), "Period 10");

    Kdx9300();
    steps = Send();
    EXPECT_EQ(Commands(steps), (std::vector<int> {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, CMD_W9F}));
    ASSERT_EQ(steps.size(), 11u);
    EXPECT_EQ(steps[0].strText.GetLength(), 65); // Day8
    // Twenty rows of day 00 and month 12 in one text. Month 12 means none here, as this model
    // counts months from 0.
    EXPECT_EQ(steps[10].strText.str(), "WD9=0," + Repeated("0012", 20));
    EXPECT_EQ(steps[10].strCaption.str(), LoadLangString(408).str());

    Kdx526();
    steps = Send();
    EXPECT_EQ(Commands(steps), (std::vector<int> {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 258, 259, 256, 257}));
    ASSERT_EQ(steps.size(), 14u);
    // With the month map the period text ends after its 40 switch characters, as the day and month
    // flags are left to the map.
    EXPECT_EQ(steps[0].strText.str(), "WD1=1" + Zeros(40));
    // The holidays are split into two texts of ten rows, both starting with the switch and the
    // period. An empty row is 0000 here, not 0012: months count from 1 for this model, so 00 is
    // none.
    EXPECT_EQ(steps[10].strText.str(), "WD9.0=0,0," + Zeros(40));
    EXPECT_EQ(steps[11].strText.str(), "WD9.1=0,0," + Zeros(40));
    // The 84 map characters are cut into 48 and 36, which is four day types and three day types of
    // twelve months.
    EXPECT_EQ(steps[12].strText.str(), "WD1=B" + Zeros(48));
    EXPECT_EQ(steps[13].strText.str(), "WD1=C" + Zeros(36));
    EXPECT_EQ(steps[12].strCaption.str(), LoadLangString(442).str());
}

TEST_F(TimeBandSend, HolidaysGoOutInTheModelsMonthCount)
{
    SetHolidayRow1OnChristmas();
    Kdx526();
    std::vector<TimeBandStep> steps = Send();
    ASSERT_EQ(steps.size(), 14u);
    // The stored month 11 goes out as 12. Row 1 belongs to the first half, while the second half
    // repeats 1,3 and carries only empty rows.
    EXPECT_EQ(steps[10].strText.str(), "WD9.0=1,3,2512" + Zeros(36));
    EXPECT_EQ(steps[11].strText.str(), "WD9.1=1,3," + Zeros(40));
    WriteProfileString("Holiday", "Period", "10");
    // Period 10 has to fit one character and becomes A, as it does in the WD1 texts. The first ten
    // characters end just after it.
    EXPECT_EQ(Send()[10].strText.Left(10).str(), "WD9.0=1,A,");

    Kdx9300();
    steps = Send();
    ASSERT_EQ(steps.size(), 11u);
    // The same stored row sent to the other model: the month stays 11, the empty rows are 0012,
    // and the period has no place in the text.
    EXPECT_EQ(steps[10].strText.str(), "WD9=1,2511" + Repeated("0012", 19));
}

TEST_F(TimeBandSend, AnotherMetersBandsAreNeitherReadNorSent)
{
    // The first meter's bands and holiday, as its editors' OK stores them.
    Kdx9300();
    g_pInstrument->m_bConnected = TRUE;
    {
        // The batch lives only in this block, so it is finished before Send() reads the settings.
        CInstrumentBatch typed;
        typed.WriteString("Period 1", "Hour 1", "07");
        typed.WriteString("Period 1", "Minute 1", "30");
        typed.WriteInt("Period 1", "Fascia 1", 2);
        typed.WriteInt("Period 1", "Day1", 1);
        typed.WriteInt("Holiday", "Enable", 1);
        typed.WriteInt("Holiday", "Day_1", 25);
        typed.WriteInt("Holiday", "Month_1", 11);
    }
    // Switch 1 at 07:30 with band 2, seven empty switches (35 zeros), Day1 set, then the remaining
    // seven day flags and twelve month flags (19 zeros).
    const std::string periodA = "WD1=1" "07302" + Zeros(35) + "1" + Zeros(19);
    const std::string holidayA = "WD9=1,2511" + Repeated("0012", 19);
    std::vector<TimeBandStep> steps = Send();
    ASSERT_EQ(steps.size(), 11u);
    EXPECT_EQ(steps[0].strText.str(), periodA);
    EXPECT_EQ(steps[10].strText.str(), holidayA);

    // A second meter of the same model in the same run, nothing read from it.
    Identify("WAAH00002", "KDX 9300", "2.00");
    steps = Send();
    ASSERT_EQ(steps.size(), 11u);
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(steps[n].strText.Mid(5).str(), Zeros(60)) << n + 1;
    EXPECT_EQ(steps[10].strText.str(), "WD9=0," + Repeated("0012", 20));
    // What is typed for it is sent; the first meter's rows still are not.
    WriteInstrumentInt("Holiday", "Enable", 1);
    // Only the switch has been stored for the second meter. The 25 and 11 are still in the file,
    // yet row 1 goes out as 0012 because those two keys belong to the first meter.
    EXPECT_EQ(Send()[10].strText.str(), "WD9=1," + Repeated("0012", 20));

    // The first meter again: its own values, but the switch the second one's
    // user has since stored over it.
    Kdx9300();
    steps = Send();
    // Ownership goes key by key. The second meter's write took over Enable alone, so for the first
    // meter Enable reads as its default 0, while Day_1, Month_1 and the whole of period 1 are
    // still its own.
    EXPECT_EQ(steps[0].strText.str(), periodA);
    EXPECT_EQ(steps[10].strText.str(), "WD9=0,2511" + Repeated("0012", 19));
}

TEST_F(TimeBandSend, FieldsArePaddedAndCutAndTheMapSplit)
{
    Kdx8400();
    WriteProfileString("Period 2", "Hour 1", "7");
    WriteProfileString("Period 2", "Minute 1", "5");
    WriteProfileString("Period 2", "Hour 2", "123");
    WriteProfileString("Period 2", "Fascia 2", "3");
    WriteProfileString("Period 2", "Day7", "1");
    WriteProfileString("Period 2", "Month12", "1");
    std::vector<TimeBandStep> steps = Send();
    ASSERT_EQ(steps.size(), 10u);
    // 7 and 5 are padded to 07 and 05, and the missing band gives 0: 07050. The hour 123 is cut to
    // 12, the missing minute is 00 and the band is 3: 12003. Six empty switches follow, then the
    // last of the seven day flags and the last of the twelve month flags.
    EXPECT_EQ(steps[1].strText.str(), "WD1=2" "07050" "12003" + Zeros(30) + "0000001" "000000000001");

    Kdx526();
    std::string map;
    // The pattern runs through the eleven characters a map may hold. As 11 does not divide 48, the
    // second text starts in the middle of the pattern, and a wrong cut would show.
    for (int k = 0; k < 84; ++k)
        map += "0123456789A"[k % 11];
    WriteProfileString("Month_Day", "Setup Month_Day", map.c_str());
    steps = Send();
    ASSERT_EQ(steps.size(), 14u);
    EXPECT_EQ(steps[12].strText.str(), "WD1=B" + map.substr(0, 48));
    EXPECT_EQ(steps[13].strText.str(), "WD1=C" + map.substr(48));
}

TEST_F(TimeBandSend, AValueOutOfRangeRefusesTheWholeSend)
{
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"Period 1", "Fascia 1", "12"},
        {"Period 4", "Fascia 8", "-1"},
        {"Period 3", "Hour 2", "24"},
        {"Period 3", "Hour 2", "ab"},
        {"Period 5", "Minute 8", "60"},
        {"Period 10", "Day3", "2"},
        {"Period 6", "Month12", "7"},
        {"Holiday", "Enable", "2"},
        {"Holiday", "Day_2", "32"},
        {"Holiday", "Month_4", "13"},
        {"Holiday", "Period", "11"},
        {"Holiday", "Period", "-1"},
    };
    for (const Case& c : cases) {
        // Starts each case from an empty file. Otherwise the error could name the bad value of an
        // earlier case.
        korvane::test::WriteFileBytes(korvane::test::ProfilePath(), "");
        WriteProfileString(c.section, c.key, c.value);
        // The holiday period goes out only with the map, the flags only without it.
        if (std::string(c.key) == "Period")
            Kdx526();
        else
            Kdx9300();
        const std::string error = Refused().str();
        // The message must name both section and key, as that is what tells the user which field
        // to correct.
        EXPECT_NE(error.find(c.section), std::string::npos) << error;
        EXPECT_NE(error.find(c.key), std::string::npos) << error;
    }

    // A band within the TOU mode's range is fine, one past it is not.
    korvane::test::WriteFileBytes(korvane::test::ProfilePath(), "");
    Kdx8400();
    // With mode 2 bands 1 to 5 exist, so 5 passes and 6 is the first to be refused. The editor's
    // list in the same mode also ends at band 5.
    g_pInstrument->m_nTouMode = 2;
    WriteProfileString("Period 1", "Fascia 1", "5");
    EXPECT_EQ(Send().size(), 10u);
    WriteProfileString("Period 1", "Fascia 1", "6");
    Refused();
    g_pInstrument->m_nTouMode = 0;

    // The map must be exactly 84 characters of 0-9 and A.
    Kdx526();
    korvane::test::WriteFileBytes(korvane::test::ProfilePath(), "");
    // Right characters but one too few; the string with B below has the right length but one wrong
    // character. The two rules are thus tested apart. The send does not repair such a map, whereas
    // MonthDayMapForEditing turns a wrong length into zeros.
    WriteProfileString("Month_Day", "Setup Month_Day", Zeros(83).c_str());
    EXPECT_NE(Refused().Find("Setup Month_Day"), -1);
    WriteProfileString("Month_Day", "Setup Month_Day", (Zeros(83) + "B").c_str());
    Refused();
}

TEST_F(TimeBandSend, TemplatesKeepEveryCopiedKey)
{
    Kdx526();
    const std::string path = korvane::test::MakeTempDir("tbs") + "/Tb_Templ.tbs";
    const TimeBandFile file = TimeBandFile::Template(path.c_str());
    const TimeBandFile settings = TimeBandFile::Settings();
    const TimeBandConditions c = GetTimeBandConditions(*g_pInstrument);
    WriteProfileString("Period 1", "Hour 1", "06");
    WriteProfileString("Period 10", "Fascia 8", "2");
    WriteProfileString("Month_Day", "Setup Month_Day", ("3" + Zeros(83)).c_str());
    SetHolidayRow1OnChristmas();

    // The section names are built from what is passed: "Night_tariffPeriod " takes the numbers 1
    // to 10 behind it, so its trailing space matters. What stands before "Period " also goes in
    // front of Month_Day and Holiday.
    CopyTimeBandSections("Period ", settings, "Night_tariffPeriod ", file, c);
    std::map<std::string, std::string> saved = ReadIniWithConfigparser(path);
    // Hour 8 was never stored in the settings. The copy writes it anyway, with its default, so a
    // template is complete and loading it leaves no old value behind.
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(saved.count("Night_tariffPeriod " + std::to_string(n) + "|Hour 8"), 1u) << n;
    EXPECT_EQ(saved["Night_tariffPeriod 1|Hour 1"], "06");
    EXPECT_EQ(saved["Night_tariffPeriod 10|Fascia 8"], "2");
    EXPECT_EQ(saved["Night_tariffMonth_Day|Setup Month_Day"], "3" + Zeros(83));
    EXPECT_EQ(saved["Night_tariffHoliday|Day_1"], "25");
    EXPECT_EQ(saved["Night_tariffHoliday|Month_1"], "11");
    EXPECT_EQ(saved["Night_tariffHoliday|Month_2"], "12");
    EXPECT_EQ(saved["Night_tariffHoliday|Period"], "3");
    EXPECT_EQ(saved.count("Night_tariffPeriod 1|Day8"), 0u); // not a key of this model

    // Change the settings, load the template back: every copied key returns.
    korvane::test::WriteFileBytes(korvane::test::ProfilePath(), "");
    WriteProfileString("Period 1", "Hour 1", "22");
    WriteProfileString("Holiday", "Day_1", "1");
    // The same call with source and target exchanged. Hour 1 = 22 and Day_1 = 1 were stored just
    // before and have to be overwritten.
    CopyTimeBandSections("Night_tariffPeriod ", file, "Period ", settings, c);
    std::map<std::string, std::string> loaded = ReadIniWithConfigparser(korvane::test::ProfilePath());
    for (const auto& [key, value] : saved) {
        // Takes the template's name off the section, so that "Night_tariffPeriod 1|Hour 1" is
        // looked up as "Period 1|Hour 1".
        std::string local = key.substr(std::string("Night_tariff").size());
        EXPECT_EQ(loaded[local], value) << local;
    }

    // A template without sections loads the copy defaults; a row without a
    // month has none (12), not January.
    CopyTimeBandSections("EmptyPeriod ", file, "Period ", settings, c);
    loaded = ReadIniWithConfigparser(korvane::test::ProfilePath());
    // Loading a name that the file does not have is not a no-op: the values from the template
    // loaded before are replaced by defaults.
    EXPECT_EQ(loaded["Period 1|Hour 1"], "00");
    EXPECT_EQ(loaded["Period 10|Fascia 8"], "0");
    EXPECT_EQ(loaded["Month_Day|Setup Month_Day"], Zeros(84));
    EXPECT_EQ(loaded["Holiday|Enable"], "0");
    EXPECT_EQ(loaded["Holiday|Day_1"], "0");
    EXPECT_EQ(loaded["Holiday|Month_1"], "12");
    EXPECT_EQ(loaded["Holiday|Month_20"], "12");
    // What was loaded also goes out: 84 map characters, no holiday.
    std::vector<TimeBandStep> steps = Send();
    // The defaults must themselves pass the range checks. A map default of another length than 84
    // would make this send fail.
    ASSERT_EQ(steps.size(), 14u);
    EXPECT_EQ(steps[12].strText.str(), "WD1=B" + Zeros(48));
    EXPECT_EQ(steps[10].strText.str(), "WD9.0=0,0," + Zeros(40));
}

// A template's sections carry its name; whatever that name begins with (the
// beginnings of an instrument's own settings sections included), the template
// file is read by it and a saved template loads back every value.
TEST_F(TimeBandSend, TemplatesUnderAnyNameSaveAndLoadBackEqual)
{
    Kdx526();
    const std::string path = korvane::test::MakeTempDir("tbs") + "/Tb_Templ.tbs";
    const TimeBandConditions c = GetTimeBandConditions(*g_pInstrument);
    // The map is non-zero at both ends, so a shift or a lost character at either side changes it.
    const std::string map = "3A" + Zeros(81) + "1";
    const struct {
        const char* name;    // as the user typed it
        const char* section; // its name part in the template file
    } cases[] = {
        {"Memory winter", "Memory_winter"}, {"MMM 2", "MMM_2"}, {"Memory_1", "Memory_1"}, {"MMM", "MMM"},
        {"MMMAVG", "MMMAVG"}, {"PrintHarm_Numeric", "PrintHarm_Numeric"}, {"InOutHarm_1 a", "InOutHarm_1_a"},
        {"Night tariff", "Night_tariff"}, {"Summer", "Summer"}, {"Period", "Period"}, {"Holiday", "Holiday"},
        {"PROGR INSTR", "PROGR_INSTR"}, {"RAM", "RAM"}, {"RAM SETUP", "RAM_SETUP"}, {"VELMORO", "VELMORO"},
        {"Numeric Setup", "Numeric_Setup"}, {"Month_Day", "Month_Day"},
    };
    // The template file is not emptied between rounds, so it collects the sections of all names
    // handled so far, and loading has to pick out the right ones.
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        const std::string n = t.section;
        korvane::test::WriteFileBytes(korvane::test::ProfilePath(), "");
        WriteProfileString("Period 1", "Hour 1", "06");
        WriteProfileString("Period 10", "Minute 8", "45");
        WriteProfileString("Period 3", "Fascia 2", "3");
        WriteProfileString("Period 2", "Month12", "1");
        WriteProfileString("Month_Day", "Setup Month_Day", map.c_str());
        SetHolidayRow1OnChristmas();

        CopyTimeBandSections("Period ", TimeBandFile::Settings(), (n + "Period ").c_str(),
            TimeBandFile::Template(path.c_str()), c);
        const std::map<std::string, std::string> saved = ReadIniWithConfigparser(path);
        // saved is const, so at() is used: a missing key throws and fails the test, where [] would
        // have added an empty entry.
        EXPECT_EQ(saved.at(n + "Period 1|Hour 1"), "06");
        EXPECT_EQ(saved.at(n + "Period 10|Minute 8"), "45");
        EXPECT_EQ(saved.at(n + "Month_Day|Setup Month_Day"), map);
        EXPECT_EQ(saved.at(n + "Holiday|Day_1"), "25");

        // Other values in the settings, then the template loaded back.
        korvane::test::WriteFileBytes(korvane::test::ProfilePath(), "[Period 1]\r\nHour 1=22\r\n");
        CopyTimeBandSections((n + "Period ").c_str(), TimeBandFile::Template(path.c_str()), "Period ",
            TimeBandFile::Settings(), c);
        std::map<std::string, std::string> loaded = ReadIniWithConfigparser(korvane::test::ProfilePath());
        int compared = 0;
        for (const auto& [key, value] : saved) {
            // The file also holds the templates of earlier rounds; this drops those whose names
            // begin differently.
            if (key.compare(0, n.size(), n) != 0)
                continue;
            const std::string local = key.substr(n.size());
            // Another template whose name begins like this one's is not this one's.
            if (local.rfind("Period ", 0) != 0 && local.rfind("Month_Day|", 0) != 0 && local.rfind("Holiday|", 0) != 0)
                continue;
            // Reached only by this template's keys. In the round for MMM the key "MMM_2Period
            // 1|Hour 1" passes the first filter too, but leaves "_2Period 1|Hour 1" and is dropped
            // by the second.
            EXPECT_EQ(loaded[local], value) << local;
            ++compared;
        }
        // Every key the model's conditions copy.
        EXPECT_EQ(compared, 10 * (3 * 8 + 7 + (c.bEighthDay ? 1 : 0) + 12) + (c.bMonthMap ? 1 : 0) +
                                (c.bHoliday ? 1 + (c.bMonthMap ? 1 : 0) + 2 * 20 : 0));
        EXPECT_EQ(loaded["Period 1|Hour 1"], "06");
        EXPECT_EQ(loaded["Holiday|Month_1"], "11");
        EXPECT_EQ(loaded["Month_Day|Setup Month_Day"], map);
    }

    // A template file written elsewhere loads what it holds.
    korvane::test::WriteFileBytes(path, "[MMM_2Period 1]\r\nHour 1=06\r\n[Memory_winterHoliday]\r\nDay_1=24\r\n");
    // The section holds a single key. The load takes it and fills the other fields with their
    // defaults.
    CopyTimeBandSections("MMM_2Period ", TimeBandFile::Template(path.c_str()), "Period ", TimeBandFile::Settings(), c);
    EXPECT_EQ(GetInstrumentString("Period 1", "Hour 1", "--"), "06");
    CopyTimeBandSections("Memory_winterPeriod ", TimeBandFile::Template(path.c_str()), "Period ",
        TimeBandFile::Settings(), c);
    EXPECT_EQ(GetInstrumentString("Holiday", "Day_1", "--"), "24");
    // The second template has only a holiday section, so the 06 loaded a moment ago is replaced by
    // the default 00 and does not linger.
    EXPECT_EQ(GetInstrumentString("Period 1", "Hour 1", "--"), "00");
}

TEST_F(TimeBandSend, MapDrivesThePeriodFlags)
{
    std::string map = Zeros(84);
    map[1 * 12 + 2] = '3'; // day type 2, March
    map[4 * 12 + 6] = '3'; // day type 5, July
    map[83] = 'A';         // day type 7, December: period 10
    // Flags stored beforehand that the map does not support. Both must come out as 0, Day8
    // included, although the map has only seven day types.
    WriteProfileString("Period 3", "Day1", "1");
    WriteProfileString("Period 3", "Day8", "1");
    // The map is passed in directly and is not stored in the settings here; only the flags are
    // written there.
    WritePeriodFlagsFromMap(map.c_str());
    std::map<std::string, std::string> ini = ReadIniWithConfigparser(korvane::test::ProfilePath());
    for (int p = 1; p <= 10; ++p)
        for (int d = 1; d <= 8; ++d) {
            // The flags cannot hold the pairing of day type and month: period 3 ends up with days
            // 2 and 5 and months 3 and 7, though the map names only two of the four combinations.
            const bool set = (p == 3 && (d == 2 || d == 5)) || (p == 10 && d == 7);
            EXPECT_EQ(ini["Period " + std::to_string(p) + "|Day" + std::to_string(d)], set ? "1" : "0") << p << " " << d;
        }
    for (int p = 1; p <= 10; ++p)
        for (int m = 1; m <= 12; ++m) {
            const bool set = (p == 3 && (m == 3 || m == 7)) || (p == 10 && m == 12);
            EXPECT_EQ(ini["Period " + std::to_string(p) + "|Month" + std::to_string(m)], set ? "1" : "0") << p << " " << m;
        }
    // One character too few or too many, and editing still gets 84, one for each cell of the map
    // dialog.
    EXPECT_EQ(MonthDayMapForEditing(Zeros(83).c_str()).str(), Zeros(84));
    EXPECT_EQ(MonthDayMapForEditing(Zeros(85).c_str()).str(), Zeros(84));
}
