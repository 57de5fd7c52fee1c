/*
 * Lets the user view, edit, load, save and send the schedule held in g_aScheduleDays. The grid
 * rows and that list share the same day objects, so an edit in place reaches both, while adding
 * and deleting must be done on each. Selecting a row copies its day into the controls and lights
 * its range; GetDayFromControls goes the other way for the add and modify buttons. A send fills
 * the caller's line array and raises the caller's flag, after which a timer moves the gauge and
 * watches the flag fall.
 */
#include "setup/timebands/ui/ScheduleDlg.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

#include "platform/Profile.h"
#include "platform/ui/LangFileDialog.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/TimeFieldCtrl.h"
#include "setup/timebands/ui/ScheduleCalendarCtrl.h"
#include "state/MainFrameState.h"

namespace {

constexpr int kTimerId = 1;
const char kConfigFile[] = "tbconfig.ini";
const char kFilter[] = "Timebands Files(*.tb)|*.tb|All Files(*.*)|*.*||";

// Puts `ctrl` where the template's placeholder <id> stands and gives it the id.
void ReplaceWith(wxWindow* dlg, int id, wxWindow* ctrl)
{
    // Without a placeholder the control keeps its own id and place, and lookups by `id` will not
    // find it.
    wxWindow* placeholder = FindControlWindow(dlg, id);
    if (!placeholder)
        return;
    // The old window gives up the id first, so that two windows never carry it at once.
    placeholder->SetId(wxID_ANY);
    ctrl->SetId(id);
    // The placeholder gives the room the template plans; a control that needs
    // more (the calendar with its year field and all its weeks) keeps it.
    wxSize room = ctrl->GetSize();
    if (placeholder->GetMinSize().IsFullySpecified())
        room.IncTo(placeholder->GetMinSize());
    ctrl->SetMinSize(room);
    // The sizer must be given the new control before the old one is destroyed, or it would be left
    // holding a window that is gone.
    if (wxSizer* sizer = placeholder->GetContainingSizer())
        sizer->Replace(placeholder, ctrl, true);
    placeholder->Destroy();
}

} // namespace

// ---- message box ----

bool CScheduleMessageDlg::OnInitDialog()
{
    SetTitle(wxString());
    SetControlText(IDC_SCHEDULE_MESSAGE_TEXT, FromLatin1(m_strText));
    // The labels change but the ids do not: both "Yes" and "OK" of the two-button forms come back
    // as IDOK. The one-button form shows only IDCANCEL, so its result tells the caller nothing.
    if (m_nButtons == 1) {
        SetControlText(IDOK, "Yes");
        SetControlText(IDCANCEL, "No");
    } else if (m_nButtons == 2) {
        SetControlText(IDOK, "OK");
        SetControlText(IDCANCEL, "Cancel");
    } else {
        ShowControl(IDOK, false);
        SetControlText(IDCANCEL, "OK");
    }
    Layout();
    Fit();
    CenterOnParentWindow(this);
    return true;
}

// ---- day list ----

CScheduleListCtrl::CScheduleListCtrl(wxWindow* parent, int id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxSize(720, 200), wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL)
{
    // Column 0 is the date and column n is entry n, which OnGetItemText and OnGetItemColumnAttr
    // rely on.
    InsertColumn(0, "Schedule", wxLIST_FORMAT_LEFT, 80);
    for (int n = 1; n <= SCHEDULE_ENTRIES; ++n)
        InsertColumn(n, wxString::Format("P %d", n), wxLIST_FORMAT_LEFT, 44);
}

// Must follow each change of m_rows. The list is virtual and asks for texts by row number, up to
// the count set here.
void CScheduleListCtrl::SetRowCount()
{
    SetItemCount(static_cast<long>(m_rows.size()));
    Refresh();
}

wxString CScheduleListCtrl::OnGetItemText(long item, long column) const
{
    if (item < 0 || item >= static_cast<long>(m_rows.size()))
        return wxString();
    const ScheduleDay& day = *m_rows[static_cast<size_t>(item)];
    if (column == 0)
        return FromLatin1(DayColumnText(day));
    // Column n reads entry index n - 1. A day with fewer entries than the grid has columns leaves
    // the rest blank.
    if (column >= 1 && column <= day.m_nEntries)
        return FromLatin1(EntryColumnText(day.m_pEntries[static_cast<size_t>(column - 1)]));
    return wxString();
}

wxItemAttr* CScheduleListCtrl::OnGetItemColumnAttr(long item, long column) const
{
    // The list receives a pointer to this member, so the attribute must outlive the call. It is
    // reset each time, so a cell without an entry does not take the colour of the cell drawn
    // before.
    m_attr = wxItemAttr(*wxBLACK, *wxWHITE, wxNullFont);
    if (item >= 0 && item < static_cast<long>(m_rows.size()) && column >= 1) {
        const ScheduleDay& day = *m_rows[static_cast<size_t>(item)];
        if (column <= day.m_nEntries) {
            const ScheduleColor c = day.m_pEntries[static_cast<size_t>(column - 1)].GetBandColor();
            m_attr.SetBackgroundColour(wxColour(c.r, c.g, c.b));
        }
    }
    return &m_attr;
}

// ---- dialog ----

CScheduleDlg::CScheduleDlg(const CStringArray* lines, CStringArray* sendLines, int* sendFlag)
    : m_pastrSendLines(sendLines), m_pnSendFlag(sendFlag), m_nPickerYear(CurrentUtcDate().wYear),
      m_timer(this, kTimerId)
{
    // The received lines are copied, but the send lines and the send flag stay the caller's, so
    // these two must outlive the dialog.
    if (lines)
        m_astrLines = *lines;
}

CScheduleDlg::~CScheduleDlg()
{
    RunPostNcDestroy();
}

void CScheduleDlg::PostNcDestroy()
{
    m_timer.Stop();
    // The frame's pointer is cleared only if it still names this dialog; one set for another
    // dialog stays.
    if (CMainFrameState* frame = GetMainFrame())
        if (frame->m_pScheduleDlg == this)
            frame->m_pScheduleDlg = nullptr;
}

void CScheduleDlg::CloseDialog()
{
    // A running send goes on without the dialog.
    m_timer.Stop();
    EnableParentAndDestroy(this);
}

bool CScheduleDlg::OnInitDialog()
{
    CenterOnParentWindow(this);
    DisableParentWindow(this);

    // The calendar and the day list must exist before FillLists runs, because it uses both without
    // a null check.
    m_calendar = new CScheduleCalendarCtrl;
    m_calendar->Create(this, wxID_ANY, wxPoint(8, 8));
    ReplaceWith(this, IDC_SCHEDULE_CALENDAR, m_calendar);
    m_progress = FindControl<wxGauge>(this, IDC_SCHEDULE_PROGRESS);
    m_holidays = FindControl<wxListBox>(this, IDC_SCHEDULE_HOLIDAYS);
    m_date = CTimeFieldCtrl::ReplacePlaceholder(this, IDC_SCHEDULE_DATE, CTimeFieldCtrl::DAY_MONTH);
    if (m_date) {
        const ScheduleStamp today = CurrentUtcDate();
        m_date->SetDayMonth(today.wDay, today.wMonth);
    }
    for (int n = 1; n <= SCHEDULE_ENTRIES; ++n) {
        m_times[n - 1] = CTimeFieldCtrl::ReplacePlaceholder(this, IDC_SCHEDULE_TIME_FIRST + n - 1,
            CTimeFieldCtrl::HOUR_MINUTE_24);
        if (m_times[n - 1]) {
            // All times start at 00:00 and disabled, and only the first band box is open. Choosing
            // a band opens its time and the next box, so entries are filled from the front.
            m_times[n - 1]->SetTime(0, 0);
            m_times[n - 1]->Enable(false);
        }
    }
    m_nBandCount = SCHEDULE_BANDS;
    for (int n = 1; n <= SCHEDULE_ENTRIES; ++n) {
        auto* band = FindControl<wxChoice>(this, IDC_SCHEDULE_BAND_FIRST + n - 1);
        if (!band)
            continue;
        // Item 0 (not used) comes with the template.
        while (band->GetCount() > 1)
            band->Delete(band->GetCount() - 1);
        if (band->GetCount() == 0)
            band->Append("-");
        for (int b = 1; b <= m_nBandCount; ++b)
            band->Append(wxString::Format("%d", b));
        band->SetSelection(0);
        band->Enable(n == 1);
        Bind(wxEVT_CHOICE, [this, n](wxCommandEvent&) { OnBandSelChange(IDC_SCHEDULE_BAND_FIRST + n - 1); },
            IDC_SCHEDULE_BAND_FIRST + n - 1);
    }
    m_list = new CScheduleListCtrl(this, wxID_ANY);
    ReplaceWith(this, IDC_SCHEDULE_LIST, m_list);
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &CScheduleDlg::OnItemSelected, this);

    g_aScheduleDays.LoadReceivedLines(&m_astrLines, &m_nErrorLines);
    BOOL option = FALSE;
    if (!m_astrLines.empty()) {
        const CString& line0 = m_astrLines[0];
        const int first = line0.Find(',');
        const int second = first < 0 ? -1 : line0.Find(',', first + 1);
        const CString field = first < 0 ? CString() : (second < 0 ? line0.Mid(first + 1) : line0.Mid(first + 1, second - first - 1));
        option = field != "0";
    }
    SetHolidayOption(option);
    FillLists();

    const std::pair<int, void (CScheduleDlg::*)()> buttons[] = {
        {IDC_SCHEDULE_ADD_START, &CScheduleDlg::OnAddScheduleStart},
        {IDC_SCHEDULE_ADD_HOLIDAY, &CScheduleDlg::OnAddHoliday},
        {IDC_SCHEDULE_MODIFY, &CScheduleDlg::OnModifyDay},
        {IDC_SCHEDULE_DELETE, &CScheduleDlg::OnDeleteDay},
        {IDC_SCHEDULE_CLEAR, &CScheduleDlg::OnClearAll},
        {IDC_SCHEDULE_LOAD, &CScheduleDlg::OnLoad},
        {IDC_SCHEDULE_SAVE, &CScheduleDlg::OnSave},
        {IDC_SCHEDULE_SEND, &CScheduleDlg::OnSend},
    };
    // The handler pointer is copied into each lambda, because the table and the loop variables are
    // gone by the time a button is pressed.
    for (const auto& [id, handler] : buttons)
        Bind(wxEVT_BUTTON, [this, handler = handler](wxCommandEvent&) { (this->*handler)(); }, id);
    Bind(wxEVT_TIMER, &CScheduleDlg::OnTimer, this, kTimerId);
    Layout();
    Fit();
    CenterOnParentWindow(this);

    if (m_nErrorLines > 0) {
        // Days the read missed would be deleted by a send of this schedule.
        const CString warning = FormatC("%d schedule records could not be read from the instrument. The schedule "
                                        "shown is incomplete: sending it would delete those days.",
            m_nErrorLines);
        // The box opens from the event loop once initialisation has returned. The text is captured
        // by value because the local is gone by then.
        CallAfter([this, warning] { AskUser(warning, 0); });
    }
    return true;
}

BOOL CScheduleDlg::HolidayOption() const
{
    auto* box = FindControl<wxCheckBox>(const_cast<CScheduleDlg*>(this), IDC_SCHEDULE_HOLIDAY_OPTION);
    // A template without the check box reads as option off.
    return box && box->GetValue() ? TRUE : FALSE;
}

void CScheduleDlg::SetHolidayOption(BOOL on)
{
    if (auto* box = FindControl<wxCheckBox>(this, IDC_SCHEDULE_HOLIDAY_OPTION))
        box->SetValue(on != 0);
}

int CScheduleDlg::AskUser(const CString& text, int buttons)
{
    CScheduleMessageDlg dlg(this);
    dlg.m_strText = text;
    dlg.m_nButtons = buttons;
    return dlg.DoModal();
}

// Adds to the grid only. The caller puts the same pointer into g_aScheduleDays, unless the day
// comes from there.
void CScheduleDlg::AddDayRow(const ScheduleDayPtr& day)
{
    m_list->m_rows.push_back(day);
    m_list->SetRowCount();
}

void CScheduleDlg::FillLists()
{
    if (m_holidays)
        m_holidays->Clear();
    m_list->m_rows.clear();
    m_list->SetRowCount();
    // Each pass replaces the calendar range of the one before, so what stays lit is the range
    // SelectRow sets at the end, or the last one if the grid is empty.
    for (const ScheduleDayPtr& day : g_aScheduleDays) {
        AddDayRow(day);
        if (day->IsHoliday()) {
            if (m_holidays)
                m_holidays->Append(FromLatin1(HolidayLineText(*day)));
            m_calendar->HighlightDay(day->m_stDate);
        } else {
            m_calendar->HighlightToYearEnd(day->m_stDate);
        }
    }
    if (!m_list->m_rows.empty())
        SelectRow(0);
}

int CScheduleDlg::GetSelectedRow() const
{
    // Gives -1 when no row is selected; callers check for that.
    return static_cast<int>(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void CScheduleDlg::SelectRow(int row)
{
    if (row < 0 || row >= static_cast<int>(m_list->m_rows.size()))
        return;
    m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_list->EnsureVisible(row);
    // Shown directly and not left to the selection event, which a row that is already selected may
    // not raise.
    ShowRowRange(row);
}

void CScheduleDlg::OnItemSelected(wxListEvent& event)
{
    ShowRowRange(static_cast<int>(event.GetIndex()));
}

void CScheduleDlg::ShowRowRange(int row)
{
    if (row < 0 || row >= static_cast<int>(m_list->m_rows.size()))
        return;
    const ScheduleDay& day = *m_list->m_rows[static_cast<size_t>(row)];
    ShowDay(day);
    if (day.IsHoliday()) {
        m_calendar->HighlightDay(day.m_stDate);
        return;
    }
    // Holidays between two starts do not end the first one's range. With start 01/03, holiday
    // 25/04 and start 01/06, row 0 lights 1 March to 31 May. The last start runs on to the year
    // end.
    for (size_t next = static_cast<size_t>(row) + 1; next < m_list->m_rows.size(); ++next)
        if (!m_list->m_rows[next]->IsHoliday()) {
            m_calendar->SetHighlight(day.m_stDate, m_list->m_rows[next]->m_stDate);
            return;
        }
    m_calendar->HighlightToYearEnd(day.m_stDate);
}

void CScheduleDlg::EnableEntry(int entry, bool time, bool band)
{
    // `entry` counts from 1 to 15, as the grid columns do, while the array and the control ids
    // count from the first one.
    if (CTimeFieldCtrl* picker = m_times[entry - 1])
        picker->Enable(time);
    if (wxWindow* box = FindControlWindow(this, IDC_SCHEDULE_BAND_FIRST + entry - 1))
        box->Enable(band);
}

int CScheduleDlg::BandOf(int entry) const
{
    auto* box = FindControl<wxChoice>(const_cast<CScheduleDlg*>(this), IDC_SCHEDULE_BAND_FIRST + entry - 1);
    // A box without a selection reports a negative index, which counts as band 0, not used.
    const int band = box ? box->GetSelection() : 0;
    return band < 0 ? 0 : band;
}

void CScheduleDlg::ShowDay(const ScheduleDay& day)
{
    // The date field shows only day and month, so the year is kept aside and put back by
    // GetDayFromControls.
    m_nPickerYear = day.m_stDate.wYear;
    if (m_date)
        m_date->SetDayMonth(day.m_stDate.wDay, day.m_stDate.wMonth);
    for (int n = 1; n <= SCHEDULE_ENTRIES && n <= day.m_nEntries; ++n) {
        const ScheduleEntry& entry = day.m_pEntries[static_cast<size_t>(n - 1)];
        if (m_times[n - 1])
            m_times[n - 1]->SetTime(entry.m_stTime.wHour, entry.m_stTime.wMinute);
        // A band with no item in the box shows as no selection, which BandOf later reads as 0.
        if (auto* box = FindControl<wxChoice>(this, IDC_SCHEDULE_BAND_FIRST + n - 1))
            box->SetSelection(entry.m_nBand >= 0 && entry.m_nBand <= m_nBandCount ? entry.m_nBand : wxNOT_FOUND);
        // An unused entry opens its band box only when the entry before it is used. Bands 1, 3, 0,
        // 0 leave entries 1 and 2 open, entry 3 with its band only, and entry 4 closed. The test
        // for n == 1 comes first so that index n - 2 is never negative.
        if (entry.m_nBand == 0) {
            const bool previousUsed = n == 1 || day.m_pEntries[static_cast<size_t>(n - 2)].m_nBand != 0;
            EnableEntry(n, false, previousUsed);
        } else {
            EnableEntry(n, true, true);
        }
    }
}

void CScheduleDlg::OnBandSelChange(int id)
{
    const int k = id - IDC_SCHEDULE_BAND_FIRST + 1;
    if (k < 1 || k > SCHEDULE_ENTRIES)
        return;
    // A used entry opens its own time and the next band box; the last entry has no next one.
    if (BandOf(k) != 0) {
        if (m_times[k - 1])
            m_times[k - 1]->Enable(true);
        if (k < SCHEDULE_ENTRIES)
            if (wxWindow* next = FindControlWindow(this, IDC_SCHEDULE_BAND_FIRST + k))
                next->Enable(true);
        return;
    }
    if (m_times[k - 1])
        m_times[k - 1]->Enable(false);
    // Setting a band to 0 also clears the bands after it, so no gap can form. The disabled time
    // fields keep their old values, which GetDayFromControls still reads.
    for (int n = k + 1; n <= SCHEDULE_ENTRIES; ++n) {
        if (auto* box = FindControl<wxChoice>(this, IDC_SCHEDULE_BAND_FIRST + n - 1))
            box->SetSelection(0);
        EnableEntry(n, false, false);
    }
}

ScheduleDayPtr CScheduleDlg::GetDayFromControls() const
{
    // The kind stays 0 here. The add handlers set it, and OnModifyDay keeps that of the edited
    // day.
    auto day = std::make_shared<ScheduleDay>(SCHEDULE_ENTRIES);
    day->m_stDate.wYear = m_nPickerYear;
    if (m_date) {
        day->m_stDate.wMonth = m_date->GetMonth();
        day->m_stDate.wDay = m_date->GetDay();
    }
    for (int n = 1; n <= SCHEDULE_ENTRIES; ++n) {
        ScheduleEntry& entry = day->m_pEntries[static_cast<size_t>(n - 1)];
        if (m_times[n - 1]) {
            entry.m_stTime.wHour = m_times[n - 1]->GetHour();
            entry.m_stTime.wMinute = m_times[n - 1]->GetMinute();
        }
        entry.m_nBand = BandOf(n);
    }
    return day;
}

BOOL CScheduleDlg::CheckNewScheduleStart(ScheduleDay& day) const
{
    // May change the caller's day. A time left in an entry with band 0 means the entry is not
    // cleared, so the day is not well formed and is cut back.
    if (!day.IsWellFormed())
        day.TruncateAfterValidEntries();
    int position = 0;
    const ScheduleDay* last = nullptr;
    for (size_t i = 0; i < g_aScheduleDays.size(); ++i)
        if (!g_aScheduleDays[i]->IsHoliday()) {
            last = g_aScheduleDays[i].get();
            position = static_cast<int>(i) + 1;
        }
    // The first schedule start is accepted with any date.
    if (!last)
        return TRUE;
    if (position > SCHEDULE_MAX_STARTS)
        return FALSE;
    const ScheduleStamp& l = last->m_stDate;
    const ScheduleStamp& d = day.m_stDate;
    if (l.wYear > d.wYear || (l.wYear == d.wYear && l.wMonth > d.wMonth) || (l.wMonth == d.wMonth && l.wDay >= d.wDay))
        return FALSE;
    return TRUE;
}

void CScheduleDlg::OnAddScheduleStart()
{
    ScheduleDayPtr day = GetDayFromControls();
    // A refused start reaches neither the grid nor the list, and no message is shown.
    if (!CheckNewScheduleStart(*day))
        return;
    day->m_nKind = DAY_KIND_START;
    AddDayRow(day);
    g_aScheduleDays.push_back(day);
    m_calendar->HighlightToYearEnd(day->m_stDate);
    m_calendar->AddMarkedDate(ScheduleStampToDate(day->m_stDate), "Schedule start", TRUE);
}

void CScheduleDlg::OnAddHoliday()
{
    if (m_holidays && m_holidays->GetCount() >= static_cast<unsigned>(SCHEDULE_MAX_HOLIDAYS)) {
        AskUser("The maximum number of holidays allowed is 20.", 0);
        return;
    }
    ScheduleDayPtr day = GetDayFromControls();
    // A holiday carries no switch times of its own. Comparing these cleared entries with those of
    // the holidays already listed finds any holiday that has switch times.
    for (ScheduleEntry& entry : day->m_pEntries)
        entry.Clear();
    day->m_nKind = DAY_KIND_HOLIDAY;
    const ScheduleDay* duplicate = nullptr;
    const ScheduleDay* conflict = nullptr;
    for (const ScheduleDayPtr& h : g_aScheduleDays) {
        if (!h->IsHoliday())
            continue;
        // The year is left out, so 25/12 added in another year is still a duplicate.
        if (!duplicate && h->m_stDate.wDay == day->m_stDate.wDay && h->m_stDate.wMonth == day->m_stDate.wMonth)
            duplicate = h.get();
        // A conflict ends the search and is reported ahead of a duplicate, even if one was found
        // first.
        if (!h->HasSameEntries(*day)) {
            conflict = h.get();
            break;
        }
    }
    auto selectRowOf = [this](const ScheduleDay* target) {
        for (size_t r = 0; r < m_list->m_rows.size(); ++r)
            if (m_list->m_rows[r].get() == target) {
                SelectRow(static_cast<int>(r));
                break;
            }
        m_list->SetFocus();
    };
    if (conflict) {
        selectRowOf(conflict);
        AskUser("The specified entry Schedule is invalid!\n For holidays, only one Schedule can be defined.", 0);
        return;
    }
    if (duplicate) {
        selectRowOf(duplicate);
        AskUser("The specified entry already exist!", 0);
        return;
    }
    AddDayRow(day);
    g_aScheduleDays.push_back(day);
    m_calendar->HighlightDay(day->m_stDate);
    if (m_holidays)
        m_holidays->Append(FromLatin1(HolidayLineText(*day)));
    m_calendar->AddMarkedDate(ScheduleStampToDate(day->m_stDate), "Holiday", TRUE);
}

void CScheduleDlg::OnModifyDay()
{
    const int row = GetSelectedRow();
    if (row < 0 || row >= static_cast<int>(m_list->m_rows.size()))
        return;
    ScheduleDayPtr edited = GetDayFromControls();
    if (!edited->IsWellFormed())
        edited->TruncateAfterValidEntries();
    ScheduleDay& target = *m_list->m_rows[static_cast<size_t>(row)];
    const int kind = target.m_nKind;
    // The contents are replaced and not the pointer, so g_aScheduleDays sees the edit too. The
    // kind is saved before and restored after, because the edited day's kind is 0.
    target = *edited;
    target.m_nKind = kind;
    m_list->Refresh();
}

void CScheduleDlg::OnDeleteDay()
{
    const int row = GetSelectedRow();
    if (row < 0 || row >= static_cast<int>(m_list->m_rows.size()))
        return;
    // This copy of the pointer keeps the day alive after both containers drop it; its date and
    // text are still needed below.
    ScheduleDayPtr day = m_list->m_rows[static_cast<size_t>(row)];
    m_list->m_rows.erase(m_list->m_rows.begin() + row);
    // The selection is taken off before the row count shrinks; otherwise the day that moves up
    // would appear selected.
    m_list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    m_list->SetRowCount();
    // The list may already have dropped a day the grid still shows; the index is then -1 and only
    // the grid changes.
    const int index = g_aScheduleDays.IndexOf(day.get());
    m_calendar->RemoveMarkedDate(ScheduleStampToDate(day->m_stDate));
    m_calendar->ResetHighlight();
    if (index >= 0)
        g_aScheduleDays.erase(g_aScheduleDays.begin() + index);
    if (day->IsHoliday() && m_holidays) {
        const int line = m_holidays->FindString(FromLatin1(HolidayLineText(*day)), true);
        if (line != wxNOT_FOUND)
            m_holidays->Delete(static_cast<unsigned>(line));
    }
}

void CScheduleDlg::OnClearAll()
{
    if (g_aScheduleDays.empty())
        return;
    if (AskUser("Clear all data ?", 1) != IDOK)
        return;
    // The list is emptied before FillLists, which then builds an empty grid from it.
    g_aScheduleDays.clear();
    m_calendar->ResetHighlight();
    m_calendar->ClearMarkedDates();
    FillLists();
    if (m_holidays)
        m_holidays->Clear();
}

wxString CScheduleDlg::FileDialogStart() const
{
    const CString stored = GetPrivateProfileString("FILE", "PATH", "", kConfigFile).Left(450);
    if (stored.IsEmpty())
        return "Timebands.tb";
    wxFileName path(FromLatin1(stored));
    // The stored path is normally that of the last file chosen, so its folder is used:
    // "bands/may.tb" leads to "bands/Timebands.tb". A stored folder is taken as it is.
    const wxString folder = path.DirExists(FromLatin1(stored)) ? FromLatin1(stored) : path.GetPath();
    return folder.empty() ? wxString("Timebands.tb") : folder + "/Timebands.tb";
}

void CScheduleDlg::OnLoad()
{
    CLangFileDialog dlg(TRUE, "tb", "Timebands.tb", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, this);
    dlg.m_strFileText = ToLatin1(FileDialogStart());
    if (dlg.DoModal() != IDOK)
        return;
    WritePrivateProfileString("FILE", "PATH", dlg.GetPathName(), kConfigFile);
    LoadFile(dlg.GetPathName());
}

void CScheduleDlg::LoadFile(const CString& path)
{
    // Everything is emptied first because ReadFile appends. A file that cannot be opened therefore
    // leaves the grid and the list empty.
    m_list->m_rows.clear();
    m_list->SetRowCount();
    if (m_holidays)
        m_holidays->Clear();
    m_calendar->ClearMarkedDates();
    g_aScheduleDays.DeleteAll();
    int option = 0, skipped = 0;
    if (!g_aScheduleDays.ReadFile(path, &option, &skipped)) {
        AskUser("Unable to open file!", 0);
        return;
    }
    SetHolidayOption(option);
    for (const ScheduleDayPtr& day : g_aScheduleDays) {
        AddDayRow(day);
        if (day->IsHoliday()) {
            if (m_holidays)
                m_holidays->Append(FromLatin1(HolidayLineText(*day)));
            m_calendar->HighlightDay(day->m_stDate);
            m_calendar->AddMarkedDate(ScheduleStampToDate(day->m_stDate), "Holiday", TRUE);
        } else {
            m_calendar->HighlightToYearEnd(day->m_stDate);
            m_calendar->AddMarkedDate(ScheduleStampToDate(day->m_stDate), "Schedule start", TRUE);
        }
    }
    // Selecting the first row replaces the range left by the loop, while the marked dates stay.
    if (!m_list->m_rows.empty())
        SelectRow(0);
    if (skipped > 0)
        AskUser(FormatC("%d line(s) of the file were not loaded: a date, time or band was out of range.", skipped),
            0);
}

void CScheduleDlg::OnSave()
{
    CLangFileDialog dlg(FALSE, "tb", "Timebands.tb", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, this);
    dlg.m_strFileText = ToLatin1(FileDialogStart());
    if (dlg.DoModal() != IDOK)
        return;
    WritePrivateProfileString("FILE", "PATH", dlg.GetPathName(), kConfigFile);
    SaveFile(dlg.GetPathName());
}

void CScheduleDlg::SaveFile(const CString& path)
{
    if (!g_aScheduleDays.WriteFile(path, HolidayOption()))
        AskUser("Unable to open file!", 0);
    else
        AskUser(FormatC("Timeband records saved on: %s", path.c_str()), 0);
}

void CScheduleDlg::OnSend()
{
    // A flag of 1 means a send is under way; starting another would replace its lines halfway
    // through.
    if (!m_pastrSendLines || !m_pnSendFlag || *m_pnSendFlag == 1)
        return;
    CStringArray lines;
    CString error;
    // The commands go into a local array first, so a refused schedule leaves the caller's lines as
    // they were.
    if (!g_aScheduleDays.BuildSendCommands(&lines, HolidayOption(), &error)) {
        AskUser(error, 0);
        return;
    }
    if (lines.empty())
        return; // nothing to send: the engine is not started
    // Each send carries only its own lines.
    *m_pastrSendLines = lines;
    if (m_progress) {
        m_progress->SetRange(static_cast<int>(lines.size()));
        m_progress->SetValue(0);
    }
    m_nSendPos = 0;
    if (wxWindow* send = FindControlWindow(this, IDC_SCHEDULE_SEND))
        send->Enable(false);
    // The flag is raised only after the lines, the gauge range and the position are in place. The
    // timer is stopped when the dialog closes, not when the send ends.
    m_timer.Start(50);
    *m_pnSendFlag = 1;
}

void CScheduleDlg::SetSendProgress(int n)
{
    // Only stores the position; the gauge moves at the next timer tick.
    m_nSendPos = n;
}

void CScheduleDlg::OnSendFailed(int line, const CString& answer)
{
    // `line` counts from 0 and the message from 1. The line's text is added only if the index lies
    // within the lines sent.
    CString text = FormatC("The instrument refused schedule line %d", line + 1);
    if (m_pastrSendLines && line >= 0 && line < static_cast<int>(m_pastrSendLines->size()))
        text += " (" + (*m_pastrSendLines)[static_cast<size_t>(line)] + ")";
    text += " with \"" + answer + "\". The send has stopped.";
    // Not from inside the answer handling: the box waits for the user.
    CallAfter([this, text] { AskUser(text, 0); });
}

int CScheduleDlg::GetProgressPos() const
{
    return m_progress ? m_progress->GetValue() : 0;
}

void CScheduleDlg::OnTimer(wxTimerEvent&)
{
    // The position is held within the gauge's range, whatever SetSendProgress was given.
    if (m_progress)
        m_progress->SetValue(std::clamp(m_nSendPos, 0, m_progress->GetRange()));
    // Once the flag is back at 0 the button opens again for another send.
    if (m_pnSendFlag && *m_pnSendFlag == 0)
        if (wxWindow* send = FindControlWindow(this, IDC_SCHEDULE_SEND))
            send->Enable(true);
}
