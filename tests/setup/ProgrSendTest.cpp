// The change checks and the whole-setup job of the programming dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "setup/ProgrInstrModel.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/ReportedValues.h"
#include "link/Frame.h"
#include "support/AssembledFrameState.h"
#include "EnglishStrings.h"
#include "setup/ProgrSection.h"

namespace {


class AskingModel : public CProgrInstrModel {
public:
    BOOL AskUser(UINT textId, int mode) override
    {
        asked.push_back(textId);
        modes.push_back(mode);
        return answer;
    }
    int GetComboSelection(int id) override { return id == 1295 ? leakage : -1; }
    std::vector<UINT> asked;
    std::vector<int> modes;
    BOOL answer = TRUE;
    int leakage = -1;
};

class ProgrSendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLangStringTable(ReadEnglishStrings());
        frame = std::make_unique<AssembledFrameState>();
        inst = g_pInstrument;
        frame->PrepareCommandQueue();
        g_bQueuedJob = FALSE;
    }
    void TearDown() override
    {
        g_bQueuedJob = FALSE;
        for (int& entry : g_anCommandQueue)
            entry = 0;
        frame.reset();
        SetLangStringTable({});
    }
    void Identify(const char* serial, const char* model, const char* release)
    {
        inst->m_strSerialNumber = serial;
        inst->m_strModel = model;
        inst->m_strRelease = release;
    }
    static bool Has(const std::vector<int>& queue, int command)
    {
        return std::find(queue.begin(), queue.end(), command) != queue.end();
    }
    static std::string Python(const std::string& script)
    {
        std::string command = "python3 -c '" + script + "' '" + GetProfilePath().str() + "'";
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buffer[256];
            while (fgets(buffer, sizeof buffer, p))
                out += buffer;
            pclose(p);
        }
        return out;
    }

    std::unique_ptr<AssembledFrameState> frame;
    CInstrument* inst = nullptr;
};

} // namespace

TEST_F(ProgrSendTest, WholeSetupQueueByModel)
{
    // Wiring 9 of an input-mode model: no power digits, ratios, counter mode or integration time.
    Identify("W00H00001", "KDX 9300", "1.00");
    AskingModel clamp;
    clamp.m_nWiringModeIndex = 9;
    std::vector<int> q = clamp.SendAllQueue();
    for (int absent : {2, 7, 8, 72, 9})
        EXPECT_FALSE(Has(q, absent)) << absent;
    EXPECT_TRUE(Has(q, 73));
    EXPECT_TRUE(Has(q, 85));
    clamp.m_nWiringModeIndex = 0;
    q = clamp.SendAllQueue();
    for (int present : {2, 7, 8, 72})
        EXPECT_TRUE(Has(q, present)) << present;

    // KT units take the places and captions of 7 and 8.
    Identify("A00A00001", "KDX 7100", "2.60");
    WriteProfileString(kProgr, "KTA_Unit", "0000001");
    WriteProfileString(kProgr, "KTV_Unit", "0000001");
    ASSERT_TRUE(inst->HasKtUnitOption());
    AskingModel kt;
    ASSERT_TRUE(kt.PrepareSendAll());
    std::vector<int> queued(g_anCommandQueue, g_anCommandQueue + COMMAND_QUEUE_SIZE);
    auto at101 = std::find(queued.begin(), queued.end(), 101) - queued.begin();
    auto at102 = std::find(queued.begin(), queued.end(), 102) - queued.begin();
    ASSERT_LT(at101, COMMAND_QUEUE_SIZE);
    ASSERT_LT(at102, COMMAND_QUEUE_SIZE);
    EXPECT_FALSE(frame->m_astrCommandDescr[7].IsEmpty());
    EXPECT_EQ(frame->m_astrQueueCaption[at101], frame->m_astrCommandDescr[7]);
    EXPECT_EQ(frame->m_astrQueueCaption[at102], frame->m_astrCommandDescr[8]);
    EXPECT_FALSE(Has(queued, 7));
    EXPECT_FALSE(Has(queued, 8));

    Identify("A00A00001", "KDX 9200", "3.01");
    AskingModel clamps;
    clamps.m_bClampsCheck = 1;
    q = clamps.SendAllQueue();
    EXPECT_TRUE(Has(q, 75));
    EXPECT_FALSE(Has(q, 7));
    EXPECT_FALSE(Has(q, 86));

    Identify("F00300001", "RZV 430", "1.00N");
    EXPECT_FALSE(Has(AskingModel().SendAllQueue(), 8));
    Identify("F00300001", "RZV 430", "1.00K");
    EXPECT_TRUE(Has(AskingModel().SendAllQueue(), 8));

    // The clock goes out only once the user set it; the KDX 8400 then
    // gets 39 but neither 34 nor 4.
    Identify("A00A00001", "KDX 8400", "2.00");
    AskingModel kdx8400;
    q = kdx8400.SendAllQueue();
    EXPECT_FALSE(Has(q, 39));
    EXPECT_FALSE(Has(q, 4));
    EXPECT_EQ(std::count(q.begin(), q.end(), 85), 1);
    EXPECT_TRUE(Has(q, 9));
    kdx8400.m_bClockEdited = 1;
    q = kdx8400.SendAllQueue();
    EXPECT_TRUE(Has(q, 39));
    EXPECT_FALSE(Has(q, 34));
    EXPECT_FALSE(Has(q, 4));

    Identify("A00A00001", "KDX 50", "1.00");
    AskingModel small;
    ASSERT_TRUE(small.PrepareSendAll());
    std::vector<int> pending(frame->m_anPendingCodes, frame->m_anPendingCodes + 7);
    EXPECT_EQ(pending, (std::vector<int>{113, 114, 115, 116, 117, 124, 125}));
}

TEST_F(ProgrSendTest, WholeSetupSettings)
{
    Identify("A00A00001", "KDX 526", "2.00");
    frame->m_bModbus = TRUE;
    // Registers the instrument reported.
    WriteProfileInt(kProgr, "Baud", 5);
    WriteProfileInt(kProgr, "WiringMode", 0);
    for (BOOL ascii : {TRUE, FALSE}) {
        AskingModel m;
        m.m_bUseAsciiModbus = ascii;
        ASSERT_TRUE(m.PrepareSendAll());
        std::string got = Python("import configparser,sys\n"
                                 "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
                                 "c.read(sys.argv[1])\n"
                                 "print(c[\"NET SETUP\"][\"AsciiModbus\"],c[\"NET SETUP\"][\"RTUModbus\"])\n");
        EXPECT_EQ(got, ascii ? "1 0\n" : "0 1\n");
    }
    frame->m_bModbus = FALSE;

    // The wiring is stored as the instrument's code, not the list position.
    Identify("I00Y00001", "KDX 507", "2.00");
    AskingModel w;
    w.m_nWiringModeIndex = 3;
    ASSERT_TRUE(w.PrepareSendAll());
    EXPECT_EQ(GetProfileInt(kProgr, "WiringMode", -1), 10);
}

TEST_F(ProgrSendTest, ChangeChecks)
{
    // Two ratio decimals: "12.5" is the stored "0012.50".
    Identify("A00A00001", "KDX 50", "1.00");
    WriteProfileString(kProgr, "CT Ratio", "0012.50");
    WriteProfileString(kProgr, "VT Ratio", "0001.00");
    AskingModel same;
    same.m_strCtRatio = "12.5";
    same.m_strVtRatio = "1";
    EXPECT_FALSE(same.RatiosChanged());
    WriteProfileString(kProgr, "CT Ratio", "12.50");
    AskingModel other;
    other.m_strCtRatio = "12.5";
    other.m_strVtRatio = "1";
    other.answer = FALSE;
    EXPECT_FALSE(other.PrepareSendAll());
    EXPECT_EQ(other.asked, std::vector<UINT>{60247});
    EXPECT_EQ(other.modes, std::vector<int>{4});
    EXPECT_EQ(GetProfileString(kProgr, "CT Ratio"), "12.50");

    // Cancel on the EN50160 warning: nothing is written, the keys stay.
    Identify("W00H00001", "KDX 9300", "1.00");
    WriteProfileInt("W00H00001", "EN50160VDROP", 1);
    WriteProfileInt(kProgr, "WiringMode", 0);
    AskingModel cancelled;
    cancelled.m_nWiringModeIndex = 2;
    cancelled.m_strLogic = "05";
    cancelled.answer = FALSE;
    EXPECT_FALSE(cancelled.PrepareSendAll());
    EXPECT_EQ(cancelled.asked, std::vector<UINT>{62610});
    EXPECT_EQ(cancelled.modes, std::vector<int>{4});
    EXPECT_EQ(GetProfileInt("W00H00001", "EN50160VDROP", -1), 1);
    EXPECT_EQ(GetProfileInt(kProgr, "WiringMode", -1), 0);
    EXPECT_NE(GetProfileString("COM", "Logic"), "05");
    EXPECT_FALSE(g_bQueuedJob);
    // Confirmed: the keys go to 0 with the write.
    AskingModel confirmed;
    confirmed.m_nWiringModeIndex = 2;
    EXPECT_TRUE(confirmed.PrepareSendAll());
    EXPECT_EQ(GetProfileInt("W00H00001", "EN50160VDROP", -1), 0);
    EXPECT_EQ(GetProfileInt("W00H00001", "EN50160MINMAXAVG", -1), 0);
    EXPECT_EQ(GetProfileInt(kProgr, "WiringMode", -1), 2);

    // The leakage full scale read as "0" is the list's "00": nothing changed,
    // nothing asked.
    Identify("W00H00001", "KDX 9300", "2.00");
    WriteProfileString("VELMORO", "FS_Leackage", "0");
    AskingModel unchanged;
    unchanged.leakage = 0;
    unchanged.m_nWiringModeIndex = 2;
    unchanged.CheckEntries();
    EXPECT_TRUE(frame->m_bUserConfirmed);
    EXPECT_TRUE(unchanged.asked.empty());
    // Cancel on warning A ends the check: no second box.
    AskingModel a;
    a.leakage = 1;
    a.m_nWiringModeIndex = 5;
    a.answer = FALSE;
    a.CheckEntries();
    EXPECT_FALSE(frame->m_bUserConfirmed);
    EXPECT_EQ(a.asked, std::vector<UINT>{60242});

    // A key the setup read never stored counts as unchanged, and a value of
    // another width is the same value: no recording question.
    Identify("R00I00001", "KDX 526", "1.90");
    WriteProfileString(kProgr, "CT Ratio", "100");
    WriteProfileString(kProgr, "VT Ratio", "");
    WriteProfileString(kProgr, "KDX500New_CurrFS", "1");
    WriteProfileInt(kProgr, "WiringMode", 0);
    AskingModel same526;
    same526.m_strCtRatio = "0100";
    same526.m_strVtRatio = "0001.000";
    same526.m_strCurrentFullScale = "01";
    same526.CheckEntries();
    EXPECT_TRUE(same526.asked.empty());
}

// A changed ratio or wiring on a model that records: the question names what
// follows a yes (the EN50160 recordings switched off) and is asked only when
// that happens or the model always warns; a no sends nothing.
TEST_F(ProgrSendTest, RecordingQuestionOnlyWhenItNamesWhatFollows)
{
    struct Case {
        const char* serial;
        const char* model;
        const char* release;
        const char* en50160Key; // switched on before, or ""
        bool ratio;             // the CT ratio changes, else the wiring
        std::vector<UINT> asked;
    };
    const Case cases[] = {
        {"R00I00001", "KDX 526", "1.90", "", true, {}},
        {"P00I00001", "KDX 520", "1.00", "", true, {}},
        {"R00I00001", "KDX 526", "1.90", "EN50160VDROP", true, {62610}},
        {"W00H00001", "KDX 9300", "1.00", "", false, {}},
        {"W00H00001", "KDX 9300", "1.00", "EN50160MINMAXAVG", false, {62610}},
        {"I00Z12345", "KDX 5", "1.00", "", true, {62610}},
    };
    for (const Case& c : cases) {
        for (const BOOL yes : {FALSE, TRUE}) {
            SCOPED_TRACE(::testing::Message() << c.model << " " << c.en50160Key << (yes ? " yes" : " no"));
            Identify(c.serial, c.model, c.release);
            WriteProfileString(c.serial, "EN50160VDROP", "");
            WriteProfileString(c.serial, "EN50160MINMAXAVG", "");
            if (*c.en50160Key)
                WriteProfileInt(c.serial, c.en50160Key, 1);
            WriteProfileString(kProgr, "CT Ratio", "0100");
            WriteProfileString(kProgr, "VT Ratio", "0001");
            WriteProfileInt(kProgr, "WiringMode", 0);
            AskingModel m;
            m.m_strCtRatio = c.ratio ? "0300" : "0100";
            m.m_strVtRatio = "0001";
            m.m_nWiringModeIndex = c.ratio ? 0 : 2;
            m.answer = yes;
            m.CheckEntries();
            EXPECT_EQ(m.asked, c.asked);
            for (int mode : m.modes)
                EXPECT_EQ(mode, 4) << "a question answered Yes or No";
            EXPECT_EQ(frame->m_bUserConfirmed, c.asked.empty() || yes);
            EXPECT_EQ(m.m_bEn50160Outdated, !c.asked.empty() && yes);
        }
    }
}

TEST_F(ProgrSendTest, JobBeyondTheQueueIsRefusedBeforeAnythingIsStored)
{
    Identify("W00H00001", "KDX 9300", "2.00");
    inst->m_strOptions = "WIN";
    inst->m_strMemoryTypes = "F";
    AskingModel m;
    m.leakage = 1;
    m.m_nCurrInMode = 1;
    m.m_strLogic = "07";
    std::vector<int> q = m.SendAllQueue();
    for (int command : q)
        EXPECT_EQ(std::count(q.begin(), q.end(), command), 1) << command;
    if (q.size() <= static_cast<size_t>(COMMAND_QUEUE_SIZE)) {
        EXPECT_TRUE(m.PrepareSendAll());
        EXPECT_EQ(GetProfileString("COM", "Logic"), "07");
    } else {
        EXPECT_FALSE(m.PrepareSendAll());
        EXPECT_NE(GetProfileString("COM", "Logic"), "07");
    }
}

TEST_F(ProgrSendTest, ChangedSettingsOnly)
{
    // Everything stored once: a second look finds nothing to send.
    Identify("A00A00001", "KDX 50", "1.00");
    AskingModel all;
    ASSERT_TRUE(all.PrepareSendAll());
    frame->PrepareCommandQueue();
    g_bQueuedJob = FALSE;
    AskingModel same;
    EXPECT_EQ(same.PrepareSendChanges(), 0);
    EXPECT_EQ(g_anCommandQueue[0], 0);

    // A new baud rate: entry 1, both sections, the small family's read-back.
    AskingModel baud;
    baud.m_nBaudSel = 6;
    ASSERT_EQ(baud.PrepareSendChanges(), 1);
    EXPECT_EQ(g_anCommandQueue[0], 1);
    EXPECT_EQ(g_anCommandQueue[1], 0);
    EXPECT_EQ(GetProfileInt(kProgr, "Baud", -1), 6);
    EXPECT_EQ(GetProfileInt("COM", "Baud", -1), 6);
    EXPECT_EQ(frame->m_anPendingCodes[0], 113);
    EXPECT_EQ(frame->m_anPendingCodes[1], 0);

    // Wiring and calibration values together queue the wiring once.
    Identify("A00A00001", "KDX 9201", "5.00");
    WriteProfileInt(kProgr, "WiringMode", 0);
    AskingModel wiring;
    wiring.m_nWiringModeIndex = 5;
    wiring.m_strVl1RmsInt = "230";
    wiring.m_strVl1RmsFrac = "00";
    wiring.m_strPf1Int = "0";
    wiring.m_strPf1Frac = "950";
    ASSERT_EQ(wiring.PrepareSendChanges(), 1);
    std::vector<int> q(g_anCommandQueue, g_anCommandQueue + COMMAND_QUEUE_SIZE);
    EXPECT_EQ(std::count(q.begin(), q.end(), 73), 1);
    EXPECT_EQ(GetProfileInt(kProgr, "WiringMode", -1), 5);
    EXPECT_EQ(GetProfileString(kProgr, "VL1_Rms Int"), "230");

    // The CT ratio and the current input both want 7: it goes out once.
    AskingModel twice;
    twice.m_nWiringModeIndex = 0;
    twice.m_strCtRatio = "0042";
    twice.m_nCurrInMode = 1;
    twice.m_strRange = "0300";
    WriteProfileString(kProgr, "CT Ratio", "0001");
    ASSERT_EQ(twice.PrepareSendChanges(), 1);
    q.assign(g_anCommandQueue, g_anCommandQueue + COMMAND_QUEUE_SIZE);
    EXPECT_EQ(std::count(q.begin(), q.end(), 7), 1);
}

TEST_F(ProgrSendTest, RegistersNeverReportedAreWrittenOnlyOnceTyped)
{
    // A KDX 9300 that reported its port, address, integration time and
    // light-on time (narrower than the form writes them) and six power
    // digits, and nothing of its inputs.
    Identify("W00H00001", "KDX 9300", "1.00");
    WriteProfileInt(kProgr, "Baud", 5);
    WriteProfileInt(kProgr, "Parity", 0);
    WriteProfileInt(kProgr, "Power Digits", 2);
    WriteProfileString("COM", "Logic", "5");
    WriteProfileString("RAM SETUP", "IntegrationTime", "15");
    WriteProfileString(kProgr, "Light On Time", "30");

    // Nothing typed: nothing differs once both sides are padded alike.
    AskingModel untouched;
    untouched.m_strIntegrationTimeAlt = "15"; // the list's choice
    EXPECT_EQ(untouched.PrepareSendChanges(), 0);
    EXPECT_EQ(g_anCommandQueue[0], 0);
    EXPECT_TRUE(untouched.asked.empty());

    // The light-on time alone: no input register, no power digits.
    frame->PrepareCommandQueue();
    g_bQueuedJob = FALSE;
    AskingModel light;
    light.m_strIntegrationTimeAlt = "15";
    light.m_strLightOnTime = "45";
    ASSERT_EQ(light.PrepareSendChanges(), 1);
    EXPECT_EQ(std::vector<int>(g_anCommandQueue, g_anCommandQueue + 2), (std::vector<int>{10, 0}));
    EXPECT_EQ(frame->m_astrCommandText[10], "W9B=045");
    EXPECT_EQ(GetProfileString(kProgr, "VoltInMode", "none"), "none");

    // The whole setup: the inputs, wiring, language and the like are left
    // out, and so is the power digits write the form cannot show; what was
    // reported goes out with its value.
    frame->PrepareCommandQueue();
    g_bQueuedJob = FALSE;
    AskingModel all;
    all.m_strIntegrationTimeAlt = "15";
    ASSERT_TRUE(all.PrepareSendAll());
    std::vector<int> q(g_anCommandQueue, g_anCommandQueue + COMMAND_QUEUE_SIZE);
    for (int absent : {2, 7, 8, 71, 72, 73, 85})
        EXPECT_FALSE(Has(q, absent)) << absent;
    for (int present : {1, 3, 10})
        EXPECT_TRUE(Has(q, present)) << present;
    for (int command : q)
        if (command)
            EXPECT_NE(frame->m_astrCommandText[command].Right(1), "=") << command;
    EXPECT_EQ(GetProfileInt(kProgr, "Power Digits", -1), 2);
    EXPECT_EQ(GetProfileString(kProgr, "CurrInMode", "none"), "none");

    // A value typed for a register never reported goes out.
    frame->PrepareCommandQueue();
    g_bQueuedJob = FALSE;
    AskingModel typed;
    typed.m_strIntegrationTimeAlt = "15";
    typed.m_nVoltInMode = 1;
    typed.m_strPrimaryInt = "20";
    typed.m_strPrimaryFrac = "0";
    typed.m_strSecondary = "100";
    ASSERT_EQ(typed.PrepareSendChanges(), 1);
    EXPECT_EQ(std::vector<int>(g_anCommandQueue, g_anCommandQueue + 2), (std::vector<int>{8, 0}));
    EXPECT_EQ(frame->m_astrCommandText[8], "W92=01,020.00k/100");
}

TEST_F(ProgrSendTest, SetupValuesCompareWithoutTheirWidth)
{
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {{"5", "05", true}, {"30", "030", true}, {"0", "00", true}, {"a", "0A", true},
        {"100", "0100.000", true}, {"12.50", "0012.5", true}, {"0100", "0300", false}, {"", "0", false},
        {"15", "EXT", false}, {"5", "50", false}};
    for (const Case& c : cases)
        EXPECT_EQ(SameSetupValue(c.a, c.b), c.same ? TRUE : FALSE) << c.a << " / " << c.b;
}

// Two instruments of one model and one settings folder: A reports its
// light-on time, B does not. What A's read stored is never shown as B's
// value, nor written to B.
TEST_F(ProgrSendTest, ValuesAnotherInstrumentReportedAreNotThisOnes)
{
    auto read = [this](const char* serial, const char* setup) {
        Identify(serial, "KDX 9300", "1.00");
        inst->m_strSetupString = setup;
        frame->DecodeSetupString();
    };
    auto queued = [] { return std::vector<int>(g_anCommandQueue, g_anCommandQueue + COMMAND_QUEUE_SIZE); };
    read("W00H00001", "W80=09600,N,8,1;W84=01;W98=15;W9B=030;");
    EXPECT_EQ(AskingModel().m_strLightOnTime, "030");

    read("W00H00002", "W80=09600,N,8,1;W84=01;W98=15;");
    AskingModel b;
    EXPECT_EQ(b.m_strLightOnTime, ""); // empty until typed for B
    EXPECT_EQ(b.PrepareSendChanges(), 0);
    frame->PrepareCommandQueue();
    g_bQueuedJob = FALSE;
    AskingModel all;
    ASSERT_TRUE(all.PrepareSendAll());
    std::vector<int> q = queued();
    EXPECT_TRUE(Has(q, 1));
    EXPECT_TRUE(Has(q, 3));
    // Neither A's light-on time nor the clock read with the setup.
    for (int absent : {10, 4, 39})
        EXPECT_FALSE(Has(q, absent)) << absent;
    EXPECT_TRUE(all.asked.empty());

    // A value typed for B goes out, and is B's from then on.
    frame->PrepareCommandQueue();
    g_bQueuedJob = FALSE;
    AskingModel typed;
    typed.m_strLightOnTime = "45";
    ASSERT_EQ(typed.PrepareSendChanges(), 1);
    EXPECT_EQ(std::vector<int>(g_anCommandQueue, g_anCommandQueue + 2), (std::vector<int>{10, 0}));
    EXPECT_EQ(frame->m_astrCommandText[10], "W9B=045");
    EXPECT_EQ(AskingModel().m_strLightOnTime, "045");

    // Back to A: B's value is not A's until A's read stores A's own again.
    Identify("W00H00001", "KDX 9300", "1.00");
    EXPECT_EQ(AskingModel().m_strLightOnTime, "");
    read("W00H00001", "W80=09600,N,8,1;W84=01;W98=15;W9B=030;");
    EXPECT_EQ(AskingModel().m_strLightOnTime, "030");
}

// The same instrument's later setup read no longer holds W9B (another
// wiring, a firmware upgrade): the light-on time its earlier read reported,
// or the user wrote, is no longer its own, neither shown nor sent.
TEST_F(ProgrSendTest, ASetupReadReplacesWhatTheInstrumentsEarlierReadHeld)
{
    frame->FillCommandTable();
    auto read = [this](const std::string& setup) {
        std::string answer = std::string(1, STX) + setup + std::string(1, ETX);
        char bcc = 0;
        for (char c : answer)
            bcc = static_cast<char>(bcc ^ c);
        g_nCurrentCommand = CMD_R5F;
        g_strAnswer = CString(answer + bcc);
        frame->DispatchAnswer();
    };
    auto sendAll = [this] {
        frame->PrepareCommandQueue();
        g_bQueuedJob = FALSE;
        AskingModel all;
        EXPECT_TRUE(all.PrepareSendAll());
        return std::vector<int>(g_anCommandQueue, g_anCommandQueue + COMMAND_QUEUE_SIZE);
    };
    Identify("W00H00001", "KDX 9300", "1.00");
    inst->m_bConnected = TRUE;

    read("W80=09600,N,8,1;W84=01;W98=15;W9B=030");
    ASSERT_EQ(AskingModel().m_strLightOnTime, "030");
    ASSERT_TRUE(Has(sendAll(), 10));

    read("W80=09600,N,8,1;W84=01;W98=15");
    EXPECT_EQ(AskingModel().m_strLightOnTime, "");
    std::vector<int> q = sendAll();
    EXPECT_FALSE(Has(q, 10)) << frame->m_astrCommandText[10].str();
    EXPECT_TRUE(Has(q, 1));
    // The file keeps the key; it is just no longer this instrument's.
    EXPECT_EQ(GetProfileString(kProgr, "Light On Time", ""), "030");

    // A value the user sent goes the same way at the next read without it.
    frame->PrepareCommandQueue();
    g_bQueuedJob = FALSE;
    AskingModel typed;
    typed.m_strLightOnTime = "45";
    ASSERT_EQ(typed.PrepareSendChanges(), 1);
    ASSERT_EQ(AskingModel().m_strLightOnTime, "045");
    read("W80=09600,N,8,1;W84=01;W98=15");
    EXPECT_EQ(AskingModel().m_strLightOnTime, "");
    EXPECT_FALSE(Has(sendAll(), 10));

    // What the read reports counts again at once.
    read("W80=09600,N,8,1;W84=01;W98=15;W9B=020");
    EXPECT_EQ(AskingModel().m_strLightOnTime, "020");
    EXPECT_TRUE(Has(sendAll(), 10));
}

// Without a serial number one instrument cannot be told from another: it
// owns no value, so its fields are empty and nothing stored is sent.
TEST_F(ProgrSendTest, AnInstrumentWithoutSerialNumberOwnsNothing)
{
    Identify("", "KDX 9300", "1.00");
    inst->m_bConnected = TRUE;
    inst->m_strSetupString = "W80=09600,N,8,1;W84=01;W98=15;W9B=030;";
    frame->DecodeSetupString();
    EXPECT_EQ(GetProfileString(kProgr, "Light On Time", ""), "030");
    AskingModel form;
    EXPECT_EQ(form.m_strLightOnTime, "");
    EXPECT_EQ(form.m_strIntegrationTime, "");
    frame->PrepareCommandQueue();
    g_bQueuedJob = FALSE;
    AskingModel all;
    ASSERT_TRUE(all.PrepareSendAll());
    std::vector<int> q(g_anCommandQueue, g_anCommandQueue + COMMAND_QUEUE_SIZE);
    for (int absent : {1, 3, 10})
        EXPECT_FALSE(Has(q, absent)) << absent;

    // A second instrument without a serial number is not the first one.
    CReportedValues note;
    note.NoteKey("", kProgr, "Light On Time");
    note.NoteRegister("", 0x9B);
    note.NoteRegisterKey("", 0x9B, kProgr, "Baud");
    EXPECT_FALSE(note.IsOwnKey("", kProgr, "Light On Time", TRUE));
    EXPECT_FALSE(note.IsOwnKey("", kProgr, "Baud", TRUE));
    EXPECT_FALSE(note.IsOwnRegister("", 0x9B, TRUE));
}

namespace {

// The form's lists of the newer releases, each on its first entry.
class ListsModel : public AskingModel {
public:
    int GetComboSelection(int id) override
    {
        if (id == 1207)
            return regD6;
        return id == 1206 || id == 1089 || id == 1090 ? 0 : -1;
    }
    int regD6 = 1;
};

} // namespace

// The options of the newer releases (WD6, WD7, WD8) go out with the whole
// setup only when this instrument reported them or the user chose them;
// the clock only when the user set it.
TEST_F(ProgrSendTest, NewerOptionsAndTheClockOnlyWhenReportedOrSet)
{
    struct Case {
        const char* serial;
        const char* setup;
        int chosenD6; // the user's choice in list 1207, -1: as shown
        bool clockSet;
        std::vector<int> present;
        std::vector<int> absent;
    };
    const Case cases[] = {
        {"W00H00011", "W80=09600,N,8,1;W84=01;WD6=1;WD7=0;WD8=0,0;", -1, false, {232, 233, 234}, {4, 39}},
        {"W00H00012", "W80=09600,N,8,1;W84=01;", -1, false, {}, {232, 233, 234, 4, 39}},
        {"W00H00013", "W80=09600,N,8,1;W84=01;", 2, false, {232}, {233, 234, 4, 39}},
        {"W00H00014", "W80=09600,N,8,1;W84=01;", -1, true, {4, 39}, {232, 233, 234}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        Identify(c.serial, "KDX 9300", "2.00");
        inst->m_strSetupString = c.setup;
        frame->DecodeSetupString();
        frame->PrepareCommandQueue();
        g_bQueuedJob = FALSE;
        ListsModel form;
        form.NoteShownValues(); // as the dialog does once its lists are filled
        if (c.chosenD6 >= 0)
            form.regD6 = c.chosenD6;
        form.m_bClockEdited = c.clockSet ? 1 : 0;
        ASSERT_TRUE(form.PrepareSendAll());
        const std::vector<int> q(g_anCommandQueue, g_anCommandQueue + COMMAND_QUEUE_SIZE);
        for (int command : c.present)
            EXPECT_TRUE(Has(q, command)) << command;
        for (int command : c.absent)
            EXPECT_FALSE(Has(q, command)) << command;
    }
}
