// The boot-mode loader program: one dialog, run modally as the main window.
#include <clocale>

#include <wx/app.h>

#include "loaders/mirelo/ui/MireloDlg.h"
#include "platform/Paths.h"

class CMireloApp : public wxApp {
public:
    bool OnInit() override
    {
        std::setlocale(LC_NUMERIC, "C");
        std::vector<std::string> args;
        std::vector<const char*> argv;
        for (int i = 0; i < wxApp::argc; ++i)
            args.push_back(std::string(wxApp::argv[i].utf8_str().data()));
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        MireloPaths paths{JoinPath(GetDataDirectory(), "loaders/mirelo"), GetSettingsDir()};
        CMireloDlg dlg(nullptr, paths, ImageFromCommandLine(static_cast<int>(argv.size()), argv.data()));
        dlg.OnInitDialog();
        dlg.ShowModal();
        return true;
    }
    // Everything ran inside OnInit: the dialog's own loop was the program.
    int OnRun() override { return 0; }
};

wxIMPLEMENT_APP(CMireloApp);
