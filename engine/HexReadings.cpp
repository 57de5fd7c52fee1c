// Modbus reading fields into the value texts the live view shows.
#include "engine/HexReadings.h"

#include <algorithm>
#include <cstring>

#include "instrument/ValueFormat.h"
#include "platform/HexDigit.h"

// Upper-case 'T' included: a value of 10^12 and more keeps its factor.
const char UNIT_PREFIX_CHARS[] = "kKmMgGtT ";

uint64_t HexTextToUInt64(CString text)
{
    uint64_t value = 0;
    for (int i = 0; i < text.GetLength(); ++i)
        value = (value << 4) | static_cast<uint64_t>(std::max(HexDigitValue(text[i]), 0));
    return value;
}

CString HexReadingToSiText(CString field, int scaleCode)
{
    // Sign and magnitude, not two's complement: 8000000000000001 is minus 1 and not a huge
    // negative number. So bit 63 is masked off before the conversion to double.
    const uint64_t u = HexTextToUInt64(field);
    const bool negative = (u >> 63) != 0;
    const uint64_t magnitude = u & ~(uint64_t {1} << 63);
    double value = static_cast<double>(magnitude);
    if (negative)
        value = -value;
    // The field 0000000000003039 is 12345, which gives 12.345 for scale code 3 and 1234.5 for any
    // other code.
    value /= scaleCode == 3 ? 1000.0 : 10.0;
    CString text;
    FormatValueWithSiPrefix(value, text, 3, TRUE);
    return text;
}

CString HexReadingToDisplayText(CString field, int scaleCode)
{
    CString text = HexReadingToSiText(field, scaleCode);
    char prefix = 0;
    if (!text.IsEmpty()) {
        const char last = text[text.GetLength() - 1];
        // strchr also finds the terminating zero of the list, so a '\0' has to be ruled out first.
        if (last != '\0' && std::strchr(UNIT_PREFIX_CHARS, last))
            prefix = last;
    }
    text.Trim();
    // The empty test must come before text[0]. A text with a '-' anywhere gets no plus.
    if (text.Find('-') < 0 && (text.IsEmpty() || text[0] != '+'))
        text = "+" + text;
    PadLeftWithZeros(text, 6);
    text += prefix ? prefix : ' ';
    return text;
}
