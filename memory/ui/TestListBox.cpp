// The check list: drawing, keys and clicks.
#include "memory/ui/TestListBox.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include "platform/ui/LanguagePack.h"
#include "platform/ui/PackDialog.h"

// Draws and drives a list whose items each hold a text and a number, where any value but 0 shows
// as ticked. Keys and clicks move the current item or toggle it, then repaint; a locked list still
// moves but refuses the toggle. Painting and hit testing both take their positions from
// GetItemRect, which depends on the client size and on m_nFirstVisible. That field counts columns
// in a multi-column list and rows otherwise, and EnsureVisible adjusts it to keep the current item
// in view.
const wxColour CTestListBox::kLockedColour(192, 192, 192);
const wxColour CTestListBox::kEditableColour(255, 255, 255);

namespace {

constexpr int kCheckedBitmap = 208;
constexpr int kUncheckedBitmap = 209;

// The state picture without a pack: a box, ticked when on.
wxBitmap DrawnStateBitmap(bool on)
{
    wxBitmap bitmap(CTestListBox::kBitmapSize, CTestListBox::kBitmapSize);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, CTestListBox::kBitmapSize, CTestListBox::kBitmapSize);
    if (on) {
        // The tick is two strokes at fixed pixels, down to (5,9) and up towards (10,2), so it does
        // not scale with kBitmapSize.
        dc.DrawLine(2, 6, 5, 9);
        dc.DrawLine(5, 9, 10, 2);
    }
    // The bitmap must be released from the DC before it is used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// The bitmap ANDed into the grey of a locked list: its white lets the grey through.
wxBitmap AndedWithGrey(const wxBitmap& bitmap)
{
    wxImage image = bitmap.ConvertToImage();
    unsigned char* rgb = image.GetData();
    // One channel serves for all three because the grey has equal parts: white 255 & 192 gives
    // 192, black stays 0.
    const unsigned char grey = CTestListBox::kLockedColour.Red();
    for (int i = 0, n = image.GetWidth() * image.GetHeight() * 3; i < n; ++i)
        rgb[i] = static_cast<unsigned char>(rgb[i] & grey);
    return wxBitmap(image);
}

} // namespace

CTestListBox::CTestListBox() : m_crBackground(kEditableColour) {}

bool CTestListBox::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, bool multiColumn)
{
    // wxWANTS_CHARS lets Tab, Enter and the arrows reach the list instead of being taken for
    // dialog navigation.
    if (!wxControl::Create(parent, id, pos, size, wxBORDER_SUNKEN | wxWANTS_CHARS))
        return false;
    m_bMultiColumn = multiColumn;
    // wxAutoBufferedPaintDC in OnPaint requires this style; the background is then filled by
    // PaintAll alone.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    LoadBitmaps();
    Bind(wxEVT_PAINT, &CTestListBox::OnPaint, this);
    // Every key is the list's own while it has the focus: Enter and Esc
    // neither confirm nor close the dialog.
    Bind(wxEVT_CHAR_HOOK, &CTestListBox::OnKeyDown, this);
    // A key consumed in the char hook produces no key-down event, so one press is not handled
    // twice.
    Bind(wxEVT_KEY_DOWN, &CTestListBox::OnKeyDown, this);
    Bind(wxEVT_LEFT_DOWN, &CTestListBox::OnLeftDown, this);
    Bind(wxEVT_SIZE, &CTestListBox::OnSize, this);
    return true;
}

// Puts a list in the place of a template control, with the same id, parent, position and tab
// order. Returns null, leaving the template control as it was, if that control is not found or the
// list cannot be created. Afterwards the parent window owns the list.
CTestListBox* CTestListBox::AttachToTemplate(wxWindow* dlg, int id, bool multiColumn)
{
    wxWindow* placeholder = FindControlWindow(dlg, id);
    if (!placeholder)
        return nullptr;
    auto* list = new CTestListBox;
    wxSize size = placeholder->GetSize();
    size.IncTo(placeholder->GetMinSize());
    if (!list->Create(placeholder->GetParent(), id, placeholder->GetPosition(), size, multiColumn)) {
        delete list;
        return nullptr;
    }
    list->SetMinSize(size);
    // The sizer and the tab order are switched over while the placeholder still exists; both calls
    // need it, so Destroy comes last.
    if (wxSizer* sizer = placeholder->GetContainingSizer())
        sizer->Replace(placeholder, list);
    list->MoveAfterInTabOrder(placeholder);
    placeholder->Destroy();
    if (wxSizer* top = dlg->GetSizer())
        top->Layout();
    return list;
}

void CTestListBox::LoadBitmaps()
{
    if (CLanguagePack* pack = GetLanguagePack()) {
        m_bmChecked = pack->LoadBitmap(kCheckedBitmap);
        m_bmUnchecked = pack->LoadBitmap(kUncheckedBitmap);
    }
    // Each picture falls back on its own, so a pack with only one of them still serves that one.
    // The locked versions are derived last, from whichever picture was settled on.
    if (!m_bmChecked.IsOk())
        m_bmChecked = DrawnStateBitmap(true);
    if (!m_bmUnchecked.IsOk())
        m_bmUnchecked = DrawnStateBitmap(false);
    m_bmCheckedLocked = AndedWithGrey(m_bmChecked);
    m_bmUncheckedLocked = AndedWithGrey(m_bmUnchecked);
}

void CTestListBox::ResetContent()
{
    m_items.clear();
    m_nCurrent = -1;
    m_nFirstVisible = 0;
    Refresh(false);
}

int CTestListBox::AddString(const CString& text)
{
    m_items.push_back({text.Left(kMaxTextLength), 0});
    Refresh(false);
    return GetCount() - 1;
}

int CTestListBox::InsertString(int index, const CString& text)
{
    // An index out of range appends instead of failing.
    if (index < 0 || index > GetCount())
        index = GetCount();
    m_items.insert(m_items.begin() + index, Item {text.Left(kMaxTextLength), 0});
    // Keeps the same item current: with item 2 current, an insert at 1 makes it 3, an insert at 3
    // leaves it 2.
    if (m_nCurrent >= index)
        ++m_nCurrent;
    Refresh(false);
    return index;
}

void CTestListBox::SetCurSel(int index)
{
    // An index out of range means no current item, and EnsureVisible then scrolls back to the
    // start.
    m_nCurrent = (index >= 0 && index < GetCount()) ? index : -1;
    EnsureVisible();
    Refresh(false);
}

// Does not repaint, so a caller that changes ticks on a visible list must call Refresh itself.
void CTestListBox::SetItemData(int index, long data)
{
    if (index >= 0 && index < GetCount())
        m_items[static_cast<size_t>(index)].data = data;
}

long CTestListBox::GetItemData(int index) const
{
    return (index >= 0 && index < GetCount()) ? m_items[static_cast<size_t>(index)].data : 0;
}

CString CTestListBox::GetText(int index) const
{
    return (index >= 0 && index < GetCount()) ? m_items[static_cast<size_t>(index)].text : CString();
}

void CTestListBox::SetColumnWidth(int width)
{
    // At least 1, because EnsureVisible divides by the width.
    m_nColumnWidth = std::max(1, width);
    Refresh(false);
}

// Counts whole items only and gives 0 when the client area is lower than one item; callers that
// divide by it raise it to 1 first.
int CTestListBox::PageSize() const { return GetClientSize().y / kItemHeight; }

void CTestListBox::ToggleCurrent()
{
    if (IsLocked() || m_nCurrent < 0)
        return;
    Item& item = m_items[static_cast<size_t>(m_nCurrent)];
    item.data = item.data == 0 ? 1 : 0;
    Refresh(false);
}

void CTestListBox::HandleKey(int keyCode, bool shift)
{
    const int page = PageSize();
    // The target stays at the current item unless the move lands inside the list, so nothing wraps
    // or clamps. With no current item (-1), Down selects item 0.
    int target = m_nCurrent;
    switch (keyCode) {
    case WXK_TAB:
        // The key is consumed here, so the move to the next control has to be made by hand.
        Navigate(shift ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
        return;
    case WXK_SPACE:
        ToggleCurrent();
        return;
    case WXK_UP:
        if (m_nCurrent - 1 >= 0)
            target = m_nCurrent - 1;
        break;
    case WXK_DOWN:
        if (m_nCurrent + 1 < GetCount())
            target = m_nCurrent + 1;
        break;
    // A page is one column in a multi-column list, so Left and Right keep the row: with 10 per
    // column, item 13 goes to 3 or 23. Right does nothing if there is no item 23.
    case WXK_LEFT:
        if (m_nCurrent - page >= 0)
            target = m_nCurrent - page;
        break;
    case WXK_RIGHT:
        if (m_nCurrent + page < GetCount())
            target = m_nCurrent + page;
        break;
    default:
        return;
    }
    if (target != m_nCurrent && target >= 0)
        m_nCurrent = target;
    EnsureVisible();
    Refresh(false);
}

void CTestListBox::OnKeyDown(wxKeyEvent& event)
{
    // Not skipped: no key reaches the dialog's own handling.
    HandleKey(event.GetKeyCode(), event.ShiftDown());
}

void CTestListBox::OnLeftDown(wxMouseEvent& event)
{
    SetFocus();
    // The hit item becomes current before the toggle, so a single click both selects and ticks it.
    const int hit = HitTest(event.GetPosition());
    if (hit >= 0)
        m_nCurrent = hit;
    ToggleCurrent();
    Refresh(false);
}

void CTestListBox::OnSize(wxSizeEvent& event)
{
    // A new size changes the items per column and the columns in view, which can push the current
    // item out of sight.
    EnsureVisible();
    Refresh(false);
    event.Skip();
}

void CTestListBox::EnsureVisible()
{
    const int page = std::max(1, PageSize());
    if (m_nCurrent < 0) {
        m_nFirstVisible = 0;
        return;
    }
    // Scrolls by the least amount needed. With 10 per column, two columns in view and the first at
    // 0, item 34 lies in column 3, so the first becomes 2.
    if (m_bMultiColumn) {
        const int width = m_nColumnWidth > 0 ? m_nColumnWidth : std::max(1, GetClientSize().x);
        const int visibleColumns = std::max(1, GetClientSize().x / width);
        const int column = m_nCurrent / page;
        if (column < m_nFirstVisible)
            m_nFirstVisible = column;
        else if (column >= m_nFirstVisible + visibleColumns)
            m_nFirstVisible = column - visibleColumns + 1;
    } else {
        // With 10 rows in view from row 0, item 12 makes row 3 the first.
        if (m_nCurrent < m_nFirstVisible)
            m_nFirstVisible = m_nCurrent;
        else if (m_nCurrent >= m_nFirstVisible + page)
            m_nFirstVisible = m_nCurrent - page + 1;
    }
}

// Gives an empty rectangle for an item that is scrolled out of view or does not exist; callers
// test for that.
wxRect CTestListBox::GetItemRect(int index) const
{
    if (index < 0 || index >= GetCount())
        return wxRect();
    const wxSize client = GetClientSize();
    const int page = std::max(1, PageSize());
    if (m_bMultiColumn) {
        const int width = m_nColumnWidth > 0 ? m_nColumnWidth : std::max(1, client.x);
        const int column = index / page - m_nFirstVisible;
        if (column < 0)
            return wxRect();
        // With 10 per column, width 100 and column 1 first, item 23 lands at x 100 in row 3. Only
        // the left edge is checked, so a column cut off at the right is still drawn and clickable.
        const wxRect rect(column * width, (index % page) * kItemHeight, width, kItemHeight);
        return rect.x < client.x ? rect : wxRect();
    }
    const int row = index - m_nFirstVisible;
    if (row < 0 || row >= page)
        return wxRect();
    return wxRect(0, row * kItemHeight, client.x, kItemHeight);
}

int CTestListBox::HitTest(const wxPoint& point) const
{
    for (int i = 0; i < GetCount(); ++i) {
        const wxRect rect = GetItemRect(i);
        if (!rect.IsEmpty() && rect.Contains(point))
            return i;
    }
    return -1;
}

void CTestListBox::DrawItem(wxDC& dc, int index, const wxRect& rect)
{
    const Item& item = m_items[static_cast<size_t>(index)];
    const wxString text = FromLatin1(item.text);
    const wxSize extent = dc.GetTextExtent(text.IsEmpty() ? wxString("X") : text);
    const int x = rect.x + kBitmapSize + 4;
    // Centres the text on the item's height: top 20, height 16 and text height 12 give y 22.
    const int y = rect.y + rect.height / 2 - extent.y / 2;
    const bool locked = IsLocked();
    const wxBitmap& bitmap = item.data != 0 ? (locked ? m_bmCheckedLocked : m_bmChecked)
                                            : (locked ? m_bmUncheckedLocked : m_bmUnchecked);
    dc.DrawBitmap(bitmap, rect.x + 2, rect.y + 2, false);
    // The current item shows in blue; a locked list writes everything black.
    dc.SetTextForeground(!locked && index == m_nCurrent ? wxColour(0, 0, 255) : *wxBLACK);
    dc.DrawText(text, x, y);
}

void CTestListBox::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    PaintAll(dc);
}

void CTestListBox::PaintAll(wxDC& dc)
{
    // An editable list shows its owner's white, so that it does not look
    // like the locked one; an empty list stays grey.
    const wxColour background = GetCount() > 0 ? m_crBackground : kLockedColour;
    dc.SetBackground(wxBrush(background));
    dc.SetPen(wxPen(background, 1));
    dc.Clear();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetFont(GetFont());
    // Goes through all items and relies on the empty rectangles to skip those out of view.
    for (int i = 0; i < GetCount(); ++i) {
        const wxRect rect = GetItemRect(i);
        if (!rect.IsEmpty())
            DrawItem(dc, i, rect);
    }
}
