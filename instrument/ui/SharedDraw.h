#pragma once
// Drawing shared by the windows: the button-face colour and brush that every
// window paints its background with, and the two circuit symbols of the live
// readings view.
#include <wx/brush.h>
#include <wx/colour.h>

#include "platform/Types.h"

class wxDC;
class wxWindow;

// The system's button-face colour and a solid brush of it; created once at
// start-up and deleted at exit.
extern wxColour g_clrButtonFace;
extern wxBrush* g_hButtonFaceBrush;

BOOL CreateButtonFaceBrush();
void DeleteButtonFaceBrush();
wxColour GetButtonFaceColor();
wxColour GetViewBackColor();
wxBrush* GetButtonFaceBrush();
// Gives the window the shared background colour.
void SetClassBackgroundBrush(wxWindow* window);

// Draw with the device context's current pen; (right, top) anchor the
// symbol, width and height size it.
void DrawInductiveSymbol(wxDC* dc, int right, int top, int width, int height);
void DrawCapacitiveSymbol(wxDC* dc, int right, int top, int width, int height);
