/*
 * Drives the dial-up functions (listing, refresh, connection state, texts and hang-up) against a
 * scripted service kept in memory. The fixture installs that service before a test, and the test
 * fills its vectors, calls the free functions and checks what came back. Names travel through a
 * callback whose long parameter carries the address of the fixture's record. That callback stays
 * registered after a listing, so teardown has to withdraw it as well as take the service away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/DialUp.h"

namespace {

// Scripted phone book and connections.
class ScriptedDialUp : public IDialUpService {
public:
    DWORD EnumEntries(std::vector<CString>& names) override
    {
        names = entries;
        // The names are handed over even with an error code, so a caller has to go by the code and
        // not by the filled vector.
        return entriesError;
    }
    DWORD EnumConnections(std::vector<DialUpConnection>& out) override
    {
        out = connections;
        return 0;
    }
    DWORD GetEntryProperties(const CString&, DialUpEntry&) override { return 0; }
    DWORD GetEntryDialParams(const CString&, DialUpParams&) override { return 0; }
    DWORD Dial(const DialUpParams&, DialUpNotify) override { return 0; }
    DWORD HangUp(const CString& entry) override
    {
        hungUp.push_back(entry.str());
        // Dropping the connection here lets a later state query see the hang-up.
        std::erase_if(connections, [&](const DialUpConnection& c) { return c.entry == entry; });
        return 0;
    }
    // Only 19 has a text; the empty answer for other codes leads RasErrorText to its numbered
    // sentence.
    CString ErrorText(DWORD error) override { return error == 19 ? CString("Authentication failed") : CString(); }

    std::vector<CString> entries;
    DWORD entriesError = 0;
    std::vector<DialUpConnection> connections;
    std::vector<std::string> hungUp;
};

struct Seen {
    std::vector<std::string> names;
    // Zero-based; -1 refuses nothing, since the index compared is at least 0.
    int refuseAt = -1; // index of the entry refused
};

// Records the name before answering, so the refused entry is counted too: with refuseAt 1 the
// second call makes the size 2, 2 - 1 matches, and 0 stops the listing.
int Collect(const char* name, long param)
{
    auto* seen = reinterpret_cast<Seen*>(param);
    seen->names.emplace_back(name);
    return static_cast<int>(seen->names.size()) - 1 == seen->refuseAt ? 0 : 1;
}

class DialUpTest : public ::testing::Test {
protected:
    void SetUp() override { SetDialUpService(&fake); }
    void TearDown() override
    {
        SetDialUpService(nullptr);
        // The registration holds the address of seen, which dies with the fixture; the same
        // callback and parameter must be given to withdraw it.
        WithdrawRasEntryCallback(Collect, reinterpret_cast<long>(&seen));
    }
    ScriptedDialUp fake;
    Seen seen;
};

TEST_F(DialUpTest, ListingStopsAtTheFirstRefusal)
{
    fake.entries = {"Office", "Plant", "Substation"};
    EXPECT_EQ(RASEnumConnections(Collect, reinterpret_cast<long>(&seen)), 1);
    EXPECT_EQ(seen.names, (std::vector<std::string> {"Office", "Plant", "Substation"}));

    // The reset also puts refuseAt back to -1, so it must come before the new value is set.
    seen = {};
    seen.refuseAt = 1;
    EXPECT_EQ(RASEnumConnections(Collect, reinterpret_cast<long>(&seen)), 0);
    EXPECT_EQ(seen.names.size(), 2u);

    seen = {};
    fake.entries.clear();
    EXPECT_EQ(RASEnumConnections(Collect, reinterpret_cast<long>(&seen)), 0);
    EXPECT_TRUE(seen.names.empty());

    fake.entries = {"Office"};
    fake.entriesError = 621;
    EXPECT_EQ(RASEnumConnections(Collect, reinterpret_cast<long>(&seen)), 0);
    EXPECT_TRUE(seen.names.empty());
}

TEST_F(DialUpTest, RefreshReachesOnlyARegisteredCallback)
{
    fake.entries = {"Office"};
    RASEnumConnections(Collect, reinterpret_cast<long>(&seen));
    RefreshRasEntries();
    // One name from the listing and one from the refresh.
    EXPECT_EQ(seen.names.size(), 2u);
    // The chooser closed: a dial ending later must not reach it.
    WithdrawRasEntryCallback(Collect, reinterpret_cast<long>(&seen));
    RefreshRasEntries();
    EXPECT_EQ(seen.names.size(), 2u);
}

TEST_F(DialUpTest, ConnectionStateOfAnEntry)
{
    EXPECT_EQ(RASGetConnectionState("Office"), 0u);
    // State 5 is neither connected nor disconnected and gives 2; Yard's TRUE outweighs its
    // connected state.
    fake.connections = {{"Office", RASCS_Connected}, {"Plant", 5}, {"Depot", RASCS_Disconnected},
                        {"Yard", RASCS_Connected, 0, TRUE}};
    EXPECT_EQ(RASGetConnectionState("Office"), 1u);
    EXPECT_EQ(RASGetConnectionState("Plant"), 2u);
    EXPECT_EQ(RASGetConnectionState("Depot"), 0u);
    EXPECT_EQ(RASGetConnectionState("Yard"), 0u); // status query failed
    EXPECT_EQ(RASGetConnectionState("office"), 0u); // names are exact
    EXPECT_EQ(RASGetConnectionState("Gone"), 0u);
    // The last connection of that name counts.
    fake.connections.push_back({"Office", 4096});
    EXPECT_EQ(RASGetConnectionState("Office"), 2u);
    // More connections than can be listed count as none.
    fake.connections.assign(11, DialUpConnection {"Office", RASCS_Connected});
    EXPECT_EQ(RASGetConnectionState("Office"), 0u);
}

TEST(DialUpStates, TextIds)
{
    // Ids rise with the state inside a range, as 31033 + 17 = 31050 shows; 18, 4100 and 9000 lie
    // outside and share 31057.
    const std::pair<DWORD, int> cases[] = {{0, 31033}, {17, 31050}, {18, 31057}, {4096, 31051},
                                           {4099, 31054}, {4100, 31057}, {8192, 31055}, {8193, 31056}, {9000, 31057}};
    for (const auto& [state, id] : cases)
        EXPECT_EQ(RasStateTextId(state), id) << state;
}

TEST_F(DialUpTest, ErrorTextsAndHangUp)
{
    EXPECT_EQ(RasErrorText(19), "Authentication failed");
    EXPECT_EQ(RasErrorText(777), "Undefined RAS Dial Error (777).");

    EXPECT_FALSE(HangUpConnection("Office")); // nothing to hang up
    fake.connections = {{"Office", RASCS_Connected}, {"Plant", RASCS_Connected}};
    // This removes Office from the list, leaving Plant for the next call.
    EXPECT_TRUE(HangUpConnection(nullptr)); // the first active one
    EXPECT_TRUE(HangUpConnection("Plant"));
    EXPECT_EQ(fake.hungUp, (std::vector<std::string> {"Office", "Plant"}));
    EXPECT_EQ(RASGetConnectionState("Plant"), 0u);
}

} // namespace
