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

pid_t Spawn(const std::string& exe)
{
    pid_t pid = fork();
    if (pid == 0) {
        execl(exe.c_str(), exe.c_str(), "30", static_cast<char*>(nullptr));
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
