// Setup reads: single registers, the general setup image and the module
// setup, and the dialogs that wait for them.
#include "DispatchTestFrame.h"
#include "link/modbus/ModbusTables.h"

namespace korvane::test {
namespace {

class SetupFrame : public DispatchTestFrame {
public:
    void ShowLinkError(const CString& text) override { astrErrors.push_back(text); }
    void OpenTimeBandsDialog() override { ++nTimeBands; }
    void OpenInOutDialog() override { ++nInOutLists; }
    void OpenInOutListDialog(int mode) override { anListModes.push_back(mode); }
    void OpenEn50160Page(int index, BOOL fromFileList, BOOL warn) override
    {
        astrPages.push_back(FormatC("%d:%d:%d", index, fromFileList, warn));
    }
    void CloseAlarmWnd() override
    {
        ++nAlarmClosed;
        if (!m_bKeepAlarmWnd && !m_bKeepAlarmWnd2)
            m_pAlarmWnd = nullptr;
        else if (m_bKeepAlarmWnd)
            m_bKeepAlarmWnd2 = FALSE;
    }
    std::vector<CString> astrErrors;
    std::vector<CString> astrPages;
    std::vector<int> anListModes;
    int nTimeBands = 0;
    int nInOutLists = 0;
    int nAlarmClosed = 0;
};

class SetupTest : public DispatchTest {
protected:
    // What the decoder was handed (it keeps ";" and the decoded text).
    static CString Decoded() { return g_pInstrument->m_strSetupString.Mid(1); }

    void SetUp() override
    {
        DispatchTest::SetUp();
        frame.reset();
        setup = new SetupFrame;
        frame.reset(setup);
        frame->m_nPollPeriodMs = 5000;
        frame->m_bLinkPaused = FALSE;
    }
    SetupFrame* setup = nullptr;
};

TEST_F(SetupTest, RegisterReadIsOneItemForTheDecoder)
{
    Select("RAAA00001", "1.00"); // KDX 40
    WriteProfileString("COM", "Logic", "07");
    g_nNextCommand = CMD_R06;
    DispatchPayload(113, "9600,N;W84=7");
    EXPECT_EQ(Decoded(), "W80=9600,N;");
    EXPECT_NE(GetProfileString("PROGR INSTR", "Baud", "<none>"), "<none>");
    EXPECT_EQ(GetProfileString("COM", "Logic", ""), "07");
    EXPECT_EQ(g_nNextCommand, CMD_R06); // the pending reads decide what follows

    DispatchPayload(114, "09");
    EXPECT_EQ(Decoded(), "W84=09;");

    frame->DecodeSetupRegister("", "W90=");
    EXPECT_EQ(Decoded(), "W84=09;");
    g_pInstrument->m_nVer = -1;
    EXPECT_FALSE(g_pInstrument->IsVerOne());
    g_pInstrument->m_nVer = 2;
    EXPECT_FALSE(g_pInstrument->IsVerOne());
}

TEST_F(SetupTest, LastRegisterReadEndsTheConnection)
{
    Select("RAAA00001", "1.00");
    g_pInstrument->m_bConnected = 0;
    frame->m_bShowReadings = TRUE;
    frame->m_pConnectWaitDlg = FakeDialog<CConnectWaitDlg>();
    DispatchPayload(125, "00,0,0");
    EXPECT_TRUE(g_pInstrument->m_bConnected);
    EXPECT_FALSE(frame->m_bShowReadings);
    EXPECT_EQ(frame->nConnectWaitClosed, 1);
    EXPECT_EQ(Decoded(), "W7F=00,0,0;");
}

TEST_F(SetupTest, NativeSetupImageGoesToTheDecoderUnchanged)
{
    Select("TXA000123", "2.15");
    g_strJoinedAnswer = "untouched";
    DispatchPayload(CMD_R5F, "W80=9600,N,8;W90=0100");
    EXPECT_EQ(Decoded(), "W80=9600,N,8;W90=0100");
    EXPECT_EQ(g_strJoinedAnswer, "untouched");
}

TEST_F(SetupTest, ModbusImageOfTheClockFamilyIsJoinedAndConverted)
{
    Select("ZAAH00001", "2.00", TRUE); // KDX 7300: R5F_1, R5F_2, R5F
    const int r1 = ModbusMapRequest("R5F_1", MODBUS_FRAMING_RTU).wCount;
    const int r2 = ModbusMapRequest("R5F_2", MODBUS_FRAMING_RTU).wCount;
    const int r3 = ModbusMapRequest("R5F", MODBUS_FRAMING_RTU).wCount;
    ASSERT_GT(r1 + r2 + r3, 0);
    std::string image = "0011" "0006" "0018" "0002" "000E" "001E" "0000" "0006" "0000" "0001";
    image.resize(static_cast<size_t>(4 * (r1 + r2 + r3)), '0');
    DispatchPayload(CMD_R5F_1, image.substr(0, static_cast<size_t>(4 * r1)));
    DispatchPayload(CMD_R5F_2, image.substr(static_cast<size_t>(4 * r1), static_cast<size_t>(4 * r2)));
    DispatchPayload(CMD_R5F, image.substr(static_cast<size_t>(4 * (r1 + r2))));
    EXPECT_TRUE(setup->astrErrors.empty());
    EXPECT_EQ(Decoded().Left(30), "W89=17/06/24,14:30:00,2;W80=19");

    // One block short: refused, nothing decoded, the user told.
    g_pInstrument->m_strSetupString = "kept";
    DispatchPayload(CMD_R5F_1, image.substr(0, static_cast<size_t>(4 * r1)));
    DispatchPayload(CMD_R5F, image.substr(static_cast<size_t>(4 * (r1 + r2))));
    EXPECT_EQ(g_pInstrument->m_strSetupString, "kept");
    ASSERT_EQ(setup->astrErrors.size(), 1u);
}

TEST_F(SetupTest, ModuleSetupBlockRestartsWhileTheOutputsAreAskedFor)
{
    Select("IAAW00001", "1.00", TRUE);
    g_strJoinedAnswer = "old blocks";
    frame->m_bSetupReadRequest = TRUE;
    DispatchPayload(CMD_R5F_6, "0001");
    EXPECT_EQ(g_strJoinedAnswer, "\x02" "0001");
    EXPECT_EQ(frame->m_nCurrentOperation, CMD_R5F);
    frame->m_bSetupReadRequest = FALSE;
    frame->m_nCurrentOperation = -1;
    DispatchPayload(CMD_R5F_2, "0002");
    EXPECT_EQ(g_strJoinedAnswer, "\x02" "00010002");
    EXPECT_EQ(frame->m_nCurrentOperation, -1);
}

// The command panel's input/output read brings only the two output blocks:
// they reach the settings as those of a full setup read do.
TEST_F(SetupTest, ModbusInputOutputImageIsDecodedIntoTheSettings)
{
    Select("IAAY00001", "1.05", TRUE); // KDX 507
    g_pInstrument->m_strCsdo = "31";
    WriteProfileString("VELMORO", "Mode Digital 1", "stale");
    frame->m_bSetupReadRequest = TRUE;
    const int r6 = ModbusMapRequest("R5F_6", MODBUS_FRAMING_RTU).wCount;
    const int r = ModbusMapRequest("R5F", MODBUS_FRAMING_RTU).wCount;
    ASSERT_GT(r6 + r, 0);
    std::string image = "001A" "0002" "0002" "002D" "3039" "0021" "0003" "0000" "04D2" "0000";
    image.resize(static_cast<size_t>(4 * (r6 + r)), '0');
    DispatchPayload(CMD_R5F_6, image.substr(0, static_cast<size_t>(4 * r6)));
    DispatchPayload(CMD_R5F, image.substr(static_cast<size_t>(4 * r6)));
    EXPECT_TRUE(setup->astrErrors.empty());
    EXPECT_EQ(Decoded().Left(5), "WA1=1");
    EXPECT_EQ(GetProfileString("VELMORO", "Mode Digital 1", ""), "0"); // "H"
}

TEST_F(SetupTest, SetupImageOpensTheWaitingDialogs)
{
    Select("TXA000123", "2.15");
    frame->m_bTimeBandReadRequest = TRUE;
    DispatchPayload(CMD_R5F, "W80=9600,N,8");
    EXPECT_EQ(setup->nTimeBands, 1);
    EXPECT_FALSE(frame->m_bTimeBandReadRequest);

    WriteProfileString("VELMORO", "MMAvg Frecvency Range", "3");
    frame->m_pAlarmWnd = FakeDialog<CAlarmWarnDlg>();
    frame->m_abEn50160Read[1] = TRUE;
    frame->m_abEn50160Read[2] = TRUE;
    frame->m_bSetupReadRequest = TRUE;
    DispatchPayload(CMD_R5F, "W80=9600,N,8");
    EXPECT_EQ(setup->astrPages, (std::vector<CString> {"1:0:1", "2:0:0"}));
    EXPECT_EQ(setup->nInOutLists, 0);
    EXPECT_FALSE(frame->m_bSetupReadRequest);

    // Without a waiting window nothing opens.
    frame->m_abEn50160Read[0] = TRUE;
    DispatchPayload(CMD_R5F, "W80=9600,N,8");
    EXPECT_EQ(setup->astrPages.size(), 2u);
}

TEST_F(SetupTest, ModuleSetupWithBothKeepFlagsOpensNoList)
{
    Select("TXA000123", "2.15");
    frame->m_pAlarmWnd = FakeDialog<CAlarmWarnDlg>();
    frame->m_bKeepAlarmWnd = frame->m_bKeepAlarmWnd2 = TRUE;
    DispatchPayload(CMD_R5F_1_274, "WA0=01,2");
    EXPECT_EQ(Decoded(), "WA0=01,2");
    EXPECT_TRUE(setup->anListModes.empty());
    EXPECT_EQ(frame->m_pAlarmWnd, nullptr);

    frame->m_pAlarmWnd = FakeDialog<CAlarmWarnDlg>();
    frame->m_bKeepAlarmWnd2 = TRUE;
    DispatchPayload(CMD_R5F_1_274, "WA0=01,2");
    EXPECT_EQ(setup->anListModes, (std::vector<int> {1}));
}

} // namespace
} // namespace korvane::test
