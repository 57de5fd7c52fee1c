/*
 * Holds the arithmetic the channel models share. Stored ratios give a full scale in base units,
 * and a per-cent of it is turned into a short text plus a prefix item, or back again. The
 * functions work on values and texts passed in and touch no controls, so reading and rewriting the
 * edits is left to the caller. The model tests reach the current instrument through the global
 * pointer, which must be set before they are called.
 */
#include "setup/ChannelModelShared.h"

#include <cmath>

#include "instrument/Release.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "instrument/Variables.h"
#include "platform/Profile.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/IoChannelList.h"
#include "state/ReportedValues.h"

namespace {

CInstrument& I() { return *g_pInstrument; }

void DropSign(CString& text)
{
    // Removes the first character when a sign occurs anywhere, so it relies on the sign standing
    // in front.
    if (text.Find('+') >= 0 || text.Find('-') >= 0)
        text = text.Mid(1);
}

} // namespace

CChannelDlgModel::CChannelDlgModel()
{
    // Without a stored "Ord" the index is 0, the first position in the list.
    m_nChannelIndex = GetProfileInt("INOUT", "Ord", 0);
    if (const IoChannel* ch = Channel())
        m_strChannelNumber = FormatC("%ld", static_cast<long>(ch->nNumber));
}

const IoChannel* CChannelDlgModel::Channel() const
{
    return g_pInstrument ? g_pInstrument->m_ioModules.GetAt(m_nChannelIndex) : nullptr;
}

int CChannelDlgModel::ChannelNumber() const
{
    const IoChannel* ch = Channel();
    return ch ? ch->nNumber : 0;
}

// ---- full scale ----

double ReadProgrScaled(const char* key, const char* def)
{
    double v = 0.0;
    TextToScaledValue(GetInstrumentString("PROGR INSTR", key, def), &v);
    return v;
}

double NominalCurrent() { return I().HasNewCurrentFullScale() ? ReadProgrScaled("KDX500New_CurrFS", "01") : 5.0; }

double NominalVoltage()
{
    CInstrument& inst = I();
    return inst.IsKdx50() || inst.IsHvl500() || inst.IsKdx40() || inst.IsHvl400() ? 650.0 : 750.0;
}

double RatioFullScale(int code, BOOL reduceOldVt)
{
    CInstrument& inst = I();
    const double ct = ReadProgrScaled("CT Ratio", "0001");
    double vt = ReadProgrScaled("VT Ratio", "0001");
    // Brings the larger stored ratio down to the real one: 150 becomes 100. A ratio of exactly 1
    // is left alone because the voltage below treats it as a case of its own.
    if (reduceOldVt &&
        ((inst.m_strModel == "KDX 500" && !inst.IsKdx500Rel300()) ||
         (inst.m_strModel == "KDX 530" && !inst.IsKdx530Rel300())) &&
        vt != 1.0)
        vt /= 1.5;
    const double current = NominalCurrent() * ct;
    // With a VT the scale is 150 V times the ratio, so a ratio of 100 gives 15000 V. A ratio of 1
    // takes the nominal voltage instead.
    const double voltage = vt != 1.0 ? 150.0 * vt : NominalVoltage();
    if (code == 0 || (code >= 4 && code <= 6))
        return voltage;
    // 1.73 stands for the square root of 3, between line and phase voltage: 750 V gives about
    // 433.5 V.
    if (code >= 1 && code <= 3)
        return voltage / 1.73;
    if ((code >= 7 && code <= 10) || code == 36 || code == 59 || code == 90 || code == 91 || code == 92 || code == 94)
        return current;
    if (code == 15 || code == 19 || code == 23 || code == 35 || code == 80 || code == 81 || code == 93)
        return voltage * current * 1.73;
    // One phase carries about a third of the three-phase value above: 750 V and 5 A give 6487.5
    // for the three phases and about 2168 for one.
    if ((code >= 16 && code <= 18) || (code >= 20 && code <= 22) || (code >= 24 && code <= 26))
        return voltage * current / 1.73;
    return GetFullScale(code);
}

void RatioWindowRatios(float* ct, float* vt)
{
    CInstrument& inst = I();
    double c = ReadProgrScaled("CT Ratio", "0001");
    double v = ReadProgrScaled("VT Ratio", "0001");
    if (inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300() || inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S()) {
        c = 1.0;
        v = 1.0;
    }
    *ct = static_cast<float>(c);
    *vt = static_cast<float>(v);
}

// ---- per-cent and absolute value ----

BOOL IsReversedRatioCode(int code)
{
    return (code == 207 || code == 217) && IsReleaseAtLeast(2.0f, I().m_strRelease);
}

double PrefixFactor(int item)
{
    switch (item) {
    case 1: return 1e3;
    case 2: return 1e6;
    case 3: return 1e9;
    default: return 1.0;
    }
}

int PrefixItemOf(const CString& prefix)
{
    if (prefix == "k")
        return 1;
    if (prefix == "M")
        return 2;
    if (prefix == "G")
        return 3;
    return 0;
}

// The caller puts the bare unit in first as item 0. With withKilo the additions then land at 1, 2
// and 3, the numbers PrefixFactor and PrefixItemOf use. A maximum of 1125 adds just the k item.
void AppendPrefixItems(std::vector<CString>& items, double maximum, const CString& unit, BOOL withKilo)
{
    if (maximum >= 1e3 && withKilo)
        items.push_back("k" + unit);
    if (maximum >= 1e6)
        items.push_back("M" + unit);
    if (maximum >= 1e9)
        items.push_back("G" + unit);
}

double PercentOf(const CString& intPart, const CString& frac)
{
    double p = 0.0;
    TextToScaledValue(intPart + "." + frac, &p);
    return p;
}

double AbsoluteOf(const CString& abs, int prefixItem)
{
    double v = 0.0;
    TextToScaledValue(abs, &v);
    return v * PrefixFactor(prefixItem);
}

void FormatAbsolute(double value, BOOL wholeNumber, int decimals, CString& abs, int& prefixItem)
{
    CString prefix;
    // The whole-number form cuts off decimals and leaves the prefix empty, which selects item 0.
    if (wholeNumber)
        abs = FormatC("%ld", static_cast<long>(value));
    else
        FormatValueSiPrefix(value, abs, prefix, decimals, TRUE);
    DropSign(abs);
    prefixItem = PrefixItemOf(prefix);
}

void PercentToAbsolute(double percent, double fullScale, int code, BOOL reversePowerFactor, CString& abs,
                       int& prefixItem)
{
    // The decimals follow the model first; power factors and reversed ratios then raise them to
    // three. When counted down, 20 per cent is taken as 80 per cent of the full scale.
    int decimals = I().IsKdx520Fam() || I().IsKdx526Fam() ? 3 : 2;
    if (IsPowerFactorCode(code)) {
        if (reversePowerFactor)
            percent = 100.0 - percent;
        decimals = 3;
    } else if (IsReversedRatioCode(code)) {
        percent = 100.0 - percent;
        decimals = 3;
    }
    // For code 237 the per-cent figure is a number of full scales, so 2.5 with a full scale of 100
    // gives 250, not 2.5.
    if (code == 237)
        FormatAbsolute(percent * fullScale, TRUE, decimals, abs, prefixItem);
    else
        FormatAbsolute(percent * fullScale / 100.0, FALSE, decimals, abs, prefixItem);
}

// Divides by fullScale without a test, so the caller must rule out zero first, as both
// AbsToPercent methods do.
double AbsoluteToPercent(double value, double fullScale, int code, BOOL reverse)
{
    const double p = code == 237 ? value / fullScale : value * 100.0 / fullScale;
    return reverse && (IsPowerFactorCode(code) || IsReversedRatioCode(code)) ? 100.0 - p : p;
}

BOOL TrimDecimals(CString& abs, int decimals)
{
    const int dot = abs.Find('.');
    if (dot < 0 || abs.GetLength() - dot - 1 <= decimals)
        return FALSE;
    // For "1.2399" and two decimals the point is at 1, so the first four characters "1.23" stay.
    // Nothing is rounded.
    abs = abs.Left(dot + 1 + decimals);
    return TRUE;
}

void SplitPercent(double percent, int width, CString& intPart, CString& frac)
{
    // The cap is 99.99 for width 2 and 999.99 for width 3. It also keeps the value below 1000,
    // which matters because the prefix the formatter returns is not used.
    const double most = std::pow(10.0, width) - 0.01;
    if (percent > most)
        percent = most;
    CString text;
    CString prefix;
    FormatValueSiPrefix(percent, text, prefix, 2, TRUE);
    DropSign(text);
    const int dot = text.Find('.');
    intPart = dot >= 0 ? text.Left(dot) : text;
    frac = dot >= 0 ? text.Mid(dot + 1) : CString("00");
    PadLeftWithZeros(intPart, width);
    PadLeftWithZeros(frac, 2);
}

// ---- commands ----

int PulseOutputCommand(int channel)
{
    static const int kPulse[] = {CMD_WA0, CMD_WB0, CMD_WA4, CMD_WB4, CMD_WA8_186, CMD_WB8};
    // The tables are in channel order, so output 1 takes the first entry; a number outside 1 to 6
    // must not reach the index.
    return channel >= 1 && channel <= 6 ? kPulse[channel - 1] : 0;
}

int AlarmOutputCommand(int channel)
{
    static const int kAlarm[] = {CMD_WA1, CMD_WB1, CMD_WA5, CMD_WB5, CMD_WA9_187, CMD_WB9};
    return channel >= 1 && channel <= 6 ? kAlarm[channel - 1] : 0;
}
