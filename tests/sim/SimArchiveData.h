#pragma once
// The min/max archive the simulator serves: its description and the raw
// fields of record k, in the three block formats. Tests use it to know what
// the program must have written.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace korvane::sim {

enum class ArchiveFormat { None, Fixed, Streamed, Hvl };

// Start of the archive (15/06/2005 10:00:00) and its interval.
constexpr int kArchiveYear = 2005, kArchiveMonth = 6, kArchiveDay = 15, kArchiveHour = 10;
constexpr int kArchiveInterval = 15;
// Quantities of the fixed-width and streamed archives: voltage 0, current 4
// and the power factor 10; CT and VT ratio 1.
inline const char* ArchiveFlags() { return "100010000010"; }
constexpr int kArchiveQuantities = 3;
// The HVL 2400 records two readings (flags 0 and 1 of 152).
constexpr int kHvlColumns = 2;

// The description answer of the format. The KDX 9201 / 9200 from release
// 5.19, KDX 9300 and KDX 7110 group describe their archive by its twelve
// quantity flags alone, at positions 4 to 15 (flagsOnly).
inline std::string ArchiveDescription(ArchiveFormat format, bool flagsOnly = false)
{
    if (format == ArchiveFormat::Hvl)
        return "0" + std::string("11") + std::string(150, '0');
    if (flagsOnly)
        return std::string("0000") + ArchiveFlags();
    char text[64];
    std::snprintf(text, sizeof text, "0%02d%02d%02d%02d0000%s%04d%04d%04d", kArchiveYear % 100, kArchiveMonth,
                  kArchiveDay, kArchiveHour, ArchiveFlags(), 1, 1, kArchiveInterval);
    return text;
}

// Value c (0 .. 2 x quantities - 1) of record k as its digits: four of them
// (the power factor stays a valid one).
inline int ArchiveDigits(int k, int c)
{
    const int v = (k * 37 + c * 1013) % 10000;
    return c >= 4 ? v % 2000 : v;
}

// The stamp of record k of the streamed archive (and of the fixed-width
// one, whose records the program stamps): one interval after the start for
// the first. Fields: year, month, day, hour, minute.
inline std::tm ArchiveStamp(int k)
{
    std::tm t {};
    t.tm_year = kArchiveYear - 1900;
    t.tm_mon = kArchiveMonth - 1;
    t.tm_mday = kArchiveDay;
    t.tm_hour = kArchiveHour;
    t.tm_min = (k + 1) * kArchiveInterval;
    const std::time_t s = timegm(&t);
    std::tm out {};
    gmtime_r(&s, &out);
    return out;
}

// The stamp of record k of an HVL 2400 archive of n records: one record a
// day, at midnight, on the n days before the instrument's clock.
inline std::tm HvlArchiveStamp(int k, int records, long long clock)
{
    const long long midnight = clock - clock % 86400;
    const std::time_t at = static_cast<std::time_t>(midnight - static_cast<long long>(records - k) * 86400);
    std::tm out {};
    gmtime_r(&at, &out);
    return out;
}

// An HVL 2400 value of record k, field i, in hundredths of a volt: per
// column (the system and the first phase voltage) its minimum, mean and
// maximum over the interval, around the 230 V the instrument plays live.
// Multiples of 25 hundredths, so the readings are exact.
inline unsigned long long HvlValue(int k, int i)
{
    const int column = i / 3, part = i % 3;
    const int mean = 23000 + ((k * 7 + column * 3) % 12) * 25;
    const int value = part == 0 ? mean - 100 - (k % 4) * 25 : part == 1 ? mean : mean + 100 + (k % 3) * 25;
    return static_cast<unsigned long long>(value);
}

// The stream tokens of record k: the marker, ten head digits one by one
// (a block may end between any two), then the signed values.
inline std::vector<std::string> StreamedTokens(int k)
{
    const std::tm t = ArchiveStamp(k);
    char head[64];
    std::snprintf(head, sizeof head, "%02d%02d%02d%02d%02d", t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min);
    std::vector<std::string> tokens = {" XX"};
    for (int i = 0; i < 10; ++i)
        tokens.push_back(std::string(1, head[i]));
    for (int c = 0; c < 2 * kArchiveQuantities; ++c) {
        char value[8];
        std::snprintf(value, sizeof value, "%c%04d", (k + c) % 3 == 0 ? '-' : '+', ArchiveDigits(k, c));
        tokens.push_back(value);
    }
    return tokens;
}

} // namespace korvane::sim
