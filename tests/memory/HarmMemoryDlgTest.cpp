// The harmonics memory dialogs on real windows: opening on the
// instrument's answer, the slot rules, the time checks and the job of OK.
#include <gtest/gtest.h>

#include <functional>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "RamTestSupport.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "memory/HarmMemory.h"
#include "memory/ui/HarmMemoryDlg.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "state/EngineCommand.h"
#include "state/ReportedValues.h"
#include "support/AssembledFrameState.h"
#include "support/Toolkit.h"
#include "variables/ComboCodeList.h"
#include "variables/ui/HarmonicComponentDialog.h"

using namespace ramtest;

namespace {

// The job flag is reset together with the entries, since both tell whether a job is waiting and
// the tests check both.
void ClearQueue()
{
    for (int& entry : g_anCommandQueue)
        entry = 0;
    g_bQueuedJob = FALSE;
}

// Ends every modal dialog of type T that opens, with the result the
// answer function gives; counts them.
template <class T>
class ModalAnswer : public wxTimer {
public:
    // Fires every 20 ms, also inside the event loop of a modal dialog, while the click that opened
    // it is still blocked. The object must live until that click returns.
    explicit ModalAnswer(std::function<int(T*)> answer) : m_answer(std::move(answer)) { Start(20); }
    void Notify() override
    {
        // Ends at most one dialog a tick. Boxes that open one after the other are therefore
        // counted separately, which lets a test tell a confirmation alone from one followed by a
        // message.
        if (auto* d = korvane::test::FindModal<T>()) {
            ++count;
            d->EndModal(m_answer(d));
        }
    }
    int count = 0;

private:
    std::function<int(T*)> m_answer;
};

void Press(wxWindow* dlg, int id)
{
    korvane::test::Click(dlg, id);
}

class HarmMemoryWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!korvane::test::StartToolkit())
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        ASSERT_TRUE(korvane::test::LoadEnglishPack());
        // The dialogs keep harmonic orders in the settings, which outlast a test. Without this a
        // component stored by one test would be picked up by the next.
        ClearProfile();
        frame = std::make_unique<AssembledFrameState>();
        frame->FillCommandTable();
        ClearQueue();
        parent = new wxFrame(nullptr, wxID_ANY, "parent");
        parent->Show();
    }
    void TearDown() override
    {
        if (!wxTheApp)
            return;
        // Walks over a copy, because destroying windows can change the toolkit's own list during
        // the loop. The parent is left for last, and windows already being deleted are skipped.
        for (wxWindow* w : std::vector<wxWindow*>(wxTopLevelWindows.begin(), wxTopLevelWindows.end()))
            if (w != parent && !w->IsBeingDeleted())
                w->Destroy();
        if (parent)
            parent->Destroy();
        wxTheApp->ProcessIdle();
        frame.reset();
        g_bQueuedJob = FALSE;
        SetLanguagePack(nullptr);
    }
    // The serial number is the same for every model used here. Stored harmonic orders are tied to
    // it, so a test that wants another instrument must change it afterwards.
    void Instrument(const char* model, const char* release)
    {
        MakeInstrument(*g_pInstrument, model, "KXA100123", release, "None");
        g_pInstrument->SelectCaptionTables();
    }
    // The texts of the queued commands, one element each, up to the first entry of 0. Comparing
    // whole vectors also checks how many commands were queued.
    std::vector<std::string> Job() const
    {
        std::vector<std::string> job;
        for (int i = 0; i < COMMAND_QUEUE_SIZE && g_anCommandQueue[i]; ++i)
            job.push_back(frame->m_astrCommandText[g_anCommandQueue[i]].str());
        return job;
    }
    // OK with the confirmation answered.
    void Confirm(CHarmMemoryBase* dlg, int answer = IDOK)
    {
        ModalAnswer<CMessageDlg> confirm([answer](CMessageDlg*) { return answer; });
        Press(dlg, 1);
        EXPECT_EQ(confirm.count, 1);
    }
    // Position of a variable code in the combo box, or -1. Codes are looked up by row in the
    // shared combo table, so this relies on the box and that table having the same order.
    static int Item(wxComboBox* combo, int code)
    {
        for (unsigned i = 0; i < combo->GetCount(); ++i)
            if (GetComboVariableCode(static_cast<int>(i)) == code)
                return static_cast<int>(i);
        return -1;
    }

    std::unique_ptr<AssembledFrameState> frame;
    wxFrame* parent = nullptr;
};

// Eight slots of two hexadecimal digits, FF for an empty one, and later the band from 08:00 to
// 18:00. "43" is the harmonic with order 3: the code starts at 40 and the order is added.
const char kOldAnswer[] = "01,43,FF,FF,FF,FF,FF,FF,1,15,0800,1800,0000,0000";

} // namespace

TEST_F(HarmMemoryWindow, OldNumberingOpensAndSendsTheAnswerBack)
{
    Instrument("KDX 520", "2.00");
    CHarmMemoryBase* dlg = OpenHarmMemoryDialog(kOldAnswer, parent);
    ASSERT_NE(dlg, nullptr);
    ASSERT_NE(dynamic_cast<CHarmMemoryDlg*>(dlg), nullptr);
    EXPECT_FALSE(parent->IsEnabled());
    IniMap ini = ReadIniWithPython();
    // Opening alone stores the order from the answer; OK has not been pressed yet.
    EXPECT_EQ(IniKey(ini, "Memory_Memory Harm2_Var1", "Component"), "3");
    EXPECT_EQ(dlg->SlotCode(2), 100);
    EXPECT_TRUE(FindControl<wxCheckBox>(dlg, 1401)->GetValue());
    EXPECT_FALSE(FindControl<wxTextCtrl>(dlg, 1159)->IsEnabled());
    EXPECT_NE(dlg->m_strDuration, "------");
    // Cancel in the confirmation leaves the command table untouched.
    Confirm(dlg, IDCANCEL);
    // The bare "W95=" is the text from FillCommandTable. Had the cancelled dialog composed its
    // setup, the values would already stand behind it.
    EXPECT_EQ(frame->m_astrCommandText[CMD_W95_159], "W95=");
    EXPECT_FALSE(g_bQueuedJob);
    Confirm(dlg);
    // The setup returns as it came except for the ninth field, which the answer gives as "1" and
    // the command as "01".
    EXPECT_EQ(Job(), (std::vector<std::string> {"W95=01,43,FF,FF,FF,FF,FF,FF,01,15,0800,1800,0000,0000"}));
    EXPECT_EQ(frame->m_astrQueueCaption[0], frame->m_astrCommandDescr[CMD_W95_159]);
    ASSERT_NE(frame->m_pProgressDlg, nullptr);
    EXPECT_EQ(frame->m_pProgressDlg->m_strLine2, LoadLangString(60044));
    // The components stay when the dialog goes.
    EXPECT_EQ(GetProfileInt("Memory_Memory Harm2_Var1", "Component", -1), 3);
}

// Two instruments of one model, one settings folder. A's setup names
// order 3 in slot 2; B's names no harmonic there. When B's user picks a
// harmonic for slot 2 the picker starts on the first order, not A's, and
// B's setup carries B's pick.
TEST_F(HarmMemoryWindow, AnotherInstrumentsOrderIsNotThisOnes)
{
    Instrument("KDX 520", "2.00");
    g_pInstrument->m_bConnected = TRUE;
    CHarmMemoryBase* dlg = OpenHarmMemoryDialog(kOldAnswer, parent);
    ASSERT_NE(dlg, nullptr);
    dlg->Destroy();
    wxTheApp->ProcessIdle();
    ASSERT_EQ(GetProfileInt("Memory_Memory Harm2_Var1", "Component", -1), 3);

    struct Case {
        const char* serial;
        const char* field;
    } cases[] = {{"KXA100123", "43"}, {"KXA100124", "40"}};
    // The order 3 was stored under the first serial number, so only that instrument gets 43. For
    // the other nothing is stored, and the code stays at 40, order 0.
    for (const Case& c : cases) {
        g_pInstrument->m_strSerialNumber = c.serial;
        EXPECT_EQ(EncodeHarmonicVariable(100, 2), c.field) << c.serial;
    }

    // B: the picker opens on order 0; its OK keeps it.
    g_pInstrument->m_strSerialNumber = "KXA100124";
    // Slot 2 holds 07 here, not a harmonic, so opening this answer stores no order for the second
    // instrument.
    dlg = OpenHarmMemoryDialog("01,07,FF,FF,FF,FF,FF,FF,1,15,0800,1800,0000,0000", parent);
    ASSERT_NE(dlg, nullptr);
    wxComboBox* slot2 = dlg->m_acmbVariable[1];
    const int harmonic = Item(slot2, 100);
    // Item 0 is the empty choice, so a usable position must be greater than 0; -1 would mean that
    // the box does not offer harmonics.
    ASSERT_GT(harmonic, 0);
    slot2->SetSelection(harmonic);
    // Unlike ModalAnswer this presses the real OK button, so that the picker stores its choice.
    // Before that it notes which radio button was set when the picker opened.
    struct PickerOk : wxTimer {
        PickerOk() { Start(20); }
        void Notify() override
        {
            auto* d = korvane::test::FindModal<CHarmonicComponentDialog>();
            if (!d)
                return;
            ++count;
            for (int i = 0; i < 64; ++i)
                if (auto* b = FindControl<wxRadioButton>(d, kHarmonicRadioFirst + i); b && b->GetValue())
                    shown = i;
            korvane::test::Click(d, IDOK);
        }
        int count = 0;
        int shown = -1;
    } picker;
    // The slot number counts from 1 while the array of boxes counts from 0: slot 2 is
    // m_acmbVariable[1]. The call is needed because setting the selection in code raises no event.
    dlg->OnCloseupVariable(2);
    EXPECT_EQ(picker.count, 1);
    EXPECT_EQ(picker.shown, 0);
    Confirm(dlg);
    EXPECT_EQ(Job(), (std::vector<std::string> {"W95=01,40,FF,FF,FF,FF,FF,FF,01,15,0800,1800,0000,0000"}));
}

TEST_F(HarmMemoryWindow, EqualBandTimesAreRefused)
{
    Instrument("KDX 520", "2.00");
    CHarmMemoryBase* dlg = OpenHarmMemoryDialog("01,FF,FF,FF,FF,FF,FF,FF,1,15,0730,0730,0000,0000", parent);
    ASSERT_NE(dlg, nullptr);
    ModalAnswer<CMessageDlg> message([](CMessageDlg*) { return IDOK; });
    Press(dlg, 1); // the confirmation, then the message
    // The times are compared only after the user has confirmed, so two boxes come: the question
    // and then the refusal.
    EXPECT_EQ(message.count, 2);
    EXPECT_TRUE(Job().empty());
    EXPECT_EQ(frame->m_astrCommandText[CMD_W95_159], "W95=");
    auto* stop = FindControl<wxTextCtrl>(dlg, 1160);
    // After the refusal the first two characters of the stop field are selected, ready to be typed
    // over, and the dialog stays open for the correction.
    long from = -1, to = -1;
    stop->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 2);
    EXPECT_TRUE(dlg->IsShown());
}

TEST_F(HarmMemoryWindow, SlotRules)
{
    Instrument("KDX 520", "2.00");
    // Slot 3 would show the same component as slot 2 (this instrument's own).
    WriteInstrumentInt("Memory_Memory Harm3_Var1", "Component", 3);
    CHarmMemoryBase* dlg = OpenHarmMemoryDialog(kOldAnswer, parent);
    ASSERT_NE(dlg, nullptr);
    wxComboBox* slot1 = dlg->m_acmbVariable[0];
    wxComboBox* slot3 = dlg->m_acmbVariable[2];
    // A duplicate non-harmonic choice falls back to the slot's item.
    EXPECT_TRUE(slot3->IsEnabled());
    const int first = slot1->GetSelection();
    slot3->SetSelection(first);
    dlg->OnCloseupVariable(3);
    // Slot 3 is FF in the answer, so the item it falls back to is 0, the empty choice.
    EXPECT_EQ(slot3->GetSelection(), 0);
    // A duplicate harmonic choice whose picker is cancelled falls back too.
    const int harmonic = Item(slot3, 100);
    ASSERT_GT(harmonic, 0);
    slot3->SetSelection(harmonic);
    {
        // The inner block ends the timer before the next step, so that it cannot close a dialog
        // opened later in the test.
        ModalAnswer<CHarmonicComponentDialog> cancel([](CHarmonicComponentDialog*) { return IDCANCEL; });
        dlg->OnCloseupVariable(3);
        EXPECT_EQ(cancel.count, 1);
    }
    EXPECT_EQ(slot3->GetSelection(), 0);
    // Slot 1 set to none clears and disables the others; mode item 2.
    slot1->SetSelection(0);
    dlg->OnCloseupVariable(1);
    // Starts at 1 to leave out slot 1 itself, which must stay usable or the user could not choose
    // a variable again.
    for (int s = 1; s < HARM_SLOT_COUNT; ++s) {
        EXPECT_FALSE(dlg->m_acmbVariable[s]->IsEnabled()) << s;
        EXPECT_EQ(dlg->m_acmbVariable[s]->GetSelection(), 0) << s;
    }
    EXPECT_EQ(FindControl<wxChoice>(dlg, IDC_HARM_RECORD_MODE)->GetSelection(), 2);
    EXPECT_EQ(dlg->m_strDuration, "------");
}

TEST_F(HarmMemoryWindow, NewNumberingTimedDmd)
{
    Instrument("KDX 526", "2.00");
    // This register decides whether the interval list offers "DMD": with 0 it does, with 1, as set
    // further down, it does not.
    g_pInstrument->m_nSetupRegD7 = 0;
    CHarmMemoryBase* dlg =
        OpenHarmMemoryDialog("001,104,0FF,0FF,0FF,0FF,0FF,0FF,1,61,1,240601080000,240630183000", parent);
    ASSERT_NE(dlg, nullptr);
    ASSERT_NE(dynamic_cast<CHarmMemoryDlg2*>(dlg), nullptr);
    auto* interval = FindControl<wxComboBox>(dlg, IDC_HARM_INTERVAL);
    EXPECT_NE(interval->FindString("DMD"), wxNOT_FOUND);
    EXPECT_EQ(interval->GetValue(), "DMD");
    EXPECT_EQ(dlg->m_strDuration, "------");
    // In this numbering the code for order 3 is 104 and not 43, yet the stored component is the
    // same 3.
    EXPECT_EQ(GetProfileInt("Memory_Memory Harm2_Var1", "Component", -1), 3);
    Confirm(dlg);
    // The eight slots go out as one run of three-digit codes without commas, though the answer
    // separates them. "DMD" in the box goes back as 61, the value it came from.
    EXPECT_EQ(Job(), (std::vector<std::string> {"W95=0011040FF0FF0FF0FF0FF0FF,1,61,1,240601080000,240630183000"}));
    ClearQueue();
    // The table still holds the composed W95 text of the first half; filling it again restores the
    // bare commands.
    frame->FillCommandTable();

    // D7 = 1: no "DMD"; a start after the stop is refused; "dmd" goes out as typed.
    g_pInstrument->m_nSetupRegD7 = 1;
    frame->m_bModbus = TRUE;
    dlg = OpenHarmMemoryDialog("001,104,0FF,0FF,0FF,0FF,0FF,0FF,1,15,1,240630183000,240601080000", parent);
    ASSERT_NE(dlg, nullptr);
    interval = FindControl<wxComboBox>(dlg, IDC_HARM_INTERVAL);
    EXPECT_EQ(interval->FindString("DMD"), wxNOT_FOUND);
    {
        ModalAnswer<CMessageDlg> boxes([](CMessageDlg*) { return IDOK; });
        Press(dlg, IDC_HARM_SEND);
        // The start, 30 June 2024, lies after the stop, 1 June. The confirmation comes first and
        // the refusal second, and nothing is queued.
        EXPECT_EQ(boxes.count, 2);
    }
    EXPECT_TRUE(Job().empty());
    // Switching the timing off lifts the order check. The same two dates still go out, but the
    // flag before them is now 0.
    FindControl<wxCheckBox>(dlg, 1016)->SetValue(false);
    interval->SetValue("dmd");
    Confirm(dlg);
    const std::string text = "W95=0011040FF0FF0FF0FF0FF0FF,1,dmd,0,240630183000,240601080000";
    // On Modbus the same text goes again behind the special key, same caption.
    EXPECT_EQ(Job(), (std::vector<std::string> {text, "MODBUS_SPECIAL_SETUP_COMMAND=" + text}));
    EXPECT_EQ(frame->m_astrQueueCaption[1], frame->m_astrCommandDescr[CMD_W95_159]);
}

TEST_F(HarmMemoryWindow, ShortDateTextsStayAsTheyWere)
{
    Instrument("KDX 526", "1.30");
    CHarmMemoryBase* dlg = OpenHarmMemoryDialog("0FF,0FF,0FF,0FF,0FF,0FF,0FF,0FF,0,15,0,000000000000,2406", parent);
    ASSERT_NE(dlg, nullptr);
    auto* v2 = dynamic_cast<CHarmMemoryDlg2*>(dlg);
    ASSERT_NE(v2, nullptr);
    // The start is twelve zeros, yet its second and third parts read "01".
    EXPECT_EQ(v2->m_astrStart[0], "00");
    EXPECT_EQ(v2->m_astrStart[1], "01");
    EXPECT_EQ(v2->m_astrStart[2], "01");
    // The stop has only four characters and is not taken apart: its first part stays "01" and does
    // not become the 24 of the answer.
    EXPECT_EQ(v2->m_astrStop[0], "01");
    EXPECT_FALSE(FindControl<wxTextCtrl>(dlg, 1165)->IsEnabled());
}
