// Live readings from the instrument simulator through the real link and
// dispatcher: the reading texts fill within a few polls and follow the
// simulator when its values change. Native on a pseudo-terminal, and Modbus
// RTU.
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "LinkTestFrame.h"
#include "link/Frame.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "platform/Profile.h"
#include "support/SimHelper.h"

namespace korvane::test {
namespace {

class ReadingsSimTest : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        values = MakeTempDir("values") + "/values.txt";
        WriteFileBytes(values, "1=231.4\n8=1.52\n");
    }

    static bool Shows(int code, const std::string& number)
    {
        return g_pInstrument->m_astrValue[code].str().find(number) != std::string::npos;
    }

    std::string values;
};

TEST_F(ReadingsSimTest, NativeReadingsFollowTheInstrument)
{
    SimOptions options;
    options.serial = "TXA000123"; // a KDX 8400
    options.release = "2.15";
    options.values = values;
    std::string whyNot;
    auto sim = SimProcess::StartPty(options, 1, &whyNot);
    if (!sim)
        FAIL() << whyNot;
    LinkTestFrame frame;
    frame.m_nBaudIndex = 4;
    WriteProfileString("COM", "Serial Number", "TXA000123");
    frame.SelectInstrument("TXA000123", nullptr);

    ASSERT_TRUE(TickUntil([] { return Shows(1, "231.4") && !g_bIdentityReadChain; }, 4000, 2))
        << g_pInstrument->m_astrValue[1].str();
    EXPECT_TRUE(Shows(8, "1.520"));
    EXPECT_TRUE(Shows(31, "50.00"));

    WriteFileBytes(values, "1=229.8\n8=0.75\n");
    ASSERT_TRUE(TickUntil([] { return Shows(1, "229.8"); }, 2000, 2)) << g_pInstrument->m_astrValue[1].str();
    EXPECT_TRUE(Shows(8, "0.750"));
    EXPECT_EQ(frame.linkLostNotices, 0);
}

// A run that ended while it polled (Ctrl+C) leaves the instrument's last
// readings answer waiting in the port. The next run opens the port with
// those bytes in it: they are not taken for the answer to any of its
// requests, the identification ends with the instrument's own release, and
// the readings fill.
TEST_F(ReadingsSimTest, ReadingsLeftInThePortAreNotTakenForTheIdentity)
{
    SimOptions options;
    options.serial = "TXA000123"; // a KDX 8400
    options.release = "2.15";
    options.values = values;
    std::string whyNot;
    auto sim = SimProcess::StartPty(options, 1, &whyNot);
    if (!sim)
        FAIL() << whyNot;
    LinkTestFrame frame;
    frame.m_nBaudIndex = 4;
    WriteProfileString("COM", "Serial Number", "TXA000123");
    frame.SelectInstrument("TXA000123", nullptr);

    // The earlier run: a poll sent, its answer never read.
    {
        const int fd = open(GetProfileString("COM PORTS", "COM1", "").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        BuildRequestFrame(CMD_R3D);
        ASSERT_EQ(write(fd, g_pSendBuffer, static_cast<size_t>(g_nSendLength)), static_cast<ssize_t>(g_nSendLength));
        int waiting = 0;
        for (int last = -1, i = 0; i < 400 && (waiting == 0 || waiting != last); ++i) {
            last = waiting;
            usleep(50000);
            ioctl(fd, FIONREAD, &waiting);
        }
        close(fd);
        ASSERT_GT(waiting, 100) << "the simulator's readings answer did not arrive";
    }
    const size_t before = sim->Requests().size();

    ASSERT_TRUE(TickUntil([] { return Shows(1, "231.4") && !g_bIdentityReadChain; }, 4000, 2))
        << (sim->Dump(), g_pInstrument->m_astrValue[1].str());
    EXPECT_EQ(g_pInstrument->m_strRelease, "2.15");
    EXPECT_EQ(GetProfileString("COM", "Release Number", ""), "2.15");
    EXPECT_TRUE(Shows(8, "1.520"));
    EXPECT_TRUE(sim->SentSince(before, "STXA000123 R78"));
    EXPECT_EQ(frame.linkLostNotices, 0);
}

TEST_F(ReadingsSimTest, ModbusRtuReadingsFollowTheInstrument)
{
    SimOptions options;
    options.serial = "IAAW00001"; // a KDX 505
    options.release = "1.10";
    options.modbus = "rtu";
    options.values = values;
    std::string whyNot;
    auto sim = SimProcess::StartPty(options, 1, &whyNot);
    if (!sim)
        FAIL() << whyNot;
    WriteProfileInt("NET SETUP", "Modbus", 1);
    WriteProfileInt("NET SETUP", "AsciiModbus", 0);
    LinkTestFrame frame;
    frame.m_nBaudIndex = 4;
    frame.m_bLinkPaused = FALSE;
    g_pInstrument->m_strLogicAddress = "01";
    g_nNextCommand = CMD_R63_55; // identification, then polling

    ASSERT_TRUE(TickUntil([] { return Shows(1, "231.4"); }, 4000, 2)) << g_pInstrument->m_astrValue[1].str();
    EXPECT_EQ(g_pInstrument->m_strSerialNumber, "IAAW00001");
    EXPECT_TRUE(Shows(8, "1.520"));
    EXPECT_TRUE(Shows(63, "23.50"));

    WriteFileBytes(values, "1=229.8\n8=0.75\n");
    ASSERT_TRUE(TickUntil([] { return Shows(1, "229.8"); }, 2000, 2)) << g_pInstrument->m_astrValue[1].str();
    EXPECT_TRUE(Shows(8, "0.750"));
    EXPECT_EQ(frame.linkLostNotices, 0);
}

} // namespace
} // namespace korvane::test
