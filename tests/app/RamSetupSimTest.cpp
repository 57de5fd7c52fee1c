// The RAM setup and the harmonics memory setup in the running program,
// against the simulator playing a KDX 9300 with 2 MB of RAM.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <wx/checkbox.h>

#include "AppWindowFixture.h"
#include "app/FrameRules.h"
#include "link/LinkGlobals.h"
#include "memory/RamSetup.h"
#include "memory/ui/HarmMemoryDlg.h"
#include "memory/ui/RamSetupDlg.h"
#include "memory/ui/SampleVarsDlg.h"
#include "memory/ui/TestListBox.h"
#include "platform/Profile.h"
#include "platform/ui/MessageDlg.h"
#include "state/Instrument.h"
#include "state/ReportedValues.h"
#include "support/SimHelper.h"
#include "support/LayoutCheck.h"

namespace {

// Used for the command line, the simulator and the prefix that picks out its requests; the three
// must agree or no write would be found.
constexpr char kRamSetupSerial[] = "WXAH00123";

// Keeps one simulator on COM1 for a single long session. The test connects once, then works
// through the dialogs one after the other, comparing what Writes collects from the simulator with
// the expected commands. Between jobs it waits for Idle, so that one job's traffic does not run
// into the next.
class RamSetupWithSim : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", kRamSetupSerial}; }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = kRamSetupSerial; // a KDX 9300
        options.release = "2.00";
        // 2 MB of RAM; the type name and extended configuration reads answered.
        options.answers = {{"R7F.001", "VER=1;OA=00;OD=00;ID=00;SP=00;RAM=2048"}, {"R7F.004", "KDX 9300"},
                           {"R7F.002", "0"}, {"R94", std::string(35, '0')}};
        // The live-reading pages it polls.
        for (const char* page : {"R3D.02", "R3D.03", "R3D.04"})
            options.answers[page] = "230.1 230.2 230.3 001.25 001.30 001.28 50.00";
        std::string whyNot;
        // Port 1 is the com1 of the command line. On failure the pointer stays null and the reason
        // is kept for the test to report.
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
        m_whyNot = whyNot;
    }
    // The writes the simulator received, a repeated step counted once.
    std::vector<std::string> Writes() const
    {
        // Only commands starting with "W9" count, so reads and the W8 writes of the RAM clear are
        // left out. A command is dropped only when it equals the last one kept: A, A, B gives A,
        // B, while A, B, A stays three. Reads between two equal writes don't keep them apart.
        std::vector<std::string> w;
        for (const std::string& command : m_sim->Since(0, korvane::test::NativePrefix(kRamSetupSerial)))
            if (command.rfind("W9", 0) == 0 && (w.empty() || w.back() != command))
                w.push_back(command);
        return w;
    }
    // More than a query: it starts the link timer, so it is called once, at the start. It then
    // waits up to 30 seconds for RAM=2048 to arrive as "2 MB", and prints what the program holds
    // if that never happens.
    bool Connected()
    {
        m_frame->GetLinkTimer().StartTicks();
        if (PumpUntil([this] { return Idle() && g_pInstrument && g_pInstrument->m_strRamSize == "2 MB"; }, 30000))
            return true;
        m_sim->Dump();
        std::printf("memory size: '%s'\n", g_pInstrument ? g_pInstrument->m_strRamSize.c_str() : "-");
        return false;
    }
    // No job and no read sequence under way.
    bool Idle() const { return !g_bQueuedJob && !m_frame->m_bPendingActive && m_frame->IsEnabled(); }
    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

} // namespace

TEST_F(RamSetupWithSim, RamAndHarmonicsSetupsReachTheInstrument)
{
    // This check must come before Connected, which uses the simulator to report a failed
    // connection.
    if (!m_sim)
        FAIL() << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    ASSERT_TRUE(Connected()) << "the program did not read the memory size";
    // The recording setup this instrument holds, as its own read or the
    // user's last write for it stored it.
    for (const char* key : {"Energies", "Armoniche", "Min Max", "Samples", "Tensione", "Corrente"})
        WriteInstrumentInt(RAM_SETUP_SECTION, key, 1);
    // These texts come back in the writes below: 15 as W98=15, the harmonics time 15 padded to
    // 0015 in W95=2, and the sample time 60 as 0060 in W95=3, followed by the variable codes 0102.
    // They are stored before the dialog opens, because it takes its values from the settings.
    WriteInstrumentString(RAM_SETUP_SECTION, "IntegrationTime", "15");
    WriteInstrumentString(RAM_SETUP_SECTION, "HarmSaveTime", "15");
    WriteInstrumentString(RAM_SETUP_SECTION, "SaTime", "60");
    WriteInstrumentString(RAM_SETUP_SECTION, "SamVars", "0102");
    const char* start[] = {"24", "06", "01", "08", "00", "00"};
    const char* stop[] = {"24", "06", "30", "18", "30", "00"};
    // The six start fields and then the six stop fields, in key order, make up the W97 text:
    // 240601080000 and 240630183000.
    for (int f = 0; f < RAM_SAMPLING_FIELDS; ++f) {
        WriteInstrumentString(RAM_SETUP_SECTION, g_apszSamplingStartKeys[f], start[f]);
        WriteInstrumentString(RAM_SETUP_SECTION, g_apszSamplingStopKeys[f], stop[f]);
    }
    // The program's own RAM setup command.
    Command(ID_RAM_SETUP);
    CRamSetupDlg* dlg = FindShown<CRamSetupDlg>();
    ASSERT_NE(dlg, nullptr);
    // The total shown is 2005 k, not the 2048 that the simulator reports.
    EXPECT_EQ(dlg->m_strTotalK, "2005 k");
    korvane::test::ExpectReadableLayout(dlg);
    Screenshot("ram-setup.png");
    Click(dlg, 1);
    // The whole list is compared, so the order of the six writes matters as well as their text.
    const std::vector<std::string> expected = {"W98=15", "W94=1,1,1,1", "W95=1,0060,6468", "W95=2,0015",
                                               "W97=240601080000240630183000", "W95=3,0060,0102"};
    EXPECT_TRUE(PumpUntil([&] { return Writes().size() >= expected.size(); }, 30000));
    EXPECT_EQ(Writes(), expected);
    // Printed only when nothing was written at all, to show where the queued job stands.
    if (Writes().empty()) {
        m_sim->Dump();
        std::printf("link state %d queued %d pos %d send %d awaiting %d\n", g_nLinkState, g_bQueuedJob, g_nQueuePos,
                    g_bSendNextQueued, g_bAwaitingQueuedAnswer);
    }
    // The job ends and polling comes back.
    EXPECT_TRUE(PumpUntil([this] { return Idle(); }, 20000));

    // The harmonics memory setup in the same session.
    const size_t before = Writes().size();
    // What the answer to the harmonics memory read opens.
    m_frame->OpenHarmMemoryDialog("01,FF,FF,FF,FF,FF,FF,FF,1,15,0800,1800,0000,0000");
    CHarmMemoryBase* harm = FindShown<CHarmMemoryBase>();
    ASSERT_NE(harm, nullptr);
    // While this dialog is open the main window is disabled, so Idle cannot become true until it
    // has closed.
    EXPECT_FALSE(m_frame->IsEnabled());
    korvane::test::ExpectReadableLayout(harm);
    Screenshot("harmonics-memory.png");
    // Queued before the click because a modal message box would hold up the click itself. The
    // box's own event loop runs this call, which confirms it; if no box is up, nothing happens.
    wxTheApp->CallAfter([] {
        if (auto* box = FindShown<CMessageDlg>())
            box->EndModal(IDOK);
    });
    Click(harm, IDC_HARM_SEND);
    EXPECT_TRUE(PumpUntil([&] { return Writes().size() > before; }, 30000));
    if (Writes().size() <= before) {
        m_sim->Dump();
        std::printf("link state %d queued %d pos %d send %d awaiting %d [%d] '%s'\n", g_nLinkState, g_bQueuedJob,
                    g_nQueuePos, g_bSendNextQueued, g_bAwaitingQueuedAnswer, g_anCommandQueue[0],
                    m_frame->m_astrCommandText[159].c_str());
    }
    // Must stop the test on failure, since the next line indexes the list at "before" and would
    // read past its end.
    ASSERT_GT(Writes().size(), before);
    // "before" was the number of writes so far, so it is also the index of the first new one. The
    // dialog was opened with a single-digit 1 in the ninth field, and the write carries it as 01.
    EXPECT_EQ(Writes()[before], "W95=01,FF,FF,FF,FF,FF,FF,FF,01,15,0800,1800,0000,0000");
    EXPECT_TRUE(PumpUntil([this] { return Idle(); }, 20000));

    // From the RAM setup: the sampled-variables list, then the RAM clear.
    Command(ID_RAM_SETUP);
    CRamSetupDlg* setup = FindShown<CRamSetupDlg>();
    ASSERT_NE(setup, nullptr);
    Click(setup, IDC_SAMPLE_VARS);
    CSampleVarsDlg* samples = FindShown<CSampleVarsDlg>();
    ASSERT_NE(samples, nullptr);
    ASSERT_NE(samples->m_listVariables, nullptr);
    // Two variables come ticked and a further one must be free to tick, so fewer than three rows
    // would make the steps below impossible.
    ASSERT_GE(samples->m_listVariables->GetCount(), 3);
    // "0102" stored above: codes 1 and 2 come ticked; one more is ticked.
    int unticked = -1;
    // m_anItemCodes runs parallel to the rows of the list: entry i is the code of row i, and the
    // row's item data is non-zero when it is ticked. The first row found unticked is kept for the
    // change below.
    for (size_t i = 0; i < samples->m_anItemCodes.size(); ++i) {
        const int code = samples->m_anItemCodes[i];
        const long on = samples->m_listVariables->GetItemData(static_cast<int>(i));
        EXPECT_EQ(on != 0, code == 1 || code == 2) << code;
        if (!on && unticked < 0)
            unticked = static_cast<int>(i);
    }
    // Still -1 if every row was ticked, which is no valid row for SetItemData.
    ASSERT_GE(unticked, 0);
    samples->m_listVariables->SetItemData(unticked, 1);
    korvane::test::ExpectReadableLayout(samples);
    Screenshot("sampled-variables.png");
    Click(samples, 1);
    EXPECT_TRUE(PumpUntil([&] { return setup->IsEnabled(); }, 20000));
    // Each code takes two digits, so "0102" with one more variable is six characters long.
    EXPECT_EQ(GetProfileString(RAM_SETUP_SECTION, "SamVars", "").GetLength(), 6);
    EXPECT_TRUE(setup->IsEnabled());
    Click(setup, IDC_RAM_CLEAR);
    CRamClearDlg* clear = FindShown<CRamClearDlg>();
    ASSERT_NE(clear, nullptr);
    FindControl<wxCheckBox>(clear, 1108)->SetValue(true);
    FindControl<wxCheckBox>(clear, 1111)->SetValue(true);
    Click(clear, 1);
    // Both clear commands must have gone out, in either order. They are looked up one by one
    // because Writes keeps only commands that start with W9.
    auto cleared = [this] {
        return m_sim->SentSince(0, "W87=00", korvane::test::NativePrefix(kRamSetupSerial)) &&
               m_sim->SentSince(0, "W8F=00", korvane::test::NativePrefix(kRamSetupSerial));
    };
    EXPECT_TRUE(PumpUntil(cleared, 30000));
    // The setup dialog is still open here, so the wait looks at that dialog and the job flag
    // instead of Idle, which also asks for an enabled main window.
    EXPECT_TRUE(PumpUntil([setup] { return !g_bQueuedJob && setup->IsEnabled(); }, 20000));
    Click(setup, 2);
    EXPECT_TRUE(PumpUntil([this] { return Idle(); }, 20000));
    // Ends the ticks that Connected started, before the fixture takes down the window and the
    // simulator.
    m_frame->GetLinkTimer().Stop();
}
