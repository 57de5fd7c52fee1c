#pragma once
// Voltage-drop recordings (memory type 6): a title line and one line per
// recorded voltage event, by start time and phase (equal ones in the order
// recorded). A table that cannot be written is reported with its path and
// left empty.
#include "download/ConvertCommon.h"
#include "platform/CString.h"

ConvertResult ConvertVdropFile(const CString& rawPath, const CString& outputPath);
// A level or sample (decimal value text) in the unit of the record's
// nominal value (whole part and decimal digits), "%.01f".
CString VdropValueText(const CString& value, int nominalWhole, int nominalDecimals);
