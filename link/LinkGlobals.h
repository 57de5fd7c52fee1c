#pragma once
// Shared state of the link state machine, the transports and the command
// engine. Only the user-interface thread touches these.
#include <chrono>

#include "platform/CString.h"
#include "platform/CTime.h"

enum LinkState {
    LINK_PREPARE = 0,
    LINK_SEND = 1,
    LINK_RECEIVE = 3,
};

constexpr int SEND_BUFFER_SIZE = 1024;
constexpr int RECEIVE_BUFFER_SIZE = 10000;

extern int g_nLinkState;
extern int g_nCurrentCommand;
extern int g_nNextCommand;
// A read a user action asked for once (0: none). Kept apart from
// g_nNextCommand, which the answer of a poll still in flight rewrites; the
// link sends it before the next poll.
extern int g_nOneShotCommand;
inline void RequestOneShotCommand(int command) { g_nOneShotCommand = command; }
extern CString g_strAnswer;
extern char* g_pSendBuffer;
extern int g_nSendLength;
extern char* g_pReceiveBuffer;
extern int g_nReceiveLength;
extern int g_nScanStart;
extern int g_nReceiveTicks;
// Receive ticks since the transport setting was last checked on disk.
extern int g_nTransportCheckTicks;
extern int g_nTimeoutCount;
extern BOOL g_bExpectAnswer;
extern int g_nTcpStatusTicks;
extern BOOL g_bLinkLostTimer;
extern CTime g_timeLinkLost;
extern BOOL g_bSearchLinkParams;
extern BOOL g_bIdentityReadChain;
extern int g_nBadBccCount;

// Answer scanner.
enum FrameScanState {
    SCAN_WAIT_STX = 0,
    SCAN_IN_FRAME = 1,
    SCAN_WAIT_BCC = 2,
};
extern int g_nFrameScanState;
extern BYTE g_byBcc;
extern BYTE g_byNulMask;
extern int g_nScanIndex;
extern BYTE g_byScanChar;
// Where the text handed on as the answer begins in the receive buffer: 0,
// or just behind an echo of the request seen in the same receive.
extern int g_nAnswerStart;
// Drops a partly received answer: the next byte is scanned as a new frame.
void ResetScanner();

// Job control and download state.
constexpr int COMMAND_QUEUE_SIZE = 20;
extern int g_anCommandQueue[COMMAND_QUEUE_SIZE];
extern int g_nQueuePos;
extern BOOL g_bSendNextQueued;
extern BOOL g_bQueuedJob;
extern BOOL g_bAwaitingQueuedAnswer;
extern BOOL g_bSendClockNow;
extern BOOL g_bMemoryDownloadActive;
// A job switched off the read sequence that followed the job before it,
// relying on its own end to read the setup again: set until that end, or
// until its abort starts the read sequence again.
extern BOOL g_bReadSequenceCut;
// Counts the read sequences built: what one sequence collected (the setup
// image's blocks) is never joined with another's.
extern unsigned g_nReadSequenceSerial;
// The dispatcher refused the answer as one that cannot answer the request
// sent (bytes left over from an earlier request): the link drops it and
// keeps waiting for the real one.
extern BOOL g_bAnswerOutOfStep;
// The dispatcher took the answer as damaged and asks for it again: it is
// no record or block the download has.
extern BOOL g_bAnswerDamaged;

// The local serial port: a file descriptor, 0 when none is open.
using ComHandle = int;
extern ComHandle g_hComPort;
extern int g_nOpenComPort;
// The line the last request went out on ("serial <port>", "tcp <address>:<port>"; empty: none yet),
// and its speed and parity.
extern CString g_strLineInUse;
extern CString g_strLineSettings;
extern int g_nOpenBaudIndex;
extern int g_nOpenParity;

// TCP link.
extern BOOL g_bConverterConfigured;
extern BOOL g_bConnectWaitOwned;

// Waits on the user-interface thread go through here, and the link reads the
// PC clock through g_pfnLinkNow, so that tests can run the machine without
// real waits and at a chosen time.
extern void (*g_pfnLinkSleep)(int milliseconds);
extern CTime (*g_pfnLinkNow)();
// Milliseconds waited through LinkSleepMs since start: a step that waited
// counts that time towards its answer time-out.
extern long long g_nLinkSleptMs;
inline void LinkSleepMs(int milliseconds)
{
    if (milliseconds > 0)
        g_nLinkSleptMs += milliseconds;
    g_pfnLinkSleep(milliseconds);
}
inline CTime LinkNow() { return g_pfnLinkNow(); }
// The clock a step measures its own reads with (how long a Modbus read
// waited for the line to settle); tests that run on ticks alone set it.
extern std::chrono::steady_clock::time_point (*g_pfnLinkSteadyNow)();
// The link's tick: its timer steps the link every so many milliseconds.
constexpr int kLinkTickMs = 10;

// A serial line the link talks over in place of the port: a test's model
// of a line and an instrument. None (the default): the port.
class ILinkLine {
public:
    virtual ~ILinkLine() = default;
    virtual void Write(const char* data, int length) = 0;
    // Up to room bytes of what has arrived; 0 when nothing has.
    virtual int Read(char* buffer, int room) = 0;
};
extern ILinkLine* g_pLinkLine;

// The link's share of the main-frame state: the two buffers, the link flags,
// the capture file, the socket and the port list. Made once the state
// exists; freed (after the adapter reset worker has ended) before it goes.
class CMainFrameState;
void CreateLinkState(CMainFrameState& frame);
// A job takes the link: a read sequence still running is switched off
// (g_bReadSequenceCut notes it).
void CutReadSequence(CMainFrameState& frame);
void DeleteLinkState(CMainFrameState& frame);
