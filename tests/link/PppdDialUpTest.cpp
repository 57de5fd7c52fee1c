#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "link/DialUp.h"
#include "link/PppdDialUp.h"
#include "support/TestEnv.h"

using korvane::test::MakeTempDir;
using korvane::test::ReadFileBytes;
using korvane::test::WriteFileBytes;

namespace {

const std::string kStandIn = std::string(KORVANE_TEST_BIN_DIR) + "/pppd_standin";

// The states and errors a dial reported.
struct Reports {
    // Guards seen, so a report may come from a thread other than the test's.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<DWORD, DWORD>> seen;

    // The callback holds a bare pointer to this object, so the object must outlive the last report
    // of the dial it was given to.
    DialUpNotify Notify()
    {
        return [this](DWORD state, DWORD error) {
            std::lock_guard<std::mutex> lock(mutex);
            seen.emplace_back(state, error);
            changed.notify_all();
        };
    }
    // Waits until a report with that state arrives; the reports so far.
    std::vector<std::pair<DWORD, DWORD>> WaitForState(DWORD state)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is tested before the first sleep, so a report that came early still
        // counts. After 20 seconds the wait gives up and the list is returned as it stands, which
        // makes the caller's comparison fail instead of hanging the run.
        changed.wait_for(lock, std::chrono::seconds(20), [&] {
            for (const auto& r : seen) {
                if (r.first == state)
                    return true;
            }
            return false;
        });
        return seen;
    }
    // Waits in the same way for a number of reports. A count of 0 is met at once and gives a
    // snapshot taken under the lock.
    std::vector<std::pair<DWORD, DWORD>> WaitForCount(size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return seen.size() >= n; });
        return seen;
    }
};

// What the stand-in recorded.
struct Record {
    int pid = 0;
    std::vector<std::string> args;
    std::string fds;
    // Tells an empty password that was passed from no password at all.
    bool hasPassword = false;
    std::string password;
};

// Polls every 20 ms. The predicate runs before the deadline is looked at, so a condition that
// already holds succeeds without a sleep.
template <typename Pred> bool WaitUntil(Pred pred, int seconds = 20)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Signal 0 only asks whether the pid exists. A child that has exited but was not waited for still
// exists, so ESRCH proves it was reaped too. The pid must be above 0: kill(0, 0) addresses the
// caller's own process group and succeeds, so 0 would look alive for good.
bool ProcessGone(int pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

class PppdDialUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(kStandIn)) << "build the target pppd_standin";
        root = MakeTempDir("dial");
        peers = root + "/peers";
        run = root + "/run";
        record = root + "/record.txt";
        std::filesystem::create_directories(peers);
        std::filesystem::create_directories(run);
        // The quoted name holds a space and the commented line names another user, so a reader
        // that splits at blanks or ignores the # gets a wrong user name.
        WriteFileBytes(peers + "/alpha", "/dev/ttyS0 115200\nuser \"field op\"\n# user other\n");
        // The device stands on the third line, behind a comment and an options line.
        WriteFileBytes(peers + "/beta", "# office modem\nmodem crtscts\n/dev/ttyUSB1\nconnect \"chat -f x\"\n");
        WriteFileBytes(root + "/x", "not a peer\n"); // what "../x" would reach
        setenv("STANDIN_RECORD", record.c_str(), 1);
        setenv("STANDIN_PID_DIR", run.c_str(), 1);
        service = std::make_unique<CPppdDialUp>(peers, run, kStandIn);
        SetDialUpService(service.get());
    }
    void TearDown() override
    {
        // The registered pointer does not own the service, so it is cleared before the object
        // goes.
        SetDialUpService(nullptr);
        service.reset();
        // Left set, a variable such as STANDIN_EXIT would change the dials of later tests in the
        // same process.
        for (const char* name : {"STANDIN_RECORD", "STANDIN_PID_DIR", "STANDIN_IFNAME", "STANDIN_WAIT", "STANDIN_EXIT"})
            unsetenv(name);
    }

    // Waits for the record file and sorts its lines by their first word. If the file never appears
    // the result is an empty Record with pid 0, which is why callers check that pid > 0 before
    // they use it.
    Record ReadRecord()
    {
        Record r;
        if (!WaitUntil([&] { return std::filesystem::exists(record); }))
            return r;
        std::istringstream in(ReadFileBytes(record));
        std::string line;
        while (std::getline(in, line)) {
            // rfind with position 0 can match only at the start of the line, so this is a prefix
            // test: "pid 123" leaves "123".
            if (line.rfind("pid ", 0) == 0)
                r.pid = std::stoi(line.substr(4));
            else if (line.rfind("arg ", 0) == 0)
                r.args.push_back(line.substr(4));
            else if (line.rfind("fds", 0) == 0)
                r.fds = line.substr(3);
            else if (line.rfind("password ", 0) == 0) {
                r.hasPassword = true;
                r.password = line.substr(9);
            }
        }
        return r;
    }

    std::string root, peers, run, record;
    std::unique_ptr<CPppdDialUp> service;
};

// Global because the callback is a plain function and cannot capture a local list.
std::vector<std::string> g_listed;
int CollectPeerName(const char* name, long)
{
    g_listed.emplace_back(name);
    return 1;
}

TEST_F(PppdDialUpTest, PhoneBookIsThePeerFilesOfThePeersFolder)
{
    // Neither hidden files, option-like names nor folders are peers.
    WriteFileBytes(peers + "/.alpha.swp", "");
    WriteFileBytes(peers + "/-x", "");
    std::filesystem::create_directories(peers + "/sub");
    g_listed.clear();
    EXPECT_EQ(RASEnumConnections(CollectPeerName, 0), 1);
    WithdrawRasEntryCallback(CollectPeerName, 0);
    // The order is part of the check: a folder is listed by the system in no fixed order, yet the
    // names must come sorted.
    EXPECT_EQ(g_listed, (std::vector<std::string> {"alpha", "beta"}));

    DialUpEntry entry;
    ASSERT_EQ(service->GetEntryProperties("beta", entry), 0u);
    EXPECT_EQ(entry.deviceName, "/dev/ttyUSB1");
    EXPECT_EQ(entry.deviceType, "modem");
    DialUpParams stored;
    ASSERT_EQ(service->GetEntryDialParams("alpha", stored), 0u);
    EXPECT_EQ(stored.entry, "alpha");
    EXPECT_EQ(stored.userName, "field op");
    EXPECT_TRUE(stored.password.IsEmpty());

    // A missing peers folder is an empty phone book.
    CPppdDialUp none(root + "/absent", run, kStandIn);
    // Filled beforehand to show that the call empties the list and does not merely add nothing.
    std::vector<CString> names {"stale"};
    EXPECT_EQ(none.EnumEntries(names), 0u);
    EXPECT_TRUE(names.empty());
}

TEST_F(PppdDialUpTest, DialRunsPppdWithAnArgumentVectorAndThePasswordOnAPipe)
{
    // linkname fixes the name of the pid file, ppp-beta.pid here, and nodetach keeps pppd a child
    // of its caller, so that its end can be waited for.
    const std::vector<std::string> base = {"call", "beta", "linkname", "beta", "nodetach"};
    // The first password would do damage or be cut at the semicolon if a shell ever saw it; it has
    // to arrive unchanged. The second case shows that an empty user and password add no arguments.
    struct Case {
        const char* user;
        const char* password;
        std::vector<std::string> tail;
    } cases[] = {
        {"meter reader", "s3cret; rm -rf ~", {"user", "meter reader", "plugin", "passwordfd.so", "passwordfd", "3"}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // Otherwise the second round would find the first round's record and read that.
        std::filesystem::remove(record);
        Reports reports;
        ASSERT_EQ(service->Dial({"beta", c.user, c.password}, reports.Notify()), 0u);
        const Record r = ReadRecord();
        std::vector<std::string> expected = base;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(r.args, expected);
        if (*c.password) {
            EXPECT_TRUE(r.hasPassword);
            EXPECT_EQ(r.password, c.password);
            // Only the standard descriptors and the password pipe reach pppd.
            EXPECT_EQ(r.fds, " 0 1 2 3");
        } else {
            EXPECT_FALSE(r.hasPassword);
            EXPECT_EQ(r.fds, " 0 1 2");
        }
        // Opening the port first; an exit with 0 before the link stood is a
        // plain disconnection.
        const auto seen = reports.WaitForState(RASCS_Disconnected);
        EXPECT_EQ(seen, (std::vector<std::pair<DWORD, DWORD>> {{RASCS_OpenPort, 0}, {RASCS_Disconnected, 0}}));
        EXPECT_TRUE(WaitUntil([&] { return ProcessGone(r.pid); })) << "pppd left unreaped";
    }
}

TEST_F(PppdDialUpTest, OnlyListedPeersAreDialled)
{
    // The names fail for different reasons: gamma has no file, "../x" exists but lies outside the
    // folder, "../peers/beta" and "./beta" reach a real peer by a path, and "-beta" would read as
    // an option.
    for (const char* name : {"gamma", "../x", "../peers/beta", "./beta", ".", "-beta", "", "beta/"}) {
        SCOPED_TRACE(name);
        Reports reports;
        EXPECT_EQ(service->Dial({name, "u", "p"}, reports.Notify()), kPppdNoSuchPeer);
        EXPECT_FALSE(RasErrorText(kPppdNoSuchPeer).IsEmpty());
    }
    // There is no event to wait for when nothing happens, so a program started by mistake gets
    // this time to write its record.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(std::filesystem::exists(record)) << "a pppd was started";

    // A missing pppd program is reported, not started.
    CPppdDialUp missing(peers, run, root + "/no-pppd");
    EXPECT_EQ(missing.Dial({"beta", "", ""}, nullptr), kPppdStartFailed);
}

TEST_F(PppdDialUpTest, ExitCodesBecomeErrorsWithTheirTexts)
{
    // Code 42 has no text of its own and shows the sum: 842 is 800 + 42, so exit code 19 is
    // reported as 819.
    struct Case {
        const char* code;
        std::string text;
    } cases[] = {
        {"19", "Authentication failed: the remote system refused the user name or password."},
        {"8", "The connect script failed; the modem may not have reached the remote system."},
        {"42", "Undefined RAS Dial Error (842)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        setenv("STANDIN_EXIT", c.code, 1);
        Reports reports;
        ASSERT_EQ(service->Dial({"alpha", "", ""}, reports.Notify()), 0u);
        // Two reports make a failed dial: the opening of the port and the end with its error.
        const auto seen = reports.WaitForCount(2);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].second, kPppdExitError + static_cast<DWORD>(atoi(c.code)));
        EXPECT_EQ(RasErrorText(seen[1].second), c.text);
    }
}

TEST_F(PppdDialUpTest, ConnectedOnceThePidFileNamesALiveLinkThatIsUp)
{
    setenv("STANDIN_WAIT", "1", 1);
    // The loopback interface is normally up on a Linux host, so it can pass for a ppp link that
    // stands.
    setenv("STANDIN_IFNAME", "lo", 1);
    Reports reports;
    ASSERT_EQ(service->Dial({"beta", "", ""}, reports.Notify()), 0u);
    const auto seen = reports.WaitForState(RASCS_Connected);
    EXPECT_EQ(seen, (std::vector<std::pair<DWORD, DWORD>> {{RASCS_OpenPort, 0}, {RASCS_Connected, 0}}));
    // The states seen in these tests are 0 for no connection, 1 for connected and 2 for still
    // dialling.
    EXPECT_EQ(RASGetConnectionState("beta"), 1u);
    EXPECT_EQ(RASGetConnectionState("alpha"), 0u);
    EXPECT_EQ(service->Dial({"beta", "", ""}, nullptr), kPppdBusy);

    const int pid = ReadRecord().pid;
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(HangUpConnection("beta"));
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(pid); }));
    EXPECT_EQ(RASGetConnectionState("beta"), 0u);
    // The end of a connected, hung-up link is not reported as a dial event.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Still only the opening and the connection.
    EXPECT_EQ(reports.WaitForCount(0).size(), 2u);
}

TEST_F(PppdDialUpTest, RunningWithoutAnUpInterfaceIsDialling)
{
    setenv("STANDIN_WAIT", "1", 1);
    // No interface has this name, so the process runs but its link never counts as up.
    setenv("STANDIN_IFNAME", "nosuchif9", 1);
    Reports reports;
    ASSERT_EQ(service->Dial({"beta", "", ""}, reports.Notify()), 0u);
    const int pid = ReadRecord().pid;
    ASSERT_GT(pid, 0);
    EXPECT_EQ(RASGetConnectionState("beta"), 2u);

    // Another copy of the program sees the pid file's pppd and may stop it,
    // as it runs the configured program.
    CPppdDialUp other(peers, run, kStandIn);
    std::vector<DialUpConnection> connections;
    ASSERT_EQ(other.EnumConnections(connections), 0u);
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].entry, "beta");
    EXPECT_EQ(connections[0].state, RASCS_OpenPort);
    EXPECT_EQ(other.HangUp("beta"), 0u);
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(pid); }));
    // For the dial that started it, the link ended unasked.
    const auto seen = reports.WaitForCount(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].second, kPppdKilled);
}

TEST_F(PppdDialUpTest, APidFileNamingAnotherProgramIsNeitherAConnectionNorSignalled)
{
    // The pid file names this test process, which is no pppd.
    WriteFileBytes(run + "/ppp-alpha.pid", std::to_string(getpid()) + "\nlo\n");
    // The process is alive and lo is up, so only the check of which program runs under that pid
    // can refuse it. Without that check the hang-up below would signal the test itself.
    EXPECT_EQ(RASGetConnectionState("alpha"), 0u);
    EXPECT_EQ(service->HangUp("alpha"), kPppdNoConnection);
    EXPECT_FALSE(HangUpConnection("alpha"));
}

TEST_F(PppdDialUpTest, ClosingTheServiceStopsAndReapsItsPppd)
{
    setenv("STANDIN_WAIT", "1", 1);
    ASSERT_EQ(service->Dial({"alpha", "", ""}, nullptr), 0u);
    const int pid = ReadRecord().pid;
    ASSERT_GT(pid, 0);
    SetDialUpService(nullptr);
    service.reset();
    // Asked once, without waiting: the destructor must have stopped and reaped the child before it
    // returned.
    EXPECT_TRUE(ProcessGone(pid)) << "pppd still running or unreaped";
}

} // namespace
