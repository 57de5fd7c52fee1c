#pragma once
// What a measured variable's code means for the current instrument
// (g_pInstrument): its full scale, unit, short caption and two-character
// protocol id, and the translations from the instrument's own variable
// numbers. Variable codes are passed as int.
#include "instrument/ValueFormat.h"
#include "platform/CString.h"
#include "platform/Types.h"

// The single-precision square root of 3 the full scales use.
constexpr float kSqrt3 = 1.73205f;

float GetFullScale(int variableCode);
// Power-factor codes (three decimals, and inverted scales on some models).
bool IsPowerFactorCode(int variableCode);
// The harmonic codes 100 to 106, whose component is chosen separately.
bool IsHarmonicCode(int variableCode);
// Models whose phase full scales in wiring 7 are reported as such.
int ReportsPhaseFullScales();

// The twelve quantities (0..11) of the min/average/max archive.
float GetQuantityFullScale(int quantity, float ctRatio, float vtRatio);
int QuantityIndexToVariableCode(int quantity);
CString GetQuantityLabel(int quantity);
// Prefix for the value's power of 1000 (five and more divisions give "m")
// followed by the quantity's label.
CString FormatPrefixedQuantityUnit(float value, int quantity);
// Prefix from the digit at index 2 of an archive field, then the label.
CString FormatFieldQuantityUnit(CString field, int quantity);

// 10^(4 - digits of the integer part after dividing by 1000 while >= 1000),
// at least 1: 750 -> 10, 5 -> 1000, 1500 -> 1000.
int FourDigitScaleFactor(float value);
// Number of divisions by 10 while the value is >= 10.
float Log10Floor(float value);

CString GetVariableUnit(int variableCode);
// The caption of the main frame's label map; language string 61426 when the
// code has none.
CString GetVariableShortName(int variableCode);
CString GetVariableLabelWithEquals(int variableCode);
CString GetVariableLabelWithEquals2(int variableCode);
// Caption of a record variable number, blank-padded to 7 characters.
CString GetRecordVariableLabel(int recordVariable);

// Two-character id of the variable in setup commands ("00" when unknown).
const char* VariableCodeToProtocolId(int variableCode);
// Variable number of a memory-file header -> code; -1 when not listed.
int FlashVariableToVariableCode(int flashVariable);
// Record or event variable number -> code; 0 when not listed.
int RecordVariableToVariableCode(int recordVariable);

// Number read from the text, scaled by the prefix letter at `position`
// (G, M, k, m); 0 when no digit stands at or before that position.
float ParseValueWithSuffix(const char* text, int position);
// ' ', 'k', 'M', 'G', 'T' for UNIT_PREFIX 0..4; ' ' otherwise.
char PrefixLetter(int prefix);

// Shows the first 80 characters in the main frame's message bar.
void SetStatusText(CString text);
