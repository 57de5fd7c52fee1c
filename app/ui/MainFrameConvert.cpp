// The save dialog of a memory-file conversion.
#include <wx/filedlg.h>
#include <wx/filename.h>

#include "app/ui/MainFrame.h"
#include "platform/ui/PackDialog.h"

// An installed callback answers in place of the dialog. It gets neither the extension, the filter
// nor the overwrite flag, so the path it delivers is used exactly as it stands.
std::function<BOOL(const CString&, const CString&, CString*)> CMainFrame::s_chooseConversionOutput;

BOOL CMainFrame::AskConversionOutputPath(const CString& folder, const CString& defaultName, const CString& extension,
                                         const CString& filter, BOOL confirmOverwrite, CString* path)
{
    if (s_chooseConversionOutput)
        return s_chooseConversionOutput(folder, defaultName, path);
    wxString wildcard = FromLatin1(filter);
    // wxWidgets expects plain description|pattern pairs, so closing bars must go: "Data|*.txt||"
    // becomes "Data|*.txt".
    while (wildcard.EndsWith("|"))
        wildcard.RemoveLast();
    long style = wxFD_SAVE;
    if (confirmOverwrite)
        style |= wxFD_OVERWRITE_PROMPT;
    wxFileDialog dlg(DownloadParentWindow(PARENT_PROGRESS), wxFileSelectorPromptStr, FromLatin1(folder),
                     FromLatin1(defaultName), wildcard, style);
    dlg.SetFilterIndex(0);
    // A cancelled dialog leaves *path untouched, so the caller may read it only after TRUE.
    if (dlg.ShowModal() != wxID_OK)
        return FALSE;
    wxString chosen = dlg.GetPath();
    // The kind is the default extension of a name typed without one.
    if (!extension.IsEmpty() && wxFileName(chosen).GetExt().empty())
        chosen += "." + FromLatin1(extension);
    *path = ToLatin1(chosen);
    return TRUE;
}
