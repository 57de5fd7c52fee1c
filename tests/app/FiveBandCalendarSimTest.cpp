// A KDX 526 from release 2.00 with I/O modules reports the five-band
// calendar in its configuration answer: the time-band button then reads the
// schedule, not the numbered periods.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AppWindowFixture.h"
#include "app/FrameRules.h"
#include "link/PanelRules.h"
#include "link/ui/CommandPanel.h"
#include "setup/timebands/ui/ScheduleDlg.h"
#include "support/SimHelper.h"

namespace {

constexpr char kFiveBandSerial[] = "R06I00002"; // letter 2 of 6 or more: I/O modules, so the configuration is read

class FiveBandCalendar : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", kFiveBandSerial};
    }
    // The simulator gets the same serial number as the command line, and a release above the 2.00
    // from which the five-band calendar is reported.
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = kFiveBandSerial;
        options.release = "2.10";
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
    }
    // Number of times the instrument was sent this command, with the prefix for its serial number
    // put in front. Zero is useful too: it shows that a read was not made.
    size_t Count(const std::string& command) const
    {
        return m_sim->Count(korvane::test::NativePrefix(kFiveBandSerial) + command);
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

} // namespace

TEST_F(FiveBandCalendar, TheConfigurationAnswerChoosesTheTimeBandRead)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    // Both reads must have gone out and the link must be at rest, because the choice tested here
    // depends on the configuration answer. The dump in the message is made only on failure, as
    // gtest evaluates the message only then.
    ASSERT_TRUE(PumpUntil([this] { return Count("R7F.001") > 0 && Count("R5F") > 0 && Settled(); }, 30000))
        << (m_sim->Dump(), "the program did not read the configuration and the setup");
    // Nothing in the test sets this flag, so it has to come from the simulator's configuration
    // answer.
    EXPECT_EQ(g_pInstrument->m_bTou5, 1);

    Command(ID_COMMAND_PANEL);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pCommandPanel != nullptr; }, 20000));
    wxWindow* button = FindControlWindow(m_frame->m_pCommandPanel, IDC_PANEL_TIME_BANDS);
    ASSERT_NE(button, nullptr);
    // The panel can exist before its buttons are updated, so the test waits for this one to be
    // enabled before it clicks.
    ASSERT_TRUE(PumpUntil([button] { return button->IsEnabled(); }, 20000)) << "the time-band button stays off";
    Click(m_frame->m_pCommandPanel, IDC_PANEL_TIME_BANDS);
    // The editor opens after the schedule has been read over the link, so this wait is longer than
    // those for the panel.
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pScheduleDlg != nullptr; }, 60000))
        << (m_sim->Dump(), "no schedule editor");
    // The three-digit number marks the schedule read. The numbered periods would be asked for as
    // RD1.1, which must not occur at all.
    EXPECT_GT(Count("RD1.001"), 0u);
    EXPECT_EQ(Count("RD1.1"), 0u);
    m_frame->m_pScheduleDlg->Close();
    m_frame->GetLinkTimer().Stop();
}
