#pragma once
// The EN50160 recording pages: what the three share (view-only and edit
// modes, the page selector and the switch to another page, the confirmation
// and the start of a send's job) and the opener the main frame calls after
// the instrument's EN50160 setup was read.
#include <wx/window.h>

#include "memory/en50160/En50160Setup.h"
#include "platform/CString.h"
#include "platform/ui/PackDialog.h"

class CEn50160PageDlg : public CPackDialog {
public:
    // Builds the page's template over the parent (not shown).
    bool Create(wxWindow* parent) { return CreateFromTemplate(TemplateId(), parent); }
    virtual int TemplateId() const = 0;
    // Checks, stores and sends the page (its OK).
    virtual void SendSetup() = 0;

    // A view-only page shows the stored setup and sends nothing; whoever
    // creates the page sets this before Create.
    BOOL m_bViewOnly = TRUE;

protected:
    virtual int SelectorId() const = 0;
    virtual UINT NameStringId() const = 0;
    // Whether a selected page name switches to that page; the defaults the
    // target needs are written here too.
    virtual bool PrepareSwitch(En50160Page target);

    void OnOK() override { SendSetup(); }
    void OnCancel() override { EnableParentAndDestroy(this); }

    // Fills the selector with the instrument's recording functions and
    // selects the first one that begins with this page's name.
    void FillPageSelector();
    // Text of the selector's selected item; empty without a selection.
    CString SelectedPageText() const;
    void OnSelchangePage(wxCommandEvent& event);

    // Beep and the program's question box; TRUE when the user confirmed.
    BOOL Confirm(const CString& text);
    // The queued job is in place: progress window over the page's parent,
    // job started, page gone (its parent stays disabled until the job ends).
    void StartJob(UINT progressTextId);

    // Edit texts: written only when they differ, without a change event.
    CString GetText(int id) const;
    void SetText(int id, const CString& text);
    void EnableControl(int id, bool enable);
    BOOL IsChecked(int id) const;
    void SetChecked(int id, BOOL checked);
};

// Creates and shows page 0 (voltage drops), 1 (min/max/average) or 2
// (waveform capture) over the parent; nullptr when it cannot be built.
CEn50160PageDlg* OpenEn50160PageWindow(int index, BOOL viewOnly, wxWindow* parent);
