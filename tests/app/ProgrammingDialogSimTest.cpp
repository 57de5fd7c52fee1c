// The programming dialog in the running program, against the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/timer.h>

#include "AppWindowFixture.h"
#include "link/LinkGlobals.h"
#include "link/LinkTimer.h"
#include "link/ui/LinkTimerWx.h"
#include "platform/Profile.h"
#include "platform/ui/MessageDlg.h"
#include "setup/ui/ProgrInstrDlg.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"

namespace {

class ProgrammingWithSim : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", "TXA000123"};
    }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = "TXA000123"; // a KDX 8400: it has memory
        options.release = "2.15";
        std::string whyNot;
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
        m_whyNot = whyNot;
    }
    bool Requested(const std::string& line) const
    {
        std::vector<std::string> requests = m_sim->Requests();
        return std::find(requests.begin(), requests.end(), line) != requests.end();
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

} // namespace

TEST_F(ProgrammingWithSim, OpeningForAMemoryInstrumentReadsItsDate)
{
    if (!m_sim)
        FAIL() << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    // The program identifies the instrument first.
    ASSERT_TRUE(PumpUntil([this] { return Requested("STXA000123 R5F"); }, 20000))
        << "the program did not read the configuration";
    EXPECT_FALSE(Requested("STXA000123 R70"));
    m_frame->OpenProgrammingDialog();
    ASSERT_NE(m_frame->m_pProgrInstrDlg, nullptr);
    EXPECT_TRUE(m_frame->m_pProgrInstrDlg->IsShown());
    EXPECT_TRUE(PumpUntil([this] { return Requested("STXA000123 R70"); }, 10000))
        << "no date read after the dialog opened";
    // The instrument's clock reaches the dialog's date and time fields.
    CProgrInstrDlg* dlg = m_frame->m_pProgrInstrDlg;
    EXPECT_TRUE(PumpUntil([dlg] { return dlg->m_strClockDay == "03"; }, 10000));
    EXPECT_EQ(dlg->m_strClockYear.str(), "24");
    EXPECT_EQ(dlg->m_strClockMonth.str(), "06");
    // Its clock runs from 14:05:09, where the simulator starts it.
    auto time = [dlg] {
        return dlg->m_strClockHour.str() + dlg->m_strClockMinutes.str() + dlg->m_strClockSeconds.str();
    };
    EXPECT_TRUE(PumpUntil([&] { return time().size() == 6 && time() >= "140509"; }, 10000)) << time();
    EXPECT_EQ(dlg->m_strClockHour.str(), "14");
    Screenshot("programming-sim.png");

    ASSERT_TRUE(PumpPosted());
    ASSERT_NE(m_frame->m_pProgrInstrDlg, nullptr);

    // Send all: the whole setup goes out in queue order, the dialog closes;
    // the address goes out (and is stored) when the instrument reported it.
    const bool addressReported = !GetProfileString("COM", "Logic", "").IsEmpty();
    m_frame->m_pProgrInstrDlg->OnSendAll();
    std::vector<std::string> expected;
    for (int i = 0; i < COMMAND_QUEUE_SIZE && g_anCommandQueue[i]; ++i)
        expected.push_back("STXA000123 " + m_frame->m_astrCommandText[g_anCommandQueue[i]].str());
    ASSERT_GE(expected.size(), 3u);
    EXPECT_EQ(expected[0], "STXA000123 W80=09600,N,8,1");
    auto writes = [this] {
        std::vector<std::string> w;
        // A step repeated after a time-out (a loaded machine) is the link's
        // retry, not a second command: count it once.
        for (const std::string& line : m_sim->Requests())
            if (line.rfind("STXA000123 W", 0) == 0 && (w.empty() || w.back() != line))
                w.push_back(line);
        return w;
    };
    EXPECT_TRUE(PumpUntil([&] { return writes().size() >= expected.size(); }, 20000));
    EXPECT_EQ(writes(), expected);
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgrInstrDlg == nullptr; }, 20000));
    EXPECT_EQ(GetProfileString("COM", "Logic", "").str(), addressReported ? "01" : "");
    EXPECT_EQ(std::count(expected.begin(), expected.end(), "STXA000123 W84=01"), addressReported ? 1 : 0);
    m_frame->GetLinkTimer().Stop();
}

namespace {

// A KDX 520 at 9600 on a terminal the simulator owns, which notes the rate
// the program's end was set to for every request.
class ProgrammingAtNewRate : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", "P00I00001"};
    }
    void BeforeStart() override
    {
        m_rateLog = korvane::test::MakeTempDir("rates") + "/rates.txt";
        korvane::test::SimOptions options;
        options.serial = "P00I00001"; // a KDX 520
        options.release = "1.00";
        options.extraArgs = {"--rate-log", m_rateLog};
        options.answers["*"] = "E000";
        std::string whyNot;
        m_sim = korvane::test::SimProcess::StartOwnPty(options, 1, 0, &whyNot);
        m_whyNot = whyNot;
    }
    // "<rate> <command>" of each request, in order; a line the simulator
    // is still writing is not one yet.
    std::vector<std::string> Rates() const
    {
        std::vector<std::string> lines;
        const std::string text = korvane::test::ReadFileBytes(m_rateLog);
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
    std::string m_rateLog;
};

} // namespace

TEST_F(ProgrammingAtNewRate, SendAllAt19200MovesThePortAfterTheFirstWrite)
{
    if (!m_sim)
        FAIL() << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return !Rates().empty(); }, 20000)) << "the program did not talk to the simulator";
    m_frame->OpenProgrammingDialog();
    CProgrInstrDlg* dlg = m_frame->m_pProgrInstrDlg;
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(PumpPosted());
    dlg->m_nBaudSel = 6; // 19200
    dlg->UpdateData(FALSE);
    // The job starts between two polls, with no answer outstanding: the
    // link is stepped by hand, one tick at a time, until an answer is in.
    m_frame->GetLinkTimer().Stop();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_nLinkState != LINK_PREPARE && std::chrono::steady_clock::now() < until) {
        LinkTimerProc();
        Pump(CLinkTimer::kPeriodMs);
    }
    ASSERT_EQ(g_nLinkState, LINK_PREPARE);
    const size_t before = Rates().size();
    // Any question before the send is answered yes.
    korvane::test::QuestionConfirmer confirm(m_frame);
    dlg->OnSendAll();
    confirm.Stop();
    m_frame->GetLinkTimer().StartTicks();
    // The whole setup of a KDX 520 (no RAM option, no WIN option; what the
    // instrument reported of it, and no clock, which nobody set), in queue
    // order: the serial
    // port first, every later write at the new rate. After the first write
    // the rest by their register. The simulator notes the rate when it
    // wakes for a request; a pseudo-terminal has no wire time, so the
    // program's end may already be at the new rate when it wakes for the
    // first write, which the program moves right after handing it over.
    std::vector<std::string> want = {"W80=19200,N,8,1"};
    for (int i = 1; i < COMMAND_QUEUE_SIZE && g_anCommandQueue[i]; ++i) {
        const CString& text = m_frame->m_astrCommandText[g_anCommandQueue[i]];
        want.push_back("19200 " + text.Left(text.Find('=') + 1).str());
    }
    EXPECT_EQ(g_anCommandQueue[0], 1);
    for (const char* clock : {"19200 W85=", "19200 W89="})
        EXPECT_EQ(std::count(want.begin(), want.end(), clock), 0) << clock;
    auto writes = [&] {
        std::vector<std::string> w;
        const std::vector<std::string> all = Rates();
        for (size_t i = before; i < all.size(); ++i) {
            const size_t blank = all[i].find(' ');
            if (blank == std::string::npos || all[i][blank + 1] != 'W')
                continue;
            const std::string sent = w.empty() ? all[i].substr(blank + 1) : all[i].substr(0, all[i].find('=') + 1);
            // A write repeated after a time-out is the link's retry: once.
            if (w.empty() || w.back() != sent)
                w.push_back(sent);
        }
        return w;
    };
    EXPECT_TRUE(PumpUntil([&] { return writes().size() >= want.size(); }, 30000));
    EXPECT_EQ(writes(), want);
    if (HasFailure()) {
        std::printf("questions answered: %d, baud index %d\n", confirm.clicked, m_frame->m_nBaudIndex);
        for (const std::string& line : m_sim->Requests())
            std::printf("sim: %s\n", line.c_str());
    }
    m_frame->GetLinkTimer().Stop();
}
