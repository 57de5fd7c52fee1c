// The small dialogs of the instrument on real windows: value entry, ratio
// information, phase assignment, the wiring picture and the instrument
// information.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "instrument/ui/BmpViewDlg.h"
#include "instrument/ui/InstrumentInfoDlg.h"
#include "instrument/ui/PhaseAssignDlg.h"
#include "instrument/ui/RatioInfoDlg.h"
#include "instrument/ui/ValueEntryDlgs.h"
#include "link/LinkGlobals.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "support/AssembledFrameState.h"
#include "support/TestEnv.h"
#include "support/Toolkit.h"

namespace {

// The main frame's answers to the shared windows, as the program gives them.
class DialogTestFrame : public AssembledFrameState {
public:
    // Tests reach an open message box through this pointer, for example to answer the question of
    // the phase dialog.
    void MessageDlgOpened(CMessageDlg* dlg) override { m_pMessageDlg = dlg; }
    void MessageDlgClosed(CMessageDlg* dlg) override
    {
        // The comparison keeps a late close of an older box from dropping the pointer to a newer
        // one.
        if (m_pMessageDlg == dlg)
            m_pMessageDlg = nullptr;
    }
    void MessageDlgAnswered(int mode, bool accepted) override
    {
        // Only an accepted question of mode 3 sets the confirmation flag. A refusal leaves the
        // flag as it was.
        if (mode == 3 && accepted)
            m_bUserConfirmed = 1;
    }
    void ProgressDlgClosed(CProgressDlg* dlg) override
    {
        if (m_pProgressDlg == dlg)
            m_pProgressDlg = nullptr;
        // The queue is aborted whichever progress window closes, even one that is not the current
        // pointer.
        AbortQueue();
    }
};

// Shared setup for the dialog tests. The frame answers the shared windows, the instrument supplies
// the data the dialogs read, and the parent is the opener whose enabled state shows whether a
// dialog has let go of it. The dialogs that are not run modally disable the parent as well, so
// many tests end by checking that it is enabled again.
class ValueDialogs : public korvane::test::ToolkitSuite {
protected:
    void SetUp() override
    {
        // FAIL returns from SetUp, and googletest then skips the test body but still runs
        // TearDown. That is why TearDown makes the same check before it touches the frame or the
        // parent.
        if (!Running())
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        ASSERT_TRUE(korvane::test::LoadEnglishPack());
        frame = std::make_unique<DialogTestFrame>();
        SetSharedWindowHost(frame.get());
        // Borrowed from the global once the frame has been built. The fixture does not delete it.
        inst = g_pInstrument;
        parent = new wxFrame(nullptr, wxID_ANY, "programming");
        // The single value dialog takes its type from this list on its opener. The entries run
        // from 0 to 3, so the selected index equals the type number.
        typeCombo = new wxChoice(parent, IDC_VALUE_COMBO);
        for (const char* item : {"0", "1", "2", "3"})
            typeCombo->Append(item);
        parent->Show();
    }
    void TearDown() override
    {
        if (!Running())
            return;
        // A progress window left open reports its closing to the host, so it has to go while the
        // frame is still registered and alive.
        if (frame->m_pProgressDlg)
            frame->m_pProgressDlg->Close();
        parent->Destroy();
        // Destroying a wxFrame is deferred until events are processed. Pumping here finishes it
        // before the host and the frame go away.
        Pump();
        // The host is cleared before the frame is freed, so the shared windows are not left with a
        // dangling pointer.
        SetSharedWindowHost(nullptr);
        frame.reset();
        SetLanguagePack(nullptr);
    }

    // Closing a modeless dialog and running CallAfter callbacks need the event loop, so tests pump
    // before they check the results.
    static void Pump() { korvane::test::Drain(5); }

    void Identify(const char* model, const char* serial, const char* release, const char* memory = "")
    {
        // Sets the four identity fields together. Leaving out the memory argument empties that
        // field, so a value from an earlier case does not carry over. Other instrument fields stay
        // as they are.
        inst->m_strModel = model;
        inst->m_strSerialNumber = serial;
        inst->m_strRelease = release;
        inst->m_strMemoryTypes = memory;
    }

    // Runs a modal dialog; `act` runs once it is up.
    template <class Dlg>
    int RunModal(Dlg& dlg, std::function<void(Dlg&)> act)
    {
        // DoModal blocks, so the action is queued beforehand and runs inside the dialog's own
        // event loop. Capturing the dialog by reference is valid because it outlives DoModal.
        wxTheApp->CallAfter([&dlg, act] {
            act(dlg);
            // If the action has not ended the dialog, it is cancelled here, otherwise DoModal
            // would never return. After a click on OK the dialog is no longer modal and its own
            // result stands.
            if (dlg.IsModal())
                dlg.EndModal(IDCANCEL);
        });
        return dlg.DoModal();
    }

    static void Click(wxWindow* dlg, int id) { korvane::test::Click(dlg, id); }
    // A click on a check box or radio button as the toolkit reports it.
    static void Toggle(wxWindow* dlg, int id)
    {
        wxWindow* w = FindControlWindow(dlg, id);
        // A failed assertion returns from this helper only. The calling test carries on and is
        // reported as failed.
        ASSERT_NE(w, nullptr) << id;
        if (auto* box = dynamic_cast<wxCheckBox*>(w)) {
            // SetValue sends no event, so the event is built and processed by hand. It carries no
            // checked state of its own, which means a handler has to read the control. Processing
            // is synchronous: the handler has finished when Toggle returns.
            box->SetValue(!box->GetValue());
            wxCommandEvent event(wxEVT_CHECKBOX, id);
            event.SetEventObject(w);
            w->ProcessWindowEvent(event);
        } else if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
            radio->SetValue(true);
            wxCommandEvent event(wxEVT_RADIOBUTTON, id);
            event.SetEventObject(w);
            w->ProcessWindowEvent(event);
        }
    }
    static std::vector<std::string> Items(wxWindow* dlg, int id)
    {
        // A missing control gives an empty list, which then fails the comparison in the test
        // instead of crashing.
        std::vector<std::string> items;
        if (auto* combo = FindControl<wxChoice>(dlg, id))
            for (unsigned i = 0; i < combo->GetCount(); ++i)
                items.push_back(combo->GetString(i).utf8_string());
        return items;
    }

    std::unique_ptr<DialogTestFrame> frame;
    CInstrument* inst = nullptr;
    wxFrame* parent = nullptr;
    wxChoice* typeCombo = nullptr;
};

} // namespace

// ---- value entry ----

TEST_F(ValueDialogs, SingleValueListsByTypeAndModel)
{
    struct Case {
        const char* name;
        int type;
        const char* model;
        const char* serial;
        const char* memory;
        std::vector<std::string> items;
        int combo;
    };
    const Case cases[] = {
        {"flexible probe on a KDX 9300 with memory F", 3, "KDX 9300", "W2AH12345", "F", {"700", "3000"}, IDC_VALUE_COMBO2},
        {"flexible probe elsewhere: the pack's list", 3, "KDX 7110", "A1BC12345", "F", {"300", "1000", "3000"},
         IDC_VALUE_COMBO2},
        {"voltage outputs", 1, "KDX 7110", "A1BC12345", "", {"01", "05", "10", "15"}, IDC_VALUE_COMBO},
        {"current outputs", 2, "KDX 7110", "A1BC12345", "", {"01", "05", "10", "20"}, IDC_VALUE_COMBO},
    };
    for (const Case& c : cases) {
        Identify(c.model, c.serial, "2.05", c.memory);
        // The selection has to be made before the dialog is constructed, because the type is
        // expected to be set right after construction.
        typeCombo->SetSelection(c.type);
        CSingleValueDlg dlg(parent);
        EXPECT_EQ(dlg.m_nType, c.type);
        dlg.m_strValue = "12";
        // Starts at 1 so that the 0 expected at the end proves that the selection was written
        // back.
        dlg.m_nChoice = 1;
        std::vector<std::string> items;
        // Both flags start at values that would fail for at least some cases, so they have to be
        // read from the live dialog.
        bool otherShown = true, editShown = false;
        int result = RunModal<CSingleValueDlg>(dlg, [&](CSingleValueDlg& d) {
            items = Items(&d, c.combo);
            // The two lists stand in for each other: type 3 uses the second, types 1 and 2 the
            // first, and the unused one has to be hidden.
            otherShown = FindControlWindow(&d, c.combo == IDC_VALUE_COMBO ? IDC_VALUE_COMBO2 : IDC_VALUE_COMBO)
                             ->IsShown();
            editShown = FindControlWindow(&d, IDC_VALUE_EDIT1)->IsShown();
            FindControl<wxChoice>(&d, c.combo)->SetSelection(0);
            Click(&d, IDOK);
        });
        EXPECT_EQ(result, IDOK) << c.name;
        EXPECT_EQ(items, c.items) << c.name;
        EXPECT_FALSE(otherShown) << c.name;
        EXPECT_EQ(editShown, c.type != 3) << c.name;
        EXPECT_EQ(dlg.m_nChoice, 0) << c.name;
        // The text survives OK in every case, including type 3, where the edit field is hidden.
        EXPECT_EQ(dlg.m_strValue, "12") << c.name;
    }
}

TEST(ValueListItems, FieldZeroNeverShownAndAnEmptyFieldEndsTheList)
{
    // Field 0 is what stands before the first comma, and it is dropped even when it has text:
    // "10,20,30" gives 20 and 30.
    EXPECT_EQ(ValueListItems(",700,3000").size(), 2u);
    EXPECT_EQ(ValueListItems("10,20,30").size(), 2u);
    EXPECT_EQ(ValueListItems("10,20,30")[0], "20");
    // Reading stops at the empty field between the commas, so only "1" remains and "3" is not
    // reached.
    EXPECT_EQ(ValueListItems(",1,,3").size(), 1u);
    // The list holds at most four entries, so the fifth value is left out.
    EXPECT_EQ(ValueListItems(",1,2,3,4,5").size(), 4u);
    EXPECT_TRUE(ValueListItems("no commas").empty());
}

TEST_F(ValueDialogs, ScaledValueClampsTheThirdFieldOnNewReleases)
{
    struct Case {
        const char* name;
        const char* model;
        const char* serial;
        const char* release;
        const char* typed;
        const char* shown;
    };
    // The limit is 150 and applies from release 2.00: 151 becomes 150 on 2.01 but stays 151 on
    // 1.99, and 999 becomes 150 on 2.00. The limit itself passes unchanged.
    const Case cases[] = {
        {"KDX 7300 release 2.01", "KDX 7300", "Z1AH12345", "2.01", "151", "150"},
        {"KDX 7300 release 1.99", "KDX 7300", "Z1AH12345", "1.99", "151", "151"},
        {"KDX 9300 release 2.00", "KDX 9300", "W2AH12345", "2.00", "999", "150"},
        {"at the limit", "KDX 7300", "Z1AH12345", "2.01", "150", "150"},
    };
    for (const Case& c : cases) {
        Identify(c.model, c.serial, c.release);
        CScaledValueDlg dlg(parent);
        dlg.m_strValue1 = "1";
        dlg.m_strValue2 = "2";
        wxString shown;
        int result = RunModal<CScaledValueDlg>(dlg, [&](CScaledValueDlg& d) {
            FindControl<wxTextCtrl>(&d, IDC_VALUE_EDIT3)->SetValue(c.typed);
            // Read before OK is clicked, so the clamp has to happen while the text changes and not
            // only when the dialog closes.
            shown = FindControl<wxTextCtrl>(&d, IDC_VALUE_EDIT3)->GetValue();
            Click(&d, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(dlg.m_strValue3, c.shown) << c.name;
        EXPECT_EQ(dlg.m_strValue1, "1");
    }
}

TEST_F(ValueDialogs, ScaledValuePrefixFixedToKiloOnSomeModels)
{
    struct Case {
        const char* model;
        const char* serial;
        int prefix;
        bool enabled;
    };
    // The prefix is an index into " ", "k", "M". Both cases start at 2: the KDX 7110 forces it to
    // 1, which is kilo, and locks the list, while the KDX 500 keeps 2 and leaves the list usable.
    for (Case c : {Case {"KDX 7110", "A1BC12345", 1, false}, Case {"KDX 500", "A1BC12345", 2, true}}) {
        Identify(c.model, c.serial, "1.00");
        CScaledValueDlg dlg(parent);
        dlg.m_nPrefix = 2;
        bool enabled = true;
        std::vector<std::string> items;
        RunModal<CScaledValueDlg>(dlg, [&](CScaledValueDlg& d) {
            enabled = FindControlWindow(&d, IDC_VALUE_COMBO)->IsEnabled();
            items = Items(&d, IDC_VALUE_COMBO);
            Click(&d, IDOK);
        });
        EXPECT_EQ(items, (std::vector<std::string> {" ", "k", "M"}));
        EXPECT_EQ(dlg.m_nPrefix, c.prefix) << c.model;
        EXPECT_EQ(enabled, c.enabled) << c.model;
    }
}

TEST_F(ValueDialogs, CalibrationValueKeepsItsFourPartsPrefixAndSign)
{
    CCalibrationValueDlg dlg(parent);
    dlg.m_strValue1 = "1";
    dlg.m_strValue2 = "2";
    dlg.m_strValue3 = "3";
    dlg.m_strValue4 = "4";
    dlg.m_nPrefix = 1;
    dlg.m_nSign = 0;
    int result = RunModal<CCalibrationValueDlg>(dlg, [&](CCalibrationValueDlg& d) {
        FindControl<wxTextCtrl>(&d, IDC_VALUE_EDIT4)->SetValue("9");
        FindControl<wxChoice>(&d, IDC_VALUE_COMBO2)->SetSelection(1);
        Click(&d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // Joining the parts checks all four at once: 1, 2 and 3 come back untouched and the edited 4
    // has become 9.
    EXPECT_EQ(dlg.m_strValue1 + dlg.m_strValue2 + dlg.m_strValue3 + dlg.m_strValue4, "1239");
    EXPECT_EQ(dlg.m_nPrefix, 1);
    // The second list holds the sign, so picking entry 1 changes it from 0 to 1 without touching
    // the prefix.
    EXPECT_EQ(dlg.m_nSign, 1);
}

TEST_F(ValueDialogs, TwoDigitCodeSelectsAndReturnsTheCode)
{
    struct Case {
        const char* given;
        int pick; // -1: leave the selection
        const char* returned;
    };
    // The list index equals the code: "07" selects entry 7, and picking entry 10 returns "10". A
    // code that is not a number, such as "x", comes back as "00". Single digits are padded with a
    // zero.
    for (Case c : {Case {"07", -1, "07"}, Case {"03", 10, "10"}, Case {"x", -1, "00"}, Case {"07", 0, "00"}}) {
        CTwoDigitCodeDlg dlg(parent);
        dlg.m_strCode = c.given;
        // Differs from wxNOT_FOUND, which is -1, so a callback that did not run can be told from
        // an empty selection.
        int selected = -2;
        RunModal<CTwoDigitCodeDlg>(dlg, [&](CTwoDigitCodeDlg& d) {
            auto* combo = FindControl<wxChoice>(&d, IDC_VALUE_COMBO);
            selected = combo->GetSelection();
            if (c.pick >= 0)
                combo->SetSelection(c.pick);
            Click(&d, IDOK);
        });
        if (CString(c.given) == "07") {
            EXPECT_EQ(selected, 7);
        }
        EXPECT_EQ(dlg.m_strCode, c.returned) << c.given;
    }
}

TEST_F(ValueDialogs, CancelLeavesTheMembers)
{
    CTwoDigitCodeDlg dlg(parent);
    dlg.m_strCode = "04";
    int result = RunModal<CTwoDigitCodeDlg>(dlg, [](CTwoDigitCodeDlg& d) {
        FindControl<wxChoice>(&d, IDC_VALUE_COMBO)->SetSelection(9);
        Click(&d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    // Entry 9 would have given "09" on OK. After Cancel the picked entry is discarded.
    EXPECT_EQ(dlg.m_strCode, "04");
    EXPECT_TRUE(parent->IsEnabled());
}

// ---- ratio information ----

TEST_F(ValueDialogs, RatioComputedFromTheRatiosOnOtherModels)
{
    struct Case {
        const char* name;
        float vt;
        int wiring;
        const char* voltage;
        const char* phaseVoltage;
        const char* current;
        const char* power;
        const char* phasePower;
        bool lineShown;
        bool phaseShown;
    };
    // The expected texts fit a factor of 1.73 and digits that are cut off, not rounded. With ratio
    // 20 the voltage is 150 x 20 = 3000 V, the phase voltage 3000 / 1.73 = 1734 V and the power
    // 3000 x 500 x 1.73 = 2.595 MW. With 1.0001 the power is 129.763 kW, shown as 129.7. A ratio
    // of exactly 1 gives 500 V instead of 150 V.
    const Case cases[] = {
        {"no voltage transformer", 1.0f, 1, "500.0  V", "289.0  V", "500.0  A", "432.5 kW", "144.5 kW", true, false},
        {"VT 20", 20.0f, 0, "3.000 kV", "1.734 kV", "500.0  A", "2.595 MW", "867.0 kW", true, true},
        {"VT 1.0001 counts as a transformer", 1.0001f, 0, "150.0  V", "86.71  V", "500.0  A", "129.7 kW", "43.35 kW",
         true, true},
        {"wiring 7: phase values only", 1.0f, 7, "289.0  V", "289.0  V", "500.0  A", "432.5 kW", "144.5 kW", false,
         true},
    };
    for (const Case& c : cases) {
        Identify("", "", "");
        inst->m_nWiringMode = c.wiring;
        // Modeless, so it lives on the heap and is closed through its own OK button. The test does
        // not delete it.
        auto* dlg = new CRatioInfoDlg(100.0f, c.vt, 5.0f, 500.0f);
        ASSERT_TRUE(dlg->Create(parent));
        dlg->Show();
        // The texts are checked even where the field is hidden: with wiring 7 the hidden line
        // voltage holds the phase value, 289.0 V.
        EXPECT_EQ(dlg->GetControlText(IDC_RATIO_VOLTAGE), c.voltage) << c.name;
        EXPECT_EQ(dlg->GetControlText(IDC_RATIO_PHASE_VOLTAGE), c.phaseVoltage) << c.name;
        EXPECT_EQ(dlg->GetControlText(IDC_RATIO_CURRENT), c.current) << c.name;
        EXPECT_EQ(dlg->GetControlText(IDC_RATIO_POWER), c.power) << c.name;
        EXPECT_EQ(dlg->GetControlText(IDC_RATIO_PHASE_POWER), c.phasePower) << c.name;
        EXPECT_EQ(FindControlWindow(dlg, IDC_RATIO_VOLTAGE)->IsShown(), c.lineShown) << c.name;
        EXPECT_EQ(FindControlWindow(dlg, IDC_RATIO_POWER_LABEL)->IsShown(), c.lineShown) << c.name;
        EXPECT_EQ(FindControlWindow(dlg, IDC_RATIO_PHASE_LABEL)->IsShown(), c.phaseShown) << c.name;
        EXPECT_FALSE(parent->IsEnabled());
        Click(dlg, IDOK);
        // The opener is enabled again only once the closing has been processed.
        Pump();
        EXPECT_TRUE(parent->IsEnabled());
    }
}

// ---- phase assignment ----

namespace {

struct PhaseCase {
    const char* name;
    const char* map;
    int mode;
    std::function<void(wxWindow*)> edit;
    // Whether the dialog is expected to put up a question. The answer in the next field matters
    // only when it does.
    bool asks;
    bool confirm;
    const char* sent; // nullptr: nothing queued, dialog still open
};

} // namespace

TEST_F(ValueDialogs, PhaseMapWrittenThroughTheQueue)
{
    // The command is "W83=", twelve phase digits, a comma and the mode, 1 for free and 2 for
    // fixed. The map "12" keeps its two digits and the ten missing rows become 1. Fixed mode sends
    // 123 four times, and it asks first only when the instrument was in free mode.
    const PhaseCase cases[] = {
        {"unchanged free map", "112233112233", 1, nullptr, false, true, "W83=112233112233,1"},
        {"short map shows phase 1", "12", 1, nullptr, false, true, "W83=121111111111,1"},
        {"unknown characters show phase 1", "1x3311223312", 1, nullptr, false, true, "W83=113311223312,1"},
        {"one row changed", "112233112233", 1, [](wxWindow* d) { Toggle(d, IDC_PHASE_FIRST_BOX + 2); }, false, true,
         "W83=312233112233,1"},
        {"fixed mode, confirmed", "112233112233", 1, [](wxWindow* d) { Toggle(d, IDC_PHASE_FIXED); }, true, true,
         "W83=123123123123,2"},
        {"fixed mode, refused", "112233112233", 1, [](wxWindow* d) { Toggle(d, IDC_PHASE_FIXED); }, true, false,
         nullptr},
        {"fixed instrument kept fixed", "123123123123", 2, nullptr, false, true, "W83=123123123123,2"},
    };
    for (const PhaseCase& c : cases) {
        inst->m_strPhaseMap = c.map;
        inst->m_nPhaseMapMode = c.mode;
        // Each case prepares the queue again, so slot 0 tells what this case queued and not what
        // an earlier one did.
        frame->PrepareCommandQueue();
        g_bQueuedJob = FALSE;
        auto* dlg = new CPhaseAssignDlg;
        ASSERT_TRUE(dlg->Create(parent));
        dlg->Show();
        if (c.edit)
            c.edit(dlg);
        bool asked = false;
        // Queued before the click on OK, because the question may keep the click from returning
        // until it is answered. The captured locals stay valid, since the click and the pump both
        // finish within this pass of the loop.
        wxTheApp->CallAfter([&] {
            if (frame->m_pMessageDlg) {
                asked = true;
                Click(frame->m_pMessageDlg, c.confirm ? IDOK : IDCANCEL);
            }
        });
        Click(dlg, IDOK);
        Pump();
        EXPECT_EQ(asked, c.asks) << c.name;
        if (c.sent) {
            EXPECT_EQ(frame->m_astrCommandText[CMD_W83], c.sent) << c.name;
            EXPECT_EQ(g_anCommandQueue[0], CMD_W83) << c.name;
            // A zero in the second slot shows that exactly one command was queued.
            EXPECT_EQ(g_anCommandQueue[1], 0) << c.name;
            EXPECT_TRUE(g_bSendNextQueued) << c.name;
            ASSERT_NE(frame->m_pProgressDlg, nullptr) << c.name;
            EXPECT_EQ(frame->m_pProgressDlg->GetControlText(IDC_PROGRESS_LINE2), "Phase sequence");
            EXPECT_FALSE(parent->IsEnabled()) << "the progress window keeps the opener disabled";
            // Closing makes the frame drop its pointer and abort the queue, which leaves nothing
            // behind for the next case.
            frame->m_pProgressDlg->Close();
            Pump();
            EXPECT_TRUE(parent->IsEnabled());
        } else {
            EXPECT_EQ(g_anCommandQueue[0], 0) << c.name;
            EXPECT_EQ(frame->m_pProgressDlg, nullptr) << c.name;
            // After a refusal the dialog stays open for further editing, so the test has to close
            // it itself.
            EXPECT_TRUE(dlg->IsShown()) << c.name;
            dlg->Close();
            Pump();
            EXPECT_TRUE(parent->IsEnabled());
        }
    }
}

TEST_F(ValueDialogs, PhaseFixedModeLocksThePatternAndFreeModeReleasesIt)
{
    inst->m_strPhaseMap = "333333333333";
    inst->m_nPhaseMapMode = 1;
    auto* dlg = new CPhaseAssignDlg;
    ASSERT_TRUE(dlg->Create(parent));
    dlg->Show();
    // Each row has three consecutive ids, one per phase. Row 4, column 1 is 3 x 4 + 1 = 13 after
    // the first box.
    auto box = [dlg](int row, int c) { return FindControl<wxCheckBox>(dlg, IDC_PHASE_FIRST_BOX + 3 * row + c); };
    EXPECT_TRUE(box(0, 2)->GetValue());
    Toggle(dlg, IDC_PHASE_FIXED);
    for (int row = 0; row < 12; ++row)
        for (int c = 0; c < 3; ++c) {
            // In fixed mode the row number modulo 3 gives the column: rows 0, 3, 6 and 9 take
            // phase 1. That box alone is set and enabled in its row.
            EXPECT_EQ(box(row, c)->IsEnabled(), c == row % 3) << row << "/" << c;
            EXPECT_EQ(box(row, c)->GetValue(), c == row % 3) << row << "/" << c;
        }
    Toggle(dlg, IDC_PHASE_FREE);
    for (int row = 0; row < 12; ++row)
        for (int c = 0; c < 3; ++c) {
            EXPECT_TRUE(box(row, c)->IsEnabled());
            // Going back to free mode unlocks the boxes but keeps the fixed pattern. The earlier
            // map of all 3s does not return.
            EXPECT_EQ(box(row, c)->GetValue(), c == row % 3);
        }
    // A set box stays set when clicked again; another column moves the row.
    Toggle(dlg, IDC_PHASE_FIRST_BOX);
    // Toggle has just cleared this box before sending the event, so the dialog's handler must have
    // set it again. This keeps one phase chosen in the row.
    EXPECT_TRUE(box(0, 0)->GetValue());
    Toggle(dlg, IDC_PHASE_FIRST_BOX + 1);
    EXPECT_FALSE(box(0, 0)->GetValue());
    EXPECT_TRUE(box(0, 1)->GetValue());
    // Rows count from 1 here, unlike in the box helper above. Numbers outside 1 to 12 give '0'.
    EXPECT_EQ(dlg->GetRowPhaseChar(1), '2');
    EXPECT_EQ(dlg->GetRowPhaseChar(0), '0');
    EXPECT_EQ(dlg->GetRowPhaseChar(13), '0');
    dlg->Close();
    Pump();
}

// ---- wiring picture ----

TEST(WiringPicture, IdsOfBothSets)
{
    // The normal set starts at 102 and the alternate set at 111, so picture 3 is 102 + 3 = 105 or
    // 111 + 3 = 114.
    EXPECT_EQ(WiringPictureId(3, FALSE), 105);
    EXPECT_EQ(WiringPictureId(3, TRUE), 114);
    EXPECT_EQ(WiringPictureId(0, FALSE), 102);
    EXPECT_EQ(WiringPictureId(7, TRUE), 118);
    // Pictures 8 and 9 are shared by both sets and do not follow the offset: 8 is 119 and 9 is
    // 110, whichever set is asked for.
    for (BOOL alternate : {FALSE, TRUE}) {
        EXPECT_EQ(WiringPictureId(8, alternate), 119);
        EXPECT_EQ(WiringPictureId(9, alternate), 110);
    }
}

TEST_F(ValueDialogs, WiringPictureShownWithItsName)
{
    struct Case {
        const char* model;
        const char* serial;
        int picture;
        BOOL alternate;
        int bitmap;
        const char* title;
    };
    // Both cases use picture 3, so the title is the same and only the bitmap changes with the set.
    const Case cases[] = {
        {"KDX 9300", "W2AH12345", 3, FALSE, 105, "Wiring = 3-phase 4-wire balanced"},
        {"KDX 7110", "A1BC12345", 3, TRUE, 114, "Wiring = 3-phase 4-wire balanced"},
    };
    for (const Case& c : cases) {
        Identify(c.model, c.serial, "2.00");
        auto* dlg = new CBmpViewDlg(c.picture, c.alternate, parent);
        ASSERT_TRUE(dlg->Create(IDD_BMP_VIEW, parent));
        dlg->Show();
        ASSERT_NE(dlg->m_wndBmp, nullptr);
        EXPECT_EQ(dlg->m_wndBmp->GetId(), IDC_BMP_VIEW_WND);
        EXPECT_EQ(dlg->m_wndBmp->GetPictureId(), c.bitmap);
        // A correct id alone does not show that there is an image, so the language pack has to
        // deliver the bitmap as well.
        EXPECT_TRUE(GetLanguagePack()->LoadBitmap(c.bitmap).IsOk());
        EXPECT_EQ(dlg->GetTitle(), c.title);
        EXPECT_EQ(dlg->m_wndBmp->GetPosition(), wxPoint(12, 11));
        EXPECT_FALSE(parent->IsEnabled());
        // Forces any pending repaint at once, so the drawing code runs before the window closes.
        dlg->Update();
        dlg->Close();
        Pump();
        EXPECT_TRUE(parent->IsEnabled());
    }
}

// ---- instrument information ----

TEST_F(ValueDialogs, InstrumentInformationTexts)
{
    struct Case {
        const char* name;
        const char* model;
        const char* serial;
        const char* release;
        const char* cpu2;
        const char* releaseText;
        const char* harmonics;
    };
    // The release shown is the first four characters, "2.05AH" giving "2.05", with the second
    // processor's release added after a slash unless it is "NONE". The letter after the six x
    // characters picks the harmonic order, and the model matters too: B gives 31 on the KDX 9300
    // but 25 on a KDX 7110 with release 1.10.
    const Case cases[] = {
        {"no second processor", "KDX 7110", "A1BC12345", "2.05AH", "NONE", "2.05", nullptr},
        {"second processor", "KDX 7110", "A1BC12345", "2.05AH", "1.02", "2.05 / 1.02", nullptr},
        {"KDX 9300 letter B", "KDX 9300", "W2AH12345", "2.05xxxxxxBx", "NONE", "2.05", "Yes (31)"},
        {"KDX 9300 letter C", "KDX 9300", "W2AH12345", "2.05xxxxxxCx", "NONE", "2.05", "Yes (50)"},
        // A letter that names no order: the bare word, no empty brackets.
        {"KDX 9300 letter Z", "KDX 9300", "W2AH12345", "2.05xxxxxxZx", "NONE", "2.05", "Yes"},
        {"KDX 7110 before 1.11", "KDX 7110", "A1BC12345", "1.10xxxxxxBx", "NONE", "1.10", "Yes (25)"},
        {"no release", "KDX 7110", "A1BC12345", "", "NONE", "None", nullptr},
    };
    for (const Case& c : cases) {
        Identify(c.model, c.serial, c.release);
        inst->m_strCpu2R = c.cpu2;
        inst->m_strLogicAddress = "None";
        inst->m_strTypeName = "";
        auto* dlg = new CInstrumentInfoDlg("COM3/9600");
        ASSERT_TRUE(dlg->Create(parent));
        dlg->Show();
        EXPECT_EQ(dlg->GetControlText(IDC_INFO_RELEASE), c.releaseText) << c.name;
        // Cases without an expected text leave the harmonics field unchecked.
        if (c.harmonics) {
            EXPECT_EQ(dlg->GetControlText(IDC_INFO_HARMONICS), c.harmonics) << c.name;
        }
        EXPECT_EQ(dlg->GetControlText(IDC_INFO_CONNECTION), "COM3/9600");
        // The stored word "None" is replaced by the language pack's own text.
        EXPECT_EQ(dlg->GetControlText(IDC_INFO_ADDRESS), LoadLangStringW(61426));
        // Entries are separated by "; ", and the last one must not leave a separator behind.
        EXPECT_FALSE(dlg->GetControlText(IDC_INFO_IO).EndsWith("; "));
        EXPECT_FALSE(FindControlWindow(dlg, IDC_INFO_HIDDEN)->IsShown());
        EXPECT_FALSE(FindControlWindow(dlg, IDC_INFO_MODES)->IsShown());
        EXPECT_FALSE(parent->IsEnabled());
        Click(dlg, IDOK);
        Pump();
        EXPECT_TRUE(parent->IsEnabled());
    }
}

TEST_F(ValueDialogs, InstrumentInformationModelAndModes)
{
    Identify("KDX 7110", "A1BC12345", "2.05");
    inst->m_strTypeName = "Panel meter";
    inst->m_strCpu2Options = "WCAP";
    inst->m_strModeList = "1,3";
    auto* dlg = new CInstrumentInfoDlg("127.0.0.1");
    ASSERT_TRUE(dlg->Create(parent));
    dlg->Show();
    // A type name takes the place of the model, so "KDX 7110" is not what appears here.
    EXPECT_EQ(dlg->GetControlText(IDC_INFO_MODEL), "Panel meter");
    ASSERT_TRUE(FindControlWindow(dlg, IDC_INFO_MODES)->IsShown());
    EXPECT_TRUE(FindControlWindow(dlg, IDC_INFO_MODES_LABEL)->IsShown());
    const wxString wcap = LoadLangStringW(62614);
    // GetLabelText strips mnemonic markers, so a plain "V&A" label would come back as "VA". The
    // match therefore requires the dialog to escape the ampersand in the label.
    EXPECT_EQ(FindControl<wxControl>(dlg, IDC_INFO_MODES)->GetLabelText(),
              LoadLangStringW(62612) + "; " + wcap + " V&A");
    // Closing the window without OK has to enable the opener again too.
    dlg->Close();
    Pump();
    EXPECT_TRUE(parent->IsEnabled());
}
