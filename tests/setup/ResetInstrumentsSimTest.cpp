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

#include "app/InstrumentsInTurnFixture.h"
#include "link/LinkGlobals.h"
#include "platform/ui/MessageDlg.h"
#include "setup/reset/ui/ResetInstrDlg.h"
#include "setup/ui/ProgrInstrDlg.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"

namespace {

class ResetInstruments : public korvane::test::InstrumentsInTurnTest {
protected:
    ::testing::AssertionResult Start(const char* serial) { return InstrumentsInTurnTest::Start({serial, "2.00"}); }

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
        korvane::test::ConfirmEveryQuestion confirm;
        const size_t before = m_sim->Requests().size();
        Click(dlg, IDOK);
        EXPECT_TRUE(PumpUntil([] { return FindShown<CResetInstrDlg>() == nullptr; }, 20000)) << "the dialog stayed";
        EXPECT_EQ(confirm.texts.size(), 1u);
        EXPECT_TRUE(PumpUntil([this] { return Ready() && m_frame->m_pProgressDlg == nullptr; }, 60000))
            << "the job never ended";
        std::vector<std::string> writes;
        for (const std::string& line : m_sim->Since(before, korvane::test::NativePrefix(m_now.serial)))
            if (!line.empty() && line[0] == 'W' && (writes.empty() || writes.back() != line))
                writes.push_back(line);
        return writes;
    }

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
