#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "LinkTestFrame.h"
#include "link/ui/LinkTimerWx.h"
#include "support/Toolkit.h"

namespace {

class LinkTimerLoop : public korvane::test::ToolkitSuite {
protected:
    void SetUp() override
    {
        if (!Running())
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
    }
};

// The link timer asks for no idle pass after each of its ticks; with nothing
// else happening on the screen the main loop must still run idle processing
// (update-UI handlers follow the link's state through it).
TEST_F(LinkTimerLoop, IdleProcessingGoesOnWhileOnlyTheLinkTicks)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "link timer loop");
    frame->Show();
    ASSERT_TRUE(korvane::test::PumpUntil([frame] { return frame->IsShownOnScreen(); }, 20000));
    korvane::test::Pump(0);

    wxGUIEventLoop loop;
    int idlePasses = 0;
    frame->Bind(wxEVT_IDLE, [&](wxIdleEvent& event) {
        event.Skip();
        if (++idlePasses >= 20 && loop.IsRunning())
            loop.Exit();
    });
    // Only a failure ends the loop this way.
    wxTimer failSafe;
    failSafe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (loop.IsRunning())
            loop.Exit();
    });
    failSafe.StartOnce(30000);

    CLinkTimer link;
    ASSERT_TRUE(link.StartTicks());
    EXPECT_TRUE(link.IsRunning());
    idlePasses = 0;
    loop.Run();
    link.Stop();
    failSafe.Stop();
    EXPECT_FALSE(link.IsRunning());
    EXPECT_GE(idlePasses, 20);

    frame->Destroy();
    korvane::test::Pump(0);
}

// A tick can end with the timer gone: the link-lost notice (or a box, a
// modal loop) closed the window that owns it. The tick's end must not read
// the timer again (the sanitizer build reports any such read).
TEST_F(LinkTimerLoop, TimerDestroyedInsideItsTickIsNotReadAgain)
{
    class Frame : public korvane::test::LinkTestFrame {
    public:
        void ShowLinkLostNotice() override
        {
            LinkTestFrame::ShowLinkLostNotice();
            delete timer;
            timer = nullptr;
        }
        CLinkTimer* timer = nullptr;
    };
    korvane::test::WriteFileBytes(korvane::test::ProfilePath(), "");
    Frame frame;
    frame.m_bLinkPaused = FALSE;
    frame.m_bSerialLink = TRUE;
    frame.m_nUserRetry = 1;
    // The answer time-out runs out at the first tick, and with it the retries.
    g_nLinkState = LINK_RECEIVE;
    g_nReceiveTicks = 100000;
    g_bAwaitingQueuedAnswer = FALSE;
    g_bSearchLinkParams = FALSE;

    frame.timer = new CLinkTimer;
    ASSERT_TRUE(frame.timer->StartTicks());
    EXPECT_TRUE(korvane::test::PumpUntil([&] { return frame.linkLostNotices > 0; }, 20000));
    EXPECT_EQ(frame.timer, nullptr);
    korvane::test::Pump(50);
    EXPECT_EQ(frame.linkLostNotices, 1);
    delete frame.timer;
    g_nLinkState = LINK_PREPARE;
    g_nReceiveTicks = 0;
}

} // namespace
