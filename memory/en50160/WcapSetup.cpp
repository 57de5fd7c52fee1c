/*
 * Converts waveform-capture settings between numbers and the texts a page shows or sends, without
 * any state of its own. The three digits read by LoadWcasFormat drive both directions: parsing
 * multiplies by WcasScale and formatting divides by it, so a formatted text parses back in the
 * same unit. The trigger rules take a percentage as two texts and may rewrite both when they limit
 * the level, so a caller has to show them again. The wave functions keep period counts in range
 * and in step with a sample-count index.
 */
#include "memory/en50160/WcapSetup.h"

#include <cctype>
#include <cmath>

#include "instrument/ValueFormat.h"

BOOL LoadWcasFormat(const CString& format, WcasDigits* digits)
{
    if (format.GetLength() < 3)
        return FALSE;
    for (int i = 0; i < 3; ++i)
        if (!std::isdigit(static_cast<unsigned char>(format.GetAt(i))))
            return FALSE;
    const int exponent = format.GetAt(2) - '0';
    if (exponent > 4)
        return FALSE;
    digits->nWidth = format.GetAt(0) - '0';
    digits->nDecimals = format.GetAt(1) - '0';
    digits->nExponent = exponent;
    return TRUE;
}

double WcasScale(const WcasDigits& digits)
{
    // Exponent 1 is the plain unit: 0 gives 0.001, 1 gives 1 and 2 gives 1000.
    return std::pow(10.0, 3 * digits.nExponent) * 0.001;
}

CString WcasPrefix(const WcasDigits& digits)
{
    static const char kPrefixes[] = "m KMG";
    // The space at index 1 only keeps the letters in line with the exponents; exponent 1 is
    // answered with an empty text.
    if (digits.nExponent < 0 || digits.nExponent > 4 || digits.nExponent == 1)
        return CString();
    return CString(kPrefixes[digits.nExponent]);
}

double ParseScaledValue(const CString& integer, const CString& decimals, const WcasDigits& digits, BOOL scaled)
{
    CString dec = decimals;
    // The padding gives the digits their place: with two decimals "5" becomes "50" and adds 0.50,
    // not 0.05.
    PadRightWithZeros(dec, digits.nDecimals);
    double value = AtofC(integer);
    if (digits.nDecimals > 0)
        value += AtofC(dec) / std::pow(10.0, digits.nDecimals);
    return scaled ? value * WcasScale(digits) : value;
}

CString FormatScaledValue(double value, const WcasDigits& digits)
{
    // The width counts the point too: 50.5 in format "621" gives "050.50".
    return FormatC("%0*.*f", digits.nWidth, digits.nDecimals, value / WcasScale(digits));
}

void SplitAtPoint(const CString& text, CString* integer, CString* decimals)
{
    const int point = text.Find('.');
    *integer = point < 0 ? text : text.Left(point);
    *decimals = point < 0 ? CString() : text.Mid(point + 1);
}

double ParseValueText(const CString& text, const WcasDigits& digits)
{
    CString integer, decimals;
    SplitAtPoint(text, &integer, &decimals);
    return ParseScaledValue(integer, decimals, digits, TRUE);
}

CString FormatWcapFullScale(double value, const CString& unit, int decimals)
{
    if (value < 999.99)
        return FormatC("%3.1f [%s]", value, unit.c_str());
    return FormatC(decimals != 0 ? "%3.1f [k%s]" : "%4.0f [k%s]", value / 1000.0, unit.c_str());
}

CString StripLeadingZeros(CString text)
{
    int start = 0;
    while (text.GetAt(start) == '0')
        ++start;
    // A zero before a point goes as well: "0.50" becomes ".50".
    text = text.Mid(start);
    return text.IsEmpty() ? CString("0") : text;
}

namespace {

double PercentOf(const CString& integer, const CString& decimals)
{
    CString dec = decimals;
    PadRightWithZeros(dec, 2);
    return AtofC(integer) + AtofC(dec) / 100.0;
}

} // namespace

double HighTriggerLevel(BOOL newerRule, double nominal, double fullScale, CString* integer, CString* decimals)
{
    if (AtoiC(*integer) >= 600) {
        *integer = "600";
        *decimals = "00";
    }
    double p = PercentOf(*integer, *decimals);
    if (newerRule) {
        const double limit = 1.5 * fullScale;
        const double level = nominal + nominal / 100.0 * p;
        if (level < limit)
            return level;
        // With nominal 230 and full scale 400 the limit is 600; 200 % would give 690, so the texts
        // become "160" and "87".
        if (nominal > 0)
            SplitAtPoint(FormatC("%3.2f", (limit - nominal) / nominal * 100.0), integer, decimals);
        if (decimals->IsEmpty())
            *decimals = "0";
        return limit;
    }
    if (p > 100) {
        *integer = "100";
        *decimals = "00";
        // The level below is computed from p, not from the texts, so p has to follow them.
        p = 100;
    }
    const double level = nominal + nominal / 100.0 * p;
    if (fullScale > level)
        return level;
    if (nominal > 0) {
        CString percent = FormatC("%3.2f", (fullScale - nominal) / nominal * 100.0);
        // Six characters put three digits before the point, which Left(3) relies on: nominal 230
        // at full scale 400 gives "73.91", then "073" and "91".
        PadLeftWithZeros(percent, 6);
        *integer = percent.Left(3);
        *decimals = percent.Right(2);
    }
    return fullScale;
}

double LowTriggerLevel(double nominal, CString* integer, CString* decimals)
{
    const double level = nominal - nominal / 100.0 * PercentOf(*integer, *decimals);
    if (level >= 0)
        return level;
    *integer = "100";
    *decimals = "00";
    return 0;
}

CString ClampWaveBefore(const CString& text)
{
    const int v = AtoiC(text);
    if (v < 2)
        return "2";
    if (v > 10)
        return "10";
    return text;
}

BOOL ClampWaveAfter(CString* text, int* sampleIndex)
{
    int v = AtoiC(*text);
    if (v < 5) {
        *text = "5";
        return FALSE;
    }
    if (v > 200) {
        v = 200;
        *text = "200";
    }
    // These steps mirror kLimits in LimitWaveAfterForSamples: 101 to 200 periods need index 0, 51
    // to 100 index 1, and 6 to 50 get index 2. At exactly 5 the caller's index stays.
    if (v >= 101)
        *sampleIndex = 0;
    else if (v >= 51)
        *sampleIndex = 1;
    else if (v >= 6)
        *sampleIndex = 2;
    return TRUE;
}

BOOL LimitWaveAfterForSamples(CString* text, int sampleIndex)
{
    static const int kLimits[] = {200, 100, 50, 25};
    const int original = AtoiC(*text);
    int v = original < 5 ? 5 : original;
    // An index outside 0 to 3 leaves only the lower limit of 5 in force; 80 periods at index 2
    // become 50.
    if (sampleIndex >= 0 && sampleIndex <= 3 && v > kLimits[sampleIndex])
        v = kLimits[sampleIndex];
    if (v == original)
        return FALSE;
    *text = FormatC("%d", v);
    return TRUE;
}

CString NominalRegisterDigits(double value, BOOL voltage)
{
    CString integer, decimals;
    // A voltage of 230 gives "230.00" and then "00023000"; a current of 5.5 gives "5.500" and then
    // "00005500".
    SplitAtPoint(FormatC(voltage ? "%06.02f" : "%05.03f", value), &integer, &decimals);
    PadLeftWithZeros(integer, voltage ? 6 : 5);
    PadLeftWithZeros(decimals, voltage ? 2 : 3);
    return integer + decimals;
}
