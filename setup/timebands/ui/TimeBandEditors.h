#pragma once
// The three editors the time-band dialog opens: one period (switch times,
// bands, day types and months), the holiday list, and the month/day map of
// the models that keep one. Each edits its sections of the settings file
// and sends nothing.
#include "platform/CString.h"
#include "platform/Types.h"
#include "platform/ui/PackDialog.h"

class CTimeFieldCtrl;
class wxChoice;
class wxCheckBox;

constexpr int IDD_PERIOD = 1550;
constexpr int IDD_PERIOD_MONTH_MAP = 294;
constexpr int IDC_PERIOD_TIME_FIRST = 1113; // switch time j: 1112 + j
constexpr int IDC_PERIOD_BAND_FIRST = 1129; // band of switch time j: 1128 + j
constexpr int IDC_PERIOD_DAY_FIRST = 1252;  // day type d: 1251 + d (1259: day 8)
constexpr int IDC_PERIOD_DAY8 = 1259;
constexpr int IDC_PERIOD_MONTH_FIRST = 1240; // month m: 1239 + m
constexpr int IDC_PERIOD_MONTH_DAY_MAP = 1097;

constexpr int IDD_HOLIDAYS = 287;
constexpr int IDC_HOLIDAYS_ENABLE = 1401;
constexpr int IDC_HOLIDAYS_PERIOD_LABEL = 1402;
constexpr int IDC_HOLIDAYS_PERIOD = 1259;
constexpr int IDC_HOLIDAY_DAY_FIRST = 1453;   // row r (0..19): 1453 + r
constexpr int IDC_HOLIDAY_MONTH_FIRST = 1473; // row r (0..19): 1473 + r

constexpr int IDD_MONTH_DAY_MAP = 2660;
constexpr int IDC_MONTH_DAY_CELL_FIRST = 1485; // cell k: 1485 + k

class CPeriodDlg : public CPackDialog {
public:
    explicit CPeriodDlg(int nPeriod);
    bool Create(int templateId, wxWindow* parent) { return CreateFromTemplate(templateId, parent); }

    void OnDayMonthCheck();
    void OnMonthDayMap();

    CString m_strSection;
    CString m_strPeriodNumber;
    int m_nPeriod;
    CTimeFieldCtrl* m_aSwitchTime[8] = {};

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override { EnableParentAndDestroy(this); }

private:
    wxCheckBox* Box(int id) const;
};

class CHolidaysDlg : public CPackDialog {
public:
    CHolidaysDlg();
    bool Create(wxWindow* parent) { return CreateFromTemplate(IDD_HOLIDAYS, parent); }

    void FillDayCombo(int nRow);
    void OnDayChange(int nRow);
    void OnEnable();

    int m_anHolidayMonth[20];
    int m_anHolidayDay[20];
    BOOL m_bEnable = FALSE;
    int m_nHolidayPeriod = 0;
    // The year whose February the day lists follow (the clock's by default).
    int m_nYear;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override { EnableParentAndDestroy(this); }

private:
    wxChoice* MonthCombo(int row) const;
    wxChoice* DayCombo(int row) const;
    void UpdateData(BOOL save);
    BOOL m_bMonthMap = FALSE;
};

class CMonthDayDlg : public CPackDialog {
public:
    CMonthDayDlg() : m_strSection("Month_Day") {}
    bool Create(wxWindow* parent) { return CreateFromTemplate(IDD_MONTH_DAY_MAP, parent); }

    CString m_strSection;
    wxChoice* Cell(int k) const;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override { EnableParentAndDestroy(this); }
};
