#pragma once
// Drawing shared by the windows: the button-face colour and brush (from
// platform/ui/ButtonFace.h), and the two circuit symbols of the live readings
// view.
#include "platform/Types.h"
#include "platform/ui/ButtonFace.h"

class wxDC;

// Draw with the device context's current pen; (right, top) anchor the
// symbol, width and height size it.
void DrawInductiveSymbol(wxDC* dc, int right, int top, int width, int height);
void DrawCapacitiveSymbol(wxDC* dc, int right, int top, int width, int height);
