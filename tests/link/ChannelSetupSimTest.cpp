// Opening an analog output over Modbus: the channel's setup block is read
// from the simulator and the channel's dialog is asked for on the answer.
#include <string>

#include "LinkTestFrame.h"
#include "instrument/ChannelTemplates.h"
#include "platform/Profile.h"
#include "setup/IoChannelSetup.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/IoChannelList.h"
#include "support/SimHelper.h"

namespace korvane::test {
namespace {

class ChannelFrame : public LinkTestFrame {
public:
    // Notes the template instead of opening a dialog, so the test runs unattended and can count
    // the requests.
    void OpenChannelDialog(int templateId, BOOL) override { opened.push_back(templateId); }
    std::vector<int> opened;
};

class ChannelSetupSimTest : public LinkTest {};

TEST_F(ChannelSetupSimTest, ModbusReadOfAnAnalogOutputAsksForItsRegisterBlock)
{
    SimOptions options;
    options.serial = "ZAAH00001"; // a KDX 7300
    options.release = "2.00";
    options.modbus = "rtu";
    std::string whyNot;
    auto sim = SimProcess::StartPty(options, 1, &whyNot);
    if (!sim)
        FAIL() << whyNot;
    // Modbus on and ASCII off match the simulator's rtu mode; both are stored before the frame is
    // built.
    WriteProfileInt("NET SETUP", "Modbus", 1);
    WriteProfileInt("NET SETUP", "AsciiModbus", 0);
    ChannelFrame frame;
    frame.m_nBaudIndex = 4;
    frame.m_bLinkPaused = FALSE;
    g_pInstrument->m_strLogicAddress = "01";
    g_nNextCommand = CMD_R63_55; // identification, then polling
    // The serial number alone is not enough: the identity chain may still have reads to send.
    ASSERT_TRUE(TickUntil([] { return g_pInstrument->m_strSerialNumber == "ZAAH00001" && !g_bIdentityReadChain; },
        4000, 2));
    ASSERT_TRUE(frame.m_bModbus);

    CInstrument& inst = *g_pInstrument;
    inst.m_ioModules.RemoveAll();
    // The list's only entry, so index 0 below means this one; its 3 returns in AO3.
    inst.m_ioModules.Add(IO_TYPE_OUTPUT, IO_KIND_ANALOG, 1, 3);
    int templateId = 0;
    BOOL band = FALSE;
    ASSERT_EQ(PrepareChannelOpen(frame, inst, 0, &templateId, &band), ChannelOpen::ModbusRead);
    EXPECT_EQ(frame.m_astrCommandText[CMD_MODBUS_SPECIAL_SETUP_REQUEST], "MODBUS_SPECIAL_SETUP_REQUEST=AO3");
    // Only a non-null marker, not a real window: it may be compared and cleared, never called
    // through.
    frame.m_pAlarmWnd = reinterpret_cast<CAlarmWarnDlg*>(&frame); // a waiting window is open
    auto asked = [&sim] {
        // Address 01, function 03, start E158 and a count of 0004, which gives E158 to E15B.
        for (const std::string& line : sim->Requests())
            if (line == "modbus 01 03E1580004")
                return true;
        return false;
    };
    EXPECT_TRUE(TickUntil(asked, 4000, 2)) << "no read of registers E158..E15B";
    EXPECT_TRUE(TickUntil([&frame] { return !frame.opened.empty(); }, 4000, 2));
    // One entry exactly: the dialog is asked for once, after the read.
    EXPECT_EQ(frame.opened, std::vector<int>{IDD_ANALOG_OUT});
    EXPECT_EQ(frame.m_pAlarmWnd, nullptr);
}

} // namespace
} // namespace korvane::test
