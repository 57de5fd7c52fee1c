// The RAM setup dialog and the RAM clear dialog.
#include "memory/ui/RamSetupDlg.h"

#include <vector>

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "instrument/DateTimeText.h"
#include "instrument/SharedText.h"
#include "instrument/ValueFormat.h"
#include "link/LinkGlobals.h"
#include "memory/ui/MinMaxMemoryDlg.h"
#include "memory/ui/SampleVarsDlg.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"

namespace {

// These three tables run in parallel, in the order samples, harmonics, min/max, energies. The
// pointer arrays in UpdateData and OnAreaClicked and the availability list in InitPartition use
// the same order, so a change to one must be made in all. The text ids fall as the index rises
// (1264 for samples, 1261 for energies).
const int kAreaCheck[RAM_AREA_COUNT] = {IDC_AREA_SAMPLES, IDC_AREA_HARMONICS, IDC_AREA_MINMAX, IDC_AREA_ENERGIES};
const int kAreaSizeText[RAM_AREA_COUNT] = {1264, 1263, 1262, 1261};
const int kAreaDurationText[RAM_AREA_COUNT] = {1268, 1267, 1266, 1265};

// Gives callers a reference they need not test: with no instrument selected it is one
// default-built object, shared by all calls for the life of the program.
CInstrument& Inst()
{
    static CInstrument none;
    return g_pInstrument ? *g_pInstrument : none;
}

// A control that is not found reads as unchecked, so UpdateData(true) stores FALSE for a box the
// template lacks.
bool GetCheck(wxWindow* dlg, int id)
{
    auto* box = FindControl<wxCheckBox>(dlg, id);
    return box && box->GetValue();
}

void SetCheck(wxWindow* dlg, int id, bool on)
{
    if (auto* box = FindControl<wxCheckBox>(dlg, id))
        box->SetValue(on);
}

void EnableControl(wxWindow* dlg, int id, bool enable)
{
    if (wxWindow* w = FindControlWindow(dlg, id))
        w->Enable(enable);
}

// A missing field reads as empty text, the same as a field the user has cleared.
CString GetEdit(wxWindow* dlg, int id)
{
    auto* edit = FindControl<wxTextCtrl>(dlg, id);
    return edit ? ToLatin1(edit->GetValue()) : CString();
}

// Changes the text only when it differs, so no change event comes back.
void SetEdit(wxWindow* dlg, int id, const CString& text)
{
    // ChangeValue sends no wxEVT_TEXT, unlike SetValue. Leaving equal text alone also keeps the
    // caret and selection of the field being typed in.
    auto* edit = FindControl<wxTextCtrl>(dlg, id);
    if (edit && ToLatin1(edit->GetValue()) != text)
        edit->ChangeValue(FromLatin1(text));
}

CString KText(int k) { return FormatC("%d k", k); }

} // namespace

// Moves the dialog's data in one direction per call: with save, from the controls into m_values;
// without, from m_values and the computed size and duration texts into the controls. The handlers
// read first, change m_values, then write back, so a change made before the reading call would be
// overwritten by what the controls still show.
void CRamSetupDlg::UpdateData(bool save)
{
    wxWindow* self = this;
    RamSetupValues& v = m_values;
    BOOL* areas[RAM_AREA_COUNT] = {&v.bSamples, &v.bHarmonics, &v.bMinMax, &v.bEnergies};
    CInstrument& in = Inst();
    if (save) {
        for (int a = 0; a < RAM_AREA_COUNT; ++a)
            *areas[a] = GetCheck(self, kAreaCheck[a]) ? TRUE : FALSE;
        for (int i = 0; i < RAM_MINMAX_CHECKS; ++i)
            v.abMinMaxVar[i] = GetCheck(self, g_anRamMinMaxCheckIds[i]) ? TRUE : FALSE;
        v.strMinMaxTime = GetEdit(self, IDC_MINMAX_TIME);
        v.strSampleTime = GetEdit(self, IDC_SAMPLE_TIME);
        for (int f = 0; f < RAM_SAMPLING_FIELDS; ++f) {
            v.astrStart[f] = GetEdit(self, g_anSamplingStartIds[f]);
            v.astrStop[f] = GetEdit(self, g_anSamplingStopIds[f]);
        }
        // The two time lists are read just for the models that have them; for the others the
        // loaded text stays in m_values.
        if (IsIntegrationTimeModel(in))
            if (auto* list = FindControl<wxChoice>(self, IDC_INTEGRATION_TIME))
                v.strIntegrationTime = ToLatin1(list->GetStringSelection());
        if (IsHarmSaveTimeModel(in))
            if (auto* list = FindControl<wxChoice>(self, IDC_HARM_SAVE_TIME))
                v.strHarmSaveTime = ToLatin1(list->GetStringSelection());
        return;
    }
    // Raised while the controls are written. The text and min/max handlers return at once when it
    // is set, so a value being loaded is not taken for an edit and raises no changed flag.
    m_bLoading = true;
    for (int a = 0; a < RAM_AREA_COUNT; ++a) {
        SetCheck(self, kAreaCheck[a], *areas[a]);
        SetControlText(kAreaSizeText[a], FromLatin1(m_strAreaK[a]));
        SetControlText(kAreaDurationText[a], FromLatin1(m_strDuration[a]));
    }
    SetControlText(1269, FromLatin1(m_strMemorySize));
    SetControlText(1270, FromLatin1(m_strTotalK));
    for (int i = 0; i < RAM_MINMAX_CHECKS; ++i)
        SetCheck(self, g_anRamMinMaxCheckIds[i], v.abMinMaxVar[i]);
    SetEdit(self, IDC_MINMAX_TIME, v.strMinMaxTime);
    SetEdit(self, IDC_SAMPLE_TIME, v.strSampleTime);
    for (int f = 0; f < RAM_SAMPLING_FIELDS; ++f) {
        SetEdit(self, g_anSamplingStartIds[f], v.astrStart[f]);
        SetEdit(self, g_anSamplingStopIds[f], v.astrStop[f]);
    }
    if (IsIntegrationTimeModel(in))
        if (auto* list = FindControl<wxChoice>(self, IDC_INTEGRATION_TIME))
            list->SetStringSelection(FromLatin1(v.strIntegrationTime));
    if (IsHarmSaveTimeModel(in))
        if (auto* list = FindControl<wxChoice>(self, IDC_HARM_SAVE_TIME))
            list->SetStringSelection(FromLatin1(v.strHarmSaveTime));
    m_bLoading = false;
}

// The order matters: the stored values are loaded, the partition corrects the area flags, and the
// enabling of controls follows those corrected flags. The handlers are bound after the last write,
// so filling the dialog cannot mark anything as changed, and the window is fitted once the
// controls this model lacks are hidden.
bool CRamSetupDlg::OnInitDialog()
{
    CenterOnParentWindow(this);
    CInstrument& in = Inst();
    LoadRamSetupValues(m_values);
    InitPartition();
    m_strMemorySize = KText(m_partition.m_nSizeK);
    UpdatePartitionTexts();
    EnableMinMaxControls();
    EnableSampleControls();
    UpdateData(false);
    const bool hvl2400 = in.IsHvl2400();
    if (hvl2400) {
        ShowControl(IDC_MINMAX_VARS, true);
        // This model picks its variables in a dialog of their own, so the boxes and the time are
        // locked here. They stay locked, because EnableMinMaxControls touches just the button on
        // this model.
        for (int id : g_anRamMinMaxCheckIds)
            EnableControl(this, id, false);
        EnableControl(this, IDC_MINMAX_TIME, false);
        // Only OK sends on this model.
        ShowControl(IDC_SEND_RAM_SETUP, false);
    } else {
        ShowControl(IDC_MINMAX_VARS, false);
        // Has to follow EnableMinMaxControls, which gives all the boxes one state and would enable
        // again those taken out here.
        DisableMinMaxChecksByWiring();
    }
    if (IsIntegrationTimeModel(in)) {
        FillTimeList(IDC_INTEGRATION_TIME, 1388, m_values.strIntegrationTime);
        EnableSamplingTimeControls();
    } else {
        ShowControl(IDC_INTEGRATION_TIME, false);
        ShowControl(1388, false);
    }
    if (IsHarmSaveTimeModel(in)) {
        FillTimeList(IDC_HARM_SAVE_TIME, 1389, m_values.strHarmSaveTime);
        EnableSamplingTimeControls();
    } else {
        ShowControl(IDC_HARM_SAVE_TIME, false);
        ShowControl(1389, false);
    }
    DisableParentWindow(this);
    if (hvl2400 && FindControlWindow(this, IDC_MINMAX_VARS)) {
        CString caption = ToLatin1(GetControlText(IDC_MINMAX_VARS));
        InsertAtPlaceholder(caption, "HVL2400");
        SetControlText(IDC_MINMAX_VARS, FromLatin1(caption));
    }
    // Comes after the time lists are filled, since FillTimeList may replace a stored time that the
    // durations are computed from. The second UpdateData then shows the final values.
    UpdateDurations();
    UpdateData(false);
    BindHandlers();
    if (wxSizer* sizer = GetSizer())
        sizer->Fit(this);
    return true;
}

// Shows a list with its label, fills it and selects the first item that begins with the stored
// value. The item chosen is written back through value, so m_values holds a time from the list
// even when the stored text was short or unknown: "1" becomes "10", "3" becomes "30", and "5" or
// "20" match nothing and become "15".
void CRamSetupDlg::FillTimeList(int id, int labelId, CString& value)
{
    ShowControl(id, true);
    ShowControl(labelId, true);
    auto* list = FindControl<wxChoice>(this, id);
    if (!list)
        return;
    list->Clear();
    for (const char* item : {"01", "05", "10", "15", "30", "60"})
        list->Append(item);
    int selection = -1;
    // An empty value is excluded because an empty prefix equals the start of the first item and
    // would select "01" instead of the default.
    for (unsigned i = 0; i < list->GetCount() && selection < 0; ++i)
        if (!value.IsEmpty() && ToLatin1(list->GetString(i)).Left(value.GetLength()) == value)
            selection = static_cast<int>(i);
    // "15" was appended above, so it is found and the conversion to unsigned below does not meet
    // -1.
    if (selection < 0)
        selection = list->FindString("15");
    list->SetSelection(selection);
    value = ToLatin1(list->GetString(static_cast<unsigned>(selection)));
}

// Brings the stored area flags into line with this instrument's memory. It needs m_values loaded
// beforehand and may change the four flags, so the texts and the enabling of controls have to come
// later.
void CRamSetupDlg::InitPartition()
{
    CInstrument& in = Inst();
    m_partition.SelectTable(in.m_strRamSize, &in);
    const BOOL available[RAM_AREA_COUNT] = {in.HasRamOnKdx9200Or7110Fam(), in.HasHarmonicAnalysis(),
                                            in.HasRamNotKdx500FamRzv7100Hvl7100(),
                                            in.HasRamNotSerialIZHvq7100OrHvl2400()};
    m_partition.SetAvailability(available[0], available[1], available[2], available[3]);
    for (int a = 0; a < RAM_AREA_COUNT; ++a) {
        if (available[a])
            continue;
        EnableControl(this, kAreaCheck[a], false);
        ShowControl(kAreaSizeText[a], false);
        ShowControl(kAreaDurationText[a], false);
    }
    RamSetupValues& v = m_values;
    // A stored choice that exceeds the memory is replaced by a request for no areas. The flags are
    // then read back from the partition, so m_values and m_partition agree before anything is
    // displayed.
    if (m_partition.IsOverBudget(v.bSamples, v.bHarmonics, v.bMinMax, v.bEnergies))
        m_partition.IsOverBudget(0, 0, 0, 0);
    int used[RAM_AREA_COUNT];
    m_partition.GetUsed(&used[0], &used[1], &used[2], &used[3]);
    v.bSamples = used[0];
    v.bHarmonics = used[1];
    v.bMinMax = used[2];
    v.bEnergies = used[3];
}

// Recomputes the partition from the flags and prepares the texts without touching a control; they
// appear at the next UpdateData(false).
void CRamSetupDlg::UpdatePartitionTexts()
{
    RamSetupValues& v = m_values;
    m_partition.Compute(v.bSamples, v.bHarmonics, v.bMinMax, v.bEnergies);
    for (int a = 0; a < RAM_AREA_COUNT; ++a)
        m_strAreaK[a] = KText(m_partition.AreaK(a));
    m_strTotalK = KText(m_partition.m_nTotalK);
}

// Derives the durations from the partition and from m_values, so both must be current: handlers
// call it after UpdateData(true). Unlike the size texts, the durations go straight into their
// controls.
void CRamSetupDlg::UpdateDurations()
{
    CInstrument& in = Inst();
    // Without a save-time list the harmonics duration is reckoned with a fixed "15", put into
    // m_values itself in place of any loaded text.
    if (!IsHarmSaveTimeModel(in))
        m_values.strHarmSaveTime = "15";
    for (int a = 0; a < RAM_AREA_COUNT; ++a)
        m_strDuration[a] = RamDurationText(RamAreaMinutes(a, m_partition, m_values, in));
    for (int a = 0; a < RAM_AREA_COUNT; ++a)
        SetControlText(kAreaDurationText[a], FromLatin1(m_strDuration[a]));
}

// On the HVL 2400 the min/max area governs the button of the variables dialog; on other models it
// governs the boxes and the time. There all boxes change together, so a caller must apply the
// wiring restrictions afterwards.
void CRamSetupDlg::EnableMinMaxControls()
{
    const bool on = m_values.bMinMax;
    if (Inst().IsHvl2400()) {
        EnableControl(this, IDC_MINMAX_VARS, on);
        return;
    }
    for (int id : g_anRamMinMaxCheckIds)
        EnableControl(this, id, on);
    EnableControl(this, IDC_MINMAX_TIME, on);
}

void CRamSetupDlg::EnableSamplingFields(bool enable)
{
    for (int f = 0; f < RAM_SAMPLING_FIELDS; ++f) {
        EnableControl(this, g_anSamplingStartIds[f], enable);
        EnableControl(this, g_anSamplingStopIds[f], enable);
    }
    EnableControl(this, IDC_START_NOW, enable);
    EnableControl(this, IDC_STOP_NOW, enable);
}

// The start and stop fields are set here for models outside the family group and in
// EnableSamplingTimeControls for those inside it. OnAreaClicked calls both, and exactly one of
// them acts on the fields.
void CRamSetupDlg::EnableSampleControls()
{
    const bool on = m_values.bSamples;
    EnableControl(this, IDC_SAMPLE_VARS, on);
    EnableControl(this, IDC_SAMPLE_TIME, on);
    if (!IsRamFamilyGroup(Inst()))
        EnableSamplingFields(on);
}

void CRamSetupDlg::EnableSamplingTimeControls()
{
    if (IsRamFamilyGroup(Inst()))
        EnableSamplingFields(m_values.bSamples);
}

// The value is cleared as well as the box. SetValue raises no event, so a tick left in m_values
// would return at the next UpdateData(false). The loop is needed to find the index that belongs to
// the control id.
void CRamSetupDlg::UncheckAndDisable(int id)
{
    SetCheck(this, id, false);
    EnableControl(this, id, false);
    for (int i = 0; i < RAM_MINMAX_CHECKS; ++i)
        if (g_anRamMinMaxCheckIds[i] == id)
            m_values.abMinMaxVar[i] = FALSE;
}

// Takes out the boxes that do not apply to the wiring mode. Mode 6 loses 1104 and 1113, which
// modes 7 and 1 lose too along with four more each; other modes keep the whole set. Because the
// ticks are cleared, switching the min/max area off and on does not bring them back.
void CRamSetupDlg::DisableMinMaxChecksByWiring()
{
    std::vector<int> ids;
    switch (Inst().m_nWiringMode) {
    case 7:
        ids = {1101, 1103, 1104, 1105, 1107, 1113};
        break;
    case 6:
        ids = {1104, 1113};
        break;
    case 1:
        ids = {1102, 1103, 1104, 1106, 1107, 1113};
        break;
    default:
        return;
    }
    for (int id : ids)
        UncheckAndDisable(id);
}

// A click is a request: the flag takes SetArea's answer, not the tick. If the partition does not
// grant the area, the closing UpdateData(false) removes the tick again.
void CRamSetupDlg::OnAreaClicked(int area)
{
    UpdateData(true);
    RamSetupValues& v = m_values;
    BOOL* flags[RAM_AREA_COUNT] = {&v.bSamples, &v.bHarmonics, &v.bMinMax, &v.bEnergies};
    *flags[area] = m_partition.SetArea(area, *flags[area]) ? TRUE : FALSE;
    m_partition.Recompute();
    // Sizes before durations, because the durations are computed from the partition this call has
    // just updated.
    UpdatePartitionTexts();
    UpdateDurations();
    if (area == RAM_AREA_MINMAX) {
        EnableMinMaxControls();
        if (!Inst().IsHvl2400())
            DisableMinMaxChecksByWiring();
    } else if (area == RAM_AREA_SAMPLES) {
        EnableSampleControls();
        EnableSamplingTimeControls();
    }
    // The changed flags travel in m_values to BuildRamSetupSteps when the setup is sent.
    v.bPartitionChanged = TRUE;
    UpdateData(false);
}

// Filters a start or stop field as it is typed. The id leads to the stored text and to its
// position, which decides the filter: position SAMPLING_MONTH goes through the month filter,
// whether it belongs to the start or the stop.
void CRamSetupDlg::OnSamplingField(int id)
{
    if (m_bLoading)
        return;
    UpdateData(true);
    RamSetupValues& v = m_values;
    CString* field = nullptr;
    int kind = 0;
    for (int f = 0; f < RAM_SAMPLING_FIELDS; ++f) {
        if (g_anSamplingStartIds[f] == id)
            field = &v.astrStart[f], kind = f;
        if (g_anSamplingStopIds[f] == id)
            field = &v.astrStop[f], kind = f;
    }
    if (!field)
        return;
    // The padding is done on a copy for the test below: a family model's "0" is compared as "00"
    // and skips the filter, while the field keeps the "0" the user typed.
    CString padded = *field;
    PadLeftWithZeros(padded, 2);
    // The family models take "00" in any field, also as a day or month.
    if (!(IsRamFamilyGroup(Inst()) && padded == "00")) {
        switch (kind) {
        case SAMPLING_YEAR: FilterYearText(*field); break;
        case SAMPLING_MONTH: FilterMonthText(*field); break;
        case SAMPLING_DAY: FilterDayText(*field); break;
        case SAMPLING_HOUR: FilterHourText(*field); break;
        case SAMPLING_MINUTE: FilterMinuteText(*field); break;
        default: FilterSecondText(*field); break;
        }
    }
    v.bSamplingTimesChanged = TRUE;
    // Puts the filtered text back. SetEdit raises no event, so this does not call the handler
    // again.
    UpdateData(false);
}

// Fills all the start or all the stop fields from one reading of the clock, so the parts belong to
// the same second. Reading the controls first keeps edits made elsewhere in the dialog.
void CRamSetupDlg::OnNow(bool start)
{
    UpdateData(true);
    const CTime now = CTime::GetCurrentTime();
    CString* fields = start ? m_values.astrStart : m_values.astrStop;
    // In the order of the sampling fields, with the year cut to two digits: 2009 gives 9,
    // formatted as "09".
    const int parts[RAM_SAMPLING_FIELDS] = {now.GetYear() % 100, now.GetMonth(), now.GetDay(),
                                            now.GetHour(), now.GetMinute(), now.GetSecond()};
    for (int f = 0; f < RAM_SAMPLING_FIELDS; ++f)
        fields[f] = FormatC("%02d", parts[f]);
    // Set by hand, since writing the fields raises no event that would reach OnSamplingField.
    m_values.bSamplingTimesChanged = TRUE;
    UpdateData(false);
}

void CRamSetupDlg::OnSampleVariables()
{
    UpdateData(true);
    // Marked on opening, whatever the user then does in the variables dialog. That dialog is
    // modeless, so Show returns at once and this method ends while it is still open.
    m_values.bSamplesChanged = TRUE;
    if (IsRamFamilyGroup(Inst())) {
        auto* dlg = new CSampleVarsDlg;
        if (dlg->Create(this))
            dlg->Show();
        else
            delete dlg;
    } else {
        auto* dlg = new CSampleVarsDlg2;
        if (dlg->Create(this))
            dlg->Show();
        else
            delete dlg;
    }
    UpdateData(false);
}

// No changed flag is raised here: the button is shown on the HVL 2400, where OK does the sending
// and OnOK raises the flags itself.
void CRamSetupDlg::OnMinMaxVariables()
{
    auto* dlg = new CMinMaxMemoryDlg;
    if (dlg->Create(Inst().m_nPhaseMapMode == 2 ? IDD_MINMAX_MEMORY_3PH : IDD_MINMAX_MEMORY, this))
        dlg->Show();
    else
        delete dlg;
}

void CRamSetupDlg::OnRamClear()
{
    auto* dlg = new CRamClearDlg;
    if (dlg->Create(this))
        dlg->Show();
    else
        delete dlg;
}

void CRamSetupDlg::BindHandlers()
{
    // The area index is captured by value because the handler outlives the loop; the same holds
    // for the field ids further down.
    for (int a = 0; a < RAM_AREA_COUNT; ++a)
        Bind(wxEVT_CHECKBOX, [this, a](wxCommandEvent&) { OnAreaClicked(a); }, kAreaCheck[a]);
    // One handler serves the boxes and the time, as both belong to the same changed flag. The
    // durations are recomputed between reading and writing back, so they reflect the new entry.
    auto minMax = [this](wxCommandEvent&) {
        if (m_bLoading)
            return;
        UpdateData(true);
        UpdateDurations();
        m_values.bMinMaxChanged = TRUE;
        UpdateData(false);
    };
    for (int id : g_anRamMinMaxCheckIds)
        Bind(wxEVT_CHECKBOX, minMax, id);
    Bind(wxEVT_TEXT, minMax, IDC_MINMAX_TIME);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (m_bLoading)
            return;
        UpdateData(true);
        UpdateDurations();
        m_values.bSamplesChanged = TRUE;
        UpdateData(false);
    }, IDC_SAMPLE_TIME);
    // The list handlers need no loading test: selecting an item from code sends no wxEVT_CHOICE.
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        UpdateData(true);
        UpdateDurations();
        m_values.bIntegrationTimeChanged = TRUE;
        UpdateData(false);
    }, IDC_INTEGRATION_TIME);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        UpdateData(true);
        UpdateDurations();
        m_values.bHarmSaveTimeChanged = TRUE;
        UpdateData(false);
    }, IDC_HARM_SAVE_TIME);
    for (int f = 0; f < RAM_SAMPLING_FIELDS; ++f) {
        for (int id : {g_anSamplingStartIds[f], g_anSamplingStopIds[f]})
            Bind(wxEVT_TEXT, [this, id](wxCommandEvent&) { OnSamplingField(id); }, id);
    }
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNow(true); }, IDC_START_NOW);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNow(false); }, IDC_STOP_NOW);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSampleVariables(); }, IDC_SAMPLE_VARS);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMinMaxVariables(); }, IDC_MINMAX_VARS);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRamClear(); }, IDC_RAM_CLEAR);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SendRamSetup(); }, IDC_SEND_RAM_SETUP);
}

// OK marks the groups as changed whether or not they were edited, so the whole setup is offered
// for sending, whereas the send button keeps the flags the edits have raised. The two list flags
// are limited to models that have those lists.
void CRamSetupDlg::OnOK()
{
    RamSetupValues& v = m_values;
    v.bPartitionChanged = v.bMinMaxChanged = v.bSamplesChanged = v.bSamplingTimesChanged = TRUE;
    CInstrument& in = Inst();
    if (IsIntegrationTimeModel(in))
        v.bIntegrationTimeChanged = TRUE;
    if (IsHarmSaveTimeModel(in))
        v.bHarmSaveTimeChanged = TRUE;
    SendRamSetup();
}

// Edits rest in m_values until SendRamSetup stores them, so those not yet sent are dropped here.
void CRamSetupDlg::OnCancel() { EnableParentAndDestroy(this); }

// The leading :: selects the free function; without it the member's own name would hide it and the
// call would not compile.
void CRamSetupDlg::StoreFullTimes() { ::StoreFullTimes(m_partition, m_values, Inst(), CTime::GetCurrentTime()); }

// Stores the values, turns them into command steps and hands these to the main frame as one queued
// job. The HVL 2400 question is asked before the queue is prepared. Every path but a declined
// question ends with this dialog closing; where no job starts for want of steps, frame or an
// accepted queue, the parent is enabled again.
void CRamSetupDlg::SendRamSetup()
{
    UpdateData(true);
    CInstrument& in = Inst();
    SaveRamSetupValues(m_values, in);
    std::vector<RamSetupStep> steps = BuildRamSetupSteps(m_values, in);
    UpdateData(false);
    const bool hvl2400 = in.IsHvl2400();
    bool minMaxQueued = false;
    for (const RamSetupStep& step : steps) {
        if (step.command != CMD_W95)
            continue;
        minMaxQueued = true;
        // The comparison is strict: a count equal to the limit passes without a question.
        if (hvl2400 && CountMinMaxVariableOnes(step.parameter) > HVL2400_MINMAX_WARNING_LIMIT) {
            MessageBeep();
            CMessageDlg box(this);
            box.m_nMode = 4;
            box.m_nIconKind = 2;
            box.m_strText = LoadLangString(60203);
            // Declined: nothing is prepared, so polling goes on; the keys stay stored.
            if (box.DoModal() != IDOK)
                return;
        }
    }
    // Placed after the question, so a declined send does not get here.
    StoreFullTimes();
    CMainFrameState* frame = GetMainFrame();
    if (steps.empty() || !frame) {
        EnableParentAndDestroy(this);
        return;
    }
    g_bSendNextQueued = FALSE;
    frame->PrepareCommandQueue();
    std::vector<int> commands;
    for (const RamSetupStep& step : steps) {
        // The parameter is appended to the text held for its command, so steps sharing a command
        // would add to one text.
        frame->m_astrCommandText[step.command] += step.parameter;
        commands.push_back(step.command);
    }
    if (!frame->SetQueuedCommands(commands)) {
        EnableParentAndDestroy(this);
        return;
    }
    // Captions are stored by place in the queue, while descriptions are looked up by command
    // number. A step names its caption's command separately from the command it sends.
    for (size_t i = 0; i < steps.size(); ++i)
        frame->m_astrQueueCaption[i] = frame->m_astrCommandDescr[steps[i].captionCommand];
    // The HVL 2400 takes its min/max variables before the areas.
    if (hvl2400 && minMaxQueued && commands.size() >= 2 && commands[0] == CMD_W94 && commands[1] == CMD_W95) {
        // The queued command numbers stay in place; the texts held for them and the first two
        // captions change places. Slot 0 thus still names CMD_W94 but carries the min/max text and
        // its caption.
        std::swap(frame->m_astrCommandText[CMD_W94], frame->m_astrCommandText[CMD_W95]);
        std::swap(frame->m_astrQueueCaption[0], frame->m_astrQueueCaption[1]);
    }
    // The progress window hangs on this dialog's parent, because a child of this dialog would be
    // destroyed along with it below.
    wxWindow* parent = GetParent();
    auto* progress = new CProgressDlg;
    frame->m_pProgressDlg = progress;
    progress->m_strLine1 = LoadLangString(60043);
    if (progress->Create(IDD_PROGRESS, parent)) {
        progress->Show();
        progress->UpdateTexts();
        frame->StartQueuedJob();
    }
    // The progress window keeps the parent disabled until the job ends.
    Destroy();
}

// ---- RAM clear ----

CRamClearDlg::CRamClearDlg()
{
    // An erase is ticked only as this instrument's own last clear left it.
    m_bRamReset = GetInstrumentInt(RAM_SETUP_SECTION, "Ram Reset", 0) ? TRUE : FALSE;
    // The default of 0 leaves the box clear for an instrument with no stored choice.
    m_bDeleteMinMax = GetInstrumentInt(RAM_SETUP_SECTION, "Delete Min Max", 0) ? TRUE : FALSE;
}

bool CRamClearDlg::OnInitDialog()
{
    CenterOnParentWindow(this);
    SetCheck(this, 1111, m_bRamReset);
    SetCheck(this, 1108, m_bDeleteMinMax);
    // Without a min/max area the box is locked but may still show a stored tick; OnOK checks the
    // model again before queuing the command.
    if (!Inst().HasRamNotKdx500FamRzv7100Hvl7100())
        EnableControl(this, 1108, false);
    DisableParentWindow(this);
    return true;
}

// Stores the two ticks for the next opening, queues the matching commands and starts them under a
// progress window. With both ticked, the min/max deletion goes ahead of the RAM reset. Without a
// main frame it closes before anything is stored.
void CRamClearDlg::OnOK()
{
    m_bRamReset = GetCheck(this, 1111) ? TRUE : FALSE;
    m_bDeleteMinMax = GetCheck(this, 1108) ? TRUE : FALSE;
    CMainFrameState* frame = GetMainFrame();
    if (!frame) {
        EnableParentAndDestroy(this);
        return;
    }
    frame->PrepareCommandQueue();
    WriteInstrumentInt(RAM_SETUP_SECTION, "Delete Min Max", m_bDeleteMinMax);
    WriteInstrumentInt(RAM_SETUP_SECTION, "Ram Reset", m_bRamReset);
    std::vector<int> commands;
    if (Inst().HasRamNotKdx500FamRzv7100Hvl7100() && m_bDeleteMinMax)
        commands.push_back(CMD_W87_00);
    if (m_bRamReset)
        commands.push_back(CMD_W8F_00);
    frame->SetQueuedCommands(commands);
    auto* progress = new CProgressDlg;
    frame->m_pProgressDlg = progress;
    progress->m_strLine1 = LoadLangString(60044);
    // Over the RAM setup dialog; with nothing ticked the job ends at once.
    if (progress->Create(IDD_PROGRESS, GetParent())) {
        progress->Show();
        progress->UpdateTexts();
        frame->StartQueuedJob();
    }
    // The parent is not enabled here, since the progress window opened over it takes over from
    // this dialog.
    Destroy();
}

// The stored ticks are written in OnOK, so cancelling leaves them as they were.
void CRamClearDlg::OnCancel() { EnableParentAndDestroy(this); }
