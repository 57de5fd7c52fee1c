#pragma once
// The readings the simulator plays: a three-phase load whose voltages,
// currents and power factors (drifting when asked to) give the powers, so
// S, P, Q and the power factor agree per phase and for the system; energy
// counters run on from their start at the rate of the played powers, and
// the maximum demands never fall below the present demands.
#include <chrono>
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
};
} // namespace played

// The defaults: the primary quantities and the counters' start values.
std::map<int, double> DefaultSimValues();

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
