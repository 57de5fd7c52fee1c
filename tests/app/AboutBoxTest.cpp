// The about box through the program's own command, and its link.
#include <gtest/gtest.h>

#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "AppWindowFixture.h"
#include "app/ui/AboutDlg.h"
#include "platform/Profile.h"
#include "platform/ui/MessageDlg.h"

namespace {

class AboutBox : public korvane::test::AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        // A fatal failure in the base set-up only returns from the base, so a missing frame has to
        // end this one too.
        if (!m_frame)
            return;
        ASSERT_TRUE(PumpPosted());
    }
    void TearDown() override
    {
        // The launcher is static and may hold a lambda that refers to a test's local vector; it
        // must not outlive that test, even one an ASSERT ends early.
        CHyperLink::s_launcher = nullptr;
        AppWindowTest::TearDown();
    }
    static std::vector<CAboutDlg*> Boxes() { return AllShown<CAboutDlg>(); }
    static void AppCommand(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        // The handlers run before this returns, so the tests can look for the box on the next
        // line.
        wxTheApp->ProcessEvent(event);
    }
};

} // namespace

TEST_F(AboutBox, EachCommandOpensAnotherBox)
{
    AppCommand(ID_APP_ABOUT);
    AppCommand(ID_APP_ABOUT);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The application keeps one pointer for two boxes; the test does not depend on which it is.
    EXPECT_TRUE(m_app->m_pAboutDlg == boxes[0] || m_app->m_pAboutDlg == boxes[1]);
    CAboutDlg* box = boxes[0];
    EXPECT_EQ(box->GetTitle(), "About KORVANE");
    EXPECT_EQ(box->GetControlText(IDC_ABOUT_TITLE), "KORVANE - Ver 3.19");
    Screenshot("about-box.png");
    // Without a web address there is no site to invite to: no such line.
    EXPECT_EQ(box->m_link.GetControl(), nullptr);
    EXPECT_FALSE(FindControlWindow(box, IDC_ABOUT_LINK)->IsShown());
    // It has no parent, and still opens over the main window.
    const wxRect frame = m_frame->GetScreenRect();
    const wxRect at = box->GetScreenRect();
    // The box's centre is tested, not its corners: a 300x200 box at 100,80 needs 250,180 inside
    // the frame.
    EXPECT_TRUE(frame.Contains(at.GetPosition() + wxSize(at.width / 2, at.height / 2)))
        << at.x << "," << at.y << " " << at.width << "x" << at.height;
    EXPECT_GE(at.x, DESKTOP_MARGIN);
    // Closing either box clears the application's pointer.
    Click(boxes[0], IDOK);
    EXPECT_TRUE(PumpUntil([] { return Boxes().size() == 1; }, 20000));
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(m_app->m_pAboutDlg, nullptr);
    // The application's pointer is already null while this box is still open, so it is reached
    // through the list taken earlier.
    Click(boxes[1], IDOK);
    EXPECT_TRUE(PumpUntil([] { return Boxes().empty(); }, 20000));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(AboutBox, LinkOpensTheConfiguredAddressAsOneArgument)
{
    // Written before the box opens. A shell would split or expand the blank, the semicolon and
    // `$(x)`, so the string must arrive unchanged.
    WriteProfileString("General", ABOUT_WEB_ADDRESS_KEY, "https://example.invalid/a b;$(x)");
    std::vector<wxString> opened;
    CHyperLink::s_launcher = [&](const wxString& target) {
        opened.push_back(target);
        return 33;
    };
    AppCommand(ID_APP_ABOUT);
    ASSERT_EQ(Boxes().size(), 1u);
    CAboutDlg* box = Boxes()[0];
    CHyperLink& link = box->m_link;
    ASSERT_NE(link.GetControl(), nullptr);
    EXPECT_EQ(link.GetControl()->GetToolTipText(), "https://example.invalid/a b;$(x)");
    EXPECT_FALSE(link.GetControl()->GetFont().GetUnderlined()) << "not underlined before the mouse comes";
    EXPECT_EQ(link.GetControl()->GetForegroundColour(), wxColour(0, 0, 238));
    // Hovering underlines it; the timer's look after the mouse has gone ends that.
    wxMouseEvent move(wxEVT_MOTION);
    move.SetEventObject(link.GetControl());
    link.GetControl()->ProcessWindowEvent(move);
    EXPECT_TRUE(link.m_bHovering);
    EXPECT_TRUE(link.GetControl()->GetFont().GetUnderlined());
    // The event above did not move the real pointer, so it is now sent to the screen's corner.
    wxUIActionSimulator().MouseMove(0, 0);
    EXPECT_TRUE(PumpUntil([] { return wxGetMousePosition() == wxPoint(0, 0); }, 20000));
    ASSERT_TRUE(PumpPosted());
    // Called directly, so the result does not depend on whether the timer has already fired.
    link.CheckHover();
    EXPECT_FALSE(link.m_bHovering);
    EXPECT_FALSE(link.GetControl()->GetFont().GetUnderlined());

    link.OnClicked();
    EXPECT_EQ(opened, (std::vector<wxString> {"https://example.invalid/a b;$(x)"}));
    EXPECT_TRUE(link.m_bVisited);

    // A failed opening beeps and explains the error; the link is not visited.
    CHyperLink::s_launcher = [](const wxString&) { return 26; };
    wxString shown;
    // Queued before the click because the message box holds OnClicked until it is closed; the
    // callback runs inside that wait. If no box is up, `shown` stays empty and the text check
    // fails.
    wxTheApp->CallAfter([&] {
        if (m_frame->m_pMessageDlg) {
            shown = m_frame->m_pMessageDlg->GetControlText(IDC_MESSAGE_TEXT);
            Click(m_frame->m_pMessageDlg, IDC_MESSAGE_SINGLE);
        }
    });
    link.OnClicked();
    // The first click left this true, so the failed one must clear it.
    EXPECT_FALSE(link.m_bVisited);
    EXPECT_EQ(shown, "\nUnable to open hyperlink:\n\nA sharing violation occurred. ");
    Click(box, IDOK);
    EXPECT_TRUE(PumpPosted());
}

TEST(HyperLinkErrors, TableAndUnknownCodes)
{
    EXPECT_EQ(HyperLinkErrorText(26), CString("Unable to open hyperlink:\n\nA sharing violation occurred. "));
    // 4 has no text of its own, so the general sentence carries the number.
    EXPECT_EQ(HyperLinkErrorText(4), CString("Unable to open hyperlink:\n\nUnknown Error (4) occurred."));
    EXPECT_EQ(HyperLinkErrorText(31),
              CString("Unable to open hyperlink:\n\nThere is no application associated\nwith the given filename extension."));
}
