#pragma once
// The command panel (template 280): a small modeless tool window that
// connects to an instrument by serial number, keeps its own list of serial
// numbers and starts the instrument's setup operations. It disables the
// main window while open and clears the main frame's pointer when it goes.
#include <wx/bitmap.h>

#include "link/PanelRules.h"
#include "platform/CString.h"
#include "platform/ui/PackDialog.h"

class CCommandPanel : public CPackDialog {
public:
    CCommandPanel() = default;
    ~CCommandPanel() override;
    // FALSE when the pack lacks the template or one of bitmaps 210..213.
    bool Create(wxWindow* parent);

    void UpdateButtons();
    void ArrangeButtons();
    // Closes without saving the list (link lost, tool windows closing).
    void CancelOperation();

    // Button handlers.
    void OnConnect();
    void OnProgramming();
    void OnInOutSetup();
    void OnMemorySetup();
    void OnTimeBands();
    void OnPrinterSetup();
    void OnOptionSetup();
    void OnDelete();
    void OnSelchangeSerial();
    void OnEditchangeSerial();

    CString m_strSerial;
    // Bitmaps of button 1104: normal, pressed, focused, disabled.
    wxBitmap m_abmpButton[4];

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    void PostNcDestroy() override;

private:
    class Controls;
    void UpdateData(bool save);
    CStringArray ListItems() const;
    void SetListItems(const CStringArray& items, int select);
    void SaveList();
};
