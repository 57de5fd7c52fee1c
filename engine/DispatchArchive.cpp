// The min/max archive read: its description answer and its block answers.
// The chain is description, then block, "W88=00" and block again until the
// instrument reports no more records; the download module writes the file.
#include "state/MainFrameState.h"
#include "engine/Dispatch.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "link/LinkGlobals.h"

ReadVerdict ReadArchiveAnswer(const ReadInput& in)
{
    // Payload positions 0-3 "E005": no records left. Every other text is
    // read by the archive's format, which asks again for what it cannot read.
    if (const auto code = JudgeChainCode(in, "E005"))
        return *code;
    return ReadVerdict::Taken;
}

AnswerEnd HandleArchiveDescription(CMainFrameState& frame, AnswerContext& ctx)
{
    if (frame.m_bDownloadAbort || ReadArchiveAnswer(ReadInputOf(frame, ctx)) == ReadVerdict::Ends) {
        frame.EndSpecialOperation();
        return AnswerEnd::Common;
    }
    switch (frame.ReadArchiveDescription(ctx.Payload())) {
    case CMainFrameState::ARCHIVE_DONE:
        g_nNextCommand = CMD_R59;
        frame.m_nResumeCommand = CMD_R59;
        break;
    case CMainFrameState::ARCHIVE_ASK_AGAIN:
        g_nNextCommand = CMD_R58;
        break;
    default:
        break; // the read has ended
    }
    return AnswerEnd::Common;
}

AnswerEnd HandleArchiveBlock(CMainFrameState& frame, AnswerContext& ctx)
{
    CInstrument* p = g_pInstrument;
    if (!p)
        return AnswerEnd::Common;
    if (frame.m_bDownloadAbort) {
        // Fixed-width records end the read once the open record is complete.
        if (p->IsHvl2400() || (p->HasReleaseLetterX() && CMainFrameState::ArchiveBetweenRecords())) {
            frame.EndSpecialOperation();
            return AnswerEnd::Common;
        }
    }
    if (ReadArchiveAnswer(ReadInputOf(frame, ctx)) == ReadVerdict::Ends) {
        const BOOL pending = frame.m_bArchiveReadPending;
        frame.EndSpecialOperation();
        if (pending)
            frame.m_bLinkPaused = FALSE;
        return AnswerEnd::Common;
    }
    if (frame.m_bArchiveReadStarted)
        frame.m_bArchiveReadPending = TRUE;
    const int written = frame.WriteArchiveBlock(g_strAnswer, ctx.nStx, ctx.nEtx);
    // No record of this archive: not this read's answer, nothing done.
    if (g_bAnswerOutOfStep)
        return AnswerEnd::Early;
    switch (written) {
    case CMainFrameState::ARCHIVE_DONE:
        g_nNextCommand = CMD_W88_00;
        break;
    case CMainFrameState::ARCHIVE_ASK_AGAIN:
        g_nNextCommand = CMD_R59;
        break;
    case CMainFrameState::ARCHIVE_ENDED:
        // Abort inside a fixed-width record, now complete.
        g_strAnswer.Empty();
        return AnswerEnd::Early;
    default:
        break; // the file could not be written: the read was stopped
    }
    return AnswerEnd::Common;
}
