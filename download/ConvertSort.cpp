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
#include <fcntl.h>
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

// One record line: where it lies (in a text that outlives the record) and
// its key. Keys are built with letters folded to lower case; a run past the
// line's end is cut.
struct Record {
    const char* data;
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
            Record r {data + at, end - at, {}, 0};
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

bool WriteRecord(const Record& r, BlockWriter& out)
{
    return out.Put(r.data, r.length) && (r.data[r.length - 1] == '\n' || out.Put("\r\n", 2));
}

template <size_t N>
bool WriteRecords(std::vector<Record>& records, const Run (&runs)[N], BlockWriter& out)
{
    size_t fullLength = 0;
    for (const Run& run : runs)
        fullLength += run.count;
    std::vector<std::pair<uint64_t, uint32_t>> order;
    if (PackedOrder(records, fullLength, order)) {
        for (const auto& entry : order)
            if (!WriteRecord(records[entry.second], out))
                return false;
        return out.Flush();
    }
    std::vector<std::pair<uint64_t, uint32_t>>().swap(order);
    std::stable_sort(records.begin(), records.end(), KeyLess);
    for (const Record& r : records)
        if (!WriteRecord(r, out))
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
            ? SplitLines(text, kEventsKey, writer, records) && WriteRecords(records, kEventsKey, writer)
            : SplitLines(text, kTimeKey, writer, records) && WriteRecords(records, kTimeKey, writer);
    if (std::fclose(out) != 0)
        ok = false;
    if (!ok)
        return ConvertResult::OutputUnwritable;
    std::remove(unorderedPath.c_str());
    return ConvertResult::Done;
}

namespace {

// Whether lines stay where the event sort would put them: pass-through
// lines all ahead of the records, records by key, equal keys in order.
class EventOrderCheck {
public:
    void AddPassThrough()
    {
        if (m_bSawRecord)
            m_bInOrder = false;
    }
    void AddRecord(const Record& r)
    {
        if (m_bSawRecord && KeyLess(r, m_last))
            m_bInOrder = false;
        m_bSawRecord = true;
        m_last = r;
    }
    bool InOrder() const { return m_bInOrder; }

    static bool IsRecord(std::string_view line) { return !line.empty() && line[0] >= '0' && line[0] <= '9'; }
    static Record MakeRecord(std::string_view line)
    {
        size_t content = line.size();
        if (content > 0 && line[content - 1] == '\n')
            --content;
        if (content > 0 && line[content - 1] == '\r')
            --content;
        Record r {line.data(), line.size(), {}, 0};
        BuildKey(line.data(), content, kVdropKey, r);
        return r;
    }

private:
    bool m_bInOrder = true;
    bool m_bSawRecord = false;
    Record m_last {};
};

} // namespace

struct EventTableWriter::Impl {
    static constexpr size_t kFlushAt = 1 << 16;
    static constexpr size_t kBlock = 1 << 20;

    // Where a line went in the file.
    struct Place {
        uint64_t offset;
        size_t length;
    };

    CString path;
    std::FILE* file = nullptr;
    std::string buffer; // lines not yet written
    uint64_t written = 0;
    bool failed = false;
    EventOrderCheck order;
    std::vector<Place> passThrough;
    // A record's key alone: the line stays in the file.
    struct Key {
        std::array<char, kKeyLength> key;
        unsigned char length;
        bool operator<(const Key& other) const
        {
            int c = std::memcmp(key.data(), other.key.data(), std::min(length, other.length));
            return c < 0 || (c == 0 && length < other.length);
        }
    };
    std::vector<Place> places; // of the records, with their keys beside
    std::vector<Key> keys;

    void Flush()
    {
        if (!buffer.empty() && file && std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size())
            failed = true;
        buffer.clear();
    }
    void Line(std::string_view line)
    {
        const Place place {written, line.size()};
        if (EventOrderCheck::IsRecord(line)) {
            Record r = EventOrderCheck::MakeRecord(line);
            order.AddRecord(r);
            keys.push_back(Key {r.key, r.keyLength});
            places.push_back(place);
        } else {
            order.AddPassThrough();
            passThrough.push_back(place);
        }
        buffer.append(line);
        written += line.size();
        if (buffer.size() >= kFlushAt)
            Flush();
    }
    // Writes the file anew from its lines as they went out: pass-through
    // lines, then the records by key, equal keys in the order written.
    // `read` fills a buffer with one line.
    template <class Read>
    bool WriteInOrder(Read read)
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out)
            return false;
        std::string block;
        block.reserve(kBlock + (1 << 16));
        auto copy = [&](const Place& p) {
            const size_t at = block.size();
            block.resize(at + p.length);
            if (!read(block.data() + at, p))
                return false;
            if (block.size() < kBlock)
                return true;
            const bool written = std::fwrite(block.data(), 1, block.size(), out) == block.size();
            block.clear();
            return written;
        };
        bool ok = true;
        for (size_t i = 0; ok && i < passThrough.size(); ++i)
            ok = copy(passThrough[i]);
        if (ok) {
            std::vector<uint32_t> sorted(keys.size());
            for (size_t i = 0; i < sorted.size(); ++i)
                sorted[i] = static_cast<uint32_t>(i);
            std::stable_sort(sorted.begin(), sorted.end(),
                             [this](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
            // Lines that lie one after the other in the file are read as one.
            Place run {0, 0};
            for (size_t i = 0; ok && i < sorted.size(); ++i) {
                const Place& p = places[sorted[i]];
                if (run.length > 0 && p.offset == run.offset + run.length && run.length + p.length <= kFlushAt) {
                    run.length += p.length;
                    continue;
                }
                if (run.length > 0)
                    ok = copy(run);
                run = p;
            }
            if (ok && run.length > 0)
                ok = copy(run);
        }
        if (ok && !block.empty() && std::fwrite(block.data(), 1, block.size(), out) != block.size())
            ok = false;
        return std::fclose(out) == 0 && ok;
    }
    // The lines went out as they came: they move aside into "Disorder.tmp"
    // and come back into the file in order, a line at a time. Where nothing
    // can be moved aside, the file is read back whole instead.
    bool Reorder()
    {
        const int slash = path.ReverseFind('/');
        const CString aside = (slash < 0 ? CString() : path.Left(slash + 1)) + "Disorder.tmp";
        if (std::rename(path.c_str(), aside.c_str()) == 0) {
            const int in = open(aside.c_str(), O_RDONLY | O_CLOEXEC);
            if (in < 0)
                return false;
            const bool ok = WriteInOrder([in](char* to, const Place& p) {
                for (size_t got = 0; got < p.length;) {
                    const ssize_t n = pread(in, to + got, p.length - got, static_cast<off_t>(p.offset + got));
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0)
                        return false;
                    got += static_cast<size_t>(n);
                }
                return true;
            });
            close(in);
            // A table that could not be written back stays aside.
            if (ok)
                std::remove(aside.c_str());
            return ok;
        }
        std::FILE* in = std::fopen(path.c_str(), "rb");
        if (!in)
            return false;
        FileText whole;
        const bool read = whole.Read(in);
        std::fclose(in);
        const std::string_view text = whole.View();
        return read && WriteInOrder([text](char* to, const Place& p) {
                   if (p.offset > text.size() || p.length > text.size() - p.offset)
                       return false;
                   std::memcpy(to, text.data() + p.offset, p.length);
                   return true;
               });
    }
};

EventTableWriter::EventTableWriter() : m_pImpl(std::make_unique<Impl>()) {}

EventTableWriter::~EventTableWriter()
{
    if (m_pImpl->file)
        std::fclose(m_pImpl->file);
}

bool EventTableWriter::Open(const CString& path)
{
    m_pImpl->path = path;
    m_pImpl->file = std::fopen(path.c_str(), "wb");
    if (!m_pImpl->file) {
        Report(CString("File cannot be written: ") + path);
        return false;
    }
    m_pImpl->buffer.reserve(Impl::kFlushAt + 4096);
    return true;
}

void EventTableWriter::Reserve(size_t records)
{
    m_pImpl->keys.reserve(records);
    m_pImpl->places.reserve(records);
}

void EventTableWriter::Put(std::string_view lines)
{
    while (!lines.empty()) {
        const size_t nl = lines.find('\n');
        const size_t n = nl == std::string_view::npos ? lines.size() : nl + 1;
        m_pImpl->Line(lines.substr(0, n));
        lines.remove_prefix(n);
    }
}

ConvertResult EventTableWriter::Finish()
{
    Impl& d = *m_pImpl;
    d.Flush();
    bool ok = !d.failed && d.file && std::fclose(d.file) == 0;
    d.file = nullptr;
    if (ok && !d.order.InOrder())
        ok = d.Reorder();
    if (!ok) {
        // Never leave a table that looks complete.
        if (std::FILE* emptied = std::fopen(d.path.c_str(), "wb"))
            std::fclose(emptied);
        Report(CString("File cannot be written: ") + d.path);
        return ConvertResult::OutputUnwritable;
    }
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
    bool ok = SplitLines(text, kVdropKey, writer, records) && WriteRecords(records, kVdropKey, writer);
    if (std::fclose(out) != 0)
        ok = false;
    if (!ok) {
        Report(CString("File cannot be written: ") + destinationPath);
        return ConvertResult::OutputUnwritable;
    }
    std::remove(sourcePath.c_str());
    return ConvertResult::Done;
}
