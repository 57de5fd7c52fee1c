/*
 * Works out the primary-side full-scale readings for the entered transformer ratios and shows them
 * in a modeless dialog. ComputeTexts turns the ratios and full scales into five ready strings
 * without touching a control, and OnInitDialog then copies them to the controls and hides what the
 * wiring mode has no use for. Both read the global instrument, which must exist before either
 * runs. The parent stays disabled until OK or Cancel enables it again.
 */
#include "instrument/ui/RatioInfoDlg.h"

#include "instrument/ValueFormat.h"
#include "instrument/Variables.h"
#include "state/Instrument.h"

namespace {

// The number, a blank, the prefix and the unit.
CString ValueText(double value, const char* unit)
{
    CString number, prefix;
    FormatValueDigits(value, number, prefix, 4);
    return number + " " + prefix + unit;
}

// The instrument's own full scales count for these models.
bool UsesOwnFullScales(CInstrument& inst)
{
    if (inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300() || inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S() ||
        inst.IsKdx520Fam() || inst.IsKdx526Fam() || inst.IsSerialIZ())
        return true;
    // These models count only while m_bOutputPT is set; otherwise they take the calculated branch
    // of ComputeTexts.
    return (inst.IsSerialIXOrIAOrKdx472() || inst.IsRzv430() || inst.IsRzv6030() || inst.IsKdx507() ||
            inst.IsKdx505()) &&
           inst.m_bOutputPT;
}

} // namespace

CRatioInfoDlg::CRatioInfoDlg(float ctRatio, float vtRatio, float currentFullScale, float voltageFullScale)
    : m_fCtRatio(ctRatio), m_fVtRatio(vtRatio), m_fCurrentFullScale(currentFullScale),
      m_fVoltageFullScale(voltageFullScale)
{
}

void CRatioInfoDlg::ComputeTexts()
{
    CInstrument& inst = *g_pInstrument;
    if (UsesOwnFullScales(inst)) {
        m_strVoltage = ValueText(GetFullScale(0), "V");
        m_strPhaseVoltage = ValueText(GetFullScale(1), "V");
        m_strCurrent = ValueText(GetFullScale(7), "A");
        m_strPower = ValueText(GetFullScale(19), "W");
        m_strPhasePower = ValueText(GetFullScale(20), "W");
        // Overrides the two powers formatted just above, so this variant shows dashes for them but
        // keeps its voltages and current.
        if (inst.IsKdx52xFamVariantS())
            m_strPower = m_strPhasePower = "-----";
    } else {
        // The fixed factor 1.73 is what the instrument itself uses.
        const double voltage = m_fVtRatio == 1.0f ? static_cast<double>(m_fVoltageFullScale)
                                                  : static_cast<double>(m_fVtRatio) * 150.0;
        // With a VT ratio of 100, a CT ratio of 20 and a 5 A full scale, voltage is 15000 V and
        // current 100 A. That gives about 8671 V per phase, 2595 kW in total and 867 kW per phase.
        // A VT ratio of exactly 1 takes the voltage full scale unchanged.
        const double current = static_cast<double>(m_fCurrentFullScale) * static_cast<double>(m_fCtRatio);
        m_strVoltage = ValueText(voltage, "V");
        m_strPhaseVoltage = ValueText(voltage / 1.73, "V");
        m_strCurrent = ValueText(current, "A");
        m_strPower = ValueText(voltage * current * 1.73, "W");
        m_strPhasePower = ValueText(voltage * current / 1.73, "W");
    }
    // Has to follow both branches, because it copies the finished phase voltage text.
    if (inst.m_nWiringMode == 7)
        m_strVoltage = m_strPhaseVoltage;
}

bool CRatioInfoDlg::OnInitDialog()
{
    ComputeTexts();
    const int wiring = g_pInstrument->m_nWiringMode;
    if (wiring == 7)
        for (int id : {IDC_RATIO_VOLTAGE, IDC_RATIO_VOLTAGE_LABEL, IDC_RATIO_POWER, IDC_RATIO_POWER_LABEL})
            ShowControl(id, false);
    SetControlText(IDC_RATIO_VOLTAGE, FromLatin1(m_strVoltage));
    SetControlText(IDC_RATIO_PHASE_POWER, FromLatin1(m_strPhasePower));
    SetControlText(IDC_RATIO_CURRENT, FromLatin1(m_strCurrent));
    SetControlText(IDC_RATIO_PHASE_VOLTAGE, FromLatin1(m_strPhaseVoltage));
    SetControlText(IDC_RATIO_POWER, FromLatin1(m_strPower));
    const bool phaseShown = wiring == 0 || wiring == 2 || wiring == 6 || wiring == 7;
    ShowControl(IDC_RATIO_PHASE_LABEL, phaseShown);
    ShowControl(IDC_RATIO_PHASE_VOLTAGE, phaseShown);
    // Layout and Fit come after the hiding, so that the window shrinks to the controls left
    // visible.
    Layout();
    Fit();
    CenterOnParentWindow(this);
    DisableParentWindow(this);
    return true;
}
