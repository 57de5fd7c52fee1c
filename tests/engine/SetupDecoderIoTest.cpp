// The I/O module, set-point, counter and option registers of the setup
// decoder, read back from the settings file with Python's configparser.
#include "SetupDecoderSupport.h"

namespace {

// Most tests decode one item such as "WA3=...;" and compare the keys it leaves in the settings
// file. Some results go to the global instrument record or to the frame instead, and are read
// there.
class SetupDecoderIoTest : public SetupDecoderTestBase {
protected:
    void TearDown() override
    {
        // The instrument record is global, so modules and wiring mode left here would change how a
        // later test decodes its outputs.
        g_pInstrument->m_ioModules.RemoveAll();
        g_pInstrument->m_nWiringMode = 0;
        SetupDecoderTestBase::TearDown();
    }
    // Runs one item on a fresh file and returns section VELMORO.
    std::map<std::string, std::string> Velmoro(const char* item)
    {
        // Starting without a file keeps keys of an earlier item out of the result. The comparisons
        // with a whole map rely on this, as they also fail on an extra key.
        std::remove(korvane::test::ProfilePath().c_str());
        // A missing section gives an empty map here, so a test can check that an item was ignored
        // with empty().
        return DecodeAndRead(item)["VELMORO"];
    }
    using Keys = std::map<std::string, std::string>;
};

} // namespace

TEST_F(SetupDecoderIoTest, AnalogOutputs)
{
    Select("KDX 9200", "W00A00001", "2.00");
    // The register picks the output: A3 is output 1, B3 output 2 and A7 output 3. The variable is
    // hexadecimal, so 1C is stored under "60", and the mode character 4 is stored as 1.
    Keys expected = {{"Var Analog 1", "60"}, {"Mode Analog 1", "1"}, {"Min Int Analog 1", "000"},
                     {"Min Frac Analog 1", "00"}, {"Max Int Analog 1", "100"}, {"Max Frac Analog 1", "00"}};
    EXPECT_EQ(Velmoro("WA3=1C,4,000.00,100.00;"), expected);

    // Two edge cases in one item: mode 2 writes no mode key at all, and a limit without a point,
    // "50", keeps its integer part and gets an empty fraction.
    Keys k = Velmoro("WB3=XX,2,001.50,50;");
    EXPECT_EQ(k["Var Analog 2"], "0"); // XX reads as 00
    EXPECT_EQ(k.count("Mode Analog 2"), 0u);
    EXPECT_EQ(k["Min Int Analog 2"], "001");
    EXPECT_EQ(k["Max Int Analog 2"], "50");
    EXPECT_EQ(k["Max Frac Analog 2"], "");
    EXPECT_EQ(Velmoro("WA7=1C,A,0,0;")["Mode Analog 3"], "2");
    EXPECT_EQ(Velmoro("WA7=1C,C,0,0;")["Mode Analog 3"], "3");
    EXPECT_EQ(Velmoro("WA7=1C,0,0,0;")["Mode Analog 3"], "0");
    // A variable that is not hexadecimal gives -1, unlike XX above, which gives 0.
    EXPECT_EQ(Velmoro("WA7=zz,q,0,0;")["Var Analog 3"], "-1");

    // 0xC3 writes what 0xA7 writes, 0xD3 what 0xB7 writes.
    EXPECT_EQ(Velmoro("WC3=20,C,001.00,002.00;"), Velmoro("WA7=20,C,001.00,002.00;"));
    EXPECT_EQ(Velmoro("WD3=20,C,001.00,002.00;"), Velmoro("WB7=20,C,001.00,002.00;"));
}

TEST_F(SetupDecoderIoTest, AnalogInputsAndTheirUnits)
{
    Select("KDX 520", "P00I00001", "2.00");
    // B2 is input 2. The last field is hexadecimal, so 0000A becomes unit 10, and the matching
    // text goes to index 1 of the record because the array counts from 0.
    Keys expected = {{"AnalogIn SetDec2", "000"}, {"AnalogIn SetUnit2", "001"}, {"AnalogIn Mode2", "0"},
                     {"AnalogIn Unit2", "10"}};
    EXPECT_EQ(Velmoro("WB2=I,001.000,0000A;"), expected);
    EXPECT_EQ(g_pInstrument->m_astrAnalogInputUnit[1], "m\u00b3");

    // Five X characters count as unit 0, whose text is "Wh".
    Keys k = Velmoro("WA6=I,100.050,XXXXX;");
    EXPECT_EQ(k["AnalogIn SetDec3"], "050");
    EXPECT_EQ(k["AnalogIn SetUnit3"], "100");
    EXPECT_EQ(k["AnalogIn Unit3"], "0");
    EXPECT_EQ(g_pInstrument->m_astrAnalogInputUnit[2], "Wh");

    // With only four characters in the unit field the stored code is still 0, but the text becomes
    // a blank instead of "Wh". The set value is split at its point, not at a fixed position, so
    // "00.50" gives 00 and 50.
    k = Velmoro("WA6=I,00.50,XXXX;");
    EXPECT_EQ(k["AnalogIn SetUnit3"], "00");
    EXPECT_EQ(k["AnalogIn SetDec3"], "50");
    EXPECT_EQ(k["AnalogIn Unit3"], "0");
    EXPECT_EQ(g_pInstrument->m_astrAnalogInputUnit[2], " ");

    // Codes past the end of the unit list, here 00012 and 1FFFF, fall back to "Wh".
    const std::pair<const char*, const char*> units[] = {
        {"00001", "Wh"}, {"00005", "VAh"}, {"00009", "varh"}, {"0000B", "l"}, {"0000C", "N\u00b0"},
        {"0000D", "yd\u00b3"}, {"0000E", "ft\u00b3"}, {"0000F", "in\u00b3"}, {"00010", "gal"}, {"00011", "oz"},
        {"00012", "Wh"}, {"1FFFF", "Wh"},
    };
    for (const auto& [code, text] : units) {
        // The returned keys are not needed; the call is made for the unit text it leaves in the
        // record, at index 0 for input 1.
        Velmoro((std::string("WA2=I,1.0,") + code + ";").c_str());
        EXPECT_EQ(g_pInstrument->m_astrAnalogInputUnit[0], text) << code;
    }
}

TEST_F(SetupDecoderIoTest, DigitalOutputsOfTheSmallMeters)
{
    Select("KDX 50", "Q00A00001", "1.00");
    g_pInstrument->m_nWiringMode = 0;
    // For a pulse output the second field is an index into a list that depends on the wiring, and
    // index 2 gives code 72. The pulse length loses its outer zeros, 0250.50 to 250.5, while the
    // last field is kept as it is.
    Keys expected = {{"Disabled Digital 1", "0"}, {"Var Digital 1", "72"}, {"Pulse Duration1", "250.5"},
                     {"Duration Digital 1", "010"}};
    EXPECT_EQ(Velmoro("WA0=P,2,0250.50,010;"), expected);
    // D disables the output, and its other fields are not stored.
    EXPECT_EQ(Velmoro("WA0=D,0,0000.00,000;"), (Keys {{"Disabled Digital 1", "1"}}));

    g_pInstrument->m_nWiringMode = 7;
    // For an alarm the threshold is split into an integer part without its leading zero and the
    // first decimal only: 0123.45 gives 123 and 4.
    expected = {{"Disabled Digital 1", "0"}, {"Mode Digital 1", "0"}, {"Var Digital 1", "19"},
                {"IntPercU Digital 1", "123"}, {"IntPercD Digital 1", "4"}, {"Delay Digital 1", "005"}};
    EXPECT_EQ(Velmoro("WA0=H,3,0123.45,005;"), expected);
    // A threshold of four characters, not the seven used above, writes no threshold keys, yet mode
    // and variable are still stored.
    Keys k = Velmoro("WB0=L,9,12.5,001;");
    EXPECT_EQ(k["Mode Digital 2"], "1");
    EXPECT_EQ(k["Var Digital 2"], "-1"); // index 9 is past the wiring-7 list
    EXPECT_EQ(k.count("IntPercU Digital 2"), 0u);
    // The same short field in a pulse item leaves out the pulse length.
    k = Velmoro("WB0=P,1,12.5,001;");
    EXPECT_EQ(k.count("Pulse Duration2"), 0u);
}

// Both conversions are called without an object and depend on the model and wiring mode in the
// global record, which is why the loop sets the mode before each pair.
TEST_F(SetupDecoderIoTest, SmallMeterVariableConversions)
{
    Select("KDX 40", "R00A00001", "1.00");
    struct Case {
        int wiring, index, pulse, alarm;
    };
    // The rows sit at the ends of the lists. In wiring 0 the pulse list stops after index 3 and
    // the alarm list after 26; in wiring 6 the alarm list stops after 17. A wiring without a list,
    // such as 5, gives -1 even for index 0.
    const Case cases[] = {
        {0, 0, 64, 0},  {0, 3, 76, 3},   {0, 4, -1, 4},   {0, 26, -1, 26}, {0, 27, -1, -1}, {0, -1, -1, -1},
        {6, 11, 78, 17}, {6, 17, -1, 25}, {6, 18, -1, -1}, {7, 3, 76, 19},  {7, 4, -1, 15},  {7, 6, -1, -1},
        {5, 0, -1, -1},
    };
    for (const Case& c : cases) {
        g_pInstrument->m_nWiringMode = c.wiring;
        EXPECT_EQ(CMainFrameState::PulseOutputVariableToCode(c.index), c.pulse) << c.wiring << "/" << c.index;
        EXPECT_EQ(CMainFrameState::AlarmOutputVariableToCode(c.index), c.alarm) << c.wiring << "/" << c.index;
    }
    // Index 0 in wiring 0 is valid on the KDX 40, so the -1 here comes from the model alone.
    Select("KDX 9200", "W00A00001", "2.00");
    g_pInstrument->m_nWiringMode = 0;
    EXPECT_EQ(CMainFrameState::PulseOutputVariableToCode(0), -1);
    EXPECT_EQ(CMainFrameState::AlarmOutputVariableToCode(0), -1);
}

TEST_F(SetupDecoderIoTest, DigitalOutputsAndAlarmsOfOtherModels)
{
    Select("KDX 9200", "W00A00001", "2.00");
    // The short form without a mode letter: variable, threshold and delay. Hexadecimal 20 is 32
    // and is stored as variable 19.
    Keys expected = {{"Var Digital 4", "19"}, {"Set DU Digital 4", "0012"}, {"Set C Digital 4", "50"},
                     {"Delay Digital 4", "003"}};
    EXPECT_EQ(Velmoro("WB4=20,0012.50,003;"), expected);

    // An E item carries two thresholds, and their order is easy to mix up: the first, 080.00, goes
    // to the "NEW" keys and the second, 120.00, to the plain ones.
    expected = {{"Var Digital 5", "7"},         {"Mode Digital 5", "3"},        {"Set DU Digital 5", "120"},
                {"Set C Digital 5", "00"},     {"Set DU NEW Digital 5", "080"}, {"Set C NEW Digital 5", "00"},
                {"Hyst Digital 5", "005"},     {"Delay Digital 5", "010"}};
    EXPECT_EQ(Velmoro("WA9=08,E,080.00,120.00,005,010;"), expected);

    Keys k = Velmoro("WA1=08,I,1,2,3,4;");
    EXPECT_EQ(k["Mode Digital 1"], "2");
    k = Velmoro("WA1=08,H,0050.25,002,003;");
    EXPECT_EQ(k["Mode Digital 1"], "0");
    EXPECT_EQ(k["Set DU Digital 1"], "0050");
    EXPECT_EQ(k["Hyst Digital 1"], "002");
    EXPECT_EQ(k["Delay Digital 1"], "003");
    // An unknown mode letter writes no mode key, so a reader of the file finds none rather than a
    // wrong one.
    k = Velmoro("WA1=08,Q,1.5,2,3;");
    EXPECT_EQ(k.count("Mode Digital 1"), 0u);

    // With an eight-output module, I and E move up by one.
    g_pInstrument->m_ioModules.Add(2, 1, 2, 1);
    EXPECT_EQ(Velmoro("WA1=08,I,1,2,3,4;")["Mode Digital 1"], "3");
    EXPECT_EQ(Velmoro("WA1=08,E,1,2,3,4;")["Mode Digital 1"], "4");
    // The releases below are checked without the module, so it has to go before them.
    g_pInstrument->m_ioModules.RemoveAll();

    // A KDX 9200 from 3.01 cuts the integer part of the plain threshold.
    Select("KDX 9200", "W00A00001", "3.01");
    // Of the four digits only the middle two stay: 0050 becomes 05, and in the E item 0120 becomes
    // 12. The "NEW" threshold of the same item keeps all four, 0080.
    k = Velmoro("WB1=08,L,0050.25,002,003;");
    EXPECT_EQ(k["Set DU Digital 2"], "05");
    k = Velmoro("WB1=08,E,0080.00,0120.00,005,010;");
    EXPECT_EQ(k["Set DU Digital 2"], "12");
    EXPECT_EQ(k["Set DU NEW Digital 2"], "0080");
}

TEST_F(SetupDecoderIoTest, HarmonicComponentsOfAlarmsAndSetPoints)
{
    // The letter is the eleventh character of the release, after six blanks. With C, variable 134
    // is split into a component and a variable in a section of its own, and the output itself
    // stores only code 101.
    Select("", "W00H00001", "2.00      C");
    IniMap ini = DecodeAndRead("WB1=134,H,1.0,2,3;");
    EXPECT_EQ(Key(ini, "InOutHarm_DigitalOut2_Var2", "Component"), "0");
    EXPECT_EQ(Key(ini, "InOutHarm_DigitalOut2_Var2", "Variable"), "201");
    EXPECT_EQ(Key(ini, "VELMORO", "Var Digital 2"), "101");

    std::remove(korvane::test::ProfilePath().c_str());
    // Set-points use the same split, but their section and key names start with "SetPoint". The
    // last digit of the register is the number: 25 is set-point 5 and 21 is set-point 1.
    ini = DecodeAndRead("W25=264,0001.00,1,2;W21=133,1.0,1,2;");
    EXPECT_EQ(Key(ini, "SetPoint InOutHarm_DigitalOut5_Var7", "Component"), "49");
    EXPECT_EQ(Key(ini, "SetPoint InOutHarm_DigitalOut5_Var7", "Variable"), "750");
    EXPECT_EQ(Key(ini, "VELMORO", "SetPoint Var Digital 5"), "106");
    EXPECT_EQ(Key(ini, "VELMORO", "SetPoint Var Digital 1"), "-1"); // 0x133 = 307 names nothing

    // With A in place of C the same item names no known variable: no harmonic section appears and
    // the output stores -1.
    Select("", "W00H00001", "2.00      A");
    std::remove(korvane::test::ProfilePath().c_str());
    ini = DecodeAndRead("WB1=134,H,1.0,2,3;");
    EXPECT_EQ(ini.count("InOutHarm_DigitalOut2_Var2"), 0u);
    EXPECT_EQ(Key(ini, "VELMORO", "Var Digital 2"), "-1");
}

TEST_F(SetupDecoderIoTest, SetPoints)
{
    Select("KDX 9200", "W00A00001", "3.01");
    // The last digit of the register is hexadecimal, so 2A is set-point 10. Variable 0B is 11 and
    // is stored as 10. Release 3.01 cuts the threshold 0050 to 05, while 3.00 below keeps it
    // whole.
    Keys expected = {{"SetPoint Var Digital 10", "10"},     {"SetPoint Mode Digital 10", "0"},
                     {"SetPoint Set DU Digital 10", "05"},  {"SetPoint Set C Digital 10", "25"},
                     {"SetPoint Hyst Digital 10", "002"},   {"SetPoint Delay Digital 10", "003"}};
    EXPECT_EQ(Velmoro("W2A=0B,0050.25,002,003;"), expected);
    Select("KDX 9200", "W00A00001", "3.00");
    EXPECT_EQ(Velmoro("W21=0B,0050.25,002,003;")["SetPoint Set DU Digital 1"], "0050");
}

TEST_F(SetupDecoderIoTest, ModelConditionsOfTheRouting)
{
    // 0xAA and 0xBA..0xBC only on a KDX 9300, 7300 or 7140S.
    Select("KDX 520", "P00I00001", "2.00");
    // On a KDX 520 all three items must leave the file without a single key.
    IniMap ini = DecodeAndRead("WAA=08,H,1.0,2,3;WBA=08,H,1.0,2,3;WBC=08,H,1.0,2,3;");
    EXPECT_TRUE(ini.empty());
    Select("KDX 7300", "Z00H00001", "2.00");
    // The output numbers do not follow the registers evenly: AA is output 1, BA output 2, BB
    // output 4 and BC output 6.
    Keys k = Velmoro("WAA=08,H,1.0,2,3;WBA=08,L,1.0,2,3;WBB=08,L,1.0,2,3;WBC=08,L,1.0,2,3;");
    EXPECT_EQ(k["Mode Digital 1"], "0");
    EXPECT_EQ(k["Mode Digital 2"], "1");
    EXPECT_EQ(k["Mode Digital 4"], "1");
    EXPECT_EQ(k["Mode Digital 6"], "1");

    // 0xA9 on a KDX 7110 goes whole to the min/max/average saver.
    DecoderTestFrame& saver = frame;
    Select("KDX 7110", "Z00A00001", "2.00");
    // The file has to be gone first, since the test below that nothing was written would otherwise
    // see the keys of the KDX 7300.
    std::remove(korvane::test::ProfilePath().c_str());
    g_pInstrument->m_strSetupString = "WA9=01,0F,XX,2,0A1E,1,FF;";
    saver.DecodeSetupString();
    ASSERT_EQ(saver.astrSaved.size(), 1u);
    EXPECT_EQ(saver.astrSaved[0], "MMAVG 01,0F,XX,2,0A1E,1,FF");
    EXPECT_TRUE(ReadIniWithPython().empty());
    // On other models the same register is an ordinary alarm for output 5, so the number of saved
    // texts must stay at 1.
    Select("KDX 9200", "W00A00001", "4.00");
    g_pInstrument->m_strSetupString = "WA9=08,H,1.0,2,3;";
    saver.DecodeSetupString();
    EXPECT_EQ(saver.astrSaved.size(), 1u);
    EXPECT_EQ(Key(ReadIniWithPython(), "VELMORO", "Mode Digital 5"), "0");
}

TEST_F(SetupDecoderIoTest, CountersAndTheirCaptionChoice)
{
    frame.m_nPollPeriodMs = 1000;
    Select("", "F00100001", "1.00"); // RZV 430
    // The file holds the opposite of the register: 1 is written as "Monodirectional" 0, while the
    // record keeps the 1.
    IniMap ini = DecodeAndRead("WAB=1;");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "Monodirectional"), "0");
    EXPECT_EQ(g_pInstrument->m_nCounterDirection, 1);
    // Counts the rescales: one for each AB or AC item decoded so far, which gives 4 after the two
    // counter settings below.
    EXPECT_EQ(frame.nRescale, 1);
    ini = DecodeAndRead("WAB=0;");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "Monodirectional"), "1");
    EXPECT_EQ(g_pInstrument->m_nCounterDirection, 0);

    Select("HVL 7100", "D00A00001", "3.00");
    // The record gets the real count, 6 or 4, but the file only a choice between them, 1 or 0.
    ini = DecodeAndRead("WAC=06;");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "Nr. counters"), "1");
    EXPECT_EQ(g_pInstrument->m_nCounterCount, 6);
    ini = DecodeAndRead("WAC=04;");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "Nr. counters"), "0");
    EXPECT_EQ(g_pInstrument->m_nCounterCount, 4);
    EXPECT_EQ(frame.nRescale, 4);

    // On an HVL 7100 the resolution in the C0 item is written for both counters, so a C1 item with
    // only a variable adds no resolution key.
    Keys expected = {{"Counter Var 1", "27"}, {"Counter Resolution 1", "1"}, {"Counter Resolution 2", "1"}};
    EXPECT_EQ(Velmoro("WC0=30,3;"), expected);
    EXPECT_EQ(Velmoro("WC1=31;"), (Keys {{"Counter Var 2", "28"}}));

    Select("KDX 50", "Q00A00001", "1.00");
    g_pInstrument->m_nWiringMode = 0;
    // On a KDX 50 the resolution comes from the third field: 0100.00 gives 1 and 0010.00 gives 0.
    // The shorter 10.00 writes no resolution.
    expected = {{"Counter Var 1", "68"}, {"Counter Resolution 1", "1"}};
    EXPECT_EQ(Velmoro("WC0=00,1,0100.00;"), expected);
    EXPECT_EQ(Velmoro("WC0=00,0,0010.00;")["Counter Resolution 1"], "0");
    EXPECT_EQ(Velmoro("WC0=00,0,10.00;").count("Counter Resolution 1"), 0u);
    EXPECT_TRUE(Velmoro("WC1=31,2;").empty()); // other models ignore 0xC1
    EXPECT_TRUE(Velmoro("WAB=1;").empty());    // and 0xAB

    Select("RZV 6040", "D00I00001", "1.00");
    // On an RZV 6040 each counter has its own resolution, so unlike on the HVL 7100 a C0 item
    // leaves counter 2 alone. The field is stored two lower: 2 gives 0 and 3 gives 1.
    expected = {{"Counter Var 2", "28"}, {"Counter Resolution 2", "0"}};
    EXPECT_EQ(Velmoro("WC1=31,2;"), expected);
    expected = {{"Counter Var 1", "27"}, {"Counter Resolution 1", "1"}};
    EXPECT_EQ(Velmoro("WC0=30,3;"), expected);
}

TEST_F(SetupDecoderIoTest, OptionsAndRecordSettings)
{
    Select("KDX 50", "Q00A00001", "1.00");
    struct Case {
        const char* item;
        const char* key;
        const char* value;
    };
    // Several values are changed on the way: a one-digit DB is padded to "07", DC is inverted, and
    // DD is stored one lower on this model.
    const Case cases[] = {
        {"WDB=7;", "KDX500New_CurrFS", "07"},  {"WDB=100;", "KDX500New_CurrFS", "100"},
        {"WDB=25;", "KDX500New_CurrFS", "25"}, {"WDC=1;", "EnCounterMode", "0"},
        {"WDD=2;", "ClampsMode", "1"},         {"WDE=3;", "Language", "3"},
        {"WDF=1;", "ClampsCheck", "1"},        {"WDB=x;", "KDX500New_CurrFS", "<none>"},
    };
    for (const Case& c : cases) {
        // Four rows share one key, so a value left by an earlier row could hide an item that
        // writes nothing.
        std::remove(korvane::test::ProfilePath().c_str());
        EXPECT_EQ(Key(DecodeAndRead(c.item), "PROGR INSTR", c.key), c.value) << c.item;
    }
    Select("KDX 9300", "W00H00001", "2.00");
    // The same item as in the table, but a KDX 9300 stores the 2 unchanged.
    EXPECT_EQ(Key(DecodeAndRead("WDD=2;"), "PROGR INSTR", "ClampsMode"), "2");
    EXPECT_EQ(Velmoro("WC5=0300;"), (Keys {{"FS_Leackage", "0300"}}));

    // Starting from 1 shows that the item really replaces the value. D7 checks the other case,
    // where text that is no number gives 0.
    g_pInstrument->m_nSetupRegD6 = 1;
    Decode("WD6=5;WD7=x;WD8=12;");
    EXPECT_EQ(g_pInstrument->m_nSetupRegD6, 5);
    EXPECT_EQ(g_pInstrument->m_nSetupRegD7, 0);
    EXPECT_EQ(g_pInstrument->m_nDateFormat, 0); // two characters: nothing
    // Three characters with a comma in the middle are accepted: the first is the date format, the
    // last the time format.
    Decode("WD8=1,2;");
    EXPECT_EQ(g_pInstrument->m_nDateFormat, 1);
    EXPECT_EQ(g_pInstrument->m_nTimeFormat, 2);
    // Both formats are in the global record, so they are set back for the tests that follow.
    g_pInstrument->m_nDateFormat = g_pInstrument->m_nTimeFormat = 0;
}

TEST_F(SetupDecoderIoTest, LongNumericFieldsInEveryHandler)
{
    // Forty digits are far beyond a 64-bit integer, in decimal as in hexadecimal, and the negative
    // text tests the other end of the range.
    const std::string big(40, '9');
    const std::string hex(40, 'F');
    const std::string neg = "-" + std::string(40, '9');
    // Many registers are handled differently by model and release, so the same text is run through
    // several of them to reach more of the handlers.
    const char* const models[][3] = {
        {"KDX 50", "Q00A00001", "1.00"}, {"KDX 9200", "W00A00001", "3.01"}, {"HVL 7100", "D00A00001", "3.00"},
        {"RZV 6040", "D00I00001", "1.00"}, {"", "W00H00001", "2.00      C"}, {"HVL 2400", "", "1.20"},
    };
    for (const auto& m : models) {
        Select(m[0], m[1], m[2]);
        std::string text;
        // 26 registers with three kinds of field make 78 items, all decoded in one call per model.
        // Each item has five fields, the third with a point, so that handlers which split at
        // commas or at the point get a long number in every part.
        for (const char* reg : {"21", "A0", "A1", "A2", "A3", "A9", "AA", "AB", "AC", "C0", "C1", "C5", "D6", "D8",
                                "DB", "DC", "DD", "DE", "DF", "80", "82", "89", "9C", "DA", "90", "92"}) {
            for (const std::string& f : {big, hex, neg})
                text += std::string("W") + reg + "=" + f + "," + f + "," + f + "." + f + "," + f + "," + f + ";";
        }
        Decode(text.c_str());
    }
    SUCCEED(); // the sanitizers judge this one
}
