/*
 * Checks CAdapterFinder at two levels: its block codec and answer table on bytes built here, and
 * its searches and writes against a FakeAdapter on the loopback interface. FullBlock gives the
 * 99-byte settings block that the codec tests decode, alter and encode, and that the fake sends
 * back in many of the searches. A search fills the finder's table; a write test takes an entry's
 * settings from it, changes them and sends them, and the entry may change only once the write is
 * confirmed. Language texts and the socket pump hook outlive a test, so the fixture sets the texts
 * before each one and clears the hook after it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "link/net/AdapterFinder.h"
#include "link/FakeAdapter.h"
#include "platform/LangStrings.h"
#include "support/TestEnv.h"

using korvane::test::FakeAdapter;

namespace {

using Clock = std::chrono::steady_clock;

// Cuts to whole milliseconds, so a wait can read slightly short; the steady clock keeps a change
// of the system time out of the result.
long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

const uint8_t kMacA[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
// Differs from kMacA in the last byte alone, so a table that compared fewer than all six bytes
// would merge the two adapters.
const uint8_t kMacB[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};

// Each status has a text of its own, so a test that compares the text also proves which outcome
// was reported.
void SetStatusTexts()
{
    SetLangString(31071, "no socket");
    SetLangString(31072, "no broadcast");
    SetLangString(31073, "no connection");
    SetLangString(31074, "searching");
    SetLangString(31075, "writing");
    SetLangString(31076, "%d so far");
    SetLangString(31077, "Found %d adapter(s)");
    SetLangString(31078, "write confirmed");
    SetLangString(31079, "no adapter");
    SetLangString(31080, "write not confirmed");
}

// A settings block with every field set, built byte by byte.
std::string FullBlock()
{
    // Block supplies the tag, the MAC and the name; the values below overwrite only what lies
    // between the MAC and the name.
    std::string b = FakeAdapter::Block("FIND", kMacA, 99, "CONVERTER-1");
    const unsigned char fields[] = {
        0x01, // 10 flag
        192, 168, 1, 20, // 11 address
        255, 255, 255, 0, // 15 mask
        192, 168, 1, 1, // 19 gateway
        0x12, 0x34, // 23 port
        10, 0, 0, 5, // 25 fourth address
        0x0B, 0xB8, // 29 port
        0xF4, // 31 baud code (9600)
        0x07, // 32 data bits
        0x02, // 33 parity
        0x02, // 34 stop bits
        0x35, 0xA5, // 35, 36
        0x01, 0x02, 0x03, 0x04, 0xFF, 0xFE, // 37, 39, 41
        0x01, // 43 flag
        0x01, 0x05, // 44 version 1.5
        0x01, 0x47, // 46, 47 flags
    };
    // The 38 values fill bytes 10 to 47, right up to the name at 48. A value added or left out
    // would shift the fields behind it; the numbers in the list's comments are these offsets.
    for (size_t i = 0; i < sizeof fields; ++i)
        b[10 + i] = static_cast<char>(fields[i]);
    return b;
}

AdapterRecord RecordOf(const std::string& bytes)
{
    AdapterRecord r;
    // The copy stops at the end of the reply area, while the length below is the size of the bytes
    // given.
    std::memcpy(r.abReply, bytes.data(), std::min<size_t>(bytes.size(), sizeof r.abReply));
    r.nReplyLength = static_cast<int>(bytes.size());
    return r;
}

// Reads [TCPIP] back from the settings file with Python's INI reader.
std::string TcpipKeysFromFile()
{
    std::string out;
    // A separate program reads the file, so the test proves what was written to it and not what
    // this process may still hold in memory. A missing section or key raises an error in the
    // script, and the comparison then fails.
    korvane::test::RunProgram({"/usr/bin/python3", "-c",
                                  "import configparser,sys\n"
                                  "c=configparser.ConfigParser()\n"
                                  "c.read(sys.argv[1])\n"
                                  "print(c['TCPIP']['NETMASK'], c['TCPIP']['GATEWAY'])",
                                  korvane::test::ProfilePath()},
        &out);
    // Python's print ends its output with a line break, which the expected strings do not have.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Gives each test its own fake and a finder aimed at it, with a 300 ms time-out that keeps
// searches waiting for silence short. Tests that need another time-out set it themselves.
class AdapterFinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetStatusTexts();
        finder.SetBroadcastAddress("127.0.0.1");
        finder.SetPorts(0, adapter.UdpPort(), adapter.TcpPort());
        finder.SetTimeout(300);
    }
    // The hook is static and may hold references to a test's local variables, so it must not stay
    // set once the test has returned.
    void TearDown() override { CSocketEx::SetPumpHook(nullptr); }

    CString Status()
    {
        CString text;
        finder.GetStatus(&text);
        return text;
    }

    // Declared before the finder, so it is destroyed after it: the finder's sockets go while the
    // fake still exists.
    FakeAdapter adapter;
    CAdapterFinder finder;
};

} // namespace

TEST(AdapterCodec, DecodeReadsEveryFieldAndWritesMaskAndGatewayToSettings)
{
    AdapterSettings s;
    CAdapterFinder::DecodeSettings(RecordOf(FullBlock()), s);
    EXPECT_EQ(0, std::memcmp(s.abMac, kMacA, 6));
    EXPECT_EQ(s.byFlag10, 1);
    // Numbers of several bytes stand high byte first: 192, 168, 1, 20 gives C0 A8 01 14, and the
    // port bytes 0B B8 give 3000.
    EXPECT_EQ(s.dwIpAddress, 0xC0A80114u);
    EXPECT_EQ(s.dwNetmask, 0xFFFFFF00u);
    EXPECT_EQ(s.dwGateway, 0xC0A80101u);
    EXPECT_EQ(s.nPort1, 0x1234);
    EXPECT_EQ(s.dwFourthAddress, 0x0A000005u);
    EXPECT_EQ(s.nPort2, 3000);
    // Serial settings are decoded to list positions, not values: code 0xF4 is position 3, seven
    // data bits position 1 and two stop bits position 1. Parity comes through as the byte itself.
    EXPECT_EQ(s.byBaudIndex, 3);
    EXPECT_EQ(s.byDataBitsIndex, 1);
    EXPECT_EQ(s.byParity, 2);
    EXPECT_EQ(s.byStopBitsIndex, 1);
    EXPECT_EQ(s.byOption35, 0x35);
    EXPECT_EQ(s.byOption36, 0xA5);
    EXPECT_EQ(s.nNumber37, 0x0102);
    EXPECT_EQ(s.nNumber39, 0x0304);
    EXPECT_EQ(s.nNumber41, 0xFFFE);
    EXPECT_EQ(s.byFlag43, 1);
    EXPECT_EQ(s.nVersion, 0x0105);
    EXPECT_EQ(s.byFlag46, 1);
    EXPECT_EQ(s.byFlag47, 0x47);
    EXPECT_STREQ(s.szName, "CONVERTER-1");
    EXPECT_EQ(s.nReplyLength, 99);
    // Decoding has a side effect: it also stores the mask and the gateway as dotted text in the
    // settings file.
    EXPECT_EQ(TcpipKeysFromFile(), "255.255.255.0 192.168.1.1");
}

TEST(AdapterCodec, DecodeKeepsTheCallersValuesWhereTheBlockHasNone)
{
    // Baud code 0x12 is not known, so the 5 set beforehand must survive, while 0xFF gives 7 and
    // 0xA0 gives 0. The name is taken from a block of 99 bytes but not from one of 98, although it
    // starts at byte 48.
    const struct {
        const char* what;
        int length;
        unsigned char baud, data, stop;
        int baudIndex, dataIndex, stopIndex;
        const char* name;
    } cases[] = {
        {"unknown baud code", 99, 0x12, 0x08, 0x01, 5, 0, 0, "CONVERTER-1"},
        {"115200 baud, two stop bits", 99, 0xFF, 0x08, 0x02, 7, 0, 1, "CONVERTER-1"},
        {"48 bytes carry no name", 48, 0xA0, 0x07, 0x01, 0, 1, 0, "keep"},
        {"98 bytes carry no name", 98, 0xA0, 0x07, 0x01, 0, 1, 0, "keep"},
    };
    for (const auto& c : cases) {
        std::string b = FullBlock();
        b[31] = static_cast<char>(c.baud);
        b[32] = static_cast<char>(c.data);
        b[34] = static_cast<char>(c.stop);
        b.resize(static_cast<size_t>(c.length));
        AdapterSettings s;
        // Set before decoding, as is the name below, so that a field left alone can be told from
        // one that was decoded.
        s.byBaudIndex = 5;
        std::strcpy(s.szName, "keep");
        CAdapterFinder::DecodeSettings(RecordOf(b), s);
        EXPECT_EQ(s.byBaudIndex, c.baudIndex) << c.what;
        EXPECT_EQ(s.byDataBitsIndex, c.dataIndex) << c.what;
        EXPECT_EQ(s.byStopBitsIndex, c.stopIndex) << c.what;
        EXPECT_STREQ(s.szName, c.name) << c.what;
        EXPECT_EQ(s.nReplyLength, c.length) << c.what;
    }
}

TEST(AdapterCodec, NameIsCutToFiftyCharacters)
{
    std::string b = FullBlock();
    // Bytes 48 to 101 make 54 characters of name, four more than may be kept.
    b.resize(102);
    for (size_t i = 48; i < b.size(); ++i)
        b[i] = 'N';
    AdapterSettings s;
    CAdapterFinder::DecodeSettings(RecordOf(b), s);
    EXPECT_EQ(std::string(s.szName), std::string(50, 'N'));
}

TEST(AdapterCodec, EncodeGivesTheBlockThatDecodeReads)
{
    AdapterSettings s;
    CAdapterFinder::DecodeSettings(RecordOf(FullBlock()), s);
    AdapterRecord r;
    // Filled with a value the expected block does not hold, so a byte that EncodeSettings fails to
    // write shows up in the comparison.
    std::memset(r.abReply, 0xEE, sizeof r.abReply);
    CAdapterFinder::EncodeSettings(s, r);
    EXPECT_EQ(r.nReplyLength, 99);
    const std::string expected = FullBlock();
    // The four tag bytes are left out, since they belong to the command and not to the settings;
    // the other 95 of the 99 must match.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.abReply) + 4, 95), expected.substr(4, 95));

    CAdapterFinder finder;
    // A write command takes its body from the record's reply area, so EncodeSettings has to run
    // first; BuildCommand puts its own tag in front.
    finder.BuildCommand(r, ADAPTER_SETS);
    EXPECT_EQ(r.nRequestLength, 99);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.abRequest), 4), "SETS");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.abRequest) + 4, 95), expected.substr(4, 95));
}

TEST(AdapterCodec, BuildCommandFillsTheRequestArea)
{
    // The lengths are given outright because the closing zero byte is part of the request, and a
    // string made from the literal alone would stop before it. Unknown commands leave a request of
    // length 0.
    const struct {
        int command;
        std::string bytes;
    } cases[] = {
        {ADAPTER_FIND, std::string("FIND\0", 5)},
        {ADAPTER_RST, std::string("RST\0", 4)},
        {0, std::string()},
        {9, std::string()},
    };
    CAdapterFinder finder;
    for (const auto& c : cases) {
        AdapterRecord r;
        finder.BuildCommand(r, c.command);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(r.abRequest), static_cast<size_t>(r.nRequestLength)), c.bytes)
            << c.command;
    }
}

TEST(AdapterCodec, DottedQuads)
{
    // An empty part between dots counts as 0, but a text ending in a dot is refused. Parts above
    // 255 are let through: 256 in front gives 00 and 300 at the end gives 2C. Refused texts parse
    // to 0, so only IsDottedQuad tells them from a real zero address.
    const struct {
        const char* text;
        BOOL dotted;
        DWORD value;
    } cases[] = {
        {"192.168.1.1", TRUE, 0xC0A80101u},
        {"1..2.3", TRUE, 0x01000203u},
        {"256.1.1.300", TRUE, 0x0001012Cu},
        {"192.168.1.", FALSE, 0},
        {"192.168.1.1.5", FALSE, 0},
        {"192.168.a.1", FALSE, 0},
        {"1.2.3", FALSE, 0},
        {"", FALSE, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CAdapterFinder::IsDottedQuad(c.text), c.dotted) << c.text;
        EXPECT_EQ(CAdapterFinder::ParseDottedQuad(c.text), c.value) << c.text;
    }
    EXPECT_EQ(CAdapterFinder::FormatDottedQuad(0xC0A80101u), "192.168.1.1");
    EXPECT_EQ(CAdapterFinder::FormatDottedQuad(0xFF000000u), "255.0.0.0");
}

TEST(AdapterTable, AnswersAreKeyedByMacAndBounded)
{
    CAdapterFinder finder;
    std::string first = FakeAdapter::Block("FIND", kMacA, 99, "first");
    std::string later = FakeAdapter::Block("FIND", kMacA, 99, "later");
    std::string other = FakeAdapter::Block("FIND", kMacB, 255, "other");
    // AddReply returns the entry's index, or -1 when the answer is not taken.
    auto add = [&](const std::string& b) { return finder.AddReply(reinterpret_cast<const BYTE*>(b.data()), static_cast<int>(b.size())); };

    EXPECT_EQ(add(first), 0);
    // The same MAC gives the same index again, and the later answer replaces the earlier one, as
    // the name read below shows.
    EXPECT_EQ(add(later), 0);
    EXPECT_EQ(add(other), 1);
    EXPECT_EQ(add(std::string("FIND\0\x11\x22", 7)), -1);
    // One byte short of the 48 that come before the name.
    EXPECT_EQ(add(std::string(47, 'x')), -1);
    ASSERT_EQ(finder.GetCount(), 2);
    AdapterSettings s;
    ASSERT_TRUE(finder.GetSettings(0, &s));
    EXPECT_STREQ(s.szName, "later");
    // The 255-byte answer was taken, but cut to the size of the reply area.
    EXPECT_EQ(finder.GetRecord(1)->nReplyLength, CAdapterFinder::kReplyArea);

    // An index equal to the count leaves the output as it was.
    std::strcpy(s.szName, "untouched");
    EXPECT_FALSE(finder.GetSettings(2, &s));
    EXPECT_FALSE(finder.GetSettings(-1, &s));
    EXPECT_STREQ(s.szName, "untouched");

    // Two entries exist already, so filling starts at 2. The index is spread over the last two MAC
    // bytes, which keeps the addresses distinct beyond 255 entries as well.
    for (int i = 2; i < CAdapterFinder::kMaxAdapters; ++i) {
        const uint8_t mac[6] = {1, 2, 3, 4, uint8_t(i >> 8), uint8_t(i)};
        EXPECT_EQ(add(FakeAdapter::Block("FIND", mac)), i);
    }
    const uint8_t extra[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(add(FakeAdapter::Block("FIND", extra)), -1);
    EXPECT_EQ(finder.GetCount(), CAdapterFinder::kMaxAdapters);
}

TEST_F(AdapterFinderTest, BroadcastSearchKeepsOneEntryPerMacAndWritesTheTcpipKeys)
{
    std::string reply = FullBlock();
    // Two answers with one MAC to a single request, which must end as one entry.
    adapter.SetReplies("FIND", {{reply}, {reply}});
    EXPECT_TRUE(finder.Search(nullptr, ADAPTER_FIND));
    EXPECT_EQ(finder.GetCount(), 1);
    EXPECT_EQ(finder.GetStatus(nullptr), 0);
    EXPECT_FALSE(finder.IsSearching());
    EXPECT_EQ(Status(), "Found 1 adapter(s)");
    EXPECT_EQ(adapter.Requests(), std::vector<std::string>({std::string("FIND\0", 5)}));

    AdapterSettings s;
    ASSERT_TRUE(finder.GetSettings(0, &s));
    EXPECT_EQ(0, std::memcmp(s.abMac, kMacA, 6));
    EXPECT_EQ(TcpipKeysFromFile(), "255.255.255.0 192.168.1.1");
}

TEST_F(AdapterFinderTest, BroadcastSearchWithoutAnswerEndsAfterFiveSeconds)
{
    finder.SetTimeout(5000);
    auto start = Clock::now();
    EXPECT_FALSE(finder.Search(nullptr, ADAPTER_FIND));
    const long long elapsed = MsSince(start);
    EXPECT_GE(elapsed, 4990); // whole milliseconds of the tick count: never before its time
    EXPECT_EQ(finder.GetCount(), 0);
    // Finding nothing is not an error: the search returns FALSE, but the status code stays 0.
    EXPECT_EQ(finder.GetStatus(nullptr), 0);
    EXPECT_EQ(Status(), "no adapter");
}

TEST_F(AdapterFinderTest, EachNewAnswerExtendsTheBroadcastSearch)
{
    // The second answer comes well inside the time-out even on a busy machine.
    finder.SetTimeout(3000);
    // The second answer is held back 300 ms. Counted anew from there, the 3000 ms end the search
    // after 3300 at the earliest; without the extension it would end at about 3000.
    adapter.SetReplies("FIND", {{FakeAdapter::Block("FIND", kMacA)}, {FakeAdapter::Block("FIND", kMacB), 300}});
    auto start = Clock::now();
    EXPECT_TRUE(finder.Search(nullptr, ADAPTER_FIND));
    EXPECT_GE(MsSince(start), 3290); // whole milliseconds of the tick count
    EXPECT_EQ(finder.GetCount(), 2);
}

TEST_F(AdapterFinderTest, DatagramsFromAnotherPortAreNotAnswers)
{
    // The answer itself is a valid block, so its source port is the one reason to drop it.
    adapter.AnswerFromOtherPort(true);
    adapter.SetReplies("FIND", {{FullBlock()}});
    EXPECT_FALSE(finder.Search(nullptr, ADAPTER_FIND));
    EXPECT_EQ(finder.GetCount(), 0);
}

TEST_F(AdapterFinderTest, OverlongAnswersAreCutAndShortOnesDropped)
{
    std::string overlong = FakeAdapter::Block("FIND", kMacA, 255, "");
    for (size_t i = 48; i < overlong.size(); ++i)
        overlong[i] = 'L';
    // The six-byte answer comes first, so the search must also go on after dropping it.
    adapter.SetReplies("FIND", {{std::string("FIND\x01\x02", 6)}, {overlong}});
    EXPECT_TRUE(finder.Search(nullptr, ADAPTER_FIND));
    ASSERT_EQ(finder.GetCount(), 1);
    EXPECT_EQ(finder.GetRecord(0)->nReplyLength, CAdapterFinder::kReplyArea);
    AdapterSettings s;
    ASSERT_TRUE(finder.GetSettings(0, &s));
    EXPECT_EQ(std::string(s.szName), std::string(50, 'L'));
}

TEST_F(AdapterFinderTest, WriteIsConfirmedOnlyByTheConfirmation)
{
    // The tag counts only at the start of an answer: the second case holds SETC from its fifth
    // byte on and must not confirm.
    const struct {
        const char* what;
        std::string reply;
        BOOL confirmed;
        const char* message;
    } cases[] = {
        {"refusal", FakeAdapter::Block("FAIL", kMacA, 10, nullptr), FALSE, "write not confirmed"},
        {"SETC inside other bytes", "xxxxSETCxxxx", FALSE, "write not confirmed"},
        {"confirmation", FakeAdapter::Block("SETC", kMacA, 10, nullptr), TRUE, "write confirmed"},
    };
    for (const auto& c : cases) {
        // A fake and a finder for each case, so that neither requests nor table entries carry over
        // from the case before.
        FakeAdapter fake;
        CAdapterFinder f;
        f.SetBroadcastAddress("127.0.0.1");
        f.SetPorts(0, fake.UdpPort(), fake.TcpPort());
        f.SetTimeout(300);
        fake.SetReplies("FIND", {{FullBlock()}});
        fake.SetReplies("SETT", {{c.reply}});
        ASSERT_TRUE(f.Search(nullptr, ADAPTER_FIND)) << c.what;

        AdapterSettings wanted;
        ASSERT_TRUE(f.GetSettings(0, &wanted));
        wanted.dwIpAddress = 0xC0A8010Au;
        wanted.byBaudIndex = 7;
        std::strcpy(wanted.szName, "RENAMED");
        // Ends at the first answer: a write that waited out this time-out
        // would outlast the test's own limit and fail it.
        f.SetTimeout(600000);
        EXPECT_EQ(f.Configure(wanted, nullptr, ADAPTER_SETT), c.confirmed) << c.what;
        CString message;
        EXPECT_EQ(f.GetStatus(&message), 0);
        EXPECT_EQ(message, c.message) << c.what;

        // The search's FIND was sent first, so the write is the last request.
        const std::string sent = fake.Requests().back();
        ASSERT_EQ(sent.size(), 99u) << c.what;
        EXPECT_EQ(sent.substr(0, 4), "SETT");

        ASSERT_EQ(f.GetCount(), 1) << c.what;
        const AdapterRecord* entry = f.GetRecord(0);
        AdapterSettings now;
        f.GetSettings(0, &now);
        if (c.confirmed) {
            // A confirmed write puts the sent block into the table, tag included, so the entry now
            // begins with SETT and shows the new settings without another search.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry->abReply), 99), sent);
            EXPECT_EQ(now.dwIpAddress, 0xC0A8010Au);
            EXPECT_STREQ(now.szName, "RENAMED");
        } else {
            // After a refusal the entry is still the answer to the search, with the address ending
            // in 20 and not the 10 that was asked for.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry->abReply), 4), "FIND") << c.what;
            EXPECT_EQ(now.dwIpAddress, 0xC0A80114u) << c.what;
        }
    }
}

TEST_F(AdapterFinderTest, SearchRefusesWriteCommandsWithoutSending)
{
    adapter.SetReplies("FIND", {{FullBlock()}});
    ASSERT_TRUE(finder.Search(nullptr, ADAPTER_FIND));
    EXPECT_FALSE(finder.Search(nullptr, ADAPTER_SETT));
    // The refused call still empties the table that the first search had filled.
    EXPECT_EQ(finder.GetCount(), 0);
    // Gives a request sent by mistake time to reach the fake; the one it has seen is the first
    // search's.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(adapter.Requests().size(), 1u);
}

TEST_F(AdapterFinderTest, StoppedSearchIsReportedAsStoppedAndTheNextOneRuns)
{
    finder.SetTimeout(5000);
    adapter.SetReplies("FIND", {{FullBlock()}});
    int passes = 0;
    // The hook runs inside the search's own wait, which lets the test ask for a stop while Search
    // has not yet returned.
    CSocketEx::SetPumpHook([&](void*) {
        if (++passes == 50)
            finder.RequestStop();
        return FALSE;
    });
    // A stopped search returns FALSE even though an adapter was found, so callers need WasStopped
    // and GetCount to tell this from an empty result.
    EXPECT_FALSE(finder.Search(nullptr, ADAPTER_FIND));
    EXPECT_TRUE(finder.WasStopped());
    EXPECT_EQ(passes, 50) << "the search went on after the stop";
    EXPECT_EQ(finder.GetStatus(nullptr), 0);
    EXPECT_EQ(finder.GetCount(), 1); // what came before the stop stays

    CSocketEx::SetPumpHook(nullptr);
    finder.SetTimeout(300);
    EXPECT_TRUE(finder.Search(nullptr, ADAPTER_FIND));
    // The stop holds for one search: the next one clears it.
    EXPECT_FALSE(finder.WasStopped());
}

TEST_F(AdapterFinderTest, SearchByAddressTalksTcpAndEndsAtTheFirstAnswer)
{
    // Ends at the first answer: a search that waited out this time-out would
    // outlast the test's own limit and fail it.
    finder.SetTimeout(600000);
    adapter.SetReplies("FIND", {{FullBlock()}});
    EXPECT_TRUE(finder.Search("127.0.0.1", ADAPTER_FIND));
    EXPECT_EQ(finder.GetCount(), 1);
    EXPECT_EQ(Status(), "Found 1 adapter(s)");
    EXPECT_EQ(adapter.TcpConnections(), 1);
    EXPECT_FALSE(finder.IsSocketUsable()); // the exchange's own connection is gone
}

TEST_F(AdapterFinderTest, KeptConnectionServesSearchesAndWrites)
{
    adapter.SetReplies("FIND", {{FullBlock()}});
    adapter.SetReplies("SETS", {{FakeAdapter::Block("SETC", kMacA, 10, nullptr)}});
    EXPECT_TRUE(finder.SearchTcp("127.0.0.1", ADAPTER_FIND));
    EXPECT_TRUE(finder.IsSocketUsable());
    // The second search must reuse the open connection, and its answer, with the same MAC, must
    // not add an entry.
    EXPECT_TRUE(finder.SearchTcp("127.0.0.1", ADAPTER_FIND));
    EXPECT_EQ(finder.GetCount(), 1);

    AdapterSettings s;
    ASSERT_TRUE(finder.GetSettings(0, &s));
    s.byParity = 1;
    EXPECT_TRUE(finder.ConfigureTcp(s, "127.0.0.1", ADAPTER_SETS));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(finder.GetRecord(0)->abReply), 4), "SETS");
    // Two searches and one write make three requests, all over the one connection.
    EXPECT_EQ(adapter.TcpConnections(), 1);
    EXPECT_EQ(adapter.Requests().size(), 3u);
    // A reset command is refused as a search here too, even with a connection open.
    EXPECT_FALSE(finder.SearchTcp("127.0.0.1", ADAPTER_RST));
}

TEST_F(AdapterFinderTest, KeptConnectionThatCannotBeMadeSaysSo)
{
    finder.SetPorts(0, adapter.UdpPort(), 1); // nothing listens on port 1
    EXPECT_FALSE(finder.SearchTcp("127.0.0.1", ADAPTER_FIND));
    CString message;
    // Unlike a search without answers, a failed connection gives the status code -1, and its text
    // comes with a line break added.
    EXPECT_EQ(finder.GetStatus(&message), -1);
    EXPECT_EQ(message, "no connection\n");
}

TEST_F(AdapterFinderTest, PackTextWithForeignConversionIsShownAsItStands)
{
    // This text comes from a language pack, not from the code: used as a format, its %s and %n
    // would make the formatter use arguments of the wrong type. The next test's SetUp puts the
    // usual text back.
    SetLangString(31077, "%s adapters %n");
    adapter.SetReplies("FIND", {{FullBlock()}});
    EXPECT_TRUE(finder.Search(nullptr, ADAPTER_FIND));
    // The count is left out altogether, since the text has no place for a number.
    EXPECT_EQ(Status(), "%s adapters %n");
}
