// The I/O channel list and the analog output dialog in the running program:
// opened from the main window, driven through their controls, checked in the
// queued command and the settings file; over Modbus against the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "AppWindowFixture.h"
#include "engine/ConfigFields.h"
#include "instrument/ChannelTemplates.h"
#include "instrument/Identity.h"
#include "instrument/Variables.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/ProgressDlg.h"
#include "setup/ui/AnalogOutDlg.h"
#include "setup/ui/DigitalOutDlg.h"
#include "setup/ui/InputChannelDlgs.h"
#include "setup/ui/PulseOutDlg.h"
#include "setup/ui/InOutListDlg.h"
#include "state/EngineCommand.h"
#include "state/IoChannelList.h"
#include "support/SimHelper.h"
#include "variables/ComboCodeList.h"
#include "support/LayoutCheck.h"
#include "state/ReportedValues.h"

namespace {

using korvane::test::AppWindowTest;
using korvane::test::FindShown;

// Sets the identity by hand, as if an instrument had been identified. The model is derived from
// the serial number, so the prefix passed in decides which model's windows and digit widths a test
// sees: "TXA000123" works with two integer digits, "JAAA00001" with three. g_pInstrument is used
// unchecked, so the program must already be running.
void SelectInstrument(const char* serial, const char* release)
{
    CInstrument& inst = *g_pInstrument;
    inst.m_strSerialNumber = serial;
    inst.m_strRelease = release;
    inst.m_strModel = ModelNameFromIdCode(serial);
    inst.m_strOutputs = "I/O";
}

// Channels keep the order in which they are added, and "Ord" in the settings is the zero-based
// position in that order. The returned pointer lets a caller set further fields of the new
// channel.
IoChannel* AddChannel(int type, int kind, int subkind, int number)
{
    return g_pInstrument->m_ioModules.Add(type, kind, subkind, number);
}

// Types into an edit as the user does: the change event follows.
void Type(wxWindow* dlg, int id, const char* text)
{
    // A failed ASSERT here returns from this helper and not from the test, which goes on with the
    // failure recorded.
    auto* edit = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->SetValue(text);
}

// SetSelection changes a wxChoice without raising an event, so the choice event is built and sent
// by hand. The item is put in the event as well, so a handler may read either the event or the
// control.
void Choose(wxWindow* dlg, int id, int item)
{
    auto* choice = dynamic_cast<wxChoice*>(dlg->FindWindow(id));
    ASSERT_NE(choice, nullptr) << id;
    choice->SetSelection(item);
    wxCommandEvent event(wxEVT_CHOICE, id);
    event.SetEventObject(choice);
    event.SetInt(item);
    choice->ProcessWindowEvent(event);
}

CString Text(wxWindow* dlg, int id)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(id));
    return edit ? ToLatin1(edit->GetValue()) : CString("<none>");
}

// Item of the variable list holding the code; -1 when absent.
int ItemOfCode(wxWindow* dlg, int code, int listId = 1068)
{
    // The default list id is the one of the analog output window; the digital and pulse output
    // windows use 1075. The control only limits the search: the code itself is looked up by
    // position alone, so the window asked about must be the one now open.
    auto* choice = dynamic_cast<wxChoice*>(dlg->FindWindow(listId));
    for (unsigned i = 0; choice && i < choice->GetCount(); ++i)
        if (GetComboVariableCode(static_cast<int>(i)) == code)
            return static_cast<int>(i);
    return -1;
}

// Reads the settings file in a separate process, so a test sees what really reached the disk and
// not a value the program holds in memory. print adds a line end, hence the "\n" in every expected
// value; an absent key gives "<missing>\n". strict=False accepts repeated sections and keys, and
// interpolation=None leaves per-cent signs alone.
std::string ReadKey(const std::string& section, const std::string& key)
{
    std::string out;
    korvane::test::RunProgram({"/usr/bin/python3", "-c",
                                  "import configparser,sys\n"
                                  "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
                                  "c.read(sys.argv[1])\n"
                                  "print(c.get(sys.argv[2],sys.argv[3],fallback='<missing>'))\n",
                                  GetProfilePath().str(), section, key},
        &out, 10000);
    return out;
}

// Clicks control id of dlg and closes, as soon as it shows, the box the
// click opens; whether one showed.
bool ClickAnsweringTheBox(wxWindow* dlg, int id)
{
    // Must run before the click: a modal box keeps Click from returning until it is closed, so an
    // answer prepared afterwards would come too late.
    korvane::test::EveryModalAnswer<wxDialog> answer(wxID_OK, 100);
    korvane::test::Click(dlg, id);
    answer.Stop();
    // Lets events left by the closed box run before the caller looks at the windows.
    korvane::test::Pump();
    return answer.answered > 0;
}

// An analog output dialog that counts harmonic pickers instead of running them.
class CountingAnalogOutDlg : public CAnalogOutDlg {
public:
    // How often the dialog asked for the picker; tests compare it before and after a choice.
    int nPickers = 0;

protected:
    // The real picker is left out so that no further window opens in the middle of a choice.
    void RunHarmonicPicker(int) override { ++nPickers; }
};

// No simulator is started here. The tests describe the instrument with SelectInstrument and
// AddChannel, and check the queue, the windows and the settings instead of what went over the
// line.
class IoChannelWindows : public AppWindowTest {};

} // namespace

// Six channels are shared between two lists: the general one shows the first four, the set-point
// one the last two. The stored positions 4 and 5 of the set points matter further down.
TEST_F(IoChannelWindows, ListsNumberTheirLinesAndOpenOnlyASelectedChannel)
{
    SelectInstrument("TXA000123", "2.15");
    AddChannel(IO_TYPE_INPUT, IO_KIND_DIGITAL, 1, 1)->strText = "Digital input 1";
    // The channel's own text holds a tab, the separator of the list's fields, and a Latin-1
    // umlaut. The line expected below has neither: it reads "Digitaleingang 2", with the channel
    // number, and its fields stay in their columns.
    AddChannel(IO_TYPE_INPUT, IO_KIND_DIGITAL, 1, 2)->strText = "Digitalausgang\tEing\xE4nge";
    AddChannel(IO_TYPE_OUTPUT, IO_KIND_DIGITAL, 1, 1);
    AddChannel(IO_TYPE_OUTPUT, IO_KIND_DIGITAL, 1, 2);
    AddChannel(IO_TYPE_OUTPUT, IO_KIND_SETPOINT, 1, 1);
    AddChannel(IO_TYPE_OUTPUT, IO_KIND_SETPOINT, 1, 2);
    // Written before the window opens, because the selection is restored on opening. The value
    // counts from 0, so 3 selects the line numbered "4".
    WriteProfileInt("INOUTLIST", "LastSelection", 3);

    m_frame->OpenInOutDialog();
    CInOutListDlg* list = m_frame->m_pInOutListDlg;
    ASSERT_NE(list, nullptr);
    // The list is not modal, so OpenInOutDialog returns while it is open; disabling the parent is
    // what keeps the user from working behind it.
    EXPECT_FALSE(list->GetParent()->IsEnabled());
    // An ASSERT, since the lines are indexed next. Index 1 is the line numbered 2: the visible
    // numbers count from 1, the positions from 0.
    ASSERT_EQ(list->m_astrLines.size(), 4u);
    EXPECT_EQ(list->m_astrLines[1], "2\t\tDigitaleingang 2\t   \t");
    auto* view = dynamic_cast<wxListCtrl*>(list->FindWindow(1216));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetItemCount(), 4);
    EXPECT_EQ(view->GetItemText(3, 0), "4");
    EXPECT_EQ(list->GetSelectedLine(), 3);
    korvane::test::ExpectReadableLayout(list);
    // The columns are headed, each heading over its column, and no heading
    // or channel text is cut.
    ASSERT_EQ(view->GetColumnCount(), 4);
    EXPECT_EQ(view->GetItemText(2, 2), "Digital 1");
    const char* headings[] = {"No.", "Direction", "Channel", "Form"};
    std::vector<wxStaticText*> labels;
    for (wxWindow* child : list->GetChildren())
        if (auto* label = dynamic_cast<wxStaticText*>(child))
            labels.push_back(label);
    // Headings are matched to columns by their order among the window's children, so the count has
    // to agree before labels[c] is used.
    ASSERT_EQ(labels.size(), std::size(headings));
    // Headings and columns have different parents, so both are compared in screen coordinates.
    // This is the left edge of the first column; the loop adds each column's width in turn, so
    // with widths of 30 and 80 the third column starts 110 pixels further right.
    int columnLeft = view->GetClientAreaOrigin().x + view->ClientToScreen(wxPoint(0, 0)).x;
    for (int c = 0; c < view->GetColumnCount(); ++c) {
        SCOPED_TRACE(headings[c]);
        EXPECT_EQ(labels[c]->GetLabel(), headings[c]);
        const int left = labels[c]->GetScreenPosition().x;
        EXPECT_GE(left, columnLeft);
        EXPECT_LE(left, columnLeft + 8) << "the heading is not over its column";
        // The widest text of the column, heading included. The column must be wider than that, not
        // just equal, so the text does not fill it to the edge.
        int widest = labels[c]->GetTextExtent(headings[c]).x;
        for (int row = 0; row < view->GetItemCount(); ++row)
            widest = std::max(widest, view->GetTextExtent(view->GetItemText(row, c)).x);
        EXPECT_GT(view->GetColumnWidth(c), widest) << "the column cuts its text";
        columnLeft += view->GetColumnWidth(c);
    }
    Screenshot("io-module-list.png");

    // OK with no line selected opens nothing and writes nothing.
    WriteProfileInt("INOUT", "Ord", 42);
    list->SelectLine(-1);
    // In these windows control 1 is OK and control 2 is Cancel.
    Click(list, 1);
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(GetProfileInt("INOUT", "Ord", 0), 42);
    EXPECT_EQ(m_frame->m_pInOutListDlg, list);
    Click(list, 2);
    // The pointer is cleared once the window has really gone, which happens after the click
    // returns. Without the wait the next list could be confused with this one.
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_pInOutListDlg == nullptr; }, 20000));

    // The set-point list: caption 457, two lines; line 2 is channel 5.
    m_frame->OpenInOutListDialog(1);
    list = m_frame->m_pInOutListDlg;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ToLatin1(list->GetTitle()), LoadLangString(457));
    ASSERT_EQ(list->m_astrLines.size(), 2u);
    EXPECT_EQ(list->GetSelectedLine(), -1); // "LastSelection" 3 is past its lines
    list->SelectLine(1);
    list->OpenSelectedChannel();
    ASSERT_TRUE(PumpUntil([] { return FindShown<CDigitalOutDlg>() != nullptr; }, 20000));
    EXPECT_EQ(GetProfileInt("INOUT", "Ord", 0), 5);
    // Digital outputs and set points share CDigitalOutDlg; this entry marks that a set point is
    // being edited.
    EXPECT_EQ(ReadKey("INOUT", "SetPoint"), "1\n");
    // The set-point's dialog: one blank function item, disabled and hidden.
    auto* sp = FindShown<CDigitalOutDlg>();
    ASSERT_NE(sp, nullptr);
    auto* functions = dynamic_cast<wxChoice*>(sp->FindWindow(1074));
    ASSERT_NE(functions, nullptr);
    ASSERT_EQ(functions->GetCount(), 1u);
    EXPECT_EQ(functions->GetString(0), " ");
    EXPECT_FALSE(functions->IsEnabled());
    EXPECT_FALSE(functions->IsShown());
    Click(sp, 2);
}

// The configuration's "OA=" counts analog outputs, "OD=" digital outputs,
// "ID=" digital inputs and "SP=" set points; the summary, the list and the
// title of each channel's window name what that window edits.
TEST_F(IoChannelWindows, ChannelWordsNameWhatEachWindowEdits)
{
    SelectInstrument("TXA000123", "2.15");
    // The configuration names the analog output first, but the list shows the input, then the two
    // digital outputs, then the analog output: 1 + 2 + 1 = 4 lines. The set point is counted in
    // the summary and appears in the other list only.
    BuildIoCodeFromConfig("OA=01;OD=02;ID=01;SP=01");
    EXPECT_EQ(GetProfileString("VELMORO", "Outputs", "").Trim(),
              "1 analog outputs; 2 digital outputs; 1 digital inputs; 1 Set-points;");

    m_frame->OpenInOutDialog();
    CInOutListDlg* list = m_frame->m_pInOutListDlg;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->m_astrLines.size(), 4u);
    struct Line {
        const char* kind;
        const char* word;
        const char* title;
    };
    const Line lines[] = {{"in", "Digital", "Digital Input 1"}, {"do", "Digital", "Digital Output 1"},
                          {"do", "Digital", "Digital Output 2"}, {"ao", "Analog", "Analog Output 1"}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(list->m_astrLines[i].Find(lines[i].word), -1) << list->m_astrLines[i].c_str();
        list->SelectLine(i);
        list->OpenSelectedChannel();
        // Stays null when a window of another class opens, so the check below catches a wrong
        // window as well as a missing one. The digital input is edited in CAnalogInDlg, whatever
        // the class name suggests.
        wxDialog* dlg = nullptr;
        if (std::string(lines[i].kind) == "ao")
            dlg = FindShown<CAnalogOutDlg>();
        else if (std::string(lines[i].kind) == "do")
            dlg = FindShown<CDigitalOutDlg>();
        else
            dlg = FindShown<CAnalogInDlg>();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->GetTitle(), lines[i].title);
        Click(dlg, 2);
        // The list is disabled while a channel's window is open. The next line can be opened once
        // it is enabled again.
        EXPECT_TRUE(PumpUntil([&] { return list->IsEnabled(); }, 20000));
    }
    Click(list, 2);
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_pInOutListDlg == nullptr; }, 20000));

    m_frame->OpenInOutListDialog(1);
    list = m_frame->m_pInOutListDlg;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->m_astrLines.size(), 1u);
    list->SelectLine(0);
    list->OpenSelectedChannel();
    auto* sp = FindShown<CDigitalOutDlg>();
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->GetTitle(), "Set point Output 1");
    Click(sp, 2);
    EXPECT_TRUE(PumpUntil([&] { return list->IsEnabled(); }, 20000));
    Click(list, 2);
}

// The list is opened, a variable and scale are chosen, and OK is pressed. With no simulator the
// command stays in the queue, where its text and caption can be compared.
TEST_F(IoChannelWindows, AnalogOutputOfAModuleQueuesItsWriteWithTheModuleCaption)
{
    SelectInstrument("JAAA00001", "2.00"); // a KDX 58X: three integer digits
    // Subkind 2 makes this an output of a module: it gets the module test button and is written by
    // "WCA=" with its channel number. The analog outputs added with subkind 1 in the other tests
    // have neither.
    AddChannel(IO_TYPE_OUTPUT, IO_KIND_ANALOG, 2, 3);
    // -1 stands for no variable assigned, the state in which the scale fields have to be disabled.
    WriteInstrumentInt("VELMORO", "Var Analog 3", -1);
    m_frame->OpenInOutDialog();
    CInOutListDlg* list = m_frame->m_pInOutListDlg;
    ASSERT_NE(list, nullptr);
    list->SelectLine(0);
    list->OpenSelectedChannel();
    auto* dlg = FindShown<CAnalogOutDlg>();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(list->IsEnabled());
    EXPECT_TRUE(dlg->FindWindow(1218)->IsShown()); // the module test is offered
    // No variable: the scale is disabled.
    EXPECT_FALSE(dlg->FindWindow(1064)->IsEnabled());
    EXPECT_FALSE(dlg->FindWindow(1062)->IsEnabled());

    const int item = ItemOfCode(dlg, 7);
    ASSERT_GE(item, 0) << "current variable missing from the list";
    Choose(dlg, 1068, item);
    EXPECT_TRUE(dlg->FindWindow(1064)->IsEnabled());
    Choose(dlg, 1062, 1); // 4-20 mA
    // Reset after the choices above, which may have changed fields themselves, so the count covers
    // the one edit that follows.
    dlg->m_nChangeEvents = 0;
    Type(dlg, 1065, "100");
    EXPECT_EQ(dlg->m_nChangeEvents, 1); // the linked fields raised none
    EXPECT_EQ(Text(dlg, 1065), "100");
    EXPECT_FALSE(Text(dlg, 1165).IsEmpty());
    // The scale end is limited to 150 %: 151 is corrected in the field itself while typing. 100 is
    // typed again afterwards because the expected command ends in 100.00.
    Type(dlg, 1065, "151");
    EXPECT_EQ(Text(dlg, 1065), "150");
    Type(dlg, 1065, "100");
    korvane::test::ExpectReadableLayout(dlg);
    Screenshot("io-analog-output.png");

    Click(dlg, 1);
    EXPECT_TRUE(PumpUntil([&] { return FindShown<CAnalogOutDlg>() == nullptr; }, 20000));
    // The queue holds command numbers from slot 0 on, and 0 in slot 1 shows that just one was
    // queued. The number also indexes the command texts and descriptions, while the caption is
    // indexed by queue slot.
    EXPECT_EQ(g_anCommandQueue[0], CMD_WCA);
    EXPECT_EQ(g_anCommandQueue[1], 0);
    const CString id = VariableCodeToProtocolId(7);
    // Channel 3 as two digits, the variable's protocol id, 4 for the 4-20 mA choice, then both
    // ends of the scale with three integer digits and two decimals. Item 1 of the range list thus
    // becomes 4 on the line but is stored as 1 in "Mode Analog 3".
    EXPECT_EQ(m_frame->m_astrCommandText[CMD_WCA], "WCA=03," + id + ",4,000.00,100.00");
    EXPECT_EQ(m_frame->m_astrQueueCaption[0], m_frame->m_astrCommandDescr[CMD_WCA] + " [TR42B]");
    ASSERT_NE(m_frame->m_pProgressDlg, nullptr);
    EXPECT_EQ(m_frame->m_pProgressDlg->m_strLine2, LoadLangString(60046) + "3");
    EXPECT_TRUE(g_bSendNextQueued);
    EXPECT_EQ(ReadKey("VELMORO", "Var Analog 3"), "7\n");
    EXPECT_EQ(ReadKey("VELMORO", "Mode Analog 3"), "1\n");
    EXPECT_EQ(ReadKey("VELMORO", "Max Int Analog 3"), "100\n");
    EXPECT_EQ(ReadKey("VELMORO", "Min Frac Analog 3"), "00\n");
}

TEST_F(IoChannelWindows, AnalogOutputPickerResetAndChannelWithoutCommand)
{
    SelectInstrument("TXA000123", "2.15"); // two integer digits
    AddChannel(IO_TYPE_OUTPUT, IO_KIND_ANALOG, 1, 5);
    // The dialog is created directly here, without the list that would store the channel's
    // position, so the test stores it: 0, the one channel added.
    WriteProfileInt("INOUT", "Ord", 0);
    // Code 100 is a harmonic, the kind of variable for which a user's choice opens the picker.
    // Loading it from the settings must not do so.
    WriteInstrumentInt("VELMORO", "Var Analog 5", 100);
    WriteInstrumentString("VELMORO", "Max Int Analog 5", "50");
    auto* dlg = new CountingAnalogOutDlg;
    ASSERT_TRUE(dlg->Create(m_frame));
    EXPECT_EQ(dlg->nPickers, 0); // a stored harmonic opens no picker
    EXPECT_EQ(Text(dlg, 1065), "50");
    EXPECT_FALSE(dlg->FindWindow(1218)->IsShown());
    const int current = ItemOfCode(dlg, 7);
    ASSERT_GE(current, 0);
    Choose(dlg, 1068, current);
    EXPECT_EQ(dlg->nPickers, 0);
    // Two digits, because this model's integer parts are two wide. The stored 50 belonged to the
    // harmonic and is dropped with it.
    EXPECT_EQ(Text(dlg, 1065), "00"); // a new variable starts from 0 %
    const int harmonic = ItemOfCode(dlg, 100);
    // The picker is checked when the list offers this harmonic; a list without it is not a failure
    // of this test.
    if (harmonic >= 0) {
        Choose(dlg, 1068, harmonic);
        EXPECT_EQ(dlg->nPickers, 1);
    }
    Choose(dlg, 1068, current);
    // Typed after the variable is chosen, since a change of variable sets the scale back to 00.
    Type(dlg, 1065, "12");

    // Channel 5 has no write command: the settings are kept, nothing is
    // queued and no progress window opens. The box that says so is closed
    // by the test as soon as it shows.
    g_anCommandQueue[0] = 0;
    EXPECT_TRUE(ClickAnsweringTheBox(dlg, 1));
    // The window closes although no command exists for the channel, and the new variable and scale
    // are stored all the same.
    EXPECT_EQ(FindShown<CountingAnalogOutDlg>(), nullptr);
    EXPECT_EQ(g_anCommandQueue[0], 0);
    EXPECT_EQ(m_frame->m_pProgressDlg, nullptr);
    EXPECT_EQ(ReadKey("VELMORO", "Var Analog 5"), "7\n");
    EXPECT_EQ(ReadKey("VELMORO", "Max Int Analog 5"), "12\n");
}

namespace {

// The program talks to a simulated instrument here, so commands can be checked as the instrument
// received them. The serial number on the command line has to match the simulator's, because
// requests are addressed by it.
class IoChannelWithSim : public AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", "TXA000123"}; }
    // Runs as part of the base class's start-up. A simulator that cannot be started leaves m_sim
    // empty and the reason in m_whyNot, which the test reports.
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = "TXA000123"; // a KDX 8400
        options.release = "2.15";
        std::string whyNot;
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
        m_whyNot = whyNot;
    }
    // Looks for a whole line, without trimming, in everything received so far. A hit therefore
    // says that the line came at some time, not that it was the last one. m_sim must not be empty.
    bool Requested(const std::string& line) const
    {
        const std::vector<std::string> requests = m_sim->Requests();
        return std::find(requests.begin(), requests.end(), line) != requests.end();
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

} // namespace

// One session goes through five channel kinds: analog output, digital output, input, counter and
// pulse output. Each part replaces the channel list, reopens the window and waits for the previous
// job to end, so the parts depend on their order.
TEST_F(IoChannelWithSim, ChannelsAreProgrammedFromTheList)
{
    if (!m_sim)
        FAIL() << m_whyNot;
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return Requested("STXA000123 R5F"); }, 20000))
        << "the program did not read the configuration";
    // The channels are replaced by hand next. Doing that while the identification is still running
    // could let its results overwrite them.
    ASSERT_TRUE(PumpUntil([this] { return Settled(); }, 20000)) << "the identification did not end";
    g_pInstrument->m_strOutputs = "I/O";
    g_pInstrument->m_ioModules.RemoveAll();
    AddChannel(IO_TYPE_OUTPUT, IO_KIND_ANALOG, 1, 3);
    // Stores the 4-20 mA choice in advance, which is where the 4 in the command comes from; the
    // range is not chosen in the window.
    WriteInstrumentInt("VELMORO", "Mode Analog 3", 1);

    m_frame->OpenInOutDialog();
    CInOutListDlg* list = m_frame->m_pInOutListDlg;
    ASSERT_NE(list, nullptr);
    list->SelectLine(0);
    Click(list, 1);
    auto* dlg = FindShown<CAnalogOutDlg>();
    ASSERT_NE(dlg, nullptr);
    const int item = ItemOfCode(dlg, 7);
    ASSERT_GE(item, 0);
    Choose(dlg, 1068, item);
    Type(dlg, 1064, "10");
    Type(dlg, 1065, "90");
    // The fraction's field holds decimals, so 5 after 90 means 90.5 and is filled up on the right:
    // 90.50 in the command, not 90.05.
    Type(dlg, 1070, "5");
    Click(dlg, 1);
    // Channel 3 of a single output goes out by "WA7=".
    const std::string expected =
        "STXA000123 WA7=" + std::string(VariableCodeToProtocolId(7)) + ",4,10.00,90.50";
    EXPECT_TRUE(PumpUntil([&] { return Requested(expected); }, 20000)) << "no " << expected;
    // The progress window goes when the job has ended; only then may the list be used again.
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgressDlg == nullptr; }, 20000));
    EXPECT_TRUE(PumpUntil([list] { return list->IsEnabled(); }, 5000)) << "the list stayed disabled";
    // The settings keep the digits as typed, without the zero added for the command.
    EXPECT_EQ(ReadKey("VELMORO", "Max Frac Analog 3"), "5\n");

    // A digital output of the same instrument: a high alarm (after the
    // setup read that follows the job).
    EXPECT_TRUE(PumpUntil([this] { return LinkIdle(); }, 20000));
    g_pInstrument->m_strOutputs = "I/O";
    g_pInstrument->m_strCsdo.Empty();
    g_pInstrument->m_ioModules.RemoveAll();
    AddChannel(IO_TYPE_OUTPUT, IO_KIND_DIGITAL, 1, 1);

    // The list was filled for the analog output when it opened, so it is closed and opened again
    // to show the new channel.
    Click(list, 2);
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_pInOutListDlg == nullptr; }, 20000));
    m_frame->OpenInOutDialog();
    list = m_frame->m_pInOutListDlg;
    ASSERT_NE(list, nullptr);
    list->SelectLine(0);
    Click(list, 1);
    auto* ddlg = FindShown<CDigitalOutDlg>();
    ASSERT_NE(ddlg, nullptr);
    // The digital output window keeps its variables in list 1075.
    const int ditem = ItemOfCode(ddlg, 1, 1075);
    ASSERT_GE(ditem, 0);
    Choose(ddlg, 1075, ditem);
    Choose(ddlg, 1074, 0); // high alarm
    Type(ddlg, 1069, "50");
    Type(ddlg, 1079, "25");
    Type(ddlg, 1070, "2");
    Type(ddlg, 1073, "10");
    EXPECT_FALSE(Text(ddlg, 1164).IsEmpty());
    Click(ddlg, 1);
    // How the typed values are put together: H for the high alarm, 50 and 25 joined to 50.25, then
    // 2 filled up to two digits and 10 to three, giving "02" and "010".
    const std::string alarm = "STXA000123 WA1=" + std::string(VariableCodeToProtocolId(1)) + ",H,50.25,02,010";
    EXPECT_TRUE(PumpUntil([&] { return Requested(alarm); }, 20000)) << "no " << alarm;
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgressDlg == nullptr; }, 20000));
    EXPECT_EQ(ReadKey("VELMORO", "Var Digital 1"), "1\n");
    EXPECT_EQ(ReadKey("VELMORO", "Set DU Digital 1"), "50\n");

    // An input and a counter of the same instrument.
    EXPECT_TRUE(PumpUntil([this] { return LinkIdle(); }, 20000));
    Click(list, 2);
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_pInOutListDlg == nullptr; }, 20000));
    g_pInstrument->m_ioModules.RemoveAll();
    AddChannel(IO_TYPE_INPUT, IO_KIND_DIGITAL, 1, 1);
    AddChannel(IO_TYPE_COUNTER, IO_KIND_COUNTER, 1, 1);
    // Stored short on purpose. The integer part is filled up on the left and the decimals on the
    // right, so 5 and 25 appear as 005 and 250, which is the same 5.25 and goes out as 005.250.
    WriteInstrumentString("VELMORO", "AnalogIn SetUnit1", "5");
    WriteInstrumentString("VELMORO", "AnalogIn SetDec1", "25");
    m_frame->OpenInOutDialog();
    list = m_frame->m_pInOutListDlg;
    ASSERT_NE(list, nullptr);
    list->SelectLine(0);
    Click(list, 1);
    auto* input = FindShown<CAnalogInDlg>();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(Text(input, 1379), "005");
    EXPECT_EQ(Text(input, 1380), "250");
    Click(input, 1);
    EXPECT_TRUE(PumpUntil([&] { return Requested("STXA000123 WA2=I,005.250,00000"); }, 20000));
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgressDlg == nullptr; }, 20000));

    // A job queued while the link re-reads the setup after the last one is
    // dropped: wait for that read to end.
    EXPECT_TRUE(PumpUntil([this] { return LinkIdle(); }, 20000));
    // Set after the link is idle, because a running read could replace it, and before the window
    // opens, because the resolutions are made up from the reported counter. For this text two are
    // expected, the first in the counter's own "k" unit.
    g_pInstrument->m_astrValue[27] = "000123.45 k";
    list->SelectLine(1);
    Click(list, 1);
    auto* counter = FindShown<CCounterDlg>();
    ASSERT_NE(counter, nullptr);
    auto* resolutions = dynamic_cast<wxChoice*>(counter->FindWindow(1003));
    ASSERT_NE(resolutions, nullptr);
    ASSERT_EQ(resolutions->GetCount(), 2u);
    EXPECT_TRUE(resolutions->GetString(0).StartsWith("0.1 k"));
    auto* counted = dynamic_cast<wxChoice*>(counter->FindWindow(1075));
    ASSERT_NE(counted, nullptr);
    // The window's own preselected variable is taken, so the expected command does not depend on
    // which counter comes first in the list.
    const int chosen = GetComboVariableCode(counted->GetSelection());
    ASSERT_GE(chosen, 0);
    Click(counter, 1);
    // Checked straight after the click, before events are pumped and the link can take the command
    // out of the queue.
    EXPECT_EQ(g_anCommandQueue[0], CMD_WC0_103) << m_frame->m_astrCommandText[CMD_WC0_103].str();
    EXPECT_EQ(FindShown<CCounterDlg>(), nullptr);
    const std::string count = "STXA000123 WC0=" + std::string(VariableCodeToProtocolId(chosen)) + ",2";
    // The text after the check is put together only on failure. It lists the write requests
    // received so far, found by their " W", to tell a wrong command from one that was never sent.
    EXPECT_TRUE(PumpUntil([&] { return Requested(count); }, 20000))
        << "no " << count << "; W requests " << [&] { std::string w; for (auto& r : m_sim->Requests()) if (r.find(" W") != std::string::npos) w += r + " | "; return w; }() << " queue " << g_anCommandQueue[0] << " "
        << m_frame->m_astrCommandText[CMD_WC0_103].str();
    EXPECT_EQ(ReadKey("VELMORO", "Counter Resolution 2"), "0\n");

    // The pulse output of the small family (the instrument taken for a
    // KDX 58X): pulses of an energy counter, then the read-back.
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgressDlg == nullptr && LinkIdle(); }, 20000));
    Click(list, 2);
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_pInOutListDlg == nullptr; }, 20000));
    // The model decides which window a digital output opens: the same channel gave CDigitalOutDlg
    // above and gives CPulseOutDlg now. The serial number is unchanged, so the simulator still
    // answers.
    g_pInstrument->m_strModel = "KDX 58X";
    g_pInstrument->m_astrValue[64] = "0001234.56 k";
    g_pInstrument->m_ioModules.RemoveAll();
    AddChannel(IO_TYPE_OUTPUT, IO_KIND_DIGITAL, 1, 1);
    m_frame->OpenInOutDialog();
    list = m_frame->m_pInOutListDlg;
    ASSERT_NE(list, nullptr);
    list->SelectLine(0);
    Click(list, 1);
    auto* pulse = FindShown<CPulseOutDlg>();
    ASSERT_NE(pulse, nullptr);
    // Keeps the first of these codes that the list offers, and -1 when it offers none, which fails
    // the check below.
    int energy = -1;
    for (int code : {27, 28, 29, 30, 64, 65})
        if (energy < 0 && ItemOfCode(pulse, code, 1075) >= 0)
            energy = code;
    ASSERT_GE(energy, 0) << "no energy counter in the list";
    Choose(pulse, 1075, ItemOfCode(pulse, energy, 1075));
    auto* weights = dynamic_cast<wxChoice*>(pulse->FindWindow(1076));
    ASSERT_NE(weights, nullptr);
    ASSERT_EQ(weights->GetCount(), 9u);
    EXPECT_TRUE(weights->GetString(0).StartsWith("500.00"));
    // Item 5 is the weight 1.0. It is stored as "001.0" but sent as "0001.00", so the two forms
    // have to be checked separately.
    Choose(pulse, 1076, 5); // "001.0"
    Click(pulse, 1);
    const std::string pulses = "STXA000123 WA0=P," + std::string(VariableCodeToProtocolId(energy)) + ",0001.00,020";
    EXPECT_TRUE(PumpUntil([&] { return Requested(pulses); }, 20000)) << "no " << pulses;
    EXPECT_TRUE(PumpUntil([&] { return Requested("STXA000123 RA0"); }, 20000)) << "no read-back";
    EXPECT_EQ(ReadKey("VELMORO", "Pulse Duration1"), "001.0\n");
    m_frame->GetLinkTimer().Stop();
}

namespace {

// A KDX 8400 whose analog output 3 holds the variable of code 7 over
// 0 % to 100 %.
class AnalogOutputReadBackWithSim : public AppWindowTest {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", "TXA000123"}; }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = "TXA000123";
        options.release = "2.15";
        // The simulator starts from this setup instead of its own. Its items have the form of the
        // write commands, so "WA7=" fills the very output that the test later writes.
        options.extraArgs = {"--setup",
            "W80=9600,N,8;W90=0100;WA7=" + std::string(VariableCodeToProtocolId(7)) + ",4,000.00,100.00"};
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
    }
    // Opens the output's window through the list, with the channel list rebuilt because a setup
    // read may have changed it. Returns null when either window fails to open. The list stays open
    // behind the dialog, and the caller has to close it before calling again.
    CAnalogOutDlg* OpenChannel()
    {
        g_pInstrument->m_strOutputs = "I/O";
        g_pInstrument->m_ioModules.RemoveAll();
        AddChannel(IO_TYPE_OUTPUT, IO_KIND_ANALOG, 1, 3);
        m_frame->OpenInOutDialog();
        CInOutListDlg* list = m_frame->m_pInOutListDlg;
        if (!list)
            return nullptr;
        list->SelectLine(0);
        Click(list, 1);
        return FindShown<CAnalogOutDlg>();
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

} // namespace

// The fraction of a per-cent is two digits: a typed 5 goes out as .50, and
// the instrument's read-back stores and shows 50, the same scale end.
TEST_F(AnalogOutputReadBackWithSim, ASentScaleEndComesBackFromTheInstrument)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    m_frame->GetLinkTimer().StartTicks();
    // The 100 can come only from the simulator's setup, so its arrival shows that the read has
    // stored the scale. Opening the window earlier would show old values.
    ASSERT_TRUE(PumpUntil([] { return GetProfileString("VELMORO", "Max Int Analog 3", "") == "100"; }, 30000))
        << "the setup read never stored the output's scale";
    EXPECT_TRUE(PumpUntil([this] { return !m_frame->m_bPendingActive; }, 20000));

    CAnalogOutDlg* dlg = OpenChannel();
    ASSERT_NE(dlg, nullptr);
    // The value before the change, so the 50 at the end is known to come from the instrument's
    // answer.
    EXPECT_EQ(Text(dlg, 1070), "00");
    Type(dlg, 1065, "90");
    Type(dlg, 1070, "5");
    Click(dlg, 1);
    // Integer parts two digits wide on this model.
    const std::string sent = "STXA000123 WA7=" + std::string(VariableCodeToProtocolId(7)) + ",4,00.00,90.50";
    EXPECT_TRUE(PumpUntil([&] {
        const std::vector<std::string> requests = m_sim->Requests();
        return std::find(requests.begin(), requests.end(), sent) != requests.end();
    }, 20000)) << "no " << sent;
    // Only the instrument's answer turns the typed 5 into 50.
    EXPECT_TRUE(PumpUntil([] { return GetProfileString("VELMORO", "Max Frac Analog 3", "") == "50"; }, 30000))
        << "the read-back never brought the new scale end";
    EXPECT_EQ(GetProfileString("VELMORO", "Max Int Analog 3", "").str(), "90");
    EXPECT_TRUE(PumpUntil([this] { return !m_frame->m_bPendingActive; }, 20000));

    // The list may have closed by itself in the meantime, so it is clicked only if it is still
    // there.
    if (CInOutListDlg* list = m_frame->m_pInOutListDlg)
        Click(list, 2);
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pInOutListDlg == nullptr; }, 20000));
    // A window reads its fields from the settings when it opens, so a new one is needed to see the
    // value read back.
    dlg = OpenChannel();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Text(dlg, 1070), "50");
    m_frame->GetLinkTimer().Stop();
    if (HasFailure())
        for (const std::string& line : m_sim->Requests())
            std::printf("sim: %s\n", line.c_str());
}

TEST_F(IoChannelWindows, DigitalOutputWithAFunctionTheListLacksStaysOpenAndStoresNothing)
{
    SelectInstrument("TXA000123", "2.15");
    g_pInstrument->m_strCsdo.Empty();
    AddChannel(IO_TYPE_OUTPUT, IO_KIND_DIGITAL, 1, 2);
    // These three entries are otherwise set on the way to the window. Here they select the first
    // channel, a plain digital output and the layout without a band.
    WriteProfileInt("INOUT", "Ord", 0);
    WriteProfileInt("INOUT", "SetPoint", 0);
    WriteProfileInt("INOUT", "bBand", 0);
    WriteInstrumentInt("VELMORO", "Var Digital 2", 1);
    WriteInstrumentInt("VELMORO", "Mode Digital 2", 3); // a band function without the band layout
    // 40 is stored and 60 is typed below, so the file shows whether the refused OK saved anything.
    WriteInstrumentString("VELMORO", "Set DU Digital 2", "40");
    auto* dlg = new CDigitalOutDlg;
    ASSERT_TRUE(dlg->Create(223, FALSE, m_frame));
    Type(dlg, 1069, "60");
    g_anCommandQueue[0] = 0;
    // The stored function has no item in this layout, so no command can be formed. OK shows a box,
    // and the window stays open for the user to choose a function, unlike the channel without a
    // write command, whose window closes.
    EXPECT_TRUE(ClickAnsweringTheBox(dlg, 1));
    EXPECT_EQ(FindShown<CDigitalOutDlg>(), dlg);
    EXPECT_EQ(g_anCommandQueue[0], 0);
    EXPECT_EQ(ReadKey("VELMORO", "Set DU Digital 2"), "40\n");
    Click(dlg, 2);
}
