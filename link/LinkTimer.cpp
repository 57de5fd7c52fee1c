#include "link/LinkTimer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <string>

#include "state/MainFrameState.h"
#include "state/DownloadEndNote.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/RequestRefusal.h"
#include "instrument/DownloadClass.h"
#include "instrument/DownloadTableEnd.h"
#include "instrument/SharedText.h"
#include "link/CaptureLog.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "link/modbus/ModbusFrame.h"
#include "link/SerialLink.h"
#include "link/net/TcpLink.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"

namespace {

constexpr UINT IDS_SEARCH_WAIT_LINE = 61253;
constexpr UINT IDS_SEARCH_SETTING_NONE = 60256; // + parity index
constexpr UINT IDS_REQUEST_REFUSED = 63994;
constexpr int kAlarmLine1 = 1079;
constexpr int kAlarmLine2 = 1078;
constexpr int kDownloadTimeoutTicks = 400;
constexpr int kTcpTimeoutTicks = 600;
constexpr int kMfwhTimeoutTicks = 10;
constexpr int kMfwhMinRetries = 40;
constexpr int kTcpLostTimeouts = 15;
// The transport setting is checked on the first receive tick after the link
// starts and every 50th after, across answers: each read looks at the
// settings file on disk, and answers come several times a second.
constexpr int kTransportCheckTicks = 50;
constexpr int kQueuedLinkLostGraceSeconds = 15;
constexpr int kTcpRateTicks = 50;
constexpr int kTickMs = kLinkTickMs;

bool g_bInStep = false;

// A write sent without waiting for its answer (the clock, the reset): its
// answer is still listened for a short while before the next request goes
// out, so that a refusal is shown, never taken as the next read's answer.
struct UnawaitedWrite {
    bool active = false;
    int ticks = 0;
    CString text;
};
UnawaitedWrite s_unawaited;

// A Modbus write whose answer did not come while it was listened for: the
// answer can still come during the next request (a Modbus answer tells
// which request it answers); its refusal is shown then.
struct LateWrite {
    CString request; // as sent; empty: none
    CString text;
    bool nextSent = false;
};
LateWrite s_lateWrite;

int QueueLength()
{
    int count = 0;
    while (count < COMMAND_QUEUE_SIZE && g_anCommandQueue[count] != 0)
        ++count;
    return count;
}

BOOL ReleaseHasSuffixMFWH()
{
    return g_pInstrument && !g_pInstrument->m_strRelease.IsEmpty() && g_pInstrument->HasReleaseSuffixMFWH();
}

void Build(int nCommand, BOOL bExpectAnswer)
{
    BuildRequestFrame(nCommand);
    g_bExpectAnswer = bExpectAnswer;
    g_nLinkState = LINK_SEND;
}

void BuildClockRequest(CMainFrameState* pFrame)
{
    const BOOL bKdx8400 = g_pInstrument && g_pInstrument->IsKdx8400();
    pFrame->m_astrCommandText[CMD_W89] = BuildClockCommandText(LinkNow() + CTimeSpan(2), bKdx8400);
    BuildRequestFrame(CMD_W89);
}

void SendQueuedStep(CMainFrameState* pFrame)
{
    const int count = QueueLength();
    if (g_nQueuePos >= 0 && g_nQueuePos < count) {
        if (pFrame->m_pProgressDlg) {
            const int percent = static_cast<int>((g_nQueuePos + 1) / static_cast<double>(count) * 100.0);
            pFrame->SetProgressDlgStep(pFrame->m_astrQueueCaption[g_nQueuePos], percent);
        }
        const int entry = g_anCommandQueue[g_nQueuePos];
        // A step with a text of its own goes out with it (and so do its retries).
        if (g_nQueuePos < QUEUE_CAPTION_COUNT && !pFrame->m_astrQueueText[g_nQueuePos].IsEmpty() && entry > 0
            && entry < COMMAND_COUNT)
            pFrame->m_astrCommandText[entry] = pFrame->m_astrQueueText[g_nQueuePos];
        if (!g_bSendClockNow) {
            BuildRequestFrame(entry);
        } else {
            BuildClockRequest(pFrame);
            g_bSendClockNow = FALSE;
        }
        g_bExpectAnswer = !(entry == CMD_W85 || entry == CMD_W8A || entry == CMD_W89);
        g_nLinkState = LINK_SEND;
        g_bAwaitingQueuedAnswer = TRUE;
        g_bLinkLostTimer = FALSE;
    } else if (g_nQueuePos == count) {
        // The read below replaces any the job cut short; the progress
        // dialog's close runs AbortQueue, which must not start a second.
        g_bReadSequenceCut = FALSE;
        if (pFrame->m_pProgressDlg)
            pFrame->CloseProgressDlg();
        g_bQueuedJob = FALSE;
        pFrame->FillCommandTable();
        if (g_pInstrument && g_pInstrument->IsSmallFam())
            pFrame->m_bPendingActive = TRUE;
        else
            pFrame->BuildReadSequence();
    }
    g_nQueuePos += 1;
    g_bSendNextQueued = FALSE;
}

void SendReadSequenceStep(CMainFrameState* pFrame)
{
    if (pFrame->m_anPendingCodes[0] == 0) {
        pFrame->m_bPendingActive = FALSE;
        return;
    }
    const int index = pFrame->m_nPendingIndex;
    g_nNextCommand = (index >= 0 && index < PENDING_CODE_COUNT) ? pFrame->m_anPendingCodes[index] : 0;
    pFrame->m_nPendingIndex += 1;
    if (g_nNextCommand == 0) {
        pFrame->m_bPendingActive = FALSE;
        pFrame->ChoosePollCommand();
    }
    Build(g_nNextCommand, TRUE);
}

void StepPrepare(CMainFrameState* pFrame)
{
    g_nReceiveTicks = 0;
    g_nTimeoutCount = 0;
    ForgetRequestRefusals();
    KeepFrameInProgress();
    ResetScanner();
    std::memset(g_pReceiveBuffer, 0, RECEIVE_BUFFER_SIZE);

    const BOOL operationWaiting = pFrame->m_nCurrentOperation != -1;
    if (pFrame->TakeRequestedCommand() != 0)
        return;
    const BOOL operationTaken = operationWaiting && pFrame->m_nCurrentOperation == -1;

    // Each source that applies builds over the one before: the last wins.
    if (!g_bQueuedJob && !g_bSearchLinkParams && !g_bSendClockNow && !pFrame->m_bPendingActive) {
        // A requested operation goes first; the one-shot waits for the next step.
        if (g_nOneShotCommand != 0 && !operationTaken && !g_bMemoryDownloadActive && !g_bIdentityReadChain) {
            g_nNextCommand = g_nOneShotCommand;
            g_nOneShotCommand = 0;
        }
        Build(g_nNextCommand, TRUE);
    }
    if (g_bSearchLinkParams)
        Build(CMD_R63_55, TRUE);
    if (g_bAwaitingQueuedAnswer && g_bQueuedJob)
        Build(CMD_R63_55, TRUE);
    if (g_bSendNextQueued && g_bQueuedJob) {
        // A read sequence still running from the last job would build over
        // this step, which would never go out; the job's end reads anyway.
        // Not every starter goes through StartQueuedJob.
        CutReadSequence(*pFrame);
        SendQueuedStep(pFrame);
    }
    if (pFrame->m_bPendingActive)
        SendReadSequenceStep(pFrame);
}

namespace {
// Another port or address is another line, with another instrument on it:
// what the copy rule learnt of the last one (its frames, the answers taken,
// its times) says nothing there. A new speed on the same port is the same
// line, and only its answer times are new. Before anything of the request
// (a frame in progress, the hold) is noted.
void NoteLineInUse(const CMainFrameState& frame)
{
    const CString line = frame.m_bSerialLink ? FormatC("serial %d", g_nOpenComPort)
                                             : FormatC("tcp %s:%d", frame.m_strTcpAddress.c_str(), frame.m_nTcpPort);
    const CString settings = frame.m_bSerialLink ? FormatC("%d %d", g_nOpenBaudIndex, g_nOpenParity) : CString();
    if (!g_strLineInUse.IsEmpty() && line != g_strLineInUse)
        ForgetTakenAnswer();
    else if (line != g_strLineInUse || settings != g_strLineSettings)
        ForgetAnswerTimes();
    g_strLineInUse = line;
    g_strLineSettings = settings;
}
} // namespace

void StepSend(CMainFrameState* pFrame)
{
    // A Modbus request the instrument has no register for was not built:
    // dropped like an answer that converts to nothing.
    if (pFrame->m_bModbus && g_nSendLength <= 0) {
        g_nLinkState = LINK_PREPARE;
        return;
    }
    EnsureLinkOpen();
    NoteLineInUse(*pFrame);
    g_nReceiveTicks = 0;
    KeepFrameInProgress();
    ResetScanner();
    // A copy held for the request before is no answer to this one.
    ForgetHeldCopy();
    // A late write answer is looked for during one request after the write.
    if (s_lateWrite.nextSent)
        s_lateWrite = LateWrite();
    else if (!s_lateWrite.request.IsEmpty())
        s_lateWrite.nextSent = true;
    const BOOL written = WriteLink(g_pSendBuffer, &g_nSendLength);
    if (written)
        NoteRequestSent(SentRequest());
    g_nLinkState = g_bExpectAnswer ? LINK_RECEIVE : LINK_PREPARE;
    const CString text = (g_nCurrentCommand >= 0 && g_nCurrentCommand < COMMAND_COUNT)
        ? pFrame->m_astrCommandText[g_nCurrentCommand] : CString();
    if (written && !g_bExpectAnswer && text.Left(1) == "W") {
        s_unawaited = UnawaitedWrite{true, 0, text};
        s_lateWrite = LateWrite();
        g_nLinkState = LINK_RECEIVE;
    }
    if (!written && g_nLinkState == LINK_PREPARE)
        LinkSleepMs(1000);
    bool resume = written && g_nLinkState == LINK_RECEIVE && !pFrame->m_bModbus;
    if (pFrame->m_bSerialLink) {
        const int r = FollowSerialSettingsWrite();
        if (r != -1) {
            g_nLinkState = r;
            resume = false;
        }
    }
    ResumeFrameInProgress(resume);
}

void SearchNextSerialSetting(CMainFrameState* pFrame)
{
    int baud = pFrame->m_nBaudIndex;
    int parity = pFrame->m_nParity;
    if (parity == 0 || parity == 1) {
        parity += 1;
    } else {
        baud -= 1;
        parity = 0;
    }
    if (baud >= 0) {
        pFrame->OpenSerialPort(baud, parity, g_nOpenComPort);
        if (pFrame->m_pAlarmWnd) {
            pFrame->SetAlarmWndText(kAlarmLine1, LoadLangString(IDS_SEARCH_WAIT_LINE));
            pFrame->SetAlarmWndText(kAlarmLine2,
                FormatLangIntegers(LoadLangString(IDS_SEARCH_SETTING_NONE + static_cast<UINT>(parity)), {BaudIndexToRate(baud), 8}));
        }
        pFrame->m_nBaudIndex = baud;
        pFrame->m_nParity = parity;
        pFrame->SaveSerialSettings();
        g_nLinkState = LINK_SEND;
    } else {
        pFrame->OnLinkLost();
        pFrame->m_nBaudIndex = GetProfileInt("COM", "SaveBaud", 5);
        pFrame->m_nParity = GetProfileInt("COM", "SaveParity", 0);
        pFrame->SaveSerialSettings();
        g_nLinkState = LINK_PREPARE;
    }
    g_nTimeoutCount = 0;
}

// The step that asks for a download block again after one that failed its
// check byte or was cut short, where sending the step itself again would
// give the next block; -1 for any other step (it is sent again).
int FollowingDownloadStep(int command)
{
    if (!g_bMemoryDownloadActive)
        return -1;
    const int again = BlockAskedAgainBy(g_pInstrument, command);
    return again != command ? again : -1;
}

// The record read that follows a download's acknowledgement, or -1. The
// archive's acknowledgement (W88) is not among them: its read gives the next
// stretch, so reading it again after a lost acknowledgement loses a day.
int RecordReadAfterAcknowledgement(const CMainFrameState* pFrame, int ack)
{
    switch (ack) {
    case CMD_W86_00: return pFrame->m_nResumeCommand;
    case CMD_W8B_00: return CMD_R53;
    case CMD_W9D_00: return CMD_R57;
    case CMD_W9D_00_95: return CMD_R5B;
    default: return -1;
    }
}

// An acknowledgement answered damaged or not at all may have landed: sent
// again it would skip a record, so the record is read again. False when the
// command is no download acknowledgement.
bool ReadRecordAgainAfterAcknowledgement(CMainFrameState* pFrame, int ack)
{
    const int read = g_bMemoryDownloadActive ? RecordReadAfterAcknowledgement(pFrame, ack) : -1;
    if (read < 0)
        return false;
    NoteLostAcknowledgement(ack);
    g_nNextCommand = read;
    g_nLinkState = LINK_PREPARE;
    return true;
}

// A block of samples (R5B) that came damaged or cut short, or not at all:
// sent again, the read would acknowledge the block the line lost, and the
// instrument would go on with the next; the single-record read gives the
// block again from its first record. The record taken last coming again
// means the instrument never had the block read (it refused it, or the
// request was lost): the block read goes again, nothing stored twice.
bool ReadSampleBlockAgain(int command)
{
    if (!g_bMemoryDownloadActive || command != CMD_R5B)
        return false;
    NoteLostAcknowledgement(CMD_R5B);
    g_nNextCommand = CMD_R57_57;
    g_nLinkState = LINK_PREPARE;
    return true;
}

// The block step's resend goes out instead of the step itself.
void AskDamagedBlockAgain(CMainFrameState* pFrame, int command)
{
    pFrame->m_nResumeCommand = FollowingDownloadStep(command);
    pFrame->EndOperation();
    g_nLinkState = LINK_PREPARE;
}

// The instrument answered every send of the request, each time with a code
// the read cannot take: it refuses the request. The user is told which, and
// with what code, once; the link answers, so it is not lost. A download step
// stops its download, which says so.
void EndRefusedRequest(CMainFrameState* pFrame)
{
    const int command = g_nCurrentCommand;
    const CString code = g_requestRefusal.code;
    const CString text = command >= 0 && command < COMMAND_COUNT ? pFrame->m_astrCommandText[command] : CString();
    AppendCaptureLog(" Refused at every send: " + text + " " + code + "\n");
    g_nLinkState = LINK_PREPARE;
    g_nTimeoutCount = 0;
    if (g_bMemoryDownloadActive && IsRamDownloadStep(command)) {
        EndUnansweredDownloadStep(*pFrame);
        g_downloadEnd.code = code;
        g_downloadEnd.refused = TRUE;
        return;
    }
    if (g_bMemoryDownloadActive && IsMemoryAreaDownloadStep(command)) {
        EndUnansweredAreaDownloadStep(*pFrame, code);
        return;
    }
    // The window that waits for the answer waits no more.
    if (pFrame->m_pAlarmWnd)
        pFrame->CloseAlarmWnd();
    if (TellRefusalOnce(command, code))
        pFrame->ShowLinkError(FillPlaceholders(LoadLangString(IDS_REQUEST_REFUSED), {text, code}));
    pFrame->EndOperation();
}

// Each archive read and each energy block read after the first gives the
// next stretch of one stream: a stretch that came damaged or cut short
// cannot be asked for again, so the download stops there and says so: in
// words of its own when a frame failed its check or was cut off, for it
// did answer, and as refused, with its code, when all that came was a code
// the read could not take. False for any other step, or when nothing came
// (the request itself may not have reached the instrument).
bool StopAfterLostArchiveStretch(CMainFrameState* pFrame, int command, bool bytesCame, bool damaged, bool refused)
{
    if (!g_bMemoryDownloadActive || (command != CMD_R59 && command != CMD_R52_001) || !bytesCame)
        return false;
    if (refused && !damaged) {
        EndRefusedRequest(pFrame);
        return true;
    }
    EndUnansweredDownloadStep(*pFrame);
    g_downloadEnd.damaged = damaged ? TRUE : FALSE;
    g_nLinkState = LINK_PREPARE;
    g_nTimeoutCount = 0;
    return true;
}

void HandleTimeout(CMainFrameState* pFrame)
{
    const bool bytesCame = BytesCameForRequest();
    // A frame begun and never ended, now or before a later frame's start
    // byte: the answer came, cut short.
    const bool cut = (g_nFrameScanState != SCAN_WAIT_STX && CopyRule().frameStartTick >= 0) || CopyRule().frameCut;
    NoteTimeOut();
    // Its bytes stopped for a whole time-out: no frame on its way, none to
    // go on after the request is sent again.
    g_nFrameScanState = SCAN_WAIT_STX;
    g_nReceiveTicks = 0;
    g_nTimeoutCount += 1;
    const bool refused = EverySendRefused(g_nCurrentCommand, g_nTimeoutCount);
    AppendCaptureLog(CString(g_pSendBuffer, static_cast<int>(strnlen(g_pSendBuffer, SEND_BUFFER_SIZE))) + "\n");

    int retries = pFrame->m_nUserRetry;
    if (ReleaseHasSuffixMFWH())
        retries = std::max(retries, kMfwhMinRetries);

    if (pFrame->m_bSerialLink) {
        if (g_nTimeoutCount < retries && g_bMemoryDownloadActive &&
            FollowingDownloadStep(g_nCurrentCommand) >= 0) {
            // A block cut short is a damaged block: the same block is asked
            // for again, not the next one.
            AskDamagedBlockAgain(pFrame, g_nCurrentCommand);
        } else if (g_nTimeoutCount < retries && ReadRecordAgainAfterAcknowledgement(pFrame, g_nCurrentCommand)) {
        } else if (g_nTimeoutCount < retries && ReadSampleBlockAgain(g_nCurrentCommand)) {
        } else if (StopAfterLostArchiveStretch(pFrame, g_nCurrentCommand, bytesCame, cut, refused)) {
        } else if (g_nTimeoutCount < retries) {
            g_nLinkState = LINK_SEND;
        } else if (g_bSearchLinkParams) {
            SearchNextSerialSetting(pFrame);
        } else if (refused) {
            EndRefusedRequest(pFrame);
        } else if (g_bMemoryDownloadActive && IsRamDownloadStep(g_nCurrentCommand)) {
            EndUnansweredDownloadStep(*pFrame);
            g_nLinkState = LINK_PREPARE;
            g_nTimeoutCount = 0;
        } else if (g_bMemoryDownloadActive && IsMemoryAreaDownloadStep(g_nCurrentCommand)) {
            EndUnansweredAreaDownloadStep(*pFrame);
            g_nLinkState = LINK_PREPARE;
            g_nTimeoutCount = 0;
        } else {
            if (!g_bAwaitingQueuedAnswer) {
                pFrame->OnLinkLost();
            } else if (!g_bLinkLostTimer) {
                // A queued step is outstanding: the link gets a grace period.
                g_timeLinkLost = LinkNow();
                g_bLinkLostTimer = TRUE;
            } else if ((LinkNow() - g_timeLinkLost).GetTotalSeconds() >= kQueuedLinkLostGraceSeconds) {
                pFrame->OnLinkLost();
                g_bLinkLostTimer = FALSE;
            }
            g_nLinkState = LINK_PREPARE;
            g_nTimeoutCount = 0;
        }
        return;
    }

    if (g_bSearchLinkParams && pFrame->m_pAlarmWnd)
        pFrame->StepAlarmAnimation();
    if (g_nTimeoutCount >= retries) {
        if (g_bSearchLinkParams) {
            if (NetConverterSearchNextSetting(pFrame->m_pNetConverter, &pFrame->m_nBaudIndex, &pFrame->m_nParity) > 0) {
                if (pFrame->m_pAlarmWnd)
                    pFrame->SetAlarmWndText(kAlarmLine2, pFrame->m_strTcpAddress + ", " +
                        BaudIndexToText(pFrame->m_nBaudIndex) + ", " + ParityIndexToFrameText(pFrame->m_nParity));
                g_nTimeoutCount = 0;
            } else {
                if (pFrame->m_pAlarmWnd)
                    pFrame->CloseAlarmWnd();
                g_bSearchLinkParams = FALSE;
            }
        } else if (refused) {
            EndRefusedRequest(pFrame);
            return;
        }
        pFrame->CloseTcpLink(0);
        if (!g_bSearchLinkParams && g_bMemoryDownloadActive && IsMemoryAreaDownloadStep(g_nCurrentCommand)) {
            EndUnansweredAreaDownloadStep(*pFrame);
            g_nLinkState = LINK_PREPARE;
            g_nTimeoutCount = 0;
            return;
        }
        if (!g_bSearchLinkParams && g_bMemoryDownloadActive && IsRamDownloadStep(g_nCurrentCommand)) {
            // The connection is made again for the polling that follows.
            EndUnansweredDownloadStep(*pFrame);
            g_nLinkState = LINK_PREPARE;
            g_nTimeoutCount = 0;
            return;
        }
    }
    if (g_bMemoryDownloadActive && FollowingDownloadStep(g_nCurrentCommand) >= 0)
        AskDamagedBlockAgain(pFrame, g_nCurrentCommand);
    else if (!ReadSampleBlockAgain(g_nCurrentCommand))
        g_nLinkState = LINK_SEND;
    if (g_nTimeoutCount >= kTcpLostTimeouts)
        pFrame->OnLinkLost();
}

// Ticks a read of the line took beyond its own tick: a Modbus read on a
// serial line waits for the line to settle, far longer than one tick.
int ExtraTicksOfRead(CMainFrameState* pFrame, std::chrono::steady_clock::time_point startedAt, long long sleptBefore)
{
    if (!(pFrame->m_bModbus && pFrame->m_bSerialLink))
        return 0;
    const long long wall = std::chrono::duration_cast<std::chrono::milliseconds>(
        g_pfnLinkSteadyNow() - startedAt).count();
    const long long waited = std::max(wall, g_nLinkSleptMs - sleptBefore);
    return waited > kTickMs ? static_cast<int>(std::min<long long>(waited / kTickMs - 1, 100000)) : 0;
}

// The native frame of a Modbus answer frame (ASCII with its ":").
CString NativeOfModbusFrame(const CMainFrameState* pFrame, const char* bytes, int length)
{
    // ASCII: the ":" is dropped; RTU: all bytes received.
    return pFrame->m_bAsciiModbus ? ModbusAnswerToNative(bytes + 1, length - 1, TRUE)
                                  : ModbusAnswerToNative(bytes, length, FALSE);
}

// The frame among the received bytes that answers the write in flight: the
// first that is no copy of another request's answer, else the first copy
// (*copy set), else empty. Native frames by their check byte, Modbus frames
// by their address and function.
CString WriteAnswerFrame(CMainFrameState* pFrame, bool* copy)
{
    const CString sent = SentRequest();
    const char* bytes = g_pReceiveBuffer;
    const int length = g_nReceiveLength;
    CString firstCopy;
    auto consider = [&](const CString& frame) {
        // A two-wire line gives the request back first (or one before it): no answer of it.
        if (IsEchoOfRequest(frame))
            return false;
        if (!IsCopyOfTakenAnswer(sent, frame))
            return true;
        if (firstCopy.IsEmpty())
            firstCopy = frame;
        return false;
    };
    if (pFrame->m_bModbus) {
        const BOOL ascii = pFrame->m_bAsciiModbus;
        for (const ModbusFrameSpan& span : ModbusScanFrames(bytes, length, g_pSendBuffer, g_nSendLength, ascii).frames) {
            const CString frame(std::string(bytes + span.offset, static_cast<size_t>(span.length)));
            if (ModbusAnswerFitsRequest(bytes + span.offset, span.length, g_pSendBuffer, g_nSendLength, ascii) &&
                consider(frame)) {
                *copy = false;
                return frame;
            }
        }
    } else {
        // Found as the scanner finds them: each from the last STX before its ETX.
        const CString received(std::string(bytes, static_cast<size_t>(std::max(length, 0))));
        for (int from = 0; from < length;) {
            int stx = -1;
            int etx = -1;
            if (!FindFrameSpan(received.Mid(from), &stx, &etx) || from + etx + 1 >= length)
                break;
            stx += from;
            etx += from;
            const CString frame = received.Mid(stx, etx + 2 - stx);
            // One begun before the write went out is none of its answer.
            if (FrameCheckByte(bytes + stx, etx + 1 - stx) == static_cast<BYTE>(bytes[etx + 1]) &&
                !IsFrameBegunBeforeRequest(stx) && consider(frame)) {
                *copy = false;
                return frame;
            }
            from = etx + 2;
        }
    }
    *copy = !firstCopy.IsEmpty();
    return firstCopy;
}

// The refusal a write's answer text carries: an instrument's error code
// other than "E000", or a Modbus exception; empty for anything else.
CString WriteRefusalOf(const CString& native)
{
    if (native.GetLength() < 3)
        return CString();
    const CString code = native.Mid(1, native.GetLength() - 3);
    if (IsModbusRefusalText(code))
        return code;
    const bool error = code.GetLength() == 4 && code[0] == 'E' && code != "E000" &&
                       std::isdigit(static_cast<unsigned char>(code[1])) &&
                       std::isdigit(static_cast<unsigned char>(code[2])) &&
                       std::isdigit(static_cast<unsigned char>(code[3]));
    return error ? code : CString();
}

// The answer of a write sent without waiting, on time or late, native or
// Modbus (as received): it is that write's answer (no read takes it), and a
// refusal in it is shown.
void TakeUnawaitedWriteAnswer(CMainFrameState* pFrame, const CString& request, const CString& text, const CString& frame,
                              bool copy)
{
    const CString native = pFrame->m_bModbus ? NativeOfModbusFrame(pFrame, frame.c_str(), frame.GetLength()) : frame;
    if (g_bCaptureOn && !native.IsEmpty())
        FormatAnswerForCapture(native);
    if (!copy)
        NoteTakenAnswer(request, frame, -1);
    const CString code = WriteRefusalOf(native);
    if (!code.IsEmpty())
        pFrame->ShowLinkError(FormatC("The instrument refused \"%s\": %s", text.c_str(), code.c_str()));
}

// A Modbus frame that answers the write sent before this request (see
// LateWrite): taken as that write's answer.
bool TakeLateWriteAnswer(CMainFrameState* pFrame, const CString& frame)
{
    const CString request = s_lateWrite.request;
    if (request.IsEmpty() ||
        !ModbusAnswerFitsRequest(frame.c_str(), frame.GetLength(), request.c_str(), request.GetLength(), pFrame->m_bAsciiModbus))
        return false;
    const CString text = s_lateWrite.text;
    s_lateWrite = LateWrite();
    TakeUnawaitedWriteAnswer(pFrame, request, text, frame, IsCopyOfTakenAnswer(request, frame));
    return true;
}

// The ticks a request waits for its answer on the link as it is now.
int AnswerLimitTicks(const CMainFrameState* pFrame)
{
    int limit = AnswerTimeoutTicks(pFrame->m_nBaudIndex);
    if (g_bMemoryDownloadActive)
        limit = kDownloadTimeoutTicks;
    if (g_bSearchLinkParams)
        limit = kSearchTimeoutTicks;
    if (!pFrame->m_bSerialLink)
        limit = kTcpTimeoutTicks;
    if (ReleaseHasSuffixMFWH())
        limit = kMfwhTimeoutTicks;
    return limit;
}

// Listens for the answer of a write sent without waiting: a refusal is
// shown; whatever comes (or nothing, within the hold) the link goes on. A
// copy of another request's answer is taken only when nothing else came.
// Natively, when nothing came, the answer may still come before the write's
// time-out, during the next requests (see NoteUnansweredWrite).
void ListenForUnawaitedWrite(CMainFrameState* pFrame)
{
    const int room = RECEIVE_BUFFER_SIZE - 1 - g_nReceiveLength;
    int n = 0;
    const auto startedAt = g_pfnLinkSteadyNow();
    const long long sleptBefore = g_nLinkSleptMs;
    if (room > 0)
        ReadLink(g_pReceiveBuffer + g_nReceiveLength, &n, room);
    if (n > 0)
        g_nReceiveLength += n;
    s_unawaited.ticks += 1 + ExtraTicksOfRead(pFrame, startedAt, sleptBefore);
    bool copy = false;
    const CString frame = WriteAnswerFrame(pFrame, &copy);
    if ((frame.IsEmpty() || copy) && s_unawaited.ticks < CopyHoldTicks())
        return;
    const CString text = s_unawaited.text;
    const CString request = SentRequest();
    const int listened = s_unawaited.ticks;
    s_unawaited = UnawaitedWrite();
    NoteFramesOfUnawaitedWrite(frame);
    std::memset(g_pReceiveBuffer, 0, RECEIVE_BUFFER_SIZE);
    ResetScanner();
    g_nLinkState = LINK_PREPARE;
    if (!frame.IsEmpty())
        TakeUnawaitedWriteAnswer(pFrame, request, text, frame, copy);
    else if (pFrame->m_bModbus)
        s_lateWrite = LateWrite{request, text, false};
    else
        NoteUnansweredWrite(AnswerLimitTicks(pFrame) - listened);
}

enum class ModbusSplit { Convert, Wait };

// Frames in the received bytes that answer another request (a repeated or
// late packet) are dropped and logged. Of frames that answer this one, the
// first that is no copy of another request's answer is kept; a copy alone
// is held (see the copy rule), and the wait goes on. What remains is
// converted as before; when nothing remains, the wait goes on.
ModbusSplit SplitModbusAnswer(CMainFrameState* pFrame)
{
    const BOOL ascii = pFrame->m_bAsciiModbus;
    const int length = g_nReceiveLength;
    const CString sent = SentRequest();
    int kept = -1;
    int keptLength = 0;
    bool keptIsCopy = false;
    int keptAge = -1;
    CopyEchoes keptEchoes;
    const CString request = (g_nCurrentCommand >= 0 && g_nCurrentCommand < COMMAND_COUNT)
        ? pFrame->m_astrCommandText[g_nCurrentCommand] : CString();
    auto drop = [&](const CString& frame) { LogDroppedFrame(request, ModbusFrameForCapture(frame.c_str(), frame.GetLength(), ascii)); };
    auto bytesAt = [](int at, int n) { return CString(std::string(g_pReceiveBuffer + at, static_cast<size_t>(n))); };
    // Stray bytes, damaged frames and the request's echo are no answer: the
    // wait goes on, and a read that gets no answer is asked again.
    const ModbusFrameScan scan = ModbusScanFrames(g_pReceiveBuffer, length, g_pSendBuffer, g_nSendLength, ascii);
    if (scan.cutAnswer)
        NoteModbusAnswerCut();
    NoteModbusAnswerOnItsWay(scan.tailIsAnswer);
    for (const ModbusFrameSpan& span : scan.frames) {
        const int offset = span.offset;
        const int n = span.length;
        NoteFrameArrived();
        const CString frame = bytesAt(offset, n);
        const int age = CopyAge(sent, frame);
        const bool copy = age >= 0;
        const CopyEchoes echoes = copy ? EchoesOfCopy(frame) : CopyEchoes();
        // Every copy teaches the echo delay, fitting or not.
        const bool lineEcho = copy && IsLearnedEcho(frame);
        if (!ModbusAnswerFitsRequest(g_pReceiveBuffer + offset, n, g_pSendBuffer, g_nSendLength, ascii)) {
            if (!TakeLateWriteAnswer(pFrame, frame))
                drop(frame);
        } else {
            // No copy beats a copy; of two copies, see IsBetterCopy.
            if (copy && (lineEcho || IsCopyNeverTaken(g_nCurrentCommand, sent, frame))) {
                drop(frame); // a record or block this chain had already
            } else if (kept < 0 ||
                       (keptIsCopy && (!copy || IsBetterCopy(CopyCandidate{frame, age, 0, 0, echoes.count},
                                                                CopyCandidate{bytesAt(kept, keptLength), keptAge, 0, 0,
                                                                              keptEchoes.count})))) {
                if (kept >= 0)
                    drop(bytesAt(kept, keptLength));
                kept = offset;
                keptLength = n;
                keptIsCopy = copy;
                keptAge = age;
                keptEchoes = echoes;
            } else {
                drop(frame);
            }
        }
        NoteArrival(frame);
    }
    CString chosen = kept >= 0 ? bytesAt(kept, keptLength) : CString();
    if (kept >= 0 && !keptIsCopy && HasHeldCopy())
        drop(TakeHeldCopy());
    if (kept >= 0 && keptIsCopy) {
        for (const CString& dropped : HoldCopy(chosen, keptAge, false, keptEchoes))
            drop(dropped);
        chosen.Empty();
    }
    // Keep the answer, or else what may still grow into one, at the buffer's start.
    const CString rest = !chosen.IsEmpty() ? chosen
        : scan.waitFrom >= 0 ? CString(std::string(g_pReceiveBuffer + scan.waitFrom, static_cast<size_t>(length - scan.waitFrom)))
                             : CString();
    std::memcpy(g_pReceiveBuffer, rest.c_str(), static_cast<size_t>(rest.GetLength()));
    std::memset(g_pReceiveBuffer + rest.GetLength(), 0, static_cast<size_t>(RECEIVE_BUFFER_SIZE - rest.GetLength()));
    ResetScanner();
    g_nReceiveLength = rest.GetLength();
    ChooseModbusFrame(chosen, false);
    return chosen.IsEmpty() ? ModbusSplit::Wait : ModbusSplit::Convert;
}

// Converts the Modbus answer at the buffer's start to the native text and
// scans it. FALSE when it converts to nothing (the link prepares anew).
bool ConvertModbusAnswer(CMainFrameState* pFrame, int* count)
{
    const CString native = NativeOfModbusFrame(pFrame, g_pReceiveBuffer, g_nReceiveLength);
    if (native.IsEmpty()) {
        g_nLinkState = LINK_PREPARE;
        return false;
    }
    const int length = std::min(native.GetLength(), RECEIVE_BUFFER_SIZE - 1);
    std::memcpy(g_pReceiveBuffer, native.c_str(), static_cast<size_t>(length));
    g_pReceiveBuffer[length] = '\0';
    g_nReceiveLength = std::min(g_nScanStart + length, RECEIVE_BUFFER_SIZE - 1);
    *count = length;
    return true;
}

// The held copy's hold has passed: it is the answer.
void TakeHeldCopyNow(CMainFrameState* pFrame)
{
    if (!pFrame->m_bModbus) {
        TakeHeldNativeCopy();
        return;
    }
    const CString frame = TakeHeldCopy();
    ResetScanner();
    std::memset(g_pReceiveBuffer, 0, RECEIVE_BUFFER_SIZE);
    const int n = std::min(frame.GetLength(), RECEIVE_BUFFER_SIZE - 1);
    std::memcpy(g_pReceiveBuffer, frame.c_str(), static_cast<size_t>(n));
    g_nReceiveLength = n;
    ChooseModbusFrame(frame, true);
    const int ticks = g_nReceiveTicks;
    int count = 0;
    if (!ConvertModbusAnswer(pFrame, &count))
        return;
    NoteModbusScan(ScanAnswerBytes(count), ticks);
}

void StepReceive(CMainFrameState* pFrame)
{
    if (s_unawaited.active) {
        ListenForUnawaitedWrite(pFrame);
        return;
    }
    g_nReceiveTicks += 1;
    TicksSinceRequest() += 1;

    const int limit = AnswerLimitTicks(pFrame);
    if (!pFrame->m_bSerialLink) {
        if (++g_nTcpStatusTicks >= kTcpRateTicks) {
            g_nTcpStatusTicks = 0;
            pFrame->ShowTransferRate();
        }
        EnsureLinkOpen();
    } else {
        const bool check = g_nTransportCheckTicks == 0;
        g_nTransportCheckTicks = (g_nTransportCheckTicks + 1) % kTransportCheckTicks;
        if (check && GetProfileInt("COM", "SERIAL", 1) != 1) {
            WriteProfileInt("TCPIP", "TCP_ENSETT", 0);
            WriteProfileInt("COM", "SERIAL", 1);
        }
    }

    // What came since may show the held copy to be the line's echo.
    const CString displaced = RejudgeHeldCopy();
    if (!displaced.IsEmpty() && g_nCurrentCommand >= 0 && g_nCurrentCommand < COMMAND_COUNT)
        LogDroppedFrame(pFrame->m_astrCommandText[g_nCurrentCommand],
                        pFrame->m_bModbus ? ModbusFrameForCapture(displaced.c_str(), displaced.GetLength(),
                                                                  pFrame->m_bAsciiModbus)
                                          : displaced);
    if (IsHeldCopyDue(limit)) {
        TakeHeldCopyNow(pFrame);
        return;
    }
    if (g_nReceiveTicks >= limit) {
        HandleTimeout(pFrame);
        return;
    }

    if (!pFrame->m_bModbus && g_nReceiveLength > RECEIVE_BUFFER_SIZE / 2)
        DropScannedBytes();
    // One byte stays free, so the received text always ends in a NUL.
    const int room = RECEIVE_BUFFER_SIZE - 1 - g_nReceiveLength;
    int n = 0;
    const auto startedAt = g_pfnLinkSteadyNow();
    const long long sleptBefore = g_nLinkSleptMs;
    ReadLink(g_pReceiveBuffer + g_nReceiveLength, &n, room);
    if (n <= 0 && pFrame->m_bModbus && pFrame->m_bSerialLink) {
        // Count the time the read took, or an unanswered request would wait
        // minutes instead of seconds before it is sent again; the copy rule's
        // hold is that time too.
        const int extra = ExtraTicksOfRead(pFrame, startedAt, sleptBefore);
        g_nReceiveTicks += extra;
        TicksSinceRequest() += extra;
        if (g_nReceiveTicks >= limit) {
            // A copy held is taken before the time-out sends the request again.
            if (IsHeldCopyDue(limit))
                TakeHeldCopyNow(pFrame);
            else
                HandleTimeout(pFrame);
            return;
        }
    }
    if (n <= 0) {
        if (pFrame->m_bModbus && g_bQueuedJob) {
            // The line has settled: a copy held is all that came (unless an
            // answer came cut short beside it: the time-out asks again).
            if (HasHeldCopy()) {
                if (!IsHeldCopyWaitingOutCutAnswer())
                    TakeHeldCopyNow(pFrame);
                return;
            }
            g_nLinkState = LINK_PREPARE;
        }
        return;
    }
    g_nScanStart = g_nReceiveLength;
    g_nReceiveLength += n;

    int count = n;
    const int answerTicks = TicksSinceRequest();
    if (pFrame->m_bModbus) {
        if (SplitModbusAnswer(pFrame) == ModbusSplit::Wait)
            return;
        if (!ConvertModbusAnswer(pFrame, &count))
            return;
    }

    const FrameScanResult scan = ScanAnswerBytes(count);
    if (pFrame->m_bModbus)
        NoteModbusScan(scan, answerTicks);
    if (scan == FRAME_SCAN_REFUSED && pFrame->m_bModbus) {
        // A Modbus answer is converted from the start of the buffer: the
        // refused one goes, and the next read starts afresh.
        std::memset(g_pReceiveBuffer, 0, RECEIVE_BUFFER_SIZE);
        ResetScanner();
    }
    if (scan != FRAME_SCAN_BAD_CHECK)
        return;
    if (ReadRecordAgainAfterAcknowledgement(pFrame, g_nCurrentCommand))
        return;
    if (ReadSampleBlockAgain(g_nCurrentCommand))
        return;
    if (StopAfterLostArchiveStretch(pFrame, g_nCurrentCommand, true, true, false))
        return;
    if (FollowingDownloadStep(pFrame->m_nResumeCommand) < 0) {
        g_nLinkState = LINK_SEND;
        return;
    }
    AskDamagedBlockAgain(pFrame, pFrame->m_nResumeCommand);
}

struct StepGuard {
    StepGuard() { g_bInStep = true; }
    ~StepGuard() { g_bInStep = false; }
};

} // namespace

int AnswerTimeoutTicks(int baudIndex)
{
    if (baudIndex < 0 || baudIndex > 9)
        baudIndex = 5;
    const int ticks = 3000000 / BaudIndexToRate(baudIndex);
    return ticks > 600 ? 400 : ticks;
}

CString BuildClockCommandText(const CTime& t, BOOL bKdx8400)
{
    int weekday = t.GetDayOfWeek() - 1; // Sunday 0 .. Saturday 6
    if (bKdx8400)
        weekday = weekday == 0 ? 6 : weekday - 1;
    else if (weekday == 0)
        weekday = 7;
    return "W89=" + t.Format("%y%m%d%H%M%S") + FormatC("%d", weekday);
}

BOOL IsLinkStepRunning() { return g_bInStep; }

void LinkTimerProc()
{
    if (g_bInStep)
        return;
    CMainFrameState* pFrame = GetMainFrame();
    if (!pFrame || !g_pSendBuffer || !g_pReceiveBuffer)
        return;
    StepGuard guard;

    if (!pFrame->m_bSerialLink && g_hComPort)
        CloseComPort(&g_hComPort);
    NoteDownloadRunning(g_bMemoryDownloadActive);
    CountLinkTick();
    if (pFrame->m_bLinkPaused)
        return;
    switch (g_nLinkState) {
    case LINK_PREPARE:
        StepPrepare(pFrame);
        break;
    case LINK_SEND:
        StepSend(pFrame);
        break;
    case LINK_RECEIVE:
        StepReceive(pFrame);
        break;
    default:
        g_nLinkState = LINK_PREPARE;
        break;
    }
}

int CMainFrameState::TakeRequestedCommand()
{
    if (m_bPendingActive || g_bIdentityReadChain || m_nCurrentOperation == -1)
        return 0;
    if (m_nCurrentOperation == 0) {
        g_nNextCommand = CMD_R70_88;
    } else if (m_nCurrentOperation == CMD_RD9_299) {
        m_astrCommandText[CMD_RD9_299] = "RD9";
        g_nNextCommand = CMD_RD9_299;
    } else {
        g_nNextCommand = m_nCurrentOperation;
    }
    m_nCurrentOperation = -1;
    return 0;
}
