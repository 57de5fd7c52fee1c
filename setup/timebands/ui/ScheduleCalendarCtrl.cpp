/*
 * Paints one date range in red on the month calendar and moves the view to the month in which the
 * range starts. Each highlight call ends in SetHighlight, which stores the range and refills the
 * month. FillMonth then colours the cells from the stored range, so a later fill keeps the
 * colours.
 */
#include "setup/timebands/ui/ScheduleCalendarCtrl.h"

#include <algorithm>

wxDateTime ScheduleStampToDate(const ScheduleStamp& stamp)
{
    const int month = std::clamp(stamp.wMonth, 1, 12);
    const int year = stamp.wYear > 0 ? stamp.wYear : CurrentUtcDate().wYear;
    // The day is held to the month's real length, so 30 February 2023 becomes the 28th instead of
    // an invalid date.
    const int last = wxDateTime::GetNumberOfDays(static_cast<wxDateTime::Month>(month - 1), year);
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(std::clamp(stamp.wDay, 1, last)),
        static_cast<wxDateTime::Month>(month - 1), year);
}

CScheduleCalendarCtrl::CScheduleCalendarCtrl() : m_stFrom(CurrentUtcDate()), m_stTo(m_stFrom) {}

void CScheduleCalendarCtrl::SetHighlight(const ScheduleStamp& from, const ScheduleStamp& to)
{
    m_stFrom = from;
    m_stTo = to;
    wxDateTime date = ScheduleStampToDate(from);
    date.SetDay(1);
    ClampDate(date);
    m_dateShown = date;
    FillMonth(date, 1);
}

void CScheduleCalendarCtrl::HighlightToYearEnd(const ScheduleStamp& from)
{
    ScheduleStamp to = from;
    to.wMonth = 12;
    to.wDay = 31;
    SetHighlight(from, to);
}

void CScheduleCalendarCtrl::HighlightDay(const ScheduleStamp& day)
{
    ScheduleStamp to = day;
    to.wDay = day.wDay + 1; // no carry: the 31st ends at a 32nd
    SetHighlight(day, to);
}

void CScheduleCalendarCtrl::ResetHighlight()
{
    const ScheduleStamp now = CurrentUtcDate();
    SetHighlight(now, now);
}

void CScheduleCalendarCtrl::FillMonth(const wxDateTime& date, int nDay)
{
    // The base class fills the cells first. Equal dates, or an end earlier in the year than the
    // start, light nothing.
    CCalendarCtrl::FillMonth(date, nDay);
    for (CCalendarCell* cell : m_listCells) {
        const wxDateTime d = cell->GetDate();
        const int month = static_cast<int>(d.GetMonth()) + 1;
        const int day = d.GetDay();
        const bool afterStart = month > m_stFrom.wMonth || (month == m_stFrom.wMonth && day >= m_stFrom.wDay);
        const bool beforeEnd = month < m_stTo.wMonth || (month == m_stTo.wMonth && day < m_stTo.wDay);
        if (d.GetYear() == m_stFrom.wYear && afterStart && beforeEnd)
            cell->SetTextColor(wxColour(255, 0, 0));
    }
    Refresh(false);
}
