#pragma once
// The "RAM SETUP" settings of the RAM setup dialog, the recording durations
// it shows, the write commands its send queues and the times at which the
// areas will be full. Plain functions: the dialog is a thin window on them.
#include <cstdint>
#include <vector>

#include "memory/RamPartition.h"
#include "platform/CString.h"
#include "platform/CTime.h"
#include "platform/Types.h"

class CInstrument;

constexpr const char* RAM_SETUP_SECTION = "RAM SETUP";
constexpr int RAM_MINMAX_CHECKS = 12;
constexpr int RAM_SAMPLING_FIELDS = 6;

// Control ids of the twelve min/max checks, in key order.
extern const int g_anRamMinMaxCheckIds[RAM_MINMAX_CHECKS];
extern const char* const g_apszRamMinMaxKeys[RAM_MINMAX_CHECKS];
// The per-variable keys of the HVL 2400 min/max memory, in grid order.
constexpr int RAM_MMM_ROWS = 7;
extern const char* const g_apszMmmRowKeys[RAM_MMM_ROWS];

// Sampling fields in command order: year, month, day, hour, minute, second.
enum RamSamplingField { SAMPLING_YEAR, SAMPLING_MONTH, SAMPLING_DAY, SAMPLING_HOUR, SAMPLING_MINUTE, SAMPLING_SECOND };
extern const char* const g_apszSamplingStartKeys[RAM_SAMPLING_FIELDS];
extern const char* const g_apszSamplingStopKeys[RAM_SAMPLING_FIELDS];
extern const int g_anSamplingStartIds[RAM_SAMPLING_FIELDS];
extern const int g_anSamplingStopIds[RAM_SAMPLING_FIELDS];

// Model groups of the RAM setup.
BOOL IsRamKdx9200Group(CInstrument& in);
BOOL IsRamKdx7110Group(CInstrument& in);
inline BOOL IsRamFamilyGroup(CInstrument& in) { return IsRamKdx9200Group(in) || IsRamKdx7110Group(in); }
BOOL IsIntegrationTimeModel(CInstrument& in);
BOOL IsHarmSaveTimeModel(CInstrument& in);

struct RamSetupValues {
    BOOL bEnergies = FALSE;
    BOOL bHarmonics = FALSE;
    BOOL bMinMax = FALSE;
    BOOL bSamples = FALSE;
    BOOL abMinMaxVar[RAM_MINMAX_CHECKS] = {};
    CString strMinMaxTime = "0060";
    CString strSampleTime = "0060";
    CString astrStart[RAM_SAMPLING_FIELDS] = {"96", "01", "01", "00", "00", "00"};
    CString astrStop[RAM_SAMPLING_FIELDS] = {"96", "01", "01", "00", "00", "00"};
    CString strIntegrationTime = "15";
    CString strHarmSaveTime = "15";
    int nAutoDl = 0;
    // Change flags: the send writes only the groups whose flag is set.
    BOOL bIntegrationTimeChanged = FALSE;
    BOOL bPartitionChanged = FALSE;
    BOOL bMinMaxChanged = FALSE;
    BOOL bSamplesChanged = FALSE;
    BOOL bSamplingTimesChanged = FALSE;
    BOOL bHarmSaveTimeChanged = FALSE;
};

// Settings of the dialog (section "RAM SETUP").
void LoadRamSetupValues(RamSetupValues& v);
// Every key the dialog shows; "IntegrationTime" and "HarmSaveTime" only for
// the models that have them.
void SaveRamSetupValues(const RamSetupValues& v, CInstrument& in);

int CountMinMaxChecks(const RamSetupValues& v);
// Length of "SamVars" / 2.
int CountSampleVariables();
// The HVL 2400 count of recorded min/max values, from its keys.
int CountMinMaxVariablesFromProfile(CInstrument& in);

// Minutes until the area is full, as the dialog shows them; 0 when no
// figure can be given (no variable). Exact in 64 bits.
std::uint64_t RamAreaMinutes(int area, const CRamPartition& partition, const RamSetupValues& v, CInstrument& in);
// The duration text: "---" for 0; beyond the largest 32-bit count of
// minutes the text shows that largest count.
CString RamDurationText(std::uint64_t minutes);

// Two-character register codes of the ticked min/max checks.
CString MinMaxVariableCodes(const RamSetupValues& v);
// The HVL 2400 min/max variables from its keys: 152 characters from
// release 1.11 on, 120 before.
CString Hvl2400MinMaxVariables(CInstrument& in);
// Protocol ids of the "SamVars" text for the write.
CString SampledVariableIds(const CString& samVars, CInstrument& in);

struct RamSetupStep {
    int command;       // slot whose default text gets the parameter
    CString parameter; // appended to the slot's default text
    int captionCommand; // whose description is the step's caption
};
// The steps of the send, in queue order (before the HVL 2400 swap). Pads
// the times of v to their widths, as the dialog's members keep them.
std::vector<RamSetupStep> BuildRamSetupSteps(RamSetupValues& v, CInstrument& in);
// '1' characters of the min/max variables (after the second comma).
int CountMinMaxVariableOnes(const CString& parameter43);
constexpr int HVL2400_MINMAX_WARNING_LIMIT = 84;

// Times at which the ticked areas will be full, for the automatic download
// ("Energy", "MinMax", "Harmonics", "Samples" + "TimeHi"/"TimeLo"); all 0
// when "AutoDL" is 0. The figures are those the dialog shows.
void StoreFullTimes(const CRamPartition& partition, const RamSetupValues& v, CInstrument& in, const CTime& now);
