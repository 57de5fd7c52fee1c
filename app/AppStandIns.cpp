// Stand-ins for job control until its own module exists: what the main
// window's dialogs need of it, as job control will do it. That module
// replaces these definitions.
#include "app/MainFrameState.h"
#include "instrument/Instrument.h"
#include "link/LinkGlobals.h"

void CMainFrameState::AbortQueue()
{
    for (int& entry : g_anCommandQueue)
        entry = 0;
    g_bAwaitingQueuedAnswer = FALSE;
    g_bQueuedJob = FALSE;
    g_bSendNextQueued = TRUE;
    FillCommandTable();
    EndOperation();
    if (m_bSerialLink || !m_bLinkSettingsChanged)
        g_nLinkState = LINK_PREPARE;
    else
        m_bLinkSettingsChanged = FALSE;
}

void CMainFrameState::EndSpecialOperation()
{
    if (!m_bDownloadAbort && m_pDownloadProgressDlg)
        CloseDownloadProgressDlg();
    m_bDownloadAbort = FALSE;
    g_bMemoryDownloadActive = FALSE;
    if (g_pInstrument)
        g_pInstrument->m_nSavedCommand = 0;
    if (m_bArchiveReadPending) {
        m_bArchiveReadPending = FALSE;
        m_bArchiveReadStarted = FALSE;
    } else {
        EndOperation();
    }
}
