// The reset dialog of two instruments of one model from one settings folder:
// the program is started for each against the simulator as the demo starts
// it, and the boxes are ticked with the mouse. A tick the user left for one
// instrument never comes up ticked for the other, nor resets it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "app/AppWindowFixture.h"
#include "link/LinkGlobals.h"
#include "platform/ui/MessageDlg.h"
#include "setup/reset/ui/ResetInstrDlg.h"
#include "setup/ui/ProgrInstrDlg.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"

namespace {

// Confirms every question the program asks.
class Confirmations : public wxTimer {
public:
    Confirmations() { Start(50); }
    ~Confirmations() override { Stop(); }
    void Notify() override
    {
        CMessageDlg* box = korvane::test::FindModal<CMessageDlg>();
        if (!box || box == m_last)
            return;
        m_last = box;
        ++count;
        korvane::test::Click(box, IDOK);
    }
    int count = 0;

private:
    CMessageDlg* m_last = nullptr;
};

class ResetInstruments : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", m_serial}; }
    void BeforeStart() override
    {
        // As the demo starts it: the model's serial number and release, and
        // readings that drift.
        korvane::test::SimOptions options;
        options.serial = m_serial;
        options.release = "2.00";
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

    // The programming form, then its reset button.
    CResetInstrDlg* OpenReset()
    {
        m_frame->OpenProgrammingDialog();
        CProgrInstrDlg* form = m_frame->m_pProgrInstrDlg;
        if (!form)
            return nullptr;
        form->Raise();
        PumpUntil([this] { return LinkIdle(); }, 20000);
        PumpPosted();
        Click(form, 1044);
        CResetInstrDlg* dlg = nullptr;
        PumpUntil([&] { return (dlg = FindShown<CResetInstrDlg>()) != nullptr; }, 20000);
        if (dlg)
            dlg->Raise();
        PumpPosted();
        return dlg;
    }
    // Clicks the box with the mouse until it shows the tick.
    static ::testing::AssertionResult Tick(wxCheckBox* box)
    {
        wxUIActionSimulator sim;
        const bool ticked = PumpUntil(
            [&] {
                if (box->GetValue())
                    return true;
                const wxRect r = box->GetScreenRect();
                sim.MouseMove(r.x + r.height / 2, r.y + r.height / 2);
                sim.MouseClick();
                PumpPosted();
                return box->GetValue();
            },
            20000);
        return ticked ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the box never took the tick";
    }
    // OK with the question confirmed; the writes the instrument received.
    std::vector<std::string> Send(CResetInstrDlg* dlg)
    {
        Confirmations confirm;
        const size_t before = m_sim->Requests().size();
        Click(dlg, IDOK);
        EXPECT_TRUE(PumpUntil([] { return FindShown<CResetInstrDlg>() == nullptr; }, 20000)) << "the dialog stayed";
        EXPECT_EQ(confirm.count, 1);
        EXPECT_TRUE(PumpUntil([this] { return Ready() && m_frame->m_pProgressDlg == nullptr; }, 60000))
            << "the job never ended";
        std::vector<std::string> writes;
        for (const std::string& line : m_sim->Since(before, korvane::test::NativePrefix(m_serial)))
            if (!line.empty() && line[0] == 'W' && (writes.empty() || writes.back() != line))
                writes.push_back(line);
        return writes;
    }

    const char* m_serial = "";
    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

using Writes = std::vector<std::string>;

} // namespace

TEST_F(ResetInstruments, TicksLeftForAnotherInstrumentAreNotThisOnes)
{
    // A: the user ticks the energy reset; it goes out.
    ASSERT_TRUE(Start("WXAH00123"));
    CResetInstrDlg* dlg = OpenReset();
    ASSERT_NE(dlg, nullptr);
    auto* initEn = FindControl<wxCheckBox>(dlg, IDC_RESET_INIT_EN);
    ASSERT_NE(initEn, nullptr);
    EXPECT_FALSE(initEn->GetValue());
    ASSERT_TRUE(Tick(initEn));
    EXPECT_EQ(Send(dlg), Writes {"W9F=00001"});

    // B, same model, same settings: nothing ticked, nothing reset.
    ASSERT_TRUE(Start("WXAH00124"));
    dlg = OpenReset();
    ASSERT_NE(dlg, nullptr);
    initEn = FindControl<wxCheckBox>(dlg, IDC_RESET_INIT_EN);
    ASSERT_NE(initEn, nullptr);
    EXPECT_FALSE(initEn->GetValue());
    EXPECT_EQ(Send(dlg), Writes {});
}
