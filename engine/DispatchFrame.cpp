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

AnswerHandler FindAnswerHandler(int command)
{
    switch (command) {
    case CMD_R63_55:
        return HandleIdentification;
    case CMD_R78:
        return HandleRelease;
    case CMD_R40:
        return HandleOldFamilyReadings;
    case CMD_R3D:
        return HandleLiveReadings;
    case CMD_R3D_1:
    case CMD_R00:
        return HandleChainFirstPart;
    case CMD_R3D_2:
    case CMD_R3D_3:
    case CMD_R3D_4:
    case CMD_R06:
    case CMD_R18:
    case CMD_R28:
    case CMD_R30:
    case CMD_R31:
        return HandleChainFurtherPart;
    case CMD_R3E:
    case CMD_R3D_100:
        return HandleKdx500Readings;
    case CMD_R3D_90:
        return HandleHvl7100Readings;
    case CMD_R3F:
        return HandleAnalogInputReadings;
    case CMD_R3D_04:
        return HandleFurtherValues;
    case CMD_R61_111:
        return HandleShortPageReadings;
    case CMD_R3D_02:
        return HandleExtraPage235;
    case CMD_R3D_03:
        return HandleExtraPage265;
    case CMD_R64:
        return HandlePageR64;
    case CMD_R64_0:
        return HandlePageR64_0;
    case CMD_WC5:
    case CMD_WD6:
    case CMD_WD7:
    case CMD_WD8:
        return HandleRepeatedWrite;
    case CMD_R7F_001_1:
        return HandleConfigurationFirstBlock;
    case CMD_R7F_001:
        return HandleConfiguration;
    case CMD_R7F_002_149:
        return HandleExtendedConfiguration;
    case CMD_R7F_004:
        return HandleTypeName;
    case CMD_R94:
        return HandleDataType;
    case CMD_R80_153:
        return HandleMemoryDirectory;
    case CMD_R7F_002:
        return HandleIoModuleTest;
    case CMD_R70_88:
    case CMD_R71_89:
        return HandleClockRead;
    case CMD_RAB:
    case CMD_RAC:
        return HandleCounterRead;
    case CMD_R83:
        return HandlePhaseMap;
    case 113: case 114: case 115: case 116: case 117: case 118: case 119:
    case 120: case 121: case 122: case 123: case 124: case 125: case 126:
        return HandleSetupRegisterRead;
    case CMD_R5F_1:
    case CMD_R5F_2:
    case CMD_R5F_3:
    case CMD_R5F_4:
    case CMD_R5F_5:
    case CMD_R5F_6:
    case CMD_R5F_8:
        return HandleSetupImageBlock;
    case CMD_R5F:
        return HandleSetupImage;
    case CMD_R5F_1_274:
        return HandleModuleSetup;
    case CMD_MODBUS_SPECIAL_SETUP_REQUEST:
        return HandleModbusModuleSetup;
    case CMD_MODBUS_TB_SETUP_REQUEST:
        return HandleModbusTimeBands;
    case CMD_RD1_1: case CMD_RD1_2: case CMD_RD1_3: case CMD_RD1_4: case CMD_RD1_5:
    case CMD_RD1_6: case CMD_RD1_7: case CMD_RD1_8: case CMD_RD1_9: case CMD_RD1_A:
        return HandleTimeBandPeriod;
    case CMD_RD1_B:
        return HandleTimeBandMatrixFirst;
    case CMD_RD1_C:
        return HandleTimeBandMatrixSecond;
    case CMD_RD9:
        return HandleHolidays;
    case CMD_RD9_299:
        return HandleScheduleRecord;
    case CMD_SCHEDULE_LINE:
        return HandleScheduleLine;
    case CMD_R58:
        return HandleArchiveDescription;
    case CMD_R59:
        return HandleArchiveBlock;
    case CMD_R51:
    case CMD_R52:
        return HandleEnergyRecord;
    case CMD_R52_001:
        return HandleEnergyBlock;
    case CMD_R53:
        return HandleHarmonicsRecord;
    case CMD_R56:
    case CMD_R56_56:
        return HandleSampleHeader;
    case CMD_R57:
    case CMD_R57_57:
        return HandleSampleRecord;
    case CMD_R5B:
        return HandleSampleBlock;
    case CMD_R81:
        return HandleMemoryFileSetup;
    case CMD_R84_001:
    case CMD_R80_1:
        return HandleMemoryFirstBlock;
    case CMD_R80_4:
    case CMD_R80_8:
    case CMD_R80_B:
        return HandleAreaFirstBlock;
    case CMD_R84_002: case CMD_R84_003:
    case CMD_R80_2: case CMD_R80_3:
    case CMD_R80_5: case CMD_R80_6:
    case CMD_R80_9: case CMD_R80_A:
    case CMD_R80_C: case CMD_R80_D:
        return HandleMemoryNextBlock;
    case CMD_R80_7:
        return HandleMemoryAreaSizes;
    case CMD_R80_0:
        return HandleHarmonicsMemorySetup;
    default:
        // Every command whose own handler is not built answers like a write.
        return HandleAcknowledgement;
    }
}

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

    // A record read refused with a code other than its chain's end: the
    // download stops there, and its ending names the code. A refusal that
    // came late lands in the read after it, so the first one is asked
    // again; the same code again for the same read is its own.
    if (const char* end = DownloadEndCodeOf(g_nCurrentCommand)) {
        const CString payload = ctx.Payload();
        if (IsInstrumentErrorCode(payload) && payload != end && payload != "E000") {
            if (s_refusedRead.command != g_nCurrentCommand || s_refusedRead.code != payload) {
                s_refusedRead = RefusedRead{g_nCurrentCommand, payload};
                NoteRequestRefused(g_nCurrentCommand, payload);
                RefuseAnswerOutOfStep("this record's answer yet", payload);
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
    }
    s_refusedRead = RefusedRead();

    // Any other code is no value of the read. A refusal that came late
    // lands in the read sent after it, and nothing tells whose it is: the
    // read waits on, and its time-out asks it again (or stops).
    {
        const CString payload = ctx.Payload();
        const CString text = g_nCurrentCommand >= 0 && g_nCurrentCommand < COMMAND_COUNT
                                 ? m_astrCommandText[g_nCurrentCommand]
                                 : CString();
        if (IsInstrumentErrorCode(payload) && payload != "E000" &&
            !ReadTakesErrorCode(g_nCurrentCommand, text, payload)) {
            NoteRequestRefused(g_nCurrentCommand, payload);
            RefuseAnswerOutOfStep("a value of this read", payload);
            return;
        }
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
