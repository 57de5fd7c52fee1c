/*
 * Lists the phone-book entries with an icon for their state and dials the chosen one. OnInitDialog
 * prepares the images and handlers, then starts the listing, which hands entries to EntryCallback
 * together with the dialog's address. The callback casts that address back, so the registration
 * has to be withdrawn before the object goes. The connect button and a double click both end in
 * RASExecuteConnection.
 */
#include "link/ui/DialUpDlg.h"

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include "link/DialUp.h"
#include "link/ui/RasDialer.h"
#include "platform/ui/LanguagePack.h"

namespace {

constexpr int kDialogIcon = 2;
constexpr int kImageSize = 32;

} // namespace

CDialUpDlg::~CDialUpDlg()
{
    // Must run in this destructor: by the time the base destructor runs, a virtual call no longer
    // reaches the PostNcDestroy of this class.
    RunPostNcDestroy();
}

void CDialUpDlg::PostNcDestroy()
{
    WithdrawRasEntryCallback(&CDialUpDlg::EntryCallback, reinterpret_cast<long>(this));
}

wxListCtrl* CDialUpDlg::List() const
{
    return FindControl<wxListCtrl>(const_cast<CDialUpDlg*>(this), IDC_DIAL_UP_LIST);
}

bool CDialUpDlg::OnInitDialog()
{
    CLanguagePack* pack = GetLanguagePack();
    if (pack) {
        const wxIcon icon = pack->LoadIcon(kDialogIcon);
        if (icon.IsOk())
            SetIcon(icon);
    }
    wxListCtrl* list = List();
    if (list) {
        auto* images = new wxImageList(kImageSize, kImageSize, true, 1);
        for (int id : {IDI_DIAL_UP_ENTRY, IDI_DIAL_UP_NOT_CONNECTED, IDI_DIAL_UP_CONNECTED}) {
            wxIcon icon = pack ? pack->LoadIcon(id) : wxIcon();
            if (icon.IsOk() && icon.GetWidth() == kImageSize && icon.GetHeight() == kImageSize)
                images->Add(icon);
            else
                images->Add(wxBitmap(kImageSize, kImageSize)); // keeps the indexes
        }
        // The list control takes ownership of the images and deletes them, so nothing here frees
        // them.
        list->AssignImageList(images, wxIMAGE_LIST_NORMAL);
        list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { UpdateConnectButton(); e.Skip(); });
        list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& e) { UpdateConnectButton(); e.Skip(); });
        // The list passes the mouse events of its inner window on to itself
        // first, in the coordinates its hit test takes.
        list->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
            OnListDoubleClick(e.GetPosition());
            e.Skip();
        });
    }
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnConnect(); }, IDC_DIAL_UP_CONNECT);
    if (wxWindow* connect = FindControlWindow(this, IDC_DIAL_UP_CONNECT))
        connect->Disable();
    CenterOnParentWindow(this);
    // Comes last, so that an entry inserted by the callback finds its image and the selection
    // handlers in place.
    RASEnumConnections(&CDialUpDlg::EntryCallback, reinterpret_cast<long>(this));
    return true;
}

int CDialUpDlg::EntryCallback(const char* entryName, long param)
{
    auto* dlg = reinterpret_cast<CDialUpDlg*>(param);
    wxListCtrl* list = dlg ? dlg->List() : nullptr;
    if (!list || !entryName)
        return 1;
    const wxString name = FromLatin1(entryName);
    // Runs from the end because deleting an item moves the later ones down by one. A repeated
    // entry is thus replaced, and reappears at the end of the list.
    for (long i = list->GetItemCount() - 1; i >= 0; --i)
        if (list->GetItemText(i) == name)
            list->DeleteItem(i);
    const int image = RASGetConnectionState(entryName) == 1 ? 2 : 1;
    list->InsertItem(list->GetItemCount(), name, image);
    // Replacing an entry may have removed the selected item, so the button is set again.
    dlg->UpdateConnectButton();
    return 1;
}

void CDialUpDlg::UpdateConnectButton()
{
    wxListCtrl* list = List();
    const bool selected = list && list->GetSelectedItemCount() > 0;
    if (wxWindow* connect = FindControlWindow(this, IDC_DIAL_UP_CONNECT))
        connect->Enable(selected);
}

void CDialUpDlg::OnConnect()
{
    wxListCtrl* list = List();
    // With no selection GetNextItem gives -1, which Dial turns away.
    if (list)
        Dial(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void CDialUpDlg::OnListDoubleClick(const wxPoint& point)
{
    wxListCtrl* list = List();
    if (!list)
        return;
    int flags = 0;
    const long item = list->HitTest(point, flags);
    if (item < 0 || !(flags & wxLIST_HITTEST_ONITEM))
        return;
    // Dialled once the mouse event is over: the dial runs dialogs of its own.
    const CString entry = ToLatin1(list->GetItemText(item));
    // The lambda holds its own copy of the name, as the item may be gone when it runs.
    CallAfter([entry] { RASExecuteConnection(entry.c_str()); });
}

void CDialUpDlg::Dial(long item)
{
    wxListCtrl* list = List();
    if (!list || item < 0 || item >= list->GetItemCount())
        return;
    const CString entry = ToLatin1(list->GetItemText(item));
    // The chooser stays open; the dial shows its own windows.
    RASExecuteConnection(entry.c_str());
}
