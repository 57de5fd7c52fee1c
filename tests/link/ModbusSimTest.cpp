// The simulator answers Modbus ASCII and RTU: identification, release and
// live-reading reads, and writes, checked with the program's own framing.
#include "support/TestEnv.h"
#include "ModbusTestSupport.h"

#include <fstream>
#include <sstream>

using namespace modbus_test;

namespace {

// Runs the simulator as a child process on one end of a pseudo-terminal. The constructor returns
// once the simulator has created its ready file or ten seconds have passed, so Ready() must be
// checked before use.
class SimProcess {
public:
    SimProcess(const std::string& pty, const std::vector<std::string>& extra)
    {
        // The log and the ready file live in a directory made for this run, so a ready file from
        // another run is not mistaken for this one.
        std::string dir = korvane::test::MakeTempDir("sim");
        logPath = dir + "/sim.log";
        std::string ready = dir + "/ready";
        std::vector<std::string> argv = {std::string(KORVANE_TEST_BIN_DIR) + "/korvane_sim", "--pty", pty, "--log",
            logPath, "--ready", ready};
        argv.insert(argv.end(), extra.begin(), extra.end());
        m_pid = fork();
        if (m_pid == 0) {
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        // A steady clock keeps the limit independent of changes to the system time. If execv
        // fails, no ready file appears and the full ten seconds pass.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline && access(ready.c_str(), F_OK) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_ready = access(ready.c_str(), F_OK) == 0;
    }
    ~SimProcess()
    {
        if (m_pid > 0) {
            korvane::test::StopChildProcess(m_pid);
        }
    }
    bool Ready() const { return m_ready; }
    // Reads the file anew on each call, so it returns what the simulator has written up to that
    // moment.
    std::string Log() const { return korvane::test::ReadFileBytes(logPath); }

    std::string logPath;

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};

// "I00Z12345" as register text: two hex digits per character, 00-padded.
std::string RegisterText(const std::string& text, size_t registers)
{
    std::string padded = text;
    // Nine characters in five registers need one padding byte: "I00Z12345" becomes
    // 4930305A313233343500. Text longer than two characters per register would be cut.
    padded.resize(2 * registers, '\0');
    return Hex(padded);
}

class ModbusSimTest : public ModbusFixture, public ::testing::WithParamInterface<bool> {
protected:
    CString Exchange(int fd, const CString& text, BOOL ascii)
    {
        // The returned text equals no expected answer frame, so the caller's comparison fails and
        // shows the cause.
        if (!Build(text, ascii))
            return "not built";
        EXPECT_TRUE(WriteAll(fd, Sent()));
        std::string answer = ascii ? ReadAnswer(fd, AsciiAnswerComplete) : ReadAnswer(fd, RtuAnswerComplete);
        return ascii ? ModbusAnswerToNative(answer.data() + 1, static_cast<int>(answer.size()) - 1, TRUE)
                     : ModbusAnswerToNative(answer.data(), static_cast<int>(answer.size()), FALSE);
    }
};

TEST_P(ModbusSimTest, AnswersIdentificationReadingsAndWrites)
{
    const BOOL ascii = GetParam();
    PtyPair pty;
    ASSERT_TRUE(pty.Ready());
    SimProcess sim(pty.b, {"--serial", "I00Z12345", "--release", "1.02", "--modbus", ascii ? "ascii" : "rtu"});
    ASSERT_TRUE(sim.Ready());
    int fd = OpenRaw(pty.a);
    ASSERT_GE(fd, 0);

    g_pInstrument->m_strSerialNumber.Empty(); // not known yet: only "R63" maps
    EXPECT_EQ(Exchange(fd, "R63", ascii), NativeAnswerFrame(RegisterText("I00Z12345", 5).c_str()));
    // R78 comes from a family's table, and the family is chosen from the instrument data, so the
    // serial number has to be set first.
    g_pInstrument->m_strSerialNumber = "I00Z12345";
    EXPECT_EQ(Exchange(fd, "R78", ascii), NativeAnswerFrame(RegisterText("1.02", 7).c_str()));
    for (const char* text : {"R3D_1", "R3D_2", "R3D"}) {
        // The register count depends on the instrument's row, so it is taken from the map instead
        // of being written here. The simulator reports zero readings: a row of 4 registers expects
        // 16 zeros.
        ModbusRequest r = ModbusMapRequest(text, MODBUS_FRAMING_RTU);
        EXPECT_EQ(Exchange(fd, text, ascii), NativeAnswerFrame(std::string(4 * r.wCount, '0').c_str())) << text;
    }
    EXPECT_EQ(Exchange(fd, "W90=1234", ascii), NativeAnswerFrame("E000"));
    EXPECT_EQ(Exchange(fd, "R5F_2", ascii), NativeAnswerFrame("04D2"));

    // The address write is acknowledged from the old address; both sides
    // use the new one afterwards.
    EXPECT_EQ(Exchange(fd, "W84=2B", ascii), NativeAnswerFrame("E000"));
    // An answer here needs both sides to have changed: the program must address unit 2B and the
    // simulator must accept it.
    EXPECT_EQ(Exchange(fd, "R5F_2", ascii), NativeAnswerFrame("04D2"));
    close(fd);

    std::string log = sim.Log();
    // A log line holds the unit address and then the request body in hex: function 03, start E000,
    // count 0005. The body is the same in both framings, so one set of lines serves both runs. The
    // newline in the pattern rules out a longer body.
    EXPECT_NE(log.find("modbus 01 03E0000005\n"), std::string::npos) << log;
    EXPECT_NE(log.find("modbus 01 03E0050007\n"), std::string::npos) << log;
    EXPECT_NE(log.find("modbus 01 10E03100010204D2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("modbus 2B 03E0310001\n"), std::string::npos) << log;
}

// TRUE runs the suite in ASCII and FALSE in RTU; the names replace the bare index in the test
// output.
INSTANTIATE_TEST_SUITE_P(Framings, ModbusSimTest, ::testing::Values(TRUE, FALSE),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Ascii" : "Rtu"; });

} // namespace
