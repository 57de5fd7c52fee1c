// The channel list's rules and the opening of a channel, without a window:
// lines, line-to-channel mapping, templates, the demand-synchronisation
// input and the Modbus read of a channel's setup.
#include <gtest/gtest.h>

#include <memory>

#include "instrument/ChannelTemplates.h"
#include "instrument/Identity.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "setup/IoChannelSetup.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/IoChannelList.h"
#include "support/AssembledFrameState.h"
#include "EnglishStrings.h"

namespace {

// Checks the step between picking a line in the channel list and opening its dialog. A line number
// is mapped to a position in the instrument's channel list, and PrepareChannelOpen then refuses
// it, asks for a Modbus read, or names the dialog template. It leaves the chosen position in the
// profile, where the dialog's model can find it. The last test covers queuing a single command,
// which relies on the command table that SetUp fills.
class IoChannelSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLangStringTable(ReadEnglishStrings());
        frame = std::make_unique<AssembledFrameState>();
        inst = g_pInstrument;
        // Puts the default text and description of each command in place; requests and jobs append
        // their parameters to these.
        frame->FillCommandTable();
        WriteProfileInt("INOUT", "Ord", 0);
        WriteProfileInt("INOUT", "SetPoint", 0);
        WriteProfileInt("INOUT", "bBand", 7); // "not written" shows as 7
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
    IoChannel* Add(int type, int kind, int number, const char* text = "channel")
    {
        // The list creates the entry and the caller only borrows the pointer, here to set the text
        // afterwards.
        IoChannel* ch = inst->m_ioModules.Add(type, kind, 1, number);
        ch->strText = text;
        return ch;
    }
    // Two digital inputs, two digital outputs, two set-points.
    void SixChannels()
    {
        // The order matters: these become positions 0 to 5, with the set-points at 4 and 5, and
        // the tests use these numbers directly.
        Add(IO_TYPE_INPUT, IO_KIND_DIGITAL, 1, "DI 1");
        Add(IO_TYPE_INPUT, IO_KIND_DIGITAL, 2, "DI 2");
        Add(IO_TYPE_OUTPUT, IO_KIND_DIGITAL, 1, "DO 1");
        Add(IO_TYPE_OUTPUT, IO_KIND_DIGITAL, 2, "DO 2");
        Add(IO_TYPE_OUTPUT, IO_KIND_SETPOINT, 1, "SP 1");
        Add(IO_TYPE_OUTPUT, IO_KIND_SETPOINT, 2, "SP 2");
    }
    // The template and band results go into fixture members, which live on between calls. Check
    // the returned state before relying on them.
    ChannelOpen Open(int index)
    {
        return PrepareChannelOpen(*frame, *inst, index, &templateId, &band);
    }

    std::unique_ptr<AssembledFrameState> frame;
    CInstrument* inst = nullptr;
    int templateId = 0;
    BOOL band = FALSE;
};

TEST_F(IoChannelSetupTest, ModuleAndSetPointListsNumberTheirLinesAndMapThemBack)
{
    Select("TXA000123", "2.15");
    SixChannels();
    inst->m_ioModules.GetAt(2)->strText = "Digitalausgang 1\tEing\xE4nge";
    const std::vector<CString> modules = BuildInOutListLines(*inst, FALSE);
    ASSERT_EQ(modules.size(), 4u);
    EXPECT_EQ(modules[0], "1\tDI 1");
    EXPECT_EQ(modules[2], "3\t\tDigitaleingang 3\t   \t");
    EXPECT_EQ(modules[3], "4\tDO 2");
    // Set-points form a list of their own, numbered from 1 again.
    const std::vector<CString> setPoints = BuildInOutListLines(*inst, TRUE);
    ASSERT_EQ(setPoints.size(), 2u);
    EXPECT_EQ(setPoints[0], "1\tSP 1");
    EXPECT_EQ(setPoints[1], "2\tSP 2");

    EXPECT_EQ(ChannelIndexOfLine(*inst, 1, TRUE), 5);
    EXPECT_EQ(ChannelIndexOfLine(*inst, 3, FALSE), 3);
    // No selection, or a line past the end, names no channel at all.
    for (int line : {-1, 2})
        EXPECT_EQ(ChannelIndexOfLine(*inst, line, TRUE), -1) << line;
    EXPECT_EQ(ChannelIndexOfLine(*inst, 4, FALSE), -1);

    EXPECT_EQ(Open(ChannelIndexOfLine(*inst, 1, TRUE)), ChannelOpen::Dialog);
    EXPECT_EQ(GetProfileInt("INOUT", "Ord", -1), 5);
    // Besides the position, the kind of list is recorded: 1 for a set-point, 0 for a module
    // channel.
    EXPECT_EQ(GetProfileInt("INOUT", "SetPoint", -1), 1);
    EXPECT_EQ(Open(-1), ChannelOpen::Nothing);
    // Opening nothing must leave the last valid position in place.
    EXPECT_EQ(GetProfileInt("INOUT", "Ord", -1), 5);
}

TEST_F(IoChannelSetupTest, DemandSynchronisationInputIsRefused)
{
    Select("WAAH00001", "2.00"); // KDX 9300
    Add(IO_TYPE_INPUT, IO_KIND_DIGITAL, 1);
    Add(IO_TYPE_INPUT, IO_KIND_DIGITAL, 2);
    Add(IO_TYPE_INPUT, IO_KIND_DIGITAL, 3);
    inst->m_nSetupRegD7 = 5;
    // Position 2 holds input 3. With the register at 5 this input is taken for demand
    // synchronisation and gets no dialog, while input 2 opens as usual.
    EXPECT_EQ(Open(2), ChannelOpen::DemandSync);
    // The position is recorded even though the channel is refused.
    EXPECT_EQ(GetProfileInt("INOUT", "Ord", -1), 2);
    EXPECT_EQ(Open(1), ChannelOpen::Dialog);
    EXPECT_EQ(templateId, IDD_ANALOG_IN);
    inst->m_nSetupRegD7 = 2;
    EXPECT_EQ(Open(2), ChannelOpen::Dialog);
    EXPECT_EQ(templateId, IDD_ANALOG_IN);
    // Below release 2.00 the input is an ordinary one.
    inst->m_nSetupRegD7 = 5;
    inst->m_strRelease = "1.90";
    EXPECT_EQ(Open(2), ChannelOpen::Dialog);
}

TEST_F(IoChannelSetupTest, DigitalOutputTemplateFollowsPulseFormatAndBandOption)
{
    Select("ZAAA00001", "2.00"); // KDX 7110
    Add(IO_TYPE_OUTPUT, IO_KIND_DIGITAL, 1);
    struct Case {
        const char* csdo;
        BOOL bandOption;
        int templateId;
        BOOL band;
        // The expected "bBand" entry after the call, where 7 means that it was not written.
        int bBandKey;
    };
    // The pulse text decides first: only when it is not empty does the band option choose between
    // the two pulse templates. With an empty text the option has no effect and the plain template
    // is used.
    const Case cases[] = {
        {"123", 1, IDD_DIGITAL_OUT_BAND, TRUE, 1},
        {"123", 0, IDD_DIGITAL_OUT_PULSE, FALSE, 0},
        {"", 1, IDD_DIGITAL_OUT, FALSE, 7}, // "bBand" untouched
    };
    for (const Case& c : cases) {
        // Set again for each case; otherwise the last one would find the 0 left by the case before
        // it.
        WriteProfileInt("INOUT", "bBand", 7);
        inst->m_strCsdo = c.csdo;
        inst->m_bBandOption = c.bandOption;
        EXPECT_EQ(Open(0), ChannelOpen::Dialog);
        EXPECT_EQ(templateId, c.templateId) << c.csdo << c.bandOption;
        EXPECT_EQ(band, c.band);
        EXPECT_EQ(GetProfileInt("INOUT", "bBand", -1), c.bBandKey);
        EXPECT_EQ(GetProfileInt("INOUT", "SetPoint", -1), 0);
    }
    // The small family's digital outputs are pulse outputs; counters have
    // their own dialog.
    Select("JAAA00001", "2.00"); // KDX 58X
    // The pulse text is still empty from the last case, which led to the plain template on the
    // other model. Here the family alone decides.
    EXPECT_EQ(Open(0), ChannelOpen::Dialog);
    EXPECT_EQ(templateId, IDD_PULSE_OUT);
    Add(IO_TYPE_COUNTER, IO_KIND_COUNTER, 1);
    EXPECT_EQ(Open(1), ChannelOpen::Dialog);
    EXPECT_EQ(templateId, IDD_COUNTER);
}

TEST_F(IoChannelSetupTest, ModbusReadAsksOnlyForChannelsWithARegisterBlock)
{
    Select("ZAAH00001", "2.00"); // KDX 7300
    // From here on, opening a channel may first request its setup from the instrument and return
    // ModbusRead instead of Dialog.
    frame->m_bModbus = TRUE;
    Add(IO_TYPE_OUTPUT, IO_KIND_ANALOG, 3);  // 0: AO3
    Add(IO_TYPE_OUTPUT, IO_KIND_ANALOG, 5);  // 1: AO5, no block
    Add(IO_TYPE_INPUT, IO_KIND_DIGITAL, 4);  // 2: DI4
    Add(IO_TYPE_OUTPUT, IO_KIND_DIGITAL, 7); // 3: DO7, no block
    Add(IO_TYPE_COUNTER, IO_KIND_COUNTER, 1); // 4: counter
    Add(IO_TYPE_OUTPUT, IO_KIND_SETPOINT, 1); // 5: set-point

    // The request names the channel by kind and number: output 3 becomes AO3. The read is also
    // made the current operation.
    EXPECT_EQ(Open(0), ChannelOpen::ModbusRead);
    EXPECT_EQ(frame->m_astrCommandText[CMD_MODBUS_SPECIAL_SETUP_REQUEST], "MODBUS_SPECIAL_SETUP_REQUEST=AO3");
    EXPECT_EQ(frame->m_nCurrentOperation, CMD_MODBUS_SPECIAL_SETUP_REQUEST);
    EXPECT_EQ(Open(2), ChannelOpen::ModbusRead);
    // The text starts from its default on each request, so AO3 from the call before is gone.
    EXPECT_EQ(frame->m_astrCommandText[CMD_MODBUS_SPECIAL_SETUP_REQUEST], "MODBUS_SPECIAL_SETUP_REQUEST=DI4");

    // Without a register block nothing is asked: the dialog opens at once.
    frame->m_nCurrentOperation = -1;
    frame->FillCommandTable();
    const std::pair<int, int> direct[] = {{1, IDD_ANALOG_OUT}, {3, IDD_DIGITAL_OUT}, {4, IDD_COUNTER}};
    for (auto [index, expected] : direct) {
        EXPECT_EQ(Open(index), ChannelOpen::Dialog) << index;
        EXPECT_EQ(templateId, expected) << index;
    }
    // Over Modbus a set-point on this model opens nothing: neither a request nor a dialog follows.
    EXPECT_EQ(Open(5), ChannelOpen::Nothing);
    EXPECT_EQ(frame->m_nCurrentOperation, -1);
    EXPECT_EQ(frame->m_astrCommandText[CMD_MODBUS_SPECIAL_SETUP_REQUEST], "MODBUS_SPECIAL_SETUP_REQUEST=");

    // Letter-family models read no channel over Modbus, and a model whose
    // register map has no I/O blocks asks for nothing either.
    for (const char* serial : {"GAAZ00001", "TXA000123"}) {
        Select(serial, "2.00");
        // Modbus is still on and this is the same AO3 that was requested above; only the model has
        // changed.
        EXPECT_EQ(Open(0), ChannelOpen::Dialog) << serial;
        EXPECT_EQ(templateId, IDD_ANALOG_OUT);
    }
}

TEST_F(IoChannelSetupTest, OneCommandJobAppendsItsParametersAndCaption)
{
    ASSERT_TRUE(QueueOneCommand(*frame, CMD_WCA, "03,05,4,000.00,100.00", " [TR42B]"));
    EXPECT_EQ(g_anCommandQueue[0], CMD_WCA);
    // A 0 ends the queue, so the job consists of one command.
    EXPECT_EQ(g_anCommandQueue[1], 0);
    EXPECT_EQ(frame->m_astrCommandText[CMD_WCA], "WCA=03,05,4,000.00,100.00");
    EXPECT_FALSE(frame->m_astrCommandDescr[CMD_WCA].IsEmpty());
    // The caption is the command's description with the given suffix, which brings its own leading
    // blank.
    EXPECT_EQ(frame->m_astrQueueCaption[0], frame->m_astrCommandDescr[CMD_WCA] + " [TR42B]");
    EXPECT_TRUE(g_bQueuedJob);
    // A second job starts from the default text again.
    ASSERT_TRUE(QueueOneCommand(*frame, CMD_WCA, "01,05,0,000.00,050.00", ""));
    // If the text were not reset, these parameters would follow those of the first job.
    EXPECT_EQ(frame->m_astrCommandText[CMD_WCA], "WCA=01,05,0,000.00,050.00");
    // Command 0 is refused, as it could not be told from the end of the queue.
    EXPECT_FALSE(QueueOneCommand(*frame, 0, "x", ""));
}

} // namespace
