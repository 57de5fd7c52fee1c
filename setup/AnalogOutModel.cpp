/*
 * Edits the scale of one analog output: the variable it follows, its current mode and the values
 * at both ends. Each end is held twice, as a per-cent in two text parts and as an absolute value
 * with a prefix item; a change of one form is limited and then rewrites the other through the
 * variable's full scale. The methods read the controls with UpdateData(TRUE) and write them with
 * UpdateData(FALSE), so a changed member must be written out before the next method reads.
 * Settings and command text are made from the per-cent form.
 */
#include "setup/AnalogOutModel.h"

#include <charconv>
#include <cstring>

#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "instrument/Variables.h"
#include "platform/Profile.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/IoChannelList.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"

namespace {

// Dereferences the global instrument without a test, so one must exist before the scale methods
// run; IntWidth tests the pointer itself.
CInstrument& I() { return *g_pInstrument; }
BOOL RelAtLeast2() { return IsReleaseAtLeast(2.0f, I().m_strRelease); }

BOOL Is52xFam() { return I().IsKdx520Fam() || I().IsKdx526Fam(); }
// Codes 207 and 217 from release 2.00 on are reversed like power factors.
BOOL IsReversedRatio(int code) { return IsReversedRatioCode(code); }

// Models that take a variable's full scale from its code instead of from the stored CT and VT
// ratios.
BOOL InG1()
{
    return I().IsKdx9201OrKdx9200Rel500() || I().IsKdx9300() || I().IsKdx7110() || I().IsKdx7300OrKdx7140S() ||
           Is52xFam();
}
BOOL InG2() { return Is52xFam() || I().IsKdx7300OrKdx7140S() || I().IsKdx9300(); }
// Models on which the per-cent of a power factor is counted down from 100 in both directions of
// the conversion.
BOOL InG3()
{
    return InG1() || I().IsHvl7100() || I().m_strModel == "KDX 7100" || I().m_strModel == "KDX 7101" ||
           I().IsKdx9200();
}
// The per-cent stops at 100 for this variable on this model.
BOOL HundredIsTheLimit(int code) { return InG2() && (IsPowerFactorCode(code) || IsReversedRatio(code)); }

// A number typed as digits and a point; 0 when it does not start with one.
double ParsePlain(const CString& text)
{
    // from_chars takes the point as decimal sign whatever the locale, but does not skip blanks,
    // hence the loop. If no number follows, v keeps its 0.
    const char* s = text.c_str();
    while (*s == ' ')
        ++s;
    double v = 0.0;
    std::from_chars(s, s + std::strlen(s), v);
    return v;
}

} // namespace

CAnalogOutModel::CAnalogOutModel()
{
    m_strSection = "VELMORO";
    // The base constructor has already set the channel number, which ends each settings key.
    // Without a channel it is empty.
    const CString n = m_strChannelNumber;
    m_strMaxFrac = GetInstrumentString(m_strSection, "Max Frac Analog " + n, "00");
    m_strMaxInt = GetInstrumentString(m_strSection, "Max Int Analog " + n, "000");
    m_strMinFrac = GetInstrumentString(m_strSection, "Min Frac Analog " + n, "00");
    m_strMinInt = GetInstrumentString(m_strSection, "Min Int Analog " + n, "000");
    m_nVariable = GetInstrumentInt(m_strSection, "Var Analog " + n, -1);
    m_nVarCode = m_nVariable;
    PadLeftWithZeros(m_strMaxInt, IntWidth());
    PadLeftWithZeros(m_strMinInt, IntWidth());
    // While this is TRUE, OnVariableChosen keeps the per-cents just read. It must be cleared
    // before a new variable can reset them to zero.
    m_bInitializing = TRUE;
}

// Three digits are needed to hold the 150 per cent the newer I/O models accept; two digits end at
// 99.
int CAnalogOutModel::IntWidth() { return g_pInstrument && g_pInstrument->IsIoModelSetRel434() ? 3 : 2; }

// Gives the value that 100 per cent stands for. It reads the controls first, so members changed
// beforehand must already have been written to them.
double CAnalogOutModel::GetOutputFullScale(int code)
{
    UpdateData(TRUE);
    CInstrument& inst = I();
    if (!InG1())
        return RatioFullScale(code, TRUE);
    if (Is52xFam()) {
        if (code == 31)
            return inst.IsKdx52xFamVariantS() ? 400.0 : 100.0;
        if ((code >= 32 && code <= 34) || (code >= 48 && code <= 50))
            return 100.0;
    }
    return GetFullScale(code);
}

void CAnalogOutModel::FillPrefixCombos()
{
    UpdateData(TRUE);
    m_astrPrefixItems.clear();
    const int code = m_nVarCode;
    const double fs = GetOutputFullScale(code);
    // The list must reach the largest value that may be entered, not just the full scale. With 750
    // V the limit is 1125, so the k item is offered although 750 alone would not need it.
    double limit = 1.5 * fs;
    if (!I().IsIoModelSetRel434() || HundredIsTheLimit(code))
        limit = fs;
    const CString unit = GetVariableUnit(code);
    m_astrPrefixItems.push_back(unit);
    AppendPrefixItems(m_astrPrefixItems, limit, unit, TRUE);
}

// Finds the limit for the model and variable, replaces both text parts together when the entry
// lies beyond it, and then recomputes the absolute value of the same end.
void CAnalogOutModel::OnChangePercent(BOOL max)
{
    CString& intPart = max ? m_strMaxInt : m_strMinInt;
    CString& frac = max ? m_strMaxFrac : m_strMinFrac;
    UpdateData(TRUE);
    const double p = ParsePlain(intPart + "." + frac);
    const int code = m_nVarCode;
    const char* repInt = nullptr;
    const char* repFrac = nullptr;
    if (!I().IsIoModelSetRel434()) {
        // Two digits hold up to 99.99: only what lies beyond is clamped.
        if (p > 99.99) {
            repInt = "99";
            repFrac = "99";
        }
    } else {
        const BOOL relModel = (I().IsKdx7300OrKdx7140S() || I().IsKdx9300()) && RelAtLeast2();
        const BOOL tenths = code == 238 || code == 239;
        if (HundredIsTheLimit(code)) {
            if (p > 100.0) {
                repInt = "100";
                repFrac = "00";
            }
        } else if (code == 237 ||
                   (((code >= 100 && code <= 106) || (code >= 257 && code <= 259)) && relModel)) {
            // The two tests give the same result for two-decimal entries: 100.00 becomes 099.99 at
            // either end, and a minimum of 99.99 is merely rewritten as itself.
            if (max ? p >= 100.0 : p >= 99.99) {
                repInt = "099";
                repFrac = "99";
            }
        } else if (!tenths) {
            if (p >= 150.0) {
                repInt = "150";
                repFrac = "00";
            }
        } else if ((I().IsKdx520Fam() && IsReleaseAtLeast(2.1f, I().m_strRelease)) ||
                   (I().IsKdx526Fam() && RelAtLeast2())) {
            if (p > 100.0) {
                repInt = "100";
                repFrac = "00";
            }
        } else if (p >= 100.0) {
            repInt = "099";
            repFrac = "99";
        }
    }
    // The limited text must reach the controls before PercentToAbs, which starts by reading them
    // and would otherwise bring the old entry back.
    if (repInt) {
        intPart = repInt;
        frac = repFrac;
        UpdateData(FALSE);
    }
    PercentToAbs(max);
    UpdateData(FALSE);
}

void CAnalogOutModel::PercentToAbs(BOOL max)
{
    UpdateData(TRUE);
    const CString& intPart = max ? m_strMaxInt : m_strMinInt;
    const CString& frac = max ? m_strMaxFrac : m_strMinFrac;
    CString& abs = max ? m_strMaxAbs : m_strMinAbs;
    int& prefixItem = max ? m_nMaxPrefix : m_nMinPrefix;
    const int code = m_nVarCode;
    // With a full scale of 750, the parts "050" and "00" give 50 per cent and so 375. The
    // conversion also selects the prefix item.
    const double p = PercentOf(intPart, frac);
    PercentToAbsolute(p, GetOutputFullScale(code), code, InG3(), abs, prefixItem);
    UpdateData(FALSE);
}

void CAnalogOutModel::OnChangeAbs(BOOL max)
{
    CString& abs = max ? m_strMaxAbs : m_strMinAbs;
    int& prefixItem = max ? m_nMaxPrefix : m_nMinPrefix;
    UpdateData(TRUE);
    const int code = m_nVarCode;
    const double fs = GetOutputFullScale(code);
    int decimals = 2;
    // Codes 207 and 217 get three decimals here before release 2.00, the other four codes from
    // 2.00 on. Further digits are cut, not rounded: with two decimals 1.239 becomes 1.23.
    if (Is52xFam() || IsPowerFactorCode(code) || ((code == 207 || code == 217) && !RelAtLeast2()) ||
        ((code == 208 || code == 253 || code == 209 || code == 254) && RelAtLeast2()))
        decimals = 3;
    if (TrimDecimals(abs, decimals))
        UpdateData(FALSE);
    const double v = AbsoluteOf(abs, prefixItem);
    // k is the highest entry in full scales and matches the per-cent limits: 1.5 is 150 per cent
    // and 0.9999 is 99.99. Code 237 counts full scales directly, so its 99.99 fills the per-cent
    // edits.
    double k = 1.5;
    if (!I().IsIoModelSetRel434() || HundredIsTheLimit(code))
        k = 1.0;
    else if (code == 237)
        k = 99.99;
    else if (IsHarmonicCode(code) && (I().IsKdx7300OrKdx7140S() || I().IsKdx9300()) && RelAtLeast2())
        k = 0.9999;
    // With a full scale of 750 and k at 1.5, an entry of 2000 is replaced by 1125. There is no
    // lower bound here.
    if (v > fs * k)
        FormatAbsolute(fs * k, code == 237, decimals, abs, prefixItem);
    UpdateData(FALSE);
    AbsToPercent(max);
}

void CAnalogOutModel::AbsToPercent(BOOL max)
{
    UpdateData(TRUE);
    const CString& abs = max ? m_strMaxAbs : m_strMinAbs;
    CString& intPart = max ? m_strMaxInt : m_strMinInt;
    CString& frac = max ? m_strMaxFrac : m_strMinFrac;
    const int code = m_nVarCode;
    const double fs = GetOutputFullScale(code);
    // Without a full scale there is no per-cent to show: it stays as typed.
    if (!(fs > 0.0))
        return;
    const double v = AbsoluteOf(abs, max ? m_nMaxPrefix : m_nMinPrefix);
    // The inverse of PercentToAbs: 375 of 750 is 50 per cent, written as "050" and "00" where the
    // width is 3.
    SplitPercent(AbsoluteToPercent(v, fs, code, InG3()), IntWidth(), intPart, frac);
    UpdateData(FALSE);
}

// The position of an item is the stored mode and also the index into kModeChars in
// BuildOutputText, so new items may only go at the end and need a character there.
std::vector<CString> CAnalogOutModel::ModeItems(int code) const
{
    std::vector<CString> items = {"0-20 mA", "4-20 mA"};
    BOOL withB = I().m_bModelGroupFlag;
    // On these families the variable decides, not the model flag: codes below 7, 31 to 34 and 48
    // to 50 get just the first two items.
    if (Is52xFam())
        withB = (code >= 7 && code <= 30) || (code >= 35 && code <= 47) || code >= 51;
    if (withB) {
        items.push_back("0-20 mA B");
        items.push_back("4-20 mA B");
    }
    return items;
}

void CAnalogOutModel::OnVariableChosen(int code)
{
    m_nVarCode = code;
    m_astrModeItems = ModeItems(code);
    // The new list can be shorter than the old one. Mode 3 has no item in a list of two and falls
    // back to 0.
    if (m_nMode < 0 || m_nMode >= static_cast<int>(m_astrModeItems.size()))
        m_nMode = 0;
    UpdateData(FALSE);
    if (!m_bInitializing) {
        m_strMaxFrac = "00";
        m_strMaxInt = "000";
        m_strMinFrac = "00";
        m_strMinInt = "000";
        // The integer edits hold w digits.
        PadLeftWithZeros(m_strMaxInt, IntWidth());
        PadLeftWithZeros(m_strMinInt, IntWidth());
        UpdateData(FALSE);
    }
    // The prefix list is refilled before the conversions below select an item in it. These also
    // apply the new variable's limits to per-cents kept from the settings.
    FillPrefixCombos();
    UpdateData(FALSE);
    OnChangeMinPercent();
    OnChangeMaxPercent();
    UpdateData(FALSE);
}

int CAnalogOutModel::HarmonicPickerTemplate()
{
    CInstrument& inst = I();
    // The letter is the eleventh character of the release text. A shorter text gives '\0', which
    // matches no case and leads to template 260.
    const char letter = inst.m_strRelease.GetLength() > 10 ? inst.m_strRelease[10] : '\0';
    const BOOL family = inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300() || inst.IsKdx7110() ||
                        inst.IsKdx7300OrKdx7140S();
    if (family && letter == 'B')
        return 283;
    if (family && (letter == 'C' || letter == 'D'))
        return 501;
    return 260;
}

// The absolute values are not stored; they can be recomputed from the per-cents and the full
// scale.
void CAnalogOutModel::StoreSettings()
{
    UpdateData(TRUE);
    const CString n = m_strChannelNumber;
    WriteInstrumentInt(m_strSection, "Var Analog " + n, m_nVarCode);
    WriteInstrumentInt(m_strSection, "Mode Analog " + n, m_nMode);
    WriteInstrumentString(m_strSection, "Min Int Analog " + n, m_strMinInt);
    WriteInstrumentString(m_strSection, "Min Frac Analog " + n, m_strMinFrac);
    WriteInstrumentString(m_strSection, "Max Int Analog " + n, m_strMaxInt);
    WriteInstrumentString(m_strSection, "Max Frac Analog " + n, m_strMaxFrac);
}

CString CAnalogOutModel::BuildOutputText()
{
    const int width = IntWidth();
    // The padding changes the members themselves. Fractions are filled on the right because 5
    // after the point means 50 hundredths, while integer parts are filled on the left.
    PadRightKeepTail(m_strMinFrac, 2);
    PadRightKeepTail(m_strMaxFrac, 2);
    PadLeftWithZeros(m_strMinInt, width);
    PadLeftWithZeros(m_strMaxInt, width);
    const int code = m_nVarCode;
    CString text;
    if (IsHarmonicCode(code)) {
        // Harmonic codes keep their real choice in a section of their own, numbered from code 100
        // as "_Var1". The field made from it is used as it comes, with no comma added here.
        const CString section = "InOutHarm_AnalogOut" + m_strChannelNumber + FormatC("_Var%d", code - 99);
        text = VariableCodeToCommandField(GetInstrumentInt(section, "Variable", 101));
    } else {
        text = CString(VariableCodeToProtocolId(code)) + ",";
    }
    static const char kModeChars[] = "04AC";
    // A mode outside 0 to 3 is sent as '0'. Mode 1 with the ends 0 and 100 per cent gives
    // "4,000.00,100.00" after the variable on a three-digit model.
    text += CString(m_nMode >= 0 && m_nMode < 4 ? kModeChars[m_nMode] : '0');
    text += "," + m_strMinInt + "." + m_strMinFrac + "," + m_strMaxInt + "." + m_strMaxFrac;
    return text;
}

// Test the returned command, not the text: a single channel numbered 5 returns 0 but still leaves
// the parameters filled.
int CAnalogOutModel::ChooseCommand(const CString& text, CString* params, CString* captionSuffix) const
{
    params->Empty();
    captionSuffix->Empty();
    const IoChannel* ch = Channel();
    if (!ch || I().m_strOutputs == "None")
        return 0;
    *params = text;
    // These channels share one command and are told apart by a two-digit number in front of the
    // text, such as "03," for channel 3.
    if (ch->nSubKind == 2) {
        *params = FormatC("%02d,", ch->nNumber) + text;
        *captionSuffix = " [TR42B]";
        return CMD_WCA;
    }
    switch (ch->nNumber) {
    case 1: return I().m_strModel == "KDX 530" ? CMD_WB3 : CMD_WA3;
    case 2: return CMD_WB3;
    case 3: return CMD_WA7;
    case 4: return CMD_WB7;
    default: return 0;
    }
}
