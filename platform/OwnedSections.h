#pragma once
// The sections of the settings file that one instrument's reads (or the
// user's writes to it) fill. The file keeps one set of them for every
// instrument: what they hold is the connected instrument's only when the
// note of its reported values says so (state/ReportedValues.h). The note,
// the settings readers and scripts/check-one-door.sh all take the list from
// here; names compare as the settings file compares them, without regard to
// case or to blanks at either end.
#include <string_view>

enum class OwnedMatch {
    Name,     // the name itself
    Prefix,   // the name followed by anything
    Numbered, // the name followed by one or more decimal digits
};

struct OwnedSection {
    std::string_view name;
    OwnedMatch match;
};

inline constexpr OwnedSection kOwnedSections[] = {
    {"PROGR INSTR", OwnedMatch::Name},
    {"VELMORO", OwnedMatch::Name},
    {"RAM SETUP", OwnedMatch::Name},
    {"RAM", OwnedMatch::Name},
    {"Numeric Setup", OwnedMatch::Name},
    {"Graphic Setup", OwnedMatch::Name},
    {"Printer Setup", OwnedMatch::Name},
    {"Profile Setup", OwnedMatch::Name},
    {"PrintHarm_", OwnedMatch::Prefix},
    {"Memory_", OwnedMatch::Prefix},
    {"InOutHarm_", OwnedMatch::Prefix},
    {"MMM", OwnedMatch::Prefix},
    {"Period ", OwnedMatch::Numbered},
    {"Month_Day", OwnedMatch::Name},
    {"Holiday", OwnedMatch::Name},
};

// Single keys of shared sections that an instrument reports.
struct OwnedKey {
    std::string_view section;
    std::string_view key;
};
inline constexpr OwnedKey kOwnedKeys[] = {
    {"COM", "Logic"},
};

namespace owned_sections_detail {

constexpr char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

constexpr std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

constexpr bool SameFolded(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

constexpr bool Matches(const OwnedSection& owned, std::string_view name)
{
    if (owned.match == OwnedMatch::Name)
        return SameFolded(owned.name, name);
    if (name.size() < owned.name.size() || !SameFolded(owned.name, name.substr(0, owned.name.size())))
        return false;
    if (owned.match == OwnedMatch::Prefix)
        return true;
    const std::string_view rest = name.substr(owned.name.size());
    if (rest.empty())
        return false;
    for (char c : rest)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace owned_sections_detail

constexpr bool IsOwnedSection(std::string_view section)
{
    const std::string_view name = owned_sections_detail::Trimmed(section);
    for (const OwnedSection& owned : kOwnedSections)
        if (owned_sections_detail::Matches(owned, name))
            return true;
    return false;
}

constexpr bool IsOwnedSection(const char* section)
{
    return section && IsOwnedSection(std::string_view(section));
}

constexpr bool IsOwnedKey(std::string_view section, std::string_view key)
{
    using namespace owned_sections_detail;
    if (IsOwnedSection(section))
        return true;
    for (const OwnedKey& owned : kOwnedKeys)
        if (SameFolded(owned.section, Trimmed(section)) && SameFolded(owned.key, Trimmed(key)))
            return true;
    return false;
}
