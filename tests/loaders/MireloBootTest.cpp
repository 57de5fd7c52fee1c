// The boot-mode download against the fake boot ROM on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MireloFake.h"
#include "loaders/mirelo/BootDownload.h"
#include "support/TestEnv.h"

using korvane::test::WriteFileBytes;

namespace {

class RecordingHost : public BootHost {
public:
    void SetStatusText(const CString& text) override
    {
        status.push_back(text.str());
        if (onStatus)
            onStatus(text.str());
    }
    void SetProgress(int p) override { progress.push_back(p); }
    void SetCaption(const CString&) override {}
    void ShowMessage(const CString& text, const CString& caption, BootIcon) override
    {
        messages.push_back(caption.str() + ": " + text.str());
    }
    bool AbortRequested() override { return false; }
    std::vector<std::string> status, messages;
    std::vector<int> progress;
    std::function<void(const std::string&)> onStatus;
};

const std::string kFailure = "Download Failure! Please check the target instrument and/or the program settings!";

class MireloBoot : public ::testing::Test {
protected:
    void SetUp() override { dir = korvane::test::MakeTempDir("boot"); }

    void StartFake(int cpu, std::vector<std::string> options = {})
    {
        options.push_back("--cpu");
        options.push_back(std::to_string(cpu));
        fake = std::make_unique<MireloFake>(options);
        ASSERT_FALSE(fake->Pty().empty()) << "the fake never came up";
        // The path outlives the fake: a test may pull the line.
        loader.DeviceOf = [pty = fake->Pty()](const CString&) { return CString(pty); };
        // The protocol's fixed waits, a tenth as long.
        loader.Sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds((ms + 9) / 10)); };
    }

    // The protocol's waits a tenth as long, but the listening for late
    // bytes after the kernel at its full length: the fake's late answers
    // come within it even on a busy machine. (After the last block it
    // listens a tenth of its two seconds: the fake's late bytes there come
    // with the answer.)
    void KeepListeningTime()
    {
        loader.Sleep = [](int ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms == 100 ? ms : (ms + 9) / 10));
        };
    }

    // As above, and after the last block too: a late answer there may come
    // any time within the two seconds any answer is given.
    void KeepLastBlockListeningTime()
    {
        loader.Sleep = [](int ms) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(ms == 100 || ms == kBlockAnswerMs ? ms : (ms + 9) / 10));
        };
    }

    // A kernel of n bytes at the CPU's load base; returns its bytes.
    std::string MakeKernel(int cpu, size_t n, unsigned char last = 0x5A)
    {
        kernelBytes = TestBytes(n, 11);
        kernelBytes.back() = static_cast<char>(last);  // the size counts to the last byte that is not 0xFF
        WriteFileBytes(dir + "/k.bin", kernelBytes);
        kernelPath = dir + "/" + kCpuTable[cpu].kernelFile;
        Tool({"srec_cat", dir + "/k.bin", "-binary", "-offset", std::to_string(kCpuTable[cpu].loadBase),
              cpu < 2 ? "-address-length=2" : "-address-length=3", "-execution-start-address=0", "-o", kernelPath});
        return kernelBytes;
    }

    void MakeImage(size_t n)
    {
        WriteFileBytes(dir + "/i.bin", TestBytes(n, 5, true));
        imagePath = dir + "/image.a20";
        Tool({"srec_cat", dir + "/i.bin", "-binary", "-address-length=3", "-execution-start-address=0", "-o", imagePath});
    }

    BootResult Run(int cpu)
    {
        BootParams p;
        p.portName = "COM1";
        p.baud = 9600;
        p.cpuType = cpu;
        p.kernelPath = kernelPath.c_str();
        p.imagePath = imagePath.c_str();
        CBootDownload download(loader, texts, host);
        BootResult r = download.Run(p);
        loader.ClosePort();
        return r;
    }

    // Bytes the fake got after the handshake: size, kernel, then the frames.
    std::string AfterHandshake() const
    {
        std::string in = fake->Received();
        size_t p = in.find('\x55');
        return p == std::string::npos ? std::string() : in.substr(p + 1);
    }

    // Numbers (1-based) of the blocks that hold data, in the order they go out.
    std::vector<int> SentBlocks(int block) const
    {
        std::string image = StripTrailingFF(korvane::test::ReadFileBytes(dir + "/i.bin"));
        std::vector<int> numbers;
        for (size_t off = 0; off < image.size(); off += static_cast<size_t>(block))
            if (image.substr(off, static_cast<size_t>(block)).find_first_not_of('\xFF') != std::string::npos)
                numbers.push_back(static_cast<int>(off / static_cast<size_t>(block)) + 1);
        return numbers;
    }

    int NonBlankBlocks(int block) const
    {
        std::string image = StripTrailingFF(korvane::test::ReadFileBytes(dir + "/i.bin"));
        int n = 0;
        for (size_t off = 0; off < image.size(); off += static_cast<size_t>(block)) {
            std::string b = image.substr(off, static_cast<size_t>(block));
            if (b.find_first_not_of('\xFF') != std::string::npos)
                ++n;
        }
        return n;
    }

    std::string dir, kernelPath, imagePath, kernelBytes;
    std::unique_ptr<MireloFake> fake;
    CBootLoader loader;
    CLanguageTable texts;
    RecordingHost host;
};

} // namespace

TEST_F(MireloBoot, WholeDownloadPerCpuType)
{
    struct Case {
        int cpu;
        size_t frameLength;
    };
    for (Case c : {Case{0, 35}, Case{2, 36}, Case{3, 36}, Case{4, 132}}) {
        SCOPED_TRACE(kCpuTable[c.cpu].name);
        host = RecordingHost();
        StartFake(c.cpu);
        MakeKernel(c.cpu, 300);
        MakeImage(1500);
        ASSERT_EQ(Run(c.cpu), BootResult::Success) << (host.messages.empty() ? "" : host.messages[0]);
        EXPECT_TRUE(host.messages.empty());

        std::string after = AfterHandshake();
        ASSERT_GE(after.size(), 302u);
        EXPECT_EQ(after.substr(0, 2), std::string("\x01\x2C"));  // 300 in two bytes
        EXPECT_EQ(after.substr(2, 300), kernelBytes);
        EXPECT_EQ(fake->Kernel(), kernelBytes);
        std::string frames = after.substr(302);
        EXPECT_EQ(frames.size() % c.frameLength, 0u);
        EXPECT_EQ(static_cast<int>(frames.size() / c.frameLength), NonBlankBlocks(kCpuTable[c.cpu].blockSize))
            << "blocks of 0xFF only are not sent";
        EXPECT_EQ(StripTrailingFF(fake->Image()), SrecBinary(imagePath, dir));
        EXPECT_EQ(host.progress.back(), 100);
        EXPECT_LE(*std::max_element(host.progress.begin(), host.progress.end()), 100);
    }
}

TEST_F(MireloBoot, BlockAnswers)
{
    struct Case {
        const char* answers;
        BootResult result;
        const char* message;
        int extraFrames;
        const char* cause;
    };
    const Case cases[] = {
        {"1:11", BootResult::Success, "", 1, ""},
        {"1:11,2:11", BootResult::Failed, "ERROR", 1, "stopped at block 2 (address 0x20): asked twice"},
        {"1:22", BootResult::Failed, "Block rejected", 0, "stopped at block 2 (address 0x20): the block was rejected"},
        {"0:ff", BootResult::Failed, "ERROR", 0, "stopped at block 1 (address 0x0): its answer was not"},
                // Blocks 3 and 4 hold only 0xFF and are not sent.
        {"2:silent", BootResult::Failed, "ERROR", 0, "stopped at block 5 (address 0x80): no answer within 2 seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        host = RecordingHost();
        StartFake(0, {"--answers", c.answers});
        MakeKernel(0, 40);
        MakeImage(200);
        EXPECT_EQ(Run(0), c.result);
        if (*c.message) {
            ASSERT_EQ(host.messages.size(), 1u);
            // The general text, then the port, its device and where it stopped.
            EXPECT_EQ(host.messages[0].rfind(std::string(c.message) + ": " + kFailure + "\n\n", 0), 0u)
                << host.messages[0];
            EXPECT_NE(host.messages[0].find("COM1 (" + fake->Pty() + ")"), std::string::npos) << host.messages[0];
            EXPECT_NE(host.messages[0].find(c.cause), std::string::npos) << host.messages[0];
        } else {
            EXPECT_TRUE(host.messages.empty());
            std::string frames = AfterHandshake().substr(42);
            EXPECT_EQ(static_cast<int>(frames.size() / 35), NonBlankBlocks(32) + c.extraFrames);
            EXPECT_EQ(StripTrailingFF(fake->Image()), SrecBinary(imagePath, dir));
        }
    }
}

TEST_F(MireloBoot, SyncHandshakeAndKernelEndFailures)
{
    struct Case {
        std::vector<std::string> options;
        int error;             // loader.error, 0: not checked
        const char* caption;
        const char* cause;
        bool kernelEndsInAA = false;
    };
    const Case cases[] = {
        {{"--sync-answer", "ff"}, 102, "ERROR", "bit-rate synchronisation with 0xFF instead of 0x00"},
        {{"--handshake-answer", "aaaa"}, 103, "ERROR", "erase handshake with 2 bytes"},
        {{"--handshake-answer", "ff"}, 104, "ERROR", "erase handshake with 0xFF"},
        {{"--kernel-end", "ff"}, 0, "Boot kernel error", "reported an error (0xFF) after the boot kernel"},
        {{"--kernel-end", "late-ff"}, 0, "Boot kernel error", "reported an error (0xFF) after the boot kernel"},
        {{"--kernel-end", "silent"}, 0, "ERROR", "did not acknowledge the boot kernel"},
        // The echo of a last kernel byte 0xAA is no acknowledgement.
        {{"--kernel-end", "silent"}, 0, "ERROR", "did not acknowledge the boot kernel", true},
        {{"--kernel-end", "late-ff"}, 0, "Boot kernel error", "reported an error (0xFF) after the boot kernel", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[1]);
        host = RecordingHost();
        loader.error = 0;
        StartFake(0, c.options);
        MakeKernel(0, 40, c.kernelEndsInAA ? 0xAA : 0x5A);
        MakeImage(100);
        EXPECT_EQ(Run(0), BootResult::Failed);
        if (c.error) {
            EXPECT_EQ(loader.error, c.error);
        }
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].rfind(std::string(c.caption) + ": " + kFailure + "\n\n", 0), 0u)
            << host.messages[0];
        EXPECT_NE(host.messages[0].find(c.cause), std::string::npos) << host.messages[0];
        EXPECT_NE(host.messages[0].find("COM1 (" + fake->Pty() + ")"), std::string::npos) << host.messages[0];
        if (c.kernelEndsInAA) {
            EXPECT_EQ(fake->Kernel(), kernelBytes);
            EXPECT_EQ(AfterHandshake().size(), 42u) << "no image block after an unacknowledged kernel";
        }
    }
    // A late 0xAA is the kernel's good answer.
    host = RecordingHost();
    StartFake(0, {"--kernel-end", "late-aa"});
    EXPECT_EQ(Run(0), BootResult::Success);
}

TEST_F(MireloBoot, BadFilesStopBeforeAnythingIsSent)
{
    StartFake(0);
    MakeKernel(0, 40);
    MakeImage(100);
    std::string goodKernel = kernelPath, goodImage = imagePath;
    std::string image = korvane::test::ReadFileBytes(goodImage);
    size_t secondLine = image.find('\n') + 1;
    std::string changed = image;
    changed[secondLine + 10] = changed[secondLine + 10] == '0' ? '1' : '0';
    struct Case {
        const char* name;
        std::string kernel, image;
        const char* cause;
    };
    const Case cases[] = {
        {"image checksum", goodKernel, dir + "/sum.a20", "checksum mismatch"},
        {"image cut short", goodKernel, dir + "/cut.a20", "line 2: record cut short"},
        {"kernel out of range", dir + "/far.ker", goodImage, "address outside the memory"},
        {"missing image", goodKernel, dir + "/none.a20", "cannot be opened"},
        {"image cut at a line end", goodKernel, dir + "/half.a20",
         "half.a20: the file ends without its end record: is it complete?"},
    };
    WriteFileBytes(dir + "/half.a20", image.substr(0, image.find('\n', image.size() / 2) + 1));
    WriteFileBytes(dir + "/sum.a20", changed);
    WriteFileBytes(dir + "/cut.a20", image.substr(0, secondLine + 20) + "\n" + image.substr(image.find('\n', secondLine)));
    WriteFileBytes(dir + "/far.ker", "S1050000AABB95\n");  // below the load base
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = RecordingHost();
        kernelPath = c.kernel;
        imagePath = c.image;
        EXPECT_EQ(Run(0), BootResult::Failed);
        ASSERT_EQ(host.messages.size(), 1u);
        // Nothing was sent: the box names the file and the cause, and does
        // not send the user to the instrument.
        EXPECT_EQ(host.messages[0].rfind("ERROR: ", 0), 0u) << host.messages[0];
        EXPECT_EQ(host.messages[0].find("check the target instrument"), std::string::npos) << host.messages[0];
        EXPECT_NE(host.messages[0].find(c.cause), std::string::npos) << host.messages[0];
        EXPECT_NE(host.messages[0].find("Nothing was sent to the instrument."), std::string::npos) << host.messages[0];
    }
    host = RecordingHost();
    kernelPath = goodKernel;
    imagePath = goodImage;
    BootParams p;
    p.cpuType = 5;
    CBootDownload download(loader, texts, host);
    EXPECT_EQ(download.Run(p), BootResult::Failed);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(fake->Log(), "") << "the fake heard something";
}

// The erase begins with the handshake byte 0x55: a handshake that fails
// before it went out leaves the flash whole, one that fails after it may not.
TEST_F(MireloBoot, TheBoxSaysErasedOnlyOnceTheEraseByteWentOut)
{
    const std::string erased = "\n\nThe flash memory was erased and holds none of the image's blocks (to send: 2): start "
                               "the upgrade again (Download) before using the instrument.";
    const std::string notErased = "\n\nThe instrument's flash memory was not erased.";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool lineGoesFirst;  // the adapter is pulled as the handshake begins
        bool erased;
        const char* cause;
    };
    const Case cases[] = {
        {"adapter pulled before the handshake", {}, true, false, "the device is gone"},
        {"handshake unanswered", {"--handshake-answer", ""}, false, true, "did not answer the erase handshake"},
        {"handshake answered 0xFF", {"--handshake-answer", "ff"}, false, true, "erase handshake with 0xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = RecordingHost();
        StartFake(0, c.options);
        MakeKernel(0, 40);
        MakeImage(100);
        const std::string log = fake->LogPath();
        const std::string pty = fake->Pty();
        if (c.lineGoesFirst) {
            host.onStatus = [&](const std::string& text) {
                if (text == texts[16].str())  // "Erase FROM...", just before the handshake
                    fake.reset();
            };
        }
        EXPECT_EQ(Run(0), BootResult::Failed);
        ASSERT_EQ(host.messages.size(), 1u);
        const std::string& box = host.messages[0];
        EXPECT_EQ(box.rfind("ERROR: " + kFailure + "\n\n", 0), 0u) << box;
        EXPECT_NE(box.find("COM1 (" + pty + ")"), std::string::npos) << box;
        EXPECT_NE(box.find(c.cause), std::string::npos) << box;
        const std::string& tail = c.erased ? erased : notErased;
        ASSERT_GE(box.size(), tail.size()) << box;
        EXPECT_EQ(box.substr(box.size() - tail.size()), tail) << box;
        const bool heard55 = korvane::test::ReadFileBytes(log).find("< 55\n") != std::string::npos;
        EXPECT_EQ(heard55, c.erased) << "the handshake byte";
    }
}

// Joined files and overlapping records with other data are refused before
// the port is opened: the boot ROM hears nothing.
TEST_F(MireloBoot, JoinedOrOverlappingFilesAreRefusedBeforeAnythingIsSent)
{
    struct Case {
        const char* name;
        bool kernel;  // the bad records are the kernel's, else the image's
        std::string extra;
        const char* cause;
    };
    const Case cases[] = {
        {"image files joined", false, "S1050000AABB95\nS9030000FC\n", "a record after the end record of line"},
        {"kernel files joined", true, "S1050000AABB95\nS9030000FC\n", "a record after the end record of line"},
        {"image overlap", false, "", "was already given other data on line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = RecordingHost();
        StartFake(0);
        MakeKernel(0, 40);
        MakeImage(300);
        std::string& path = c.kernel ? kernelPath : imagePath;
        std::string text = korvane::test::ReadFileBytes(path);
        if (c.extra.empty())
            text.insert(0, "S2050000009E5C\n");  // 0x9E at address 0, where the image holds other data
        else
            text += c.extra;
        WriteFileBytes(path, text);
        EXPECT_EQ(Run(0), BootResult::Failed);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_NE(host.messages[0].find(path + ", line "), std::string::npos) << host.messages[0];
        EXPECT_NE(host.messages[0].find(c.cause), std::string::npos) << host.messages[0];
        EXPECT_NE(host.messages[0].find("Nothing was sent to the instrument."), std::string::npos) << host.messages[0];
        EXPECT_EQ(fake->Received(), "");
    }
}

// Each file is read once, before anything is sent: one replaced during the
// kernel upload changes nothing of what goes out.
TEST_F(MireloBoot, AFileReplacedDuringTheUploadChangesNothing)
{
    StartFake(0);
    MakeKernel(0, 300);
    MakeImage(1500);
    const std::string expected = SrecBinary(imagePath, dir);
    const std::string kernel = kernelBytes;
    const std::string other = dir + "/other.a20";
    WriteFileBytes(dir + "/o.bin", TestBytes(700, 9));
    Tool({"srec_cat", dir + "/o.bin", "-binary", "-address-length=3", "-execution-start-address=0", "-o", other});
    host.onStatus = [&](const std::string& text) {
        if (text == texts[17].str()) {  // the kernel upload begins
            std::filesystem::copy_file(other, imagePath, std::filesystem::copy_options::overwrite_existing);
            WriteFileBytes(kernelPath, "S9030000FC\n");
        }
    };
    ASSERT_EQ(Run(0), BootResult::Success) << (host.messages.empty() ? "" : host.messages[0]);
    EXPECT_EQ(fake->Kernel(), kernel);
    EXPECT_EQ(StripTrailingFF(fake->Image()), expected);
}

namespace {

// The last frame's answer: "aa", "silent" or "22".
class MireloStray : public MireloBoot, public ::testing::WithParamInterface<const char*> {};

} // namespace

// An extra 0xAA anywhere on the line (a stray one, or a repeated
// acknowledgement) never stands in for a block's own answer: the upgrade is
// reported done only when the target holds every block, never when the last
// block went unanswered or was refused, and a refusal names its block.
TEST_P(MireloStray, AStrayAcknowledgementNeverAnswersAnotherBlock)
{
    const char* lastAnswer = GetParam();
    MakeImage(300);
    const std::vector<int> blocks = SentBlocks(32);
    ASSERT_GE(blocks.size(), 4u);
    const int last = static_cast<int>(blocks.size()) - 1;
    const int mid = last / 2;
    const std::string strays[] = {"", "sync", "handshake", "kernel:5", "pause",
                                  "frame:0", "frame:" + std::to_string(mid), "frame:" + std::to_string(last),
                                  "repeat:0", "repeat:" + std::to_string(mid), "repeat:" + std::to_string(last)};
    const std::string expected = SrecBinary(imagePath, dir);
    for (const std::string& stray : strays) {
        {
            // A stray 0xAA that comes after the last frame is written, on a
            // block the target leaves unanswered, reads on the line exactly
            // as that block's acknowledgement: no program can tell them apart.
            if (stray == "frame:" + std::to_string(last) && std::string(lastAnswer) == "silent")
                continue;
            SCOPED_TRACE("stray " + (stray.empty() ? std::string("none") : stray) + ", last block " + lastAnswer);
            host = RecordingHost();
            std::vector<std::string> options;
            if (!stray.empty())
                options.insert(options.end(), {"--stray", stray});
            if (std::string(lastAnswer) != "aa")
                options.insert(options.end(), {"--answers", std::to_string(last) + ":" + lastAnswer});
            StartFake(0, options);
            KeepListeningTime();
            MakeKernel(0, 40);
            const BootResult result = Run(0);
            const bool whole = StripTrailingFF(fake->Image()) == expected;
            if (result == BootResult::Success) {
                EXPECT_TRUE(whole) << "reported done without every block";
                EXPECT_TRUE(host.messages.empty());
            } else {
                ASSERT_EQ(host.messages.size(), 1u);
                EXPECT_NE(host.messages[0].find("flash memory was"), std::string::npos)
                    << host.messages[0];
            }
            if (std::string(lastAnswer) != "aa") {
                EXPECT_NE(result, BootResult::Success);
                EXPECT_FALSE(whole);
            } else if (stray.empty()) {
                EXPECT_EQ(result, BootResult::Success) << (host.messages.empty() ? "" : host.messages[0]);
            }
            // A refusal the target sent names its own block, and the flash
            // holds only blocks before it. One that came after a stray 0xAA
            // may be the block's before it too: both are named, and the
            // flash holds only the blocks before the earlier.
            const std::string log = fake->Log();
            if (std::string(lastAnswer) == "22" && log.find("> 22\n") != std::string::npos) {
                ASSERT_EQ(host.messages.size(), 1u);
                const std::string& box = host.messages[0];
                const int refused = blocks[static_cast<size_t>(last)];
                const int before = blocks[static_cast<size_t>(last) - 1];
                EXPECT_NE(box.find(FormatC("block %d (address 0x%X)", refused, (refused - 1) * 32).str()),
                          std::string::npos)
                    << box;
                const bool late = stray == "frame:" + std::to_string(last);
                if (late) {
                    EXPECT_NE(box.find(FormatC("refused block %d (address 0x%X) or block %d", before, (before - 1) * 32,
                                               refused).str()),
                              std::string::npos)
                        << box;
                } else {
                    EXPECT_NE(box.find("rejected"), std::string::npos) << box;
                }
                const int sure = late ? last - 1 : last;
                EXPECT_NE(box.find(FormatC("holds only the first %d of the image's blocks (0x0 to 0x%X; to send: %d)",
                                           sure, blocks[static_cast<size_t>(sure) - 1] * 32 - 1, last + 1)
                                       .str()),
                          std::string::npos)
                    << box;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LastBlock, MireloStray, ::testing::Values("aa", "silent", "22"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        return std::string(info.param) == "aa" ? std::string("Acknowledged")
            : std::string(info.param) == "silent" ? std::string("Unanswered") : std::string("Refused");
    });

// A refusal in the middle is the refused block's; the box says which blocks
// the flash holds. One that comes after a stray 0xAA (in the same read)
// may be the block's before it: both are named, and the flash holds only
// the blocks before the earlier.
TEST_F(MireloBoot, ARefusalNamesTheBlockRefused)
{
    MakeImage(300);
    const std::vector<int> blocks = SentBlocks(32);
    ASSERT_GE(blocks.size(), 4u);
    struct Case {
        const char* stray;
        bool late;
    };
    for (const Case& c : {Case{"", false}, Case{"frame:2", true}, Case{"repeat:1", false}, Case{"pause", false}}) {
        SCOPED_TRACE(c.stray);
        host = RecordingHost();
        std::vector<std::string> options = {"--answers", "2:22"};
        if (*c.stray)
            options.insert(options.end(), {"--stray", c.stray});
        StartFake(0, options);
        KeepListeningTime();
        MakeKernel(0, 40);
        EXPECT_EQ(Run(0), BootResult::Failed);
        ASSERT_EQ(host.messages.size(), 1u);
        const std::string& box = host.messages[0];
        EXPECT_EQ(box.rfind("Block rejected: " + kFailure, 0), 0u) << box;
        const std::string refused = FormatC("block %d (address 0x%X)", blocks[2], (blocks[2] - 1) * 32).str();
        if (c.late)
            EXPECT_NE(box.find(FormatC("refused block %d (address 0x%X) or ", blocks[1], (blocks[1] - 1) * 32).str() +
                               refused),
                      std::string::npos)
                << box;
        else
            EXPECT_NE(box.find("stopped at " + refused + ": the block was rejected"), std::string::npos) << box;
        const int sure = c.late ? 1 : 2;
        EXPECT_NE(box.find(FormatC("The flash memory was erased and holds only the first %d of the image's blocks "
                                   "(0x0 to 0x%X; to send: %zu)",
                                   sure, blocks[static_cast<size_t>(sure) - 1] * 32 - 1, blocks.size()).str()),
                  std::string::npos)
            << box;
    }
}

// A stray 0xAA where a block's answer was due, and the target's refusal of
// that block later: after the last block (within the two seconds any answer
// is given, or later than the listening used to last), or after the next
// block's acknowledgement. The refusal is heard, never "upgrade OK"; it may
// belong to either of the two blocks, so both are named, and the flash
// holds only the blocks before the earlier.
TEST_F(MireloBoot, ALateRefusalNamesBothBlocksItMayAnswer)
{
    MakeImage(300);
    const std::vector<int> blocks = SentBlocks(32);
    ASSERT_GE(blocks.size(), 4u);
    const int last = static_cast<int>(blocks.size()) - 1;
    struct Case {
        int frame;         // the refused frame, counted from 0
        const char* when;  // milliseconds after the stray 0xAA, or "next"
    };
    const Case cases[] = {{last, "60"}, {last, "150"}, {last, "400"}, {1, "next"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame) + ":" + c.when);
        host = RecordingHost();
        StartFake(0, {"--answers", std::to_string(c.frame) + ":22", "--late", std::to_string(c.frame) + ":" + c.when});
        KeepLastBlockListeningTime();
        MakeKernel(0, 40);
        EXPECT_EQ(Run(0), BootResult::Failed);
        ASSERT_EQ(host.messages.size(), 1u);
        const std::string& box = host.messages[0];
        EXPECT_EQ(box.rfind("Block rejected: " + kFailure, 0), 0u) << box;
        // The frame's stray acknowledgement, the next block's (when it has
        // one): the refusal answers the frame or the block after it.
        const bool atLast = c.frame == last;
        const int earlier = blocks[static_cast<size_t>(atLast ? c.frame - 1 : c.frame)];
        const int later = blocks[static_cast<size_t>(atLast ? c.frame : c.frame + 1)];
        EXPECT_NE(box.find(FormatC("refused block %d (address 0x%X) or block %d (address 0x%X) with 0x22", earlier,
                                   (earlier - 1) * 32, later, (later - 1) * 32).str()),
                  std::string::npos)
            << box;
        const int sure = atLast ? c.frame - 1 : c.frame;
        EXPECT_NE(box.find(FormatC("The flash memory was erased and holds only the first %d of the image's blocks "
                                   "(0x0 to 0x%X; to send: %zu)",
                                   sure, blocks[static_cast<size_t>(sure) - 1] * 32 - 1, blocks.size()).str()),
                  std::string::npos)
            << box;
        // Alone, or in the write of the next block's 0xAA.
        const std::string log = fake->Log();
        EXPECT_TRUE(log.find("> 22\n") != std::string::npos || log.find("> aa22\n") != std::string::npos)
            << "the fake never refused";
    }
}

namespace {

struct VanishCase {
    const char* phase;
    const char* state;  // what the box says the flash holds
};

} // namespace

// The adapter pulled at any phase: the box says the device is gone, and
// what the flash holds.
TEST_F(MireloBoot, ADeviceGoneIsNamedAtEveryPhase)
{
    MakeImage(300);
    const size_t total = SentBlocks(32).size();
    const std::string none = FormatC("The flash memory was erased and holds none of the image's blocks (to send: %zu)",
                                     total).str();
    const VanishCase cases[] = {
        {"sync", "The instrument's flash memory was not erased."},
        {"handshake", none.c_str()},
        {"size", none.c_str()},
        {"kernel:10", none.c_str()},
        {"kernel-end", none.c_str()},
        {"pause", none.c_str()},
        {"frame:0", none.c_str()},
        {"frame:2", "The flash memory was erased and holds only the first 2 of the image's blocks"},
    };
    for (const VanishCase& c : cases) {
        SCOPED_TRACE(c.phase);
        host = RecordingHost();
        StartFake(0, {"--vanish", c.phase});
        MakeKernel(0, 40);
        const std::string pty = fake->Pty();
        EXPECT_EQ(Run(0), BootResult::Failed);
        ASSERT_EQ(host.messages.size(), 1u);
        const std::string& box = host.messages[0];
        EXPECT_NE(box.find("COM1 (" + pty + ")"), std::string::npos) << box;
        EXPECT_NE(box.find("the device is gone (was the adapter unplugged?)"), std::string::npos) << box;
        EXPECT_NE(box.find(c.state), std::string::npos) << box;
        EXPECT_NE(fake->Log().find("vanished"), std::string::npos) << "the fake never reached " << c.phase;
    }
}
