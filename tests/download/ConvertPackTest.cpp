// The converters' strings of the English pack have the structure the code
// relies on.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "platform/CString.h"
#include "support/TestEnv.h"

namespace {

std::map<int, std::string> ReadPackStrings(const char* file)
{
    std::map<int, std::string> table;
    std::istringstream in(korvane::test::ReadFileBytes(std::string(KORVANE_TEST_SOURCE_DIR) + "/lang/English/" + file));
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos && !line.empty() && line[0] != '#')
            table[AtoiC(line.substr(0, tab).c_str())] = line.substr(tab + 1);
    }
    return table;
}

TEST(ConvertPackTest, PhaseLettersAndProgressLine)
{
    std::map<int, std::string> strings = ReadPackStrings("strings-convert.txt");
    CString phases = strings[61539];
    phases.Remove(',');
    EXPECT_GE(phases.GetLength(), 3);
    EXPECT_FALSE(strings[61529].empty());
}

} // namespace
