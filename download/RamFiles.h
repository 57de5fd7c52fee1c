#pragma once
#include "state/RamRowResult.h"

#include "platform/CString.h"

// An energy value field (6 characters, unit prefix last) times the hourly
// factor 60 / period, "%5.2f" with the decimal separator; "---.- " when
// the period is 0 or longer than an hour.
CString RamEnergyValueText(const CString& field, int period, char decimalSep);
// The level text of an area of the memory status answer (field at `at`).
CString RamLevelText(const CString& status, int at);
// Appends text; false (errno set) when the file cannot be opened or the
// text was not written whole.
bool AppendRamText(const CString& path, const CString& text);
