// Rules of the main window that need no window: toolbar, status texts,
// command states, dialog templates, automatic download, capture, the end of
// an identification and the splash time-out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/FrameRules.h"
#include "state/MainFrameState.h"
#include "support/AssembledFrameState.h"
#include "instrument/FileUtils.h"
#include "state/Instrument.h"
#include "link/CaptureLog.h"
#include "link/LinkGlobals.h"
#include "platform/Profile.h"
#include "support/TestEnv.h"

using korvane::test::MakeTempDir;
using korvane::test::ProfilePath;
using korvane::test::ReadFileBytes;
using korvane::test::WriteFileBytes;

namespace {

// Stands in for the main window. What would touch a real window is only counted or noted, so the
// rules can be run and their effects compared afterwards.
class RecordingFrame : public AssembledFrameState {
public:
    void UpdateAutoDownloadCheck() override { ++autoChecks; }
    void SetMessageBarText(const CString& text) override { messages.push_back(text.str()); }
    // Clears the pointer as closing a window does, but deletes nothing, because the pointer comes
    // from FakeWindow and has no object behind it.
    void CloseLinkLostDlg() override
    {
        ++linkLostClosed;
        m_pLinkLostDlg = nullptr;
    }
    void CloseConnectWaitDlg() override
    {
        ++connectWaitClosed;
        m_pConnectWaitDlg = nullptr;
    }
    void UpdateCommandPanelButtons() override { ++panelUpdates; }
    void RecalcActiveViewScale() override { ++rescales; }
    void UpdateActiveDocumentViews() override { ++viewUpdates; }

    int autoChecks = 0;
    int linkLostClosed = 0;
    int connectWaitClosed = 0;
    int panelUpdates = 0;
    int rescales = 0;
    int viewUpdates = 0;
    std::vector<std::string> messages;
};

// Gives a pointer that is not null and so passes for an open window. It may be compared and
// cleared, but never followed or deleted.
template <class T>
T* FakeWindow()
{
    // Each type has its own static byte, so fakes of different types also have different
    // addresses.
    static char storage;
    return reinterpret_cast<T*>(&storage);
}

class FrameRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh program directory with an empty profile, so settings stored by
        // one test or by a user cannot reach another.
        setenv("KORVANE_PROGRAM_DIR", MakeTempDir("prog").c_str(), 1);
        WriteFileBytes(ProfilePath(), "");
        // Capture and download state are global and would otherwise carry over from the test
        // before.
        g_bCaptureOn = g_bCaptureAll = FALSE;
        g_bMemoryDownloadActive = FALSE;
    }
    void TearDown() override { g_bCaptureOn = g_bCaptureAll = FALSE; }
    CInstrument& Inst() { return *g_pInstrument; }
    // Constructed together with the fixture, before SetUp has set the program directory and
    // emptied the profile.
    RecordingFrame m_frame;
};

} // namespace

TEST_F(FrameRules, ToolbarShowsFourButtonsAndKeepsTheLastTwoIds)
{
    std::vector<UINT> visible;
    // Walks all positions, collects the visible buttons from left to right and checks that both
    // lookup functions name the same command for them.
    for (int p = 0; p < TOOLBAR_POSITIONS; ++p) {
        ToolbarSlot slot = GetToolbarSlot(p);
        if (slot.kind == TOOLBAR_BUTTON) {
            visible.push_back(slot.command);
            EXPECT_EQ(slot.command, ToolbarCommandId(p));
        }
        // A hidden position has no command, except 40 and 41, which keep theirs.
        if (slot.kind == TOOLBAR_HIDDEN && p != 40 && p != 41) {
            EXPECT_EQ(slot.command, 0u) << p;
        }
    }
    EXPECT_EQ(visible, (std::vector<UINT> {32796, 32804, 32774, 57665}));
    EXPECT_EQ(GetToolbarSlot(27).kind, TOOLBAR_SEPARATOR);
    EXPECT_EQ(GetToolbarSlot(27).width, 11);
    EXPECT_EQ(GetToolbarSlot(39).kind, TOOLBAR_STRETCH);
    EXPECT_EQ(GetToolbarSlot(40).command, 32881u);
    EXPECT_EQ(GetToolbarSlot(41).command, 32882u);
    // Position 28 is not among the visible buttons, yet the plain lookup still knows its command.
    // Position 42 yields 0.
    EXPECT_EQ(ToolbarCommandId(28), 32857u);
    EXPECT_EQ(ToolbarCommandId(42), 0u);
    // The stretch takes what the first value leaves after the second and another 64: 1000 - 300 -
    // 64 = 636. In the next case this would be -64, and the width is held at 1.
    EXPECT_EQ(StretchSeparatorWidth(1000, 300), 636);
    EXPECT_EQ(StretchSeparatorWidth(300, 300), 1);
}

TEST_F(FrameRules, HoverTipStrings)
{
    EXPECT_EQ(HoverTipStringId(57665), 60272u);
    EXPECT_EQ(HoverTipStringId(32774), 313u);
    EXPECT_EQ(HoverTipStringId(32796), 305u);
    EXPECT_EQ(HoverTipStringId(32804), 307u);
    // A command that is not on the toolbar can still have a tip, while 32857 below gives 0 and so
    // has none.
    EXPECT_EQ(HoverTipStringId(40000), 124u);
    EXPECT_EQ(HoverTipStringId(902), 900u);
    EXPECT_EQ(HoverTipStringId(32857), 0u);
}

TEST_F(FrameRules, ConnectionText)
{
    // Port and rate are indexes. Port 0 is COM1 and 2 is COM3, rate 9 is 115200 and 5 is 9600. On
    // a serial line the address is ignored, and otherwise only the address is shown.
    EXPECT_EQ(FormatConnectionText(TRUE, 0, 9, "10.0.0.1"), "COM1/115200");
    EXPECT_EQ(FormatConnectionText(TRUE, 2, 5, ""), "COM3/9600");
    EXPECT_EQ(FormatConnectionText(FALSE, 0, 9, "127.0.0.1"), "127.0.0.1");
}

TEST_F(FrameRules, ModelDisplayName)
{
    struct Case {
        const char* model;
        const char* serial;
        const char* release;
        const char* memory;
        const char* typeName;
        const char* expected;
    };
    // The X in a model is replaced by the second character of the serial, here 4. The memory types
    // "RD" add an E, but not "RDF". A type name from the meter wins over the model. A letter E or
    // F far back in the release changes the name altogether, and the F then takes the place of the
    // E for memory.
    const Case cases[] = {
        {"KDX 7110", "AAAAAAAAA", "", "", "", "KDX 7110"},
        {"KDX 58X", "A4CDEFGHI", "", "", "", "KDX 584"},
        {"KDX 7110", "AAAAAAAAA", "", "RD", "", "KDX 7110E"},
        {"KDX 7110", "AAAAAAAAA", "", "RDF", "", "KDX 7110"},
        {"KDX 58X", "A4CDEFGHI", "", "", "FROM METER", "FROM METER"},
        {"KDX 7110", "AAAAAAAAA", "1.00          E", "", "", "OWY 6210"},
        {"KDX 7110", "AAAAAAAAA", "1.00          F", "RD", "", "OWY 6210F"},
    };
    // The record is shared by all rows, so each row writes every field the name depends on.
    for (const Case& c : cases) {
        Inst().m_strModel = c.model;
        Inst().m_strSerialNumber = c.serial;
        Inst().m_strRelease = c.release;
        Inst().m_strMemoryTypes = c.memory;
        Inst().m_strTypeName = c.typeName;
        EXPECT_EQ(ModelDisplayName(Inst(), c.model), c.expected) << c.model << " " << c.release << " " << c.memory;
    }
}

TEST_F(FrameRules, CommandStatesFollowTheRecord)
{
    // Receives whether the command has a rule at all, apart from whether it is enabled.
    BOOL rule = FALSE;
    Inst().m_bConnected = 0;
    EXPECT_FALSE(IsFrameCommandEnabled(ID_INSTRUMENT_INFO, Inst(), &rule));
    EXPECT_TRUE(rule);
    // The panel and the communication settings have to work without an instrument, since they are
    // needed to reach one.
    EXPECT_TRUE(IsFrameCommandEnabled(ID_COMMAND_PANEL, Inst(), &rule));
    EXPECT_TRUE(IsFrameCommandEnabled(ID_COMM_SETTINGS, Inst(), &rule));
    // The options are filled in while still disconnected. The same calls fail now and succeed
    // after m_bConnected is set, so the connection is shown to be a condition of its own.
    Inst().m_strOptions = "PRN";
    Inst().m_strRamSize = "64K";
    Inst().m_strOutputs = "YES";
    EXPECT_FALSE(IsFrameCommandEnabled(ID_PRINTER_SETUP, Inst(), &rule));
    EXPECT_FALSE(IsFrameCommandEnabled(ID_RAM_SETUP, Inst(), &rule));
    Inst().m_bConnected = 1;
    EXPECT_TRUE(IsFrameCommandEnabled(ID_INSTRUMENT_INFO, Inst(), &rule));
    EXPECT_TRUE(IsFrameCommandEnabled(ID_PRINTER_SETUP, Inst(), &rule));
    EXPECT_TRUE(IsFrameCommandEnabled(ID_RAM_SETUP, Inst(), &rule));
    EXPECT_TRUE(IsFrameCommandEnabled(ID_RAM_DATA, Inst(), &rule));
    EXPECT_TRUE(IsFrameCommandEnabled(ID_IO_LIST, Inst(), &rule));
    IsFrameCommandEnabled(ID_CAPTURE_TOGGLE, Inst(), &rule);
    // Capture has no rule, so the variable that was TRUE until now must be written back to FALSE.
    EXPECT_FALSE(rule);
    // Icon 131 appears only for the pair 1 and 0. A second value of 2 or a first value of 0 gives
    // 137.
    EXPECT_EQ(InstrumentInfoIconId(1, 0), 131);
    EXPECT_EQ(InstrumentInfoIconId(1, 2), 137);
    EXPECT_EQ(InstrumentInfoIconId(0, 0), 137);
}

// Each record state enables its own commands only, so that rules swapped
// between commands are noticed. Letters in the expectation, in the order of
// `commands`: I info, P printer, O I/O list, D RAM data, S RAM setup,
// T time bands; the command panel and the communication settings always.
TEST_F(FrameRules, EachCommandFollowsItsOwnRule)
{
    const UINT commands[] = {ID_INSTRUMENT_INFO, ID_PRINTER_SETUP, ID_IO_LIST, ID_RAM_DATA,
                             ID_RAM_SETUP,       ID_TIME_BANDS,    ID_COMMAND_PANEL, ID_COMM_SETTINGS};
    // Runs in parallel with the list above, so a command added to one needs its letter at the same
    // place in the other.
    const char letters[] = "IPODSTCM";
    struct Case {
        int connected;
        const char* model;
        const char* release;
        const char* options;
        const char* outputs;
        const char* ram;
        const char* enabled;
    };
    // Most rows change one field against the first, so that a letter can be traced to its cause.
    // "None" counts as absent even after "YES", and a RAM size enables both RAM commands. One
    // model has the printer without the option. In the last row everything is present but the
    // connection, which leaves C and M.
    const Case cases[] = {
        {1, "KDX 9999", "1.00", "", "", "", "ICM"},
        {1, "KDX 9999", "1.00", "PRN", "", "", "IPCM"},
        {1, "KDX 8400", "1.00", "", "", "", "IPCM"},
        {1, "KDX 9999", "1.00", "", "YES", "", "IOCM"},
        {1, "KDX 9999", "1.00", "", "YES None", "", "ICM"},
        {1, "KDX 9999", "1.00", "", "", "64K", "IDSCM"},
        {1, "KDX 9999", "1.00", "", "", "None", "ICM"},
        {1, "KDX 9999", "1.00", "TB", "", "", "ITCM"},
        {1, "KDX 7100", "1.00     F0", "", "", "", "ITCM"}, // by model: letter 9 of the release is F
        {1, "KDX 7100", "1.00", "", "", "", "ICM"},
        {0, "KDX 7100", "1.00     F0", "PRN TB", "YES", "64K", "CM"},
    };
    for (const Case& c : cases) {
        Inst().m_bConnected = c.connected;
        Inst().m_strModel = c.model;
        Inst().m_strSerialNumber = "AAAAAAAAA";
        Inst().m_strRelease = c.release;
        Inst().m_strOptions = c.options;
        Inst().m_strOutputs = c.outputs;
        Inst().m_strRamSize = c.ram;
        std::string enabled;
        for (size_t i = 0; i < std::size(commands); ++i) {
            // Starts as FALSE for each command, so the TRUE expected below must come from this
            // very call.
            BOOL rule = FALSE;
            if (IsFrameCommandEnabled(commands[i], Inst(), &rule))
                enabled += letters[i];
            EXPECT_TRUE(rule) << commands[i];
        }
        EXPECT_EQ(enabled, c.enabled) << c.connected << " " << c.model << " " << c.release << " [" << c.options << "] [" << c.outputs
                                      << "] [" << c.ram << "]";
    }
    // The commands without a rule stay enabled.
    for (UINT command : {ID_CONNECTION, ID_CAPTURE_TOGGLE, ID_INERT_COMMAND}) {
        // Starts as TRUE here for the same reason, since now FALSE is the expected result.
        BOOL rule = TRUE;
        EXPECT_TRUE(IsFrameCommandEnabled(command, Inst(), &rule)) << command;
        EXPECT_FALSE(rule) << command;
    }
}

TEST_F(FrameRules, ProgrammingTemplateByModel)
{
    struct Case {
        const char* model;
        const char* serial;
        const char* release;
        int expected;
    };
    // With an empty model the serial and the release decide: 1.99 gives 1553 and 2.00 gives 31009.
    // With a model the release can be without effect, as in the row with 3.00 that still gives
    // 1553. An unknown model falls back to 1562.
    const Case cases[] = {
        {"HVL 2400", "AAAAAAAAA", "1.00", 1561}, {"KDX 500", "AAAAAAAAA", "1.00", 1563},
        {"", "WAAHAAAAA", "1.99", 1553},         {"", "WAAHAAAAA", "2.00", 31009},
        {"", "ZAAHAAAAA", "1.50", 1553},         {"", "ZAAJAAAAA", "2.10", 31009},
        {"KDX 7110", "AAAAAAAAA", "3.00", 1553}, {"HVL 7100", "AAAAAAAAA", "1.00", 1567},
        {"KDX 58X", "AAAAAAAAA", "1.00", 1565},  {"KDX 8400", "AAAAAAAAA", "1.00", 503},
        {"KDX 520", "AAAAAAAAA", "1.00", 800},   {"UNKNOWN", "AAAAAAAAA", "1.00", 1562},
    };
    for (const Case& c : cases) {
        Inst().m_strModel = c.model;
        Inst().m_strSerialNumber = c.serial;
        Inst().m_strRelease = c.release;
        EXPECT_EQ(ChooseProgrammingTemplate(Inst()), c.expected) << c.model << " " << c.serial << " " << c.release;
    }
}

TEST_F(FrameRules, MemorySetupTemplate)
{
    // Second result of the call, and the caller needs it together with the template number.
    BOOL onPanel = FALSE;
    Inst().m_strModel = "KDX 7110";
    Inst().m_strSerialNumber = "AAAAAAAAA";
    EXPECT_EQ(ChooseRamSetupTemplate(Inst(), &onPanel), 275);
    EXPECT_TRUE(onPanel);
    // Only the model changes. The flag still holds TRUE from the first call, so the function has
    // to write FALSE as well.
    Inst().m_strModel = "HVL 400";
    EXPECT_EQ(ChooseRamSetupTemplate(Inst(), &onPanel), 1556);
    EXPECT_FALSE(onPanel);
}

TEST_F(FrameRules, AutoDownloadTimerOnlyForItsModelsWhileSwitchedOn)
{
    Inst().m_strModel = "KDX 7110";
    Inst().m_strSerialNumber = "AAAAAAAAA";
    Inst().m_bAutoDownload = 1;
    Inst().m_bAutoDownloadRequest = 0;
    // The timer does not download by itself. It returns TRUE and leaves a request in the record.
    EXPECT_TRUE(OnAutoDownloadTimer(Inst()));
    EXPECT_EQ(Inst().m_bAutoDownloadRequest, 1);

    // The request is cleared once, and then each condition is broken in turn with the others
    // restored: a download already running, the switch off, and a model without this function.
    Inst().m_bAutoDownloadRequest = 0;
    g_bMemoryDownloadActive = TRUE;
    EXPECT_FALSE(OnAutoDownloadTimer(Inst()));
    g_bMemoryDownloadActive = FALSE;
    Inst().m_bAutoDownload = 0;
    EXPECT_FALSE(OnAutoDownloadTimer(Inst()));
    Inst().m_bAutoDownload = 1;
    Inst().m_strModel = "HVL 400";
    EXPECT_FALSE(OnAutoDownloadTimer(Inst()));
    // Holds for all three refusals above, because none of them may leave a request behind.
    EXPECT_EQ(Inst().m_bAutoDownloadRequest, 0);
}

TEST_F(FrameRules, AutoDownloadCommandTogglesAndSwitchesOffWhereMemoryForbidsIt)
{
    Inst().m_strModel = "KDX 7110";
    Inst().m_strSerialNumber = "AAAAAAAAA";
    Inst().m_strMemoryTypes = "";
    Inst().m_bAutoDownload = 0;
    ToggleAutoDownload(m_frame);
    EXPECT_EQ(Inst().m_bAutoDownload, 1);
    // The default of -1 tells a stored value from a missing one. The profile starts empty, so the
    // 1 was written by the toggle.
    EXPECT_EQ(GetProfileInt("General", "AutoDL", -1), 1);
    EXPECT_EQ(m_frame.autoChecks, 1);
    // With suitable memory the update only confirms the state and leaves the switch on.
    EXPECT_TRUE(UpdateAutoDownloadCommand(m_frame));
    EXPECT_EQ(Inst().m_bAutoDownload, 1);

    // Memory of type F forbids automatic download. The update then does more than report: it
    // switches the setting off and stores the 0 in the profile.
    Inst().m_strMemoryTypes = "F";
    EXPECT_FALSE(UpdateAutoDownloadCommand(m_frame));
    EXPECT_EQ(Inst().m_bAutoDownload, 0);
    EXPECT_EQ(GetProfileInt("General", "AutoDL", -1), 0);

    Inst().m_strModel = "HVL 400";
    EXPECT_FALSE(UpdateAutoDownloadCommand(m_frame));
}

TEST_F(FrameRules, CaptureToggleSwitchesTheLogAndSaysSo)
{
    ToggleCapture();
    EXPECT_TRUE(g_bCaptureOn);
    EXPECT_TRUE(g_bCaptureAll);
    // Logged because capture is on, while the second action, after the switch back, must leave no
    // trace.
    LogAction("Connect", "Serial Line Parameters");
    ToggleCapture();
    EXPECT_FALSE(g_bCaptureOn);
    EXPECT_FALSE(g_bCaptureAll);
    LogAction("Abort", "Download Progress Dialog");
    // The frame is not passed to ToggleCapture, yet its messages arrive here.
    EXPECT_EQ(m_frame.messages, (std::vector<std::string> {"Capture ON", "Capture OFF"}));
    // The file is compared byte for byte, so the line end and the missing second action are
    // checked together.
    EXPECT_EQ(ReadFileBytes(GetCaptureFilePath().str()),
              "---- Action : Connect in Serial Line Parameters ----\r\n");
}

TEST_F(FrameRules, IdentificationThatStopsStartsTheReadSequence)
{
    Inst().m_strSerialNumber = "AAAAAAAAA";
    Inst().m_bLinkLostAck = 1;
    // The windows only have to count as open. The frame acts on a pointer that is not null, and
    // the overrides above take the calls.
    m_frame.m_pLinkLostDlg = FakeWindow<CLinkLostDlg>();
    m_frame.m_pConnectWaitDlg = FakeWindow<CConnectWaitDlg>();
    m_frame.m_pCommandPanel = FakeWindow<CCommandPanel>();
    m_frame.m_bTransferBusy = TRUE;
    m_frame.m_bLinkPaused = TRUE;
    // Ends the connecting phase: it closes both notices, resets the link-lost acknowledgement,
    // refreshes the panel and the views and lets the link run again.
    m_frame.CompleteIdentificationAndStop();
    EXPECT_FALSE(m_frame.m_bTransferBusy);
    EXPECT_EQ(m_frame.linkLostClosed, 1);
    EXPECT_EQ(Inst().m_bLinkLostAck, 0);
    EXPECT_EQ(m_frame.connectWaitClosed, 1);
    EXPECT_EQ(m_frame.panelUpdates, 1);
    EXPECT_EQ(m_frame.rescales, 1);
    EXPECT_EQ(m_frame.viewUpdates, 1); // the 1000 ms period is one of 1..10 s
    // From here on the pending reads are due, and the link is no longer paused so that they can go
    // out.
    EXPECT_TRUE(m_frame.m_bPendingActive);
    EXPECT_FALSE(m_frame.m_bLinkPaused);
}

TEST_F(FrameRules, IdentificationThatPollsQueuesTheSetupReads)
{
    m_frame.m_bModbus = TRUE;
    m_frame.m_pConnectWaitDlg = FakeWindow<CConnectWaitDlg>();
    m_frame.m_bLinkPaused = TRUE;
    // Another period within 1 to 10 s, so the views are updated in this variant too.
    m_frame.m_nPollPeriodMs = 2000;
    // Set to 1 so that the reset to 0 can be seen.
    Inst().m_bConnected = 1;
    m_frame.CompleteIdentificationAndPoll();
    EXPECT_EQ(Inst().m_bConnected, 0);
    EXPECT_TRUE(m_frame.m_bShowReadings);
    EXPECT_TRUE(m_frame.m_bPendingActive);
    // The setup reads in the order in which they are queued. The order counts, so each place is
    // compared by itself.
    const int expected[PENDING_CODE_COUNT] = {113, 114, 115, 116, 117, 124, 125};
    for (int i = 0; i < PENDING_CODE_COUNT; ++i)
        EXPECT_EQ(m_frame.m_anPendingCodes[i], expected[i]) << i;
    // It leaves the connecting notice and the pause alone.
    EXPECT_EQ(m_frame.connectWaitClosed, 0);
    // The pause was set before the call and must still be there, unlike in the variant that stops.
    EXPECT_TRUE(m_frame.m_bLinkPaused);
    EXPECT_EQ(m_frame.rescales, 0);
    EXPECT_EQ(m_frame.viewUpdates, 1);
}

TEST_F(FrameRules, SplashTimeOutNeedsSixWholeSeconds)
{
    // Any start will do, since only the difference counts. The limit itself belongs to the
    // time-out: after 5 s the splash stays, after exactly 6 s it is over.
    CTime start(1000000);
    EXPECT_FALSE(IsCoverTimeOver(start, start + CTimeSpan(5)));
    EXPECT_TRUE(IsCoverTimeOver(start, start + CTimeSpan(6)));
}
