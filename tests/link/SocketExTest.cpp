/*
 * Runs CSocketEx against real loopback sockets and CRateMeter against a fake tick source. The
 * connect tests take a port from Listener, or from ClosedPort when they want a refusal, call
 * ConnectTo, and where needed play the peer with plain system calls on the descriptor that Accept
 * returned, so that refusals, resets and full queues come from the kernel. A read with nothing to
 * read returns at once, so ReceiveWithin repeats it. The pump hook and CRateMeter::s_pfnTick are
 * static and outlast a test, so small guard objects put them back on every way out.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/net/SocketEx.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSinceStart(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A TCP listener on 127.0.0.1 with a port of the system's choice.
class Listener {
public:
    explicit Listener(int backlog = 8)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t length = sizeof a;
        // The bind above asked for port 0, which lets the system pick a free one; only getsockname
        // tells which it was, in network byte order.
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length);
        m_port = ntohs(a.sin_port);
        ::listen(m_fd, backlog);
    }
    ~Listener()
    {
        for (int fd : m_extra)
            ::close(fd);
        ::close(m_fd);
    }
    UINT Port() const { return m_port; }
    int Accept(int timeoutMs = 2000)
    {
        pollfd p {m_fd, POLLIN, 0};
        // Poll gives 0 on a time-out and a negative value on failure; both end as -1, so that a
        // missing connection fails the test instead of blocking it in accept4.
        if (::poll(&p, 1, timeoutMs) <= 0)
            return -1;
        int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            m_extra.push_back(fd);
        return fd;
    }
    // Fills the accept queue, so that further connects get no answer.
    void FillQueue()
    {
        // The kernel queues little more than the backlog, so with the backlog of 0 that the
        // callers use, 16 attempts are more than enough.
        for (int i = 0; i < 16; ++i) {
            // Non-blocking, so that connect returns at once and the poll below decides how long to
            // wait. A blocking connect to a full queue would hang here for the system's own retry
            // time.
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            m_extra.push_back(fd);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(m_port));
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            pollfd p {fd, POLLOUT, 0};
            // An accepted connect turns writable well within 300 ms on loopback, so a time-out
            // here means that the kernel dropped the request.
            if (::poll(&p, 1, 300) == 0)
                return; // this one got no answer: the queue is full
        }
    }

private:
    int m_fd = -1;
    UINT m_port = 0;
    std::vector<int> m_extra;
};

// A port on 127.0.0.1 where nothing listens.
UINT ClosedPort()
{
    // The socket is bound but does not listen, and is closed once its number is known, so a
    // connect to that number is refused by the kernel at once.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Calls ReceiveData until it returns something other than -1 or the socket
// records an error.
int ReceiveWithin(CSocketEx& s, char* buffer, int length, int timeoutMs = 2000)
{
    auto start = Clock::now();
    int n = -1;
    while (MsSinceStart(start) < timeoutMs) {
        n = s.ReceiveData(buffer, length);
        // A result of 0 (the peer closed) ends the loop like received data does. On -1 the caller
        // must ask HasError to tell a recorded error from a time-out.
        if (n != -1 || s.HasError())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return n;
}

// The hooks set by the tests capture local variables by reference. Left in place, a hook would
// write to dead variables when a later test waits for a connect.
class PumpHookGuard {
public:
    ~PumpHookGuard() { CSocketEx::SetPumpHook(nullptr); }
};

} // namespace

TEST(SocketEx, NewSocketIsNeitherConnectedNorInError)
{
    CSocketEx s;
    EXPECT_FALSE(s.IsConnected());
    EXPECT_FALSE(s.HasError());
    EXPECT_EQ(s.GetState(), SOCK_IDLE);
    EXPECT_EQ(s.GetErrorCode(), 0);
    EXPECT_FALSE(s.m_bRefused);
}

TEST(SocketEx, RefusedConnectEndsAtOnceAndTheNextConnectClearsTheFlag)
{
    CSocketEx s;
    EXPECT_FALSE(s.ConnectTo("127.0.0.1", ClosedPort()));
    EXPECT_TRUE(s.m_bRefused);
    EXPECT_EQ(s.GetErrorCode(), WSAECONNREFUSED);
    EXPECT_TRUE(s.HasError());
    EXPECT_FALSE(s.IsConnected());

    // The same object is used again on purpose: a refusal must leave it able to connect, with the
    // flag and the error of the first attempt gone.
    Listener listener;
    EXPECT_TRUE(s.ConnectTo("127.0.0.1", listener.Port()));
    EXPECT_FALSE(s.m_bRefused);
    EXPECT_TRUE(s.IsConnected());
    EXPECT_FALSE(s.HasError());
}

// An address that cannot be used ends the connect with its error, not after
// the connect time-out (which leaves the error code at -1).
TEST(SocketEx, UnusableAddressEndsTheConnectWithItsError)
{
    for (const char* address : {"1.2.3.999", "256.0.0.1", "1.2.3", ""}) {
        CSocketEx s;
        EXPECT_FALSE(s.ConnectTo(address, 80)) << address;
        EXPECT_TRUE(s.HasError()) << address;
        EXPECT_EQ(s.GetErrorCode(), WSAEINVAL) << address;
        EXPECT_FALSE(s.IsConnected()) << address;
    }
}

TEST(SocketEx, ConnectToListenerThatNeverAnswersTimesOutAfterFiveSeconds)
{
    // A full queue makes the kernel drop the request silently: neither an accept nor a refusal
    // comes, and only the socket's own time limit can end the wait.
    Listener listener(0);
    listener.FillQueue();
    CSocketEx s;
    auto start = Clock::now();
    EXPECT_FALSE(s.ConnectTo("127.0.0.1", listener.Port()));
    const long long elapsed = MsSinceStart(start);
    // The limit is 5000 ms, less 10 ms for clock rounding. There is no upper bound, so a loaded
    // machine does not fail the test.
    EXPECT_GE(elapsed, 4990) << "gave up before its time";
    // A time-out is told apart from a failure by its code of -1 together with HasError being
    // false; a refusal sets both the flag and a real code.
    EXPECT_EQ(s.GetErrorCode(), -1);
    EXPECT_FALSE(s.HasError());
    EXPECT_FALSE(s.m_bRefused);
}

TEST(SocketEx, ConnectWaitKeepsOwnerPaintingAndEndsWhenOwnerCloses)
{
    PumpHookGuard guard;
    struct Window {} window;
    Window* owner = &window;
    int paints = 0;
    CSocketEx::SetPumpHook([&](void* w) {
        // The hook plays the window procedure: the fifth call for this window clears the owner, so
        // a sixth paint would show that the wait did not look at the owner after pumping.
        if (w == &window && ++paints == 5)
            owner = nullptr; // the owner's window closes
        return TRUE;
    });
    Listener listener(0);
    listener.FillQueue();
    // The socket is given the address of the owner pointer, not its value. That is how it notices,
    // in the middle of the wait, that the pointer has become null.
    CSocketEx s(&owner);
    EXPECT_EQ(s.GetOwnerWindow(), &window);
    EXPECT_FALSE(s.ConnectTo("127.0.0.1", listener.Port()));
    EXPECT_EQ(paints, 5) << "the wait went on after its owner closed";
    EXPECT_TRUE(s.IsOwnerGone());
}

TEST(SocketEx, PumpHookRunsOnlyOnTheThreadThatSetIt)
{
    PumpHookGuard guard;
    int calls = 0;
    CSocketEx::SetPumpHook([&](void*) { ++calls; return FALSE; });
    const UINT port = ClosedPort();
    std::thread worker([port] {
        CSocketEx s;
        s.ConnectTo("127.0.0.1", port);
        // Pumped directly as well, because a refused connect can end before it has any reason to
        // wait.
        CSocketEx::PumpMessage(nullptr);
    });
    worker.join();
    EXPECT_EQ(calls, 0);
    // The counter-check: the hook is still set and runs here, so the zero above is due to the
    // thread and not to a lost hook.
    CSocketEx::PumpMessage(nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(SocketEx, ConnectedSocketSendsReceivesAndSeesThePeerClose)
{
    Listener listener;
    CSocketEx s;
    ASSERT_TRUE(s.ConnectTo("127.0.0.1", listener.Port()));
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);

    EXPECT_EQ(s.SendAll("hello", 5), 5);
    EXPECT_EQ(s.GetState(), SOCK_SENDING);
    // Zeroed so that the five bytes received are followed by a terminator, which the string
    // comparison needs.
    char got[16] = {};
    EXPECT_EQ(::recv(peer, got, sizeof got, 0), 5);
    EXPECT_STREQ(got, "hello");

    char buffer[32];
    // Nothing has been sent yet. The -1 comes with WSAEWOULDBLOCK, which does not count as an
    // error, so callers must not take -1 alone for a broken connection.
    EXPECT_EQ(s.ReceiveData(buffer, sizeof buffer), -1);
    EXPECT_EQ(s.GetErrorCode(), WSAEWOULDBLOCK);
    EXPECT_FALSE(s.HasError());
    EXPECT_TRUE(s.IsConnected());

    ASSERT_EQ(::send(peer, "world!", 6, 0), 6);
    EXPECT_EQ(ReceiveWithin(s, buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), "world!");
    EXPECT_EQ(s.GetState(), SOCK_RECEIVING);

    ::shutdown(peer, SHUT_WR);
    // The peer shut down its sending side only, an orderly end: the read gives 0 and no error is
    // recorded.
    EXPECT_EQ(ReceiveWithin(s, buffer, sizeof buffer), 0);
    EXPECT_FALSE(s.HasError());

    s.Disconnect();
    EXPECT_EQ(s.GetState(), SOCK_CLOSED);
    EXPECT_FALSE(s.IsConnected());
    EXPECT_FALSE(s.HasHandle());
    EXPECT_EQ(s.GetErrorCode(), 0);
}

TEST(SocketEx, SendAllOfNothingReturnsZeroAndRefusesWhileInError)
{
    Listener listener;
    CSocketEx s;
    ASSERT_TRUE(s.ConnectTo("127.0.0.1", listener.Port()));
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    EXPECT_EQ(s.SendAll("", 0), 0);

    // The peer resets the connection: the next read records the error.
    linger hard {1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(peer);
    char buffer[8];
    // A linger time of 0 turned the close into a reset, so this read fails where an ordinary close
    // would have given 0.
    ReceiveWithin(s, buffer, sizeof buffer);
    ASSERT_TRUE(s.HasError());
    EXPECT_EQ(s.GetErrorCode(), WSAECONNRESET);
    // Once an error is recorded, sending is refused and the first error code stays, so the cause
    // of the break is not overwritten.
    EXPECT_EQ(s.SendAll("x", 1), -1);
    EXPECT_EQ(s.GetErrorCode(), WSAECONNRESET);
}

TEST(SocketEx, SendToPeerThatNeverReadsGivesUpWithAnError)
{
    Listener listener;
    CSocketEx s;
    ASSERT_TRUE(s.ConnectTo("127.0.0.1", listener.Port()));
    ASSERT_GE(listener.Accept(), 0);
    // 64 << 20 is 67,108,864 bytes, more than the kernel buffers of both ends hold by default, so
    // SendAll gets stuck partway. It must then report -1, not the count already sent.
    std::vector<char> big(64 << 20, 'x');
    auto start = Clock::now();
    EXPECT_EQ(s.SendAll(big.data(), static_cast<int>(big.size())), -1);
    const long long elapsed = MsSinceStart(start);
    EXPECT_GE(elapsed, 4990) << "gave up before its time";
    EXPECT_EQ(s.GetErrorCode(), WSAETIMEDOUT);
    EXPECT_TRUE(s.HasError());
}

TEST(SocketEx, DatagramIsReadOnlyAfterAReceiveNotification)
{
    CSocketEx s;
    ASSERT_TRUE(s.Create(0, SOCK_DGRAM, "127.0.0.1"));
    sockaddr_in local {};
    socklen_t length = sizeof local;
    getsockname(s.GetSocketHandle(), reinterpret_cast<sockaddr*>(&local), &length);

    int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in senderAddress {};
    senderAddress.sin_family = AF_INET;
    senderAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(sender, reinterpret_cast<sockaddr*>(&senderAddress), sizeof senderAddress);
    length = sizeof senderAddress;
    // The sender is bound beforehand so that its port is known and can be compared with the one
    // ReceiveDatagram reports in host byte order.
    getsockname(sender, reinterpret_cast<sockaddr*>(&senderAddress), &length);
    ::sendto(sender, "one", 3, 0, reinterpret_cast<sockaddr*>(&local), sizeof local);
    ::sendto(sender, "two", 3, 0, reinterpret_cast<sockaddr*>(&local), sizeof local);

    char buffer[16];
    CString from;
    UINT fromPort = 0;
    // Both datagrams have been sent, yet the read gives -1: without a pumped notification the
    // socket does not look at its queue.
    EXPECT_EQ(s.ReceiveDatagram(buffer, sizeof buffer, from, fromPort), -1);

    auto start = Clock::now();
    while (s.GetState() != SOCK_DATA_READY && MsSinceStart(start) < 20000)
        s.PumpSocketMessage();
    ASSERT_EQ(s.GetState(), SOCK_DATA_READY);
    EXPECT_EQ(s.ReceiveDatagram(buffer, sizeof buffer, from, fromPort), 3);
    EXPECT_EQ(std::string(buffer, 3), "one");
    EXPECT_EQ(from, "127.0.0.1");
    EXPECT_EQ(fromPort, ntohs(senderAddress.sin_port));
    // The second datagram waits for its own notification.
    EXPECT_EQ(s.ReceiveDatagram(buffer, sizeof buffer, from, fromPort), -1);
    EXPECT_TRUE(CSocketEx::PumpMessage(nullptr));
    EXPECT_EQ(s.ReceiveDatagram(buffer, sizeof buffer, from, fromPort), 3);
    EXPECT_EQ(std::string(buffer, 3), "two");
    ::close(sender);
}

TEST(SocketEx, FourthFailedDisconnectInARowClosesTheHandle)
{
    {
        // A clean disconnect starts the count afresh.
        Listener listener;
        CSocketEx connected;
        ASSERT_TRUE(connected.ConnectTo("127.0.0.1", listener.Port()));
        connected.Disconnect();
        ASSERT_FALSE(connected.HasHandle());
    }
    // Four different sockets fail once apiece, so the count of failures is shared between objects
    // and not kept in one socket. That is also why the block above first resets it with a
    // disconnect that succeeds.
    CSocketEx s[4];
    for (auto& socket : s)
        ASSERT_TRUE(socket.Create()); // never connected: shutting down fails
    for (int i = 0; i < 3; ++i) {
        s[i].Disconnect();
        // The first three failures keep the handle although the state already says SOCK_CLOSED, so
        // the state alone does not tell whether a handle is left.
        EXPECT_TRUE(s[i].HasHandle()) << i;
        EXPECT_FALSE(s[i].IsConnected());
        EXPECT_EQ(s[i].GetState(), SOCK_CLOSED);
    }
    s[3].Disconnect();
    EXPECT_FALSE(s[3].HasHandle());
    EXPECT_EQ(s[3].GetErrorCode(), 0);
}

TEST(SocketEx, ErrnoValuesMapToWindowsSocketNumbers)
{
    const struct {
        int err;
        int wsa;
    } cases[] = {
        {EWOULDBLOCK, 10035}, {EAGAIN, 10035}, {EINPROGRESS, 10036}, {ECONNREFUSED, 10061},
        {ECONNRESET, 10054}, {ETIMEDOUT, 10060}, {EADDRINUSE, 10048}, {ENOTCONN, 10057}, {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SocketErrorFromErrno(c.err), c.wsa) << c.err;
}

namespace {
// The tick source is a plain function pointer that cannot carry captured state, so the fake time
// lives in a global.
DWORD g_tick = 0;
DWORD FakeTick() { return g_tick; }
} // namespace

TEST(RateMeter, RateAndTextInBitsPerSecond)
{
    struct Restore {
        ~Restore() { CRateMeter::s_pfnTick = GetTickCountMs; }
    } restore;
    CRateMeter::s_pfnTick = FakeTick;
    // The rate is bytes * 8 * 1000 / elapsed ms: 3000 bytes in 1000 ms give 24000, and 24000 /
    // 1024 is 23.4. Exactly 1024 still prints in bit/s. An elapsed time of 0 counts as 1 ms, so 1
    // byte gives 8000, and a result too large for an int stops at INT_MAX.
    const struct {
        DWORD start;
        int bytes;
        DWORD elapsed;
        int rate;
        const char* text;
    } cases[] = {
        {1000, 3000, 1000, 24000, "23.4 Kbit/s"},
        {1000, 128, 1000, 1024, "1024 bit/s"},
        {1000, 0, 1000, 0, "0 bit/s"},
        {0xFFFFFF00u, 3000, 1000, 24000, "23.4 Kbit/s"}, // tick count wraps
        {1000, 1, 0, 8000, "7.8 Kbit/s"}, // within the reset's own tick
        {1000, INT_MAX, 0, INT_MAX, "2097152.0 Kbit/s"},
    };
    for (const auto& c : cases) {
        g_tick = c.start;
        CRateMeter meter;
        // In the wrapping case 0xFFFFFF00 + 1000 becomes 744; the unsigned difference from the
        // start is still 1000.
        g_tick = c.start + c.elapsed;
        if (c.bytes)
            meter.AddBytes(c.bytes);
        // FALSE leaves the meter running, so the text read next is worked out from the same bytes
        // and time.
        EXPECT_EQ(meter.GetRate(FALSE), c.rate) << c.bytes;
        EXPECT_STREQ(meter.GetRateText(), c.text) << c.bytes;
        // Reading the text restarts the meter.
        EXPECT_EQ(meter.GetRate(FALSE), 0);
    }
}
