// The event log (memory type 8).
#include <gtest/gtest.h>

#include "instrument/StampGate.h"
#include "ConvertFixture.h"
#include "download/ConvertEvents.h"

namespace {

class EventsTest : public ConvertTest {
protected:
    void SetUp() override
    {
        ConvertTest::SetUp();
        for (auto [id, text] : std::initializer_list<std::pair<UINT, const char*>> {
                 {460, "Power on"}, {461, "Power off"}, {60063, "Digital output 1"}, {76, "off"}, {77, "on"},
                 {456, "Set point"}, {60107, "Digital input  "}, {61262, "high"}, {61263, "low"}, {61426, "None"}})
            SetLangString(id, text);
        // A KDX 9300: 4-character block prefixes; line voltage full scale 500.
        Identify("WAAH12345", "KDX 9300", "2.00");
        inst->m_fFsv3 = 500.0f;
        frame->m_mapCaptionIds[0] = "V12";
    }
    std::string Convert(const std::string& raw, ConvertResult* result = nullptr)
    {
        std::string out = Write("disorder.tEVL", "HEADER\r\n");
        ConvertResult r = ConvertType8Records(Write("raw.dat", raw), out);
        if (result)
            *result = r;
        return korvane::test::ReadFileBytes(out);
    }
};

// Block lines of a 4-character prefix and `data` characters.
std::string Blocks(const std::string& stream, size_t data)
{
    std::string out;
    for (size_t at = 0; at < stream.size(); at += data)
        out += "B0K0" + stream.substr(at, data) + "\r\n";
    return out;
}

TEST_F(EventsTest, EventLinesWithVariableAndValue)
{
    const std::string records = "0D07D401050C1E2D" "0000" "FFFF"  // output 6 on, line voltage, full scale
                                "0107D401050C1E2E" "0000" "0000"   // power on: no variable, no value
                                "1E07D40164FF0000" "0000" "0000"   // day 100, hour 255: no date, left out
                                "2607D401050C1E2D" "0000" "0000"   // input 4 low
                                "0007D401050C1E2D" "0000" "0000";  // no event text
    const std::string expected = "HEADER\r\n"
                                 "05/01/2004\t12:30:45\tDigital output 6: on\tV12\t+3.3k V\r\n"
                                 "05/01/2004\t12:30:46\tPower on\t\t\t\r\n"
                                 "05/01/2004\t12:30:45\tDigital input 4: low\tV12\t+0.0  V\r\n"
                                 "05/01/2004\t12:30:45\t\tV12\t+0.0  V\r\n";
    ConvertResult result;
    StampGate::TakeLeftOut();
    EXPECT_EQ(Convert(Blocks(records, 120), &result), expected);
    EXPECT_EQ(result, ConvertResult::Done);
    EXPECT_EQ(StampGate::TakeLeftOut(), 1);
    // Records split across block lines convert the same.
    EXPECT_EQ(Convert(Blocks(records, 7)), expected);
    EXPECT_EQ(StampGate::TakeLeftOut(), 1);
    // A last line without its end keeps its last character.
    std::string raw = Blocks(records, 120);
    raw.resize(raw.size() - 2);
    EXPECT_EQ(Convert(raw), expected);
    EXPECT_EQ(StampGate::TakeLeftOut(), 1);
}

TEST_F(EventsTest, KdxFiftyTwoXPrefixesAndMissingFiles)
{
    Identify("XAAX00000", "KDX 526", "2.00");
    EXPECT_EQ(Convert("PREFIX00" "0207D401050C1E2D00000000\r\n"),
              "HEADER\r\n05/01/2004\t12:30:45\tPower off\t\t\t\r\n");
    ConvertResult result;
    frame->calls.clear();
    std::string out = Write("disorder.tEVL", "HEADER\r\n");
    EXPECT_EQ(ConvertType8Records(Path("none.dat"), out), ConvertResult::RawFileUnreadable);
    EXPECT_EQ(korvane::test::ReadFileBytes(out), "HEADER\r\n");
    EXPECT_TRUE(frame->calls.empty());
    // An unordered file that does not exist yet is created.
    EXPECT_EQ(ConvertType8Records(Write("raw.dat", "PREFIX00" "0207D401050C1E2D00000000\r\n"), Path("new.t")),
              ConvertResult::Done);
    EXPECT_EQ(korvane::test::ReadFileBytes(Path("new.t")), "05/01/2004\t12:30:45\tPower off\t\t\t\r\n");
    (void)result;
}

} // namespace
