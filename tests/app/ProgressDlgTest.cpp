// The progress window of a queued job: stop button, Esc, the bar's drawing,
// the animation and a template that cannot be built.
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/statbmp.h>

#include "AppWindowFixture.h"
#include "platform/ui/ProgressDlg.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"

namespace {

// Puts a progress window over the main window for a queued job set up by hand and checks what
// stopping, closing and a failed build do to the queue, the frame's pointer and the parent.
// StartJob sets the state and JobEnded reads it back. The bar's text is checked on a capture of
// the screen, its fill on a bitmap painted in memory. FakeWindow yields an address that serves as
// a non-null marker and must not be dereferenced.
template <class T>
T* FakeWindow()
{
    static char storage;
    return reinterpret_cast<T*>(&storage);
}

class ProgressWindow : public korvane::test::AppWindowTest {
protected:
    // A running two-step job with its progress window over the main window.
    CProgressDlg* StartJob()
    {
        // The job state starts opposite to what JobEnded looks for, so it turns true only if the
        // job's end changed all of it. m_bPendingActive is cleared too, so that a read sequence
        // requested by the stop button can be seen.
        g_anCommandQueue[0] = 39;
        g_anCommandQueue[1] = 40;
        g_bQueuedJob = TRUE;
        g_bSendNextQueued = FALSE;
        m_frame->m_bPendingActive = FALSE;
        auto* dlg = new CProgressDlg;
        m_frame->m_pProgressDlg = dlg;
        dlg->m_strLine2 = "Writing the setup";
        dlg->Create(IDD_PROGRESS, m_frame);
        dlg->Show();
        EXPECT_TRUE(PumpPosted());
        return dlg;
    }
    bool JobEnded() const { return !g_bQueuedJob && g_anCommandQueue[0] == 0 && g_bSendNextQueued; }
};

struct BarPixels {
    int black = 0;
    int lightGrey = 0;
    int blue = 0;
};

BarPixels Count(const wxImage& image, const wxRect& area)
{
    BarPixels n;
    for (int y = area.y; y < area.GetBottom(); ++y)
        for (int x = area.x; x < area.GetRight(); ++x) {
            int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            // Colours must match exactly; blended pixels at the edges of smoothed text count as
            // none of the three.
            if (r == 0 && g == 0 && b == 0)
                ++n.black;
            else if (r == 192 && g == 192 && b == 192)
                ++n.lightGrey;
            else if (r == 0 && g == 0 && b == 255)
                ++n.blue;
        }
    return n;
}

// The bar as it is on the screen.
wxImage ScreenOf(wxWindow* window)
{
    std::string path = korvane::test::MakeTempDir("shot") + "/screen.png";
    korvane::test::RunProgram({"import", "-window", "root", path}, nullptr, 15000);
    wxImage screen;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    screen.LoadFile(path, wxBITMAP_TYPE_PNG);
    // The capture covers the whole root window, so screen coordinates serve directly as image
    // coordinates.
    return screen.GetSubImage(window->GetScreenRect());
}

} // namespace

TEST_F(ProgressWindow, OpensOverItsDisabledParentWithTheDefaultLines)
{
    CProgressDlg* dlg = StartJob();
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_FALSE(m_frame->IsEnabled());
    EXPECT_EQ(dlg->GetControlText(IDC_PROGRESS_LINE1), LoadLangStringW(60041));
    EXPECT_EQ(dlg->GetControlText(IDC_PROGRESS_LINE2), "Writing the setup");
    EXPECT_EQ(dlg->GetControlText(IDC_PROGRESS_LINE3), LoadLangStringW(60042));
    ASSERT_NE(dlg->m_wndPercentBar, nullptr);
    EXPECT_EQ(dlg->m_wndPercentBar->GetId(), IDC_PERCENT_BAR);
    wxSize size = dlg->GetSize();
    // The divisions drop the remainder. A 300 by 120 dialog gives a = 50 and the rectangle (75,
    // 50, 200, 30).
    int a = size.x / 6;
    EXPECT_EQ(dlg->m_wndPercentBar->GetRect(), wxRect(a + a / 2, size.y / 2 - 10, 4 * a, 30));
    // The link shows each step's caption and share.
    m_frame->SetProgressDlgStep("Step two", 100);
    EXPECT_EQ(dlg->GetControlText(IDC_PROGRESS_LINE2), "Step two");
    EXPECT_EQ(dlg->m_wndPercentBar->GetPos(), 100);
    Screenshot("progress-dialog.png");
}

TEST_F(ProgressWindow, EscAndTheCloseBoxOnlyBeep)
{
    CProgressDlg* dlg = StartJob();
    PressEscape(dlg);
    CloseBox(dlg);
    // Posted events are handled before the checks; a close that was merely delayed would otherwise
    // go unnoticed.
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(m_frame->m_pProgressDlg, dlg);
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_TRUE(g_bQueuedJob);
    EXPECT_EQ(g_anCommandQueue[0], 39);
}

TEST_F(ProgressWindow, StopEndsTheJobAndReadsTheConfigurationAgain)
{
    CProgressDlg* dlg = StartJob();
    Click(dlg, IDC_STOP);
    EXPECT_EQ(m_frame->m_pProgressDlg, nullptr);
    EXPECT_TRUE(JobEnded());
    EXPECT_TRUE(m_frame->m_bPendingActive);
    EXPECT_TRUE(m_frame->IsEnabled());
    EXPECT_TRUE(PumpPosted());
}

TEST_F(ProgressWindow, StopWithTheMemoryFileListOpenStartsNoReadSequence)
{
    CProgressDlg* dlg = StartJob();
    // With this pointer set, the stop leaves m_bPendingActive false, unlike in the test before. It
    // goes back to null right after the click.
    m_frame->m_pFlashMemoryDlg = FakeWindow<CFlashMemoryDlg>();
    g_bMemoryDownloadActive = TRUE;
    Click(dlg, IDC_STOP);
    m_frame->m_pFlashMemoryDlg = nullptr;
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_FALSE(m_frame->m_bPendingActive);
    EXPECT_EQ(m_frame->m_pProgressDlg, nullptr);
    // Its window's end still cancels the queue.
    EXPECT_TRUE(JobEnded());
}

TEST_F(ProgressWindow, ClosingEndsTheJob)
{
    StartJob();
    m_frame->CloseProgressDlg();
    // No events are pumped before these checks, so CloseProgressDlg must have cleared the pointer,
    // ended the job and enabled the frame by the time it returns.
    EXPECT_EQ(m_frame->m_pProgressDlg, nullptr);
    EXPECT_TRUE(JobEnded());
    EXPECT_TRUE(m_frame->IsEnabled());
}

TEST_F(ProgressWindow, BarTextTurnsLightGreyAtFifty)
{
    CProgressDlg* dlg = StartJob();
    // The capture shows whatever is on top at that place, so the dialog is raised first.
    dlg->Raise();
    CPercentBar* bar = dlg->m_wndPercentBar;
    wxSize size = bar->GetClientSize();
    // The text's band: centred, from y 6 on.
    wxRect text(size.x / 2 - 30, 6, 60, 18);

    dlg->SetProgress(49);
    BarPixels at49;
    // The new value may reach the screen later than SetProgress returns, so captures are repeated
    // until the text shows. The last one stays in at49 for the next check.
    EXPECT_TRUE(PumpUntil([&] { return (at49 = Count(ScreenOf(bar), text)).black > 0; }, 20000));
    EXPECT_EQ(at49.lightGrey, 0);

    dlg->SetProgress(50);
    BarPixels at50;
    EXPECT_TRUE(PumpUntil([&] { return (at50 = Count(ScreenOf(bar), text)).lightGrey > 0; }, 20000));
    EXPECT_EQ(at50.black, 0);
    Screenshot("progress-dialog-50.png");
}

TEST_F(ProgressWindow, BarFillFollowsTheValue)
{
    const wxSize size(200, 30);
    auto paint = [&](int value) {
        wxBitmap bitmap(size);
        {
            // The inner block ends the DC before the conversion, since a bitmap should not be read
            // while still selected into a wxMemoryDC.
            wxMemoryDC dc(bitmap);
            PaintPercentBar(dc, size, value);
        }
        return bitmap.ConvertToImage();
    };
    auto isBlue = [](const wxImage& image, int x, int y) {
        return image.GetRed(x, y) == 0 && image.GetGreen(x, y) == 0 && image.GetBlue(x, y) == 255;
    };
    wxImage zero = paint(0);
    EXPECT_EQ(Count(zero, wxRect(0, 0, 200, 30)).blue, 0);
    // Even 1 % fills the one-pixel-wide rectangle (5, 5, 6, cy - 5).
    wxImage one = paint(1);
    EXPECT_TRUE(isBlue(one, 5, 20));
    EXPECT_FALSE(isBlue(one, 6, 20));
    // Above 100 draws as 100: filled to (cx - 5).
    wxImage over = paint(150);
    EXPECT_TRUE(isBlue(over, 193, 20));
    // Equal blue counts for 150 and 100 show that the whole fill is capped, where the single pixel
    // above would not.
    EXPECT_EQ(Count(over, wxRect(0, 0, 200, 30)).blue, Count(paint(100), wxRect(0, 0, 200, 30)).blue);
    // A sunken well: dark grey top inner edge, white bottom inner edge.
    EXPECT_EQ(zero.GetRed(50, 4), 96);
    EXPECT_EQ(zero.GetRed(50, 25), 255);
}

TEST_F(ProgressWindow, AnimationRunsThroughFourIcons)
{
    CProgressDlg* dlg = StartJob();
    auto* icon = FindControl<wxStaticBitmap>(dlg, IDC_ANIMATION);
    ASSERT_NE(icon, nullptr);
    // The frame number is checked before each step, giving 0, 1, 2, 3, and is back at 0 after the
    // fourth. The loop pumps no events itself.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dlg->m_nAnimFrame, i);
        dlg->StepAnimation();
        EXPECT_TRUE(icon->GetBitmap().IsOk());
    }
    EXPECT_EQ(dlg->m_nAnimFrame, 0);
}

TEST_F(ProgressWindow, ATemplateThatCannotBeBuiltLeavesNoPointerAndEndsTheJob)
{
    g_anCommandQueue[0] = 39;
    g_bQueuedJob = TRUE;
    g_bSendNextQueued = FALSE;
    auto* dlg = new CProgressDlg;
    // The frame gets the pointer before Create, as in StartJob, so the failed build has something
    // to clear.
    m_frame->m_pProgressDlg = dlg;
    EXPECT_FALSE(dlg->Create(9999, m_frame));
    EXPECT_FALSE(dlg->Show());
    EXPECT_EQ(m_frame->m_pProgressDlg, nullptr);
    EXPECT_TRUE(JobEnded());
    EXPECT_TRUE(m_frame->IsEnabled());
    // The object goes by itself.
    EXPECT_TRUE(PumpPosted());
}
