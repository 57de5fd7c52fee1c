// The schedule editor on real windows: what it shows of the schedule read,
// how it edits the days, its files and the hand-over of a send.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/listbox.h>

#include "platform/ui/LanguagePack.h"
#include "platform/ui/TimeFieldCtrl.h"
#include "setup/timebands/Schedule.h"
#include "setup/timebands/ui/ScheduleCalendarCtrl.h"
#include "setup/timebands/ui/ScheduleDlg.h"
#include "state/MainFrameState.h"
#include "support/AssembledFrameState.h"
#include "support/TestEnv.h"
#include "support/Toolkit.h"

namespace {

class TestScheduleDlg : public CScheduleDlg {
public:
    using CScheduleDlg::CScheduleDlg;
    // Records the question and answers it at once; a real message box would wait for a user and
    // block the test.
    int AskUser(const CString& text, int buttons) override
    {
        asked.push_back(text.str());
        askedButtons.push_back(buttons);
        return answer;
    }
    std::vector<std::string> asked;
    std::vector<int> askedButtons;
    // Stays in force until a test changes it, so every question is accepted by default.
    int answer = IDOK;
};

class ScheduleDialog : public ::testing::Test {
protected:
    // The toolkit is started once for the suite. The outcome is judged in SetUp, where each test
    // can fail with a clear message.
    static void SetUpTestSuite() { korvane::test::StartToolkit(); }
    void SetUp() override
    {
        if (!wxTheApp || !std::getenv("DISPLAY"))
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        ASSERT_TRUE(korvane::test::LoadEnglishPack());
        frame = std::make_unique<AssembledFrameState>();
        parent = new wxFrame(nullptr, wxID_ANY, "schedule");
        parent->Show();
        // The day list is global and outlives a dialog, so it is emptied before and after each
        // test.
        g_aScheduleDays.clear();
    }
    void TearDown() override
    {
        // SetUp may have failed before it made the parent; there is nothing to take down then.
        if (!wxTheApp || !parent)
            return;
        // Dialogs that a test left open go before their parent. One already marked for deletion is
        // skipped.
        for (wxWindow* w : wxTopLevelWindows)
            if (w != parent && !w->IsBeingDeleted())
                w->Destroy();
        parent->Destroy();
        // The postponed deletions must run before frame.reset() below, because the dialogs hold
        // addresses of the frame's fields.
        Pump();
        g_aScheduleDays.clear();
        frame.reset();
    }
    static void Pump() { korvane::test::Drain(3, true); }
    TestScheduleDlg* Open(const CStringArray& lines)
    {
        frame->m_astrScheduleA = lines;
        // The dialog works on the frame's own fields: list A is what was read, list B what is to
        // be sent, and the flag says that a send is running. The frame must therefore outlive it.
        auto* dlg = new TestScheduleDlg(&frame->m_astrScheduleA, &frame->m_astrScheduleB, &frame->m_nScheduleFlag);
        EXPECT_TRUE(dlg->Create(parent));
        // Set by hand here; the first test checks that closing the dialog clears it again.
        frame->m_pScheduleDlg = dlg;
        dlg->Show();
        Pump();
        return dlg;
    }
    static void Click(wxWindow* dlg, int id) { korvane::test::Click(dlg, id); }
    // Entries count from 1 while the control ids start at IDC_SCHEDULE_BAND_FIRST, so entry 3 is
    // the control at FIRST + 2.
    static void Band(wxWindow* dlg, int entry, int band)
    {
        const int id = IDC_SCHEDULE_BAND_FIRST + entry - 1;
        auto* choice = FindControl<wxChoice>(dlg, id);
        ASSERT_NE(choice, nullptr) << id;
        choice->SetSelection(band);
        // SetSelection() sends no event in wxWidgets. Without this one the dialog would not learn
        // of the choice and would not enable or reset the entries that follow.
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetEventObject(choice);
        event.SetInt(band);
        choice->ProcessWindowEvent(event);
    }
    // Each entry is {hour, minute, band}, and the first goes to entry 1. Entries that are not
    // given keep what the controls show, so a call without any changes the date alone.
    static void Edit(TestScheduleDlg* dlg, int day, int month, std::vector<std::array<int, 3>> entries = {})
    {
        dlg->m_date->SetDayMonth(day, month);
        for (size_t i = 0; i < entries.size(); ++i) {
            dlg->m_times[i]->SetTime(entries[i][0], entries[i][1]);
            Band(dlg, static_cast<int>(i) + 1, entries[i][2]);
        }
    }
    // Asks the list for its texts as it does when drawing, so the rows are seen in the order the
    // user sees.
    static std::vector<std::string> Column0(TestScheduleDlg* dlg)
    {
        std::vector<std::string> out;
        for (long i = 0; i < dlg->m_list->GetItemCount(); ++i)
            out.push_back(dlg->m_list->OnGetItemText(i, 0).utf8_string());
        return out;
    }

    std::unique_ptr<AssembledFrameState> frame;
    wxFrame* parent = nullptr;
};

// The list has 40 digits, ten places of MMDD: 0501 and 1225 are used, and the 32 zeros are eight
// empty places.
const CString kHolidayRead = "1,1,05011225" + CString(std::string(32, '0'));

} // namespace

TEST_F(ScheduleDialog, ShowsTheReadAndClosesCleanly)
{
    // The second text is 0115 for 15 January, then groups of entry number, time and band: 01 0600
    // 01, 02 2200 02, 03 0000 00 and 04 0000 00.
    TestScheduleDlg* dlg = Open({kHolidayRead, "011501060001022200020300000004000000", "E001"});
    EXPECT_FALSE(parent->IsEnabled());
    ASSERT_NE(dlg->m_date, nullptr);
    for (int n = 0; n < 15; ++n)
        ASSERT_NE(dlg->m_times[n], nullptr) << n;
    // The holidays came first in the read, yet the rows stand in date order. The texts show
    // day/month where the record has month and day.
    EXPECT_EQ(Column0(dlg), (std::vector<std::string> {"15/01", "01/05 (H)", "25/12 (H)"}));
    // Column 0 is the date and column n is entry n, so column 2 holds the second start time.
    EXPECT_EQ(dlg->m_list->OnGetItemText(0, 2), "22:00");
    // The cell colour follows the entry's band: 1 is red, 2 green and the unused band 0 white.
    EXPECT_EQ(dlg->m_list->OnGetItemColumnAttr(0, 1)->GetBackgroundColour(), wxColour(255, 0, 0));
    EXPECT_EQ(dlg->m_list->OnGetItemColumnAttr(0, 2)->GetBackgroundColour(), wxColour(0, 255, 0));
    EXPECT_EQ(dlg->m_list->OnGetItemColumnAttr(0, 3)->GetBackgroundColour(), wxColour(255, 255, 255));
    ASSERT_EQ(dlg->m_holidays->GetCount(), 2u);
    EXPECT_EQ(dlg->m_holidays->GetString(0), "  01/05");
    EXPECT_TRUE(FindControl<wxCheckBox>(dlg, IDC_SCHEDULE_HOLIDAY_OPTION)->GetValue());
    // Row 0 is shown in the controls.
    EXPECT_EQ(dlg->GetSelectedRow(), 0);
    EXPECT_EQ(dlg->m_date->GetText(), "15/01");
    EXPECT_EQ(dlg->m_times[1]->GetText(), "22:00");
    EXPECT_EQ(FindControl<wxChoice>(dlg, IDC_SCHEDULE_BAND_FIRST + 1)->GetSelection(), 2);
    EXPECT_TRUE(dlg->m_times[1]->IsEnabled());
    // Entry 3 is the first unused one. Its time is locked until a band is chosen, but its band box
    // is open so that the day can be extended; entry 4 is closed altogether.
    EXPECT_FALSE(dlg->m_times[2]->IsEnabled());
    EXPECT_TRUE(FindControlWindow(dlg, IDC_SCHEDULE_BAND_FIRST + 2)->IsEnabled());
    EXPECT_FALSE(FindControlWindow(dlg, IDC_SCHEDULE_BAND_FIRST + 3)->IsEnabled());
    // The record the instrument refused makes the read incomplete.
    ASSERT_EQ(dlg->asked.size(), 1u);
    EXPECT_NE(dlg->asked[0].find("1 schedule records could not be read"), std::string::npos) << dlg->asked[0];

    // The close box destroys it and gives the main window back.
    dlg->Close();
    // The window is deleted during idle time, so the checks wait for it and dlg must not be used
    // from here on.
    Pump();
    EXPECT_TRUE(parent->IsEnabled());
    EXPECT_EQ(frame->m_pScheduleDlg, nullptr);
    // The days stay in the program's list for the next dialog.
    EXPECT_EQ(g_aScheduleDays.size(), 3u);
}

TEST_F(ScheduleDialog, StartsMustFollowTheLastAndBandsChain)
{
    // A read without holidays or starts, which gives an empty list.
    TestScheduleDlg* dlg = Open({"0,0,0000"});
    EXPECT_EQ(dlg->m_list->GetItemCount(), 0);
    EXPECT_FALSE(FindControl<wxCheckBox>(dlg, IDC_SCHEDULE_HOLIDAY_OPTION)->GetValue());
    Edit(dlg, 15, 3, {{6, 0, 1}, {22, 30, 2}});
    Click(dlg, IDC_SCHEDULE_ADD_START);
    // The times and bands stay as they were, so the date is the sole reason for the refusal.
    Edit(dlg, 15, 3);
    Click(dlg, IDC_SCHEDULE_ADD_START); // same date
    Edit(dlg, 10, 3);
    Click(dlg, IDC_SCHEDULE_ADD_START); // earlier
    Edit(dlg, 16, 3);
    Click(dlg, IDC_SCHEDULE_ADD_START);
    // Of the four presses two count: 15/03 again and 10/03 are refused, 16/03 is later than the
    // last start.
    EXPECT_EQ(Column0(dlg), (std::vector<std::string> {"15/03", "16/03"}));
    ASSERT_EQ(g_aScheduleDays.size(), 2u);
    EXPECT_EQ(g_aScheduleDays[0]->m_pEntries[1].m_stTime.wMinute, 30);
    EXPECT_EQ(g_aScheduleDays[0]->m_nKind, DAY_KIND_START);
    EXPECT_EQ(dlg->m_calendar->GetMarkText(ScheduleStampToDate(g_aScheduleDays[1]->m_stDate)).str(), "Schedule start");
    EXPECT_TRUE(dlg->asked.empty()); // refused without a message

    // Band 0 in entry 3 resets and disables entries 4..15.
    for (int n = 1; n <= 6; ++n)
        Band(dlg, n, 1 + n % 5);
    EXPECT_TRUE(FindControlWindow(dlg, IDC_SCHEDULE_BAND_FIRST + 6)->IsEnabled());
    Band(dlg, 3, 0);
    EXPECT_FALSE(dlg->m_times[2]->IsEnabled());
    for (int n = 4; n <= 15; ++n) {
        EXPECT_FALSE(FindControlWindow(dlg, IDC_SCHEDULE_BAND_FIRST + n - 1)->IsEnabled()) << n;
        EXPECT_EQ(FindControl<wxChoice>(dlg, IDC_SCHEDULE_BAND_FIRST + n - 1)->GetSelection(), 0) << n;
        EXPECT_FALSE(dlg->m_times[n - 1]->IsEnabled()) << n;
    }
    // The box of entry 3 itself stays open, otherwise the chain could not be taken up again.
    EXPECT_TRUE(FindControlWindow(dlg, IDC_SCHEDULE_BAND_FIRST + 2)->IsEnabled());

    // Modify the selected row; delete it.
    dlg->SelectRow(0);
    // Row 0 loaded 06:00 and 22:30. With entry 1 at 23:00 the second start lies before the first,
    // so Modify keeps entry 1 and clears the rest.
    Edit(dlg, 1, 2, {{23, 0, 3}}); // entry 2 (22:30) is no longer later
    Click(dlg, IDC_SCHEDULE_MODIFY);
    // The new date still lies before 16/03, so the row keeps its place.
    EXPECT_EQ(Column0(dlg)[0], "01/02");
    EXPECT_EQ(g_aScheduleDays[0]->m_pEntries[0].m_nBand, 3);
    EXPECT_EQ(g_aScheduleDays[0]->m_pEntries[1].m_nBand, 0); // truncated after the run
    Click(dlg, IDC_SCHEDULE_DELETE);
    EXPECT_EQ(Column0(dlg), (std::vector<std::string> {"16/03"}));
    EXPECT_EQ(g_aScheduleDays.size(), 1u);
}

TEST_F(ScheduleDialog, HolidaysAreTwentyAtMostAndUnique)
{
    TestScheduleDlg* dlg = Open({"0,0,0000"});
    // Fills the list to the limit, 01/01 to 20/01; none of these may raise a message.
    for (int d = 1; d <= 20; ++d) {
        Edit(dlg, d, 1);
        Click(dlg, IDC_SCHEDULE_ADD_HOLIDAY);
    }
    EXPECT_EQ(dlg->m_holidays->GetCount(), 20u);
    EXPECT_TRUE(dlg->asked.empty());
    Edit(dlg, 21, 1);
    Click(dlg, IDC_SCHEDULE_ADD_HOLIDAY);
    ASSERT_EQ(dlg->asked.size(), 1u);
    EXPECT_EQ(dlg->asked[0], "The maximum number of holidays allowed is 20.");
    // 0 goes with a plain notice; the question before clearing passes 1.
    EXPECT_EQ(dlg->askedButtons[0], 0);
    EXPECT_EQ(g_aScheduleDays.size(), 20u);

    // Delete one, then add it twice.
    dlg->SelectRow(4);
    // Rows count from 0, so row 4 is 05/01.
    Click(dlg, IDC_SCHEDULE_DELETE);
    EXPECT_EQ(dlg->m_holidays->GetCount(), 19u);
    EXPECT_EQ(dlg->m_holidays->FindString("  05/01"), wxNOT_FOUND);
    // 03/01 is still in the list. With 19 holidays the limit is not reached, so the message must
    // be the one about the duplicate.
    Edit(dlg, 3, 1);
    Click(dlg, IDC_SCHEDULE_ADD_HOLIDAY);
    ASSERT_EQ(dlg->asked.size(), 2u);
    EXPECT_EQ(dlg->asked[1], "The specified entry already exist!");
    // The refused add moves the selection to the entry that exists, 03/01 in row 2.
    EXPECT_EQ(dlg->GetSelectedRow(), 2);

    // Clear all asks first; No keeps everything.
    dlg->answer = IDCANCEL;
    Click(dlg, IDC_SCHEDULE_CLEAR);
    EXPECT_EQ(dlg->asked.back(), "Clear all data ?");
    EXPECT_EQ(dlg->askedButtons.back(), 1);
    EXPECT_EQ(g_aScheduleDays.size(), 19u);
    dlg->answer = IDOK;
    Click(dlg, IDC_SCHEDULE_CLEAR);
    EXPECT_TRUE(g_aScheduleDays.empty());
    EXPECT_EQ(dlg->m_list->GetItemCount(), 0);
    EXPECT_EQ(dlg->m_holidays->GetCount(), 0u);
}

TEST_F(ScheduleDialog, SendHandsOverOnlyItsOwnLines)
{
    TestScheduleDlg* dlg = Open({"0,0,0000"});
    // Nothing to send: the engine is not started.
    frame->m_astrScheduleB = {"WD1=old"};
    // With no days there are no lines: the flag stays 0 and list B keeps its old content.
    Click(dlg, IDC_SCHEDULE_SEND);
    EXPECT_EQ(frame->m_nScheduleFlag, 0);
    EXPECT_EQ(frame->m_astrScheduleB, (CStringArray {"WD1=old"}));

    Edit(dlg, 15, 1, {{6, 0, 1}, {22, 0, 2}});
    Click(dlg, IDC_SCHEDULE_ADD_START);
    Click(dlg, IDC_SCHEDULE_SEND);
    EXPECT_EQ(frame->m_nScheduleFlag, 1);
    // Four lines for the start, one end record and two holiday lists. Without holidays no profile
    // lines follow.
    ASSERT_EQ(frame->m_astrScheduleB.size(), 7u);
    EXPECT_EQ(frame->m_astrScheduleB[0], "WD1=001,011501060001");
    EXPECT_FALSE(FindControlWindow(dlg, IDC_SCHEDULE_SEND)->IsEnabled());
    // The bar counts lines, so its range is the size of list B.
    EXPECT_EQ(dlg->m_progress->GetRange(), 7);
    // A second press while it runs changes nothing.
    Edit(dlg, 16, 1, {{6, 0, 1}});
    Click(dlg, IDC_SCHEDULE_ADD_START);
    // Called directly, past the disabled button, so the handler itself has to refuse a second
    // send.
    dlg->OnSend();
    EXPECT_EQ(frame->m_astrScheduleB.size(), 7u);

    // The engine reports; the timer carries it into the bar.
    dlg->SetSendProgress(3);
    wxTimerEvent tick;
    dlg->OnTimer(tick);
    EXPECT_EQ(dlg->GetProgressPos(), 3);
    dlg->SetSendProgress(0);
    // Flag back at 0 means that the send is over; the next tick empties the bar and opens the
    // button again.
    frame->m_nScheduleFlag = 0;
    dlg->OnTimer(tick);
    EXPECT_EQ(dlg->GetProgressPos(), 0);
    EXPECT_TRUE(FindControlWindow(dlg, IDC_SCHEDULE_SEND)->IsEnabled());

    // The next send carries only its own lines.
    Click(dlg, IDC_SCHEDULE_SEND);
    // Two starts of four lines, the end record and two lists make 11. Had the 7 old lines been
    // kept, there would be 18.
    EXPECT_EQ(frame->m_astrScheduleB.size(), 11u);
    // Index 4 is the first line of the second start, after the four of the first.
    EXPECT_EQ(frame->m_astrScheduleB[4], "WD1=002,011601060001");

    // A refused line is named.
    dlg->OnSendFailed(4, "E002");
    Pump();
    ASSERT_FALSE(dlg->asked.empty());
    EXPECT_NE(dlg->asked.back().find("line 5 (WD1=002,011601060001)"), std::string::npos) << dlg->asked.back();
    EXPECT_NE(dlg->asked.back().find("E002"), std::string::npos);
}

TEST_F(ScheduleDialog, FilesLoadWithTheirMarksAndSaveBack)
{
    const std::string dir = korvane::test::MakeTempDir("sched");
    // A start with all fifteen entries, then a date that does not exist, then a holiday with a
    // single entry. Dates in the file are month/day.
    const std::string file = "1\r\n03/01-2,06:00-1" + std::string() + [] {
        std::string s;
        for (int i = 0; i < 14; ++i)
            s += ",00:00-0";
        return s;
    }() + "\r\n13/40-2,06:00-1\r\n01/31-4,00:00-0\r\n";
    korvane::test::WriteFileBytes(dir + "/in.tb", file);
    TestScheduleDlg* dlg = Open({"0,0,0000"});
    dlg->LoadFile((dir + "/in.tb").c_str());
    // The rows keep the order of the file: 01/03 stands before 31/01.
    EXPECT_EQ(Column0(dlg), (std::vector<std::string> {"01/03", "31/01 (H)"}));
    EXPECT_TRUE(FindControl<wxCheckBox>(dlg, IDC_SCHEDULE_HOLIDAY_OPTION)->GetValue());
    ASSERT_EQ(dlg->asked.size(), 1u);
    EXPECT_NE(dlg->asked[0].find("1 line(s)"), std::string::npos) << dlg->asked[0];
    EXPECT_EQ(dlg->m_calendar->GetMarkText(ScheduleStampToDate(g_aScheduleDays[1]->m_stDate)).str(), "Holiday");

    dlg->SaveFile((dir + "/out.tb").c_str());
    EXPECT_EQ(dlg->asked.back(), "Timeband records saved on: " + dir + "/out.tb");
    // The saved file differs from the loaded one in two places: the refused line is gone and the
    // short holiday line is filled up.
    std::string expected = file;
    expected.erase(expected.find("13/40"), std::string("13/40-2,06:00-1\r\n").size());
    // The holiday line is written with all fifteen entries.
    std::string holiday = "01/31-4";
    for (int i = 0; i < 15; ++i)
        holiday += ",00:00-0";
    expected.replace(expected.find("01/31-4,00:00-0"), std::string("01/31-4,00:00-0").size(), holiday);
    EXPECT_EQ(korvane::test::ReadFileBytes(dir + "/out.tb"), expected);

    // A second file leaves no mark of the first.
    korvane::test::WriteFileBytes(dir + "/two.tb", "0\r\n");
    // Copied first, because the next load replaces the days.
    const ScheduleStamp march = g_aScheduleDays[0]->m_stDate;
    dlg->LoadFile((dir + "/two.tb").c_str());
    EXPECT_TRUE(dlg->m_calendar->GetMarkText(ScheduleStampToDate(march)).IsEmpty());
    EXPECT_FALSE(FindControl<wxCheckBox>(dlg, IDC_SCHEDULE_HOLIDAY_OPTION)->GetValue());
    dlg->LoadFile((dir + "/missing.tb").c_str());
    EXPECT_EQ(dlg->asked.back(), "Unable to open file!");
}

TEST_F(ScheduleDialog, CalendarLightsTheRangeOfTheSelectedDay)
{
    // The parent window owns the control and deletes it, so there is no delete here.
    auto* cal = new CScheduleCalendarCtrl;
    ASSERT_TRUE(cal->Create(parent, 1, wxPoint(8, 8)));
    // Tells whether the cell of a date is lit. wxDateTime counts months from 0, hence month - 1. A
    // date without a cell is a failure, so an EXPECT_FALSE cannot pass just because the cell is
    // absent.
    auto red = [cal](int year, int month, int day) {
        for (CCalendarCell* cell : cal->GetCells())
            if (cell->GetDate().IsSameDate(wxDateTime(day, static_cast<wxDateTime::Month>(month - 1), year)))
                return cell->GetTextColor() == wxColour(255, 0, 0);
        ADD_FAILURE() << "no cell for " << day << "/" << month;
        return false;
    };
    auto stamp = [](int year, int month, int day) {
        ScheduleStamp s;
        s.wYear = year;
        s.wMonth = month;
        s.wDay = day;
        return s;
    };
    // The first day is lit and the end day is not: 1 March to 1 June lights up to 31 May.
    cal->SetHighlight(stamp(2026, 3, 1), stamp(2026, 6, 1));
    EXPECT_TRUE(red(2026, 3, 1));
    EXPECT_TRUE(red(2026, 5, 31));
    EXPECT_FALSE(red(2026, 6, 1));
    EXPECT_FALSE(red(2026, 2, 28));
    // The end is left out here too: 30 December is the last day lit.
    cal->HighlightToYearEnd(stamp(2026, 12, 1));
    EXPECT_TRUE(red(2026, 12, 30));
    EXPECT_FALSE(red(2026, 12, 31));
    EXPECT_FALSE(red(2027, 1, 1));
    cal->HighlightDay(stamp(2026, 1, 31));
    EXPECT_TRUE(red(2026, 1, 31));
    EXPECT_FALSE(red(2026, 1, 30));
    EXPECT_FALSE(red(2026, 2, 1));
    // A range that runs over the turn of the year does not light the days checked here, not even
    // its first.
    cal->SetHighlight(stamp(2026, 12, 20), stamp(2027, 1, 10));
    EXPECT_FALSE(red(2026, 12, 20));
    EXPECT_FALSE(red(2026, 12, 31));
    cal->ResetHighlight();
    for (CCalendarCell* cell : cal->GetCells())
        EXPECT_NE(cell->GetTextColor(), wxColour(255, 0, 0));
}
