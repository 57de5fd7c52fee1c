// Voltage-drop recordings (memory type 6) and the waveform-capture value
// scalings.
#include <gtest/gtest.h>

#include <filesystem>

#include "instrument/StampGate.h"
#include "ConvertFixture.h"
#include "download/ConvertVdrop.h"
#include "download/ConvertWcapValues.h"

namespace {

// Builds raw voltage-drop recordings as hex text, runs them through the converter and compares the
// table read back from disk, field by field. A record struct renders one event, a helper cuts the
// joined records into lines, and the fixture writes the file, converts it and splits the result.
// The model and release set by Identify choose the record layout and the scaling, so they must be
// set before converting. The later tests cover ordering of large tables, the waveform-capture
// scalings and events with impossible times.
std::string Hex(unsigned long value, int digits) { return FormatC("%0*lX", digits, value).str(); }

// One record of the 200-sample layout (932 characters) or of the 100-sample
// layout (1,344 characters).
struct VdropRecord {
    // Counts from 0, while the table prints phases from 1, or the pairs 12 and 23 in wiring mode
    // 1.
    int phaseDigit = 0;
    char eventCode = '3';
    unsigned long level1 = 0, level2 = 0, level3 = 0, level4 = 0, level5 = 0;
    int nominalWhole = 230, nominalDecimals = 0;
    // Year, month, day, hour, minute and second as single decimal digits, each of which goes out
    // as a two-digit hex byte. The default is 15/03/07 09:45:02.
    int stamp[12] = {0, 7, 0, 3, 1, 5, 0, 9, 4, 5, 0, 2};
    int hundredths = 5;
    unsigned long duration = 0;
    int durationHundredths = 0;
    int count = 0;
    std::vector<unsigned long> samples;
    // Position of the oldest sample. The 200-sample layout stores it as a sample index, the
    // 100-sample layout as a byte offset of 6 per sample.
    int ringStart = 0;

    std::string Text(bool wide) const
    {
        // Fields have no separators, so their widths alone place them. Hex pads but never cuts: a
        // value too large for its field would shift everything after it. The head up to the count
        // takes 128 characters; 200 x 4 samples and the 4 of the ring start make 932, while 100 x
        // 12 samples, 12 filler characters and the ring start make 1,344.
        std::string r = "000" + std::to_string(phaseDigit) + "000" + eventCode;
        r += "0000" + Hex(level1, 8) + "0000" + Hex(level2, 8) + "0000" + Hex(level3, 8) + "0000";
        r += Hex(static_cast<unsigned long>(nominalWhole), 4) + Hex(static_cast<unsigned long>(nominalDecimals), 4);
        r += "00000000" + Hex(level4, 4) + "00000000" + Hex(level5, 4);
        for (int digit : stamp)
            r += Hex(static_cast<unsigned long>(digit), 2);
        r += Hex(static_cast<unsigned long>(hundredths), 4) + "0000";
        // The duration goes out as high word, then low word. 90061 seconds become 0001 and 5FCD,
        // so a reader that took the low word alone would lose 65536 seconds.
        r += Hex(duration >> 16, 4) + Hex(duration & 0xFFFF, 4) + Hex(static_cast<unsigned long>(durationHundredths), 4);
        r += Hex(static_cast<unsigned long>(count), 4);
        int n = wide ? 200 : 100;
        for (int i = 0; i < n; ++i) {
            // Samples not supplied are written as 0, so a test may give just the first few.
            unsigned long v = i < static_cast<int>(samples.size()) ? samples[static_cast<size_t>(i)] : 0;
            r += wide ? Hex(v, 4) : "0000" + Hex(v, 8);
        }
        if (!wide)
            r += "000000000000";
        r += Hex(static_cast<unsigned long>(ringStart), 4);
        return r;
    }
};

// 44 leading characters, then the records in lines of a 4-character head
// and `data` characters.
std::string VdropRaw(const std::string& records, size_t data, const char* lineEnd = "\r\n")
{
    std::string out = std::string(42, 'x') + lineEnd;
    // With CRLF the lead is already 44 long. With LF it is 43, and one filler character keeps the
    // records starting at the same offset.
    out.resize(44, 'x');
    for (size_t at = 0; at < records.size(); at += data)
        out += (at == 0 ? std::string() : std::string("HEAD")) + records.substr(at, data) + lineEnd;
    return out;
}

class VdropTest : public ConvertTest {
protected:
    void SetUp() override
    {
        ConvertTest::SetUp();
        // Headings are picked by position in this comma list, whose item 0 is empty. The table
        // puts Event before Phase although the list has them the other way round.
        SetLangString(62604, ",Date,Time,Phase,Event,Duration,V2,V3,V4,x,x,x,x,x,Count");
        SetLangString(60016, "[V]");
        Identify("WAAH12345", "KDX 9300", "2.00");
    }
    std::vector<std::string> Convert(const std::string& raw, ConvertResult* result = nullptr)
    {
        // Emptying the table first keeps lines of an earlier conversion in the same test from
        // being read as this one's.
        std::string out = Write("table.txt", "");
        ConvertResult r = ConvertVdropFile(Write("raw.dat", raw), out);
        if (result)
            *result = r;
        std::string text = korvane::test::ReadFileBytes(out);
        std::vector<std::string> lines;
        // Only text closed by CRLF counts as a line, so an unterminated rest is dropped and shows
        // up as a missing line.
        for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }
    static std::vector<std::string> Fields(const std::string& line)
    {
        std::vector<std::string> f;
        size_t at = 0;
        for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
            f.push_back(line.substr(at, tab - at));
        // The rest after the last tab is kept even when empty, so a line has one field more than
        // it has tabs.
        f.push_back(line.substr(at));
        return f;
    }
};

TEST_F(VdropTest, EventLineFields)
{
    VdropRecord r;
    r.phaseDigit = 1;
    r.level1 = 85;
    r.level4 = 200;
    r.level5 = 50;
    r.duration = 25 * 3600 + 61;
    r.durationHundredths = 5;
    r.count = 125;
    ConvertResult result;
    std::vector<std::string> lines = Convert(VdropRaw(r.Text(true), 300), &result);
    EXPECT_EQ(result, ConvertResult::Done);
    ASSERT_EQ(lines.size(), 2u);
    std::vector<std::string> title = Fields(lines[0]);
    // 11 event columns and 200 samples.
    ASSERT_EQ(title.size(), 211u);
    EXPECT_EQ(std::vector<std::string>(title.begin(), title.begin() + 12),
              std::vector<std::string>({"Date", "Time", "Event", "Phase", "Duration", "Vnom", "V2", "V3", "Count",
                                        "MM[V]", "V4", "L[1]"}));
    EXPECT_EQ(title.back(), "L[200]");
    std::vector<std::string> f = Fields(lines[1]);
    ASSERT_EQ(f.size(), 211u);
    // Levels are hundredths of the nominal 230: 85 gives 195.5, 50 gives 115.0 and 200 gives
    // 460.0. The fifth level comes before the fourth in the table. Five hundredths print as .050
    // in both the time and the duration, and hours run past 24 without turning into days.
    EXPECT_EQ(std::vector<std::string>(f.begin(), f.begin() + 12),
              std::vector<std::string>({"15/03/07", "09:45:02.050", "3", "2", "25:01:01.050", "195.5", "0.0", "0.0",
                                        "2", "115.0", "460.0", "0.0"}));
    // Nothing of the temporary file is left.
    EXPECT_FALSE(std::filesystem::exists(Path("Disorder.tmp")));
}

TEST_F(VdropTest, ValuesTakeTheUserDecimalSign)
{
    frame->m_chDecimalSep = ',';
    VdropRecord r;
    r.phaseDigit = 1;
    r.level1 = 85;
    r.level4 = 200;
    r.level5 = 50;
    r.count = 125;
    std::vector<std::string> lines = Convert(VdropRaw(r.Text(true), 300));
    ASSERT_EQ(lines.size(), 2u);
    std::vector<std::string> f = Fields(lines[1]);
    ASSERT_GE(f.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(f.begin() + 5, f.begin() + 12),
              std::vector<std::string>({"195,5", "0,0", "0,0", "2", "115,0", "460,0", "0,0"}));
}

TEST_F(VdropTest, DurationsAndPhasePairs)
{
    struct Case {
        unsigned long seconds;
        // Both durations exceed 65535 seconds and so need the high word. 70000 is 19 hours
        // (68400), 26 minutes (1560) and 40 seconds.
        const char* text;
    } cases[] = {{100 * 3600, "100:00:00.000"}, {70000, "19:26:40.000"}};
    for (const Case& c : cases) {
        VdropRecord r;
        r.duration = c.seconds;
        EXPECT_EQ(Fields(Convert(VdropRaw(r.Text(true), 300))[1])[4], c.text);
    }
    VdropRecord r;
    r.phaseDigit = 0;
    Identify("ZAAH12345", "KDX 7300", "2.13");
    inst->m_nWiringMode = 1;
    EXPECT_EQ(Fields(Convert(VdropRaw(r.Text(true), 300))[1])[3], "12");
    r.phaseDigit = 1;
    EXPECT_EQ(Fields(Convert(VdropRaw(r.Text(true), 300))[1])[3], "23");
    // From 2.13 levels are tenths: 85 / 10 x 230.
    r.level1 = 85;
    EXPECT_EQ(Fields(Convert(VdropRaw(r.Text(true), 300))[1])[5], "1955.0");
    inst->m_nWiringMode = 0;
}

TEST_F(VdropTest, SamplesInRingOrder)
{
    VdropRecord r;
    // With nominal 100 a level of i hundredths is i itself, so a printed sample shows directly
    // which ring position it came from.
    r.nominalWhole = 100;
    for (unsigned long i = 0; i < 200; ++i)
        r.samples.push_back(i); // sample i prints as i (nominal 100)
    auto sampleColumns = [&](bool wide) {
        std::vector<std::string> f = Fields(Convert(VdropRaw(r.Text(wide), 300))[1]);
        return std::vector<std::string>(f.begin() + 11, f.end());
    };
    r.ringStart = 150;
    std::vector<std::string> s = sampleColumns(true);
    ASSERT_EQ(s.size(), 200u);
    // Starting at 150, the 50 samples up to 199 come first, and then the ring wraps to 0 and ends
    // at 149.
    EXPECT_EQ(s[0], "150.0");
    EXPECT_EQ(s[49], "199.0");
    EXPECT_EQ(s[50], "0.0");
    EXPECT_EQ(s[199], "149.0");
    // 250 lies outside the ring of 200, and the samples then come out in stored order.
    r.ringStart = 250;
    s = sampleColumns(true);
    EXPECT_EQ(s[0], "0.0");
    EXPECT_EQ(s[199], "199.0");
    // The 100-sample layout of a KDX 7110 below 1.20: a byte offset, / 6.
    Identify("XAAX00000", "KDX 7110", "1.10");
    // 66 / 6 is 11, and 67 gives 11 too because the remainder is dropped. From 11 the ring of 100
    // wraps after 89 samples, so column 89 holds sample 0.
    for (int start : {66, 67}) {
        r.ringStart = start;
        s = sampleColumns(false);
        ASSERT_EQ(s.size(), 100u);
        EXPECT_EQ(s[0], "11.0");
        EXPECT_EQ(s[89], "0.0");
    }
}

TEST_F(VdropTest, SamplesFollowTheNominalValueOfTheirEvent)
{
    // The same raw sample under one nominal value after another, the first 0.
    const struct {
        int nominal;
        const char* sample;
    } cases[] = {{0, "0.0"}, {100, "50.0"}, {230, "115.0"}, {100, "50.0"}};
    std::string records;
    for (const auto& c : cases) {
        VdropRecord r;
        r.nominalWhole = c.nominal;
        r.samples.assign(200, 50);
        records += r.Text(true);
    }
    const std::vector<std::string> lines = Convert(VdropRaw(records, 300));
    ASSERT_EQ(lines.size(), 1 + std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::vector<std::string> f = Fields(lines[1 + i]);
        ASSERT_EQ(f.size(), 211u);
        EXPECT_EQ(f[11], cases[i].sample) << i;
        EXPECT_EQ(f[210], cases[i].sample) << i;
    }
}

TEST_F(VdropTest, EventsSortedLineEndsAndShortFiles)
{
    VdropRecord late, early;
    // As text, 01/04/07 sorts before 02/03/07 although it is a month later, so an order taken from
    // the printed dates would fail here.
    int lateStamp[12] = {0, 7, 0, 4, 0, 1, 0, 0, 0, 0, 0, 0};  // 01/04/07
    int earlyStamp[12] = {0, 7, 0, 3, 0, 2, 0, 0, 0, 0, 0, 0}; // 02/03/07
    std::copy(std::begin(lateStamp), std::end(lateStamp), late.stamp);
    std::copy(std::begin(earlyStamp), std::end(earlyStamp), early.stamp);
    VdropRecord sameTimeOtherPhase = early;
    sameTimeOtherPhase.phaseDigit = 1;
    sameTimeOtherPhase.eventCode = '7';
    VdropRecord sameAgain = early;
    sameAgain.eventCode = '9';
    const std::string records = late.Text(true) + sameTimeOtherPhase.Text(true) + early.Text(true) + sameAgain.Text(true);
    std::vector<std::string> lines = Convert(VdropRaw(records, 333));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].substr(0, 8), "02/03/07");
    // Event code and phase are joined, so "31" is code 3 on phase 1. Equal times are ordered by
    // phase, and equal phases by place in the file: code 3 was recorded before code 9, and code 7
    // on phase 2 follows both although it comes ahead of them in the file.
    EXPECT_EQ(Fields(lines[1])[2] + Fields(lines[1])[3], "31");
    EXPECT_EQ(Fields(lines[2])[2] + Fields(lines[2])[3], "91");
    EXPECT_EQ(Fields(lines[3])[2] + Fields(lines[3])[3], "72");
    EXPECT_EQ(lines[4].substr(0, 8), "01/04/07");
    EXPECT_FALSE(std::filesystem::exists(Path("Disorder.tmp")));
    // LF line ends give the same table.
    EXPECT_EQ(Convert(VdropRaw(records, 333, "\n")), lines);
    // Records met in time order and the same records met in any other order
    // give the same table.
    const std::string inOrder = early.Text(true) + sameTimeOtherPhase.Text(true) + late.Text(true);
    const std::vector<std::string> ordered = Convert(VdropRaw(inOrder, 333));
    ASSERT_EQ(ordered.size(), 4u);
    EXPECT_EQ(ordered[1].substr(0, 8), "02/03/07");
    EXPECT_EQ(ordered[3].substr(0, 8), "01/04/07");
    for (const std::string& shuffled : {late.Text(true) + sameTimeOtherPhase.Text(true) + early.Text(true),
                                        early.Text(true) + late.Text(true) + sameTimeOtherPhase.Text(true),
                                        late.Text(true) + early.Text(true) + sameTimeOtherPhase.Text(true)})
        EXPECT_EQ(Convert(VdropRaw(shuffled, 333)), ordered);
    // Also where nothing can be moved aside in the table's folder.
    std::filesystem::create_directory(Path("Disorder.tmp"));
    EXPECT_EQ(Convert(VdropRaw(late.Text(true) + early.Text(true) + sameTimeOtherPhase.Text(true), 333)), ordered);
    EXPECT_TRUE(std::filesystem::is_directory(Path("Disorder.tmp")));
    std::filesystem::remove(Path("Disorder.tmp"));
    // Shorter than a record: the title line only.
    EXPECT_EQ(Convert(VdropRaw(records.substr(0, 900), 333)).size(), 1u);
    ConvertResult result;
    EXPECT_TRUE(Convert("", &result).size() == 1u);
    std::string out = Write("table.txt", "");
    EXPECT_EQ(ConvertVdropFile(Path("none.dat"), out), ConvertResult::RawFileUnreadable);
    EXPECT_FALSE(std::filesystem::exists(Path("Disorder.tmp")));
    // No folder for the table: reported once, with its path.
    frame->messages.clear();
    EXPECT_EQ(ConvertVdropFile(Write("raw.dat", VdropRaw(records, 333)), Path("no/such/table.txt")),
              ConvertResult::OutputUnwritable);
    ASSERT_EQ(frame->messages.size(), 1u);
    EXPECT_NE(frame->messages[0].find(Path("no/such/table.txt")), std::string::npos);
}

TEST_F(VdropTest, FullRangeSamplesOfTheHundredSampleLayout)
{
    // Eight hex digits a sample: value / 100 x 230 in single precision,
    // "%.1f", on both sides of 2^23 where floats become whole numbers.
    Identify("XAAX00000", "KDX 7110", "1.10");
    // The texts are the single-precision results, not the exact products. 3647221 x 2.3 is
    // 8388608.3, but above 2^23 a float has no fraction left and the result is 8388609.0; just
    // below, steps of 0.5 still exist, hence 8388599.5.
    const struct {
        unsigned long raw;
        const char* text;
    } cases[] = {{65536, "150732.8"},       {3647217, "8388599.5"},      {3647220, "8388606.0"},
                 {3647221, "8388609.0"},    {123456789, "283950624.0"}, {4294967295UL, "9878424576.0"}};
    VdropRecord r;
    for (const auto& c : cases)
        r.samples.push_back(c.raw);
    const std::vector<std::string> lines = Convert(VdropRaw(r.Text(false), 300));
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::string> f = Fields(lines[1]);
    ASSERT_EQ(f.size(), 111u);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(f[11 + i], cases[i].text) << cases[i].raw;
    // Samples the record did not set are 0 up to the last column.
    EXPECT_EQ(f[110], "0.0");
}

// Tables of several megabytes go out in runs put in order on their own
// and, when still out of order, are merged back: every event in time
// order, equal times in the order recorded, from any record order.
TEST_F(VdropTest, LargeTablesComeBackInTimeOrder)
{
    const int times = 3000;
    auto record = [](int second, char eventCode) {
        VdropRecord r;
        r.eventCode = eventCode;
        const int digits[6] = {second / 3600 / 10, second / 3600 % 10, second / 60 % 60 / 10,
                               second / 60 % 10,    second % 60 / 10,    second % 60 % 10};
        // Only the time half of the stamp is replaced, so all events share the default date and
        // differ by seconds from 00:00:00 to 00:49:59.
        std::copy(std::begin(digits), std::end(digits), r.stamp + 6);
        r.samples.assign(200, 100 + static_cast<unsigned long>(second) % 900);
        return r.Text(true);
    };
    // Each time twice: first with event code 3, later with code 9.
    struct Order {
        const char* name;
        // Maps the place in the file to a second and must hit each of the n seconds exactly once,
        // or the expected lines would not match. 7919 shares no factor with 3000, so the scattered
        // order is a permutation too.
        int (*second)(int i, int n);
    } orders[] = {
        {"in order", [](int i, int) { return i; }},
        {"scattered", [](int i, int n) { return static_cast<int>((i * 7919L) % n); }},
        {"backwards", [](int i, int n) { return n - 1 - i; }},
        {"one wrap", [](int i, int n) { return (i + n / 3) % n; }},
    };
    for (const Order& order : orders) {
        std::string records;
        // All code 3 events come before all code 9 events, so time jumps back halfway through the
        // file even in the order called "in order".
        for (char code : {'3', '9'})
            for (int i = 0; i < times; ++i)
                records += record(order.second(i, times), code);
        const std::string raw = VdropRaw(records, 1000);
        for (bool moveAside : {true, false}) {
            SCOPED_TRACE(std::string(order.name) + (moveAside ? "" : ", nothing moved aside"));
            if (!moveAside)
                std::filesystem::create_directory(Path("Disorder.tmp"));
            ConvertResult result;
            const std::vector<std::string> lines = Convert(raw, &result);
            EXPECT_EQ(result, ConvertResult::Done);
            ASSERT_EQ(lines.size(), 1u + 2 * times);
            EXPECT_EQ(lines[0].substr(0, 5), "Date\t");
            for (int k = 0; k < 2 * times; ++k) {
                // Line k after the title belongs to second k / 2. An even k must carry code 3 and
                // an odd k code 9, which fails if the merge swaps equal times.
                const int second = k / 2;
                const std::string stamp = FormatC("15/03/07\t%02d:%02d:%02d.050\t%c", second / 3600,
                                                  second / 60 % 60, second % 60, k % 2 ? '9' : '3').str();
                ASSERT_EQ(lines[1 + static_cast<size_t>(k)].substr(0, stamp.size()), stamp) << k;
            }
            if (moveAside) {
                EXPECT_FALSE(std::filesystem::exists(Path("Disorder.tmp")));
            } else {
                EXPECT_TRUE(std::filesystem::is_directory(Path("Disorder.tmp")));
                std::filesystem::remove(Path("Disorder.tmp"));
            }
        }
    }
}

TEST_F(VdropTest, ValueTextFollowsTheNominalValue)
{
    EXPECT_EQ(VdropValueText("85", 230, 0), "195.5");
    EXPECT_EQ(VdropValueText("100", 230, 5), "230.5");
    // The second number holds the digits after the decimal point: 5 means 230.5 and 25 means
    // 230.25. The latter is an exact tie at one decimal and goes to the even digit, 230.2.
    EXPECT_EQ(VdropValueText("100", 230, 25), "230.2");
}

TEST_F(VdropTest, WaveformCaptureScalings)
{
    struct Index {
        const char* index;
        const char* count;
    } indexes[] = {{"0", "8"}, {"1", "16"}, {"2", "32"}, {"3", "64"}, {"4", "8"}, {"-1", "8"}, {"x", "8"}};
    // Indexes 0 to 3 double the count from 8 to 64; an index outside that range, or text that is
    // no number, falls back to 8.
    for (const Index& i : indexes)
        EXPECT_EQ(WcapSampleNrIndexToText(i.index), i.count) << i.index;
    EXPECT_EQ(HexTextToSampleInt("7FFF"), 32767);
    // The same four digits are read in two ways: as a signed 16-bit sample FFFF is -1, as a plain
    // integer it is 65535.
    EXPECT_EQ(HexTextToSampleInt("FFFF"), -1);
    EXPECT_EQ(HexTextToInt("ffff"), 65535);
    EXPECT_FLOAT_EQ(WcapVoltageSample(-1), -0.025f);
    // Voltage levels are hundredths and current levels ten-thousandths, while samples have factors
    // of their own: 4096 x 0.025 gives 102.4.
    EXPECT_EQ(WcapVoltageLevelText(23040), "230.4");
    EXPECT_EQ(WcapCurrentLevelText(5000), "0.500");
    EXPECT_FLOAT_EQ(WcapVoltageSample(4096), 102.4f);
    EXPECT_FLOAT_EQ(WcapCurrentSample(4000), 0.4524f);
    EXPECT_NEAR(WcapPeriodSeconds("F5C"), 0.019996f, 1e-6);
    EXPECT_EQ(WcapPeriodSeconds("0"), 0.0f);
    // Until here the ratios acted as 1. Voltages now grow by 100 and currents by 5 x 2 = 10, for
    // levels and samples alike.
    inst->m_fKtv = 100.0f;
    inst->m_fKta = 5.0f;
    inst->m_fKti = 2.0f;
    EXPECT_EQ(WcapVoltageLevelText(23040), "23040.0");
    EXPECT_EQ(WcapCurrentLevelText(5000), "5.000");
    EXPECT_FLOAT_EQ(WcapVoltageSample(4096), 10240.0f);
    EXPECT_FLOAT_EQ(WcapCurrentSample(4000), 4.524f);
}

} // namespace

namespace {

// An event whose start cannot be a date and time is no line: it is left
// out and counted, and the events beside it stay.
TEST_F(VdropTest, AnEventOfMonth13Hour25IsLeftOutAndCounted)
{
    VdropRecord good, bad;
    const int impossible[12] = {0, 7, 1, 3, 1, 5, 2, 5, 4, 5, 0, 2}; // 15/13/07 25:45:02
    std::copy(std::begin(impossible), std::end(impossible), bad.stamp);
    // Clears what earlier tests counted, so the final 1 belongs to this conversion.
    StampGate::TakeLeftOut();
    std::vector<std::string> lines = Convert(VdropRaw(bad.Text(true) + good.Text(true), 300));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Fields(lines[1])[0], "15/03/07");
    EXPECT_EQ(Fields(lines[1])[1], "09:45:02.050");
    EXPECT_EQ(StampGate::TakeLeftOut(), 1);
}

} // namespace
