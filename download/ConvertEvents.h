#pragma once
// The instrument's event log (memory type 8): one dated line per event,
// appended to the unordered file that the record sort then puts in order.
#include "download/ConvertCommon.h"
#include "platform/CString.h"

ConvertResult ConvertType8Records(const CString& rawPath, const CString& unorderedPath);
