// The small family's pulse output without its window: the pulse weight
// list, the parameter texts and commands, the members that survive a change
// of variable kind, and the alarm threshold scaling.
#include <gtest/gtest.h>

#include <memory>

#include "instrument/ChannelTemplates.h"
#include "instrument/Identity.h"
#include "instrument/Variables.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "setup/PulseOutModel.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/IoChannelList.h"
#include "support/AssembledFrameState.h"
#include "variables/ComboCodeList.h"
#include "EnglishStrings.h"
#include "setup/ProgrSection.h"

namespace {


// Drives CPulseOutModel directly, with member values standing in for what a user would pick or
// type. The model takes no constructor argument, so each test first prepares the shared state it
// depends on: the global instrument, the profile entries and the combo code table. A test then
// chooses a variable, lets the model work out its output kind, fills in fields and checks the
// resulting command text or the scaled threshold. SetUp gives every test the same profile ratios
// and instrument, and tests that need others overwrite them on the way.
class PulseOutModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLangStringTable(ReadEnglishStrings());
        frame = std::make_unique<AssembledFrameState>();
        // The pointer is borrowed from the global, so it is read only after the frame state
        // exists, and the fixture never deletes it.
        inst = g_pInstrument;
        WriteProfileString(kProgr, "CT Ratio", "0001");
        WriteProfileString(kProgr, "VT Ratio", "0001");
        WriteProfileString(kProgr, "KDX500New_CurrFS", "01");
        WriteProfileInt("INOUT", "Ord", 0);
        ResetComboVariableCodes();
        // Item 0 gets code -1, item 1 code 0, item 28 code 27. Choose relies on this offset of
        // one, so the two must change together.
        for (int i = 0; i < 140; ++i)
            SetComboVariableCode(i, i - 1); // item i is code i - 1
        Select("JAAA00001", "2.00");        // KDX 58X
    }
    void TearDown() override
    {
        frame.reset();
        SetLangStringTable({});
    }
    void Select(const char* serial, const char* release)
    {
        inst->m_strSerialNumber = serial;
        inst->m_strRelease = release;
        inst->m_strModel = ModelNameFromIdCode(serial);
    }
    // Empties the module list first, so the new model finds a single digital output with the given
    // number. The list belongs to the shared instrument, so a second call also replaces the module
    // an earlier model was built for.
    std::unique_ptr<CPulseOutModel> Model(int number)
    {
        inst->m_ioModules.RemoveAll();
        inst->m_ioModules.Add(IO_TYPE_OUTPUT, IO_KIND_DIGITAL, 1, number);
        return std::make_unique<CPulseOutModel>();
    }
    static void Choose(CPulseOutModel& m, int code) { m.m_nVariableIndex = code + 1; }
    static CString Id(int code) { return VariableCodeToProtocolId(code); }

    std::unique_ptr<AssembledFrameState> frame;
    CInstrument* inst = nullptr;
};

TEST_F(PulseOutModelTest, PulseWeightListFollowsTheEnergyReading)
{
    // The reading's layout matters here, not its amount: seven digits before the point count in
    // full, leading zeros included, and the trailing "k" becomes a factor of 1000.
    int integerDigits = 0;
    int fractionDigits = 0;
    double scale = 0;
    ParseReadingFormat("0001234.56 k", &integerDigits, &fractionDigits, &scale);
    EXPECT_EQ(integerDigits, 7);
    EXPECT_EQ(fractionDigits, 2);
    EXPECT_DOUBLE_EQ(scale, 1000.0);

    // Two decimals of a kilo reading give 1000 / 100 = 10. The first item is 50 times that,
    // 500.00, and the last 0.1 times that, 1.00.
    inst->m_astrValue[64] = "0001234.56 k"; // a resolution of 10
    auto m = Model(1);
    m->FillPulseWeightList();
    ASSERT_EQ(m->m_astrPulseItems.size(), 9u);
    EXPECT_EQ(m->m_astrPulseItems[0].Left(6), "500.00");
    EXPECT_EQ(m->m_astrPulseItems[8].Left(4), "1.00");
    // One decimal less makes the step 1000 / 10 = 100, so the same multiples run from 5000 (5.00k)
    // down to 10 (0.01k).
    inst->m_astrValue[64] = "0001234.5 k"; // 100: kilo items
    m->FillPulseWeightList();
    EXPECT_EQ(m->m_astrPulseItems[0], "5.00k");
    EXPECT_EQ(m->m_astrPulseItems[8], "0.01k");
    // The stored multiple selects the item when the list is refilled: 2.0 comes after 50, 20, 10
    // and 5, hence index 4.
    WriteProfileString("VELMORO", "Pulse Duration1", "002.0");
    m->FillPulseWeightList();
    EXPECT_EQ(m->m_nPulseWeightIndex, 4);
}

TEST_F(PulseOutModelTest, TextsAndCommands)
{
    inst->m_astrValue[64] = "0001234.56 k";
    auto m = Model(2);
    Choose(*m, 27);
    // Choosing only moves the list index. The counter variable and then the output kind have to be
    // updated before text is built, and they decide between "P" for code 27 and "H" for code 1.
    m->SetCounterVariable(27);
    m->UpdateOutputKind();
    m->FillPulseWeightList();
    m->m_nPulseWeightIndex = 5; // "001.0"
    m->m_strDuration = "020";
    // The multiple is what goes out, 1.0 as "0001.00", not the weight of 10 that the list shows
    // for it.
    EXPECT_EQ(m->BuildOutputText(), "P," + Id(27) + ",0001.00,020");
    int readBack = 0;
    EXPECT_EQ(m->ChooseCommand(&readBack), CMD_WB0);
    EXPECT_EQ(readBack, CMD_RB0);
    m->m_nMode = 1; // the module item
    EXPECT_EQ(m->ChooseCommand(&readBack), CMD_WB1);
    EXPECT_EQ(m->BuildOutputText().Left(1), "P");

    auto alarm = Model(1);
    Choose(*alarm, 1);
    alarm->SetCounterVariable(1);
    alarm->m_nMode = 0;
    alarm->UpdateOutputKind();
    // The threshold is held in two parts that are padded on opposite sides: "050" becomes "0050"
    // and "5" becomes "50", which gives 0050.50.
    alarm->m_strIntPercU = "050";
    alarm->m_strIntPercD = "5";
    alarm->m_strDelay = "010";
    EXPECT_EQ(alarm->BuildOutputText(), "H," + Id(1) + ",0050.50,010");

    auto off = Model(3);
    // Code -1 goes out as FE. A disabled output still carries its weight and duration, so those
    // fields must be filled in here too.
    Choose(*off, -1);
    off->m_bDisabled = TRUE;
    off->FillPulseWeightList();
    off->m_nPulseWeightIndex = 6; // "000.5"
    off->m_strDuration = "020";
    EXPECT_EQ(off->BuildOutputText(), "D,FE,0000.50,020");
    EXPECT_FALSE(off->LacksPulseWeights());
    // Output number 4 has no command, which is reported as 0.
    EXPECT_EQ(Model(4)->ChooseCommand(&readBack), 0);

    // Without an energy reading a pulse output has no weight to send.
    inst->m_astrValue[64].Empty();
    auto none = Model(1);
    Choose(*none, 27);
    none->SetCounterVariable(27);
    none->UpdateOutputKind();
    none->FillPulseWeightList();
    EXPECT_TRUE(none->LacksPulseWeights());
}

TEST_F(PulseOutModelTest, SwitchingTheVariableKindKeepsEachKindsFields)
{
    auto m = Model(1);
    Choose(*m, 27);
    m->InitControls();
    m->m_strTimeText = "100";
    // Typed text has to be stored explicitly before the variable changes; the alarm fields below
    // are set without such a call and must still survive the switch.
    m->StoreTimeText();
    Choose(*m, 1); // an alarm variable
    m->OnSelChangeVariable();
    m->m_strSetDU = "040";
    m->m_strSetC = "5";
    Choose(*m, 27);
    m->OnSelChangeVariable();
    EXPECT_EQ(m->m_strTimeText, "100");
    Choose(*m, 1);
    m->OnSelChangeVariable();
    EXPECT_EQ(m->m_strSetDU, "040");
    // Only the first character is compared, so the decimals may come back padded.
    EXPECT_EQ(m->m_strSetC.Left(1), "5");
}

TEST_F(PulseOutModelTest, ThresholdScaling)
{
    // 60 % gives 300.00, so the full scale is 5 x 100 = 500. Percentages are limited to 150, and
    // an absolute value keeps two decimals.
    WriteProfileString(kProgr, "KDX500New_CurrFS", "05");
    WriteProfileString(kProgr, "CT Ratio", "0100");
    auto m = Model(1);
    Choose(*m, 7); // a phase current
    m->m_strSetDU = "060";
    m->m_strSetC = "0";
    m->SetPercentToAbs();
    EXPECT_EQ(m->m_strSetAbs, "300.00");
    m->m_strSetDU = "200";
    m->OnChangeSetPercent();
    EXPECT_EQ(m->m_strSetDU, "150");
    m->m_strSetAbs = "12.345";
    m->m_nSetPrefix = 0;
    m->OnChangeSetAbs();
    EXPECT_EQ(m->m_strSetAbs, "12.34");

    // A full scale of 2,500: " " and "k"; "2" with "k" is 2000.
    WriteProfileString(kProgr, "CT Ratio", "0500");
    m->FillPrefixCombo();
    ASSERT_EQ(m->m_astrPrefixItems.size(), 2u);
    EXPECT_EQ(m->m_astrPrefixItems[1], "k");
    // 2 with the "k" prefix is 2000, and 2000 / 2500 is 80 %.
    m->m_strSetAbs = "2";
    m->m_nSetPrefix = 1;
    m->OnChangeSetAbs();
    EXPECT_EQ(m->m_strSetDU + "." + m->m_strSetC, "080.00");

    // KDX 40: two digits; 7.5 % shows as 07 and 50 and goes out as 0007.50.
    Select("RAAA00001", "2.00");
    WriteProfileString(kProgr, "CT Ratio", "0001");
    auto kdx40 = Model(1);
    Choose(*kdx40, 1);
    kdx40->SetCounterVariable(1);
    kdx40->UpdateOutputKind();
    // The full scale is taken from the model, so the 7.5 % below holds whatever its value is.
    const double fs = kdx40->GetSetPointFullScale(1);
    kdx40->m_strSetAbs = FormatC("%.4f", fs * 0.075);
    kdx40->m_nSetPrefix = 0;
    kdx40->SetAbsToPercent();
    EXPECT_EQ(kdx40->m_strSetDU, "07");
    EXPECT_EQ(kdx40->m_strSetC, "50");
    // The shown fields are copied to the stored ones and then padded; the command text is built
    // from the stored values, so both calls come before it.
    kdx40->StoreValueFields();
    kdx40->PadFields();
    // The search starts at index 2 to skip the comma after the kind letter. It finds the one after
    // the variable id, and the seven characters behind it are the threshold.
    EXPECT_EQ(kdx40->BuildOutputText().Mid(kdx40->BuildOutputText().Find(',', 2) + 1, 7), "0007.50");
    // At the full scale: 99.99, not "10".
    kdx40->m_strSetAbs = FormatC("%.2f", fs);
    kdx40->SetAbsToPercent();
    EXPECT_EQ(kdx40->m_strSetDU, "99");
    EXPECT_EQ(kdx40->m_strSetC, "99");

    // KDX 50: an absolute value above 1.5 x full scale is held there.
    Select("QAAA00001", "2.00");
    // The ratio of 1 written for the previous model still applies here, which leaves 5000 far
    // above the limit.
    auto kdx50 = Model(1);
    Choose(*kdx50, 0);
    kdx50->m_strSetAbs = "5000";
    kdx50->m_nSetPrefix = 0;
    kdx50->OnChangeSetAbs();
    EXPECT_EQ(kdx50->m_strSetDU, "150");
    EXPECT_EQ(kdx50->m_strSetC, "00");
}

} // namespace
