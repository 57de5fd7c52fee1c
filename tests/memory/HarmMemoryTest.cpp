// The harmonics memory setup: numbering, component keys, the answer, the
// recording-time estimate and the setup texts, without a window.
#include <gtest/gtest.h>

#include "RamTestSupport.h"
#include "instrument/Variables.h"
#include "memory/HarmMemory.h"

using namespace ramtest;

namespace {

// Checks the harmonics memory functions directly, with a local instrument standing in for the
// global one. Model and release decide the harmonic numbering, so a test selects the old or new
// one before it encodes anything. Components travel through the settings profile: they are written
// under a slot and group, and the encoder and the setup texts read them back from there. SetUp
// clears the profile, so no component carries over from an earlier test.
class HarmMemoryHeadless : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = g_pInstrument;
        g_pInstrument = &inst;
        ClearProfile();
        OldNumbering();
    }
    // The fixture's instrument is destroyed after the test, so the global pointer must not keep
    // pointing at it.
    void TearDown() override { g_pInstrument = saved; }
    void OldNumbering() { MakeInstrument(inst, "KDX 520", "KXA100123", "2.00", "None"); }
    void NewNumbering() { MakeInstrument(inst, "KDX 526", "KXA100123", "1.30", "None"); }

    CInstrument inst;
    CInstrument* saved = nullptr;
};

} // namespace

TEST_F(HarmMemoryHeadless, NumberingByModelAndRelease)
{
    // The release that switches the numbering depends on the model: KDX 526 changes between 1.20
    // and 1.30, KDX 520 between 2.00 and 2.10, while KDX 9300 is still on the old one at 5.00.
    const struct {
        const char* model;
        const char* release;
        bool fresh;
    } cases[] = {
        {"KDX 526", "1.20", false}, {"KDX 526", "1.30", true}, {"KDX 481", "1.30", true},
        {"KDX 520", "2.00", false}, {"KDX 520", "2.10", true}, {"KDX 7160", "2.10", true}, {"KDX 9300", "5.00", false},
    };
    for (const auto& c : cases) {
        MakeInstrument(inst, c.model, "KXA100123", c.release, "None");
        EXPECT_EQ(UsesNewHarmonicNumbering(inst) != 0, c.fresh) << c.model << " " << c.release;
    }
}

TEST_F(HarmMemoryHeadless, ComponentsStoredAndEncoded)
{
    // Under the old numbering the second group starts at 95 (hex 5F), so 100 is its component 5.
    // The call stores that 5 for slot 3 and replaces the number with 122, the code for group 2.
    int v = 100;
    StoreHarmonicComponent(&v, 3);
    EXPECT_EQ(v, 122);
    v = 250; // past the last group
    StoreHarmonicComponent(&v, 3);
    EXPECT_EQ(v, 250);
    IniMap ini = ReadIniWithPython();
    EXPECT_EQ(IniKey(ini, "Memory_Memory Harm3_Var2", "Component"), "5");
    // The rejected 250 must not have left an entry of its own.
    EXPECT_EQ(ini.size(), 1u);

    WriteProfileInt(HarmonicComponentSection(3, 2), "Component", 5);
    // The group's start plus the stored component, in hex: 5F + 5 = 64.
    EXPECT_EQ(EncodeHarmonicVariable(101, 3), "64");
    // A component outside 0-30 counts as 0.
    WriteProfileInt(HarmonicComponentSection(3, 2), "Component", 40);
    EXPECT_EQ(EncodeHarmonicVariable(101, 3), "5F");
    WriteProfileInt(HarmonicComponentSection(3, 2), "Component", -3);
    EXPECT_EQ(EncodeHarmonicVariable(101, 3), "5F");
    EXPECT_EQ(EncodeHarmonicVariable(7, 1), "07");

    NewNumbering();
    ClearProfile();
    v = 257;
    StoreHarmonicComponent(&v, 1);
    EXPECT_EQ(v, 121);
    v = 307; // belongs to no component
    StoreHarmonicComponent(&v, 2);
    EXPECT_EQ(v, 307);
    // The default of -1 tells a stored 0 from a missing entry: 257 is component 0 of the first
    // group and is stored, while 307 is refused and writes nothing.
    EXPECT_EQ(GetProfileInt("Memory_Memory Harm1_Var1", "Component", -1), 0);
    EXPECT_EQ(GetProfileInt("Memory_Memory Harm2_Var1", "Component", -1), -1);
    WriteProfileInt(HarmonicComponentSection(3, 2), "Component", 5);
    // The new numbering starts the second group at hex 134, so component 5 gives 139. A stored 50
    // is out of range and falls back to 134.
    EXPECT_EQ(EncodeHarmonicVariable(101, 3), "139");
    WriteProfileInt(HarmonicComponentSection(3, 2), "Component", 50);
    EXPECT_EQ(EncodeHarmonicVariable(101, 3), "134");
    // Nothing is stored for slot 8, so the first group's start comes out.
    EXPECT_EQ(EncodeHarmonicVariable(100, 8), "101");
}

TEST_F(HarmMemoryHeadless, AnswerFields)
{
    // The leading comma makes field 0 empty, so the first variable is field 1 and the last band
    // time field 14. Asking for a field past the end gives an empty text.
    const CString answer = ",01,43,FF,,x,FF,FF,FF,1,15,0800,1800,0000,0000";
    EXPECT_EQ(HarmAnswerField(answer, 0), "");
    EXPECT_EQ(HarmAnswerHex(answer, 2), 0x43);
    EXPECT_EQ(HarmAnswerHex(answer, 3), 0xFF);
    // Empty or not a number reads 0.
    EXPECT_EQ(HarmAnswerHex(answer, 4), 0);
    EXPECT_EQ(HarmAnswerHex(answer, 5), 0);
    EXPECT_EQ(HarmAnswerDecimal(answer, 9), 1);
    EXPECT_EQ(HarmAnswerField(answer, 14), "0000");
    EXPECT_EQ(HarmAnswerField(answer, 15), "");
}

TEST_F(HarmMemoryHeadless, RecordingTimeCases)
{
    const CString units = "dhms";
    // Times are minutes since midnight, and the second band is off unless asked for. The vector
    // returned lives until the end of the calling statement, so its data() stays valid during the
    // call.
    auto bands = [](int s1, int e1, bool on2 = false, int s2 = 0, int e2 = 0) {
        std::vector<HarmBand> b(2);
        b[0] = {true, s1, e1};
        b[1] = {on2, s2, e2};
        return b;
    };
    const HarmBand off[2];
    // With no band on, recording runs all day: 121568 / 10 gives 12156 whole records, and at 15
    // minutes each that is 182340 minutes.
    EXPECT_EQ(HarmRecordingTime(121568, 1, "15", 0, false, off, units), "126d 15h 0m");
    // The band records 600 minutes a day, so 182340 / 600 = 303.9 days, and 0.9 of a day is 21h
    // 36m.
    EXPECT_EQ(HarmRecordingTime(121568, 1, "15", 0, false, bands(480, 1080).data(), units), "303d 21h 36m");
    EXPECT_EQ(HarmRecordingTime(121568, 1, "15", 0, false, bands(480, 720, true, 840, 1080).data(), units),
              "379d 21h 0m");
    // A 30-minute band is too short for one 60-minute interval.
    EXPECT_EQ(HarmRecordingTime(121568, 1, "60", 0, false, bands(480, 510).data(), units), "------");
    // Nested and overlapping bands count once; equal starts count twice.
    EXPECT_EQ(HarmRecordingTime(121568, 1, "15", 0, false, bands(480, 1080, true, 600, 700).data(), units),
              "303d 21h 36m");
    EXPECT_EQ(HarmRecordingTime(121568, 1, "15", 0, false, bands(480, 780, true, 600, 1080).data(), units),
              "303d 21h 36m");
    // Counted twice, the band makes 1200 minutes a day: 182340 / 1200 = 151.95 days.
    EXPECT_EQ(HarmRecordingTime(121568, 1, "15", 0, false, bands(480, 1080, true, 480, 1080).data(), units),
              "151d 22h 48m");
    // A band that ends before it starts, no variable, mode item 2, DMD, timed, no interval.
    EXPECT_EQ(HarmRecordingTime(121568, 1, "15", 0, false, bands(600, 480, true, 0, 60).data(), units), "------");
    EXPECT_EQ(HarmRecordingTime(121568, 0, "15", 0, false, off, units), "------");
    EXPECT_EQ(HarmRecordingTime(121568, 1, "15", 2, false, off, units), "------");
    EXPECT_EQ(HarmRecordingTime(121568, 1, "DMD", 0, false, off, units), "------");
    EXPECT_EQ(HarmRecordingTime(121568, 1, "15", 0, true, nullptr, units), "------");
    EXPECT_EQ(HarmRecordingTime(121568, 1, "", 0, false, off, units), "------");
    EXPECT_EQ(HarmRecordingTime(121568, 1, "abc", 0, false, off, units), "------");
    // Days 0 and hours 0 are left out.
    EXPECT_EQ(HarmRecordingTime(1000, 8, "1", 0, false, off, units), "19m");
}

TEST_F(HarmMemoryHeadless, SetupTexts)
{
    const CString id1 = VariableCodeToProtocolId(1);
    // The expected texts below spell this id out, so a changed variable table stops the test here.
    ASSERT_EQ(id1, "01");
    WriteProfileInt(HarmonicComponentSection(2, 1), "Component", 3);
    int codes[HARM_SLOT_COUNT] = {1, 100, -1, -1, -1, -1, -1, -1};
    const CString bands[8] = {"08", "00", "18", "00", "00", "00", "00", "00"};
    // Slot 2 is the old first group, hex 40, plus component 3. Record mode item 0 is sent as 01,
    // and unused slots as FF.
    EXPECT_EQ(BuildHarmSetupText1(codes, 0, "15", bands), "01,43,FF,FF,FF,FF,FF,FF,01,15,0800,1800,0000,0000");
    // 106 has no harmonic variable behind it: no variable, the fields stay whole.
    codes[7] = 106;
    EXPECT_EQ(BuildHarmSetupText1(codes, 1, "DMD", bands), "01,43,FF,FF,FF,FF,FF,FF,02,61,0800,1800,0000,0000");
    int none[HARM_SLOT_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // With no mode selected the field is 00, and an empty interval leaves its field empty but
    // keeps the commas, so later fields hold their positions.
    EXPECT_EQ(BuildHarmSetupText1(none, -1, "", bands), "FF,FF,FF,FF,FF,FF,FF,FF,00,,0800,1800,0000,0000");

    NewNumbering();
    codes[7] = 106;
    const CString start[6] = {"24", "06", "01", "08", "00", "00"};
    const CString stop[6] = {"24", "06", "30", "18", "30", "00"};
    // This form packs eight three-digit ids without separators. The component stored earlier still
    // applies, now on the new base: 101 + 3 = 104 in hex.
    EXPECT_EQ(BuildHarmSetupText2(codes, 0, "DMD", true, start, stop),
              "0011040FF0FF0FF0FF0FF0FF,1,61,1,240601080000,240630183000");
    // Only the exact text DMD becomes 61; lower case passes through unchanged. Mode item 2 is sent
    // as 0.
    EXPECT_EQ(BuildHarmSetupText2(none, 2, "dmd", false, start, stop),
              "0FF0FF0FF0FF0FF0FF0FF0FF,0,dmd,0,240601080000,240630183000");
}

TEST_F(HarmMemoryHeadless, MemoryUse)
{
    // The default capacity: characters 4-9 of the list.
    MakeInstrument(inst, "KDX 520", "KXA100123", "1.00", "None");
    // Counting from 0, characters 4-9 are 001DAE, or 7598, which is one sixteenth of 121568.
    EXPECT_EQ(HarmMemoryUseText(inst, "0000001DAE000000000000", false), "6.25%");
    // KDX 520 from 2.0 adds the last four characters.
    MakeInstrument(inst, "KDX 520", "KXA100123", "2.00", "None");
    // The last four characters, 1DAE, add another 7598 and double the share.
    EXPECT_EQ(HarmMemoryUseText(inst, "0000001DAE0000000000001DAE", false), "12.50%");
    // KDX 526 large memory, variant 2: N x 524 + 62200.
    MakeInstrument(inst, "KDX 526", "KXAL00123", "1.30", "None");
    int blocks = 0;
    // 3976 blocks of 524 bytes make 2083424.
    EXPECT_EQ(HarmMemoryCapacity(inst, &blocks), 2083424);
    EXPECT_EQ(blocks, 3976);
    // An all-zero list gives plain zero; the fixed 62200 alone would show as 2.99%.
    EXPECT_EQ(HarmMemoryUseText(inst, "0000000000000000000000", true), "0.00%");
    MakeInstrument(inst, "KDX 481", "KXAL00123", "1.30", "None");
    EXPECT_EQ(HarmMemoryCapacity(inst), 524000);
}
