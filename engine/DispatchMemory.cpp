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

EnergyLayout EnergyLayoutOf(CInstrument& inst)
{
    if (IsFamilyLayout(inst))
        return EnergyLayout::Family;
    return inst.IsHvl7100() ? EnergyLayout::Hvl7100 : EnergyLayout::TwoValues;
}

EnergyReading ReadEnergyRecord(const ReadInput& in)
{
    if (const auto code = JudgeChainCode(in, "E004"))
        return {*code, true};
    const int length = in.payload.GetLength();
    const EnergyLayout layout = g_pInstrument ? EnergyLayoutOf(*g_pInstrument) : EnergyLayout::TwoValues;
    switch (layout) {
    case EnergyLayout::Family:
        // A 57-character record ends the download as the end mark does.
        if (!g_bMemoryDownloadActive || length == 57)
            return {ReadVerdict::FallsBack, true};
        break;
    case EnergyLayout::Hvl7100:
        if (!g_bMemoryDownloadActive || !IsHvlRecordLength(length))
            return {ReadVerdict::FallsBack, true};
        break;
    case EnergyLayout::TwoValues:
        // Outside a download the record is read unchanged.
        if (g_bMemoryDownloadActive && length != 23)
            return {ReadVerdict::FallsBack, true};
        break;
    }
    // A record holding what cannot be a value is asked for again.
    if (!ContainsOnlyValueChars(in.payload, "X"))
        return {ReadVerdict::FallsBack, false};
    return {ReadVerdict::Taken, false};
}

ReadVerdict ReadEnergyList(const ReadInput& in)
{
    if (const auto code = JudgeChainCode(in, "E004"))
        return *code;
    // What cannot be values: a single-record read instead.
    return ContainsOnlyValueChars(in.payload, "X") ? ReadVerdict::Taken : ReadVerdict::FallsBack;
}

ReadVerdict ReadHarmonicsRecord(const ReadInput& in)
{
    if (const auto code = JudgeChainCode(in, "E006"))
        return *code;
    // Another length, or a header of what cannot be values: read again.
    const int length = in.payload.GetLength();
    if (length != 792 && length != 795)
        return ReadVerdict::FallsBack;
    return ContainsOnlyValueChars(in.payload.Mid(3, 9), "") ? ReadVerdict::Taken : ReadVerdict::FallsBack;
}

ReadVerdict ReadSampleHeader(const ReadInput& in)
{
    if (const auto code = JudgeChainCode(in, "E007"))
        return *code;
    // The header service judges the pairs.
    return ReadVerdict::Taken;
}

ReadVerdict ReadSampleRecord(const ReadInput& in)
{
    if (const auto code = JudgeChainCode(in, "E007"))
        return *code;
    // A stamp and values of 7 characters; another length is read again.
    const int length = in.payload.GetLength();
    return length >= 15 && (length - 15) % 7 == 0 ? ReadVerdict::Taken : ReadVerdict::FallsBack;
}

SampleBlockReading ReadSampleBlock(const ReadInput& in)
{
    if (const auto code = JudgeChainCode(in, "E007"))
        return {*code, 0, 0};
    const CString countText = in.payload.Mid(3, 2);
    const BOOL hex = countText.GetLength() == 2 && std::isxdigit(static_cast<unsigned char>(countText[0])) &&
                     std::isxdigit(static_cast<unsigned char>(countText[1]));
    const int count = hex ? static_cast<int>(std::strtol(countText.c_str(), nullptr, 16)) : 0;
    // No count, no record length: one record is read instead.
    if (in.payload.GetLength() < 5 || count <= 0)
        return {ReadVerdict::FallsBack, 0, 0};
    const int data = in.payload.GetLength() - 5;
    const int length = data / count;
    // Records whose values are not of 7 characters, or shorter than their
    // stamp: one record is read instead.
    if ((length * count == data && (length - 12) % 7 != 0) || length < 12)
        return {ReadVerdict::FallsBack, count, length};
    return {ReadVerdict::Taken, count, length};
}

AnswerEnd HandleEnergyRecord(CMainFrameState& frame, AnswerContext& ctx)
{
    if (frame.m_bDownloadAbort || !g_pInstrument) {
        frame.EndSpecialOperation();
        return AnswerEnd::Common;
    }
    CInstrument& inst = *g_pInstrument;
    const EnergyReading reading = ReadEnergyRecord(ReadInputOf(frame, ctx));
    if (reading.stops) {
        frame.EndSpecialOperation();
        return AnswerEnd::Common;
    }
    if (reading.verdict != ReadVerdict::Taken) {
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
    const ReadVerdict verdict = ReadEnergyList(ReadInputOf(frame, ctx));
    if (frame.m_bDownloadAbort || verdict == ReadVerdict::Ends) {
        frame.EndSpecialOperation();
        return AnswerEnd::Common;
    }
    if (verdict != ReadVerdict::Taken) {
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
    const ReadVerdict verdict = ReadHarmonicsRecord(ReadInputOf(frame, ctx));
    if (frame.m_bDownloadAbort || verdict == ReadVerdict::Ends) {
        frame.EndSpecialOperation();
        return AnswerEnd::Common;
    }
    if (verdict != ReadVerdict::Taken) {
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
    if (frame.m_bDownloadAbort || ReadSampleHeader(ReadInputOf(frame, ctx)) == ReadVerdict::Ends) {
        frame.EndSpecialOperation();
        return AnswerEnd::Common;
    }
    frame.m_samplesRowsWritten.clear();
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
    const ReadVerdict verdict = ReadSampleRecord(ReadInputOf(frame, ctx));
    if (frame.m_bDownloadAbort || verdict == ReadVerdict::Ends) {
        frame.EndSpecialOperation();
        return AnswerEnd::Common;
    }
    if (frame.m_pDownloadProgressDlg)
        frame.StepDownloadNoticeAnimation();
    const int read = g_nCurrentCommand;
    if (verdict != ReadVerdict::Taken) {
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
    const SampleBlockReading reading = ReadSampleBlock(ReadInputOf(frame, ctx));
    if (frame.m_bDownloadAbort || reading.verdict == ReadVerdict::Ends) {
        frame.EndSpecialOperation();
        return AnswerEnd::Common;
    }
    if (frame.m_pDownloadProgressDlg)
        frame.StepDownloadNoticeAnimation();
    if (reading.verdict != ReadVerdict::Taken) {
        g_nNextCommand = CMD_R57_57;
        return AnswerEnd::Common;
    }
    for (int i = 0; i < reading.count; ++i) {
        if (!frame.SaveTimedBlockToFile(ctx.nStx + 2 + i * reading.length, ctx.nStx + 1 + (i + 1) * reading.length)) {
            AskAgainUnlessEnded(CMD_R57_57);
            return AnswerEnd::Common;
        }
    }
    g_nNextCommand = CMD_R5B;
    if (g_pInstrument && IsFamilyLayout(*g_pInstrument))
        g_pInstrument->ScheduleDataTypePoll(&g_nNextCommand);
    return AnswerEnd::Common;
}
