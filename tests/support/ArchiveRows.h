#pragma once
// What the program writes for record k of the simulator's min/max archive
// (tests/sim/SimArchiveData.h), by the rules of the archive file: the
// decimal point placed by the quantity's full scale (750 V: one decimal,
// 5 A: three), the power factor with three, dates day/month/year and times
// with seconds. Separators "/", ":" and ".".
#include <cstdio>
#include <string>
#include <vector>

#include "../sim/SimArchiveData.h"
#include "../sim/SimMemory.h"

namespace korvane::test {

inline std::string ArchiveDateText(const std::tm& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
    return text;
}

inline std::string ArchiveTimeText(const std::tm& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:00", t.tm_hour, t.tm_min);
    return text;
}

// The fields of record k's line (of an archive of n records), date and
// time first.
inline std::vector<std::string> ExpectedArchiveRow(korvane::sim::ArchiveFormat format, int k, int records,
                                                   const std::string& hvlSigns = "")
{
    using namespace korvane::sim;
    const std::tm t = format == ArchiveFormat::Hvl ? HvlArchiveStamp(k, records, kSimClockStart) : ArchiveStamp(k);
    std::vector<std::string> row = {ArchiveDateText(t), ArchiveTimeText(t)};
    char text[32];
    if (format == ArchiveFormat::Hvl) {
        for (int i = 0; i < 3 * kHvlColumns; ++i) {
            const unsigned long long hundredths = HvlValue(k, i);
            std::snprintf(text, sizeof text, "%03llu.%02llu ", hundredths / 100, hundredths % 100);
            const char sign = static_cast<size_t>(i / 3) < hvlSigns.size() && hvlSigns[static_cast<size_t>(i / 3)] == '1' ? '-' : '+';
            row.push_back(std::string(1, sign) + text);
        }
        return row;
    }
    const bool streamed = format == ArchiveFormat::Streamed;
    for (int c = 0; c < 2 * kArchiveQuantities; ++c) {
        const int v = ArchiveDigits(k, c);
        std::snprintf(text, sizeof text, "%04d", v);
        const std::string digits = text;
        std::string sign;
        if (streamed)
            sign = (k + c) % 3 == 0 ? "-" : "+";
        const std::string field = sign + digits;
        if (c < 2) // voltage, 750 V: one decimal
            row.push_back(field.substr(0, field.size() - 1) + "." + field.substr(field.size() - 1));
        else if (c < 4) // current, 5 A: three decimals
            row.push_back(field.substr(0, field.size() - 3) + "." + field.substr(field.size() - 3));
        else if (streamed) // power factor: two characters, the point, three
            row.push_back(field.substr(0, 2) + "." + field.substr(field.size() - 3));
        else // power factor in four characters
            row.push_back(v <= 1000 ? "+" + digits.substr(0, 1) + "." + digits.substr(1) : "-0." + digits.substr(1));
    }
    return row;
}

} // namespace korvane::test
