// An instrument that refuses one read every time it is sent, with an error
// code the read cannot take: whatever kind of read it is, the user is told
// which request was refused and with what code, once, and the link, which
// answered every time, is not reported lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "LineModel.h"

namespace korvane::linemodel {
namespace {

struct RefusedRead {
    const char* what;
    const char* family;
    Chain chain;
    const char* read;
    const char* told; // what the user is shown first, as the English pack says it
};

// The first line of a message (a download's end goes on with its table).
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

const RefusedRead kRefusedReads[] = {
    {"a live reading", "kdx9300", Chain::Poll, "R3D",
        "error: The instrument refused the request R3D, answering E002 each time it was asked."},
    {"a setup read", "kdx9300", Chain::Connect, "R5F",
        "error: The instrument refused the request R5F, answering E002 each time it was asked."},
    {"a setup register read", "hvl7100", Chain::Connect, "RAC",
        "error: The instrument refused the request RAC, answering E002 each time it was asked."},
    {"an identity read", "kdx9300", Chain::Connect, "R78",
        "error: The instrument refused the request R78, answering E002 each time it was asked."},
    {"a type read", "kdx9300", Chain::Connect, "R7F.004",
        "error: The instrument refused the request R7F.004, answering E002 each time it was asked."},
    {"a memory area's sizes", "kdx520", Chain::AreaEnergy, "R80.7",
        "error: The instrument refused the request R80.7, answering E002 each time it was asked."},
    {"an energy record read", "kdx9300", Chain::RamEnergy, "R52",
        "ram: The download of the energy records has stopped: the instrument refused R52, answering E002 each "
        "time it was asked."},
    {"a harmonics record read", "kdx9300", Chain::RamHarmonics, "R53",
        "ram: The download of the harmonics records has stopped: the instrument refused R53, answering E002 each "
        "time it was asked."},
};

std::string Told(const Outcome& o)
{
    std::string all;
    for (const std::string& t : o.told)
        all += "  told: " + t + "\n";
    return all;
}

TEST(RefusedReads, EachKindOfReadRefusedEveryTimeIsNamedWithItsCodeAndTheLinkIsNotLost)
{
    for (const RefusedRead& r : kRefusedReads) {
        const Family* family = FamilyByName(r.family);
        ASSERT_NE(family, nullptr) << r.family;
        FaultPlan plan = MakePlan(Fault::Clean, 0);
        plan.refuseRead = r.read;
        const Outcome run = RunPlan(*family, r.chain, plan);
        const auto requests = std::count(run.requests.begin(), run.requests.end(), std::string(r.read));
        EXPECT_GE(requests, 2) << r.what << ": the read was not asked again";
        EXPECT_EQ(run.linkLost, 0) << r.what << "\n" << Told(run);
        EXPECT_EQ(std::count_if(run.told.begin(), run.told.end(),
                      [&r](const std::string& t) { return FirstLine(t) == r.told; }),
            1)
            << r.what << ": told once \"" << r.told << "\"\n" << Told(run);
    }
}

} // namespace
} // namespace korvane::linemodel
