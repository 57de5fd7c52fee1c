// Starts the real program under the test's X display and checks what it
// leaves in its settings.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <modbus/modbus.h>

#include "platform/Profile.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korvane::test::ReadFileBytes;

namespace {

class Program {
public:
    explicit Program(std::vector<std::string> args, const std::string& configHome)
    {
        m_pid = fork();
        if (m_pid == 0) {
            setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
            std::string exe = std::string(KORVANE_TEST_BIN_DIR) + "/korvane32";
            std::vector<char*> argv{const_cast<char*>(exe.c_str())};
            for (auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Program() { Stop(); }

    // Exit code, or -1 while still running after the wait.
    int WaitExit(std::chrono::milliseconds limit)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    int Stop()
    {
        if (m_pid <= 0)
            return 0;
        kill(m_pid, SIGTERM);
        int rc = WaitExit(10s);
        if (rc == -1) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        return rc;
    }

private:
    pid_t m_pid = -1;
};

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

int CountWindowsTitled(const std::string& title)
{
    // xwininfo gives up with BadWindow when a window vanishes during its walk
    // (a splash or notice closing): ask again until one walk completes.
    std::string out;
    for (int attempt = 0; attempt < 10; ++attempt) {
        out.clear();
        if (korvane::test::RunProgram({"xwininfo", "-root", "-tree"}, &out, 5000) == 0)
            break;
    }
    int n = 0;
    std::string needle = "\"" + title + "\"";
    for (size_t p = out.find(needle); p != std::string::npos; p = out.find(needle, p + 1))
        ++n;
    return n;
}

class KorvaneProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        m_config = korvane::test::MakeTempDir("cfg");
    }
    std::string Ini() const { return m_config + "/korvane/kor_vane.ini"; }
    std::string Python(const std::string& code)
    {
        std::string out;
        korvane::test::RunProgram({"/usr/bin/python3", "-c", code, Ini()}, &out, 10000);
        return out;
    }
    std::string m_config;
};

} // namespace

TEST_F(KorvaneProgram, SerialCommandLineIsStoredInTheSettings)
{
    Program p({"-c", "ser", "com3,9600,o", "-s", "abc123456"}, m_config);
    ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(Ini()).find("ABC123456") != std::string::npos; }, 20s));
    EXPECT_EQ(p.Stop(), 0);
    std::string got = Python(
        "import configparser,sys\n"
        "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
        "c.read(sys.argv[1])\n"
        "s=c['COM']\n"
        "print(s['Port'],s['Baud'],s['SERIAL'],s['Serial Number'],s['Parity'])\n");
    EXPECT_EQ(got, "2 5 1 ABC123456 2\n");
}

// Started from the command line with Modbus RTU selected, the program talks
// to the instrument at once, at the address [COM] "Logic" holds: libmodbus, as
// the instrument, accepts the identification read as the first request.
TEST_F(KorvaneProgram, ModbusRtuFromTheCommandLineAsksForTheIdentificationAtOnce)
{
    std::string whyNot;
    auto pty = korvane::test::PtyPair::Start(1, &whyNot);
    if (!pty)
        FAIL() << whyNot;
    fs::create_directories(m_config + "/korvane");
    korvane::test::WriteFileBytes(Ini(), "[COM PORTS]\r\nCOM1=" + pty->LinkPath() +
                                             "\r\n[NET SETUP]\r\nModbus=1\r\nAsciiModbus=0\r\n"
                                             "[COM]\r\nLogic=01\r\n");
    modbus_t* ctx = modbus_new_rtu(pty->PeerPath().c_str(), 9600, 'N', 8, 1);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(modbus_set_slave(ctx, 1), 0);
    ASSERT_EQ(modbus_connect(ctx), 0);
    modbus_set_indication_timeout(ctx, 10, 0);

    Program p({"-c", "ser", "com1,9600,n", "-s", "ABC123456"}, m_config);
    // The port opens with the adapter's speed-code byte and a 110 ms pause: a
    // silence of 50 ms ends that fragment, as the RTU frame gap would.
    modbus_set_byte_timeout(ctx, 0, 50000);
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH] = {};
    // A request to another address reads as 0, a bad check sum as -1. On a
    // loaded machine the speed-code byte and the request can reach libmodbus
    // as one fragment (read as another address): the program then asks again,
    // and the first whole frame must still be the identification read.
    int length = -1;
    for (int i = 0; i < 5 && length <= 0; ++i)
        length = modbus_receive(ctx, query);
    modbus_close(ctx);
    modbus_free(ctx);
    ASSERT_EQ(length, 8) << "no request for address 1 arrived";
    const std::vector<int> got(query, query + 6);
    EXPECT_EQ(got, (std::vector<int>{0x01, 0x03, 0xE0, 0x00, 0x00, 0x05})); // read, register E000, count 5
}

// A slave without an adapter reads the speed-code byte and the first request
// as one broken frame: the program sends the identification read again when
// no answer comes, and libmodbus, with its own time-outs, takes that one.
TEST_F(KorvaneProgram, ModbusRtuIdentificationIsRepeatedUntilLibmodbusTakesIt)
{
    std::string whyNot;
    auto pty = korvane::test::PtyPair::Start(1, &whyNot);
    ASSERT_TRUE(pty) << whyNot;
    fs::create_directories(m_config + "/korvane");
    korvane::test::WriteFileBytes(Ini(), "[COM PORTS]\r\nCOM1=" + pty->LinkPath() +
                                             "\r\n[NET SETUP]\r\nModbus=1\r\nAsciiModbus=0\r\n"
                                             "[COM]\r\nLogic=01\r\n");
    modbus_t* ctx = modbus_new_rtu(pty->PeerPath().c_str(), 9600, 'N', 8, 1);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(modbus_set_slave(ctx, 1), 0);
    ASSERT_EQ(modbus_connect(ctx), 0);
    modbus_set_indication_timeout(ctx, 15, 0);

    Program p({"-c", "ser", "com1,9600,n", "-s", "ABC123456"}, m_config);
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH] = {};
    int length = -1;
    std::vector<int> refused; // what libmodbus made of the frames before
    for (int i = 0; i < 4 && length != 8; ++i) {
        length = modbus_receive(ctx, query);
        if (length != 8) {
            refused.push_back(length);
            if (length < 0 && errno != ETIMEDOUT)
                modbus_flush(ctx);
        }
    }
    modbus_close(ctx);
    modbus_free(ctx);
    ASSERT_EQ(length, 8) << "no identification read taken; refused " << refused.size();
    const std::vector<int> got(query, query + 6);
    EXPECT_EQ(got, (std::vector<int>{0x01, 0x03, 0xE0, 0x00, 0x00, 0x05}));
}

TEST_F(KorvaneProgram, TcpCommandLinePortForms)
{
    {
        Program p({"-c", "tcp", "127.0.0.1,", "-s", "X"}, m_config);
        ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(Ini()).find("TCP_PORT=0") != std::string::npos; }, 20s));
    }
    fs::remove(Ini());
    Program p({"-c", "tcp", "127.0.0.1", "-s", "X"}, m_config);
    ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(Ini()).find("TCP_PORT=3000") != std::string::npos; }, 20s));
}

TEST_F(KorvaneProgram, MainWindowShowsAndASecondCopyEndsSilently)
{
    Program first({}, m_config);
    ASSERT_TRUE(WaitFor([] { return CountWindowsTitled("KORVANE") >= 1; }, 20s)) << "main window never appeared";

    // For people to look at.
    std::string shot = std::string(KORVANE_TEST_BIN_DIR) + "/../screenshots";
    fs::create_directories(shot);
    korvane::test::RunProgram({"import", "-window", "root", shot + "/main-window.png"}, nullptr, 15000);

    int before = CountWindowsTitled("KORVANE");
    Program second({}, m_config);
    int rc = second.WaitExit(20s);
    EXPECT_NE(rc, -1) << "second copy still running after 20 s";
    EXPECT_EQ(CountWindowsTitled("KORVANE"), before);
    EXPECT_EQ(first.Stop(), 0);
    // Closing stores the window position.
    EXPECT_NE(ReadFileBytes(Ini()).find("Left="), std::string::npos);
}

// korvane32 against the instrument simulator on a pseudo-terminal: it
// identifies the instrument, reads its release and configuration, then polls.
TEST_F(KorvaneProgram, IdentifiesTheSimulatorReadsItsConfigurationAndPolls)
{
    korvane::test::SimOptions options;
    options.serial = "TXA000123"; // a KDX 8400
    options.release = "2.15";
    std::string whyNot;
    auto sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
    if (!sim)
        FAIL() << whyNot;
    // The simulator's helper mapped COM1 in this process's settings; the
    // program gets the same mapping in its own.
    fs::create_directories(m_config + "/korvane");
    korvane::test::WriteFileBytes(
        Ini(), "[COM PORTS]\r\nCOM1=" + GetProfileString("COM PORTS", "COM1", "").str() + "\r\n");

    Program p({"-c", "ser", "com1,115200,n", "-s", "TXA000123"}, m_config);
    const std::vector<std::string> expected = {
        "STXA000123 R3D",     // the first poll
        "STXA000123 R78",     // the release read that ends the identification
        "STXA000123 R7F.001", // the configuration read sequence
        "STXA000123 R5F",
        "STXA000123 R3D.01", // polling again
        "STXA000123 R3D.01",
    };
    ASSERT_TRUE(sim->WaitForRequests(expected.size(), 20000)) << "the program did not poll the simulator";
    std::vector<std::string> requests = sim->Requests();
    requests.resize(expected.size());
    EXPECT_EQ(requests, expected);
    EXPECT_EQ(p.Stop(), 0);
    std::string got = Python(
        "import configparser,sys\n"
        "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
        "c.read(sys.argv[1])\n"
        "print(c['VELMORO']['Type'],c['COM']['Release Number'],sep='|')\n");
    EXPECT_EQ(got, "KDX 8400|2.15\n");
}

