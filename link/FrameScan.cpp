#include <algorithm>
#include <cstring>

#include "state/MainFrameState.h"
#include "link/CaptureLog.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"

CString ReceivedAnswerText()
{
    if (!g_pReceiveBuffer || g_nAnswerStart < 0 || g_nAnswerStart >= RECEIVE_BUFFER_SIZE)
        return CString();
    const char* start = g_pReceiveBuffer + g_nAnswerStart;
    // Bounded: a buffer filled to its last byte holds no NUL.
    return CString(start, static_cast<int>(strnlen(start, static_cast<size_t>(RECEIVE_BUFFER_SIZE - g_nAnswerStart))));
}

namespace {
TakenAnswer s_taken;

CString SentRequestText()
{
    return CString(g_pSendBuffer, static_cast<int>(strnlen(g_pSendBuffer, SEND_BUFFER_SIZE)));
}

CString CurrentRequestText(CMainFrameState* pFrame)
{
    if (!pFrame || g_nCurrentCommand < 0 || g_nCurrentCommand >= COMMAND_COUNT)
        return FormatC("%d", g_nCurrentCommand);
    return pFrame->m_astrCommandText[g_nCurrentCommand];
}

bool Fits(CMainFrameState* pFrame, const CString& frame)
{
    return !pFrame || pFrame->AnswerFitsRequest(frame);
}

// Whether bytes [from, end) of the receive buffer hold a further complete
// frame with a good check byte that answers the request: of two answers of
// the right form in one read the later counts (the earlier is a repeat).
bool LaterAnswerFollows(CMainFrameState* pFrame, int from, int end)
{
    const CString sent = SentRequestText();
    int start = -1;
    BYTE bcc = 0;
    bool inFrame = false;
    bool awaitBcc = false;
    for (int p = from; p < end && p < RECEIVE_BUFFER_SIZE; ++p) {
        const BYTE c = static_cast<BYTE>(g_pReceiveBuffer[p]);
        if (awaitBcc) {
            if (c == bcc) {
                CString frame(g_pReceiveBuffer + start, p + 1 - start);
                frame.Replace('\0', ' ');
                if (frame != sent && Fits(pFrame, frame))
                    return true;
            }
            inFrame = awaitBcc = false;
            bcc = 0;
        } else if (inFrame) {
            bcc ^= c;
            awaitBcc = c == static_cast<BYTE>(ETX);
        } else if (c == static_cast<BYTE>(STX)) {
            start = p;
            bcc = c;
            inFrame = true;
        }
    }
    return false;
}
} // namespace

const TakenAnswer& LastTakenAnswer() { return s_taken; }

void ForgetTakenAnswer() { s_taken = TakenAnswer(); }

FrameScanResult ScanAnswerBytes(int count)
{
    FrameScanResult result = FRAME_SCAN_INCOMPLETE;
    for (g_nScanIndex = 0; g_nScanIndex < count; ++g_nScanIndex) {
        const int p = g_nScanStart + g_nScanIndex;
        if (p < 0 || p >= RECEIVE_BUFFER_SIZE)
            break;
        BYTE c = static_cast<BYTE>(g_pReceiveBuffer[p]);
        g_byScanChar = c;
        if (c == 0) {
            // A NUL would cut the answer text short: it travels as a blank,
            // and the check byte is corrected for it once the frame is good.
            g_pReceiveBuffer[p] = ' ';
            g_byNulMask ^= 0x20;
        }
        switch (g_nFrameScanState) {
        case SCAN_WAIT_STX:
            if (c == static_cast<BYTE>(STX)) {
                g_byBcc ^= c;
                g_nFrameScanState = SCAN_IN_FRAME;
            }
            break;
        case SCAN_IN_FRAME:
            g_byBcc ^= c;
            if (c == static_cast<BYTE>(ETX))
                g_nFrameScanState = SCAN_WAIT_BCC;
            break;
        case SCAN_WAIT_BCC:
            if (c == g_byBcc) {
                g_pReceiveBuffer[p] = static_cast<char>(static_cast<BYTE>(g_pReceiveBuffer[p]) ^ g_byNulMask);
                g_strAnswer = ReceivedAnswerText();
                if (g_bCaptureOn)
                    FormatAnswerForCapture(g_strAnswer);
                // An echo is told by the frame just completed: an answer
                // may follow it in the same read.
                const CString completed(g_pReceiveBuffer + g_nAnswerStart, p + 1 - g_nAnswerStart);
                const bool echo = completed == SentRequestText();
                if (!echo) {
                    CMainFrameState* pFrame = GetMainFrame();
                    const bool fits = Fits(pFrame, completed);
                    const int end = g_nScanStart + count;
                    if (!fits || LaterAnswerFollows(pFrame, p + 1, std::min(end, RECEIVE_BUFFER_SIZE))) {
                        // A repeated or late packet: the wait for the answer goes on.
                        LogDroppedFrame(CurrentRequestText(pFrame), completed);
                    } else {
                        g_bAnswerOutOfStep = FALSE;
                        const int command = g_nCurrentCommand;
                        if (pFrame)
                            pFrame->DispatchAnswer();
                        if (!g_bAnswerOutOfStep) {
                            s_taken.command = command;
                            s_taken.frame = completed;
                            g_nFrameScanState = SCAN_WAIT_STX;
                            g_nLinkState = LINK_PREPARE;
                            return FRAME_SCAN_DISPATCHED;
                        }
                        g_bAnswerOutOfStep = FALSE;
                    }
                }
                // The line echoed the request, or the answer was one left
                // over from an earlier request: keep listening, and let the
                // answer that follows start its own frame and its own text.
                g_nLinkState = LINK_RECEIVE;
                g_nFrameScanState = SCAN_WAIT_STX;
                g_byBcc = 0;
                g_byNulMask = 0;
                g_nAnswerStart = p + 1;
                result = echo ? FRAME_SCAN_ECHO : FRAME_SCAN_REFUSED;
            } else {
                if (g_bCaptureOn) {
                    g_pReceiveBuffer[p] = static_cast<char>(static_cast<BYTE>(g_pReceiveBuffer[p]) ^ g_byNulMask);
                    g_strAnswer = ReceivedAnswerText();
                    AppendCaptureLog("\n\n The next line has an wrong BCC!!!\n");
                    AppendCaptureLog(g_strAnswer + "\n\n\n");
                }
                g_nFrameScanState = SCAN_WAIT_STX;
                return FRAME_SCAN_BAD_CHECK;
            }
            break;
        default:
            g_nFrameScanState = SCAN_WAIT_STX;
            break;
        }
    }
    return result;
}
