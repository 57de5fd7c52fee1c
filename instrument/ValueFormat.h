#pragma once
// Numbers to text: unit prefixes by powers of 1000, decimals, the
// instrument's fixed-width field form, zero filling and integer texts.
// Everything is rendered in the "C" locale: the texts go to the instrument,
// the settings and the data files, so the point is always ".".
#include "platform/CString.h"
#include "platform/Types.h"

enum UNIT_PREFIX {
    UNIT_PREFIX_NONE = 0,
    UNIT_PREFIX_KILO = 1,
    UNIT_PREFIX_MEGA = 2,
    UNIT_PREFIX_GIGA = 3,
    UNIT_PREFIX_TERA = 4,
};

// Scales v into its band (k, M, G, T; blank below 1000 and from 10^15 on),
// renders it with the decimals (0 truncates toward zero, 1..5 fixed,
// anything else six decimals) and puts "+" in front of values >= 0. The band
// is chosen before rounding, so 999.999 with 2 decimals gives "+1000.00".
// keepZeros FALSE drops trailing fraction zeros and a bare point.
void FormatValueSiPrefix(double v, CString& number, CString& prefix, int decimals, BOOL keepZeros);
// The same with a milli band for magnitudes in [0.001, 1).
void FormatValueSiPrefixMilli(double v, CString& number, CString& prefix, int decimals, BOOL keepZeros);
// Number text followed by its prefix (a blank when there is none).
void FormatValueWithSiPrefix(double v, CString& text, int decimals, BOOL keepZeros);
void FormatValueWithSiPrefixMilli(double v, CString& text, int decimals, BOOL keepZeros);
// Six-decimal rendering cut to `digits` characters after the sign (the point
// counts as one), for digits >= 3.
void FormatValueDigits(double v, CString& number, CString& prefix, int digits);
// Single-precision variant used by the download conversions: empty prefix in
// the unit band, 1..3 decimals, optional sign and a cut to maxLength.
void FormatFloatSiPrefix(float v, CString& number, CString& prefix, int decimals, BOOL keepZeros, int maxLength,
                         BOOL noSign);

// The instrument's field form: totalDigits digits, integerDigits of them
// before the point, then the prefix character; unsigned and truncated to the
// field's resolution (1234.5, 5, 3, 'k' gives "001.23k").
void FormatValueFixedWidth(double v, CString& text, int totalDigits, int integerDigits, char prefix);
// Rewrites a number text as four integer digits, "." and exactly `decimals`
// fraction digits (no point when decimals is 0).
void FormatFixedPointText(CString& text, int decimals);

// Brings a text to exactly `width` characters.
void PadLeftWithZeros(CString& text, int width);  // zeros in front; keeps the first characters
void PadRightWithZeros(CString& text, int width); // zeros behind; keeps the first characters
void PadRightKeepTail(CString& text, int width);  // zeros behind; keeps the last characters

CString IntToString(int value);
CString LongToString(long value);
CString ULongToString(unsigned long value);

// Prefix letter for the value's power of 1000 followed by the variable's
// short name.
CString FormatPrefixedShortName(float value, int variableCode);
// The same for an event quantity (0..25) of a downloaded event record.
CString FormatPrefixedEventName(float value, int eventQuantity);
int EventQuantityToVariableCode(int eventQuantity);

// A raw sample count of a downloaded sample as engineering text, with the
// transformer constants of the current instrument. kind: 1 voltage,
// 2 current, 3 power, 4 frequency, 5 power factor, 6 energy; other kinds
// give an empty text.
CString FormatRawSample(double raw, int kind);
