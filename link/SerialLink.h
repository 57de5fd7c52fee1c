#pragma once
// The local serial port (POSIX termios on the device that the COM number
// maps to) and the transport-neutral calls the link state machine makes on
// every request: EnsureLinkOpen, WriteLink, ReadLink. On a TCP link the last
// two go to the frame's socket.
#include "link/LinkGlobals.h"
#include "platform/CString.h"

// Baud rate of a baud index 0..9 (300 ... 115200); any other index is taken
// as the rate itself.
int BaudIndexToRate(int baudIndex);
// "n", "e", "o" for parity index 0, 1, 2; empty for any other.
CString ParityIndexToLetter(int parity);

// A line text such as "9600,e,7,1" taken apart; FALSE when it is not one the
// port can be set to.
struct SerialLineSettings {
    int nBaudRate = 0;
    char chParity = 'n';
    int nDataBits = 8;
    int nStopBits = 1;
};
BOOL ParseSerialLineText(const CString& text, SerialLineSettings* out);

// Opens COM<portNumber> (1 = COM1) raw, with the line settings, DTR and RTS
// enabled, then RTS lowered. The handle, or 0.
ComHandle OpenComPort(int portNumber, int baudRate, const CString& parityLetter, int dataBits, int stopBits,
    void* ownerWindow = nullptr);
ComHandle OpenComPortHandle(int portNumber, int baudRate, const CString& parityLetter, int dataBits, int stopBits,
    void* ownerWindow = nullptr);
// Lowers DTR, purges both directions and closes; the handle is 0 afterwards.
// FALSE when it already was.
// keepOutput: the caller drained the port and the peer must still get what
// was written (a pseudo-terminal drops unread bytes on an output flush).
BOOL CloseComPort(ComHandle* pHandle, BOOL keepOutput = FALSE);
// Tells an adapter on the line the speed that follows (9600 baud and up),
// always at 9600 baud, then restores the rate.
BOOL SendAdapterSpeedCode(ComHandle handle);
// RTS raised only while bytes go out.
BOOL SetPortLines(ComHandle* pHandle);

// Bytes waiting in the port's input queue.
int ComInputQueueCount(ComHandle handle);

// Why the local port could not be opened, for the user: "COM3 (/dev/ttyUSB0)"
// with the language text of a port that cannot be opened and, on a second
// line, the system's reason. Empty while a port is open, on a TCP link, and
// before any attempt failed.
CString PortOpenFailureText();
// A new link starts with no failure behind it.
void ForgetPortOpenFailure();

// Opens or re-opens the port (or keeps the TCP connection) before a send.
void EnsureLinkOpen();
// Sends the bytes; on TCP *pLength becomes the count sent. TRUE on success.
BOOL WriteLink(const char* buffer, int* pLength);
// Reads at most room bytes of what arrived into buffer; *pCount is their
// number (0 or, on TCP, -1 when nothing was waiting). Bytes that do not fit
// stay with the transport. FALSE when the transport could not be asked.
BOOL ReadLink(char* buffer, int* pCount, int room);
