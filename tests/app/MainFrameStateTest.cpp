/*
 * Checks how stored settings and command lines become fields of the frame state, and what is
 * written back to the settings. A test that needs particular settings writes the profile file
 * first and then builds an AssembledState, because the fields are filled during construction.
 * While that object lives it is the one GetMainFrame() returns, and the global instrument record
 * and link buffers exist with it. Tests that need several states therefore give each its own
 * block, so that one is dismantled before the next is assembled.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "app/FrameAssembly.h"
#include "state/MainFrameState.h"
#include "state/Instrument.h"
#include "link/LinkGlobals.h"
#include "platform/Profile.h"
#include "support/TestEnv.h"

using korvane::test::ProfilePath;
using korvane::test::WriteFileBytes;

namespace {

// The state as the program's frame puts it together.
class AssembledState : public CMainFrameState {
public:
    // Runs after the CMainFrameState constructor, so the assembly works on a complete base object.
    AssembledState() { AssembleFrameState(*this); }
    // This body runs before the CMainFrameState destructor, so the members are still alive while
    // the frame is dismantled.
    ~AssembledState() override { DismantleFrameState(*this); }
};

} // namespace

// Writes no settings of its own, so the fields show the fallbacks used when a key is absent.
TEST(MainFrameState, DefaultsFromAnEmptySettingsFile)
{
    AssembledState frame;
    EXPECT_EQ(frame.m_nComPort, 0);
    // Index 5 is 9600 baud, as the table in CommandLineBaud shows.
    EXPECT_EQ(frame.m_nBaudIndex, 5);
    EXPECT_EQ(frame.m_nParity, 0);
    EXPECT_TRUE(frame.m_bSerialLink);
    EXPECT_FALSE(frame.m_bModbus);
    EXPECT_TRUE(frame.m_bAsciiModbus);
    EXPECT_EQ(frame.m_nTcpPort, 3000);
    EXPECT_EQ(frame.m_strTcpAddress, "");
    EXPECT_EQ(frame.m_nUserRetry, 5);
    EXPECT_EQ(frame.m_nCurrentOperation, -1);
    EXPECT_TRUE(frame.m_bLinkPaused);
    ASSERT_NE(g_pInstrument, nullptr);
    EXPECT_EQ(g_pInstrument->m_nCounterCount, 8);
    EXPECT_EQ(g_pInstrument->m_nCounterDirection, 1);
    EXPECT_EQ(g_pInstrument->m_nPhaseMapMode, 1);
    EXPECT_NE(g_pReceiveBuffer, nullptr);
    EXPECT_NE(g_pSendBuffer, nullptr);
    EXPECT_EQ(GetMainFrame(), &frame);
    // Every start writes the (unused) "LastInstr" key.
    EXPECT_NE(korvane::test::ReadFileBytes(ProfilePath()).find("LastInstr="), std::string::npos);
}

// The inner block ends the state's life before the checks run. The globals must then be null, or
// later code would take freed records for live ones.
TEST(MainFrameState, DestructorFreesTheSharedRecords)
{
    {
        AssembledState frame;
    }
    EXPECT_EQ(g_pInstrument, nullptr);
    EXPECT_EQ(g_pReceiveBuffer, nullptr);
    EXPECT_EQ(GetMainFrame(), nullptr);
}

// -4 is below its range, 17 and 9 are above theirs. A bad index falls back to the default and is
// not pulled to the nearest valid one: baud 17 gives 5 (9600), not 9 (115200).
TEST(MainFrameState, IndexSettingsOutOfRangeReadAsDefaults)
{
    WriteFileBytes(ProfilePath(), "[COM]\r\nPort=-4\r\nBaud=17\r\nParity=9\r\n");
    AssembledState frame;
    EXPECT_EQ(frame.m_nComPort, 0);
    EXPECT_EQ(frame.m_nBaudIndex, 5);
    EXPECT_EQ(frame.m_nParity, 0);
}

TEST(MainFrameState, SeparatorsAndDownloadFolderFromSettings)
{
    WriteFileBytes(ProfilePath(), "[intl]\r\nsDecimal=,\r\nsDate=.\r\nsTime=-\r\n[General]\r\nDlPath=\r\n");
    AssembledState frame;
    EXPECT_EQ(frame.m_chDecimalSep, ',');
    EXPECT_EQ(frame.m_chDateSep, '.');
    EXPECT_EQ(frame.m_chTimeSep, '-');
    EXPECT_EQ(frame.m_strDownloadPath, "");
    EXPECT_EQ(frame.m_strDataPath, "");
}

TEST(MainFrameState, SeparatorsAreReadAgainOnlyAfterTheSettingsChange)
{
    WriteFileBytes(ProfilePath(), "[intl]\r\nsDate=.\r\nsTime=-\r\n");
    AssembledState frame;
    ASSERT_EQ(frame.m_chDateSep, '.');
    ASSERT_EQ(frame.m_chTimeSep, '-');

    // Unchanged settings: the answer keeps what was read.
    frame.m_chTimeSep = '#';
    // '#' is in no settings text here, so it survives only if this call does not read the file
    // again; a fresh read would put '-' back.
    frame.ReadDateTimeSeparators();
    EXPECT_EQ(frame.m_chTimeSep, '#');

    // A change through the program is seen by the next answer.
    ASSERT_TRUE(WriteProfileString("intl", "sTime", "h"));
    frame.ReadDateTimeSeparators();
    EXPECT_EQ(frame.m_chTimeSep, 'h');
    EXPECT_EQ(frame.m_chDateSep, '.');

    // So is a change made to the file by another program.
    WriteFileBytes(ProfilePath(), "[intl]\r\nsDate=-\r\nsTime=.\r\n");
    // Both separators differ from what the state holds ('.' and 'h'), so a partial refresh would
    // fail one of the checks.
    frame.ReadDateTimeSeparators();
    EXPECT_EQ(frame.m_chDateSep, '-');
    EXPECT_EQ(frame.m_chTimeSep, '.');
}

// Codes 100 to 124 are offered. Slot 0 still holds 100 and slot 19 holds 119, so the last five
// neither wrapped round nor pushed older codes out.
TEST(MainFrameState, PendingCodesFillFreeSlotsAndDropWhenFull)
{
    AssembledState frame;
    for (int i = 0; i < 25; ++i)
        frame.AddPendingCode(100 + i);
    EXPECT_EQ(frame.m_anPendingCodes[0], 100);
    EXPECT_EQ(frame.m_anPendingCodes[19], 119);
    frame.ClearPendingCodes();
    EXPECT_EQ(frame.m_anPendingCodes[0], 0);
    EXPECT_EQ(frame.m_nPendingIndex, 0);
}

// Port numbers are kept zero-based: COM1 is 0 and COM3 is 2. The order of the list is not checked,
// only that both are in it.
TEST(MainFrameState, ComPortsComeFromTheMappingSection)
{
    WriteFileBytes(ProfilePath(), "[COM PORTS]\r\nCOM3=/dev/pts/7\r\nCOM1=/dev/pts/5\r\n");
    AssembledState frame;
    // Mapped ports always exist; real devices of this machine may add more.
    bool has0 = false, has2 = false;
    for (int p : frame.m_anComPorts) {
        // A negative entry ends the list; what follows it is not a port.
        if (p < 0)
            break;
        has0 |= p == 0;
        has2 |= p == 2;
    }
    EXPECT_TRUE(has0);
    EXPECT_TRUE(has2);
}

// One command line and the state expected after it. Port is zero-based, baud and parity are
// indexes: "com3,9600,o" is 2, 5, 2.
struct CommandLineCase {
    const char* name;
    const char* line;
    // The expected result of ApplyCommandLine: true when the line leaves the connection dialog to
    // be opened.
    bool openDialog;
    int port, baud, parity;
    bool serialLink;
    const char* selected; // "LastInstrument" after the line, nullptr: nothing selected
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CommandLineCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, SetsLinkAndSelection)
{
    const CommandLineCase& c = GetParam();
    AssembledState frame;
    BOOL open = ApplyCommandLine(c.line, &frame);
    // BOOL is an integer type, so it is compared with FALSE first; any non-zero value then counts
    // as true.
    EXPECT_EQ(open != FALSE, c.openDialog);
    EXPECT_EQ(frame.m_nComPort, c.port);
    EXPECT_EQ(frame.m_nBaudIndex, c.baud);
    EXPECT_EQ(frame.m_nParity, c.parity);
    EXPECT_EQ(frame.m_bSerialLink != FALSE, c.serialLink);
    CString selected = GetProfileString("GENERAL", "LastInstrument", "<none>");
    EXPECT_EQ(selected, c.selected ? c.selected : "<none>");
}

// Parts a line leaves out keep their defaults (0, 5, 0), but an unknown rate such as 12345 gives
// index 0, not 5. A line that lacks its serial number still applies its port fields, although the
// dialog has to open.
INSTANTIATE_TEST_SUITE_P(Forms, CommandLine, ::testing::Values(
    // Letters name the parity the port gets: o odd (index 2), e even (index 1).
    CommandLineCase{"SerialForm", "-c ser com3,9600,o -s abc123456", false, 2, 5, 2, true, "ABC123456"},
    CommandLineCase{"UpperCaseLine", "-C SER COM3,9600,O -S ABC123456", false, 2, 5, 2, true, "ABC123456"},
    CommandLineCase{"EvenParity", "-c ser com2,19200,e -s X", false, 1, 6, 1, true, "X"},
    CommandLineCase{"UnknownBaud", "-c ser com1,12345,n -s X", false, 0, 0, 0, true, "X"},
    CommandLineCase{"SerAlone", "-c ser", false, 0, 5, 0, true, ""},
    CommandLineCase{"EmptyPortField", "-c ser  -s X", true, 0, 5, 0, true, nullptr},
    CommandLineCase{"MissingSerialAfterS", "-c ser com3,9600,o -s", true, 2, 5, 2, true, nullptr},
    CommandLineCase{"DashCAlone", "-c", true, 0, 5, 0, true, nullptr},
    // A serial number alone is upper-cased like the "-s" form.
    CommandLineCase{"SerialAlone", "abc123456", false, 0, 5, 0, true, "ABC123456"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// Before any window: a help request, an unknown option, or a line to apply.
TEST(CommandLineStartTest, HelpAndUnknownOptionsAreNotTakenForASerialNumber)
{
    struct Case {
        std::vector<std::string> args;
        CommandLineStart start;
    };
    // A help request wins wherever it stands, even behind a complete connection line. "-s" is
    // refused as the first word, while "-c" alone may run and leads to the dialog.
    const Case cases[] = {
        {{}, CommandLineStart::Run},
        {{"--help"}, CommandLineStart::Help},
        {{"--HELP"}, CommandLineStart::Help},
        {{"-h"}, CommandLineStart::Help},
        {{"-?"}, CommandLineStart::Help},
        {{"-c", "ser", "com1,9600,n", "-s", "ABC123456", "--help"}, CommandLineStart::Help},
        {{"--version"}, CommandLineStart::Refused},
        {{"-s", "ABC123456"}, CommandLineStart::Refused},
        {{"abc123456"}, CommandLineStart::Run},
        {{"-c", "ser", "com3,9600,o", "-s", "abc123456"}, CommandLineStart::Run},
        {{"-C", "SER", "COM3,9600,O", "-S", "ABC123456"}, CommandLineStart::Run},
        {{"-c"}, CommandLineStart::Run},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyCommandLine(c.args), c.start) << ::testing::PrintToString(c.args);
    const std::string usage = CommandLineUsage();
    for (const char* form : {"korvane32 <serial number>", "-c ser com<n>,<baud>,<parity> -s <serial>",
                             "-c tcp <address>[,<port>] -s <serial>", "--help"})
        EXPECT_NE(usage.find(form), std::string::npos) << form;
}

TEST(CommandLineTcp, PortDefaultsTo3000AndAnEmptyPortIsZero)
{
    {
        AssembledState frame;
        ApplyCommandLine("-c tcp 127.0.0.1, -s X", &frame);
        EXPECT_EQ(frame.m_nTcpPort, 0);
        EXPECT_FALSE(frame.m_bSerialLink);
        // With -1 as the fallback, a 0 here proves that the key was really written.
        EXPECT_EQ(GetProfileInt("TCPIP", "TCP_PORT", -1), 0);
        EXPECT_EQ(GetProfileInt("COM", "SERIAL", -1), 0);
    }
    {
        AssembledState frame;
        ApplyCommandLine("-c tcp 127.0.0.1 -s X", &frame);
        EXPECT_EQ(frame.m_nTcpPort, 3000);
        EXPECT_EQ(GetProfileString("TCPIP", "TCP_ADDRESS", ""), "127.0.0.1");
        EXPECT_EQ(GetProfileInt("TCPIP", "TCP_PORT", -1), 3000);
    }
    {
        AssembledState frame;
        ApplyCommandLine("-c tcp 127.0.0.1,502 -s X", &frame);
        EXPECT_EQ(frame.m_nTcpPort, 502);
    }
    // Numbers outside 1..65535 are refused, never wrapped (70000 would be
    // port 4464): the default port is used and stored.
    for (const char* line : {"-c tcp 127.0.0.1,70000 -s X", "-c tcp 127.0.0.1,65536 -s X",
                             "-c tcp 127.0.0.1,-5 -s X", "-c tcp 127.0.0.1,99999999999 -s X"}) {
        AssembledState frame;
        ApplyCommandLine(line, &frame);
        EXPECT_EQ(frame.m_nTcpPort, 3000) << line;
        EXPECT_EQ(GetProfileInt("TCPIP", "TCP_PORT", -1), 3000) << line;
    }
    {
        AssembledState frame;
        // The highest valid port is accepted as it is; 65536 above is the first one refused.
        ApplyCommandLine("-c tcp 127.0.0.1,65535 -s X", &frame);
        EXPECT_EQ(frame.m_nTcpPort, 65535);
    }
}

TEST(CommandLineBaud, TextToIndex)
{
    // Rates not in the table (14400) and empty text share index 0 with 300 baud, so a result of 0
    // does not show that the rate was recognised.
    const std::pair<const char*, int> cases[] = {{"300", 0}, {"9600", 5}, {"115200", 9}, {"57600", 8}, {"14400", 0}, {"", 0}};
    for (auto& [text, index] : cases)
        EXPECT_EQ(BaudRateToIndex(text), index) << text;
}
