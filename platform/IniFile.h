#pragma once
#if defined(KORVANE_NOTE_ONLY)
#error "code behind the door reads the settings file through platform/Profile.h and the note"
#endif
// In-memory settings file: the parsed lines of one INI file, looked up with
// the profile rules and edited so that untouched lines keep their bytes.
// No file access here; platform/Profile.cpp loads, caches and replaces files.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::ini {

// Equality with ASCII case folding (bytes above 127 compare exactly).
bool EqualNoCase(std::string_view a, std::string_view b);
// Strips blanks (space, tab, CR, VT, FF) at both ends.
std::string_view TrimBlanks(std::string_view s);
// The value as a reader sees it: trimmed, without matching outer quotes.
std::string_view CookValue(std::string_view raw);
// A stored value read as a number, as the Windows profile functions read it:
// leading blanks, an optional sign, "0x"/"0X" for hexadecimal, else decimal
// digits up to the first other character; 0 when there is no digit, and
// overflow wraps modulo 2^32.
int ParseProfileInt(std::string_view s);

// Checks for names and values a write must refuse because they would
// change the structure of the file (new lines, section or key breaks).
bool IsValidSectionName(std::string_view s);
bool IsValidKeyName(std::string_view s);
bool IsValidValue(std::string_view s);

class IniDocument {
public:
    enum class Kind : unsigned char { Other, Section, Key };
    struct Line {
        std::string text;   // without the line end
        unsigned char eol;  // 0 none, 1 LF, 2 CR LF
        Kind kind;
        unsigned nameLen;   // Section or Key: name start and length
        unsigned nameStart;
        unsigned eqPos;     // Key: position of '='
    };

    IniDocument() = default;
    explicit IniDocument(std::string_view bytes) { Parse(bytes); }
    void Parse(std::string_view bytes);
    std::string Serialize() const;

    // Reads: false when the section or key is missing.
    bool Get(std::string_view section, std::string_view key, std::string* value) const;
    std::vector<std::string> KeyNames(std::string_view section) const;
    std::vector<std::string> SectionNames() const;

    // Edits: return true when the content changed. Names are trimmed and
    // must have passed the validity checks above.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);

    // One edit of a batch: no key deletes the section, no value the key.
    struct Edit {
        std::string section;
        std::optional<std::string> key;
        std::optional<std::string> value;
    };
    // Applies the edits in order, with the same result as Set, DeleteKey and
    // DeleteSection one after the other, at a cost of about one pass over the
    // document plus the edits; true when the content changed.
    bool ApplyBatch(const std::vector<Edit>& edits);

    const std::vector<Line>& Lines() const { return m_lines; }

private:
    static void Classify(Line& line);
    static std::string_view NameOf(const Line& line);
    // Index of the first header of the section, or -1; *end gets the index
    // just past its last line.
    long FindSection(std::string_view section, size_t* end) const;
    long FindKey(size_t first, size_t end, std::string_view key) const;
    unsigned char NewLineStyle() const;

    static constexpr std::string_view kBom {"\xEF\xBB\xBF", 3};

    std::vector<Line> m_lines;
    bool m_bom = false; // the file began with a UTF-8 byte-order mark
};

} // namespace korvane::ini
