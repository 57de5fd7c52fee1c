/*
 * Turns measured values into text, either as a readable number scaled by powers of 1000 with a
 * unit prefix, or as a fixed layout filled with zeros. The scaling functions choose a band from
 * the magnitude, divide, render the quotient through a printf format, drop zeros on request and
 * settle the sign last. The filling helpers also cut, so a text longer than its width loses
 * characters without notice. Raw samples and prefixed names take their constants and captions from
 * the current instrument and the variable tables. Results go to the caller's strings, and no state
 * is kept between calls.
 */
#include "instrument/ValueFormat.h"

#include <cmath>

#include "state/Instrument.h"
#include "instrument/Release.h"
#include "instrument/Variables.h"

namespace {

// "%d" of the value truncated toward zero, without the int range limit: a
// value of 10^15 and more is rendered unscaled, and must not wrap.
CString TruncatedIntText(double v)
{
    // trunc(-0.7) is -0.0, which "%.0f" would print with a minus; the test below catches it
    // because -0.0 equals 0.0.
    double t = std::trunc(v);
    if (t == 0.0)
        t = 0.0; // no "-0"
    return FormatC("%.0f", t);
}

// Zero decimals cuts, the other cases round: 2.96 gives "2" with 0 decimals and "3.0" with 1. Any
// count outside 0..5, negative ones included, takes the six-decimal default.
CString RenderDecimalsDouble(double q, int decimals)
{
    switch (decimals) {
    case 0:
        return TruncatedIntText(q);
    case 1:
        return FormatC("%3.1f", q);
    case 2:
        return FormatC("%3.2f", q);
    case 3:
        return FormatC("%3.3f", q);
    case 4:
        return FormatC("%3.4f", q);
    case 5:
        return FormatC("%3.5f", q);
    default:
        return FormatC("%f", q);
    }
}

// Unlike the double version, any count other than 0..2 gives three decimals here, not six.
CString RenderDecimalsFloat(float q, int decimals)
{
    switch (decimals) {
    case 0:
        return TruncatedIntText(q);
    case 1:
        return FormatC("%.1f", static_cast<double>(q));
    case 2:
        return FormatC("%.2f", static_cast<double>(q));
    default:
        return FormatC("%.3f", static_cast<double>(q));
    }
}

// 12.500 -> 12.5, 3.000 -> 3; a text without a point stays.
void DropTrailingZeros(CString& text)
{
    // This test must come first, or the trim would turn "100" into "1". "0.000" is trimmed to "0."
    // and then loses its point.
    if (text.Find('.') < 0)
        return;
    text.TrimRight('0');
    if (text.GetLength() > 0 && text[text.GetLength() - 1] == '.')
        text.Delete(text.GetLength() - 1);
}

// Common worker of the double-precision functions. 1500 with 2 decimals and keepZeros FALSE falls
// in the k band, is rendered as "1.50", trimmed to "1.5" and returned as "+1.5" with prefix "k".
void FormatSiBand(double v, CString& number, CString& prefix, int decimals, BOOL keepZeros, bool withMilli)
{
    v += 0.0; // -0 counts as 0, so it gets "+" and no "-"
    number.Empty();
    prefix = " ";
    double a = std::fabs(v);
    double divisor = 1.0;
    // 0.25 becomes 250 with "m" here. Without withMilli, and below 0.001 in either case, the value
    // keeps divisor 1 and the blank prefix.
    if (withMilli && a >= 0.001 && a < 1.0) {
        divisor = 0.001;
        prefix = "m";
    } else if (a >= 1e3 && a < 1e6) {
        divisor = 1e3;
        prefix = "k";
    } else if (a >= 1e6 && a < 1e9) {
        divisor = 1e6;
        prefix = "M";
    } else if (a >= 1e9 && a < 1e12) {
        divisor = 1e9;
        prefix = "G";
    } else if (a >= 1e12 && a < 1e15) {
        divisor = 1e12;
        prefix = "T";
    }
    number = RenderDecimalsDouble(v / divisor, decimals);
    if (!keepZeros)
        DropTrailingZeros(number);
    // A negative quotient brings its minus from the rendering. The test looks at v and not at the
    // text, so -0.4 with 0 decimals stays a bare "0".
    if (v >= 0)
        number = "+" + number;
}

// Number of divisions by 1000 while the value stays >= 1000. Bounded, so an
// infinite value cannot hang the caller; five and more all mean the same.
int ThousandsCount(float value)
{
    // 2.5e6 goes to 2500 and then to 2.5, which counts 2 and means "M". A negative value fails the
    // first test and counts 0, so it gets no prefix.
    int n = 0;
    while (value >= 1000.0f && n < 5) {
        value /= 1000.0f;
        ++n;
    }
    return n;
}

// Prefixes for 0..4 divisions by 1000. From 10^15 on no prefix is given: the
// value is then shown unscaled, as the automatic prefix does.
const char* ThousandsPrefix(int n)
{
    static const char* const kPrefix[] = {"", "k", "M", "G", "T"};
    return (n >= 0 && n <= 4) ? kPrefix[n] : "";
}

} // namespace

void FormatValueSiPrefix(double v, CString& number, CString& prefix, int decimals, BOOL keepZeros)
{
    FormatSiBand(v, number, prefix, decimals, keepZeros, false);
}

void FormatValueSiPrefixMilli(double v, CString& number, CString& prefix, int decimals, BOOL keepZeros)
{
    FormatSiBand(v, number, prefix, decimals, keepZeros, true);
}

void FormatValueWithSiPrefix(double v, CString& text, int decimals, BOOL keepZeros)
{
    CString prefix;
    // text serves as the number buffer, so one append completes it: 12 with 1 decimal gives "+12.0
    // ", ending in the blank prefix.
    FormatValueSiPrefix(v, text, prefix, decimals, keepZeros);
    text += prefix;
}

void FormatValueWithSiPrefixMilli(double v, CString& text, int decimals, BOOL keepZeros)
{
    CString prefix;
    FormatValueSiPrefixMilli(v, text, prefix, decimals, keepZeros);
    text += prefix;
}

void FormatValueDigits(double v, CString& number, CString& prefix, int digits)
{
    // 99 matches no case in RenderDecimalsDouble and so selects its six-decimal default; TRUE
    // keeps the zeros, so there are digits left to cut.
    FormatValueSiPrefix(v, number, prefix, 99, TRUE);
    if (digits < 3)
        return;
    int s = (number[0] == '+' || number[0] == '-') ? 1 : 0;
    if (number.Find('.') < s + digits)
        number = number.Mid(s, s + digits);
}

void FormatFloatSiPrefix(float v, CString& number, CString& prefix, int decimals, BOOL keepZeros, int maxLength,
                         BOOL noSign)
{
    number.Empty();
    prefix.Empty();
    float a = std::fabs(v);
    float divisor = 1.0f;
    if (a >= 1e3f && a < 1e6f) {
        divisor = 1e3f;
        prefix = "k";
    } else if (a >= 1e6f && a < 1e9f) {
        divisor = 1e6f;
        prefix = "M";
    } else if (a >= 1e9f && a < 1e12f) {
        divisor = 1e9f;
        prefix = "G";
    } else if (a >= 1e12f && a < 1e15f) {
        divisor = 1e12f;
        prefix = "T";
    }
    float q = v / divisor;
    number = RenderDecimalsFloat(q, decimals);
    if (!keepZeros)
        DropTrailingZeros(number);
    // printf writes a minus but no plus, so the plus is added here, and zero gets a blank in the
    // sign's place. The Find tests prevent a double sign. A minus is missing only where truncation
    // dropped it: -0.4 with 0 decimals gives "-0". noSign skips the adding but does not remove a
    // minus already there.
    if (!noSign) {
        if (v == 0.0f)
            number = " " + number;
        else if (v > 0.0f && number.Find('+') < 0)
            number = "+" + number;
        else if (v < 0.0f && number.Find('-') < 0)
            number = "-" + number;
    }
    // maxLength counts digits; the cut allows one more character for the point and one for the
    // sign. 12345 with 3 decimals is "+12.345", and maxLength 4 leaves "+12.34". Digits are
    // dropped, not rounded.
    if (maxLength > 0 && maxLength < number.GetLength())
        number = number.Left(noSign ? maxLength + 1 : maxLength + 2);
}

// Scales the value until its last wanted digit is in the ones place, then splits the digits by
// position. For 1234.5, 5, 3, 'k': 1234.5 * 100 / 1000 = 123.45, padded to "00123.450000" and
// split into "001" and "23". The scaled integer part must fit integerDigits, because the split
// counts from the left.
void FormatValueFixedWidth(double v, CString& text, int totalDigits, int integerDigits, char prefix)
{
    text.Empty();
    // An impossible layout leaves the text empty, without even the prefix character.
    if (integerDigits <= 0 || totalDigits < integerDigits)
        return;
    double factor = 1.0;
    switch (prefix) {
    case 'G':
        factor = 1e9;
        break;
    case 'M':
        factor = 1e6;
        break;
    case 'T':
        // Widened from float, this factor is 999999995904 and not exactly 10^12.
        factor = static_cast<double>(1e12f);
        break;
    case 'k':
        factor = 1e3;
        break;
    case 'm':
        factor = static_cast<double>(1e-3f);
        break;
    // Other characters, a blank for instance, leave the factor at 1 but are still appended at the
    // end.
    default:
        break;
    }
    int fractionDigits = totalDigits - integerDigits;
    CString digits = FormatC("%f", v * std::pow(10.0, fractionDigits) / factor);
    if (digits[0] == '+' || digits[0] == '-')
        digits.Delete(0);
    if (v == 0.0) {
        digits = CString('0', totalDigits);
    } else {
        int point = digits.Find('.');
        if (point < 0)
            point = digits.GetLength();
        if (point < totalDigits)
            digits = CString('0', totalDigits - point) + digits;
    }
    text = digits.Left(integerDigits) + "." + digits.Mid(integerDigits, fractionDigits);
    text += prefix;
}

// Fills each side of the point separately: "12.5" with 3 decimals gives "0012.500", and "12" gives
// "0012.000". The integer part must be unsigned and at most four digits, since PadLeftWithZeros
// counts every character and cuts after the fourth.
void FormatFixedPointText(CString& text, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    int point = text.Find('.');
    if (point >= 0) {
        CString integer = text.Left(point);
        PadLeftWithZeros(integer, 4);
        CString fraction = text.Mid(point + 1);
        PadRightWithZeros(fraction, decimals);
        text = integer + "." + fraction;
    } else {
        PadLeftWithZeros(text, 4);
        text += ".";
        text += CString('0', decimals);
    }
    // Both branches leave a bare point at the end in this case: "12.5" is "0012." by now and
    // becomes "0012".
    if (decimals == 0) {
        int p = text.Find('.');
        if (p >= 0)
            text = text.Left(p);
    }
}

// "7" with width 3 gives "007" and "12345" gives "123". A width of 0 or less empties the text.
void PadLeftWithZeros(CString& text, int width)
{
    if (width < 0)
        width = 0;
    if (text.GetLength() < width)
        text = CString('0', width - text.GetLength()) + text;
    else
        text = text.Left(width);
}

void PadRightWithZeros(CString& text, int width)
{
    if (width < 0)
        width = 0;
    if (text.GetLength() < width)
        text += CString('0', width - text.GetLength());
    else
        text = text.Left(width);
}

// Differs from PadRightWithZeros only when it cuts: "12345" with width 3 gives "345", not "123".
void PadRightKeepTail(CString& text, int width)
{
    if (width < 0)
        width = 0;
    if (text.GetLength() < width)
        text += CString('0', width - text.GetLength());
    else
        text = text.Right(width);
}

CString IntToString(int value) { return FormatC("%d", value); }

CString LongToString(long value) { return FormatC("%ld", value); }

CString ULongToString(unsigned long value) { return FormatC("%lu", value); }

// The value only selects the prefix and does not appear in the result: 2500 puts "k" before the
// name.
CString FormatPrefixedShortName(float value, int variableCode)
{
    return CString(ThousandsPrefix(ThousandsCount(value))) + GetVariableShortName(variableCode);
}

CString FormatPrefixedEventName(float value, int eventQuantity)
{
    CString text = ThousandsPrefix(ThousandsCount(value));
    // Quantity 8 has a fixed text, so the name of its code 27 is not looked up here.
    if (eventQuantity == 8)
        return text + "AN ";
    return text + GetVariableShortName(EventQuantityToVariableCode(eventQuantity));
}

// Quantities 4..7 land on codes 7..10, and 9..24 move up by two onto 11..26. An unknown quantity
// gives 0, which is also the code of quantity 0, so a caller cannot tell the two apart.
int EventQuantityToVariableCode(int eventQuantity)
{
    switch (eventQuantity) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 3;
    case 4:
        return 7;
    case 5:
        return 8;
    case 6:
        return 9;
    case 7:
        return 10;
    case 8:
        return 27;
    case 25:
        return 31;
    default:
        if (eventQuantity >= 9 && eventQuantity <= 24)
            return eventQuantity + 2;
        return 0;
    }
}

CString FormatRawSample(double raw, int kind)
{
    // With no current instrument the constants count as 1, so the text shows the value before the
    // transformers.
    CInstrument* inst = g_pInstrument;
    double ktv = inst ? inst->m_fKtv : 1.0;
    double kta = inst ? inst->m_fKta : 1.0;
    double kti = inst ? inst->m_fKti : 1.0;
    switch (kind) {
    case 1:
        return FormatC("%.1f", raw / 10.0 * ktv);
    case 2:
        return FormatC("%.3f", raw / 10000.0 * kta * kti);
    case 3:
        return FormatC("%.3f", raw / 1e6 * ktv * kta * kti);
    case 4: {
        // The clock is divided by raw * 128: 16.78e6 / (2622 * 128) gives "50.0". Some instruments
        // and releases count with the faster clock, so the same raw value means a higher frequency
        // there. A raw 0 is answered without dividing.
        double clock = 16.78e6;
        if (inst
            && (inst->HasReleaseSuffixMFWH()
                || ((inst->IsKdx9300() || inst->IsKdx7300OrKdx7140S())
                    && IsReleaseAtLeast(1.06f, inst->m_strRelease))))
            clock = 25.17e6;
        double value = raw == 0.0 ? 0.0 : clock / (raw * 4 * 32);
        return FormatC("%.1f", value);
    }
    case 5: {
        // Counts above 400 stand for negative values: 600 gives 1.5, and taking off 2 makes it
        // "-0.500".
        double value = raw / 400.0;
        if (value > 1.0)
            value -= 2.0;
        return FormatC("%.3f", value);
    }
    case 6:
        return FormatC("%.3f", raw / 1e5 * ktv * kta * kti);
    default:
        return CString();
    }
}
