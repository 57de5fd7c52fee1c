// The program against a simulator that keeps what it is sent: a setting
// changed in the programming dialog goes out, and the read-back brings the
// new value into the settings and the dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <wx/timer.h>

#include "AppWindowFixture.h"
#include "link/LinkGlobals.h"
#include "platform/Profile.h"
#include "platform/ui/MessageDlg.h"
#include "setup/ui/ProgrInstrDlg.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"

namespace {

// Runs the real main window against a simulated instrument and follows a value from the
// programming dialog to the instrument and back. BeforeStart puts the simulator in m_sim; each
// test then starts the link timer, edits the dialog's members, clicks a send button and pumps
// events until the simulator's request log or the dialog shows the result. The settings and the
// request log are the shared state, so counts are taken before a click and compared afterwards.
// The clock test reuses the same simulator setup through an empty derived fixture.
class CtRatioWithSim : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", "TXA000123"};
    }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = "TXA000123"; // a KDX 8400
        options.release = "2.15";
        // The instrument starts with a CT ratio of 0100, so a later 0200 can come from nothing but
        // the change the test sends.
        options.extraArgs = {"--setup", "W80=9600,N,8;W90=0100"};
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
    }
    size_t Count(const std::string& line) const { return m_sim->Count(line); }
    // A missing key reads as an empty string, which equals neither 0100 nor 0200, so waits on this
    // value cannot end early.
    std::string CtRatio() const { return GetProfileString("PROGR INSTR", "CT Ratio", "").str(); }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

} // namespace

TEST_F(CtRatioWithSim, SendChangesOfTheCtRatioComesBackInTheDialogAndTheSettings)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    // The starting value has to arrive before the dialog opens, because the dialog is expected to
    // show 0100 straight away.
    ASSERT_TRUE(PumpUntil([this] { return CtRatio() == "0100"; }, 30000))
        << "the setup read never stored the instrument's CT ratio";

    m_frame->OpenProgrammingDialog();
    CProgrInstrDlg* dlg = m_frame->m_pProgrInstrDlg;
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->m_strCtRatio.str(), "0100");
    dlg->m_strCtRatio = "0200";
    // As in MFC, FALSE copies the members into the controls, so the click below finds 0200 in the
    // field.
    dlg->UpdateData(FALSE);
    // Any question on the way is answered yes.
    korvane::test::QuestionConfirmer confirm(m_frame);
    // Taken before the click so that start-up reads do not count: if one was logged so far, the
    // wait below needs a second.
    const size_t setupReads = Count("STXA000123 R5F");
    Click(dlg, 1043); // Send Changes
    confirm.Stop();
    EXPECT_TRUE(PumpUntil([this] { return Count("STXA000123 W90=0200") > 0; }, 30000))
        << "the new CT ratio never went out";
    // The read-back is the setup read after the job; a request after it
    // shows its answer was taken.
    EXPECT_TRUE(PumpUntil([&] { return Count("STXA000123 R5F") > setupReads && m_sim->AfterLast("STXA000123 R5F") > 0; },
        30000)) << "no setup read after the job";
    EXPECT_EQ(CtRatio(), "0200") << "the read-back did not bring the new CT ratio into [PROGR INSTR]";
    // Once the pointer is null the old dialog is gone, so the 0200 checked below is in a newly
    // opened dialog and is not the member this test assigned.
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgrInstrDlg == nullptr; }, 20000));

    m_frame->OpenProgrammingDialog();
    dlg = m_frame->m_pProgrInstrDlg;
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->m_strCtRatio.str(), "0200");
    Screenshot("programming-ct-ratio-readback.png");
    // The dialog's date read ends before the link stops.
    EXPECT_TRUE(PumpUntil([dlg] { return !dlg->m_strClockDay.IsEmpty(); }, 20000));
    EnableParentAndDestroy(dlg);
    m_frame->GetLinkTimer().Stop();
    if (HasFailure())
        m_sim->Dump();
}

namespace {

// The empty class gives the clock test its own suite name, since GoogleTest names a suite after
// its fixture.
class ClockWithSim : public CtRatioWithSim {};

} // namespace

TEST_F(ClockWithSim, ASentClockIsWhatTheDialogReadsNextTime)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return m_sim->Requests().size() >= 4; }, 30000)) << "the program does not poll";
    m_frame->OpenProgrammingDialog();
    CProgrInstrDlg* dlg = m_frame->m_pProgrInstrDlg;
    ASSERT_NE(dlg, nullptr);
    // The simulator's day is 03 at first. Waiting for it keeps a late date answer from replacing
    // the values typed below, and sending 02 makes the later check tell the two apart.
    ASSERT_TRUE(PumpUntil([dlg] { return dlg->m_strClockDay == "03"; }, 20000)) << "the instrument's date never came";
    dlg->m_strClockYear = "25";
    dlg->m_strClockMonth = "01";
    dlg->m_strClockDay = "02";
    dlg->m_strClockHour = "03";
    dlg->m_strClockMinutes = "04";
    dlg->m_strClockSeconds = "05";
    dlg->UpdateData(FALSE);
    Click(dlg, 1197); // Send Clock
    auto sent = [this] {
        // The fields go out as year, month, day, hour, minute and second with two digits each: 25,
        // 01, 02, 03, 04, 05 give 250102030405. The match is on the start of the line, so text
        // after the seconds does not matter.
        for (const std::string& line : m_sim->Requests())
            if (line.rfind("STXA000123 W89=250102030405", 0) == 0)
                return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil(sent, 30000)) << "the clock never went out";
    // The write being logged does not yet mean the job is over, so the dialog is closed only after
    // the queue flag clears.
    ASSERT_TRUE(PumpUntil([] { return !g_bQueuedJob; }, 30000)) << "the clock job never ended";
    EnableParentAndDestroy(dlg);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pProgrInstrDlg == nullptr; }, 20000));

    // Date reads made for the first dialog must not satisfy the wait for the second one.
    const size_t dateReads = Count("STXA000123 R70");
    m_frame->OpenProgrammingDialog();
    dlg = m_frame->m_pProgrInstrDlg;
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return Count("STXA000123 R70") > dateReads && dlg->m_strClockDay == "02"; }, 20000));
    EXPECT_EQ(dlg->m_strClockYear.str(), "25");
    EXPECT_EQ(dlg->m_strClockMonth.str(), "01");
    // The clock runs on from the time it was set to.
    auto read = [dlg] {
        return dlg->m_strClockHour.str() + dlg->m_strClockMinutes.str() + dlg->m_strClockSeconds.str();
    };
    // With six digits on both sides, text order equals time order: 030407 passes and 030404 does
    // not. The hour check below sets the upper limit, so 040000 fails.
    EXPECT_TRUE(PumpUntil([&] { return read().size() == 6 && read() >= "030405"; }, 20000)) << read();
    EXPECT_EQ(dlg->m_strClockHour.str(), "03");
    m_frame->GetLinkTimer().Stop();
    if (HasFailure())
        m_sim->Dump();
}
