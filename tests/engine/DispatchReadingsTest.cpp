// Readings answers of every family: which value texts an answer changes,
// how the fields are finished, and the command that follows.
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DispatchTestFrame.h"
#include "engine/HexReadings.h"
#include "engine/ReadingLayouts.h"

namespace korvane::test {
namespace {

// Stands for "not written". Any other text counts as changed, even an empty or blank one; an
// answer that stored "~" itself would go unnoticed.
const char* const kMarker = "~";

// Native fields of the given widths, each ending in the blank prefix.
std::string Fields(std::initializer_list<std::pair<int, int>> countAndWidth)
{
    std::string text;
    // {3, 7} adds "111111 " three times, 21 characters in all. A width must be at least 1, because
    // width - 1 becomes an unsigned string length.
    for (auto [count, width] : countAndWidth)
        for (int i = 0; i < count; ++i)
            text += std::string(static_cast<size_t>(width - 1), '1') + " ";
    return text;
}

// The 16-digit field of a signed magnitude.
std::string HexValue(int64_t signedMagnitude)
{
    // Bit 63 carries the sign and the other bits the magnitude, not two's complement: -5 becomes
    // 8000000000000005. The lowest int64_t must not be passed, since it cannot be negated.
    const uint64_t u = signedMagnitude < 0 ? (uint64_t {1} << 63) | static_cast<uint64_t>(-signedMagnitude)
                                           : static_cast<uint64_t>(signedMagnitude);
    // Zero padding keeps every field 16 digits wide, so fields can be joined without separators:
    // 1234 gives 00000000000004D2.
    return FormatC("%016llX", static_cast<unsigned long long>(u)).str();
}

// Both ends belong to the range, so Range(48, 50) is {48, 49, 50}. A last below first gives an
// empty set.
std::set<int> Range(int first, int last)
{
    std::set<int> codes;
    for (int c = first; c <= last; ++c)
        codes.insert(c);
    return codes;
}

std::set<int> Union(std::initializer_list<std::set<int>> sets)
{
    std::set<int> all;
    for (const auto& s : sets)
        all.insert(s.begin(), s.end());
    return all;
}

// Each test marks all value texts, dispatches an answer and compares the codes that lost their
// mark with the expected set. The texts live in the global instrument, so they carry over from one
// dispatch to the next until MarkAll runs again.
class ReadingsTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        frame->m_nPollPeriodMs = 5000;
        MarkAll();
    }

    static void MarkAll()
    {
        for (CString& v : g_pInstrument->m_astrValue)
            v = kMarker;
    }
    // The codes whose text an answer changed since MarkAll.
    static std::set<int> Changed()
    {
        // A set ignores the order in which an answer stores its values, so only the choice of
        // codes is compared. Codes from 320 up are not looked at.
        std::set<int> codes;
        for (int c = 0; c < 320; ++c)
            if (g_pInstrument->m_astrValue[c] != kMarker)
                codes.insert(c);
        return codes;
    }
    static const CString& Value(int code) { return g_pInstrument->m_astrValue[code]; }

    // Selects the model by serial and release, then marks it connected. It does not mark the
    // values again, so a test that changes instrument must call MarkAll itself if texts were
    // stored before.
    void Connected(const char* serial, const char* release = "", BOOL modbus = FALSE)
    {
        Select(serial, release, modbus);
        g_pInstrument->m_bConnected = 1;
    }

    // A Modbus chain: the first read, the middle reads, the decoding read.
    void ModbusChain(const std::vector<int>& commands, const std::string& hex)
    {
        // The cut ignores field borders. 49 fields are 784 digits, so four commands get 196 each,
        // which is 12 and a quarter fields; values come out right only if the blocks are joined
        // before they are split into fields. The command list must not be empty.
        const size_t part = hex.size() / commands.size();
        for (size_t i = 0; i < commands.size(); ++i) {
            const size_t from = i * part;
            // The last command takes whatever the division left over: 783 digits over four
            // commands go out as 195, 195, 195 and 198.
            const size_t count = i + 1 == commands.size() ? std::string::npos : part;
            DispatchPayload(commands[i], hex.substr(from, count));
        }
    }
};

TEST_F(ReadingsTest, Kdx7110NativeAnswerFillsItsCodesOnly)
{
    Connected("ZAAA00001", "1.00");
    g_pInstrument->m_bHasMemoField = 1;
    // 49 fields for the 49 codes expected below: 35 of width 7, 8 of width 9, 5 more of width 7
    // and a status of width 6, or 245 + 72 + 35 + 6 = 358 characters.
    const std::string answer =
        Fields({{11, 7}, {3, 7}, {1, 7}, {4, 7}, {4, 7}, {12, 7}, {8, 9}, {4, 7}, {1, 7}, {1, 6}});
    ASSERT_EQ(answer.size(), 358u);
    DispatchPayload(CMD_R3D, answer);
    EXPECT_EQ(Changed(), Union({Range(0, 35), Range(48, 56), Range(59, 62)}));
    EXPECT_EQ(Value(62), " 1-1-1");
    EXPECT_EQ(g_nNextCommand, CMD_R3D);

    // Before the configuration answer was taken nothing is stored, but
    // polling goes on.
    MarkAll();
    g_pInstrument->m_bHasMemoField = 0;
    // Another command is put here first, so that finding CMD_R3D afterwards proves the dispatch
    // set it.
    g_nNextCommand = CMD_R40;
    DispatchPayload(CMD_R3D, answer);
    EXPECT_TRUE(Changed().empty());
    EXPECT_EQ(g_nNextCommand, CMD_R3D);
}

TEST_F(ReadingsTest, Kdx9200GroupStatusOfVersionOneInstruments)
{
    Connected("ZAAA00001", "1.00");
    g_pInstrument->m_bHasMemoField = 1;
    std::string answer = Fields({{11, 7}, {3, 7}, {1, 7}, {4, 7}, {4, 7}, {12, 7}, {8, 9}, {4, 7}, {1, 7}});
    // Six characters again, so the length stays 358 and the same layout applies. The status text
    // skips the first character and joins the next three with dashes.
    answer += "x321  ";
    DispatchPayload(CMD_R3D, answer);
    EXPECT_EQ(Value(62), " 3-2-1");
    // The same answer now shows letters for the digits: 3, 2, 1 become c, b, a.
    g_pInstrument->m_nVer = 1;
    DispatchPayload(CMD_R3D, answer);
    EXPECT_EQ(Value(62), " c -b-a");
}

TEST_F(ReadingsTest, Kdx9200GroupInTheIdentityChainAsksForTheRelease)
{
    Connected("ZAAA00001", "1.00");
    g_pInstrument->m_bHasMemoField = 1;
    g_bIdentityReadChain = TRUE;
    // Five characters fit no layout, yet the identity chain must still move on to its next
    // command.
    DispatchPayload(CMD_R3D, "short");
    EXPECT_EQ(g_nNextCommand, CMD_R78);
}

TEST_F(ReadingsTest, Kdx7300ModbusChainDecodesOnlyAWholeJoinedAnswer)
{
    Connected("ZAAH00001", "2.00", TRUE);
    std::string hex;
    for (int k = 0; k < 49; ++k)
        hex += HexValue(k == 1 ? 230500 : 1234);
    // One digit short, 783 instead of 784. This chain runs first, while all marks are intact, and
    // the whole chain after it shows that its leftovers do not spoil the next one.
    ModbusChain({CMD_R3D_1, CMD_R3D_2, CMD_R3D_3, CMD_R3D}, hex.substr(0, hex.size() - 1));
    EXPECT_TRUE(Changed().empty());

    ModbusChain({CMD_R3D_1, CMD_R3D_2, CMD_R3D_3, CMD_R3D}, hex);
    EXPECT_EQ(Value(1), "230.5 "); // voltages without their sign
    EXPECT_EQ(Value(62), "---------");
    EXPECT_EQ(Value(7), "+1.234 ");
    EXPECT_EQ(Value(27), "1.234 ");
    EXPECT_EQ(Value(15), "+1.234 ");
    EXPECT_EQ(Value(237), kMarker); // no 'D' at index 10 of the release
    // Unlike the native answer of this group, codes 35 and 51 stay marked. Code 62 counts as
    // changed although it only got dashes.
    EXPECT_EQ(Changed(), Union({Range(0, 34), Range(48, 50), Range(52, 56), Range(59, 62)}));
}

TEST_F(ReadingsTest, Kdx500FamilyPlaceholdersAndReleaseGroup)
{
    Connected("PAAA00001", "2.90");
    const std::string shortAnswer = Fields({{15, 7}, {12, 7}, {2, 11}, {1, 7}, {1, 7}, {1, 7}});
    ASSERT_EQ(shortAnswer.size(), 232u);
    DispatchPayload(CMD_R3E, shortAnswer);
    // These codes are overwritten with a placeholder, whereas 90 to 94 below are not touched at
    // all.
    for (int code : {29, 30, 32, 33, 34})
        EXPECT_EQ(Value(code), "#########") << code;
    for (int code = 90; code <= 94; ++code)
        EXPECT_EQ(Value(code), kMarker) << code;

    const std::string longAnswer = Fields({{15, 7}, {12, 8}, {2, 11}, {1, 7}, {1, 8}, {1, 7}}) + "x123yz" + "045.6 ";
    ASSERT_EQ(longAnswer.size(), 257u);
    MarkAll();
    DispatchPayload(CMD_R3D_100, longAnswer); // a KDX 500 below 3.00
    EXPECT_TRUE(Changed().empty());

    // No new MarkAll is needed, because the dispatch before this stored nothing.
    Connected("NAAA00001", "3.00"); // KDX 530
    DispatchPayload(CMD_R3D_100, longAnswer);
    EXPECT_EQ(Value(62), " 1-2-3");
    EXPECT_EQ(Value(63), "045.6 ");
}

TEST_F(ReadingsTest, Kdx520ShortLayoutAndTheTrailingPoint)
{
    Connected("PAAI00001", "1.00S");
    std::string answer(367, ' ');
    // Codes 7 and 8 are cut from offsets 42 and 49. A point directly before the unit becomes a
    // blank, which keeps the width of seven; a point followed by digits stays.
    answer.replace(42, 7, "+1234.k");
    answer.replace(49, 7, "+12.34k");
    DispatchPayload(CMD_R3D, answer);
    // Most of the answer is blank, but blank fields replace the marker too, so the set shows which
    // codes this layout writes.
    EXPECT_EQ(Changed(), Union({Range(0, 10), {31, 59, 62}}));
    EXPECT_EQ(Value(7), "+1234 k");
    EXPECT_EQ(Value(8), "+12.34k");

    // The same 367 characters without the "S" in the release fill the longer set of codes: the
    // release, not the length, decides here.
    Connected("PAAI00001", "1.00");
    MarkAll();
    DispatchPayload(CMD_R3D, answer);
    EXPECT_EQ(Changed(), Union({Range(0, 36), Range(48, 50), Range(52, 56), Range(59, 62), {80}}));
}

TEST_F(ReadingsTest, Kdx526DuringTheIdentityChainStoresNothingAndPolls)
{
    Connected("RAAI00001", "2.10");
    g_bIdentityReadChain = TRUE;
    g_nNextCommand = CMD_R3D;
    DispatchPayload(CMD_R3D, std::string(402, ' '));
    EXPECT_TRUE(Changed().empty());
    EXPECT_NE(g_nNextCommand, CMD_R78);

    g_bIdentityReadChain = FALSE;
    std::string answer(418, ' ');
    // The status takes the last six of the 418 characters, and its digits are again those at index
    // 1 to 3.
    answer.replace(412, 6, "012345");
    DispatchPayload(CMD_R3D, answer);
    EXPECT_EQ(Value(62), " 1-2-3");
    EXPECT_EQ(Value(57), kMarker); // no input channels
}

TEST_F(ReadingsTest, OldFamilyStatusAndUnknownLengths)
{
    Connected("MAAA00001");
    std::string answer = Fields({{15, 7}, {12, 8}, {4, 9}, {4, 7}, {1, 8}}) + "012345";
    ASSERT_EQ(answer.size() + 3, 282u);
    DispatchPayload(CMD_R40, answer);
    EXPECT_EQ(Value(62), " 1-2-3");
    EXPECT_EQ(Value(35), "1111111 ");

    MarkAll();
    g_bIdentityReadChain = TRUE;
    DispatchPayload(CMD_R40, std::string(297, '1'));
    EXPECT_TRUE(Changed().empty());
    EXPECT_EQ(g_nNextCommand, CMD_R78);
}

TEST_F(ReadingsTest, Kdx505NativeAnswerFillsItsCodes)
{
    Connected("IAAW00001", "1.00");
    const std::string answer = Fields({{7, 7}, {4, 7}, {3, 7}, {1, 7}, {4, 7}, {12, 7}, {8, 11}, {1, 8}, {1, 7},
                                   {3, 7}, {3, 7}, {1, 7}, {1, 7}, {1, 6}, {1, 6}});
    ASSERT_EQ(answer.size() + 2, 390u);
    DispatchPayload(CMD_R3D, answer);
    EXPECT_EQ(Changed(), Union({Range(0, 35), Range(48, 50), {55, 56}, Range(59, 63), {80}, Range(95, 98)}));
    EXPECT_EQ(Value(31), "11111 "); // the frequency keeps five characters

    MarkAll();
    // Without the last six characters code 63 gets dashes instead of keeping an older reading.
    DispatchPayload(CMD_R3D, answer.substr(0, answer.size() - 6));
    EXPECT_EQ(Value(63), "---------");
}

TEST_F(ReadingsTest, Kdx505ModbusTemperatureAndStatus)
{
    Connected("IAAW00001", "1.00", TRUE);
    std::string hex;
    for (int k = 0; k < 51; ++k) {
        // Field 43 is scaled in tenths, so 235 gives 23.50, while the others are in thousandths:
        // 230500 gives 230.5.
        if (k == 43)
            hex += HexValue(235);
        else if (k == 44)
            hex += "0000000000000101";
        else
            hex += HexValue(230500);
    }
    ModbusChain({CMD_R3D_1, CMD_R3D_2, CMD_R3D_3, CMD_R3D_4, CMD_R3D}, hex);
    EXPECT_EQ(Value(63), "23.50 ");
    EXPECT_EQ(Value(62), "1-1 ");
    EXPECT_EQ(Value(0), "230.5 ");
    EXPECT_EQ(Changed(), Union({Range(0, 35), Range(48, 50), {55, 56}, Range(59, 63), {80}, Range(95, 98)}));
}

TEST_F(ReadingsTest, SmallModelChainSetsTheWiringModeFromItsLength)
{
    Connected("RAAA00001"); // KDX 40
    // Starts at a value other than the expected 7, so the check below proves that the joined
    // length of 149 set it.
    g_pInstrument->m_nWiringMode = 6;
    const std::string joined = Fields({{8, 7}, {4, 11}, {7, 7}});
    ASSERT_EQ(joined.size(), 149u);
    DispatchPayload(CMD_R00, joined.substr(0, 40));
    // The pieces start at 40, 60, 80 and 100, which holds only while these four command values
    // follow one another without gaps. The final command brings the remaining 29 characters.
    for (int command : {CMD_R06, CMD_R18, CMD_R28, CMD_R30})
        DispatchPayload(command, joined.substr(40 + 20 * static_cast<size_t>(command - CMD_R06), 20));
    DispatchPayload(CMD_R61_111, joined.substr(120));
    EXPECT_EQ(g_pInstrument->m_nWiringMode, 7);
    EXPECT_EQ(Changed(), (std::set<int> {0, 7, 11, 15, 19, 23, 31, 63, 64, 68, 72, 76, 82, 93, 81, 94, 35, 80, 36}));
}

TEST_F(ReadingsTest, ProgrammingWritesAreAskedForAgainOnce)
{
    struct Case {
        const char* serial;
        const char* release;
        int command;
        int repeats;
    } cases[] = {
        {"ZAAH00001", "2.00", CMD_WD6, 1},
        {"ZAAH00001", "1.99", CMD_WD6, 0},
        {"ZAAH00001", "2.00", CMD_WC5, 0}, // a KDX 7300 is not asked twice for "WC5="
        {"WAAH00001", "2.00", CMD_WC5, 1},
    };
    for (const Case& c : cases) {
        Connected(c.serial, c.release);
        int repeats = 0;
        // Up to four answers are given although one repeat is the most expected, so a write that
        // was asked for again twice would be counted.
        for (int answer = 0; answer < 4; ++answer) {
            // Cleared before each answer, so an operation left from the previous round is not
            // taken for a new repeat.
            frame->m_nCurrentOperation = -1;
            DispatchPayload(c.command, "E000");
            if (frame->m_nCurrentOperation == c.command)
                ++repeats;
            else
                break; // the write is done; nothing is asked again
        }
        EXPECT_EQ(repeats, c.repeats) << c.serial << " " << c.release << " " << c.command;
    }
}

TEST_F(ReadingsTest, ExtraPagesStopAtThePayload)
{
    Connected("ZAAH00001", "2.00");
    g_pInstrument->m_nKFactor = 1;
    // Full page 265 with the K-factor fields cut short: no ETX or check
    // character becomes a value.
    DispatchPayload(CMD_R3D_03, Fields({{5, 7}, {4, 9}}) + "12");
    // The two characters present are kept as they are, and the code after them becomes empty
    // rather than staying marked.
    EXPECT_EQ(Value(257), "12");
    EXPECT_EQ(Value(258), "");
    // One character short of the last field of page 235.
    DispatchPayload(CMD_R3D_02, Fields({{11, 7}}) + "123456");
    EXPECT_EQ(Value(227), "123456");
}

TEST_F(ReadingsTest, FuzzedAnswerLengthsOfEveryFamily)
{
    struct Model {
        const char* serial;
        const char* release;
        BOOL modbus;
    } models[] = {
        {"ZAAA00001", "1.00", FALSE}, {"WAAH00001", "2.00DDDDDDDD", FALSE}, {"ZAAH00001", "2.00", TRUE},
        {"TXA000123", "2.15", FALSE}, {"IAAY00001", "1.05", FALSE},         {"IAAY00001", "1.05", TRUE},
        {"FAA100001", "1.00YYDYYY", TRUE}, {"IAAZ00001", "1.00", FALSE},   {"IAAZ00001", "1.00", TRUE},
        {"PAAI00001", "2.10", FALSE},  {"RAAI00001", "2.10", FALSE},        {"RAAI00001", "2.10", TRUE},
        {"KAAA00001", "1.20", FALSE},  {"PAAA00001", "3.00", FALSE},        {"DAAA00001", "3.20", FALSE},
        {"QAAA00001", "1.14B", FALSE}, {"JAAA00001", "1.00", FALSE},
    };
    const int commands[] = {CMD_R3D, CMD_R40, CMD_R3E, CMD_R3D_90, CMD_R3F, CMD_R3D_04, CMD_R61_111, CMD_R3D_02,
        CMD_R3D_03, CMD_R64, CMD_R64_0, CMD_R3D_1, CMD_R3D_2, CMD_R00, CMD_R06};
    // The fixed seed gives the same payloads on every run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (const Model& m : models) {
        Connected(m.serial, m.release, m.modbus);
        g_pInstrument->m_bHasMemoField = 1;
        g_pInstrument->m_strMemoryTypes = "RDF";
        for (int command : commands) {
            // There are no expectations: 17 models, 15 commands and 25 payloads make 6375
            // dispatches that only have to return. Lengths run from 0 to 1899, so empty answers
            // can occur.
            for (int i = 0; i < 25; ++i) {
                const size_t length = random() % 1900;
                std::string payload(length, ' ');
                for (char& c : payload)
                    c = "0123456789ABCDEF.+- kMG"[random() % 23];
                DispatchPayload(command, payload);
                // Set again after each payload, so the next one meets a connected instrument
                // whatever the last answer did to the flag.
                g_pInstrument->m_bConnected = 1;
            }
        }
    }
}

TEST(ReadingLayouts, StatusTextsFromShortFields)
{
    EXPECT_EQ(StatusDashText("012345"), " 1-2-3");
    // Missing digits leave their places empty, but both dashes remain.
    EXPECT_EQ(StatusDashText("01"), " 1--");
    CString text = " 2300.k";
    ApplyTrailingPointRule(text);
    EXPECT_EQ(text, " 2300 k");
    text = " 230.0k";
    ApplyTrailingPointRule(text);
    EXPECT_EQ(text, " 230.0k");
}

} // namespace
} // namespace korvane::test
