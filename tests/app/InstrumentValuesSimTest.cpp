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
#include "link/ui/CommandPanel.h"
#include "link/ui/ConnectionDlg.h"
#include "memory/ui/RamDownloadDlg.h"
#include "memory/ui/RamSetupDlg.h"
#include "platform/ui/TimeFieldCtrl.h"
#include "setup/timebands/ui/TimeBandEditors.h"
#include "setup/timebands/ui/TimeBandsDlg.h"
#include "setup/ui/DigitalOutDlg.h"
#include "setup/ui/InOutListDlg.h"
#include "setup/ui/ProgrInstrDlg.h"
#include "state/Instrument.h"
#include "state/IoChannelList.h"
#include "state/ReportedValues.h"
#include "support/QuickSettle.h"
#include "support/SimHelper.h"
#include "variables/ComboCodeList.h"

namespace {

constexpr char kSerialA[] = "WXAH00123"; // a KDX 9300
constexpr char kSerialB[] = "WXAH00456"; // a second KDX 9300

class TwoInstrumentsOneRun : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", kSerialA}; }
    virtual std::string Release() const { return "2.00"; }
    void BeforeStart() override
    {
        korvane::test::SimOptions a;
        a.serial = kSerialA;
        a.release = Release();
        a.extraArgs = {"--drift", "1"};
        m_simA = korvane::test::SimProcess::StartPty(a, 1, &m_whyNot);
        korvane::test::SimOptions b;
        b.serial = kSerialB;
        b.release = Release();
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
    // B on COM2, chosen in the connection dialog of the same run.
    void ChooseSecondInstrument()
    {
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
    }
    // Opens the time-band editor from the command panel's button.
    CTimeBandsDlg* OpenTimeBandEditor()
    {
        if (!m_frame->m_pCommandPanel)
            Command(ID_COMMAND_PANEL);
        if (!PumpUntil([this] { return m_frame->m_pCommandPanel != nullptr; }, 20000)) {
            ADD_FAILURE() << "no command panel";
            return nullptr;
        }
        wxWindow* button = FindControlWindow(m_frame->m_pCommandPanel, IDC_PANEL_TIME_BANDS);
        if (!button || !PumpUntil([button] { return button->IsEnabled(); }, 20000)) {
            ADD_FAILURE() << "the time-band button stays off";
            return nullptr;
        }
        Click(m_frame->m_pCommandPanel, IDC_PANEL_TIME_BANDS);
        CTimeBandsDlg* editor = nullptr;
        if (!PumpUntil([&] { return (editor = FindShown<CTimeBandsDlg>()) != nullptr; }, 30000))
            ADD_FAILURE() << "no time-band editor";
        return editor;
    }
    // The time-band writes B's simulator received since `from`, a repeat
    // after a time-out counted once.
    std::vector<std::string> TimeBandWritesOfB(size_t from) const
    {
        std::vector<std::string> out;
        const std::string prefix = korvane::test::NativePrefix(kSerialB);
        for (const std::string& line : m_simB->Since(from))
            if (line.rfind(prefix + "WD", 0) == 0 && (out.empty() || out.back() != line.substr(prefix.size())))
                out.push_back(line.substr(prefix.size()));
        return out;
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
    ChooseSecondInstrument();
    ASSERT_FALSE(HasFatalFailure());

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

// Both with the time-band option (letter 9 "F" of the release).
class TwoTimeBandMetersOneRun : public TwoInstrumentsOneRun {
protected:
    std::string Release() const override { return "2.00 0000F00"; }
};

} // namespace

// The first meter's time bands, stored by its editors and sent to it; the
// second, a model whose editor opens without a read, is shown none of them
// and sends none.
TEST_F(TwoTimeBandMetersOneRun, TimeBandsOfTheFirstAreNotTheSeconds)
{
    ASSERT_TRUE(m_simA && m_simB) << "no simulator: " << m_whyNot;
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return ConnectedTo(kSerialA); }, 60000));

    // A: period 1 switches to band 2 at 06:30; holidays on, 25 December.
    CTimeBandsDlg* editor = OpenTimeBandEditor();
    ASSERT_NE(editor, nullptr);
    Click(editor, IDC_TB_PERIOD_FIRST);
    CPeriodDlg* period = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (period = FindShown<CPeriodDlg>()) != nullptr; }, 20000));
    auto* time = dynamic_cast<CTimeFieldCtrl*>(period->FindWindow(IDC_PERIOD_TIME_FIRST));
    ASSERT_NE(time, nullptr);
    time->SetTime(6, 30);
    FindControl<wxChoice>(period, IDC_PERIOD_BAND_FIRST)->SetSelection(2);
    Click(period, 1);
    ASSERT_TRUE(PumpUntil([&] { return FindShown<CPeriodDlg>() == nullptr && editor->IsEnabled(); }, 20000));
    Click(editor, IDC_TB_HOLIDAYS);
    CHolidaysDlg* holidays = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (holidays = FindShown<CHolidaysDlg>()) != nullptr; }, 20000));
    FindControl<wxCheckBox>(holidays, IDC_HOLIDAYS_ENABLE)->SetValue(true);
    holidays->OnEnable();
    auto choose = [&](int id, int item) {
        auto* box = FindControl<wxChoice>(holidays, id);
        box->SetSelection(item);
        wxCommandEvent chosen(wxEVT_CHOICE, id);
        chosen.SetEventObject(box);
        chosen.SetInt(item);
        box->ProcessWindowEvent(chosen);
    };
    choose(IDC_HOLIDAY_MONTH_FIRST, 11); // December
    choose(IDC_HOLIDAY_DAY_FIRST, 25);
    Click(holidays, 1);
    ASSERT_TRUE(PumpUntil([&] { return FindShown<CHolidaysDlg>() == nullptr && editor->IsEnabled(); }, 20000));
    Click(editor, IDC_TB_SEND);
    const std::string prefixA = korvane::test::NativePrefix(kSerialA);
    std::string holidayA = "WD9=1,2511";
    for (int i = 1; i < 20; ++i)
        holidayA += "0012";
    ASSERT_TRUE(PumpUntil([&] { return m_simA->SentSince(0, "WD1=106302" + std::string(55, '0'), prefixA); }, 60000))
        << (m_simA->Dump(), "A's period 1 never went out");
    ASSERT_TRUE(PumpUntil([&] { return m_simA->SentSince(0, holidayA, prefixA); }, 60000))
        << (m_simA->Dump(), "A's holidays never went out");
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pProgressDlg == nullptr && LinkIdle(); }, 60000));
    ASSERT_NE(m_frame->m_pCommandPanel, nullptr);
    Click(m_frame->m_pCommandPanel, IDCANCEL);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pCommandPanel == nullptr && Idle(); }, 30000));

    ChooseSecondInstrument();
    ASSERT_FALSE(HasFatalFailure());

    // B's editor opens without a read: empty periods and holidays.
    const size_t before = m_simB->Since(0).size();
    editor = OpenTimeBandEditor();
    ASSERT_NE(editor, nullptr);
    Click(editor, IDC_TB_PERIOD_FIRST);
    ASSERT_TRUE(PumpUntil([&] { return (period = FindShown<CPeriodDlg>()) != nullptr; }, 20000));
    time = dynamic_cast<CTimeFieldCtrl*>(period->FindWindow(IDC_PERIOD_TIME_FIRST));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->GetText(), "00:00");
    EXPECT_EQ(FindControl<wxChoice>(period, IDC_PERIOD_BAND_FIRST)->GetSelection(), 0);
    Click(period, 2);
    ASSERT_TRUE(PumpUntil([&] { return FindShown<CPeriodDlg>() == nullptr && editor->IsEnabled(); }, 20000));
    Click(editor, IDC_TB_HOLIDAYS);
    ASSERT_TRUE(PumpUntil([&] { return (holidays = FindShown<CHolidaysDlg>()) != nullptr; }, 20000));
    EXPECT_FALSE(FindControl<wxCheckBox>(holidays, IDC_HOLIDAYS_ENABLE)->GetValue());
    EXPECT_EQ(FindControl<wxChoice>(holidays, IDC_HOLIDAY_DAY_FIRST)->GetSelection(), 0);
    EXPECT_EQ(FindControl<wxChoice>(holidays, IDC_HOLIDAY_MONTH_FIRST)->GetSelection(), 12);
    Click(holidays, 2);
    ASSERT_TRUE(PumpUntil([&] { return FindShown<CHolidaysDlg>() == nullptr && editor->IsEnabled(); }, 20000));

    // Its send: every switch time 00:00 in band 0, no flag, no holiday.
    Click(editor, IDC_TB_SEND);
    std::vector<std::string> expected;
    for (int n = 1; n <= 10; ++n)
        expected.push_back(std::string("WD1=") + (n == 10 ? 'A' : static_cast<char>('0' + n)) + std::string(60, '0'));
    std::string noHolidays = "WD9=0,";
    for (int i = 0; i < 20; ++i)
        noHolidays += "0012";
    expected.push_back(noHolidays);
    EXPECT_TRUE(PumpUntil([&] { return TimeBandWritesOfB(before).size() >= expected.size(); }, 60000))
        << (m_simB->Dump(), "B's send did not end");
    EXPECT_EQ(TimeBandWritesOfB(before), expected);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pProgressDlg == nullptr && LinkIdle(); }, 60000));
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
    // Both simulators answer each request in one write.
    korvane::test::QuickSettle m_quickSettle;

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
