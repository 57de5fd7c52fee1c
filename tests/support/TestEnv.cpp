/*
 * Builds the folders a test process works in and points the environment variables and the profile
 * at them, once for the process and again for each test. InitTestEnvironment must run before the
 * rest, since both the test folders and MakeTempDir build on the root it sets. The file and
 * process helpers below also serve the simulator support, which stops its children through
 * StopChildProcess.
 */
#include "support/TestEnv.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/Profile.h"

namespace fs = std::filesystem;

namespace korvane::test {

namespace {
std::string g_root;
std::string g_testDir; // the running test's own folders; g_root before the first test
std::string g_builtProgramDir;
// Shared by BeginTestFolders and MakeTempDir, so a repeated test name or hint still gets a new
// folder.
std::atomic<int> g_counter{0};
} // namespace

void InitTestEnvironment()
{
    std::string tmpl = (fs::temp_directory_path() / "korvane-test-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    g_root = made ? made : "/tmp";
    g_testDir = g_root;
    fs::create_directories(g_root + "/config");
    fs::create_directories(g_root + "/state");
    setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (g_root + "/state").c_str(), 1);
    const char* prog = std::getenv("KORVANE_PROGRAM_DIR");
    // Remembered here because BeginTestFolders points the variable at a test's own folder, while
    // the links must keep coming from the built one.
    g_builtProgramDir = prog && *prog ? prog : KORVANE_TEST_BIN_DIR;
    setenv("KORVANE_PROGRAM_DIR", g_builtProgramDir.c_str(), 1);
    SetProfileFileName("kor_vane.ini");
}

void BeginTestFolders(const std::string& testName)
{
    std::string safe;
    for (char c : testName)
        safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    // As the third folder made, "Suite.Case/0" becomes test3-Suite_Case_0. The name is cut at 80
    // characters; the number keeps it unique.
    const std::string dir = g_root + "/test" + std::to_string(++g_counter) + "-" + safe.substr(0, 80);
    for (const char* sub : {"/config", "/state", "/data", "/prog"})
        fs::create_directories(dir + sub);
    // The program folder holds links to what the build put beside the
    // program (language files, packs, loaders' files); files the program
    // writes there (capture log, downloads, templates) stay the test's own.
    std::error_code ec;
    // With the error code, a missing build folder or a link that cannot be made does not throw
    // here; the entry is just absent from the test's program folder.
    for (const auto& entry : fs::directory_iterator(g_builtProgramDir, ec))
        fs::create_symlink(entry.path(), dir + "/prog/" + entry.path().filename().string(), ec);
    g_testDir = dir;
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("KORVANE_PROGRAM_DIR", (dir + "/prog").c_str(), 1);
    SetProfileFileName("kor_vane.ini");
}

void CleanupTestEnvironment()
{
    if (!g_root.empty() && !std::getenv("KORVANE_KEEP_TEST_DIR")) {
        std::error_code ec;
        fs::remove_all(g_root, ec);
    }
}

const std::string& TestRoot() { return g_root; }

std::string MakeTempDir(const std::string& hint)
{
    std::string dir = g_root + "/" + hint + std::to_string(++g_counter);
    fs::create_directories(dir);
    return dir;
}

// Follows g_testDir, so a path kept from one test does not fit the next.
std::string ProfilePath() { return g_testDir + "/config/korvane/kor_vane.ini"; }

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void StopChildProcess(int pid)
{
    // A failed start leaves -1 here, and kill treats 0 and negative numbers as groups of
    // processes, not as one child.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // 200 rounds of 10 ms make the two seconds of grace.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    // SIGKILL cannot be ignored, so this waits without a limit and collects the child, leaving no
    // zombie.
    waitpid(pid, nullptr, 0);
}

// Gives the exit code, 127 when the program could not be started, -2 after a time-out, and -1 for
// an empty argv, a failed pipe or a child ended by a signal. The output holds stdout and stderr
// together.
int RunProgram(const std::vector<std::string>& argv, std::string* out, int timeoutMs)
{
    if (argv.empty())
        return -1;
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return -1;
    // Spawned, not forked: a fork copies the page tables of a sanitized test
    // process (hundreds of megabytes of shadow memory) at every call.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    posix_spawn_file_actions_addclose(&actions, pipefd[1]);
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // As a child that could not run the program would have said.
        close(pipefd[0]);
        close(pipefd[1]);
        if (out)
            *out = std::string(args[0]) + ": " + std::strerror(rc) + "\n";
        return 127;
    }
    // The parent's write end must be closed, or the reader would never see the end of the output
    // and the join below would hang.
    close(pipefd[1]);
    std::string collected;
    // Reads while the child runs: one that prints more than the pipe holds would otherwise block
    // and run into the time-out.
    std::thread reader([&] {
        char buf[4096];
        ssize_t n;
        while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
            collected.append(buf, static_cast<size_t>(n));
    });
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            // Marks the time-out, replacing the status of the kill, so that it returns -2 below.
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The reader fills collected without a lock, so it must have ended before the text is used.
    reader.join();
    close(pipefd[0]);
    if (out)
        *out = collected;
    if (status == -1)
        return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace korvane::test
