// The programming dialog of a KDX 9300 as a user sees it: filled from the
// simulator, every field readable, the clock in one box in reading order.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <wx/statbox.h>

#include "AppWindowFixture.h"
#include "link/LinkGlobals.h"
#include "setup/ui/ProgrInstrDlg.h"
#include "state/Instrument.h"
#include "support/LayoutCheck.h"
#include "support/SimHelper.h"

namespace {

constexpr char kLayoutSerial[] = "WXAH00123";

class ProgrammingLayoutWithSim : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", kLayoutSerial}; }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = kLayoutSerial; // a KDX 9300
        options.release = "2.00";
        options.answers = {{"R7F.001", "VER=1;OA=00;OD=00;ID=00;SP=00;RAM=2048"}, {"R7F.004", "KDX 9300"},
                           {"R7F.002", "0"}, {"R94", std::string(35, '0')}};
        for (const char* page : {"R3D.02", "R3D.03", "R3D.04"})
            options.answers[page] = "230.1 230.2 230.3 001.25 001.30 001.28 50.00";
        std::string whyNot;
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
        m_whyNot = whyNot;
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

// The static box a control sits in, or nullptr.
wxStaticBox* BoxOf(wxWindow* w)
{
    for (wxWindow* p = w ? w->GetParent() : nullptr; p && !p->IsTopLevel(); p = p->GetParent())
        if (auto* box = dynamic_cast<wxStaticBox*>(p))
            return box;
    return nullptr;
}

} // namespace

TEST_F(ProgrammingLayoutWithSim, Kdx9300FieldsReadAsAFormWithTheClockInOneBox)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([] { return !g_bQueuedJob && g_pInstrument && g_pInstrument->m_strRamSize == "2 MB"; },
                          30000))
        << "the program did not identify the instrument";
    m_frame->OpenProgrammingDialog();
    CProgrInstrDlg* dlg = m_frame->m_pProgrInstrDlg;
    ASSERT_NE(dlg, nullptr);
    // The instrument's clock runs from 14:05:09.
    // The dialog closes itself when the link is lost: never read it after that.
    ASSERT_TRUE(PumpUntil([this, dlg] { return m_frame->m_pProgrInstrDlg != dlg || dlg->m_strClockHour == "14"; }, 20000));
    ASSERT_EQ(m_frame->m_pProgrInstrDlg, dlg) << "the programming dialog closed";
    ASSERT_EQ(dlg->m_strClockHour, "14") << "the clock was not read";
    m_frame->GetLinkTimer().Stop();

    korvane::test::ExpectReadableLayout(dlg);

    // Day, month, year on one line, hour, minutes, seconds on the next, week
    // day below: all in the clock box, read left to right, top to bottom.
    const int clock[] = {1029, 1030, 1031, 1032, 1033, 1034, 1088};
    wxStaticBox* box = BoxOf(FindControlWindow(dlg, clock[0]));
    ASSERT_NE(box, nullptr) << "the clock fields are in no box";
    EXPECT_EQ(box->GetLabel(), "Instrument clock");
    for (size_t i = 0; i < std::size(clock); ++i) {
        wxWindow* w = FindControlWindow(dlg, clock[i]);
        ASSERT_NE(w, nullptr) << clock[i];
        EXPECT_EQ(BoxOf(w), box) << clock[i] << " sits outside the clock box";
        if (i == 0)
            continue;
        const wxRect prev = FindControlWindow(dlg, clock[i - 1])->GetScreenRect();
        const wxRect now = w->GetScreenRect();
        const bool sameLine = i % 3 != 0;
        if (sameLine) {
            EXPECT_EQ(now.GetTop(), prev.GetTop()) << clock[i] << " is not on the line of " << clock[i - 1];
            EXPECT_GT(now.GetLeft(), prev.GetRight()) << clock[i] << " is not right of " << clock[i - 1];
        } else {
            EXPECT_GT(now.GetTop(), prev.GetBottom()) << clock[i] << " is not below " << clock[i - 1];
        }
    }
    // The register option whose values have no known meaning says so.
    EXPECT_EQ(FindControlWindow(dlg, 1446)->GetLabel(), "Register D6 option (code)");
    Screenshot("programming-kdx9300.png");
}
