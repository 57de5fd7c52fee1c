// Daily energy records of the KDX 520 and KDX 526 families.
#include <gtest/gtest.h>

#include "ConvertFixture.h"
#include "download/ConvertDaily.h"
#include "instrument/StampGate.h"

namespace {

// Checks the conversion of raw daily records into rows of a tab-separated table. DailyLines and
// Record build the raw text, and the fixture's Convert writes it to a file, runs the converter on
// a table holding just this header and returns the table's text. The tests cover the number of
// counters by release, the user's separators, decimals, rounding, empty and damaged records, line
// splitting and files that cannot be opened. The settings made in SetUp apply unless a test
// changes them first.
const std::string kDailyHeader = "Date\tTime\tE1\r\n";

// Lines of an 8-character block head and `data` characters of the stream.
std::string DailyLines(const std::string& stream, size_t data, bool lastLineEnd = true)
{
    std::string out;
    // Cuts without regard to record borders: 136 characters at 100 per line give lines of 100 and
    // 36. `data` must not be zero, or the loop would never advance.
    for (size_t at = 0; at < stream.size(); at += data) {
        out += "HEAD0000" + stream.substr(at, data);
        // With lastLineEnd false only the final line loses its ending; the others keep theirs.
        if (lastLineEnd || at + data < stream.size())
            out += "\r\n";
    }
    return out;
}

std::string Record(const char* date, int counters, const char* first)
{
    // The length is 4 + 8 × counters: 68 characters for eight, 84 for ten. Counter i after the
    // first holds i × 1000, so each column has its own value and a shifted one shows. The expected
    // dates fit year × 2048 + day of the year: 216E is 4 × 2048 + 366, which is 31/12/04.
    std::string r = std::string(date) + first;
    for (int i = 1; i < counters; ++i)
        r += FormatC("%08X", i * 1000).str();
    return r;
}

class DailyTest : public ConvertTest {
protected:
    void SetUp() override
    {
        ConvertTest::SetUp();
        Identify("XAAX00000", "KDX 526", "1.90");
        // With this ratio of 20, counter 00002710 is 10000 thousandths, so 10 × 20 gives 200.00.
        // The two decimals come from the live text "123.45k" set below.
        inst->m_fKta = 20.0f;
        inst->m_fKtv = 1.0f;
        inst->m_astrValue[27] = "123.45k";
    }
    std::string Convert(const std::string& raw, ConvertResult* result = nullptr)
    {
        std::string rawPath = Write("raw.dat", raw);
        // Written anew on each call, so rows from an earlier conversion in the same test never
        // remain.
        std::string out = Write("out.txt", kDailyHeader);
        ConvertResult r = ConvertDailyRecords(rawPath, out);
        if (result)
            *result = r;
        return korvane::test::ReadFileBytes(out);
    }
};

TEST_F(DailyTest, RecordsOfEightCountersBeforeRelease2)
{
    // In lines of 100 characters the second record starts on the first line and ends on the next,
    // so it has to be joined across a block head.
    std::string stream = Record("216E", 8, "00002710") + Record("0801", 8, "00000000");
    ASSERT_EQ(stream.size(), 2 * 68u);
    ConvertResult result;
    EXPECT_EQ(Convert(DailyLines(stream, 100), &result),
              kDailyHeader
                  + "31/12/04\t23:59:59\t200.00\t20.00\t40.00\t60.00\t80.00\t100.00\t120.00\t140.00\r\n"
                    "01/01/01\t23:59:59\t0.00\t20.00\t40.00\t60.00\t80.00\t100.00\t120.00\t140.00\r\n");
    EXPECT_EQ(result, ConvertResult::Done);
}

// A day dated 0000 is a record the instrument left empty only when all it
// holds is empty: then its row stands as it is. With anything in it, it is
// damaged or no record of this memory: left out and counted, the records
// around it untouched.
TEST_F(DailyTest, ADate0000IsAnEmptyRecordOnlyWhereAllItHoldsIsEmpty)
{
    const std::string good = Record("216E", 8, "00002710");
    const std::string goodRow = "31/12/04\t23:59:59\t200.00\t20.00\t40.00\t60.00\t80.00\t100.00\t120.00\t140.00\r\n";
    std::string zero(68, '0');
    std::string damaged = zero;
    damaged.replace(4, 8, "00000C00");
    const std::string foreign = "0000" + std::string("7E0000017E0000027E0000037E0000047E0000057E0000067E0000077E000008");
    struct Case {
        const char* name;
        std::string record;
        std::string row; // empty: left out
    } cases[] = {
        {"all empty", zero, "00/00/00\t23:59:59\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\r\n"},
        {"one counter set", damaged, ""},
        {"the last digit set", zero.substr(0, 67) + "1", ""},
        {"another memory's text", foreign, ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.record.size(), 68u) << c.name;
        // The result is dropped on purpose: taking the count clears it, so the check below sees
        // only the records left out by this conversion.
        StampGate::TakeLeftOut();
        // The record under test stands between two good ones, which shows that leaving it out does
        // not shift the reading of the next.
        EXPECT_EQ(Convert(DailyLines(good + c.record + good, 68)), kDailyHeader + goodRow + c.row + goodRow) << c.name;
        EXPECT_EQ(StampGate::TakeLeftOut(), c.row.empty() ? 1 : 0) << c.name;
    }
}

TEST_F(DailyTest, TenCountersFromRelease2AndTheUserSeparators)
{
    // The release alone moves the same model from eight counters to ten.
    Identify("XAAX00000", "KDX 526", "2.00");
    frame->m_chDateSep = '.';
    frame->m_chTimeSep = '-';
    frame->m_chDecimalSep = ',';
    std::string stream = Record("216E", 10, "00002710");
    ASSERT_EQ(stream.size(), 84u);
    EXPECT_EQ(Convert(DailyLines(stream, 50)),
              kDailyHeader
                  + "31.12.04\t23-59-59\t200,00\t20,00\t40,00\t60,00\t80,00\t100,00\t120,00\t140,00\t160,00\t180,00\r\n");
}

TEST_F(DailyTest, DecimalsFollowTheLiveEnergyText)
{
    struct Case {
        const char* live;
        const char* first;
    } cases[] = {{"123.45k", "200.00"}, {"1.2345678M", "200.0000000"}, {"12.345", "200.000"},
                 {"1234 k", "200"},    {"", "200"}};
    // The decimals are those after the point in the live text, whatever its unit: seven for
    // "1.2345678M", none for "1234 k" or an empty text.
    for (const Case& c : cases) {
        inst->m_astrValue[27] = c.live;
        std::string out = Convert(DailyLines(Record("216E", 8, "00002710"), 68));
        // 19 is the 18 characters of date, time and their tabs plus the tab after the number.
        // Including that tab proves that no further digits follow.
        EXPECT_EQ(out.substr(kDailyHeader.size(), 19 + std::string(c.first).size()),
                  std::string("31/12/04\t23:59:59\t") + c.first + "\t")
            << c.live;
    }
}

TEST_F(DailyTest, CountersWithoutTransformerRatios)
{
    // Ratios of 1: the counter in thousandths, as "%.Nf" gives it.
    inst->m_fKta = 1.0f;
    inst->m_fKtv = 1.0f;
    // FFFFFFFF must be read as unsigned and keep all its digits: 4294967.295. 000005DC is 1.5 and
    // 000009C4 is 2.5, and both print as "2" without decimals because exact halves go to the even
    // digit.
    struct Case {
        const char* live;
        const char* counter;
        const char* text;
    } cases[] = {{"12.345", "00002710", "10.000"},          {"1.2345678M", "00002710", "10.0000000"},
                 {"12.345", "FFFFFFFF", "4294967.295"},     {"1.2345678M", "00000001", "0.0010000"},
                 {"123.45k", "000005DD", "1.50"},           {"1234 k", "000005DC", "2"},
                 {"1234 k", "000009C4", "2"},               {"12.345", "00000000", "0.000"}};
    for (const Case& c : cases) {
        inst->m_astrValue[27] = c.live;
        std::string out = Convert(DailyLines(Record("216E", 8, c.counter), 68));
        EXPECT_EQ(out.substr(kDailyHeader.size(), 19 + std::string(c.text).size()),
                  std::string("31/12/04\t23:59:59\t") + c.text + "\t")
            << c.live << " " << c.counter;
    }
}

TEST_F(DailyTest, LinesOfAnyLengthAndEnd)
{
    std::string stream;
    for (int i = 0; i < 40; ++i)
        stream += Record("0801", 8, "00002710");
    // One record per line serves as the reference for the other layouts. The 41 line ends below
    // are the header and 40 rows, so the reference cannot be an empty table.
    const std::string expected = Convert(DailyLines(stream, 68));
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 41);
    // Records split across lines, one long line, LF only, no last line end.
    EXPECT_EQ(Convert(DailyLines(stream, 30)), expected);
    EXPECT_EQ(Convert(DailyLines(stream, stream.size())), expected);
    std::string lf = DailyLines(stream, 100);
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    EXPECT_EQ(Convert(lf), expected);
    EXPECT_EQ(Convert(DailyLines(stream, 100, false)), expected);
    // Short lines add nothing; an incomplete last record is dropped.
    EXPECT_EQ(Convert("HEAD\r\nHEAD0000\r\n" + DailyLines(stream, 68) + "HEAD0000216E0000\r\n"), expected);
}

TEST_F(DailyTest, MissingFiles)
{
    ConvertResult result;
    std::string out = Write("out.txt", kDailyHeader);
    // Cleared so that the empty list checked below proves the failed conversion opened no progress
    // window.
    frame->calls.clear();
    EXPECT_EQ(ConvertDailyRecords(Path("none.dat"), out), ConvertResult::RawFileUnreadable);
    EXPECT_EQ(korvane::test::ReadFileBytes(out), kDailyHeader);
    EXPECT_TRUE(frame->calls.empty());
    // The raw file exists this time, so the result can only come from the output path, whose
    // folder is missing.
    EXPECT_EQ(ConvertDailyRecords(Write("raw.dat", "x"), Path("no/such/out.txt")), ConvertResult::OutputUnwritable);
    // The progress window opens over the command panel.
    Convert(DailyLines(Record("216E", 8, "00002710"), 68), &result);
    EXPECT_EQ(frame->calls.front(), "open 2");
    EXPECT_EQ(frame->calls.back(), "end");
}

} // namespace
