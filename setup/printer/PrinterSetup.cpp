/*
 * Builds the command texts of the printer jobs and does the conversions that the setup dialogs
 * share. Settings are loaded into plain text fields, edited and padded there, and then joined into
 * fixed-width parameters. The job builders turn these into an ordered list of steps, which
 * QueuePrinterJob hands to the frame. The scale helpers near the end translate between a
 * percentage of full scale and a value with a prefix, in both directions. Most widths are part of
 * the command format, so a field has to be padded before it is joined.
 */
#include "setup/printer/PrinterSetup.h"

#include <cmath>

#include "instrument/DateTimeText.h"
#include "instrument/SharedText.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "instrument/Variables.h"
#include "platform/Profile.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"

// The text is stored twice because the command table has one slot per command number. With
// "WE0=00" followed by "WE0=01" the table ends up holding only "WE0=01", while the queue texts,
// indexed by position, keep both.
BOOL QueuePrinterJob(CMainFrameState& frame, const std::vector<PrinterStep>& steps)
{
    frame.PrepareCommandQueue();
    std::vector<int> commands;
    for (const PrinterStep& step : steps) {
        commands.push_back(step.command);
        // A number outside the table gets no text here but still goes into the queue.
        if (step.command > 0 && step.command < COMMAND_COUNT)
            frame.m_astrCommandText[step.command] = step.text;
    }
    if (!frame.SetQueuedCommands(commands))
        return FALSE;
    // Written only once the queue has accepted the job, so a refusal leaves these texts alone.
    // Steps past QUEUE_CAPTION_COUNT get none.
    for (size_t i = 0; i < steps.size() && i < static_cast<size_t>(QUEUE_CAPTION_COUNT); ++i)
        frame.m_astrQueueText[i] = steps[i].text;
    return TRUE;
}

CString PrintModeParameter(int printMode, int profileStatus)
{
    CString mode = IntToString(printMode);
    PadLeftWithZeros(mode, 2);
    return mode + "," + IntToString(profileStatus);
}

BOOL IsHarmonicPrintFamily(CInstrument& inst)
{
    return inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300() || inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S();
}

// ---- start/stop window ----

namespace {

// Ties a field to its profile key and its edit control. Loading, saving, padding and the control
// lookup run over this table, so a new field needs one row for those four. WindowParameter,
// IsStartBeforeStop and the two setters name their fields themselves.
struct WindowKey {
    CString PrintWindow::*member;
    const char* key;
    int controlId;
};

// The order of the rows has no bearing on the order of the sent parameters.
const WindowKey kWindowKeys[] = {
    {&PrintWindow::m_strDayStart, "DayStart", 1163},
    {&PrintWindow::m_strDayStop, "DayStop", 1166},
    {&PrintWindow::m_strHourStart, "HourStart", 1157},
    {&PrintWindow::m_strHourStop, "HourStop", 1160},
    {&PrintWindow::m_strMinuteStart, "MinuteStart", 1158},
    {&PrintWindow::m_strMinuteStop, "MinuteStop", 1161},
    {&PrintWindow::m_strMonthStart, "MonthStart", 1164},
    {&PrintWindow::m_strMonthStop, "MonthStop", 1167},
    {&PrintWindow::m_strSecondStart, "SecondStart", 1159},
    {&PrintWindow::m_strSecondStop, "SecondStop", 1162},
    {&PrintWindow::m_strYearStart, "YearStart", 1165},
    {&PrintWindow::m_strYearStop, "YearStop", 1168},
};

CString TwoDigits(int value)
{
    CString text = IntToString(value);
    PadLeftWithZeros(text, 2);
    return text;
}

} // namespace

// The present content of a field serves as its default, so a caller can set its own defaults first
// and they survive where a key is missing.
void PrintWindow::LoadSettings(const CString& section)
{
    for (const WindowKey& k : kWindowKeys)
        this->*k.member = GetInstrumentString(section, k.key, (this->*k.member).c_str());
    m_strTime = GetInstrumentString(section, "Time", m_strTime.c_str());
    m_nContinous = GetInstrumentInt(section, "Continous", m_nContinous);
}

void PrintWindow::SaveSettings(const CString& section) const
{
    for (const WindowKey& k : kWindowKeys)
        WriteInstrumentString(section, k.key, this->*k.member);
    WriteInstrumentString(section, "Time", m_strTime);
    WriteInstrumentInt(section, "Continous", m_nContinous);
}

// The print time is not in the table and stays as typed; the list builder pads it to its own
// width.
void PrintWindow::PadFields()
{
    for (const WindowKey& k : kWindowKeys)
        PadLeftWithZeros(this->*k.member, 2);
}

BOOL PrintWindow::IsStartBeforeStop() const
{
    return IsDateTimeBefore(m_strYearStart, m_strMonthStart, m_strDayStart, m_strHourStart, m_strMinuteStart,
        m_strSecondStart, m_strYearStop, m_strMonthStop, m_strDayStop, m_strHourStop, m_strMinuteStop,
        m_strSecondStop);
}

// There are no separators, so the reader can only count characters: call PadFields first, or one
// short field shifts everything behind it. A start of 2 January 96, 03:04:05, gives
// "960102030405".
CString PrintWindow::WindowParameter() const
{
    return m_strYearStart + m_strMonthStart + m_strDayStart + m_strHourStart + m_strMinuteStart + m_strSecondStart
        + m_strYearStop + m_strMonthStop + m_strDayStop + m_strHourStop + m_strMinuteStop + m_strSecondStop;
}

void PrintWindow::SetStart(const CTime& t)
{
    // Two digits only, 2003 becoming "03"; the full year would break the fixed width.
    m_strYearStart = TwoDigits(t.GetYear() % 100);
    m_strMonthStart = TwoDigits(t.GetMonth());
    m_strDayStart = TwoDigits(t.GetDay());
    m_strHourStart = TwoDigits(t.GetHour());
    m_strMinuteStart = TwoDigits(t.GetMinute());
    m_strSecondStart = TwoDigits(t.GetSecond());
}

void PrintWindow::SetStop(const CTime& t)
{
    m_strYearStop = TwoDigits(t.GetYear() % 100);
    m_strMonthStop = TwoDigits(t.GetMonth());
    m_strDayStop = TwoDigits(t.GetDay());
    m_strHourStop = TwoDigits(t.GetHour());
    m_strMinuteStop = TwoDigits(t.GetMinute());
    m_strSecondStop = TwoDigits(t.GetSecond());
}

// The pointer leads into this object, so writing through it changes the window and it must not
// outlive it.
CString* PrintWindow::FieldOfControl(int controlId)
{
    for (const WindowKey& k : kWindowKeys)
        if (k.controlId == controlId)
            return &(this->*k.member);
    return nullptr;
}

// Start and stop edits share a filter. The ids repeat those of kWindowKeys and must change
// together with them; another id leaves the text as it is.
void FilterWindowField(int controlId, CString& text)
{
    switch (controlId) {
    case 1157: case 1160: FilterHourText(text); break;
    case 1158: case 1161: FilterMinuteText(text); break;
    case 1159: case 1162: FilterSecondText(text); break;
    case 1163: case 1166: FilterDayText(text); break;
    case 1164: case 1167: FilterMonthText(text); break;
    case 1165: case 1168: FilterYearText(text); break;
    default: break;
    }
}

// ---- numeric printout ----

int GetPrintWidth(int c, int variant)
{
    // The ranges don't overlap, so the order of the tests is free. A code without a width counts
    // 0. Selectors 100 to 105 count 7 whichever component is chosen behind them.
    if ((c >= 0 && c <= 26) || (c >= 31 && c <= 35) || (c >= 48 && c <= 54))
        return 6;
    if ((c >= 222 && c <= 233) || c == 237)
        return variant == 1 ? 6 : 0;
    if ((c >= 27 && c <= 30) || c == 55 || c == 56)
        return 8;
    if (c >= 100 && c <= 105)
        return 7;
    return 0;
}

// Six variables of width 6 give 6 + 6 * 6 = 42, which just reaches kPrintLineLimit.
int PrintLineWidth(const std::vector<int>& codes, int variant)
{
    int width = 6;
    for (int code : codes)
        width += GetPrintWidth(code, variant);
    return width;
}

// Selector 102 in list 3 of kind "Numeric" gives "PrintHarm_Numeric_Var3_Var3".
CString PrintHarmonicSection(const char* kind, int n, int code)
{
    return FormatC("PrintHarm_%s_Var%d_Var%d", kind, n, code - 99);
}

namespace {

CString ProtocolIdField(int code)
{
    CString id = VariableCodeToProtocolId(code);
    PadLeftWithZeros(id, 3);
    return id + ",";
}

// A harmonic code's command field with its ","; "0FF," when the model has none.
CString HarmonicField(int h, bool addComma)
{
    CString field = VariableCodeToCommandField(h);
    if (field.IsEmpty())
        return "0FF,";
    // Without addComma the model's command field is passed on as it comes; the "0FF," above
    // carries its comma in either case.
    return addComma ? field + "," : field;
}

} // namespace

// Plain codes are translated directly. A selector from 100 to 106 is only a placeholder: the code
// to print is the one stored under "Variable" in its harmonic section, with 101 as the default.
CString NumericVariableField(int c, int n, int variant)
{
    if (c < 0)
        return "0FF,";
    if (c < 100 || c > 106)
        return ProtocolIdField(c);
    if (variant != 2) {
        if (!g_pInstrument || !IsHarmonicPrintFamily(*g_pInstrument))
            return "0FF,";
        const int h = GetInstrumentInt(PrintHarmonicSection("Numeric", n, c), "Variable", 101);
        return HarmonicField(h, false);
    }
    // In variant 2 this selector stands for itself and no stored component is looked up.
    if (c == 106)
        return HarmonicField(106, true);
    const int h = GetInstrumentInt(PrintHarmonicSection("Numeric", n, c), "Variable", 101);
    // The stored component may be none, a harmonic code or a plain variable, and each has its own
    // field form.
    if (h < 0)
        return "0FF,";
    if (h >= 100 && h <= 106)
        return HarmonicField(h, true);
    return ProtocolIdField(h);
}

CString NumericVariableList(const std::vector<int>& codes, const CString& time, int continous, int variant)
{
    CString list;
    // The position plus one is the list number in the settings sections, which count from 1.
    for (size_t i = 0; i < codes.size(); ++i)
        list += NumericVariableField(codes[i], static_cast<int>(i) + 1, variant);
    CString paddedTime = time;
    // Works on a copy. Two unused entries with time "15" and mode 0 give "0FF,0FF,0015,0".
    PadLeftWithZeros(paddedTime, 4);
    return list + paddedTime + "," + IntToString(continous);
}

std::vector<PrinterStep> NumericJob(const std::vector<int>& codes, const PrintWindow& window, int variant)
{
    std::vector<PrinterStep> steps;
    if (variant == 2) {
        steps.push_back({CMD_WE0, "WE0=00"});
        steps.push_back({CMD_WE0, "WE0=01"});
    }
    steps.push_back({CMD_WE1, "WE1=" + NumericVariableList(codes, window.m_strTime, window.m_nContinous, variant)});
    // The window is sent only when the mode is not 0.
    if (window.m_nContinous != 0)
        steps.push_back({CMD_WE3, "WE3=" + window.WindowParameter()});
    return steps;
}

// ---- load profile ----

CString ProfileFullScaleText(CInstrument& inst)
{
    double ct = 0, vt = 0;
    TextToScaledValue(GetInstrumentString("PROGR INSTR", "CT Ratio", "0001"), &ct);
    TextToScaledValue(GetInstrumentString("PROGR INSTR", "VT Ratio", "0001"), &vt);
    CString number, prefix;
    // The harmonic families supply a power full scale that is used as it is, without the ratios.
    // For other models it is computed from current and voltage.
    if (IsHarmonicPrintFamily(inst)) {
        FormatValueSiPrefix(inst.m_fFsw3, number, prefix, 3, FALSE);
    } else {
        double i = inst.m_fFsa3;
        // A ratio of 1 or less leaves the instrument's own full scale unscaled.
        if (ct > 1)
            i *= ct;
        double u = inst.m_fFsv3;
        // The voltage is replaced, not multiplied: a ratio of 10 makes u 1500 whatever m_fFsv3
        // holds.
        if (vt > 1)
            u = 150.0 * vt;
        FormatValueSiPrefix(i * u * 1.73, number, prefix, 2, FALSE);
    }
    return number + " " + prefix + "W";
}

// For "+69.2 kW" the number 69.2 is read up to the blank and multiplied by 1000, giving 69200.
double FullScaleTextValue(const CString& text)
{
    // The number ends at the blank before the prefix; read in the "C" locale.
    const int blank = text.Find(' ');
    double value = 0;
    TextToScaledValue(blank >= 0 ? text.Left(blank) : text, &value);
    if (text.FindOneOf("kK") >= 0)
        value *= 1e3;
    else if (text.Find('M') >= 0)
        value *= 1e6;
    else if (text.Find('G') >= 0)
        value *= 1e9;
    return value;
}

// The default also covers -1, no selection, which then counts as a value without prefix.
double PrefixItemFactor(int item)
{
    switch (item) {
    case 1: return 1e3;
    case 2: return 1e6;
    case 3: return 1e9;
    default: return 1.0;
    }
}

int PrefixItemOfText(const CString& prefix)
{
    if (prefix.FindOneOf("kK") >= 0)
        return 1;
    if (prefix.Find('M') >= 0)
        return 2;
    if (prefix.Find('G') >= 0)
        return 3;
    return 0;
}

// The items build on one another, so a letter brings in the smaller ones too. A full scale of 800
// W has no letter and would offer one item, but 150 % of it is 1200 and needs "k", so the count
// becomes 2.
int PrefixItemCount(const CString& text, double fullScale)
{
    int count = 1;
    if (text.Find('G') >= 0)
        count = 4;
    else if (text.FindOneOf("M") >= 0)
        count = 3;
    else if (text.FindOneOf("kK") >= 0)
        count = 2;
    // A limit may reach 150 %: its value must be readable with its factor.
    CString number, prefix;
    FormatValueSiPrefix(std::fabs(fullScale) * 1.5, number, prefix, 1, TRUE);
    const int needed = PrefixItemOfText(prefix) + 1;
    return needed > count && needed <= 4 ? needed : count;
}

namespace {

CString Unsigned(const CString& number)
{
    if (!number.IsEmpty() && (number[0] == '+' || number[0] == '-'))
        return number.Mid(1);
    return number;
}

} // namespace

// With a full scale of 69200 and one decimal, "150" and "00" give 103800, shown as "103.8" with
// item 1. The sign that the formatter puts in front is dropped.
BOOL PercentToValue(const CString& unit, const CString& dec, double fullScale, int decimals, CString& value,
                    int& prefixItem)
{
    // Checked before anything is written, so the caller's texts keep their content.
    if (fullScale == 0 || !std::isfinite(fullScale))
        return FALSE;
    double p = 0;
    TextToScaledValue(unit + "." + dec, &p);
    CString number, prefix;
    FormatValueSiPrefix(p * fullScale / 100.0, number, prefix, decimals, TRUE);
    value = Unsigned(number);
    prefixItem = PrefixItemOfText(prefix);
    return TRUE;
}

// The reverse way: "103.8" with item 1 is 103800, and against 69200 that is 150 %, so unit becomes
// "150" and dec "00".
BOOL ValueToPercent(const CString& value, int prefixItem, double fullScale, CString& unit, CString& dec)
{
    // The full scale is the divisor below, so 0 must not get through.
    if (fullScale == 0 || !std::isfinite(fullScale))
        return FALSE;
    double v = 0;
    TextToScaledValue(value, &v);
    v *= PrefixItemFactor(prefixItem);
    CString number, prefix;
    FormatValueSiPrefix(v * 100.0 / fullScale, number, prefix, 2, TRUE);
    number = Unsigned(number);
    const int point = number.Find('.');
    unit = point >= 0 ? number.Left(point) : number;
    dec = point >= 0 ? number.Mid(point + 1) : CString();
    PadLeftWithZeros(unit, 3);
    // Decimals are filled from the right to keep their weight: ".5" is ".50", not ".05".
    PadRightWithZeros(dec, 2);
    return TRUE;
}

// Cuts without rounding: "12.345" becomes "12.3". A text with one decimal or none is left alone
// and gives FALSE.
BOOL CutToOneDecimal(CString& value)
{
    const int point = value.Find('.');
    if (point < 0 || value.GetLength() - point - 1 <= 1)
        return FALSE;
    value = value.Left(point + 2);
    return TRUE;
}

void ProfileSetup::LoadSettings()
{
    m_strMaxFSDec = GetInstrumentString(kProfileSection, "MaxFSDec", "00");
    m_strMaxFSUnit = GetInstrumentString(kProfileSection, "MaxFSUnit", "100");
    m_strMinFSDec = GetInstrumentString(kProfileSection, "MinFSDec", "00");
    m_strMinFSUnit = GetInstrumentString(kProfileSection, "MinFSUnit", "00");
    m_strSamplingTime = GetInstrumentString(kProfileSection, "SamplingTime", "10");
}

// Pads the members themselves, so the object holds the stored form of the limits afterwards.
void ProfileSetup::SaveSettings()
{
    PadLeftWithZeros(m_strMaxFSDec, 2);
    PadLeftWithZeros(m_strMaxFSUnit, 3);
    PadLeftWithZeros(m_strMinFSDec, 2);
    PadLeftWithZeros(m_strMinFSUnit, 3);
    WriteInstrumentString(kProfileSection, "SamplingTime", m_strSamplingTime);
    WriteInstrumentString(kProfileSection, "MaxFSDec", m_strMaxFSDec);
    WriteInstrumentString(kProfileSection, "MaxFSUnit", m_strMaxFSUnit);
    WriteInstrumentString(kProfileSection, "MinFSDec", m_strMinFSDec);
    WriteInstrumentString(kProfileSection, "MinFSUnit", m_strMinFSUnit);
}

// Pads copies and leaves the members as typed. The default setup gives "000.00,100.00,010".
CString ProfileSetup::Parameter() const
{
    CString minUnit = m_strMinFSUnit, minDec = m_strMinFSDec, maxUnit = m_strMaxFSUnit, maxDec = m_strMaxFSDec;
    CString time = m_strSamplingTime;
    PadLeftWithZeros(minUnit, 3);
    PadLeftWithZeros(minDec, 2);
    PadLeftWithZeros(maxUnit, 3);
    PadLeftWithZeros(maxDec, 2);
    PadLeftWithZeros(time, 3);
    return minUnit + "." + minDec + "," + maxUnit + "." + maxDec + "," + time;
}
