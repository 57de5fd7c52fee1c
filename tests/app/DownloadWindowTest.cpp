// The windows of the memory download on the real main window: its progress
// window, the resend question, the erase offer and the Stop button.
#include <gtest/gtest.h>

#include "AppWindowFixture.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include <wx/filedlg.h>
#include <wx/modalhook.h>

#include "download/DownloadChain.h"
#include "state/EngineCommand.h"
#include "instrument/Identity.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"

namespace {

// Cancels the conversion's save dialog (GTK's chooser cannot be driven)
// and counts how often it was asked.
class SaveDialogCanceller : public wxModalDialogHook {
public:
    // Grows with each file dialog the hook turns away. Tests read it to tell whether a conversion
    // was started at all.
    int asked = 0;

protected:
    // wxWidgets calls this before a modal dialog is shown. A result other than wxID_NONE becomes
    // the result of ShowModal and the dialog does not appear, while wxID_NONE lets message boxes
    // and the rest open as usual.
    int Enter(wxDialog* dialog) override
    {
        if (dynamic_cast<wxFileDialog*>(dialog)) {
            ++asked;
            return wxID_CANCEL;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

class DownloadWindows : public korvane::test::AppWindowTest {
protected:
    // Fills in the instrument record by hand, with no link behind it. The model follows from the
    // serial number, so a test picks its kind of instrument by the serial alone.
    void Connect(const char* serial)
    {
        WriteProfileString("COM", "Serial Number", serial);
        g_pInstrument->m_strSerialNumber = serial;
        g_pInstrument->m_strRelease = "2.15";
        g_pInstrument->m_strModel = ModelNameFromIdCode(serial);
        m_frame->m_bLinkPaused = FALSE;
    }

    // Runs the action, answering the box it opens with the button; the
    // box's text in *text.
    void SetUp() override
    {
        // The hook is registered once the program is up and removed before it is taken down, so
        // only dialogs opened in between are caught.
        korvane::test::AppWindowTest::SetUp();
        m_saveDialogs.Register();
    }
    void TearDown() override
    {
        m_saveDialogs.Unregister();
        korvane::test::AppWindowTest::TearDown();
    }
    SaveDialogCanceller m_saveDialogs;

    // Handles a box that blocks its caller. The answer is queued before the action starts and runs
    // in the box's event loop. The lambda refers to local variables here, so the action must not
    // return before its box has been answered.
    void AnswerBox(const std::function<void()>& action, int button, wxString* text)
    {
        bool answered = false;
        // Declared before it is assigned so that the lambda can queue itself again by name.
        std::function<void()> answer;
        answer = [&] {
            if (CMessageDlg* dlg = FindShown<CMessageDlg>()) {
                *text = dlg->GetControlText(IDC_MESSAGE_TEXT);
                answered = true;
                Click(dlg, button);
            } else {
                // The box is not up yet, so the attempt is queued once more and repeats until one
                // is shown.
                wxTheApp->CallAfter(answer);
            }
        };
        wxTheApp->CallAfter(answer);
        action();
        // Fails when the action came back without having shown a box.
        EXPECT_TRUE(answered);
    }
};

TEST_F(DownloadWindows, TheProgressWindowFollowsTheFilesAndTheResendQuestionAsks)
{
    Connect("TXA000123");
    // The three lists run in parallel and each entry starts with a comma. The first file is 11, 1,
    // MMX and the second is 12, 1, HAR.
    m_frame->StartMemoryDownload(",11,12", ",1,1", ",MMX,HAR");
    ASSERT_NE(m_frame->m_pProgressDlg, nullptr);
    CProgressDlg* dlg = m_frame->m_pProgressDlg;
    EXPECT_TRUE(dlg->IsShown());
    CString line = LoadLangString(60650);
    // The code MMX appears in the window under its readable name, and HAR further down as
    // "Harmonics".
    line.Replace("@", "Min/max");
    EXPECT_EQ(dlg->GetControlText(IDC_PROGRESS_LINE2), FromLatin1(line));
    EXPECT_EQ(dlg->GetControlText(IDC_PROGRESS_LINE3), FromLatin1(LoadLangString(60651)));
    EXPECT_EQ(dlg->GetControlText(IDC_PROGRESS_LINE1), "");

    m_frame->m_strDownloadName = "S\r\n";
    m_frame->OnMemoryReadFirstBlock("0011ABCDEFABCDEF");
    wxString text;
    // The same block is handed over a second time. The first time passes without a question, the
    // second opens the resend box.
    AnswerBox([&] { m_frame->OnMemoryReadFirstBlock("0011ABCDEFABCDEF"); }, IDOK, &text);
    EXPECT_EQ(text, FromLatin1(LoadLangString(60652)));
    // OK asks for the data again: the next command is set and the link is not left paused.
    EXPECT_EQ(g_nNextCommand, CMD_R84_003);
    EXPECT_FALSE(m_frame->m_bLinkPaused);

    // This block differs from the refused one only in its fourth digit, 0 in place of 1. It is
    // accepted, and after the following block the bar stands at 1.
    m_frame->OnMemoryReadFirstBlock("0010ABCDEFABCDEF");
    m_frame->OnMemoryReadNextBlock("0010ABCDEFABCDEF");
    EXPECT_EQ(dlg->m_wndPercentBar->GetPos(), 1);
    // E003 ends the first file and moves on to the second. The checks after it show that the
    // window is kept, its text is changed and the bar starts again at 0.
    m_frame->OnMemoryReadNextBlock("E003");
    // The same window shows the second file.
    EXPECT_EQ(m_frame->m_pProgressDlg, dlg);
    line = LoadLangString(60650);
    line.Replace("@", "Harmonics");
    EXPECT_EQ(dlg->GetControlText(IDC_PROGRESS_LINE2), FromLatin1(line));
    EXPECT_EQ(dlg->m_wndPercentBar->GetPos(), 0);
    Screenshot("download-progress.png");

    m_frame->OnMemoryReadFirstBlock("S");
    m_frame->OnMemoryReadFirstBlock("0010ABCDEFABCDEF");
    // E002 ends the whole download with a message. The box is modal, so the call goes through
    // AnswerBox.
    AnswerBox([&] { m_frame->OnMemoryReadNextBlock("E002"); }, IDOK, &text);
    line = LoadLangString(60644);
    line.Replace("@", "Harmonics");
    // The message starts with a line break before the text of string 60644.
    EXPECT_EQ(text, "\n" + FromLatin1(line));
    EXPECT_EQ(m_frame->m_pProgressDlg, nullptr);
    EXPECT_FALSE(g_bMemoryDownloadActive);
    // The main window must take input again once the download and its box are gone.
    EXPECT_TRUE(m_frame->IsEnabled());
}

TEST_F(DownloadWindows, StopLeavesTheAreaUnconvertedAndTheEnginePolling)
{
    Connect("PXXI12345");
    m_frame->StartMemoryDownload(",01", ",\x01", ",Wfc");
    // The total is set by hand because no instrument reports one here. Against 100, the single
    // block below moves the bar to 8.
    m_frame->m_nDownloadTotal = 100;
    m_frame->m_nResumeCommand = CMD_R80_8;
    m_frame->OnMemoryReadFirstBlock("00010002ABCD");
    // Makes sure a download is really running, since otherwise the checks after Stop would pass
    // without Stop doing anything.
    ASSERT_TRUE(g_bMemoryDownloadActive);
    CProgressDlg* dlg = m_frame->m_pProgressDlg;
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->GetControlText(IDC_PROGRESS_LINE2), FromLatin1(LoadLangString(454)));
    EXPECT_EQ(dlg->m_wndPercentBar->GetPos(), 8);
    Click(dlg, IDC_STOP);
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_EQ(m_frame->m_pProgressDlg, nullptr);
    // The stopped download must not go on by itself with this request.
    EXPECT_NE(g_nNextCommand, CMD_R80_9);
    // A conversion would have asked for a file name, so a count of 0 shows that the partial data
    // was not converted.
    EXPECT_EQ(m_saveDialogs.asked, 0);
    EXPECT_TRUE(PumpPosted());
}

TEST_F(DownloadWindows, TheEraseOfferQueuesTheAreasEraseUnderItsOwnProgressWindow)
{
    Connect("PXXI12345");
    m_frame->StartMemoryDownload(",01", ",\x01", ",Enr");
    m_frame->m_nDownloadTotal = 100;
    m_frame->m_nResumeCommand = CMD_R80_4;
    m_frame->OnMemoryReadFirstBlock("00010002ABCD");
    // The table's save dialog is cancelled: nothing was saved, so nothing
    // is offered for erasing.
    m_frame->OnMemoryReadNextBlock("E003");
    // The conversion did run and did ask, unlike after Stop. The cancelled dialog is what holds
    // back the erase offer.
    EXPECT_EQ(m_saveDialogs.asked, 1);
    EXPECT_EQ(FindShown<CMessageDlg>(), nullptr);
    EXPECT_FALSE(g_bQueuedJob);
    EXPECT_EQ(m_frame->m_pProgressDlg, nullptr);

    // An area whose records all reached their table is.
    m_frame->StartMemoryDownload(",01", ",\x01", ",Enr");
    wxString text;
    // Enters the end of the download directly with the result DOWNLOAD_DONE, so no save dialog has
    // to be answered.
    AnswerBox([&] { m_frame->DownloadNextMemoryItem(DOWNLOAD_DONE); }, IDOK, &text);
    EXPECT_EQ(text, FromLatin1(LoadLangString(60648)));
    // The download's own window was closed before, so this is a new one that belongs to the erase
    // job.
    ASSERT_NE(m_frame->m_pProgressDlg, nullptr);
    EXPECT_TRUE(m_frame->m_pProgressDlg->IsShown());
    EXPECT_EQ(m_frame->m_pProgressDlg->GetControlText(IDC_PROGRESS_LINE2), FromLatin1(LoadLangString(60646)));
    EXPECT_TRUE(g_bQueuedJob);
    // Accepting the offer only queues the erase: the command is the first queue entry and its text
    // is stored under the command's own number.
    EXPECT_EQ(g_anCommandQueue[0], CMD_W96);
    EXPECT_EQ(m_frame->m_astrCommandText[CMD_W96], "W96=1");
    // No instrument answers in this test, so the job cannot end and close the window by itself.
    m_frame->CloseProgressDlg();
    EXPECT_TRUE(PumpPosted());
}

} // namespace
