#pragma once
#include <wx/wx.h>
#include <wx/docmdi.h>

#include "app/MainFrameState.h"

// Status bar panes.
constexpr int STATUS_PANE_COUNT = 5;

class CMainFrame : public wxDocMDIParentFrame, public CMainFrameState {
public:
    CMainFrame(wxDocManager* manager, const wxString& title, const wxPoint& pos, const wxSize& size);
    ~CMainFrame() override;

    // Window side of the state's hooks.
    void UpdateStatusBar(const CString& serial, const CString& model, const CString& wiring) override;
    void UpdateAutoDownloadCheck() override;
    void ShowConnectionDialog() override;
    void ShowConnectWaitDialog(wxWindow* pParent, const CString& line1, const CString& line2) override;
    void UpdateActiveDocumentViews() override;

    // Sets a status pane's text (Latin-1 protocol text or UTF-8 pack text).
    void SetPaneText(int pane, const wxString& text);

    // Installs the language pack's menu, accelerators and icon.
    bool ApplyLanguageResources();

private:
    void OnClose(wxCloseEvent& event);
    void OnUpdateHelp(wxUpdateUIEvent& event);
    void StorePosition();
};

CMainFrame* GetMainWindow();

// wxString from a byte string of the protocol (Latin-1).
wxString FromLatin1(const CString& text);
