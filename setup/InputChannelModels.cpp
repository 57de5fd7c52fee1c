/*
 * Turns the stored settings of an analog or counter input into what its dialog shows, and the
 * dialog's choice back into settings keys and one write command. Construction reads part of the
 * keys. The analog model then needs ReadListPositions once the list lengths are known, and the
 * counter model needs BuildResolutionTexts before ResolutionItems has texts to join with a unit.
 * The analog command sends its constant as it stands, so one of the padding methods must run after
 * the last edit. Apart from IsSmallFamily, the code expects g_pInstrument to be set.
 */
#include "setup/InputChannelModels.h"

#include <cctype>
#include <cmath>

#include "instrument/Release.h"
#include "instrument/ValueFormat.h"
#include "instrument/Variables.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/IoChannelList.h"
#include "state/ReportedValues.h"

namespace {

CInstrument& I() { return *g_pInstrument; }
BOOL Is52x() { return I().IsKdx520Fam() || I().IsKdx526Fam(); }

} // namespace

// ---- analog input ----

CAnalogInModel::CAnalogInModel()
{
    m_strSetDec = GetInstrumentString(m_strSection, m_strKeyPrefix + "SetDec" + m_strChannelNumber, "");
    m_strSetUnit = GetInstrumentString(m_strSection, m_strKeyPrefix + "SetUnit" + m_strChannelNumber, "");
}

int CAnalogInModel::Width() { return Is52x() ? 2 : 3; }

std::vector<CString> CAnalogInModel::UnitItems()
{
    const CString release = I().m_strRelease;
    // Each family gets the long list from its own release on. "kWh" is position 0 in the short
    // list but position 1 in the long one, so a stored position has a meaning only together with
    // the model and release.
    const BOOL full = (I().IsKdx526Fam() && IsReleaseAtLeast(1.3f, release)) ||
                      (I().IsKdx7300OrKdx7140S() && IsReleaseAtLeast(1.3f, release)) ||
                      (I().IsKdx9300() && IsReleaseAtLeast(2.0f, release));
    if (!full)
        return {"kWh"};
    return {LoadLangString(61426), "kWh", "kVAh", "kvarh", "MWh", "MVAh", "Mvarh", "GWh", "GVAh", "Gvarh", "m3",
        "l", "No", "yd3", "ft3", "in3", "gal", "oz"};
}

CString CAnalogInModel::Title() const
{
    const IoChannel* ch = Channel();
    const CString title = ch ? ch->GetTitle() : CString();
    // Both words must occur before the text is replaced. The index counts from 0, so
    // m_nChannelIndex 4 gives "Digitaleingang 5".
    if (title.Find("Digitalausgang") >= 0 && title.Find("Eing\xE4nge") >= 0)
        return "Digitaleingang " + IntToString(m_nChannelIndex + 1);
    return title;
}

void CAnalogInModel::ReadListPositions(int unitCount, int modeCount)
{
    m_nMode = GetInstrumentInt(m_strSection, m_strKeyPrefix + "Mode" + m_strChannelNumber, 0);
    m_nUnit = GetInstrumentInt(m_strSection, m_strKeyPrefix + "Unit" + m_strChannelNumber, 0);
    // unitCount must be the length of UnitItems: with the short list it is 1 and any stored
    // position falls back to 0. The correction stays in memory until StoreSettings writes it.
    if (m_nUnit < 0 || m_nUnit >= unitCount)
        m_nUnit = 0;
    if (m_nMode < 0 || m_nMode >= modeCount)
        m_nMode = 0;
    // SetUnit stands before the decimal point and SetDec after it, so they are padded at opposite
    // ends.
    PadRightKeepTail(m_strSetDec, Width());
    PadLeftWithZeros(m_strSetUnit, Width());
}

void CAnalogInModel::StoreSettings()
{
    PadRightKeepTail(m_strSetDec, Width());
    PadLeftWithZeros(m_strSetUnit, Width());
    const CString n = m_strChannelNumber;
    WriteInstrumentString(m_strSection, m_strKeyPrefix + "SetDec" + n, m_strSetDec);
    WriteInstrumentString(m_strSection, m_strKeyPrefix + "SetUnit" + n, m_strSetUnit);
    WriteInstrumentInt(m_strSection, m_strKeyPrefix + "Mode" + n, m_nMode);
    WriteInstrumentInt(m_strSection, m_strKeyPrefix + "Unit" + n, m_nUnit);
}

int CAnalogInModel::ChooseCommand(CString* params) const
{
    // A missing channel counts as number 0 and ends in the default branch, which leaves params
    // untouched.
    const IoChannel* ch = Channel();
    const int n = ch ? ch->nNumber : 0;
    int command = 0;
    switch (n) {
    case 1: command = CMD_WA2; break;
    case 2: command = CMD_WB2; break;
    case 3: command = Is52x() ? CMD_WA6_190 : CMD_WA6; break;
    case 4: command = Is52x() ? CMD_WB6_191 : CMD_WB6; break;
    default: return 0; // no input beyond 4 has a command
    }
    // The unit goes out as five hexadecimal digits: position 17 becomes "11" and then "00011".
    // With the parts "001" and "500" the whole text is "I,001.500,00011". A negative position is
    // sent as 0.
    CString unit = FormatC("%X", static_cast<unsigned>(m_nUnit < 0 ? 0 : m_nUnit));
    PadLeftWithZeros(unit, 5);
    *params = "I," + m_strSetUnit + "." + m_strSetDec + "," + unit;
    return command;
}

// ---- counter input ----

CString FormatCounterResolution(float r)
{
    if (CCounterModel::IsSmallFamily())
        return FormatC("%.1f", static_cast<double>(10.0f * r));
    const struct {
        float value;
        const char* text;
    } kTexts[] = {{0.001f, "0.001"}, {0.01f, "0.01"}, {0.1f, "0.1"}, {1.0f, "1.0"}, {10.0f, "10"}, {100.0f, "100"},
        {1000.0f, "1000"}};
    // Exact comparison works because BuildResolutionTexts narrows a power of ten to float, just as
    // the literals here are floats. A value outside 0.001 to 1000 reads "1.0".
    for (const auto& t : kTexts)
        if (r == t.value)
            return t.text;
    return "1.0";
}

CCounterModel::CCounterModel()
{
    m_nVariable = GetInstrumentInt(m_strSection, "Counter Var " + m_strChannelNumber, 27);
    m_nResolution = GetInstrumentInt(m_strSection, "Counter Resolution " + m_strChannelNumber, 0);
}

// Without an instrument the answer is FALSE, so the resolution texts can be formatted before one
// exists.
BOOL CCounterModel::IsSmallFamily() { return g_pInstrument && g_pInstrument->IsSmallFam(); }

void CCounterModel::BuildResolutionTexts()
{
    // An empty reading leaves both texts as they were; if they were never built, the list shows
    // the bare unit twice.
    const CString reading = I().m_astrValue[IsSmallFamily() ? 64 : 27];
    if (reading.IsEmpty())
        return;
    // Before any prefix is seen the texts end in a blank and no letter.
    char prefix = ' ';
    BOOL fraction = FALSE;
    int fractionDigits = 0;
    for (int i = 0; i < reading.GetLength(); ++i) {
        const char c = reading[i];
        if (c == ' ' || c == 'G' || c == 'M' || c == 'T' || c == 'k' || c == 'm')
            prefix = c;
        else if (c == '.')
            fraction = TRUE;
        else if (std::isdigit(static_cast<unsigned char>(c)) && fraction)
            ++fractionDigits;
    }
    // Example outside the small family: "12.34 MWh" has two fraction digits, so e is 0 and the
    // values are 0.1 and 1. The last prefix character found is M, which gives "0.1 M" and "1.0 M".
    const int e = (IsSmallFamily() ? 1 : 2) - fractionDigits;
    const float r1 = static_cast<float>(std::pow(10.0, e - 1));
    const float r2 = static_cast<float>(std::pow(10.0, e));
    const CString tail = prefix == ' ' ? CString(" ") : CString(" ") + CString(prefix);
    m_strResolution1 = FormatCounterResolution(r1) + tail;
    m_strResolution2 = FormatCounterResolution(r2) + tail;
}

std::vector<CString> CCounterModel::ResolutionItems(int code) const
{
    const CString unit = GetVariableUnit(code);
    return {m_strResolution1 + unit, m_strResolution2 + unit};
}

BOOL CCounterModel::ResolutionEnabled() const
{
    const IoChannel* ch = Channel();
    // Outside the "RZV 6040" counter 2 has no resolution of its own: StoreSettings writes one
    // value for both counters and ChooseCommand sends only the variable for it.
    return !(ch && ch->nNumber == 2 && I().m_strModel != "RZV 6040");
}

void CCounterModel::StoreSettings(int code)
{
    m_nVariable = code;
    WriteInstrumentInt(m_strSection, "Counter Var " + m_strChannelNumber, m_nVariable);
    if (I().m_strModel == "RZV 6040") {
        WriteInstrumentInt(m_strSection, "Counter Resolution " + m_strChannelNumber, m_nResolution);
    } else {
        WriteInstrumentInt(m_strSection, "Counter Resolution 1", m_nResolution);
        WriteInstrumentInt(m_strSection, "Counter Resolution 2", m_nResolution);
    }
}

int CCounterModel::ChooseCommand(int code, CString* params) const
{
    const IoChannel* ch = Channel();
    const int n = ch ? ch->nNumber : 0;
    const CString id = VariableCodeToProtocolId(code);
    // Any value but 1 counts as the first item, the same rule as in ResolutionSelection.
    const int resolution = m_nResolution == 1 ? 1 : 0;
    if (IsSmallFamily()) {
        *params = "P," + id + "," + (resolution == 0 ? "0010.00" : "0100.00") + ",100";
        return CMD_WC0_103;
    }
    // The list position is shifted by 2: the first item is sent as 2 and the second as 3.
    if (n == 1) {
        *params = id + "," + IntToString(resolution + 2);
        return CMD_WC0_103;
    }
    if (n == 2) {
        *params = I().m_strModel == "RZV 6040" ? id + "," + IntToString(resolution + 2) : id;
        return CMD_WC1_104;
    }
    return 0; // a counter beyond 2 has no command of its own
}
