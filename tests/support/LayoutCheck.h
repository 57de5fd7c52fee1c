#pragma once
// Checks that a shown window reads as a form: its visible controls do not
// cover each other, show their whole text and stay inside its client area
// (the parts of a composite window such as a calendar inside that window).
#include <string>
#include <vector>

class wxWindow;

namespace korvane::test {

// Pumps until the controls of dlg stay put (GTK places them over a few
// frames), then names every control that overlaps another, cuts its text
// or lies outside the client area; empty when the window reads well.
std::vector<std::string> LayoutFaults(wxWindow* dlg);

// The same, each fault a failure of the running test.
void ExpectReadableLayout(wxWindow* dlg);

} // namespace korvane::test
