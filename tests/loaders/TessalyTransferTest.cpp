// A whole upgrade through job, engine and serial transport against the fake
// instrument on a pseudo-terminal mapped as COM1 in Tessaly.INI.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "TessalyTestSupport.h"
#include "loaders/tessaly/FrameCodec.h"
#include "loaders/tessaly/Settings.h"
#include "loaders/tessaly/TransferEngine.h"
#include "loaders/tessaly/UpgradeJob.h"

using namespace tessaly;
using namespace tessaly::test;
using namespace std::chrono_literals;

namespace {

// Counts what the engine reports so that the test can wait for it. The mutex guards both counters,
// as the callback may run on another thread than the test.
struct Replies {
    std::mutex m;
    std::condition_variable cv;
    int frames = 0;
    int timeouts = 0;
    // Static so that it fits a plain function pointer; the object comes back through ctx.
    static int Cb(const TransferEvent* e, void* ctx)
    {
        auto* r = static_cast<Replies*>(ctx);
        std::lock_guard<std::mutex> lock(r->m);
        if (e->code == kEvData)
            ++r->frames;
        if (e->code == kEvTimeout)
            ++r->timeouts;
        r->cv.notify_all();
        return 1;
    }
    // true on a reply, false on a time-out.
    bool WaitReply(int before)
    {
        std::unique_lock<std::mutex> lock(m);
        // Time-outs are counted from here, but replies from the caller's earlier count. With
        // before at 4, a reply that came during the send makes frames 5 and the wait ends at once.
        const int t = timeouts;
        // This wait has no limit of its own. The engine's time-out event is what ends it without a
        // reply, so call SetTimeout first.
        cv.wait(lock, [&] { return frames > before || timeouts > t; });
        return frames > before;
    }
};

} // namespace

TEST(TessalyTransfer, WholeUpgradeLeavesTheImageInTheInstrument)
{
    // Each row's block size is the one BlockWordsFor gives for its mode and variant.
    struct Case {
        int variant, mode, blockWords;
    } cases[] = {{1, 1, 128}, {2, 1, 512}, {1, 2, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant << " mode " << c.mode);
        WriteTestConstants();
        std::string why;
        // Every case gets its own fake, so nothing written by an earlier case can make a later one
        // pass.
        auto fake = FakeInstrument::Start({}, 1, &why);
        if (!fake)
            FAIL() << why;

        // Data from 0x4000 to 0x4400 with a fill-only block inside.
        std::vector<uint16_t> words(0x2200, 0xFFFF);
        // Byte addresses are twice the word index: data runs from 0x3E00 to 0x4400, with the gap
        // of 128 fill words at 0x4100 to 0x41FF. The cast keeps the low 16 bits, so word 0x2100
        // becomes 0x1710, whose low byte is the DLE value 0x10.
        for (size_t i = 0x1F00; i < words.size(); ++i)
            if (i < 0x2080 || i >= 0x2100)
                words[i] = static_cast<uint16_t>(i * 0x9E37u + 0x10);
        const std::string path = MakeRnc(PlainRecords(words), "fw.rnc");

        FirmwareConstants k;
        std::string error;
        ASSERT_TRUE(LoadFirmwareConstants(kIniFile, &k, &error)) << error;
        CUpgradeJob job;
        job.SetConstants(k);
        job.SetMode(c.mode);
        job.SetBaud(19200);
        job.SetImageVariant(c.variant);
        job.SetBlockWords(c.blockWords);
        job.SetImageName(path.c_str());
        ASSERT_EQ(job.LoadImage(kCodecNative), 1) << job.GetLoadError();

        SerialConnectionParams params;
        params.m_strPort = "COM1";
        params.m_nBaudRate = 19200;
        CTransferEngine engine;
        ASSERT_EQ(engine.Open(&params), 1);
        Replies replies;
        engine.SetCallback(&replies, &Replies::Cb);
        engine.SetFrameEnd(0x03, 1);

        int step = 0;
        int sent = 0;
        // Step 12 ends the upgrade. The limit of 200 stops a job that keeps sending frames without
        // getting there.
        while (step != 12 && sent < 200) {
            CFrameBuffer frame;
            // A step may have no frame to send; the job is then just asked for the next one.
            if (!job.BuildStepFrame(step, frame)) {
                step = job.GetNextStep();
                continue;
            }
            // Read before the send, so a failure message below names the step after the one that
            // got no reply.
            step = job.GetNextStep();
            int before;
            {
                // The count is taken before Send because the reply can arrive before WaitReply is
                // entered.
                std::lock_guard<std::mutex> lock(replies.m);
                before = replies.frames;
            }
            ASSERT_EQ(engine.Send(frame), 1);
            engine.SetTimeout(3000);
            ++sent;
            ASSERT_TRUE(replies.WaitReply(before)) << "no reply before step " << step;
        }
        engine.Stop();
        EXPECT_EQ(step, 12);

        std::vector<uint8_t> expected(0x80000, 0xFF);
        // For variant 1 nothing from the file below 0x4004 may reach the instrument, though the
        // words from 0x3E00 on hold data. Variant 2 is expected whole from 0.
        const size_t start = c.variant == 1 ? 0x4004 : 0;
        for (size_t i = start / 2; i < words.size(); ++i) {
            // The instrument holds words high byte first, the reverse of the records: 0x1710 at
            // word 0x2100 is 17 10 at 0x4200.
            expected[2 * i] = static_cast<uint8_t>(words[i] >> 8);
            expected[2 * i + 1] = static_cast<uint8_t>(words[i]);
        }
        // In this pairing the four bytes at 0x4000 come from the constants; with variant 1 in mode
        // 2 they stay 0xFF.
        if (c.variant == 1 && c.mode == 1)
            for (int i = 0; i < 4; ++i)
                expected[0x4000 + static_cast<size_t>(i)] = k.step6Bytes[i];
        const std::vector<uint8_t> image = fake->Image();
        // Stops here on a wrong size, since std::mismatch below walks the second range by the
        // length of the first.
        ASSERT_EQ(image.size(), expected.size());
        EXPECT_TRUE(image == expected) << "first difference at "
                                       << (std::mismatch(image.begin(), image.end(), expected.begin()).first -
                                              image.begin());
        for (const auto& f : fake->Frames())
            EXPECT_TRUE(f.ok) << "frame " << f.number << " failed its check";
    }
}

TEST(TessalyTransfer, FakeUnstuffsTheLargestBlockOfDleBytes)
{
    WriteTestConstants();
    std::string why;
    auto fake = FakeInstrument::Start({}, 1, &why);
    if (!fake)
        FAIL() << why;
    // "2", address 0x001010 and 1024 bytes of 0x10: every byte doubled.
    std::vector<uint8_t> msg = {'2', 0x00, 0x10, 0x10};
    // Adds 1024 bytes of 0x10 after the four header bytes. Two address bytes are 0x10 as well, so
    // doubling adds 1026 bytes in all.
    msg.resize(4 + 1024, 0x10);
    CFrameBuffer frame;
    frame.Assign(msg.data(), static_cast<int>(msg.size()));
    ASSERT_EQ(CFrameCodec::WrapDleFrame(frame), 1);

    SerialConnectionParams params;
    params.m_strPort = "COM1";
    CTransferEngine engine;
    ASSERT_EQ(engine.Open(&params), 1);
    Replies replies;
    engine.SetCallback(&replies, &Replies::Cb);
    ASSERT_EQ(engine.Send(frame), 1);
    engine.SetTimeout(3000);
    // The counters are new, so 0 is the count before the send.
    ASSERT_TRUE(replies.WaitReply(0));
    const auto frames = fake->Frames();
    // Exactly one frame shows that no 0x10 inside the data was taken for a frame's start or end.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].ok);
    const std::vector<uint8_t> image = fake->Image();
    EXPECT_EQ(std::count(image.begin() + 0x1010, image.begin() + 0x1010 + 1024, 0x10), 1024);
    // The block ends at 0x140F. The byte after it must still be erased, which it would not be if
    // doubled bytes had been stored as two.
    EXPECT_EQ(image[0x1010 + 1024], 0xFF);
}
