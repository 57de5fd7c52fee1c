#pragma once
// Modal runs in progress. A window that owns a modal box on some caller's
// stack must not go while the box runs: closing waits until every run has
// ended.
#include <wx/string.h>

class wxTopLevelWindow;

// Starts the bookkeeping (once per toolkit start; the program's start does it).
void StartModalRunTracking();
void StopModalRunTracking();

// Whether a modal box runs now.
bool IsModalRunOpen();

// For a close request: when modal boxes run, ends them as their Cancel would,
// innermost first, each once the one over it has returned (a box opened
// meanwhile answers Cancel unseen); asks the window to close again once all
// have returned and answers true (the caller closes nothing now); false when
// none runs.
bool DeferCloseWhileModal(wxTopLevelWindow* window, bool force);

// A message box with an OK button over the main window, built by the toolkit
// rather than the desktop so that a close request can end it too.
void RunMessageBox(const wxString& text, const wxString& caption, long icon);
