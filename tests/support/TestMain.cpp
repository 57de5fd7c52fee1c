#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <wx/debug.h>
#include <wx/string.h>

#include "support/OwnDisplay.h"
#include "support/TestEnv.h"

// Font caches of the toolkit's libraries live until the process ends; they are
// not leaks of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace korvane::test {
// Gives the test about to run folders of its own below the root: settings
// (XDG_CONFIG_HOME), state (XDG_STATE_HOME), data (XDG_DATA_HOME) and a
// program folder (KORVANE_PROGRAM_DIR) that links the built program's files,
// so nothing one test writes is seen by the next, in any order (TestEnv.cpp).
void BeginTestFolders(const std::string& testName);
} // namespace korvane::test

namespace {
// A toolkit assertion fails the test instead of opening a dialog that would
// wait forever under Xvfb.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(static_cast<const char*>(file.utf8_str()), line)
        << "toolkit assertion in " << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
}
// Each test starts on folders of its own (settings, state, data, program).
class OwnFolders : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& info) override
    {
        korvane::test::BeginTestFolders(std::string(info.test_suite_name()) + "." + info.name());
    }
};
} // namespace

int main(int argc, char** argv)
{
    // Run in the user's locale, as the program's toolkit would switch to it;
    // the suite runs once more under de_DE.UTF-8 to prove numbers stay in "C".
    std::setlocale(LC_ALL, "");
    // No accessibility bridge: where the desktop's assistive service is
    // installed, the toolkit would open a bus to it that the tests never use
    // (and whose buffers live until the process ends).
    setenv("NO_AT_BRIDGE", "1", 0);
    if (!korvane::test::StartOwnDisplayIfAsked())
        return 2;
    testing::InitGoogleTest(&argc, argv);
    wxSetAssertHandler(FailOnAssert);
    korvane::test::InitTestEnvironment();
    testing::UnitTest::GetInstance()->listeners().Append(new OwnFolders);
    int rc = RUN_ALL_TESTS();
    korvane::test::CleanupTestEnvironment();
    korvane::test::StopOwnDisplay();
    return rc;
}
