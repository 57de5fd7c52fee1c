// The memory-file dialog as a real window under Xvfb: the list's clicks and
// keys, the mode menu, and the close while a directory read is due.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>

#include "engine/Dispatch.h"
#include "link/LinkGlobals.h"
#include "memory/files/ui/FlashMemoryDlg.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "platform/LangStrings.h"
#include "instrument/SharedText.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "support/AssembledFrameState.h"
#include "support/Toolkit.h"

namespace {

// The frame opens the list as the program's frame does.
class ListFrame : public AssembledFrameState {
public:
    explicit ListFrame(wxWindow* parent) : m_parent(parent) { FillCommandTable(); }
    // The leading :: reaches the free function; without it the name would find this one-argument
    // member.
    void ShowFlashDirectory(const CString& directory) override { ::ShowFlashDirectory(directory, m_parent); }
    wxWindow* m_parent;
};

// Owns the frame through a unique_ptr but not the windows, which wxWidgets deletes after Destroy.
// The command queue and the instrument are globals, so SetUp sets the parts the tests rely on each
// time.
class FlashDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!korvane::test::StartToolkit())
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        ASSERT_TRUE(korvane::test::LoadEnglishPack());
        parent = new wxFrame(nullptr, wxID_ANY, "memory");
        parent->Show();
        frame = std::make_unique<ListFrame>(parent);
        for (int& entry : g_anCommandQueue)
            entry = 0;
        g_pInstrument->m_bConnected = TRUE;
        g_pInstrument->m_strCpu2Options = "None";
        g_pInstrument->m_strRamSize = "2 MB";
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after SetUp has failed, and without a display there may be
        // no application object.
        if (!wxTheApp)
            return;
        if (frame && frame->m_pFlashMemoryDlg)
            frame->m_pFlashMemoryDlg->Destroy();
        parent->Destroy();
        // Destroy on a top-level window schedules the deletion; the idle pass carries it out while
        // the frame, reset below, still exists.
        wxTheApp->ProcessIdle();
        // The hook is static and may hold a reference to a test's local variable, so it must not
        // outlive the test.
        CFlashMemoryDlg::s_trackMenu = nullptr;
        frame.reset();
        SetLanguagePack(nullptr);
    }
    CFlashMemoryDlg* Open(const char* directory)
    {
        frame->ShowFlashDirectory(directory);
        return frame->m_pFlashMemoryDlg;
    }
    static void Click(CFListBox* list, int x, int line)
    {
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        event.m_x = x;
        event.m_y = line * 16 + 8;
        event.SetEventObject(list);
        list->ProcessWindowEvent(event);
    }
    static void Key(CFListBox* list, int code)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetEventObject(list);
        list->ProcessWindowEvent(event);
    }

    wxFrame* parent = nullptr;
    std::unique_ptr<ListFrame> frame;
};

const char kThree[] = "01,990321101500,02,5000,1,0;02,990322000000,03,1024,0,0;03,990322000000,03,2048,1,0;";

} // namespace

TEST_F(FlashDlgTest, ClicksOnTheMarkAreaToggleOthersOnlySelect)
{
    CFlashMemoryDlg* dlg = Open(kThree);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->IsShown());
    // The dialog blocks its parent without running a modal loop, which is why Open returns while
    // it is still shown.
    EXPECT_FALSE(parent->IsEnabled());
    CFListBox* list = dlg->GetFileList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetItemCount(), 3u);
    struct Case {
        int x;
        int line;
        int check;
    };
    // x, line, the line's mark afterwards.
    const Case cases[] = {{4, 0, 1}, {16, 0, 0}, {3, 1, 0}, {17, 1, 0}, {16, 2, 1}, {4, 2, 0}};
    for (const Case& c : cases) {
        Click(list, c.x, c.line);
        EXPECT_EQ(dlg->m_nSelection, c.line) << "x " << c.x;
        EXPECT_EQ(dlg->m_lines[static_cast<size_t>(c.line)].check, c.check) << "x " << c.x << " line " << c.line;
    }
    // A mark enables erase and download.
    Click(list, 10, 1);
    EXPECT_TRUE(dlg->IsItemEnabled(IDC_FM_ERASE));
    EXPECT_TRUE(FindControlWindow(dlg, IDC_FM_ERASE)->IsEnabled());
    // Room for a new file: the button is there to use.
    EXPECT_TRUE(FindControlWindow(dlg, IDC_FM_NEW_FILE)->IsEnabled());
}

TEST_F(FlashDlgTest, KeysMoveToggleAndClose)
{
    CFlashMemoryDlg* dlg = Open(kThree);
    ASSERT_NE(dlg, nullptr);
    CFListBox* list = dlg->GetFileList();
    EXPECT_EQ(dlg->m_nSelection, 0);
    // Moves stop at the ends instead of wrapping: Up stays on 0, and three Downs from 0 reach 2.
    Key(list, WXK_UP);
    EXPECT_EQ(dlg->m_nSelection, 0);
    Key(list, WXK_DOWN);
    Key(list, WXK_DOWN);
    Key(list, WXK_DOWN);
    EXPECT_EQ(dlg->m_nSelection, 2);
    Key(list, WXK_SPACE);
    EXPECT_EQ(dlg->m_lines[2].check, 1);
    // Home leaves the selection where it is, on the last line.
    Key(list, WXK_HOME);
    EXPECT_EQ(dlg->m_nSelection, 2);
    Key(list, WXK_ESCAPE);
    wxTheApp->ProcessIdle();
    EXPECT_EQ(frame->m_pFlashMemoryDlg, nullptr);
    EXPECT_TRUE(parent->IsEnabled());
}

TEST_F(FlashDlgTest, ModeMenuOfFile0AOffersTheTwoModes)
{
    g_pInstrument->m_strSerialNumber = "WXXH00001";
    g_pInstrument->m_strRelease = "2.10";
    CFlashMemoryDlg* dlg = Open("0A,990321101500,02,0,0,0,00000;");
    ASSERT_NE(dlg, nullptr);
    std::vector<std::string> items;
    // Takes the place of the popup, which would wait for a user. It records the labels and returns
    // 2 as the choice, which becomes the 2 in W2F=2.
    CFlashMemoryDlg::s_trackMenu = [&items](wxMenu& menu, wxWindow*, const wxPoint&) {
        for (size_t i = 0; i < menu.GetMenuItemCount(); ++i)
            items.push_back(menu.FindItemByPosition(i)->GetItemLabelText().utf8_str().data());
        return 2;
    };
    // Queued before the press because a message box keeps the handler inside its modal loop. The
    // callback runs in that loop and answers OK; queued after the press, it would come too late.
    wxTheApp->CallAfter([] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* box = dynamic_cast<CMessageDlg*>(w); box && box->IsModal())
                box->EndModal(IDOK);
    });
    wxCommandEvent press(wxEVT_BUTTON, IDC_FM_TOGGLE);
    press.SetEventObject(FindControlWindow(dlg, IDC_FM_TOGGLE));
    dlg->ProcessWindowEvent(press);
    const CString modes = LoadLangString(62603);
    ASSERT_GE(items.size(), 2u);
    // The labels are entries 1 and 2 of a comma-separated language string, with the bare number
    // used where an entry is empty.
    EXPECT_EQ(items[0], ExtractListItem(modes, 1, ',').IsEmpty() ? "1" : ExtractListItem(modes, 1, ',').str());
    EXPECT_EQ(items[1], ExtractListItem(modes, 2, ',').IsEmpty() ? "2" : ExtractListItem(modes, 2, ',').str());
    // SetUp cleared the queue, so the first slot holds what this press queued.
    EXPECT_EQ(g_anCommandQueue[0], CMD_W2F);
    EXPECT_EQ(frame->m_astrCommandText[CMD_W2F], "W2F=2");
    ASSERT_NE(frame->m_pProgressDlg, nullptr);
    // TearDown names just the list dialog and the parent, so the progress window is closed here.
    frame->m_pProgressDlg->Close();
    wxTheApp->ProcessIdle();
}

TEST_F(FlashDlgTest, ClosingWhileAReadIsDueDropsItsAnswer)
{
    CFlashMemoryDlg* dlg = Open(kThree);
    ASSERT_NE(dlg, nullptr);
    // Called directly to avoid waiting for the timer; it leaves a directory read outstanding.
    dlg->OnRefreshTimer();
    EXPECT_TRUE(frame->m_bFileListRereadRequest);
    EXPECT_EQ(frame->m_nCurrentOperation, CMD_R80_153);
    dlg->OnClose();
    wxTheApp->ProcessIdle();
    EXPECT_EQ(frame->m_pFlashMemoryDlg, nullptr);
    // The flag outlives the dialog and makes the handler drop the directory. The handler then
    // clears it together with the request, so it covers a single answer.
    EXPECT_TRUE(frame->m_bFlashDlgClosed);
    // The answer comes: no new list.
    AnswerContext ctx;
    HandleMemoryDirectory(*frame, ctx);
    EXPECT_EQ(frame->m_pFlashMemoryDlg, nullptr);
    EXPECT_FALSE(frame->m_bFlashDlgClosed);
    EXPECT_FALSE(frame->m_bFileListRereadRequest);
}

TEST_F(FlashDlgTest, HeadingsStandOverTheColumnsTheListDraws)
{
    CFlashMemoryDlg* dlg = Open(kThree);
    ASSERT_NE(dlg, nullptr);
    // Screen positions are compared below, and they can be relied on once the window is really on
    // screen.
    ASSERT_TRUE(korvane::test::PumpUntil([dlg] { return dlg->IsShownOnScreen(); }, 20000));
    CFListBox* list = dlg->GetFileList();
    ASSERT_NE(list, nullptr);
    // One heading, control 113, leads to the sizer that holds them all.
    wxWindow* size = FindControlWindow(dlg, 113);
    ASSERT_NE(size, nullptr);
    std::vector<wxWindow*> headings;
    for (wxSizerItem* item : size->GetContainingSizer()->GetChildren())
        if (item->GetWindow())
            headings.push_back(item->GetWindow());
    ASSERT_EQ(headings.size(), 5u);
    // Text columns start 20 pixels into a line, each after the width of a
    // sample of the one before; the type heading also covers the third,
    // empty column.
    wxClientDC dc(list);
    // The widths match the drawn columns only if measured in the list's own font.
    dc.SetFont(list->GetFont());
    const char* samples[] = {"File1ww", "Mmm", "99w", "99/99/99 99:99:99w", "999.999w"};
    std::vector<int> columns;
    // In screen coordinates, to compare with GetScreenPosition; 12 + 8 makes the 20 pixels.
    int x = list->ClientToScreen(wxPoint(0, 0)).x + 12 + 8;
    for (const char* sample : samples) {
        columns.push_back(x);
        x += dc.GetTextExtent(sample).x;
    }
    // Each start is stored before its sample's width is added, so five samples leave the sixth
    // start to be added here.
    columns.push_back(x);
    // Index 2 is left out, so headings 2 to 4 are compared with columns 3 to 5.
    const size_t under[] = {0, 1, 3, 4, 5};
    for (size_t i = 0; i < headings.size(); ++i)
        EXPECT_EQ(headings[i]->GetScreenPosition().x, columns[under[i]])
            << "heading \"" << headings[i]->GetLabel() << "\" is not over its column";
}
