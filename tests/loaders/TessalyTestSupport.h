#pragma once
// Peers for the upgrader's tests: the fake instrument (tests/sim) on a socat
// pseudo-terminal mapped to a COM number in Tessaly.INI, the .rnc scrambler
// and a few file helpers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaly::test {

inline constexpr const char* kPython = "/usr/bin/python3";
// The key the tests scramble with (not the program's default).
inline constexpr const char* kTestKey = "TESTKEYA123456789";

std::string SourcePath(const std::string& relative);

// Writes the firmware constants (test key included) into Tessaly.INI.
void WriteTestConstants();

// Plain records (4 bytes per word: low, high, 0, 0) of the given words.
std::vector<uint8_t> PlainRecords(const std::vector<uint16_t>& words);
// Scrambles plain bytes into an .rnc file with the separate script; "" on failure.
std::string MakeRnc(const std::vector<uint8_t>& plain, const std::string& name, const char* key = nullptr);

struct FakeOptions {
    std::string serial = "TXA000123";
    std::string mute;
    std::string badCheck;
    std::string errorReply;
    std::string repeat; // "frame:ms,..."
    std::string late;   // "frame:ms,..."
    std::string join;
    std::string noise;
    int noiseEvery = 0; // milliseconds between noise bytes; 0: the fake's own
    bool shortSerial = false;
};

// The fake instrument on a pty pair whose link end is COM comNumber.
class FakeInstrument {
public:
    static std::unique_ptr<FakeInstrument> Start(const FakeOptions& options, int comNumber, std::string* whyNot);
    ~FakeInstrument();

    // The adapter unplugged: the pseudo-terminal and the fake are gone.
    void Unplug();
    // ... and plugged in again: a new pseudo-terminal at the same path.
    bool Replug(std::string* whyNot);

    const std::string& LinkPath() const { return m_linkPath; }
    struct Frame {
        int number;
        std::string kind;
        bool ok;
        std::vector<uint8_t> bytes;
    };
    std::vector<Frame> Frames() const;
    bool WaitForFrames(size_t count, int timeoutMs) const;
    std::vector<uint8_t> Image() const;

private:
    FakeInstrument() = default;
    bool Launch(std::string* whyNot);
    FakeOptions m_options;
    std::string m_dir;
    int m_socatPid = -1;
    int m_pid = -1;
    std::string m_linkPath;
    std::string m_logPath;
    std::string m_imagePath;
};

std::string Hex(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> Bytes(const std::string& text);

} // namespace tessaly::test
