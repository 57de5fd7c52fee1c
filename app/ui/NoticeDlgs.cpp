/*
 * Drives four notices about the link: connecting, downloading, waiting and connection lost. Each
 * disables its parent in OnInitDialog and gives it back through EnableParentAndDestroy, so every
 * way out must pass there or the parent stays blocked. Buttons report the user's choice through
 * link globals and main-frame flags, while the Close methods serve the program's own ending of a
 * notice. Each destructor triggers PostNcDestroy, which clears the frame's pointer to that notice.
 */
#include "app/ui/NoticeDlgs.h"

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/ui/MainFrame.h"
#include "platform/ui/ProgressDlg.h"
#include "instrument/FileUtils.h"
#include "link/CaptureLog.h"
#include "state/Instrument.h"
#include "link/LinkGlobals.h"
#include "link/SerialLink.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"

namespace {

void SetIconOf(wxWindow* dlg, int iconId)
{
    CLanguagePack* pack = GetLanguagePack();
    auto* control = FindControl<wxStaticBitmap>(dlg, IDC_ANIMATION);
    // Without a language pack or an icon control the picture simply stays as it is.
    if (!pack || !control)
        return;
    wxIcon icon = pack->LoadIcon(iconId);
    if (icon.IsOk())
        control->SetIcon(icon);
}

} // namespace

void StepAnimationIcon(wxWindow* dlg, int* pFrame)
{
    // Draws first and steps afterwards: a frame of 3 shows the fourth icon, becomes 4 and wraps to
    // 0, so the offset stays within 0 to 3.
    SetIconOf(dlg, IDI_ANIMATION_FIRST + *pFrame);
    if (++*pFrame == 4)
        *pFrame = 0;
}

// ---- CConnectWaitDlg ----

CConnectWaitDlg::~CConnectWaitDlg()
{
    // Must run in this class's own destructor: once the base destructor runs, a virtual call no
    // longer reaches the PostNcDestroy below.
    RunPostNcDestroy();
}

bool CConnectWaitDlg::OnInitDialog()
{
    CenterOnParentWindow(this);
    DisableParentWindow(this);
    return true;
}

void CConnectWaitDlg::Close()
{
    // Ends only the parameter search; unlike OnOK it leaves the queue, the connection state and
    // the pause flag alone.
    g_bSearchLinkParams = 0;
    EnableParentAndDestroy(this);
}

void CConnectWaitDlg::OnOK()
{
    // After this call the handler uses only globals and the frame, no member of the notice.
    EnableParentAndDestroy(this);
    g_bSendNextQueued = 0;
    g_bMemoryDownloadActive = 0;
    g_bQueuedJob = 0;
    g_pInstrument->m_bConnected = 0;
    g_bSearchLinkParams = 0;
    CMainFrame* frame = GetMainWindow();
    if (!frame)
        return;
    // Pausing the link and dropping the connect request together keep the abandoned attempt from
    // being taken as still wanted.
    frame->m_bLinkPaused = 1;
    frame->m_bConnectRequested = 0;
    if (frame->m_pCommandPanel)
        frame->UpdateCommandPanelButtons();
    for (int n = 1; n <= 10; ++n)
        frame->UpdateActiveDocumentIfPollPeriod(n);
    // Only a link that is not serial has a TCP connection to close.
    if (!frame->m_bSerialLink)
        frame->CloseTcpLink(0);
}

void CConnectWaitDlg::PostNcDestroy()
{
    // The comparison protects a newer notice: if the frame already points to another one, that
    // pointer stays.
    if (CMainFrame* frame = GetMainWindow())
        if (frame->m_pConnectWaitDlg == this)
            frame->m_pConnectWaitDlg = nullptr;
}

// ---- CDownloadProgressDlg ----

CDownloadProgressDlg::CDownloadProgressDlg()
{
    // Cleared as the notice is constructed, so an abort left from an earlier download does not
    // count against this one.
    if (CMainFrame* frame = GetMainWindow())
        frame->m_bDownloadAbort = 0;
}

CDownloadProgressDlg::~CDownloadProgressDlg()
{
    RunPostNcDestroy();
}

bool CDownloadProgressDlg::OnInitDialog()
{
    CenterOnParentWindow(this);
    SetIconOf(this, IDI_DOWNLOAD_START);
    DisableParentWindow(this);
    return true;
}

void CDownloadProgressDlg::StepAnimation()
{
    StepAnimationIcon(this, &m_nAnimFrame);
}

void CDownloadProgressDlg::OnCancel()
{
    // The flag outlives the window, so the abort can still be seen after the notice has gone.
    if (CMainFrame* frame = GetMainWindow())
        frame->m_bDownloadAbort = 1;
    EnableParentAndDestroy(this);
    LogAction("Abort", "Download Progress Dialog");
}

void CDownloadProgressDlg::Close()
{
    EnableParentAndDestroy(this);
}

void CDownloadProgressDlg::PostNcDestroy()
{
    if (CMainFrame* frame = GetMainWindow())
        if (frame->m_pDownloadProgressDlg == this)
            frame->m_pDownloadProgressDlg = nullptr;
}

// ---- CAlarmWarnDlg ----

CAlarmWarnDlg::~CAlarmWarnDlg()
{
    RunPostNcDestroy();
}

bool CAlarmWarnDlg::Create(UINT nIDTemplate, wxWindow* parent)
{
    m_nTemplateId = nIDTemplate;
    return CreateFromTemplate(static_cast<int>(nIDTemplate), parent);
}

bool CAlarmWarnDlg::OnInitDialog()
{
    Bind(wxEVT_BUTTON, &CAlarmWarnDlg::OnStop, this, IDC_STOP);
    // Shows the same icon that the first StepAnimation draws, since the frame count starts at 0.
    SetIconOf(this, IDI_ANIMATION_FIRST);
    CenterOnParentWindow(this);
    DisableParentWindow(this);
    m_nAnimFrame = 0;
    return true;
}

void CAlarmWarnDlg::StepAnimation()
{
    StepAnimationIcon(this, &m_nAnimFrame);
}

void CAlarmWarnDlg::Close()
{
    g_bSearchLinkParams = 0;
    CloseUnlessKept();
}

void CAlarmWarnDlg::CloseUnlessKept()
{
    CMainFrame* frame = GetMainWindow();
    // The first flag holds the window on every call and clears the second. The second holds it
    // only when the first is not set. With neither set, the window goes.
    if (frame && frame->m_bKeepAlarmWnd) {
        frame->m_bKeepAlarmWnd = 1;
        frame->m_bKeepAlarmWnd2 = 0;
        return;
    }
    if (frame && frame->m_bKeepAlarmWnd2)
        return;
    EnableParentAndDestroy(this);
}

void CAlarmWarnDlg::OnStop(wxCommandEvent&)
{
    g_bSearchLinkParams = 0;
    CMainFrame* frame = GetMainWindow();
    // The search flag is already cleared at this point, even when there is no frame to stop.
    if (!frame)
        return;
    frame->m_bConnectRequested = 0;
    frame->StopSearch();
    frame->EndOperation();
    if (!frame->m_bSerialLink)
        frame->CloseTcpLink(0);
    g_nLinkState = LINK_PREPARE;
    // Stopping a search pauses the link only when no instrument is connected; an existing
    // connection goes on.
    if (g_pInstrument->m_bConnected == 0)
        frame->m_bLinkPaused = 1;
}

void CAlarmWarnDlg::OnCancel()
{
    MessageBeep();
}

void CAlarmWarnDlg::PostNcDestroy()
{
    CMainFrame* frame = GetMainWindow();
    if (!frame)
        return;
    if (frame->m_pAlarmWnd == this)
        frame->m_pAlarmWnd = nullptr;
    // A value of -1 stands for no operation. It is set before EndOperation, so code run from there
    // already finds none in progress, and an idle frame skips the whole step.
    if (frame->m_nCurrentOperation != -1) {
        frame->m_nCurrentOperation = -1;
        frame->EndOperation();
        g_nLinkState = LINK_PREPARE;
    }
}

// ---- CLinkLostDlg ----

namespace {
constexpr UINT IDS_LINK_NEVER_ANSWERED = 62755;
constexpr UINT IDS_NO_CONNECTION_TITLE = 64052;
} // namespace

CLinkLostDlg::CLinkLostDlg()
{
    // Marked before the views are refreshed below, so their redraw already sees the lost
    // connection.
    g_pInstrument->m_bConnected = 0;
    // Read here because Create chooses its template by this value.
    m_bTopScreen = GetProfileInt("General", "TopScreenDisconect", 0);
    if (CMainFrame* frame = GetMainWindow())
        if (frame->GetActiveChild())
            frame->UpdateActiveDocumentViews();
}

CLinkLostDlg::~CLinkLostDlg()
{
    RunPostNcDestroy();
}

bool CLinkLostDlg::Create(wxWindow* parent)
{
    return CreateFromTemplate(m_bTopScreen == 1 ? IDD_LINK_LOST_TOP : IDD_LINK_LOST, parent);
}

bool CLinkLostDlg::OnInitDialog()
{
    Bind(wxEVT_BUTTON, &CLinkLostDlg::OnIgnore, this, IDC_LINK_LOST_IGNORE);
    Bind(wxEVT_CHECKBOX, &CLinkLostDlg::OnTopScreenCheck, this, IDC_LINK_LOST_TOP);
    if (auto* check = FindControl<wxCheckBox>(this, IDC_LINK_LOST_TOP))
        check->SetValue(m_bTopScreen != 0);
    // Nothing ever answered when the port could not even be opened: say
    // that; a connection that never got an answer was never lost.
    const CString portFailure = PortOpenFailureText();
    // The first line follows a fixed priority: a port failure text wins, then the never-answered
    // text, then the ordinary loss text. A missing frame counts as having answered.
    CMainFrame* owner = GetMainWindow();
    const bool neverAnswered = owner && !owner->m_bAnsweredSinceSelection;
    SetControlText(IDC_LINK_LOST_TEXT1, !portFailure.IsEmpty() ? FromLatin1(portFailure)
                                        : neverAnswered       ? LoadLangStringW(IDS_LINK_NEVER_ANSWERED)
                                                              : LoadLangStringW(61255));
    SetControlText(IDC_LINK_LOST_TEXT2, LoadLangStringW(61256));
    // Nothing was lost when nothing ever answered: the title says so too,
    // and there are no further losses to ignore.
    if (!portFailure.IsEmpty() || neverAnswered)
        SetTitle(LoadLangStringW(IDS_NO_CONNECTION_TITLE));
    ShowControl(IDC_LINK_LOST_IGNORE, !neverAnswered);
    // The template's width is a least width: each line gets the room its
    // text takes in this language.
    for (int id : {IDC_LINK_LOST_TEXT1, IDC_LINK_LOST_TEXT2})
        if (auto* text = FindControl<wxStaticText>(this, id)) {
            const wxSize least = text->GetMinSize();
            // Drops the cached size, so the text just set is measured. With a least width of 200,
            // a best width of 260 gives 260, and one of 150 keeps 200.
            text->InvalidateBestSize();
            const wxSize best = text->GetBestSize();
            text->SetMinSize(wxSize(std::max(least.x, best.x), std::max(least.y, best.y)));
        }
    Fit();
    CMainFrame* frame = GetMainWindow();
    // A minimised frame offers no useful place to centre over, so the desktop is used.
    if (frame && frame->IsIconized())
        CenterOnDesktop(this);
    else
        CenterOnParentWindow(this);
    DisableParentWindow(this);
    // The module list is emptied with the connection, so nothing from the lost link stays in it.
    g_pInstrument->m_ioModules.RemoveAll();
    Show();
    return true;
}

void CLinkLostDlg::Close()
{
    EnableParentAndDestroy(this);
}

void CLinkLostDlg::OnOK()
{
    // OK accepts the loss and pauses the link; Ignore below only sets the acknowledge flag and
    // leaves the pause flag alone.
    g_pInstrument->m_bConnected = 0;
    if (CMainFrame* frame = GetMainWindow())
        frame->m_bLinkPaused = 1;
    EnableParentAndDestroy(this);
}

void CLinkLostDlg::OnIgnore(wxCommandEvent&)
{
    g_pInstrument->m_bLinkLostAck = 1;
    EnableParentAndDestroy(this);
}

void CLinkLostDlg::OnTopScreenCheck(wxCommandEvent&)
{
    if (auto* check = FindControl<wxCheckBox>(this, IDC_LINK_LOST_TOP))
        m_bTopScreen = check->GetValue() ? TRUE : FALSE;
    // Saved at once, but the open notice keeps its template; the choice takes effect with the next
    // one.
    WriteProfileInt("General", "TopScreenDisconect", m_bTopScreen);
}

void CLinkLostDlg::PostNcDestroy()
{
    if (CMainFrame* frame = GetMainWindow())
        if (frame->m_pLinkLostDlg == this)
            frame->m_pLinkLostDlg = nullptr;
}
