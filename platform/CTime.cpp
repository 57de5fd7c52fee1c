/*
 * Converts between stored seconds and calendar fields in the system's local time zone. The getters
 * and Format each convert afresh through Local into a buffer of their own, so no broken-down time
 * is shared.
 */
#include "platform/CTime.h"

#include <ctime>

#include "platform/CLocale.h"

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst)
{
    struct tm tm {};
    // struct tm counts years from 1900 and months from 0.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = dst;
    m_t = static_cast<std::int64_t>(mktime(&tm));
}

CTime CTime::GetCurrentTime()
{
    return CTime(static_cast<std::int64_t>(time(nullptr)));
}

struct tm* CTime::Local(struct tm* out) const
{
    time_t t = static_cast<time_t>(m_t);
    // A time that cannot be converted reads as zeroed fields: year 1900, month 1, day 0.
    if (!localtime_r(&t, out))
        *out = {};
    return out;
}

int CTime::GetYear() const { struct tm tm; return Local(&tm)->tm_year + 1900; }
int CTime::GetMonth() const { struct tm tm; return Local(&tm)->tm_mon + 1; }
int CTime::GetDay() const { struct tm tm; return Local(&tm)->tm_mday; }
int CTime::GetHour() const { struct tm tm; return Local(&tm)->tm_hour; }
int CTime::GetMinute() const { struct tm tm; return Local(&tm)->tm_min; }
int CTime::GetSecond() const { struct tm tm; return Local(&tm)->tm_sec; }
int CTime::GetDayOfWeek() const { struct tm tm; return Local(&tm)->tm_wday + 1; }

CString CTime::Format(const char* fmt) const
{
    if (!fmt || !*fmt)
        return CString();
    struct tm tm;
    Local(&tm);
    char buf[512];
    // Text that does not fit the buffer makes strftime_l return 0, which gives an empty string.
    size_t n = strftime_l(buf, sizeof buf, fmt, &tm, CLocaleHandle());
    return CString(std::string(buf, n));
}
