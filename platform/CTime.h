/*
 * Represents points in time and the distances between them as signed 64-bit seconds. Subtracting
 * two CTime values gives a CTimeSpan, and adding a span to a time gives a time again. Calendar
 * fields are worked out on request and not stored, so arithmetic and comparison touch one number
 * only.
 */
#pragma once
// 64-bit calendar time in local time, with the operations of the time class
// the program was written against. Dates after 2038 work.
#include <cstdint>

#include "platform/CString.h"

class CTimeSpan {
public:
    CTimeSpan() = default;
    explicit CTimeSpan(std::int64_t seconds) : m_sec(seconds) {}
    // The cast comes first so that the whole sum runs in 64 bits. 1 day, 2 hours, 3 minutes and 4
    // seconds become 26 hours, 1563 minutes and 93784 seconds.
    CTimeSpan(long days, int hours, int minutes, int seconds)
        : m_sec(((static_cast<std::int64_t>(days) * 24 + hours) * 60 + minutes) * 60 + seconds) {}
    std::int64_t GetTotalSeconds() const { return m_sec; }
    std::int64_t GetTotalMinutes() const { return m_sec / 60; }
    std::int64_t GetTotalHours() const { return m_sec / 3600; }
    std::int64_t GetDays() const { return m_sec / 86400; }
    // The part left over after whole days: 93784 seconds hold 26 hours, so this gives 2. Division
    // truncates toward zero, so a span of -90 seconds has -1 minutes and -30 seconds.
    int GetHours() const { return static_cast<int>((m_sec / 3600) % 24); }
    int GetMinutes() const { return static_cast<int>((m_sec / 60) % 60); }
    int GetSeconds() const { return static_cast<int>(m_sec % 60); }
    friend bool operator==(CTimeSpan a, CTimeSpan b) { return a.m_sec == b.m_sec; }
    friend bool operator<(CTimeSpan a, CTimeSpan b) { return a.m_sec < b.m_sec; }

private:
    std::int64_t m_sec = 0;
};

class CTime {
public:
    CTime() = default;
    explicit CTime(std::int64_t t) : m_t(t) {}
    // Local time; -1 for DST means "let the system decide". Invalid fields
    // are normalised the way mktime does (31 February becomes 3 March).
    CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);

    static CTime GetCurrentTime();

    std::int64_t GetTime() const { return m_t; }
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 = Sunday

    // strftime format, in the "C" locale.
    CString Format(const char* fmt) const;

    // Adds elapsed seconds, not calendar days: one day added across a daylight-saving change
    // shifts the local hour.
    CTime& operator+=(CTimeSpan s) { m_t += s.GetTotalSeconds(); return *this; }
    CTime& operator-=(CTimeSpan s) { m_t -= s.GetTotalSeconds(); return *this; }
    friend CTime operator+(CTime t, CTimeSpan s) { return CTime(t.m_t + s.GetTotalSeconds()); }
    friend CTime operator-(CTime t, CTimeSpan s) { return CTime(t.m_t - s.GetTotalSeconds()); }
    friend CTimeSpan operator-(CTime a, CTime b) { return CTimeSpan(a.m_t - b.m_t); }
    friend bool operator==(CTime a, CTime b) { return a.m_t == b.m_t; }
    friend bool operator!=(CTime a, CTime b) { return a.m_t != b.m_t; }
    friend bool operator<(CTime a, CTime b) { return a.m_t < b.m_t; }
    friend bool operator<=(CTime a, CTime b) { return a.m_t <= b.m_t; }
    friend bool operator>(CTime a, CTime b) { return a.m_t > b.m_t; }
    friend bool operator>=(CTime a, CTime b) { return a.m_t >= b.m_t; }

private:
    struct tm* Local(struct tm* out) const;
    // Seconds since 1970-01-01 00:00 UTC.
    std::int64_t m_t = 0;
};
