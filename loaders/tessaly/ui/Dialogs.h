#pragma once
// The upgrader's window resources and small dialogs: its own dialog
// templates (1000 main, 1014 message, 1016 about), the language texts
// applied to windows, the message dialog and the about box.
#include <string>

#include <wx/dialog.h>
#include <wx/string.h>

namespace tessaly {

// Loads the built-in templates once; false when they cannot be parsed.
bool LoadTessalyResources();

// A language text as a window string.
wxString LanguageText(unsigned id, char prefix);

// Sets the window's caption to the '$' text of dialogId and every control
// with a '$' text of its own id to that text. 0 without a window.
int ApplyLanguageToWindow(wxWindow* window, unsigned dialogId);

class CWarningDlg : public wxDialog {
public:
    explicit CWarningDlg(wxWindow* parent);
    void SetText(const wxString& text) { m_strText = text; }
    void SetShowOk(bool show) { m_bShowOk = show; }
    void SetShowCancel(bool show) { m_bShowCancel = show; }
    void SetOkText(const wxString& text) { m_strOkText = text; }
    void SetCancelText(const wxString& text) { m_strCancelText = text; }
    const wxString& GetText() const { return m_strText; }
    // 1 for OK, 2 for Cancel.
    int ShowModal() override;

private:
    void Prepare();

    wxString m_strText;
    bool m_bShowOk = true;
    bool m_bShowCancel = false;
    wxString m_strOkText = "OK";
    wxString m_strCancelText = "Cancel";
};

class CTessalyAboutDlg : public wxDialog {
public:
    explicit CTessalyAboutDlg(wxWindow* parent);
};

} // namespace tessaly
