// The min/max archive read in the running program, against the simulator:
// the RAM download dialog starts it, the link and the dispatcher run the
// chain, and the archive file holds the simulator's records.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "AppWindowFixture.h"
#include "link/LinkGlobals.h"
#include "memory/ui/RamDownloadDlg.h"
#include "platform/Profile.h"
#include "state/EngineCommand.h"
#include "state/ReportedValues.h"
#include "support/ArchiveRows.h"
#include "support/SimHelper.h"

namespace {

constexpr int kRecords = 60;

class ArchiveReadWithSim : public korvane::test::AppWindowTest {
protected:
    // The release the simulator reports and its archive's block format.
    virtual const char* Release() const { return "4.34"; }
    virtual const char* Format() const { return "fixed"; }
    virtual korvane::sim::ArchiveFormat Kind() const { return korvane::sim::ArchiveFormat::Fixed; }
    // 0: not counted here.
    virtual int BlockRequests() const { return 15; } // 360 values in blocks of 25

    void ReadsTheArchiveIntoItsFile();

    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", "MXXA12345"};
    }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = "MXXA12345"; // a KDX 7100: fixed-width records, streamed with the letter X
        options.release = Release();
        options.extraArgs = {"--archive", Format(), "--archive-records", std::to_string(kRecords), "--archive-block",
                             "25"};
        std::string whyNot;
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
        m_whyNot = whyNot;
        WriteProfileString("intl", "sDate", "/");
        WriteProfileString("intl", "sTime", ":");
    }
    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

class StreamedArchiveReadWithSim : public ArchiveReadWithSim {
protected:
    const char* Release() const override { return "4.34         X"; }
    const char* Format() const override { return "streamed"; }
    korvane::sim::ArchiveFormat Kind() const override { return korvane::sim::ArchiveFormat::Streamed; }
    int BlockRequests() const override { return 0; } // blocks of 25 to 37 characters
};

} // namespace

TEST_F(ArchiveReadWithSim, TheDialogReadsTheFixedWidthArchiveIntoItsFile)
{
    ReadsTheArchiveIntoItsFile();
}

TEST_F(StreamedArchiveReadWithSim, TheDialogReadsTheStreamedArchiveIntoItsFile)
{
    ReadsTheArchiveIntoItsFile();
}

void ArchiveReadWithSim::ReadsTheArchiveIntoItsFile()
{
    if (!m_sim)
        FAIL() << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return m_sim->Count("SMXXA12345 R78") > 0; }, 20000)) << "no identification";
    ASSERT_TRUE(PumpUntil([this] { return Settled(); }, 20000)) << "the identification did not end";

    const std::string folder = korvane::test::MakeTempDir("dl");
    m_frame->m_strDownloadPath = m_frame->m_strDataPath = folder.c_str();
    m_frame->m_chDecimalSep = '.';
    g_pInstrument->m_strRamSize = "128k";
    WriteInstrumentInt("RAM", "Data Type", 2); // this instrument's own last choice
    m_frame->OpenRamDownloadDialog();
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pRamDownloadDlg != nullptr; }, 20000));
    Click(m_frame->m_pRamDownloadDlg, IDOK);
    EXPECT_TRUE(g_bMemoryDownloadActive);

    // The blocks, then "E005" twice, then polling again.
    ASSERT_TRUE(PumpUntil([] { return !g_bMemoryDownloadActive && g_nNextCommand != CMD_R59; }, 60000))
        << "the read did not end";
    // Back to polling: requests other than the archive's follow.
    EXPECT_TRUE(PumpUntil([this] {
        const std::vector<std::string> requests = m_sim->Requests();
        const std::string& last = requests.back();
        return last != "SMXXA12345 R59" && last != "SMXXA12345 W88=00";
    }, 10000)) << "polling did not resume";
    EXPECT_EQ(m_sim->Count("SMXXA12345 R58"), 1u);
    const size_t blocks = m_sim->Count("SMXXA12345 W88=00");
    EXPECT_EQ(m_sim->Count("SMXXA12345 R59"), blocks + 2); // the blocks, "E005", the one more request
    if (BlockRequests() > 0) {
        EXPECT_EQ(blocks, static_cast<size_t>(BlockRequests()));
    }

    const std::string file = korvane::test::ReadFileBytes(folder + "/MXXA12345.HAR");
    ASSERT_EQ(file.substr(0, 22), "          \t          \t");
    // Below the full-scale line, the empty line and the titles: one line per record.
    size_t at = 0;
    for (int i = 0; i < 3; ++i)
        at = file.find("\r\n", at) + 2;
    std::string records;
    for (int k = 0; k < kRecords; ++k) {
        std::string line;
        for (const std::string& field : korvane::test::ExpectedArchiveRow(Kind(), k, kRecords))
            line += (line.empty() ? "" : "\t") + field;
        records += line + "\r\n";
    }
    EXPECT_EQ(file.substr(at), records);
    EXPECT_EQ(g_pInstrument->m_astrDownloadName[2], "MXXA12345.HAR");
}
