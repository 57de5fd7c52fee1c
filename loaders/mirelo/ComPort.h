#pragma once
// Thin serial port of the boot-mode loader: raw 8N1 on termios, reads with a
// time-out on poll(), byte writes checked by their echo.
#include "platform/CString.h"

class CComPort {
public:
    CComPort() = default;
    ~CComPort() { Close(); }
    CComPort(const CComPort&) = delete;
    CComPort& operator=(const CComPort&) = delete;

    // device: a device path. Exclusive: a port another program holds fails with 1.
    BOOL Open(const CString& device, int baud, int dataBits, int stopBits, int parity);
    BOOL Purge();
    BOOL Close();
    // TRUE when the device opens at 9600 8N1; closed again in any case.
    static BOOL Probe(const CString& device);
    // Pseudo-terminals have no modem lines: a refusal there is tolerated.
    BOOL SetDtr(BOOL on);
    int GetInQueue();
    BOOL ReadAvailable(BYTE* buffer, int& bytesRead, int maxBytes);
    BOOL ReadWithTimeout(BYTE* buffer, int& bytesRead, int maxBytes, int timeoutMs);
    BOOL Write(const BYTE* buffer, int length);
    BOOL WriteByte(BYTE value) { return Write(&value, 1); }
    BOOL WriteByteEcho(BYTE value, BYTE* buffer, int& bytesRead, int timeoutMs);

    BOOL IsOpen() const { return m_fd >= 0; }
    // An open port whose device went away (adapter unplugged).
    BOOL IsGone() const;
    BOOL DtrRefused() const { return m_bDtrRefused; }

    int error = 0;
    // Why the last Open failed, in words ("the device does not exist").
    CString openFailure;

private:
    int m_fd = -1;
    BOOL m_bDtrRefused = FALSE;
};
