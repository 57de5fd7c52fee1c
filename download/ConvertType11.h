#pragma once
// Wave samples (memory type 11) of the KDX 520 and KDX 526 families: a
// table with its own header and one time-stamped row per sampling instant.
// The converter creates (or empties) the output file and writes it whole.
#include "download/ConvertCommon.h"
#include "platform/CString.h"

ConvertResult ConvertType11Records(const CString& rawPath, const CString& outputPath);
