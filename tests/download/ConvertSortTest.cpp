// Record sort of converted files and of the voltage-drop event lines.
#include <gtest/gtest.h>

#include <filesystem>

#include "ConvertFixture.h"
#include "download/ConvertSort.h"

namespace {

using SortTest = ConvertTest;

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Lines that do not start with a date and time pass through in their own order ahead of the
// records, wherever they stood: "Caption" and the empty line move above all three records. The
// records then compare by year first, so 21/03/06 comes before 20/03/07 although its day is later.
TEST_F(SortTest, RecordsFollowTheHeaderAndPassThroughLinesInTimeOrder)
{
    std::string source = Write("disorder.tMAM", "Date\tTime\tV\r\n"
                                                "21/03/07\t09:45:00\tb\r\n"
                                                "Caption\r\n"
                                                "20/03/07\t10:00:00\ta\r\n"
                                                "\r\n"
                                                "21/03/06\t23:59:59\tc\r\n");
    // The output already holds a line, which shows that the sorted text is added behind existing
    // contents instead of replacing them.
    std::string ordered = Write("out.txt", "HEAD\r\n");
    EXPECT_EQ(SortUnorderedFile(source, ordered, 7), ConvertResult::Done);
    EXPECT_EQ(korvane::test::ReadFileBytes(ordered), "HEAD\r\n"
                                                      "Date\tTime\tV\r\n"
                                                      "Caption\r\n"
                                                      "\r\n"
                                                      "21/03/06\t23:59:59\tc\r\n"
                                                      "20/03/07\t10:00:00\ta\r\n"
                                                      "21/03/07\t09:45:00\tb\r\n");
    // The source is deleted once its lines are in the output, so it must not be needed after a
    // successful sort.
    EXPECT_FALSE(Exists(source));
}

TEST_F(SortTest, EqualTimesKeepTheirOrderAndLongLinesStayWhole)
{
    std::string text, expected;
    // All 150 lines share one time stamp, so only a stable sort keeps them in place. The counter
    // passes one digit on purpose: a sort that compared whole lines would put 10 before 2.
    for (int i = 0; i < 150; ++i)
        text += FormatC("01/01/07\t00:00:01\t%d\r\n", i).str();
    const std::string longLine = "01/01/07\t00:00:00\t" + std::string(5000, 'x') + "\r\n";
    // Written last but one second earlier than the rest, this line has to travel from the end of
    // the file to its front with all 5,000 filler characters.
    text += longLine;
    expected = longLine + text.substr(0, text.size() - longLine.size());
    std::string ordered = Path("out.txt");
    EXPECT_EQ(SortUnorderedFile(Write("src", text), ordered, 7), ConvertResult::Done);
    EXPECT_EQ(korvane::test::ReadFileBytes(ordered), expected);
}

// With 8 as the last argument the year has four digits and must weigh more than day and month: by
// day alone, 05/01/2004 would come before 31/12/2003. The line with a two-digit year comes out
// ahead of both.
TEST_F(SortTest, EventFilesSortByTheFourDigitYear)
{
    std::string ordered = Path("out.txt");
    EXPECT_EQ(SortUnorderedFile(Write("src", "05/01/2004\t12:30:45\tb\r\n31/12/2003\t23:00:00\ta\r\n"
                                             "01/01/00\t00:00:00\tx"),
                                ordered, 8),
              ConvertResult::Done);
    // A last line without its end gets one.
    EXPECT_EQ(korvane::test::ReadFileBytes(ordered), "01/01/00\t00:00:00\tx\r\n"
                                                      "31/12/2003\t23:00:00\ta\r\n"
                                                      "05/01/2004\t12:30:45\tb\r\n");
}

// Each failure has to spare the other file. Without a source the output keeps its contents, and
// with an output that cannot be opened the source stays, because it still holds the only copy of
// the records.
TEST_F(SortTest, MissingFilesLeaveEverythingInPlace)
{
    std::string ordered = Write("out.txt", "HEAD\r\n");
    EXPECT_EQ(SortUnorderedFile(Path("none"), ordered, 7), ConvertResult::RawFileUnreadable);
    EXPECT_EQ(korvane::test::ReadFileBytes(ordered), "HEAD\r\n");
    std::string source = Write("src", "01/01/07\t00:00:00\r\n");
    EXPECT_EQ(SortUnorderedFile(source, Path("no/such/out.txt"), 7), ConvertResult::OutputUnwritable);
    EXPECT_TRUE(Exists(source));
}

// The lines are chosen so that each key has to outrank the next. 02/03/07 comes before 01/04/07,
// so month beats day; the .010 event of phase 1 follows the .000 event of phase 2, so time beats
// phase. Phase decides only between the two events of 01/01/95 at .000, which swap places.
TEST_F(SortTest, VoltageDropEventsByYearMonthDayTimeAndPhase)
{
    // Date, tab, time to the thousandth, tab, a one-character field, tab, phase.
    std::string source = Write("Disorder.tmp", "Title\r\n"
                                                "01/04/07\t00:00:00.000\t1\t1\r\n"
                                                "02/03/07\t00:00:00.000\t1\t1\r\n"
                                                "01/01/95\t00:00:00.000\t1\t2\r\n"
                                                "01/01/95\t00:00:00.000\t1\t1\r\n"
                                                "02/03/07\t00:00:00.000\t2\t1\r\n"
                                                "01/01/95\t00:00:00.010\t1\t1");
    // Unlike SortUnorderedFile, this sort replaces what the destination held.
    std::string destination = Write("out.txt", "old contents");
    EXPECT_EQ(SortEventFile(source, destination), ConvertResult::Done);
    // Two-digit years compare as written: 95 after 07.
    EXPECT_EQ(korvane::test::ReadFileBytes(destination), "Title\r\n"
                                                          "02/03/07\t00:00:00.000\t1\t1\r\n"
                                                          "02/03/07\t00:00:00.000\t2\t1\r\n"
                                                          "01/04/07\t00:00:00.000\t1\t1\r\n"
                                                          "01/01/95\t00:00:00.000\t1\t1\r\n"
                                                          "01/01/95\t00:00:00.000\t1\t2\r\n"
                                                          "01/01/95\t00:00:00.010\t1\t1\r\n");
    EXPECT_FALSE(Exists(source));
}

// Both failures add a message for the user as well as returning a code. A missing source leaves
// the destination untouched, and an unwritable destination leaves the source on disk.
TEST_F(SortTest, EventSortFailuresAreReported)
{
    std::string destination = Write("out.txt", "old contents");
    EXPECT_EQ(SortEventFile(Path("none"), destination), ConvertResult::RawFileUnreadable);
    EXPECT_EQ(frame->messages, std::vector<std::string>({"File cannot be open"}));
    EXPECT_EQ(korvane::test::ReadFileBytes(destination), "old contents");
    std::string source = Write("Disorder.tmp", "01/04/07\t00:00:00.000\t1\t1\r\n");
    EXPECT_EQ(SortEventFile(source, Path("no/such/out.txt")), ConvertResult::OutputUnwritable);
    // The count is asserted, not just expected, because the next line indexes the second message.
    ASSERT_EQ(frame->messages.size(), 2u);
    EXPECT_NE(frame->messages[1].find("no/such/out.txt"), std::string::npos);
    EXPECT_TRUE(Exists(source));
}

TEST_F(SortTest, EventTableKeepsALineLongerThanTwoReadWindowsWhenReordered)
{
    // About 17 runs of lines written newest first, so that each run is read
    // back through a window of about 120 KB; one event carries 300 KB.
    const std::string longLine = "15/01/07\t01:00:00.500\t1\t2\t" + std::string(300 * 1024, 'L') + "\r\n";
    std::vector<std::string> ascending;
    for (int day = 1; day <= 28; ++day)
        for (int s = 0; s < 6000; ++s) {
            // Each line is 197 bytes: 26 up to the last tab, 169 filler and the line end. 28 days
            // of 6,000 lines make about 33 MB.
            ascending.push_back(FormatC("%02d/01/07\t%02d:%02d:%02d.000\t1\t1\t", day, s / 3600, s / 60 % 60, s % 60).str()
                                + std::string(169, 'v') + "\r\n");
            // The long event is timed 01:00:00.500, so its place is right after second 3600 and
            // before 3601. Adding it here keeps the list in ascending order, which the expected
            // text relies on.
            if (day == 15 && s == 3600)
                ascending.push_back(longLine);
        }
    const std::string path = Path("table.txt");
    {
        // The inner block destroys the writer before the table is read back.
        EventTableWriter table;
        ASSERT_TRUE(table.Open(path));
        table.Put("Title\r\n");
        for (auto line = ascending.rbegin(); line != ascending.rend(); ++line)
            table.Put(*line);
        ASSERT_EQ(table.Finish(), ConvertResult::Done);
    }
    std::string expected = "Title\r\n";
    for (const std::string& line : ascending)
        expected += line;
    const std::string written = korvane::test::ReadFileBytes(path);
    EXPECT_NE(written.find(longLine), std::string::npos);
    EXPECT_EQ(written.size(), expected.size());
    // Compared as a plain bool so that a mismatch does not print two texts of 33 MB; the two
    // checks before it narrow down what went wrong.
    EXPECT_TRUE(written == expected);
    EXPECT_FALSE(Exists(Path("Disorder.tmp")));
}

} // namespace
