// Min/average/max records (memory type 7), alone and sorted as the
// conversion step does it.
#include <gtest/gtest.h>

#include "instrument/StampGate.h"

#include <filesystem>
#include <iterator>
#include <string>

#include "ConvertFixture.h"
#include "download/ConvertSort.h"
#include "download/ConvertType7.h"
#include "instrument/FileUtils.h"
#include "instrument/ValueFormat.h"

namespace {

class Type7Test : public ConvertTest {
protected:
    // These settings fix the expected numbers. Voltages scale as raw / 32768 x 400, so 4000 hex
    // gives 200. The live texts set the decimals: "230.5 V" gives voltages one, "0.95 " gives
    // power factors two.
    void SetUp() override
    {
        ConvertTest::SetUp();
        Identify("XAAX00000", "KDX 526", "1.00");
        inst->m_fMsv = 400.0f;
        inst->m_fKtv = 1.0f;
        inst->m_fFsPowerFactor = 32768.0f;
        inst->m_astrValue[1] = "230.5 V";
        inst->m_astrValue[11] = "0.95 ";
    }
    std::string Convert(bool kdx52x, const std::string& raw, ConvertResult* result = nullptr)
    {
        // The converters add rows to a file that already has its header, so the file is prepared
        // here and "HEADER" leads every expected text.
        std::string out = Write("disorder.tMAM", "HEADER\r\n");
        std::string rawPath = Write("raw.dat", raw);
        ConvertResult r = kdx52x ? ConvertType7Kdx52xRecords(rawPath, out) : ConvertType7Records(rawPath, out);
        if (result)
            *result = r;
        return korvane::test::ReadFileBytes(out);
    }
};

// Lines of a `framing`-character block head and `data` characters.
std::string Lines(const std::string& stream, size_t data, const std::string& head)
{
    // Each line gets its own head, which the converter must drop before joining the data. Records
    // need not end where a line ends.
    std::string out;
    for (size_t at = 0; at < stream.size(); at += data)
        out += head + stream.substr(at, data) + "\r\n";
    return out;
}

// Power factor (16 = code 11), a percentage (54 = code 32), a voltage (1),
// five free slots.
const std::string kKdx52xHeader = "10,36,1,FFFF,FFFF,FFFF,FFFF,FFFF\r\n";

TEST_F(Type7Test, Kdx52xRecordsOfThreeKnownVariables)
{
    // A record is 44 characters: 4 of date, 4 of time written as read, then three values for each
    // of the three known variables; the FFFF slots of the header take no room. The values print in
    // reverse: 0000 9000 4000 starts with 200.0, the value of 4000. 2821 is 02/02/05 and 2822 the
    // day after.
    const std::string records = "28211405" "8000" "7FFF" "8001" "FFFFFFFFFFFF" "0000" "9000" "4000"
                                "28221530" "7FFE" "8001" "8000" "FFFF00000C80" "FFFF" "0000" "0000";
    // Guards the hand-written digits: one missing character would shift every later field and look
    // like a converter fault.
    ASSERT_EQ(records.size(), 2 * 44u);
    const std::string expected = "HEADER\r\n"
                                 "02/02/05\t14:05:00\t1.00\t0.00\t0.00\t---.-\t---.-\t---.-\t200.0\t-450.0\t0.0\r\n"
                                 "03/02/05\t15:30:00\t0.00\t1.00\t-1.00\t25.0\t---.-\t---.-\t0.0\t0.0\t-800.0\r\n";
    ConvertResult result;
    EXPECT_EQ(Convert(true, kKdx52xHeader + Lines(records, 88, "HEAD0000"), &result), expected);
    EXPECT_EQ(result, ConvertResult::Done);
    // 13 characters a line do not divide a record of 44, so the cuts fall inside dates and values
    // alike.
    EXPECT_EQ(Convert(true, kKdx52xHeader + Lines(records, 13, "HEAD0000")), expected);
}

// A record dated 0000 gets a row only when all it holds is empty.
TEST_F(Type7Test, Kdx52xRecordDated0000IsEmptyOnlyWhereAllItHoldsIsEmpty)
{
    // A good record stands before and after the one under test, so the row count also shows that
    // conversion goes on behind a record that was left out.
    const std::string good = "28211405" "8000" "7FFF" "8001" "FFFFFFFFFFFF" "0000" "9000" "4000";
    struct Case {
        const char* name;
        std::string record;
        size_t rows;
    } cases[] = {
        {"all empty", std::string(44, '0'), 3},
        {"a time", "00001405" + std::string(36, '0'), 2},
        {"values", "00000000" "8000" "7FFF" "8001" "FFFFFFFFFFFF" "0000" "9000" "4000", 2},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.record.size(), 44u) << c.name;
        StampGate::TakeLeftOut();
        const std::string out = Convert(true, kKdx52xHeader + Lines(good + c.record + good, 44, "HEAD0000"));
        size_t rows = 0;
        for (size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at + 1))
            ++rows;
        EXPECT_EQ(rows - 1, c.rows) << c.name << "\n" << out; // the header line aside
        // A record left out counts once, however many values it held; the empty one gets its row
        // and is not counted.
        EXPECT_EQ(StampGate::TakeLeftOut(), c.rows == 3 ? 0 : 1) << c.name;
    }
}

// The dashes of a value that is not available follow the decimal sign too.
TEST_F(Type7Test, Kdx52xRecordsTakeTheUserDecimalSign)
{
    frame->m_chDecimalSep = ',';
    const std::string records = "28211405" "8000" "7FFF" "8001" "FFFFFFFFFFFF" "0000" "9000" "4000";
    EXPECT_EQ(Convert(true, kKdx52xHeader + Lines(records, 88, "HEAD0000")),
              "HEADER\r\n02/02/05\t14:05:00\t1,00\t0,00\t0,00\t---,-\t---,-\t---,-\t200,0\t-450,0\t0,0\r\n");
}

TEST_F(Type7Test, Kdx52xDecimalsFromTheLiveText)
{
    // The live text now holds no number to take the decimals from, and the voltage falls back to
    // three: 200.000 instead of 200.0.
    inst->m_astrValue[1] = "---.-";
    EXPECT_EQ(Convert(true, "1\r\nHEAD0000" "28211405" "000000004000\r\n"),
              "HEADER\r\n02/02/05\t14:05:00\t200.000\t0.000\t0.000\r\n");
    // Only the first value marked: the first value and two dashes.
    EXPECT_EQ(Convert(true, "36\r\nHEAD0000" "28211405" "FFFF00001900\r\n"),
              "HEADER\r\n02/02/05\t14:05:00\t50.0\t---.-\t---.-\r\n");
}

// Header with the field mask in characters 16-22.
std::string OtherHeader(const char* mask) { return std::string("R81_00000000,1,0") + mask + "\r\n"; }

TEST_F(Type7Test, OtherModelsFirstValueAverageSecondValue)
{
    // This model writes the date in hexadecimal bytes from the year down: 07 03 15 09 1E 2D is
    // 21/03/07 09:30:45. The sample count follows, here 2.
    Identify("WAAH12345", "KDX 9300", "2.00");
    frame->m_chDecimalSep = ',';
    // Current (M4), energy (M13), frequency (M25); a lead-in of 10 bytes
    // (its characters 8-11 give its length).
    const std::string leadIn = "00000000000A" "00000000";
    // After the two values of a quantity comes the sum for the average, counted from a middle
    // value. For the current, 7FFF00C8 is 200 above 7FFF0000; over 2 samples that is 100, printed
    // 0,010. The energy sum has 48 bits: 7FFE00000000 is 2^32 below the middle, halved and scaled
    // to -21474,836. A leading 8 in a single value is its sign, so 8064 is -100. FEDC prints as
    // dashes.
    const std::string record = "070315091E2D" "0002"
                               "8064" "0064" "7FFF" "00C8"
                               "00002710" "80002710" "7FFE" "00000000"
                               "FEDC" "0000" "FEDC" "FEDC";
    const std::string expected = "HEADER\r\n21/03/07\t09:30:45\t-0,010\t0,010\t0,010\t0,100\t-21474,836\t-0,100\t"
                                 "-,---\t-,---\t0,0\t\r\n";
    EXPECT_EQ(Convert(false, OtherHeader("0100084") + Lines(leadIn + record, 500, "B0K0")), expected);
    EXPECT_EQ(Convert(false, OtherHeader("0100084") + Lines(leadIn + record, 30, "B0K0")), expected);
    // A raw value met again, and the same raw value in another quantity.
    std::string sameRaw = record;
    // Character 32 is where the energy begins, after 12 of date, 4 of count and 16 of current. Its
    // raw value becomes 100, which the current prints as 0,010; energy must give 0,001, so a text
    // kept for a raw value may only be reused within its quantity.
    sameRaw.replace(32, 8, "00000064");
    EXPECT_EQ(Convert(false, OtherHeader("0100084") + Lines(leadIn + record + sameRaw, 500, "B0K0")),
              expected + "21/03/07\t09:30:45\t-0,010\t0,010\t0,010\t0,001\t-21474,836\t-0,100\t-,---\t-,---\t0,0\t\r\n");
    // No samples: averages of 0; no field selected: the time stamp only.
    std::string noSamples = record;
    // Characters 12-15 are the sample count. With 0 there is nothing to divide by, and the average
    // prints as zero, except where the sum itself is marked as not available. The lead-in is
    // shorter here: 0006 stands for 6 bytes, the 12 characters themselves.
    noSamples.replace(12, 4, "0000");
    EXPECT_EQ(Convert(false, OtherHeader("0100084") + Lines("000000000006" + noSamples, 500, "B0K0")),
              "HEADER\r\n21/03/07\t09:30:45\t-0,010\t0,000\t0,010\t0,100\t0,000\t-0,100\t-,---\t-,---\t0,0\t\r\n");
    EXPECT_EQ(Convert(false, OtherHeader("0000000") + Lines("000000000006" "070315091E2D0002", 500, "B0K0")),
              "HEADER\r\n21/03/07\t09:30:45\t\r\n");
}

// Samples of every kind as "%.1f" / "%.3f" print them: ties, values that
// only just round up, the wrap of kind 5 to negative, and 32- and 47-bit
// counts. Both the instrument's formatter and the converter's must agree.
TEST_F(Type7Test, RawSampleTextsAsPrintfRendersThem)
{
    const double raws[] = {0, 1, 3, 5, 15, 25, 125, 401, 799, 800, 65535, 2147483647.0, 4294967295.0,
                           140737488355327.0};
    struct Case {
        float ktv, kta, kti;
        int kind;
        const char* expected[14];
    };
    // Kind 4 is a reciprocal: 131093.8 for 1, a third of that for 3, and 0.0 for a raw 0 instead
    // of a division by zero. Kind 5 steps by 0.0025 and loses 2 once it passes 1: 401 is 1.0025
    // and prints -0.998, 800 is back at 0.000. In the rows with ktv 1.5, kind 1 turns 15 into
    // 2.25, a tie that goes to the even digit, 2.2.
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 1, {"0.0", "0.1", "0.3", "0.5", "1.5", "2.5", "12.5", "40.1", "79.9", "80.0", "6553.5", "214748364.7", "429496729.5", "14073748835532.7"}},
        {1.0f, 1.0f, 1.0f, 2, {"0.000", "0.000", "0.000", "0.001", "0.002", "0.003", "0.013", "0.040", "0.080", "0.080", "6.553", "214748.365", "429496.730", "14073748835.533"}},
        {1.0f, 1.0f, 1.0f, 3, {"0.000", "0.000", "0.000", "0.000", "0.000", "0.000", "0.000", "0.000", "0.001", "0.001", "0.066", "2147.484", "4294.967", "140737488.355"}},
        {1.0f, 1.0f, 1.0f, 4, {"0.0", "131093.8", "43697.9", "26218.8", "8739.6", "5243.8", "1048.8", "326.9", "164.1", "163.9", "2.0", "0.0", "0.0", "0.0"}},
        {1.0f, 1.0f, 1.0f, 5, {"0.000", "0.003", "0.007", "0.013", "0.037", "0.062", "0.312", "-0.998", "-0.002", "0.000", "161.838", "5368707.117", "10737416.238", "351843720886.318"}},
        {1.0f, 1.0f, 1.0f, 6, {"0.000", "0.000", "0.000", "0.000", "0.000", "0.000", "0.001", "0.004", "0.008", "0.008", "0.655", "21474.836", "42949.673", "1407374883.553"}},
        {1.5f, 0.1f, 3.0f, 1, {"0.0", "0.2", "0.4", "0.8", "2.2", "3.8", "18.8", "60.2", "119.9", "120.0", "9830.2", "322122547.0", "644245094.2", "21110623253299.0"}},
        {1.5f, 0.1f, 3.0f, 2, {"0.000", "0.000", "0.000", "0.000", "0.000", "0.001", "0.004", "0.012", "0.024", "0.024", "1.966", "64424.510", "128849.021", "4222124713.574"}},
        {1.5f, 0.1f, 3.0f, 3, {"0.000", "0.000", "0.000", "0.000", "0.000", "0.000", "0.000", "0.000", "0.000", "0.000", "0.029", "966.368", "1932.735", "63331870.704"}},
        {1.5f, 0.1f, 3.0f, 6, {"0.000", "0.000", "0.000", "0.000", "0.000", "0.000", "0.001", "0.002", "0.004", "0.004", "0.295", "9663.677", "19327.353", "633318707.036"}},
    };
    for (const Case& c : cases) {
        inst->m_fKtv = c.ktv;
        inst->m_fKta = c.kta;
        inst->m_fKti = c.kti;
        // Built after the three ratios are set and used for all raws of the case, so the test
        // holds whether the ratios are read at construction or at each call.
        const RawSampleText samples;
        for (size_t i = 0; i < std::size(raws); ++i) {
            SCOPED_TRACE("kind " + std::to_string(c.kind) + " raw " + std::to_string(raws[i]) + " ktv " +
                         std::to_string(c.ktv));
            // The leading x shows that Append adds behind the existing text and does not clear it.
            std::string text = "x";
            samples.Append(text, raws[i], c.kind);
            EXPECT_EQ(text, std::string("x") + c.expected[i]);
            EXPECT_EQ(FormatRawSample(raws[i], c.kind).str(), c.expected[i]);
        }
    }
    std::string none;
    // A kind outside 1 to 6 adds nothing, not even a placeholder.
    RawSampleText().Append(none, 5, 7);
    EXPECT_EQ(none, "");
}

TEST_F(Type7Test, FieldMaskReordersTheFlags)
{
    // Left unset on purpose of the check below: all 26 flags are compared, so the function has to
    // write the false ones as well. Within a digit the flags count from the highest bit, which
    // makes 1 the fourth flag and 8 the first.
    bool mask[26];
    // b3 alone (digit 0 = 1) is M0; b24 (digit 6 = 8) is M9; b12 (digit 3 = 8) is M17.
    Type7FieldMask("R81_00000000,1,01008008", mask);
    for (int m = 0; m < 26; ++m)
        EXPECT_EQ(mask[m], m == 0 || m == 9 || m == 17) << m;
}

TEST_F(Type7Test, MissingFiles)
{
    ConvertResult result;
    // An empty raw file is no error for this converter: it adds no rows and reports Done, whereas
    // a missing one is unreadable. In both cases the header stays as it was.
    EXPECT_EQ(Convert(true, "", &result), "HEADER\r\n");
    EXPECT_EQ(result, ConvertResult::Done);
    std::string out = Write("disorder.tMAM", "HEADER\r\n");
    EXPECT_EQ(ConvertType7Records(Path("none.dat"), out), ConvertResult::RawFileUnreadable);
    EXPECT_EQ(korvane::test::ReadFileBytes(out), "HEADER\r\n");
    // The output must exist beforehand, since a file created here would lack its header line. A
    // missing one is refused and not created.
    EXPECT_EQ(ConvertType7Kdx52xRecords(Write("raw.dat", kKdx52xHeader), Path("missing.t")),
              ConvertResult::OutputUnwritable);
    EXPECT_FALSE(std::filesystem::exists(Path("missing.t")));
}

TEST_F(Type7Test, SortedIntoTheOutputAsTheConversionStepDoesIt)
{
    // Header into "disorder.t" + kind, rows after it, sorted into
    // "disorder1.tmp", which is appended to the chosen output file.
    const std::string records = "28221530" "000000004000" "28211405" "000000004000";
    const std::string unordered = Write("disorder.tMAM", "Date\tTime\tV1\r\n");
    ASSERT_EQ(ConvertType7Kdx52xRecords(Write("raw.dat", "1\r\n" + Lines(records, 30, "HEAD0000")), unordered),
              ConvertResult::Done);
    const std::string output = Write("table.txt", "");
    const std::string second = Path("disorder1.tmp");
    EXPECT_EQ(SortUnorderedFile(unordered, second, 7), ConvertResult::Done);
    // Each step uses up its input: the sort deletes the unordered file and the append deletes the
    // sorted one, which the last two checks confirm.
    EXPECT_TRUE(AppendTextFile(output, second));
    EXPECT_EQ(korvane::test::ReadFileBytes(output), "Date\tTime\tV1\r\n"
                                                    "02/02/05\t14:05:00\t200.0\t0.0\t0.0\r\n"
                                                    "03/02/05\t15:30:00\t200.0\t0.0\t0.0\r\n");
    EXPECT_FALSE(std::filesystem::exists(unordered));
    EXPECT_FALSE(std::filesystem::exists(second));
}

} // namespace
