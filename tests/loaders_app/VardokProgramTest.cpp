// The vardok program itself under the test's X display.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/TestEnv.h"

using namespace std::chrono_literals;

namespace {

// Starts the program as a child process and judges it from outside, by the titles of its windows.
// WindowsOf lists the X window tree and keeps the windows whose process id property names the
// child, and Shows looks for one title among them. Both copies get the same configuration
// directory, and the first has to show a window before the second starts, or it would not be clear
// which one is refused.
pid_t StartVardok(const std::string& configHome)
{
    pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        std::string exe = std::string(KORVANE_TEST_BIN_DIR) + "/vardok";
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Titles of the top-level windows that the process shows.
std::vector<std::string> WindowsOf(pid_t pid)
{
    std::string tree;
    korvane::test::RunProgram({"xwininfo", "-root", "-tree"}, &tree, 5000);
    std::vector<std::string> titles;
    std::istringstream in(tree);
    std::string line;
    while (std::getline(in, line)) {
        size_t id = line.find("0x");
        size_t q1 = line.find('"');
        // A line without an id or a quoted title is no named window, so there is nothing to ask
        // xprop about.
        if (id == std::string::npos || q1 == std::string::npos)
            continue;
        size_t q2 = line.find('"', q1 + 1);
        std::string title = line.substr(q1 + 1, q2 - q1 - 1);
        std::string win = line.substr(id, line.find(' ', id) - id);
        std::string prop;
        korvane::test::RunProgram({"xprop", "-id", win, "_NET_WM_PID"}, &prop, 5000);
        if (prop.find("= " + std::to_string(pid)) != std::string::npos)
            titles.push_back(title);
    }
    return titles;
}

bool Shows(pid_t pid, const std::string& title)
{
    for (const std::string& t : WindowsOf(pid))
        if (t == title)
            return true;
    return false;
}

void Stop(pid_t pid)
{
    if (pid > 0)
        korvane::test::StopChildProcess(pid);
}

} // namespace

TEST(VardokProgram, ASecondCopyIsRefused)
{
    if (!std::getenv("DISPLAY"))
        FAIL() << "needs an X display (the suite runs under xvfb-run)";
    std::string config = korvane::test::MakeTempDir("vcfg");
    pid_t first = StartVardok(config);
    bool up = false;
    // The sleeps alone add up to 10 s, 200 rounds of 50 ms; each round also takes the time of the
    // helper programs.
    for (int i = 0; i < 200 && !up; ++i) {
        up = !WindowsOf(first).empty();
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(up) << "the first copy never showed a window";

    pid_t second = StartVardok(config);
    bool refused = false;
    for (int i = 0; i < 200 && !refused; ++i) {
        refused = Shows(second, "ERROR");
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(refused);
    // Gives a main window time to appear after the error box; without this wait the next check
    // could pass too early.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(Shows(second, "Vardok 2.01M"));
    Stop(second);
    Stop(first);
}
