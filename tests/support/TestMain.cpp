#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "support/TestEnv.h"

int main(int argc, char** argv)
{
    // Run in the user's locale, as the program's toolkit would switch to it;
    // the suite runs once more under de_DE.UTF-8 to prove numbers stay in "C".
    std::setlocale(LC_ALL, "");
    testing::InitGoogleTest(&argc, argv);
    korvane::test::InitTestEnvironment();
    int rc = RUN_ALL_TESTS();
    korvane::test::CleanupTestEnvironment();
    return rc;
}
