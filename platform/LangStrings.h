#pragma once
// The string table of the current language pack, reachable from headless code.
// The pack loader fills it; tests may fill it directly.
#include <initializer_list>
#include <map>

#include "platform/CString.h"

// Text of a string id; empty when the pack has none (as a missing resource).
CString LoadLangString(UINT id);
// The same without a copy, for code that runs on every answer; the reference
// holds until the table is next replaced or set.
const CString& LangStringRef(UINT id);

// Fills the integer fields of a language text without handing the text to
// printf: %d or %i (flags and width ignored) take the numbers in turn, "%%"
// gives a percent sign. A text with any other conversion, or with more
// conversions than numbers, is returned as it stands.
CString FormatLangIntegers(const CString& format, std::initializer_list<long long> numbers);

// Replaces the whole table (the pack loader, or a test).
void SetLangStringTable(std::map<UINT, CString> table);
// Sets one entry (tests).
void SetLangString(UINT id, const CString& text);
