// Number and field readers shared by the setup-register handlers.
#include "engine/SetupFields.h"

#include "instrument/SharedText.h"
#include "platform/HexDigit.h"

namespace {

// Far inside the int range, so that the handlers' small offsets cannot overflow.
constexpr long long kLimit = 999999999;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::optional<int> ReadLeading(const CString& text, int base)
{
    const std::string& s = text.str();
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    long long value = 0;
    bool any = false;
    for (; i < s.size(); ++i) {
        int d = HexDigitValue(s[i]);
        if (d < 0 || d >= base)
            break;
        any = true;
        // Held back at kLimit; the extra digits still belong to the number.
        if (value <= kLimit)
            value = value * base + d;
    }
    if (!any)
        return std::nullopt;
    if (value > kLimit)
        value = kLimit;
    return static_cast<int>(negative ? -value : value);
}

} // namespace

std::optional<int> ReadLeadingDecimal(const CString& text)
{
    return ReadLeading(text, 10);
}

std::optional<int> ReadLeadingHex(const CString& text)
{
    return ReadLeading(text, 16);
}

CString SetupField(const CString& value, int k, char sep)
{
    return ExtractListItem(value, k - 1, sep);
}

void SplitValuePair(const CString& field, CString* intPart, CString* fracPart)
{
    int dot = field.Find('.');
    if (dot < 0) {
        *intPart = field;
        fracPart->Empty();
        return;
    }
    *intPart = field.Left(dot);
    CString rest = field.Mid(dot + 1);
    int second = rest.Find('.');
    *fracPart = second < 0 ? rest : rest.Left(second);
}

void ReplaceXWithZero(CString& text)
{
    text.Replace('X', '0');
}
