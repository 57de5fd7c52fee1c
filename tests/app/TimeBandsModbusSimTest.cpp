// Time bands sent from the editor over Modbus come back from the simulated
// instrument's registers when the user reads them again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "AppWindowFixture.h"
#include "app/FrameRules.h"
#include "link/PanelRules.h"
#include "link/ui/CommandPanel.h"
#include "platform/Profile.h"
#include "setup/timebands/ui/TimeBandsDlg.h"
#include "state/ReportedValues.h"
#include "support/QuickSettle.h"
#include "support/SimHelper.h"

namespace {

// Sends a time-band period from the editor over Modbus and reads it back, once for each ModbusLink
// value. BeforeStart writes the link settings and starts the simulator in the matching mode. The
// test puts period 2 into the settings, sends it, waits for the register write in the simulator's
// log, clears the settings and reads again through the command panel. The settings feed the editor
// and also receive the read, so they must be cleared in between, or the final checks would pass
// without one.
struct ModbusLink {
    const char* name;
    const char* mode; // "rtu" or "ascii"
};

// The parameter comes in through WithParamInterface because the window fixture is already a
// GoogleTest fixture; TestWithParam would bring in a second test base.
class TimeBandsOverModbus : public korvane::test::AppWindowTest, public ::testing::WithParamInterface<ModbusLink> {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", kSerial}; }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = kSerial;
        // Letter 9 "F": the time-band option.
        options.release = "1.00 0000F00";
        options.modbus = GetParam().mode;
        // Both settings are written before the program starts and must agree with the simulator's
        // mode: "rtu" gives AsciiModbus 0 and "ascii" gives 1.
        WriteProfileInt("NET SETUP", "Modbus", 1);
        WriteProfileInt("NET SETUP", "AsciiModbus", std::string(GetParam().mode) == "ascii" ? 1 : 0);
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
    }
    // Requests the simulator logged that begin with the given PDU text.
    size_t Logged(const std::string& start) const
    {
        const std::vector<std::string> requests = m_sim->Requests();
        // rfind at position 0 can match only at the start of the line, so this counts prefixes and
        // ignores whatever follows the given text.
        return static_cast<size_t>(std::count_if(requests.begin(), requests.end(),
            [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
    }
    // A missing key reads as "?" here and as -1 in Int, so it cannot pass for a cleared "00" or 0.
    static std::string Text(const char* section, const char* key) { return GetProfileString(section, key, "?").str(); }
    static int Int(const char* section, const char* key) { return GetProfileInt(section, key, -1); }

    static constexpr const char* kSerial = "Z00H00001"; // a KDX 7300
    std::unique_ptr<korvane::test::SimProcess> m_sim;
    // The simulator answers each request in one write.
    korvane::test::QuickSettle m_quickSettle;
    std::string m_whyNot;
};

} // namespace

TEST_P(TimeBandsOverModbus, SentPeriodComesBackFromTheRegisters)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    // g_pInstrument is tested before it is used, since it may still be null. In the message the
    // comma operator dumps the simulator's log first and then yields the text; GoogleTest
    // evaluates it only when the assertion fails.
    ASSERT_TRUE(PumpUntil([this] { return Settled() && g_pInstrument && g_pInstrument->m_bConnected; }, 30000))
        << (m_sim->Dump(), "the program did not connect");
    Command(ID_COMMAND_PANEL);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pCommandPanel != nullptr; }, 20000));
    wxWindow* button = FindControlWindow(m_frame->m_pCommandPanel, IDC_PANEL_TIME_BANDS);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(PumpUntil([button] { return button->IsEnabled(); }, 20000)) << "the time-band button stays off";

    // Period 2 switches to band 2 at 06:30 on day types 1 and 7, in
    // January and December.
    WriteInstrumentString("Period 2", "Hour 1", "06");
    WriteInstrumentString("Period 2", "Minute 1", "30");
    WriteInstrumentInt("Period 2", "Fascia 1", 2);
    // All seven days are written, not just the two that are on, so flags left in the settings
    // cannot alter the mask. Days 1 and 7 give 0x8000 + 0x0200 = 0x8200; the months below give
    // 0x8000 + 0x0010 = 0x8010.
    for (int day = 1; day <= 7; ++day)
        WriteInstrumentInt("Period 2", ("Day" + std::to_string(day)).c_str(), day == 1 || day == 7 ? 1 : 0);
    for (int month = 1; month <= 12; ++month)
        WriteInstrumentInt("Period 2", ("Month" + std::to_string(month)).c_str(), month == 1 || month == 12 ? 1 : 0);
    m_frame->OpenTimeBandsDialog();
    CTimeBandsDlg* editor = FindShown<CTimeBandsDlg>();
    ASSERT_NE(editor, nullptr);
    Click(editor, IDC_TB_SEND);

    // Registers 0xE21A on: hour, minute and band of each switching point,
    // then the day mask (day 1 in bit 15, day 7 in bit 9) and the month
    // mask (January in bit 15, December in bit 4).
    const std::string write = "modbus 01 10E21A001A34" "0006001E0002" + std::string(21 * 4, '0') + "82008010";
    // The awaited request writes 0x1A = 26 registers, or 0x34 = 52 bytes: eight switching points
    // of three registers each, plus the two masks. The first point is 0006 001E 0002, meaning 6
    // hours, 30 minutes and band 2; the other seven points are the 21 zero registers.
    EXPECT_TRUE(PumpUntil([&] { return Logged(write) > 0; }, 60000)) << (m_sim->Dump(), "period 2 never went out");
    // The send has to be over before the settings are cleared, or the clearing could reach a job
    // that is still running.
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pProgressDlg == nullptr && LinkIdle(); }, 60000))
        << (m_sim->Dump(), "the send did not end");

    // Forget it here: only the instrument still knows.
    WriteInstrumentString("Period 2", "Hour 1", "00");
    WriteInstrumentString("Period 2", "Minute 1", "00");
    WriteInstrumentInt("Period 2", "Fascia 1", 0);
    for (int day = 1; day <= 7; ++day)
        WriteInstrumentInt("Period 2", ("Day" + std::to_string(day)).c_str(), 0);
    for (int month = 1; month <= 12; ++month)
        WriteInstrumentInt("Period 2", ("Month" + std::to_string(month)).c_str(), 0);
    if (CTimeBandsDlg* open = FindShown<CTimeBandsDlg>())
        open->Close();
    // The old editor must be gone, because a shown editor is the sign further down that the new
    // read has finished.
    ASSERT_TRUE(PumpUntil([] { return FindShown<CTimeBandsDlg>() == nullptr; }, 20000));

    // Counted before the click, so that an earlier read of the same registers does not pass for
    // the one asked for here.
    const size_t reads = Logged("modbus 01 03E21A001A");
    ASSERT_TRUE(PumpUntil([button] { return button->IsEnabled(); }, 20000));
    Click(m_frame->m_pCommandPanel, IDC_PANEL_TIME_BANDS);
    ASSERT_TRUE(PumpUntil([] { return FindShown<CTimeBandsDlg>() != nullptr; }, 60000))
        << (m_sim->Dump(), "no editor after the read");
    EXPECT_GT(Logged("modbus 01 03E21A001A"), reads) << "period 2 was not read";

    EXPECT_EQ(Text("Period 2", "Hour 1"), "06");
    EXPECT_EQ(Text("Period 2", "Minute 1"), "30");
    EXPECT_EQ(Int("Period 2", "Fascia 1"), 2);
    // The second switching point was sent as zeros. The set flags sit at both ends of each mask
    // with clear ones between them, so a mask decoded one bit off would fail these checks.
    EXPECT_EQ(Text("Period 2", "Hour 2"), "00");
    EXPECT_EQ(Int("Period 2", "Day1"), 1);
    EXPECT_EQ(Int("Period 2", "Day2"), 0);
    EXPECT_EQ(Int("Period 2", "Day7"), 1);
    EXPECT_EQ(Int("Period 2", "Month1"), 1);
    EXPECT_EQ(Int("Period 2", "Month6"), 0);
    EXPECT_EQ(Int("Period 2", "Month12"), 1);
    FindShown<CTimeBandsDlg>()->Close();
    m_frame->GetLinkTimer().Stop();
    if (HasFailure())
        m_sim->Dump();
}

// The names become the endings of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Links, TimeBandsOverModbus,
    ::testing::Values(ModbusLink {"rtu", "rtu"}, ModbusLink {"ascii", "ascii"}),
    [](const ::testing::TestParamInfo<ModbusLink>& info) { return std::string(info.param.name); });
