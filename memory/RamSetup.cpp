// The RAM setup's settings, durations, write commands and full times.
#include "memory/RamSetup.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "instrument/DateTimeText.h"
#include "instrument/ValueFormat.h"
#include "instrument/Variables.h"
#include "platform/Profile.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "variables/SamVars.h"
#include "state/ReportedValues.h"

// These ids, the keys below, kMinMaxCodes and abMinMaxVar share one index. A check added or moved
// in one must be added or moved in all of them.
const int g_anRamMinMaxCheckIds[RAM_MINMAX_CHECKS] = {1101, 1102, 1103, 1104, 1105, 1106,
                                                      1107, 1113, 1114, 1115, 1116, 1117};
// The texts are the stored profile keys. With a changed spelling, a saved tick would no longer be
// found and would read as 0.
const char* const g_apszRamMinMaxKeys[RAM_MINMAX_CHECKS] = {
    "Tensione", "TensioneL1", "TensioneL2", "TensioneL3", "Corrente", "CorrenteL1",
    "CorrenteL2", "CorrenteL3", "Potenza", "Potenza Apparente", "Cos Phi", "P Media"};
// Hvl2400MinMaxVariables picks rows by their index here: 1 and 4 may be sent twice, and 5 and 6
// follow the eighth flag. The order is part of the message.
const char* const g_apszMmmRowKeys[RAM_MMM_ROWS] = {"MMMI", "MMMPF", "MMMS", "MMMP", "MMMQ", "MMMPAV", "MMMIAV"};
const char* const g_apszSamplingStartKeys[RAM_SAMPLING_FIELDS] = {
    "SaYearStart", "SaMonthStart", "SaDayStart", "SaHourStart", "SaMinuteStart", "SaSecondStart"};
const char* const g_apszSamplingStopKeys[RAM_SAMPLING_FIELDS] = {
    "SaYearStop", "SaMonthStop", "SaDayStop", "SaHourStop", "SaMinuteStop", "SaSecondStop"};
// The fields run year, month, day, hour, minute, second, as in the key lists, so the ids are not
// in ascending order.
const int g_anSamplingStartIds[RAM_SAMPLING_FIELDS] = {1165, 1164, 1163, 1157, 1158, 1159};
const int g_anSamplingStopIds[RAM_SAMPLING_FIELDS] = {1168, 1167, 1166, 1160, 1161, 1162};

namespace {

const char* const kSamplingDefaults[RAM_SAMPLING_FIELDS] = {"96", "01", "01", "00", "00", "00"};
const char* const kMinMaxCodes[RAM_MINMAX_CHECKS] = {"64", "65", "66", "67", "68", "69",
                                                     "6A", "6B", "6C", "6D", "6E", "6F"};

// Negative numbers and texts that are no number become 0, so the casts to unsigned in
// RamAreaMinutes cannot wrap.
std::int64_t Number(const CString& text) { return std::max(0, std::atoi(text)); }

CString Padded(CString text, int width)
{
    PadLeftWithZeros(text, width);
    return text;
}

CString Key(const char* key, const char* defaultValue)
{
    return GetInstrumentString(RAM_SETUP_SECTION, key, defaultValue);
}

int CountOnes(const CString& text, int limit, int weight)
{
    int count = 0;
    // Characters past the limit are ignored and a shorter text simply ends early: "110100" with
    // weight 2 gives 6.
    for (int i = 0; i < text.GetLength() && i < limit; ++i)
        if (text[i] == '1')
            count += weight;
    return count;
}

// Variable codes of the sampled-variable positions 0..34 of the models
// that number their samples by position.
int SamplePositionCode(int position)
{
    // Positions 0 to 26 are their own code, the rest go through this list: position 31 is entry 4,
    // code 48. Anything else gives -1, which the caller skips.
    static const int kHigh[] = {31, 32, 33, 34, 48, 49, 50, 35};
    if (position >= 0 && position <= 26)
        return position;
    if (position >= 27 && position <= 34)
        return kHigh[position - 27];
    return -1;
}

bool SamplePositionAllowed(int position, int wiringMode)
{
    auto in = [position](std::initializer_list<int> list) {
        return std::find(list.begin(), list.end(), position) != list.end();
    };
    // Modes 7 and 1 list what is allowed, mode 6 what is forbidden, so an entry added to a list
    // has the opposite effect there. Position 8 passes in modes 7 and 6 but not in mode 1.
    switch (wiringMode) {
    case 7:
        return in({1, 8, 12, 16, 20, 24, 27, 28, 31, 34});
    case 6:
        return !in({3, 5, 6, 10, 14, 18, 22, 26, 30, 33});
    case 1:
        return in({0, 4, 5, 6, 7, 11, 15, 19, 23, 27, 34});
    default:
        // The sampled-variables dialog forbids nothing under the other modes.
        return true;
    }
}

} // namespace

BOOL IsRamKdx9200Group(CInstrument& in) { return in.IsKdx9201OrKdx9200Rel500() || in.IsKdx9300(); }
BOOL IsRamKdx7110Group(CInstrument& in) { return in.IsKdx7110() || in.IsKdx7300OrKdx7140S(); }
BOOL IsIntegrationTimeModel(CInstrument& in) { return in.IsHvl7100Kdx7110OrKdx9200Fam(); }
BOOL IsHarmSaveTimeModel(CInstrument& in) { return in.IsKdx9200FamNoVRel530OrKdx7110Fam(); }

void LoadRamSetupValues(RamSetupValues& v)
{
    // Any non-zero value becomes exactly TRUE, which CountMinMaxChecks depends on because it
    // compares with TRUE.
    for (int i = 0; i < RAM_MINMAX_CHECKS; ++i)
        v.abMinMaxVar[i] = GetInstrumentInt(RAM_SETUP_SECTION, g_apszRamMinMaxKeys[i], 0) ? TRUE : FALSE;
    v.strMinMaxTime = Key("Min/Max Time", "0060");
    v.bEnergies = GetInstrumentInt(RAM_SETUP_SECTION, "Energies", 0) ? TRUE : FALSE;
    v.bHarmonics = GetInstrumentInt(RAM_SETUP_SECTION, "Armoniche", 0) ? TRUE : FALSE;
    v.bMinMax = GetInstrumentInt(RAM_SETUP_SECTION, "Min Max", 0) ? TRUE : FALSE;
    v.bSamples = GetInstrumentInt(RAM_SETUP_SECTION, "Samples", 0) ? TRUE : FALSE;
    v.strSampleTime = Key("SaTime", "0060");
    for (int f = 0; f < RAM_SAMPLING_FIELDS; ++f) {
        v.astrStart[f] = Key(g_apszSamplingStartKeys[f], kSamplingDefaults[f]);
        v.astrStop[f] = Key(g_apszSamplingStopKeys[f], kSamplingDefaults[f]);
    }
    // Read with GetProfileInt, unlike the other settings here, which go through the instrument
    // functions.
    v.nAutoDl = GetProfileInt(RAM_SETUP_SECTION, "AutoDL", 0);
    v.strIntegrationTime = Key("IntegrationTime", "15");
    v.strHarmSaveTime = Key("HarmSaveTime", "15");
}

void SaveRamSetupValues(const RamSetupValues& v, CInstrument& in)
{
    CProfileBatch ini;
    for (int i = 0; i < RAM_MINMAX_CHECKS; ++i)
        ini.WriteInt(RAM_SETUP_SECTION, g_apszRamMinMaxKeys[i], v.abMinMaxVar[i] ? 1 : 0);
    ini.WriteString(RAM_SETUP_SECTION, "Min/Max Time", v.strMinMaxTime);
    ini.WriteInt(RAM_SETUP_SECTION, "Energies", v.bEnergies ? 1 : 0);
    ini.WriteInt(RAM_SETUP_SECTION, "Armoniche", v.bHarmonics ? 1 : 0);
    ini.WriteInt(RAM_SETUP_SECTION, "Min Max", v.bMinMax ? 1 : 0);
    ini.WriteInt(RAM_SETUP_SECTION, "Samples", v.bSamples ? 1 : 0);
    ini.WriteString(RAM_SETUP_SECTION, "SaTime", v.strSampleTime);
    for (int f = 0; f < RAM_SAMPLING_FIELDS; ++f) {
        ini.WriteString(RAM_SETUP_SECTION, g_apszSamplingStartKeys[f], v.astrStart[f]);
        ini.WriteString(RAM_SETUP_SECTION, g_apszSamplingStopKeys[f], v.astrStop[f]);
    }
    ini.WriteInt(RAM_SETUP_SECTION, "AutoDL", v.nAutoDl);
    // The two times are written for the models that have them; for others the stored value stays
    // as it was.
    if (IsIntegrationTimeModel(in))
        ini.WriteString(RAM_SETUP_SECTION, "IntegrationTime", v.strIntegrationTime);
    if (IsHarmSaveTimeModel(in))
        ini.WriteString(RAM_SETUP_SECTION, "HarmSaveTime", v.strHarmSaveTime);
    ini.Commit();
    // What is sent is the connected instrument's recording setup from now on.
    for (const char* key : g_apszRamMinMaxKeys)
        NoteInstrumentKey(RAM_SETUP_SECTION, key);
    // The two model-dependent times are noted for every model, even when they were not written
    // above. AutoDL is not among the noted keys, in line with how it is loaded.
    for (const char* key : {"Min/Max Time", "Energies", "Armoniche", "Min Max", "Samples", "SaTime", "IntegrationTime",
                            "HarmSaveTime"})
        NoteInstrumentKey(RAM_SETUP_SECTION, key);
    for (int f = 0; f < RAM_SAMPLING_FIELDS; ++f) {
        NoteInstrumentKey(RAM_SETUP_SECTION, g_apszSamplingStartKeys[f]);
        NoteInstrumentKey(RAM_SETUP_SECTION, g_apszSamplingStopKeys[f]);
    }
}

int CountMinMaxChecks(const RamSetupValues& v)
{
    return static_cast<int>(std::count(std::begin(v.abMinMaxVar), std::end(v.abMinMaxVar), TRUE));
}

// Each variable takes two characters of the stored text, so "0108" counts as 2. A single character
// left over is dropped by the division.
int CountSampleVariables() { return Key("SamVars", "").GetLength() / 2; }

int CountMinMaxVariablesFromProfile(CInstrument& in)
{
    // Power-factor and reactive rows count twice except before release 1.11, to match the rows
    // that Hvl2400MinMaxVariables sends twice. Two ones in MMMQ count 4, or 2 on the older
    // releases.
    const int pairWeight = in.IsHvl2400BeforeRel111() ? 1 : 2;
    int count = CountOnes(Key("MMMVar", ""), 8, 1);
    for (const char* key : g_apszMmmRowKeys) {
        const CString name(key);
        const int weight = (name == "MMMPF" || name == "MMMQ") ? pairWeight : 1;
        count += CountOnes(Key(key, ""), 12, weight);
        if (in.m_nPhaseMapMode == 2)
            count += CountOnes(Key(name + "_3PH", ""), 4, weight);
    }
    return count;
}

// Each area's time is its size in bytes times the recording interval, divided by a figure that
// depends on area and model. The product is formed first, in 64 bits, because dividing first would
// lose the remainder. The result is rounded down to whole minutes, and an area of 0 k gives 0.
// CopyRow must have filled the partition's sizes before this is called.
std::uint64_t RamAreaMinutes(int area, const CRamPartition& partition, const RamSetupValues& v, CInstrument& in)
{
    const std::uint64_t k = static_cast<std::uint64_t>(std::max(0, partition.AreaK(area)));
    switch (area) {
    case RAM_AREA_ENERGIES: {
        const std::uint64_t it = static_cast<std::uint64_t>(Number(v.strIntegrationTime));
        // With 472 k and an interval of 15, 472 * 1024 * 15 / 30 gives 241664 minutes.
        if (IsRamKdx9200Group(in))
            return k * 1024 * it / 30;
        if (IsRamKdx7110Group(in))
            return k * 1024 * it / 24;
        if (in.IsHvl7100()) {
            // Six or eight counters change the divisor 3 * n + 6: with eight it is 30, or 18 when
            // the instrument is monodirectional. Any other count keeps n = 2 and the divisor 12.
            int n = 2;
            if (in.m_nCounterCount == 6 || in.m_nCounterCount == 8)
                n = in.IsMonodirectional() ? 4 : in.m_nCounterCount;
            return k * 1024 * it / static_cast<std::uint64_t>(3 * n + 6);
        }
        // The remaining models have a fixed interval of 15 here, whatever strIntegrationTime
        // holds: 46 k give 64232 minutes.
        return k * 1024 * 15 / 11;
    }
    case RAM_AREA_MINMAX: {
        if (in.IsHvl2400()) {
            const int c = CountMinMaxVariablesFromProfile(in);
            if (c == 0)
                return 0;
            const std::uint64_t t = static_cast<std::uint64_t>(Number(Key("MMMTime", "1")));
            return k * 1024 * t / static_cast<std::uint64_t>(18 * c + 14);
        }
        const int c = CountMinMaxChecks(v);
        // With no check ticked the divisor 4 * c would be 0. In the HVL 2400 and samples formulas
        // the divisor stays above 0, and the same test there makes no variables mean no time. For
        // 126 k, interval 60 and all 12 checks the result is 161280 minutes.
        if (c == 0)
            return 0;
        return k * 1024 * static_cast<std::uint64_t>(Number(v.strMinMaxTime)) / static_cast<std::uint64_t>(4 * c);
    }
    case RAM_AREA_HARMONICS: {
        // Models without a save time of their own count with 15: 120 k then give 120 * 15 * 1024 /
        // 330, which is 5585 minutes.
        const std::uint64_t ht = IsHarmSaveTimeModel(in) ? static_cast<std::uint64_t>(Number(v.strHarmSaveTime)) : 15;
        return k * ht * 1024 / 330;
    }
    case RAM_AREA_SAMPLES: {
        const int c = CountSampleVariables();
        if (c == 0)
            return 0;
        // One variable, 126 k and an interval of 60 give 126 * 1024 * 60 / 480 = 16128 minutes.
        return k * 1024 * static_cast<std::uint64_t>(Number(v.strSampleTime)) / static_cast<std::uint64_t>((c + 3) * 120);
    }
    default:
        return 0;
    }
}

CString RamDurationText(std::uint64_t minutes)
{
    // The value is limited before it is narrowed: 4294967296 minutes would otherwise turn into 0.
    const std::uint64_t most = std::numeric_limits<unsigned int>::max();
    return FormatMinutesAsDuration(static_cast<unsigned int>(std::min(minutes, most)));
}

CString MinMaxVariableCodes(const RamSetupValues& v)
{
    CString text;
    // The codes are joined in index order without a separator: checks 0 and 8 give "646C".
    for (int i = 0; i < RAM_MINMAX_CHECKS; ++i)
        if (v.abMinMaxVar[i])
            text += kMinMaxCodes[i];
    return text;
}

// Builds one text of fixed layout: seven flags, five rows of 16 characters, the eighth flag, then
// two more rows. That makes 120 characters before release 1.11 and 152 from then on, as long as no
// stored text is wider than its field. Short texts are filled with zeros on the left.
CString Hvl2400MinMaxVariables(CInstrument& in)
{
    const CString flags = Padded(Key("MMMVar", "00000000"), 8);
    auto main = [](const char* key) { return Padded(Key(key, "000000000000"), 12); };
    auto phase = [&in](const char* key) {
        // Other phase modes send four zeros instead of leaving the part out, so everything behind
        // it keeps its place.
        return in.m_nPhaseMapMode == 2 ? Padded(Key((CString(key) + "_3PH"), "0000"), 4) : CString("0000");
    };
    const bool before111 = in.IsHvl2400BeforeRel111();
    CString text = flags.Left(7);
    for (int r = 0; r < 5; ++r) {
        const char* key = g_apszMmmRowKeys[r];
        const CString pair = phase(key) + main(key);
        text += pair;
        // From release 1.11 the power-factor and reactive-power rows go twice.
        if (!before111 && (r == 1 || r == 4))
            text += pair;
    }
    text += flags.Mid(7, 1);
    for (int r = 5; r < RAM_MMM_ROWS; ++r) {
        const char* key = g_apszMmmRowKeys[r];
        // The last two rows also change their inner order with release 1.11: older releases take
        // the 12 main flags first, newer ones the 4 phase flags.
        text += before111 ? main(key) + phase(key) : phase(key) + main(key);
    }
    return text;
}

CString SampledVariableIds(const CString& samVars, CInstrument& in)
{
    CString ids;
    // For this group the decoded numbers are variable codes already. For the other models they are
    // positions, to be checked against the wiring mode and then translated: position 31 in mode 7
    // is allowed and becomes code 48.
    const bool byCode = IsRamFamilyGroup(in);
    for (int code : DecodeSamVars(samVars)) {
        if (code < 0)
            continue;
        if (!byCode) {
            // A position the wiring mode does not measure sends nothing.
            if (!SamplePositionAllowed(code, in.m_nWiringMode))
                continue;
            code = SamplePositionCode(code);
            if (code < 0)
                continue;
        }
        ids += VariableCodeToProtocolId(code);
    }
    return ids;
}

// Collects one step for each part of the setup that has to be written, and none for unchanged
// parts, so the list may be empty. The time texts are padded inside v itself, so a caller that
// saves v afterwards stores "05" where the user typed "5".
std::vector<RamSetupStep> BuildRamSetupSteps(RamSetupValues& v, CInstrument& in)
{
    std::vector<RamSetupStep> steps;
    const bool hvl2400 = in.IsHvl2400();
    if (IsIntegrationTimeModel(in) && v.bIntegrationTimeChanged) {
        PadLeftWithZeros(v.strIntegrationTime, 2);
        steps.push_back({CMD_W98, v.strIntegrationTime, CMD_W98});
    }
    if (v.bPartitionChanged) {
        // The order is energies, min/max, harmonics and then samples, not that of RamArea.
        // Energies with harmonics give "1,0,1", or "1,0,1,0" on the models that take the fourth
        // flag.
        CString areas = FormatC("%d,%d,%d", v.bEnergies ? 1 : 0, v.bMinMax ? 1 : 0, v.bHarmonics ? 1 : 0);
        if (in.HasRamOnKdx9200Or7110Fam() || hvl2400)
            areas += FormatC(",%d", v.bSamples ? 1 : 0);
        steps.push_back({CMD_W94, areas, CMD_W94});
    }
    // The HVL 2400 text comes from the profile rather than from v, so bMinMaxChanged does not
    // decide there: the step goes out whenever min/max is ticked.
    if (v.bMinMax && (hvl2400 || v.bMinMaxChanged)) {
        CString text;
        if (hvl2400) {
            text = "1," + Padded(Key("MMMTime", "0001"), 4) + "," + Hvl2400MinMaxVariables(in);
        } else {
            PadLeftWithZeros(v.strMinMaxTime, 4);
            // An interval of "60" with the first check alone gives "1,0060,64".
            text = "1," + v.strMinMaxTime + "," + MinMaxVariableCodes(v);
        }
        steps.push_back({CMD_W95, text, CMD_W95});
    }
    if (IsHarmSaveTimeModel(in) && v.bHarmSaveTimeChanged) {
        PadLeftWithZeros(v.strHarmSaveTime, 4);
        steps.push_back({CMD_W95_151, "2," + v.strHarmSaveTime, CMD_W95_151});
    }
    // The six start fields come first, then the six stop fields, two characters each and without
    // separators. The defaults give "960101000000" twice, 24 characters in all.
    if (v.bSamplingTimesChanged && v.bSamples) {
        CString text;
        for (CString& field : v.astrStart) {
            PadLeftWithZeros(field, 2);
            text += field;
        }
        for (CString& field : v.astrStop) {
            PadLeftWithZeros(field, 2);
            text += field;
        }
        steps.push_back({CMD_W97, text, CMD_W97});
    }
    if (v.bSamplesChanged && v.bSamples) {
        // Zeros go in front until the interval has four characters.
        while (v.strSampleTime.GetLength() < 4)
            v.strSampleTime = "0" + v.strSampleTime;
        // The first field tells which kind of number the group stores, matching the choice made in
        // SampledVariableIds.
        CString text = IsRamFamilyGroup(in) ? "3," : "2,";
        text += v.strSampleTime + "," + SampledVariableIds(Key("SamVars", ""), in);
        // A plain write, acknowledged like the others (same bytes as "W95=").
        steps.push_back({CMD_W95_159, text, CMD_W95});
    }
    return steps;
}

int CountMinMaxVariableOnes(const CString& parameter43)
{
    int commas = 0, count = 0;
    for (int i = 0; i < parameter43.GetLength(); ++i) {
        // Counting begins after the second comma, so ones in the first two fields do not count:
        // "1,0010,0110" gives 2.
        if (commas >= 2 && parameter43[i] == '1')
            ++count;
        if (parameter43[i] == ',')
            ++commas;
    }
    return count;
}

void StoreFullTimes(const CRamPartition& partition, const RamSetupValues& v, CInstrument& in, const CTime& now)
{
    static const struct {
        int area;
        const char* name;
    } kAreas[] = {{RAM_AREA_ENERGIES, "Energy"}, {RAM_AREA_MINMAX, "MinMax"}, {RAM_AREA_HARMONICS, "Harmonics"},
                  {RAM_AREA_SAMPLES, "Samples"}};
    // All four times are cleared before anything can return or skip, so an area no longer
    // recorded, or a switched-off AutoDL, leaves no old time behind.
    for (const auto& a : kAreas)
        ClearProfileTime(RAM_SETUP_SECTION, a.name);
    if (v.nAutoDl == 0)
        return;
    // Indexed by RamArea, so the order here must follow that enum and not the order of kAreas.
    const BOOL ticked[RAM_AREA_COUNT] = {v.bSamples, v.bHarmonics, v.bMinMax, v.bEnergies};
    for (const auto& a : kAreas) {
        if (!partition.IsAvailable(a.area) || !ticked[a.area])
            continue;
        if (a.area == RAM_AREA_MINMAX && CountMinMaxChecks(v) == 0)
            continue;
        // Without variables RamAreaMinutes gives 0, and the area would be stored as full at this
        // very moment.
        if (a.area == RAM_AREA_SAMPLES && CountSampleVariables() == 0)
            continue;
        const std::uint64_t minutes = RamAreaMinutes(a.area, partition, v, in);
        // The cast comes before the multiplication so that seconds are counted in 64 bits: 241664
        // minutes are 14499840 seconds, but from 35791395 minutes on a 32-bit int would overflow.
        const CTime full = now + CTimeSpan(static_cast<std::int64_t>(minutes) * 60);
        WriteProfileTime(RAM_SETUP_SECTION, a.name, &full);
    }
}
