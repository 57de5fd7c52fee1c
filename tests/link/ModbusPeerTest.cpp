// The Modbus framing against real peers on socat pseudo-terminals:
// libmodbus as an RTU server, pymodbus as an ASCII server.
#include "support/TestEnv.h"
#include "ModbusTestSupport.h"

#include <modbus/modbus.h>

#include <atomic>
#include <cerrno>
#include <mutex>

using namespace modbus_test;

namespace {

// A libmodbus RTU server for unit 1 with holding registers 0x0000..0xE3FF.
class LibmodbusRtuServer {
public:
    // Each step must succeed before m_ok is set and the thread starts. After a failure the object
    // stays inert: Ok() returns false, no thread runs, and the destructor frees whatever was
    // allocated.
    explicit LibmodbusRtuServer(const std::string& device)
    {
        m_ctx = modbus_new_rtu(device.c_str(), 9600, 'N', 8, 1);
        // Bits, input bits and input registers get a count of 0, so only holding registers exist.
        // They start at address 0, which lets Register() and SetRegister() index tab_registers
        // with the Modbus address itself.
        m_map = modbus_mapping_new_start_address(0, 0, 0, 0, 0, 0xE400, 0, 0);
        if (!m_ctx || !m_map || modbus_set_slave(m_ctx, 1) != 0 || modbus_connect(m_ctx) != 0)
            return;
        // The 100 ms limit on waiting for a request makes modbus_receive return regularly, so
        // Serve() sees m_stop even when the line is silent. Without it the join in the destructor
        // could block for good.
        modbus_set_indication_timeout(m_ctx, 0, 100000);
        m_ok = true;
        m_thread = std::thread([this] { Serve(); });
    }

    ~LibmodbusRtuServer()
    {
        // Stop, join, then free: Serve() uses both the context and the mapping, so neither may go
        // before the thread has ended.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_ctx) {
            modbus_close(m_ctx);
            modbus_free(m_ctx);
        }
        if (m_map)
            modbus_mapping_free(m_map);
    }

    bool Ok() const { return m_ok; }

    uint16_t Register(int address)
    {
        // The mapping is shared with Serve(), which changes it while answering a write request.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_map->tab_registers[address];
    }

    void SetRegister(int address, uint16_t value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_map->tab_registers[address] = value;
    }

private:
    void Serve()
    {
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!m_stop) {
            // The wait happens outside the lock, so a test can reach the registers while the
            // server is idle. A return of 0 is a request for another unit; it is ignored and gets
            // no reply.
            int rc = modbus_receive(m_ctx, query);
            if (rc > 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                // modbus_reply applies a write to the mapping and then answers, all under the
                // lock. A test that has read the answer therefore finds the new value through
                // Register().
                modbus_reply(m_ctx, query, rc, m_map);
            } else if (rc < 0 && errno != ETIMEDOUT) {
                // A timeout is the normal idle case. After other errors, such as a bad CRC, the
                // remaining bytes are dropped so that the next request starts on a clean boundary.
                modbus_flush(m_ctx);
            }
        }
    }

    modbus_t* m_ctx = nullptr;
    modbus_mapping_t* m_map = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::atomic<bool> m_stop{false};
    bool m_ok = false;
};

// The pymodbus ASCII server script, run by Debian's own python3.
class PymodbusAsciiServer {
public:
    PymodbusAsciiServer(const std::string& device, const std::vector<std::string>& extra)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        std::string script = std::string(KORVANE_TEST_SOURCE_DIR) + "/tests/link/modbus_ascii_peer.py";
        m_pid = fork();
        if (m_pid == 0) {
            // The child's standard output becomes the pipe, through which the parent sees the
            // "ready" line. Both original descriptors are then closed, since descriptor 1 is
            // enough.
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<std::string> argv = {"/usr/bin/python3", script, device};
            argv.insert(argv.end(), extra.begin(), extra.end());
            std::vector<char*> args;
            // These pointers refer into the strings of argv, so argv must not change from here
            // until execv.
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            execv(args[0], args.data());
            // Reached only when execv fails. _exit skips the exit handlers and stream flushing
            // that the child inherited from the test program.
            _exit(127);
        }
        // With the parent's copy of the write end closed, read() returns 0 as soon as the child
        // dies, and the wait ends at once instead of running into the timeout.
        close(out[1]);
        // Wait for its "ready" line (the import takes a moment).
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        // The 20 seconds apply to each poll, not to the whole wait. The line may arrive in pieces,
        // so reading goes on until a newline is there.
        while (line.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
            char buf[64];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            line.append(buf, static_cast<size_t>(n));
        }
        close(out[0]);
        m_ready = line.find("ready") != std::string::npos;
    }

    ~PymodbusAsciiServer()
    {
        // m_pid is -1 when pipe or fork failed, and then there is no child to stop.
        if (m_pid > 0) {
            korvane::test::StopChildProcess(m_pid);
        }
    }

    bool Ready() const { return m_ready; }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};

// The test holds end a of the pseudo-terminal and the peer opens end b. Peers are locals of the
// test bodies, so they are gone before TearDown() closes the link and the terminal pair.
class ModbusPeerTest : public ModbusFixture {
protected:
    void SetUp() override
    {
        ModbusFixture::SetUp();
        pty = std::make_unique<PtyPair>();
        ASSERT_TRUE(pty->Ready());
        link = OpenRaw(pty->a);
        ASSERT_GE(link, 0);
    }

    void TearDown() override
    {
        // link is still -1 when SetUp() stopped at its first assertion.
        if (link >= 0)
            close(link);
        pty.reset();
        ModbusFixture::TearDown();
    }

    // Sends the request of one command text and returns the native frame the
    // answer converts to ("" when there is none).
    CString Exchange(const CString& text, BOOL ascii, std::string* raw = nullptr)
    {
        if (!Build(text, ascii)) {
            ADD_FAILURE() << "not built: " << text.c_str();
            return CString();
        }
        // Drops bytes left over from an earlier exchange, which would otherwise be read as the
        // start of this answer.
        tcflush(link, TCIFLUSH);
        EXPECT_TRUE(WriteAll(link, Sent()));
        std::string answer = ascii ? ReadAnswer(link, AsciiAnswerComplete) : ReadAnswer(link, RtuAnswerComplete);
        // The raw answer is kept before conversion, so a caller can tell a rejected frame from a
        // missing one.
        if (raw)
            *raw = answer;
        // The ASCII branch passes the answer without its leading colon; the RTU branch passes
        // every byte.
        return ascii ? ModbusAnswerToNative(answer.data() + 1, static_cast<int>(answer.size()) - 1, TRUE)
                     : ModbusAnswerToNative(answer.data(), static_cast<int>(answer.size()), FALSE);
    }

    std::unique_ptr<PtyPair> pty;
    int link = -1;
};

TEST_F(ModbusPeerTest, LibmodbusAcceptsEveryRequestOfTheTables)
{
    LibmodbusRtuServer server(pty->b);
    ASSERT_TRUE(server.Ok());
    int requests = 0;
    for (const FamilySamples& s : AllSamples()) {
        Use(*s.instrument);
        for (const char* text : s.texts) {
            std::string raw;
            CString native = Exchange(text, FALSE, &raw);
            ASSERT_FALSE(native.IsEmpty()) << s.instrument->label << " " << text << " answered " << Hex(raw);
            // In an RTU frame byte 1 is the function and byte 5 the low byte of the register
            // count. A read of 5 registers must give 3 + 4 * 5 = 23 characters, four hex digits
            // for each register. The BYTE cast keeps counts from 0x80 up from turning negative.
            if (Sent()[1] == 0x10)
                EXPECT_EQ(native, NativeAnswerFrame("E000")) << text;
            else
                EXPECT_EQ(native.GetLength(), 3 + 4 * static_cast<BYTE>(Sent()[5])) << text;
            ++requests;
        }
    }
    // Keeps the test from passing on an empty or shortened sample list.
    EXPECT_GT(requests, 100);
}

TEST_F(ModbusPeerTest, LibmodbusAddressWriteAndIdentificationRead)
{
    LibmodbusRtuServer server(pty->b);
    ASSERT_TRUE(server.Ok());
    Use(kKdx526);
    // R63 reads five registers from 0xE000, and the answer is their hex digits in address order.
    const uint16_t id[5] = {0x4930, 0x3058, 0x3132, 0x3334, 0x0102};
    for (int i = 0; i < 5; ++i)
        server.SetRegister(0xE000 + i, id[i]);
    EXPECT_EQ(Exchange("R63", FALSE), NativeAnswerFrame("49303058313233340102"));

    EXPECT_EQ(Exchange("W84=07", FALSE), NativeAnswerFrame("E000"));
    EXPECT_EQ(server.Register(0xE020), 7);
    // The next request goes to the new address, which this server is not.
    ASSERT_TRUE(Build("R78", FALSE));
    // Byte 0 is the unit address. The frame is only built, not sent, because building W84 has
    // already switched the program to address 7 while the server still listens as unit 1.
    EXPECT_EQ(static_cast<BYTE>(Sent()[0]), 0x07);
}

TEST_F(ModbusPeerTest, PymodbusReadsAndWritesInAscii)
{
    PymodbusAsciiServer server(pty->b, {"--preset", "E000=4930", "--preset", "E004=0102"});
    ASSERT_TRUE(server.Ready());
    Use(kKdx526);
    // Only the first and last of the five registers are preset; the three between them read as 0.
    EXPECT_EQ(Exchange("R63", TRUE), NativeAnswerFrame("49300000000000000102"));
    EXPECT_EQ(Exchange("W90=1234", TRUE), NativeAnswerFrame("E000"));
    EXPECT_EQ(Exchange("W92=0100,050", TRUE), NativeAnswerFrame("E000"));
    // Registers 0xE031 and 0xE032 (R5F_2), then 0xE034.. (R5F_3).
    EXPECT_EQ(Exchange("R5F_2", TRUE), NativeAnswerFrame("04D20000"));
    // The two values of W92 are decimal: 0100 is 0x0064 and 050 is 0x0032.
    EXPECT_EQ(Exchange("R5F_3", TRUE), NativeAnswerFrame("00640032"));
    Use(kLetterIX);
    EXPECT_EQ(Exchange("W80=9600,N,8,1", TRUE), NativeAnswerFrame("E000"));
    // The registers 0xE028 to 0xE02A hold what W80 wrote: 5 for 9600, the 1 that the ASCII table
    // puts in 0xE029, and 1 for parity N.
    EXPECT_EQ(Exchange("R5F_1", TRUE), NativeAnswerFrame("000500010001"));
}

TEST_F(ModbusPeerTest, PymodbusAnswerWithAWrongLrcIsRejected)
{
    PymodbusAsciiServer server(pty->b, {"--bad-lrc"});
    ASSERT_TRUE(server.Ready());
    Use(kKdx526);
    // One read and one write, so both kinds of answer go through the LRC check.
    for (const char* text : {"R63", "W90=1234"}) {
        std::string raw;
        EXPECT_EQ(Exchange(text, TRUE, &raw), "") << text;
        // The peer did answer, with a full frame.
        EXPECT_TRUE(AsciiAnswerComplete(raw)) << text << ": " << raw;
        EXPECT_EQ(raw[0], ':');
    }
}

} // namespace
