// Several instruments programmed from one settings folder, one after the
// other, as a user switching instruments (or demo models) does: the program
// is started for each instrument against the simulator as the demo starts
// it, the form is typed into with real key events, and every write that
// reaches an instrument is the typed change or that instrument's own value.
// A value another instrument left in the settings is never shown or sent,
// and the clock goes out only when the user set it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "app/InstrumentsInTurnFixture.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "state/EngineCommand.h"
#include "platform/ui/MessageDlg.h"
#include "setup/ui/ProgrInstrDlg.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"

namespace {

using Instrument = korvane::test::TurnInstrument;
using Questions = korvane::test::ConfirmEveryQuestion;

class ProgrammingInstruments : public korvane::test::InstrumentsInTurnTest {
protected:

    CProgrInstrDlg* OpenForm()
    {
        m_frame->OpenProgrammingDialog();
        CProgrInstrDlg* dlg = m_frame->m_pProgrInstrDlg;
        if (dlg) {
            dlg->Raise();
            PumpUntil([this] { return LinkIdle(); }, 20000);
            PumpPosted();
        }
        return dlg;
    }
    static std::string Shown(CProgrInstrDlg* dlg, int id)
    {
        auto* edit = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(id));
        return edit ? std::string(edit->GetValue().utf8_str()) : std::string("(no field)");
    }
    ::testing::AssertionResult TypeInto(CProgrInstrDlg* dlg, int id, const std::string& text)
    {
        auto* edit = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(id));
        if (!edit)
            return ::testing::AssertionFailure() << "no field " << id;
        return TypeIntoField(edit, text);
    }
    // Moves the focus into that field with the mouse, typing nothing.
    ::testing::AssertionResult ClickInto(CProgrInstrDlg* dlg, int id)
    {
        auto* edit = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(id));
        if (!edit)
            return ::testing::AssertionFailure() << "no field " << id;
        return ClickIntoField(edit);
    }
    // Presses the button (1042 "Send all", 1043 "Send changes") and gives
    // the writes the instrument received, a write repeated after a time-out
    // counted once.
    std::vector<std::string> Send(CProgrInstrDlg* dlg, int button)
    {
        Questions questions;
        const size_t before = m_sim->Requests().size();
        Click(dlg, button);
        EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgrInstrDlg == nullptr; }, 20000))
            << "the form stayed open";
        EXPECT_TRUE(PumpUntil([this] { return Ready(); }, 60000)) << "the job never ended";
        questions.Stop();
        m_questions = questions.texts;
        std::vector<std::string> writes;
        for (const std::string& line : m_sim->Since(before, korvane::test::NativePrefix(m_now.serial)))
            if (!line.empty() && line[0] == 'W' && (writes.empty() || writes.back() != line))
                writes.push_back(line);
        std::string joined;
        for (const std::string& w : writes)
            joined += " " + w;
        std::printf("%s %s:%s\n", m_now.serial, button == 1042 ? "Send all" : "Send changes", joined.c_str());
        return writes;
    }
    void Close(CProgrInstrDlg* dlg)
    {
        EnableParentAndDestroy(dlg);
        PumpPosted();
    }

    std::vector<std::string> m_questions;
};

using Writes = std::vector<std::string>;

// Answers the program's questions with one button, noting each text and the
// label of that button.
class AnswerQuestions : public wxTimer {
public:
    explicit AnswerQuestions(int button) : m_button(button) { Start(50); }
    ~AnswerQuestions() override { Stop(); }
    void Notify() override
    {
        CMessageDlg* box = korvane::test::FindModal<CMessageDlg>();
        if (!box || box == m_last)
            return;
        m_last = box;
        texts.push_back(box->m_strText.str());
        wxWindow* button = box->FindWindow(m_button);
        labels.push_back(button ? std::string(wxStripMenuCodes(button->GetLabel()).utf8_str()) : std::string("(none)"));
        korvane::test::Click(box, m_button);
    }
    std::vector<std::string> texts;
    std::vector<std::string> labels;

private:
    int m_button;
    CMessageDlg* m_last = nullptr;
};

const Instrument kKdx9300 {"WXAH00123", "2.00"};
const Instrument kKdx520 {"PXXI12345", "1.00"};
const Instrument kKdx526 {"RXXI12345", "2.00"};
const Instrument kHvl7100 {"DXXA12345", "2.00"};
const Instrument kHvl2400 {"KXXA12345", "1.11"};

// The demo KDX 9300's whole setup as it reports it: both inputs direct,
// 50.00 Hz, wiring code 04 (and the clamp full scale the form adds to it),
// the leakage full scale and the options of its release.
const char* const kKdx9300AllWrites[] = {"W80=09600,N,8,1", "W82=5", "W84=01", "W90=00,0000/00",
    "W92=00,000.00k/000", "W9B=060", "W9C=0,50.00", "WDA=04,00", "WDC=00", "WDE=00", "WC5=00", "WD6=0", "WD7=0",
    "WD8=0,0"};

const char* const kHvl2400AllWrites[] = {"W80=9600,N,8,1", "W82=5", "W84=01",
    "W90=0001,0002,0003,0004,0005,0006,0007,0008,0009,0010,0011,0012", "W92=0001", "W9C=0,5000"};

} // namespace

// Two instruments of one model: A reports its light-on time, B does not.
TEST_F(ProgrammingInstruments, TwoOfOneModelKeepTheirOwnValues)
{
    const Instrument a {"W00H00001", "1.00", "W80=09600,N,8,1;W84=01;W98=15;W9B=030"};
    const Instrument b {"W00H00002", "1.00", "W80=09600,N,8,1;W84=01;W98=15"};
    ASSERT_TRUE(Start(a));
    CProgrInstrDlg* dlg = OpenForm();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Shown(dlg, 1038), "030");
    Close(dlg);

    ASSERT_TRUE(Start(b));
    dlg = OpenForm();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Shown(dlg, 1038), "");
    EXPECT_EQ(Send(dlg, 1043), Writes {});
    dlg = OpenForm();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Shown(dlg, 1038), "");
    // The whole setup: B's own port, address and integration time; no
    // light-on time, and no clock, which nobody set.
    EXPECT_EQ(Send(dlg, 1042), (Writes {"W80=09600,N,8,1", "W84=01"}));
    EXPECT_TRUE(m_questions.empty());

    // Back to A: its light-on time is its own again only once A's read
    // stored it.
    ASSERT_TRUE(Start(a));
    dlg = OpenForm();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Shown(dlg, 1038), "030");
    ASSERT_TRUE(TypeInto(dlg, 1038, "45"));
    EXPECT_EQ(Send(dlg, 1043), Writes {"W9B=045"});
}

// KDX 526, then HVL 2400: the HVL 2400 shows its own synchronisation, and a
// changed coefficient sends that register alone.
TEST_F(ProgrammingInstruments, Kdx526ThenHvl2400)
{
    ASSERT_TRUE(Start(kKdx526));
    CProgrInstrDlg* dlg = OpenForm();
    ASSERT_NE(dlg, nullptr);
    Close(dlg);

    ASSERT_TRUE(Start(kHvl2400));
    dlg = OpenForm();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Shown(dlg, 1505), "50");
    EXPECT_EQ(Shown(dlg, 1506), "00");
    EXPECT_EQ(Shown(dlg, 1052), "0001");
    ASSERT_TRUE(TypeInto(dlg, 1052, "0005"));
    EXPECT_EQ(Send(dlg, 1043), Writes {"W90=0005,0002,0003,0004,0005,0006,0007,0008,0009,0010,0011,0012"});
    EXPECT_TRUE(m_questions.empty());
    dlg = OpenForm();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Shown(dlg, 1505), "50");
    EXPECT_EQ(Shown(dlg, 1506), "00");
}

// KDX 9300 with a typed synchronisation, then HVL 2400: "Send all" writes
// the HVL 2400's own values and nothing it does not report.
TEST_F(ProgrammingInstruments, Kdx9300SynchronisationThenHvl2400)
{
    ASSERT_TRUE(Start(kKdx9300));
    CProgrInstrDlg* dlg = OpenForm();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(TypeInto(dlg, 1505, "60"));
    ASSERT_TRUE(TypeInto(dlg, 1506, "00"));
    EXPECT_EQ(Send(dlg, 1043), Writes {"W9C=0,60.00"});

    ASSERT_TRUE(Start(kHvl2400));
    dlg = OpenForm();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Shown(dlg, 1505), "50");
    EXPECT_EQ(Send(dlg, 1042), Writes(std::begin(kHvl2400AllWrites), std::end(kHvl2400AllWrites)));
}

// KDX 9300, KDX 520 (a typed voltage ratio), KDX 526, HVL 7100.
TEST_F(ProgrammingInstruments, Kdx9300Kdx520Kdx526Hvl7100)
{
    ASSERT_TRUE(Start(kKdx9300));
    CProgrInstrDlg* dlg = OpenForm();
    ASSERT_NE(dlg, nullptr);
    // Nothing typed: the whole setup is the instrument's own, without the
    // clock.
    EXPECT_EQ(Send(dlg, 1042), Writes(std::begin(kKdx9300AllWrites), std::end(kKdx9300AllWrites)));

    ASSERT_TRUE(Start(kKdx520));
    dlg = OpenForm();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Shown(dlg, 1056), "0001.000");
    ASSERT_TRUE(TypeInto(dlg, 1056, "2"));
    EXPECT_EQ(Send(dlg, 1043), Writes {"W92=0002.000"});
    // No harmonics memory setup follows a ratio change: nothing is asked.
    EXPECT_TRUE(m_questions.empty());

    ASSERT_TRUE(Start(kKdx526));
    dlg = OpenForm();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Shown(dlg, 1056), "0001.000");
    EXPECT_EQ(Shown(dlg, 1038), "060");
    EXPECT_EQ(Send(dlg, 1042), (Writes {"W80=9600,N,8,1", "W84=01", "W90=0100", "W92=0001.000", "W9B=060",
                                   "W9C=0,0500", "WDA=04", "WDE=00", "WDB=01", "WD7=0", "WD8=0,0", "W98=15"}));
    EXPECT_TRUE(m_questions.empty());

    // The HVL 7100's read brings its counters alone: its ratio fields are
    // empty, not the KDX 526's ratios, and only the counters go out.
    ASSERT_TRUE(Start(kHvl7100));
    dlg = OpenForm();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Shown(dlg, 1035), "");
    EXPECT_EQ(Shown(dlg, 1056), "");
    EXPECT_EQ(Send(dlg, 1042), (Writes {"WAB=00", "WAC=06"}));
}

// Every demo model in turn, in one settings folder, as a new user tries
// them: one typed change with "Send changes", then "Send all". Each write is
// the typed value or that instrument's own.
TEST_F(ProgrammingInstruments, EveryDemoModelInTurn)
{
    struct Step {
        Instrument instrument;
        int field;
        const char* typed;
        Writes changes;
        Writes all;
    };
    const Step steps[] = {
        {kHvl2400, 1505, "48", {"W9C=0,4800"},
            {"W80=9600,N,8,1", "W82=5", "W84=01", "W90=0001,0002,0003,0004,0005,0006,0007,0008,0009,0010,0011,0012",
                "W92=0001", "W9C=0,4800"}},
        {kHvl7100, 1035, "250", {"W90=0250"}, {"W90=0250", "WAB=00", "WAC=06"}},
        {kKdx526, 1038, "45", {"W9B=045"},
            {"W80=9600,N,8,1", "W84=01", "W90=0100", "W92=0001.000", "W9B=045", "W9C=0,0500", "WDA=04", "WDE=00",
                "WDB=01", "WD7=0", "WD8=0,0", "W98=15"}},
        {kKdx520, 1056, "3", {"W92=0003.000"},
            {"W80=9600,N,8,1", "W84=01", "W90=0100", "W92=0003.000", "WDA=03", "WDB=01", "W98=15"}},
        {kKdx9300, 1038, "30", {"W9B=030"},
            {"W80=09600,N,8,1", "W82=5", "W84=01", "W90=00,0000/00", "W92=00,000.00k/000", "W9B=030", "W9C=0,50.00",
                "WDA=04,00", "WDC=00", "WDE=00", "WC5=00", "WD6=0", "WD7=0", "WD8=0,0"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.instrument.serial);
        ASSERT_TRUE(Start(step.instrument));
        CProgrInstrDlg* dlg = OpenForm();
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(TypeInto(dlg, step.field, step.typed));
        EXPECT_EQ(Send(dlg, 1043), step.changes);
        dlg = OpenForm();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Send(dlg, 1042), step.all);
        EXPECT_TRUE(m_questions.empty());
    }
}

// A KDX 9300 that does not report its synchronisation: both halves are
// empty; the integer half typed alone goes out as typed, the empty fraction
// as zeros. An integer half outside 45..65 Hz takes the nearest limit. The
// read after the send still does not report it, so the reopened form is
// empty again and "Send all" leaves the register out.
TEST_F(ProgrammingInstruments, UnreportedSynchronisationIsEmptyUntilTyped)
{
    struct Case {
        const char* serial;
        const char* typed;
        const char* written;
        const char* left;
    };
    const Case cases[] = {
        {"W00H00003", "60", "W9C=0,60.00", "60"},
        {"W00H00004", "40", "W9C=0,45.00", "45"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(Start(Instrument {c.serial, "1.00", "W80=09600,N,8,1;W84=01;W98=15;W9B=060"}));
        CProgrInstrDlg* dlg = OpenForm();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Shown(dlg, 1505), "");
        EXPECT_EQ(Shown(dlg, 1506), "");
        EXPECT_EQ(Shown(dlg, 1038), "060");
        ASSERT_TRUE(TypeInto(dlg, 1505, c.typed));
        // On to the fraction, left empty: the pair is checked as the focus
        // leaves the integer half.
        ASSERT_TRUE(ClickInto(dlg, 1506));
        EXPECT_EQ(Shown(dlg, 1505), c.left);
        EXPECT_EQ(Send(dlg, 1043), Writes {c.written});
        EXPECT_TRUE(m_questions.empty());
        dlg = OpenForm();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Shown(dlg, 1505), "");
        EXPECT_EQ(Shown(dlg, 1506), "");
        EXPECT_EQ(Send(dlg, 1042), (Writes {"W80=09600,N,8,1", "W84=01", "W9B=060"}));
    }
}

// HVL 2400: a phase-map answer redraws the form; the coefficient the user
// typed stays in its field and "Send changes" writes it.
TEST_F(ProgrammingInstruments, Hvl2400KeepsATypedCoefficientWhenThePhaseMapArrives)
{
    const Instrument withPhaseMap {kHvl2400.serial, kHvl2400.release,
        "W80=9600,N,8,1;W82=5;W84=01;W90=0001,0002,0003,0004,0005,0006,0007,0008,0009,0010,0011,0012;"
        "W92=0001;W9C=0,5000;W83=123123123123,1"};
    ASSERT_TRUE(Start(withPhaseMap));
    CProgrInstrDlg* dlg = OpenForm();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Shown(dlg, 1052), "0001");
    ASSERT_TRUE(TypeInto(dlg, 1052, "0005"));
    ASSERT_TRUE(TypeInto(dlg, 1055, "0003"));

    // The phase map read as the command panel reads it.
    g_pInstrument->m_nPhaseMapMode = 0;
    const size_t before = m_sim->Requests().size();
    m_frame->m_nCurrentOperation = CMD_R83;
    ASSERT_TRUE(PumpUntil([this] { return g_pInstrument->m_nPhaseMapMode == 1 && LinkIdle(); }, 20000))
        << (m_sim->Dump(), "no phase-map answer");
    EXPECT_TRUE(m_sim->SentSince(before, "R83", korvane::test::NativePrefix(m_now.serial)));
    PumpPosted();
    EXPECT_EQ(Shown(dlg, 1052), "0005");
    EXPECT_EQ(Shown(dlg, 1055), "0003");
    EXPECT_EQ(Shown(dlg, 1053), "0002");
    EXPECT_EQ(Send(dlg, 1043),
        (Writes {"W92=0003", "W90=0005,0002,0003,0004,0005,0006,0007,0008,0009,0010,0011,0012"}));
    EXPECT_TRUE(m_questions.empty());
}

// A KDX 9300 whose EN50160 voltage-drop recording is on: a changed wiring
// asks Yes or No in words that name what a yes switches off. No sends
// nothing and leaves the form open with the chosen wiring; yes sends it and
// switches the recording off.
TEST_F(ProgrammingInstruments, Kdx9300WiringChangeAsksBeforeSwitchingEn50160Off)
{
    WriteProfileInt(kKdx9300.serial, "EN50160VDROP", 1);
    ASSERT_TRUE(Start(kKdx9300));
    CProgrInstrDlg* dlg = OpenForm();
    ASSERT_NE(dlg, nullptr);
    auto* wiring = dynamic_cast<wxChoice*>(dlg->FindWindow(1203));
    ASSERT_NE(wiring, nullptr);
    const int shown = wiring->GetSelection();
    ASSERT_GE(shown, 0);
    // The next wiring, with the keyboard.
    ASSERT_TRUE(ClickInto(dlg, 1038));
    wiring->SetFocus();
    ASSERT_TRUE(PumpUntil([wiring] { return wxWindow::FindFocus() == wiring; }, 20000));
    wxUIActionSimulator keys;
    keys.Char(WXK_DOWN);
    ASSERT_TRUE(PumpUntil([&] { return wiring->GetSelection() != shown; }, 20000)) << "the wiring list took no key";
    const int chosen = wiring->GetSelection();
    PumpPosted();

    const std::string question = LoadLangString(62610).str();
    {
        AnswerQuestions no(IDCANCEL);
        const size_t before = m_sim->Requests().size();
        Click(dlg, 1043);
        ASSERT_TRUE(PumpUntil([&] { return !no.texts.empty() && !FindModal<CMessageDlg>(); }, 20000))
            << "no question";
        PumpPosted();
        EXPECT_EQ(no.texts, std::vector<std::string> {question});
        EXPECT_EQ(no.labels, std::vector<std::string> {"No"});
        ASSERT_EQ(m_frame->m_pProgrInstrDlg, dlg) << "the form closed on No";
        EXPECT_EQ(wiring->GetSelection(), chosen);
        EXPECT_FALSE(g_bQueuedJob);
        EXPECT_TRUE(m_sim->Since(before, korvane::test::NativePrefix(m_now.serial) + "W").empty());
        EXPECT_EQ(GetProfileInt(kKdx9300.serial, "EN50160VDROP", -1), 1);
    }
    AnswerQuestions yes(IDOK);
    const size_t before = m_sim->Requests().size();
    Click(dlg, 1043);
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgrInstrDlg == nullptr; }, 20000)) << "the form stayed open";
    EXPECT_TRUE(PumpUntil([this] { return Ready(); }, 60000)) << "the job never ended";
    EXPECT_EQ(yes.texts, std::vector<std::string> {question});
    EXPECT_EQ(yes.labels, std::vector<std::string> {"Yes"});
    std::vector<std::string> writes;
    for (const std::string& line : m_sim->Since(before, korvane::test::NativePrefix(m_now.serial)))
        if (!line.empty() && line[0] == 'W')
            writes.push_back(line);
    ASSERT_EQ(writes.size(), 1u) << ::testing::PrintToString(writes);
    EXPECT_EQ(writes[0].rfind("WDA=", 0), 0u) << writes[0];
    EXPECT_NE(writes[0], "WDA=04,00");
    EXPECT_EQ(GetProfileInt(kKdx9300.serial, "EN50160VDROP", -1), 0);
}
