// The programming dialog on real windows: every template opens, the
// controls follow the model, the handlers keep the fields consistent and the
// buttons hand the right values to the dialogs they open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app/FrameRules.h"
#include "link/LinkGlobals.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/ProgressDlg.h"
#include "setup/ui/ProgrInstrDlg.h"
#include "state/Instrument.h"
#include "support/AssembledFrameState.h"
#include "support/Toolkit.h"
#include "setup/ProgrSection.h"

namespace {

bool g_toolkitStarted = false;

// Opens the programming dialog under a real parent window for one instrument at a time. A test
// calls Identify and stores its settings first, then Open, and ends with Close, which makes the
// fixture ready for the next model within the same test.
class ProgrDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_toolkitStarted = korvane::test::StartToolkit();
    }

    void SetUp() override
    {
        if (!g_toolkitStarted)
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        ASSERT_TRUE(korvane::test::LoadEnglishPack());
        frame = std::make_unique<AssembledFrameState>();
        // Taken after the frame state is built, and to be used no longer than that state lives.
        inst = g_pInstrument;
        parent = new wxFrame(nullptr, wxID_ANY, "programming");
        parent->Show();
        // The table of sub-dialog hooks outlives a test, so it is put back to its defaults here
        // and again in TearDown. Hooks that capture a test's local variables would otherwise be
        // left pointing at dead ones.
        GetProgrSubDialogs() = ProgrSubDialogs();
    }
    void TearDown() override
    {
        if (!g_toolkitStarted)
            return;
        // Still set when a test stopped before Close, for example at a failed assertion.
        if (dlg)
            dlg->Destroy();
        parent->Destroy();
        // Carries out the deletions that Destroy has scheduled, while the frame state still
        // exists.
        wxTheApp->ProcessIdle();
        GetProgrSubDialogs() = ProgrSubDialogs();
        frame.reset();
        SetLanguagePack(nullptr);
    }

    void Identify(const char* serial, const char* model, const char* release)
    {
        // Serial, model and release are set independently, so a test can combine a model with any
        // serial. Nothing is derived from the serial here.
        inst->m_strSerialNumber = serial;
        inst->m_strModel = model;
        inst->m_strRelease = release;
    }

    // Opens the dialog on the template the main frame picks for the model.
    CProgrInstrDlg* Open()
    {
        // The template is chosen from the instrument at this moment, so Identify has to come
        // first.
        dlg = new CProgrInstrDlg;
        EXPECT_TRUE(dlg->Create(ChooseProgrammingTemplate(*inst), parent));
        dlg->Show();
        return dlg;
    }
    void Close()
    {
        // CancelOperation takes the dialog down itself. The pointer is dropped so that TearDown
        // does not destroy it a second time, and the idle pass completes the deletion.
        dlg->CancelOperation();
        dlg = nullptr;
        wxTheApp->ProcessIdle();
    }

    wxTextCtrl* Edit(int id) { return FindControl<wxTextCtrl>(dlg, id); }
    wxChoice* List(int id) { return FindControl<wxChoice>(dlg, id); }
    void Select(int id, int index)
    {
        // SetSelection sends no event, so the choice event is delivered by hand to make the
        // dialog's handler run.
        List(id)->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetEventObject(List(id));
        List(id)->ProcessWindowEvent(event);
    }
    void Screenshot(int templateId)
    {
        std::string dir = std::string(KORVANE_TEST_BIN_DIR) + "/../screenshots";
        std::filesystem::create_directories(dir);
        dlg->Raise();
        // Gives the window about 200 ms of event handling to paint itself before its client area
        // is copied from the screen.
        for (int i = 0; i < 20; ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
        dlg->Update();
        wxSize size = dlg->GetClientSize();
        wxBitmap bitmap(size);
        wxMemoryDC memory(bitmap);
        wxClientDC screen(dlg);
        memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
        // The bitmap has to be released from the memory DC before it is saved.
        memory.SelectObject(wxNullBitmap);
        bitmap.SaveFile(wxString::Format("%s/programming-%d.png", dir, templateId), wxBITMAP_TYPE_PNG);
    }

    std::unique_ptr<AssembledFrameState> frame;
    CInstrument* inst = nullptr;
    wxFrame* parent = nullptr;
    CProgrInstrDlg* dlg = nullptr;
};

} // namespace

TEST_F(ProgrDlgTest, EveryTemplateOpensAndCancelGivesTheFrameBack)
{
    // The release matters as well as the model: a KDX 500 gets template 1568 at 3.00 and 1563 at
    // 2.00, a KDX 7100 gets 1569 at 2.60 and 1562 at 2.00.
    struct Fixture {
        const char *serial, *model, *release;
        int templateId;
    } fixtures[] = {
        {"A00A00001", "HVL 2400", "2.00", 1561},  {"A00A00001", "KDX 500", "3.00", 1568},
        {"A00A00001", "KDX 500", "2.00", 1563},   {"A00A00001", "KDX 9200", "3.01", 1564},
        {"A00A00001", "KDX 7100", "2.60", 1569},  {"A00A00001", "KDX 9201", "5.00", 1553},
        {"W00H00001", "KDX 9300", "2.00", 31009}, {"A00A00001", "HVL 7100", "2.00", 1567},
        {"A00A00001", "KDX 50", "1.00", 1565},    {"A00A00001", "KDX 8400", "2.00", 503},
        {"G00X00001", "RZV 6030", "2.00", 279},   {"A00A00001", "KDX 526", "2.00", 800},
        {"A00A00001", "KDX 7100", "2.00", 1562},
    };
    for (const Fixture& f : fixtures) {
        Identify(f.serial, f.model, f.release);
        ASSERT_EQ(ChooseProgrammingTemplate(*inst), f.templateId) << f.model;
        // Set beforehand so that the check after Close shows the flag being cleared, not merely
        // found clear.
        g_bQueuedJob = TRUE;
        Open();
        EXPECT_TRUE(dlg->IsCreated()) << f.templateId;
        EXPECT_EQ(frame->m_pProgrInstrDlg, dlg) << f.templateId;
        EXPECT_FALSE(parent->IsEnabled()) << f.templateId;
        Screenshot(f.templateId);
        Close();
        EXPECT_TRUE(parent->IsEnabled()) << f.templateId;
        EXPECT_EQ(frame->m_pProgrInstrDlg, nullptr) << f.templateId;
        EXPECT_FALSE(g_bQueuedJob) << f.templateId;
    }
}

TEST_F(ProgrDlgTest, ControlsFollowTheModel)
{
    // An RZV 6030 with 'Y' hides its clock group and cannot change its port.
    Identify("G00Y00001", "RZV 6030", "2.00");
    Open();
    for (int id : {1196, 1165, 1166, 1167, 1197, 1198, 1088, 1029, 1030, 1031, 1032, 1033, 1034, 1444, 1445, 1446,
                   1447}) {
        // A control missing from the template could pass for a hidden one, so its presence is
        // asserted first.
        ASSERT_TRUE(dlg->HasControl(id)) << id;
        EXPECT_FALSE(dlg->IsControlShown(id)) << id;
    }
    for (int id = 12; id <= 21; ++id)
        EXPECT_FALSE(dlg->IsControlEnabled(id)) << id;
    for (int id = 41; id <= 43; ++id)
        EXPECT_FALSE(dlg->IsControlEnabled(id)) << id;
    Close();

    // The length of the language list depends on the model: 6, 3 or 5 entries.
    struct Languages {
        const char *serial, *model, *release;
        unsigned count;
    } languages[] = {{"A00A00001", "KDX 8400", "2.00", 6},
                     {"I00Y00001", "KDX 507", "2.00", 3},
                     {"A00A00001", "KDX 9201", "5.00", 5}};
    for (const Languages& l : languages) {
        Identify(l.serial, l.model, l.release);
        Open();
        ASSERT_NE(List(1383), nullptr) << l.model;
        EXPECT_EQ(List(1383)->GetCount(), l.count) << l.model;
        Close();
    }

    Identify("A00A00001", "KDX 7100", "2.00");
    inst->m_strOptions = "WIN";
    // Neither 7 nor -1 is a usable stored index for this list, and both fall back to the first
    // item.
    for (int stored : {7, -1}) {
        WriteProfileInt(kProgr, "Window", stored);
        Open();
        EXPECT_TRUE(dlg->IsControlShown(1205));
        EXPECT_EQ(List(1205)->GetSelection(), 0) << stored;
        Close();
    }
}

TEST_F(ProgrDlgTest, FieldHandlers)
{
    Identify("A00A00001", "KDX 7100", "2.00");
    Open();
    for (const char* typed : {"100", "0", "#"}) {
        Edit(1028)->SetValue(typed); // the change handler runs
        EXPECT_EQ(Edit(1028)->GetValue(), "01") << typed;
        EXPECT_EQ(dlg->m_strLogic, "01") << typed;
    }
    // Hex digits are accepted. The field keeps the user's lower case while the member holds the
    // upper-case form.
    Edit(1028)->SetValue("f8");
    EXPECT_EQ(Edit(1028)->GetValue(), "f8");
    EXPECT_EQ(dlg->m_strLogic, "F8");
    // Numeric fields refuse a comma: "1,2" can never reach the light-on command.
    for (int key : {',', '1', '.'}) {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = key;
        event.SetEventObject(Edit(1038));
        // ProcessWindowEvent returns true when a handler has consumed the key, which means it was
        // refused. A digit is passed on and gives false.
        bool refused = Edit(1038)->ProcessWindowEvent(event);
        EXPECT_EQ(refused, key != '1') << static_cast<char>(key);
    }
    Close();

    Identify("A00A00001", "KDX 526", "2.00");
    Open();
    // ChangeValue sends no event, so the correction from "040" to "045" can come only from the
    // OnKillFocusSync call. A "0" is left as it is.
    Edit(1505)->ChangeValue("040");
    Edit(1506)->ChangeValue("0");
    dlg->OnKillFocusSync();
    EXPECT_EQ(Edit(1505)->GetValue(), "045");
    EXPECT_EQ(Edit(1506)->GetValue(), "0");
    Close();

    // Wiring 9 of a KDX 9201 6.05 offers the auxiliary input once.
    Identify("A00A00001", "KDX 9201", "6.05");
    WriteProfileInt(kProgr, "CurrInMode", 2);
    WriteProfileInt(kProgr, "VoltInMode", 1);
    Open();
    // Selected twice because the handler adds the "AUX" entry: a second run must find it there and
    // keep the list at five. The current input moves to that entry, index 4. Going back to wiring
    // 0 removes it and brings back the stored input modes 2 and 1.
    Select(1203, 9);
    Select(1203, 9);
    EXPECT_EQ(List(1293)->GetCount(), 5u);
    EXPECT_EQ(List(1293)->GetString(4), "AUX");
    EXPECT_EQ(dlg->m_nCurrInMode, 4);
    Select(1203, 0);
    EXPECT_EQ(List(1293)->GetCount(), 4u);
    EXPECT_EQ(dlg->m_nCurrInMode, 2);
    EXPECT_EQ(dlg->m_nVoltInMode, 1);
    Close();

    // Modbus ASCII on a KDX 7300: no parity is not offered.
    Identify("Z00H00001", "KDX 7300", "2.00");
    frame->m_bModbus = TRUE;
    WriteProfileInt(kProgr, "Parity", 0);
    Open();
    auto* ascii = FindControl<wxCheckBox>(dlg, 1403);
    ASSERT_NE(ascii, nullptr);
    EXPECT_TRUE(dlg->IsControlShown(1403));
    // Setting the box from code sends no event, so the handler is called directly. It disables
    // button 41 (no parity) and moves the stored choice 0 on to 1, button 42.
    ascii->SetValue(true);
    dlg->OnAsciiModbus();
    EXPECT_FALSE(dlg->IsControlEnabled(41));
    EXPECT_EQ(dlg->m_nParitySel, 1);
    EXPECT_TRUE(FindControl<wxRadioButton>(dlg, 42)->GetValue());
    Close();
    frame->m_bModbus = FALSE;
}

TEST_F(ProgrDlgTest, PhaseMapModeOfTheHvl2400)
{
    Identify("A00A00001", "HVL 2400", "2.00");
    inst->m_nPhaseMapMode = 2;
    Open();
    // Listed in the order K-I1 to K-I12, which is not the order of the ids. In phase-map mode 2
    // the first of each three stays on: K-I1, 4, 7 and 10, that is 1052, 1049, 1046 and 1040. Mode
    // 1 turns all twelve on.
    const int coefficients[] = {1052, 1053, 1054, 1049, 1050, 1051, 1046, 1047, 1048, 1040, 1041, 1045};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(dlg->IsControlEnabled(coefficients[i]), i % 3 == 0) << "K-I" << i + 1;
    EXPECT_TRUE(dlg->IsControlShown(1437));
    inst->m_nPhaseMapMode = 1;
    dlg->EnableModeControls();
    for (int id : coefficients)
        EXPECT_TRUE(dlg->IsControlEnabled(id)) << id;
    Close();
}

TEST_F(ProgrDlgTest, ButtonsOpenTheirDialogsWithTheMembers)
{
    ProgrSubDialogs& sub = GetProgrSubDialogs();
    int picture = -1, kind = -1, resetTemplate = 0;
    CString seenCode, seenRange;
    bool answer = false;
    sub.openWiringPicture = [&](int p, int k, wxWindow*) {
        picture = p;
        kind = k;
    };
    sub.openReset = [&](int t, wxWindow*) { resetTemplate = t; };
    // The hook changes its argument before it returns the answer, so a cancelled call shows
    // whether the dialog ignores such a change. The answer is captured by reference, which lets
    // the test switch between Cancel and OK without a new hook.
    sub.runTwoDigitCode = [&](CString& code) {
        seenCode = code;
        code = "07";
        return answer;
    };
    sub.runSingleValue = [&](CString& range, int& output) {
        seenRange = range;
        range = "9999";
        output = 3;
        return answer;
    };

    Identify("A00A00001", "KDX 7110", "2.00");
    Open();
    // The picture number is the wiring index plus one, so index 6 asks for picture 7.
    dlg->m_nWiringModeIndex = 6;
    dlg->OnShowWiringPicture();
    EXPECT_EQ(picture, 7);
    dlg->OnReset();
    EXPECT_EQ(resetTemplate, 154);
    Close();

    Identify("W00H00001", "KDX 9300", "1.00");
    Open();
    EXPECT_EQ(dlg->ResetTemplateId(), 300);
    dlg->m_nWiringModeIndex = 9;
    dlg->m_strClampFs = "03";
    answer = false;
    dlg->OnCurrentInputValue();
    EXPECT_EQ(seenCode, "03");
    EXPECT_EQ(dlg->m_strClampFs, "03"); // cancelled: unchanged
    answer = true;
    dlg->OnCurrentInputValue();
    EXPECT_EQ(dlg->m_strClampFs, "07");
    Close();

    Identify("A00A00001", "KDX 9201", "5.63");
    // With this option the same handler opens the single-value dialog instead of the two-digit
    // code. Range and output are taken over together on OK and both left alone on Cancel.
    inst->m_strCpu2Options = "VDROP";
    Open();
    dlg->m_nWiringModeIndex = 9;
    dlg->m_strRange = "0250";
    dlg->m_nOutput = 1;
    answer = false;
    dlg->OnCurrentInputValue();
    EXPECT_EQ(seenRange, "0250");
    EXPECT_EQ(dlg->m_strRange, "0250");
    EXPECT_EQ(dlg->m_nOutput, 1);
    answer = true;
    dlg->OnCurrentInputValue();
    EXPECT_EQ(dlg->m_strRange, "9999");
    EXPECT_EQ(dlg->m_nOutput, 3);
    Close();

    Identify("A00A00001", "KDX 526", "2.00");
    // Works without an open dialog, because the template follows from the current instrument
    // alone. Memory type "F" changes it from 801 to 30724.
    EXPECT_EQ(CProgrInstrDlg::ResetTemplateId(), 801);
    inst->m_strMemoryTypes = "F";
    EXPECT_EQ(CProgrInstrDlg::ResetTemplateId(), 30724);
}

TEST_F(ProgrDlgTest, ConverterLockedPortsOverTcp)
{
    Identify("A00A00001", "KDX 9201", "5.00");
    frame->m_bSerialLink = FALSE;
    // No converter answer counts as 0: the port of a one-port model stays locked.
    Open();
    for (int id : {12, 17, 41, 43})
        EXPECT_FALSE(dlg->IsControlEnabled(id)) << id;
    Close();
    frame->m_bSerialLink = TRUE;
    Open();
    for (int id : {12, 17, 41, 43})
        EXPECT_TRUE(dlg->IsControlEnabled(id)) << id;
    Close();
}

TEST_F(ProgrDlgTest, MemoryInstrumentAsksForTheDate)
{
    Identify("A00A00001", "KDX 8400", "2.00");
    // The -1 is a marker: opening the dialog sets the operation to 0 for the KDX 8400 and leaves
    // the marker alone for the KDX 50.
    frame->m_nCurrentOperation = -1;
    Open();
    EXPECT_EQ(frame->m_nCurrentOperation, 0);
    Close();
    Identify("A00A00001", "KDX 50", "1.00");
    frame->m_nCurrentOperation = -1;
    Open();
    EXPECT_EQ(frame->m_nCurrentOperation, -1);
    Close();
}

TEST_F(ProgrDlgTest, InstrumentClock)
{
    Identify("A00A00001", "KDX 8400", "2.00");
    Open();
    dlg->SetDateFields("24/06/0"); // 7 characters: nothing
    EXPECT_EQ(Edit(1031)->GetValue(), "");
    dlg->SetDateFields("24/06/03");
    EXPECT_EQ(Edit(1031)->GetValue(), "24");
    EXPECT_EQ(Edit(1030)->GetValue(), "06");
    EXPECT_EQ(Edit(1029)->GetValue(), "03");
    // Filling the fields from the instrument's answer must not count as a user edit, or the next
    // answer would be ignored.
    EXPECT_FALSE(dlg->m_bClockEdited);
    dlg->SetTimeFields("14:05:09");
    EXPECT_EQ(Edit(1032)->GetValue(), "14");
    // The user's hour survives the instrument's next answer until it is sent.
    Edit(1032)->SetValue("9");
    EXPECT_TRUE(dlg->m_bClockEdited);
    dlg->SetTimeFields("14:06:00");
    EXPECT_EQ(Edit(1032)->GetValue(), "9");
    // Sending clears the edit mark, so the instrument's next time is shown again. The typed "9"
    // goes out padded as "09", after the date 240603.
    dlg->OnSendClock();
    EXPECT_FALSE(dlg->m_bClockEdited);
    EXPECT_EQ(g_anCommandQueue[0], 39);
    EXPECT_EQ(g_anCommandQueue[1], 0);
    EXPECT_EQ(frame->m_astrCommandText[39].Left(10), "W89=240603");
    EXPECT_EQ(frame->m_astrCommandText[39].Mid(10, 2), "09");
    dlg->SetTimeFields("14:06:00");
    EXPECT_EQ(Edit(1032)->GetValue(), "14");
    if (frame->m_pProgressDlg)
        frame->m_pProgressDlg->Close();
    Close();

    // The PC clock on a Sunday: week day 6, sent as 7 by other models.
    Identify("A00A00001", "KDX 7100", "2.00");
    inst->m_strRamSize = "128k";
    inst->m_bConnected = 1;
    ASSERT_TRUE(inst->HasMemory());
    std::tm sunday {};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 5 are June 2024. With tm_isdst at -1,
    // mktime works out daylight saving itself and the hour stays 10.
    sunday.tm_year = 124;
    sunday.tm_mon = 5;
    sunday.tm_mday = 2; // 2 June 2024 was a Sunday
    sunday.tm_hour = 10;
    sunday.tm_isdst = -1;
    const time_t fixed = std::mktime(&sunday);
    // PcClock is a static hook shared by all dialogs, so the real clock has to be put back below.
    // The fixed time is captured by value.
    CProgrInstrDlg::PcClock() = [fixed] { return fixed; };
    Open();
    dlg->OnSendPcClock();
    EXPECT_EQ(dlg->m_nWeekDay, 6);
    // Date 240602, time 100000, then the week day. The member counts from Monday as 0, so Sunday
    // is 6 and is sent as 7.
    EXPECT_EQ(frame->m_astrCommandText[39], "W89=2406021000007");
    EXPECT_TRUE(g_bSendClockNow);
    g_bSendClockNow = FALSE;
    CProgrInstrDlg::PcClock() = [] { return std::time(nullptr); };
    if (frame->m_pProgressDlg)
        frame->m_pProgressDlg->Close();
    Close();

    // A date-order model in 12-hour mode.
    Identify("W00H00001", "KDX 9300", "2.00");
    inst->m_nTimeFormat = 1;
    inst->m_nDateFormat = 0;
    Open();
    dlg->SetTimeFields("13:00:00");
    EXPECT_EQ(Edit(1478)->GetValue(), "PM");
    EXPECT_TRUE(dlg->IsControlShown(1478));
    dlg->OnDeltaPosAmPm();
    EXPECT_EQ(Edit(1478)->GetValue(), "AM");
    // The job sends the clock and the display format.
    dlg->OnSendClock();
    EXPECT_EQ(g_anCommandQueue[0], 39);
    EXPECT_EQ(g_anCommandQueue[1], 234);
    // The two values match the date format 0 and the time format 1 set on the instrument above.
    EXPECT_EQ(frame->m_astrCommandText[234], "WD8=0,1");
    if (frame->m_pProgressDlg)
        frame->m_pProgressDlg->Close();
    Close();
}

TEST_F(ProgrDlgTest, SendChangesWithNothingChangedJustCloses)
{
    Identify("A00A00001", "KDX 50", "1.00");
    // The setup the instrument reported, as its read stores it.
    for (const char* key : {"Baud", "Parity", "CT Ratio", "VT Ratio", "Integration Time"})
        WriteProfileString(kProgr, key, "0");
    WriteProfileString(kProgr, "KDX500New_CurrFS", "01");
    WriteProfileString("COM", "Logic", "01");
    WriteProfileInt(kProgr, "WiringMode", 0);
    {
        CProgrInstrModel stored;
        ASSERT_TRUE(stored.PrepareSendAll());
    }
    // Empties the queue and clears the job flag after the preparation, because the test ends by
    // checking that the first queue entry is 0.
    frame->AbortQueue();
    g_bQueuedJob = FALSE;
    Open();
    dlg->OnSendChanges();
    // OnSendChanges has closed the dialog itself, so TearDown must not destroy it again.
    dlg = nullptr;
    wxTheApp->ProcessIdle();
    EXPECT_EQ(frame->m_pProgrInstrDlg, nullptr);
    EXPECT_EQ(frame->m_pProgressDlg, nullptr);
    EXPECT_TRUE(parent->IsEnabled());
    EXPECT_EQ(g_anCommandQueue[0], 0);
}

// A phase-map answer while the form is open (HVL 2400) redraws the form
// from its members: what the user was typing elsewhere stays.
TEST_F(ProgrDlgTest, PhaseMapAnswerKeepsWhatTheUserTyped)
{
    Identify("A00A00001", "HVL 2400", "2.00");
    inst->m_nPhaseMapMode = 1;
    Open();
    // ChangeValue sends no event, so no change handler has passed these texts to the members.
    // EnableModeControls has to collect the fields before it redraws the form, or both entries
    // would be lost.
    Edit(1055)->ChangeValue("0042");
    Edit(1505)->ChangeValue("48");
    inst->m_nPhaseMapMode = 2;
    dlg->EnableModeControls();
    EXPECT_EQ(Edit(1055)->GetValue(), "0042");
    EXPECT_EQ(Edit(1505)->GetValue(), "48");
    EXPECT_FALSE(dlg->IsControlEnabled(1053));
    Close();
}
