/*
 * Moves texts, list indexes and radio states between controls and members, and on top of that runs
 * the start/stop window and the end of a job. With save true the controls are read into the
 * members, with save false the members are written back. Handlers read first, change m_window,
 * then write back, so text typed elsewhere is not lost. A control that the template lacks is
 * skipped, which lets one exchange serve templates with different controls.
 */
#include "setup/printer/ui/PrinterDlgBase.h"

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "platform/LangStrings.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/ProgressDlg.h"
#include "state/MainFrameState.h"

namespace {

// The loops over the window fields need these ids to be contiguous: 1157 to 1168 is twelve
// controls.
constexpr int kFirstWindowEdit = 1157;
constexpr int kLastWindowEdit = 1168;
constexpr int kTimeControl = 1034;
// The second radio of the pair is the next id, 1033, so the group yields index 0 or 1.
constexpr int kRadioContinous = 1032;
constexpr int kStartNow = 1386;
constexpr int kStopNow = 1387;

} // namespace

bool CPrinterDlgBase::Create(int templateId, wxWindow* parent)
{
    return CreateFromTemplate(templateId, parent);
}

wxChoice* CPrinterDlgBase::Choice(int id)
{
    return FindControl<wxChoice>(this, id);
}

void CPrinterDlgBase::ExchangeText(int id, CString& text, bool save)
{
    wxWindow* w = FindControlWindow(this, id);
    if (!w)
        return;
    // The combo test must come before the choice test: where wxComboBox derives from wxChoice,
    // typed text would otherwise be handled as a list selection.
    if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
        // ChangeValue, unlike SetValue, sends no text event, so writing a field from a change
        // handler does not start that handler again.
        if (save)
            text = ToLatin1(edit->GetValue());
        else if (ToLatin1(edit->GetValue()) != text)
            edit->ChangeValue(FromLatin1(text));
    } else if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
        if (save)
            text = ToLatin1(combo->GetValue());
        else if (ToLatin1(combo->GetValue()) != text)
            combo->ChangeValue(FromLatin1(text));
    } else if (auto* choice = dynamic_cast<wxChoice*>(w)) {
        if (save)
            text = ToLatin1(choice->GetStringSelection());
        else
            choice->SetStringSelection(FromLatin1(text));
    } else if (save) {
        text = ToLatin1(w->GetLabel());
    } else if (ToLatin1(w->GetLabel()) != text) {
        w->SetLabel(FromLatin1(text));
    }
}

void CPrinterDlgBase::ExchangeComboText(int id, CString& text, bool save)
{
    wxWindow* w = FindControlWindow(this, id);
    auto* items = dynamic_cast<wxItemContainer*>(w);
    // An empty text is a prefix of every item and would select the first one, so it takes the
    // plain exchange.
    if (save || !items || text.IsEmpty()) {
        ExchangeText(id, text, save);
        return;
    }
    const wxString wanted = FromLatin1(text).Lower();
    // Case is ignored and the first match wins: with the items "15" and "1" in that order, a
    // stored "1" selects "15".
    for (unsigned i = 0; i < items->GetCount(); ++i) {
        if (items->GetString(i).Lower().StartsWith(wanted)) {
            if (items->GetSelection() != static_cast<int>(i))
                items->SetSelection(static_cast<int>(i));
            return;
        }
    }
    ExchangeText(id, text, false);
}

void CPrinterDlgBase::ExchangeIndex(int id, int& index, bool save)
{
    auto* items = dynamic_cast<wxItemContainer*>(FindControlWindow(this, id));
    if (!items)
        return;
    if (save) {
        index = items->GetSelection();
    } else {
        // An index outside the list shows no selection: index 4 in a list of four items becomes
        // wxNOT_FOUND, the same -1 that GetSelection returns for none.
        const int wanted = index >= 0 && index < static_cast<int>(items->GetCount()) ? index : wxNOT_FOUND;
        if (items->GetSelection() != wanted)
            items->SetSelection(wanted);
    }
}

void CPrinterDlgBase::ExchangeRadio(int firstId, int count, int& index, bool save)
{
    if (save) {
        // Stays -1 when no radio is checked or the group is absent.
        index = -1;
        for (int i = 0; i < count; ++i)
            if (auto* radio = FindControl<wxRadioButton>(this, firstId + i))
                if (radio->GetValue())
                    index = i;
        return;
    }
    for (int i = 0; i < count; ++i)
        if (auto* radio = FindControl<wxRadioButton>(this, firstId + i))
            if (radio->GetValue() != (i == index))
                radio->SetValue(i == index);
}

void CPrinterDlgBase::EnableControl(int id, bool enable)
{
    if (wxWindow* w = FindControlWindow(this, id))
        w->Enable(enable);
}

void CPrinterDlgBase::ExchangeWindow(bool save)
{
    for (int id = kFirstWindowEdit; id <= kLastWindowEdit; ++id)
        if (CString* field = m_window.FieldOfControl(id))
            ExchangeText(id, *field, save);
    if (m_bTimeIsCombo)
        ExchangeComboText(kTimeControl, m_window.m_strTime, save);
    else
        ExchangeText(kTimeControl, m_window.m_strTime, save);
    ExchangeRadio(kRadioContinous, 2, m_window.m_nContinous, save);
}

void CPrinterDlgBase::EnableDateTimeControls()
{
    // Any other mode, such as -1 for no checked radio, leaves the controls as they are. Mode 1
    // enables the window fields and the two "Now" buttons, mode 0 greys them.
    const int mode = m_window.m_nContinous;
    if (mode != 0 && mode != 1)
        return;
    for (int id = kFirstWindowEdit; id <= kLastWindowEdit; ++id)
        EnableControl(id, mode == 1);
    EnableControl(kStartNow, mode == 1);
    EnableControl(kStopNow, mode == 1);
}

void CPrinterDlgBase::BindWindowControls()
{
    for (int id = kFirstWindowEdit; id <= kLastWindowEdit; ++id)
        Bind(wxEVT_TEXT, [this, id](wxCommandEvent&) { OnChangeDateTimeField(id); }, id);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnRadioContinous(); }, kRadioContinous);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnRadioContinous(); }, kRadioContinous + 1);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStartNow(); }, kStartNow);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStopNow(); }, kStopNow);
}

void CPrinterDlgBase::OnChangeDateTimeField(int controlId)
{
    CString* field = m_window.FieldOfControl(controlId);
    if (!field)
        return;
    // Only the edited field is exchanged. The filter works on the member, and the write back
    // touches the control only if the filter changed the text.
    ExchangeText(controlId, *field, true);
    FilterWindowField(controlId, *field);
    ExchangeText(controlId, *field, false);
}

void CPrinterDlgBase::OnRadioContinous()
{
    // EnableDateTimeControls looks at the member and not at the radios, so the new choice must be
    // read first.
    ExchangeWindow(true);
    EnableDateTimeControls();
    ExchangeWindow(false);
}

CTime CPrinterDlgBase::Now() const
{
    return CTime::GetCurrentTime();
}

void CPrinterDlgBase::OnStartNow()
{
    // Without this read, the write back below would replace edits in the other controls with older
    // member values.
    ExchangeWindow(true);
    m_window.SetStart(Now());
    ExchangeWindow(false);
}

void CPrinterDlgBase::OnStopNow()
{
    ExchangeWindow(true);
    m_window.SetStop(Now());
    ExchangeWindow(false);
}

bool CPrinterDlgBase::SendJob(const std::vector<PrinterStep>& steps)
{
    CMainFrameState* frame = GetMainFrame();
    // Leaves before any window is touched, so the user can press OK again or cancel.
    if (!frame || !QueuePrinterJob(*frame, steps))
        return false;
    // The progress window hangs on the parent because this dialog is about to be destroyed, and a
    // child would go with it.
    wxWindow* parent = GetParent();
    auto* progress = new CProgressDlg;
    frame->m_pProgressDlg = progress;
    progress->m_strLine2 = LoadLangString(IDS_PRINTER_JOB);
    if (progress->Create(IDD_PROGRESS, parent)) {
        progress->Show();
        frame->StartQueuedJob();
    }
    // The progress window keeps the parent disabled until the job ends.
    Destroy();
    return true;
}

void CPrinterDlgBase::OnCancel()
{
    // Unlike SendJob, cancelling enables the parent at once, as no job is left to wait for.
    EnableParentAndDestroy(this);
}
