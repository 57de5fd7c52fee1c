/*
 * Draws the inductive and capacitive symbols as straight lines, whose coordinates come from the
 * segment functions of SharedText; only the drawing itself needs a device context.
 */
#include "instrument/ui/SharedDraw.h"

#include <wx/dc.h>
#include <wx/settings.h>
#include <wx/window.h>

#include "instrument/SharedText.h"

namespace {

void DrawSegments(wxDC* dc, const std::vector<SymbolSegment>& segments)
{
    // A null device context draws nothing.
    if (!dc)
        return;
    for (const SymbolSegment& s : segments)
        dc->DrawLine(s.x1, s.y1, s.x2, s.y2);
}

} // namespace

void DrawInductiveSymbol(wxDC* dc, int right, int top, int width, int height)
{
    DrawSegments(dc, InductiveSymbolSegments(right, top, width, height));
}

void DrawCapacitiveSymbol(wxDC* dc, int right, int top, int width, int height)
{
    DrawSegments(dc, CapacitiveSymbolSegments(right, top, width, height));
}
