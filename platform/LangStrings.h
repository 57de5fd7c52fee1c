#pragma once
// The string table of the current language pack, reachable from headless code.
// The pack loader fills it; tests may fill it directly.
#include <map>

#include "platform/CString.h"

// Text of a string id; empty when the pack has none (as a missing resource).
CString LoadLangString(UINT id);

// Replaces the whole table (the pack loader, or a test).
void SetLangStringTable(std::map<UINT, CString> table);
// Sets one entry (tests).
void SetLangString(UINT id, const CString& text);
