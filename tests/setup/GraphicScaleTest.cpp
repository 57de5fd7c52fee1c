// The graphic printout's scale exchange and command texts without windows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "instrument/Identity.h"
#include "instrument/Variables.h"
#include "platform/Profile.h"
#include "setup/printer/GraphicScale.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "support/AssembledFrameState.h"

namespace {

// Checks how graphic trace limits are converted between per cent and value, what full scale they
// refer to, and how they end up in command texts. Each test gets a new AssembledFrameState and
// works through the global instrument, whose identity decides the model rules that apply. Ratios
// and other settings reach the tested functions through profile entries, so a test writes these
// before the call that reads them. Within one test they stay in force until they are written
// again.
class GraphicScale : public ::testing::Test {
protected:
    void SetUp() override { frame = std::make_unique<AssembledFrameState>(); }
    void TearDown() override { frame.reset(); }
    // Derives the model from the serial number, so the two cannot disagree. The result refers to
    // the global instrument itself: a second call also changes what an earlier reference sees.
    static CInstrument& Identify(const char* serial, const char* release)
    {
        CInstrument& inst = *g_pInstrument;
        inst.m_strSerialNumber = serial;
        inst.m_strModel = ModelNameFromIdCode(serial);
        inst.m_strRelease = release;
        return inst;
    }
    // A code whose protocol id is the text.
    static int CodeWithProtocolId(const char* id)
    {
        // The lowest matching code wins, and codes from 100 up, such as the harmonic selectors,
        // are not searched.
        for (int code = 0; code < 100; ++code)
            if (CString(VariableCodeToProtocolId(code)) == id)
                return code;
        // Callers must test for this before using the result as a trace code.
        return -1;
    }
    std::unique_ptr<AssembledFrameState> frame;
};

TEST_F(GraphicScale, TraceFullScaleByModelAndRatios)
{
    CInstrument& kdx500 = Identify("PAA000001", "2.00");
    WriteProfileString("PROGR INSTR", "VT Ratio", "0003");
    EXPECT_DOUBLE_EQ(GetTraceFullScale(kdx500, 0), 300.0); // vt 3 / 1.5 = 2
    // Trace 2 has the full scale of trace 0 divided by 1.73, about 173.4 here. The expectations
    // use the rounded 1.73 because EXPECT_DOUBLE_EQ would not accept the exact root of 3.
    EXPECT_DOUBLE_EQ(GetTraceFullScale(kdx500, 2), 300.0 / 1.73);
    // 1.5 / 1.5 gives 1, and that case has its own full scale of 750; it is not half of the 300
    // that belongs to 2.
    WriteProfileString("PROGR INSTR", "VT Ratio", "1.5");
    EXPECT_DOUBLE_EQ(GetTraceFullScale(kdx500, 0), 750.0); // vt exactly 1 again
    WriteProfileString("PROGR INSTR", "VT Ratio", "0001");
    // With the voltage ratio back at 1, the products below start from 750. A current ratio of 100
    // gives 500, so 5 for each unit of ratio.
    WriteProfileString("PROGR INSTR", "CT Ratio", "0100");
    EXPECT_DOUBLE_EQ(GetTraceFullScale(kdx500, 7), 500.0);
    EXPECT_DOUBLE_EQ(GetTraceFullScale(kdx500, 15), 750.0 * 500.0 * 1.73);
    EXPECT_DOUBLE_EQ(GetTraceFullScale(kdx500, 16), 750.0 * 500.0 / 1.73);

    // Only the release differs from before. The current ratio is still 100, so the profile entry
    // written below brings the full scale from 500 down to 100.
    CInstrument& newCurrent = Identify("PAA000001", "3.00");
    ASSERT_TRUE(newCurrent.HasNewCurrentFullScale());
    WriteProfileString("PROGR INSTR", "KDX500New_CurrFS", "01");
    EXPECT_DOUBLE_EQ(GetTraceFullScale(newCurrent, 7), 100.0);

    // The voltage ratio is still 1 here, so 650 instead of 750 comes from the model alone.
    CInstrument& kdx50 = Identify("QAA000001", "2.00");
    ASSERT_TRUE(kdx50.IsKdx50());
    EXPECT_DOUBLE_EQ(GetTraceFullScale(kdx50, 0), 650.0);
}

TEST_F(GraphicScale, PrefixListsAndPercentParts)
{
    // The count follows 150 % of the full scale: 500 reaches 750 and needs no prefix, while 2e6
    // reaches 3e6 and needs the third entry.
    EXPECT_EQ(TracePrefixCount(500), 1);
    EXPECT_EQ(TracePrefixCount(750), 2); // 150 % is 1125
    EXPECT_EQ(TracePrefixCount(1000), 2);
    EXPECT_EQ(TracePrefixCount(2e6), 3);
    EXPECT_EQ(TracePrefixCount(1e9), 4);
    EXPECT_EQ(GetWholePart(50), "50");
    // The decimal part is two digits plus one prefix character, a blank when there is no prefix.
    // 1500 therefore splits into "1" and "50k".
    EXPECT_EQ(GetDecimalPart(50), "00 ");
    EXPECT_EQ(GetWholePart(1500), "1");
    EXPECT_EQ(GetDecimalPart(1500), "50k");
}

struct ExchangeCase {
    const char* what;
    int code;
    double fullScale;
    // Decides where an out-of-range entry lands: 150 % for an upper limit, 0 % for a lower one.
    bool max;
    bool typedValue; // else the per cent was typed
    // The limit before the call, as per cent whole part, per cent decimals, value and prefix item.
    // The fields after it are the expected state after the call.
    ScaleLimit in;
    const char* unit;
    const char* dec;
    const char* value;
    // Item 0 is no prefix and item 1 is k, so 1500 reads "1.50" with item 1.
    int prefixItem;
};

TEST_F(GraphicScale, ExchangeTable)
{
    CInstrument& inst = Identify("PAA000001", "2.00");
    // A typed 1.5 k on 1000 is 150 %. A typed 1.2345 on 100 is first cut to 1.23 and gives 001.23
    // %. Text that is no plain number leaves the per cent alone and the value is rebuilt from it,
    // so "1a" at 50 % becomes 500.00. Code 237 stops at 99.99 %, and code 11 keeps three decimals.
    const std::vector<ExchangeCase> cases = {
        {"upper 200 %", 7, 1000, true, false, {"200", "00", "", 0}, "150", "00 ", "1.50", 1},
        {"lower 200 %", 7, 1000, false, false, {"200", "00", "", 0}, "000", "00 ", "0.00", 0},
        {"1.5 k on 1000", 7, 1000, true, true, {"100", "00", "1.5", 1}, "150", "00 ", "1.50", 1},
        {"3 k upper", 7, 1000, true, true, {"100", "00", "3", 1}, "150", "00 ", "1.50", 1},
        {"3 k lower", 7, 1000, false, true, {"000", "00", "3", 1}, "000", "00 ", "0.00", 0},
        {"15 x full scale", 7, 1000, true, true, {"100", "00", "15", 1}, "150", "00 ", "1.50", 1},
        {"090 % after 1.50 k", 7, 1000, true, false, {"090", "00", "1.50", 1}, "090", "00 ", "900.00", 0},
        {"cut to two decimals", 7, 100, true, true, {"000", "00", "1.2345", 0}, "001", "23 ", "1.23", 0},
        {"a letter", 7, 1000, true, true, {"050", "00", "1a", 0}, "050", "00 ", "500.00", 0},
        {"a minus", 7, 1000, true, true, {"050", "00", "-5", 0}, "050", "00 ", "500.00", 0},
        {"237 upper", 237, 100, true, false, {"120", "00", "", 0}, "099", "99 ", "9999", 0},
        {"237 lower", 237, 100, false, false, {"120", "00", "", 0}, "000", "00 ", "0", 0},
        {"power factor cut", 11, 1, true, true, {"100", "00", "1.2345", 0}, "123", "40 ", "1.234", 0},
    };
    for (const ExchangeCase& c : cases) {
        // The exchange rewrites the limit in place, so it works on a copy of the table entry.
        ScaleLimit limit = c.in;
        CScaleExchange exchange(inst, c.code, c.fullScale, c.max);
        if (c.typedValue)
            exchange.ValueToPercent(limit);
        else
            exchange.PercentToValue(limit);
        EXPECT_EQ(limit.unit, c.unit) << c.what;
        EXPECT_EQ(limit.dec, c.dec) << c.what;
        EXPECT_EQ(limit.value, c.value) << c.what;
        EXPECT_EQ(limit.prefixItem, c.prefixItem) << c.what;
    }
}

TEST_F(GraphicScale, Kdx9300InvertsPowerFactorsAndCapsHarmonics)
{
    CInstrument& inst = Identify("WXXH00001", "2.00");
    ScaleLimit lower {"010", "00", "", 0};
    // The value is counted down from the full scale: 1 less 10 % is 0.900, while the per cent text
    // stays as typed.
    CScaleExchange(inst, 11, 1, false).PercentToValue(lower);
    EXPECT_EQ(lower.value, "0.900"); // 90 % of the full scale
    EXPECT_EQ(lower.unit, "010");
    // Harmonic selectors stop at 99.99 % from release 2.00 on.
    ScaleLimit upper {"120", "00", "", 0};
    CScaleExchange(inst, 101, 100, true).PercentToValue(upper);
    EXPECT_EQ(upper.unit + "." + upper.dec.Left(2), "099.99");
    inst.m_strRelease = "1.90";
    // The call above has overwritten the limit, so 120 % must be entered again.
    upper = {"120", "00", "", 0};
    CScaleExchange(inst, 101, 100, true).PercentToValue(upper);
    EXPECT_EQ(upper.unit, "120");
}

TEST_F(GraphicScale, NoFullScaleConvertsNothing)
{
    CInstrument& inst = Identify("PAA000001", "2.00");
    ScaleLimit limit {"140", "50", "7", 1};
    // With a full scale of 0 there is no ratio to form. The value text is emptied, and the per
    // cent stays as it was in both directions.
    CScaleExchange exchange(inst, 7, 0, true);
    exchange.PercentToValue(limit);
    EXPECT_EQ(limit.value, "");
    EXPECT_EQ(limit.unit + "." + limit.dec, "140.50");
    limit.value = "3";
    exchange.ValueToPercent(limit);
    EXPECT_EQ(limit.unit + "." + limit.dec, "140.50");
}

TEST_F(GraphicScale, CommandTextsOfBothVariants)
{
    Identify("PAA000001", "2.00");
    const int code05 = CodeWithProtocolId("05");
    ASSERT_GE(code05, 0);
    std::vector<GraphicTrace> traces(5);
    traces[0].code = code05;
    for (GraphicTrace& t : traces) {
        t.min = {"000", "00", "", 0};
        // The blank after the decimals does not reach the command: "00" and "00 " both print as
        // ".00".
        t.max = {"100", "00 ", "", 0};
    }
    PrintWindow window;
    auto steps = GraphicJob(traces, window, 1);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].command, CMD_WE2);
    EXPECT_EQ(steps[0].text, "WE2=005,000.00,100.00,0FF,000.00,100.00,0FF,000.00,100.00,0FF,000.00,100.00,"
                             "0FF,000.00,100.00,0015,0");
    // Continuous printing adds WE3 as a second step after WE2.
    window.m_nContinous = 1;
    steps = GraphicJob(traces, window, 1);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].command, CMD_WE3);

    // A harmonic selector without a field on this model keeps its place.
    traces[1].code = 100;
    // The first trace, "005,000.00,100.00,", takes 18 characters, so position 18 is where the
    // second trace starts.
    EXPECT_EQ(GraphicParameter(traces, "15", 0).Mid(18, 4), "0FF,");

    Identify("TXA000123", "2.15");
    std::vector<GraphicTrace> four(4);
    four[0].code = code05;
    four[0].percent = 2;
    window.m_nContinous = 0;
    window.m_strTime = "0001";
    steps = GraphicJob(four, window, 2);
    // This variant sends two WE0 steps ahead of WE2, and each trace carries one per cent digit
    // instead of two limits.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].text, "WE0=00");
    EXPECT_EQ(steps[1].text, "WE0=02");
    EXPECT_EQ(steps[2].text, "WE2=005,2,0FF,1,0FF,1,0FF,1,0001,0");
    four[0].percent = 0;
    EXPECT_EQ(GraphicParameter2(four, "1", 0).Left(6), "005,0,");
    // Selectors: 100..105 by the stored component, 106 as it is.
    WriteProfileInt("PrintHarm_Graphic_Var2_Var3", "Variable", 105);
    four[1].code = 102;
    four[2].code = 106;
    // Code 102 is sent as the stored 105. Both selectors write 0 as their digit, whereas the
    // unused trace writes 1.
    EXPECT_EQ(GraphicParameter2(four, "1", 0), "005,0,105,0,106,0,0FF,1,0001,0");
}

} // namespace
