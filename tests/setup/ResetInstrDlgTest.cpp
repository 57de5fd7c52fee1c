// The instrument reset dialog as a real window under Xvfb: the boxes by
// model, the confirmation, the stored ticks and the queued job.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "link/LinkGlobals.h"
#include "link/modbus/ModbusTables.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "setup/reset/ui/ResetInstrDlg.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/ReportedValues.h"
#include "support/AssembledFrameState.h"
#include "support/TestEnv.h"
#include "support/Toolkit.h"

namespace {

class ResetFrame : public AssembledFrameState {
public:
    // The command table is filled before any test opens the dialog; Queued() later turns queue
    // entries into texts through m_astrCommandText.
    ResetFrame() { FillCommandTable(); }
    void MessageDlgAnswered(int mode, bool accepted) override
    {
        // An answer in another mode, or a cancel, leaves the flag as it was, so a declined
        // question gives no confirmation.
        if (mode == 3 && accepted)
            m_bUserConfirmed = TRUE;
    }
    void ProgressDlgClosed(CProgressDlg* dlg) override
    {
        // The pointer is cleared just for the dialog it holds, so the close of an older progress
        // window cannot drop a newer one.
        if (m_pProgressDlg == dlg)
            m_pProgressDlg = nullptr;
    }
};

class ResetDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FAIL() returns from SetUp at once, but gtest still calls TearDown, which is why TearDown
        // checks wxTheApp and frame first.
        if (!korvane::test::StartToolkit())
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        ASSERT_TRUE(korvane::test::LoadEnglishPack());
        // The queue is global and would carry jobs from one test into the next. Zero also marks
        // its end for Queued().
        for (int& entry : g_anCommandQueue)
            entry = 0;
        parent = new wxFrame(nullptr, wxID_ANY, "programming");
        parent->Show();
        frame = std::make_unique<ResetFrame>();
        // The frame must be registered as host before a dialog opens, and unregistered in TearDown
        // before it is freed.
        SetSharedWindowHost(frame.get());
        inst = g_pInstrument;
        inst->m_bConnected = TRUE;
        inst->m_strCpu2Options = "None";
    }
    void TearDown() override
    {
        if (!wxTheApp)
            return;
        // Closed while the frame still exists, because ProgressDlgClosed() reports back to it.
        if (frame && frame->m_pProgressDlg)
            frame->m_pProgressDlg->Close();
        // Destroy() on a top-level window puts the deletion off until idle time, so the list can
        // be walked while dialogs are marked.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<CResetInstrDlg*>(w))
                dlg->Destroy();
        parent->Destroy();
        // Runs the postponed deletions now, while the host and the language pack are still in
        // place.
        wxTheApp->ProcessIdle();
        SetSharedWindowHost(nullptr);
        frame.reset();
        SetLanguagePack(nullptr);
    }
    void Identify(const char* model, const char* serial, const char* release)
    {
        inst->m_strModel = model;
        inst->m_strSerialNumber = serial;
        inst->m_strRelease = release;
    }
    // The template follows from the instrument's present fields, so Identify() and any memory
    // types must be set before this call.
    CResetInstrDlg* Open() { return OpenResetInstrDialog(ChooseResetTemplate(*inst), parent); }
    wxCheckBox* Box(wxWindow* dlg, int id) { return FindControl<wxCheckBox>(dlg, id); }
    // OK, with the confirmation answered (OK or Cancel).
    void PressOk(CResetInstrDlg* dlg, bool confirm)
    {
        // If no question comes up, the queued lambda would run after PressOk has returned and
        // might answer some later box. The flag turns it into a no-op then; it is shared because
        // the lambda can outlive this call.
        auto armed = std::make_shared<bool>(true);
        // Queued before OK is pressed: the modal question blocks the handler below, and its own
        // event loop is what runs this lambda.
        wxTheApp->CallAfter([armed, confirm] {
            if (!*armed)
                return;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* box = dynamic_cast<CMessageDlg*>(w); box && box->IsModal()) {
                    // Mode 3: every button ends it with IDOK; only OK confirms.
                    wxCommandEvent press(wxEVT_BUTTON, confirm ? IDOK : IDCANCEL);
                    press.SetEventObject(FindControlWindow(box, confirm ? IDOK : IDCANCEL));
                    box->ProcessWindowEvent(press);
                }
        });
        wxCommandEvent ok(wxEVT_BUTTON, IDOK);
        ok.SetEventObject(FindControlWindow(dlg, IDOK));
        dlg->ProcessWindowEvent(ok);
        *armed = false;
    }
    // Entries are indexes into the command texts. Reading stops at the first zero or at the
    // queue's size, so the texts come in queue order.
    std::vector<std::string> Queued() const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < COMMAND_QUEUE_SIZE && g_anCommandQueue[i]; ++i)
            texts.push_back(frame->m_astrCommandText[g_anCommandQueue[i]].str());
        return texts;
    }
    // The pointer is compared with the live windows and not followed, so a dialog that is already
    // deleted may be passed. One waiting for deletion counts as closed.
    static bool IsOpen(CResetInstrDlg* dlg)
    {
        for (wxWindow* w : wxTopLevelWindows)
            if (w == dlg && !w->IsBeingDeleted())
                return true;
        return false;
    }

    // A plain pointer, since wxWidgets deletes the window after Destroy(); a smart pointer would
    // free it twice.
    wxFrame* parent = nullptr;
    std::unique_ptr<ResetFrame> frame;
    CInstrument* inst = nullptr;
};

} // namespace

TEST_F(ResetDlgTest, DecliningChangesNothingAcceptingStoresAndQueues)
{
    Identify("KDX 9200", "KAAW00001", "5.10");
    CResetInstrDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    // Open() returns at once, yet the parent is locked for as long as the dialog is up.
    EXPECT_FALSE(parent->IsEnabled());
    Box(dlg, IDC_RESET_INIT_EN)->SetValue(true);
    Box(dlg, IDC_RESET_MIN)->SetValue(true);
    PressOk(dlg, false);
    EXPECT_TRUE(IsOpen(dlg));
    EXPECT_TRUE(Queued().empty());
    // The default "unset" comes back, so declining did not write even a 0.
    EXPECT_EQ(GetProfileString("PROGR INSTR", "Init En", "unset"), "unset");

    // The boxes are not ticked again: the same dialog must still hold both ticks after the
    // declined question.
    PressOk(dlg, true);
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(IsOpen(dlg));
    // Two ticks give two commands. Comparing whole vectors also fixes their order, WCF before W9F.
    EXPECT_EQ(Queued(), (std::vector<std::string>{"WCF=00", "W9F=" + GetResetCode(RESET_CODE_INIT_EN).str()}));
    EXPECT_EQ(frame->m_astrQueueCaption[1], LoadLangString(60111));
    ASSERT_NE(frame->m_pProgressDlg, nullptr);
    EXPECT_EQ(frame->m_pProgressDlg->m_strLine2, LoadLangString(60051));
    // The progress window hangs on the programming window, as the reset dialog is already gone and
    // would take a child with it.
    EXPECT_EQ(frame->m_pProgressDlg->GetParent(), parent);

    // Python reads the file so that the check does not lean on the program's own profile code.
    // configparser lower-cases keys on reading and on lookup, so 'Init En' is still found.
    const std::string script = "import configparser,sys\n"
                               "c=configparser.ConfigParser()\n"
                               "c.read(sys.argv[1])\n"
                               "s=c['PROGR INSTR']\n"
                               "print(s.get('Init En'), s.get('Reset Min'))\n";
    std::string out;
    ASSERT_EQ(korvane::test::RunProgram({"python3", "-c", script, GetProfilePath().str()}, &out, 60000), 0);
    EXPECT_EQ(out, "1 1\n");
}

TEST_F(ResetDlgTest, IzSerialHasNoInitEnReset)
{
    // A tick is stored first; the empty box below therefore comes from the serial number and not
    // from a missing setting.
    WriteProfileInt("PROGR INSTR", "Init En", 1);
    Identify("KDX 7101", "IAAZ00001", "1.00");
    ASSERT_TRUE(inst->IsSerialIZ());
    CResetInstrDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(Box(dlg, IDC_RESET_INIT_EN)->IsEnabled());
    EXPECT_FALSE(Box(dlg, IDC_RESET_INIT_EN)->GetValue());
    PressOk(dlg, true);
    // rfind with position 0 tests the start of the text: 0 would mean that it begins with "W9F=".
    // An empty queue passes too.
    for (const std::string& text : Queued())
        EXPECT_NE(text.rfind("W9F=", 0), 0u) << text;
    // Had OK stored the disabled box, this would read 0.
    EXPECT_EQ(GetProfileInt("PROGR INSTR", "Init En", -1), 1) << "the stored tick stays";
}

TEST_F(ResetDlgTest, DisabledBoxesAreNeitherSentNorStored)
{
    // KDX 7300 over Modbus: its own stored delete-all tick is shown on a
    // disabled box.
    Identify("KDX 7300", "ZAAH00001", "2.10");
    // Written for this instrument, because a plain WriteProfileInt value does not come up ticked,
    // as the next test shows.
    WriteInstrumentInt("PROGR INSTR", "Delete All", 1);
    WriteInstrumentInt("PROGR INSTR", "Reset Min", 1);
    inst->m_strMemoryTypes = "F";
    frame->m_bModbus = TRUE;
    CResetInstrDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(Box(dlg, IDC_RESET_DELETE_ALL)->IsEnabled());
    EXPECT_TRUE(Box(dlg, IDC_RESET_DELETE_ALL)->GetValue());
    EXPECT_FALSE(Box(dlg, IDC_RESET_MIN)->IsEnabled());
    // Clears the enabled box, so that a command in the queue could come just from a disabled one.
    Box(dlg, IDC_RESET_INIT_EN)->SetValue(false);
    PressOk(dlg, true);
    // gtest evaluates the streamed part on failure alone, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(Queued().empty()) << Queued().front();
    EXPECT_EQ(GetProfileInt("PROGR INSTR", "Delete All", -1), 1);
}

// Two instruments of one model, one settings folder. The ticks the user
// left for A (or that an earlier run left in the file) do not come up
// ticked for B, and B's OK sends none of A's resets.
TEST_F(ResetDlgTest, TicksLeftForAnotherInstrumentAreNotThisOnes)
{
    // Opens the dialog for one serial and returns it still open, with Init En and Reset Min as two
    // digits: "10" means that just the first is ticked. The caller has to close it.
    auto ticks = [this](const char* serial) {
        Identify("KDX 9200", serial, "5.10");
        CResetInstrDlg* dlg = Open();
        EXPECT_NE(dlg, nullptr);
        std::string shown;
        for (int id : {IDC_RESET_INIT_EN, IDC_RESET_MIN})
            shown += dlg && Box(dlg, id)->GetValue() ? "1" : "0";
        return std::make_pair(dlg, shown);
    };
    // An earlier run's ticks.
    WriteProfileInt("PROGR INSTR", "Init En", 1);
    WriteProfileInt("PROGR INSTR", "Reset Min", 1);
    auto [a, shownA] = ticks("KAAW00001");
    EXPECT_EQ(shownA, "00");
    Box(a, IDC_RESET_INIT_EN)->SetValue(true);
    Box(a, IDC_RESET_MIN)->SetValue(true);
    PressOk(a, true);
    wxTheApp->ProcessIdle();
    EXPECT_EQ(Queued(), (std::vector<std::string>{"WCF=00", "W9F=" + GetResetCode(RESET_CODE_INIT_EN).str()}));
    if (frame->m_pProgressDlg)
        frame->m_pProgressDlg->Close();
    wxTheApp->ProcessIdle();
    // Stands in for the finished job; otherwise A's commands would still be there when B's queue
    // is checked.
    for (int& entry : g_anCommandQueue)
        entry = 0;

    // B comes first, while the file holds A's fresh ticks, and must show "00". A then shows "11",
    // so opening B's dialog did not wipe them.
    struct Case {
        const char* serial;
        const char* shown;
    } cases[] = {{"KAAW00002", "00"}, {"KAAW00001", "11"}};
    for (const Case& c : cases) {
        auto [dlg, shown] = ticks(c.serial);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(shown, c.shown) << c.serial;
        // Destroyed without OK, so looking at the boxes stores nothing.
        dlg->Destroy();
        wxTheApp->ProcessIdle();
    }

    // B as opened: OK sends nothing.
    auto [b, shownB] = ticks("KAAW00002");
    ASSERT_NE(b, nullptr);
    PressOk(b, true);
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(Queued().empty()) << Queued().front();
}

TEST_F(ResetDlgTest, TemplateByModel)
{
    struct Case {
        const char* model;
        const char* serial;
        const char* memory;
        int templateId;
    };
    // The two KDX 9200 rows differ in memory alone: "F" gives 30724, an empty text 154. The memory
    // is set in each round because the instrument object is shared by all rows.
    const Case cases[] = {{"KDX 7300", "ZAAH00001", "", 300},
                          {"KDX 9300", "WAAH00001", "", 300},
                          {"KDX 9200", "KAAW00001", "F", 30724},
                          {"KDX 520", "AAAA00001", "", 801},
                          {"KDX 9200", "KAAW00001", "", 154}};
    for (const Case& c : cases) {
        Identify(c.model, c.serial, "2.10");
        inst->m_strMemoryTypes = c.memory;
        EXPECT_EQ(ChooseResetTemplate(*inst), c.templateId) << c.model;
        // Opening it as well shows that the chosen number has a template that can be built.
        CResetInstrDlg* dlg = Open();
        ASSERT_NE(dlg, nullptr) << c.templateId;
        dlg->Destroy();
        wxTheApp->ProcessIdle();
    }
}
