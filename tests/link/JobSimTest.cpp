// A queued job against the instrument simulator on a pseudo-terminal: its
// steps reach the wire in order, each only after the previous one was
// answered, and the read sequence follows.
#include <algorithm>
#include <string>
#include <vector>

#include "LinkTestFrame.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "platform/Profile.h"
#include "support/SimHelper.h"

namespace korvane::test {
namespace {

class JobSimTest : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        std::string whyNot;
        SimOptions options;
        options.serial = "TXA000123"; // a KDX 8400
        options.release = "2.15";
        sim = SimProcess::StartPty(options, 1, &whyNot);
        if (!sim)
            FAIL() << whyNot;
        frame = std::make_unique<LinkTestFrame>();
        // A long answer time-out (in ticks): a loaded machine must not turn
        // a slow answer into a resend.
        frame->m_nBaudIndex = 4;
    }
    void TearDown() override
    {
        frame.reset();
        sim.reset();
        LinkTest::TearDown();
    }

    // Runs until the request is logged at or after position `from`.
    bool RunUntil(const std::string& request, size_t from = 0)
    {
        return TickUntil(
            [&] {
                const auto log = sim->Requests();
                return log.size() > from &&
                       std::find(log.begin() + static_cast<long>(from), log.end(), request) != log.end();
            },
            3000, 2);
    }

    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<LinkTestFrame> frame;
};

TEST_F(JobSimTest, QueuedStepsGoOutInOrderEachAfterThePreviousAnswer)
{
    WriteProfileString("COM", "Serial Number", "TXA000123");
    frame->SelectInstrument("TXA000123", nullptr);
    ASSERT_TRUE(RunUntil("STXA000123 R3D.01")); // identified and polling
    // Let the poll in flight finish at the pace of real ticks: ticking
    // without a pause would use up the answer time-out at once.
    ASSERT_TRUE(TickUntil([] { return g_nLinkState == LINK_PREPARE; }, 3000, 2));
    const size_t before = sim->Requests().size();

    frame->PrepareCommandQueue();
    ASSERT_TRUE(frame->SetQueuedCommands({CMD_W90, CMD_W92, CMD_W98}));
    frame->m_astrCommandText[CMD_W90] = "W90=0105";
    frame->m_astrCommandText[CMD_W92] = "W92=07";
    frame->m_pProgressDlg = FakeWindow<CProgressDlg>();
    frame->StartQueuedJob();
    ASSERT_TRUE(RunUntil("STXA000123 R5F", before)); // the read sequence after the job

    // The log may still have been catching up with the last polls when
    // `before` was taken: the job's part starts at its first step.
    auto log = sim->Requests();
    log.erase(log.begin(), std::find(log.begin() + static_cast<long>(before), log.end(), "STXA000123 W90=0105"));
    // Every step was answered at once: none had to be sent twice. The
    // identification read after each step releases the next one. The
    // channel list now comes from the instrument's own I/O code, so the read
    // sequence after the job is the setup read alone.
    const std::vector<std::string> expected = {"STXA000123 W90=0105", "STXA000123 R63", "STXA000123 W92=07",
        "STXA000123 R63", "STXA000123 W98=", "STXA000123 R63", "STXA000123 R5F"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(frame->progress.size(), 3u);
    EXPECT_EQ(frame->progressClosed, 1);
    EXPECT_FALSE(g_bQueuedJob);
    EXPECT_EQ(frame->m_astrCommandText[CMD_W90], "W90=");
    EXPECT_EQ(frame->linkLostNotices, 0);
}

} // namespace
} // namespace korvane::test
