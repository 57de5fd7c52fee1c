// The programming dialog's data: what it reads from the settings, the
// command texts it builds and the wiring lists, on a headless frame.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "instrument/SharedText.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "setup/ProgrInstrModel.h"
#include "setup/WiringLists.h"
#include "state/Instrument.h"
#include "support/AssembledFrameState.h"
#include "variables/VariableItemList.h"
#include "EnglishStrings.h"
#include "setup/ProgrSection.h"

namespace {


class ItemList : public IVariableItemList {
public:
    void ResetContent() override { items.clear(); }
    int AddString(const CString& text) override
    {
        items.push_back(text);
        return static_cast<int>(items.size()) - 1;
    }
    int InsertString(int index, const CString& text) override
    {
        items.insert(items.begin() + index, text);
        return index;
    }
    int GetCount() const override { return static_cast<int>(items.size()); }
    // An index outside the entries clears the selection instead of keeping the old one. With two
    // entries, SetCurSel(2) leaves -1, which is how a test sees that a position has no entry.
    void SetCurSel(int index) override { sel = index >= 0 && index < GetCount() ? index : -1; }
    int GetCurSel() const override { return sel; }
    std::vector<CString> items;
    int sel = -1;
};

// The model with the window's answers given by the test.
class TestModel : public CProgrInstrModel {
public:
    // A control the test did not set up answers -1, no selection. The count check matters because
    // combos[id] alone would insert 0, which reads as the first entry being chosen.
    int GetComboSelection(int id) override { return combos.count(id) ? combos[id] : -1; }
    CString GetControlText(int id) override { return texts.count(id) ? texts[id] : CString(); }
    std::map<int, int> combos;
    std::map<int, CString> texts;
};

// Gives each test an assembled frame and the English strings. The instrument is shared state
// reached through g_pInstrument: the models and the wiring functions take their identity from it,
// so a test sets it before the call it concerns.
class ProgrModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLangStringTable(ReadEnglishStrings());
        frame = std::make_unique<AssembledFrameState>();
        // Borrowed from the global once the frame exists; the fixture never deletes it.
        inst = g_pInstrument;
        frame->PrepareCommandQueue();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the frame goes while the string table is still
        // loaded.
        frame.reset();
        SetLangStringTable({});
    }
    // Changes the identity in place, without a new frame. Other instrument fields, such as
    // m_strOptions or m_nWiringMode, keep what an earlier step of the same test gave them.
    void Identify(const char* serial, const char* model, const char* release)
    {
        inst->m_strSerialNumber = serial;
        inst->m_strModel = model;
        inst->m_strRelease = release;
    }
    // The index is the command number, not a place in the queue: Cmd(73) is the wiring text
    // wherever 73 would be queued.
    CString Cmd(int n) { return frame->m_astrCommandText[n]; }

    std::unique_ptr<AssembledFrameState> frame;
    CInstrument* inst = nullptr;
};

} // namespace

// The constructor does the reading, so the keys and m_bHasCom2 must be set before a model is
// created. The same four stored values give 7 and 1 with the second port and 3 and 2 without it.
TEST_F(ProgrModelTest, SecondPortReadsItsOwnKeysAndIsSelected)
{
    WriteProfileInt(kProgr, "Baud", 3);
    WriteProfileInt(kProgr, "Parity", 2);
    WriteProfileInt(kProgr, "Baud_COM2", 7);
    WriteProfileInt(kProgr, "Parity_COM2", 1);
    Identify("A00A00001", "KDX 526", "2.00");
    inst->m_bHasCom2 = 1;
    TestModel com2;
    EXPECT_EQ(com2.m_nBaudSel, 7);
    EXPECT_EQ(com2.m_nParitySel, 1);
    EXPECT_TRUE(com2.m_bCom2Selected);
    EXPECT_FALSE(com2.m_bCom1Selected);
    inst->m_bHasCom2 = 0;
    TestModel com1;
    EXPECT_EQ(com1.m_nBaudSel, 3);
    EXPECT_EQ(com1.m_nParitySel, 2);
    EXPECT_TRUE(com1.m_bCom1Selected);
    EXPECT_FALSE(com1.m_bCom2Selected);
}

TEST_F(ProgrModelTest, ConstructorBringsStoredValuesToTheirForm)
{
    Identify("A00A00001", "KDX 7100", "2.00");
    inst->m_strOptions = "WIN";
    // The accepted values end at 3: 4 is the first one too high and -1 lies below the range. Each
    // of these falls back to 0 rather than to the nearest valid value.
    for (int window : {4, 7, -1}) {
        WriteProfileInt(kProgr, "Window", window);
        TestModel m;
        EXPECT_EQ(m.m_nWindow, 0) << window;
    }
    WriteProfileInt(kProgr, "Window", 3);
    EXPECT_EQ(TestModel().m_nWindow, 3);

    // The width of the ratio depends on the model, five digits for the KDX 8400 and four for the
    // KDX 7100. Longer text loses its right end, "123456" becoming "1234", and shorter text gets
    // zeros on the left, "7" becoming "0007".
    struct Case {
        const char* model;
        const char* stored;
        const char* expected;
    } cases[] = {
        {"KDX 8400", "123456", "12345"}, {"KDX 7100", "123456", "1234"},
        {"KDX 8400", "7", "00007"},      {"KDX 7100", "7", "0007"},
    };
    for (const Case& c : cases) {
        Identify("A00A00001", c.model, "2.00");
        WriteProfileString(kProgr, "VT Ratio", c.stored);
        EXPECT_EQ(TestModel().m_strVtRatio, c.expected) << c.model << " " << c.stored;
    }

    Identify("A00A00001", "KDX 50", "1.00");
    // An empty stored value still gives a usable full scale, "01".
    WriteProfileString(kProgr, "KDX500New_CurrFS", "");
    EXPECT_EQ(TestModel().m_strCurrentFullScale, "01");
    // The small family keeps two decimals, with a point whatever the locale.
    WriteProfileString(kProgr, "CT Ratio", "12.5");
    // The whole part is padded to four digits and the fraction to two, so "12.5" becomes
    // "0012.50".
    TestModel small;
    EXPECT_EQ(small.m_strCtRatio, "0012.50");
    EXPECT_TRUE(small.m_bCtRatioDecimals);
}

// The baud selection is a list index: 0 is 300, 5 is 9600 and 6 is 19200. The KDX 9300 rows send
// the speed in exactly five characters, 09600 where the KDX 7100 sends 9600. Parity 0 gives N and
// 1 gives E, and choosing the second port turns W80 into W81. The last two rows differ only in the
// ASCII flag, which switches 8 data bits to 7.
TEST_F(ProgrModelTest, SerialPortCommand)
{
    struct Case {
        const char* serial;
        const char* model;
        const char* release;
        int baud, parity;
        BOOL com2, modbus, ascii;
        const char* expected;
    } cases[] = {
        {"A00A00001", "KDX 7100", "2.00", 5, 0, 0, 0, 0, "W80=9600,N,8,1"},
        {"W00H00001", "KDX 9300", "2.00", 5, 1, 0, 0, 0, "W80=09600,E,8,1"},
        {"W00H00001", "KDX 9300", "2.00", 9, 1, 0, 0, 0, "W80=11520,E,8,1"},
        {"W00H00001", "KDX 9300", "2.00", 0, 0, 0, 0, 0, "W80=00300,N,8,1"},
        {"A00A00001", "KDX 526", "2.00", 6, 1, 1, 1, 1, "W81=19200,E,7,1"},
        {"Z00H00001", "KDX 7300", "2.00", 6, 1, 0, 1, 1, "W80=19200,E,7,1"},
        {"Z00H00001", "KDX 7300", "2.00", 6, 1, 0, 1, 0, "W80=19200,E,8,1"},
    };
    for (const Case& c : cases) {
        Identify(c.serial, c.model, c.release);
        // The Modbus flag belongs to the frame, which outlives the case, so every row has to set
        // it or it would inherit the value of the row before.
        frame->m_bModbus = c.modbus;
        frame->PrepareCommandQueue();
        TestModel m;
        // Set after construction, so these choices replace whatever the constructor took from the
        // settings.
        m.m_nBaudSel = c.baud;
        m.m_nParitySel = c.parity;
        m.m_bCom2Selected = c.com2;
        m.m_bUseAsciiModbus = c.ascii;
        m.BuildSetupCommands();
        EXPECT_EQ(Cmd(1), c.expected) << c.model;
    }
}

// The build also writes back to the model: "a" is put in upper case and padded to "0A", and the
// field then holds the same text that was sent.
TEST_F(ProgrModelTest, LogicalAddressIsSentAndKeptPadded)
{
    Identify("A00A00001", "KDX 7100", "2.00");
    TestModel m;
    m.m_strLogic = "a";
    m.BuildSetupCommands();
    EXPECT_EQ(Cmd(3), "W84=0A");
    EXPECT_EQ(m.m_strLogic, "0A");
}

// In phase map mode 2 the twelve coefficients go out in groups of three, each group repeating its
// first value: 4, 5, 6 are sent as 0004 three times. Mode 1 sends all twelve as they are.
TEST_F(ProgrModelTest, CoefficientsOfTheHvl2400InPhaseMapModeTwo)
{
    Identify("A00A00001", "HVL 2400", "2.00");
    inst->m_nPhaseMapMode = 2;
    TestModel m;
    for (int i = 0; i < 12; ++i)
        m.m_astrKI[i] = FormatC("%d", i + 1);
    m.m_strKU = "7";
    m.BuildSetupCommands();
    EXPECT_EQ(Cmd(7), "W90=0001,0001,0001,0004,0004,0004,0007,0007,0007,0010,0010,0010");
    EXPECT_EQ(Cmd(8), "W92=0007");
    inst->m_nPhaseMapMode = 1;
    frame->PrepareCommandQueue();
    // Built again from the same model: the full series 0001 to 0012 shows that the mode 2 build
    // repeated values only in the command text and left the fields alone.
    m.BuildSetupCommands();
    EXPECT_EQ(Cmd(7), "W90=0001,0002,0003,0004,0005,0006,0007,0008,0009,0010,0011,0012");
}

// A redraw of the open form after a new read: a coefficient the user typed
// stays; one left as shown takes the newly stored value.
TEST_F(ProgrModelTest, RereadCoefficientsKeepWhatWasTyped)
{
    Identify("A00A00001", "HVL 2400", "2.00");
    for (int i = 1; i <= 12; ++i)
        WriteProfileString(kProgr, FormatC("K-I%d", i), FormatC("%04d", i));
    TestModel m;
    ASSERT_EQ(m.m_astrKI[0], "0001");
    m.m_astrKI[0] = "0005";
    WriteProfileString(kProgr, "K-I1", "0009");
    WriteProfileString(kProgr, "K-I2", "0008");
    // Each field is compared with what the previous read brought. Field 0 was shown as 0001 and
    // now holds 0005, so it counts as typed and stays; field 1 still holds 0002 and takes 0008.
    // The newly read 0009 is remembered for field 0 even though it is not shown.
    m.RereadCurrentCoefficients();
    EXPECT_EQ(m.m_astrKI[0], "0005");
    EXPECT_EQ(m.m_astrKI[1], "0008");
    EXPECT_EQ(m.m_astrKI[2], "0003");
    // Typed back to what the read brought: from then on it follows the reads.
    m.m_astrKI[0] = "0009";
    // The field now equals the remembered 0009, so it no longer counts as typed and takes 0006.
    WriteProfileString(kProgr, "K-I1", "0006");
    m.RereadCurrentCoefficients();
    EXPECT_EQ(m.m_astrKI[0], "0006");
}

// W90 starts with the current mode and W92 with the voltage mode. In mode 3 the output choice sets
// the number that follows: 0 gives 0700, 1 gives 3000, 2 gives 0000. Modes 1 and 2 send the range
// there instead, "250" padded to 0250. Voltage mode 0 sends zeros even though a primary of 20 is
// filled in, while mode 1 turns 20, 0 and 100 into 020.00k/100.
TEST_F(ProgrModelTest, InputDescriptionsOfTheInputModeModels)
{
    Identify("W00H00001", "KDX 9300", "1.00");
    inst->m_strMemoryTypes = "F";
    struct Case {
        int currMode, output, voltMode;
        const char *primary, *fraction, *secondary;
        const char *cmd7, *cmd8;
    } cases[] = {
        {3, 0, 0, "20", "0", "100", "W90=03,0700/00", "W92=00,000.00k/000"},
        {3, 1, 1, "20", "0", "100", "W90=03,3000/00", "W92=01,020.00k/100"},
        {3, 2, 0, "20", "0", "100", "W90=03,0000/00", "W92=00,000.00k/000"},
        {0, 0, 0, "1", "0", "1", "W90=00,0000/00", "W92=00,000.00k/000"},
        {1, 0, 0, "1", "0", "1", "W90=01,0250/01", "W92=00,000.00k/000"},
        {2, 3, 0, "1", "0", "1", "W90=02,0250/20", "W92=00,000.00k/000"},
    };
    for (const Case& c : cases) {
        frame->PrepareCommandQueue();
        TestModel m;
        m.m_nCurrInMode = c.currMode;
        m.m_nOutput = c.output;
        m.m_nVoltInMode = c.voltMode;
        m.m_strRange = "250";
        m.m_strPrimaryInt = c.primary;
        m.m_strPrimaryFrac = c.fraction;
        m.m_strSecondary = c.secondary;
        m.BuildSetupCommands();
        EXPECT_EQ(Cmd(7), c.cmd7) << c.currMode << "/" << c.output;
        EXPECT_EQ(Cmd(8), c.cmd8) << c.voltMode;
    }
}

TEST_F(ProgrModelTest, WiringCommandByModel)
{
    Identify("A00A00001", "KDX 7110", "2.00");
    TestModel m;
    // List position 5 is sent as 08, followed by the calibration voltage and power factor. With
    // both multipliers at 0 they read "230.00 " and "0.950I"; the space after the voltage is part
    // of the text.
    m.m_nWiringModeIndex = 5;
    m.m_strVl1RmsInt = "230";
    m.m_strVl1RmsFrac = "00";
    m.m_strPf1Int = "0";
    m.m_strPf1Frac = "950";
    m.m_nMultiplicVl1 = 0;
    m.m_nMultiplicPf1 = 0;
    m.BuildSetupCommands();
    EXPECT_EQ(Cmd(73), "WDA=08,230.00 ,0.950I");

    // A KDX 9300 adds the clamp full scale whatever the wiring.
    Identify("W00H00001", "KDX 9300", "1.00");
    frame->PrepareCommandQueue();
    TestModel c;
    // The code is hexadecimal with two digits, so position 9 goes out as 0A.
    c.m_nWiringModeIndex = 9;
    c.m_strClampFs = "03";
    c.m_nCurrInMode = 0;
    c.BuildSetupCommands();
    EXPECT_EQ(Cmd(73), "WDA=0A,03");

    // The position is not the number sent, and the mapping depends on model and release: position
    // 2 is 01 on a KDX 8400 but 02 on a KDX 520 of release 2.00. Nor is it the stored wiring code,
    // since position 3 of the KDX 507 sends 06 but stands for code 10. A position without a
    // number, such as 3 on the KDX 8400, leaves the bare "WDA=".
    struct Case {
        const char* serial;
        const char* model;
        const char* release;
        int w;
        const char* expected;
    } cases[] = {
        {"A00A00001", "KDX 8400", "2.00", 2, "WDA=01"},   {"I00Y00001", "KDX 507", "2.00", 3, "WDA=06"},
        {"A00A00001", "KDX 520", "1.00", 0, "WDA=03"},    {"A00A00001", "KDX 520", "2.00", 2, "WDA=02"},
        {"Z00H00001", "KDX 7300", "2.00", 6, "WDA=01"},   {"A00A00001", "KDX 9200", "3.01", 3, "WDA=01"},
        {"A00A00001", "KDX 50", "1.00", 1, "WDA=01"},     {"A00A00001", "KDX 40", "1.00", 0, "WDA=02"},
        {"A00A00001", "KDX 8400", "2.00", 3, "WDA="},
    };
    for (const Case& k : cases) {
        Identify(k.serial, k.model, k.release);
        frame->PrepareCommandQueue();
        TestModel w;
        w.m_nWiringModeIndex = k.w;
        w.BuildSetupCommands();
        EXPECT_EQ(Cmd(73), k.expected) << k.model << " " << k.w;
    }
}

// The rows sit on the edges of the rule. A KDX 9201 of release 5.63 qualifies with "None" but not
// with "MMAVG", 5.62 does not qualify even with "None", and 6.05 does whatever the "VDROP" option.
// A high release alone is not enough, as the KDX 7110 at 6.10 shows.
TEST_F(ProgrModelTest, ClampFullScaleCondition)
{
    struct Case {
        const char* serial;
        const char* model;
        const char* release;
        const char* cpu2;
        BOOL expected;
    } cases[] = {
        {"W00H00001", "KDX 9300", "1.00", "VDROP", TRUE}, {"A00A00001", "KDX 9201", "6.05", "VDROP", TRUE},
        {"A00A00001", "KDX 9201", "5.63", "None", TRUE},  {"A00A00001", "KDX 9201", "5.63", "MMAVG", FALSE},
        {"A00A00001", "KDX 9201", "5.62", "None", FALSE}, {"A00A00001", "KDX 7110", "6.10", "None", FALSE},
    };
    for (const Case& c : cases) {
        Identify(c.serial, c.model, c.release);
        inst->m_strCpu2Options = c.cpu2;
        EXPECT_EQ(ClampFullScaleApplies(), c.expected) << c.model << " " << c.release << " " << c.cpu2;
    }
}

// Both commands carry year, month, day, hour, minutes and seconds, each padded to two digits; 39
// adds the weekday. The KDX 8400 sends the weekday as it is, 2 as 2, and the KDX 7100 sends it one
// higher, 2 as 3.
TEST_F(ProgrModelTest, ClockCommands)
{
    Identify("A00A00001", "KDX 8400", "2.00");
    TestModel m;
    m.m_strClockYear = "24";
    m.m_strClockMonth = "6";
    m.m_strClockDay = "3";
    m.m_strClockHour = "14";
    m.m_strClockMinutes = "5";
    m.m_strClockSeconds = "9";
    m.m_nWeekDay = 2;
    m.BuildClockCommands();
    EXPECT_EQ(Cmd(4), "W85=240603140509");
    EXPECT_EQ(Cmd(39), "W89=2406031405092");

    Identify("A00A00001", "KDX 7100", "2.00");
    frame->PrepareCommandQueue();
    m.m_nWeekDay = 2;
    m.BuildClockCommands();
    EXPECT_EQ(Cmd(4), "W85=240603140509");
    EXPECT_EQ(Cmd(39), "W89=2406031405093");
    frame->PrepareCommandQueue();
    m.m_nWeekDay = 6;
    m.BuildClockCommands();
    EXPECT_EQ(Cmd(39), "W89=2406031405097");
    frame->PrepareCommandQueue();
    // Weekday 6 already gives the last digit, 7, so a weekday of 7 sends the date and time with no
    // weekday digit.
    m.m_nWeekDay = 7;
    m.BuildClockCommands();
    EXPECT_EQ(Cmd(39), "W89=240603140509");
}

TEST_F(ProgrModelTest, ClockFieldsOfDateOrderModelsInTwelveHourMode)
{
    Identify("W00H00001", "KDX 9300", "2.00");
    inst->m_nDateFormat = 2; // day, month, year
    struct Case {
        const char *hour, *marker, *expected;
    } cases[] = {{"12", "AM", "00"}, {"12", "PM", "12"}, {"1", "PM", "13"}, {"7", "", "07"}};
    for (const Case& c : cases) {
        TestModel m;
        // With date format 2, controls 1029, 1030 and 1031 hold day, month and year in that order.
        // 1478 holds the AM or PM marker: 12 AM becomes 00, 12 PM stays 12, 1 PM becomes 13, and
        // an empty marker leaves the hour alone.
        m.texts = {{1029, "03"}, {1030, "06"}, {1031, "24"}, {1032, c.hour},
                   {1033, "5"},  {1034, "09"}, {1478, c.marker}};
        m.ReadClockFields();
        EXPECT_EQ(m.m_strClockYear, "24");
        EXPECT_EQ(m.m_strClockMonth, "06");
        EXPECT_EQ(m.m_strClockDay, "03");
        EXPECT_EQ(m.m_strClockHour, c.expected) << c.hour << c.marker;
        EXPECT_EQ(m.m_strClockMinutes, "05");
    }
}

TEST_F(ProgrModelTest, ComboCommandsOfNewerReleases)
{
    Identify("W00H00001", "KDX 9300", "2.00");
    TestModel m;
    // The list selections are sent as numbers: 11 from list 1295 becomes hexadecimal 0B. List 1207
    // feeds WD6 and 1206 feeds WD7, against the order of their ids, and WD8 joins 1089 and 1090.
    m.combos = {{1295, 11}, {1207, 1}, {1206, 2}, {1089, 1}, {1090, 0}};
    m.BuildSetupCommands();
    EXPECT_EQ(Cmd(231), "WC5=0B");
    EXPECT_EQ(Cmd(232), "WD6=1");
    EXPECT_EQ(Cmd(233), "WD7=2");
    EXPECT_EQ(Cmd(234), "WD8=1,0");
    // Absent combos or no selection leave the commands bare.
    frame->PrepareCommandQueue();
    // WD8 needs both of its lists: 1089 has a selection here, but without 1090 the command stays
    // bare.
    m.combos = {{1089, 1}};
    m.BuildSetupCommands();
    EXPECT_EQ(Cmd(231), "WC5=");
    EXPECT_EQ(Cmd(232), "WD6=");
    EXPECT_EQ(Cmd(234), "WD8=");
}

TEST_F(ProgrModelTest, SettingsWritersUseTheirKeys)
{
    Identify("A00A00001", "HVL 2400", "2.00");
    TestModel m;
    m.m_strClockDay = "03";
    m.m_nWeekDay = 4;
    // The array counts from 0 and the keys from 1, so element 11 is stored under K-I12.
    m.m_astrKI[11] = "0042";
    m.m_strKU = "0099";
    m.SaveClockToProfile();
    m.SaveCurrentCoefficients();
    EXPECT_EQ(GetProfileString(kProgr, "Day"), "03");
    EXPECT_EQ(GetProfileInt(kProgr, "Week Day", -1), 4);
    EXPECT_EQ(GetProfileString(kProgr, "K-I12"), "0042");
    EXPECT_EQ(GetProfileString(kProgr, "K-U"), "0099");
    TestModel again;
    EXPECT_EQ(again.m_astrKI[11], "0042");
}

// The order of the lines is checked too, not just their presence. Skipping the combos drops the
// last five ids and leaves the first four in place.
TEST_F(ProgrModelTest, ExchangeLinesByModel)
{
    auto ids = [](CProgrInstrModel& m) {
        std::vector<int> v;
        for (const ProgrExchangeItem& item : ProgrExchangeItems(m))
            v.push_back(item.controlId);
        return v;
    };
    Identify("A00A00001", "KDX 8400", "2.00");
    TestModel m;
    std::vector<int> all = ids(m);
    EXPECT_EQ(all, (std::vector<int>{41, 12, 1028, 1038, 1203, 1383, 1444, 1445, 1200}));
    m.m_bSkipCombosInExchange = 1;
    EXPECT_EQ(ids(m), (std::vector<int>{41, 12, 1028, 1038}));

    Identify("A00A00001", "HVL 2400", "2.00");
    TestModel h;
    std::vector<ProgrExchangeItem> items = ProgrExchangeItems(h);
    int coefficients = 0;
    for (const ProgrExchangeItem& item : items)
        if (item.line == 20) {
            ++coefficients;
            ASSERT_NE(item.pText, nullptr);
        }
    EXPECT_EQ(coefficients, 13);
    // The thirteen coefficient lines close the list, beginning with the first current coefficient.
    // pText points into the model itself, so the model has to outlive its items.
    EXPECT_EQ(items[items.size() - 13].pText, &h.m_astrKI[0]);
}

TEST_F(ProgrModelTest, WiringListEntries)
{
    auto entries = [] {
        ItemList list;
        EXPECT_TRUE(FillWiringList(list));
        return list.items;
    };
    const CString n105 = LoadLangString(105);
    Identify("I00Y00001", "KDX 507", "2.00");
    // The entries do not follow the order of string 105: item 11, which belongs to wiring code 10,
    // comes before item 8.
    EXPECT_EQ(entries(), (std::vector<CString>{ExtractListItem(n105, 1, ','), ExtractListItem(n105, 2, ','),
                                               ExtractListItem(n105, 4, ','), ExtractListItem(n105, 11, ','),
                                               ExtractListItem(n105, 8, ',')}));
    Identify("I00X00001", "KDX 500", "2.00");
    inst->m_bOptionC432 = 0;
    EXPECT_EQ(entries().size(), 2u);
    Identify("Z00H00001", "KDX 7300", "2.00");
    EXPECT_EQ(entries().size(), 7u);
    Identify("A00A00001", "KDX 9201", "5.00");
    EXPECT_EQ(entries().size(), 10u);
    Identify("A00A00001", "KDX 9200", "3.01");
    EXPECT_EQ(entries().size(), 3u);
    Identify("F00300001", "RZV 430", "1.08xxx3");
    EXPECT_EQ(entries().size(), 2u);
    Identify("A00A00001", "KDX 7100", "2.00");
    ItemList none;
    EXPECT_FALSE(FillWiringList(none));
}

// The code is what the instrument and the settings hold, the position is the place in the model's
// list. For every code a family offers, going to the position and back must return the same code.
TEST_F(ProgrModelTest, WiringCodeAndPositionBothWays)
{
    struct Family {
        const char* serial;
        const char* model;
        const char* release;
    } families[] = {
        {"A00A00001", "KDX 520", "2.00"}, {"A00A00001", "KDX 520", "1.05"}, {"I00Y00001", "KDX 507", "2.00"},
        {"I00X00001", "KDX 500", "2.00"}, {"F00300001", "RZV 430", "1.08xxx3"},
        {"F00300001", "RZV 430", "1.08xxx0"}, {"I00Z00001", "KDX 500", "2.00"}, {"Z00H00001", "KDX 7300", "2.00"},
    };
    for (const Family& f : families) {
        Identify(f.serial, f.model, f.release);
        std::vector<int> codes = WiringCodesByPosition();
        ASSERT_FALSE(codes.empty()) << f.model;
        for (int code : codes) {
            inst->m_nWiringMode = code;
            // The argument is the position to fall back on, and the code itself is read from the
            // instrument. See the KDX 7300 case below, where a code without an entry returns the
            // position passed in.
            int position = WiringCodeToPosition(0);
            EXPECT_EQ(WiringPositionToCode(position), code) << f.model << " " << f.release << " code " << code;
        }
    }
    // KDX 507: code 10 is the fourth entry.
    Identify("I00Y00001", "KDX 507", "2.00");
    inst->m_nWiringMode = 10;
    EXPECT_EQ(WiringCodeToPosition(0), 3);
    // KDX 7300: code 5 has no entry; the stored position stays.
    Identify("Z00H00001", "KDX 7300", "2.00");
    inst->m_nWiringMode = 5;
    EXPECT_EQ(WiringCodeToPosition(4), 4);
    // Row-6 model without C=432: code 6 gives position 2, which has no entry.
    Identify("I00X00001", "KDX 500", "2.00");
    inst->m_bOptionC432 = 0;
    inst->m_nWiringMode = 6;
    ItemList list;
    FillWiringList(list);
    EXPECT_EQ(WiringCodeToPosition(0, &list), 2);
    list.SetCurSel(2);
    EXPECT_EQ(list.GetCurSel(), -1);
    // KDX 9200 5.00 keeps positions beyond 2; 3.01 does not.
    Identify("A00A00001", "KDX 9200", "5.00");
    inst->m_nWiringMode = 3;
    EXPECT_EQ(WiringCodeToPosition(7), 7);
    Identify("A00A00001", "KDX 9200", "3.01");
    // The wiring code is still 3 from the release before; position 7 is now out of range and falls
    // back to 0.
    EXPECT_EQ(WiringCodeToPosition(7), 0);
    // The older RZV 430 shows its wiring in a disabled list with three more entries.
    Identify("F00300001", "RZV 430", "1.00");
    inst->m_nWiringMode = 7;
    ItemList rzv;
    FillWiringList(rzv);
    BOOL disable = FALSE;
    // Given the list, the call adds the extra entries itself. FillWiringList supplied two, at
    // positions 0 and 1, so code 7 is shown at position 2, the first place after them.
    EXPECT_EQ(WiringCodeToPosition(0, &rzv, &disable), 2);
    EXPECT_TRUE(disable);
    EXPECT_EQ(rzv.GetCount(), 2 + 3);
}
