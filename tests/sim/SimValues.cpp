/*
 * Produces a complete set of readings as a map from value code to number. Each call to Now starts
 * from the defaults, drifts the primary quantities, derives powers and demands from them, then
 * brings the counters and maxima up to date. Only the drift state, counters, maxima and time of
 * the last reading carry over between calls. Values from the file are laid over the result at the
 * end.
 */
#include "SimValues.h"

#include "SimClock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace korvane::sim {

namespace {

// A played value, 0 when the map has none.
double Get(const std::map<int, double>& values, int code)
{
    const auto it = values.find(code);
    return it == values.end() ? 0.0 : it->second;
}

// The quantities the drift moves; everything else follows from them.
const int kPrimary[] = {1, 2, 3, 8, 9, 10, 12, 13, 14, 31, 32, 33, 34, 48, 49, 50, 59, 63};

} // namespace

std::map<int, double> ReadSimValues(const std::string& path)
{
    std::map<int, double> values;
    if (path.empty())
        return values;
    // A file that cannot be opened gives an empty map, because the first getline fails.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        int code = 0;
        double value = 0;
        // Lines that do not start with a "code=value" pair are skipped. "12=3.5" sets code 12 to
        // 3.5, and a later line for the same code replaces it.
        if (std::sscanf(line.c_str(), "%d=%lf", &code, &value) == 2)
            values[code] = value;
    }
    return values;
}

void SimDrift::Apply(std::map<int, double>& values)
{
    for (auto& [code, value] : values) {
        // A small linear congruential step: enough for readings that move.
        m_state = m_state * 1664525u + 1013904223u;
        const double unit = static_cast<double>(m_state >> 8) / static_cast<double>(1u << 24); // [0, 1)
        // The factor runs from 0.995 to just under 1.005; a unit of 0.75 gives 1.0025. Now passes
        // in fresh defaults each time, so the changes do not add up over readings.
        value *= 1.0 + (unit - 0.5) * 0.01;
    }
}

// A seed of 0 switches the drift off.
SimReadings::SimReadings(std::string valuesPath, unsigned driftSeed)
    : m_valuesPath(std::move(valuesPath)), m_drifting(driftSeed != 0), m_drift(driftSeed)
{
    const std::map<int, double> defaults = DefaultSimValues();
    for (const played::Counter& counter : played::kCounters)
        m_counters[counter.code] = Get(defaults, counter.code);
    for (int code : {played::kActiveMaxDemand, played::kApparentMaxDemand, played::kCurrentMaxDemand})
        m_maxima[code] = Get(defaults, code);
    for (int code : played::kCurrentMax)
        m_maxima[code] = Get(defaults, code);
    m_maxima[played::kSystemCurrentMax] = Get(defaults, played::kSystemCurrentMax);
}

std::map<int, double> SimReadings::Now()
{
    std::map<int, double> v = DefaultSimValues();
    if (m_drifting) {
        // Drifting a separate map keeps the other codes from using up steps of the sequence.
        std::map<int, double> primary;
        for (int code : kPrimary)
            primary[code] = v[code];
        m_drift.Apply(primary);
        for (const auto& [code, value] : primary)
            v[code] = value;
    }
    using namespace played;
    double p = 0, q = 0, voltage = 0, current = 0;
    for (int phase = 0; phase < 3; ++phase) {
        // The cap leaves 1 - pf * pf above zero for a factor of 1. At 230 V, 10 A and 0.8 the
        // phase has 2300 apparent, 1840 active and 1380 reactive.
        const double pf = std::min(Get(v, kPowerFactor[phase]), 0.999);
        v[kPowerFactor[phase]] = pf;
        v[52 + phase] = pf;
        const double s = Get(v, kVoltage[phase]) * Get(v, kCurrent[phase]);
        v[kApparent[phase]] = s;
        v[kActive[phase]] = s * pf;
        v[kReactive[phase]] = s * std::sqrt(1.0 - pf * pf);
        p += v[kActive[phase]];
        q += v[kReactive[phase]];
        voltage += Get(v, kVoltage[phase]) / 3.0;
        current += Get(v, kCurrent[phase]);
        v[kCurrentDemand[phase]] = Get(v, kCurrent[phase]);
    }
    // Taken from the summed active and reactive powers, not by adding the phases' apparent powers.
    const double s = std::sqrt(p * p + q * q);
    v[kSystemActive] = p;
    v[kSystemReactive] = q;
    v[kSystemApparent] = s;
    v[kSystemPowerFactor] = s > 0 ? p / s : 1.0;
    v[51] = v[kSystemPowerFactor];
    v[0] = voltage;
    for (int line = 0; line < 3; ++line) // the line voltages of a symmetric system
        v[4 + line] = std::sqrt(3.0) * (Get(v, kVoltage[line]) + Get(v, kVoltage[(line + 1) % 3])) / 2.0;
    v[7] = current;
    // Demands over the present interval follow the load.
    v[kActiveDemand] = p;
    v[kApparentDemand] = s;
    v[36] = current / 3.0;
    v[82] = Get(v, kCurrent[0]);

    // The counters run on at the rate of the powers since the last reading.
    const auto now = SimSteadyNow();
    // The first reading has no earlier time to measure from, so it adds nothing to the counters.
    const double hours = m_started ? std::chrono::duration<double>(now - m_last).count() / 3600.0 : 0.0;
    m_last = now;
    m_started = true;
    for (const Counter& counter : kCounters) {
        // A negative power counts as zero, so it cannot run a counter backwards. A power of 2000
        // over half an hour adds 1000.
        m_counters[counter.code] += std::max(0.0, Get(v, counter.power)) * hours;
        v[counter.code] = m_counters[counter.code];
    }
    m_maxima[kActiveMaxDemand] = std::max(m_maxima[kActiveMaxDemand], p);
    m_maxima[kApparentMaxDemand] = std::max(m_maxima[kApparentMaxDemand], s);
    for (int code : kCurrentDemand)
        m_maxima[kCurrentMaxDemand] = std::max(m_maxima[kCurrentMaxDemand], v[code]);
    // The highest phase currents: each phase's own and the highest of all.
    for (int phase = 0; phase < 3; ++phase) {
        m_maxima[kCurrentMax[phase]] = std::max(m_maxima[kCurrentMax[phase]], Get(v, kCurrent[phase]));
        m_maxima[kSystemCurrentMax] = std::max(m_maxima[kSystemCurrentMax], m_maxima[kCurrentMax[phase]]);
    }
    // The maxima replace the defaults in the result only after this reading has been compared with
    // them.
    for (const auto& [code, value] : m_maxima)
        v[code] = value;

    // Comes last so that the file wins over everything computed. Its values do not feed the
    // derived quantities, counters or maxima, and since it is read on each call, an edit shows in
    // the next reading.
    for (const auto& [code, value] : ReadSimValues(m_valuesPath))
        v[code] = value;
    return v;
}

} // namespace korvane::sim
