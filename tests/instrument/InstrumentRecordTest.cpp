/*
 * Checks the instrument record and its list of I/O channels by setting public fields, calling one
 * method and reading the fields back. The tests on the record cover its starting values, what
 * clearing the configuration resets or keeps, the file name made from the serial number and the
 * regular replacement of a command. The channel test follows a single list from empty through
 * filling, changes of language and removal, so its steps depend on their order. Language strings,
 * the combo codes and the poll counter are globals, so a test sets those it relies on before the
 * call that reads them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "state/Instrument.h"
#include "instrument/ReadingFormat.h"
#include "platform/LangStrings.h"
#include "support/TestEnv.h"

namespace {

TEST(InstrumentRecord, StartValues)
{
    SetLangString(62612, "Mode A");
    SetLangString(62613, "Mode B");
    SetLangString(62614, "");
    // Two neighbouring entries show where the constructor's fill ends: entry 60 is overwritten
    // with -2, while entry 61 keeps its 7.
    g_anComboVariableCodes[60] = 5;
    g_anComboVariableCodes[61] = 7;
    CInstrument inst;

    EXPECT_EQ(inst.m_astrModeName[0], "Mode A");
    EXPECT_EQ(inst.m_astrModeName[1], "Mode B");
    EXPECT_EQ(inst.m_astrModeName[2], "");
    for (const CString& unit : inst.m_astrAnalogInputUnit)
        EXPECT_EQ(unit, "Wh");
    // The literal is in two parts because a hex escape takes in every hex digit that follows, so
    // "\xB0C" would be read as one escape.
    EXPECT_EQ(inst.m_strTemperatureUnit, "\xB0" "C");
    EXPECT_EQ(inst.m_astrStatusField[0], "---------");
    EXPECT_EQ(inst.m_astrStatusField[119], "---------");
    // Entries 119 and 120 are the two sides of a boundary: dashes up to 119, empty text from 120.
    EXPECT_EQ(inst.m_astrStatusField[120], "");
    EXPECT_EQ(inst.m_astrStatusField[151], "");
    EXPECT_EQ(inst.m_astrValue[0], "---.-");
    EXPECT_EQ(inst.m_astrValue[319], "---.-");
    EXPECT_EQ(inst.m_strCpu2R, "NONE");
    EXPECT_EQ(inst.m_strCpu2Options, "");
    EXPECT_EQ(inst.m_nSetupRegD6, 1);
    EXPECT_EQ(inst.m_nVer, -1);
    EXPECT_EQ(inst.m_nEnh, -1);
    EXPECT_EQ(inst.m_nPf, -1);
    EXPECT_EQ(inst.m_nKFactor, -1);
    EXPECT_EQ(inst.m_fKta, 1.0f);
    EXPECT_EQ(inst.m_fKti, 1.0f);
    EXPECT_EQ(inst.m_fKtv, 1.0f);
    EXPECT_EQ(inst.m_fFsa, 0.0f);
    // The main frame sets these right after construction.
    EXPECT_EQ(inst.m_nCounterCount, 0);
    EXPECT_EQ(inst.m_nCounterDirection, 0);
    EXPECT_EQ(inst.m_nPhaseMapMode, 0);
    EXPECT_EQ(inst.m_pReadingFormat, nullptr);
    EXPECT_EQ(inst.m_pCaptionTable, nullptr);
    EXPECT_EQ(inst.m_ioModules.m_nCount, 0);

    EXPECT_EQ(g_anComboVariableCodes[0], -2);
    EXPECT_EQ(g_anComboVariableCodes[60], -2);
    EXPECT_EQ(g_anComboVariableCodes[61], 7);
}

TEST(InstrumentRecord, ClearConfigurationForgetsThePreviousInstrument)
{
    CInstrument inst;
    inst.m_strSerialNumber = "M1AA12345";
    inst.m_strModel = "KDX 7100";
    inst.m_strLogicAddress = "3";
    inst.m_astrValue[5] = "230.0";
    inst.m_fFsa = 5.0f;
    inst.m_strOutputs = "YES";
    inst.m_strOptions = "TB";
    inst.m_strRamSize = "1 M";
    inst.m_strYear = "1997";
    inst.m_strRelease = "4.34";
    inst.m_strTypeName = "X";
    inst.m_bHasCom2 = 1;
    inst.m_bTou5 = 1;
    inst.m_bAnswerFlag = 1;
    inst.m_astrDownloadName[3] = "n";
    inst.m_bDispatchFlag = 1;
    inst.m_strCsdo = "abc";
    inst.m_strCpu2Options = "VDROP";
    inst.m_bHasMemoField = 1;
    inst.m_strMemoryTypes = "RDF";

    inst.ClearConfiguration();

    EXPECT_EQ(inst.m_strOutputs, "");
    EXPECT_EQ(inst.m_strOptions, "");
    EXPECT_EQ(inst.m_strRamSize, "");
    EXPECT_EQ(inst.m_strYear, "");
    EXPECT_EQ(inst.m_strRelease, "");
    EXPECT_EQ(inst.m_strTypeName, "");
    EXPECT_EQ(inst.m_bHasCom2, 0);
    EXPECT_EQ(inst.m_bTou5, 0); // the five-band calendar of the previous instrument
    EXPECT_EQ(inst.m_bAnswerFlag, 0);
    EXPECT_EQ(inst.m_astrDownloadName[3], "");
    EXPECT_EQ(inst.m_bDispatchFlag, 0);
    EXPECT_EQ(inst.m_strCsdo, "");
    // Clearing does not repeat the constructor here, which leaves this text empty. HasCpu2Options
    // must therefore treat "None" as no options.
    EXPECT_EQ(inst.m_strCpu2Options, "None");
    EXPECT_EQ(inst.m_bHasMemoField, 0);
    EXPECT_EQ(inst.m_strMemoryTypes, "RN");
    EXPECT_FALSE(inst.HasCpu2Options());
    EXPECT_FALSE(inst.HasVdropOption());
    EXPECT_FALSE(inst.HasMemoryLetterD());
    EXPECT_FALSE(inst.HasMemoryLetterFOrRD());

    // Identity, address and readings are no part of the configuration and must survive the call.
    EXPECT_EQ(inst.m_strSerialNumber, "M1AA12345");
    EXPECT_EQ(inst.m_strModel, "KDX 7100");
    EXPECT_EQ(inst.m_strLogicAddress, "3");
    EXPECT_EQ(inst.m_astrValue[5], "230.0");
    EXPECT_EQ(inst.m_fFsa, 5.0f);
}

TEST(InstrumentRecord, SerialFileNameNeedsNineCharacters)
{
    CInstrument inst;
    // Eight, ten and zero characters all give an empty name. The extension is passed without its
    // dot, which the method adds.
    const std::pair<const char*, const char*> cases[] = {
        {"M1AA12345", "M1AA12345.cfg"}, {"M1AA1234", ""}, {"M1AA123456", ""}, {"", ""},
    };
    for (const auto& [serial, name] : cases) {
        inst.m_strSerialNumber = serial;
        EXPECT_EQ(inst.MakeSerialFileName("cfg"), name) << serial;
    }
}

TEST(InstrumentRecord, DataTypePollOnFirstAndEveryTenthCall)
{
    // The counter is global, so calls made by other tests would shift the cycle without this
    // reset.
    g_nDataTypePollCounter = 0;
    CInstrument inst;
    std::string substituted;
    for (int call = 1; call <= 25; ++call) {
        // The command is passed in and out, so it is set again for each call. On calls 1, 11 and
        // 21 it comes back as 98 and the displaced 58 is kept in m_nSavedCommand.
        int next = 58;
        inst.ScheduleDataTypePoll(&next);
        if (next == 98) {
            substituted += std::to_string(call) + " ";
            EXPECT_EQ(inst.m_nSavedCommand, 58);
        } else {
            EXPECT_EQ(next, 58);
        }
    }
    EXPECT_EQ(substituted, "1 11 21 ");
    inst.ScheduleDataTypePoll(nullptr); // ignored
}

// Leak checking (the sanitizer build) proves the record owns the format.
TEST(InstrumentRecord, DestructorDeletesTheReadingFormat)
{
    CInstrument inst;
    // The test must not delete the format itself, since the record's destructor does so at the
    // closing brace.
    inst.m_pReadingFormat = new CReadingFormat();
    inst.m_ioModules.Add(1, 1, 1, 1);
}

TEST(IoChannelList, TextsAndSummary)
{
    // Channel words.
    SetLangString(61266, "Input");
    SetLangString(61267, "Output");
    SetLangString(61274, "Digital");
    SetLangString(61268, "Analog");
    SetLangString(61269, "single");
    SetLangString(61270, "Mod.");
    // Summary words.
    SetLangString(61235, "Dig.");
    SetLangString(61236, "An.");
    SetLangString(61260, "Out");
    SetLangString(61265, "In");
    SetLangString(60228, "C");
    SetLangString(60229, "nt");

    std::string dir = korvane::test::MakeTempDir("prog");
    setenv("KORVANE_PROGRAM_DIR", dir.c_str(), 1);

    CIoChannelList list;
    EXPECT_EQ(list.BuildSummary(), "None");
    // The arguments are direction (1 in, 2 out), kind (1 analog, 2 digital), form (1 single, 2
    // Mod.) and channel number, so (2, 1, 2, 12) becomes "Output, Analog 12, Mod.".
    list.Add(2, 1, 1, 1);
    list.Add(1, 2, 1, 1);
    list.Add(2, 1, 1, 2);
    list.Add(1, 2, 1, 2);
    list.Add(1, 2, 1, 3);
    list.Add(2, 1, 2, 12);
    list.Add(3, 3, 1, 1); // counters get a line of their own, after the others
    EXPECT_EQ(list.BuildSummary(), "2 An. Out; 3 Dig. In; 1 An. Mod. Out; 1 Cnt In; ");
    // Kind and number together are padded to ten characters: "Analog 1" gets two blanks, "Digital
    // 1" and "Analog 12" get one.
    EXPECT_EQ(list.GetAt(0)->strText, "Output\tAnalog 1  \tsingle\t");
    EXPECT_EQ(list.GetAt(1)->strText, "Input\tDigital 1 \tsingle\t");
    EXPECT_EQ(list.GetAt(5)->strText, "Output\tAnalog 12 \tMod.\t");
    // Seven channels were added, so index 7 is the first one past the end.
    EXPECT_EQ(list.GetAt(7), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);

    // The direction word goes first in language 5 and for "Usc.".
    korvane::test::WriteFileBytes(dir + "/language.ini", "[GENERAL]\r\nLastLanguage=5\r\n");
    // Only the single analog outputs swap their words; the "Mod." group keeps its order.
    EXPECT_EQ(list.BuildSummary(), "2 Out An.; 3 Dig. In; 1 An. Mod. Out; 1 Cnt In; ");
    korvane::test::WriteFileBytes(dir + "/language.ini", "[GENERAL]\r\nLastLanguage=2\r\n");
    // Language 2 is back in the file, so the swap below comes from the word "Usc." alone.
    SetLangString(61260, "Usc.");
    EXPECT_EQ(list.BuildSummary(), "2 Usc. An.; 3 Dig. In; 1 An. Mod. Usc.; 1 Cnt In; ");

    // Texts follow the language only when refreshed.
    SetLangString(61267, "Uscita");
    EXPECT_EQ(list.GetAt(0)->strText, "Output\tAnalog 1  \tsingle\t");
    list.RefreshTexts();
    EXPECT_EQ(list.GetAt(0)->strText, "Uscita\tAnalog 1  \tsingle\t");

    // The flags are raised first so that the zeros below can only come from RemoveAll.
    list.m_bBuiltFromIoCode = list.m_bIdentityIoFlag = list.m_bConfigurationRead = 1;
    list.RemoveAll();
    EXPECT_EQ(list.m_nCount, 0);
    EXPECT_EQ(list.m_bBuiltFromIoCode, 0);
    EXPECT_EQ(list.m_bIdentityIoFlag, 0);
    EXPECT_EQ(list.m_bConfigurationRead, 0);
    EXPECT_EQ(list.m_apChannels[0], nullptr);
}

} // namespace
