// The windows the memory download opens: its progress window and its
// questions and messages, over the window the chain names.
#include "app/ui/MainFrame.h"
#include "memory/files/ui/FlashMemoryDlg.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "app/ui/NoticeDlgs.h"

// Turns a PARENT_ value into a window that exists right now. A named window that is not open, or
// an unknown value, falls back to the main frame, so the result is never null.
wxWindow* CMainFrame::DownloadParentWindow(int parent)
{
    switch (parent) {
    case PARENT_COMMAND_PANEL:
        if (m_pCommandPanel)
            return m_pCommandPanel;
        break;
    case PARENT_PROGRESS:
        if (m_pProgressDlg)
            return m_pProgressDlg;
        break;
    case PARENT_DOWNLOAD_NOTICE:
        if (m_pDownloadProgressDlg)
            return m_pDownloadProgressDlg;
        break;
    case PARENT_FILE_LIST:
        if (m_pFlashMemoryDlg)
            return m_pFlashMemoryDlg;
        break;
    default:
        break;
    }
    return this;
}

void CMainFrame::OpenDownloadProgressDlg(int parent, const CString& line2)
{
    auto* dlg = new CProgressDlg;
    m_pProgressDlg = dlg;
    // Stored before Create, so the text is already in place while the window is being built.
    dlg->m_strLine2 = line2;
    if (dlg->Create(IDD_PROGRESS, DownloadParentWindow(parent)))
        dlg->Show();
}

void CMainFrame::SetDownloadProgressLines(const CString& line1, const CString& line2, const CString& line3)
{
    // Progress may be reported while no window is open; the report is then dropped, as in the two
    // methods below.
    if (!m_pProgressDlg)
        return;
    m_pProgressDlg->m_strLine1 = line1;
    m_pProgressDlg->m_strLine2 = line2;
    m_pProgressDlg->m_strLine3 = line3;
    m_pProgressDlg->UpdateTexts();
}

void CMainFrame::SetDownloadProgressBar(int percent)
{
    if (m_pProgressDlg)
        m_pProgressDlg->SetProgress(percent);
}

void CMainFrame::StepDownloadProgressAnimation()
{
    if (m_pProgressDlg)
        m_pProgressDlg->StepAnimation();
}

BOOL CMainFrame::AskDownloadQuestion(int parent, const CString& text, const CString& caption, BOOL beep)
{
    if (beep)
        MessageBeep();
    CMessageDlg dlg(DownloadParentWindow(parent));
    // Mode 4 makes the box a plain question: its OK handler ends with IDOK and its cancel handler
    // with IDCANCEL, and neither touches the link or the queue.
    dlg.m_nMode = 4;
    // A question: answered Yes or No, as the other questions of the program.
    dlg.m_nIconKind = 2;
    // An empty caption leaves the title the dialog already has.
    dlg.m_strCaption = caption;
    dlg.m_strText = text;
    // Esc or a closed box counts as No, since only IDOK gives TRUE.
    return dlg.DoModal() == IDOK;
}

void CMainFrame::ShowDownloadMessage(int parent, const CString& text, const CString& caption)
{
    ShowMessageBoxText(text, caption, DownloadParentWindow(parent), 1);
}
