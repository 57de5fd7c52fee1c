// Harmonics recordings (memory type 4).
#include <gtest/gtest.h>

#include "ConvertFixture.h"
#include "download/ConvertHarmonics.h"
#include "download/ConvertTables.h"

namespace {

// Feeds the type 4 converter small raw files built here and compares the text it appends with rows
// worked out by hand. HarmonicsRaw builds the file; HarmonicsTest sets the instrument, the slot
// table and the decimal comma; Convert writes the file to disk and returns the output. A test has
// to set identity, wiring mode and present slots before it calls Convert, because they reach the
// converter through shared state and not as arguments.
const std::string kHarmonicsHeader = "Date\tTime\tH\r\n";

std::string Repeat(const std::string& text, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += text;
    return out;
}

// Descriptor with `channels` channel codes, the skipped start of the first
// block, then the records, with seams at the given positions of the record
// text.
std::string HarmonicsRaw(int channels, const std::string& records, size_t skip = 106,
                         const std::vector<size_t>& cuts = {})
{
    std::string descriptor = "R81_descriptor,";
    for (int c = 0; c < channels; ++c)
        descriptor += "7A";
    // The 4-character head counts towards skip, so the first record starts at offset skip of the
    // stream. skip must be at least 4, or the unsigned subtraction wraps round.
    std::string stream = "B0K0" + std::string(skip - 4, 'h') + records;
    std::vector<size_t> at;
    // Cuts count from the first record character: with skip 106, a cut at 3 puts the seam at
    // stream position 109, inside the time stamp. They must ascend, as WithSeams copies from one
    // to the next.
    for (size_t cut : cuts)
        at.push_back(skip + cut);
    return descriptor + "\r\n" + WithSeams(stream, at);
}

class HarmonicsTest : public ConvertTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since it creates the frame and sets inst.
        ConvertTest::SetUp();
        frame->m_chDecimalSep = ',';
        // The slot table is global, so entries of an earlier test would stay; a slot left at -1
        // comes out as placeholders.
        for (int& code : g_anHarmonicsSlotCode)
            code = -1;
        Identify("XAAX00000", "KDX 520", "1.00");
        inst->m_nWiringMode = 0;
    }
    std::string Convert(const std::string& raw, ConvertResult* result = nullptr)
    {
        // The header is in the output file beforehand and the converter appends, so a run that
        // writes no row returns exactly kHarmonicsHeader.
        return RunStream([](const CString& p, std::FILE* f) { return ConvertType4Records(p, f); },
                         Write("raw.dat", raw), kHarmonicsHeader, result);
    }
    void Present(std::initializer_list<int> channels)
    {
        for (int c : channels)
            g_anHarmonicsSlotCode[c] = 100 + c;
    }
};

const std::string kPlaceholder = "\t---,- ";

TEST_F(HarmonicsTest, WiringModeSevenWritesChannelsZeroAndThree)
{
    // Outside the harmonic families: 26 values per channel from index 0.
    inst->m_nWiringMode = 7;
    Present({0, 3});
    // The stamp is six hex bytes, 07 03 15 09 1E 2D, for 21/03/07 09:30:45. 04D2 is 1234, written
    // in hundredths as 12,34. Two channels of 26 values at 4 characters make the record 12 + 208 =
    // 220 characters long.
    const std::string record = "070315091E2D" + Repeat("04D2", 26) + Repeat("0000", 26);
    ConvertResult result;
    std::string out = Convert(HarmonicsRaw(2, record + record), &result);
    // Six channels of 26 columns: the record's two blocks fill channels 0 and 3, and 52
    // placeholders stand for channels 1 and 2, then for 4 and 5.
    const std::string row = "21/03/07\t09:30:45" + Repeat("\t12,34", 26) + Repeat(kPlaceholder, 52)
        + Repeat("\t0,00", 26) + Repeat(kPlaceholder, 52) + "\r\n";
    EXPECT_EQ(out, kHarmonicsHeader + row + row);
    EXPECT_EQ(result, ConvertResult::Done);
    // A record cut before, at and just after its end converts the same.
    const size_t length = record.size();
    // Cuts at 219, 110 and 3 fall inside the first record, 220 between the two, 221 and 225 in the
    // stamp of the second.
    for (size_t c : {length - 1, length / 2, 3ul, length, length + 1, length + 5})
        EXPECT_EQ(Convert(HarmonicsRaw(2, record + record, 106, {c})), out) << c;
}

TEST_F(HarmonicsTest, AChannelTheWiringSkipsShiftsNothing)
{
    inst->m_nWiringMode = 7;
    Present({0, 2, 3});
    // A different value per channel makes a shifted block visible. Mode 7 does not write channel
    // 2, yet its 104 characters must be passed over, or channel 3 would show 0,02.
    const std::string record = "070315091E2D" + Repeat("0001", 26) + Repeat("0002", 26) + Repeat("0003", 26);
    EXPECT_EQ(Convert(HarmonicsRaw(3, record)), kHarmonicsHeader + "21/03/07\t09:30:45" + Repeat("\t0,01", 26)
                                                    + Repeat(kPlaceholder, 52) + Repeat("\t0,03", 26)
                                                    + Repeat(kPlaceholder, 52) + "\r\n");
    // Mode 0 writes every channel present; a missing one is placeholders.
    inst->m_nWiringMode = 0;
    EXPECT_EQ(Convert(HarmonicsRaw(3, record)), kHarmonicsHeader + "21/03/07\t09:30:45" + Repeat("\t0,01", 26)
                                                    + Repeat(kPlaceholder, 26) + Repeat("\t0,02", 26)
                                                    + Repeat("\t0,03", 26) + Repeat(kPlaceholder, 52) + "\r\n");
}

TEST_F(HarmonicsTest, OptionLettersOfTheHarmonicFamilies)
{
    // KDX 9300 from 2.00, letter B: 31 columns from index 1, tenths.
    Identify("WAAH12345", "KDX 9300", "2.00      B");
    Present({0});
    // FFFF sits at index 0, which is not written here; starting there would put 6553,50 in the
    // first column.
    std::string record = "070315091E2D" + std::string("FFFF") + Repeat("04D2", 31);
    EXPECT_EQ(Convert(HarmonicsRaw(1, record)),
              kHarmonicsHeader + "21/03/07\t09:30:45" + Repeat("\t123,40", 31) + Repeat(kPlaceholder, 5 * 31) + "\r\n");
    // Letter D: 50 columns from index 1 and a seventh channel after 114 characters.
    Identify("WAAH12345", "KDX 9300", "2.00      D");
    record = "070315091E2D" + std::string("FFFF") + Repeat("04D2", 50);
    EXPECT_EQ(Convert(HarmonicsRaw(1, record, 114)),
              kHarmonicsHeader + "21/03/07\t09:30:45" + Repeat("\t123,40", 50) + Repeat(kPlaceholder, 6 * 50) + "\r\n");
}

TEST_F(HarmonicsTest, NotMeasuredMarksUnderAnMfwhRelease)
{
    Identify("XAAX00000", "KDX 9201", "5.00   M");
    Present({5});
    // The family without an option letter: 26 values; the mark is the
    // last column, so the line end follows its blank.
    const std::string record = "070315091E2D" + Repeat("04D2", 25) + "FEDC";
    EXPECT_EQ(Convert(HarmonicsRaw(1, record)),
              kHarmonicsHeader + "21/03/07\t09:30:45" + Repeat(kPlaceholder, 5 * 26) + Repeat("\t12,34", 25) + "\t---,- \r\n");
    // Elsewhere FEDC is a number.
    Identify("XAAX00000", "KDX 9201", "5.00");
    // FEDC is 65244, in hundredths 652,44; the last nine characters are the tab, the number and CR
    // LF.
    std::string out = Convert(HarmonicsRaw(1, record));
    EXPECT_EQ(out.substr(out.size() - 9), "\t652,44\r\n");
}

TEST_F(HarmonicsTest, RefusedAndMissingFiles)
{
    ConvertResult result;
    Present({0});
    const std::string record = "070315091E2D" + Repeat("04D2", 26);
    EXPECT_EQ(Convert(HarmonicsRaw(8, record), &result), kHarmonicsHeader);
    EXPECT_EQ(result, ConvertResult::DescriptorRefused);
    EXPECT_EQ(Convert(std::string(4096, 'd') + "\r\n" + record + "\r\n", &result), kHarmonicsHeader);
    EXPECT_EQ(result, ConvertResult::DescriptorRefused);
    // Only 50 of the record's 12 + 104 = 116 characters: it gives no row, but the result is still
    // Done.
    EXPECT_EQ(Convert(HarmonicsRaw(1, record.substr(0, 50)), &result), kHarmonicsHeader);
    EXPECT_EQ(result, ConvertResult::Done);
    frame->calls.clear();
    // RunStream is called directly because Convert would first write a raw file.
    EXPECT_EQ(RunStream([](const CString& p, std::FILE* f) { return ConvertType4Records(p, f); }, Path("none.dat"),
                        kHarmonicsHeader, &result),
              kHarmonicsHeader);
    EXPECT_EQ(result, ConvertResult::RawFileUnreadable);
    EXPECT_TRUE(frame->calls.empty());
}

} // namespace
