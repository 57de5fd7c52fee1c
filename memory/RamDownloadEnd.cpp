// The end of a memory-area download step that got no answer in time.
#include "memory/RamDownloadEnd.h"

#include "instrument/SharedText.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "state/DownloadEndNote.h"
#include "state/MainFrameState.h"

namespace {

constexpr UINT IDS_DOWNLOAD_CAPTION = 60255;

} // namespace

void CMainFrameState::EndUnansweredAreaDownload()
{
    g_bMemoryDownloadActive = FALSE;
    RamDownloadEnd end;
    end.kindName = GetFileTypeDescription(FindMemoryFileType(m_strDownloadKind));
    end.unanswered = TRUE;
    end.command = g_downloadEnd.command;
    end.code = g_downloadEnd.code;
    end.refused = g_downloadEnd.refused;
    end.damaged = g_downloadEnd.damaged;
    // Over the progress window and the command panel, which stay until the
    // user has read it; no link loss can close them meanwhile. The item is
    // not converted, so no table is made or touched, and nothing is erased.
    const BOOL wasPaused = m_bLinkPaused;
    m_bLinkPaused = TRUE;
    ShowDownloadMessage(PARENT_PROGRESS, DescribeRamDownloadEnd(end, RAM_TABLE_NOT_WRITTEN, CString()),
                        LoadLangString(IDS_DOWNLOAD_CAPTION));
    m_bLinkPaused = wasPaused;
    if (m_pProgressDlg)
        CloseProgressDlg();
    EndOperation();
}
