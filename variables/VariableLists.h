#pragma once
// Filling the variable pickers of the setup dialogs: which variables the
// connected instrument offers for a purpose, under which text, with the
// code of every item left in the combo code list.
#include "variables/VariableItemList.h"

class CInstrument;

enum VARLIST_PURPOSE : int {
    VARLIST_ANALOG_OUTPUT = 1,
    VARLIST_DIGITAL_OUTPUT = 2,
    VARLIST_PRINT_NUMERIC = 3,
    VARLIST_PRINT_GRAPHIC = 4,
    VARLIST_COUNTER_INPUT = 5,
    VARLIST_SAMPLE_VARIABLES = 7,
    VARLIST_MEMORY_COUNTERS = 9,
    VARLIST_MEMORY_SECOND_SET = 10,
    VARLIST_HARMONIC_MEMORY = 11,
    VARLIST_MEMORY_MEASURES = 12,
    VARLIST_SETPOINT = 13,
    VARLIST_MEMORY_RECORDS = 14,
};

// The recording list box (purposes 7, 9, 10, 11, 12, 14); the unused
// argument is kept for the callers' sake. On return *pVarCode holds the
// code of the current item, except for purpose 14 and an empty source.
void FillVariableComboWithNone(IVariableItemList* pList, int nUnused, int* pVarCode, int purpose);

// Caption slot of the harmonic groups offered in the wiring mode; -1 for
// none (wiring 8 to 10).
int HarmonicGroupSlot(int wiringMode, bool releaseLetterD);

// The reduced digital-output lists (IZ model, letter models with PT
// outputs) show fewer items than the code list holds; these turn a code-list
// position into an item position and back, for the wiring mode.
// The five letter models (serial letters IX/IA or KDX 472, RZV 430,
// RZV 6030, KDX 507, KDX 505); runs their tests in this order.
bool IsLetterModel(CInstrument& inst);
// Purpose 2 on the IZ model or on a letter model with PT outputs.
bool IsReducedVariableList(CInstrument& inst, int purpose);
int ReducedListPositionToItem(int position, int wiringMode, bool letterModelWithPt);
int ReducedListItemToPosition(int item, int wiringMode, bool letterModelWithPt);
