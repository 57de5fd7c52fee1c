#pragma once
// The RAM memory the simulator serves: energy records in the layout of the
// instrument's model, harmonics records and sample records. Tests use these
// functions to know what the instrument holds.
#include <cstdio>
#include <string>

namespace korvane::sim {

enum class EnergyLayout { TwoValue, Hvl7100, Family };

// Record i's time: 15-minute intervals from midnight of 1 February 2023.
inline int SimRamDay(int i) { return 1 + i / 96; }
inline int SimRamInterval(int i) { return i % 96; }

// Value field j (6 characters: a number of 5 characters, then the unit
// prefix) of energy record i: the energy of its quarter hour, always in k
// as the instrument records it. Quarters only, so every product is exact.
inline std::string SimEnergyField(int i, int j)
{
    char text[16];
    std::snprintf(text, sizeof text, "%05.2f%c", ((i * 7 + j * 13) % 399) * 0.25, 'k');
    return text;
}

inline int SimEnergyValueCount(EnergyLayout layout) { return layout == EnergyLayout::TwoValue ? 2 : 8; }

// The record's fields after its date, in the layout (the answer to a
// single-record read puts three characters and the date in front).
inline std::string SimEnergyRecordBody(EnergyLayout layout, int i)
{
    char head[16];
    const int minutes = 15 * SimRamInterval(i);
    if (layout == EnergyLayout::TwoValue)
        std::snprintf(head, sizeof head, "%02d", SimRamInterval(i));
    else if (layout == EnergyLayout::Hvl7100)
        std::snprintf(head, sizeof head, "%02d%02d15", minutes / 60, minutes % 60);
    else
        std::snprintf(head, sizeof head, "15%04d", SimRamInterval(i));
    std::string body = head;
    for (int j = 0; j < SimEnergyValueCount(layout); ++j)
        body += SimEnergyField(i, j);
    return body;
}

inline std::string SimRamDate(int i)
{
    char date[16];
    std::snprintf(date, sizeof date, "%02d0223", SimRamDay(i));
    return date;
}

// Value k of channel c of harmonics record i: 4 characters and a blank.
inline std::string SimHarmonicField(int i, int c, int k)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d ", (i * 31 + c * 26 + k) % 10000);
    return text;
}

// Sample record i: time stamp YYMMDDhhmmss and four values of 7 characters.
inline std::string SimSampleRecord(int i)
{
    const int minutes = 15 * SimRamInterval(i);
    char text[64];
    std::snprintf(text, sizeof text, "2302%02d%02d%02d00", SimRamDay(i), minutes / 60, minutes % 60);
    std::string record = text;
    for (int v = 0; v < 4; ++v) {
        std::snprintf(text, sizeof text, "%06.1f ", ((i + v * 5) % 9999) / 10.0);
        record += text;
    }
    return record;
}

} // namespace korvane::sim
