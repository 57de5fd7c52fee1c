#pragma once
// Harmonics recordings (memory type 4): a time stamp and, per channel,
// the harmonic values of each record; channels the wiring mode does not
// measure, or that the file lacks, are written as placeholders.
#include <cstdio>

#include "download/ConvertCommon.h"
#include "platform/CString.h"

ConvertResult ConvertType4Records(const CString& rawPath, std::FILE* out);
