// Time bands, month map and holidays sent from the editor come back from
// the simulated instrument when the user reads them again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "AppWindowFixture.h"
#include "instrument/ui/TimeBandTemplateDlg.h"
#include "app/FrameRules.h"
#include "link/PanelRules.h"
#include "link/ui/CommandPanel.h"
#include "platform/Profile.h"
#include "setup/timebands/ui/TimeBandsDlg.h"
#include "state/ReportedValues.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"

namespace {

// Sends time bands in the instrument's own text commands and checks that they return after the
// local settings have been cleared. The base fixture's instrument has a month map and is read
// again through the command panel; the derived one returns its periods with the setup read that
// follows a send. The tests share one pattern: fill the settings, open the editor, send, wait for
// the command in the simulator's log, clear, then compare. A further test puts a template file
// between the settings and the send.
class TimeBandsRoundTrip : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", Serial()};
    }
    // The command line, the simulator and the prefix in Sent take the serial number from here, so
    // a derived fixture changes all three together by overriding this one method.
    virtual const char* Serial() const { return kSerial; }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = Serial();
        options.release = "2.10";
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
    }
    // Looks at the whole log since the simulator started, so it stays true once a command has gone
    // out. A test that needs a new occurrence has to compare counts.
    bool Sent(const std::string& command) const
    {
        return m_sim->Count(korvane::test::NativePrefix(Serial()) + command) > 0;
    }
    // The defaults, "?" here and -1 in Int, differ from each value the tests write or expect, so a
    // missing key shows up as a failure.
    static std::string Text(const char* section, const char* key)
    {
        return GetProfileString(section, key, "?").str();
    }
    static int Int(const char* section, const char* key) { return GetProfileInt(section, key, -1); }

    static constexpr const char* kSerial = "R00I00002"; // a KDX 526 with a month map
    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

// An instrument that keeps its periods among its setup registers.
class TimeBandsInSetupRoundTrip : public TimeBandsRoundTrip {
protected:
    const char* Serial() const override { return "TXA000123"; } // a KDX 8400
};

} // namespace

TEST_F(TimeBandsRoundTrip, SentPeriodMonthMapAndHolidayComeBackOnTheNextRead)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return Sent("R5F"); }, 30000)) << "the program did not read the setup";
    Command(ID_COMMAND_PANEL);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pCommandPanel != nullptr; }, 20000));
    wxWindow* button = FindControlWindow(m_frame->m_pCommandPanel, IDC_PANEL_TIME_BANDS);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(PumpUntil([button] { return button->IsEnabled(); }, 20000)) << "the time-band button stays off";

    // Period 2 switches to band 2 at 06:30; day type 1 uses period 2 all
    // year and day type 7 period 1; holidays on, period 3, on 25 December.
    WriteInstrumentString("Period 2", "Hour 1", "06");
    WriteInstrumentString("Period 2", "Minute 1", "30");
    WriteInstrumentInt("Period 2", "Fascia 1", 2);
    // The map holds 7 day types of 12 months, 84 digits, and each digit is a period number. The
    // digit for a day and month is at (day - 1) * 12 + (month - 1): positions 0 to 11 are day type
    // 1, and 72 to 83 are day type 7.
    const std::string map = std::string(12, '2') + std::string(60, '0') + std::string(12, '1');
    WriteInstrumentString("Month_Day", "Setup Month_Day", map.c_str());
    // The holiday settings go out in WD9 as switch, period and then dates of four digits, day
    // before month. The month is kept from 0 in the settings, so day 25 with month 11 is sent as
    // 2512. WD9.0 has 36 zeros after it for nine more dates, and WD9.1 carries another ten.
    WriteInstrumentInt("Holiday", "Enable", 1);
    WriteInstrumentInt("Holiday", "Period", 3);
    WriteInstrumentInt("Holiday", "Day_1", 25);
    WriteInstrumentInt("Holiday", "Month_1", 11); // December
    m_frame->OpenTimeBandsDialog();
    CTimeBandsDlg* editor = FindShown<CTimeBandsDlg>();
    ASSERT_NE(editor, nullptr);
    Click(editor, IDC_TB_SEND);

    // WD1=2 names period 2, and 06302 is its first switching point: hour 06, minute 30, band 2.
    // The 35 zeros are seven more points of five digits. The month map is split over two commands:
    // B takes the first 48 digits, day types 1 to 4, and C the remaining 36, day types 5 to 7, so
    // the ones of day type 7 end up last in C.
    const std::string sent[] = {
        "WD1=206302" + std::string(35, '0'),
        "WD1=B" + std::string(12, '2') + std::string(36, '0'),
        "WD1=C" + std::string(24, '0') + std::string(12, '1'),
        "WD9.0=1,3,2512" + std::string(36, '0'),
        "WD9.1=1,3," + std::string(40, '0'),
    };
    // This proves that each command went out, not their order. The check does not stop at the
    // first missing one, so a failing run names them all.
    for (const std::string& command : sent)
        EXPECT_TRUE(PumpUntil([&] { return Sent(command); }, 60000)) << command << " never went out";
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pProgressDlg == nullptr; }, 30000));
    // Turns a failure noted in the loop into a stop, because reading back makes no sense when part
    // of the data was never sent.
    ASSERT_FALSE(HasFailure()) << (m_sim->Dump(), "");
    // The job ends with a new identification and setup read; then polling.
    const std::string setupRead = korvane::test::NativePrefix(kSerial) + "R5F";
    // One setup read belongs to the start and the second to the end of the send. Three requests
    // after the last one show that the program has moved on, so clearing the settings now leaves
    // the panel's read as the one to restore them.
    ASSERT_TRUE(PumpUntil([&] { return m_sim->Count(setupRead) >= 2 && m_sim->AfterLast(setupRead) >= 3; }, 30000))
        << (m_sim->Dump(), "no setup read after the send");

    // Forget it here: only the instrument still knows.
    WriteInstrumentString("Period 2", "Hour 1", "00");
    WriteInstrumentString("Period 2", "Minute 1", "00");
    WriteInstrumentInt("Period 2", "Fascia 1", 0);
    WriteInstrumentString("Month_Day", "Setup Month_Day", "");
    WriteInstrumentInt("Holiday", "Enable", 0);
    WriteInstrumentInt("Holiday", "Period", 0);
    WriteInstrumentInt("Holiday", "Day_1", 0);
    // Month 12 is the settings' value for no date, since 0 to 11 are the real months.
    WriteInstrumentInt("Holiday", "Month_1", 12);

    ASSERT_TRUE(PumpUntil([button] { return button->IsEnabled(); }, 20000));
    Click(m_frame->m_pCommandPanel, IDC_PANEL_TIME_BANDS);
    // The editor appears after the read has ended, so the settings can be compared without further
    // pumping.
    ASSERT_TRUE(PumpUntil([] { return FindShown<CTimeBandsDlg>() != nullptr; }, 60000))
        << (m_sim->Dump(), "no editor after the read");

    EXPECT_EQ(Text("Period 2", "Hour 1"), "06");
    EXPECT_EQ(Text("Period 2", "Minute 1"), "30");
    EXPECT_EQ(Int("Period 2", "Fascia 1"), 2);
    EXPECT_EQ(Text("Period 2", "Hour 2"), "00");
    EXPECT_EQ(Text("Month_Day", "Setup Month_Day"), map);
    // The map gives period 2 day type 1 in every month, period 1 day type 7.
    EXPECT_EQ(Int("Period 2", "Day1"), 1);
    // The test never wrote these day and month flags; the read derives them from the map. Day type
    // 1 has the digit 2 throughout, so it belongs to period 2 and not to period 1, and the other
    // way round for day type 7.
    EXPECT_EQ(Int("Period 2", "Day7"), 0);
    EXPECT_EQ(Int("Period 2", "Month12"), 1);
    EXPECT_EQ(Int("Period 1", "Day7"), 1);
    EXPECT_EQ(Int("Period 1", "Day1"), 0);
    EXPECT_EQ(Int("Holiday", "Enable"), 1);
    EXPECT_EQ(Int("Holiday", "Period"), 3);
    EXPECT_EQ(Int("Holiday", "Day_1"), 25);
    EXPECT_EQ(Int("Holiday", "Month_1"), 11);
    // The second date was sent as 0000. Its day comes back as 0 and its month as 12, while a real
    // month such as 12 comes back one lower, as 11.
    EXPECT_EQ(Int("Holiday", "Day_2"), 0);
    EXPECT_EQ(Int("Holiday", "Month_2"), 12); // no date
    FindShown<CTimeBandsDlg>()->Close();
    m_frame->GetLinkTimer().Stop();
    if (HasFailure())
        m_sim->Dump();
}

TEST_F(TimeBandsInSetupRoundTrip, SentPeriodComesBackWithTheSetupReadAfterTheSend)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    const std::string setupRead = korvane::test::NativePrefix(Serial()) + "R5F";
    // The periods of this instrument arrive with the setup read, so a read still being answered
    // would overwrite the values written below. Three later requests show that it is finished.
    ASSERT_TRUE(PumpUntil([&] { return m_sim->Count(setupRead) > 0 && m_sim->AfterLast(setupRead) >= 3; }, 30000))
        << (m_sim->Dump(), "the program did not read the setup and poll");

    // Period 2: band 2 from 06:30, on day type 1, in January.
    WriteInstrumentString("Period 2", "Hour 1", "06");
    WriteInstrumentString("Period 2", "Minute 1", "30");
    WriteInstrumentInt("Period 2", "Fascia 1", 2);
    WriteInstrumentInt("Period 2", "Day1", 1);
    WriteInstrumentInt("Period 2", "Month1", 1);
    m_frame->OpenTimeBandsDialog();
    CTimeBandsDlg* editor = FindShown<CTimeBandsDlg>();
    ASSERT_NE(editor, nullptr);
    Click(editor, IDC_TB_SEND);
    // Here the period command carries its own calendar instead of relying on a month map: after
    // the eight switching points come seven day flags and twelve month flags. Day type 1 gives
    // 1000000 and January gives 100000000000.
    const std::string period = "WD1=206302" + std::string(35, '0') + "1000000" + "100000000000";
    ASSERT_TRUE(PumpUntil([&] { return Sent(period); }, 60000)) << (m_sim->Dump(), "the period never went out");
    // No events are pumped between this count and the last write below, so the link timer cannot
    // bring in the closing setup read halfway through the clearing. The read awaited next is
    // therefore one that follows it.
    const size_t before = m_sim->Count(setupRead);
    WriteInstrumentString("Period 2", "Hour 1", "00");
    WriteInstrumentString("Period 2", "Minute 1", "00");
    WriteInstrumentInt("Period 2", "Fascia 1", 0);
    WriteInstrumentInt("Period 2", "Day1", 0);
    WriteInstrumentInt("Period 2", "Month1", 0);

    // The job's end reads the setup again: the periods come from there.
    ASSERT_TRUE(PumpUntil([&] { return m_sim->Count(setupRead) > before && m_sim->AfterLast(setupRead) >= 3; }, 60000))
        << (m_sim->Dump(), "no setup read after the send");
    EXPECT_EQ(Text("Period 2", "Hour 1"), "06");
    EXPECT_EQ(Text("Period 2", "Minute 1"), "30");
    EXPECT_EQ(Int("Period 2", "Fascia 1"), 2);
    EXPECT_EQ(Int("Period 2", "Day1"), 1);
    EXPECT_EQ(Int("Period 2", "Month1"), 1);
    // A neighbouring month and the next period were not set, so they show that the decoded values
    // did not spill over.
    EXPECT_EQ(Int("Period 2", "Month2"), 0);
    EXPECT_EQ(Text("Period 3", "Hour 1"), "00");
    m_frame->GetLinkTimer().Stop();
    if (HasFailure())
        m_sim->Dump();
}

// A template named like the beginning of an instrument's settings section
// ("Memory_...") keeps what it saved: loaded back, it is what goes out.
TEST_F(TimeBandsRoundTrip, ATemplateNamedLikeAnInstrumentsSectionSendsWhatItSaved)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    const std::string file = korvane::test::MakeTempDir("templates") + "/Tb_Templ.tbs";
    // The setting points the program to a file in a new temporary directory, and it is written
    // before the editor is used, so both saving and loading go there.
    WriteProfileString("General", "TimeBandsFile", file.c_str());
    m_frame->GetLinkTimer().StartTicks();
    const std::string setupRead = korvane::test::NativePrefix(Serial()) + "R5F";
    ASSERT_TRUE(PumpUntil([&] { return m_sim->Count(setupRead) > 0 && m_sim->AfterLast(setupRead) >= 3; }, 30000))
        << (m_sim->Dump(), "the program did not read the setup and poll");

    WriteInstrumentString("Period 2", "Hour 1", "06");
    WriteInstrumentString("Period 2", "Minute 1", "30");
    WriteInstrumentInt("Period 2", "Fascia 1", 2);
    m_frame->OpenTimeBandsDialog();
    CTimeBandsDlg* editor = FindShown<CTimeBandsDlg>();
    ASSERT_NE(editor, nullptr);

    // Save: the name typed into the chooser.
    bool typed = false;
    // The click on Save opens a modal chooser and does not return until that closes. The lambda
    // must therefore be queued first; it runs inside the chooser's own event loop. Capturing typed
    // by reference works because the variable outlives the click.
    wxTheApp->CallAfter([&typed] {
        auto* chooser = FindModal<CTimeBandTemplateDlg>();
        if (!chooser)
            return;
        typed = static_cast<bool>(TypeIntoField(FindControl<wxTextCtrl>(chooser, IDC_TEMPLATE_NAME), "Memory winter"));
        // Cancels when the name could not be typed, since a chooser left open would keep the click
        // below from returning.
        Click(chooser, typed ? IDC_TEMPLATE_USE : IDCANCEL);
    });
    Click(editor, IDC_TB_SAVE_TEMPLATE);
    ASSERT_TRUE(typed) << "the chooser did not take the name";
    ASSERT_EQ(FindModal<CTimeBandTemplateDlg>(), nullptr);
    // In the file the space of the name becomes an underscore and the settings section follows
    // with no separator, so "Memory winter" and "Period 2" give "Memory_winterPeriod 2".
    EXPECT_EQ(GetPrivateProfileString("Memory_winterPeriod 2", "Hour 1", "?", file.c_str()), "06");

    // The saved values are cleared from the settings, so the checks after loading can be met only
    // by what the template holds.
    WriteInstrumentString("Period 2", "Hour 1", "00");
    WriteInstrumentString("Period 2", "Minute 1", "00");
    WriteInstrumentInt("Period 2", "Fascia 1", 0);

    // Load: the name picked from the chooser's list.
    std::string picked;
    // Queued before the click for the same reason as when saving. The name stays empty if the
    // chooser or the entry is not found, and the assertion after the click then fails.
    wxTheApp->CallAfter([&picked] {
        auto* chooser = FindModal<CTimeBandTemplateDlg>();
        if (!chooser)
            return;
        auto* list = FindControl<wxListBox>(chooser, IDC_TEMPLATE_LIST);
        // The list shows the name as it was typed, with its space, although the section in the
        // file has an underscore.
        const int item = list->FindString("Memory winter");
        if (item == wxNOT_FOUND) {
            Click(chooser, IDCANCEL);
            return;
        }
        list->SetSelection(item);
        // In wxWidgets SetSelection sends no event, so the selection event that a user's click
        // would cause is built and delivered by hand.
        wxCommandEvent event(wxEVT_LISTBOX, IDC_TEMPLATE_LIST);
        event.SetEventObject(list);
        event.SetInt(item);
        list->ProcessWindowEvent(event);
        picked = list->GetString(item).utf8_string();
        Click(chooser, IDC_TEMPLATE_USE);
    });
    Click(editor, IDC_TB_LOAD_TEMPLATE);
    ASSERT_EQ(picked, "Memory winter");
    // Loading fills the settings directly, so they can be compared at once, before anything is
    // sent to the instrument.
    EXPECT_EQ(Text("Period 2", "Hour 1"), "06");
    EXPECT_EQ(Text("Period 2", "Minute 1"), "30");
    EXPECT_EQ(Int("Period 2", "Fascia 1"), 2);

    Click(editor, IDC_TB_SEND);
    // The settings were cleared and then filled from the template, so 06302 in this command shows
    // that the template's values reached the instrument. No calendar flags are expected here,
    // because this instrument takes its days and months from the map.
    const std::string period = "WD1=206302" + std::string(35, '0');
    EXPECT_TRUE(PumpUntil([&] { return Sent(period); }, 60000)) << (m_sim->Dump(), "the template never went out");
    // The send has further commands after the period, so the link timer is stopped only when the
    // progress window has gone.
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pProgressDlg == nullptr; }, 60000));
    m_frame->GetLinkTimer().Stop();
    if (HasFailure())
        m_sim->Dump();
}
