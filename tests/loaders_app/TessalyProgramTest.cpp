// The tessaly program itself, started from its command line under the
// test's X display: it comes up, closes cleanly at the end of the session
// and leaves its log and settings.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/SimHelper.h"
#include "support/TestEnv.h"

using namespace std::chrono_literals;
using korvane::test::MakeTempDir;
using korvane::test::ReadFileBytes;
using korvane::test::WriteFileBytes;

TEST(TessalyProgram, OneRunLeavesItsLogAndSettings)
{
    if (!std::getenv("DISPLAY"))
        FAIL() << "needs an X display (the suite runs under xvfb-run)";
    std::string why;
    auto pty = korvane::test::PtyPair::Start(1, &why);
    if (!pty)
        FAIL() << why;
    const std::string root = MakeTempDir("run");
    const std::string config = root + "/config", state = root + "/state", data = root + "/data";
    WriteFileBytes(config + "/korvane/Tessaly.INI",
        "[COM PORTS]\r\nCOM1=" + pty->LinkPath() +
            "\r\nCOM2=/nonexistent/a\r\nCOM3=/nonexistent/b\r\nCOM4=/nonexistent/c\r\n");
    // Any readable file stands for the image: the run only starts and ends.
    const std::string image = MakeTempDir("img") + "/cmd.rnc";
    WriteFileBytes(image, std::string("\x34\x12\x00\x00", 4));

    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        unsetenv("TESSALY_PROGRAM_DIR");
        const std::string exe = std::string(KORVANE_TEST_BIN_DIR) + "/tessaly/tessaly";
        const std::string quoted = "\"" + image + "\"";
        execl(exe.c_str(), exe.c_str(), quoted.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string log = state + "/korvane/TessalyGen.log";
    // Up once the file type is registered (the last thing of its start).
    for (int i = 0; i < 300 && ReadFileBytes(data + "/applications/tessaly.desktop").empty(); ++i)
        std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(500ms);
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(50ms);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the program did not end at SIGTERM";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const std::string stamp = R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d:)";
    const std::regex shape("\r\n" + stamp + R"( INFO   :"#####Log file open#####")"
        "\r\n" + stamp + R"( INFO   :"Log: Log level changed to 3 -  INFO   :")"
        "\r\n" + stamp + R"( INFO   :"#####Log file close#####")");
    const std::string text = ReadFileBytes(log);
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
    const std::string ini = ReadFileBytes(config + "/korvane/Tessaly.INI");
    // The language is kept by its file's name.
    EXPECT_NE(ini.find("LANGUAGE=English_f"), std::string::npos) << ini;
    // Its own folder holds its English language file.
    EXPECT_FALSE(ReadFileBytes(std::string(KORVANE_TEST_BIN_DIR) + "/tessaly/English_f.lng").empty());
}
