/*
 * Builds a small placeholder window in code, with one text and an OK button. OK and the close box
 * both lead to CancelOperation, which enables the parent and destroys the window. Release runs
 * once, whether Destroy or a derived destructor gets there first.
 */
#include "app/ui/StandInDlgs.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/ui/MainFrame.h"
#include "platform/ui/PackDialog.h"

CStandInDlg::~CStandInDlg() = default;

std::vector<int>& CStandInDlg::OpenedTemplates()
{
    static std::vector<int> opened;
    return opened;
}

bool CStandInDlg::Create(int templateId, wxWindow* parent, const wxString& title)
{
    m_nTemplateId = templateId;
    if (!wxDialog::Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxCLOSE_BOX))
        return false;
    SetName(wxString::Format("StandIn%d", templateId));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, "This window is not available yet."), 0, wxALL, 12);
    sizer->Add(new wxButton(this, IDOK, "OK"), 0, wxALIGN_CENTER | wxBOTTOM, 12);
    SetSizerAndFit(sizer);
    SetAffirmativeId(IDOK);
    // Neither handler calls Skip, so the toolkit's default closing does not run as well.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CancelOperation(); }, IDOK);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { CancelOperation(); });
    OpenedTemplates().push_back(templateId);
    return true;
}

void CStandInDlg::CancelOperation()
{
    EnableParentAndDestroy(this);
}

bool CStandInDlg::Destroy()
{
    RunRelease();
    return wxDialog::Destroy();
}

void CStandInDlg::RunRelease()
{
    if (m_bReleased)
        return;
    // Set before Release, so a nested call returns at once.
    m_bReleased = true;
    Release();
}


