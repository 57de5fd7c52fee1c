// The min/max archive read through the dispatcher: the description answer
// and its header block, the three block formats, the end of the read and
// its abort, and files that cannot be written.
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "instrument/StampGate.h"
#include "ChainTestFrame.h"
#include "download/MinMaxArchive.h"
#include "instrument/ArchiveSetup.h"
#include "instrument/ReadingFormat.h"

namespace korvane::test {
namespace {

class ArchiveFrame : public ChainFrame {
public:
    void SetDownloadProgressText(int control, const CString& text) override { notice[control] = text.str(); }
    void StepDownloadNoticeAnimation() override { ++noticeSteps; }
    void ShowLinkError(const CString& text) override { errors.push_back(text.str()); }
    void CloseDownloadProgressDlg() override { m_pDownloadProgressDlg = nullptr; }

    std::map<int, std::string> notice;
    int noticeSteps = 0;
    std::vector<std::string> errors;
};

// A 7100 of the fixed-width format, the same with the streamed format
// (letter X) and with the ratio thousandths (letter K).
const char* const kFixed = "MXXA12345";
const char* const kRelease = "4.34";
const char* const kReleaseX = "4.34         X";
const char* const kReleaseK = "4.34         K";
const char* const kReleaseXK = "4.34         XK";

class MinMaxArchiveTest : public ChainTest {
protected:
    void SetUp() override
    {
        ChainTest::SetUp();
        frame.reset();
        frame = std::make_unique<ArchiveFrame>();
        af = static_cast<ArchiveFrame*>(frame.get());
        af->m_bLinkPaused = FALSE;
        folder = MakeTempDir("dl");
        af->m_strDownloadPath = af->m_strDataPath = folder.c_str();
        af->m_chDateSep = '/';
        af->m_chTimeSep = ':';
        af->m_chDecimalSep = ',';
        // Every answer re-reads the date and time separators.
        WriteProfileString("intl", "sDate", "/");
        WriteProfileString("intl", "sTime", ":");
        SetLangString(60139, "Date\tTime\t");
        SetLangString(60203, "Too many");
        SetLangString(61369, "Date: ");
        SetLangString(61370, "Time: ");
        SetLangString(61371, "Reading");
        SetLangString(61368, "...");
        SetLangString(60159, "Level");
        SetLangString(60164, " %");
        // Labels of the quantities 0 (V1), 4 (I1) and 10 (PF); 11 is "WAv".
        af->m_mapCaptionIds[0] = "V1";
        af->m_mapCaptionIds[7] = "I1";
        af->m_mapCaptionIds[11] = "PF";
        oldTz = std::getenv("TZ") ? std::getenv("TZ") : "";
        hadTz = std::getenv("TZ") != nullptr;
        // Central European time with its summer time, without the zone files.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override
    {
        if (hadTz)
            setenv("TZ", oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        ChainTest::TearDown();
    }

    // The read as the RAM download dialog starts it.
    void StartRead(const std::string& serial, const std::string& release)
    {
        Connect(serial, release);
        af->m_nResumeCommand = CMD_R58;
        af->m_bArchiveReadStarted = af->m_bArchiveReadPending = FALSE;
        g_bMemoryDownloadActive = TRUE;
        af->m_bDownloadAbort = FALSE;
        af->m_pDownloadProgressDlg = FakeWindow<CDownloadProgressDlg>();
        af->EndOperation();
    }

    // The answer to the request the link sends next, through the dispatcher.
    void Reply(const std::string& payload)
    {
        g_nCurrentCommand = g_nNextCommand;
        std::string text = "\x02" + payload + "\x03";
        unsigned char bcc = 0;
        for (char c : text)
            bcc ^= static_cast<unsigned char>(c);
        g_strAnswer = CString(text + static_cast<char>(bcc));
        af->DispatchAnswer();
    }

    // A layout C description: start 15/06/05 (time given), flags, CT, VT,
    // interval, CT and VT thousandths.
    static std::string LayoutC(const std::string& time, const std::string& flags, int ct, int vt, int interval,
                               int ctMilli = 0, int vtMilli = 0)
    {
        return "x" + std::string("050615") + time + flags + FormatC("%04d%04d%04d%04d%04d", ct, vt, interval,
                                                                     ctMilli, vtMilli).str();
    }

    // One block of the read: the answer, then the acknowledgement.
    void Block(const std::string& payload)
    {
        ASSERT_EQ(g_nNextCommand, CMD_R59);
        Reply(payload);
        ASSERT_EQ(g_nNextCommand, CMD_W88_00) << payload;
        Reply("E000");
    }

    std::string File(const std::string& serial = kFixed) const { return ReadFileBytes(folder + "/" + serial + ".HAR"); }

    ArchiveFrame* af = nullptr;
    std::string folder;
    std::string oldTz;
    bool hadTz = false;
};

const char* const kScalesV1WAv = "          \t          \tV1 FS=750,00\t\tkWAv FS=6495,19\r\n";
const char* const kTitlesV1WAv = "\r\nDate\tTime\tV1 m   \tV1 M   \tkWAv m \tkWAv M \r\n";

TEST_F(MinMaxArchiveTest, LayoutCFillsTheSetupAndWritesTheHeaderOnlyWhenTheScalesChange)
{
    StartRead(kFixed, kRelease);
    EXPECT_EQ(Next(), "R58");
    Reply(LayoutC("100000", "100000000001", 1, 1, 15));
    const int expected[12] = {0, 11, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(g_pArchiveSetup->m_anQuantity[i], expected[i]) << i;
    EXPECT_EQ(g_pArchiveSetup->m_nIntervalMinutes, 15);
    EXPECT_EQ(g_pArchiveSetup->m_nYearOverride, -1);
    EXPECT_TRUE(af->m_bArchiveReadStarted);
    EXPECT_EQ(g_nNextCommand, CMD_R59);
    EXPECT_EQ(af->m_nResumeCommand, CMD_R59);
    EXPECT_EQ(File(), std::string(kScalesV1WAv) + kTitlesV1WAv);
    EXPECT_EQ(g_pInstrument->m_astrDownloadName[2], "MXXA12345.HAR");

    // The same archive again: nothing more; another CT ratio: a new block.
    StartRead(kFixed, kRelease);
    Reply(LayoutC("100000", "100000000001", 1, 1, 15));
    EXPECT_EQ(File(), std::string(kScalesV1WAv) + kTitlesV1WAv);
    StartRead(kFixed, kRelease);
    Reply(LayoutC("100000", "100000000001", 2, 1, 15));
    EXPECT_EQ(File(), std::string(kScalesV1WAv) + kTitlesV1WAv +
                          "          \t          \tV1 FS=750,00\t\tkWAv FS=12990,38\r\n" + kTitlesV1WAv);
}

TEST_F(MinMaxArchiveTest, FullScalesTakeTheThousandthsOnlyWithTheKtOption)
{
    struct Case {
        const char* release;
        char sep;
        const char* line;
    } cases[] = {
        {kReleaseK, ',', "          \t          \tI1 FS=52,50\r\n"}, // CT 10.5
        {kRelease, ',', "          \t          \tI1 FS=50,00\r\n"},
        {kRelease, '.', "          \t          \tI1 FS=50.00\r\n"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(folder + "/MXXA12345.HAR");
        StartRead(kFixed, c.release);
        af->m_chDecimalSep = c.sep;
        Reply(LayoutC("100000", "000010000000", 10, 1, 15, 500, 0));
        EXPECT_EQ(File().substr(0, File().find("\r\n") + 2), c.line) << c.release;
    }
}

TEST_F(MinMaxArchiveTest, FlagsOfLayoutBCountAnyDigitAndOfLayoutCOnlyOne)
{
    // A KDX 9300: flags at 4..15.
    StartRead("WXXH12345", "5.19");
    Reply("xxxx" "200000000001");
    EXPECT_EQ(g_pArchiveSetup->m_anQuantity[0], 0);
    EXPECT_EQ(g_pArchiveSetup->m_anQuantity[1], 11);
    EXPECT_EQ(g_pArchiveSetup->m_anQuantity[2], 99);

    StartRead(kFixed, kRelease);
    Reply(LayoutC("100000", "200000000001", 1, 1, 15));
    EXPECT_EQ(g_pArchiveSetup->m_anQuantity[0], 11);
    EXPECT_EQ(g_pArchiveSetup->m_anQuantity[1], 99);

    // No flag at all: the read ends, nothing is written.
    StartRead(kFixed, kRelease);
    std::filesystem::remove(folder + "/MXXA12345.HAR");
    Reply(LayoutC("100000", "000000000000", 1, 1, 15));
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_FALSE(std::filesystem::exists(folder + "/MXXA12345.HAR"));
}

TEST_F(MinMaxArchiveTest, FixedWidthRecordsContinueAcrossAnswersAndStepByTheInterval)
{
    StartRead(kFixed, kRelease);
    Reply(LayoutC("100000", "100010000000", 1, 1, 15)); // V1 (750 V), I1 (5 A)
    const std::string header = File();
    Block("0" "2301" "2302" "1000" "2000" "2311" "2312");
    EXPECT_EQ(File().substr(header.size()),
              "15/06/05\t10:15:00\t230,1\t230,2\t1,000\t2,000\r\n"
              "15/06/05\t10:30:00\t231,1\t231,2\t");
    EXPECT_EQ(af->notice[1164], "Date: 15/06/05");
    EXPECT_EQ(af->notice[1165], "Time: 10:30:00");
    EXPECT_EQ(af->notice[1166], "Reading...");
    Block("0" "1500" "2500" "2321" "2322" "1600" "2600");
    EXPECT_EQ(File().substr(header.size()),
              "15/06/05\t10:15:00\t230,1\t230,2\t1,000\t2,000\r\n"
              "15/06/05\t10:30:00\t231,1\t231,2\t1,500\t2,500\r\n"
              "15/06/05\t10:45:00\t232,1\t232,2\t1,600\t2,600\r\n");
    EXPECT_EQ(af->noticeSteps, 3);

    // A sign in front makes every value five characters wide.
    Block("0" "+2301" "-2302" "+1000" "+2000");
    EXPECT_NE(File().find("15/06/05\t11:00:00\t+230,1\t-230,2\t+1,000\t+2,000\r\n"), std::string::npos);
}

TEST_F(MinMaxArchiveTest, FixedWidthStampsStepAcrossTheChangeToSummerTime)
{
    StartRead(kFixed, kRelease);
    Reply("0" "050327" "013000" "100000000000" "0001" "0001" "0015");
    const std::string header = File();
    Block("0" "2301" "2302" "2311" "2312");
    EXPECT_EQ(File().substr(header.size()), "27/03/05\t01:45:00\t230,1\t230,2\r\n"
                                            "27/03/05\t03:00:00\t231,1\t231,2\r\n");
}

TEST_F(MinMaxArchiveTest, DecimalsFollowTheFullScale)
{
    struct Case {
        int ct;
        const char* text;
    } cases[] = {{1, "1,234"}, {10, "12,34"}, {100, "123,4"}, {1000, "1,234"}}; // 5, 50, 500, 5000 A
    for (const Case& c : cases) {
        StartRead(kFixed, kRelease);
        Reply(LayoutC("100000", "000010000000", c.ct, 1, 15));
        const std::string header = File();
        Block("0" "1234" "1234");
        EXPECT_EQ(File().substr(header.size()), std::string("15/06/05\t10:15:00\t") + c.text + "\t" + c.text + "\r\n")
            << c.ct;
        std::filesystem::remove(folder + "/MXXA12345.HAR");
    }

    // The power factor in four characters.
    struct Pf {
        const char* field;
        const char* text;
    } pfs[] = {{"0950", "+0,950"}, {"1000", "+1,000"}, {"1950", "-0,950"}};
    for (const Pf& pf : pfs)
        EXPECT_EQ(ArchivePowerFactorText(pf.field, ','), pf.text) << pf.field;
    StartRead(kFixed, kRelease);
    Reply(LayoutC("100000", "000000000010", 1, 1, 15));
    const std::string header = File();
    Block("0" "0950" "1950");
    EXPECT_EQ(File().substr(header.size()), "15/06/05\t10:15:00\t+0,950\t-0,950\r\n");
}

TEST_F(MinMaxArchiveTest, AnOutOfRangeYearIsPrintedAsReceived)
{
    StartRead(kFixed, kRelease);
    Reply("0" "450615" "100000" "100000000000" "0001" "0001" "0015");
    EXPECT_EQ(g_pArchiveSetup->m_nYearOverride, 45);
    const std::string header = File();
    Block("0" "2301" "2302");
    EXPECT_EQ(File().substr(header.size(), 9), "15/06/45\t");
}

TEST_F(MinMaxArchiveTest, StreamedRecordsJoinAcrossAnswersWhereverTheyAreCut)
{
    // V1 (750 V: one decimal) and I1 (5 A: three decimals), five-character values.
    const std::string line = "15/06/05\t09:30:00\t+100,0\t+200,0\t+0,300\t+0,400\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> answers;
    } cases[] = {
        {"whole", {"0 XX0506150930+1000+2000+0300+0400"}},
        {"after the first pair", {"0 XX0506150930+1000+2000", "0+0300+0400"}},
        {"inside a pair", {"0 XX0506150930+1000", "0+2000+0300+0400"}},
        {"inside the head", {"0 XX05061", "050930+1000+2000+0300+0400"}},
        {"after the marker", {"0 XX", "00506150930+1000+2000+0300+0400"}},
        {"after the head", {"0 XX0506150930", "0+1000+2000+0300+0400"}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(folder + "/MXXA12345.HAR");
        StartRead(kFixed, kReleaseX);
        Reply(LayoutC("000000", "100010000000", 1, 1, 15));
        const std::string header = File();
        for (const std::string& answer : c.answers)
            Block(answer);
        EXPECT_EQ(File().substr(header.size()), line) << c.name;
        EXPECT_TRUE(CMainFrameState::ArchiveBetweenRecords()) << c.name;
    }

    // What the first answer of a split after +2000 leaves in the file.
    std::filesystem::remove(folder + "/MXXA12345.HAR");
    StartRead(kFixed, kReleaseX);
    Reply(LayoutC("000000", "100010000000", 1, 1, 15));
    const std::string header = File();
    Block("0 XX0506150930+1000+2000");
    EXPECT_EQ(File().substr(header.size()), "15/06/05\t09:30:00\t+100,0\t+200,0\t");
    EXPECT_TRUE(g_bArchiveRecordOpen);
    EXPECT_EQ(g_nArchiveQuantity, 1);

    // A head cut after 05061 keeps those five digits.
    std::filesystem::remove(folder + "/MXXA12345.HAR");
    StartRead(kFixed, kReleaseX);
    Reply(LayoutC("000000", "100010000000", 1, 1, 15));
    Block("0 XX05061");
    EXPECT_EQ(g_nArchiveHeadLength, 5);
    EXPECT_EQ(g_strArchiveRecordHead, "05061");
}

TEST_F(MinMaxArchiveTest, StreamedWidthsPowerFactorAndIntegerRatios)
{
    // Only negative values: the width comes from the first "-"; two records
    // in one answer; the power factor with three decimals.
    StartRead(kFixed, kReleaseX);
    Reply(LayoutC("000000", "100000000010", 1, 1, 15));
    std::string header = File();
    Block("0 XX0506150930-1000-2000-0950-0960 XX0506150945-1001-2001-0951-0961");
    EXPECT_EQ(File().substr(header.size()), "15/06/05\t09:30:00\t-100,0\t-200,0\t-0,950\t-0,960\r\n"
                                            "15/06/05\t09:45:00\t-100,1\t-200,1\t-0,951\t-0,961\r\n");
    EXPECT_EQ(af->noticeSteps, 1); // once per answer

    // VT 6.667: the header's full scale takes the thousandths (1000,05 V),
    // the streamed values only the integer ratio (900 V: one decimal).
    std::filesystem::remove(folder + "/MXXA12345.HAR");
    StartRead(kFixed, kReleaseXK);
    Reply(LayoutC("000000", "100000000000", 1, 6, 15, 0, 667));
    header = File();
    EXPECT_EQ(header.substr(0, header.find("\r\n")), "          \t          \tkV1 FS=1000,05");
    Block("0 XX0506150930+1000+2000");
    EXPECT_EQ(File().substr(header.size()), "15/06/05\t09:30:00\t+100,0\t+200,0\r\n");
}

TEST_F(MinMaxArchiveTest, Hvl2400DescriptionAndHexRecords)
{
    const std::string serial = "KXXA12345";
    std::string flags(152, '0');
    flags[0] = '1'; // the first reading alone
    StartRead(serial, "1.11");
    Reply("0" + flags);
    ASSERT_EQ(g_nNextCommand, CMD_R59);
    const std::string file = File(serial);
    ASSERT_EQ(file.substr(0, 29), "HVL2400 Min/Med/Max Archive\r\n");
    // The same table again writes nothing.
    StartRead(serial, "1.11");
    Reply("0" + flags);
    EXPECT_EQ(File(serial), file);

    // One quantity: 29 characters in front of three values; a shorter rest
    // is ignored. 000000000064 / 100 is 1.
    CReadingFormat* format = g_pInstrument->m_pReadingFormat;
    ASSERT_NE(format, nullptr);
    const int r = AtoiC(g_pArchiveSetup->m_strColumnCodes.Mid(0, 2).c_str());
    format->m_aEntry[r] = {5, ' ', 3};
    for (char sign : {'0', '1'}) {
        g_pArchiveSetup->m_strColumnFlags = CString(std::string(1, sign));
        const std::string before = File(serial);
        Block("0" "07D5" "0006" "000F" "0009" "001E" "002D" "0000" "000000000064" "0000000000C8" "00000000012C" "0001");
        const std::string s = sign == '1' ? "-" : "+";
        EXPECT_EQ(File(serial).substr(before.size()),
                  "15/06/05\t09:30:45\t" + s + "001,00 \t" + s + "002,00 \t" + s + "003,00 \r\n");
    }
    // The gate judges the year as recorded: 10000 is none, whatever its last
    // two digits.
    {
        const std::string before = File(serial);
        StampGate::TakeLeftOut();
        Block("0" "2710" "0006" "000F" "0009" "001E" "002D" "0000" "000000000064" "0000000000C8" "00000000012C" "0001");
        EXPECT_EQ(File(serial), before);
        EXPECT_EQ(StampGate::TakeLeftOut(), 1);
    }

    // Text of value characters without a record's hexadecimal stamp (a
    // readings answer a faulty line repeated) is no record: refused as not
    // this read's answer, nothing written or counted, and no acknowledgement
    // asked for, so the instrument still has its record to give.
    for (const char* foreign : {" 230.12 230.31 229.78 230.25 398.45 398.40 398.86 07.418 18.621",
                                "+0.981 +0.973 +0.991 +0.975 +860.2 +287.5 +297.5 +276.0",
                                "007D5 0006000F0009001E002D0000000000000064"}) {
        const std::string before = File(serial);
        StampGate::TakeLeftOut();
        g_bAnswerOutOfStep = FALSE;
        g_nNextCommand = CMD_R59;
        Reply(foreign);
        EXPECT_TRUE(g_bAnswerOutOfStep) << foreign;
        EXPECT_EQ(File(serial), before) << foreign;
        EXPECT_EQ(StampGate::TakeLeftOut(), 0) << foreign;
        EXPECT_EQ(g_nNextCommand, CMD_R59) << foreign;
    }
    g_bAnswerOutOfStep = FALSE;

    // Exactly 84 flags pass; 85 ask over the download notice with the link
    // paused, and Cancel ends the read.
    std::string many(152, '0');
    for (int i = 0; i < 84; ++i)
        many[static_cast<size_t>(i)] = '1';
    StartRead(serial, "1.11");
    Reply("0" + many);
    EXPECT_TRUE(af->questions.empty());
    EXPECT_EQ(g_nNextCommand, CMD_R59);
    many[84] = '1';
    StartRead(serial, "1.11");
    Reply("0" + many);
    ASSERT_EQ(af->questions, std::vector<std::string>{"Too many"});
    EXPECT_EQ(af->questionParents[0], CMainFrameState::PARENT_DOWNLOAD_NOTICE);
    EXPECT_TRUE(af->pausedDuringQuestion[0]);
    EXPECT_FALSE(af->m_bLinkPaused);
    EXPECT_FALSE(g_bMemoryDownloadActive);

    // Characters that cannot be values: the description is asked again.
    StartRead(serial, "1.11");
    Reply("0" + std::string(151, '0') + "Z");
    EXPECT_EQ(g_nNextCommand, CMD_R58);
}

TEST_F(MinMaxArchiveTest, TheReadEndsWithOneMoreBlockRequestAfterData)
{
    // A first "E005": back to polling at once.
    StartRead(kFixed, kRelease);
    Reply(LayoutC("100000", "100000000000", 1, 1, 15));
    Reply("E005");
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_NE(g_nNextCommand, CMD_R59);

    // After data: one more block request, then polling.
    StartRead(kFixed, kRelease);
    Reply(LayoutC("100000", "100000000000", 1, 1, 15));
    Block("0" "2301" "2302");
    af->m_bLinkPaused = TRUE;
    Reply("E005");
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_FALSE(af->m_bLinkPaused);
    EXPECT_EQ(g_nNextCommand, CMD_R59);
    Reply("E005");
    EXPECT_NE(g_nNextCommand, CMD_R59);
    EXPECT_FALSE(af->m_bArchiveReadPending);

    // A block with what cannot be a value is asked again, nothing written.
    StartRead(kFixed, kRelease);
    Reply(LayoutC("100000", "100000000000", 1, 1, 15));
    const std::string before = File();
    Reply("0" "23Z1" "2302");
    EXPECT_EQ(g_nNextCommand, CMD_R59);
    EXPECT_EQ(File(), before);
}

TEST_F(MinMaxArchiveTest, AbortEndsAFixedWidthReadOnceTheOpenRecordIsComplete)
{
    StartRead(kFixed, kRelease);
    Reply(LayoutC("100000", "100010000000", 1, 1, 15));
    const std::string header = File();
    Block("0" "2301" "2302" "1000");
    af->m_bDownloadAbort = TRUE;
    Reply("0" "2000" "2311" "2312" "1100" "2100");
    EXPECT_EQ(File().substr(header.size()), "15/06/05\t10:15:00\t230,1\t230,2\t1,000\t2,000\r\n");
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_NE(g_nNextCommand, CMD_W88_00);
    EXPECT_NE(g_nNextCommand, CMD_R59);

    // The streamed format ends at an answer that begins between records.
    StartRead(kFixed, kReleaseX);
    Reply(LayoutC("000000", "100000000000", 1, 1, 15));
    Block("0 XX0506150930+1000");
    af->m_bDownloadAbort = TRUE;
    Reply("0+2000 XX0506150945+1001+2001");
    EXPECT_EQ(g_nNextCommand, CMD_W88_00);
    Reply("E000");
    Reply("0 XX0506151000+1002+2002");
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_EQ(File().find("10:00:00"), std::string::npos);
}

TEST_F(MinMaxArchiveTest, AFileThatCannotBeNamedOrWrittenStopsTheReadWithoutAcknowledging)
{
    // No safe file name from the serial number.
    StartRead("M../../..", kRelease);
    Reply(LayoutC("100000", "100000000000", 1, 1, 15));
    EXPECT_FALSE(g_bMemoryDownloadActive);
    ASSERT_EQ(af->errors.size(), 1u);
    EXPECT_NE(g_nNextCommand, CMD_R59);

    // The file turns into something that cannot be appended to.
    StartRead(kFixed, kRelease);
    Reply(LayoutC("100000", "100000000000", 1, 1, 15));
    Block("0" "2301" "2302");
    const std::string path = folder + "/MXXA12345.HAR";
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    Reply("0" "2311" "2312");
    EXPECT_FALSE(g_bMemoryDownloadActive);
    ASSERT_EQ(af->errors.size(), 2u);
    EXPECT_NE(af->errors[1].find(path), std::string::npos);
    EXPECT_NE(g_nNextCommand, CMD_W88_00);
    EXPECT_NE(g_nNextCommand, CMD_R59);
    EXPECT_FALSE(af->m_bArchiveReadPending);
}



// A streamed record of month 13 is read past, counted, and takes no other
// record with it.
TEST_F(MinMaxArchiveTest, AStreamedRecordOfMonth13IsLeftOutAndCounted)
{
    StartRead(kFixed, kReleaseX);
    Reply(LayoutC("000000", "100010000000", 1, 1, 15));
    const std::string header = File();
    StampGate::TakeLeftOut();
    Block("0 XX0513150930+1000+2000+0300+0400 XX0506150930+1000+2000+0300+0400");
    EXPECT_EQ(File().substr(header.size()), "15/06/05\t09:30:00\t+100,0\t+200,0\t+0,300\t+0,400\r\n");
    EXPECT_EQ(StampGate::TakeLeftOut(), 1);
}

} // namespace
} // namespace korvane::test
