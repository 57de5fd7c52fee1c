#pragma once
// The upgrader's replaceable texts: a language file gives texts by numeric
// id under four prefixes ('*', '@', '$', '#'); '$' texts are captions of
// dialogs and controls, '#' texts everything else, falling back to the
// program's own string table.
#include <cstdint>
#include <string>
#include <unordered_map>

namespace tessaly {

using CLanguageTextMap = std::unordered_map<uint32_t, std::string>;

class CLanguageTexts {
public:
    void Clear();
    CLanguageTextMap* MapFor(char prefix);
    const CLanguageTextMap* MapFor(char prefix) const;

    CLanguageTextMap m_star;
    CLanguageTextMap m_at;
    CLanguageTextMap m_dollar;
    CLanguageTextMap m_hash;
};

extern CLanguageTexts g_LanguageTexts;

// 1 when the file was read (the maps replaced), 0 when it cannot be opened.
int LoadLanguageFile(const char* path);
// 1 when the line was stored.
int ParseLanguageLine(const std::string& line);
// Whether an id was found; the id and its prefix.
bool ParseLanguageId(const std::string& line, uint32_t* id, char* prefix);
// The text between the first and the last double quote; empty without two.
std::string ExtractQuotedText(const std::string& line);
// The prefix's text of the id; for '#' the string table's text when the file
// has none. UTF-8 (a file that is not valid UTF-8 is read as Latin-1).
std::string GetLanguageText(uint32_t id, char prefix);
// The built-in string table; empty for an unknown id.
std::string GetStringTableText(uint32_t id);

} // namespace tessaly
