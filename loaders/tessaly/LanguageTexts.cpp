/*
 * Keeps user interface texts by number in four maps, one for each prefix character.
 * LoadLanguageFile refills the shared g_LanguageTexts line by line, and GetLanguageText looks a
 * number up there, with the built-in English table as fallback for the '#' prefix alone. Stored
 * texts are UTF-8, whatever mix of UTF-8 and Latin-1 the file holds, because the encoding is
 * decided for each text separately.
 */
#include "loaders/tessaly/LanguageTexts.h"

#include <fstream>

namespace tessaly {

CLanguageTexts g_LanguageTexts;

namespace {

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing past
// U+10FFFF. Anything else is read as Latin-1.
bool IsValidUtf8(const std::string& s)
{
    size_t i = 0;
    const size_t n = s.size();
    auto byte = [&s](size_t k) { return static_cast<unsigned char>(s[k]); };
    while (i < n) {
        const unsigned char c = byte(i);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        // The lead byte narrows the second byte: after E0 or F0 a low value would be an overlong
        // form, after ED a high one would be a surrogate, and after F4 it would pass U+10FFFF.
        unsigned char low = 0x80, high = 0xBF; // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // The sequence is cut off by the end of the string.
        if (i + static_cast<size_t>(more) >= n)
            return false;
        if (byte(i + 1) < low || byte(i + 1) > high)
            return false;
        // Later bytes need only the continuation pattern, binary 10 in the top two bits.
        for (int k = 2; k <= more; ++k)
            if ((byte(i + static_cast<size_t>(k)) >> 6) != 2)
                return false;
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

// Latin-1 codes equal the first 256 Unicode code points, so each high byte becomes two bytes: E9
// turns into C3 A9.
std::string Latin1ToUtf8(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

} // namespace

void CLanguageTexts::Clear()
{
    m_star.clear();
    m_at.clear();
    m_dollar.clear();
    m_hash.clear();
}

CLanguageTextMap* CLanguageTexts::MapFor(char prefix)
{
    // The cast is sound because this overload is called on an object that is not const.
    return const_cast<CLanguageTextMap*>(static_cast<const CLanguageTexts*>(this)->MapFor(prefix));
}

const CLanguageTextMap* CLanguageTexts::MapFor(char prefix) const
{
    switch (prefix) {
    case '*':
        return &m_star;
    case '@':
        return &m_at;
    case '$':
        return &m_dollar;
    case '#':
        return &m_hash;
    default:
        return nullptr;
    }
}

int LoadLanguageFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 0;
    // Cleared only after the file has opened, so a failed load keeps the previous texts.
    g_LanguageTexts.Clear();
    std::string line;
    while (std::getline(in, line))
        ParseLanguageLine(line);
    return 1;
}

// Spans from the first quote to the last, so inner quotes stay in the text. With fewer than two
// quotes the result is empty.
std::string ExtractQuotedText(const std::string& line)
{
    const size_t first = line.find('"');
    const size_t last = line.rfind('"');
    if (first == std::string::npos || last == first)
        return std::string();
    return line.substr(first + 1, last - first - 1);
}

// Looks for a decimal number enclosed in a pair of the same prefix character, as in #1014#, and
// tries the prefixes in the order listed. On failure id and prefix are left untouched.
bool ParseLanguageId(const std::string& line, uint32_t* id, char* prefix)
{
    for (char p : {'*', '@', '$', '#'}) {
        const size_t first = line.find(p);
        const size_t last = line.rfind(p);
        if (first == std::string::npos || first == last)
            continue;
        if (line[first + 1] == p)
            continue;
        // Always found, because last lies behind first.
        const size_t next = line.find(p, first + 1);
        bool digits = next > first + 1;
        uint64_t value = 0;
        for (size_t i = first + 1; digits && i < next; ++i) {
            if (line[i] < '0' || line[i] > '9')
                digits = false;
            else
                value = value * 10 + static_cast<uint64_t>(line[i] - '0');
            // Checked after every digit, so the 64-bit value cannot overflow however long the
            // number is.
            if (value > 0xFFFFFFFFu)
                digits = false;
        }
        if (!digits)
            continue;
        *id = static_cast<uint32_t>(value);
        *prefix = p;
        return true;
    }
    return false;
}

// Returns 1 when a text was stored and 0 for blank lines, lines starting with a semicolon, and
// lines without a number or with an empty text. If a number occurs twice under one prefix, the
// later line wins.
int ParseLanguageLine(const std::string& raw)
{
    size_t b = 0, e = raw.size();
    while (b < e && IsBlank(raw[b]))
        ++b;
    while (e > b && IsBlank(raw[e - 1]))
        --e;
    const std::string line = raw.substr(b, e - b);
    std::string text = ExtractQuotedText(line);
    if (line.empty() || line[0] == ';')
        return 0;
    uint32_t id = 0;
    char prefix = 0;
    if (!ParseLanguageId(line, &id, &prefix) || text.empty())
        return 0;
    // Only the first backslash-t pair becomes a real tab; further ones stay as written.
    const size_t tab = text.find("\\t");
    if (tab != std::string::npos)
        text.replace(tab, 2, "\t");
    if (!IsValidUtf8(text))
        text = Latin1ToUtf8(text);
    (*g_LanguageTexts.MapFor(prefix))[id] = text;
    return 1;
}

std::string GetStringTableText(uint32_t id)
{
    switch (id) {
    case 103:
        return "Data Files(*.rnc)|*.rnc|All Files(*.*)|*.*||";
    case 105:
        // A format with two %s, serial number before release, so the arguments have to come in
        // that order.
        return "The instrument with SN: %s will be upgraded with the new release %s!  All previous data and setup "
               "will be lost!  Continue?";
    case 1014:
        return "Warning";
    case 1015:
        return "Communication Between Pc And Instrument Failed !!!";
    case 1019:
        return "Open";
    case 1020:
        return "Files of type:";
    case 1021:
    case 1022:
        return "File name:";
    case 1023:
        return "Ok";
    case 1024:
        return "Cancel";
    case 1026:
        return "Download";
    case 1027:
        return "Abort";
    case 1028:
        return "&About Tessaly...";
    case 1029:
        return "Downloading code to CPU";
    case 1030:
        return "Done!";
    default:
        return std::string();
    }
}

// A loaded text wins over the built-in one. An unknown prefix, or a number found nowhere, gives an
// empty string.
std::string GetLanguageText(uint32_t id, char prefix)
{
    const CLanguageTextMap* map = g_LanguageTexts.MapFor(prefix);
    if (map) {
        auto it = map->find(id);
        if (it != map->end())
            return it->second;
    }
    return prefix == '#' ? GetStringTableText(id) : std::string();
}

} // namespace tessaly
