#pragma once
// The month calendar of the schedule dialog: the days of one range (a
// schedule start up to the next one, or a single holiday) draw their day
// number in red.
#include "platform/ui/CalendarCtrl.h"
#include "setup/timebands/Schedule.h"

class CScheduleCalendarCtrl : public CCalendarCtrl {
public:
    CScheduleCalendarCtrl();

    // Lights from..to (to not included; only its month and day count) and
    // shows the month of `from`.
    void SetHighlight(const ScheduleStamp& from, const ScheduleStamp& to);
    // From the date to 30 December (31 December is the excluded end).
    void HighlightToYearEnd(const ScheduleStamp& from);
    void HighlightDay(const ScheduleStamp& day);
    // Nothing lit; the current month shown.
    void ResetHighlight();

    void FillMonth(const wxDateTime& date, int nDay) override;

    ScheduleStamp m_stFrom;
    ScheduleStamp m_stTo;
};

// The calendar's date of a schedule date (its year, month and day).
wxDateTime ScheduleStampToDate(const ScheduleStamp& stamp);
