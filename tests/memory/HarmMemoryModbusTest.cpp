// The two texts of the harmonics memory job over Modbus ASCII: the
// simulator, as a KDX 526, receives both register writes.
#include <gtest/gtest.h>

#include "RamTestSupport.h"
#include "link/ModbusTestSupport.h"
#include "memory/HarmMemory.h"
#include "state/ReportedValues.h"
#include "support/TestEnv.h"

using namespace modbus_test;

namespace {

// Sends one harmonics memory setup to a forked simulator over a pseudo-terminal pair and checks
// which registers arrive. The setup text goes through Build twice, plain and behind a command
// prefix, because the variables and the recording bands travel in separate register writes. The
// simulator's log, read after the process has stopped, has to show both.
class HarmMemoryModbus : public ModbusFixture {};

} // namespace

TEST_F(HarmMemoryModbus, BothStepsReachTheInstrument)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ready());
    const std::string dir = korvane::test::MakeTempDir("sim");
    const std::string log = dir + "/sim.log", ready = dir + "/ready";
    const pid_t pid = fork();
    if (pid == 0) {
        execl((std::string(KORVANE_TEST_BIN_DIR) + "/korvane_sim").c_str(), "korvane_sim", "--pty", pty.b.c_str(),
              "--log", log.c_str(), "--ready", ready.c_str(), "--serial", "RXAI00123", "--release", "1.00",
              "--modbus", "ascii", static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit ends the child without running the exit handlers it
        // inherited from the test program.
        _exit(127);
    }
    // Polls up to 1000 times at 10 ms, about ten seconds, so that nothing is sent before the
    // simulator reports itself ready.
    for (int i = 0; i < 1000 && access(ready.c_str(), F_OK) != 0; ++i)
        usleep(10000);
    ASSERT_EQ(access(ready.c_str(), F_OK), 0);
    const int fd = OpenRaw(pty.a);
    ASSERT_GE(fd, 0);

    ramtest::MakeInstrument(*g_pInstrument, "KDX 526", "RXAI00123", "1.00", "None");
    WriteInstrumentInt(HarmonicComponentSection(2, 1), "Component", 3); // its own order
    const int codes[HARM_SLOT_COUNT] = {1, 100, -1, -1, -1, -1, -1, -1};
    const CString bands[8] = {"08", "00", "18", "00", "00", "00", "00", "00"};
    const CString text = "W95=" + BuildHarmSetupText1(codes, 0, "15", bands);
    for (const CString& step : {text, "MODBUS_SPECIAL_SETUP_COMMAND=" + text}) {
        ASSERT_TRUE(Build(step, TRUE)) << step;
        ASSERT_TRUE(WriteAll(fd, Sent()));
        const std::string answer = ReadAnswer(fd, AsciiAnswerComplete);
        // The first character, the colon that opens a Modbus ASCII frame, is skipped before
        // decoding.
        EXPECT_EQ(ModbusAnswerToNative(answer.data() + 1, static_cast<int>(answer.size()) - 1, TRUE),
                  NativeAnswerFrame("E000"))
            << step;
    }
    close(fd);
    korvane::test::StopChildProcess(pid);
    const std::string received = korvane::test::ReadFileBytes(log);
    // The variables, record mode and interval at E050; the band hours and
    // minutes (08:00 to 18:00, band 2 off) at E05A.
    EXPECT_NE(received.find("modbus 01 10E050000A140001004300FF00FF00FF00FF00FF00FF0001000F\n"), std::string::npos)
        << received;
    // Hours travel as binary numbers, so the text's 18 arrives as hex 0012.
    EXPECT_NE(received.find("modbus 01 10E05A00081000080000001200000000000000000000\n"), std::string::npos) << received;
}
