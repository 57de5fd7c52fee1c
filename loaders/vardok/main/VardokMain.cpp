// The flash client program: one dialog, run modally as the main window.
#include <clocale>

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "loaders/common/Processes.h"
#include "loaders/common/SettingsFile.h"
#include "loaders/vardok/PpdevPortIo.h"
#include "loaders/vardok/ui/VardokDlg.h"
#include "platform/Paths.h"

namespace {

// Device of LPT n: key "LPT1"/"LPT2" of vardok.ini, else /dev/parport0/1.
CString DeviceOf(const CString& settingsPath, int lpt)
{
    CSettingsFile settings;
    settings.SetPath(settingsPath);
    CString key = FormatC("LPT%d", lpt);
    if (settings.ReadKey(key) && !settings.m_strValue.IsEmpty())
        return settings.m_strValue;
    return DefaultParportDevice(lpt);
}

} // namespace

class CVardokApp : public wxApp {
public:
    bool OnInit() override
    {
        std::setlocale(LC_NUMERIC, "C");
        // A copy that was just closed may still be ending: it is given a
        // few seconds before this start counts as a second copy.
        if (!WaitForCopiesAtMost("vardok", 1, 5000)) {
            wxMessageBox("Unable to run more than one Vardok!", "ERROR", wxOK | wxICON_ERROR);
            m_nExitCode = -1;
            return true;
        }
        VardokPaths paths{JoinPath(GetDataDirectory(), "loaders/vardok"), GetSettingsDir()};
        CString settingsPath = JoinPath(paths.settingsDir, "vardok.ini");
        // A port that is there but refuses us (usually: not in group "lp")
        // ends the program: without port access nothing can work.
        for (int lpt = 1; lpt <= 2; ++lpt) {
            const CString device = DeviceOf(settingsPath, lpt);
            if (DeviceRefusesAccess(device)) {
                CString why = DeviceAccessProblem(device);
                if (why.IsEmpty())
                    why = device + ": cannot be opened";
                wxMessageBox(wxString::FromUTF8(("Unable to open communication device!\n\n" + why + ".\n" +
                                                 kParportRemedy).c_str()),
                             "ERROR", wxOK | wxICON_ERROR);
                m_nExitCode = -1;
                return true;
            }
        }
        CPpdevPortIo io([settingsPath](int lpt) { return DeviceOf(settingsPath, lpt); });
        {
            CVardokDlg dlg(nullptr, &io, paths);
            dlg.OnInitDialog();
            dlg.ShowModal();
        }
        return true;
    }
    // Everything ran inside OnInit: the dialog's own loop was the program.
    int OnRun() override { return m_nExitCode; }

private:
    int m_nExitCode = 0;
};

wxIMPLEMENT_APP(CVardokApp);
