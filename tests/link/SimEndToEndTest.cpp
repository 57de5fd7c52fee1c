// The link against the instrument simulator, over a pseudo-terminal pair and
// over loopback TCP: what goes out at connection, in order.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "LinkTestFrame.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "platform/Profile.h"
#include "support/SimHelper.h"

namespace korvane::test {
namespace {

enum class Transport { Pty, Tcp };

class SimEndToEndTest : public LinkTest, public ::testing::WithParamInterface<Transport> {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        std::string whyNot;
        SimOptions options;
        options.serial = "TXA000123"; // a KDX 8400
        options.release = "2.15";
        sim = GetParam() == Transport::Pty ? SimProcess::StartPty(options, 1, &whyNot)
                                           : SimProcess::StartTcp(options, &whyNot);
        if (!sim)
            FAIL() << whyNot;
        if (GetParam() == Transport::Tcp)
            WriteProfileInt("COM", "SERIAL", 0);
        frame = std::make_unique<LinkTestFrame>();
        if (GetParam() == Transport::Tcp) {
            frame->m_bSerialLink = FALSE;
            frame->m_strTcpAddress = "127.0.0.1";
            frame->m_nTcpPort = sim->TcpPort();
        }
        frame->m_nBaudIndex = 4; // a long answer time-out: slow answers on a loaded machine are not resent
    }
    void TearDown() override
    {
        frame.reset();
        sim.reset();
        LinkTest::TearDown();
    }

    // Runs the link at its own pace until the simulator logged count requests.
    std::vector<std::string> RunUntilRequests(size_t count)
    {
        TickUntil([this, count] { return sim->Requests().size() >= count; }, 3000, 2);
        return sim->Requests();
    }

    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<LinkTestFrame> frame;
};

TEST_P(SimEndToEndTest, SelectedInstrumentIsPolledReadThenPolledAgain)
{
    WriteProfileString("COM", "Serial Number", "TXA000123");
    frame->SelectInstrument("TXA000123", nullptr);
    const std::vector<std::string> expected = {
        "STXA000123 R3D",     // first poll of the model
        "STXA000123 R78",     // the identification chain: release read
        "STXA000123 R7F.001", // the configuration read sequence
        "STXA000123 R5F",
        "STXA000123 R3D.01", // polling, in the form of release 2.10 and later
        "STXA000123 R3D.01",
    };
    EXPECT_EQ(RunUntilRequests(6), expected);
    EXPECT_EQ(g_pInstrument->m_strRelease, "2.15");
    EXPECT_FALSE(g_bIdentityReadChain);
    EXPECT_EQ(frame->linkLostNotices, 0);
}

// The clock write goes out without waiting for its answer; the instrument's
// refusal still comes, and is shown: no read after it takes the code as
// its own answer.
TEST_P(SimEndToEndTest, ARefusedWriteSentWithoutWaitingIsShown)
{
    WriteProfileString("COM", "Serial Number", "TXA000123");
    frame->SelectInstrument("TXA000123", nullptr);
    RunUntilRequests(5);
    ASSERT_FALSE(g_bIdentityReadChain);
    for (const char* clock : {"W89=2406031405201", "W89=24063114052"}) {
        frame->linkErrors.clear();
        frame->PrepareCommandQueue();
        ASSERT_TRUE(frame->SetQueuedCommands({CMD_W89}));
        frame->m_astrQueueText[0] = clock;
        frame->StartQueuedJob();
        const size_t before = sim->Requests().size();
        // At answer pace: how long the write's answer is listened for is
        // counted in ticks, and a loaded machine must not make it late.
        TickAtAnswerPace([&] {
            const std::vector<std::string> requests = sim->Requests();
            return !g_bQueuedJob && requests.size() >= before + 3;
        }, 3000, 2000, 2);
        const std::vector<std::string> requests = sim->Requests();
        ASSERT_GE(requests.size(), before + 3);
        EXPECT_EQ(requests[before], std::string("STXA000123 ") + clock);
        // The simulator refuses a clock of eleven digits.
        const bool refused = std::string(clock).size() < 17;
        ASSERT_EQ(frame->linkErrors.size(), refused ? 1u : 0u) << clock;
        if (refused)
            EXPECT_EQ(frame->linkErrors[0], std::string("The instrument refused \"") + clock + "\": E008");
        EXPECT_EQ(frame->linkLostNotices, 0);
    }
    EXPECT_NE(GetProfileString("VELMORO", "Type", "").str(), "E008");
}

TEST_P(SimEndToEndTest, SearchFindsTheInstrumentAndSelectsIt)
{
    g_bSearchLinkParams = TRUE;
    g_nLinkState = LINK_PREPARE;
    frame->m_bLinkPaused = FALSE;
    const std::vector<std::string> expected = {
        "00 R63", // the probe, to no serial number
        "STXA000123 R3D",
        "STXA000123 R78",
        "STXA000123 R7F.001",
        "STXA000123 R5F",
        "STXA000123 R3D.01",
    };
    // The probe waits only 300 ms: on a loaded machine the simulator may
    // answer it later, and the probe goes out again (its late answer then
    // answers the next one). The instrument is found all the same.
    std::vector<std::string> requests = RunUntilRequests(expected.size());
    auto leadingProbes = [&requests, &expected] {
        size_t n = 0;
        while (n < requests.size() && requests[n] == expected[0])
            ++n;
        return n;
    };
    size_t probes = leadingProbes();
    if (probes > 1) {
        requests = RunUntilRequests(expected.size() + probes - 1);
        probes = leadingProbes();
    }
    ASSERT_GE(probes, 1u);
    requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(probes - 1));
    requests.resize(std::min(requests.size(), expected.size()));
    EXPECT_EQ(requests, expected);
    EXPECT_FALSE(g_bSearchLinkParams);
    EXPECT_EQ(GetProfileString("COM", "Serial Number", ""), "TXA000123");
    EXPECT_EQ(g_pInstrument->m_strModel, "KDX 8400");
}

// The Modbus framing plugged into the link: requests in RTU or ASCII, answers
// turned into native frames (the next request follows without a time-out).
class ModbusEndToEndTest : public LinkTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ModbusEndToEndTest, PollingAgainstTheSimulator)
{
    const bool ascii = std::string(GetParam()) == "ascii";
    SimOptions options;
    options.modbus = GetParam();
    options.serial = "IXAX00123"; // a letter-family instrument, read over Modbus
    std::string whyNot;
    auto sim = SimProcess::StartPty(options, 1, &whyNot);
    if (!sim)
        FAIL() << whyNot;
    WriteProfileInt("NET SETUP", "Modbus", 1);
    WriteProfileInt("NET SETUP", "AsciiModbus", ascii ? 1 : 0);
    LinkTestFrame frame;
    frame.m_nBaudIndex = 9;
    frame.m_bLinkPaused = FALSE;
    g_pInstrument->m_strLogicAddress = "01";
    g_nNextCommand = CMD_R63_55;
    // Within one answer time-out: the second request is not a resend.
    TickAtAnswerPace([&sim] { return sim->Requests().size() >= 2; }, 25);
    const std::vector<std::string> requests = sim->Requests();
    ASSERT_GE(requests.size(), 2u);
    // The identification, then polling: the first read of the family's readings chain.
    EXPECT_EQ(requests[0], "modbus 01 03E0000005");
    EXPECT_EQ(requests[1], "modbus 01 030000003C");
    EXPECT_EQ(g_pInstrument->m_strSerialNumber, "IXAX00123");
}

INSTANTIATE_TEST_SUITE_P(Framings, ModbusEndToEndTest, ::testing::Values("rtu", "ascii"),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Transports, SimEndToEndTest, ::testing::Values(Transport::Pty, Transport::Tcp),
    [](const ::testing::TestParamInfo<Transport>& info) { return info.param == Transport::Pty ? "Pty" : "Tcp"; });

} // namespace
} // namespace korvane::test
