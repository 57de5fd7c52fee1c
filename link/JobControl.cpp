// Job control: the queued job, the hand-back to polling, the end of a
// memory download or a connection search, and the read sequence that
// follows a job or an identification.
#include <initializer_list>
#include <vector>

#include "state/MainFrameState.h"
#include "state/DownloadEndNote.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "instrument/DownloadClass.h"
#include "instrument/Release.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "link/net/NetConverter.h"
#include "link/net/SocketEx.h"
#include "link/net/TcpLink.h"

namespace {

// The instrument's error code ("E007") that an answer frame holds, or empty.
CString AnswerErrorCode(const CString& frame)
{
    int stx = -1;
    int etx = -1;
    FindFrameSpan(frame, &stx, &etx);
    const CString code = stx < 0 ? CString() : frame.Mid(stx + 1, 4);
    if (code.GetLength() != 4 || code[0] != 'E')
        return CString();
    for (int i = 1; i < 4; ++i)
        if (code[i] < '0' || code[i] > '9')
            return CString();
    return code;
}

} // namespace

void CMainFrameState::PrepareCommandQueue()
{
    for (int& entry : g_anCommandQueue)
        entry = 0;
    for (CString& caption : m_astrQueueCaption)
        caption.Empty();
    for (CString& text : m_astrQueueText)
        text.Empty();
    // Parameters an earlier job left in the command texts are gone.
    FillCommandTable();
    g_bQueuedJob = TRUE;
}

BOOL CMainFrameState::SetQueuedCommands(const std::vector<int>& commands)
{
    bool valid = commands.size() <= static_cast<size_t>(COMMAND_QUEUE_SIZE);
    for (int command : commands)
        valid = valid && command > 0 && command < COMMAND_COUNT;
    if (!valid) {
        // Nothing of the job goes out: a cut job could leave the instrument
        // half programmed.
        for (int& entry : g_anCommandQueue)
            entry = 0;
        g_bQueuedJob = FALSE;
        ShowLinkError(FormatC("The job has %d steps; at most %d can be queued. Nothing was sent.",
            static_cast<int>(commands.size()), COMMAND_QUEUE_SIZE));
        return FALSE;
    }
    for (int i = 0; i < COMMAND_QUEUE_SIZE; ++i) {
        const bool used = i < static_cast<int>(commands.size());
        g_anCommandQueue[i] = used ? commands[static_cast<size_t>(i)] : 0;
        m_astrQueueCaption[i] = used ? m_astrCommandDescr[commands[static_cast<size_t>(i)]] : CString();
    }
    return TRUE;
}

void CMainFrameState::StartQueuedJob()
{
    // A read sequence still running from the last job would build over the
    // job's first step, which would then never go out; the job's end reads
    // the setup again anyway (and so does its abort).
    CutReadSequence(*this);
    g_nQueuePos = 0;
    g_nBadBccCount = 0;
    g_bSendNextQueued = TRUE;
}

void CutReadSequence(CMainFrameState& frame)
{
    if (frame.m_bPendingActive)
        g_bReadSequenceCut = TRUE;
    frame.m_bPendingActive = FALSE;
}

void CMainFrameState::AbortQueue()
{
    for (int& entry : g_anCommandQueue)
        entry = 0;
    g_bAwaitingQueuedAnswer = FALSE;
    g_bQueuedJob = FALSE;
    g_bSendNextQueued = TRUE;
    FillCommandTable();
    EndOperation();
    // The job switched off the read of the setup that an earlier job's end
    // had started: without it the settings would miss that job's changes.
    if (g_bReadSequenceCut) {
        g_bReadSequenceCut = FALSE;
        if (g_pInstrument && g_pInstrument->IsSmallFam())
            m_bPendingActive = TRUE;
        else
            BuildReadSequence();
    }
    // The settings dialog closes its job's progress dialog itself; on a TCP
    // link that close must not restart the link it just reconfigured.
    if (m_bSerialLink || !m_bLinkSettingsChanged)
        g_nLinkState = LINK_PREPARE;
    else
        m_bLinkSettingsChanged = FALSE;
}

void CMainFrameState::EndOperation()
{
    if (!g_bMemoryDownloadActive) {
        ChoosePollCommand();
        m_bTransferBusy = FALSE;
    } else {
        g_nNextCommand = m_nResumeCommand;
    }
}

void CMainFrameState::EndSpecialOperation()
{
    // What ended it, for the window that reports the end.
    g_downloadEnd.command =
        g_nCurrentCommand >= 0 && g_nCurrentCommand < COMMAND_COUNT ? m_astrCommandText[g_nCurrentCommand] : CString();
    g_downloadEnd.code = AnswerErrorCode(g_strAnswer);
    g_downloadEnd.unanswered = FALSE;
    g_downloadEnd.refused = FALSE;
    g_downloadEnd.damaged = FALSE;
    g_downloadEnd.stopped = m_bDownloadAbort;
    if (!m_bDownloadAbort && m_pDownloadProgressDlg)
        CloseDownloadProgressDlg();
    m_bDownloadAbort = FALSE;
    g_bMemoryDownloadActive = FALSE;
    if (g_pInstrument)
        g_pInstrument->m_nSavedCommand = 0;
    if (m_bArchiveReadPending) {
        m_bArchiveReadPending = FALSE;
        m_bArchiveReadStarted = FALSE;
    } else {
        EndOperation();
    }
}

BOOL IsRamDownloadStep(int command)
{
    switch (command) {
    case CMD_R51: case CMD_R52: case CMD_R52_001: case CMD_W86_00:
    case CMD_R53: case CMD_W8B_00:
    case CMD_R58: case CMD_R59: case CMD_W88_00:
    case CMD_R56: case CMD_R56_56: case CMD_R57: case CMD_R57_57: case CMD_R5B: case CMD_W9D_00:
    case CMD_R94: // the status read between sample blocks
        return TRUE;
    default:
        return FALSE;
    }
}

void EndUnansweredDownloadStep(CMainFrameState& frame)
{
    // An archive read under way ends here too, and hands back to polling.
    frame.m_bArchiveReadPending = FALSE;
    frame.m_bArchiveReadStarted = FALSE;
    frame.EndSpecialOperation();
    // No answer: an error code of an earlier answer is not this step's.
    g_downloadEnd.code.Empty();
    g_downloadEnd.unanswered = TRUE;
    g_downloadEnd.damaged = FALSE;
}

BOOL IsMemoryAreaDownloadStep(int command)
{
    switch (command) {
    case CMD_R80_7: // the area sizes, the first step
    case CMD_R80_0: case CMD_R80_1: case CMD_R80_2: case CMD_R80_3:
    case CMD_R80_4: case CMD_R80_5: case CMD_R80_6:
    case CMD_R80_8: case CMD_R80_9: case CMD_R80_A:
    case CMD_R80_B: case CMD_R80_C: case CMD_R80_D:
        return IsMemoryAreaInstrument(g_pInstrument);
    default:
        return FALSE;
    }
}

void EndUnansweredAreaDownloadStep(CMainFrameState& frame, const CString& refusal)
{
    g_downloadEnd = DownloadEndNote();
    g_downloadEnd.command =
        g_nCurrentCommand >= 0 && g_nCurrentCommand < COMMAND_COUNT ? frame.m_astrCommandText[g_nCurrentCommand] : CString();
    g_downloadEnd.unanswered = TRUE;
    g_downloadEnd.code = refusal;
    g_downloadEnd.refused = !refusal.IsEmpty();
    frame.EndUnansweredAreaDownload();
}

void CMainFrameState::StopSearch()
{
    if (m_pAlarmWnd)
        CloseAlarmWnd();
    g_bSearchLinkParams = FALSE;
    if (m_pSocketEx && m_pSocketEx->IsConnected())
        CloseTcpLink(0);
    if (m_pNetConverter)
        m_pNetConverter->StopSearch();
}

void CMainFrameState::BuildReadSequence()
{
    ++g_nReadSequenceSerial;
    m_bPendingActive = TRUE;
    ClearPendingCodes();
    if (m_pFlashMemoryDlg) {
        AddPendingCode(CMD_R80_153);
        return;
    }
    CInstrument* p = g_pInstrument;
    if (!p)
        return;
    const BOOL native = !m_bModbus;
    auto add = [this](std::initializer_list<int> codes) {
        for (int code : codes)
            AddPendingCode(code);
    };
    // The model tests below are evaluated in the order written (some rename
    // the model as a side effect).
    const auto serialGroup = [p] {
        return p->IsSerialIXOrIAOrKdx472() || p->IsRzv430() || p->IsRzv6030() || p->IsKdx507() || p->IsKdx505();
    };

    if (p->IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300() && native)
        add({CMD_R7F_004});
    if (p->IsHvl7100() && IsReleaseBelow(3.1f, p->m_strRelease))
        add({CMD_RAB, CMD_RAC});
    const BOOL configRead = p->m_ioModules.m_bIdentityIoFlag || p->IsKdx9201OrKdx9200Rel500() ||
                            p->IsKdx9300() || p->IsKdx7110() || p->IsKdx7300OrKdx7140S();
    if (configRead && native)
        add({CMD_R7F_001});
    if (configRead && !native) {
        if (serialGroup() || p->IsSerialIZ())
            add({CMD_R7F_001_1, CMD_R7F_001});
        if (p->IsKdx520Fam() || p->IsKdx526Fam())
            add({CMD_R7F_001});
        if (p->IsKdx7300OrKdx7140S())
            add({CMD_R7F_001});
    }
    if (p->IsKdx7110() || p->IsKdx7300OrKdx7140S())
        add({CMD_R7F_002_149});
    if (serialGroup())
        add({CMD_R7F_002_149});
    if (p->IsSerialIZ() && native)
        add({CMD_R7F_002_149});
    if (p->IsKdx520Fam() || p->IsKdx526Fam()) {
        add({CMD_R7F_002_149});
        if (native)
            add({CMD_RUC, CMD_RIC});
    }
    if ((p->IsKdx9201OrKdx9200Rel500() || p->IsKdx9300()) &&
        (IsReleaseAtLeast(5.19f, p->m_strRelease) || p->IsKdx9300()))
        add({CMD_R7F_002_149});

    if (!p->IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel())
        return;
    if (native) {
        add({CMD_R5F});
    } else {
        if (serialGroup()) {
            add({CMD_R5F_1, CMD_R5F_2, CMD_R5F_3, CMD_R5F_4, CMD_R5F_5});
            if (p->IsKdx507())
                add({CMD_R5F_8});
            add({CMD_R5F_6, CMD_R5F});
        }
        if (p->IsSerialIZ())
            add({CMD_R5F_1, CMD_R5F_2, CMD_R5F_3, CMD_R5F_4, CMD_R5F_6, CMD_R5F});
        if (p->IsKdx520Fam() || p->IsKdx526Fam()) {
            add({CMD_R5F_1, CMD_R5F_2, CMD_R5F_3, CMD_R5F_4});
            if (p->IsKdx526Fam()) {
                const CString& model = p->m_strModel;
                const CString& release = p->m_strRelease;
                if (((model == "KDX 526" || model == "KDX 481") && IsReleaseAtLeast(1.0f, release)) ||
                    (model == "KDX 7140" && IsReleaseAtLeast(1.06f, release)))
                    add({CMD_R5F_5});
            }
            add({CMD_R5F});
        }
        if (p->IsKdx7300OrKdx7140S())
            add({CMD_R5F_1, CMD_R5F_2, CMD_R5F});
    }
    m_bSetupReadRequest = FALSE;
}
