// The RAM setup dialog and its sub-dialogs on real windows: what they show,
// what they store and the job their send queues.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "RamTestSupport.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "memory/ui/MinMaxMemoryDlg.h"
#include "memory/ui/RamSetupDlg.h"
#include "memory/ui/SampleVarsDlg.h"
#include "memory/ui/TestListBox.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "state/EngineCommand.h"
#include "support/AssembledFrameState.h"
#include "support/Toolkit.h"
#include "state/ReportedValues.h"

using namespace ramtest;

namespace {

// Opens the RAM setup dialog and its sub-dialogs as live windows and checks three results: the
// control texts, the queued link commands and the keys left in the settings file. A test first
// describes a device in g_pInstrument and writes its keys, and only then opens the dialog, which
// takes its starting state from both. Helpers find controls by id and send the events a user's
// action would send; Job() turns the queue into command texts. The queue, the job flag, the
// language pack and the settings file outlive a single test, so the fixture resets them.
void ClearRamSetupQueue()
{
    for (int& entry : g_anCommandQueue)
        entry = 0;
    g_bQueuedJob = FALSE;
}

template <class T>
T* Find(wxWindow* dlg, int id)
{
    return FindControl<T>(dlg, id);
}

// The user's tick: the box changes, then its handler runs.
void Tick(wxWindow* dlg, int id, bool on)
{
    auto* box = Find<wxCheckBox>(dlg, id);
    // ASSERT_NE leaves only this helper, not the calling test, so a missing box is reported and
    // the test carries on.
    ASSERT_NE(box, nullptr) << id;
    // wxCheckBox::SetValue sends no event, so the one a click would raise is built below; without
    // it the box would change and the dialog would not react.
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetEventObject(box);
    event.SetInt(on ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

// The dialog's handler runs inside SetValue and may rewrite the field, so read the result back
// with Text() instead of assuming it equals what was typed.
void Type(wxWindow* dlg, int id, const char* text)
{
    auto* edit = Find<wxTextCtrl>(dlg, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->SetValue(text); // raises the change event, as typing does
}

std::string Text(wxWindow* dlg, int id)
{
    if (auto* edit = Find<wxTextCtrl>(dlg, id))
        return edit->GetValue().ToStdString();
    if (wxWindow* w = FindControlWindow(dlg, id))
        return w->GetLabel().ToStdString();
    return "<none>";
}

void PressRamSetupButton(wxWindow* dlg, int id)
{
    korvane::test::Click(dlg, id);
}

using korvane::test::AllShown;

// Gives each test a clean settings file, a frame with its command table filled, an empty queue and
// a visible parent window. The frame belongs to the fixture; the wx windows are released through
// Destroy().
class RamSetupWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
        // wxTheApp and parent before using them.
        if (!korvane::test::StartToolkit())
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        ASSERT_TRUE(korvane::test::LoadEnglishPack());
        ClearProfile();
        frame = std::make_unique<AssembledFrameState>();
        frame->FillCommandTable();
        ClearRamSetupQueue();
        parent = new wxFrame(nullptr, wxID_ANY, "parent");
        parent->Show();
    }
    void TearDown() override
    {
        if (!wxTheApp)
            return;
        // Works on a copy because destroying a window can change wxTopLevelWindows while it is
        // being walked. The parent is left for last.
        for (wxWindow* w : std::vector<wxWindow*>(wxTopLevelWindows.begin(), wxTopLevelWindows.end()))
            if (w != parent && !w->IsBeingDeleted())
                w->Destroy();
        if (parent)
            parent->Destroy();
        // Destroy() may only mark a window for deletion; the idle pass deletes it. This comes
        // before frame.reset() so that the windows go while the frame still exists.
        wxTheApp->ProcessIdle();
        frame.reset();
        g_bQueuedJob = FALSE;
        SetLanguagePack(nullptr);
    }
    // Write keys and set up the instrument before calling this. The check on Create is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value. A dialog the test
    // leaves open is destroyed in TearDown.
    CRamSetupDlg* Open(int templateId = IDD_RAM_SETUP)
    {
        auto* dlg = new CRamSetupDlg;
        EXPECT_TRUE(dlg->Create(templateId, parent));
        dlg->Show();
        return dlg;
    }
    // The queued job as the link will send it.
    std::vector<std::string> Job() const
    {
        std::vector<std::string> job;
        // A zero entry ends the queue. Each entry is an index into the command text table, so two
        // queued commands can have different texts only if they have different ids.
        for (int i = 0; i < COMMAND_QUEUE_SIZE && g_anCommandQueue[i]; ++i)
            job.push_back(frame->m_astrCommandText[g_anCommandQueue[i]].str());
        return job;
    }
    // Stores a setup with the four areas on, two sampled variables ("0102", two characters each)
    // and a sampling window. The window's six start and six stop fields are stored under separate
    // keys and are later joined into one W97 command.
    void KeysOfTheAcceptanceSetup()
    {
        for (const char* key : {"Energies", "Armoniche", "Min Max", "Samples", "Tensione", "Corrente"})
            WriteInstrumentInt(RAM_SETUP_SECTION, key, 1);
        WriteInstrumentString(RAM_SETUP_SECTION, "IntegrationTime", "15");
        WriteInstrumentString(RAM_SETUP_SECTION, "HarmSaveTime", "15");
        WriteInstrumentString(RAM_SETUP_SECTION, "SaTime", "60");
        WriteInstrumentString(RAM_SETUP_SECTION, "SamVars", "0102");
        const char* start[] = {"24", "06", "01", "08", "00", "00"};
        const char* stop[] = {"24", "06", "30", "18", "30", "00"};
        for (int f = 0; f < RAM_SAMPLING_FIELDS; ++f) {
            WriteInstrumentString(RAM_SETUP_SECTION, g_apszSamplingStartKeys[f], start[f]);
            WriteInstrumentString(RAM_SETUP_SECTION, g_apszSamplingStopKeys[f], stop[f]);
        }
    }

    std::unique_ptr<AssembledFrameState> frame;
    wxFrame* parent = nullptr;
};

} // namespace

TEST_F(RamSetupWindow, EmptySectionOpensWithDefaults)
{
    MakeKdx9300(*g_pInstrument);
    CRamSetupDlg* dlg = Open();
    // The dialog is not modal in the wx sense; it blocks its parent by disabling it, so the
    // parent's state shows whether the dialog still holds it.
    EXPECT_FALSE(parent->IsEnabled());
    for (int id : {IDC_AREA_ENERGIES, IDC_AREA_HARMONICS, IDC_AREA_MINMAX, IDC_AREA_SAMPLES})
        EXPECT_FALSE(Find<wxCheckBox>(dlg, id)->GetValue()) << id;
    EXPECT_EQ(Text(dlg, IDC_MINMAX_TIME), "0060");
    EXPECT_EQ(Text(dlg, IDC_SAMPLE_TIME), "0060");
    EXPECT_EQ(Text(dlg, 1163), "01");
    EXPECT_EQ(Text(dlg, 1164), "01");
    EXPECT_EQ(Text(dlg, 1165), "96");
    EXPECT_EQ(Text(dlg, 1157), "00");
    EXPECT_EQ(Find<wxChoice>(dlg, IDC_INTEGRATION_TIME)->GetStringSelection(), "15");
    EXPECT_EQ(Find<wxChoice>(dlg, IDC_HARM_SAVE_TIME)->GetStringSelection(), "15");
    // The "2 M" of the instrument is shown in kilobytes: 2 * 1024 = 2048.
    EXPECT_EQ(Text(dlg, 1269), "2048 k");
    EXPECT_EQ(Text(dlg, 1268), "---");
    // Cancel stores nothing and gives the parent back.
    PressRamSetupButton(dlg, 2);
    // Lets the closing of the dialog finish before the parent and the file are checked.
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(parent->IsEnabled());
    EXPECT_EQ(IniKey(ReadIniWithPython(), RAM_SETUP_SECTION, "Energies"), "<none>");
}

TEST_F(RamSetupWindow, OkQueuesTheWholeSetupInOrder)
{
    MakeKdx9300(*g_pInstrument);
    KeysOfTheAcceptanceSetup();
    CRamSetupDlg* dlg = Open();
    EXPECT_EQ(Text(dlg, 1261), "256 k");
    EXPECT_EQ(Text(dlg, 1270), "2005 k");
    PressRamSetupButton(dlg, 1);
    // The order matters as much as the texts. The integration time goes first, then the area
    // flags, then the details of the areas. Times are padded to four digits here: the stored "15"
    // becomes 0015 and "60" becomes 0060. W97 is the start fields followed by the stop fields. W95
    // occurs three times with different contents, so each needs a command table entry of its own.
    EXPECT_EQ(Job(), (std::vector<std::string> {"W98=15", "W94=1,1,1,1", "W95=1,0060,6468", "W95=2,0015",
                                                "W97=240601080000240630183000", "W95=3,0060,0102"}));
    EXPECT_TRUE(g_bQueuedJob);
    // Captions run parallel to the queue: index 5 is the sixth command, the W95 for the samples.
    EXPECT_EQ(frame->m_astrQueueCaption[5], frame->m_astrCommandDescr[CMD_W95]);
    ASSERT_NE(frame->m_pProgressDlg, nullptr);
    EXPECT_EQ(frame->m_pProgressDlg->m_strLine1, LoadLangString(60043));
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(AllShown<CRamSetupDlg>().empty());
    // The keys read back as another program reads them.
    IniMap ini = ReadIniWithPython();
    // This key was not stored beforehand, so OK also writes values that the dialog took from its
    // defaults.
    EXPECT_EQ(IniKey(ini, RAM_SETUP_SECTION, "Min/Max Time"), "0060");
    // The key keeps the unpadded "60"; only the command carries 0060.
    EXPECT_EQ(IniKey(ini, RAM_SETUP_SECTION, "SaTime"), "60");
    EXPECT_EQ(IniKey(ini, RAM_SETUP_SECTION, "AutoDL"), "0");
    EXPECT_EQ(IniKey(ini, RAM_SETUP_SECTION, "EnergyTimeHi"), "0");
}

TEST_F(RamSetupWindow, SendButtonWritesOnlyWhatChanged)
{
    MakeKdx9300(*g_pInstrument);
    KeysOfTheAcceptanceSetup();
    // Replaces the "15" just stored, so that choosing "15" in the dialog counts as a change.
    WriteInstrumentString(RAM_SETUP_SECTION, "IntegrationTime", "05");
    CRamSetupDlg* dlg = Open();
    auto* list = Find<wxChoice>(dlg, IDC_INTEGRATION_TIME);
    // Setting the selection from code sends no event, so the choice event has to follow by hand.
    list->SetStringSelection("15");
    wxCommandEvent event(wxEVT_CHOICE, IDC_INTEGRATION_TIME);
    event.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(event);
    PressRamSetupButton(dlg, IDC_SEND_RAM_SETUP);
    // The areas are ticked in the stored setup, yet a single command goes out. OK would queue the
    // whole setup, as the test above shows.
    EXPECT_EQ(Job(), (std::vector<std::string> {"W98=15"}));
}

// With nothing edited, the send button must still close the dialog and enable the parent, while
// the queue stays empty and no job is flagged.
TEST_F(RamSetupWindow, NothingToSendGivesPollingBack)
{
    MakeKdx9300(*g_pInstrument);
    CRamSetupDlg* dlg = Open();
    PressRamSetupButton(dlg, IDC_SEND_RAM_SETUP);
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(g_bQueuedJob);
    EXPECT_TRUE(Job().empty());
    EXPECT_TRUE(parent->IsEnabled());
    EXPECT_TRUE(AllShown<CRamSetupDlg>().empty());
}

TEST_F(RamSetupWindow, WiringModeAndAreaBudget)
{
    MakeKdx9300(*g_pInstrument, "32 k");
    g_pInstrument->m_nWiringMode = 1;
    WriteInstrumentInt(RAM_SETUP_SECTION, "TensioneL1", 1);
    CRamSetupDlg* dlg = Open();
    Tick(dlg, IDC_AREA_MINMAX, true);
    // Collected in the order of g_anRamMinMaxCheckIds, so the expected list below depends on that
    // order as well as on the ids. Wiring mode 1 leaves six of the boxes usable.
    std::vector<int> enabled;
    for (int id : g_anRamMinMaxCheckIds)
        if (Find<wxCheckBox>(dlg, id)->IsEnabled())
            enabled.push_back(id);
    EXPECT_EQ(enabled, (std::vector<int> {1101, 1105, 1114, 1115, 1116, 1117}));
    EXPECT_FALSE(Find<wxCheckBox>(dlg, 1102)->GetValue());
    EXPECT_EQ(Text(dlg, 1262), "30 k");
    // "32 k" takes one area: a second one stays unticked, the sizes stay.
    Tick(dlg, IDC_AREA_ENERGIES, true);
    // The handler undoes the tick itself, so the box must be read again after the event.
    EXPECT_FALSE(Find<wxCheckBox>(dlg, IDC_AREA_ENERGIES)->GetValue());
    EXPECT_EQ(Text(dlg, 1262), "30 k");
    EXPECT_EQ(Text(dlg, 1261), "0 k");
}

TEST_F(RamSetupWindow, ZeroZeroInADayField)
{
    struct Case {
        const char* model;
        const char* serial;
        const char* release;
        const char* expected;
    } cases[] = {{"KDX 9300", "WXAH00123", "2.00", "00"}, {"KDX 9200", "XXA500123", "4.90", ""}};
    // The outcome for "00" depends on the instrument: the KDX 9300 keeps it and the KDX 9200
    // empties the field. "32" is emptied on both. Model, serial number and release change together
    // here, so the cases do not show which of them decides.
    for (const Case& c : cases) {
        MakeInstrument(*g_pInstrument, c.model, c.serial, c.release, "512 k");
        WriteInstrumentInt(RAM_SETUP_SECTION, "Samples", 1);
        CRamSetupDlg* dlg = Open();
        Type(dlg, 1163, "00");
        EXPECT_EQ(Text(dlg, 1163), c.expected) << c.model;
        Type(dlg, 1163, "32");
        EXPECT_EQ(Text(dlg, 1163), "") << c.model;
        // Cancel, so that nothing typed in this round is stored for the next one.
        PressRamSetupButton(dlg, 2);
        wxTheApp->ProcessIdle();
    }
}

TEST_F(RamSetupWindow, Hvl2400WarningDeclinedKeepsTheDialog)
{
    MakeInstrument(*g_pInstrument, "HVL 2400", "XXAX00123", "1.11", "2 M");
    g_pInstrument->m_nPhaseMapMode = 1;
    WriteInstrumentInt(RAM_SETUP_SECTION, "Min Max", 1);
    // Ticks twelve positions in every row, which makes the variable list sent later a long one.
    for (int r = 0; r < RAM_MMM_ROWS; ++r)
        WriteInstrumentString(RAM_SETUP_SECTION, g_apszMmmRowKeys[r], "111111111111");
    CRamSetupDlg* dlg = Open(IDD_RAM_SETUP_OTHER);
    EXPECT_FALSE(FindControlWindow(dlg, IDC_SEND_RAM_SETUP)->IsShown());
    EXPECT_TRUE(FindControlWindow(dlg, IDC_MINMAX_VARS)->IsShown());
    EXPECT_EQ(Text(dlg, IDC_MINMAX_VARS).find('@'), std::string::npos);
    EXPECT_FALSE(Find<wxCheckBox>(dlg, 1101)->IsEnabled());
    int asked = 0;
    // The OK press below opens a modal box and does not return until that box is closed. The
    // answer is therefore posted beforehand and runs inside the box's own event loop; posted
    // afterwards, it would never be reached.
    wxTheApp->CallAfter([&] {
        for (CMessageDlg* box : AllShown<CMessageDlg>()) {
            ++asked;
            box->EndModal(IDCANCEL);
        }
    });
    PressRamSetupButton(dlg, 1);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(g_bQueuedJob);
    EXPECT_EQ(AllShown<CRamSetupDlg>().size(), 1u);
    // Accepted: the min/max text goes first, the areas second.
    wxTheApp->CallAfter([&] {
        for (CMessageDlg* box : AllShown<CMessageDlg>())
            box->EndModal(IDOK);
    });
    PressRamSetupButton(dlg, 1);
    std::vector<std::string> job = Job();
    ASSERT_EQ(job.size(), 2u);
    // The prefix "W95=1,0001," is 11 characters long and the variables take the other 152.
    EXPECT_EQ(job[0].substr(0, 11), "W95=1,0001,");
    EXPECT_EQ(job[0].size(), 11u + 152u);
    // Only the min/max area is stored as on, hence a single 1 in second place. The areas come last
    // here, whereas the KDX 9300 setup sends them before its W95 commands.
    EXPECT_EQ(job[1], "W94=0,1,0,0");
}

TEST_F(RamSetupWindow, SampledVariablesList)
{
    MakeKdx9300(*g_pInstrument, "2 M", "2.00");
    g_pInstrument->SelectCaptionTables();
    WriteInstrumentInt(RAM_SETUP_SECTION, "Samples", 1);
    CRamSetupDlg* setup = Open();
    // Opens the variable list over the setup dialog, which stays disabled until the list closes.
    PressRamSetupButton(setup, IDC_SAMPLE_VARS);
    auto dialogs = AllShown<CSampleVarsDlg>();
    ASSERT_EQ(dialogs.size(), 1u);
    CSampleVarsDlg* dlg = dialogs[0];
    EXPECT_FALSE(setup->IsEnabled());
    CTestListBox* list = dlg->m_listVariables;
    ASSERT_NE(list, nullptr);
    auto itemOf = [dlg](int code) {
        for (size_t i = 0; i < dlg->m_anItemCodes.size(); ++i)
            if (dlg->m_anItemCodes[i] == code)
                return static_cast<int>(i);
        return -1;
    };
    // Later steps address rows through these codes, so the test stops here if one of them is not
    // offered.
    for (int code : {1, 2, 31, 201})
        ASSERT_GE(itemOf(code), 0) << code;
    // The button's label follows its next action: text 60632 now, and 60631 once everything is
    // ticked.
    EXPECT_EQ(Text(dlg, IDC_SELECT_ALL), LoadLangStringW(60632).ToStdString());
    for (int code : {1, 2, 31})
        list->SetItemData(itemOf(code), 1);
    PressRamSetupButton(dlg, 1);
    // Each code takes two characters, in list order: 1, 2 and 31 give "01", "02" and "31".
    EXPECT_EQ(GetProfileString(RAM_SETUP_SECTION, "SamVars", "?"), "010231");
    EXPECT_TRUE(setup->IsEnabled());
    EXPECT_NE(Text(setup, 1268), "---");

    // Code 201 is kept in two characters and comes back ticked.
    WriteInstrumentString(RAM_SETUP_SECTION, "SamVars", "");
    PressRamSetupButton(setup, IDC_SAMPLE_VARS);
    dlg = AllShown<CSampleVarsDlg>().at(0);
    dlg->m_listVariables->SetItemData(itemOf(201), 1);
    PressRamSetupButton(dlg, 1);
    // 201 is 20 tens and 1. A single digit cannot hold 20, and K is the letter for 20 when A
    // counts as 10.
    EXPECT_EQ(GetProfileString(RAM_SETUP_SECTION, "SamVars", "?"), "K1");
    PressRamSetupButton(setup, IDC_SAMPLE_VARS);
    dlg = AllShown<CSampleVarsDlg>().at(0);
    EXPECT_EQ(dlg->m_listVariables->GetItemData(itemOf(201)), 1);
    // Select all, twice.
    PressRamSetupButton(dlg, IDC_SELECT_ALL);
    EXPECT_EQ(Text(dlg, IDC_SELECT_ALL), LoadLangStringW(60631).ToStdString());
    for (int i = 0; i < dlg->m_listVariables->GetCount(); ++i)
        EXPECT_EQ(dlg->m_listVariables->GetItemData(i), 1) << i;
    PressRamSetupButton(dlg, IDC_SELECT_ALL);
    for (int i = 0; i < dlg->m_listVariables->GetCount(); ++i)
        EXPECT_EQ(dlg->m_listVariables->GetItemData(i), 0) << i;
    // Cancel after clearing the ticks: the stored "K1" must survive although the list showed
    // nothing selected.
    PressRamSetupButton(dlg, 2);
    EXPECT_EQ(GetProfileString(RAM_SETUP_SECTION, "SamVars", "?"), "K1");
    // It goes out as id 41.
    PressRamSetupButton(setup, 1);
    ASSERT_FALSE(Job().empty());
    EXPECT_EQ(Job().back(), "W95=3,0060,41");
}

// Uses the dialog of numbered boxes. Stored text is read in pairs of characters, turned into ticks
// and written back by OK, so bad input is gone after one round. "0102031" gives 1, 2 and 3 and
// loses the odd last character. In "35-1x9" neither 35 nor -1 ticks a box, and only box 0 ends up
// ticked.
TEST_F(RamSetupWindow, SampleNumbersByWiringMode)
{
    MakeInstrument(*g_pInstrument, "KDX 9200", "XXA500123", "4.90", "512 k");
    const struct {
        int wiring;
        const char* stored;
        std::vector<int> ticked;
        const char* written;
    } cases[] = {
        {6, "0305", {}, ""},
        {0, "0102031", {1, 2, 3}, "010203"},
        {0, "35-1x9", {0}, "00"},
    };
    for (const auto& c : cases) {
        g_pInstrument->m_nWiringMode = c.wiring;
        WriteInstrumentString(RAM_SETUP_SECTION, "SamVars", c.stored);
        auto* dlg = new CSampleVarsDlg2;
        ASSERT_TRUE(dlg->Create(parent));
        dlg->Show();
        std::vector<int> ticked;
        for (int n = 0; n < SAMPLE_VAR_COUNT; ++n)
            if (Find<wxCheckBox>(dlg, IDC_SAMPLE_VAR_FIRST + n)->GetValue())
                ticked.push_back(n);
        EXPECT_EQ(ticked, c.ticked) << c.stored;
        // Wiring mode 6 disables box 3, and the stored "0305" leaves no tick at all, so OK writes
        // an empty string.
        if (c.wiring == 6) {
            EXPECT_FALSE(Find<wxCheckBox>(dlg, IDC_SAMPLE_VAR_FIRST + 3)->IsEnabled());
            EXPECT_TRUE(Find<wxCheckBox>(dlg, IDC_SAMPLE_VAR_FIRST + 34)->IsEnabled());
        }
        PressRamSetupButton(dlg, 1);
        EXPECT_EQ(GetProfileString(RAM_SETUP_SECTION, "SamVars", "?"), c.written) << c.stored;
        wxTheApp->ProcessIdle();
    }
}

TEST_F(RamSetupWindow, MinMaxMemoryKeys)
{
    MakeInstrument(*g_pInstrument, "HVL 2400", "XXAX00123", "1.11", "2 M");
    g_pInstrument->m_nPhaseMapMode = 1;
    auto* dlg = new CMinMaxMemoryDlg;
    ASSERT_TRUE(dlg->Create(IDD_MINMAX_MEMORY, parent));
    dlg->Show();
    EXPECT_EQ(Text(dlg, IDC_MMM_TIME), "0001");
    PressRamSetupButton(dlg, 1);
    IniMap ini = ReadIniWithPython();
    EXPECT_EQ(IniKey(ini, RAM_SETUP_SECTION, "MMMVar"), "00000000");
    // Each row is stored under two keys: twelve digits for the single positions and four, with the
    // suffix _3PH, for the three-phase ones.
    for (int r = 0; r < RAM_MMM_ROWS; ++r) {
        EXPECT_EQ(IniKey(ini, RAM_SETUP_SECTION, g_apszMmmRowKeys[r]), "000000000000");
        EXPECT_EQ(IniKey(ini, RAM_SETUP_SECTION, std::string(g_apszMmmRowKeys[r]) + "_3PH"), "0000");
    }
    EXPECT_EQ(IniKey(ini, RAM_SETUP_SECTION, "MMMTime"), "0001");

    // Phase-map mode 2: a row button over one three-phase tick clears it,
    // pressed again it ticks all sixteen.
    g_pInstrument->m_nPhaseMapMode = 2;
    // The third digit is set, which is the box at offset 2 of row 1. With four three-phase boxes
    // to a row, that is 1438 + 4 + 2.
    WriteInstrumentString(RAM_SETUP_SECTION, "MMMPF_3PH", "0010");
    // Fifteen digits for a row of twelve: the last three are dropped, and OK writes back
    // "100000000000".
    WriteInstrumentString(RAM_SETUP_SECTION, "MMMI", "100000000000111");
    dlg = new CMinMaxMemoryDlg;
    ASSERT_TRUE(dlg->Create(IDD_MINMAX_MEMORY_3PH, parent));
    dlg->Show();
    EXPECT_TRUE(Find<wxCheckBox>(dlg, 1438 + 4 + 2)->GetValue());
    PressRamSetupButton(dlg, IDC_MMM_ROW_FIRST + 1);
    EXPECT_FALSE(Find<wxCheckBox>(dlg, 1438 + 4 + 2)->GetValue());
    PressRamSetupButton(dlg, IDC_MMM_ROW_FIRST + 1);
    Type(dlg, IDC_MMM_TIME, "7");
    PressRamSetupButton(dlg, 1);
    // The map is a snapshot of the file, so it has to be read again after the second OK.
    ini = ReadIniWithPython();
    EXPECT_EQ(IniKey(ini, RAM_SETUP_SECTION, "MMMPF"), "111111111111");
    EXPECT_EQ(IniKey(ini, RAM_SETUP_SECTION, "MMMPF_3PH"), "1111");
    // This row was not touched, so its first tick is carried over.
    EXPECT_EQ(IniKey(ini, RAM_SETUP_SECTION, "MMMI"), "100000000000");
    // The time is stored as typed, without padding, unlike the default "0001".
    EXPECT_EQ(IniKey(ini, RAM_SETUP_SECTION, "MMMTime"), "7");
}

TEST_F(RamSetupWindow, RamClearQueuesItsCommands)
{
    MakeKdx9300(*g_pInstrument);
    CRamSetupDlg* setup = Open();
    PressRamSetupButton(setup, IDC_RAM_CLEAR);
    auto clear = AllShown<CRamClearDlg>();
    ASSERT_EQ(clear.size(), 1u);
    EXPECT_FALSE(setup->IsEnabled());
    Tick(clear[0], 1108, true);
    Tick(clear[0], 1111, true);
    PressRamSetupButton(clear[0], 1);
    // One command for each box ticked above, in this order.
    EXPECT_EQ(Job(), (std::vector<std::string> {"W87=00", "W8F=00"}));
    // The default of 0 makes a missing key fail this check.
    EXPECT_EQ(GetProfileInt(RAM_SETUP_SECTION, "Ram Reset", 0), 1);
    EXPECT_EQ(frame->m_pProgressDlg->m_strLine1, LoadLangString(60044));
}
