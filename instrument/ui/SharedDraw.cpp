#include "instrument/ui/SharedDraw.h"

#include <wx/dc.h>
#include <wx/settings.h>
#include <wx/window.h>

#include "instrument/SharedText.h"

wxColour g_clrButtonFace;
wxBrush* g_hButtonFaceBrush = nullptr;

namespace {

void DrawSegments(wxDC* dc, const std::vector<SymbolSegment>& segments)
{
    if (!dc)
        return;
    for (const SymbolSegment& s : segments)
        dc->DrawLine(s.x1, s.y1, s.x2, s.y2);
}

} // namespace

BOOL CreateButtonFaceBrush()
{
    g_clrButtonFace = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    delete g_hButtonFaceBrush;
    g_hButtonFaceBrush = new wxBrush(g_clrButtonFace, wxBRUSHSTYLE_SOLID);
    return g_hButtonFaceBrush->IsOk() ? TRUE : FALSE;
}

void DeleteButtonFaceBrush()
{
    delete g_hButtonFaceBrush;
    g_hButtonFaceBrush = nullptr;
}

wxColour GetButtonFaceColor() { return g_clrButtonFace; }

wxColour GetViewBackColor() { return g_clrButtonFace; }

wxBrush* GetButtonFaceBrush() { return g_hButtonFaceBrush; }

void SetClassBackgroundBrush(wxWindow* window)
{
    if (window && g_clrButtonFace.IsOk())
        window->SetBackgroundColour(g_clrButtonFace);
}

void DrawInductiveSymbol(wxDC* dc, int right, int top, int width, int height)
{
    DrawSegments(dc, InductiveSymbolSegments(right, top, width, height));
}

void DrawCapacitiveSymbol(wxDC* dc, int right, int top, int width, int height)
{
    DrawSegments(dc, CapacitiveSymbolSegments(right, top, width, height));
}
