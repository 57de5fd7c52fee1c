// The memory partition calculator, the RAM setup's durations, its write
// commands and its full times, without a window.
#include <gtest/gtest.h>

#include "RamTestSupport.h"
#include "instrument/Variables.h"
#include "memory/RamPartition.h"
#include "memory/RamSetup.h"
#include "platform/LangStrings.h"
#include "state/EngineCommand.h"

using namespace ramtest;

namespace {

class RamSetupHeadless : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = g_pInstrument;
        g_pInstrument = &inst;
        ClearProfile();
        SetLangString(60035, "d ");
        SetLangString(60036, "h ");
        SetLangString(60037, "m");
    }
    void TearDown() override { g_pInstrument = saved; }

    CRamPartition Opened(int s, int h, int m, int e)
    {
        CRamPartition p;
        p.SelectTable(inst.m_strRamSize, &inst);
        p.SetAvailability(inst.HasRamOnKdx9200Or7110Fam(), inst.HasHarmonicAnalysis(),
                          inst.HasRamNotKdx500FamRzv7100Hvl7100(), inst.HasRamNotSerialIZHvq7100OrHvl2400());
        if (p.IsOverBudget(s, h, m, e))
            p.IsOverBudget(0, 0, 0, 0);
        int a[4];
        p.GetUsed(&a[0], &a[1], &a[2], &a[3]);
        p.Compute(a[0], a[1], a[2], a[3]);
        return p;
    }
    static std::vector<int> Sizes(const CRamPartition& p)
    {
        return {p.AreaK(0), p.AreaK(1), p.AreaK(2), p.AreaK(3), p.m_nTotalK};
    }

    CInstrument inst;
    CInstrument* saved = nullptr;
};

} // namespace

TEST_F(RamSetupHeadless, PartitionTablesBySizeAndModel)
{
    MakeKdx9300(inst, "2 M");
    EXPECT_EQ(Sizes(Opened(1, 1, 1, 1)), (std::vector<int> {720, 503, 526, 256, 2005}));
    // The configuration answer's spelling of the same size.
    MakeKdx9300(inst, "2 MB");
    EXPECT_EQ(Sizes(Opened(1, 1, 1, 1)), (std::vector<int> {720, 503, 526, 256, 2005}));
    MakeKdx9300(inst, "1 M");
    EXPECT_EQ(Opened(1, 1, 1, 1).m_nTotalK, 1161);

    // "32 k": one area at a time.
    MakeKdx9300(inst, "32 k");
    CRamPartition p = Opened(0, 0, 0, 0);
    EXPECT_EQ(p.m_nMaxBlocks, 1);
    EXPECT_EQ(p.SetArea(RAM_AREA_ENERGIES, 1), 1);
    EXPECT_EQ(p.Recompute(), 30);
    EXPECT_EQ(p.SetArea(RAM_AREA_MINMAX, 1), 0);
    EXPECT_EQ(p.Recompute(), 30);
    EXPECT_EQ(p.SetArea(RAM_AREA_ENERGIES, 0), 0);
    EXPECT_EQ(p.SetArea(RAM_AREA_HARMONICS, 1), 1);
    EXPECT_EQ(p.Recompute(), 24);
    MakeInstrument(inst, "HVL 7100", "XXAX00123", "3.00", "32 k");
    EXPECT_EQ(Opened(0, 0, 0, 1).m_nTotalK, 32);

    // No table: nothing can be ticked, every size 0.
    for (const char* size : {"None", "", "4 MB", "1 M"}) {
        MakeInstrument(inst, "KDX 481", "KXAL00123", "1.00", size);
        CRamPartition none = Opened(1, 1, 1, 1);
        EXPECT_EQ(none.TableIndex(), -1) << size;
        EXPECT_EQ(none.m_nSizeK, 0) << size;
        for (int a = 0; a < RAM_AREA_COUNT; ++a)
            EXPECT_EQ(none.SetArea(a, 1), 0) << size;
        EXPECT_EQ(Sizes(none), (std::vector<int> {0, 0, 0, 0, 0})) << size;
    }
}

TEST_F(RamSetupHeadless, BudgetAndAvailability)
{
    // "128 k": two areas at most; a stored third opens with no area.
    MakeInstrument(inst, "KDX 7101", "CXA100123", "4.00", "128 k");
    CRamPartition p;
    p.SelectTable("128 k", &inst);
    p.SetAvailability(1, 1, 1, 1);
    EXPECT_EQ(p.m_nMaxBlocks, 2);
    EXPECT_TRUE(p.IsOverBudget(1, 0, 1, 1));
    EXPECT_EQ(p.SetArea(RAM_AREA_SAMPLES, 0), 0);
    p.IsOverBudget(0, 0, 0, 0);
    EXPECT_EQ(p.SetArea(RAM_AREA_SAMPLES, 1), 1);
    EXPECT_EQ(p.SetArea(RAM_AREA_ENERGIES, 1), 1);
    EXPECT_EQ(p.Recompute(), 126);
    // A click over the budget is turned down and the sizes stay.
    EXPECT_EQ(p.SetArea(RAM_AREA_MINMAX, 1), 0);
    EXPECT_EQ(p.Recompute(), 126);
    EXPECT_EQ(p.AreaK(RAM_AREA_SAMPLES), 80);

    // An unavailable area never counts: all four on "512 k" is row 14.
    CRamPartition q;
    q.SelectTable("512 k", &inst);
    q.SetAvailability(1, 1, 1, 0);
    EXPECT_FALSE(q.IsOverBudget(1, 1, 1, 1));
    EXPECT_EQ(q.CurrentRow(), 14);
    EXPECT_EQ(q.Compute(1, 1, 1, 1), 256 + 114 + 126);
}

TEST_F(RamSetupHeadless, DurationsAreExactAndNeverWrap)
{
    MakeKdx9300(inst, "2 M");
    CRamPartition p = Opened(1, 1, 1, 1);
    RamSetupValues v;
    v.strIntegrationTime = "15";
    v.strHarmSaveTime = "15";
    v.strMinMaxTime = "0060";
    v.abMinMaxVar[0] = v.abMinMaxVar[4] = TRUE;
    WriteProfileString(RAM_SETUP_SECTION, "SamVars", "0102");
    EXPECT_EQ(RamAreaMinutes(RAM_AREA_ENERGIES, p, v, inst), 256u * 1024 * 15 / 30);
    EXPECT_EQ(RamAreaMinutes(RAM_AREA_MINMAX, p, v, inst), 526u * 1024 * 60 / 8);
    EXPECT_EQ(RamAreaMinutes(RAM_AREA_HARMONICS, p, v, inst), 503u * 15 * 1024 / 330);
    EXPECT_EQ(RamAreaMinutes(RAM_AREA_SAMPLES, p, v, inst), 720u * 1024 * 60 / (5 * 120));
    // No variable: no figure.
    v.abMinMaxVar[0] = v.abMinMaxVar[4] = FALSE;
    WriteProfileString(RAM_SETUP_SECTION, "SamVars", "");
    EXPECT_EQ(RamAreaMinutes(RAM_AREA_MINMAX, p, v, inst), 0u);
    EXPECT_EQ(RamAreaMinutes(RAM_AREA_SAMPLES, p, v, inst), 0u);
    EXPECT_EQ(RamDurationText(0), "---");
    EXPECT_EQ(RamDurationText(1441), "1d 1m");
    // A long time on a large memory passes 32 bits: the largest count shows.
    v.abMinMaxVar[0] = TRUE;
    v.strMinMaxTime = "9999";
    WriteProfileString(RAM_SETUP_SECTION, "SamVars", "01");
    v.strSampleTime = "9999999";
    const std::uint64_t samples = RamAreaMinutes(RAM_AREA_SAMPLES, p, v, inst);
    EXPECT_EQ(samples, 720ull * 1024 * 9999999 / (4 * 120));
    EXPECT_GT(samples, 0xFFFFFFFFull);
    EXPECT_EQ(RamDurationText(samples), RamDurationText(0xFFFFFFFFull));
    EXPECT_EQ(RamDurationText(0xFFFFFFFFull), "2982616d 4h 15m");
}

TEST_F(RamSetupHeadless, SendTextsOfAKdx9300)
{
    MakeKdx9300(inst, "2 M");
    WriteProfileString(RAM_SETUP_SECTION, "SamVars", "0102");
    RamSetupValues v;
    v.bEnergies = v.bHarmonics = v.bMinMax = v.bSamples = TRUE;
    v.abMinMaxVar[0] = v.abMinMaxVar[4] = TRUE; // "Tensione", "Corrente"
    v.strSampleTime = "60";
    const CString start[] = {"24", "06", "01", "08", "00", "00"};
    const CString stop[] = {"24", "06", "30", "18", "30", "0"};
    for (int f = 0; f < RAM_SAMPLING_FIELDS; ++f) {
        v.astrStart[f] = start[f];
        v.astrStop[f] = stop[f];
    }
    v.bIntegrationTimeChanged = v.bPartitionChanged = v.bMinMaxChanged = v.bSamplesChanged = TRUE;
    v.bSamplingTimesChanged = v.bHarmSaveTimeChanged = TRUE;
    std::vector<RamSetupStep> steps = BuildRamSetupSteps(v, inst);
    std::vector<std::pair<int, std::string>> got;
    for (const RamSetupStep& s : steps)
        got.push_back({s.command, s.parameter.str()});
    const std::vector<std::pair<int, std::string>> expected = {
        {CMD_W98, "15"}, {CMD_W94, "1,1,1,1"}, {CMD_W95, "1,0060,6468"}, {CMD_W95_151, "2,0015"},
        {CMD_W97, "240601080000240630183000"}, {CMD_W95_159, "3,0060,0102"}};
    EXPECT_EQ(got, expected);
    // The sampled variables go out as a plain write under the caption of 43.
    EXPECT_EQ(steps.back().captionCommand, CMD_W95);
    EXPECT_EQ(v.strSampleTime, "0060");

    // Only the integration time changed.
    RamSetupValues only;
    only.bEnergies = only.bMinMax = TRUE;
    only.bIntegrationTimeChanged = TRUE;
    steps = BuildRamSetupSteps(only, inst);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].parameter, "15");
    // Min/max with no variable ends with the comma; a long time keeps four characters.
    only.bMinMaxChanged = TRUE;
    only.bIntegrationTimeChanged = FALSE;
    EXPECT_EQ(BuildRamSetupSteps(only, inst).at(0).parameter, "1,0060,");
    only.strMinMaxTime = "123456";
    EXPECT_EQ(BuildRamSetupSteps(only, inst).at(0).parameter, "1,1234,");

    // Code 201 of a KDX 9300 release 2.00 goes out as id 41.
    EXPECT_EQ(SampledVariableIds("K1", inst), "41");
}

TEST_F(RamSetupHeadless, SampledPositionsOfOlderModels)
{
    MakeInstrument(inst, "KDX 9200", "XXA500123", "4.90", "512 k");
    RamSetupValues v;
    v.bSamples = TRUE;
    v.bSamplesChanged = TRUE;
    // Position 27 stands for code 31; 35 and beyond stand for nothing.
    WriteProfileString(RAM_SETUP_SECTION, "SamVars", "002735");
    inst.m_nWiringMode = 0;
    const CString id0 = VariableCodeToProtocolId(0), id31 = VariableCodeToProtocolId(31);
    EXPECT_EQ(BuildRamSetupSteps(v, inst).at(0).parameter, "2,0060," + id0 + id31);
    // Under wiring mode 7 position 0 is not measured: it sends nothing.
    inst.m_nWiringMode = 7;
    EXPECT_EQ(SampledVariableIds("0027", inst), id31);
    WriteProfileString(RAM_SETUP_SECTION, "SamVars", "");
    EXPECT_EQ(BuildRamSetupSteps(v, inst).at(0).parameter, "2,0060,");
}

TEST_F(RamSetupHeadless, Hvl2400MinMaxText)
{
    MakeInstrument(inst, "HVL 2400", "XXAX00123", "1.11", "2 M");
    inst.m_nPhaseMapMode = 2;
    WriteProfileString(RAM_SETUP_SECTION, "MMMVar", "10000001");
    WriteProfileString(RAM_SETUP_SECTION, "MMMPF", "111111111111");
    WriteProfileString(RAM_SETUP_SECTION, "MMMPF_3PH", "1000");
    WriteProfileString(RAM_SETUP_SECTION, "MMMTime", "5");
    CString text = Hvl2400MinMaxVariables(inst);
    ASSERT_EQ(text.GetLength(), 152);
    EXPECT_EQ(text.Mid(0, 7), "1000000");
    // "MMMI" then "MMMPF" twice, phase part first.
    EXPECT_EQ(text.Mid(7, 16), "0000000000000000");
    EXPECT_EQ(text.Mid(23, 32), "10001111111111111000111111111111");
    EXPECT_EQ(text.Mid(119, 1), "1");
    inst.m_strRelease = "1.10";
    text = Hvl2400MinMaxVariables(inst);
    EXPECT_EQ(text.GetLength(), 120);
    EXPECT_EQ(text.Mid(23, 16), "1000111111111111");
    // The job's first step carries it; the areas go second.
    RamSetupValues v;
    v.bMinMax = TRUE;
    v.bPartitionChanged = TRUE;
    std::vector<RamSetupStep> steps = BuildRamSetupSteps(v, inst);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].parameter, "0,1,0,0");
    EXPECT_EQ(steps[1].parameter.Left(7), "1,0005,");
    // Before 1.11: one flag, twelve power factors, one three-phase flag, the eighth flag.
    EXPECT_EQ(CountMinMaxVariableOnes(steps[1].parameter), 1 + 12 + 1 + 1);
}

TEST_F(RamSetupHeadless, FullTimesWithPythonReadBack)
{
    MakeKdx9300(inst, "2 M");
    CRamPartition p = Opened(1, 1, 1, 1);
    RamSetupValues v;
    v.bEnergies = v.bHarmonics = v.bMinMax = v.bSamples = TRUE;
    const CTime now(1717228800); // 2024-06-01 08:00:00 UTC
    // AutoDL 0: the eight keys are 0.
    StoreFullTimes(p, v, inst, now);
    IniMap ini = ReadIniWithPython();
    for (const char* name : {"Energy", "MinMax", "Harmonics", "Samples"}) {
        EXPECT_EQ(IniKey(ini, RAM_SETUP_SECTION, std::string(name) + "TimeHi"), "0") << name;
        EXPECT_EQ(IniKey(ini, RAM_SETUP_SECTION, std::string(name) + "TimeLo"), "0") << name;
    }
    // AutoDL 1: energies full 131,072 minutes from now (256 k at 15 minutes).
    v.nAutoDl = 1;
    StoreFullTimes(p, v, inst, now);
    ini = ReadIniWithPython();
    const long long hi = std::stoll(IniKey(ini, RAM_SETUP_SECTION, "EnergyTimeHi"));
    const long long lo = std::stoll(IniKey(ini, RAM_SETUP_SECTION, "EnergyTimeLo"));
    EXPECT_EQ((hi << 16) + lo, 1717228800LL + 131072LL * 60);
    // No min/max variable and no sampled variable: those stay 0.
    EXPECT_EQ(IniKey(ini, RAM_SETUP_SECTION, "MinMaxTimeHi"), "0");
    EXPECT_EQ(IniKey(ini, RAM_SETUP_SECTION, "SamplesTimeHi"), "0");
    EXPECT_NE(IniKey(ini, RAM_SETUP_SECTION, "HarmonicsTimeHi"), "0");
}
