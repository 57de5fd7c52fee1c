// Handlers of the printer registers: mode, numeric and graphic printouts,
// printout window, load profile, and the two recording setups handed to
// their savers.
#include "state/MainFrameState.h"
#include "engine/SetupDecoder.h"
#include "engine/SetupFields.h"
#include "state/Instrument.h"
#include "instrument/ValueFormat.h"

namespace {

// Decodes the printer registers into the settings of the numeric, graphic and load-profile
// printouts. Trace variables go through one of two helpers, chosen by model, which store the
// variable code and, for a harmonic, add a section with its component. The number of fields per
// trace also depends on the model, so the positions of the time and continuous fields follow from
// it. The last two handlers call Flush and pass their value undecoded to the main frame.
const char* const kNumeric = "Numeric Setup";
const char* const kGraphic = "Graphic Setup";

CString WithoutLeadingZeros(CString text)
{
    // A text of zeros alone becomes empty: "0015" gives "15", "0000" gives "".
    text.TrimLeft('0');
    return text;
}

// Group g counts from 1 and component from 0; variable is the number stored for the pair.
struct Harmonic {
    int g;
    int component;
    int variable;
};

// A harmonic code of the register's hexadecimal numberings; nothing for an
// ordinary variable number and for the codes between the groups.
std::optional<Harmonic> HexHarmonic(int h, bool extended)
{
    // Also catches the -1 that stands for an unreadable field.
    if (h < 0x101)
        return std::nullopt;
    int offset = h - 0x101;
    if (extended) {
        // Groups are 51 codes apart with 50 in use. Code 0x136 has offset 53, so g = 2, c = 2 and
        // the variable is 203.
        int g = offset / 51 + 1, c = offset % 51;
        if (g > 7 || c > 49)
            return std::nullopt;
        return Harmonic {g, c, 100 * g + 1 + c};
    }
    // Here groups are 32 apart with 31 in use. Code 0x122 has offset 33, so g = 2, c = 1 and the
    // variable is 134.
    int g = offset / 32 + 1, c = offset % 32;
    if (g > 6 || c > 30)
        return std::nullopt;
    return Harmonic {g, c, 101 + 32 * (g - 1) + c};
}

} // namespace

void CSetupDecoder::PrintTraceVariable(const char* section, const char* kind, int n, const CString& field)
{
    // The length is tested first, so that character 10 exists when it is read; a shorter release
    // text means the 32-step numbering.
    bool extended = (m_inst.IsKdx9201OrKdx9200Rel500() || m_inst.IsKdx9300()) && m_inst.m_strRelease.GetLength() >= 11
        && (m_inst.m_strRelease[10] == 'C' || m_inst.m_strRelease[10] == 'D');
    int h = ReadLeadingHex(field).value_or(-1);
    CString key = "VarTrace" + IntToString(n);
    // Written for harmonics too, then replaced below by 99 + g, for instance 101 for group 2. A
    // code in the gap between groups keeps this first result.
    WriteInt(section, key, CMainFrameState::InstrumentVariableToCode(h));
    if (std::optional<Harmonic> harm = HexHarmonic(h, extended)) {
        WriteInt(section, key, 99 + harm->g);
        // The name joins printout kind, trace and group, as in "PrintHarm_Numeric_Var3_Var2", so
        // numeric and graphic traces do not share a section.
        CString harmSection = CString("PrintHarm_") + kind + "_Var" + IntToString(n) + "_Var" + IntToString(harm->g);
        WriteInt(harmSection, "Component", harm->component);
        WriteInt(harmSection, "Variable", harm->variable);
    }
}

void CSetupDecoder::PrintTraceVariableKdx8400(const char* section, const char* kind, int n, const CString& field)
{
    // The field is read as decimal to recognise harmonics and again as hexadecimal for ordinary
    // variables: "1F" reads as 1, is below 100 and is then taken as 31.
    int c = ReadLeadingDecimal(field).value_or(0);
    CString key = "VarTrace" + IntToString(n);
    if (c < 100) {
        int h = ReadLeadingHex(field).value_or(-1);
        WriteInt(section, key, CMainFrameState::InstrumentVariableToCode(h));
        return;
    }
    // Decimal harmonic codes 100 g + order, order 1..50, g 1..6.
    int g = c / 100, order = c % 100;
    // An invalid code such as 200, with order 0, leaves the stored trace unchanged.
    if (g > 6 || order < 1 || order > 50)
        return;
    WriteInt(section, key, 99 + g);
    CString harmSection = CString("PrintHarm_") + kind + "_Var" + IntToString(n) + "_Var" + IntToString(g);
    // The component counts from 0: code 203 gives group 2, component 2 and variable 203.
    WriteInt(harmSection, "Component", c - (100 * g + 1));
    WriteInt(harmSection, "Variable", c);
}

void CSetupDecoder::OnPrinterMode(CString& value, int)
{
    // This model sends the mode alone; the others send mode and profile status as two fields. An
    // unreadable number leaves its key unchanged.
    if (m_inst.IsKdx8400()) {
        if (std::optional<int> mode = ReadLeadingDecimal(value))
            WriteInt("Printer Setup", "PrintMode", *mode);
        return;
    }
    if (std::optional<int> mode = ReadLeadingDecimal(SetupField(value, 1)))
        WriteInt("Printer Setup", "PrintMode", *mode);
    if (std::optional<int> status = ReadLeadingDecimal(SetupField(value, 2)))
        WriteInt("Printer Setup", "ProfileStatus", *status);
}

void CSetupDecoder::OnNumericPrintout(CString& value, int)
{
    bool kdx8400 = m_inst.IsKdx8400();
    int traces = kdx8400 ? 5 : 6;
    for (int n = 1; n <= traces; ++n) {
        if (kdx8400)
            PrintTraceVariableKdx8400(kNumeric, "Numeric", n, SetupField(value, n));
        else
            PrintTraceVariable(kNumeric, "Numeric", n, SetupField(value, n));
    }
    // The time follows the traces directly: field 6 after five traces, field 7 after six.
    WriteString(kNumeric, "Time", WithoutLeadingZeros(SetupField(value, traces + 1)));
    if (std::optional<int> continuous = ReadLeadingDecimal(SetupField(value, traces + 2)))
        WriteInt(kNumeric, "Continous", *continuous);
}

void CSetupDecoder::OnGraphicPrintout(CString& value, int)
{
    int last;
    if (m_inst.IsKdx8400()) {
        for (int n = 1; n <= 4; ++n) {
            // Fields come in pairs, the variable at 2n - 1 and its percentage at 2n. Four pairs
            // fill fields 1 to 8, so the time is field 9.
            if (std::optional<int> percent = ReadLeadingDecimal(SetupField(value, 2 * n)))
                WriteInt(kGraphic, "Percent" + IntToString(n), *percent);
            PrintTraceVariableKdx8400(kGraphic, "Graphic", n, SetupField(value, 2 * n - 1));
        }
        last = 9;
    } else {
        for (int n = 1; n <= 5; ++n) {
            // Fields come in threes: variable, minimum, maximum. Trace 2 uses fields 4, 5 and 6;
            // five traces fill 15 fields, so the time is field 16.
            PrintTraceVariable(kGraphic, "Graphic", n, SetupField(value, 3 * n - 2));
            CString i, f;
            SplitValuePair(SetupField(value, 3 * n - 1), &i, &f);
            WriteString(kGraphic, "MinUnit" + IntToString(n), i);
            WriteString(kGraphic, "MinDec" + IntToString(n), f);
            SplitValuePair(SetupField(value, 3 * n), &i, &f);
            WriteString(kGraphic, "MaxUnit" + IntToString(n), i);
            WriteString(kGraphic, "MaxDec" + IntToString(n), f);
        }
        last = 16;
    }
    WriteString(kGraphic, "Time", WithoutLeadingZeros(SetupField(value, last)));
    if (std::optional<int> continuous = ReadLeadingDecimal(SetupField(value, last + 1)))
        WriteInt(kGraphic, "Continous", *continuous);
}

void CSetupDecoder::OnPrintoutWindow(CString& value, int)
{
    static const char* const kKeys[12] = {
        "YearStart", "MonthStart", "DayStart", "HourStart", "MinuteStart", "SecondStart",
        "YearStop",  "MonthStop",  "DayStop",  "HourStop",  "MinuteStop",  "SecondStop",
    };
    for (int i = 0; i < 12; ++i) {
        // One window register serves both printouts, so the pair is written to both sections to
        // keep them equal.
        CString pair = value.Mid(2 * i, 2);
        WriteString(kNumeric, kKeys[i], pair);
        WriteString(kGraphic, kKeys[i], pair);
    }
}

void CSetupDecoder::OnLoadProfilePrintout(CString& value, int)
{
    CString i, f;
    SplitValuePair(SetupField(value, 1), &i, &f);
    WriteString("Profile Setup", "MinFSUnit", i);
    WriteString("Profile Setup", "MinFSDec", f);
    SplitValuePair(SetupField(value, 2), &i, &f);
    WriteString("Profile Setup", "MaxFSUnit", i);
    WriteString("Profile Setup", "MaxFSDec", f);
    // Takes characters 2 and 3 of the time: "001500" gives "15".
    WriteString("Profile Setup", "SamplingTime", SetupField(value, 3).Mid(2, 2));
}

void CSetupDecoder::OnMmavgSetup(CString& value, int)
{
    Flush();
    m_frame.SaveMmavgSetup(value);
}

void CSetupDecoder::OnWcapSetup(CString& value, int)
{
    Flush();
    m_frame.SaveWcapSetup(value);
}
