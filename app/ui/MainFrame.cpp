#include "app/ui/MainFrame.h"

#include "app/LanguageIni.h"
#include "app/ui/ZenthaApp.h"
#include "instrument/FileUtils.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"

namespace {
CMainFrame* g_pMainWindow = nullptr;
}

CMainFrame* GetMainWindow() { return g_pMainWindow; }

wxString FromLatin1(const CString& text)
{
    return wxString(text.c_str(), wxConvISO8859_1);
}

CMainFrame::CMainFrame(wxDocManager* manager, const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxDocMDIParentFrame(manager, nullptr, wxID_ANY, title, pos, size)
{
    g_pMainWindow = this;
    SetName("KorvaneMainFrame");
    CreateStatusBar(STATUS_PANE_COUNT);
    SetMinSize(wxSize(320, 240));
    ApplyLanguageResources();
    SetPaneText(0, GetLanguagePack() ? GetLanguagePack()->LoadStringW(57345) : wxString());

    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    for (int id : {ID_HELP_INDEX, ID_HELP_USING, ID_HELP, ID_CONTEXT_HELP})
        Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateHelp, this, id);
}

CMainFrame::~CMainFrame()
{
    if (g_pMainWindow == this)
        g_pMainWindow = nullptr;
}

bool CMainFrame::ApplyLanguageResources()
{
    CLanguagePack* pack = GetLanguagePack();
    if (!pack)
        return false;
    if (wxMenuBar* bar = pack->LoadMenuBar(3)) {
        wxMenuBar* old = GetMenuBar();
        SetMenuBar(bar);
        delete old;
    }
    bool found = false;
    wxAcceleratorTable accel = pack->LoadAccelerators(2, &found);
    if (found)
        SetAcceleratorTable(accel);
    wxIcon icon = pack->LoadIcon(6);
    if (icon.IsOk())
        SetIcon(icon);
    return true;
}

void CMainFrame::SetPaneText(int pane, const wxString& text)
{
    if (wxStatusBar* bar = GetStatusBar())
        if (pane >= 0 && pane < bar->GetFieldsCount())
            bar->SetStatusText(text, pane);
}

void CMainFrame::UpdateStatusBar(const CString& serial, const CString& model, const CString& wiring)
{
    SetPaneText(1, FromLatin1(serial));
    SetPaneText(2, FromLatin1(model));
    SetPaneText(3, FromLatin1(wiring));
}

void CMainFrame::UpdateAutoDownloadCheck() {}

void CMainFrame::ShowConnectionDialog() {}

void CMainFrame::ShowConnectWaitDialog(wxWindow*, const CString&, const CString&) {}

void CMainFrame::UpdateActiveDocumentViews()
{
    if (wxDocManager* manager = GetDocumentManager())
        if (wxDocument* doc = manager->GetCurrentDocument())
            doc->UpdateAllViews();
}

void CMainFrame::OnUpdateHelp(wxUpdateUIEvent& event)
{
    // The help book of the current language decides whether help is offered.
    int number = GetPrivateProfileInt("GENERAL", "LastLanguage", 1, CLanguageIni::Path());
    CString name = GetPrivateProfileString("HLP_DSP", FormatC("HLP_File%d", number), "", CLanguageIni::Path());
    event.Enable(!name.IsEmpty() && FileExists(JoinPath(GetProgramDirectory(), name + ".htb")));
}

void CMainFrame::StorePosition()
{
    if (IsIconized() || IsMaximized())
        return;
    wxPoint pos = GetPosition();
    WriteProfileInt("General", "Left", pos.x);
    WriteProfileInt("General", "Top", pos.y);
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    StorePosition();
    event.Skip();
}
