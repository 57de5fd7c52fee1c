#pragma once
// Daily records of memory types 1 and 2 on the KDX 520 and KDX 526
// families (packed date and 8 or 10 energy counters), appended to the
// converted file the caller has created and written the header into.
#include "download/ConvertCommon.h"
#include "platform/CString.h"

ConvertResult ConvertDailyRecords(const CString& rawPath, const CString& outputPath);
