#pragma once
// Readings that arrive over Modbus: each value is a field of 16 hexadecimal
// digits holding a sign-and-magnitude 64-bit number (bit 63 the sign), in
// thousandths (scale code 3) or tenths (any other code).
#include <cstdint>

#include "platform/CString.h"

// Characters that count as a unit prefix at the end of a value text.
extern const char UNIT_PREFIX_CHARS[];

// The value of the hexadecimal text; digits beyond the sixteenth push the
// first ones out. Characters that are not hexadecimal digits count as 0.
uint64_t HexTextToUInt64(CString text);
// Signed, scaled value with three decimals and its unit prefix appended.
CString HexReadingToSiText(CString field, int scaleCode);
// Seven characters: sign, five number characters, prefix or blank.
CString HexReadingToDisplayText(CString field, int scaleCode);
