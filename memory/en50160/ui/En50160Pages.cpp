/*
 * Opens the recording pages as modeless windows and supplies what they share: the page selector,
 * the switch between pages, the confirmation, the start of a job and access to controls by id. A
 * page is allocated, told whether it is view-only and then created; from then on it lives until it
 * destroys itself. The switch and StartJob both leave the parent disabled for the window or job
 * that follows. The control helpers tolerate an id that has no control on the page.
 */
#include "memory/en50160/ui/En50160Pages.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "memory/en50160/ui/MmavgSetupDlg.h"
#include "memory/en50160/ui/VdropSetupDlg.h"
#include "memory/en50160/ui/WcapSetupDlg.h"
#include "platform/LangStrings.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"

namespace {

CEn50160PageDlg* NewPage(En50160Page page)
{
    switch (page) {
    case EN50160_PAGE_VDROP:
        return new CVdropSetupDlg;
    case EN50160_PAGE_MMAVG:
        return new CMmavgSetupDlg;
    case EN50160_PAGE_WCAP:
        return new CWcapSetupDlg;
    default:
        return nullptr;
    }
}

CEn50160PageDlg* CreatePage(En50160Page page, BOOL viewOnly, wxWindow* parent)
{
    CEn50160PageDlg* dlg = NewPage(page);
    if (!dlg)
        return nullptr;
    dlg->m_bViewOnly = viewOnly;
    if (!dlg->Create(parent)) {
        // Without a created window there is nothing to Destroy, so the object is deleted directly.
        delete dlg;
        return nullptr;
    }
    dlg->Show();
    return dlg;
}

} // namespace

CEn50160PageDlg* OpenEn50160PageWindow(int index, BOOL viewOnly, wxWindow* parent)
{
    if (index < 0 || index > 2)
        return nullptr;
    // The index counts from 0 and the page values from 1; the check above keeps the cast within
    // the three pages.
    return CreatePage(static_cast<En50160Page>(index + 1), viewOnly, parent);
}

// Has to run before the target page is constructed, because the min/max/average page loads its
// stored values in its constructor. Waveform capture gets no defaults, and this base version never
// refuses a switch.
bool CEn50160PageDlg::PrepareSwitch(En50160Page target)
{
    if (target == EN50160_PAGE_VDROP)
        WriteVdropSwitchDefaults();
    else if (target == EN50160_PAGE_MMAVG)
        WriteMmavgSwitchDefaults();
    return true;
}

void CEn50160PageDlg::FillPageSelector()
{
    auto* selector = FindControl<wxChoice>(this, SelectorId());
    if (!selector || !g_pInstrument)
        return;
    selector->Clear();
    const CString list = g_pInstrument->BuildModeNameList();
    // The list begins with a comma: items from 1 on.
    int start = 1;
    // For ",AB,CD" the first pass finds the comma at 3 and appends "AB", the second starts at 4,
    // finds no comma, appends "CD" and stops. An empty list adds nothing.
    while (start <= list.GetLength() && list.GetLength() > 0) {
        int comma = list.Find(',', start);
        selector->Append(FromLatin1(comma < 0 ? list.Mid(start) : list.Mid(start, comma - start)));
        if (comma < 0)
            break;
        start = comma + 1;
    }
    const wxString name = LoadLangStringW(NameStringId()).Lower();
    // An empty name would be a prefix of the first item and select it wrongly, hence the test.
    // SetSelection sends no choice event, so this does not start a page switch.
    for (unsigned i = 0; i < selector->GetCount(); ++i)
        if (!name.IsEmpty() && selector->GetString(i).Lower().StartsWith(name)) {
            selector->SetSelection(static_cast<int>(i));
            break;
        }
}

CString CEn50160PageDlg::SelectedPageText() const
{
    auto* selector = FindControl<wxChoice>(const_cast<CEn50160PageDlg*>(this), SelectorId());
    if (!selector || selector->GetSelection() == wxNOT_FOUND)
        return CString();
    return ToLatin1(selector->GetString(static_cast<unsigned>(selector->GetSelection())));
}

void CEn50160PageDlg::OnSelchangePage(wxCommandEvent&)
{
    const CString text = SelectedPageText();
    if (text.IsEmpty() || !g_pInstrument)
        return;
    const auto target = static_cast<En50160Page>(g_pInstrument->ModeNumberFromName(text));
    if (target == EN50160_PAGE_NONE || !PrepareSwitch(target))
        return;
    wxWindow* parent = GetParent();
    // The new page is built, always editable, while this one still exists, so a failure leaves
    // this page open.
    if (!CreatePage(target, FALSE, parent))
        return;
    // The new page holds the parent disabled: leave it so, and take this
    // page down (a hidden page would stay behind).
    Hide();
    Destroy();
}

BOOL CEn50160PageDlg::Confirm(const CString& text)
{
    MessageBeep();
    CMessageDlg box(this);
    box.m_nMode = 4;
    box.m_nIconKind = 2;
    box.m_strText = text;
    return box.DoModal() == IDOK;
}

void CEn50160PageDlg::StartJob(UINT progressTextId)
{
    CMainFrameState* frame = GetMainFrame();
    if (frame) {
        auto* progress = new CProgressDlg;
        frame->m_pProgressDlg = progress;
        progress->m_strLine2 = LoadLangString(progressTextId);
        // The progress window hangs on the page's parent because the page itself is destroyed
        // below and would take its children along. Callers must have queued their steps before
        // this and must not touch the page afterwards.
        if (progress->Create(IDD_PROGRESS, GetParent())) {
            progress->Show();
            frame->StartQueuedJob();
        }
    }
    Hide();
    Destroy();
}

CString CEn50160PageDlg::GetText(int id) const
{
    wxWindow* control = FindControlWindow(const_cast<CEn50160PageDlg*>(this), id);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control))
        return ToLatin1(edit->GetValue());
    return control ? ToLatin1(control->GetLabel()) : CString();
}

void CEn50160PageDlg::SetText(int id, const CString& text)
{
    wxWindow* control = FindControlWindow(this, id);
    const wxString value = FromLatin1(text);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) {
        // Change handlers write the fields back while the user types. ChangeValue raises no text
        // event, so they are not entered again, and skipping an equal text leaves the caret where
        // it is.
        if (edit->GetValue() != value)
            edit->ChangeValue(value);
    } else if (control && control->GetLabel() != value) {
        control->SetLabel(value);
    }
}

void CEn50160PageDlg::EnableControl(int id, bool enable)
{
    if (wxWindow* control = FindControlWindow(this, id))
        control->Enable(enable);
}

BOOL CEn50160PageDlg::IsChecked(int id) const
{
    wxWindow* control = FindControlWindow(const_cast<CEn50160PageDlg*>(this), id);
    if (auto* box = dynamic_cast<wxCheckBox*>(control))
        return box->GetValue() ? TRUE : FALSE;
    if (auto* radio = dynamic_cast<wxRadioButton*>(control))
        return radio->GetValue() ? TRUE : FALSE;
    // An id without a control also ends here, so a caller that stores the answer should look for
    // the control first, as CMmavgSetupDlg::UpdateData does.
    return FALSE;
}

void CEn50160PageDlg::SetChecked(int id, BOOL checked)
{
    wxWindow* control = FindControlWindow(this, id);
    if (auto* box = dynamic_cast<wxCheckBox*>(control)) {
        if (box->GetValue() != (checked != FALSE))
            box->SetValue(checked != FALSE);
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(control)) {
        // A radio button is cleared by choosing another one of its group, so a request to uncheck
        // it is ignored.
        if (checked)
            radio->SetValue(true);
    }
}
