// A recording file downloaded from the memory-file list and erased at the
// end of the download: the simulator drops it, so the next directory read
// no longer lists it.
#include <gtest/gtest.h>

#include <memory>

#include "AppWindowFixture.h"
#include "app/ui/MainFrame.h"
#include "link/LinkGlobals.h"
#include "memory/files/ui/FlashMemoryDlg.h"
#include "platform/ui/MessageDlg.h"
#include "state/EngineCommand.h"
#include "support/SimHelper.h"

namespace {

constexpr char kSerial[] = "TXA000123"; // a KDX 8400

// The simulator is started before the program and given the same serial as the program's command
// line. The test body then drives the list dialog directly and judges the result by the commands
// the simulator received.
class MemoryFileEraseWithSim : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", kSerial}; }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = kSerial;
        options.release = "2.15";
        // Two entries, 01 and 02: the test erases the first, so the second must be the one left.
        options.extraArgs = {"--memory-directory", "01,990321101500,02,1,1,0;02,990322000000,03,1,0,0;"};
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
    }
    void TearDown() override
    {
        // The chooser is static and its lambda refers to a local of the test body, so it must not
        // outlive the test, even when an ASSERT ends it early.
        CMainFrame::s_chooseConversionOutput = nullptr;
        korvane::test::AppWindowTest::TearDown();
    }
    // Callers pass the bare command, as the prefix for the serial is added here. It dereferences
    // m_sim, so the test checks that for null first.
    size_t Count(const std::string& command) const
    {
        return m_sim->Count(korvane::test::NativePrefix(kSerial) + command);
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

} // namespace

TEST_F(MemoryFileEraseWithSim, AFileErasedAfterItsDownloadLeavesTheDirectory)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    // The comma operator runs Dump() and streams only the text after it; both happen only on
    // failure.
    ASSERT_TRUE(PumpUntil([this] { return Count("R5F") > 0; }, 20000)) << (m_sim->Dump(), "no configuration read");
    const std::string table = korvane::test::MakeTempDir("tables") + "/file01";
    CMainFrame::s_chooseConversionOutput = [&](const CString&, const CString&, CString* path) {
        *path = table.c_str();
        return TRUE;
    };
    // What the command panel's memory button asks for.
    m_frame->m_nCurrentOperation = CMD_R80_153;
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pFlashMemoryDlg != nullptr; }, 20000))
        << (m_sim->Dump(), "no memory-file list after the directory read");
    CFlashMemoryDlg* dlg = m_frame->m_pFlashMemoryDlg;
    dlg->GetRefreshTimer().Stop();
    ASSERT_EQ(dlg->m_lines.size(), 2u);
    ASSERT_EQ(dlg->m_arrFiles[0].m_strId, "01");

    dlg->m_lines[0].check = 1;
    dlg->m_nSelection = 0;
    // Setting the fields raises no event, so the handler is called by hand before the button's
    // state is checked.
    dlg->OnSelChangeFiles();
    ASSERT_TRUE(dlg->IsItemEnabled(IDC_FM_DOWNLOAD));
    {
        // Yes (OK) to every question box on the way.
        korvane::test::EveryModalAnswer<CMessageDlg> answerer(IDOK, 50);
        Click(dlg, IDC_FM_DOWNLOAD);
        EXPECT_TRUE(PumpUntil([this] { return Count("R84.001_01") > 0; }, 20000)) << (m_sim->Dump(), "no download");
        EXPECT_TRUE(PumpUntil([this] { return Count("W96=01") > 0; }, 60000))
            << (m_sim->Dump(), "no erase after the download");
        ASSERT_TRUE(PumpUntil([this] { return !g_bQueuedJob && m_frame->m_pProgressDlg == nullptr; }, 20000));
        EXPECT_GE(answerer.answered, 1);
    }
    ASSERT_EQ(m_frame->m_pFlashMemoryDlg, dlg);

    // With the marks gone the list reads the directory again.
    const size_t reads = Count("R80");
    ASSERT_TRUE(RereadDirectoryUntil(dlg, [&] { return dlg->m_lines.size() == 1 && Count("R80") > reads; }, 20000))
        << (m_sim->Dump(), "the erased file is still listed");
    EXPECT_EQ(dlg->m_arrFiles[0].m_strId, "02");
    dlg->OnClose();
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pFlashMemoryDlg == nullptr; }, 20000));
    m_frame->GetLinkTimer().Stop();
}
