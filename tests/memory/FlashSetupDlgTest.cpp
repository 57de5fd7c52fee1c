// The recording-file setup dialog as a real window under Xvfb: view mode
// of an answer, new-file mode and the "W95=" job.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "RamTestSupport.h"
#include "instrument/SharedText.h"
#include "instrument/Variables.h"
#include "link/LinkGlobals.h"
#include "memory/files/ui/FlashMemoryDlg.h"
#include "memory/files/ui/FlashSetupDlg.h"
#include "memory/ui/TestListBox.h"
#include "platform/LangStrings.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "support/AssembledFrameState.h"
#include "support/Toolkit.h"
#include "variables/ComboCodeList.h"

namespace {

// 900 s; on this model the type-0 list holds the record variables (first id 45).
const char kAnswer[] = "00,1,000384,0,000101000000000101000000,45";

class SetupFrame : public AssembledFrameState {
public:
    explicit SetupFrame(wxWindow* parent) : m_parent(parent) { FillCommandTable(); }
    // The leading colons are needed: without them the name finds this one-argument member and not
    // the free function that opens the list window.
    void ShowFlashDirectory(const CString& directory) override { ::ShowFlashDirectory(directory, m_parent); }
    // Forgets the dialog only if it is the current one, so that a late close of an earlier dialog
    // does not wipe out the pointer to a newer one.
    void ProgressDlgClosed(CProgressDlg* dlg) override
    {
        if (m_pProgressDlg == dlg)
            m_pProgressDlg = nullptr;
    }
    wxWindow* m_parent;
};

class FlashSetupTest : public ::testing::Test {
protected:
    // Opens a real list window on a directory holding one type 0 file, the parent on which the
    // setup dialogs open. The instrument's fields are filled in before the caption tables are
    // selected and the list is shown.
    void SetUp() override
    {
        if (!korvane::test::StartToolkit())
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        ASSERT_TRUE(korvane::test::LoadEnglishPack());
        for (int& entry : g_anCommandQueue)
            entry = 0;
        parent = new wxFrame(nullptr, wxID_ANY, "memory");
        parent->Show();
        frame = std::make_unique<SetupFrame>(parent);
        SetSharedWindowHost(frame.get());
        CInstrument& inst = *g_pInstrument;
        inst.m_bConnected = TRUE;
        inst.m_strModel = "KDX 9300";
        inst.m_strSerialNumber = "WXXH00001";
        inst.m_strRelease = "2.10";
        inst.m_strCpu2Options = "None";
        inst.m_strRamSize = "2 MB";
        inst.m_strMemoryTypes = "F";
        inst.m_nWiringMode = 0;
        inst.SelectCaptionTables();
        frame->ShowFlashDirectory("01,990321101500,00,5000,1,0;");
        list = frame->m_pFlashMemoryDlg;
        ASSERT_NE(list, nullptr);
        // With the timer running, a refresh tick could request the directory in the middle of a
        // test and change the state being checked.
        list->GetRefreshTimer().Stop();
    }
    // Runs after a failed SetUp too, hence the checks for null. The windows go from the innermost
    // outwards.
    void TearDown() override
    {
        if (!wxTheApp)
            return;
        if (frame && frame->m_pProgressDlg)
            frame->m_pProgressDlg->Close();
        if (frame && frame->m_pFlashSetupDlg)
            frame->m_pFlashSetupDlg->Destroy();
        if (frame && frame->m_pFlashMemoryDlg)
            frame->m_pFlashMemoryDlg->Destroy();
        parent->Destroy();
        // Top-level windows are deleted only in idle time. This must happen while the frame still
        // exists, because a closing window can call back into it, as ProgressDlgClosed shows.
        wxTheApp->ProcessIdle();
        SetSharedWindowHost(nullptr);
        frame.reset();
        SetLanguagePack(nullptr);
    }
    // Opens the dialog as a child of the list and checks that the frame has registered it, since
    // later steps and TearDown find it through that pointer.
    CFlashSetupDlg* Open(const char* config, BOOL viewOnly)
    {
        CFlashSetupDlg* dlg = OpenFlashSetupDialog(config, "File1", viewOnly, list);
        EXPECT_EQ(frame->m_pFlashSetupDlg, dlg);
        return dlg;
    }
    static wxChoice* Choice(wxWindow* dlg, int id) { return FindControl<wxChoice>(dlg, id); }
    static void ChooseType(CFlashSetupDlg* dlg, int position)
    {
        Choice(dlg, IDC_FS_FILE_TYPE)->SetSelection(position);
        // Setting the selection in code raises no event in wxWidgets, so the handler that rebuilds
        // the dialog for the new type has to be called by hand.
        dlg->OnSelchangeFileType();
    }
    // Row of the variable with this protocol number, or -1. The list rows and the combo code table
    // share their index, so the answer holds only until the list is filled again.
    static int IndexOfId(CTestListBox* variables, const char* id)
    {
        for (int i = 0; i < variables->GetCount(); ++i)
            if (CString(VariableCodeToProtocolId(GetComboVariableCode(i))) == id)
                return i;
        return -1;
    }
    static void Press(wxWindow* dlg, int id) { korvane::test::Click(dlg, id); }
    // Presses OK; a message box that comes up is closed and its text kept.
    std::string PressOkNoting(CFlashSetupDlg* dlg)
    {
        // Both values are shared with the callback because it may run after this method has
        // returned. If no box opens, it stays pending until later event processing, finds the flag
        // cleared and does nothing.
        auto shown = std::make_shared<std::string>();
        auto armed = std::make_shared<bool>(true);
        // Clicking OK blocks while a message box is open, so the box has to be closed from inside
        // its own event loop. The callback queued here runs there, keeps the text and ends the
        // box.
        wxTheApp->CallAfter([shown, armed] {
            if (!*armed)
                return;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* box = dynamic_cast<CMessageDlg*>(w); box && box->IsModal()) {
                    *shown = box->m_strText.str();
                    box->EndModal(IDOK);
                }
        });
        Press(dlg, IDOK);
        // No box came: the answer must not close a later one.
        *armed = false;
        return *shown;
    }
    std::string Queued() const
    {
        std::string text;
        for (int i = 0; i < COMMAND_QUEUE_SIZE && g_anCommandQueue[i]; ++i)
            text += (text.empty() ? "" : " ") + frame->m_astrCommandText[g_anCommandQueue[i]].str();
        return text;
    }

    wxFrame* parent = nullptr;
    std::unique_ptr<SetupFrame> frame;
    // Owned by the toolkit, not by the fixture: it is destroyed through the frame's pointer in
    // TearDown and must not be deleted here.
    CFlashMemoryDlg* list = nullptr;
};

} // namespace

TEST_F(FlashSetupTest, ViewModeShowsTheAnswerReadOnly)
{
    CFlashSetupDlg* dlg = Open(kAnswer, TRUE);
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(list->IsEnabled());
    // The answer gives the interval in hexadecimal seconds: 000384 is 900 s, which the type 0 list
    // offers as 15 minutes.
    EXPECT_EQ(Choice(dlg, IDC_FS_INTERVAL)->GetStringSelection(), "15");
    EXPECT_TRUE(dlg->GetTitle().EndsWith(" - File1"));
    CTestListBox* variables = dlg->GetVariableList();
    ASSERT_NE(variables, nullptr);
    const int at = IndexOfId(variables, "45");
    ASSERT_GE(at, 0);
    // Item data 1 means checked, 0 unchecked. The loop makes sure that the variable of the answer
    // is the only one marked.
    EXPECT_EQ(variables->GetItemData(at), 1);
    for (int i = 0; i < variables->GetCount(); ++i)
        EXPECT_EQ(variables->GetItemData(i), i == at ? 1 : 0) << i;
    EXPECT_TRUE(variables->IsLocked());
    variables->SetCurSel(at);
    variables->ToggleCurrent();
    EXPECT_EQ(variables->GetItemData(at), 1) << "a read-only list does not toggle";
    EXPECT_FALSE(FindControlWindow(dlg, IDOK)->IsShown());
    EXPECT_FALSE(FindControlWindow(dlg, IDCANCEL)->IsShown());
    EXPECT_FALSE(FindControlWindow(dlg, IDC_FS_FILE_TYPE)->IsEnabled());
    Press(dlg, IDC_FS_CLOSE);
    // Closing only schedules the deletion; after the idle pass the dialog is gone and has cleared
    // the frame's pointer.
    wxTheApp->ProcessIdle();
    EXPECT_EQ(frame->m_pFlashSetupDlg, nullptr);
    EXPECT_TRUE(list->IsEnabled());

    // The same seconds under the other types.
    dlg = Open("01,1,000384,0,000101000000000101000000,02", TRUE);
    // The same 900 s in two other units: type 1 shows them as minutes in four digits, "0015", and
    // type 3 as plain seconds, "900".
    EXPECT_EQ(FindControl<wxTextCtrl>(dlg, IDC_FS_SECONDS)->GetValue(), "0015");
    EXPECT_TRUE(FindControlWindow(dlg, IDC_FS_SECONDS)->IsShown());
    dlg->Destroy();
    wxTheApp->ProcessIdle();
    dlg = Open("03,1,000384,0,000101000000000101000000,02", TRUE);
    EXPECT_EQ(FindControl<wxTextCtrl>(dlg, IDC_FS_SECONDS)->GetValue(), "900");
    EXPECT_EQ(dlg->m_strUnit, "Sec");
    const int voltage = IndexOfId(dlg->GetVariableList(), "02");
    ASSERT_GE(voltage, 0);
    EXPECT_EQ(dlg->GetVariableList()->GetItemData(voltage), 1);
}

TEST_F(FlashSetupTest, NewFileSendsTheComposedSetup)
{
    CFlashSetupDlg* dlg = Open(kNewRecordingFileConfig, FALSE);
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(FindControlWindow(dlg, IDC_FS_CLOSE)->IsShown());
    // The new-file setup starts on "01", so the "15" chosen further down is a real change and not
    // the default going out again.
    EXPECT_EQ(Choice(dlg, IDC_FS_INTERVAL)->GetStringSelection(), "01");
    EXPECT_FALSE(FindControlWindow(dlg, 1165)->IsEnabled());
    EXPECT_EQ(FindControl<wxTextCtrl>(dlg, 1164)->GetValue(), "01");
    CTestListBox* variables = dlg->GetVariableList();
    EXPECT_FALSE(variables->IsLocked());

    // Nothing checked: OK sends nothing and the dialog stays.
    PressOkNoting(dlg);
    EXPECT_EQ(Queued(), "");
    ASSERT_EQ(frame->m_pFlashSetupDlg, dlg);

    const int at = IndexOfId(variables, "45");
    ASSERT_GE(at, 0);
    // Sets the check mark directly through the item data, without a click on the row.
    variables->SetItemData(at, 1);
    Choice(dlg, IDC_FS_INTERVAL)->SetStringSelection("15");
    PressOkNoting(dlg);
    // The command carries the interval in decimal, 000900 for 15 minutes, whereas an answer
    // carries the same interval as hexadecimal 000384. The two texts are therefore not
    // interchangeable.
    EXPECT_EQ(Queued(), "W95=00,1,000900,0,000101000000000101000000,45");
    EXPECT_EQ(g_anCommandQueue[0], CMD_W95_159);
    ASSERT_NE(frame->m_pProgressDlg, nullptr);
    EXPECT_EQ(frame->m_pProgressDlg->m_strLine2, LoadLangString(60050));
    // The job window belongs to the list and not to the setup dialog, which goes away in the idle
    // pass that follows and would take its child along.
    EXPECT_EQ(frame->m_pProgressDlg->GetParent(), list);
    wxTheApp->ProcessIdle();
    EXPECT_EQ(frame->m_pFlashSetupDlg, nullptr);
}

// Every item of the variable list names its quantity; on this model the
// first type lists the system's power records, each with the record suffix
// of wiring mode 0.
TEST_F(FlashSetupTest, TheVariablesAreListedByName)
{
    CFlashSetupDlg* dlg = Open(kNewRecordingFileConfig, FALSE);
    ASSERT_NE(dlg, nullptr);
    CTestListBox* variables = dlg->GetVariableList();
    std::vector<std::string> names;
    for (int i = 0; i < variables->GetCount(); ++i)
        names.push_back(variables->GetText(i).str());
    EXPECT_EQ(names, (std::vector<std::string>{"System active power rec.0", "System reactive power-I rec.0",
                                               "System reactive power-C rec.0", "System apparent power rec.0"}));

    // The ending common to the power records: a blank, the record word and the wiring mode 0. It
    // is cut off below, so that a row made of the ending alone is caught as a row without a name.
    const std::string suffix = " " + LoadLangString(125).str() + "0";
    for (unsigned position = 0; position < Choice(dlg, IDC_FS_FILE_TYPE)->GetCount(); ++position) {
        ChooseType(dlg, static_cast<int>(position));
        // An empty list would pass the inner loop without a single check, so it has to fail here.
        ASSERT_GT(variables->GetCount(), 0) << position;
        for (int i = 0; i < variables->GetCount(); ++i) {
            std::string name = variables->GetText(i).str();
            if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                name.resize(name.size() - suffix.size());
            EXPECT_FALSE(name.empty()) << "type position " << position << ", item " << i;
            // The cast is required: isalpha is undefined for negative values, and a plain char may
            // be negative for letters outside ASCII.
            EXPECT_TRUE(!name.empty() && std::isalpha(static_cast<unsigned char>(name[0])))
                << "type position " << position << ", item " << i << ": \"" << variables->GetText(i).str() << "\"";
        }
    }
}

TEST_F(FlashSetupTest, IntervalsByTypeAndTheTypeSwitch)
{
    struct Case {
        int position;
        const char* interval; // combo text, or the edit's text
        const char* seconds;
    };
    // The position is also the type number in the command. "DMD" goes out as 3660 s, that is 61
    // minutes; "0015" is 15 minutes, or 900 s; type 3 takes seconds as they are, so "30" stays 30.
    const Case cases[] = {{0, "DMD", "003660"}, {1, "0015", "000900"}, {3, "30", "000030"}};
    for (const Case& c : cases) {
        // Emptied in each round, as the comparison looks only at the start of the queue text and
        // would otherwise read the previous command.
        for (int& entry : g_anCommandQueue)
            entry = 0;
        CFlashSetupDlg* dlg = Open(kNewRecordingFileConfig, FALSE);
        ASSERT_NE(dlg, nullptr);
        ChooseType(dlg, c.position);
        if (c.position == 0)
            Choice(dlg, IDC_FS_INTERVAL)->SetStringSelection(c.interval);
        else
            FindControl<wxTextCtrl>(dlg, IDC_FS_SECONDS)->ChangeValue(c.interval);
        dlg->GetVariableList()->SetItemData(0, 1);
        PressOkNoting(dlg);
        // The first 15 characters cover the command, the type, the second field and the six
        // interval digits. What follows depends on the variable checked and is left out.
        EXPECT_EQ(Queued().substr(0, 15), "W95=0" + std::to_string(c.position) + ",1," + c.seconds)
            << c.interval;
        // The job window of this round is closed, and the idle pass completes the deletions before
        // the next dialog opens.
        if (frame->m_pProgressDlg)
            frame->m_pProgressDlg->Close();
        wxTheApp->ProcessIdle();
    }

    CFlashSetupDlg* dlg = Open(kNewRecordingFileConfig, FALSE);
    // Type 3 uses the text field for seconds and type 0 the drop-down list. Only one of them may
    // be visible, and the unit text changes with it.
    ChooseType(dlg, 3);
    EXPECT_TRUE(FindControlWindow(dlg, IDC_FS_SECONDS)->IsShown());
    EXPECT_FALSE(FindControlWindow(dlg, IDC_FS_INTERVAL)->IsShown());
    EXPECT_EQ(dlg->m_strUnit, "Sec");
    ChooseType(dlg, 0);
    EXPECT_FALSE(FindControlWindow(dlg, IDC_FS_SECONDS)->IsShown());
    EXPECT_TRUE(FindControlWindow(dlg, IDC_FS_INTERVAL)->IsShown());
    EXPECT_EQ(dlg->m_strUnit, ExtractListItem(LoadLangString(60305), 0, '/'));
}

TEST_F(FlashSetupTest, RefusedSetupsSendNothing)
{
    CFlashSetupDlg* dlg = Open(kNewRecordingFileConfig, FALSE);
    dlg->GetVariableList()->SetItemData(0, 1);
    // Clock mode with start = stop.
    FindControl<wxCheckBox>(dlg, IDC_FS_CLOCK_MODE)->SetValue(true);
    // A new setup has equal start and stop times, so ticking clock mode is enough for a refusal.
    // The message box puts a line break before the text.
    EXPECT_EQ(PressOkNoting(dlg), "\n" + LoadLangString(60664).str());
    EXPECT_EQ(Queued(), "");
    EXPECT_EQ(frame->m_pFlashSetupDlg, dlg);
    // Clock mode must be off again, or its refusal could come before the interval check tested
    // next.
    FindControl<wxCheckBox>(dlg, IDC_FS_CLOCK_MODE)->SetValue(false);

    // An interval of 0 or of more than six digits of seconds: said, not sent.
    ChooseType(dlg, 3);
    // One value below the range, one just above it, and no text at all. The command has six digits
    // for the seconds, so 999999 is the largest it can carry.
    for (const char* seconds : {"0", "1000000", ""}) {
        FindControl<wxTextCtrl>(dlg, IDC_FS_SECONDS)->ChangeValue(seconds);
        EXPECT_NE(PressOkNoting(dlg).find("999999 seconds"), std::string::npos) << seconds;
        EXPECT_EQ(Queued(), "");
        EXPECT_EQ(frame->m_pFlashSetupDlg, dlg);
    }
    ChooseType(dlg, 0);

    // One file per type on memories with R and D but no F.
    g_pInstrument->m_strMemoryTypes = "RD";
    EXPECT_EQ(PressOkNoting(dlg), "\n" + LoadLangString(60665).str());
    EXPECT_EQ(Queued(), "");
    EXPECT_EQ(frame->m_pFlashSetupDlg, dlg);
}
