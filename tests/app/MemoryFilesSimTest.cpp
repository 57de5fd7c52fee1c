// The memory-file list in the running program, against the simulator's
// recorded files.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "AppWindowFixture.h"
#include "memory/files/ui/FlashMemoryDlg.h"
#include "platform/ui/MessageDlg.h"
#include "state/EngineCommand.h"
#include "support/SimHelper.h"
#include "support/LayoutCheck.h"

namespace {

// Runs the program against a simulator that holds two memory files, and follows the file list from
// the directory read to an erase and an open. The fixture starts the simulator; each test then
// starts the link timer, waits for the configuration request and asks for the directory through
// m_nCurrentOperation. Nothing blocks: the work advances while PumpUntil runs events, and the
// simulator's request log shows what was really sent. The list's own refresh timer is stopped in
// both tests so that it cannot change the list at a random moment.
class MemoryFilesWithSim : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override
    {
        // The serial number must match the simulator's in BeforeStart, and the request lines the
        // tests wait for contain it too.
        return {"-c", "ser", "com1,9600,n", "-s", "TXA000123"};
    }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = "TXA000123";
        options.release = "2.15";
        // Two records, each closed by a semicolon; their first fields, 01 and 02, are the ids the
        // list shows, in this order.
        options.extraArgs = {"--memory-directory",
                             "01,990321101500,02,5000,1,0;02,990322000000,03,1024,0,0;"};
        std::string whyNot;
        // A failed start leaves m_sim null. Each test checks that first, because Requested uses
        // the pointer unchecked.
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
        m_whyNot = whyNot;
    }
    bool Requested(const std::string& line) const
    {
        // Searches everything logged since the start and compares whole lines, so a request that
        // was already sent earlier satisfies a wait at once.
        std::vector<std::string> requests = m_sim->Requests();
        return std::find(requests.begin(), requests.end(), line) != requests.end();
    }
    static void ClickList(CFListBox* list, int x, int line)
    {
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        event.m_x = x;
        event.m_y = line * 16 + 8;
        event.SetEventObject(list);
        list->ProcessWindowEvent(event);
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

} // namespace

TEST_F(MemoryFilesWithSim, ErasingAMarkedFileRemovesItFromTheNextDirectory)
{
    if (!m_sim)
        FAIL() << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return Requested("STXA000123 R5F"); }, 20000))
        << "the program did not read the configuration";
    // What the command panel's memory button asks for.
    m_frame->m_nCurrentOperation = CMD_R80_153;
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pFlashMemoryDlg != nullptr; }, 10000))
        << "no memory-file list after the directory read";
    CFlashMemoryDlg* dlg = m_frame->m_pFlashMemoryDlg;
    ASSERT_EQ(dlg->m_lines.size(), 2u);
    EXPECT_EQ(dlg->m_arrFiles[0].m_strId, "01");
    // The refresh timer is the test's.
    dlg->GetRefreshTimer().Stop();

    ClickList(dlg->GetFileList(), 10, 0);
    EXPECT_EQ(dlg->m_lines[0].check, 1);
    EXPECT_TRUE(dlg->IsItemEnabled(IDC_FM_ERASE));
    bool asked = false;
    // Queued before the click, because the erase asks in a modal box and Click does not return
    // until that box is closed. The callback runs inside the box's own event loop.
    wxTheApp->CallAfter([&asked] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* box = dynamic_cast<CMessageDlg*>(w); box && box->IsModal()) {
                asked = true;
                box->EndModal(IDOK);
            }
    });
    Click(dlg, IDC_FM_ERASE);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(PumpUntil([this] { return Requested("STXA000123 W96=01"); }, 15000)) << "no erase sent";
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pProgressDlg == nullptr; }, 15000));
    // The steps below go on using dlg, so it must still be the window the frame holds.
    ASSERT_EQ(m_frame->m_pFlashMemoryDlg, dlg);

    // The end of the job reads the directory again; otherwise the next tick
    // does, once the marks are gone.
    ASSERT_TRUE(RereadDirectoryUntil(dlg, [&] { return dlg->m_lines.size() == 1; }, 15000)) << "no new directory";
    ASSERT_EQ(dlg->m_lines.size(), 1u);
    // With 01 erased, the former second file moves up to index 0.
    EXPECT_EQ(dlg->m_arrFiles[0].m_strId, "02");
    korvane::test::ExpectReadableLayout(dlg);
    Screenshot("memory-files-sim.png");

    dlg->OnClose();
    // The link timer keeps running until the frame has let go of the list, and is stopped only
    // then.
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pFlashMemoryDlg == nullptr; }, 20000));
    m_frame->GetLinkTimer().Stop();
}

// The list's refresh tick comes while an open waits for the link: the open
// still goes out and its setup dialog opens.
TEST_F(MemoryFilesWithSim, OpeningAFileIsNotLostToTheListRefresh)
{
    ASSERT_TRUE(m_sim) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return Requested("STXA000123 R5F"); }, 20000))
        << "the program did not read the configuration: " << ::testing::PrintToString(m_sim->Requests());
    m_frame->m_nCurrentOperation = CMD_R80_153;
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pFlashMemoryDlg != nullptr; }, 10000))
        << "no memory-file list after the directory read";
    CFlashMemoryDlg* dlg = m_frame->m_pFlashMemoryDlg;
    dlg->GetRefreshTimer().Stop();
    ASSERT_EQ(dlg->m_lines.size(), 2u);

    dlg->m_nSelection = 0;
    dlg->OnOpenFile();
    // Called directly, with no events run since OnOpenFile, so the refresh is sure to come while
    // the open is still pending.
    dlg->OnRefreshTimer(); // before the link took the open
    EXPECT_TRUE(PumpUntil([this] { return Requested("STXA000123 R81_01"); }, 15000)) << "the open was lost";
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pFlashSetupDlg != nullptr && m_frame->m_pAlarmWnd == nullptr; },
        15000))
        << "no setup dialog, or the wait window stayed open";
    m_frame->GetLinkTimer().Stop();
}
