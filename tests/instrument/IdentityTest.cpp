/*
 * Checks how an identification code and a release turn into model name, profile keys, record
 * fields, status bar texts and I/O channel lists. The usual path writes the [COM] keys, calls
 * StoreInstrumentIdentity, then compares both the [VELMORO] section of the file and the global
 * record that was filled from it. The code under test works on g_pInstrument, so the fixture
 * points it to a new record and clears the profile sections before a test body runs. The channel
 * list can be built from an I/O code or from the identification code, and the first blocks the
 * second.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "state/MainFrameState.h"
#include "support/AssembledFrameState.h"
#include "instrument/Identity.h"
#include "state/Instrument.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "support/TestEnv.h"

namespace {

using korvane::test::ProfilePath;
using korvane::test::ReadFileBytes;

// Keys of one section, read straight from the file (not through our INI code).
std::map<std::string, std::string> ReadSection(const std::string& path, const std::string& section)
{
    // Splits the file into lines and collects keys while inside the wanted section. Names are
    // compared with case, and blanks are not trimmed, so the tests see the exact bytes after the
    // equals sign.
    std::map<std::string, std::string> keys;
    std::string text = ReadFileBytes(path);
    bool inside = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line may lack a line feed; it then runs to the end of the text, and the next
        // position lies past the end, which finishes the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Without this a carriage return would stay in the values and keep a section header from
        // matching.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // The same comparison opens the wanted section and closes it at the next header.
            inside = line == "[" + section + "]";
            continue;
        }
        size_t eq = line.find('=');
        // Only the first equals sign separates, so a value may contain more of them. With a
        // repeated key the first value stays.
        if (inside && eq != std::string::npos)
            keys.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return keys;
}

// Owns the record that the global pointer refers to. The parameterised suites below derive from
// it, so their rows start from the same state.
class InstrumentFixture : public testing::Test {
protected:
    void SetUp() override
    {
        m_inst = std::make_unique<CInstrument>();
        g_pInstrument = m_inst.get();
        CString file = GetProfilePath();
        // A null key removes the whole section. The profile file outlives a single test, and old
        // keys would otherwise show up in the next one.
        for (const char* section : {"COM", "VELMORO", "General"})
            WritePrivateProfileString(section, nullptr, nullptr, file);
        // Parts from which the output texts are built, such as "2 Dig. Out; ".
        SetLangString(61235, "Dig.");
        SetLangString(61236, "An.");
        SetLangString(61260, "Out");
        SetLangString(61265, "In");
        SetLangString(61270, "Mod.");
        // Both lists start with the separator, so their field 0 is empty and wiring mode 0 takes
        // field 1.
        SetLangString(96, ",Three-phase,Single-phase,Two-phase");
        SetLangString(105, ",Star 4W,Delta 3W,Single 2W");
    }
    // Runs before the members are destroyed, so the global pointer does not outlast the record.
    void TearDown() override { g_pInstrument = nullptr; }

    // Without a logic argument the key stays missing, which lets a test see the default "1" at
    // read-back.
    void SetCom(const char* code, const char* release, const char* logic = nullptr)
    {
        WriteProfileString("COM", "Serial Number", code);
        WriteProfileString("COM", "Release Number", release);
        if (logic)
            WriteProfileString("COM", "Logic", logic);
    }

    std::unique_ptr<CInstrument> m_inst;
};

// --- model names ---------------------------------------------------------------

struct ModelCase {
    const char* code;
    // ModelNameFromIdCode takes only the code; the release is read from the record, so the test
    // must store it there before the call.
    const char* recordRelease;
    const char* model;
};

// The first letter selects the family and the character at index 3 mostly the variant: P1AI12345
// is KDX 520, P1AA12345 is KDX 500. For R, a D at index 4 also counts, and for W without an H the
// release decides, 4.99 for KDX 9200 and 5.00 for KDX 9201. Unknown or lower-case first letters
// give an empty name.
const ModelCase kModelCases[] = {
    {"", "", ""},
    {"A", "", "RZV 7100"},
    {"B1A712345", "", "RZV 7102"},
    {"C1AA12345", "", "BQJ 7100"},
    {"D1AI12345", "", "RZV 6040"},
    {"D1AA12345", "", "HVL 7100"},
    {"D1A", "", "HVL 7100"}, // letter 3 past the end matches nothing
    {"E1AA12345", "", "RZV 514"},
    {"F1A112345", "", "RZV 430"},
    {"F1A312345", "", "RZV 430"},
    {"F1A212345", "", "HVL 500"},
    {"G1AX12345", "", "RZV 6030"},
    {"G1AY12345", "", "RZV 6030"},
    {"G1AZ12345", "", "KDX 472"},
    {"G1AA12345", "", ""},
    {"I1AY12345", "", "KDX 504"}, // renamed only by the capability tests
    {"J1AA12345", "", "KDX 58X"},
    {"K1AA12345", "", "HVL 2400"},
    {"L1AA12345", "", "KDX 7101"},
    {"M1AA12345", "", "KDX 7100"},
    {"N1AI12345", "", "KDX 7160"},
    {"N1AA12345", "", "KDX 530"},
    {"P1AI12345", "", "KDX 520"},
    {"P1AK12345", "", "KDX 520"},
    {"P1AL12345", "", "KDX 520"},
    {"P1AA12345", "", "KDX 500"},
    {"Q1AI12345", "", "KDX 481"},
    {"Q1AL12345", "", "KDX 481"},
    {"Q1AJ12345", "", "RZV 6040"},
    {"Q1AM12345", "", "RZV 6040"},
    {"Q1AA12345", "", "KDX 50"},
    {"R1AAD2345", "", "KDX 526"}, // letter 4
    {"R1AK12345", "", "KDX 526"},
    {"R1AA12345", "", "KDX 40"},
    {"R1AA", "", "KDX 40"},
    {"T1AA12345", "", "KDX 8400"},
    {"W1AH12345", "", "KDX 9300"},
    {"W1AH12345", "5.10", "KDX 9300"},
    {"W1AA12345", "4.99", "KDX 9200"},
    {"W1AA12345", "5.00", "KDX 9201"},
    {"W1AA12345", "", "KDX 9200"},
    {"Z1AI12345", "", "KDX 7140"},
    {"Z1AL12345", "", "KDX 7140"},
    {"Z1AH12345", "", "KDX 7300"},
    {"Z1AJ12345", "", "KDX 7140S"},
    {"Z1AA12345", "", "KDX 7110"},
    {"H1AA12345", "", ""},
    {"O1AA12345", "", ""},
    {"S1AA12345", "", ""},
    {"U1AA12345", "", ""},
    {"V1AA12345", "", ""},
    {"X1AA12345", "", ""},
    {"Y1AA12345", "", ""},
    {"m1AA12345", "", ""},
    {"1", "", ""},
};

class ModelName : public InstrumentFixture, public testing::WithParamInterface<ModelCase> {};

TEST_P(ModelName, ComesFromTheCodeLetters)
{
    const ModelCase& c = GetParam();
    m_inst->m_strRelease = c.recordRelease;
    EXPECT_EQ(ModelNameFromIdCode(c.code), c.model) << c.code;
}

INSTANTIATE_TEST_SUITE_P(Codes, ModelName, testing::ValuesIn(kModelCases));

// --- identity keys -------------------------------------------------------------

struct IdentityCase {
    // Becomes part of the test name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* code;
    const char* release;
    // Expected [VELMORO] keys.
    const char* type;
    const char* year;
    const char* outputs;
    const char* special;
    const char* ram;
    const char* direction;
    const char* supply;
    const char* range;
    // Expected record.
    const char* model;
    // The three flags are results of the read-back, held in the record and not compared with the
    // file.
    BOOL modelGroupFlag;
    BOOL identityIoFlag;
    BOOL autoDownloadRequest;
};

// The year comes from index 4 of the code: W1AA52345 has a 5 there and gives 1995. The stored type
// and the record's model can differ, as for KDX 504, which the file keeps while the record holds
// KDX 507. A property that cannot be determined, such as an unknown supply letter, is expected as
// an empty text.
const IdentityCase kIdentityCases[] = {
    {"Kdx9200BecomesKdx9201FromRelease500", "W1AA52345", "5.00", "KDX 9201", "1995", "None", "", "None", "",
        "100/110 V AC", "0-100 V 0-5 A 50/60 Hz", "KDX 9201", 1, 1, 1},
    {"Kdx9200BelowRelease500", "W1AA72345", "4.99", "KDX 9200", "1997", "2 Dig. Out; ", "", "None", "",
        "100/110 V AC", "0-100 V 0-5 A 50/60 Hz", "KDX 9200", 0, 1, 0},
    {"Kdx9300OffersAutoDownload", "W2AHA2345", "2.05", "KDX 9300", "2000", "None", "", "None", "",
        "100/110 V AC", "0-100 V 0-5 A 50/60 Hz", "KDX 9300", 1, 1, 1},
    {"Kdx7100WithAllReleaseLetters", "MA055X789", "4.34xARBTFAC", "KDX 7100", "1995", "4 Dig. Out; ", "MMTBHARIV",
        "512 k", "Bi", "19/60 V DC", "0-750 V 0-5 A 50/60 Hz", "KDX 7100", 1, 0, 0},
    {"OutputLetterSMeansNone", "MA055X789", "4.34xSRM", "KDX 7100", "1995", "4 Dig. Out; ", "", "512 k", "",
        "19/60 V DC", "0-750 V 0-5 A 50/60 Hz", "KDX 7100", 0, 0, 0},
    {"DirectionNeedsNineLetters", "MA055X789", "4.34xA3MT", "KDX 7100", "1995", "4 Dig. Out; ", "MM", "512 k", "Mono",
        "19/60 V DC", "0-750 V 0-5 A 50/60 Hz", "KDX 7100", 0, 0, 0},
    {"Kdx504StoredButShownAsKdx507", "IJ3YA1234", "2.00", "KDX 504", "2000", "None", "", "None", "",
        "80/260 V AC", "0-750 V 0-5 A 50/60 Hz", "KDX 507", 0, 0, 0},
    {"Kdx7300PrinterAndChannels", "ZQ3HZ1234", "2.13", "KDX 7300", "2025", "2 An. Out; 2 Dig. Out; 2 Dig. In; ",
        "PRN", "None", "", "", "", "KDX 7300", 0, 0, 0},
    {"Kdx58XAnswersConfigurationRead", "J19C0ABCD", "1.00", "KDX 58X", "1990", "None", "", "None", "",
        "115 V AC", "0-750 V 0-5 A 50/60 Hz", "KDX 58X", 0, 1, 0},
    {"ConfigurationDigitSix", "M16A3ABCD", "1.00", "KDX 7100", "1993", "2 Dig. Out; ", "", "None", "",
        "100/110 V AC", "0-100 V 0-5 A 50/60 Hz", "KDX 7100", 0, 1, 0},
    {"ConfigurationDigitFive", "M15A3ABCD", "1.00", "KDX 7100", "1993", "2 Dig. Out; ", "", "None", "",
        "100/110 V AC", "0-100 V 0-5 A 50/60 Hz", "KDX 7100", 0, 0, 0},
    {"Kdx520SetsGroupFlag", "P8TI9ABCD", "1.03", "KDX 520", "1999", "None", "", "128 k", "",
        "220 V AC", "0-750 V 0-5 A 50/60 Hz", "KDX 520", 1, 1, 0},
    {"Kdx500Release300", "P3TA1ABCD", "3.00", "KDX 500", "1991", "2 Dig. Out; ", "", "None", "",
        "220 V AC", "0-100 V 0-5 A 50/60 Hz", "KDX 500", 0, 1, 0},
    {"HvlWithKMemoryAndUnknownSupply", "KZ0BbABCD", "1.00", "HVL 2400", "", "None", "", "2 M", "", "", "",
        "HVL 2400", 0, 0, 0},
    {"MemoryLetter3ByVariant", "C4A2BABCD", "1.00xx3x", "BQJ 7100", "2001", "None", "", "256 k", "",
        "220 V AC", "0-100 V 0-5 A 50/60 Hz", "BQJ 7100", 0, 1, 0},
    {"MemoryLetterRByModel", "B2A9CABCD", "1.00xxRx", "RZV 7102", "2002", "None", "", "512 k", "",
        "100/110 V AC", "0-100 V 0-5 A 50/60 Hz", "RZV 7102", 0, 1, 0},
    {"Kdx58XSupplyByVariant", "J1AV9ABCD", "1.00", "KDX 58X", "1999", "None", "", "None", "",
        "230 V AC", "0-750 V 0-5 A 50/60 Hz", "KDX 58X", 0, 1, 0},
};

class Identity : public InstrumentFixture, public testing::WithParamInterface<IdentityCase> {};

// One call does both directions: it derives the keys from the code and release, writes them, then
// fills the record. Checking the file and the record separately shows which half failed.
TEST_P(Identity, WritesAndReadsBackTheVelmoroKeys)
{
    const IdentityCase& c = GetParam();
    SetCom(c.code, c.release, "7");
    StoreInstrumentIdentity();

    auto keys = ReadSection(ProfilePath(), "VELMORO");
    // Indexing the map with a missing key gives an empty string, so an expected "" accepts an
    // absent key as well as an empty one.
    EXPECT_EQ(keys["Type"], c.type);
    EXPECT_EQ(keys["Year"], c.year);
    EXPECT_EQ(keys["Outputs"], c.outputs);
    EXPECT_EQ(keys["Special"], c.special);
    EXPECT_EQ(keys["Ram"], c.ram);
    EXPECT_EQ(keys["Direzione"], c.direction);
    EXPECT_EQ(keys["Supply Voltage"], c.supply);
    EXPECT_EQ(keys["Range"], c.range);

    EXPECT_EQ(m_inst->m_strModel, c.model);
    EXPECT_EQ(m_inst->m_strSerialNumber, c.code);
    EXPECT_EQ(m_inst->m_strRelease, c.release);
    EXPECT_EQ(m_inst->m_strLogicAddress, "7");
    EXPECT_EQ(m_inst->m_strYear, c.year);
    EXPECT_EQ(m_inst->m_strRamSize, c.ram);
    EXPECT_EQ(m_inst->m_strOptions, c.special);
    EXPECT_EQ(m_inst->m_bModelGroupFlag, c.modelGroupFlag);
    EXPECT_EQ(m_inst->m_ioModules.m_bIdentityIoFlag, c.identityIoFlag);
    EXPECT_EQ(m_inst->m_bAutoDownloadRequest, c.autoDownloadRequest);
}

INSTANTIATE_TEST_SUITE_P(Codes, Identity, testing::ValuesIn(kIdentityCases),
    [](const testing::TestParamInfo<IdentityCase>& info) { return std::string(info.param.name); });

// A digit adds to 1990 and a capital letter counts from 2000, so Z is 2000 + 25 = 2025. Other
// characters give no year.
TEST_F(InstrumentFixture, YearLetters)
{
    const std::pair<char, const char*> cases[] = {
        {'0', "1990"}, {'7', "1997"}, {'9', "1999"}, {'A', "2000"}, {'B', "2001"}, {'Z', "2025"}, {'a', ""}, {'-', ""},
    };
    // The rows share one profile, so the empty results at the end also show that the 2025 stored
    // before them is replaced.
    for (const auto& [letter, year] : cases) {
        std::string code = "M1AA";
        code += letter;
        code += "1234";
        SetCom(code.c_str(), "1.00");
        StoreInstrumentIdentity();
        EXPECT_EQ(ReadSection(ProfilePath(), "VELMORO")["Year"], year) << letter;
        EXPECT_EQ(m_inst->m_strYear, year) << letter;
    }
}

// Three letters are too few to identify an instrument: nothing is written, and the record keeps
// its previous model and serial number.
TEST_F(InstrumentFixture, ShortCodeChangesNothing)
{
    SetCom("M1A", "1.00");
    m_inst->m_strModel = "KDX 40";
    m_inst->m_strSerialNumber = "R1AA12345";
    StoreInstrumentIdentity();
    EXPECT_TRUE(ReadSection(ProfilePath(), "VELMORO").empty());
    EXPECT_EQ(m_inst->m_strModel, "KDX 40");
    EXPECT_EQ(m_inst->m_strSerialNumber, "R1AA12345");
}

// Besides the identity, the read-back decides on automatic download. KDX 9300 at 2.00 offers it,
// so the saved AutoDL setting takes effect, and the setup string and data type are cleared.
TEST_F(InstrumentFixture, ReadBackDefaultsLogicAndAutoDownload)
{
    SetCom("W1AH12345", "2.00");
    WriteProfileString("General", "AutoDL", "1");
    m_inst->m_strSetupString = "W7F=1;";
    m_inst->m_strDataType = "x";
    StoreInstrumentIdentity();
    EXPECT_EQ(m_inst->m_strLogicAddress, "1");
    EXPECT_EQ(m_inst->m_bAutoDownloadRequest, 1);
    EXPECT_EQ(m_inst->m_bAutoDownload, 1);
    EXPECT_EQ(m_inst->m_strSetupString, "");
    EXPECT_EQ(m_inst->m_strDataType, "");

    // A model without automatic download clears both flags, AutoDL or not.
    SetCom("M1AA12345", "2.00");
    // Set again because the first call cleared it; only then can the next check show that it is
    // kept.
    m_inst->m_strSetupString = "W7F=1;";
    StoreInstrumentIdentity();
    EXPECT_EQ(m_inst->m_bAutoDownloadRequest, 0);
    EXPECT_EQ(m_inst->m_bAutoDownload, 0);
    EXPECT_EQ(m_inst->m_strSetupString, "W7F=1;"); // KDX 7100 below 4.34 keeps it
}

// --- status bar ------------------------------------------------------------------

class RecordingFrame : public AssembledFrameState {
public:
    // Joins the three texts with a bar, so one comparison covers content and order of the
    // arguments.
    void UpdateStatusBar(const CString& serial, const CString& model, const CString& wiring) override
    {
        m_calls.push_back(std::string(serial.c_str()) + "|" + model.c_str() + "|" + wiring.c_str());
    }
    void UpdateAutoDownloadCheck() override { ++m_autoChecks; }
    std::vector<std::string> m_calls;
    int m_autoChecks = 0;
};

// Storing an identity also refreshes the frame, once for the status bar and once for the download
// check. The model is shown after renaming, as KDX 507, unless the record has a type name, which
// replaces it in the display.
TEST_F(InstrumentFixture, StatusBarGetsSerialDisplayNameAndWiring)
{
    RecordingFrame frame;
    // Building the frame is enough to make it the main frame. From here on the test must use
    // g_pInstrument, because m_inst is no longer the active record.
    ASSERT_EQ(GetMainFrame(), &frame);
    // The frame owns its own record.
    ASSERT_NE(g_pInstrument, nullptr);
    g_pInstrument->m_nWiringMode = 1;
    SetCom("I1AY12345", "2.00");
    StoreInstrumentIdentity();
    g_pInstrument->m_strTypeName = "Custom";
    SetCom("M1AA12345", "2.00");
    StoreInstrumentIdentity();
    ASSERT_EQ(frame.m_calls.size(), 2u);
    EXPECT_EQ(frame.m_calls[0], "I1AY12345|KDX 507|Delta 3W");
    EXPECT_EQ(frame.m_calls[1], "M1AA12345|Custom|Single-phase");
    EXPECT_EQ(frame.m_autoChecks, 2);
}

struct WiringCase {
    const char* model;
    const char* code;
    int wiringMode;
    const char* text;
};

// The model selects one of two language lists, then the mode selects the field one past its own
// number: mode 1 in the second list gives "Delta 3W". A mode beyond the list or below it gives an
// empty text.
TEST_F(InstrumentFixture, WiringTextTakesTheModeFieldOfTheChosenList)
{
    const WiringCase cases[] = {
        {"KDX 7300", "Z1AH12345", 0, "Star 4W"},
        {"KDX 9300", "W1AH12345", 2, "Single 2W"},
        {"KDX 472", "G1AZ12345", 1, "Delta 3W"},
        {"RZV 430", "F1A112345", 0, "Star 4W"},
        {"RZV 6030", "G1AX12345", 0, "Star 4W"},
        {"KDX 504", "I1AY12345", 0, "Star 4W"},
        {"KDX 504", "I1AW12345", 0, "Star 4W"},
        {"KDX 504", "I1AZ12345", 0, "Star 4W"},
        {"KDX 520", "P1AI12345", 0, "Star 4W"}, // the same list as after a language change
        {"KDX 7140", "Z1AI12345", 1, "Delta 3W"},
        {"KDX 7100", "M1AA12345", 0, "Three-phase"},
        {"KDX 9200", "W1AA12345", 2, "Two-phase"},
        {"KDX 7100", "M1AA12345", 3, ""}, // beyond the list
        {"KDX 7100", "M1AA12345", -2, ""},
    };
    for (const WiringCase& c : cases) {
        m_inst->m_strModel = c.model;
        m_inst->m_strSerialNumber = c.code;
        m_inst->m_nWiringMode = c.wiringMode;
        EXPECT_EQ(GetWiringStatusText(), c.text) << c.model << " " << c.wiringMode;
    }
    // A pack text with printf directives is taken as plain text.
    SetLangString(96, ",%s%n,%d");
    m_inst->m_strModel = "KDX 7100";
    m_inst->m_strSerialNumber = "M1AA12345";
    m_inst->m_nWiringMode = 0;
    EXPECT_EQ(GetWiringStatusText(), "%s%n");
}

// --- I/O channel lists -----------------------------------------------------------

struct Channel {
    int type, kind, subkind, number;
    // The default comparison goes through the four members and lets whole vectors be compared in
    // one expectation.
    bool operator==(const Channel&) const = default;
};

// Copies the channels out as plain values, so a comparison checks count, order and content
// together.
std::vector<Channel> Channels(const CIoChannelList& list)
{
    std::vector<Channel> out;
    for (int i = 0; i < list.m_nCount; ++i) {
        const IoChannel* p = list.GetAt(i);
        out.push_back({p->nType, p->nKind, p->nSubKind, p->nNumber});
    }
    return out;
}

// Channel numbers start at 1 within a group. A count of 0 gives no entries, so tables can name
// groups that are absent.
std::vector<Channel> Group(int type, int kind, int subkind, int count)
{
    std::vector<Channel> out;
    for (int n = 1; n <= count; ++n)
        out.push_back({type, kind, subkind, n});
    return out;
}

std::vector<Channel> Join(std::initializer_list<std::vector<Channel>> parts)
{
    std::vector<Channel> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The fields are not stored in their own order: for "02,01,00,01" the second field comes first
// with one channel, then the first with two, then the fourth, where each unit stands for eight
// channels. That makes 1 + 2 + 8 = 11.
TEST_F(InstrumentFixture, IoCodeWithFourFields)
{
    BuildIoListFromCode("02,01,00,01");
    EXPECT_EQ(Channels(m_inst->m_ioModules), Join({Group(2, 2, 1, 1), Group(2, 1, 1, 2), Group(2, 1, 2, 8)}));
    EXPECT_EQ(m_inst->m_strOutputs, "YES");
    EXPECT_EQ(m_inst->m_ioModules.m_bBuiltFromIoCode, 1);

    // The identification code no longer touches a list from the I/O code.
    m_inst->m_strModel = "KDX 500";
    // By its letters this code would give two channels; the count of 11 below shows that the call
    // left the list alone.
    BuildIoListFromIdCode("P1TA12345");
    EXPECT_EQ(m_inst->m_ioModules.m_nCount, 11);
    EXPECT_EQ(m_inst->m_strOutputs, "YES");
}

// The number of fields changes their meaning: a fifth field counts kind 4 channels only when it is
// the last, while a sixth adds channels of type 3. The second call also shows that a new code
// replaces the list.
TEST_F(InstrumentFixture, IoCodeWithFiveAndSixFields)
{
    BuildIoListFromCode("00,00,00,00,03");
    EXPECT_EQ(Channels(m_inst->m_ioModules), Group(2, 4, 1, 3));
    EXPECT_EQ(m_inst->CountIoModulesOfKind4(), 3);
    EXPECT_EQ(m_inst->m_strOutputs, "YES");

    // With six fields the fifth is not used.
    BuildIoListFromCode("00,00,01,00,05,02");
    EXPECT_EQ(Channels(m_inst->m_ioModules), Join({Group(1, 2, 1, 1), Group(3, 3, 1, 2)}));
    EXPECT_EQ(m_inst->CountIoModulesOfType1(), 1);
}

// Length alone is not enough for a valid code: "020,1,00,01" has the right eleven characters but a
// comma in the wrong place. A refused code leaves both the old list and the output text as they
// were.
TEST_F(InstrumentFixture, MalformedIoCodeChangesNothing)
{
    BuildIoListFromCode("01,00,00,00");
    m_inst->m_strOutputs = "marker";
    for (const char* code : {"02,01,00,01,", "2,01,00,01x", "", "02,01,00,0", "020,1,00,01"}) {
        BuildIoListFromCode(code);
        EXPECT_EQ(Channels(m_inst->m_ioModules), Group(2, 1, 1, 1)) << code;
        EXPECT_EQ(m_inst->m_strOutputs, "marker") << code;
    }
}

// A code of zeros is well formed, so unlike a malformed one it empties the list. The flag returns
// to 0, as nothing was built.
TEST_F(InstrumentFixture, EmptyIoCodeFieldsClearTheList)
{
    BuildIoListFromCode("01,00,00,00");
    BuildIoListFromCode("00,00,00,00");
    EXPECT_EQ(m_inst->m_ioModules.m_nCount, 0);
    EXPECT_EQ(m_inst->m_strOutputs, "None");
    EXPECT_EQ(m_inst->m_ioModules.m_bBuiltFromIoCode, 0);
}

// The code asks for far more than the list can hold; filling stops at 99 without an error. Index
// 99 stays null, and a further Add reports the full list by returning null.
TEST_F(InstrumentFixture, IoCodeStopsAtNinetyNineChannels)
{
    BuildIoListFromCode("99,99,99,99");
    EXPECT_EQ(m_inst->m_ioModules.m_nCount, 99);
    EXPECT_EQ(m_inst->m_ioModules.m_apChannels[99], nullptr);
    EXPECT_EQ(m_inst->m_ioModules.Add(1, 1, 1, 1), nullptr);
}

struct IdCodeListCase {
    const char* model;
    const char* code;
    const char* release;
    // Channel counts per group, in the order in which the list must hold them; the test below
    // names type, kind and subkind of each.
    int g1, g2, g3, g4;
};

// The model decides which characters count: T at index 2 gives two outputs on KDX 500 but nothing
// on KDX 58X. The KDX 9200 rows also depend on the release: WQ3A12345 has no channels at 4.99, six
// at 5.00 and only four at "5.00V".
const IdCodeListCase kIdCodeListCases[] = {
    {"KDX 500", "P1TA12345", "", 0, 2, 0, 0},
    {"KDX 500", "P1WA12345", "", 0, 2, 0, 0},
    {"HVL 7100", "D1UA12345", "", 0, 3, 0, 0},
    {"KDX 500", "P1XA12345", "", 0, 0, 0, 0},
    {"KDX 530", "N1VA12345", "", 0, 1, 0, 0},
    {"KDX 530", "N1XA12345", "", 0, 1, 1, 0},
    {"KDX 530", "N1YA12345", "", 0, 0, 1, 0},
    {"RZV 514", "E1UA12345", "", 0, 3, 0, 0},
    {"RZV 7100", "A1TA12345", "", 0, 2, 0, 0},
    {"RZV 7100", "A2AA12345", "", 0, 0, 2, 0},
    {"RZV 7100", "A1AA12345", "", 0, 0, 0, 0},
    {"RZV 7100", "AATA12345", "", 0, 0, 0, 0},
    {"KDX 7100", "MA0040000", "", 0, 2, 0, 0},
    {"KDX 7100", "MG0050000", "", 0, 4, 0, 0},
    {"KDX 7101", "L1006X000", "", 0, 4, 0, 0},
    {"KDX 7101", "L100A0000", "", 0, 2, 0, 0},
    {"RZV 7102", "B200600", "", 0, 0, 4, 0},
    {"RZV 7102", "B2007X0", "", 0, 0, 2, 0},
    {"KDX 7100", "MB00A0000", "", 0, 0, 0, 0},
    {"KDX 7100", "M900A0000", "", 2, 0, 0, 0},
    {"KDX 7100", "MX0000000", "", 2, 2, 0, 0},
    {"KDX 7100", "MU0000000", "", 2, 0, 2, 0},
    {"KDX 7100", "MP00700", "", 0, 2, 2, 0},
    {"KDX 7100", "MZ00980", "", 0, 2, 0, 8},
    {"KDX 7100", "MV00580", "", 0, 0, 0, 0},
    {"KDX 9200", "W1AA12345", "4.99", 0, 2, 0, 0},
    {"KDX 9200", "WP3A12345", "4.99", 0, 2, 2, 0},
    {"KDX 9200", "WQ3A12345", "4.99", 0, 0, 0, 0},
    {"KDX 9200", "WQ3A12345", "5.00", 2, 2, 2, 0},
    {"KDX 9200", "WQ3A12345", "5.00V", 0, 2, 2, 0},
    {"KDX 9201", "WQ1A12345", "5.10", 2, 2, 2, 0},
    {"KDX 9201", "W11A12345", "5.10", 0, 0, 0, 0},
    {"KDX 9300", "WQ0H12345", "2.00", 2, 2, 2, 0},
    {"KDX 7110", "ZQ0A12345", "2.00", 2, 2, 2, 0},
    {"KDX 58X", "J1TA12345", "", 0, 0, 0, 0},
    {"KDX 50", "Q1TA12345", "", 0, 2, 0, 0},
    {"HVL 500", "F1UA12345", "", 0, 3, 0, 0},
    {"KDX 50", "Q1XA12345", "", 0, 1, 1, 0},
    {"HVL 500", "F1YA12345", "", 0, 0, 2, 0},
    {"KDX 526", "R1TI12345", "", 0, 0, 0, 0},
};

class IdCodeList : public InstrumentFixture, public testing::WithParamInterface<IdCodeListCase> {};

TEST_P(IdCodeList, CountsChannelsByModelAndLetters)
{
    const IdCodeListCase& c = GetParam();
    // Model, release and serial number come from the record, not from the argument, so they must
    // be in place before the list is built.
    m_inst->m_strModel = c.model;
    m_inst->m_strRelease = c.release;
    m_inst->m_strSerialNumber = c.code;
    BuildIoListFromIdCode(c.code);
    EXPECT_EQ(Channels(m_inst->m_ioModules),
        Join({Group(1, 2, 1, c.g1), Group(2, 2, 1, c.g2), Group(2, 1, 1, c.g3), Group(2, 1, 2, c.g4)}))
        << c.model << " " << c.code;
    // The sum is formed before the condition is tested, so one channel in any group is enough for
    // "YES".
    EXPECT_EQ(m_inst->m_strOutputs, c.g1 + c.g2 + c.g3 + c.g4 ? "YES" : "None");
}

INSTANTIATE_TEST_SUITE_P(Models, IdCodeList, testing::ValuesIn(kIdCodeListCases));

// Building the list also extends a stored key. The rows that gain PRN have a 3 at index 2;
// WI2H12345 has a 2 there and stays at "MM", and KDX 7100 is left out despite its 3.
TEST_F(InstrumentFixture, PrinterLetterAppendsToSpecial)
{
    struct Case {
        const char* model;
        const char* code;
        const char* special;
    };
    const Case cases[] = {
        {"KDX 9201", "WI3A12345", "MMPRN"},
        {"KDX 7110", "ZJ3A12345", "MMPRN"},
        {"KDX 7300", "ZP3H12345", "MMPRN"},
        {"KDX 9300", "WQ3H12345", "MMPRN"},
        {"KDX 9300", "WI2H12345", "MM"},
        {"KDX 7100", "MI3A12345", "MM"}, // not of the group
    };
    for (const Case& c : cases) {
        // Written again for each row, since the suffix is appended to what is stored and would
        // otherwise add up from row to row.
        WriteProfileString("VELMORO", "Special", "MM");
        m_inst->m_ioModules.RemoveAll();
        m_inst->m_strModel = c.model;
        m_inst->m_strSerialNumber = c.code;
        BuildIoListFromIdCode(c.code);
        EXPECT_EQ(ReadSection(ProfilePath(), "VELMORO")["Special"], c.special) << c.model << " " << c.code;
    }
}

TEST_F(InstrumentFixture, EmptyIdCodeLeavesTheList)
{
    BuildIoListFromCode("01,00,00,00");
    // Cleared by hand, so that the empty code alone, and not the block set by the I/O code,
    // explains why the list stays.
    m_inst->m_ioModules.m_bBuiltFromIoCode = 0;
    m_inst->m_strOutputs = "marker";
    BuildIoListFromIdCode("");
    EXPECT_EQ(m_inst->m_ioModules.m_nCount, 1);
    EXPECT_EQ(m_inst->m_strOutputs, "marker");
}

} // namespace
