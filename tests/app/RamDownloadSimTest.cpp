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
#include "app/ui/NoticeDlgs.h"
#include "link/LinkGlobals.h"
#include "memory/ui/RamDownloadDlg.h"
#include "platform/Profile.h"
#include "support/SimHelper.h"
#include "../sim/SimRamData.h"

namespace {

using korvane::sim::EnergyLayout;

constexpr int kRamRecords = 120;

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
        options.extraArgs = {"--ram-records", std::to_string(kRamRecords)};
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
    const std::tm t = korvane::sim::SimRamStamp(i, kRamRecords);
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d|%02d:%02d:00", t.tm_mday, t.tm_mon + 1, t.tm_year % 100,
                  t.tm_hour, t.tm_min);
    std::string row = text;
    for (int j = 0; j < 2; ++j) {
        const std::string field = korvane::sim::SimEnergyField(korvane::sim::EnergyLayout::TwoValue, j);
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
        std::printf("area %d: %d records in %.1f s (%.0f records/s)\n", dataType, kRamRecords, seconds,
                    kRamRecords / seconds);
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
    ASSERT_EQ(rows.size(), static_cast<size_t>(kRamRecords));
    for (int i = 0; i < kRamRecords; ++i)
        EXPECT_EQ(rows[static_cast<size_t>(i)], ExpectedRow(i, m_frame->m_chDecimalSep)) << "record " << i;

    m_frame->GetLinkTimer().Stop();
}

// Two downloads into one table: the first, stopped part way, writes the
// title line once; the second adds its rows under that same title.
TEST_F(RamDownloadWithSim, ASecondDownloadAddsToTheTableWithoutASecondTitle)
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
    const std::string table = folder + "/TXA000123.FEN";
    // The table's lines: its title lines (those that begin with "Date") and its rows.
    struct Lines {
        int titles = 0, rows = 0;
    };
    auto read = [&table] {
        Lines lines;
        std::istringstream in(korvane::test::ReadFileBytes(table));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Date\tTime", 0) == 0)
                ++lines.titles;
            else if (!line.empty() && line != "\r")
                ++lines.rows;
        }
        return lines;
    };
    std::vector<Lines> after;
    for (int download = 0; download < 2; ++download) {
        // The dialog stays open after a download, and the user clicks
        // Download again once the first has ended.
        ASSERT_TRUE(PumpUntil([this] {
            return LinkIdle() && !g_bMemoryDownloadActive &&
                   (m_frame->m_pRamDownloadDlg ? m_frame->m_pRamDownloadDlg->FindWindow(IDOK)->IsEnabled() : Settled());
        }, 30000));
        WriteProfileInt("RAM", "Data Type", 1);
        if (!m_frame->m_pRamDownloadDlg)
            m_frame->OpenRamDownloadDialog();
        ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pRamDownloadDlg != nullptr; }, 20000));
        Click(m_frame->m_pRamDownloadDlg, IDOK);
        ASSERT_TRUE(g_bMemoryDownloadActive) << "download " << download + 1 << " did not start";
        if (download == 0) {
            // The user stops the first download from its notice once some
            // rows are in: the second brings the rest.
            ASSERT_TRUE(PumpUntil([&] { return read().rows >= 5 || !g_bMemoryDownloadActive; }, 60000));
            ASSERT_TRUE(g_bMemoryDownloadActive) << "the download ended before it could be stopped";
            ASSERT_NE(m_frame->m_pDownloadProgressDlg, nullptr);
            PressEscape(m_frame->m_pDownloadProgressDlg);
        }
        ASSERT_TRUE(PumpUntil([] { return !g_bMemoryDownloadActive; }, 120000)) << "the download did not end";
        after.push_back(read());
        std::printf("after download %d: %d title line(s), %d rows\n", download + 1, after.back().titles,
                    after.back().rows);
    }
    if (m_frame->m_pRamDownloadDlg) {
        m_frame->m_pRamDownloadDlg->CancelOperation();
        EXPECT_TRUE(PumpPosted());
    }
    EXPECT_EQ(korvane::test::ReadFileBytes(table).rfind("Date\tTime\t", 0), 0u) << "the table does not begin with its title";
    EXPECT_EQ(after[0].titles, 1);
    EXPECT_GT(after[0].rows, 0);
    EXPECT_LT(after[0].rows, kRamRecords);
    EXPECT_EQ(after[1].titles, 1);
    EXPECT_GT(after[1].rows, after[0].rows);
    m_frame->GetLinkTimer().Stop();
}
