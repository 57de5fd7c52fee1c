// Analog input and counter input channels without their windows: the stored
// and sent constant, the unit list, the resolution texts and the commands.
#include <gtest/gtest.h>

#include <memory>

#include "instrument/ChannelTemplates.h"
#include "instrument/Identity.h"
#include "instrument/Variables.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "setup/InputChannelModels.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/IoChannelList.h"
#include "support/AssembledFrameState.h"
#include "EnglishStrings.h"

namespace {

// Checks the models behind the analog input and counter dialogs: how they pad and store settings,
// build list texts and choose the command to send. A test first selects an instrument and then a
// channel, because the models take no channel argument and find theirs through the instrument's
// list and the "Ord" profile entry. Settings pass between model objects through the profile, so
// one model can store what another reads.
class InputChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The unit lists need the language table, which is empty if the string directory cannot be
        // opened.
        SetLangStringTable(ReadEnglishStrings());
        frame = std::make_unique<AssembledFrameState>();
        inst = g_pInstrument;
        // Position 0 is where Channel() puts its single entry.
        WriteProfileInt("INOUT", "Ord", 0);
    }
    void TearDown() override
    {
        frame.reset();
        SetLangStringTable({});
    }
    // Changes the identity only. The channel list stays, so a test can try the same channel on
    // another model.
    void Select(const char* serial, const char* release)
    {
        inst->m_strSerialNumber = serial;
        inst->m_strRelease = release;
        inst->m_strModel = ModelNameFromIdCode(serial);
    }
    void Channel(int type, int kind, int number)
    {
        // Without clearing, the new channel would land behind the old one and "Ord" 0 would still
        // name the old one.
        inst->m_ioModules.RemoveAll();
        inst->m_ioModules.Add(type, kind, 1, number);
    }

    std::unique_ptr<AssembledFrameState> frame;
    // Not owned here; it is taken from the global once the frame has been built.
    CInstrument* inst = nullptr;
};

TEST_F(InputChannelTest, AnalogInputConstantUnitAndCommand)
{
    Select("WAAH00001", "2.00"); // KDX 9300: three digits, the full unit list
    Channel(IO_TYPE_INPUT, IO_KIND_DIGITAL, 1);
    CAnalogInModel m;
    ASSERT_EQ(CAnalogInModel::UnitItems().size(), 18u);
    m.m_strSetUnit = "12";
    m.m_strSetDec = "5";
    m.m_nUnit = 10; // m3
    m.StoreSettings();
    CString params;
    EXPECT_EQ(m.ChooseCommand(&params), CMD_WA2);
    // The whole part is filled with zeros on the left and the decimals on the right, so 12 and 5
    // become 012.500. The unit position follows as five hexadecimal digits: 10 is 0000A.
    EXPECT_EQ(params, "I,012.500,0000A");
    m.m_nUnit = 17;
    m.ChooseCommand(&params);
    EXPECT_EQ(params.Right(5), "00011");

    WriteProfileString("VELMORO", "AnalogIn SetUnit1", "5");
    WriteProfileString("VELMORO", "AnalogIn SetDec1", "25");
    // Mode 4 is not accepted on reading and comes back as 0.
    WriteProfileInt("VELMORO", "AnalogIn Mode1", 4);
    CAnalogInModel stored;
    // The first argument is the length of the unit list, against which the stored position is
    // checked.
    stored.ReadListPositions(18, 1);
    EXPECT_EQ(stored.m_strSetUnit, "005");
    EXPECT_EQ(stored.m_strSetDec, "250");
    EXPECT_EQ(stored.m_nMode, 0);
    stored.m_strSetDec = "1234";
    stored.StoreSettings();
    // Of "1234" the last three digits are kept.
    EXPECT_EQ(GetProfileString("VELMORO", "AnalogIn SetDec1", ""), "234");
    EXPECT_EQ(GetProfileInt("VELMORO", "AnalogIn Mode1", -1), 0);

    // One "kWh" item elsewhere: a stored position 3 becomes 0.
    Select("TXA000123", "2.15");
    WriteProfileInt("VELMORO", "AnalogIn Unit1", 3);
    CAnalogInModel single;
    ASSERT_EQ(CAnalogInModel::UnitItems().size(), 1u);
    single.ReadListPositions(1, 1);
    EXPECT_EQ(single.m_nUnit, 0);

    // Input 3 of the KDX 526 family by 190; input 5 has no command.
    Select("RAAAD0001", "2.00"); // KDX 526
    Channel(IO_TYPE_INPUT, IO_KIND_DIGITAL, 3);
    EXPECT_EQ(CAnalogInModel().ChooseCommand(&params), CMD_WA6_190);
    Select("TXA000123", "2.15");
    EXPECT_EQ(CAnalogInModel().ChooseCommand(&params), CMD_WA6);
    Channel(IO_TYPE_INPUT, IO_KIND_DIGITAL, 5);
    // 0 means that there is nothing to send for this input.
    EXPECT_EQ(CAnalogInModel().ChooseCommand(&params), 0);

}

TEST_F(InputChannelTest, CounterResolutionTextsFromTheEnergyReading)
{
    Select("TXA000123", "2.15");
    Channel(IO_TYPE_COUNTER, IO_KIND_COUNTER, 1);
    struct Case {
        const char* reading;
        const char* first;
        const char* second;
    };
    // The two steps are 10 and 100 times the last digit shown. "000123.45 k" ends in hundredths,
    // giving 0.1 k and 1.0 k; "000123 k" ends in ones, giving 10 k and 100 k. A reading without
    // digits falls back to 10 and 100 with no prefix.
    const Case cases[] = {
        {"000123.45 k", "0.1 k", "1.0 k"},
        {"1.2345 M", "0.001 M", "0.01 M"},
        {"000123 k", "10 k", "100 k"},
        {"---.-", "10 ", "100 "},
    };
    for (const Case& c : cases) {
        inst->m_astrValue[27] = c.reading;
        CCounterModel m;
        m.BuildResolutionTexts();
        EXPECT_EQ(m.m_strResolution1, c.first) << c.reading;
        EXPECT_EQ(m.m_strResolution2, c.second) << c.reading;
    }
    inst->m_astrValue[27] = "000123.45 k";
    CCounterModel m;
    m.BuildResolutionTexts();
    const CString unit = GetVariableUnit(27);
    // The list item is the resolution text with the variable's unit added, so "0.1 k" already
    // carries the prefix.
    EXPECT_EQ(m.ResolutionItems(27)[0], "0.1 k" + unit);

    Select("JAAA00001", "2.00"); // KDX 58X, the small family
    // This family takes its reading from entry 64 instead of 27. The last digit is 0.1 k, so the
    // steps are 1.0 k and 10.0 k.
    inst->m_astrValue[64] = "0012345.6 k";
    CCounterModel small;
    small.BuildResolutionTexts();
    EXPECT_EQ(small.m_strResolution1, "1.0 k");
    EXPECT_EQ(small.m_strResolution2, "10.0 k");
}

TEST_F(InputChannelTest, CounterCommandsAndStoredResolution)
{
    Select("TXA000123", "2.15");
    Channel(IO_TYPE_COUNTER, IO_KIND_COUNTER, 1);
    const CString id = VariableCodeToProtocolId(27);
    CCounterModel one;
    one.m_nResolution = 0;
    CString params;
    EXPECT_EQ(one.ChooseCommand(27, &params), CMD_WC0_103);
    // The resolution is sent as its list position plus 2: 0 gives 2 and 1 gives 3.
    EXPECT_EQ(params, id + ",2");
    one.m_nResolution = 1;
    one.ChooseCommand(27, &params);
    EXPECT_EQ(params, id + ",3");
    one.StoreSettings(27);
    EXPECT_EQ(GetProfileInt("VELMORO", "Counter Resolution 1", -1), 1);
    // Storing from counter 1 also sets the entry of counter 2.
    EXPECT_EQ(GetProfileInt("VELMORO", "Counter Resolution 2", -1), 1);

    Channel(IO_TYPE_COUNTER, IO_KIND_COUNTER, 2);
    CCounterModel two;
    // The second counter has no resolution of its own to choose, so its command carries the
    // protocol id alone.
    EXPECT_FALSE(two.ResolutionEnabled());
    EXPECT_EQ(two.ChooseCommand(27, &params), CMD_WC1_104);
    EXPECT_EQ(params, id);
    Channel(IO_TYPE_COUNTER, IO_KIND_COUNTER, 3);
    EXPECT_EQ(CCounterModel().ChooseCommand(27, &params), 0);

    // A stored resolution other than 0 or 1 selects the first item.
    Channel(IO_TYPE_COUNTER, IO_KIND_COUNTER, 1);
    WriteProfileInt("VELMORO", "Counter Resolution 1", 7);
    CCounterModel odd;
    EXPECT_EQ(odd.ResolutionSelection(), 0);

    Select("JAAA00001", "2.00");
    CCounterModel small;
    small.m_nResolution = 0;
    EXPECT_EQ(small.ChooseCommand(27, &params), CMD_WC0_103);
    // The small family uses the same command with a different text: a leading P, the protocol id
    // and two more fields.
    EXPECT_EQ(params, "P," + CString(VariableCodeToProtocolId(27)) + ",0010.00,100");
}

} // namespace
