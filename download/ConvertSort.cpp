#include "download/ConvertSort.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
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
        for (size_t i = run.from; i < run.from + run.count && i < length; ++i) {
            // Digits, nearly every key character, need no folding.
            const unsigned char c = static_cast<unsigned char>(line[i]);
            record.key[k++] = static_cast<char>(c >= '0' && c <= '9' ? c : std::tolower(c));
        }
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
    explicit BlockWriter(int fd) : m_fd(fd) {}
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

// A record line's key alone: the line itself is not kept.
struct Key {
    std::array<char, kKeyLength> key;
    unsigned char length;
};

bool KeyLess(const Key& a, const Key& b)
{
    int c = std::memcmp(a.key.data(), b.key.data(), std::min(a.length, b.length));
    return c < 0 || (c == 0 && a.length < b.length);
}

bool IsEventRecord(std::string_view line) { return !line.empty() && line[0] >= '0' && line[0] <= '9'; }

Key EventKey(std::string_view line)
{
    size_t content = line.size();
    if (content > 0 && line[content - 1] == '\n')
        --content;
    if (content > 0 && line[content - 1] == '\r')
        --content;
    Record r {line.data(), line.size(), {}, 0};
    BuildKey(line.data(), content, kVdropKey, r);
    return Key {r.key, r.keyLength};
}

// Positions of the keys by key, equal keys by position. Sixteen digits
// (the usual key) pack into one number that orders as the key does.
std::vector<uint32_t> StableOrder(const std::vector<Key>& keys)
{
    std::vector<uint32_t> order(keys.size());
    std::vector<std::pair<uint64_t, uint32_t>> packed;
    packed.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const Key& k = keys[i];
        if (k.length != kKeyLength)
            break;
        uint64_t number = 0;
        bool digits = true;
        for (char c : k.key) {
            digits = digits && c >= '0' && c <= '9';
            number = number << 4 | static_cast<uint64_t>(c - '0');
        }
        if (!digits)
            break;
        packed.emplace_back(number, static_cast<uint32_t>(i));
    }
    if (packed.size() == keys.size()) {
        std::sort(packed.begin(), packed.end());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = packed[i].second;
        return order;
    }
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint32_t>(i);
    std::stable_sort(order.begin(), order.end(), [&keys](uint32_t a, uint32_t b) { return KeyLess(keys[a], keys[b]); });
    return order;
}

bool WriteAll(int fd, const char* data, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool ReadAll(int fd, char* to, size_t n, uint64_t offset)
{
    for (size_t got = 0; got < n;) {
        const ssize_t r = pread(fd, to + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// One run of a table moved aside, read front to back: through a window
// of the file that moves on as its lines are taken, or from the whole
// file in memory.
class RunReader {
public:
    RunReader(int fd, uint64_t begin, uint64_t end, char* room, size_t roomSize)
        : m_fd(fd), m_at(begin), m_end(end), m_from(begin), m_room(room), m_roomSize(roomSize)
    {
    }
    RunReader(const char* file, uint64_t begin, uint64_t end)
        : m_at(begin), m_end(end), m_from(begin), m_size(static_cast<size_t>(end - begin)),
          m_room(const_cast<char*>(file + begin)), m_roomSize(m_size)
    {
    }
    // Moves on to the next record line (pass-through lines went out ahead
    // of the records); FALSE at the run's end or when the file cannot be
    // read (Failed()). A window that moves on first sends what `writer`
    // holds of it.
    bool Next(BlockWriter& writer)
    {
        for (;;) {
            m_at += m_length;
            m_length = 0;
            if (m_at >= m_end)
                return false;
            if (!FindLine(writer))
                return false;
            if (IsEventRecord(Line())) {
                m_key = EventKey(Line());
                return true;
            }
        }
    }
    std::string_view Line() const { return std::string_view(m_room + (m_at - m_from), m_length); }
    const Key& CurrentKey() const { return m_key; }
    bool Failed() const { return m_bFailed; }

private:
    bool FindLine(BlockWriter& writer)
    {
        for (;;) {
            const size_t offset = static_cast<size_t>(m_at - m_from);
            const char* start = m_room + offset;
            if (offset < m_size) {
                const void* nl = std::memchr(start, '\n', m_size - offset);
                if (nl) {
                    m_length = static_cast<size_t>(static_cast<const char*>(nl) - start) + 1;
                    return true;
                }
                if (m_from + m_size == m_end) {
                    m_length = m_size - offset; // a last line without its end
                    return true;
                }
            }
            if (m_fd < 0 || !writer.Flush()) {
                m_bFailed = true;
                return false;
            }
            // The window starts anew at the line; a line longer than the
            // window gets a window of its own.
            const size_t have = offset < m_size ? m_size - offset : 0;
            if (have == m_roomSize) {
                // The line may already sit in a window of its own: copy it
                // out before that buffer goes.
                std::vector<char> bigger(2 * m_roomSize);
                std::memcpy(bigger.data(), start, have);
                m_own.swap(bigger);
                m_room = m_own.data();
                m_roomSize = m_own.size();
            } else if (have > 0) {
                std::memmove(m_room, start, have);
            }
            const size_t want = static_cast<size_t>(std::min<uint64_t>(m_roomSize - have, m_end - m_at - have));
            if (!ReadAll(m_fd, m_room + have, want, m_at + have)) {
                m_bFailed = true;
                return false;
            }
            m_from = m_at;
            m_size = have + want;
        }
    }

    int m_fd = -1;
    uint64_t m_at, m_end;
    uint64_t m_from; // file offset of m_room[0]
    size_t m_size = 0;
    size_t m_length = 0;
    char* m_room;
    size_t m_roomSize;
    std::vector<char> m_own;
    Key m_key {};
    bool m_bFailed = false;
};

} // namespace

struct EventTableWriter::Impl {
    // Lines are gathered up to this much and go out in order among
    // themselves; a table still out of order then comes back from its runs
    // merged, each read front to back through a share of the same room.
    // Fresh memory is dear: every page first touched costs a fault.
    static constexpr size_t kRun = 2 << 20;
    static constexpr size_t kLeastWindow = 1 << 16;

    // A line of the run being gathered.
    struct Held {
        size_t at, length;
    };
    // Where a pass-through line went in the file.
    struct Place {
        uint64_t offset;
        size_t length;
    };

    CString path;
    int fd = -1;
    uint64_t written = 0;
    bool failed = false;

    std::unique_ptr<char[]> gathered;
    size_t capacity = 0, used = 0;
    std::vector<Held> heldPassThrough, heldRecords;
    std::vector<Key> heldKeys;

    // Whether the lines as written stay where the sort would put them:
    // pass-through lines all ahead of the records, records by key.
    bool inOrder = true;
    bool sawRecord = false;
    Key lastKey {};

    std::vector<Place> passThrough;
    std::vector<uint64_t> runEnds;

    char* Room(size_t n)
    {
        if (capacity - used < n) {
            FlushRun();
            if (capacity < n) {
                capacity = std::max(n, kRun);
                gathered.reset(new char[capacity]);
            }
        }
        return gathered.get() + used;
    }
    void Commit(const char* end)
    {
        const char* p = gathered.get() + used;
        while (p < end) {
            const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
            const char* next = nl ? static_cast<const char*>(nl) + 1 : end;
            Hold(std::string_view(p, static_cast<size_t>(next - p)));
            p = next;
        }
    }
    void Hold(std::string_view line)
    {
        const Held held {used, line.size()};
        if (IsEventRecord(line)) {
            heldRecords.push_back(held);
            heldKeys.push_back(EventKey(line));
        } else {
            heldPassThrough.push_back(held);
        }
        used += line.size();
    }
    // The gathered lines go out: pass-through lines, then the records by key.
    void FlushRun()
    {
        if (used == 0)
            return;
        const std::vector<uint32_t> order = StableOrder(heldKeys);
        bool asGathered = heldPassThrough.empty() || heldRecords.empty()
            || heldPassThrough.back().at < heldRecords.front().at;
        for (size_t i = 0; asGathered && i < order.size(); ++i)
            asGathered = order[i] == i;
        uint64_t at = written;
        for (const Held& h : heldPassThrough) {
            if (sawRecord)
                inOrder = false;
            passThrough.push_back(Place {at, h.length});
            at += h.length;
        }
        for (uint32_t i : order) {
            const Key& key = heldKeys[i];
            if (sawRecord && KeyLess(key, lastKey))
                inOrder = false;
            sawRecord = true;
            lastKey = key;
        }
        if (!failed) {
            const char* base = gathered.get();
            if (asGathered) {
                failed = !WriteAll(fd, base, used);
            } else {
                BlockWriter out(fd);
                bool ok = true;
                for (const Held& h : heldPassThrough)
                    ok = ok && out.Put(base + h.at, h.length);
                for (uint32_t i : order)
                    ok = ok && out.Put(base + heldRecords[i].at, heldRecords[i].length);
                failed = !(ok && out.Flush());
            }
        }
        written += used;
        runEnds.push_back(written);
        used = 0;
        heldPassThrough.clear();
        heldRecords.clear();
        heldKeys.clear();
    }
    // Writes the file anew from its runs: pass-through lines, then the
    // records merged by key, equal keys by run (the order written).
    bool WriteMerged(std::vector<RunReader>& runs, const std::function<bool(const Place&, BlockWriter&)>& passOn)
    {
        const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (out < 0)
            return false;
        BlockWriter writer(out);
        bool ok = true;
        for (size_t i = 0; ok && i < passThrough.size(); ++i)
            ok = passOn(passThrough[i], writer);
        // A heap of the runs by their front lines: the least key on top.
        auto later = [&runs](size_t a, size_t b) {
            const Key& ka = runs[a].CurrentKey();
            const Key& kb = runs[b].CurrentKey();
            return KeyLess(kb, ka) || (!KeyLess(ka, kb) && a > b);
        };
        std::vector<size_t> heap;
        for (size_t r = 0; ok && r < runs.size(); ++r) {
            if (runs[r].Next(writer))
                heap.push_back(r);
            ok = !runs[r].Failed();
        }
        std::make_heap(heap.begin(), heap.end(), later);
        while (ok && !heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), later);
            RunReader& run = runs[heap.back()];
            const std::string_view line = run.Line();
            ok = writer.Put(line.data(), line.size());
            if (ok && run.Next(writer))
                std::push_heap(heap.begin(), heap.end(), later);
            else
                heap.pop_back();
            ok = ok && !run.Failed();
        }
        ok = ok && writer.Flush();
        return close(out) == 0 && ok;
    }
    // The lines went out as they came: they move aside into "Disorder.tmp"
    // and come back into the file in order. Where nothing can be moved
    // aside, the file is read back whole instead.
    bool Reorder()
    {
        const int slash = path.ReverseFind('/');
        const CString aside = (slash < 0 ? CString() : path.Left(slash + 1)) + "Disorder.tmp";
        std::vector<RunReader> runs;
        runs.reserve(runEnds.size());
        if (std::rename(path.c_str(), aside.c_str()) == 0) {
            const int in = open(aside.c_str(), O_RDONLY | O_CLOEXEC);
            if (in < 0)
                return false;
            // The room the lines were gathered in, shared by the runs.
            const size_t share = std::max(kLeastWindow, capacity / std::max<size_t>(1, runEnds.size()));
            if (share * runEnds.size() > capacity) {
                capacity = share * runEnds.size();
                gathered.reset(new char[capacity]);
            }
            for (size_t r = 0; r < runEnds.size(); ++r)
                runs.emplace_back(in, r == 0 ? 0 : runEnds[r - 1], runEnds[r], gathered.get() + r * share, share);
            const bool ok = WriteMerged(runs, [in](const Place& p, BlockWriter& writer) {
                std::vector<char> line(p.length);
                return ReadAll(in, line.data(), p.length, p.offset) && writer.Put(line.data(), line.size())
                    && writer.Flush();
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
        const std::string_view file = whole.View();
        if (!read || file.size() != written)
            return false;
        for (size_t r = 0; r < runEnds.size(); ++r)
            runs.emplace_back(file.data(), r == 0 ? 0 : runEnds[r - 1], runEnds[r]);
        return WriteMerged(runs, [file](const Place& p, BlockWriter& writer) {
            return writer.Put(file.data() + p.offset, p.length);
        });
    }
};

EventTableWriter::EventTableWriter() : m_pImpl(std::make_unique<Impl>()) {}

EventTableWriter::~EventTableWriter()
{
    if (m_pImpl->fd >= 0)
        close(m_pImpl->fd);
}

bool EventTableWriter::Open(const CString& path)
{
    m_pImpl->path = path;
    m_pImpl->fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_pImpl->fd < 0) {
        Report(CString("File cannot be written: ") + path);
        return false;
    }
    return true;
}

char* EventTableWriter::Room(size_t n) { return m_pImpl->Room(n); }

void EventTableWriter::Commit(const char* end) { m_pImpl->Commit(end); }

void EventTableWriter::CommitLine(const char* end)
{
    m_pImpl->Hold(std::string_view(m_pImpl->gathered.get() + m_pImpl->used,
                                   static_cast<size_t>(end - (m_pImpl->gathered.get() + m_pImpl->used))));
}

void EventTableWriter::Put(std::string_view lines)
{
    char* to = Room(lines.size());
    std::memcpy(to, lines.data(), lines.size());
    Commit(to + lines.size());
}

ConvertResult EventTableWriter::Finish()
{
    Impl& d = *m_pImpl;
    d.FlushRun();
    bool ok = !d.failed && d.fd >= 0 && close(d.fd) == 0;
    d.fd = -1;
    if (ok && !d.inOrder)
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
