/*
 * Shows the I/O channels or set-points as a list, opens the right dialog for a chosen row, and
 * holds the module test notice and the mapping from template ids to dialog classes. A double click
 * or Enter selects the row, the row is translated to a channel index, and PrepareChannelOpen
 * decides between a message, a reading window and a dialog. The list and the notice each enter
 * themselves in the main-frame state when they open and take themselves out when they are
 * destroyed, so other code can find them while they exist.
 */
#include "setup/ui/InOutListDlg.h"

#include <algorithm>
#include <vector>

#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/FormLayout.h"
#include "setup/IoChannelSetup.h"
#include "setup/ui/AnalogOutDlg.h"
#include "setup/ui/DigitalOutDlg.h"
#include "setup/ui/InputChannelDlgs.h"
#include "setup/ui/PulseOutDlg.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"

namespace {

constexpr int IDC_CHANNEL_LIST = 1216;
constexpr int IDS_SETPOINT_LIST = 457;
constexpr int IDS_DEMAND_SYNC_CAPTION = 60255;
constexpr int IDS_READING_CHANNEL = 60669;

// Splits a line at its tabs.
std::vector<CString> Columns(const CString& line)
{
    // The result has at least one entry, even for an empty line, and neighbouring tabs give an
    // empty column: "1", tab, tab, "DI" yields "1", "" and "DI".
    std::vector<CString> columns;
    int start = 0;
    for (;;) {
        const int tab = line.Find('\t', start);
        if (tab < 0) {
            columns.push_back(line.Mid(start));
            return columns;
        }
        columns.push_back(line.Mid(start, tab - start));
        start = tab + 1;
    }
}

// Where the list draws the text of a cell, right of the column's edge.
constexpr int kTextInset = 4;

// The labels of the row right above the list, left to right.
std::vector<wxWindow*> HeadingsAbove(wxWindow* list)
{
    // Stays empty when there is no sizer row above the list; the caller then sizes the columns by
    // their texts alone and leaves the headings as they are.
    std::vector<wxWindow*> headings;
    wxSizerItem* above = SizerItemBefore(list);
    if (above && above->GetSizer())
        for (wxSizerItem* item : above->GetSizer()->GetChildren())
            if (auto* label = dynamic_cast<wxStaticText*>(item->GetWindow()))
                headings.push_back(label);
    return headings;
}

} // namespace

// Called in this destructor because the object is still a CInOutListDlg here; from a base
// destructor a virtual call would no longer reach the PostNcDestroy below.
CInOutListDlg::~CInOutListDlg() { RunPostNcDestroy(); }

bool CInOutListDlg::Create(wxWindow* parent)
{
    if (!CreateFromTemplate(IDD_IN_OUT_LIST_DLG, parent))
        return false;
    Show();
    return true;
}

wxListCtrl* CInOutListDlg::List() const { return dynamic_cast<wxListCtrl*>(FindWindow(IDC_CHANNEL_LIST)); }

bool CInOutListDlg::OnInitDialog()
{
    SetAffirmativeId(1);
    SetEscapeId(2);
    CenterOnParentWindow(this);
    CInstrument& inst = *g_pInstrument;
    // The row order matters: OpenSelectedChannel turns a row number back into a channel index with
    // the same set-point flag.
    m_astrLines = BuildInOutListLines(inst, m_bSetPointList);
    if (m_bSetPointList)
        SetTitle(FromLatin1(LoadLangString(IDS_SETPOINT_LIST)));
    if (wxListCtrl* list = List()) {
        // The tab stops as columns, each as wide as its widest text or its
        // heading (the template's row of labels above the list).
        std::vector<wxWindow*> headings = HeadingsAbove(list);
        const int kColumns = 4;
        list->ClearAll();
        for (int c = 0; c < kColumns; ++c)
            list->AppendColumn(wxString());
        std::vector<int> widths(kColumns, 0);
        // Heading widths are the starting values, so a column is never narrower than its label
        // even if all its texts are short.
        for (size_t c = 0; c < headings.size() && c < widths.size(); ++c)
            widths[c] = headings[c]->GetTextExtent(headings[c]->GetLabel()).x;
        long row = 0;
        for (const CString& line : m_astrLines) {
            const std::vector<CString> columns = Columns(line);
            // Columns past the fourth are dropped. Column 0 comes first because InsertItem creates
            // the row that SetItem then fills, and every line has a column 0.
            for (size_t c = 0; c < columns.size() && c < kColumns; ++c) {
                const wxString text = FromLatin1(columns[c]).Trim();
                if (c == 0)
                    list->InsertItem(row, text);
                else
                    list->SetItem(row, static_cast<int>(c), text);
                widths[c] = std::max(widths[c], list->GetTextExtent(text).x);
            }
            ++row;
        }
        // The gap grows with the font: a character width of 7 gives 21 pixels, and one below 4
        // gives 12.
        const int gap = 3 * wxMax(4, GetCharWidth());
        for (int c = 0; c < kColumns; ++c)
            list->SetColumnWidth(c, widths[c] + gap);
        // Each heading as wide as its column, the first past the list's frame.
        if (headings.size() == static_cast<size_t>(kColumns)) {
            // The size difference covers both sides, so half of it is the left frame. With a
            // difference of 4 the spacer below is 2 + 4 = 6 pixels wide.
            const int frame = (list->GetSize().x - list->GetClientSize().x) / 2;
            wxSizer* headingRow = headings[0]->GetContainingSizer();
            headingRow->Insert(0, frame + kTextInset, 0);
            for (int c = 0; c < kColumns; ++c) {
                // Looked up by window and not by position, because the spacer just inserted has
                // moved every item by one. The border is removed so that it does not add to the
                // column width.
                if (wxSizerItem* item = headingRow->GetItem(headings[c]))
                    item->SetBorder(0);
                headings[c]->SetMinSize(wxSize(list->GetColumnWidth(c), -1));
            }
        }
        list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CInOutListDlg::OnActivated, this);
    }
    // A stored row past the last module falls back to the first: with 8 modules, 7 is kept and 8
    // becomes 0. A negative value passes through and SelectLine then selects nothing.
    int n = GetProfileInt("INOUTLIST", "LastSelection", 0);
    if (n > inst.m_ioModules.m_nCount - 1)
        n = 0;
    SelectLine(n);
    DisableParentWindow(this);
    // Entered in the shared state last, when the list is filled and a row selected.
    if (CMainFrameState* frame = GetMainFrame())
        frame->m_pInOutListDlg = this;
    return true;
}

void CInOutListDlg::PostNcDestroy()
{
    // The pointer is cleared only if it is still this dialog, so a list opened in the meantime
    // keeps its entry.
    if (CMainFrameState* frame = GetMainFrame())
        if (frame->m_pInOutListDlg == this)
            frame->m_pInOutListDlg = nullptr;
}

void CInOutListDlg::OnActivated(wxListEvent& event)
{
    // The activated row is selected first, because OpenSelectedChannel works from the selection
    // and not from the event.
    SelectLine(static_cast<int>(event.GetIndex()));
    OpenSelectedChannel();
}

// Gives -1 when no row is selected or the template has no list.
int CInOutListDlg::GetSelectedLine() const
{
    wxListCtrl* list = List();
    return list ? static_cast<int>(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) : -1;
}

// Clears every selected row before selecting the new one, so one row at most is left selected. A
// line out of range therefore just clears the selection.
void CInOutListDlg::SelectLine(int line)
{
    wxListCtrl* list = List();
    if (!list)
        return;
    for (long i = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = list->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        list->SetItemState(i, 0, wxLIST_STATE_SELECTED);
    // The focus moves along with the selection, so the keyboard goes on from the same row.
    if (line >= 0 && line < list->GetItemCount())
        list->SetItemState(line, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

void CInOutListDlg::OpenSelectedChannel()
{
    CMainFrameState* frame = GetMainFrame();
    if (!frame || !g_pInstrument)
        return;
    CInstrument& inst = *g_pInstrument;
    // A negative index covers rows that stand for no channel, and nothing is opened then.
    const int index = ChannelIndexOfLine(inst, GetSelectedLine(), m_bSetPointList);
    if (index < 0)
        return;
    int templateId = 0;
    BOOL band = FALSE;
    // PrepareChannelOpen also fills templateId and band, which are used only in the Dialog case.
    switch (PrepareChannelOpen(*frame, inst, index, &templateId, &band)) {
    case ChannelOpen::DemandSync:
        ShowMessageBoxText("This DI channel is used for Demand Synchronization.",
            LoadLangString(IDS_DEMAND_SYNC_CAPTION), this, 0);
        break;
    // Only the reading window is opened here; no channel dialog follows from this call.
    case ChannelOpen::ModbusRead:
        frame->OpenAlarmWnd(this, LoadLangString(IDS_READING_CHANNEL), CString());
        break;
    case ChannelOpen::Dialog:
        frame->OpenChannelDialog(templateId, band);
        break;
    case ChannelOpen::Nothing:
        break;
    }
}

// ---- the module test notice ----

CInOutWaitDlg::~CInOutWaitDlg() { RunPostNcDestroy(); }

bool CInOutWaitDlg::Create(wxWindow* parent)
{
    if (!CreateFromTemplate(IDD_IN_OUT_WAIT, parent))
        return false;
    Show();
    return true;
}

bool CInOutWaitDlg::OnInitDialog()
{
    SetAffirmativeId(1);
    SetEscapeId(2);
    // The labels get a copy of the strings, so the creator has to set the members before Create; a
    // later change would not show.
    SetControlText(1220, FromLatin1(m_strHeading));
    SetControlText(1221, FromLatin1(m_strStatus));
    SetControlText(1219, FromLatin1(m_strNote));
    CenterOnParentWindow(this);
    // Lets other code reach the notice through the main-frame state. Unlike the list, the notice
    // does not disable its parent.
    if (CMainFrameState* frame = GetMainFrame())
        frame->m_pInOutWaitDlg = this;
    return true;
}

void CInOutWaitDlg::PostNcDestroy()
{
    // As with the list, only this notice's own entry is cleared.
    if (CMainFrameState* frame = GetMainFrame())
        if (frame->m_pInOutWaitDlg == this)
            frame->m_pInOutWaitDlg = nullptr;
}

// ---- the channel dialogs ----

BOOL CreateChannelDialog(int templateId, BOOL bandLayout, wxWindow* parent)
{
    // TRUE means that the template id is known, not that a window was built: a failed Create
    // deletes the dialog and still returns TRUE. Built dialogs are left to their windows, as no
    // pointer is handed back.
    switch (templateId) {
    // Three layouts share one class, so the template id is passed on, and the band flag matters
    // for this class only.
    case IDD_DIGITAL_OUT:
    case IDD_DIGITAL_OUT_PULSE:
    case IDD_DIGITAL_OUT_BAND: {
        auto* dlg = new CDigitalOutDlg;
        if (!dlg->Create(templateId, bandLayout, parent))
            delete dlg; // never built: no window to destroy
        return TRUE;
    }
    case IDD_ANALOG_IN: {
        auto* dlg = new CAnalogInDlg;
        if (!dlg->Create(parent))
            delete dlg; // never built: no window to destroy
        return TRUE;
    }
    case IDD_PULSE_OUT: {
        auto* dlg = new CPulseOutDlg;
        if (!dlg->Create(parent))
            delete dlg; // never built: no window to destroy
        return TRUE;
    }
    case IDD_COUNTER: {
        auto* dlg = new CCounterDlg;
        if (!dlg->Create(parent))
            delete dlg; // never built: no window to destroy
        return TRUE;
    }
    case IDD_ANALOG_OUT: {
        auto* dlg = new CAnalogOutDlg;
        if (!dlg->Create(parent))
            delete dlg; // never built: no window to destroy
        return TRUE;
    }
    // An id without a class here gives FALSE and creates nothing, so the caller can tell it from a
    // known one.
    default:
        return FALSE;
    }
}
