#include "SimInstrument.h"

namespace korvane::sim {

namespace {
// Live readings, as fixed-width fields; their contents do not matter to the
// link, only that a readings answer comes back.
const char* const kReadings = "230.1 230.2 230.3 001.25 001.30 001.28 50.00";
} // namespace

std::optional<std::string> SimInstrument::Answer(const std::string& command) const
{
    if (command == "R63")
        return m_config.serial;
    if (command == "R78")
        return m_config.release.empty() ? std::string("E001") : m_config.release;
    if (command == "R3D" || command == "R3D.01" || command == "R40")
        return std::string(kReadings);
    // Writes are accepted.
    if (!command.empty() && command[0] == 'W')
        return std::string("E000");
    return std::nullopt;
}

} // namespace korvane::sim
