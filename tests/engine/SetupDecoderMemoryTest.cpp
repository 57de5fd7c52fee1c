// The memory, time-band, holiday and printer registers of the setup decoder,
// the sampled-variables codec, and the Modbus answers turned into native
// items; settings read back with Python's configparser.
#include "SetupDecoderSupport.h"
#include "link/modbus/ModbusSetupAnswers.h"
#include "link/modbus/ModbusTables.h"
#include "variables/SamVars.h"

namespace {

using Keys = std::map<std::string, std::string>;

// Runs register texts through the decoder and checks what reaches the settings file, then does the
// same for Modbus answers that are first turned into native items. A test selects model, serial
// number and release on the global instrument, decodes a text and compares whole sections or
// single keys. The file merges the results of successive decodes, so Fresh is used where a check
// needs the keys of one decode alone. The channel list and m_strCsdo live in the global
// instrument, outside the fixture, so TearDown clears them.
class SetupDecoderMemoryTest : public SetupDecoderTestBase {
protected:
    void TearDown() override
    {
        g_pInstrument->m_ioModules.RemoveAll();
        g_pInstrument->m_strCsdo.Empty();
        SetupDecoderTestBase::TearDown();
    }
    IniMap Fresh(const char* text)
    {
        std::remove(korvane::test::ProfilePath().c_str());
        return DecodeAndRead(text);
    }
};

// A period text: digit, eight points "hhmmb", then the flags.
std::string PeriodText(char digit, const std::string& points, const std::string& flags)
{
    // Index 0 is the digit, 1 to 40 the eight points, 41 to 47 the days. With a day-8 flag, that
    // is index 48 and the months fill 49 to 60, 61 characters in all; without it the months start
    // at 48.
    return std::string(1, digit) + points + flags;
}

} // namespace

TEST(SamVarsCodec, TwoCharactersPerCode)
{
    // Codes 0 to 99 are two digits. From 100 on a letter stands for the tens: 201 is 101 past 100,
    // so ten letters after A gives K, followed by the last digit 1. Z9 ends the range at 359.
    const std::pair<int, const char*> cases[] = {
        {0, "00"}, {7, "07"}, {99, "99"}, {100, "A0"}, {201, "K1"}, {259, "P9"}, {359, "Z9"},
        {-1, "-1"}, {360, "-1"}, {750, "-1"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(EncodeSamVarCode(code), text) << code;
        // 360 and 750 come out as -1, which reads back as -1 and not as the code, so only -1 to
        // 359 can make the round trip.
        if (code >= -1 && code <= 359) {
            EXPECT_EQ(DecodeSamVarCode(text), code) << text;
        }
    }
    // Seven characters give K1, 00 and 01; the odd last one is dropped.
    EXPECT_EQ(DecodeSamVars("K100011"), (std::vector<int> {201, 0, 1}));
    EXPECT_EQ(EncodeSamVars({201, 0, 31}), "K10031");
    // A lower-case letter is no code, although A1 would be.
    EXPECT_EQ(DecodeSamVarCode("a1"), -1);
}

TEST_F(SetupDecoderMemoryTest, MemoryAreasAndMinMax)
{
    Select("KDX 9200", "W00A00001", "2.00");
    // Fills all four areas, so that the empty third field of the next decode can be seen to keep
    // the stored 3 instead of clearing it.
    Decode("W94=1,2,3,4;");
    IniMap ini = DecodeAndRead("W94=30,20,,50;");
    const Keys expected = {{"Energies", "30"}, {"Min Max", "20"}, {"Armoniche", "3"}, {"Samples", "50"}};
    EXPECT_EQ(ini["RAM SETUP"], expected);

    // The third field holds hexadecimal pairs: 64 is 100 and 68 is 104, the first and fifth of the
    // names below when counted from 100. The other ten flags are written as 0, not left out.
    ini = Fresh("W95=1,15,6468;");
    Keys flags = {{"Min/Max Time", "15"}};
    for (const char* k : {"Tensione", "TensioneL1", "TensioneL2", "TensioneL3", "Corrente", "CorrenteL1",
                          "CorrenteL2", "CorrenteL3", "Potenza", "Potenza Apparente", "Cos Phi", "P Media"})
        flags[k] = "0";
    flags["Tensione"] = flags["Corrente"] = "1";
    EXPECT_EQ(ini["RAM SETUP"], flags);
    // Pairs that are no number are skipped; a last single character ignored.
    ini = Fresh("W95=1,15,zz6F6;");
    // 6F is 111, the twelfth name counted from 100.
    EXPECT_EQ(Key(ini, "RAM SETUP", "P Media"), "1");
}

TEST_F(SetupDecoderMemoryTest, MinMaxOfTheHvl2400)
{
    Select("HVL 2400", "", "1.10");
    std::string old(120, '0');
    // Running letters make a slice taken at a wrong offset visible. Index 43 holds letter 43 - 26
    // = 17, an R, so MMMS must read RSTUVWXYZABC.
    for (int i = 0; i < 120; ++i)
        old[i] = static_cast<char>('A' + i % 26);
    IniMap ini = Fresh(("W95=1,30," + old + ";").c_str());
    EXPECT_EQ(Key(ini, "RAM SETUP", "MMMTime"), "30");
    // Put together from two places: indexes 0 to 6 and index 87, here ABCDEFG and J.
    EXPECT_EQ(Key(ini, "RAM SETUP", "MMMVar"), old.substr(0, 7) + old.substr(87, 1));
    EXPECT_EQ(Key(ini, "RAM SETUP", "MMMS"), old.substr(43, 12));
    EXPECT_EQ(Key(ini, "RAM SETUP", "MMMIAV_3PH"), old.substr(116, 4));
    ini = Fresh(("W95=1,30," + old + "A;").c_str()); // 121 characters
    // With one character too many none of the slices is stored; the time, a field of its own,
    // still is.
    EXPECT_EQ(ini["RAM SETUP"], (Keys {{"MMMTime", "30"}}));

    // This release sends 152 characters with other offsets: the eighth character of MMMVar moves
    // from 87 to 119.
    Select("HVL 2400", "", "1.11");
    std::string now(152, '0');
    for (int i = 0; i < 152; ++i)
        now[i] = static_cast<char>('a' + i % 26);
    ini = Fresh(("W95=1,30," + now + ";").c_str());
    EXPECT_EQ(Key(ini, "RAM SETUP", "MMMVar"), now.substr(0, 7) + now.substr(119, 1));
    EXPECT_EQ(Key(ini, "RAM SETUP", "MMMPAV"), now.substr(124, 12));
    EXPECT_EQ(Key(ini, "RAM SETUP", "MMMQ_3PH"), now.substr(87, 4));
    EXPECT_EQ(ini["RAM SETUP"].size(), 16u);
}

TEST_F(SetupDecoderMemoryTest, SampledVariables)
{
    Select("KDX 520", "P00I00001", "2.00");
    // The pairs are hexadecimal and go through the model's own table: 00 gives 0, 0B (11) gives 10
    // and 0C (12) gives 31, stored as 001031.
    IniMap ini = Fresh("W95=3,10,000B0C;");
    EXPECT_EQ(Key(ini, "RAM SETUP", "SaTime"), "10");
    EXPECT_EQ(Key(ini, "RAM SETUP", "SamVars"), "001031");
    // 07 stands for no variable on this model. The key is written all the same, but empty.
    EXPECT_EQ(Key(Fresh("W95=3,10,07;"), "RAM SETUP", "SamVars"), "");
    // Type 2 carries only a time, kept as text with its zeros, and SamVars is still written empty.
    ini = Fresh("W95=2,0030;");
    EXPECT_EQ(Key(ini, "RAM SETUP", "SaTime"), "0030");
    EXPECT_EQ(Key(ini, "RAM SETUP", "SamVars"), "");
    // Type 4 writes no key at all, although its fields look like those of type 3.
    EXPECT_TRUE(Fresh("W95=4,10,00;").empty());

    // Codes of 100 and more keep two characters.
    Select("KDX 9300", "W00H00001", "2.00");
    ini = Fresh("W95=3,10,4100;");
    // 41 is 65, which this model maps to 201, stored as K1; the second pair gives 00.
    EXPECT_EQ(Key(ini, "RAM SETUP", "SamVars"), "K100");
    EXPECT_EQ(DecodeSamVars(Key(ini, "RAM SETUP", "SamVars").c_str()), (std::vector<int> {201, 0}));
    // Here a pair without a variable is stored as -1 and keeps its place, where the KDX 520 above
    // drops it.
    EXPECT_EQ(Key(Fresh("W95=3,10,FF1E;"), "RAM SETUP", "SamVars"), "-1-1");

    Select("KDX 7110", "Z00A00001", "1.00");
    ini = Fresh("W95=2,0030;");
    // On this model type 2 fills another key and the time is turned into a number, so the leading
    // zeros go.
    EXPECT_EQ(ini["RAM SETUP"], (Keys {{"HarmSaveTime", "30"}}));
}

TEST_F(SetupDecoderMemoryTest, SamplingWindowIntegrationTimeAndVdrop)
{
    Select("", "W00H00001", "2.00");
    IniMap ini = Fresh("W97=050101000000051231235959;");
    const Keys expected = {{"SaYearStart", "05"}, {"SaMonthStart", "01"}, {"SaDayStart", "01"},
                           {"SaHourStart", "00"}, {"SaMinuteStart", "00"}, {"SaSecondStart", "00"},
                           {"SaYearStop", "05"},  {"SaMonthStop", "12"},  {"SaDayStop", "31"},
                           {"SaHourStop", "23"},  {"SaMinuteStop", "59"}, {"SaSecondStop", "59"}};
    EXPECT_EQ(ini["RAM SETUP"], expected);
    // Twenty characters end after the stop hour. The missing parts are written empty, so old
    // values cannot stay behind them.
    ini = Fresh("W97=05010100000005123123;");
    EXPECT_EQ(Key(ini, "RAM SETUP", "SaMinuteStop"), "");
    EXPECT_EQ(Key(ini, "RAM SETUP", "SaSecondStop"), "");

    EXPECT_EQ(Key(Fresh("W98=15;"), "RAM SETUP", "IntegrationTime"), "15");
    // The KDX 50 takes the same register into another section, under a key with a space in it.
    Select("KDX 50", "Q00A00001", "1.00");
    EXPECT_EQ(Key(Fresh("W98=15;"), "PROGR INSTR", "Integration Time"), "15");

    ini = Fresh("W99=1,2,230.00,110.00,090.00,10;WF1=01,0F;WF2=3,12345678;");
    // These registers go to the savers of the frame, which get the whole value with its commas and
    // zeros; the file stays untouched.
    EXPECT_TRUE(ini.empty());
    const std::vector<CString> saved = {"VDROP 1,2,230.00,110.00,090.00,10", "MMAVG 01,0F", "WCAP 3,12345678"};
    EXPECT_EQ(frame.astrSaved, saved);
}

TEST_F(SetupDecoderMemoryTest, TimeBands)
{
    const std::string points = "08302" "12001" "18303" "22004" "00000" "00000" "00000" "00000";
    const std::string days = "1111100", months = "101010101010";
    // The second field is a bare period digit, so period 2 arrives without its contents.
    std::string text = "WD1=" + PeriodText('1', points, days + "1" + months) + ",2;";

    // With the day-8 flag: Day8 at 48, the months from 49.
    Select("", "W00H00001", "2.10");
    IniMap ini = Fresh(text.c_str());
    Keys& p1 = ini["Period 1"];
    EXPECT_EQ(p1["Hour 1"], "08");
    EXPECT_EQ(p1["Minute 1"], "30");
    EXPECT_EQ(p1["Fascia 1"], "2");
    EXPECT_EQ(p1["Hour 4"], "22");
    EXPECT_EQ(p1["Fascia 4"], "4");
    EXPECT_EQ(p1["Day1"], "1");
    EXPECT_EQ(p1["Day7"], "0");
    EXPECT_EQ(p1["Day8"], "1");
    EXPECT_EQ(p1["Month1"], "1");
    EXPECT_EQ(p1["Month2"], "0");
    // Eight points of three keys, seven days, day 8 and twelve months: 44 keys and no more.
    EXPECT_EQ(p1.size(), 8u * 3 + 7 + 1 + 12);
    // Every period is written; a missing one has empty times and clear flags.
    for (int i = 2; i <= 10; ++i) {
        // at() throws on a missing key, where operator[] would add it empty and let the check of
        // Hour 1 pass.
        const Keys& p = ini["Period " + std::to_string(i)];
        EXPECT_EQ(p.at("Hour 1"), "") << i;
        EXPECT_EQ(p.at("Fascia 1"), "0") << i;
        EXPECT_EQ(p.at("Month12"), "0") << i;
    }

    // Without it the month flags start at 48.
    Select("", "W00H00001", "1.90");
    // Same text, other reading: index 48, the day-8 flag above, is now Month1, and index 49, the
    // former first month, is Month2. That is why Month2 turns from 0 to 1.
    ini = Fresh(text.c_str());
    EXPECT_EQ(ini["Period 1"].count("Day8"), 0u);
    EXPECT_EQ(ini["Period 1"]["Month1"], "1");
    EXPECT_EQ(ini["Period 1"]["Month2"], "1");
}

TEST_F(SetupDecoderMemoryTest, Holidays)
{
    std::string days;
    // Twenty entries of day and month, four characters each. Entry 2 is 1202 and entry 20 is 3000,
    // whose month 00 shows that the number is stored without its leading zero.
    for (int n = 1; n <= 20; ++n)
        days += (n == 1 ? std::string("2512") : std::to_string(10 + n) + "0" + std::to_string(n % 10));
    ASSERT_EQ(days.size(), 80u);
    IniMap ini = Fresh(("WD9=1," + days + ";").c_str());
    EXPECT_EQ(Key(ini, "Holiday", "Enable"), "1");
    EXPECT_EQ(Key(ini, "Holiday", "Day_1"), "25");
    EXPECT_EQ(Key(ini, "Holiday", "Month_1"), "12");
    EXPECT_EQ(Key(ini, "Holiday", "Day_20"), "30");
    EXPECT_EQ(Key(ini, "Holiday", "Month_20"), "0");
    // With 79 characters the list is not taken at all, not even its 19 whole entries; the enable
    // flag is still stored.
    ini = Fresh(("WD9=0," + days.substr(0, 79) + ";").c_str());
    EXPECT_EQ(ini["Holiday"], (Keys {{"Enable", "0"}}));
}

TEST_F(SetupDecoderMemoryTest, PrinterModeAndNumericPrintout)
{
    Select("KDX 8400", "T00A00001", "1.00");
    EXPECT_EQ(Fresh("WE0=2;")["Printer Setup"], (Keys {{"PrintMode", "2"}}));
    Select("KDX 9200", "W00A00001", "2.00");
    EXPECT_EQ(Fresh("WE0=1,1;")["Printer Setup"], (Keys {{"PrintMode", "1"}, {"ProfileStatus", "1"}}));

    // Compact numbering.
    IniMap ini = Fresh("WE1=01A,0FF,101,121,120,1BF,015,1;");
    // From 101 on the hexadecimal code counts in groups of 32. 1BF is 191 past 100 hex, and 191 =
    // 5 * 32 + 31: sixth group, so the trace is 100 + 5 = 105, the component 31 - 1 = 30 and the
    // variable 100 + 191 = 291. 120 is 32 past, remainder 0, which selects nothing and gives -1.
    Keys expected = {{"VarTrace1", "17"}, {"VarTrace2", "-1"}, {"VarTrace3", "100"}, {"VarTrace4", "101"},
                     {"VarTrace5", "-1"}, {"VarTrace6", "105"}, {"Time", "15"},      {"Continous", "1"}};
    EXPECT_EQ(ini["Numeric Setup"], expected);
    EXPECT_EQ(ini["PrintHarm_Numeric_Var3_Var1"], (Keys {{"Component", "0"}, {"Variable", "101"}}));
    EXPECT_EQ(ini["PrintHarm_Numeric_Var4_Var2"], (Keys {{"Component", "0"}, {"Variable", "133"}}));
    EXPECT_EQ(ini["PrintHarm_Numeric_Var6_Var6"], (Keys {{"Component", "30"}, {"Variable", "291"}}));
    // Numeric Setup and three PrintHarm sections: a trace of -1 or a plain variable writes no
    // section of its own.
    EXPECT_EQ(ini.size(), 4u);

    // Extended numbering: C or D at index 10 of the release.
    Select("KDX 9300", "W00H00001", "2.00      D");
    // Now a group has 51 codes and its variables start at a new hundred. 264 is 356 past 100 hex,
    // 6 * 51 + 50: group 7, component 49, variable 750. 133 is 51 past, remainder 0, so trace 4
    // gets -1. 1BF, which gave 105 under compact numbering, is 3 * 51 + 38 and gives 103 with
    // variable 438.
    ini = Fresh("WE1=120,264,1BF,133,0,0,000,0;");
    EXPECT_EQ(Key(ini, "Numeric Setup", "VarTrace1"), "100");
    EXPECT_EQ(ini["PrintHarm_Numeric_Var1_Var1"], (Keys {{"Component", "31"}, {"Variable", "132"}}));
    EXPECT_EQ(Key(ini, "Numeric Setup", "VarTrace2"), "106");
    EXPECT_EQ(ini["PrintHarm_Numeric_Var2_Var7"], (Keys {{"Component", "49"}, {"Variable", "750"}}));
    EXPECT_EQ(Key(ini, "Numeric Setup", "VarTrace3"), "103");
    EXPECT_EQ(ini["PrintHarm_Numeric_Var3_Var4"], (Keys {{"Component", "37"}, {"Variable", "438"}}));
    EXPECT_EQ(Key(ini, "Numeric Setup", "VarTrace4"), "-1");
    // A time of 000 is stored as empty text, not as 0.
    EXPECT_EQ(Key(ini, "Numeric Setup", "Time"), "");

    // KDX 8400: five decimal-or-hexadecimal traces, then time and continuous.
    Select("KDX 8400", "T00A00001", "1.00");
    // Gives all five traces a value, so that the absence of VarTrace3 and VarTrace4 below also
    // shows that nothing is carried over in memory.
    Decode("WE1=00A,00A,00A,00A,00A,150,0;");
    ini = Fresh("WE1=0FF,650,100,151,105,150,1;");
    // Codes such as 650 are read as decimal here: group 6, component 49. 100 and 151 lie just
    // outside the places 1 to 50 of the first group, so traces 3 and 4 write no key.
    expected = {{"VarTrace1", "-1"}, {"VarTrace2", "105"}, {"VarTrace5", "100"}, {"Time", "150"}, {"Continous", "1"}};
    EXPECT_EQ(ini["Numeric Setup"], expected);
    EXPECT_EQ(ini["PrintHarm_Numeric_Var2_Var6"], (Keys {{"Component", "49"}, {"Variable", "650"}}));
    EXPECT_EQ(ini["PrintHarm_Numeric_Var5_Var1"], (Keys {{"Component", "4"}, {"Variable", "105"}}));
}

TEST_F(SetupDecoderMemoryTest, GraphicPrintout)
{
    Select("KDX 8400", "T00A00001", "1.00");
    IniMap ini = Fresh("WE2=105,50,0FF,75,00A,80,100,90,0030,1;");
    // Trace and percentage alternate. The fourth trace, 100, writes no key, but its percentage 90
    // is stored. 00A is 10 and gives 9.
    Keys expected = {{"Percent1", "50"}, {"VarTrace1", "100"}, {"Percent2", "75"}, {"VarTrace2", "-1"},
                     {"Percent3", "80"}, {"VarTrace3", "9"},   {"Percent4", "90"}, {"Time", "30"},
                     {"Continous", "1"}};
    EXPECT_EQ(ini["Graphic Setup"], expected);
    EXPECT_EQ(ini["PrintHarm_Graphic_Var1_Var1"], (Keys {{"Component", "4"}, {"Variable", "105"}}));

    Select("KDX 9200", "W00A00001", "2.00");
    // Five triples of trace, minimum and maximum, then time and continuous flag. 1C0 is 192 past
    // 100 hex, a multiple of 32, so trace 2 is -1, yet its minimum is stored.
    ini = Fresh("WE2=121,012.50,100.00,1C0,5,,101,0.1,2.2,0FF,,,020,1.1.1,2,1200,0;");
    EXPECT_EQ(Key(ini, "Graphic Setup", "VarTrace1"), "101");
    EXPECT_EQ(ini["PrintHarm_Graphic_Var1_Var2"], (Keys {{"Component", "0"}, {"Variable", "133"}}));
    EXPECT_EQ(Key(ini, "Graphic Setup", "MinUnit1"), "012");
    EXPECT_EQ(Key(ini, "Graphic Setup", "MinDec1"), "50");
    EXPECT_EQ(Key(ini, "Graphic Setup", "VarTrace2"), "-1");
    EXPECT_EQ(Key(ini, "Graphic Setup", "MinUnit2"), "5");
    EXPECT_EQ(Key(ini, "Graphic Setup", "MinDec2"), "");
    EXPECT_EQ(Key(ini, "Graphic Setup", "VarTrace3"), "100");
    EXPECT_EQ(Key(ini, "Graphic Setup", "VarTrace5"), "19");
    // The text is 1.1.1; what follows the second point is dropped.
    EXPECT_EQ(Key(ini, "Graphic Setup", "MinDec5"), "1");
    EXPECT_EQ(Key(ini, "Graphic Setup", "Time"), "1200");
    EXPECT_EQ(Key(ini, "Graphic Setup", "Continous"), "0");
    EXPECT_EQ(ini.size(), 3u);
}

TEST_F(SetupDecoderMemoryTest, PrintoutWindowAndLoadProfile)
{
    IniMap ini = Fresh("WE3=050101000000051231235959;");
    // One window serves both printouts. The size check that follows keeps two empty sections from
    // passing as equal.
    EXPECT_EQ(ini["Numeric Setup"], ini["Graphic Setup"]);
    EXPECT_EQ(ini["Numeric Setup"].size(), 12u);
    EXPECT_EQ(Key(ini, "Graphic Setup", "YearStart"), "05");
    EXPECT_EQ(Key(ini, "Graphic Setup", "SecondStop"), "59");
    ini = Fresh("WE3=050101000000;");
    EXPECT_EQ(Key(ini, "Numeric Setup", "SecondStart"), "00");
    EXPECT_EQ(Key(ini, "Numeric Setup", "YearStop"), "");

    ini = Fresh("WE4=012.34,100.00,0015;");
    const Keys expected = {{"MinFSUnit", "012"}, {"MinFSDec", "34"}, {"MaxFSUnit", "100"},
                           {"MaxFSDec", "00"},   {"SamplingTime", "15"}};
    EXPECT_EQ(ini["Profile Setup"], expected);
    ini = Fresh("WE4=12,1.0,015;");
    EXPECT_EQ(Key(ini, "Profile Setup", "MinFSUnit"), "12");
    EXPECT_EQ(Key(ini, "Profile Setup", "MinFSDec"), "");
    // The time is read from its third character on: 0015 gave 15 above, but 015 leaves only 5.
    EXPECT_EQ(Key(ini, "Profile Setup", "SamplingTime"), "5");
}

TEST_F(SetupDecoderMemoryTest, ModbusIoChannelsToNativeItems)
{
    Select("KDX 7300", "Z00H00001", "2.00");
    CIoChannelList& list = g_pInstrument->m_ioModules;
    // The first argument of ModbusInOutSetupToNative is the position in this list, not the channel
    // number: index 1 is digital output 2 and answers as WB1, index 2 is digital output 1 and
    // answers as WA0. The order of the Add calls therefore matters.
    list.Add(2, 1, 1, 1); // analog output 1
    list.Add(2, 2, 1, 2); // digital output 2
    list.Add(2, 2, 1, 1); // digital output 1
    list.Add(1, 2, 1, 3); // input 3
    list.Add(3, 3, 1, 1); // counter
    // Four registers: 0012 gives code 12, 0001 gives 4, then 03E8 = 1000 and 2710 = 10000 are
    // hundredths, 010.00 and 100.00.
    EXPECT_EQ(ModbusInOutSetupToNative(0, "0012000103E82710"), "WA3=12,4,010.00,100.00");
    EXPECT_EQ(ModbusInOutSetupToNative(0, "0012000703E82710"), "WA3=12,C,010.00,100.00");
    // The registers hold variable, mode (2 is H, 1 is L), delay 3, hysteresis 1E = 30 and set
    // point 2710 = 100.00. The item has another order: the set point comes before hysteresis and
    // delay.
    EXPECT_EQ(ModbusInOutSetupToNative(1, "00050002000300" "1E2710"), "WB1=05,H,100.00,30,003");
    // The hysteresis is written whole.
    EXPECT_EQ(ModbusInOutSetupToNative(1, "0005000100030064" "0000"), "WB1=05,L,000.00,100,003");
    g_pInstrument->m_strCsdo = "22";
    EXPECT_EQ(ModbusInOutSetupToNative(2, "000700030005" "04D2" "0000"), "WA0=07,12.34,005");
    g_pInstrument->m_strCsdo = "2";
    // The same block gives nothing once m_strCsdo is one character shorter, so this member must be
    // set before the conversion.
    EXPECT_EQ(ModbusInOutSetupToNative(2, "000700030005" "04D2" "0000"), "");
    EXPECT_EQ(ModbusInOutSetupToNative(3, "000000640032"), "WA6=I,100.050,XXXXX");
    EXPECT_EQ(ModbusInOutSetupToNative(4, "0000000000000000"), "");
    // Index 5 lies past the five entries added above.
    EXPECT_EQ(ModbusInOutSetupToNative(5, "0000000000000000"), "");
    // Short blocks convert to nothing.
    EXPECT_EQ(ModbusInOutSetupToNative(0, "0012000103E8"), "");
    EXPECT_EQ(ModbusInOutSetupToNative(3, "00000064"), "");

    // A KDX 520 input reads "no unit code" as the native XXXXX does.
    Select("KDX 520", "P00I00001", "2.00");
    CString item = ModbusInOutSetupToNative(3, "000000640032");
    EXPECT_EQ(item, "WA6=I,00.50,XXXXX");
    Decode(item + ";");
    EXPECT_EQ(g_pInstrument->m_astrAnalogInputUnit[2], "Wh");
    EXPECT_EQ(Key(ReadIniWithPython(), "VELMORO", "AnalogIn SetDec3"), "50");

    // The digital-output block ends as the alarm keys of its channel.
    Select("KDX 7300", "Z00H00001", "2.00");
    // The KDX 520 decode above wrote to the same section, which is compared as a whole below.
    std::remove(korvane::test::ProfilePath().c_str());
    Decode(ModbusInOutSetupToNative(1, "00050002000300" "1E2710") + ";");
    const Keys expected = {{"Var Digital 2", "5"}, {"Mode Digital 2", "0"}, {"Set DU Digital 2", "100"},
                           {"Set C Digital 2", "00"}, {"Hyst Digital 2", "30"}, {"Delay Digital 2", "003"}};
    EXPECT_EQ(ReadIniWithPython()["VELMORO"], expected);

    // The small meters have no Modbus digital-output block.
    Select("KDX 50", "Q00A00001", "1.00");
    EXPECT_EQ(ModbusInOutSetupToNative(1, "00050002000300" "1E2710"), "");

    // A 40-character field runs clean.
    Select("KDX 7300", "Z00H00001", "2.00");
    ModbusInOutSetupToNative(0, CString('F', 40));
    ModbusInOutSetupToNative(1, CString('F', 40));
    ModbusInOutSetupToNative(3, CString('F', 40));
}

TEST_F(SetupDecoderMemoryTest, ModbusTimeBandBlocks)
{
    Select("KDX 7300", "Z00H00001", "1.90");
    // Each point is three registers: hour, minute, band. 0007 001E 0002 gives 07302; 007B is 123,
    // cut to its last two digits 23, and 000C is 12, cut to 2.
    std::string regs = "0007001E0002" "007B0000000C";
    for (int j = 2; j < 8; ++j)
        regs += "000000000000";
    // Flags count from the highest bit: FE00 sets the seven days, FFF0 the twelve months.
    EXPECT_EQ(ModbusTimeBandToNative((regs + "FE00FFF0").c_str()),
              "07302" "23002" + std::string(30, '0') + "1111111" "111111111111");
    // Apart from day 1, the bits set here lie below the seven days and the twelve months and are
    // ignored.
    EXPECT_EQ(ModbusTimeBandToNative((regs + "80FF000F").c_str()).Right(19), "1000000" "000000000000");
    // 103 digits are one short of the 26 registers, and the whole block gives empty text.
    EXPECT_EQ(ModbusTimeBandToNative((regs + "FE00FFF").c_str()), "");

    // From release 2.00 the day-8 flag stands before the months.
    Select("KDX 7300", "Z00H00001", "2.00");
    // 0100 sets the bit right after the seven days, so day 8 alone is 1; 8010 is months 1 and 12.
    EXPECT_EQ(ModbusTimeBandToNative((regs + "0100" "8010").c_str()).Right(20), "0000000" "1" "100000000001");
}

TEST_F(SetupDecoderMemoryTest, TimeBandWriteThenReadKeepsTheMonths)
{
    Select("KDX 7300", "Z00H00001", "2.00");
    const std::string period = PeriodText('1', "08302" "12001" + std::string(30, '0'), "1000001" "0" "100000000001");
    ASSERT_EQ(period.size(), 61u);
    ModbusRequest write = ModbusMapRequest(("WD1=" + period).c_str(), MODBUS_FRAMING_RTU);
    ASSERT_EQ(write.nStatus, MODBUS_REQUEST_BUILT);
    // Eight points of three registers, then one register for the days and one for the months.
    ASSERT_EQ(write.awValues.size(), 26u);
    EXPECT_EQ(write.awValues[24], 0x8200); // days 1 and 7; day 8 is not sent
    EXPECT_EQ(write.awValues[25], 0x8010);

    // The registers read back, as the dispatcher assembles the ten blocks.
    CString block;
    for (WORD w : write.awValues)
        block += FormatC("%04X", w);
    // The converter returns no period digit, so each period gets one here, with A for the tenth.
    CString text = "WD1=1" + ModbusTimeBandToNative(block);
    for (const char* digit : {"2", "3", "4", "5", "6", "7", "8", "9", "A"})
        text += CString(",") + digit + ModbusTimeBandToNative(CString('0', 104));
    IniMap ini = Fresh(text + ";");
    const Keys& p1 = ini["Period 1"];
    EXPECT_EQ(p1.at("Hour 1"), "08");
    EXPECT_EQ(p1.at("Hour 2"), "12");
    EXPECT_EQ(p1.at("Day1"), "1");
    EXPECT_EQ(p1.at("Day7"), "1");
    EXPECT_EQ(p1.at("Day8"), "0");
    EXPECT_EQ(p1.at("Month1"), "1");
    EXPECT_EQ(p1.at("Month12"), "1");
    EXPECT_EQ(p1.at("Month2"), "0");
    EXPECT_EQ(ini.size(), 10u);
}

TEST_F(SetupDecoderMemoryTest, LongFieldsRunClean)
{
    const std::string big(40, '9'), hex(40, 'F');
    // Each model takes another path through the same registers: the KDX 8400 its own printer
    // layout, the C in the release the extended numbering, the HVL 2400 the fixed min/max block.
    const char* const models[][3] = {
        {"KDX 8400", "T00A00001", "1.00"}, {"", "W00H00001", "2.00      C"}, {"HVL 2400", "", "1.11"}};
    for (const auto& m : models) {
        Select(m[0], m[1], m[2]);
        std::string text;
        for (const char* reg : {"94", "95", "97", "98", "D1", "D9", "E0", "E1", "E2", "E3", "E4"})
            for (const std::string& f : {big, hex})
                text += std::string("W") + reg + "=" + f + "," + f + "," + f + "," + f + "," + f + "," + f + ";";
        Decode(text.c_str());
    }
    SUCCEED(); // the sanitizers judge this one
}
