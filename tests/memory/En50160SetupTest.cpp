// The EN50160 setup writers and the headless parts of the pages: register
// fields into the settings file (read back with Python's configparser), the
// value texts, the refused characters and the setup texts sent.
#include <gtest/gtest.h>

#include "engine/SetupDecoderSupport.h"
#include "memory/en50160/En50160Setup.h"
#include "platform/Profile.h"
#include "state/Instrument.h"

namespace {

// Checks EN50160 settings in both directions: comma-separated register fields pass through the
// frame's writers into the settings file, and a struct of values is turned into such a field text.
// The fixture tests call Select before saving, because the selected serial decides whether a range
// key is stored and which register a function selection goes to. What one save wrote stays in the
// file until it is removed or overwritten. The value tests call plain functions and need no frame.
class En50160Setup : public SetupDecoderTestBase {
protected:
    // Identification codes: letters 0 and 3 give the model.
    static constexpr const char* kKdx9300 = "W00H00001";
    static constexpr const char* kKdx7300 = "Z00H00001";
    // Has T and 0 as letters 0 and 3, so it matches neither model above and gets no range key.
    static constexpr const char* kOther = "TXA000123";
};

} // namespace

TEST_F(En50160Setup, VoltageDropRegisterIsStoredKeyByKey)
{
    struct Case {
        const char* serial;
        bool range;
    };
    for (const Case& c : {Case {kOther, false}, Case {kKdx9300, true}, Case {kKdx7300, true}}) {
        SCOPED_TRACE(c.serial);
        // Each serial starts without a settings file, so a range key found later was written for
        // this serial.
        std::remove(korvane::test::ProfilePath().c_str());
        Select("", c.serial);
        frame.CMainFrameState::SaveVdropSetup("1,0,085.50,010.00,010.00,05,3");
        IniMap ini = ReadIniWithPython();
        auto& v = ini["VELMORO"];
        EXPECT_EQ(v["VDrop Param"], "1");
        EXPECT_EQ(v["Window Type"], "0");
        EXPECT_EQ(v["Nominal Val"], "085");
        EXPECT_EQ(v["Nominal Val Dec"], "50");
        EXPECT_EQ(v["HThreshold Val"], "010");
        EXPECT_EQ(v["HThreshold Val Dec"], "00");
        EXPECT_EQ(v["LThreshold Val"], "010");
        EXPECT_EQ(v["LThreshold Val Dec"], "00");
        EXPECT_EQ(v["Int Time"], "05");
        // Counted before it is indexed, because reading a missing key with v[...] would create it.
        EXPECT_EQ(v.count("VDrop Frecvency Range"), c.range ? 1u : 0u);
        if (c.range) {
            EXPECT_EQ(v["VDrop Frecvency Range"], "3");
        }
    }
    // Short fields store empty parts.
    std::remove(korvane::test::ProfilePath().c_str());
    // The third field has no point, so 08 is all integer part and its decimals are empty. The text
    // ends there, and the later fields read back empty too.
    Select("", kOther);
    frame.CMainFrameState::SaveVdropSetup("2,1,08");
    IniMap ini = ReadIniWithPython();
    EXPECT_EQ(ini["VELMORO"]["Window Type"], "1");
    EXPECT_EQ(ini["VELMORO"]["Nominal Val"], "08");
    EXPECT_EQ(ini["VELMORO"]["Nominal Val Dec"], "");
    EXPECT_EQ(ini["VELMORO"]["Int Time"], "");
}

TEST_F(En50160Setup, MinMaxAverageRegisterIsReadAsHexadecimal)
{
    Select("", kOther);
    // The time, TRMS and delay are hexadecimal: 258 is 2*256 + 5*16 + 8 = 600, and 19 is 25. The
    // delay packs two bytes, 01 for 1 hour and 30 for 48 minutes.
    CString fields = "01,258,19,0,0130,0,8000000,2";
    frame.CMainFrameState::SaveMmavgSetup(fields);
    IniMap ini = ReadIniWithPython();
    auto& v = ini["VELMORO"];
    EXPECT_EQ(v["MMAvg Param"], "01");
    EXPECT_EQ(v["MMAvg AvgTime"], "600");
    EXPECT_EQ(v["MMAvg TRMS"], "25");
    EXPECT_EQ(v["MMAvg MemoType"], "0");
    EXPECT_EQ(v["MMAvg StartDelayH"], "1");
    EXPECT_EQ(v["MMAvg StartDelayMin"], "48");
    EXPECT_EQ(v["MMAvg WMode"], "0");
    EXPECT_EQ(v["MMAvg VarFlags"], "8000000");
    EXPECT_EQ(v.count("MMAvg Frecvency Range"), 0u);
    Select("", kKdx9300);
    // The same fields are saved again, so the new key shows that the selected model, not the
    // length of the text, decides whether the range is stored.
    frame.CMainFrameState::SaveMmavgSetup(fields);
    EXPECT_EQ(ReadIniWithPython()["VELMORO"]["MMAvg Frecvency Range"], "2");
}

TEST(En50160Decoder, DecodedRegistersReachTheWriters)
{
    // The program's own frame: the decoder's calls land in the writers.
    std::remove(korvane::test::ProfilePath().c_str());
    EngineTestFrame plain;
    g_pInstrument->m_strSerialNumber = "TXA000123";
    g_pInstrument->m_strSetupString = "W99=1,1,057.50,010.00,010.00,05;WF1=00,258,01,0,0000,0,8000007;";
    plain.DecodeSetupString();
    IniMap ini = ReadIniWithPython();
    EXPECT_EQ(ini["VELMORO"]["Nominal Val"], "057");
    EXPECT_EQ(ini["VELMORO"]["Window Type"], "1");
    EXPECT_EQ(ini["VELMORO"]["MMAvg AvgTime"], "600");
    EXPECT_EQ(ini["VELMORO"]["MMAvg VarFlags"], "8000007");
    std::remove(korvane::test::ProfilePath().c_str());
}

TEST(En50160Values, IntegerAndFractionTexts)
{
    struct Case {
        double value;
        const char* integer;
        const char* decimals;
    };
    // Decimals are cut, not rounded: 12.349 gives 34, where rounding would give 35. Values are
    // held to what three and two digits can show, so 2000 becomes 999.99 and -3 becomes 000.00.
    const Case cases[] = {{12.345, "012", "34"}, {12.349, "012", "34"}, {0.5, "000", "50"}, {57.5, "057", "50"},
                          {600, "600", "00"}, {2000, "999", "99"}, {-3, "000", "00"}};
    for (const Case& c : cases) {
        CString integer, decimals;
        SplitPercentText(c.value, &integer, &decimals);
        EXPECT_EQ(integer, c.integer) << c.value;
        EXPECT_EQ(decimals, c.decimals) << c.value;
    }
    EXPECT_EQ(IntegerPartText(12.345), "12");
    EXPECT_EQ(IntegerPartText(0.5), "0");
    // Just two digits are compared, since 12.345 has no exact binary form and later digits may
    // differ.
    EXPECT_EQ(FractionDigitsText(12.345).Left(2), "34");
    EXPECT_EQ(FormatFullScale(400.0f), "400.00 [V]");
    EXPECT_EQ(FormatFullScale(20000.0f), "20.00 [kV]");
}

TEST(En50160Values, RefusedCharacters)
{
    // An empty text passes because it has no character to refuse.
    for (const char* text : {"230.5", "  12", "1\"5", "", "007.250"})
        EXPECT_FALSE(IsRefusedValueText(text)) << text;
    // Comma and semicolon must be refused because they separate fields and registers in the setup
    // texts.
    for (const char* text : {"23a", "1k", "-5", "1,5", "5%", "2_3", "x", "1;2", "a@b", "`", "?", "1/2"})
        EXPECT_TRUE(IsRefusedValueText(text)) << text;
}

TEST(En50160Values, VariablesOfEachWiringMode)
{
    EXPECT_TRUE(IsVariableAvailable("VC", 0));
    EXPECT_FALSE(IsVariableAvailable("VC", 6));
    EXPECT_FALSE(IsVariableAvailable("P", 7));
    EXPECT_TRUE(IsVariableAvailable("PFA", 7));
    EXPECT_FALSE(IsVariableAvailable("F", 8));
    EXPECT_FALSE(IsVariableAvailable("V", 9));
    EXPECT_FALSE(IsVariableAvailable("V", 12));
    // Exact names: "PF" is not "P" and "A" is not "AA".
    EXPECT_FALSE(IsVariableAvailable("P", 8));
    EXPECT_FALSE(IsVariableAvailable("A", 7));
    // Seven hexadecimal digits give 28 bits with the first digit leftmost: 8 becomes 1000 and 7
    // becomes 0111.
    EXPECT_EQ(FlagsToBinaryText("8000007"), "1000000000000000000000000111");
    // A short text is filled with zeros on the right, so 80 sets the first of the 28 bits instead
    // of meaning the number 0x80.
    EXPECT_EQ(FlagsToBinaryText("80"), CString("10000000") + CString('0', 20));
    // A letter beyond F counts as 0000.
    EXPECT_EQ(FlagsToBinaryText("G000000"), CString('0', 28));
}

TEST(En50160Values, MinMaxAverageTextAndItsFieldLimits)
{
    MmavgValues values;
    values.strParam = "00";
    values.nAvgTime = 600;
    values.nTrms = 1;
    values.anVariable[0] = 1;  // VA
    values.anVariable[25] = 1; // F
    CString text;
    ASSERT_TRUE(MmavgSetupText(values, &text));
    // Entry 0 is the highest of the 28 bits and gives the leading 8. Entry 25 is bit 2, worth 4;
    // the remaining 3 in the final 7 comes from the two lowest bits, which no assignment here
    // sets.
    EXPECT_EQ(text, "00,258,01,0,0000,0,8000007");
    values.nMemoryType = 1;
    values.nDelayHours = 0xFF;
    values.nDelayMinutes = 59;
    values.nWiringMode = 7;
    values.nAvgTime = 0xFFF;
    values.nTrms = 0xFF;
    ASSERT_TRUE(MmavgSetupText(values, &text));
    EXPECT_EQ(text, "00,FFF,FF,1,FF3B,7,8000007");
    struct Bad {
        const char* what;
        int MmavgValues::*field;
        int value;
    };
    // Each value is negative or needs more digits than its field has, such as 0x1000 in three
    // digits or 256 in two.
    const Bad bad[] = {{"averaging time", &MmavgValues::nAvgTime, 0x1000},
                       {"negative time", &MmavgValues::nAvgTime, -1},
                       {"TRMS", &MmavgValues::nTrms, 256},
                       {"hours", &MmavgValues::nDelayHours, 256},
                       {"minutes", &MmavgValues::nDelayMinutes, 300},
                       {"negative minutes", &MmavgValues::nDelayMinutes, -5}};
    for (const Bad& b : bad) {
        // The copy starts from the limits accepted above, so the one changed field must be what
        // causes the refusal.
        MmavgValues wrong = values;
        wrong.*b.field = b.value;
        CString kept = "kept";
        EXPECT_FALSE(MmavgSetupText(wrong, &kept)) << b.what;
        EXPECT_EQ(kept, "kept") << b.what;
    }
}

TEST_F(En50160Setup, SwitchDefaultsAndFunctionSelection)
{
    Select("", kOther);
    // The two switches go into a section named after the selected serial, the parameter defaults
    // into the common one, so Select has to come first.
    WriteVdropSwitchDefaults();
    WriteMmavgSwitchDefaults();
    IniMap ini = ReadIniWithPython();
    EXPECT_EQ(ini["VELMORO"]["Nominal Val"], "000");
    EXPECT_EQ(ini["VELMORO"]["LThreshold Val Dec"], "00");
    EXPECT_EQ(ini["VELMORO"]["Window Type"], "0");
    EXPECT_EQ(ini["VELMORO"]["MMAvg AvgTime"], "1");
    EXPECT_EQ(ini["VELMORO"]["MMAvg VarFlags"], "0000000");
    EXPECT_EQ(ini["VELMORO"]["MMAvg WMode"], "");
    EXPECT_EQ(ini[kOther]["EN50160VDROP"], "0");
    EXPECT_EQ(ini[kOther]["EN50160MINMAXAVG"], "0");
    EXPECT_EQ(FunctionSelectText(1), "WA8=1");
    Select("", kKdx7300);
    EXPECT_EQ(FunctionSelectText(3), "WF0=3");
}
