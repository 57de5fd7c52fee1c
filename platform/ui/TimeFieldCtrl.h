#pragma once
// A small picker of a time of day (hour and minute, 24 hours or 12 hours with
// AM/PM) or of a day and month, built from drop-down lists. The toolkit's own
// pickers follow the desktop's locale; these show exactly the fields the
// program asks for. A change of any field is passed on as a wxEVT_CHOICE of
// the control's own id.
#include <wx/panel.h>

class wxChoice;

class CTimeFieldCtrl : public wxPanel {
public:
    enum Format { HOUR_MINUTE_24, HOUR_MINUTE_12, DAY_MONTH };

    CTimeFieldCtrl(wxWindow* parent, int id, Format format);

    // Puts a picker in place of the template's placeholder control <id>
    // (same id, same place in the layout). nullptr when there is no such
    // control.
    static CTimeFieldCtrl* ReplacePlaceholder(wxWindow* dlg, int id, Format format);

    void SetFormat(Format format);
    Format GetFormat() const { return m_format; }

    // Hour 0..23 and minute 0..59 (values outside are clamped).
    void SetTime(int hour, int minute);
    int GetHour() const;
    int GetMinute() const;
    // Day 1..31 and month 1..12.
    void SetDayMonth(int day, int month);
    int GetDay() const;
    int GetMonth() const;

    // The shown value: "07:05", "07:05 AM" or "15/01" (day/month).
    wxString GetText() const;

    bool Enable(bool enable = true) override;

private:
    void Build();
    void OnFieldChoice(wxCommandEvent& event);

    Format m_format;
    int m_nHour = 0;
    int m_nMinute = 0;
    wxChoice* m_first = nullptr;  // hour or day
    wxChoice* m_second = nullptr; // minute or month
    wxChoice* m_ampm = nullptr;
};
