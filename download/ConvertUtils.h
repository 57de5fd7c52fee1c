#pragma once
// Dates, harmonic numbers and full scales of recorded memory.
#include <string>
#include <string_view>

#include "platform/CString.h"

// Days of the months, January first. February holds 28 or 29 for the year
// PackedDateToText converted last.
extern int g_anDaysInMonth[12];

// A packed date (hex text: bits 15-11 year - 2000, bits 10-0 day of the
// year, 1 for 1 January) as "DD<sep>MM<sep>YY" with the frame's date
// separator. A day past the end of the year stays in December.
CString PackedDateToText(const CString& packed);
// The same with a given separator.
CString PackedDateToText(const CString& packed, char dateSep);
// The same appended to a row.
void AppendPackedDate(std::string& out, std::string_view packed, char dateSep);
// Whether a record that begins with a packed date may get a row: a date
// 0000 is a record the instrument left empty only when all the record holds
// is empty (zero); with anything else in it, it is damaged or no record of
// this memory, and is left out. Any other date is for the stamp gate.
bool ZeroDateRecordMayBeWritten(std::string_view record);
// Entry `month` (0 = January) of g_anDaysInMonth; the year is not used.
int DaysInMonth(int year, int month);
// A recorded harmonic order's variable number becomes its group's number
// (121 to 126); the order's index in its block is returned. Other numbers
// are left alone and give 0.
int SplitHarmonicVariableNumber(int* number);
// Full scale of a variable code in recorded memory.
float GetMemoryFullScale(int variableCode);
