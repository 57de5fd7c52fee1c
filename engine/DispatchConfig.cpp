// Configuration answers: what the instrument is equipped with (67 and its
// first Modbus block 216, 149), its type text (200), the memory data type
// (98) and the step of the I/O module test (68).
#include "engine/ConfigFields.h"
#include "engine/Dispatch.h"
#include "instrument/Identity.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "link/CaptureLog.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"
#include "platform/HexDigit.h"

namespace {

constexpr UINT IDS_IO_TEST_PASSED = 61272;
constexpr UINT IDS_IO_TEST_FAILED = 61273;
// HandleDataType stores the data type text only when its payload has exactly this many characters.
constexpr int kDataTypeLength = 35;
// The degree sign in the single-byte Windows and Latin-1 character sets; the cast is needed
// because 0xB0 does not fit a signed char.
const char kDegree = static_cast<char>(0xB0);

// One test shared by the joining of the two configuration blocks, the extended read and its
// handler. A model added here changes its path in all three.
bool IsModbusLetterFamily(CInstrument& inst)
{
    return inst.IsSerialIXOrIAOrKdx472() || inst.IsRzv430() || inst.IsRzv6030() || inst.IsKdx507() ||
           inst.IsKdx505() || inst.IsSerialIZ();
}


// Whether the configuration's first Modbus block came, and in which read
// sequence.
struct FirstConfigBlock {
    bool came = false;
    unsigned sequence = 0;
};
// Written by HandleConfigurationFirstBlock and used up by ConfigurationOverModbus, so it carries
// state from one answer to the next.
FirstConfigBlock s_firstConfigBlock;

// Turns the register digits into a form the I/O builders accept. Letter models first join this
// block to the stored one and become "OD=..;ID=..;" text, the KDX 520, 526 and 7300 groups become
// a four-field I/O code, and other models hand their text on unchanged.
void ConfigurationOverModbus(AnswerContext& ctx)
{
    CInstrument& inst = *g_pInstrument;
    const bool letters = IsModbusLetterFamily(inst);
    if (letters) {
        // A first block refused (a Modbus exception converts to nothing)
        // would join this block to what another read left: its outputs
        // would be another read's registers.
        const bool first = s_firstConfigBlock.came && s_firstConfigBlock.sequence == g_nReadSequenceSerial;
        // Cleared before the outcome is acted on, so one first block serves at most one second
        // block, whether it matched or not.
        s_firstConfigBlock = FirstConfigBlock();
        if (!first) {
            AppendCaptureLog(" Configuration refused: its first block did not come\n");
            return;
        }
        g_strJoinedAnswer += g_strAnswer.Mid(ctx.nStx + 1, ctx.nEtx);
        // The stored first block still begins with its start byte, so the step below can skip that
        // byte in the joined text as it does in a single answer.
        g_strAnswer = g_strJoinedAnswer;
    }
    CString text = g_strAnswer.Mid(ctx.nStx + 1, g_strAnswer.GetLength() - 2);
    if (letters)
        text = ModbusLetterConfigText(text);
    if (inst.IsKdx520Fam() || inst.IsKdx526Fam() || inst.IsKdx7300OrKdx7140S()) {
        BuildIoListFromCode(ModbusIoCode(text));
        StoreOutputsSummary();
        return;
    }
    BuildIoCodeFromConfig(text);
}

// Looks for "W", two hex digits and "=". "W1A=" matches, while "WCAS" does not: C and A pass as
// hex digits, but S stands where "=" must be. Each later W is tried until fewer than three
// characters follow it.
bool HoldsRegisterEcho(const CString& text)
{
    for (int i = text.Find('W'); i >= 0 && i + 3 < text.GetLength(); i = text.Find('W', i + 1))
        if (IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2]) && text[i + 3] == '=')
            return true;
    return false;
}

// The option words are searched in the text whatever its shape; only afterwards does the shape
// decide whether the I/O list comes from keyed fields, from a bare code or is left alone.
void ConfigurationNative(const ConfigurationReading& reading)
{
    CInstrument& inst = *g_pInstrument;
    const CString& text = reading.text;
    inst.m_bHasCom2 = text.Find("COM2") >= 0;
    // This option and the PT output are only switched on here. An answer without the word leaves
    // the earlier value, unlike COM2 and TOU=5, which are rewritten by each answer.
    if (text.Find("C=432") >= 0 || (inst.m_strRelease.Find("1.05") >= 0 && !inst.IsKdx507()))
        inst.m_bOptionC432 = 1;
    if (text.Find("O=PT") >= 0)
        inst.m_bOutputPT = 1;
    // A text without "T=F" counts as Celsius. The sign is made a CString first so that + joins
    // text.
    inst.m_strTemperatureUnit = CString(kDegree) + (text.Find("T=F") >= 0 ? "F" : "C");
    if (inst.IsKdx507() && text.Find("HAR") >= 0)
        inst.m_strOptions += "HAR";
    inst.m_bTou5 = text.Find("TOU=5") >= 0;
    // With none of TOU=0, 1 or 2 in the text the earlier mode stays; with several, the highest
    // wins because it is tested last.
    for (int mode = 0; mode <= 2; ++mode)
        if (text.Find(FormatC("TOU=%d", mode)) >= 0)
            inst.m_nTouMode = mode;
    switch (reading.shape) {
    case ConfigurationShape::Keyed:
        BuildIoCodeFromConfig(text);
        ParseRamField(text);
        ParseSpectrumField(text);
        ParseWinField(text);
        break;
    case ConfigurationShape::IoCode:
        BuildIoListFromCode(text);
        StoreOutputsSummary();
        break;
    case ConfigurationShape::RegisterEcho:
    case ConfigurationShape::Registers:
        break;
    }
    if (inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S())
        inst.m_bBandOption = text.Find("BAND") >= 0;
}

// Uses the last digit of each of the first two four-digit registers. For "00010002" the digit 1
// selects "22", the digit 2 becomes 3 followed by "0", and the result is "CSDO=2230". A first
// digit outside 0 to 2 adds no pair.
CString CsdoRebuild(const CString& payload)
{
    static const char* const kFirst[] = {"31", "22", "13"};
    const int first = payload[3] - '0';
    const int second = payload[7] - '0';
    CString text = "CSDO=";
    if (first >= 0 && first <= 2)
        text += kFirst[first];
    text += FormatC("%d", second + 1) + "0";
    return text;
}

// Turns one register into a field of the I/O code, so "0002" becomes "02".
CString TwoDigitField(const CString& hex)
{
    CString field = HexToDecimalText(hex, 0);
    PadLeftWithZeros(field, 2);
    return field;
}

} // namespace

// The instrument reports no full scales here: they come from its input
// ranges. A range another instrument (or an earlier run) left in the file
// would scale this one's readings by another meter's ratio, so a range this
// instrument did not report reads as the plain default.
void FullScalesFromSettings(CInstrument& inst)
{
    inst.m_strMemoryTypes = "F";
    inst.m_bHasMemoField = 1;
    float fsa = 0.0f;
    ParseValueText(GetInstrumentString("PROGR INSTR", "Range_Amp", "0001"), &fsa);
    inst.m_fFsa = inst.m_fFsa3 = inst.m_fFsn = fsa;
    // Mode 0 uses fixed voltage scales; any other mode builds them from the stored primary
    // voltage, whose two parts default to "001" and "00" and join as "001.00".
    if (GetInstrumentInt("PROGR INSTR", "VoltInMode", 0) == 0) {
        inst.m_fFsv = 433.0f;
        inst.m_fFsv3 = 750.0f;
    } else {
        float fsv = 0.0f;
        ParseValueText(GetInstrumentString("PROGR INSTR", "Primary Int", "001") + "." +
                           GetInstrumentString("PROGR INSTR", "Primary Frac", "00"),
            &fsv);
        inst.m_fFsv = fsv;
        // 1.732 approximates the square root of 3, the ratio of line-to-line to phase voltage in a
        // three-phase system.
        inst.m_fFsv3 = fsv * 1.732f;
    }
    // The power scales are products, so they must follow the current and voltage scales. With a
    // range of 1 and mode 0 they come to 433 and 1.732 * 750 = 1299.
    inst.m_fFsw = inst.m_fFsv * inst.m_fFsa;
    inst.m_fFsw3 = 1.732f * inst.m_fFsv3 * inst.m_fFsa3;
}

CString ModbusLetterConfigText(CString hex)
{
    // An ETX left at the end would count as one of the last four characters and shift the ID
    // register.
    hex.Remove(ETX);
    return "OD=" + HexToDecimalText(hex.Left(4), 0) + ";ID=" + HexToDecimalText(hex.Right(4), 0) + ";";
}

// The first two registers change places: "0001000200030004" gives "02,01,03,04".
CString ModbusIoCode(const CString& hex)
{
    // Each field from its own register.
    return TwoDigitField(hex.Mid(4, 4)) + "," + TwoDigitField(hex.Mid(0, 4)) + "," + TwoDigitField(hex.Mid(8, 4)) +
           "," + TwoDigitField(hex.Mid(12, 4));
}

// Parses nothing. The common exit empties g_strAnswer, so the block is copied, cut before its ETX
// to let the second block's digits follow directly.
AnswerEnd HandleConfigurationFirstBlock(CMainFrameState&, AnswerContext& ctx)
{
    s_firstConfigBlock = FirstConfigBlock{true, g_nReadSequenceSerial};
    g_strJoinedAnswer = g_strAnswer.Left(ctx.nEtx);
    return AnswerEnd::Common;
}

ConfigurationReading ReadConfiguration(const ReadInput& in)
{
    // A code answer is settled first, so its characters are never searched for options.
    if (const auto code = JudgeReadCode(in))
        return {*code, ConfigurationShape::Registers, CString()};
    // Over Modbus the registers are read by the model's rebuild.
    if (in.modbus)
        return {ReadVerdict::Taken, ConfigurationShape::Registers, in.payload};
    // The first character is not part of the text.
    const CString text = in.payload.Mid(1);
    // Without a key the whole text is taken as an I/O code of the form "00,02,00,00".
    if (text.Find('=') < 0)
        return {ReadVerdict::Taken, ConfigurationShape::IoCode, text};
    // A register echo ("W" + register + "=") is not the keyed answer; option
    // words such as "WIN" are. Its options are still looked for.
    return {ReadVerdict::Taken, HoldsRegisterEcho(text) ? ConfigurationShape::RegisterEcho : ConfigurationShape::Keyed,
        text};
}

// Brings both links to one keyed text for the parsers. Text rebuilt from registers always holds
// "CSDO=", so it is always taken.
ExtendedConfigurationReading ReadExtendedConfiguration(const ReadInput& in)
{
    if (const auto code = JudgeReadCode(in))
        return {*code, CString()};
    CInstrument* inst = g_pInstrument;
    // With no instrument selected all three flags are false, and the payload is used without its
    // first character.
    const bool kdx52x = inst && (inst->IsKdx520Fam() || inst->IsKdx526Fam());
    const bool kdx7300 = inst && inst->IsKdx7300OrKdx7140S();
    const bool letters = inst && IsModbusLetterFamily(*inst);
    CString text;
    if (!in.modbus)
        text = (kdx52x || letters) ? in.payload : in.payload.Mid(1);
    else if (kdx52x || letters || kdx7300)
        text = CsdoRebuild(in.payload);
    else
        text = in.payload.Mid(1);
    // Without "=" (an instrument with nothing extended answers a bare
    // number) nothing is parsed; the read hands back as usual.
    return {text.Find('=') >= 0 ? ReadVerdict::Taken : ReadVerdict::Ignored, text};
}

ReadVerdict ReadDataType(const ReadInput& in)
{
    if (const auto code = JudgeReadCode(in))
        return *code;
    // Another length changes nothing here; the check and hand-back still run.
    return in.payload.GetLength() == kDataTypeLength ? ReadVerdict::Taken : ReadVerdict::Ignored;
}

IoModuleTestReading ReadIoModuleTest(const ReadInput& in)
{
    if (const auto code = JudgeReadCode(in))
        return {*code, FALSE};
    // Only "00" in the second and third characters is a pass; a shorter payload or a code answer
    // counts as failed.
    return {ReadVerdict::Taken, in.payload.Mid(1, 2) == "00"};
}

AnswerEnd HandleConfiguration(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    if (frame.m_bModbus)
        ConfigurationOverModbus(ctx);
    else
        ConfigurationNative(ReadConfiguration(ReadInputOf(frame, ctx)));
    g_pInstrument->m_ioModules.m_bConfigurationRead = 1;
    if (frame.m_pCommandPanel)
        frame.UpdateCommandPanelButtons();
    frame.EndOperation();
    return AnswerEnd::Common;
}

AnswerEnd HandleExtendedConfiguration(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    CInstrument& inst = *g_pInstrument;
    const ExtendedConfigurationReading reading = ReadExtendedConfiguration(ReadInputOf(frame, ctx));
    if (frame.m_bModbus) {
        if (inst.IsKdx520Fam() || inst.IsKdx526Fam() || IsModbusLetterFamily(inst)) {
            if (frame.m_bSetupReadRequest)
                frame.m_nCurrentOperation = CMD_R5F_6;
        } else if (inst.IsKdx7300OrKdx7140S()) {
            // The text rebuilt for this group over Modbus holds CSDO alone, so its scales must
            // come from the settings.
            FullScalesFromSettings(inst);
        }
    }
    // An ignored answer skips the parsers and display updates but still ends the operation below.
    if (reading.verdict == ReadVerdict::Taken) {
        const CString& text = reading.text;
        ParseScaleFields(text);
        ParseCsdoField(text);
        ParseMemoField(text);
        ParseCpu2Field(text);
        ParseModeField(text);
        ParseCpu2RField(text);
        ParseWcasField(text);
        ParseNmField(text);
        if (inst.IsKdx9300() || inst.IsKdx7300OrKdx7140S()) {
            ParseVerField(text);
            ParseEnhField(text);
            ParsePfField(text);
            ParseKFactField(text);
        }
        if ((inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300()) && inst.HasMemoryLetterFOrRD())
            inst.SelectCaptionTables();
        if (inst.m_strSerialNumber[1] == 'E' && inst.HasMemoryLettersRDNoF()) {
            // These instruments get a fixed I/O code in place of any list built from an earlier
            // configuration answer.
            BuildIoListFromCode("00,02,00,00");
            StoreOutputsSummary();
        }
        if (inst.HasMemoryLettersRDNoF())
            frame.UpdateStatusBar(inst.m_strSerialNumber,
                inst.m_strTypeName.IsEmpty() ? inst.m_strModel : inst.m_strTypeName, GetWiringStatusText());
        inst.m_bHasMemoField = 1;
        if (frame.m_pCommandPanel)
            frame.UpdateCommandPanelButtons();
    }
    frame.EndOperation();
    return AnswerEnd::Common;
}

AnswerEnd HandleTypeName(CMainFrameState&, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    // An empty payload leaves the type name empty, and the status bar then shows the model
    // instead.
    g_pInstrument->m_strTypeName = ctx.Payload();
    WriteProfileString("VELMORO", "Type", g_pInstrument->m_strTypeName);
    return AnswerEnd::Common;
}

AnswerEnd HandleDataType(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    CInstrument& inst = *g_pInstrument;
    if (ReadDataType(ReadInputOf(frame, ctx)) == ReadVerdict::Taken) {
        inst.m_strDataType = ctx.Payload();
        if (frame.m_pRamDownloadDlg)
            frame.ShowRamMemoryStatus();
    }
    if (inst.m_bAutoDownloadRequest) {
        frame.OfferMemoryDownload();
        // Cleared after the offer, so one request leads to one offer.
        inst.m_bAutoDownloadRequest = 0;
    }
    // During a download this read can be slipped in between sample blocks by HandleSampleBlock. A
    // saved command then resumes the chain; ending the operation is for the case where nothing is
    // saved or no download runs.
    if (inst.m_nSavedCommand != 0 && g_bMemoryDownloadActive)
        g_nNextCommand = inst.m_nSavedCommand;
    else
        frame.EndOperation();
    return AnswerEnd::Common;
}

AnswerEnd HandleIoModuleTest(CMainFrameState& frame, AnswerContext& ctx)
{
    const IoModuleTestReading reading = ReadIoModuleTest(ReadInputOf(frame, ctx));
    // The wait dialog may be gone when the answer comes; the result is then not shown, but the
    // operation still ends.
    if (frame.m_pInOutWaitDlg)
        frame.SetInOutWaitText(LoadLangString(reading.passed ? IDS_IO_TEST_PASSED : IDS_IO_TEST_FAILED));
    frame.EndOperation();
    return AnswerEnd::Common;
}
