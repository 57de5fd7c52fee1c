#pragma once
// Dates and times as two-digit fields with the user's separators (callers
// pass them in), repair of out-of-range dates and times, input filters of
// the single date and time fields, the instrument's own date order and
// 12/24-hour texts, and moments kept in the settings file.
#include "platform/CString.h"
#include "platform/CTime.h"
#include "platform/Types.h"

// Day, month and two-digit year ("%02d" each); year -1 takes the time's own.
CString FormatDateDMY(const CTime* time, char separator, int year = -1);
CString FormatTimeHMS(const CTime* time, char separator);

// A day one past the end of months 1..11 becomes the first of the next month
// (February: 30 in years divisible by 4, else 29). December is left alone.
void RollOverMonthEnd(int year, int& month, int& day);
CString FormatDateFields(int year, int month, int day, char separator);
CString FormatTimeFields(int hour, int minute, int second, char separator);

// Makes the year four digits (two-digit years 00..37 are 2000..2037) and
// replaces an invalid year, month or day by today's. Returns the year value
// that was replaced, or -1 when the year was accepted.
int NormalizeDate(int& year, int& month, int& day);
// The same against a given "today" (tests).
int NormalizeDate(int& year, int& month, int& day, const CTime& now);
// Out-of-range fields become 0; TRUE when any did.
BOOL NormalizeTime(int& hour, int& minute, int& second);

// Days, hours and minutes in words; "---" for 0.
CString FormatMinutesAsDuration(unsigned int minutes);

// Filters of what the user types into one field: the text is emptied when it
// cannot be (the start of) a valid field.
void FilterHourText(CString& text);
void FilterMinuteText(CString& text);
void FilterSecondText(CString& text);
void FilterDayText(CString& text);
void FilterMonthText(CString& text);
void FilterYearText(CString& text);

// A moment in the program's settings file as <name>TimeHi (seconds >> 16)
// and <name>TimeLo (low 16 bits). 64-bit seconds: later than 2038 is fine.
void WriteProfileTime(const CString& section, const CString& name, const CTime* time);
void ClearProfileTime(const CString& section, const CString& name);

// Day/month/year text in the instrument's date order (g_pInstrument).
void FormatDateForInstrument(CString& text, char separator);
// Text in the instrument's date order back to "DD/MM/YY".
void DateFromInstrumentOrder(CString& text);
// hour:minute:second text in the instrument's 24- or 12-hour form.
void FormatTimeForInstrument(CString& text, char separator);

// TRUE when the first moment (texts of year, month, day, hour, minute,
// second) is strictly earlier than the second.
BOOL IsDateTimeBefore(const CString& year1, const CString& month1, const CString& day1, const CString& hour1,
                      const CString& minute1, const CString& second1, const CString& year2, const CString& month2,
                      const CString& day2, const CString& hour2, const CString& minute2, const CString& second2);
