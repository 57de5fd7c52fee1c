// Setup reads: single registers, the general setup image and the module
// setup, and the dialogs that wait for them.
#include "DispatchTestFrame.h"
#include "link/LinkGlobals.h"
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

// The Modbus setup image of every family, block by block in the order the
// read sequence asks for it, with each block's register count from the
// family's request table. A block refused late converts to nothing and the
// read sequence goes on with the next one: the image is then incomplete and
// nothing of it is stored, however the rest of the chain came.
struct ImageBlock {
    int command;
    int registers;
};
struct ImageChainCase {
    const char* label;
    const char* serial;
    const char* release;
    bool inputOutputOnly;
    std::vector<ImageBlock> blocks; // the last one is "R5F"
    const char* firstItem;          // of the converted setup text
};

const std::vector<ImageChainCase>& ImageChainCases()
{
    static const std::vector<ImageChainCase> cases = {
        {"KDX 505", "IAAW00001", "1.00", false,
            {{CMD_R5F_1, 3}, {CMD_R5F_2, 2}, {CMD_R5F_3, 1}, {CMD_R5F_4, 1}, {CMD_R5F_5, 1}, {CMD_R5F_6, 5},
                {CMD_R5F, 5}},
            "W80="},
        {"KDX 507", "IAAY00001", "1.05", false,
            {{CMD_R5F_1, 3}, {CMD_R5F_2, 2}, {CMD_R5F_3, 1}, {CMD_R5F_4, 1}, {CMD_R5F_5, 2}, {CMD_R5F_8, 1},
                {CMD_R5F_6, 5}, {CMD_R5F, 5}},
            "W80="},
        {"IZ", "IAAZ00001", "1.00", false,
            {{CMD_R5F_1, 3}, {CMD_R5F_2, 1}, {CMD_R5F_3, 1}, {CMD_R5F_4, 1}, {CMD_R5F_6, 5}, {CMD_R5F, 5}}, "W80="},
        {"KDX 520", "PAAI00001", "1.00", false,
            {{CMD_R5F_1, 10}, {CMD_R5F_2, 2}, {CMD_R5F_3, 2}, {CMD_R5F_4, 1}, {CMD_R5F, 1}}, "W89="},
        {"KDX 526", "RAAI00001", "2.10", false,
            {{CMD_R5F_1, 10}, {CMD_R5F_2, 2}, {CMD_R5F_3, 2}, {CMD_R5F_4, 1}, {CMD_R5F_5, 2}, {CMD_R5F, 1}}, "W89="},
        {"KDX 7300", "ZAAH00001", "2.00", false, {{CMD_R5F_1, 10}, {CMD_R5F_2, 8}, {CMD_R5F, 6}}, "W89="},
        {"KDX 505 outputs", "IAAW00001", "1.00", true, {{CMD_R5F_6, 5}, {CMD_R5F, 5}}, "WA"},
    };
    return cases;
}

class SetupImageChainTest : public SetupTest {
protected:
    void Start(const ImageChainCase& c)
    {
        Select(c.serial, c.release, TRUE);
        g_pInstrument->m_strCsdo = "31";
        frame->m_bSetupReadRequest = c.inputOutputOnly;
        ++g_nReadSequenceSerial;
        g_pInstrument->m_strSetupString = "kept";
        setup->astrErrors.clear();
    }
    // A block's registers: a 9600 baud code first, then counting up.
    static std::string Registers(const ImageBlock& block, int salt = 0)
    {
        std::string text;
        for (int i = 0; i < block.registers; ++i)
            text += FormatC("%04X", block.command == CMD_R5F_1 && i == 0 ? 5 : 16 * salt + i + 1).str();
        return text;
    }
    void Answer(const ImageBlock& block, int salt = 0) { DispatchPayload(block.command, Registers(block, salt)); }
    static int Total(const ImageChainCase& c)
    {
        int total = 0;
        for (const ImageBlock& b : c.blocks)
            total += b.registers;
        return total;
    }
    std::string Told() const { return setup->astrErrors.empty() ? "" : setup->astrErrors.back().str(); }
    static std::string Incomplete(int got, int of)
    {
        return FormatC("The setup read from the instrument is incomplete (%d of %d registers); it was not stored.", got,
            of)
            .str();
    }
};

TEST_F(SetupImageChainTest, EveryBlockOnceIsConvertedAndStored)
{
    for (const ImageChainCase& c : ImageChainCases()) {
        Start(c);
        for (const ImageBlock& b : c.blocks)
            Answer(b);
        EXPECT_TRUE(setup->astrErrors.empty()) << c.label << ": " << Told();
        EXPECT_EQ(Decoded().Left(CString(c.firstItem).GetLength()), c.firstItem) << c.label;
    }
}

TEST_F(SetupImageChainTest, ABlockRefusedLeavesTheImageUnstoredAndCountsWhatCame)
{
    for (const ImageChainCase& c : ImageChainCases()) {
        for (size_t lost = 0; lost + 1 < c.blocks.size(); ++lost) {
            Start(c);
            // What an earlier chain left in the joined text never fills the gap.
            g_strJoinedAnswer = CString("\x02") + CString(std::string(4 * 200, '0'));
            for (size_t i = 0; i < c.blocks.size(); ++i)
                if (i != lost)
                    Answer(c.blocks[i]);
            EXPECT_EQ(g_pInstrument->m_strSetupString, "kept") << c.label << ", block " << lost << " lost";
            EXPECT_EQ(Told(), Incomplete(Total(c) - c.blocks[lost].registers, Total(c)))
                << c.label << ", block " << lost << " lost";
        }
    }
}

TEST_F(SetupImageChainTest, ABlockAnsweredTwiceDifferentlyIsNoImage)
{
    for (const ImageChainCase& c : ImageChainCases()) {
        // The first block starts the image afresh (below); any other one
        // twice, differently, cannot tell which answer is the instrument's.
        for (size_t twice = 1; twice + 1 < c.blocks.size(); ++twice) {
            Start(c);
            for (size_t i = 0; i < c.blocks.size(); ++i) {
                Answer(c.blocks[i]);
                if (i == twice)
                    Answer(c.blocks[i], 7);
            }
            EXPECT_EQ(g_pInstrument->m_strSetupString, "kept") << c.label << ", block " << twice << " twice";
            EXPECT_EQ(Told(), Incomplete(Total(c) - c.blocks[twice].registers, Total(c)))
                << c.label << ", block " << twice << " twice";
        }
        // The same answer twice is the same registers; the first block
        // again starts the image again.
        Start(c);
        if (c.blocks.size() > 2)
            Answer(c.blocks[1], 7); // before the first block: not of this image
        Answer(c.blocks[0], 7);
        for (const ImageBlock& b : c.blocks) {
            Answer(b);
            if (b.command != CMD_R5F)
                Answer(b);
        }
        EXPECT_TRUE(setup->astrErrors.empty()) << c.label << ": " << Told();
        EXPECT_EQ(Decoded().Left(CString(c.firstItem).GetLength()), c.firstItem) << c.label;
    }
}

// The first block of a read sequence cut short (a job, a lost link) is no
// part of the next sequence's image when that one's first block is refused.
TEST_F(SetupImageChainTest, BlocksOfAnEarlierReadSequenceAreNeverJoined)
{
    for (const ImageChainCase& c : ImageChainCases()) {
        Start(c);
        for (size_t i = 0; i + 1 < c.blocks.size(); ++i)
            Answer(c.blocks[i]);
        Start(c); // the sequence was cut; a new one begins, its first block refused
        for (size_t i = 1; i < c.blocks.size(); ++i)
            Answer(c.blocks[i]);
        EXPECT_EQ(g_pInstrument->m_strSetupString, "kept") << c.label;
        EXPECT_EQ(Told(), Incomplete(Total(c) - c.blocks[0].registers, Total(c))) << c.label;
    }
}

// The last block refused converts to nothing and the read sequence ends:
// the next answer outside the image says what came. While the sequence
// goes on, or when a job cut it (its end reads the setup again), nothing is
// said.
TEST_F(SetupImageChainTest, ALastBlockRefusedIsToldWhenTheSequenceEnds)
{
    for (const ImageChainCase& c : ImageChainCases()) {
        Start(c);
        frame->m_bPendingActive = TRUE;
        for (size_t i = 0; i + 1 < c.blocks.size(); ++i)
            Answer(c.blocks[i]);
        DispatchPayload(CMD_W80, "E000"); // an answer in between
        EXPECT_TRUE(setup->astrErrors.empty()) << c.label << ": " << Told();
        frame->m_bPendingActive = FALSE;
        DispatchPayload(CMD_W80, "E000");
        EXPECT_EQ(g_pInstrument->m_strSetupString, "kept") << c.label;
        EXPECT_EQ(Told(), Incomplete(Total(c) - c.blocks.back().registers, Total(c))) << c.label;
        setup->astrErrors.clear();
        DispatchPayload(CMD_W80, "E000");
        EXPECT_TRUE(setup->astrErrors.empty()) << c.label << ": told twice";

        Start(c);
        for (size_t i = 0; i + 1 < c.blocks.size(); ++i)
            Answer(c.blocks[i]);
        g_bQueuedJob = TRUE;
        DispatchPayload(CMD_W80, "E000");
        g_bQueuedJob = FALSE;
        EXPECT_TRUE(setup->astrErrors.empty()) << c.label << ": " << Told();
        DispatchPayload(CMD_W80, "E000");
        EXPECT_TRUE(setup->astrErrors.empty()) << c.label << ": " << Told();
    }
}

// Every register lands in its place: the example words of the two-section
// family, read as its chain's blocks.
TEST_F(SetupImageChainTest, TheBlocksJoinInTheChainsOrder)
{
    Select("PAAI00001", "1.00", TRUE); // KDX 520: 10, 2, 2, 1 and 1 registers
    ++g_nReadSequenceSerial;
    DispatchPayload(CMD_R5F_1, "0011" "0006" "0018" "0002" "000E" "001E" "0000" "0006" "0000" "0001");
    DispatchPayload(CMD_R5F_2, "0064" "0000");
    DispatchPayload(CMD_R5F_3, "0001" "01F4");
    DispatchPayload(CMD_R5F_4, "0001");
    DispatchPayload(CMD_R5F, "0000");
    EXPECT_TRUE(setup->astrErrors.empty()) << Told();
    EXPECT_EQ(Decoded(), "W89=17/06/24,14:30:00,2;W80=19200,N,8;W90=0100;WDB=01;W92=0001.500;WDA=1;W98=00");
}

// A block of another length (another release's table) is not this image's.
TEST_F(SetupImageChainTest, ABlockOfAnotherLengthIsNoImage)
{
    for (const ImageChainCase& c : ImageChainCases()) {
        Start(c);
        for (size_t i = 0; i < c.blocks.size(); ++i)
            DispatchPayload(c.blocks[i].command, Registers(c.blocks[i]) + (i == 0 ? "0001" : ""));
        EXPECT_EQ(g_pInstrument->m_strSetupString, "kept") << c.label;
        EXPECT_EQ(Told(), Incomplete(Total(c) - c.blocks[0].registers, Total(c))) << c.label;
    }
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
