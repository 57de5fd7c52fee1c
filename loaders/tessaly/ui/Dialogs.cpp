/*
 * Loads the dialog templates from a string built into the program and puts the language texts on
 * the windows made from them. Control ids do double duty: they find a control and they select its
 * text, so both sides must use the same numbers. Each dialog loads the templates in its
 * constructor before it creates itself from one; the message dialog fills in its contents only
 * when shown, the about box at once.
 */
#include "loaders/tessaly/ui/Dialogs.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/mstream.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "loaders/tessaly/LanguageTexts.h"

namespace tessaly {

extern const char* const kTessalyXrc;

namespace {

void ApplyToChildren(wxWindow* parent)
{
    for (wxWindow* child : parent->GetChildren()) {
        // Dialogs owned by this window are also in its child list, but they are windows of their
        // own.
        if (child->IsTopLevel())
            continue;
        const int id = child->GetId();
        // Automatically assigned ids are negative and have no text.
        if (id > 0) {
            const wxString text = LanguageText(static_cast<unsigned>(id), '$');
            if (!text.empty() && !dynamic_cast<wxComboBox*>(child)) {
                // ChangeValue sets the text without sending a change event, as SetValue would.
                if (auto* edit = dynamic_cast<wxTextCtrl*>(child))
                    edit->ChangeValue(text);
                else
                    child->SetLabel(text);
            }
        }
        // Controls of a group box are its children here.
        ApplyToChildren(child);
    }
}

} // namespace

bool LoadTessalyResources()
{
    // The toolkit may have been restarted (and its resources with it), so the
    // templates are loaded afresh.
    wxXmlResource* res = wxXmlResource::Get();
    res->InitAllHandlers();
    // Without this the earlier copy would stay registered under the same name.
    res->Unload("tessaly.xrc");
    wxMemoryInputStream in(kTessalyXrc, strlen(kTessalyXrc));
    auto* doc = new wxXmlDocument;
    if (!doc->Load(in, "UTF-8")) {
        delete doc;
        return false;
    }
    // LoadDocument takes ownership of doc, which is why only the failed parse above deletes it.
    return res->LoadDocument(doc, "tessaly.xrc");
}

// Bytes that are not valid UTF-8 give an empty string, which the callers here treat as no text.
wxString LanguageText(unsigned id, char prefix) { return wxString::FromUTF8(GetLanguageText(id, prefix)); }

int ApplyLanguageToWindow(wxWindow* window, unsigned dialogId)
{
    if (!window)
        return 0;
    const wxString caption = LanguageText(dialogId, '$');
    if (!caption.empty())
        window->SetLabel(caption);
    ApplyToChildren(window);
    window->Layout();
    return 1;
}

CWarningDlg::CWarningDlg(wxWindow* parent)
{
    LoadTessalyResources();
    wxXmlResource::Get()->LoadDialog(this, parent, "1014");
    SetAffirmativeId(1);
    SetEscapeId(2);
}

// Runs at every ShowModal, because the setters are called after construction.
void CWarningDlg::Prepare()
{
    if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(1038)))
        edit->ChangeValue(m_strText.Left(999));
    ApplyLanguageToWindow(this, 1014);
    if (auto* icon = dynamic_cast<wxStaticBitmap*>(FindWindow(1037)))
        icon->SetBitmap(wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX, wxSize(32, 32)));
    // The caller's button texts win over the language file's.
    struct {
        int id;
        bool show;
        const wxString& text;
    } buttons[] = {{1, m_bShowOk, m_strOkText}, {2, m_bShowCancel, m_strCancelText}};
    for (const auto& b : buttons) {
        if (wxWindow* button = FindWindow(b.id)) {
            button->Show(b.show);
            if (b.show && !b.text.empty())
                button->SetLabel(b.text);
        }
    }
    // Centring comes last because it needs the final size.
    Layout();
    Fit();
    CentreOnParent();
}

int CWarningDlg::ShowModal()
{
    Prepare();
    return wxDialog::ShowModal();
}

CTessalyAboutDlg::CTessalyAboutDlg(wxWindow* parent)
{
    LoadTessalyResources();
    wxXmlResource::Get()->LoadDialog(this, parent, "1016");
    SetAffirmativeId(1);
    // Escape acts as button 1, the same as confirming.
    SetEscapeId(1);
    if (auto* icon = dynamic_cast<wxStaticBitmap*>(FindWindow(90)))
        icon->SetBitmap(wxArtProvider::GetBitmap(wxART_EXECUTABLE_FILE, wxART_MESSAGE_BOX, wxSize(32, 32)));
    ApplyLanguageToWindow(this, 1016);
    Fit();
}

} // namespace tessaly
