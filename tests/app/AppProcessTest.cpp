// Starts the real program under the test's X display and checks what it
// leaves in its settings.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

// The toolkit's headers before X11's, whose macros break them.
#include <wx/uiaction.h>

#include "platform/Profile.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"
#include "support/Toolkit.h"

#include <X11/Xlib.h>
#include <modbus/modbus.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korvane::test::ReadFileBytes;

namespace {

class Program {
public:
    explicit Program(std::vector<std::string> args, const std::string& configHome,
                     const std::string& programDir = std::string(), const std::string& stderrPath = std::string())
    {
        m_pid = fork();
        if (m_pid == 0) {
            if (!stderrPath.empty()) {
                const int fd = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd >= 0)
                    dup2(fd, 2);
            }
            setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
            if (!programDir.empty())
                setenv("KORVANE_PROGRAM_DIR", programDir.c_str(), 1);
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

    // Exit code once it has ended, else -1 at once.
    int Poll()
    {
        int status = 0;
        if (m_pid <= 0 || waitpid(m_pid, &status, WNOHANG) != m_pid)
            return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void Signal(int sig)
    {
        if (m_pid > 0)
            kill(m_pid, sig);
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

// The program's top-level X windows with this title that are on the screen
// now: a window that exists but is hidden does not count.
std::vector<Window> ShownWindowsTitled(const std::string& title)
{
    std::vector<Window> shown;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return shown;
    // A window may vanish while it is looked at: its errors are ignored.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            char* name = nullptr;
            if (XFetchName(display, children[i], &name) && name) {
                if (title == name)
                    shown.push_back(children[i]);
                XFree(name);
            }
        }
        if (children)
            XFree(children);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return shown;
}

// What a window manager sends when the user clicks a window's close box.
bool SendWindowClose(Window window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // The window may have gone since it was found: that is no error here.
    static bool failed = false;
    failed = false;
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) {
        failed = true;
        return 0;
    });
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XSync(display, False);
    sent = sent && !failed;
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return sent;
}

// What a click-to-focus window manager does when the user clicks a window:
// the keys go to it from now on.
void GiveFocus(Window window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
}

// Menus and tips: the shown windows that no window manager would frame.
int ShownPopups()
{
    int shown = 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return shown;
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
                && attributes.override_redirect)
                ++shown;
        }
        if (children)
            XFree(children);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return shown;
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
        korvane::test::RunProgram({"/usr/bin/python3", "-c", code, Ini()}, &out, 60000);
        return out;
    }
    std::string m_config;
};

} // namespace

TEST_F(KorvaneProgram, SerialCommandLineIsStoredInTheSettings)
{
    Program p({"-c", "ser", "com3,9600,o", "-s", "abc123456"}, m_config);
    ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(Ini()).find("ABC123456") != std::string::npos; }, 60s));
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

TEST_F(KorvaneProgram, MainWindowShowsAndASecondCopySaysOneIsRunning)
{
    // A main window that an earlier test of this process left on the display
    // is not the new program's.
    const int already = CountWindowsTitled("KORVANE");
    Program first({}, m_config);
    ASSERT_TRUE(WaitFor([&] { return CountWindowsTitled("KORVANE") > already; }, 20s)) << "main window never appeared";

    // For people to look at.
    std::string shot = std::string(KORVANE_TEST_BIN_DIR) + "/../screenshots";
    fs::create_directories(shot);
    korvane::test::RunProgram({"import", "-window", "root", shot + "/main-window.png"}, nullptr, 15000);

    int before = CountWindowsTitled("KORVANE");
    const std::string errors = korvane::test::MakeTempDir("second") + "/stderr";
    Program second({}, m_config, std::string(), errors);
    // It says so in a box, and on stderr; it ends once the box is closed.
    std::vector<Window> box;
    ASSERT_TRUE(WaitFor([&] { return !(box = ShownWindowsTitled("korvane32")).empty() || second.Poll() != -1; }, 20s))
        << "the second copy neither said anything nor ended";
    ASSERT_FALSE(box.empty()) << "the second copy ended without a word";
    EXPECT_TRUE(SendWindowClose(box.front()));
    int rc = second.WaitExit(20s);
    EXPECT_NE(rc, -1) << "second copy still running after 20 s";
    EXPECT_NE(rc, 0) << "a copy that did not start must not end as one that did";
    EXPECT_NE(ReadFileBytes(errors).find("already running"), std::string::npos) << ReadFileBytes(errors);
    EXPECT_EQ(CountWindowsTitled("KORVANE"), before);
    EXPECT_EQ(first.Stop(), 0);
    // Closing stores the window position.
    EXPECT_NE(ReadFileBytes(Ini()).find("Left="), std::string::npos);
}

// A copy that refuses to start, even one given a connection on its command
// line, writes nothing: the running copy's settings stay byte for byte.
TEST_F(KorvaneProgram, ASecondCopyLeavesTheRunningCopysSettingsAlone)
{
    fs::create_directories(m_config + "/korvane");
    korvane::test::WriteFileBytes(Ini(), "[COM PORTS]\r\nCOM1=/nonexistent/korvane-tty\r\n"
                                         "COM3=/nonexistent/korvane-tty\r\n[COM]\r\nSerial Number=ABC123456\r\n");
    const int already = CountWindowsTitled("KORVANE");
    Program first({}, m_config);
    ASSERT_TRUE(WaitFor([&] { return CountWindowsTitled("KORVANE") > already; }, 20s)) << "main window never appeared";
    const std::string settings = ReadFileBytes(Ini());
    ASSERT_NE(settings.find("ABC123456"), std::string::npos);

    Program second({"-c", "ser", "com3,19200,o", "-s", "xyz987654"}, m_config);
    std::vector<Window> box;
    ASSERT_TRUE(WaitFor([&] { return !(box = ShownWindowsTitled("korvane32")).empty() || second.Poll() != -1; }, 20s))
        << "the second copy neither said anything nor ended";
    EXPECT_EQ(ReadFileBytes(Ini()), settings);
    if (!box.empty())
        EXPECT_TRUE(SendWindowClose(box.front()));
    EXPECT_NE(second.WaitExit(20s), -1) << "second copy still running after 20 s";
    EXPECT_EQ(ReadFileBytes(Ini()), settings);
    EXPECT_EQ(first.Stop(), 0);
}

// The demo started again while its korvane32 runs says so and stops before
// it starts anything or writes the running demo's settings.
TEST_F(KorvaneProgram, ASecondDemoLeavesTheRunningDemosSettingsAlone)
{
    const std::string cache = korvane::test::MakeTempDir("cache");
    const std::string config = cache + "/korvane-demo/config";
    const std::string ini = config + "/korvane/kor_vane.ini";
    fs::create_directories(config + "/korvane");
    korvane::test::WriteFileBytes(ini, "[COM PORTS]\r\nCOM1=/nonexistent/korvane-demo-tty\r\n");
    const int already = CountWindowsTitled("KORVANE");
    Program first({}, config);
    ASSERT_TRUE(WaitFor([&] { return CountWindowsTitled("KORVANE") > already; }, 20s)) << "main window never appeared";
    const std::string settings = ReadFileBytes(ini);

    // timeout ends the whole group should the script start a demo after all.
    std::string out;
    const int rc = korvane::test::RunProgram({"timeout", "-k", "5", "60", "env", "XDG_CACHE_HOME=" + cache, "bash",
                                                 std::string(KORVANE_TEST_SOURCE_DIR) + "/tests/sim/demo-sim.sh",
                                                 std::string(KORVANE_TEST_BIN_DIR) + "/.."},
        &out, 90000);
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("already running"), std::string::npos) << out;
    EXPECT_EQ(ReadFileBytes(ini), settings);
    EXPECT_EQ(first.Stop(), 0);
}

// A simulator that refuses the options it was given ends the demo with its
// own message, before korvane32 starts on a port nobody answers.
TEST_F(KorvaneProgram, ADemoWhoseSimulatorRefusesItsOptionsEndsAndSaysSo)
{
    const std::string cache = korvane::test::MakeTempDir("cache");
    struct Case {
        std::vector<std::string> args;
        const char* simulatorSays;
    };
    const Case cases[] = {
        {{"--model", "KDX 520", "--sim", "--no-such-option"}, "unknown argument --no-such-option"},
        {{"--all-models", "--sim", "--answer-echo"}, "--answer-echo needs a delay"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {"timeout", "-k", "5", "60", "env", "XDG_CACHE_HOME=" + cache, "bash",
            std::string(KORVANE_TEST_SOURCE_DIR) + "/tests/sim/demo-sim.sh", std::string(KORVANE_TEST_BIN_DIR) + "/.."};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out;
        EXPECT_EQ(korvane::test::RunProgram(argv, &out, 90000), 1) << out;
        EXPECT_NE(out.find(c.simulatorSays), std::string::npos) << out;
        EXPECT_NE(out.find("did not start"), std::string::npos) << out;
        EXPECT_EQ(out.find("Ctrl+C"), std::string::npos) << "the demo went on:\n" << out;
    }
}

// A help request prints the usage and ends before any window or settings
// file exists, in any case of the word; an unknown option is refused rather
// than taken for a serial number. The demo's scripts answer --help without
// building or starting anything.
TEST_F(KorvaneProgram, HelpPrintsTheUsageAndStartsNothing)
{
    struct Case {
        std::vector<std::string> argv;
        int status;
        const char* says;
    };
    const std::string exe = std::string(KORVANE_TEST_BIN_DIR) + "/korvane32";
    const std::string source = KORVANE_TEST_SOURCE_DIR;
    const Case cases[] = {
        {{"env", "XDG_CONFIG_HOME=" + m_config, exe, "--help"}, 0, "-c ser com<n>,<baud>,<parity> -s <serial>"},
        {{"env", "XDG_CONFIG_HOME=" + m_config, exe, "--HELP"}, 0, "-c tcp <address>[,<port>] -s <serial>"},
        {{"env", "XDG_CONFIG_HOME=" + m_config, exe, "--serial-number"}, 2, "unknown option --serial-number"},
        {{"bash", source + "/scripts/demo.sh", "--help"}, 0, "--all-models"},
        {{"bash", source + "/tests/sim/demo-sim.sh", "--help"}, 0, "--all-models"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(korvane::test::RunProgram(c.argv, &out, 30000), c.status) << c.argv.back() << ": " << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
    EXPECT_FALSE(fs::exists(m_config + "/korvane")) << "a settings folder was made";
}

// The demo configures its build folder only when the folder needs it: a
// folder configured for the demo (Ninja, RelWithDebInfo, this source tree)
// is built at once, a new one or one configured otherwise is configured
// first. The script runs in a copy of the tree with cmake, dpkg-query and
// the simulator's script standing in, each noting what it was asked.
TEST_F(KorvaneProgram, TheDemoConfiguresOnlyABuildFolderThatNeedsIt)
{
    const std::string tree = fs::canonical(korvane::test::MakeTempDir("tree")).string();
    const std::string bin = tree + "/stand-ins";
    const std::string log = tree + "/asked.log";
    fs::create_directories(tree + "/scripts");
    fs::create_directories(tree + "/tests/sim");
    fs::create_directories(bin);
    fs::copy_file(std::string(KORVANE_TEST_SOURCE_DIR) + "/scripts/demo.sh", tree + "/scripts/demo.sh");
    auto standIn = [&](const std::string& path, const std::string& body) {
        korvane::test::WriteFileBytes(path, "#!/bin/sh\n" + body);
        fs::permissions(path, fs::perms::owner_all);
    };
    standIn(bin + "/cmake", "echo \"cmake $*\" >>'" + log + "'\n");
    standIn(bin + "/dpkg-query", "echo 'install ok installed'\n");
    standIn(tree + "/tests/sim/demo-sim.sh", "echo \"demo-sim $*\" >>'" + log + "'\n");
    struct Case {
        const char* folder; // what build/ holds before the start
        std::string cache;
        bool configures;
    };
    const std::string ours = "CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\nCMAKE_GENERATOR:INTERNAL=Ninja\n"
                             "CMAKE_HOME_DIRECTORY:INTERNAL=" + tree + "\n";
    const Case cases[] = {
        {"nothing", "", true},
        {"the demo's configuration", ours, false},
        {"a Debug configuration", "CMAKE_BUILD_TYPE:STRING=Debug\nCMAKE_GENERATOR:INTERNAL=Ninja\n"
                                  "CMAKE_HOME_DIRECTORY:INTERNAL=" + tree + "\n", true},
        {"another tree's configuration", "CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\nCMAKE_GENERATOR:INTERNAL=Ninja\n"
                                         "CMAKE_HOME_DIRECTORY:INTERNAL=/elsewhere\n", true},
    };
    for (const Case& c : cases) {
        fs::remove_all(tree + "/build");
        fs::remove(log);
        if (!c.cache.empty()) {
            fs::create_directories(tree + "/build");
            korvane::test::WriteFileBytes(tree + "/build/CMakeCache.txt", c.cache);
            korvane::test::WriteFileBytes(tree + "/build/build.ninja", "");
        }
        std::string out;
        const int rc = korvane::test::RunProgram({"env", "PATH=" + bin + ":/usr/bin:/bin", "XDG_CACHE_HOME=" + tree + "/cache",
                                                  "bash", tree + "/scripts/demo.sh", "--model", "KDX 520"},
            &out, 60000);
        EXPECT_EQ(rc, 0) << c.folder << ": " << out;
        const std::string asked = ReadFileBytes(log);
        EXPECT_EQ(asked.find("cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo") != std::string::npos,
                  c.configures)
            << c.folder << ":\n" << asked;
        EXPECT_NE(asked.find("cmake --build build"), std::string::npos) << c.folder << ":\n" << asked;
        EXPECT_NE(asked.find("demo-sim build --model KDX 520"), std::string::npos) << c.folder << ":\n" << asked;
    }
}

// The demo sets the protocol, the Modbus framing and the port of what it
// starts, whatever an earlier run left in its settings: after a Modbus RTU
// connection a native demo speaks native (the framing back at its first
// choice, ASCII); after a native one a demo whose simulator speaks Modbus RTU
// (or ASCII) ticks that framing and the simulator's address, and connects.
struct DemoFraming {
    const char* name;
    const char* leftBehind;             // the earlier run's settings
    std::vector<std::string> simArgs;   // the demo's --sim options
    const char* settings;               // Type|Modbus|AsciiModbus|RTUModbus once connected
    const char* heard;                  // a request the simulator logs
    std::vector<std::string> typed = {}; // more demo arguments, as a user types them
};

class DemoFramingProgram : public KorvaneProgram, public ::testing::WithParamInterface<DemoFraming> {};

TEST_P(DemoFramingProgram, TheDemoConnectsWhateverTheLastRunLeft)
{
    const DemoFraming& c = GetParam();
    const std::string cache = korvane::test::MakeTempDir("cache");
    const std::string home = cache + "/korvane-demo";
    const std::string ini = home + "/config/korvane/kor_vane.ini";
    fs::create_directories(home + "/config/korvane");
    korvane::test::WriteFileBytes(ini, c.leftBehind);
    std::vector<std::string> argv = {"bash", std::string(KORVANE_TEST_SOURCE_DIR) + "/tests/sim/demo-sim.sh",
        std::string(KORVANE_TEST_BIN_DIR) + "/..", "--model", "KDX 520"};
    for (const std::string& a : c.simArgs) {
        argv.push_back("--sim");
        argv.push_back(a);
    }
    argv.insert(argv.end(), c.typed.begin(), c.typed.end());
    const pid_t demo = fork();
    if (demo == 0) {
        setpgid(0, 0);
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        execv("/bin/bash", args.data());
        _exit(127);
    }
    ASSERT_GT(demo, 0);
    setpgid(demo, demo);
    // Connected: the simulator heard the program in the protocol it speaks,
    // and the program filed the model it reported.
    const std::string log = home + "/state/sim-requests.log";
    auto typeOf = [&] {
        std::string out;
        korvane::test::RunProgram({"/usr/bin/python3", "-c",
                                      "import configparser,sys\n"
                                      "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
                                      "c.read(sys.argv[1],encoding='latin-1')\n"
                                      "n=c['NET SETUP']\n"
                                      "print(c.get('VELMORO','Type',fallback=''),n['Modbus'],n['AsciiModbus'],"
                                      "n['RTUModbus'],sep='|')\n",
                                      ini},
            &out, 10000);
        return out;
    };
    const std::string settings = std::string(c.settings) + "\n";
    const bool connected = WaitFor([&] { return typeOf() == settings; }, 90s);
    const std::string requests = ReadFileBytes(log);
    kill(-demo, SIGTERM);
    int status = 0;
    if (!WaitFor([&] { return waitpid(demo, &status, WNOHANG) == demo; }, 20s)) {
        kill(-demo, SIGKILL);
        waitpid(demo, &status, 0);
    }
    EXPECT_TRUE(connected) << "settings: " << typeOf() << "requests:\n" << requests;
    EXPECT_NE(requests.find(c.heard), std::string::npos) << requests;
}

INSTANTIATE_TEST_SUITE_P(Framings, DemoFramingProgram,
    ::testing::Values(
        DemoFraming{"NativeAfterRtu",
            "[NET SETUP]\r\nModbus=1\r\nAsciiModbus=0\r\nRTUModbus=1\r\n"
            "[COM]\r\nLogic=01\r\nPort=3\r\n[COM PORTS]\r\nCOM1=/nonexistent/old-demo\r\n",
            {}, "KDX 520|0|1|0", "SPXXI12345 "},
        DemoFraming{"RtuAfterNative",
            "[NET SETUP]\r\nModbus=0\r\nAsciiModbus=1\r\nRTUModbus=0\r\n"
            "[COM]\r\nLogic=07\r\n[COM PORTS]\r\nCOM1=/nonexistent/old-demo\r\n",
            {"--modbus", "rtu"}, "KDX 520|1|0|1", "modbus 01 "},
        DemoFraming{"AsciiAfterRtu",
            "[NET SETUP]\r\nModbus=1\r\nAsciiModbus=0\r\nRTUModbus=1\r\n"
            "[COM PORTS]\r\nCOM1=/nonexistent/old-demo\r\n",
            {"--modbus", "ascii", "--unit", "05"}, "KDX 520|1|1|0", "modbus 05 "},
        // A simulator option's value typed after it, without a --sim of its own.
        DemoFraming{"EchoValueTypedAfterItsOption", "", {}, "KDX 520|0|1|0", "SPXXI12345 ",
            {"--sim", "--answer-echo", "400"}},
        DemoFraming{"RtuValuesTypedAfterTheirOptions", "", {}, "KDX 520|1|0|1", "modbus 07 ",
            {"--sim", "--modbus", "rtu", "--sim", "--unit", "07"}}),
    [](const ::testing::TestParamInfo<DemoFraming>& info) { return std::string(info.param.name); });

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
    ASSERT_TRUE(sim->WaitForRequests(expected.size(), 60000)) << "the program did not poll the simulator";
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


// Closing the program while one of its boxes is open: by the stop signal (the
// terminal's Ctrl+C does the same), and by close boxes as a user would (the
// main window's is inert while a box holds it, so the box's own goes first).
// The program exits 0 and the settings file it wrote is whole.
enum class OpenBox { StartupMessage, ConnectionDialog, WaitingWindow };
enum class CloseBy { Signal, CloseBoxes };

struct CloseCase {
    OpenBox box;
    CloseBy by;
};

std::string CloseCaseName(const ::testing::TestParamInfo<CloseCase>& info)
{
    static const char* boxes[] = {"StartupMessage", "ConnectionDialog", "WaitingWindow"};
    return std::string(boxes[static_cast<int>(info.param.box)]) +
           (info.param.by == CloseBy::Signal ? "_Signal" : "_CloseBoxes");
}

class KorvaneProgramClosing : public KorvaneProgram, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(KorvaneProgramClosing, EndsCleanlyWithTheSettingsWhole)
{
    // A program folder of its own: the language files of the build, and a
    // start picture that cannot be read (its message box opens at start-up)
    // or none (no splash: the connection dialog opens at once unless the
    // command line names a link).
    const std::string programDir = korvane::test::MakeTempDir("prog");
    for (const char* file : {"English.xrs", "language.ini"})
        fs::create_symlink(std::string(KORVANE_TEST_BIN_DIR) + "/" + file, programDir + "/" + file);
    const OpenBox box = GetParam().box;
    if (box == OpenBox::StartupMessage)
        korvane::test::WriteFileBytes(programDir + "/cover.bmp", "not a picture");
    std::string ini = "[TESTS]\r\nBefore=kept\r\n";
    std::vector<std::string> args;
    std::unique_ptr<korvane::test::SimProcess> sim;
    int refusing = -1;
    std::string title;
    switch (box) {
    case OpenBox::StartupMessage: {
        // Once the box has gone the program goes on to the instrument.
        std::string whyNot;
        korvane::test::SimOptions options;
        options.serial = "TXA000123";
        sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
        ASSERT_TRUE(sim) << whyNot;
        ini += "[COM PORTS]\r\nCOM1=" + GetProfileString("COM PORTS", "COM1", "").str() + "\r\n";
        args = {"-c", "ser", "com1,115200,n", "-s", "TXA000123"};
        title = "korvane32";
        break;
    }
    case OpenBox::ConnectionDialog: title = "Connection"; break;
    case OpenBox::WaitingWindow: {
        // A loopback port that refuses: the program keeps waiting to connect.
        refusing = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(refusing, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(bind(refusing, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(getsockname(refusing, reinterpret_cast<sockaddr*>(&address), &length), 0);
        args = {"-c", "tcp", "127.0.0.1," + std::to_string(ntohs(address.sin_port)), "-s", "TXA000123"};
        title = "Connecting";
        break;
    }
    }
    fs::create_directories(m_config + "/korvane");
    korvane::test::WriteFileBytes(Ini(), ini);

    Program p(args, m_config, programDir);
    ASSERT_TRUE(WaitFor([&] { return !ShownWindowsTitled(title).empty(); }, 90s)) << "the box never showed";
    int rc = -1;
    if (GetParam().by == CloseBy::Signal) {
        p.Signal(SIGTERM);
        rc = p.WaitExit(30s);
    } else {
        for (Window main : ShownWindowsTitled("KORVANE"))
            SendWindowClose(main);
        WaitFor(
            [&] {
                std::vector<Window> boxes = ShownWindowsTitled(title);
                for (Window window : boxes.empty() ? ShownWindowsTitled("KORVANE") : boxes)
                    SendWindowClose(window);
                return (rc = p.Poll()) != -1;
            },
            30s);
    }
    if (refusing >= 0)
        close(refusing);
    EXPECT_EQ(rc, 0);
    // Every line is a section or a key, and what was there before is kept.
    std::string got = Python(
        "import configparser,sys\n"
        "text=open(sys.argv[1],encoding='latin-1').read()\n"
        "bad=[l for l in text.splitlines() if l.strip() and not (l.startswith('[') and l.rstrip().endswith(']')) and '=' not in l]\n"
        "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
        "c.read_string(text)\n"
        "g=[s for s in c.sections() if s.upper()=='GENERAL']\n"
        "print(len(bad),c['TESTS']['Before'],len(g)>0,sep='|')\n");
    EXPECT_EQ(got, "0|kept|True\n");
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, KorvaneProgramClosing,
    ::testing::Values(CloseCase{OpenBox::StartupMessage, CloseBy::Signal},
                      CloseCase{OpenBox::StartupMessage, CloseBy::CloseBoxes},
                      CloseCase{OpenBox::ConnectionDialog, CloseBy::Signal},
                      CloseCase{OpenBox::ConnectionDialog, CloseBy::CloseBoxes},
                      CloseCase{OpenBox::WaitingWindow, CloseBy::Signal},
                      CloseCase{OpenBox::WaitingWindow, CloseBy::CloseBoxes}),
    CloseCaseName);


// With the command panel open the program still ends as a user ends it: by
// the main window's close box (what a window manager sends when it is
// clicked, or on Alt+F4), or by Exit from the keyboard (Alt+F, then X).
// The panel, opened with its key (Ctrl+P), goes with the program and keeps
// its list as its own close box does; the program ends with 0 and leaves no
// window behind.
enum class ExitBy { CloseBox, MenuKeys };

class KorvaneProgramWithPanel : public KorvaneProgram, public ::testing::WithParamInterface<ExitBy> {
protected:
    void SetUp() override
    {
        KorvaneProgram::SetUp();
        // Keys are typed as in the window tests: real key events of the
        // toolkit's simulator, on the display the program runs on.
        ASSERT_TRUE(korvane::test::StartToolkit()) << "no toolkit on the test's display";
    }
};

TEST_P(KorvaneProgramWithPanel, EndsWithThePanelOpen)
{
    // No start picture: the connection dialog opens at once; the user
    // closes it and opens the command panel.
    const std::string programDir = korvane::test::MakeTempDir("prog");
    for (const char* file : {"English.xrs", "language.ini"})
        fs::create_symlink(std::string(KORVANE_TEST_BIN_DIR) + "/" + file, programDir + "/" + file);
    fs::create_directories(m_config + "/korvane");
    korvane::test::WriteFileBytes(Ini(), "[COM PORTS]\r\nCOM1=/nonexistent/korvane-tty\r\n"
                                         "[COM]\r\nSerial Number=TXA000123\r\n");
    Program p({}, m_config, programDir);
    std::vector<Window> connection;
    ASSERT_TRUE(WaitFor([&] { return !(connection = ShownWindowsTitled("Connection")).empty(); }, 90s))
        << "the connection dialog never showed";
    ASSERT_TRUE(SendWindowClose(connection.front()));
    ASSERT_TRUE(WaitFor([&] { return ShownWindowsTitled("Connection").empty(); }, 30s));
    const std::vector<Window> mainWindow = ShownWindowsTitled("KORVANE");
    ASSERT_EQ(mainWindow.size(), 1u);

    wxUIActionSimulator keys;
    GiveFocus(mainWindow.front());
    keys.Char('p', wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor([] { return !ShownWindowsTitled("Command panel").empty(); }, 30s))
        << "Ctrl+P opened no command panel";

    if (GetParam() == ExitBy::CloseBox) {
        EXPECT_TRUE(SendWindowClose(mainWindow.front()));
    } else {
        GiveFocus(mainWindow.front());
        const int popups = ShownPopups();
        keys.Char('f', wxMOD_ALT);
        ASSERT_TRUE(WaitFor([&] { return ShownPopups() > popups; }, 30s)) << "Alt+F opened no menu";
        keys.Char('x');
    }
    const int rc = p.WaitExit(30s);
    EXPECT_EQ(rc, 0) << (rc == -1 ? "the program is still running" : "");
    EXPECT_TRUE(ShownWindowsTitled("KORVANE").empty());
    EXPECT_TRUE(ShownWindowsTitled("Command panel").empty());
    std::string got = Python(
        "import configparser,sys\n"
        "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
        "c.read(sys.argv[1])\n"
        "s=c['SERIAL NUMBERS']\n"
        "print(s['Number Of SerNums'],s['Serial Number 0'],sep='|')\n");
    EXPECT_EQ(got, "1|TXA000123\n");
}

INSTANTIATE_TEST_SUITE_P(Ways, KorvaneProgramWithPanel, ::testing::Values(ExitBy::CloseBox, ExitBy::MenuKeys),
                         [](const ::testing::TestParamInfo<ExitBy>& info) {
                             return std::string(info.param == ExitBy::CloseBox ? "CloseBox" : "MenuKeys");
                         });
