// The recording-file setup and the instrument reset in the running
// program, against the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <wx/choice.h>

#include "AppWindowFixture.h"
#include "link/modbus/ModbusTables.h"
#include "memory/files/ui/FlashMemoryDlg.h"
#include "memory/files/ui/FlashSetupDlg.h"
#include "memory/ui/TestListBox.h"
#include "platform/ui/MessageDlg.h"
#include "setup/reset/ui/ResetInstrDlg.h"
#include "state/EngineCommand.h"
#include "support/SimHelper.h"

namespace {

class FileSetupResetWithSim : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", "TXA000123"};
    }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = "TXA000123"; // a KDX 8400
        options.release = "2.15";
        // One recorded file with the number 01. The tests rely on this count: the list starts with
        // one line and the new file becomes 02.
        options.extraArgs = {"--memory-directory", "01,990321101500,00,5000,1,0;"};
        std::string whyNot;
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
        m_whyNot = whyNot;
    }
    // The writes the simulator received, a retried step counted once.
    std::vector<std::string> Writes() const
    {
        // Only lines that write are kept. The "S", the serial number and the blank take 11
        // characters, so an entry begins with the command itself, as in "W95=...".
        std::vector<std::string> w;
        for (const std::string& line : m_sim->Requests())
            if (line.rfind("STXA000123 W", 0) == 0 && (w.empty() || w.back() != line))
                w.push_back(line.substr(11));
        return w;
    }
    bool Requested(const std::string& line) const
    {
        std::vector<std::string> requests = m_sim->Requests();
        return std::find(requests.begin(), requests.end(), line) != requests.end();
    }
    // Waits in two stages. The R5F request shows that the configuration is being read, and Settled
    // that the identification is over, so a job started by a test does not run into it.
    void Connect()
    {
        m_frame->GetLinkTimer().StartTicks();
        ASSERT_TRUE(PumpUntil([this] { return Requested("STXA000123 R5F"); }, 20000))
            << "the program did not read the configuration";
        ASSERT_TRUE(PumpUntil([this] { return Settled(); }, 20000)) << "the identification did not end";
    }
    // Answers the next modal box with OK (only while armed).
    static std::shared_ptr<bool> AnswerNextBoxOk()
    {
        // The queued function can run after this helper has returned, so both sides share
        // ownership of the flag. The caller sets it to false to call off an answer that has not
        // been used.
        auto armed = std::make_shared<bool>(true);
        wxTheApp->CallAfter([armed] {
            if (!*armed)
                return;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* box = dynamic_cast<CMessageDlg*>(w); box && box->IsModal()) {
                    // The box gets a real button event in place of EndModal, so its own handler
                    // for OK runs as it does for a user.
                    wxCommandEvent press(wxEVT_BUTTON, IDOK);
                    press.SetEventObject(FindControlWindow(box, IDOK));
                    box->ProcessWindowEvent(press);
                }
        });
        return armed;
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

} // namespace

TEST_F(FileSetupResetWithSim, NewRecordingFileReachesTheInstrument)
{
    if (!m_sim)
        FAIL() << m_whyNot;
    Connect();
    // Asks the link for the file directory. The list window opens when the answer has come in.
    m_frame->m_nCurrentOperation = CMD_R80_153;
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pFlashMemoryDlg != nullptr; }, 10000));
    CFlashMemoryDlg* list = m_frame->m_pFlashMemoryDlg;
    // Stops the list from reading the directory by itself while the test works. The test triggers
    // that read by hand further down.
    list->GetRefreshTimer().Stop();
    ASSERT_EQ(list->m_lines.size(), 1u);

    // A free slot: the list's new-file button opens the recording-file setup.
    ASSERT_TRUE(FindControlWindow(list, IDC_FM_NEW_FILE)->IsEnabled());
    Click(list, IDC_FM_NEW_FILE);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pFlashSetupDlg != nullptr; }, 20000));
    CFlashSetupDlg* setup = m_frame->m_pFlashSetupDlg;
    // The variable is chosen through its item data, without a click on the row.
    setup->GetVariableList()->SetItemData(0, 1);
    // The interval is sent multiplied by 60: 15 * 60 = 900, the 000900 in the expected write.
    FindControl<wxChoice>(setup, IDC_FS_INTERVAL)->SetStringSelection("15");
    Click(setup, IDOK);
    EXPECT_TRUE(PumpUntil([this] { return !Writes().empty(); }, 15000)) << "nothing written";
    // Comparing the whole list also shows that nothing else was written up to here.
    EXPECT_EQ(Writes(), (std::vector<std::string>{"W95=00,1,000900,0,000101000000000101000000,30"}));
    // The progress window closes when the write job has ended, and only then is the directory read
    // again.
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pProgressDlg == nullptr; }, 15000));

    // The next directory lists the new file.
    list->OnRefreshTimer();
    // The request flag drops once the directory has been read again, so the list can be checked
    // from here on.
    ASSERT_TRUE(PumpUntil([&] { return !m_frame->m_bFileListRereadRequest; }, 15000));
    ASSERT_EQ(list->m_lines.size(), 2u);
    EXPECT_EQ(list->m_arrFiles[1].m_strId, "02");
    // The link is stopped so that no further request goes out while the program is taken down.
    m_frame->GetLinkTimer().Stop();
}

TEST_F(FileSetupResetWithSim, ResetJobReachesTheInstrumentInOrder)
{
    if (!m_sim)
        FAIL() << m_whyNot;
    Connect();
    // An input module gives the instrument an input reset.
    g_pInstrument->m_ioModules.Add(1, 1, 1, 1);
    // The module was added before this call because the dialog enables its input reset according
    // to the record.
    m_frame->OpenResetDialog();
    CResetInstrDlg* dlg = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* reset = dynamic_cast<CResetInstrDlg*>(w))
            dlg = reset;
    ASSERT_NE(dlg, nullptr);
    FindControl<wxCheckBox>(dlg, IDC_RESET_INIT_EN)->SetValue(true);
    // Shows that the module was taken into account, since a disabled box could not be chosen by a
    // user.
    ASSERT_TRUE(FindControlWindow(dlg, IDC_RESET_INPUT)->IsEnabled());
    FindControl<wxCheckBox>(dlg, IDC_RESET_INPUT)->SetValue(true);
    // The confirmation box opens inside the click below and holds it up, so its answer must be
    // queued first. It is disarmed right after the click, in case no box came.
    auto armed = AnswerNextBoxOk();
    Click(dlg, IDOK);
    *armed = false;
    // One write for each ticked reset, in the order in which the instrument must get them.
    const std::vector<std::string> expected = {"W9F=" + GetResetCode(RESET_CODE_INIT_EN).str(),
                                               "W9F=" + GetResetCode(RESET_CODE_INPUT).str()};
    // Waits until enough writes have arrived and leaves the exact comparison to the next line,
    // which also catches a surplus or a wrong order.
    EXPECT_TRUE(PumpUntil([&] { return Writes().size() >= expected.size(); }, 15000));
    EXPECT_EQ(Writes(), expected);
    m_frame->GetLinkTimer().Stop();
}
