// Waveform captures (memory types 9 and 10).
#include <gtest/gtest.h>

#include <filesystem>

#include "ConvertFixture.h"
#include "download/ConvertWcap.h"
#include "instrument/StampGate.h"
#include "platform/Profile.h"

namespace {

// Builds raw waveform captures with one or two channels, converts them and checks headings,
// scaling and the order of the periods in the table. The record struct renders the head and, for
// one channel, its levels and samples; the two-channel builder reuses that head and adds its own
// blocks. The capture setup lives in a profile section that decides the record length, so a test
// must set it before converting and build records of the same geometry. The fixture clears that
// section before each test, and the two-channel fixture also resets the wiring mode and the
// options.
std::string WcapHex(unsigned long value, int digits) { return FormatC("%0*lX", digits, value).str(); }

// One event record: the 64-character head, P levels, P x SN samples.
struct WcapRecord {
    // Day, month, year, each written as one binary byte: day 15 becomes 0F.
    int date[3] = {15, 3, 7};
    int hour = 9, minute = 45, second = 2, hundredths = 7;
    // The number counts from 0 and is printed one higher, so 4 appears as 5.
    int number = 4, code = 2;
    unsigned long long duration = 3725;
    int durationHundredths = 50;
    unsigned level1 = 23040, level2 = 11520;
    // Samples are signed 16-bit values, so FFFF is -1 and prints as -0.0.
    unsigned sample1 = 0x1000, sample2 = 0xFFFF;
    unsigned periodCount = 3932;
    // Ring index that fixes where the output starts. The first period printed is this index plus
    // the periods after the event, wrapped at the number of periods.
    unsigned ring = 0;

    // Level of period k is 100 x (k + 1); sample j of period k is k.
    std::string Text(int periods, int samples) const
    {
        // The widths must add up to 64 characters, since the levels follow without a separator.
        // With 0 periods the result is the bare head, which the two-channel builder relies on.
        std::string r = WcapHex(static_cast<unsigned long>(date[0]), 2) + WcapHex(static_cast<unsigned long>(date[1]), 2)
            + WcapHex(static_cast<unsigned long>(date[2]), 2) + WcapHex(static_cast<unsigned long>(hour), 2)
            + WcapHex(static_cast<unsigned long>(minute), 2) + WcapHex(static_cast<unsigned long>(second), 2)
            + WcapHex(static_cast<unsigned long>(hundredths), 4) + WcapHex(static_cast<unsigned long>(number), 4)
            + WcapHex(static_cast<unsigned long>(code), 4) + FormatC("%012llX", duration).str()
            + WcapHex(static_cast<unsigned long>(durationHundredths), 4) + WcapHex(level1, 4) + WcapHex(level2, 4)
            + WcapHex(sample1, 4) + WcapHex(sample2, 4) + WcapHex(periodCount, 4) + WcapHex(ring, 4);
        for (int k = 0; k < periods; ++k)
            r += WcapHex(static_cast<unsigned long>(100 * (k + 1)), 4);
        for (int k = 0; k < periods; ++k)
            for (int j = 0; j < samples; ++j)
                r += WcapHex(static_cast<unsigned long>(40 * k), 4);
        return r;
    }
};

// The setup line, then block lines of a 4-character prefix and data.
std::string WcapRaw(const std::string& records, size_t data, const char* lineEnd = "\r\n")
{
    std::string out = std::string("R81_setup") + lineEnd;
    for (size_t at = 0; at < records.size(); at += data)
        out += "B0K0" + records.substr(at, data) + lineEnd;
    return out;
}

class WcapTest : public ConvertTest {
protected:
    void SetUp() override
    {
        ConvertTest::SetUp();
        SetLangString(62604, ",Date,x,Number,Code,Duration,Low,High,Level2,Level1,Sample1,Sample2,Period,Before");
        SetLangString(61430, "Time");
        // Every test starts with no capture setup.
        WritePrivateProfileString("VELMORO", nullptr, nullptr, GetProfilePath().c_str());
    }
    std::vector<std::vector<std::string>> Convert(const std::string& raw, ConvertResult* result = nullptr)
    {
        std::string out = Path("table.txt");
        ConvertResult r = ConvertWcapFile(Write("raw.dat", raw), out);
        if (result)
            *result = r;
        // Kept in a member so that a test can compare two tables byte for byte, line ends
        // included.
        text = korvane::test::ReadFileBytes(out);
        std::vector<std::vector<std::string>> rows;
        for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
            std::string line = text.substr(at, end - at);
            std::vector<std::string> f;
            size_t from = 0;
            for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
                f.push_back(line.substr(from, tab - from));
            f.push_back(line.substr(from));
            rows.push_back(f);
        }
        return rows;
    }
    void Set(const char* key, const char* value) { WriteProfileString("VELMORO", key, value); }
    std::string text;
};

TEST_F(WcapTest, DefaultSetupColumnsAndFields)
{
    WcapRecord r;
    const std::string record = r.Text(7, 8);
    // 64 for the head, 7 x 4 for the levels and 56 x 4 for the samples.
    ASSERT_EQ(record.size(), 316u);
    ConvertResult result;
    auto rows = Convert(WcapRaw(record + record, 100), &result);
    EXPECT_EQ(result, ConvertResult::Done);
    ASSERT_EQ(rows.size(), 3u);
    // Without a setup a capture has 2 periods before the event, 5 after it and 8 samples each: 13
    // event columns, 7 levels and 56 samples.
    ASSERT_EQ(rows[0].size(), 13u + 7 + 56);
    EXPECT_EQ(std::vector<std::string>(rows[0].begin(), rows[0].begin() + 14),
              std::vector<std::string>({"Date", "Time", "Number", "Code", "Duration", "Low [V]", "High [V]",
                                        "Level2 [V]", "Level1 [V]", "Sample1 [V]", "Sample2 [V]", "Period", "Before",
                                        "L[1]"}));
    EXPECT_EQ(rows[0].back(), "W[56]");
    // Event lines end with a tab (an empty last field); the heading does not.
    ASSERT_EQ(rows[1].size(), 13u + 7 + 56 + 1);
    EXPECT_EQ(rows[1].back(), "");
    // Low and High are 0.000 because no nominal value is set. The record stores level 1 before
    // level 2, but the table prints them the other way round. 3725 seconds are 01:02:05, and 50
    // hundredths give .500.
    EXPECT_EQ(std::vector<std::string>(rows[1].begin(), rows[1].begin() + 13),
              std::vector<std::string>({"15/03/07", "09:45:02.070", "5", "2", "01:02:05.500", "0.000", "0.000",
                                        "115.2", "230.4", "102.4", "-0.0", "0.020", "2"}));
    // Ring index 0 with A = 5: periods 5, 6, 0, 1, ... 4.
    EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 13, rows[1].begin() + 20),
              std::vector<std::string>({"6.0", "7.0", "1.0", "2.0", "3.0", "4.0", "5.0"}));
    // Samples start at column 20, eight to a period, in the same period order as the levels.
    // Column 28 therefore opens period 6 and column 36 period 0.
    EXPECT_EQ(rows[1][20], "5.0");  // first sample of period 5 (raw 200)
    EXPECT_EQ(rows[1][27], "5.0");
    EXPECT_EQ(rows[1][28], "6.0");  // period 6 (raw 240)
    EXPECT_EQ(rows[1][36], "0.0");  // period 0
    EXPECT_EQ(rows[2], rows[1]);
    // LF line ends give the same table.
    std::string crlf = text;
    Convert(WcapRaw(record + record, 100, "\n"));
    EXPECT_EQ(text, crlf);
}

TEST_F(WcapTest, NumbersTakeTheUserDecimalSign)
{
    frame->m_chDecimalSep = ',';
    WcapRecord r;
    auto rows = Convert(WcapRaw(r.Text(7, 8), 100));
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_GE(rows[1].size(), 21u);
    EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 5, rows[1].begin() + 12),
              std::vector<std::string>({"0,000", "0,000", "115,2", "230,4", "102,4", "-0,0", "0,020"}));
    EXPECT_EQ(rows[1][20], "5,0");
}

TEST_F(WcapTest, RingOrderDurationsAndThresholds)
{
    Set("Nominal Val", "230");
    Set("Nominal Val Dec", "0");
    // Thresholds are percentages of the nominal value: 10 percent of 230 is 23, which gives 207.0
    // and 253.0.
    Set("HThreshold Val", "010");
    Set("HThreshold Val Dec", "00");
    Set("LThreshold Val", "010");
    Set("LThreshold Val Dec", "00");
    WcapRecord r;
    r.ring = 3;
    r.duration = 400000;
    r.durationHundredths = 0;
    auto rows = Convert(WcapRaw(r.Text(7, 8), 1000));
    ASSERT_EQ(rows.size(), 2u);
    // 111 hours are 399600 seconds, and the remaining 400 are 6 minutes 40. The hours are not
    // limited to two digits.
    EXPECT_EQ(rows[1][4], "111:06:40.000");
    EXPECT_EQ(rows[1][5], "207.0");
    EXPECT_EQ(rows[1][6], "253.0");
    // 3 + 5 is 8, which wraps to 1 in a ring of 7, so the second stored period, level 2.0, comes
    // first.
    EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 13, rows[1].begin() + 20),
              std::vector<std::string>({"2.0", "3.0", "4.0", "5.0", "6.0", "7.0", "1.0"}));
    // A ring index outside the ring: stored order, nothing read outside.
    r.ring = 7;
    rows = Convert(WcapRaw(r.Text(7, 8), 1000));
    EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 13, rows[1].begin() + 20),
              std::vector<std::string>({"1.0", "2.0", "3.0", "4.0", "5.0", "6.0", "7.0"}));
    r.ring = 0xFFFF;
    EXPECT_EQ(Convert(WcapRaw(r.Text(7, 8), 1000)).size(), 2u);
}

TEST_F(WcapTest, SetupGeometry)
{
    // Negative, non-numeric and oversized period counts fall back to 2 before and 5 after, and a
    // sample index that is not valid to 8 samples. Zero is a valid count, however, and leaves no
    // periods at all.
    struct Case {
        const char* before;
        const char* after;
        const char* sampleNr;
        int periods, samples;
    } cases[] = {{"2", "5", "3", 7, 64}, {"2", "5", "9", 7, 8},   {"-1", "x", "0", 7, 8},
                 {"0", "0", "0", 0, 8},  {"1", "1", "1", 2, 16}, {"99999999", "5", "0", 7, 8}};
    for (const Case& c : cases) {
        Set("Wave Before", c.before);
        Set("Wave After", c.after);
        Set("Sample Nr", c.sampleNr);
        WcapRecord r;
        r.ring = 1;
        auto rows = Convert(WcapRaw(r.Text(c.periods, c.samples), 512));
        ASSERT_EQ(rows.size(), 2u) << c.before << " " << c.after << " " << c.sampleNr;
        // Each period adds one level column and its samples. With 1 + 1 periods of 16 samples that
        // makes 13 + 2 x 17 = 47.
        EXPECT_EQ(rows[0].size(), 13u + static_cast<size_t>(c.periods) * (1 + static_cast<size_t>(c.samples)));
        EXPECT_EQ(rows[1].size(), rows[0].size() + 1);
    }
}

TEST_F(WcapTest, CurrentChannelAndMissingFiles)
{
    // In this mode the capture is a current one: 5000 is 0.500 at ten-thousandths, where a voltage
    // level would print 50.0.
    Set("WCAP Mode", "4");
    WcapRecord r;
    r.level1 = 5000;
    r.sample1 = 4000;
    auto rows = Convert(WcapRaw(r.Text(7, 8), 316));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][5], "Low [A]");
    EXPECT_EQ(rows[1][8], "0.500");
    EXPECT_EQ(rows[1][9], "0.452");
    // A file shorter than a record: the heading alone.
    EXPECT_EQ(Convert(WcapRaw(r.Text(7, 8).substr(0, 300), 316)).size(), 1u);
    EXPECT_EQ(ConvertWcapFile(Path("none.dat"), Path("table2.txt")), ConvertResult::RawFileUnreadable);
    // An unreadable raw file must not leave an empty table behind.
    EXPECT_FALSE(std::filesystem::exists(Path("table2.txt")));
    frame->messages.clear();
    EXPECT_EQ(ConvertWcapFile(Write("raw.dat", "x\r\n"), Path("no/such/table.txt")), ConvertResult::OutputUnwritable);
    ASSERT_EQ(frame->messages.size(), 1u);
    EXPECT_NE(frame->messages[0].find(Path("no/such/table.txt")), std::string::npos);
}

} // namespace

namespace {

// A two-channel record: the head, level blocks 1 and 2, sample blocks 1
// and 2. Block 1 levels are 23040 (230.4 V / 2.304 A), block 2 levels 5000
// (50.0 V / 0.500 A); samples of block 1 are 4096, of block 2 4000.
std::string TwoChannelRecord(const WcapRecord& head, int code, int periods, int samples)
{
    WcapRecord h = head;
    h.code = code;
    // Zero periods and samples leave just the 64-character head. The code is set on a copy, so the
    // caller's head stays as it was and can be used again.
    std::string r = h.Text(0, 0);
    for (int k = 0; k < periods; ++k)
        r += "5A00";
    for (int k = 0; k < periods; ++k)
        r += "1388";
    for (int k = 0; k < periods * samples; ++k)
        r += "1000";
    for (int k = 0; k < periods * samples; ++k)
        r += "0FA0";
    return r;
}

class WcapAvTest : public WcapTest {
protected:
    void SetUp() override
    {
        WcapTest::SetUp();
        Identify("WAAH12345", "KDX 9300", "2.00");
        // Tests here change the wiring mode and the options, and both influence the conversion, so
        // each test starts from the same state.
        inst->m_nWiringMode = 0;
        inst->m_strCpu2Options = "";
    }
    std::vector<std::vector<std::string>> ConvertAv(const std::string& kind, const std::string& records)
    {
        // The capture kind is the second comma-separated item of the setup line; it decides which
        // block is voltage and which is current.
        std::string raw = "R81_," + kind + ",x\r\n";
        for (size_t at = 0; at < records.size(); at += 500)
            raw += "B0K0" + records.substr(at, 500) + "\r\n";
        std::string out = Path("table.txt");
        EXPECT_EQ(ConvertWcapAvFile(Write("raw.dat", raw), out), ConvertResult::Done);
        std::string text = korvane::test::ReadFileBytes(out);
        std::vector<std::vector<std::string>> rows;
        for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
            std::string line = text.substr(at, end - at);
            std::vector<std::string> f;
            size_t from = 0;
            for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
                f.push_back(line.substr(from, tab - from));
            f.push_back(line.substr(from));
            rows.push_back(f);
        }
        return rows;
    }
    // Column 9 (first level), the first of level blocks 1 and 2 and of
    // sample blocks 1 and 2.
    static std::vector<std::string> Channels(const std::vector<std::string>& row, int periods, int samples)
    {
        size_t p = static_cast<size_t>(periods), n = p * static_cast<size_t>(samples);
        // For 7 periods of 8 samples these are columns 8, 13, 20, 27 and 83, counted from 0.
        return {row[8], row[13], row[13 + p], row[13 + 2 * p], row[13 + 2 * p + n]};
    }
    std::string ModeRead()
    {
        std::string out;
        // The profile is read with a separate INI parser, so the check does not depend on the
        // program's own profile functions. Repeated keys are tolerated and percent signs are taken
        // literally.
        korvane::test::RunProgram({"python3", "-c",
                                   "import configparser,sys\n"
                                   "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
                                   "c.read(sys.argv[1])\n"
                                   "print(c['VELMORO']['WCAP Mode'])",
                                   korvane::test::ProfilePath()},
                                  &out);
        return out.substr(0, out.find('\n'));
    }
};

TEST_F(WcapAvTest, DefaultGeometryAndChannelTable)
{
    WcapRecord head;
    const std::string record = TwoChannelRecord(head, 1, 7, 8);
    // 64 for the head, twice 28 for the levels and twice 224 for the samples.
    ASSERT_EQ(record.size(), 568u);
    auto rows = ConvertAv("B", record + record);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].size(), 13u + 14 + 112);
    EXPECT_EQ(rows[0][1], "x"); // column 2 is item 2 of the list here
    EXPECT_EQ(rows[0][5], "Low [V]");
    ASSERT_EQ(rows[1].size(), 139u + 1);
    // Kind B: voltage head and first blocks, current second blocks.
    EXPECT_EQ(Channels(rows[1], 7, 8), std::vector<std::string>({"230.4", "230.4", "0.500", "102.4", "0.452"}));
    // Kind C: current head and first blocks, voltage second blocks.
    rows = ConvertAv("C", record);
    // The raw numbers are the same as for kind B, but the scales change places: level 23040 is now
    // 2.304 and 5000 is 50.0, and sample 4096 becomes 0.463 and 4000 becomes 100.0.
    EXPECT_EQ(Channels(rows[1], 7, 8), std::vector<std::string>({"2.304", "2.304", "50.0", "0.463", "100.0"}));
    // Another kind: the blocks follow each record's code.
    rows = ConvertAv("", TwoChannelRecord(head, 3, 7, 8));
    EXPECT_EQ(Channels(rows[1], 7, 8), std::vector<std::string>({"2.304", "2.304", "50.0", "0.463", "100.0"}));
    // B = A = 0: the 13 columns only.
    Set("Wave Before", "0");
    Set("Wave After", "0");
    rows = ConvertAv("B", TwoChannelRecord(head, 1, 0, 8));
    EXPECT_EQ(rows[0].size(), 13u);
    EXPECT_EQ(rows[1].size(), 14u);
}

TEST_F(WcapAvTest, KindNineThresholdsPerEvent)
{
    // In this wiring mode kind 9 uses separate voltage and current thresholds. Code 1 takes the
    // voltage set, 230 with 10 percent either way, and code 3 the current set, 5 with 20 percent,
    // which gives 4.000 and 6.000.
    inst->m_nWiringMode = 6;
    Set("V Nominal Val", "230");
    Set("V HThreshold Val", "10");
    Set("V LThreshold Val", "10");
    Set("A Nominal Val", "5");
    Set("A HThreshold Val", "20");
    Set("A LThreshold Val", "20");
    WcapRecord head;
    auto rows = ConvertAv("9", TwoChannelRecord(head, 1, 7, 8) + TwoChannelRecord(head, 5, 7, 8)
                                   + TwoChannelRecord(head, 3, 7, 8));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1][5] + " " + rows[1][6], "207.0 253.0");
    EXPECT_EQ(rows[2][5] + " " + rows[2][6], "207.0 253.0"); // code 5 keeps the thresholds before it
    EXPECT_EQ(rows[3][5] + " " + rows[3][6], "4.000 6.000");
    EXPECT_EQ(rows[2][8], "2.304"); // code 5: current texts in columns 8 to 11
    for (size_t i = 1; i < 4; ++i) {
        std::vector<std::string> blocks = Channels(rows[i], 7, 8);
        // The head level follows the event's code and differs between the rows, so it is taken
        // out. The blocks stay voltage first and current second whatever the code.
        blocks.erase(blocks.begin());
        EXPECT_EQ(blocks, std::vector<std::string>({"230.4", "0.500", "102.4", "0.452"})) << i;
    }
    // Another wiring mode: the plain set, 0.000 here.
    inst->m_nWiringMode = 1;
    rows = ConvertAv("9", TwoChannelRecord(head, 1, 7, 8));
    // The plain threshold keys were never set in this test, so both limits are zero although the V
    // and A keys still hold values.
    EXPECT_EQ(rows[1][5] + " " + rows[1][6], "0.000 0.000");
}

TEST_F(WcapAvTest, CaptureOptionsSetTheModeAndUnit)
{
    WcapRecord head;
    inst->m_strCpu2Options = "WCAPA;";
    auto rows = ConvertAv("B", TwoChannelRecord(head, 1, 7, 8));
    EXPECT_EQ(rows[0][5], "Low [A]");
    // The converter stores the mode it derives from the options in the profile: 3 for current
    // capture alone, and 4 when voltage capture is present too.
    EXPECT_EQ(ModeRead(), "3");
    inst->m_strCpu2Options = "WCAPA;WCAPV;";
    rows = ConvertAv("B", TwoChannelRecord(head, 1, 7, 8));
    EXPECT_EQ(rows[0][5], "Low [V]");
    EXPECT_EQ(ModeRead(), "4");
    // The mode is written before any file is opened.
    inst->m_strCpu2Options = "WCAPA;";
    EXPECT_EQ(ConvertWcapAvFile(Path("none.dat"), Path("t.txt")), ConvertResult::RawFileUnreadable);
    // The previous conversion left 4, so reading 3 shows that the call wrote the mode even though
    // it then failed on the raw file.
    EXPECT_EQ(ModeRead(), "3");
}

} // namespace

namespace {

// An event whose start cannot be a date and time gets no line, whichever
// capture kind holds it: it is left out and counted, and the event after
// it keeps its line.
TEST_F(WcapAvTest, AnEventOfMonth13OrHour25IsLeftOutAndCounted)
{
    WcapRecord good, month13, hour25;
    month13.date[1] = 13;
    hour25.hour = 25;
    struct Case {
        // Names the converter to run: "single" goes through the one-channel path, the other
        // through the two-channel path with kind B.
        const char* writer;
        const WcapRecord& bad;
    } cases[] = {{"single", month13}, {"single", hour25}, {"two-channel", month13}, {"two-channel", hour25}};
    for (const Case& c : cases) {
        const bool single = std::string(c.writer) == "single";
        StampGate::TakeLeftOut();
        // The bad event comes first, so the good one keeps its line only if the reader still
        // advances by a full record after leaving one out.
        auto rows = single ? Convert(WcapRaw(c.bad.Text(7, 8) + good.Text(7, 8), 100))
                           : ConvertAv("B", TwoChannelRecord(c.bad, 1, 7, 8) + TwoChannelRecord(good, 1, 7, 8));
        ASSERT_EQ(rows.size(), 2u) << c.writer << " " << c.bad.date[1] << " " << c.bad.hour;
        EXPECT_EQ(rows[1][0] + " " + rows[1][1], "15/03/07 09:45:02.070") << c.writer;
        EXPECT_EQ(StampGate::TakeLeftOut(), 1) << c.writer << " " << c.bad.date[1] << " " << c.bad.hour;
    }
}

} // namespace
