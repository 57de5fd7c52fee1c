// The analog output channel without its window: full scale, prefix lists,
// per-cent limits, the two conversions, the parameter text and the command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "instrument/ChannelTemplates.h"
#include "instrument/Identity.h"
#include "instrument/ValueParse.h"
#include "instrument/Variables.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "setup/AnalogOutModel.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/IoChannelList.h"
#include "support/AssembledFrameState.h"
#include "EnglishStrings.h"
#include "setup/ProgrSection.h"

namespace {


// Drives CAnalogOutModel the way its window would: a test fills the text fields, calls a change
// handler and reads the corrected fields back. The model takes no arguments, so its input comes
// from shared state: the instrument behind inst, its channel list and the profile keys. A test
// therefore calls Select, then Model, then sets the variable code, and fills the prefix lists
// where the absolute value may need "k". SetUp writes the ratio keys afresh because several tests
// change them.
class AnalogOutModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLangStringTable(ReadEnglishStrings());
        frame = std::make_unique<AssembledFrameState>();
        // A borrowed pointer, fetched after the frame state is built and not to be used once
        // TearDown has reset it.
        inst = g_pInstrument;
        WriteProfileString(kProgr, "CT Ratio", "0001");
        WriteProfileString(kProgr, "VT Ratio", "0001");
        WriteProfileString(kProgr, "KDX500New_CurrFS", "01");
        WriteProfileInt("INOUT", "Ord", 0);
        inst->m_strOutputs = "1 analog output";
    }
    void TearDown() override
    {
        // The frame state goes before the string table, the reverse of SetUp, so the table is in
        // place for as long as that state lives.
        frame.reset();
        SetLangStringTable({});
    }
    // Changes the three identity fields and nothing else. Other flags of the instrument keep their
    // values, so a test sets those itself.
    void Select(const char* serial, const char* release)
    {
        inst->m_strSerialNumber = serial;
        inst->m_strRelease = release;
        inst->m_strModel = ModelNameFromIdCode(serial);
    }
    // Empties the channel list first, so the single entry added is the one at "Ord" 0. A later
    // call replaces that entry for models made earlier too.
    std::unique_ptr<CAnalogOutModel> Model(int number, int subkind = 1)
    {
        inst->m_ioModules.RemoveAll();
        inst->m_ioModules.Add(IO_TYPE_OUTPUT, IO_KIND_ANALOG, subkind, number);
        auto model = std::make_unique<CAnalogOutModel>();
        // The tests need the state after opening, so the flag is cleared before a handler is
        // called.
        model->m_bInitializing = FALSE;
        return model;
    }
    static double Number(const CString& text)
    {
        double v = 0;
        TextToScaledValue(text, &v);
        return v;
    }

    std::unique_ptr<AssembledFrameState> frame;
    CInstrument* inst = nullptr;
};

TEST_F(AnalogOutModelTest, FullScaleOutsideTheGroupOfOwnFullScales)
{
    // The ratios are still 1 here, so the expected numbers are the bare full scales of the model.
    Select("TXA000123", "2.15"); // KDX 8400
    auto m = Model(1);
    EXPECT_DOUBLE_EQ(m->GetOutputFullScale(7), 5.0);
    EXPECT_DOUBLE_EQ(m->GetOutputFullScale(1), 750.0 / 1.73);
    EXPECT_DOUBLE_EQ(m->GetOutputFullScale(0), 750.0);
    // 750 x 5 x 1.73 = 6487.5. The factor must be 1.73 and not a finer root of three, which would
    // give about 6495.2: EXPECT_DOUBLE_EQ allows a difference of a few last bits.
    EXPECT_DOUBLE_EQ(m->GetOutputFullScale(15), 6487.5);
    EXPECT_DOUBLE_EQ(m->GetOutputFullScale(16), 750.0 * 5.0 / 1.73);

    // The model made above stays in use: GetOutputFullScale has to follow the instrument and the
    // profile as they are at the call, not as they were at construction.
    Select("PAAA00001", "2.00"); // KDX 500 below 3.00
    WriteProfileString(kProgr, "VT Ratio", "0003");
    EXPECT_DOUBLE_EQ(m->GetOutputFullScale(0), 300.0);
    Select("QAAA00001", "2.00"); // KDX 50
    WriteProfileString(kProgr, "VT Ratio", "0001");
    EXPECT_DOUBLE_EQ(m->GetOutputFullScale(0), 650.0);
    // The full scale is no plain multiple of the ratio here: ratio 1 gives 650, ratio 2 gives 300.
    WriteProfileString(kProgr, "VT Ratio", "0002");
    EXPECT_DOUBLE_EQ(m->GetOutputFullScale(0), 300.0);

    // A KDX 58X with CT 1000 and the new current full scale 05: the list
    // offers the unit and "k" + unit.
    Select("JAAA00001", "2.00");
    WriteProfileString(kProgr, "CT Ratio", "1000");
    m->m_nVarCode = 7;
    m->FillPrefixCombos();
    EXPECT_DOUBLE_EQ(m->GetOutputFullScale(7), 1000.0);
    WriteProfileString(kProgr, "KDX500New_CurrFS", "05");
    m->FillPrefixCombos();
    // ASSERT rather than EXPECT, as the next lines index both items.
    ASSERT_EQ(m->m_astrPrefixItems.size(), 2u);
    const CString unit = GetVariableUnit(7);
    EXPECT_EQ(m->m_astrPrefixItems[0], unit);
    EXPECT_EQ(m->m_astrPrefixItems[1], "k" + unit);
}

TEST_F(AnalogOutModelTest, PerCentLimitsByWidthAndVariable)
{
    // One row: the model, the variable, the limit that is edited, the typed text and the text
    // expected after the handler. The integer part is as wide as the model's field, "099" or "99".
    struct Case {
        const char* serial;
        int code;
        BOOL max;
        const char* intPart;
        const char* frac;
        const char* wantInt;
        const char* wantFrac;
    };
    const Case cases[] = {
        {"JAAA00001", 7, TRUE, "150", "01", "150", "00"},  // 3 digits: 150 % at most
        {"JAAA00001", 7, TRUE, "099", "99", "099", "99"},
        {"JAAA00001", 7, FALSE, "120", "50", "120", "50"},
        {"TXA000123", 7, TRUE, "99", "50", "99", "50"},    // 2 digits: 99.50 stays
        {"TXA000123", 7, TRUE, "99", "99", "99", "99"},
        {"JAAA00001", 237, TRUE, "100", "00", "099", "99"},
        {"JAAA00001", 237, FALSE, "099", "99", "099", "99"},
        {"JAAA00001", 237, FALSE, "099", "98", "099", "98"},
        {"WAAH00001", 11, TRUE, "100", "01", "100", "00"}, // power factor on a KDX 9300
    };
    for (const Case& c : cases) {
        Select(c.serial, "2.00");
        // A new model per row, made after Select, so no text or width carries over from the row
        // before.
        auto m = Model(1);
        m->m_nVarCode = c.code;
        // References to the model's own fields: the assignments below type into the model, and
        // after the handler the same names show what it made of the text.
        CString& intPart = c.max ? m->m_strMaxInt : m->m_strMinInt;
        CString& frac = c.max ? m->m_strMaxFrac : m->m_strMinFrac;
        intPart = c.intPart;
        frac = c.frac;
        c.max ? m->OnChangeMaxPercent() : m->OnChangeMinPercent();
        EXPECT_EQ(intPart, c.wantInt) << c.serial << " " << c.code << " " << c.intPart << "." << c.frac;
        EXPECT_EQ(frac, c.wantFrac) << c.serial << " " << c.code << " " << c.intPart << "." << c.frac;
    }
}

TEST_F(AnalogOutModelTest, PerCentAndAbsoluteFollowEachOther)
{
    Select("TXA000123", "2.15"); // full scale 6487.5 for code 15
    auto m = Model(1);
    m->m_nVarCode = 15;
    m->FillPrefixCombos();
    m->m_strMaxInt = "50";
    m->m_strMaxFrac = "00";
    m->OnChangeMaxPercent();
    EXPECT_EQ(m->m_strMaxAbs, "3.24"); // 3243.75 in k, two decimals
    EXPECT_EQ(m->m_nMaxPrefix, 1);
    // Typed back as an absolute value.
    m->m_strMaxAbs = "3.2437";
    // The text is cut to two decimals before the per cent is worked out: 3.24 k is 3240, and 3240
    // / 6487.5 = 49.94 %. The uncut 3.2437 would have given 49.99.
    m->OnChangeMaxAbs();
    EXPECT_EQ(m->m_strMaxAbs, "3.24");
    EXPECT_EQ(m->m_strMaxInt, "49");
    EXPECT_EQ(m->m_strMaxFrac, "94");
    // A value at the full scale is 99.99 % on two digits, not "10".
    m->m_nMaxPrefix = 0;
    m->m_strMaxAbs = "6487.5";
    m->OnChangeMaxAbs();
    EXPECT_EQ(m->m_strMaxInt, "99");
    EXPECT_EQ(m->m_strMaxFrac, "99");
    // A prefix change applies the limit as typing does.
    m->m_strMaxAbs = "3000";
    m->m_nMaxPrefix = 0;
    m->OnChangeMaxAbs();
    m->m_nMaxPrefix = 1; // 3,000 k
    // 3,000 k is 3,000,000, far above 6487.5, so the value is pulled back to the full scale and
    // the per cent to its two-digit maximum.
    m->OnSelChangeMaxPrefix();
    EXPECT_EQ(m->m_strMaxInt, "99");
    EXPECT_EQ(m->m_strMaxFrac, "99");
    // Two decimals in k make steps of 10: 6.49 k is 6490, which is 2.5 off and passes, while 6.48
    // k would be 7.5 off and fail. The factor follows whichever prefix the handler left selected.
    EXPECT_NEAR(Number(m->m_strMaxAbs) * (m->m_nMaxPrefix == 1 ? 1000 : 1), 6487.5, 5.0); // shown rounded

    // A minimum typed with too many decimals is cut to two.
    m->m_nVarCode = 7;
    m->m_nMinPrefix = 0;
    m->m_strMinAbs = "1.2345";
    m->OnChangeMinAbs();
    EXPECT_EQ(m->m_strMinAbs, "1.23");
    // Full scale 5 for code 7: the cut 1.23 / 5 = 24.60 %, where the typed 1.2345 would give
    // 24.69.
    EXPECT_EQ(m->m_strMinInt, "24");
    EXPECT_EQ(m->m_strMinFrac, "60");
}

TEST_F(AnalogOutModelTest, PowerFactorPerCentIsReversedOnTheKdx7110)
{
    Select("ZAAA00001", "2.00"); // KDX 7110
    inst->m_fFsPowerFactor = 1.0f;
    auto m = Model(1);
    m->m_nVarCode = 11;
    m->FillPrefixCombos();
    const double fs = m->GetOutputFullScale(11);
    // With a full scale of 0 the comparison below would hold for a shown 0, so the test stops here
    // instead.
    ASSERT_GT(fs, 0.0);
    m->m_strMinInt = "020";
    m->m_strMinFrac = "00";
    m->OnChangeMinPercent();
    const double shown = Number(m->m_strMinAbs) * (m->m_nMinPrefix == 1 ? 1000 : 1);
    // Reversed scale: 20 % typed stands for 1 - 0.20 = 0.8 of the full scale.
    EXPECT_NEAR(shown, 0.8 * fs, fs * 0.001) << m->m_strMinAbs.c_str();
    // Wiped so that the "020" expected below can come from nowhere but the absolute value, turned
    // back as 1 - 0.8.
    m->m_strMinInt = "000";
    m->OnChangeMinAbs();
    EXPECT_EQ(m->m_strMinInt, "020");
    EXPECT_EQ(m->m_strMinFrac, "00");
}

TEST_F(AnalogOutModelTest, ZeroFullScaleLeavesThePerCentAsTyped)
{
    Select("JAAA00001", "2.00");
    // A ratio of 0 makes the full scale of the current 0, and both handlers must then do without
    // the division.
    WriteProfileString(kProgr, "CT Ratio", "0000");
    auto m = Model(1);
    m->m_nVarCode = 7;
    m->m_strMaxInt = "050";
    m->m_strMaxFrac = "00";
    m->OnChangeMaxPercent();
    m->m_strMaxAbs = "12";
    m->OnChangeMaxAbs();
    EXPECT_EQ(m->m_strMaxInt, "050");
    EXPECT_EQ(m->m_strMaxFrac, "00");
    // A division by zero would show up as "inf" or "nan" in one of these texts.
    for (const CString& t : {m->m_strMaxAbs, m->m_strMaxInt, m->m_strMaxFrac})
        EXPECT_TRUE(t.Find("inf") < 0 && t.Find("nan") < 0) << t.c_str();
}

TEST_F(AnalogOutModelTest, OutputTextAndCommandByChannel)
{
    Select("JAAA00001", "2.00"); // 3 digits
    // Sub-kind 2, unlike the default 1 of the single channels further down, leads to the command
    // that carries the channel number in its parameters.
    auto m = Model(3, 2);
    m->m_nVarCode = 7;
    m->m_nMode = 1;
    m->m_strMinInt = "0";
    m->m_strMinFrac = "0";
    m->m_strMaxInt = "100";
    m->m_strMaxFrac = "00";
    const CString text = m->BuildOutputText();
    const CString id = VariableCodeToProtocolId(7);
    // Mode index 1 goes out as 4, so m_nMode is not the number sent. The short "0" and "0" are
    // filled up to 000.00.
    EXPECT_EQ(text, id + ",4,000.00,100.00");
    CString params;
    CString suffix;
    EXPECT_EQ(m->ChooseCommand(text, &params, &suffix), CMD_WCA);
    EXPECT_EQ(params, "03," + text);
    EXPECT_EQ(suffix, " [TR42B]");

    // No variable still sends its id and a comma.
    m->m_nVarCode = -1;
    EXPECT_EQ(m->BuildOutputText().Left(3), "FE,");

    // Single channels: by number; KDX 530 channel 1 uses WB3.
    const std::pair<int, int> commands[] = {{1, CMD_WA3}, {2, CMD_WB3}, {3, CMD_WA7}, {4, CMD_WB7}, {5, 0}};
    for (auto [number, command] : commands)
        EXPECT_EQ(Model(number)->ChooseCommand(text, &params, &suffix), command) << number;
    Select("NAAA00001", "3.00");
    EXPECT_EQ(Model(1)->ChooseCommand(text, &params, &suffix), CMD_WB3);
    // "None" outranks the channel list, which still holds channel 1.
    inst->m_strOutputs = "None";
    EXPECT_EQ(Model(1)->ChooseCommand(text, &params, &suffix), 0);
}

TEST_F(AnalogOutModelTest, StoredScaleAndModeRoundTrip)
{
    Select("JAAA00001", "2.00");
    auto m = Model(2);
    m->m_nVarCode = 7;
    m->m_nMode = 3;
    m->m_strMinInt = "010";
    m->m_strMinFrac = "25";
    m->m_strMaxInt = "090";
    m->m_strMaxFrac = "75";
    m->StoreSettings();
    // The default -9 is no variable or mode used here, so a key that was not written fails the
    // check.
    EXPECT_EQ(GetProfileInt("VELMORO", "Var Analog 2", -9), 7);
    EXPECT_EQ(GetProfileInt("VELMORO", "Mode Analog 2", -9), 3);
    // The second model gets its values from the profile in its constructor. What was stored from
    // m_nVarCode arrives in m_nVariable.
    auto again = Model(2);
    EXPECT_EQ(again->m_nVariable, 7);
    EXPECT_EQ(again->m_strMinInt, "010");
    EXPECT_EQ(again->m_strMaxFrac, "75");
    // A mode the model does not offer falls back to the first.
    inst->m_bModelGroupFlag = FALSE;
    // Without the group flag the list has two modes, so index 3 lies outside it.
    again->m_nMode = 3;
    again->OnVariableChosen(7);
    EXPECT_EQ(again->m_astrModeItems.size(), 2u);
    EXPECT_EQ(again->m_nMode, 0);
    // Choosing a variable after opening resets the scale.
    EXPECT_EQ(again->m_strMinInt, "000");
    EXPECT_EQ(again->m_strMaxFrac, "00");
}

} // namespace
