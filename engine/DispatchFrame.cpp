// The frame around every answer: the second check of the frame and its
// block check, the count of bad checks up to link loss, the instrument's
// refusal "ECAP", the routing by command number and the common exits.
#include "state/MainFrameState.h"
#include "engine/AnswerForms.h"
#include "engine/Dispatch.h"
#include "state/EngineCommand.h"
#include "state/DownloadEndNote.h"
#include "state/Instrument.h"
#include "state/RequestRefusal.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"

CString g_strJoinedAnswer;

namespace {

constexpr int kLinkLostAfterBadChecks = 3;

// The download read whose refusal was set aside to ask it again.
struct RefusedRead {
    int command = -1;
    CString code;
};
RefusedRead s_refusedRead;

BOOL IsSmallModel(CInstrument& inst)
{
    return inst.IsKdx58X() || inst.IsKdx50() || inst.IsHvl500() || inst.IsKdx40() || inst.IsHvl400();
}

void LeaveBadFrame(CMainFrameState& frame)
{
    frame.EndOperation();
    // An older KDX 9200 may answer its first poll with no frame at all: the
    // chain goes on with the release read, not with another poll.
    if (g_bIdentityReadChain && g_pInstrument && g_pInstrument->IsKdx9200())
        g_nNextCommand = CMD_R78;
}

void CommonEnd(CMainFrameState& frame)
{
    if (!g_bMemoryDownloadActive && !g_bQueuedJob && !g_bIdentityReadChain) {
        frame.UpdateActiveDocumentIfPollPeriod(1);
        frame.UpdateActiveDocumentIfPollPeriod(2);
    }
    g_strAnswer.Empty();
}

} // namespace

CString AnswerContext::Payload() const
{
    return nEtx > nStx ? g_strAnswer.Mid(nStx + 1, nEtx - nStx - 1) : CString();
}

CString AnswerContext::Field(int pos, int count) const
{
    return g_strAnswer.Mid(nStx + 1 + pos, count);
}

BYTE FrameBlockCheck(const CString& text, int stx, int etx)
{
    BYTE bcc = 0;
    for (int i = stx; i <= etx && i < text.GetLength(); ++i)
        bcc ^= static_cast<BYTE>(text[i]);
    return bcc;
}

AnswerHandler FindAnswerHandler(int command) { return ReadRowOf(command).handle; }

void CMainFrameState::DispatchAnswer()
{
    AnswerContext ctx;
    ReadDateTimeSeparators();

    // The frame as the scanner finds it: line noise in front of it may hold
    // an ETX or start bytes of its own.
    FindFrameSpan(g_strAnswer, &ctx.nStx, &ctx.nEtx);
    if (ctx.nStx < 0 || ctx.nEtx < 0 || ctx.nEtx == ctx.nStx + 1) {
        LeaveBadFrame(*this);
        return;
    }

    const BYTE received = ctx.nEtx + 1 < g_strAnswer.GetLength() ? static_cast<BYTE>(g_strAnswer[ctx.nEtx + 1]) : 0;
    if (FrameBlockCheck(g_strAnswer, ctx.nStx, ctx.nEtx) != received) {
        if (g_nBadBccCount >= kLinkLostAfterBadChecks) {
            if (g_pInstrument)
                g_pInstrument->m_bConnected = 0;
            OnLinkLost();
            return;
        }
        // During a download a bad block is asked for again, never counted.
        if (g_bMemoryDownloadActive) {
            if (g_nCurrentCommand == CMD_R5B)
                g_nNextCommand = CMD_R57_57;
            return;
        }
        ++g_nBadBccCount;
        return;
    }
    if (g_pInstrument && !IsSmallModel(*g_pInstrument))
        g_pInstrument->m_bConnected = 1;
    m_bAnsweredSinceSelection = TRUE;
    g_nBadBccCount = 0;
    ctx.nPayloadLength = ctx.nEtx - ctx.nStx - 1;

    if (g_strAnswer.Find("ECAP") >= 0) {
        UpdateActiveDocumentViews();
        EndOperation();
        return;
    }

    // The read's own reading: an answer it cannot take was no answer of
    // this request (it came late, or damaged), and the link waits on.
    const ReadInput in = ReadInputOf(*this, ctx);
    const ReadVerdict verdict = JudgeAnswer(in);
    if (verdict == ReadVerdict::NotTheRead) {
        RefuseAnswerOutOfStep("an answer of this read", in.payload);
        return;
    }
    // A record read refused with a code other than its chain's end: the
    // download stops there, and its ending names the code. A refusal that
    // came late lands in the read after it, so the first one is asked
    // again; the same code again for the same read is its own.
    if (verdict == ReadVerdict::ChainRefusal) {
        if (s_refusedRead.command != g_nCurrentCommand || s_refusedRead.code != in.payload) {
            s_refusedRead = RefusedRead{g_nCurrentCommand, in.payload};
            NoteRequestRefused(g_nCurrentCommand, in.payload);
            RefuseAnswerOutOfStep("this record's answer yet", in.payload);
            return;
        }
        s_refusedRead = RefusedRead();
        EndSpecialOperation();
        // Refused, not ended: the end names the read and its code.
        g_downloadEnd.unanswered = TRUE;
        g_downloadEnd.refused = TRUE;
        CommonEnd(*this);
        return;
    }
    s_refusedRead = RefusedRead();

    // Any other code the handler gives no meaning is no value of the read.
    // A refusal that came late lands in the read sent after it, and nothing
    // tells whose it is: the read waits on, and its time-out asks it again
    // (or stops).
    if (verdict == ReadVerdict::Refusal) {
        NoteRequestRefused(g_nCurrentCommand, in.payload);
        RefuseAnswerOutOfStep("a value of this read", in.payload);
        return;
    }

    NoteAnswerOutsideSetupImage(*this);
    const int command = g_nCurrentCommand;
    const AnswerHandler handler = FindAnswerHandler(command);
    const AnswerEnd end = handler(*this, ctx);
    if (!g_bAnswerOutOfStep)
        NoteRequestAnswered(command);
    if (end == AnswerEnd::Common)
        CommonEnd(*this);
}
