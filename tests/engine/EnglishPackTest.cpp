// The engine's strings of the English pack have the structure the code
// relies on.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "EngineTestFrame.h"
#include "engine/ShortLabels.h"
#include "support/TestEnv.h"

namespace {

std::map<UINT, CString> ReadEngineStrings()
{
    std::map<UINT, CString> table;
    std::istringstream in(
        korvane::test::ReadFileBytes(std::string(KORVANE_TEST_SOURCE_DIR) + "/lang/English/strings-engine.txt"));
    std::string line;
    while (std::getline(in, line)) {
        // Each line is a decimal id, a tab and the text. Lines without a tab are skipped, later
        // tabs stay in the text, and an id that comes twice keeps its last text.
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        table[static_cast<UINT>(AtoiC(line.substr(0, tab).c_str()))] = CString(line.substr(tab + 1));
    }
    return table;
}

// Empty items are kept, so the count is the separators plus one: "a,,b" gives three items and an
// empty text gives one.
std::vector<CString> Split(const CString& text, char sep)
{
    std::vector<CString> items;
    int start = 0;
    for (int pos; (pos = text.Find(sep, start)) >= 0; start = pos + 1)
        items.push_back(text.Mid(start, pos - start));
    items.push_back(text.Mid(start));
    return items;
}

class EnglishPackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        strings = ReadEngineStrings();
        // Asserted here, since looking up an absent id with [] just adds an empty text to the map.
        ASSERT_FALSE(strings.empty());
    }
    std::map<UINT, CString> strings;
};

} // namespace

TEST_F(EnglishPackTest, ShortLabelListHasOneShortItemPerCode)
{
    std::vector<CString> items = Split(strings[SHORT_LABELS_TEXT_ID], ',');
    ASSERT_EQ(items.size(), 153u);
    for (size_t i = 1; i < items.size(); ++i) {
        EXPECT_FALSE(items[i].IsEmpty()) << i;
        EXPECT_LE(items[i].GetLength(), 7) << items[i].c_str();
    }
    EngineTestFrame frame;
    // Set after the frame is made, as its constructor installs an empty table; the other order
    // would leave BuildCaptionMap without the labels.
    SetLangStringTable(strings);
    frame.BuildCaptionMap();
    EXPECT_EQ(frame.m_mapCaptionIds.size(), 152u);
    EXPECT_EQ(frame.m_mapCaptionIds[0], items[2]);
}

TEST_F(EnglishPackTest, MemoryReminderTexts)
{
    EXPECT_EQ(Split(strings[60160], ',').size(), 4u);
    for (UINT id : {60161u, 60162u}) {
        const CString& text = strings[id];
        EXPECT_GE(text.Find('@'), 0) << id;
        // The second search starts behind the first hit, so exactly one @ is required.
        EXPECT_EQ(text.Find('@', text.Find('@') + 1), -1) << id;
    }
}

TEST_F(EnglishPackTest, EveryCommandDescriptionIsThere)
{
    // Sister descriptions replace the first "3"; event names cut at the "1".
    EXPECT_GE(strings[60083].Find('3'), 0);
    EXPECT_GE(strings[60084].Find('3'), 0);
    // Index 1 or later, so that the cut leaves at least one character of the name.
    EXPECT_GE(strings[60063].Find('1'), 1);

    EngineTestFrame frame;
    SetLangStringTable(strings);
    frame.FillCommandTable();
    int described = 0;
    for (const CString& d : frame.m_astrCommandDescr)
        described += d.IsEmpty() ? 0 : 1;
    EXPECT_EQ(described, 110);
    EXPECT_NE(frame.m_astrCommandDescr[186], frame.m_astrCommandDescr[61]);
}
