#pragma once
// The about box: program title and version, a notice line that links to the
// maker's web site (when the settings name one) and the program icon
// (template 100, modeless, one more box on every command).
#include "platform/ui/HyperLink.h"
#include "platform/ui/PackDialog.h"

constexpr int IDD_ABOUTBOX = 100;
constexpr int IDC_ABOUT_TITLE = 1203;
constexpr int IDC_ABOUT_LINK = 1204;
constexpr int IDC_ABOUT_ICON = 1485;

// Settings key of the maker's web address ([General], empty by default).
constexpr const char* ABOUT_WEB_ADDRESS_KEY = "WebAddress";

class CAboutDlg : public CPackDialog {
public:
    CAboutDlg() = default;
    ~CAboutDlg() override;
    bool Create() { return CreateFromTemplate(IDD_ABOUTBOX, nullptr); }

    CHyperLink m_link;

protected:
    bool OnInitDialog() override;
    void OnOK() override { EnableParentAndDestroy(this); }
    void OnCancel() override { EnableParentAndDestroy(this); }
    void PostNcDestroy() override;
};
