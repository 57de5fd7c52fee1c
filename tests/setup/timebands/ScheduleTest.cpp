// Schedule days: the instrument's day texts, the ".tb" file and the command
// lines of a send.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "setup/timebands/Schedule.h"
#include "support/TestEnv.h"

namespace {

// Builds a day from {hour, minute, band} triples. All entries are cleared first, so those not
// listed count as unused. At most SCHEDULE_ENTRIES triples may be given, and the year is left
// alone.
ScheduleDayPtr Day(int month, int dayOfMonth, int kind, std::vector<std::array<int, 3>> entries = {})
{
    auto day = std::make_shared<ScheduleDay>();
    day->m_stDate.wMonth = month;
    day->m_stDate.wDay = dayOfMonth;
    day->m_nKind = kind;
    for (size_t i = 0; i < SCHEDULE_ENTRIES; ++i)
        day->m_pEntries[i].Clear();
    for (size_t i = 0; i < entries.size(); ++i) {
        day->m_pEntries[i].m_stTime.wHour = entries[i][0];
        day->m_pEntries[i].m_stTime.wMinute = entries[i][1];
        day->m_pEntries[i].m_nBand = entries[i][2];
    }
    return day;
}

// For schedules that must be accepted; a refusal fails the test and shows the reason. The list
// starts empty, so the result holds this send alone.
std::vector<std::string> Lines(const CScheduleDayArray& days, int option)
{
    std::vector<CString> out;
    CString error;
    EXPECT_TRUE(days.BuildSendCommands(&out, option, &error)) << error.str();
    std::vector<std::string> lines;
    for (const CString& line : out)
        lines.push_back(line.str());
    return lines;
}

std::string Repeat(const std::string& text, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += text;
    return out;
}

// Two used entries and 13 empty ones. The date part takes 7 characters and each entry 8, so the
// line has 7 + 15 * 8 = 127.
const std::string kJanuaryLine = "01/15-2,06:00-1,22:00-2" + Repeat(",00:00-0", 13);

} // namespace

TEST(Schedule, SendCommandsOfTheWorkedExample)
{
    CScheduleDayArray days;
    days.push_back(Day(1, 15, DAY_KIND_START, {{6, 0, 1}, {22, 0, 2}}));
    days.push_back(Day(5, 1, DAY_KIND_HOLIDAY));
    days.push_back(Day(12, 25, DAY_KIND_HOLIDAY));
    // A start takes four lines with its number and date: entry 1 alone, then 2 to 5, 6 to 10 and
    // 11 to 15. The date 0000 under the next free number ends the starts. Two lists of ten
    // holidays follow.
    std::vector<std::string> expected = {
        "WD1=001,011501060001",
        "WD1=001,011502220002030000000400000005000000",
        "WD1=001,01150600000007000000080000000900000010000000",
        "WD1=001,01151100000012000000130000001400000015000000",
        "WD1=002,0000",
        "WD9.0=1,1,0501122500000000000000000000000000000000",
        "WD9.1=1,1,0000000000000000000000000000000000000000",
    };
    // The holiday profile takes one line for each entry, with a two-digit number, then time and
    // band. The holidays here have no entries, so these stay zero.
    for (int n = 1; n <= 15; ++n)
        expected.push_back("WD1=121,0000" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "000000");
    EXPECT_EQ(Lines(days, 1), expected);
    // 4 for the start, 1 end record, 2 lists and 15 profile lines.
    EXPECT_EQ(expected.size(), 22u);
    EXPECT_EQ(expected.back(), "WD1=121,000015000000");
    // The lines are appended to what the list holds already.
    std::vector<CString> out = {"earlier"};
    // The error argument may be left out.
    EXPECT_TRUE(days.BuildSendCommands(&out, 1));
    EXPECT_EQ(out.size(), 23u);
}

TEST(Schedule, HolidayListsAndEmptySchedules)
{
    CScheduleDayArray days;
    // No days give no lines at all, not even an end record or empty lists.
    EXPECT_TRUE(Lines(days, 0).empty());

    // Holidays only: no end record, the two lists and the profile.
    for (int i = 1; i <= 11; ++i)
        days.push_back(Day(3, i, DAY_KIND_HOLIDAY));
    std::vector<std::string> lines = Lines(days, 0);
    // Two lists and fifteen profile lines.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[0], "WD9.0=1,0," + Repeat("03", 0) + "0301030203030304030503060307030803090310");
    // The eleventh holiday opens the second list; nine empty places fill it up to ten.
    EXPECT_EQ(lines[1], "WD9.1=1,0,0311" + Repeat("0000", 9));
    EXPECT_EQ(lines[2], "WD1=121,000001000000");
    // Ten holidays fill the first list exactly.
    days.pop_back();
    lines = Lines(days, 1);
    EXPECT_EQ(lines[0].size(), std::string("WD9.0=1,1,").size() + 40);
    EXPECT_EQ(lines[1], "WD9.1=1,1," + std::string(40, '0'));

    // Starts without holidays: zero lists, no profile.
    days.clear();
    days.push_back(Day(2, 1, DAY_KIND_START, {{0, 0, 3}}));
    days.push_back(Day(2, 2, 7, {{0, 0, 3}})); // another kind is never sent
    lines = Lines(days, 1);
    // Four lines for the one start, the end record and two lists. The day of kind 7 adds none and
    // takes no number, so the end record is 002.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[4], "WD1=002,0000");
    // The option passed was 1, yet both leading fields are 0 when there are no holidays.
    EXPECT_EQ(lines[5], "WD9.0=0,0," + std::string(40, '0'));
    EXPECT_EQ(lines[6], "WD9.1=0,0," + std::string(40, '0'));

    // The holiday profile is the first holiday's.
    days.clear();
    days.push_back(Day(4, 1, DAY_KIND_HOLIDAY, {{8, 30, 2}}));
    days.push_back(Day(4, 2, DAY_KIND_HOLIDAY, {{9, 0, 1}}));
    lines = Lines(days, 0);
    // Entry 01 at 0830 with band 02; the 09:00 of the second holiday is not used.
    EXPECT_EQ(lines[2], "WD1=121,000001083002");
}

TEST(Schedule, MoreDaysThanTheInstrumentKeepsSendNothing)
{
    CScheduleDayArray days;
    // 28 days a month keep each date real and distinct: i = 119 gives month 5, day 8.
    for (int i = 0; i < SCHEDULE_MAX_STARTS; ++i)
        days.push_back(Day(1 + i / 28, 1 + i % 28, DAY_KIND_START, {{0, 0, 1}}));
    // 120 starts of four lines, then the end record and two lists: the limit itself is still
    // accepted.
    EXPECT_EQ(Lines(days, 0).size(), 4u * 120 + 3);
    days.push_back(Day(12, 1, DAY_KIND_START, {{0, 0, 1}}));
    std::vector<CString> out;
    CString error;
    // One start too many refuses the whole send, so the list stays empty instead of holding a
    // part, and the error names the count.
    EXPECT_FALSE(days.BuildSendCommands(&out, 0, &error));
    EXPECT_TRUE(out.empty());
    EXPECT_NE(error.Find("121"), -1) << error.str();

    days.clear();
    // The limit for holidays is separate: 21 of them are refused without a single start.
    for (int i = 1; i <= 21; ++i)
        days.push_back(Day(6, i, DAY_KIND_HOLIDAY));
    EXPECT_FALSE(days.BuildSendCommands(&out, 0, &error));
    EXPECT_TRUE(out.empty());
}

TEST(Schedule, FilesRoundTripAndRefuseValuesOutOfRange)
{
    const std::string dir = korvane::test::MakeTempDir("tb");
    CScheduleDayArray days;
    days.push_back(Day(1, 15, DAY_KIND_START, {{6, 0, 1}, {22, 0, 2}}));
    ASSERT_TRUE(days.WriteFile((dir + "/a.tb").c_str(), 1));
    const std::string bytes = korvane::test::ReadFileBytes(dir + "/a.tb");
    EXPECT_EQ(bytes, "1\r\n" + kJanuaryLine + "\r\n");
    EXPECT_EQ(kJanuaryLine.size(), 127u);

    // Load then save gives the same bytes.
    const std::string file = "0\r\n" + kJanuaryLine + "\r\n12/25-4" + Repeat(",00:00-0", 15) + "\r\n" +
                             "02/29-7,23:59-5" + Repeat(",00:00-0", 14) + "\r\n";
    korvane::test::WriteFileBytes(dir + "/b.tb", file);
    CScheduleDayArray loaded;
    // Set to -1 so that the zeros checked below must have been written by ReadFile().
    int option = -1, skipped = -1;
    ASSERT_TRUE(loaded.ReadFile((dir + "/b.tb").c_str(), &option, &skipped));
    EXPECT_EQ(option, 0);
    EXPECT_EQ(skipped, 0);
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_TRUE(loaded[1]->IsHoliday());
    EXPECT_EQ(loaded[2]->m_nKind, 7);
    ASSERT_TRUE(loaded.WriteFile((dir + "/c.tb").c_str(), option));
    EXPECT_EQ(korvane::test::ReadFileBytes(dir + "/c.tb"), file);

    // LF alone, a short line, a line without comma, values out of range.
    korvane::test::WriteFileBytes(dir + "/d.tb", "01\n"
                                                 "03/02-2,07:30-4,08:00-1\n"
                                                 "07/04-2\n"
                                                 "13/40-2,06:00-1\n"
                                                 "02/30-2,06:00-1\n"
                                                 "05/05-2,24:00-1\n"
                                                 "05/05-2,06:60-1\n"
                                                 "05/05-2,06:00-6\n"
                                                 "05/06-2,06:00-5\n");
    loaded.clear();
    ASSERT_TRUE(loaded.ReadFile((dir + "/d.tb").c_str(), &option, &skipped));
    EXPECT_EQ(option, 0); // "01" is not "1"
    // Refused are 13/40, 02/30, 24:00, 06:60 and band 6. The line without a comma gives no day but
    // is not counted either.
    EXPECT_EQ(skipped, 5);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->m_stDate.wMonth, 3);
    EXPECT_EQ(loaded[0]->m_pEntries[1].m_stTime.wHour, 8);
    // A short line leaves its remaining entries cleared.
    EXPECT_EQ(loaded[0]->m_pEntries[2].m_nBand, 0);
    EXPECT_EQ(loaded[1]->m_stDate.wDay, 6);

    // A file that cannot be opened leaves the days loaded before in place.
    EXPECT_FALSE(loaded.ReadFile((dir + "/missing.tb").c_str(), &option));
    EXPECT_EQ(loaded.size(), 2u);
    EXPECT_FALSE(loaded.WriteFile((dir + "/no/such/folder.tb").c_str(), 0));
}

TEST(Schedule, ReceivedLinesBecomeStartsThenHolidays)
{
    CScheduleDayArray days;
    // A holiday line with no line after it is not accepted as a read.
    std::vector<CString> one = {"1,1,0501"};
    EXPECT_FALSE(days.LoadReceivedLines(&one));
    EXPECT_TRUE(days.empty());

    // The holiday line comes first, then the day texts. The last one splits into 0615, 01 0700 03
    // and 99 0800 01.
    std::vector<CString> lines = {
        "1,0,05011225" + CString(std::string(32, '0')),
        "011501060001022200020300000004000000",
        "E001",
        "0000",
        "0302#comment",
        "06150107000399080001",
    };
    int errors = -1;
    ASSERT_TRUE(days.LoadReceivedLines(&lines, &errors));
    // Only the "E001" line counts as an error; the end record 0000 does not.
    EXPECT_EQ(errors, 1);
    // Three starts, then the two holidays, although the holiday line was received first.
    ASSERT_EQ(days.size(), 5u);
    EXPECT_TRUE(days[0]->IsScheduleStart());
    EXPECT_EQ(days[0]->m_stDate.wMonth, 1);
    EXPECT_EQ(days[0]->m_stDate.wDay, 15);
    EXPECT_EQ(days[0]->m_pEntries[1].m_stTime.wHour, 22);
    EXPECT_EQ(days[0]->m_pEntries[1].m_nBand, 2);
    EXPECT_EQ(days[1]->m_stDate.wMonth, 3); // "#" ends the line
    EXPECT_EQ(days[2]->m_pEntries[0].m_nBand, 3);
    EXPECT_EQ(days[2]->m_pEntries[1].m_nBand, 0); // entry number 99 stops the text
    EXPECT_TRUE(days[3]->IsHoliday());
    EXPECT_EQ(days[3]->m_stDate.wMonth, 5);
    EXPECT_EQ(days[3]->m_stDate.wDay, 1);
    EXPECT_TRUE(days[4]->IsHoliday());
    EXPECT_EQ(days[4]->m_stDate.wMonth, 12);
    for (const ScheduleEntry& e : days[4]->m_pEntries)
        EXPECT_TRUE(e.IsCleared());
    // Neither the end record nor a text too short for a date makes a day.
    EXPECT_EQ(ParseScheduleDayText("0000"), nullptr);
    EXPECT_EQ(ParseScheduleDayText("012"), nullptr);
}

TEST(Schedule, ProfilesAndColours)
{
    ScheduleDay day;
    for (ScheduleEntry& e : day.m_pEntries)
        e.Clear();
    // A day without any used entry is allowed.
    EXPECT_TRUE(day.IsWellFormed());
    day.m_pEntries[0] = Day(1, 1, 2, {{6, 0, 1}})->m_pEntries[0];
    // Start times must rise strictly, so 06:00 after 06:00 breaks the chain.
    day.m_pEntries[1] = Day(1, 1, 2, {{6, 0, 2}})->m_pEntries[0]; // not later
    day.m_pEntries[2] = Day(1, 1, 2, {{9, 0, 2}})->m_pEntries[0];
    EXPECT_FALSE(day.IsWellFormed());
    day.TruncateAfterValidEntries();
    EXPECT_TRUE(day.IsWellFormed());
    EXPECT_EQ(day.m_pEntries[0].m_nBand, 1);
    EXPECT_TRUE(day.m_pEntries[1].IsCleared());
    // 09:00 would be later than 06:00, but everything after the first bad entry is cleared.
    EXPECT_TRUE(day.m_pEntries[2].IsCleared());
    ScheduleDay other = day;
    EXPECT_TRUE(day.HasSameEntries(other));
    // One minute in the last, unused entry is enough to make the days differ.
    other.m_pEntries[14].m_stTime.wMinute = 1;
    EXPECT_FALSE(day.HasSameEntries(other));

    ScheduleEntry entry;
    // Bands 0 to 5 in order, then 6 and -1, which fall back to the white of band 0.
    const ScheduleColor expected[] = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 255, 255},
        {255, 0, 255}, {255, 255, 255}, {255, 255, 255}};
    const int bands[] = {0, 1, 2, 3, 4, 5, 6, -1};
    for (int i = 0; i < 8; ++i) {
        entry.m_nBand = bands[i];
        EXPECT_EQ(entry.GetBandColor(), expected[i]) << bands[i];
    }
}
