#include "platform/ui/ProgressDlg.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/statbmp.h>
#include <wx/toplevel.h>

#include "platform/LangStrings.h"
#include "platform/SharedWindowHost.h"
#include "platform/ui/ButtonFace.h"
#include "platform/ui/LanguagePack.h"

namespace {
const wxColour kBlue(0, 0, 255);
const wxColour kWhite(255, 255, 255);
const wxColour kDarkGrey(96, 96, 96);
const wxColour kLightGrey(192, 192, 192);
} // namespace

void PaintPercentBar(wxDC& dc, const wxSize& size, int percent)
{
    const int cx = size.x;
    const int cy = size.y;
    dc.SetBackground(wxBrush(GetButtonFaceColor().IsOk() ? GetButtonFaceColor() : wxColour(212, 208, 200)));
    dc.Clear();

    dc.SetPen(wxPen(kWhite, 1));
    dc.DrawLine(cx + 1, 0, -1, 0);
    dc.DrawLine(0, -1, 0, cy + 1);
    dc.DrawLine(cx - 5, cy - 5, 4, cy - 5);
    dc.DrawLine(cx - 5, cy - 5, cx - 5, 4);
    dc.SetPen(wxPen(kDarkGrey, 1));
    dc.DrawLine(cx - 1, 0, cx - 1, cy);
    dc.DrawLine(cx, cy - 1, 0, cy - 1);
    dc.DrawLine(4, 4, cx - 4, 4);
    dc.DrawLine(4, 4, 4, cy - 4);

    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;

    if (percent > 0) {
        int right = ((cx - 5) * percent) / 100;
        if (right <= 5)
            right = 6;
        dc.SetPen(wxPen(kBlue, 1));
        dc.SetBrush(wxBrush(kBlue));
        dc.DrawRectangle(5, 5, right - 5, cy - 10);
    }

    dc.SetFont(wxFont(wxFontInfo(wxSize(0, 16)).Bold().FaceName("Arial")));
    dc.SetTextForeground(percent < 50 ? *wxBLACK : kLightGrey);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    wxString text = wxString::Format("%d%%", percent);
    wxSize extent = dc.GetTextExtent(text);
    dc.DrawText(text, cx / 2 - extent.x / 2, 6);
}

bool CPercentBar::Create(wxWindow* parent, int id)
{
    if (!wxWindow::Create(parent, id, wxDefaultPosition, wxSize(0, 0), wxCLIP_SIBLINGS | wxBORDER_NONE))
        return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CPercentBar::OnPaint, this);
    return true;
}

void CPercentBar::SetPos(int percent)
{
    if (percent == m_nPercent)
        return;
    m_nPercent = percent;
    Refresh(true);
}

void CPercentBar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    if (m_nPercent < 0)
        m_nPercent = 0;
    if (m_nPercent > 100)
        m_nPercent = 100;
    PaintPercentBar(dc, GetClientSize(), m_nPercent);
}

void RepaintPendingWindows()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (window->IsShown())
            window->Update();
}

CProgressDlg::CProgressDlg()
    : m_strLine1(LoadLangString(60041)), m_strLine3(LoadLangString(60042))
{
}

CProgressDlg::~CProgressDlg()
{
    RunPostNcDestroy();
}

BOOL CProgressDlg::Create(UINT nIDTemplate, wxWindow* pParent)
{
    if (!CreateFromTemplate(static_cast<int>(nIDTemplate), pParent)) {
        // No window will ever close this object: leave the frame and end the
        // job now, and go once the caller is done with the pointer.
        RunPostNcDestroy();
        CProgressDlg* self = this;
        wxTheApp->CallAfter([self] { delete self; });
        return FALSE;
    }
    m_wndPercentBar = new CPercentBar;
    if (!m_wndPercentBar->Create(this, IDC_PERCENT_BAR)) {
        delete m_wndPercentBar;
        m_wndPercentBar = nullptr;
        return FALSE;
    }
    wxSize size = GetSize();
    int a = size.x / 6;
    m_wndPercentBar->SetSize(a + a / 2, size.y / 2 - 10, 4 * a, 30);
    m_wndPercentBar->Refresh();
    return TRUE;
}

bool CProgressDlg::Show(bool show)
{
    if (!IsCreated())
        return false;
    return CPackDialog::Show(show);
}

bool CProgressDlg::OnInitDialog()
{
    Bind(wxEVT_BUTTON, &CProgressDlg::OnStop, this, IDC_STOP);
    // The first frame stands until the animation runs.
    if (CLanguagePack* pack = GetLanguagePack())
        if (auto* icon = FindControl<wxStaticBitmap>(this, IDC_ANIMATION)) {
            wxIcon first = pack->LoadIcon(IDI_ANIMATION_FIRST);
            if (first.IsOk())
                icon->SetIcon(first);
        }
    UpdateTexts();
    CenterOnParentWindow(this);
    DisableParentWindow(this);
    return true;
}

void CProgressDlg::UpdateTexts()
{
    SetControlText(IDC_PROGRESS_LINE1, FromLatin1(m_strLine1));
    SetControlText(IDC_PROGRESS_LINE2, FromLatin1(m_strLine2));
    SetControlText(IDC_PROGRESS_LINE3, FromLatin1(m_strLine3));
}

void CProgressDlg::SetProgress(int percent)
{
    if (m_wndPercentBar)
        m_wndPercentBar->SetPos(percent);
    RepaintPendingWindows();
}

void CProgressDlg::StepAnimation()
{
    CLanguagePack* pack = GetLanguagePack();
    if (pack)
        if (auto* icon = FindControl<wxStaticBitmap>(this, IDC_ANIMATION)) {
            wxIcon frameIcon = pack->LoadIcon(IDI_ANIMATION_FIRST + m_nAnimFrame);
            if (frameIcon.IsOk())
                icon->SetIcon(frameIcon);
        }
    if (++m_nAnimFrame == 4)
        m_nAnimFrame = 0;
}

void CProgressDlg::Close()
{
    if (!IsCreated())
        return;
    EnableParentAndDestroy(this);
}

void CProgressDlg::OnStop(wxCommandEvent&)
{
    if (CSharedWindowHost* host = GetSharedWindowHost())
        host->ProgressDlgStopped(this);
    Close();
}

void CProgressDlg::OnCancel()
{
    MessageBeep();
}

void CProgressDlg::PostNcDestroy()
{
    if (CSharedWindowHost* host = GetSharedWindowHost())
        host->ProgressDlgClosed(this);
}
