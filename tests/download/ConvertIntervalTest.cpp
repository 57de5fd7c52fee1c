// Interval records of memory types 1 and 2: display digits and counts.
#include <gtest/gtest.h>

#include "instrument/StampGate.h"
#include "ConvertFixture.h"
#include "download/ConvertInterval.h"
#include "platform/CString.h"

namespace {

const std::string kIntervalHeader = "Date\tTime\tE1\tE2\r\n";

std::string SetupLine(unsigned seconds, const char* variables)
{
    return FormatC("R81_0%06X,1,%s", seconds, variables).str();
}

// Three records of two display values: 09:30:45, 09:45:00, 09:59:59 on
// 21/03/07.
const std::vector<std::string> kDisplayRecords = {
    "070315091E2D04D20000",
    "070315092D00007B04D2",
    "070315093B3B09C4FFFF",
};

// Setup line, the first block's head and skipped area with the display
// format code at its end, then the records, in block lines.
std::string DisplayRaw(unsigned seconds, const std::vector<std::string>& records, size_t skipped = 118,
                       const std::vector<size_t>& cuts = {})
{
    std::string stream = "B0K0" + std::string(skipped - 4, 'h') + "2.2.";
    for (const std::string& r : records)
        stream += r;
    return SetupLine(seconds, "0102") + "\r\n" + WithSeams(stream, cuts);
}

class IntervalTest : public ConvertTest {
protected:
    void SetUp() override
    {
        ConvertTest::SetUp();
        frame->m_chDecimalSep = ',';
        Identify("XAAX00000", "KDX 7110", "1.00");
        inst->m_fKtv = 1.0f;
    }
    std::string Display(const std::string& raw, const char* kind, ConvertResult* result = nullptr)
    {
        std::string path = Write("raw.dat", raw);
        return RunStream([kind](const CString& p, std::FILE* f) { return ConvertDisplayRecords(p, f, kind); }, path,
                         kIntervalHeader, result);
    }
    std::string Count(const std::string& raw, const char* kind)
    {
        std::string path = Write("raw.dat", raw);
        return RunStream([kind](const CString& p, std::FILE* f) { return ConvertCountRecords(p, f, kind); }, path,
                         kIntervalHeader);
    }
};

TEST_F(IntervalTest, DisplayValuesFormatByTheirCode)
{
    struct Case {
        int factor;
        const char* hex;
        const char* format;
        float ktv;
        const char* text;
    } cases[] = {
        {1, "04D2", "2?2?", 1.0f, "12,34K"},   {1, "0000", "2?2?", 1.0f, "00,00"},
        {1, "007B", "2?2?", 1500.0f, "12,30K"}, {1, "007B", "2?2?", 1.0f, "01,23K"},
        {4, "09C4", "2?2?", 1.0f, "100,00K"},   {1, "04D2", "1?0?", 1.0f, "1,234m"},
        {1, "04D2", "4?1?", 1.0f, "1234,"},     {1, "04D2", "0?3?", 1.0f, "M"},
        {1, "04D2", "3?9?", 1.0f, "123,4"},
    };
    for (const Case& c : cases) {
        inst->m_fKtv = c.ktv;
        EXPECT_EQ(FormatDisplayValue(c.factor, HexToDisplayDigits(c.hex, 4), c.format), c.text) << c.hex << " "
                                                                                                << c.format;
    }
    // More than 16 bits of digits: 65535 is cut to its first four digits.
    inst->m_fKtv = 1.0f;
    EXPECT_EQ(HexToDisplayDigits("FFFF", 4), "6553");
    EXPECT_EQ(HexToDisplayDigits("123456789", 4), "");
    // Multiplying first keeps long integration times readable.
    EXPECT_EQ(FormatDisplayValue(60, "1234", "2?2?", 120), "06,17K");
}

TEST_F(IntervalTest, DisplayRecordsBecomeRowsAfterTheHeader)
{
    // Type-2 kind: factor 1; the first row is left out on this model.
    ConvertResult result;
    EXPECT_EQ(Display(DisplayRaw(900, kDisplayRecords), "FEN", &result),
              kIntervalHeader
                  + "21/03/07\t09:45:00\t01,23K\t12,34K\r\n"
                    "21/03/07\t09:59:59\t25,00K\t65,53K\r\n");
    EXPECT_EQ(result, ConvertResult::Done);
}

TEST_F(IntervalTest, DisplayValuesArePerHour)
{
    struct Case {
        unsigned seconds;
        const char* rows;
    } cases[] = {
        // 15 minutes: times 4.
        {900, "21/03/07\t09:45:00\t04,92K\t49,36K\r\n21/03/07\t09:59:59\t100,00K\t262,12K\r\n"},
        // Below a minute counts as one minute: times 60.
        {30, "21/03/07\t09:45:00\t73,80K\t740,40K\r\n21/03/07\t09:59:59\t1500,00K\t3931,80K\r\n"},
        // Two hours: halved, not zeroed.
        {7200, "21/03/07\t09:45:00\t00,61K\t06,17K\r\n21/03/07\t09:59:59\t12,50K\t32,76K\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Display(DisplayRaw(c.seconds, kDisplayRecords), "ENR"), kIntervalHeader + c.rows) << c.seconds;
}

TEST_F(IntervalTest, DisplayFirstRowByModel)
{
    // KDX 7110 from 1.2 keeps its first row.
    Identify("XAAX00000", "KDX 7110", "1.20");
    EXPECT_EQ(Display(DisplayRaw(3600, {kDisplayRecords[0]}), "ENR"),
              kIntervalHeader + "21/03/07\t09:30:45\t12,34K\t00,00\r\n");
    // KDX 9300 from 2.00: records at 90, factor 1, first row left out.
    Identify("WAAH12345", "KDX 9300", "2.00");
    EXPECT_EQ(Display(DisplayRaw(900, kDisplayRecords, 86), "ENR"),
              kIntervalHeader
                  + "21/03/07\t09:45:00\t01,23K\t12,34K\r\n"
                    "21/03/07\t09:59:59\t25,00K\t65,53K\r\n");
    // Under the memory dialog flag with memory letters R and D, every row.
    Identify("XAAX00000", "KDX 7110", "1.00");
    inst->m_strMemoryTypes = "RD";
    inst->m_bMemoryDialogFlag = TRUE;
    EXPECT_EQ(Display(DisplayRaw(3600, {kDisplayRecords[0]}), "ENR"),
              kIntervalHeader + "21/03/07\t09:30:45\t12,34K\t00,00\r\n");
    inst->m_strMemoryTypes = "";
    inst->m_bMemoryDialogFlag = FALSE;
}

TEST_F(IntervalTest, BlockSeamAnywhereInARecordChangesNothing)
{
    std::vector<std::string> records;
    for (int i = 0; i < 6; ++i)
        records.push_back(FormatC("0703150A%02X%02X%04X%04X", i, 2 * i, 0x100 * i + 7, 0x1234 + i).str());
    const std::string whole = Display(DisplayRaw(3600, records), "ENR");
    ASSERT_EQ(std::count(whole.begin(), whole.end(), '\n'), 6);
    const size_t first = 122, length = 20;
    for (size_t offset = 0; offset <= length + 5; ++offset) {
        size_t cut = first + 2 * length + offset;
        EXPECT_EQ(Display(DisplayRaw(3600, records, 118, {cut}), "ENR"), whole) << "seam at " << offset;
    }
    // Lines of a few characters: several seams in one record.
    std::vector<size_t> cuts;
    for (size_t at = first + 3; at < first + 6 * length; at += 7)
        cuts.push_back(at);
    EXPECT_EQ(Display(DisplayRaw(3600, records, 118, cuts), "ENR"), whole);
}

TEST_F(IntervalTest, IncompleteOrMissingFiles)
{
    // The last record lacks a character: not written.
    std::vector<std::string> records = kDisplayRecords;
    records.back().pop_back();
    EXPECT_EQ(Display(DisplayRaw(900, records), "FEN"), kIntervalHeader + "21/03/07\t09:45:00\t01,23K\t12,34K\r\n");
    // A setup line ending with a comma: date and time only.
    std::string raw = SetupLine(900, "") + "\r\nB0K0" + std::string(114, 'h') + "2.2." + "070315091E2D"
        + "070315092D00\r\n";
    EXPECT_EQ(Display(raw, "FEN"), kIntervalHeader + "21/03/07\t09:45:00\r\n");
    // No raw file: the header alone, and the stop button comes back.
    ConvertResult result;
    frame->calls.clear();
    std::string out = RunStream(
        [](const CString& p, std::FILE* f) { return ConvertDisplayRecords(p, f, "ENR"); }, Path("none.dat"), kIntervalHeader,
        &result);
    EXPECT_EQ(out, kIntervalHeader);
    EXPECT_EQ(result, ConvertResult::RawFileUnreadable);
    EXPECT_EQ(frame->calls, std::vector<std::string>({"end"}));
}

TEST_F(IntervalTest, ProgressWindowOverTheFileList)
{
    std::vector<std::string> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(kDisplayRecords[1]);
    frame->calls.clear();
    Display(DisplayRaw(900, records, 118, {200, 1200, 2200, 3200, 4200, 5200}), "ENR");
    ASSERT_GE(frame->calls.size(), 3u);
    EXPECT_EQ(frame->calls.front(), "open 1");
    EXPECT_EQ(frame->calls.back(), "end");
    // Each per-cent once, rising, up to the end of the file.
    for (size_t i = 1; i < frame->percents.size(); ++i)
        EXPECT_GT(frame->percents[i], frame->percents[i - 1]);
    EXPECT_GE(frame->percents.back(), 99);
}

// Count records: setup line, 122 characters to the first record.
std::string CountRaw(const std::vector<std::string>& records, unsigned seconds = 900)
{
    std::string stream = "B0K0" + std::string(118, 'h');
    for (const std::string& r : records)
        stream += r;
    return SetupLine(seconds, "01") + "\r\n" + InBlocks(stream, 200, 96);
}

TEST_F(IntervalTest, CountsOfKdx9201AreThousandths)
{
    Identify("XAAX00000", "KDX 9201", "5.00");
    EXPECT_EQ(Count(CountRaw({"070315091E2D00000001", "070315092D000000303A"}), "ENR"),
              kIntervalHeader + "21/03/07\t09:45:00\t12,35\r\n");
    // Another kind: per hour (15 minutes, times 4); below 10 a blank in front.
    EXPECT_EQ(Count(CountRaw({"070315091E2D00000001", "070315092D00000003E8"}), "FEN"),
              kIntervalHeader + "21/03/07\t09:45:00\t 4,00\r\n");
    // From 6.07 the first row is written.
    Identify("XAAX00000", "KDX 9201", "6.07");
    EXPECT_EQ(Count(CountRaw({"070315091E2D0000303A"}), "ENR"), kIntervalHeader + "21/03/07\t09:30:45\t12,35\r\n");
}

TEST_F(IntervalTest, CountsOfKdx7300AreTenths)
{
    Identify("ZAAH12345", "KDX 7300", "1.50");
    EXPECT_EQ(Count(CountRaw({"070315092D000000303A"}), "ENR"), kIntervalHeader + "21/03/07\t09:45:00\t1234,60\r\n");
}

TEST_F(IntervalTest, Kdx9300Release116ScalesByTheStampDistance)
{
    Identify("WAAH12345", "KDX 9300", "1.16");
    EXPECT_EQ(Count(CountRaw({"070315091E00000000FF", "070315092D000000303A", "0703150A000000000064",
                              "0703150A000000000005"}),
                    "FEN"),
              kIntervalHeader
                  + "21/03/07\t09:45:00\t4938,40\r\n"
                    "21/03/07\t10:00:00\t40,00\r\n"
                    "21/03/07\t10:00:00\t 2,00\r\n");
    // A stamp of minute 60 is no time: its record is left out and counted,
    // and the next distance is measured from the last row written.
    StampGate::TakeLeftOut();
    EXPECT_EQ(Count(CountRaw({"070315091E00000000FF", "070315092D000000303A", "070315093C0000000064",
                              "0703150A000000000005"}),
                    "FEN"),
              kIntervalHeader
                  + "21/03/07\t09:45:00\t4938,40\r\n"
                    "21/03/07\t10:00:00\t 2,00\r\n");
    EXPECT_EQ(StampGate::TakeLeftOut(), 1);
}

} // namespace

namespace {

// The first record read is the first row: when its stamp is no date and
// time it is that row, left out and counted once, and every good record
// after it stays.
TEST_F(IntervalTest, AnImpossibleFirstRecordTakesNoGoodRowWithIt)
{
    StampGate::TakeLeftOut();
    // KDX 7110 1.00 leaves out its first row; factor 1 for the type-2 kind.
    std::vector<std::string> records = {"FFFFFFFFFFFF04D20000"};
    records.insert(records.end(), kDisplayRecords.begin(), kDisplayRecords.end());
    EXPECT_EQ(Display(DisplayRaw(900, records), "FEN"),
              kIntervalHeader
                  + "21/03/07\t09:30:45\t12,34K\t00,00\r\n"
                    "21/03/07\t09:45:00\t01,23K\t12,34K\r\n"
                    "21/03/07\t09:59:59\t25,00K\t65,53K\r\n");
    EXPECT_EQ(StampGate::TakeLeftOut(), 1);
    // A good first record is still the row left out.
    EXPECT_EQ(Display(DisplayRaw(900, kDisplayRecords), "FEN"),
              kIntervalHeader
                  + "21/03/07\t09:45:00\t01,23K\t12,34K\r\n"
                    "21/03/07\t09:59:59\t25,00K\t65,53K\r\n");
    EXPECT_EQ(StampGate::TakeLeftOut(), 0);
}

TEST_F(IntervalTest, Kdx9300Release116KeepsTheRowAfterAnImpossibleFirstRecord)
{
    Identify("WAAH12345", "KDX 9300", "1.16");
    StampGate::TakeLeftOut();
    // Month 13 first. The next record has no stamp before it to measure
    // from: it takes the integration time's factor (900 s: 4); the rows
    // after it their distance from the record before.
    EXPECT_EQ(Count(CountRaw({"070D15091E00000000FF", "070315092D000000303A", "0703150A000000000064",
                              "0703150A0F0000000005"}),
                    "FEN"),
              kIntervalHeader
                  + "21/03/07\t09:45:00\t4938,40\r\n"
                    "21/03/07\t10:00:00\t40,00\r\n"
                    "21/03/07\t10:15:00\t 2,00\r\n");
    EXPECT_EQ(StampGate::TakeLeftOut(), 1);
    // A record left out in the middle: the factor stays as the last rows
    // made it, not halved by the gap.
    EXPECT_EQ(Count(CountRaw({"070315091E00000000FF", "070315092D000000303A", "070315093C0000000064",
                              "0703150A0F0000000005"}),
                    "FEN"),
              kIntervalHeader
                  + "21/03/07\t09:45:00\t4938,40\r\n"
                    "21/03/07\t10:15:00\t 2,00\r\n");
    EXPECT_EQ(StampGate::TakeLeftOut(), 1);
}

} // namespace
