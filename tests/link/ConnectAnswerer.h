#pragma once
// Answers the connect dialog of a dial (it runs modally) from a timer, and
// notes what each one showed.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <wx/timer.h>
#include <wx/toplevel.h>

#include "link/ui/RasDialer.h"
#include "platform/ui/LanguagePack.h"
#include "support/Toolkit.h"

namespace korvane::test {

inline std::string Text(wxWindow* dlg, int id)
{
    wxWindow* w = FindControlWindow(dlg, id);
    return w ? w->GetLabel().utf8_string() : std::string("<missing>");
}

inline bool Enabled(wxWindow* dlg, int id)
{
    wxWindow* w = FindControlWindow(dlg, id);
    return w && w->IsEnabled();
}

// What a connect dialog showed when it came up.
struct ConnectSeen {
    std::string title, okLabel, entry, user, password, phone, device;
    bool loginEnabled = false;
};

// Answers each connect dialog that runs modally with the next action (then
// Cancel), after noting what it showed.
class ConnectAnswerer : public wxTimer {
public:
    ConnectAnswerer() { Start(20); }
    void Notify() override
    {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dlg = dynamic_cast<CRasConnectDlg*>(w);
            if (!dlg || !dlg->IsModal())
                continue;
            ConnectSeen s;
            s.title = dlg->GetTitle().utf8_string();
            s.okLabel = Text(dlg, IDOK);
            s.entry = Text(dlg, IDC_RAS_ENTRY_NAME);
            s.user = dlg->GetControlText(IDC_RAS_USER_NAME).utf8_string();
            s.password = dlg->GetControlText(IDC_RAS_PASSWORD).utf8_string();
            s.phone = dlg->GetControlText(IDC_RAS_PHONE_NUMBER).utf8_string();
            s.device = Text(dlg, IDC_RAS_DEVICE_NAME);
            s.loginEnabled = Enabled(dlg, IDC_RAS_USER_NAME) && Enabled(dlg, IDC_RAS_PASSWORD) &&
                             Enabled(dlg, IDC_RAS_PHONE_NUMBER);
            seen.push_back(s);
            std::function<void(CRasConnectDlg&)> act = [](CRasConnectDlg& d) { Click(&d, IDCANCEL); };
            if (!actions.empty()) {
                act = actions.front();
                actions.pop_front();
            }
            act(*dlg);
            return;
        }
    }
    static void Ok(CRasConnectDlg& d) { Click(&d, IDOK); }

    std::deque<std::function<void(CRasConnectDlg&)>> actions;
    std::vector<ConnectSeen> seen;
};

} // namespace korvane::test
