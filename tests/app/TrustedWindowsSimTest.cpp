// What the windows tell a user about the instrument in use, against the
// simulator: the connection dialog opens on the link really in use, the
// status bar names its rate, and the File menu and the command panel agree
// on every memory command of every family.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/statusbr.h>

#include "AppWindowFixture.h"
#include "app/FrameRules.h"
#include "link/LinkGlobals.h"
#include "link/PanelRules.h"
#include "link/ui/CommandPanel.h"
#include "link/ui/ConnectionDlg.h"
#include "setup/ui/ProgrInstrDlg.h"
#include "platform/Profile.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"

namespace {

// Checks that the program's windows agree with the instrument it is connected to, using two
// parameterised fixtures that each start a simulator before the program. ConnectionInUse varies
// rate and parity and compares the status bar and the connection dialog with them. MenuAndPanel
// varies the instrument family and compares the enabled state of menu commands with that of the
// panel's buttons. Both tests start the link ticks, wait until the instrument is connected and
// settled, and stop the ticks at the end.
bool Enabled(wxWindow* dlg, int id)
{
    wxWindow* w = FindControlWindow(dlg, id);
    // A missing, hidden or greyed control all give false, so callers cannot tell these apart.
    return w && w->IsShown() && w->IsEnabled();
}

// ---- the connection dialog on the link in use ----

struct LinkInUse {
    const char* name;
    // One number feeds three places: the command line, the speed the simulator answers at and the
    // expected status text.
    int rate;
    const char* parity; // the command line's letter
    int baudRadio;      // the radio the dialog checks: 115200 cannot be chosen, it shows 38400
    // An offset added to the first parity radio's id, as baudRadio is for the rates: 1 goes with
    // "e" and 0 with "n".
    int parityRadio;
};

class ConnectionInUse : public korvane::test::AppWindowTest, public ::testing::WithParamInterface<LinkInUse> {
protected:
    static constexpr const char* kSerial = "W00A00001"; // polled without a setup read
    std::vector<std::string> CommandLine() const override
    {
        // For the first parameter set this gives "com1,19200,e".
        return {"-c", "ser", "com1," + std::to_string(GetParam().rate) + "," + GetParam().parity, "-s", kSerial};
    }
    void BeforeStart() override
    {
        // Two instruments known from earlier connections, the other one last.
        WriteProfileInt("SERIAL NUMBERS", "Count", 2);
        // Neither stored entry is kSerial, and CurrentInstr names another instrument too. A dialog
        // filled from the stored settings would therefore show the wrong serial and fail the test.
        WriteProfileString("SERIAL NUMBERS", "Config0", "TXA000123,0,2,5,0");
        WriteProfileString("SERIAL NUMBERS", "Config1", "D00A00001,0,1,7,0");
        WriteProfileString("SERIAL NUMBERS", "CurrentInstr", "TXA000123");
        korvane::test::SimOptions options;
        options.serial = kSerial;
        options.release = "3.00";
        // It answers only at the rate the program's end is set to: the link
        // is really in use at that rate.
        m_sim = korvane::test::SimProcess::StartOwnPty(options, 1, GetParam().rate, &m_whyNot);
    }
    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

} // namespace

TEST_P(ConnectionInUse, StatusBarAndConnectionDialogShowTheInstrumentAndTheRateInUse)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    m_frame->GetLinkTimer().StartTicks();
    // The text after the assertion is evaluated only when it fails, so the comma expression dumps
    // the simulator's record just in that case.
    ASSERT_TRUE(PumpUntil([this] { return g_pInstrument->m_bConnected && Settled(); }, 30000))
        << (m_sim->Dump(), "the instrument was not connected");
    const std::string connection = "COM1/" + std::to_string(GetParam().rate);
    // Waited for rather than read once, since the text may follow the connection by a moment.
    EXPECT_TRUE(PumpUntil([&] { return m_frame->GetStatusBar()->GetStatusText(4) == connection; }, 5000))
        << m_frame->GetStatusBar()->GetStatusText(4);
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(1), kSerial);

    Command(ID_CONNECTION);
    ASSERT_TRUE(PumpPosted());
    CConnectionDlg* dlg = m_frame->m_pConnectionDlg;
    ASSERT_NE(dlg, nullptr);
    auto* serials = FindControl<wxComboBox>(dlg, IDC_CONN_SERIAL);
    ASSERT_NE(serials, nullptr);
    EXPECT_EQ(serials->GetValue(), kSerial);
    EXPECT_TRUE(serials->IsEnabled());
    // The list is compared whole and in order. The serial in use appears as the box's value but is
    // not expected among the known entries.
    std::vector<wxString> known;
    for (unsigned i = 0; i < serials->GetCount(); ++i)
        known.push_back(serials->GetString(i));
    EXPECT_EQ(known, (std::vector<wxString> {"TXA000123", "D00A00001"}));
    EXPECT_TRUE(FindControl<wxRadioButton>(dlg, IDC_CONN_BAUD_FIRST + GetParam().baudRadio)->GetValue());
    EXPECT_TRUE(FindControl<wxRadioButton>(dlg, IDC_CONN_PARITY_FIRST + GetParam().parityRadio)->GetValue());
    EXPECT_TRUE(FindControl<wxChoice>(dlg, IDC_CONN_PORT)->GetStringSelection().StartsWith("COM1"));
    EXPECT_FALSE(FindControl<wxCheckBox>(dlg, IDC_CONN_TCP)->GetValue());
    EXPECT_TRUE(Enabled(dlg, IDOK)) << "connecting again needs no typing";
    Screenshot(std::string("connection-in-use-") + GetParam().name + ".png");
    Click(dlg, IDCANCEL);
    // The dialog has to be gone from the frame before the ticks are stopped and the test ends.
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pConnectionDlg == nullptr; }, 10000));
    m_frame->GetLinkTimer().Stop();
}

// The name becomes the last part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rates, ConnectionInUse,
    ::testing::Values(LinkInUse {"19200_even", 19200, "e", 6, 1}, LinkInUse {"115200", 115200, "n", 7, 0}),
    [](const ::testing::TestParamInfo<LinkInUse>& info) { return std::string(info.param.name); });

namespace {

// ---- memory commands and programming, menu against panel ----

struct PanelFamily {
    const char* name;
    const char* serial;
    const char* release;
    // The configuration answers of a model fitted with RAM or memory files;
    // empty for the simulator's own image.
    std::map<std::string, std::string> answers;
};

// Starts the program on a simulator that plays one instrument family. The serial, the release and
// the optional configuration answers come from the parameter, and the serial also goes on the
// command line so that both sides match.
class MenuAndPanel : public korvane::test::AppWindowTest, public ::testing::WithParamInterface<PanelFamily> {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", GetParam().serial};
    }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = GetParam().serial;
        options.release = GetParam().release;
        options.answers = GetParam().answers;
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
    }
    void TearDown() override
    {
        // Dumped before the base class tears the program down, and only after a failure. m_sim is
        // null when the simulator did not start.
        if (HasFailure() && m_sim)
            m_sim->Dump();
        korvane::test::AppWindowTest::TearDown();
    }
    bool MenuEnabled(int id)
    {
        // Asks the frame the way wxWidgets does when it refreshes a menu: the update handler for
        // this id sets the event's enabled flag. If no handler sets it, the flag stays false and
        // the command counts as disabled.
        wxUpdateUIEvent event(id);
        m_frame->ProcessWindowEvent(event);
        return event.GetEnabled();
    }
    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

// This and kMemoryFiles differ only in the R7F.002 answer: "0" here, "0Memo=D" there.
const std::map<std::string, std::string> kRam = {
    {"R7F.001", "VER=1;OA=00;OD=00;ID=00;SP=00;RAM=0128"}, {"R7F.002", "0"}};
const std::map<std::string, std::string> kMemoryFiles = {
    {"R7F.001", "VER=1;OA=00;OD=00;ID=00;SP=00;RAM=0128"}, {"R7F.002", "0Memo=D"}};

} // namespace

TEST_P(MenuAndPanel, MemoryCommandsAgreeAndTheProgrammingDialogOpens)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return g_pInstrument->m_bConnected && Settled(); }, 30000))
        << "the instrument was not connected";
    Command(ID_COMMAND_PANEL);
    ASSERT_TRUE(PumpPosted());
    CCommandPanel* panel = m_frame->m_pCommandPanel;
    ASSERT_NE(panel, nullptr);
    // The panel shows the connected instrument: its buttons follow it.
    EXPECT_TRUE(PumpUntil([&] { return Enabled(panel, IDC_PANEL_PROGRAMMING); }, 20000))
        << "the instrument's setup cannot be programmed";

    // Both menu states are read after the panel has caught up with the instrument, so that menu
    // and panel are compared in the same state.
    const bool setup = MenuEnabled(ID_RAM_SETUP);
    const bool data = MenuEnabled(ID_RAM_DATA);
    // There is no check for visibility here: a hidden memory button counts as disabled, so the
    // menu command must be disabled as well.
    EXPECT_EQ(Enabled(panel, IDC_PANEL_MEMORY), setup) << "\"Memory setup\" in the menu is " << setup;
    // Compared only where the panel shows this button. A hidden one would give false and clash
    // with an enabled menu command.
    if (FindControlWindow(panel, IDC_PANEL_SPARE)->IsShown())
        EXPECT_EQ(Enabled(panel, IDC_PANEL_SPARE), data) << "\"Memory data...\" in the menu is " << data;
    if (g_pInstrument->IsKdx520Fam() || g_pInstrument->IsKdx526Fam())
        EXPECT_EQ(FindControl<wxButton>(panel, IDC_PANEL_MEMORY)->GetLabel(), "Harmonics memory");
    // Tested in one direction only: without the RAM option, setup may be on or off as long as menu
    // and panel agree.
    if (g_pInstrument->HasRamOption())
        EXPECT_TRUE(setup) << "an instrument with RAM has its memory setup";

    Click(panel, IDC_PANEL_PROGRAMMING);
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgrInstrDlg != nullptr; }, 30000))
        << "no programming dialog";
    // The wait above does not end the test when it fails, so the pointer can still be null here.
    if (m_frame->m_pProgrInstrDlg)
        CloseBox(m_frame->m_pProgrInstrDlg);
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgrInstrDlg == nullptr; }, 10000));
    m_frame->GetLinkTimer().Stop();
}

// The plain and "_ram" entries of kdx8400 and kdx9300 share serial and release, so a difference
// between them comes from the answers alone. kdx9300_files changes the serial and release as well.
INSTANTIATE_TEST_SUITE_P(Families, MenuAndPanel,
    ::testing::Values(PanelFamily {"kdx8400", "TXA000123", "2.15", {}},
        PanelFamily {"kdx8400_ram", "TXA000123", "2.15", kRam},
        PanelFamily {"kdx9300", "W00H00001", "1.00", {}},
        PanelFamily {"kdx9300_ram", "W00H00001", "1.00", kRam},
        PanelFamily {"kdx9300_files", "WXAH00123", "2.00", kMemoryFiles},
        PanelFamily {"kdx7110", "Z00A00001", "1.00", {}},
        PanelFamily {"kdx520", "P00I00001", "1.00", {}},
        PanelFamily {"kdx526", "R00I00001", "1.90", {}},
        PanelFamily {"hvl7100", "D00A00001", "3.00", {}},
        PanelFamily {"hvl2400", "KXXA12345", "1.11", {}},
        PanelFamily {"kdx9200_old", "W00A00001", "3.00", {}},
        PanelFamily {"kdx500", "P00A00001", "2.00", {}},
        PanelFamily {"hvl500", "F00A00001", "1.14B", {}},
        PanelFamily {"kdx40", "R00A00001", "1.00", {}}),
    [](const ::testing::TestParamInfo<PanelFamily>& info) { return std::string(info.param.name); });
