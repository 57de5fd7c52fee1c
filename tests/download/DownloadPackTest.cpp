// The English pack's texts of the download chain have the structure the
// code relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "download/ConvertCommon.h"
#include "instrument/SharedText.h"
#include "platform/LangStrings.h"
#include "platform/ui/LanguagePack.h"

namespace {

// Loads the real English pack built beside the test binary, installs it as the string table and
// then calls the lookup functions, so pack text and lookup code are checked against each other.
TEST(DownloadPack, KindsAndTypeDescriptionsLineUp)
{
    wxString error;
    auto pack = CLanguagePack::Load(wxString(KORVANE_TEST_BIN_DIR) + "/English.xrs", &error);
    // Stops here on a failed load, since the pack is dereferenced next; the loader's error text
    // becomes the failure message.
    ASSERT_TRUE(pack) << error.utf8_str();
    const std::map<UINT, CString> table = pack->GetLatin1Table();
    SetLangStringTable(table);

    // Kinds: item 0 empty, 15 types, all upper case, looked up by any case.
    const CString kinds = LoadLangString(60641);
    // Fatal on a mismatch, because the loop below indexes items 1 to 15.
    ASSERT_EQ(CountListItems(kinds, ','), 16);
    EXPECT_TRUE(ExtractListItem(kinds, 0, ',').IsEmpty());
    for (int type = 1; type <= 15; ++type) {
        const CString name = ExtractListItem(kinds, type, ',');
        // The cast matters: std::islower is undefined for a negative char.
        for (char c : name.str())
            EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << name.c_str();
        // This lookup counts from 0 while the list counts types from 1, so type 1 is asked for as
        // 0.
        EXPECT_EQ(GetMemoryFileTypeName(type - 1), name);
        EXPECT_FALSE(GetFileTypeDescription(type).IsEmpty()) << type;
    }
    for (const char* kind : {"Enr", "Mam", "Evl", "Wfc"})
        EXPECT_LT(FindMemoryFileType(kind), 16) << kind;
    // Pins list positions: reordering the kinds in the pack fails here even if every name is still
    // found.
    EXPECT_EQ(FindMemoryFileType("Enr"), 1);
    EXPECT_EQ(FindMemoryFileType("Mam"), 7);
    EXPECT_EQ(FindMemoryFileType("Evl"), 8);
    EXPECT_EQ(FindMemoryFileType("Wfc"), 11);
    EXPECT_EQ(CountListItems(LoadLangString(60666), '|'), 30);

    // Texts that take the type's name have exactly one "@".
    for (UINT id : {60643u, 60644u, 60650u}) {
        // Held in one named string so that begin and end belong to the same object.
        const std::string text = LoadLangString(id).str();
        EXPECT_EQ(std::count(text.begin(), text.end(), '@'), 1) << id;
    }
    for (UINT id : {60646u, 60648u, 60651u, 60652u, 60255u, 325u, 59642u, 61503u, 453u, 454u})
        EXPECT_FALSE(LoadLangString(id).IsEmpty()) << id;
    // The records a conversion left out: the English words, filled in.
    struct LeftOut {
        int count;
        const char* text;
    };
    // Counts 1 and 4 cover both wordings, "record ... was" and "records ... were".
    for (const LeftOut& c : {LeftOut {1, "\n1 record of the download had a time stamp that is not a date and time and "
                                         "was left out of the table.\nThe downloaded data is kept as it came in: "
                                         "/tmp/DLoad1.dat"},
                             LeftOut {4, "\n4 records of the download had a time stamp that is not a date and time and "
                                         "were left out of the table.\nThe downloaded data is kept as it came in: "
                                         "/tmp/DLoad1.dat"}})
        EXPECT_EQ(RecordsLeftOutText(c.count, "/tmp/DLoad1.dat").str(), c.text);
    // Empties the shared table so that later tests in this process don't see the pack's texts.
    SetLangStringTable({});
}

} // namespace
