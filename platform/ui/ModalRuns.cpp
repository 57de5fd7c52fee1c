#include "platform/ui/ModalRuns.h"

#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/modalhook.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "platform/ui/PackDialog.h"

namespace {

void RunNextCloseStep();

int CancelCode(wxDialog* dialog) { return dynamic_cast<CPackDialog*>(dialog) ? IDCANCEL : wxID_CANCEL; }

// The toolkit can end only the modal run whose loop is the active one: a box
// under another is told to end once the one over it has returned.
class ModalRunTracker : public wxModalDialogHook {
public:
    ModalRunTracker() { Register(); }
    ~ModalRunTracker() override { Unregister(); }

    int Enter(wxDialog* dialog) override
    {
        // A box opened on the way out answers as its Cancel would, unseen.
        if (!m_closes.empty())
            return CancelCode(dialog);
        m_runs.emplace_back(dialog);
        return wxID_NONE;
    }

    void Exit(wxDialog* dialog) override
    {
        for (auto it = m_runs.rbegin(); it != m_runs.rend(); ++it)
            if (it->get() == dialog) {
                m_runs.erase(std::next(it).base());
                break;
            }
        if (!m_closes.empty())
            ScheduleNextStep();
    }

    void AddClose(wxTopLevelWindow* window, bool force)
    {
        for (Close& close : m_closes)
            if (close.window.get() == window) {
                close.force = close.force || force;
                return;
            }
        m_closes.push_back(Close{window, force});
    }

    // Ends the innermost run; its caller is running inside it now.
    void EndInnermost()
    {
        std::vector<wxDialog*> open = Open();
        if (!open.empty() && open.back()->IsModal())
            open.back()->EndModal(CancelCode(open.back()));
    }

    // A box another hook answered never reports its end: it leaves the
    // list when its object goes.
    std::vector<wxDialog*> Open()
    {
        std::vector<wxDialog*> open;
        std::vector<wxWeakRef<wxDialog>> kept;
        for (const wxWeakRef<wxDialog>& ref : m_runs)
            if (wxDialog* dialog = ref.get()) {
                open.push_back(dialog);
                kept.emplace_back(dialog);
            }
        m_runs.swap(kept);
        return open;
    }

private:
    // Runs from the loop that is active once the code that ran the box has
    // gone on: the next box under it ends, or, when none is left, the close
    // requests made meanwhile go again.
    void ScheduleNextStep()
    {
        if (m_stepPending || !wxTheApp)
            return;
        m_stepPending = true;
        wxTheApp->CallAfter([] { RunNextCloseStep(); });
    }

public:
    void NextStep()
    {
        m_stepPending = false;
        if (!Open().empty()) {
            EndInnermost();
            return;
        }
        std::vector<Close> closes;
        closes.swap(m_closes);
        for (const Close& close : closes)
            if (wxTopLevelWindow* window = close.window.get())
                window->Close(close.force);
    }

private:

    struct Close {
        wxWeakRef<wxTopLevelWindow> window;
        bool force;
    };
    std::vector<wxWeakRef<wxDialog>> m_runs;
    std::vector<Close> m_closes;
    bool m_stepPending = false;
};

std::unique_ptr<ModalRunTracker>& Tracker()
{
    static std::unique_ptr<ModalRunTracker> tracker;
    return tracker;
}

void RunNextCloseStep()
{
    if (Tracker())
        Tracker()->NextStep();
}

} // namespace

void StartModalRunTracking()
{
    if (!Tracker())
        Tracker() = std::make_unique<ModalRunTracker>();
}

void StopModalRunTracking() { Tracker().reset(); }

bool IsModalRunOpen() { return Tracker() && !Tracker()->Open().empty(); }

bool DeferCloseWhileModal(wxTopLevelWindow* window, bool force)
{
    if (!window || !Tracker())
        return false;
    std::vector<wxDialog*> open = Tracker()->Open();
    if (open.empty())
        return false;
    Tracker()->AddClose(window, force);
    Tracker()->EndInnermost();
    return true;
}

void RunMessageBox(const wxString& text, const wxString& caption, long icon)
{
    wxGenericMessageDialog box(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, text, caption, wxOK | icon);
    box.ShowModal();
}
