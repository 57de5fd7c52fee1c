// The start-up picture over the real main window: shown centred, closed by a
// click, a key or the idle pass after its time; its close opens the
// connection dialog unless the command line named the link.
#include <gtest/gtest.h>

#include <wx/uiaction.h>

#include "AppWindowFixture.h"
#include "app/ui/CoverWnd.h"

namespace {

// Checks how the cover window appears, how it goes away and what follows its closing. The Splash
// fixture asks for the cover and keeps the connection dialog that start-up may open; its derived
// fixture names a link on the command line, and BrokenCover supplies a picture that cannot be
// loaded. The tests close the cover in different ways, watch m_pCoverWnd become null and then look
// for the shown window 293. The idle test moves m_timeCoverStart back, so it needs no real
// waiting.
constexpr int IDD_CONNECTION = 293;

class Splash : public korvane::test::AppWindowTest {
protected:
    bool WithCover() const override { return true; }
    bool KeepsStartupConnectionDialog() const override { return true; }
    CCoverWnd* Cover() { return m_app->m_pCoverWnd; }
    bool ConnectionDialogOpen() { return FindShownWindow("293") != nullptr; }
};

// With the link and serial number given here the frame has m_bSkipConnectionDialog set, so closing
// the cover must not bring up the dialog.
class SplashWithLinkOnTheCommandLine : public Splash {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", "ABC123456"};
    }
};

class BrokenCover : public korvane::test::AppWindowTest {
protected:
    bool KeepsStartupConnectionDialog() const override { return true; }
    // The picture and the message hook have to be in place before the program starts, because the
    // cover is loaded during start-up.
    void BeforeStart() override
    {
        // Rows stored top-down: refused.
        std::string dir = korvane::test::MakeTempDir("cover");
        std::string out;
        // A fatal assertion returns from this function alone, so when the script fails the hook
        // below is not installed; the script's output is printed with the failure.
        ASSERT_EQ(korvane::test::RunProgram({"/usr/bin/python3",
                                             std::string(KORVANE_TEST_SOURCE_DIR) + "/tests/app/make_bmp.py",
                                             m_dir + "/cover.bmp", dir + "/cover.rgb", "--top-down"},
                                            &out),
                  0)
            << out;
        CCoverWnd::s_messageHook = [this](const wxString& text, const wxString&) { m_messages.push_back(text); };
    }
    void TearDown() override
    {
        // The hook is static and captures this fixture. Left set, it would call into a destroyed
        // object in a later test.
        CCoverWnd::s_messageHook = nullptr;
        AppWindowTest::TearDown();
    }
    std::vector<wxString> m_messages;
};

} // namespace

TEST_F(Splash, ShowsCentredOnTheMainWindowAndAClickClosesIt)
{
    ASSERT_NE(Cover(), nullptr);
    ASSERT_TRUE(PumpPosted());
    EXPECT_TRUE(Cover()->IsShown());
    EXPECT_EQ(Cover()->GetSize(), wxSize(400, 250));
    // Decoded once when the window was made; paints draw the kept picture.
    EXPECT_TRUE(Cover()->m_hBitmap.IsEmpty());
    ASSERT_TRUE(Cover()->m_picture.IsOk());
    EXPECT_EQ(Cover()->m_picture.GetSize(), wxSize(400, 250));
    wxRect frame = m_frame->GetScreenRect();
    // Half of 400 by 250 is 200 by 125. A 1024 by 740 frame at 0,0 would put the cover at 312,245.
    EXPECT_EQ(Cover()->GetPosition(), wxPoint(frame.x + frame.width / 2 - 200, frame.y + frame.height / 2 - 125));
    EXPECT_FALSE(ConnectionDialogOpen());
    Screenshot("main-window-with-splash.png");

    // The splash holds the pointer: a click anywhere reaches it.
    wxUIActionSimulator sim;
    // This point lies outside the cover: in a frame 1024 wide the cover begins 312 pixels from the
    // left, and the click is at 60.
    sim.MouseMove(frame.x + 60, frame.y + frame.height - 80);
    sim.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return Cover() == nullptr; })) << "the click did not close the splash";
    EXPECT_TRUE(PumpUntil([&] { return ConnectionDialogOpen(); }));
    // Nothing is left for the idle close.
    m_app->m_timeCoverStart = CTime::GetCurrentTime() - CTimeSpan(60);
    // The start time is now a minute old, which would trigger the idle close, so this pass shows
    // that it copes with a null cover pointer.
    EXPECT_TRUE(PumpPosted());
}

TEST_F(Splash, AKeyClosesIt)
{
    ASSERT_NE(Cover(), nullptr);
    ASSERT_TRUE(PumpPosted());
    wxWindow* canvas = Cover()->GetChildren().GetFirst()->GetData();
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = 'A';
    key.SetEventObject(canvas);
    // Sent straight to the cover's child, so the test does not depend on keyboard focus. The
    // handler runs inside this call, which is why the pointer can be checked without pumping.
    canvas->ProcessWindowEvent(key);
    EXPECT_EQ(Cover(), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return ConnectionDialogOpen(); }));
}

TEST_F(Splash, TheIdlePassClosesItAfterMoreThanFiveWholeSeconds)
{
    ASSERT_NE(Cover(), nullptr);
    CTime now = CTime::GetCurrentTime();
    // CTime counts whole seconds and now is read once. An age of 4 may grow to 5 while events are
    // pumped and the cover must still stay; 7 is past the limit from the start.
    m_app->m_timeCoverStart = now - CTimeSpan(4);
    ASSERT_TRUE(PumpPosted()); // an idle pass ran
    ASSERT_NE(Cover(), nullptr);
    m_app->m_timeCoverStart = now - CTimeSpan(7);
    EXPECT_TRUE(PumpUntil([&] { return Cover() == nullptr; }, 20000));
    EXPECT_TRUE(PumpUntil([&] { return ConnectionDialogOpen(); }));
}

TEST_F(SplashWithLinkOnTheCommandLine, ClosingOpensNoConnectionDialog)
{
    ASSERT_NE(Cover(), nullptr);
    EXPECT_TRUE(m_frame->m_bSkipConnectionDialog);
    Cover()->Close();
    EXPECT_TRUE(PumpUntil([&] { return Cover() == nullptr; }, 20000));
    // Lets an opening that was posted by the close run first; without it the check below could
    // pass too early.
    ASSERT_TRUE(PumpPosted());
    EXPECT_FALSE(ConnectionDialogOpen());
}

TEST_F(BrokenCover, GivesNoSplashAndTheConnectionDialogOpensAtOnce)
{
    EXPECT_EQ(m_app->m_pCoverWnd, nullptr);
    // The vectors are compared whole, so a repeated, extra or reordered message fails as well.
    EXPECT_EQ(m_messages, (std::vector<wxString> {"DIB is too large", "Couldn't load DIB"}));
    EXPECT_TRUE(PumpUntil([] { return FindShownWindow("293") != nullptr; }, 20000));
}
