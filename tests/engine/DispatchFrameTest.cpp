// The dispatcher's frame: frame and block checks, link loss, "ECAP", routing
// and the common end.
#include "DispatchTestFrame.h"
#include "state/DownloadEndNote.h"

namespace korvane::test {
namespace {

std::string WithBadCheck(const std::string& payload)
{
    std::string frame = Framed(payload);
    frame.back() = static_cast<char>(frame.back() ^ 0x5A);
    return frame;
}

TEST_F(DispatchTest, FourthBadCheckInARowDeclaresTheLinkLostOnce)
{
    Select("TXA000123", "2.15");
    g_pInstrument->m_bConnected = 1;
    g_nNextCommand = CMD_R3D;
    for (int i = 0; i < 3; ++i) {
        Dispatch(CMD_R3D, WithBadCheck("E000"));
        EXPECT_EQ(g_pInstrument->m_bConnected, 1);
        EXPECT_EQ(g_nNextCommand, CMD_R3D);
        EXPECT_FALSE(g_strAnswer.IsEmpty()); // dropped, not handled
    }
    EXPECT_EQ(frame->nLinkLostNotices, 0);
    Dispatch(CMD_R3D, WithBadCheck("E000"));
    EXPECT_EQ(g_pInstrument->m_bConnected, 0);
    EXPECT_EQ(frame->nLinkLostNotices, 1);
    EXPECT_TRUE(g_bIdentityReadChain); // link loss restarts the identification
    EXPECT_EQ(g_nBadBccCount, 3);
}

TEST_F(DispatchTest, GoodAnswerAfterTwoBadChecksResetsTheCount)
{
    Select("TXA000123", "2.15");
    Dispatch(CMD_W90, WithBadCheck("E000"));
    Dispatch(CMD_W90, WithBadCheck("E000"));
    EXPECT_EQ(g_nBadBccCount, 2);
    DispatchPayload(CMD_W90, "E000");
    EXPECT_EQ(g_nBadBccCount, 0);
    for (int i = 0; i < 3; ++i)
        Dispatch(CMD_W90, WithBadCheck("E000"));
    EXPECT_EQ(frame->nLinkLostNotices, 0);
}

TEST_F(DispatchTest, BadCheckDuringADownloadAsksAgainUncounted)
{
    Select("W1AH12345", "3.00");
    g_bMemoryDownloadActive = TRUE;
    for (int i = 0; i < 10; ++i) {
        g_nNextCommand = CMD_R5B;
        Dispatch(CMD_R5B, WithBadCheck("0123456789"));
        EXPECT_EQ(g_nNextCommand, CMD_R57_57);
    }
    g_nNextCommand = CMD_R53;
    Dispatch(CMD_R53, WithBadCheck("0123"));
    EXPECT_EQ(g_nNextCommand, CMD_R53);
    EXPECT_EQ(g_nBadBccCount, 0);
    EXPECT_EQ(frame->nLinkLostNotices, 0);
}

TEST_F(DispatchTest, BadFramesRunNoHandlerAndHandBack)
{
    const std::string stx(1, STX), etx(1, ETX);
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty payload", stx + etx + std::string(1, static_cast<char>(STX ^ ETX))},
        {"no STX", "2.15" + etx + "x"},
        {"no ETX", stx + "2.15"},
        {"only ETX before STX", etx + stx + "2.15"},
    };
    for (const Case& c : cases) {
        Select("TXA000123", "2.15");
        WriteProfileString("COM", "Release Number", "unchanged");
        g_nNextCommand = CMD_R78;
        Dispatch(CMD_R78, c.text);
        EXPECT_EQ(GetProfileString("COM", "Release Number", ""), "unchanged") << c.name;
        EXPECT_EQ(g_nNextCommand, CMD_R3D) << c.name; // KDX 8400 polling
        EXPECT_EQ(g_strAnswer, CString(c.text)) << c.name;
    }
}

TEST_F(DispatchTest, BadFrameOfAKdx9200InTheIdentityChainGoesOnWithTheReleaseRead)
{
    Select("W1AA12345", "");
    g_bIdentityReadChain = TRUE;
    Dispatch(CMD_R40, std::string(1, STX) + std::string(1, ETX) + "\x01");
    EXPECT_EQ(g_nNextCommand, CMD_R78);
    g_bIdentityReadChain = FALSE;
    Dispatch(CMD_R40, std::string(1, STX) + std::string(1, ETX) + "\x01");
    EXPECT_NE(g_nNextCommand, CMD_R78);
}

TEST_F(DispatchTest, TextInFrontOfTheFrameAndAMissingCheckByte)
{
    Select("TXA000123", "");
    // An ETX as the last character is checked against 0.
    std::string noCheck = Framed("E001");
    noCheck.pop_back();
    const char sum = static_cast<char>(STX ^ 'E' ^ '0' ^ '0' ^ '1' ^ ETX);
    ASSERT_NE(sum, 0);
    Dispatch(CMD_R78, "junk" + noCheck);
    EXPECT_EQ(g_nBadBccCount, 1);

    // Payload "E00" ^ 'Z' chosen so that the check comes out 0.
    std::string payload = "E0";
    payload += static_cast<char>(STX ^ ETX ^ 'E' ^ '0');
    Dispatch(CMD_R78, "junk" + std::string(1, STX) + payload + std::string(1, ETX));
    EXPECT_EQ(g_nBadBccCount, 0);

    WriteProfileString("COM", "Release Number", "x");
    Dispatch(CMD_R78, "\x03junk" + Framed("3.01"));
    EXPECT_EQ(GetProfileString("COM", "Release Number", ""), "3.01");
}

// The frame starts at the last STX before its ETX: stray start bytes in
// front of it are no part of its text, and two of them, which cancel out in
// the check byte, do not ride at the head of the payload.
TEST_F(DispatchTest, StrayStartBytesInFrontOfTheFrameAreNoPartOfIt)
{
    Select("TXA000123", "");
    for (const std::string before : {"\x02", "\x02\x02", "\x02\x02\x02", "\x02j\x02", "\x03\x02"}) {
        WriteProfileString("COM", "Release Number", "x");
        g_nBadBccCount = 0;
        Dispatch(CMD_R78, before + Framed("3.01"));
        EXPECT_EQ(GetProfileString("COM", "Release Number", ""), "3.01") << before.size();
        EXPECT_EQ(g_nBadBccCount, 0) << before.size();
    }
    int stx = 0;
    int etx = 0;
    struct Case {
        std::string text;
        int stx, etx;
    } cases[] = {
        {"", -1, -1},
        {"\x03x", -1, -1},
        {"\x02\x02" "ab", 1, -1},
        {"\x03\x02\x02" "ab\x03\x02" "c\x03", 2, 5},
        {"a\x02" "b\x03", 1, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindFrameSpan(CString(c.text), &stx, &etx), c.stx >= 0 && c.etx >= 0) << c.text;
        EXPECT_EQ(stx, c.stx) << c.text;
        EXPECT_EQ(etx, c.etx) << c.text;
    }
}

TEST_F(DispatchTest, EcapRunsNoHandlerAndEndsTheOperation)
{
    Select("TXA000123", "2.15");
    g_bIdentityReadChain = TRUE; // the readings handler would ask for 27
    g_nNextCommand = CMD_R3D;
    DispatchPayload(CMD_R3D, "230.1 ECAP 230.2");
    EXPECT_NE(g_nNextCommand, CMD_R78);
    EXPECT_EQ(frame->nViewUpdates, 1);
    EXPECT_FALSE(g_strAnswer.IsEmpty());
}

TEST_F(DispatchTest, NumbersWithoutAHandlerReachTheAcknowledgementHandler)
{
    Select("TXA000123", "2.15");
    for (int command : {301, -1, 23, static_cast<int>(CMD_W90)}) {
        g_nNextCommand = CMD_R40;
        DispatchPayload(command, "E000"); // a single write done: back to polling
        EXPECT_EQ(g_nNextCommand, CMD_R3D) << command;
        g_nNextCommand = CMD_R40;
        DispatchPayload(command, "E002"); // not done: the command stays next
        EXPECT_EQ(g_nNextCommand, CMD_R40) << command;
    }
    EXPECT_EQ(FindAnswerHandler(23), FindAnswerHandler(301));
    EXPECT_NE(FindAnswerHandler(CMD_R78), FindAnswerHandler(301));
}

TEST_F(DispatchTest, CommonEndRedrawsAtOneAndTwoSecondPollingOnly)
{
    Select("TXA000123", "2.15");
    struct Case {
        int periodMs;
        BOOL chain, job, download;
        int updates;
    } cases[] = {
        {1000, FALSE, FALSE, FALSE, 1},
        {2000, FALSE, FALSE, FALSE, 1},
        {5000, FALSE, FALSE, FALSE, 0},
        {1000, TRUE, FALSE, FALSE, 0},
        {1000, FALSE, TRUE, FALSE, 0},
        {1000, FALSE, FALSE, TRUE, 0},
    };
    for (const Case& c : cases) {
        frame->nViewUpdates = 0;
        frame->m_nPollPeriodMs = c.periodMs;
        g_bIdentityReadChain = c.chain;
        g_bQueuedJob = c.job;
        g_bMemoryDownloadActive = c.download;
        DispatchPayload(CMD_W90, "E002");
        EXPECT_EQ(frame->nViewUpdates, c.updates) << c.periodMs << c.chain << c.job << c.download;
        EXPECT_TRUE(g_strAnswer.IsEmpty());
    }
}

// A record read answered with an error code other than its chain's end:
// the download stops there, and what ended it names the code.
TEST_F(DispatchTest, ARecordReadRefusedWithACodeEndsTheDownloadNamingIt)
{
    for (int command : {CMD_R51, CMD_R52, CMD_R53, CMD_R57, CMD_R58, CMD_R59}) {
        Select("W1AH12345", "3.00");
        g_bMemoryDownloadActive = TRUE;
        g_downloadEnd = DownloadEndNote();
        g_nNextCommand = command;
        // The first may be the late refusal of the request before: the
        // read waits on and is asked again.
        DispatchPayload(command, "E001");
        EXPECT_TRUE(g_bAnswerOutOfStep) << command;
        EXPECT_TRUE(g_bMemoryDownloadActive) << command;
        EXPECT_TRUE(g_downloadEnd.code.IsEmpty()) << command;
        g_bAnswerOutOfStep = FALSE;
        // The same code again for the read asked again is its own.
        DispatchPayload(command, "E001");
        EXPECT_FALSE(g_bAnswerOutOfStep) << command;
        EXPECT_FALSE(g_bMemoryDownloadActive) << command;
        EXPECT_EQ(g_downloadEnd.code.str(), "E001") << command;
        // Refused, not the end of the records: no answer it could take,
        // and the end names the read and its code.
        EXPECT_TRUE(g_downloadEnd.unanswered) << command;
        EXPECT_TRUE(g_downloadEnd.refused) << command;
    }
}

// A refused record read's code that another answer follows was not its
// own: the record is taken and the download goes on.
TEST_F(DispatchTest, ARecordReadRefusedOnceThenAnsweredGoesOn)
{
    Select("W1AH12345", "3.00");
    g_bMemoryDownloadActive = TRUE;
    g_downloadEnd = DownloadEndNote();
    DispatchPayload(CMD_R58, "E002");
    EXPECT_TRUE(g_bAnswerOutOfStep);
    g_bAnswerOutOfStep = FALSE;
    DispatchPayload(CMD_R58, "0000110000000000");
    EXPECT_FALSE(g_bAnswerOutOfStep);
    // A later refusal of the same code is set aside again, not taken as the second.
    DispatchPayload(CMD_R58, "E002");
    EXPECT_TRUE(g_bAnswerOutOfStep);
    EXPECT_TRUE(g_downloadEnd.code.IsEmpty());
}

// An error code is no value of a read: nothing of it is stored, and the read
// waits on for its own answer (a refusal that came late lands in the next
// read, and nothing tells whose it is). Where the read's handler gives the
// code a meaning, the handler has it.
struct RefusedReadCase {
    int command;
    const char* code;
    bool setAside;
    const char* section; // a key the handler writes, which must stay as it was
    const char* key;
};
const RefusedReadCase kRefusedReads[] = {
    // No meaning: set aside.
    {CMD_R7F_004, "E002", true, "VELMORO", "Type"},
    {CMD_R7F_004, "E001", true, "VELMORO", "Type"},
    {CMD_R7F_001, "E002", true, "VELMORO", "Ram"},
    {CMD_R7F_002_149, "E002", true, nullptr, nullptr},
    {CMD_R7F_002, "E003", true, nullptr, nullptr},
    {CMD_R5F, "E002", true, "PROGR INSTR", "Baud"},
    {CMD_R5F_1_274, "E002", true, nullptr, nullptr},
    {CMD_RAB, "E002", true, "PROGR INSTR", "Monodirectional"},
    {CMD_RAC, "E002", true, "PROGR INSTR", "Nr. counters"},
    {CMD_R70_88, "E002", true, nullptr, nullptr},
    {CMD_R71_89, "E001", true, nullptr, nullptr},
    {CMD_R83, "E002", true, nullptr, nullptr},
    {CMD_R80, "E002", true, "PROGR INSTR", "Baud"},
    {CMD_R84, "E002", true, nullptr, nullptr},
    {CMD_R90, "E002", true, nullptr, nullptr},
    {CMD_RA0, "E002", true, nullptr, nullptr},
    {CMD_R7F, "E002", true, nullptr, nullptr},
    {CMD_R94, "E002", true, nullptr, nullptr},
    {CMD_R3D, "E002", true, nullptr, nullptr},
    {CMD_R40, "E002", true, nullptr, nullptr},
    {CMD_R00, "E002", true, nullptr, nullptr},
    {CMD_RD1_1, "E002", true, "Period 1", "Hour 1"},
    {CMD_RD1_B, "E002", true, nullptr, nullptr},
    {CMD_RD9, "E002", true, nullptr, nullptr},
    {CMD_R80_7, "E002", true, nullptr, nullptr},
    {CMD_R80_0, "E002", true, nullptr, nullptr},
    {CMD_R78, "E002", true, "COM", "Release Number"},
    {CMD_R80_153, "E001", true, nullptr, nullptr},
    {CMD_R81, "E002", true, nullptr, nullptr},
    // The handler's own meaning.
    {CMD_R78, "E001", false, nullptr, nullptr},      // no release to report
    {CMD_R81, "E001", false, nullptr, nullptr},      // no setup for the file
    {CMD_R80_153, "E004", false, nullptr, nullptr},  // no memory directory
    {CMD_R80_4, "E101", false, nullptr, nullptr},    // the area holds no record of the kind
    {CMD_R80_2, "E002", false, nullptr, nullptr},    // a block refused
    {CMD_R80_5, "E003", false, nullptr, nullptr},    // the area's end
    {CMD_R63_55, "E002", false, nullptr, nullptr},   // a keep-alive: its content does not matter
    {CMD_W90, "E002", false, nullptr, nullptr},      // a write refused
    {CMD_RUC, "E001", false, nullptr, nullptr},      // a read answered like a write
    {CMD_R51, "E004", false, nullptr, nullptr},      // the download chain's end
    {CMD_R53, "E006", false, nullptr, nullptr},
    {CMD_R57, "E007", false, nullptr, nullptr},
    {CMD_R59, "E005", false, nullptr, nullptr},
};

TEST_F(DispatchTest, AnErrorCodeIsNoValueOfARead)
{
    for (const RefusedReadCase& c : kRefusedReads) {
        SCOPED_TRACE(std::string(frame->m_astrCommandText[c.command].str()) + " " + c.code);
        Select("TXA000123", "2.15");
        g_bAnswerOutOfStep = FALSE;
        g_bIdentityReadChain = FALSE;
        g_nNextCommand = c.command;
        if (c.section)
            WriteProfileString(c.section, c.key, "as it was");
        DispatchPayload(c.command, c.code);
        EXPECT_EQ(static_cast<bool>(g_bAnswerOutOfStep), c.setAside);
        if (c.section)
            EXPECT_EQ(GetProfileString(c.section, c.key, ""), "as it was");
        if (c.setAside) {
            EXPECT_NE(g_pInstrument->m_strTypeName, c.code);
            EXPECT_EQ(g_nNextCommand, c.command); // nothing moved on
        }
    }
}

} // namespace
} // namespace korvane::test
