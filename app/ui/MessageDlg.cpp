/*
 * Runs one message box in several modes, either modal with a result or modeless with its parent
 * disabled. OnInitDialog lays out the buttons, text and icon and registers the box with the main
 * frame. The button handlers then branch on Mode(): modes 3 and 4 end a modal run, the others
 * enable the parent and destroy the window, some acting on the frame as well. PostNcDestroy
 * finally clears the frame's pointer.
 */
#include "app/ui/MessageDlg.h"

#include <wx/artprov.h>

#include "app/ui/MainFrame.h"
#include "app/ui/ProgressDlg.h"
#include "instrument/Instrument.h"
#include "platform/ui/LanguagePack.h"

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
    }
    if (!m_strCaption.IsEmpty())
        SetTitle(FromLatin1(m_strCaption));
    // Size first, position second: centring depends on the size that the texts and hidden buttons
    // leave.
    Fit();
    CenterOnParentWindow(this);
    // A modal run blocks the parent by itself. A modeless box must do it by hand, and
    // EnableParentAndDestroy undoes it.
    if (!IsModalMode())
        DisableParentWindow(this);
    wxArtID art = m_nIconKind == 1 ? wxART_WARNING : m_nIconKind == 2 ? wxART_QUESTION : wxART_INFORMATION;
    if (auto* icon = FindControl<wxStaticBitmap>(this, IDC_MESSAGE_ICON))
        icon->SetBitmap(wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX));
    if (CMainFrame* frame = GetMainWindow())
        frame->m_pMessageDlg = this;
    return true;
}

bool CMessageDlg::Show(bool show)
{
    // Texts set after creation can change the size needed, so the box is fitted and centred again.
    if (show && IsCreated()) {
        Fit();
        CenterOnParentWindow(this);
    }
    return CPackDialog::Show(show);
}

void CMessageDlg::OnOK()
{
    CMainFrame* frame = GetMainWindow();
    switch (Mode()) {
    case 0:
        EnableParentAndDestroy(this);
        break;
    case 1:
        if (frame)
            frame->UpdateAutoDownloadCheck();
        // From here on only the local frame pointer is used, not the dialog, which is on its way
        // out.
        EnableParentAndDestroy(this);
        if (frame)
            frame->OpenRamDownloadDialog();
        break;
    case 2:
        EnableParentAndDestroy(this);
        if (frame) {
            if (frame->m_pProgressDlg)
                frame->m_pProgressDlg->Close();
            // The old queue is dropped before the new read sequence is built, so the two do not
            // mix.
            frame->AbortQueue();
            frame->BuildReadSequence();
            frame->OpenResetDialog();
        }
        break;
    case 3:
        // Cancel in mode 3 also ends with IDOK, so this flag, not the result, tells the two
        // answers apart.
        if (frame)
            frame->m_bUserConfirmed = 1;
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
    case 3:
        EndModal(IDOK);
        break;
    case 4:
        EndModal(IDCANCEL);
        break;
    case 1:
        if (CMainFrame* frame = GetMainWindow())
            frame->UpdateAutoDownloadCheck();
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
        if (CMainFrame* frame = GetMainWindow())
            frame->UpdateAutoDownloadCheck();
        EnableParentAndDestroy(this);
        break;
    default:
        EnableParentAndDestroy(this);
        break;
    }
}

void CMessageDlg::PostNcDestroy()
{
    CMainFrame* frame = GetMainWindow();
    if (!frame)
        return;
    // A newer box may have taken over the pointer; only the box it still names may clear it.
    if (frame->m_pMessageDlg == this)
        frame->m_pMessageDlg = nullptr;
    if (g_pInstrument && g_pInstrument->m_bConnected)
        frame->m_bLinkPaused = 0;
}
