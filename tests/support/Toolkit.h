#pragma once
// The toolkit and the English pack for the window tests of every folder.

namespace korvane::test {

// Starts the toolkit (with the image handlers) unless it runs already;
// false without a display. startedNow, when given, tells whether this call
// started it: a suite that started it may end it with wxEntryCleanup.
bool StartToolkit(bool* startedNow = nullptr);

// Loads the English pack built with the tests and makes it the current
// pack; a pack that does not load fails the running test and gives false.
bool LoadEnglishPack();

} // namespace korvane::test
