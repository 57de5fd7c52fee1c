#pragma once
// The RAM memory the simulator serves: energy records in the layout of the
// instrument's model, harmonics records and sample records, each area
// holding the quarter hours just before the instrument's clock. Tests use
// these functions to know what the instrument holds.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "SimMemory.h"
#include "SimValues.h"

namespace korvane::sim {

enum class EnergyLayout { TwoValue, Hvl7100, Family };

constexpr int kRamPeriodMinutes = 15;

// The start of record i of an area of n records (seconds since 1970): the
// records are the quarter hours before the clock, the last one ending at
// the last full quarter hour before it.
inline long long SimRamStart(int i, int records)
{
    const long long period = 60LL * kRamPeriodMinutes;
    const long long end = kSimClockStart - kSimClockStart % period;
    return end - static_cast<long long>(records - i) * period;
}

inline std::tm SimRamStamp(int i, int records)
{
    const std::time_t at = static_cast<std::time_t>(SimRamStart(i, records));
    std::tm t {};
    gmtime_r(&at, &t);
    return t;
}

// The record's date as the instrument writes it: DDMMYY.
inline std::string SimRamDate(int i, int records)
{
    const std::tm t = SimRamStamp(i, records);
    char date[32];
    std::snprintf(date, sizeof date, "%02d%02d%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
    return date;
}

// The number of the record's quarter hour in its day (0 to 95).
inline int SimRamInterval(int i, int records)
{
    const std::tm t = SimRamStamp(i, records);
    return (t.tm_hour * 60 + t.tm_min) / kRamPeriodMinutes;
}

inline int SimEnergyValueCount(EnergyLayout layout) { return layout == EnergyLayout::TwoValue ? 2 : 8; }

// What value j of an energy record counts: the system power it integrates
// (variable code 19 active, 23 reactive, 15 apparent), 0 for the columns
// the played load leaves at 0. The eight-value layouts: active, inductive
// reactive and apparent import, then active export, capacitive reactive
// import, reactive export inductive and capacitive, apparent export. The
// two-value layout: active and reactive.
inline int SimEnergyPower(EnergyLayout layout, int j)
{
    if (layout == EnergyLayout::TwoValue)
        return j == 0 ? played::kSystemActive : j == 1 ? played::kSystemReactive : 0;
    return j == 0 ? played::kSystemActive : j == 1 ? played::kSystemReactive : j == 2 ? played::kSystemApparent : 0;
}

// The energy of value j in one quarter hour, in kWh (kvarh, kVAh): the
// played power over the period, so each row of the table (the period's
// energy times the periods per hour) shows the played power in kW, and the
// records add up as the live counters rise.
inline double SimEnergyPerPeriod(EnergyLayout layout, int j)
{
    const SystemPowers powers = PlayedPowers(DefaultSimValues());
    const int code = SimEnergyPower(layout, j);
    const double watts = code == played::kSystemActive     ? powers.p
                       : code == played::kSystemReactive   ? powers.q
                       : code == played::kSystemApparent   ? powers.s
                                                           : 0.0;
    return watts / 1000.0 * kRamPeriodMinutes / 60.0;
}

// Value field j (6 characters: a number of 5 characters, then the unit
// prefix, blank: the number is in the kWh of the table's titles).
inline std::string SimEnergyField(EnergyLayout layout, int j)
{
    const double value = SimEnergyPerPeriod(layout, j);
    char text[32];
    std::snprintf(text, sizeof text, value < 10.0 ? "%5.3f " : value < 100.0 ? "%5.2f " : "%5.1f ", value);
    return text;
}

// The record's fields after its date, in the layout (the answer to a
// single-record read puts three characters and the date in front).
inline std::string SimEnergyRecordBody(EnergyLayout layout, int i, int records)
{
    char head[32];
    const std::tm t = SimRamStamp(i, records);
    if (layout == EnergyLayout::TwoValue)
        std::snprintf(head, sizeof head, "%02d", SimRamInterval(i, records));
    else if (layout == EnergyLayout::Hvl7100)
        std::snprintf(head, sizeof head, "%02d%02d%02d", t.tm_hour, t.tm_min, kRamPeriodMinutes);
    else
        std::snprintf(head, sizeof head, "%02d%04d", kRamPeriodMinutes, SimRamInterval(i, records));
    std::string body = head;
    for (int j = 0; j < SimEnergyValueCount(layout); ++j)
        body += SimEnergyField(layout, j);
    return body;
}

// Harmonics records: per channel (the phase voltages, then the phase
// currents, as the table's titles name them) the channel's total
// distortion, then orders 1 to 25 in percent of the fundamental: the
// fundamental 100 %, the odd orders 3, 5 and 7 sharing the played
// distortion (their squares add up to about its square), the other orders 0.
constexpr int kSimHarmonicChannels = 6;
constexpr int kSimHarmonicValues = 26;
inline double SimHarmonicPercent(int c, int k)
{
    static const int kDistortion[kSimHarmonicChannels] = {32, 33, 34, 48, 49, 50};
    static const std::map<int, double> played = DefaultSimValues();
    const auto it = played.find(kDistortion[c]);
    const double thd = it == played.end() ? 0.0 : it->second;
    if (k == 0)
        return thd;
    if (k == 1)
        return 100.0;
    static const double kShare[] = {0.75, 0.56, 0.31};
    return k == 3 || k == 5 || k == 7 ? std::round(thd * kShare[(k - 3) / 2] * 100.0) / 100.0 : 0.0;
}

// Value k of channel c: hundredths of a percent in 5 characters (the
// fundamental's 10000 fills them; below it 4 digits and a blank).
inline std::string SimHarmonicField(int c, int k)
{
    const long hundredths = std::lround(SimHarmonicPercent(c, k) * 100.0);
    char text[16];
    std::snprintf(text, sizeof text, hundredths >= 10000 ? "%05ld" : "%04ld ", hundredths);
    return text;
}

// Sample record i of n: time stamp YYMMDDhhmmss and four values of 7
// characters (the played phase voltages and the first phase current).
inline std::string SimSampleRecord(int i, int records)
{
    const std::tm t = SimRamStamp(i, records);
    char text[64];
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d00", t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min);
    std::string record = text;
    static const std::map<int, double> played = DefaultSimValues();
    for (int code : {1, 2, 3, 8}) {
        std::snprintf(text, sizeof text, "%06.1f ", played.at(code));
        record += text;
    }
    return record;
}

} // namespace korvane::sim
