#include "support/Toolkit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/window.h>

#include "platform/ui/LanguagePack.h"

namespace korvane::test {

bool StartToolkit(bool* startedNow)
{
    if (startedNow)
        *startedNow = false;
    if (wxTheApp)
        return true;
    if (!std::getenv("DISPLAY"))
        return false;
    static int argc = 1;
    static char* argv[] = {program_invocation_short_name, nullptr};
    setenv("NO_AT_BRIDGE", "1", 0);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        ADD_FAILURE() << "the toolkit does not start on display " << std::getenv("DISPLAY");
        return false;
    }
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    if (startedNow)
        *startedNow = true;
    return true;
}

bool LoadEnglishPack()
{
    wxString error;
    auto pack = CLanguagePack::Load(KORVANE_TEST_BIN_DIR "/English.xrs", &error);
    if (!pack) {
        ADD_FAILURE() << "English pack: " << error.utf8_str();
        return false;
    }
    SetLanguagePack(std::move(pack));
    return true;
}

void Pump(int ms)
{
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        for (int i = 0; i < 1000 && loop.Pending(); ++i)
            loop.Dispatch();
        wxTheApp->ProcessPendingEvents();
        for (int i = 0; i < 10 && wxTheApp->ProcessIdle(); ++i) {
        }
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

bool PumpUntil(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        Pump(10);
    }
    return done();
}

void Drain(int rounds, bool yield)
{
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->ProcessPendingEvents();
        if (yield)
            wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
    }
}

void Click(wxWindow* dlg, int id)
{
    wxWindow* w = FindControlWindow(dlg, id);
    ASSERT_NE(w, nullptr) << "control " << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(w);
    w->ProcessWindowEvent(event);
}

} // namespace korvane::test
