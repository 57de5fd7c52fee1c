/*
 * Draws a scrolling calendar of many weeks and lets the user pick a day in it. Month list, year
 * spinner, week scroller and context menu all work the same way: they move m_dateShown and call
 * FillMonth, which deals consecutive dates, marks and the selection out to a fixed set of cells.
 * The cells only invalidate their rectangles; OnPaint does the drawing. A click changes
 * m_dateSelected and queues an event for the parent. Create must run first, because it measures
 * the font, places the controls and then builds the cells from those measurements.
 */
#include "platform/ui/CalendarCtrl.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include "platform/ui/PackDialog.h"

// Sent to the parent after a day is clicked; the event carries the calendar's id and object but no
// date.
wxDEFINE_EVENT(EVT_CALENDARCLICK, wxCommandEvent);

namespace {

// The header line and grid top are the smallest positions used; CreateChildren moves both down
// together when the controls are tall.
constexpr int kHeaderLineY = 46;
constexpr int kGridTop = 50;
constexpr int kMonthListTop = 4;
constexpr unsigned kShadeStep = 0x0A0A0A;

// Packs red into the low byte, then green, then blue, so that a shade can be changed by plain
// arithmetic on one number.
unsigned ToColorRef(const wxColour& c)
{
    return static_cast<unsigned>(c.Red()) | (static_cast<unsigned>(c.Green()) << 8) |
           (static_cast<unsigned>(c.Blue()) << 16);
}

wxColour FromColorRef(unsigned v)
{
    // The masks drop whatever a borrow or carry leaves above the low 24 bits.
    return wxColour(static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>((v >> 8) & 0xFF),
                    static_cast<unsigned char>((v >> 16) & 0xFF));
}

// A face of 0xF0F0F0 gives cells of 0xE6E6E6, and a red of 5 in 0xF0F005 borrows from green and
// gives 0xE6E5FB.
unsigned FaceColorRef() { return ToColorRef(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)); }

// The base shade of day cells: the face colour less 0x0A0A0A, taken as one
// number (a channel may borrow from the next).
wxColour BaseCellShade() { return FromColorRef(FaceColorRef() - kShadeStep); }

// Returns field n, counted from 0, or an empty string when the list has fewer fields. For "S,M,T"
// and n = 1 the first comma is at 1, so the field starts at 2, ends before the comma at 3 and is
// "M".
wxString CommaField(const CString& list, int n)
{
    int start = 0;
    for (int i = 0; i < n; ++i) {
        start = list.Find(',', start);
        if (start < 0)
            return wxString();
        ++start;
    }
    const int end = list.Find(',', start);
    return FromLatin1(end < 0 ? list.Mid(start) : list.Mid(start, end - start));
}

void DrawSunkenEdge(wxDC& dc, const wxRect& r)
{
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetTop());
    dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetLeft(), r.GetBottom());
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
    // DrawLine leaves out its end point, so the extra pixel is what fills the bottom right corner.
    dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetRight() + 1, r.GetBottom());
    dc.DrawLine(r.GetRight(), r.GetTop(), r.GetRight(), r.GetBottom());
}

void FrameRect(wxDC& dc, const wxRect& r, const wxColour& colour)
{
    dc.SetPen(wxPen(colour));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(r);
}

} // namespace

// ---- CCalendarCell ----

CCalendarCell::CCalendarCell(const wxRect& rect, wxWindow* owner) : m_pOwner(owner), m_rcCell(rect) { Reset(); }

// Leaves the hot flag, the tip and the date alone. FillMonth writes tip and date right afterwards,
// while the hot flag belongs to the place under the mouse and outlives a change of date.
void CCalendarCell::Reset()
{
    m_bSelected = FALSE;
    m_nKind = CELL_OTHER_DAY;
    m_bPressed = FALSE;
    m_crText = *wxBLACK;
    m_crBack = BaseCellShade();
}

// Does not repaint; FillMonth refreshes the whole window once after all cells have their dates.
void CCalendarCell::SetDate(int kind, const wxDateTime& date)
{
    m_nKind = kind;
    m_strDay = FormatC("%d", date.GetDay());
    m_dateDay = date;
}

void CCalendarCell::Redraw()
{
    // Only marks the area for a later paint. No background erase is asked for, since OnPaint
    // covers the area itself.
    if (m_pOwner)
        m_pOwner->RefreshRect(m_rcCell, false);
}

void CCalendarCell::SetState(BOOL selected)
{
    m_bSelected = selected;
    Redraw();
}

void CCalendarCell::SetPressed()
{
    // Mouse moves call this repeatedly over the same cell, and the early return saves a repaint
    // for each of them.
    if (m_bPressed)
        return;
    m_bPressed = TRUE;
    Redraw();
}

void CCalendarCell::ClearPressed()
{
    m_bPressed = FALSE;
    Redraw();
}

void CCalendarCell::SetHot(BOOL hot)
{
    m_bHot = hot;
    Redraw();
}

// Selection wins over the kind of day: a selected cell shows neither the month shade nor the bold
// font of today. The fill comes first, then the edges and mark frame, the number and finally the
// focus rectangle, because each is painted over the one before.
void CCalendarCell::Draw(wxDC& dc) const
{
    wxRect r = m_rcCell;
    wxRect frame = m_rcCell;
    wxColour text = m_crText;
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    dc.SetPen(*wxTRANSPARENT_PEN);
    if (m_bSelected) {
        text = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
        DrawSunkenEdge(dc, r);
        r.Deflate(1);
        // DrawSunkenEdge leaves its highlight pen in the dc, which would outline the filled
        // rectangle.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
        dc.DrawRectangle(r);
        if (!m_strTip.IsEmpty()) {
            // Two pixels in, the mark frame clears the sunken edge and one pixel of the highlight
            // fill.
            frame.Deflate(2);
            FrameRect(dc, frame, wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
        }
    } else {
        // Odd months take the base shade and even months get the step added back, which is the
        // face colour again. With a face of 0xF0F0F0, January is 0xE6E6E6 and February 0xF0F0F0.
        // December is even and January odd, so neighbouring months differ across the year end too.
        const bool odd = m_dateDay.IsValid() && (static_cast<int>(m_dateDay.GetMonth()) + 1) % 2 == 1;
        dc.SetBrush(wxBrush(odd ? m_crBack : FromColorRef(ToColorRef(m_crBack) + kShadeStep)));
        dc.DrawRectangle(r);
        if (m_nKind == CELL_MONTH_DAY) {
            font.SetWeight(wxFONTWEIGHT_BOLD);
        } else if (m_nKind == CELL_OTHER_DAY) {
            // Only days outside the shown month change their text colour under the mouse.
            if (m_bHot)
                text = wxColour(8, 0, 0);
        } else if (m_nKind == CELL_TODAY) {
            DrawSunkenEdge(dc, r);
            font.SetWeight(wxFONTWEIGHT_BOLD);
        }
        if (!m_strTip.IsEmpty()) {
            // One pixel in, so the frame of a marked day does not cover the sunken edge of today.
            frame.Deflate(1);
            FrameRect(dc, frame, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
        }
    }
    dc.SetFont(font);
    dc.SetTextForeground(text);
    wxRect textRect = r;
    textRect.Deflate(2, 0);
    dc.DrawLabel(FromLatin1(m_strDay), textRect, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    if (m_bPressed && m_pOwner)
        wxRendererNative::Get().DrawFocusRect(m_pOwner, dc, r);
}

// ---- CCalendarCtrl ----

const wxDateTime& CCalendarCtrl::MinDate()
{
    static const wxDateTime date(1, wxDateTime::Dec, 1900);
    return date;
}

// Both limits are inclusive and are also the ends of the week scroller's travel, through WeekIndex
// and SetScrollbar.
const wxDateTime& CCalendarCtrl::MaxDate()
{
    static const wxDateTime date(31, wxDateTime::Jan, 2200);
    return date;
}

CCalendarCtrl::CCalendarCtrl()
{
    m_fontCalendar = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    const int edge = wxSystemSettings::GetMetric(wxSYS_EDGE_X);
    // GetMetric gives -1 where the platform has no such measure, hence the fallback of 2.
    m_cxEdge = edge > 0 ? edge : 2;
    m_menuContext.Append(ID_CALENDAR_GOTO_SELECTED, "Goto &Selected");
    m_menuContext.Append(ID_CALENDAR_GOTO_TODAY, "Goto &Today");
    m_menuContext.AppendSeparator();
    m_menuContext.Append(ID_CALENDAR_RESTORE_SELECTED, "&Restore Selected");
}

CCalendarCtrl::~CCalendarCtrl()
{
    // Cells are plain objects, not child windows, so wxWidgets does not free them as it does the
    // controls.
    for (CCalendarCell* cell : m_listCells)
        delete cell;
    m_listCells.clear();
}

// Midnight is the common form of dates here: marked dates are looked up by it, and week counts
// need whole days.
wxDateTime CCalendarCtrl::DateOnly(const wxDateTime& date)
{
    wxDateTime day = date;
    day.ResetTime();
    return day;
}

bool CCalendarCtrl::Create(wxWindow* parent, int id, const wxPoint& position)
{
    if (!wxWindow::Create(parent, id, position, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE))
        return false;
    // wxAutoBufferedPaintDC in OnPaint requires this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    {
        wxClientDC dc(this);
        dc.SetFont(m_fontCalendar);
        wxCoord width = 0, height = 0;
        dc.GetTextExtent("W", &width, &height);
        // The widest character, but never narrower than a bold day number.
        wxFont bold = m_fontCalendar;
        bold.SetWeight(wxFONTWEIGHT_BOLD);
        dc.SetFont(bold);
        const wxCoord digits = dc.GetTextExtent("88").x + 4;
        // If "W" measures 12 and a bold "88" measures 14, the larger of 12 and 14 + 4 is taken and
        // the cell becomes 20 wide.
        m_nCellWidth = std::max(width, digits) + 2;
        m_nCellHeight = height + 4;
    }
    // A first size only; CreateChildren sets the final one once the controls have been measured.
    SetClientSize(7 * m_nCellWidth + 2 * m_cxEdge + 16, CALENDAR_WEEKS * m_nCellHeight + kGridTop + 4);

    Bind(wxEVT_PAINT, &CCalendarCtrl::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, &CCalendarCtrl::OnEraseBackground, this);
    Bind(wxEVT_CONTEXT_MENU, &CCalendarCtrl::OnContextMenu, this);
    Bind(wxEVT_LEFT_DOWN, &CCalendarCtrl::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CCalendarCtrl::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CCalendarCtrl::OnMouseMove, this);
    Bind(wxEVT_LEAVE_WINDOW, &CCalendarCtrl::OnMouseLeave, this);
    // One binding covers the range of menu ids from the first to the last, so the Goto Today id
    // has to lie between them.
    Bind(wxEVT_MENU, &CCalendarCtrl::OnMenu, this, ID_CALENDAR_GOTO_SELECTED, ID_CALENDAR_RESTORE_SELECTED);

    // A child that cannot be made leaves an empty calendar.
    if (!CreateChildren())
        return true;
    // The cells come after CreateChildren because it settles m_nGridTop. Index 9 lands in row 1,
    // column 2.
    for (int i = 0; i < CALENDAR_CELLS; ++i) {
        const int row = i / 7, column = i % 7;
        m_listCells.push_back(new CCalendarCell(
            wxRect(column * m_nCellWidth, m_nGridTop + row * m_nCellHeight, m_nCellWidth, m_nCellHeight), this));
    }
    // Gives each cell a date before the first paint, which OnPaint relies on when it asks for the
    // day.
    SetSelectedDate(DateOnly(wxDateTime::Now()));
    return true;
}

bool CCalendarCtrl::CreateChildren()
{
    // Names already set are kept; the English ones are only a default. The list needs twelve
    // fields in calendar order, since the position in it is the month.
    if (m_strMonthNames.IsEmpty())
        m_strMonthNames = "January,February,March,April,May,June,July,August,September,October,November,December";
    wxArrayString months;
    for (int i = 0; i < 12; ++i)
        months.Add(CommaField(m_strMonthNames, i));
    m_comboMonth = new wxChoice(this, IDC_CALENDAR_MONTH, wxPoint(m_cxEdge, kMonthListTop), wxDefaultSize, months);
    m_comboMonth->SetFont(m_fontCalendar);
    // As wide as the longest month name in the calendar's font.
    m_comboMonth->SetSize(m_comboMonth->GetBestSize());
    m_comboMonth->SetSelection(0);
    m_comboMonth->Bind(wxEVT_CHOICE, &CCalendarCtrl::OnMonthSelChange, this);

    const int top = kMonthListTop;
    const int fieldHeight = std::max(20, m_comboMonth->GetSize().y);
    const int yearLeft = std::max(90, m_comboMonth->GetRect().GetRight() + 8);
    m_editYear = new wxTextCtrl(this, IDC_CALENDAR_YEAR, wxString(), wxPoint(yearLeft, top),
                                wxSize(std::max(52, m_nCellWidth * 3), fieldHeight));
    m_editYear->SetFont(m_fontCalendar);
    // Typed characters never reach the field: the year changes only
    // through the spinner and the calendar's own writes.
    m_editYear->Bind(wxEVT_CHAR, [](wxKeyEvent&) {});
    m_spinYear = new wxSpinButton(this, IDC_CALENDAR_YEAR_SPIN, wxPoint(m_editYear->GetRect().GetRight() + 2, top),
                                  wxSize(-1, fieldHeight), wxSP_VERTICAL);
    m_spinYear->SetRange(1900, 2200);
    // The spinner only gives the direction. StepYear counts from m_dateShown and writes the
    // resulting year back to the spinner.
    m_spinYear->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent&) { StepYear(1); });
    m_spinYear->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent&) { StepYear(-1); });

    // The toolkit's controls may be taller and wider than the grid allows
    // for: the weekday row goes below them, the window widens to them.
    const int controlsBottom = std::max(m_comboMonth->GetRect().GetBottom(), m_spinYear->GetRect().GetBottom());
    // The weekday letters take one cell height above this line. With the controls ending at 33 and
    // cells 19 high the line goes to 54, the letters start at 35 and the grid at 58.
    m_nHeaderY = std::max(kHeaderLineY, controlsBottom + m_nCellHeight + 2);
    m_nGridTop = m_nHeaderY + (kGridTop - kHeaderLineY);
    // Beside the grid: the month of each week that holds a first of month,
    // then the week scroller, as narrow as the toolkit draws a scroll bar.
    int monthWidth = 0;
    {
        wxClientDC dc(this);
        dc.SetFont(m_fontCalendar);
        for (int i = 0; i < 12; ++i)
            monthWidth = std::max(monthWidth, dc.GetTextExtent(CommaField(m_strMonthNames, i).Left(3)).x);
    }
    m_nMonthColumnX = 7 * m_nCellWidth + 4;
    m_spinWeeks = new wxScrollBar(this, IDC_CALENDAR_WEEKS, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    const wxSize spinNeed = m_spinWeeks->GetBestSize();
    const int spinWidth = std::max(12, spinNeed.x);
    // Two needs compete for the width: grid, month names and scroller side by side, or the row of
    // month list, year field and spinner.
    const int width = std::max(m_nMonthColumnX + monthWidth + 6 + spinWidth + m_cxEdge,
                               m_spinYear->GetRect().GetRight() + m_cxEdge + 1);
    const int height = std::max(CALENDAR_WEEKS * m_nCellHeight + m_nGridTop + 4, m_nHeaderY + 3 + spinNeed.y);
    SetClientSize(width, height);
    SetMinSize(GetSize());
    m_rcHeaderLine = wxRect(m_cxEdge, m_nHeaderY, width - 2 * m_cxEdge, 0);
    m_spinWeeks->SetSize(width - spinWidth - m_cxEdge, m_nHeaderY + 2, spinWidth, height - m_nHeaderY - 3);
    // The last thumb position is the range less the thumb size, so adding CALENDAR_WEEKS to the
    // range lets the thumb reach exactly the week of MaxDate. A page is 4 weeks.
    m_spinWeeks->SetScrollbar(0, CALENDAR_WEEKS, WeekIndex(MaxDate()) + CALENDAR_WEEKS, 4);
    m_spinWeeks->Bind(wxEVT_SCROLL_LINEUP, &CCalendarCtrl::OnWeekScroll, this);
    m_spinWeeks->Bind(wxEVT_SCROLL_LINEDOWN, &CCalendarCtrl::OnWeekScroll, this);
    m_spinWeeks->Bind(wxEVT_SCROLL_PAGEUP, &CCalendarCtrl::OnWeekScroll, this);
    m_spinWeeks->Bind(wxEVT_SCROLL_PAGEDOWN, &CCalendarCtrl::OnWeekScroll, this);
    m_spinWeeks->Bind(wxEVT_SCROLL_THUMBTRACK, &CCalendarCtrl::OnWeekScroll, this);
    m_spinWeeks->Bind(wxEVT_SCROLL_THUMBRELEASE, &CCalendarCtrl::OnWeekScroll, this);
    m_spinWeeks->Bind(wxEVT_SCROLL_TOP, &CCalendarCtrl::OnWeekScroll, this);
    m_spinWeeks->Bind(wxEVT_SCROLL_BOTTOM, &CCalendarCtrl::OnWeekScroll, this);
    return true;
}

wxDateTime CCalendarCtrl::FirstOfMonth(const wxDateTime& date) const
{
    return wxDateTime(1, date.GetMonth(), date.GetYear());
}

// Brings the date into MinDate..MaxDate and returns FALSE if it had to change it. It then also
// sets the month list and m_nShownMonth together, December at the lower limit and January at the
// upper, so that the cached month matches the list.
BOOL CCalendarCtrl::ClampDate(wxDateTime& date)
{
    if (date.IsEarlierThan(MinDate())) {
        date = MinDate();
        m_nShownMonth = 12;
        if (m_comboMonth)
            m_comboMonth->SetSelection(11);
        return FALSE;
    }
    if (date.IsLaterThan(MaxDate())) {
        date = MaxDate();
        m_nShownMonth = 1;
        if (m_comboMonth)
            m_comboMonth->SetSelection(0);
        return FALSE;
    }
    return TRUE;
}

// FillMonth calls this for every cell of the shown month, so the controls are written only when a
// value differs from the cached one. ChangeValue, unlike SetValue, sends no text event.
void CCalendarCtrl::SetYearMonth(int year, int month)
{
    if (year != m_nShownYear) {
        m_nShownYear = year;
        if (m_editYear)
            m_editYear->ChangeValue(wxString::Format("%04d", year));
        if (m_spinYear)
            m_spinYear->SetValue(year);
    }
    if (month != m_nShownMonth) {
        m_nShownMonth = month;
        if (m_comboMonth)
            m_comboMonth->SetSelection(month - 1);
    }
}

void CCalendarCtrl::SetSelectedDate(const wxDateTime& date)
{
    const wxDateTime day = DateOnly(date);
    // Clicks leave this date alone, so Restore Selected can return to the date last set here.
    m_dateRestore = day;
    m_dateSelected = day;
    // No real year or month is 0, so FillMonth is bound to write both controls.
    m_nShownYear = 0;
    m_nShownMonth = 0;
    m_dateShown = FirstOfMonth(m_dateSelected);
    FillMonth(m_dateShown, 1);
}

// Starts the grid in the week before day nDay of the date's month: 1 for a month view, the date's
// own day for week steps. nDay must exist in that month. Each cell is reset before its kind, tip,
// date and selection are set, because Reset would wipe the kind and selection.
void CCalendarCtrl::FillMonth(const wxDateTime& date, int nDay)
{
    const int month = static_cast<int>(date.GetMonth()) + 1;
    const int year = date.GetYear();
    const wxDateTime today = DateOnly(wxDateTime::Now());
    const wxDateTime first(static_cast<wxDateTime::wxDateTime_t>(nDay), date.GetMonth(), year);
    // Sunday before the first; a whole week earlier when it is a Sunday.
    int weekday = static_cast<int>(first.GetWeekDay()) + 1; // 1 Sunday .. 7 Saturday
    // A first on Wednesday has weekday 4 and goes back 3 days; on a Sunday 1 becomes 8 and goes
    // back 7, so at least one earlier day is visible.
    if (weekday == 1)
        weekday = 8;
    wxDateTime day = first - wxDateSpan::Days(weekday - 1);
    // Stays null when the selected date is outside the weeks on display.
    m_pSelectedCell = nullptr;
    for (CCalendarCell* cell : m_listCells) {
        cell->Reset();
        int kind = CELL_OTHER_DAY;
        if (static_cast<int>(day.GetMonth()) + 1 == month && day.GetYear() == year) {
            kind = CELL_MONTH_DAY;
            SetYearMonth(year, month);
        }
        // Today overrides the month kind, even when it lies outside the shown month.
        if (day.IsSameDate(today))
            kind = CELL_TODAY;
        auto mark = m_mapMarkedDates.find(day);
        cell->SetTipText(mark == m_mapMarkedDates.end() ? CString() : mark->second);
        cell->SetDate(kind, day);
        if (day.IsSameDate(m_dateSelected)) {
            cell->SetState(TRUE);
            m_pSelectedCell = cell;
        }
        // A calendar day rather than 24 hours, so clock changes do not move the time off midnight
        // and the lookup of marks keeps matching.
        day += wxDateSpan::Day();
    }
    SyncWeekScroller();
    Refresh(false);
}

void CCalendarCtrl::SelectMonth(int month)
{
    // May chosen in 1900 is before MinDate and becomes December 1900; March in 2200 becomes
    // January 2200.
    m_dateShown = wxDateTime(1, static_cast<wxDateTime::Month>(month - 1), m_dateShown.GetYear());
    ClampDate(m_dateShown);
    FillMonth(m_dateShown, 1);
}

void CCalendarCtrl::OnMonthSelChange(wxCommandEvent&)
{
    SelectMonth(m_comboMonth->GetSelection() + 1);
}

void CCalendarCtrl::StepYear(int delta)
{
    int year = m_dateShown.GetYear() + delta;
    if (year < 1900) {
        year = 1900;
        // Stepping down from 1900 ends in December 1900, and stepping up from 2200 ends in January
        // 2200, whatever month was shown.
        m_dateShown = MinDate();
    } else if (year > 2200) {
        year = 2200;
        m_dateShown = MaxDate();
    }
    ClampDate(m_dateShown);
    // Makes SetYearMonth write the year field and the spinner even if the year has not changed.
    m_nShownYear = 0;
    // The year step is not clamped again: any month of 1900 can be shown.
    m_dateShown = wxDateTime(1, m_dateShown.GetMonth(), year);
    FillMonth(m_dateShown, 1);
}

// Whole weeks since MinDate: 14 December 1900 is 13 days on and gives 1, 15 December gives 2.
int CCalendarCtrl::WeekIndex(const wxDateTime& date) const
{
    return static_cast<int>((DateOnly(date) - MinDate()).GetDays() / 7);
}

void CCalendarCtrl::SyncWeekScroller()
{
    // The scroller is missing when the children could not be made. An unchanged position is not
    // written again.
    if (m_spinWeeks && m_spinWeeks->GetThumbPosition() != WeekIndex(m_dateShown))
        m_spinWeeks->SetThumbPosition(WeekIndex(m_dateShown));
}

void CCalendarCtrl::OnWeekScroll(wxScrollEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLL_LINEUP || type == wxEVT_SCROLL_LINEDOWN) {
        // One week a step, as the spinner of old.
        StepWeek(type == wxEVT_SCROLL_LINEDOWN ? 1 : -1);
    } else {
        // Paging and dragging report an absolute week: position 105 while week 100 is shown means
        // 5 steps, or 35 days. Releasing the thumb where the last drag event left it gives 0 and
        // refills nothing.
        const int steps = event.GetPosition() - WeekIndex(m_dateShown);
        if (steps != 0) {
            m_dateShown += wxDateSpan::Days(7 * steps);
            ClampDate(m_dateShown);
            FillMonth(m_dateShown, m_dateShown.GetDay());
        }
    }
    // Puts the thumb back on the week really shown, which differs from the reported one after a
    // clamp.
    SyncWeekScroller();
}

// Only the sign of delta counts. From 1 May 2024, a Wednesday, a step down shows 8 May, and the
// grid start moves from 28 April to 5 May.
void CCalendarCtrl::StepWeek(int delta)
{
    m_dateShown += wxDateSpan::Days(delta > 0 ? 7 : -7);
    ClampDate(m_dateShown);
    FillMonth(m_dateShown, m_dateShown.GetDay());
}

void CCalendarCtrl::OnGotoToday()
{
    m_dateShown = FirstOfMonth(DateOnly(wxDateTime::Now()));
    ClampDate(m_dateShown);
    FillMonth(m_dateShown, 1);
}

void CCalendarCtrl::OnGotoSelected()
{
    m_dateShown = FirstOfMonth(m_dateSelected);
    ClampDate(m_dateShown);
    FillMonth(m_dateShown, 1);
}

// Changes the selection without sending a click event to the parent.
void CCalendarCtrl::OnRestoreSelected()
{
    m_dateSelected = m_dateRestore;
    OnGotoSelected();
}

void CCalendarCtrl::OnMenu(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case ID_CALENDAR_GOTO_SELECTED: OnGotoSelected(); break;
    case ID_CALENDAR_GOTO_TODAY: OnGotoToday(); break;
    case ID_CALENDAR_RESTORE_SELECTED: OnRestoreSelected(); break;
    default: event.Skip(); break;
    }
}

void CCalendarCtrl::OnContextMenu(wxContextMenuEvent&)
{
    PopupMenu(&m_menuContext, ScreenToClient(wxGetMousePosition()));
}

CCalendarCell* CCalendarCtrl::CellFromPoint(const wxPoint& point) const
{
    for (CCalendarCell* cell : m_listCells)
        if (cell->HitTest(point))
            return cell;
    return nullptr;
}

void CCalendarCtrl::OnLeftDown(wxMouseEvent& event)
{
    event.Skip();
    m_bMouseDown = TRUE;
    // Capture brings the button release here even when the mouse has left the window by then.
    if (!HasCapture())
        CaptureMouse();
    if (m_pPressedCell)
        m_pPressedCell->ClearPressed();
    // The cell is only remembered; its focus rectangle appears with the first mouse move while the
    // button is down.
    m_pPressedCell = CellFromPoint(event.GetPosition());
}

void CCalendarCtrl::OnLeftUp(wxMouseEvent& event)
{
    event.Skip();
    m_bMouseDown = FALSE;
    if (HasCapture())
        ReleaseMouse();
    ClickAt(event.GetPosition());
}

// The cell under the release counts, not the one first pressed. The old highlight goes before the
// hit test, so a release off the grid leaves no cell highlighted, though m_dateSelected keeps its
// value.
void CCalendarCtrl::ClickAt(const wxPoint& point)
{
    if (m_pPressedCell) {
        m_pPressedCell->ClearPressed();
        m_pPressedCell = nullptr;
    }
    if (m_pSelectedCell) {
        m_pSelectedCell->SetState(FALSE);
        m_pSelectedCell = nullptr;
    }
    m_pPressedCell = CellFromPoint(point);
    if (!m_pPressedCell)
        return;
    m_dateSelected = m_pPressedCell->GetDate();
    if (!ClampDate(m_dateSelected))
        return;
    // The grid stays as it is; the next week step starts from this month.
    m_dateShown = FirstOfMonth(m_dateSelected);
    m_pPressedCell->SetState(TRUE);
    m_pSelectedCell = m_pPressedCell;
    if (wxWindow* parent = GetParent()) {
        // QueueEvent takes ownership of the event and delivers it later, so the parent's handler
        // runs after this mouse handling has finished.
        auto* click = new wxCommandEvent(EVT_CALENDARCLICK, GetId());
        click->SetEventObject(this);
        parent->GetEventHandler()->QueueEvent(click);
    }
}

void CCalendarCtrl::OnMouseMove(wxMouseEvent& event)
{
    event.Skip();
    CCalendarCell* cell = CellFromPoint(event.GetPosition());
    // Dragging moves the pressed mark along with the mouse; off the grid, the last cell keeps it.
    if (cell && m_bMouseDown) {
        if (m_pPressedCell && m_pPressedCell != cell) {
            m_pPressedCell->ClearPressed();
            m_pPressedCell = nullptr;
        }
        cell->SetPressed();
        m_pPressedCell = cell;
    }
    // Acting only on a change of cell avoids repainting and setting the tooltip again at each
    // mouse move.
    if (cell != m_pHotCell) {
        if (m_pHotCell)
            m_pHotCell->SetHot(FALSE);
        if (cell)
            cell->SetHot(TRUE);
        m_pHotCell = cell;
        UpdateToolTip(cell);
    }
}

void CCalendarCtrl::UpdateToolTip(const CCalendarCell* cell)
{
    // The tip holds at most 79 characters.
    const CString tip = cell ? cell->GetTipText().Left(79) : CString();
    if (tip.IsEmpty())
        UnsetToolTip();
    else
        SetToolTip(FromLatin1(tip));
}

void CCalendarCtrl::OnMouseLeave(wxMouseEvent& event)
{
    event.Skip();
    // The hot cell is remembered: coming back onto it does not mark it again
    // until the mouse has been over another cell.
    if (m_pHotCell)
        m_pHotCell->SetHot(FALSE);
}

CString CCalendarCtrl::GetMarkText(const wxDateTime& date) const
{
    auto mark = m_mapMarkedDates.find(DateOnly(date));
    // An empty result means either no mark or a mark whose text is empty.
    return mark == m_mapMarkedDates.end() ? CString() : mark->second;
}

// Returns FALSE for a date outside the limits, or for one already marked when bReplace is not set.
// A day not on display is only stored, and FillMonth gives its text to a cell once it scrolls into
// view.
BOOL CCalendarCtrl::AddMarkedDate(const wxDateTime& date, const CString& text, BOOL bReplace)
{
    wxDateTime day = DateOnly(date);
    if (!ClampDate(day))
        return FALSE;
    auto mark = m_mapMarkedDates.find(day);
    if (mark != m_mapMarkedDates.end()) {
        if (!bReplace)
            return FALSE;
        m_mapMarkedDates.erase(mark);
    }
    m_mapMarkedDates[day] = text;
    for (CCalendarCell* cell : m_listCells)
        if (cell->GetDate().IsValid() && cell->GetDate().IsSameDate(day)) {
            cell->SetTipText(text);
            RefreshRect(cell->GetRect(), false);
            // The cells hold consecutive days, so no second cell can match.
            break;
        }
    return TRUE;
}

void CCalendarCtrl::RemoveMarkedDate(const wxDateTime& date)
{
    wxDateTime day = DateOnly(date);
    if (!ClampDate(day))
        return;
    auto mark = m_mapMarkedDates.find(day);
    if (mark == m_mapMarkedDates.end())
        return;
    m_mapMarkedDates.erase(mark);
    for (CCalendarCell* cell : m_listCells)
        if (cell->GetDate().IsValid() && cell->GetDate().IsSameDate(day)) {
            cell->SetTipText(CString());
            RefreshRect(cell->GetRect(), false);
            break;
        }
}

void CCalendarCtrl::ClearMarkedDates()
{
    m_mapMarkedDates.clear();
    for (CCalendarCell* cell : m_listCells)
        cell->SetTipText(CString());
    Refresh(true);
    // Paints at once instead of waiting for the event loop.
    Update();
}

// Left empty to prevent flicker, as OnPaint clears the whole buffer itself.
void CCalendarCtrl::OnEraseBackground(wxEraseEvent&) {}

void CCalendarCtrl::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetFont(m_fontCalendar);
    // The etched line under the weekday letters.
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.DrawLine(m_rcHeaderLine.GetLeft(), m_nHeaderY, m_rcHeaderLine.GetLeft() + m_rcHeaderLine.width, m_nHeaderY);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
    dc.DrawLine(m_rcHeaderLine.GetLeft(), m_nHeaderY + 1, m_rcHeaderLine.GetLeft() + m_rcHeaderLine.width,
                m_nHeaderY + 1);
    if (m_strDayLetters.IsEmpty())
        m_strDayLetters = "S,M,T,W,T,F,S";
    dc.SetTextForeground(*wxBLACK);
    for (int k = 0; k < 7; ++k) {
        const wxString letter = CommaField(m_strDayLetters, k).Left(1);
        // Wider than the cell, so the centred letter moves right, towards the right-aligned day
        // numbers: a cell of 24 gives 33, with its centre near 16 instead of 12.
        const int width = static_cast<int>(m_nCellWidth * 1.4);
        dc.DrawLabel(letter, wxRect(k * m_nCellWidth, m_nHeaderY - m_nCellHeight, width, m_nCellHeight),
                     wxALIGN_CENTER);
    }
    for (const CCalendarCell* cell : m_listCells)
        cell->Draw(dc);
    // Thirty-two weeks span several months: each week that holds a first
    // of month names that month beside it.
    dc.SetTextForeground(*wxBLACK);
    // A separate pass, so that the names are drawn after all the cells.
    for (const CCalendarCell* cell : m_listCells)
        if (cell->GetDate().GetDay() == 1) {
            const wxRect row = cell->GetRect();
            dc.DrawLabel(CommaField(m_strMonthNames, static_cast<int>(cell->GetDate().GetMonth())).Left(3),
                         wxRect(m_nMonthColumnX, row.y, GetClientSize().x - m_nMonthColumnX, row.height),
                         wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
        }
}
