// The converters' strings of the English pack have the structure the code
// relies on.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "instrument/SharedText.h"
#include "platform/CString.h"
#include "support/TestEnv.h"

namespace {

// Checks the shape of the English string pack, so that a changed text which breaks a list or a
// title fails here. Each test loads a pack file into a map from string number to text and looks up
// the numbers it needs. Looking up a number the file lacks gives an empty text, which then fails
// the check made on it.
std::map<int, std::string> ReadPackStrings(const char* file)
{
    std::map<int, std::string> table;
    std::istringstream in(korvane::test::ReadFileBytes(std::string(KORVANE_TEST_SOURCE_DIR) + "/lang/English/" + file));
    std::string line;
    while (std::getline(in, line)) {
        // Only the first tab separates number and text, so later ones stay in the text; a repeated
        // number keeps its last text.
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
    // Commas only separate the letters: "1,2,3" becomes "123", which just meets the minimum of
    // three.
    phases.Remove(',');
    EXPECT_GE(phases.GetLength(), 3);
    EXPECT_FALSE(strings[61529].empty());
}

TEST(ConvertPackTest, ColumnHeadingsOfVoltageDropAndCaptureTables)
{
    std::map<int, std::string> strings = ReadPackStrings("strings-convert.txt");
    CString headings = strings[62604];
    // The list starts with a comma, so item 0 is empty and the 14 headings are items 1 to 14.
    ASSERT_EQ(CountListItems(headings, ','), 15);
    EXPECT_TRUE(ExtractListItem(headings, 0, ',').IsEmpty());
    for (int i = 1; i <= 14; ++i)
        EXPECT_FALSE(ExtractListItem(headings, i, ',').IsEmpty()) << i;
    EXPECT_FALSE(strings[61430].empty());
    EXPECT_FALSE(strings[60016].empty());
}

TEST(ConvertPackTest, EventTexts)
{
    std::map<int, std::string> strings = ReadPackStrings("strings-convert.txt");
    // The output word is the text before its number.
    EXPECT_NE(ReadPackStrings("strings-engine.txt")[60063].find('1'), std::string::npos);
    for (int id : {460, 461, 76, 77, 61262, 61263})
        EXPECT_FALSE(strings[id].empty()) << id;
    EXPECT_NE(strings[76], strings[77]);
    EXPECT_NE(strings[61262], strings[61263]);
}

} // namespace

namespace {

TEST(ConvertPackTest, EnergyAndEventTitles)
{
    std::map<int, std::string> strings = ReadPackStrings("strings-convert.txt");
    // The pack writes a TAB as "\t".
    auto fields = [](const std::string& text) {
        // Counting starts at 1 because the marks stand between fields: two marks make three
        // fields, and a mark at the end adds an empty one.
        int n = 1;
        for (size_t at = text.find("\\t"); at != std::string::npos; at = text.find("\\t", at + 2))
            ++n;
        return n;
    };
    EXPECT_EQ(fields(strings[60156]), 8);
    EXPECT_EQ(fields(strings[452]), 10);
    for (int id : {62611, 60015, 60016})
        EXPECT_FALSE(strings[id].empty()) << id;
}

} // namespace
