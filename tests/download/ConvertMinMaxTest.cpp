// Min/max archives (memory type 3).
#include <gtest/gtest.h>

#include "ConvertFixture.h"
#include "download/ConvertMinMax.h"
#include "instrument/ArchiveSetup.h"

namespace {

const std::string kMinMaxHeader = "Date\tTime\tV m\tV M\r\n";

// A block line: its data length (counting the 4 length characters), the
// data, then characters past the length that are not read.
std::string BlockLine(const std::string& data, const std::string& unread = "zz")
{
    return FormatC("%04X", static_cast<unsigned>(data.size() + 4)).str() + data + unread + "\r\n";
}

// First block: 42 characters, n, 8 characters, flags and formats of the
// slots, then as much record text as `first` holds; the rest of the records
// in further block lines of `lineData` characters.
std::string MinMaxRaw(int slots, const std::string& tables, const std::string& records, size_t first,
                      size_t lineData = 40)
{
    std::string raw = "R81_descriptor,0102\r\n";
    std::string head = std::string(42, 'h') + FormatC("%04X", static_cast<unsigned>(slots)).str()
        + std::string(8, 'h') + tables;
    raw += BlockLine(head + records.substr(0, first));
    for (size_t at = first; at < records.size(); at += lineData)
        raw += BlockLine(records.substr(at, lineData));
    return raw;
}

class MinMaxTest : public ConvertTest {
protected:
    void SetUp() override
    {
        ConvertTest::SetUp();
        frame->m_chDecimalSep = ',';
        setup = g_pArchiveSetup;
        ASSERT_NE(setup, nullptr);
        for (int& q : setup->m_anQuantity)
            q = ARCHIVE_NO_QUANTITY;
    }
    std::string Described(const std::string& raw, ConvertResult* result = nullptr)
    {
        return RunStream([](const CString& p, std::FILE* f) { return ConvertType3DescribedRecords(p, f); },
                         Write("raw.dat", raw), kMinMaxHeader, result);
    }
    std::string Scaled(const std::string& raw, ConvertResult* result = nullptr)
    {
        return RunStream([](const CString& p, std::FILE* f) { return ConvertType3ScaledRecords(p, f); },
                         Write("raw.dat", raw), kMinMaxHeader, result);
    }
    ArchiveSetup* setup = nullptr;
};

TEST_F(MinMaxTest, DescribedValuesFollowTheirFormatWord)
{
    struct Case {
        const char* value;
        const char* format;
        const char* text;
    } cases[] = {
        {"8005", "22", "-0,05"}, {"0005", "22", "0,05"},   {"03E8", "13", "1,000"}, {"0C35", "31", "312,5"},
        {"0005", "40", "5"},     {"8C35", "31", "-312,5"}, {"A000", "40", "-8192"}, {"0000", "40", "0"},
        {"3039", "31", "1234,5"}, {"0005", "x2", ",00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatArchiveDescribedValue(c.value, c.format), c.text) << c.value << " " << c.format;
}

TEST_F(MinMaxTest, ScaledValuesFollowTheFullScale)
{
    setup->m_anQuantity[0] = 10; // power factor
    setup->m_anQuantity[1] = 4;  // a current: full scale 5 x CT ratio
    EXPECT_EQ(FormatArchiveScaledValue("03B60000", 0), "0,950");
    EXPECT_EQ(FormatArchiveScaledValue("079E8000", 0), "-0,950");
    EXPECT_EQ(FormatArchiveScaledValue("03E80000", 0), "1,000");
    struct Case {
        int ct;
        const char* text;
    } cases[] = {{100, "-123,4"}, {10, "-12,34"}, {1, "-1,234"}, {1000, "-1,234"}};
    for (const Case& c : cases) {
        setup->m_nCtRatio = c.ct;
        EXPECT_EQ(FormatArchiveScaledValue("04D28000", 1), c.text) << c.ct;
    }
    setup->m_nCtRatio = 100;
    EXPECT_EQ(FormatArchiveScaledValue("04D27000", 1), "+123,4");
    // Five digits stay whole.
    EXPECT_EQ(FormatArchiveScaledValue("30390000", 1), "+1234,5");
}

TEST_F(MinMaxTest, DescribedRecordsSkipUnrecordedSlots)
{
    // Slots 0 and 2 recorded (formats 22 and 31), slot 1 not.
    const std::string tables = "0101" "0000" "0101" "2200" "0000" "3100";
    const std::string records = "070315091E2D" "8005" "0005" "0C35" "8C35"
                                "070315092D00" "0000" "03E8" "0001" "7FFF";
    const std::string expected = kMinMaxHeader
        + "21/03/07\t09:30:45\t-0,05\t0,05\t312,5\t-312,5\r\n"
          "21/03/07\t09:45:00\t0,00\t10,00\t0,1\t3276,7\r\n";
    ConvertResult result;
    EXPECT_EQ(Described(MinMaxRaw(3, tables, records, records.size()), &result), expected);
    EXPECT_EQ(result, ConvertResult::Done);
    // Block lines cut anywhere in the records.
    for (size_t first : {0u, 5u, 12u, 28u, 31u, 40u, 45u})
        for (size_t line : {7u, 28u, 33u})
            EXPECT_EQ(Described(MinMaxRaw(3, tables, records, first, line)), expected) << first << " " << line;
    // An incomplete last record is not written.
    EXPECT_EQ(Described(MinMaxRaw(3, tables, records.substr(0, records.size() - 1), 10)),
              kMinMaxHeader + "21/03/07\t09:30:45\t-0,05\t0,05\t312,5\t-312,5\r\n");
}

TEST_F(MinMaxTest, ScaledRecordsOfTheArchiveSetup)
{
    setup->m_anQuantity[0] = 4;
    setup->m_anQuantity[1] = 10;
    setup->m_nCtRatio = 10;
    const std::string records = "070315091E2D" "04D28000" "04D20000" "03B60000" "079E0000";
    // Scaled files hold the slot tables too, unread.
    EXPECT_EQ(Scaled(MinMaxRaw(2, std::string(16, 't'), records, 20)), kMinMaxHeader + "21/03/07\t09:30:45\t-12,34\t+12,34\t0,950\t-0,950\r\n");
}

TEST_F(MinMaxTest, RefusedAndMissingFiles)
{
    ConvertResult result;
    // More quantity slots than the archive has: nothing is read past them.
    const std::string tables(13 * 8, '0');
    EXPECT_EQ(Described(MinMaxRaw(13, tables, "070315091E2D80050005", 20), &result), kMinMaxHeader);
    EXPECT_EQ(result, ConvertResult::DescriptorRefused);
    EXPECT_EQ(Scaled(MinMaxRaw(0x7FFF, "", "070315091E2D", 12), &result), kMinMaxHeader);
    EXPECT_EQ(result, ConvertResult::DescriptorRefused);
    frame->calls.clear();
    EXPECT_EQ(Described(std::string(), &result), kMinMaxHeader);
    EXPECT_EQ(result, ConvertResult::Done);
    EXPECT_EQ(frame->calls, std::vector<std::string>({"open 1", "end"}));
    frame->calls.clear();
    EXPECT_EQ(RunStream([](const CString& p, std::FILE* f) { return ConvertType3ScaledRecords(p, f); },
                        Path("none.dat"), kMinMaxHeader, &result),
              kMinMaxHeader);
    EXPECT_EQ(result, ConvertResult::RawFileUnreadable);
    EXPECT_TRUE(frame->calls.empty());
}

} // namespace
