// The waveform-capture setup without a window: the register writer (read
// back with Python's configparser), the value formats and conversions, the
// trigger-level rules and the period limits.
#include <gtest/gtest.h>

#include "engine/SetupDecoderSupport.h"
#include "memory/en50160/WcapSetup.h"
#include "platform/Profile.h"
#include "state/Instrument.h"

namespace {

// Fixture for the register writer. The base class supplies the profile and frame the tests work
// on. A test calls Select first, then Save, and checks what reached the ini file rather than any
// state in memory.
class WcapSetup : public SetupDecoderTestBase {
protected:
    void Save(const char* text, const char* modes = "1,2,3", int wiring = 0)
    {
        // The mode list and wiring must be in place before the writer runs, because they decide
        // whether the text is taken as one channel or two. The defaults give the single layout.
        g_pInstrument->m_strModeList = modes;
        g_pInstrument->m_nWiringMode = wiring;
        CString fields = text;
        frame.CMainFrameState::SaveWcapSetup(fields);
    }
};

// A text that fails to load is reported but does not stop the test: ASSERT needs a function
// returning void, and this one returns the digits.
WcasDigits Format(const char* text)
{
    WcasDigits digits;
    EXPECT_TRUE(LoadWcasFormat(text, &digits)) << text;
    return digits;
}

} // namespace

TEST_F(WcapSetup, SingleLayoutSplitsTheNominalByMode)
{
    Select("", "TXA000123");
    // The nominal field has eight digits, and the mode moves its decimal point. Mode 3 cuts
    // 00023005 into 000230 and 05, mode 4 into 00023 and 005. Thresholds have five digits, cut
    // after the third: 01050 gives 010 and 50.
    Save("3,00023005,01050,00500,02,005,2");
    IniMap ini = ReadIniWithPython();
    auto& v = ini["VELMORO"];
    EXPECT_EQ(v["WCAP Mode"], "3");
    EXPECT_EQ(v["Nominal Val"], "000230");
    EXPECT_EQ(v["Nominal Val Dec"], "05");
    EXPECT_EQ(v["HThreshold Val"], "010");
    EXPECT_EQ(v["HThreshold Val Dec"], "50");
    EXPECT_EQ(v["LThreshold Val"], "005");
    EXPECT_EQ(v["LThreshold Val Dec"], "00");
    EXPECT_EQ(v["Wave Before"], "02");
    EXPECT_EQ(v["Wave After"], "005");
    EXPECT_EQ(v["Sample Nr"], "2");
    Save("4,00023005,01050,00500,02,005,2");
    // The map is replaced here, which can leave v referring to an entry that is gone, so the
    // checks below look the section up again.
    ini = ReadIniWithPython();
    EXPECT_EQ(ini["VELMORO"]["Nominal Val"], "00023");
    EXPECT_EQ(ini["VELMORO"]["Nominal Val Dec"], "005");
}

TEST_F(WcapSetup, TwoChannelLayoutOnlyWithItsModeListAndWiring)
{
    Select("", "TXA000123");
    // A value planted beforehand shows that the two-channel layout leaves the plain key alone.
    WriteProfileString("VELMORO", "Nominal Val", "kept");
    // After mode 5 come the A nominal and its two thresholds, the periods before and after, and
    // later the V nominal with its own thresholds. A is cut five and three, 00005 and 000, while V
    // is cut six and two, 000230 and 00.
    const char* text = "5,00005000,01000,01000,02,010,1,00023000,01000,00500,1";
    Save(text, "2,5", 6);
    IniMap ini = ReadIniWithPython();
    auto& v = ini["VELMORO"];
    EXPECT_EQ(v["WCAP Mode"], "5");
    EXPECT_EQ(v["A Nominal Val"], "00005");
    EXPECT_EQ(v["A Nominal Val Dec"], "000");
    EXPECT_EQ(v["A HThreshold Val"], "010");
    EXPECT_EQ(v["V Nominal Val"], "000230");
    EXPECT_EQ(v["V Nominal Val Dec"], "00");
    EXPECT_EQ(v["V LThreshold Val"], "005");
    EXPECT_EQ(v["WCAP Frecvency Range"], "1");
    EXPECT_EQ(v["Wave After"], "010");
    EXPECT_EQ(v["Nominal Val"], "kept");
    // The same answer on a single-phase wiring is a single layout.
    Save(text, "2,5", 1);
    EXPECT_EQ(ReadIniWithPython()["VELMORO"]["Nominal Val"], "00005");
}

TEST(WcapValues, FormatsAndConversions)
{
    // The digits stand for width, decimals and prefix. With 622, 230 becomes 0.23 thousands,
    // padded with zeros to six characters: 000.23. The width is a minimum and cuts nothing, so 531
    // still gives the seven characters of 230.000.
    const WcasDigits voltage = Format("621"), current = Format("531"), kilo = Format("622");
    // Stored 230 and 00: read in the current format, shown in the mode's.
    const double nominal = ParseScaledValue("230", "00", current, TRUE);
    EXPECT_EQ(FormatScaledValue(nominal, voltage), "230.00");
    EXPECT_EQ(FormatScaledValue(nominal, current), "230.000");
    EXPECT_EQ(FormatScaledValue(nominal, kilo), "000.23");
    EXPECT_DOUBLE_EQ(ParseValueText("000.23", kilo), 230.0);
    // Decimals typed as 5 count as 50 hundredths.
    EXPECT_DOUBLE_EQ(ParseScaledValue("10", "5", voltage, FALSE), 10.5);
    // 1000 is divided down to 1 and the unit gains a k, while 400 keeps its plain unit. The last
    // argument sets the layout: 3 gives one decimal, 0 gives none and pads to four characters.
    EXPECT_EQ(FormatWcapFullScale(1000, "A", 3), "1.0 [kA]");
    EXPECT_EQ(FormatWcapFullScale(1000, "A", 0), "   1 [kA]");
    EXPECT_EQ(FormatWcapFullScale(400, "V", 2), "400.0 [V]");
    EXPECT_EQ(WcasPrefix(kilo), "K");
    EXPECT_EQ(WcasPrefix(Format("620")), "m");
    EXPECT_EQ(StripLeadingZeros("000230"), "230");
    EXPECT_EQ(StripLeadingZeros("000"), "0");
    EXPECT_EQ(StripLeadingZeros(""), "0");
    // Builds the eight digits that the writer cuts apart again: six and two with TRUE, five and
    // three with FALSE.
    EXPECT_EQ(NominalRegisterDigits(230, TRUE), "00023000");
    EXPECT_EQ(NominalRegisterDigits(5, FALSE), "00005000");
    // No format: an exponent beyond the prefix table, a digit that is none.
    for (const char* text : {"625", "6x1", "62", "", "9-1"}) {
        WcasDigits digits;
        // A marker value: a refused text must leave the caller's digits as they were.
        digits.nWidth = 7;
        EXPECT_FALSE(LoadWcasFormat(text, &digits)) << text;
        EXPECT_EQ(digits.nWidth, 7) << text;
    }
}

TEST(WcapValues, TriggerLevelRules)
{
    struct Case {
        const char* what;
        BOOL newer;
        double nominal, fullScale;
        const char* integer;
        const char* decimals;
        double level;
        const char* outInteger;
        const char* outDecimals;
    };
    // The level is nominal x (1 + percentage). In the first row 230 at 100 % would be 460, above
    // 1.5 x 300 = 450, so the percentage is worked back: 450 / 230 = 1.95652 gives 95 and 65, cut
    // rather than rounded. The older rule stops at the full scale itself: 400 / 230 gives 073 and
    // 91. With a nominal of 0 no percentage can be worked back, so the text stays.
    const Case cases[] = {
        {"newer: 1.5 x full scale", TRUE, 230, 300, "100", "00", 450, "95", "65"},
        {"newer: below the limit", TRUE, 230, 300, "10", "5", 230 * 1.105, "10", "5"},
        {"ceiling of 600 %", TRUE, 10, 1000, "700", "00", 70, "600", "00"},
        {"older: 100 % at most, level of 100 %", FALSE, 230, 500, "150", "00", 460, "100", "00"},
        {"older: level at the full scale", FALSE, 230, 400, "100", "00", 400, "073", "91"},
        {"nominal 0 keeps the percentage", TRUE, 0, 0, "012", "34", 0, "012", "34"},
        {"older, nominal 0", FALSE, 0, 0, "012", "34", 0, "012", "34"},
    };
    for (const Case& c : cases) {
        // Fresh copies for each row, because the call writes the limited percentage back into both
        // strings.
        CString integer = c.integer, decimals = c.decimals;
        EXPECT_NEAR(HighTriggerLevel(c.newer, c.nominal, c.fullScale, &integer, &decimals), c.level, 1e-9) << c.what;
        EXPECT_EQ(integer, c.outInteger) << c.what;
        EXPECT_EQ(decimals, c.outDecimals) << c.what;
    }
    // The low level goes down from the nominal, so 120 % is cut to 100 % and the level ends at 0
    // instead of below it. 10 % gives 230 x 0.9 = 207.
    CString integer = "120", decimals = "00";
    EXPECT_EQ(LowTriggerLevel(230, &integer, &decimals), 0);
    EXPECT_EQ(integer, "100");
    EXPECT_EQ(decimals, "00");
    integer = "10";
    decimals = "";
    EXPECT_DOUBLE_EQ(LowTriggerLevel(230, &integer, &decimals), 207);
}

TEST(WcapValues, PeriodsAndSamples)
{
    struct After {
        const char* typed;
        int index;
        const char* text;
        int newIndex;
    };
    // The count is held between 5 and 200 and the index follows it: 150 drops index 3 to 0, 80
    // drops it to 1, and 30 lifts index 0 to 2. At 5 the index stays as it was.
    const After after[] = {{"300", 0, "200", 0}, {"150", 3, "150", 0}, {"30", 0, "30", 2},
                           {"5", 1, "5", 1}, {"3", 2, "5", 2}, {"80", 3, "80", 1}};
    for (const After& a : after) {
        CString text = a.typed;
        int index = a.index;
        ClampWaveAfter(&text, &index);
        EXPECT_EQ(text, a.text) << a.typed;
        EXPECT_EQ(index, a.newIndex) << a.typed;
    }
    CString text = "40";
    // Here the index is fixed and the count gives way: index 3 cuts 40 to 25 and returns TRUE for
    // the change, while index 2 accepts 40.
    EXPECT_TRUE(LimitWaveAfterForSamples(&text, 3));
    EXPECT_EQ(text, "25");
    text = "40";
    EXPECT_FALSE(LimitWaveAfterForSamples(&text, 2));
    EXPECT_EQ(ClampWaveBefore("1"), "2");
    EXPECT_EQ(ClampWaveBefore("12"), "10");
    // A count within 2 to 10 keeps its text as typed, leading zero included.
    EXPECT_EQ(ClampWaveBefore("07"), "07");
}
