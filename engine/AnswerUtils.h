#pragma once
// Small helpers of the answer handling.
#include "platform/Types.h"

// FALSE for "no variable" and the power factors, whose sign is meaningful;
// TRUE for every other variable code.
BOOL IsPlusSignBlanked(int variableCode);
