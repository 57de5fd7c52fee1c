// Records of a RAM download: energy (one record, or a block of them),
// harmonics and samples. The rows are written by the download's row
// writers; here each answer is taken or refused and the next command of
// the chain chosen.
#include <cctype>
#include <cstdlib>

#include "state/MainFrameState.h"
#include "engine/Dispatch.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/RamRowResult.h"
#include "instrument/ValueParse.h"
#include "link/LinkGlobals.h"

namespace {

// The KDX 9200 family layout of the energy record (and the models whose
// sample blocks are paced by the data-type read).
BOOL IsFamilyLayout(CInstrument& inst)
{
    return inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300() || inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S();
}

BOOL StartsWith(const CString& text, const char* prefix) { return text.Left(4) == prefix; }

BOOL IsHvlRecordLength(int length)
{
    return length == 27 || length == 33 || length == 39 || length == 51 || length == 63;
}

// The end of an answer the sample writer could not take: asked for again,
// unless the writer has ended the download (the file cannot be written).
void AskAgainUnlessEnded(int command)
{
    if (g_bMemoryDownloadActive)
        g_nNextCommand = command;
}

} // namespace

AnswerEnd HandleEnergyRecord(CMainFrameState& frame, AnswerContext& ctx)
{
    if (frame.m_bDownloadAbort || !g_pInstrument) {
        frame.EndSpecialOperation();
        return AnswerEnd::Common;
    }
    CInstrument& inst = *g_pInstrument;
    const CString payload = ctx.Payload();
    const BOOL endOfData = StartsWith(payload, "E004");
    if (IsFamilyLayout(inst)) {
        // A 57-character record ends the download as the end mark does.
        if (!g_bMemoryDownloadActive || endOfData || ctx.nPayloadLength == 57) {
            frame.EndSpecialOperation();
            return AnswerEnd::Common;
        }
    } else if (inst.IsHvl7100()) {
        if (!g_bMemoryDownloadActive || endOfData || !IsHvlRecordLength(ctx.nPayloadLength)) {
            frame.EndSpecialOperation();
            return AnswerEnd::Common;
        }
    } else if (g_bMemoryDownloadActive && (endOfData || ctx.nPayloadLength != 23)) {
        frame.EndSpecialOperation();
        return AnswerEnd::Common;
    }
    // A record holding what cannot be a value is asked for again.
    if (!ContainsOnlyValueChars(payload, "X")) {
        g_nNextCommand = g_nCurrentCommand;
        return AnswerEnd::Common;
    }
    switch (frame.WriteRamEnergyRow(g_strAnswer.Mid(ctx.nStx))) {
    case RAM_ROW_WRITTEN:
        g_nNextCommand = inst.IsHvl7100Rel302Kdx7100Rel434OrKdx9201Rel530() ? CMD_R52_001 : CMD_W86_00;
        break;
    case RAM_ROW_REFUSED:
        g_nNextCommand = g_nCurrentCommand;
        break;
    default:
        break; // the download has ended: nothing is acknowledged
    }
    return AnswerEnd::Common;
}

AnswerEnd HandleEnergyBlock(CMainFrameState& frame, AnswerContext& ctx)
{
    const CString payload = ctx.Payload();
    if (frame.m_bDownloadAbort || StartsWith(payload, "E004")) {
        frame.EndSpecialOperation();
        return AnswerEnd::Common;
    }
    if (!ContainsOnlyValueChars(payload, "X")) {
        g_nNextCommand = CMD_R52;
        return AnswerEnd::Common;
    }
    if (frame.m_pDownloadProgressDlg)
        frame.StepDownloadNoticeAnimation();
    if (frame.AppendEnergyRecords(g_strAnswer) == RAM_ROW_FILE_ERROR)
        return AnswerEnd::Common;
    g_nNextCommand = CMD_R52_001;
    return AnswerEnd::Common;
}

AnswerEnd HandleHarmonicsRecord(CMainFrameState& frame, AnswerContext& ctx)
{
    const CString payload = ctx.Payload();
    if (frame.m_bDownloadAbort || StartsWith(payload, "E006")) {
        frame.EndSpecialOperation();
        return AnswerEnd::Common;
    }
    if (ctx.nPayloadLength != 792 && ctx.nPayloadLength != 795) {
        g_nNextCommand = CMD_R53;
        return AnswerEnd::Common;
    }
    if (!ContainsOnlyValueChars(payload.Mid(3, 9), "")) {
        g_nNextCommand = CMD_R53;
        return AnswerEnd::Common;
    }
    switch (frame.WriteRamHarmonicsRow(g_strAnswer.Mid(ctx.nStx))) {
    case RAM_ROW_WRITTEN:
        g_nNextCommand = CMD_W8B_00;
        break;
    case RAM_ROW_REFUSED:
        g_nNextCommand = CMD_R53;
        break;
    default:
        break;
    }
    return AnswerEnd::Common;
}

// 53 and 56: the recorded variables of the sample area.
AnswerEnd HandleSampleHeader(CMainFrameState& frame, AnswerContext& ctx)
{
    if (frame.m_bDownloadAbort || StartsWith(ctx.Payload(), "E007")) {
        frame.EndSpecialOperation();
        return AnswerEnd::Common;
    }
    const BOOL taken = frame.SaveHexBlockToFile(ctx.nStx);
    if (!g_bMemoryDownloadActive)
        return AnswerEnd::Common; // the file cannot be written: the download has ended
    if (g_nCurrentCommand == CMD_R56_56)
        g_nNextCommand = CMD_R57_57;
    else
        g_nNextCommand = taken ? CMD_R57 : CMD_R56;
    return AnswerEnd::Common;
}

// 51 and 57: one sample record.
AnswerEnd HandleSampleRecord(CMainFrameState& frame, AnswerContext& ctx)
{
    if (frame.m_bDownloadAbort || StartsWith(ctx.Payload(), "E007")) {
        frame.EndSpecialOperation();
        return AnswerEnd::Common;
    }
    if (frame.m_pDownloadProgressDlg)
        frame.StepDownloadNoticeAnimation();
    const int read = g_nCurrentCommand;
    if ((ctx.nPayloadLength - 15) % 7 != 0 || ctx.nPayloadLength < 15) {
        g_nNextCommand = read;
        return AnswerEnd::Common;
    }
    if (frame.SaveTimedBlockToFile(ctx.nStx, ctx.nEtx - 1))
        g_nNextCommand = read == CMD_R57_57 ? CMD_R5B : CMD_W9D_00;
    else
        AskAgainUnlessEnded(read);
    return AnswerEnd::Common;
}

// 58: several sample records of equal length.
AnswerEnd HandleSampleBlock(CMainFrameState& frame, AnswerContext& ctx)
{
    if (frame.m_bDownloadAbort || StartsWith(ctx.Payload(), "E007")) {
        frame.EndSpecialOperation();
        return AnswerEnd::Common;
    }
    if (frame.m_pDownloadProgressDlg)
        frame.StepDownloadNoticeAnimation();
    const CString countText = ctx.nPayloadLength >= 5 ? ctx.Field(3, 2) : CString();
    const BOOL hex = countText.GetLength() == 2 && std::isxdigit(static_cast<unsigned char>(countText[0])) &&
                     std::isxdigit(static_cast<unsigned char>(countText[1]));
    const int count = hex ? static_cast<int>(std::strtol(countText.c_str(), nullptr, 16)) : 0;
    // No count, no record length: read one record instead.
    if (count <= 0) {
        g_nNextCommand = CMD_R57_57;
        return AnswerEnd::Common;
    }
    const int data = ctx.nPayloadLength - 5;
    const int length = data / count;
    if ((length * count == data && (length - 12) % 7 != 0) || length < 12) {
        g_nNextCommand = CMD_R57_57;
        return AnswerEnd::Common;
    }
    for (int i = 0; i < count; ++i) {
        if (!frame.SaveTimedBlockToFile(ctx.nStx + 2 + i * length, ctx.nStx + 1 + (i + 1) * length)) {
            AskAgainUnlessEnded(CMD_R57_57);
            return AnswerEnd::Common;
        }
    }
    g_nNextCommand = CMD_R5B;
    if (g_pInstrument && IsFamilyLayout(*g_pInstrument))
        g_pInstrument->ScheduleDataTypePoll(&g_nNextCommand);
    return AnswerEnd::Common;
}
