/*
 * Gives the channel dialogs tolerant access to controls by id and carries out their shared send. A
 * control that the template lacks, or that has another type, is skipped, so one dialog class can
 * serve several templates. Texts are converted between wxString and the models' Latin-1 strings at
 * this border. SendAndClose queues the command in the main-frame state, lets the caller adjust the
 * job, opens the progress window, starts the job and destroys the dialog, in that order.
 */
#include "setup/ui/ChannelDlgControls.h"

#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "instrument/ChannelTemplates.h"
#include "instrument/ui/RatioInfoDlg.h"
#include "platform/LangStrings.h"
#include "platform/ui/PackDialog.h"
#include "platform/ui/ProgressDlg.h"
#include "setup/IoChannelSetup.h"
#include "state/MainFrameState.h"

namespace {

constexpr int IDS_NO_CHANNEL_COMMAND = 63920;

} // namespace

namespace chdlg {

// The dynamic_cast gives null both for a missing id and for a control of another class, and the
// helpers below test for that.
wxTextCtrl* Edit(wxWindow* dlg, int id) { return dynamic_cast<wxTextCtrl*>(dlg->FindWindow(id)); }
wxChoice* Choice(wxWindow* dlg, int id) { return dynamic_cast<wxChoice*>(dlg->FindWindow(id)); }

CString EditText(wxWindow* dlg, int id)
{
    wxTextCtrl* edit = Edit(dlg, id);
    return edit ? ToLatin1(edit->GetValue()) : CString();
}

void GetText(wxWindow* dlg, int id, CString& member)
{
    if (wxTextCtrl* edit = Edit(dlg, id))
        member = ToLatin1(edit->GetValue());
}

void PutText(wxWindow* dlg, int id, const CString& text)
{
    // Skipping an equal text also keeps the caret in place while the user types in that edit.
    if (wxTextCtrl* edit = Edit(dlg, id))
        if (ToLatin1(edit->GetValue()) != text)
            edit->ChangeValue(FromLatin1(text));
}

int Selection(wxWindow* dlg, int id)
{
    wxChoice* choice = Choice(dlg, id);
    return choice ? choice->GetSelection() : -1;
}

void GetSelection(wxWindow* dlg, int id, int& member)
{
    if (wxChoice* choice = Choice(dlg, id))
        member = choice->GetSelection();
}

void PutChoice(wxWindow* dlg, int id, const std::vector<CString>& items, int selection)
{
    wxChoice* choice = Choice(dlg, id);
    if (!choice)
        return;
    // The count is compared first, so the loop reads only positions that exist in both lists.
    bool same = choice->GetCount() == items.size();
    for (size_t i = 0; same && i < items.size(); ++i)
        same = ToLatin1(choice->GetString(static_cast<unsigned>(i))) == items[i];
    if (!same) {
        choice->Clear();
        for (const CString& item : items)
            choice->Append(FromLatin1(item));
    }
    // Selected after any refill, because Clear drops the selection.
    PutSelection(dlg, id, selection);
}

void PutSelection(wxWindow* dlg, int id, int selection)
{
    // A position outside the list clears the selection: with 3 items, 0 to 2 are selected, while 3
    // and -1 give none.
    if (wxChoice* choice = Choice(dlg, id))
        choice->SetSelection(selection >= 0 && selection < static_cast<int>(choice->GetCount()) ? selection
                                                                                                 : wxNOT_FOUND);
}

void EnableControl(wxWindow* dlg, int id, BOOL on)
{
    if (wxWindow* control = dlg->FindWindow(id))
        control->Enable(on != FALSE);
}

void ShowControlAndLayout(wxWindow* dlg, int id, BOOL on)
{
    if (wxWindow* control = dlg->FindWindow(id)) {
        control->Show(on != FALSE);
        // Showing or hiding changes the room the sizers give the neighbours, so the dialog is laid
        // out again.
        dlg->Layout();
    }
}

void LimitEdit(wxWindow* dlg, int id, int length)
{
    // A negative length would turn into a huge number in the cast; it becomes 0, which wxTextCtrl
    // takes as no limit.
    if (wxTextCtrl* edit = Edit(dlg, id))
        edit->SetMaxLength(static_cast<unsigned long>(length > 0 ? length : 0));
}

void LabelControl(wxWindow* dlg, int id, const CString& text)
{
    if (auto* label = dynamic_cast<wxStaticText*>(dlg->FindWindow(id)))
        label->SetLabel(FromLatin1(text));
}

// Needs a main frame and ends with the dialog being destroyed on both paths, so callers make it
// their last step.
void SendAndClose(CPackDialog* dlg, int command, const CString& params, const CString& captionSuffix,
                  const CString& progressLine, const std::function<void(CMainFrameState&)>& afterQueue)
{
    CMainFrameState& frame = *GetMainFrame();
    if (!command) {
        // The settings are kept; the instrument has no command for it.
        ShowMessageBoxText(LoadLangString(IDS_NO_CHANNEL_COMMAND), ToLatin1(dlg->GetTitle()), dlg, 1);
        EnableParentAndDestroy(dlg);
        return;
    }
    QueueOneCommand(frame, command, params, captionSuffix);
    // Runs after queuing, which would otherwise overwrite the caller's changes, and before the
    // start, so the job begins with them in place.
    if (afterQueue)
        afterQueue(frame);
    auto* progress = new CProgressDlg;
    frame.m_pProgressDlg = progress;
    progress->m_strLine2 = progressLine;
    if (progress->Create(IDD_PROGRESS, dlg->GetParent()))
        progress->Show();
    frame.StartQueuedJob();
    // The progress window gives the list back when the job ends.
    dlg->Destroy();
}

void OpenRatioInfo(wxWindow* dlg, float ct, float vt, float current, float voltage)
{
    // The window keeps the object once it is built; only a failed Create leaves it to be deleted
    // here.
    auto* info = new CRatioInfoDlg(ct, vt, current, voltage);
    if (info->Create(dlg))
        info->Show();
    else
        delete info;
}

} // namespace chdlg
