#pragma once
// Periodic records (memory type 5): a time stamp and one value per
// variable chosen in the file setup.
#include <cstdio>

#include "download/ConvertCommon.h"
#include "platform/CString.h"

// Files that describe their variables (selection and descriptor tables in
// the first block), with 16-bit sign-and-magnitude values.
ConvertResult ConvertType5DescribedRecords(const CString& rawPath, std::FILE* out);
// Files of the variables listed in the file-setup line, 32-bit magnitudes
// scaled by the variable's full scale.
ConvertResult ConvertType5ScaledRecords(const CString& rawPath, std::FILE* out);

// Tab and the text of a described value ("ZZZZ": not available) with its
// descriptor: integer digits, decimals, unit prefix digit.
CString FormatDescribedValue(const CString& value, const CString& descriptor);
// Tab and the text of the scaled value in that column of the record.
CString FormatScaledValue(const CString& value, int index);
