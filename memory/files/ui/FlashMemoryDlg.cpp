/*
 * Shows the memory directory of the instrument as a list drawn line by line, and turns buttons,
 * keys, clicks and a five-second timer into calls of the model that the dialog inherits. A
 * directory answer enters through ShowFlashDirectory, which reloads the open dialog or creates
 * one. The list keeps no lines of its own: it reads m_lines and m_nSelection from the dialog while
 * drawing, so Reload must follow a change of either. The model reaches the window through the
 * overrides here, such as EnableItem and ShowMembers. Work for the instrument goes through the
 * main frame, which gets a progress window before the queued job starts.
 */
#include "memory/files/ui/FlashMemoryDlg.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "state/MainFrameState.h"
#include "state/Instrument.h"
#include "platform/LangStrings.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "instrument/SharedText.h"
#include "memory/files/RecordingFileConfig.h"
#include "memory/files/ui/FlashSetupDlg.h"

std::function<int(wxMenu& menu, wxWindow* owner, const wxPoint& at)> CFlashMemoryDlg::s_trackMenu;
std::function<void(CFlashMemoryDlg* parent, const CString& title)> CFlashMemoryDlg::s_openNewFile;

namespace {
constexpr int REFRESH_TIMER_MS = 5000;
constexpr int IDB_MARKED = 208;
constexpr int IDB_UNMARKED = 209;
constexpr int IDM_FILE_MODE = 306;
} // namespace

// ---------------------------------------------------------------------------
// CFListBox

CFListBox::CFListBox(wxWindow* parent, CFlashMemoryDlg* owner)
    : wxVListBox(parent, IDC_FM_LIST, wxDefaultPosition, wxSize(520, 180), wxBORDER_SUNKEN | wxWANTS_CHARS),
      m_pOwner(owner)
{
    // Without a language pack both bitmaps stay invalid; OnDrawItem tests for that and draws the
    // text alone.
    if (CLanguagePack* pack = GetLanguagePack()) {
        m_bmpMarked = pack->LoadBitmap(IDB_MARKED);
        m_bmpUnmarked = pack->LoadBitmap(IDB_UNMARKED);
    }
    SetBackgroundColour(*wxWHITE);
    Bind(wxEVT_KEY_DOWN, &CFListBox::OnKeyDown, this);
    Bind(wxEVT_LEFT_DOWN, &CFListBox::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CFListBox::OnDoubleClick, this);
    Bind(wxEVT_PAINT, &CFListBox::OnPaint, this);
}

// The item count is set before the selection, because wxVListBox accepts only an index below its
// count. A selection left over from a longer directory is shown as none, while m_nSelection itself
// stays as the model set it.
void CFListBox::Reload()
{
    SetItemCount(m_pOwner->m_lines.size());
    const int selection = m_pOwner->m_nSelection;
    SetSelection(selection >= 0 && selection < static_cast<int>(GetItemCount()) ? selection : wxNOT_FOUND);
    Refresh(false);
}

// A handler added with Bind runs before the one built into wxVListBox. Skipping the event passes a
// list with lines on to the normal line drawing; the empty list is finished here.
void CFListBox::OnPaint(wxPaintEvent& event)
{
    if (GetItemCount() == 0) {
        // An empty list: a white box with a light grey border.
        wxPaintDC dc(this);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.SetPen(wxPen(wxColour(192, 192, 192), 1));
        dc.DrawRectangle(GetClientRect());
        return;
    }
    event.Skip();
}

void CFListBox::OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const
{
    const bool selected = IsSelected(n);
    dc.SetBrush(selected ? wxBrush(wxColour(0, 0, 128)) : *wxWHITE_BRUSH);
    // The white pen outlines the selected line too, so its dark blue bar stays apart from its
    // neighbours.
    dc.SetPen(wxPen(*wxWHITE, 1));
    dc.DrawRectangle(rect);
}

void CFListBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const
{
    // The item count changes only in Reload, so a repaint in between could ask for a line the
    // model has already dropped.
    if (n >= m_pOwner->m_lines.size())
        return;
    const CFlashMemoryModel::Line& line = m_pOwner->m_lines[n];
    const wxBitmap& mark = line.check ? m_bmpMarked : m_bmpUnmarked;
    if (mark.IsOk())
        dc.DrawBitmap(mark, rect.x + 2, rect.y + 2, false);
    dc.SetTextForeground(IsSelected(n) ? *wxWHITE : *wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxCoord height = dc.GetCharHeight();
    // Centres the text in the line: with a height of 16 and characters 12 pixels high, the text
    // starts 8 - 6 = 2 pixels below the top.
    const int y = rect.y + rect.height / 2 - height / 2;
    // The whole text is drawn, however long.
    for (int field = 1; field <= 6; ++field) {
        const wxString text = FromLatin1(ExtractListItem(line.text, field, ','));
        dc.DrawText(text, rect.x + ColumnLeft(field), y);
    }
}

// Adds up the measured sample widths of the columns to the left, so the positions follow the
// list's font. Column 1 starts at 20, clear of the mark area that ends at 16; column 3 starts at
// 20 plus the widths of "File1ww" and "Mmm". AlignColumnHeadings uses the same positions, which
// keeps headings and text in line.
int CFListBox::ColumnLeft(int column) const
{
    // Each column is as wide as a sample of what it holds.
    static const char* const kWidths[] = {"File1ww", "Mmm", "99w", "99/99/99 99:99:99w", "999.999w"};
    int left = 12 + 8;
    for (int field = 1; field < column && field <= 5; ++field)
        left += GetTextExtent(kWidths[field - 1]).x;
    return left;
}

// Writes the selection to the model as well as to the control. SetSelection from code sends no
// event, so OnSelChangeFiles runs only where a caller asks for it: after a click and after Space,
// not after the arrow keys.
void CFListBox::SelectLine(int line)
{
    m_pOwner->m_nSelection = line;
    SetSelection(line);
    Refresh(false);
}

// No key is skipped, so the key handling of wxVListBox does not run. That is why Tab has to move
// the focus by hand and Escape has to close the dialog here.
void CFListBox::OnKeyDown(wxKeyEvent& event)
{
    const int count = static_cast<int>(GetItemCount());
    const int selection = m_pOwner->m_nSelection;
    // The 16 is the line height from OnMeasureItem: a client height of 176 gives pages of 11
    // lines. The lower bound of 1 keeps Left and Right moving in a very low list.
    const int page = std::max(1, GetClientSize().y / 16);
    switch (event.GetKeyCode()) {
    case WXK_TAB:
        Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
        break;
    case WXK_ESCAPE:
        m_pOwner->OnClose();
        break;
    case WXK_SPACE:
        m_pOwner->ToggleCurrentCheck();
        m_pOwner->OnSelChangeFiles();
        break;
    case WXK_UP:
        if (selection - 1 >= 0)
            SelectLine(selection - 1);
        break;
    case WXK_DOWN:
        if (selection + 1 < count)
            SelectLine(selection + 1);
        break;
    case WXK_LEFT:
        if (selection - page >= 0)
            SelectLine(selection - page);
        break;
    case WXK_RIGHT:
        if (selection + page < count)
            SelectLine(selection + page);
        break;
    default:
        break;
    }
}

// The event is not skipped, so focus and selection are set here by hand. The clicked line is
// selected before ToggleCurrentCheck, which takes no line and works on the current one. A click
// below the last line keeps the selection.
void CFListBox::OnLeftDown(wxMouseEvent& event)
{
    SetFocus();
    const int line = VirtualHitTest(event.GetPosition().y);
    if (line != wxNOT_FOUND)
        SelectLine(line);
    if (line != wxNOT_FOUND && IsMarkArea(event.GetPosition().x))
        m_pOwner->ToggleCurrentCheck();
    else
        Refresh(false);
    m_pOwner->SelectionChangedByUser();
}

// The first click of the pair has already selected the line through OnLeftDown, so OnOpenFile
// finds it as the current one.
void CFListBox::OnDoubleClick(wxMouseEvent& event)
{
    if (VirtualHitTest(event.GetPosition().y) != wxNOT_FOUND)
        m_pOwner->OnOpenFile();
}

// ---------------------------------------------------------------------------
// CFlashMemoryDlg

CFlashMemoryDlg::CFlashMemoryDlg(BOOL panelMode) : m_timer(this, 1)
{
    m_bPanelMode = panelMode;
    CMainFrameState& frame = *GetMainFrame();
    // The main frame outlives the dialog, so what an earlier dialog left in these fields is
    // cleared before the new one loads its directory.
    frame.m_bFlashDlgClosed = FALSE;
    frame.m_nFileSetupsToRead = 0;
    frame.m_bReadingFileSetups = FALSE;
    frame.m_bFlashRefresh = FALSE;
}

CFlashMemoryDlg::~CFlashMemoryDlg()
{
    m_timer.Stop();
    // Called here and not left to a base destructor, where a virtual call would no longer reach
    // this class's PostNcDestroy.
    RunPostNcDestroy();
}

bool CFlashMemoryDlg::Create(wxWindow* parent)
{
    if (!CreateFromTemplate(IDD_FLASH_MEMORY, parent))
        return false;
    Show();
    return true;
}

namespace {

// The headings of the template's heading row stand over the list's columns:
// file, type (over the type and the empty third column), start or mode,
// size and state.
void AlignColumnHeadings(wxWindow* sizeHeading, const CFListBox* list)
{
    wxSizer* row = sizeHeading ? sizeHeading->GetContainingSizer() : nullptr;
    if (!row || !list)
        return;
    std::vector<wxWindow*> headings;
    for (wxSizerItem* item : row->GetChildren())
        if (item->GetWindow())
            headings.push_back(item->GetWindow());
    // The first list column under each heading. The second heading covers columns 2 and 3, so 3 is
    // absent. A row without exactly five headings is left as the template made it.
    const int firstColumn[] = {1, 2, 4, 5, 6};
    if (headings.size() != std::size(firstColumn))
        return;
    // Half the difference between outer and client width is one border: 520 outside and 516 inside
    // give 2, so the first heading is moved in by 2 + 20 = 22 pixels.
    const int frame = (list->GetSize().x - list->GetClientSize().x) / 2;
    row->Insert(0, frame + list->ColumnLeft(1), 0);
    // Each heading gets the distance to the next column, but never less than its own label needs.
    // The last has no next column and keeps its width.
    for (size_t i = 0; i + 1 < headings.size(); ++i) {
        const int width = list->ColumnLeft(firstColumn[i + 1]) - list->ColumnLeft(firstColumn[i]);
        headings[i]->SetMinSize(wxSize(std::max(width, headings[i]->GetBestSize().x), -1));
    }
}

} // namespace

bool CFlashMemoryDlg::OnInitDialog()
{
    CMainFrameState& frame = *GetMainFrame();
    // The list takes the place the template keeps for it.
    wxWindow* placeholder = FindControlWindow(this, IDC_FM_LIST);
    // The new list has the same id as the placeholder, which is therefore looked up before the
    // list exists. It takes over the sizer slot before the placeholder is destroyed, since
    // destroying a window also removes its slot.
    m_pList = new CFListBox(this, this);
    if (placeholder) {
        if (wxSizer* sizer = placeholder->GetContainingSizer()) {
            m_pList->SetMinSize(placeholder->GetMinSize().x > 0 ? placeholder->GetMinSize() : wxSize(520, 180));
            sizer->Replace(placeholder, m_pList);
        }
        placeholder->Destroy();
    }
    CenterOnParentWindow(this);
    // Replaces the unit between the brackets: "Size [KB]" would become "Size [%]". This comes
    // before AlignColumnHeadings, which measures the final label.
    if (IsPercentMemoryInstrument()) {
        wxStaticText* title = FindControl<wxStaticText>(this, IDC_FM_SIZE_TITLE);
        if (title) {
            const wxString text = title->GetLabel();
            const int open = text.Find('[');
            const int close = text.Find(']');
            if (open != wxNOT_FOUND && close != wxNOT_FOUND && close > open)
                title->SetLabel(text.Left(open + 1) + "%" + text.Mid(close));
        }
    }
    AlignColumnHeadings(FindControlWindow(this, IDC_FM_SIZE_TITLE), m_pList);
    InitControls();
    LoadDirectory();
    // The dialog is modeless, yet its parent stays disabled until OnClose enables it again.
    DisableParentWindow(this);
    frame.m_pFlashMemoryDlg = this;
    m_timer.Start(REFRESH_TIMER_MS);
    InitControls();
    Bind(wxEVT_BUTTON, &CFlashMemoryDlg::OnButton, this);
    Bind(wxEVT_TIMER, &CFlashMemoryDlg::OnTimer, this, 1);
    if (wxSizer* sizer = GetSizer())
        sizer->SetSizeHints(this);
    return true;
}

void CFlashMemoryDlg::Reload(const CString& directory)
{
    m_strDirectory = directory;
    LoadDirectory();
}

// The timer stops first, because the destruction of a top-level window can be delayed and a tick
// must not reach a dialog that is closing.
void CFlashMemoryDlg::OnClose()
{
    m_timer.Stop();
    EnableParentAndDestroy(this);
}

void CFlashMemoryDlg::PostNcDestroy()
{
    m_timer.Stop();
    CMainFrameState* frame = GetMainFrame();
    DeleteFileRecords();
    // The frame's pointer is cleared only if it still names this dialog. m_bFlashDlgClosed then
    // records that the dialog went away while a new reading of the file list was still requested.
    if (frame && frame->m_pFlashMemoryDlg == this) {
        frame->m_pFlashMemoryDlg = nullptr;
        if (frame->m_bFileListRereadRequest)
            frame->m_bFlashDlgClosed = TRUE;
    }
}

// The model's version runs first and in any case, so its record of the state holds even if the
// template has no such control. ShowItem and SetItemText work the same way.
void CFlashMemoryDlg::EnableItem(int id, bool enable)
{
    CFlashMemoryModel::EnableItem(id, enable);
    if (wxWindow* control = FindControlWindow(this, id))
        control->Enable(enable);
}

void CFlashMemoryDlg::ShowItem(int id, bool show)
{
    CFlashMemoryModel::ShowItem(id, show);
    if (wxWindow* control = FindControlWindow(this, id))
        control->Show(show);
}

void CFlashMemoryDlg::SetItemText(int id, const CString& text)
{
    CFlashMemoryModel::SetItemText(id, text);
    SetControlText(id, FromLatin1(text));
}

void CFlashMemoryDlg::ShowMembers()
{
    SetControlText(IDC_FM_REMAINING, FromLatin1(m_strRemainingTime));
    SetControlText(IDC_FM_USED_PERCENT, FromLatin1(m_strUsedPercent));
    SetControlText(IDC_FM_EN50160_USAGE, FromLatin1(m_strEn50160Usage));
    SetControlText(IDC_FM_MMAVG_TIME, FromLatin1(m_strMmavgTime));
    // The model may call this before OnInitDialog has created the list.
    if (m_pList)
        m_pList->Reload();
}

void CFlashMemoryDlg::ShowRemainingTime()
{
    m_strRemainingTime = FormatRemainingTime();
    ShowMembers();
}

void CFlashMemoryDlg::SelectionChangedByUser() { OnSelChangeFiles(); }

BOOL CFlashMemoryDlg::AskQuestion(const CString& text)
{
    MessageBeep();
    CMessageDlg box(this);
    box.m_nMode = 4;
    box.m_nIconKind = 2;
    box.m_strText = text;
    return box.DoModal() == IDOK;
}

void CFlashMemoryDlg::ShowLimitMessage(const CString& text)
{
    ShowMessageBoxText(text, LoadLangString(60255), this, 1);
}

// Returns the chosen mode, 1 or 2, or 0 if the menu is missing or was dismissed. The menu ids are
// the mode numbers themselves, so the selection needs no translation.
int CFlashMemoryDlg::ChooseFileMode()
{
    CLanguagePack* pack = GetLanguagePack();
    // The loaded menu owns the submenu shown below and must live until the selection has returned.
    std::unique_ptr<wxMenu> bar(pack ? pack->LoadMenu(IDM_FILE_MODE) : nullptr);
    if (!bar || bar->GetMenuItemCount() == 0)
        return 0;
    wxMenu* popup = bar->FindItemByPosition(0)->GetSubMenu();
    if (!popup)
        return 0;
    // The first entry of the template gives way to the two modes, which are inserted at positions
    // 0 and 1.
    if (popup->GetMenuItemCount() > 0)
        popup->Delete(popup->FindItemByPosition(0));
    const CString modes = LoadLangString(62603);
    for (int mode = 1; mode <= 2; ++mode) {
        // A pack without the names still offers the two modes.
        CString name = ExtractListItem(modes, mode, ',');
        if (name.IsEmpty())
            name = FormatC("%d", mode);
        popup->Insert(static_cast<size_t>(mode - 1), mode, FromLatin1(name));
    }
    wxPoint at(0, 0);
    if (wxWindow* button = FindControlWindow(this, IDC_FM_TOGGLE)) {
        const wxRect rect = button->GetRect();
        at = wxPoint(rect.GetLeft(), rect.GetBottom());
    }
    if (s_trackMenu)
        return s_trackMenu(*popup, this, at);
    const int chosen = GetPopupMenuSelectionFromUser(*popup, at);
    return chosen == wxID_NONE ? 0 : chosen;
}

// The main frame gets the progress window and its text before the window is created, and the job
// starts only once the window is up.
void CFlashMemoryDlg::StartJobWindow(const CString& line2)
{
    CMainFrameState& frame = *GetMainFrame();
    auto* progress = new CProgressDlg;
    frame.m_pProgressDlg = progress;
    progress->m_strLine2 = line2;
    if (progress->Create(IDD_PROGRESS, this)) {
        progress->Show();
        frame.StartQueuedJob();
    }
}

void CFlashMemoryDlg::OpenNewFileDialog(const CString& title)
{
    if (s_openNewFile)
        s_openNewFile(this, title);
    else
        OpenFlashSetupDialog(kNewRecordingFileConfig, title, FALSE, this);
}

void CFlashMemoryDlg::OnButton(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case IDC_FM_ERASE: EraseSelectedFile(); break;
    case IDC_FM_DOWNLOAD: OnDownload(); break;
    case IDC_FM_OPEN: OnOpenFile(); break;
    case IDC_FM_TOGGLE: OnToggleFile(); break;
    case IDC_FM_NEW_FILE: OnNewFile(); break;
    case IDC_FM_READ_SETUPS: ReadFileSetups(); break;
    case IDC_FM_READ_MODE: OnReadModeSetup(); break;
    case IDC_FM_CLOSE: OnClose(); break;
    default: event.Skip(); break;
    }
}

void CFlashMemoryDlg::OnTimer(wxTimerEvent&) { OnRefreshTimer(); }

// The pending requests run last, because they work on the lines just loaded.
void ShowFlashDirectory(const CString& directory, wxWindow* parent)
{
    CMainFrameState& frame = *GetMainFrame();
    CFlashMemoryDlg* dlg = frame.m_pFlashMemoryDlg;
    if (dlg) {
        dlg->Reload(directory);
    } else {
        dlg = new CFlashMemoryDlg(frame.m_bPanelRequest);
        // Set before Create, since OnInitDialog loads the list from this text.
        dlg->m_strDirectory = directory;
        if (!dlg->Create(parent)) {
            delete dlg;
            dlg = nullptr;
        }
    }
    frame.m_bFileListRereadRequest = FALSE;
    if (!dlg)
        return;
    // Each request is cleared before it is carried out, so a directory that arrives during the
    // action does not start it a second time.
    if (frame.m_bMemoryListRequest) {
        frame.m_bMemoryListRequest = FALSE;
        dlg->OnOpenFile();
    }
    if (frame.m_bFlashRefresh) {
        frame.m_bFlashRefresh = FALSE;
        dlg->ReadFileSetups();
    }
}
