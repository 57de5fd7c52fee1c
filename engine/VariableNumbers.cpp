// The instrument's own variable numbers (setup registers, memory records)
// to the program's variable codes.
#include "state/MainFrameState.h"
#include "state/Instrument.h"
#include "instrument/Release.h"

namespace {

constexpr int kLastNumber = 253;
// Marks the entries that depend on the connected instrument.
constexpr int kDepends = -100;

struct NumberRun {
    int nFirst;
    int nLast;
    int nFirstCode; // -1: none; kDepends: decided by the instrument
};

// Runs of numbers mapped in order onto runs of codes; numbers in no run name
// no variable.
constexpr NumberRun kRuns[] = {
    {0, 6, 0},       {7, 7, 89},      {8, 11, 7},      {12, 14, 48},    {15, 15, 59},    {16, 19, 11},
    {20, 23, 51},    {24, 27, 15},    {28, 29, 60},    {32, 35, 19},    {37, 37, 80},    {40, 43, 23},
    {44, 45, 57},    {46, 47, 55},    {48, 51, 27},    {52, 52, 31},    {54, 56, 32},    {57, 57, kDepends},
    {58, 58, 36},    {59, 59, 62},    {60, 60, 63},    {61, 61, kDepends}, {62, 63, 235}, {64, 64, kDepends},
    {65, 77, 201},   {78, 79, kDepends}, {80, 82, 217}, {83, 86, 253},  {100, 111, 110}, {112, 114, 222},
    {115, 115, 228}, {117, 118, 229}, {119, 120, 225}, {121, 127, 100}, {144, 144, 247}, {145, 145, 249},
    {146, 146, 248}, {147, 147, 250}, {148, 149, 238}, {150, 152, 241}, {153, 155, 257}, {249, 251, 231},
    {252, 252, 237}, {253, 253, 227},
};

int DependentCode(int number)
{
    CInstrument* pInstr = g_pInstrument;
    const BOOL bModel = pInstr && (pInstr->IsKdx7300OrKdx7140S() || pInstr->IsKdx9300());
    const BOOL bRelease200 = pInstr && IsReleaseAtLeast(2.0f, pInstr->m_strRelease);
    switch (number) {
    case 57:
        return (bModel && bRelease200) ? 37 : 35;
    case 61:
        return (bModel && bRelease200) ? 234 : 37;
    case 64:
        return bModel ? 200 : 37;
    case 78:
        return bRelease200 ? 214 : 215;
    case 79:
        return bRelease200 ? 215 : 216;
    default:
        return -1;
    }
}

} // namespace

int CMainFrameState::InstrumentVariableToCode(int number)
{
    // Negative numbers fail the bound as well, taken as unsigned.
    if (static_cast<unsigned>(number) > static_cast<unsigned>(kLastNumber))
        return -1;
    for (const NumberRun& run : kRuns) {
        if (number < run.nFirst || number > run.nLast)
            continue;
        if (run.nFirstCode == kDepends)
            return DependentCode(number);
        return run.nFirstCode + (number - run.nFirst);
    }
    return -1;
}
