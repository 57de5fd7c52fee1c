// A recording-file download in the running program, against the
// simulator: the dispatcher hands the blocks to the download chain and the
// finished file is converted into its table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>

#include "AppWindowFixture.h"
#include "app/ui/MainFrame.h"
#include "link/LinkGlobals.h"
#include "platform/Profile.h"
#include "platform/ui/MessageDlg.h"
#include "support/SimHelper.h"

namespace {

class MemoryFileWithSim : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", "WXXH12345"};
    }
    void BeforeStart() override
    {
        // Two event records: power on at 10:30:00, power off at 11:00:00 on
        // 15 February 2023 (code, year, month, day, hour, minute, second,
        // variable, value), one block each.
        const std::string data = korvane::test::MakeTempDir("simdata") + "/events";
        korvane::test::WriteFileBytes(data, EventData());
        korvane::test::SimOptions options;
        options.serial = "WXXH12345"; // a KDX 9300: numbered blocks
        options.release = "2.00";
        options.extraArgs = {"--memory-block-data", "24", "--memory-data", data};
        // What a KDX 9300's identification and polling read besides.
        options.answers = {{"R7F.004", "0000000000000000"}, {"R7F.002", "0"},
                           {"R94", "0 0 0 0 000.0  000.0  000.0  000.0 "}, // areas not in use
                           {"R3D.02", "0"}, {"R3D.03", "0"}};
        std::string whyNot;
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
        m_whyNot = whyNot;
        WriteProfileString("intl", "sDate", "/");
        WriteProfileString("intl", "sTime", ":");
    }
    void TearDown() override
    {
        CMainFrame::s_chooseConversionOutput = nullptr;
        korvane::test::AppWindowTest::TearDown();
    }
    virtual std::string EventData() const { return "0107E7020F0A1E0000000000" "0207E7020F0B000000000000"; }
    bool Requested(const std::string& line) const
    {
        std::vector<std::string> requests = m_sim->Requests();
        return std::find(requests.begin(), requests.end(), line) != requests.end();
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

// A file whose blocks hold no whole event record.
class RecordlessFileWithSim : public MemoryFileWithSim {
protected:
    std::string EventData() const override { return "0107E7020F0A1E00"; }
};

} // namespace

TEST_F(MemoryFileWithSim, AnEventFileIsDownloadedAndConvertedIntoItsTable)
{
    if (!m_sim)
        FAIL() << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return Requested("SWXXH12345 R78"); }, 20000))
        << "the program did not identify the instrument";
    ASSERT_TRUE(PumpUntil([this] { return Settled() && g_pInstrument->m_strModel == "KDX 9300"; }, 20000));

    const std::string folder = korvane::test::MakeTempDir("tables");
    const std::string table = folder + "/events.evl";
    int asked = 0;
    CMainFrame::s_chooseConversionOutput = [&](const CString&, const CString&, CString* path) {
        ++asked;
        *path = table.c_str();
        return TRUE;
    };
    // The memory-file list's download of file "E1" (one kilobyte, events).
    m_frame->StartMemoryDownload(",E1", ",1", ",EVL");
    ASSERT_TRUE(g_bMemoryDownloadActive);
    EXPECT_TRUE(PumpUntil([] { return !g_bMemoryDownloadActive; }, 30000)) << "the download did not end";
    EXPECT_TRUE(PumpUntil([&] { return asked > 0; }, 10000));
    // The table is written after the name is chosen.
    EXPECT_TRUE(PumpUntil([&] { return korvane::test::ReadFileBytes(table).find("Power off") != std::string::npos; },
        20000));
    const std::vector<std::string> requests = m_sim->Requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const std::string& line) {
        return line.rfind("SWXXH12345 R84.001_E1", 0) == 0;
    })) << ::testing::PrintToString(std::vector<std::string>(requests.end() - std::min<size_t>(requests.size(), 30), requests.end()));

    std::string out;
    ASSERT_EQ(korvane::test::RunProgram({"python3", "-c",
        "import csv,sys\n"
        "for r in csv.reader(open(sys.argv[1],newline=''),delimiter='\\t'):\n"
        "    print('|'.join(r))\n",
        table}, &out), 0) << korvane::test::ReadFileBytes(table);
    EXPECT_NE(out.find("15/02/2023|10:30:00|Power on|||\n15/02/2023|11:00:00|Power off|||\n"), std::string::npos)
        << out;
    m_frame->GetLinkTimer().Stop();
}

// A download that brings no record makes no table of titles alone, and
// leaves a table chosen to be written over as it was; the user is told
// which.
TEST_F(RecordlessFileWithSim, ADownloadWithoutRecordsLeavesNoTableOfTitlesAlone)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return Settled() && g_pInstrument->m_strModel == "KDX 9300"; }, 20000))
        << "the program did not identify the instrument";
    const std::string folder = korvane::test::MakeTempDir("tables");
    std::string table;
    CMainFrame::s_chooseConversionOutput = [&](const CString&, const CString&, CString* path) {
        *path = table.c_str();
        return TRUE;
    };
    std::vector<std::string> told;
    wxTimer boxes;
    boxes.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* box = dynamic_cast<CMessageDlg*>(w); box && box->IsModal()) {
                told.push_back(box->m_strText.str());
                box->EndModal(IDOK);
            }
    });
    boxes.Start(50);
    const std::string earlier = "Date\tTime\tEvent\tCode\tValue\r\n14/02/2023\t09:00:00\tPower on\t\t\r\n";
    struct Case {
        const char* what;
        bool existing;
        const char* said;
    };
    for (const Case& c : {Case {"no table before", false, "The instrument has no Event records."},
                          Case {"a table written over", true, "no new records came from the instrument"}}) {
        SCOPED_TRACE(c.what);
        table = folder + (c.existing ? "/earlier.evl" : "/new.evl");
        if (c.existing)
            korvane::test::WriteFileBytes(table, earlier);
        told.clear();
        m_frame->StartMemoryDownload(",E1", ",1", ",EVL");
        ASSERT_TRUE(PumpUntil([&] { return !g_bMemoryDownloadActive && !told.empty(); }, 30000))
            << "the download did not end with a word";
        EXPECT_NE(told.back().find(c.said), std::string::npos) << told.back();
        if (c.existing) {
            EXPECT_NE(told.back().find(table), std::string::npos) << told.back();
            EXPECT_EQ(korvane::test::ReadFileBytes(table), earlier);
        } else {
            EXPECT_FALSE(std::filesystem::exists(table)) << korvane::test::ReadFileBytes(table);
        }
    }
    boxes.Stop();
    m_frame->GetLinkTimer().Stop();
}
