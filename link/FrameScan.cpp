#include <algorithm>
#include <cstring>
#include <string>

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

// The copy rule's memory: the last answers taken, each with the request it
// answered (the bytes sent).
struct Remembered {
    CString request;
    CString frame;
};
constexpr int kRememberedAnswers = 8;
Remembered s_remembered[kRememberedAnswers];
int s_nextRemembered = 0;

// Ticks from request to answer of the last answers that were no copies.
constexpr int kAnswerTimes = 8;
int s_answerTicks[kAnswerTimes] = {};
int s_answerTimeCount = 0;
int s_nextAnswerTime = 0;
// Before the line's own answer times are known.
constexpr int kDefaultHoldTicks = 10;
// Below this a copy could be taken ahead of an answer the line delays by
// no more than the timer's own jitter.
constexpr int kMinHoldTicks = 5;
constexpr int kHoldFactor = 3;
// On a line that has never repeated, a copy is the answer itself (writes
// answer alike one after another): it is taken once the request has waited
// this many times the line's answer time, at least kQuickMinTicks, and a
// tick has passed with nothing else.
constexpr int kQuickHoldFactor = 2;
constexpr int kQuickMinTicks = 2;

// The copy held for the request in flight, and when the last frame came.
struct Held {
    bool held = false;
    CString frame;
    int arrivedTick = 0;
    int age = 0;
};
Held s_held;
int s_lastFrameTick = 0;
// Frames the request in flight got (echoes aside), and whether a request on
// this line ever got more than one: a line that repeats or answers late.
int s_framesThisRequest = 0;
bool s_lineRepeats = false;

int LongestAnswerTicks()
{
    int longest = 0;
    for (int i = 0; i < s_answerTimeCount; ++i)
        longest = std::max(longest, s_answerTicks[i]);
    return longest;
}

// A full set of answer times measured, and never two frames for one request.
bool LineKnownNotToRepeat() { return s_answerTimeCount == kAnswerTimes && !s_lineRepeats; }

int QuickHoldTicks() { return std::max(kQuickMinTicks, kQuickHoldFactor * LongestAnswerTicks()); }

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

// Hands a frame to the dispatcher; true when it was taken as the answer.
bool Dispatch(CMainFrameState* pFrame, const CString& frame, bool copy)
{
    g_strAnswer = frame;
    // Once in the capture log, before what its handler writes there; a
    // handler that finds it out of step notes that itself.
    if (g_bCaptureOn)
        FormatAnswerForCapture(frame);
    g_bAnswerOutOfStep = FALSE;
    const int command = g_nCurrentCommand;
    const int ticks = g_nReceiveTicks;
    if (pFrame)
        pFrame->DispatchAnswer();
    if (g_bAnswerOutOfStep) {
        g_bAnswerOutOfStep = FALSE;
        return false;
    }
    s_taken.command = command;
    s_taken.frame = frame;
    // A Modbus answer is remembered by its own bytes (the link notes it).
    if (!(pFrame && pFrame->m_bModbus))
        NoteTakenAnswer(SentRequest(), frame, copy ? -1 : ticks);
    return true;
}
} // namespace

CString SentRequest()
{
    const int n = std::min(std::max(g_nSendLength, 0), SEND_BUFFER_SIZE);
    return CString(std::string(g_pSendBuffer, static_cast<size_t>(n)));
}

int CopyAge(const CString& request, const CString& frame)
{
    // Newest first: 0 is a copy of the answer taken last.
    for (int age = 0; age < kRememberedAnswers; ++age) {
        const Remembered& r = s_remembered[(s_nextRemembered - 1 - age + 2 * kRememberedAnswers) % kRememberedAnswers];
        if (!r.frame.IsEmpty() && r.frame == frame && r.request != request)
            return age;
    }
    return -1;
}

BOOL IsCopyOfTakenAnswer(const CString& request, const CString& frame) { return CopyAge(request, frame) >= 0; }

void NoteTakenAnswer(const CString& request, const CString& frame, int answerTicks)
{
    s_remembered[s_nextRemembered] = Remembered{request, frame};
    s_nextRemembered = (s_nextRemembered + 1) % kRememberedAnswers;
    if (answerTicks >= 0) {
        s_answerTicks[s_nextAnswerTime] = answerTicks;
        s_nextAnswerTime = (s_nextAnswerTime + 1) % kAnswerTimes;
        s_answerTimeCount = std::min(s_answerTimeCount + 1, kAnswerTimes);
    }
}

int CopyHoldTicks()
{
    if (s_answerTimeCount == 0)
        return kDefaultHoldTicks;
    return std::max(kMinHoldTicks, kHoldFactor * LongestAnswerTicks());
}

void ForgetAnswerTimes()
{
    s_answerTimeCount = 0;
    s_nextAnswerTime = 0;
    s_lineRepeats = false;
}

void NoteFrameArrived()
{
    s_lastFrameTick = g_nReceiveTicks;
    if (++s_framesThisRequest > 1)
        s_lineRepeats = true;
}

BOOL HasHeldCopy() { return s_held.held; }

CString HoldCopy(const CString& frame, int age)
{
    // A line repeats the answer just taken; a copy of an older one is more
    // likely an answer that happens to be the same.
    if (s_held.held && s_held.age >= age)
        return frame;
    const CString dropped = s_held.held ? s_held.frame : CString();
    s_held = Held{true, frame, g_nReceiveTicks, age};
    return dropped;
}

CString TakeHeldCopy()
{
    const CString frame = s_held.frame;
    s_held = Held();
    return frame;
}

void ForgetHeldCopy()
{
    s_held = Held();
    s_framesThisRequest = 0;
}

BOOL IsHeldCopyDue(int limitTicks)
{
    if (!s_held.held)
        return FALSE;
    // Taken before the request's time-out would send it again.
    if (g_nReceiveTicks + 1 >= limitTicks)
        return TRUE;
    const int quiet = g_nReceiveTicks - std::max(s_held.arrivedTick, s_lastFrameTick);
    if (LineKnownNotToRepeat())
        return g_nReceiveTicks >= QuickHoldTicks() && quiet >= 1;
    return quiet >= CopyHoldTicks();
}

FrameScanResult TakeHeldNativeCopy()
{
    if (!s_held.held)
        return FRAME_SCAN_INCOMPLETE;
    const CString frame = TakeHeldCopy();
    CMainFrameState* pFrame = GetMainFrame();
    if (Dispatch(pFrame, frame, true)) {
        ResetScanner();
        g_nLinkState = LINK_PREPARE;
        return FRAME_SCAN_DISPATCHED;
    }
    return FRAME_SCAN_REFUSED;
}

const TakenAnswer& LastTakenAnswer() { return s_taken; }

void ForgetTakenAnswer()
{
    s_taken = TakenAnswer();
    for (Remembered& r : s_remembered)
        r = Remembered();
    s_nextRemembered = 0;
    s_answerTimeCount = 0;
    s_nextAnswerTime = 0;
    s_held = Held();
    s_lastFrameTick = 0;
    s_framesThisRequest = 0;
    s_lineRepeats = false;
}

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
                // The frame whole, NULs (now blanks) included, whatever follows it.
                const CString completed(std::string(g_pReceiveBuffer + g_nAnswerStart, static_cast<size_t>(p + 1 - g_nAnswerStart)));
                const bool echo = completed == SentRequestText();
                bool copy = false;
                if (!echo) {
                    CMainFrameState* pFrame = GetMainFrame();
                    const bool modbus = pFrame && pFrame->m_bModbus; // the Modbus frame was judged already
                    // A Modbus frame was noted when its bytes were split.
                    if (!modbus)
                        NoteFrameArrived();
                    const int age = modbus ? -1 : CopyAge(SentRequest(), completed);
                    copy = age >= 0;
                    if (!Fits(pFrame, completed)) {
                        // A repeated or late packet: the wait for the answer goes on.
                        LogDroppedFrame(CurrentRequestText(pFrame), completed);
                    } else if (copy) {
                        // Equal to an answer of another request: it waits a short
                        // while for a frame that is not a copy.
                        const CString dropped = HoldCopy(completed, age);
                        if (!dropped.IsEmpty())
                            LogDroppedFrame(CurrentRequestText(pFrame), dropped);
                    } else {
                        if (HasHeldCopy())
                            LogDroppedFrame(CurrentRequestText(pFrame), TakeHeldCopy());
                        if (Dispatch(pFrame, completed, false)) {
                            g_nFrameScanState = SCAN_WAIT_STX;
                            g_nLinkState = LINK_PREPARE;
                            return FRAME_SCAN_DISPATCHED;
                        }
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
                result = echo ? FRAME_SCAN_ECHO : copy && HasHeldCopy() ? FRAME_SCAN_HELD : FRAME_SCAN_REFUSED;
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
