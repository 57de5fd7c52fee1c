// korvane32 itself, started from its command line against the instrument
// simulator, polling live readings into its live page.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Profile.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// The program in a child process, ended by the test.
class RunningProgram {
public:
    RunningProgram(const std::vector<std::string>& args, const std::string& configHome)
    {
        m_pid = fork();
        if (m_pid == 0) {
            setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
            std::string exe = std::string(KORVANE_TEST_BIN_DIR) + "/korvane32";
            std::vector<std::string> copy = args;
            std::vector<char*> argv{const_cast<char*>(exe.c_str())};
            for (auto& a : copy)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
    }
    ~RunningProgram()
    {
        if (m_pid > 0)
            korvane::test::StopChildProcess(m_pid);
    }
    bool Running()
    {
        int status = 0;
        return m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == 0;
    }

private:
    pid_t m_pid = -1;
};

TEST(LiveViewProgram, PollsTheSimulatorAndKeepsDrawing)
{
    if (!std::getenv("DISPLAY"))
        FAIL() << "needs an X display (the suite runs under xvfb-run)";
    const std::string config = korvane::test::MakeTempDir("cfg");
    korvane::test::SimOptions options;
    options.serial = "TXA000123"; // a KDX 8400
    options.release = "2.15";
    std::string whyNot;
    auto sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
    if (!sim)
        FAIL() << whyNot;
    fs::create_directories(config + "/korvane");
    korvane::test::WriteFileBytes(config + "/korvane/kor_vane.ini",
        "[COM PORTS]\r\nCOM1=" + GetProfileString("COM PORTS", "COM1", "").str() + "\r\n");

    RunningProgram program({"-c", "ser", "com1,115200,n", "-s", "TXA000123"}, config);
    // Identification, configuration, then the live readings poll again and again;
    // every answer repaints the page.
    ASSERT_TRUE(sim->WaitForRequests(14, 90000)) << "the program did not poll the simulator";
    EXPECT_TRUE(program.Running());
    std::string shots = std::string(KORVANE_TEST_BIN_DIR) + "/../screenshots";
    fs::create_directories(shots);
    korvane::test::RunProgram({"import", "-window", "root", shots + "/live-readings-simulator.png"}, nullptr, 15000);
    // Still polling after the picture, not only still there.
    ASSERT_TRUE(sim->WaitForRequests(sim->Requests().size() + 3, 30000)) << "polling stopped";
    EXPECT_TRUE(program.Running());
}

} // namespace
