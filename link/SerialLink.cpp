#include "link/SerialLink.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include "state/MainFrameState.h"
#include "link/CaptureLog.h"
#include "link/Frame.h"
#include "link/ComPorts.h"
#include "link/modbus/ModbusFrame.h"
#include "link/net/SocketEx.h"
#include "link/net/TcpLink.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"

namespace {

constexpr int kWriteTimeoutMs = 500;
constexpr int kSpeedCodeWaitMs = 110;
// After the last byte has left, before RTS falls again.
constexpr int kRtsReleaseDelayMs = 5;
constexpr UINT IDS_PORT_OPEN_FAILED = 62625;

struct RateCode {
    int rate;
    speed_t speed;
};
constexpr RateCode kRates[] = {
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300}, {600, B600},
    {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600}, {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
    {921600, B921600},
};

BOOL RateToSpeed(int rate, speed_t* out)
{
    for (const RateCode& r : kRates)
        if (r.rate == rate) {
            *out = r.speed;
            return TRUE;
        }
    return FALSE;
}

int SpeedToRate(speed_t speed)
{
    for (const RateCode& r : kRates)
        if (r.speed == speed)
            return r.rate;
    return 0;
}

// 3.5 characters of 11 bits, rounded up, at least 2 ms.
int FrameGapMs(int rate)
{
    if (rate <= 0)
        return 2;
    const int ms = (38500 + rate - 1) / rate;
    return ms < 2 ? 2 : ms;
}

// What the link knows about the open port beyond its descriptor.
struct PortState {
    ComHandle handle = 0;
    CString path;
    bool modemLinesMissing = false; // a pseudo-terminal or a port without modem lines
    bool emulateRtsToggle = false;  // no RS-485 mode in the driver: raise RTS around each write
};
PortState g_port;

// Why the last attempt to open a port failed (empty after a success): the
// device and the system's reason.
CString g_strOpenFailure;
int g_nOpenFailurePort = 0; // its COM number

// Refusals that mean "this device has no modem lines" (pseudo-terminals).
bool IsUnsupported(int err)
{
    constexpr int kNoIoctlCommand = 515; // the kernel's ENOIOCTLCMD, seen by some drivers' callers
    return err == ENOTTY || err == EINVAL || err == ENOTSUP || err == kNoIoctlCommand;
}

// Sets or clears modem lines. A device without them is tolerated, once
// noted in the capture log; any other failure is reported.
BOOL ModemLines(ComHandle h, bool set, int bits)
{
    // Known to have none: not asked again on every write.
    if (h == g_port.handle && g_port.modemLinesMissing)
        return TRUE;
    int value = bits;
    if (ioctl(h, set ? TIOCMBIS : TIOCMBIC, &value) == 0)
        return TRUE;
    if (!IsUnsupported(errno))
        return FALSE;
    if (h == g_port.handle && !g_port.modemLinesMissing) {
        g_port.modemLinesMissing = true;
        AppendCaptureLog("Modem control lines not available on " + g_port.path + ": DTR/RTS left as they are\n");
    }
    return TRUE;
}

BOOL ModemLinesExact(ComHandle h, bool dtr, bool rts)
{
    return ModemLines(h, dtr, TIOCM_DTR) && ModemLines(h, rts, TIOCM_RTS);
}

// Unix98 pseudo-terminal slaves have majors 136 to 143.
bool IsPseudoTerminal(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

BOOL ApplySpeed(ComHandle h, speed_t speed)
{
    termios tio {};
    if (tcgetattr(h, &tio) != 0)
        return FALSE;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    return tcsetattr(h, TCSANOW, &tio) == 0;
}

// Writes all bytes within the write time-out.
BOOL WriteAllBytes(ComHandle h, const char* data, int length)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    int done = 0;
    while (done < length) {
        ssize_t n = write(h, data + done, static_cast<size_t>(length - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return FALSE;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return FALSE;
        pollfd p {h, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(left));
    }
    return TRUE;
}

} // namespace

int BaudIndexToRate(int baudIndex)
{
    static constexpr int kRateOfIndex[10] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    return (baudIndex >= 0 && baudIndex < 10) ? kRateOfIndex[baudIndex] : baudIndex;
}

CString ParityIndexToLetter(int parity)
{
    switch (parity) {
    case 0: return "n";
    case 1: return "e";
    case 2: return "o";
    default: return CString();
    }
}

BOOL ParseSerialLineText(const CString& text, SerialLineSettings* out)
{
    // rate,parity,data bits,stop bits
    CStringArray fields;
    int start = 0;
    for (;;) {
        int comma = text.Find(',', start);
        if (comma < 0) {
            fields.push_back(text.Mid(start));
            break;
        }
        fields.push_back(text.Mid(start, comma - start));
        start = comma + 1;
    }
    if (fields.size() != 4)
        return FALSE;
    for (const CString& f : {fields[0], fields[2], fields[3]})
        if (f.IsEmpty() || f.SpanIncluding("0123456789") != f)
            return FALSE;
    CString parity = fields[1];
    parity.MakeLower();
    if (parity != "n" && parity != "e" && parity != "o")
        return FALSE;
    SerialLineSettings s;
    s.nBaudRate = AtoiC(fields[0]);
    s.chParity = parity[0];
    s.nDataBits = AtoiC(fields[2]);
    s.nStopBits = AtoiC(fields[3]);
    if (s.nDataBits < 5 || s.nDataBits > 8 || (s.nStopBits != 1 && s.nStopBits != 2))
        return FALSE;
    speed_t speed = B9600;
    if (!RateToSpeed(s.nBaudRate, &speed))
        return FALSE;
    *out = s;
    return TRUE;
}

ComHandle OpenComPort(int portNumber, int baudRate, const CString& parityLetter, int dataBits, int stopBits, void*)
{
    const CString path = ComPortDevicePath(portNumber - 1);
    g_nOpenFailurePort = portNumber;
    if (path.IsEmpty()) {
        g_strOpenFailure = FormatC("no serial device was found for COM%d", portNumber);
        return 0;
    }
    auto failed = [&path](const CString& why) -> ComHandle {
        g_strOpenFailure = path + ": " + why;
        return 0;
    };
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failed(std::strerror(errno));
    if (fd == 0) {
        // 0 means "no port" to the link.
        int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
        const int err = errno;
        close(fd);
        if (moved < 0)
            return failed(std::strerror(err));
        fd = moved;
    }
    auto fail = [fd, &failed](const CString& why) -> ComHandle {
        close(fd);
        return failed(why);
    };
    // No sharing: a port another program (or copy) holds counts as in use.
    if (!isatty(fd))
        return fail("not a serial device");
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail("in use by another program");
    ioctl(fd, TIOCEXCL);

    SerialLineSettings line;
    const CString text = FormatC("%d,%s,%d,%d", baudRate, parityLetter.c_str(), dataBits, stopBits);
    if (!ParseSerialLineText(text, &line))
        return fail("line settings " + text + " not possible");
    speed_t speed = B9600;
    if (!RateToSpeed(line.nBaudRate, &speed))
        return fail("line settings " + text + " not possible");

    termios tio {};
    if (tcgetattr(fd, &tio) != 0)
        return fail(std::strerror(errno));
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD | HUPCL;
    tio.c_cflag |= line.nDataBits == 5 ? CS5 : line.nDataBits == 6 ? CS6 : line.nDataBits == 7 ? CS7 : CS8;
    if (line.chParity == 'e')
        tio.c_cflag |= PARENB;
    else if (line.chParity == 'o')
        tio.c_cflag |= PARENB | PARODD;
    if (line.nStopBits == 2)
        tio.c_cflag |= CSTOPB;
    // Bytes with a parity error pass as received; no software flow control.
    tio.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        // A pseudo-terminal carries bytes, not a line format; some kernels
        // refuse 7 data bits or parity on one. Take it with the format it has.
        if (!IsPseudoTerminal(fd))
            return fail("line settings " + text + " refused: " + std::strerror(errno));
        tio.c_cflag = (tio.c_cflag & ~(CSIZE | PARENB | PARODD)) | CS8;
        if (tcsetattr(fd, TCSANOW, &tio) != 0)
            return fail(std::strerror(errno));
        AppendCaptureLog("Line format " + text + " not taken by the pseudo-terminal " + path + "\n");
    }

    g_port = PortState {};
    g_port.handle = fd;
    g_port.path = path;
    if (!ModemLines(fd, true, TIOCM_DTR | TIOCM_RTS) || !ModemLines(fd, false, TIOCM_RTS)) {
        g_port = PortState {};
        return fail(CString("modem lines refused: ") + std::strerror(errno));
    }
    g_strOpenFailure.Empty();
    // Bytes waiting from before (an answer to a request of an earlier run,
    // held by the driver or an adapter) would be taken for the answer to the
    // first request.
    tcflush(fd, TCIFLUSH);
    return fd;
}

ComHandle OpenComPortHandle(int portNumber, int baudRate, const CString& parityLetter, int dataBits, int stopBits,
    void* ownerWindow)
{
    return OpenComPort(portNumber, baudRate, parityLetter, dataBits, stopBits, ownerWindow);
}

BOOL CloseComPort(ComHandle* pHandle, BOOL keepOutput)
{
    if (!pHandle || *pHandle == 0)
        return FALSE;
    const ComHandle h = *pHandle;
    ModemLines(h, false, TIOCM_DTR);
    tcflush(h, keepOutput ? TCIFLUSH : TCIOFLUSH);
    const BOOL closed = close(h) == 0;
    if (g_port.handle == h)
        g_port = PortState {};
    *pHandle = 0;
    return closed;
}

BOOL SendAdapterSpeedCode(ComHandle handle)
{
    termios tio {};
    if (handle == 0 || tcgetattr(handle, &tio) != 0)
        return FALSE;
    const speed_t original = cfgetospeed(&tio);
    BYTE code;
    switch (SpeedToRate(original)) {
    case 115200: code = 0x10; break;
    case 57600: code = 0x11; break;
    case 38400: code = 0x12; break;
    case 19200: code = 0x13; break;
    case 9600: code = 0x14; break;
    default: return FALSE;
    }
    BOOL sent = ApplySpeed(handle, B9600);
    // (DTR, RTS): off/off, off/on, on/on, on/off.
    static constexpr bool kSteps[4][2] = {{false, false}, {false, true}, {true, true}, {true, false}};
    for (const auto& step : kSteps)
        if (sent && !ModemLinesExact(handle, step[0], step[1]))
            sent = FALSE;
    if (sent) {
        LinkSleepMs(1);
        sent = WriteAllBytes(handle, reinterpret_cast<const char*>(&code), 1);
        if (sent) {
            tcdrain(handle);
            LinkSleepMs(kSpeedCodeWaitMs);
        }
    }
    // Whatever failed on the way, the port goes back to its lines and to the
    // rate the settings gave it: a port left at 9600 would talk past the
    // instrument.
    const BOOL lines = ModemLines(handle, true, TIOCM_DTR | TIOCM_RTS);
    const BOOL restored = ApplySpeed(handle, original);
    // Without an adapter the instrument itself read the code byte: a Modbus
    // RTU slave takes it apart from the first frame only after a silence of
    // 3.5 characters at the line's own rate.
    if (sent)
        LinkSleepMs(FrameGapMs(SpeedToRate(original)));
    if (!sent || !lines || !restored)
        AppendCaptureLog(FormatC("Adapter speed code %s; line rate %s\n", sent ? "sent" : "not sent",
                                 restored ? "restored" : "NOT restored"));
    return sent && lines && restored;
}

BOOL SetPortLines(ComHandle* pHandle)
{
    if (!pHandle || *pHandle == 0)
        return FALSE;
    serial_rs485 rs485 {};
    if (ioctl(*pHandle, TIOCGRS485, &rs485) == 0) {
        rs485.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
        rs485.flags &= ~static_cast<__u32>(SER_RS485_RTS_AFTER_SEND);
        if (ioctl(*pHandle, TIOCSRS485, &rs485) == 0)
            return TRUE;
    }
    // Without the driver's RS-485 mode the write raises RTS itself, on ports
    // that have modem lines at all.
    int lines = 0;
    if (*pHandle == g_port.handle && ioctl(*pHandle, TIOCMGET, &lines) == 0) {
        g_port.emulateRtsToggle = true;
        return TRUE;
    }
    return FALSE;
}

int ComInputQueueCount(ComHandle handle)
{
    int waiting = 0;
    if (handle == 0 || ioctl(handle, FIONREAD, &waiting) != 0)
        return 0;
    return waiting > 0 ? waiting : 0;
}

BOOL CMainFrameState::OpenSerialPort(int nBaudIndex, int nParity, int nPortIndex)
{
    const int dataBits = (m_bModbus == 1 && m_bAsciiModbus) ? 7 : 8;
    if (g_hComPort)
        CloseComPort(&g_hComPort);
    if (g_pLinkLine)
        return TRUE;
    g_hComPort = OpenComPortHandle(nPortIndex + 1, BaudIndexToRate(nBaudIndex), ParityIndexToLetter(nParity), dataBits,
        1, this);
    if (g_hComPort) {
        SendAdapterSpeedCode(g_hComPort);
        SetPortLines(&g_hComPort);
        // What an adapter let through while the speed code went out.
        tcflush(g_hComPort, TCIFLUSH);
    }
    return g_hComPort != 0;
}

void CMainFrameState::CloseLinkOnClose()
{
    CloseComPort(&g_hComPort);
    StopAdapterResetThread();
}

void EnsureLinkOpen()
{
    CMainFrameState* pFrame = GetMainFrame();
    if (!pFrame)
        return;
    if (!pFrame->m_bSerialLink) {
        if (pFrame->m_nBaudIndex != g_nOpenBaudIndex || pFrame->m_nParity != g_nOpenParity) {
            g_nOpenBaudIndex = pFrame->m_nBaudIndex;
            g_nOpenParity = pFrame->m_nParity;
            if (!g_bConverterConfigured) {
                pFrame->m_bLinkPaused = TRUE;
                if (NetConverterSetSerialParams(pFrame->m_strTcpAddress, pFrame->m_nBaudIndex - 2, 0, pFrame->m_nParity, 0))
                    g_bConverterConfigured = TRUE;
                pFrame->m_bLinkPaused = FALSE;
            }
        }
        pFrame->CheckTcpLink();
        return;
    }
    if (pFrame->m_nComPort == g_nOpenComPort && pFrame->m_nBaudIndex == g_nOpenBaudIndex &&
        pFrame->m_nParity == g_nOpenParity)
        return;
    CloseComPort(&g_hComPort);
    g_nOpenComPort = pFrame->m_nComPort;
    g_nOpenBaudIndex = pFrame->m_nBaudIndex;
    g_nOpenParity = pFrame->m_nParity;
    if (pFrame->OpenSerialPort(pFrame->m_nBaudIndex, pFrame->m_nParity, pFrame->m_nComPort))
        return;
    if (!pFrame->m_bConnectRequested)
        return;
    pFrame->m_bConnectRequested = FALSE;
    pFrame->m_bLinkPaused = TRUE;
    const CString text = "\n" + PortOpenFailureText();
    if (pFrame->m_pAlarmWnd)
        pFrame->CloseAlarmWnd();
    if (pFrame->m_pConnectWaitDlg)
        pFrame->CloseConnectWaitDlg();
    pFrame->ShowPortOpenFailure(text);
}

CString PortOpenFailureText()
{
    const CMainFrameState* pFrame = GetMainFrame();
    if (g_hComPort != 0 || g_strOpenFailure.IsEmpty() || (pFrame && !pFrame->m_bSerialLink))
        return CString();
    const CString device = ComPortDevicePath(g_nOpenFailurePort - 1);
    CString text = FormatC("COM%d", g_nOpenFailurePort);
    if (!device.IsEmpty())
        text += " (" + device + ")";
    return text + " " + LoadLangString(IDS_PORT_OPEN_FAILED) + "\n" + g_strOpenFailure;
}

void ForgetPortOpenFailure()
{
    g_strOpenFailure.Empty();
    g_nOpenFailurePort = 0;
}

BOOL WriteLink(const char* buffer, int* pLength)
{
    CMainFrameState* pFrame = GetMainFrame();
    if (!pFrame || !buffer || !pLength || *pLength < 0)
        return FALSE;
    if (!pFrame->m_bSerialLink) {
        CSocketEx* socket = pFrame->m_pSocketEx;
        if (!socket || !socket->IsConnected())
            return FALSE;
        const int sent = socket->SendAll(buffer, *pLength);
        if (sent < 0)
            return FALSE;
        *pLength = sent;
        return TRUE;
    }
    if (g_pLinkLine) {
        g_pLinkLine->Write(buffer, *pLength);
        return TRUE;
    }
    const ComHandle h = g_hComPort;
    if (h == 0)
        return FALSE;
    ModemLines(h, true, TIOCM_RTS);
    const BOOL written = WriteAllBytes(h, buffer, *pLength);
    if (h == g_port.handle && g_port.emulateRtsToggle) {
        // The output queue reads empty while the UART's FIFO or a USB
        // adapter still holds the last bytes: wait until they are on the
        // line, and a little more, before a two-wire converter lets go.
        tcdrain(h);
        LinkSleepMs(kRtsReleaseDelayMs);
        ModemLines(h, false, TIOCM_RTS);
    }
    return written;
}

BOOL ReadLink(char* buffer, int* pCount, int room)
{
    CMainFrameState* pFrame = GetMainFrame();
    if (!pCount)
        return FALSE;
    *pCount = 0;
    if (!pFrame || !buffer)
        return FALSE;
    if (room < 0)
        room = 0;
    if (!pFrame->m_bSerialLink) {
        CSocketEx* socket = pFrame->m_pSocketEx;
        if (!socket || !socket->IsConnected())
            return FALSE;
        // A full buffer takes nothing: what the peer sent more waits in the
        // socket until the next request empties the buffer.
        *pCount = room > 0 ? socket->ReceiveData(buffer, room) : -1;
        return TRUE;
    }
    if (g_pLinkLine) {
        const int n = g_pLinkLine->Read(buffer, room);
        if (n > 0) {
            g_nReceiveTicks = 0;
            *pCount = n;
        }
        return TRUE;
    }
    const ComHandle h = g_hComPort;
    if (h == 0)
        return FALSE;
    // The port is non-blocking: without Modbus, one read takes what is there.
    int waiting = room;
    if (pFrame->m_bModbus) {
        // A Modbus answer has no end mark: wait until it stops growing,
        // keeping the windows painted.
        termios tio {};
        const int rate = tcgetattr(h, &tio) == 0 ? SpeedToRate(cfgetospeed(&tio)) : 0;
        waiting = ModbusSettleInputCount([h] { return ComInputQueueCount(h); },
            [] {
                CSocketEx::PumpMessage(nullptr);
                return GetMainFrame() != nullptr ? TRUE : FALSE;
            },
            ModbusQuietGapMs(rate));
        if (waiting < 0)
            return FALSE;
    }
    const int wanted = waiting < room ? waiting : room;
    if (wanted <= 0)
        return TRUE;
    const ssize_t n = read(h, buffer, static_cast<size_t>(wanted));
    if (n > 0) {
        g_nReceiveTicks = 0;
        *pCount = static_cast<int>(n);
    }
    return TRUE;
}
