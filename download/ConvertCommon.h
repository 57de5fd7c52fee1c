#pragma once
// What every converter of downloaded memory files shares: the result it
// hands back to the conversion step, its progress window (reached through
// the main frame, so the converters stay headless), a binary reader of the
// raw file that sees line ends and block seams itself, a buffered writer of
// CR LF lines, and fast readers of the hexadecimal fields.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CString.h"
#include "platform/Types.h"
#include "platform/HexDigit.h"

enum class ConvertResult {
    Done,
    RawFileUnreadable,
    DescriptorRefused,
    // The output file could not be opened or written whole.
    OutputUnwritable,
};

// Which window a converter's progress window is opened over; the frame falls
// back to itself when the named window is not open.
enum ConversionParent {
    CONVERSION_PARENT_FRAME = 0,
    CONVERSION_PARENT_FLASH_MEMORY_LIST = 1,
    CONVERSION_PARENT_COMMAND_PANEL = 2,
};

// The converter's progress window. Open() replaces whatever progress window
// is open by the conversion's own (bar at 0, stop button hidden); Update()
// reaches the window only when the whole per-cent changes; Finish() shows
// the stop button again and leaves the window open for the caller.
class ConversionProgress {
public:
    void Open(int parent);
    void Update(long long done, long long total);
    void Finish();

private:
    int m_nLast = 0;
};

// A raw file read in binary, so carriage returns are seen and counted.
class RawFile {
public:
    RawFile() = default;
    ~RawFile();
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    bool Open(const CString& path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }
    long long Size() const { return m_nSize; }
    // Bytes handed out (or skipped) so far.
    long long Position() const { return m_nPos - static_cast<long long>(m_nEnd - m_nNext); }
    bool Seek(long long pos);
    // The next line without its line end: "\n" and a "\r" before it. A last
    // line without an end is returned whole. FALSE at the end of the file.
    bool ReadLine(std::string& line);
    // The next byte, or -1 at the end.
    int Get()
    {
        if (m_nNext == m_nEnd && !Fill())
            return -1;
        return static_cast<unsigned char>(m_buffer[m_nNext++]);
    }
    // Record text that runs on across block lines: every line end (CR LF,
    // or LF alone) and the next block's 4-character head after it are left
    // out, wherever they fall. Fills exactly n characters, or returns FALSE
    // when the file ends first.
    bool ReadSeamless(char* out, size_t n);

private:
    bool Fill();
    std::FILE* m_file = nullptr;
    long long m_nSize = 0;
    long long m_nPos = 0; // file offset of m_buffer[m_nEnd]
    size_t m_nNext = 0;
    size_t m_nEnd = 0;
    int m_nSeamSkip = 0; // seam characters still to drop
    bool m_bAfterCr = false;
    char m_buffer[1 << 16];
};

// Rows of a converted table, buffered and written with explicit CR LF.
class OutputText {
public:
    explicit OutputText(std::FILE* file) : m_file(file) { m_buf.reserve(kFlushAt + 4096); }
    ~OutputText() { Flush(); }
    std::string& Row() { return m_buf; }
    void EndLine()
    {
        m_buf += "\r\n";
        if (m_buf.size() >= kFlushAt)
            Flush();
    }
    void Flush();
    bool Failed() const { return m_bFailed; }

private:
    static constexpr size_t kFlushAt = 1 << 16;
    std::FILE* m_file;
    std::string m_buf;
    bool m_bFailed = false;
};

// Converted text put straight into a large block that goes to the file
// whole: Room() gives space for at least n characters at the end, Commit()
// takes what was written up to `end`.
class OutputBlock {
public:
    explicit OutputBlock(std::FILE* file) : m_file(file), m_buf(kBlock) {}
    ~OutputBlock() { Flush(); }
    OutputBlock(const OutputBlock&) = delete;
    OutputBlock& operator=(const OutputBlock&) = delete;
    char* Room(size_t n)
    {
        if (m_buf.size() - m_nUsed < n)
            MakeRoom(n);
        return m_buf.data() + m_nUsed;
    }
    void Commit(const char* end) { m_nUsed = static_cast<size_t>(end - m_buf.data()); }
    void Flush();
    bool Failed() const { return m_bFailed; }

private:
    static constexpr size_t kBlock = 1 << 20;
    void MakeRoom(size_t n);
    std::FILE* m_file;
    std::vector<char> m_buf;
    size_t m_nUsed = 0;
    bool m_bFailed = false;
};

// A zero-filled table of plain slots whose memory pages are only made
// when first touched: a table of texts by raw value is mostly left alone,
// and every page made costs a fault.
template <class T>
struct ZeroTableFree {
    void operator()(T* table) const { std::free(table); }
};
template <class T>
using ZeroTable = std::unique_ptr<T[], ZeroTableFree<T>>;
template <class T>
ZeroTable<T> MakeZeroTable(size_t count)
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);
    T* table = static_cast<T*>(std::calloc(count, sizeof(T)));
    if (!table)
        throw std::bad_alloc();
    return ZeroTable<T>(table);
}

// The text of each 16-bit field value, made once per conversion where it
// depends on nothing else within one file.
class Field16TextCache {
public:
    Field16TextCache() : m_texts(65536), m_made(65536, false) {}
    template <class Make>
    const std::string& Text(uint32_t raw, Make make)
    {
        if (!m_made[raw]) {
            make(m_texts[raw]);
            m_made[raw] = true;
        }
        return m_texts[raw];
    }

private:
    std::vector<std::string> m_texts;
    std::vector<bool> m_made;
};

// The n characters as an unsigned hexadecimal number when all of them are
// hex digits (n <= 8).
inline bool ParseHexExact(const char* text, int n, uint32_t& value)
{
    uint32_t v = 0;
    int bad = 0;
    for (int i = 0; i < n; ++i) {
        int d = HexDigitValue(text[i]);
        bad |= d;
        v = (v << 4) | static_cast<uint32_t>(d & 15);
    }
    value = v;
    return bad >= 0;
}
// The field read as "%X" reads it (leading number, 0 when none), kept to
// 32 bits: the slow path for fields that are not plain hex digits.
uint32_t ReadHexLikeScanf(std::string_view text);

// An 8-digit counter field: the plain hex value, or for other characters
// the two 4-digit halves read as "%X" reads them.
uint32_t ReadHexCounter(const char* field);

// Appends the value as decimal text brought to exactly `width` characters
// (zeros in front; a longer text keeps its first characters).
void AppendPadded(std::string& out, unsigned long long value, int width);
// "%0<width>llu": zeros in front, never cut.
void AppendZeroFilled(std::string& out, unsigned long long value, int width);
// The same text at `to` (room for 20 characters or `width`); returns its end.
// Defined below: the converters' hot loops take it in line.
inline char* PutZeroFilled(char* to, unsigned long long value, int width);
// Appends a fixed-point rendering with `decimals` digits ("%.Nf" in the C
// locale, then the user's decimal sign for its point: every number of a
// table is written through these two), at least `width` characters with
// blanks in front.
void AppendFixed(std::string& out, double value, int decimals, int width = 0);
// The same rendering without blanks into `text` (kFixedTextMax characters
// at least); returns its length.
inline constexpr int kFixedTextMax = 400;
int FormatFixed(char* text, double value, int decimals);
// The user's decimal sign in place of the point of a number text made by
// another rendering.
void UseTableDecimalSign(char* text, int len);

// What the user is told after a conversion that left records out for their
// time stamps (counted by the stamp gate, instrument/StampGate.h).
CString RecordsLeftOutText(int count, const CString& rawPath);

// The main frame's decimal separator ('.' without a frame).
char FrameDecimalSep();
namespace convert_digits {

// "00" to "99", two characters each.
inline constexpr char kDigitPairs[] = "0001020304050607080910111213141516171819"
                                      "2021222324252627282930313233343536373839"
                                      "4041424344454647484950515253545556575859"
                                      "6061626364656667686970717273747576777879"
                                      "8081828384858687888990919293949596979899";

inline constexpr uint64_t kPowersOfTen[20] = {1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL,
    10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL,
    10000000000000ULL, 100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL,
    1000000000000000000ULL, 10000000000000000000ULL};

inline int DecimalLength(uint64_t v)
{
    v |= 1;
    // log10 from the bit length (1233 / 4096 ~ log10 2), then one comparison.
    const int guess = ((64 - __builtin_clzll(v)) * 1233) >> 12;
    return guess + (v >= kPowersOfTen[guess] ? 1 : 0);
}

inline uint64_t Pair(uint64_t p)
{
    uint16_t two;
    std::memcpy(&two, kDigitPairs + 2 * p, 2);
    return two;
}

// The eight digits of n < 10^8 as they lie in memory, the first in the
// lowest byte. n / 10^6 as a fixed-point number with a 32-bit fraction gives
// the first pair; the fraction times 100 gives each next one, without a
// division. The multiplier is 2^56 / 10^6 rounded up and the +1 keeps the
// fraction from falling below its true value (checked for every n).
inline uint64_t EightDigits(uint32_t n)
{
    uint64_t y = ((static_cast<uint64_t>(n) * 72057594038ULL) >> 24) + 1;
    uint64_t word = Pair(y >> 32);
    y = (y & 0xFFFFFFFFULL) * 100;
    word |= Pair(y >> 32) << 16;
    y = (y & 0xFFFFFFFFULL) * 100;
    word |= Pair(y >> 32) << 32;
    y = (y & 0xFFFFFFFFULL) * 100;
    return word | Pair(y >> 32) << 48;
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "digit words are laid out for a little-endian machine");

inline void Store(char* to, uint64_t word) { std::memcpy(to, &word, 8); }

} // namespace convert_digits

// Converted tables are mostly numbers: this runs for nearly every field.
// Digits go out eight at a time from a register (never stored piecewise and
// read back); a short number's store may run past its end, inside the room.
inline char* PutZeroFilled(char* to, unsigned long long value, int width)
{
    using namespace convert_digits;
    constexpr uint64_t kEight = 100000000ULL;
    const int len = DecimalLength(value);
    int zeros = 0;
    for (; zeros < width - len; ++zeros)
        to[zeros] = '0';
    to += zeros;
    char* end = to + len;
    if (len <= 8) {
        const uint64_t word = EightDigits(static_cast<uint32_t>(value)) >> (8 * (8 - len));
        if (zeros + 8 <= std::max(width, 20)) {
            Store(to, word);
        } else {
            for (int i = 0; i < len; ++i)
                to[i] = static_cast<char>(word >> (8 * i));
        }
        return end;
    }
    // Nine digits or more: the leading word first, the later ones over its tail.
    const uint64_t top = value / kEight;
    const uint64_t low = EightDigits(static_cast<uint32_t>(value - top * kEight));
    if (len <= 16) {
        Store(to, EightDigits(static_cast<uint32_t>(top)) >> (8 * (16 - len)));
    } else {
        const uint64_t high = top / kEight;
        Store(to, EightDigits(static_cast<uint32_t>(high)) >> (8 * (24 - len)));
        Store(end - 16, EightDigits(static_cast<uint32_t>(top - high * kEight)));
    }
    Store(end - 8, low);
    return end;
}
