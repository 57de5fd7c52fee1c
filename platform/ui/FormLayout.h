#pragma once
// Layout rules shared by every window built from a pack template.
class wxSizerItem;
class wxWindow;

// A group box shows while anything in it shows: a group whose fields are all
// hidden leaves no empty frame. Building a template applies it; a dialog
// that shows or hides fields later calls it again.
void FitGroupBoxes(wxWindow* dlg);

// The item just before a window in the sizer that holds it: the cell left of
// a field in a form grid, the row above a list in a column. None for the
// first item or a window outside any sizer.
wxSizerItem* SizerItemBefore(wxWindow* window);
