// Giving up on the connected instrument, and learning the layout of its
// readings from the texts it sent last.
#include "state/MainFrameState.h"
#include "state/Instrument.h"
#include "instrument/ReadingFormat.h"
#include "link/LinkGlobals.h"

void CMainFrameState::OnLinkLost()
{
    if (g_pInstrument && g_pInstrument->m_bLinkLostAck)
        return;
    if (g_bSearchLinkParams)
        StopSearch();
    if (g_bQueuedJob) {
        if (m_pProgressDlg)
            CloseProgressDlg();
        AbortQueue();
    } else if (g_bMemoryDownloadActive) {
        if (!m_bDownloadAbort && m_pDownloadProgressDlg)
            CloseDownloadProgressDlg();
        m_bDownloadAbort = FALSE;
    }
    if (m_pConnectWaitDlg)
        CloseConnectWaitDlg();
    // The programming dialog, the RAM download dialog and the command panel.
    CloseToolWindows();
    // Called again while the link stays down: one notice is enough.
    if (!m_pLinkLostDlg)
        ShowLinkLostNotice();
    ClearReadingTexts();
    m_bPendingActive = FALSE;
    g_bReadSequenceCut = FALSE; // the identification reads the setup again
    ClearPendingCodes();
    g_bSendNextQueued = FALSE;
    g_bMemoryDownloadActive = FALSE;
    g_bQueuedJob = FALSE;
    g_bIdentityReadChain = TRUE;
    ChoosePollCommand();
    if (g_pInstrument)
        g_pInstrument->SelectCaptionTables();
}

namespace {
CString ReadingText(const CInstrument& instrument, int code)
{
    if (code < 0 || code >= 320)
        return CString();
    const CString& text = instrument.m_astrValue[code];
    return text == "#########" ? CString() : text;
}

bool HasSixteenOrders(int code)
{
    switch (code) {
    case 8: case 12: case 16: case 20: case 24:
    case 35: case 36: case 42: case 43: case 44: case 45: case 46: case 47:
        return true;
    default:
        return false;
    }
}
} // namespace

void CMainFrameState::LearnReadingFormats()
{
    CInstrument* p = g_pInstrument;
    if (!p)
        return;
    delete p->m_pReadingFormat;
    p->m_pReadingFormat = new CReadingFormat;
    CReadingFormat& format = *p->m_pReadingFormat;
    const BOOL hvl2400 = p->IsHvl2400();
    // The first entry of the caption table is not a reading.
    for (int i = 1; i < p->m_nCaptionCount && p->m_pCaptionTable; ++i) {
        const int code = p->m_pCaptionTable[i].nCode;
        CString text = ReadingText(*p, code);
        if (!hvl2400 || !HasSixteenOrders(code)) {
            format.Learn(code, -1, text);
            continue;
        }
        // One field per harmonic order, 16 side by side; the first five
        // codes continue in the field of the code before them.
        if (code == 8 || code == 12 || code == 16 || code == 20 || code == 24)
            text += ReadingText(*p, code - 1);
        const int part = text.GetLength() / 16;
        if (part <= 0)
            continue;
        for (int j = 0; j < 16; ++j)
            format.Learn(code, j, text.Mid(j * part, part));
    }
}
