// The RAM download in the running program, against the simulator: the
// download dialog starts the chain, the dispatcher takes every record and
// the rows land in the energy file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "AppWindowFixture.h"
#include "link/LinkGlobals.h"
#include "memory/ui/RamDownloadDlg.h"
#include "platform/Profile.h"
#include "support/SimHelper.h"
#include "../sim/SimRamData.h"

namespace {

using korvane::sim::EnergyLayout;

constexpr int kRecords = 120;

class RamDownloadWithSim : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", "TXA000123"};
    }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = "TXA000123"; // a KDX 8400: the two-value energy records
        options.release = "2.15";
        options.extraArgs = {"--ram-records", std::to_string(kRecords)};
        std::string whyNot;
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
        m_whyNot = whyNot;
        // Rows are compared with these separators, whatever the locale.
        WriteProfileString("intl", "sDate", "/");
        WriteProfileString("intl", "sTime", ":");
    }
    bool Requested(const std::string& line) const
    {
        std::vector<std::string> requests = m_sim->Requests();
        return std::find(requests.begin(), requests.end(), line) != requests.end();
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

// The row the instrument's record i makes: the date, the time of its
// quarter hour, and each value times its unit prefix and the hourly factor 4.
// The user's decimal separator stands for the point.
std::string ExpectedRow(int i, char decimalSep)
{
    const int minutes = 15 * korvane::sim::SimRamInterval(i);
    char text[64];
    std::snprintf(text, sizeof text, "%02d/02/23|%02d:%02d:00", korvane::sim::SimRamDay(i), minutes / 60,
                  minutes % 60);
    std::string row = text;
    for (int j = 0; j < 2; ++j) {
        const std::string field = korvane::sim::SimEnergyField(i, j);
        const double prefix = field[5] == 'k' ? 1e3 : field[5] == 'M' ? 1e6 : 1.0;
        std::snprintf(text, sizeof text, "|%5.2f", std::atof(field.substr(0, 5).c_str()) * prefix * 4);
        row += text;
    }
    std::replace(row.begin(), row.end(), '.', decimalSep);
    return row;
}

} // namespace

TEST_F(RamDownloadWithSim, TheEnergyMemoryEndsUpInTheEnergyFile)
{
    if (!m_sim)
        FAIL() << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return Requested("STXA000123 R5F"); }, 20000))
        << "the program did not identify the instrument";
    ASSERT_TRUE(PumpUntil([this] { return Settled(); }, 20000)) << "the identification did not end";

    const std::string folder = korvane::test::MakeTempDir("dl");
    m_frame->m_strDownloadPath = m_frame->m_strDataPath = folder.c_str();
    g_pInstrument->m_strRamSize = "128k";
    // The area's rows, as Python's csv module reads them (the title line left out).
    auto download = [&](int dataType, const std::string& file) {
        WriteProfileInt("RAM", "Data Type", dataType);
        m_frame->OpenRamDownloadDialog();
        PumpUntil([this] { return m_frame->m_pRamDownloadDlg != nullptr; }, 20000);
        std::vector<std::string> rows;
        EXPECT_NE(m_frame->m_pRamDownloadDlg, nullptr);
        if (!m_frame->m_pRamDownloadDlg)
            return rows;
        const auto start = std::chrono::steady_clock::now();
        Click(m_frame->m_pRamDownloadDlg, IDOK);
        EXPECT_TRUE(g_bMemoryDownloadActive) << dataType;
        EXPECT_TRUE(PumpUntil([] { return !g_bMemoryDownloadActive; }, 120000)) << "the download did not end";
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("area %d: %d records in %.1f s (%.0f records/s)\n", dataType, kRecords, seconds,
                    kRecords / seconds);
        // Polling resumes.
        const size_t sent = m_sim->Requests().size();
        EXPECT_TRUE(PumpUntil([&] {
            std::vector<std::string> requests = m_sim->Requests();
            return requests.size() > sent + 2 && requests.back().find(" R5") == std::string::npos &&
                   requests.back().find(" W8") == std::string::npos;
        }, 10000));
        if (m_frame->m_pRamDownloadDlg) {
            m_frame->m_pRamDownloadDlg->CancelOperation();
            EXPECT_TRUE(PumpPosted());
        }
        std::string out;
        EXPECT_EQ(korvane::test::RunProgram({"python3", "-c",
            "import csv,sys\n"
            "rows=list(csv.reader(open(sys.argv[1],newline=''),delimiter='\\t'))\n"
            "for r in rows[1:]: print('|'.join(r))\n",
            folder + "/" + file}, &out), 0);
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            rows.push_back(line);
        return rows;
    };

    std::vector<std::string> rows = download(1, "TXA000123.FEN");
    ASSERT_EQ(rows.size(), static_cast<size_t>(kRecords));
    for (int i = 0; i < kRecords; ++i)
        EXPECT_EQ(rows[static_cast<size_t>(i)], ExpectedRow(i, m_frame->m_chDecimalSep)) << "record " << i;

    m_frame->GetLinkTimer().Stop();
}
