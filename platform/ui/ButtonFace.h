#pragma once
// The system's button-face colour and a solid brush of it, which every
// window paints its background with; created once at start-up and deleted
// at exit.
#include <wx/brush.h>
#include <wx/colour.h>

#include "platform/Types.h"

class wxWindow;

extern wxColour g_clrButtonFace;
extern wxBrush* g_hButtonFaceBrush;

BOOL CreateButtonFaceBrush();
void DeleteButtonFaceBrush();
wxColour GetButtonFaceColor();
wxColour GetViewBackColor();
wxBrush* GetButtonFaceBrush();
// Gives the window the shared background colour.
void SetClassBackgroundBrush(wxWindow* window);
