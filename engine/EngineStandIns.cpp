// Minimal stand-ins for the operations the link calls whose own modules are
// not built yet: the answer dispatcher and the serial converter. Each does
// only what polling an instrument needs; those modules replace these
// definitions.
#include "state/MainFrameState.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "instrument/Release.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "link/LinkTimer.h"
#include "link/net/SocketEx.h"
#include "link/net/TcpLink.h"
#include "platform/Profile.h"

namespace {
// The text between the answer's first STX and the ETX after it.
CString AnswerPayload()
{
    const int s = g_strAnswer.Find(STX);
    const int e = s < 0 ? -1 : g_strAnswer.Find(ETX, s + 1);
    return e > s ? g_strAnswer.Mid(s + 1, e - s - 1) : CString();
}
} // namespace

void CMainFrameState::DispatchAnswer()
{
    const CString payload = AnswerPayload();
    switch (g_nCurrentCommand) {
    case CMD_R63:
    case CMD_R63_55:
        if (g_bAwaitingQueuedAnswer && !g_bSearchLinkParams) {
            // The keep-alive after a queued step releases the next step.
            g_bAwaitingQueuedAnswer = FALSE;
            g_bSendNextQueued = TRUE;
        } else if (g_bSearchLinkParams) {
            CString code = payload;
            code.MakeUpper();
            if (code.GetLength() == 9 && IsSupportedIdCode(code)) {
                WriteProfileString("COM", "Serial Number", code);
                StopSearch();
                SelectInstrument(code, nullptr);
            }
        }
        break;
    case CMD_R78: {
        const CString release = payload == "E001" ? CString() : payload;
        WriteProfileString("COM", "Release Number", release);
        if (g_pInstrument)
            g_pInstrument->m_strRelease = release;
        g_bIdentityReadChain = FALSE;
        if (m_pConnectWaitDlg)
            CloseConnectWaitDlg();
        EndOperation();
        break;
    }
    default:
        if (g_bQueuedJob && g_bAwaitingQueuedAnswer && payload == "E000") {
            g_bAwaitingQueuedAnswer = FALSE;
            g_bSendNextQueued = TRUE;
        } else if (g_bIdentityReadChain) {
            // The first readings after a (re)connection are followed by the release read.
            g_nNextCommand = CMD_R78;
        } else {
            EndOperation();
        }
        break;
    }
    g_strAnswer.Empty();
}

int NetConverterSearchNextSetting(CNetConverter*, int*, int*) { return 0; }

BOOL NetConverterSetSerialParams(const CString&, int, int, int, int) { return FALSE; }
