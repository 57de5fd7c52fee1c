// The harmonics memory setup of two instruments of one model from one
// settings folder: the program is started for each against the simulator as
// the demo starts it. The order A's setup named for a slot is never offered
// or sent as B's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/timer.h>

#include "app/AppWindowFixture.h"
#include "link/LinkGlobals.h"
#include "memory/ui/HarmMemoryDlg.h"
#include "platform/ui/MessageDlg.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"
#include "variables/ComboCodeList.h"
#include "variables/ui/HarmonicComponentDialog.h"

namespace {

// Confirms every question; presses OK in the order picker, noting the order
// it opened on.
class Answers : public wxTimer {
public:
    Answers() { Start(50); }
    ~Answers() override { Stop(); }
    void Notify() override
    {
        if (auto* picker = korvane::test::FindModal<CHarmonicComponentDialog>()) {
            ++pickers;
            for (int i = 0; i < 64; ++i)
                if (auto* b = FindControl<wxRadioButton>(picker, kHarmonicRadioFirst + i); b && b->GetValue())
                    pickerOpenedOn = i;
            korvane::test::Click(picker, IDOK);
            return;
        }
        CMessageDlg* box = korvane::test::FindModal<CMessageDlg>();
        if (!box || box == m_last)
            return;
        m_last = box;
        ++questions;
        korvane::test::Click(box, IDOK);
    }
    int pickers = 0;
    int pickerOpenedOn = -1;
    int questions = 0;

private:
    CMessageDlg* m_last = nullptr;
};

class HarmMemoryInstruments : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", m_serial}; }
    void BeforeStart() override
    {
        // As the demo starts it: the model's serial number and release, and
        // readings that drift.
        korvane::test::SimOptions options;
        options.serial = m_serial;
        options.release = "1.00";
        options.extraArgs = {"--drift", "1"};
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
    }
    void SetUp() override {}
    void TearDown() override { Stop(); }

    // Starts the program for that instrument (ending the one before, the
    // settings folder stays) and waits until it is connected and idle.
    ::testing::AssertionResult Start(const char* serial)
    {
        Stop();
        m_serial = serial;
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
            return ::testing::AssertionFailure() << serial << " never connected";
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

    // What the answer to the harmonics memory read opens.
    CHarmMemoryBase* Open(const char* answer)
    {
        m_frame->OpenHarmMemoryDialog(answer);
        CHarmMemoryBase* dlg = nullptr;
        PumpUntil([&] { return (dlg = FindShown<CHarmMemoryBase>()) != nullptr; }, 20000);
        PumpPosted();
        return dlg;
    }
    // Send, confirmed; the setup writes the instrument received.
    std::vector<std::string> Send(CHarmMemoryBase* dlg)
    {
        Answers answers;
        const size_t before = m_sim->Requests().size();
        Click(dlg, IDC_HARM_SEND);
        EXPECT_TRUE(PumpUntil([] { return FindShown<CHarmMemoryBase>() == nullptr; }, 20000)) << "the dialog stayed";
        EXPECT_EQ(answers.questions, 1);
        EXPECT_TRUE(PumpUntil([this] { return Ready() && m_frame->m_pProgressDlg == nullptr; }, 60000))
            << "the job never ended";
        std::vector<std::string> writes;
        for (const std::string& line : m_sim->Since(before, korvane::test::NativePrefix(m_serial)))
            if (line.rfind("W95", 0) == 0 && (writes.empty() || writes.back() != line))
                writes.push_back(line);
        return writes;
    }

    const char* m_serial = "";
    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

using Writes = std::vector<std::string>;

} // namespace

TEST_F(HarmMemoryInstruments, AnotherInstrumentsOrderIsNotThisOnes)
{
    // A (KDX 520): its setup records the third order of the first harmonic
    // group in slot 2.
    ASSERT_TRUE(Start("PXXI12345"));
    CHarmMemoryBase* dlg = Open("01,43,FF,FF,FF,FF,FF,FF,1,15,0800,1800,0000,0000");
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Send(dlg), Writes {"W95=01,43,FF,FF,FF,FF,FF,FF,01,15,0800,1800,0000,0000"});

    // B, same model, same settings, no harmonic in slot 2: the user picks
    // one there. The picker opens on the first order, and B gets that.
    ASSERT_TRUE(Start("PXXI12346"));
    dlg = Open("01,07,FF,FF,FF,FF,FF,FF,1,15,0800,1800,0000,0000");
    ASSERT_NE(dlg, nullptr);
    wxComboBox* slot2 = dlg->m_acmbVariable[1];
    ASSERT_NE(slot2, nullptr);
    int harmonic = -1;
    for (unsigned i = 0; i < slot2->GetCount() && harmonic < 0; ++i)
        if (GetComboVariableCode(static_cast<int>(i)) == 100)
            harmonic = static_cast<int>(i);
    ASSERT_GT(harmonic, 0);
    slot2->SetSelection(harmonic);
    {
        Answers picker;
        dlg->OnCloseupVariable(2);
        EXPECT_EQ(picker.pickers, 1);
        EXPECT_EQ(picker.pickerOpenedOn, 0);
    }
    EXPECT_EQ(Send(dlg), Writes {"W95=01,40,FF,FF,FF,FF,FF,FF,01,15,0800,1800,0000,0000"});
}
