#pragma once
// The simulator's steady clock: the instrument's clock and its counters run
// on it. A test that runs the instrument on a modelled line sets it to the
// line's own time.
#include <chrono>

namespace korvane::sim {

inline std::chrono::steady_clock::time_point (*g_pfnSimSteadyNow)() = std::chrono::steady_clock::now;
inline std::chrono::steady_clock::time_point SimSteadyNow() { return g_pfnSimSteadyNow(); }

} // namespace korvane::sim
