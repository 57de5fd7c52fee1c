// The digital output and set-point channel without its window: what it
// reads, the parameter text and command, the control states and the
// set-point scaling.
#include <gtest/gtest.h>

#include <memory>

#include "instrument/ChannelTemplates.h"
#include "instrument/Identity.h"
#include "instrument/ValueParse.h"
#include "instrument/Variables.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "setup/DigitalOutModel.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/IoChannelList.h"
#include "support/AssembledFrameState.h"
#include "variables/ComboCodeList.h"
#include "variables/VariableItemList.h"
#include "variables/VariableLists.h"
#include "EnglishStrings.h"
#include "setup/ProgrSection.h"

namespace {


// Checks CDigitalOutModel for both kinds of channel, outputs and set-points, by filling its fields
// and comparing the parameter text, the command, the control states and the stored keys. The model
// draws on the instrument, the channel list, the profile and a shared table that turns a list item
// into a variable code. Select comes first, then options such as the band flag, then Model, and
// Choose last, because the constructor reads what was set before it.
class DigitalOutModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLangStringTable(ReadEnglishStrings());
        frame = std::make_unique<AssembledFrameState>();
        inst = g_pInstrument;
        WriteProfileString(kProgr, "CT Ratio", "0001");
        WriteProfileString(kProgr, "VT Ratio", "0001");
        WriteProfileInt("INOUT", "Ord", 0);
        WriteProfileInt("INOUT", "SetPoint", 0);
        WriteProfileInt("INOUT", "bBand", 0);
        // Outputs must be present for ChooseCommand to give a command; with "None" it returns 0.
        inst->m_strOutputs = "I/O";
        // Item i of the variable list is code i - 1 here (item 0: none).
        ResetComboVariableCodes();
        // Item 0 becomes -1 and item 139 becomes 138, so Choose can reach codes up to 138.
        for (int i = 0; i < 140; ++i)
            SetComboVariableCode(i, i - 1);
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
    // A channel of that kind and number; the keys are written before.
    std::unique_ptr<CDigitalOutModel> Model(int number, BOOL setPoint = FALSE)
    {
        inst->m_ioModules.RemoveAll();
        // The kind in the channel list and the "SetPoint" key must agree, and both must be in
        // place before the constructor runs.
        inst->m_ioModules.Add(IO_TYPE_OUTPUT, setPoint ? IO_KIND_SETPOINT : IO_KIND_DIGITAL, 1, number);
        WriteProfileInt("INOUT", "SetPoint", setPoint);
        auto m = std::make_unique<CDigitalOutModel>();
        m->m_bInitializing = FALSE;
        return m;
    }
    // The inverse of the table from SetUp: code 27 is item 28, and -1 is item 0. It sets the item
    // and leaves m_nVariable alone, which is why many tests assign that as well.
    static void Choose(CDigitalOutModel& m, int code) { m.m_nVariableItem = code + 1; }
    static CString Id(int code) { return VariableCodeToProtocolId(code); }

    std::unique_ptr<AssembledFrameState> frame;
    CInstrument* inst = nullptr;
};

TEST_F(DigitalOutModelTest, NoVariableSendsTheEmptyFieldsOfItsKind)
{
    Select("TXA000123", "2.15");
    auto out = Model(1);
    Choose(*out, -1);
    // The fields are id, mode letter, value, hysteresis and delay. A set-point leaves out the
    // letter, and a delay-list model widens the hysteresis from two digits to three.
    EXPECT_EQ(out->BuildSetPointText(), "FE,H,000.00,00,000");
    auto sp = Model(1, TRUE);
    Choose(*sp, -1);
    EXPECT_EQ(sp->BuildSetPointText(), "FE,000.00,00,000");
    Select("IAAZ00001", "2.00"); // a delay-list model
    auto list = Model(1);
    Choose(*list, -1);
    EXPECT_EQ(list->BuildSetPointText(), "FE,H,000.00,000,000");
}

TEST_F(DigitalOutModelTest, AlarmSetPointAndCommandByChannel)
{
    Select("TXA000123", "2.15");
    const int code = 1;
    auto sp = Model(2, TRUE);
    Choose(*sp, code);
    sp->m_nVariable = code;
    sp->m_strSetDU = "95";
    sp->m_strSetC = "5";
    sp->m_strHyst = "2";
    sp->m_strDelay = "10";
    // The fraction is filled on the right and the other fields on the left: "5" becomes .50, "2"
    // becomes 02 and "10" becomes 010.
    EXPECT_EQ(sp->BuildSetPointText(), Id(code) + ",95.50,02,010");

    auto out = Model(1);
    Choose(*out, code);
    out->m_nVariable = code;
    out->m_nMode = 0;
    out->m_strSetDU = "95";
    out->m_strSetC = "5";
    out->m_strHyst = "2";
    out->m_strDelay = "10";
    // The same input as for the set-point above; mode 0 adds the letter H.
    EXPECT_EQ(out->BuildSetPointText(), Id(code) + ",H,95.50,02,010");
    CString own;
    EXPECT_EQ(out->ChooseCommand(&own), CMD_WA1);
    EXPECT_TRUE(own.IsEmpty());
    // ProgressLine takes the text that ChooseCommand filled, so the command is chosen first.
    EXPECT_EQ(out->ProgressLine(own), LoadLangString(60045) + "1");

    // Set-point 10 by "W2A="; beyond 10, and outputs beyond 6, no command.
    auto ten = Model(10, TRUE);
    EXPECT_EQ(ten->ChooseCommand(&own), CMD_W2A);
    EXPECT_EQ(ten->ProgressLine(own), LoadLangString(456) + " 10");
    // One past the highest number of each kind: 11 for set-points, 7 for outputs.
    EXPECT_EQ(Model(11, TRUE)->ChooseCommand(&own), 0);
    EXPECT_EQ(Model(7)->ChooseCommand(&own), 0);
    inst->m_strOutputs = "None";
    EXPECT_EQ(Model(1)->ChooseCommand(&own), 0);
}

TEST_F(DigitalOutModelTest, PulseWeightsOfCountersAndTimeVariables)
{
    Select("TXA000123", "2.15");
    auto m = Model(2);
    Choose(*m, 27); // an energy counter
    m->m_nVariable = 27;
    m->m_nPulseIntDigits = 1;
    m->m_nPulseDecDigits = 3;
    m->m_strSetDU = "2";
    m->m_strSetC = "5";
    m->m_strDelay = "20";
    // A counter sends neither a mode letter nor a hysteresis. One integer digit and three decimals
    // turn "2" and "5" into 2.500.
    EXPECT_EQ(m->BuildSetPointText(), Id(27) + ",2.500,020");
    CString own;
    m->m_nVariable = 27;
    EXPECT_EQ(m->ChooseCommand(&own), CMD_WB0);

    // Both delays, 0 and 11, must end as 001 for a time variable.
    for (const char* delay : {"0", "11"}) {
        auto t = Model(2);
        Choose(*t, 37);
        t->m_nVariable = 37;
        t->m_nPulseIntDigits = 2;
        t->m_nPulseDecDigits = 2;
        t->m_strSetDU = "1";
        t->m_strSetC = "5";
        t->m_strDelay = delay;
        EXPECT_EQ(t->BuildSetPointText(), Id(37) + ",01.50,001") << delay;
    }
}

TEST_F(DigitalOutModelTest, BandAndModuleFunctions)
{
    Select("ZAAA00001", "2.00"); // KDX 7110
    // The option and the key together switch on the band layout with its second set-point, so both
    // are set before the model is made.
    inst->m_bBandOption = 1;
    WriteProfileInt("INOUT", "bBand", 1);
    auto m = Model(1);
    Choose(*m, 1);
    m->m_nVariable = 1;
    m->m_nMode = 3; // the outer band without module channels
    m->m_strSetDU = "010";
    m->m_strSetC = "00";
    m->m_strSetDUNew = "090";
    m->m_strSetCNew = "50";
    m->m_strHyst = "1";
    m->m_strDelay = "5";
    EXPECT_EQ(m->DigitalOutFunction(), OUTFN_BAND_E);
    // The second set-point is sent first: 090.50 from the New fields, then 010.00.
    EXPECT_EQ(m->BuildSetPointText(), Id(1) + ",E,090.50,010.00,01,005");

    // With module channels the list holds the module function at 2 and the
    // outer band at 4, in the layout and in the command alike.
    inst->m_ioModules.Add(IO_TYPE_OUTPUT, 1, 2, 1);
    m->m_nMode = 2;
    EXPECT_EQ(m->DigitalOutFunction(), OUTFN_MODULE);
    // The module function sends 00 in place of the variable's id, although a variable is still
    // chosen.
    EXPECT_EQ(m->BuildSetPointText(), "00,E,00.00,00,000");
    // The module entry moves the outer band from index 3 to 4, so a mode index has a meaning only
    // together with the channel list.
    m->m_nMode = 4;
    EXPECT_EQ(m->DigitalOutFunction(), OUTFN_BAND_E);
    m->UpdateControlStates(FALSE);
    // The outer band needs both set-points, so the fields of both are enabled.
    EXPECT_TRUE(m->m_enabled[1072]);
    EXPECT_TRUE(m->m_enabled[1069]);
    // High alarm in the band layout works on set-point 2 only.
    m->m_nMode = 0;
    m->UpdateControlStates(FALSE);
    EXPECT_FALSE(m->m_enabled[1069]);
    EXPECT_TRUE(m->m_enabled[1072]);
}

TEST_F(DigitalOutModelTest, ConstructorReadsAndCorrectsTheStoredFields)
{
    Select("TXA000123", "2.15");
    WriteProfileString("VELMORO", "Set DU Digital 2", "123");
    // A two-digit model keeps the last two digits of the stored text. The key itself stays "123",
    // as the next model reads all three from it.
    EXPECT_EQ(Model(2)->m_strSetDU, "23");
    Select("WAAH00001", "2.00"); // KDX 9300 keeps three digits
    EXPECT_EQ(Model(2)->m_strSetDU, "123");

    Select("IAAY00001", "1.05"); // KDX 507
    inst->m_bOutputPT = TRUE;
    WriteProfileString("VELMORO", "Hyst Digital 3", "150");
    EXPECT_EQ(Model(3)->m_strHyst3, "50");

    inst->m_nWiringMode = 0;
    // The same item stands for different variables: 17 here and 12 on the serial below. The
    // function is static and takes its answer from the instrument's current state.
    EXPECT_EQ(CDigitalOutModel::VariableIndexOfItem(10), 17);
    Select("IAAZ00001", "2.00"); // serial IZ
    inst->m_bOutputPT = FALSE;
    EXPECT_EQ(CDigitalOutModel::VariableIndexOfItem(10), 12);

    Select("TXA000123", "2.15");
    // One digit each: 2 places before the decimal point and 3 after it for a counter.
    inst->m_strCsdo = "23";
    WriteProfileInt("VELMORO", "Var Digital 4", 27);
    auto counter = Model(4);
    EXPECT_EQ(counter->m_nPulseIntDigits, 2);
    EXPECT_EQ(counter->m_nPulseDecDigits, 3);
    WriteProfileInt("VELMORO", "Var Digital 4", 37);
    auto time = Model(4);
    EXPECT_EQ(time->m_nPulseIntDigits, 2);
    // m_strCsdo is still "23", yet a time variable gets two decimals.
    EXPECT_EQ(time->m_nPulseDecDigits, 2);
}

TEST_F(DigitalOutModelTest, DelayListModelsStoreWhatTheUserEdited)
{
    Select("IAAZ00001", "2.00");
    auto m = Model(2);
    Choose(*m, 1);
    m->m_strHyst3 = "45";
    m->m_nDelayIndex = 3;
    m->StoreSettings();
    // The hysteresis is stored filled up to three digits and the delay as its list index, 3 as
    // "003", not as a time.
    EXPECT_EQ(GetProfileString("VELMORO", "Hyst Digital 2", ""), "045");
    EXPECT_EQ(GetProfileString("VELMORO", "Delay Digital 2", ""), "003");
    auto again = Model(2);
    EXPECT_EQ(again->m_strHyst3, "045");
    EXPECT_EQ(again->m_nDelayIndex, 3);
    Choose(*again, 1);
    again->m_nVariable = 1;
    again->m_nDelayIndex = 4;
    EXPECT_EQ(again->BuildSetPointText().Right(4), ",004");

    Select("TXA000123", "2.15");
    auto sp = Model(2, TRUE);
    Choose(*sp, 1);
    sp->StoreSettings();
    // Set-points have a key name of their own, so an output and a set-point with the same number
    // do not overwrite each other.
    EXPECT_EQ(GetProfileInt("VELMORO", "SetPoint Var Digital 2", -9), 1);
}

// The set-point dialog of the models with the delay list: every code the
// list offers, stored, opens selected and is stored back unchanged, as the
// window does it (fill, selection, store).
TEST_F(DigitalOutModelTest, DelayListSetPointsKeepEveryStoredCode)
{
    // Select does not touch m_bOutputPT, so each serial carries its value along.
    struct Instrument {
        const char* serial;
        BOOL pt;
    };
    for (const Instrument& model : {Instrument{"IAAZ00001", FALSE}, Instrument{"IAAY00001", TRUE}}) {
        for (int wiring : {0, 1}) {
            SCOPED_TRACE(std::string(model.serial) + " wiring " + std::to_string(wiring));
            Select(model.serial, "2.00");
            inst->m_bOutputPT = model.pt;
            inst->m_nWiringMode = wiring;
            // Called after the serial, the flag and the wiring are set and before the list is
            // filled, so the captions belong to this combination.
            inst->SelectCaptionTables();
            CVariableItemList items;
            int code = -1;
            inst->FillVariableCombo(&items, &code, VARLIST_SETPOINT, 1);
            // Copied out first, because the loop below fills the list again for each code.
            std::vector<int> listed;
            for (int i = 0; i < GetComboVariableCount(); ++i)
                listed.push_back(GetComboVariableCode(i));
            std::vector<int> offered;
            for (int c : listed) {
                WriteProfileInt("VELMORO", "SetPoint Var Digital 1", c);
                auto m = Model(1, TRUE);
                int shown = m->m_nVariable;
                // The fill may change the code passed in. If shown differs from c afterwards, the
                // list has no item for c and the code is skipped.
                inst->FillVariableCombo(&items, &shown, VARLIST_SETPOINT, 1);
                if (shown != c)
                    continue; // a code the list does not offer
                offered.push_back(c);
                m->m_nVariableItem = items.GetCurSel();
                m->StoreSettings();
                EXPECT_EQ(GetProfileInt("VELMORO", "SetPoint Var Digital 1", -9), c) << "item " << items.GetCurSel();
            }
            // Guards the skip above: as many codes must have made the round trip as the list has
            // items.
            EXPECT_EQ(static_cast<int>(offered.size()), items.GetCount());
        }
    }
}

TEST_F(DigitalOutModelTest, ControlStatesBySetPointCounterAndCode62)
{
    Select("ZAAH00001", "2.00"); // KDX 7300
    auto sp = Model(1, TRUE);
    Choose(*sp, 1);
    sp->FillModeCombo();
    ASSERT_EQ(sp->m_astrModeItems.size(), 1u);
    // A set-point has no mode to choose, so the list holds one blank item and its control is
    // disabled.
    EXPECT_EQ(sp->m_astrModeItems[0], " ");
    EXPECT_FALSE(sp->m_enabled[1074]);

    auto m = Model(1);
    Choose(*m, 62);
    // Choose writes the field without any notice, so the handler is called by hand, as the window
    // would after a selection.
    m->OnSelChangeVariable();
    for (int id : {1074, 1070, 1069, 1079, 1005, 1164})
        EXPECT_FALSE(m->m_enabled[id]) << id;
    EXPECT_TRUE(m->m_enabled[1075]);

    // A counter that is not a time variable: delay 500, disabled.
    Choose(*m, 27);
    m->OnSelChangeVariable();
    EXPECT_EQ(m->m_strDelay, "500");
    EXPECT_FALSE(m->m_enabled[1073]);
}

TEST_F(DigitalOutModelTest, SetPointScaling)
{
    Select("WAAH00001", "2.00"); // KDX 9300
    auto m = Model(1);
    Choose(*m, 1); // a phase voltage
    m->FillPrefixCombos();
    m->m_strSetDU = "151";
    m->m_strSetC = "00";
    m->OnChangeSetPercent();
    EXPECT_EQ(m->m_strSetDU, "150");
    EXPECT_EQ(m->m_strSetC, "00");
    const double fs = m->GetSetPointFullScale(1);
    double shown = 0;
    TextToScaledValue(m->m_strSetAbs, &shown);
    // The text is in the unit of the selected prefix, so it is brought back to the base unit
    // before the comparison with 150 % of the full scale.
    shown *= m->m_nSetPrefix == 1 ? 1e3 : 1.0;
    EXPECT_NEAR(shown, 1.5 * fs, 1.5 * fs * 0.001);

    // "2k" with the prefix k means 2,000,000: held to 1.5 x full scale.
    m->m_strSetAbs = "2k";
    m->m_nSetPrefix = 1;
    m->OnChangeSetAbs();
    EXPECT_EQ(m->m_strSetDU, "150");

    // A two-digit model: 99.50 stays, 100 becomes 99.99; full scale gives 99.99.
    Select("TXA000123", "2.15");
    auto two = Model(1);
    Choose(*two, 7);
    two->m_strSetDU = "99";
    two->m_strSetC = "50";
    two->OnChangeSetPercent();
    EXPECT_EQ(two->m_strSetC, "50");
    // The full scale of code 7 on this model is 5, so this is 100 %, which two digits can show as
    // 99.99 at most.
    two->m_strSetAbs = "5";
    two->m_nSetPrefix = 0;
    two->OnChangeSetAbs();
    EXPECT_EQ(two->m_strSetDU, "99");
    EXPECT_EQ(two->m_strSetC, "99");

    // A harmonic reaching 1000: "k" in the second list only.
    Select("ZAAH00001", "2.00");
    inst->m_bBandOption = 1;
    WriteProfileInt("INOUT", "bBand", 1);
    auto band = Model(1);
    Choose(*band, 100);
    // "k" has a use only when 150 % of the full scale reaches 1000, so the lists are compared
    // under that condition.
    if (band->GetSetPointFullScale(100) * 1.5 >= 1000) {
        band->FillPrefixCombos();
        EXPECT_EQ(band->m_astrPrefixItems.size(), 1u);
        EXPECT_GE(band->m_astrPrefixItemsNew.size(), 2u);
    }
}

TEST_F(DigitalOutModelTest, ZeroFullScaleLeavesThePerCentAsTyped)
{
    Select("JAAA00001", "2.00");
    // The full scale of the current becomes 0, so neither direction can be worked out. The typed
    // 050 must survive, and the absolute text must not show the result of a division by zero.
    WriteProfileString(kProgr, "CT Ratio", "0000");
    auto m = Model(1);
    Choose(*m, 7);
    m->m_strSetDU = "050";
    m->m_strSetC = "00";
    m->OnChangeSetPercent();
    m->m_strSetAbs = "3";
    m->OnChangeSetAbs();
    EXPECT_EQ(m->m_strSetDU, "050");
    EXPECT_EQ(m->m_strSetAbs.Find("inf"), -1);
    EXPECT_EQ(m->m_strSetAbs.Find("nan"), -1);
}

} // namespace
