#include "memory/en50160/ui/VdropSetupDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "instrument/SharedText.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"

namespace {

double Percent(const CString& integer, const CString& decimals)
{
    return AtofC(integer) + AtofC(decimals) / 100.0;
}

CString SerialSection()
{
    return g_pInstrument ? g_pInstrument->m_strSerialNumber : CString();
}

const int kEditIds[] = {IDC_VDROP_NOMINAL, IDC_VDROP_HIGH, IDC_VDROP_LOW, IDC_VDROP_INT_TIME, IDC_VDROP_PARAMETER,
                        IDC_VDROP_NOMINAL_DEC, IDC_VDROP_HIGH_DEC, IDC_VDROP_LOW_DEC};

} // namespace

CVdropSetupDlg::CVdropSetupDlg()
{
    m_strNominalVal = GetInstrumentString("VELMORO", "Nominal Val", "");
    m_strNominalDec = GetInstrumentString("VELMORO", "Nominal Val Dec", "");
    m_strHighVal = GetInstrumentString("VELMORO", "HThreshold Val", "");
    m_strHighDec = GetInstrumentString("VELMORO", "HThreshold Val Dec", "");
    m_strLowVal = GetInstrumentString("VELMORO", "LThreshold Val", "");
    m_strLowDec = GetInstrumentString("VELMORO", "LThreshold Val Dec", "");
    m_strIntTime = GetInstrumentString("VELMORO", "Int Time", "");
    m_nWindowType = GetInstrumentInt("VELMORO", "Window Type", 0);
    const CString serial = SerialSection();
    m_bEn50160Standard = serial.IsEmpty() ? 0 : GetProfileInt(ProgramSection::Named(serial), "EN50160VDROP", 0);
}

double CVdropSetupDlg::Limit() const
{
    return m_bKilovolts ? m_dFullScale / 1000.0 : m_dFullScale;
}

CString CVdropSetupDlg::FormatVolts(double value) const
{
    if (!m_bKilovolts)
        return FormatC("%4.3f", value);
    CString text = FormatC("%3.2f", value);
    PadLeftWithZeros(text, 6);
    return text;
}

double CVdropSetupDlg::NominalVolts() const
{
    return AtofC(m_strNominalVolts);
}

void CVdropSetupDlg::UpdateData(bool fromControls)
{
    struct Field {
        int id;
        CString* member;
    };
    const Field fields[] = {
        {IDC_VDROP_NOMINAL, &m_strNominalVal},   {IDC_VDROP_NOMINAL_DEC, &m_strNominalDec},
        {IDC_VDROP_NOMINAL_VOLTS, &m_strNominalVolts}, {IDC_VDROP_HIGH, &m_strHighVal},
        {IDC_VDROP_HIGH_DEC, &m_strHighDec},     {IDC_VDROP_HIGH_VOLTS, &m_strHighVolts},
        {IDC_VDROP_LOW, &m_strLowVal},           {IDC_VDROP_LOW_DEC, &m_strLowDec},
        {IDC_VDROP_LOW_VOLTS, &m_strLowVolts},   {IDC_VDROP_INT_TIME, &m_strIntTime},
    };
    for (const Field& field : fields) {
        if (!FindControlWindow(this, field.id))
            continue;
        if (fromControls)
            *field.member = GetText(field.id);
        else
            SetText(field.id, *field.member);
    }
    if (fromControls) {
        if (FindControlWindow(this, IDC_VDROP_WINDOW_1))
            m_nWindowType = IsChecked(IDC_VDROP_WINDOW_1) ? 1 : 0;
        if (FindControlWindow(this, IDC_EN50160_STANDARD))
            m_bEn50160Standard = IsChecked(IDC_EN50160_STANDARD);
    } else {
        SetText(IDC_VDROP_FULL_SCALE, m_strFullScale);
        SetChecked(m_nWindowType == 0 ? IDC_VDROP_WINDOW_0 : IDC_VDROP_WINDOW_1, TRUE);
        SetChecked(IDC_EN50160_STANDARD, m_bEn50160Standard);
    }
}

bool CVdropSetupDlg::OnInitDialog()
{
    CInstrument* inst = g_pInstrument;
    m_dFullScale = VdropFullScale();
    m_strFullScale = FormatFullScale(static_cast<float>(m_dFullScale));
    m_bKilovolts = m_strFullScale.Find("[kV]") >= 0;
    for (int id = IDC_VDROP_UNIT_FIRST; id < IDC_VDROP_UNIT_FIRST + 3; ++id)
        SetText(id, m_bKilovolts ? "[kV]" : "[V]");

    m_strNominalVolts = FormatVolts(Percent(m_strNominalVal, m_strNominalDec) / 100.0 * Limit());
    const double n = NominalVolts();
    m_strHighVolts = FormatVolts(n + n * Percent(m_strHighVal, m_strHighDec) / 100.0);
    m_strLowVolts = FormatVolts(n - n * Percent(m_strLowVal, m_strLowDec) / 100.0);

    if (auto* parameter = FindControl<wxChoice>(this, IDC_VDROP_PARAMETER)) {
        parameter->Clear();
        parameter->Append(FromLatin1(ExtractListItem(LoadLangString(IDS_EN50160_PARAMETERS), 1, ',')));
        parameter->SetSelection(0);
    }
    for (int id : {IDC_VDROP_NOMINAL, IDC_VDROP_HIGH, IDC_VDROP_LOW})
        if (auto* edit = FindControl<wxTextCtrl>(this, id))
            edit->SetMaxLength(3);
    for (int id : {IDC_VDROP_NOMINAL_DEC, IDC_VDROP_HIGH_DEC, IDC_VDROP_LOW_DEC, IDC_VDROP_INT_TIME})
        if (auto* edit = FindControl<wxTextCtrl>(this, id))
            edit->SetMaxLength(2);
    FillPageSelector();

    if (m_bViewOnly) {
        for (int id : kEditIds)
            EnableControl(id, false);
        for (int id : {IDC_VDROP_PAGE, IDC_EN50160_STANDARD, IDC_VDROP_NOMINAL_VOLTS, IDC_VDROP_HIGH_VOLTS,
                       IDC_VDROP_LOW_VOLTS})
            EnableControl(id, false);
        ShowControl(IDOK, false);
        ShowControl(IDCANCEL, false);
        SetText(IDC_VDROP_SEND_CHANGES, LoadLangString(IDS_EN50160_CLOSE));
        SetTitle(LoadLangStringW(IDS_EN50160_VIEW_CAPTION));
    }
    if (m_bEn50160Standard)
        for (int id : {IDC_VDROP_LOW, IDC_VDROP_INT_TIME, IDC_VDROP_LOW_DEC})
            EnableControl(id, false);
    const int wiring = inst ? inst->m_nWiringMode : -1;
    const bool threePhase = wiring == 0 || wiring == 6 || wiring == 7;
    const bool standardAllowed =
        wiring == 0 || (inst && (inst->IsKdx7110() || inst->IsKdx7300OrKdx7140S()) && threePhase);
    if (!standardAllowed)
        EnableControl(IDC_EN50160_STANDARD, false);
    if (inst && inst->HasMmavgOption())
        EnableControl(IDC_VDROP_SEND_CHANGES, false);
    if (!IsWiringModeZeroOrSixToEight()) {
        for (int id : kEditIds)
            EnableControl(id, false);
        for (int id : {IDC_EN50160_STANDARD, IDC_VDROP_HIGH_VOLTS, IDC_VDROP_LOW_VOLTS, IDC_VDROP_NOMINAL_VOLTS, IDOK})
            EnableControl(id, false);
    }

    UpdateData(false);
    Bind(wxEVT_TEXT, &CVdropSetupDlg::OnChangePercent, this, IDC_VDROP_NOMINAL);
    Bind(wxEVT_TEXT, &CVdropSetupDlg::OnChangePercent, this, IDC_VDROP_NOMINAL_DEC);
    Bind(wxEVT_TEXT, &CVdropSetupDlg::OnChangePercent, this, IDC_VDROP_HIGH);
    Bind(wxEVT_TEXT, &CVdropSetupDlg::OnChangePercent, this, IDC_VDROP_HIGH_DEC);
    Bind(wxEVT_TEXT, &CVdropSetupDlg::OnChangePercent, this, IDC_VDROP_LOW);
    Bind(wxEVT_TEXT, &CVdropSetupDlg::OnChangePercent, this, IDC_VDROP_LOW_DEC);
    Bind(wxEVT_TEXT, &CVdropSetupDlg::OnChangeNominalVolts, this, IDC_VDROP_NOMINAL_VOLTS);
    Bind(wxEVT_TEXT, &CVdropSetupDlg::OnChangeHighVolts, this, IDC_VDROP_HIGH_VOLTS);
    Bind(wxEVT_TEXT, &CVdropSetupDlg::OnChangeLowVolts, this, IDC_VDROP_LOW_VOLTS);
    if (wxWindow* intTime = FindControlWindow(this, IDC_VDROP_INT_TIME))
        intTime->Bind(wxEVT_KILL_FOCUS, &CVdropSetupDlg::OnKillFocusIntTime, this);
    Bind(wxEVT_CHECKBOX, &CVdropSetupDlg::OnEn50160Standard, this, IDC_EN50160_STANDARD);
    Bind(wxEVT_CHOICE, &CVdropSetupDlg::OnSelchangePage, this, IDC_VDROP_PAGE);
    Bind(wxEVT_BUTTON, &CVdropSetupDlg::OnSendChanges, this, IDC_VDROP_SEND_CHANGES);
    Fit();
    CenterOnParentWindow(this);
    DisableParentWindow(this);
    return true;
}

// ---- linked fields ----
// Program writes raise no change event; each handler runs the ones that
// depend on what it changed, so every exchange ends.

void CVdropSetupDlg::OnChangePercent(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case IDC_VDROP_NOMINAL:
    case IDC_VDROP_NOMINAL_DEC:
        UpdateNominalVolts();
        break;
    case IDC_VDROP_HIGH:
    case IDC_VDROP_HIGH_DEC:
        UpdateHighVolts();
        break;
    default:
        UpdateLowVolts();
        break;
    }
}

void CVdropSetupDlg::UpdateNominalVolts()
{
    UpdateData(true);
    const double p = Percent(m_strNominalVal, m_strNominalDec);
    if (p > 100) {
        m_strNominalVal = "100";
        m_strNominalDec = "00";
        m_strNominalVolts = FormatVolts(Limit());
    } else {
        m_strNominalVolts = FormatVolts(p / 100.0 * Limit());
    }
    UpdateData(false);
    UpdateHighVolts();
    UpdateLowVolts();
}

bool CVdropSetupDlg::CutValueText(CString& text)
{
    if (IsRefusedValueText(text))
        return false;
    const int point = text.Find('.');
    if (point >= 0 && text.GetLength() - point - 1 > 3)
        text = text.Left(point + 4);
    return true;
}

void CVdropSetupDlg::OnChangeNominalVolts(wxCommandEvent&)
{
    UpdateData(true);
    if (!CutValueText(m_strNominalVolts)) {
        UpdateNominalVolts();
        return;
    }
    SetText(IDC_VDROP_NOMINAL_VOLTS, m_strNominalVolts);
    double v = 0;
    TextToScaledValue(m_strNominalVolts, &v);
    // A full scale of 0 gives no per cent: the fields stay as they are.
    if (m_dFullScale > 0) {
        const double p = v * 100.0 / m_dFullScale * (m_bKilovolts ? 1000.0 : 1.0);
        SplitPercentText(p, &m_strNominalVal, &m_strNominalDec);
    }
    if (v > Limit()) {
        m_strNominalVal = "100";
        m_strNominalDec = "00";
        m_strNominalVolts = FormatVolts(Limit());
    }
    UpdateData(false);
    UpdateHighVolts();
    UpdateLowVolts();
}

void CVdropSetupDlg::UpdateHighVolts()
{
    UpdateData(true);
    if (AtoiC(m_strHighVal) >= 600) {
        m_strHighVal = "600";
        m_strHighDec = "00";
    }
    const double n = NominalVolts();
    const double h = n + n * Percent(m_strHighVal, m_strHighDec) / 100.0;
    double bound = Limit();
    if (g_pInstrument && g_pInstrument->IsKdx7300Kdx7140SOrKdx9300Rel205())
        bound *= 1.5;
    if (h >= bound) {
        if (n > 0) {
            CString percent = FormatC("%3.2f", (bound - n) / n * 100.0);
            PadLeftWithZeros(percent, 6);
            m_strHighVal = percent.Left(3);
            m_strHighDec = percent.Right(2);
        }
        m_strHighVolts = FormatVolts(bound);
    } else {
        m_strHighVolts = FormatVolts(h);
    }
    UpdateData(false);
}

void CVdropSetupDlg::OnChangeHighVolts(wxCommandEvent&)
{
    UpdateData(true);
    if (!CutValueText(m_strHighVolts)) {
        UpdateHighVolts();
        return;
    }
    SetText(IDC_VDROP_HIGH_VOLTS, m_strHighVolts);
    double h = 0;
    TextToScaledValue(m_strHighVolts, &h);
    const double n = NominalVolts();
    // A nominal of 0 gives no per cent: the fields stay as they are.
    if (h >= n && n > 0) {
        SplitPercentText((h - n) / n * 100.0, &m_strHighVal, &m_strHighDec);
        UpdateData(false);
        UpdateHighVolts();
    }
}

void CVdropSetupDlg::UpdateLowVolts()
{
    UpdateData(true);
    const double n = NominalVolts();
    const double l = n - n / 100.0 * Percent(m_strLowVal, m_strLowDec);
    if (l < 0) {
        m_strLowVal = "100";
        m_strLowDec = "00";
        m_strLowVolts = "0.0";
    } else {
        m_strLowVolts = FormatVolts(l);
    }
    UpdateData(false);
}

void CVdropSetupDlg::OnChangeLowVolts(wxCommandEvent&)
{
    UpdateData(true);
    if (!CutValueText(m_strLowVolts)) {
        UpdateLowVolts();
        return;
    }
    SetText(IDC_VDROP_LOW_VOLTS, m_strLowVolts);
    double l = 0;
    TextToScaledValue(m_strLowVolts, &l);
    const double n = NominalVolts();
    if (l > n) {
        m_strLowVal = "000";
        m_strLowDec = "00";
        UpdateData(false);
        UpdateLowVolts();
    } else if (n > 0) {
        SplitPercentText((n - l) * 100.0 / n, &m_strLowVal, &m_strLowDec);
        UpdateData(false);
    }
}

void CVdropSetupDlg::OnKillFocusIntTime(wxFocusEvent& event)
{
    event.Skip();
    const bool zero = AtoiC(GetText(IDC_VDROP_INT_TIME)) == 0;
    SetChecked(zero ? IDC_VDROP_WINDOW_0 : IDC_VDROP_WINDOW_1, TRUE);
}

void CVdropSetupDlg::OnEn50160Standard(wxCommandEvent&)
{
    UpdateData(true);
    if (m_bEn50160Standard) {
        m_strLowVal = "010";
        m_strLowDec = "00";
        m_strIntTime = "00";
    }
    for (int id : {IDC_VDROP_LOW, IDC_VDROP_INT_TIME, IDC_VDROP_LOW_DEC})
        EnableControl(id, !m_bEn50160Standard);
    UpdateData(false);
    UpdateLowVolts();
}

// ---- sending ----

void CVdropSetupDlg::PadMembers()
{
    PadLeftWithZeros(m_strNominalVal, 3);
    PadLeftWithZeros(m_strNominalDec, 2);
    PadLeftWithZeros(m_strHighVal, 3);
    PadLeftWithZeros(m_strHighDec, 2);
    PadLeftWithZeros(m_strLowVal, 3);
    PadLeftWithZeros(m_strLowDec, 2);
    PadLeftWithZeros(m_strIntTime, 2);
}

CString CVdropSetupDlg::BuildSetupText() const
{
    return VdropSetupText(m_strNominalVal, m_strNominalDec, m_strHighVal, m_strHighDec, m_strLowVal, m_strLowDec,
                          m_strIntTime);
}

void CVdropSetupDlg::SaveToProfile()
{
    const CString serial = SerialSection();
    if (!serial.IsEmpty())
        WriteProfileInt(serial, "EN50160VDROP", m_bEn50160Standard);
    WriteInstrumentString("VELMORO", "Nominal Val", m_strNominalVal);
    WriteInstrumentString("VELMORO", "Nominal Val Dec", m_strNominalDec);
    WriteInstrumentString("VELMORO", "HThreshold Val", m_strHighVal);
    WriteInstrumentString("VELMORO", "HThreshold Val Dec", m_strHighDec);
    WriteInstrumentString("VELMORO", "LThreshold Val", m_strLowVal);
    WriteInstrumentString("VELMORO", "LThreshold Val Dec", m_strLowDec);
    WriteInstrumentString("VELMORO", "Int Time", m_strIntTime);
    WriteInstrumentInt("VELMORO", "Window Type", m_nWindowType);
}

void CVdropSetupDlg::SendSetup()
{
    CInstrument* inst = g_pInstrument;
    CMainFrameState* frame = GetMainFrame();
    if (!inst || !frame || inst->m_nWiringMode < 0 || inst->m_nWiringMode > 8)
        return;
    UpdateData(true);
    PadMembers();
    const bool mmavg = inst->HasMmavgOption();
    if (!Confirm(LoadLangString(mmavg ? IDS_EN50160_MMAVG_CONFIRM : IDS_EN50160_VDROP_CONFIRM)))
        return;
    std::vector<En50160Step> steps;
    steps.push_back(EraseRecordingStep(LoadLangString(IDS_EN50160_ERASE_VDROP)));
    if (mmavg)
        steps.push_back(FunctionSelectStep(*frame, EN50160_PAGE_VDROP));
    steps.push_back({CMD_W99, "W99=" + BuildSetupText(), frame->m_astrCommandDescr[CMD_W99]});
    if (!QueueEn50160Steps(*frame, steps))
        return;
    // Stored only now that the instrument is going to get it.
    SaveToProfile();
    if (mmavg && !SerialSection().IsEmpty())
        WriteProfileInt(SerialSection(), "EN50160MINMAXAVG", 0);
    StartJob(IDS_EN50160_VDROP_PROGRESS);
}

void CVdropSetupDlg::OnSendChanges(wxCommandEvent&)
{
    if (!IsWiringModeZeroOrSixToEight()) {
        EnableParentAndDestroy(this);
        return;
    }
    struct Key {
        const char* name;
        CString* member;
        int width;
    };
    std::vector<Key> changed;
    bool windowChanged = false;
    if (!m_bViewOnly) {
        UpdateData(true);
        const Key keys[] = {
            {"Nominal Val", &m_strNominalVal, 3}, {"Nominal Val Dec", &m_strNominalDec, 2},
            {"LThreshold Val", &m_strLowVal, 3},  {"LThreshold Val Dec", &m_strLowDec, 2},
            {"HThreshold Val", &m_strHighVal, 3}, {"HThreshold Val Dec", &m_strHighDec, 2},
            {"Int Time", &m_strIntTime, 2},
        };
        for (const Key& key : keys)
            if (GetInstrumentString("VELMORO", key.name, "") != *key.member)
                changed.push_back(key);
        windowChanged = GetInstrumentInt("VELMORO", "Window Type", 0) != m_nWindowType;
    }
    if (changed.empty() && !windowChanged) {
        EnableParentAndDestroy(this);
        return;
    }
    CMainFrameState* frame = GetMainFrame();
    if (!frame || !Confirm(LoadLangString(IDS_EN50160_VDROP_CONFIRM)))
        return;
    PadMembers();
    std::vector<En50160Step> steps;
    steps.push_back(EraseRecordingStep(LoadLangString(IDS_EN50160_ERASE_VDROP)));
    steps.push_back({CMD_W99, "W99=" + BuildSetupText(), frame->m_astrCommandDescr[CMD_W99]});
    if (!QueueEn50160Steps(*frame, steps))
        return;
    for (const Key& key : changed)
        WriteInstrumentString("VELMORO", key.name, *key.member);
    if (windowChanged)
        WriteInstrumentInt("VELMORO", "Window Type", m_nWindowType);
    if (!SerialSection().IsEmpty())
        WriteProfileInt(SerialSection(), "EN50160VDROP", m_bEn50160Standard);
    StartJob(IDS_EN50160_VDROP_PROGRESS);
}
