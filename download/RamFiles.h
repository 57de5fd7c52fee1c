#pragma once
#include "state/RamRowResult.h"

#include <optional>

#include "instrument/StampGate.h"
#include "platform/CString.h"

// A RAM record's date and time through the stamp gate: a day one past its
// month's end is the next month's first and 24:00 the next day's 00:00, as
// the instruments count their intervals; what still cannot be a date and
// time (month 13, 25:00) is left out and counted.
std::optional<GatedStamp> PassRamStamp(int year, int month, int day, int hour, int minute, int second = 0);

// An energy value field (6 characters, unit prefix last) times the hourly
// factor 60 / period, "%5.2f" with the decimal separator; "---.- " when
// the period is 0 or longer than an hour.
CString RamEnergyValueText(const CString& field, int period, char decimalSep);
// The level text of an area of the memory status answer (field at `at`).
CString RamLevelText(const CString& status, int at);
// Appends text; false (errno set) when the file cannot be opened or the
// text was not written whole.
bool AppendRamText(const CString& path, const CString& text);
