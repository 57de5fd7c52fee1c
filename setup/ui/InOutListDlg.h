#pragma once
// The list of the instrument's I/O channels (or of its set-points), which
// opens the dialog of the channel the user picks, and the small notice shown
// while an analog-output module is asked whether it works.
#include <vector>

#include "platform/CString.h"
#include "platform/ui/PackDialog.h"

class wxListCtrl;
class wxListEvent;

class CInOutListDlg : public CPackDialog {
public:
    CInOutListDlg() = default;
    ~CInOutListDlg() override;
    // Builds template 214 over the parent and shows it.
    bool Create(wxWindow* parent);

    // Double click or OK: opens the selected line's channel; nothing when no
    // line is selected.
    void OpenSelectedChannel();
    // Selected line, -1 for none; selecting -1 clears the selection.
    int GetSelectedLine() const;
    void SelectLine(int line);

    // Set by the creator before Create: 1 for the set-point list.
    BOOL m_bSetPointList = FALSE;
    // The lines as built, with their tab-separated columns.
    std::vector<CString> m_astrLines;

protected:
    bool OnInitDialog() override;
    void OnOK() override { OpenSelectedChannel(); }
    void OnCancel() override { EnableParentAndDestroy(this); }
    void PostNcDestroy() override;

private:
    void OnActivated(wxListEvent& event);
    wxListCtrl* List() const;
};

class CInOutWaitDlg : public CPackDialog {
public:
    CInOutWaitDlg() = default;
    ~CInOutWaitDlg() override;
    bool Create(wxWindow* parent);

    CString m_strHeading;
    CString m_strStatus;
    CString m_strNote;

protected:
    bool OnInitDialog() override;
    void PostNcDestroy() override;
};

// Creates and shows the dialog of a channel template over the parent; FALSE
// when that dialog is not one of these.
BOOL CreateChannelDialog(int templateId, BOOL bandLayout, wxWindow* parent);
