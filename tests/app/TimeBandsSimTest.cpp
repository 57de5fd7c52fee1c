// The time-band editor in the running program: its send reaches the
// simulated instrument step by step.
#include <gtest/gtest.h>

#include <memory>

#include "AppWindowFixture.h"
#include "link/LinkGlobals.h"
#include "platform/Profile.h"
#include "platform/ui/ProgressDlg.h"
#include "setup/timebands/ui/TimeBandsDlg.h"
#include "state/ReportedValues.h"
#include "support/SimHelper.h"
#include "support/LayoutCheck.h"

namespace {

// Runs the time-band editor of the live program against a simulated instrument and compares the
// writes that reach the simulator. The program and the simulator are given the same serial,
// because it is part of each request compared. The test waits for the configuration read and the
// identification, stores one period, sends from the dialog and then checks the simulator's request
// log.
class TimeBandsWithSim : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", kSerial};
    }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = kSerial;
        options.release = "2.15";
        std::string whyNot;
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
        m_whyNot = whyNot;
    }
    bool Requested(const std::string& line) const
    {
        // Compares the whole line, serial included. m_sim must not be null here, so the test
        // checks it before the first wait.
        for (const std::string& request : m_sim->Requests())
            if (request == line)
                return true;
        return false;
    }

    static constexpr const char* kSerial = "TXA000123";
    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

} // namespace

TEST_F(TimeBandsWithSim, SendWritesThePeriodsInOrder)
{
    if (!m_sim)
        FAIL() << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return Requested(std::string("S") + kSerial + " R5F"); }, 20000))
        << "the program did not read the configuration";
    ASSERT_TRUE(PumpUntil([this] { return Settled(); }, 20000)) << "the identification did not end";
    // As the period editor stores them for this instrument.
    WriteInstrumentString("Period 2", "Hour 1", "06");
    WriteInstrumentString("Period 2", "Fascia 1", "1");
    WriteInstrumentString("Period 2", "Day1", "1");

    m_frame->OpenTimeBandsDialog();
    CTimeBandsDlg* editor = FindShown<CTimeBandsDlg>();
    ASSERT_NE(editor, nullptr);
    korvane::test::ExpectReadableLayout(editor);
    Screenshot("time-bands.png");
    Click(editor, IDC_TB_SEND);
    EXPECT_TRUE(PumpUntil([this] { return FindShown<CTimeBandsDlg>() == nullptr; }, 20000));

    std::vector<std::string> expected;
    for (int n = 1; n <= 10; ++n) {
        // Ten writes are expected, numbered 1 to 9 and then A. Each carries 59 characters: for
        // period 2 that is 5 + 35 + 1 + 18, with the stored hour 06 in front, and for the others
        // plain zeros.
        std::string text = std::string("S") + kSerial + " WD1=" + (n == 10 ? 'A' : char('0' + n));
        text += n == 2 ? "06001" + std::string(35, '0') + "1" + std::string(18, '0') : std::string(59, '0');
        expected.push_back(text);
    }
    // Rebuilt from the full log on each call. Other requests between two equal writes are skipped,
    // so those writes still count once, but a write that returns after a different one stays in
    // the list and fails the comparison.
    auto writes = [this] {
        std::vector<std::string> w;
        // A step repeated after a time-out is the link's retry: count it once.
        for (const std::string& line : m_sim->Requests())
            if (line.find(" WD") != std::string::npos && (w.empty() || w.back() != line))
                w.push_back(line);
        return w;
    };
    EXPECT_TRUE(PumpUntil([&] { return writes().size() >= expected.size(); }, 30000));
    EXPECT_EQ(writes(), expected);
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgressDlg == nullptr; }, 20000));
    m_frame->GetLinkTimer().Stop();
}
