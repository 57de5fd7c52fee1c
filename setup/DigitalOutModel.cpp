/*
 * Edits one digital output as a pulse, threshold, band or module output, or as a set point with a
 * threshold alone. The chosen variable and mode position give a function, which decides the
 * enabled controls, the digit counts and the text to be sent. Thresholds are kept as per-cent and
 * absolute value, which rewrite each other; counter variables use the same edits for a pulse
 * weight. InitControls must run before user changes are handled, since it ends the start-up state
 * that protects stored values. StoreSettings has to come before the command is built, as that uses
 * the variable code it refreshes.
 */
#include "setup/DigitalOutModel.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "instrument/Release.h"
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

// Controls of templates 223, 226 and 700.
constexpr int ID_SET_C = 1079;
constexpr int ID_SET_DU = 1069;
// The controls marked NEW form the second threshold row, which SetRow enables just when m_bBand is
// set.
constexpr int ID_SET_C_NEW = 1080;
constexpr int ID_SET_DU_NEW = 1072;
constexpr int ID_MODE = 1074;
constexpr int ID_VARIABLE = 1075;
constexpr int ID_PREFIX = 1005;
constexpr int ID_PREFIX_NEW = 1008;
constexpr int ID_DELAY = 1073;
constexpr int ID_HYST = 1070;
constexpr int ID_SET_ABS = 1164;
constexpr int ID_SET_ABS_NEW = 1062;
constexpr int ID_VALUE_CAPTION = 1004;
constexpr int ID_RATIO = 1006;
constexpr int ID_DELAY_LIST = 1078;
constexpr int ID_HYST3 = 1071;
constexpr int ID_MODE_LABEL = 1484;
constexpr int ID_ABS_LABEL = 1504;
constexpr int ID_ABS_LABEL_NEW = 1505;
constexpr int ID_RESOLUTION = 1003;
constexpr int ID_UNIT = 68;
constexpr int ID_UNIT_NEW = 69;

CInstrument& I() { return *g_pInstrument; }
BOOL RelAtLeast(float r) { return IsReleaseAtLeast(r, I().m_strRelease); }
BOOL Is52x() { return I().IsKdx520Fam() || I().IsKdx526Fam(); }
BOOL IsRecordFrom2(int code) { return IsReversedRatioCode(code); }
BOOL IsSetPointFamily() { return Is52x() || I().IsKdx7300OrKdx7140S() || I().IsKdx9300(); }
// Models whose fraction edit is switched off for threshold functions in UpdateControlStates.
BOOL IsShortDecimalModel() { return I().IsSerialIXOrIAOrKdx472() || I().IsRzv6030() || I().IsKdx507(); }
BOOL Is7300Or9300From2() { return (I().IsKdx7300OrKdx7140S() || I().IsKdx9300()) && RelAtLeast(2.0f); }

int DigitOf(const CString& text, int i)
{
    // A missing or non-digit character counts as 0, so an empty m_strCsdo gives zero digits and
    // needs no test here.
    return i < text.GetLength() && text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : 0;
}

} // namespace

CDigitalOutModel::CDigitalOutModel()
{
    m_strSection = "VELMORO";
    m_nLastVariableIndex = -1;
    m_bSetPoint = GetProfileInt("INOUT", "SetPoint", 0) != 0;
    m_bBand = GetProfileInt("INOUT", "bBand", 0) != 0;
    // The same key holds either a list position or a typed delay, depending on the model, so "002"
    // means item 2 on a list model and the text "002" on the others.
    if (IsDelayListModel())
        m_nDelayIndex = TextToInt(GetInstrumentString(m_strSection, Key("Delay Digital "), "000"));
    else
        m_strDelay = GetInstrumentString(m_strSection, Key("Delay Digital "), "000");
    if (IsDelayListModel()) {
        m_strHyst3 = GetInstrumentString(m_strSection, Key("Hyst Digital "), "000");
        if (I().IsKdx507() && I().m_bOutputPT)
            m_strHyst3 = m_strHyst3.Right(2);
    } else {
        m_strHyst = GetInstrumentString(m_strSection, Key("Hyst Digital "), "00");
    }
    m_strSetDU = GetInstrumentString(m_strSection, Key("Set DU Digital "), "00");
    m_nMode = GetInstrumentInt(m_strSection, Key("Mode Digital "), 0);
    m_nVariable = GetInstrumentInt(m_strSection, Key("Var Digital "), -1);
    m_strSetC = GetInstrumentString(m_strSection, Key("Set C Digital "), "000");
    // The second row has stored values of its own just with this option; otherwise both texts keep
    // what they had before.
    if (I().m_bBandOption == 1) {
        m_strSetDUNew = GetInstrumentString(m_strSection, Key("Set DU NEW Digital "), "000");
        m_strSetCNew = GetInstrumentString(m_strSection, Key("Set C NEW Digital "), "00");
    }
    // Older I/O models have a two-digit integer part, so a stored "050" is shortened to "50".
    if (!I().IsIoModelSetRel441() && m_strSetDU.GetLength() == 3)
        m_strSetDU = m_strSetDU.Right(2);
    m_bInitializing = TRUE;
    m_bCounterVariable = IsCounterVariable(m_nVariable);
    m_nPulseIntDigits = 1;
    m_nPulseDecDigits = (I().IsKdx58X() || I().IsKdx50() || I().IsHvl500()) ? 2 : 3;
    // The first character of m_strCsdo gives the integer digits and the second the decimals: one
    // starting with "13" means one digit before the point and three after. Time variables have two
    // and two.
    if (!I().m_strCsdo.IsEmpty()) {
        if (IsTimeVariable(m_nVariable)) {
            m_nPulseIntDigits = 2;
            m_nPulseDecDigits = 2;
        } else {
            m_nPulseIntDigits = DigitOf(I().m_strCsdo, 0);
            m_nPulseDecDigits = DigitOf(I().m_strCsdo, 1);
        }
    }
    // Fits the stored values to the two-row layout. In band mode the high threshold is edited and
    // sent from the NEW row, so a stored mode 0 moves its value there and clears the first row.
    if (m_bBand) {
        if (m_bCounterVariable) {
            const BOOL time = IsTimeVariable(m_nVariable);
            m_strSetDUNew = time ? "00" : "000";
            m_strSetCNew = time ? "00" : "0";
        } else if (m_nMode == 0) {
            m_strSetDUNew = m_strSetDU;
            m_strSetCNew = m_strSetC;
            m_strSetDU = "000";
            m_strSetC = "00";
        } else if ((m_nMode == 1 || m_nMode == 2) && HasModuleChannels()) {
            m_strSetDUNew = "000";
            m_strSetCNew = "00";
        }
    }
}

// The base texts end with a blank, so "Mode Digital " and channel 3 give "Mode Digital 3" after
// the prefix.
CString CDigitalOutModel::Key(const char* base) const { return KeyPrefix() + base + m_strChannelNumber; }

BOOL CDigitalOutModel::IsOutputPtFamily()
{
    return I().IsSerialIXOrIAOrKdx472() || I().IsRzv430() || I().IsRzv6030() || I().IsKdx507() || I().IsKdx505();
}

// On these models the delay is chosen from a list and the hysteresis has three digits, which
// changes the controls, the stored form and the sent text.
BOOL CDigitalOutModel::IsDelayListModel() { return I().IsSerialIZ() || (IsOutputPtFamily() && I().m_bOutputPT); }
BOOL CDigitalOutModel::IsPtOutputModel() { return IsOutputPtFamily() && I().m_bOutputPT; }
BOOL CDigitalOutModel::IsTimeVariable(int code) { return code == 37 || (code >= 234 && code <= 236); }
BOOL CDigitalOutModel::HasModuleChannels() { return I().m_ioModules.HasModuleDigitalChannels(); }

// The variable list on these models leaves out entries that depend on the wiring. This turns a
// list position into the index of the full list. The tests look at p and not at the growing i:
// with wiring 0, position 7 becomes 9, and position 10 on a PT output model becomes 17. No
// selection stays negative.
int CDigitalOutModel::VariableIndexOfItem(int p)
{
    if (p < 0 || !IsDelayListModel())
        return p;
    int i = p;
    const int w = I().m_nWiringMode;
    if (w == 0) {
        if (p >= 1)
            ++i;
        if (p >= 7)
            ++i;
        if (p >= 10 && IsPtOutputModel())
            i += 5;
    } else if (w == 1) {
        if (p >= 1)
            ++i;
        if (p >= 4)
            ++i;
        if (p >= 7 && IsPtOutputModel())
            ++i;
    }
    return i;
}

int CDigitalOutModel::GetSelectedVariableIndex() const { return VariableIndexOfItem(m_nVariableItem); }

int CDigitalOutModel::CurrentCode() const
{
    // Works on the member as last read from the list, so UpdateData(TRUE) must come first if the
    // window may have changed it.
    const int i = GetSelectedVariableIndex();
    return i < 0 ? -1 : GetComboVariableCode(i);
}

int CDigitalOutModel::DigitalOutFunction() const
{
    const BOOL modules = HasModuleChannels();
    if (m_bCounterVariable) {
        if (m_nMode == 0)
            return OUTFN_PULSE;
        return m_nMode == 1 ? OUTFN_MODULE : OUTFN_NONE;
    }
    switch (m_nMode) {
    case 0: return OUTFN_HIGH;
    case 1: return OUTFN_LOW;
    case 2:
        if (modules)
            return OUTFN_MODULE;
        return m_bBand ? OUTFN_BAND_I : OUTFN_NONE;
    case 3:
        if (!m_bBand)
            return OUTFN_NONE;
        return modules ? OUTFN_BAND_I : OUTFN_BAND_E;
    case 4:
        // With module channels the band list holds the outer band last.
        return m_bBand && modules ? OUTFN_BAND_E : OUTFN_NONE;
    default: return OUTFN_NONE;
    }
}

BOOL CDigitalOutModel::SetCounterCaption(int code)
{
    // Besides the caption this refreshes m_bCounterVariable, on which the layout, the mode list
    // and the sent text depend. Several callers use it mainly for that.
    m_bCounterVariable = IsCounterVariable(code);
    const UINT id = !m_bCounterVariable ? 61527 : IsTimeVariable(code) ? 61532 : 61528;
    LabelItem(ID_VALUE_CAPTION, LoadLangString(id));
    return m_bCounterVariable;
}

void CDigitalOutModel::FillModeCombo()
{
    m_astrModeItems.clear();
    SetCounterCaption(CurrentCode());
    const int code = CurrentCode();
    if (m_bCounterVariable) {
        m_astrModeItems.push_back(LoadLangString(61261));
        // Pulse outputs of these models have a fixed delay, so the edit is filled and locked.
        if ((I().IsKdx7110() || I().IsKdx7300OrKdx7140S()) && !IsTimeVariable(code)) {
            m_strDelay = "500";
            EnableItem(ID_DELAY, FALSE);
        }
    } else {
        m_astrModeItems.push_back(LoadLangString(61262));
        if (!IsDelayListModel() || (I().IsKdx507() && I().m_bOutputPT && RelAtLeast(1.02f)))
            m_astrModeItems.push_back(LoadLangString(61263));
    }
    if (HasModuleChannels())
        m_astrModeItems.push_back(LoadLangString(61270));
    if (!m_bCounterVariable && m_bBand) {
        m_astrModeItems.push_back(LoadLangString(72));
        m_astrModeItems.push_back(LoadLangString(73));
    }
    // The list for counters is shorter: pulse, then module if there is one. A mode kept from a
    // threshold variable may point past its end and falls back to pulse.
    if (m_bCounterVariable && m_nMode > (HasModuleChannels() ? 1 : 0))
        m_nMode = 0;
    UpdateData(FALSE);
    // A set point has no mode, so the list just built is replaced by a single blank item.
    if (m_bSetPoint) {
        LockSetPointMode();
        UpdateData(FALSE);
    }
}

CString CDigitalOutModel::UnitLabelText(int code) const
{
    if (!IsCounterVariable(code))
        return "[%]";
    CString unit;
    const CString& csdo = I().m_strCsdo;
    if (!csdo.IsEmpty()) {
        // The text has three leading characters that do not belong to the unit and are cut off.
        // For other counters the third character of m_strCsdo, less one, selects the prefix
        // letter.
        if (IsTimeVariable(code))
            unit = LoadLangString(326).Mid(3);
        else
            unit = CString(PrefixLetter(DigitOf(csdo, 2) - 1)) + GetVariableUnit(code);
    }
    // A unit that is a single blank stays without brackets; an empty one gives "[]".
    return unit == " " ? CString(" ") : "[" + unit + "]";
}

// ---- control states ----

void CDigitalOutModel::InitControls()
{
    if (m_bSetPoint) {
        ShowItem(ID_MODE, FALSE);
        ShowItem(ID_MODE_LABEL, FALSE);
    }
    UpdateData(FALSE);
    // Set to the opposite on purpose: UpdateCounterLayout returns early when both flags agree, and
    // the first call has to arrange the controls.
    m_bCounterLayout = !m_bCounterVariable;
    UpdateControlStates(FALSE);
    m_bInitializing = TRUE;
    const int i = GetSelectedVariableIndex();
    const int code = CurrentCode();
    // Passing the same code as new and old means no change, so UpdateControlStates keeps the
    // stored values. The start-up flag also keeps the harmonic picker closed.
    OnVariableChosen(code, code);
    // Must be set before OnSelChangeVariable, which compares with this index and would otherwise
    // take the stored variable for a new one and clear its values.
    m_nLastVariableIndex = i;
    m_bCounterLayout = m_bCounterVariable;
    OnChangeSetPercent();
    OnSelChangeVariable();
    // Cleared after the last step that reads stored values; from here on a chosen variable resets
    // them.
    m_bInitializing = FALSE;
    // These last adjustments follow the general ones because the calls above enable some of the
    // same controls. The mode stays locked except on a KDX 507 from release 1.02 with an entry
    // other than the first.
    if (IsOutputPtFamily()) {
        EnableItem(ID_DELAY, FALSE);
        EnableItem(ID_RATIO, FALSE);
        EnableItem(ID_MODE, I().IsKdx507() && RelAtLeast(1.02f) && i != 0);
    }
    if (I().IsSerialIZ()) {
        for (int id : {ID_DELAY, ID_ABS_LABEL, ID_SET_C, ID_HYST})
            ShowItem(id, FALSE);
        EnableItem(ID_RATIO, TRUE);
        ShowItem(ID_DELAY_LIST, TRUE);
        ShowItem(ID_HYST3, TRUE);
    }
    if (!m_bCounterVariable)
        EnableItem(ID_RATIO, TRUE);
    UpdateData(FALSE);
}

void CDigitalOutModel::OnSelChangeMode()
{
    UpdateData(TRUE);
    // FALSE keeps the typed values: a new mode changes which rows can be edited, not what they
    // hold.
    UpdateControlStates(FALSE);
    UpdateData(FALSE);
}

void CDigitalOutModel::OnSelChangeVariable()
{
    UpdateData(TRUE);
    const int code = CurrentCode();
    const CString unit = UnitLabelText(code);
    LabelItem(ID_UNIT, unit);
    LabelItem(ID_UNIT_NEW, unit);
    // Compares codes and not positions; with no earlier selection the old code is -1.
    const int last = m_nLastVariableIndex < 0 ? -1 : GetComboVariableCode(m_nLastVariableIndex);
    OnVariableChosen(code, last);
    UpdateData(FALSE);
    m_nLastVariableIndex = GetSelectedVariableIndex();
    UpdateData(FALSE);
    // The prefix items and the absolute values depend on the new variable's full scale. The list
    // must be filled before the conversion selects an item in it.
    FillPrefixCombos();
    OnChangeSetPercent();
    if (m_bBand)
        OnChangeSetPercentNew();
    if (code >= 0)
        UpdateControlStates(FALSE);
}

void CDigitalOutModel::OnVariableChosen(int newCode, int oldCode)
{
    // The harmonic picker is a dialog for the user, so it must not open while stored values are
    // being loaded.
    if (IsHarmonicCode(newCode) && !m_bInitializing)
        RunHarmonicPicker(newCode);
    if (newCode >= 0)
        UpdateControlStates(newCode != oldCode);
    // The order matters: this call overrides some states set by UpdateControlStates and may reset
    // the delay to "000". FillModeCombo comes after it so that the fixed delay of "500" survives.
    ShowVariableControls(newCode < 0);
    FillModeCombo();
}

int CDigitalOutModel::DecimalLimit() const
{
    int limit = m_nPulseDecDigits;
    // These models take one decimal less than the stored count, so 3 becomes 2.
    if (I().IsSerialIXOrIAOrKdx472() || I().IsRzv6030())
        --limit;
    return limit;
}

void CDigitalOutModel::SetRow(int row, BOOL on)
{
    if (row == 1) {
        for (int id : {ID_SET_DU, ID_SET_C, ID_SET_ABS, ID_PREFIX})
            EnableItem(id, on);
    } else if (m_bBand) {
        for (int id : {ID_SET_DU_NEW, ID_SET_C_NEW, ID_SET_ABS_NEW, ID_PREFIX_NEW})
            EnableItem(id, on);
    }
}

// Derives the enabled controls, text lengths and digits from the variable and the mode.
// resetValues clears the thresholds. During start-up the stored texts are brought to the right
// lengths instead. The special cases at the end must stay last, since they take back what the
// general part enables.
void CDigitalOutModel::UpdateControlStates(BOOL resetValues)
{
    const int code = CurrentCode();
    SetCounterCaption(code);
    int layout = DigitalOutFunction();
    // A mode without a function is given the pulse layout, so that branch can also run for a
    // variable that is not a counter.
    if (m_bCounterVariable || layout == OUTFN_NONE)
        layout = OUTFN_PULSE;
    if (IsTimeVariable(code)) {
        m_nPulseIntDigits = 2;
        m_nPulseDecDigits = 2;
    } else {
        m_nPulseIntDigits = DigitOf(I().m_strCsdo, 0);
        m_nPulseDecDigits = DigitOf(I().m_strCsdo, 1);
    }
    const int decLimit = DecimalLimit();
    if (layout != OUTFN_PULSE) {
        // The text sent for a module output is fixed, so the variable, delay and hysteresis are
        // locked.
        const BOOL module = layout == OUTFN_MODULE;
        for (int id : {ID_VARIABLE, ID_DELAY, ID_HYST, ID_SET_ABS, ID_PREFIX})
            EnableItem(id, !module);
        EnableItem(ID_SET_DU, TRUE);
        EnableItem(ID_SET_C, TRUE);
        if (IsShortDecimalModel())
            EnableItem(ID_SET_C, FALSE);
        if (m_bBand) {
            // The high function uses the second row and the low function the first; a band needs
            // both. The sent text takes its values from the same rows.
            SetRow(1, layout != OUTFN_HIGH);
            SetRow(2, layout != OUTFN_LOW);
        }
    } else if (IsTimeVariable(code)) {
        EnableItem(ID_MODE, TRUE);
        EnableItem(ID_DELAY, TRUE);
        for (int id : {ID_HYST, ID_SET_ABS, ID_PREFIX, ID_SET_ABS_NEW, ID_PREFIX_NEW})
            EnableItem(id, FALSE);
        // The digits of a time variable can be edited on these models from release 2.00 on;
        // elsewhere they are shown but locked.
        const BOOL on = Is7300Or9300From2();
        for (int id : {ID_SET_DU, ID_SET_C, ID_SET_DU_NEW, ID_SET_C_NEW})
            EnableItem(id, on);
    } else {
        EnableItem(ID_VARIABLE, TRUE);
        // For a counter outside the 52x families the delay keeps its state, so a lock set
        // elsewhere is not undone here.
        if (!(m_bCounterVariable && !Is52x()))
            EnableItem(ID_DELAY, TRUE);
        EnableItem(ID_HYST, FALSE);
        SetRow(1, TRUE);
        SetRow(2, FALSE);
    }
    if (layout == OUTFN_PULSE) {
        if (I().m_strCsdo.IsEmpty()) {
            EnableItem(ID_SET_DU, TRUE);
            EnableItem(ID_SET_C, TRUE);
        } else {
            // A count of zero leaves nothing to type on that side of the point, so the edit is
            // locked in both rows.
            if (m_nPulseIntDigits == 0) {
                EnableItem(ID_SET_DU, FALSE);
                EnableItem(ID_SET_DU_NEW, FALSE);
            }
            if (decLimit == 0) {
                EnableItem(ID_SET_C, FALSE);
                EnableItem(ID_SET_C_NEW, FALSE);
            }
        }
        const int intDigits = std::max(m_nPulseIntDigits, 0);
        const int decDigits = std::max(decLimit, 0);
        if (m_bInitializing) {
            // Joins the stored digits and splits them again by the current counts. With two and
            // two, a stored "1" and "234" become "12" and "34", so the point moves but the digits
            // keep their order.
            const CString d1 = m_strSetDU + m_strSetC;
            m_strSetDU = d1.Left(intDigits);
            m_strSetC = d1.Mid(intDigits, decDigits);
            const CString d2 = m_strSetDUNew + m_strSetCNew;
            m_strSetDUNew = d2.Left(intDigits);
            m_strSetCNew = d2.Mid(intDigits, decDigits);
        }
        LimitItem(ID_SET_DU, intDigits);
        LimitItem(ID_SET_DU_NEW, intDigits);
        LimitItem(ID_SET_C, decDigits);
        LimitItem(ID_SET_C_NEW, decDigits);
        // The reset texts are rough; the padding below fits them to the current digit counts.
        if (resetValues) {
            m_strSetDU = m_strSetDUNew = "000";
            m_strSetC = m_strSetCNew = "0";
        }
        if (m_bInitializing || resetValues) {
            PadLeftWithZeros(m_strSetDU, intDigits);
            PadRightKeepTail(m_strSetC, decDigits);
            PadLeftWithZeros(m_strSetDUNew, intDigits);
            PadRightKeepTail(m_strSetCNew, decDigits);
            // KDX 505 has one decimal for a threshold, so the second digit is dropped after the
            // padding.
            if (I().IsKdx505() && !m_bCounterVariable) {
                m_strSetC = m_strSetC.Left(1);
                m_strSetCNew = m_strSetCNew.Left(1);
            }
        }
    } else {
        // Threshold per-cents have a fixed form: three integer digits on the newer I/O models, two
        // on the others, and two decimals.
        const int width = I().IsIoModelSetRel441() ? 3 : 2;
        LimitItem(ID_SET_DU, width);
        LimitItem(ID_SET_DU_NEW, width);
        LimitItem(ID_SET_C, 2);
        LimitItem(ID_SET_C_NEW, 2);
        if (resetValues) {
            m_strSetDU = m_strSetDUNew = width == 3 ? "000" : "00";
            m_strSetC = m_strSetCNew = "00";
        }
        if (I().IsIoModelSetRel441()) {
            PadRightKeepTail(m_strSetC, 2);
            if (I().IsKdx505() && !m_bCounterVariable)
                m_strSetC = m_strSetC.Left(1);
        }
        // Stored texts may be shorter than the edits expect. Later the user's own typing is left
        // alone here unless a reset is asked for.
        if (m_bInitializing) {
            PadLeftWithZeros(m_strSetDU, width);
            PadLeftWithZeros(m_strSetDUNew, width);
            PadRightKeepTail(m_strSetC, 2);
            if (I().IsKdx505() && !m_bCounterVariable)
                m_strSetC = m_strSetC.Left(1);
            PadRightKeepTail(m_strSetCNew, 2);
        }
    }
    if (code == 62)
        DisableForCode62();
    // Follows the code 62 step because that one can enable the mode again, which a set point must
    // not allow.
    if (m_bSetPoint)
        LockSetPointMode();
    UpdateCounterLayout();
}

// Shows the controls that fit the variable and, after start-up, resets the values. The codes are
// not compared here as in UpdateControlStates, so choosing the same threshold variable again also
// clears its values.
void CDigitalOutModel::ShowVariableControls(BOOL noVariable)
{
    const int code = CurrentCode();
    const BOOL reset = !m_bInitializing;
    if (noVariable) {
        for (int id : {ID_MODE, ID_DELAY, ID_HYST})
            EnableItem(id, FALSE);
        if (I().IsSerialIZ()) {
            EnableItem(ID_DELAY_LIST, FALSE);
            EnableItem(ID_HYST3, FALSE);
            ShowItem(ID_SET_DU, TRUE);
        }
        if (IsPtOutputModel()) {
            ShowItem(ID_HYST3, TRUE);
            ShowItem(ID_HYST, FALSE);
            EnableItem(ID_MODE, FALSE);
            ShowItem(ID_SET_DU, TRUE);
            ShowItem(ID_DELAY, FALSE);
            EnableItem(ID_RATIO, FALSE);
            EnableItem(ID_HYST3, FALSE);
            ShowItem(ID_DELAY_LIST, TRUE);
            EnableItem(ID_DELAY_LIST, FALSE);
            ShowItem(ID_SET_ABS, TRUE);
            ShowItem(ID_PREFIX, TRUE);
            if (reset)
                ResetPtValues();
        } else if (reset) {
            ResetValues();
        }
        // Without a variable a threshold has no meaning, so both rows are locked whichever model
        // branch ran above.
        SetRow(1, FALSE);
        SetRow(2, FALSE);
    } else if (IsTimeVariable(code)) {
        EnableItem(ID_MODE, TRUE);
        EnableItem(ID_DELAY, TRUE);
        for (int id : {ID_HYST, ID_SET_DU, ID_SET_C, ID_SET_DU_NEW, ID_SET_C_NEW})
            EnableItem(id, FALSE);
        // A time has no full scale to take a per-cent of, so the absolute edits and their prefixes
        // are hidden.
        for (int id : {ID_PREFIX, ID_SET_ABS, ID_PREFIX_NEW, ID_SET_ABS_NEW})
            ShowItem(id, FALSE);
    } else {
        // On these PT outputs the mode is not enabled for the chosen variable. A KDX 507 belongs
        // to them up to, but not including, release 1.03.
        const BOOL oldPt = (I().IsSerialIXOrIAOrKdx472() || I().IsRzv430() || I().IsRzv6030() || I().IsKdx505() ||
                               (I().IsKdx507() && IsReleaseBelow(1.03f, I().m_strRelease))) &&
                           I().m_bOutputPT;
        if (!I().IsSerialIZ() && !oldPt)
            EnableItem(ID_MODE, TRUE);
        if (IsPtOutputModel()) {
            ShowItem(ID_HYST3, TRUE);
            ShowItem(ID_HYST, FALSE);
            EnableItem(ID_MODE, I().IsKdx507() && RelAtLeast(1.02f) && m_nVariableItem != 0);
            // A counter on a PT output has no hysteresis and a fixed delay of "150". The delay
            // edit takes the place of the list to show it.
            if (m_bCounterVariable) {
                ShowItem(ID_SET_DU, TRUE);
                ShowItem(ID_DELAY, TRUE);
                for (int id : {ID_RATIO, ID_HYST3, ID_DELAY})
                    EnableItem(id, FALSE);
                ShowItem(ID_DELAY_LIST, FALSE);
                m_strHyst3.Empty();
                m_strDelay = "150";
            } else {
                ShowItem(ID_SET_DU, TRUE);
                ShowItem(ID_DELAY, FALSE);
                EnableItem(ID_RATIO, TRUE);
                EnableItem(ID_HYST3, TRUE);
                ShowItem(ID_DELAY_LIST, TRUE);
                EnableItem(ID_DELAY_LIST, TRUE);
                ShowItem(ID_SET_ABS, TRUE);
                ShowItem(ID_PREFIX, TRUE);
                if (reset)
                    ResetPtValues();
            }
        } else {
            // A counter's digits are a pulse weight and not a per-cent, so it has no absolute
            // value to show.
            for (int id : {ID_PREFIX, ID_SET_ABS, ID_PREFIX_NEW, ID_SET_ABS_NEW})
                ShowItem(id, !m_bCounterVariable);
            EnableItem(ID_DELAY, !m_bCounterVariable || Is52x());
            for (int id : {ID_HYST, ID_SET_DU, ID_SET_C})
                EnableItem(id, TRUE);
            if (I().IsSerialIZ()) {
                EnableItem(ID_DELAY_LIST, TRUE);
                EnableItem(ID_HYST3, TRUE);
            }
            if (reset)
                ResetValues();
        }
    }
    if (m_bSetPoint)
        LockSetPointMode();
    if (code == 62)
        DisableForCode62();
}

void CDigitalOutModel::LockSetPointMode()
{
    m_astrModeItems.assign(1, CString(" "));
    // Mode 0 of a variable that is not a counter is the high function; BuildSetPointText forces
    // the same mode.
    m_nMode = 0;
    EnableItem(ID_MODE, FALSE);
}

void CDigitalOutModel::DisableForCode62()
{
    for (int id : {ID_MODE, ID_HYST, ID_HYST3, ID_SET_DU, ID_SET_C, ID_PREFIX, ID_SET_ABS})
        EnableItem(id, FALSE);
    SetRow(2, FALSE);
    // These releases allow a mode for code 62, so it is enabled again after the general lock.
    if ((I().IsKdx520Fam() && RelAtLeast(2.10f)) || (I().IsKdx526Fam() && RelAtLeast(2.0f)))
        EnableItem(ID_MODE, TRUE);
}

void CDigitalOutModel::ResetPtValues()
{
    m_nDelayIndex = 0;
    m_strHyst3 = "000";
    m_strSetDU = "000";
    if (I().IsKdx505())
        m_strSetC = "0";
}

void CDigitalOutModel::ResetValues()
{
    m_strDelay = "000";
    m_nDelayIndex = 0;
    m_strHyst3 = "000";
    m_strHyst = "00";
    m_strSetDU = "000";
    m_strSetC = "00";
    // Counters have their own digit counts, so the threshold texts are fitted to them.
    if (m_bCounterVariable) {
        PadLeftWithZeros(m_strSetDU, m_nPulseIntDigits);
        PadLeftWithZeros(m_strSetC, m_nPulseDecDigits);
    }
}

void CDigitalOutModel::UpdateCounterLayout()
{
    SetCounterCaption(CurrentCode());
    // Does nothing until the kind of variable changes between counter and threshold, so the
    // controls are not hidden and shown again at each mode change.
    if (m_bCounterLayout == m_bCounterVariable)
        return;
    m_bCounterLayout = m_bCounterVariable;
    for (int id : {ID_SET_ABS, ID_PREFIX, ID_ABS_LABEL})
        ShowItem(id, FALSE);
    if (m_bBand)
        for (int id : {ID_SET_DU_NEW, ID_SET_C_NEW, ID_SET_ABS_NEW, ID_PREFIX_NEW, ID_ABS_LABEL_NEW})
            ShowItem(id, FALSE);
    ShowItem(ID_RESOLUTION, FALSE);
    // On PT outputs the controls stay hidden here; ShowVariableControls, which runs later when a
    // variable is chosen, shows the ones the variable needs.
    if (IsPtOutputModel())
        return;
    for (int id : {ID_SET_DU, ID_SET_C, ID_SET_ABS, ID_PREFIX, ID_ABS_LABEL})
        ShowItem(id, TRUE);
    if (m_bBand)
        for (int id : {ID_SET_DU_NEW, ID_SET_C_NEW, ID_SET_ABS_NEW, ID_PREFIX_NEW, ID_ABS_LABEL_NEW})
            ShowItem(id, TRUE);
}

void CDigitalOutModel::OnChangeHyst3()
{
    UpdateData(TRUE);
    const BOOL pt507 = I().IsKdx507() && I().m_bOutputPT;
    // The constructor keeps just two digits of the hysteresis for this case, so 100 would not fit
    // and 99 is the limit.
    const int limit = pt507 ? 99 : 100;
    if (TextToInt(m_strHyst3) > limit) {
        m_strHyst3 = pt507 ? "99" : "100";
        UpdateData(FALSE);
    }
}

void CDigitalOutModel::OnChangeDelay()
{
    UpdateData(TRUE);
    // An empty edit is left alone so that the user can clear it while typing. BuildSetPointText
    // checks the range 1 to 10 again and sends "001" for a delay outside it.
    if (!m_strDelay.IsEmpty() && IsTimeVariable(CurrentCode())) {
        const int delay = TextToInt(m_strDelay);
        if (delay > 10)
            m_strDelay = "010";
        else if (delay < 1)
            m_strDelay = "001";
    }
    UpdateData(FALSE);
}

// ---- set-point values ----

double CDigitalOutModel::GetSetPointFullScale(int code)
{
    // Reads the controls into the members again, so a caller that has changed a member must write
    // it out before asking for the full scale.
    UpdateData(TRUE);
    CInstrument& inst = I();
    if (inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300() || inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S() ||
        Is52x()) {
        if (Is52x()) {
            if (code == 31)
                return inst.IsKdx52xFamVariantS() ? 400.0 : 100.0;
            if ((code >= 32 && code <= 34) || (code >= 48 && code <= 50) || code == 237)
                return 100.0;
        }
        return GetFullScale(code);
    }
    // List models take the scale from the code; what remains follows the stored CT and VT ratios.
    if (IsDelayListModel())
        return GetFullScale(code);
    return RatioFullScale(code, TRUE);
}

void CDigitalOutModel::FillPrefixCombos()
{
    UpdateData(TRUE);
    m_astrPrefixItems.clear();
    m_astrPrefixItemsNew.clear();
    const int code = CurrentCode();
    double maximum = GetSetPointFullScale(code);
    // Where 150 per cent may be entered, the prefixes must reach that far: a full scale of 750
    // gives 1125 and with it a k item. Power factors and reversed ratios on the set-point families
    // stop at 100 per cent.
    if (I().IsIoModelSetRel434())
        maximum *= ((IsPowerFactorCode(code) || IsRecordFrom2(code)) && IsSetPointFamily()) ? 1.0 : 1.5;
    const CString unit = GetVariableUnit(code);
    for (int list = 0; list < (m_bBand ? 2 : 1); ++list) {
        std::vector<CString>& items = list == 0 ? m_astrPrefixItems : m_astrPrefixItemsNew;
        items.push_back(unit);
        AppendPrefixItems(items, maximum, unit, list == 1 || !IsHarmonicCode(code));
    }
    UpdateData(FALSE);
}

// Limits the per-cent of one row and then recomputes its absolute value; second selects the NEW
// row.
void CDigitalOutModel::OnChangePercent(BOOL second)
{
    // A counter's edits hold a pulse weight, so neither the limit nor the conversion applies.
    if (m_bCounterVariable)
        return;
    UpdateData(TRUE);
    CString& intPart = second ? m_strSetDUNew : m_strSetDU;
    CString& frac = second ? m_strSetCNew : m_strSetC;
    const int code = CurrentCode();
    double p = 0.0;
    const CString text = intPart + "." + frac;
    // from_chars expects a point whatever the locale. Text that does not start with a number
    // leaves p at 0, which is within the limits.
    std::from_chars(text.c_str(), text.c_str() + text.GetLength(), p);
    const char* repInt = nullptr;
    const char* repFrac = nullptr;
    if (!I().IsIoModelSetRel434()) {
        // Two digits hold up to 99.99: only what lies beyond is clamped.
        if (p > 99.99) {
            repInt = "99";
            repFrac = "99";
        }
    } else if (!IsSetPointFamily() && !IsDelayListModel()) {
        // no bound
    } else if (IsPowerFactorCode(code) || IsRecordFrom2(code)) {
        if (p > 100.0) {
            repInt = "100";
            repFrac = "00";
        }
    } else if (code == 237 ||
               ((IsHarmonicCode(code) || (!second && code >= 257 && code <= 259)) && Is7300Or9300From2())) {
        if (p >= 100.0) {
            repInt = "099";
            repFrac = "99";
        }
    } else if (!second && (code == 238 || code == 239)) {
        if ((I().IsKdx520Fam() && RelAtLeast(2.10f)) || (I().IsKdx526Fam() && RelAtLeast(2.0f))) {
            if (p > 100.0) {
                repInt = "100";
                repFrac = "00";
            }
        } else if (p >= 100.0) {
            repInt = "099";
            repFrac = "99";
        }
    } else if (p >= 150.0) {
        // Integer part and fraction are replaced together, so 170.25 becomes 150.00. KDX 505 gets
        // a single decimal to match its edit.
        repInt = "150";
        repFrac = I().IsKdx505() ? "0" : "00";
    }
    // Written out before PercentToAbs, which reads the controls first and would otherwise bring
    // the old entry back.
    if (repInt) {
        intPart = repInt;
        frac = repFrac;
        UpdateData(FALSE);
    }
    PercentToAbs(second);
}

void CDigitalOutModel::PercentToAbs(BOOL second)
{
    UpdateData(TRUE);
    const CString& intPart = second ? m_strSetDUNew : m_strSetDU;
    const CString& frac = second ? m_strSetCNew : m_strSetC;
    CString& abs = second ? m_strSetAbsNew : m_strSetAbs;
    int& prefixItem = second ? m_nSetPrefixNew : m_nSetPrefix;
    const int code = CurrentCode();
    const double p = PercentOf(intPart, frac);
    // With a full scale of 750, 80 per cent gives 600. On the set-point families a power factor is
    // counted down, so 20 stands for 80 per cent of the scale.
    PercentToAbsolute(p, GetSetPointFullScale(code), code, IsSetPointFamily(), abs, prefixItem);
    UpdateData(FALSE);
}

void CDigitalOutModel::OnChangeAbs(BOOL second)
{
    UpdateData(TRUE);
    CString& abs = second ? m_strSetAbsNew : m_strSetAbs;
    int& prefixItem = second ? m_nSetPrefixNew : m_nSetPrefix;
    const int code = CurrentCode();
    // Decides both how many typed decimals are kept and how a limited value is written. The six
    // listed codes get three from release 2.00 on.
    int decimals = Is52x() ? 3 : 2;
    if (IsPowerFactorCode(code) ||
        ((code == 207 || code == 217 || code == 208 || code == 253 || code == 209 || code == 254) && RelAtLeast(2.0f)))
        decimals = 3;
    // The shortened text has to reach the control now, because GetSetPointFullScale below reads
    // the controls again.
    if (TrimDecimals(abs, decimals))
        UpdateData(FALSE);
    const double v = AbsoluteOf(abs, prefixItem);
    const double fs = GetSetPointFullScale(code);
    double k = 1.5;
    if (!I().IsIoModelSetRel434())
        k = 1.0;
    else if ((IsPowerFactorCode(code) || IsRecordFrom2(code)) && (IsSetPointFamily() || IsDelayListModel()))
        k = 1.0;
    else if (code == 237)
        k = 99.99;
    else if (IsHarmonicCode(code) && Is7300Or9300From2())
        k = 0.9999;
    // For code 237 with a full scale of 100 the limit is 9999, written as a whole number.
    // AbsToPercent then turns it into 99.99, the "099" and "99" that OnChangePercent also ends at.
    if (v > fs * k)
        FormatAbsolute(fs * k, code == 237, decimals, abs, prefixItem);
    UpdateData(FALSE);
    AbsToPercent(second);
}

void CDigitalOutModel::AbsToPercent(BOOL second)
{
    UpdateData(TRUE);
    const CString& abs = second ? m_strSetAbsNew : m_strSetAbs;
    CString& intPart = second ? m_strSetDUNew : m_strSetDU;
    CString& frac = second ? m_strSetCNew : m_strSetC;
    const int code = CurrentCode();
    const double v = AbsoluteOf(abs, second ? m_nSetPrefixNew : m_nSetPrefix);
    const double fs = GetSetPointFullScale(code);
    // Without a full scale there is no per-cent to show: it stays as typed.
    if (!(fs > 0.0))
        return;
    const int width = I().IsIoModelSetRel434() ? 3 : 2;
    SplitPercent(AbsoluteToPercent(v, fs, code, IsSetPointFamily()), width, intPart, frac);
    // SplitPercent writes two decimals; KDX 505 keeps the first, so 12.57 shows as 12.5.
    if (I().IsKdx505() && !m_bCounterVariable)
        frac = frac.Left(1);
    UpdateData(FALSE);
}

// ---- storing and sending ----

void CDigitalOutModel::PrepareSingle()
{
    if (IsDelayListModel()) {
        PadRightKeepTail(m_strSetC, 2);
        PadLeftWithZeros(m_strSetDU, 3);
        PadLeftWithZeros(m_strHyst3, 3);
        // The text builder reads m_strHyst and m_strDelay, so the list model's own fields are
        // copied there: list position 2 is sent as "002".
        m_strHyst = m_strHyst3;
        m_strDelay = IntToString(m_nDelayIndex);
        PadLeftWithZeros(m_strDelay, 3);
    } else {
        PadLeftWithZeros(m_strDelay, 3);
        PadRightKeepTail(m_strSetC, 2);
        PadLeftWithZeros(m_strSetDU, I().IsIoModelSetRel441() ? 3 : 2);
        PadLeftWithZeros(m_strHyst, 2);
    }
}

void CDigitalOutModel::PrepareBand(BOOL both)
{
    const int width = I().IsIoModelSetRel441() ? 3 : 2;
    PadLeftWithZeros(m_strDelay, 3);
    PadRightKeepTail(m_strSetCNew, 2);
    PadLeftWithZeros(m_strSetDUNew, width);
    // The high function of a band sends the NEW row alone, so the first row is left as typed.
    if (both) {
        PadRightKeepTail(m_strSetC, 2);
        PadLeftWithZeros(m_strSetDU, width);
    }
    PadLeftWithZeros(m_strHyst, 2);
}

CString CDigitalOutModel::VariableField(int code) const
{
    if (IsHarmonicCode(code)) {
        // The harmonic's real choice is stored apart, numbered from code 100 as "_Var1". Its field
        // is returned as it comes, without the comma added for other variables.
        const CString section =
            KeyPrefix() + "InOutHarm_DigitalOut" + m_strChannelNumber + FormatC("_Var%d", code - 99);
        return VariableCodeToCommandField(GetInstrumentInt(section, "Variable", 101));
    }
    CString id = VariableCodeToProtocolId(code);
    // Set points on these models from release 2.00 on send the variable with three digits, so 45
    // goes out as 045.
    if (m_bSetPoint && (I().IsKdx9300() || I().IsKdx7300OrKdx7140S()) && RelAtLeast(2.0f))
        PadLeftWithZeros(id, 3);
    return id + ",";
}

CString CDigitalOutModel::BuildSetPointText()
{
    // Uses the stored code while the fields below use the selection. StoreSettings makes the two
    // agree, so it has to run first.
    SetCounterCaption(m_nVariable);
    // A set point is treated as a high threshold whatever the variable is, so both members are
    // forced before the function is asked for.
    if (m_bSetPoint) {
        m_bCounterVariable = FALSE;
        m_nMode = 0;
    }
    const int function = DigitalOutFunction();
    const int code = CurrentCode();
    // Without a variable a fixed text is sent. It has the same fields as a real one, including the
    // three-digit hysteresis of the list models.
    if (code == -1) {
        const BOOL list = IsDelayListModel();
        if (m_bSetPoint)
            return list ? "FE,000.00,000,000" : "FE,000.00,00,000";
        return list ? "FE,H,000.00,000,000" : "FE,H,000.00,00,000";
    }
    const CString v = VariableField(code);
    if (m_bSetPoint) {
        PrepareSingle();
        return v + m_strSetDU + "." + m_strSetC + "," + m_strHyst + "," + m_strDelay;
    }
    switch (function) {
    case OUTFN_PULSE: {
        PadLeftWithZeros(m_strDelay, 3);
        const BOOL time = IsTimeVariable(code);
        if (time) {
            const int delay = TextToInt(m_strDelay);
            if (delay < 1 || delay > 10) {
                m_strDelay = "001";
                UpdateData(FALSE);
            }
        }
        PadLeftWithZeros(m_strSetDU, m_nPulseIntDigits);
        PadRightKeepTail(m_strSetC, m_nPulseDecDigits);
        // The digits are sent with a fixed point position. With counts of two and two, "12" and
        // "34" go out as 1.234, and for a time variable as 12.34. The members keep the new split
        // afterwards.
        const CString digits = m_strSetDU + m_strSetC;
        m_strSetDU = digits.Left(time ? 2 : 1);
        m_strSetC = digits.Mid(time ? 2 : 1, time ? 2 : 3);
        return v + m_strSetDU + "." + m_strSetC + "," + m_strDelay;
    }
    case OUTFN_HIGH:
        // In a band the high threshold is held in the NEW row; the low function below reads the
        // first row in both layouts.
        if (m_bBand) {
            PrepareBand(FALSE);
            return v + "H," + m_strSetDUNew + "." + m_strSetCNew + "," + m_strHyst + "," + m_strDelay;
        }
        PrepareSingle();
        return v + "H," + m_strSetDU + "." + m_strSetC + "," + m_strHyst + "," + m_strDelay;
    case OUTFN_LOW:
        PrepareSingle();
        return v + "L," + m_strSetDU + "." + m_strSetC + "," + m_strHyst + "," + m_strDelay;
    case OUTFN_MODULE: return "00,E,00.00,00,000";
    case OUTFN_BAND_I:
    case OUTFN_BAND_E:
        PrepareBand(TRUE);
        // The NEW row goes first, then the first row: thresholds of 120 and 80 with hysteresis 5
        // and delay 10 give "I,120.00,080.00,05,010" with three-digit integer parts.
        return v + (function == OUTFN_BAND_I ? "I," : "E,") + m_strSetDUNew + "." + m_strSetCNew + "," + m_strSetDU +
               "." + m_strSetC + "," + m_strHyst + "," + m_strDelay;
    default: return CString();
    }
}

void CDigitalOutModel::StoreSettings()
{
    const int position = GetSelectedVariableIndex();
    UpdateData(TRUE);
    m_nVariable = position < 0 ? -1 : GetComboVariableCode(position);
    WriteInstrumentInt(m_strSection, Key("Var Digital "), m_nVariable);
    WriteInstrumentInt(m_strSection, Key("Mode Digital "), m_nMode);
    WriteInstrumentString(m_strSection, Key("Set DU Digital "), m_strSetDU);
    WriteInstrumentString(m_strSection, Key("Set C Digital "), m_strSetC);
    // Without a band the NEW keys are not touched, so values stored for a band remain in the
    // settings.
    if (m_bBand) {
        WriteInstrumentString(m_strSection, Key("Set DU NEW Digital "), m_strSetDUNew);
        WriteInstrumentString(m_strSection, Key("Set C NEW Digital "), m_strSetCNew);
    }
    if (IsDelayListModel()) {
        // What these models edit, in the form the constructor reads back.
        CString hyst = m_strHyst3;
        // Pads copies and not the members, so storing does not change what the edits show.
        PadLeftWithZeros(hyst, 3);
        CString delay = IntToString(m_nDelayIndex);
        PadLeftWithZeros(delay, 3);
        WriteInstrumentString(m_strSection, Key("Hyst Digital "), hyst);
        WriteInstrumentString(m_strSection, Key("Delay Digital "), delay);
    } else {
        WriteInstrumentString(m_strSection, Key("Hyst Digital "), m_strHyst);
        WriteInstrumentString(m_strSection, Key("Delay Digital "), m_strDelay);
    }
}

int CDigitalOutModel::ChooseCommand(CString* ownCaption) const
{
    ownCaption->Empty();
    const int n = ChannelNumber();
    // Relies on the ten set-point commands having consecutive numbers: channel 3 gives CMD_W21 +
    // 2.
    if (m_bSetPoint)
        return n >= 1 && n <= 10 ? CMD_W21 + n - 1 : 0;
    if (I().m_strOutputs == "None" || n < 1 || n > 6)
        return 0;
    static const int kHarmonic[] = {CMD_WAA, CMD_WBA, CMD_WAB_208, CMD_WBB, CMD_WAC_210, CMD_WBC};
    const int code = m_nVariable;
    const BOOL harmonicAlarm = (I().IsKdx9300() || I().IsKdx7300OrKdx7140S()) && IsHarmonicCode(code);
    const size_t k = static_cast<size_t>(n - 1);
    // Mode 0 means pulse for a counter and high for other variables, so the variable decides
    // between the pulse and the alarm command.
    if (m_nMode == 0) {
        if (IsCounterVariable(code))
            return PulseOutputCommand(n);
        return harmonicAlarm ? kHarmonic[k] : AlarmOutputCommand(n);
    }
    // The higher mode positions get a caption of their own, but the command is still the harmonic
    // or alarm one returned at the end.
    if (m_nMode == 3 || m_nMode == 4 || (HasModuleChannels() && (m_nMode == 4 || m_nMode == 5))) {
        static const UINT kCaption[] = {320, 321, 322, 323, 323, 323};
        CString caption = LoadLangString(kCaption[k]);
        // Outputs 5 and 6 borrow the text of output 4 and have its digit replaced. If the text
        // holds no '4', it stays as it is.
        if (n >= 5) {
            const int four = caption.Find('4');
            if (four >= 0)
                caption.SetAt(four, static_cast<char>('0' + n));
        }
        *ownCaption = caption;
    }
    return harmonicAlarm ? kHarmonic[k] : AlarmOutputCommand(n);
}

CString CDigitalOutModel::ProgressLine(const CString& ownCaption) const
{
    // A caption from ChooseCommand wins. Otherwise the channel number is appended, with a blank
    // added here just for the set-point text.
    if (!ownCaption.IsEmpty())
        return ownCaption;
    if (m_bSetPoint)
        return LoadLangString(456) + " " + IntToString(ChannelNumber());
    return LoadLangString(60045) + IntToString(ChannelNumber());
}
