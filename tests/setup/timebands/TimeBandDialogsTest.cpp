// The time-band editors on real windows: what they show from the settings
// file, what they write back, and the job the send queues.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>

#include "../EnglishStrings.h"
#include "IniDump.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "platform/ui/TimeFieldCtrl.h"
#include "setup/timebands/TimeBands.h"
#include "setup/timebands/ui/TimeBandEditors.h"
#include "setup/timebands/ui/TimeBandsDlg.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "support/AssembledFrameState.h"
#include "support/TestEnv.h"
#include "support/Toolkit.h"

namespace {

// Walks wx's list of top-level windows and gives the first one of type T. wx does not delete a
// top-level window at once: Destroy() leaves it for the next idle pass, so a closed dialog can
// still be listed, and the IsBeingDeleted() test keeps it out. Null means no such window is open,
// which the tests use to prove that a dialog has gone.
template <class T>
T* FindOpen()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* found = dynamic_cast<T*>(w); found && !w->IsBeingDeleted())
            return found;
    return nullptr;
}

// Gives each test a disabled-or-enabled parent window to watch, an empty settings file and an
// identified meter. The dialogs are modeless, so a test opens one, feeds it events through Click,
// Tick and Choose, pumps the event loop and then reads back the controls, the settings file or the
// global job queue. Settings and meter identity have to be in place before a dialog is created,
// since the tests check what it shows straight after Create().
class TimeBandDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { korvane::test::StartToolkit(); }
    void SetUp() override
    {
        // FAIL() leaves SetUp here with parent still null, and TearDown looks at exactly that
        // before it touches a window.
        if (!wxTheApp || !std::getenv("DISPLAY"))
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        ASSERT_TRUE(korvane::test::LoadEnglishPack());
        frame = std::make_unique<AssembledFrameState>();
        korvane::test::WriteFileBytes(korvane::test::ProfilePath(), "");
        parent = new wxFrame(nullptr, wxID_ANY, "time bands");
        parent->Show();
        // The default meter has no holidays, no month map and no eighth day type; a test that
        // needs one of them identifies another meter before it opens its dialog.
        Identify("TXA000123", "KDX 8400", "2.15");
    }
    void TearDown() override
    {
        if (!wxTheApp || !parent)
            return;
        // A test that stopped at a failed ASSERT may leave dialogs open. They are destroyed ahead
        // of the parent, and the one being destroyed stays in the list until the pump, so the list
        // can be walked while Destroy() is called.
        for (wxWindow* w : wxTopLevelWindows)
            if (w != parent && !w->IsBeingDeleted())
                w->Destroy();
        parent->Destroy();
        Pump();
        // The queue and its flag are globals and outlive the frame state. Left as they are, the
        // job queued by one test would be found by the next, for example by the check that a
        // refused send leaves entry 0 at 0.
        g_bQueuedJob = FALSE;
        for (int& entry : g_anCommandQueue)
            entry = 0;
        // Comes after the pump, so whatever the closing windows still do while events are drained
        // finds the frame state alive.
        frame.reset();
    }
    static void Pump() { korvane::test::Drain(3, true); }
    void Identify(const char* serial, const char* model, const char* release)
    {
        g_pInstrument->m_strSerialNumber = serial;
        g_pInstrument->m_strModel = model;
        g_pInstrument->m_strRelease = release;
    }
    static void Click(wxWindow* dlg, int id) { korvane::test::Click(dlg, id); }
    // SetValue() changes the box without sending an event, so the event a user's click would cause
    // is built by hand. ProcessWindowEvent() runs the handlers before it returns: a message box
    // the dialog answers with has been opened and closed by then. The ASSERT leaves only this
    // helper, not the calling test.
    static void Tick(wxWindow* dlg, int id, bool value)
    {
        auto* box = FindControl<wxCheckBox>(dlg, id);
        ASSERT_NE(box, nullptr) << id;
        box->SetValue(value);
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetEventObject(box);
        event.SetInt(value ? 1 : 0);
        box->ProcessWindowEvent(event);
    }
    // Works as Tick does: SetSelection() is silent, so the dialog reacts, for instance by
    // shortening a day list, only because of the event sent after it.
    static void Choose(wxWindow* dlg, int id, int index)
    {
        auto* choice = FindControl<wxChoice>(dlg, id);
        ASSERT_NE(choice, nullptr) << id;
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetEventObject(choice);
        event.SetInt(index);
        choice->ProcessWindowEvent(event);
    }
    static bool Checked(wxWindow* dlg, int id) { return FindControl<wxCheckBox>(dlg, id)->GetValue(); }
    // Answers the next modal message box with OK and keeps its text.
    static void AnswerNextBox(wxString* text)
    {
        // The lambda is only queued here and runs once events are processed, which the modal loop
        // of the box does. So this call must come before the action that opens the box; afterwards
        // the test would hang in that loop. The string must live until then, and it stays empty if
        // no box is open when the lambda runs, which makes the later text checks fail.
        wxTheApp->CallAfter([text] {
            if (auto* box = korvane::test::FindModal<CMessageDlg>()) {
                *text = box->GetControlText(IDC_MESSAGE_TEXT);
                box->EndModal(IDOK);
            }
        });
    }
    std::map<std::string, std::string> Settings() const
    {
        // Returns a snapshot with keys of the form "Period 1|Hour 1", so it has to be taken again
        // after a further OK. Looking up a missing key with [] adds it as an empty string; that is
        // why absent keys are tested with count().
        return ReadIniWithConfigparser(korvane::test::ProfilePath());
    }
    CTimeBandsDlg* OpenTimeBands()
    {
        // Not held by a smart pointer: wx deletes the window after it is closed, and TearDown
        // destroys one that is still open.
        auto* dlg = new CTimeBandsDlg;
        EXPECT_TRUE(dlg->Create(parent));
        dlg->Show();
        EXPECT_FALSE(parent->IsEnabled());
        return dlg;
    }

    std::unique_ptr<AssembledFrameState> frame;
    wxFrame* parent = nullptr;
};

} // namespace

TEST_F(TimeBandDialogs, EachEditorDisablesItsParentUntilOkOrCancel)
{
    // The holidays only for the models that keep them.
    CTimeBandsDlg* bands = OpenTimeBands();
    // The button exists for this meter too, but is greyed out because its model has no holidays.
    EXPECT_FALSE(FindControlWindow(bands, IDC_TB_HOLIDAYS)->IsEnabled());
    Click(bands, IDCANCEL);
    Pump();
    EXPECT_TRUE(parent->IsEnabled());
    EXPECT_EQ(FindOpen<CTimeBandsDlg>(), nullptr);

    Identify("RAAI00001", "KDX 526", "2.00");
    bands = OpenTimeBands();
    EXPECT_TRUE(FindControlWindow(bands, IDC_TB_HOLIDAYS)->IsEnabled());
    struct Opener {
        std::function<void()> open;
        std::function<wxWindow*()> find;
        int button;
    } openers[] = {
        {[bands] { bands->OpenPeriodDialog(3); }, [] { return FindOpen<CPeriodDlg>(); }, IDOK},
        {[bands] { bands->OpenPeriodDialog(3); }, [] { return FindOpen<CPeriodDlg>(); }, IDCANCEL},
        {[bands] { Click(bands, IDC_TB_HOLIDAYS); }, [] { return FindOpen<CHolidaysDlg>(); }, IDOK},
        {[bands] { Click(bands, IDC_TB_HOLIDAYS); }, [] { return FindOpen<CHolidaysDlg>(); }, IDCANCEL},
    };
    // Four rounds on the same bands dialog: period and holidays, closed once by OK and once by
    // Cancel. The lambdas hold the bands pointer, so that dialog must stay open throughout. After
    // the click and the pump dlg may be deleted, so the end of a round asks find() again and does
    // not use dlg.
    for (const Opener& o : openers) {
        o.open();
        wxWindow* dlg = o.find();
        ASSERT_NE(dlg, nullptr);
        EXPECT_TRUE(dlg->IsShown());
        EXPECT_FALSE(bands->IsEnabled());
        Click(dlg, o.button);
        Pump();
        EXPECT_TRUE(bands->IsEnabled()) << o.button;
        EXPECT_EQ(o.find(), nullptr);
    }
    // The map opens from a period of the map models, over the period.
    bands->OpenPeriodDialog(1);
    CPeriodDlg* period = FindOpen<CPeriodDlg>();
    ASSERT_NE(period, nullptr);
    EXPECT_EQ(period->GetTitle(), "Period 1");
    // Three levels are open now: bands, period and map. Closing the map must enable the period and
    // leave it open, because the second round opens a new map from the same period.
    for (int button : {IDOK, IDCANCEL}) {
        Click(period, IDC_PERIOD_MONTH_DAY_MAP);
        CMonthDayDlg* map = FindOpen<CMonthDayDlg>();
        ASSERT_NE(map, nullptr);
        EXPECT_TRUE(map->IsShown());
        EXPECT_FALSE(period->IsEnabled());
        Click(map, button);
        Pump();
        EXPECT_TRUE(period->IsEnabled());
    }
    // Closed from the inside out, as each dialog has disabled the one below it.
    Click(period, IDCANCEL);
    Click(bands, IDCANCEL);
    Pump();
    EXPECT_TRUE(parent->IsEnabled());
}

TEST_F(TimeBandDialogs, SendQueuesTheJobWithItsCaptionsUnderAProgressDialog)
{
    Identify("RAAI00001", "KDX 526", "2.00");
    WriteProfileString("Holiday", "Enable", "1");
    WriteProfileString("Holiday", "Day_1", "25");
    WriteProfileString("Holiday", "Month_1", "11");
    WriteProfileString("Holiday", "Period", "3");
    CTimeBandsDlg* bands = OpenTimeBands();
    Click(bands, IDC_TB_SEND);
    Pump();
    // The bands dialog closes itself once the job is queued; the progress dialog takes its place
    // over the same parent.
    EXPECT_EQ(FindOpen<CTimeBandsDlg>(), nullptr);
    // Ten periods, the two holiday halves 258 and 259, then the two map halves 256 and 257. That
    // makes fourteen steps, and the 0 in the fifteenth place shows that nothing follows them.
    const int expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 258, 259, 256, 257, 0};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(g_anCommandQueue[i], expected[i]) << i;
    // Command texts are found by command number, captions by place in the queue. So text 258
    // belongs to caption 10, and text 257 to caption 13.
    EXPECT_EQ(frame->m_astrCommandText[1].str(), "WD1=1" + std::string(40, '0'));
    // Switch 1, period 3, then day 25 and month 12: the file counts months from 0, so the stored
    // 11 goes out as 12. The other nine rows of this half are 0000 each, which gives the 36 zeros.
    EXPECT_EQ(frame->m_astrCommandText[258].str(), "WD9.0=1,3,2512" + std::string(36, '0'));
    EXPECT_EQ(frame->m_astrQueueCaption[0].str(), "Period 1");
    EXPECT_EQ(frame->m_astrQueueCaption[9].str(), "Period 10");
    EXPECT_EQ(frame->m_astrQueueCaption[10], LoadLangString(408));
    EXPECT_EQ(frame->m_astrQueueCaption[13], LoadLangString(442));
    ASSERT_NE(frame->m_pProgressDlg, nullptr);
    EXPECT_TRUE(frame->m_pProgressDlg->IsShown());
    EXPECT_EQ(frame->m_pProgressDlg->m_strLine2, LoadLangString(60047));
    // Without this check the comparison before it would also pass if the string were missing and
    // both sides were empty.
    EXPECT_FALSE(LoadLangString(60047).IsEmpty());
    EXPECT_EQ(frame->m_pProgressDlg->GetParent(), parent);
    EXPECT_FALSE(parent->IsEnabled());
    EXPECT_TRUE(g_bSendNextQueued);
    // Position 0 together with the set flag means that the job is waiting at its first step and
    // none has been taken yet.
    EXPECT_EQ(g_nQueuePos, 0);
    frame->m_pProgressDlg->Close();
    Pump();
    EXPECT_TRUE(parent->IsEnabled());
}

TEST_F(TimeBandDialogs, ABandOutOfRangeRefusesTheSendWithAMessage)
{
    WriteProfileString("Period 4", "Fascia 2", "12");
    CTimeBandsDlg* bands = OpenTimeBands();
    wxString shown;
    // Must stand before the click, because the box opens inside it.
    AnswerNextBox(&shown);
    Click(bands, IDC_TB_SEND);
    Pump();
    EXPECT_TRUE(shown.Contains("Period 4")) << shown;
    EXPECT_TRUE(shown.Contains("Fascia 2")) << shown;
    // A refusal leaves no trace: no queue entry, no job flag and no progress dialog.
    EXPECT_EQ(g_anCommandQueue[0], 0);
    EXPECT_FALSE(g_bQueuedJob);
    EXPECT_EQ(frame->m_pProgressDlg, nullptr);
    EXPECT_EQ(FindOpen<CTimeBandsDlg>(), bands); // stays open for another try
    // Periods 1 to 3 are valid, yet command text 1 is still a W80= text and not WD1=1..., so the
    // texts are not put in place one by one before the error is met.
    EXPECT_EQ(frame->m_astrCommandText[1], "W80=");
}

TEST_F(TimeBandDialogs, PeriodEditorShowsAndStoresItsPeriod)
{
    WriteProfileString("Period 1", "Hour 1", "7");
    WriteProfileString("Period 1", "Minute 1", "5");
    WriteProfileString("Period 1", "Fascia 2", "6");
    WriteProfileString("Period 1", "Fascia 3", "5");
    WriteProfileString("Period 2", "Day1", "1");
    WriteProfileString("Period 2", "Month1", "1");
    // Mode 2 gives bands 1 to 5, so with "No band" the list has six entries. It has to be set
    // before Create(), after which the list is checked.
    g_pInstrument->m_nTouMode = 2;
    auto* period = new CPeriodDlg(1);
    ASSERT_TRUE(period->Create(IDD_PERIOD, parent));
    period->Show();
    ASSERT_NE(period->m_aSwitchTime[0], nullptr);
    EXPECT_EQ(period->m_aSwitchTime[0]->GetText(), "07:05");
    auto* band = FindControl<wxChoice>(period, IDC_PERIOD_BAND_FIRST);
    EXPECT_EQ(band->GetCount(), 6u);
    EXPECT_EQ(band->GetString(0), "No band");
    EXPECT_EQ(band->GetString(5), "Band 5");
    // Entry 0 stands in for a stored band that the list does not have. OK then writes what is
    // shown, so the 6 becomes 0 in the file.
    EXPECT_EQ(FindControl<wxChoice>(period, IDC_PERIOD_BAND_FIRST + 1)->GetSelection(), 0); // stored 6
    EXPECT_EQ(FindControl<wxChoice>(period, IDC_PERIOD_BAND_FIRST + 2)->GetSelection(), 5);
    EXPECT_EQ(FindControlWindow(period, IDC_PERIOD_DAY_FIRST)->GetLabel(), "Monday");
    EXPECT_EQ(FindControlWindow(period, IDC_PERIOD_MONTH_FIRST)->GetLabel(), "January");
    EXPECT_FALSE(FindControlWindow(period, IDC_PERIOD_DAY8)->IsShown());

    // Day type 1 in January belongs to period 2 already.
    Tick(period, IDC_PERIOD_DAY_FIRST, true);
    // A day type alone takes nothing from another period. Only a day type and a month together can
    // clash, so the check strikes at the second tick.
    EXPECT_TRUE(Checked(period, IDC_PERIOD_DAY_FIRST));
    wxString shown;
    AnswerNextBox(&shown);
    Tick(period, IDC_PERIOD_MONTH_FIRST, true);
    EXPECT_TRUE(shown.Contains("period 2")) << shown;
    // After the message both ticks are taken back, the day type as well as the month that
    // completed the clash.
    EXPECT_FALSE(Checked(period, IDC_PERIOD_DAY_FIRST));
    EXPECT_FALSE(Checked(period, IDC_PERIOD_MONTH_FIRST));
    // Another month of that day type is free.
    Tick(period, IDC_PERIOD_DAY_FIRST, true);
    Tick(period, IDC_PERIOD_MONTH_FIRST + 1, true);
    EXPECT_TRUE(Checked(period, IDC_PERIOD_DAY_FIRST));
    EXPECT_TRUE(Checked(period, IDC_PERIOD_MONTH_FIRST + 1));

    Click(period, IDOK);
    Pump();
    std::map<std::string, std::string> ini = Settings();
    EXPECT_EQ(ini["Period 1|Hour 1"], "07");
    EXPECT_EQ(ini["Period 1|Minute 1"], "05");
    // Never set by the test: OK writes the untouched fields too, with two digits for hours.
    EXPECT_EQ(ini["Period 1|Hour 8"], "00");
    EXPECT_EQ(ini["Period 1|Fascia 2"], "0");
    EXPECT_EQ(ini["Period 1|Fascia 3"], "5");
    EXPECT_EQ(ini["Period 1|Day1"], "1");
    EXPECT_EQ(ini["Period 1|Month1"], "0");
    EXPECT_EQ(ini["Period 1|Month2"], "1");
    // Day8 is hidden for this model and its key is not written, not even as 0.
    EXPECT_EQ(ini.count("Period 1|Day8"), 0u);
    // Identify() does not touch the mode, so the test puts it back itself.
    g_pInstrument->m_nTouMode = 0;
}

TEST_F(TimeBandDialogs, PeriodEditorFollowsTheTimeFormatAndTheModel)
{
    Identify("WAAH00001", "KDX 9300", "2.00");
    g_pInstrument->m_nTimeFormat = 1;
    WriteProfileString("Period 5", "Hour 1", "15");
    WriteProfileString("Period 5", "Minute 1", "30");
    WriteProfileString("Period 5", "Fascia 1", "4");
    WriteProfileString("Period 5", "Day8", "1");
    auto* period = new CPeriodDlg(5);
    ASSERT_TRUE(period->Create(IDD_PERIOD, parent));
    // The file keeps 24-hour time whatever the display: 15 and 30 show as 03:30 PM, and OK stores
    // 15 again.
    EXPECT_EQ(period->m_aSwitchTime[0]->GetText(), "03:30 PM");
    auto* band = FindControl<wxChoice>(period, IDC_PERIOD_BAND_FIRST);
    // Without the mode of the test above the list holds entries 0 to 3, so the stored 4 falls back
    // to entry 0.
    ASSERT_EQ(band->GetCount(), 4u);
    EXPECT_EQ(band->GetString(0), "0-" + LoadLangStringW(908));
    EXPECT_EQ(band->GetSelection(), 0); // stored 4 is past the last band
    ASSERT_TRUE(FindControlWindow(period, IDC_PERIOD_DAY8)->IsShown());
    EXPECT_EQ(FindControlWindow(period, IDC_PERIOD_DAY8)->GetLabel(), LoadLangStringW(409));
    EXPECT_TRUE(Checked(period, IDC_PERIOD_DAY8));
    Tick(period, IDC_PERIOD_DAY8, false);
    Click(period, IDOK);
    Pump();
    std::map<std::string, std::string> ini = Settings();
    EXPECT_EQ(ini["Period 5|Hour 1"], "15");
    EXPECT_EQ(ini["Period 5|Day8"], "0");
    g_pInstrument->m_nTimeFormat = 0;

    // With the map, OK keeps the stored flags.
    Identify("RAAI00001", "KDX 526", "2.00");
    WriteProfileString("Period 6", "Day3", "1");
    WriteProfileString("Period 6", "Month4", "1");
    period = new CPeriodDlg(6);
    ASSERT_TRUE(period->Create(IDD_PERIOD_MONTH_MAP, parent));
    // These ticks change the boxes only. With the month map layout the flags come from the map, so
    // OK must neither clear Day3 nor create Day1.
    Tick(period, IDC_PERIOD_DAY_FIRST + 2, false);
    Tick(period, IDC_PERIOD_DAY_FIRST, true);
    Click(period, IDOK);
    Pump();
    ini = Settings();
    EXPECT_EQ(ini["Period 6|Day3"], "1");
    EXPECT_EQ(ini["Period 6|Month4"], "1");
    EXPECT_EQ(ini.count("Period 6|Day1"), 0u);
}

TEST_F(TimeBandDialogs, HolidayRowsFollowTheirMonth)
{
    Identify("RAAI00001", "KDX 526", "2.00");
    WriteProfileString("Holiday", "Enable", "1");
    WriteProfileString("Holiday", "Day_3", "31");
    WriteProfileString("Holiday", "Month_3", "0");
    WriteProfileString("Holiday", "Day_5", "5"); // no month: shows as none
    WriteProfileString("Holiday", "Period", "7");
    for (int year : {2024, 2025}) {
        auto* dlg = new CHolidaysDlg;
        dlg->m_nYear = year;
        ASSERT_TRUE(dlg->Create(parent));
        // Row n sits at offset n - 1, so this is Day_3. Entry 0 of a day list is "--", which makes
        // the entry index equal to the day. Month entries count from 0 for January, and 12 means
        // no month.
        EXPECT_EQ(FindControl<wxChoice>(dlg, IDC_HOLIDAY_DAY_FIRST + 2)->GetSelection(), 31);
        EXPECT_EQ(FindControl<wxChoice>(dlg, IDC_HOLIDAY_DAY_FIRST + 4)->GetSelection(), 0);
        EXPECT_EQ(FindControl<wxChoice>(dlg, IDC_HOLIDAY_MONTH_FIRST + 4)->GetSelection(), 12);
        ASSERT_TRUE(FindControlWindow(dlg, IDC_HOLIDAYS_PERIOD)->IsShown());
        EXPECT_EQ(FindControl<wxChoice>(dlg, IDC_HOLIDAYS_PERIOD)->GetSelection(), 7);
        Choose(dlg, IDC_HOLIDAY_MONTH_FIRST + 2, 1); // February
        // The 31 does not fit February and drops to its last day: 29 in 2024, 28 in 2025. The
        // count is one higher because of the "--" entry.
        EXPECT_EQ(FindControl<wxChoice>(dlg, IDC_HOLIDAY_DAY_FIRST + 2)->GetSelection(), year % 4 == 0 ? 29 : 28);
        EXPECT_EQ(FindControl<wxChoice>(dlg, IDC_HOLIDAY_DAY_FIRST + 2)->GetCount(), year % 4 == 0 ? 30u : 29u);
        // A month for a row without a day gives day 01.
        Choose(dlg, IDC_HOLIDAY_MONTH_FIRST + 7, 4);
        EXPECT_EQ(FindControl<wxChoice>(dlg, IDC_HOLIDAY_DAY_FIRST + 7)->GetSelection(), 1);
        // "--" takes the month away.
        Choose(dlg, IDC_HOLIDAY_DAY_FIRST + 7, 0);
        EXPECT_EQ(FindControl<wxChoice>(dlg, IDC_HOLIDAY_MONTH_FIRST + 7)->GetSelection(), 12);
        Click(dlg, IDOK);
        Pump();
        std::map<std::string, std::string> ini = Settings();
        EXPECT_EQ(ini["Holiday|Month_3"], "1");
        EXPECT_EQ(ini["Holiday|Day_3"], year % 4 == 0 ? "29" : "28");
        // Row 5 was not touched. Its day without a month opened as none, and OK stores it that
        // way.
        EXPECT_EQ(ini["Holiday|Day_5"], "0");
        EXPECT_EQ(ini["Holiday|Month_5"], "12");
        EXPECT_EQ(ini["Holiday|Month_8"], "12");
        EXPECT_EQ(ini["Holiday|Period"], "7");
        // OK has just stored February in row 3; the second year needs 31 January to start from
        // again.
        WriteProfileString("Holiday", "Day_3", "31");
        WriteProfileString("Holiday", "Month_3", "0");
    }

    // Unticking the switch clears every row.
    auto* dlg = new CHolidaysDlg;
    ASSERT_TRUE(dlg->Create(parent));
    Tick(dlg, IDC_HOLIDAYS_ENABLE, false);
    // The rows are locked at once, but the file keeps its old values until OK.
    EXPECT_FALSE(FindControlWindow(dlg, IDC_HOLIDAY_DAY_FIRST + 2)->IsEnabled());
    EXPECT_FALSE(FindControlWindow(dlg, IDC_HOLIDAYS_PERIOD)->IsEnabled());
    Click(dlg, IDOK);
    Pump();
    std::map<std::string, std::string> ini = Settings();
    EXPECT_EQ(ini["Holiday|Enable"], "0");
    for (int i = 1; i <= 20; ++i) {
        EXPECT_EQ(ini["Holiday|Day_" + std::to_string(i)], "0") << i;
        EXPECT_EQ(ini["Holiday|Month_" + std::to_string(i)], "12") << i;
    }

    // Without the map there is no holiday period.
    Identify("WAAH00001", "KDX 9300", "2.00");
    // Empties the file so that the period 7 stored above cannot be mistaken for a key written by
    // this dialog.
    korvane::test::WriteFileBytes(korvane::test::ProfilePath(), "");
    dlg = new CHolidaysDlg;
    ASSERT_TRUE(dlg->Create(parent));
    EXPECT_FALSE(FindControlWindow(dlg, IDC_HOLIDAYS_PERIOD)->IsShown());
    Click(dlg, IDOK);
    Pump();
    EXPECT_EQ(Settings().count("Holiday|Period"), 0u);
}

TEST_F(TimeBandDialogs, MonthDayMapRebuildsThePeriodFlags)
{
    Identify("RAAI00001", "KDX 526", "2.00");
    WriteProfileString("Month_Day", "Setup Month_Day", std::string(83, '5').c_str());
    WriteProfileString("Period 3", "Day1", "1");
    auto* map = new CMonthDayDlg;
    ASSERT_TRUE(map->Create(parent));
    map->Show();
    for (int k = 0; k < 84; ++k) {
        ASSERT_NE(map->Cell(k), nullptr) << k;
        ASSERT_EQ(map->Cell(k)->GetCount(), 11u);
        // Fives are used so that a map that was merely padded would show. A stored map of the
        // wrong length is dropped whole, and the 84 cells open at 0.
        EXPECT_EQ(map->Cell(k)->GetSelection(), 0) << k; // 83 characters open as zeros
    }
    // Cells run by day type, twelve months to a row: 1 * 12 + 2 = 14 and 4 * 12 + 6 = 54, the
    // places checked in the saved string. Entry 10 of a cell is saved as the single character A.
    Choose(map, IDC_MONTH_DAY_CELL_FIRST + 1 * 12 + 2, 3); // day type 2, March
    Choose(map, IDC_MONTH_DAY_CELL_FIRST + 4 * 12 + 6, 3); // day type 5, July
    Choose(map, IDC_MONTH_DAY_CELL_FIRST + 83, 10);
    Click(map, IDOK);
    Pump();
    std::map<std::string, std::string> ini = Settings();
    std::string expected(84, '0');
    expected[14] = '3';
    expected[54] = '3';
    expected[83] = 'A';
    EXPECT_EQ(ini["Month_Day|Setup Month_Day"], expected);
    // Period 3 gets a flag for a day type or month that occurs in at least one of its cells: days
    // 2 and 5, months 3 and 7. The Day1 stored beforehand is gone, because the flags are rebuilt
    // and not added to.
    for (int d = 1; d <= 8; ++d)
        EXPECT_EQ(ini["Period 3|Day" + std::to_string(d)], d == 2 || d == 5 ? "1" : "0") << d;
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(ini["Period 3|Month" + std::to_string(m)], m == 3 || m == 7 ? "1" : "0") << m;
    EXPECT_EQ(ini["Period 10|Day7"], "1");
    EXPECT_EQ(ini["Period 10|Month12"], "1");
    // A period that no cell names has its flags written as 0 as well.
    EXPECT_EQ(ini["Period 1|Day1"], "0");
}
