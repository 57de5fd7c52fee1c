// The download chain against the instrument simulator over loopback TCP:
// the requests it builds go on the wire, the simulator's answers come back
// through the frame check and are handed to the chain as the dispatcher
// hands them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <map>
#include <sstream>

#include "ChainTestFrame.h"
#include "support/SimHelper.h"
#include "../sim/SimMemoryData.h"

namespace korvane::test {
namespace {

using korvane::sim::SimBlockData;

class SimDownloadTest : public ChainTest {
protected:
    void TearDown() override
    {
        if (m_fd >= 0)
            close(m_fd);
        m_sim.reset();
        ChainTest::TearDown();
    }

    // The simulator as the instrument with this serial number; the script
    // replaces chosen answers.
    bool StartSim(const std::string& serial, const std::string& script = "", int blocks = 3)
    {
        Connect(serial);
        SimOptions options;
        options.serial = serial;
        options.extraArgs = {"--memory-blocks", std::to_string(blocks), "--memory-block-data", "16"};
        if (!script.empty()) {
            const std::string path = MakeTempDir("script") + "/script";
            WriteFileBytes(path, script);
            // The script's lines, "<command> <answer>", answer each command in turn.
            std::stringstream in(script);
            for (std::string line; std::getline(in, line);)
                if (const size_t blank = line.find(' '); blank != std::string::npos)
                    m_script[line.substr(0, blank)].push_back(line.substr(blank + 1));
            options.extraArgs.insert(options.extraArgs.end(), {"--memory-script", path});
        }
        std::string whyNot;
        m_sim = SimProcess::StartTcp(options, &whyNot);
        if (!m_sim) {
            m_why = whyNot;
            return false;
        }
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(m_sim->TcpPort()));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        return connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    // Sends the next request; the answer's text, or nothing when the
    // simulator was scripted to stay silent or the check byte is wrong. The
    // simulator logs each request before it answers: silence is known once
    // the request is logged, an answer is waited for.
    std::optional<std::string> Exchange()
    {
        BuildNativeRequestFrame(g_nNextCommand);
        const size_t logged = m_sim->Requests().size();
        if (write(m_fd, g_pSendBuffer, static_cast<size_t>(g_nSendLength)) != g_nSendLength)
            return std::nullopt;
        if (!m_sim->WaitForRequests(logged + 1, kAnswerWaitMs)) {
            ADD_FAILURE() << "the simulator did not receive request " << logged + 1;
            return std::nullopt;
        }
        const std::string command = Wire()[logged];
        auto scripted = m_script.find(command);
        if (scripted != m_script.end() && !scripted->second.empty()) {
            const std::string answer = scripted->second.front();
            scripted->second.pop_front();
            if (answer == "(silence)")
                return std::nullopt;
        }
        std::string bytes;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
        while (std::chrono::steady_clock::now() < end) {
            const size_t etx = bytes.find('\x03');
            if (etx != std::string::npos && bytes.size() > etx + 1) {
                const size_t stx = bytes.find('\x02');
                unsigned char bcc = 0;
                for (size_t i = stx; i <= etx; ++i)
                    bcc ^= static_cast<unsigned char>(bytes[i]);
                if (stx == std::string::npos || bcc != static_cast<unsigned char>(bytes[etx + 1]))
                    return std::nullopt;
                return bytes.substr(stx + 1, etx - stx - 1);
            }
            pollfd p {m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buffer[4096];
                const ssize_t n = read(m_fd, buffer, sizeof buffer);
                if (n <= 0)
                    return std::nullopt;
                bytes.append(buffer, static_cast<size_t>(n));
            }
        }
        ADD_FAILURE() << "no answer to " << command;
        return std::nullopt;
    }

    // Runs the chain until the download ends (or too many exchanges); a
    // silent instrument is asked again, as the link does after its time-out.
    void Run(int maxExchanges = 100)
    {
        frame->EndOperation();
        for (int i = 0; i < maxExchanges && g_bMemoryDownloadActive; ++i)
            if (auto answer = Exchange())
                Answer(*answer);
    }

    // The requests the simulator received, without the address.
    std::vector<std::string> Wire() const
    {
        std::vector<std::string> wire;
        for (const std::string& line : m_sim->Requests())
            wire.push_back(line.substr(line.find(' ') + 1));
        return wire;
    }

    // What the raw file holds of one unnumbered block.
    static std::string Line(const std::string& item, int block)
    {
        return "0014" + SimBlockData(item, block, 16) + "\r\n";
    }

    static constexpr int kAnswerWaitMs = 20000;
    std::unique_ptr<SimProcess> m_sim;
    std::string m_why;
    int m_fd = -1;
    std::map<std::string, std::deque<std::string>> m_script;
};

TEST_F(SimDownloadTest, ThreeFilesOfAnUnnumberedInstrument)
{
    if (!StartSim("TXA000123"))
        FAIL() << m_why;
    frame->StartMemoryDownload(",11,12,13", ",1,1,1", ",MMX,MMX,MMX");
    Run();
    std::vector<std::string> expected;
    for (const char* id : {"11", "12", "13"})
        for (const char* command : {"R81_", "R84.001_", "R84.002_", "R84.002_", "R84.002_"})
            expected.push_back(std::string(command) + id);
    EXPECT_EQ(Wire(), expected);
    for (int item = 1; item <= 3; ++item) {
        const std::string id = std::to_string(10 + item);
        EXPECT_EQ(RawFile(item), "F" + id + ",SETUP\r\n" + Line(id, 1) + Line(id, 2) + Line(id, 3)) << item;
    }
    EXPECT_EQ(ConvertedRawFiles().size(), 3u);
    EXPECT_EQ(frame->opened.size(), 1u);
}

TEST_F(SimDownloadTest, DamagedRepeatedAndSilentAnswersOfAnUnnumberedInstrument)
{
    // Block 2 comes damaged (the resend brings it), then twice damaged
    // after a silence: the user asks for it again.
    if (!StartSim("TXA000123", "R84.002_7 0015" + SimBlockData("7", 2, 16) +
                                   "\nR84.003_7 (silence)\nR84.003_7 00\nR84.003_7 0\n"))
        FAIL() << m_why;
    frame->answers = {true};
    frame->StartMemoryDownload(",7", ",1", ",MMX");
    Run();
    const std::vector<std::string> expected = {"R81_7", "R84.001_7", "R84.002_7", "R84.003_7", "R84.003_7",
                                               "R84.003_7", "R84.003_7", "R84.002_7", "R84.002_7"};
    EXPECT_EQ(Wire(), expected);
    EXPECT_EQ(frame->questions.size(), 1u);
    EXPECT_EQ(RawFile(1), "F7,SETUP\r\n" + Line("7", 1) + Line("7", 2) + Line("7", 3));
    EXPECT_EQ(ConvertedRawFiles().size(), 1u);
}

TEST_F(SimDownloadTest, NumberedBlocksOfAKdx9300)
{
    // Block 2 is first skipped (block 3 comes), then refused mid-file on the
    // second file.
    const std::string skipped = "0018" + SimBlockData("5", 3, 16) + "0003";
    if (!StartSim("WXXH12345", "R84.002_5_0002 " + skipped + "\nR84.002_6_0002 E002\n"))
        FAIL() << m_why;
    frame->StartMemoryDownload(",5,6", ",1,1", ",MMX,MMX");
    Run();
    const std::vector<std::string> expected = {"R81_5", "R84.001_5", "R84.002_5_0002", "R84.002_5_0002",
                                               "R84.002_5_0003", "R84.002_5_0004", "R81_6", "R84.001_6",
                                               "R84.002_6_0002"};
    EXPECT_EQ(Wire(), expected);
    std::string file;
    for (int block = 1; block <= 3; ++block)
        file += "0014" + SimBlockData("5", block, 16) + "\r\n"; // 24 characters less the number
    EXPECT_EQ(RawFile(1), "F5,SETUP\r\n" + file);
    EXPECT_EQ(frame->messages, std::vector<std::string>{"Refused Minmax data"});
    EXPECT_EQ(ConvertedRawFiles().size(), 1u);
    EXPECT_FALSE(g_bMemoryDownloadActive);
}

// The simulator's blocks carry no values a table can take: the conversion
// stores nothing, so the area is not offered for erasing.
TEST_F(SimDownloadTest, TheSampleAreaOfAKdx520WithARepeatedBlockAndNoEraseOfWhatWasNotSaved)
{
    const std::string item = "AREA8";
    if (!StartSim("PXXI12345", "R80.9 (normal)\nR80.9 (repeat)\n"))
        FAIL() << m_why;
    frame->tableFolder = MakeTempDir("tables");
    frame->answers = {true};
    frame->StartMemoryDownload(",01", ",\x01", ",Wfc");
    Run();
    const std::vector<std::string> expected = {"R80.7", "R80.8", "R80.9", "R80.9", "R80.9", "R80.9"};
    EXPECT_EQ(Wire(), expected);
    // The repeated block is no answer to its request: refused, the request
    // goes again after its time-out, and each block is written once.
    std::string file;
    for (int block : {1, 2, 3})
        file += FormatC("%04X0008", block).str() + SimBlockData(item, block, 16) + "\r\n";
    EXPECT_EQ(RawFile(1), file);
    EXPECT_EQ(frame->bars.back(), 100);
    EXPECT_EQ(ConvertedRawFiles().size(), 1u);
    EXPECT_TRUE(frame->questions.empty());
    EXPECT_FALSE(g_bQueuedJob);
}

TEST_F(SimDownloadTest, ALostAreaBlock)
{
    const std::string item = "AREA8";
    const std::string block3 = "00030008" + SimBlockData(item, 3, 16);
    if (!StartSim("PXXI12345", "R80.9 " + block3 + "\n", 4))
        FAIL() << m_why;
    frame->answers = {true, true};
    frame->StartMemoryDownload(",01", ",\x01", ",Wfc");
    Run();
    const std::vector<std::string> expected = {"R80.7", "R80.8", "R80.9"};
    EXPECT_EQ(Wire(), expected);
    // The lost block's question alone: what followed it was never read, so
    // nothing is offered for erasing.
    EXPECT_EQ(frame->questions.size(), 1u);
    EXPECT_FALSE(g_bQueuedJob);
    EXPECT_EQ(ConvertedRawFiles().size(), 1u);
    EXPECT_EQ(RawFile(1), "00010008" + SimBlockData(item, 1, 16) + "\r\n");
}

} // namespace
} // namespace korvane::test
