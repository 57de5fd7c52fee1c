// The waveform-capture page on real windows: layouts and labels, the value
// fields, periods and samples, and the jobs its buttons queue.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "instrument/SharedText.h"
#include "link/LinkGlobals.h"
#include "memory/en50160/ui/VdropSetupDlg.h"
#include "memory/en50160/ui/WcapSetupDlg.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "support/AssembledFrameState.h"
#include "support/TestEnv.h"
#include "support/Toolkit.h"
#include "RamTestSupport.h"

namespace {

using korvane::test::FindShown;

// Runs the waveform-capture page against a simulated instrument and checks the values it shows,
// the commands it queues and the keys it stores. A test sets the identity and the stored keys,
// opens the page, types or selects through the helpers and pumps events before looking at the
// queue. The frame class stands in for the main window: it counts message boxes and answers each
// with nAnswer, so a confirmation cannot block the run. It is also registered as the shared window
// host, so it must outlive the windows.
class WcapTestFrame : public AssembledFrameState {
public:
    void MessageDlgOpened(CMessageDlg* dlg) override
    {
        m_pMessageDlg = dlg;
        ++nBoxes;
        // The box may not be modal yet at this point. The posted call runs in the box's event
        // loop, where EndModal is allowed, and reads nAnswer only then.
        wxTheApp->CallAfter([dlg, this] {
            if (dlg->IsModal())
                dlg->EndModal(nAnswer);
        });
    }
    void MessageDlgClosed(CMessageDlg* dlg) override
    {
        // Clears the pointer only if it still refers to this box, so the late closing of one box
        // does not lose track of another.
        if (m_pMessageDlg == dlg)
            m_pMessageDlg = nullptr;
    }
    void ProgressDlgClosed(CProgressDlg* dlg) override
    {
        // Tests and TearDown use this pointer to decide whether a progress window is left to
        // close, so it must not stay set after the window has gone.
        if (m_pProgressDlg == dlg)
            m_pProgressDlg = nullptr;
    }
    int nBoxes = 0;
    int nAnswer = IDOK;
};

// Holds the frame, the instrument and the parent window. Nothing can fail between creating the
// frame and creating the parent, so a frame that exists means that the parent does too.
class WcapPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!korvane::test::StartToolkit())
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        // The settings file is on disk and would otherwise carry keys over from an earlier test.
        std::remove(korvane::test::ProfilePath().c_str());
        ASSERT_TRUE(korvane::test::LoadEnglishPack());
        frame = std::make_unique<WcapTestFrame>();
        SetSharedWindowHost(frame.get());
        frame->FillCommandTable();
        // The queue is global and is not part of the new frame.
        for (int& entry : g_anCommandQueue)
            entry = 0;
        inst = g_pInstrument;
        // The starting identity offers voltage capture and the single-channel modes; tests that
        // need something else call Identify again before opening a page.
        Identify("TXA000123", "WCAPV;", "1,3");
        parent = new wxFrame(nullptr, wxID_ANY, "main window");
        parent->Show();
    }
    void TearDown() override
    {
        // SetUp can stop before the frame is made, and TearDown runs even then.
        if (!frame)
            return;
        if (frame->m_pProgressDlg)
            frame->m_pProgressDlg->Close();
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<CEn50160PageDlg*>(w) && !w->IsBeingDeleted())
                w->Destroy();
        parent->Destroy();
        // Lets the pending window deletions finish while the host is still registered.
        Pump();
        SetSharedWindowHost(nullptr);
        frame.reset();
        SetLanguagePack(nullptr);
        std::remove(korvane::test::ProfilePath().c_str());
    }
    static void Pump() { korvane::test::Drain(5); }
    // Sets what the page asks of the instrument. Full scales are 400 V and 5 A. The two WCAS
    // strings select number formats: with "621", 230 V shows as 230.00, and with "622" as 000.23
    // in kilovolts.
    void Identify(const char* serial, const char* cpu2, const char* modes, int wiring = 0)
    {
        inst->m_strSerialNumber = serial;
        inst->m_strCpu2Options = cpu2;
        inst->m_strModeList = modes;
        inst->m_nWiringMode = wiring;
        inst->m_strRelease = "2.06";
        inst->m_fFsv = 400.0f;
        inst->m_fFsa = 5.0f;
        inst->m_strWcasFirst = "621";
        inst->m_strWcasSecond = "531";
    }
    static void Store(std::initializer_list<std::pair<const char*, const char*>> keys)
    {
        for (const auto& [key, value] : keys)
            WriteProfileString("VELMORO", key, value);
    }
    // A single-channel setup: nominal 230.00, both thresholds 10.00 %, 2 periods before, 5 after
    // and sample choice 2. Whole and decimal parts have keys of their own. Several expected
    // commands below are built from these numbers.
    static void StoreSingle()
    {
        Store({{"WCAP Mode", "3"}, {"Nominal Val", "000230"}, {"Nominal Val Dec", "00"}, {"HThreshold Val", "010"},
               {"HThreshold Val Dec", "00"}, {"LThreshold Val", "010"}, {"LThreshold Val Dec", "00"},
               {"Wave Before", "2"}, {"Wave After", "5"}, {"Sample Nr", "2"}});
    }
    // Page number 2 is the capture page and 0 the voltage-drop page. Keys and identity must be set
    // before this call. The result is null if no capture page is shown.
    CWcapSetupDlg* Open(BOOL viewOnly = FALSE, wxWindow* over = nullptr)
    {
        OpenEn50160PageWindow(2, viewOnly, over ? over : parent);
        return FindShown<CWcapSetupDlg>();
    }
    static wxString Text(wxWindow* dlg, int id)
    {
        wxWindow* w = FindControlWindow(dlg, id);
        if (auto* edit = dynamic_cast<wxTextCtrl*>(w))
            return edit->GetValue();
        return w ? w->GetLabel() : wxString("<missing>");
    }
    static void Type(wxWindow* dlg, int id, const char* text)
    {
        auto* edit = FindControl<wxTextCtrl>(dlg, id);
        ASSERT_NE(edit, nullptr) << id;
        // SetValue raises the text event, so the page recalculates, and possibly corrects, related
        // fields before this returns.
        edit->SetValue(text);
    }
    // Setting a text from code does not move the focus, so the event that makes the page check its
    // period fields is sent directly.
    static void LeaveField(wxWindow* dlg, int id)
    {
        wxWindow* w = FindControlWindow(dlg, id);
        ASSERT_NE(w, nullptr) << id;
        wxFocusEvent event(wxEVT_KILL_FOCUS, id);
        event.SetEventObject(w);
        w->ProcessWindowEvent(event);
    }
    static void Select(wxWindow* dlg, int id, int index)
    {
        auto* choice = FindControl<wxChoice>(dlg, id);
        ASSERT_NE(choice, nullptr) << id;
        // SetSelection sends no event; the one below tells the page about the choice.
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetEventObject(choice);
        event.SetInt(index);
        choice->ProcessWindowEvent(event);
    }
    static int Selection(wxWindow* dlg, int id)
    {
        auto* choice = FindControl<wxChoice>(dlg, id);
        // -2 marks a missing control and stays distinct from the -1 that wx returns for no
        // selection.
        return choice ? choice->GetSelection() : -2;
    }
    static void Click(wxWindow* dlg, int id) { korvane::test::Click(dlg, id); }
    // Returns command ids, not texts, and stops at the first zero entry. Texts are looked up
    // separately in the frame's command table.
    static std::vector<int> Queue()
    {
        std::vector<int> commands;
        for (int i = 0; i < COMMAND_QUEUE_SIZE && g_anCommandQueue[i]; ++i)
            commands.push_back(g_anCommandQueue[i]);
        return commands;
    }

    std::unique_ptr<WcapTestFrame> frame;
    CInstrument* inst = nullptr;
    wxFrame* parent = nullptr;
};

} // namespace

TEST_F(WcapPage, SingleLayoutShowsTheStoredSetupWithItsUnits)
{
    StoreSingle();
    CWcapSetupDlg* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Selection(page, IDC_WCAP_CHANNEL), 0); // "WCAPV;": the voltage channel
    EXPECT_EQ(Text(page, IDC_WCAP_NOMINAL), "230");
    EXPECT_EQ(Text(page, IDC_WCAP_NOMINAL_DEC), "00");
    EXPECT_EQ(Text(page, IDC_WCAP_NOMINAL_TEXT), "230.00");
    // 10 % above and below 230: 230 * 1.10 = 253 and 230 * 0.90 = 207.
    EXPECT_EQ(Text(page, IDC_WCAP_HIGH_LEVEL), "253.00");
    EXPECT_EQ(Text(page, IDC_WCAP_LOW_LEVEL), "207.00");
    EXPECT_EQ(Text(page, IDC_WCAP_FULL_SCALE), "400.0 [V]");
    EXPECT_EQ(Text(page, 1486), "[V]");
    EXPECT_EQ(Text(page, 1495), "[A]");
    EXPECT_TRUE(Text(page, 1490).Contains("[%Vn]"));
    EXPECT_TRUE(Text(page, 1494).Contains("[%An]"));
    std::vector<wxString> samples;
    for (unsigned i = 0; i < FindControl<wxChoice>(page, IDC_WCAP_SAMPLES)->GetCount(); ++i)
        samples.push_back(FindControl<wxChoice>(page, IDC_WCAP_SAMPLES)->GetString(i));
    EXPECT_EQ(samples, (std::vector<wxString> {"8", "16", "32", "64"}));
    // Index 2 in the list just read, which is 32 samples.
    EXPECT_EQ(Selection(page, IDC_WCAP_SAMPLES), 2);
    // The fields with the suffix _A belong to the second channel and are disabled in the single
    // layout.
    EXPECT_FALSE(FindControlWindow(page, IDC_WCAP_NOMINAL_A)->IsThisEnabled());

    // The current channel: its full scale and units.
    Select(page, IDC_WCAP_CHANNEL, 1);
    EXPECT_EQ(Text(page, IDC_WCAP_FULL_SCALE), "5.0 [A]");
    EXPECT_EQ(Text(page, 1486), "[A]");
    EXPECT_EQ(Text(page, 1495), "[V]");
    EXPECT_TRUE(Text(page, 1490).Contains("[%An]"));
    EXPECT_EQ(Text(page, IDC_WCAP_NOMINAL_TEXT), "005.00"); // limited to the full scale
}

TEST_F(WcapPage, KilovoltFormatAndTypedValuesConverge)
{
    inst->m_strWcasFirst = "622";
    StoreSingle();
    CWcapSetupDlg* page = Open();
    ASSERT_NE(page, nullptr);
    // 230 V is 0.23 kV, which is then split into the whole part "000" and the decimals "23".
    EXPECT_EQ(Text(page, IDC_WCAP_NOMINAL_TEXT), "000.23");
    EXPECT_EQ(Text(page, IDC_WCAP_NOMINAL), "000");
    EXPECT_EQ(Text(page, IDC_WCAP_NOMINAL_DEC), "23");
    EXPECT_EQ(Text(page, 1486), "[KV]");
    page->Destroy();
    Pump();

    // No keys at all: digits only, whatever is typed.
    std::remove(korvane::test::ProfilePath().c_str());
    inst->m_strWcasFirst = "621";
    // With a full scale of 0 and no stored nominal, the percentages have no base to work from. The
    // checks below reject a field that shows a word such as "nan" instead of digits.
    inst->m_fFsv = 0;
    page = Open();
    ASSERT_NE(page, nullptr);
    for (int id : {IDC_WCAP_HIGH, IDC_WCAP_HIGH_DEC, IDC_WCAP_LOW, IDC_WCAP_LOW_DEC})
        EXPECT_TRUE(Text(page, id).IsNumber() || Text(page, id).IsEmpty()) << id << " " << Text(page, id);
    Type(page, IDC_WCAP_NOMINAL, "230");
    Type(page, IDC_WCAP_HIGH, "20");
    for (int id : {IDC_WCAP_NOMINAL, IDC_WCAP_HIGH, IDC_WCAP_HIGH_DEC, IDC_WCAP_LOW, IDC_WCAP_LOW_DEC})
        EXPECT_TRUE(Text(page, id).IsNumber() || Text(page, id).IsEmpty()) << id << " " << Text(page, id);
    page->Destroy();
    Pump();

    // A typed nominal above the full scale becomes the full scale.
    inst->m_fFsv = 300;
    inst->m_strSerialNumber = "Z00H00001"; // a KDX 7300 of release 2.06: the newer rule
    StoreSingle();
    page = Open();
    ASSERT_NE(page, nullptr);
    Type(page, IDC_WCAP_NOMINAL, "350");
    EXPECT_EQ(Text(page, IDC_WCAP_NOMINAL), "300");
    EXPECT_EQ(Text(page, IDC_WCAP_NOMINAL_TEXT), "300.00");
    Type(page, IDC_WCAP_NOMINAL, "230");
    // 100 % above 230 would be 460. The level stops at 450, one and a half times the full scale of
    // 300, and (450 - 230) / 230 = 95.65 %.
    Type(page, IDC_WCAP_HIGH, "100");
    EXPECT_EQ(Text(page, IDC_WCAP_HIGH), "95");
    EXPECT_EQ(Text(page, IDC_WCAP_HIGH_DEC), "65");
    EXPECT_EQ(Text(page, IDC_WCAP_HIGH_LEVEL), "450.00");
    // A low threshold cannot exceed 100 %, where its level reaches zero.
    Type(page, IDC_WCAP_LOW, "120");
    EXPECT_EQ(Text(page, IDC_WCAP_LOW), "100");
    EXPECT_EQ(Text(page, IDC_WCAP_LOW_DEC), "00");
    EXPECT_EQ(Text(page, IDC_WCAP_LOW_LEVEL), "000.00");
}

// A level written into its field gives its per-cent back; the per-cent the
// user typed stays as typed when the level shown is only its rounding.
TEST_F(WcapPage, LevelTextsGiveTheirPerCentBack)
{
    StoreSingle();
    CWcapSetupDlg* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, IDC_WCAP_NOMINAL_TEXT), "230.00");
    // (253.50 - 230) / 230 is 10.217 %. The expected decimals are 21, so the value is cut off and
    // not rounded up to 22.
    Type(page, IDC_WCAP_HIGH_LEVEL, "253.50");
    EXPECT_EQ(Text(page, IDC_WCAP_HIGH), "010");
    EXPECT_EQ(Text(page, IDC_WCAP_HIGH_DEC), "21");
    // (230 - 200) / 230 = 13.04 %.
    Type(page, IDC_WCAP_LOW_LEVEL, "200.00");
    EXPECT_EQ(Text(page, IDC_WCAP_LOW), "013");
    EXPECT_EQ(Text(page, IDC_WCAP_LOW_DEC), "04");
    page->Destroy();
    Pump();

    // 10 % of 230 V in a kilovolt format shows as 000.25 kV.
    inst->m_strWcasFirst = "622";
    StoreSingle();
    page = Open();
    ASSERT_NE(page, nullptr);
    Type(page, IDC_WCAP_HIGH, "10");
    Type(page, IDC_WCAP_HIGH_DEC, "00");
    EXPECT_EQ(Text(page, IDC_WCAP_HIGH_LEVEL), "000.25");
    // Worked back strictly, 0.25 kV would be about 8.7 % above 0.23 kV. The text equals the
    // rounded level of the 10 % already entered, so that entry has to stay.
    Type(page, IDC_WCAP_HIGH_LEVEL, "000.25");
    EXPECT_EQ(Text(page, IDC_WCAP_HIGH), "10");
    EXPECT_EQ(Text(page, IDC_WCAP_HIGH_DEC), "00");
    Type(page, IDC_WCAP_LOW, "10");
    // The same for the low level: its own text is written back and the percentage must not move.
    Type(page, IDC_WCAP_LOW_LEVEL, Text(page, IDC_WCAP_LOW_LEVEL).c_str());
    EXPECT_EQ(Text(page, IDC_WCAP_LOW), "10");
}

TEST_F(WcapPage, PeriodsFollowTheSampleCount)
{
    StoreSingle();
    CWcapSetupDlg* page = Open();
    ASSERT_NE(page, nullptr);
    // Eight samples per period allow up to 200 periods, so 300 is cut to 200.
    Select(page, IDC_WCAP_SAMPLES, 0);
    Type(page, IDC_WCAP_WAVE_AFTER, "300");
    LeaveField(page, IDC_WCAP_WAVE_AFTER);
    EXPECT_EQ(Text(page, IDC_WCAP_WAVE_AFTER), "200");
    Select(page, IDC_WCAP_SAMPLES, 3);
    // The limits seen here fit a total of 1600 samples: 8 * 200 and 64 * 25. 150 periods are too
    // many for 64 samples, so the page keeps the periods and falls back to 8 samples.
    Type(page, IDC_WCAP_WAVE_AFTER, "150");
    LeaveField(page, IDC_WCAP_WAVE_AFTER);
    EXPECT_EQ(Selection(page, IDC_WCAP_SAMPLES), 0);
    // It also moves up again: 30 periods fit 32 samples (limit 50) but not 64 (limit 25), so the
    // finest choice that fits is taken.
    Type(page, IDC_WCAP_WAVE_AFTER, "30");
    LeaveField(page, IDC_WCAP_WAVE_AFTER);
    EXPECT_EQ(Selection(page, IDC_WCAP_SAMPLES), 2);
    Type(page, IDC_WCAP_WAVE_AFTER, "40");
    // In the other direction the sample count wins: choosing 64 cuts the 40 periods to 25.
    Select(page, IDC_WCAP_SAMPLES, 3);
    EXPECT_EQ(Text(page, IDC_WCAP_WAVE_AFTER), "25");
    // The periods before the event are held between 2 and 10.
    Type(page, IDC_WCAP_WAVE_BEFORE, "1");
    LeaveField(page, IDC_WCAP_WAVE_BEFORE);
    EXPECT_EQ(Text(page, IDC_WCAP_WAVE_BEFORE), "2");
    Type(page, IDC_WCAP_WAVE_BEFORE, "12");
    LeaveField(page, IDC_WCAP_WAVE_BEFORE);
    EXPECT_EQ(Text(page, IDC_WCAP_WAVE_BEFORE), "10");
}

TEST_F(WcapPage, SendsOfTheSingleLayout)
{
    struct Case {
        const char* what;
        const char* serial;
        const char* cpu2;
        std::vector<int> queue;
        const char* select;
        int boxes;
    };
    // The command queued under CMD_WA8 carries different text by instrument: the KDX 7300 gets WF0
    // in that slot. Its digit follows the channel, 3 for voltage and 4 for current. Without a
    // recording option there is no W96 and no confirmation.
    const Case cases[] = {
        {"voltage, capture option", "TXA000123", "WCAPV;", {CMD_W96, CMD_WA8, CMD_WF2}, "WA8=3", 1},
        {"current on a KDX 7300", "Z00H00001", "WCAP;", {CMD_W96, CMD_WA8, CMD_WF2}, "WF0=4", 1},
        {"no recording option", "TXA000123", "", {CMD_WA8, CMD_WF2}, "WA8=4", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole loop, so each round clears the keys, the queue and the box
        // count itself.
        std::remove(korvane::test::ProfilePath().c_str());
        for (int& entry : g_anCommandQueue)
            entry = 0;
        frame->nBoxes = 0;
        Identify(c.serial, c.cpu2, "1,3");
        StoreSingle();
        CWcapSetupDlg* page = Open();
        ASSERT_NE(page, nullptr);
        Click(page, IDOK);
        Pump();
        EXPECT_EQ(frame->nBoxes, c.boxes);
        EXPECT_EQ(Queue(), c.queue);
        EXPECT_EQ(frame->m_astrCommandText[CMD_WA8], c.select);
        if (c.boxes) {
            EXPECT_EQ(frame->m_astrCommandText[CMD_W96], "W96=00");
            // The caption is the voltage-drop text with the page's own name put in place of
            // "Vdrop".
            CString caption = LoadLangString(61511);
            caption.Replace("Vdrop", LoadLangString(62614));
            EXPECT_EQ(frame->m_astrQueueCaption[0], caption);
        }
        if (std::string(c.select) == "WA8=3") {
            // Values go out without a decimal point and padded: 230.00 becomes 00023000 and 10.00
            // becomes 01000. Then come the periods before and after, in two and three digits, and
            // the index of the sample choice.
            EXPECT_EQ(frame->m_astrCommandText[CMD_WF2], "WF2=3,00023000,01000,01000,02,005,2");
        }
        EXPECT_EQ(FindShown<CWcapSetupDlg>(), nullptr);
        // Stored as "5" before the send and as "005" after it, which shows that the page saved its
        // fields.
        EXPECT_EQ(GetProfileString("VELMORO", "Wave After", ""), "005");
        if (frame->m_pProgressDlg)
            frame->m_pProgressDlg->Close();
        Pump();
    }
}

TEST_F(WcapPage, NothingIsSentOrStoredWhenTheSendStops)
{
    // Wiring 3 allows only the current channel.
    Identify("TXA000123", "WCAPV;", "1,3", 3);
    StoreSingle();
    CWcapSetupDlg* page = Open();
    ASSERT_NE(page, nullptr);
    Select(page, IDC_WCAP_CHANNEL, 0);
    // An edit that must not reach the settings: the stored value is still "5" after both stopped
    // sends.
    Type(page, IDC_WCAP_WAVE_AFTER, "9");
    Click(page, IDOK);
    Pump();
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(frame->nBoxes, 0);
    EXPECT_EQ(GetProfileString("VELMORO", "Wave After", ""), "5");
    ASSERT_EQ(FindShown<CWcapSetupDlg>(), page);
    // A refused confirmation.
    Identify("TXA000123", "WCAPV;", "1,3", 0);
    frame->nAnswer = IDCANCEL;
    Click(page, IDOK);
    Pump();
    EXPECT_EQ(frame->nBoxes, 1);
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(GetProfileString("VELMORO", "Wave After", ""), "5");
    EXPECT_EQ(GetProfileString("VELMORO", "WCAP Mode", ""), "3");
    ASSERT_EQ(FindShown<CWcapSetupDlg>(), page);
}

TEST_F(WcapPage, SendIfChangedComparesValuesNotTexts)
{
    StoreSingle();
    CWcapSetupDlg* page = Open();
    ASSERT_NE(page, nullptr);
    Click(page, IDC_WCAP_SEND_CHANGES); // "000230" shown as "230": unchanged
    Pump();
    EXPECT_EQ(frame->nBoxes, 0);
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(FindShown<CWcapSetupDlg>(), nullptr);
    EXPECT_TRUE(parent->IsEnabled());

    // The page's standard flag belongs to its own key.
    WriteProfileInt("TXA000123", "EN50160WCAP", 1);
    WriteProfileInt("TXA000123", "EN50160VDROP", 0);
    page = Open();
    ASSERT_NE(page, nullptr);
    // Only the high threshold changes, but the complete command sequence goes out, with 12.00 sent
    // as 01200.
    Type(page, IDC_WCAP_HIGH, "12");
    Click(page, IDC_WCAP_SEND_CHANGES);
    Pump();
    EXPECT_EQ(Queue(), (std::vector<int> {CMD_W96, CMD_WA8, CMD_WF2}));
    EXPECT_EQ(frame->m_astrCommandText[CMD_WF2], "WF2=3,00023000,01200,01000,02,005,2");
    EXPECT_EQ(GetProfileString("VELMORO", "HThreshold Val", ""), "012");
    // Both flags keep their values after the send. The default of -1 separates a stored 0 from a
    // missing key.
    EXPECT_EQ(GetProfileInt("TXA000123", "EN50160WCAP", -1), 1);
    EXPECT_EQ(GetProfileInt("TXA000123", "EN50160VDROP", -1), 0);
}

TEST_F(WcapPage, TwoChannelLayoutSendsBothChannels)
{
    Identify("TXA000123", "WCAPV;WCAPA;", "2,5", 0);
    inst->m_fFsa = 10.0f;
    // Each channel has its own set of keys, prefixed A or V, while periods and samples are shared.
    // The current's nominal has three decimals: "00005" and "000" are 5.000 A.
    Store({{"WCAP Mode", "5"}, {"A Nominal Val", "00005"}, {"A Nominal Val Dec", "000"}, {"A HThreshold Val", "010"},
           {"A HThreshold Val Dec", "00"}, {"A LThreshold Val", "010"}, {"A LThreshold Val Dec", "00"},
           {"V Nominal Val", "000230"}, {"V Nominal Val Dec", "00"}, {"V HThreshold Val", "010"},
           {"V HThreshold Val Dec", "00"}, {"V LThreshold Val", "005"}, {"V LThreshold Val Dec", "00"},
           {"Wave Before", "02"}, {"Wave After", "005"}, {"Sample Nr", "1"}});
    CWcapSetupDlg* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(FindControlWindow(page, IDC_WCAP_CHANNEL)->IsShown());
    EXPECT_EQ(Text(page, IDC_WCAP_NOMINAL), "230");
    EXPECT_EQ(Text(page, IDC_WCAP_NOMINAL_A), "5");
    EXPECT_EQ(Text(page, IDC_WCAP_NOMINAL_TEXT_A), "5.000");
    EXPECT_EQ(Text(page, 1486), "[V]");
    EXPECT_EQ(Text(page, 1495), "[A]");
    EXPECT_TRUE(FindControlWindow(page, IDC_WCAP_HIGH_A)->IsThisEnabled());
    Type(page, IDC_WCAP_HIGH_A, "20");
    // 20 % above 5 A is 6 A.
    EXPECT_EQ(Text(page, IDC_WCAP_HIGH_LEVEL_A), "6.000");
    Click(page, IDOK);
    Pump();
    EXPECT_EQ(frame->m_astrCommandText[CMD_WA8], "WA8=3");
    const CString text = frame->m_astrCommandText[CMD_WF2];
    // The current comes first, then the shared periods and sample choice, then the voltage. 5.000
    // is sent as 00005000 and 230.00 as 00023000. That makes ten items, against seven for a single
    // channel.
    EXPECT_EQ(text, "WF2=5,00005000,02000,01000,02,005,1,00023000,01000,00500");
    EXPECT_EQ(CountListItems(text, ','), 10);
    EXPECT_EQ(GetProfileString("VELMORO", "A HThreshold Val", ""), "020");
}

TEST_F(WcapPage, ViewOnlyAndSwitching)
{
    StoreSingle();
    auto* fileList = new wxDialog(parent, wxID_ANY, "memory files");
    fileList->Show();
    // View-only pages open over the file list instead of the main window, and it is this window
    // that must be enabled again afterwards.
    CWcapSetupDlg* page = Open(TRUE, fileList);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetParent(), fileList);
    EXPECT_FALSE(FindControlWindow(page, IDOK)->IsShown());
    EXPECT_FALSE(FindControlWindow(page, IDC_WCAP_NOMINAL)->IsThisEnabled());
    EXPECT_TRUE(page->GetTitle().Contains("WCAP"));
    // On a view-only page this button merely closes the window and queues nothing.
    Click(page, IDC_WCAP_SEND_CHANGES);
    Pump();
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(FindShown<CWcapSetupDlg>(), nullptr);
    EXPECT_TRUE(fileList->IsEnabled());
    fileList->Destroy();
    Pump();

    // From the voltage-drop page to this one: no key changes; back again:
    // the voltage-drop defaults.
    Identify("TXA000123", "WCAPV;", "1,3");
    ASSERT_NE(OpenEn50160PageWindow(0, FALSE, parent), nullptr);
    // Comparing the raw bytes catches a rewritten key even if its value stays the same but its
    // form changes.
    const std::string before = korvane::test::ReadFileBytes(korvane::test::ProfilePath());
    Select(FindShown<CVdropSetupDlg>(), IDC_VDROP_PAGE, 1);
    Pump();
    page = FindShown<CWcapSetupDlg>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(korvane::test::ReadFileBytes(korvane::test::ProfilePath()), before);
    EXPECT_EQ(FindShown<CVdropSetupDlg>(), nullptr);
    Select(page, IDC_WCAP_PAGE, 1); // its own name: nothing
    Pump();
    EXPECT_EQ(FindShown<CWcapSetupDlg>(), page);
    Select(page, IDC_WCAP_PAGE, 0);
    Pump();
    EXPECT_NE(FindShown<CVdropSetupDlg>(), nullptr);
    // The stored nominal was "000230"; returning to the voltage-drop page has replaced it with
    // that page's default.
    EXPECT_EQ(GetProfileString("VELMORO", "Nominal Val", ""), "000");
    // A page is still open after the switches, so the parent has to remain disabled.
    EXPECT_FALSE(parent->IsEnabled());
}
