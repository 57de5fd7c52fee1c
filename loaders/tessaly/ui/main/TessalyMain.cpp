// The upgrader program: one dialog; the log is opened before the toolkit
// starts and closed when the program ends.
#include <clocale>
#include <csignal>

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/toplevel.h>

#include "loaders/tessaly/LogFile.h"
#include "loaders/tessaly/ui/TessalyDlg.h"

namespace {

tessaly::CLogFile g_log;

class CTessalyApp : public wxApp {
public:
    bool OnInit() override
    {
        // Numbers in frames and settings stay in "C" whatever the user's locale.
        std::setlocale(LC_NUMERIC, "C");
        tessaly::SetGeneralLog(&g_log);
        // The command line is the image path, as the file manager passes it.
        wxString commandLine;
        for (int i = 1; i < argc; ++i)
            commandLine += (i > 1 ? " " : "") + argv[i];
        // The end of the session closes the program as Exit does.
        SetSignalHandler(SIGTERM, &CTessalyApp::OnTerminate);
        SetSignalHandler(SIGINT, &CTessalyApp::OnTerminate);
        auto* dlg = new tessaly::CTessalyDlg(commandLine);
        SetTopWindow(dlg);
        dlg->Show();
        return true;
    }

    static void OnTerminate(int)
    {
        // An open message box ends first; Exit runs once its handler has returned.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                d->EndModal(wxID_CANCEL);
        if (auto* dlg = dynamic_cast<tessaly::CTessalyDlg*>(wxTheApp->GetTopWindow()))
            dlg->CallAfter([dlg] { dlg->OnExit(); });
    }
};

} // namespace

wxIMPLEMENT_APP(CTessalyApp);
