/*
 * Non-blocking sockets are driven by polling here: a pump polls the sockets created on the calling
 * thread and turns readiness into OnConnect, OnReceive and OnClose calls. The blocking layer on
 * top loops over that pump, its handlers storing the outcome in an error code and a state which
 * the loops and queries then read. Nothing is notified unless the creating thread pumps, so a wait
 * must keep pumping to see its own result. A read re-arms the next receive notification, and
 * received bytes feed a meter that yields the transfer rate. The socket list and the pump hook are
 * shared between threads under a mutex each, while the last error is kept per thread.
 */
#include "link/net/SocketEx.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

thread_local int t_lastError = 0;

// Every live socket with the thread that created it; a thread's pump delivers
// the notifications of its own sockets only.
std::mutex g_registryMutex;
// The function-local static is built on first use, so a socket constructed during static
// initialisation still finds the list. Callers hold g_registryMutex for as long as they use the
// reference.
std::vector<CAsyncSocket*>& Registry()
{
    static std::vector<CAsyncSocket*> sockets;
    return sockets;
}

std::mutex g_hookMutex;
CSocketEx::PumpHook g_pumpHook;
// Set together with g_pumpHook under g_hookMutex, so a reader sees a hook and the thread it
// belongs to as a pair.
std::thread::id g_hookThread;

// Dotted decimal "a.b.c.d" (each part 0-255, read as decimal even with
// leading zeros); anything else is left to the resolver.
bool ParseDottedDecimal(const char* text, in_addr& out)
{
    unsigned parts[4] = {};
    int part = 0;
    int digits = 0;
    for (const char* p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            // At most three digits per part: "010" is read as 10, while "0010" is rejected.
            if (++digits > 3)
                return false;
            parts[part] = parts[part] * 10 + static_cast<unsigned>(*p - '0');
            if (parts[part] > 255)
                return false;
        } else if (*p == '.' && digits > 0 && part < 3) {
            ++part;
            digits = 0;
        } else {
            return false;
        }
    }
    // Four parts are required and the last may not be empty: "1.2.3" stops with part 2, and
    // "1.2.3." reaches part 3 with no digits.
    if (part != 3 || digits == 0)
        return false;
    out.s_addr = htonl((parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3]);
    return true;
}

// Fills out with family, port and address, trying the numeric form first. Any other name goes to
// getaddrinfo, which blocks the calling thread until the resolver answers. On FALSE the address in
// out must not be used.
bool ResolveIPv4(LPCTSTR address, UINT port, sockaddr_in& out)
{
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(port));
    if (!address || !*address)
        return false;
    if (ParseDottedDecimal(address, out.sin_addr))
        return true;
    // Digits and dots only, yet no address ("1.2.3.999"): not a host name
    // either, and no resolver is asked.
    bool dotted = true;
    for (const char* p = address; *p; ++p)
        if (*p != '.' && (*p < '0' || *p > '9'))
            dotted = false;
    if (dotted)
        return false;
    addrinfo hints {};
    // Restricting the lookup to AF_INET is what makes the cast of ai_addr to sockaddr_in below
    // valid.
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (getaddrinfo(address, nullptr, &hints, &result) != 0 || !result)
        return false;
    // The address is copied out before freeaddrinfo releases the list it lives in; only the first
    // result is used.
    out.sin_addr = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr;
    freeaddrinfo(result);
    return true;
}

// Fetches the socket's pending error as an errno value. SO_ERROR is cleared by being read, so a
// second call normally gives 0 and the caller has to keep the first result.
int SocketErrorOf(int fd)
{
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = errno;
    return err;
}

// Connect outcomes that Windows reports through the connect notification
// rather than from the call itself.
bool IsAsyncConnectOutcome(int err)
{
    switch (err) {
    case ECONNREFUSED:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ETIMEDOUT:
    case ECONNRESET:
    case ECONNABORTED:
        return true;
    default:
        return false;
    }
}

// Waits at most ms milliseconds and returns early once the socket is writable or in error. The
// poll result is ignored because the calling loops test their own conditions again.
void WaitWritable(int fd, int ms)
{
    // A handler run by the pump may have closed the socket; sleeping keeps the caller's loop from
    // spinning.
    if (fd < 0) {
        usleep(static_cast<useconds_t>(ms) * 1000);
        return;
    }
    pollfd p {fd, POLLOUT, 0};
    poll(&p, 1, ms);
}

} // namespace

// Several errno values can share one number: EBADF and ENOTSOCK both become WSAENOTSOCK, and EPIPE
// becomes WSAESHUTDOWN. The mapping therefore cannot be reversed.
int SocketErrorFromErrno(int err)
{
    switch (err) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAENOTSOCK;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
#if EAGAIN != EWOULDBLOCK
    // Compiled only where the two values differ, since a duplicate case label would not compile.
    case EAGAIN:
#endif
    case EWOULDBLOCK: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case EPIPE: case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
    }
}

// The clock's origin is arbitrary and the cast drops high bits, so a single reading means nothing.
// Callers subtract two readings, and the unsigned difference stays right across a wrap.
DWORD GetTickCountMs()
{
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---------------------------------------------------------------------------
// CAsyncSocket

CAsyncSocket::CAsyncSocket()
    : m_thread(std::this_thread::get_id())
{
    // The object is tied to the constructing thread for its whole life, whichever thread later
    // calls Create(): only that thread's pump will notify it.
    std::lock_guard<std::mutex> lock(g_registryMutex);
    Registry().push_back(this);
}

// Leaving the list under the lock is what lets PumpThreadSockets() notice, by pointer lookup, that
// a socket in its snapshot no longer exists.
CAsyncSocket::~CAsyncSocket()
{
    Close();
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto& sockets = Registry();
    sockets.erase(std::remove(sockets.begin(), sockets.end(), this), sockets.end());
}

int CAsyncSocket::GetLastError() { return t_lastError; }
void CAsyncSocket::SetLastError(int error) { t_lastError = error; }

// Run by both Create() and Close(), so no connect outcome or close mark of an old descriptor
// carries over to a new one. It leaves reading disarmed; Create() arms it afterwards.
void CAsyncSocket::ResetNotificationState()
{
    m_bConnectPending = FALSE;
    m_bConnectQueued = FALSE;
    m_nQueuedConnectError = 0;
    m_bStreamConnected = FALSE;
    m_bReadEnabled = FALSE;
    m_bCloseNotified = FALSE;
}

// Opens and binds a descriptor, storing it in the object only when both steps succeed; after a
// failure there is still no handle. An object that already has a handle is refused with WSAEINVAL,
// so Close() must come first.
BOOL CAsyncSocket::Create(UINT localPort, int socketType, LPCTSTR localAddress)
{
    if (HasHandle()) {
        SetLastError(WSAEINVAL);
        return FALSE;
    }
    // SOCK_NONBLOCK makes connect, send and receive return at once, on which the waiting loops
    // rely; SOCK_CLOEXEC keeps the descriptor out of programs started by exec.
    int fd = ::socket(AF_INET, socketType | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetLastError(SocketErrorFromErrno(errno));
        return FALSE;
    }
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(localPort));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (localAddress && *localAddress && !ResolveIPv4(localAddress, localPort, local)) {
        ::close(fd);
        SetLastError(WSAEINVAL);
        return FALSE;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // Saved first because close() may overwrite errno.
        int err = errno;
        ::close(fd);
        SetLastError(SocketErrorFromErrno(err));
        return FALSE;
    }
    m_hSocket = fd;
    m_nType = socketType;
    ResetNotificationState();
    // Armed without waiting for a connect, as a datagram socket receives without one.
    m_bReadEnabled = TRUE;
    return TRUE;
}

void CAsyncSocket::Close()
{
    if (m_hSocket >= 0)
        ::close(m_hSocket);
    m_hSocket = -1;
    ResetNotificationState();
}

// Starts a connect and arranges for exactly one route to OnConnect: a pending connect is found by
// poll, an outcome known at once is queued. The address is resolved before the handle is checked,
// so a bad address gives WSAEINVAL even without a handle.
BOOL CAsyncSocket::Connect(LPCTSTR address, UINT port)
{
    sockaddr_in remote;
    if (!ResolveIPv4(address, port, remote)) {
        SetLastError(WSAEINVAL);
        return FALSE;
    }
    if (!HasHandle()) {
        SetLastError(WSAENOTSOCK);
        return FALSE;
    }
    m_bConnectPending = FALSE;
    m_bConnectQueued = FALSE;
    m_bStreamConnected = FALSE;
    m_bCloseNotified = FALSE;
    if (::connect(m_hSocket, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
        // Success at once is still announced through the pump, so OnConnect runs for it as for a
        // slower connect.
        m_bConnectQueued = TRUE;
        m_nQueuedConnectError = 0;
        return TRUE;
    }
    int err = errno;
    // An interrupted connect carries on in the background, so EINTR is treated like EINPROGRESS;
    // calling connect again would not restart it.
    if (err == EINPROGRESS || err == EINTR) {
        m_bConnectPending = TRUE;
        SetLastError(WSAEWOULDBLOCK);
        return FALSE;
    }
    // An immediate ECONNREFUSED is reported to the caller as WSAEWOULDBLOCK, and the next pump
    // passes 10061 to OnConnect.
    if (IsAsyncConnectOutcome(err)) {
        m_bConnectQueued = TRUE;
        m_nQueuedConnectError = SocketErrorFromErrno(err);
        SetLastError(WSAEWOULDBLOCK);
        return FALSE;
    }
    SetLastError(SocketErrorFromErrno(err));
    return FALSE;
}

// Makes one attempt and may accept fewer bytes than length; SendAll() loops over the rest.
// MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE that
// would end the process.
int CAsyncSocket::Send(const void* buffer, int length)
{
    if (!HasHandle()) {
        SetLastError(WSAENOTSOCK);
        return -1;
    }
    if (length < 0) {
        SetLastError(WSAEINVAL);
        return -1;
    }
    ssize_t n = ::send(m_hSocket, buffer, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (n < 0) {
        SetLastError(SocketErrorFromErrno(errno));
        return -1;
    }
    return static_cast<int>(n);
}

int CAsyncSocket::Receive(void* buffer, int length)
{
    if (!HasHandle()) {
        SetLastError(WSAENOTSOCK);
        return -1;
    }
    if (length < 0) {
        SetLastError(WSAEINVAL);
        return -1;
    }
    // Re-armed before the read and whatever its result, so data left over by a short read is
    // announced again at the next pump. On a stream, a result of 0 for a non-zero length means the
    // peer has finished sending.
    m_bReadEnabled = TRUE;
    ssize_t n = ::recv(m_hSocket, buffer, static_cast<size_t>(length), 0);
    if (n < 0) {
        SetLastError(SocketErrorFromErrno(errno));
        return -1;
    }
    return static_cast<int>(n);
}

// The address is resolved on every call, so passing a host name can block in the resolver each
// time.
int CAsyncSocket::SendTo(const void* buffer, int length, UINT port, LPCTSTR address)
{
    if (!HasHandle()) {
        SetLastError(WSAENOTSOCK);
        return -1;
    }
    sockaddr_in remote;
    if (length < 0 || !ResolveIPv4(address, port, remote)) {
        SetLastError(WSAEINVAL);
        return -1;
    }
    ssize_t n = ::sendto(m_hSocket, buffer, static_cast<size_t>(length), MSG_NOSIGNAL,
        reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
    if (n < 0) {
        SetLastError(SocketErrorFromErrno(errno));
        return -1;
    }
    return static_cast<int>(n);
}

// Re-arms reading as Receive() does. The sender's address and port are written only on success; on
// -1 they keep their previous values.
int CAsyncSocket::ReceiveFrom(void* buffer, int length, CString& senderAddress, UINT& senderPort)
{
    if (!HasHandle()) {
        SetLastError(WSAENOTSOCK);
        return -1;
    }
    if (length < 0) {
        SetLastError(WSAEINVAL);
        return -1;
    }
    m_bReadEnabled = TRUE;
    sockaddr_in from {};
    socklen_t fromLength = sizeof from;
    ssize_t n = ::recvfrom(m_hSocket, buffer, static_cast<size_t>(length), 0,
        reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
        SetLastError(SocketErrorFromErrno(errno));
        return -1;
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    senderAddress = text;
    senderPort = ntohs(from.sin_port);
    return static_cast<int>(n);
}

BOOL CAsyncSocket::ShutDown(int how)
{
    if (!HasHandle()) {
        SetLastError(WSAENOTSOCK);
        return FALSE;
    }
    if (::shutdown(m_hSocket, how) != 0) {
        SetLastError(SocketErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL CAsyncSocket::SetSockOpt(int option, const void* value, int length, int level)
{
    if (!HasHandle()) {
        SetLastError(WSAENOTSOCK);
        return FALSE;
    }
    if (::setsockopt(m_hSocket, level, option, value, static_cast<socklen_t>(length)) != 0) {
        SetLastError(SocketErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnConnect(int) {}
void CAsyncSocket::OnClose(int) {}

// Polls this socket without waiting and runs the handlers that are due. A connect outcome is
// delivered alone; otherwise one call may run OnReceive and then OnClose. Flags are changed before
// a handler is called, because the handler may pump, read or close the socket itself.
BOOL CAsyncSocket::DeliverNotifications()
{
    if (!HasHandle())
        return FALSE;
    if (m_bConnectQueued) {
        m_bConnectQueued = FALSE;
        int code = m_nQueuedConnectError;
        m_bStreamConnected = (code == 0);
        OnConnect(code);
        return TRUE;
    }
    // POLLOUT is requested only during a connect; an idle connected socket is nearly always
    // writable and would be reported at every pump. POLLERR and POLLHUP arrive without being
    // requested.
    pollfd p {m_hSocket, static_cast<short>(POLLIN | POLLRDHUP | (m_bConnectPending ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, 0) <= 0)
        return FALSE;
    const short ev = p.revents;

    if (m_bConnectPending) {
        if (!(ev & (POLLOUT | POLLERR | POLLHUP)))
            return FALSE;
        m_bConnectPending = FALSE;
        // Writability alone does not mean success: the socket error decides, 0 for connected or,
        // say, ECONNREFUSED delivered as 10061.
        int code = SocketErrorFromErrno(SocketErrorOf(m_hSocket));
        m_bStreamConnected = (code == 0);
        OnConnect(code);
        return TRUE;
    }

    BOOL delivered = FALSE;
    // Reading the error also clears it; left pending, it would be returned by the next send or
    // receive.
    if (m_nType == SOCK_DGRAM && (ev & POLLERR))
        SocketErrorOf(m_hSocket); // ICMP reports on a datagram socket are not notified
    if ((ev & POLLIN) && m_bReadEnabled) {
        bool data = true;
        // A stream also polls as readable at its end, so FIONREAD must show waiting bytes; with 0
        // the event is left to the close check. Datagram sockets skip this test because an empty
        // datagram is still a message.
        if (m_nType == SOCK_STREAM) {
            int waiting = 0;
            data = ::ioctl(m_hSocket, FIONREAD, &waiting) == 0 && waiting > 0;
        }
        if (data) {
            // Disarmed before the handler runs: a Receive() inside it arms reading again, and
            // clearing the flag afterwards would undo that.
            m_bReadEnabled = FALSE;
            OnReceive(0);
            delivered = TRUE;
        }
    }
    // The handle is checked again because OnReceive may have closed the socket. The close is
    // announced even if received bytes are still unread.
    if (HasHandle() && m_nType == SOCK_STREAM && m_bStreamConnected && !m_bCloseNotified) {
        // An error is tested before a hang-up so that its code is passed on, for example 10054 for
        // a reset; an orderly end gives 0.
        if (ev & POLLERR) {
            m_bCloseNotified = TRUE;
            OnClose(SocketErrorFromErrno(SocketErrorOf(m_hSocket)));
            delivered = TRUE;
        } else if (ev & (POLLRDHUP | POLLHUP)) {
            m_bCloseNotified = TRUE;
            OnClose(0);
            delivered = TRUE;
        }
    }
    return delivered;
}

// Takes a snapshot of the thread's sockets under the lock and notifies them with the lock
// released. A handler may create or destroy sockets, which locks the same non-recursive mutex and
// would deadlock otherwise. Sockets added by a handler wait for the next pump.
BOOL CAsyncSocket::PumpThreadSockets()
{
    const std::thread::id self = std::this_thread::get_id();
    // Called on every link tick: a thread's few sockets are listed on the
    // stack (a handler may pump again, so one shared list would not do).
    constexpr size_t kOnStack = 16;
    CAsyncSocket* onStack[kOnStack];
    std::vector<CAsyncSocket*> more;
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        for (CAsyncSocket* s : Registry())
            if (s->m_thread == self) {
                if (count < kOnStack)
                    onStack[count] = s;
                else
                    more.push_back(s);
                ++count;
            }
    }
    BOOL delivered = FALSE;
    for (size_t i = 0; i < count; ++i) {
        // With 17 sockets, indexes 0 to 15 come from the array and index 16 is more[0].
        CAsyncSocket* s = i < kOnStack ? onStack[i] : more[i - kOnStack];
        {
            // A handler may have destroyed a socket of this thread meanwhile.
            std::lock_guard<std::mutex> lock(g_registryMutex);
            const auto& sockets = Registry();
            if (std::find(sockets.begin(), sockets.end(), s) == sockets.end())
                continue;
        }
        if (s->DeliverNotifications())
            delivered = TRUE;
    }
    return delivered;
}

// ---------------------------------------------------------------------------
// CRateMeter

DWORD (*CRateMeter::s_pfnTick)() = GetTickCountMs;

void CRateMeter::Reset()
{
    m_dwStartTick = s_pfnTick();
    m_nBytes = 0;
    m_dwElapsed = 0;
}

// Elapsed time is taken when bytes are added, not when the rate is read, so idle time after the
// last call does not lower the figure. The total stops at INT_MAX, tested by subtraction so that
// the check itself cannot overflow.
void CRateMeter::AddBytes(int n)
{
    m_dwElapsed = s_pfnTick() - m_dwStartTick;
    if (n > 0)
        m_nBytes = (m_nBytes > INT_MAX - n) ? INT_MAX : m_nBytes + n;
}

// For example, 1280 bytes in 500 ms give 8 * 1280 / 0.5 = 20480 bits per second. No bytes give 0,
// and the result is capped because converting a double beyond the int range is undefined.
int CRateMeter::GetRate(BOOL reset)
{
    int rate = 0;
    if (m_nBytes >= 1) {
        // Bytes that all came within the reset's own tick count as one millisecond.
        const double seconds = (m_dwElapsed ? m_dwElapsed : 1) / 1000.0;
        const double bitsPerSecond = 8.0 * m_nBytes / seconds;
        rate = bitsPerSecond >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(bitsPerSecond);
    }
    if (reset)
        Reset();
    return rate;
}

// Reading the text restarts the measurement, so each call covers only the time since the last
// reset. A rate of 20480 shows "20.0 Kbit/s", while exactly 1024 still shows "1024 bit/s". The
// text is held in m_strRate, which the next call overwrites.
LPCTSTR CRateMeter::GetRateText()
{
    const int rate = GetRate(TRUE);
    const double k = rate / 1024.0;
    // The figure counts bits, so the label says bits.
    if (k > 1.0)
        m_strRate.Format("%.01f Kbit/s", k);
    else
        m_strRate.Format("%d bit/s", rate);
    return m_strRate;
}

// ---------------------------------------------------------------------------
// CSocketEx

std::atomic<int> CSocketEx::s_nShutdownFailures {0};

// The calling thread becomes the one thread on which the hook runs, so this must be called from
// the thread that owns the windows.
void CSocketEx::SetPumpHook(PumpHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_pumpHook = std::move(hook);
    g_hookThread = std::this_thread::get_id();
}

namespace {
// Runs a copy of the hook after releasing the lock, so the hook may itself pump or replace the
// hook without deadlocking. On another thread, or with no hook set, it returns FALSE.
BOOL CallPumpHook(void* window)
{
    CSocketEx::PumpHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        if (!g_pumpHook || g_hookThread != std::this_thread::get_id())
            return FALSE;
        hook = g_pumpHook;
    }
    return hook(window) ? TRUE : FALSE;
}
} // namespace

// Socket notifications are delivered only when window is null; with a window given, just the hook
// runs.
BOOL CSocketEx::PumpMessage(void* window)
{
    BOOL dispatched = FALSE;
    if (!window && PumpThreadSockets())
        dispatched = TRUE;
    if (CallPumpHook(window))
        dispatched = TRUE;
    return dispatched;
}

BOOL CSocketEx::PumpSocketMessage() { return PumpThreadSockets(); }

// Reads the owner's variable afresh at each call, so it follows changes to that pointer. The
// variable has to outlive its registration through SetOwner().
void* CSocketEx::GetOwnerWindow() const
{
    return (m_ppOwner && m_pfnReadOwner) ? m_pfnReadOwner(m_ppOwner) : nullptr;
}

// TRUE only when an owner was set and its variable has since become null; a socket without an
// owner is never "gone".
BOOL CSocketEx::IsOwnerGone() const
{
    return m_ppOwner && m_pfnReadOwner && m_pfnReadOwner(m_ppOwner) == nullptr;
}

BOOL CSocketEx::ConnectTo(CString address, UINT port)
{
    // Cleared before the attempt, so afterwards the flag speaks of this connect only.
    m_bRefused = FALSE;
    if (HasHandle())
        Close();
    if (!Create(0, SOCK_STREAM)) {
        m_nLastError = GetLastError();
        return FALSE;
    }
    return WaitConnect(address, port);
}

// Starts the connect, then pumps until OnConnect has stored a result, the owner's variable is null
// or kConnectWaitMs has passed. Handlers and window messages run inside this call, so callers must
// expect their own state to change meanwhile.
BOOL CSocketEx::WaitConnect(LPCTSTR address, UINT port)
{
    // -1 means no outcome yet: HasError() wants a positive code and IsConnected() wants 0 while
    // connecting. After a time-out it is still -1, so neither returns TRUE.
    m_nLastError = -1;
    m_nState = SOCK_CONNECTING;
    void* owner = GetOwnerWindow();
    const DWORD start = GetTickCountMs();
    const BOOL completed = Connect(address, port);
    if (!completed && GetLastError() != WSAEWOULDBLOCK) {
        // Nothing under way (an address that does not resolve, or a refusal
        // by the call itself): waiting would only run out the time-out.
        m_nLastError = GetLastError();
        m_rateMeter.Reset();
        return FALSE;
    }
    for (;;) {
        PumpSocketMessage();
        // Keeps the owner (or, without one, the program's windows) painting.
        CallPumpHook(owner);
        // When Connect() completed at once, the single pump above has already delivered the queued
        // OnConnect, so one pass is enough.
        if (completed || IsOwnerGone() || HasError() || IsConnected() || GetTickCountMs() - start >= kConnectWaitMs)
            break;
        WaitWritable(GetSocketHandle(), 1);
    }
    m_rateMeter.Reset();
    return IsConnected();
}

// Repeats a send that would block until some bytes are taken, and returns that count, which may be
// less than length. If a handler closes the socket while pumping, the next Send() fails with
// WSAENOTSOCK and ends the loop.
int CSocketEx::SendChunk(const void* buffer, int length)
{
    const DWORD start = GetTickCountMs();
    for (;;) {
        const int sent = Send(buffer, length);
        if (sent != -1)
            return sent;
        if (GetLastError() != WSAEWOULDBLOCK)
            return -1;
        // A peer that never reads would hold the caller here for ever.
        if (GetTickCountMs() - start >= kSendWaitMs) {
            SetLastError(WSAETIMEDOUT);
            return -1;
        }
        PumpSocketMessage();
        WaitWritable(GetSocketHandle(), 1);
    }
}

// Returns length or -1; after -1 an unknown part may already have been sent. The time limit of
// SendChunk() starts anew for each chunk, so a slow peer that keeps reading is not cut off. An
// earlier error blocks sending until it is cleared.
int CSocketEx::SendAll(const void* buffer, int length)
{
    if (HasError())
        return -1;
    m_nState = SOCK_SENDING;
    if (length < 0) {
        m_nLastError = WSAEINVAL;
        return -1;
    }
    const char* p = static_cast<const char*>(buffer);
    int remaining = length;
    while (remaining > 0) {
        const int sent = SendChunk(p, remaining);
        if (sent == -1) {
            m_nLastError = GetLastError();
            return -1;
        }
        p += sent;
        remaining -= sent;
    }
    return length;
}

int CSocketEx::ReceiveData(void* buffer, int length)
{
    m_nState = SOCK_RECEIVING;
    const int n = Receive(buffer, length);
    if (n == -1)
        m_nLastError = GetLastError();
    else
        m_rateMeter.AddBytes(n);
    return n;
}

// Reads only after OnReceive has set SOCK_DATA_READY, and leaves that state, so each notification
// allows one read. A -1 from here does not change GetErrorCode().
int CSocketEx::ReceiveDatagram(void* buffer, int length, CString& senderAddress, UINT& senderPort)
{
    if (m_nState != SOCK_DATA_READY)
        return -1;
    m_nState = SOCK_RECEIVING;
    return ReceiveFrom(buffer, length, senderAddress, senderPort);
}

BOOL CSocketEx::SetBroadcast(BOOL on)
{
    int value = on ? 1 : 0;
    return SetSockOpt(SO_BROADCAST, &value, static_cast<int>(sizeof value), SOL_SOCKET);
}

// Closes at once if the orderly shutdown works. Otherwise the socket stays open and keeps its
// error, and refusals are counted: 1 to 3 leave it open, the fourth closes it. That is why
// CloseLinkSocket() repeats the call up to three times while HasError() holds. The counter is
// static, so refusals of different sockets add up.
void CSocketEx::Disconnect()
{
    m_nState = SOCK_CLOSED;
    if (ShutDown(SD_SEND)) {
        Close();
        m_nLastError = 0;
        s_nShutdownFailures = 0;
    } else {
        ++s_nShutdownFailures;
    }
    if (s_nShutdownFailures > 3) {
        s_nShutdownFailures = 0;
        Close();
        m_nLastError = 0;
    }
    m_rateMeter.Reset();
}

// Judged from the stored state and error, without asking the system. A finished connect stays in
// SOCK_CONNECTING until the first transfer, and the 0 stored by OnConnect marks it as successful.
BOOL CSocketEx::IsConnected() const
{
    if (!HasHandle())
        return FALSE;
    switch (m_nState) {
    case SOCK_CONNECTING:
        return m_nLastError == 0;
    case SOCK_SENDING:
    case SOCK_DATA_READY:
    case SOCK_RECEIVING:
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CSocketEx::HasError() const
{
    return m_nLastError > 0 && m_nLastError != WSAEWOULDBLOCK && m_nLastError != WSAEINPROGRESS;
}

void CSocketEx::OnConnect(int errorCode)
{
    m_nLastError = errorCode;
    // Kept apart from m_nLastError because Disconnect() clears that code, while ConnectTcp() still
    // needs to know of the refusal on its next attempt.
    if (errorCode == WSAECONNREFUSED)
        m_bRefused = TRUE;
    CAsyncSocket::OnConnect(errorCode);
}

// A reset stores a positive code, so HasError() turns TRUE and CheckTcpLink() closes the link; an
// orderly close stores 0.
void CSocketEx::OnClose(int errorCode)
{
    m_nLastError = errorCode;
    CAsyncSocket::OnClose(errorCode);
}

// Only marks data as ready. The bytes stay in the system's buffer, and no further OnReceive
// follows until a read re-arms it.
void CSocketEx::OnReceive(int errorCode)
{
    m_nLastError = errorCode;
    m_nState = SOCK_DATA_READY;
    CAsyncSocket::OnReceive(errorCode);
}
