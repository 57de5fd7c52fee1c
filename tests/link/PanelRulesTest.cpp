// The command panel's rules on a plain table of controls, its list in the
// settings file, and the reads its buttons request.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "link/PanelRules.h"
#include "platform/LangStrings.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "tests/link/LinkTestFrame.h"

using namespace korvane::test;

namespace {

struct FakeControl {
    bool enabled = true;
    bool shown = true;
    std::string label;
    int width = 80;
    std::string tip;
};

class FakeControls : public IPanelControls {
public:
    FakeControls()
    {
        for (int id : {IDC_PANEL_PROGRAMMING, IDC_PANEL_INOUT, IDC_PANEL_SPARE, IDC_PANEL_MEMORY, IDC_PANEL_CONNECT,
                       IDC_PANEL_BITMAP, IDC_PANEL_TIME_BANDS, IDC_PANEL_PRINTER, IDC_PANEL_OPTION})
            c[id] = FakeControl();
        c[IDC_PANEL_PROGRAMMING].width = 120;
        c[IDC_PANEL_SPARE].width = 56;
    }
    void Enable(int id, bool enable) override { c[id].enabled = enable; }
    bool IsShown(int id) const override { return c.at(id).shown; }
    void Show(int id, bool show) override { c[id].shown = show; }
    void SetLabel(int id, const CString& text) override { c[id].label = text.str(); }
    int GetWidth(int id) const override { return c.at(id).width; }
    void SetWidth(int id, int width) override { c[id].width = width; }
    bool IsPanelVisible() const override { return true; }
    void SetToolTip(int id, const CString& text) override { c[id].tip = text.str(); }
    std::map<int, FakeControl> c;
};

class PanelFrame : public LinkTestFrame {
public:
    void OpenAlarmWnd(wxWindow*, const CString& line1, const CString& line2) override
    {
        waits.push_back(line1.str() + "|" + line2.str());
    }
    void OpenInOutDialog() override { ++inOutOpened; }
    void OpenTimeBandsDialog() override { ++timeBandsOpened; }
    std::vector<std::string> waits;
    int inOutOpened = 0;
    int timeBandsOpened = 0;
};

class PanelRules : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        SetLangString(411, "Reading the time bands. Please wait...");
        SetLangString(61493, "EN50160: VDROP");
        SetLangString(61500, "EN50160: MMAVG");
        SetLangString(61495, "Voltage drops. Wait");
        SetLangString(61496, "Min/max");
        SetLangString(60669, "Reading the setup...");
        SetLangString(60659, "RAM setup");
        SetLangString(60658, "Memory setup");
        inst.m_bConnected = 1;
    }
    // A connected instrument with every panel capability.
    void Connected(const char* serial, const char* model)
    {
        inst.m_strSerialNumber = serial;
        inst.m_strModel = model;
        inst.m_strOutputs = "YES";
        inst.m_strOptions = "PRN TB";
        inst.m_strRamSize = "1M";
        inst.m_strRelease = "3.00";
    }
    bool Enabled(int id) { return controls.c[id].enabled; }
    CInstrument inst;
    FakeControls controls;
    PanelFrame frame;
};

} // namespace

TEST_F(PanelRules, WiringModeNineAndTheShownSerialDecideTheButtons)
{
    Connected("WAAH00001", "KDX 9300");
    inst.m_nWiringMode = 0;
    UpdatePanelButtons(controls, inst, "WAAH00001");
    EXPECT_TRUE(Enabled(IDC_PANEL_INOUT));
    EXPECT_TRUE(Enabled(IDC_PANEL_TIME_BANDS));
    EXPECT_TRUE(Enabled(IDC_PANEL_PRINTER));

    inst.m_nWiringMode = 9;
    UpdatePanelButtons(controls, inst, "WAAH00001");
    for (int id : {IDC_PANEL_INOUT, IDC_PANEL_TIME_BANDS, IDC_PANEL_PRINTER, IDC_PANEL_MEMORY})
        EXPECT_FALSE(Enabled(id)) << id;

    // Another serial number than the connected one: no operation button.
    inst.m_nWiringMode = 0;
    UpdatePanelButtons(controls, inst, "WAAH00002");
    for (int id : {IDC_PANEL_PROGRAMMING, IDC_PANEL_INOUT, IDC_PANEL_SPARE, IDC_PANEL_MEMORY, IDC_PANEL_TIME_BANDS,
                   IDC_PANEL_PRINTER, IDC_PANEL_BITMAP, IDC_PANEL_OPTION})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_FALSE(controls.c[IDC_PANEL_BITMAP].shown);
}

TEST_F(PanelRules, MemoryAndOptionButtons)
{
    Connected("WAAH00001", "KDX 9300");
    inst.m_bHasMemoField = TRUE;
    inst.m_strCpu2Options = "VDROP";
    UpdatePanelButtons(controls, inst, "WAAH00001");
    EXPECT_TRUE(Enabled(IDC_PANEL_MEMORY));
    EXPECT_TRUE(Enabled(IDC_PANEL_OPTION));
    EXPECT_EQ(controls.c[IDC_PANEL_OPTION].label, "EN50160: VDROP");

    // Release 5.55 with RAM: the memory button stays disabled.
    inst.m_strRelease = "5.55";
    UpdatePanelButtons(controls, inst, "WAAH00001");
    EXPECT_FALSE(Enabled(IDC_PANEL_MEMORY));

    // WCAP alone: the label is made from 61493, but the live refresh leaves
    // the button disabled without RAM, VDROP and MMAVG.
    inst.m_strRelease = "3.00";
    inst.m_strCpu2Options = "WCAP";
    inst.m_strRamSize = "";
    UpdatePanelButtons(controls, inst, "WAAH00001");
    EXPECT_EQ(controls.c[IDC_PANEL_OPTION].label, "EN50160: WCAP");
    EXPECT_FALSE(Enabled(IDC_PANEL_OPTION));

    // Other models: the memory button is the RAM setup, as wide as 1099.
    Connected("KAAB00001", "KDX 8400");
    controls.c[IDC_PANEL_SPARE].shown = false;
    ArrangePanelButtons(controls, inst);
    EXPECT_EQ(controls.c[IDC_PANEL_MEMORY].label, "RAM setup");
    EXPECT_EQ(controls.c[IDC_PANEL_MEMORY].width, 56);
    EXPECT_TRUE(controls.c[IDC_PANEL_SPARE].shown);
}

TEST_F(PanelRules, EditedSerialOfOtherLengthDisablesConnectAndOperations)
{
    for (int id : {IDC_PANEL_CONNECT, IDC_PANEL_PROGRAMMING, IDC_PANEL_OPTION})
        controls.c[id].enabled = true;
    EXPECT_FALSE(ApplyEditedSerial(controls, "KDX00000"));
    EXPECT_FALSE(Enabled(IDC_PANEL_CONNECT));
    EXPECT_FALSE(Enabled(IDC_PANEL_PROGRAMMING));
    EXPECT_TRUE(Enabled(IDC_PANEL_OPTION)); // not touched
    EXPECT_TRUE(ApplyEditedSerial(controls, "KDX000001"));
    EXPECT_TRUE(Enabled(IDC_PANEL_CONNECT));
}

TEST_F(PanelRules, DeleteRemovesOnlyTheWholeSerialAndTheListKeepsOldKeys)
{
    const CStringArray start {"KDX000001", "KDX000002"};
    struct Case {
        const char* text;
        CStringArray left;
    } cases[] = {
        {"KDX00000", start},          // a prefix of both removes nothing
        {"", start},                  // empty removes nothing
        {"kdx000002", {"KDX000001"}}, // whole text, any case
        {"KDX000001", {"KDX000002"}},
    };
    for (const Case& c : cases) {
        CStringArray list = start;
        RemovePanelSerial(list, c.text);
        EXPECT_EQ(list, c.left) << c.text;
    }

    SavePanelSerials({"A00000001", "A00000002", "A00000003"});
    SavePanelSerials({"A00000009"});
    EXPECT_EQ(GetProfileInt("SERIAL NUMBERS", "Number Of SerNums", -1), 1);
    EXPECT_EQ(GetProfileString("SERIAL NUMBERS", "Serial Number 2", ""), "A00000003");
    EXPECT_EQ(LoadPanelSerials(), (CStringArray {"A00000009"}));
}

TEST_F(PanelRules, TimeBandReads)
{
    Connected("ZAAH00001", "KDX 7300");
    frame.m_bModbus = TRUE;
    RequestTimeBands(frame, inst, nullptr);
    EXPECT_EQ(frame.m_nCurrentOperation, CMD_MODBUS_TB_SETUP_REQUEST);
    EXPECT_EQ(frame.m_astrCommandText[CMD_MODBUS_TB_SETUP_REQUEST], "MODBUS_TB_SETUP_REQUEST=TB1");
    EXPECT_EQ(frame.waits.back(), "Reading the time bands.| Please wait...");

    frame.m_bModbus = FALSE;
    Connected("KAAB00001", "KDX 526");
    inst.m_strRelease = "1.90";
    RequestTimeBands(frame, inst, nullptr);
    EXPECT_EQ(frame.m_nCurrentOperation, CMD_R5F);
    EXPECT_TRUE(frame.m_bTimeBandReadRequest);

    inst.m_strRelease = "2.00";
    RequestTimeBands(frame, inst, nullptr);
    EXPECT_EQ(frame.m_nCurrentOperation, CMD_RD1_1);
    inst.m_bTou5 = TRUE;
    frame.m_astrScheduleA.push_back("old");
    RequestTimeBands(frame, inst, nullptr);
    EXPECT_EQ(frame.m_nCurrentOperation, CMD_RD9_299);
    ASSERT_EQ(frame.m_astrTimeBandAnswer.size(), 121u);
    EXPECT_EQ(frame.m_astrTimeBandAnswer.front(), "RD1.001");
    EXPECT_EQ(frame.m_astrTimeBandAnswer.back(), "RD1.121");
    EXPECT_TRUE(frame.m_astrScheduleA.empty());
    EXPECT_EQ(frame.m_nTimeBandRecord, 0);

    // Outside the models with a time-band read: the dialog at once.
    Connected("KAAB00001", "KDX 58X");
    frame.m_nCurrentOperation = -1;
    RequestTimeBands(frame, inst, nullptr);
    EXPECT_EQ(frame.timeBandsOpened, 1);
    EXPECT_EQ(frame.m_nCurrentOperation, -1);
}

// Over Modbus the time-band button is on only where the read it starts has
// a Modbus request: the KDX 7300's register blocks have one, the KDX 526's
// month map and schedule none. On a native link the model decides alone.
TEST_F(PanelRules, TheTimeBandButtonOverModbusNeedsARequestForItsRead)
{
    struct Case {
        const char* model;
        const char* release;
        BOOL tou5;
        BOOL modbus;
        BOOL ascii;
        bool enabled;
    };
    const Case cases[] = {
        {"KDX 526", "2.00", FALSE, TRUE, FALSE, false},
        {"KDX 526", "2.00", TRUE, TRUE, FALSE, false},  {"KDX 526", "2.00", FALSE, TRUE, TRUE, false},
        {"KDX 526", "2.00", FALSE, FALSE, FALSE, true}, {"KDX 526", "2.00", TRUE, FALSE, FALSE, true},
        {"KDX 7300", "3.00xxxxxFx", FALSE, TRUE, FALSE, true}, {"KDX 7300", "3.00xxxxxFx", FALSE, TRUE, TRUE, true},
        {"KDX 7300", "3.00xxxxxFx", FALSE, FALSE, FALSE, true},
    };
    // The request tables are the connected instrument's.
    CInstrument& connected = *g_pInstrument;
    for (const Case& c : cases) {
        connected.m_bConnected = 1;
        connected.m_strSerialNumber = c.model[4] == '5' ? "KAAB00001" : "ZAAH00001";
        connected.m_strModel = c.model;
        connected.m_strOptions = "PRN TB";
        connected.m_strRelease = c.release;
        connected.m_bTou5 = c.tou5;
        connected.m_nWiringMode = 0;
        frame.m_bModbus = c.modbus;
        frame.m_bAsciiModbus = c.ascii;
        frame.FillCommandTable();
        UpdatePanelButtons(controls, connected, connected.m_strSerialNumber);
        EXPECT_EQ(Enabled(IDC_PANEL_TIME_BANDS), c.enabled)
            << c.model << " " << c.release << (c.tou5 ? " five bands" : "") << (c.modbus ? " Modbus" : " native");
    }
    frame.m_bModbus = FALSE;
    frame.m_bAsciiModbus = FALSE;
}

TEST_F(PanelRules, InOutAndOptionReads)
{
    // Modbus KDX 7110: the dialog at once; native: the setup read first.
    Connected("KAAB00001", "KDX 7110");
    frame.m_bModbus = TRUE;
    RequestInOutSetup(frame, inst, nullptr);
    EXPECT_EQ(frame.inOutOpened, 1);
    frame.m_bModbus = FALSE;
    RequestInOutSetup(frame, inst, nullptr);
    EXPECT_EQ(frame.m_nCurrentOperation, CMD_R5F);
    EXPECT_TRUE(frame.m_bSetupReadRequest);
    EXPECT_EQ(frame.waits.back(), "Reading the setup...|");

    // Modbus, serial letters I..Z.
    Connected("IAAZ00001", "");
    frame.m_bModbus = TRUE;
    RequestInOutSetup(frame, inst, nullptr);
    EXPECT_EQ(inst.m_strCsdo, "0000");
    EXPECT_EQ(frame.m_nCurrentOperation, CMD_R5F_6);

    // Two options: two wait windows, both flags, one setup read.
    frame.waits.clear();
    inst.m_strCpu2Options = "VDROP MMAVG";
    RequestOptionSetup(frame, inst, nullptr);
    EXPECT_EQ(frame.waits, (std::vector<std::string> {"Voltage drops.| Wait", "|Min/max"}));
    EXPECT_TRUE(frame.m_abEn50160Read[0]);
    EXPECT_TRUE(frame.m_abEn50160Read[1]);
    EXPECT_FALSE(frame.m_abEn50160Read[2]);
    EXPECT_EQ(frame.m_nCurrentOperation, CMD_R5F);
}

TEST_F(PanelRules, MemoryDataAndMemoryButtonReadsByFamily)
{
    SetLangString(60642, "Reading the memory list...");
    struct Case {
        const char* serial;
        const char* model;
        const char* memoryTypes;
        BOOL handled;       // FALSE: the caller opens the RAM download dialog
        int operation;
        BOOL listRequest;
    };
    const Case cases[] = {
        {"WAAH00001", "KDX 9300", "D", TRUE, CMD_R80_153, FALSE},
        {"PAAI00001", "KDX 520", "", TRUE, CMD_R80_7, TRUE},
        {"RAAI00001", "KDX 526", "", TRUE, CMD_R80_7, TRUE},
        {"WAAH00001", "KDX 9300", "", FALSE, -1, FALSE},
        {"DAAA00001", "HVL 7100", "", FALSE, -1, FALSE},
    };
    for (const Case& c : cases) {
        Connected(c.serial, c.model);
        inst.m_strMemoryTypes = c.memoryTypes;
        frame.m_nCurrentOperation = -1;
        frame.m_bMemoryListRequest = FALSE;
        frame.waits.clear();
        EXPECT_EQ(RequestMemoryData(frame, inst, nullptr), c.handled) << c.model << c.memoryTypes;
        EXPECT_EQ(frame.m_nCurrentOperation, c.operation) << c.model << c.memoryTypes;
        EXPECT_EQ(frame.m_bMemoryListRequest, c.listRequest) << c.model;
        EXPECT_EQ(frame.waits.size(), c.handled ? 1u : 0u) << c.model;
    }

    // The memory button of a KDX 526 is enabled and reads the harmonics memory setup.
    Connected("RAAI00001", "KDX 526");
    inst.m_strMemoryTypes = "";
    UpdatePanelButtons(controls, inst, "RAAI00001");
    EXPECT_TRUE(Enabled(IDC_PANEL_MEMORY));
    frame.m_nCurrentOperation = -1;
    EXPECT_TRUE(RequestMemorySetup(frame, inst, nullptr));
    EXPECT_EQ(frame.m_nCurrentOperation, CMD_R80_0);
    EXPECT_EQ(frame.waits.back(), "Reading the setup...|");
}

// Over Modbus a memory area is offered only when its table gives every
// request of its download a form: the KDX 52x table maps the area sizes and
// the first line but no block, the other tables nothing of memory.
TEST_F(PanelRules, MemoryDataIsOfferedOverModbusOnlyWithAFormForEveryRequest)
{
    struct Case {
        const char* serial;
        const char* model;
        BOOL modbus;
        BOOL ascii;
        BOOL offered; // every area kind, and the menu command
    };
    const Case cases[] = {
        {"PAAI00001", "KDX 520", FALSE, FALSE, TRUE},
        {"RAAI00001", "KDX 526", FALSE, FALSE, TRUE},
        {"PAAI00001", "KDX 520", TRUE, FALSE, FALSE},
        {"PAAI00001", "KDX 520", TRUE, TRUE, FALSE},
        {"RAAI00001", "KDX 526", TRUE, FALSE, FALSE},
        {"ZAAH00001", "KDX 7300", TRUE, FALSE, FALSE},
        {"IAAZ12345", "", TRUE, TRUE, FALSE},
    };
    const std::string why = "Over Modbus no memory can be downloaded";
    SetLangString(64053, why.c_str());
    CInstrument& connected = *g_pInstrument;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + (c.modbus ? (c.ascii ? " ASCII" : " RTU") : " native"));
        connected.m_bConnected = 1;
        connected.m_strSerialNumber = c.serial;
        connected.m_strModel = c.model;
        connected.m_strRamSize = "1M";
        connected.m_strRelease = "2.10";
        frame.m_bModbus = c.modbus;
        frame.m_bAsciiModbus = c.ascii;
        frame.FillCommandTable();
        for (int type : {7, 1, 8, 11})
            EXPECT_EQ(IsAreaKindOfferedOnLink(type), c.offered) << "type " << type;
        // A type no area holds is never offered.
        EXPECT_FALSE(IsAreaKindOfferedOnLink(5));
        EXPECT_EQ(IsMemoryDataOfferedOnLink(connected), c.offered);
        if (c.modbus)
            EXPECT_FALSE(IsMemoryDataCommandEnabled(connected));
        // A memory command greyed by the link says why; one that is offered has no tip.
        EXPECT_EQ(MemoryDataOffReason(connected).str(), c.offered ? "" : why);
        FakeControls panel;
        UpdatePanelButtons(panel, connected, c.serial);
        if (!c.offered)
            EXPECT_FALSE(panel.c[IDC_PANEL_SPARE].enabled);
        EXPECT_EQ(panel.c[IDC_PANEL_SPARE].tip, c.offered ? "" : why);
    }
    frame.m_bModbus = FALSE;
}
