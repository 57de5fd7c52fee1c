/*
 * Works out the full scale of a printed trace, keeps the per-cent and value texts of a limit in
 * agreement, and builds the printer commands for a graphic. PercentToValue and ValueToPercent call
 * each other until the texts stop changing, and they share m_nDepth as the bound on the nesting.
 * Both convert through m_fFullScale, so a zero or non-finite scale stops the exchange. Limits
 * enter the command as text through GraphicParameter, and GraphicJob puts the commands in order.
 */
#include "setup/printer/GraphicScale.h"

#include <cmath>

#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "instrument/Variables.h"
#include "platform/Profile.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/ReportedValues.h"

namespace {

constexpr int kCodePercent237 = 237;
// Deep enough for every round trip of the exchange; a bound so that no
// text can make it run away.
constexpr int kMaxExchangeDepth = 12;

double RatioSetting(const char* key, const char* fallback)
{
    double value = 0;
    TextToScaledValue(GetInstrumentString("PROGR INSTR", key, fallback), &value);
    return value;
}

// Letters, signs and the comma are refused, which leaves the point as the decimal mark. Digits and
// blanks pass.
bool HasRejectedCharacter(const CString& text)
{
    static const char kRejected[] = "`~!@#$%^&*()-_=+[]\\;',/{}|:<>?";
    for (int i = 0; i < text.GetLength(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return true;
        for (const char* r = kRejected; *r; ++r)
            if (c == *r)
                return true;
    }
    return false;
}

CString Padded(CString text, int width)
{
    PadLeftWithZeros(text, width);
    return text;
}

// Sign removed, as the limit's texts are written.
CString PercentText(double percent)
{
    CString text;
    FormatValueWithSiPrefix(percent, text, 2, TRUE);
    if (text.FindOneOf("+-") >= 0)
        text = text.Mid(1);
    return text;
}

// Counts one nesting level for its lifetime, so each early return in the exchange restores the
// depth as well.
struct DepthGuard {
    explicit DepthGuard(int& depth) : m_depth(++depth) {}
    ~DepthGuard() { --m_depth; }
    int& m_depth;
};

} // namespace

// The base values are 5 for current and 750 for voltage. A CT ratio of 100 and a VT ratio of 1
// give 500 and 750, so code 15 has 750 * 500 * 1.73 = 648750.
double GetTraceFullScale(CInstrument& inst, int code)
{
    const double ct = RatioSetting("CT Ratio", "0001");
    double vt = RatioSetting("VT Ratio", "0001");
    double currentBase = 5.0;
    double v = 750.0;
    // The ratio is reduced before it is multiplied by 150 below: 30 becomes 20 and v becomes 3000,
    // which is 100 times the ratio that was set.
    if (((inst.m_strModel == "KDX 500" && !inst.IsKdx500Rel300())
            || (inst.m_strModel == "KDX 530" && !inst.IsKdx530Rel300()))
        && vt != 1.0)
        vt = vt / 1.5;
    if (inst.HasNewCurrentFullScale())
        currentBase = RatioSetting("KDX500New_CurrFS", "01");
    if (inst.IsKdx50() || inst.IsHvl500() || inst.IsKdx40() || inst.IsHvl400())
        v = 650.0;
    // A ratio other than 1 replaces the 650 as well as the 750, so this step has to follow both.
    if (vt != 1.0)
        v = 150.0 * vt;
    const double i = currentBase * ct;
    if (IsHarmonicPrintFamily(inst))
        return GetFullScale(code);
    switch (code) {
    case 0: case 4: case 5: case 6:
        return v;
    case 1: case 2: case 3:
        return v / 1.73;
    case 7: case 8: case 9: case 10: case 36: case 59: case 90: case 91: case 92: case 94:
        return i;
    case 15: case 19: case 23: case 35: case 80: case 81: case 93:
        return v * i * 1.73;
    case 16: case 17: case 18: case 20: case 21: case 22: case 24: case 25: case 26:
        return v * i / 1.73;
    default:
        return GetFullScale(code);
    }
}

// Counts the prefix choices in the order none, k, M, G. The factor 1.5 makes room for a limit of
// 150 per cent: a full scale of 700 reaches 1050 and so needs k.
int TracePrefixCount(double fullScale)
{
    const double top = std::fabs(fullScale) * 1.5;
    if (top >= 1e9)
        return 4;
    if (top >= 1e6)
        return 3;
    if (top >= 1e3)
        return 2;
    return 1;
}

// Cut from the same formatted text as GetDecimalPart, so rounding carries over into both: a text
// of "100.00" gives "100" and "00".
CString GetWholePart(double percent)
{
    const CString text = PercentText(percent);
    const int point = text.Find('.');
    return point >= 0 ? text.Left(point) : text;
}

CString GetDecimalPart(double percent)
{
    const CString text = PercentText(percent);
    const int point = text.Find('.');
    return point >= 0 ? text.Mid(point + 1) : CString();
}

bool CScaleExchange::IsCappedAt9999() const
{
    if (m_nCode == kCodePercent237)
        return true;
    return m_nCode >= 100 && m_nCode <= 106 && (m_inst.IsKdx7300OrKdx7140S() || m_inst.IsKdx9300())
        && IsReleaseAtLeast(2.00f, m_inst.m_strRelease);
}

// Brings the value text and its prefix in line with the per-cent text. At the depth bound the
// limit is left as it stands.
void CScaleExchange::PercentToValue(ScaleLimit& limit)
{
    if (m_nDepth >= kMaxExchangeDepth)
        return;
    DepthGuard guard(m_nDepth);
    const CString w = limit.unit.IsEmpty() ? CString("0") : limit.unit;
    const CString d = limit.dec.IsEmpty() ? CString("0") : limit.dec;
    double p = 0;
    TextToScaledValue(w + "." + d, &p);
    // An entry that is too high falls to the end of its own side: 150.00 for a maximum, 000.00 for
    // a minimum.
    if (p > 150) {
        limit.unit = m_bMax ? "150" : "000";
        limit.dec = "00";
        p = m_bMax ? 150 : 0;
    }
    // Without a full scale there is no value to show and nothing to divide by.
    if (m_fFullScale == 0 || !std::isfinite(m_fFullScale)) {
        limit.value.Empty();
        return;
    }
    // Runs after the 150 test, so an entry of 160 for a maximum becomes 150 and then 99.99.
    if (IsCappedAt9999() && p > 99.99) {
        limit.unit = m_bMax ? "099" : "000";
        limit.dec = m_bMax ? "99" : "00";
        p = m_bMax ? 99.99 : 0;
    }
    int decimals = 2;
    if (IsPowerFactorCode(m_nCode)) {
        // The scale runs backwards here, so 20 per cent is computed as 80. ValueToPercent mirrors
        // this, and both must change together.
        if (m_inst.IsKdx9300())
            p = 100 - p;
        decimals = 3;
    }
    // Code 237 multiplies without dividing by 100: 50 with a full scale of 10 is 500, where the
    // ordinary formula gives 5.
    const double v = m_nCode == kCodePercent237 ? p * m_fFullScale : p * m_fFullScale / 100;
    CString number, prefix;
    int item = limit.prefixItem;
    if (m_nCode == kCodePercent237) {
        number = LongToString(static_cast<long>(std::trunc(v)));
        item = 0; // a whole number without prefix
    } else {
        FormatValueSiPrefix(v, number, prefix, decimals, TRUE);
        prefix.MakeUpper();
        // ValueToPercent refuses signs and would send the text straight back here, so the sign is
        // dropped first.
        if (number.FindOneOf("+-") >= 0)
            number = number.Mid(1);
        if (prefix == "K")
            item = 1;
        else if (prefix == "M")
            item = 2;
        else if (prefix == "G")
            item = 3;
        else if (prefix == " ")
            item = 0; // a plain value must not be read back with an old factor
    }
    limit.prefixItem = item;
    // An unchanged text ends the exchange. A new one goes back so that the per-cent text matches
    // the rounded value; the prefix is set before that because the way back multiplies by it.
    if (limit.value != number) {
        limit.value = number;
        ValueToPercent(limit);
    }
}

void CScaleExchange::ValueToPercent(ScaleLimit& limit)
{
    if (m_nDepth >= kMaxExchangeDepth || m_fFullScale == 0 || !std::isfinite(m_fFullScale))
        return;
    DepthGuard guard(m_nDepth);
    CString t = limit.value;
    // The refused text is replaced by the value computed from the per-cent text, which is still
    // the earlier one.
    if (HasRejectedCharacter(t)) {
        PercentToValue(limit);
        return;
    }
    const int width = IsPowerFactorCode(m_nCode) ? 4 : 3;
    const int point = t.Find('.');
    // Surplus decimals are cut, not rounded: "12.345" with width 3 becomes "12.34".
    if (point >= 0 && t.GetLength() - point > width) {
        t = t.Left(point + width);
        limit.value = t;
    }
    double v = 0;
    TextToScaledValue(t, &v);
    if (limit.prefixItem >= 1 && limit.prefixItem <= 3)
        v *= PrefixItemFactor(limit.prefixItem);
    double p = m_nCode == kCodePercent237 ? v / m_fFullScale : v * 100 / m_fFullScale;
    if (IsPowerFactorCode(m_nCode) && m_inst.IsKdx9300())
        p = 100 - p;
    const CString whole = Padded(GetWholePart(p), 3);
    const CString dec = GetDecimalPart(p);
    // Compared as text, so "50" against "050" counts as a change and costs one more round.
    const bool changed = whole != limit.unit || dec != limit.dec;
    limit.unit = whole;
    limit.dec = dec;
    // A per-cent above the limit forces the way back even with equal texts, because PercentToValue
    // does the clamping.
    if (changed || p > 150 || (p > 99.99 && IsCappedAt9999()))
        PercentToValue(limit);
}

// The literal results carry their own comma, since GraphicParameter puts the limit text straight
// after the field. Codes 100 to 106 stand for a harmonic variable stored per trace, with n counted
// from 1.
CString GraphicVariableField(int code, int n)
{
    if (code < 0)
        return "0FF,";
    if (code < 100 || code > 106)
        return Padded(VariableCodeToProtocolId(code), 3) + ",";
    if (!g_pInstrument || !IsHarmonicPrintFamily(*g_pInstrument))
        return "0FF,";
    const int h = GetInstrumentInt(PrintHarmonicSection("Graphic", n, code), "Variable", 101);
    const CString field = VariableCodeToCommandField(h);
    return field.IsEmpty() ? CString("0FF,") : field;
}

namespace {

CString LimitText(const ScaleLimit& limit)
{
    return Padded(limit.unit, 3) + "." + Padded(limit.dec, 2);
}

CString TimeAndMode(const CString& time, int continous)
{
    return Padded(time, 4) + "," + IntToString(continous);
}

} // namespace

// One trace with code -1, limits 000.00 and 100.00, time "10" and mode 0 gives
// "0FF,000.00,100.00,0010,0".
CString GraphicParameter(const std::vector<GraphicTrace>& traces, const CString& time, int continous)
{
    CString text;
    for (size_t i = 0; i < traces.size(); ++i) {
        const GraphicTrace& t = traces[i];
        text += GraphicVariableField(t.code, static_cast<int>(i) + 1) + LimitText(t.min) + "," + LimitText(t.max) + ",";
    }
    return text + TimeAndMode(time, continous);
}

// Sends one percent number per trace in place of the two limits. Codes 100 to 105 are replaced by
// the stored variable first, so a negative number found there also ends as "0FF,1,".
CString GraphicParameter2(const std::vector<GraphicTrace>& traces, const CString& time, int continous)
{
    CString text;
    for (size_t i = 0; i < traces.size(); ++i) {
        int code = traces[i].code;
        if (code >= 100 && code <= 105)
            code = GetInstrumentInt(PrintHarmonicSection("Graphic", static_cast<int>(i) + 1, code), "Variable", 101);
        if (code < 0) {
            text += "0FF,1,";
            continue;
        }
        CString field = code < 100 || code > 106 ? CString(VariableCodeToProtocolId(code))
                                                 : VariableCodeToCommandField(code);
        if (field.IsEmpty())
            field = "0FF";
        text += Padded(field, 3) + "," + IntToString(traces[i].percent) + ",";
    }
    return text + TimeAndMode(time, continous);
}

// The steps are listed in sending order. Variant 2 puts two WE0 steps ahead of WE2, and the window
// parameter follows only when the continuous mode is not 0.
std::vector<PrinterStep> GraphicJob(const std::vector<GraphicTrace>& traces, const PrintWindow& window, int variant)
{
    std::vector<PrinterStep> steps;
    if (variant == 2) {
        steps.push_back({CMD_WE0, "WE0=00"});
        steps.push_back({CMD_WE0, "WE0=02"});
        steps.push_back({CMD_WE2, "WE2=" + GraphicParameter2(traces, window.m_strTime, window.m_nContinous)});
    } else {
        steps.push_back({CMD_WE2, "WE2=" + GraphicParameter(traces, window.m_strTime, window.m_nContinous)});
    }
    if (window.m_nContinous != 0)
        steps.push_back({CMD_WE3, "WE3=" + window.WindowParameter()});
    return steps;
}
