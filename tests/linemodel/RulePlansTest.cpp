// Plans that a single rule defends, beside the CI set's drawn ones: each
// must end as on the clean line (or say why). bench/line_model_mutations.sh
// runs them with each rule removed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "LineModel.h"

namespace korvane::linemodel {
namespace {

struct RulePlan {
    const char* rule; // what the plan proves
    const char* family;
    Chain chain;
    Fault fault;
    uint32_t seed;
    const char* refuseRead; // an instrument refusing this read every time, or nullptr
};

const RulePlan kRulePlans[] = {
    // A download that stops (the instrument refuses its next block) offers
    // no erase: only a whole download does.
    {"erase only after a whole download", "kdx526_demo", Chain::AreaEnergy, Fault::Clean, 0, "R80.5"},
    {"erase only after a whole download", "kdx7140", Chain::AreaEvents, Fault::Clean, 0, "R80.C"},
};

TEST(LineModelRules, EachRulesOwnPlanEndsAsOnTheCleanLineOrSaysWhy)
{
    for (const RulePlan& r : kRulePlans) {
        const Family* family = FamilyByName(r.family);
        ASSERT_NE(family, nullptr) << r.family;
        FaultPlan plan = MakePlan(r.fault, r.seed);
        if (r.refuseRead)
            plan.refuseRead = r.refuseRead;
        const Outcome clean = RunPlan(*family, r.chain, MakePlan(Fault::Clean, 0));
        const Outcome run = RunPlan(*family, r.chain, plan);
        std::ostringstream diffs;
        for (const std::string& d : Compare(clean, run))
            diffs << "\n  " << d.substr(0, 300);
        EXPECT_TRUE(Compare(clean, run).empty())
            << r.rule << ": " << ReplayCommand(*family, r.chain, plan)
            << (r.refuseRead ? std::string(" (the instrument refuses ") + r.refuseRead + ")" : std::string())
            << diffs.str();
    }
}

} // namespace
} // namespace korvane::linemodel
