#include "memory/en50160/ui/WcapSetupDlg.h"

#include <utility>

#include <wx/choice.h>
#include <wx/textctrl.h>

#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "instrument/ValueFormat.h"
#include "instrument/WcapSampleNr.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"

namespace {

constexpr UINT IDS_CURRENT_CHANNEL = 60025;
constexpr UINT IDS_COLUMN_TEXTS = 62617; // items 4 and 5: the column headings

CString SerialSection()
{
    return g_pInstrument ? g_pInstrument->m_strSerialNumber : CString();
}

CString Key(const char* key)
{
    return GetInstrumentString("VELMORO", key, "");
}

CString TrimTrailingZeros(CString text)
{
    text.TrimRight('0');
    return text;
}

bool IsTwoChannelInstrument()
{
    CInstrument* inst = g_pInstrument;
    return inst && (inst->m_strModeList == "2,5" || inst->m_strModeList == "5") && inst->IsWiringMode0Or6Or7();
}

} // namespace

CWcapSetupDlg::CWcapSetupDlg()
{
    m_strNominal = Key("Nominal Val");
    m_strNominalDec = Key("Nominal Val Dec");
    m_strHighThreshold = Key("HThreshold Val");
    m_strHighThresholdDec = Key("HThreshold Val Dec");
    m_strIntTime = Key("Int Time");
    m_strLowThreshold = Key("LThreshold Val");
    m_strLowThresholdDec = Key("LThreshold Val Dec");
    const CString serial = SerialSection();
    m_bEn50160Standard = serial.IsEmpty() ? 0 : GetProfileInt(ProgramSection::Named(serial), "EN50160WCAP", 0);
    m_strWaveBefore = GetInstrumentString("VELMORO", "Wave Before", "2");
    m_strWaveAfter = GetInstrumentString("VELMORO", "Wave After", "5");
    m_nWcapMode = AtoiC(GetInstrumentString("VELMORO", "WCAP Mode", "3"));
    m_nSampleNr = AtoiC(GetInstrumentString("VELMORO", "Sample Nr", "0"));
    if (m_nSampleNr < 0 || m_nSampleNr > g_nWcapSampleNrLast)
        m_nSampleNr = 0;
    LoadWcasDigits(m_nWcapMode);
}

WcasDigits CWcapSetupDlg::Digits() const
{
    WcasDigits digits;
    digits.nWidth = m_nValueWidth;
    digits.nDecimals = m_nValueDecimals;
    digits.nExponent = m_nUnitExponent;
    return digits;
}

void CWcapSetupDlg::SetDigits(const WcasDigits& digits)
{
    m_nValueWidth = digits.nWidth;
    m_nValueDecimals = digits.nDecimals;
    m_nUnitExponent = digits.nExponent;
}

void CWcapSetupDlg::LoadWcasDigits(int mode)
{
    WcasDigits digits;
    if (g_pInstrument)
        LoadWcasFormat(mode == 3 || mode == 5 ? g_pInstrument->m_strWcasFirst : g_pInstrument->m_strWcasSecond, &digits);
    SetDigits(digits);
}

WcasDigits CWcapSetupDlg::ColumnDigits(const Column& column, bool voltage) const
{
    WcasDigits digits = Digits();
    if (column.current) {
        digits.nWidth = m_nFullScaleIntDigits;
        digits.nDecimals = m_nFullScaleDecDigits;
    }
    if (g_pInstrument)
        LoadWcasFormat(voltage ? g_pInstrument->m_strWcasFirst : g_pInstrument->m_strWcasSecond, &digits);
    return digits;
}

float CWcapSetupDlg::VoltageFullScale() const
{
    CInstrument* inst = g_pInstrument;
    if (!inst)
        return 0;
    return inst->IsKdx7300OrKdx7140SRel213NotWiring067() ? inst->m_fFsv3 : inst->m_fFsv;
}

CWcapSetupDlg::Column CWcapSetupDlg::FirstColumn()
{
    return {&m_strNominal, &m_strNominalDec, &m_strHighThreshold, &m_strHighThresholdDec, &m_strLowThreshold,
            &m_strLowThresholdDec, &m_strNominalText, &m_strHighLevelText, &m_strLowLevelText, &m_fFullScale, false};
}

CWcapSetupDlg::Column CWcapSetupDlg::CurrentColumn()
{
    return {&m_strNominalA, &m_strNominalDecA, &m_strHighThresholdA, &m_strHighThresholdDecA, &m_strLowThresholdA,
            &m_strLowThresholdDecA, &m_strNominalTextA, &m_strHighLevelTextA, &m_strLowLevelTextA, &m_fFullScaleA, true};
}

void CWcapSetupDlg::UpdateData(bool fromControls)
{
    struct Field {
        int id;
        CString* member;
    };
    const Field fields[] = {
        {IDC_WCAP_NOMINAL, &m_strNominal},         {IDC_WCAP_NOMINAL_DEC, &m_strNominalDec},
        {IDC_WCAP_HIGH, &m_strHighThreshold},      {IDC_WCAP_HIGH_DEC, &m_strHighThresholdDec},
        {IDC_WCAP_LOW, &m_strLowThreshold},        {IDC_WCAP_LOW_DEC, &m_strLowThresholdDec},
        {IDC_WCAP_NOMINAL_A, &m_strNominalA},      {IDC_WCAP_NOMINAL_DEC_A, &m_strNominalDecA},
        {IDC_WCAP_HIGH_A, &m_strHighThresholdA},   {IDC_WCAP_HIGH_DEC_A, &m_strHighThresholdDecA},
        {IDC_WCAP_LOW_A, &m_strLowThresholdA},     {IDC_WCAP_LOW_DEC_A, &m_strLowThresholdDecA},
        {IDC_WCAP_NOMINAL_TEXT, &m_strNominalText}, {IDC_WCAP_NOMINAL_TEXT_A, &m_strNominalTextA},
        {IDC_WCAP_HIGH_LEVEL, &m_strHighLevelText}, {IDC_WCAP_LOW_LEVEL, &m_strLowLevelText},
        {IDC_WCAP_HIGH_LEVEL_A, &m_strHighLevelTextA}, {IDC_WCAP_LOW_LEVEL_A, &m_strLowLevelTextA},
        {IDC_WCAP_FULL_SCALE, &m_strFullScaleText}, {IDC_WCAP_FULL_SCALE_A, &m_strFullScaleTextA},
        {IDC_WCAP_WAVE_BEFORE, &m_strWaveBefore},  {IDC_WCAP_WAVE_AFTER, &m_strWaveAfter},
    };
    for (const Field& field : fields) {
        if (!FindControlWindow(this, field.id))
            continue;
        if (fromControls)
            *field.member = GetText(field.id);
        else
            SetText(field.id, *field.member);
    }
    if (auto* samples = FindControl<wxChoice>(this, IDC_WCAP_SAMPLES)) {
        if (fromControls && samples->GetSelection() != wxNOT_FOUND)
            m_nSampleNr = samples->GetSelection();
        else if (!fromControls && samples->GetSelection() != m_nSampleNr)
            samples->SetSelection(m_nSampleNr);
    }
}

void CWcapSetupDlg::SetLimit(int id, int length)
{
    if (auto* edit = FindControl<wxTextCtrl>(this, id))
        edit->SetMaxLength(length > 0 ? static_cast<unsigned long>(length) : 0);
}

void CWcapSetupDlg::SetLabelLetter(int id, int offset, char letter)
{
    if (!FindControlWindow(this, id))
        return;
    CString text = GetText(id);
    const int bracket = text.Find('[');
    if (bracket < 0 || bracket + offset >= text.GetLength())
        return;
    text = text.Left(bracket + offset) + letter + text.Mid(bracket + offset + 1);
    SetText(id, text);
}

void CWcapSetupDlg::CopyLabel(int to, int from, const char* what, const char* with)
{
    if (!FindControlWindow(this, to) || !FindControlWindow(this, from))
        return;
    CString text = GetText(from);
    text.Replace(what, with);
    SetText(to, text);
}

void CWcapSetupDlg::SetupSingleChannelLayout()
{
    ShowControl(IDC_WCAP_CHANNEL, true);
    ShowControl(IDC_WCAP_TRIGGER_LABEL, true);
    const CString columns = LoadLangString(IDS_COLUMN_TEXTS);
    SetText(IDC_WCAP_COLUMN_1, ExtractListItem(columns, 4, ','));
    SetText(IDC_WCAP_COLUMN_2, ExtractListItem(columns, 5, ','));
    if (auto* channel = FindControl<wxChoice>(this, IDC_WCAP_CHANNEL))
        channel->SetSelection(g_pInstrument && g_pInstrument->m_strCpu2Options == "WCAPV;" ? 0 : 1);
    for (int id = 1495; id <= 1497; ++id)
        SetText(id, "[V]");
    SetLabelLetter(1492, 1, 'V');
    SetLabelLetter(1494, 2, 'V');
    SetLabelLetter(1493, 2, 'V');
}

void CWcapSetupDlg::SetupTwoChannelLayout()
{
    ShowControl(IDC_WCAP_CHANNEL, false);
    ShowControl(IDC_WCAP_TRIGGER_LABEL, false);
    const CString columns = LoadLangString(IDS_COLUMN_TEXTS);
    SetText(IDC_WCAP_COLUMN_2, ExtractListItem(columns, 4, ','));
    SetText(IDC_WCAP_COLUMN_1, ExtractListItem(columns, 5, ','));
    for (int id = 1495; id <= 1497; ++id)
        SetText(id, "[A]");
    SetLabelLetter(1492, 1, 'A');
    SetLabelLetter(1494, 2, 'A');
    SetLabelLetter(1493, 2, 'A');
}

bool CWcapSetupDlg::OnInitDialog()
{
    CInstrument* inst = g_pInstrument;
    m_strNominal = StripLeadingZeros(m_strNominal);
    m_strHighThreshold = StripLeadingZeros(m_strHighThreshold);
    m_strLowThreshold = StripLeadingZeros(m_strLowThreshold);
    FillPageSelector();
    EnableControl(IDC_WCAP_PAGE, true);
    if (auto* samples = FindControl<wxChoice>(this, IDC_WCAP_SAMPLES)) {
        samples->Clear();
        for (int i = 0; i <= g_nWcapSampleNrLast; ++i)
            samples->Append(FromLatin1(g_astrWcapSampleNr[i]));
        samples->SetSelection(m_nSampleNr);
    }
    auto* channel = FindControl<wxChoice>(this, IDC_WCAP_CHANNEL);
    if (channel) {
        channel->Clear();
        channel->Append(FromLatin1(ExtractListItem(LoadLangString(IDS_EN50160_PARAMETERS), 1, ',')));
        channel->Append(LoadLangStringW(IDS_CURRENT_CHANNEL));
    }
    m_bTwoChannel = IsTwoChannelInstrument();
    if (m_bTwoChannel) {
        if (channel) {
            channel->Clear();
            channel->Append("V & A");
            channel->SetSelection(0);
        }
        m_strNominal = StripLeadingZeros(Key("V Nominal Val"));
        m_strNominalDec = Key("V Nominal Val Dec");
        m_strHighThreshold = StripLeadingZeros(Key("V HThreshold Val"));
        m_strHighThresholdDec = Key("V HThreshold Val Dec");
        m_strLowThreshold = StripLeadingZeros(Key("V LThreshold Val"));
        m_strLowThresholdDec = Key("V LThreshold Val Dec");
        m_strNominalA = StripLeadingZeros(Key("A Nominal Val"));
        m_strNominalDecA = Key("A Nominal Val Dec");
        m_strHighThresholdA = StripLeadingZeros(Key("A HThreshold Val"));
        m_strHighThresholdDecA = Key("A HThreshold Val Dec");
        m_strLowThresholdA = StripLeadingZeros(Key("A LThreshold Val"));
        m_strLowThresholdDecA = Key("A LThreshold Val Dec");
        const std::pair<int, int> limits[] = {{IDC_WCAP_NOMINAL_DEC_A, 3}, {IDC_WCAP_NOMINAL_DEC, 3},
                                              {IDC_WCAP_HIGH_A, 3},        {IDC_WCAP_LOW_A, 3},
                                              {IDC_WCAP_HIGH_DEC_A, 2},    {IDC_WCAP_LOW_DEC_A, 2},
                                              {IDC_WCAP_HIGH_LEVEL_A, 5},  {IDC_WCAP_LOW_LEVEL_A, 5},
                                              {IDC_WCAP_HIGH_LEVEL, 6},    {IDC_WCAP_LOW_LEVEL, 6}};
        for (const auto& [id, length] : limits)
            SetLimit(id, length);
        SetupTwoChannelLayout();
    } else {
        SetupSingleChannelLayout();
    }
    if (inst && inst->m_nWiringMode >= 1 && inst->m_nWiringMode <= 4)
        EnableControl(IDC_WCAP_CHANNEL, false);

    // The nominal as one number (its register digits are in volts or amperes).
    WcasDigits current, shown;
    if (inst)
        LoadWcasFormat(inst->m_strWcasSecond, &current);
    shown = current;
    if (inst && FirstColumnIsVoltage())
        LoadWcasFormat(inst->m_strWcasFirst, &shown);
    m_strNominalText = FormatScaledValue(ParseScaledValue(m_strNominal, m_strNominalDec, current, TRUE), shown);
    if (m_bTwoChannel)
        m_strNominalTextA = FormatScaledValue(ParseScaledValue(m_strNominalA, m_strNominalDecA, current, TRUE), current);
    UpdateData(false);
    SelectChannel();
    const std::pair<int, int> limits[] = {{IDC_WCAP_HIGH, 3}, {IDC_WCAP_LOW, 3}, {IDC_WCAP_HIGH_DEC, 2},
                                          {IDC_WCAP_LOW_DEC, 2}};
    for (const auto& [id, length] : limits)
        SetLimit(id, length);

    if (m_bViewOnly) {
        for (int id : {IDC_WCAP_NOMINAL, IDC_WCAP_HIGH, IDC_WCAP_LOW, IDC_WCAP_CHANNEL, IDC_WCAP_NOMINAL_DEC,
                       IDC_WCAP_HIGH_DEC, IDC_WCAP_LOW_DEC, IDC_WCAP_PAGE, IDC_WCAP_NOMINAL_TEXT, IDC_WCAP_HIGH_LEVEL,
                       IDC_WCAP_LOW_LEVEL, IDC_WCAP_WAVE_BEFORE, IDC_WCAP_WAVE_AFTER, IDC_WCAP_SAMPLES})
            EnableControl(id, false);
        ShowControl(IDOK, false);
        ShowControl(IDC_WCAP_SEND_CHANGES, false);
        CString title = LoadLangString(IDS_EN50160_VIEW_CAPTION);
        title.Replace("VDROP", "WCAP");
        SetTitle(FromLatin1(title));
    }
    if (m_nValueDecimals == 0)
        EnableControl(IDC_WCAP_NOMINAL_DEC, false);
    if (inst && inst->HasWcapVoltageOrCurrentOption() && FindControlWindow(this, IDC_WCAP_TRIGGER_LABEL))
        SetText(IDC_WCAP_TRIGGER_LABEL, "Trigger:");
    if (!m_bTwoChannel || m_bViewOnly)
        for (int id : {IDC_WCAP_NOMINAL_A, IDC_WCAP_NOMINAL_DEC_A, IDC_WCAP_HIGH_A, IDC_WCAP_HIGH_DEC_A, IDC_WCAP_LOW_A,
                       IDC_WCAP_LOW_DEC_A})
            EnableControl(id, false);
    for (int id : {IDC_WCAP_NOMINAL_TEXT_A, IDC_WCAP_HIGH_LEVEL_A, IDC_WCAP_LOW_LEVEL_A, IDC_WCAP_NOMINAL_TEXT,
                   IDC_WCAP_HIGH_LEVEL, IDC_WCAP_LOW_LEVEL})
        EnableControl(id, false);
    UpdateData(false);

    for (int id : {IDC_WCAP_NOMINAL, IDC_WCAP_NOMINAL_DEC, IDC_WCAP_NOMINAL_A, IDC_WCAP_NOMINAL_DEC_A})
        Bind(wxEVT_TEXT, &CWcapSetupDlg::OnChangeNominal, this, id);
    for (int id : {IDC_WCAP_HIGH, IDC_WCAP_HIGH_DEC, IDC_WCAP_HIGH_A, IDC_WCAP_HIGH_DEC_A})
        Bind(wxEVT_TEXT, &CWcapSetupDlg::OnChangeHighThreshold, this, id);
    for (int id : {IDC_WCAP_LOW, IDC_WCAP_LOW_DEC, IDC_WCAP_LOW_A, IDC_WCAP_LOW_DEC_A})
        Bind(wxEVT_TEXT, &CWcapSetupDlg::OnChangeLowThreshold, this, id);
    for (int id : {IDC_WCAP_HIGH_LEVEL, IDC_WCAP_HIGH_LEVEL_A})
        Bind(wxEVT_TEXT, &CWcapSetupDlg::OnChangeHighLevelText, this, id);
    for (int id : {IDC_WCAP_LOW_LEVEL, IDC_WCAP_LOW_LEVEL_A})
        Bind(wxEVT_TEXT, &CWcapSetupDlg::OnChangeLowLevelText, this, id);
    Bind(wxEVT_CHOICE, &CWcapSetupDlg::OnSelchangePage, this, IDC_WCAP_PAGE);
    Bind(wxEVT_CHOICE, &CWcapSetupDlg::OnSelchangeChannel, this, IDC_WCAP_CHANNEL);
    Bind(wxEVT_CHOICE, &CWcapSetupDlg::OnSelchangeSampleNr, this, IDC_WCAP_SAMPLES);
    Bind(wxEVT_CHECKBOX, &CWcapSetupDlg::OnEn50160Standard, this, 1119);
    Bind(wxEVT_BUTTON, &CWcapSetupDlg::OnSendIfChanged, this, IDC_WCAP_SEND_CHANGES);
    if (wxWindow* before = FindControlWindow(this, IDC_WCAP_WAVE_BEFORE))
        before->Bind(wxEVT_KILL_FOCUS, &CWcapSetupDlg::OnKillfocusWaveBefore, this);
    if (wxWindow* after = FindControlWindow(this, IDC_WCAP_WAVE_AFTER))
        after->Bind(wxEVT_KILL_FOCUS, &CWcapSetupDlg::OnKillfocusWaveAfter, this);
    Fit();
    CenterOnParentWindow(this);
    DisableParentWindow(this);
    return true;
}

bool CWcapSetupDlg::PrepareSwitch(En50160Page target)
{
    // Choosing this page's own name changes nothing.
    return target != EN50160_PAGE_WCAP && CEn50160PageDlg::PrepareSwitch(target);
}

// ---- channel, labels and the value fields ----

void CWcapSetupDlg::OnSelchangeChannel(wxCommandEvent&)
{
    SelectChannel();
}

void CWcapSetupDlg::SelectChannel()
{
    CInstrument* inst = g_pInstrument;
    auto currentDigitsFromText = [this] {
        m_nFullScaleIntDigits = m_strFullScaleTextA.Find("kA") >= 0 ? 4
            : m_strFullScaleTextA.Find('.') >= 0                   ? m_strFullScaleTextA.Find('.')
                                                                    : 1;
        m_nFullScaleDecDigits = 4 - m_nFullScaleIntDigits;
    };
    if (m_bTwoChannel) {
        m_fFullScaleA = inst ? inst->m_fFsa : 0;
        m_strFullScaleTextA = FormatWcapFullScale(m_fFullScaleA, "A", m_nValueDecimals);
        currentDigitsFromText();
        SetLimit(IDC_WCAP_NOMINAL_A, m_nFullScaleIntDigits);
    }
    auto* combo = FindControl<wxChoice>(this, IDC_WCAP_CHANNEL);
    const int channel = combo ? combo->GetSelection() : 0;
    LoadWcasDigits(m_nWcapMode);
    char unit = 0;
    const CString columns = LoadLangString(IDS_COLUMN_TEXTS);
    if (channel == 0) {
        unit = 'V';
        m_fFullScale = VoltageFullScale();
        SetText(IDC_WCAP_COLUMN_2, ExtractListItem(columns, 4, ','));
        SetText(IDC_WCAP_COLUMN_1, ExtractListItem(columns, 5, ','));
        CopyLabel(1492, 1489, "[V]", "[A]");
        CopyLabel(1494, 1490, "[%Vn]", "[%An]");
        CopyLabel(1493, 1491, "[%Vn]", "[%An]");
        for (int id = 1495; id <= 1497; ++id)
            CopyLabel(id, 1486, "[V]", "[A]");
    } else if (channel == 1) {
        unit = 'A';
        m_fFullScale = inst ? inst->m_fFsa : 0;
        SetText(IDC_WCAP_COLUMN_1, ExtractListItem(columns, 4, ','));
        SetText(IDC_WCAP_COLUMN_2, ExtractListItem(columns, 5, ','));
        CopyLabel(1492, 1489, "[A]", "[V]");
        CopyLabel(1494, 1490, "[%An]", "[%Vn]");
        CopyLabel(1493, 1491, "[%An]", "[%Vn]");
        for (int id = 1495; id <= 1497; ++id)
            CopyLabel(id, 1486, "[A]", "[V]");
    } else {
        return;
    }
    m_strFullScaleText = FormatWcapFullScale(m_fFullScale, CString(unit), m_nValueDecimals);
    const CString unitLabel = "[" + WcasPrefix(Digits()) + unit + "]";
    SetLimit(IDC_WCAP_NOMINAL, m_nValueWidth);
    SetLimit(IDC_WCAP_NOMINAL_DEC, m_nValueDecimals);
    EnableControl(IDC_WCAP_NOMINAL_DEC, m_nValueDecimals != 0 && !m_bViewOnly);
    UpdateData(false);
    ChangeNominalText(FirstColumn());
    for (int id = 1486; id <= 1488; ++id)
        SetText(id, unitLabel);
    SetLabelLetter(1489, 1, unit);
    SetLabelLetter(1490, 2, unit);
    SetLabelLetter(1491, 2, unit);
    if (m_bTwoChannel && m_nWcapMode == 5) {
        m_fFullScaleA = inst ? inst->m_fFsa : 0;
        m_strFullScaleTextA = FormatWcapFullScale(m_fFullScaleA, "A", m_nValueDecimals);
        LoadWcasDigits(4);
        const CString labelA = "[" + WcasPrefix(Digits()) + "A]";
        SetLimit(IDC_WCAP_NOMINAL_A, m_nValueWidth);
        SetLimit(IDC_WCAP_NOMINAL_DEC_A, m_nValueDecimals);
        UpdateData(false);
        for (int id = 1495; id <= 1497; ++id)
            SetText(id, labelA);
        SetLabelLetter(1492, 1, 'A');
        SetLabelLetter(1494, 2, 'A');
        SetLabelLetter(1493, 2, 'A');
        LoadWcasDigits(m_nWcapMode);
    }
}

void CWcapSetupDlg::OnChangeNominal(wxCommandEvent& event)
{
    const int id = event.GetId();
    ChangeNominal(id == IDC_WCAP_NOMINAL_A || id == IDC_WCAP_NOMINAL_DEC_A ? CurrentColumn() : FirstColumn());
}

void CWcapSetupDlg::OnChangeHighThreshold(wxCommandEvent& event)
{
    const int id = event.GetId();
    ChangeHighThreshold(id == IDC_WCAP_HIGH_A || id == IDC_WCAP_HIGH_DEC_A ? CurrentColumn() : FirstColumn());
}

void CWcapSetupDlg::OnChangeLowThreshold(wxCommandEvent& event)
{
    const int id = event.GetId();
    ChangeLowThreshold(id == IDC_WCAP_LOW_A || id == IDC_WCAP_LOW_DEC_A ? CurrentColumn() : FirstColumn());
}

void CWcapSetupDlg::ChangeNominal(Column column)
{
    UpdateData(true);
    const WcasDigits digits = ColumnDigits(column, !column.current && FirstColumnIsVoltage());
    const double value = ParseScaledValue(*column.nominal, *column.nominalDec, digits, TRUE);
    if (value <= *column.fullScale) {
        *column.nominalText = FormatScaledValue(value, digits);
    } else {
        *column.nominalText = FormatScaledValue(*column.fullScale, digits);
        SplitAtPoint(*column.nominalText, column.nominal, column.nominalDec);
    }
    *column.nominalDec = column.nominalDec->Left(digits.nDecimals);
    UpdateData(false);
    if (column.current && !m_bTwoChannel)
        return;
    ChangeHighThreshold(column);
    ChangeLowThreshold(column);
}

void CWcapSetupDlg::ChangeNominalText(Column column)
{
    UpdateData(true);
    if (IsRefusedValueText(*column.nominalText)) {
        ChangeNominal(column);
        return;
    }
    const WcasDigits digits = ColumnDigits(column, !column.current && FirstColumnIsVoltage());
    if (ParseValueText(*column.nominalText, digits) > *column.fullScale)
        *column.nominalText = FormatScaledValue(*column.fullScale, digits);
    SplitAtPoint(*column.nominalText, column.nominal, column.nominalDec);
    *column.nominalDec = column.nominalDec->Left(digits.nDecimals);
    UpdateData(false);
    if (!column.current && m_bTwoChannel)
        ChangeNominalText(CurrentColumn());
    ChangeHighThreshold(column);
    ChangeLowThreshold(column);
}

void CWcapSetupDlg::ChangeHighThreshold(Column column)
{
    UpdateData(true);
    CInstrument* inst = g_pInstrument;
    const BOOL newer = inst && (inst->IsKdx7300OrKdx7140S() || inst->IsKdx9300())
        && IsReleaseAtLeast(2.06f, inst->m_strRelease);
    const WcasDigits digits = ColumnDigits(column, !column.current && FirstColumnIsVoltage());
    const double nominal = ParseValueText(*column.nominalText, digits);
    const double level = HighTriggerLevel(newer, nominal, *column.fullScale, column.high, column.highDec);
    *column.highLevel = FormatScaledValue(level, digits);
    UpdateData(false);
}

void CWcapSetupDlg::ChangeLowThreshold(Column column)
{
    UpdateData(true);
    const WcasDigits digits = ColumnDigits(column, !column.current && FirstColumnIsVoltage());
    const double nominal = ParseValueText(*column.nominalText, digits);
    const double level = LowTriggerLevel(nominal, column.low, column.lowDec);
    *column.lowLevel = FormatScaledValue(level, digits);
    if (column.lowLevel->IsEmpty())
        *column.lowLevel = "0";
    UpdateData(false);
}

void CWcapSetupDlg::OnChangeHighLevelText(wxCommandEvent& event)
{
    ChangeHighLevelText(event.GetId() == IDC_WCAP_HIGH_LEVEL_A ? CurrentColumn() : FirstColumn());
}

void CWcapSetupDlg::OnChangeLowLevelText(wxCommandEvent& event)
{
    ChangeLowLevelText(event.GetId() == IDC_WCAP_LOW_LEVEL_A ? CurrentColumn() : FirstColumn());
}

void CWcapSetupDlg::ChangeHighLevelText(Column column)
{
    UpdateData(true);
    if (IsRefusedValueText(*column.highLevel)) {
        ChangeHighThreshold(column);
        return;
    }
    CInstrument* inst = g_pInstrument;
    const BOOL newer = inst && (inst->IsKdx7300OrKdx7140S() || inst->IsKdx9300())
        && IsReleaseAtLeast(2.06f, inst->m_strRelease);
    const WcasDigits digits = ColumnDigits(column, !column.current && FirstColumnIsVoltage());
    const double nominal = ParseValueText(*column.nominalText, digits);
    // The per-cent the user typed is exact; the level shown is it rounded
    // to the format. Deriving it back from that would change what was typed.
    CString integer = *column.high, decimals = *column.highDec;
    if (FormatScaledValue(HighTriggerLevel(newer, nominal, *column.fullScale, &integer, &decimals), digits) ==
        *column.highLevel)
        return;
    CString text = *column.highLevel;
    const int point = text.Find('.');
    if (newer && point >= 0 && text.GetLength() - point - 1 > 3)
        text = text.Left(point + 4);
    const double level = ParseValueText(text, digits);
    if (nominal <= 0 || level < nominal)
        return;
    double p = (level - nominal) / nominal * 100;
    if (column.current)
        p += 0.001;
    SplitPercentText(p, column.high, column.highDec);
    if (column.current)
        *column.high = StripLeadingZeros(*column.high);
    if (!newer && p > 100) {
        *column.high = "100";
        *column.highDec = "00";
        *column.highLevel = FormatScaledValue(*column.fullScale, digits);
    }
    UpdateData(false);
    if (newer)
        ChangeHighThreshold(column);
}

void CWcapSetupDlg::ChangeLowLevelText(Column column)
{
    UpdateData(true);
    if (IsRefusedValueText(*column.lowLevel)) {
        ChangeLowThreshold(column);
        return;
    }
    const WcasDigits digits = ColumnDigits(column, !column.current && FirstColumnIsVoltage());
    const double nominal = ParseValueText(*column.nominalText, digits);
    CString integer = *column.low, decimals = *column.lowDec;
    CString fromPercent = FormatScaledValue(LowTriggerLevel(nominal, &integer, &decimals), digits);
    if (fromPercent.IsEmpty())
        fromPercent = "0";
    if (fromPercent == *column.lowLevel)
        return;
    const double level = ParseValueText(*column.lowLevel, digits);
    if (nominal <= 0)
        return;
    if (level > nominal) {
        *column.low = "000";
        *column.lowDec = "00";
        UpdateData(false);
        ChangeLowThreshold(column);
        return;
    }
    double p = (nominal - level) * 100 / nominal;
    if (column.current)
        p += 0.0001;
    SplitPercentText(p, column.low, column.lowDec);
    if (column.current)
        *column.low = StripLeadingZeros(*column.low);
    if (p > 100) {
        *column.low = "100";
        *column.lowDec = "00";
        *column.lowLevel = FormatScaledValue(*column.fullScale, digits);
    }
    UpdateData(false);
}

// ---- periods and samples ----

void CWcapSetupDlg::OnKillfocusWaveBefore(wxFocusEvent& event)
{
    event.Skip();
    UpdateData(true);
    m_strWaveBefore = ClampWaveBefore(m_strWaveBefore);
    UpdateData(false);
}

void CWcapSetupDlg::OnKillfocusWaveAfter(wxFocusEvent& event)
{
    event.Skip();
    UpdateData(true);
    ClampWaveAfter(&m_strWaveAfter, &m_nSampleNr);
    UpdateData(false);
}

void CWcapSetupDlg::OnSelchangeSampleNr(wxCommandEvent&)
{
    UpdateData(true);
    LimitWaveAfterForSamples(&m_strWaveAfter, m_nSampleNr);
    UpdateData(false);
}

void CWcapSetupDlg::OnEn50160Standard(wxCommandEvent&)
{
    UpdateData(true);
    for (int id : {IDC_WCAP_LOW, IDC_WCAP_NOMINAL_A, IDC_WCAP_LOW_DEC})
        EnableControl(id, !m_bEn50160Standard);
    if (m_bEn50160Standard) {
        m_strLowThreshold = "010";
        m_strLowThresholdDec = "00";
        m_strIntTime = "00";
    }
    UpdateData(false);
}

// ---- sending ----

void CWcapSetupDlg::NormalizeFieldWidths()
{
    PadLeftWithZeros(m_strWaveBefore, 2);
    PadLeftWithZeros(m_strWaveAfter, 3);
    PadLeftWithZeros(m_strHighThreshold, 3);
    PadRightWithZeros(m_strHighThresholdDec, 2);
    PadLeftWithZeros(m_strLowThreshold, 3);
    PadRightWithZeros(m_strLowThresholdDec, 2);
}

void CWcapSetupDlg::SaveFields()
{
    UpdateData(true);
    if (!SerialSection().IsEmpty())
        WriteProfileInt(SerialSection(), "EN50160WCAP", m_bEn50160Standard);
    NormalizeFieldWidths();
    WriteInstrumentString("VELMORO", "Nominal Val", m_strNominal);
    WriteInstrumentString("VELMORO", "Nominal Val Dec", m_strNominalDec);
    WriteInstrumentString("VELMORO", "HThreshold Val", m_strHighThreshold);
    WriteInstrumentString("VELMORO", "HThreshold Val Dec", m_strHighThresholdDec);
    WriteInstrumentString("VELMORO", "LThreshold Val", m_strLowThreshold);
    WriteInstrumentString("VELMORO", "LThreshold Val Dec", m_strLowThresholdDec);
    WriteInstrumentString("VELMORO", "Wave Before", m_strWaveBefore);
    WriteInstrumentString("VELMORO", "Wave After", m_strWaveAfter);
    WriteInstrumentString("VELMORO", "Sample Nr", FormatC("%d", m_nSampleNr));
}

void CWcapSetupDlg::WriteTwoChannelKeys()
{
    PadLeftWithZeros(m_strHighThresholdA, 3);
    PadLeftWithZeros(m_strLowThresholdA, 3);
    if (m_strHighThresholdDecA.GetLength() < 2)
        PadRightWithZeros(m_strHighThresholdDecA, 2);
    if (m_strLowThresholdDecA.GetLength() < 2)
        PadRightWithZeros(m_strLowThresholdDecA, 2);
    WriteInstrumentString("VELMORO", "A Nominal Val", m_strNominalA);
    WriteInstrumentString("VELMORO", "A Nominal Val Dec", m_strNominalDecA);
    WriteInstrumentString("VELMORO", "A HThreshold Val", m_strHighThresholdA);
    WriteInstrumentString("VELMORO", "A HThreshold Val Dec", m_strHighThresholdDecA);
    WriteInstrumentString("VELMORO", "A LThreshold Val", m_strLowThresholdA);
    WriteInstrumentString("VELMORO", "A LThreshold Val Dec", m_strLowThresholdDecA);
    WriteInstrumentString("VELMORO", "V Nominal Val", m_strNominal);
    WriteInstrumentString("VELMORO", "V Nominal Val Dec", m_strNominalDec);
    WriteInstrumentString("VELMORO", "V HThreshold Val", m_strHighThreshold);
    WriteInstrumentString("VELMORO", "V HThreshold Val Dec", m_strHighThresholdDec);
    WriteInstrumentString("VELMORO", "V LThreshold Val", m_strLowThreshold);
    WriteInstrumentString("VELMORO", "V LThreshold Val Dec", m_strLowThresholdDec);
}

CString CWcapSetupDlg::BuildWcapPayload(int mode)
{
    m_nWcapMode = mode;
    NormalizeFieldWidths();
    const CString samples = FormatC("%d", m_nSampleNr);
    const bool voltage = mode == 3 || mode == 5;
    const double nominal =
        ParseScaledValue(m_strNominal, m_strNominalDec, ColumnDigits(FirstColumn(), voltage), TRUE);
    const CString first = NominalRegisterDigits(nominal, voltage) + "," + m_strHighThreshold + m_strHighThresholdDec
        + "," + m_strLowThreshold + m_strLowThresholdDec;
    if (!m_bTwoChannel)
        return FormatC("%d,", mode) + first + "," + m_strWaveBefore + "," + m_strWaveAfter + "," + samples;
    const double nominalA =
        ParseScaledValue(m_strNominalA, m_strNominalDecA, ColumnDigits(CurrentColumn(), false), TRUE);
    CString highA = m_strHighThresholdA, highDecA = m_strHighThresholdDecA;
    CString lowA = m_strLowThresholdA, lowDecA = m_strLowThresholdDecA;
    PadLeftWithZeros(highA, 3);
    PadLeftWithZeros(lowA, 3);
    if (highDecA.GetLength() < 2)
        PadRightWithZeros(highDecA, 2);
    if (lowDecA.GetLength() < 2)
        PadRightWithZeros(lowDecA, 2);
    return "5," + NominalRegisterDigits(nominalA, FALSE) + "," + highA + highDecA + "," + lowA + lowDecA + ","
        + m_strWaveBefore + "," + m_strWaveAfter + "," + samples + "," + first;
}

bool CWcapSetupDlg::FieldsDifferFromStored()
{
    // Integer parts compare without their leading zeros, decimals without
    // their trailing ones, periods and the sample index as numbers: the
    // instrument's padded texts equal what the page shows.
    auto integerDiffers = [](const char* key, const CString& value) {
        return StripLeadingZeros(Key(key)) != StripLeadingZeros(value);
    };
    auto decimalsDiffer = [](const char* key, const CString& value) {
        return TrimTrailingZeros(Key(key)) != TrimTrailingZeros(value);
    };
    auto numberDiffers = [](const char* key, const CString& value, const char* fallback) {
        return AtoiC(GetInstrumentString("VELMORO", key, fallback)) != AtoiC(value);
    };
    const char* prefix = m_bTwoChannel ? "V " : "";
    auto key = [prefix](const char* name) { return CString(prefix) + name; };
    bool differs = integerDiffers(key("Nominal Val"), m_strNominal) || decimalsDiffer(key("Nominal Val Dec"), m_strNominalDec)
        || integerDiffers(key("LThreshold Val"), m_strLowThreshold)
        || decimalsDiffer(key("LThreshold Val Dec"), m_strLowThresholdDec)
        || integerDiffers(key("HThreshold Val"), m_strHighThreshold)
        || decimalsDiffer(key("HThreshold Val Dec"), m_strHighThresholdDec)
        || numberDiffers("Wave Before", m_strWaveBefore, "") || numberDiffers("Wave After", m_strWaveAfter, "")
        || numberDiffers("Sample Nr", FormatC("%d", m_nSampleNr), "0");
    if (m_bTwoChannel)
        differs = differs || integerDiffers("A Nominal Val", m_strNominalA)
            || decimalsDiffer("A Nominal Val Dec", m_strNominalDecA)
            || integerDiffers("A HThreshold Val", m_strHighThresholdA)
            || decimalsDiffer("A HThreshold Val Dec", m_strHighThresholdDecA)
            || integerDiffers("A LThreshold Val", m_strLowThresholdA)
            || decimalsDiffer("A LThreshold Val Dec", m_strLowThresholdDecA);
    return differs;
}

void CWcapSetupDlg::OnSendIfChanged(wxCommandEvent&)
{
    if (m_bViewOnly) {
        OnCancel();
        return;
    }
    UpdateData(true);
    NormalizeFieldWidths();
    if (FieldsDifferFromStored())
        SendSetup();
    else
        OnCancel();
}

void CWcapSetupDlg::SendSetup()
{
    CInstrument* inst = g_pInstrument;
    CMainFrameState* frame = GetMainFrame();
    if (!inst || !frame)
        return;
    const int wiring = inst->m_nWiringMode;
    const bool restricted = wiring != 0 && wiring != 6 && wiring != 7 && wiring != 8;
    UpdateData(true);
    const CString selected = SelectedPageText();
    if (selected.IsEmpty())
        return;
    const int page = inst->ModeNumberFromName(selected);
    auto* combo = FindControl<wxChoice>(this, IDC_WCAP_CHANNEL);
    const int channel = combo ? combo->GetSelection() : 0;
    if (restricted && channel != 1)
        return;
    const int code = page + channel;
    const En50160Page installed = CurrentEn50160Function();
    CString eraseCaption;
    if (installed != EN50160_PAGE_NONE) {
        CString question;
        ReplaceFunctionTexts(installed, &question, &eraseCaption);
        if (!Confirm(question))
            return;
    }
    const CString payload = BuildWcapPayload(code);
    std::vector<En50160Step> steps;
    if (installed != EN50160_PAGE_NONE)
        steps.push_back(EraseRecordingStep(eraseCaption));
    steps.push_back(FunctionSelectStep(*frame, code));
    steps.push_back({CMD_WF2, "WF2=" + payload, frame->m_astrCommandDescr[CMD_WF2]});
    if (!QueueEn50160Steps(*frame, steps))
        return;
    // Stored only now that the instrument is going to get it.
    WriteInstrumentString("VELMORO", "WCAP Mode", FormatC("%d", code));
    SaveFields();
    if (m_bTwoChannel)
        WriteTwoChannelKeys();
    const CString serial = SerialSection();
    if (!serial.IsEmpty() && installed == EN50160_PAGE_VDROP)
        WriteProfileInt(serial, "EN50160VDROP", 0);
    if (!serial.IsEmpty() && installed == EN50160_PAGE_MMAVG)
        WriteProfileInt(serial, "EN50160MINMAXAVG", 0);
    StartJob(IDS_EN50160_WCAP_NAME);
}
