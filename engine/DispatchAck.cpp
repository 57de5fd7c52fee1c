// Acknowledgements of writes (and of the reads that answer like writes):
// queued job steps done or sent again, the local port following the
// instrument's new serial settings, the refusal box of the KDX 9200, the
// write steps of a download chain; and the lines of a tariff schedule.
#include "state/MainFrameState.h"
#include "engine/Dispatch.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "instrument/SharedText.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"

namespace {

constexpr UINT IDS_STEP_REFUSED = 60241;
constexpr int kBaudIndexCount = 10;
constexpr int kParityCount = 3;

// The step whose answer this is: the link advanced the position when it sent it.
int AnsweredQueueStep()
{
    const int i = g_nQueuePos - 1;
    return i >= 0 && i < COMMAND_QUEUE_SIZE ? g_anCommandQueue[i] : 0;
}

// A settings value that becomes an index of the port's tables stays inside them.
int ReadIndex(const char* section, const char* key, int defaultValue, int count)
{
    const int v = GetProfileInt(section, key, defaultValue);
    return v >= 0 && v < count ? v : defaultValue;
}

void RefuseStep(CMainFrameState& frame)
{
    const int i = g_nQueuePos - 1;
    const CString caption = i >= 0 && i < QUEUE_CAPTION_COUNT ? frame.m_astrQueueCaption[i] : CString();
    CString text = LoadLangString(IDS_STEP_REFUSED);
    InsertAtPlaceholder(text, caption);
    // The link stays quiet until the user closes the box.
    frame.m_bLinkPaused = TRUE;
    frame.ShowRefusedStepMessage(text);
}

// Whether the answer in hand is the one to the queued write of the
// instrument's serial settings: the step just sent is the request it
// answers, and that step sent "W80=". Jobs lend their steps any command
// slot (a time-band send puts its WD1 lines in slots 1 to 10), so the slot
// alone tells nothing of what was written.
bool AnswersSerialSettingsStep(const CMainFrameState& frame)
{
    const int step = AnsweredQueueStep();
    return g_nQueuePos > 0 && step > 0 && step < COMMAND_COUNT && g_nCurrentCommand == step &&
           frame.m_astrCommandText[step].Left(4) == "W80=";
}

void FollowInstrumentSerialSettings(CMainFrameState& frame)
{
    frame.m_nBaudIndex = ReadIndex("PROGR INSTR", "Baud", 5, kBaudIndexCount);
    frame.m_nParity = ReadIndex("PROGR INSTR", "Parity", 0, kParityCount);
    frame.SaveSerialSettings();
}

void NextDownloadStep(CMainFrameState& frame)
{
    switch (g_nNextCommand) {
    case CMD_W86_00:
        g_nNextCommand = frame.m_nResumeCommand;
        break;
    case CMD_W8B_00:
        g_nNextCommand = CMD_R53;
        break;
    case CMD_W87_00:
        frame.EndSpecialOperation();
        break;
    case CMD_W88_00:
        g_nNextCommand = CMD_R59;
        break;
    case CMD_W9D_00:
        g_nNextCommand = CMD_R57;
        break;
    case CMD_W9D_00_95:
        g_nNextCommand = CMD_R5B;
        break;
    default:
        break;
    }
    CInstrument& inst = *g_pInstrument;
    const BOOL dataTypeModel =
        inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300() || inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S();
    if (dataTypeModel && g_bMemoryDownloadActive)
        inst.ScheduleDataTypePoll(&g_nNextCommand);
}

} // namespace

AcknowledgementReading ReadAcknowledgement(const ReadInput& in)
{
    // The code is the first four characters; what follows is not read, and
    // every other text counts as not done. A read without a handler of its
    // own ignores any text; a write's answer is a code.
    const CString code = in.payload.Left(4);
    if (IsWriteCommand(in) && !IsWriteAnswerShape(in))
        return {ReadVerdict::NotTheRead, code};
    return {code == "E000" ? ReadVerdict::Taken : ReadVerdict::FallsBack, code};
}

ReadVerdict ReadScheduleLineAnswer(const ReadInput& in)
{
    if (!IsWriteAnswerShape(in))
        return ReadVerdict::NotTheRead;
    return in.payload.Left(4) == "E000" ? ReadVerdict::Taken : ReadVerdict::FallsBack;
}

ReadVerdict ReadUnexamined(const ReadInput& in)
{
    return IsWriteAnswerShape(in) ? ReadVerdict::Taken : ReadVerdict::NotTheRead;
}

AnswerEnd HandleAcknowledgement(CMainFrameState& frame, AnswerContext& ctx)
{
    if (!g_pInstrument)
        return AnswerEnd::Common;
    const AcknowledgementReading reading = ReadAcknowledgement(ReadInputOf(frame, ctx));
    const CString& code = reading.code;
    const BOOL done = reading.verdict == ReadVerdict::Taken;

    if (g_bQueuedJob && code == "E008" && g_pInstrument->IsKdx9200Rel301()) {
        RefuseStep(frame);
    } else if (g_bQueuedJob && done) {
        if (AnswersSerialSettingsStep(frame))
            FollowInstrumentSerialSettings(frame);
    } else if (g_bQueuedJob) {
        // A step answered before the first one went out is not ours.
        if (g_nQueuePos > 0 && !(AnsweredQueueStep() == CMD_W9C && code == "E001"))
            --g_nQueuePos;
    } else if (done && g_bMemoryDownloadActive) {
        NextDownloadStep(frame);
    } else if (done) {
        frame.EndOperation();
    }
    // Anything else: the command stays next and is sent again.
    return AnswerEnd::Common;
}

AnswerEnd HandleScheduleLine(CMainFrameState& frame, AnswerContext& ctx)
{
    const CString answer = ctx.Payload();
    if (ReadScheduleLineAnswer(ReadInputOf(frame, ctx)) != ReadVerdict::Taken) {
        // A refused line is not sent: stop, so the instrument is never left
        // with later lines on top of a missing one.
        const int failed = frame.m_nScheduleLine;
        frame.m_nScheduleFlag = 0;
        if (frame.m_pScheduleDlg) {
            frame.SetScheduleSendProgress(0);
            frame.ScheduleSendFailed(failed, answer);
        }
        g_nNextCommand = CMD_R3D;
        return AnswerEnd::Common;
    }
    ++frame.m_nScheduleLine;
    if (frame.m_pScheduleDlg)
        frame.SetScheduleSendProgress(frame.m_nScheduleLine);
    const int count = static_cast<int>(frame.m_astrScheduleB.size());
    if (frame.m_nScheduleLine >= 0 && frame.m_nScheduleLine < count) {
        // Command 300 stays next: the link sends this line at its next poll.
        frame.m_astrCommandText[CMD_SCHEDULE_LINE] = frame.m_astrScheduleB[static_cast<size_t>(frame.m_nScheduleLine)];
        return AnswerEnd::Common;
    }
    if (frame.m_pScheduleDlg)
        frame.SetScheduleSendProgress(0);
    frame.m_nScheduleFlag = 0;
    g_nNextCommand = CMD_R3D;
    return AnswerEnd::Common;
}
