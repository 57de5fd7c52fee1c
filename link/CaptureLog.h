#pragma once
// The communication capture log "Capture.dat": requests, answers, time-outs,
// bad check bytes and user actions, for diagnosis. Written as a text-mode
// file: every LF is stored as CR LF, every other byte as it is.
#include "platform/CString.h"

// Capture switched on; and also for the cyclic polling, not only during a
// queued job or a read sequence. Both set and cleared by the capture command.
extern BOOL g_bCaptureOn;
extern BOOL g_bCaptureAll;

// Full path of "Capture.dat": the program directory when writable, else the
// state folder.
CString GetCaptureFilePath();

// Empties an existing capture file; a missing one stays missing.
void ResetCaptureFile();

// Appends text as it is (LF stored as CR LF), without a time stamp; the
// action lines use it. Failures are ignored.
void AppendCaptureText(const CString& text);

// One record: "{HH:MM:SS}" and the text, while capture (or capture-all) is on.
void AppendCaptureLog(const CString& text);

// The request line, while the capture condition holds (see below).
void LogRequestFrame(const CString& requestText, int checkByte);

// The answer line of a frame (first STX to first ETX and the byte after it),
// while the capture condition holds; nothing when STX or ETX is missing.
void FormatAnswerForCapture(const CString& answer);

// A frame that arrived while `request` was in flight but is not its answer
// (a repeated or late packet of the line): "Dropped, not the answer to
// <request>: " and the frame as an answer line (native: <STX>..<ETX><BCC=..h>,
// Modbus: its bytes in hexadecimal or its text), whenever capture is on.
void LogDroppedFrame(const CString& request, const CString& frame);

// Request and answer lines are written while capture is on and either
// capture-all is on or a queued job or a read sequence runs.
BOOL IsFrameCaptureWanted();

// One action line in the capture log while capture is on.
void LogAction(const CString& action, const CString& place);
