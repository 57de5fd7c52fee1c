#include "support/Toolkit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include <wx/app.h>
#include <wx/image.h>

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

} // namespace korvane::test
