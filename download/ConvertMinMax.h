#pragma once
// Min/max archives (memory type 3): a time stamp and, per recorded
// quantity, the interval's smallest and largest value. The block lines of
// these files carry their own data length in their first 4 characters.
#include <cstdio>

#include "download/ConvertCommon.h"
#include "platform/CString.h"

// Files that describe each quantity (recorded flag and digit format),
// with 16-bit sign-and-magnitude values.
ConvertResult ConvertType3DescribedRecords(const CString& rawPath, std::FILE* out);
// Files of the quantities of the archive setup, scaled by their full scale.
ConvertResult ConvertType3ScaledRecords(const CString& rawPath, std::FILE* out);

// A 4-hex-digit sign-and-magnitude value with format word "ID..": I integer
// digits, D decimals; leading zeros dropped (a zero before the separator
// stays, a zero alone is "0").
CString FormatArchiveDescribedValue(const CString& value, const CString& format);
// An 8-character value (magnitude, sign character) of the quantity in that
// slot of the archive setup.
CString FormatArchiveScaledValue(const CString& value, int slot);
