#pragma once
// The instruments' native frame: STX, address, command text, ETX and the
// XOR check byte of STX through ETX. Requests are built into the send
// buffer; answers are scanned byte by byte in the receive buffer, across as
// many reads as they take.
#include "instrument/DownloadClass.h" // ReleaseNumberForBlocks
#include "platform/CString.h"

constexpr char STX = '\x02';
constexpr char ETX = '\x03';

// Builds the request for command nCommand in g_pSendBuffer / g_nSendLength
// and makes it the current command; Modbus framing when the link speaks it.
void BuildRequestFrame(int nCommand);

// The native request alone (what BuildRequestFrame does on a native link).
void BuildNativeRequestFrame(int nCommand);


// XOR of the bytes.
BYTE FrameCheckByte(const char* data, int length);

// What a scan of newly read bytes found.
enum FrameScanResult {
    FRAME_SCAN_INCOMPLETE = 0, // no frame ended: wait for more bytes
    FRAME_SCAN_DISPATCHED = 1, // a good answer went to the dispatcher; link state LINK_PREPARE
    FRAME_SCAN_ECHO = 2,       // only the echo of the request was seen; link state LINK_RECEIVE
    FRAME_SCAN_BAD_CHECK = 3,  // a frame failed its check byte
    FRAME_SCAN_REFUSED = 4,    // the dispatcher refused the answer as out of step; link state LINK_RECEIVE
};

// Scans count bytes of g_pReceiveBuffer from g_nScanStart (the bytes of the
// latest read) with the scanner state kept in the link globals.
FrameScanResult ScanAnswerBytes(int count);

// The frame last handed to the dispatcher and taken by it, and the command
// it answered (-1 before any). A line that repeats packets delivers it again.
struct TakenAnswer {
    int command = -1;
    CString frame;
};
const TakenAnswer& LastTakenAnswer();
void ForgetTakenAnswer();

// The receive buffer's text from g_nAnswerStart up to the first NUL (or the
// buffer's end).
CString ReceivedAnswerText();
