#pragma once
// The program started for one instrument after another from one settings
// folder, as a user servicing several meters does: each start runs against
// its own simulator, started as the demo starts it (the model's serial
// number and release, readings that drift), and waits until connected.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/timer.h>

#include "app/AppWindowFixture.h"
#include "platform/ui/MessageDlg.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"

namespace korvane::test {

// Confirms every question the program asks, noting its text.
class ConfirmEveryQuestion : public wxTimer {
public:
    ConfirmEveryQuestion() { Start(50); }
    ~ConfirmEveryQuestion() override { Stop(); }
    void Notify() override
    {
        if (OnTick())
            return;
        CMessageDlg* box = FindModal<CMessageDlg>();
        if (!box || box == m_last)
            return;
        m_last = box;
        texts.push_back(box->m_strText.str());
        Click(box, IDOK);
    }
    // A dialog of the test's own to answer first; true when it did.
    virtual bool OnTick() { return false; }
    std::vector<std::string> texts;

private:
    CMessageDlg* m_last = nullptr;
};

struct TurnInstrument {
    const char* serial;
    const char* release;
    const char* setup = ""; // in place of the simulator's own image
};

class InstrumentsInTurnTest : public AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", m_now.serial}; }
    void BeforeStart() override
    {
        SimOptions options;
        options.serial = m_now.serial;
        options.release = m_now.release;
        options.extraArgs = {"--drift", "1"};
        if (*m_now.setup)
            options.extraArgs.insert(options.extraArgs.end(), {"--setup", m_now.setup});
        m_sim = SimProcess::StartPty(options, 1, &m_whyNot);
    }
    void SetUp() override {}
    void TearDown() override { Stop(); }

    // Starts the program for that instrument (ending the one before, the
    // settings folder stays) and waits until it is connected and idle.
    ::testing::AssertionResult Start(const TurnInstrument& instrument)
    {
        Stop();
        m_now = instrument;
        m_argv.clear();
        m_args.clear();
        AppWindowTest::SetUp();
        if (!m_sim)
            return ::testing::AssertionFailure() << "no simulator: " << m_whyNot;
        if (!m_frame)
            return ::testing::AssertionFailure() << "the program did not start";
        m_frame->GetLinkTimer().StartTicks();
        if (!PumpUntil([this] { return Ready(); }, 60000)) {
            m_sim->Dump();
            return ::testing::AssertionFailure() << m_now.serial << " never connected";
        }
        return ::testing::AssertionSuccess();
    }
    void Stop()
    {
        if (m_started) {
            if (m_frame)
                m_frame->GetLinkTimer().Stop();
            AppWindowTest::TearDown();
            m_started = false;
            m_frame = nullptr;
        }
        m_sim.reset();
    }
    bool Ready() const { return g_pInstrument && g_pInstrument->m_bConnected && Settled(); }

    TurnInstrument m_now {"", ""};
    std::unique_ptr<SimProcess> m_sim;
    std::string m_whyNot;
};

} // namespace korvane::test
