// The simulator as a user meets it: "korvane_sim --help" names every option
// and model, and on each model family the readings the program receives
// are those of a real installation (counters only rise, at the rate of the
// power; S, P, Q and the power factor agree; maximum demands are not below
// the present demands).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "LinkTestFrame.h"
#include "instrument/Identity.h"
#include "platform/Profile.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"

namespace korvane::test {
namespace {

std::string SimPath() { return std::string(KORVANE_TEST_BIN_DIR) + "/korvane_sim"; }

// Runs the simulator with the arguments; its standard output and exit status.
std::string RunSim(const std::string& arguments, int* status)
{
    std::string out;
    FILE* pipe = popen((SimPath() + " " + arguments + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        *status = -1;
        return out;
    }
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int raw = pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

struct HelpModel {
    std::string model;
    std::string serial;
    std::string release;
};

// The model table of the help text: rows "  <model> <serial> <release> <memory>",
// the model name being two words.
std::vector<HelpModel> ModelsOfHelp(const std::string& help)
{
    std::vector<HelpModel> models;
    std::istringstream lines(help.substr(std::min(help.size(), help.find("\nModels:"))));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string family, number, serial, release;
        if (words >> family >> number >> serial >> release && serial.size() == 9 && family != "model")
            models.push_back({family + " " + number, serial, release});
    }
    return models;
}

class SimulatorHelp : public LinkTest {};

TEST_F(SimulatorHelp, ExitsZeroAndNamesEveryOptionAndEveryModelWithASerialThatPlaysIt)
{
    LinkTestFrame frame; // the instrument record the model names are derived in
    int status = -1;
    const std::string help = RunSim("--help", &status);
    EXPECT_EQ(status, 0);
    for (const char* option : {"--pty", "--own-pty", "--tcp", "--only-baud", "--rate-log", "--serial", "--release",
             "--setup", "--answer", "--values", "--drift", "--modbus", "--unit", "--ram-records", "--memory-blocks",
             "--memory-block-data", "--memory-data", "--memory-script", "--memory-directory", "--archive",
             "--archive-records", "--archive-block", "--log", "--ready", "--echo", "--help"})
        EXPECT_NE(help.find(std::string(option) + " "), std::string::npos) << option << " is not in:\n" << help;

    // The models of the identification table that the simulator plays.
    const std::vector<std::string> played = {"KDX 8400", "KDX 9300", "KDX 9201", "KDX 9200", "KDX 7110", "KDX 7300",
        "KDX 7140S", "KDX 7140", "KDX 520", "KDX 7160", "KDX 526", "KDX 481", "RZV 6040", "KDX 500", "KDX 530",
        "RZV 514", "HVL 7100", "HVL 2400", "KDX 58X", "KDX 50", "HVL 500", "KDX 40", "KDX 505", "KDX 504"};
    const std::vector<HelpModel> models = ModelsOfHelp(help);
    for (const std::string& model : played)
        EXPECT_TRUE(std::any_of(models.begin(), models.end(), [&](const HelpModel& m) { return m.model == model; }))
            << model << " has no row in:\n" << help;
    // The program takes each row's serial number (and release) for its model.
    for (const HelpModel& row : models) {
        g_pInstrument->m_strRelease = row.release.c_str();
        g_pInstrument->m_strSerialNumber = row.serial.c_str();
        g_pInstrument->m_strModel = ModelNameFromIdCode(row.serial.c_str());
        // The letter family's variants rename themselves once asked.
        g_pInstrument->IsKdx507();
        g_pInstrument->IsKdx505();
        EXPECT_EQ(g_pInstrument->m_strModel.str(), row.model) << row.serial << " " << row.release;
    }

    // An unknown option is still refused, with the usage.
    EXPECT_EQ(RunSim("--no-such-option", &status), "");
    EXPECT_EQ(status, 2);
}

// A reading text as a number with its unit prefix applied; nothing for a
// reading the instrument did not report.
std::optional<double> Reading(int code)
{
    // The instrument's texts carry a decimal point whatever the user's locale.
    const std::string text = g_pInstrument->m_astrValue[code].str();
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    if (!(in >> value) || text.find("--") != std::string::npos)
        return std::nullopt;
    char prefix = ' ';
    in >> prefix;
    switch (prefix) {
    case 'k': return value * 1e3;
    case 'M': return value * 1e6;
    case 'G': return value * 1e9;
    default: return value;
    }
}

struct PlayedFamily {
    const char* name;
    const char* serial;
    const char* release;
};

class PlayedReadings : public LinkTest, public ::testing::WithParamInterface<PlayedFamily> {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        std::string whyNot;
        SimOptions options;
        options.serial = GetParam().serial;
        options.release = GetParam().release;
        options.extraArgs = {"--drift", "1"};
        sim = SimProcess::StartTcp(options, &whyNot);
        ASSERT_NE(sim, nullptr) << whyNot;
        WriteProfileInt("COM", "SERIAL", 0);
        frame = std::make_unique<LinkTestFrame>();
        frame->m_bSerialLink = FALSE;
        frame->m_strTcpAddress = "127.0.0.1";
        frame->m_nTcpPort = sim->TcpPort();
        frame->m_nBaudIndex = 4;
    }
    void TearDown() override
    {
        if (HasFailure() && sim)
            sim->Dump();
        frame.reset();
        sim.reset();
        LinkTest::TearDown();
    }

    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<LinkTestFrame> frame;
};

// Energy counters (Wh, varh, VAh) by code, with the power each integrates.
const std::map<int, int> kCounterPower = {{27, 19}, {28, 23}, {60, 15}, {64, 19}, {68, 15}, {72, 23}, {42, 19},
    {43, 23}};
// The HVL 2400's counters begin with line 1's, whose power leads the line powers.
const std::map<int, int> kLineCounterPower = {{42, 20}, {43, 24}};
// Apparent, active and reactive power and power factor: the system, then each phase.
const int kPowerSets[][4] = {{15, 19, 23, 11}, {16, 20, 24, 12}, {17, 21, 25, 13}, {18, 22, 26, 14}};
// Maximum demand, and the present demands it is never below.
const std::vector<std::pair<int, std::vector<int>>> kMaxima = {{93, {35, 19}}, {81, {80, 15}}, {94, {90, 91, 92}}};

} // namespace

TEST_P(PlayedReadings, CountersRiseWithThePowerAndPowersAndMaximaAgree)
{
    const std::string serial = GetParam().serial;
    WriteProfileString("COM", "Serial Number", serial.c_str());
    frame->SelectInstrument(serial.c_str(), nullptr);
    auto counters = [] {
        std::map<int, double> now;
        for (const auto& [code, power] : g_pInstrument->IsHvl2400() ? kLineCounterPower : kCounterPower)
            if (std::optional<double> value = Reading(code))
                now[code] = *value;
        return now;
    };
    ASSERT_TRUE(TickUntil([&] { return !g_bIdentityReadChain && !counters().empty(); }, 20000, 2))
        << "no energy counter reached the program";

    const std::map<int, double> first = counters();
    const auto start = std::chrono::steady_clock::now();
    std::map<int, double> last = first;
    int powerSetsChecked = 0;
    // About ten seconds of polling, checked at every tick.
    TickUntil([&] {
        for (const auto& [code, value] : counters()) {
            EXPECT_GE(value, last[code]) << "counter " << code << " fell";
            last[code] = value;
        }
        for (const auto& set : kPowerSets) {
            const std::optional<double> s = Reading(set[0]), p = Reading(set[1]), q = Reading(set[2]),
                                        pf = Reading(set[3]);
            if (!s || !p || !q || !pf)
                continue;
            ++powerSetsChecked;
            EXPECT_GT(*s, 0.0) << "S " << set[0] << " with P " << *p;
            EXPECT_NEAR(*s, std::hypot(*p, *q), 0.01 * *s + 0.2) << "S " << set[0] << ", P " << *p << ", Q " << *q;
            if (*s > 0)
                EXPECT_NEAR(std::fabs(*pf), std::fabs(*p) / *s, 0.012) << "PF " << set[3];
        }
        for (const auto& [maximum, present] : kMaxima) {
            const std::optional<double> max = Reading(maximum);
            for (int code : present)
                if (const std::optional<double> now = Reading(code); max && now)
                    EXPECT_GE(*max + 0.05, *now) << "maximum " << maximum << " below " << code;
        }
        return HasFailure() || std::chrono::steady_clock::now() - start > std::chrono::seconds(10);
    }, 1000000, 2);
    const double hours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 3600.0;
    EXPECT_GT(powerSetsChecked, 0) << "no S, P, Q and power factor reported together";

    // The active counter ran on at about the rate of the active power.
    bool rose = false;
    for (const auto& [code, value] : last) {
        const std::optional<double> power = Reading((g_pInstrument->IsHvl2400() ? kLineCounterPower : kCounterPower).at(code));
        if (!power || *power <= 0)
            continue;
        const double expected = *power * hours;
        rose = rose || value > first.at(code);
        if (expected > 1.0)
            EXPECT_NEAR(value - first.at(code), expected, 0.5 * expected) << "counter " << code;
    }
    EXPECT_TRUE(rose) << "no counter rose";
}

INSTANTIATE_TEST_SUITE_P(Families, PlayedReadings,
    ::testing::Values(PlayedFamily {"Kdx8400", "TXA000123", "2.15"}, PlayedFamily {"Kdx9300", "WXAH00123", "2.00"},
        PlayedFamily {"Kdx9200", "WXAA00123", "4.00"}, PlayedFamily {"Kdx500", "PXXA12345", "3.00"},
        PlayedFamily {"Hvl7100", "DXXA12345", "2.00"}, PlayedFamily {"Hvl2400", "KXXA12345", "1.11"},
        PlayedFamily {"Kdx50", "QXXA12345", "1.00"}, PlayedFamily {"Kdx58x", "JXXA12345", "1.00"},
        PlayedFamily {"Kdx40", "RXXA12345", "1.00"}, PlayedFamily {"Kdx520", "PXXI12345", "1.00"},
        PlayedFamily {"Kdx526", "RXXI12345", "2.00"},
        // The other models of the KDX 9200 group and of the KDX 520 and KDX
        // 526 families: their own command texts, widths and field orders.
        PlayedFamily {"Kdx9201", "WXAA00123", "5.30"}, PlayedFamily {"Kdx7160", "NXXI12345", "1.00"},
        PlayedFamily {"Kdx7140", "ZXAI00123", "2.00"}, PlayedFamily {"Kdx481", "QXXI12345", "1.10"},
        PlayedFamily {"Rzv6040", "QXXJ12345", "1.10"}),
    [](const ::testing::TestParamInfo<PlayedFamily>& info) { return std::string(info.param.name); });

} // namespace korvane::test
