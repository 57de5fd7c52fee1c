#pragma once
// The one gate for the time stamps of downloaded records. Every writer of a
// dated row (the memory-file converters, the RAM download files, the
// min/max archive) takes the date and time it prints from here: a stamp
// passes only when it can be a date and time, and a record whose stamp
// cannot is counted as left out and gets no row. The stamp writers take a
// GatedStamp, which nothing but the gate makes; scripts/check-stamp-gate.sh
// keeps date texts out of the writers' own sources.
#include <optional>
#include <string>
#include <string_view>

#include "platform/CString.h"

// A record's date and time as the record gives them; the year as recorded
// (two digits, or four in the event records).
struct StampFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class GatedStamp {
public:
    const StampFields& Fields() const { return m_fields; }
    // The same moment `seconds` later, carried up to the year (a two-digit
    // year counts from 2000). Still a date and time.
    GatedStamp Plus(unsigned long long seconds) const;

private:
    friend class StampGate;
    explicit GatedStamp(const StampFields& fields) : m_fields(fields) {}
    StampFields m_fields;
};

class StampGate {
public:
    // Whether the fields can be a date and time (year 0 to 9999).
    static bool IsPossible(const StampFields& fields);
    // The stamp, or nothing when it cannot be a date and time; then the
    // record is counted as left out.
    static std::optional<GatedStamp> Pass(const StampFields& fields);
    // Twelve characters YYMMDDhhmmss, each pair two hex digits (with
    // yearDigits 4, fourteen: a four-digit year first). All "0" is a record
    // the instrument left empty and is written as it stands.
    static std::optional<GatedStamp> PassHex(const char* text, int yearDigits = 2);
    // A packed date (four hex digits: bits 15-11 the year from 2000, 10-0
    // the day of the year; 0000 an empty record) with the time given.
    static std::optional<GatedStamp> PassPackedDate(std::string_view packed, int hour, int minute, int second);
    // Twelve characters of two-digit decimal pairs at the given offsets.
    static std::optional<GatedStamp> PassDecimalPairs(std::string_view text, int yearAt, int monthAt, int dayAt,
                                                      int hourAt, int minuteAt, int secondAt);
    // A record left out for its stamp by a writer that checked it here
    // itself (a stamp shared by many rows).
    static void CountLeftOut(unsigned long long records = 1);
    // Records left out since the last take; the count starts again at 0.
    static int TakeLeftOut();
};

// How a stamp is written: the date and time separators. Frame() gives the
// user's (the main frame's, '/' and ':' without one); Plain() always '/'
// and ':', for the tables whose Part fixes them.
struct StampStyle {
    char date = '/';
    char time = ':';
    // A year recorded with four digits printed with its last two.
    bool twoDigitYear = false;
    static StampStyle Frame();
    static StampStyle Plain() { return StampStyle {}; }
};

// "DD/MM/YY": day and month two digits, the year "%02d" (four digits stay
// unless the style asks for two).
char* PutStampDate(char* to, const GatedStamp& stamp, StampStyle style);
// "hh:mm:ss", two digits each.
char* PutStampTime(char* to, const GatedStamp& stamp, StampStyle style);
// Date, a tab, time: 17 characters for a two-digit year.
char* PutStampDateTime(char* to, const GatedStamp& stamp, StampStyle style);
void AppendStampDateTime(std::string& out, const GatedStamp& stamp, StampStyle style);
CString StampDateText(const GatedStamp& stamp, StampStyle style);
CString StampTimeText(const GatedStamp& stamp, StampStyle style);
// Room a stamp's date and time take at most.
inline constexpr int kStampTextMax = 32;

