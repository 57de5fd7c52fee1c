#pragma once
// The harmonics memory setup: harmonic numbering and the component keys,
// the instrument's setup answer, how full the memory is and how long the
// recording lasts, and the texts of the setup write. Plain functions: the
// two harmonics memory dialogs are thin windows on them.
#include "platform/CString.h"
#include "platform/Types.h"

class CInstrument;

constexpr int HARM_SLOT_COUNT = 8;
constexpr int HARM_FIRST_HARMONIC_CODE = 100; // harmonic variable k = code - 99
constexpr int HARM_LAST_HARMONIC_CODE = 105;

// The KDX 526 family from release 1.3 and the KDX 520 family from 2.1 number
// their harmonic components in the new way.
BOOL UsesNewHarmonicNumbering(CInstrument& in);
// "Memory_Memory Harm<slot>_Var<k>".
CString HarmonicComponentSection(int slot, int variable);

// A component number of the instrument's numbering becomes its harmonic
// variable (120 + k) and its component is stored for the slot; any other
// number is left alone.
void StoreHarmonicComponent(int* pVariable, int nSlot);
// The instrument number of a variable code for the setup write, upper-case
// hexadecimal, 3 digits (new numbering) or 2. A stored component outside
// the numbering's range counts as the first.
CString EncodeHarmonicVariable(int nVariableCode, int nSlot);

// Field n of the setup answer ("," + data: field 0 is empty); empty when absent.
CString HarmAnswerField(const CString& answer, int index);
// A field read as a hexadecimal or decimal number; empty or not a number reads 0.
int HarmAnswerHex(const CString& answer, int index);
int HarmAnswerDecimal(const CString& answer, int index);

// Capacity in bytes of the instrument's harmonics memory, and its block
// count (variant 2).
double HarmMemoryCapacity(CInstrument& in, int* blocks = nullptr);
// "%.2f%%" of the memory-list answer's counts.
CString HarmMemoryUseText(CInstrument& in, const CString& memoryList, bool variant2);

// One daily band, minutes from midnight.
struct HarmBand {
    bool on = false;
    int start = 0;
    int stop = 0;
};
// The estimated recording time, "------" when none can be given. bands is
// null for variant 2. units: language string 326 (day, hour, minute letters).
CString HarmRecordingTime(double capacity, int variables, const CString& interval, int recordModeItem, bool timed,
                          const HarmBand* bands, const CString& units);

// The fields of the setup write.
CString HarmVariableField(int code, int slot, bool variant2);
CString HarmRecordModeField(int recordModeItem, bool variant2);
CString HarmIntervalField(const CString& interval);
// Variant 1: 14 comma fields; bandTexts: band 1 start hour, minute, stop
// hour, minute, then band 2 the same.
CString BuildHarmSetupText1(const int codes[HARM_SLOT_COUNT], int recordModeItem, const CString& interval,
                            const CString bandTexts[8]);
// Variant 2: 24 characters of variables, then mode, interval, timed flag,
// start and stop (year, month, day, hour, minute, second).
CString BuildHarmSetupText2(const int codes[HARM_SLOT_COUNT], int recordModeItem, const CString& interval, bool timed,
                            const CString start[6], const CString stop[6]);
