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

class ModalRunTracker : public wxModalDialogHook {
public:
    ModalRunTracker() { Register(); }
    ~ModalRunTracker() override { Unregister(); }

    int Enter(wxDialog* dialog) override
    {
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
        if (!Open().empty() || m_closes.empty())
            return;
        // The last run has returned: the close requests made meanwhile go
        // again, once the code that ran the box has gone on.
        std::vector<Close> closes;
        closes.swap(m_closes);
        for (const Close& close : closes)
            if (wxTopLevelWindow* window = close.window.get()) {
                wxWeakRef<wxTopLevelWindow> ref(window);
                const bool force = close.force;
                window->CallAfter([ref, force] {
                    if (wxTopLevelWindow* w = ref.get())
                        w->Close(force);
                });
            }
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
    struct Close {
        wxWeakRef<wxTopLevelWindow> window;
        bool force;
    };
    std::vector<wxWeakRef<wxDialog>> m_runs;
    std::vector<Close> m_closes;
};

std::unique_ptr<ModalRunTracker>& Tracker()
{
    static std::unique_ptr<ModalRunTracker> tracker;
    return tracker;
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
    // Innermost first, so each run returns into one that is ending too. A
    // box already told to end is left to return.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if ((*it)->IsModal())
            (*it)->EndModal(dynamic_cast<CPackDialog*>(*it) ? IDCANCEL : wxID_CANCEL);
    Tracker()->AddClose(window, force);
    return true;
}

void RunMessageBox(const wxString& text, const wxString& caption, long icon)
{
    wxGenericMessageDialog box(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, text, caption, wxOK | icon);
    box.ShowModal();
}
