#pragma once
// The "SamVars" text of [RAM SETUP]: the sampled variables, two characters
// per variable code, no separator. Codes 0-99 are two decimal digits; codes
// 100-359 carry their tens as a letter (A = 10 ... Z = 35) and their units
// as a digit (201 is "K1"), so every code keeps two characters and a text's
// length / 2 stays its count. -1 (no variable) and codes the pair cannot
// hold are "-1".
#include <vector>

#include "platform/CString.h"

CString EncodeSamVarCode(int code);
// The code of one pair; -1 for "-1" and for a pair that names no code.
int DecodeSamVarCode(const CString& pair);

CString EncodeSamVars(const std::vector<int>& codes);
// Whole pairs from the start; an odd last character is ignored.
std::vector<int> DecodeSamVars(const CString& text);
