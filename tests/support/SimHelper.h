#pragma once
// Real peers for link tests: a socat pseudo-terminal pair whose one end is
// mapped to a COM number through [COM PORTS], and the instrument simulator
// on the other end or on a loopback TCP port.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvane::test {

// Full path of socat, or empty when it is not installed.
std::string FindSocat();

// A pseudo-terminal pair. The link end is what the program opens (mapped to
// COM comNumber); the peer end is for the test or the simulator.
class PtyPair {
public:
    // nullptr and the reason in *whyNot when socat is missing or fails.
    static std::unique_ptr<PtyPair> Start(int comNumber, std::string* whyNot);
    ~PtyPair();

    const std::string& LinkPath() const { return m_linkPath; }
    const std::string& PeerPath() const { return m_peerPath; }
    // Opens the peer end raw and non-blocking; -1 on failure. The caller closes it.
    int OpenPeer() const;

private:
    PtyPair() = default;
    int m_pid = -1;
    std::string m_linkPath;
    std::string m_peerPath;
};

struct SimOptions {
    std::string serial = "TXA000123";
    std::string release = "2.15";
    bool echo = false;
    std::string modbus; // "", "ascii" or "rtu": the simulator speaks Modbus
    int unit = 1;       // its Modbus address
    std::vector<std::string> extraArgs; // more of its command line
    // Answers in place of its own, by command text; "*" answers every read
    // it has no answer of its own for.
    std::map<std::string, std::string> answers;
    std::string values; // file of "code=value" lines the readings report (see korvane_sim)
};

// The prefix the simulator logs before a native command to the instrument
// with this serial number: "S<serial> ".
std::string NativePrefix(const std::string& serial);

// The simulator program, started on a pseudo-terminal pair or on a loopback
// TCP port, killed when the object goes.
class SimProcess {
public:
    static std::unique_ptr<SimProcess> StartPty(const SimOptions& options, int comNumber, std::string* whyNot);
    // On a pseudo-terminal the simulator owns, mapped to COM comNumber; with
    // onlyBaud > 0 it answers only while the program's end is set to that rate.
    static std::unique_ptr<SimProcess> StartOwnPty(const SimOptions& options, int comNumber, int onlyBaud,
        std::string* whyNot);
    static std::unique_ptr<SimProcess> StartTcp(const SimOptions& options, std::string* whyNot);
    ~SimProcess();

    int TcpPort() const { return m_tcpPort; }
    // The requests it received, one "address command" line each, in order.
    std::vector<std::string> Requests() const;
    // Waits until at least count requests were logged.
    bool WaitForRequests(size_t count, int timeoutMs) const;
    // How many requests equal line.
    size_t Count(const std::string& line) const;
    // The requests from index first on that begin with prefix, without it
    // (e.g. prefix "SWXAH00123 " gives the bare commands to one instrument).
    std::vector<std::string> Since(size_t first, const std::string& prefix = std::string()) const;
    // Whether a request from index first on is prefix + command.
    bool SentSince(size_t first, const std::string& command, const std::string& prefix = std::string()) const;
    // How many requests came after the last one equal to line (all of them
    // when none did).
    size_t AfterLast(const std::string& line) const;
    // Prints the log, one "sim: " line each, for a failing test's output.
    void Dump() const;

private:
    SimProcess() = default;
    static std::unique_ptr<SimProcess> Launch(const SimOptions& options, const std::vector<std::string>& transport,
        std::string* whyNot);
    std::unique_ptr<PtyPair> m_pty;
    int m_pid = -1;
    int m_tcpPort = 0;
    std::string m_logPath;
    std::string m_readyText;
};

// The models of the simulator's table ("korvane_sim --models") that none
// of the given serial number and release pairs plays: a list of families
// walked against the simulator fails on a model added to it later. A
// simulator that cannot be asked gives one entry that says so.
std::vector<std::string> SimModelsNotPlayed(const std::vector<std::pair<std::string, std::string>>& played);

// The same for a list of rows with a serial and a release each.
template <class Row, size_t N>
std::vector<std::string> SimModelsNotPlayedBy(const Row (&rows)[N])
{
    std::vector<std::pair<std::string, std::string>> played;
    for (const Row& row : rows)
        played.emplace_back(row.serial, row.release);
    return SimModelsNotPlayed(played);
}

} // namespace korvane::test
