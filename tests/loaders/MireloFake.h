/*
 * Runs the simulator script as a child process for the lifetime of one object and gives tests the
 * files it leaves behind. The constructor passes the paths on the command line, then waits for the
 * link file, whose content becomes the terminal name; the log, image and kernel are read anew on
 * each call. The free functions prepare the other side of a comparison: repeatable data, converter
 * runs, and the bytes expected from an S-record file.
 */
#pragma once
// The fake H8 boot ROM (tests/sim/mirelo_boot_fake.py) on a pseudo-terminal,
// and S-record files made by srec_cat and objcopy.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/TestEnv.h"

class MireloFake {
public:
    explicit MireloFake(const std::vector<std::string>& options)
    {
        m_dir = korvane::test::MakeTempDir("h8");
        std::vector<std::string> args = {"/usr/bin/python3", std::string(KORVANE_TEST_SOURCE_DIR) + "/tests/sim/mirelo_boot_fake.py",
                                         "--link-file", m_dir + "/link", "--image-out", ImagePath(),
                                         "--kernel-out", KernelPath(), "--log", LogPath()};
        args.insert(args.end(), options.begin(), options.end());
        m_pid = fork();
        if (m_pid == 0) {
            std::vector<char*> argv;
            // The pointers refer to the strings in args, so args must not change between here and
            // execv, which also needs the closing null.
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and stream flushing
            // that the child inherited from the test process.
            _exit(127);
        }
        // Polls for at most 500 times 10 ms, about five seconds.
        for (int i = 0; i < 500 && !std::filesystem::exists(m_dir + "/link"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_pty = korvane::test::ReadFileBytes(m_dir + "/link");
    }
    ~MireloFake()
    {
        // A failed fork leaves -1 here, so there is no child to stop.
        if (m_pid > 0)
            korvane::test::StopChildProcess(m_pid);
    }
    const std::string& Pty() const { return m_pty; }
    std::string ImagePath() const { return m_dir + "/image.bin"; }
    std::string KernelPath() const { return m_dir + "/kernel.bin"; }
    std::string LogPath() const { return m_dir + "/fake.log"; }
    std::string Log() const { return korvane::test::ReadFileBytes(LogPath()); }
    std::string Image() const { return korvane::test::ReadFileBytes(ImagePath()); }
    std::string Kernel() const { return korvane::test::ReadFileBytes(KernelPath()); }
    // Bytes the fake received, in order.
    std::string Received() const
    {
        std::string in, log = Log();
        for (size_t p = log.find("< "); p != std::string::npos; p = log.find("< ", p + 1))
            in += static_cast<char>(std::stoi(log.substr(p + 2, 2), nullptr, 16));
        return in;
    }

private:
    std::string m_dir, m_pty;
    pid_t m_pid = -1;
};

// Runs srec_cat or objcopy (argv, no shell); fails the test when it fails.
inline void Tool(const std::vector<std::string>& argv)
{
    std::string out;
    int rc = korvane::test::RunProgram(argv, &out, 20000);
    // A fatal assertion returns from this function only; the calling test goes on.
    ASSERT_EQ(rc, 0) << argv[0] << ": " << out;
}

// Deterministic bytes of a test image; runs of 0xFF where fillRuns says.
inline std::string TestBytes(size_t n, unsigned seed, bool ffRuns = false)
{
    std::string s(n, '\0');
    unsigned x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>((x >> 16) & 0xFF);
        // The runs cover every third block of 64 bytes, starting at 64 to 127 and 256 to 319. The
        // generator steps for these bytes too, so the others match the image made without runs.
        if (ffRuns && (i / 64) % 3 == 1)
            s[i] = static_cast<char>(0xFF);
    }
    return s;
}

// The content srec_cat makes of an S-record file: from its lowest address,
// holes 0xFF, trailing 0xFF removed.
inline std::string SrecBinary(const std::string& srec, const std::string& dir)
{
    std::string bin = dir + "/expected.bin";
    Tool({"srec_cat", srec, "-fill", "0xFF", "-over", srec, "-o", bin, "-binary"});
    std::string b = korvane::test::ReadFileBytes(bin);
    // Without the cast, a signed char would hold -1 and never equal 0xFF.
    while (!b.empty() && static_cast<unsigned char>(b.back()) == 0xFF)
        b.pop_back();
    return b;
}

inline std::string StripTrailingFF(std::string b)
{
    while (!b.empty() && static_cast<unsigned char>(b.back()) == 0xFF)
        b.pop_back();
    return b;
}
