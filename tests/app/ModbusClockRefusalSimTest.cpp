// "Send date and time" over Modbus RTU to an instrument that refuses the
// clock write: the write goes out without waiting for its answer, and the
// refusal still reaches the user.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/timer.h>

#include "AppWindowFixture.h"
#include "app/ui/MainFrame.h"
#include "link/LinkGlobals.h"
#include "platform/Profile.h"
#include "platform/ui/MessageDlg.h"
#include "setup/ui/ProgrInstrDlg.h"
#include "support/QuickSettle.h"
#include "support/SimHelper.h"

namespace {

constexpr const char* kClockSerial = "ZXAH00123"; // a KDX 7300

class ClockRefusedOverModbus : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", kClockSerial}; }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = kClockSerial;
        options.release = "2.00";
        options.modbus = "rtu";
        options.answers["W89"] = "E008";
        WriteProfileInt("NET SETUP", "Modbus", 1);
        WriteProfileInt("NET SETUP", "AsciiModbus", 0);
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
    }
    // The clock writes (function 16 from 0xE021) the simulator got.
    size_t ClockWrites() const { return m_sim->Since(0, "modbus 01 10E0210007").size(); }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
    // The simulator answers each request in one write.
    korvane::test::QuickSettle m_quickSettle;
};

} // namespace

TEST_F(ClockRefusedOverModbus, SendDateAndTimeShowsTheRefusal)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return Settled() && g_pInstrument && g_pInstrument->m_bConnected; }, 60000))
        << (m_sim->Dump(), "the program did not connect");
    m_frame->OpenProgrammingDialog();
    CProgrInstrDlg* dlg = m_frame->m_pProgrInstrDlg;
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        return m_frame->m_pProgrInstrDlg == dlg && !dlg->m_strClockDay.IsEmpty() && LinkIdle();
    }, 60000)) << (m_sim->Dump(), "the clock was not read");

    // The box the link shows runs modal inside its tick: read and close it
    // from a timer.
    std::vector<std::string> boxes;
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (auto* box = korvane::test::FindModal<CMessageDlg>()) {
            boxes.push_back(box->m_strText.str());
            box->EndModal(IDOK);
        }
    });
    closer.Start(100);
    ASSERT_EQ(ClockWrites(), 0u);
    Click(dlg, 1197); // Send date and time
    ASSERT_TRUE(PumpUntil([&] { return ClockWrites() > 0 && !boxes.empty() && LinkIdle(); }, 60000))
        << (m_sim->Dump(), "no refusal shown");
    closer.Stop();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("\nThe instrument refused \"W89=", 0), 0u) << boxes[0];
    const std::string ending = "\": Modbus exception 08";
    EXPECT_EQ(boxes[0].size() > ending.size() ? boxes[0].substr(boxes[0].size() - ending.size()) : boxes[0], ending);
    EXPECT_EQ(ClockWrites(), 1u);

    // Polling goes on.
    const size_t after = m_sim->Requests().size();
    EXPECT_TRUE(PumpUntil([&] { return m_sim->Requests().size() >= after + 3; }, 30000));
    EnableParentAndDestroy(dlg);
    m_frame->GetLinkTimer().Stop();
}
