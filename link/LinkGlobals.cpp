/*
 * Defines the globals through which the link, the transports and job control share their state,
 * and ties their lifetime to the main frame. CreateLinkState first puts the globals back to start
 * values, then allocates both buffers and makes the socket and converter objects; DeleteLinkState
 * frees these again. Job control steers the link through the same values: StartQueuedJob, for
 * instance, just rewinds the queue position and raises the send flag. A new global also needs its
 * line in ResetLinkToStart, unless it should outlive a frame.
 */
#include "link/LinkGlobals.h"

#include <chrono>
#include <thread>

#include "link/CaptureLog.h"
#include "link/Frame.h"
#include "link/SerialLink.h"
#include "link/modbus/ModbusFrame.h"
#include "link/net/NetConverter.h"
#include "link/net/SocketEx.h"
#include "state/MainFrameState.h"

int g_nLinkState = LINK_PREPARE;
int g_nCurrentCommand = 0;
int g_nNextCommand = 0;
int g_nOneShotCommand = 0;
CString g_strAnswer;
char* g_pSendBuffer = nullptr;
int g_nSendLength = 0;
char* g_pReceiveBuffer = nullptr;
int g_nReceiveLength = 0;
int g_nScanStart = 0;
int g_nReceiveTicks = 0;
int g_nTransportCheckTicks = 0;
int g_nTimeoutCount = 0;
BOOL g_bExpectAnswer = FALSE;
int g_nTcpStatusTicks = 0;
BOOL g_bLinkLostTimer = FALSE;
CTime g_timeLinkLost;
BOOL g_bSearchLinkParams = FALSE;
BOOL g_bIdentityReadChain = FALSE;
int g_nBadBccCount = 0;

int g_nFrameScanState = SCAN_WAIT_STX;
BYTE g_byBcc = 0;
BYTE g_byNulMask = 0;
int g_nScanIndex = 0;
BYTE g_byScanChar = 0;
int g_nAnswerStart = 0;

// Zero marks an unused entry, as SetQueuedCommands accepts only commands above 0. A job of 3 steps
// fills entries 0 to 2 and leaves 3 to 19 at zero.
int g_anCommandQueue[COMMAND_QUEUE_SIZE] = {};
int g_nQueuePos = 0;
BOOL g_bSendNextQueued = FALSE;
BOOL g_bQueuedJob = FALSE;
BOOL g_bAwaitingQueuedAnswer = FALSE;
BOOL g_bSendClockNow = FALSE;
BOOL g_bMemoryDownloadActive = FALSE;
BOOL g_bReadSequenceCut = FALSE;
// ResetLinkToStart leaves this count running, so a new frame's first read sequence does not reuse
// the number of an old one.
unsigned g_nReadSequenceSerial = 0;
BOOL g_bAnswerOutOfStep = FALSE;
BOOL g_bAnswerDamaged = FALSE;

ComHandle g_hComPort = 0;
int g_nOpenComPort = -2;
CString g_strLineInUse;
CString g_strLineSettings;
int g_nOpenBaudIndex = -1;
int g_nOpenParity = -1;

BOOL g_bConverterConfigured = TRUE;
BOOL g_bConnectWaitOwned = FALSE;

namespace {
void SleepFor(int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
CTime Now() { return CTime::GetCurrentTime(); }
} // namespace

// LinkSleepMs adds to g_nLinkSleptMs before it calls this hook, so a replacement that returns at
// once still counts the full wait: LinkSleepMs(50) adds 50 either way.
void (*g_pfnLinkSleep)(int) = SleepFor;
long long g_nLinkSleptMs = 0;
CTime (*g_pfnLinkNow)() = Now;
std::chrono::steady_clock::time_point (*g_pfnLinkSteadyNow)() = std::chrono::steady_clock::now;
ILinkLine* g_pLinkLine = nullptr;

// The buffer's bytes stay; zero length and scan start make them count as not received. It touches
// no buffer, so it can run before CreateLinkState has allocated one.
void ResetScanner()
{
    g_nScanStart = 0;
    g_nReceiveLength = 0;
    g_byBcc = 0;
    g_byNulMask = 0;
    g_nFrameScanState = SCAN_WAIT_STX;
    g_nAnswerStart = 0;
}

namespace {
// The link as a freshly started program has it. A frame made after another
// one in the same process (the window tests do this) must not inherit a link
// stopped mid-answer, a job, a port or a search from the one before.
void ResetLinkToStart()
{
    // A port a frame before left open belongs to no one now.
    if (g_hComPort != 0)
        CloseComPort(&g_hComPort);
    ForgetPortOpenFailure();
    g_nLinkState = LINK_PREPARE;
    g_nCurrentCommand = 0;
    g_nNextCommand = 0;
    g_nOneShotCommand = 0;
    g_strAnswer.Empty();
    g_nSendLength = 0;
    ResetScanner();
    g_nReceiveTicks = 0;
    g_nTransportCheckTicks = 0;
    g_nTimeoutCount = 0;
    g_bExpectAnswer = FALSE;
    g_nTcpStatusTicks = 0;
    g_bLinkLostTimer = FALSE;
    g_timeLinkLost = CTime();
    g_bSearchLinkParams = FALSE;
    g_bIdentityReadChain = FALSE;
    g_nBadBccCount = 0;
    g_nScanIndex = 0;
    g_byScanChar = 0;
    for (int& entry : g_anCommandQueue)
        entry = 0;
    g_nQueuePos = 0;
    g_bSendNextQueued = FALSE;
    g_bQueuedJob = FALSE;
    g_bAwaitingQueuedAnswer = FALSE;
    g_bSendClockNow = FALSE;
    // Left set, it would make EndOperation resume m_nResumeCommand instead of choosing a poll
    // command.
    g_bMemoryDownloadActive = FALSE;
    // A leftover cut would make AbortQueue start a read sequence that this frame never had
    // switched off.
    g_bReadSequenceCut = FALSE;
    g_bAnswerOutOfStep = FALSE;
    g_bAnswerDamaged = FALSE;
    ForgetTakenAnswer();
    // No port is open yet: the first send opens one, whatever the settings.
    g_nOpenComPort = -2;
    g_strLineInUse.Empty();
    g_strLineSettings.Empty();
    g_nOpenBaudIndex = -1;
    g_nOpenParity = -1;
    g_bConverterConfigured = TRUE;
    g_bConnectWaitOwned = FALSE;
    g_bCaptureOn = FALSE;
    g_bCaptureAll = FALSE;
    g_strModbusRequestAddress.Empty();
    CNetConverter::ResetSearchCandidate();
}
} // namespace

void CreateLinkState(CMainFrameState& frame)
{
    ResetLinkToStart();
    // The trailing parentheses zero the whole buffer. The old pointer is overwritten unfreed, so
    // DeleteLinkState must come between two calls.
    g_pReceiveBuffer = new char[RECEIVE_BUFFER_SIZE]();
    g_pSendBuffer = new char[SEND_BUFFER_SIZE]();
    ResetCaptureFile();
    frame.m_pSocketEx = new CSocketEx();
    frame.m_pNetConverter = new CNetConverter();
    frame.EnumerateComPorts();
}

void DeleteLinkState(CMainFrameState& frame)
{
    // The adapter reset worker uses the state's flags: it ends first.
    frame.StopAdapterResetThread();
    // Each pointer is nulled once freed: a repeated delete then does nothing, and null tests such
    // as those in StopSearch hold.
    delete[] g_pReceiveBuffer;
    g_pReceiveBuffer = nullptr;
    delete[] g_pSendBuffer;
    g_pSendBuffer = nullptr;
    delete frame.m_pSocketEx;
    frame.m_pSocketEx = nullptr;
    delete frame.m_pNetConverter;
    frame.m_pNetConverter = nullptr;
}
