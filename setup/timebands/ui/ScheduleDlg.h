#pragma once
// The calendar schedule editor (template 31092): the days of g_aScheduleDays
// in a list with their band colours, the holidays, a calendar of where the
// selected day applies, editing, ".tb" files and the send, which hands its
// lines to the command engine (the main frame's m_astrScheduleB and
// m_nScheduleFlag) and follows its progress.
#include <vector>

#include <wx/listctrl.h>
#include <wx/timer.h>

#include "platform/CString.h"
#include "platform/Types.h"
#include "platform/ui/PackDialog.h"
#include "setup/timebands/Schedule.h"

class CScheduleCalendarCtrl;
class CTimeFieldCtrl;
class wxGauge;
class wxListBox;

constexpr int IDD_SCHEDULE = 31092;
constexpr int IDC_SCHEDULE_CALENDAR = 1;
constexpr int IDC_SCHEDULE_LIST = 2979;
constexpr int IDC_SCHEDULE_HOLIDAYS = 2980;
constexpr int IDC_SCHEDULE_DATE = 2981;
constexpr int IDC_SCHEDULE_TIME_FIRST = 2964; // entry n: 2963 + n
constexpr int IDC_SCHEDULE_BAND_FIRST = 2949; // entry n: 2948 + n
constexpr int IDC_SCHEDULE_HOLIDAY_OPTION = 2986;
constexpr int IDC_SCHEDULE_ADD_START = 2982;
constexpr int IDC_SCHEDULE_ADD_HOLIDAY = 2992;
constexpr int IDC_SCHEDULE_MODIFY = 2985;
constexpr int IDC_SCHEDULE_DELETE = 2983;
constexpr int IDC_SCHEDULE_CLEAR = 2987;
constexpr int IDC_SCHEDULE_LOAD = 2989;
constexpr int IDC_SCHEDULE_SAVE = 2990;
constexpr int IDC_SCHEDULE_SEND = 2988;
constexpr int IDC_SCHEDULE_PROGRESS = 2991;

constexpr int IDD_SCHEDULE_MESSAGE = 31012;
constexpr int IDC_SCHEDULE_MESSAGE_TEXT = 2984;

// The schedule dialog's modal question or message box.
class CScheduleMessageDlg : public CPackDialog {
public:
    explicit CScheduleMessageDlg(wxWindow* parent) : m_pParentWnd(parent) {}
    int DoModal() { return CPackDialog::DoModal(IDD_SCHEDULE_MESSAGE, m_pParentWnd); }

    CString m_strText;
    int m_nButtons = 0; // 1 Yes/No, 2 OK/Cancel, else a single OK

protected:
    bool OnInitDialog() override;

private:
    wxWindow* m_pParentWnd;
};

// The day list: rows refer to their days; texts and colours on demand.
class CScheduleListCtrl : public wxListCtrl {
public:
    CScheduleListCtrl(wxWindow* parent, int id);
    std::vector<ScheduleDayPtr> m_rows;
    void SetRowCount();
    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemColumnAttr(long item, long column) const override;

private:
    mutable wxItemAttr m_attr;
};

class CScheduleDlg : public CPackDialog {
public:
    CScheduleDlg(const CStringArray* lines, CStringArray* sendLines, int* sendFlag);
    ~CScheduleDlg() override;
    bool Create(wxWindow* parent) { return CreateFromTemplate(IDD_SCHEDULE, parent); }

    // From the command engine: lines acknowledged so far (0 at the end).
    void SetSendProgress(int n);
    // From the command engine: the instrument refused line `line`.
    void OnSendFailed(int line, const CString& answer);

    void OnAddScheduleStart();
    void OnAddHoliday();
    void OnModifyDay();
    void OnDeleteDay();
    void OnClearAll();
    void OnLoad();
    void OnSave();
    void OnSend();
    void OnBandSelChange(int id);
    // The file operations behind load and save, once a path is chosen.
    void LoadFile(const CString& path);
    void SaveFile(const CString& path);
    void SelectRow(int row);
    int GetSelectedRow() const;
    // The progress bar's position (what the timer last put there).
    int GetProgressPos() const;
    void OnTimer(wxTimerEvent& event);

    // The dialog's question/message box; tests may answer it instead.
    virtual int AskUser(const CString& text, int buttons);

    CScheduleCalendarCtrl* m_calendar = nullptr;
    wxGauge* m_progress = nullptr;
    CScheduleListCtrl* m_list = nullptr;
    wxListBox* m_holidays = nullptr;
    CTimeFieldCtrl* m_date = nullptr;
    CTimeFieldCtrl* m_times[SCHEDULE_ENTRIES] = {};
    CStringArray m_astrLines;
    CStringArray* m_pastrSendLines;
    int* m_pnSendFlag;
    int m_nBandCount = 0;
    int m_nSendPos = 0;
    // Day records the instrument answered with an error when it was read.
    int m_nErrorLines = 0;
    // The year of the date being edited (the picker shows day and month).
    int m_nPickerYear;
    wxTimer m_timer;

protected:
    bool OnInitDialog() override;
    void OnOK() override { CloseDialog(); }
    void OnCancel() override { CloseDialog(); }
    void PostNcDestroy() override;

private:
    void CloseDialog();
    void FillLists();
    void AddDayRow(const ScheduleDayPtr& day);
    void ShowDay(const ScheduleDay& day);
    void ShowRowRange(int row);
    void OnItemSelected(wxListEvent& event);
    ScheduleDayPtr GetDayFromControls() const;
    BOOL CheckNewScheduleStart(ScheduleDay& day) const;
    int BandOf(int entry) const;
    void EnableEntry(int entry, bool time, bool band);
    wxString FileDialogStart() const;
    BOOL HolidayOption() const;
    void SetHolidayOption(BOOL on);
};
