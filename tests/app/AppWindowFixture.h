#pragma once
// Starts the whole program in the test process (language pack, main window,
// live readings child) from a private program folder, and runs its events
// while a test waits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include "app/ui/MainFrame.h"
#include "app/ui/ZenthaApp.h"
#include "link/LinkGlobals.h"
#include "link/ui/ConnectionDlg.h"
#include "memory/files/FlashMemoryModel.h"
#include "state/Instrument.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"
#include "support/TestEnv.h"
#include "support/Toolkit.h"

namespace korvane::test {

class AppWindowTest : public ::testing::Test {
protected:
    // Whether the program folder holds the start-up picture.
    virtual bool WithCover() const { return false; }
    // Whether the connection dialog the program opens at start-up stays open
    // (it disables the main window); the other tests start without it.
    virtual bool KeepsStartupConnectionDialog() const { return false; }
    // Command line after the program name.
    virtual std::vector<std::string> CommandLine() const { return {}; }

    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        m_dir = MakeTempDir("prog");
        namespace fs = std::filesystem;
        const std::string bin = KORVANE_TEST_BIN_DIR;
        fs::copy_file(bin + "/English.xrs", m_dir + "/English.xrs");
        fs::copy_file(bin + "/language.ini", m_dir + "/language.ini");
        if (WithCover())
            fs::copy_file(bin + "/cover.bmp", m_dir + "/cover.bmp");
        setenv("KORVANE_PROGRAM_DIR", m_dir.c_str(), 1);
        // No test may reach a real serial device.
        for (int n = 1; n <= 8; ++n)
            WriteProfileString("COM PORTS", FormatC("COM%d", n), "/nonexistent/korvane-tty");
        BeforeStart();

        m_app = new CZenthaApp;
        wxApp::SetInstance(m_app);
        m_args = {"test_app"};
        for (const std::string& a : CommandLine())
            m_args.push_back(a);
        for (std::string& a : m_args)
            m_argv.push_back(a.data());
        m_argv.push_back(nullptr);
        m_argc = static_cast<int>(m_args.size());
        ASSERT_TRUE(wxEntryStart(m_argc, m_argv.data()));
        m_started = true;
        KeepEnglishPackRead();
        ASSERT_TRUE(m_app->OnInit());
        // The program logs toolkit assertions; here they fail the test.
        wxSetAssertHandler(FailOnToolkitAssert);
        m_frame = GetMainWindow();
        ASSERT_NE(m_frame, nullptr);
        // The tests drive the link state themselves.
        m_frame->GetLinkTimer().Stop();
        if (!KeepsStartupConnectionDialog() && m_frame->m_pConnectionDlg)
            EnableParentAndDestroy(m_frame->m_pConnectionDlg);
    }

    void TearDown() override
    {
        if (!m_started)
            return;
        if (GetMainWindow())
            GetMainWindow()->Close(true);
        EXPECT_TRUE(PumpPosted());
        m_app->OnExit();
        korvane::test::EndToolkit();
    }

    virtual void BeforeStart() {}

    static void FailOnToolkitAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                                    const wxString& msg)
    {
        // Command ids above 32766 are the packs' own (see AllowWindowsCommandIds).
        if (msg == "invalid itemid value")
            return;
        ADD_FAILURE_AT(static_cast<const char*>(file.utf8_str()), line)
            << "toolkit assertion in " << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
    }

    // The shared helpers, under the names the window tests use; the program
    // gets three seconds unless a test says otherwise.
    static void Pump(int ms = 0) { korvane::test::Pump(ms); }
    static bool PumpUntil(const std::function<bool()>& done, int ms = 3000) { return korvane::test::PumpUntil(done, ms); }
    static bool PumpPosted(int ms = 20000) { return korvane::test::PumpPosted(ms); }
    static void Click(wxWindow* dlg, int id) { korvane::test::Click(dlg, id); }
    // Clicks into the field with the mouse until it has the focus.
    static ::testing::AssertionResult ClickIntoField(wxWindow* edit)
    {
        wxUIActionSimulator sim;
        const bool focused = PumpUntil(
            [&] {
                if (wxWindow::FindFocus() == edit)
                    return true;
                const wxRect field = edit->GetScreenRect();
                sim.MouseMove(field.x + field.width / 2, field.y + field.height / 2);
                sim.MouseClick();
                return false;
            },
            20000);
        PumpPosted();
        if (!focused)
            return ::testing::AssertionFailure() << "field " << edit->GetId() << " never took the focus";
        return ::testing::AssertionSuccess();
    }
    // Clicks into the field until it has the focus, selects its text with
    // the keyboard and types over it with real key events. What leaving the
    // last field does (its check may rewrite linked fields) is done before
    // the keys come.
    static ::testing::AssertionResult TypeIntoField(wxTextCtrl* edit, const std::string& text)
    {
        if (::testing::AssertionResult focused = ClickIntoField(edit); !focused)
            return focused;
        wxUIActionSimulator sim;
        korvane::test::Drain(10, true);
        PumpPosted();
        sim.KeyDown(WXK_END);
        sim.KeyUp(WXK_END);
        sim.Char(WXK_HOME, wxMOD_SHIFT);
        PumpPosted();
        sim.Text(text.c_str());
        if (!PumpUntil([&] { return edit->GetValue() == wxString(text); }, 20000))
            return ::testing::AssertionFailure() << "field " << edit->GetId() << " shows \""
                                                 << edit->GetValue().utf8_str() << "\" after typing " << text;
        return ::testing::AssertionSuccess();
    }
    template <class T>
    static T* FindShown() { return korvane::test::FindShown<T>(); }
    template <class T>
    static std::vector<T*> AllShown() { return korvane::test::AllShown<T>(); }
    template <class T>
    static T* FindModal() { return korvane::test::FindModal<T>(); }

    // No identification read, job or read sequence under way.
    bool LinkIdle() const { return !g_bIdentityReadChain && !g_bQueuedJob && !m_frame->m_bPendingActive; }
    // The link idle and the main window taking input: connected and ready,
    // as a user sees it.
    bool Settled() const { return LinkIdle() && m_frame->IsEnabled(); }

    // Pumps until done() holds; whenever the link is idle meanwhile, clears
    // the file list's marks and runs its refresh tick, so that the directory
    // is read again.
    bool RereadDirectoryUntil(CFlashMemoryModel* list, const std::function<bool()>& done, int ms) const
    {
        return PumpUntil(
            [&] {
                if (done())
                    return true;
                if (!m_frame->m_bFileListRereadRequest && m_frame->m_nCurrentOperation == -1) {
                    for (auto& line : list->m_lines)
                        line.check = 0;
                    list->OnRefreshTimer();
                }
                return false;
            },
            ms);
    }

    // The shown top-level window of that name, or nullptr.
    static wxTopLevelWindow* FindShownWindow(const wxString& name)
    {
        for (wxWindow* w : wxTopLevelWindows)
            if (w->GetName() == name && w->IsShown() && !w->IsBeingDeleted())
                return static_cast<wxTopLevelWindow*>(w);
        return nullptr;
    }

    static void PressEscape(wxWindow* dlg)
    {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = WXK_ESCAPE;
        event.SetEventObject(dlg);
        dlg->ProcessWindowEvent(event);
    }

    static void CloseBox(wxWindow* dlg)
    {
        wxCloseEvent event(wxEVT_CLOSE_WINDOW, dlg->GetId());
        event.SetCanVeto(true);
        event.SetEventObject(dlg);
        dlg->ProcessWindowEvent(event);
    }

    static void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(GetMainWindow());
        GetMainWindow()->ProcessWindowEvent(event);
    }

    static std::string ScreenshotPath(const std::string& name)
    {
        std::string dir = std::string(KORVANE_TEST_BIN_DIR) + "/../screenshots";
        std::filesystem::create_directories(dir);
        return dir + "/" + name;
    }

    static void Screenshot(const std::string& name)
    {
        EXPECT_TRUE(PumpPosted());
        RunProgram({"import", "-window", "root", ScreenshotPath(name)}, nullptr, 15000);
    }

    std::string m_dir;
    CZenthaApp* m_app = nullptr;
    CMainFrame* m_frame = nullptr;
    bool m_started = false;
    std::vector<std::string> m_args;
    std::vector<char*> m_argv;
    int m_argc = 0;
};

// Answers the next modal dialog with the result once it shows.
class ModalAnswer : public wxTimer {
public:
    explicit ModalAnswer(int result) : m_result(result) { Start(20); }
    void Notify() override
    {
        if (auto* dlg = FindModal<wxDialog>()) {
            dlg->EndModal(m_result);
            Stop();
            m_answered = true;
        }
    }
    bool m_answered = false;

private:
    int m_result;
};

// Ends every modal T with the result while it runs, looking every ms
// milliseconds; counts the answers. A timer, not a self-posting call: that
// one would keep the pending-event queue from ever emptying and starve the
// link.
template <class T>
class EveryModalAnswer : public wxTimer {
public:
    EveryModalAnswer(int result, int ms) : m_result(result) { Start(ms); }
    ~EveryModalAnswer() override { Stop(); }
    void Notify() override
    {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* box = dynamic_cast<T*>(w); box && box->IsModal()) {
                ++answered;
                box->EndModal(m_result);
            }
    }
    int answered = 0;

private:
    int m_result;
};

// Clicks OK in the main window's message box whenever it runs modal, every
// 100 ms while it runs; counts the clicks.
class QuestionConfirmer : public wxTimer {
public:
    explicit QuestionConfirmer(CMainFrame* frame) : m_frame(frame) { Start(100); }
    ~QuestionConfirmer() override { Stop(); }
    void Notify() override
    {
        if (m_frame->m_pMessageDlg && m_frame->m_pMessageDlg->IsModal()) {
            ++clicked;
            Click(m_frame->m_pMessageDlg, IDOK);
        }
    }
    int clicked = 0;

private:
    CMainFrame* m_frame;
};

} // namespace korvane::test
