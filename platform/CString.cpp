/*
 * Carries out the text operations on one std::string: extracting methods return new strings, while
 * editing methods change it in place. The formatting functions all meet in VFormat, and
 * formatting, number parsing and caseless comparison use the "C" locale whatever the user's locale
 * is. Searches report -1 where std::string reports npos. GetBuffer and ReleaseBuffer belong
 * together, since in between the length can include padding NULs.
 */
#include "platform/CString.h"
#include "platform/CLocale.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <strings.h>

namespace {

// Formats into a stack buffer first and turns to the heap only when the returned length shows that
// the text did not fit. A null format or a formatting error gives an empty string.
std::string VFormat(const char* fmt, va_list args)
{
    if (!fmt)
        return {};
    CLocaleScope scope;
    char small[256];
    va_list copy;
    // The first vsnprintf uses up its argument list, so it works on a copy and args stays fresh
    // for the second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0)
        return {};
    // The terminator needs a byte too: 255 characters fit the buffer, 256 take the second pass.
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

CString::CString(const char* s, int n)
{
    // n is an upper limit: a NUL within the first n bytes ends the text earlier.
    if (s && n > 0)
        m_s.assign(s, strnlen(s, static_cast<size_t>(n)));
}

void CString::SetAt(int i, char ch)
{
    if (i >= 0 && i < GetLength())
        m_s[static_cast<size_t>(i)] = ch;
}

CString CString::Mid(int first) const
{
    // A negative start counts as 0 for the length as well, so Mid(-2) of "abcde" is the whole
    // text.
    return Mid(first, GetLength() - (first < 0 ? 0 : first));
}

CString CString::Mid(int first, int count) const
{
    first = Clamp(first, 0, GetLength());
    if (count < 0)
        count = 0;
    // first is already clamped, so the difference is not negative; comparing this way also avoids
    // the overflow that first + count could give for a huge count.
    if (count > GetLength() - first)
        count = GetLength() - first;
    return CString(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const
{
    return CString(m_s.substr(0, static_cast<size_t>(Clamp(count, 0, GetLength()))));
}

CString CString::Right(int count) const
{
    count = Clamp(count, 0, GetLength());
    return CString(m_s.substr(static_cast<size_t>(GetLength() - count)));
}

CString CString::SpanIncluding(const char* set) const
{
    if (!set)
        return CString();
    size_t n = m_s.find_first_not_of(set);
    return CString(m_s.substr(0, n == std::string::npos ? m_s.size() : n));
}

CString CString::SpanExcluding(const char* set) const
{
    if (!set)
        return *this;
    size_t n = m_s.find_first_of(set);
    return CString(m_s.substr(0, n == std::string::npos ? m_s.size() : n));
}

int CString::Find(char ch, int start) const
{
    if (start < 0 || start >= GetLength())
        return -1;
    size_t p = m_s.find(ch, static_cast<size_t>(start));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const char* sub, int start) const
{
    // Unlike the character search, start may equal the length here, so an empty sub is found at
    // the end of the text.
    if (!sub || start < 0 || start > GetLength())
        return -1;
    size_t p = m_s.find(sub, static_cast<size_t>(start));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char ch) const
{
    size_t p = m_s.rfind(ch);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const char* set) const
{
    if (!set)
        return -1;
    size_t p = m_s.find_first_of(set);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

CString& CString::MakeUpper()
{
    // Only ASCII letters change; accented Latin-1 bytes stay as they are, here and in MakeLower.
    for (auto& c : m_s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return *this;
}

CString& CString::MakeLower()
{
    for (auto& c : m_s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return *this;
}

CString& CString::MakeReverse()
{
    std::reverse(m_s.begin(), m_s.end());
    return *this;
}

static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

CString& CString::TrimLeft()
{
    size_t i = 0;
    while (i < m_s.size() && IsBlank(m_s[i]))
        ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimRight()
{
    size_t n = m_s.size();
    while (n > 0 && IsBlank(m_s[n - 1]))
        --n;
    m_s.resize(n);
    return *this;
}

CString& CString::TrimLeft(char ch)
{
    size_t i = 0;
    while (i < m_s.size() && m_s[i] == ch)
        ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimRight(char ch)
{
    size_t n = m_s.size();
    while (n > 0 && m_s[n - 1] == ch)
        --n;
    m_s.resize(n);
    return *this;
}

CString& CString::TrimLeft(const char* set)
{
    if (!set)
        return *this;
    size_t i = m_s.find_first_not_of(set);
    m_s.erase(0, i == std::string::npos ? m_s.size() : i);
    return *this;
}

CString& CString::TrimRight(const char* set)
{
    if (!set)
        return *this;
    size_t i = m_s.find_last_not_of(set);
    m_s.resize(i == std::string::npos ? 0 : i + 1);
    return *this;
}

int CString::Replace(char oldCh, char newCh)
{
    int n = 0;
    for (auto& c : m_s)
        if (c == oldCh) {
            c = newCh;
            ++n;
        }
    return n;
}

int CString::Replace(const char* oldText, const char* newText)
{
    // An empty search text would match at every position, and with an empty replacement the loop
    // would never move on.
    if (!oldText || !*oldText)
        return 0;
    // The copies keep both texts intact even when the arguments point into this string's own
    // buffer.
    std::string from(oldText), to(newText ? newText : "");
    int n = 0;
    size_t pos = 0;
    while ((pos = m_s.find(from, pos)) != std::string::npos) {
        m_s.replace(pos, from.size(), to);
        // Continues behind the inserted text, so it is not searched again: "a" to "aa" turns "aba"
        // into "aabaa" with 2 replacements.
        pos += to.size();
        ++n;
    }
    return n;
}

int CString::Remove(char ch)
{
    size_t before = m_s.size();
    m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
    return static_cast<int>(before - m_s.size());
}

int CString::Insert(int index, char ch)
{
    index = Clamp(index, 0, GetLength());
    m_s.insert(static_cast<size_t>(index), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const char* text)
{
    index = Clamp(index, 0, GetLength());
    if (text)
        m_s.insert(static_cast<size_t>(index), text);
    return GetLength();
}

int CString::Delete(int index, int count)
{
    if (index < 0)
        index = 0;
    if (index < GetLength() && count > 0)
        m_s.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, GetLength() - index)));
    return GetLength();
}

void CString::FormatV(const char* fmt, va_list args)
{
    m_s = VFormat(fmt, args);
}

void CString::Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The result is complete before m_s is assigned, so an argument may point at this string's old
    // text.
    m_s = VFormat(fmt, args);
    va_end(args);
}

void CString::AppendFormat(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    m_s += VFormat(fmt, args);
    va_end(args);
}

int CString::Compare(const char* s) const
{
    // strcmp stops at the first NUL, whereas operator== compares the full stored length.
    int r = std::strcmp(m_s.c_str(), s ? s : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char* s) const
{
    int r = strcasecmp_l(m_s.c_str(), s ? s : "", CLocaleHandle());
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

char* CString::GetBuffer(int minLength)
{
    // Only grows the string, filling with NULs; the old bytes stay in front. A later change of the
    // string can invalidate the pointer.
    if (minLength > GetLength())
        m_s.resize(static_cast<size_t>(minLength), '\0');
    return m_s.data();
}

void CString::ReleaseBuffer(int newLength)
{
    // A negative length cuts at the first NUL, which drops the padding of GetBuffer. A given
    // length can only shorten the text.
    if (newLength < 0)
        m_s.resize(std::strlen(m_s.c_str()));
    else
        m_s.resize(static_cast<size_t>(std::min(newLength, GetLength())));
}

CString FormatC(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    CString s(VFormat(fmt, args));
    va_end(args);
    return s;
}

int AtoiC(const char* s)
{
    // Parses in 64 bits and then limits the value to the int range, so "3000000000" gives
    // 2147483647.
    long long v = AtollC(s);
    if (v > 2147483647LL)
        return 2147483647;
    if (v < -2147483648LL)
        return static_cast<int>(-2147483648LL);
    return static_cast<int>(v);
}

long long AtollC(const char* s)
{
    if (!s)
        return 0;
    return strtoll_l(s, nullptr, 10, CLocaleHandle());
}

double AtofC(const char* s)
{
    if (!s)
        return 0.0;
    return strtod_l(s, nullptr, CLocaleHandle());
}
