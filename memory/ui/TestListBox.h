#pragma once
// The program's check list: a list whose every item carries an on/off state
// (its data word: 0 off, anything else on), drawn as a small state bitmap in
// front of the item's text and switched with the space bar or a click. The
// owner reads and writes the states through the item data. A light-grey
// background colour (192, 192, 192) locks the list: no toggles, black text;
// the current item still moves.
//
// Items run down a column of (client height / 16) items; a multi-column
// list goes on in the next column to the right, and Left/Right move a
// column. A dialog template holds a placeholder window with the list's id;
// AttachToTemplate puts the list in its place.
#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/control.h>
#include <wx/dc.h>

#include "platform/CString.h"
#include "variables/VariableItemList.h"

class CTestListBox : public wxControl, public IVariableItemList {
public:
    static constexpr int kItemHeight = 16;
    static constexpr int kBitmapSize = 12;
    static constexpr int kMaxTextLength = 51;
    static const wxColour kLockedColour;   // RGB(192, 192, 192)
    static const wxColour kEditableColour; // RGB(255, 255, 255)

    CTestListBox();
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, bool multiColumn);
    // Replaces control id of the dialog (a placeholder of the template) by a
    // list at the same place in its sizer; nullptr when the dialog has no
    // such control.
    static CTestListBox* AttachToTemplate(wxWindow* dlg, int id, bool multiColumn);

    // ---- list box operations ----
    void ResetContent() override;
    int AddString(const CString& text) override;
    int InsertString(int index, const CString& text) override;
    int GetCount() const override { return static_cast<int>(m_items.size()); }
    void SetCurSel(int index) override;
    int GetCurSel() const override { return m_nCurrent; }
    void SetItemData(int index, long data) override;
    long GetItemData(int index) const;
    CString GetText(int index) const;
    void SetColumnWidth(int width);
    int GetColumnWidth() const { return m_nColumnWidth; }

    // The owner's colour: light grey locks the list.
    wxColour m_crBackground;
    bool IsLocked() const { return m_crBackground == kLockedColour; }

    // Switches the state of the current item (nothing in a locked list).
    void ToggleCurrent();
    // Items per column.
    int PageSize() const;
    // The key handling of the list (Tab, Space, arrows; other keys do nothing).
    void HandleKey(int keyCode, bool shift);
    // The item under a point of the client area, -1 for none.
    int HitTest(const wxPoint& point) const;
    // Where item index is drawn now (client coordinates); empty when hidden.
    wxRect GetItemRect(int index) const;
    // Paints the whole list (background and visible items) into dc.
    void PaintAll(wxDC& dc);

protected:
    wxSize DoGetBestSize() const override { return wxSize(120, 4 * kItemHeight); }

private:
    struct Item {
        CString text;
        long data = 0;
    };
    void OnPaint(wxPaintEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);
    void LoadBitmaps();
    void EnsureVisible();
    void DrawItem(wxDC& dc, int index, const wxRect& rect);

    std::vector<Item> m_items;
    int m_nCurrent = -1;
    int m_nColumnWidth = 0;
    int m_nFirstVisible = 0; // first column (multi-column) or first item
    bool m_bMultiColumn = false;
    wxBitmap m_bmChecked;
    wxBitmap m_bmUnchecked;
    wxBitmap m_bmCheckedLocked;
    wxBitmap m_bmUncheckedLocked;
};
