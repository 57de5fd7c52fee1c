// Configuration answers and their field parsers; clock, counter and
// phase-map reads.
#include "DispatchTestFrame.h"
#include "link/LinkGlobals.h"
#include "engine/ConfigFields.h"
#include "state/ReportedValues.h"

namespace korvane::test {
namespace {

// Checks how configuration, type, counter, clock and phase-map answers turn into instrument fields
// and settings entries. A test either calls a field parser on a text or sends a payload through
// DispatchPayload to the command's handler, then reads the result back from g_pInstrument, the
// frame or the settings. Select sets the serial number, the release and, by its third argument,
// Modbus; the same command can be decoded differently for each, so it comes before the dispatch.
// Fields and settings last from one call to the next within a test, so many checks first put in a
// known value and depend on the order of the calls.
class ConfigTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        // At 5000 ms the common end of a dispatch does not redraw the view, as it would at 1000 or
        // 2000 ms.
        frame->m_nPollPeriodMs = 5000;
    }
};

TEST_F(ConfigTest, IoCodeFromTheOutputAndInputFields)
{
    Select("TXA000123", "2.15");
    // The code has fixed places: OA, OD, ID, a fourth that none of these texts fills, then SP. MC
    // adds a sixth place only when the text has it, so MC=02 alone gives five times 00 and then
    // 02.
    struct Case {
        const char* text;
        const char* code;
    } cases[] = {
        {"OA=01;OD=02;ID=04;SP=01", "01,02,04,00,01"},
        {"OA=01;OD=02;ID=04;SP=01;MC=02", "01,02,04,00,01,02"},
        {"MC=02", "00,00,00,00,00,02"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildIoCodeFromConfig(c.text), c.code) << c.text;
    // The loop ended on MC=02, so the modules are rebuilt from a fuller text before their summary
    // is compared with the stored entry.
    BuildIoCodeFromConfig("OA=01;OD=02;ID=04;SP=01");
    CString summary = g_pInstrument->m_ioModules.BuildSummary();
    EXPECT_EQ(GetProfileString("VELMORO", "Outputs", "<none>"), summary.Trim());
    EXPECT_NE(GetProfileString("VELMORO", "Outputs", ""), "None");
}

TEST_F(ConfigTest, MemorySizeTexts)
{
    // The number is looked up, not scaled: 4096 gives 4 MB, but 2000 and 0016 match no size and
    // give None. The unit text belongs to the entry found, hence "64 k" beside "32 kB".
    struct Case {
        const char* text;
        const char* size;
    } cases[] = {
        {"RAM=0512", "512 kB"}, {"RAM=64;", "64 k"}, {"RAM=0016", "None"}, {"RAM=2000", "None"},
        {"RAM=4096", "4 MB"},   {"RAM=0032", "32 kB"},
    };
    for (const Case& c : cases) {
        ParseRamField(c.text);
        EXPECT_EQ(g_pInstrument->m_strRamSize, c.size) << c.text;
        EXPECT_EQ(GetProfileString("VELMORO", "Ram", ""), c.size) << c.text;
    }
    // A text without a RAM field leaves the size alone; None is for a field whose value is not
    // matched.
    g_pInstrument->m_strRamSize = "kept";
    ParseRamField("OA=01");
    EXPECT_EQ(g_pInstrument->m_strRamSize, "kept");
}

TEST_F(ConfigTest, TextFieldsAndTheirDefaults)
{
    Select("TXA000123", "2.15");
    // X=1 holds none of the three fields. NM and CPU2R then fall back to a default, while CPU2
    // leaves its old value, which is why only that one is set beforehand.
    ParseNmField("X=1");
    ParseCpu2RField("X=1");
    g_pInstrument->m_strCpu2Options = "kept";
    ParseCpu2Field("X=1");
    EXPECT_EQ(g_pInstrument->m_strNmField, "0");
    EXPECT_EQ(g_pInstrument->m_strCpu2R, "NONE");
    EXPECT_EQ(g_pInstrument->m_strCpu2Options, "kept");

    const CString text = "CSDO=225;Memo=RD;CPU2=VDROP ;MODE=A,B;WCAS=12,34;NM=1;VER=1;PF=2";
    ParseCsdoField(text);
    ParseMemoField(text);
    ParseCpu2Field(text);
    ParseModeField(text);
    ParseWcasField(text);
    ParseNmField(text);
    ParseVerField(text);
    ParsePfField(text);
    EXPECT_EQ(g_pInstrument->m_strCsdo, "225");
    // Memo takes all that follows its key up to the end of the text, semicolons included, so the
    // later fields appear in it as well as in their own members.
    EXPECT_EQ(g_pInstrument->m_strMemoryTypes, "RD;CPU2=VDROP ;MODE=A,B;WCAS=12,34;NM=1;VER=1;PF=2");
    // The value ends at the semicolon, but the blank in front of it is kept.
    EXPECT_EQ(g_pInstrument->m_strCpu2Options, "VDROP ");
    EXPECT_EQ(g_pInstrument->m_strModeList, "A,B");
    // WCAS is split at its comma into two members, whereas MODE keeps "A,B" as one text.
    EXPECT_EQ(g_pInstrument->m_strWcasFirst, "12");
    EXPECT_EQ(g_pInstrument->m_strWcasSecond, "34");
    EXPECT_EQ(g_pInstrument->m_strNmField, "1");
    EXPECT_EQ(g_pInstrument->m_nVer, 1);
    EXPECT_EQ(g_pInstrument->m_nPf, 2);

    // Emptied so that the exact comparison below counts the additions: three mentions in two calls
    // must leave a single SPECT.
    g_pInstrument->m_strOptions.Empty();
    ParseSpectrumField("SPECTRUM;SPECTRUM");
    ParseSpectrumField("SPECTRUM");
    EXPECT_EQ(g_pInstrument->m_strOptions, "SPECT");
}

TEST_F(ConfigTest, ScaleFieldForms)
{
    Select("TXA000123", "2.15"); // none of the semicolon families
    ParseScaleFields("KTA=0100.500;");
    EXPECT_FLOAT_EQ(g_pInstrument->m_fKta, 100.0f);
    ParseScaleFields("KTA=0100.500 ");
    EXPECT_FLOAT_EQ(g_pInstrument->m_fKta, 100.5f);
    ParseScaleFields("FSV=0433.0 ;");
    EXPECT_FLOAT_EQ(g_pInstrument->m_fFsv, 433.0f);
    ParseScaleFields("FSA=5.0;X=1;");
    EXPECT_FLOAT_EQ(g_pInstrument->m_fFsa, 0.0f); // the ';' among the seven characters
    ParseScaleFields("FSA=5.0;MSA=1;");
    EXPECT_FLOAT_EQ(g_pInstrument->m_fFsa, 5.0e6f); // the 'M' of the next key scales it
    // A 'k' behind the digits multiplies by a thousand: 5.00 becomes 5000.
    ParseScaleFields("FSA=5.00kX");
    EXPECT_FLOAT_EQ(g_pInstrument->m_fFsa, 5000.0f);
    ParseScaleFields("MSV=12");
    EXPECT_FLOAT_EQ(g_pInstrument->m_fMsv, 0.0f); // last field without ';'
    // FA sets both the FSA and the FSN scale, and its 7 takes the place of the 5 that FSA gives in
    // the same text.
    ParseScaleFields("FSA=0005.00;FA=7;");
    EXPECT_FLOAT_EQ(g_pInstrument->m_fFsa, 7.0f);
    EXPECT_FLOAT_EQ(g_pInstrument->m_fFsn, 7.0f);

    Select("PAAI00001", "2.10"); // KDX 520: semicolon and split 8
    // On this model 12.5 keeps its decimals in front of a ';', and the last field is read without
    // one.
    ParseScaleFields("KTA=12.5;KTV=0010.250");
    EXPECT_FLOAT_EQ(g_pInstrument->m_fKta, 12.5f);
    EXPECT_FLOAT_EQ(g_pInstrument->m_fKtv, 10.25f);
}

TEST_F(ConfigTest, NativeConfigurationAnswer)
{
    Select("TXA000123", "2.15");
    // Starts at 2 so that the 1 from TOU=1 is seen to be written.
    g_pInstrument->m_nTouMode = 2;
    DispatchPayload(CMD_R7F_001, "xOA=01;TOU=1;T=F");
    EXPECT_EQ(g_pInstrument->m_nTouMode, 1);
    EXPECT_EQ(g_pInstrument->m_bTou5, 0);
    // The literal is in two pieces because F is a hexadecimal digit and would otherwise be read as
    // part of the \xB0 escape.
    EXPECT_EQ(g_pInstrument->m_strTemperatureUnit, "\xB0" "F");
    EXPECT_TRUE(g_pInstrument->m_ioModules.m_bConfigurationRead);
    EXPECT_NE(GetProfileString("VELMORO", "Outputs", ""), "");

    // "WIN" is an option, not a register echo: it and the fields around it are read.
    WriteProfileString("VELMORO", "Outputs", "");
    DispatchPayload(CMD_R7F_001, "xOA=01;OD=02;ID=01;RAM=1024;WIN;SPECTRUM");
    EXPECT_TRUE(g_pInstrument->HasWinOption());
    EXPECT_EQ(g_pInstrument->m_strRamSize, "1 MB");
    EXPECT_NE(g_pInstrument->m_strOptions.Find("SPECT"), -1);
    EXPECT_NE(GetProfileString("VELMORO", "Outputs", ""), "");
    // An echoed register write is left to the setup decoder.
    g_pInstrument->m_strRamSize = "kept";
    // Had the text been parsed, RAM=0512 would have replaced "kept" with 512 kB.
    DispatchPayload(CMD_R7F_001, "xW90=0100;RAM=0512");
    EXPECT_EQ(g_pInstrument->m_strRamSize, "kept");

    WriteProfileString("VELMORO", "Outputs", "");
    // The answer may also be the bare code list without keys. The entry was emptied just before,
    // so a text in it can only come from this dispatch.
    DispatchPayload(CMD_R7F_001, "x03,02,00,00");
    EXPECT_NE(GetProfileString("VELMORO", "Outputs", ""), "");
    EXPECT_EQ(g_nNextCommand, CMD_R3D);
}

TEST_F(ConfigTest, ModbusConfigurationOfTheLetterFamilyAndTheKdx520)
{
    // The first half, 0003 0000, gives OD=3; the second, 00000011, is hexadecimal and gives ID=17.
    EXPECT_EQ(ModbusLetterConfigText("00030000" "00000011"), "OD=3;ID=17;");
    // The first two registers change places in the code: 0002 0005 becomes 05,02, while the third
    // and fourth stay in order.
    EXPECT_EQ(ModbusIoCode("0002000500010003"), "05,02,01,03");
    // The fourth field from the fourth register alone.
    EXPECT_EQ(ModbusIoCode("FFFFFFFFFFFF0007"), "65,65,65,07");

    Select("IAAW00001", "1.00", TRUE); // KDX 505: two blocks joined
    // This command brings the first block, with OD in it, and has to come before CMD_R7F_001,
    // whose block carries ID and completes the text.
    DispatchPayload(CMD_R7F_001_1, "0003000000000000");
    DispatchPayload(CMD_R7F_001, "0000000000000011");
    // Copied now because the next call rebuilds the same module object from the plain text.
    const CString joined = g_pInstrument->m_ioModules.BuildSummary();
    BuildIoCodeFromConfig("OD=3;ID=17;");
    EXPECT_EQ(g_pInstrument->m_ioModules.BuildSummary(), joined);

    Select("PAAI00001", "2.10", TRUE);
    DispatchPayload(CMD_R7F_001, "0002000500010003");
    const CString kdx520 = g_pInstrument->m_ioModules.BuildSummary();
    BuildIoListFromCode("05,02,01,03");
    EXPECT_EQ(g_pInstrument->m_ioModules.BuildSummary(), kdx520);
    // Trim changes the string it is called on and kdx520 is const, so a copy is trimmed.
    CString stored = kdx520;
    EXPECT_EQ(GetProfileString("VELMORO", "Outputs", ""), stored.Trim());
}

// The letter family's configuration comes in two blocks. When the first is
// refused (it converts to nothing and the read sequence goes on), the
// second is never joined to what another read left: nothing is stored.
TEST_F(ConfigTest, ModbusConfigurationWithoutItsFirstBlockStoresNothing)
{
    Select("IAAW00001", "1.00", TRUE); // KDX 505
    struct Case {
        const char* label;
        bool firstBlock;
        bool newSequence; // a read sequence began between the two blocks
        bool stored;
    };
    const Case cases[] = {
        {"both blocks", true, false, true},
        {"first block refused", false, false, false},
        {"first block of an earlier sequence", true, true, false},
    };
    for (const Case& c : cases) {
        // A new serial for each case keeps the first block of the case before from counting as
        // part of this sequence.
        ++g_nReadSequenceSerial;
        WriteProfileString("VELMORO", "Outputs", "before");
        // Leaves a plausible block of another read in the shared buffer; joining the second block
        // to it would replace "before". The \x02 stands alone because the zeros after it would
        // otherwise be read into the escape.
        g_strJoinedAnswer = CString("\x02") + "0007000700070007";
        if (c.firstBlock)
            DispatchPayload(CMD_R7F_001_1, "0003000000000000");
        if (c.newSequence)
            ++g_nReadSequenceSerial;
        DispatchPayload(CMD_R7F_001, "0000000000000011");
        // "before" is no summary, so any change of the entry means that something was stored.
        EXPECT_EQ(GetProfileString("VELMORO", "Outputs", "") != "before", c.stored) << c.label;
    }
}

TEST_F(ConfigTest, ExtendedConfigurationOverModbus)
{
    Select("RAAI00001", "2.10", TRUE); // KDX 526
    // The two answers differ only in the first register: 1 gives 225 and 7 gives 50.
    DispatchPayload(CMD_R7F_002_149, "00010004");
    EXPECT_EQ(g_pInstrument->m_strCsdo, "225");
    DispatchPayload(CMD_R7F_002_149, "00070004");
    EXPECT_EQ(g_pInstrument->m_strCsdo, "50");

    Select("ZAAH00001", "2.00", TRUE); // KDX 7300: full scales from its own ranges
    WriteInstrumentString("PROGR INSTR", "Range_Amp", "5");
    WriteInstrumentInt("PROGR INSTR", "VoltInMode", 0);
    DispatchPayload(CMD_R7F_002_149, "00000000");
    EXPECT_FLOAT_EQ(g_pInstrument->m_fFsa, 5.0f);
    EXPECT_FLOAT_EQ(g_pInstrument->m_fFsv, 433.0f);
    // The power scale is the product of the other two, 433 * 5 = 2165. The W3 scale starts from
    // 750 instead of 433: 1.732 * 750 * 5 = 6495.
    EXPECT_FLOAT_EQ(g_pInstrument->m_fFsw, 2165.0f);
    EXPECT_FLOAT_EQ(g_pInstrument->m_fFsw3, 1.732f * 750.0f * 5.0f);
    EXPECT_EQ(g_pInstrument->m_strMemoryTypes, "F");
    EXPECT_TRUE(g_pInstrument->m_bHasMemoField);
}

// Two KDX 7300 on Modbus, one settings folder. The full scales come from
// the input ranges in the file; those another instrument's read stored (or
// an earlier run left) never scale this one's readings: it gets the plain
// default until its own read stores its ranges.
TEST_F(ConfigTest, FullScalesOnlyFromThisInstrumentsOwnRanges)
{
    // The read itself rescales: the connection's 149 came before it.
    auto read = [this](const char* serial, const char* setup) {
        Select(serial, "2.00", TRUE);
        // No range gives -1, so a value left at -1 would show that the decoding set no scale.
        g_pInstrument->m_fFsa = g_pInstrument->m_fFsv = -1.0f;
        g_pInstrument->m_strSetupString = setup;
        frame->DecodeSetupString();
        return std::make_pair(g_pInstrument->m_fFsa, g_pInstrument->m_fFsv);
    };
    auto scales = [this](const char* serial) {
        Select(serial, "2.00", TRUE);
        g_pInstrument->m_fFsa = g_pInstrument->m_fFsv = -1.0f;
        // Only the 149 answer is dispatched here, so the scales must come from ranges stored
        // earlier or from the default.
        DispatchPayload(CMD_R7F_002_149, "00000000");
        return std::make_pair(g_pInstrument->m_fFsa, g_pInstrument->m_fFsv);
    };
    g_pInstrument->m_bConnected = 1;
    // A: 50 A current range, voltage through a 400.00 primary.
    const auto readA = read("ZAAH00001", "W90=02,x:y:xxx400015:xxx005020:xxx3000;W92=03,a:b:xxx400.00k110;");
    EXPECT_FLOAT_EQ(readA.first, 50.0f);
    EXPECT_FLOAT_EQ(readA.second, 400.0f);
    // The entry is the four digits after xxx in "xxx005020", leading zeros included. It is
    // asserted because the cases below rest on it.
    ASSERT_EQ(GetProfileString("PROGR INSTR", "Range_Amp", ""), "0050");

    // B stands between the two rows of A to show that selecting it and reading its 149 leaves A's
    // stored ranges usable.
    struct Case {
        const char* what;
        const char* serial;
        float fsa;
        float fsv;
    } cases[] = {
        {"A, its own ranges", "ZAAH00001", 50.0f, 400.0f},
        {"B, read nothing yet", "ZAAH00002", 1.0f, 433.0f},
        {"A again", "ZAAH00001", 50.0f, 400.0f},
    };
    for (const Case& c : cases) {
        const auto fs = scales(c.serial);
        EXPECT_FLOAT_EQ(fs.first, c.fsa) << c.what;
        EXPECT_FLOAT_EQ(fs.second, c.fsv) << c.what;
    }

    // B's own read: B's ranges from then on, and A's are no longer A's.
    EXPECT_FLOAT_EQ(read("ZAAH00002", "W90=02,x:y:xxx400015:xxx000520:xxx3000;W92=00,a:b:xxx000.00 000;").first, 5.0f);
    EXPECT_FLOAT_EQ(scales("ZAAH00002").first, 5.0f);
    EXPECT_FLOAT_EQ(scales("ZAAH00002").second, 433.0f);
    // The file keeps one set of ranges. B's 0005 replaced A's 0050, so A is back at the default of
    // 1 until it reads again.
    EXPECT_FLOAT_EQ(scales("ZAAH00001").first, 1.0f);
}

TEST_F(ConfigTest, DataTypeResumesAPutAsideDownloadStep)
{
    Select("WAAH00001", "3.05");
    const std::string dataType(35, '0');
    g_bMemoryDownloadActive = TRUE;
    // The record read that was put aside; while a download is active, the data type answer makes
    // it the next command again.
    g_pInstrument->m_nSavedCommand = CMD_R53;
    DispatchPayload(CMD_R94, dataType);
    EXPECT_EQ(g_nNextCommand, CMD_R53);
    EXPECT_EQ(g_pInstrument->m_strDataType, CString(dataType));

    g_bMemoryDownloadActive = FALSE;
    // Five characters are not taken as a data type, so the 35 zeros stay. With no download active
    // the next command is the polling read.
    DispatchPayload(CMD_R94, "short");
    EXPECT_EQ(g_pInstrument->m_strDataType, CString(dataType));
    EXPECT_EQ(g_nNextCommand, CMD_R3D);
}

// The type text is the payload, whatever form it has; a damaged text or a
// code the read gives no meaning is not stored.
TEST_F(ConfigTest, TheTypeTextIsThePayloadADamagedTextIsNotStored)
{
    Select("WXAH00123", "3.05");
    WriteProfileString("VELMORO", "Type", "unchanged");
    for (const char* answer : {"STANDARD\x07", "E002", "E000"}) {
        // Cleared for each answer, since a refusal sets the flag and it would still be set in the
        // next turn.
        g_bAnswerOutOfStep = FALSE;
        DispatchPayload(CMD_R7F_004, answer);
        EXPECT_TRUE(g_bAnswerOutOfStep) << answer;
        EXPECT_EQ(g_pInstrument->m_strTypeName, "") << answer;
        EXPECT_EQ(GetProfileString("VELMORO", "Type", ""), "unchanged") << answer;
    }
    // The text is not compared with known names: a single letter, lower case, digits alone and a
    // long text are all stored unchanged.
    for (const char* answer : {"STANDARD", "KDX 526", "KDX 9300-F4", "RZV 6040", "kdx 50", "9300-M", "X",
                               "0000000000000000", "9300", "KDX 9300 0123456789012345678901234"}) {
        g_bAnswerOutOfStep = FALSE;
        DispatchPayload(CMD_R7F_004, answer);
        EXPECT_FALSE(g_bAnswerOutOfStep) << answer;
        EXPECT_EQ(GetProfileString("VELMORO", "Type", ""), answer);
    }
}

TEST_F(ConfigTest, TypeNameIsStored)
{
    DispatchPayload(CMD_R7F_004, "KDX 9300-M");
    EXPECT_EQ(g_pInstrument->m_strTypeName, "KDX 9300-M");
    EXPECT_EQ(GetProfileString("VELMORO", "Type", ""), "KDX 9300-M");
}

TEST_F(ConfigTest, CounterReadsWriteTheirSettings)
{
    Select("DAAA00001", "3.00");
    // For RAB only 01 gives 0. For RAC, 06 gives 1 and 08 gives 2, while 02 and 04 give 0; the
    // last row follows a stored 2, so its 0 must have been written.
    struct Case {
        int command;
        const char* payload;
        const char* key;
        int value;
    } cases[] = {
        {CMD_RAB, "01", "Monodirectional", 0}, {CMD_RAB, "00", "Monodirectional", 1},
        {CMD_RAB, "02", "Monodirectional", 1}, {CMD_RAC, "02", "Nr. counters", 0},
        {CMD_RAC, "06", "Nr. counters", 1},    {CMD_RAC, "08", "Nr. counters", 2},
        {CMD_RAC, "04", "Nr. counters", 0},
    };
    for (const Case& c : cases) {
        DispatchPayload(c.command, c.payload);
        EXPECT_EQ(GetProfileInt("PROGR INSTR", c.key, -1), c.value) << c.command << " " << c.payload;
    }
}

TEST_F(ConfigTest, PhaseMapAndModbusClockTexts)
{
    Select("ZAAH00001", "2.00", TRUE);
    g_pInstrument->m_bConnected = 1;
    frame->m_pProgrInstrDlg = FakeDialog<CProgrInstrDlg>();
    // Each register is one hexadecimal number shown with two digits: 0015, 0003, 0009 become 21,
    // 03, 09. The time below works alike, 000E 001E 0005 being 14:30:05.
    DispatchPayload(CMD_R70_88, "001500030009");
    ASSERT_EQ(frame->astrProgrammingDates.size(), 1u);
    EXPECT_EQ(frame->astrProgrammingDates[0], "21/03/09");
    DispatchPayload(CMD_R71_89, "000E001E0005");
    ASSERT_EQ(frame->astrProgrammingTimes.size(), 1u);
    EXPECT_EQ(frame->astrProgrammingTimes[0], "14:30:05");

    // The phase map is dispatched as native text, so the frame leaves Modbus first.
    frame->m_bModbus = FALSE;
    // The first twelve characters are the map, the next is skipped, and the digit after it is the
    // mode.
    DispatchPayload(CMD_R83, "123123123123x2");
    EXPECT_EQ(g_pInstrument->m_strPhaseMap, "123123123123");
    EXPECT_EQ(g_pInstrument->m_nPhaseMapMode, 2);
    EXPECT_EQ(frame->nModeControlUpdates, 1);
}

TEST_F(ConfigTest, IoModuleTestStepShowsItsResult)
{
    SetLangStringTable({{61272, "passed"}, {61273, "failed"}});
    frame->m_pInOutWaitDlg = FakeDialog<CInOutWaitDlg>();
    DispatchPayload(CMD_R7F_002, "x00");
    DispatchPayload(CMD_R7F_002, "x01");
    // With the dialog gone the third answer has nowhere to show its text, so the list below stays
    // at two entries.
    frame->m_pInOutWaitDlg = nullptr;
    DispatchPayload(CMD_R7F_002, "x00");
    EXPECT_EQ(frame->astrInOutWaitTexts, (std::vector<CString> {"passed", "failed"}));
}

} // namespace
} // namespace korvane::test
