#pragma once
// The code list behind the variable control filled last: entry i is the
// variable code of item i, the entry after the last item holds the end
// mark. One list serves every dialog; a dialog reads it right after its
// own fill.
#include "variables/VariableCodes.h"

constexpr int g_nComboVariableCapacity = 150;

// Every entry becomes the end mark.
void ResetComboVariableCodes();
// The entry at nIndex; the end mark for an index outside 0..149 (a control
// without selection passes -1).
int GetComboVariableCode(int nIndex);
// Index of the first entry equal to nCode, or of the end mark when the
// list lacks it (never -1).
int FindComboVariableIndex(int nCode);
// Index of the first end mark.
int GetComboVariableCount();
// Inserts nCode at nPos unless it is listed already or 149 codes are held.
void InsertComboVariableCode(int nPos, int nCode);
// Stores nCode at nIndex (0..149) without moving anything.
void SetComboVariableCode(int nIndex, int nCode);

// Entries of the full caption list (slot 203), nIndex 0..97.
int GetMainCaptionCode(int nIndex);
UINT GetMainCaptionStringId(int nIndex);
// First entry of the full list holding nCode; 0 (the no-variable entry)
// when none does.
int FindMainCaptionIndex(int nCode);
