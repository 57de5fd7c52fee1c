// The program's file dialog on the toolkit's real chooser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/toplevel.h>

#include "platform/LangStrings.h"
#include "platform/ui/LangFileDialog.h"
#include "platform/ui/LanguagePack.h"
#include "support/TestEnv.h"
#include "support/Toolkit.h"

namespace {

// Gives its tests a shown owner window, the English pack and a temporary folder. A FAIL in SetUp
// skips the test body, but TearDown still runs.
class LangFileDialogTest : public korvane::test::ToolkitSuite {
protected:
    void SetUp() override
    {
        if (!Running())
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        ASSERT_TRUE(korvane::test::LoadEnglishPack());
        parent = new wxFrame(nullptr, wxID_ANY, "owner");
        parent->Show();
        dir = korvane::test::MakeTempDir("files");
    }
    void TearDown() override
    {
        // The driver is a static and the tests' lambdas capture locals by reference, so it is
        // cleared before the display check and cannot outlive its test.
        CLangFileDialog::s_testDriver = nullptr;
        if (!Running())
            return;
        // Destroy() only queues a top-level window for deletion; the Pump below carries it out
        // before the pack is dropped.
        parent->Destroy();
        // The choosers' queued folder loading runs here, not in the next test.
        korvane::test::Pump();
        SetLanguagePack(nullptr);
    }

    wxFrame* parent = nullptr;
    std::string dir;
};

} // namespace

TEST(FileDialogFilter, FrameworkFormToToolkitWildcard)
{
    // Description and pattern pairs keep their bars; only the closing "||" goes. A single closing
    // bar goes as well, and an empty filter stays empty.
    EXPECT_EQ(FilterToWildcard("Templates (*.tbs)|*.tbs|All files (*.*)|*.*||"),
              "Templates (*.tbs)|*.tbs|All files (*.*)|*.*");
    EXPECT_EQ(FilterToWildcard("Data|*.dat|"), "Data|*.dat");
    EXPECT_EQ(FilterToWildcard(""), "");
}

TEST_F(LangFileDialogTest, SaveDialogShowsCaptionAndFileText)
{
    struct Case {
        const char* name;
        const char* fileText;
        const char* shown;
    };
    // The initial path supplies the name while m_strFileText is empty; otherwise the file text
    // replaces it.
    for (Case c : {Case {"initial name", "", "Tb_Templ.tbs"}, Case {"file text wins", "Other.tbs", "Other.tbs"}}) {
        CLangFileDialog dlg(FALSE, nullptr, (dir + "/Tb_Templ.tbs").c_str(), OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                            "Templates (*.tbs)|*.tbs||", parent);
        dlg.m_strFileText = c.fileText;
        wxString title, name;
        bool isFileChooser = false;
        // DoModal hands the chooser to this driver and returns its answer, so no user is needed.
        // What the chooser shows is copied out here and checked afterwards.
        CLangFileDialog::s_testDriver = [&](wxWindow* chooser) {
            title = static_cast<wxTopLevelWindow*>(chooser)->GetTitle();
            if (auto* files = dynamic_cast<wxFileDialog*>(chooser)) {
                isFileChooser = true;
                name = files->GetFilename();
            }
            return IDCANCEL;
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.name;
        EXPECT_TRUE(isFileChooser);
        EXPECT_EQ(title, LoadLangStringW(60175)) << c.name;
        EXPECT_EQ(name, c.shown) << c.name;
    }
}

TEST_F(LangFileDialogTest, ChosenPathReturnedOnOk)
{
    // The "tbs" argument is the default extension: "Summer" is chosen without one and comes back
    // as "Summer.tbs".
    CLangFileDialog dlg(FALSE, "tbs", (dir + "/Tb_Templ.tbs").c_str(), OFN_PATHMUSTEXIST, "All|*.*||", parent);
    CLangFileDialog::s_testDriver = [&](wxWindow* chooser) {
        static_cast<wxFileDialog*>(chooser)->SetPath(wxString::FromUTF8(dir + "/Summer"));
        return IDOK;
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::string(dlg.GetPathName().c_str()), dir + "/Summer.tbs");
}

TEST_F(LangFileDialogTest, FolderModeChoosesAFolder)
{
    // In folder mode the path argument is a folder, and the toolkit's directory chooser must
    // appear instead of the file chooser.
    CLangFileDialog dlg(TRUE, nullptr, dir.c_str(), 0, "", parent);
    dlg.m_bFolderMode = TRUE;
    bool isFolderChooser = false;
    wxString title;
    CLangFileDialog::s_testDriver = [&](wxWindow* chooser) {
        isFolderChooser = dynamic_cast<wxDirDialog*>(chooser) != nullptr;
        title = static_cast<wxTopLevelWindow*>(chooser)->GetTitle();
        return IDCANCEL;
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(isFolderChooser);
    EXPECT_EQ(title, LoadLangStringW(60175));
    // A cancelled dialog hands back no path, though it was opened with one.
    EXPECT_TRUE(dlg.GetPathName().IsEmpty());
}
