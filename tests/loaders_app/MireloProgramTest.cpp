// The mirelo program itself, started with an image on its command line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/TestEnv.h"

using namespace std::chrono_literals;
using korvane::test::ReadFileBytes;
using korvane::test::WriteFileBytes;

// Starts the program in a child process with its own settings and data directories and a quoted
// image path, then polls for two outward signs: the LAST_UPLOAD entry in the settings file and the
// titled window in the X window tree. It ends by checking that the child is still running and then
// stops it.
TEST(MireloProgram, QuotedImageArgumentIsShownAndStored)
{
    if (!std::getenv("DISPLAY"))
        FAIL() << "needs an X display (the suite runs under xvfb-run)";
    std::string config = korvane::test::MakeTempDir("mcfg");
    std::string data = korvane::test::MakeTempDir("mxdg");
    std::string ini = config + "/korvane/mrl50417_settings.ini";
    // No test may reach a real serial device.
    std::string map;
    for (int n = 1; n <= 4; ++n)
        map += "COM" + std::to_string(n) + "= \"/nonexistent/mirelo-tty\"\n";
    std::filesystem::create_directories(config + "/korvane");
    WriteFileBytes(ini, map);
    std::string image = config + "/my image.a37";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        std::string exe = std::string(KORVANE_TEST_BIN_DIR) + "/mirelo";
        // execl uses no shell, so the quotes reach the program as part of the argument, around a
        // path that holds a space.
        std::string arg = "\"" + image + "\"";
        execl(exe.c_str(), exe.c_str(), arg.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit keeps the child from running the test runner's own
        // exit handlers.
        _exit(127);
    }
    bool stored = false;
    for (int i = 0; i < 300 && !stored; ++i) {
        stored = ReadFileBytes(ini).find("LAST_UPLOAD= \"" + image + "\"") != std::string::npos;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(stored) << ReadFileBytes(ini);
    std::string tree;
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
        korvane::test::RunProgram({"xwininfo", "-root", "-tree"}, &tree, 5000);
        shown = tree.find("\"Mirelo Loader v.2.00 client \"") != std::string::npos;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(shown);
    int status = 0;
    // With WNOHANG, 0 means the child has not ended yet, so this has to come before the stop.
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program ended on its own";
    korvane::test::StopChildProcess(pid);
}
