// The recording setup of a memory file: the answer read, the command built,
// the file types and intervals by model.
#include <gtest/gtest.h>

#include <memory>

#include "memory/files/RecordingFileConfig.h"
#include "state/Instrument.h"
#include "support/AssembledFrameState.h"
#include "variables/VariableLists.h"

// Checks the text forms of a recording setup and the rules that tie file types to the instrument.
// Parsing takes six comma-separated fields and reads their numbers as hexadecimal, while building
// a command writes them in decimal, so the two are not inverses: a built 000900 would be parsed as
// 2304. The last test depends on the instrument reached through g_pInstrument, so it creates the
// frame state first and then changes one field at a time.
TEST(RecordingFileConfig, AnswerFieldsAreReadAsHexadecimal)
{
    RecordingFileConfig c = ParseRecordingFileConfig("00,1,000384,0,000101000000000101000000,02");
    EXPECT_EQ(c.nFileType, 0);
    EXPECT_EQ(c.nFlag, 1);
    // 0x384 is 900; the result is kept as decimal text.
    EXPECT_EQ(c.strIntegrationTime, "900");
    EXPECT_EQ(c.nClockMode, 0);
    const char* start[6] = {"00", "01", "01", "00", "00", "00"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(c.astrStart[i], start[i]) << i;
        EXPECT_EQ(c.astrStop[i], start[i]) << i;
    }
    EXPECT_EQ(c.strVariables, "02");
    // Hexadecimal pairs: 0x17 = 23.
    c = ParseRecordingFileConfig("03,0,00001E,1,170C1F173B3B180101000000,0102");
    // 0x1E is 30. The date pairs are converted the same way: 0C gives 12, 1F gives 31, 3B gives 59
    // and 18 gives 24.
    EXPECT_EQ(c.strIntegrationTime, "30");
    EXPECT_EQ(c.astrStart[0], "23");
    EXPECT_EQ(c.astrStart[1], "12");
    EXPECT_EQ(c.astrStart[2], "31");
    EXPECT_EQ(c.astrStart[5], "59");
    EXPECT_EQ(c.astrStop[0], "24");
    // Field 5 not 24 characters long, or an error answer: empty dates.
    for (const char* text : {"00,1,000001,0,00010100000000010100000,", "00,1,000001,0,0001010000000001010000000,", "E001"}) {
        // The first date field has 23 characters and the second 25. Neither splits into twelve
        // pairs, so no part of it is used.
        c = ParseRecordingFileConfig(text);
        EXPECT_EQ(c.astrStart[0], "") << text;
        EXPECT_EQ(c.astrStop[5], "") << text;
    }
    EXPECT_EQ(ParseRecordingFileConfig("E001").strVariables, "");
}

TEST(RecordingFileConfig, CommandFieldsAreDecimal)
{
    const CString dates[6] = {"00", "01", "01", "00", "00", "00"};
    EXPECT_EQ(BuildRecordingFileConfig(0, 1, 900, 0, dates, dates, "02"), "00,1,000900,0,000101000000000101000000,02");
    // "DMD" stands for 61 minutes: 61 * 60 = 3660. Leading zeros do not make a number octal, so
    // "0015" is 15 * 60 = 900. A trailing letter gives -1.
    EXPECT_EQ(IntervalMinutesToSeconds("DMD"), 3660);
    EXPECT_EQ(IntervalMinutesToSeconds("0015"), 900);
    EXPECT_EQ(IntervalMinutesToSeconds("15"), 900);
    EXPECT_EQ(IntervalMinutesToSeconds("1x"), -1);
    // Empty dates are sent as "00" pairs, which keeps the field at 24 digits.
    const CString empty[6];
    EXPECT_EQ(BuildRecordingFileConfig(3, 0, 30, 1, empty, empty, "0102"), "03,0,000030,1,000000000000000000000000,0102");
}

TEST(RecordingFileConfig, FileTypesAndDirectory)
{
    AssembledFrameState frame;
    CInstrument& inst = *g_pInstrument;
    inst.m_bConnected = TRUE;
    inst.m_strModel = "KDX 9300";
    inst.m_strSerialNumber = "WXXH00001";
    inst.m_strRelease = "2.10";
    inst.m_strMemoryTypes = "RD";
    // Without the harmonics type, the third position is type 3.
    EXPECT_FALSE(HasHarmonicFileType());
    EXPECT_EQ(FileTypeFromComboIndex(2), 3);
    EXPECT_EQ(ComboIndexFromFileType(3), 2);
    EXPECT_EQ(FileTypeItemCount(), 3);
    // Wiring mode 9 makes type 3 the first choice; the mode is set back below because the later
    // checks expect the usual list.
    inst.m_nWiringMode = 9;
    EXPECT_EQ(FileTypeFromComboIndex(0), 3);
    inst.m_nWiringMode = 0;
    EXPECT_TRUE(OffersDmdInterval());
    EXPECT_EQ(RecordingVariablePurpose(0), VARLIST_MEMORY_RECORDS);
    EXPECT_EQ(RecordingVariablePurpose(3), VARLIST_MEMORY_MEASURES);
    inst.m_nSetupRegD7 = 1;
    EXPECT_FALSE(OffersDmdInterval());

    // The type is the third field of an entry, here 00 and 03. Type 1 must not be found although
    // "01" is the first entry's number and a later field is 1.
    EXPECT_TRUE(DirectoryHasFileType(";01,990321101500,00,5000,1,0;02,990322000000,03,1024,0,0;", 0));
    EXPECT_TRUE(DirectoryHasFileType(";01,990321101500,00,5000,1,0;02,990322000000,03,1024,0,0;", 3));
    EXPECT_FALSE(DirectoryHasFileType(";01,990321101500,00,5000,1,0;02,990322000000,03,1024,0,0;", 1));
    EXPECT_FALSE(DirectoryHasFileType("E004", 0));
}
