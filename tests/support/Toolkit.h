#pragma once
// The toolkit and the English pack for the window tests of every folder,
// and the small helpers that run its events and click its buttons.
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <wx/window.h>

namespace korvane::test {

// Starts the toolkit (with the image handlers) unless it runs already;
// false without a display. startedNow, when given, tells whether this call
// started it: a suite that started it may end it with EndToolkit.
bool StartToolkit(bool* startedNow = nullptr);

// Ends the toolkit's session (wxEntryCleanup) so that another may start in
// the same process. What the toolkit's renderer keeps pointers to for the
// whole process (the generic renderer, hidden widgets) is kept alive
// instead of freed, for the next session.
void EndToolkit();

// A suite of window tests: the toolkit runs from before its first test to
// after its last, and is ended then only if the suite started it.
class ToolkitSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_running = StartToolkit(&s_startedHere); }
    static void TearDownTestSuite()
    {
        if (s_startedHere)
            EndToolkit();
        s_running = s_startedHere = false;
    }
    // False without a display.
    static bool Running() { return s_running; }

private:
    static inline bool s_running = false;
    static inline bool s_startedHere = false;
};

// Loads the English pack built with the tests and makes it the current
// pack; a pack that does not load fails the running test and gives false.
bool LoadEnglishPack();

// Reads the English pack once for the process and holds it, so that every
// later load of the same bytes (a test's own copy of it, the program started
// inside the test process) shares what was parsed instead of parsing its
// templates again. Call with the toolkit running.
void KeepEnglishPackRead();

// Runs the toolkit's events, timers and idle work for about ms milliseconds
// (0: what is waiting now) in an event loop of its own.
void Pump(int ms = 0);

// Pumps until done() holds or ms milliseconds are up; gives done()'s last
// answer.
bool PumpUntil(const std::function<bool()>& done, int ms);

// Pumps until what was posted to the application before the call (calls
// after, queued events, also from other threads) has been handled, at most
// ms milliseconds; whether it was. A test that proves something did not
// happen waits with it for the event that would have done it.
bool PumpPosted(int ms = 20000);

// Handles what is already queued, without an event loop of its own: rounds
// times the pending events, with yield also the toolkit's waiting input
// (wxApp::Yield), then the idle work.
void Drain(int rounds, bool yield = false);

// Sends control id of dlg a button click as the toolkit reports one; a
// missing control fails the running test.
void Click(wxWindow* dlg, int id);

// Every top-level T that is shown and not being deleted.
template <class T>
std::vector<T*> AllShown()
{
    std::vector<T*> found;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* t = dynamic_cast<T*>(w); t && w->IsShown() && !w->IsBeingDeleted())
            found.push_back(t);
    return found;
}

// The first of them, or nullptr.
template <class T>
T* FindShown()
{
    const std::vector<T*> all = AllShown<T>();
    return all.empty() ? nullptr : all.front();
}

// The first top-level T that runs modal, or nullptr.
template <class T>
T* FindModal()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* found = dynamic_cast<T*>(w); found && found->IsModal())
            return found;
    return nullptr;
}

} // namespace korvane::test
