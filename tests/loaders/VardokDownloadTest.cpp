// The download sequence against the simulated target, with the built-in
// texts: what is programmed, checked and said.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VardokSimPort.h"
#include "loaders/vardok/FlashDownload.h"
#include "support/TestEnv.h"

using sim::BdmTarget;

namespace {

struct Message {
    std::string text, caption;
    BoxIcon icon;
};

class DownloadRecordingHost : public FlashHost {
public:
    void SetStatusText(const CString& text) override
    {
        status.push_back(text.str());
        if (onStatus)
            onStatus(text.str());
    }
    void SetProgress(int percent) override { progress.push_back(percent); }
    void ShowMessage(const CString& text, const CString& caption, BoxIcon icon) override
    {
        messages.push_back({text.str(), caption.str(), icon});
    }
    bool StopRequested() override { return stop && stop(); }
    bool AbortRequested() override { return abort && abort(); }

    std::vector<std::string> status;
    std::vector<int> progress;
    std::vector<Message> messages;
    std::function<bool()> stop, abort;
    std::function<void(const std::string&)> onStatus;
};

// A memory map: records of 4 bytes, low 16 bits the word.
std::string MapOf(const std::vector<std::pair<uint32_t, uint16_t>>& words, uint32_t records)
{
    std::string bytes(records * 4, '\0');
    for (uint32_t k = 0; k < records; ++k) {
        bytes[4 * k] = bytes[4 * k + 1] = static_cast<char>(0xFF);
        bytes[4 * k + 2] = 0x12;  // high half is ignored
    }
    for (auto [address, w] : words) {
        uint32_t k = address / 2;
        bytes[4 * k] = static_cast<char>(w & 0xFF);
        bytes[4 * k + 1] = static_cast<char>(w >> 8);
    }
    return bytes;
}

class VardokDownload : public ::testing::Test {
protected:
    VardokDownload() : target(BdmTarget::Chip::Amd), port(&target), link(&port), download(link, texts, host)
    {
        link.Sleep = [](int) {};
        link.SetPortBase(kPortBaseLpt1);
        dir = korvane::test::MakeTempDir("vardok");
        params.row = 1;
        params.chipSelectPath = (dir + "/cipsel.ini").c_str();
        korvane::test::WriteFileBytes(dir + "/cipsel.ini", "#0x1FFFF,0x0001\n");
    }
    void WriteMap(const std::string& bytes)
    {
        korvane::test::WriteFileBytes(dir + "/map.rnd", bytes);
        params.mapPath = (dir + "/map.rnd").c_str();
    }
    std::string Messages() const
    {
        std::string all;
        for (const Message& m : host.messages)
            all += m.caption + ": " + m.text + "\n";
        return all;
    }
    int ByteCommandWrites(uint16_t value) const
    {
        int n = 0;
        for (const auto& c : target.Log())
            n += (c.kind == BdmTarget::Cycle::Write && !c.word && c.value == value) ? 1 : 0;
        return n;
    }

    BdmTarget target;
    VardokSimPort port;
    CBdmLink link;
    CVardokTexts texts;
    DownloadRecordingHost host;
    CFlashDownload download;
    FlashDownloadParams params;
    std::string dir;
};

} // namespace

TEST_F(VardokDownload, ProgramsExactlyTheWordsOfTheMap)
{
    target.SetWord(0x300, 0x0000);  // the erase clears what was there
    WriteMap(MapOf({{0x10, 0x1234}, {0x7FFFE, 0x0000}}, 0x40000));
    EXPECT_EQ(download.Run(params), FlashResult::Success);
    EXPECT_EQ(target.EraseCount(), 1);
    EXPECT_EQ(target.ProgramCount(), 2);
    EXPECT_EQ(target.Word(0x10), 0x1234);
    EXPECT_EQ(target.Word(0x7FFFE), 0x0000);
    EXPECT_EQ(target.Word(0x300), 0xFFFF);
    EXPECT_EQ(Messages(), "VARDOK: FROM Succesfuly updated!\n");
    EXPECT_EQ(host.status.back(), " Write Check 100%");
    EXPECT_EQ(host.progress.back(), 100);
}

TEST_F(VardokDownload, StuckWordIsProgrammedSixTimesThenReported)
{
    target.StuckWord(0x2468, 0xFFFF);
    WriteMap(MapOf({{0x10, 0x1111}, {0x2468, 0x5555}, {0x3000, 0x2222}}, 0x2000));
    params.writeCheck = true;
    EXPECT_EQ(download.Run(params), FlashResult::Failed);
    EXPECT_EQ(target.ProgramCount(0x2468), 6);
    EXPECT_EQ(target.ProgramCount(0x3000), 0);
    EXPECT_EQ(Messages(), "ERROR: Writte error at address: 2468!\n\nThe flash memory was erased and holds only the first 1 of the map's "
              "words (up to address 0x10; to program: 3): start the download again before using the instrument.\n");
}

TEST_F(VardokDownload, WordRightAfterAReprogramResetsTheRetries)
{
    // Each word takes hold only at its sixth program: the count starts again per word.
    target.FailPrograms(0x20, 5);
    target.FailPrograms(0x40, 5);
    WriteMap(MapOf({{0x20, 0x0F0F}, {0x40, 0x00FF}}, 0x100));
    params.writeCheck = true;
    EXPECT_EQ(download.Run(params), FlashResult::Success);
    EXPECT_EQ(target.ProgramCount(0x20), 6);
    EXPECT_EQ(target.ProgramCount(0x40), 6);
    EXPECT_EQ(target.Word(0x40), 0x00FF);
}

TEST_F(VardokDownload, UnerasedWordStopsTheEraseCheck)
{
    target.Unerasable(0x1234, 0x0000);
    WriteMap(MapOf({{0x10, 0x1234}}, 0x100));
    params.eraseCheck = true;
    EXPECT_EQ(download.Run(params), FlashResult::Failed);
    EXPECT_EQ(Messages(), "ERROR: Erase error at address: 1234!\n\nThe flash memory was erased and holds none of the map's words (to program: 1): start the download again before using the instrument.\n");
    EXPECT_EQ(target.ProgramCount(), 0);
}

TEST_F(VardokDownload, EraseCheckProgressRunsFromOneToAHundred)
{
    WriteMap(MapOf({{0x7FFFE, 0x0000}}, 0x40000));
    params.eraseCheck = true;
    EXPECT_EQ(download.Run(params), FlashResult::Success);
    std::vector<std::string> erase;
    for (const std::string& s : host.status)
        if (s.find("Erase Check") != std::string::npos)
            erase.push_back(s);
    ASSERT_EQ(erase.size(), 0x80000u / 0x800u);
    EXPECT_EQ(erase.front(), " Erase Check 1%");
    EXPECT_EQ(erase.back(), " Erase Check 100%");  // at 0x7F800
    EXPECT_EQ(target.ProgramCount(), 1);
    EXPECT_EQ(Messages(), "VARDOK: FROM Succesfuly updated!\n");
}

TEST_F(VardokDownload, NewStChipChecksEveryWordWithoutTheWriteCheckBox)
{
    BdmTarget st(BdmTarget::Chip::StNew);
    VardokSimPort stPort(&st);
    link.SetPortIo(&stPort);
    link.SetPortBase(kPortBaseLpt1);
    st.StuckWord(0x80, 0xFFFF);
    WriteMap(MapOf({{0x80, 0x1234}}, 0x100));
    params.row = 3;
    params.writeCheck = false;
    EXPECT_EQ(download.Run(params), FlashResult::Failed);
    EXPECT_EQ(st.ProgramCount(0x80), 6);
    EXPECT_EQ(Messages(), "ERROR: Writte error at address: 80!\n\nThe flash memory was erased and holds none of the map's words (to program: 1): start the download again before using the instrument.\n");

    // The old ST chip takes its commands at 0xAAAA/0x5555.
    BdmTarget old(BdmTarget::Chip::StOld);
    VardokSimPort oldPort(&old);
    link.SetPortIo(&oldPort);
    link.SetPortBase(kPortBaseLpt1);
    params.row = 2;
    host.messages.clear();
    EXPECT_EQ(download.Run(params), FlashResult::Success);
    EXPECT_EQ(old.EraseCount(), 1);
    EXPECT_EQ(old.Word(0x80), 0x1234);
}

TEST_F(VardokDownload, BadMapStopsBeforeAnyErase)
{
    struct Case {
        const char* name;
        std::string bytes;  // empty name: no file at all
        bool present;
        const char* message;
    };
    std::string past = MapOf({}, 0x40001);
    past[0x40000 * 4] = 0x00;
    const Case cases[] = {
        {"missing", "", false, "ERROR: ERROR Could not open file to ceck\n\n@: the file does not exist.\n"},
        {"truncated", std::string(6, '\xFF'), true, "ERROR: ERROR Memory map @: its length is not a multiple of 4 bytes\n"},
        {"data past the flash", past, true, "ERROR: ERROR Memory map @ holds data past the end of the flash\n"},
        {"empty", std::string(), true,
         "ERROR: ERROR Memory map @ holds no word to program (the file is empty): nothing was erased or written.\n"},
        {"all erased", MapOf({}, 0x100), true,
         "ERROR: ERROR Memory map @ holds no word to program (every word is erased, 0xFFFF): nothing was erased or "
         "written.\n"},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        target.ClearLog();
        params.mapPath = (dir + "/" + c.name + ".rnd").c_str();
        if (c.present)
            korvane::test::WriteFileBytes(params.mapPath.str(), c.bytes);
        EXPECT_EQ(download.Run(params), FlashResult::Failed) << c.name;
        // "@" stands for the map's path: each message names the file.
        std::string expected = c.message;
        expected.replace(expected.find('@'), 1, params.mapPath.str());
        EXPECT_EQ(Messages(), expected) << c.name;
        EXPECT_EQ(target.EraseCount(), 0) << c.name;
        EXPECT_EQ(ByteCommandWrites(0x80), 0) << c.name;
        EXPECT_EQ(ByteCommandWrites(0x10), 0) << c.name;
    }
    // Past the flash, erased words are fine.
    WriteMap(MapOf({{0x10, 0x1}}, 0x40010));
    host.messages.clear();
    EXPECT_EQ(download.Run(params), FlashResult::Success);
}

TEST_F(VardokDownload, ShortMapNeverProgramsAnEarlierMapsWords)
{
    WriteMap(MapOf({{0x10, 0x1234}, {0x400, 0x4321}}, 0x1000));
    ASSERT_EQ(download.Run(params), FlashResult::Success);
    target.ClearLog();
    WriteMap(MapOf({{0x10, 0x1234}}, 0x10));
    ASSERT_EQ(download.Run(params), FlashResult::Success);
    EXPECT_EQ(target.ProgramCount(), 1);
    EXPECT_EQ(target.Word(0x400), 0xFFFF);
}

// Abort confirmed at several words of a 4096-word map: the download stops
// before the next word and says what the erased flash holds.
TEST_F(VardokDownload, ConfirmedAbortSaysWhatTheFlashHolds)
{
    std::vector<std::pair<uint32_t, uint16_t>> words;
    for (uint32_t a = 0; a < 0x2000; a += 2)
        words.emplace_back(a, 0x0101);
    WriteMap(MapOf(words, 0x1000));
    const std::string again = ": start the download again before using the instrument.\n";
    struct Case {
        int word;  // the abort comes before this word goes out
        std::string state;
    };
    const Case cases[] = {
        {0, "holds none of the map's words (to program: 4096)" + again},
        {1, "holds only the first 1 of the map's words (up to address 0x0; to program: 4096)" + again},
        {500, "holds only the first 500 of the map's words (up to address 0x3e6; to program: 4096)" + again},
        {514, "holds only the first 514 of the map's words (up to address 0x402; to program: 4096)" + again},
        {4095, "holds only the first 4095 of the map's words (up to address 0x1ffc; to program: 4096)" + again},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        host.messages.clear();
        target.ClearLog();
        const int erases = target.EraseCount();
        host.abort = [&] { return target.EraseCount() > erases && target.ProgramCount() >= c.word; };
        EXPECT_EQ(download.Run(params), FlashResult::Failed);
        EXPECT_EQ(target.ProgramCount(), c.word);
        if (c.word > 0)
            EXPECT_EQ(target.Word(2 * (c.word - 1)), 0x0101);
        EXPECT_EQ(target.Word(2 * c.word), 0xFFFF);
        EXPECT_EQ(Messages(), "Vardok: The download was stopped.\n\nThe flash memory was erased and " + c.state);
    }

    // In the erase check too: nothing is programmed yet.
    host.messages.clear();
    target.ClearLog();
    params.eraseCheck = true;
    int reads = 0;
    host.abort = [&] { return ++reads > 10; };
    EXPECT_EQ(download.Run(params), FlashResult::Failed);
    EXPECT_EQ(target.ProgramCount(), 0);
    EXPECT_EQ(Messages(), "Vardok: The download was stopped.\n\nThe flash memory was erased and "
                          "holds none of the map's words (to program: 4096)" + again);

    // Before the erase it ends without a word: the flash is as it was.
    host.messages.clear();
    target.ClearLog();
    const int erases = target.EraseCount();
    host.abort = [] { return true; };
    EXPECT_EQ(download.Run(params), FlashResult::Failed);
    EXPECT_EQ(target.EraseCount(), erases);
    EXPECT_EQ(Messages(), "");
}

// Exit ends the worker at the next safe point; once the erase has begun it
// first says what the flash holds, as Abort does. After the last word the
// flash holds every word, and a stop says so, without "only".
TEST_F(VardokDownload, AStopSaysWhatTheFlashHoldsBeforeTheWorkerEnds)
{
    WriteMap(MapOf({{0x10, 0x1}, {0x20, 0x2}}, 0x100));
    const std::string stopped = "Vardok: The download was stopped.\n\nThe flash memory was erased and ";
    const std::string again = ": start the download again before using the instrument.\n";
    struct Case {
        bool exit;  // else Abort
        int word;   // the stop comes before this word goes out; -1: before the erase
        std::string messages;
    };
    const std::string all = stopped + "holds all 2 of the map's words (up to address 0x20): nothing is left to program.\n";
    const Case cases[] = {
        {true, -1, ""},
        {true, 0, stopped + "holds none of the map's words (to program: 2)" + again},
        {true, 1, stopped + "holds only the first 1 of the map's words (up to address 0x10; to program: 2)" + again},
        {true, 2, all},
        {false, 2, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.exit ? "exit before word " : "abort before word ") + std::to_string(c.word));
        host.messages.clear();
        target.ClearLog();
        const int erases = target.EraseCount();
        auto now = [&] { return c.word < 0 || (target.EraseCount() > erases && target.ProgramCount() >= c.word); };
        host.stop = [&] { return c.exit && now(); };
        host.abort = [&] { return !c.exit && now(); };
        EXPECT_EQ(download.Run(params), c.exit ? FlashResult::Stopped : FlashResult::Failed);
        EXPECT_EQ(target.EraseCount(), erases + (c.word < 0 ? 0 : 1));
        EXPECT_EQ(target.ProgramCount(), std::max(c.word, 0));
        EXPECT_EQ(Messages(), c.messages);
    }
}

// An erase command cut halfway (the cable pulled at its third cycle) may
// have erased part of the chip: the box says so, never that it was erased.
TEST_F(VardokDownload, AnEraseCutHalfwaySaysTheFlashMayBePartlyErased)
{
    WriteMap(MapOf({{0x10, 0x1}, {0x20, 0x2}}, 0x100));
    target.CutDuringErase();
    EXPECT_EQ(download.Run(params), FlashResult::Failed);
    EXPECT_EQ(target.EraseCount(), 0);
    EXPECT_EQ(target.ProgramCount(), 0);
    EXPECT_EQ(Messages(), "ERROR: BDM Communication error\n\nThe target on LPT1 did not take the erase command: is the "
                          "cable connected and the target powered?\n\nThe flash memory may be partly erased and "
                          "holds none of the map's words (to program: 2): start the download again before using the "
                          "instrument.\n");
}

TEST_F(VardokDownload, ZeroWordNeverPassesTheWriteCheckOnNotReady)
{
    WriteMap(MapOf({{0x10, 0x0000}}, 0x100));
    params.writeCheck = true;
    target.NotReadyFetches(-1);
    EXPECT_EQ(download.Run(params), FlashResult::Failed);
    EXPECT_EQ(Messages(), "ERROR: Writte error at address: 10!\n\nThe flash memory was erased and holds none of the map's words (to program: 1): start the download again before using the instrument.\n");
}

TEST_F(VardokDownload, MissingChoicesAndDeadLinkAreReported)
{
    WriteMap(MapOf({{0x10, 0x1}}, 0x10));
    params.row = 0;
    EXPECT_EQ(download.Run(params), FlashResult::Failed);
    params.row = 1;
    params.mapPath.Empty();
    EXPECT_EQ(download.Run(params), FlashResult::Failed);
    // Line 38, the caption of warnings, has a built-in text too.
    EXPECT_EQ(Messages(), "Vardok: Please select FROM type!\nVardok: Please select memory map file!\n");

    host.messages.clear();
    WriteMap(MapOf({{0x10, 0x1}}, 0x10));
    target.HoldDataLine(false);
    EXPECT_EQ(download.Run(params), FlashResult::Failed);
    // The general text, then what failed: here the target at the chip select.
    EXPECT_EQ(Messages().rfind("ERROR: BDM Communication error\n\nThe target on LPT1 did not take the chip-select "
                               "settings of " + params.chipSelectPath.str(), 0),
              0u)
        << Messages();
}

TEST_F(VardokDownload, AMissingChipSelectFileIsNamed)
{
    WriteMap(MapOf({{0x10, 0x1}}, 0x10));
    params.row = 1;
    params.chipSelectPath = params.chipSelectPath + ".missing";
    EXPECT_EQ(download.Run(params), FlashResult::Failed);
    EXPECT_EQ(Messages(), "ERROR: BDM Communication error\n\nThe chip-select file " + params.chipSelectPath.str() +
                              " cannot be opened: it must lie beside vardok.ini.\n");
}

// The cable pulled while the words go out: the box says which word was not
// taken and that the erased flash is now only partly programmed.
TEST_F(VardokDownload, ACablePulledDuringTheWordsLeavesThemPartlyProgrammed)
{
    WriteMap(MapOf({{0x10, 0x1}, {0x20, 0x2}, {0x30, 0x3}, {0x40, 0x4}}, 0x100));
    host.abort = [&] {
        if (target.ProgramCount() >= 2)
            target.HoldDataLine(false);
        return false;
    };
    EXPECT_EQ(download.Run(params), FlashResult::Failed);
    EXPECT_EQ(target.ProgramCount(), 2);
    EXPECT_EQ(Messages(), "ERROR: BDM Communication error\n\nThe target on LPT1 did not take the word at address 30.\n\n"
                          "The flash memory was erased and holds only the first 2 of the map's words (up to address "
                          "0x20; to program: 4): start the download again before using the instrument.\n");
}

namespace {

// One download through the ppdev port (as the program uses it) over the
// simulated target, whose register accesses fail from failAt on.
struct PortRun {
    explicit PortRun(long failAt)
    {
        sys.record = false;
        sys.failAfter = failAt;
        link.Sleep = [](int) {};
        link.SetPortBase(kPortBaseLpt1);
        host.onStatus = [this](const std::string& text) {
            if (text == "Erasing FROM")
                eraseAt = sys.accesses;
            else if (text == " " && eraseEnd < 0)
                eraseEnd = sys.accesses;  // the erase command is out, and its wait over
        };
    }
    BdmTarget target{BdmTarget::Chip::Amd};
    RecordingPpdev sys{&target};
    CPpdevPortIo io{nullptr, &sys};
    CBdmLink link{&io};
    CVardokTexts texts;
    DownloadRecordingHost host;
    long eraseAt = -1;
    long eraseEnd = -1;
};

class VardokPortWalk : public ::testing::TestWithParam<bool> {};

} // namespace

// The port fails at one access, and from then on at every one: walked over
// every 17-bit transfer from the erase command to the end of a download (at
// its control read, its first and middle status reads and its last clock
// write), with the words read back and without. Each run ends with one message that names
// the port and the failure and says what the flash now holds: during the
// erase command that it may be partly erased, after it the words it says
// are there are there (the word in flight may be too).
TEST_P(VardokPortWalk, APortFailingAtAnyAccessAfterTheEraseSaysWhatTheFlashHolds)
{
    const std::string dir = korvane::test::MakeTempDir("vwalk");
    korvane::test::WriteFileBytes(dir + "/cipsel.ini", "#0x1FFFF,0x0001\n");
    korvane::test::WriteFileBytes(dir + "/map.rnd", MapOf({{0x10, 0x1234}, {0x20, 0x5678}}, 0x100));
    FlashDownloadParams params;
    params.row = 1;
    params.mapPath = (dir + "/map.rnd").c_str();
    params.chipSelectPath = (dir + "/cipsel.ini").c_str();
    params.writeCheck = GetParam();

    long eraseAt = 0, eraseEnd = 0, end = 0;
    {
        PortRun clean(-1);
        CFlashDownload download(clean.link, clean.texts, clean.host);
        ASSERT_EQ(download.Run(params), FlashResult::Success);
        eraseAt = clean.eraseAt;
        eraseEnd = clean.eraseEnd;
        end = clean.sys.accesses;
    }
    ASSERT_GT(eraseAt, 0);
    ASSERT_GT(eraseEnd, eraseAt);
    ASSERT_GT(end, eraseEnd);
    const std::string head = "BDM Communication error\n\nLPT1 (/dev/parport0): ";
    const std::string cause = std::string(" failed (") + std::strerror(EIO) + "): the transfer was stopped there.";
    const std::string again = ": start the download again before using the instrument.";
    const std::string partly =
        "The flash memory may be partly erased and holds none of the map's words (to program: 2)" + again;
    const std::string states[3] = {
        "The flash memory was erased and holds none of the map's words (to program: 2)" + again,
        "The flash memory was erased and holds only the first 1 of the map's words (up to address 0x10; to program: "
        "2)" + again,
        "The flash memory was erased and holds only the first 2 of the map's words (up to address 0x20; to program: "
        "2)" + again,
    };
    // A transfer is one control read and, for each of its 17 bits, a status
    // read and three control writes; during the download nothing else goes
    // to the port.
    constexpr long kTransfer = 1 + 17 * 4;
    ASSERT_EQ((end - eraseAt) % kTransfer, 0) << "accesses that are no transfer";
    std::vector<long> walk;
    for (long t = eraseAt; t < end; t += kTransfer)
        for (long offset : {0L, 1L, 1L + 8 * 4, kTransfer - 1})
            walk.push_back(t + offset);
    for (long at : walk) {
        PortRun run(at);
        CFlashDownload download(run.link, run.texts, run.host);
        ASSERT_EQ(download.Run(params), FlashResult::Failed) << "access " << at;
        ASSERT_EQ(run.host.messages.size(), 1u) << "access " << at;
        const Message& m = run.host.messages[0];
        ASSERT_EQ(m.caption, "ERROR") << "access " << at;
        ASSERT_EQ(m.text.rfind(head, 0), 0u) << "access " << at << ": " << m.text;
        ASSERT_NE(m.text.find(cause), std::string::npos) << "access " << at << ": " << m.text;
        if (at < eraseEnd) {
            ASSERT_EQ(m.text.substr(m.text.size() - std::min(m.text.size(), partly.size())), partly)
                << "access " << at << ": " << m.text;
            ASSERT_EQ(m.text.find("was erased"), std::string::npos) << "access " << at << ": " << m.text;
            continue;
        }
        // The map's words the target holds, from the first.
        const int held = run.target.Word(0x10) != 0x1234 ? 0 : run.target.Word(0x20) != 0x5678 ? 1 : 2;
        bool said = false;
        for (int done : {held, held - 1}) {
            const std::string& state = states[std::max(done, 0)];
            said = said || (done >= 0 && m.text.size() > state.size() &&
                             m.text.compare(m.text.size() - state.size(), state.size(), state) == 0);
        }
        ASSERT_TRUE(said) << "access " << at << ", words held " << held << ": " << m.text;
    }
}

INSTANTIATE_TEST_SUITE_P(ReadBack, VardokPortWalk, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return std::string(info.param ? "WriteCheckOn" : "WriteCheckOff"); });

// The same in the erase check: the port fails at each transfer of its first
// reads (the check reads the whole chip, so the walk stops there). Nothing
// is programmed yet, and the message says so.
TEST(VardokPortWalkEraseCheck, APortFailingInTheEraseCheckSaysTheFlashIsErased)
{
    const std::string dir = korvane::test::MakeTempDir("vwalk");
    korvane::test::WriteFileBytes(dir + "/cipsel.ini", "#0x1FFFF,0x0001\n");
    korvane::test::WriteFileBytes(dir + "/map.rnd", MapOf({{0x10, 0x1234}, {0x20, 0x5678}}, 0x100));
    FlashDownloadParams params;
    params.row = 1;
    params.mapPath = (dir + "/map.rnd").c_str();
    params.chipSelectPath = (dir + "/cipsel.ini").c_str();
    params.eraseCheck = true;
    constexpr long kTransfer = 1 + 17 * 4;
    // A word read is four transfers: the command, two address words, the fetch.
    for (long t = 0; t < 3 * 4; ++t) {
        for (long offset : {0L, 1L, 1L + 8 * 4, kTransfer - 1}) {
            const long into = t * kTransfer + offset;
            PortRun run(-1);
            // The status line is cleared once the erase command went out.
            run.host.onStatus = [&run, into](const std::string& text) {
                if (text == " " && run.sys.failAfter < 0)
                    run.sys.failAfter = run.sys.accesses + into;
            };
            CFlashDownload download(run.link, run.texts, run.host);
            ASSERT_EQ(download.Run(params), FlashResult::Failed) << "access " << into;
            ASSERT_EQ(run.host.messages.size(), 1u) << "access " << into;
            const std::string& text = run.host.messages[0].text;
            EXPECT_EQ(text.rfind("BDM Communication error\n\nLPT1 (/dev/parport0): ", 0), 0u) << text;
            const std::string state = "\n\nThe flash memory was erased and holds none of the map's words (to program: "
                                      "2): start the download again before using the instrument.";
            ASSERT_GT(text.size(), state.size()) << text;
            EXPECT_EQ(text.substr(text.size() - state.size()), state) << "access " << into;
            EXPECT_EQ(run.target.ProgramCount(), 0);
        }
    }
}
