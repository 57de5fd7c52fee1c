/*
 * Three dialogs edit one instrument's stored time-band settings: a period's switch times and days,
 * the holiday rows, and a map of one character per cell. Opening a dialog copies stored values
 * into its controls, replacing out-of-range ones, and disables the parent window. OK writes the
 * values back, while Cancel drops them, and both then go through EnableParentAndDestroy. The
 * period dialog can open the map dialog, which stores its map and also hands it to
 * WritePeriodFlagsFromMap. List entries are arranged so that the selected index is itself the
 * stored number.
 */
#include "setup/timebands/ui/TimeBandEditors.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datetime.h>
#include <wx/stattext.h>

#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/TimeFieldCtrl.h"
#include "setup/timebands/TimeBands.h"
#include "state/Instrument.h"
#include "state/ReportedValues.h"

namespace {

// Without an instrument the default-constructed conditions apply, so callers need no null test of
// their own.
TimeBandConditions Conditions()
{
    return g_pInstrument ? GetTimeBandConditions(*g_pInstrument) : TimeBandConditions();
}

// Adds no separator, so any space or underscore must be part of the name: "Hour " with 3 gives
// "Hour 3", "Day" gives "Day3" and "Month_" gives "Month_3".
CString KeyN(const char* name, int n)
{
    return CString(name) + IntToString(n);
}

// An id that the template does not contain is skipped silently.
void SetControlLabel(wxWindow* dlg, int id, UINT stringId)
{
    if (wxWindow* control = FindControlWindow(dlg, id))
        control->SetLabel(LoadLangStringW(stringId));
}

} // namespace

// ---- one period ----

CPeriodDlg::CPeriodDlg(int nPeriod) : m_nPeriod(nPeriod)
{
    m_strPeriodNumber = IntToString(nPeriod);
    // Period 3 gets the section "Period 3"; every read and write of this dialog's own values goes
    // through that name.
    m_strSection = "Period " + m_strPeriodNumber;
}

// The cast is there because the lookup takes a non-const window. Callers test the result, since a
// template may lack the box.
wxCheckBox* CPeriodDlg::Box(int id) const
{
    return FindControl<wxCheckBox>(const_cast<CPeriodDlg*>(this), id);
}

bool CPeriodDlg::OnInitDialog()
{
    CenterOnParentWindow(this);
    SetTitle(LoadLangStringW(61393) + FromLatin1(m_strPeriodNumber));
    // With no instrument the dialog still opens, with 24-hour fields, the plain band list and 3 as
    // the highest band.
    const int timeFormat = g_pInstrument ? g_pInstrument->m_nTimeFormat : 0;
    const int touMode = g_pInstrument ? g_pInstrument->m_nTouMode : 0;
    const int lastBand = g_pInstrument ? GetLastTimeBand(*g_pInstrument) : 3;
    for (int j = 1; j <= 8; ++j) {
        // The time field takes the place of a template placeholder, so it must exist before the
        // stored time can be set. Hours and minutes are kept as separate keys.
        m_aSwitchTime[j - 1] = CTimeFieldCtrl::ReplacePlaceholder(this, IDC_PERIOD_TIME_FIRST + j - 1,
            timeFormat == 0 ? CTimeFieldCtrl::HOUR_MINUTE_24 : CTimeFieldCtrl::HOUR_MINUTE_12);
        const int hour = TextToInt(GetInstrumentString(m_strSection, KeyN("Hour ", j), "00"));
        const int minute = TextToInt(GetInstrumentString(m_strSection, KeyN("Minute ", j), "00"));
        if (m_aSwitchTime[j - 1])
            m_aSwitchTime[j - 1]->SetTime(hour, minute);
        auto* band = FindControl<wxChoice>(this, IDC_PERIOD_BAND_FIRST + j - 1);
        if (!band)
            continue;
        band->Clear();
        // Entry 0 comes first, so the index equals the band number. Mode 1 adds bands 1 to 4 and
        // mode 2 adds bands 1 to 5; any other mode lists exactly four entries, 0 to 3, with
        // strings 908 to 911.
        if (touMode == 1 || touMode == 2) {
            // The '\0' escape argument turns off escape handling, so a backslash in the translated
            // text stays as it is. The second field becomes entry 0, or an empty entry if there is
            // no second field.
            wxArrayString fields = wxSplit(LoadLangStringW(60264), ',', '\0');
            band->Append(fields.size() > 1 ? fields[1] : wxString());
            const wxString name = LoadLangStringW(62626);
            for (int k = 1; k <= touMode + 3; ++k)
                band->Append(name + wxString::Format(" %d", k));
        } else {
            for (int k = 0; k <= 3; ++k)
                band->Append(wxString::Format("%d-", k) + LoadLangStringW(908 + k));
        }
        int value = GetInstrumentInt(m_strSection, KeyN("Fascia ", j), 0);
        // A stored band outside 0 to lastBand is shown as entry 0, and OK then saves that 0.
        if (value < 0 || value > lastBand)
            value = 0;
        band->SetSelection(value);
    }
    for (int d = 1; d <= 7; ++d) {
        // Day labels use strings 61374 to 61380 and month labels below use 61381 to 61392, so the
        // two ranges adjoin without overlapping.
        SetControlLabel(this, IDC_PERIOD_DAY_FIRST + d - 1, 61373 + d);
        if (wxCheckBox* box = Box(IDC_PERIOD_DAY_FIRST + d - 1))
            box->SetValue(GetInstrumentInt(m_strSection, KeyN("Day", d), 0) != 0);
    }
    if (Conditions().bEighthDay) {
        ShowControl(IDC_PERIOD_DAY8, true);
        SetControlLabel(this, IDC_PERIOD_DAY8, 409);
        if (wxCheckBox* box = Box(IDC_PERIOD_DAY8))
            box->SetValue(GetInstrumentInt(m_strSection, "Day8", 0) != 0);
    }
    for (int m = 1; m <= 12; ++m) {
        SetControlLabel(this, IDC_PERIOD_MONTH_FIRST + m - 1, 61380 + m);
        if (wxCheckBox* box = Box(IDC_PERIOD_MONTH_FIRST + m - 1))
            box->SetValue(GetInstrumentInt(m_strSection, KeyN("Month", m), 0) != 0);
    }
    // This loop relies on the ids being consecutive: months 1240 to 1251, days 1252 to 1258 and
    // day 8 at 1259. Renumbering one group would leave boxes without the overlap check.
    for (int id = IDC_PERIOD_MONTH_FIRST; id <= IDC_PERIOD_DAY8; ++id)
        Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnDayMonthCheck(); }, id);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMonthDayMap(); }, IDC_PERIOD_MONTH_DAY_MAP);
    Layout();
    Fit();
    // Must be paired with EnableParentAndDestroy on each way out, or the parent would stay
    // disabled.
    DisableParentWindow(this);
    return true;
}

// Looks for a day and month ticked here that another period also has. It compares this dialog's
// live boxes with the other periods' stored flags, so edits elsewhere count only once saved. A
// shared day alone is no clash: the same other period must hold both the day and the month.
void CPeriodDlg::OnDayMonthCheck()
{
    for (int p = 1; p <= TIME_BAND_PERIODS; ++p) {
        if (p == m_nPeriod)
            continue;
        const CString section = PeriodSection(p);
        for (int d = 1; d <= 8; ++d) {
            wxCheckBox* day = Box(IDC_PERIOD_DAY_FIRST + d - 1);
            if (!day || !day->GetValue() || GetInstrumentInt(section, KeyN("Day", d), 0) != 1)
                continue;
            for (int m = 1; m <= 12; ++m) {
                wxCheckBox* month = Box(IDC_PERIOD_MONTH_FIRST + m - 1);
                if (!month || !month->GetValue() || GetInstrumentInt(section, KeyN("Month", m), 0) != 1)
                    continue;
                // The message names the other period. Both boxes are then cleared here and the
                // other period is left alone. SetValue sends no checkbox event, so this handler is
                // not entered again.
                ShowMessageBoxText(FormatLangIntegers(LoadLangString(335), {p}), LoadLangString(60199), this, 1);
                day->SetValue(false);
                month->SetValue(false);
                // The day is now unticked, so its remaining months cannot clash; the search goes
                // on with the next day.
                break;
            }
        }
    }
}

// The map dialog is not modal, so this returns at once. The object is deleted here only if
// creation fails; once shown, it destroys itself on OK or Cancel.
void CPeriodDlg::OnMonthDayMap()
{
    auto* dlg = new CMonthDayDlg;
    if (!dlg->Create(this)) {
        delete dlg;
        return;
    }
    dlg->Show();
}

void CPeriodDlg::OnOK()
{
    const TimeBandConditions c = Conditions();
    {
        // The inner braces end the batch's life before the dialog is destroyed.
        CInstrumentBatch batch;
        for (int j = 1; j <= 8; ++j) {
            if (CTimeFieldCtrl* time = m_aSwitchTime[j - 1]) {
                CString hour = IntToString(time->GetHour());
                CString minute = IntToString(time->GetMinute());
                // Values keep the two-digit form of the "00" default, so 7 is stored as "07".
                PadLeftWithZeros(hour, 2);
                PadLeftWithZeros(minute, 2);
                batch.WriteString(m_strSection, KeyN("Hour ", j), hour);
                batch.WriteString(m_strSection, KeyN("Minute ", j), minute);
            }
            if (auto* band = FindControl<wxChoice>(this, IDC_PERIOD_BAND_FIRST + j - 1))
                batch.WriteInt(m_strSection, KeyN("Fascia ", j), band->GetSelection());
        }
        // A box missing from the template counts as unticked.
        auto state = [this](int id) { wxCheckBox* box = Box(id); return box && box->GetValue() ? 1 : 0; };
        // With a month map, days 1 to 7 and the months are not written, so boxes filled before the
        // map was edited cannot overwrite flags derived from it. Day8 depends only on its own
        // condition.
        if (!c.bMonthMap)
            for (int d = 1; d <= 7; ++d)
                batch.WriteInt(m_strSection, KeyN("Day", d), state(IDC_PERIOD_DAY_FIRST + d - 1));
        if (c.bEighthDay)
            batch.WriteInt(m_strSection, "Day8", state(IDC_PERIOD_DAY8));
        if (!c.bMonthMap)
            for (int m = 1; m <= 12; ++m)
                batch.WriteInt(m_strSection, KeyN("Month", m), state(IDC_PERIOD_MONTH_FIRST + m - 1));
    }
    EnableParentAndDestroy(this);
}

// ---- holidays ----

CHolidaysDlg::CHolidaysDlg() : m_nYear(wxDateTime::Now().GetYear())
{
    // Keys count from 1 and rows from 0, so Month_1 belongs to row 0. A missing entry reads as no
    // month and day 0.
    for (int i = 1; i <= TIME_BAND_HOLIDAYS; ++i) {
        m_anHolidayMonth[i - 1] = GetInstrumentInt("Holiday", KeyN("Month_", i), HOLIDAY_NO_MONTH);
        m_anHolidayDay[i - 1] = GetInstrumentInt("Holiday", KeyN("Day_", i), 0);
    }
    m_bEnable = GetInstrumentInt("Holiday", "Enable", 0);
    m_nHolidayPeriod = GetInstrumentInt("Holiday", "Period", 0);
}

wxChoice* CHolidaysDlg::MonthCombo(int row) const
{
    return FindControl<wxChoice>(const_cast<CHolidaysDlg*>(this), IDC_HOLIDAY_MONTH_FIRST + row);
}

wxChoice* CHolidaysDlg::DayCombo(int row) const
{
    return FindControl<wxChoice>(const_cast<CHolidaysDlg*>(this), IDC_HOLIDAY_DAY_FIRST + row);
}

// TRUE copies controls to members, FALSE members to controls. Days are not handled here:
// FillDayCombo and OnDayChange keep m_anHolidayDay current.
void CHolidaysDlg::UpdateData(BOOL save)
{
    auto* enable = FindControl<wxCheckBox>(this, IDC_HOLIDAYS_ENABLE);
    auto* period = FindControl<wxChoice>(this, IDC_HOLIDAYS_PERIOD);
    for (int r = 0; r < TIME_BAND_HOLIDAYS; ++r) {
        wxChoice* month = MonthCombo(r);
        if (!month)
            continue;
        if (save)
            m_anHolidayMonth[r] = month->GetSelection();
        else
            month->SetSelection(m_anHolidayMonth[r] >= 0 && m_anHolidayMonth[r] < static_cast<int>(month->GetCount())
                    ? m_anHolidayMonth[r] : HOLIDAY_NO_MONTH);
    }
    if (enable) {
        if (save)
            m_bEnable = enable->GetValue() ? 1 : 0;
        else
            enable->SetValue(m_bEnable != 0);
    }
    // The period list is filled only after the rows: reading it while it is
    // still empty would lose the stored period.
    if (m_bMonthMap && period && period->GetCount() > 0) {
        if (save)
            m_nHolidayPeriod = period->GetSelection();
        else
            period->SetSelection(m_nHolidayPeriod >= 0 && m_nHolidayPeriod <= 10 ? m_nHolidayPeriod : wxNOT_FOUND);
    }
}

bool CHolidaysDlg::OnInitDialog()
{
    // Needed before the first UpdateData, which tests it to decide whether the period takes part.
    m_bMonthMap = Conditions().bMonthMap;
    // Stored months outside the list show as none.
    for (int& month : m_anHolidayMonth)
        if (month < 0 || month > HOLIDAY_NO_MONTH)
            month = HOLIDAY_NO_MONTH;
    // The months must be in their lists before FillDayCombo runs, because it reads the month back
    // from the control.
    UpdateData(FALSE);
    CenterOnParentWindow(this);
    for (int r = 0; r < TIME_BAND_HOLIDAYS; ++r)
        FillDayCombo(r);
    // Applies the stored Enable state. If that is off, the rows are cleared in memory at once,
    // though the file changes only on OK.
    OnEnable();
    DisableParentWindow(this);
    if (wxWindow* enable = FindControlWindow(this, IDC_HOLIDAYS_ENABLE))
        enable->SetFocus();
    if (m_bMonthMap) {
        ShowControl(IDC_HOLIDAYS_PERIOD, true);
        ShowControl(IDC_HOLIDAYS_PERIOD_LABEL, true);
        if (auto* period = FindControl<wxChoice>(this, IDC_HOLIDAYS_PERIOD)) {
            period->Clear();
            for (int p = 0; p <= 10; ++p)
                period->Append(wxString::Format("%d", p));
            period->SetSelection(m_nHolidayPeriod >= 0 && m_nHolidayPeriod <= 10 ? m_nHolidayPeriod : wxNOT_FOUND);
        }
        Layout();
    }
    for (int r = 0; r < TIME_BAND_HOLIDAYS; ++r) {
        Bind(wxEVT_CHOICE, [this, r](wxCommandEvent&) { FillDayCombo(r); }, IDC_HOLIDAY_MONTH_FIRST + r);
        Bind(wxEVT_CHOICE, [this, r](wxCommandEvent&) { OnDayChange(r); }, IDC_HOLIDAY_DAY_FIRST + r);
    }
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnEnable(); }, IDC_HOLIDAYS_ENABLE);
    return true;
}

// Rebuilds a row's day list for its selected month and fits the kept day to it. Entry 0 is "--",
// so the index equals the day.
void CHolidaysDlg::FillDayCombo(int nRow)
{
    wxChoice* month = MonthCombo(nRow);
    wxChoice* day = DayCombo(nRow);
    if (!month || !day)
        return;
    m_anHolidayMonth[nRow] = month->GetSelection();
    const int days = HolidayMonthDays(m_anHolidayMonth[nRow], m_nYear);
    day->Clear();
    day->Append("--");
    for (int d = 1; d <= days; ++d)
        day->Append(wxString::Format("%02d", d));
    int value = m_anHolidayDay[nRow];
    // Moving from a 31-day to a 30-day month turns day 31 into 30. The reduced value is stored
    // back, so returning to the longer month does not restore 31.
    if (value > days)
        value = days;
    if (value < 0)
        value = 0;
    // A real month may not have day 0, so picking a month in an empty row selects day 1.
    if (value == 0 && m_anHolidayMonth[nRow] != HOLIDAY_NO_MONTH)
        value = 1;
    m_anHolidayDay[nRow] = value;
    day->SetSelection(value);
}

void CHolidaysDlg::OnDayChange(int nRow)
{
    wxChoice* day = DayCombo(nRow);
    if (!day)
        return;
    m_anHolidayDay[nRow] = day->GetSelection();
    // Choosing "--" empties the whole row, so day 0 is not left beside a real month.
    if (m_anHolidayDay[nRow] == 0) {
        m_anHolidayMonth[nRow] = HOLIDAY_NO_MONTH;
        if (wxChoice* month = MonthCombo(nRow))
            month->SetSelection(HOLIDAY_NO_MONTH);
    }
}

// Reads the checkbox first, then enables or disables the rows. Switching off also wipes them, so
// ticking the box again brings back empty rows, not the earlier dates; only Cancel keeps the
// stored ones.
void CHolidaysDlg::OnEnable()
{
    UpdateData(TRUE);
    const bool enabled = m_bEnable != 0;
    for (int r = 0; r < TIME_BAND_HOLIDAYS; ++r) {
        wxChoice* month = MonthCombo(r);
        wxChoice* day = DayCombo(r);
        if (!enabled) {
            m_anHolidayDay[r] = 0;
            m_anHolidayMonth[r] = HOLIDAY_NO_MONTH;
            if (day)
                day->SetSelection(0);
            if (month)
                month->SetSelection(HOLIDAY_NO_MONTH);
        }
        if (day)
            day->Enable(enabled);
        if (month)
            month->Enable(enabled);
    }
    if (m_bMonthMap) {
        if (wxWindow* period = FindControlWindow(this, IDC_HOLIDAYS_PERIOD))
            period->Enable(enabled);
        if (wxWindow* label = FindControlWindow(this, IDC_HOLIDAYS_PERIOD_LABEL))
            label->Enable(enabled);
    }
}

void CHolidaysDlg::OnOK()
{
    // Fetches the enable state, months and period from the controls; the days are already in their
    // array.
    UpdateData(TRUE);
    {
        CInstrumentBatch batch;
        batch.WriteInt("Holiday", "Enable", m_bEnable);
        for (int i = 1; i <= TIME_BAND_HOLIDAYS; ++i) {
            batch.WriteInt("Holiday", KeyN("Month_", i), m_anHolidayMonth[i - 1]);
            batch.WriteInt("Holiday", KeyN("Day_", i), m_anHolidayDay[i - 1]);
        }
        if (m_bMonthMap)
            batch.WriteInt("Holiday", "Period", m_nHolidayPeriod);
    }
    EnableParentAndDestroy(this);
}

// ---- month/day map ----

wxChoice* CMonthDayDlg::Cell(int k) const
{
    return FindControl<wxChoice>(const_cast<CMonthDayDlg*>(this), IDC_MONTH_DAY_CELL_FIRST + k);
}

bool CMonthDayDlg::OnInitDialog()
{
    CenterOnParentWindow(this);
    // A missing map is read as all '0' characters. The loop indexes every cell, so the edited map
    // must hold at least MONTH_DAY_CELLS characters.
    const CString map =
        MonthDayMapForEditing(GetInstrumentString(m_strSection, "Setup Month_Day", CString('0', MONTH_DAY_CELLS)));
    for (int k = 0; k < MONTH_DAY_CELLS; ++k) {
        wxChoice* cell = Cell(k);
        if (!cell)
            continue;
        cell->Clear();
        // Eleven entries, 0 to 10, match what PeriodChar is given on OK; MonthDayCellItem turns a
        // stored character into such an index.
        for (int item = 0; item <= 10; ++item)
            cell->Append(wxString::Format("%d", item));
        cell->SetSelection(MonthDayCellItem(map[k]));
    }
    DisableParentWindow(this);
    return true;
}

void CMonthDayDlg::OnOK()
{
    CString map;
    for (int k = 0; k < MONTH_DAY_CELLS; ++k) {
        wxChoice* cell = Cell(k);
        const int item = cell ? cell->GetSelection() : 0;
        // Each cell adds its character even when the control is missing or has no selection (-1),
        // both counting as 0. Skipping one would shift every later cell.
        map += PeriodChar(item >= 0 && item <= 10 ? item : 0);
    }
    WriteInstrumentString(m_strSection, "Setup Month_Day", map);
    WritePeriodFlagsFromMap(map);
    EnableParentAndDestroy(this);
}
