#pragma once
// The Open / Save As dialog of the program: the toolkit's file chooser with
// the program's caption, the initial file text and the pack's filter, and a
// folder mode in which the user picks a folder instead of a file. The
// chooser draws its own labels and buttons.
#include <functional>

#include <wx/string.h>
#include <wx/window.h>

#include "platform/CString.h"
#include "platform/Types.h"

// Flags of the callers, in the values they have always had.
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

// A filter of the form "description|pattern|description|pattern||" as the
// wildcard text of the toolkit ("description|pattern|...").
wxString FilterToWildcard(const CString& filter);

class CLangFileDialog {
public:
    CLangFileDialog(BOOL bOpenFileDialog, const char* lpszDefExt, const char* lpszFileName, DWORD dwFlags,
                    const char* lpszFilter, wxWindow* pParentWnd);

    // IDOK or IDCANCEL.
    int DoModal();
    // The chosen file (or folder in folder mode) after IDOK.
    CString GetPathName() const { return m_strPathName; }

    BOOL m_bFolderMode = FALSE;
    CString m_strFileText;
    // 1-based index of the filter shown first (0 counts as 1).
    int m_nFilterIndex = 1;

    // Tests: runs instead of the chooser's own loop once it is built; gets
    // the chooser and returns the result the user would have given.
    static std::function<int(wxWindow* chooser)> s_testDriver;

private:
    BOOL m_bOpen;
    CString m_strDefExt;
    CString m_strFileName;
    DWORD m_dwFlags;
    CString m_strFilter;
    wxWindow* m_pParentWnd;
    CString m_strPathName;
};
