#include "download/ConvertSort.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "instrument/FileUtils.h"
#include "state/MainFrameState.h"

namespace {

struct Run {
    size_t from, count;
};
constexpr Run kTimeKey[] = {{6, 2}, {3, 2}, {0, 2}, {9, 2}, {12, 2}, {15, 2}};
constexpr Run kEventsKey[] = {{6, 4}, {3, 2}, {0, 2}, {11, 2}, {14, 2}, {17, 2}};
// Year, month, day, hour, minute, second, thousandths, phase.
constexpr Run kVdropKey[] = {{6, 2}, {3, 2}, {0, 2}, {9, 2}, {12, 2}, {15, 2}, {18, 3}, {24, 1}};

constexpr size_t kKeyLength = 16;

// One record line: where it lies in the text and its key. Keys are built
// with letters folded to lower case; a run past the line's end is cut.
struct Record {
    size_t offset;
    size_t length;
    std::array<char, kKeyLength> key;
    unsigned char keyLength;
};

template <size_t N>
void BuildKey(const char* line, size_t length, const Run (&runs)[N], Record& record)
{
    size_t k = 0;
    for (const Run& run : runs)
        for (size_t i = run.from; i < run.from + run.count && i < length; ++i)
            record.key[k++] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
    record.keyLength = static_cast<unsigned char>(k);
}

bool KeyLess(const Record& a, const Record& b)
{
    int c = std::memcmp(a.key.data(), b.key.data(), std::min(a.keyLength, b.keyLength));
    return c < 0 || (c == 0 && a.keyLength < b.keyLength);
}

bool ReadWhole(std::FILE* f, std::string& text)
{
    text.clear();
    char buffer[1 << 16];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        text.append(buffer, n);
    return !std::ferror(f);
}

// Cuts the text into lines (line end kept; a last line without one gets
// CR LF so that it cannot run into the next); pass-through lines go out at
// once, record lines are collected with their keys.
template <size_t N>
bool SplitLines(const std::string& text, const Run (&runs)[N], std::FILE* out, std::vector<Record>& records)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        size_t end = nl == std::string::npos ? text.size() : nl + 1;
        size_t content = end - at;
        if (content > 0 && text[end - 1] == '\n')
            --content;
        if (content > 0 && text[at + content - 1] == '\r')
            --content;
        if (text[at] >= '0' && text[at] <= '9') {
            Record r {at, end - at, {}, 0};
            BuildKey(text.data() + at, content, runs, r);
            records.push_back(r);
        } else {
            if (std::fwrite(text.data() + at, 1, end - at, out) != end - at)
                return false;
            if (nl == std::string::npos && std::fwrite("\r\n", 1, 2, out) != 2)
                return false;
        }
        at = end;
    }
    return true;
}

bool WriteRecords(const std::string& text, std::vector<Record>& records, std::FILE* out)
{
    std::stable_sort(records.begin(), records.end(), KeyLess);
    for (const Record& r : records) {
        if (std::fwrite(text.data() + r.offset, 1, r.length, out) != r.length)
            return false;
        if (text[r.offset + r.length - 1] != '\n' && std::fwrite("\r\n", 1, 2, out) != 2)
            return false;
    }
    return true;
}

void Report(const CString& text)
{
    if (CMainFrameState* frame = GetMainFrame())
        frame->ShowLinkError(text);
}

} // namespace

ConvertResult SortUnorderedFile(const CString& unorderedPath, const CString& orderedPath, int memoryFileType)
{
    std::FILE* in = std::fopen(unorderedPath.c_str(), "rb");
    if (!in)
        return ConvertResult::RawFileUnreadable;
    std::FILE* out = std::fopen(orderedPath.c_str(), IsFileOnSearchPath(orderedPath) ? "ab" : "wb");
    if (!out) {
        std::fclose(in);
        return ConvertResult::OutputUnwritable;
    }
    std::string text;
    bool ok = ReadWhole(in, text);
    std::fclose(in);
    std::vector<Record> records;
    if (ok)
        ok = memoryFileType == 8 ? SplitLines(text, kEventsKey, out, records)
                                 : SplitLines(text, kTimeKey, out, records);
    if (ok)
        ok = WriteRecords(text, records, out);
    if (std::fclose(out) != 0)
        ok = false;
    if (!ok)
        return ConvertResult::OutputUnwritable;
    std::remove(unorderedPath.c_str());
    return ConvertResult::Done;
}

ConvertResult SortEventFile(const CString& sourcePath, const CString& destinationPath)
{
    std::FILE* in = std::fopen(sourcePath.c_str(), "rb");
    if (!in) {
        Report("File cannot be open");
        std::remove(sourcePath.c_str());
        return ConvertResult::RawFileUnreadable;
    }
    std::string text;
    bool read = ReadWhole(in, text);
    std::fclose(in);
    std::FILE* out = std::fopen(destinationPath.c_str(), "wb");
    if (!out || !read) {
        if (out)
            std::fclose(out);
        Report(CString("File cannot be written: ") + destinationPath);
        return ConvertResult::OutputUnwritable;
    }
    std::vector<Record> records;
    bool ok = SplitLines(text, kVdropKey, out, records) && WriteRecords(text, records, out);
    if (std::fclose(out) != 0)
        ok = false;
    if (!ok) {
        Report(CString("File cannot be written: ") + destinationPath);
        return ConvertResult::OutputUnwritable;
    }
    std::remove(sourcePath.c_str());
    return ConvertResult::Done;
}
