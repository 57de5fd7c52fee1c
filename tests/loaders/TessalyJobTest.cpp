// The upgrade job's step frames: command items, data blocks, skipped fill
// blocks, the last-block rules of the two variants and the nibble form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TessalyTestSupport.h"
#include "loaders/tessaly/FrameCodec.h"
#include "loaders/tessaly/UpgradeJob.h"
#include "support/TestEnv.h"

#include <cstdio>
#include <unistd.h>

using namespace tessaly;
using namespace tessaly::test;

namespace {

// Unwraps a DLE frame back into its message (for checking only).
std::vector<uint8_t> Unwrap(const CFrameBuffer& b)
{
    std::vector<uint8_t> out;
    EXPECT_EQ(b.At(0), 0x10);
    EXPECT_EQ(b.At(1), 0x02);
    for (int i = 2; i < b.GetLength(); ++i) {
        if (b.At(i) == 0x10) {
            if (b.At(i + 1) == 0x03)
                break;
            ++i;
        }
        out.push_back(b.At(i));
    }
    return out;
}

struct Built {
    int step;
    int hasFrame;
    int next;
    CFrameBuffer frame;
};

// A job over an image with the given words (index = word number).
class JobFixture : public ::testing::Test {
protected:
    void Make(const std::vector<uint16_t>& words, int variant, int mode, int blockWords, int family = kCodecNative)
    {
        FirmwareConstants k;
        k.imageKey = kTestKey;
        k.step3Bytes[0] = 0x10;
        k.step3Bytes[1] = 0xA0;
        for (int i = 0; i < 4; ++i)
            k.step6Bytes[i] = static_cast<uint8_t>(0xB0 + i);
        m_job.SetConstants(k);
        m_job.SetMode(mode);
        m_job.SetBaud(19200);
        m_job.SetImageVariant(variant);
        m_job.SetBlockWords(blockWords);
        const std::string path = MakeRnc(PlainRecords(words), "job.rnc");
        m_job.SetImageName(path.c_str());
        ASSERT_EQ(m_job.LoadImage(family), 1) << m_job.GetLoadError();
    }

    Built Build(int step)
    {
        Built b;
        b.step = step;
        b.hasFrame = m_job.BuildStepFrame(step, b.frame);
        b.next = m_job.GetNextStep();
        return b;
    }

    CUpgradeJob m_job;
};

std::vector<uint16_t> Words(size_t count, uint16_t value)
{
    return std::vector<uint16_t>(count, value);
}

} // namespace

TEST_F(JobFixture, NativeStepsAndTimeouts)
{
    std::vector<uint16_t> w = Words(0x2100, 0x0102);
    Make(w, 1, 1, 128);
    struct Row {
        int step;
        std::string text;
        int next;
        int timeout;
    } rows[] = {
        {0, "\x02" "00R63\x03" "V", 1, 2000},
        {1, std::string("\x02") + "00W80=19200,N,8,1\x03", 2, 2000},
        {2, std::string("\x02") + "00W2000\x03", 3, 4000},
    };
    for (const Row& r : rows) {
        Built b = Build(r.step);
        ASSERT_EQ(b.hasFrame, 1);
        EXPECT_EQ(std::string(b.frame.GetText()).substr(0, r.text.size()), r.text) << r.step;
        EXPECT_EQ(b.next, r.next);
        EXPECT_EQ(m_job.GetTimeout(), r.timeout);
    }
    // Step 0 as the protocol writes it: 02 "00R63" 03 56.
    Built s0 = Build(0);
    EXPECT_EQ(Hex({s0.frame.GetData(), s0.frame.GetData() + s0.frame.GetLength()}), "0230305236330356");

    Built s3 = Build(3);
    EXPECT_EQ(Hex(Unwrap(s3.frame)), "3110A0");
    EXPECT_EQ(m_job.GetTimeout(), 15000);

    Built s10 = Build(10);
    EXPECT_EQ(std::string(s10.frame.GetText()).substr(1, 11), "00W9F=31415");
}

TEST_F(JobFixture, Variant1DataFramesSkipFillAndCutTheLastBlock)
{
    // Image length 0x4150; the block at 0x4104 holds data, the one before it
    // (0x4004..0x4103) only its first byte.
    std::vector<uint16_t> w = Words(0x20A8, 0xFFFF);
    w[0x2002] = 0x55FF; // byte 0x4004 = 0x55, rest of the block 0xFF
    for (size_t i = 0x2082; i < 0x20A8; ++i)
        w[i] = static_cast<uint16_t>(0x1000 + i);
    Make(w, 1, 1, 128);
    ASSERT_EQ(m_job.GetImageLength(), 0x4150u);

    Built first = Build(4);
    ASSERT_EQ(first.hasFrame, 1);
    std::vector<uint8_t> msg = Unwrap(first.frame);
    ASSERT_EQ(msg.size(), 1u + 3 + 256);
    EXPECT_EQ(Hex({msg.begin(), msg.begin() + 5}), "3200400455");
    EXPECT_EQ(m_job.GetOffset(), 0x4104u);

    Built second = Build(5);
    msg = Unwrap(second.frame);
    ASSERT_EQ(msg.size(), 1u + 3 + 76);
    EXPECT_EQ(Hex({msg.begin(), msg.begin() + 4}), "32004104");

    Built end = Build(5);
    EXPECT_EQ(end.hasFrame, 0);
    EXPECT_EQ(end.next, 6);

    Built s6 = Build(6);
    EXPECT_EQ(Hex(Unwrap(s6.frame)), "32004000B0B1B2B3");
    EXPECT_EQ(s6.next, 7);
}

TEST_F(JobFixture, FillOnlyBlockIsSkippedWithoutAGap)
{
    std::vector<uint16_t> w = Words(0x2102 + 128, 0xFFFF);
    w[0x2002] = 0x0001; // block at 0x4004 sent
    // block at 0x4104 all fill: skipped
    w[0x2102] = 0x0203; // block at 0x4204 sent
    Make(w, 1, 1, 128);
    Built a = Build(4);
    Built b = Build(5);
    const std::vector<uint8_t> ma = Unwrap(a.frame), mb = Unwrap(b.frame);
    EXPECT_EQ(Hex({ma.begin() + 1, ma.begin() + 4}), "004004");
    EXPECT_EQ(Hex({mb.begin() + 1, mb.begin() + 6}), "0042040203");
}

TEST_F(JobFixture, Variant2SendsItsLastBlockWhole)
{
    std::vector<uint16_t> w = Words(0x20A8, 0x1234);
    Make(w, 2, 1, 512);
    Built first = Build(4);
    std::vector<uint8_t> msg = Unwrap(first.frame);
    EXPECT_EQ(Hex({msg.begin(), msg.begin() + 4}), "32000000");
    for (int i = 0; i < 15; ++i)
        ASSERT_EQ(Build(5).hasFrame, 1);
    Built last = Build(5);
    ASSERT_EQ(last.hasFrame, 1);
    msg = Unwrap(last.frame);
    ASSERT_EQ(msg.size(), 1u + 3 + 1024);
    EXPECT_EQ(Hex({msg.begin(), msg.begin() + 4}), "32004000");
    EXPECT_EQ(msg[4 + 0x150], 0xFF) << "the tail is the buffer's fill";
    EXPECT_EQ(Build(5).next, 7);
}

TEST_F(JobFixture, Mode2SendsNibbleText)
{
    std::vector<uint16_t> w = Words(0x2010, 0xFFFF);
    w[0x2002] = 0x1FA7;
    Make(w, 1, 2, 48);
    Built s3 = Build(3);
    EXPECT_EQ(std::string(s3.frame.GetText()).substr(1, 9), "00W2001_1");
    Built data = Build(4);
    const std::string text(data.frame.GetText());
    // STX, item, address 0x4004 as six characters, then 0x1F 0xA7.
    EXPECT_EQ(text.substr(1, 9 + 6 + 4), "00W2001_2004004" "1?:7");
    EXPECT_EQ(Build(5).next, 6);
    Built s6 = Build(6);
    EXPECT_EQ(s6.hasFrame, 0);
    EXPECT_EQ(s6.next, 7);
}

TEST_F(JobFixture, ModbusTablesAndReplyTests)
{
    Make(Words(0x2100, 0x0102), 1, 1, 128, kCodecModbusAscii);
    Built s0 = Build(0);
    EXPECT_EQ(std::string(s0.frame.GetText()), ":01100A380001020000AA\r\n");
    EXPECT_EQ(s0.next, 2);
    EXPECT_EQ(m_job.GetTimeout(), 3000);
    EXPECT_EQ(std::string(Build(10).frame.GetText()).substr(0, 19), ":01100A38000102A55A");
    EXPECT_EQ(std::string(Build(9).frame.GetText()).substr(0, 15), ":01030000000408");

    EXPECT_TRUE(CUpgradeJob::IsSerialReply("\x02TXA000123\x03Z"));
    EXPECT_FALSE(CUpgradeJob::IsSerialReply("\x02TXA00012\x03Z"));
}

namespace {

// A native reply as the instrument frames it: 0x02, text, 0x03, XOR of all.
std::string Native(const std::string& text, uint8_t flip = 0)
{
    std::string f = "\x02" + text + "\x03";
    uint8_t x = 0;
    for (char c : f)
        x = static_cast<uint8_t>(x ^ static_cast<uint8_t>(c));
    return f + static_cast<char>(x ^ flip);
}

} // namespace

// Replies are checked by the framing of the codec in use; a reply whose
// check fails, or a Modbus exception reply, is never OK.
TEST_F(JobFixture, RepliesAreCheckedByTheirFraming)
{
    struct Case {
        int codec;
        std::string reply;
        bool checked;
        bool ok;
    };
    const Case cases[] = {
        {kCodecNative, Native("E000"), true, true},
        {kCodecNative, Native("OK"), true, true},
        {kCodecNative, Native("TXA000123"), true, true},
        {kCodecNative, Native("E001"), true, false},
        {kCodecNative, Native("E000", 0x01), false, false},
        {kCodecNative, Native("TXA000123", 0x40), false, false},
        {kCodecNative, Native("E000").substr(0, 6), false, false},
        {kCodecNative, "12345678", false, false},
        {kCodecModbusAscii, ":01100A380001AC\r\n", true, true},
        {kCodecModbusAscii, ":0183027A\r\n", true, false},
        {kCodecModbusAscii, ":01100A380001AD\r\n", false, false},
        {kCodecModbusAscii, ":01100A38000\r\n", false, false},
        {kCodecModbusAscii, Native("E000"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(Bytes(c.reply)));
        m_job.SetCodec(c.codec);
        EXPECT_EQ(m_job.CheckReply(c.reply), c.checked);
        EXPECT_EQ(m_job.IsReplyOk(c.reply), c.ok);
    }
    // A native frame whose check byte is 0 is whole with it.
    m_job.SetCodec(kCodecNative);
    EXPECT_TRUE(m_job.CheckReply(std::string("\x02" "\x01" "\x03" "\x00", 4))) << "XOR 0x02^0x01^0x03 is 0";
}

// The error a reply carries: what ends a transfer as failed.
TEST(TessalyReplies, ErrorCodesOfReplies)
{
    struct Case {
        std::string reply;
        const char* error;
    };
    const Case cases[] = {
        {Native("E000"), ""},
        {Native("E001"), "E001"},
        {Native("E102"), "E102"},
        {Native("OK"), ""},
        {Native("TXA000123"), ""},
        {Native("E00"), ""},
        {Native("E0001"), ""},
        {":01100A380001AC\r\n", ""},
        {":0183027A\r\n", "Modbus exception 02"},
        {":0190036C\r\n", "Modbus exception 03"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CUpgradeJob::ReplyErrorCode(c.reply), c.error) << Hex(Bytes(c.reply));
}

// What a reply means for the step it answers: only the step's positive
// answer lets the transfer go on; another whole frame is an error named as
// it came; a frame that is not whole or not checked counts as no reply.
TEST_F(JobFixture, RepliesAreJudgedByTheStepTheyAnswer)
{
    const std::string kCheckIsStx("\x02" "A0000000r" "\x03" "\x02", 12);
    struct Case {
        int codec;
        int step;
        std::string reply;
        ReplyVerdict verdict;
        const char* what;
    };
    const Case cases[] = {
        {kCodecNative, 3, Native("E000"), ReplyVerdict::Good, ""},
        {kCodecNative, 5, Native("OK"), ReplyVerdict::Good, ""},
        {kCodecNative, 5, "\x55" + Native("E000"), ReplyVerdict::Good, ""},
        {kCodecNative, 5, Native("E001"), ReplyVerdict::Error, "E001"},
        {kCodecNative, 3, Native("NAK"), ReplyVerdict::Error, "\"NAK\""},
        {kCodecNative, 3, Native("E01"), ReplyVerdict::Error, "\"E01\""},
        {kCodecNative, 3, Native("00E001"), ReplyVerdict::Error, "\"00E001\""},
        {kCodecNative, 3, Native("TXA000123"), ReplyVerdict::Error, "\"TXA000123\""},
        {kCodecNative, 0, Native("TXA000123"), ReplyVerdict::Good, ""},
        {kCodecNative, 0, Native("E000"), ReplyVerdict::Error, "E000"},
        {kCodecNative, 8, Native("TXA000123"), ReplyVerdict::Good, ""},
        {kCodecNative, 8, Native("E000"), ReplyVerdict::Good, ""},
        {kCodecNative, 8, Native("E002"), ReplyVerdict::Error, "E002"},
        {kCodecNative, 5, Native("E000", 0x01), ReplyVerdict::Damaged, ""},
        {kCodecNative, 5, std::string(3, '\x55'), ReplyVerdict::Damaged, ""},
        {kCodecModbusAscii, 0, ":01100A380001AC\r\n", ReplyVerdict::Good, ""},
        {kCodecModbusAscii, 9, ":01100A380001AC\r\n", ReplyVerdict::Error, "\":01100A380001AC\""},
        {kCodecModbusAscii, 0, ":0190036C\r\n", ReplyVerdict::Error, "Modbus exception 03"},
        // The check byte of this serial number is 0x02, the start byte: the
        // frame starts at its first byte all the same.
        {kCodecNative, 0, kCheckIsStx, ReplyVerdict::Good, ""},
        {kCodecNative, 8, kCheckIsStx, ReplyVerdict::Good, ""},
        {kCodecNative, 5, kCheckIsStx, ReplyVerdict::Error, "\"A0000000r\""},
        {kCodecNative, 8, "\x02\x55" + kCheckIsStx, ReplyVerdict::Good, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(Bytes(c.reply)) + " to step " + std::to_string(c.step));
        m_job.SetCodec(c.codec);
        const ReplyJudgement j = m_job.JudgeReply(c.step, c.reply);
        EXPECT_EQ(j.verdict, c.verdict);
        EXPECT_EQ(j.what, c.what);
    }
    // Two frames in one read are two replies, each with its own check byte.
    m_job.SetCodec(kCodecNative);
    EXPECT_EQ(m_job.FrameStart(kCheckIsStx), 0u);
    EXPECT_EQ(m_job.FrameStart("\x55\x55" + kCheckIsStx), 2u);
    EXPECT_EQ(m_job.FrameStart("\x02" "E0"), std::string::npos) << "no end byte";
    const auto frames = m_job.SplitReplies(Native("E000") + Native("E001") + "\x02" "E0");
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], Native("E000"));
    EXPECT_EQ(frames[1], Native("E001"));
    EXPECT_EQ(m_job.JudgeReply(5, frames[2]).verdict, ReplyVerdict::Damaged) << "a frame cut short";
}

// A file larger than the largest image is refused from its size alone,
// before any buffer is made for it.
TEST(TessalyImageSize, AFileLargerThanAnyImageIsRefusedBySize)
{
    const std::string dir = korvane::test::MakeTempDir("size");
    struct Case {
        long long size;
        bool refused;
    };
    for (const Case& c : {Case {0x100000, false}, Case {0x100004, true}, Case {3000000000LL, true}}) {
        const std::string path = dir + "/img.rnc";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(ftruncate(fileno(f), c.size), 0);
        std::fclose(f);
        CUpgradeJob job;
        job.SetImageVariant(2);
        job.SetImageName(path.c_str());
        EXPECT_EQ(job.LoadImage(kCodecNative), c.refused ? 0 : 1) << job.GetLoadError();
        const bool bySize = job.GetLoadError().find("an image file holds at most 1048576 bytes") != std::string::npos;
        EXPECT_EQ(bySize, c.refused) << c.size << ": " << job.GetLoadError();
    }
}
