/*
 * Drives one serial line through termios. Open claims the device, sets raw mode without flow
 * control and keeps the descriptor non-blocking; reads ask the driver how much is waiting and
 * sleep in poll() while nothing is, and writes go on after partial ones. A failed call leaves a
 * number in error, which a later success does not clear. The descriptor is -1 while the port is
 * closed.
 */
#include "loaders/mirelo/ComPort.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// B0 marks a rate with no constant here; on a line it would mean hang up, so Open refuses it
// before applying anything.
speed_t SpeedOf(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

using Clock = std::chrono::steady_clock;

int MsSince(Clock::time_point start)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

} // namespace

BOOL CComPort::Open(const CString& device, int baud, int dataBits, int stopBits, int parity)
{
    Close();
    openFailure.Empty();
    // O_NONBLOCK keeps the open from waiting for a carrier, O_NOCTTY keeps the line from becoming
    // the controlling terminal, and O_CLOEXEC keeps it out of programs started from here.
    int fd = device.IsEmpty() ? -1 : ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (device.IsEmpty())
            openFailure = "no device is set for this port";
        else if (e == ENOENT || e == ENODEV || e == ENXIO)
            openFailure = CString("the device does not exist (") + std::strerror(e) + ")";
        else if (e == EACCES || e == EPERM)
            openFailure = CString(std::strerror(e)) +
                " (the user must be in the group that owns the device, usually dialout)";
        else
            openFailure = std::strerror(e);
        error = 1;
        return FALSE;
    }
    // Not shared: a port another copy holds is refused, as an exclusive open was.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        openFailure = "the device is in use by another program";
        error = 1;
        return FALSE;
    }
    // flock binds just the programs that ask for it too; this makes the kernel refuse further
    // opens by ordinary users.
    ioctl(fd, TIOCEXCL);
    termios tio {};
    speed_t speed = SpeedOf(baud);
    if (tcgetattr(fd, &tio) != 0 || speed == B0) {
        openFailure = speed == B0 ? FormatC("%d baud is not possible", baud)
                                  : CString("not a serial line (") + std::strerror(errno) + ")";
        ::close(fd);
        error = 2;
        return FALSE;
    }
    cfmakeraw(&tio);
    // The character size is a field of several bits, so it is cleared before CS7 or CS8 is merged
    // in.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag |= dataBits == 7 ? CS7 : CS8;
    if (stopBits == 2)
        tio.c_cflag |= CSTOPB;
    if (parity == 1)
        tio.c_cflag |= PARENB | PARODD;
    else if (parity == 2)
        tio.c_cflag |= PARENB;
    // XON and XOFF are ordinary data bytes in a binary transfer and must not stop the line.
    tio.c_iflag &= ~static_cast<tcflag_t>(INPCK | IXON | IXOFF);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        openFailure = CString("the line settings cannot be set (") + std::strerror(errno) + ")";
        ::close(fd);
        error = 2;
        return FALSE;
    }
    // Stored last, so a failed Open leaves the object closed.
    m_fd = fd;
    m_bDtrRefused = FALSE;
    return TRUE;
}

BOOL CComPort::IsGone() const
{
    if (m_fd < 0)
        return FALSE;
    // No events are asked for: hang-up, error and invalid descriptor are reported regardless.
    pollfd pfd {m_fd, 0, 0};
    if (poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return TRUE;
    termios tio {};
    return tcgetattr(m_fd, &tio) != 0;
}

BOOL CComPort::Purge()
{
    if (m_fd < 0 || tcflush(m_fd, TCIOFLUSH) != 0) {
        error = 3;
        return FALSE;
    }
    return TRUE;
}

BOOL CComPort::Close()
{
    if (m_fd >= 0) {
        tcflush(m_fd, TCIOFLUSH);
        // The exclusive mark sits on the terminal, not on the descriptor, so it is lifted while
        // the descriptor is still open.
        ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
    }
    m_fd = -1;
    return TRUE;
}

BOOL CComPort::Probe(const CString& device)
{
    CComPort port;
    BOOL ok = port.Open(device, 9600, 8, 1, 0);
    port.Close();
    return ok;
}

BOOL CComPort::SetDtr(BOOL on)
{
    int bit = TIOCM_DTR;
    if (m_fd >= 0 && ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bit) == 0)
        return TRUE;
    // errno still comes from the ioctl above. The refusal counts as success but is remembered for
    // DtrRefused.
    if (m_fd >= 0 && (errno == ENOTTY || errno == EINVAL)) {
        m_bDtrRefused = TRUE;
        return TRUE;
    }
    error = 4;
    return FALSE;
}

int CComPort::GetInQueue()
{
    int n = 0;
    if (m_fd < 0 || ioctl(m_fd, FIONREAD, &n) != 0) {
        error = 5;
        return -1;
    }
    return n;
}

BOOL CComPort::ReadAvailable(BYTE* buffer, int& bytesRead, int maxBytes)
{
    bytesRead = 0;
    int n = GetInQueue();
    if (n < 0)
        return FALSE;
    if (n == 0)
        return TRUE;
    // Bytes beyond maxBytes stay queued: with 14 waiting and room for 10, the next call finds 4.
    ssize_t r = ::read(m_fd, buffer, static_cast<size_t>(n < maxBytes ? n : maxBytes));
    if (r < 0) {
        error = 6;
        return FALSE;
    }
    bytesRead = static_cast<int>(r);
    return TRUE;
}

BOOL CComPort::ReadWithTimeout(BYTE* buffer, int& bytesRead, int maxBytes, int timeoutMs)
{
    bytesRead = 0;
    const auto start = Clock::now();
    for (;;) {
        int n = GetInQueue();
        if (n < 0)
            return FALSE;
        if (n > 0)
            break;
        // With a time-out of 50, 50 ms gone leaves 0 and polls 1 ms more; at 51 ms the read fails
        // with 7.
        int left = timeoutMs - MsSince(start);
        if (left < 0) {
            error = 7;
            return FALSE;
        }
        // Sleep until data comes instead of asking the driver in a loop.
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, left > 0 ? left : 1) < 0 && errno != EINTR) {
            error = 6;
            return FALSE;
        }
        if (p.revents & (POLLERR | POLLNVAL)) {
            error = 6;
            return FALSE;
        }
        if ((p.revents & POLLHUP) && GetInQueue() == 0) {
            // The other end went away: nothing can come.
            if (MsSince(start) > timeoutMs) {
                error = 7;
                return FALSE;
            }
            // After a hang-up poll() returns at once, so without this pause the loop would spin
            // until the time-out.
            usleep(1000);
        }
    }
    return ReadAvailable(buffer, bytesRead, maxBytes) ? TRUE : (error = 6, FALSE);
}

BOOL CComPort::Write(const BYTE* buffer, int length)
{
    int done = 0;
    while (m_fd >= 0 && done < length) {
        ssize_t w = ::write(m_fd, buffer + done, static_cast<size_t>(length - done));
        if (w > 0) {
            done += static_cast<int>(w);
        } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{m_fd, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            break;
        }
    }
    // Waits until the bytes have left, so the time-out of a read that follows does not include
    // sending them.
    if (m_fd >= 0)
        tcdrain(m_fd);
    return TRUE;
}

BOOL CComPort::WriteByteEcho(BYTE value, BYTE* buffer, int& bytesRead, int timeoutMs)
{
    // The buffer needs room for 10 bytes. The first byte read counts as the echo, so an older byte
    // still queued would be taken for it; FALSE with bytesRead above 0 means another value came
    // back.
    WriteByte(value);
    if (!ReadWithTimeout(buffer, bytesRead, 10, timeoutMs))
        return FALSE;
    return buffer[0] == value;
}
