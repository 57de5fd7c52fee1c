/*
 * Reads numbers out of text: decimal values with a prefix letter, hexadecimal record fields, and
 * small hex and binary conversions. Decimal readers cut the text at the prefix, convert the part
 * before it in the "C" locale and multiply by the factor. Hexadecimal readers all go through one
 * strict digit parser, and a field it rejects counts as 0, so callers cannot tell a bad field from
 * a real zero. Timestamps are built from the same hex-to-decimal conversion, one byte pair at a
 * time.
 */
#include "instrument/ValueParse.h"
#include "platform/CLocale.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "state/MainFrameState.h"
#include "instrument/ValueFormat.h"
#include "platform/HexDigit.h"

// The extern declaration in the header gives this const array external linkage; without it the
// array would be local to this file.
const char VALUE_TEXT_CHARS[] = "0123456789ABCDEF.+- kMG";

namespace {

// Both precisions are stored because TextToScaledValue multiplies in double and ParseValueText in
// float.
struct PrefixFactor {
    char letter;
    double exact;
    float single;
};

// Order of the search: the first letter of this list found anywhere wins.
constexpr PrefixFactor kFactors[] = {
    {'k', 1e3, 1e3f},   {'K', 1e3, 1e3f},   {'M', 1e6, 1e6f},   {'G', 1e9, 1e9f},  {'T', 1e12, 1e12f},
    {'m', 1e-3, 1e-3f}, {'u', 1e-6, 1e-6f}, {'n', 1e-9, 1e-9f}, {'p', 1e-12, 1e-12f},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A field that is not all hexadecimal digits reads as 0, as an empty one.
unsigned long ReadHexOrZero(const CString& text)
{
    unsigned long n = 0;
    return ParseHexDigits(text, &n) ? n : 0;
}

// n as the signed readers see it.
long long ReadHexField(const CString& text)
{
    // Going through a 32-bit int makes an eight-digit field with its top bit set negative, however
    // wide unsigned long is. Fields of up to seven digits stay positive, and the readers below
    // apply the sign from their own bit.
    return static_cast<long long>(static_cast<int>(static_cast<unsigned int>(ReadHexOrZero(text))));
}

unsigned long ReadHexHalf(const CString& text) { return ReadHexOrZero(text) & 0xFFFFu; }

} // namespace

BOOL ParseHexDigits(const CString& text, unsigned long* out)
{
    // Eight digits fill 32 bits, so the sum below cannot overflow. On failure *out is left
    // untouched.
    const int length = text.GetLength();
    if (length < 1 || length > 8)
        return FALSE;
    unsigned long n = 0;
    for (int i = 0; i < length; ++i) {
        const int v = HexDigitValue(text[i]);
        if (v < 0)
            return FALSE;
        n = n * 16 + static_cast<unsigned long>(v);
    }
    if (out)
        *out = n;
    return TRUE;
}

void TextToScaledValue(const CString& text, double* out)
{
    if (!out)
        return;
    CString t = text;
    // Leading blanks must go first, because the first blank found ends the number. "12.5 k"
    // therefore reads as 12.5 with factor 1, while "12.5k" reads as 12500.
    t.TrimLeft();
    double factor = 1.0;
    int cut = t.Find(' ');
    if (cut < 0) {
        for (const PrefixFactor& f : kFactors) {
            cut = t.Find(f.letter);
            if (cut >= 0) {
                factor = f.exact;
                break;
            }
        }
    }
    if (cut >= 0)
        t = t.Left(cut);
    *out = strtod_l(t.c_str(), nullptr, CLocaleHandle()) * factor;
}

void ParseValueText(const CString& text, float* out)
{
    if (!out)
        return;
    *out = 0.0f;
    if (text.Find("---") >= 0)
        return;
    CString t = text;
    float factor = 1.0f;
    bool found = false;
    // A blank does not end the number here: "12.5 k" is cut at the k and gives 12500. Once a
    // letter is found the character check below is skipped, so "12kV" gives 12000 but "12V" gives
    // 0.
    for (const PrefixFactor& f : kFactors) {
        int cut = t.Find(f.letter);
        if (cut >= 0) {
            factor = f.single;
            t = t.Left(cut);
            found = true;
            break;
        }
    }
    if (!found) {
        for (int i = 0; i < t.GetLength(); ++i) {
            char c = t[i];
            if (!IsDigit(c) && c != '+' && c != '-' && c != '.' && c != ' ')
                return;
        }
    }
    *out = strtof_l(t.c_str(), nullptr, CLocaleHandle()) * factor;
}

int TextToInt(CString text)
{
    return AtoiC(text);
}

void ScanValueText(const char* text, const char* format, void* result)
{
    if (!result)
        return;
    // Pre-set, so a text the format cannot read gives 0 rather than garbage.
    std::int32_t zero = 0;
    // The object behind result may be an integer or a float; 32 zero bits mean 0 in both.
    std::memcpy(result, &zero, sizeof zero);
    if (!text || !*text || std::strstr(text, "----") || !format)
        return;
    // sscanf takes no locale argument, so this scope object has to live across the call.
    CLocaleScope scope;
    std::sscanf(text, format, result);
}

float HexTextToSigned16(CString text)
{
    long long n = ReadHexField(text);
    // "FFFE" gives 65534 - 65535 = -1, and "FFFF" gives 0.
    if (n & 0x8000)
        n -= 65535;
    return static_cast<float>(n);
}

float HexTextToInt16(CString text)
{
    long long n = ReadHexField(text);
    if (n & 0x8000)
        n -= 65536;
    return static_cast<float>(n);
}

float HexTextToInt8(CString text)
{
    long long n = ReadHexField(text);
    // "80" gives -128 and "FF" gives -1. The field must be two digits long, as only bit 7 is
    // tested.
    if (n & 0x80)
        n -= 256;
    return static_cast<float>(n);
}

CString HexToDecimalText(CString text, int width)
{
    unsigned long high = 0, low = 0;
    bool digits = true;
    // The whole text is checked digit by digit, so one bad character makes the complete value 0.
    for (int i = 0; i < text.GetLength(); ++i)
        digits = digits && ParseHexDigits(text.Mid(i, 1), nullptr);
    if (!digits) {
        // A sign or any other character: the field is bad and reads as 0.
    } else if (text.GetLength() == 8) {
        high = ReadHexHalf(text.Left(4));
        low = ReadHexHalf(text.Right(4));
    } else if (text.GetLength() == 6) {
        high = ReadHexHalf(text.Left(2));
        low = ReadHexHalf(text.Right(4));
    } else {
        // Any other length: its value modulo 65536, its last four digits.
        low = ReadHexHalf(text.GetLength() > 4 ? text.Right(4) : text);
    }
    // "00010002" gives 1 * 65536 + 2 = 65538. The largest result, 4294967295, still fits a 32-bit
    // unsigned long.
    CString out = ULongToString(high * 65536ul + low);
    if (width > 0)
        PadLeftWithZeros(out, width);
    return out;
}

CString HexTimestampToText(CString text, char dateSep, char timeSep)
{
    // Each pair is a binary byte in hex, not decimal digits: "180C1F173B05" with '/' and ':' gives
    // 31/12/24, a tab and 23:59:05.
    auto pair = [&text](int at) { return HexToDecimalText(text.Mid(at, 2), 2); };
    return pair(4) + dateSep + pair(2) + dateSep + pair(0) + '\t' + pair(6) + timeSep + pair(8) + timeSep
        + pair(10);
}

CString HexTimestampToText(CString text)
{
    CMainFrameState* frame = GetMainFrame();
    // Without a main frame the separators fall back to '/' and ':'.
    return HexTimestampToText(text, frame ? frame->m_chDateSep : '/', frame ? frame->m_chTimeSep : ':');
}

BOOL ContainsOnlyValueChars(const CString& text, CString extra)
{
    // An empty text passes, since no character fails the test.
    std::string allowed = std::string(VALUE_TEXT_CHARS) + extra.str();
    for (char c : text.str())
        if (allowed.find(c) == std::string::npos)
            return FALSE;
    return TRUE;
}

CString HexDigitToBinaryText(CString text)
{
    const char c = text[0];
    const int v = HexDigitValue(c);
    // Upper-case digits only: "a" is no digit here.
    if (v < 0 || c >= 'a')
        return CString("0");
    CString out;
    // The highest bit comes first: "A" is 10 and gives "1010".
    for (int bit = 3; bit >= 0; --bit)
        out += ((v >> bit) & 1) ? '1' : '0';
    return out;
}

CString BinaryTextToHexDigit(CString text)
{
    if (text.GetLength() != 4)
        return CString("0");
    // Each step doubles the value and adds the next bit: "1010" runs through 1, 2, 5 and 10 and
    // gives "A".
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        if (text[i] != '0' && text[i] != '1')
            return CString("0");
        v = v * 2 + (text[i] - '0');
    }
    return FormatC("%X", v);
}
