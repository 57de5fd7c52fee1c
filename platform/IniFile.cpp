/*
 * Keeps an INI file as a list of lines and edits it without disturbing comments, blank lines,
 * spelling or line ends. Parse splits the bytes and Classify marks each line as section, key or
 * other, with offsets for the name and the '='; lookups and edits rely on these marks, and
 * Serialize joins the lines again. Names match without regard to ASCII case, and reads use the
 * first matching section and key. Set, DeleteKey and DeleteSection work directly on the list,
 * while ApplyBatch takes it apart into indexed blocks for many edits and then rebuilds it.
 */
#include "platform/IniFile.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include "platform/HexDigit.h"

namespace korvane::ini {

namespace {

// '\n' is left out because Parse splits on it; a lone '\r' can remain inside a line and counts as
// blank.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The explicit length 3 brings the NUL into the set; as a plain C string the literal would end
// before it.
bool HasLineBreak(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

} // namespace

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view CookValue(std::string_view raw)
{
    std::string_view v = TrimBlanks(raw);
    // Removes one pair of matching quotes after trimming, so blanks inside the quotes survive. The
    // size test keeps a value that is a single quote character from being taken for a pair.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

// Reads a leading decimal or 0x number and ignores what follows it: "0x1F" gives 31, "12AB" gives
// 12, and text without digits gives 0. Large values wrap instead of saturating, so "4294967295"
// gives -1.
int ParseProfileInt(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    unsigned base = 10;
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    uint32_t v = 0;
    for (; i < s.size(); ++i) {
        const int d = HexDigitValue(s[i]);
        // HexDigitValue accepts letters in decimal mode too, so the comparison with base is what
        // stops at them.
        if (d < 0 || static_cast<unsigned>(d) >= base)
            break;
        const unsigned digit = static_cast<unsigned>(d);
        v = v * base + digit; // wraps modulo 2^32
    }
    // Negation is done unsigned, where wrapping is defined, and covers the most negative int as
    // well.
    if (negative)
        v = 0u - v;
    return static_cast<int>(v);
}

bool IsValidSectionName(std::string_view s) { return !HasLineBreak(s) && s.find(']') == std::string_view::npos; }

bool IsValidKeyName(std::string_view s)
{
    // '=' would split the key; a leading ';' or '[' would turn the line into
    // a comment or a section header, and every later write would append again.
    if (HasLineBreak(s) || s.find('=') != std::string_view::npos)
        return false;
    // Trimmed first because Classify skips leading blanks: "  ;x" would be read back as a comment
    // too.
    s = TrimBlanks(s);
    return s.empty() || (s.front() != ';' && s.front() != '[');
}

bool IsValidValue(std::string_view s) { return !HasLineBreak(s); }

// Works out the kind of a line and where its name lies. Positions are stored as offsets, not
// pointers, so they survive moving or copying the Line. They must be computed again when text up
// to the '=' changes. For "  Name = x" nameStart is 2, nameLen 4 and eqPos 7.
void IniDocument::Classify(Line& line)
{
    line.kind = Kind::Other;
    line.nameStart = line.nameLen = line.eqPos = 0;
    const std::string& t = line.text;
    size_t first = 0;
    while (first < t.size() && IsBlank(t[first]))
        ++first;
    if (first >= t.size() || t[first] == ';')
        return;
    if (t[first] == '[') {
        // The last ']' closes the name and anything behind it is ignored, so "[a]b] x" names the
        // section "a]b". Without a closing bracket the line stays Other.
        size_t close = t.rfind(']');
        if (close == std::string::npos || close <= first)
            return;
        std::string_view inner = TrimBlanks(std::string_view(t).substr(first + 1, close - first - 1));
        line.kind = Kind::Section;
        line.nameStart = static_cast<unsigned>(inner.data() - t.data());
        line.nameLen = static_cast<unsigned>(inner.size());
        return;
    }
    size_t eq = t.find('=', first);
    if (eq == std::string::npos)
        return;
    std::string_view name = TrimBlanks(std::string_view(t).substr(first, eq - first));
    line.kind = Kind::Key;
    // A line such as "=5" is a key with an empty name, placed at the first non-blank character.
    line.nameStart = static_cast<unsigned>(name.empty() ? first : static_cast<size_t>(name.data() - t.data()));
    line.nameLen = static_cast<unsigned>(name.size());
    line.eqPos = static_cast<unsigned>(eq);
}

std::string_view IniDocument::NameOf(const Line& line)
{
    return std::string_view(line.text).substr(line.nameStart, line.nameLen);
}

void IniDocument::Parse(std::string_view bytes)
{
    m_lines.clear();
    // A UTF-8 byte-order mark (some editors write one) is no part of the
    // first line; it is written back in front of the file.
    m_bom = bytes.substr(0, kBom.size()) == kBom;
    if (m_bom)
        bytes.remove_prefix(kBom.size());
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t nl = bytes.find('\n', pos);
        Line line{};
        if (nl == std::string_view::npos) {
            line.text.assign(bytes.substr(pos));
            // 0 marks a last line that has no line end. Code that adds a line behind it must give
            // it one first.
            line.eol = 0;
            pos = bytes.size();
        } else {
            size_t end = nl;
            line.eol = 1;
            // A '\r' directly before the '\n' belongs to the line end and not to the text. eol
            // keeps the style of each line, so a file with mixed line ends is written back
            // unchanged.
            if (end > pos && bytes[end - 1] == '\r') {
                --end;
                line.eol = 2;
            }
            line.text.assign(bytes.substr(pos, end - pos));
            pos = nl + 1;
        }
        Classify(line);
        m_lines.push_back(std::move(line));
    }
}

std::string IniDocument::Serialize() const
{
    size_t total = 0;
    // eol is also the number of bytes of the line end: 0, 1 or 2.
    for (const Line& l : m_lines)
        total += l.text.size() + l.eol;
    std::string out;
    out.reserve(total + (m_bom ? kBom.size() : 0));
    if (m_bom)
        out += kBom;
    for (const Line& l : m_lines) {
        out += l.text;
        if (l.eol == 2)
            out += "\r\n";
        else if (l.eol == 1)
            out += '\n';
    }
    return out;
}

// Returns the line of the first header with this name and sets *end to the next header, whatever
// its name, or to the line count. Keys are therefore in the lines from the result + 1 up to, not
// including, *end. When nothing is found, the result is -1 and *end is untouched.
long IniDocument::FindSection(std::string_view section, size_t* end) const
{
    section = TrimBlanks(section);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind != Kind::Section || !EqualNoCase(NameOf(m_lines[i]), section))
            continue;
        size_t j = i + 1;
        while (j < m_lines.size() && m_lines[j].kind != Kind::Section)
            ++j;
        *end = j;
        return static_cast<long>(i);
    }
    return -1;
}

long IniDocument::FindKey(size_t first, size_t end, std::string_view key) const
{
    key = TrimBlanks(key);
    for (size_t i = first; i < end; ++i)
        if (m_lines[i].kind == Kind::Key && EqualNoCase(NameOf(m_lines[i]), key))
            return static_cast<long>(i);
    return -1;
}

unsigned char IniDocument::NewLineStyle() const
{
    // The first line that has an end decides the style for added lines.
    for (const Line& l : m_lines)
        if (l.eol != 0)
            return l.eol;
    return 2; // a new file gets CR LF, like the Windows original
}

bool IniDocument::Get(std::string_view section, std::string_view key, std::string* value) const
{
    size_t end = 0;
    long s = FindSection(section, &end);
    if (s < 0)
        return false;
    long k = FindKey(static_cast<size_t>(s) + 1, end, key);
    if (k < 0)
        return false;
    const Line& l = m_lines[static_cast<size_t>(k)];
    // eqPos + 1 skips the '='; quotes and outer blanks are removed only in the returned copy,
    // never in the line.
    value->assign(CookValue(std::string_view(l.text).substr(l.eqPos + 1)));
    return true;
}

namespace {
std::string Folded(std::string_view name);
} // namespace

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const
{
    std::vector<std::string> names;
    size_t end = 0;
    long s = FindSection(section, &end);
    if (s < 0)
        return names;
    // A set of the names seen: a section of many thousand keys (a flash
    // file list) is listed in one pass.
    std::unordered_set<std::string> seen;
    for (size_t i = static_cast<size_t>(s) + 1; i < end; ++i) {
        if (m_lines[i].kind != Kind::Key)
            continue;
        std::string_view name = NameOf(m_lines[i]);
        // The set holds folded names, while the list gets the spelling used in the file.
        if (seen.insert(Folded(name)).second) // first occurrence only
            names.emplace_back(name);
    }
    return names;
}

std::vector<std::string> IniDocument::SectionNames() const
{
    std::vector<std::string> names;
    for (const Line& l : m_lines) {
        if (l.kind != Kind::Section)
            continue;
        std::string_view name = NameOf(l);
        bool seen = false;
        // "[A]" followed by "[a]" gives one entry, "A".
        for (const std::string& n : names)
            seen = seen || EqualNoCase(n, name);
        if (!seen)
            names.emplace_back(name);
    }
    return names;
}

// Writes one value and returns whether the document changed. Section, key and value must already
// pass IsValidSectionName, IsValidKeyName and IsValidValue, because they go into the lines as
// given apart from trimming the names.
bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value)
{
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    const unsigned char style = NewLineStyle();
    Line keyLine{};
    keyLine.text.reserve(key.size() + 1 + value.size());
    keyLine.text.append(key).append(1, '=').append(value);
    keyLine.eol = style;
    Classify(keyLine);

    size_t end = 0;
    long s = FindSection(section, &end);
    if (s < 0) {
        // Without a line end here the new header would be glued to the last line, as in
        // "a=1[New]", and would not be read as a section.
        if (!m_lines.empty() && m_lines.back().eol == 0)
            m_lines.back().eol = style;
        Line header{};
        header.text.append(1, '[').append(section).append(1, ']');
        header.eol = style;
        Classify(header);
        m_lines.push_back(std::move(header));
        m_lines.push_back(std::move(keyLine));
        return true;
    }
    long k = FindKey(static_cast<size_t>(s) + 1, end, key);
    if (k >= 0) {
        // Keep the line's own spelling and spacing around '='.
        Line& l = m_lines[static_cast<size_t>(k)];
        size_t keep = l.eqPos + 1;
        while (keep < l.text.size() && (l.text[keep] == ' ' || l.text[keep] == '\t'))
            ++keep;
        // Compares the raw text behind the '=', so replacing a quoted value by the same value
        // without quotes counts as a change.
        if (std::string_view(l.text).substr(keep) == value)
            return false;
        // Only text behind the '=' changes, so the offsets from Classify stay valid.
        l.text.resize(keep);
        l.text.append(value);
        return true;
    }
    // After the section's last key, so comments and blank lines that lead
    // into the next section stay in front of it.
    size_t at = static_cast<size_t>(s);
    // at starts on the header, so a section without keys gets its first key directly below it.
    for (size_t i = at + 1; i < end; ++i)
        if (m_lines[i].kind == Kind::Key)
            at = i;
    if (m_lines[at].eol == 0)
        m_lines[at].eol = style;
    m_lines.insert(m_lines.begin() + static_cast<long>(at) + 1, std::move(keyLine));
    return true;
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key)
{
    size_t end = 0;
    long s = FindSection(section, &end);
    if (s < 0)
        return false;
    key = TrimBlanks(key);
    bool changed = false;
    // Removes all copies of the key in the first matching section. Going backwards means that an
    // erase shifts only lines already visited; the lowest index tested is the line below the
    // header.
    for (size_t i = end; i-- > static_cast<size_t>(s) + 1;) {
        if (m_lines[i].kind == Kind::Key && EqualNoCase(NameOf(m_lines[i]), key)) {
            m_lines.erase(m_lines.begin() + static_cast<long>(i));
            changed = true;
        }
    }
    return changed;
}

bool IniDocument::DeleteSection(std::string_view section)
{
    // Every copy of the section goes, in one pass over the lines.
    section = TrimBlanks(section);
    size_t kept = 0;
    bool inSection = false;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        // Each header switches the state for the lines that follow. Lines before the first header
        // are kept because inSection starts as false.
        if (m_lines[i].kind == Kind::Section)
            inSection = EqualNoCase(NameOf(m_lines[i]), section);
        if (inSection)
            continue;
        // Skips moving a line onto itself, which could lose its text.
        if (kept != i)
            m_lines[kept] = std::move(m_lines[i]);
        ++kept;
    }
    const bool changed = kept != m_lines.size();
    m_lines.resize(kept);
    return changed;
}

namespace {

// ASCII case folding of a trimmed name: the key of the batch's indexes.
std::string Folded(std::string_view name)
{
    name = TrimBlanks(name);
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Hash of a name with ASCII case folding, so that names equal for
// EqualNoCase hash alike.
uint64_t FoldedHash(std::string_view name)
{
    uint64_t h = 1469598103934665603ull;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return h;
}

// Open-addressing index of the key lines of one block: the line number of
// each name's first live line. Names are read from the lines themselves, so
// an entry costs no allocation of its own.
class KeyIndex {
public:
    // Makes room for n names at no more than half load. The size stays a power of two, since the
    // probe loops wrap with a mask: 20 names need 40 slots and get 64.
    void Reserve(size_t n)
    {
        size_t size = 16;
        while (size < n * 2)
            size *= 2;
        if (size > m_slots.size())
            Rehash(size);
    }
    // The stored line of the name, or nullptr.
    size_t* Find(std::string_view name, uint64_t hash, const std::vector<IniDocument::Line>& lines)
    {
        if (m_slots.empty())
            return nullptr;
        // Linear probing ends at the first empty slot. There is always one, because Insert keeps
        // used and deleted slots together at no more than half the table.
        for (size_t i = hash & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            Slot& s = m_slots[i];
            if (s.state == kEmpty)
                return nullptr;
            // Deleted slots are passed over, not taken as the end: the name may have been placed
            // behind them. Comparing the hash first saves most text comparisons, and the text
            // decides when hashes are equal.
            if (s.state == kUsed && s.hash == hash && EqualNoCase(NameOfLine(lines[s.line]), name))
                return &s.line;
        }
    }
    // Does not look for an existing entry, so callers try Find first. A rehash here moves the
    // slots and invalidates pointers obtained from Find.
    void Insert(uint64_t hash, size_t line)
    {
        if ((m_used + 1) * 2 > m_slots.size())
            Rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
        for (size_t i = hash & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            Slot& s = m_slots[i];
            if (s.state != kUsed) {
                // A reused deleted slot is already counted in m_used.
                if (s.state == kEmpty)
                    ++m_used;
                s = Slot{hash, line, kUsed};
                return;
            }
        }
    }
    // Drops the entry whose stored line is *entry (a pointer from Find).
    void Erase(size_t* entry)
    {
        // Gets back from the line member to its slot. Marking it deleted instead of empty keeps
        // names stored further along the same probe path reachable.
        reinterpret_cast<Slot*>(reinterpret_cast<char*>(entry) - offsetof(Slot, line))->state = kDeleted;
    }

private:
    enum : unsigned char { kEmpty, kUsed, kDeleted };
    struct Slot {
        uint64_t hash;
        size_t line;
        unsigned char state;
    };
    static std::string_view NameOfLine(const IniDocument::Line& l)
    {
        return std::string_view(l.text).substr(l.nameStart, l.nameLen);
    }
    void Rehash(size_t size)
    {
        std::vector<Slot> old(size, Slot{0, 0, kEmpty});
        // After the swap, old holds the former slots and m_slots is empty at the new size. Only
        // used slots are inserted again, so deleted ones disappear. The new table is large enough
        // that these inserts cannot start another rehash.
        old.swap(m_slots);
        m_used = 0;
        for (const Slot& s : old)
            if (s.state == kUsed)
                Insert(s.hash, s.line);
    }
    std::vector<Slot> m_slots;
    size_t m_used = 0; // used and deleted slots
};

} // namespace

// Applies the edits in order and returns whether anything changed. An edit without a key removes
// all copies of its section, one with a key but no value removes that key, and one with both sets
// the value. The results follow the rules of DeleteSection, DeleteKey and Set, without searching
// and shifting the whole list for each edit.
bool IniDocument::ApplyBatch(const std::vector<Edit>& edits)
{
    // The document as blocks (the lines before the first header, then each
    // header with the lines up to the next), with indexes of sections and
    // keys, so that each edit costs about as much as the lines it touches.
    struct Block {
        std::vector<Line> lines; // lines[0] is the header, except in the lead block
        std::vector<char> dead;  // lines deleted in this batch
        bool removed = false;
        bool indexed = false;
        KeyIndex keys;                                                // first live line of each key
        std::unordered_map<std::string, std::vector<size_t>> repeats; // its later copies, when any
        size_t lastKey = 0; // last live key line, or the header
    };
    // Block 0 is the lead block and exists even when the file starts with a header. It is never
    // entered in sections, so no edit can address it.
    std::vector<Block> blocks(1);
    std::unordered_map<std::string, std::vector<size_t>> sections;
    for (Line& line : m_lines) {
        if (line.kind == Kind::Section) {
            // blocks.size() is the index the new block gets on the next line. Indexes are stored
            // instead of pointers because the vector moves its blocks when it grows.
            sections[Folded(NameOf(line))].push_back(blocks.size());
            blocks.emplace_back();
        }
        blocks.back().lines.push_back(std::move(line));
        blocks.back().dead.push_back(0);
    }
    // Taken before the clear: the lines have been moved out, but the vector still has its old
    // size.
    const size_t lineCount = m_lines.size();
    m_lines.clear();

    auto firstLive = [&](const std::string& name) -> Block* {
        auto it = sections.find(name);
        if (it == sections.end())
            return nullptr;
        for (size_t i : it->second)
            if (!blocks[i].removed)
                return &blocks[i];
        return nullptr;
    };
    // Builds the key index of a block on its first key edit, so untouched sections cost nothing.
    // Room for all edits is reserved ahead to avoid rehashing while keys are added.
    auto index = [&edits](Block& b) {
        if (b.indexed)
            return;
        b.indexed = true;
        b.lastKey = 0;
        b.keys.Reserve(b.lines.size() + edits.size());
        for (size_t i = 1; i < b.lines.size(); ++i)
            if (!b.dead[i] && b.lines[i].kind == Kind::Key) {
                const std::string_view name = NameOf(b.lines[i]);
                const uint64_t hash = FoldedHash(name);
                // Reads and writes use the first copy of a key, but a deletion must remove the
                // later ones too, so their lines are kept in repeats.
                if (b.keys.Find(name, hash, b.lines))
                    b.repeats[Folded(name)].push_back(i);
                else
                    b.keys.Insert(hash, i);
                b.lastKey = i;
            }
    };
    // The first line end in the document, as NewLineStyle finds it; only a
    // deletion can change it.
    unsigned char style = 0;
    auto currentStyle = [&]() -> unsigned char {
        if (style != 0)
            return style;
        for (const Block& b : blocks) {
            if (b.removed)
                continue;
            for (size_t i = 0; i < b.lines.size(); ++i)
                if (!b.dead[i] && b.lines[i].eol != 0)
                    return style = b.lines[i].eol;
        }
        // No live line has an end: CR LF is used, as in NewLineStyle.
        return style = 2;
    };
    auto lastLiveLine = [&]() -> Line* {
        for (size_t n = blocks.size(); n-- > 0;) {
            Block& b = blocks[n];
            if (b.removed)
                continue;
            for (size_t i = b.lines.size(); i-- > 0;)
                if (!b.dead[i])
                    return &b.lines[i];
        }
        return nullptr;
    };

    // Batches write many keys of one section in a row: the last section
    // found is kept until the blocks change.
    const std::string* lastName = nullptr;
    std::string section;
    bool changed = false;
    for (const Edit& e : edits) {
        // Only the folded name is reused from the edit before; firstLive looks up the block again
        // for each key edit. The pointer stays valid because edits is not modified.
        if (!lastName || *lastName != e.section) {
            section = Folded(e.section);
            lastName = &e.section;
        }
        if (!e.key) {
            auto it = sections.find(section);
            if (it == sections.end())
                continue;
            for (size_t i : it->second)
                if (!blocks[i].removed) {
                    blocks[i].removed = true;
                    changed = true;
                    // The line that decided the style may be among those removed, so it is
                    // searched again when next needed.
                    style = 0;
                }
            continue;
        }
        const std::string_view key = TrimBlanks(*e.key);
        const uint64_t keyHash = FoldedHash(key);
        // Valid only within this edit: adding a section further down can move all blocks.
        Block* b = firstLive(section);
        if (!e.value) {
            if (!b)
                continue;
            index(*b);
            size_t* first = b->keys.Find(key, keyHash, b->lines);
            if (!first)
                continue;
            std::vector<size_t> lines {*first};
            if (!b->repeats.empty())
                if (auto r = b->repeats.find(Folded(key)); r != b->repeats.end()) {
                    lines.insert(lines.end(), r->second.begin(), r->second.end());
                    b->repeats.erase(r);
                }
            bool last = false;
            for (size_t i : lines) {
                // Lines are marked instead of erased, so the line numbers held in the index and in
                // repeats stay right.
                b->dead[i] = 1;
                last = last || i == b->lastKey;
            }
            b->keys.Erase(first);
            if (last) {
                size_t i = b->lastKey;
                // Steps back to the previous live key line, or to the header at 0, where the next
                // new key will go.
                while (i > 0 && (b->dead[i] || b->lines[i].kind != Kind::Key))
                    --i;
                b->lastKey = i;
            }
            changed = true;
            style = 0;
            continue;
        }
        const std::string_view value = *e.value;
        const unsigned char eol = currentStyle();
        auto makeKeyLine = [&] {
            Line line{};
            const std::string_view keyName = TrimBlanks(*e.key);
            line.text.reserve(keyName.size() + 1 + value.size());
            line.text.append(keyName).append(1, '=').append(value);
            line.eol = eol;
            Classify(line);
            return line;
        };
        if (!b) {
            // As in Set, an unfinished last line needs a line end before a header can follow.
            // Removed blocks and dead lines do not count as the last line.
            if (Line* last = lastLiveLine(); last && last->eol == 0)
                last->eol = eol;
            Block added;
            Line header{};
            header.text.append(1, '[').append(TrimBlanks(e.section)).append(1, ']');
            header.eol = eol;
            Classify(header);
            added.lines.push_back(std::move(header));
            added.lines.push_back(makeKeyLine());
            added.dead.assign(2, 0);
            added.indexed = true;
            added.keys.Reserve(edits.size());
            added.keys.Insert(keyHash, 1);
            added.lastKey = 1;
            sections[section].push_back(blocks.size());
            blocks.push_back(std::move(added));
            changed = true;
            continue;
        }
        index(*b);
        if (size_t* found = b->keys.Find(key, keyHash, b->lines)) {
            // Keep the line's own spelling and spacing around '='.
            Line& l = b->lines[*found];
            size_t keep = l.eqPos + 1;
            while (keep < l.text.size() && (l.text[keep] == ' ' || l.text[keep] == '\t'))
                ++keep;
            // An equal value leaves changed as it is, so a batch that alters nothing returns
            // false.
            if (std::string_view(l.text).substr(keep) == value)
                continue;
            l.text.resize(keep);
            l.text.append(value);
            changed = true;
            continue;
        }
        // After the section's last key, so comments and blank lines that
        // lead into the next section stay in front of it.
        const size_t at = b->lastKey;
        if (b->lines[at].eol == 0)
            b->lines[at].eol = eol;
        // Moves the lines behind at up by one. No live key lies there, so the indexed line numbers
        // remain correct.
        b->lines.insert(b->lines.begin() + static_cast<long>(at) + 1, makeKeyLine());
        // dead runs parallel to lines and must grow at the same place.
        b->dead.insert(b->dead.begin() + static_cast<long>(at) + 1, 0);
        b->keys.Insert(keyHash, at + 1);
        b->lastKey = at + 1;
        changed = true;
    }

    // An edit adds two lines at most, a header and a key.
    m_lines.reserve(lineCount + edits.size() * 2);
    for (Block& b : blocks) {
        if (b.removed)
            continue;
        // Puts the surviving lines back in block order, which is the file's order with new
        // sections at the end.
        for (size_t i = 0; i < b.lines.size(); ++i)
            if (!b.dead[i])
                m_lines.push_back(std::move(b.lines[i]));
    }
    return changed;
}

} // namespace korvane::ini
