/*
 * Runs a message box built from a language pack template, with either an OK/Cancel pair or one
 * single button. OnInitDialog fills in the texts, buttons and icon, sizes and centres the window
 * and announces it to the shared window host, if there is one. The value of Mode() then decides
 * how a button ends it: modes 3 and 4 leave a modal loop through EndModal, the others re-enable
 * the parent and destroy the window. Modes 1, 2 and 3 can also report an answer to the host.
 */
#include "platform/ui/MessageDlg.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include <algorithm>

#include "platform/SharedWindowHost.h"
#include "platform/ui/LanguagePack.h"

namespace {

constexpr UINT IDS_ANSWER_YES = 62753;
constexpr UINT IDS_ANSWER_NO = 62754;

} // namespace

// Runs the hook while the object is still a CMessageDlg; a virtual call from a base destructor
// would no longer reach this class's overrides.
CMessageDlg::~CMessageDlg()
{
    RunPostNcDestroy();
}

bool CMessageDlg::OnInitDialog()
{
    Bind(wxEVT_BUTTON, &CMessageDlg::OnSingleButton, this, IDC_MESSAGE_SINGLE);
    if (IsModalMode())
        SetControlText(IDC_MESSAGE_TEXT, FromLatin1(m_strText));
    if (m_bSingleButton) {
        ShowControl(IDOK, false);
        ShowControl(IDCANCEL, false);
        ShowControl(IDC_MESSAGE_SINGLE, true);
        if (auto* single = FindControl<wxButton>(this, IDC_MESSAGE_SINGLE))
            single->SetDefault();
    } else {
        ShowControl(IDC_MESSAGE_SINGLE, false);
        if (m_nIconKind == 2) {
            // A question is answered Yes or No.
            SetControlText(IDOK, LoadLangStringW(IDS_ANSWER_YES));
            SetControlText(IDCANCEL, LoadLangStringW(IDS_ANSWER_NO));
        }
    }
    if (!m_strCaption.IsEmpty())
        SetTitle(FromLatin1(m_strCaption));
    FitToText();
    CenterOnParentWindow(this);
    // Pairs with EnableParentAndDestroy in the button handlers; a modal loop blocks the other
    // windows by itself.
    if (!IsModalMode())
        DisableParentWindow(this);
    wxArtID art = m_nIconKind == 1 ? wxART_WARNING : m_nIconKind == 2 ? wxART_QUESTION : wxART_INFORMATION;
    if (auto* icon = FindControl<wxStaticBitmap>(this, IDC_MESSAGE_ICON))
        icon->SetBitmap(wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX));
    if (CSharedWindowHost* host = GetSharedWindowHost())
        host->MessageDlgOpened(this);
    return true;
}

bool CMessageDlg::Show(bool show)
{
    // The text may have changed since the window was built, so size and position are worked out
    // again.
    if (show && IsCreated()) {
        FitToText();
        CenterOnParentWindow(this);
    }
    return CPackDialog::Show(show);
}

void CMessageDlg::FitToText()
{
    // The template gives the text a least size; a longer text (set before
    // or after the window was built) gets all the room it needs, so it
    // never runs into the buttons.
    if (auto* text = FindControl<wxStaticText>(this, IDC_MESSAGE_TEXT)) {
        // Taken once only: later the control's least size is the enlarged one set below, and the
        // box could never shrink again.
        if (m_minTextSize == wxDefaultSize)
            m_minTextSize = text->GetMinSize();
        text->SetMinSize(wxDefaultSize);
        text->InvalidateBestSize();
        const wxSize best = text->GetBestSize();
        // With a template size of 200x40 and a best size of 320x26 the text gets 320x40.
        text->SetMinSize(wxSize(std::max(best.x, m_minTextSize.x), std::max(best.y, m_minTextSize.y)));
    }
    SetMinSize(wxDefaultSize);
    Fit();
}

void CMessageDlg::OnOK()
{
    // Host and mode are fetched first, so MessageDlgAfterOk needs nothing from the dialog after
    // EnableParentAndDestroy.
    CSharedWindowHost* host = GetSharedWindowHost();
    const int mode = Mode();
    switch (mode) {
    case 0:
        EnableParentAndDestroy(this);
        break;
    case 1:
    case 2:
        if (host)
            host->MessageDlgAnswered(mode, true);
        EnableParentAndDestroy(this);
        if (host)
            host->MessageDlgAfterOk(mode);
        break;
    case 3:
        if (host)
            host->MessageDlgAnswered(mode, true);
        EndModal(IDOK);
        break;
    case 4:
        EndModal(IDOK);
        break;
    }
}

void CMessageDlg::OnCancel()
{
    switch (Mode()) {
    // Mode 3 yields IDOK here too, but without MessageDlgAnswered; only mode 4 returns IDCANCEL.
    case 3:
        EndModal(IDOK);
        break;
    case 4:
        EndModal(IDCANCEL);
        break;
    case 1:
        if (CSharedWindowHost* host = GetSharedWindowHost())
            host->MessageDlgAnswered(1, false);
        EnableParentAndDestroy(this);
        break;
    default:
        EnableParentAndDestroy(this);
        break;
    }
}

void CMessageDlg::OnSingleButton(wxCommandEvent&)
{
    switch (Mode()) {
    case 3:
    case 4:
        EndModal(IDOK);
        break;
    case 1:
        if (CSharedWindowHost* host = GetSharedWindowHost())
            host->MessageDlgAnswered(1, false);
        EnableParentAndDestroy(this);
        break;
    default:
        EnableParentAndDestroy(this);
        break;
    }
}

void CMessageDlg::PostNcDestroy()
{
    if (CSharedWindowHost* host = GetSharedWindowHost())
        host->MessageDlgClosed(this);
}
