/*
 * Moves raw bytes in and number text out for the converters. The RawFile readers share one buffer
 * and its position, each going on where the last stopped, and Fill reloads it when it runs dry.
 * Hex fields take a strict path first and fall back to sscanf; fixed-point numbers try scaled
 * integers first and fall back to std::to_chars, and then get the frame's decimal sign. A failed
 * write is only remembered, so a caller has to flush before it asks Failed().
 */
#include "download/ConvertCommon.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "state/MainFrameState.h"

// ---- progress --------------------------------------------------------------

void ConversionProgress::Open(int parent)
{
    m_nLast = 0;
    if (CMainFrameState* frame = GetMainFrame())
        frame->OpenConversionProgress(parent);
}

void ConversionProgress::Update(long long done, long long total)
{
    if (total <= 0)
        return;
    // Integer division rounds down: 999 of 1000 bytes gives 99, and 100 appears only once done
    // reaches total.
    int percent = static_cast<int>(done * 100 / total);
    if (percent == m_nLast)
        return;
    m_nLast = percent;
    if (CMainFrameState* frame = GetMainFrame())
        frame->SetConversionProgress(percent);
}

void ConversionProgress::Finish()
{
    if (CMainFrameState* frame = GetMainFrame())
        frame->EndConversionProgress();
}

// ---- raw file --------------------------------------------------------------

RawFile::~RawFile() { Close(); }

bool RawFile::Open(const CString& path)
{
    Close();
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file)
        return false;
    if (std::fseek(m_file, 0, SEEK_END) == 0) {
        long size = std::ftell(m_file);
        // An empty file keeps size 0, which makes ConversionProgress::Update return before it
        // divides.
        m_nSize = size > 0 ? size : 0;
    }
    std::fseek(m_file, 0, SEEK_SET);
    m_nPos = 0;
    m_nNext = m_nEnd = 0;
    m_nSeamSkip = 0;
    m_bAfterCr = false;
    return true;
}

void RawFile::Close()
{
    if (m_file)
        std::fclose(m_file);
    // The null pointer lets Open, the destructor and a caller each close without closing the same
    // file twice.
    m_file = nullptr;
}

bool RawFile::Fill()
{
    if (!m_file)
        return false;
    m_nNext = 0;
    m_nEnd = std::fread(m_buffer, 1, sizeof m_buffer, m_file);
    // Position() subtracts the unread bytes from this offset, so it must grow by exactly what was
    // read.
    m_nPos += static_cast<long long>(m_nEnd);
    return m_nEnd > 0;
}

bool RawFile::Seek(long long pos)
{
    if (!m_file || pos < 0 || std::fseek(m_file, static_cast<long>(pos), SEEK_SET) != 0)
        return false;
    m_nPos = pos;
    // Emptying the buffer forces the next read to call Fill, which loads from the new place; old
    // bytes would otherwise be handed out first.
    m_nNext = m_nEnd = 0;
    m_nSeamSkip = 0;
    m_bAfterCr = false;
    return true;
}

bool RawFile::ReadLine(std::string& line)
{
    line.clear();
    // Tells an empty line, which returns TRUE with no text, from the end of the file, where
    // nothing was read.
    bool any = false;
    for (;;) {
        if (m_nNext == m_nEnd && !Fill())
            break;
        any = true;
        const char* start = m_buffer + m_nNext;
        const void* nl = std::memchr(start, '\n', m_nEnd - m_nNext);
        if (nl) {
            size_t n = static_cast<const char*>(nl) - start;
            line.append(start, n);
            m_nNext += n + 1;
            // The test looks at the collected line, not the buffer, so a CR that ended one buffer
            // is still removed when its LF opens the next.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        line.append(start, m_nEnd - m_nNext);
        m_nNext = m_nEnd;
    }
    return any;
}

// Copies stretches free of line ends and drops each seam between them. With n = 4, "AB", CR LF,
// "0001CD" gives "ABCD". The seam state lives in members because a refill can fall between CR and
// LF or inside the head. On FALSE, out may be partly filled.
bool RawFile::ReadSeamless(char* out, size_t n)
{
    size_t got = 0;
    while (got < n) {
        if (m_nNext == m_nEnd && !Fill())
            return false;
        if (m_bAfterCr) {
            // The LF of a CR LF line end does not count among the head.
            m_bAfterCr = false;
            if (m_buffer[m_nNext] == '\n') {
                ++m_nNext;
                continue;
            }
        }
        if (m_nSeamSkip > 0) {
            size_t skip = std::min(static_cast<size_t>(m_nSeamSkip), m_nEnd - m_nNext);
            m_nNext += skip;
            m_nSeamSkip -= static_cast<int>(skip);
            continue;
        }
        const char* start = m_buffer + m_nNext;
        size_t avail = std::min(n - got, m_nEnd - m_nNext);
        const char* end = start + avail;
        const char* cr = static_cast<const char*>(std::memchr(start, '\r', avail));
        // Searching for LF only in front of the CR makes brk the earlier of the two.
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', cr ? static_cast<size_t>(cr - start) : avail));
        const char* brk = lf ? lf : cr;
        size_t take = brk ? static_cast<size_t>(brk - start) : static_cast<size_t>(end - start);
        std::memcpy(out + got, start, take);
        got += take;
        m_nNext += take;
        if (brk) {
            // A line end (CR LF, or LF alone) and the next block's head.
            m_bAfterCr = *brk == '\r';
            ++m_nNext;
            // The break lay inside avail, so got is still below n and the loop drops this head
            // before the call can succeed.
            m_nSeamSkip = 4;
        }
    }
    return true;
}

// ---- output ----------------------------------------------------------------

void OutputText::Flush()
{
    if (m_buf.empty())
        return;
    if (!m_file || std::fwrite(m_buf.data(), 1, m_buf.size(), m_file) != m_buf.size())
        m_bFailed = true;
    // The text is dropped even after a failed write; m_bFailed stays set and is the only trace of
    // the loss.
    m_buf.clear();
}

void OutputBlock::Flush()
{
    if (m_nUsed == 0)
        return;
    if (!m_file || std::fwrite(m_buf.data(), 1, m_nUsed, m_file) != m_nUsed)
        m_bFailed = true;
    m_nUsed = 0;
}

void OutputBlock::MakeRoom(size_t n)
{
    // Flushing first leaves nothing pending, so the whole block is free and a resize has no text
    // to keep. Pointers from an earlier Room() may be invalid afterwards.
    Flush();
    if (m_buf.size() < n)
        m_buf.resize(n);
}

// ---- fields ----------------------------------------------------------------

uint32_t ReadHexLikeScanf(std::string_view text)
{
    unsigned int n = 0;
    // sscanf needs a terminating zero, which a view into a record does not have.
    std::string copy(text);
    if (std::sscanf(copy.c_str(), "%X", &n) != 1)
        return 0;
    return n;
}

uint32_t ReadHexCounter(const char* field)
{
    uint32_t v;
    if (ParseHexExact(field, 8, v))
        return v;
    // The masks keep each half to 16 bits. "%X" accepts a sign, so "0001-001" reads its low half
    // as FFFFFFFF; cut to FFFF, it gives 0001FFFF and leaves the high half intact.
    uint32_t high = ReadHexLikeScanf(std::string_view(field, 4)) & 0xFFFFu;
    uint32_t low = ReadHexLikeScanf(std::string_view(field + 4, 4)) & 0xFFFFu;
    return (high << 16) | low;
}

void AppendPadded(std::string& out, unsigned long long value, int width)
{
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, value);
    int len = static_cast<int>(r.ptr - digits);
    if (width <= 0) {
        out.append(digits, static_cast<size_t>(len));
        return;
    }
    if (len < width)
        out.append(static_cast<size_t>(width - len), '0');
    // With width 3, 7 becomes "007" and 12345 becomes "123".
    out.append(digits, static_cast<size_t>(std::min(len, width)));
}

void AppendZeroFilled(std::string& out, unsigned long long value, int width)
{
    char digits[24];
    // Width 0 keeps the local buffer to the digits alone, at most 20, so a large width cannot
    // overrun it.
    const int len = static_cast<int>(PutZeroFilled(digits, value, 0) - digits);
    if (len < width)
        out.append(static_cast<size_t>(width - len), '0');
    out.append(digits, static_cast<size_t>(len));
}

namespace {

constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// "%.Nf" of the value for the common case, without the general routine:
// FALSE when the value is too large or its scaled fraction lies so near
// one half that only an exact rendering can tell which way it rounds.
bool FormatFixedFast(double value, int decimals, char* text, int& len)
{
    if (decimals < 0 || decimals > 9)
        return false;
    const double x = std::fabs(value) * kPow10[decimals];
    if (!(x < 1e15)) // also infinity and NaN
        return false;
    // Below 2^63 the conversion truncates, which is the floor here.
    const unsigned long long whole = static_cast<unsigned long long>(x);
    const double fraction = x - static_cast<double>(whole);
    // The product may be off by a rounding step, so a band wider than that error around one half
    // is refused. 2.675 with 2 decimals scales to 267.5, though the double lies just below; the
    // exact routine gives 2.67.
    if (std::fabs(fraction - 0.5) <= x * 0x1p-50 + 0x1p-60)
        return false;
    // Rounding up may add a digit: 9.996 with 2 decimals gives 1000, written as 10.00.
    unsigned long long n = whole + (fraction > 0.5 ? 1 : 0);
    // Digits from the back, at least one before the point.
    const char* const kPairs = convert_digits::kDigitPairs;
    // Room behind the digits: they go out in moves of a fixed size.
    constexpr size_t kMove = 16;
    char digits[24 + kMove] = {};
    char* end = digits + 24;
    char* p = end;
    // This block keeps its leading zeros, which is right because n is still at least 1 afterwards
    // and supplies the digits in front.
    if (n >= 100000000) {
        // The low eight digits in 32-bit steps that do not wait on each other.
        const unsigned low = static_cast<unsigned>(n % 100000000);
        n /= 100000000;
        const unsigned parts[4] = {low / 1000000, low / 10000 % 100, low / 100 % 100, low % 100};
        p -= 8;
        for (int i = 0; i < 4; ++i) {
            p[2 * i] = kPairs[2 * parts[i]];
            p[2 * i + 1] = kPairs[2 * parts[i] + 1];
        }
    }
    while (n >= 100) {
        const unsigned pair = static_cast<unsigned>(n % 100);
        n /= 100;
        p -= 2;
        p[0] = kPairs[2 * pair];
        p[1] = kPairs[2 * pair + 1];
    }
    if (n >= 10) {
        p -= 2;
        p[0] = kPairs[2 * n];
        p[1] = kPairs[2 * n + 1];
    } else {
        *--p = static_cast<char>('0' + n);
    }
    // 0.05 with 2 decimals has n = 5; zeros bring it to "005", which splits into "0" and "05".
    while (end - p <= decimals)
        *--p = '0';
    const int count = static_cast<int>(end - p);
    len = 0;
    // The sign bit also catches values that round to zero, so -0.001 with 2 decimals gives
    // "-0.00", as "%.2f" does.
    if (std::signbit(value))
        text[len++] = '-';
    const int integer = count - decimals;
    // Below 1e15 at most 15 digits before the point, 9 after: each part
    // fits one move, and `text` has room for kFixedTextMax characters.
    std::memcpy(text + len, p, kMove);
    // The move wrote past the integer digits; the point and the second move must follow it to
    // overwrite that excess. The text has no terminating zero, so len alone marks its end.
    len += integer;
    if (decimals > 0) {
        text[len++] = '.';
        std::memcpy(text + len, p + integer, kMove);
        len += decimals;
    }
    return true;
}

} // namespace

namespace {

// -1 when the general routine has no room for the text.
int FormatFixedOrFail(char* text, double value, int decimals)
{
    int len = 0;
    if (FormatFixedFast(value, decimals, text, len))
        return len;
    auto r = std::to_chars(text, text + kFixedTextMax, value, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? static_cast<int>(r.ptr - text) : -1;
}

} // namespace

void UseTableDecimalSign(char* text, int len)
{
    const char sign = FrameDecimalSep();
    if (sign == '.')
        return;
    // Text without decimals has no point and stays as it is.
    if (void* point = std::memchr(text, '.', static_cast<size_t>(len)))
        *static_cast<char*>(point) = sign;
}

int FormatFixed(char* text, double value, int decimals)
{
    const int len = FormatFixedOrFail(text, value, decimals);
    if (len >= 0) {
        UseTableDecimalSign(text, len);
        return len;
    }
    // After a failure the buffer's contents are unspecified, so a plain "0" replaces them.
    text[0] = '0';
    return 1;
}

void AppendFixed(std::string& out, double value, int decimals, int width)
{
    char text[kFixedTextMax];
    const int len = FormatFixedOrFail(text, value, decimals);
    if (len < 0) {
        out += "0";
        return;
    }
    UseTableDecimalSign(text, len);
    // The width counts sign and point too: 1.5 with 2 decimals and width 8 gets four blanks.
    if (len < width)
        out.append(static_cast<size_t>(width - len), ' ');
    out.append(text, static_cast<size_t>(len));
}

char FrameDecimalSep()
{
    CMainFrameState* frame = GetMainFrame();
    return frame ? frame->m_chDecimalSep : '.';
}
