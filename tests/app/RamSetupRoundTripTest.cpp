// A RAM setup changed in its dialog goes to the simulator and comes back
// with the setup the program reads after the send.
#include <gtest/gtest.h>

#include <memory>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "AppWindowFixture.h"
#include "app/FrameRules.h"
#include "link/LinkGlobals.h"
#include "memory/RamSetup.h"
#include "memory/ui/RamSetupDlg.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"

namespace {

// The same serial goes to the command line, to the simulator and into the prefix that Sent and
// SetupRead search for. If one of them differed, the counts would stay at zero and every wait
// would time out.
constexpr char kRoundTripSerial[] = "WXAH00123"; // a KDX 9300

// Runs the program against one simulator on COM1. The test changes controls through Tick, Untick
// and Choose, follows the traffic by counting commands the simulator received, and compares the
// stored keys through Text and Int. The fixture owns the simulator, so it lives as long as the
// test body needs it.
class RamSetupRoundTrip : public korvane::test::AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", kRoundTripSerial}; }
    void BeforeStart() override
    {
        // RAM=2048 in the first answer is what the program later shows as "2 MB", the text the
        // test waits for. A failed start leaves m_sim null with the reason in m_whyNot, so the
        // test checks the pointer before anything else.
        korvane::test::SimOptions options;
        options.serial = kRoundTripSerial;
        options.release = "2.00";
        // 2 MB of RAM and the type name; the data type is the simulator's,
        // as its RAM setup has it.
        options.answers = {{"R7F.001", "VER=1;OA=00;OD=00;ID=00;SP=00;RAM=2048"}, {"R7F.004", "KDX 9300"},
                           {"R7F.002", "0"}};
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
    }
    // True only with no queued job, no pending sequence and an enabled main window; a dialog that
    // disables the window therefore also counts as busy.
    bool Idle() const { return !g_bQueuedJob && !m_frame->m_bPendingActive && m_frame->IsEnabled(); }
    std::string SetupRead() const { return korvane::test::NativePrefix(kRoundTripSerial) + "R5F"; }
    bool Sent(const std::string& command) const
    {
        // Counts over the whole session, so this tells that a command went out at some time, not
        // when or in what order.
        return m_sim->Count(korvane::test::NativePrefix(kRoundTripSerial) + command) > 0;
    }
    // What a user's click on a check box does.
    static void Tick(wxWindow* dlg, int id)
    {
        auto* box = FindControl<wxCheckBox>(dlg, id);
        ASSERT_NE(box, nullptr) << id;
        ASSERT_TRUE(box->IsEnabled()) << id;
        // wxCheckBox::SetValue sends no event, so the handler would not run without the one built
        // below. A failed ASSERT here leaves only this helper, not the test that called it.
        box->SetValue(true);
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetInt(1);
        event.SetEventObject(box);
        box->ProcessWindowEvent(event);
    }
    static void Untick(wxWindow* dlg, int id)
    {
        auto* box = FindControl<wxCheckBox>(dlg, id);
        ASSERT_NE(box, nullptr) << id;
        ASSERT_TRUE(box->IsEnabled()) << id;
        // As in Tick, but the event carries 0, so a handler that asks the event for the state sees
        // the box cleared.
        box->SetValue(false);
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetInt(0);
        event.SetEventObject(box);
        box->ProcessWindowEvent(event);
    }
    static void Choose(wxWindow* dlg, int id, const wxString& item)
    {
        auto* list = FindControl<wxChoice>(dlg, id);
        ASSERT_NE(list, nullptr) << id;
        // SetStringSelection returns false when the list has no such item, which fails here
        // instead of sending an event for the old selection. It sends no event itself either.
        ASSERT_TRUE(list->SetStringSelection(item)) << item;
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetInt(list->GetSelection());
        event.SetString(item);
        event.SetEventObject(list);
        list->ProcessWindowEvent(event);
    }
    // "?" marks a missing key, so it can't be confused with one stored as an empty string.
    static std::string Text(const char* key) { return std::string(GetProfileString(RAM_SETUP_SECTION, key, "?").c_str()); }
    // The stored flags are 0 or 1, so -1 marks a missing key and an expected 0 has to be really
    // stored.
    static int Int(const char* key) { return GetProfileInt(RAM_SETUP_SECTION, key, -1); }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

} // namespace

TEST_F(RamSetupRoundTrip, ChangedSetupComesBackInTheSettingsAndTheDialog)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    // Idle may hold before the first request has gone out, so the memory size and at least one
    // setup read are required as well. The Dump in the message runs only if the assertion fails.
    ASSERT_TRUE(PumpUntil(
        [this] { return Idle() && g_pInstrument && g_pInstrument->m_strRamSize == "2 MB" && m_sim->Count(SetupRead()); },
        30000))
        << (m_sim->Dump(), "the program did not read the memory size and the setup");

    Command(ID_RAM_SETUP);
    CRamSetupDlg* dlg = FindShown<CRamSetupDlg>();
    ASSERT_NE(dlg, nullptr);
    // The instrument reported its energies and harmonics areas in use.
    EXPECT_TRUE(FindControl<wxCheckBox>(dlg, IDC_AREA_ENERGIES)->GetValue());
    EXPECT_TRUE(FindControl<wxCheckBox>(dlg, IDC_AREA_HARMONICS)->GetValue());
    EXPECT_FALSE(FindControl<wxCheckBox>(dlg, IDC_AREA_MINMAX)->GetValue());
    Untick(dlg, IDC_AREA_HARMONICS);
    Tick(dlg, IDC_AREA_MINMAX);
    Tick(dlg, IDC_AREA_SAMPLES);
    Tick(dlg, 1101); // "Tensione"
    Tick(dlg, 1105); // "Corrente"
    // Unlike the check boxes and lists, wxTextCtrl::SetValue sends its own text event, so none is
    // built here.
    FindControl<wxTextCtrl>(dlg, IDC_MINMAX_TIME)->SetValue("0030");
    Choose(dlg, IDC_INTEGRATION_TIME, "30");
    Choose(dlg, IDC_HARM_SAVE_TIME, "60");
    FindControl<wxTextCtrl>(dlg, IDC_SAMPLE_TIME)->SetValue("0120");
    const char* start[] = {"25", "03", "05", "08", "15", "00"}; // year, month, day, hour, minute, second
    const char* stop[] = {"25", "04", "20", "18", "45", "30"};
    // Both arrays must follow the field order of the id tables. Joined, they give the W97 text
    // awaited below: 250305081500 for the start, then 250420184530 for the stop.
    for (int f = 0; f < RAM_SAMPLING_FIELDS; ++f) {
        FindControl<wxTextCtrl>(dlg, g_anSamplingStartIds[f])->SetValue(start[f]);
        FindControl<wxTextCtrl>(dlg, g_anSamplingStopIds[f])->SetValue(stop[f]);
    }
    // Stops here if an ASSERT inside Tick, Untick or Choose failed, since those return only from
    // the helper and the test would go on to send a half-changed setup.
    ASSERT_FALSE(HasFatalFailure());
    // Taken before the click, so that a higher count later proves a new read and not the one made
    // on connecting.
    const size_t readsBefore = m_sim->Count(SetupRead());
    Click(dlg, 1);
    // The send stored the dialog's keys; they are put back, so that only the
    // read after the send can bring the new values.
    for (const char* key : {"Energies", "Min Max", "Samples", "Tensione", "Corrente"})
        WriteProfileInt(RAM_SETUP_SECTION, key, 0);
    // The blanking has to come after the click, which stores these keys, and before the waits
    // below, or it could wipe what the new read brings.
    for (const char* key : {"Min/Max Time", "IntegrationTime", "HarmSaveTime", "SaTime", "SaDayStart", "SaDayStop",
                            "SaMinuteStop"})
        WriteProfileString(RAM_SETUP_SECTION, key, "");

    // The third digit of W94 is the harmonics area, the only one unticked. The chosen "60" is
    // padded to 0060 in W95=2, which goes out although that area is off. The last text ends at the
    // comma, so whatever follows the sample time is left open.
    for (const char* write : {"W98=30", "W94=1,1,0,1", "W95=1,0030,6468", "W95=2,0060",
                              "W97=250305081500250420184530", "W95=3,0120,"})
        EXPECT_TRUE(PumpUntil([&] { return Sent(write); }, 30000)) << (m_sim->Dump(), write);
    // A higher count only shows that the simulator got the request. Three further requests after
    // it show that the program has moved on from that read, so its answer should be in the
    // settings.
    ASSERT_TRUE(PumpUntil(
        [&] { return Idle() && m_sim->Count(SetupRead()) > readsBefore && m_sim->AfterLast(SetupRead()) >= 3; }, 60000))
        << (m_sim->Dump(), "no setup read after the send");

    EXPECT_EQ(Int("Energies"), 1);
    EXPECT_EQ(Int("Min Max"), 1);
    EXPECT_EQ(Int("Armoniche"), 0);
    EXPECT_EQ(Int("Samples"), 1);
    EXPECT_EQ(Text("Min/Max Time"), "0030");
    EXPECT_EQ(Int("Tensione"), 1);
    EXPECT_EQ(Int("Corrente"), 1);
    // This box was never ticked; 0 rather than -1 means the key is present and off.
    EXPECT_EQ(Int("TensioneL1"), 0);
    EXPECT_EQ(Text("IntegrationTime"), "30");
    EXPECT_EQ(Text("HarmSaveTime"), "60");
    EXPECT_EQ(Text("SaTime"), "0120");
    EXPECT_EQ(Text("SaDayStart"), "05");
    EXPECT_EQ(Text("SaDayStop"), "20");
    EXPECT_EQ(Text("SaMinuteStop"), "45");

    // Opening the dialog afresh checks the way from the stored keys back to the controls, which
    // the checks above don't touch.
    Command(ID_RAM_SETUP);
    CRamSetupDlg* again = FindShown<CRamSetupDlg>();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(FindControl<wxCheckBox>(again, IDC_AREA_ENERGIES)->GetValue());
    EXPECT_TRUE(FindControl<wxCheckBox>(again, IDC_AREA_MINMAX)->GetValue());
    EXPECT_FALSE(FindControl<wxCheckBox>(again, IDC_AREA_HARMONICS)->GetValue());
    EXPECT_TRUE(FindControl<wxCheckBox>(again, IDC_AREA_SAMPLES)->GetValue());
    EXPECT_TRUE(FindControl<wxCheckBox>(again, 1101)->GetValue());
    EXPECT_TRUE(FindControl<wxCheckBox>(again, 1105)->GetValue());
    EXPECT_FALSE(FindControl<wxCheckBox>(again, 1102)->GetValue());
    EXPECT_EQ(FindControl<wxTextCtrl>(again, IDC_MINMAX_TIME)->GetValue(), "0030");
    EXPECT_EQ(FindControl<wxChoice>(again, IDC_INTEGRATION_TIME)->GetStringSelection(), "30");
    EXPECT_EQ(FindControl<wxChoice>(again, IDC_HARM_SAVE_TIME)->GetStringSelection(), "60");
    EXPECT_EQ(FindControl<wxTextCtrl>(again, IDC_SAMPLE_TIME)->GetValue(), "0120");
    // Index 4 is the minute in the order year, month, day, hour, minute, second, hence "45".
    EXPECT_EQ(FindControl<wxTextCtrl>(again, g_anSamplingStopIds[4])->GetValue(), "45");
    Click(again, 2);
    // Idle needs the main window enabled, so this wait covers the closing of the dialog as well as
    // any link work left.
    EXPECT_TRUE(PumpUntil([this] { return Idle(); }, 20000));
    m_frame->GetLinkTimer().Stop();
}
