// The EN50160 voltage-drop and min/max/average pages on real windows: the
// linked per-cent and volt fields, the sends and their queued jobs, the page
// switch and the view-only mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "link/LinkGlobals.h"
#include "memory/en50160/ui/MmavgSetupDlg.h"
#include "memory/en50160/ui/VdropSetupDlg.h"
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

// Drives the two EN50160 setup pages as a user would and checks what they leave behind: field
// texts, profile keys, command texts and the command queue. The fixture provides a fresh frame as
// the window host, an identified instrument and a parent window. A test opens a page with
// OpenEn50160PageWindow, works its controls through the helpers and calls Pump so that posted
// events and deferred deletions run. The profile, queue and instrument are global, so SetUp puts
// them in a known state. The answer to a message box has to be set before the click that opens it.
bool g_toolkitStarted = false;

// Plays the main frame: message boxes report their opening and closing here, which keeps the
// dialog pointer current, counts the boxes and lets a test answer them.
class PageTestFrame : public AssembledFrameState {
public:
    void MessageDlgOpened(CMessageDlg* dlg) override
    {
        m_pMessageDlg = dlg;
        ++nBoxes;
        if (answer)
            answer(dlg);
    }
    void MessageDlgClosed(CMessageDlg* dlg) override
    {
        // Cleared only for the box that is still the noted one, so a late report can't wipe the
        // pointer to a newer box.
        if (m_pMessageDlg == dlg)
            m_pMessageDlg = nullptr;
    }
    void ProgressDlgClosed(CProgressDlg* dlg) override
    {
        if (m_pProgressDlg == dlg)
            m_pProgressDlg = nullptr;
    }
    // Answers every box as it opens (after it is up).
    std::function<void(CMessageDlg*)> answer;
    // Counts up over the whole test; a test that runs several rounds sets it back itself.
    int nBoxes = 0;
};

class En50160Pages : public ::testing::Test {
protected:
    // The toolkit starts once for the suite. The result is kept so that the SetUp of each test can
    // report a failed start.
    static void SetUpTestSuite() { g_toolkitStarted = korvane::test::StartToolkit(); }

    void SetUp() override
    {
        if (!g_toolkitStarted)
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        // Settings stored by an earlier test would otherwise show up in the fields of the next
        // page.
        std::remove(korvane::test::ProfilePath().c_str());
        ASSERT_TRUE(korvane::test::LoadEnglishPack());
        frame = std::make_unique<PageTestFrame>();
        SetSharedWindowHost(frame.get());
        frame->FillCommandTable();
        // A zero marks the end of the queue, so clearing the entries leaves it empty.
        for (int& entry : g_anCommandQueue)
            entry = 0;
        inst = g_pInstrument;
        Identify("TXA000123", "VDROP;");
        parent = new wxFrame(nullptr, wxID_ANY, "main window");
        parent->Show();
    }
    void TearDown() override
    {
        // TearDown runs even after a failed SetUp; without the toolkit there is no frame or parent
        // to touch.
        if (!g_toolkitStarted)
            return;
        if (frame->m_pProgressDlg)
            frame->m_pProgressDlg->Close();
        // Destroy puts off the deletion of a top-level window to a later event loop pass, so the
        // list can be walked here. Pages already on their way out are skipped.
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<CEn50160PageDlg*>(w) && !w->IsBeingDeleted())
                w->Destroy();
        parent->Destroy();
        // The deferred deletions run here, while the frame is still the host. After that the host
        // pointer is cleared before the frame is freed.
        Pump();
        SetSharedWindowHost(nullptr);
        frame.reset();
        SetLanguagePack(nullptr);
        std::remove(korvane::test::ProfilePath().c_str());
    }

    static void Pump() { korvane::test::Drain(5); }

    // Sets the instrument data that the pages depend on. The defaults are a 400 V full scale,
    // wiring 0 and both modes; the full scale is the base of the nominal voltage.
    void Identify(const char* serial, const char* cpu2, const char* modes = "1,2", float fsv = 400.0f, int wiring = 0)
    {
        inst->m_strSerialNumber = serial;
        inst->m_strCpu2Options = cpu2;
        inst->m_strModeList = modes;
        inst->m_fFsv = fsv;
        inst->m_nWiringMode = wiring;
    }
    // Stores the limits in split form, whole and decimal digits under separate keys: "057" and
    // "50" are 57.50 %. The tests call it before they open the page, whose fields then show these
    // values.
    static void StoreVdrop(const char* nominal, const char* nominalDec, const char* high = "010",
                           const char* low = "010", const char* intTime = "05")
    {
        WriteProfileString("VELMORO", "Nominal Val", nominal);
        WriteProfileString("VELMORO", "Nominal Val Dec", nominalDec);
        WriteProfileString("VELMORO", "HThreshold Val", high);
        WriteProfileString("VELMORO", "HThreshold Val Dec", "00");
        WriteProfileString("VELMORO", "LThreshold Val", low);
        WriteProfileString("VELMORO", "LThreshold Val Dec", "00");
        WriteProfileString("VELMORO", "Int Time", intTime);
    }

    // The live page of that kind (nullptr when none).
    template <class T>
    static T* FindPage()
    {
        T* found = nullptr;
        // A destroyed page stays in the list until its deletion runs, so it is skipped. Hidden
        // pages are skipped too, while LivePages counts them.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* page = dynamic_cast<T*>(w); page && !w->IsBeingDeleted() && w->IsShown())
                found = page;
        return found;
    }
    static int LivePages()
    {
        int count = 0;
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<CEn50160PageDlg*>(w) && !w->IsBeingDeleted())
                ++count;
        return count;
    }
    static wxString Text(wxWindow* dlg, int id)
    {
        auto* edit = FindControl<wxTextCtrl>(dlg, id);
        // A missing control gives a text that no field holds, so the comparison fails instead of
        // crashing.
        return edit ? edit->GetValue() : wxString("<missing>");
    }
    // Typing: the toolkit reports the change as it would for the user.
    static void Type(wxWindow* dlg, int id, const char* text)
    {
        auto* edit = FindControl<wxTextCtrl>(dlg, id);
        ASSERT_NE(edit, nullptr) << id;
        // SetValue sends the text event that the linked fields react to; ChangeValue would not.
        edit->SetValue(text);
    }
    static void Click(wxWindow* dlg, int id)
    {
        wxWindow* w = FindControlWindow(dlg, id);
        ASSERT_NE(w, nullptr) << id;
        if (auto* box = dynamic_cast<wxCheckBox*>(w)) {
            // SetValue on a check box sends no event, so the event is built and sent by hand.
            box->SetValue(!box->GetValue());
            wxCommandEvent event(wxEVT_CHECKBOX, id);
            event.SetEventObject(w);
            w->ProcessWindowEvent(event);
            return;
        }
        korvane::test::Click(dlg, id);
    }
    static void Select(wxWindow* dlg, int id, int index)
    {
        auto* choice = FindControl<wxChoice>(dlg, id);
        ASSERT_NE(choice, nullptr) << id;
        // SetSelection sends no event either; without the one below the page would not notice the
        // choice.
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetEventObject(choice);
        event.SetInt(index);
        choice->ProcessWindowEvent(event);
    }
    static bool Enabled(wxWindow* dlg, int id)
    {
        wxWindow* w = FindControlWindow(dlg, id);
        // IsThisEnabled looks at the control's own state and not at a disabled parent. A missing
        // control counts as not enabled.
        return w && w->IsThisEnabled();
    }
    void AnswerBoxes(int result)
    {
        frame->answer = [result](CMessageDlg* box) {
            // EndModal needs a running modal loop, which the box may not have yet when the hook is
            // called. The answer is therefore posted and carried out once events are handled. It
            // stays in force for later boxes until AnswerBoxes is called again.
            wxTheApp->CallAfter([box, result] {
                if (box->IsModal())
                    box->EndModal(result);
            });
        };
    }
    static std::vector<int> Queue()
    {
        std::vector<int> commands;
        for (int i = 0; i < COMMAND_QUEUE_SIZE && g_anCommandQueue[i]; ++i)
            commands.push_back(g_anCommandQueue[i]);
        return commands;
    }

    std::unique_ptr<PageTestFrame> frame;
    CInstrument* inst = nullptr;
    wxFrame* parent = nullptr;
};

} // namespace

TEST_F(En50160Pages, VoltageFieldsFollowTheirPerCentAndBack)
{
    StoreVdrop("057", "50");
    ASSERT_NE(OpenEn50160PageWindow(0, FALSE, parent), nullptr);
    CVdropSetupDlg* page = FindPage<CVdropSetupDlg>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetControlText(IDC_VDROP_FULL_SCALE), "400.00 [V]");
    EXPECT_EQ(page->GetControlText(IDC_VDROP_UNIT_FIRST), "[V]");
    // 57.50 % of 400 V is 230 V. The thresholds are taken from the nominal and not from the full
    // scale: 10 % above it is 253 V, 10 % below it is 207 V.
    EXPECT_EQ(Text(page, IDC_VDROP_NOMINAL_VOLTS), "230.000");
    EXPECT_EQ(Text(page, IDC_VDROP_HIGH_VOLTS), "253.000");
    EXPECT_EQ(Text(page, IDC_VDROP_LOW_VOLTS), "207.000");
    EXPECT_FALSE(parent->IsEnabled());

    // Volts to per cent: the text is cut to three decimals and kept.
    Type(page, IDC_VDROP_NOMINAL_VOLTS, "230.1234");
    EXPECT_EQ(Text(page, IDC_VDROP_NOMINAL_VOLTS), "230.123");
    // 230.123 V of 400 V is 57.5307 %, cut to 57.53 over the two fields.
    EXPECT_EQ(Text(page, IDC_VDROP_NOMINAL), "057");
    EXPECT_EQ(Text(page, IDC_VDROP_NOMINAL_DEC), "53");
    // A refused character puts the volts of the per-cent fields back.
    Type(page, IDC_VDROP_NOMINAL_VOLTS, "23a");
    // This is not the 230.123 typed before: the volts are worked out again from 57.53 % of 400 V,
    // which is 230.12 V.
    EXPECT_EQ(Text(page, IDC_VDROP_NOMINAL_VOLTS), "230.120");
    EXPECT_EQ(Text(page, IDC_VDROP_NOMINAL), "057");

    // A high voltage beyond the full scale becomes the full scale.
    Type(page, IDC_VDROP_HIGH_VOLTS, "450");
    EXPECT_EQ(Text(page, IDC_VDROP_HIGH_VOLTS), "400.000");
    // 400 V is 73.82 % above a nominal of 230.12 V.
    EXPECT_EQ(Text(page, IDC_VDROP_HIGH), "073");
    EXPECT_EQ(Text(page, IDC_VDROP_HIGH_DEC), "82");

    // Per cent to volts, and the 600 % ceiling of the high threshold.
    Type(page, IDC_VDROP_NOMINAL, "010");
    Type(page, IDC_VDROP_NOMINAL_DEC, "00");
    EXPECT_EQ(Text(page, IDC_VDROP_NOMINAL_VOLTS), "40.000");
    Type(page, IDC_VDROP_HIGH, "700");
    EXPECT_EQ(Text(page, IDC_VDROP_HIGH), "600");
    EXPECT_EQ(Text(page, IDC_VDROP_HIGH_DEC), "00");
    // 600 % above the 40 V nominal is 40 + 240 = 280 V.
    EXPECT_EQ(Text(page, IDC_VDROP_HIGH_VOLTS), "280.000");
    // Typed volts above 600 % end at the ceiling too.
    Type(page, IDC_VDROP_HIGH_VOLTS, "500");
    // Even held to the full scale, 400 V would be 900 % above the 40 V nominal, so the ceiling
    // decides.
    EXPECT_EQ(Text(page, IDC_VDROP_HIGH), "600");
    EXPECT_EQ(Text(page, IDC_VDROP_HIGH_VOLTS), "280.000");
    // A low voltage above the nominal is 0 per cent.
    Type(page, IDC_VDROP_LOW_VOLTS, "50");
    // 50 V lies above the 40 V nominal, so there is no drop: the field shows 0 % and the volts go
    // back to the nominal itself.
    EXPECT_EQ(Text(page, IDC_VDROP_LOW), "000");
    EXPECT_EQ(Text(page, IDC_VDROP_LOW_VOLTS), "40.000");

    // The standard limits: 10 % low threshold, time 00, both locked.
    Click(page, IDC_EN50160_STANDARD);
    EXPECT_EQ(Text(page, IDC_VDROP_LOW), "010");
    EXPECT_EQ(Text(page, IDC_VDROP_LOW_DEC), "00");
    EXPECT_EQ(Text(page, IDC_VDROP_INT_TIME), "00");
    // 10 % below the 40 V nominal.
    EXPECT_EQ(Text(page, IDC_VDROP_LOW_VOLTS), "36.000");
    EXPECT_FALSE(Enabled(page, IDC_VDROP_LOW));
    EXPECT_FALSE(Enabled(page, IDC_VDROP_INT_TIME));
    // Clearing the box unlocks the fields but leaves the standard values in them.
    Click(page, IDC_EN50160_STANDARD);
    EXPECT_TRUE(Enabled(page, IDC_VDROP_LOW));
    EXPECT_EQ(Text(page, IDC_VDROP_LOW), "010");
}

TEST_F(En50160Pages, KilovoltPageAndZeroScalesKeepDigitsOnly)
{
    Identify("TXA000123", "VDROP;", "1,2", 20000.0f);
    StoreVdrop("050", "00");
    ASSERT_NE(OpenEn50160PageWindow(0, FALSE, parent), nullptr);
    CVdropSetupDlg* page = FindPage<CVdropSetupDlg>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetControlText(IDC_VDROP_FULL_SCALE), "20.00 [kV]");
    EXPECT_EQ(page->GetControlText(IDC_VDROP_UNIT_FIRST + 2), "[kV]");
    // 50 % of 20000 V is 10 kV. On this scale the field has two decimals, not three.
    EXPECT_EQ(Text(page, IDC_VDROP_NOMINAL_VOLTS), "010.00");
    page->Destroy();
    Pump();

    // No stored keys, nominal 0, full scale 0: typing volts never puts
    // anything but digits into the per-cent fields.
    std::remove(korvane::test::ProfilePath().c_str());
    // Covers both zero bases of a per-cent value, the nominal and the full scale. High and low
    // volts are typed first, while the nominal is still 0; a text such as inf or nan in a field
    // would fail the check.
    for (float fsv : {400.0f, 0.0f}) {
        SCOPED_TRACE(fsv);
        Identify("TXA000123", "VDROP;", "1,2", fsv);
        ASSERT_NE(OpenEn50160PageWindow(0, FALSE, parent), nullptr);
        page = FindPage<CVdropSetupDlg>();
        ASSERT_NE(page, nullptr);
        Type(page, IDC_VDROP_HIGH_VOLTS, "50");
        Type(page, IDC_VDROP_LOW_VOLTS, "0");
        Type(page, IDC_VDROP_NOMINAL_VOLTS, "12");
        for (int id : {IDC_VDROP_NOMINAL, IDC_VDROP_NOMINAL_DEC, IDC_VDROP_HIGH, IDC_VDROP_HIGH_DEC, IDC_VDROP_LOW,
                       IDC_VDROP_LOW_DEC})
            EXPECT_TRUE(Text(page, id).IsNumber() || Text(page, id).IsEmpty()) << id << " " << Text(page, id);
        page->Destroy();
        Pump();
    }
}

TEST_F(En50160Pages, VoltageOkQueuesEraseSelectionAndSetupOnceConfirmed)
{
    struct Case {
        const char* serial;
        const char* select;
    };
    // Both serial numbers lead to the same queue entry, CMD_WA8, but to different command texts:
    // WF0 for the first and WA8 for the second.
    for (const Case& c : {Case {"W00H00001", "WF0=1"}, Case {"TXA000123", "WA8=1"}}) {
        SCOPED_TRACE(c.serial);
        // The first round stores and queues its values, so each round has to start from an empty
        // profile and queue.
        std::remove(korvane::test::ProfilePath().c_str());
        for (int& entry : g_anCommandQueue)
            entry = 0;
        Identify(c.serial, "VDROPMMAVG");
        StoreVdrop("057", "50");
        ASSERT_NE(OpenEn50160PageWindow(0, FALSE, parent), nullptr);
        CVdropSetupDlg* page = FindPage<CVdropSetupDlg>();
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(Enabled(page, IDC_VDROP_SEND_CHANGES)); // only OK sends here
        Type(page, IDC_VDROP_HIGH, "20");

        // Refused: nothing queued, nothing stored, the page stays.
        AnswerBoxes(IDCANCEL);
        Click(page, IDOK);
        Pump();
        EXPECT_EQ(frame->nBoxes, 1);
        EXPECT_TRUE(Queue().empty());
        // The typed 20 must not have reached the profile; the stored 010 is still there.
        EXPECT_EQ(GetProfileString("VELMORO", "HThreshold Val", ""), "010");
        ASSERT_EQ(FindPage<CVdropSetupDlg>(), page);

        AnswerBoxes(IDOK);
        Click(page, IDOK);
        Pump();
        // The erase comes first, then the choice of function, then its setup. In the setup text
        // the typed 20 appears as 020.00, beside the stored 57.50, 10.00 and 05.
        EXPECT_EQ(Queue(), (std::vector<int> {CMD_W96, CMD_WA8, CMD_W99}));
        EXPECT_EQ(frame->m_astrCommandText[CMD_W96], "W96=00");
        EXPECT_EQ(frame->m_astrCommandText[CMD_WA8], c.select);
        EXPECT_EQ(frame->m_astrCommandText[CMD_W99], "W99=057.50,020.00,010.00,05");
        EXPECT_EQ(frame->m_astrQueueCaption[0], LoadLangString(61511));
        EXPECT_EQ(GetProfileString("VELMORO", "HThreshold Val", ""), "020");
        EXPECT_EQ(GetProfileInt(c.serial, "EN50160MINMAXAVG", -1), 0);
        EXPECT_EQ(FindPage<CVdropSetupDlg>(), nullptr);
        ASSERT_NE(frame->m_pProgressDlg, nullptr);
        EXPECT_FALSE(parent->IsEnabled()); // the progress window holds it
        // Closing the progress window frees the parent, which the next round needs for its own
        // page.
        frame->m_pProgressDlg->Close();
        Pump();
        EXPECT_TRUE(parent->IsEnabled());
        frame->nBoxes = 0;
    }
}

TEST_F(En50160Pages, SendChangesAsksOnlyWhenSomethingChanged)
{
    StoreVdrop("057", "50");
    ASSERT_NE(OpenEn50160PageWindow(0, FALSE, parent), nullptr);
    CVdropSetupDlg* page = FindPage<CVdropSetupDlg>();
    ASSERT_NE(page, nullptr);
    // Nothing was typed, so the button just closes the page, with no question and no command.
    Click(page, IDC_VDROP_SEND_CHANGES);
    Pump();
    EXPECT_EQ(frame->nBoxes, 0);
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(FindPage<CVdropSetupDlg>(), nullptr);
    EXPECT_TRUE(parent->IsEnabled());

    ASSERT_NE(OpenEn50160PageWindow(0, FALSE, parent), nullptr);
    page = FindPage<CVdropSetupDlg>();
    Type(page, IDC_VDROP_INT_TIME, "7");
    AnswerBoxes(IDCANCEL);
    Click(page, IDC_VDROP_SEND_CHANGES);
    EXPECT_EQ(GetProfileString("VELMORO", "Int Time", ""), "05"); // compared, not written
    AnswerBoxes(IDOK);
    Click(page, IDC_VDROP_SEND_CHANGES);
    Pump();
    // Unlike the OK path, there is no CMD_WA8 here: changed limits are sent after an erase,
    // without choosing the function again.
    EXPECT_EQ(Queue(), (std::vector<int> {CMD_W96, CMD_W99}));
    EXPECT_EQ(frame->m_astrCommandText[CMD_W99], "W99=057.50,010.00,010.00,07");
    EXPECT_EQ(GetProfileString("VELMORO", "Int Time", ""), "07");
}

TEST_F(En50160Pages, MinMaxAveragePageOffersTheWiringsVariablesAndSends)
{
    Identify("TXA000123", "MMAVG;", "2", 400.0f, 7);
    // Many flags are set, for more variables than this wiring offers. A variable whose box is
    // hidden must come up unticked, whatever was stored.
    WriteProfileString("VELMORO", "MMAvg VarFlags", "FFFFFC0");
    ASSERT_NE(OpenEn50160PageWindow(1, FALSE, parent), nullptr);
    CMmavgSetupDlg* page = FindPage<CMmavgSetupDlg>();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Enabled(page, IDOK));
    std::vector<std::string> shown;
    for (int bit = 0; bit < MMAVG_VARIABLE_COUNT; ++bit) {
        wxWindow* box = FindControlWindow(page, MMAVG_FIRST_BOX + bit);
        ASSERT_NE(box, nullptr);
        if (box->IsShown())
            shown.push_back(MmavgVariableName(bit));
        else
            EXPECT_FALSE(static_cast<wxCheckBox*>(box)->GetValue()) << MmavgVariableName(bit);
    }
    EXPECT_EQ(shown, (std::vector<std::string> {"VA", "AA", "PA", "QA", "SA", "PFA", "F"}));
    page->Destroy();
    Pump();

    // Wiring 0: ten variables at most; the TRMS limit of the averaging time.
    Identify("TXA000123", "MMAVG;", "2", 400.0f, 0);
    // No flag is set, so the count of ticked boxes starts at zero.
    WriteProfileString("VELMORO", "MMAvg VarFlags", "0000000");
    ASSERT_NE(OpenEn50160PageWindow(1, FALSE, parent), nullptr);
    page = FindPage<CMmavgSetupDlg>();
    ASSERT_NE(page, nullptr);
    for (int bit = 0; bit < 11; ++bit)
        Click(page, MMAVG_FIRST_BOX + bit);
    // Eleven boxes were clicked against a limit of ten, so the last one, box 10, has to come back
    // unticked.
    EXPECT_EQ(page->CountSelectedVariables(), 10);
    EXPECT_FALSE(FindControl<wxCheckBox>(page, MMAVG_FIRST_BOX + 10)->GetValue());
    EXPECT_TRUE(Enabled(page, IDOK));
    // The averaging time is typed first because the limit depends on it: at 1 a typed 40 falls to
    // 25, at 4 it stands.
    Type(page, IDC_MMAVG_AVG_TIME, "1");
    Type(page, IDC_MMAVG_TRMS, "40");
    EXPECT_EQ(Text(page, IDC_MMAVG_TRMS), "25");
    Type(page, IDC_MMAVG_AVG_TIME, "4");
    Type(page, IDC_MMAVG_TRMS, "40");
    EXPECT_EQ(Text(page, IDC_MMAVG_TRMS), "40");
    // Memory type 1 forces the start delay to 00:00 and locks it.
    Type(page, IDC_MMAVG_DELAY_H, "5");
    Select(page, IDC_MMAVG_MEMORY_TYPE, 1);
    EXPECT_EQ(Text(page, IDC_MMAVG_DELAY_H), "00");
    EXPECT_FALSE(Enabled(page, IDC_MMAVG_DELAY_H));
    Select(page, IDC_MMAVG_MEMORY_TYPE, 0);

    // VA and F, 600 s, TRMS 01, no delay.
    for (int bit = 0; bit < MMAVG_VARIABLE_COUNT; ++bit)
        FindControl<wxCheckBox>(page, MMAVG_FIRST_BOX + bit)->SetValue(bit == 0 || bit == 25);
    Type(page, IDC_MMAVG_AVG_TIME, "600");
    Type(page, IDC_MMAVG_TRMS, "01");
    Type(page, IDC_MMAVG_DELAY_H, "00");
    Type(page, IDC_MMAVG_DELAY_MIN, "00");
    // This text becomes the first field of the WA9 command, in front of the averaging time.
    page->m_strParam = "00";
    AnswerBoxes(IDOK);
    Click(page, IDC_MMAVG_SEND);
    Pump();
    EXPECT_EQ(frame->nBoxes, 1); // the instrument records min/max/average now
    EXPECT_EQ(Queue(), (std::vector<int> {CMD_W96, CMD_WA8, CMD_WA9}));
    EXPECT_EQ(frame->m_astrCommandText[CMD_WA8], "WA8=2");
    // The averaging time is sent in hexadecimal: 600 is 258. The last field is the same flag text
    // that the profile gets.
    EXPECT_EQ(frame->m_astrCommandText[CMD_WA9], "WA9=00,258,01,0,0000,0,8000007");
    EXPECT_EQ(frame->m_astrQueueCaption[0], LoadLangString(316));
    EXPECT_EQ(GetProfileString("VELMORO", "MMAvg VarFlags", ""), "8000007");
    EXPECT_EQ(GetProfileString("VELMORO", "MMAvg AvgTime", ""), "600");
}

TEST_F(En50160Pages, MinMaxAverageValueTooLargeIsRefusedWithAMessage)
{
    Identify("W00H00001", "", "2");
    ASSERT_NE(OpenEn50160PageWindow(1, FALSE, parent), nullptr);
    CMmavgSetupDlg* page = FindPage<CMmavgSetupDlg>();
    ASSERT_NE(page, nullptr);
    Type(page, IDC_MMAVG_AVG_TIME, "5000");
    AnswerBoxes(IDOK);
    Click(page, IDOK);
    Pump();
    EXPECT_EQ(frame->nBoxes, 1);
    EXPECT_TRUE(Queue().empty());
    // The default "unset" comes back only when the key is absent, so the refused 5000 was not
    // stored.
    EXPECT_EQ(GetProfileString("VELMORO", "MMAvg AvgTime", "unset"), "unset");
    ASSERT_EQ(FindPage<CMmavgSetupDlg>(), page);
    // Without a current function: no question, no erase; WF1 on this model.
    Type(page, IDC_MMAVG_AVG_TIME, "60");
    Click(page, IDOK);
    Pump();
    // The one box counted is still the refusal from before; this send asked nothing.
    EXPECT_EQ(frame->nBoxes, 1);
    EXPECT_EQ(Queue(), (std::vector<int> {CMD_WA8, CMD_WA9}));
    EXPECT_EQ(frame->m_astrCommandText[CMD_WA8], "WF0=2");
    // 60 is 3C in hexadecimal, padded to three digits. The first field is empty because this test
    // sets no m_strParam.
    EXPECT_EQ(frame->m_astrCommandText[CMD_WA9].Left(11), "WF1=,03C,01");
}

TEST_F(En50160Pages, SwitchingPagesWritesTheTargetsDefaultsAndLeavesOnePage)
{
    Identify("TXA000123", "MMAVG;", "1,2");
    StoreVdrop("057", "50");
    // Both keys start at 1, so the zeros checked after the switch prove that it wrote them.
    WriteProfileInt("VELMORO", "Window Type", 1);
    WriteProfileInt("TXA000123", "EN50160VDROP", 1);
    ASSERT_NE(OpenEn50160PageWindow(1, FALSE, parent), nullptr);
    CMmavgSetupDlg* mmavg = FindPage<CMmavgSetupDlg>();
    ASSERT_NE(mmavg, nullptr);
    auto* selector = FindControl<wxChoice>(mmavg, IDC_MMAVG_PAGE);
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(selector->GetCount(), 2u);
    EXPECT_EQ(selector->GetSelection(), 1);
    Select(mmavg, IDC_MMAVG_PAGE, 0);
    Pump();
    EXPECT_EQ(FindPage<CMmavgSetupDlg>(), nullptr);
    CVdropSetupDlg* vdrop = FindPage<CVdropSetupDlg>();
    ASSERT_NE(vdrop, nullptr);
    EXPECT_EQ(LivePages(), 1);
    EXPECT_FALSE(parent->IsEnabled());
    // The stored 57.50 is overwritten with the target page's defaults, and the new page shows
    // those instead.
    EXPECT_EQ(GetProfileString("VELMORO", "Nominal Val", ""), "000");
    EXPECT_EQ(GetProfileString("VELMORO", "Nominal Val Dec", ""), "00");
    EXPECT_EQ(GetProfileInt("VELMORO", "Window Type", -1), 0);
    EXPECT_EQ(GetProfileInt("TXA000123", "EN50160VDROP", -1), 0);
    EXPECT_EQ(Text(vdrop, IDC_VDROP_NOMINAL), "000");
    EXPECT_EQ(Text(vdrop, IDC_VDROP_HIGH_DEC), "00");
    EXPECT_TRUE(FindControl<wxRadioButton>(vdrop, IDC_VDROP_WINDOW_0)->GetValue());

    // Back and forth a few times: still one page, the parent still held.
    for (int i = 0; i < 3; ++i) {
        // The page selector has a different id on each page. Even rounds leave the voltage page
        // with entry 1 and odd rounds return to it with entry 0, so three rounds end on the
        // min/max/average page.
        Select(FindPage<CEn50160PageDlg>(), i % 2 ? IDC_MMAVG_PAGE : IDC_VDROP_PAGE, i % 2 ? 0 : 1);
        Pump();
        EXPECT_EQ(LivePages(), 1);
    }
    EXPECT_FALSE(parent->IsEnabled());
    EXPECT_EQ(GetProfileString("VELMORO", "MMAvg VarFlags", ""), "0000000");
}

TEST_F(En50160Pages, ViewOnlyPageOverTheFileListOnlyCloses)
{
    StoreVdrop("057", "50");
    // The file list takes the place of the main window: it is the page's parent and is the window
    // held while the page is open.
    auto* fileList = new wxDialog(parent, wxID_ANY, "memory files");
    fileList->Show();
    ASSERT_NE(OpenEn50160PageWindow(0, TRUE, fileList), nullptr);
    CVdropSetupDlg* page = FindPage<CVdropSetupDlg>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetParent(), fileList);
    EXPECT_FALSE(fileList->IsEnabled());
    EXPECT_EQ(page->GetTitle(), LoadLangStringW(61492));
    // The send button serves as the close button here, under another label, and OK is hidden.
    EXPECT_EQ(FindControl<wxButton>(page, IDC_VDROP_SEND_CHANGES)->GetLabel(), LoadLangStringW(61491));
    EXPECT_FALSE(FindControlWindow(page, IDOK)->IsShown());
    for (int id : {IDC_VDROP_NOMINAL, IDC_VDROP_NOMINAL_VOLTS, IDC_VDROP_PAGE, IDC_EN50160_STANDARD})
        EXPECT_FALSE(Enabled(page, id)) << id;
    // Locked fields are still filled: 57.50 % of 400 V.
    EXPECT_EQ(Text(page, IDC_VDROP_NOMINAL_VOLTS), "230.000");
    Click(page, IDC_VDROP_SEND_CHANGES);
    Pump();
    EXPECT_EQ(frame->nBoxes, 0);
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(FindPage<CVdropSetupDlg>(), nullptr);
    EXPECT_TRUE(fileList->IsEnabled());
    fileList->Destroy();
}
