/*
 * Keeps the settings of one digital output channel as text members, reads them from the
 * instrument's profile, fits the shown lists and fields to the chosen variable, and composes the
 * command text. Lists, labels and value fields branch on m_bCounterVariable, so SetCounterVariable
 * has to run before they are filled. Pulse and alarm settings live in separate members and take
 * turns in the shared fields m_strSetDU, m_strSetC and m_strTimeText, which must be stored before
 * the kind changes. Per-cent and absolute thresholds are converted into each other through the
 * full scale of the current variable.
 */
#include "setup/PulseOutModel.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "instrument/SharedText.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "instrument/Variables.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/IoChannelList.h"
#include "variables/ComboCodeList.h"
#include "state/ReportedValues.h"

namespace {

CInstrument& I() { return *g_pInstrument; }

// Kept as three-digit text because the entries are compared with the stored setting as text and go
// into the command unchanged. A new entry must keep the width.
const char* const kDurations[] = {"020", "040", "060", "080", "100", "150", "200", "250"};
const char* const kDelays[] = {"001", "002", "003", "005", "007", "010", "015", "020",
                               "030", "045", "060", "075", "090", "120", "180", "240"};

} // namespace

void ParseReadingFormat(const CString& reading, int* integerDigits, int* fractionDigits, double* scale)
{
    *integerDigits = 0;
    *fractionDigits = 0;
    *scale = 1.0;
    BOOL fraction = FALSE;
    for (int i = 0; i < reading.GetLength(); ++i) {
        const char c = reading[i];
        switch (c) {
        // A blank resets the scale, so only a prefix letter after the last blank counts: "12.5 k"
        // ends at 1000, "12.5k " at 1.
        case ' ': *scale = 1.0; break;
        case 'k': *scale = 1e3; break;
        case 'M': *scale = 1e6; break;
        case 'G': *scale = 1e9; break;
        case 'T': *scale = 1e12; break;
        case 'm': *scale = 1e-3; break;
        case '.': fraction = TRUE; break;
        default:
            // The cast matters because isdigit is undefined for negative char values. Leading
            // zeros are counted like other digits.
            if (std::isdigit(static_cast<unsigned char>(c)))
                ++(fraction ? *fractionDigits : *integerDigits);
            break;
        }
    }
}

CString FormatScaledRatio(float a, float b) { return FormatC("%3.2f", static_cast<double>(a / b)); }

CPulseOutModel::CPulseOutModel()
{
    const CString n = m_strChannelNumber;
    // No list position is chosen yet, so CurrentCode gives -1 until an index is set; the stored
    // variable waits in m_nVariable.
    m_nVariableIndex = -1;
    m_nVariable = GetInstrumentInt(m_strSection, "Var Digital " + n, 0);
    m_nMode = GetInstrumentInt(m_strSection, "Mode Digital " + n, 0);
    m_strDelay = GetInstrumentString(m_strSection, "Delay Digital " + n, "001");
    m_strDuration = GetInstrumentString(m_strSection, "Duration Digital " + n, "020");
    m_strImpCoefU = GetInstrumentString(m_strSection, "ImpCoefU Digital " + n, "001");
    m_strImpCoefD = GetInstrumentString(m_strSection, "ImpCoefD Digital " + n, "0");
    m_strIntPercU = GetInstrumentString(m_strSection, "IntPercU Digital " + n, "001");
    m_strIntPercD = GetInstrumentString(m_strSection, "IntPercD Digital " + n, "0");
    m_bDisabled = GetInstrumentInt(m_strSection, "Disabled Digital " + n, 0) != 0;
    m_nPulseWeightIndex = 0;
    // The time lists are searched by text, so a stored "20" has to become "020" to be found again.
    for (CString* s : {&m_strDelay, &m_strDuration, &m_strImpCoefU, &m_strIntPercU})
        PadLeftWithZeros(*s, 3);
    PadLeftWithZeros(m_strImpCoefD, 1);
    PadLeftWithZeros(m_strIntPercD, 1);
    // FillModeAndTimeLists takes an alarm's mode from m_nLastAlarmMode; without this seed the
    // stored mode would fall back to 0 on the first fill.
    m_nLastAlarmMode = m_nMode;
}

int CPulseOutModel::CurrentCode() const { return m_nVariableIndex < 0 ? -1 : GetComboVariableCode(m_nVariableIndex); }

BOOL CPulseOutModel::SetCounterVariable(int code)
{
    m_bCounterVariable = IsCounterVariable(code);
    return m_bCounterVariable;
}

// Kinds 0, 1 and 2 become the letters P, H and L in BuildOutputText. A counter is 0 whatever its
// mode, and it leaves m_nLastAlarmMode alone so that the alarm mode returns when an alarm variable
// is chosen again. An alarm mode above 1 gives 0 too.
void CPulseOutModel::UpdateOutputKind()
{
    if (m_bCounterVariable) {
        m_nOutputKind = 0;
        return;
    }
    m_nOutputKind = m_nMode == 0 ? 1 : m_nMode == 1 ? 2 : 0;
    m_nLastAlarmMode = m_nMode;
}

void CPulseOutModel::FillModeAndTimeLists()
{
    const BOOL modules = I().m_ioModules.HasModuleDigitalChannels();
    m_astrModeItems.clear();
    if (m_bCounterVariable) {
        m_astrModeItems.push_back(LoadLangString(61261));
    } else {
        m_astrModeItems.push_back(LoadLangString(61262));
        m_astrModeItems.push_back(LoadLangString(61263));
    }
    if (modules)
        m_astrModeItems.push_back(LoadLangString(61270));
    if (m_bCounterVariable) {
        // A counter's list has one entry, or two with modules. An alarm's mode 1 carried over
        // without modules would point past the end, so it becomes 0.
        if (m_nMode > (modules ? 1 : 0))
            m_nMode = 0;
    } else {
        m_nMode = m_nLastAlarmMode;
    }
    m_astrTimeItems.clear();
    if (m_bCounterVariable)
        m_astrTimeItems.assign(std::begin(kDurations), std::end(kDurations));
    else
        m_astrTimeItems.assign(std::begin(kDelays), std::end(kDelays));
    UpdateData(FALSE);
    LoadTimeText();
    BOOL found = FALSE;
    for (const CString& item : m_astrTimeItems)
        found = found || item == m_strTimeText;
    // Only the shown text falls back to the first entry: a delay of "100" shows as "001". The
    // member behind it keeps the old text until StoreTimeText runs.
    if (!found)
        m_strTimeText = m_astrTimeItems.front();
    UpdateData(FALSE);
}

void CPulseOutModel::UpdateValueLayout()
{
    const BOOL counter = m_bCounterVariable;
    LabelItem(1004, LoadLangString(counter ? 60248 : 60250));
    LabelItem(1005, LoadLangString(counter ? 60249 : 60251));
    LabelItem(1006, counter ? GetVariableUnit(CurrentCode()) : CString("%"));
    for (int id : {1069, 1079, 1504, 1164, 1008, 107})
        ShowItem(id, !counter);
    ShowItem(1076, counter);
}

void CPulseOutModel::LoadValueFields()
{
    m_strSetDU = m_bCounterVariable ? m_strImpCoefU : m_strIntPercU;
    m_strSetC = m_bCounterVariable ? m_strImpCoefD : m_strIntPercD;
}

// Writes to the pair picked by the current m_bCounterVariable, so it must run before
// SetCounterVariable switches the kind; afterwards a threshold would land in the counter's pair.
void CPulseOutModel::StoreValueFields()
{
    (m_bCounterVariable ? m_strImpCoefU : m_strIntPercU) = m_strSetDU;
    (m_bCounterVariable ? m_strImpCoefD : m_strIntPercD) = m_strSetC;
}

void CPulseOutModel::LoadTimeText() { m_strTimeText = m_bCounterVariable ? m_strDuration : m_strDelay; }
void CPulseOutModel::StoreTimeText() { (m_bCounterVariable ? m_strDuration : m_strDelay) = m_strTimeText; }

void CPulseOutModel::DisableValueControls(BOOL disable)
{
    for (int id : {1074, 1069, 1079, 1003, 1401, 1076, 1164, 1008, 107})
        EnableItem(id, !disable);
}

void CPulseOutModel::PadFields()
{
    for (CString* s : {&m_strDelay, &m_strDuration, &m_strTimeText, &m_strImpCoefU, &m_strIntPercU, &m_strSetDU})
        PadLeftWithZeros(*s, 3);
    PadLeftWithZeros(m_strImpCoefD, 1);
    PadLeftWithZeros(m_strIntPercD, 1);
    PadRightKeepTail(m_strSetC, 1);
}

// Derives the selectable weights from the format of the energy reading. An empty reading leaves
// the list and m_strPulseCodes as they were, which on a new model means empty, the state
// LacksPulseWeights tests for.
void CPulseOutModel::FillPulseWeightList()
{
    const CString reading = I().m_astrValue[64];
    if (reading.IsEmpty())
        return;
    int integerDigits = 0;
    int fractionDigits = 0;
    double scale = 1.0;
    ParseReadingFormat(reading, &integerDigits, &fractionDigits, &scale);
    // The value of the last digit shown: "0001234.56 k" has two decimals and scale 1000, so 0.01 *
    // 1000 = 10.
    m_fCounterResolution = static_cast<float>(fractionDigits == 0 ? scale : std::pow(10.0, -fractionDigits) * scale);
    m_astrPulseItems.clear();
    m_strPulseCodes.Empty();
    // One prefix is chosen from the largest weight and used for the whole list. A resolution of
    // 1000 gives 50000, so e is 4, the prefix index 1 and the divisor 1000, and the entries run
    // from "50.00" to "0.10" plus the prefix. For e of -1 or -2 the division truncates to 0 and
    // the divisor stays 1.
    const int e = static_cast<int>(Log10Floor(50.0f * m_fCounterResolution));
    const CString prefix(PrefixLetter(e / 3));
    const float divisor = static_cast<float>(std::pow(10.0, e - e % 3));
    const struct {
        float multiplier;
        const char* code;
    } kWeights[] = {{50, "050.0"}, {20, "020.0"}, {10, "010.0"}, {5, "005.0"}, {2, "002.0"},
        {1, "001.0"}, {0.5f, "000.5"}, {0.2f, "000.2"}, {0.1f, "000.1"}};
    // Entries and codes are added in the same order, because BuildOutputText finds the code by the
    // position in the list.
    for (const auto& w : kWeights) {
        m_astrPulseItems.push_back(FormatScaledRatio(w.multiplier * m_fCounterResolution, divisor) + prefix);
        m_strPulseCodes += CString(w.code) + ";";
    }
    UpdateData(FALSE);
    // This key holds a weight code such as "005.0" and has no blank before the channel number;
    // BuildOutputText writes it. A missing key selects position 5, the weight 1, and an unknown
    // code position 0.
    const CString stored = GetInstrumentString(m_strSection, "Pulse Duration" + m_strChannelNumber, "001.0");
    m_nPulseWeightIndex = 0;
    for (size_t i = 0; i < 9; ++i)
        if (stored == kWeights[i].code)
            m_nPulseWeightIndex = static_cast<int>(i);
    UpdateData(FALSE);
}

// The variable's kind is settled first, since the steps after it depend on it. UpdateOutputKind
// follows FillModeAndTimeLists because that call may change m_nMode, and OnChangeSetPercent comes
// last to compute the absolute value from filled fields.
void CPulseOutModel::InitControls()
{
    SetCounterVariable(CurrentCode());
    LoadValueFields();
    UpdateValueLayout();
    FillModeAndTimeLists();
    UpdateOutputKind();
    if (CurrentCode() == -1)
        DisableValueControls(TRUE);
    PadFields();
    FillPulseWeightList();
    FillPrefixCombo();
    OnChangeSetPercent();
}

void CPulseOutModel::OnSelChangeVariable()
{
    UpdateData(TRUE);
    StoreValueFields();
    StoreTimeText();
    // Without a variable the old kind stays in force, so the disabled fields still belong to the
    // pair they were just stored in.
    if (CurrentCode() == -1) {
        DisableValueControls(TRUE);
        return;
    }
    DisableValueControls(FALSE);
    SetCounterVariable(CurrentCode());
    if (!m_bCounterVariable)
        m_nMode = m_nLastAlarmMode;
    FillModeAndTimeLists();
    UpdateOutputKind();
    UpdateData(FALSE);
    UpdateValueLayout();
    LoadValueFields();
    UpdateData(FALSE);
    FillPrefixCombo();
    OnChangeSetPercent();
}

void CPulseOutModel::OnSelChangeMode()
{
    UpdateData(TRUE);
    UpdateOutputKind();
    UpdateData(FALSE);
}

void CPulseOutModel::OnSelChangeTime()
{
    UpdateData(TRUE);
    StoreTimeText();
}

// Stores the code of the current selection, -1 when there is none, and not the m_nVariable read at
// the start. The pulse weight is not among these keys; BuildOutputText saves it.
void CPulseOutModel::StoreSettings()
{
    const CString n = m_strChannelNumber;
    WriteInstrumentInt(m_strSection, "Var Digital " + n, CurrentCode());
    WriteInstrumentInt(m_strSection, "Mode Digital " + n, m_nMode);
    WriteInstrumentString(m_strSection, "Delay Digital " + n, m_strDelay);
    WriteInstrumentString(m_strSection, "Duration Digital " + n, m_strDuration);
    WriteInstrumentString(m_strSection, "ImpCoefU Digital " + n, m_strImpCoefU);
    WriteInstrumentString(m_strSection, "ImpCoefD Digital " + n, m_strImpCoefD);
    WriteInstrumentString(m_strSection, "IntPercU Digital " + n, m_strIntPercU);
    WriteInstrumentString(m_strSection, "IntPercD Digital " + n, m_strIntPercD);
    WriteInstrumentInt(m_strSection, "Disabled Digital " + n, m_bDisabled ? 1 : 0);
}

BOOL CPulseOutModel::LacksPulseWeights() const
{
    return m_nOutputKind == 0 && !m_bDisabled && CurrentCode() != -1 && m_strPulseCodes.IsEmpty();
}

CString CPulseOutModel::BuildOutputText()
{
    // Field k of ";" + the codes, k = position + 1.
    CString weight;
    {
        // The leading semicolon makes field 0 empty, so position 5 reads field 6, "001.0", and a
        // position of -1 reads the empty field.
        const CString codes = ";" + m_strPulseCodes;
        int start = 0;
        for (int field = 0; field <= m_nPulseWeightIndex + 1 && start >= 0; ++field) {
            const int next = codes.Find(';', start);
            if (field == m_nPulseWeightIndex + 1)
                weight = next < 0 ? codes.Mid(start) : codes.Mid(start, next - start);
            start = next < 0 ? -1 : next + 1;
        }
    }
    // No selection, a position past the end and an empty code list all arrive here.
    if (weight.IsEmpty())
        weight = "000.0";
    WriteInstrumentString(m_strSection, "Pulse Duration" + m_strChannelNumber, weight);
    const int code = CurrentCode();
    const CString id = VariableCodeToProtocolId(code);
    CString letter = m_nOutputKind == 0 ? "P" : m_nOutputKind == 1 ? "H" : "L";
    // Only the letter changes for a switched-off channel; the fields behind it still follow the
    // layout of m_nOutputKind.
    if (m_bDisabled || code == -1)
        letter = "D";
    // The added zeros widen the number: weight "001.0" and duration "020" give "P,id,0001.00,020".
    if (m_nOutputKind == 0)
        return letter + "," + id + ",0" + weight + "0," + m_strDuration;
    // With "080", "5" and a delay of "010" a high alarm reads "H,id,0080.50,010".
    return letter + "," + id + ",0" + m_strIntPercU + "." + m_strIntPercD + "0," + m_strDelay;
}

int CPulseOutModel::ChooseCommand(int* readBack) const
{
    const int n = ChannelNumber();
    const BOOL pulse = m_nMode == 0 && m_bCounterVariable;
    static const int kReadBack[] = {CMD_RA0, CMD_RB0, CMD_RA4};
    if (n < 1 || n > 3) {
        *readBack = 0;
        return 0;
    }
    *readBack = kReadBack[n - 1];
    return pulse ? PulseOutputCommand(n) : AlarmOutputCommand(n);
}

// ---- threshold scaling ----

double CPulseOutModel::GetSetPointFullScale(int code)
{
    UpdateData(TRUE);
    return RatioFullScale(code, FALSE);
}

void CPulseOutModel::FillPrefixCombo()
{
    UpdateData(TRUE);
    m_astrPrefixItems.clear();
    const double fs = GetSetPointFullScale(CurrentCode());
    m_astrPrefixItems.push_back(" ");
    AppendPrefixItems(m_astrPrefixItems, fs, CString(), TRUE);
    UpdateData(FALSE);
}

// The highest threshold is 150.00 where IsIoModelSetRel434 holds and 99.99 elsewhere. Testing the
// whole part is enough: 150.20 is cut to 150.00, while 99.99 passes.
void CPulseOutModel::OnChangeSetPercent()
{
    UpdateData(TRUE);
    const int intPart = TextToInt(m_strSetDU);
    if (I().IsIoModelSetRel434()) {
        if (intPart >= 150) {
            m_strSetDU = "150";
            m_strSetC = "00";
            // The clamped text has to reach the controls before SetPercentToAbs, which starts by
            // reading them back and would otherwise pick up the old entry.
            UpdateData(FALSE);
        }
    } else if (intPart > 99) {
        m_strSetDU = "99";
        m_strSetC = "99";
        UpdateData(FALSE);
    }
    SetPercentToAbs();
    UpdateData(FALSE);
}

void CPulseOutModel::SetPercentToAbs()
{
    UpdateData(TRUE);
    const double p = PercentOf(m_strSetDU, m_strSetC);
    const int code = CurrentCode();
    const double fs = GetSetPointFullScale(code);
    FormatAbsolute(p * fs / 100.0, FALSE, IsPowerFactorCode(code) ? 3 : 2, m_strSetAbs, m_nSetPrefix);
    UpdateData(FALSE);
}

void CPulseOutModel::OnChangeSetAbs()
{
    UpdateData(TRUE);
    const int code = CurrentCode();
    const double fs = GetSetPointFullScale(code);
    const int decimals = IsPowerFactorCode(code) ? 3 : 2;
    if (TrimDecimals(m_strSetAbs, decimals))
        UpdateData(FALSE);
    const double v = AbsoluteOf(m_strSetAbs, m_nSetPrefix);
    // A full scale of 750 allows entries up to 1125 with the factor 1.5, or up to 750 without it.
    const double limit = fs * (I().IsIoModelSetRel434() ? 1.5 : 1.0);
    if (v > limit)
        FormatAbsolute(limit, FALSE, decimals, m_strSetAbs, m_nSetPrefix);
    UpdateData(FALSE);
    // This one-way conversion leaves the absolute text alone; OnChangeSetPercent would format it
    // anew while it is being edited.
    SetAbsToPercent();
}

void CPulseOutModel::SetAbsToPercent()
{
    UpdateData(TRUE);
    const double fs = GetSetPointFullScale(CurrentCode());
    // Without a full scale there is no per-cent to show: it stays as typed.
    if (!(fs > 0.0))
        return;
    const double v = AbsoluteOf(m_strSetAbs, m_nSetPrefix);
    SplitPercent(v * 100.0 / fs, I().IsIoModelSetRel434() ? 3 : 2, m_strSetDU, m_strSetC);
    UpdateData(FALSE);
}

void CPulseOutModel::RatioInfoValues(float* ct, float* vt, float* current, float* voltage)
{
    UpdateData(TRUE);
    *ct = static_cast<float>(ReadProgrScaled("CT Ratio", "0001"));
    *vt = static_cast<float>(ReadProgrScaled("VT Ratio", "0001"));
    *current = static_cast<float>(NominalCurrent());
    *voltage = static_cast<float>(NominalVoltage());
}
