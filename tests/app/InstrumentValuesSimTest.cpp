// Two instruments in one program run, the second chosen in the connection
// dialog: what the first one's dialogs left is never shown as the second
// one's, nor sent to it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>

#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "AppWindowFixture.h"
#include "app/FrameRules.h"
#include "instrument/ChannelTemplates.h"
#include "link/LinkGlobals.h"
#include "link/ui/ConnectionDlg.h"
#include "memory/ui/RamDownloadDlg.h"
#include "memory/ui/RamSetupDlg.h"
#include "setup/ui/DigitalOutDlg.h"
#include "setup/ui/InOutListDlg.h"
#include "setup/ui/ProgrInstrDlg.h"
#include "state/Instrument.h"
#include "state/IoChannelList.h"
#include "state/ReportedValues.h"
#include "support/SimHelper.h"
#include "variables/ComboCodeList.h"

namespace {

constexpr char kSerialA[] = "WXAH00123"; // a KDX 9300
constexpr char kSerialB[] = "WXAH00456"; // a second KDX 9300

class TwoInstrumentsOneRun : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", kSerialA}; }
    void BeforeStart() override
    {
        korvane::test::SimOptions a;
        a.serial = kSerialA;
        a.release = "2.00";
        a.extraArgs = {"--drift", "1"};
        m_simA = korvane::test::SimProcess::StartPty(a, 1, &m_whyNot);
        korvane::test::SimOptions b;
        b.serial = kSerialB;
        b.release = "2.00";
        b.extraArgs = {"--drift", "1"};
        m_simB = korvane::test::SimProcess::StartPty(b, 2, &m_whyNot);
    }
    void TearDown() override
    {
        if (HasFailure()) {
            if (m_simA)
                m_simA->Dump();
            if (m_simB)
                m_simB->Dump();
        }
        korvane::test::AppWindowTest::TearDown();
    }
    bool Idle() const { return !g_bQueuedJob && !m_frame->m_bPendingActive && m_frame->IsEnabled(); }
    bool ConnectedTo(const char* serial) const
    {
        return g_pInstrument && g_pInstrument->m_bConnected && g_pInstrument->m_strSerialNumber == serial
            && Settled();
    }
    // Opens the RAM setup, then its RAM clear dialog.
    CRamClearDlg* OpenRamClear(CRamSetupDlg** setup)
    {
        Command(ID_RAM_SETUP);
        if (!PumpUntil([&] { return (*setup = FindShown<CRamSetupDlg>()) != nullptr; }, 20000))
            return nullptr;
        Click(*setup, IDC_RAM_CLEAR);
        CRamClearDlg* clear = nullptr;
        PumpUntil([&] { return (clear = FindShown<CRamClearDlg>()) != nullptr; }, 20000);
        return clear;
    }

    // Opens digital output 1 from the I/O list; returns the caption of its
    // variable list's first harmonic item.
    wxString DigitalOutputVariable(CDigitalOutDlg** out)
    {
        g_pInstrument->m_strOutputs = "I/O";
        g_pInstrument->m_strCsdo.Empty();
        g_pInstrument->m_ioModules.RemoveAll();
        g_pInstrument->m_ioModules.Add(IO_TYPE_OUTPUT, IO_KIND_DIGITAL, 1, 1);
        m_frame->OpenInOutDialog();
        CInOutListDlg* list = m_frame->m_pInOutListDlg;
        if (!list)
            return "<no list>";
        list->SelectLine(0);
        Click(list, 1);
        *out = nullptr;
        PumpUntil([&] { return (*out = FindShown<CDigitalOutDlg>()) != nullptr; }, 20000);
        // The harmonic item of current L1, whatever is selected.
        auto* variable = *out ? dynamic_cast<wxChoice*>((*out)->FindWindow(1075)) : nullptr;
        for (unsigned i = 0; variable && i < variable->GetCount(); ++i)
            if (GetComboVariableCode(static_cast<int>(i)) == 100)
                return variable->GetString(i);
        return "<no harmonic item>";
    }

    std::unique_ptr<korvane::test::SimProcess> m_simA;
    std::unique_ptr<korvane::test::SimProcess> m_simB;
    std::string m_whyNot;
};

} // namespace

TEST_F(TwoInstrumentsOneRun, EraseTicksOfOneInstrumentAreNotAnothers)
{
    ASSERT_TRUE(m_simA && m_simB) << "no simulator: " << m_whyNot;
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return ConnectedTo(kSerialA); }, 60000));

    // A: both erases ticked and sent.
    CRamSetupDlg* setup = nullptr;
    CRamClearDlg* clear = OpenRamClear(&setup);
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(FindControl<wxCheckBox>(clear, 1111)->GetValue());
    FindControl<wxCheckBox>(clear, 1108)->SetValue(true);
    FindControl<wxCheckBox>(clear, 1111)->SetValue(true);
    Click(clear, 1);
    const std::string prefixA = korvane::test::NativePrefix(kSerialA);
    ASSERT_TRUE(PumpUntil([&] { return m_simA->SentSince(0, "W8F=00", prefixA); }, 30000));
    ASSERT_TRUE(PumpUntil([&] { return !g_bQueuedJob && setup->IsEnabled(); }, 20000));
    // Reopened for A: A's own ticks.
    Click(setup, IDC_RAM_CLEAR);
    ASSERT_TRUE(PumpUntil([&] { return (clear = FindShown<CRamClearDlg>()) != nullptr; }, 20000));
    EXPECT_TRUE(FindControl<wxCheckBox>(clear, 1111)->GetValue());
    Click(clear, 2);
    ASSERT_TRUE(PumpUntil([&] { return setup->IsEnabled(); }, 20000));
    Click(setup, 2);
    ASSERT_TRUE(PumpUntil([this] { return Idle(); }, 20000));

    // A's digital output 1 watches harmonic order 43 of current L1, and A's
    // last RAM download was of its min/max area (as the picker and the
    // download dialog store them).
    WriteInstrumentInt("VELMORO", "Var Digital 1", 100);
    WriteInstrumentInt("InOutHarm_DigitalOut1_Var1", "Component", 42);
    WriteInstrumentInt("InOutHarm_DigitalOut1_Var1", "Variable", 101 + 42);
    WriteInstrumentInt("RAM", "Data Type", 2);
    CDigitalOutDlg* out = nullptr;
    EXPECT_TRUE(DigitalOutputVariable(&out).Contains("43"));
    ASSERT_NE(out, nullptr);
    Click(out, 2);
    ASSERT_NE(m_frame->m_pInOutListDlg, nullptr);
    Click(m_frame->m_pInOutListDlg, 2);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pInOutListDlg == nullptr && Idle(); }, 20000));

    // B, chosen in the connection dialog of the same run.
    Command(ID_CONNECTION);
    ASSERT_TRUE(PumpPosted());
    CConnectionDlg* dlg = m_frame->m_pConnectionDlg;
    ASSERT_NE(dlg, nullptr);
    auto* ports = FindControl<wxChoice>(dlg, IDC_CONN_PORT);
    ASSERT_NE(ports, nullptr);
    int com2 = -1;
    for (unsigned i = 0; i < ports->GetCount(); ++i)
        if (ports->GetString(i).StartsWith("COM2"))
            com2 = static_cast<int>(i);
    ASSERT_GE(com2, 0);
    ports->SetSelection(com2);
    wxCommandEvent chosen(wxEVT_CHOICE, IDC_CONN_PORT);
    chosen.SetEventObject(ports);
    chosen.SetInt(com2);
    ports->ProcessWindowEvent(chosen);
    FindControl<wxComboBox>(dlg, IDC_CONN_SERIAL)->SetValue(kSerialB);
    Click(dlg, IDOK);
    ASSERT_TRUE(PumpUntil([this] { return ConnectedTo(kSerialB); }, 60000));

    // B's RAM clear comes unticked, and sends no erase.
    const size_t before = m_simB->Since(0).size();
    clear = OpenRamClear(&setup);
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(FindControl<wxCheckBox>(clear, 1111)->GetValue());
    EXPECT_FALSE(FindControl<wxCheckBox>(clear, 1108)->GetValue());
    Click(clear, 1);
    ASSERT_TRUE(PumpUntil([&] { return !g_bQueuedJob && setup->IsEnabled(); }, 20000));
    const std::string prefixB = korvane::test::NativePrefix(kSerialB);
    EXPECT_FALSE(m_simB->SentSince(before, "W8F=00", prefixB));
    EXPECT_FALSE(m_simB->SentSince(before, "W87=00", prefixB));
    Click(setup, 2);
    ASSERT_TRUE(PumpUntil([this] { return Idle(); }, 20000));

    // B's digital output shows no harmonic order of A's, and what its OK
    // sends carries none either.
    const wxString shown = DigitalOutputVariable(&out);
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(shown.StartsWith("<")) << shown;
    EXPECT_FALSE(shown.Contains("43")) << shown;
    const size_t beforeOut = m_simB->Since(0).size();
    Click(out, 1);
    ASSERT_TRUE(PumpUntil([this] { return !g_bQueuedJob && m_frame->m_pProgressDlg == nullptr; }, 30000));
    for (const std::string& line : m_simB->Since(beforeOut))
        EXPECT_EQ(line.find("WAA="), std::string::npos) << line;
    if (m_frame->m_pInOutListDlg) {
        ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pInOutListDlg->IsEnabled(); }, 20000));
        Click(m_frame->m_pInOutListDlg, 2);
    }
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pInOutListDlg == nullptr && Idle(); }, 20000));

    // B's RAM download offers B's first area in use, not A's min/max.
    m_frame->OpenRamDownloadDialog();
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pRamDownloadDlg != nullptr; }, 20000));
    CRamDownloadDlg* download = m_frame->m_pRamDownloadDlg;
    EXPECT_FALSE(FindControl<wxRadioButton>(download, IDC_RAM_MINMAX)->GetValue());
    EXPECT_TRUE(FindControl<wxRadioButton>(download, IDC_RAM_ENERGY)->GetValue());
    download->CancelOperation();
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pRamDownloadDlg == nullptr; }, 20000));
    m_frame->GetLinkTimer().Stop();
}

namespace {

constexpr char kModbusA[] = "R00I00001"; // a KDX 526
constexpr char kModbusB[] = "P00I00001"; // a KDX 520

// Two instruments over Modbus RTU in one run: the second, chosen in the
// connection dialog by its serial number (its model known before any
// answer), has that serial before its setup read is decoded, so the form
// shows its own values and none of the first one's.
class TwoModbusInstrumentsOneRun : public TwoInstrumentsOneRun {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", kModbusA}; }
    void BeforeStart() override
    {
        WriteProfileInt("NET SETUP", "Modbus", 1);
        WriteProfileInt("NET SETUP", "AsciiModbus", 0);
        WriteProfileInt("NET SETUP", "RTUModbus", 1);
        korvane::test::SimOptions a;
        a.serial = kModbusA;
        a.release = "2.10";
        a.modbus = "rtu";
        m_simA = korvane::test::SimProcess::StartPty(a, 1, &m_whyNot);
        korvane::test::SimOptions b;
        b.serial = kModbusB;
        b.release = "1.00";
        b.modbus = "rtu";
        m_simB = korvane::test::SimProcess::StartPty(b, 2, &m_whyNot);
    }
    // What the programming form shows in its voltage ratio and light-on
    // time, and whether the note holds the ratio as the connected
    // instrument's.
    std::vector<std::string> ShownRatioAndLightOn(bool* own)
    {
        m_frame->OpenProgrammingDialog();
        CProgrInstrDlg* dlg = m_frame->m_pProgrInstrDlg;
        if (!dlg)
            return {"<no form>"};
        PumpUntil([this] { return Idle(); }, 20000);
        PumpPosted();
        *own = IsInstrumentKey("PROGR INSTR", "VT Ratio") != FALSE;
        std::vector<std::string> shown;
        for (int id : {1056, 1038}) {
            auto* edit = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(id));
            shown.push_back(edit ? std::string(edit->GetValue().utf8_str()) : "<no field>");
        }
        EnableParentAndDestroy(dlg);
        PumpUntil([this] { return m_frame->m_pProgrInstrDlg == nullptr && Idle(); }, 20000);
        return shown;
    }
};

} // namespace

TEST_F(TwoModbusInstrumentsOneRun, TheSecondOwnsItsOwnSetupRead)
{
    ASSERT_TRUE(m_simA && m_simB) << "no simulator: " << m_whyNot;
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return ConnectedTo(kModbusA); }, 60000));
    // A reports a light-on time (its setup image's W9B), B does not.
    bool own = false;
    EXPECT_EQ(ShownRatioAndLightOn(&own), (std::vector<std::string> {"0000.000", "000"}));
    EXPECT_TRUE(own);

    Command(ID_CONNECTION);
    ASSERT_TRUE(PumpPosted());
    CConnectionDlg* dlg = m_frame->m_pConnectionDlg;
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(FindControl<wxCheckBox>(dlg, IDC_CONN_MODBUS)->GetValue());
    auto* ports = FindControl<wxChoice>(dlg, IDC_CONN_PORT);
    ASSERT_NE(ports, nullptr);
    int com2 = -1;
    for (unsigned i = 0; i < ports->GetCount(); ++i)
        if (ports->GetString(i).StartsWith("COM2"))
            com2 = static_cast<int>(i);
    ASSERT_GE(com2, 0);
    ports->SetSelection(com2);
    wxCommandEvent chosen(wxEVT_CHOICE, IDC_CONN_PORT);
    chosen.SetEventObject(ports);
    chosen.SetInt(com2);
    ports->ProcessWindowEvent(chosen);
    FindControl<wxComboBox>(dlg, IDC_CONN_SERIAL)->SetValue(kModbusB);
    Click(dlg, IDOK);
    ASSERT_TRUE(PumpUntil([this] { return ConnectedTo(kModbusB) && Idle(); }, 60000))
        << "serial '" << (g_pInstrument ? g_pInstrument->m_strSerialNumber.str() : "") << "', model '"
        << (g_pInstrument ? g_pInstrument->m_strModel.str() : "") << "'";
    EXPECT_EQ(g_pInstrument->m_strModel.str(), "KDX 520");
    own = false;
    EXPECT_EQ(ShownRatioAndLightOn(&own), (std::vector<std::string> {"0000.000", ""}));
    EXPECT_TRUE(own);
    m_frame->GetLinkTimer().Stop();
}
