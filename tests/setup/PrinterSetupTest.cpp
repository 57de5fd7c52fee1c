// The instrument printer's setup: the command texts and the load profile's
// exchange without windows, then the dialogs on real windows, checked
// through the queued job and the settings file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <typeinfo>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "instrument/Identity.h"
#include "instrument/ValueFormat.h"
#include "instrument/Variables.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "setup/printer/PrinterSetup.h"
#include "setup/printer/ui/GraphicSetupDlg.h"
#include "setup/printer/ui/NumericSetupDlg.h"
#include "setup/printer/ui/PrinterSetupDlg.h"
#include "setup/printer/ui/ProfileSetupDlg.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/ReportedValues.h"
#include "support/AssembledFrameState.h"
#include "support/TestEnv.h"
#include "support/Toolkit.h"
#include "variables/ComboCodeList.h"

namespace {

// The tests store values with WriteInstrument*: what the connected
// instrument's read (or the user's write to it) stored.
void Identify(const char* serial, const char* release)
{
    // The model name is derived from the serial, so a test picks its instrument by serial alone:
    // "TXA000123" is the KDX 8400 here and "WXXH00001" a KDX 9300. The caption tables are selected
    // last, once serial, model and release are all in place.
    g_pInstrument->m_strSerialNumber = serial;
    g_pInstrument->m_strModel = ModelNameFromIdCode(serial);
    g_pInstrument->m_strRelease = release;
    g_pInstrument->m_bConnected = 1;
    g_pInstrument->SelectCaptionTables();
}

// ---- without windows ----

class PrinterTexts : public ::testing::Test {
protected:
    // The frame state is built before the test body runs, so Identify and the settings calls in
    // the tests come after it.
    void SetUp() override { frame = std::make_unique<AssembledFrameState>(); }
    void TearDown() override { frame.reset(); }
    std::unique_ptr<AssembledFrameState> frame;
};

TEST_F(PrinterTexts, PrintModeAndWindowAndNumericList)
{
    // The mode is padded to two digits while the status keeps its natural width: mode 3 with
    // status 12 gives "03,12", with status 0 "03,0".
    EXPECT_EQ(PrintModeParameter(3, 0), "03,0");
    EXPECT_EQ(PrintModeParameter(3, 12), "03,12");
    EXPECT_EQ(PrintModeParameter(1, 1), "01,1");

    PrintWindow w;
    // PadFields has three irregular widths to bring to two characters: the short month "3" becomes
    // "03", the empty minute "00" and the overlong second "000" is cut to "00". WindowParameter
    // then joins the start's six fields and the stop's six fields, year first, without separators.
    w.m_strYearStart = "05", w.m_strMonthStart = "3", w.m_strDayStart = "01", w.m_strHourStart = "08";
    w.m_strMinuteStart = "", w.m_strSecondStart = "00";
    w.m_strYearStop = "05", w.m_strMonthStop = "03", w.m_strDayStop = "02", w.m_strHourStop = "18";
    w.m_strMinuteStop = "30", w.m_strSecondStop = "000";
    w.PadFields();
    EXPECT_EQ(w.WindowParameter(), "050301080000050302183000");
    EXPECT_TRUE(w.IsStartBeforeStop());
    w.m_strDayStop = "01", w.m_strHourStop = "08", w.m_strMinuteStop = "00";
    EXPECT_FALSE(w.IsStartBeforeStop()); // equal is not before

    // The year is reduced to its last two digits and the other parts are zero-padded, so
    // 2009-07-04 05:06:07 reads "090704050607".
    w.SetStart(CTime(2009, 7, 4, 5, 6, 7));
    EXPECT_EQ(w.m_strYearStart + w.m_strMonthStart + w.m_strDayStart + w.m_strHourStart + w.m_strMinuteStart
            + w.m_strSecondStart, "090704050607");

    Identify("TXA000123", "2.15");
    // A code of -1 still takes a field, "0FF". After the variables come the time at exactly four
    // digits ("15" is padded to "0015", "12345" is cut to "1234") and a flag that is 1 when a time
    // window belongs to the job.
    const std::vector<int> none(6, -1);
    EXPECT_EQ(NumericVariableList(none, "15", 0, 1), "0FF,0FF,0FF,0FF,0FF,0FF,0015,0");
    EXPECT_EQ(NumericVariableList({-1}, "12345", 1, 1), "0FF,1234,1");
}

TEST_F(PrinterTexts, LineWidthOfSixVariables)
{
    // Six columns of width 6 make 36, and one more character per variable gives 42. Putting code
    // 27 in place of code 5 adds two, so 44. NumericLineWidthIsChecked shows the dialog accepting
    // the first total and refusing the second.
    EXPECT_EQ(PrintLineWidth({0, 1, 2, 3, 4, 5}, 1), 42);
    EXPECT_EQ(PrintLineWidth({0, 1, 2, 3, 4, 27}, 1), 44);
    struct Case { int code, v1, v2; };
    // The second argument is the dialog variant. Codes 222 and 237 have a width in variant 1 but 0
    // in variant 2, so a width looked up for one variant must not be used for the other. The none
    // code -1 is 0 wide in both.
    for (const Case& c : std::vector<Case> {{26, 6, 6}, {31, 6, 6}, {54, 6, 6}, {222, 6, 0}, {237, 6, 0},
             {56, 8, 8}, {100, 7, 7}, {105, 7, 7}, {106, 0, 0}, {-1, 0, 0}, {36, 0, 0}}) {
        EXPECT_EQ(GetPrintWidth(c.code, 1), c.v1) << c.code;
        EXPECT_EQ(GetPrintWidth(c.code, 2), c.v2) << c.code;
    }
}

TEST_F(PrinterTexts, HarmonicSelectorsKeepTheFieldCount)
{
    // A harmonic family with the packed code form: the stored component's field.
    Identify("WXXH00001", "2.00");
    // Guards the rest of the test: with another model behind this serial the expectations below
    // would fail for an unrelated reason.
    ASSERT_TRUE(g_pInstrument->IsKdx9300());
    WriteInstrumentInt("PrintHarm_Numeric_Var2_Var1", "Variable", 103);
    // Code 100 is a selector, not a variable. The field comes from the section named after the
    // slot and the variant, here slot 2 of variant 1, where 103 is stored. Slot 1 has nothing
    // stored and falls back to 101.
    EXPECT_EQ(NumericVariableField(100, 2, 1), "103,");
    EXPECT_EQ(NumericVariableField(100, 1, 1), "101,"); // default 101
    // A code without a field on this model goes out as "0FF,".
    WriteInstrumentInt("PrintHarm_Numeric_Var3_Var1", "Variable", 132);
    EXPECT_EQ(NumericVariableField(100, 3, 1), "0FF,");
    // Outside the harmonic families a selector has no field either.
    Identify("PAA000001", "2.00");
    ASSERT_FALSE(IsHarmonicPrintFamily(*g_pInstrument));
    // The selector keeps its place as "0FF", so the fields behind it do not shift: {100, -1} gives
    // two variable fields, then the time and the flag.
    EXPECT_EQ(NumericVariableList({100, -1}, "15", 0, 1), "0FF,0FF,0015,0");

    // KDX 8400: the stored code itself, or the selector 106 as it is.
    Identify("TXA000123", "2.15");
    // The second variant reads its own sections, here slot 1 of variant 2. What was stored for
    // variant 1 above has no effect on it.
    WriteInstrumentInt("PrintHarm_Numeric_Var1_Var2", "Variable", 104);
    EXPECT_EQ(NumericVariableField(101, 1, 2), "104,");
    EXPECT_EQ(NumericVariableField(106, 1, 2), "106,");
    EXPECT_EQ(NumericVariableField(-1, 1, 2), "0FF,");
}

TEST_F(PrinterTexts, NumericJobOfBothVariants)
{
    Identify("TXA000123", "2.15");
    PrintWindow w;
    w.m_strTime = "1";
    // Variant 2 has five variables and puts two mode steps in front of its list, WE0=00 and then
    // WE0=01. The time "1" goes out as "0001".
    auto steps = NumericJob(std::vector<int>(5, -1), w, 2);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].command, CMD_WE0);
    EXPECT_EQ(steps[0].text, "WE0=00");
    EXPECT_EQ(steps[1].text, "WE0=01");
    EXPECT_EQ(steps[2].text, "WE1=0FF,0FF,0FF,0FF,0FF,0001,0");
    // With m_nContinous at 1 the job gains a WE3 step with the window. The fields were not set, so
    // both ends are the default 96-01-01 00:00:00. The job builder takes equal ends as they are;
    // the dialogs compare start and stop before they send.
    w.m_nContinous = 1;
    steps = NumericJob(std::vector<int>(6, -1), w, 1);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].command, CMD_WE3);
    EXPECT_EQ(steps[1].text, "WE3=960101000000960101000000");

    // The same command is queued twice with different texts, so the text has to be kept per queue
    // position and not per command. Code, text and caption sit at the same index of three arrays,
    // and a code of 0 ends the queue.
    ASSERT_TRUE(QueuePrinterJob(*frame, {{CMD_WE0, "WE0=00"}, {CMD_WE0, "WE0=01"}}));
    EXPECT_EQ(g_anCommandQueue[0], CMD_WE0);
    EXPECT_EQ(g_anCommandQueue[1], CMD_WE0);
    EXPECT_EQ(g_anCommandQueue[2], 0);
    EXPECT_EQ(frame->m_astrQueueText[0], "WE0=00");
    EXPECT_EQ(frame->m_astrQueueText[1], "WE0=01");
    EXPECT_EQ(frame->m_astrQueueCaption[1], frame->m_astrCommandDescr[CMD_WE0]);
}

TEST_F(PrinterTexts, LoadProfileFullScaleAndExchange)
{
    Identify("PAA000001", "2.00");
    // 100 x 400 x 1.73 = 69200, shown as "+69.2 kW". The factor is the rounded 1.73, and a more
    // exact root of three would give 69.3.
    g_pInstrument->m_fFsa3 = 100;
    g_pInstrument->m_fFsv3 = 400;
    CString text = ProfileFullScaleText(*g_pInstrument);
    EXPECT_EQ(text, "+69.2 kW");
    // The text is turned back into base units, so the "k" counts as 1000. PrefixItemCount then
    // offers two prefixes, none and "k".
    const double fs = FullScaleTextValue(text);
    EXPECT_DOUBLE_EQ(fs, 69200);
    EXPECT_EQ(PrefixItemCount(text, fs), 2);
    // VT above 1: the voltage full scale is 150 x VT; CT 1 changes nothing.
    WriteInstrumentString("PROGR INSTR", "VT Ratio", "0020");
    g_pInstrument->m_fFsa3 = 5;
    EXPECT_EQ(ProfileFullScaleText(*g_pInstrument), "+25.95 kW"); // 5 x 3000 x 1.73
    // A CT ratio of 2 doubles the result: 5 x 2 x 3000 x 1.73 = 51900. The 400 set in m_fFsv3 no
    // longer enters once the VT ratio is above 1.
    WriteInstrumentString("PROGR INSTR", "CT Ratio", "0002");
    EXPECT_EQ(ProfileFullScaleText(*g_pInstrument), "+51.9 kW");

    // Harmonic families use the power full scale; 150 % of 900 kW needs "M".
    Identify("WXXH00001", "2.00");
    g_pInstrument->m_fFsw3 = 900000;
    text = ProfileFullScaleText(*g_pInstrument);
    EXPECT_EQ(text, "+900 kW");
    EXPECT_EQ(PrefixItemCount(text, FullScaleTextValue(text)), 3);
    // The prefix list has to reach 150 % of full scale: 500 W gives 750 W and needs no prefix, 750
    // W gives 1125 W and needs "k" as well.
    EXPECT_EQ(PrefixItemCount("+500  W", 500), 1);
    EXPECT_EQ(PrefixItemCount("+750  W", 750), 2);

    CString value, unit, dec;
    int item = -1;
    // 150 % of 69200 is 103800, which prefix item 1 ("k") shows as "103.8". The item is returned
    // with the text because the number means nothing without it.
    ASSERT_TRUE(PercentToValue("150", "00", 69200, 1, value, item));
    EXPECT_EQ(value, "103.8");
    EXPECT_EQ(item, 1);
    // The way back gives three digits before the point and two after it, as separate texts: 103.8
    // k of 69.2 k is "150" and "00", and 6.92 k is "010" and "00".
    ASSERT_TRUE(ValueToPercent("103.8", 1, 69200, unit, dec));
    EXPECT_EQ(unit + "/" + dec, "150/00");
    ASSERT_TRUE(ValueToPercent("6.92", 1, 69200, unit, dec));
    EXPECT_EQ(unit + "/" + dec, "010/00");
    // No full scale yet: nothing converted, nothing divided.
    value = "x";
    // A full scale of 0 makes both directions return false. PercentToValue then leaves its output
    // as it was, so a caller can keep what is on screen.
    EXPECT_FALSE(PercentToValue("100", "00", 0, 1, value, item));
    EXPECT_EQ(value, "x");
    EXPECT_FALSE(ValueToPercent("5", 0, 0, unit, dec));
    value = "2.345";
    EXPECT_TRUE(CutToOneDecimal(value));
    EXPECT_EQ(value, "2.3");

    ProfileSetup setup;
    // The fields are the lower limit, the upper limit and the sampling time. Both limits are per
    // cent with three and two digits, and the time is padded to three: the default 10 becomes
    // "010", "15" becomes "015".
    EXPECT_EQ(setup.Parameter(), "000.00,100.00,010");
    setup.m_strSamplingTime = "15";
    EXPECT_EQ(setup.Parameter(), "000.00,100.00,015");
}

// ---- on real windows ----

bool g_printerToolkitStarted = false;

// Drives the dialogs through real wx events. The toolkit is started once for the suite, while
// frame state, parent window and command queue are fresh for each test. A test may end with
// dialogs or a progress window still open, since TearDown closes them.
class PrinterDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_printerToolkitStarted = korvane::test::StartToolkit();
    }

    void SetUp() override
    {
        // An existing wxTheApp means that the toolkit is already up, so the tests go on even when
        // StartToolkit returned false for this suite.
        if (!g_printerToolkitStarted && wxTheApp)
            g_printerToolkitStarted = true;
        // FAIL leaves SetUp before frame and parent exist. Google Test still calls TearDown after
        // that, which is why it tests the same flag first.
        if (!g_printerToolkitStarted)
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        ASSERT_TRUE(korvane::test::LoadEnglishPack());
        frame = std::make_unique<AssembledFrameState>();
        parent = new wxFrame(nullptr, wxID_ANY, "printer");
        parent->Show();
        Identify("PAA000001", "2.00");
        // OpenPrinterSetupDialog returns null unless the instrument reports the printer option.
        g_pInstrument->m_strOptions = "PRN";
        // The command queue is the link's, not the frame's: an earlier test's job stays in it.
        ClearQueue();
    }
    void TearDown() override
    {
        if (!g_printerToolkitStarted)
            return;
        // The progress window goes first, because the windows behind it stay disabled until it
        // closes.
        if (frame && frame->m_pProgressDlg)
            CloseProgress();
        // Walks a copy of the window list, as destroying a window can change wxTopLevelWindows
        // during the loop. The parent is left for the step after, and windows already on their way
        // out are not destroyed twice.
        for (wxWindow* w : std::vector<wxWindow*>(wxTopLevelWindows.begin(), wxTopLevelWindows.end()))
            if (w != parent && !w->IsBeingDeleted())
                w->Destroy();
        parent->Destroy();
        // Destroy on a top-level window only schedules the deletion, and the idle pass carries it
        // out. It has to run before frame.reset(), while the state behind the dialogs still
        // exists.
        wxTheApp->ProcessIdle();
        frame.reset();
        SetLanguagePack(nullptr);
    }

    // Finds an open dialog of exactly type T. The cast alone would accept a derived class too, and
    // the KDX 8400 tests must tell CNumericSetupDlg from CNumericSetupDlg2. A closed dialog can
    // stay in the list until the next idle pass, hence the deletion check.
    template <typename T>
    static T* Find()
    {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<T*>(w); dlg && typeid(*w) == typeid(T) && !w->IsBeingDeleted())
                return dlg;
        return nullptr;
    }
    // The printer windows update on idle after a click.
    static void Click(wxWindow* dlg, int id)
    {
        korvane::test::Click(dlg, id);
        wxTheApp->ProcessIdle();
    }
    // Selects the item of a variable combo that stands for the code.
    static void SelectCode(wxWindow* dlg, int id, int code)
    {
        // GetComboVariableCode takes nothing but the item index, so the mapping does not depend on
        // which combo is asked. A failed assertion leaves this helper but not the calling test,
        // which goes on with the old selection.
        auto* choice = FindControl<wxChoice>(dlg, id);
        ASSERT_NE(choice, nullptr) << id;
        for (unsigned i = 0; i < choice->GetCount(); ++i)
            if (GetComboVariableCode(static_cast<int>(i)) == code) {
                Select(dlg, id, static_cast<int>(i));
                return;
            }
        FAIL() << "no item for code " << code;
    }
    // SetSelection sends no event in wxWidgets, so the choice event is built and delivered by
    // hand. Without it the dialog's handler would not run and its members would keep the old item.
    static void Select(wxWindow* dlg, int id, int index)
    {
        auto* choice = FindControl<wxChoice>(dlg, id);
        ASSERT_NE(choice, nullptr) << id;
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetEventObject(choice);
        event.SetInt(index);
        choice->ProcessWindowEvent(event);
    }
    // Types into an edit as the user does: the text changes and its event fires.
    static void Type(wxWindow* dlg, int id, const char* text)
    {
        auto* edit = FindControl<wxTextCtrl>(dlg, id);
        ASSERT_NE(edit, nullptr) << id;
        // SetValue sends the text event itself, where ChangeValue would stay silent. The dialog's
        // change handler has therefore finished when Type returns, and a test can read the
        // corrected field at once.
        edit->SetValue(text);
    }
    static std::string Text(wxWindow* dlg, int id)
    {
        // Reads an edit's content or any other control's label. An absent control gives
        // "<missing>", so a comparison fails with a readable text and no null pointer is followed.
        wxWindow* w = FindControlWindow(dlg, id);
        if (auto* edit = dynamic_cast<wxTextCtrl*>(w))
            return edit->GetValue().utf8_string();
        return w ? w->GetLabel().utf8_string() : "<missing>";
    }
    static void SetRadio(wxWindow* dlg, int id)
    {
        auto* radio = FindControl<wxRadioButton>(dlg, id);
        ASSERT_NE(radio, nullptr);
        // As with the choices, setting the radio button from code sends no event, so the click is
        // delivered by hand.
        radio->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, id);
        event.SetEventObject(radio);
        radio->ProcessWindowEvent(event);
    }
    // Runs the action and answers the message box it opens; its text.
    static wxString AnswerBox(const std::function<void()>& action)
    {
        wxString text;
        bool answered = false;
        std::function<void()> answer;
        // A modal box keeps action() from returning, so the answer has to be queued before the
        // action starts. It runs inside the event loop and queues itself again until a modal
        // CMessageDlg is on screen. Then it takes the text, before the box closes, and ends it
        // with OK.
        answer = [&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* box = dynamic_cast<CMessageDlg*>(w); box && box->IsShown() && box->IsModal()) {
                    text = box->GetControlText(IDC_MESSAGE_TEXT);
                    answered = true;
                    box->EndModal(IDOK);
                    return;
                }
            wxTheApp->CallAfter(answer);
        };
        wxTheApp->CallAfter(answer);
        action();
        // Fails when the action came back without having opened a box.
        EXPECT_TRUE(answered);
        return text;
    }
    std::vector<std::pair<int, std::string>> Queue() const
    {
        std::vector<std::pair<int, std::string>> steps;
        // The queue ends at the first 0 or at its full size. A step's own text wins; without one
        // the command's standing text from m_astrCommandText counts.
        for (int i = 0; i < COMMAND_QUEUE_SIZE && g_anCommandQueue[i]; ++i) {
            const CString& own = frame->m_astrQueueText[i];
            steps.emplace_back(g_anCommandQueue[i], (own.IsEmpty() ? frame->m_astrCommandText[g_anCommandQueue[i]] : own).str());
        }
        return steps;
    }
    static std::string ReadBack(const std::string& section, const std::string& key)
    {
        const std::string script = "import configparser,sys\n"
                                   "c=configparser.RawConfigParser(strict=False)\n"
                                   "c.optionxform=str\n"
                                   "c.read(sys.argv[1])\n"
                                   "print(c.get(sys.argv[2],sys.argv[3],fallback='<none>'),end='')\n";
        std::string out;
        int rc = korvane::test::RunProgram(
            {"/usr/bin/python3", "-c", script, korvane::test::ProfilePath(), section, key}, &out);
        EXPECT_EQ(rc, 0) << out;
        return out;
    }
    void CloseProgress()
    {
        // The pointer is cleared before the idle pass, which lets the closing take effect: the
        // window that waited for the job is enabled again when this returns.
        if (frame->m_pProgressDlg)
            frame->m_pProgressDlg->Close();
        frame->m_pProgressDlg = nullptr;
        wxTheApp->ProcessIdle();
    }
    void ClearQueue()
    {
        for (int& entry : g_anCommandQueue)
            entry = 0;
    }
    CPrinterSetupDlg* OpenPrinter()
    {
        CPrinterSetupDlg* dlg = OpenPrinterSetupDialog(parent);
        // A function with a return value cannot use ASSERT_NE, so null is reported here and the
        // caller has to stop on it.
        EXPECT_NE(dlg, nullptr);
        return dlg;
    }

    std::unique_ptr<AssembledFrameState> frame;
    wxFrame* parent = nullptr;
};

TEST_F(PrinterDlgTest, PrinterDialogSendsModeAndStatus)
{
    g_pInstrument->m_strOptions = "";
    EXPECT_EQ(OpenPrinterSetupDialog(parent), nullptr); // no printer, no dialog
    g_pInstrument->m_strOptions = "PRN";

    // Status 12 has two digits and 0 one, so both rounds together show that the status is sent and
    // stored without padding.
    for (int status : {0, 12}) {
        ClearQueue();
        CPrinterSetupDlg* dlg = OpenPrinter();
        ASSERT_NE(dlg, nullptr);
        EXPECT_FALSE(parent->IsEnabled());
        // Combo 1039 is the print mode and 1043 the status. Clicking id 1 is OK and id 2 is
        // Cancel, in this dialog and in the ones it opens.
        Select(dlg, 1039, 3);
        Select(dlg, 1043, status);
        Click(dlg, 1);
        const std::string expected = "WE0=03," + std::to_string(status);
        EXPECT_EQ(Queue(), (std::vector<std::pair<int, std::string>> {{CMD_WE0, expected}}));
        EXPECT_EQ(frame->m_astrQueueCaption[0], frame->m_astrCommandDescr[CMD_WE0]);
        EXPECT_EQ(ReadBack("Printer Setup", "PrintMode"), "3");
        EXPECT_EQ(ReadBack("Printer Setup", "ProfileStatus"), std::to_string(status));
        ASSERT_NE(frame->m_pProgressDlg, nullptr);
        EXPECT_EQ(frame->m_pProgressDlg->m_strLine2, LoadLangString(60119));
        EXPECT_FALSE(parent->IsEnabled()); // until the job's progress closes
        CloseProgress();
        EXPECT_TRUE(parent->IsEnabled());
    }
}

TEST_F(PrinterDlgTest, Kdx8400OkTestsTheSelectedMode)
{
    Identify("TXA000123", "2.15");
    // The status combo is off on this model, so the 4 in "WE0=00,4" can come from nowhere but the
    // stored setting, while mode 0 comes from the combo.
    WriteInstrumentInt("Printer Setup", "PrintMode", 1);
    WriteInstrumentInt("Printer Setup", "ProfileStatus", 4);
    CPrinterSetupDlg* dlg = OpenPrinter();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(FindControlWindow(dlg, 1043)->IsEnabled());
    EXPECT_FALSE(FindControlWindow(dlg, 1042)->IsEnabled());
    Select(dlg, 1039, 0);
    Click(dlg, 1);
    EXPECT_EQ(Queue(), (std::vector<std::pair<int, std::string>> {{CMD_WE0, "WE0=00,4"}}));
    EXPECT_EQ(ReadBack("Printer Setup", "PrintMode"), "0");
    CloseProgress();

    // Another mode is the variant dialogs' business: OK just closes.
    ClearQueue();
    dlg = OpenPrinter();
    Select(dlg, 1039, 2);
    Click(dlg, 1);
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(frame->m_pProgressDlg, nullptr);
    // The chosen mode 2 is not stored either, so the key keeps the 0 from the first round.
    EXPECT_EQ(ReadBack("Printer Setup", "PrintMode"), "0");
    EXPECT_TRUE(parent->IsEnabled());
}

TEST_F(PrinterDlgTest, NumericOkSendsTheListAndTheWindow)
{
    CPrinterSetupDlg* printer = OpenPrinter();
    ASSERT_NE(printer, nullptr);
    // Button 1040 opens the numeric dialog over the printer dialog, which is then disabled just as
    // the printer dialog disables the main window.
    Click(printer, 1040);
    auto* dlg = Find<CNumericSetupDlg>();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(printer->IsEnabled());
    // Continuous: the window's fields are off.
    EXPECT_FALSE(FindControlWindow(dlg, 1157)->IsEnabled());
    EXPECT_FALSE(FindControlWindow(dlg, 1386)->IsEnabled());
    for (int id = 1001; id <= 1006; ++id)
        SelectCode(dlg, id, -1); // none
    Click(dlg, 1);
    // Continuous printing sends the list alone, with flag 0 and no WE3 step.
    EXPECT_EQ(Queue(), (std::vector<std::pair<int, std::string>> {{CMD_WE1, "WE1=0FF,0FF,0FF,0FF,0FF,0FF,0015,0"}}));
    EXPECT_EQ(ReadBack("Numeric Setup", "VarTrace1"), "-1");
    EXPECT_EQ(ReadBack("Numeric Setup", "Time"), "15");
    EXPECT_FALSE(printer->IsEnabled());
    CloseProgress();
    EXPECT_TRUE(printer->IsEnabled());

    // A window.
    ClearQueue();
    Click(printer, 1040);
    dlg = Find<CNumericSetupDlg>();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(GetComboVariableCode(FindControl<wxChoice>(dlg, 1003)->GetSelection()), -1); // as stored
    SetRadio(dlg, 1033);
    EXPECT_TRUE(FindControlWindow(dlg, 1157)->IsEnabled());
    // Ids in the order year, month, day, then hour, minute, second: 1165, 1164, 1163 and 1157 to
    // 1159 for the start, 1168, 1167, 1166 and 1160 to 1162 for the stop.
    const std::vector<std::pair<int, const char*>> fields = {{1165, "05"}, {1164, "03"}, {1163, "01"},
        {1157, "08"}, {1158, "00"}, {1159, "00"}, {1168, "05"}, {1167, "03"}, {1166, "02"}, {1160, "18"},
        {1161, "30"}, {1162, "00"}};
    for (auto [id, text] : fields)
        Type(dlg, id, text);
    Type(dlg, 1160, "25"); // not an hour: emptied while typed
    EXPECT_EQ(Text(dlg, 1160), "");
    Type(dlg, 1160, "18");
    Click(dlg, 1);
    const auto queue = Queue();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].second, "WE1=0FF,0FF,0FF,0FF,0FF,0FF,0015,1");
    EXPECT_EQ(queue[1], (std::pair<int, std::string> {CMD_WE3, "WE3=050301080000050302183000"}));
    EXPECT_EQ(frame->m_astrQueueCaption[1], frame->m_astrCommandDescr[CMD_WE3]);
    // Despite its name, the key holds 1 when a time window is set and 0 when printing is
    // continuous.
    EXPECT_EQ(ReadBack("Numeric Setup", "Continous"), "1");
    EXPECT_EQ(ReadBack("Numeric Setup", "HourStop"), "18");
    CloseProgress();

    // Start equal to stop: refused, dialog open, nothing stored.
    ClearQueue();
    Click(printer, 1040);
    dlg = Find<CNumericSetupDlg>();
    ASSERT_NE(dlg, nullptr);
    // The dialog reopens with the window stored above, so changing these three fields is enough to
    // make the stop equal to the start, 05-03-01 08:00:00.
    Type(dlg, 1166, "01");
    Type(dlg, 1160, "08");
    Type(dlg, 1161, "00");
    const wxString text = AnswerBox([&] { Click(dlg, 1); });
    EXPECT_TRUE(text.Contains(LoadLangStringW(60664))) << text;
    EXPECT_EQ(Find<CNumericSetupDlg>(), dlg);
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(ReadBack("Numeric Setup", "DayStop"), "02");
    // Cancel gives the printer dialog back.
    Click(dlg, 2);
    EXPECT_TRUE(printer->IsEnabled());
    EXPECT_EQ(Find<CNumericSetupDlg>(), nullptr);
}

TEST_F(PrinterDlgTest, NumericLineWidthIsChecked)
{
    CPrinterSetupDlg* printer = OpenPrinter();
    Click(printer, 1040);
    auto* dlg = Find<CNumericSetupDlg>();
    ASSERT_NE(dlg, nullptr);
    // Items by the width of their code.
    auto* combo = FindControl<wxChoice>(dlg, 1001);
    ASSERT_NE(combo, nullptr);
    std::vector<int> six, eight;
    for (unsigned i = 0; i < combo->GetCount(); ++i) {
        const int code = GetComboVariableCode(static_cast<int>(i));
        if (GetPrintWidth(code, 1) == 6)
            six.push_back(static_cast<int>(i));
        if (GetPrintWidth(code, 1) == 8)
            eight.push_back(static_cast<int>(i));
    }
    ASSERT_FALSE(six.empty());
    ASSERT_FALSE(eight.empty());
    // Each selection runs the width check by itself. The finished line is 6 x (6 + 1) = 42, the
    // widest one this test sees accepted.
    for (int id = 1001; id <= 1006; ++id)
        Select(dlg, id, six[0]);
    EXPECT_EQ(combo->GetSelection(), six[0]); // 42 is accepted
    // A width of 8 in the sixth combo makes 5 x 7 + 9 = 44. The dialog reports it and puts that
    // combo back to item 0, leaving the other five alone.
    const wxString text = AnswerBox([&] { Select(dlg, 1006, eight[0]); });
    EXPECT_TRUE(text.Contains(LoadLangStringW(60121))) << text;
    EXPECT_EQ(FindControl<wxChoice>(dlg, 1006)->GetSelection(), 0);
    EXPECT_EQ(FindControl<wxChoice>(dlg, 1005)->GetSelection(), six[0]);
}

TEST_F(PrinterDlgTest, Kdx8400NumericSwitchesTheModeFirst)
{
    Identify("TXA000123", "2.15");
    CPrinterSetupDlg* printer = OpenPrinter();
    Click(printer, 1040);
    EXPECT_EQ(Find<CNumericSetupDlg>(), nullptr);
    auto* dlg = Find<CNumericSetupDlg2>();
    ASSERT_NE(dlg, nullptr);
    // The second variant has five variable combos, 1001 to 1005.
    EXPECT_EQ(FindControlWindow(dlg, 1006), nullptr);
    auto* combo = FindControl<wxChoice>(dlg, 1001);
    ASSERT_NE(combo, nullptr);
    int index = -1;
    for (unsigned i = 0; i < combo->GetCount() && index < 0; ++i)
        if (GetComboVariableCode(static_cast<int>(i)) == 0)
            index = static_cast<int>(i);
    ASSERT_GE(index, 0);
    Select(dlg, 1001, index);
    for (int id = 1002; id <= 1005; ++id)
        SelectCode(dlg, id, -1);
    Type(dlg, 1034, "1");
    SetRadio(dlg, 1033);
    // Changing the stop year alone is enough to put the stop after the start, as both ends begin
    // at the default 96-01-01 00:00:00.
    Type(dlg, 1168, "97");
    Click(dlg, 1);
    const auto queue = Queue();
    ASSERT_EQ(queue.size(), 4u);
    EXPECT_EQ(queue[0], (std::pair<int, std::string> {CMD_WE0, "WE0=00"}));
    EXPECT_EQ(queue[1], (std::pair<int, std::string> {CMD_WE0, "WE0=01"}));
    // The expected field is worked out from the variable's protocol id, padded to three
    // characters, because combos and settings use the variable code while the command carries the
    // id.
    CString id = VariableCodeToProtocolId(0);
    PadLeftWithZeros(id, 3);
    EXPECT_EQ(queue[2], (std::pair<int, std::string> {CMD_WE1, "WE1=" + id.str() + ",0FF,0FF,0FF,0FF,0001,1"}));
    EXPECT_EQ(queue[3], (std::pair<int, std::string> {CMD_WE3, "WE3=960101000000970101000000"}));
    EXPECT_EQ(ReadBack("Numeric Setup", "VarTrace1"), "0");
}

TEST_F(PrinterDlgTest, LoadProfileDefaultsAndTheValueExchange)
{
    g_pInstrument->m_fFsa3 = 100;
    g_pInstrument->m_fFsv3 = 400;
    CPrinterSetupDlg* printer = OpenPrinter();
    Click(printer, 1042);
    auto* dlg = Find<CProfileSetupDlg>();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Text(dlg, 151), "+69.2 kW");
    auto* maxPrefix = FindControl<wxChoice>(dlg, 1050);
    ASSERT_NE(maxPrefix, nullptr);
    ASSERT_EQ(maxPrefix->GetCount(), 2u);
    EXPECT_EQ(maxPrefix->GetString(1), "k");
    // The default upper limit of 100 % is the full scale itself, 69.2 with prefix "k", and the
    // default lower limit of 0 % reads "0.0".
    EXPECT_EQ(Text(dlg, 1040), "69.2");
    EXPECT_EQ(maxPrefix->GetSelection(), 1);
    EXPECT_EQ(Text(dlg, 1039), "0.0");

    // 200 k lies above the limit of 150 %, so the field is set back to 69.2 x 1.5 = 103.8 while
    // the handler runs, and the per-cent fields follow with 150 and 00.
    Type(dlg, 1040, "200");
    EXPECT_EQ(Text(dlg, 1040), "103.8");
    EXPECT_EQ(maxPrefix->GetSelection(), 1);
    EXPECT_EQ(Text(dlg, 1037), "150");
    EXPECT_EQ(Text(dlg, 1038), "00");
    // The entry is cut to one decimal before it is converted: 2.3 / 69.2 is 3.32 %, shown as "003"
    // and "32". Those decimals stay when 1037 is changed below.
    Type(dlg, 1040, "2.345");
    EXPECT_EQ(Text(dlg, 1040), "2.3");
    EXPECT_EQ(Text(dlg, 1037), "003");
    EXPECT_EQ(Text(dlg, 1038), "32");
    // The per-cent side drives the value side.
    Type(dlg, 1037, "050");
    EXPECT_EQ(Text(dlg, 1040), "34.8"); // 50.32 % of 69.2 k
    Click(dlg, 2);
    EXPECT_TRUE(printer->IsEnabled());
    // Cancel stores nothing, not even the limits already converted in the fields.
    EXPECT_EQ(ReadBack("Profile Setup", "MaxFSUnit"), "<none>");

    // Defaults, OK: one step, all five keys.
    Click(printer, 1042);
    dlg = Find<CProfileSetupDlg>();
    ASSERT_NE(dlg, nullptr);
    Click(dlg, 1);
    EXPECT_EQ(Queue(), (std::vector<std::pair<int, std::string>> {{CMD_WE4, "WE4=000.00,100.00,010"}}));
    EXPECT_EQ(ReadBack("Profile Setup", "MinFSUnit"), "000");
    EXPECT_EQ(ReadBack("Profile Setup", "MinFSDec"), "00");
    EXPECT_EQ(ReadBack("Profile Setup", "MaxFSUnit"), "100");
    EXPECT_EQ(ReadBack("Profile Setup", "MaxFSDec"), "00");
    // The limits are stored as the padded texts of the fields, but the sampling time as "10". Its
    // third digit is added when the command is built.
    EXPECT_EQ(ReadBack("Profile Setup", "SamplingTime"), "10");
    EXPECT_FALSE(printer->IsEnabled());
}

TEST_F(PrinterDlgTest, LoadProfileWithoutFullScaleKeepsTheLimits)
{
    WriteInstrumentString("Profile Setup", "MaxFSUnit", "120");
    WriteInstrumentString("Profile Setup", "MaxFSDec", "50");
    CPrinterSetupDlg* printer = OpenPrinter();
    Click(printer, 1042);
    auto* dlg = Find<CProfileSetupDlg>();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Text(dlg, 1040), "");
    // Without a full scale the value field starts empty, and typing in it must not reach the
    // per-cent fields, or the stored 120.50 would be lost.
    Type(dlg, 1040, "5");
    EXPECT_EQ(Text(dlg, 1037), "120");
    Click(dlg, 1);
    EXPECT_EQ(Queue(), (std::vector<std::pair<int, std::string>> {{CMD_WE4, "WE4=000.00,120.50,010"}}));
}

TEST_F(PrinterDlgTest, GraphicOpensWithStoredLimitsAndSendsTheTraces)
{
    // Trace 1 on the voltage (full scale 750), trace 2 on a current of full scale 1000.
    WriteInstrumentString("PROGR INSTR", "CT Ratio", "0200");
    WriteInstrumentInt("Graphic Setup", "VarTrace1", 0);
    WriteInstrumentString("Graphic Setup", "MaxUnit1", "140");
    WriteInstrumentInt("Graphic Setup", "VarTrace2", 7);
    WriteInstrumentString("Graphic Setup", "MaxUnit2", "100");
    // Traces 3 to 5 get the none code, which leaves two active traces to follow through the
    // dialog.
    for (int n = 3; n <= 5; ++n)
        WriteInstrumentInt("Graphic Setup", ("VarTrace" + std::to_string(n)).c_str(), -1);
    CPrinterSetupDlg* printer = OpenPrinter();
    Click(printer, 1041);
    auto* dlg = Find<CGraphicSetupDlg>();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(printer->IsEnabled());
    EXPECT_EQ(Text(dlg, 1022), "140");
    // 140 % of 750 is 1050, shown as "1.05" with prefix item 1. The second trace's 100 % of 1000
    // reads "1.00".
    EXPECT_EQ(Text(dlg, 1040), "1.05");
    EXPECT_EQ(FindControl<wxChoice>(dlg, 1050)->GetCount(), 2u);
    EXPECT_EQ(FindControl<wxChoice>(dlg, 1050)->GetSelection(), 1);
    EXPECT_EQ(Text(dlg, 1023), "100");
    EXPECT_EQ(Text(dlg, 1041), "1.00");
    EXPECT_EQ(Text(dlg, 1401), "[" + GetVariableUnit(0).str() + "]");
    // A trace without variable has its eight controls off.
    for (int id : {1014, 1019, 1024, 1029, 1037, 1042, 1047, 1052})
        EXPECT_FALSE(FindControlWindow(dlg, id)->IsEnabled()) << id;
    // Control 1012 does for trace 1 what 1014 does for trace 3, and stays on because trace 1 has a
    // variable.
    EXPECT_TRUE(FindControlWindow(dlg, 1012)->IsEnabled());
    Click(dlg, 2);
    EXPECT_TRUE(printer->IsEnabled());
    EXPECT_EQ(ReadBack("Graphic Setup", "MaxUnit1"), "140");

    // Typing in each of the forty controls settles; the none item turns a trace off.
    Click(printer, 1041);
    dlg = Find<CGraphicSetupDlg>();
    ASSERT_NE(dlg, nullptr);
    SelectCode(dlg, 1009, 0);
    EXPECT_TRUE(FindControlWindow(dlg, 1014)->IsEnabled());
    // Per-cent and value fields fill each other, as 1022 and 1040 show above. These loops come to
    // an end only if such an update does not set off the next one without limit. The three ranges
    // hold 20, 10 and 10 controls.
    for (int id = 1012; id <= 1031; ++id)
        Type(dlg, id, "1");
    for (int id = 1035; id <= 1044; ++id)
        Type(dlg, id, "2");
    for (int id = 1045; id <= 1054; ++id)
        Select(dlg, id, 0);
    SelectCode(dlg, 1009, -1);
    EXPECT_FALSE(FindControlWindow(dlg, 1014)->IsEnabled());
    Click(dlg, 2);

    // OK: the stored limits go out unchanged.
    ClearQueue();
    Click(printer, 1041);
    dlg = Find<CGraphicSetupDlg>();
    ASSERT_NE(dlg, nullptr);
    Click(dlg, 1);
    const auto queue = Queue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].first, CMD_WE2);
    EXPECT_EQ(queue[0].second.substr(0, 4), "WE2=");
    // A trace's limits go out as lower and upper per cent. The "0FF" right behind trace 2's limits
    // is trace 3, which has no variable.
    EXPECT_NE(queue[0].second.find(",000.00,140.00,"), std::string::npos) << queue[0].second;
    EXPECT_NE(queue[0].second.find(",000.00,100.00,0FF,"), std::string::npos) << queue[0].second;
    EXPECT_EQ(frame->m_astrQueueCaption[0], frame->m_astrCommandDescr[CMD_WE2]);
    EXPECT_EQ(ReadBack("Graphic Setup", "MaxUnit1"), "140");
    EXPECT_EQ(ReadBack("Graphic Setup", "MaxDec1"), "00");
    EXPECT_EQ(ReadBack("Graphic Setup", "MaxUnit2"), "100");
}

TEST_F(PrinterDlgTest, GraphicWindowIsCheckedAndSent)
{
    CPrinterSetupDlg* printer = OpenPrinter();
    Click(printer, 1041);
    auto* dlg = Find<CGraphicSetupDlg>();
    ASSERT_NE(dlg, nullptr);
    SetRadio(dlg, 1033);
    // Start equal to stop (the defaults): refused.
    const wxString text = AnswerBox([&] { Click(dlg, 1); });
    EXPECT_TRUE(text.Contains(LoadLangStringW(60664))) << text;
    EXPECT_EQ(Find<CGraphicSetupDlg>(), dlg);
    EXPECT_TRUE(Queue().empty());
    // With the years at 04 and 05 and the rest at the defaults, the window runs from 04-01-01 to
    // 05-01-01, and OK now passes the check that refused equal ends.
    Type(dlg, 1165, "04");
    Type(dlg, 1168, "05");
    Click(dlg, 1);
    const auto queue = Queue();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].first, CMD_WE2);
    EXPECT_EQ(queue[1], (std::pair<int, std::string> {CMD_WE3, "WE3=040101000000050101000000"}));
    EXPECT_EQ(frame->m_astrQueueCaption[1], frame->m_astrCommandDescr[CMD_WE3]);
}

TEST_F(PrinterDlgTest, Kdx8400GraphicSwitchesTheModeFirst)
{
    Identify("TXA000123", "2.15");
    WriteInstrumentInt("Graphic Setup", "Percent3", 3);
    CPrinterSetupDlg* printer = OpenPrinter();
    Click(printer, 1041);
    EXPECT_EQ(Find<CGraphicSetupDlg>(), nullptr);
    auto* dlg = Find<CGraphicSetupDlg2>();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Text(dlg, 1034), "0001");
    // The setting counts from 1 and the combo from 0, so a stored 3 selects item 2.
    EXPECT_EQ(FindControl<wxChoice>(dlg, 1403)->GetSelection(), 2);
    int code05 = -1;
    // The combo is searched by variable code, while the command shows the protocol id, so the code
    // behind id "05" is looked up first.
    for (int code = 0; code < 100 && code05 < 0; ++code)
        if (CString(VariableCodeToProtocolId(code)) == "05")
            code05 = code;
    SelectCode(dlg, 1007, code05);
    Select(dlg, 1401, 1);
    for (int id = 1008; id <= 1010; ++id)
        SelectCode(dlg, id, -1);
    // No selection is -1, which the stored setting turns into 0. The command still carries a 1 for
    // this trace, which has no variable. Item 1 of the first trace's combo is stored and sent as
    // 2.
    FindControl<wxChoice>(dlg, 1403)->SetSelection(wxNOT_FOUND);
    Click(dlg, 1);
    // The graphic print goes through mode 0 to mode 2, where the numeric one goes to mode 1. Four
    // pairs of variable and per-cent choice follow, then the time and the window flag.
    EXPECT_EQ(Queue(), (std::vector<std::pair<int, std::string>> {{CMD_WE0, "WE0=00"}, {CMD_WE0, "WE0=02"},
                           {CMD_WE2, "WE2=005,2,0FF,1,0FF,1,0FF,1,0001,0"}}));
    EXPECT_EQ(ReadBack("Graphic Setup", "Percent1"), "2");
    EXPECT_EQ(ReadBack("Graphic Setup", "Percent3"), "0");
    EXPECT_EQ(ReadBack("Graphic Setup", "VarTrace1"), std::to_string(code05));
}

} // namespace
