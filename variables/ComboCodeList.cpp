/*
 * Keeps the shared list of variable codes behind a combo box and answers lookups in caption table
 * 203. The list ends at its first COMBO_CODE_END, which the search, count and insert functions
 * stop at. The caption lookups need BuildCaptionTables to have run and fall back to fixed values
 * while the table is null.
 */
#include "variables/ComboCodeList.h"

#include "variables/CaptionTables.h"

namespace {

constexpr int kFullListSlot = 203;
// Must equal the count of slot 203, as the table itself carries no length.
constexpr int kFullListSize = 98;

} // namespace

void ResetComboVariableCodes()
{
    for (int& code : g_anComboVariableCodes)
        code = COMBO_CODE_END;
}

int GetComboVariableCode(int nIndex)
{
    if (nIndex < 0 || nIndex >= g_nComboVariableCapacity)
        return COMBO_CODE_END;
    return g_anComboVariableCodes[nIndex];
}

int FindComboVariableIndex(int nCode)
{
    int i = 0;
    while (i < g_nComboVariableCapacity && g_anComboVariableCodes[i] != nCode
           && g_anComboVariableCodes[i] != COMBO_CODE_END)
        ++i;
    // With neither nCode nor an end mark present this is the capacity, 150, which
    // GetComboVariableCode answers with the end mark.
    return i;
}

int GetComboVariableCount()
{
    int i = 0;
    while (i < g_nComboVariableCapacity && g_anComboVariableCodes[i] != COMBO_CODE_END)
        ++i;
    return i;
}

void InsertComboVariableCode(int nPos, int nCode)
{
    if (nPos < 0 || nPos >= g_nComboVariableCapacity)
        return;
    int end = -1;
    for (int i = 0; i < g_nComboVariableCapacity; ++i) {
        if (g_anComboVariableCodes[i] == nCode)
            return;
        if (g_anComboVariableCodes[i] == COMBO_CODE_END) {
            end = i;
            break;
        }
    }
    // No end mark, or it sits in the last entry: the list is full.
    if (end < 0 || end == g_nComboVariableCapacity - 1)
        return;
    if (nPos > end) {
        g_anComboVariableCodes[nPos] = nCode;
        return;
    }
    // Runs backwards so no entry is overwritten before it is moved, and takes the end mark along:
    // with end 3 and nPos 1, entries 3, 2, 1 move to 4, 3, 2.
    for (int i = end; i >= nPos; --i)
        g_anComboVariableCodes[i + 1] = g_anComboVariableCodes[i];
    g_anComboVariableCodes[nPos] = nCode;
}

void SetComboVariableCode(int nIndex, int nCode)
{
    if (nIndex >= 0 && nIndex < g_nComboVariableCapacity)
        g_anComboVariableCodes[nIndex] = nCode;
}

int GetMainCaptionCode(int nIndex)
{
    const CaptionEntry* table = g_apCaptionTables[kFullListSlot];
    if (!table || nIndex < 0 || nIndex >= kFullListSize)
        return VAR_NONE;
    return table[nIndex].nCode;
}

UINT GetMainCaptionStringId(int nIndex)
{
    const CaptionEntry* table = g_apCaptionTables[kFullListSlot];
    if (!table || nIndex < 0 || nIndex >= kFullListSize)
        return 0;
    return table[nIndex].nStringId;
}

int FindMainCaptionIndex(int nCode)
{
    const CaptionEntry* table = g_apCaptionTables[kFullListSlot];
    for (int i = 0; table && i < kFullListSize; ++i) {
        // Code 51 stands at indexes 12 and 17; the search returns 12.
        if (table[i].nCode == nCode)
            return i;
    }
    return 0;
}
