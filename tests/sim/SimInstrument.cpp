#include "SimInstrument.h"

namespace korvane::sim {

namespace {
// Live readings, as fixed-width fields; their contents do not matter to the
// link, only that a readings answer comes back.
const char* const kReadings = "230.1 230.2 230.3 001.25 001.30 001.28 50.00";
// The configuration read sequence after an identification: the
// configuration fields and the setup image, each in its native form.
const char* const kConfiguration = "VER=1;OA=00;OD=00;ID=00;SP=00";
const char* const kSetupImage = "W80=9600,N,8;W90=0100";
} // namespace

std::optional<std::string> SimInstrument::Answer(const std::string& command) const
{
    if (command == "R63")
        return m_config.serial;
    if (command == "R78")
        return m_config.release.empty() ? std::string("E001") : m_config.release;
    if (command == "R3D" || command == "R3D.01" || command == "R40")
        return std::string(kReadings);
    if (command == "R7F.001")
        return std::string(kConfiguration);
    const std::string setup = m_config.setup.empty() ? std::string(kSetupImage) : m_config.setup;
    if (command == "R5F")
        return setup;
    bool memoryCommand = false;
    std::optional<std::string> memoryAnswer = m_memory.Answer(command, &memoryCommand);
    if (memoryCommand)
        return memoryAnswer;
    // The instrument clock: date and time reads.
    if (command == "R70")
        return std::string("24/06/03");
    if (command == "R71")
        return std::string("14:05:09");
    // Single-register reads: the value of that register's item.
    if (command.size() == 3 && command[0] == 'R') {
        std::string name = "W" + command.substr(1) + "=";
        for (size_t at = 0; at < setup.size();) {
            size_t end = setup.find(';', at);
            std::string item = setup.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (item.compare(0, name.size(), name) == 0)
                return item.substr(name.size());
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
    }
    // Writes are accepted.
    if (!command.empty() && command[0] == 'W')
        return std::string("E000");
    return std::nullopt;
}

} // namespace korvane::sim
