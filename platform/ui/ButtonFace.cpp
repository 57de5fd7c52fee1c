/*
 * Caches the button-face colour and a brush owned here, both filled by CreateButtonFaceBrush.
 */
#include "platform/ui/ButtonFace.h"

#include <wx/settings.h>
#include <wx/window.h>

wxColour g_clrButtonFace;
wxBrush* g_hButtonFaceBrush = nullptr;

BOOL CreateButtonFaceBrush()
{
    g_clrButtonFace = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    // A repeated call replaces the brush, so pointers fetched earlier become invalid.
    delete g_hButtonFaceBrush;
    g_hButtonFaceBrush = new wxBrush(g_clrButtonFace, wxBRUSHSTYLE_SOLID);
    return g_hButtonFaceBrush->IsOk() ? TRUE : FALSE;
}

void DeleteButtonFaceBrush()
{
    delete g_hButtonFaceBrush;
    // Null makes a second delete harmless.
    g_hButtonFaceBrush = nullptr;
}

wxColour GetButtonFaceColor() { return g_clrButtonFace; }

wxColour GetViewBackColor() { return g_clrButtonFace; }

wxBrush* GetButtonFaceBrush() { return g_hButtonFaceBrush; }

void SetClassBackgroundBrush(wxWindow* window)
{
    // Before the colour is created, the window keeps its own background.
    if (window && g_clrButtonFace.IsOk())
        window->SetBackgroundColour(g_clrButtonFace);
}
