// Language libraries: choosing, loading and the language menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <wx/app.h>
#include <wx/docview.h>

#include "app/ui/MainFrame.h"
#include "support/Toolkit.h"
#include "app/ui/ZenthaApp.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;
using korvane::test::ReadFileBytes;
using korvane::test::WriteFileBytes;

namespace {

// Each test gets its own program folder with the packs and language.ini it needs, and calls the
// application's language methods directly. No event loop is running.
class LanguageLibraries : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        m_dir = korvane::test::MakeTempDir("prog");
        // Set before the application object exists, so that no path is taken from the real program
        // folder.
        setenv("KORVANE_PROGRAM_DIR", m_dir.c_str(), 1);
        m_app = new CZenthaApp;
        // wxEntryStart uses the instance registered here. It does not call OnInit, so no language
        // is loaded until the test asks for one.
        wxApp::SetInstance(m_app);
        // Static because wxWidgets keeps the argument pointers after this function has returned.
        static int argc = 1;
        static char arg0[] = "test_app";
        static char* argv[] = {arg0, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv));
        // Collects critical errors as "caption|text" instead of showing a box that would wait for
        // a user. The hook captures this fixture, so it has to be cleared before the fixture goes.
        CZenthaApp::s_criticalErrorHook = [this](const wxString& text, const wxString& caption) {
            m_errors.push_back(caption + "|" + text);
        };
    }
    // Also runs when SetUp failed early, hence the null checks. The order matters: Destroy only
    // schedules the frame's deletion, handling the pending events carries it out, and the document
    // manager the frame was built with is deleted after that, before the toolkit ends.
    void TearDown() override
    {
        CZenthaApp::s_criticalErrorHook = nullptr;
        if (m_frame)
            m_frame->Destroy();
        if (m_app) {
            m_app->ProcessPendingEvents();
            SetLanguagePack(nullptr);
            delete m_manager;
            korvane::test::EndToolkit();
        }
    }
    // Every pack is a copy of the English one under another name, so tests can tell packs apart by
    // file name but not by their texts.
    void Pack(const std::string& name)
    {
        fs::copy_file(std::string(KORVANE_TEST_BIN_DIR) + "/English.xrs", m_dir + "/" + name + ".xrs",
                      fs::copy_options::overwrite_existing);
    }
    void LanguageIni(const std::string& text) { WriteFileBytes(m_dir + "/language.ini", text); }
    // The file name without its folder, or an empty string when no pack is loaded.
    CString LoadedName() const
    {
        CLanguagePack* pack = GetLanguagePack();
        return pack ? CString(fs::path(pack->GetPath().ToStdString()).filename().string()) : CString();
    }
    CMainFrame* MakeFrame()
    {
        m_manager = new wxDocManager;
        m_frame = new CMainFrame(m_manager, "KORVANE", wxDefaultPosition, wxSize(642, 480));
        return m_frame;
    }

    std::string m_dir;
    CZenthaApp* m_app = nullptr;
    wxDocManager* m_manager = nullptr;
    CMainFrame* m_frame = nullptr;
    std::vector<wxString> m_errors;
};

} // namespace

TEST_F(LanguageLibraries, MissingPackEndsWithNotFound)
{
    // LoadLanguage counts from 0 and the ini entries from 1, so 0 asks for DLL_File1. The entry
    // has no extension; ".xrs" is added to it.
    LanguageIni("[DLL_DSP]\r\nDLL_File1=Missing\r\n");
    EXPECT_FALSE(m_app->LoadLanguage(0));
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0], "Critical Error|Language Library Missing.xrs not found.");
}

TEST_F(LanguageLibraries, NoLanguageIniNamesTheEmptyPack)
{
    // Without the ini file the pack's name is empty, which leaves just the extension in the
    // message.
    EXPECT_FALSE(m_app->LoadLanguage(0));
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0], "Critical Error|Language Library .xrs not found.");
}

TEST_F(LanguageLibraries, UnreadablePackReportsTheLoadFailure)
{
    LanguageIni("[DLL_DSP]\r\nDLL_File1=Broken\r\n");
    // The file exists, so the search succeeds and the failure comes from loading it, with a
    // different message.
    WriteFileBytes(m_dir + "/Broken.xrs", "not a zip");
    EXPECT_FALSE(m_app->LoadLanguage(0));
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0], "Critical Error|Language Library Loading - Broken.xrs - failed! \nCode returned is 0");
}

TEST_F(LanguageLibraries, NumberPastTheEndLoadsTheLastPackAndKeepsTheNumber)
{
    Pack("First");
    Pack("Second");
    LanguageIni("[DLL_DSP]\r\nDLL_File1=First\r\nDLL_File2=Second\r\n[GENERAL]\r\nLanguage1=One\r\nLanguage2=Two\r\n");
    // Two packs have the numbers 0 and 1, so 5 is past the end and the last one is loaded. The
    // number asked for is still stored: as 5 in the program's settings and, counted from 1, as 6
    // in language.ini.
    ASSERT_TRUE(m_app->LoadLanguage(5));
    EXPECT_EQ(LoadedName(), "Second.xrs");
    EXPECT_EQ(GetProfileInt("GENERAL", "LastLanguage", -1), 5);
    EXPECT_EQ(GetPrivateProfileInt("GENERAL", "LastLanguage", -1, (m_dir + "/language.ini").c_str()), 6);
}

TEST_F(LanguageLibraries, MissingFirstPackFallsBackToTheNextAndStoresTheRequest)
{
    Pack("Second");
    LanguageIni("[DLL_DSP]\r\nDLL_File1=First\r\nDLL_File2=Second\r\n");
    // The first pack is listed but has no file, so the next one is loaded. The stored number stays
    // 0, the one asked for, not the 1 of the pack in use.
    ASSERT_TRUE(m_app->LoadLanguage(0));
    EXPECT_EQ(LoadedName(), "Second.xrs");
    EXPECT_EQ(GetProfileInt("GENERAL", "LastLanguage", -1), 0);
}

TEST_F(LanguageLibraries, MenuOfElevenLanguagesNumbersTheFirstTen)
{
    std::string ini = "[DLL_DSP]\r\n";
    for (int k = 1; k <= 11; ++k) {
        Pack("L" + std::to_string(k));
        ini += "DLL_File" + std::to_string(k) + "=L" + std::to_string(k) + "\r\n";
    }
    ini += "[GENERAL]\r\n";
    for (int k = 1; k <= 11; ++k)
        ini += "Language" + std::to_string(k) + "=Lang " + std::to_string(k) + "\r\n";
    LanguageIni(ini);
    ASSERT_TRUE(m_app->LoadLanguage(0));
    CMainFrame* frame = MakeFrame();
    // Needs both steps above: the frame supplies the menu bar, the loaded pack the submenu's
    // title.
    m_app->BuildLanguageMenu();

    wxMenu* first = frame->GetMenuBar()->GetMenu(0);
    size_t n = first->GetMenuItemCount();
    // n is unsigned, so n - 3 would wrap round to a huge position in a shorter menu.
    ASSERT_GE(n, 3u);
    // The first submenu ends: language submenu, separator, last item.
    wxMenuItem* popup = first->FindItemByPosition(n - 3);
    ASSERT_NE(popup->GetSubMenu(), nullptr);
    EXPECT_TRUE(first->FindItemByPosition(n - 2)->IsSeparator());
    EXPECT_EQ(popup->GetItemLabelText(), wxStripMenuCodes(GetLanguagePack()->LoadStringW(60129)));
    wxMenu* langs = popup->GetSubMenu();
    ASSERT_EQ(langs->GetMenuItemCount(), 11u);
    for (int k = 1; k <= 11; ++k) {
        wxMenuItem* item = langs->FindItemByPosition(static_cast<size_t>(k - 1));
        // Ids follow the language's number: the first has 32810, the tenth 32819 with Ctrl+0, and
        // the eleventh 32820 with no shortcut, as the digits are used up.
        EXPECT_EQ(item->GetId(), 32810 + k - 1);
        wxString expected = wxString::Format("Lang %d", k);
        if (k <= 9)
            expected += wxString::Format("\tCtrl+%d", k);
        else if (k == 10)
            expected += "\tCtrl+0";
        EXPECT_EQ(item->GetItemLabel(), expected) << k;
    }
    // The fixed commands are in place: 32840 at position 1, 32804 before a separator.
    EXPECT_EQ(first->FindItemByPosition(1)->GetId(), 32840);
    EXPECT_NE(first->FindItem(32804), nullptr);
}

TEST_F(LanguageLibraries, MissingLibraryGetsNoItemButUsesItsNumber)
{
    Pack("A");
    Pack("C");
    // B is listed here but no pack of that name was made.
    LanguageIni("[DLL_DSP]\r\nDLL_File1=A\r\nDLL_File2=B\r\nDLL_File3=C\r\n"
                "[GENERAL]\r\nLanguage1=Alpha\r\nLanguage2=Beta\r\nLanguage3=Gamma\r\n");
    ASSERT_TRUE(m_app->LoadLanguage(0));
    CMainFrame* frame = MakeFrame();
    m_app->BuildLanguageMenu();
    wxMenu* langs = m_app->m_pLanguageMenu;
    ASSERT_NE(langs, nullptr);
    ASSERT_EQ(langs->GetMenuItemCount(), 2u);
    EXPECT_EQ(langs->FindItemByPosition(0)->GetItemLabel(), "Alpha\tCtrl+1");
    // Gamma is second in the menu but third in the ini file, and its id and shortcut follow the
    // latter: 32810 + 2 = 32812 and Ctrl+3. Numbering by menu position would select the missing B.
    EXPECT_EQ(langs->FindItemByPosition(1)->GetId(), 32812);
    EXPECT_EQ(langs->FindItemByPosition(1)->GetItemLabel(), "Gamma\tCtrl+3");
    (void)frame;
}
