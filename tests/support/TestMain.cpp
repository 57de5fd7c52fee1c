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

namespace {
// A toolkit assertion fails the test instead of opening a dialog that would
// wait forever under Xvfb.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(static_cast<const char*>(file.utf8_str()), line)
        << "toolkit assertion in " << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
}
} // namespace

int main(int argc, char** argv)
{
    // Run in the user's locale, as the program's toolkit would switch to it;
    // the suite runs once more under de_DE.UTF-8 to prove numbers stay in "C".
    std::setlocale(LC_ALL, "");
    if (!korvane::test::StartOwnDisplayIfAsked())
        return 2;
    testing::InitGoogleTest(&argc, argv);
    wxSetAssertHandler(FailOnAssert);
    korvane::test::InitTestEnvironment();
    int rc = RUN_ALL_TESTS();
    korvane::test::CleanupTestEnvironment();
    korvane::test::StopOwnDisplay();
    return rc;
}
