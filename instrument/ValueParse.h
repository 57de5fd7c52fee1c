#pragma once
// Texts from the instrument and from the user back into numbers, and the
// conversions between hexadecimal, decimal and binary texts. All reading is
// done in the "C" locale, whatever the user's decimal separator is.
#include "platform/CString.h"
#include "platform/Types.h"

// Characters an instrument value text may hold.
extern const char VALUE_TEXT_CHARS[];

// Leading number times the factor of its prefix letter (blank, k/K, M, G, T,
// m, u, n, p; the first of these, in this order, found anywhere in the text
// decides), in double precision.
void TextToScaledValue(const CString& text, double* out);
// Single-precision reader: 0 for a text holding "---", and for a text without
// a prefix letter that holds anything but digits, signs, points and blanks.
void ParseValueText(const CString& text, float* out);
// The text read with "%d"; 0 when it starts with no number.
int TextToInt(CString text);
// sscanf in the "C" locale. A result is always stored: 0 (as a 32-bit
// integer) for an empty text, a text holding "----", or a text the format
// cannot read. `result` must point to the 32-bit object the format fills.
void ScanValueText(const char* text, const char* format, void* result);

// 1 to 8 hexadecimal digits and nothing else (no sign, no blank): TRUE and
// the value in *out; anything else is a bad field and gives FALSE.
BOOL ParseHexDigits(const CString& text, unsigned long* out);

// Signed readers of hexadecimal fields of downloaded records; a field that
// is not all hex digits reads as 0.
float HexTextToSigned16(CString text); // bit 15 set: n - 65535 (a ones'-complement field)
float HexTextToInt16(CString text);    // bit 15 set: n - 65536
float HexTextToInt8(CString text);     // bit 7 set: n - 256

// A 32-bit counter of 8, 6 or fewer hex digits as decimal text; width > 0
// zero-fills (or cuts) it to exactly that many characters. A half that is not
// all hex digits reads as 0.
CString HexToDecimalText(CString text, int width);
// Six hex byte pairs YYMMDDhhmmss as "DD/MM/YY<TAB>hh:mm:ss" with the given
// separators.
CString HexTimestampToText(CString text, char dateSep, char timeSep);
// The same with the main frame's separators.
CString HexTimestampToText(CString text);

// TRUE when every character is one of VALUE_TEXT_CHARS or of `extra`.
BOOL ContainsOnlyValueChars(const CString& text, CString extra);
// First character "0".."9"/"A".."F" as four binary digits; "0" otherwise.
CString HexDigitToBinaryText(CString text);
// "0000".."1111" as one hex digit; "0" otherwise.
CString BinaryTextToHexDigit(CString text);
