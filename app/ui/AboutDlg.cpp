#include "app/ui/AboutDlg.h"

#include <wx/statbmp.h>

#include "app/ui/ZenthaApp.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"

namespace {

constexpr const char* kVersion = " - Ver 3.19";

} // namespace

CAboutDlg::~CAboutDlg() { RunPostNcDestroy(); }

bool CAboutDlg::OnInitDialog()
{
    CenterOnParentWindow(this);
    auto* app = dynamic_cast<CZenthaApp*>(wxTheApp);
    const CString title = app ? app->m_strTitle : CString("KORVANE");
    SetTitle(LoadLangStringW(62601) + FromLatin1(title));
    SetControlText(IDC_ABOUT_TITLE, FromLatin1(title + kVersion));
    // The notice line invites to the maker's web site: without an address
    // in the settings there is nowhere to go, and the line is not shown.
    const CString address = GetProfileString("General", ABOUT_WEB_ADDRESS_KEY, "");
    if (!address.IsEmpty()) {
        m_link.Attach(FindControl<wxStaticText>(this, IDC_ABOUT_LINK));
        m_link.SetTarget(address);
    } else {
        ShowControl(IDC_ABOUT_LINK, false);
    }
    DisableParentWindow(this);
    if (auto* icon = FindControl<wxStaticBitmap>(this, IDC_ABOUT_ICON)) {
        wxIcon image = GetLanguagePack() ? GetLanguagePack()->LoadIcon(6) : wxIcon();
        if (image.IsOk())
            icon->SetIcon(image);
    }
    Layout();
    Fit();
    CenterOnParentWindow(this);
    return true;
}

void CAboutDlg::PostNcDestroy()
{
    // Closing any box clears the pointer, as each command opens another box.
    if (auto* app = dynamic_cast<CZenthaApp*>(wxTheApp))
        app->m_pAboutDlg = nullptr;
}
