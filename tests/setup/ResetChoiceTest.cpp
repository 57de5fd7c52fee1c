// The reset dialog's choice of commands, over instruments of several
// families: which steps, in which order, with which texts and captions.
#include <gtest/gtest.h>

#include <memory>

#include "link/modbus/ModbusTables.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "setup/reset/ResetChoice.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "support/AssembledFrameState.h"
#include "EnglishStrings.h"

namespace {

// Checks BuildResetSteps, which turns an instrument and a set of ticked boxes into an ordered list
// of commands, each with its text and caption. A case describes the instrument through Model, Use
// copies that into the global instrument, and Ticks builds the selection. The function also needs
// the command descriptions that SetUp fills in, and it reports through an optional string when a
// reset code cannot be used. Since the instrument is shared, a test that goes through several
// models has to empty its module list between them.
struct Model {
    const char* model;
    const char* serial;
    const char* release;
    int ioModulesOfType1;
};

// The expected steps are compared as a sequence, so their order is part of each case, and an empty
// list means nothing is sent.
struct StepCase {
    const char* name;
    Model model;
    ResetTicks ticks;
    std::vector<std::pair<int, std::string>> steps; // command, text
};

// Takes pointers to members, so a case names just the boxes it ticks and the others keep their
// default.
ResetTicks Ticks(std::initializer_list<int ResetTicks::*> set)
{
    ResetTicks t;
    for (auto member : set)
        t.*member = 1;
    return t;
}

class ResetChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLangStringTable(ReadEnglishStrings());
        frame = std::make_unique<AssembledFrameState>();
        // The table must be filled before steps are built, because captions of commands such as
        // the min/max reset are copied from it.
        frame->FillCommandTable();
    }
    void TearDown() override
    {
        frame.reset();
        SetLangStringTable({});
    }
    // Modules are added to whatever the list already holds, numbered from 1, so call RemoveAll
    // first when the instrument is reused. The returned reference is the global instrument itself,
    // and the next call changes it.
    CInstrument& Use(const Model& m)
    {
        CInstrument& inst = *g_pInstrument;
        inst.m_bConnected = TRUE;
        inst.m_strModel = m.model;
        inst.m_strSerialNumber = m.serial;
        inst.m_strRelease = m.release;
        inst.m_strCpu2Options = "None";
        for (int i = 0; i < m.ioModulesOfType1; ++i)
            inst.m_ioModules.Add(1, 1, 1, i + 1);
        return inst;
    }
    std::unique_ptr<AssembledFrameState> frame;
};

const CString kFull = "W9F=";

} // namespace

TEST_F(ResetChoiceTest, StepsByModelAndTicks)
{
    // The codes are looked up rather than written out, so these expectations follow the code
    // table.
    const std::string full = "W9F=" + GetResetCode(RESET_CODE_FULL).str();
    const std::string initEn = "W9F=" + GetResetCode(RESET_CODE_INIT_EN).str();
    // Both command number and text are compared because one text can belong to two commands:
    // "WCE=00" is sent as CMD_WCE_00 for one model and CMD_WCE_00_192 for another. The full reset
    // case shows three ticks merging into a single W9F= step with its own code, while Init En
    // alone uses a different one.
    const StepCase cases[] = {
        {"min/max outside the families", {"KDX 9200", "KAAW00001", "5.10", 0}, Ticks({&ResetTicks::nResetMin}),
         {{CMD_WCF_00, "WCF=00"}}},
        {"KDX 500 family", {"KDX 500", "AAAA00001", "3.00", 0}, Ticks({&ResetTicks::nResetMin}),
         {{CMD_WCE_00, "WCE=00"}}},
        {"KDX 520", {"KDX 520", "AAAA00001", "2.10", 0}, Ticks({&ResetTicks::nResetMin}),
         {{CMD_WCE_00_192, "WCE=00"}}},
        {"KDX 520 full reset", {"KDX 520", "AAAA00001", "2.10", 1},
         Ticks({&ResetTicks::nInitEn, &ResetTicks::nResetInput, &ResetTicks::nResetTBands}), {{CMD_W9F, full}}},
        {"Init En alone", {"KDX 520", "AAAA00001", "2.10", 1}, Ticks({&ResetTicks::nInitEn}), {{CMD_W9F, initEn}}},
        {"KDX 520 PavSav and Iav", {"KDX 520", "AAAA00001", "2.10", 0},
         Ticks({&ResetTicks::nResetPavSav, &ResetTicks::nResetIav}), {{CMD_WCE_01, "WCE=01"}, {CMD_WCE_02, "WCE=02"}}},
        {"nothing ticked", {"KDX 520", "AAAA00001", "2.10", 0}, ResetTicks(), {}},
    };
    for (const StepCase& c : cases) {
        // Without this, modules from the full reset cases would still be present in the later
        // ones.
        g_pInstrument->m_ioModules.RemoveAll();
        CInstrument& inst = Use(c.model);
        CString missing;
        const std::vector<ResetStep> steps = BuildResetSteps(inst, c.ticks, frame->m_astrCommandDescr, &missing);
        std::vector<std::pair<int, std::string>> got;
        for (const ResetStep& step : steps)
            got.emplace_back(step.nCommand, step.strText.str());
        EXPECT_EQ(got, c.steps) << c.name;
        EXPECT_TRUE(missing.IsEmpty()) << c.name;
    }
}

TEST_F(ResetChoiceTest, CaptionsAndTheOrderOfTheJob)
{
    CInstrument& inst = Use({"KDX 520", "AAAA00001", "2.10", 1});
    ResetTicks t = Ticks({&ResetTicks::nInitEn, &ResetTicks::nResetInput});
    // The last argument may be null when the caller does not need the name of a reset without its
    // code.
    std::vector<ResetStep> steps = BuildResetSteps(inst, t, frame->m_astrCommandDescr, nullptr);
    ASSERT_EQ(steps.size(), 1u);
    // Two ticks share one step here, so its caption is the full reset's; with Init En alone the
    // caption changes to that reset's own.
    EXPECT_EQ(steps[0].strCaption, LoadLangString(60110));
    t = Ticks({&ResetTicks::nInitEn});
    steps = BuildResetSteps(inst, t, frame->m_astrCommandDescr, nullptr);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].strCaption, LoadLangString(60111));
    // Min/max first, then the W9F= resets.
    t = Ticks({&ResetTicks::nInitEn, &ResetTicks::nResetMin, &ResetTicks::nResetPavSav});
    steps = BuildResetSteps(inst, t, frame->m_astrCommandDescr, nullptr);
    ASSERT_EQ(steps.size(), 3u);
    // The ticks are listed with Init En first, yet its step comes last, so the order comes from
    // the builder and not from the selection.
    EXPECT_EQ(steps[0].nCommand, CMD_WCE_00_192);
    EXPECT_EQ(steps[0].strCaption, frame->m_astrCommandDescr[CMD_WCE_00_192]);
    EXPECT_EQ(steps[1].nCommand, CMD_WCE_01);
    EXPECT_EQ(steps[2].nCommand, CMD_W9F);
}

TEST_F(ResetChoiceTest, AResetWithoutItsCodeRefusesTheWholeJob)
{
    CInstrument& inst = Use({"KDX 520", "AAAA00001", "2.10", 1});
    // The profile entry replaces the usual code with one that is not accepted. The min/max reset
    // needs no code, but it is dropped as well, so the job is never carried out in part.
    WriteProfileString(RESET_CODES_SECTION, "InitEn", "12");
    const ResetTicks t = Ticks({&ResetTicks::nInitEn, &ResetTicks::nResetMin});
    CString missing;
    const std::vector<ResetStep> steps = BuildResetSteps(inst, t, frame->m_astrCommandDescr, &missing);
    EXPECT_TRUE(steps.empty());
    // The caller gets the caption of the reset that failed, ready to show to the user.
    EXPECT_EQ(missing, LoadLangString(60111));
    // A null value removes the entry, so other tests get the usual code again. The checks above
    // are EXPECTs, which do not leave the test on failure, so this line is still reached.
    WriteProfileString(RESET_CODES_SECTION, "InitEn", nullptr);
}

// Runs without the fixture, since looking up a key or a code needs neither an instrument nor the
// language table. Codes are text, and their leading zeros count.
TEST(ResetCodes, DemandCodesShareTheTable)
{
    EXPECT_STREQ(ResetCodeKey(RESET_CODE_DMD), "Dmd");
    EXPECT_STREQ(ResetCodeKey(RESET_CODE_DMD_PEAK), "DmdPeak");
    EXPECT_EQ(GetResetCode(RESET_CODE_DMD), "00006");
    EXPECT_EQ(GetResetCode(RESET_CODE_DMD_PEAK), "00007");
}
