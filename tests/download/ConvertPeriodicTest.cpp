// Periodic records (memory type 5).
#include <gtest/gtest.h>

#include "ConvertFixture.h"
#include "download/ConvertPeriodic.h"
#include "download/ConvertTables.h"

namespace {

const std::string kPeriodicHeader = "Date\tTime\tP\r\n";
const std::string kSetup = "R81_0000384,1,0102";

// The setup line, then the first block: its prefix, 44 characters, N, 8
// characters, the tables, then the records, with seams at the given
// positions of the record text.
std::string PeriodicRaw(const std::string& setup, size_t n, const std::string& tables, const std::string& records,
                        const std::vector<size_t>& cuts = {})
{
    std::string stream = "B0K0" + std::string(44, 'h') + FormatC("%02X", static_cast<unsigned>(n)).str()
        + std::string(8, 'h') + tables;
    std::vector<size_t> at;
    for (size_t cut : cuts)
        at.push_back(stream.size() + cut);
    return setup + "\r\n" + WithSeams(stream + records, at);
}

// Selection and descriptor tables of N entries: the listed ones recorded.
std::string Tables(size_t n, const std::vector<std::pair<size_t, const char*>>& recorded)
{
    std::string selection, descriptors;
    for (size_t i = 0; i < n; ++i) {
        const char* descriptor = "0000";
        for (const auto& r : recorded)
            if (r.first == i)
                descriptor = r.second;
        bool on = descriptor != std::string("0000");
        selection += on ? "0101" : "0000";
        descriptors += descriptor;
    }
    return selection + descriptors;
}

class PeriodicTest : public ConvertTest {
protected:
    void SetUp() override
    {
        ConvertTest::SetUp();
        frame->m_chDecimalSep = ',';
        Identify("XAAX00000", "KDX 520", "1.00");
        inst->m_strNmField = "1";
        for (int& code : g_anSampleColumnCode)
            code = -1;
    }
    std::string Described(const std::string& raw, ConvertResult* result = nullptr)
    {
        return RunStream([](const CString& p, std::FILE* f) { return ConvertType5DescribedRecords(p, f); },
                         Write("raw.dat", raw), kPeriodicHeader, result);
    }
    std::string Scaled(const std::string& raw, ConvertResult* result = nullptr)
    {
        return RunStream([](const CString& p, std::FILE* f) { return ConvertType5ScaledRecords(p, f); },
                         Write("raw.dat", raw), kPeriodicHeader, result);
    }
};

TEST_F(PeriodicTest, DescribedValues)
{
    struct Case {
        const char* value;
        const char* descriptor;
        const char* text;
    } cases[] = {
        {"8005", "2200", "\t-0,05"}, {"A70F", "4000", "\t-9999"}, {"0000", "2200", "\t0,00"},
        {"000C", "4000", "\t12"},    {"ZZZZ", "2200", "\t-,---"}, {"0012", "4020", "\t18k"},
        {"0000", "4000", "\t0"},     {"7FFF", "2200", "\t327,67"}, {"0005", "1250", "\t0,00T"},
        {"0005", "x1", "\t,0"},   {"0005", "1230", "\t0,00M"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDescribedValue(c.value, c.descriptor), c.text) << c.value << " " << c.descriptor;
}

TEST_F(PeriodicTest, ScaledValues)
{
    g_anSampleColumnCode[0] = 11; // a power factor
    g_anSampleColumnCode[1] = 27; // full scale 1000 outside the KDX 9200 and 7110 families
    EXPECT_EQ(FormatScaledValue("000003B60000", 0), "\t0,950");
    EXPECT_EQ(FormatScaledValue("0000079E0000", 0), "\t-0,950");
    EXPECT_EQ(FormatScaledValue("FEDCFEDCFEDC", 0), "\t-,---");
    EXPECT_EQ(FormatScaledValue("000030390000", 1), "\t00012,345k");
    EXPECT_EQ(FormatScaledValue("000030398000", 1), "\t-00012,345k");
    // Nine digits stay whole.
    EXPECT_EQ(FormatScaledValue("3B9ACA000000", 1), "\t1000000,000k");
    // Short numbers still fill eight digits; a power factor of one and a small one.
    EXPECT_EQ(FormatScaledValue("0000000C0000", 1), "\t00000,012k");
    EXPECT_EQ(FormatScaledValue("000000000000", 1), "\t00000,000k");
    EXPECT_EQ(FormatScaledValue("000003E80000", 0), "\t1,000");
    EXPECT_EQ(FormatScaledValue("000000050000", 0), "\t0,005");
}

TEST_F(PeriodicTest, DescribedRecordsAndTheirMarks)
{
    // Variables 0 and 16 of 20 recorded; 16 is a position whose FEDC means
    // "not available" under an MFWH release.
    Identify("ZAAH12345", "KDX 7300", "2.00   M");
    const std::string tables = Tables(20, {{0, "4000"}, {16, "2200"}});
    const std::string records = "070315091E2D" "FEDC" "FEDC"
                                "070315092D00" "8005" "ZZZZ";
    const std::string expected = kPeriodicHeader
        + "21/03/07\t09:30:45\t-32476\t-,---\r\n"
          "21/03/07\t09:45:00\t-5\t-,---\r\n";
    ConvertResult result;
    EXPECT_EQ(Described(PeriodicRaw(kSetup, 20, tables, records), &result), expected);
    EXPECT_EQ(result, ConvertResult::Done);
    // A seam before the record's end, at it, and in the next record's first characters.
    const size_t length = 20;
    for (size_t c : {3ul, 12ul, length - 1, length, length + 1, length + 5})
        EXPECT_EQ(Described(PeriodicRaw(kSetup, 20, tables, records, {c})), expected) << c;
    // Without MFWH the mark is a number; an incomplete last record is dropped.
    Identify("ZAAH12345", "KDX 7300", "2.00");
    EXPECT_EQ(Described(PeriodicRaw(kSetup, 20, tables, records.substr(0, 39))),
              kPeriodicHeader + "21/03/07\t09:30:45\t-32476\t-324,76\r\n");
}

TEST_F(PeriodicTest, ScaledRecordsOfTheSetupList)
{
    g_anSampleColumnCode[0] = 11;
    g_anSampleColumnCode[1] = 27;
    // N is 41 here: the records start 60 + 8 x 41 characters after the line end.
    const std::string tables(8 * 41, 't');
    const std::string records = "070315091E2D" "000003B60000" "000030390000"
                                "070315092D00" "FEDCFEDCFEDC" "000030398000";
    const std::string expected = kPeriodicHeader
        + "21/03/07\t09:30:45\t0,950\t00012,345k\r\n"
          "21/03/07\t09:45:00\t-,---\t-00012,345k\r\n";
    EXPECT_EQ(Scaled(PeriodicRaw(kSetup, 0, tables, records)), expected);
    for (size_t c : {5ul, 35ul, 36ul, 37ul, 41ul})
        EXPECT_EQ(Scaled(PeriodicRaw(kSetup, 0, tables, records, {c})), expected) << c;
    // KDX 9300: N is 40, and code 32 has the full scale 100 (three
    // integer digits: one decimal; no prefix).
    Identify("WAAH12345", "KDX 9300", "2.00");
    g_anSampleColumnCode[1] = 32;
    EXPECT_EQ(Scaled(PeriodicRaw(kSetup, 0, std::string(8 * 40, 't'), records.substr(0, 36))),
              kPeriodicHeader + "21/03/07\t09:30:45\t0,950\t0001234,5\r\n");
}

TEST_F(PeriodicTest, RefusedAndMissingFiles)
{
    ConvertResult result;
    // More than 41 variables in the setup list.
    std::string setup = "R81_0000384,1,";
    for (int i = 0; i < 42; ++i)
        setup += "01";
    EXPECT_EQ(Scaled(PeriodicRaw(setup, 0, std::string(8 * 41, 't'), "070315091E2D"), &result), kPeriodicHeader);
    EXPECT_EQ(result, ConvertResult::DescriptorRefused);
    // No line end in the first characters.
    EXPECT_EQ(Scaled(std::string(5000, 'x'), &result), kPeriodicHeader);
    EXPECT_EQ(result, ConvertResult::DescriptorRefused);
    // A described header past the first 4,095 characters (a long setup
    // line, N read as 255 on a connected KDX 9300 from 2.00).
    Identify("WAAH12345", "KDX 9300", "2.00");
    inst->m_bConnected = TRUE;
    EXPECT_EQ(Described(PeriodicRaw(kSetup + std::string(2000, 'x'), 0xFF, Tables(255, {{0, "4000"}}),
                                    "070315091E2D0001"),
                        &result),
              kPeriodicHeader);
    EXPECT_EQ(result, ConvertResult::DescriptorRefused);
    // Not connected: N above 50 is read as 41.
    inst->m_bConnected = FALSE;
    EXPECT_EQ(Described(PeriodicRaw(kSetup, 60, Tables(41, {{0, "4000"}}), "070315091E2D0001")),
              kPeriodicHeader + "21/03/07\t09:30:45\t1\r\n");
    frame->calls.clear();
    EXPECT_EQ(RunStream([](const CString& p, std::FILE* f) { return ConvertType5ScaledRecords(p, f); },
                        Path("none.dat"), kPeriodicHeader, &result),
              kPeriodicHeader);
    EXPECT_EQ(result, ConvertResult::RawFileUnreadable);
    EXPECT_TRUE(frame->calls.empty());
}

} // namespace
