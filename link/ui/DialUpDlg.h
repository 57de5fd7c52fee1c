#pragma once
// The dial-up chooser (template 31005): the phone-book entries with an icon
// for their state; the chosen one is dialled with RASExecuteConnection. Run
// modally by the communication settings dialog.
#include <wx/gdicmn.h>

#include "platform/ui/PackDialog.h"

class wxListCtrl;

constexpr int IDD_DIAL_UP = 31005;
constexpr int IDC_DIAL_UP_LIST = 31009;
constexpr int IDC_DIAL_UP_CONNECT = 31011;

// Images of the list, all 32 x 32 icons of the pack.
constexpr int IDI_DIAL_UP_ENTRY = 31021;         // image 0 (not used for entries)
constexpr int IDI_DIAL_UP_NOT_CONNECTED = 31024; // image 1
constexpr int IDI_DIAL_UP_CONNECTED = 31031;     // image 2

class CDialUpDlg : public CPackDialog {
public:
    ~CDialUpDlg() override;
    int DoModal(wxWindow* parent) { return CPackDialog::DoModal(IDD_DIAL_UP, parent); }

    wxListCtrl* List() const;
    // Dials the selected entry; nothing without a selection.
    void OnConnect();
    // A double click at that point of the list (its own coordinates): dials
    // the entry there, nothing on empty space.
    void OnListDoubleClick(const wxPoint& point);

    // Entry callback of the listing: the list shows the entry once, with the
    // image of its state. `param` is the dialog.
    static int EntryCallback(const char* entryName, long param);

protected:
    bool OnInitDialog() override;
    // The registered callback goes with the window, so a dial that ends
    // later cannot reach a closed chooser.
    void PostNcDestroy() override;

private:
    void Dial(long item);
    void UpdateConnectButton();
};
