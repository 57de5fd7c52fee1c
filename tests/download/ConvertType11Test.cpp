// Wave samples of memory type 11.
#include <gtest/gtest.h>

#include "instrument/StampGate.h"
#include "ConvertFixture.h"
#include "download/ConvertType11.h"

namespace {

// Descriptor: start 21/03/07 09:30:45, F 50 Hz, mask, S, sample width,
// voltage 1 gain 8000 with R1 = 4 (factor 1), current 1 gain 2000 with
// R2 = 100 (factor 0.075).
std::string Descriptor(const char* start = "453009210307", const char* f = "1388", const char* mask = "24",
                       const char* s = "40", const char* width = "01")
{
    // The start is written second first: 453009210307 is 45 s, 30 min, 09 h, day 21, month 03,
    // year 07, in decimal digits. The other numbers are hexadecimal: 1388 is 5000 hundredths of a
    // hertz, 40 is 64 samples a period. Mask 24 selects voltage 1 (20) and current 1 (04).
    return std::string("HDR00000") + start + f + mask + "00" + s + width + "800000000000" + "200000000000"
        + "0004" + "0000" + "0064";
}

// Cuts the sample stream into lines of at most `data` characters, each behind an eight-character
// head that the converter has to skip. The cut ignores sample borders, so a small `data` splits
// samples across lines.
std::string DataLines(const std::string& stream, size_t data)
{
    std::string out;
    for (size_t at = 0; at < stream.size(); at += data)
        out += "DATA0000" + stream.substr(at, data) + "\r\n";
    return out;
}

class Type11Test : public ConvertTest {
protected:
    std::string Convert(const std::string& raw, ConvertResult* result = nullptr)
    {
        std::string rawPath = Write("raw.dat", raw);
        // The output starts with text that no expected result contains, so every comparison also
        // shows that the converter replaces the file.
        std::string out = Write("out.txt", "old contents");
        ConvertResult r = ConvertType11Records(rawPath, out);
        if (result)
            *result = r;
        return korvane::test::ReadFileBytes(out);
    }
};

TEST_F(Type11Test, VoltageAndCurrentRowsStepThroughThePeriod)
{
    // Samples are signed 16-bit numbers, voltage then current in each row. FF9C is -100 and prints
    // -100.0; 0010 is 16, times 0.075 gives 1.200; 8000 is -32768 and gives -2457.600. A 50 Hz
    // period of 20 ms over 64 samples steps 0.3125 ms, hence .0000, .0003 and .0006.
    const std::string samples = "0064FFFF" "FF9C0010" "7FFF8000";
    const std::string expected = "Date\tTime\tV1\tA1\r\n"
                                 "21/03/07\t09:30:45.0000\t100.0\t-0.075\r\n"
                                 "21/03/07\t09:30:45.0003\t-100.0\t1.200\r\n"
                                 "21/03/07\t09:30:45.0006\t32767.0\t-2457.600\r\n";
    ConvertResult result;
    EXPECT_EQ(Convert(Descriptor() + "\r\n" + DataLines(samples, 24), &result), expected);
    // Five characters a line cut inside the four-digit samples, so digits must be carried over
    // from one line to the next.
    EXPECT_EQ(result, ConvertResult::Done);
    // Sample sets split across lines, and lines ended by LF alone.
    EXPECT_EQ(Convert(Descriptor() + "\r\n" + DataLines(samples, 5)), expected);
    std::string lf = Descriptor() + "\n" + DataLines(samples, 12);
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    EXPECT_EQ(Convert(lf), expected);
    // A last line without its end keeps its last character.
    std::string cut = Descriptor() + "\r\n" + DataLines(samples, 24);
    cut.resize(cut.size() - 2);
    EXPECT_EQ(Convert(cut), expected);
    // One sample in both channels and again later: each channel its own value.
    EXPECT_EQ(Convert(Descriptor() + "\r\n" + DataLines("00640064" "FF9C0064" "00640064", 24)),
              "Date\tTime\tV1\tA1\r\n"
              "21/03/07\t09:30:45.0000\t100.0\t7.500\r\n"
              "21/03/07\t09:30:45.0003\t-100.0\t7.500\r\n"
              "21/03/07\t09:30:45.0006\t100.0\t7.500\r\n");
}

// Only the values take the comma; the fraction of the second keeps its point.
TEST_F(Type11Test, SamplesTakeTheUserDecimalSign)
{
    frame->m_chDecimalSep = ',';
    EXPECT_EQ(Convert(Descriptor() + "\r\n" + DataLines("0064FFFF", 24)),
              "Date\tTime\tV1\tA1\r\n21/03/07\t09:30:45.0000\t100,0\t-0,075\r\n");
}

// Width 00 makes each sample two digits, still signed: 7F is 127 and prints 2032.0, 80 is -128 and
// prints -2048.0, 16 volts a step. With S at 20, which is 32 samples, a row lasts 0.625 ms. The
// list in the language string turns V1 into VA.
TEST_F(Type11Test, EightBitSamplesAndPhaseLetters)
{
    SetLangString(61539, "A,B,C");
    frame->m_chDateSep = '.';
    EXPECT_EQ(Convert(Descriptor("453009210307", "1388", "20", "20", "00") + "\r\n" + DataLines("7F80", 4)),
              "Date\tTime\tVA\r\n"
              "21.03.07\t09:30:45.0000\t2032.0\r\n"
              "21.03.07\t09:30:45.0006\t-2048.0\r\n");
}

TEST_F(Type11Test, RowTimesCarryIntoTheStartTime)
{
    // 50 Hz, 64 samples a period: 3.125 tenths of a millisecond per row;
    // row 3200 is one second after the start, which was the last second of
    // March.
    std::string samples;
    for (int i = 0; i < 3202; ++i)
        samples += "01";
    std::string out = Convert(Descriptor("595923310307", "1388", "20", "40", "00") + "\r\n" + DataLines(samples, 512));
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = out.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 3203u);
    EXPECT_EQ(lines[1], "31/03/07\t23:59:59.0000\t16.0");
    EXPECT_EQ(lines[8], "31/03/07\t23:59:59.0021\t16.0");
    EXPECT_EQ(lines[3200], "31/03/07\t23:59:59.9996\t16.0");
    // Row 3200 is exactly 10,000 tenths of a millisecond, so the second rolls over and carries
    // through minute, hour and day into the next month.
    EXPECT_EQ(lines[3201], "01/04/07\t00:00:00.0000\t16.0");
    EXPECT_EQ(lines[3202], "01/04/07\t00:00:00.0003\t16.0");
}

// No channel, no frequency or no samples per period leaves nothing to step by. The header is still
// written, with the columns the mask selects, so an empty mask gives date and time alone.
TEST_F(Type11Test, DescriptorsThatCannotBeSteppedGiveNoRows)
{
    struct Case {
        const char* f;
        const char* mask;
        const char* s;
        const char* header;
    } cases[] = {{"1388", "00", "40", "Date\tTime"}, {"0000", "24", "40", "Date\tTime\tV1\tA1"},
                 {"1388", "24", "00", "Date\tTime\tV1\tA1"}};
    for (const Case& c : cases) {
        ConvertResult result;
        EXPECT_EQ(Convert(Descriptor("453009210307", c.f, c.mask, c.s) + "\r\n" + DataLines("0064FFFF0064FFFF", 16),
                          &result),
                  std::string(c.header) + "\r\n")
            << c.f << " " << c.mask << " " << c.s;
        EXPECT_EQ(result, ConvertResult::DescriptorRefused);
    }
}

TEST_F(Type11Test, MissingRawFileOrDescriptor)
{
    ConvertResult result;
    frame->calls.clear();
    std::string out = Write("out.txt", "old");
    EXPECT_EQ(ConvertType11Records(Path("none.dat"), out), ConvertResult::RawFileUnreadable);
    // The old text is gone although the raw file was never found: the output is replaced by a
    // single line end before the failure is returned.
    EXPECT_EQ(korvane::test::ReadFileBytes(out), "\r\n");
    EXPECT_TRUE(frame->calls.empty());
    EXPECT_EQ(Convert("", &result), "\r\n");
    EXPECT_EQ(result, ConvertResult::DescriptorRefused);
    // An empty raw file does open, so the progress calls appear, and they come in a pair even
    // though the descriptor is refused.
    EXPECT_EQ(frame->calls, std::vector<std::string>({"open 2", "end"}));
    // Both paths are bad here, and the output's failure is the one reported.
    EXPECT_EQ(ConvertType11Records(Path("none.dat"), Path("no/such/out.txt")), ConvertResult::OutputUnwritable);
}

} // namespace

namespace {

// Every row is dated from the descriptor's start: when that is month 13 or
// hour 25, every row is left out and counted, and the header stays.
TEST_F(Type11Test, AStartOfMonth13OrHour25LeavesEveryRowOutCounted)
{
    const std::string samples = "0064FFFF" "FF9C0010" "7FFF8000";
    for (const char* start : {"453009211307", "453025210307"}) {
        // Taking the count also resets it, so this call discards what earlier conversions left;
        // otherwise the second start would report 6 instead of 3.
        StampGate::TakeLeftOut();
        EXPECT_EQ(Convert(Descriptor(start) + "\r\n" + DataLines(samples, 24)), "Date\tTime\tV1\tA1\r\n") << start;
        EXPECT_EQ(StampGate::TakeLeftOut(), 3) << start;
    }
}

} // namespace
