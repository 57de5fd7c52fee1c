#pragma once
#include "platform/CString.h"
// Stand-ins for the tool windows the main frame opens whose own modules are
// not built yet. Each is a small window built in code (the pack has no
// template for them yet), named "StandIn<template id>", that keeps the main
// frame's pointer to it as the real dialog will. The modules that build the
// real dialogs replace these classes.
#include <vector>

#include <wx/dialog.h>

#include "platform/Types.h"

class CStandInDlg : public wxDialog {
public:
    ~CStandInDlg() override;
    bool Create(int templateId, wxWindow* parent, const wxString& title);
    // The dialog's cancel operation: closes it.
    virtual void CancelOperation();
    bool Destroy() override;
    int GetTemplateId() const { return m_nTemplateId; }

    // Template ids of the stand-ins opened so far, for tests.
    static std::vector<int>& OpenedTemplates();

protected:
    // Once, when the window goes: clear the main frame's pointer.
    virtual void Release() {}
    void RunRelease();

private:
    int m_nTemplateId = 0;
    bool m_bReleased = false;
};

class CCommandPanel : public CStandInDlg {
public:
    ~CCommandPanel() override { RunRelease(); }
    void UpdateButtons() {}

protected:
    void Release() override;
};

class CCommSettingsDlg : public CStandInDlg {
public:
    ~CCommSettingsDlg() override { RunRelease(); }

protected:
    void Release() override;
};


