// What the programming dialog writes to an instrument, in the running
// program against the simulator: each field the form offers is typed into
// with real key events, "Send changes" is pressed, and the writes that reach
// the instrument are the ones that field stands for, and nothing else: no
// register the instrument never reported, no empty value, no question about
// something the user did not change.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "app/AppWindowFixture.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/MessageDlg.h"
#include "setup/ui/ProgrInstrDlg.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"

namespace {

// Answers every question the program asks while it runs, noting its text.
class QuestionRecorder : public wxTimer {
public:
    QuestionRecorder(CMainFrame* frame, int button) : m_frame(frame), m_button(button) { Start(50); }
    ~QuestionRecorder() override { Stop(); }
    void Notify() override
    {
        CMessageDlg* box = korvane::test::FindModal<CMessageDlg>();
        if (!box || box == m_last)
            return;
        m_last = box;
        texts.push_back(box->m_strText.str());
        korvane::test::Click(box, m_button);
    }
    std::vector<std::string> texts;

private:
    CMainFrame* m_frame;
    int m_button;
    CMessageDlg* m_last = nullptr;
};

// One field of the form: what is typed into it, and the writes that the
// instrument then receives, as the instrument's command texts.
struct Field {
    int id;
    const char* typed;
    std::vector<std::string> writes;
    UINT question = 0; // the question that change really calls for, if any
};

struct Family {
    const char* name;
    const char* serial;
    const char* release;
    // A setup image in place of the simulator's own (a test of an
    // instrument that does not report some register); empty: its own.
    const char* setup;
    std::vector<Field> fields;
};

// The date and time fields are sent by their own buttons.
bool IsClockField(int id) { return (id >= 1029 && id <= 1034) || id == 1478; }

class ProgrammingWrites : public korvane::test::AppWindowTest, public ::testing::WithParamInterface<Family> {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", GetParam().serial};
    }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = GetParam().serial;
        options.release = GetParam().release;
        if (*GetParam().setup)
            options.extraArgs = {"--setup", GetParam().setup};
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
    }

    bool Ready() const { return g_pInstrument && g_pInstrument->m_bConnected && Settled(); }

    CProgrInstrDlg* OpenForm()
    {
        m_frame->OpenProgrammingDialog();
        CProgrInstrDlg* dlg = m_frame->m_pProgrInstrDlg;
        if (dlg) {
            dlg->Raise();
            // The date read the form asks for is answered first.
            PumpUntil([this] { return LinkIdle(); }, 20000);
            PumpPosted();
        }
        return dlg;
    }

    // The shown edit fields that take text, by id.
    static void CollectEditable(wxWindow* parent, std::set<int>& ids)
    {
        for (wxWindow* w : parent->GetChildren()) {
            if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
                if (edit->IsShownOnScreen() && edit->IsEnabled() && edit->IsEditable() && !IsClockField(edit->GetId()))
                    ids.insert(edit->GetId());
            } else {
                CollectEditable(w, ids);
            }
        }
    }
    static std::set<int> EditableFields(CProgrInstrDlg* dlg)
    {
        std::set<int> ids;
        CollectEditable(dlg, ids);
        return ids;
    }

    // Clicks into the field until it has the focus, selects its text with
    // the keyboard and types over it.
    ::testing::AssertionResult TypeInto(CProgrInstrDlg* dlg, int id, const std::string& text)
    {
        auto* edit = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(id));
        if (!edit)
            return ::testing::AssertionFailure() << "no field " << id;
        wxUIActionSimulator sim;
        const bool focused = PumpUntil(
            [&] {
                if (wxWindow::FindFocus() == edit)
                    return true;
                const wxRect field = edit->GetScreenRect();
                sim.MouseMove(field.x + field.width / 2, field.y + field.height / 2);
                sim.MouseClick();
                return false;
            },
            20000);
        if (!focused)
            return ::testing::AssertionFailure() << "field " << id << " never took the focus";
        sim.KeyDown(WXK_END);
        sim.KeyUp(WXK_END);
        sim.Char(WXK_HOME, wxMOD_SHIFT);
        PumpPosted();
        sim.Text(text.c_str());
        if (!PumpUntil([&] { return edit->GetValue() == wxString(text); }, 20000))
            return ::testing::AssertionFailure()
                   << "field " << id << " shows \"" << edit->GetValue().utf8_str() << "\" after typing " << text;
        return ::testing::AssertionSuccess();
    }

    // The writes the instrument received from request first on, a write
    // repeated after a time-out counted once.
    std::vector<std::string> WritesSince(size_t first) const
    {
        std::vector<std::string> writes;
        for (const std::string& line : m_sim->Since(first, korvane::test::NativePrefix(GetParam().serial)))
            if (!line.empty() && line[0] == 'W' && (writes.empty() || writes.back() != line))
                writes.push_back(line);
        return writes;
    }

    // Presses "Send changes" and waits until the job and its read-back are over.
    std::vector<std::string> SendChanges(CProgrInstrDlg* dlg, QuestionRecorder& questions)
    {
        const size_t before = m_sim->Requests().size();
        Click(dlg, 1043);
        EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgrInstrDlg == nullptr; }, 20000))
            << "the form stayed open";
        EXPECT_TRUE(PumpUntil([this] { return Ready(); }, 60000)) << "the job never ended";
        questions.Stop();
        return WritesSince(before);
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

} // namespace

TEST_P(ProgrammingWrites, EachTypedFieldSendsItsOwnWrites)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return Ready(); }, 60000)) << (m_sim->Dump(), "never connected");

    CProgrInstrDlg* dlg = OpenForm();
    ASSERT_NE(dlg, nullptr);
    // The table covers every field the form offers for typing.
    std::set<int> listed;
    for (const Field& field : GetParam().fields)
        listed.insert(field.id);
    EXPECT_EQ(EditableFields(dlg), listed) << ::testing::PrintToString(EditableFields(dlg));
    EnableParentAndDestroy(dlg);
    ASSERT_TRUE(PumpPosted());

    for (const Field& field : GetParam().fields) {
        SCOPED_TRACE(::testing::Message() << "field " << field.id << " typed " << field.typed);
        dlg = OpenForm();
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(TypeInto(dlg, field.id, field.typed));
        QuestionRecorder questions(m_frame, IDOK);
        const std::vector<std::string> writes = SendChanges(dlg, questions);
        EXPECT_EQ(writes, field.writes);
        std::vector<std::string> wanted;
        if (field.question)
            wanted.push_back(LoadLangString(field.question).str());
        EXPECT_EQ(questions.texts, wanted);
        if (HasFailure())
            break;
    }
    m_frame->GetLinkTimer().Stop();
    if (HasFailure())
        m_sim->Dump();
}

INSTANTIATE_TEST_SUITE_P(Families, ProgrammingWrites,
    ::testing::Values(Family {"kdx8400", "TXA000123", "2.15", "",
            {{1038, "45", {"W9B=045"}}, {1444, "250", {"W90=0250"}}, {1445, "20", {"W92=00020"}},
                {1028, "2", {"W84=02"}}}},
        Family {"kdx520", "P00I00001", "1.00", "", {}},
        Family {"kdx526", "R00I00001", "1.90", "", {}},
        Family {"kdx526_210", "R00I00002", "2.10", "", {}},
        Family {"kdx9300_200", "W00H00002", "2.00", "", {}},
        Family {"kdx7110", "Z00A00001", "1.00", "", {}},
        Family {"kdx58x", "J00A00001", "1.00", "", {}},
        Family {"hvl2400", "KXXA12345", "1.11", "", {}},
        Family {"hvl7100", "D00A00001", "3.00", "", {}}),
    [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });
