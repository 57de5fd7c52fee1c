#pragma once
#include <wx/docmdi.h>
#include <wx/docview.h>

// The document only hosts the live readings view: it holds no data and
// reads or writes no file.
class CZenthaDoc : public wxDocument {
public:
    bool OnOpenDocument(const wxString& path) override;
    bool OnNewDocument() override;
    bool OnSaveDocument(const wxString&) override { return true; }
    bool IsModified() const override { return false; }

    wxDECLARE_DYNAMIC_CLASS(CZenthaDoc);
};

// Child frame of the live readings view: no system menu and no minimise or
// maximise boxes; shown maximised.
class CMDIZenthaWnd : public wxDocMDIChildFrame {
public:
    CMDIZenthaWnd(wxDocument* doc, wxView* view, wxMDIParentFrame* parent);
};
