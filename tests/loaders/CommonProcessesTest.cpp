// Counting running copies of a program by its executable name.
#include <gtest/gtest.h>

#include <filesystem>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "loaders/common/Processes.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

pid_t Spawn(const std::string& exe, const char* seconds = "30")
{
    pid_t pid = fork();
    if (pid == 0) {
        execl(exe.c_str(), exe.c_str(), seconds, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

} // namespace

TEST(LoaderProcesses, CountsOnlyExecutablesOfThatName)
{
    std::string dir = korvane::test::MakeTempDir("procs");
    std::string sleepExe = "/bin/sleep";
    fs::create_directories(dir + "/qzloader-dir");
    fs::copy_file(sleepExe, dir + "/QzLoader");
    fs::copy_file(sleepExe, dir + "/qzloader-dir/sleep");
    fs::copy_file(sleepExe, dir + "/qzloader2");
    EXPECT_EQ(CountProcessesNamed("qzloader"), 0);
    pid_t a = Spawn(dir + "/QzLoader");
    pid_t b = Spawn(dir + "/qzloader-dir/sleep");
    pid_t c = Spawn(dir + "/qzloader2");
    int n = 0;
    for (int i = 0; i < 100 && (n = CountProcessesNamed("qzloader")) < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(CountProcessesNamed("qzloader"), 1);
    for (pid_t p : {a, b, c}) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
    }
    EXPECT_EQ(CountProcessesNamed("qzloader"), 0);
}

// A copy that is ending is waited for; one that goes on running is not, and
// one that has ended but is not reaped yet no longer counts.
TEST(LoaderProcesses, ACopyThatIsEndingIsWaitedFor)
{
    std::string dir = korvane::test::MakeTempDir("ending");
    fs::copy_file("/bin/sleep", dir + "/qzending");
    pid_t staying = Spawn(dir + "/qzending");
    for (int i = 0; i < 100 && CountProcessesNamed("qzending") < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(CountProcessesNamed("qzending"), 1);
    EXPECT_FALSE(WaitForCopiesAtMost("qzending", 0, 300));
    kill(staying, SIGKILL);
    waitpid(staying, nullptr, 0);

    pid_t ending = Spawn(dir + "/qzending", "1");
    for (int i = 0; i < 100 && CountProcessesNamed("qzending") < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(CountProcessesNamed("qzending"), 1);
    // Not reaped while the wait runs: it ends as a zombie of this process.
    EXPECT_TRUE(WaitForCopiesAtMost("qzending", 0, 20000));
    int status = 0;
    waitpid(ending, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
