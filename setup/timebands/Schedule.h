#pragma once
// The calendar schedule of tariff time bands: a list of days, each either a
// schedule start (a profile of 15 switch times that applies from that date
// to the next start) or a holiday (the one holiday profile applies). The
// list comes from the instrument's day records, from schedule files (".tb")
// or from the schedule dialog, and goes out as "WD1"/"WD9" command lines.
#include <memory>
#include <vector>

#include "platform/CString.h"
#include "platform/Types.h"

constexpr int SCHEDULE_ENTRIES = 15;
constexpr int SCHEDULE_BANDS = 5;
constexpr int SCHEDULE_MAX_STARTS = 120;
constexpr int SCHEDULE_MAX_HOLIDAYS = 20;
constexpr int DAY_KIND_START = 2;
constexpr int DAY_KIND_HOLIDAY = 4;

// Calendar fields of a date or a time; a field a form does not carry is 0.
struct ScheduleStamp {
    int wYear = 0;
    int wMonth = 0;
    int wDay = 0;
    int wHour = 0;
    int wMinute = 0;
};
// The current UTC date (hour and minute 0).
ScheduleStamp CurrentUtcDate();

struct ScheduleColor {
    unsigned char r, g, b;
    bool operator==(const ScheduleColor& o) const { return r == o.r && g == o.g && b == o.b; }
};

struct ScheduleEntry {
    ScheduleEntry();
    ScheduleStamp m_stTime; // hour and minute count
    int m_nBand = 0;        // 1..5; 0: the switch time is not used

    // White for 0 (and for any band outside 0..5), then red, green, yellow,
    // cyan and magenta for bands 1..5.
    ScheduleColor GetBandColor() const;
    BOOL IsSameTime(const ScheduleEntry& other) const;
    BOOL IsCleared() const { return m_stTime.wHour == 0 && m_stTime.wMinute == 0 && m_nBand == 0; }
    void Clear();
};

struct ScheduleDay {
    explicit ScheduleDay(int n = SCHEDULE_ENTRIES);

    ScheduleStamp m_stDate; // month and day count; the year is the one it was made in
    std::vector<ScheduleEntry> m_pEntries;
    int m_nEntries;
    int m_nKind = 0;

    BOOL IsScheduleStart() const { return m_nKind == DAY_KIND_START; }
    BOOL IsHoliday() const { return m_nKind == DAY_KIND_HOLIDAY; }
    // Used entries in rising time order from entry 1, then only cleared ones.
    BOOL IsWellFormed() const;
    void TruncateAfterValidEntries();
    BOOL HasSameEntries(const ScheduleDay& other) const;

private:
    int ValidRunLength() const;
};

using ScheduleDayPtr = std::shared_ptr<ScheduleDay>;

// A new day from the instrument's day text ("MMDD" and 8-digit entries), or
// nullptr for "0000" and texts shorter than four characters.
ScheduleDayPtr ParseScheduleDayText(const CString& text);

// Number of days of a month (February has 29), 0 outside 1..12.
int ScheduleMonthDays(int month);

// The list. Days are shared: an older dialog's rows may still show days the
// list has dropped.
class CScheduleDayArray : public std::vector<ScheduleDayPtr> {
public:
    // Rebuilds the list from the schedule read (line 0: the holiday read,
    // then one line per day record). FALSE with fewer than two lines. Error
    // answers among the day records are skipped and counted in *errorLines.
    BOOL LoadReceivedLines(const std::vector<CString>* lines, int* errorLines = nullptr);
    // Appends the days of a schedule file; FALSE when it cannot be opened.
    // Lines with a date, time or band out of range are not loaded; their
    // number goes to *skippedLines.
    BOOL ReadFile(const char* path, int* pHolidayOption, int* skippedLines = nullptr);
    // Writes the list (CR LF line ends); FALSE when the file cannot be written.
    BOOL WriteFile(const char* path, int holidayOption) const;
    // Appends the command lines of the whole schedule. FALSE (with *error
    // set and nothing appended) when the list holds more schedule starts or
    // holidays than the instrument keeps.
    BOOL BuildSendCommands(std::vector<CString>* out, int holidayOption, CString* error = nullptr) const;
    void DeleteAll() { clear(); }
    // Position of the day in the list, or -1.
    int IndexOf(const ScheduleDay* day) const;
};

// The program's one schedule.
extern CScheduleDayArray g_aScheduleDays;

// The texts the schedule shows: "  dd/MM" of a holiday line, "dd/MM" or
// "dd/MM (H)" of a day's first column, "HH:mm" of an entry.
CString HolidayLineText(const ScheduleDay& day);
CString DayColumnText(const ScheduleDay& day);
CString EntryColumnText(const ScheduleEntry& entry);
