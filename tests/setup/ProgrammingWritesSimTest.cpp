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

// One field of the form: what is typed into it (and into a second field
// that goes out in the same write), and the writes that the instrument then
// receives, as its command texts. "{SyncMode}" stands for the
// synchronisation mode the instrument reported (a list, not typed here).
struct Field {
    int id;
    const char* typed;
    std::vector<std::string> writes;
    // The question this change calls for, asked only when the instrument
    // reported the value it changes (that setting's key).
    UINT question = 0;
    const char* questionKey = "";
    int secondId = 0;
    const char* secondTyped = "";
};

struct Family {
    const char* name;
    const char* serial;
    const char* release;
    // A setup image in place of the simulator's own (an instrument that
    // does not report some register); empty: its own.
    const char* setup;
    std::vector<Field> fields;
    // Whether the table lists every field the form takes typing in.
    bool everyField = true;
    // Registers the instrument did not report: no write of them, also not
    // by "Send all".
    std::vector<std::string> neverWritten = {};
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

    ::testing::AssertionResult TypeInto(CProgrInstrDlg* dlg, int id, const std::string& text)
    {
        auto* edit = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(id));
        if (!edit)
            return ::testing::AssertionFailure() << "no field " << id;
        return TypeIntoField(edit, text);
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
    for (const Field& field : GetParam().fields)
        if (field.secondId)
            listed.insert(field.secondId);
    if (GetParam().everyField)
        EXPECT_EQ(EditableFields(dlg), listed);
    EnableParentAndDestroy(dlg);
    ASSERT_TRUE(PumpPosted());

    for (const Field& field : GetParam().fields) {
        SCOPED_TRACE(::testing::Message() << "field " << field.id << " typed " << field.typed);
        dlg = OpenForm();
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(TypeInto(dlg, field.id, field.typed));
        if (field.secondId)
            ASSERT_TRUE(TypeInto(dlg, field.secondId, field.secondTyped));
        std::vector<std::string> wanted;
        if (field.question && !GetProfileString("PROGR INSTR", field.questionKey, "").IsEmpty())
            wanted.push_back(LoadLangString(field.question).str());
        std::vector<std::string> expected = field.writes;
        for (std::string& write : expected)
            if (const size_t at = write.find("{SyncMode}"); at != std::string::npos)
                write.replace(at, 10, std::to_string(GetProfileInt("PROGR INSTR", "SyncMode", 0)));
        QuestionRecorder questions(m_frame, IDOK);
        const std::vector<std::string> writes = SendChanges(dlg, questions);
        EXPECT_EQ(writes, expected);
        EXPECT_EQ(questions.texts, wanted);
        if (HasFailure())
            break;
    }

    // The whole setup leaves out what the instrument never reported.
    if (!GetParam().neverWritten.empty() && !HasFailure()) {
        dlg = OpenForm();
        ASSERT_NE(dlg, nullptr);
        QuestionRecorder questions(m_frame, IDOK);
        const size_t before = m_sim->Requests().size();
        Click(dlg, 1042);
        EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgrInstrDlg == nullptr; }, 20000));
        EXPECT_TRUE(PumpUntil([this] { return Ready(); }, 60000)) << "the job never ended";
        const std::vector<std::string> writes = WritesSince(before);
        EXPECT_FALSE(writes.empty());
        for (const std::string& write : writes) {
            EXPECT_NE(write.back(), '=') << "a write without a value";
            for (const std::string& reg : GetParam().neverWritten)
                EXPECT_NE(write.rfind(reg, 0), 0u) << write;
        }
        EXPECT_TRUE(questions.texts.empty());
    }
    m_frame->GetLinkTimer().Stop();
    if (HasFailure())
        m_sim->Dump();
}

// The writes are those the dialog builds for the typed value: a light-on
// time of 45 minutes is "045"; a ratio has its model's form (four digits,
// five on the KDX 8400, two or three decimals); an address two hex digits.
INSTANTIATE_TEST_SUITE_P(Families, ProgrammingWrites,
    ::testing::Values(Family {"kdx8400", "TXA000123", "2.15", "",
                          {{1038, "45", {"W9B=045"}}, {1444, "250", {"W90=0250"}}, {1445, "20", {"W92=00020"}},
                              {1028, "2", {"W84=02"}}}},
        Family {"kdx526", "R00I00001", "1.90", "",
            {{1038, "45", {"W9B=045"}}, {1449, "300", {"W90=0300"}},
                {1056, "20", {"W92=0020.000"}}, {1028, "2", {"W84=02"}}}},
        Family {"kdx526_210", "R00I00002", "2.10", "",
            {{1038, "45", {"W9B=045"}}, {1449, "300", {"W90=0300"}},
                {1056, "20", {"W92=0020.000"}},
                {1506, "5", {"W9C={SyncMode},0485"}, 0, "", 1505, "048"}, {1028, "2", {"W84=02"}}}},
        Family {"kdx9300_200", "W00H00002", "2.00", "",
            {{1038, "45", {"W9B=045"}}, {1506, "50", {"W9C={SyncMode},48.50"}, 0, "", 1505, "48"},
                {1028, "2", {"W84=02"}}}},
        Family {"kdx58x", "J00A00001", "1.00", "",
            {{1449, "250", {"W90=0250.00"}, 60247, "CT Ratio"}, {1056, "20", {"W92=0020.00"}, 60247, "VT Ratio"},
                {1028, "2", {"W84=02"}}}},
        Family {"hvl7100", "D00A00001", "3.00", "",
            {{1035, "250", {"W90=0250"}}, {1056, "20", {"W92=0020.000"}}, {1028, "2", {"W84=02"}}}},
        // A KDX 9300 whose setup lacks its inputs (W90, W92) and more, and
        // reports some registers narrower than the form writes them and six
        // power digits, which the form has no button for: the light-on time
        // alone goes out, and the whole setup leaves out what was not
        // reported and keeps the six digits.
        Family {"kdx9300_without_inputs", "W00H00001", "1.00", "W80=09600,N,8,1;W82=6;W84=5;W98=15;W9B=30",
            {{1038, "45", {"W9B=045"}}}, false,
            {"W82=", "W90=", "W92=", "W9C=", "WDA=", "WDB=", "WDC=", "WDE="}},
        // The leakage full scale reported as "0" is the form's first entry:
        // a change of the light-on time asks nothing.
        Family {"kdx9300_200_leakage", "W00H00002", "2.00", "W80=09600,N,8,1;W84=01;W98=15;W9B=030;WC5=0",
            {{1038, "45", {"W9B=045"}}}, false}),
    [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });
