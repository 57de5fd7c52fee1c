// A calendar schedule sent from the schedule editor comes back from the
// simulated instrument when the user reads the time bands again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>

#include "AppWindowFixture.h"
#include "app/FrameRules.h"
#include "link/PanelRules.h"
#include "link/ui/CommandPanel.h"
#include "platform/ui/TimeFieldCtrl.h"
#include "setup/timebands/Schedule.h"
#include "setup/timebands/ui/ScheduleDlg.h"
#include "support/SimHelper.h"

namespace {

// Runs the program window against a simulated instrument and checks that a calendar survives a
// full send and read. The fixture starts the simulator and passes its serial on the command line;
// the test then waits for polling, opens the editor through the panel button, fills in one
// schedule start and one holiday and sends them. After closing the editor it reads again and
// compares both the raw answer lines and the day records parsed from them. Each step waits on a
// window pointer, a flag or the simulator's request log, so the steps can't be reordered freely.
class ScheduleRoundTrip : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", kSerial};
    }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        // Must be the serial that CommandLine() passes with -s.
        options.serial = kSerial;
        options.release = "2.10";
        // On failure m_sim stays null and m_whyNot holds the reason, which the test's first
        // assertion prints.
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
    }
    // Presses the time-band button and waits for the schedule editor.
    CScheduleDlg* ReadSchedule()
    {
        wxWindow* button = FindControlWindow(m_frame->m_pCommandPanel, IDC_PANEL_TIME_BANDS);
        if (!button || !PumpUntil([button] { return button->IsEnabled(); }, 20000))
            return nullptr;
        Click(m_frame->m_pCommandPanel, IDC_PANEL_TIME_BANDS);
        // The wait's result can be ignored: after a time-out the pointer returned below is still
        // null.
        PumpUntil([this] { return m_frame->m_pScheduleDlg != nullptr; }, 60000);
        return m_frame->m_pScheduleDlg;
    }

    static constexpr const char* kSerial = "R00I00002"; // a KDX 526
    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

std::vector<std::string> Texts(const std::vector<CString>& lines)
{
    std::vector<std::string> texts;
    for (const CString& line : lines)
        texts.push_back(line.str());
    return texts;
}

} // namespace

TEST_F(ScheduleRoundTrip, SentDaysAndHolidaysComeBackOnTheNextRead)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    const std::string setupRead = korvane::test::NativePrefix(kSerial) + "R5F";
    // The streamed expression is evaluated only when the assertion fails, so the comma operator
    // dumps the simulator's log just then.
    ASSERT_TRUE(PumpUntil([&] { return m_sim->Count(setupRead) > 0 && m_sim->AfterLast(setupRead) >= 3; }, 30000))
        << (m_sim->Dump(), "the program did not read the setup and poll");
    // The identification reads this family's configuration (which names
    // the five-band calendar) only with I/O modules: give the record the mode.
    g_pInstrument->m_bTou5 = 1;
    Command(ID_COMMAND_PANEL);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pCommandPanel != nullptr; }, 20000));

    // An instrument never sent a schedule has none: the editor starts empty.
    CScheduleDlg* dlg = ReadSchedule();
    ASSERT_NE(dlg, nullptr) << (m_sim->Dump(), "no schedule editor");
    // A single line means that no day record followed the holiday line.
    EXPECT_EQ(Texts(m_frame->m_astrScheduleA), std::vector<std::string>({"0,0," + std::string(80, '0')}));

    // From 15 January: band 1 at 06:00, band 2 at 22:00; a holiday on
    // 25 December, with the holiday option on.
    dlg->m_date->SetDayMonth(15, 1);
    dlg->m_times[0]->SetTime(6, 0);
    FindControl<wxChoice>(dlg, IDC_SCHEDULE_BAND_FIRST)->SetSelection(1);
    dlg->m_times[1]->SetTime(22, 0);
    FindControl<wxChoice>(dlg, IDC_SCHEDULE_BAND_FIRST + 1)->SetSelection(2);
    // Takes the date and times set above, so it has to run before the same date field is moved to
    // the holiday.
    dlg->OnAddScheduleStart();
    dlg->m_date->SetDayMonth(25, 12);
    dlg->OnAddHoliday();
    FindControl<wxCheckBox>(dlg, IDC_SCHEDULE_HOLIDAY_OPTION)->SetValue(true);
    Click(dlg, IDC_SCHEDULE_SEND);
    ASSERT_EQ(m_frame->m_nScheduleFlag, 1);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_nScheduleFlag == 0; }, 60000)) << (m_sim->Dump(), "send stalled");
    // The last line of the send: day record 121, date 0000, entry 15, time 0000, band 00.
    const std::string lastLine = korvane::test::NativePrefix(kSerial) + "WD1=121,000015000000";
    ASSERT_TRUE(PumpUntil([&] { return m_sim->Count(lastLine) > 0 && m_sim->AfterLast(lastLine) >= 3; }, 30000))
        << (m_sim->Dump(), "polling did not resume after the send");
    dlg->Close();
    // ReadSchedule() waits for a non-null dialog pointer, so the old one must be gone or it would
    // be returned at once.
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pScheduleDlg == nullptr; }, 20000));

    dlg = ReadSchedule();
    ASSERT_NE(dlg, nullptr) << (m_sim->Dump(), "no schedule editor after the send");
    // Date 0115, then fifteen entries of eight digits: 02220002 is entry 02 at 22:00 in band 02.
    // Unused entries keep their number.
    const std::string day = "0115" "01060001" "02220002" "03000000" "04000000" "05000000" "06000000" "07000000"
                            "08000000" "09000000" "10000000" "11000000" "12000000" "13000000" "14000000" "15000000";
    // 1225 is 25 December; with 76 zeros the list keeps its 80 digits.
    EXPECT_EQ(Texts(m_frame->m_astrScheduleA),
        std::vector<std::string>({"1,1,1225" + std::string(76, '0'), day}));
    // The schedule start comes first here, although the holiday line leads the answer.
    ASSERT_EQ(g_aScheduleDays.size(), 2u);
    const ScheduleDay& start = *g_aScheduleDays[0];
    EXPECT_TRUE(start.IsScheduleStart());
    EXPECT_EQ(start.m_stDate.wMonth, 1);
    EXPECT_EQ(start.m_stDate.wDay, 15);
    // Entries count from zero, so index 1 is the line's entry 02.
    EXPECT_EQ(start.m_pEntries[1].m_stTime.wHour, 22);
    EXPECT_EQ(start.m_pEntries[1].m_nBand, 2);
    const ScheduleDay& holiday = *g_aScheduleDays[1];
    EXPECT_TRUE(holiday.IsHoliday());
    EXPECT_EQ(holiday.m_stDate.wMonth, 12);
    EXPECT_EQ(holiday.m_stDate.wDay, 25);
    EXPECT_TRUE(FindControl<wxCheckBox>(dlg, IDC_SCHEDULE_HOLIDAY_OPTION)->GetValue());
    dlg->Close();
    PumpUntil([this] { return m_frame->m_pScheduleDlg == nullptr; }, 20000);
    m_frame->GetLinkTimer().Stop();
    // A failed EXPECT doesn't end the test, so those failures get their dump here.
    if (HasFailure())
        m_sim->Dump();
}
