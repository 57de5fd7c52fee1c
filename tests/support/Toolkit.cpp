#include "support/Toolkit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/module.h>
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

namespace {
// Reaches the toolkit's list of registered modules.
class ModuleList : public wxModule {
public:
    static void Forget(const wxString& className)
    {
        for (wxModule* module : ms_modules) {
            if (className == module->GetClassInfo()->GetClassName()) {
                wxModule::UnregisterModule(module);
                return;
            }
        }
    }
};
} // namespace

void EndToolkit()
{
    // The toolkit's native renderer lives for the process and hands what it
    // does not draw itself (list headers' contents) to the generic renderer,
    // which a session's end deletes: the next session's headers would paint
    // through a deleted object. The hidden widgets the native renderer draws
    // with are destroyed at the end too, with dangling pointers left behind.
    // Both stay for the next session.
    ModuleList::Forget("wxGenericRendererModule");
    ModuleList::Forget("WidgetsCleanupModule");
    wxEntryCleanup();
}

void KeepEnglishPackRead()
{
    // Never freed: the toolkit session a dialog was built in may be over
    // when the process ends, and what is held here outlives every session.
    static CLanguagePack* kept = [] {
        wxString error;
        CLanguagePack* pack = CLanguagePack::Load(KORVANE_TEST_BIN_DIR "/English.xrs", &error).release();
        if (!pack)
            ADD_FAILURE() << "English pack: " << error.utf8_str();
        return pack;
    }();
    (void)kept;
}

bool LoadEnglishPack()
{
    KeepEnglishPackRead();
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

bool PumpPosted(int ms)
{
    auto handled = std::make_shared<bool>(false);
    wxTheApp->CallAfter([handled] { *handled = true; });
    return PumpUntil([handled] { return *handled; }, ms);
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
