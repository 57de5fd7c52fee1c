// Handlers of the memory setup, time-band and holiday registers.
#include "state/MainFrameState.h"
#include "engine/SetupDecoder.h"
#include "engine/SetupFields.h"
#include "state/Instrument.h"
#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "instrument/ValueFormat.h"
#include "variables/SamVars.h"
#include "platform/HexDigit.h"

namespace {

// Decodes the registers for memory areas, recording, sampling window, time bands and holidays into
// settings, mostly in the section named here. Recording lists arrive as packed hexadecimal pairs
// or, on one model, as fixed character positions, and are turned into flags, text pieces or
// encoded sample codes. Time bands and holidays are cut by position too, so the offsets must match
// the register layout exactly. The voltage-drop value is not decoded here but handed to the main
// frame after a Flush.
const char* const kRam = "RAM SETUP";

// The numbers of a code list of two-character hexadecimal pairs; a pair
// that is no number is skipped, a last single character ignored.
std::vector<int> CodeList(const CString& text)
{
    std::vector<int> codes;
    for (int at = 0; at + 2 <= text.GetLength(); at += 2) {
        // "0A1F" gives 10 and 31. A bad pair does not shift the ones after it, since the position
        // moves on by two regardless.
        int hi = HexDigitValue(text[at]), lo = HexDigitValue(text[at + 1]);
        if (hi >= 0 && lo >= 0)
            codes.push_back(hi * 16 + lo);
    }
    return codes;
}

// The order is fixed by the register: entry i belongs to code 0x64 + i.
const char* const kMinMaxFlags[12] = {
    "Tensione", "TensioneL1", "TensioneL2", "TensioneL3", "Corrente", "CorrenteL1",
    "CorrenteL2", "CorrenteL3", "Potenza", "Potenza Apparente", "Cos Phi", "P Media",
};

// Sampled variables of the models outside the 9200/7110 group: variable
// number -> program code; -1 drops the number.
int SampleCodeOfOtherModels(int number)
{
    static const int kCodes[0x3A] = {
        0,  1,  2,  3,  4,  5,  6,  -1, 7,  8,  9,  10, 31, 32, 33, -1, // 0x00..0x0F
        11, 12, 13, 14, -1, -1, -1, -1, 15, 16, 17, 18, -1, -1, -1, -1, // 0x10..0x1F
        19, 20, 21, 22, -1, -1, -1, -1, 23, 24, 25, 26, -1, -1, -1, -1, // 0x20..0x2F
        -1, -1, -1, -1, 27, -1, 28, 29, 30, 34,                         // 0x30..0x39
    };
    // Numbers past 0x39 are dropped like the -1 entries. As an example, 0x0C gives 31 and 0x07
    // gives -1.
    return (number >= 0 && number < static_cast<int>(std::size(kCodes))) ? kCodes[number] : -1;
}

// Starts count characters from 0 in the list field, for the older and the newer layout.
struct MinMaxPosition {
    const char* key;
    int oldStart, oldLength, newStart, newLength;
};

// The HVL 2400's min/max selection text, below release 1.11 and from it;
// "MMMVar" takes seven characters at 0 and one more at 87 or 119.
constexpr MinMaxPosition kHvl2400MinMax[] = {
    {"MMMI", 11, 12, 11, 12},          {"MMMPF", 27, 12, 27, 12},        {"MMMS", 43, 12, 59, 12},
    {"MMMP", 59, 12, 75, 12},          {"MMMQ", 75, 12, 91, 12},         {"MMMPAV", 88, 12, 124, 12},
    {"MMMIAV", 104, 12, 140, 12},      {"MMMI_3PH", 7, 4, 7, 4},         {"MMMPF_3PH", 23, 4, 23, 4},
    {"MMMS_3PH", 39, 4, 55, 4},        {"MMMP_3PH", 55, 4, 71, 4},       {"MMMQ_3PH", 71, 4, 87, 4},
    {"MMMPAV_3PH", 100, 4, 120, 4},    {"MMMIAV_3PH", 116, 4, 136, 4},
};

} // namespace

void CSetupDecoder::OnMemoryAreas(CString& value, int)
{
    auto number = [](const CString& field) { return ReadLeadingDecimal(field).value_or(0); };
    // Field 1 is written even when absent, then as 0. The other areas keep their stored setting
    // when their field is empty. Note the order: field 2 is "Min Max" and field 3 is "Armoniche".
    WriteInt(kRam, "Energies", number(SetupField(value, 1)));
    if (CString f = SetupField(value, 3); !f.IsEmpty())
        WriteInt(kRam, "Armoniche", number(f));
    if (CString f = SetupField(value, 2); !f.IsEmpty())
        WriteInt(kRam, "Min Max", number(f));
    if (CString f = SetupField(value, 4); !f.IsEmpty())
        WriteInt(kRam, "Samples", number(f));
}

void CSetupDecoder::OnRecordingSetup(CString& value, int)
{
    // Kind 1 is the min/max recording and kind 3 the sampling. Kind 2 is harmonic saving on some
    // models and falls through to sampling on the others. An unreadable kind counts as 0 and
    // changes nothing.
    int kind = ReadLeadingDecimal(SetupField(value, 1)).value_or(0);
    CString time = SetupField(value, 2), list = SetupField(value, 3);
    if (kind == 1) {
        if (m_inst.IsHvl2400()) {
            // Written before the length check, so a list of the wrong length still updates the
            // time but leaves the selection alone.
            WriteString(kRam, "MMMTime", time);
            bool old = m_inst.IsHvl2400BeforeRel111();
            // The limits match the ends of the tables: the last old piece starts at 116 and ends
            // at 120, the last new one starts at 140 and ends at 152.
            if (old ? list.GetLength() != 120 : list.GetLength() < 152)
                return;
            WriteString(kRam, "MMMVar", list.Mid(0, 7) + list.Mid(old ? 87 : 119, 1));
            for (const MinMaxPosition& p : kHvl2400MinMax)
                WriteString(kRam, p.key, old ? list.Mid(p.oldStart, p.oldLength) : list.Mid(p.newStart, p.newLength));
            return;
        }
        WriteString(kRam, "Min/Max Time", time);
        // The list names just the selected quantities, so the flags are cleared first; otherwise
        // deselected ones would stay set. "6467" then sets "Tensione" and "TensioneL3".
        for (const char* key : kMinMaxFlags)
            WriteInt(kRam, key, 0);
        for (int code : CodeList(list))
            if (code >= 0x64 && code <= 0x6F)
                WriteInt(kRam, kMinMaxFlags[code - 0x64], 1);
        return;
    }
    if (kind == 2 && m_inst.IsKdx9200FamNoVRel530OrKdx7110Fam()) {
        // Takes the third and fourth characters: "001500" gives "15".
        WriteString(kRam, "HarmSaveTime", time.Mid(2, 2));
        return;
    }
    if (kind != 2 && kind != 3)
        return;
    WriteString(kRam, "SaTime", time);
    bool group = m_inst.IsKdx9201OrKdx9200Rel500() || m_inst.IsKdx9300() || m_inst.IsKdx7110()
        || m_inst.IsKdx7300OrKdx7140S();
    CString samples;
    // Codes are appended in list order and duplicates are kept. Models in the group use the
    // general variable conversion, the others the table above.
    for (int number : CodeList(list)) {
        if (group) {
            samples += EncodeSamVarCode(CMainFrameState::InstrumentVariableToCode(number));
        } else if (int code = SampleCodeOfOtherModels(number); code >= 0) {
            samples += EncodeSamVarCode(code);
        }
    }
    // Also written when no code was found, which replaces the earlier selection with an empty
    // text.
    WriteString(kRam, "SamVars", samples);
}

void CSetupDecoder::OnSamplingStartStop(CString& value, int)
{
    static const char* const kKeys[12] = {
        "SaYearStart", "SaMonthStart", "SaDayStart", "SaHourStart", "SaMinuteStart", "SaSecondStart",
        "SaYearStop",  "SaMonthStop",  "SaDayStop",  "SaHourStop",  "SaMinuteStop",  "SaSecondStop",
    };
    for (int i = 0; i < 12; ++i)
        WriteString(kRam, kKeys[i], value.Mid(2 * i, 2));
}

void CSetupDecoder::OnIntegrationTime(CString& value, int)
{
    // The same setting lives under two different sections and key spellings, depending on the
    // model.
    if (m_inst.IsHvl7100Kdx7110OrKdx9200Fam())
        WriteString(kRam, "IntegrationTime", value);
    else
        WriteString("PROGR INSTR", "Integration Time", value);
}

void CSetupDecoder::OnVdropSetup(CString& value, int)
{
    Flush();
    m_frame.SaveVdropSetup(value);
}

// --- time bands and holidays ---

namespace {

// The digit at a position; a missing or non-digit character counts as 0
// (a cleared flag or band).
int DigitAt(const CString& text, int at)
{
    return ReadLeadingDecimal(text.Mid(at, 1)).value_or(0);
}

} // namespace

void CSetupDecoder::OnTimeBands(CString& value, int)
{
    // From release 2.0 these models send an eighth day flag, which moves the month flags one place
    // on.
    bool day8 = (m_inst.IsKdx9300() || m_inst.IsKdx7300OrKdx7140S()) && IsReleaseAtLeast(2.0f, m_inst.m_strRelease);
    for (int i = 1; i <= 10; ++i) {
        CString t = SetupField(value, i);
        CString section = "Period " + IntToString(i);
        for (int n = 1; n <= 8; ++n) {
            // Character 0 is not read here. Then come eight groups of five: two for the hour, two
            // for the minute, one for the band. Group 2 has its hour at 6, its minute at 8 and its
            // band at 10.
            WriteString(section, "Hour " + IntToString(n), t.Mid(1 + 5 * (n - 1), 2));
            WriteString(section, "Minute " + IntToString(n), t.Mid(3 + 5 * (n - 1), 2));
            WriteInt(section, "Fascia " + IntToString(n), DigitAt(t, 5 * n));
        }
        for (int n = 1; n <= 7; ++n)
            WriteInt(section, "Day" + IntToString(n), DigitAt(t, 40 + n));
        // The groups end at 40 and the day flags take 41 to 47, so the months run from 48 to 59,
        // or from 49 to 60 with the eighth day.
        int months = 48;
        if (day8) {
            WriteInt(section, "Day8", DigitAt(t, 48));
            months = 49;
        }
        for (int n = 1; n <= 12; ++n)
            WriteInt(section, "Month" + IntToString(n), DigitAt(t, months + n - 1));
    }
}

void CSetupDecoder::OnHolidays(CString& value, int)
{
    WriteInt("Holiday", "Enable", ReadLeadingDecimal(SetupField(value, 1)).value_or(0));
    CString days = SetupField(value, 2);
    // Twenty holidays of four characters need 80. With a shorter list the enable flag has already
    // been stored, but the dates stay as they were.
    if (days.GetLength() < 80)
        return;
    for (int n = 1; n <= 20; ++n) {
        // "2512" is stored as day 25 and month 12; a blank half becomes 0.
        CString group = days.Mid(4 * (n - 1), 4);
        WriteInt("Holiday", "Day_" + IntToString(n), ReadLeadingDecimal(group.Left(2)).value_or(0));
        WriteInt("Holiday", "Month_" + IntToString(n), ReadLeadingDecimal(group.Mid(2, 2)).value_or(0));
    }
}
