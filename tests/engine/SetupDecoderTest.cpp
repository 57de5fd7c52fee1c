// The setup decoder's frame and its general, input, transformer and wiring
// registers, read back from the settings file with Python's configparser.
#include "SetupDecoderSupport.h"
#include "engine/SetupDecoder.h"
#include "engine/SetupFields.h"
#include "link/CaptureLog.h"

namespace {

// Decodes short register texts and checks the places where results land: the settings file,
// members of the global instrument and the calls the test frame records. The frame belongs to the
// fixture and is new for each test, but the instrument is shared, so several tests put back
// members they set. SetUp deletes the file, while decodes within one test add to it, so a check
// for a missing key often needs a deletion first. Key tells a missing key from one written empty.
class SetupDecoderTest : public SetupDecoderTestBase {};

} // namespace

// Each row fixes one rule of the loop that cuts the text at ";". W84 serves as a marker: if Logic
// is stored, decoding got past the item before it.
TEST_F(SetupDecoderTest, ItemLoopSlicesNamesAndValues)
{
    struct Case {
        const char* text;
        const char* baud;   // [PROGR INSTR] Baud
        const char* logic;  // [COM] Logic
    };
    // Baud is stored as a position in the list of rates: 9600 gives 5, 300 gives 0. In the last
    // row W84 has no value, so Logic is written empty, which is not the same as missing.
    const Case cases[] = {
        {"W80=9600,N;;W84=5;", "5", "<none>"}, // decoding stops at the empty item
        {"WZZ=1;W84=5;", "<none>", "5"},       // a name that is no number is skipped
        {"W96=1;W84=5;", "<none>", "5"},       // a register without handler is skipped
        {"W20=1;WF3=1;W84=5", "<none>", "5"},  // outside 0x21..0xF2, no final ";"
        {"w84=7;", "<none>", "7"},             // lower-case name
        {"R84=8;", "<none>", "8"},             // character 0 is not examined
        {"W84=12=3;", "<none>", "12"},         // the value ends at a second "="
        {"W84;W80=300,E;", "0", ""},           // no "=": empty value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Without this, Baud or Logic of the row before would still be in the file where the next
        // row expects no key.
        std::remove(korvane::test::ProfilePath().c_str());
        IniMap ini = DecodeAndRead(c.text);
        EXPECT_EQ(Key(ini, "PROGR INSTR", "Baud"), c.baud);
        EXPECT_EQ(Key(ini, "COM", "Logic"), c.logic);
    }
}

TEST_F(SetupDecoderTest, StoredTextAndSecondRun)
{
    Select("KDX 9200", "W00A00001", "2.00");
    g_pInstrument->m_nWiringMode = 2;
    Decode("W84=5;");
    // The decoder puts a ";" in front of the text it stores. An empty item ends the decoding, so
    // this text yields nothing when it is decoded again, as the second run below shows.
    EXPECT_EQ(g_pInstrument->m_strSetupString, ";W84=5;");
    EXPECT_EQ(g_pInstrument->m_strLogicAddress, "5");
    ASSERT_EQ(frame.astrStatus.size(), 1u);
    // Field 3 of list 96 names wiring mode 2.
    EXPECT_EQ(frame.astrStatus[0], "W00A00001|KDX 9200|3-phase 3-wire 2 CT");

    std::remove(korvane::test::ProfilePath().c_str());
    frame.DecodeSetupString(); // the stored text decodes nothing
    EXPECT_EQ(access(korvane::test::ProfilePath().c_str(), F_OK), -1);
    // The status bar is still refreshed on such a run; an empty text, below, skips even that.
    EXPECT_EQ(frame.astrStatus.size(), 2u);

    g_pInstrument->m_strSetupString.Empty();
    frame.DecodeSetupString(); // an empty text touches nothing
    EXPECT_EQ(frame.astrStatus.size(), 2u);
    EXPECT_EQ(access(korvane::test::ProfilePath().c_str(), F_OK), -1);
}

TEST_F(SetupDecoderTest, StatusBarUsesTypeNameAndOwnWiringList)
{
    Select("KDX 7300", "Z00H00001", "2.00");
    g_pInstrument->m_strTypeName = "KDX 7300 Pro";
    // The first character is the separator, so mode 1 picks the second entry, b. The KDX 7300
    // takes its wiring names from this list, where the KDX 9200 above used list 96.
    SetLangString(105, ",a,b,c");
    g_pInstrument->m_nWiringMode = 1;
    Decode("W84=1;");
    ASSERT_EQ(frame.astrStatus.size(), 1u);
    EXPECT_EQ(frame.astrStatus[0], "Z00H00001|KDX 7300 Pro|b");
    // The instrument is shared; a type name left here would replace the model name in later status
    // texts.
    g_pInstrument->m_strTypeName.Empty();
}

TEST_F(SetupDecoderTest, FixedRecordOfKdx500From300)
{
    Select("KDX 500", "P00A00001", "3.00");
    // Slices at 0, 11, 13, 16, 21, 30, 33, 46, 64, 83, 96, 114, 133, 143.
    std::string rec(145, '-');
    // Each text replaces as many characters as it has, so the length stays at 145 and the later
    // slices do not move.
    auto put = [&rec](int at, const std::string& s) { rec.replace(at, s.size(), s); };
    put(0, "19200,E   ");
    put(11, "6");
    put(13, "XX");
    put(16, "0100");
    put(21, "00000230");
    put(30, "15");
    put(33, "000000000000");
    put(46, "00000000000000000");
    put(64, "000000000000000000");
    put(83, "000000000000");
    put(96, "00000000000000000");
    put(114, "000000000000000000");
    put(133, "0000000000");
    put(143, "05");
    ASSERT_EQ(rec.size(), 145u);
    std::string copy = rec;
    IniMap ini = DecodeAndRead(copy.c_str());
    EXPECT_EQ(Key(ini, "COM", "Logic"), "<none>");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "Baud"), "6");
    // The 6 at position 11 is stored as 2, just as W82=6 is in GeneralRegistersGolden.
    EXPECT_EQ(Key(ini, "PROGR INSTR", "Power Digits"), "2");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "CT Ratio"), "0100");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "VT Ratio"), "00000230");
    // 0xD0 is carried into the text and skipped; the stored text is the items.
    const CString& stored = g_pInstrument->m_strSetupString;
    // The slices have become named items: the ten characters from 0 follow W80=, padding included,
    // and W82 comes next.
    EXPECT_EQ(stored.Left(20), ";W80=19200,E   ;W82=");
    EXPECT_LT(stored.Find("W84="), 0);
    // The slices at 133 and 143 touch without a dash between them, yet come out as two items.
    EXPECT_GE(stored.Find("WD0=0000000000;WDB=05;"), 0);

    // Other models keep the text.
    Select("KDX 500", "P00A00001", "2.90");
    CString text = rec.c_str();
    // With a release below 3.00 the record is not converted and must come back unchanged.
    FixedSetupRecordToNative(text);
    EXPECT_EQ(text, CString(rec.c_str()));
}

TEST_F(SetupDecoderTest, SerialPortsFollowTheLinkedPort)
{
    struct Case {
        const char* text;
        BOOL hasCom2;
        const char* baud;
        const char* parity;
        const char* baud2;
        const char* parity2;
        int frameBaud, frameParity;
    };
    // hasCom2 decides which port carries the link. W80 changes the frame's rate and parity without
    // a second port, W81 with one; the item of the other port is stored but leaves the frame at 3
    // and 2. 14400 and an empty rate both give index 5, the one 9600 has.
    const Case cases[] = {
        {"W80=19200,E", 0, "6", "1", "<none>", "<none>", 6, 1},
        {"W80=19200,E", 1, "6", "1", "<none>", "<none>", 3, 2},
        {"W81=4800,N", 1, "<none>", "<none>", "4", "0", 4, 0},
        {"W81=4800,N", 0, "<none>", "<none>", "4", "0", 3, 2},
        {"W80=14400,O", 0, "5", "2", "<none>", "<none>", 5, 2},
        {"W80=115200,Q", 0, "9", "<none>", "<none>", "<none>", 9, 2}, // no parity index for Q
        {"W80=,", 0, "5", "<none>", "<none>", "<none>", 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::remove(korvane::test::ProfilePath().c_str());
        g_pInstrument->m_bHasCom2 = c.hasCom2;
        // Known starting values tell a changed frame from an untouched one: 19200,E must turn 3
        // and 2 into 6 and 1.
        frame.m_nBaudIndex = 3;
        frame.m_nParity = 2;
        IniMap ini = DecodeAndRead(c.text);
        EXPECT_EQ(Key(ini, "PROGR INSTR", "Baud"), c.baud);
        EXPECT_EQ(Key(ini, "PROGR INSTR", "Parity"), c.parity);
        EXPECT_EQ(Key(ini, "PROGR INSTR", "Baud_COM2"), c.baud2);
        EXPECT_EQ(Key(ini, "PROGR INSTR", "Parity_COM2"), c.parity2);
        EXPECT_EQ(frame.m_nBaudIndex, c.frameBaud);
        EXPECT_EQ(frame.m_nParity, c.frameParity);
        // The link's own settings keys are never written by the decoder.
        EXPECT_EQ(Key(ini, "COM", "Baud"), "<none>");
    }
    // A 1 left in the shared instrument would make later tests treat W81 as the link's port.
    g_pInstrument->m_bHasCom2 = 0;
}

TEST_F(SetupDecoderTest, GeneralRegistersGolden)
{
    Select("KDX 9200", "W00A00001", "2.00");
    IniMap ini = DecodeAndRead("W82=6;W89=05/11/23,14:07:09,3;W9B=030;W9C=1,50.25;");
    // The whole section is compared, so an extra key fails as well. Power digits 6 are stored as 2
    // and week day 3 as 2, while the light time 030 keeps its zero.
    const std::map<std::string, std::string> expected = {
        {"Power Digits", "2"}, {"Year", "05"}, {"Month", "11"}, {"Day", "23"}, {"Hour", "14"},
        {"Minutes", "07"}, {"Seconds", "09"}, {"Week Day", "2"}, {"Light On Time", "030"},
        {"SyncMode", "1"}, {"SyncLeft", "50"}, {"SyncRight", "25"},
    };
    EXPECT_EQ(ini["PROGR INSTR"], expected);

    Select("KDX 8400");
    ini = DecodeAndRead("W89=05/11/23,14:07:09,3;W9C=1,5025;");
    // The KDX 8400 stores the week day as sent, where the KDX 9200 above stores one less.
    EXPECT_EQ(Key(ini, "PROGR INSTR", "Week Day"), "3");
    // This field has no point and is cut after two characters: 5025 gives 50 and 25.
    EXPECT_EQ(Key(ini, "PROGR INSTR", "SyncLeft"), "50");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "SyncRight"), "25");

    // Missing clock parts are written empty.
    ini = DecodeAndRead("W89=05/11;");
    // The decode before left 23 and 14 in the file. Empty text here shows that both keys were
    // overwritten, not skipped.
    EXPECT_EQ(Key(ini, "PROGR INSTR", "Day"), "");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "Hour"), "");
}

TEST_F(SetupDecoderTest, SynchronisationRules)
{
    struct Case {
        const char* model;
        const char* serial;
        const char* release;
        const char* field;
        const char* left;
        const char* right;
    };
    // The rule decides where the field is cut. Rule a takes three characters, so 1234 gives 123
    // and 4. Rule b reads 120.50 and 12050 alike as 120 and 50, and 50.25 as 50 and 25. A field
    // too short to cut goes to the left key, and the right one is written empty.
    const Case cases[] = {
        {"KDX 526", "R00I00001", "2.00", "1234", "123", "4"},          // rule a
        {"KDX 526", "R00I00001", "1.90", "12.34", "12", "34"},         // rule c
        {"KDX 7110", "Z00A00001", "1.00    M", "120.50", "120", "50"}, // rule b, above 100
        {"KDX 7110", "Z00A00001", "1.00    M", "12050", "120", "50"},
        {"KDX 7110", "Z00A00001", "1.00    M", "50.25", "50", "25"},   // rule b, 100 or less
        {"KDX 50", "Q00A00001", "1.00", "5", "5", ""},                  // short field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.field);
        Select(c.model, c.serial, c.release);
        if (std::string(c.model) == "KDX 7110") {
            // The KDX 7110 rows count on the suffix letter in the release. If the table's text did
            // not have it in the right place, the test would stop here instead of checking another
            // rule.
            ASSERT_TRUE(g_pInstrument->HasReleaseSuffixMFWH());
        }
        IniMap ini = DecodeAndRead((std::string("W9C=0,") + c.field + ";").c_str());
        EXPECT_EQ(Key(ini, "PROGR INSTR", "SyncLeft"), c.left);
        EXPECT_EQ(Key(ini, "PROGR INSTR", "SyncRight"), c.right);
    }
}

TEST_F(SetupDecoderTest, SmallMeterOutputsAndWiring)
{
    Select("KDX 40", "R00A00001", "1.00");
    // Codes are queued during a read sequence only, so the test switches one on by hand.
    frame.m_bPendingActive = TRUE;
    g_pInstrument->m_bConnected = 0;
    frame.m_pCommandPanel = FakeDialog<CCommandPanel>();
    // The first digit is the number of outputs, the second the wiring: 2 gives two modules, and 1
    // the second wiring of the KDX 40, which is mode 7 and is stored as position 1.
    IniMap ini = DecodeAndRead("W7F=2100;");
    EXPECT_EQ(g_pInstrument->m_nWiringMode, 7);
    EXPECT_EQ(Key(ini, "PROGR INSTR", "WiringMode"), "1");
    EXPECT_EQ(g_pInstrument->m_ioModules.m_nCount, 2);
    EXPECT_EQ(g_pInstrument->m_strOutputs, "YES");
    EXPECT_EQ(Key(ini, "VELMORO", "Outputs"), std::string(g_pInstrument->m_ioModules.BuildSummary().Trim()));
    // Two outputs queue 120 and then 118; 0 marks the end of the list.
    EXPECT_EQ(frame.m_anPendingCodes[0], 120);
    EXPECT_EQ(frame.m_anPendingCodes[1], 118);
    EXPECT_EQ(frame.m_anPendingCodes[2], 0);
    EXPECT_EQ(frame.nPanelUpdates, 1);

    // Three characters: nothing at all.
    frame.ClearPendingCodes();
    std::remove(korvane::test::ProfilePath().c_str());
    // Mode 3 results from none of the items in this test, so a change would show.
    g_pInstrument->m_nWiringMode = 3;
    ini = DecodeAndRead("W7F=210;");
    EXPECT_EQ(g_pInstrument->m_nWiringMode, 3);
    EXPECT_TRUE(ini.empty());
    EXPECT_EQ(frame.m_anPendingCodes[0], 0);

    // Three outputs and counter 1; first wiring of the KDX 40 is 6.
    ini = DecodeAndRead("W7F=3001;");
    EXPECT_EQ(g_pInstrument->m_nWiringMode, 6);
    EXPECT_EQ(Key(ini, "PROGR INSTR", "WiringMode"), "0");
    // The third output puts 122 before the two codes seen above, and the 1 in the last place adds
    // 126 for the counter after them.
    const int expected[] = {122, 120, 118, 126, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(frame.m_anPendingCodes[i], expected[i]) << i;

    // Outside a read sequence only the wiring changes; a KDX 58X is always 0.
    frame.ClearPendingCodes();
    frame.m_bPendingActive = FALSE;
    Select("KDX 58X", "J00A00001", "1.00");
    ini = DecodeAndRead("W7F=1100;");
    EXPECT_EQ(g_pInstrument->m_nWiringMode, 0);
    EXPECT_EQ(frame.m_anPendingCodes[0], 0);

    // Not a small meter: nothing.
    Select("KDX 9200", "W00A00001", "2.00");
    g_pInstrument->m_nWiringMode = 4;
    Decode("W7F=1100;");
    EXPECT_EQ(g_pInstrument->m_nWiringMode, 4);
    frame.m_pCommandPanel = nullptr;
    // The modules sit in the shared instrument and are not removed with the frame.
    g_pInstrument->m_ioModules.RemoveAll();
}

TEST_F(SetupDecoderTest, PhaseMapRescalesAtOneSecondPolling)
{
    Select("HVL 2400", "", "1.20");
    frame.m_pProgrInstrDlg = FakeDialog<CProgrInstrDlg>();
    // The poll period belongs to the rule under test: the same item rescales the view at 1000 ms
    // but not at 2000 ms.
    frame.m_nPollPeriodMs = 1000;
    Decode("W83=123123123123,1;");
    EXPECT_EQ(g_pInstrument->m_strPhaseMap, "123123123123");
    EXPECT_EQ(g_pInstrument->m_nPhaseMapMode, 1);
    EXPECT_EQ(frame.nRescale, 1);
    EXPECT_EQ(frame.nModeControls, 1);

    frame.m_nPollPeriodMs = 2000;
    Decode("W83=123123123123,2;");
    // The new mode is stored at the slower poll too; only the rescaling is left out, so the count
    // stays at 1.
    EXPECT_EQ(g_pInstrument->m_nPhaseMapMode, 2);
    EXPECT_EQ(frame.nRescale, 1);

    // Back to one second, so that an unchanged count below means an ignored item and not a slow
    // poll.
    frame.m_nPollPeriodMs = 1000;
    Decode("W83=1231231231,2;"); // 13 characters: nothing
    EXPECT_EQ(frame.nRescale, 1);
    Select("KDX 9200", "W00A00001", "2.00");
    Decode("W83=123123123123,1;"); // another model: nothing
    EXPECT_EQ(frame.nRescale, 1);
    frame.m_pProgrInstrDlg = nullptr;
}

TEST_F(SetupDecoderTest, InputsOfTheKdx9200And7110Group)
{
    Select("KDX 9300", "W00H00001", "2.00");
    // The parts are split at ":". In the third, xxx400015, three characters are passed over, then
    // 4000 is the range and 15 the output. The fourth works the same way for the current, and the
    // fifth holds the probe range.
    IniMap ini = DecodeAndRead("W90=01,x:y:xxx400015:xxx005020:xxx3000;");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "CurrInMode"), "1");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "Range_Volt"), "4000");
    // The list opens with its separator, so its fourth entry has position 3.
    EXPECT_EQ(Key(ini, "PROGR INSTR", "OutputV"), "3"); // 15 is entry 4 of ",01,05,10,15"
    EXPECT_EQ(Key(ini, "PROGR INSTR", "Range_Amp"), "0050");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "OutputA"), "3"); // 20
    EXPECT_EQ(Key(ini, "PROGR INSTR", "RangeA_Flex"), "2"); // 3000 in ",300,1000,3000"

    // Numbers in no entry leave the positions at 0; with memory type F the
    // probe list is the built-in ",700,3000".
    g_pInstrument->m_strMemoryTypes = "F";
    ini = DecodeAndRead("W90=02,x:y:xxx400099:xxx005077:xxx3000;");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "OutputV"), "0");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "OutputA"), "0");
    // 3000 moves from position 2 to 1, because the list for this memory type has one entry before
    // it instead of two.
    EXPECT_EQ(Key(ini, "PROGR INSTR", "RangeA_Flex"), "1");
    ini = DecodeAndRead("W90=02,x:y:xxx400099:xxx005077:xxx0700;");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "RangeA_Flex"), "0");
    // Left in the shared instrument, type F would change the probe list of later tests.
    g_pInstrument->m_strMemoryTypes.Empty();

    Select("KDX 7110", "Z00A00001", "1.00");
    // Ten characters count after the three that are passed over: 400, the point, 00, the
    // multiplier and 110. A k is stored as 1, a space, as in the next item, as 0.
    ini = DecodeAndRead("W92=03,a:b:xxx400.00k110;");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "VoltInMode"), "3");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "Primary Int"), "400");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "Primary Frac"), "00");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "MultPrim"), "1");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "Secondary"), "110");
    ini = DecodeAndRead("W92=03,a:b:xxx400.00 110;");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "MultPrim"), "0");
    // MultPrim from the decode before would still be in the file, and the check for a missing key
    // would fail.
    std::remove(korvane::test::ProfilePath().c_str());
    ini = DecodeAndRead("W92=03,a:b:xxx400.00;"); // shorter than ten: no MultPrim
    EXPECT_EQ(Key(ini, "PROGR INSTR", "MultPrim"), "<none>");
}

TEST_F(SetupDecoderTest, InputsOfOtherModels)
{
    Select("HVL 2400", "", "1.20");
    frame.m_pProgrInstrDlg = FakeDialog<CProgrInstrDlg>();
    // Twelve fields of five characters fill K-I1 to K-I12 as text. W92 holds a single value on
    // this model and goes to K-U.
    IniMap ini = DecodeAndRead("W90=1.000,2.000,3.000,4.000,5.000,6.000,7.000,8.000,9.000,10.00,11.00,12.00;W92=1.5;");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "K-I1"), "1.000");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "K-I12"), "12.00");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "K-U"), "1.5");
    EXPECT_EQ(frame.nModeControls, 1);
    frame.m_pProgrInstrDlg = nullptr;

    Select("KDX 9200", "W00A00001", "3.01");
    // With 3.01 register 9A has a key of its own beside the CT Ratio of register 90. With 3.00,
    // below, the same 9A item lands in CT Ratio instead.
    ini = DecodeAndRead("W9A=250;W90=0100;W92=00000230;");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "Clamps Ratio"), "250");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "CT Ratio"), "0100");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "VT Ratio"), "00000230");
    // Clamps Ratio was stored by the decode above and has to go before the test can show that 3.00
    // does not write it.
    std::remove(korvane::test::ProfilePath().c_str());
    Select("KDX 9200", "W00A00001", "3.00");
    ini = DecodeAndRead("W9A=250;");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "CT Ratio"), "250");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "Clamps Ratio"), "<none>");

    // Window option first; unit keys only with the KT option.
    g_pInstrument->m_strOptions = "WIN";
    // The option changes what W93 means: 60 becomes the window, and no unit key is written even
    // though the register is the same as in the unit test below.
    ini = DecodeAndRead("W93=60,5;");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "Window"), "60");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "KTV_Unit"), "<none>");
    g_pInstrument->m_strOptions.Empty();
    Select("KDX 7100", "", "2.60");
    // The two sides of the slash are unit and decimals: A/2 gives A and 2.
    ini = DecodeAndRead("W91=A/2;W93=V/1;");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "KTA_Unit"), "A");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "KTA_Decimal"), "2");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "KTV_Unit"), "V");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "KTV_Decimal"), "1");
}

TEST_F(SetupDecoderTest, WiringModeByFamily)
{
    struct Case {
        const char* model;
        const char* serial;
        const char* release;
        const char* code;
        // The mode set ahead of the decode; member is the mode expected in the instrument
        // afterwards and key the number expected in the file. The last two agree except in family
        // A, where mode 7 is stored as 2.
        int before;
        int member;
        int key;
    };
    // A code that selects no mode falls to 0 in family A (zz) but keeps the old mode in B, D, F
    // and G. Those rows therefore start from a mode other than 0, so that keeping it can be told
    // from a reset. In family E the release decides: code 2 is mode 2 with 1.02 and mode 6 with
    // 1.03.
    const Case cases[] = {
        {"KDX 9200", "W00A00001", "3.01", "1", 4, 7, 2},  // A
        {"KDX 9200", "W00A00001", "3.01", "3", 4, 1, 1},
        {"KDX 9200", "W00A00001", "3.01", "2", 4, 0, 0},
        {"KDX 9200", "W00A00001", "3.01", "zz", 4, 0, 0},
        {"KDX 7300", "Z00H00001", "2.00", "8", 3, 3, 3},  // B keeps
        {"KDX 7300", "Z00H00001", "2.00", "6", 0, 3, 3},
        {"KDX 9300", "W00H00001", "2.00", "A", 0, 9, 9},  // C
        {"KDX 7110", "Z00A00001", "2.00", "9", 0, 8, 8},
        {"KDX 8400", "T00A00001", "2.00", "2", 5, 5, 5},  // D keeps
        {"KDX 8400", "T00A00001", "2.00", "3", 5, 2, 2},
        {"KDX 520", "P00I00001", "1.02", "2", 0, 2, 2},   // E below 1.03
        {"KDX 520", "P00I00001", "1.03", "2", 0, 6, 6},
        {"KDX 526", "R00I00001", "1.00", "2", 0, 6, 6},
        {"", "I00Y00001", "1.00", "6", 0, 10, 10},        // F
        {"", "I00Y00001", "1.00", "2", 4, 4, 4},
        {"KDX 50", "Q00A00001", "1.00", "3", 0, 1, 1},    // G
        {"KDX 50", "Q00A00001", "1.00", "5", 6, 6, 6},
        {"KDX 50", "Q00A00001", "1.00", "", 6, 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.serial) + " " + c.release + " code " + c.code);
        Select(c.model, c.serial, c.release);
        g_pInstrument->m_nWiringMode = c.before;
        // The frame's count runs on through the loop, so each row compares with the value before
        // its own decode. The views are refreshed once for each WDA, even when the mode is kept.
        int views = frame.nViewUpdates;
        IniMap ini = DecodeAndRead((std::string("WDA=") + c.code + ";").c_str());
        EXPECT_EQ(g_pInstrument->m_nWiringMode, c.member);
        EXPECT_EQ(Key(ini, "PROGR INSTR", "WiringMode"), std::to_string(c.key));
        EXPECT_EQ(frame.nViewUpdates, views + 1);
        if (std::string(c.serial) == "I00Y00001") {
            // The model name is empty when these rows start; the decode itself fills it in.
            EXPECT_EQ(g_pInstrument->m_strModel, "KDX 507");
        }
    }
}

TEST_F(SetupDecoderTest, WiringModeExtraKeysOfFamilyC)
{
    Select("KDX 9300", "W00H00001", "2.00");
    // Code 8 selects mode 5, and two values follow: 230.00k is split into 230, 00 and 1 for the k,
    // 0.950I into 0, 950 and 0 for the I.
    IniMap ini = DecodeAndRead("WDA=8,230.00k,0.950I;");
    EXPECT_EQ(g_pInstrument->m_nWiringMode, 5);
    const std::map<std::string, std::string> expected = {
        {"VL1_Rms Int", "230"}, {"VL1_Rms Frac", "00"}, {"MultiplicVL1", "1"}, {"PF1 Int", "0"},
        {"PF1 Frac", "950"}, {"MultiplicPF1", "0"}, {"WiringMode", "5"},
    };
    EXPECT_EQ(ini["PROGR INSTR"], expected);

    std::remove(korvane::test::ProfilePath().c_str());
    // After code A the second field is not a voltage: it goes to Clamp FS, and CurrInMode is set
    // to 4 along with it. The leading zero makes no difference to the code.
    ini = DecodeAndRead("WDA=0A,1000;");
    EXPECT_EQ(g_pInstrument->m_nWiringMode, 9);
    EXPECT_EQ(Key(ini, "PROGR INSTR", "Clamp FS"), "1000");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "CurrInMode"), "4");

    // A KDX 7300 with code 8 keeps its wiring and writes no nominal keys.
    std::remove(korvane::test::ProfilePath().c_str());
    Select("KDX 7300", "Z00H00001", "2.00");
    ini = DecodeAndRead("WDA=8,230.00k,0.950I;");
    EXPECT_EQ(Key(ini, "PROGR INSTR", "VL1_Rms Int"), "<none>");

    // A code field of any length is read without overflow.
    Select("KDX 9300", "W00H00001", "2.00");
    // A start value other than the 7 expected below, so the check shows that a code field of 40
    // characters still set the mode.
    g_pInstrument->m_nWiringMode = 2;
    ini = DecodeAndRead("WDA=0000000000000000000000000000000000000001,x;WDA=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF;");
    EXPECT_EQ(g_pInstrument->m_nWiringMode, 7);
}

TEST_F(SetupDecoderTest, RefusedWriteIsLoggedAndDecodingGoesOn)
{
    // Gives the program a new temporary directory before capture is switched on, so the log read
    // below holds no older entries.
    setenv("KORVANE_PROGRAM_DIR", korvane::test::MakeTempDir("prog").c_str(), 1);
    g_bCaptureOn = TRUE;
    // The value of W84 contains line breaks. Written as it stands, it would open a [GENERAL]
    // section in the settings file, so the whole write is refused. W9B comes after it to show that
    // the loop carries on.
    Decode("W84=1\r\n[GENERAL]\r\nX=1;W9B=15;");
    g_bCaptureOn = FALSE;
    IniMap ini = ReadIniWithPython();
    EXPECT_EQ(Key(ini, "COM", "Logic"), "<none>");
    EXPECT_EQ(ini.count("GENERAL"), 0u);
    EXPECT_EQ(Key(ini, "PROGR INSTR", "Light On Time"), "15");
    EXPECT_NE(g_pInstrument->m_strLogicAddress.Find('1'), 0); // member left alone too
    // The refusal is not silent: the log must name the section and key that were not written.
    std::string log = korvane::test::ReadFileBytes(GetCaptureFilePath().c_str());
    EXPECT_NE(log.find("[COM] Logic"), std::string::npos) << log;
}

TEST(SetupFields, NumberReaders)
{
    // One text in two bases: decimal stops at the A and gives 1, hexadecimal takes it in and gives
    // 1 * 16 + 10 = 26.
    EXPECT_EQ(ReadLeadingDecimal("01A"), 1);
    EXPECT_EQ(ReadLeadingHex("01A"), 26);
    EXPECT_EQ(ReadLeadingHex(" 0FF,"), 255);
    EXPECT_EQ(ReadLeadingDecimal("-12x"), -12);
    // Text without a leading digit, even a lone minus sign, gives no value at all, which a caller
    // can tell from 0.
    EXPECT_FALSE(ReadLeadingDecimal("x1").has_value());
    EXPECT_FALSE(ReadLeadingHex("").has_value());
    EXPECT_FALSE(ReadLeadingHex("-").has_value());
    // Long numbers do not overflow: the result stays at 999999999 in either base, and at its
    // negative after a minus sign.
    EXPECT_EQ(ReadLeadingDecimal(CString('9', 40)), 999999999);
    EXPECT_EQ(ReadLeadingHex(CString('F', 40)), 999999999);
    EXPECT_EQ(ReadLeadingDecimal("-" + CString('9', 40)), -999999999);
    CString a, b;
    // The part after the second point is dropped. In the call below there is no point, and the
    // second output is emptied, so the 34 from this call does not survive.
    SplitValuePair("012.34.5", &a, &b);
    EXPECT_EQ(a, "012");
    EXPECT_EQ(b, "34");
    SplitValuePair("5", &a, &b);
    EXPECT_EQ(a, "5");
    EXPECT_EQ(b, "");
}

// The input-mode models report their inputs with the parts of each range
// after a ":" (the layout the Modbus read is turned into as well): the
// demo's KDX 9300 reports both inputs direct.
TEST_F(SetupDecoderTest, InputModeItemsAsTheInstrumentReportsThem)
{
    // The three characters passed over in each part are its number and a comma: 01,0001/01 gives
    // range 0001 and OutputV 0. 0700 is not in the list ",300,1000,3000", so RangeA_Flex is 0. In
    // 01,001.00k/100 the primary is 001 and 00, the k gives 1 and the secondary is 100.
    Select("KDX 9300", "W00H00001", "2.00");
    IniMap ini = DecodeAndRead("W90=00:00,0000/00:01,0001/01:02,0001/01:03,0700/00;"
                               "W92=00:00,000.00k/000:01,001.00k/100;W9C=0,50.00;");
    const char* const expected[][2] = {{"CurrInMode", "0"}, {"Range_Volt", "0001"}, {"OutputV", "0"},
        {"Range_Amp", "0001"}, {"OutputA", "0"}, {"RangeA_Flex", "0"}, {"VoltInMode", "0"}, {"Primary Int", "001"},
        {"Primary Frac", "00"}, {"MultPrim", "1"}, {"Secondary", "100"}, {"SyncMode", "0"}, {"SyncLeft", "50"},
        {"SyncRight", "00"}};
    for (const auto& e : expected)
        EXPECT_EQ(Key(ini, "PROGR INSTR", e[0]), e[1]) << e[0];
}

// The programming settings the row table names for a register are those its
// handler stores: on each model one of them is stored, the one named here is
// among them, and no setting it stores is left unnamed (a read without the
// register takes back every one).
TEST_F(SetupDecoderTest, RowTableNamesTheSettingsEachRegisterStores)
{
    // reg repeats the register number of the item, because DecodedSetupKeys is asked by number
    // alone and is told nothing of the model.
    struct Case {
        const char *model, *serial, *release, *item;
        int reg;
        const char *section, *key;
    };
    // Some registers come several times because they store other keys on other models: 90 fills
    // CurrInMode, K-I1 or CT Ratio. Each such branch needs a row of its own, or a key missing from
    // the table would go unseen.
    const Case cases[] = {
        {"KDX 9300", "W00H00001", "2.00", "W80=09600,N,8,1;", 0x80, "PROGR INSTR", "Baud"},
        {"KDX 526", "R00I00001", "2.00", "W81=4800,N;", 0x81, "PROGR INSTR", "Baud_COM2"},
        {"KDX 9300", "W00H00001", "2.00", "W82=5;", 0x82, "PROGR INSTR", "Power Digits"},
        {"KDX 9300", "W00H00001", "2.00", "W84=01;", 0x84, "COM", "Logic"},
        {"KDX 9300", "W00H00001", "2.00", "W90=00:00,0000/00:01,0001/01:02,0001/01:03,0700/00;", 0x90,
            "PROGR INSTR", "CurrInMode"},
        {"HVL 2400", "K00A00001", "1.11",
            "W90=0001,0002,0003,0004,0005,0006,0007,0008,0009,0010,0011,0012;", 0x90, "PROGR INSTR", "K-I1"},
        {"KDX 526", "R00I00001", "2.00", "W90=0100;", 0x90, "PROGR INSTR", "CT Ratio"},
        {"KDX 9300", "W00H00001", "2.00", "W92=00:00,000.00k/000:01,001.00k/100;", 0x92, "PROGR INSTR",
            "VoltInMode"},
        {"HVL 2400", "K00A00001", "1.11", "W92=0001;", 0x92, "PROGR INSTR", "K-U"},
        {"KDX 526", "R00I00001", "2.00", "W92=0001.000;", 0x92, "PROGR INSTR", "VT Ratio"},
        {"KDX 9200", "W00A00001", "3.01", "W9A=250;", 0x9A, "PROGR INSTR", "Clamps Ratio"},
        {"KDX 9200", "W00A00001", "3.00", "W9A=250;", 0x9A, "PROGR INSTR", "CT Ratio"},
        {"KDX 9300", "W00H00001", "2.00", "W98=15;", 0x98, "RAM SETUP", "IntegrationTime"},
        {"KDX 526", "R00I00001", "2.00", "W98=15;", 0x98, "PROGR INSTR", "Integration Time"},
        {"KDX 9300", "W00H00001", "2.00", "W9B=060;", 0x9B, "PROGR INSTR", "Light On Time"},
        {"KDX 9300", "W00H00001", "2.00", "W9C=0,50.00;", 0x9C, "PROGR INSTR", "SyncLeft"},
        {"RZV 430", "F00100001", "1.00", "WAB=01;", 0xAB, "PROGR INSTR", "Monodirectional"},
        {"HVL 7100", "D00A00001", "2.00", "WAC=06;", 0xAC, "PROGR INSTR", "Nr. counters"},
        {"KDX 9300", "W00H00001", "2.00", "WC5=0;", 0xC5, "VELMORO", "FS_Leackage"},
        {"KDX 9300", "W00H00001", "2.00", "WDA=04;", 0xDA, "PROGR INSTR", "WiringMode"},
        {"KDX 526", "R00I00001", "2.00", "WDB=01;", 0xDB, "PROGR INSTR", "KDX500New_CurrFS"},
        {"KDX 9300", "W00H00001", "2.00", "WDC=00;", 0xDC, "PROGR INSTR", "EnCounterMode"},
        {"KDX 9300", "W00H00001", "2.00", "WDE=00;", 0xDE, "PROGR INSTR", "Language"},
        {"KDX 9300", "W00H00001", "2.00", "W90=01,x:y:xxx400015:xxx005020:xxx3000;", 0x90, "PROGR INSTR",
            "Range_Amp"},
        {"KDX 7110", "Z00A00001", "1.00", "W92=03,a:b:xxx400.00k110;", 0x92, "PROGR INSTR", "Primary Int"},
        {"KDX 7100", "", "2.60", "W91=A/2;", 0x91, "PROGR INSTR", "KTA_Decimal"},
        {"KDX 7100", "", "2.60", "W93=V/1;", 0x93, "PROGR INSTR", "KTV_Decimal"},
        {"KDX 9300", "W00H00001", "2.00", "WDA=8,230.00k,0.950I;", 0xDA, "PROGR INSTR", "PF1 Frac"},
        {"KDX 9300", "W00H00001", "2.00", "WDA=0A,1000;", 0xDA, "PROGR INSTR", "Clamp FS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // A key left by the row before would be reported as unlisted by the loop at the end.
        std::remove(korvane::test::ProfilePath().c_str());
        Select(c.model, c.serial, c.release);
        IniMap ini = DecodeAndRead(c.item);
        const std::vector<SetupKey> keys = DecodedSetupKeys(c.reg);
        bool named = false, stored = false;
        for (const SetupKey& k : keys) {
            named = named || (std::string(k.section) == c.section && std::string(k.key) == c.key);
            // The table holds the keys of different models side by side, so one stored key is
            // enough here; the others may belong to another model.
            stored = stored || Key(ini, k.section, k.key) != "<none>";
        }
        EXPECT_TRUE(named) << c.key;
        EXPECT_TRUE(stored);
        EXPECT_NE(Key(ini, c.section, c.key), "<none>");
        // Now the other direction, from the file to the table. A handler that gains a key fails
        // here until the table names it, provided a row above makes it store that key.
        for (const auto& [section, values] : ini)
            for (const auto& value : values) {
                bool listed = false;
                for (const SetupKey& k : keys)
                    listed = listed || (std::string(k.section) == section && std::string(k.key) == value.first);
                EXPECT_TRUE(listed) << "[" << section << "] " << value.first;
            }
    }
    // The phase map, the clock (written only when the user sets it) and the
    // options kept in the instrument record name none.
    for (int reg : {0x83, 0x89, 0xD6, 0xD7, 0xD8, 0x20, 0x96})
        EXPECT_TRUE(DecodedSetupKeys(reg).empty()) << reg;
}
