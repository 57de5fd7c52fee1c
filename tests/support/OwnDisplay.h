#pragma once
// A private X server for one test process, so window tests can run side by
// side: no other test's window can cover, focus or be found by title on it.

namespace korvane::test {

// When KORVANE_TEST_OWN_DISPLAY=1, starts Xvfb on a free display number
// (chosen by the server itself) and points DISPLAY at it. Gives false when
// the server was asked for and did not start.
bool StartOwnDisplayIfAsked();
void StopOwnDisplay();

} // namespace korvane::test
