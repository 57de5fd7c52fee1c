#pragma once
// The waveform-capture function without a window: the number formats the
// instrument reports for its values, the conversions between a value and its
// typed and formatted texts, the trigger-level rules, the period and sample
// limits, and the register text the page sends.
#include "platform/CString.h"
#include "platform/Types.h"

// Width, decimals and unit exponent of a value format ("621": six wide, two
// decimals, no prefix). The scale of a value is 10^(3 exponent) / 1000.
struct WcasDigits {
    int nWidth = 0;
    int nDecimals = 0;
    int nExponent = 0;
};
// Loads the digits of a format; FALSE (digits untouched) for a text that is
// no format: shorter than three characters, a digit that is not 0-9, or an
// exponent outside 0-4.
BOOL LoadWcasFormat(const CString& format, WcasDigits* digits);
double WcasScale(const WcasDigits& digits);
// "m", "", "K", "M", "G" of the exponent.
CString WcasPrefix(const WcasDigits& digits);

// Integer and decimal parts to a value (decimals cut or padded to the
// format's decimals), times the scale when scaled.
double ParseScaledValue(const CString& integer, const CString& decimals, const WcasDigits& digits, BOOL scaled);
// The value divided by the scale, printed with the format's width and decimals.
CString FormatScaledValue(double value, const WcasDigits& digits);
// A formatted text split at its first point, then ParseScaledValue, scaled.
double ParseValueText(const CString& text, const WcasDigits& digits);
// "%3.1f [unit]" below 999.99, else kilo: "%3.1f [kunit]" with decimals,
// "%4.0f [kunit]" without.
CString FormatWcapFullScale(double value, const CString& unit, int decimals);
// Leading "0" characters removed; an emptied text becomes "0".
CString StripLeadingZeros(CString text);
// The text before the first point and the text after it.
void SplitAtPoint(const CString& text, CString* integer, CString* decimals);

// The high trigger level of a percentage (integer and decimal texts, 600 at
// most). Newer rule (KDX 7300 / 7140S / 9300 from 2.06): the level stays
// below 1.5 x full scale; older rule: the percentage stays at 100 at most and
// the level at the full scale. Where the level is limited, the percentage
// follows it. A nominal of 0 leaves the percentage as it is.
double HighTriggerLevel(BOOL newerRule, double nominal, double fullScale, CString* integer, CString* decimals);
// The low trigger level; a negative level is 0 with 100.00 %.
double LowTriggerLevel(double nominal, CString* integer, CString* decimals);

// Periods before the trigger: 2 to 10.
CString ClampWaveBefore(const CString& text);
// Periods after the trigger (5 to 200) and the sample-count index they
// allow; returns FALSE when the text is below 5 (then only it changes).
BOOL ClampWaveAfter(CString* text, int* sampleIndex);
// Periods after the trigger cut to what the sample-count index allows
// (200, 100, 50, 25); below 5 gives 5. TRUE when the text changed.
BOOL LimitWaveAfterForSamples(CString* text, int sampleIndex);

// The nominal digits of the register: integer digits then decimals, no
// point; 6 + 2 for voltage, 5 + 3 for current.
CString NominalRegisterDigits(double value, BOOL voltage);
