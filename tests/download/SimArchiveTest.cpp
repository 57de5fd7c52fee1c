// The min/max archive read against the instrument simulator over loopback
// TCP: requests as the link builds them, answers through the frame check
// and the dispatcher, thousands of records per block format; the file is
// read back as a tab-separated table.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "ChainTestFrame.h"
#include "instrument/ArchiveSetup.h"
#include "instrument/ReadingFormat.h"
#include "support/ArchiveRows.h"
#include "support/SimHelper.h"

namespace korvane::test {
namespace {

using korvane::sim::ArchiveFormat;

class SimArchiveTest : public ChainTest {
protected:
    void SetUp() override
    {
        ChainTest::SetUp();
        folder = MakeTempDir("dl");
        frame->m_strDownloadPath = frame->m_strDataPath = folder.c_str();
        frame->m_chDecimalSep = '.';
        WriteProfileString("intl", "sDate", "/");
        WriteProfileString("intl", "sTime", ":");
        SetLangString(60139, "Date\tTime\t");
    }
    void TearDown() override
    {
        if (m_fd >= 0)
            close(m_fd);
        m_sim.reset();
        ChainTest::TearDown();
    }

    bool StartSim(const std::string& serial, const std::string& release, const char* format, int records, int block,
                  const std::vector<std::string>& more = {})
    {
        Connect(serial, release);
        g_pInstrument->m_bConnected = 1;
        SimOptions options;
        options.serial = serial;
        options.release = release;
        options.extraArgs = {"--archive", format, "--archive-records", std::to_string(records), "--archive-block",
                             std::to_string(block)};
        options.extraArgs.insert(options.extraArgs.end(), more.begin(), more.end());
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

    // Sends the next request; the whole answer frame (STX to the check
    // byte). The simulator answers every request of an archive read, so
    // nothing comes back only when it is gone: the limit is a failure
    // time-out a loaded machine does not reach.
    std::optional<std::string> Exchange()
    {
        BuildNativeRequestFrame(g_nNextCommand);
        if (write(m_fd, g_pSendBuffer, static_cast<size_t>(g_nSendLength)) != g_nSendLength)
            return std::nullopt;
        std::string bytes;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            const size_t stx = bytes.find('\x02');
            const size_t etx = stx == std::string::npos ? stx : bytes.find('\x03', stx);
            if (etx != std::string::npos && bytes.size() > etx + 1)
                return bytes.substr(stx, etx - stx + 2);
            pollfd p {m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buffer[4096];
                const ssize_t n = read(m_fd, buffer, sizeof buffer);
                if (n <= 0)
                    return std::nullopt;
                bytes.append(buffer, static_cast<size_t>(n));
            }
        }
        return std::nullopt;
    }

    // The read as the RAM download dialog starts it, until the program is
    // back to polling. afterDescription runs once the description is taken.
    void Read(int maxExchanges, const std::function<void()>& afterDescription = {})
    {
        frame->m_nResumeCommand = CMD_R58;
        frame->m_bArchiveReadStarted = frame->m_bArchiveReadPending = FALSE;
        g_bMemoryDownloadActive = TRUE;
        frame->EndOperation();
        for (int i = 0; i < maxExchanges; ++i) {
            const int command = g_nNextCommand;
            if (command != CMD_R58 && command != CMD_R59 && command != CMD_W88_00)
                break;
            auto answer = Exchange();
            if (!answer)
                continue;
            g_nCurrentCommand = command;
            g_strAnswer = CString(*answer);
            frame->DispatchAnswer();
            if (command == CMD_R58 && g_nNextCommand == CMD_R59 && afterDescription)
                afterDescription();
        }
    }

    // The file's rows as Python's csv module reads them (tab delimiter).
    std::vector<std::vector<std::string>> Rows(const std::string& path)
    {
        std::string out;
        EXPECT_EQ(RunProgram({"python3", "-c",
                              "import csv,sys\n"
                              "for r in csv.reader(open(sys.argv[1], newline=''), delimiter='\\t'):\n"
                              "    print('|'.join(r))",
                              path},
                             &out),
                  0);
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> row;
            size_t start = 0;
            for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
                row.push_back(line.substr(start, bar - start));
            row.push_back(line.substr(start));
            rows.push_back(row);
        }
        return rows;
    }

    void ExpectRecords(const std::string& path, size_t headerRows, ArchiveFormat format, int records,
                       const std::string& signs = "")
    {
        const auto rows = Rows(path);
        ASSERT_EQ(rows.size(), headerRows + static_cast<size_t>(records));
        for (int k = 0; k < records; ++k)
            ASSERT_EQ(rows[headerRows + static_cast<size_t>(k)], ExpectedArchiveRow(format, k, records, signs)) << "record " << k;
    }

    std::vector<std::string> Wire() const
    {
        std::vector<std::string> wire;
        for (const std::string& line : m_sim->Requests())
            wire.push_back(line.substr(line.find(' ') + 1));
        return wire;
    }

    std::string folder;
    std::unique_ptr<SimProcess> m_sim;
    std::string m_why;
    int m_fd = -1;
};

TEST_F(SimArchiveTest, FixedWidthRecordsOfAKdx7100)
{
    if (!StartSim("MXXA12345", "4.34", "fixed", 2500, 25))
        FAIL() << m_why;
    Read(20000);
    EXPECT_FALSE(g_bMemoryDownloadActive);
    ExpectRecords(folder + "/MXXA12345.HAR", 3, ArchiveFormat::Fixed, 2500);
    // The end: "E005", one more block request, then polling.
    const auto wire = Wire();
    ASSERT_GE(wire.size(), 3u);
    EXPECT_EQ(wire[wire.size() - 1], "R59");
    EXPECT_EQ(wire[wire.size() - 2], "R59");
    EXPECT_EQ(wire[wire.size() - 3], "W88=00");
}

TEST_F(SimArchiveTest, StreamedRecordsOfAKdx7100WithTheLetterX)
{
    if (!StartSim("MXXA12345", "4.34         X", "streamed", 2500, 40))
        FAIL() << m_why;
    Read(40000);
    EXPECT_FALSE(g_bMemoryDownloadActive);
    ExpectRecords(folder + "/MXXA12345.HAR", 3, ArchiveFormat::Streamed, 2500);
}

TEST_F(SimArchiveTest, HexRecordsOfAnHvl2400)
{
    if (!StartSim("KXXA12345", "1.11", "hvl", 2000, 0))
        FAIL() << m_why;
    std::string signs;
    Read(10000, [&signs] {
        // The readings' layout as the instrument shows them: five digits,
        // three before the point, no prefix.
        CReadingFormat* format = g_pInstrument->m_pReadingFormat;
        ASSERT_NE(format, nullptr);
        for (int c = 0; c < korvane::sim::kHvlColumns; ++c)
            format->m_aEntry[AtoiC(g_pArchiveSetup->m_strColumnCodes.Mid(2 * c, 2).c_str())] = {5, ' ', 3};
        signs = g_pArchiveSetup->m_strColumnFlags.str();
    });
    EXPECT_FALSE(g_bMemoryDownloadActive);
    const std::string path = folder + "/KXXA12345.HAR";
    EXPECT_EQ(ReadFileBytes(path).substr(0, 29), "HVL2400 Min/Med/Max Archive\r\n");
    ExpectRecords(path, 2, ArchiveFormat::Hvl, 2000, signs);
}

// The data type's min/max area tells what a min/max download brings: the
// archive's records while they are there, nothing once they were read.
TEST_F(SimArchiveTest, TheMinMaxAreaIsInUseUntilTheArchiveIsRead)
{
    // With RAM areas besides its archive.
    if (!StartSim("MXXA12345", "4.34", "fixed", 40, 25, {"--ram-records", "20"}))
        FAIL() << m_why;
    auto ask = [this](int command, const char* text) {
        frame->FillCommandTable();
        frame->m_astrCommandText[command] = text;
        g_nNextCommand = command;
        const std::optional<std::string> frameText = Exchange();
        const size_t stx = frameText ? frameText->find('\x02') : std::string::npos;
        const size_t etx = frameText ? frameText->find('\x03') : std::string::npos;
        return stx == std::string::npos || etx == std::string::npos ? std::string()
                                                                    : frameText->substr(stx + 1, etx - stx - 1);
    };
    // Energies, min/max and harmonics in use: the min/max area holds the archive.
    ask(CMD_W94, "W94=1,1,1,0");
    const std::string before = ask(CMD_R94, "R94");
    ASSERT_EQ(before.size(), 35u) << before;
    EXPECT_EQ(before.substr(0, 8), "1 1 1 0 ");
    EXPECT_EQ(before.substr(15, 5), "075.0") << before;
    frame->FillCommandTable();
    Read(2000);
    EXPECT_FALSE(g_bMemoryDownloadActive);
    ExpectRecords(folder + "/MXXA12345.HAR", 3, ArchiveFormat::Fixed, 40);
    const std::string after = ask(CMD_R94, "R94");
    ASSERT_EQ(after.size(), 35u) << after;
    EXPECT_EQ(after.substr(15, 5), "100.0") << after;
}

} // namespace
} // namespace korvane::test
