// The whole start-up in this process: frame, document and live-readings child.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include <wx/app.h>
#include <wx/docview.h>

#include "app/ui/MainFrame.h"
#include "support/Toolkit.h"
#include "app/ui/ZenthaApp.h"
#include "state/Instrument.h"
#include "liveview/ui/Slide.h"
#include "platform/Profile.h"
#include "support/TestEnv.h"

TEST(Startup, FrameTitledKorvaneWithTheLiveReadingsChildMaximised)
{
    if (!std::getenv("DISPLAY"))
        FAIL() << "needs an X display (the suite runs under xvfb-run)";
    auto* app = new CZenthaApp;
    wxApp::SetInstance(app);
    int argc = 1;
    char arg0[] = "korvane32";
    char* argv[] = {arg0, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv));
    ASSERT_TRUE(app->OnInit());

    CMainFrame* frame = GetMainWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitle(), "KORVANE");
    EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 5);
    EXPECT_EQ(frame->GetSize(), wxSize(1024, 740));
    ASSERT_NE(frame->GetMenuBar(), nullptr);

    wxDocManager* docs = app->GetDocManager();
    ASSERT_EQ(docs->GetDocuments().GetCount(), 1u);
    wxDocument* doc = docs->GetCurrentDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->GetFilename().EndsWith("slide000.dmb"));
    wxView* view = doc->GetFirstView();
    ASSERT_NE(wxDynamicCast(view, CSlide), nullptr);
    auto* child = wxDynamicCast(view->GetFrame(), wxMDIChildFrame);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->IsMaximized());
    EXPECT_FALSE(child->HasFlag(wxSYSTEM_MENU));
    EXPECT_FALSE(child->HasFlag(wxMAXIMIZE_BOX));

    // Start-up leaves the record selected from the settings and the unused key written.
    ASSERT_NE(g_pInstrument, nullptr);
    EXPECT_EQ(GetProfileString("GENERAL", "LastInstr", "<none>"), "");

    // File > Open makes a further document each time, each in its own window
    // (the name is only a title: an open document on it is no reason to stop).
    for (int i = 0; i < 2; ++i) {
        wxCommandEvent open(wxEVT_MENU, ID_FILE_OPEN);
        frame->GetEventHandler()->ProcessEvent(open);
    }
    ASSERT_EQ(docs->GetDocuments().GetCount(), 3u);
    std::set<wxWindow*> windows;
    for (wxObject* object : docs->GetDocuments()) {
        auto* d = static_cast<wxDocument*>(object);
        ASSERT_NE(d->GetFirstView(), nullptr);
        EXPECT_NE(wxDynamicCast(d->GetFirstView()->GetFrame(), wxMDIChildFrame), nullptr);
        windows.insert(d->GetFirstView()->GetFrame());
    }
    EXPECT_EQ(windows.size(), 3u);

    frame->Close(true);
    app->ProcessPendingEvents();
    app->OnExit();
    korvane::test::EndToolkit();
}
