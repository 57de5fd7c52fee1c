#pragma once
// Readers of the fields of setup-register values. Fields may be of any
// length: numbers are read from the whole field (no fixed buffer) and held
// back at +-999999999, so a long or malformed field can never overflow.
#include <optional>

#include "platform/CString.h"

// The leading decimal number ("%d": blanks, an optional sign, digits);
// nothing when the text does not start with one.
std::optional<int> ReadLeadingDecimal(const CString& text);
// The leading hexadecimal number ("%x": blanks, an optional sign, the longest
// run of hexadecimal digits); nothing when the text does not start with one.
std::optional<int> ReadLeadingHex(const CString& text);

// Field k (from 1) of a value whose fields are separated by `sep`: the text
// before the first separator is field 1; a field past the last separator is
// empty.
CString SetupField(const CString& value, int k, char sep = ',');

// A value pair "int.frac" split at its first ".": the fraction ends at a
// second "." if any; without "." the whole text is the integer part.
void SplitValuePair(const CString& field, CString* intPart, CString* fracPart);

// Every upper-case X of the text becomes the digit 0.
void ReplaceXWithZero(CString& text);
