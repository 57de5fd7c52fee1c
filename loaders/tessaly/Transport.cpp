/*
 * Carries the upgrader's bytes over a serial line or a TCP socket and tells one callback when data
 * arrives, the link opens or it closes. Reads and writes run on the caller's thread, while a
 * second thread per open link waits in poll() and reports what it sees. Both kinds of link report
 * waiting data once, then hold back until the caller has read, which wakes the thread through a
 * pipe. To stop, the pipe's write end is closed and the thread joined before the descriptor it
 * polls is closed. Callbacks run under a mutex that is not recursive, so a callback must neither
 * replace itself nor close its own link.
 */
#include "loaders/tessaly/Transport.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <new>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "loaders/tessaly/Settings.h"
#include "platform/SerialPorts.h"

namespace tessaly {

namespace {

// ProbeSerialPort turns these codes into its answers: not found becomes 1, access denied 2 and the
// general failure -1. Moving an errno to another group therefore changes what a probe says.
uint32_t MapOpenErrno(int e)
{
    switch (e) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return kErrFileNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:
        return kErrAccessDenied;
    default:
        return kErrGeneralFailure;
    }
}

// Only an exact match counts, with no rounding to a near rate. On false, *out is left untouched,
// so the caller must not use it.
bool BaudConstant(int baud, speed_t* out)
{
    static const struct {
        int baud;
        speed_t speed;
    } table[] = {{300, B300}, {600, B600}, {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600},
        {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}};
    for (const auto& row : table)
        if (row.baud == baud) {
            *out = row.speed;
            return true;
        }
    return false;
}

// Both ends are non-blocking: Drain can stop at an empty pipe, and Poke cannot hang on a full one.
// On failure both ends are -1, which Poke and ClosePipe skip.
void MakePipe(int fds[2])
{
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        fds[0] = fds[1] = -1;
}

// Each end becomes -1 once closed, so a second call does nothing, and a write end that was closed
// earlier to stop a thread is not closed twice.
void ClosePipe(int fds[2])
{
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) {
            close(fds[i]);
            fds[i] = -1;
        }
}

// A failed write is ignored on purpose: if the pipe is full, the bytes already in it wake the
// poller just as well.
void Poke(int fd)
{
    if (fd >= 0) {
        const char b = 1;
        [[maybe_unused]] ssize_t n = write(fd, &b, 1);
    }
}

// Ends when the pipe is empty or its write end is closed. Several pokes thus melt into one
// wake-up.
void Drain(int fd)
{
    char buf[64];
    while (read(fd, buf, sizeof buf) > 0) {
    }
}

// Modem-control lines do not exist on pseudo-terminals; the ioctl then
// fails and the line setting is simply not there to change.
void SetLine(int fd, int bit, bool on)
{
    // The ioctl wants a pointer to the bits. TIOCMBIS and TIOCMBIC change just the bits named, so
    // DTR and RTS can be moved one at a time.
    int bits = bit;
    [[maybe_unused]] int rc = ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}

// The steady clock keeps time limits right when the system time is changed during a transfer.
int ElapsedMs(std::chrono::steady_clock::time_point start)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

} // namespace

// "com3" is raised to "COM3", its digits "3" become the number 3, and the settings and device
// enumeration give the path. An empty result means that the name has the wrong form or no device
// was found for it.
CString ResolveSerialDevice(const char* portName)
{
    CString name = portName ? portName : "";
    if (!name.IsEmpty() && name[0] == '/')
        return name;
    CString upper = name;
    upper.MakeUpper();
    if (upper.Left(3) != "COM")
        return CString();
    const CString digits = upper.Mid(3);
    // SpanIncluding returns the leading run of digits. For "COM3x" that is "3", which differs from
    // "3x", so the name is refused.
    if (digits.IsEmpty() || digits.SpanIncluding("0123456789") != digits)
        return CString();
    return MapComPortToDevice(AtoiC(digits), kIniFile);
}

// This is a real open, so for a moment it takes the lock and changes the line settings and control
// lines of the device.
std::string DescribeSerialPort(const char* portName)
{
    CSerialPort port;
    if (port.Open(portName, 0, 0) == 0) {
        port.Close();
        return std::string();
    }
    return port.GetFailureText();
}

// A port that this process already holds also answers 2, because the lock belongs to one open of
// the device and a second open conflicts with it.
int ProbeSerialPort(const char* portName)
{
    CSerialPort port;
    const uint32_t rc = port.Open(portName, 0, 0);
    if (rc == 0) {
        port.Close();
        return 0;
    }
    if (rc == kErrFileNotFound)
        return 1;
    if (rc == kErrAccessDenied)
        return 2;
    return -1;
}

// --- CSerialPort ---

CSerialPort::~CSerialPort() { CSerialPort::Close(); }

// Needs m_strPortLabel to be set already, as the label starts the message. Returns the code so
// that callers can fail in one statement.
uint32_t CSerialPort::Fail(uint32_t code, const std::string& why)
{
    m_strFailure = m_strPortLabel + ": " + why;
    return m_nLastError = code;
}

// A closed port is not stale. An open one must pass three tests: no hang-up on the descriptor,
// terminal settings that can still be read, and a path that still leads to the same node.
bool CSerialPort::IsStale() const
{
    if (m_fd < 0)
        return false;
    // No events are asked for, since poll() reports hang-up and errors regardless. The zero
    // timeout makes this a look, not a wait.
    pollfd pfd {m_fd, 0, 0};
    if (poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return true;
    termios tio {};
    if (tcgetattr(m_fd, &tio) != 0)
        return true;
    // The name now leads to another device than the one held open.
    struct stat held {}, named {};
    if (fstat(m_fd, &held) != 0 || stat(m_strDevice.c_str(), &named) != 0)
        return true;
    // A device plugged in again can come back under the same path and even the same device number.
    // The inode and file system are compared too, so that a node made anew is noticed.
    return held.st_rdev != named.st_rdev || held.st_ino != named.st_ino || held.st_dev != named.st_dev;
}

// The queue sizes are ignored. m_fd is set only after the device has been opened, locked and found
// to be a terminal; the failures before that close the descriptor and leave the port closed.
uint32_t CSerialPort::Open(const char* portName, int, int)
{
    m_nLastError = 0;
    // The open port is left as it is. CSerialTransport::Open relies on this code to decide between
    // keeping the port and opening it anew.
    if (m_fd >= 0)
        return m_nLastError = kErrAlreadyInitialized;
    m_strFailure.clear();
    const CString device = ResolveSerialDevice(portName);
    m_strDevice = device.str();
    const std::string name = portName ? portName : "";
    // Must come before the first Fail, which uses the label. A mapped name shows both parts, as in
    // "COM3 (/dev/ttyUSB0)", while an absolute path stands alone.
    m_strPortLabel = device.IsEmpty() || name == m_strDevice ? name : name + " (" + m_strDevice + ")";
    if (name.empty())
        return Fail(kErrFileNotFound, "no port is chosen");
    if (device.IsEmpty())
        return Fail(kErrFileNotFound, "no device is set for this port");
    // O_NOCTTY stops the line from becoming the controlling terminal of the process. O_NONBLOCK
    // keeps open() from waiting for a carrier, and Read and Write depend on it to keep their own
    // time limits.
    const int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because the calls that build the text may change errno.
        const int e = errno;
        std::string why = std::strerror(e);
        if (e == ENOENT || e == ENODEV || e == ENXIO)
            why = "the device does not exist (" + why + ")";
        else if (e == EACCES || e == EPERM)
            why += " (the user must be in the group that owns the device, usually dialout)";
        else if (e == EBUSY)
            why = "the device is in use by another program";
        return Fail(MapOpenErrno(e), why);
    }
    // No sharing: one lock for programs that honour it, TIOCEXCL for the rest.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Closing the descriptor also gives up a lock held on it, so no path here needs an unlock
        // step.
        close(fd);
        return Fail(kErrAccessDenied, "the device is in use by another program (another copy of Tessaly?)");
    }
    termios tio {};
    // Doubles as the test that the path is a terminal at all, since an absolute path may name any
    // kind of file.
    if (tcgetattr(fd, &tio) != 0) {
        const int e = errno;
        close(fd);
        return Fail(kErrGeneralFailure, std::string("not a serial line (") + std::strerror(e) + ")");
    }
    ioctl(fd, TIOCEXCL);
    // Raw mode passes bytes unchanged, with no echo, line editing or newline translation. CLOCAL
    // ignores the carrier line and CREAD turns the receiver on.
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // With both at zero, an idle line may read as 0 bytes instead of EAGAIN. Read therefore takes
    // 0 as "nothing waiting", not as the end.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);
    // Set before the three calls below, which refuse a closed port.
    m_fd = fd;
    // The mask holds 0x01 and 0x04, the bits that CNotifyingSerialPort tests before it reports
    // data and empty output.
    SetEventMask(0xC5);
    SetReadMode(0);
    return SetHandshake(3);
}

uint32_t CSerialPort::Close()
{
    m_nLastError = 0;
    if (m_fd >= 0) {
        // Exclusive mode belongs to the terminal, not to this descriptor, so it is lifted while
        // the descriptor can still reach it.
        ioctl(m_fd, TIOCNXCL);
        close(m_fd);
        m_fd = -1;
    }
    return 0;
}

// The format packs three codes: 0x020207 gives 7 data bits, parity 2 (even) and stop code 2, hence
// CS7, PARENB and CSTOPB. The checks come before any change, so a refused format leaves the line
// as it was.
uint32_t CSerialPort::SetFormat(int baud, uint32_t format)
{
    m_nLastError = 0;
    if (m_fd < 0)
        return m_nLastError = kErrInvalidHandle;
    const int dataBits = static_cast<int>(format & 0xFF);
    const int parity = static_cast<int>((format >> 8) & 0xFF);
    const int stopBits = static_cast<int>((format >> 16) & 0xFF);
    speed_t speed;
    // The range check on the data bits also guards the index into sizes below, where 5 to 8 become
    // 0 to 3.
    if (!BaudConstant(baud, &speed) || dataBits < 5 || dataBits > 8 || parity > 4 || stopBits > 2)
        return Fail(kErrInvalidParameter, "the line format " + std::to_string(baud) + " baud is not possible");
    termios tio {};
    if (tcgetattr(m_fd, &tio) != 0)
        return Fail(kErrGeneralFailure,
            std::string("the device no longer answers; was it unplugged? (") + std::strerror(errno) + ")");
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    // The steps below only add flags, so those of the former format must go first.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= sizes[dataBits - 5];
    // CMSPAR turns odd and even into fixed parity: with PARODD the bit is mark, without it space.
    if (parity == 1)
        tio.c_cflag |= PARENB | PARODD;
    else if (parity == 2)
        tio.c_cflag |= PARENB;
    else if (parity == 3)
        tio.c_cflag |= PARENB | PARODD | CMSPAR;
    else if (parity == 4)
        tio.c_cflag |= PARENB | CMSPAR;
    // Codes 1 and 2 end up the same, as termios has a single flag for more than one stop bit.
    if (stopBits != 0)
        tio.c_cflag |= CSTOPB;
    if (parity != 0)
        tio.c_iflag |= INPCK;
    else
        tio.c_iflag &= ~static_cast<tcflag_t>(INPCK);
    // A pseudo-terminal keeps CS8 and one stop bit whatever is asked; that is
    // no failure, the line has no bits to frame.
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0)
        return Fail(kErrGeneralFailure,
            std::string("the line format cannot be set (") + std::strerror(errno) + ")");
    return 0;
}

// With addToMask the other mask bits stay: 0xC5 becomes 0xC7.
uint32_t CSerialPort::SetEventChar(char ch, bool addToMask)
{
    m_nLastError = 0;
    if (m_fd < 0)
        return m_nLastError = kErrInvalidHandle;
    m_chEvent = ch;
    if (addToMask)
        return SetEventMask(m_nEventMask | 0x02);
    return 0;
}

// A zero character may be a stored one or mean a closed port; m_nLastError tells them apart.
char CSerialPort::GetEventChar()
{
    m_nLastError = 0;
    if (m_fd < 0) {
        m_nLastError = kErrInvalidHandle;
        return 0;
    }
    return m_chEvent;
}

uint32_t CSerialPort::SetEventMask(uint32_t mask)
{
    m_nLastError = 0;
    if (m_fd < 0)
        return m_nLastError = kErrInvalidHandle;
    m_nEventMask = mask;
    return 0;
}

uint32_t CSerialPort::GetEventMask() const { return m_fd < 0 ? 0 : m_nEventMask; }

// Mode 1 is RTS/CTS and mode 2 XON/XOFF. Modes 0 and 3 have no flow control and differ in RTS,
// which is low in 0 and high in 3.
uint32_t CSerialPort::SetHandshake(int mode)
{
    m_nLastError = 0;
    if (m_fd < 0)
        return m_nLastError = kErrInvalidHandle;
    if (mode < 0 || mode > 3)
        return m_nLastError = kErrInvalidArg;
    termios tio {};
    if (tcgetattr(m_fd, &tio) != 0)
        return m_nLastError = kErrGeneralFailure;
    // Both kinds are cleared first, so that a change from mode 1 to 2 does not leave the two
    // active together.
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    if (mode == 1)
        tio.c_cflag |= CRTSCTS;
    if (mode == 2)
        tio.c_iflag |= IXON | IXOFF;
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0)
        return m_nLastError = kErrGeneralFailure;
    // In mode 1 the driver moves RTS itself, so the lines are left alone. The other modes drop
    // DTR.
    if (mode != 1) {
        SetLine(m_fd, TIOCM_DTR, false);
        SetLine(m_fd, TIOCM_RTS, mode == 3);
    }
    m_nHandshake = mode;
    return 0;
}

int CSerialPort::GetHandshake()
{
    m_nLastError = 0;
    if (m_fd < 0) {
        m_nLastError = kErrInvalidHandle;
        return -1;
    }
    // Mode 3 is reported as 0, so the result cannot be passed back to SetHandshake to restore it.
    return m_nHandshake == 1 ? 1 : m_nHandshake == 2 ? 2 : 0;
}

// Mode 0 makes Read return what is waiting; mode 1 makes it wait for the full count or the time
// limit.
uint32_t CSerialPort::SetReadMode(int mode)
{
    m_nLastError = 0;
    if (m_fd < 0)
        return m_nLastError = kErrInvalidHandle;
    if (mode != 0 && mode != 1)
        return m_nLastError = kErrInvalidArg;
    m_nReadMode = mode;
    return 0;
}

// Repeats partial writes until the driver has taken all bytes. *done is set on failure and timeout
// too, so the caller knows how much went out.
uint32_t CSerialPort::Write(const void* bytes, int count, int* done, int limitMs)
{
    m_nLastError = 0;
    if (done)
        *done = 0;
    if (m_fd < 0)
        return m_nLastError = kErrInvalidHandle;
    // Never hang on a line nobody reads: ten seconds at most.
    if (limitMs < 0 || limitMs > 10000)
        limitMs = 10000;
    const auto start = std::chrono::steady_clock::now();
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    int written = 0;
    while (written < count) {
        const ssize_t n = write(m_fd, p + written, static_cast<size_t>(count - written));
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            if (done)
                *done = written;
            return m_nLastError = kErrGeneralFailure;
        }
        // The limit covers the whole call and is not renewed by progress: with 10000 ms allowed
        // and 4000 gone, poll() waits 6000 at most.
        const int left = limitMs - ElapsedMs(start);
        if (left <= 0) {
            if (done)
                *done = written;
            return m_nLastError = kErrTimeout;
        }
        pollfd pfd {m_fd, POLLOUT, 0};
        poll(&pfd, 1, left);
    }
    if (done)
        *done = written;
    return 0;
}

// Collects bytes over several reads until the count is reached. In mode 0 an empty line ends it
// with success, even when *done is 0.
uint32_t CSerialPort::Read(void* buffer, int count, int* done, int limitMs)
{
    m_nLastError = 0;
    if (done)
        *done = 0;
    if (m_fd < 0)
        return m_nLastError = kErrInvalidHandle;
    uint8_t* p = static_cast<uint8_t*>(buffer);
    int got = 0;
    const auto start = std::chrono::steady_clock::now();
    while (got < count) {
        const ssize_t n = read(m_fd, p + got, static_cast<size_t>(count - got));
        if (n > 0) {
            got += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            if (done)
                *done = got;
            return m_nLastError = kErrGeneralFailure;
        }
        // Read mode 0 returns what was waiting.
        if (m_nReadMode == 0)
            break;
        // A negative limit waits in rounds of 1000 ms and never gets to the timeout below.
        int left = limitMs < 0 ? 1000 : limitMs - ElapsedMs(start);
        if (left <= 0) {
            if (done)
                *done = got;
            return m_nLastError = kErrTimeout;
        }
        pollfd pfd {m_fd, POLLIN, 0};
        poll(&pfd, 1, left);
    }
    if (done)
        *done = got;
    return 0;
}

// --- CNotifyingSerialPort ---

CNotifyingSerialPort::~CNotifyingSerialPort() { CNotifyingSerialPort::Close(); }

// The order matters: the reader thread polls both the port and the pipe, so both must exist before
// it starts.
uint32_t CNotifyingSerialPort::OpenListening(const char* portName)
{
    const uint32_t rc = Open(portName, 0, 0);
    if (rc != 0)
        return rc;
    const CString name = portName ? portName : "";
    if (name.GetLength() < 255)
        m_strPortName = name;
    MakePipe(m_wakePipe);
    if (m_wakePipe[0] < 0) {
        CSerialPort::Close();
        return m_nLastError = kErrGeneralFailure;
    }
    const uint32_t started = StartListener();
    if (started != 0) {
        Close();
        // Close has just set m_nLastError to 0, so the reason is put back after it.
        return m_nLastError = started;
    }
    return 0;
}

// Does nothing when the reader already runs. Arming comes before the start so that the first pass
// of the loop watches for input.
uint32_t CNotifyingSerialPort::StartListener()
{
    if (m_reader.joinable())
        return 0;
    {
        std::lock_guard<std::mutex> lock(m_armMutex);
        m_bArmed = true;
    }
    // std::thread throws when the system cannot give a thread; callers here expect a code.
    try {
        m_reader = std::thread([this] { ReaderLoop(); });
    } catch (...) {
        return kErrGeneralFailure;
    }
    return 0;
}

// The closed write end raises POLLHUP on the read end, which ends a poll() that has no timeout.
// The join also waits for a callback in progress, so this must not be called from a callback on
// the reader thread.
uint32_t CNotifyingSerialPort::StopListener()
{
    if (m_reader.joinable()) {
        // A closed write end tells the reader to end.
        if (m_wakePipe[1] >= 0) {
            close(m_wakePipe[1]);
            m_wakePipe[1] = -1;
        }
        m_reader.join();
    }
    return 0;
}

// The reader must be gone before the descriptor is closed, or it could poll a number that another
// open has since been given.
uint32_t CNotifyingSerialPort::Close()
{
    StopListener();
    ClosePipe(m_wakePipe);
    return CSerialPort::Close();
}

// A null context switches reports off. Because Report holds the same lock during the call, the
// former callback is no longer running once this returns.
void CNotifyingSerialPort::SetCallback(void* context, TransportCallback callback)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_pContext = context;
    m_pCallback = context ? callback : nullptr;
}

// Runs on the reader thread, but for kEvOutputEmpty on the thread that called Write. The callback
// must cope with both.
void CNotifyingSerialPort::Report(int code)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    // No line-error flags exist to report on Linux.
    m_nLastError = 0;
    if (m_pContext && m_pCallback)
        m_pCallback(static_cast<int>(m_nLastError.load()), code, m_pContext);
}

// The reader may be asleep in a poll() that does not ask for input. Setting the flag alone would
// not reach it, so the pipe wakes it to look again.
void CNotifyingSerialPort::Rearm()
{
    {
        std::lock_guard<std::mutex> lock(m_armMutex);
        if (m_bArmed)
            return;
        m_bArmed = true;
    }
    Poke(m_wakePipe[1]);
}

uint32_t CNotifyingSerialPort::Read(void* buffer, int count, int* done, int limitMs)
{
    const uint32_t rc = CSerialPort::Read(buffer, count, done, limitMs);
    // Comes after the read, so that bytes being taken now are not announced again. It runs on
    // failure too, or no further data would be reported.
    Rearm();
    return rc;
}

uint32_t CNotifyingSerialPort::Write(const void* bytes, int count, int* done, int limitMs)
{
    const uint32_t rc = CSerialPort::Write(bytes, count, done, limitMs);
    if (rc == 0 && (m_nEventMask & 0x04))
        Report(kEvOutputEmpty);
    return rc;
}

// Announces the opening, then waits for the line and the pipe. Each data report switches interest
// in input off until Rearm; otherwise unread bytes would end every poll() at once and flood the
// callback.
void CNotifyingSerialPort::ReaderLoop()
{
    Report(kEvOpened);
    for (;;) {
        bool armed;
        {
            std::lock_guard<std::mutex> lock(m_armMutex);
            armed = m_bArmed;
        }
        // Even with no events asked for, poll() still reports a hang-up, so a lost device is
        // noticed while data waits unread.
        pollfd fds[2] = {{m_wakePipe[0], POLLIN, 0}, {m_fd, static_cast<short>(armed ? POLLIN : 0), 0}};
        const int n = poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents & (POLLHUP | POLLERR))
            return; // asked to stop: no closed report, as the port is being closed
        if (fds[0].revents & POLLIN)
            Drain(m_wakePipe[0]);
        if (fds[1].revents & POLLIN) {
            {
                // Must come before the report: the callback may call Read, which arms again, and
                // clearing the flag afterwards would undo that and silence the line. The lock is
                // released first because Rearm takes it too.
                std::lock_guard<std::mutex> lock(m_armMutex);
                m_bArmed = false;
            }
            if (m_nEventMask & 0x01)
                Report(kEvData);
            else
                Rearm();
        } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // Reached only when no input is pending, so the last bytes are reported ahead of the
            // closing. The descriptor stays open until Close.
            Report(kEvClosed);
            return;
        }
    }
}

// --- CSerialTransport ---

CSerialTransport::~CSerialTransport() { m_port.Close(); }

// Parameters of another kind, or null, give false. A port already open under the same name is
// kept, and the format is applied in either case, so a new baud rate needs no reopening.
bool CSerialTransport::Open(const ConnectionParams* params)
{
    const auto* serial = dynamic_cast<const SerialConnectionParams*>(params);
    if (!serial)
        return false;
    m_strFailure.clear();
    uint32_t rc = m_port.OpenListening(serial->m_strPort);
    if (rc == kErrAlreadyInitialized) {
        // Same name, but the device behind it may have gone and come back
        // (a USB adapter plugged in again): then it is opened anew.
        if (m_port.GetPortName() != serial->m_strPort || m_port.IsStale()) {
            m_port.Close();
            if (m_port.OpenListening(serial->m_strPort) != 0) {
                m_strFailure = m_port.GetFailureText();
                return false;
            }
        }
    } else if (rc != 0) {
        m_strFailure = m_port.GetFailureText();
        return false;
    }
    const uint32_t format = static_cast<uint32_t>(serial->m_nDataBits) |
        (static_cast<uint32_t>(serial->m_nParity) << 8) | (static_cast<uint32_t>(serial->m_nStopBits) << 16);
    if (m_port.SetFormat(serial->m_nBaudRate, format) != 0) {
        m_strFailure = m_port.GetFailureText();
        return false;
    }
    return true;
}

// The limit of -1 becomes ten seconds in the port. A result below count means a failure or
// timeout, and HasError tells that it was one.
int CSerialTransport::Write(const void* bytes, int count, int)
{
    int done = 0;
    m_port.Write(bytes, count, &done, -1);
    return done;
}

// Does not wait: 0 means nothing was there, -1 an error.
int CSerialTransport::Read(void* buffer, int capacity, int)
{
    int done = 0;
    if (m_port.Read(buffer, capacity, &done, 0) != 0)
        return -1;
    return done;
}

void CSerialTransport::Close() { m_port.Close(); }

void CSerialTransport::SetCallback(void* context, TransportCallback callback) { m_port.SetCallback(context, callback); }

// --- TCP ---

namespace {

enum : int {
    kOpConnect = 10001,
    kOpClose = 10002,
    kOpSend = 10003,
    kOpReceive = 10004,
};

// Gives errno values their Winsock numbers. Unlisted errors become 10022, so that a failure can
// never look like the 0 of success.
int MapSocketErrno(int e)
{
    switch (e) {
    case 0:
        return 0;
    case EWOULDBLOCK:
    case EINPROGRESS:
        return 10035;
    case EALREADY:
        return 10036;
    case ECONNREFUSED:
        return 10061;
    case ECONNRESET:
        return 10054;
    case ENOTCONN:
        return 10057;
    case ETIMEDOUT:
        return 10060;
    case EHOSTUNREACH:
        return 10065;
    case ENETUNREACH:
        return 10051;
    default:
        return 10022;
    }
}

} // namespace

CTransportSocket::~CTransportSocket()
{
    StopWatcher();
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

// Nothing to prepare: the descriptor is made in Connect, once the address family is known.
bool CTransportSocket::Create() { return true; }

void CTransportSocket::SetCallback(void* context, TransportCallback callback)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_pContext = context;
    m_pCallback = context ? callback : nullptr;
}

// The error is stored before the callback runs. A callback that sends as soon as it hears
// kEvOpened needs the 0 to be in place, since Send refuses to work with any other value.
void CTransportSocket::Notify(int code, int error)
{
    m_nError = error;
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    if (m_pContext && m_pCallback)
        m_pCallback(m_nError, code, m_pContext);
}

// Returns -1 both for a failure and for a connect still under way; GetError gives 10035 for the
// latter. The lookup of the host happens here and may block the caller.
int CTransportSocket::Connect(const char* host, unsigned port)
{
    m_nError = -1;
    m_nOperation = kOpConnect;
    // The former watcher still polls the old descriptor, so it is stopped before that is closed.
    StopWatcher();
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host, service.c_str(), &hints, &found) != 0 || !found) {
        // getaddrinfo has its own error numbers instead of errno, so a fixed code stands for all
        // its failures.
        m_nError = 11001; // host not found
        return -1;
    }
    m_fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_nError = MapSocketErrno(errno);
        freeaddrinfo(found);
        return -1;
    }
    const int rc = connect(m_fd, found->ai_addr, found->ai_addrlen);
    // Kept at once, as freeaddrinfo may change errno.
    const int err = rc == 0 ? 0 : errno;
    freeaddrinfo(found);
    MakePipe(m_wakePipe);
    m_bWantRead = true;
    // The connect normally goes on in the background ("would block"). The
    // state is set before the watcher starts: its "opened" report may come
    // first and must not be overwritten.
    if (rc != 0)
        m_nError = MapSocketErrno(err);
    m_watcher = std::thread([this] { Watch(); });
    return rc != 0 ? -1 : 0;
}

void CTransportSocket::StopWatcher()
{
    if (m_watcher.joinable()) {
        if (m_wakePipe[1] >= 0) {
            close(m_wakePipe[1]);
            m_wakePipe[1] = -1;
        }
        m_watcher.join();
    }
    // Comes after the join because the watcher polls the read end. It also covers a pipe that has
    // no watcher.
    ClosePipe(m_wakePipe);
}

// Works in two phases: first it waits for the connect to end, then for data or the closing by the
// peer. A failed connect is reported as kEvOpened with an error, and the thread ends.
void CTransportSocket::Watch()
{
    bool connected = false;
    for (;;) {
        // A socket turns writable when its connect ends. After that POLLOUT is dropped, since an
        // idle socket is writable and would make poll() return without pause.
        short events = connected ? (m_bWantRead ? POLLIN : 0) : POLLOUT;
        pollfd fds[2] = {{m_wakePipe[0], POLLIN, 0}, {m_fd, events, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents & (POLLHUP | POLLERR))
            return;
        if (fds[0].revents & POLLIN)
            Drain(m_wakePipe[0]);
        if (!connected && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            int err = 0;
            socklen_t len = sizeof err;
            // The socket wakes the poll on success and on failure alike; SO_ERROR holds the
            // result, 0 for a connection.
            getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len);
            Notify(kEvOpened, MapSocketErrno(err));
            if (err != 0)
                return;
            connected = true;
            continue;
        }
        if (connected && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char probe;
            // Data and the peer's closing both wake the poll. Peeking one byte tells them apart
            // without taking it: 0 means closed, and bytes sent before the closing are seen first.
            const ssize_t n = recv(m_fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN)) {
                Notify(kEvClosed, n == 0 ? 0 : MapSocketErrno(errno));
                return;
            }
            // Cleared before the report, because the callback may call Receive, which sets it
            // again.
            m_bWantRead = false;
            Notify(kEvData, 0);
        }
    }
}

// Returns 0 until the connect has succeeded and after any stored error. It may also take fewer
// bytes than asked; the caller has to send the rest.
int CTransportSocket::Send(const void* bytes, int count)
{
    if (m_nError != 0)
        return 0;
    m_nOperation = kOpSend;
    // MSG_NOSIGNAL turns a send on a broken connection into an error; otherwise SIGPIPE could end
    // the process.
    const ssize_t n = send(m_fd, bytes, static_cast<size_t>(count), MSG_NOSIGNAL);
    if (n < 0) {
        m_nError = MapSocketErrno(errno);
        return -1;
    }
    return static_cast<int>(n);
}

// A result of 0 may mean no data yet, a stored error or the peer's closing; kEvClosed is what
// tells the closing.
int CTransportSocket::Receive(void* buffer, int capacity)
{
    if (m_nError != 0)
        return 0;
    m_nOperation = kOpReceive;
    const ssize_t n = recv(m_fd, buffer, static_cast<size_t>(capacity), MSG_DONTWAIT);
    // Interest is switched on again after the read, and the poke makes the sleeping watcher build
    // its poll set anew.
    m_bWantRead = true;
    Poke(m_wakePipe[1]);
    if (n < 0) {
        if (errno == EAGAIN)
            return 0;
        m_nError = MapSocketErrno(errno);
        return -1;
    }
    return static_cast<int>(n);
}

// With an error stored, a connect still pending included, this returns 0 and keeps the descriptor,
// which the next Connect or the destructor closes. Otherwise the sending side is ended first and
// the watcher stopped before the close.
int CTransportSocket::ShutdownAndClose()
{
    if (m_nError != 0)
        return 0;
    m_nOperation = kOpClose;
    shutdown(m_fd, SHUT_WR);
    StopWatcher();
    close(m_fd);
    m_fd = -1;
    return 1;
}

bool CSocketTransport::Open(const ConnectionParams* params)
{
    const auto* tcp = dynamic_cast<const TcpConnectionParams*>(params);
    if (!tcp)
        return false;
    if (!m_socket.Create())
        return false;
    // False is also the answer while the connect goes on in the background. HasError then stays
    // false, and kEvOpened brings the outcome.
    return m_socket.Connect(tcp->m_strHost, tcp->m_nPort) == 0;
}

int CSocketTransport::Write(const void* bytes, int count, int) { return m_socket.Send(bytes, count); }

int CSocketTransport::Read(void* buffer, int capacity, int) { return m_socket.Receive(buffer, capacity); }

void CSocketTransport::Close() { m_socket.ShutdownAndClose(); }

void CSocketTransport::SetCallback(void* context, TransportCallback callback) { m_socket.SetCallback(context, callback); }

// The initial -1 and the two "in progress" codes, 10035 and 10036, do not count as errors.
bool CSocketTransport::HasError() const
{
    const int e = m_socket.GetError();
    return e > 0 && e != 10035 && e != 10036;
}

// Returns null when memory runs out, so the caller must check. The caller owns the result and
// gives it to DestroyTransport.
CTransport* CreateTransport(int type)
{
    if (type == kTransportTcp)
        return new (std::nothrow) CSocketTransport;
    return new (std::nothrow) CSerialTransport;
}

void DestroyTransport(CTransport** transport)
{
    if (!transport || !*transport)
        return;
    const int type = (*transport)->GetType();
    // An object that reports any other type is not deleted, and its pointer stays set.
    if (type != kTransportTcp && type != kTransportSerial)
        return;
    delete *transport;
    *transport = nullptr;
}

} // namespace tessaly
