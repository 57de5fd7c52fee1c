/*
 * Starts socat and the simulator as child processes and reads back the log of requests the
 * simulator writes. Each start goes through Spawn and then WaitFor, which watches for a file that
 * shows the child is ready; these files lie in a fresh folder from MakeTempDir, so the test
 * environment must be set up first. A start on a pseudo-terminal also writes the COM mapping to
 * the profile. The log queries read the file anew on each call, so a size taken from Requests()
 * can serve later as the index where new requests begin.
 */
#include "support/SimHelper.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "platform/CString.h"
#include "platform/Profile.h"
#include "support/TestEnv.h"

extern char** environ;

namespace korvane::test {

namespace {

using Clock = std::chrono::steady_clock;

// stat follows links, so a link counts only once its target exists too.
bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Gives the child's process id, or -1 when it could not be started. posix_spawn does not search
// PATH, so argv[0] must be a full path.
int Spawn(const std::vector<std::string>& argv)
{
    // These pointers borrow the strings of argv, which must stay unchanged until the spawn call
    // returns; the null pointer ends the list.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Keep the test's output readable: the peers' chatter goes nowhere.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool WaitFor(const std::string& path, int pid, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        if (Exists(path))
            return true;
        // A child that has already ended will not create the file any more, so the wait stops here
        // instead of running to its time-out.
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace

std::string FindSocat()
{
    if (Exists("/usr/bin/socat"))
        return "/usr/bin/socat";
    // The first folder of PATH that holds the name wins; empty entries are skipped.
    if (const char* path = std::getenv("PATH")) {
        std::stringstream ss(path);
        std::string dir;
        while (std::getline(ss, dir, ':'))
            if (!dir.empty() && Exists(dir + "/socat"))
                return dir + "/socat";
    }
    return std::string();
}

std::unique_ptr<PtyPair> PtyPair::Start(int comNumber, std::string* whyNot)
{
    const std::string socat = FindSocat();
    if (socat.empty()) {
        *whyNot = "socat is not installed (apt-get install socat): pseudo-terminal tests skipped";
        return nullptr;
    }
    // Owned from the start, so that an early return below runs the destructor and stops socat.
    std::unique_ptr<PtyPair> pair(new PtyPair);
    const std::string dir = MakeTempDir("pty");
    pair->m_linkPath = dir + "/link";
    pair->m_peerPath = dir + "/peer";
    // ignoreeof: either end may close and open again (the link re-opens its port).
    pair->m_pid = Spawn({socat, "pty,raw,echo=0,ignoreeof,link=" + pair->m_linkPath,
        "pty,raw,echo=0,ignoreeof,link=" + pair->m_peerPath});
    if (pair->m_pid < 0 || !WaitFor(pair->m_linkPath, pair->m_pid, 30000) ||
        !WaitFor(pair->m_peerPath, pair->m_pid, 30000)) {
        *whyNot = "socat did not create the pseudo-terminal pair";
        return nullptr;
    }
    // Written only once both links exist, so a failed start leaves the mapping as it was. With
    // comNumber 5 the key is COM5.
    WriteProfileString("COM PORTS", FormatC("COM%d", comNumber), pair->m_linkPath.c_str());
    return pair;
}

PtyPair::~PtyPair() { StopChildProcess(m_pid); }

int PtyPair::OpenPeer() const
{
    // O_NOCTTY keeps the terminal from becoming the controlling one of the test process, and
    // O_CLOEXEC keeps the descriptor out of children started later. With O_NONBLOCK a read finds
    // no bytes rather than waiting for them.
    int fd = open(m_peerPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios tio {};
    if (tcgetattr(fd, &tio) == 0) {
        // Raw mode passes bytes unchanged: no echo, no line buffering, no newline translation.
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

// Common start for all transports: builds the command line, spawns the simulator and waits up to
// 30 seconds for its ready file. The text of that file is kept, since it tells the caller which
// port or terminal the simulator took.
std::unique_ptr<SimProcess> SimProcess::Launch(const SimOptions& options, const std::vector<std::string>& transport,
    std::string* whyNot)
{
    const std::string program = std::string(KORVANE_TEST_BIN_DIR) + "/korvane_sim";
    if (!Exists(program)) {
        *whyNot = "the simulator " + program + " is not built (ninja korvane_sim)";
        return nullptr;
    }
    std::unique_ptr<SimProcess> sim(new SimProcess);
    const std::string dir = MakeTempDir("sim");
    sim->m_logPath = dir + "/requests.log";
    const std::string ready = dir + "/ready";
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), transport.begin(), transport.end());
    argv.insert(argv.end(), {"--serial", options.serial, "--release", options.release, "--log", sim->m_logPath,
        "--ready", ready});
    if (options.echo)
        argv.push_back("--echo");
    argv.insert(argv.end(), options.extraArgs.begin(), options.extraArgs.end());
    // Each pair becomes an option of its own: command "A" with answer "1" is passed as --answer
    // A=1.
    for (const auto& [command, answer] : options.answers)
        argv.insert(argv.end(), {"--answer", command + "=" + answer});
    if (!options.values.empty())
        argv.insert(argv.end(), {"--values", options.values});
    // The unit goes over as two hexadecimal digits: 17 is passed as 11.
    if (!options.modbus.empty())
        argv.insert(argv.end(), {"--modbus", options.modbus, "--unit", FormatC("%02X", options.unit).str()});
    sim->m_pid = Spawn(argv);
    if (sim->m_pid < 0 || !WaitFor(ready, sim->m_pid, 30000)) {
        *whyNot = "the simulator did not start";
        return nullptr;
    }
    sim->m_readyText = ReadFileBytes(ready);
    // atoi stops at the first character that is no digit, so a text that begins with "pty " leaves
    // the port at 0.
    sim->m_tcpPort = std::atoi(sim->m_readyText.c_str());
    return sim;
}

std::unique_ptr<SimProcess> SimProcess::StartPty(const SimOptions& options, int comNumber, std::string* whyNot)
{
    std::unique_ptr<PtyPair> pty = PtyPair::Start(comNumber, whyNot);
    if (!pty)
        return nullptr;
    std::unique_ptr<SimProcess> sim = Launch(options, {"--pty", pty->PeerPath()}, whyNot);
    // The pair must live as long as the simulator. The destructor stops the simulator in its body,
    // before the members go, so socat ends after it. When the launch failed, the pair ends on
    // return from here.
    if (sim)
        sim->m_pty = std::move(pty);
    return sim;
}

std::unique_ptr<SimProcess> SimProcess::StartOwnPty(const SimOptions& options, int comNumber, int onlyBaud,
    std::string* whyNot)
{
    std::vector<std::string> transport = {"--own-pty"};
    if (onlyBaud > 0)
        transport.insert(transport.end(), {"--only-baud", std::to_string(onlyBaud)});
    std::unique_ptr<SimProcess> sim = Launch(options, transport, whyNot);
    if (!sim)
        return nullptr;
    std::string ready = sim->m_readyText;
    // The line end must go, or it would become part of the device path in the profile.
    while (!ready.empty() && (ready.back() == '\n' || ready.back() == '\r'))
        ready.pop_back();
    if (ready.rfind("pty ", 0) != 0) {
        *whyNot = "the simulator gave no terminal";
        return nullptr;
    }
    // Skips the four characters of "pty ": from "pty /dev/pts/7" the mapping gets /dev/pts/7.
    WriteProfileString("COM PORTS", FormatC("COM%d", comNumber), ready.substr(4).c_str());
    return sim;
}

std::unique_ptr<SimProcess> SimProcess::StartTcp(const SimOptions& options, std::string* whyNot)
{
    // Port 0 lets the system choose a free port, so processes side by side do not compete for one;
    // Launch takes the number from the ready file.
    return Launch(options, {"--tcp", "127.0.0.1:0"}, whyNot);
}

SimProcess::~SimProcess() { StopChildProcess(m_pid); }

// A log that is not there yet reads as empty and gives no requests.
std::vector<std::string> SimProcess::Requests() const
{
    std::vector<std::string> lines;
    std::stringstream ss(ReadFileBytes(m_logPath));
    std::string line;
    while (std::getline(ss, line))
        lines.push_back(line);
    return lines;
}

bool SimProcess::WaitForRequests(size_t count, int timeoutMs) const
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        if (Requests().size() >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look, for requests logged during the final sleep; it also makes a time-out of 0 a
    // plain check.
    return Requests().size() >= count;
}

size_t SimProcess::Count(const std::string& line) const
{
    const std::vector<std::string> requests = Requests();
    return static_cast<size_t>(std::count(requests.begin(), requests.end(), line));
}

// The index counts lines of the whole log, before the prefix filters them. With first 1 and prefix
// "SA ", the log "SA X", "SB Y", "SA Z" gives just "Z". An index past the end gives an empty list.
std::vector<std::string> SimProcess::Since(size_t first, const std::string& prefix) const
{
    const std::vector<std::string> requests = Requests();
    std::vector<std::string> tail;
    for (size_t i = first; i < requests.size(); ++i)
        if (requests[i].rfind(prefix, 0) == 0)
            tail.push_back(requests[i].substr(prefix.size()));
    return tail;
}

bool SimProcess::SentSince(size_t first, const std::string& command, const std::string& prefix) const
{
    const std::vector<std::string> tail = Since(first, prefix);
    return std::find(tail.begin(), tail.end(), command) != tail.end();
}

size_t SimProcess::AfterLast(const std::string& line) const
{
    // Searching from the back makes the distance the number of later lines: for A in the log A, B,
    // A, C it is 1. Without a match the search ends at rend, and the distance is the size of the
    // log.
    const std::vector<std::string> requests = Requests();
    const auto last = std::find(requests.rbegin(), requests.rend(), line);
    return static_cast<size_t>(last - requests.rbegin());
}

void SimProcess::Dump() const
{
    for (const std::string& line : Requests())
        std::printf("sim: %s\n", line.c_str());
    std::fflush(stdout);
}

// The closing space ends the serial number, so the prefix for TX1 does not match a line for TX12.
std::string NativePrefix(const std::string& serial) { return "S" + serial + " "; }

// Asks the simulator twice, first for its table of models and then for the model of each played
// pair, and returns the table's models that the second answer lacks.
std::vector<std::string> SimModelsNotPlayed(const std::vector<std::pair<std::string, std::string>>& played)
{
    const std::string program = std::string(KORVANE_TEST_BIN_DIR) + "/korvane_sim";
    auto lines = [](const std::string& text) {
        std::vector<std::string> all;
        std::stringstream ss(text);
        for (std::string line; std::getline(ss, line);)
            all.push_back(line);
        return all;
    };
    std::string table;
    if (RunProgram({program, "--models"}, &table) != 0 || lines(table).empty())
        return {"(korvane_sim --models failed: " + table + ")"};
    std::vector<std::string> argv = {program, "--model-of"};
    for (const auto& [serial, release] : played)
        argv.push_back(serial + "," + release);
    std::string names;
    // One line is expected for each pair; any other number is reported as a failure, since the
    // comparison would then rest on an incomplete list.
    if (RunProgram(argv, &names) != 0 || lines(names).size() != played.size())
        return {"(korvane_sim --model-of failed: " + names + ")"};
    const std::vector<std::string> playedModels = lines(names);
    std::vector<std::string> missing;
    for (const std::string& row : lines(table)) {
        // The model is the text before the first tab; a row without a tab is taken whole.
        const std::string model = row.substr(0, row.find('\t'));
        if (std::find(playedModels.begin(), playedModels.end(), model) == playedModels.end())
            missing.push_back(model);
    }
    return missing;
}

} // namespace korvane::test
