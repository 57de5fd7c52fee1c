// The month calendar control on a real window.
#include <gtest/gtest.h>

#include <wx/scrolbar.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/spinbutt.h>

#include "platform/ui/CalendarCtrl.h"
#include "support/TestEnv.h"
#include "support/Toolkit.h"

using korvane::test::Pump;

namespace {

// Reports the order in which the hook runs, as a derived calendar would.
class CountingCalendar : public CCalendarCtrl {
public:
    void FillMonth(const wxDateTime& date, int nDay) override
    {
        // Counts first, then hands over to the base, which still has to fill the cells.
        ++nFills;
        CCalendarCtrl::FillMonth(date, nDay);
    }
    // Tests compare this with an earlier reading, since setting up and selecting a date fill the
    // grid too.
    int nFills = 0;
};

// Puts a calendar in a real frame for each test and records the ids of the click events the frame
// receives.
class Calendar : public korvane::test::ToolkitSuite {
protected:
    void SetUp() override
    {
        // FAIL returns from SetUp at once, so no window is created without a display. TearDown
        // repeats the check because parent is then still null.
        if (!Running())
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        parent = new wxFrame(nullptr, wxID_ANY, "schedule");
        // No delete is needed: once created, the calendar is a child of the frame and is destroyed
        // with it.
        calendar = new CountingCalendar;
        // The id 1 given here is what the click handler stores, and what the click test expects.
        ASSERT_TRUE(calendar->Create(parent, 1, wxPoint(8, 8)));
        parent->SetClientSize(calendar->GetSize() + wxSize(16, 16));
        parent->Bind(EVT_CALENDARCLICK, [this](wxCommandEvent& e) { clicks.push_back(e.GetId()); });
        parent->Show();
    }
    void TearDown() override
    {
        if (!Running())
            return;
        // Destroy only queues a top-level window for deletion. The idle pass carries it out, so
        // the frame and its handler, which holds this, are gone before the fixture is.
        parent->Destroy();
        wxTheApp->ProcessIdle();
    }
    // Copies the pointers, not the cells, which stay with the calendar. A cell's index is 7 x row
    // + column, with Sunday as column 0.
    std::vector<CCalendarCell*> Cells() const
    {
        return std::vector<CCalendarCell*>(calendar->GetCells().begin(), calendar->GetCells().end());
    }
    static wxDateTime Date(int day, int month, int year)
    {
        // Months are passed as 1 to 12, while wxDateTime counts them from 0.
        return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day), static_cast<wxDateTime::Month>(month - 1), year);
    }
    static std::string Ymd(const wxDateTime& d) { return d.Format("%Y-%m-%d").utf8_string(); }

    wxFrame* parent = nullptr;
    CountingCalendar* calendar = nullptr;
    std::vector<int> clicks;
};

} // namespace

TEST_F(Calendar, GridAlwaysShowsThirtyTwoWeeksFromTheSundayBefore)
{
    struct Case {
        const char* name;
        wxDateTime shown;
        const char* firstCell;
    };
    // The first row holds at least one day of the month before. A first on a Monday goes back one
    // day and on a Saturday six, but on a Sunday a full seven.
    const Case cases[] = {
        {"1 June 2025 is a Sunday: a whole week of May first", Date(1, 6, 2025), "2025-05-25"},
        {"1 September 2025 is a Monday: one day of August", Date(1, 9, 2025), "2025-08-31"},
        {"1 February 2025 is a Saturday", Date(1, 2, 2025), "2025-01-26"},
    };
    for (const Case& c : cases) {
        calendar->SetSelectedDate(c.shown);
        auto cells = Cells();
        ASSERT_EQ(cells.size(), 224u);
        EXPECT_EQ(Ymd(cells[0]->GetDate()), c.firstCell) << c.name;
        // 32 rows of 7 make 224 cells, so the last one lies 223 days after the first.
        EXPECT_EQ(Ymd(cells[223]->GetDate()), Ymd(cells[0]->GetDate() + wxDateSpan::Days(223))) << c.name;
        EXPECT_EQ(cells[0]->GetDate().GetWeekDay(), wxDateTime::Sun) << c.name;
        EXPECT_EQ(calendar->GetMonthList()->GetSelection(), static_cast<int>(c.shown.GetMonth())) << c.name;
        EXPECT_EQ(calendar->GetYearField()->GetValue(), "2025") << c.name;
    }
    // June 2025: row one is 25..31 May, plain; 1 June starts the second row, bold.
    calendar->SetSelectedDate(Date(10, 6, 2025));
    auto cells = Cells();
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(cells[i]->GetDayText(), FormatC("%d", 25 + i));
        EXPECT_EQ(cells[i]->GetKind(), CELL_OTHER_DAY);
    }
    EXPECT_EQ(cells[7]->GetDayText(), "1");
    EXPECT_EQ(cells[7]->GetKind(), CELL_MONTH_DAY);
    // 1 June is cell 7, so 10 June, nine days on, is cell 16.
    EXPECT_TRUE(cells[16]->IsSelected()) << "10 June";
    const wxRect first = cells[0]->GetRect();
    EXPECT_EQ(first.x, 0);
    EXPECT_GE(first.y, 50);
    // The last cell, in row 31 and column 6, must lie at whole multiples of the first cell's size:
    // equal cells with no gaps.
    EXPECT_EQ(cells[7 * 31 + 6]->GetRect(), wxRect(6 * first.width, first.y + 31 * first.height, first.width, first.height));
    const wxSize client = calendar->GetClientSize();
    EXPECT_GE(client.y, cells[223]->GetRect().GetBottom());
    EXPECT_GE(client.x, 7 * first.width + 16);
    parent->Update();
    const std::string shots = std::string(KORVANE_TEST_BIN_DIR) + "/../screenshots";
    std::filesystem::create_directories(shots);
    // The picture is taken of the whole screen, so the frame has to be on top and painted before
    // the import program runs.
    parent->Raise();
    Pump(400);
    korvane::test::RunProgram({"import", "-window", "root", shots + "/calendar.png"}, nullptr, 15000);
    EXPECT_TRUE(std::filesystem::exists(shots + "/calendar.png"));
}

TEST_F(Calendar, MarksKeepOrReplaceTheirText)
{
    calendar->SetSelectedDate(Date(1, 6, 2025));
    const wxDateTime day = Date(24, 6, 2025) + wxTimeSpan::Hours(15); // the time of day does not count
    EXPECT_TRUE(calendar->AddMarkedDate(day, "Holiday", TRUE));
    // With FALSE an existing mark wins: the call returns FALSE and the text stays Holiday. With
    // TRUE, as below, the new text replaces it.
    EXPECT_FALSE(calendar->AddMarkedDate(Date(24, 6, 2025), "Schedule start", FALSE));
    EXPECT_EQ(calendar->GetMarkText(Date(24, 6, 2025)), "Holiday");
    // 1 June is cell 7 and the 24th comes 23 days later. The pointer is kept through the changes
    // below, so the tip text has to follow on this same cell.
    auto cell = Cells()[7 + 23];
    EXPECT_EQ(Ymd(cell->GetDate()), "2025-06-24");
    EXPECT_EQ(cell->GetTipText(), "Holiday");
    EXPECT_TRUE(calendar->AddMarkedDate(Date(24, 6, 2025), "Schedule start", TRUE));
    EXPECT_EQ(cell->GetTipText(), "Schedule start");
    calendar->RemoveMarkedDate(Date(24, 6, 2025));
    EXPECT_EQ(cell->GetTipText(), "");
    EXPECT_TRUE(calendar->AddMarkedDate(Date(25, 6, 2025), "Holiday", TRUE));
    calendar->ClearMarkedDates();
    EXPECT_EQ(calendar->GetMarkText(Date(25, 6, 2025)), "");
    // Outside the range: refused, and the limit's month is selected.
    EXPECT_FALSE(calendar->AddMarkedDate(Date(30, 11, 1900), "Holiday", TRUE));
    EXPECT_EQ(calendar->GetMonthList()->GetSelection(), 11);
    EXPECT_FALSE(calendar->AddMarkedDate(Date(1, 2, 2200), "Holiday", TRUE));
    EXPECT_EQ(calendar->GetMonthList()->GetSelection(), 0);
    // A mark shows on the cell after the next fill too.
    EXPECT_TRUE(calendar->AddMarkedDate(Date(2, 7, 2025), "Holiday", TRUE));
    calendar->SelectMonth(7);
    EXPECT_EQ(Ymd(Cells()[3]->GetDate()), "2025-07-02"); // 1 July 2025 is a Tuesday
    EXPECT_EQ(Cells()[3]->GetTipText(), "Holiday");
}

TEST_F(Calendar, ClickSelectsWithoutMovingTheGrid)
{
    calendar->SetSelectedDate(Date(1, 6, 2025));
    const int fills = calendar->nFills;
    auto cells = Cells();
    // 28 May, a day of the neighbouring month in the first row.
    calendar->ClickAt(cells[3]->GetRect().GetPosition() + wxPoint(2, 2));
    // Lets waiting events run, so that the frame has seen the click before the list is read.
    Pump();
    EXPECT_EQ(clicks, (std::vector<int> {1}));
    EXPECT_EQ(Ymd(calendar->GetSelectedDate()), "2025-05-28");
    EXPECT_TRUE(cells[3]->IsSelected());
    EXPECT_EQ(calendar->nFills, fills) << "the grid is not laid out again";
    // Entry 5 is June: the list names the month on show, not that of the selected day.
    EXPECT_EQ(calendar->GetMonthList()->GetSelection(), 5);
    EXPECT_EQ(Ymd(Cells()[0]->GetDate()), "2025-05-25");
    // "Goto Selected" then shows May.
    calendar->OnGotoSelected();
    EXPECT_EQ(calendar->GetMonthList()->GetSelection(), 4);
    // 1 May 2025 is a Thursday, so the grid goes back to Sunday 27 April.
    EXPECT_EQ(Ymd(Cells()[0]->GetDate()), "2025-04-27");
    // "Restore Selected" goes back to the date last set.
    calendar->OnRestoreSelected();
    EXPECT_EQ(Ymd(calendar->GetSelectedDate()), "2025-06-01");
    // A click beside the grid selects nothing and tells nobody.
    calendar->ClickAt(wxPoint(2, 2));
    Pump();
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(Calendar, NavigationStaysInsideTheLimits)
{
    calendar->SetSelectedDate(Date(15, 12, 1900));
    calendar->StepWeek(-1);
    calendar->StepWeek(-1);
    // Two steps back from the 15th reach 1 December; a third would land in November, before the
    // lower limit.
    calendar->StepWeek(-1);
    EXPECT_EQ(Ymd(calendar->GetShownDate()), "1900-12-01") << "the week scroller stops at the first day";
    // The year spinner keeps only the year: January 1900 can be shown.
    calendar->SelectMonth(1);
    EXPECT_EQ(Ymd(calendar->GetShownDate()), "1900-12-01") << "the month list clamps";
    calendar->StepYear(-1);
    EXPECT_EQ(calendar->GetShownDate().GetYear(), 1900);
    // Stepping back from here gives January 1900, which the month list refused above, because the
    // year step checks only the year.
    calendar->SetSelectedDate(Date(1, 1, 1901));
    calendar->StepYear(-1);
    EXPECT_EQ(Ymd(calendar->GetShownDate()), "1900-01-01");
    EXPECT_EQ(calendar->GetYearField()->GetValue(), "1900");

    calendar->SetSelectedDate(Date(20, 1, 2200));
    // The second step would pass from 27 January into February. The date moves to the limit, the
    // 31st, instead of staying on the 27th.
    for (int i = 0; i < 5; ++i)
        calendar->StepWeek(1);
    EXPECT_EQ(Ymd(calendar->GetShownDate()), "2200-01-31");
    calendar->StepYear(1);
    EXPECT_EQ(calendar->GetShownDate().GetYear(), 2200);
    calendar->SelectMonth(3);
    EXPECT_EQ(Ymd(calendar->GetShownDate()), "2200-01-31");
    // The week scroller lays the grid out from the week of the shown date.
    calendar->SetSelectedDate(Date(1, 6, 2025));
    calendar->StepWeek(1);
    EXPECT_EQ(Ymd(calendar->GetShownDate()), "2025-06-08");
    // 8 June is itself a Sunday, so the grid starts a full week earlier, as it does for a month
    // that begins on a Sunday.
    EXPECT_EQ(Ymd(Cells()[0]->GetDate()), "2025-06-01");
}

TEST_F(Calendar, TypingIntoTheYearFieldDoesNothing)
{
    calendar->SetSelectedDate(Date(1, 6, 2025));
    wxTextCtrl* year = calendar->GetYearField();
    wxKeyEvent key(wxEVT_CHAR);
    key.m_keyCode = '7';
    key.m_uniChar = '7';
    key.SetEventObject(year);
    // The key event goes straight to the field's handlers, so the test does not depend on which
    // window has the keyboard focus.
    year->ProcessWindowEvent(key);
    EXPECT_EQ(year->GetValue(), "2025");
}

TEST_F(Calendar, ContextMenuCommands)
{
    wxMenu* menu = calendar->GetContextMenu();
    // The count takes in separators as well as commands.
    ASSERT_EQ(menu->GetMenuItemCount(), 4u);
    EXPECT_EQ(menu->GetLabel(ID_CALENDAR_GOTO_SELECTED), "Goto &Selected");
    EXPECT_EQ(menu->GetLabel(ID_CALENDAR_GOTO_TODAY), "Goto &Today");
    EXPECT_EQ(menu->GetLabel(ID_CALENDAR_RESTORE_SELECTED), "&Restore Selected");
    calendar->SetSelectedDate(Date(1, 6, 2025));
    // The command is sent to the calendar directly, so no menu has to be opened on the screen.
    wxCommandEvent today(wxEVT_MENU, ID_CALENDAR_GOTO_TODAY);
    calendar->ProcessWindowEvent(today);
    const wxDateTime now = wxDateTime::Today();
    // Going to today shows the first of the current month, not the day itself.
    EXPECT_EQ(Ymd(calendar->GetShownDate()), Ymd(wxDateTime(1, now.GetMonth(), now.GetYear())));
    EXPECT_EQ(Ymd(calendar->GetSelectedDate()), "2025-06-01") << "the selection does not change";
    bool todayMarked = false;
    // Today's place in the grid changes with the day the test runs, so its cell is found by date
    // instead of by a fixed index.
    for (CCalendarCell* cell : Cells())
        if (cell->GetDate().IsSameDate(now))
            todayMarked = cell->GetKind() == CELL_TODAY;
    EXPECT_TRUE(todayMarked);
}

TEST_F(Calendar, WeekScrollerStandsBesideTheGridAndMovesTheWeeks)
{
    auto* scroller = dynamic_cast<wxScrollBar*>(calendar->FindWindow(IDC_CALENDAR_WEEKS));
    // A fatal check, because all that follows uses the pointer.
    ASSERT_NE(scroller, nullptr);
    const wxSize need = scroller->GetBestSize();
    const wxRect at = scroller->GetRect();
    EXPECT_GE(at.width, need.x) << "the week scroller is narrower than GTK draws it";
    EXPECT_LE(at.width, 2 * need.x + 4) << "a wide empty strip beside the grid";
    const wxRect lastColumn = Cells()[6]->GetRect();
    EXPECT_GT(at.x, lastColumn.GetRight()) << "the scroller covers the grid";
    EXPECT_TRUE(wxRect(calendar->GetClientSize()).Contains(at)) << "the scroller hangs out of the calendar";

    calendar->SetSelectedDate(Date(15, 3, 2025));
    calendar->SelectMonth(3);
    const wxDateTime first = Cells()[0]->GetDate();
    // The order matters: both distances are measured from the same first day, so the step down
    // must give 7 and the step up must bring it back to 0.
    for (wxEventType type : {wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_LINEUP}) {
        // The thumb position is read again on each pass, since the step before has moved it.
        wxScrollEvent step(type, IDC_CALENDAR_WEEKS, scroller->GetThumbPosition(), wxVERTICAL);
        step.SetEventObject(scroller);
        scroller->ProcessWindowEvent(step);
        const int days = static_cast<int>((Cells()[0]->GetDate() - first).GetDays());
        EXPECT_EQ(days, type == wxEVT_SCROLL_LINEDOWN ? 7 : 0);
    }
    // Dragging the thumb four weeks down shows the grid four weeks later.
    wxScrollEvent drag(wxEVT_SCROLL_THUMBTRACK, IDC_CALENDAR_WEEKS, scroller->GetThumbPosition() + 4, wxVERTICAL);
    drag.SetEventObject(scroller);
    scroller->ProcessWindowEvent(drag);
    EXPECT_EQ(static_cast<int>((Cells()[0]->GetDate() - first).GetDays()), 28);
    // The thumb covers as many units as the grid has rows, which keeps its size in step with the
    // weeks on show.
    EXPECT_EQ(scroller->GetThumbSize(), CALENDAR_WEEKS);
}
