/*
 * Plays the instrument's side of the upgrade tests with real processes: socat links two
 * pseudo-terminals, a Python script answers on one end, and the program under test opens the other
 * through a COM entry in Tessaly.INI. Start fixes the paths in a temporary directory and Launch
 * spawns socat before the script, which needs its end of the pair to exist. From then on the
 * script reports through files, which Frames and Image read again on each call. The tests write
 * their constants before Start, because the script is handed the path of the same settings file.
 */
#include "TessalyTestSupport.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/CString.h"
#include "platform/Profile.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"

extern char** environ;

namespace tessaly::test {

using korvane::test::MakeTempDir;
using korvane::test::ReadFileBytes;
using korvane::test::WriteFileBytes;

namespace {

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Starts a child without waiting for it and gives its pid, or -1 if it could not be started. argv
// must not be empty, and argv[0] must be a path, since posix_spawn does not search PATH. Standard
// output is dropped; standard error still shows in the test's output.
int Spawn(const std::vector<std::string>& argv)
{
    // These pointers refer to the strings in argv, so argv must outlive the posix_spawn call.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Polls until the path exists. The path is checked before the child, so a child that made it and
// then exited still counts as success.
bool WaitForPath(const std::string& path, int pid, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (Exists(path))
            return true;
        // WNOHANG gives 0 while the child runs. A child that dies early therefore ends the wait at
        // once instead of using up the whole timeout.
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace

std::string SourcePath(const std::string& relative) { return std::string(KORVANE_TEST_SOURCE_DIR) + "/" + relative; }

void WriteTestConstants()
{
    // MakeRnc scrambles with this same key unless it is given another, so the two must stay in
    // step.
    WritePrivateProfileString("GENERAL", "IMAGE_KEY", kTestKey, "Tessaly.INI");
    WritePrivateProfileString("GENERAL", "RESET_CODE", "27182", "Tessaly.INI");
    WritePrivateProfileString("GENERAL", "MODBUS_RESET_VALUE", "1F2E", "Tessaly.INI");
    WritePrivateProfileString("GENERAL", "STEP3_BYTES", "10A0", "Tessaly.INI");
    WritePrivateProfileString("GENERAL", "STEP6_BYTES", "0B1C2D10", "Tessaly.INI");
}

std::vector<uint8_t> PlainRecords(const std::vector<uint16_t>& words)
{
    std::vector<uint8_t> out;
    for (uint16_t w : words) {
        // Low byte first, then two zero bytes: 0x5A07 becomes 07 5A 00 00.
        out.push_back(static_cast<uint8_t>(w & 0xFF));
        out.push_back(static_cast<uint8_t>(w >> 8));
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

// A null key means kTestKey. The name must not be plain.bin, or the output would land on the
// script's own input.
std::string MakeRnc(const std::vector<uint8_t>& plain, const std::string& name, const char* key)
{
    const std::string dir = MakeTempDir("rnc");
    const std::string plainPath = dir + "/plain.bin";
    const std::string out = dir + "/" + name;
    WriteFileBytes(plainPath, std::string(plain.begin(), plain.end()));
    const int rc = korvane::test::RunProgram({kPython, SourcePath("tests/sim/rnc_scramble.py"), "--key",
        key ? key : kTestKey, "--plain", plainPath, "--out", out});
    return rc == 0 ? out : std::string();
}

// On failure the result is null and *whyNot says why, so whyNot must not be null. If Launch fails
// halfway, the destructor stops whatever was already started.
std::unique_ptr<FakeInstrument> FakeInstrument::Start(const FakeOptions& options, int comNumber, std::string* whyNot)
{
    const std::string socat = korvane::test::FindSocat();
    if (socat.empty()) {
        *whyNot = "socat is not installed";
        return nullptr;
    }
    std::unique_ptr<FakeInstrument> fake(new FakeInstrument);
    fake->m_options = options;
    fake->m_dir = MakeTempDir("fake");
    fake->m_linkPath = fake->m_dir + "/link";
    fake->m_logPath = fake->m_dir + "/frames.log";
    fake->m_imagePath = fake->m_dir + "/image.bin";
    // Maps for example COM1 to the link path. That path stays the same over a Replug, so the entry
    // is written only once.
    WritePrivateProfileString("COM PORTS", FormatC("COM%d", comNumber), fake->m_linkPath.c_str(), "Tessaly.INI");
    if (!fake->Launch(whyNot))
        return nullptr;
    return fake;
}

void FakeInstrument::Unplug()
{
    korvane::test::StopChildProcess(m_pid);
    korvane::test::StopChildProcess(m_socatPid);
    m_pid = m_socatPid = -1;
    // Launch takes these paths as signs that the new processes are up, so leftovers would end its
    // waits too early. The log and the image stay.
    unlink(m_linkPath.c_str());
    unlink((m_dir + "/peer").c_str());
    unlink((m_dir + "/ready").c_str());
}

bool FakeInstrument::Replug(std::string* whyNot)
{
    // Works whether or not Unplug was called before; the options given to Start are used again.
    Unplug();
    return Launch(whyNot);
}

bool FakeInstrument::Launch(std::string* whyNot)
{
    const std::string socat = korvane::test::FindSocat();
    const std::string peer = m_dir + "/peer";
    // Raw mode without echo passes control bytes such as 0x03 through as data. With ignoreeof
    // socat carries on after an end of file on either side.
    m_socatPid = Spawn({socat, "pty,raw,echo=0,ignoreeof,link=" + m_linkPath, "pty,raw,echo=0,ignoreeof,link=" + peer});
    // The pid test has to come first: waitpid with -1 would wait for any child of the test
    // process.
    if (m_socatPid < 0 || !WaitForPath(m_linkPath, m_socatPid, 5000) || !WaitForPath(peer, m_socatPid, 5000)) {
        *whyNot = "socat did not make the pseudo-terminal pair";
        return false;
    }
    const std::string ready = m_dir + "/ready";
    const FakeOptions& o = m_options;
    std::vector<std::string> argv = {kPython, SourcePath("tests/sim/tessaly_fake.py"), "--pty", peer, "--ini",
        ResolveProfilePath("Tessaly.INI").str(), "--serial", o.serial, "--log", m_logPath, "--image", m_imagePath,
        "--ready", ready};
    if (!o.mute.empty())
        argv.insert(argv.end(), {"--mute", o.mute});
    if (!o.badCheck.empty())
        argv.insert(argv.end(), {"--bad-check", o.badCheck});
    if (!o.errorReply.empty())
        argv.insert(argv.end(), {"--error-reply", o.errorReply});
    // The first pair is spelled out because the element type of the braced list is deduced from
    // it; the others convert to that type.
    for (const auto& [flag, value] : {std::pair<const char*, std::string>{"--repeat", o.repeat}, {"--late", o.late},
             {"--join", o.join}, {"--noise", o.noise}})
        if (!value.empty())
            argv.insert(argv.end(), {flag, value});
    if (o.noiseEvery > 0)
        argv.insert(argv.end(), {"--noise-every", std::to_string(o.noiseEvery)});
    if (o.shortSerial)
        argv.push_back("--short-serial");
    m_pid = Spawn(argv);
    if (m_pid < 0 || !WaitForPath(ready, m_pid, 10000)) {
        *whyNot = "the fake instrument did not start";
        return false;
    }
    return true;
}

FakeInstrument::~FakeInstrument()
{
    korvane::test::StopChildProcess(m_pid);
    korvane::test::StopChildProcess(m_socatPid);
}

// Parses the whole log anew. A line "7 data ok 10FF" gives number 7, kind "data", ok true and the
// bytes 10 FF.
std::vector<FakeInstrument::Frame> FakeInstrument::Frames() const
{
    std::vector<Frame> frames;
    std::stringstream ss(ReadFileBytes(m_logPath));
    std::string line;
    while (std::getline(ss, line)) {
        std::stringstream ls(line);
        Frame f;
        std::string ok, hex;
        // Skips lines without a number and two more fields, such as an empty one.
        if (!(ls >> f.number >> f.kind >> ok))
            continue;
        ls >> hex;
        f.ok = ok == "ok";
        // Takes two digits at a time and drops an odd last one: "10F" gives only 0x10. A line
        // without hex gives no bytes.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            f.bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        frames.push_back(f);
    }
    return frames;
}

bool FakeInstrument::WaitForFrames(size_t count, int timeoutMs) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (Frames().size() >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look catches a frame logged during the final sleep, and makes a timeout of 0 a
    // single check. The count is the total in the log, not the frames since the call.
    return Frames().size() >= count;
}

std::vector<uint8_t> FakeInstrument::Image() const
{
    const std::string bytes = ReadFileBytes(m_imagePath);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        out += buf;
    }
    return out;
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

} // namespace tessaly::test
