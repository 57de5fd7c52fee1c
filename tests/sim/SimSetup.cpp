#include "SimSetup.h"

#include <algorithm>
#include <cctype>

namespace korvane::sim {

namespace {

// Registers whose writes are acknowledgements or actions of the memory and
// download chains (advance a read pointer, erase, reset): they hold nothing
// a read gives back.
const char* const kActionRegisters[] = {"86", "87", "88", "8B", "8F", "9D", "CE", "CF", "EE"};

bool IsActionRegister(const std::string& reg)
{
    return std::any_of(std::begin(kActionRegisters), std::end(kActionRegisters),
        [&reg](const char* action) { return reg == action; });
}

// The RAM recording registers (areas in use, recording setups, sampling
// start and stop): kept when sent even by an instrument whose first image
// lacks them, since the program reads them back with the whole setup.
const char* const kRamRegisters[] = {"94", "95", "97"};

bool IsRamRegister(const std::string& reg)
{
    return std::any_of(std::begin(kRamRegisters), std::end(kRamRegisters),
        [&reg](const char* ram) { return reg == ram; });
}

// Register 95 holds one setup per recording kind, its first field; a write
// of one kind leaves the others alone.
bool SameItem(const std::string& reg, const std::string& stored, const std::string& fields)
{
    if (reg != "95")
        return true;
    return stored.substr(0, stored.find(',')) == fields.substr(0, fields.find(','));
}

// Registers 90 and 92 of the KDX 9300 hold the input's present mode, then
// one description per mode, all separated by ":" ("00:00,0000/00:01,...").
// A write names one mode with its description ("01,0001/01"): that mode
// becomes the present one and its description is replaced; the others stay.
bool MergeModeDescription(std::string& stored, const std::string& fields)
{
    if (stored.find(':') == std::string::npos || fields.find(':') != std::string::npos || fields.size() < 3 ||
        !std::isdigit(static_cast<unsigned char>(fields[0])) || !std::isdigit(static_cast<unsigned char>(fields[1])) ||
        fields[2] != ',')
        return false;
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        const size_t colon = stored.find(':', at);
        parts.push_back(stored.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
        if (colon == std::string::npos)
            break;
        at = colon + 1;
    }
    const std::string mode = fields.substr(0, 2);
    parts[0] = mode;
    bool replaced = false;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].compare(0, 2, mode) == 0) {
            parts[i] = fields;
            replaced = true;
        }
    }
    if (!replaced)
        parts.push_back(fields);
    stored = parts[0];
    for (size_t i = 1; i < parts.size(); ++i)
        stored += ":" + parts[i];
    return true;
}

} // namespace

bool IsRegisterNumber(const std::string& text)
{
    return text.size() == 2 && std::isxdigit(static_cast<unsigned char>(text[0])) &&
           std::isxdigit(static_cast<unsigned char>(text[1])) &&
           !std::islower(static_cast<unsigned char>(text[0])) && !std::islower(static_cast<unsigned char>(text[1]));
}

SimSetup::SimSetup(const std::string& image)
{
    for (size_t at = 0; at < image.size();) {
        size_t end = image.find(';', at);
        const std::string item = image.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!item.empty())
            Store(item, true);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
}

std::string SimSetup::Image() const
{
    std::string text;
    for (const auto& [reg, fields] : m_registers)
        text += "W" + reg + "=" + fields + ";";
    return text;
}

std::string SimSetup::FixedRecord() const
{
    struct Place {
        size_t start;
        size_t length;
        const char* reg;
    };
    static const Place kPlaces[] = {{0, 10, "80"}, {11, 1, "82"}, {13, 2, "84"}, {16, 4, "90"}, {21, 8, "92"},
        {30, 2, "98"}, {33, 12, "A0"}, {46, 17, "A1"}, {64, 18, "A3"}, {83, 12, "B0"}, {96, 17, "B1"},
        {114, 18, "B3"}, {133, 10, "D0"}, {143, 2, "DB"}};
    std::string record(145, ',');
    for (const Place& place : kPlaces) {
        const std::optional<std::string> fields = Read(place.reg);
        const bool fits = fields && fields->size() == place.length;
        record.replace(place.start, place.length, fits ? *fields : std::string(place.length, 'X'));
    }
    return record;
}

std::optional<std::string> SimSetup::Read(const std::string& reg) const
{
    for (const auto& [number, fields] : m_registers)
        if (number == reg)
            return fields;
    return std::nullopt;
}

bool SimSetup::Write(const std::string& command)
{
    return Store(command, false);
}

void SimSetup::Set(const std::string& reg, const std::string& fields)
{
    for (auto& [number, stored] : m_registers) {
        if (number == reg) {
            stored = fields;
            return;
        }
    }
    m_registers.emplace_back(reg, fields);
}

bool SimSetup::Store(const std::string& command, bool add)
{
    if (command.size() < 4 || command[0] != 'W' || command[3] != '=')
        return false;
    const std::string reg = command.substr(1, 2);
    if (!IsRegisterNumber(reg) || IsActionRegister(reg))
        return false;
    const std::string fields = command.substr(4);
    for (auto& [number, stored] : m_registers) {
        if (number == reg && SameItem(reg, stored, fields)) {
            if (add || !(reg == "90" || reg == "92") || !MergeModeDescription(stored, fields))
                stored = fields;
            return true;
        }
    }
    if (!add && !IsRamRegister(reg))
        return false;
    m_registers.emplace_back(reg, fields);
    return true;
}

} // namespace korvane::sim
