// Identification (55) and release (27) answers, native and over Modbus.
#include "DispatchTestFrame.h"

namespace korvane::test {
namespace {

// Checks what identification and release answers do to the stored serial number and release, to
// the selected instrument and to the read sequence. Native answers are sent as plain text; Modbus
// ones are built by HexOf, which writes each character as two hexadecimal digits, the form that
// DecodeHexPairsText turns back into text. An accepted native identification starts the identity
// chain, and the release answer ends it. Answers that are refused must leave stored values and
// waiting flags alone, so the tests set these to known values first.
std::string HexOf(const std::string& text)
{
    std::string hex;
    // Read as unsigned char so that a byte from 0x80 up is not sign-extended and stays two digits
    // long.
    for (unsigned char c : text)
        hex += FormatC("%02X", c).str();
    return hex;
}

TEST(HexPairsText, PairsBecomeCharacters)
{
    // A 00 pair adds no character and does not end the text either: 0049005800 still gives both
    // letters of IX.
    struct Case {
        const char* hex;
        const char* text;
    } cases[] = {
        {"49584157303031323300", "IXAW00123"},
        {"495841573030313233003", "IXAW00123"}, // odd last digit ignored
        {"0049005800", "IX"},
        {"7A7E", "z~"},      // values from 100 up stay whole
        {"4G41", "A"},       // a pair that is not hexadecimal is skipped
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeHexPairsText(c.hex), c.text) << c.hex;
}

TEST_F(DispatchTest, ModbusIdentificationStoresANineCharacterCode)
{
    frame->m_bModbus = TRUE;
    g_bSearchLinkParams = TRUE;
    // The nine characters take 18 digits; the extra 00 fills the fifth register and must not count
    // towards the length of the code.
    DispatchPayload(CMD_R63_55, HexOf("IXAW00123") + "00");
    EXPECT_EQ(g_pInstrument->m_strSerialNumber, "IXAW00123");
    EXPECT_EQ(GetProfileString("COM", "Serial Number", ""), "IXAW00123");
    EXPECT_EQ(GetProfileString("NET SETUP", "Serial Number", ""), "IXAW00123");
    EXPECT_FALSE(g_bSearchLinkParams);
}

TEST_F(DispatchTest, ModbusIdentificationReleasesAWaitingStep)
{
    frame->m_bModbus = TRUE;
    g_bQueuedJob = g_bAwaitingQueuedAnswer = TRUE;
    // The two blanks in front are removed before the length is judged, which leaves nine
    // characters.
    DispatchPayload(CMD_R63_55, HexOf("  IXAW00123"));
    EXPECT_FALSE(g_bAwaitingQueuedAnswer);
    EXPECT_TRUE(g_bSendNextQueued);
    EXPECT_EQ(g_pInstrument->m_strSerialNumber, "IXAW00123");
}

TEST_F(DispatchTest, ModbusIdentificationThatIsNotACodeChangesNothing)
{
    frame->m_bModbus = TRUE;
    // One text is too short, the other three have nine characters but hold a slash, a control
    // character or lower case. Lower case is refused here, while the native probe below turns it
    // into capitals.
    for (const char* text : {"IXAW0012", "IX/W00123", "IXAW0012\x01", "ixaw00123"}) {
        Select("TXA000123", "2.15", TRUE);
        WriteProfileString("NET SETUP", "Serial Number", "TXA000123");
        // Set anew for each text so that the checks below show that a refused code releases
        // nothing.
        g_bQueuedJob = g_bAwaitingQueuedAnswer = TRUE;
        g_bSendNextQueued = FALSE;
        DispatchPayload(CMD_R63_55, HexOf(text));
        EXPECT_EQ(g_pInstrument->m_strSerialNumber, "TXA000123") << text;
        EXPECT_EQ(GetProfileString("COM", "Serial Number", ""), "TXA000123") << text;
        EXPECT_EQ(GetProfileString("NET SETUP", "Serial Number", ""), "TXA000123") << text;
        EXPECT_TRUE(g_bAwaitingQueuedAnswer) << text; // the step waits for the next read
        EXPECT_FALSE(g_bSendNextQueued) << text;
    }
}

TEST_F(DispatchTest, NativeProbeAnswerIsUpperCasedAndSelectsTheInstrument)
{
    g_bSearchLinkParams = TRUE;
    DispatchPayload(CMD_R63_55, "txa000123");
    EXPECT_EQ(GetProfileString("COM", "Serial Number", ""), "TXA000123");
    EXPECT_EQ(GetProfileString("NET SETUP", "Serial Number", ""), "TXA000123");
    EXPECT_EQ(GetProfileString("SERIAL NUMBERS", "CurrentInstr", ""), "TXA000123");
    EXPECT_EQ(GetProfileString("GENERAL", "LastInstrument", ""), "TXA000123");
    EXPECT_FALSE(g_bSearchLinkParams);
    EXPECT_TRUE(g_bIdentityReadChain);
}

TEST_F(DispatchTest, NativeProbeAnswersThatAreNotSupportedCodes)
{
    // Not nine characters: the search goes on.
    frame->m_nPollPeriodMs = 5000; // no redraw by the common end
    g_bSearchLinkParams = TRUE;
    // Eight characters; the flag stays set so that the search can try further.
    DispatchPayload(CMD_R63_55, "TXA00012");
    EXPECT_TRUE(g_bSearchLinkParams);
    EXPECT_FALSE(frame->m_bLinkPaused);
    // Characters a file name must not get: ignored like a wrong length.
    DispatchPayload(CMD_R63_55, "W1AH/../1");
    EXPECT_TRUE(g_bSearchLinkParams);
    EXPECT_EQ(GetProfileString("COM", "Serial Number", ""), "");
    // A code no model answers to: the link waits for the user.
    g_pInstrument->m_bConnected = 1;
    DispatchPayload(CMD_R63_55, "YYY000123");
    EXPECT_TRUE(frame->m_bLinkPaused);
    EXPECT_EQ(g_pInstrument->m_bConnected, 0);
    // At this poll period the common end adds no redraw, so the one counted comes from the
    // unsupported code.
    EXPECT_EQ(frame->nViewUpdates, 1);
}

TEST_F(DispatchTest, NativeKeepAliveReleasesTheNextStepWhateverItSays)
{
    g_bQueuedJob = g_bAwaitingQueuedAnswer = TRUE;
    // While a queued step waits, the answer counts only as a sign of life: even "?" releases it,
    // unlike a bad code over Modbus.
    DispatchPayload(CMD_R63_55, "?");
    EXPECT_FALSE(g_bAwaitingQueuedAnswer);
    EXPECT_TRUE(g_bSendNextQueued);
}

TEST_F(DispatchTest, ReleaseAnswerEndsTheIdentityChain)
{
    Select("TXA000123");
    g_bIdentityReadChain = TRUE;
    frame->m_pConnectWaitDlg = FakeDialog<CConnectWaitDlg>();
    // A value the defaults do not use, so that 433 below shows that the release answer set the
    // full scales.
    g_pInstrument->m_fFsv = 1.0f;
    DispatchPayload(CMD_R78, "2.15");
    EXPECT_EQ(GetProfileString("COM", "Release Number", ""), "2.15");
    EXPECT_EQ(g_pInstrument->m_strRelease, "2.15");
    // The type is not part of the answer; it follows from the model that the serial number
    // selects.
    EXPECT_EQ(GetProfileString("VELMORO", "Type", ""), "KDX 8400");
    EXPECT_FALSE(g_bIdentityReadChain);
    EXPECT_EQ(frame->nConnectWaitClosed, 1);
    EXPECT_EQ(g_pInstrument->m_astrStatusField[0], "---------");
    EXPECT_FLOAT_EQ(g_pInstrument->m_fFsv, 433.0f);
    EXPECT_FLOAT_EQ(g_pInstrument->m_fFsw3, 750.0f);
    EXPECT_FLOAT_EQ(g_pInstrument->m_fFsFrequency, 100.0f);
    EXPECT_TRUE(frame->m_bPendingActive); // the configuration read sequence
    EXPECT_NE(frame->m_anPendingCodes[0], 0);

    // E001 means that there is no release, and it clears the stored one. The default "x" tells an
    // empty entry from a missing one.
    DispatchPayload(CMD_R78, "E001");
    EXPECT_EQ(GetProfileString("COM", "Release Number", "x"), "");
}

// The release read's answer is the release text, whatever form it has; a
// damaged text, or a code the read gives no meaning, is no release: nothing
// of it is stored, the identification waits for the real answer.
TEST_F(DispatchTest, TheReleaseIsThePayloadADamagedTextOrARefusalIsNotStored)
{
    const char* const refused[] = {"2.15\x01", "E002", "E000"};
    for (const char* answer : refused) {
        Select("TXA000123");
        g_bIdentityReadChain = TRUE;
        WriteProfileString("COM", "Release Number", "unchanged");
        // Must still be 1 afterwards: a refused answer may not set the full scales, which an
        // accepted release does.
        g_pInstrument->m_fFsv = 1.0f;
        DispatchPayload(CMD_R78, answer);
        EXPECT_TRUE(g_bAnswerOutOfStep) << answer;
        EXPECT_EQ(GetProfileString("COM", "Release Number", ""), "unchanged") << answer;
        EXPECT_TRUE(g_bIdentityReadChain) << answer;
        EXPECT_FLOAT_EQ(g_pInstrument->m_fFsv, 1.0f) << answer;
        g_bAnswerOutOfStep = FALSE;
    }
    // No fixed pattern is asked for, so a suffix, a blank with more text or a leading v is kept.
    // E001 is taken as well but stored as an empty release.
    const char* const taken[] = {"2.15", "10.05", "1.00 0000F00", "5.10H", "E001", "3.01 ABCDEFGHIXK", "2.1", "v2.15"};
    for (const char* answer : taken) {
        Select("TXA000123");
        g_bIdentityReadChain = TRUE;
        DispatchPayload(CMD_R78, answer);
        EXPECT_FALSE(g_bAnswerOutOfStep) << answer;
        EXPECT_FALSE(g_bIdentityReadChain) << answer;
        EXPECT_EQ(GetProfileString("COM", "Release Number", "x"), std::string(answer) == "E001" ? "" : answer);
    }
    // Over Modbus the registers are decoded into the release.
    Select("IXAW00123", "", TRUE);
    g_bIdentityReadChain = TRUE;
    // The four characters fill two registers; the zero register after them adds nothing to the
    // text.
    DispatchPayload(CMD_R78, HexOf("2.15") + "0000");
    EXPECT_FALSE(g_bAnswerOutOfStep);
    EXPECT_EQ(g_pInstrument->m_strRelease, "2.15");
    EXPECT_FALSE(g_bIdentityReadChain);
}

TEST_F(DispatchTest, SmallModelsGoOnPollingWithTheRegisterReads)
{
    Select("JAAA00001"); // KDX 58X
    g_bIdentityReadChain = TRUE;
    DispatchPayload(CMD_R78, "1.00");
    EXPECT_TRUE(frame->m_bShowReadings);
    // Two places of the pending list are checked: the first holds 113 and the seventh 125.
    EXPECT_EQ(frame->m_anPendingCodes[0], 113);
    EXPECT_EQ(frame->m_anPendingCodes[6], 125);
}

TEST_F(DispatchTest, FrequencyFullScaleOfTheSuffixReleases)
{
    // The suffix alone does not decide: H gives 500 with release 5.10 but leaves 100 with 4.10 on
    // the same serial number.
    struct Case {
        const char* serial;
        const char* release;
        float frequency;
    } cases[] = {
        {"W1AH12345", "3.05M", 500.0f},
        {"W1AH12345", "3.05", 100.0f},
        {"W1AA12345", "5.10H", 500.0f}, // a KDX 9201
        {"W1AA12345", "4.10H", 100.0f},
    };
    for (const Case& c : cases) {
        // Selected without a release, so that the frequency scale has to follow from the answer.
        Select(c.serial, "");
        DispatchPayload(CMD_R78, c.release);
        EXPECT_FLOAT_EQ(g_pInstrument->m_fFsFrequency, c.frequency) << c.serial << " " << c.release;
    }
}

TEST_F(DispatchTest, ModbusReleaseDecodesAndSetsTheOutputOptions)
{
    // For IXAX the release decides: 1.07 gives the C432 option and 2.10 the PT output. GAAZ gets
    // neither, even with 2.10.
    struct Case {
        const char* serial;
        const char* release;
        BOOL outputPT;
        BOOL optionC432;
    } cases[] = {
        {"IXAW00123", "1.10", 1, 0}, // KDX 505
        {"IXAY00123", "1.00", 1, 0}, // KDX 507
        {"IXAX00123", "1.07", 0, 1}, // the IX group below 2.00
        {"IXAX00123", "2.10", 1, 0},
        {"GAAZ00123", "2.10", 0, 0}, // named KDX 472
    };
    for (const Case& c : cases) {
        Select(c.serial, "", TRUE);
        // Cleared for each row so that a flag left by the row before cannot satisfy the check.
        g_pInstrument->m_bOutputPT = g_pInstrument->m_bOptionC432 = 0;
        // Blanks on both sides and a zero register surround the release; all of them must be gone
        // from the stored text.
        DispatchPayload(CMD_R78, HexOf(std::string(" ") + c.release + "  ") + "0000");
        EXPECT_EQ(g_pInstrument->m_strRelease, c.release) << c.serial;
        EXPECT_EQ(GetProfileString("COM", "Release Number", ""), c.release) << c.serial;
        EXPECT_EQ(g_pInstrument->m_bOutputPT, c.outputPT) << c.serial << " " << c.release;
        EXPECT_EQ(g_pInstrument->m_bOptionC432, c.optionC432) << c.serial << " " << c.release;
    }
}

} // namespace
} // namespace korvane::test
