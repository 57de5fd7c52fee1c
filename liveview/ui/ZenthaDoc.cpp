/*
 * Gives the view framework a document that takes only a title from its path and stays unmodified,
 * and a child frame titled from that document with some caption controls removed.
 */
#include "liveview/ui/ZenthaDoc.h"

#include <wx/settings.h>

wxIMPLEMENT_DYNAMIC_CLASS(CZenthaDoc, wxDocument);

bool CZenthaDoc::OnOpenDocument(const wxString& path)
{
    // The name is only a title: nothing is read.
    SetFilename(path, true);
    Modify(false);
    // No sender is named, so no view is skipped.
    UpdateAllViews();
    return true;
}

bool CZenthaDoc::OnNewDocument()
{
    Modify(false);
    return wxDocument::OnNewDocument();
}

CMDIZenthaWnd::CMDIZenthaWnd(wxDocument* doc, wxView* view, wxMDIParentFrame* parent)
    : wxDocMDIChildFrame(doc, view, parent, wxID_ANY, doc->GetUserReadableName(), wxDefaultPosition,
                         wxDefaultSize, (wxDEFAULT_FRAME_STYLE & ~(wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX)))
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
}
