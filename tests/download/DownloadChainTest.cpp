// The memory download chain fed answer by answer: the requests it makes,
// the raw files it writes, its progress, its questions and its end.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "ChainTestFrame.h"
#include "download/DownloadChain.h"

namespace korvane::test {
namespace {

constexpr const char* kUnnumbered = "TXA000123"; // KDX 8400
constexpr const char* kNumbered = "WXXH12345";   // KDX 9300
constexpr const char* kArea = "PXXI12345";       // KDX 520

TEST_F(ChainTest, ThreeFilesGoOneAfterAnotherIntoTheirRawFiles)
{
    Connect(kUnnumbered);
    frame->m_pFlashMemoryDlg = FakeWindow<CFlashMemoryDlg>();
    frame->StartMemoryDownload(",11,12,13", ",1,1,1", ",MMX,HAR,PER");
    EXPECT_TRUE(g_bMemoryDownloadActive);
    frame->EndOperation(); // the answer awaited when the download began
    std::vector<std::string> wire;
    for (int file = 11; file <= 13; ++file) {
        const std::string id = std::to_string(file);
        wire.push_back(Next());
        Answer("SETUP" + id);
        wire.push_back(Next());
        Answer(Block(12));
        wire.push_back(Next());
        Answer(Block(20, 'C'));
        wire.push_back(Next());
        Answer("E003");
    }
    const std::vector<std::string> expected = {"R81_11", "R84.001_11", "R84.002_11", "R84.002_11",
                                               "R81_12", "R84.001_12", "R84.002_12", "R84.002_12",
                                               "R81_13", "R84.001_13", "R84.002_13", "R84.002_13"};
    EXPECT_EQ(wire, expected);
    for (int item = 1; item <= 3; ++item)
        EXPECT_EQ(RawFile(item), "SETUP" + std::to_string(10 + item) + "\r\n" + Block(12) + "\r\n" + Block(20, 'C') +
                                     "\r\n")
            << item;
    ASSERT_EQ(ConvertedRawFiles().size(), 3u);
    EXPECT_EQ(ConvertedRawFiles()[2], (m_dir + "/DLoad3.dat").c_str());
    // One window, its second line per file.
    ASSERT_EQ(frame->opened.size(), 1u);
    EXPECT_EQ(frame->opened[0].first, CMainFrameState::PARENT_FILE_LIST);
    const std::vector<std::string> lines = {"Loading Minmax", "Loading Harmonic", "Loading Periodic"};
    EXPECT_EQ(frame->lines, lines);
    // The end: window closed, polling again. The conversions were cancelled:
    // nothing was saved, so nothing is offered for erasing.
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_EQ(frame->progressClosed, 1);
    EXPECT_EQ(frame->eraseOffers, 0);
    EXPECT_TRUE(frame->questions.empty());
}

TEST_F(ChainTest, VoltageDropAndEventFilesStartWithTheirFirstBlock)
{
    Connect(kUnnumbered);
    frame->StartMemoryDownload(",21,22", ",1,1", ",VDR,EVL");
    frame->EndOperation();
    EXPECT_EQ(Next(), "R84.001_21");
    Answer(Block(12));
    Answer("E003");
    EXPECT_EQ(Next(), "R84.001_22");
    EXPECT_EQ(RawFile(1), Block(12) + "\r\n");
    EXPECT_EQ(frame->lines[0], "Loading VDROP");
}

TEST_F(ChainTest, AnEmptyListLeavesTheEnginePolling)
{
    Connect(kUnnumbered);
    frame->StartMemoryDownload("", "", "");
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_TRUE(frame->opened.empty());
}

TEST_F(ChainTest, DamagedBlocksAreAskedForAgainThenTheUserDecides)
{
    Connect(kUnnumbered);
    frame->StartMemoryDownload(",7,8", ",1,1", ",MMX,MMX");
    frame->EndOperation();
    Answer("SETUP");
    ASSERT_EQ(Next(), "R84.001_7");
    Answer("0011" + Data(12)); // length field one too many
    EXPECT_EQ(Next(), "R84.001_7");
    EXPECT_TRUE(frame->questions.empty());
    Answer(Block(12));
    EXPECT_EQ(RawFile(1), "SETUP\r\n" + Block(12) + "\r\n");
    ASSERT_EQ(Next(), "R84.002_7");
    Answer(Block(12) + "x"); // a character that is no value character
    EXPECT_EQ(Next(), "R84.003_7");
    frame->answers = {true};
    Answer("0011" + Data(12));
    ASSERT_EQ(frame->questions, std::vector<std::string>{"Damaged twice"});
    EXPECT_TRUE(frame->pausedDuringQuestion[0]);
    EXPECT_FALSE(frame->m_bLinkPaused);
    EXPECT_EQ(Next(), "R84.003_7");
    EXPECT_EQ(frame->m_nDownloadRetry, 0);

    // Two more damaged answers; Cancel goes on with the next file and leaves
    // this one unconverted.
    Answer("ZZ");
    frame->answers = {false};
    Answer("ZZ");
    EXPECT_EQ(frame->questions.size(), 2u);
    EXPECT_EQ(Next(), "R81_8");
    EXPECT_TRUE(ConvertedRawFiles().empty());
    EXPECT_EQ(RawFile(1), "SETUP\r\n" + Block(12) + "\r\n");
}

// The end answered to a resend before any block came: nothing of the item
// is converted (a raw file of an earlier download least of all), no table
// is made, and the user is told the instrument has none.
TEST_F(ChainTest, AnItemThatNeverGotABlockMakesNoTable)
{
    SetLangString(63985, "No @ records.");
    SetLangString(63981, "No table.");
    Connect(kUnnumbered);
    WriteFileBytes(m_dir + "/DLoad1.dat", "SETUP\r\n" + Block(12) + "\r\n"); // an earlier download's
    frame->StartMemoryDownload(",7", ",1", ",MMX");
    frame->EndOperation();
    Answer("SETUP");
    Answer("0011" + Data(12));
    frame->answers = {true};
    Answer("0011" + Data(12));
    ASSERT_EQ(Next(), "R84.003_7");
    Answer("E003");
    EXPECT_TRUE(ConvertedRawFiles().empty());
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/DLoad1.dat"));
    EXPECT_EQ(frame->messages, std::vector<std::string>{"No Minmax records.\nNo table."});
    EXPECT_TRUE(frame->pausedDuringMessage.at(0));
    EXPECT_FALSE(g_bMemoryDownloadActive);
}

TEST_F(ChainTest, NumberedBlocksAreStoredWithoutTheirNumberAndAskedForInOrder)
{
    Connect(kNumbered);
    frame->StartMemoryDownload(",5", ",1", ",MMX");
    frame->EndOperation();
    EXPECT_EQ(Next(), "R81_5");
    Answer("S");
    const std::string data = Data(12);
    Answer("0014" + data + "0001");
    EXPECT_EQ(RawFile(1), "S\r\n0010" + data + "\r\n");
    EXPECT_EQ(frame->m_nBlockFormat, 2);
    EXPECT_EQ(Next(), "R84.002_5_0002");
    Answer("0014" + data + "0003"); // block 3 where 2 was asked for
    EXPECT_EQ(Next(), "R84.002_5_0002");
    EXPECT_EQ(RawFile(1), "S\r\n0010" + data + "\r\n");
    Answer("0014" + Data(12, 'B') + "0002");
    EXPECT_EQ(Next(), "R84.002_5_0003");
    EXPECT_EQ(RawFile(1), "S\r\n0010" + data + "\r\n0010" + Data(12, 'B') + "\r\n");
    // A wrong number twice in a row brings the question, not an endless loop.
    frame->answers = {true};
    Answer("0014" + data + "0009");
    Answer("0014" + data + "0009");
    EXPECT_EQ(frame->questions.size(), 1u);
    EXPECT_EQ(Next(), "R84.003_5");
    // Block numbers past four digits go out whole.
    frame->m_nBlockFormat = 10000;
    EXPECT_EQ(RequestText(CMD_R84_002), "R84.002_5_10000");
}

TEST_F(ChainTest, RejectionsOfANumberedInstrumentEndTheItemWithItsMessage)
{
    struct Case {
        const char* answer;
        const char* message;
    };
    for (const Case& c : {Case {"E002", "Refused Minmax data"}, Case {"E001", "No Minmax data"},
                          Case {"", "No Minmax data"}}) {
        SCOPED_TRACE(c.answer);
        SetUp();
        Connect(kNumbered);
        frame->StartMemoryDownload(",5,6", ",1,1", ",MMX,MMX");
        frame->EndOperation();
        Answer("S");
        Answer("0014" + Data(12) + "0001");
        Answer(c.answer);
        EXPECT_EQ(frame->messages, std::vector<std::string>{c.message});
        EXPECT_TRUE(frame->pausedDuringMessage[0]);
        EXPECT_EQ(Next(), "R81_6"); // the next file, no repeated request
        EXPECT_TRUE(ConvertedRawFiles().empty());
        TearDown();
    }
}

TEST_F(ChainTest, MemoryAreaBlocksAreCheckedForLossAndNotOfferedForErasingUnsaved)
{
    Connect(kArea);
    frame->m_pCommandPanel = FakeWindow<CCommandPanel>();
    frame->StartMemoryDownload(",01", ",\x01", ",Wfc");
    frame->EndOperation();
    EXPECT_EQ(Next(), "R80.7");
    Answer("0000000000" "0100"); // the sample area's size from index 10
    EXPECT_EQ(frame->m_nDownloadTotal, 512);
    EXPECT_EQ(Next(), "R80.8");
    Answer("0001" "0002" "AAAA");
    EXPECT_EQ(Next(), "R80.9");
    Answer("0002" "0002" "BBBB");
    Answer("0002" "0002" "BBBB"); // repeated: no answer to this request
    EXPECT_TRUE(g_bAnswerOutOfStep);
    g_bAnswerOutOfStep = FALSE;
    Answer("FFFF" "0002" "CCCC"); // exempt from the order
    Answer("0003" "0002" "DDDD");
    EXPECT_EQ(Next(), "R80.9");
    EXPECT_EQ(RawFile(1), "00010002AAAA\r\n00020002BBBB\r\nFFFF0002CCCC\r\n00030002DDDD\r\n");
    EXPECT_EQ(frame->m_nDownloadBlock, 4 * 8);
    ASSERT_EQ(frame->opened.size(), 1u);
    EXPECT_EQ(frame->opened[0].first, CMainFrameState::PARENT_COMMAND_PANEL);
    EXPECT_EQ(frame->lines[0], "Sample area");

    // The table's save dialog is cancelled: the records are in no table.
    frame->answers = {true};
    Answer("E003");
    EXPECT_EQ(ConvertedRawFiles().size(), 1u);
    EXPECT_TRUE(frame->questions.empty());
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_FALSE(g_bQueuedJob);
    EXPECT_EQ(frame->opened.size(), 1u);
}

// A block is taken only with the number that comes next: one taken before
// (echoed or repeated by the line, however far back) is refused as no answer
// to this request, and the wait for the right one goes on; a gap is a lost
// block. Numbered file blocks alike: an earlier number is refused.
TEST_F(ChainTest, ABlockIsTakenOnlyWithTheNumberThatComesNext)
{
    struct Case {
        const char* name;
        std::vector<const char*> numbers; // of the blocks received, in turn
        std::vector<const char*> written;
        bool lost;
    } cases[] = {
        {"in order", {"0001", "0002", "0003"}, {"0001", "0002", "0003"}, false},
        {"one repeated", {"0001", "0002", "0002", "0003"}, {"0001", "0002", "0003"}, false},
        {"echoes of earlier blocks", {"0001", "0002", "0003", "0004", "0005", "0006", "0002", "0003", "0004", "0007"},
         {"0001", "0002", "0003", "0004", "0005", "0006", "0007"}, false},
        {"the first one again", {"0001", "0002", "0001", "0003"}, {"0001", "0002", "0003"}, false},
        {"FFFF between", {"0001", "FFFF", "0002"}, {"0001", "FFFF", "0002"}, false},
        {"a gap", {"0001", "0003"}, {"0001"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Connect(kArea);
        frame->StartMemoryDownload(",01", ",\x01", ",Wfc");
        frame->EndOperation();
        Answer("0000000000" "0100");
        frame->answers = {false, false};
        std::string expected;
        size_t refused = 0;
        for (const char* number : c.numbers) {
            const std::string block = std::string(number) + "0002" + "AAAA";
            g_bAnswerOutOfStep = FALSE;
            Answer(block);
            if (g_bAnswerOutOfStep)
                ++refused;
        }
        g_bAnswerOutOfStep = FALSE;
        for (const char* number : c.written)
            expected += std::string(number) + "0002AAAA\r\n";
        EXPECT_EQ(RawFile(1), expected);
        EXPECT_EQ(refused, c.numbers.size() - c.written.size() - (c.lost ? 1 : 0));
        EXPECT_EQ(frame->questions.size(), c.lost ? 1u : 0u);
        EXPECT_EQ(g_bMemoryDownloadActive, !c.lost);
        TearDown();
    }

    // Numbered file blocks: the echo of a block taken is refused, uncounted.
    SetUp();
    Connect(kNumbered);
    frame->StartMemoryDownload(",5", ",1", ",MMX");
    frame->EndOperation();
    Answer("S");
    const std::string data = Data(12);
    Answer("0014" + data + "0001");
    Answer("0014" + Data(12, 'B') + "0002");
    for (const char* echo : {"0001", "0002"}) {
        g_bAnswerOutOfStep = FALSE;
        Answer("0014" + data + echo);
        EXPECT_TRUE(g_bAnswerOutOfStep) << echo;
    }
    g_bAnswerOutOfStep = FALSE;
    EXPECT_EQ(frame->m_nDownloadRetry, 0);
    EXPECT_EQ(frame->m_nBlockFormat, 3);
    EXPECT_EQ(RawFile(1), "S\r\n0010" + data + "\r\n0010" + Data(12, 'B') + "\r\n");
    TearDown();
}

// The erase offer itself, after an area whose records all reached a table.
TEST_F(ChainTest, AnAreaSavedWholeIsOfferedForErasing)
{
    Connect(kArea);
    frame->m_pCommandPanel = FakeWindow<CCommandPanel>();
    frame->StartMemoryDownload(",01", ",\x01", ",Wfc");
    frame->answers = {true};
    frame->DownloadNextMemoryItem(DOWNLOAD_DONE);
    EXPECT_EQ(frame->questions, std::vector<std::string>{"Erase?"});
    EXPECT_FALSE(frame->pausedDuringQuestion[0]);
    EXPECT_EQ(frame->questionParents[0], CMainFrameState::PARENT_COMMAND_PANEL);
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_TRUE(g_bQueuedJob);
    EXPECT_EQ(g_anCommandQueue[0], CMD_W96);
    EXPECT_EQ(g_anCommandQueue[1], 0);
    EXPECT_EQ(RequestText(CMD_W96), "W96=3");
    EXPECT_TRUE(g_bSendNextQueued);
    ASSERT_EQ(frame->opened.size(), 2u);
    EXPECT_EQ(frame->opened[1], std::make_pair(int(CMainFrameState::PARENT_MAIN_FRAME), std::string("Erasing")));
}

// An area that holds nothing of its kind answers its first block with
// "no data": the user is told, no table is made, nothing is offered for
// erasing.
TEST_F(ChainTest, AnEmptyAreaSaysSoAndMakesNoTableAndOffersNoErase)
{
    Connect(kArea);
    frame->m_pCommandPanel = FakeWindow<CCommandPanel>();
    frame->StartMemoryDownload(",01", ",\x01", ",Wfc");
    frame->EndOperation();
    EXPECT_EQ(Next(), "R80.7");
    Answer("0000000000" "0000");
    EXPECT_EQ(Next(), "R80.8");
    Answer("E101");
    ASSERT_EQ(frame->messages.size(), 1u);
    EXPECT_EQ(frame->messages[0].find("No "), 0u) << frame->messages[0];
    EXPECT_TRUE(ConvertedRawFiles().empty());
    EXPECT_TRUE(frame->questions.empty());
    EXPECT_EQ(frame->eraseOffers, 0);
    EXPECT_FALSE(g_bMemoryDownloadActive);
}

TEST_F(ChainTest, TheEraseCodeFollowsTheAreaType)
{
    struct Case {
        const char* kind;
        const char* request;
    };
    for (const Case& c : {Case {",Mam", "W96=0"}, Case {",Enr", "W96=1"}, Case {",Evl", "W96=4"},
                          Case {",Wfc", "W96=3"}}) {
        SCOPED_TRACE(c.kind);
        SetUp();
        Connect(kArea);
        frame->StartMemoryDownload(",01", ",\x01", c.kind);
        frame->answers = {true};
        frame->EndMemoryDownload(0);
        EXPECT_EQ(RequestText(CMD_W96), c.request);
        TearDown();
    }
}

TEST_F(ChainTest, ALostAreaBlockEndsTheDownloadAfterTheQuestion)
{
    for (bool convert : {true, false}) {
        SCOPED_TRACE(convert);
        SetUp();
        Connect(kArea);
        frame->StartMemoryDownload(",01", ",\x01", ",Wfc");
        frame->EndOperation();
        Answer("0000000000" "0100");
        Answer("0001" "0002" "AAAA");
        // A damaged answer does not move the last block number...
        Answer("0009" "0002" "AAA");
        EXPECT_EQ(frame->m_nLastBlockNumber, 1);
        // ...so the next good block is no loss.
        Answer("0002" "0002" "BBBB");
        EXPECT_TRUE(frame->questions.empty());
        frame->answers = {convert, true};
        Answer("0004" "0002" "DDDD");
        ASSERT_EQ(frame->questions.size(), 1u); // lost block; nothing after it was read: no erase offer
        EXPECT_FALSE(g_bQueuedJob);
        EXPECT_EQ(frame->questions[0], "\nFile block lost.\nContinue with conversion of the received data?");
        EXPECT_EQ(frame->questionCaptions[0], "Download");
        EXPECT_EQ(ConvertedRawFiles().size(), convert ? 1u : 0u);
        EXPECT_FALSE(g_bMemoryDownloadActive);
        EXPECT_EQ(RawFile(1), "00010002AAAA\r\n00020002BBBB\r\n");
        TearDown();
    }
}

// Every way an item ends, alone and beside a saved one: only saved items
// (an area reported empty beside them) open the erase question.
TEST(DownloadEraseDoor, OnlyADownloadThatSavedEveryItemMayOfferTheErase)
{
    struct Case {
        std::vector<int> ends;
        bool offered;
    };
    const std::vector<Case> cases = {
        {{}, false},
        {{DOWNLOAD_DONE}, true},
        {{DOWNLOAD_DONE, DOWNLOAD_DONE, DOWNLOAD_DONE}, true},
        {{DOWNLOAD_EMPTY}, false},
        {{DOWNLOAD_EMPTY, DOWNLOAD_DONE}, true},
        {{DOWNLOAD_REJECTED}, false},
        {{DOWNLOAD_REFUSED}, false},
        {{DOWNLOAD_FILE_ERROR}, false},
        {{DOWNLOAD_NOT_SAVED}, false},
        {{DOWNLOAD_DONE, DOWNLOAD_REJECTED}, false},
        {{DOWNLOAD_REFUSED, DOWNLOAD_DONE}, false},
        {{DOWNLOAD_DONE, DOWNLOAD_FILE_ERROR, DOWNLOAD_DONE}, false},
        {{DOWNLOAD_DONE, DOWNLOAD_NOT_SAVED}, false},
        {{DOWNLOAD_DONE, 4}, false}, // an ending the door does not know
        {{DOWNLOAD_DONE, -1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadMayOfferErase(c.ends), c.offered) << ::testing::PrintToString(c.ends);
}

// The routes to the end of a download, each with the user's Yes ready for
// an erase question that must not come.
TEST_F(ChainTest, NoEraseQuestionAfterADownloadThatDidNotSaveEverything)
{
    SetLangString(63985, "No @ records.");
    SetLangString(63981, "No table.");
    struct Route {
        const char* name;
        const char* serial;
        std::function<void()> run;
    };
    const std::vector<Route> routes = {
        {"area: damaged twice, then No to the resend", kArea,
            [this] {
                frame->StartMemoryDownload(",01", ",\x01", ",Enr");
                frame->EndOperation();
                Answer("0010" "0000");
                frame->answers = {false, true, true};
                Answer("ZZ");
                Answer("ZZ");
            }},
        {"area: the end before any block", kArea,
            [this] {
                frame->StartMemoryDownload(",01", ",\x01", ",Enr");
                frame->EndOperation();
                Answer("0010" "0000");
                frame->answers = {true, true};
                Answer("ZZ");
                Answer("ZZ");
                Answer("E102");
            }},
        {"area: reported empty", kArea,
            [this] {
                frame->StartMemoryDownload(",01", ",\x01", ",Enr");
                frame->EndOperation();
                frame->answers = {true};
                Answer("0010" "0000");
                Answer("E101");
            }},
        {"files: the second refused after the first was saved", kUnnumbered,
            [this] {
                frame->StartMemoryDownload(",11,12", ",1,1", ",MMX,MMX");
                frame->EndOperation();
                frame->answers = {true};
                frame->DownloadNextMemoryItem(DOWNLOAD_DONE);
                Answer("SETUP");
                Answer("E002");
            }},
        {"files: damaged twice, then No to the resend", kUnnumbered,
            [this] {
                frame->StartMemoryDownload(",11", ",1", ",MMX");
                frame->EndOperation();
                Answer("SETUP");
                frame->answers = {false, true};
                Answer("ZZ");
                Answer("ZZ");
            }},
        {"an empty file setup outside a download, after a saved one", kUnnumbered,
            [this] {
                frame->StartMemoryDownload(",11,12", ",1,1", ",MMX,MMX");
                frame->DownloadNextMemoryItem(DOWNLOAD_DONE);
                g_bMemoryDownloadActive = FALSE; // stopped by the user
                frame->answers = {true};
                frame->EndMemoryDownload(0);
            }},
        {"an empty list", kArea,
            [this] {
                frame->answers = {true};
                frame->StartMemoryDownload(",", ",", ",");
            }},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        SetUp();
        Connect(route.serial);
        frame->m_pCommandPanel = FakeWindow<CCommandPanel>();
        frame->m_pFlashMemoryDlg = FakeWindow<CFlashMemoryDlg>();
        route.run();
        EXPECT_FALSE(g_bMemoryDownloadActive);
        for (const std::string& question : frame->questions)
            EXPECT_NE(question, "Erase?");
        EXPECT_EQ(frame->eraseOffers, 0);
        EXPECT_FALSE(g_bQueuedJob);
        TearDown();
    }
}

TEST_F(ChainTest, ProgressCountsCharactersAndStopsShortOfTheEnd)
{
    Connect(kUnnumbered);
    frame->StartMemoryDownload(",3", ",1", ",MMX");
    frame->EndOperation();
    Answer("SETUP");
    Answer(Block(496)); // 500 characters
    EXPECT_EQ(frame->m_nDownloadBlock, 51);
    Answer(Block(496));
    EXPECT_EQ(frame->m_nDownloadBlock, 51 + 242);
    EXPECT_EQ(frame->bars.back(), 29);
    frame->m_nDownloadBlock = 1000 - 242;
    Answer(Block(496));
    EXPECT_EQ(frame->bars.back(), 99);
    Answer("E003");
    EXPECT_EQ(frame->bars.back(), 100);
}

TEST_F(ChainTest, TheSizeTextGivesTheTotalAndAFileWithoutOneIsRefusedAfterItsFirstBlock)
{
    Connect(kUnnumbered);
    frame->StartMemoryDownload(",3,4", ",1.5,", ",MMX,MMX");
    EXPECT_EQ(frame->m_nDownloadTotal, 1500);
    frame->EndOperation();
    Answer("S");
    Answer(Block(12));
    Answer("E003");
    EXPECT_EQ(frame->m_nDownloadTotal, 0);
    Answer("S");
    Answer(Block(12));
    EXPECT_EQ(RawFile(2), "S\r\n" + Block(12) + "\r\n");
    ASSERT_EQ(frame->messages.size(), 1u);
    EXPECT_NE(frame->messages[0].find("as empty"), std::string::npos) << frame->messages[0];
    // Refused: the last item ends without the list's erase offer.
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_EQ(ConvertedRawFiles().size(), 1u);
}

// A listed size whose bytes do not fit is refused, not wrapped around.
TEST_F(ChainTest, AListedSizeTooLargeIsRefusedAfterItsFirstBlock)
{
    Connect(kUnnumbered);
    frame->StartMemoryDownload(",3", ",3000000", ",MMX");
    EXPECT_EQ(frame->m_nDownloadTotal, -1);
    frame->EndOperation();
    Answer("S");
    Answer(Block(12));
    ASSERT_EQ(frame->messages.size(), 1u);
    EXPECT_NE(frame->messages[0].find("cannot be right"), std::string::npos) << frame->messages[0];
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_TRUE(ConvertedRawFiles().empty());
}

TEST_F(ChainTest, AFirstBlockE101AbandonsTheFile)
{
    Connect(kUnnumbered);
    frame->m_pFlashMemoryDlg = FakeWindow<CFlashMemoryDlg>();
    frame->StartMemoryDownload(",3", ",1", ",MMX");
    frame->EndOperation();
    Answer("S");
    Answer("E101");
    EXPECT_EQ(frame->messages, std::vector<std::string>{"Refused Minmax data"});
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_EQ(frame->eraseOffers, 0); // reason 2: no erase offer
}

TEST_F(ChainTest, ARawFileThatCannotBeWrittenAbandonsTheItemNamingIt)
{
    Connect(kUnnumbered);
    std::filesystem::create_directory(m_dir + "/DLoad1.dat");
    frame->StartMemoryDownload(",3,4", ",1,1", ",MMX,MMX");
    frame->EndOperation();
    Answer("S");
    Answer(Block(12));
    ASSERT_EQ(frame->messages.size(), 1u);
    EXPECT_NE(frame->messages[0].find(m_dir + "/DLoad1.dat"), std::string::npos) << frame->messages[0];
    EXPECT_EQ(Next(), "R81_4");
}

TEST_F(ChainTest, AWriteCutShortAbandonsTheItemNamingTheFile)
{
    Connect(kUnnumbered);
    frame->StartMemoryDownload(",3,4", ",1,1", ",MMX,MMX");
    frame->EndOperation();
    Answer("S");
    Answer(Block(12));
    ASSERT_TRUE(frame->messages.empty());
    // Room for a few bytes more than the file holds.
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = static_cast<rlim_t>(RawFile(1).size() + 10);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    Answer(Block(200));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(frame->messages.size(), 1u);
    EXPECT_NE(frame->messages[0].find(m_dir + "/DLoad1.dat"), std::string::npos) << frame->messages[0];
    EXPECT_EQ(Next(), "R81_4");
    EXPECT_TRUE(ConvertedRawFiles().empty());
}

TEST_F(ChainTest, BlockLengthFollowsTheInstrumentsLayout)
{
    struct Case {
        const char* serial;
        const char* answer;
        bool matches;
    };
    for (const Case& c : {Case {kUnnumbered, "0008ABCD", true}, Case {kUnnumbered, "0009ABCD", false},
                          Case {kUnnumbered, "000", false}, Case {kUnnumbered, "zz", false},
                          Case {kNumbered, "000CABCD0001", true}, Case {kArea, "00010002ABCD", true},
                          Case {kArea, "00010003ABCD", false}, Case {kArea, "0001", false}}) {
        Connect(c.serial);
        EXPECT_EQ(frame->BlockLengthMatches(c.answer), c.matches) << c.serial << " " << c.answer;
    }
}

} // namespace
} // namespace korvane::test
