/*
 * Converts dates and times between numeric fields, CTime moments, edit texts and settings entries.
 * Most formatters work on plain fields and repair them first, through RollOverMonthEnd or
 * NormalizeTime, while the instrument-order functions rearrange a finished text by the formats set
 * in g_pInstrument. Comparison of two moments passes both dates through NormalizeDate, so its
 * result can depend on today's date when a field is invalid.
 */
#include "instrument/DateTimeText.h"

#include <cstdio>

#include "state/Instrument.h"
#include "instrument/ValueFormat.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"

namespace {

CString TwoDigits(int value)
{
    CString text = IntToString(value);
    PadLeftWithZeros(text, 2);
    return text;
}

// Reads up to three integers separated by `sep`; returns how many were read.
// Integer conversions do not depend on the locale.
int ReadThree(const CString& text, char sep, int* a, int* b, int* c)
{
    // The placeholders at indexes 2 and 5 take the separator, so '/' gives "%d/%d/%d". Fields that
    // are not reached keep the values the caller set.
    char fmt[] = "%d?%d?%d";
    fmt[2] = fmt[5] = sep;
    int n = std::sscanf(text.c_str(), fmt, a, b, c);
    // sscanf gives a negative EOF for an empty text, which counts here as no field read.
    return n < 0 ? 0 : n;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Step one of every field filter: printable characters other than digits
// are refused (the blank is not among them).
bool HasPrintableNonDigit(const CString& text)
{
    // The range '!' to '~' leaves out blanks, control characters and bytes above ASCII, so those
    // do not empty the field at this step.
    for (char c : text.str())
        if (c >= '!' && c <= '~' && !IsDigit(c))
            return true;
    return false;
}

// A text of one or two characters must be a digit in [lo1, '9'] or two
// digits whose value is in [lo2, hi2] (or `extra`); others stay as they are.
void FilterField(CString& text, char lo1, int lo2, int hi2, int extra = -1)
{
    if (HasPrintableNonDigit(text)) {
        text.Empty();
        return;
    }
    bool ok = true;
    if (text.GetLength() == 1) {
        // A single digit may be the start of a longer entry, so only its lower limit matters: "0"
        // is refused for a day but kept for an hour.
        ok = text[0] >= lo1 && text[0] <= '9';
    } else if (text.GetLength() == 2) {
        ok = IsDigit(text[0]) && IsDigit(text[1]);
        if (ok) {
            int v = (text[0] - '0') * 10 + (text[1] - '0');
            ok = (v >= lo2 && v <= hi2) || v == extra;
        }
    }
    if (!ok)
        text.Empty();
}

} // namespace

CString FormatDateDMY(const CTime* time, char separator, int year)
{
    if (!time)
        return CString();
    // Only the default -1 takes the last two digits of the time's year. A year passed in is
    // printed as given, and %02d is a minimum width, so it should already have two digits.
    int y = year == -1 ? time->GetYear() % 100 : year;
    return FormatC("%02d%c%02d%c%02d", time->GetDay(), separator, time->GetMonth(), separator, y);
}

CString FormatTimeHMS(const CTime* time, char separator)
{
    if (!time)
        return CString();
    return FormatC("%02d%c%02d%c%02d", time->GetHour(), separator, time->GetMinute(), separator,
                   time->GetSecond());
}

void RollOverMonthEnd(int year, int& month, int& day)
{
    // Day one past the end of months 1..11 (index 0 unused).
    static const int kPastEnd[] = {0, 32, 29, 32, 31, 32, 31, 32, 32, 31, 32, 31};
    // This also keeps the table index within 1..11. December is left out, so the year never has to
    // change.
    if (month < 1 || month > 11)
        return;
    int pastEnd = kPastEnd[month];
    // Two-digit and full years of this century give the same answer, since 2000 is divisible by 4:
    // both 24 and 2024 make 30 the day past February.
    if (month == 2 && year % 4 == 0)
        pastEnd = 30;
    // Only the exact day past the end rolls over: 31 April becomes 1 May, while 32 April stays as
    // it is.
    if (day == pastEnd) {
        day = 1;
        ++month;
    }
}

CString FormatDateFields(int year, int month, int day, char separator)
{
    RollOverMonthEnd(year, month, day);
    return TwoDigits(day) + separator + TwoDigits(month) + separator + TwoDigits(year);
}

CString FormatTimeFields(int hour, int minute, int second, char separator)
{
    // The fields are this function's own copies, so a repair shows in the text but not in the
    // caller's values.
    NormalizeTime(hour, minute, second);
    return TwoDigits(hour) + separator + TwoDigits(minute) + separator + TwoDigits(second);
}

int NormalizeDate(int& year, int& month, int& day)
{
    return NormalizeDate(year, month, day, CTime::GetCurrentTime());
}

int NormalizeDate(int& year, int& month, int& day, const CTime& now)
{
    // This must come before the day check below: 32 January becomes 1 February here, but would
    // otherwise get today's day.
    RollOverMonthEnd(year, month, day);
    int replaced = -1;
    int nowYear = now.GetYear();
    if (nowYear < 2000) {
        if (year < 0 || year > 99) {
            replaced = year;
            year = nowYear % 100;
        }
        // While the clock is before 2000, the years 0 to 69 are refused too, so an accepted year
        // ends up in 1970..1999.
        if (year < 70) {
            replaced = year;
            year = nowYear % 100;
        }
        year += 1900;
    } else {
        // The year is expected with two digits: 24 becomes 2024, while 2024 itself is out of range
        // and gives way to the current year.
        if (year < 0 || year > 37) {
            replaced = year;
            year = nowYear % 100;
        }
        year += 2000;
    }
    // Month and day are checked separately, so an invalid day takes today's day while a valid
    // month stays.
    if (month < 1 || month > 12)
        month = now.GetMonth();
    if (day < 1 || day > 31)
        day = now.GetDay();
    return replaced;
}

BOOL NormalizeTime(int& hour, int& minute, int& second)
{
    BOOL changed = FALSE;
    if (hour < 0 || hour > 23) {
        hour = 0;
        changed = TRUE;
    }
    if (minute < 0 || minute > 59) {
        minute = 0;
        changed = TRUE;
    }
    if (second < 0 || second > 59) {
        second = 0;
        changed = TRUE;
    }
    return changed;
}

CString FormatMinutesAsDuration(unsigned int minutes)
{
    CString text;
    unsigned long rest = minutes;
    // Parts that are zero are left out: 1505 minutes give 1 day, 1 hour and 5 minutes, and 1445
    // give 1 day and 5 minutes. The remainder is taken only when a unit occurs, as rest is
    // otherwise already smaller than that unit.
    unsigned long days = rest / 1440;
    if (days > 0) {
        text += FormatC("%ld", static_cast<long>(days)) + LoadLangString(60035);
        rest %= 1440;
    }
    unsigned long hours = rest / 60;
    if (hours > 0) {
        text += FormatC("%ld", static_cast<long>(hours)) + LoadLangString(60036);
        rest %= 60;
    }
    if (rest > 0)
        text += FormatC("%ld", static_cast<long>(rest)) + LoadLangString(60037);
    if (text.IsEmpty())
        text = "---";
    return text;
}

void FilterHourText(CString& text) { FilterField(text, '0', 0, 23); }
// The value 60 passes the filter as the extra value, while 61 to 99 empty the text.
void FilterMinuteText(CString& text) { FilterField(text, '0', 0, 59, 60); }
void FilterSecondText(CString& text) { FilterField(text, '0', 0, 59, 60); }
void FilterDayText(CString& text) { FilterField(text, '1', 1, 31); }
void FilterMonthText(CString& text) { FilterField(text, '1', 1, 12); }
void FilterYearText(CString& text) { FilterField(text, '0', 0, 99); }

void WriteProfileTime(const CString& section, const CString& name, const CTime* time)
{
    if (!time)
        return;
    // The moment is split over two integer entries: 1700000000 seconds are stored as 25939 and
    // 61696, and 25939 * 65536 + 61696 gives the moment back.
    std::int64_t seconds = time->GetTime();
    WriteProfileInt(section, name + "TimeHi", static_cast<int>(seconds >> 16));
    WriteProfileInt(section, name + "TimeLo", static_cast<int>(seconds & 0xFFFF));
}

void ClearProfileTime(const CString& section, const CString& name)
{
    WriteProfileInt(section, name + "TimeHi", 0);
    WriteProfileInt(section, name + "TimeLo", 0);
}

void FormatDateForInstrument(CString& text, char separator)
{
    int day = 0, month = 0, year = 0;
    // An incomplete date is not reordered; only its slashes are exchanged for the separator.
    if (ReadThree(text, '/', &day, &month, &year) < 3) {
        text.Replace('/', separator);
        return;
    }
    if (!g_pInstrument)
        return;
    const char* fmt = "%02d%c%02d%c%02d";
    // With the separator '.', "5/3/24" becomes 05.03.24, 03.24.05 or 24.03.05 for formats 0, 1 and
    // 2. Any other format leaves the text alone.
    switch (g_pInstrument->m_nDateFormat) {
    case 0:
        text = FormatC(fmt, day, separator, month, separator, year);
        break;
    case 1:
        text = FormatC(fmt, month, separator, year, separator, day);
        break;
    case 2:
        text = FormatC(fmt, year, separator, month, separator, day);
        break;
    default:
        break;
    }
}

void DateFromInstrumentOrder(CString& text)
{
    int day = 0, month = 0, year = 0;
    // Without an instrument the text is taken as day first. Fields that cannot be read stay 0, so
    // an empty text comes out as "00/00/00".
    switch (g_pInstrument ? g_pInstrument->m_nDateFormat : 0) {
    case 0:
        ReadThree(text, '/', &day, &month, &year);
        break;
    case 1:
        ReadThree(text, '/', &month, &year, &day);
        break;
    case 2:
        ReadThree(text, '/', &year, &month, &day);
        break;
    default:
        break;
    }
    text = FormatC("%02d/%02d/%02d", day, month, year);
}

void FormatTimeForInstrument(CString& text, char separator)
{
    int hour = 0, minute = 0, second = 0;
    if (ReadThree(text, ':', &hour, &minute, &second) < 3 || !g_pInstrument)
        return;
    switch (g_pInstrument->m_nTimeFormat) {
    case 0:
        text = FormatC("%02d%c%02d%c%02d%s", hour, separator, minute, separator, second, "  ");
        break;
    case 1: {
        // Midnight and noon both show 12: hour 0 becomes 12 AM, hour 12 stays 12 with PM, and hour
        // 13 becomes 01 PM.
        const char* suffix = "AM";
        if (hour >= 12) {
            suffix = "PM";
            if (hour > 12)
                hour -= 12;
        }
        if (hour == 0)
            hour = 12;
        text = FormatC("%02d%c%02d%c%02d%c%s", hour, separator, minute, separator, second, ' ', suffix);
        break;
    }
    default:
        break;
    }
}

BOOL IsDateTimeBefore(const CString& year1, const CString& month1, const CString& day1, const CString& hour1,
                      const CString& minute1, const CString& second1, const CString& year2, const CString& month2,
                      const CString& day2, const CString& hour2, const CString& minute2, const CString& second2)
{
    int y1 = AtoiC(year1), mo1 = AtoiC(month1), d1 = AtoiC(day1);
    int y2 = AtoiC(year2), mo2 = AtoiC(month2), d2 = AtoiC(day2);
    // CTime takes full years, so the two-digit years are widened first. Invalid date fields
    // silently become today's, as the returned year is ignored.
    NormalizeDate(y1, mo1, d1);
    NormalizeDate(y2, mo2, d2);
    CTime first(y1, mo1, d1, AtoiC(hour1), AtoiC(minute1), AtoiC(second1));
    CTime second(y2, mo2, d2, AtoiC(hour2), AtoiC(minute2), AtoiC(second2));
    return first < second ? TRUE : FALSE;
}
