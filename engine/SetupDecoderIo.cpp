// Handlers of the I/O module registers (analog outputs and inputs, digital
// outputs and their alarms, set points), the energy counters and the
// instrument options.
#include "state/MainFrameState.h"
#include "engine/SetupDecoder.h"
#include "engine/SetupFields.h"
#include "state/Instrument.h"
#include "instrument/SharedText.h"
#include "instrument/ValueFormat.h"

namespace {

// Decodes the text of I/O, counter and option registers into settings written through WriteInt and
// WriteString, and into a few fields of the instrument record m_inst. A handler cuts the value
// into comma-separated fields, reads numbers from them and converts variable numbers to program
// codes before writing. The alarm handler also serves registers that mean something else on other
// models, so the handlers that forward to it check the model first. When a counter setting
// changes, the record is updated and Flush called before the caption tables are selected again.
const char* const kVelmoro = "VELMORO";
const char* const kProgr = "PROGR INSTR";

// The I/O handlers' preparation: X becomes 0 and fields count from 1.
CString Prepare(CString& value)
{
    // The caller's own text is edited, not a copy, so this must run once per value: a second call
    // would add another comma and move the fields up by one. Whatever depends on the X characters
    // has to be read before it.
    ReplaceXWithZero(value);
    value = "," + value;
    return value;
}

CString Field(const CString& prepared, int k)
{
    // ExtractListItem counts from 0, and item 0 is the empty text before the added comma. In
    // ",1F,0A" field 1 is "1F" and field 2 is "0A".
    return ExtractListItem(prepared, k, ',');
}

CString Key(const char* fixed, int n)
{
    return CString(fixed) + IntToString(n);
}

int VariableOfHexField(const CString& field)
{
    return CMainFrameState::InstrumentVariableToCode(ReadLeadingHex(field).value_or(-1));
}

// The unit texts of the analog inputs by unit code (UTF-8).
CString AnalogInputUnitText(int code)
{
    static const char* const kUnits[] = {
        " ", "Wh", "VAh", "varh", "Wh", "VAh", "varh", "Wh", "VAh", "varh",
        "m\u00b3", "l", "N\u00b0", "yd\u00b3", "ft\u00b3", "in\u00b3", "gal", "oz",
    };
    // The table covers codes 0 to 17: 10 gives cubic metres and 17 gives "oz", while 18 or a
    // negative code falls back to "Wh".
    if (code < 0 || code >= static_cast<int>(std::size(kUnits)))
        return "Wh";
    return kUnits[code];
}

bool IsKdx9300Or7300(CInstrument& inst)
{
    return inst.IsKdx9300() || inst.IsKdx7300OrKdx7140S();
}

} // namespace

// --- variable conversions of the small meters ---

namespace {

// In these four tables the position is the index sent by the instrument and the entry is the
// program code, so entries must keep their places. kAlarmWiring7 is not in rising order: index 3
// gives 19 and index 4 gives 15.
constexpr int kPulseWiring07[] = {64, 68, 72, 76};
constexpr int kPulseWiring6[] = {64, 65, 66, 68, 69, 70, 72, 73, 74, 76, 77, 78};
constexpr int kAlarmWiring6[] = {0, 1, 2, 7, 8, 9, 11, 12, 13, 15, 16, 17, 19, 20, 21, 23, 24, 25};
constexpr int kAlarmWiring7[] = {0, 7, 11, 19, 15, 23};

template <size_t N>
int Pick(const int (&table)[N], int index)
{
    // N comes from the table itself, so the bound follows when entries are added. The -1 that
    // callers pass for an unreadable index comes back as -1.
    return (index >= 0 && index < static_cast<int>(N)) ? table[index] : -1;
}

} // namespace

// Translates through the table of the wiring mode held at the time of the call, read from the
// global instrument. The wiring mode must therefore be current before a pulse register is decoded.
// Index 5 gives 70 in mode 6, but -1 in mode 0, whose table has four entries.
int CMainFrameState::PulseOutputVariableToCode(int index)
{
    if (!g_pInstrument || !g_pInstrument->IsSmallFam())
        return -1;
    switch (g_pInstrument->m_nWiringMode) {
    case 0:
    case 7: return Pick(kPulseWiring07, index);
    case 6: return Pick(kPulseWiring6, index);
    default: return -1;
    }
}

int CMainFrameState::AlarmOutputVariableToCode(int index)
{
    if (!g_pInstrument || !g_pInstrument->IsSmallFam())
        return -1;
    switch (g_pInstrument->m_nWiringMode) {
    // Mode 0 uses the full list, so the index is already the code. The other modes offer a subset:
    // index 3 stays 3 here, but becomes 7 in mode 6 and 19 in mode 7.
    case 0: return (index >= 0 && index <= 26) ? index : -1;
    case 6: return Pick(kAlarmWiring6, index);
    case 7: return Pick(kAlarmWiring7, index);
    default: return -1;
    }
}

// --- analog outputs and inputs ---

void CSetupDecoder::OnAnalogOutput(CString& value, int n)
{
    CString v = Prepare(value);
    WriteInt(kVelmoro, Key("Var Analog ", n), VariableOfHexField(Field(v, 1)));
    // The mode is a hexadecimal code, so "0A" reads as 10 and is stored as 2. An unreadable field
    // becomes -1 and ends in the default branch.
    switch (ReadLeadingHex(Field(v, 2)).value_or(-1)) {
    case 0x0: WriteInt(kVelmoro, Key("Mode Analog ", n), 0); break;
    case 0x4: WriteInt(kVelmoro, Key("Mode Analog ", n), 1); break;
    case 0xA: WriteInt(kVelmoro, Key("Mode Analog ", n), 2); break;
    case 0xC: WriteInt(kVelmoro, Key("Mode Analog ", n), 3); break;
    default: break; // another mode code leaves the key alone
    }
    CString i, f;
    // The halves are stored as text, which keeps leading zeros: "0100.50" gives "0100" and "50".
    // Without a point the fraction is written empty. Both variables are overwritten by the next
    // split, so the writes must come between the two.
    SplitValuePair(Field(v, 3), &i, &f);
    WriteString(kVelmoro, Key("Min Int Analog ", n), i);
    WriteString(kVelmoro, Key("Min Frac Analog ", n), f);
    SplitValuePair(Field(v, 4), &i, &f);
    WriteString(kVelmoro, Key("Max Int Analog ", n), i);
    WriteString(kVelmoro, Key("Max Frac Analog ", n), f);
}

void CSetupDecoder::OnAnalogInput(CString& value, int n)
{
    // Must be tested before Prepare, which turns XXXXX into 00000; after that, a missing unit
    // could not be told from unit code 0.
    bool noUnit = value.Right(5) == "XXXXX";
    CString v = Prepare(value);
    CString unit, dec;
    SplitValuePair(Field(v, 2), &unit, &dec);
    WriteString(kVelmoro, Key("AnalogIn SetDec", n), dec);
    WriteString(kVelmoro, Key("AnalogIn SetUnit", n), unit);
    WriteInt(kVelmoro, Key("AnalogIn Mode", n), 0);
    // The unit code is taken from the end of the value, not by field number, and cut to 16 bits:
    // "0000A" gives 10. For XXXXX the stored code is 0, although the record below gets "Wh" rather
    // than the blank text of code 0.
    int code = ReadLeadingHex(v.Right(5)).value_or(0) & 0xFFFF;
    WriteInt(kVelmoro, Key("AnalogIn Unit", n), code);
    // The record has slots for inputs 1 to 4 at index n - 1; the keys above are written for other
    // numbers too.
    if (n >= 1 && n <= 4)
        m_inst.m_astrAnalogInputUnit[n - 1] = noUnit ? CString("Wh") : AnalogInputUnitText(code);
}

// --- digital outputs, alarms and set points ---

bool CSetupDecoder::HasHarmonicOutputs()
{
    if (!IsKdx9300Or7300(m_inst))
        return false;
    char letter = m_inst.m_strRelease[10];
    return letter == 'C' || letter == 'D';
}

// Splits a harmonic number into group and component, stores both in a section of their own and
// returns the group's substitute number 120 + g, which the callers then convert like an ordinary
// variable. For 310 the offset is 53, so g = 2 and c = 2: Component 2, Variable 203, result 122.
// Other numbers come back unchanged and write nothing.
int CSetupDecoder::HarmonicVariable(int number, int n, const char* sectionPrefix)
{
    // Component c of group g is 257 + 51 (g - 1) + c, c = 0..49.
    if (number < 257 || number > 612 || !HasHarmonicOutputs())
        return number;
    // Groups are 51 numbers apart but hold 50 components, so c = 50 is a gap: 307 belongs to no
    // group. The upper bound 612 is component 49 of group 7.
    int g = (number - 257) / 51 + 1, c = (number - 257) % 51;
    if (c > 49)
        return number;
    CString section = CString(sectionPrefix) + IntToString(n) + "_Var" + IntToString(g);
    WriteInt(section, "Component", c);
    WriteInt(section, "Variable", 100 * g + 1 + c);
    return 120 + g;
}

// Two layouts share this register. Outside the small family the fields are variable, threshold and
// delay; in the small family a letter comes first and decides whether the rest describes a pulse
// output, an alarm or a disabled output.
void CSetupDecoder::OnDigitalOutput(CString& value, int n)
{
    CString v = Prepare(value);
    CString i, f;
    if (!m_inst.IsSmallFam()) {
        WriteInt(kVelmoro, Key("Var Digital ", n), VariableOfHexField(Field(v, 1)));
        SplitValuePair(Field(v, 2), &i, &f);
        WriteString(kVelmoro, Key("Set DU Digital ", n), i);
        WriteString(kVelmoro, Key("Set C Digital ", n), f);
        WriteString(kVelmoro, Key("Delay Digital ", n), Field(v, 3));
        return;
    }
    // Cleared first, because the letter D alone sets it again; without this, an output disabled
    // earlier would stay disabled when a pulse or alarm setting arrives.
    WriteInt(kVelmoro, Key("Disabled Digital ", n), 0);
    CString letter = Field(v, 1);
    int index = ReadLeadingDecimal(Field(v, 2)).value_or(-1);
    SplitValuePair(Field(v, 3), &i, &f);
    // The digits are picked by position below, so the pair must have exactly the form "0100.50".
    // In any other form the stored duration or percentage is left as it was.
    bool fourAndTwo = i.GetLength() == 4 && f.GetLength() == 2;
    if (letter == "P") {
        WriteInt(kVelmoro, Key("Var Digital ", n), CMainFrameState::PulseOutputVariableToCode(index));
        // Drops the first integer digit and the last fraction digit: "0100.50" is stored as
        // "100.5".
        if (fourAndTwo)
            WriteString(kVelmoro, Key("Pulse Duration", n), i.Mid(1, 3) + "." + f.Left(1));
        WriteString(kVelmoro, Key("Duration Digital ", n), Field(v, 4));
        return;
    }
    if (letter == "H")
        WriteInt(kVelmoro, Key("Mode Digital ", n), 0);
    else if (letter == "L")
        WriteInt(kVelmoro, Key("Mode Digital ", n), 1);
    // Returning here keeps the stored variable, percentage and delay of the disabled output.
    if (letter == "D") {
        WriteInt(kVelmoro, Key("Disabled Digital ", n), 1);
        return;
    }
    WriteInt(kVelmoro, Key("Var Digital ", n), CMainFrameState::AlarmOutputVariableToCode(index));
    if (fourAndTwo) {
        WriteString(kVelmoro, Key("IntPercU Digital ", n), i.Mid(1, 3));
        WriteString(kVelmoro, Key("IntPercD Digital ", n), f.Left(1));
    }
    WriteString(kVelmoro, Key("Delay Digital ", n), Field(v, 4));
}

void CSetupDecoder::OnDigitalOutputAlarm(CString& value, int n)
{
    CString v = Prepare(value);
    int number = HarmonicVariable(ReadLeadingHex(Field(v, 1)).value_or(-1), n, "InOutHarm_DigitalOut");
    WriteInt(kVelmoro, Key("Var Digital ", n), CMainFrameState::InstrumentVariableToCode(number));
    CString mode = Field(v, 2);
    bool modules = m_inst.m_ioModules.HasModuleDigitalChannels();
    if (mode == "H")
        WriteInt(kVelmoro, Key("Mode Digital ", n), 0);
    else if (mode == "L")
        WriteInt(kVelmoro, Key("Mode Digital ", n), 1);
    else if (mode == "I")
        WriteInt(kVelmoro, Key("Mode Digital ", n), modules ? 3 : 2);
    else if (mode == "E")
        WriteInt(kVelmoro, Key("Mode Digital ", n), modules ? 4 : 3);
    // A KDX 9200 from 3.01 sends the threshold with one leading digit more.
    bool cut = m_inst.IsKdx9200Rel301();
    CString i, f;
    if (mode == "I" || mode == "E") {
        // With two thresholds, field 4 goes to the same keys that hold the single threshold of H
        // and L, and field 3 goes to the NEW keys. Where the extra digit is cut, "012" becomes
        // "12".
        SplitValuePair(Field(v, 4), &i, &f);
        WriteString(kVelmoro, Key("Set DU Digital ", n), cut ? i.Mid(1, 2) : i);
        WriteString(kVelmoro, Key("Set C Digital ", n), f);
        SplitValuePair(Field(v, 3), &i, &f);
        WriteString(kVelmoro, Key("Set DU NEW Digital ", n), i);
        WriteString(kVelmoro, Key("Set C NEW Digital ", n), f);
        WriteString(kVelmoro, Key("Hyst Digital ", n), Field(v, 5));
        WriteString(kVelmoro, Key("Delay Digital ", n), Field(v, 6));
    } else {
        SplitValuePair(Field(v, 3), &i, &f);
        WriteString(kVelmoro, Key("Set DU Digital ", n), cut ? i.Mid(1, 2) : i);
        WriteString(kVelmoro, Key("Set C Digital ", n), f);
        WriteString(kVelmoro, Key("Hyst Digital ", n), Field(v, 4));
        WriteString(kVelmoro, Key("Delay Digital ", n), Field(v, 5));
    }
}

void CSetupDecoder::OnSetPoint(CString& value, int n)
{
    CString v = Prepare(value);
    // The longer prefix gives set points their own harmonic sections, so a set point and an alarm
    // with the same n do not overwrite each other's component.
    int number = HarmonicVariable(ReadLeadingHex(Field(v, 1)).value_or(-1), n, "SetPoint InOutHarm_DigitalOut");
    WriteInt(kVelmoro, Key("SetPoint Var Digital ", n), CMainFrameState::InstrumentVariableToCode(number));
    // This register has no mode field, so the mode is fixed at 0 and the threshold already stands
    // in field 2.
    WriteInt(kVelmoro, Key("SetPoint Mode Digital ", n), 0);
    CString i, f;
    SplitValuePair(Field(v, 2), &i, &f);
    WriteString(kVelmoro, Key("SetPoint Set DU Digital ", n), m_inst.IsKdx9200Rel301() ? i.Mid(1, 2) : i);
    WriteString(kVelmoro, Key("SetPoint Set C Digital ", n), f);
    WriteString(kVelmoro, Key("SetPoint Hyst Digital ", n), Field(v, 3));
    WriteString(kVelmoro, Key("SetPoint Delay Digital ", n), Field(v, 4));
}

void CSetupDecoder::OnRegisterA9(CString& value, int n)
{
    // On these models the register holds a different setup. The value is passed on raw, before any
    // Prepare, so its X characters are intact and no comma has been added.
    if (m_inst.IsKdx7110() || m_inst.IsKdx9201OrKdx9200Rel500()) {
        Flush();
        m_frame.SaveMmavgSetup(value);
        return;
    }
    OnDigitalOutputAlarm(value, n);
}

void CSetupDecoder::OnModuleAlarm(CString& value, int n)
{
    if (IsKdx9300Or7300(m_inst))
        OnDigitalOutputAlarm(value, n);
}

// --- energy counters ---

void CSetupDecoder::OnCounterDirection(CString& value, int)
{
    if (m_inst.IsRzv430()) {
        int d = AtoiC(value);
        // The key is the reverse of the register: 1 is stored as 0, any other number as 1. The
        // record keeps the number as received.
        WriteInt(kProgr, "Monodirectional", d == 1 ? 0 : 1);
        m_inst.m_nCounterDirection = d;
        Flush();
        m_inst.SelectCaptionTables();
        m_bRescale = TRUE;
    } else if (IsKdx9300Or7300(m_inst)) {
        // On these models the same register is the alarm of digital output 3; in OnCounterCount it
        // is that of output 5.
        OnDigitalOutputAlarm(value, 3);
    }
}

void CSetupDecoder::OnCounterCount(CString& value, int)
{
    if (m_inst.IsHvl7100()) {
        // The key holds a list position, not the count: "06" gives 1, "08" gives 2 and other texts
        // 0, while the record takes the count itself.
        int key = value == "06" ? 1 : value == "08" ? 2 : 0;
        WriteInt(kProgr, "Nr. counters", key);
        m_inst.m_nCounterCount = AtoiC(value);
        Flush();
        m_inst.SelectCaptionTables();
        m_bRescale = TRUE;
    } else if (IsKdx9300Or7300(m_inst)) {
        OnDigitalOutputAlarm(value, 5);
    }
}

void CSetupDecoder::OnCounter1(CString& value, int)
{
    CString v = "," + value;
    int variable = VariableOfHexField(Field(v, 1));
    // Field 2 has two meanings: a resolution code, where 2 and 3 are stored as 0 and 1, or in the
    // small family the index of the pulse variable. No X is replaced here.
    int r = AtoiC(Field(v, 2));
    if (m_inst.IsHvl7100()) {
        WriteInt(kVelmoro, "Counter Var 1", variable);
        if (r == 2 || r == 3) {
            // One field sets the resolution of both counters on this model; OnCounter2 writes just
            // the variable for it.
            WriteInt(kVelmoro, "Counter Resolution 1", r - 2);
            WriteInt(kVelmoro, "Counter Resolution 2", r - 2);
        }
    } else if (m_inst.IsSmallFam()) {
        WriteInt(kVelmoro, "Counter Var 1", CMainFrameState::PulseOutputVariableToCode(r));
        CString resolution = Field(v, 3);
        if (resolution == "0010.00")
            WriteInt(kVelmoro, "Counter Resolution 1", 0);
        else if (resolution == "0100.00")
            WriteInt(kVelmoro, "Counter Resolution 1", 1);
    }
    if (m_inst.m_strModel == "RZV 6040") {
        WriteInt(kVelmoro, "Counter Var 1", variable);
        if (r == 2 || r == 3)
            WriteInt(kVelmoro, "Counter Resolution 1", r - 2);
    }
}

void CSetupDecoder::OnCounter2(CString& value, int)
{
    CString v = "," + value;
    // Reading from the whole value works because the hexadecimal reader stops at the first comma:
    // "1F,2" gives 31.
    int variable = VariableOfHexField(value);
    if (m_inst.IsHvl7100())
        WriteInt(kVelmoro, "Counter Var 2", variable);
    if (m_inst.m_strModel == "RZV 6040") {
        WriteInt(kVelmoro, "Counter Var 2", variable);
        int r = AtoiC(Field(v, 2));
        if (r == 2 || r == 3)
            WriteInt(kVelmoro, "Counter Resolution 2", r - 2);
    }
}

void CSetupDecoder::OnLeakageFullScale(CString& value, int)
{
    WriteString(kVelmoro, "FS_Leackage", value);
}

// --- settings kept in the instrument record, and options ---

void CSetupDecoder::OnSetupRegD6D7(CString& value, int reg)
{
    // Without a number neither the record nor the register note is touched.
    if (std::optional<int> d = ReadLeadingDecimal(value)) {
        (reg == 0xD6 ? m_inst.m_nSetupRegD6 : m_inst.m_nSetupRegD7) = *d;
        NoteInstrumentRegister(reg);
    }
}

void CSetupDecoder::OnDateTimeFormat(CString& value, int)
{
    // The date format is the first character and the time format the last, so "1,0" gives 1 and 0.
    // Shorter values are ignored.
    if (value.GetLength() <= 2)
        return;
    if (std::optional<int> d = ReadLeadingDecimal(CString(value[0])))
        m_inst.m_nDateFormat = *d;
    if (std::optional<int> t = ReadLeadingDecimal(CString(value[value.GetLength() - 1])))
        m_inst.m_nTimeFormat = *t;
    NoteInstrumentRegister(0xD8);
}

void CSetupDecoder::OnOption(CString& value, int reg)
{
    std::optional<int> d = ReadLeadingDecimal(value);
    if (!d)
        return; // no number: the option keeps its stored value
    switch (reg) {
    case 0xDB: {
        // The current full scale is stored whole; one digit gets a leading 0.
        CString text = IntToString(*d);
        if (text.GetLength() == 1)
            text = "0" + text;
        WriteString(kProgr, "KDX500New_CurrFS", text);
        break;
    }
    // The stored flag is inverted: 0 becomes 1 and 1 becomes 0.
    case 0xDC: WriteInt(kProgr, "EnCounterMode", 1 - *d); break;
    case 0xDD: {
        bool own = m_inst.IsKdx9201OrKdx9200Rel500() || m_inst.IsKdx9300() || m_inst.IsKdx7110()
            || m_inst.IsKdx7300OrKdx7140S();
        // Models outside this group count the modes from 1, so 1 is stored as 0; for the group the
        // number is stored unchanged.
        WriteInt(kProgr, "ClampsMode", own ? *d : *d - 1);
        break;
    }
    case 0xDE: WriteInt(kProgr, "Language", *d); break;
    case 0xDF: WriteInt(kProgr, "ClampsCheck", *d); break;
    default: break;
    }
}
