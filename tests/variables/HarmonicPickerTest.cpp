// The harmonic component picker and the variable lists on real windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>

#include "instrument/Variables.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"
#include "support/TestEnv.h"
#include "support/Toolkit.h"
#include "variables/CaptionTables.h"
#include "variables/ComboCodeList.h"
#include "variables/VariableLists.h"
#include "variables/ui/HarmonicComponentDialog.h"
#include "variables/ui/WxVariableItemList.h"

namespace {

// Set once for the suite. While it is false, SetUp fails each test and TearDown has nothing to
// undo.
bool g_toolkitStarted = false;

// Counts refused picks in place of the base dialog's report, so a test can check that OK was
// turned down and then go on to close the dialog.
class PickerWithoutMessage : public CHarmonicComponentDialog {
public:
    using CHarmonicComponentDialog::CHarmonicComponentDialog;
    int nRefused = 0;

protected:
    void ReportRefusedPick() override { ++nRefused; }
};

// Gives each test an instrument of its own behind g_pInstrument, the caption tables, the English
// pack, and a shown frame whose choice controls have the ids the tests look up.
class HarmonicPicker : public ::testing::Test {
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
        BuildCaptionTables();
        saved = g_pInstrument;
        // The picker and the list functions reach the instrument through this global, so it must
        // be set before a test opens a dialog.
        g_pInstrument = &inst;
        parent = new wxFrame(nullptr, wxID_ANY, "setup");
        for (int id : {1001, 1002, 1003, 1004, 1005, 1006, 1075})
            new wxChoice(parent, id);
        parent->Show();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a failed SetUp, so the case without a display has
        // to be caught here as well.
        if (!g_toolkitStarted)
            return;
        parent->Destroy();
        // Destroy only marks a top-level window for deletion, and the idle work carries it out. It
        // runs here so that the frame is gone before the tables and the language pack are.
        wxTheApp->ProcessIdle();
        g_pInstrument = saved;
        FreeCaptionTables();
        SetLanguagePack(nullptr);
    }

    // Sets what the instrument is known by and selects its lists again, as the lists do not follow
    // the fields by themselves. The wiring mode and the flags stay as they were.
    void Identify(const char* model, const char* serial, const char* release)
    {
        inst.m_strModel = model;
        inst.m_strSerialNumber = serial;
        inst.m_strRelease = release;
        inst.SelectCaptionTables();
    }

    // Opens the picker, picks button `index` (or none for -1) and presses
    // OK or Cancel; returns the dialog's result.
    int Pick(PickerWithoutMessage& dlg, int index, int button)
    {
        // DoModal does not return until the dialog closes, so the clicks are queued first and run
        // inside the dialog's own event loop. The dialog can be captured by reference because it
        // outlives that loop.
        wxTheApp->CallAfter([&dlg, index, button] {
            if (index >= 0) {
                auto* b = FindControl<wxRadioButton>(&dlg, kHarmonicRadioFirst + index);
                ASSERT_NE(b, nullptr) << index;
                // Setting the value from code sends no event, so the pick does not reach the
                // dialog as a click on the button would.
                b->SetValue(true);
            }
            Click(&dlg, button);
            // A refused pick leaves the picker open: cancel it.
            if (dlg.IsModal())
                Click(&dlg, IDCANCEL);
        });
        return dlg.DoModal();
    }
    static void Click(wxWindow* dlg, int id) { korvane::test::Click(dlg, id); }

    // The settings file read by Python's configparser: section.key, or
    // "<none>".
    std::string ReadBack(const std::string& section, const std::string& key)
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

    CInstrument inst;
    CInstrument* saved = nullptr;
    wxFrame* parent = nullptr;
};

// Radio buttons count from 0 and orders from 1: button 4 is order 5. "Component" stores the
// button's index, and "Variable" stores the full code made from the group and the order.
TEST_F(HarmonicPicker, StoresTheOrderAndTheFullCode)
{
    Identify("KDX 8400", "", "1.00");
    {
        PickerWithoutMessage dlg(HARMPICK_PRINT_NUMERIC, 1, 3, parent, 501);
        EXPECT_EQ(Pick(dlg, 4, IDOK), IDOK);
        EXPECT_EQ(dlg.GetTitle().utf8_str(), std::string("Harmonic ") + GetVariableShortName(3).c_str());
    }
    EXPECT_EQ(ReadBack("PrintHarm_Numeric_Var1_Var3", "Component"), "4");
    // The wide form: group 3, order 5 gives 3 * 100 + 5.
    EXPECT_EQ(ReadBack("PrintHarm_Numeric_Var1_Var3", "Variable"), "305");

    Identify("XYZ", "", "1.00");
    {
        PickerWithoutMessage dlg(HARMPICK_ANALOG_OUTPUT, 2, 2, parent, 260);
        EXPECT_EQ(Pick(dlg, 0, IDOK), IDOK);
    }
    // This instrument uses the packed form, in which group 2, order 1 is 133 and not 201.
    EXPECT_EQ(ReadBack("InOutHarm_AnalogOut2_Var2", "Variable"), "133");

    // The harmonics memory keeps the order only.
    {
        PickerWithoutMessage dlg(HARMPICK_HARMONIC_MEMORY, 3, 1, parent, 260);
        EXPECT_EQ(Pick(dlg, 7, IDOK), IDOK);
    }
    EXPECT_EQ(ReadBack("Memory_Memory Harm3_Var1", "Component"), "7");
    EXPECT_EQ(ReadBack("Memory_Memory Harm3_Var1", "Variable"), "<none>");
}

TEST_F(HarmonicPicker, OrdersBeyondTheCommandFieldCountAsTheFirst)
{
    // Wide hexadecimal codes stop at order 50.
    Identify("KDX 9300", "W00H12345", "2.00      C");
    // The limit is an index and not an order: 49 is the button of order 50.
    EXPECT_EQ(CHarmonicComponentDialog::ComponentLimit(), 49);
    {
        PickerWithoutMessage dlg(HARMPICK_ANALOG_OUTPUT, 1, 1, parent, 501);
        // Button 50 is order 51, one past the limit. The pick is still accepted, but stored as
        // index 0, which makes the code 101 for group 1.
        EXPECT_EQ(Pick(dlg, 50, IDOK), IDOK);
        // After OK the member holds the full code, whereas before the dialog runs it holds the
        // index of the order.
        EXPECT_EQ(dlg.m_nComponent, 101);
    }
    EXPECT_EQ(ReadBack("InOutHarm_AnalogOut1_Var1", "Component"), "0");
    EXPECT_EQ(ReadBack("InOutHarm_AnalogOut1_Var1", "Variable"), "101");

    // The packed codes stop at order 31, also where the letter allows 51.
    Identify("KDX 7110", "", "2.00      C");
    EXPECT_EQ(CHarmonicComponentDialog::ComponentLimit(), 30);
    Identify("KDX 8400", "", "1.00");
    EXPECT_EQ(CHarmonicComponentDialog::ComponentLimit(), 50);
    Identify("XYZ", "", "1.00");
    EXPECT_EQ(CHarmonicComponentDialog::ComponentLimit(), 24);
}

// A pick is the user's value for the connected instrument: the readers that
// take only this instrument's values see it. An order left in the file by
// another instrument or an earlier run is not offered as this one's.
TEST_F(HarmonicPicker, APickIsTheConnectedInstrumentsOwn)
{
    CMainFrameState frame; // the program run's note
    Identify("KDX 9300", "W00H12345", "2.00      C");
    inst.m_bConnected = TRUE;
    struct Case {
        UINT purpose;
        const char* section;
        bool writesVariable;
    } cases[] = {
        {HARMPICK_ANALOG_OUTPUT, "InOutHarm_AnalogOut1_Var2", true},
        {HARMPICK_PRINT_NUMERIC, "PrintHarm_Numeric_Var1_Var2", true},
        {HARMPICK_HARMONIC_MEMORY, "Memory_Memory Harm1_Var2", false},
    };
    // Each purpose goes through the same steps: an order is put in the file without the
    // instrument's mark, is not offered, and is then replaced by a real pick.
    for (const Case& c : cases) {
        WriteProfileInt(c.section, "Component", 6);
        WriteProfileInt(c.section, "Variable", 207);
        // The plain write is not taken as this instrument's value, so the reader returns its
        // default, -1.
        EXPECT_EQ(GetInstrumentInt(c.section, "Component", -1), -1) << c.section;
        {
            PickerWithoutMessage dlg(c.purpose, 1, 2, parent, 501);
            // The stored 6 is passed over and the picker starts at the first order.
            EXPECT_EQ(dlg.m_nComponent, 0) << c.section;
            EXPECT_EQ(Pick(dlg, 4, IDOK), IDOK) << c.section;
        }
        EXPECT_EQ(GetInstrumentInt(c.section, "Component", -1), 4) << c.section;
        if (c.writesVariable)
            EXPECT_EQ(GetInstrumentInt(c.section, "Variable", -1), 205) << c.section;
        // Never shown: the constructor alone reads the stored order, and now it finds the pick
        // made above.
        PickerWithoutMessage again(c.purpose, 1, 2, parent, 501);
        EXPECT_EQ(again.m_nComponent, 4) << c.section;
    }
}

// Pick presses OK first, the picker refuses and stays open, and Cancel then closes it. That is why
// the result is IDCANCEL while the refusal count is 1.
TEST_F(HarmonicPicker, SeventhGroupWithoutFullCodeIsRefused)
{
    Identify("XYZ", "", "1.00");
    const std::string before = korvane::test::ReadFileBytes(korvane::test::ProfilePath());
    PickerWithoutMessage dlg(HARMPICK_PRINT_GRAPHIC, 1, 7, parent, 260);
    EXPECT_EQ(Pick(dlg, 2, IDOK), IDCANCEL);
    EXPECT_EQ(dlg.nRefused, 1);
    // Comparing the whole file also catches a write to some other section or key.
    EXPECT_EQ(korvane::test::ReadFileBytes(korvane::test::ProfilePath()), before);
}

TEST_F(HarmonicPicker, CancelWritesNothing)
{
    Identify("XYZ", "", "1.00");
    WriteProfileInt("PrintHarm_Graphic_Var2_Var1", "Component", 3);
    // Taken after the order 3 is written, so the comparison covers only what the dialog does.
    const std::string before = korvane::test::ReadFileBytes(korvane::test::ProfilePath());
    PickerWithoutMessage dlg(HARMPICK_PRINT_GRAPHIC, 2, 1, parent, 260);
    // Nothing has connected the instrument in this test, and here the stored order is offered.
    EXPECT_EQ(dlg.m_nComponent, 3);
    EXPECT_EQ(Pick(dlg, 9, IDCANCEL), IDCANCEL);
    EXPECT_EQ(korvane::test::ReadFileBytes(korvane::test::ProfilePath()), before);
}

// A pick must also reach the list already on screen. The combo is filled for digital output 8, and
// its selected item ends in the order, which is 1 as long as nothing is stored.
TEST_F(HarmonicPicker, RefreshesTheOutputItWasOpenedFor)
{
    Identify("KDX 9300", "W00H12345", "2.00      C");
    auto* combo = FindControl<wxChoice>(parent, 1075);
    ASSERT_NE(combo, nullptr);
    CWxVariableItemList items(combo);
    int code = 103;
    inst.FillVariableCombo(&items, &code, VARLIST_DIGITAL_OUTPUT, 8);
    const int selected = combo->GetSelection();
    ASSERT_GE(selected, 0);
    EXPECT_TRUE(combo->GetString(selected).EndsWith(wxString::FromUTF8(" - N\xC2\xB0 1")));

    {
        PickerWithoutMessage dlg(HARMPICK_DIGITAL_OUTPUT, 8, 4, parent, 501);
        EXPECT_EQ(Pick(dlg, 9, IDOK), IDOK);
    }
    // Group 4 and button 9, which is order 10: 4 * 100 + 10.
    EXPECT_EQ(ReadBack("InOutHarm_DigitalOut8_Var4", "Variable"), "410");
    // The same item is selected and now shows order 10.
    EXPECT_EQ(combo->GetSelection(), selected);
    EXPECT_TRUE(combo->GetString(selected).EndsWith(wxString::FromUTF8(" - N\xC2\xB0 10")))
        << combo->GetString(selected).utf8_str();
}

// The same item list class drives a choice control and a list box. Each fill receives the wanted
// code by pointer, and a code that is offered comes back unchanged with its item selected.
TEST_F(HarmonicPicker, ListsFillRealControls)
{
    Identify("XYZ", "", "1.00");
    // Set before the fill because the neutral current, code 59, is offered only with the flag in
    // the caption lookups.
    inst.m_bDispatchFlag = 1;
    auto* choice = FindControl<wxChoice>(parent, 1001);
    CWxVariableItemList items(choice);
    int code = 59;
    inst.FillVariableCombo(&items, &code, VARLIST_ANALOG_OUTPUT, 0);
    EXPECT_EQ(code, 59);
    EXPECT_EQ(choice->GetCount(), 34u);
    EXPECT_EQ(choice->GetString(choice->GetSelection()).utf8_str(), std::string("Neutral current"));
    EXPECT_EQ(choice->GetString(1).utf8_str(), std::string("System voltage"));

    auto* list = new wxListBox(parent, 2001);
    CWxVariableItemList lines(list);
    code = 7;
    FillVariableComboWithNone(&lines, 0, &code, VARLIST_SAMPLE_VARIABLES);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(list->GetCount(), 32u);
    EXPECT_EQ(list->GetSelection(), 7);
    // The lookup takes just a position and no control, so it answers from codes kept outside the
    // list box. It has to lead from the selected line back to the code that was asked for.
    EXPECT_EQ(GetComboVariableCode(list->GetSelection()), 7);
}

} // namespace
