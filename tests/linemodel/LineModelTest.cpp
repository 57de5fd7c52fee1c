// The line model over every family the simulator plays and every chain it
// has: each fault plan's outcome equals the clean line's, or the program
// told the user why it stopped and did nothing else.
//
// LINE_MODEL_SEEDS=<n>   seeds per family, chain and fault (default: the CI set)
// LINE_MODEL_SEED_FROM=<k> start the seeds at k (with LINE_MODEL_SEEDS)
// LINE_MODEL_FAULTS=all  also the fault kinds left out of CI (see kHeldBack),
//                        or a comma list of fault names (held back or not)
// LINE_MODEL_CHAINS=<chain>,...  only these chains (names as the plans write them)
// LINE_MODEL_PLAN=<family>,<chain>,<fault>,<seed>  the plan LineModelReplay runs
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LineModel.h"

namespace korvane::linemodel {
namespace {

// Seeds per family, chain and fault in CI: one, a different one of the
// first kCiSeedRange for each family, chain and fault, so that the CI set
// as a whole draws on all of them (LINE_MODEL_SEEDS=n runs seeds 1 to n).
constexpr int kCiSeeds = 1;
constexpr uint32_t kCiSeedRange = 8;

// Fault kinds that still fail on some chains: kept in the model, out of the
// CI set (LINE_MODEL_FAULTS=all runs them). "*" holds a kind back on every
// chain.
struct HeldBack {
    Fault fault;
    std::vector<Chain> chains;         // empty: every chain
    std::vector<std::string> families; // empty: every family
};
// An echoing line whose instrument stalls once, on the RAM downloads of the
// KDX 7300 and KDX 7140 S: the echoes of the records queued behind the
// stalled one come as much sooner and are not known as the line's, and one
// is taken for a record (kdx7300,ram-energy,echo-stall,8).
const std::vector<HeldBack> kHeldBack = {
    {Fault::EchoStall, {Chain::RamEnergy, Chain::RamArchive, Chain::RamSamples, Chain::DownloadAgain},
     {"kdx7300", "kdx7140s"}}};

// Chains the program offers a family that do not work even on a clean
// line: out of the CI set until mended.
struct HeldBackChain {
    const char* family;
    Chain chain;
};
const std::vector<HeldBackChain> kHeldBackChains = {};

bool IsChainHeldBack(Chain chain, const std::string& family)
{
    for (const HeldBackChain& h : kHeldBackChains)
        if (h.chain == chain && family == h.family)
            return true;
    return false;
}

bool IsHeldBack(Fault fault, Chain chain, const std::string& family)
{
    for (const HeldBack& h : kHeldBack)
        if (h.fault == fault &&
            (h.chains.empty() || std::find(h.chains.begin(), h.chains.end(), chain) != h.chains.end()) &&
            (h.families.empty() || std::find(h.families.begin(), h.families.end(), family) != h.families.end()))
            return true;
    return false;
}

int Seeds()
{
    const char* text = std::getenv("LINE_MODEL_SEEDS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : kCiSeeds;
}

// LINE_MODEL_SEED_FROM=<k>: a long run that goes on where another stopped.
int FirstSeed()
{
    const char* text = std::getenv("LINE_MODEL_SEED_FROM");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 1;
}

std::vector<Fault> FaultsToRun()
{
    const char* text = std::getenv("LINE_MODEL_FAULTS");
    std::vector<Fault> faults;
    if (text && std::string(text) != "all") {
        // A comma list of fault names.
        std::stringstream list(text);
        std::string name;
        while (std::getline(list, name, ',')) {
            Fault f;
            if (FaultByName(name, &f))
                faults.push_back(f);
        }
        return faults;
    }
    for (Fault f : AllFaults())
        if (f != Fault::Clean)
            faults.push_back(f);
    return faults;
}

// LINE_MODEL_CHAINS: a longer run over the chains a change touched.
bool IsChainChosen(Chain chain)
{
    const char* text = std::getenv("LINE_MODEL_CHAINS");
    if (!text)
        return true;
    std::stringstream list(text);
    std::string name;
    while (std::getline(list, name, ','))
        if (name == ChainName(chain))
            return true;
    return false;
}

std::string Show(const Outcome& o)
{
    std::ostringstream out;
    out << "  ended " << o.ended << ", link lost " << o.linkLost 
        << ", " << o.virtualMs << " ms, " << o.requests.size() << " requests, " << o.writes.size() << " writes, "
        << o.tables.size() << " tables\n";
    for (const std::string& t : o.told)
        out << "  told: " << t.substr(0, 200) << "\n";
    if (std::getenv("LINE_MODEL_VERBOSE"))
        for (const auto& [name, content] : o.tables)
            out << "  table " << name << ":\n" << content << "\n";
    return out.str();
}

// Every fault plan of the family's chains (in CI, of `only` when given).
// A variant draws its seeds and is held back as its base family.
void RunFamilyPlans(const Family& family, const std::vector<Chain>& only, const char* base = nullptr)
{
    const std::string kin = base ? base : family.name;
    const std::vector<Fault> faults = FaultsToRun();
    const int seeds = Seeds();
    int plans = 0;
    int failed = 0;
    const bool longRun = std::getenv("LINE_MODEL_SEEDS") || std::getenv("LINE_MODEL_FAULTS");
    for (Chain chain : ChainsOf(family)) {
        if (!longRun && !only.empty() && std::find(only.begin(), only.end(), chain) == only.end())
            continue;
        // Every chain starts with the connection, on the same line as the
        // connection alone: in CI polling stands for it.
        if ((chain == Chain::Connect && !longRun && only.empty()) || !IsChainChosen(chain))
            continue;
        if (IsChainHeldBack(chain, kin) && !std::getenv("LINE_MODEL_FAULTS"))
            continue;
        const Outcome clean = RunPlan(family, chain, MakePlan(Fault::Clean, 0));
        ASSERT_TRUE(clean.ended) << family.name << " " << ChainName(chain) << ": the clean line's run never ended\n"
                                 << Show(clean);
        ASSERT_EQ(clean.linkLost, 0) << family.name << " " << ChainName(chain) << ": the clean line was lost\n"
                                      << Show(clean);
        // A chain the program offers does its own work on the clean line:
        // the simulator plays it.
        if (chain >= Chain::RamEnergy)
            ASSERT_TRUE(clean.reached) << family.name << " " << ChainName(chain) << ": never started\n" << Show(clean);
        // The clean line loses, damages and refuses nothing: a word of it
        // there is a fault of its own.
        for (const std::string& t : clean.told)
            ASSERT_TRUE(ToldFits(t, clean.facts))
                << family.name << " " << ChainName(chain) << ": the clean line's run says \"" << t.substr(0, 200)
                << "\"\n" << Show(clean);
        // A write chain that writes nothing on the clean line (no setup the
        // family takes, a clock only instruments with memory keep) is the
        // connection again.
        const bool writes = chain != Chain::Write && chain != Chain::SendAll && chain != Chain::Clock;
        if (!writes && clean.writes.empty() && !longRun)
            continue;
        for (Fault fault : faults) {
            if (IsHeldBack(fault, chain, kin) && !std::getenv("LINE_MODEL_FAULTS"))
                continue;
            for (int n = FirstSeed(); n <= seeds; ++n) {
                uint32_t seed = static_cast<uint32_t>(n);
                if (!std::getenv("LINE_MODEL_SEEDS")) {
                    // The CI seed of this family, chain and fault.
                    uint32_t h = 2166136261u;
                    for (char c : kin + ChainName(chain) + FaultName(fault))
                        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
                    seed = 1 + h % kCiSeedRange;
                }
                const FaultPlan plan = MakePlan(fault, seed);
                const Outcome run = RunPlan(family, chain, plan);
                ++plans;
                const std::vector<std::string> diffs = Compare(clean, run);
                if (diffs.empty())
                    continue;
                ++failed;
                std::ostringstream text;
                text << family.name << " " << ChainName(chain) << " " << plan.Describe() << "\n";
                for (const std::string& d : diffs)
                    text << "  " << d.substr(0, 300) << "\n";
                text << Show(run) << "  replay: " << ReplayCommand(family, chain, plan);
                ADD_FAILURE() << text.str();
                break; // the first failing seed of a fault kind is enough
            }
        }
    }
    ::testing::Test::RecordProperty("plans", plans);
    std::printf("%s: %d plans, %d failed\n", family.name, plans, failed);
}

class LineModelPlans : public ::testing::TestWithParam<Family> {};

TEST_P(LineModelPlans, EveryFaultPlanEndsAsOnTheCleanLineOrSaysWhy) { RunFamilyPlans(GetParam(), {}); }

INSTANTIATE_TEST_SUITE_P(Families, LineModelPlans, ::testing::ValuesIn(Families()),
    [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

// The variants, over the chains where their own shape comes.
class LineModelVariants : public ::testing::TestWithParam<Variant> {};

TEST_P(LineModelVariants, EveryFaultPlanEndsAsOnTheCleanLineOrSaysWhy)
{
    const Variant& variant = GetParam();
    // Its shape comes where the program offers those chains.
    const std::vector<Chain> offered = ChainsOf(variant.family);
    for (Chain chain : variant.chains)
        ASSERT_NE(std::find(offered.begin(), offered.end(), chain), offered.end())
            << variant.family.name << ": " << ChainName(chain) << " is not offered";
    RunFamilyPlans(variant.family, variant.chains, variant.base);
}

INSTANTIATE_TEST_SUITE_P(Variants, LineModelVariants, ::testing::ValuesIn(Variants()),
    [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.family.name); });

// A variant's shape holds what its family's own answer holds: on the clean
// line the program writes, tables, tells and asks what it does with the
// family's own shape (the settings of a register read in another length
// may differ: the decoder writes nothing for it).
TEST(LineModelVariantShapes, EachIsReadAsTheFamilysOwnShape)
{
    for (const Variant& variant : Variants()) {
        const Family* base = FamilyByName(variant.base);
        ASSERT_NE(base, nullptr) << variant.base;
        for (Chain chain : variant.chains) {
            const Outcome own = RunPlan(*base, chain, MakePlan(Fault::Clean, 0));
            const Outcome shape = RunPlan(variant.family, chain, MakePlan(Fault::Clean, 0));
            EXPECT_EQ(shape.writes, own.writes) << variant.family.name << " " << ChainName(chain);
            EXPECT_EQ(shape.tables, own.tables) << variant.family.name << " " << ChainName(chain);
            EXPECT_EQ(shape.told, own.told) << variant.family.name << " " << ChainName(chain);
            EXPECT_EQ(shape.questions, own.questions) << variant.family.name << " " << ChainName(chain);
        }
    }
}

// Every chain the model knows is one the program offers some family, and
// each family's offer is printed: the model reaches every chain.
TEST(LineModelChains, EveryChainIsOfferedToSomeFamily)
{
    std::map<Chain, int> offered;
    for (const Family& family : Families()) {
        std::string list;
        for (Chain chain : ChainsOf(family)) {
            ++offered[chain];
            list += std::string(" ") + ChainName(chain);
        }
        std::printf("%-14s%s\n", family.name, list.c_str());
    }
    for (Chain chain = Chain::Connect; chain <= Chain::TimeBandsSend; chain = static_cast<Chain>(static_cast<int>(chain) + 1))
        EXPECT_GT(offered[chain], 0) << ChainName(chain) << " is offered to no family the model plays";
}

// The clean line gives the same outcome twice: a plan's outcome depends on
// its plan alone, so a failing plan replays.
TEST(LineModelClean, RunsAlikeTwice)
{
    for (const char* name : {"kdx9300_demo", "kdx526_demo", "kdx526_rtu", "letter_ascii"}) {
        const Family* family = FamilyByName(name);
        ASSERT_NE(family, nullptr);
        for (Chain chain : ChainsOf(*family)) {
            if (IsChainHeldBack(chain, family->name))
                continue;
            const Outcome a = RunPlan(*family, chain, MakePlan(Fault::Clean, 0));
            const Outcome b = RunPlan(*family, chain, MakePlan(Fault::Clean, 0));
            EXPECT_EQ(a.requests, b.requests) << name << " " << ChainName(chain);
            std::ostringstream diffs;
            for (const std::string& d : Compare(a, b))
                diffs << "\n  " << d.substr(0, 300);
            EXPECT_TRUE(Compare(a, b).empty()) << name << " " << ChainName(chain) << diffs.str();
            EXPECT_EQ(a.settings, b.settings) << name << " " << ChainName(chain);
        }
    }
}

// One plan, as a failure prints it (LINE_MODEL_PLAN); without one, the
// first plan of the echoing line on the first family.
TEST(LineModelReplay, Plan)
{
    std::string family = "kdx9300_demo", chain = "connect", fault = "echo";
    uint32_t seed = 1;
    if (const char* text = std::getenv("LINE_MODEL_PLAN")) {
        std::stringstream list(text);
        std::string seedText;
        std::getline(list, family, ',');
        std::getline(list, chain, ',');
        std::getline(list, fault, ',');
        std::getline(list, seedText, ',');
        seed = static_cast<uint32_t>(std::strtoul(seedText.c_str(), nullptr, 10));
    }
    const Family* f = FamilyByName(family);
    Chain c;
    Fault k;
    ASSERT_NE(f, nullptr) << "no family " << family;
    ASSERT_TRUE(ChainByName(chain, &c)) << "no chain " << chain;
    ASSERT_TRUE(FaultByName(fault, &k)) << "no fault " << fault;
    const FaultPlan plan = MakePlan(k, seed);
    const Outcome clean = RunPlan(*f, c, MakePlan(Fault::Clean, 0));
    const Outcome run = RunPlan(*f, c, plan);
    std::printf("%s\nclean line:\n%s\nthis plan:\n%s", plan.Describe().c_str(), Show(clean).c_str(), Show(run).c_str());
    if (std::getenv("LINE_MODEL_VERBOSE")) {
        for (const std::string& r : run.trace)
            std::printf("  %s\n", r.c_str());
    }
    const std::vector<std::string> diffs = Compare(clean, run);
    std::ostringstream text;
    for (const std::string& d : diffs)
        text << "  " << d << "\n";
    EXPECT_TRUE(diffs.empty()) << text.str();
}

} // namespace
} // namespace korvane::linemodel
