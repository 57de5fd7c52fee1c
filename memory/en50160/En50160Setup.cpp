/*
 * Turns stored or typed EN50160 values into the command texts that set up a recording, and queues
 * them on the main frame. A page builds its setup text with VdropSetupText or MmavgSetupText,
 * wraps the texts in En50160Step records and hands the list to QueueEn50160Steps, which fills the
 * frame's command slots, queue and captions. The model, options and full scale come from the
 * global g_pInstrument, which is tested for null before use. Variable choices travel as an array
 * of 26 flags, as seven hexadecimal digits or as 28 binary characters, and the conversions must
 * agree on bit order.
 */
#include "memory/en50160/En50160Setup.h"

#include <cctype>
#include <cstring>

#include "instrument/SharedText.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"

namespace {

// The position in this table is the bit number used in the flags, so reordering it would attach
// the stored and sent bits to other variables.
const char* const kVariableNames[MMAVG_VARIABLE_COUNT] = {
    "VA", "VB", "VC", "V", "AA", "AB", "AC", "A", "AN", "PA", "PB", "PC", "P",
    "QA", "QB", "QC", "Q", "SA", "SB", "SC", "S", "PFA", "PFB", "PFC", "PF", "F",
};

bool IsSelectFunctionWf0()
{
    CInstrument* inst = g_pInstrument;
    return inst && (inst->IsKdx9300() || inst->IsKdx7300OrKdx7140S());
}

} // namespace

CString IntegerPartText(double value)
{
    CString text = FormatC("%f", value);
    const int point = text.Find('.');
    return point < 0 ? text : text.Left(point);
}

CString FractionDigitsText(double value)
{
    CString text = FormatC("%f", value);
    const int point = text.Find('.');
    return point < 0 ? CString() : text.Mid(point + 1);
}

void SplitPercentText(double value, CString* integer, CString* decimals)
{
    // Three integer characters hold 0 to 999.99: beyond, the cut would keep
    // the wrong digits (1000 would read 100).
    if (!(value >= 0))
        value = 0;
    if (value > 999.99)
        value = 999.99;
    *integer = IntegerPartText(value);
    PadLeftWithZeros(*integer, 3);
    *decimals = FractionDigitsText(value);
    PadLeftWithZeros(*decimals, 2);
}

BOOL IsRefusedValueText(const CString& text)
{
    static const char kRefused[] = "`@~!#$%^&*()-_=+[]{}\\|;:',/<>?";
    for (int i = 0; i < text.GetLength(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(text.GetAt(i));
        // The zero test is needed because strchr also finds the terminator of kRefused. The minus
        // sign is in the list, so a negative number is refused; an empty text is accepted.
        if (std::isalpha(ch) || (ch != '\0' && std::strchr(kRefused, ch)))
            return TRUE;
    }
    return FALSE;
}

En50160Page CurrentEn50160Function()
{
    CInstrument* inst = g_pInstrument;
    if (!inst)
        return EN50160_PAGE_NONE;
    // The first option found wins, so the order of these tests decides the result when several are
    // set.
    if (inst->HasVdropOption())
        return EN50160_PAGE_VDROP;
    if (inst->HasWcapOption())
        return EN50160_PAGE_WCAP;
    if (inst->HasMmavgOption())
        return EN50160_PAGE_MMAVG;
    return EN50160_PAGE_NONE;
}

// The nominal and threshold keys are also those of the single-channel waveform capture, so its
// values under them are reset too.
void WriteVdropSwitchDefaults()
{
    WriteProfileString("VELMORO", "Nominal Val", "000");
    WriteProfileString("VELMORO", "Nominal Val Dec", "00");
    WriteProfileString("VELMORO", "HThreshold Val", "000");
    WriteProfileString("VELMORO", "HThreshold Val Dec", "00");
    WriteProfileString("VELMORO", "Int Time", "00");
    WriteProfileString("VELMORO", "LThreshold Val", "000");
    WriteProfileString("VELMORO", "LThreshold Val Dec", "00");
    WriteProfileInt("VELMORO", "Window Type", 0);
    // The serial number names the profile section, so without one the per-instrument flag is not
    // written.
    if (g_pInstrument && !g_pInstrument->m_strSerialNumber.IsEmpty())
        WriteProfileInt(g_pInstrument->m_strSerialNumber, "EN50160VDROP", 0);
}

void WriteMmavgSwitchDefaults()
{
    WriteProfileString("VELMORO", "MMAvg Param", "00");
    WriteProfileString("VELMORO", "MMAvg AvgTime", "1");
    WriteProfileString("VELMORO", "MMAvg MemoType", "");
    WriteProfileString("VELMORO", "MMAvg StartDelayH", "");
    WriteProfileString("VELMORO", "MMAvg StartDelayMin", "");
    WriteProfileString("VELMORO", "MMAvg WMode", "");
    // Seven zero digits, the length FlagsToBinaryText reads: no variable is selected.
    WriteProfileString("VELMORO", "MMAvg VarFlags", "0000000");
    WriteProfileString("VELMORO", "MMAvg TRMS", "01");
    if (g_pInstrument && !g_pInstrument->m_strSerialNumber.IsEmpty())
        WriteProfileInt(g_pInstrument->m_strSerialNumber, "EN50160MINMAXAVG", 0);
}

CString FunctionSelectText(int code)
{
    return FormatC("%s%d", IsSelectFunctionWf0() ? "WF0=" : "WA8=", code);
}

En50160Step EraseRecordingStep(const CString& caption)
{
    return {CMD_W96, "W96=00", caption};
}

// The slot stays CMD_WA8 even where the text begins with "WF0=": the number picks the slot and the
// text decides what it holds.
En50160Step FunctionSelectStep(const CMainFrameState& frame, int code)
{
    return {CMD_WA8, FunctionSelectText(code), frame.m_astrCommandDescr[CMD_WA8]};
}

BOOL QueueEn50160Steps(CMainFrameState& frame, const std::vector<En50160Step>& steps)
{
    frame.PrepareCommandQueue();
    std::vector<int> commands;
    for (const En50160Step& step : steps) {
        // Texts are stored per command number, so two steps with the same command would both end
        // up with the later text.
        frame.m_astrCommandText[step.nCommand] = step.strText;
        commands.push_back(step.nCommand);
    }
    if (!frame.SetQueuedCommands(commands))
        return FALSE;
    // Captions go by queue position, not by command number, and are set only once the queue has
    // accepted the list. After a refusal the command texts above remain replaced.
    for (size_t i = 0; i < steps.size(); ++i)
        frame.m_astrQueueCaption[i] = steps[i].strCaption;
    return TRUE;
}

// ---- voltage drops ----

CString VdropSetupText(const CString& nominalVal, const CString& nominalDec, const CString& highVal,
                       const CString& highDec, const CString& lowVal, const CString& lowDec,
                       const CString& intTime)
{
    return nominalVal + "." + nominalDec + "," + highVal + "." + highDec + "," + lowVal + "." + lowDec + ","
        + intTime;
}

CString FormatFullScale(float volts)
{
    // The limit lies just under 1000 so that two decimals cannot round up to "1000.00 [V]":
    // 999.996 shows as "1.00 [kV]", while 400 shows as "400.00 [V]".
    if (volts >= 999.99f)
        return FormatC("%3.2f [kV]", volts / 1000.0);
    return FormatC("%3.2f [V]", static_cast<double>(volts));
}

float VdropFullScale()
{
    CInstrument* inst = g_pInstrument;
    if (!inst)
        return 0.0f;
    return inst->IsKdx7300OrKdx7140SRel213NotWiring067() ? inst->m_fFsv3 : inst->m_fFsv;
}

// ---- min/max/average ----

const char* MmavgVariableName(int bit)
{
    return bit >= 0 && bit < MMAVG_VARIABLE_COUNT ? kVariableNames[bit] : "";
}

// Names must be spelled as in kVariableNames, but their order here is free of the bit order. Mode
// 0 offers all 26; an unknown mode offers none.
CString VariableListForWiringMode(int wiringMode)
{
    switch (wiringMode) {
    case 0:
        return "V,VA,VB,VC,A,AA,AB,AC,AN,P,PA,PB,PC,Q,QA,QB,QC,S,SA,SB,SC,PF,PFA,PFB,PFC,F,";
    case 1:
    case 2:
    case 4:
        return "V,A,AA,AB,AC,P,Q,S,PF,F,";
    case 3:
        return "V,A,AA,P,PA,Q,QA,S,SA,PF,F,";
    case 5:
        return "V,VA,A,AA,AB,AC,P,Q,S,PF,F,";
    case 6:
        return "V,VA,VB,A,AA,AB,P,PA,PB,Q,QA,QB,S,SA,SB,PF,PFA,PFB,F,";
    case 7:
        return "VA,AA,PA,QA,SA,PFA,F,";
    case 8:
        return "VA,AA,PA,";
    default:
        return "";
    }
}

BOOL IsVariableAvailable(const CString& name, int wiringMode)
{
    const CString list = VariableListForWiringMode(wiringMode);
    const int count = CountListItems(list, ',');
    // Whole items are compared, so in mode 8 "V" is not available although "VA" is in the list.
    for (int i = 0; i < count; ++i)
        if (ExtractListItem(list, i, ',') == name)
            return TRUE;
    return FALSE;
}

CString FlagsToBinaryText(const CString& flags)
{
    // A digit that is not hexadecimal reads as "0": still four bits per digit.
    CString bits;
    // Seven rounds give 28 characters whatever the length of the input: missing digits count as
    // "0000" and those after the seventh are ignored.
    for (int i = 0; i < 7; ++i) {
        CString group = i < flags.GetLength() ? HexDigitToBinaryText(flags.Mid(i, 1)) : CString("0000");
        PadLeftWithZeros(group, 4);
        bits += group;
    }
    return bits;
}

CString VariableBitsToFlags(const int bits[MMAVG_VARIABLE_COUNT])
{
    CString binary;
    for (int i = 0; i < MMAVG_VARIABLE_COUNT; ++i)
        binary += bits[i] ? '1' : '0';
    // Fills the 26 variables up to 28 bits, seven whole digits. Bit 0 is the highest bit of the
    // first digit: VA alone gives "8000003", VA and F give "8000007".
    binary += "11";
    CString flags;
    for (int i = 0; i < 7; ++i)
        flags += BinaryTextToHexDigit(binary.Mid(4 * i, 4));
    return flags;
}

BOOL MmavgSetupText(const MmavgValues& v, CString* text)
{
    // The formats below set only a minimum width, so a larger value would lengthen its field: a
    // delay of 256 hours would print "100" and push the minutes along. Within the limits, 1 hour
    // 30 minutes becomes "011E".
    auto fits = [](int value, int max) { return value >= 0 && value <= max; };
    if (!fits(v.nAvgTime, 0xFFF) || !fits(v.nTrms, 0xFF) || !fits(v.nDelayHours, 0xFF)
        || !fits(v.nDelayMinutes, 0xFF) || !fits(v.nMemoryType, 0xF) || !fits(v.nWiringMode, 0xF))
        return FALSE;
    *text = v.strParam + "," + FormatC("%03X,%02X,%X,%02X%02X,%X,", v.nAvgTime, v.nTrms, v.nMemoryType,
                                       v.nDelayHours, v.nDelayMinutes, v.nWiringMode)
        + VariableBitsToFlags(v.anVariable);
    return TRUE;
}

void ReplaceFunctionTexts(En50160Page installed, CString* question, CString* eraseCaption)
{
    if (installed == EN50160_PAGE_MMAVG) {
        *question = LoadLangString(IDS_EN50160_MMAVG_CONFIRM);
        *eraseCaption = LoadLangString(IDS_EN50160_ERASE_MMAVG);
        return;
    }
    *question = LoadLangString(IDS_EN50160_VDROP_CONFIRM);
    *eraseCaption = LoadLangString(IDS_EN50160_ERASE_VDROP);
    // Waveform capture has no texts of its own: it borrows the voltage-drop ones and puts its name
    // in place of both spellings.
    if (installed == EN50160_PAGE_WCAP) {
        const CString wcapName = LoadLangString(IDS_EN50160_WCAP_NAME);
        question->Replace("VDROP", wcapName);
        question->Replace("Vdrop", wcapName);
        eraseCaption->Replace("Vdrop", wcapName);
    }
}
