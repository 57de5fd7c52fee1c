// Windows the answer dispatcher opens in the running program.
#include <gtest/gtest.h>

#include "AppWindowFixture.h"
#include "app/ui/NoticeDlgs.h"
#include "memory/en50160/ui/MmavgSetupDlg.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "state/EngineCommand.h"
#include "instrument/Identity.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "setup/timebands/ui/ScheduleDlg.h"
#include "setup/timebands/ui/TimeBandsDlg.h"

namespace {

class DispatchWindows : public korvane::test::AppWindowTest {
protected:
    // The base class starts the program and may leave m_frame null. The override then returns
    // quietly, otherwise it runs the events posted during start-up so they cannot mix with those a
    // test causes.
    void SetUp() override
    {
        AppWindowTest::SetUp();
        if (!m_frame)
            return;
        ASSERT_TRUE(PumpPosted());
    }

    // Builds the answer as it would come over the link: STX, payload, ETX and a check byte that is
    // the XOR of all bytes before it, STX and ETX included. For the payload "0000" the four equal
    // digits cancel out, which leaves 02 xor 03 = 01.
    static void Answer(int command, const std::string& payload)
    {
        std::string frame = std::string(1, STX) + payload + std::string(1, ETX);
        char bcc = 0;
        for (char c : frame)
            bcc = static_cast<char>(bcc ^ c);
        // The frame does not say which request it answers, so the command has to be set beside it
        // before DispatchAnswer runs.
        g_nCurrentCommand = command;
        g_strAnswer = CString(frame + bcc);
    }
    // The time-band editors open now, each closed again.
    static int ShownTimeBandEditors() { return static_cast<int>(AllShown<CTimeBandsDlg>().size()); }

    // Waits for the editor the answer opens, closes what is open and waits
    // until it has gone; how many were open.
    static int CloseTimeBandEditors()
    {
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns int.
        EXPECT_TRUE(PumpUntil([] { return ShownTimeBandEditors() > 0; }, 20000)) << "no time-band editor";
        int found = 0;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<CTimeBandsDlg*>(w); dlg && !w->IsBeingDeleted() && w->IsShown()) {
                // A closed dialog can stay in wxTopLevelWindows until it is really destroyed. The
                // tests for deletion and visibility above keep such a leftover out of the count.
                ++found;
                Click(dlg, IDCANCEL);
            }
        // Waiting here keeps an editor from one step from being counted in the next.
        EXPECT_TRUE(PumpUntil([] { return ShownTimeBandEditors() == 0; }, 20000)) << "an editor stayed";
        return found;
    }
};

} // namespace

TEST_F(DispatchWindows, RefusedStepOfAKdx9200ShowsItsCaptionOverTheProgressDialog)
{
    g_pInstrument->m_strSerialNumber = "W1AA12345";
    g_pInstrument->m_strRelease = "3.01";
    g_pInstrument->m_strModel = ModelNameFromIdCode("W1AA12345");
    // The dispatcher needs an open progress dialog here, because the test checks that the message
    // box takes it as its parent.
    m_frame->m_pProgressDlg = new CProgressDlg;
    ASSERT_TRUE(m_frame->m_pProgressDlg->Create(IDD_PROGRESS, m_frame));
    m_frame->m_pProgressDlg->Show();
    g_anCommandQueue[0] = CMD_W90;
    g_anCommandQueue[1] = CMD_W92;
    m_frame->m_astrQueueCaption[0] = "First step";
    m_frame->m_astrQueueCaption[1] = "Current transformer ratio";
    g_bQueuedJob = TRUE;
    // The position already points past the step that was sent. With 2, the refused step is entry
    // 1, so its caption is "Current transformer ratio" and not "First step".
    g_nQueuePos = 2;
    m_frame->m_bLinkPaused = FALSE;

    Answer(CMD_W92, "E008");
    m_frame->DispatchAnswer();
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pMessageDlg != nullptr; }, 20000));
    CMessageDlg* box = m_frame->m_pMessageDlg;
    EXPECT_TRUE(box->IsShown());
    EXPECT_EQ(box->GetParent(), static_cast<wxWindow*>(m_frame->m_pProgressDlg));
    // The string holds "@" where the caption goes, and the false argument replaces only the first
    // one.
    wxString expected = LoadLangStringW(60241);
    expected.Replace("@", "Current transformer ratio", false);
    // Without an "@" in the string, the comparison below would pass with no caption in the box at
    // all, so this line rules that out.
    EXPECT_TRUE(expected.Contains("Current transformer ratio"));
    EXPECT_EQ(box->GetControlText(IDC_MESSAGE_TEXT), expected);
    // While the question is open the link stays paused and the queue does not advance.
    EXPECT_TRUE(m_frame->m_bLinkPaused);
    EXPECT_EQ(g_nQueuePos, 2);

    // Cancel lets the job go on.
    Click(box, IDCANCEL);
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_pMessageDlg == nullptr; }, 20000));
    EXPECT_TRUE(g_bQueuedJob);
    // The job may have closed its progress dialog by itself, so the pointer is looked at again
    // before use.
    if (m_frame->m_pProgressDlg)
        m_frame->m_pProgressDlg->Close();
    // The queue is global and outlives this test. It is emptied so that a later test in the same
    // process does not find a job half done.
    g_bQueuedJob = FALSE;
    for (int& entry : g_anCommandQueue)
        entry = 0;
    EXPECT_TRUE(PumpPosted());
}

TEST_F(DispatchWindows, SetupReadOpensTheMinMaxAveragePageAndWarnsOfItsFrequencyRange)
{
    g_pInstrument->m_strSerialNumber = "TXA000123";
    g_pInstrument->m_strModel = ModelNameFromIdCode("TXA000123");
    WriteProfileString("VELMORO", "MMAvg Frecvency Range", "3");
    auto* waiting = new CAlarmWarnDlg;
    // The window that waits for the setup read. The dispatcher has to close it and clear the
    // pointer, which the last line of the test checks.
    m_frame->m_pAlarmWnd = waiting;
    ASSERT_TRUE(waiting->Create(IDD_ALARM_WARN, m_frame));
    waiting->Show();
    m_frame->m_abEn50160Read[1] = TRUE;

    wxString shown;
    // The warning box is modal and DispatchAnswer does not return while it is open. The answer is
    // therefore queued first and runs inside the box's own event loop. If no box is up by then,
    // the text stays empty and the check on it fails.
    wxTheApp->CallAfter([this, &shown] {
        if (CMessageDlg* box = m_frame->m_pMessageDlg) {
            shown = box->GetControlText(IDC_MESSAGE_TEXT);
            box->EndModal(IDOK);
        }
    });
    // This answer is the same as in the time-band test below. Only the request flag set beforehand
    // decides which window opens.
    Answer(CMD_R5F, "W80=9600,N,8");
    m_frame->DispatchAnswer();
    EXPECT_TRUE(PumpUntil([] {
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<CMmavgSetupDlg*>(w) && w->IsShown())
                return true;
        return false;
    }, 20000)) << "the min/max/average page did not open";
    EXPECT_TRUE(shown.Contains(LoadLangStringW(332))) << shown;
    // Every text contains the empty string, so the check above proves something only if string 332
    // is not empty.
    EXPECT_FALSE(LoadLangStringW(332).IsEmpty());
    // The request is used up by this answer, so a later setup read does not open the page again.
    EXPECT_FALSE(m_frame->m_abEn50160Read[1]);
    EXPECT_EQ(m_frame->m_pAlarmWnd, nullptr);
}

TEST_F(DispatchWindows, TimeBandsReadFromTheGeneralSetupOpenTheEditor)
{
    // With this flag in place of m_abEn50160Read, the setup answer leads to the time-band editor.
    m_frame->m_bTimeBandReadRequest = TRUE;
    Answer(CMD_R5F, "W80=9600,N,8");
    m_frame->DispatchAnswer();
    EXPECT_EQ(CloseTimeBandEditors(), 1);
}

TEST_F(DispatchWindows, HolidaysOpenTheTimeBandEditorAndAnEndMarkTheSchedule)
{
    g_pInstrument->m_strSerialNumber = "RAAI00001";
    g_pInstrument->m_strModel = ModelNameFromIdCode("RAAI00001");
    Answer(CMD_RD9, "1,1," + std::string(80, '0'));
    m_frame->DispatchAnswer();
    EXPECT_EQ(CloseTimeBandEditors(), 1);

    // The second half starts from a prepared state: 121 stored answers, RD1.001 to RD1.121, an
    // empty schedule list and record number 0.
    m_frame->m_astrTimeBandAnswer.clear();
    for (int n = 1; n <= 121; ++n)
        m_frame->m_astrTimeBandAnswer.push_back(FormatC("RD1.%03d", n));
    m_frame->m_astrScheduleA.clear();
    m_frame->m_nTimeBandRecord = 0;
    Answer(CMD_RD9_299, "0102030405");
    m_frame->DispatchAnswer();
    // "0000" is the end mark. It is not stored as a line, so the editor gets the one record that
    // came before it.
    Answer(CMD_RD9_299, "0000");
    m_frame->DispatchAnswer();
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pScheduleDlg != nullptr; }, 20000));
    EXPECT_EQ(m_frame->m_pScheduleDlg->m_astrLines, (CStringArray {"0102030405"}));
    EXPECT_TRUE(m_frame->m_pScheduleDlg->IsShown());
    m_frame->m_pScheduleDlg->Close();
    // The frame's pointer becomes null once the window has gone, and waiting for it leaves nothing
    // open for the teardown.
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_pScheduleDlg == nullptr; }, 20000));
}
