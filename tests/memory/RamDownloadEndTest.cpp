// The end of a RAM download: a table that got no record is left as it was
// (none made, or the title block it got taken off again), and the message
// names the area, the step and what the instrument answered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "memory/RamDownloadEnd.h"
#include "platform/LangStrings.h"
#include "platform/ui/LanguagePack.h"
#include "support/TestEnv.h"

namespace {

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

TEST(RamDownloadEnd, ATableWithoutNewRecordsIsLeftAsItWas)
{
    const std::string title = "Date\tTime\tkWh+\r\n";
    const std::string row = "01/02/23\t00:15:00\t 4.00\r\n";
    struct Case {
        const char* what;
        std::optional<std::string> before; // none: no table before the download
        std::string appended;              // what the download wrote
        RamTableOutcome outcome;
        std::optional<std::string> after; // none: no table after it
    };
    const std::string fullScale = "          \t          \tV FS=400.00\r\n\r\nDate\tTime\tV m   \tV M   \r\n";
    const std::string samplesHead = "Code=0A1B\r\nDate\tTime\tV1     \r\n";
    const Case cases[] = {
        {"made empty, not a byte in", std::nullopt, "", RAM_TABLE_NONE, std::nullopt},
        {"made with its title only", std::nullopt, title, RAM_TABLE_NONE, std::nullopt},
        {"made with the archive's full-scale block", std::nullopt, fullScale, RAM_TABLE_NONE, std::nullopt},
        {"made with records", std::nullopt, title + row, RAM_TABLE_NEW_RECORDS, title + row},
        {"existing, nothing added", title + row, "", RAM_TABLE_UNCHANGED, title + row},
        {"existing, a new header block only", samplesHead + "01/02/23\t00:00:00\t230.0  \r\n", samplesHead,
         RAM_TABLE_UNCHANGED, samplesHead + "01/02/23\t00:00:00\t230.0  \r\n"},
        {"existing, records added", title + row, row, RAM_TABLE_NEW_RECORDS, title + row + row},
        {"existing, a header block and records", title + row, samplesHead + row, RAM_TABLE_NEW_RECORDS,
         title + row + samplesHead + row},
    };
    const std::string folder = korvane::test::MakeTempDir("ramend");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "/T" + std::to_string(++n) + ".FEN";
        if (c.before)
            WriteBytes(path, *c.before);
        const long long sizeBefore = RamTableSizeBefore(path.c_str());
        EXPECT_EQ(sizeBefore, c.before ? static_cast<long long>(c.before->size()) : -1);
        WriteBytes(path, c.appended); // the download opens it for appending, as the dialog's check does
        EXPECT_EQ(FinishRamTable(path.c_str(), sizeBefore), c.outcome);
        EXPECT_EQ(std::filesystem::exists(path), c.after.has_value());
        if (c.after) {
            EXPECT_EQ(korvane::test::ReadFileBytes(path), *c.after);
        }
    }
    // A table that is not there at the end (removed meanwhile) is no table.
    EXPECT_EQ(FinishRamTable((folder + "/gone.FEN").c_str(), -1), RAM_TABLE_NONE);
}

// A record whose values were still coming when the download stopped is no
// record the instrument had: the table keeps whole rows only, and nothing
// from before the download.
TEST(RamDownloadEnd, AnUnfinishedRowIsCutOff)
{
    const std::string head = "          \t          \tV FS=750.00\r\n\r\nDate\tTime\tV m   \tV M   \r\n";
    const std::string row = "15/06/05\t10:15:00\t+230.0\t+231.0\r\n";
    const std::string open = "15/06/05\t10:30:00\t+229.0\t";
    struct Case {
        const char* what;
        std::string before;   // the table before the download
        std::string appended; // what the download wrote
        bool cut;
        std::string after;
    };
    const Case cases[] = {
        {"whole rows", head, row + row, false, head + row + row},
        {"a row open after whole ones", head, row + open, true, head + row},
        {"the first row open", head, open, true, head},
        {"only a date and time came", head, "15/06/05\t10:30:00\t", true, head},
        {"a row longer than one read back", head, row + open + std::string(9000, '+'), true, head + row},
        {"nothing before the download is cut", "no line end", open, true, "no line end"},
        {"nothing written", head, "", false, head},
    };
    const std::string folder = korvane::test::MakeTempDir("ramcut");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "/T" + std::to_string(++n) + ".HAR";
        WriteBytes(path, c.before);
        const long long keepFrom = RamTableSizeBefore(path.c_str());
        WriteBytes(path, c.appended);
        EXPECT_EQ(CutUnfinishedRow(path.c_str(), keepFrom), c.cut);
        EXPECT_EQ(korvane::test::ReadFileBytes(path), c.after);
    }
    EXPECT_FALSE(CutUnfinishedRow((folder + "/gone.HAR").c_str(), -1));
}

RamDownloadEnd End(int dataType, BOOL unanswered, const char* command, const char* code, int leftOut = 0)
{
    RamDownloadEnd end;
    end.dataType = dataType;
    end.unanswered = unanswered;
    end.command = command;
    end.code = code;
    end.leftOut = leftOut;
    return end;
}

class RamDownloadEndText : public ::testing::Test {
protected:
    void SetUp() override
    {
        wxString error;
        auto pack = CLanguagePack::Load(wxString(KORVANE_TEST_BIN_DIR) + "/English.xrs", &error);
        ASSERT_TRUE(pack) << error.utf8_str();
        SetLangStringTable(pack->GetLatin1Table());
    }
};

TEST_F(RamDownloadEndText, TheMessageNamesTheAreaTheStepAndTheTable)
{
    struct Case {
        RamDownloadEnd end;
        RamTableOutcome outcome;
        std::vector<std::string> has;
        std::vector<std::string> hasNot;
    };
    const Case cases[] = {
        {End(2, TRUE, "R58", ""), RAM_TABLE_NONE,
         {"min/max", "R58", "no answer in time", "No table was made."}, {"/dl/T.HAR", "no new records"}},
        {End(1, TRUE, "R52.001", ""), RAM_TABLE_NEW_RECORDS,
         {"energy", "R52.001", "no answer in time", "records read before", "/dl/T.HAR"}, {"No table"}},
        {End(3, TRUE, "R53", ""), RAM_TABLE_UNCHANGED,
         {"harmonics", "R53", "no answer in time", "left as it was", "/dl/T.HAR"}, {"No table", "no new records"}},
        {End(4, FALSE, "R56", "E007"), RAM_TABLE_NONE,
         {"has no samples records", "R56", "E007", "No table was made."}, {"no new records", "/dl/T.HAR"}},
        {End(2, FALSE, "R58", ""), RAM_TABLE_NONE, {"has no min/max records", "No table was made."}, {"@"}},
        {End(4, FALSE, "R56", "E007"), RAM_TABLE_UNCHANGED, {"no new records", "/dl/T.HAR"}, {"has no"}},
        {End(1, FALSE, "W86=00", ""), RAM_TABLE_NEW_RECORDS, {"has ended", "/dl/T.HAR"}, {"no new", "has no", "left out"}},
        // Records left out for their stamp are counted after the table.
        {End(1, FALSE, "W86=00", "", 3), RAM_TABLE_NEW_RECORDS,
         {"has ended", "/dl/T.HAR\n3 records read had a time stamp that is not a date and time"}, {"1 record"}},
        {End(2, TRUE, "R58", "", 1), RAM_TABLE_NEW_RECORDS,
         {"no answer in time", "records read before", "/dl/T.HAR\n1 record read had a time stamp"}, {"No table"}},
        // Every record read was left out: records came, so neither "no
        // records" nor "no new records".
        {End(1, FALSE, "W86=00", "", 2), RAM_TABLE_NONE, {"No table was made.", "2 records read"},
         {"has no", "no new records", "/dl/T.HAR"}},
        {End(3, FALSE, "W8B=00", "", 2), RAM_TABLE_UNCHANGED, {"left as it was", "/dl/T.HAR\n2 records read"},
         {"has no", "no new records"}},
        // A step refused at every send names its code; records before it
        // stay, and no "has ended" claims the download whole.
        {[] {
             RamDownloadEnd e = End(1, TRUE, "R52", "E002");
             e.refused = TRUE;
             return e;
         }(),
         RAM_TABLE_NEW_RECORDS, {"energy", "refused R52", "E002", "records read before", "/dl/T.HAR"},
         {"no answer in time", "has ended", "has no"}},
        {[] {
             RamDownloadEnd e = End(3, TRUE, "R53", "E002");
             e.refused = TRUE;
             return e;
         }(),
         RAM_TABLE_NONE, {"harmonics", "refused R53", "E002", "No table was made."},
         {"no answer in time", "has no", "/dl/T.HAR"}},
        {[] {
             RamDownloadEnd e = End(0, TRUE, "R80.0", "E002");
             e.kindName = "Energy";
             e.refused = TRUE;
             return e;
         }(),
         RAM_TABLE_NOT_WRITTEN, {"Energy records", "refused R80.0", "E002", "no table was changed"},
         {"no answer in time"}},
        // A stretch of a streamed download that came damaged: the instrument
        // answered, so no "no answer".
        {[] {
             RamDownloadEnd e = End(2, TRUE, "R59", "");
             e.damaged = TRUE;
             return e;
         }(),
         RAM_TABLE_NEW_RECORDS, {"min/max", "answer to R59 came damaged", "records read before", "/dl/T.HAR"},
         {"no answer in time", "has ended", "has no", "refused"}},
        // A memory-area download names its kind and ends before any table.
        {[] {
             RamDownloadEnd e = End(0, TRUE, "R80.5", "");
             e.kindName = "Energy";
             return e;
         }(),
         RAM_TABLE_NOT_WRITTEN,
         {"Energy records", "R80.5", "no answer in time", "No table was made, and no table was changed."},
         {"/dl/T.HAR", "left as it was"}},
    };
    for (const Case& c : cases) {
        const std::string text = DescribeRamDownloadEnd(c.end, c.outcome, "/dl/T.HAR").str();
        for (const std::string& part : c.has)
            EXPECT_NE(text.find(part), std::string::npos) << "\"" << part << "\" not in: " << text;
        for (const std::string& part : c.hasNot)
            EXPECT_EQ(text.find(part), std::string::npos) << "\"" << part << "\" in: " << text;
    }
}

TEST_F(RamDownloadEndText, TheDialogsOwnLineLeavesTheCountToItsBox)
{
    const RamDownloadEnd end = End(1, FALSE, "W86=00", "", 4);
    const std::string line = DescribeRamDownloadEnd(end, RAM_TABLE_NEW_RECORDS, CString(), false).str();
    EXPECT_NE(line.find("has ended"), std::string::npos) << line;
    EXPECT_EQ(line.find("left out"), std::string::npos) << line;
}

TEST(RamDownloadEndPlaceholders, ValuesAreFilledInOrderAndNeverFilledAgain)
{
    EXPECT_EQ(FillPlaceholders("a @ b @ c", {"1", "2"}).str(), "a 1 b 2 c");
    EXPECT_EQ(FillPlaceholders("@ and @", {"x@y", "z"}).str(), "x@y and z");
    EXPECT_EQ(FillPlaceholders("@ @ @", {"1"}).str(), "1 @ @");
    EXPECT_EQ(FillPlaceholders("none", {"1"}).str(), "none");
}

} // namespace
