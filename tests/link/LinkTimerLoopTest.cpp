#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/timer.h>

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

} // namespace
