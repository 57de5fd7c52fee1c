#pragma once
// The readings the simulator plays: a three-phase load whose voltages,
// currents and power factors (drifting when asked to) give the powers, so
// S, P, Q and the power factor agree per phase and for the system; energy
// counters run on from their start at the rate of the played powers, and
// the maximum demands never fall below the present demands.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

namespace korvane::sim {

// Moves each value by up to half a percent either way, by a seeded sequence
// (the same seed gives the same readings), always around the value itself
// so a reading never wanders off.
class SimDrift {
public:
    explicit SimDrift(unsigned seed) : m_state(seed) {}
    void Apply(std::map<int, double>& values);

private:
    uint32_t m_state;
};

// Variable codes of the played readings, by what they measure.
namespace played {
constexpr int kVoltage[] = {1, 2, 3};
constexpr int kCurrent[] = {8, 9, 10};
constexpr int kPowerFactor[] = {12, 13, 14};
constexpr int kApparent[] = {16, 17, 18};
constexpr int kActive[] = {20, 21, 22};
constexpr int kReactive[] = {24, 25, 26};
constexpr int kSystemApparent = 15;
constexpr int kSystemActive = 19;
constexpr int kSystemReactive = 23;
constexpr int kSystemPowerFactor = 11;
// Demands and their maxima: active power, apparent power, current.
constexpr int kActiveDemand = 35;
constexpr int kActiveMaxDemand = 93;
constexpr int kApparentDemand = 80;
constexpr int kApparentMaxDemand = 81;
constexpr int kCurrentDemand[] = {90, 91, 92};
constexpr int kCurrentMaxDemand = 94;
// The highest current of each phase and of all of them.
constexpr int kCurrentMax[] = {95, 96, 97};
constexpr int kSystemCurrentMax = 240;
// Import counters, each with the system power it integrates.
struct Counter {
    int code;
    int power;
};
constexpr Counter kCounters[] = {
    {27, 19}, {28, 23}, {60, 15}, {64, 19}, {68, 15}, {72, 23}, {42, 19}, {43, 23},
    {65, 20}, {66, 21}, {67, 22}, {69, 16}, {70, 17}, {71, 18}, {73, 24}, {74, 25}, {75, 26},
    // Apparent energy while the load is inductive (L +); the capacitive and
    // export ones (248 to 250) stay at 0.
    {247, 15},
};
} // namespace played

// The defaults: the primary quantities and the counters' start values
// (inline: tests read them to know what the simulator plays).
inline std::map<int, double> DefaultSimValues()
{
    return {
        // Phase voltages, currents and power factors of a small balanced
        // inductive load; frequency, distortion, neutral current, temperature.
        {1, 230.1}, {2, 230.2}, {3, 230.3}, {8, 1.25}, {9, 1.3}, {10, 1.2},
        {12, 0.97}, {13, 0.99}, {14, 0.98}, {31, 50.0}, {32, 1.6}, {33, 1.7}, {34, 1.5},
        {48, 2.1}, {49, 2.3}, {50, 2.2}, {59, 0.08}, {63, 23.5},
        // Counter start values (Wh, varh, VAh): the load has run for a
        // while, so a month of daily records fits below them.
        // Well below a million, so the narrowest counter fields take them
        // whole for hundreds of hours; the apparent counter ahead of the
        // active one by more than a month of their difference.
        {27, 700000.0}, {28, 150000.0}, {60, 720000.0}, {64, 700000.0}, {68, 720000.0}, {72, 150000.0},
        {42, 700000.0}, {43, 150000.0}, {65, 233333.3}, {66, 233333.3}, {67, 233333.4}, {69, 240000.0},
        {70, 240000.0}, {71, 240000.0}, {73, 50000.0}, {74, 50000.0}, {75, 50000.0}, {247, 720000.0},
        // Maximum demands and phase-current maxima reached before the
        // simulator started.
        {93, 960.0}, {81, 985.0}, {94, 1.45}, {95, 1.35}, {96, 1.42}, {97, 1.31}, {240, 1.42},
    };
}

// The system powers of the played load, as the readings give them (W, var,
// VA): the sums of the phases' active and reactive powers and S from them.
struct SystemPowers {
    double p = 0, q = 0, s = 0;
};
inline SystemPowers PlayedPowers(const std::map<int, double>& v)
{
    auto get = [&v](int code) {
        const auto it = v.find(code);
        return it == v.end() ? 0.0 : it->second;
    };
    SystemPowers out;
    for (int phase = 0; phase < 3; ++phase) {
        const double pf = std::min(get(played::kPowerFactor[phase]), 0.999);
        const double s = get(played::kVoltage[phase]) * get(played::kCurrent[phase]);
        out.p += s * pf;
        out.q += s * std::sqrt(1.0 - pf * pf);
    }
    out.s = std::sqrt(out.p * out.p + out.q * out.q);
    return out;
}

// The lines "code=value" of a values file laid over the defaults: the values
// a test gives are reported as given.
std::map<int, double> ReadSimValues(const std::string& path);

class SimReadings {
public:
    // valuesPath: optional file of "code=value" lines, read again at every
    // call; its values are reported as given. driftSeed 0: no drift.
    SimReadings(std::string valuesPath, unsigned driftSeed);

    // The readings now.
    std::map<int, double> Now();

private:
    std::string m_valuesPath;
    bool m_drifting;
    SimDrift m_drift;
    std::chrono::steady_clock::time_point m_last;
    bool m_started = false;
    std::map<int, double> m_counters;  // energy counters by code
    std::map<int, double> m_maxima;    // maximum demands by code
};

} // namespace korvane::sim
