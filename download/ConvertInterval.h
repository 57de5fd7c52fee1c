#pragma once
// Interval records of memory types 1 and 2 (time stamp and one value per
// recorded variable), written as rows after the converted file's header:
// display digits (ConvertDisplayRecords) or 32-bit counts
// (ConvertCountRecords). The caller owns the output stream.
#include <cstdio>

#include "download/ConvertCommon.h"
#include "platform/CString.h"

ConvertResult ConvertDisplayRecords(const CString& rawPath, std::FILE* out, const CString& kind);
ConvertResult ConvertCountRecords(const CString& rawPath, std::FILE* out, const CString& kind);

// Hex digits (at most 8) as the instrument's display digits: 10 times the
// value when the voltage transformer ratio is above 1000; width > 0 fills
// or cuts the text to that many characters. More than 8 characters give "".
CString HexToDisplayDigits(const CString& hex, int width);
// Display digits times factor / divisor with the separator before the last
// 4 - d digits (d = format character 0) and the prefix letter of format
// character 2 when the value is not 0. A product of more than 4 digits
// keeps them all.
CString FormatDisplayValue(int factor, const CString& digits, const CString& format, int divisor = 1);
