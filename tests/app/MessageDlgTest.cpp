// The program's message box in its five modes, with the follow-ups of the
// modeless ones.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>

#include <algorithm>

#include "AppWindowFixture.h"
#include "setup/reset/ui/ResetInstrDlg.h"
#include "memory/ui/RamDownloadDlg.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "instrument/SharedText.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "support/LayoutCheck.h"

namespace {

// Checks the message box by mode: modes 3 and 4 run modal and are judged by their result or by the
// frame's confirmation flag, while modes 0, 1, 2 and 7 are modeless and judged by what closing
// does to the main window, the command queue and the link. A modal box blocks its caller, so its
// answer is queued beforehand; a modeless one is clicked directly. The frame's m_pMessageDlg
// points to the open box and is null again once it has closed, which many of the tests rely on.
// The tests also set frame and instrument state first, so that a change can be traced to the
// button pressed.
class MessageBox : public korvane::test::AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        if (!m_frame)
            return;
        // The connection dialog of the start-up is not part of these tests.
        EXPECT_TRUE(PumpPosted());
    }

    // Runs a modal box; `act` runs once it is up.
    int RunModal(CMessageDlg& dlg, std::function<void(CMessageDlg&)> act)
    {
        // Has to be queued before DoModal, which returns only when the box ends. `act` must
        // therefore close the box, or the test hangs. Holding dlg by reference is fine because the
        // callback runs while DoModal is still on the stack.
        wxTheApp->CallAfter([&dlg, act] { act(dlg); });
        return dlg.DoModal();
    }

    // A modeless box over the main window with its message on control 1442.
    CMessageDlg* OpenModeless(int mode, const CString& text)
    {
        auto* dlg = new CMessageDlg;
        // The mode is set before Create, but the text only after it, since the control does not
        // exist earlier. Callers should not touch the returned pointer once a button has closed
        // the box; they look at the frame's pointers instead.
        dlg->m_nMode = mode;
        EXPECT_TRUE(dlg->Create(m_frame));
        dlg->SetControlText(IDC_MESSAGE_TEXT, FromLatin1(text));
        dlg->Show();
        return dlg;
    }
};

} // namespace

TEST_F(MessageBox, ModeThreeOnlyOkConfirms)
{
    struct Case {
        int button;
        BOOL confirmed;
    };
    for (Case c : {Case {IDOK, 1}, Case {IDCANCEL, 0}}) {
        // The OK case leaves this at 1, so without the reset the Cancel case would start from the
        // previous answer.
        m_frame->m_bUserConfirmed = 0;
        CMessageDlg dlg(m_frame);
        dlg.m_nMode = 3;
        dlg.m_strText = "Overwrite?";
        int result = RunModal(dlg, [c](CMessageDlg& d) { Click(&d, c.button); });
        // Both buttons end the box with IDOK in this mode; only m_bUserConfirmed tells them apart.
        EXPECT_EQ(result, IDOK) << c.button;
        EXPECT_EQ(m_frame->m_bUserConfirmed, c.confirmed) << c.button;
        // dlg is still in scope here, so it is the closing and not the destructor that clears the
        // frame's pointer.
        EXPECT_EQ(m_frame->m_pMessageDlg, nullptr);
    }
}

TEST_F(MessageBox, ModeFourAnswersOkOrCancel)
{
    struct Case {
        const char* name;
        BOOL single;
        std::function<void(CMessageDlg&)> act;
        int expected;
    };
    // The single button counts as OK, yet Esc in the same box still gives IDCANCEL, so a caller
    // cannot take a one-button box as always confirmed.
    const Case cases[] = {
        {"ok", FALSE, [](CMessageDlg& d) { Click(&d, IDOK); }, IDOK},
        {"cancel", FALSE, [](CMessageDlg& d) { Click(&d, IDCANCEL); }, IDCANCEL},
        {"single button", TRUE, [](CMessageDlg& d) { Click(&d, IDC_MESSAGE_SINGLE); }, IDOK},
        {"esc with a single button", TRUE, [](CMessageDlg& d) { PressEscape(&d); }, IDCANCEL},
        {"close box", FALSE, [](CMessageDlg& d) { CloseBox(&d); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        CMessageDlg dlg(m_frame);
        dlg.m_nMode = 4;
        dlg.m_bSingleButton = c.single;
        bool singleShown = false, okShown = false;
        int result = RunModal(dlg, [&](CMessageDlg& d) {
            EXPECT_EQ(m_frame->m_pMessageDlg, &d);
            // Visibility is read before `act` runs, because `act` ends the box.
            singleShown = FindControlWindow(&d, IDC_MESSAGE_SINGLE)->IsShown();
            okShown = FindControlWindow(&d, IDOK)->IsShown();
            c.act(d);
        });
        EXPECT_EQ(result, c.expected) << c.name;
        // Exactly one of the two buttons shows: with single TRUE the single button is visible and
        // OK hidden, with FALSE the other way round.
        EXPECT_EQ(singleShown, c.single != FALSE) << c.name;
        EXPECT_EQ(okShown, c.single == FALSE) << c.name;
    }
}

TEST_F(MessageBox, TextWithThePlaceholderFilledAndTheCaption)
{
    CString text = "\nThe template @ exists already. Replace it?";
    // Only the @ is replaced; the spaces around it and the leading line break stay, as the
    // expected text below shows.
    InsertAtPlaceholder(text, "Weekdays");
    CMessageDlg dlg(m_frame);
    dlg.m_nMode = 4;
    dlg.m_nIconKind = 2;
    dlg.m_strText = text;
    dlg.m_strCaption = "Templates";
    wxString shown, title;
    RunModal(dlg, [&](CMessageDlg& d) {
        shown = d.GetControlText(IDC_MESSAGE_TEXT);
        title = d.GetTitle();
        Screenshot("message-box.png");
        Click(&d, IDOK);
    });
    EXPECT_EQ(shown, "\nThe template Weekdays exists already. Replace it?");
    EXPECT_EQ(title, "Templates");
}

TEST_F(MessageBox, ModeZeroJustCloses)
{
    for (int mode : {0, 7}) {
        CMessageDlg* dlg = OpenModeless(mode, "\nSaved.");
        // Although the box is modeless, the main window is disabled while it is open and must be
        // enabled again on closing.
        EXPECT_FALSE(m_frame->IsEnabled());
        EXPECT_EQ(m_frame->m_pMessageDlg, dlg);
        Click(dlg, IDOK);
        EXPECT_EQ(m_frame->m_pMessageDlg, nullptr);
        EXPECT_TRUE(m_frame->IsEnabled());
        EXPECT_TRUE(PumpPosted());
    }
}

TEST_F(MessageBox, ModeOneOkOpensTheRamDownloadDialog)
{
    CString text = "\nThe memory areas @ are nearly full. Download them now?";
    // The inserted list brings its own space at each end, which adds to those beside the @. The
    // expected text therefore has two spaces before "Energy" and two after "max".
    InsertAtPlaceholder(text, " Energy,Min/max ");
    m_frame->ShowMemoryDownloadOffer(text);
    CMessageDlg* dlg = m_frame->m_pMessageDlg;
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->GetControlText(IDC_MESSAGE_TEXT), "\nThe memory areas  Energy,Min/max  are nearly full. Download them now?");
    Click(dlg, IDOK);
    EXPECT_EQ(m_frame->m_pMessageDlg, nullptr);
    ASSERT_NE(m_frame->m_pRamDownloadDlg, nullptr);
    EXPECT_EQ(m_frame->m_pRamDownloadDlg->GetTemplateId(), 1559);
}

TEST_F(MessageBox, ModeOneCancelOnlyRefreshesTheMenuCheck)
{
    // Set directly on the instrument, without touching the menu; Cancel has to bring the menu's
    // check mark in line with it.
    g_pInstrument->m_bAutoDownload = 1;
    CMessageDlg* dlg = OpenModeless(1, "\nDownload?");
    Click(dlg, IDCANCEL);
    wxMenuItem* item = m_frame->GetMenuBar()->GetMenu(0)->FindItem(32835);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsChecked());
    EXPECT_EQ(m_frame->m_pRamDownloadDlg, nullptr);
}

TEST_F(MessageBox, ModeTwoEndsTheJobAndOpensTheResetDialog)
{
    // The outcome must be the same whether or not a progress window is open, so the second round
    // leaves that pointer null.
    for (bool withProgress : {true, false}) {
        // A non-zero first slot together with g_bQueuedJob stands for a job under way; OK has to
        // clear both.
        g_anCommandQueue[0] = 39;
        g_bQueuedJob = TRUE;
        m_frame->m_bPendingActive = FALSE;
        if (withProgress) {
            m_frame->m_pProgressDlg = new CProgressDlg;
            m_frame->m_pProgressDlg->Create(IDD_PROGRESS, m_frame);
            m_frame->m_pProgressDlg->Show();
        }
        CMessageDlg* dlg = OpenModeless(2, "\nThe instrument refused the step.");
        Click(dlg, IDOK);
        EXPECT_EQ(m_frame->m_pProgressDlg, nullptr);
        EXPECT_FALSE(g_bQueuedJob);
        EXPECT_EQ(g_anCommandQueue[0], 0);
        EXPECT_TRUE(m_frame->m_bPendingActive);
        std::vector<int> opened;
        // The reset dialog is found among the top-level windows. Destroy only schedules a
        // top-level window for deletion, so one from the first round may still be listed;
        // IsBeingDeleted keeps it from being counted twice. Comparing the whole vector also proves
        // that exactly one was opened.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* reset = dynamic_cast<CResetInstrDlg*>(w); reset && !reset->IsBeingDeleted()) {
                opened.push_back(reset->GetTemplateId());
                reset->Destroy();
            }
        EXPECT_EQ(opened, std::vector<int> {154}) << withProgress;
        EXPECT_TRUE(PumpPosted());
    }
}

TEST_F(MessageBox, ClosingResumesTheLinkOnlyWhenConnected)
{
    for (BOOL connected : {FALSE, TRUE}) {
        g_pInstrument->m_bConnected = connected;
        // Paused in both rounds: without a connection it must stay paused, with one the closing
        // lifts the pause, even through Cancel.
        m_frame->m_bLinkPaused = TRUE;
        CMessageDlg* dlg = OpenModeless(0, "\nDone.");
        Click(dlg, IDCANCEL);
        EXPECT_EQ(m_frame->m_bLinkPaused, connected ? FALSE : TRUE) << connected;
    }
}

TEST_F(MessageBox, PortFailureIsASingleButtonBox)
{
    bool okHidden = false;
    wxString text;
    // ShowPortOpenFailure creates the box itself and returns only after it closes, so the callback
    // is queued first and gets the box from the frame. A failed ASSERT in here leaves only the
    // lambda, not the test.
    wxTheApp->CallAfter([&] {
        CMessageDlg* d = m_frame->m_pMessageDlg;
        ASSERT_NE(d, nullptr);
        okHidden = !FindControlWindow(d, IDOK)->IsShown();
        text = d->GetControlText(IDC_MESSAGE_TEXT);
        Click(d, IDC_MESSAGE_SINGLE);
    });
    m_frame->ShowPortOpenFailure("\nCOM3 cannot be opened.");
    EXPECT_TRUE(okHidden);
    EXPECT_EQ(text, "\nCOM3 cannot be opened.");
    EXPECT_EQ(m_frame->m_pMessageDlg, nullptr);
}

TEST_F(MessageBox, AQuestionIsAnsweredYesOrNoAndItsTextKeepsClearOfTheButtons)
{
    struct Case {
        int iconKind;
        const char* ok;
        const char* cancel;
    };
    // The icon kind alone changes the labels: 2 gives Yes and No, 1 gives OK and Cancel. The
    // control ids stay the same, so No still returns IDCANCEL.
    for (Case c : {Case {2, "Yes", "No"}, Case {1, "OK", "Cancel"}}) {
        CMessageDlg dlg(m_frame);
        dlg.m_nMode = 4;
        dlg.m_nIconKind = c.iconKind;
        // Three lines, the middle one wider than the box's least text width.
        dlg.m_strText = LoadLangString(60242);
        wxRect text, ok, cancel, box, frame;
        const int result = RunModal(dlg, [&](CMessageDlg& d) {
            // Pending events run before anything is measured, so that the rectangles belong to the
            // finished layout. All are in screen coordinates and can be compared with each other.
            EXPECT_TRUE(PumpPosted());
            text = FindControlWindow(&d, IDC_MESSAGE_TEXT)->GetScreenRect();
            ok = FindControlWindow(&d, IDOK)->GetScreenRect();
            cancel = FindControlWindow(&d, IDCANCEL)->GetScreenRect();
            box = d.GetScreenRect();
            frame = m_frame->GetScreenRect();
            EXPECT_EQ(FindControl<wxButton>(&d, IDOK)->GetLabelText(), c.ok);
            EXPECT_EQ(FindControl<wxButton>(&d, IDCANCEL)->GetLabelText(), c.cancel);
            korvane::test::ExpectReadableLayout(&d);
            if (c.iconKind == 2)
                Screenshot("question-box.png");
            Click(&d, IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
        wxClientDC dc(m_frame);
        // Must match the number of lines in string 60242. With a character height of 16, the text
        // control would need at least 48 pixels.
        const int lines = 3;
        EXPECT_GE(text.height, lines * dc.GetCharHeight()) << "the text has room for its three lines";
        EXPECT_LT(text.GetBottom(), std::min(ok.y, cancel.y)) << "the text runs into the buttons";
        // Only the centre of the box has to lie within the main window: a box at 100,100 sized 400
        // by 200 is tested at 300,200.
        EXPECT_TRUE(frame.Contains(box.GetPosition() + wxSize(box.width / 2, box.height / 2)))
            << "the box opens over the main window";
    }
}
