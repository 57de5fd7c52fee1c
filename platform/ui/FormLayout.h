#pragma once
// Layout rules shared by every window built from a pack template.
class wxWindow;

// A group box shows while anything in it shows: a group whose fields are all
// hidden leaves no empty frame. Building a template applies it; a dialog
// that shows or hides fields later calls it again.
void FitGroupBoxes(wxWindow* dlg);
