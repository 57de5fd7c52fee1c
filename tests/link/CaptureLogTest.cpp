/*
 * Drives the functions that write the link's capture log and checks the text that lands in the
 * file. The fixture pins the clock and builds a link frame; a test then sets the capture flags,
 * logs requests, answers, dropped frames or actions, and reads the file back. Flags, serial number
 * and file are shared state, so they are set before the logging calls that depend on them.
 */
#include <regex>
#include <string>

#include "LinkTestFrame.h"
#include "state/EngineCommand.h"
#include "instrument/FileUtils.h"
#include "state/Instrument.h"
#include "link/Frame.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

namespace korvane::test {
namespace {

class CaptureLogTest : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        // The time stamps expected below read {10:15:02} because of this value.
        s_now = CTime(2024, 3, 5, 10, 15, 2);
        frame = std::make_unique<LinkTestFrame>();
    }
    void TearDown() override
    {
        // Built after the base set-up, so released before the base tear-down.
        frame.reset();
        LinkTest::TearDown();
    }
    std::unique_ptr<LinkTestFrame> frame;
};

TEST_F(CaptureLogTest, PollingExchangeWithAnEmptySerialNumber)
{
    g_bCaptureOn = g_bCaptureAll = TRUE;
    BuildRequestFrame(CMD_R63_55);
    // The literal is split after \x02 because a hex escape swallows the hex digits behind it, here
    // E000. The check byte is the XOR from STX to ETX: 02^45^30^30^30^03 = 74h. The request's 56h
    // is 02^52^36^33^03, so the S shown on its line is not counted.
    FormatAnswerForCapture("\x02" "E000\x03\x74");
    EXPECT_EQ(CaptureFile(), "{10:15:02}<STX>SR63<ETX><BCC=56h>\r\n"
                             "{10:15:02}<STX>E000<ETX><BCC=74h>\r\n\r\n");
}

TEST_F(CaptureLogTest, CheckBytesAreUpperCaseHexWithoutLeadingZeros)
{
    g_bCaptureOn = g_bCaptureAll = TRUE;
    g_pInstrument->m_strSerialNumber = "TXA000123";
    LogRequestFrame("R40", 0x05);
    // The check byte is logged as it came: the XOR of this frame would be 02h, yet 9Ah is written.
    FormatAnswerForCapture("\x02" "12\x03\x9A");
    FormatAnswerForCapture("\x02" "12\x03"); // ETX ends the answer: check byte 0
    FormatAnswerForCapture("\x02" "12");     // no ETX: no line
    EXPECT_EQ(CaptureFile(), "{10:15:02}<STX>STXA000123R40<ETX><BCC=5h>\r\n"
                             "{10:15:02}<STX>12<ETX><BCC=9Ah>\r\n\r\n"
                             "{10:15:02}<STX>12<ETX><BCC=0h>\r\n\r\n");
}

// A line shows the frame as the scanner found it: from the last STX before
// its ETX, whatever stray bytes (start bytes, an ETX of their own) came
// before it; the answer line and the "dropped" line alike.
TEST_F(CaptureLogTest, AFrameLineStartsAtTheLastStxBeforeItsEtx)
{
    g_bCaptureOn = g_bCaptureAll = TRUE;
    FormatAnswerForCapture("\x03\x02\x02" "E000\x03\x74");
    LogDroppedFrame("R78", "\x02\x02" "E000\x03\x74");
    LogDroppedFrame("R78", "\x03x\x02" "E000\x03\x74");
    EXPECT_EQ(CaptureFile(), "{10:15:02}<STX>E000<ETX><BCC=74h>\r\n\r\n"
                             "{10:15:02}Dropped, not the answer to R78: <STX>E000<ETX><BCC=74h>\r\n\r\n"
                             "{10:15:02}Dropped, not the answer to R78: <STX>E000<ETX><BCC=74h>\r\n\r\n");
}

TEST_F(CaptureLogTest, FrameLinesNeedCaptureAndEitherCaptureAllOrAJob)
{
    struct Case {
        BOOL on, all, job, sequence;
        bool written;
    } cases[] = {
        {FALSE, TRUE, TRUE, TRUE, false},
        {TRUE, FALSE, FALSE, FALSE, false},
        {TRUE, TRUE, FALSE, FALSE, true},
        {TRUE, FALSE, TRUE, FALSE, true},
        {TRUE, FALSE, FALSE, TRUE, true},
    };
    for (const Case& c : cases) {
        // Emptied each round, or a line from an earlier case would pass for this one's.
        WriteFileBytes(GetCaptureFilePath().str(), "");
        g_bCaptureOn = c.on;
        g_bCaptureAll = c.all;
        g_bQueuedJob = c.job;
        frame->m_bPendingActive = c.sequence;
        LogRequestFrame("R40", 1);
        FormatAnswerForCapture("\x02" "x\x03\x7B");
        EXPECT_EQ(!CaptureFile().empty(), c.written) << c.on << c.all << c.job << c.sequence;
    }
}

TEST_F(CaptureLogTest, EveryLineFeedIsStoredAsCrLfAndOtherBytesAsTheyAre)
{
    g_bCaptureOn = TRUE;
    // The length is given because the text holds a NUL. 7 bytes become 19: 10 of stamp, the 7, and
    // a CR for each of the two line feeds.
    AppendCaptureLog(std::string("a\r\x02\x00\nb\n", 7));
    EXPECT_EQ(CaptureFile(), std::string("{10:15:02}a\r\x02\x00\r\nb\r\n", 19));
}

TEST_F(CaptureLogTest, NothingIsWrittenWithCaptureOff)
{
    WriteFileBytes(GetCaptureFilePath().str(), "kept");
    AppendCaptureLog("x\n");
    LogRequestFrame("R40", 1);
    LogAction("Connect", "Here");
    EXPECT_EQ(CaptureFile(), "kept");
}

TEST_F(CaptureLogTest, StartEmptiesAnExistingFileAndCreatesNone)
{
    const std::string path = GetCaptureFilePath().str();
    ResetCaptureFile();
    EXPECT_FALSE(FileExists(path.c_str()));
    WriteFileBytes(path, "old records");
    ResetCaptureFile();
    EXPECT_TRUE(FileExists(path.c_str()));
    EXPECT_EQ(CaptureFile(), "");
}

TEST_F(CaptureLogTest, ActionLinesHaveNoTimeStamp)
{
    g_bCaptureOn = TRUE;
    LogAction("Connect", "Serial Line Parameters");
    EXPECT_EQ(CaptureFile().find("{"), std::string::npos);
    // Without this, an empty file would pass the check above.
    EXPECT_NE(CaptureFile().find("Connect"), std::string::npos);
}

} // namespace
} // namespace korvane::test
