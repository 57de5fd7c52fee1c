#include "platform/ui/TimeFieldCtrl.h"

#include <algorithm>

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/ui/LanguagePack.h"

CTimeFieldCtrl::CTimeFieldCtrl(wxWindow* parent, int id, Format format)
    : wxPanel(parent, id), m_format(format)
{
    Build();
}

CTimeFieldCtrl* CTimeFieldCtrl::ReplacePlaceholder(wxWindow* dlg, int id, Format format)
{
    wxWindow* placeholder = FindControlWindow(dlg, id);
    if (!placeholder)
        return nullptr;
    if (auto* already = dynamic_cast<CTimeFieldCtrl*>(placeholder)) {
        already->SetFormat(format);
        return already;
    }
    wxWindow* parent = placeholder->GetParent();
    placeholder->SetId(wxID_ANY);
    auto* ctrl = new CTimeFieldCtrl(parent, id, format);
    if (wxSizer* sizer = placeholder->GetContainingSizer())
        sizer->Replace(placeholder, ctrl, true);
    else
        ctrl->SetPosition(placeholder->GetPosition());
    ctrl->Show(placeholder->IsShown());
    ctrl->Enable(placeholder->IsThisEnabled());
    placeholder->Destroy();
    parent->Layout();
    return ctrl;
}

void CTimeFieldCtrl::Build()
{
    DestroyChildren();
    m_ampm = nullptr;
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    m_first = new wxChoice(this, wxID_ANY);
    m_second = new wxChoice(this, wxID_ANY);
    const bool dayMonth = m_format == DAY_MONTH;
    if (dayMonth) {
        for (int d = 1; d <= 31; ++d)
            m_first->Append(wxString::Format("%02d", d));
        for (int m = 1; m <= 12; ++m)
            m_second->Append(wxString::Format("%02d", m));
    } else {
        const int hours = m_format == HOUR_MINUTE_12 ? 12 : 24;
        for (int h = 0; h < hours; ++h)
            m_first->Append(wxString::Format("%02d", m_format == HOUR_MINUTE_12 ? (h == 0 ? 12 : h) : h));
        for (int m = 0; m < 60; ++m)
            m_second->Append(wxString::Format("%02d", m));
    }
    sizer->Add(m_first, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, dayMonth ? "/" : ":"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 2);
    sizer->Add(m_second, 0, wxALIGN_CENTER_VERTICAL);
    if (m_format == HOUR_MINUTE_12) {
        m_ampm = new wxChoice(this, wxID_ANY);
        m_ampm->Append("AM");
        m_ampm->Append("PM");
        sizer->Add(m_ampm, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
        m_ampm->Bind(wxEVT_CHOICE, &CTimeFieldCtrl::OnFieldChoice, this);
    }
    m_first->Bind(wxEVT_CHOICE, &CTimeFieldCtrl::OnFieldChoice, this);
    m_second->Bind(wxEVT_CHOICE, &CTimeFieldCtrl::OnFieldChoice, this);
    SetSizer(sizer);
    sizer->SetSizeHints(this);
    if (dayMonth) {
        m_first->SetSelection(0);
        m_second->SetSelection(0);
    } else {
        SetTime(m_nHour, m_nMinute);
    }
}

void CTimeFieldCtrl::SetFormat(Format format)
{
    if (format == m_format)
        return;
    const bool wasTime = m_format != DAY_MONTH;
    m_format = format;
    const int hour = m_nHour;
    const int minute = m_nMinute;
    Build();
    if (wasTime && format != DAY_MONTH)
        SetTime(hour, minute);
    if (GetParent())
        GetParent()->Layout();
}

void CTimeFieldCtrl::SetTime(int hour, int minute)
{
    m_nHour = std::clamp(hour, 0, 23);
    m_nMinute = std::clamp(minute, 0, 59);
    if (m_format == DAY_MONTH)
        return;
    if (m_format == HOUR_MINUTE_12) {
        m_first->SetSelection(m_nHour % 12);
        m_ampm->SetSelection(m_nHour >= 12 ? 1 : 0);
    } else {
        m_first->SetSelection(m_nHour);
    }
    m_second->SetSelection(m_nMinute);
}

int CTimeFieldCtrl::GetHour() const
{
    return m_format == DAY_MONTH ? 0 : m_nHour;
}

int CTimeFieldCtrl::GetMinute() const
{
    return m_format == DAY_MONTH ? 0 : m_nMinute;
}

void CTimeFieldCtrl::SetDayMonth(int day, int month)
{
    if (m_format != DAY_MONTH)
        return;
    m_first->SetSelection(std::clamp(day, 1, 31) - 1);
    m_second->SetSelection(std::clamp(month, 1, 12) - 1);
}

int CTimeFieldCtrl::GetDay() const
{
    return m_format == DAY_MONTH ? m_first->GetSelection() + 1 : 0;
}

int CTimeFieldCtrl::GetMonth() const
{
    return m_format == DAY_MONTH ? m_second->GetSelection() + 1 : 0;
}

wxString CTimeFieldCtrl::GetText() const
{
    if (m_format == DAY_MONTH)
        return wxString::Format("%02d/%02d", GetDay(), GetMonth());
    if (m_format == HOUR_MINUTE_12) {
        const int shown = m_nHour % 12 == 0 ? 12 : m_nHour % 12;
        return wxString::Format("%02d:%02d %s", shown, m_nMinute, m_nHour >= 12 ? "PM" : "AM");
    }
    return wxString::Format("%02d:%02d", m_nHour, m_nMinute);
}

bool CTimeFieldCtrl::Enable(bool enable)
{
    const bool changed = wxPanel::Enable(enable);
    for (wxWindow* child : GetChildren())
        child->Enable(enable);
    return changed;
}

void CTimeFieldCtrl::OnFieldChoice(wxCommandEvent&)
{
    if (m_format != DAY_MONTH) {
        int hour = std::max(0, m_first->GetSelection());
        if (m_format == HOUR_MINUTE_12)
            hour = hour % 12 + (m_ampm->GetSelection() == 1 ? 12 : 0);
        m_nHour = hour;
        m_nMinute = std::max(0, m_second->GetSelection());
    }
    wxCommandEvent changed(wxEVT_CHOICE, GetId());
    changed.SetEventObject(this);
    ProcessWindowEvent(changed);
}
