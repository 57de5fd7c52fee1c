// The check list on a real window: columns, keys, clicks, the locked state,
// and Enter/Esc kept from the dialog.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>

#include "RamTestSupport.h"
#include "memory/ui/TestListBox.h"
#include "platform/ui/PackDialog.h"
#include "support/Toolkit.h"

using namespace ramtest;

namespace {

// A bare dialog on the sampled-variables template, to host the list.
class HostDialog : public CPackDialog {
public:
    int nOk = 0;
    int nCancel = 0;

protected:
    void OnOK() override { ++nOk; }
    void OnCancel() override { ++nCancel; }
};

class CheckList : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!korvane::test::StartToolkit())
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        ASSERT_TRUE(korvane::test::LoadEnglishPack());
        dlg = new HostDialog;
        ASSERT_TRUE(dlg->CreateFromTemplate(1571, nullptr));
        list = CTestListBox::AttachToTemplate(dlg, 1060, true);
        ASSERT_NE(list, nullptr);
        dlg->Show();
        // Columns of four items.
        list->SetClientSize(300, 4 * CTestListBox::kItemHeight);
        list->SetColumnWidth(150);
        for (int i = 0; i < 10; ++i)
            list->AddString(FormatC("Item %d", i));
        list->SetCurSel(0);
        wxTheApp->ProcessIdle();
    }
    void TearDown() override
    {
        if (dlg)
            dlg->Destroy();
        if (wxTheApp)
            wxTheApp->ProcessIdle();
        SetLanguagePack(nullptr);
    }
    // A key as the toolkit delivers it: first to the window with the focus.
    void Key(int code)
    {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = code;
        event.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(event);
    }
    void ClickItem(int index)
    {
        const wxRect rect = list->GetItemRect(index);
        ASSERT_FALSE(rect.IsEmpty()) << index;
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        event.SetPosition(rect.GetPosition() + wxPoint(5, 5));
        event.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(event);
    }

    HostDialog* dlg = nullptr;
    CTestListBox* list = nullptr;
};

} // namespace

TEST_F(CheckList, ArrowsMoveByItemAndByColumn)
{
    EXPECT_EQ(list->PageSize(), 4);
    const struct {
        int from, key, to;
    } cases[] = {
        {1, WXK_RIGHT, 5}, {7, WXK_RIGHT, 7}, {2, WXK_LEFT, 2}, {6, WXK_LEFT, 2},
        {0, WXK_UP, 0}, {3, WXK_DOWN, 4}, {9, WXK_DOWN, 9}, {5, WXK_HOME, 5},
    };
    for (const auto& c : cases) {
        list->SetCurSel(c.from);
        Key(c.key);
        EXPECT_EQ(list->GetCurSel(), c.to) << c.from << " key " << c.key;
    }
    // Item 5 is drawn in the second row of the second column.
    list->SetCurSel(0);
    EXPECT_EQ(list->GetItemRect(5).GetPosition(), wxPoint(150, 16));
    EXPECT_EQ(list->HitTest(wxPoint(160, 20)), 5);
    // An empty list: the keys do nothing.
    list->ResetContent();
    Key(WXK_DOWN);
    Key(WXK_RIGHT);
    Key(WXK_SPACE);
    EXPECT_EQ(list->GetCurSel(), -1);
}

TEST_F(CheckList, SpaceAndClicksToggleTheDataWord)
{
    list->SetCurSel(3);
    Key(WXK_SPACE);
    EXPECT_EQ(list->GetItemData(3), 1);
    Key(WXK_SPACE);
    EXPECT_EQ(list->GetItemData(3), 0);
    // An owner's 5 counts as on; the first toggle turns it off.
    list->SetItemData(2, 5);
    ClickItem(2);
    EXPECT_EQ(list->GetCurSel(), 2);
    EXPECT_EQ(list->GetItemData(2), 0);
    ClickItem(6);
    EXPECT_EQ(list->GetItemData(6), 1);
}

TEST_F(CheckList, LockedListMovesButNeverToggles)
{
    list->m_crBackground = CTestListBox::kLockedColour;
    list->SetItemData(1, 1);
    list->SetCurSel(1);
    Key(WXK_SPACE);
    ClickItem(4);
    EXPECT_EQ(list->GetItemData(1), 1);
    EXPECT_EQ(list->GetItemData(4), 0);
    EXPECT_EQ(list->GetCurSel(), 4);
    Key(WXK_RIGHT);
    EXPECT_EQ(list->GetCurSel(), 8);
    list->m_crBackground = CTestListBox::kEditableColour;
    Key(WXK_SPACE);
    EXPECT_EQ(list->GetItemData(8), 1);
}

TEST_F(CheckList, EnterAndEscapeStayInTheList)
{
    Key(WXK_RETURN);
    Key(WXK_ESCAPE);
    Key(WXK_NUMPAD_ENTER);
    wxTheApp->ProcessIdle();
    EXPECT_EQ(dlg->nOk, 0);
    EXPECT_EQ(dlg->nCancel, 0);
    EXPECT_TRUE(dlg->IsShown());
    // The same key anywhere else in the dialog does reach it.
    wxKeyEvent esc(wxEVT_CHAR_HOOK);
    esc.m_keyCode = WXK_ESCAPE;
    dlg->GetEventHandler()->ProcessEvent(esc);
    EXPECT_EQ(dlg->nCancel, 1);
}

TEST_F(CheckList, LockedBitmapsLetTheGreyThrough)
{
    // The first item's state box: white inside when editable, the list's
    // grey when locked (the bitmap is ANDed into the grey).
    auto pixel = [this](int dx) {
        wxBitmap shot(list->GetClientSize().x, list->GetClientSize().y);
        wxMemoryDC mem(shot);
        list->PaintAll(mem);
        mem.SelectObject(wxNullBitmap);
        wxImage image = shot.ConvertToImage();
        const wxRect rect = list->GetItemRect(0);
        return wxColour(image.GetRed(rect.x + dx, rect.y + 7), image.GetGreen(rect.x + dx, rect.y + 7),
                        image.GetBlue(rect.x + dx, rect.y + 7));
    };
    // Past the item's text: the list's own background, white while it can
    // be changed, grey when locked.
    const int blank = list->GetColumnWidth() - 10;
    EXPECT_EQ(pixel(4), *wxWHITE);
    EXPECT_EQ(pixel(blank), *wxWHITE);
    list->m_crBackground = CTestListBox::kLockedColour;
    EXPECT_EQ(pixel(4), CTestListBox::kLockedColour);
    EXPECT_EQ(pixel(blank), CTestListBox::kLockedColour);
    // An empty list is a plain grey area.
    list->m_crBackground = CTestListBox::kEditableColour;
    list->ResetContent();
    EXPECT_EQ(pixel(blank), CTestListBox::kLockedColour);
}
