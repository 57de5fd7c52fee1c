// The schedule editor in the running program: its send goes out line by
// line to the simulated instrument.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AppWindowFixture.h"
#include "link/LinkGlobals.h"
#include "platform/ui/TimeFieldCtrl.h"
#include "setup/timebands/Schedule.h"
#include "setup/timebands/ui/ScheduleDlg.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"
#include "support/LayoutCheck.h"

#include <wx/choice.h>

namespace {

class ScheduleWithSim : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", kSerial};
    }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = kSerial;
        options.release = "2.00";
        std::string whyNot;
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
        m_whyNot = whyNot;
    }

    static constexpr const char* kSerial = "RAAI00001"; // a KDX 526
    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

} // namespace

TEST_F(ScheduleWithSim, SendReachesTheInstrumentLineByLine)
{
    if (!m_sim)
        FAIL() << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    // The simulator serves no configuration read of this family: give the
    // record the release and the five-band schedule mode it would report.
    g_pInstrument->m_strRelease = "2.00";
    g_pInstrument->m_bTou5 = 1;

    // As after a read: the holiday answer and no day record.
    m_frame->m_astrScheduleA = {"0,1," + CString(std::string(80, '0'))};
    g_aScheduleDays.clear();
    m_frame->OpenScheduleDialog();
    CScheduleDlg* dlg = m_frame->m_pScheduleDlg;
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(m_frame->IsEnabled());
    dlg->m_date->SetDayMonth(15, 1);
    dlg->m_times[0]->SetTime(6, 0);
    FindControl<wxChoice>(dlg, IDC_SCHEDULE_BAND_FIRST)->SetSelection(1);
    dlg->OnAddScheduleStart();
    dlg->m_date->SetDayMonth(25, 12);
    dlg->OnAddHoliday();
    ASSERT_TRUE(PumpPosted());
    korvane::test::ExpectReadableLayout(dlg);
    // It fits a 1280 x 800 screen, and opens inside the screen with a margin.
    const wxRect at = dlg->GetScreenRect();
    EXPECT_LE(at.width, 1200);
    EXPECT_LE(at.height, 780);
    EXPECT_GE(at.x, DESKTOP_MARGIN);
    EXPECT_GE(at.y, DESKTOP_MARGIN);
    Screenshot("schedule.png");
    Click(dlg, IDC_SCHEDULE_SEND);
    const std::vector<CString> lines = m_frame->m_astrScheduleB;
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(m_frame->m_nScheduleFlag, 1);
    m_frame->GetLinkTimer().StartTicks();

    auto writes = [this] {
        std::vector<std::string> w;
        // A line repeated after a time-out is the link's retry: count it once.
        for (const std::string& line : m_sim->Requests())
            if (line.find(" WD") != std::string::npos && (w.empty() || w.back() != line))
                w.push_back(line);
        return w;
    };
    // The schedule start on 15 January (06:00 band 1), its end record, the
    // holiday list with 25 December and the option from the read, and the
    // holidays' cleared profile in day record 121.
    std::vector<std::string> sent = {
        "WD1=001,011501060001",
        "WD1=001,011502000000030000000400000005000000",
        "WD1=001,01150600000007000000080000000900000010000000",
        "WD1=001,01151100000012000000130000001400000015000000",
        "WD1=002,0000",
        "WD9.0=1,1,1225000000000000000000000000000000000000",
        "WD9.1=1,1,0000000000000000000000000000000000000000",
    };
    for (int entry = 1; entry <= 15; ++entry) {
        char text[32];
        std::snprintf(text, sizeof text, "WD1=121,0000%02d000000", entry);
        sent.push_back(text);
    }
    std::vector<std::string> expected;
    for (const std::string& line : sent)
        expected.push_back("S" + std::string(kSerial) + " " + line);
    EXPECT_TRUE(PumpUntil([&] { return writes().size() >= expected.size(); }, 60000));
    EXPECT_EQ(writes(), expected);
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_nScheduleFlag == 0; }, 20000));
    EXPECT_TRUE(PumpUntil([dlg] { return dlg->GetProgressPos() == 0; }, 5000));
    dlg->Close();
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pScheduleDlg == nullptr; }, 20000));
    EXPECT_TRUE(m_frame->IsEnabled());
    m_frame->GetLinkTimer().Stop();
}
