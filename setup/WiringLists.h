#pragma once
// The wiring-mode list of the programming dialog. The instrument and the
// settings name a wiring mode by its code; the list names it by position,
// and each model family offers its own entries in its own order.
#include <vector>

#include "platform/Types.h"

class IVariableItemList;

// Fills the list with the connected instrument's entries (emptied first).
// Returns FALSE, leaving the list alone, for models without a wiring list.
BOOL FillWiringList(IVariableItemList& list);

// Wiring codes at list positions 0, 1, ... of the connected instrument's
// family; empty for the families whose positions are their codes.
std::vector<int> WiringCodesByPosition();

// Position to open the list at: storedPosition is [PROGR INSTR]
// "WiringMode"; the instrument's code replaces it where the family's table
// has the code, then the family's bounds apply. For an RZV 430 of the
// older kind the three extra entries are appended to the list (when given)
// and *pDisable is set: the list only shows the wiring.
int WiringCodeToPosition(int storedPosition, IVariableItemList* list = nullptr, BOOL* pDisable = nullptr);

// Wiring code of a list position; a position without a row is its own code.
int WiringPositionToCode(int position);
