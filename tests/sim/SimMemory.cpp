#include "SimMemory.h"

#include <cstdio>
#include <fstream>

#include "SimMemoryData.h"

namespace korvane::sim {

namespace {

std::string Hex4(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

SimMemory::SimMemory(std::string serial, MemoryConfig config) : m_serial(std::move(serial)), m_config(std::move(config))
{
    const char l0 = m_serial.size() > 4 ? m_serial[0] : ' ';
    const char l3 = m_serial.size() > 4 ? m_serial[3] : ' ';
    const bool ikl = l3 == 'I' || l3 == 'K' || l3 == 'L';
    if ((l0 == 'P' && ikl) || (l0 == 'R' && (ikl || m_serial[4] == 'D')))
        m_kind = Kind::Area;
    else if ((l0 == 'W' && l3 == 'H') || (l0 == 'Z' && (l3 == 'H' || l3 == 'J')))
        m_kind = Kind::Numbered;
    if (!m_config.scriptPath.empty()) {
        std::ifstream in(m_config.scriptPath);
        std::string line;
        while (std::getline(in, line)) {
            const size_t blank = line.find(' ');
            if (line.empty() || line[0] == '#' || blank == std::string::npos)
                continue;
            m_script[line.substr(0, blank)].push_back(line.substr(blank + 1));
        }
    }
}

std::optional<std::string> SimMemory::Block(const std::string& item, int block)
{
    if (block < 1 || block > m_config.blocks)
        return std::string("E003");
    const std::string data = SimBlockData(item, block, m_config.blockData);
    switch (m_kind) {
    case Kind::Area:
        return Hex4(block) + Hex4(m_config.blockData / 2) + data;
    case Kind::Numbered:
        return Hex4(static_cast<int>(data.size()) + 8) + data + Hex4(block);
    default:
        return Hex4(static_cast<int>(data.size()) + 4) + data;
    }
}

std::optional<std::string> SimMemory::AreaCommand(char code)
{
    // Areas by their first / next / resend codes.
    static const char* const kAreas[] = {"123", "456", "BCD", "89A"}; // types 7, 1, 8, 11
    if (code == '7') {
        // Sizes: type 1 at 0-3, type 7 at 4-9, type 11 at 10-13, type 8 at 16-19 (half the characters).
        const int half = m_config.blocks * (m_config.blockData + 4) / 2;
        char text[32];
        std::snprintf(text, sizeof text, "%04X%06X%04X00%04X", half, half, half, half);
        return std::string(text);
    }
    if (code == '0')
        return std::string("0C0A1E0F0301");
    for (const char* area : kAreas) {
        const std::string item = std::string("AREA") + area[0];
        int& cursor = m_cursor[item];
        if (code == area[0])
            cursor = 1;
        else if (code == area[1])
            ++cursor;
        else if (code != area[2])
            continue;
        return Block(item, cursor);
    }
    return std::nullopt;
}

std::optional<std::string> SimMemory::Answer(const std::string& command, bool* handled)
{
    auto scripted = m_script.find(command);
    std::string answer = "(normal)";
    if (scripted != m_script.end() && !scripted->second.empty()) {
        answer = scripted->second.front();
        scripted->second.pop_front();
    }
    if (answer == "(repeat)") {
        // The last block again; the memory stays where it is.
        *handled = true;
        return m_lastServed;
    }
    // Any other scripted answer stands in for the one the request would
    // have had: the memory moves on as it would have.
    std::optional<std::string> normal = Serve(command, handled);
    if (normal)
        m_lastServed = *normal;
    if (answer == "(normal)")
        return normal;
    *handled = true;
    if (answer == "(silence)")
        return std::nullopt;
    return answer == "(empty)" ? std::string() : answer;
}

std::optional<std::string> SimMemory::Serve(const std::string& command, bool* handled)
{
    *handled = false;
    if (StartsWith(command, "R81_")) {
        *handled = true;
        return "F" + command.substr(4) + ",SETUP";
    }
    if (StartsWith(command, "R84.00") && command.size() > 8 && command[7] == '_') {
        *handled = true;
        std::string item = command.substr(8);
        const char step = command[6];
        if (m_kind == Kind::Numbered && step == '2') {
            const size_t cut = item.rfind('_');
            if (cut == std::string::npos)
                return std::string("E001");
            const int block = std::atoi(item.c_str() + cut + 1);
            item.resize(cut);
            m_cursor[item] = block;
            return Block(item, block);
        }
        int& cursor = m_cursor[item];
        if (step == '1')
            cursor = 1;
        else if (step == '2')
            ++cursor;
        return Block(item, cursor);
    }
    if (m_kind == Kind::Area && StartsWith(command, "R80.") && command.size() == 5) {
        *handled = true;
        return AreaCommand(command[4]);
    }
    return std::nullopt;
}

} // namespace korvane::sim
