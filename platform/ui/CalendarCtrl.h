#pragma once
// A self-drawn calendar child window: 32 weeks (224 day cells, Sunday to
// Saturday) under a row of weekday letters, a month list, a year field with
// a spinner, a week scroller along the right edge, marks with tool tips and
// a context menu. A click on a day selects it and posts EVT_CALENDARCLICK
// (id = the control's id) to the parent.
//
// FillMonth decides what every cell shows; derived calendars override it
// (the schedule calendar colours the days of its periods).
#include <list>
#include <map>

#include <wx/choice.h>
#include <wx/colour.h>
#include <wx/datetime.h>
#include <wx/font.h>
#include <wx/menu.h>
#include <wx/scrolbar.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include "platform/CString.h"
#include "platform/Types.h"

wxDECLARE_EVENT(EVT_CALENDARCLICK, wxCommandEvent);

constexpr int CELL_MONTH_DAY = 0;
constexpr int CELL_OTHER_DAY = 1;
constexpr int CELL_TODAY = 2;

constexpr int CALENDAR_WEEKS = 32;
constexpr int CALENDAR_CELLS = 7 * CALENDAR_WEEKS;

// Child and menu command ids.
constexpr int IDC_CALENDAR_WEEKS = 4096;
constexpr int IDC_CALENDAR_MONTH = 4098;
constexpr int IDC_CALENDAR_YEAR = 4099;
constexpr int IDC_CALENDAR_YEAR_SPIN = 4100;
constexpr int ID_CALENDAR_GOTO_SELECTED = 4096;
constexpr int ID_CALENDAR_GOTO_TODAY = 4097;
constexpr int ID_CALENDAR_RESTORE_SELECTED = 4098;

class CCalendarCell {
public:
    CCalendarCell(const wxRect& rect, wxWindow* owner);
    virtual ~CCalendarCell() = default;

    void Reset();
    void SetDate(int kind, const wxDateTime& date);
    void SetState(BOOL selected);
    void SetPressed();
    void ClearPressed();
    void SetHot(BOOL hot);
    void SetTipText(const CString& text) { m_strTip = text; }
    CString GetTipText() const { return m_strTip; }
    void SetTextColor(const wxColour& colour) { m_crText = colour; }
    wxColour GetTextColor() const { return m_crText; }
    wxDateTime GetDate() const { return m_dateDay; }
    wxRect GetRect() const { return m_rcCell; }
    BOOL HitTest(const wxPoint& point) const { return m_rcCell.Contains(point); }
    void Draw(wxDC& dc) const;

    int GetKind() const { return m_nKind; }
    BOOL IsSelected() const { return m_bSelected; }
    BOOL IsHot() const { return m_bHot; }
    BOOL IsPressed() const { return m_bPressed; }
    const CString& GetDayText() const { return m_strDay; }

private:
    void Redraw();

    wxWindow* m_pOwner;
    CString m_strDay;
    CString m_strTip;
    BOOL m_bSelected = FALSE;
    int m_nKind = CELL_OTHER_DAY;
    BOOL m_bPressed = FALSE;
    wxDateTime m_dateDay;
    wxRect m_rcCell;
    BOOL m_bHot = FALSE;
    wxColour m_crText;
    wxColour m_crBack;
};

class CCalendarCtrl : public wxWindow {
public:
    CCalendarCtrl();
    ~CCalendarCtrl() override;

    // The window sizes itself; only the position of `rect` counts.
    bool Create(wxWindow* parent, int id, const wxPoint& position);

    BOOL AddMarkedDate(const wxDateTime& date, const CString& text, BOOL bReplace);
    void RemoveMarkedDate(const wxDateTime& date);
    void ClearMarkedDates();
    static wxDateTime DateOnly(const wxDateTime& date);

    // Fills all cells for a grid that begins in the week of (year and month
    // of date, day nDay).
    virtual void FillMonth(const wxDateTime& date, int nDay);
    void SetSelectedDate(const wxDateTime& date);

    // Navigation as the month list, the spinners and the menu do it.
    void SelectMonth(int month);            // 1..12
    void StepYear(int delta);
    void StepWeek(int delta);
    void OnGotoToday();
    void OnGotoSelected();
    void OnRestoreSelected();
    // A click at a client point, as the mouse gives it.
    void ClickAt(const wxPoint& point);

    const std::list<CCalendarCell*>& GetCells() const { return m_listCells; }
    CCalendarCell* CellFromPoint(const wxPoint& point) const;
    wxDateTime GetSelectedDate() const { return m_dateSelected; }
    wxDateTime GetShownDate() const { return m_dateShown; }
    int GetShownYear() const { return m_nShownYear; }
    int GetShownMonth() const { return m_nShownMonth; }
    wxChoice* GetMonthList() const { return m_comboMonth; }
    wxTextCtrl* GetYearField() const { return m_editYear; }
    wxMenu* GetContextMenu() { return &m_menuContext; }
    CString GetMarkText(const wxDateTime& date) const;

    static const wxDateTime& MinDate();
    static const wxDateTime& MaxDate();

protected:
    wxDateTime FirstOfMonth(const wxDateTime& date) const;
    BOOL ClampDate(wxDateTime& date);
    void SetYearMonth(int year, int month);

    CString m_strDayLetters;
    CString m_strMonthNames;
    std::map<wxDateTime, CString> m_mapMarkedDates;
    wxMenu m_menuContext;
    std::list<CCalendarCell*> m_listCells;
    wxRect m_rcHeaderLine;
    BOOL m_bMouseDown = FALSE;
    int m_nShownYear = 0;
    int m_nShownMonth = 0;
    int m_nCellWidth = 0;
    int m_nCellHeight = 0;
    int m_cxEdge = 2;
    // The weekday letters stand on the line at m_nHeaderY; the grid starts
    // at m_nGridTop (46 and 50 where the controls fit above them).
    int m_nHeaderY = 46;
    int m_nGridTop = 50;
    wxDateTime m_dateSelected;
    wxDateTime m_dateShown;
    wxDateTime m_dateRestore;
    // The week scroller: a scroll bar over the calendar's whole span of
    // weeks, the shown 32 weeks its thumb.
    wxScrollBar* m_spinWeeks = nullptr;
    // Left edge of the column that names the month beside its first week.
    int m_nMonthColumnX = 0;
    wxSpinButton* m_spinYear = nullptr;
    wxTextCtrl* m_editYear = nullptr;
    wxChoice* m_comboMonth = nullptr;
    wxFont m_fontCalendar;
    CCalendarCell* m_pPressedCell = nullptr;
    CCalendarCell* m_pSelectedCell = nullptr;
    CCalendarCell* m_pHotCell = nullptr;

private:
    bool CreateChildren();
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    void OnMonthSelChange(wxCommandEvent& event);
    void OnMenu(wxCommandEvent& event);
    void UpdateToolTip(const CCalendarCell* cell);
    void OnWeekScroll(wxScrollEvent& event);
    // Weeks from the calendar's first shown date to date.
    int WeekIndex(const wxDateTime& date) const;
    void SyncWeekScroller();
};
