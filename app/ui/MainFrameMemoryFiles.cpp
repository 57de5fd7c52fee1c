// The main frame's side of the memory-file list and the recording-file setup.
#include "app/ui/MainFrame.h"

#include "memory/files/ui/FlashMemoryDlg.h"
#include "memory/files/ui/FlashSetupDlg.h"
#include "platform/LangStrings.h"
#include "platform/ui/PackDialog.h"
#include "instrument/FlashSetup.h"

void CMainFrame::ShowFlashDirectory(const CString& directory)
{
    // The cast gives both branches one common type. The leading :: in the call below is needed
    // too: without it the lookup would stop at this member, which takes one argument.
    wxWindow* parent = m_pCommandPanel ? static_cast<wxWindow*>(m_pCommandPanel) : this;
    ::ShowFlashDirectory(directory, parent);
}

void CMainFrame::ShowFlashFileSetup(const CString& config)
{
    // "E001" was told by the engine already.
    if (!m_pFlashMemoryDlg)
        return;
    OpenFlashSetupDialog(config, m_pFlashMemoryDlg->GetSelectedField(1), TRUE, m_pFlashMemoryDlg);
}

std::vector<FlashFileRecord>* CMainFrame::GetFlashFileRecords()
{
    // The pointer leads into the list window itself, so it is good only while that window lives;
    // callers must handle null and must not keep it.
    return m_pFlashMemoryDlg ? &m_pFlashMemoryDlg->m_arrFiles : nullptr;
}

void CMainFrame::ShowFlashRemainingTime()
{
    if (m_pFlashMemoryDlg)
        m_pFlashMemoryDlg->ShowRemainingTime();
}

void CMainFrame::EraseSelectedFlashFiles()
{
    if (m_pFlashMemoryDlg)
        m_pFlashMemoryDlg->EraseSelectedFile();
}
