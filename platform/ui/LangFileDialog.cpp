/*
 * Runs the toolkit's file or folder chooser behind the interface the program's callers use.
 * DoModal splits the initial text into folder and name, turns the caller's flags and filter into
 * the toolkit's form, and passes the chooser to RunChooser, which shows it or lets the test driver
 * answer. The path is stored only after the user confirms.
 */
#include "platform/ui/LangFileDialog.h"

#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

#include "platform/LangStrings.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/PackDialog.h"

std::function<int(wxWindow* chooser)> CLangFileDialog::s_testDriver;

// For example, "Text|*.txt|All|*.*||" becomes "Text|*.txt|All|*.*". A single closing bar is
// removed too, as it would leave an unpaired part.
wxString FilterToWildcard(const CString& filter)
{
    wxString text = FromLatin1(filter);
    // The double bar closes the list.
    int end = text.Find("||");
    if (end != wxNOT_FOUND)
        text = text.Left(static_cast<size_t>(end));
    while (text.EndsWith("|"))
        text.RemoveLast();
    return text;
}

CLangFileDialog::CLangFileDialog(BOOL bOpenFileDialog, const char* lpszDefExt, const char* lpszFileName,
                                 DWORD dwFlags, const char* lpszFilter, wxWindow* pParentWnd)
    : m_bOpen(bOpenFileDialog), m_strDefExt(lpszDefExt), m_strFileName(lpszFileName), m_dwFlags(dwFlags),
      m_strFilter(lpszFilter), m_pParentWnd(pParentWnd)
{
}

namespace {

int RunChooser(wxDialog& chooser, const wxString& caption)
{
    // The toolkit puts the caption on the window but keeps no copy of its own.
    chooser.SetTitle(caption);
    if (CLangFileDialog::s_testDriver) {
        int result = wxID_CANCEL;
        // The driver is queued so that it runs inside the modal loop started below. Capturing the
        // locals by reference works because ShowModal does not return until EndModal has been
        // called.
        wxTheApp->CallAfter([&chooser, &result] {
            result = CLangFileDialog::s_testDriver(&chooser);
            chooser.EndModal(result == IDOK ? wxID_OK : wxID_CANCEL);
        });
        chooser.ShowModal();
        return result == IDOK ? wxID_OK : wxID_CANCEL;
    }
    return chooser.ShowModal();
}

} // namespace

int CLangFileDialog::DoModal()
{
    // Without a parent the chooser still belongs to, and opens over, the
    // program's main window rather than anywhere on the screen.
    wxWindow* parent = m_pParentWnd ? m_pParentWnd : (wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    const wxString caption = LoadLangStringW(60175);
    // The initial name: the file text when there is one, else the name given.
    const CString initial = m_strFileText.IsEmpty() ? m_strFileName : m_strFileText;
    wxString folder, name;
    {
        wxFileName path(FromLatin1(initial));
        // "docs/a.txt" gives folder "docs" and name "a.txt"; a bare "a.txt" sets only the name and
        // leaves the folder to the toolkit.
        if (path.IsAbsolute() || !path.GetPath().empty()) {
            folder = path.GetPath();
            name = path.GetFullName();
        } else {
            name = FromLatin1(initial);
        }
    }
    if (m_bFolderMode) {
        wxDirDialog chooser(parent, caption, folder.empty() ? FromLatin1(initial) : folder,
                            wxDD_DEFAULT_STYLE | (m_dwFlags & OFN_PATHMUSTEXIST ? wxDD_DIR_MUST_EXIST : 0));
        if (RunChooser(chooser, caption) != wxID_OK)
            return IDCANCEL;
        m_strPathName = ToLatin1(chooser.GetPath());
        return IDOK;
    }
    long style = m_bOpen ? wxFD_OPEN : wxFD_SAVE;
    if (m_dwFlags & OFN_OVERWRITEPROMPT)
        style |= wxFD_OVERWRITE_PROMPT;
    if (m_dwFlags & OFN_FILEMUSTEXIST)
        style |= wxFD_FILE_MUST_EXIST;
    wxString wildcard = FilterToWildcard(m_strFilter);
    if (wildcard.empty())
        wildcard = wxFileSelectorDefaultWildcardStr;
    wxFileDialog chooser(parent, caption, folder, name, wildcard, style);
    // The member counts from 1 and the toolkit from 0, so 0 and 1 both select the first filter.
    chooser.SetFilterIndex(m_nFilterIndex > 0 ? m_nFilterIndex - 1 : 0);
    if (RunChooser(chooser, caption) != wxID_OK)
        return IDCANCEL;
    wxFileName chosen(chooser.GetPath());
    // The default extension is added only where none was typed: with "txt", "notes" becomes
    // "notes.txt" while "notes.md" stays.
    if (!chosen.HasExt() && !m_strDefExt.IsEmpty())
        chosen.SetExt(FromLatin1(m_strDefExt));
    m_strPathName = ToLatin1(chosen.GetFullPath());
    return IDOK;
}
