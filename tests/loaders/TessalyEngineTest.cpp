// The transfer engine and its transports against real peers: a socat
// pseudo-terminal pair for the serial port, a loopback socket for TCP.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TessalyTestSupport.h"
#include "loaders/tessaly/TransferEngine.h"
#include "loaders/tessaly/Transport.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"

using namespace tessaly;
using namespace std::chrono_literals;

namespace {

// Collects the engine's reports.
struct Reports {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<int, std::string>> events;
    std::vector<int> pending; // per time-out: bytes in that made no frame

    static int Callback(const TransferEvent* e, void* context)
    {
        auto* self = static_cast<Reports*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        EXPECT_EQ(e->frame != nullptr, e->code == kEvData);
        self->events.emplace_back(e->code, e->frame ? e->frame : "");
        if (e->code == kEvTimeout)
            self->pending.push_back(e->pending);
        self->cv.notify_all();
        return 1;
    }
    int Count(int code)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (auto& e : events)
            n += e.first == code;
        return n;
    }
    bool WaitFor(int code, int count, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, limit, [&] {
            int n = 0;
            for (auto& e : events)
                n += e.first == code;
            return n >= count;
        });
    }
    std::string LastFrame()
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->first == kEvData)
                return it->second;
        return {};
    }
};

std::string ReadPeer(int fd, size_t atLeast, int limitMs = 2000)
{
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (got.size() < atLeast && std::chrono::steady_clock::now() < end) {
        pollfd p {fd, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            char buf[4096];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0)
                got.append(buf, static_cast<size_t>(n));
        }
    }
    return got;
}

void WritePeer(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else
            std::this_thread::sleep_for(1ms);
    }
}

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        m_pty = korvane::test::PtyPair::Start(9, &why);
        if (!m_pty)
            FAIL() << why;
        m_peer = m_pty->OpenPeer();
        ASSERT_GE(m_peer, 0);
        m_params.m_strPort = m_pty->LinkPath().c_str();
        m_params.m_nBaudRate = 19200;
        ASSERT_EQ(m_engine.Open(&m_params), 1);
        m_engine.SetCallback(&m_reports, &Reports::Callback);
    }
    void TearDown() override
    {
        m_engine.Close();
        if (m_peer >= 0)
            close(m_peer);
    }
    void Send(const std::string& text, uint32_t timeout = 3000)
    {
        CFrameBuffer b;
        b.Assign(text.data(), static_cast<int>(text.size()));
        ASSERT_EQ(m_engine.Send(b), 1);
        m_engine.SetTimeout(timeout);
    }

    std::unique_ptr<korvane::test::PtyPair> m_pty;
    int m_peer = -1;
    SerialConnectionParams m_params;
    CTransferEngine m_engine;
    Reports m_reports;
};

} // namespace

TEST_F(EngineFixture, FrameEndRules)
{
    Send("00R63");
    EXPECT_EQ(ReadPeer(m_peer, 5), "00R63");
    // Native rule: an ETX with its trailing byte still missing is not whole.
    WritePeer(m_peer, "\x02" "AB\x03");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(m_reports.Count(kEvData), 0);
    WritePeer(m_peer, "Z");
    ASSERT_TRUE(m_reports.WaitFor(kEvData, 1, 2s));
    EXPECT_EQ(m_reports.LastFrame(), "\x02" "AB\x03Z");

    // Modbus ASCII rule.
    m_engine.SetFrameEnd(0x0A, 0);
    Send("next");
    ReadPeer(m_peer, 4);
    WritePeer(m_peer, ":0103FC\r\n");
    ASSERT_TRUE(m_reports.WaitFor(kEvData, 2, 2s));
    EXPECT_EQ(m_reports.LastFrame(), ":0103FC\r\n");
}

TEST_F(EngineFixture, TimeOutRepeatsWhileSilentAndStopEndsQuietly)
{
    Send("ping", 100);
    EXPECT_EQ(ReadPeer(m_peer, 4), "ping");
    // A report per period while the peer stays silent.
    EXPECT_TRUE(m_reports.WaitFor(kEvTimeout, 3, 20s)) << m_reports.Count(kEvTimeout);

    // Stop: the worker's last pass neither writes the frame again nor reports.
    m_engine.Stop();
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (m_engine.IsWorkerRunning() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(m_engine.IsWorkerRunning());
    // The worker has ended: what it wrote is in the terminal already.
    EXPECT_EQ(ReadPeer(m_peer, 1, 1), "");

    // Reopen after Stop is a full open: a held worker that sends again.
    ASSERT_EQ(m_engine.Reopen(&m_params), 1);
    EXPECT_TRUE(m_engine.IsWorkerRunning());
    m_engine.SetCallback(&m_reports, &Reports::Callback);
    Send("again");
    EXPECT_EQ(ReadPeer(m_peer, 5), "again");
    WritePeer(m_peer, "\x02" "E000\x03" "F");
    ASSERT_TRUE(m_reports.WaitFor(kEvData, 1, 2s));

    // Reopen on a running engine keeps its transport; only the format changes
    // (7 data bits and two stop bits, which a pseudo-terminal ignores).
    CTransport* before = m_engine.GetTransport();
    m_params.m_nDataBits = 7;
    m_params.m_nStopBits = 2;
    EXPECT_EQ(m_engine.Reopen(&m_params), 1);
    EXPECT_EQ(m_engine.GetTransport(), before);
}

TEST_F(EngineFixture, ChunkThatWouldOverfillTheBufferIsDropped)
{
    Send("dump");
    ReadPeer(m_peer, 4);
    const std::string bulk(8300, 'A');
    WritePeer(m_peer, bulk);
    std::this_thread::sleep_for(500ms);
    WritePeer(m_peer, "\x03Z");
    ASSERT_TRUE(m_reports.WaitFor(kEvData, 1, 30s));
    const std::string frame = m_reports.LastFrame();
    EXPECT_LT(frame.size(), 8264u);
    EXPECT_LT(frame.size(), bulk.size() + 2) << "some of the bulk was dropped";
    EXPECT_EQ(frame.substr(frame.size() - 2), "\x03Z");
}

TEST_F(EngineFixture, EmptySendSendsNothing)
{
    CFrameBuffer empty;
    EXPECT_EQ(m_engine.Send(empty), 0);
    EXPECT_EQ(ReadPeer(m_peer, 1, 200), "");
}

TEST(TessalySerialPort, ProbeTellsFreeMissingAndHeldPorts)
{
    std::string why;
    auto pty = korvane::test::PtyPair::Start(10, &why);
    if (!pty)
        FAIL() << why;
    EXPECT_EQ(ProbeSerialPort(pty->LinkPath().c_str()), 0);
    EXPECT_EQ(ProbeSerialPort(pty->LinkPath().c_str()), 0) << "free again after the probe";
    EXPECT_EQ(ProbeSerialPort("/nonexistent/tessaly-tty"), 1);
    EXPECT_EQ(ProbeSerialPort("COM77"), 1);

    // Another process holds the port.
    const std::string ready = korvane::test::MakeTempDir("hold") + "/ready";
    const pid_t pid = fork();
    if (pid == 0) {
        execl(tessaly::test::kPython, tessaly::test::kPython, "-c",
            "import fcntl,os,sys,time\n"
            "fd=os.open(sys.argv[1], os.O_RDWR|os.O_NOCTTY)\n"
            "fcntl.flock(fd, fcntl.LOCK_EX)\n"
            "open(sys.argv[2],'w').close()\n"
            "time.sleep(30)\n",
            pty->LinkPath().c_str(), ready.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 500 && access(ready.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ProbeSerialPort(pty->LinkPath().c_str()), 2);
    korvane::test::StopChildProcess(pid);
    EXPECT_EQ(ProbeSerialPort(pty->LinkPath().c_str()), 0);

    // Port settings out of range.
    CSerialPort port;
    ASSERT_EQ(port.Open(pty->LinkPath().c_str(), 0, 0), 0u);
    EXPECT_EQ(port.Open(pty->LinkPath().c_str(), 0, 0), static_cast<uint32_t>(kErrAlreadyInitialized));
    EXPECT_EQ(port.GetHandshake(), 0);
    EXPECT_EQ(port.SetHandshake(4), static_cast<uint32_t>(kErrInvalidArg));
    EXPECT_EQ(port.GetHandshake(), 0);
    EXPECT_EQ(port.SetHandshake(2), 0u);
    EXPECT_EQ(port.GetHandshake(), 2);
    EXPECT_EQ(port.SetReadMode(2), static_cast<uint32_t>(kErrInvalidArg));
    char buf[8];
    int got = -1;
    EXPECT_EQ(port.Read(buf, sizeof buf, &got, 0), 0u);
    EXPECT_EQ(got, 0) << "read mode 0 returns at once with nothing waiting";
    port.Close();
    EXPECT_EQ(port.SetFormat(9600, 8), static_cast<uint32_t>(kErrInvalidHandle));
}

TEST(TessalyTcpTransport, ConnectsSendsReceivesAndSeesThePeerClose)
{
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(server, 1), 0);
    socklen_t len = sizeof addr;
    getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);

    struct Seen {
        std::mutex m;
        std::condition_variable cv;
        std::vector<int> codes;
        static int Cb(int, int code, void* ctx)
        {
            auto* s = static_cast<Seen*>(ctx);
            std::lock_guard<std::mutex> lock(s->m);
            s->codes.push_back(code);
            s->cv.notify_all();
            return 0;
        }
        bool Wait(int code)
        {
            std::unique_lock<std::mutex> lock(m);
            return cv.wait_for(lock, 30s, [&] {
                for (int c : codes)
                    if (c == code)
                        return true;
                return false;
            });
        }
    } seen;

    CTransport* transport = CreateTransport(kTransportTcp);
    ASSERT_EQ(transport->GetType(), kTransportTcp);
    transport->SetCallback(&seen, &Seen::Cb);
    TcpConnectionParams params;
    params.m_strHost = "127.0.0.1";
    params.m_nPort = ntohs(addr.sin_port);
    const bool opened = transport->Open(&params);
    if (!opened) {
        EXPECT_FALSE(transport->HasError()) << "a connect under way is no error";
    }
    ASSERT_TRUE(seen.Wait(kEvOpened));
    const int peer = accept(server, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    // Right after the opened report, whatever order the connect's threads ran in.
    ASSERT_EQ(transport->Write("ping", 4, 0), 4);
    char buf[16] = {};
    EXPECT_EQ(recv(peer, buf, sizeof buf, 0), 4);
    ASSERT_EQ(send(peer, "pong", 4, 0), 4);
    ASSERT_TRUE(seen.Wait(kEvData));
    EXPECT_EQ(transport->Read(buf, sizeof buf, 0), 4);
    EXPECT_EQ(std::string(buf, 4), "pong");
    close(peer);
    EXPECT_TRUE(seen.Wait(kEvClosed));
    DestroyTransport(&transport);
    EXPECT_EQ(transport, nullptr);
    DestroyTransport(&transport); // a null pointer is left alone
    close(server);
}

TEST(TessalyTcpTransport, SendOnASocketThatNeverConnectedSendsNothing)
{
    CTransportSocket socket;
    EXPECT_EQ(socket.Send("x", 1), 0);
    EXPECT_EQ(socket.ShutdownAndClose(), 0);
}

namespace {

// The owner's side of one exchange: on the first reply it queues the next
// frame only once a repeat of that reply is already waiting at the port.
struct RepeatBeforeNextFrame {
    CTransferEngine* engine = nullptr;
    int peer = -1;
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<int, std::string>> events;
    bool repeatWaited = false;

    static int Callback(const TransferEvent* e, void* context)
    {
        auto* self = static_cast<RepeatBeforeNextFrame*>(context);
        const bool first = e->code == kEvData && self->Count(kEvData) == 0;
        if (first) {
            WritePeer(self->peer, std::string("\x02" "E000\x03" "F"));
            const auto limit = std::chrono::steady_clock::now() + 20s;
            while (!self->engine->IsDataWaiting() && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(1ms);
            self->repeatWaited = self->engine->IsDataWaiting();
            CFrameBuffer next;
            next.Assign("block2", 6);
            self->engine->SetTimeout(300);
            self->engine->Send(next);
        }
        std::lock_guard<std::mutex> lock(self->mutex);
        self->events.emplace_back(e->code, e->frame ? std::string(e->frame, static_cast<size_t>(e->length)) : "");
        self->cv.notify_all();
        return 1;
    }
    int Count(int code)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (auto& e : events)
            n += e.first == code;
        return n;
    }
    bool WaitFor(int code, int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, 20s, [&] {
            int n = 0;
            for (auto& e : events)
                n += e.first == code;
            return n >= count;
        });
    }
};

} // namespace

// A reply already in when the next frame is queued answers the frame before:
// it is dropped, the next frame goes out, and only what comes after that
// write is its reply.
TEST_F(EngineFixture, AReplyWaitingBeforeTheQueuedFrameIsWrittenIsNotTakenForIt)
{
    RepeatBeforeNextFrame owner;
    owner.engine = &m_engine;
    owner.peer = m_peer;
    m_engine.SetCallback(&owner, &RepeatBeforeNextFrame::Callback);
    Send("block1", 300);
    EXPECT_EQ(ReadPeer(m_peer, 6), "block1");
    WritePeer(m_peer, std::string("\x02" "E000\x03" "F"));
    ASSERT_TRUE(owner.WaitFor(kEvData, 1));
    EXPECT_EQ(ReadPeer(m_peer, 6, 20000), "block2") << "the queued frame went out";
    ASSERT_TRUE(owner.repeatWaited) << "the repeat was at the port before the write";
    // Silence after the write: a time-out, not the repeat taken as the answer.
    ASSERT_TRUE(owner.WaitFor(kEvTimeout, 1));
    EXPECT_EQ(owner.Count(kEvData), 1);
    EXPECT_EQ(m_engine.GetDroppedFrames(), 1);

    WritePeer(m_peer, std::string("\x02" "E001\x03" "G"));
    ASSERT_TRUE(owner.WaitFor(kEvData, 2));
    std::lock_guard<std::mutex> lock(owner.mutex);
    EXPECT_EQ(owner.events.back().second, std::string("\x02" "E001\x03" "G"));
}

// Two frames in one read arrive together, each whole; bytes that trickle in
// without ever making a frame do not hold the time-out off.
TEST_F(EngineFixture, JoinedFramesAndTricklingNoise)
{
    Send("step", 3000);
    ReadPeer(m_peer, 4);
    WritePeer(m_peer, std::string("\x02" "E000\x03" "F" "\x02" "E001\x03" "G"));
    ASSERT_TRUE(m_reports.WaitFor(kEvData, 1, 20s));
    // Both frames, even when the second came in a later chunk of the same burst.
    ASSERT_TRUE(m_reports.WaitFor(kEvData, 1, 20s));
    std::string all;
    {
        std::lock_guard<std::mutex> lock(m_reports.mutex);
        for (auto& e : m_reports.events)
            if (e.first == kEvData)
                all += e.second;
    }
    EXPECT_EQ(all, std::string("\x02" "E000\x03" "F" "\x02" "E001\x03" "G"));

    Send("again", 400);
    ReadPeer(m_peer, 5);
    // A noise byte every 100 ms, well inside each 400 ms wait: the time-out
    // still comes, counted from the write.
    std::atomic<bool> stop {false};
    std::thread noise([&] {
        while (!stop) {
            WritePeer(m_peer, "\x55");
            std::this_thread::sleep_for(100ms);
        }
    });
    const bool timedOut = m_reports.WaitFor(kEvTimeout, 1, 20s);
    stop = true;
    noise.join();
    EXPECT_TRUE(timedOut);
}

// Noise in place of a reply is dropped at the deadline as a damaged reply:
// the resend's answer is taken as a first send's, and the next frame goes
// out without waiting for a reply the noise already stood for.
TEST_F(EngineFixture, NoiseIsDroppedAtTheDeadlineAndTheTransferGoesOn)
{
    Send("block2", 400);
    EXPECT_EQ(ReadPeer(m_peer, 6), "block2");
    WritePeer(m_peer, std::string("\x55\x55\x55:0103", 8));
    ASSERT_TRUE(m_reports.WaitFor(kEvTimeout, 1, 20s));
    {
        std::lock_guard<std::mutex> lock(m_reports.mutex);
        EXPECT_EQ(m_reports.pending.front(), 8);
    }
    ASSERT_EQ(m_engine.Resend(), 1);
    EXPECT_EQ(ReadPeer(m_peer, 6, 20000), "block2");
    WritePeer(m_peer, std::string("\x02" "E000\x03" "F"));
    ASSERT_TRUE(m_reports.WaitFor(kEvData, 1, 20s));
    EXPECT_EQ(m_reports.LastFrame(), std::string("\x02" "E000\x03" "F")) << "the noise is no part of it";
    Send("block3", 400);
    EXPECT_EQ(ReadPeer(m_peer, 6, 20000), "block3");
    // And its silence times out as any frame's does.
    ASSERT_TRUE(m_reports.WaitFor(kEvTimeout, 2, 20s));
    std::lock_guard<std::mutex> lock(m_reports.mutex);
    EXPECT_EQ(m_reports.pending.at(1), 0);
}
