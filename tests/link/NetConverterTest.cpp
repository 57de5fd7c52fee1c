/*
 * Checks how CNetConverter reads, changes and searches the serial settings of a network converter,
 * with a FakeAdapter on the loopback address as the peer. ReplyWith makes the record the fake
 * returns to FIND, and Prepare installs it and points the finder at the fake's ports, so it must
 * come before any call on the converter. The tests then compare return values with the SETS
 * requests the fake has recorded. The search candidate belongs to the class, not to one object,
 * and is reset for each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "link/net/NetConverter.h"
#include "link/FakeAdapter.h"

using korvane::test::FakeAdapter;

namespace {

const uint8_t kMac[6] = {0x00, 0x20, 0x4A, 0x41, 0x05, 0x10};

// A FIND reply whose serial side is rate code, parity and version given.
std::string ReplyWith(int rate, int parity, int version, int option47 = 0x47)
{
    // The block is decoded, changed and encoded over a copy of itself, so the fields not set here
    // keep the values the block came with.
    AdapterRecord record;
    std::string tag = FakeAdapter::Block("FIND", kMac, 99, "CONV");
    std::memcpy(record.abReply, tag.data(), tag.size());
    record.nReplyLength = 99;
    AdapterSettings s;
    CAdapterFinder::DecodeSettings(record, s);
    s.byBaudIndex = BYTE(rate);
    s.byParity = BYTE(parity);
    s.byDataBitsIndex = 0;
    s.byStopBitsIndex = 0;
    s.nVersion = version;
    s.byFlag47 = BYTE(option47);
    AdapterRecord out = record;
    CAdapterFinder::EncodeSettings(s, out);
    std::string bytes(reinterpret_cast<const char*>(out.abReply), 99);
    // The first four bytes are the tag; they must read FIND for the encoded record to serve as a
    // reply.
    bytes.replace(0, 4, "FIND");
    return bytes;
}

AdapterSettings Decoded(const std::string& bytes)
{
    AdapterRecord r;
    std::memcpy(r.abReply, bytes.data(), std::min<size_t>(bytes.size(), sizeof r.abReply));
    r.nReplyLength = static_cast<int>(bytes.size());
    AdapterSettings s;
    CAdapterFinder::DecodeSettings(r, s);
    return s;
}

// Keeps the order of arrival, so back() is the last request sent. A request shorter than the tag
// simply does not match.
std::vector<std::string> RequestsTagged(const FakeAdapter& fake, const std::string& tag)
{
    std::vector<std::string> out;
    for (const std::string& r : fake.Requests())
        if (r.compare(0, tag.size(), tag) == 0)
            out.push_back(r);
    return out;
}

struct ConverterFixture : ::testing::Test {
    FakeAdapter fake;
    CNetConverter conv;

    void Prepare(const std::string& findReply)
    {
        fake.SetReplies("FIND", {{findReply}});
        fake.SetReplies("SETS", {{"SETC"}});
        conv.Finder().SetPorts(0, fake.UdpPort(), fake.TcpPort());
        // Keeps the tests short in which no answer comes.
        conv.Finder().SetTimeout(400);
        conv.SetRetryPause(1);
        // Without this, a search could start from the candidate a former test left behind.
        CNetConverter::ResetSearchCandidate();
    }
};

TEST_F(ConverterFixture, ReadsSettingsAndOptionByteOverTcp)
{
    Prepare(ReplyWith(3, 1, 0x105, 0x5A));
    // Five parts, one of them above 255, so this is no valid address.
    EXPECT_FALSE(conv.FindAt("10.0.0.300.1"));
    EXPECT_EQ(conv.GetSettingByte(), 0) << "nothing read yet";
    EXPECT_EQ(conv.GetSettingByte("127.0.0.1"), 0x5A);
    EXPECT_EQ(conv.GetSettingWord(), 0x105);
    // The high bytes are filled to show what is written: rate code 3 becomes baud index 5, giving
    // 0x7705, where a write of the whole int would leave 0x0005.
    int baud = 0x7700, parity = 0x7700;
    ASSERT_TRUE(conv.GetBaudParity(&baud, &parity));
    EXPECT_EQ(baud, 0x7705) << "only the low byte is written";
    EXPECT_EQ(parity, 0x7701);
    EXPECT_GE(RequestsTagged(fake, "FIND").size(), 1u);
}

TEST_F(ConverterFixture, SerialParamsAlreadySetSendNothing)
{
    Prepare(ReplyWith(3, 1, 0x105));
    // The arguments are rate code, data bits, parity and stop bits. Unlike GetBaudParity, this
    // takes the raw code 3, not index 5, so it equals the prepared record.
    EXPECT_TRUE(conv.SetSerialParams("127.0.0.1", 3, 0, 1, 0));
    EXPECT_TRUE(RequestsTagged(fake, "SETS").empty());
    // A different setting goes out with SETS, the rest of the record kept.
    EXPECT_TRUE(conv.SetSerialParams("127.0.0.1", 5, 0, 2, 0));
    auto sets = RequestsTagged(fake, "SETS");
    ASSERT_EQ(sets.size(), 1u);
    AdapterSettings sent = Decoded(sets[0]);
    EXPECT_EQ(sent.byBaudIndex, 5);
    EXPECT_EQ(sent.byParity, 2);
    EXPECT_EQ(sent.nVersion, 0x105);
    EXPECT_EQ(0, std::memcmp(sent.abMac, kMac, 6));
}

TEST_F(ConverterFixture, NoConverterAnswersFalse)
{
    Prepare(ReplyWith(3, 1, 0x105));
    // Has to follow Prepare, which installs a reply; the empty list replaces it.
    fake.SetReplies("FIND", {});
    EXPECT_FALSE(conv.SetSerialParams("127.0.0.1", 3, 0, 1, 0));
    EXPECT_EQ(conv.GetSettingByte("127.0.0.1"), 0);
}

TEST_F(ConverterFixture, SearchFromNineThousandSixHundredEvenRunsTheOtherNineteen)
{
    // Version 0x101 is searched, while 0x100 is refused in a test further down.
    const std::string start = ReplyWith(3, 1, 0x101);
    Prepare(start);
    ASSERT_EQ(conv.StartSearch("127.0.0.1"), 14);
    std::vector<std::pair<int, int>> seen;
    int baud = 0, parity = 0, result = 0;
    // Positive means a setting to try, 0 that the search has run out. That last call writes baud
    // and parity as well, which is checked below.
    while ((result = conv.SearchNextSetting(&baud, &parity)) > 0)
        seen.emplace_back(baud, parity);
    EXPECT_EQ(result, 0);
    // Baud indexes: rate code + 2 (57600 = 8 ... 1200 = 2); parity none, even, odd.
    std::vector<std::pair<int, int>> expected;
    // Parity none gives 7 settings, even 7 less the starting one, odd 6 as it stops at index 3: 19
    // in all.
    for (int p = 0; p < 3; ++p)
        for (int b = 8; b >= (p == 2 ? 3 : 2); --b)
            if (!(b == 5 && p == 1))
                expected.emplace_back(b, p);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(baud, 5);
    EXPECT_EQ(parity, 1);
    auto sets = RequestsTagged(fake, "SETS");
    // One for each of the 19 settings, and one that puts the starting record back.
    ASSERT_EQ(sets.size(), 20u);
    AdapterSettings restored = Decoded(sets.back());
    AdapterSettings original = Decoded(start);
    EXPECT_EQ(restored.byBaudIndex, original.byBaudIndex);
    EXPECT_EQ(restored.byParity, original.byParity);
    // Compared from byte 4 on, because the tags differ: SETS in the request, FIND in the reply.
    EXPECT_EQ(std::string(sets.back(), 4), std::string(start, 4)) << "the record read at the start goes back";
}

TEST_F(ConverterFixture, OldConverterIsNeverSearched)
{
    Prepare(ReplyWith(3, 1, 0x100));
    // Starting still succeeds; the refusal comes with the first step, before anything is written.
    ASSERT_EQ(conv.StartSearch("127.0.0.1"), 14);
    int baud = 0, parity = 0;
    EXPECT_EQ(conv.SearchNextSetting(&baud, &parity), -1);
    EXPECT_TRUE(RequestsTagged(fake, "SETS").empty());
}

TEST_F(ConverterFixture, SearchWithoutStartingSettingsWritesNothingBack)
{
    Prepare(ReplyWith(3, 1, 0x105));
    // Reads the settings without StartSearch, so the search has no starting record to restore.
    ASSERT_TRUE(conv.ReadSettings("127.0.0.1", nullptr));
    int baud = 0, parity = 0;
    EXPECT_GT(conv.SearchNextSetting(&baud, &parity), 0);
    conv.StopSearch();
    EXPECT_EQ(conv.GetSearchStep(), -1);
    // Counted after the stop, so a write by the next call would show.
    size_t before = RequestsTagged(fake, "SETS").size();
    EXPECT_LE(conv.SearchNextSetting(&baud, &parity), 0);
    EXPECT_EQ(RequestsTagged(fake, "SETS").size(), before);
}

TEST_F(ConverterFixture, StopThenNextCallRestoresThenStartsAgain)
{
    Prepare(ReplyWith(3, 1, 0x105));
    ASSERT_EQ(conv.StartSearch("127.0.0.1"), 14);
    int baud = 0, parity = 0;
    ASSERT_GT(conv.SearchNextSetting(&baud, &parity), 0);
    conv.StopSearch();
    // StopSearch leaves the restoring to this call, which reports the starting setting, 5 and 1,
    // and no new candidate.
    EXPECT_LE(conv.SearchNextSetting(&baud, &parity), 0);
    EXPECT_EQ(baud, 5);
    EXPECT_EQ(parity, 1);
    // The search is at its first step again: index 8 without parity.
    EXPECT_EQ(conv.SearchNextSetting(&baud, &parity), 1);
    EXPECT_EQ(baud, 8);
    EXPECT_EQ(parity, 0);
}

} // namespace
