#include "download/ConvertSort.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <cerrno>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <sys/uio.h>
#include <unistd.h>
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

// A whole file in one allocation of its size, left uninitialised: the
// read fills it. A file that grows while it is read still comes in whole.
class FileText {
public:
    bool Read(std::FILE* f)
    {
        const int fd = fileno(f);
        struct stat st;
        // One byte more than the size: the read that finds the end needs room.
        size_t capacity = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0
            ? static_cast<size_t>(st.st_size) + 1
            : (1 << 16);
        m_data.reset(new char[capacity]);
        m_size = 0;
        for (;;) {
            if (m_size == capacity) {
                capacity *= 2;
                std::unique_ptr<char[]> bigger(new char[capacity]);
                std::memcpy(bigger.get(), m_data.get(), m_size);
                m_data = std::move(bigger);
            }
            const ssize_t n = read(fd, m_data.get() + m_size, capacity - m_size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            m_size += static_cast<size_t>(n);
        }
    }
    std::string_view View() const { return std::string_view(m_data.get(), m_size); }

private:
    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
};

// Gathers pieces of the text (which outlives the writer) and writes them
// with one system call per large block, copying nothing.
class BlockWriter {
public:
    explicit BlockWriter(std::FILE* out) : m_fd(fileno(out)) {}
    bool Put(const char* data, size_t n)
    {
        if (n == 0)
            return true;
        m_pieces.push_back({const_cast<char*>(data), n});
        m_pending += n;
        return (m_pieces.size() < kPieces && m_pending < kBlock) || Flush();
    }
    bool Flush()
    {
        iovec* piece = m_pieces.data();
        size_t left = m_pieces.size();
        while (left > 0) {
            const ssize_t n = writev(m_fd, piece, static_cast<int>(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            // Skip what was written, part of a piece included.
            size_t done = static_cast<size_t>(n);
            while (left > 0 && done >= piece->iov_len) {
                done -= piece->iov_len;
                ++piece;
                --left;
            }
            if (left > 0) {
                piece->iov_base = static_cast<char*>(piece->iov_base) + done;
                piece->iov_len -= done;
            }
        }
        m_pieces.clear();
        m_pending = 0;
        return true;
    }

private:
    static constexpr size_t kBlock = 1 << 20;
    static constexpr size_t kPieces = 1024; // within every system's IOV_MAX
    int m_fd;
    std::vector<iovec> m_pieces;
    size_t m_pending = 0;
};

size_t CountLines(std::string_view text)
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
bool SplitLines(std::string_view text, const Run (&runs)[N], BlockWriter& out, std::vector<Record>& records)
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

// Keys of digits only and of full length (the usual case) pack into one
// number each that orders as the key does; equal numbers go by position,
// which keeps the sort stable. False when a key does not pack.
bool PackedOrder(const std::vector<Record>& records, size_t fullLength,
                 std::vector<std::pair<uint64_t, uint32_t>>& order)
{
    if (fullLength > 16 || records.size() > UINT32_MAX)
        return false;
    order.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        if (r.keyLength != fullLength)
            return false;
        uint64_t packed = 0;
        for (size_t k = 0; k < fullLength; ++k) {
            const char c = r.key[k];
            if (c < '0' || c > '9')
                return false;
            packed = packed << 4 | static_cast<uint64_t>(c - '0');
        }
        order.emplace_back(packed, static_cast<uint32_t>(i));
    }
    std::sort(order.begin(), order.end());
    return true;
}

bool WriteRecord(std::string_view text, const Record& r, BlockWriter& out)
{
    return out.Put(text.data() + r.offset, r.length) &&
           (text[r.offset + r.length - 1] == '\n' || out.Put("\r\n", 2));
}

template <size_t N>
bool WriteRecords(std::string_view text, std::vector<Record>& records, const Run (&runs)[N], BlockWriter& out)
{
    size_t fullLength = 0;
    for (const Run& run : runs)
        fullLength += run.count;
    std::vector<std::pair<uint64_t, uint32_t>> order;
    if (PackedOrder(records, fullLength, order)) {
        for (const auto& entry : order)
            if (!WriteRecord(text, records[entry.second], out))
                return false;
        return out.Flush();
    }
    std::vector<std::pair<uint64_t, uint32_t>>().swap(order);
    std::stable_sort(records.begin(), records.end(), KeyLess);
    for (const Record& r : records)
        if (!WriteRecord(text, r, out))
            return false;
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
    FileText file;
    bool ok = file.Read(in);
    const std::string_view text = file.View();
    std::fclose(in);
    std::vector<Record> records;
    BlockWriter writer(out);
    if (ok)
        ok = memoryFileType == 8
            ? SplitLines(text, kEventsKey, writer, records) && WriteRecords(text, records, kEventsKey, writer)
            : SplitLines(text, kTimeKey, writer, records) && WriteRecords(text, records, kTimeKey, writer);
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
    FileText file;
    const bool read = file.Read(in);
    const std::string_view text = file.View();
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
    bool ok = SplitLines(text, kVdropKey, writer, records) && WriteRecords(text, records, kVdropKey, writer);
    if (std::fclose(out) != 0)
        ok = false;
    if (!ok) {
        Report(CString("File cannot be written: ") + destinationPath);
        return ConvertResult::OutputUnwritable;
    }
    std::remove(sourcePath.c_str());
    return ConvertResult::Done;
}
