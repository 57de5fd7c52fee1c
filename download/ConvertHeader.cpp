// Headers of converted tables (energy, min/max, harmonics, periodic,
// min/avg/max, events). Every table read from the raw file is bounded by
// its own size: a file is outside input and can say anything.
#include "download/ConvertHeader.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "download/ConvertCommon.h"
#include "download/ConvertTables.h"
#include "download/ConvertUtils.h"
#include "instrument/ArchiveSetup.h"
#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "instrument/Variables.h"
#include "platform/LangStrings.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"

namespace {

constexpr UINT IDS_TITLE_START = 60139;
constexpr UINT IDS_RECORDING_CODE = 60140;
constexpr UINT IDS_ENERGY_TITLES = 60156;
constexpr UINT IDS_ENERGY_TITLES_WIDE = 452;
constexpr UINT IDS_EVENT_DATE = 62611;
constexpr UINT IDS_EVENT_CODE = 60015;
constexpr UINT IDS_EVENT_TEXT = 60016;
constexpr UINT IDS_NO_VARIABLE = 61426;
// The limits apply after the line feed has been added, so a line that is cut has no line end left.
constexpr int kMaxFirstLine = 4095;
constexpr int kMaxSecondLine = 2047;
constexpr int kSampleColumns = 41;
constexpr int kArchiveSlots = 12;
// Output files are read back in binary and their lines compared whole with newly built ones, line
// end included, so each header line has to end in exactly these two characters.
const char* const kLineEnd = "\r\n";

// Reads up to `count` lines, each with "\n" as its end (a CR before it is
// dropped), cut to `limit` characters as a fixed buffer would.
bool ReadRawLines(const CString& path, int count, int limit, std::vector<std::string>& lines)
{
    // Binary mode keeps the CR visible on every platform, so the code below decides what happens
    // to it.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::string line;
    int c;
    // `lines` is filled up to `count` in total, so callers pass an empty vector. Fewer lines than
    // asked for is still success: an empty file returns true with no lines, and callers check the
    // size themselves.
    while (static_cast<int>(lines.size()) < count && (c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            line += '\n';
            lines.push_back(line.substr(0, static_cast<size_t>(limit)));
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    // A last line without a line feed counts as a line too, but it is stored without "\n".
    if (static_cast<int>(lines.size()) < count && !line.empty())
        lines.push_back(line.substr(0, static_cast<size_t>(limit)));
    std::fclose(f);
    return true;
}

bool ReadFile(const CString& path, std::string& content)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        content.append(buffer, n);
    std::fclose(f);
    return true;
}

// Each piece keeps its own "\n", so joining the pieces gives the content back. Text after the last
// line feed becomes a final piece, and empty content gives no pieces.
std::vector<std::string> SplitLines(const std::string& content)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < content.size();) {
        size_t end = content.find('\n', start);
        end = end == std::string::npos ? content.size() : end + 1;
        lines.push_back(content.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The output file's first line has a title (a letter before its last
// character): the file already holds a table.
bool OutputHasData(const CString& path)
{
    std::vector<std::string> lines;
    if (!ReadRawLines(path, 1, kMaxFirstLine, lines) || lines.empty())
        return false;
    const std::string& line = lines[0];
    // The last character is normally the line feed and is left out of the search. The cast to
    // unsigned char is needed because isalpha is undefined for negative values, which accented
    // letters would give.
    for (size_t i = 0; i + 1 < line.size(); ++i)
        if (std::isalpha(static_cast<unsigned char>(line[i])))
            return true;
    return false;
}

// The last line of the output holding "=", with its line end; the line
// after it in `next`.
std::string LastKeyLine(const CString& path, std::string* next = nullptr)
{
    std::string content;
    if (!ReadFile(path, content))
        return std::string();
    std::string key, after;
    bool afterKey = false;
    for (const std::string& line : SplitLines(content)) {
        if (afterKey) {
            after = line;
            afterKey = false;
        }
        // This test comes after the `afterKey` step on purpose. When two lines with "=" follow
        // each other, the second is first stored as the line after the key, then becomes the key
        // itself and clears `after` again.
        if (line.find('=') != std::string::npos) {
            key = line;
            after.clear();
            afterKey = true;
        }
    }
    if (next)
        *next = after;
    return key;
}

// The output ends in the recording of this code (compared whole, so a
// five-digit code never matches its first four digits) and these titles.
bool OutputContinues(const CString& path, const CString& titles, const CString& code)
{
    std::string next;
    // The key line is the last one holding "=", so with several recordings in one output file only
    // the latest is compared. A file that is missing or has no such line gives an empty key and
    // counts as not continuing.
    const std::string key = LastKeyLine(path, &next);
    const size_t eq = key.find('=');
    if (eq == std::string::npos)
        return false;
    std::string value = key.substr(eq + 1);
    // The code is compared without its line end, while `next` keeps its own because `titles` ends
    // in CR LF as well.
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value == code.str() && next == titles.str();
}

// A code pair as a number: both characters hex digits.
bool PairValue(const CString& pair, int& value)
{
    // The length test also ends the callers' loops: behind the last pair the text is shorter than
    // two characters, so the pair is refused and `value` stays untouched. For "7F" the result is 7
    // * 16 + 15 = 127.
    if (pair.GetLength() != 2)
        return false;
    const int high = HexDigitValue(pair[0]);
    const int low = HexDigitValue(pair[1]);
    if (high < 0 || low < 0)
        return false;
    value = high * 16 + low;
    return true;
}

// Pair i starts at character 2 * i, so pair 3 is characters 6 and 7.
CString Pair(const CString& codeText, int i) { return codeText.Mid(2 * i, 2); }

CString TabField(const CString& text, int k)
{
    // Field k counted from 1; a missing field is empty.
    std::string s = text.str();
    // Each round moves `start` behind one more tab. For "A\tB\tC" and k = 2 it ends at 2, and the
    // field runs up to the next tab, giving "B"; the last field runs to the end of the text.
    size_t start = 0;
    for (int i = 1; i < k; ++i) {
        size_t tab = s.find('\t', start);
        if (tab == std::string::npos)
            return CString();
        start = tab + 1;
    }
    size_t end = s.find('\t', start);
    return CString(s.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
}

char ReleaseLetter(CInstrument* p)
{
    // The letter is the eleventh character of the release text. A shorter release or no instrument
    // gives '\0', which matches none of the letters tested by the caller.
    return p && p->m_strRelease.GetLength() >= 11 ? p->m_strRelease[10] : '\0';
}

bool IsWideEnergy(CInstrument* p)
{
    if (!p)
        return false;
    const CString& r = p->m_strRelease;
    return (p->IsKdx7300OrKdx7140S() || p->IsKdx9300()) && IsReleaseAtLeast(2.00f, r);
}

CString EnergyHeader(const CString& codeText, const CString& outputPath)
{
    // Energy rows are appended under the titles already there, so a second header would land in
    // the middle of the table.
    if (OutputHasData(outputPath))
        return CString();
    CInstrument* p = g_pInstrument;
    const bool area = p && (p->IsKdx520Fam() || p->IsKdx526Fam());
    const bool wide = IsWideEnergy(p);
    const bool wideTitles = wide || (p && p->IsKdx526Fam() && IsReleaseAtLeast(2.00f, p->m_strRelease));
    const CString titles = LoadLangString(wideTitles ? IDS_ENERGY_TITLES_WIDE : IDS_ENERGY_TITLES);
    // Two characters per column: 20 stands for the ten titles of the wide text and 16 for the
    // eight of the plain one. Code text of that length means the full set, and the titles text is
    // used as it is.
    const int expected = wideTitles ? 20 : 16;
    const CString start = LoadLangString(IDS_TITLE_START);
    // Returning here for the `area` models also keeps the tables below consistent: `wideTitles`
    // can differ from `wide` for the Kdx526 family alone, and that family never gets past this
    // line.
    if (codeText.GetLength() == expected || area)
        return start + titles + kLineEnd;
    struct Code {
        const char* pair;
        int field;     // of the titles text, or 0
        int variable;  // short name of this variable code
    };
    // Maps a code pair to its title: a field of the loaded titles text, or, where the field is 0,
    // the short name of a variable. Field numbers count from 1 as in TabField and must follow the
    // order of the titles resource.
    static const Code kWide[] = {{"30", 1, 0},    {"31", 2, 0},    {"33", 3, 0},    {"F1", 4, 0},    {"F2", 5, 0},
                                 {"32", 6, 0},    {"2E", 7, 0},    {"2F", 8, 0},    {"F3", 9, 0},    {"F4", 10, 0},
                                 {"45", 0, 205},  {"46", 0, 206},  {"48", 0, 208},  {"49", 0, 209}};
    static const Code kPlain[] = {{"30", 1, 0}, {"31", 2, 0}, {"33", 3, 0}, {"1C", 4, 0},
                                  {"32", 5, 0}, {"2E", 6, 0}, {"2F", 7, 0}, {"1D", 8, 0}};
    CString header = start;
    bool first = true;
    // The loop has no upper bound of its own. It ends at the first pair that is too short, which
    // the end of the code text always brings, or that holds other characters than value
    // characters.
    for (int i = 0;; ++i) {
        const CString pair = Pair(codeText, i);
        if (pair.GetLength() < 2 || !ContainsOnlyValueChars(pair, ""))
            break;
        // A pair that is in neither table keeps its own two characters as the title, so the number
        // of titles still equals the number of pairs.
        CString title = pair;
        const Code* begin = wide ? kWide : kPlain;
        const Code* end = wide ? kWide + std::size(kWide) : kPlain + std::size(kPlain);
        for (const Code* c = begin; c != end; ++c)
            if (pair == c->pair)
                title = c->field ? TabField(titles, c->field) : GetVariableShortName(c->variable);
        if (!first)
            header += "\t";
        header += title;
        first = false;
    }
    return header + kLineEnd;
}

CString HarmonicsHeader(const CString& codeText, const CString& outputPath)
{
    CInstrument* p = g_pInstrument;
    const bool f = p && (p->IsKdx9201OrKdx9200Rel500() || p->IsKdx9300() || p->IsKdx7110() || p->IsKdx7300OrKdx7140S());
    const char letter = ReleaseLetter(p);
    // The release letter decides the number of orders for the listed models alone; other models
    // get 25 whatever their letter. With six slots, 25 orders give 6 * 26 = 156 value columns, and
    // 31 orders give 6 * 31 = 186.
    const int orders = f && letter == 'B' ? 31 : f && (letter == 'C' || letter == 'D') ? 50 : 25;
    const int slots = letter == 'D' ? 7 : 6;
    if (OutputHasData(outputPath) || codeText.GetLength() < 2)
        return CString();
    CString header = LoadLangString(IDS_TITLE_START);
    // -1 marks a slot without a code. It has to be set before the loop below, because a pair may
    // fill a slot other than the one at its own position.
    for (int j = 0; j < slots; ++j)
        g_anHarmonicsSlotCode[j] = -1;
    static const int kSlotVariable[7] = {1, 2, 3, 8, 9, 10, 59};
    for (int i = 0; i < slots; ++i) {
        int v = 0;
        // The slot follows from the value of the pair, not from its place in the text: "7B" is
        // 0x7B, which is 2 above 0x79, so slot 2 gets code 102. Other values leave the slots as
        // they are, yet the titles are written for every slot.
        if (PairValue(Pair(codeText, i), v) && v >= 0x79 && v <= 0x7F)
            g_anHarmonicsSlotCode[v - 0x79] = 100 + (v - 0x79);
        // Rows of 25 orders carry one value more per slot (order 0): its
        // column keeps the titles over their values.
        if (orders == 25)
            header += LoadLangString(IDS_NO_VARIABLE) + "\t";
        const CString name = GetVariableShortName(kSlotVariable[i]);
        for (int k = 1; k <= orders; ++k) {
            // The last order of the last slot gets the line end in place of a tab, so the title
            // line has no empty column at its end.
            header += name + "[" + IntToString(k) + "]";
            header += (i == slots - 1 && k == orders) ? kLineEnd : "\t";
        }
    }
    return header;
}

CString SampleHeader(const CString& firstLine, const CString& codeText, const CString& outputPath, bool* continues)
{
    CString titles = LoadLangString(IDS_TITLE_START);
    if (codeText.GetLength() >= 2) {
        // All columns are cleared first, so columns behind the last valid pair do not keep codes
        // of an earlier conversion.
        for (int i = 0; i < kSampleColumns; ++i)
            g_anSampleColumnCode[i] = -1;
        // The table has 41 columns; pairs past them and from the first one
        // that is not a number on are left out.
        for (int i = 0; i < kSampleColumns; ++i) {
            int v = 0;
            if (!PairValue(Pair(codeText, i), v))
                break;
            // The column codes are stored before the check for a continued recording below. Rows
            // appended without a new header therefore still have their layout.
            g_anSampleColumnCode[i] = RecordVariableToVariableCode(v);
            titles += GetRecordVariableLabel(v) + "\t";
        }
    }
    // Removes the tab that follows the last label.
    if (!titles.IsEmpty())
        titles = titles.Left(titles.GetLength() - 1);
    titles += kLineEnd;
    // Codes of five digits are kept whole; shorter ones get four.
    CString code = HexToDecimalText(firstLine.Mid(7, 4), 0);
    // Four hex digits can give up to 65535. "000A" becomes "10" and is filled to "0010", while a
    // five-digit number passes through unchanged.
    while (code.GetLength() < 4)
        code = "0" + code;
    // Both the code and the titles must match. The same recording with another set of columns gets
    // a new header, since its rows would not fit under the old titles.
    if (OutputContinues(outputPath, titles, code)) {
        if (continues)
            *continues = true;
        return CString();
    }
    return LoadLangString(IDS_RECORDING_CODE) + "=" + code + kLineEnd + titles;
}

CString EventHeader()
{
    // The titles depend on neither the raw file nor the output, so this header is returned on each
    // call and is never empty on the grounds that the output already has one.
    return LoadLangString(IDS_TITLE_START) + LoadLangString(IDS_EVENT_DATE) + "\t" + LoadLangString(IDS_EVENT_CODE)
        + "\t" + LoadLangString(IDS_EVENT_TEXT) + kLineEnd;
}

// "%.2f" of a full scale with the user's decimal separator; any size.
CString FullScaleText(double value)
{
    CString text = FormatC("%.2f", value);
    text.Replace('.', FrameDecimalSep());
    return text;
}

} // namespace

// Collects two lists side by side through `add`: the column titles and one full-scale entry per
// quantity. Three sources can feed them: code pairs for type 3, and for type 7 a comma-separated
// list or a mask, depending on the model. The lists are joined into lines at the end.
CString BuildArchiveFileHeader(int type, const CString& firstLine, const CString& codeText, const CString& rawPath,
                               const CString& outputPath)
{
    CInstrument* p = g_pInstrument;
    std::vector<CString> columns;
    std::vector<CString> entries;
    // An entry is followed by as many tabs as its quantity has columns, two for type 3 (m, M) and
    // three for type 7 (m, A, M), so each "FS=" text stands over the first column of its quantity.
    const CString columnTabs = type == 3 ? "\t\t" : "\t\t\t";
    auto add = [&](const CString& title, const CString& entryTitle, double fullScale) {
        columns.push_back(title + " m");
        if (type == 7)
            columns.push_back(title + " A");
        columns.push_back(title + " M");
        entries.push_back(entryTitle + " FS=" + FullScaleText(fullScale) + columnTabs);
    };

    if (type == 3 && codeText.GetLength() >= 2 && g_pArchiveSetup) {
        ArchiveSetup& setup = *g_pArchiveSetup;
        // Slots that get no pair below must read as unused, not as the quantity of an earlier
        // file.
        for (int i = 0; i < kArchiveSlots; ++i)
            setup.m_anQuantity[i] = ARCHIVE_NO_QUANTITY;
        const bool described = p && p->IsNmOneOrKdx7300OrKdx7140S();
        std::vector<CString> descriptors;
        std::vector<std::string> lines;
        if (described && ReadRawLines(rawPath, 2, kMaxSecondLine, lines) && lines.size() == 2) {
            CString second = lines[1].c_str();
            // The line end must go before the offsets are checked, or it would count as part of
            // the last descriptor.
            second.TrimRight("\r\n");
            // k is a signed offset counted in groups of four characters. With k = 2 the first
            // descriptor starts at 58 + 8 = 66 and the next at 70; with k = -1 the first starts at
            // 54.
            const long long k = static_cast<long long>(HexTextToSigned16(second.Mid(46, 4)));
            for (int j = 0; j < kArchiveSlots; ++j) {
                // An offset the line does not hold gives an empty slot.
                const long long at = 58 + 4 * k + 4LL * j;
                if (at < 0 || at + 4 > second.GetLength())
                    continue;
                const CString descriptor = second.Mid(static_cast<int>(at), 4);
                // Empty descriptors are left out and the rest close up, so the list is matched
                // with the code pairs by order, not by slot. If the second of three descriptors is
                // "0000", the second code pair gets the third one.
                if (descriptor != "0000")
                    descriptors.push_back(descriptor);
            }
        }
        const float ct = setup.GetCtRatio();
        const float vt = setup.GetVtRatio();
        for (int i = 0; i < kArchiveSlots; ++i) {
            int value = 0;
            // The first invalid pair ends the list, so quantities always fill the slots from 0
            // upwards without gaps.
            if (!PairValue(Pair(codeText, i), value))
                break;
            const int q = value - 100;
            setup.m_anQuantity[i] = q;
            if (described) {
                // Without a descriptor, for example when the second line could not be read, four
                // spaces take its place and the quantity still gets its columns.
                const CString descriptor = i < static_cast<int>(descriptors.size()) ? descriptors[i] : CString("    ");
                add(FormatFieldQuantityUnit(descriptor, q), GetQuantityLabel(q),
                    GetFullScale(QuantityIndexToVariableCode(q)));
            } else if (p && p->IsKdx9200FamRel519OrKdx7110Fam()) {
                const float v = GetFullScale(QuantityIndexToVariableCode(q));
                const CString u = FormatPrefixedQuantityUnit(v, q);
                add(u, u, v);
            } else {
                // Here the full scale is worked out from the CT and VT ratios of the archive
                // setup; the two branches above look it up by variable code.
                const float v = GetQuantityFullScale(q, ct, vt);
                const CString u = FormatPrefixedQuantityUnit(v, q);
                add(u, u, v);
            }
        }
    } else if (type == 7 && p && (p->IsKdx520Fam() || p->IsKdx526Fam())) {
        // Numbers below the limit are plain variables; from the limit on, a number combines a
        // variable with a harmonic order and has to be split. With a limit of 64, 63 is plain and
        // 64 is split.
        const int limit = (p->IsKdx526Fam() && IsReleaseAtLeast(1.30f, p->m_strRelease))
                || (p->IsKdx520Fam() && IsReleaseAtLeast(2.10f, p->m_strRelease))
            ? 257
            : 64;
        CString line = firstLine;
        line.TrimRight("\r\n");
        for (int field = 0; field < 8; ++field) {
            int r = TextToInt(HexToDecimalText(ExtractListItem(line, field, ','), 0));
            int order = 0;
            // The call also rewrites r to the variable part. The order it returns counts from 0,
            // so 4 becomes order 5; order 0 is left to mean a plain variable.
            if (r >= limit)
                order = SplitHarmonicVariableNumber(&r) + 1;
            const int c = CMainFrameState::InstrumentVariableToCode(r);
            // A field without a known code is skipped entirely, so it gets neither columns nor a
            // full-scale entry.
            if (c == -1)
                continue;
            CString name = FormatPrefixedShortName(0, c);
            // The order is shown for codes 100 to 106 alone: order 5 adds "(5)" to the name.
            if (c >= 100 && c <= 106 && order > 0)
                name += "(" + IntToString(order) + ")";
            add(name, name, GetMemoryFullScale(c));
        }
    } else if (type == 7) {
        // 28 flags from the 7 mask characters; a character that is not an
        // upper-case hex digit counts as four clear flags.
        std::string bits;
        const CString mask = firstLine.Mid(16, 7);
        for (int i = 0; i < 7; ++i) {
            const char ch = mask[i];
            const bool hex = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
            bits += hex ? HexDigitToBinaryText(CString(ch)).str() : std::string("0000");
        }
        // Entry i is the position of the flag for event quantity i, since flags and columns are
        // ordered differently. Quantity 0 is on when flag 3 is '1', quantity 1 when flag 0 is. The
        // 26 entries use positions 0 to 25 once each, so the last two flags have no effect.
        static const int kFrom[26] = {3,  0,  1,  2,  7,  4,  5,  6,  8,  24, 21, 22, 23,
                                      20, 17, 18, 19, 12, 9,  10, 11, 16, 13, 14, 15, 25};
        for (int i = 0; i < 26; ++i) {
            if (bits[static_cast<size_t>(kFrom[i])] != '1')
                continue;
            const CString name = FormatPrefixedEventName(0, i);
            add(name, name, GetFullScale(EventQuantityToVariableCode(i)));
        }
    }

    CString titleLine = LoadLangString(IDS_TITLE_START);
    CString joined;
    for (const CString& c : columns)
        joined += c + "\t";
    if (!joined.IsEmpty())
        joined = joined.Left(joined.GetLength() - 1);
    titleLine += joined + kLineEnd;
    CString fullScale;
    for (const CString& e : entries)
        fullScale += e;
    // The two leading tabs move the first entry to the third column, and the last tab is cut off.
    if (!fullScale.IsEmpty())
        fullScale = "\t\t" + fullScale.Left(fullScale.GetLength() - 1);
    fullScale += kLineEnd;
    // An equal full-scale line means the output already ends in a table with this setup, so its
    // rows can go on. Without entries the line is just CR LF, which can never equal a line holding
    // "=", so the header is written. The archive slots are filled by now in both cases.
    if (LastKeyLine(outputPath) == fullScale.str())
        return CString();
    return fullScale + kLineEnd + titleLine;
}

// Finds the memory type from the kind, reads the first line where the type needs it, cuts out the
// code pairs and passes them to the builder for that type. A raw file that cannot be read or is
// too short gives an empty header, except for type 7.
CString BuildConvertedFileHeader(const CString& kind, const CString& rawPath, const CString& outputPath,
                                 bool* continues)
{
    // Set first, so the caller finds a defined value on every way out; SampleHeader alone sets it
    // to true.
    if (continues)
        *continues = false;
    const int type = FindMemoryFileType(kind);
    CInstrument* p = g_pInstrument;
    std::vector<std::string> lines;
    // These headers use nothing from the raw file: event titles are fixed, and for these two
    // families EnergyHeader returns the complete titles without looking at the code pairs.
    const bool skipRead = type == 8 || (type == 1 && p && (p->IsKdx520Fam() || p->IsKdx526Fam()));
    if (!skipRead && !ReadRawLines(rawPath, 1, kMaxFirstLine, lines))
        return type == 7 ? BuildArchiveFileHeader(type, CString(), CString(), rawPath, outputPath) : CString();
    const CString firstLine = lines.empty() ? CString() : CString(lines[0].c_str());
    CString codeText;
    // Type 7 takes its fields from the first line directly and type 11 gets no header, so neither
    // has to meet the minimum length below.
    if (!skipRead && type != 7 && type != 11) {
        const int n = firstLine.GetLength();
        if (n < 40)
            return CString();
        // The code pairs start at character 39, and the length is rounded down to whole pairs,
        // which also drops the line feed. A line of 60 characters leaves 21, of which 20 are kept
        // as ten pairs.
        codeText = firstLine.Mid(39, ((n - 39) / 2) * 2);
    }
    switch (type) {
    case 1:
    case 2:
        return EnergyHeader(codeText, outputPath);
    case 3:
    case 7:
        return BuildArchiveFileHeader(type, firstLine, codeText, rawPath, outputPath);
    case 4:
        return HarmonicsHeader(codeText, outputPath);
    case 5:
        return SampleHeader(firstLine, codeText, outputPath, continues);
    case 8:
        return EventHeader();
    default:
        return CString();
    }
}
