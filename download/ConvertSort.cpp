#include "download/ConvertSort.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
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

// The whole file in one allocation of its size (a file that grows while it
// is read still comes in whole).
bool ReadWhole(std::FILE* f, std::string& text)
{
    text.clear();
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    for (;;) {
        if (got == text.size())
            text.resize(got + (1 << 16));
        const size_t n = std::fread(&text[got], 1, text.size() - got, f);
        got += n;
        if (n == 0)
            break;
    }
    text.resize(got);
    return !std::ferror(f);
}

// Collects output into large blocks: one write per block, not per line.
class BlockWriter {
public:
    explicit BlockWriter(std::FILE* out) : m_out(out) { m_buffer.reserve(kBlock); }
    ~BlockWriter() = default;
    bool Put(const char* data, size_t n)
    {
        if (m_buffer.size() + n > kBlock && !Flush())
            return false;
        if (n >= kBlock)
            return std::fwrite(data, 1, n, m_out) == n;
        m_buffer.append(data, n);
        return true;
    }
    bool Flush()
    {
        const size_t n = m_buffer.size();
        const bool ok = n == 0 || std::fwrite(m_buffer.data(), 1, n, m_out) == n;
        m_buffer.clear();
        return ok;
    }

private:
    static constexpr size_t kBlock = 1 << 20;
    std::FILE* m_out;
    std::string m_buffer;
};

size_t CountLines(const std::string& text)
{
    size_t lines = 0;
    for (const char* p = text.data(), *end = p + text.size(); p < end; ++lines) {
        const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
        p = nl ? static_cast<const char*>(nl) + 1 : end;
    }
    return lines;
}

// Cuts the text into lines (line end kept; a last line without one gets
// CR LF so that it cannot run into the next); pass-through lines go out at
// once, record lines are collected with their keys.
template <size_t N>
bool SplitLines(const std::string& text, const Run (&runs)[N], BlockWriter& out, std::vector<Record>& records)
{
    records.reserve(CountLines(text));
    const char* data = text.data();
    const size_t size = text.size();
    size_t at = 0;
    while (at < size) {
        const void* found = std::memchr(data + at, '\n', size - at);
        const bool hasEnd = found != nullptr;
        size_t end = hasEnd ? static_cast<size_t>(static_cast<const char*>(found) - data) + 1 : size;
        size_t content = end - at;
        if (content > 0 && data[end - 1] == '\n')
            --content;
        if (content > 0 && data[at + content - 1] == '\r')
            --content;
        if (data[at] >= '0' && data[at] <= '9') {
            Record r {at, end - at, {}, 0};
            BuildKey(data + at, content, runs, r);
            records.push_back(r);
        } else {
            if (!out.Put(data + at, end - at))
                return false;
            if (!hasEnd && !out.Put("\r\n", 2))
                return false;
        }
        at = end;
    }
    return true;
}

bool WriteRecords(const std::string& text, std::vector<Record>& records, BlockWriter& out)
{
    std::stable_sort(records.begin(), records.end(), KeyLess);
    for (const Record& r : records) {
        if (!out.Put(text.data() + r.offset, r.length))
            return false;
        if (text[r.offset + r.length - 1] != '\n' && !out.Put("\r\n", 2))
            return false;
    }
    return out.Flush();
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
    BlockWriter writer(out);
    if (ok)
        ok = memoryFileType == 8 ? SplitLines(text, kEventsKey, writer, records)
                                 : SplitLines(text, kTimeKey, writer, records);
    if (ok)
        ok = WriteRecords(text, records, writer);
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
    BlockWriter writer(out);
    bool ok = SplitLines(text, kVdropKey, writer, records) && WriteRecords(text, records, writer);
    if (std::fclose(out) != 0)
        ok = false;
    if (!ok) {
        Report(CString("File cannot be written: ") + destinationPath);
        return ConvertResult::OutputUnwritable;
    }
    std::remove(sourcePath.c_str());
    return ConvertResult::Done;
}
