/*
 * Holds the language texts in one process-wide hash table and fills integers into a text. Lookups
 * hand out references into that table, while formatting works only on the text it is given.
 */
#include "platform/LangStrings.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace {
// Hashed: the live page looks up a caption per row on every answer.
std::unordered_map<UINT, CString>& Table()
{
    static std::unordered_map<UINT, CString> table;
    return table;
}
} // namespace

const CString& LangStringRef(UINT id)
{
    // Missing ids share this one empty string, and find, unlike operator[], adds no entry for
    // them.
    static const CString kNone;
    auto it = Table().find(id);
    return it == Table().end() ? kNone : it->second;
}

CString LoadLangString(UINT id) { return LangStringRef(id); }

void SetLangStringTable(std::map<UINT, CString> table)
{
    auto& t = Table();
    t.clear();
    t.reserve(table.size());
    for (auto& [id, text] : table)
        t.emplace(id, std::move(text));
}

void SetLangString(UINT id, const CString& text) { Table()[id] = text; }

CString FormatLangIntegers(const CString& format, std::initializer_list<long long> numbers)
{
    const std::string& f = format.str();
    std::string out;
    auto next = numbers.begin();
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') {
            out += f[i];
            continue;
        }
        if (i + 1 < f.size() && f[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < f.size() && std::strchr("-+ 0#", f[j]))
            ++j;
        while (j < f.size() && f[j] >= '0' && f[j] <= '9')
            ++j;
        // Gives back the whole original, not the part built so far: "%d of %d" with one number
        // stays unchanged.
        if (j >= f.size() || (f[j] != 'd' && f[j] != 'i') || next == numbers.end())
            return format;
        out += std::to_string(*next++);
        // Leaves i on the conversion letter, which the loop then steps past; "%05d" with 7 gives
        // "7".
        i = j;
    }
    return CString(out);
}
