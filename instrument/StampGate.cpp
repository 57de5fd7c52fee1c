/*
 * Turns raw record fields in hex, packed or decimal form into checked stamps and writes those as
 * text. The Pass functions decode their input and hand it to Pass, which applies IsPossible;
 * records marked empty by zeros skip that check. A refused record adds to one shared counter,
 * which TakeLeftOut reads and clears. The Put functions write without a terminating zero and
 * return the position after the last character, so calls can be chained and the length is a
 * pointer difference.
 */
#include "instrument/StampGate.h"

#include <cstring>

#include "state/MainFrameState.h"
#include "platform/HexDigit.h"

namespace {

unsigned long long g_nLeftOut = 0;

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The month must already be 1 to 12, as it indexes the table; callers test it first.
int DaysOfMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Two-digit years count from 2000, as the instruments record them.
int FullYear(int year) { return year < 100 ? 2000 + year : year; }

char* PutTwo(char* to, int value)
{
    // Only the last two digits are written: 123 gives "23".
    to[0] = static_cast<char>('0' + value / 10 % 10);
    to[1] = static_cast<char>('0' + value % 10);
    return to + 2;
}

// "%02d" of a year 0 to 9999.
char* PutYear(char* to, int year)
{
    if (year < 100)
        return PutTwo(to, year);
    char digits[4];
    int n = 0;
    // Digits come out lowest first, so they are buffered and then written backwards. Four places
    // are enough up to year 9999.
    for (int v = year; v > 0; v /= 10)
        digits[n++] = static_cast<char>('0' + v % 10);
    while (n > 0)
        *to++ = digits[--n];
    return to;
}

} // namespace

bool StampGate::IsPossible(const StampFields& f)
{
    if (f.year < 0 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1 || f.hour < 0 || f.hour > 23
        || f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 59)
        return false;
    // Reached only with a valid month. Year 0 counts as 2000, a leap year, so 29 February passes
    // for it.
    return f.day <= DaysOfMonth(FullYear(f.year), f.month);
}

std::optional<GatedStamp> StampGate::Pass(const StampFields& fields)
{
    if (!IsPossible(fields)) {
        CountLeftOut();
        return std::nullopt;
    }
    return GatedStamp(fields);
}

// The text must hold yearDigits + 10 characters, since no length is passed in. "180A1F" at the
// start reads as year 24, month 10, day 31.
std::optional<GatedStamp> StampGate::PassHex(const char* text, int yearDigits)
{
    const int length = yearDigits + 10;
    int v[6] = {};
    for (int i = 0; i < length; ++i) {
        const int d = HexDigitValue(text[i]);
        if (d < 0) {
            CountLeftOut();
            return std::nullopt;
        }
        // With a two-digit year, characters 0 and 1 go to field 0, 2 and 3 to field 1, and so on.
        const int field = i < yearDigits ? 0 : 1 + (i - yearDigits) / 2;
        v[field] = v[field] * 16 + d;
    }
    const StampFields fields {v[0], v[1], v[2], v[3], v[4], v[5]};
    // Must come before Pass, which would refuse month 0 and count the empty record as left out.
    if (std::string_view(text, static_cast<size_t>(length)).find_first_not_of('0') == std::string_view::npos)
        return GatedStamp(fields);
    // Two hex digits reach 255. Without this test "64", which is 100, would pass as the full year
    // 100.
    if (yearDigits == 2 && fields.year > 99) {
        CountLeftOut();
        return std::nullopt;
    }
    return Pass(fields);
}

std::optional<GatedStamp> StampGate::PassPackedDate(std::string_view packed, int hour, int minute, int second)
{
    int value = 0;
    bool digits = packed.size() == 4;
    for (size_t i = 0; digits && i < 4; ++i) {
        const int d = HexDigitValue(packed[i]);
        digits = d >= 0;
        value = value * 16 + d;
    }
    if (!digits) {
        CountLeftOut();
        return std::nullopt;
    }
    // Month and day 0 would fail in Pass, so the stamp is made directly, with the time as given.
    if (value == 0)
        return GatedStamp(StampFields {0, 0, 0, hour, minute, second});
    const int year = value >> 11;
    int day = value & 0x7FF;
    int month = 1;
    // Takes off whole months until the day fits. For C03D the year is 24 and the day 61: less 31
    // and 29 leaves 1, so 1 March 2024.
    while (month <= 12 && day > DaysOfMonth(2000 + year, month)) {
        day -= DaysOfMonth(2000 + year, month);
        ++month;
    }
    // A day number beyond the year's end runs past December, and day 0 with a nonzero year is no
    // date either.
    if (month > 12 || day < 1) {
        CountLeftOut();
        return std::nullopt;
    }
    return Pass(StampFields {year, month, day, hour, minute, second});
}

std::optional<GatedStamp> StampGate::PassDecimalPairs(std::string_view text, int yearAt, int monthAt, int dayAt,
                                                      int hourAt, int minuteAt, int secondAt)
{
    int v[6];
    const int at[6] = {yearAt, monthAt, dayAt, hourAt, minuteAt, secondAt};
    for (int i = 0; i < 6; ++i) {
        const size_t from = static_cast<size_t>(at[i]);
        // The offset is tested before the characters are read. One bad pair refuses the whole
        // record, which is counted once.
        if (at[i] < 0 || from + 2 > text.size() || text[from] < '0' || text[from] > '9' || text[from + 1] < '0'
            || text[from + 1] > '9') {
            CountLeftOut();
            return std::nullopt;
        }
        v[i] = (text[from] - '0') * 10 + (text[from + 1] - '0');
    }
    return Pass(StampFields {v[0], v[1], v[2], v[3], v[4], v[5]});
}

void StampGate::CountLeftOut(unsigned long long records) { g_nLeftOut += records; }

int StampGate::TakeLeftOut()
{
    const unsigned long long n = g_nLeftOut;
    g_nLeftOut = 0;
    // The count is capped to fit an int; the counter has already been cleared, so an excess is not
    // kept for the next call.
    return n > 2147483647ULL ? 2147483647 : static_cast<int>(n);
}

GatedStamp GatedStamp::Plus(unsigned long long seconds) const
{
    if (seconds == 0)
        return *this;
    StampFields f = m_fields;
    // Each unit passes its overflow to the next. 31/12/23 23:59:50 plus 15 seconds gives 65
    // seconds, then minute 60, hour 24 and one day, ending at 01/01/24 00:00:05.
    const unsigned long long s = static_cast<unsigned long long>(f.second) + seconds;
    f.second = static_cast<int>(s % 60);
    const unsigned long long m = static_cast<unsigned long long>(f.minute) + s / 60;
    f.minute = static_cast<int>(m % 60);
    const unsigned long long h = static_cast<unsigned long long>(f.hour) + m / 60;
    f.hour = static_cast<int>(h % 24);
    unsigned long long days = h / 24;
    // An empty record's stamp (month 0) has no calendar to walk.
    while (days > 0 && f.month >= 1) {
        const int inMonth = DaysOfMonth(FullYear(f.year), f.month);
        if (static_cast<unsigned long long>(f.day) + days <= static_cast<unsigned long long>(inMonth)) {
            f.day += static_cast<int>(days);
            break;
        }
        // The + 1 is the step from the month's last day to the first of the next.
        days -= static_cast<unsigned long long>(inMonth - f.day + 1);
        f.day = 1;
        if (++f.month > 12) {
            f.month = 1;
            // A two-digit year stays two digits.
            f.year = f.year < 100 ? (f.year + 1) % 100 : f.year + 1;
            // The year stops at 9999, while month and day still move on.
            if (f.year > 9999)
                f.year = 9999;
        }
    }
    return GatedStamp(f);
}

StampStyle StampStyle::Frame()
{
    StampStyle style;
    // Without a main frame the default separators stay.
    if (CMainFrameState* frame = GetMainFrame()) {
        style.date = frame->m_chDateSep;
        style.time = frame->m_chTimeSep;
    }
    return style;
}

char* PutStampDate(char* to, const GatedStamp& stamp, StampStyle style)
{
    const StampFields& f = stamp.Fields();
    to = PutTwo(to, f.day);
    *to++ = style.date;
    to = PutTwo(to, f.month);
    *to++ = style.date;
    // A four-digit year is kept unless the style shortens it: 2024 becomes "24".
    return style.twoDigitYear ? PutTwo(to, f.year % 100) : PutYear(to, f.year);
}

char* PutStampTime(char* to, const GatedStamp& stamp, StampStyle style)
{
    const StampFields& f = stamp.Fields();
    to = PutTwo(to, f.hour);
    *to++ = style.time;
    to = PutTwo(to, f.minute);
    *to++ = style.time;
    return PutTwo(to, f.second);
}

char* PutStampDateTime(char* to, const GatedStamp& stamp, StampStyle style)
{
    to = PutStampDate(to, stamp, style);
    *to++ = '\t';
    return PutStampTime(to, stamp, style);
}

void AppendStampDateTime(std::string& out, const GatedStamp& stamp, StampStyle style)
{
    char text[kStampTextMax];
    // The length comes from the returned end position, as the buffer has no terminating zero.
    out.append(text, static_cast<size_t>(PutStampDateTime(text, stamp, style) - text));
}

CString StampDateText(const GatedStamp& stamp, StampStyle style)
{
    char text[kStampTextMax];
    return CString(std::string(text, static_cast<size_t>(PutStampDate(text, stamp, style) - text)));
}

CString StampTimeText(const GatedStamp& stamp, StampStyle style)
{
    char text[kStampTextMax];
    return CString(std::string(text, static_cast<size_t>(PutStampTime(text, stamp, style) - text)));
}
