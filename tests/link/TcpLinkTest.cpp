/*
 * Drives the TCP side of the link through a test frame against real loopback sockets. Tests either
 * call CheckTcpLink directly, one call per step of connecting, closing or resetting, or use Tick,
 * where the first tick prepares a request and the second connects and sends it. LoopbackServer
 * plays the instrument by hand, while FakeAdapter plays the converter that is reset after a
 * refusal. Link state, receive buffer and reset port are globals shared with the code under test,
 * so the fixture's order of set-up and tear-down matters.
 */
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "FakeAdapter.h"
#include "LinkTestFrame.h"
#include "state/EngineCommand.h"
#include "link/Frame.h"
#include "link/net/SocketEx.h"
#include "link/net/TcpLink.h"
#include "platform/LangStrings.h"

namespace korvane::test {
namespace {

// A TCP listener on 127.0.0.1 that the test drives by hand.
class LoopbackServer {
public:
    LoopbackServer()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // The kernel completes connections into this queue without an accept. A test can therefore
        // connect and call Accept afterwards on the same thread, or leave Accept out while the
        // link reconnects many times.
        listen(m_fd, 64);
        socklen_t length = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length);
        m_port = ntohs(a.sin_port);
    }
    ~LoopbackServer()
    {
        for (int c : m_clients)
            close(c);
        close(m_fd);
    }
    int Port() const { return m_port; }
    // The next connection, or -1 when none came within the time.
    int Accept(int timeoutMs = 2000)
    {
        pollfd p {m_fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return -1;
        int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0)
            m_clients.push_back(c);
        return c;
    }

private:
    int m_fd = -1;
    int m_port = 0;
    std::vector<int> m_clients;
};

// A loopback port nobody listens on: connecting to it is refused.
int RefusingPort()
{
    // Binding reserves a free port just long enough to learn its number; as no listen follows, the
    // kernel refuses connects to it.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

class TcpLinkTest : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        WriteProfileInt("COM", "SERIAL", 0);
        frame = std::make_unique<LinkTestFrame>();
        frame->m_bSerialLink = FALSE;
        frame->m_strTcpAddress = "127.0.0.1";
        frame->m_bLinkPaused = FALSE;
    }
    void TearDown() override
    {
        // The frame goes first, while the state that the base class set up for it still exists.
        frame.reset();
        // One test points this global at its own fake adapter, whose port is gone once that test
        // ends.
        g_nAdapterResetPort = 1461;
        LinkTest::TearDown();
    }
    std::unique_ptr<LinkTestFrame> frame;
};

TEST_F(TcpLinkTest, PeerSendingMoreThanTheBufferCausesNoOverflow)
{
    LoopbackServer server;
    frame->m_nTcpPort = server.Port();
    Tick(2); // prepare, then send (connects)
    ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    // A frame begun and never ended: it stays whole in the buffer.
    const std::string flood = "\x02" + std::string(20000, 'A');
    ASSERT_EQ(send(peer, flood.data(), flood.size(), 0), static_cast<ssize_t>(flood.size()));

    ASSERT_TRUE(TickUntil([] { return g_nReceiveLength >= RECEIVE_BUFFER_SIZE - 1; }, 2000));
    // More bytes are still waiting in the kernel, so these ticks would push the length past the
    // end if a full buffer were still read into.
    Tick(20);
    // The last byte of the buffer is kept for the terminator, so the length stops one short of the
    // size.
    EXPECT_EQ(g_nReceiveLength, RECEIVE_BUFFER_SIZE - 1);
    EXPECT_EQ(g_pReceiveBuffer[RECEIVE_BUFFER_SIZE - 1], '\0');
    EXPECT_EQ(g_nLinkState, LINK_RECEIVE);
}

TEST_F(TcpLinkTest, RefusedConnectionStartsOneResetWorkerThatConnectsOnce)
{
    SetLangString(31073, "No connection");
    FakeAdapter adapter;
    adapter.SetReplies("RST", {{"SETC", 300}});
    g_nAdapterResetPort = adapter.TcpPort();
    frame->m_nTcpPort = RefusingPort();

    // The first check meets the refusal: it pauses the link and shows the notice with the address,
    // but leaves the adapter alone.
    frame->CheckTcpLink();
    EXPECT_TRUE(frame->m_pSocketEx->m_bRefused);
    EXPECT_TRUE(frame->m_bLinkPaused);
    ASSERT_EQ(frame->connectWaitShown.size(), 1u);
    EXPECT_EQ(frame->connectWaitShown[0], "No connection|127.0.0.1");
    EXPECT_EQ(adapter.TcpConnections(), 0);

    // The next attempt resets the converter instead of connecting.
    frame->CheckTcpLink();
    EXPECT_TRUE(frame->m_bConnecting);
    frame->CheckTcpLink(); // while it runs: no second worker
    // The reset runs on its own thread, so the test waits in real time, at most 500 * 10 ms = 5 s,
    // for the flag to drop.
    for (int i = 0; i < 500 && frame->m_bConnecting; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(frame->m_bConnecting);
    EXPECT_EQ(frame->m_pConnectThread.load(), nullptr);
    EXPECT_EQ(adapter.TcpConnections(), 1);
    ASSERT_EQ(adapter.Requests().size(), 1u);
    EXPECT_EQ(adapter.Requests()[0].substr(0, 3), "RST");

    // Then the link connects again (and is refused again).
    frame->CheckTcpLink();
    // The count stays at 1: after one reset the link goes back to its own port, and it takes a
    // fresh refusal to start another reset.
    EXPECT_EQ(adapter.TcpConnections(), 1);
    EXPECT_TRUE(frame->m_pSocketEx->m_bRefused);
}

TEST_F(TcpLinkTest, BrokenConnectionIsClosedThenMadeAgain)
{
    LoopbackServer server;
    frame->m_nTcpPort = server.Port();
    frame->CheckTcpLink();
    ASSERT_TRUE(frame->m_pSocketEx->IsConnected());
    int peer = server.Accept();
    ASSERT_GE(peer, 0);
    linger hard {1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(peer);
    // Gives the reset time to arrive; a read before it would find an empty line and record no
    // error.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char buffer[16];
    int count = 0;
    ReadLink(buffer, &count, sizeof buffer); // the reset is seen here
    ASSERT_TRUE(frame->m_pSocketEx->HasError());

    frame->CheckTcpLink();
    // The check that finds the error only closes the connection and asks for one sleep of 2000 ms.
    // Connecting is left to the next check, and unlike a refusal the break does not pause the
    // link.
    EXPECT_EQ(s_sleeps, std::vector<int>({2000}));
    EXPECT_FALSE(frame->m_pSocketEx->IsConnected());
    EXPECT_FALSE(frame->m_bLinkPaused);
    frame->CheckTcpLink();
    EXPECT_TRUE(frame->m_pSocketEx->IsConnected());
    EXPECT_GE(server.Accept(), 0);
}

TEST_F(TcpLinkTest, ReconnectClosesOnlyTheNoticeItOpened)
{
    LoopbackServer server;
    frame->m_nTcpPort = server.Port();
    // A notice opened by someone else (the instrument selection) stays.
    frame->m_pConnectWaitDlg = FakeWindow<CConnectWaitDlg>();
    frame->CheckTcpLink();
    EXPECT_EQ(frame->connectWaitClosed, 0);
    EXPECT_EQ(frame->m_pConnectWaitDlg, FakeWindow<CConnectWaitDlg>());

    // With the connection closed the next check has to connect again, and a successful connect is
    // the moment at which a notice is closed.
    frame->CloseTcpLink(0);
    // Ownership is carried by this flag, not by the dialog pointer: the same notice that stayed
    // open above is now closed once, and the flag is cleared with it.
    g_bConnectWaitOwned = TRUE;
    frame->CheckTcpLink();
    EXPECT_EQ(frame->connectWaitClosed, 1);
    EXPECT_FALSE(g_bConnectWaitOwned);
}

// Another address is another line, with another instrument on it: what the
// copy rule learnt of the first (the answers taken) says nothing of the
// second. The same address connected again is the same line.
TEST_F(TcpLinkTest, AnotherAddressIsAnotherLineToTheCopyRule)
{
    LoopbackServer first;
    LoopbackServer second;
    frame->m_nTcpPort = first.Port();
    g_nNextCommand = CMD_R78;
    Tick(2); // prepare, then send (connects)
    ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
    const int peer = first.Accept();
    ASSERT_GE(peer, 0);
    const std::string answer = Framed("2.15");
    ASSERT_EQ(send(peer, answer.data(), answer.size(), 0), static_cast<ssize_t>(answer.size()));
    ASSERT_TRUE(TickUntil([] { return g_nLinkState == LINK_PREPARE; }, 2000));
    // The same text answering another request: a copy on this line.
    const CString request = SentRequest() + "other";
    ASSERT_TRUE(IsCopyOfTakenAnswer(request, CString(answer)));
    const struct {
        const char* what;
        bool otherPort;
        bool kept;
    } steps[] = {{"the same address connected again", false, true}, {"another port", true, false}};
    // The order matters: the step with the same address leaves the first line's answer taken, so
    // the step with the other port has something to forget.
    for (const auto& step : steps) {
        frame->CloseTcpLink(0);
        if (step.otherPort)
            frame->m_nTcpPort = second.Port();
        g_nNextCommand = CMD_R78;
        ASSERT_TRUE(TickUntil([] { return g_nLinkState == LINK_RECEIVE; }, 2000)) << step.what;
        // Asked after the new connection is made but before its answer arrives, because taking
        // that answer would teach the rule the same text again.
        EXPECT_EQ(IsCopyOfTakenAnswer(request, CString(answer)), step.kept) << step.what;
        // The instrument there answers.
        const int next = (step.otherPort ? second : first).Accept();
        ASSERT_GE(next, 0) << step.what;
        ASSERT_EQ(send(next, answer.data(), answer.size(), 0), static_cast<ssize_t>(answer.size()));
        ASSERT_TRUE(TickUntil([] { return g_nLinkState == LINK_PREPARE; }, 2000)) << step.what;
    }
}

TEST_F(TcpLinkTest, TransferRateEveryFiftyReceiveTicks)
{
    LoopbackServer server;
    frame->m_nTcpPort = server.Port();
    Tick(2);
    ASSERT_EQ(g_nLinkState, LINK_RECEIVE);
    // The two ticks before prepared and sent the request. 49 ticks of receiving show nothing, the
    // 50th writes the pane, and 50 more write it a second time.
    Tick(49);
    EXPECT_TRUE(frame->paneTexts.empty());
    Tick();
    ASSERT_EQ(frame->paneTexts.size(), 1u);
    EXPECT_EQ(frame->paneTexts[0].first, 4);
    // Only the address in front is compared, as the rate behind it depends on real time.
    EXPECT_EQ(frame->paneTexts[0].second.rfind("127.0.0.1 / ", 0), 0u);
    Tick(50);
    EXPECT_EQ(frame->paneTexts.size(), 2u);
}

TEST_F(TcpLinkTest, FifteenTimeoutsOfOneRequestDeclareTheLinkLost)
{
    LoopbackServer server;
    frame->m_nTcpPort = server.Port();
    frame->m_nUserRetry = 3;
    Tick(2);
    int timeouts = 0;
    // The server stays silent, so only time-outs move the link on. The tick limit keeps the loop
    // from running forever if they stop coming.
    for (int tick = 0; tick < 20000 && timeouts < 15; ++tick) {
        const int before = g_nTimeoutCount;
        Tick();
        if (g_nTimeoutCount != before) {
            ++timeouts;
            // A time-out leads back to sending, not to preparing, so the same request is tried
            // again.
            EXPECT_EQ(g_nLinkState, LINK_SEND);
            // From the retry limit on, every time-out closes the connection.
            EXPECT_EQ(frame->m_pSocketEx->IsConnected(), timeouts < 3) << timeouts;
            // The notice appears at the fifteenth time-out and not before, long after the retry
            // limit of 3 has begun to close the connection.
            EXPECT_EQ(frame->linkLostNotices, timeouts >= 15 ? 1 : 0) << timeouts;
        }
    }
    EXPECT_EQ(timeouts, 15);
}

} // namespace
} // namespace korvane::test
