// The program on a line that repeats packets (a TCP converter or a radio
// modem): the simulator sends the answer to each request once more, late,
// just before the answer to the next request. The program connects to the
// same instrument on a clean line first and on the repeating line after;
// the identity chain and the setup read must leave the same settings, and
// polling must go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <wx/textctrl.h>
#include <wx/timer.h>

#include "AppWindowFixture.h"
#include "DemoModels.h"
#include "memory/ui/RamDataTypeDlg.h"
#include "app/ui/MainFrame.h"
#include <wx/radiobut.h>
#include "app/FrameRules.h"
#include "link/CaptureLog.h"
#include "link/LinkGlobals.h"
#include "memory/ui/RamDownloadDlg.h"
#include "instrument/DownloadClass.h"
#include "platform/Profile.h"
#include "platform/ui/MessageDlg.h"
#include "setup/ui/ProgrInstrDlg.h"
#include "state/Instrument.h"
#include "support/QuickSettle.h"
#include "support/SimHelper.h"
#include "support/TableRows.h"
#include "support/TestEnv.h"

namespace {

// The sections the identity chain and the setup read write.
const char* const kInstrumentSections[] = {"VELMORO", "PROGR INSTR", "RAM SETUP"};

std::map<std::string, std::string> InstrumentSettings()
{
    const CString file = GetProfilePath();
    std::map<std::string, std::string> settings;
    for (const char* section : kInstrumentSections)
        for (const CString& key : GetPrivateProfileKeyNames(section, file.c_str()))
            settings[std::string(section) + "/" + key.str()] =
                GetPrivateProfileString(section, key.c_str(), "", file.c_str()).str();
    return settings;
}

void ForgetInstrumentSettings()
{
    const CString file = GetProfilePath();
    for (const char* section : kInstrumentSections)
        WritePrivateProfileString(section, nullptr, nullptr, file.c_str());
}

// The settings a faulty line stored are those the clean line stored.
void ExpectSameSettings(const std::map<std::string, std::string>& clean, const std::map<std::string, std::string>& repeated)
{
    for (const auto& [key, value] : clean) {
        auto found = repeated.find(key);
        EXPECT_TRUE(found != repeated.end() && found->second == value)
            << key << ": clean line " << value << ", faulty line "
            << (found == repeated.end() ? std::string("(missing)") : found->second);
    }
    for (const auto& [key, value] : repeated)
        EXPECT_TRUE(clean.count(key)) << key << "=" << value << " only on the faulty line";
}

struct Line {
    const char* name;
    const char* serial;
    const char* release;
    const char* modbus; // "" native, "rtu", "ascii"
    // What the clean connection must have stored (so the comparison is not
    // one of two empty files); "" for a family polled without a setup read.
    const char* storedKey;
    // How the line repeats: the simulator's option and its value.
    const char* repeat = "--repeat-answers";
    const char* repeatValue = "";
};

class RepeatingLine : public korvane::test::AppWindowTest, public ::testing::WithParamInterface<Line> {
protected:
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", GetParam().serial};
    }
    void BeforeStart() override
    {
        const Line& line = GetParam();
        korvane::test::SimOptions options;
        options.serial = line.serial;
        options.release = line.release;
        options.modbus = line.modbus;
        if (*line.modbus) {
            WriteProfileInt("NET SETUP", "Modbus", 1);
            WriteProfileInt("NET SETUP", "AsciiModbus", std::string(line.modbus) == "ascii" ? 1 : 0);
        }
        m_clean = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
        options.extraArgs = {line.repeat};
        if (*line.repeatValue)
            options.extraArgs.push_back(line.repeatValue);
        if (m_clean)
            m_repeating = korvane::test::SimProcess::StartPty(options, 2, &m_whyNot);
    }
    // The connection set-up (identity chain, read sequence) has ended and
    // stored what it reads.
    bool Connected() const
    {
        return LinkIdle() && g_pInstrument && g_pInstrument->m_bConnected &&
               (!*GetParam().storedKey || !GetProfileString("PROGR INSTR", GetParam().storedKey, "").IsEmpty());
    }
    // Connected, and polling has asked a few times since.
    bool ConnectedAndPolling(korvane::test::SimProcess& sim, size_t* mark) const
    {
        if (!Connected()) {
            *mark = 0;
            return false;
        }
        if (*mark == 0)
            *mark = sim.Requests().size();
        return sim.Requests().size() >= *mark + 3 && Connected();
    }

    std::unique_ptr<korvane::test::SimProcess> m_clean;
    std::unique_ptr<korvane::test::SimProcess> m_repeating;
    std::string m_whyNot;
};

// Answers the program's boxes as a careful user does: a message with its
// one button, a question (the erase question) with No; keeps their texts.
// A connection shows none, and a box left open would stop the test instead
// of failing it.
class MessageBoxes : public wxTimer {
public:
    MessageBoxes() { Start(100); }
    ~MessageBoxes() override { Stop(); }
    void Notify() override
    {
        if (auto* box = korvane::test::FindModal<CMessageDlg>()) {
            texts.push_back(box->m_strText.str());
            box->EndModal(box->m_bSingleButton ? IDOK : IDCANCEL);
        }
    }
    std::string Joined() const
    {
        std::string all;
        for (const std::string& text : texts)
            all += "\nmessage box: " + text;
        return all;
    }
    std::vector<std::string> texts;
};

} // namespace

TEST_P(RepeatingLine, ConnectionStoresWhatACleanLineStoresAndPollingGoesOn)
{
    ASSERT_NE(m_clean, nullptr) << m_whyNot;
    ASSERT_NE(m_repeating, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    const std::string serial = GetParam().serial;
    MessageBoxes boxes;
    // The clean line's simulator answers each request in one write; the
    // repeating line below keeps the full waits, its answers come in parts.
    auto quickSettle = std::make_unique<korvane::test::QuickSettle>();
    m_frame->GetLinkTimer().StartTicks();
    size_t mark = 0;
    ASSERT_TRUE(PumpUntil([&] { return ConnectedAndPolling(*m_clean, &mark); }, 60000))
        << (m_clean->Dump(), "no connection on the clean line");
    const std::map<std::string, std::string> clean = InstrumentSettings();
    quickSettle.reset();

    // The same instrument on the repeating line (COM2), from nothing stored.
    g_bCaptureOn = TRUE;
    ResetCaptureFile();
    ForgetInstrumentSettings();
    m_frame->m_nComPort += 1;
    m_frame->SaveSerialSettings();
    m_frame->SelectInstrument(serial.c_str(), nullptr);
    ASSERT_TRUE(PumpUntil([this] { return m_repeating->Requests().size() > 0; }, 20000)) << "COM2 was never used";
    mark = 0;
    ASSERT_TRUE(PumpUntil([&] { return ConnectedAndPolling(*m_repeating, &mark); }, 60000))
        << (m_repeating->Dump(), "no connection on the repeating line") << boxes.Joined();
    // Polling goes on after the setup read.
    const size_t polled = m_repeating->Requests().size();
    EXPECT_TRUE(PumpUntil([&] { return m_repeating->Requests().size() >= polled + 5; }, 60000)) << "polling stopped";
    EXPECT_TRUE(g_pInstrument && g_pInstrument->m_bConnected);

    ExpectSameSettings(clean, InstrumentSettings());
    // The capture log shows what the line repeated.
    const std::string capture = korvane::test::ReadFileBytes(GetCaptureFilePath().str());
    EXPECT_NE(capture.find("Dropped, not the answer to "), std::string::npos) << capture;
    EXPECT_TRUE(boxes.texts.empty()) << boxes.Joined();
    m_frame->GetLinkTimer().Stop();
    g_bCaptureOn = FALSE;
    if (HasFailure()) {
        m_repeating->Dump();
        std::fprintf(stderr, "capture log:\n%s\n", capture.c_str());
    }
}

// Every family of the simulator's list.
const Line kLines[] = {Line {"kdx8400", "TXA000123", "2.15", "", ""},
        Line {"kdx520", "P00I00001", "1.00", "", "Baud"},
        Line {"kdx526", "R00I00001", "1.90", "", "Baud"},
        Line {"kdx520_210", "P00I00002", "2.10", "", "Baud"},
        Line {"kdx526_210", "R00I00002", "2.10", "", "Baud"},
        Line {"hvl7100", "D00A00001", "3.00", "", "Nr. counters"},
        Line {"hvl7100_200", "DXXA12345", "2.00", "", "Nr. counters"},
        Line {"kdx9300", "W00H00001", "1.00", "", "Light On Time"},
        Line {"kdx9300_200", "W00H00002", "2.00", "", "Light On Time"},
        Line {"kdx7110", "Z00A00001", "1.00", "", "Light On Time"},
        Line {"kdx9200_old", "W00A00001", "3.00", "", ""},
        Line {"kdx500", "P00A00001", "2.00", "", ""},
        Line {"kdx530_300", "N00A00001", "3.00", "", "Baud"},
        Line {"kdx58x", "J00A00001", "1.00", "", "CT Ratio"},
        Line {"kdx50", "QXXA12345", "1.00", "", "CT Ratio"},
        Line {"hvl500", "F00A00001", "1.14B", "", "CT Ratio"},
        Line {"hvl2400", "KXXA12345", "1.11", "", "K-U"},
        Line {"kdx40", "R00A00001", "1.00", "", "CT Ratio"},
        Line {"kdx526_rtu", "R00I00001", "2.10", "rtu", "Baud"},
        Line {"kdx520_ascii", "P00I00001", "1.00", "ascii", "Baud"},
        Line {"kdx7300_rtu", "Z00H00001", "1.00", "rtu", "Light On Time"},
        Line {"letter_rtu", "I00Z12345", "1.00", "rtu", "Baud"},
        Line {"letter_ascii", "I00Z12345", "1.00", "ascii", "Baud"},
        // Each answer once more after a fixed delay, between one and two
        // request gaps of a Modbus RTU line.
        Line {"kdx7300_rtu_echo", "Z00H00001", "1.00", "rtu", "Light On Time", "--answer-echo", "150"},
        Line {"letter_rtu_echo", "I00Z12345", "1.00", "rtu", "Baud", "--answer-echo", "150"},
        Line {"kdx9201", "WXAA00123", "5.30", "", "Light On Time"},
        Line {"kdx9200_400", "WXAA00123", "4.00", "", ""},
        Line {"kdx7140s", "Z00J00001", "2.00", "", "Light On Time"},
        Line {"kdx7140", "ZXAI00123", "2.00", "", "Baud"},
        Line {"kdx7160", "NXXI12345", "1.00", "", "Baud"},
        Line {"kdx481", "QXXI12345", "1.10", "", "Baud"},
        Line {"rzv6040", "QXXJ12345", "1.10", "", "Baud"},
        Line {"rzv514", "EXXA12345", "2.00", "", ""},
        Line {"kdx505_rtu", "IAAW00001", "1.10", "rtu", "Baud"}};
INSTANTIATE_TEST_SUITE_P(Families, RepeatingLine, ::testing::ValuesIn(kLines),
    [](const ::testing::TestParamInfo<Line>& info) { return std::string(info.param.name); });

// A model the simulator plays that the list above leaves out would go
// untested on a repeating line: the list must hold every one.
TEST(RepeatingLineList, HoldsEveryModelTheSimulatorPlays)
{
    EXPECT_EQ(korvane::test::SimModelsNotPlayedBy(kLines), std::vector<std::string> {});
}

namespace {

// A field of the programming form each demo model has, the text typed into
// it, and the write a clean line sends for it ("" where only the clean line
// tells); and a read of its memory download.
struct ProgrammedField {
    const char* serial;
    int field;
    const char* typed;
    const char* write;
    const char* downloadRead;
};

const ProgrammedField kProgrammedFields[] = {
    {"WXAH00123", 1038, "45", "W9B=045", "R52"}, // light-on time, in minutes
    {"PXXI12345", 1449, "25", "", "R80.5"},      // CT ratio
    {"RXXI12345", 1449, "25", "", "R80.5"},
    {"DXXA12345", 1035, "50", "", "R52"},
    {"KXXA12345", 1055, "3", "", "R59"},         // K-U
};

const ProgrammedField* FieldOf(const std::string& serial)
{
    for (const ProgrammedField& f : kProgrammedFields)
        if (serial == f.serial)
            return &f;
    return nullptr;
}

// What one line left after the user's jobs.
struct Jobs {
    // Programming one field: the writes, the boxes, the settings after the
    // read-back.
    std::vector<std::string> writes;
    std::vector<std::string> boxes;
    std::map<std::string, std::string> settings;
    // "Send date and time": the clock the form showed (yymmddhhmmss) and
    // the clock writes sent; the other writes of that job.
    std::string clockShown;
    std::vector<std::string> clockWrites;
    std::vector<std::string> otherClockWrites;
    // Each memory kind: its table, or the boxes it showed; the memory
    // status the download dialog showed.
    std::map<std::string, std::string> memory;
    std::string memoryStatus;
};

std::string Joined(const std::vector<std::string>& texts)
{
    std::string all;
    for (const std::string& text : texts)
        all += "\n  " + text;
    return all;
}

// How the second line is faulty: the simulator's options.
struct LineFault {
    const char* name;
    std::vector<const char*> args;
    // The line repeats into every request, so the capture log names the
    // write and the download read among the dropped frames.
    bool repeatsIntoEachRequest;
};

const LineFault kLineFaults[] = {
    {"Repeating", {"--repeat-answers"}, true},
    // Each answer once more after a fixed delay: within the next request,
    // or several requests later.
    {"Echo60", {"--answer-echo", "60"}, false},
    {"Echo400", {"--answer-echo", "400"}, false},
    // Later than the line gives dozens of polling answers: an echo of one
    // can come between a chain's first request and its answer.
    {"Echo3500", {"--answer-echo", "3500"}, false},
};

using DemoLine = std::tuple<korvane::test::DemoModel, LineFault>;

std::string DemoLineTestName(const ::testing::TestParamInfo<DemoLine>& info)
{
    return korvane::test::DemoModelTestName({std::get<0>(info.param), info.index}) + "_" + std::get<1>(info.param).name;
}

// What a faulty line's jobs gave equals what the clean line's gave: the
// writes, the boxes, the stored settings, the clock it was sent, the memory
// status and every memory kind's table or box.
void ExpectSameJobs(const Jobs& clean, const Jobs& faulty)
{
    EXPECT_EQ(faulty.writes, clean.writes);
    EXPECT_EQ(faulty.boxes, clean.boxes);
    ExpectSameSettings(clean.settings, faulty.settings);
    for (const Jobs* line : {&clean, &faulty}) {
        const char* which = line == &clean ? "clean line" : "faulty line";
        ASSERT_EQ(line->clockWrites.size(), 1u) << which;
        EXPECT_EQ(line->clockWrites[0].substr(4, 12), line->clockShown) << which;
    }
    EXPECT_EQ(faulty.otherClockWrites, clean.otherClockWrites);
    EXPECT_EQ(faulty.memoryStatus, clean.memoryStatus);
    for (const auto& [kind, table] : clean.memory) {
        auto found = faulty.memory.find(kind);
        EXPECT_TRUE(found != faulty.memory.end() && found->second == table)
            << kind << ": clean line\n" << table << "\nfaulty line\n"
            << (found == faulty.memory.end() ? std::string("(missing)") : found->second);
    }
    EXPECT_EQ(faulty.memory.size(), clean.memory.size());
}

// Each demo model on a clean line (COM1) and on a faulty line (COM2): one
// that repeats each answer, or echoes it after a delay; each simulator
// started as the demo starts it.
class DemoOnARepeatingLine : public korvane::test::AppWindowTest, public ::testing::WithParamInterface<DemoLine> {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", Serial()}; }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = Serial();
        options.release = Model().release;
        options.extraArgs = {"--drift", "1"};
        m_clean = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
        for (const char* arg : Fault().args)
            options.extraArgs.push_back(arg);
        if (m_clean)
            m_repeating = korvane::test::SimProcess::StartPty(options, 2, &m_whyNot);
        WriteProfileString("intl", "sDate", "/");
        WriteProfileString("intl", "sTime", ":");
        WriteProfileString("intl", "sDecimal", ".");
        m_folder = korvane::test::MakeTempDir("tables");
        // The save dialogs answer with a file of the line's own folder.
        m_savedChooseFile = CRamDownloadDlg::s_chooseFile;
        CRamDownloadDlg::s_chooseFile = [this](wxWindow*, const CString& name, int, CString* path) {
            m_table = m_lineFolder + "/" + name.str();
            *path = m_table.c_str();
            return TRUE;
        };
        CMainFrame::s_chooseConversionOutput = [this](const CString&, const CString& name, CString* path) {
            m_table = m_lineFolder + "/" + name.str();
            *path = m_table.c_str();
            return TRUE;
        };
    }
    void TearDown() override
    {
        if (HasFailure() && m_repeating)
            m_repeating->Dump();
        CRamDownloadDlg::s_chooseFile = m_savedChooseFile;
        CMainFrame::s_chooseConversionOutput = nullptr;
        korvane::test::AppWindowTest::TearDown();
    }
    static constexpr int kClockFields[] = {1029, 1030, 1031, 1032, 1033, 1034};
    const korvane::test::DemoModel& Model() const { return std::get<0>(GetParam()); }
    const LineFault& Fault() const { return std::get<1>(GetParam()); }
    std::string Serial() const { return Model().serial; }
    std::string Prefix() const { return korvane::test::NativePrefix(Serial()); }
    bool Connected() const
    {
        return Settled() && g_pInstrument && g_pInstrument->m_bConnected && g_pInstrument->m_strModel == Current().model;
    }
    // The instrument the program is connected to now (another than the
    // test's model in a test with two).
    const korvane::test::DemoModel& Current() const { return m_current ? *m_current : Model(); }
    bool Areas() const { return g_pInstrument->IsKdx520Fam() || g_pInstrument->IsKdx526Fam(); }

    // The user's jobs on one line, from a connection with nothing stored.
    Jobs RunJobs(korvane::test::SimProcess& sim, const std::string& name)
    {
        Jobs jobs;
        m_lineFolder = m_folder + "/" + name;
        std::filesystem::create_directories(m_lineFolder);
        WriteProfileString("General", "DlPath", m_lineFolder.c_str());
        m_frame->m_strDownloadPath = m_lineFolder.c_str();
        EXPECT_TRUE(PumpUntil([this] { return Connected(); }, 60000))
            << name << ": no connection; model '" << (g_pInstrument ? g_pInstrument->m_strModel.str() : "") << "'";
        if (!Connected())
            return jobs;
        const size_t start = sim.Requests().size();
        m_sim = &sim;
        ProgramField(sim, &jobs);
        SendDateAndTime(sim, &jobs);
        DownloadEveryKind(&jobs);
        for (const std::string& line : sim.Since(start, Prefix()))
            EXPECT_NE(line.rfind("W96", 0), 0u) << name << ": the memory was erased though the user said no";
        return jobs;
    }

    // Opens the form, types the model's field with real key events, presses
    // "Send changes" and waits until the job and its read-back are over.
    void ProgramField(korvane::test::SimProcess& sim, Jobs* jobs)
    {
        const ProgrammedField* field = FieldOf(Serial());
        if (!field) {
            ADD_FAILURE() << "no field to program for " << Model().model;
            return;
        }
        m_frame->OpenProgrammingDialog();
        CProgrInstrDlg* dlg = m_frame->m_pProgrInstrDlg;
        ASSERT_NE(dlg, nullptr);
        dlg->Raise();
        // The reads the form asks for are answered first.
        EXPECT_TRUE(PumpUntil([this] { return LinkIdle(); }, 20000));
        auto* edit = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(field->field));
        if (!edit || !edit->IsShownOnScreen() || !edit->IsEnabled()) {
            std::string offered;
            for (int id = 1000; id < 1600; ++id)
                if (auto* text = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(id));
                    text && text->IsShownOnScreen() && text->IsEnabled() && text->IsEditable())
                    offered += " " + std::to_string(id) + "=" + text->GetValue().ToStdString();
            ADD_FAILURE() << "field " << field->field << " is not offered; the form offers" << offered;
            EnableParentAndDestroy(dlg);
            return;
        }
        EXPECT_NE(edit->GetValue().ToStdString(), field->typed) << "typing would change nothing";
        EXPECT_TRUE(TypeIntoField(edit, field->typed));
        MessageBoxes boxes;
        const size_t before = sim.Requests().size();
        Click(dlg, 1043); // Send changes
        EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgrInstrDlg == nullptr; }, 20000)) << "the form stayed open";
        // The job writes, then reads the setup back.
        auto readBack = [&] {
            const std::vector<std::string> sent = sim.Since(before, Prefix());
            auto lastWrite = std::find_if(sent.rbegin(), sent.rend(), [](const std::string& l) { return !l.empty() && l[0] == 'W'; });
            return lastWrite != sent.rend() && lastWrite - sent.rbegin() >= 3;
        };
        EXPECT_TRUE(PumpUntil([&] { return readBack() && Connected(); }, 60000)) << "the job or its read-back never ended";
        for (const std::string& line : sim.Since(before, Prefix()))
            if (!line.empty() && line[0] == 'W')
                jobs->writes.push_back(line);
        jobs->boxes = boxes.texts;
        jobs->settings = InstrumentSettings();
    }

    // The clock read into the form, "Send date and time".
    void SendDateAndTime(korvane::test::SimProcess& sim, Jobs* jobs)
    {
        ASSERT_TRUE(PumpUntil([this] { return Connected(); }, 30000));
        MessageBoxes boxes;
        const size_t opened = sim.Requests().size();
        m_frame->OpenProgrammingDialog();
        CProgrInstrDlg* dlg = m_frame->m_pProgrInstrDlg;
        ASSERT_NE(dlg, nullptr);
        // The form asks for the date and then the time; its fields show them.
        auto shows = [dlg](int id) {
            auto* edit = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(id));
            return edit && !edit->GetValue().empty();
        };
        if (!PumpUntil([&] {
                return m_frame->m_pProgrInstrDlg == dlg && sim.SentSince(opened, "R70", Prefix()) &&
                       sim.SentSince(opened, "R71", Prefix()) && LinkIdle() &&
                       std::all_of(std::begin(kClockFields), std::end(kClockFields), shows);
            }, 30000)) {
            ADD_FAILURE() << "the clock was not read";
            EnableParentAndDestroy(dlg);
            return;
        }
        dlg->UpdateData(TRUE);
        auto twoDigits = [](const CString& field) {
            return field.GetLength() == 2 && std::isdigit(static_cast<unsigned char>(field[0])) &&
                   std::isdigit(static_cast<unsigned char>(field[1]));
        };
        for (const CString* field : {&dlg->m_strClockYear, &dlg->m_strClockMonth, &dlg->m_strClockDay,
                 &dlg->m_strClockHour, &dlg->m_strClockMinutes, &dlg->m_strClockSeconds})
            EXPECT_TRUE(twoDigits(*field)) << "the form shows \"" << field->str() << "\"";
        jobs->clockShown = (dlg->m_strClockYear + dlg->m_strClockMonth + dlg->m_strClockDay + dlg->m_strClockHour +
                            dlg->m_strClockMinutes + dlg->m_strClockSeconds).str();
        const size_t before = sim.Requests().size();
        Click(dlg, 1197); // Send date and time
        EXPECT_TRUE(PumpUntil([&] { return !sim.Since(before, Prefix()).empty() && !g_bQueuedJob && LinkIdle(); }, 30000));
        for (const std::string& line : sim.Since(before, Prefix()))
            if (line.rfind("W89=", 0) == 0)
                jobs->clockWrites.push_back(line);
            else if (!line.empty() && line[0] == 'W')
                jobs->otherClockWrites.push_back(line);
        EnableParentAndDestroy(dlg);
        EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgrInstrDlg == nullptr && Connected(); }, 20000));
        EXPECT_TRUE(boxes.texts.empty()) << "Send date and time:" << Joined(boxes.texts);
    }

    std::set<std::string> Files() const
    {
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(m_lineFolder))
            if (entry.is_regular_file())
                files.insert(entry.path().string());
        return files;
    }

    // Every memory kind the model offers, each to its table or its box.
    // The user looks at the readings a while before the next job: what the
    // last job read is long gone from what the link remembers.
    void LookAWhile()
    {
        const size_t polled = m_sim->Requests().size();
        EXPECT_TRUE(PumpUntil([&] { return m_sim->Requests().size() >= polled + 40 && LinkIdle(); }, 60000));
    }

    void DownloadEveryKind(Jobs* jobs)
    {
        if (Areas()) {
            for (auto [kind, name] : {std::pair {IDC_KIND_ENR, "ENR"}, {IDC_KIND_MAM, "MAM"}, {IDC_KIND_EVL, "EVL"},
                     {IDC_KIND_WFC, "WFC"}})
                DownloadArea(kind, name, jobs);
            return;
        }
        // The RAM areas: those the instrument reports in use, each once.
        Command(ID_RAM_DATA);
        ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pRamDownloadDlg != nullptr; }, 20000)) << "no download dialog";
        CRamDownloadDlg* dlg = m_frame->m_pRamDownloadDlg;
        if (IsRamFamilyModel(g_pInstrument)) {
            EXPECT_TRUE(PumpUntil([dlg] { return dlg->GetControlText(IDC_RAM_STATE_FIRST) != "--"; }, 20000))
                << "no memory status";
            for (int a = 0; a < 4; ++a)
                jobs->memoryStatus += (dlg->GetControlText(IDC_RAM_STATE_FIRST + a) + " " +
                                       dlg->GetControlText(IDC_RAM_LEVEL_FIRST + a) + "; ").ToStdString();
        }
        std::vector<int> offered;
        for (int type = 1; type <= 4; ++type)
            if (auto* radio = FindControl<wxRadioButton>(dlg, korvane::test::RamAreaRadio(type));
                radio && radio->IsShownOnScreen() && radio->IsEnabled())
                offered.push_back(type);
        EXPECT_FALSE(offered.empty()) << "no memory area offered";
        for (int type : offered) {
            if (!m_frame->m_pRamDownloadDlg) {
                Command(ID_RAM_DATA);
                EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pRamDownloadDlg != nullptr; }, 20000));
            }
            dlg = m_frame->m_pRamDownloadDlg;
            if (!dlg || !korvane::test::ChooseRamArea(dlg, type))
                return;
            MessageBoxes boxes;
            m_table.clear();
            const std::set<std::string> before = Files();
            LookAWhile();
            Click(dlg, IDOK);
            // The models that ask where to save give the file; the others
            // write it into the download folder.
            const bool ended = PumpUntil([&] {
                if (m_table.empty())
                    for (const std::string& file : Files())
                        if (!before.count(file))
                            m_table = file;
                return !g_bMemoryDownloadActive && LinkIdle() && !m_table.empty() && std::filesystem::exists(m_table);
            }, 120000);
            EXPECT_TRUE(ended) << "area " << type << ": the download did not end in a table:" << Joined(boxes.texts);
            const std::string name = "RAM area " + std::to_string(type);
            jobs->memory[name] = ended ? korvane::test::ReadFileBytes(m_table) : std::string();
            for (const std::string& text : boxes.texts)
                jobs->memory[name] += "\nbox: " + text;
            dlg->CancelOperation();
            EXPECT_TRUE(PumpPosted());
            EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pRamDownloadDlg == nullptr && Connected(); }, 20000));
        }
    }

    // File > "Memory data...", the kind, OK: its table, or the box saying
    // the instrument has none.
    void DownloadArea(int kind, const char* name, Jobs* jobs)
    {
        ASSERT_TRUE(PumpUntil([this] { return Connected() && !g_bMemoryDownloadActive; }, 30000));
        Command(ID_RAM_DATA);
        ASSERT_TRUE(PumpUntil([] { return korvane::test::FindShown<CRamDataTypeDlg>() != nullptr; }, 20000))
            << "no memory list";
        CRamDataTypeDlg* dlg = korvane::test::FindShown<CRamDataTypeDlg>();
        EXPECT_TRUE(PumpUntil([&] { return !dlg->GetControlText(IDC_MEMORY_USED).empty() && LinkIdle(); }, 20000));
        jobs->memoryStatus = dlg->GetControlText(IDC_MEMORY_USED).ToStdString();
        auto* radio = FindControl<wxRadioButton>(dlg, kind);
        if (!radio || !radio->IsShownOnScreen() || !radio->IsEnabled()) {
            jobs->memory[name] = "not offered";
            Click(dlg, IDCANCEL);
            EXPECT_TRUE(PumpUntil([] { return korvane::test::FindShown<CRamDataTypeDlg>() == nullptr; }, 20000));
            return;
        }
        radio->SetValue(true);
        MessageBoxes boxes;
        m_table.clear();
        LookAWhile();
        Click(dlg, IDOK);
        auto hasNone = [&] {
            return std::any_of(boxes.texts.begin(), boxes.texts.end(),
                [](const std::string& t) { return t.find("has no") != std::string::npos; });
        };
        const bool ended = PumpUntil([&] {
            return !g_bMemoryDownloadActive && Settled() && (hasNone() || (!m_table.empty() && std::filesystem::exists(m_table)));
        }, 120000);
        EXPECT_TRUE(ended) << name << ": the download did not end:" << Joined(boxes.texts);
        jobs->memory[name] = m_table.empty() ? std::string() : korvane::test::ReadFileBytes(m_table);
        for (const std::string& text : boxes.texts)
            jobs->memory[name] += "\nbox: " + text;
    }

    std::unique_ptr<korvane::test::SimProcess> m_clean;
    std::unique_ptr<korvane::test::SimProcess> m_repeating;
    const korvane::test::DemoModel* m_current = nullptr;
    korvane::test::SimProcess* m_sim = nullptr;
    std::string m_whyNot;
    std::string m_folder;
    std::string m_lineFolder;
    std::string m_table;
    decltype(CRamDownloadDlg::s_chooseFile) m_savedChooseFile;
};

} // namespace

// The demo's jobs as a user does them, on a clean line and then on a line
// that repeats or echoes every answer: one field typed and sent, "Send date
// and time", every memory kind downloaded (the erase question answered No).
// The faulty line writes what the clean line writes, shows the same boxes,
// stores the same settings, writes the clock the form shows and gives the
// clean line's tables.
TEST_P(DemoOnARepeatingLine, EveryJobGivesWhatACleanLineGives)
{
    ASSERT_NE(m_clean, nullptr) << m_whyNot;
    ASSERT_NE(m_repeating, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    const Jobs clean = RunJobs(*m_clean, "clean");
    ASSERT_FALSE(HasFailure()) << "the clean line";
    const ProgrammedField* field = FieldOf(Serial());
    ASSERT_NE(field, nullptr);
    if (*field->write)
        EXPECT_EQ(clean.writes, std::vector<std::string> {field->write});
    ASSERT_FALSE(clean.writes.empty());
    // The demo's records reach a table.
    size_t mostRows = 0;
    for (const auto& [kind, table] : clean.memory)
        mostRows = std::max(mostRows, korvane::test::DatedRows(table).size());
    EXPECT_EQ(mostRows, Model().rows);

    // The same instrument on the faulty line (COM2), from nothing stored;
    // every frame in the capture log, for a failure's story.
    g_bCaptureOn = TRUE;
    g_bCaptureAll = TRUE;
    ResetCaptureFile();
    ForgetInstrumentSettings();
    m_frame->m_nComPort += 1;
    m_frame->SaveSerialSettings();
    m_frame->SelectInstrument(Serial().c_str(), nullptr);
    ASSERT_TRUE(PumpUntil([this] { return m_repeating->Requests().size() > 0; }, 20000)) << "COM2 was never used";
    const Jobs repeated = RunJobs(*m_repeating, Fault().name);
    g_bCaptureAll = FALSE;

    ExpectSameJobs(clean, repeated);
    // What the jobs gave, for the test's output.
    std::printf("%s %s: %s; clock %s; memory %s\n", Model().model, Fault().name, Joined(repeated.writes).c_str(),
        repeated.clockWrites.empty() ? "" : repeated.clockWrites[0].c_str(), repeated.memoryStatus.c_str());
    for (const auto& [kind, table] : repeated.memory)
        std::printf("  %s: %zu rows%s\n", kind.c_str(), korvane::test::DatedRows(table).size(),
            table.find("\nbox: ") != std::string::npos ? table.substr(table.find("\nbox: ")).c_str() : "");
    // The line did repeat into the jobs, and the log says so.
    const std::string capture = korvane::test::ReadFileBytes(GetCaptureFilePath().str());
    EXPECT_NE(capture.find("Dropped, not the answer to "), std::string::npos);
    if (Fault().repeatsIntoEachRequest) {
        EXPECT_NE(capture.find("Dropped, not the answer to " + clean.writes.front()), std::string::npos);
        EXPECT_NE(capture.find("Dropped, not the answer to " + std::string(field->downloadRead) + ":"), std::string::npos);
    }
    m_frame->GetLinkTimer().Stop();
    g_bCaptureOn = FALSE;
    if (HasFailure())
        std::fprintf(stderr, "capture log:\n%s\n", capture.c_str());
}

INSTANTIATE_TEST_SUITE_P(DemoModels, DemoOnARepeatingLine,
    ::testing::Combine(::testing::ValuesIn(korvane::test::kDemoModels), ::testing::ValuesIn(kLineFaults)),
    DemoLineTestName);

namespace {

// Two instruments in one program: after another instrument's download on a
// faulty line of its own, a download equals the clean line's. What the link
// learnt of the other's line (its answers, its repeats) says nothing of this
// one's, whose answers may be the same text (an empty area's header).
class TwoInstrumentsInOneProgram : public DemoOnARepeatingLine {
protected:
    void BeforeStart() override
    {
        DemoOnARepeatingLine::BeforeStart();
        korvane::test::SimOptions options;
        options.serial = Other().serial;
        options.release = Other().release;
        options.extraArgs = {"--drift", "1"};
        for (const char* arg : Fault().args)
            options.extraArgs.push_back(arg);
        if (m_repeating)
            m_other = korvane::test::SimProcess::StartPty(options, 3, &m_whyNot);
    }
    // The KDX 520 for the KDX 526, the KDX 526 for the others.
    static const korvane::test::DemoModel& ModelNamed(const char* model)
    {
        for (const auto& m : korvane::test::kDemoModels)
            if (std::string(m.model) == model)
                return m;
        return korvane::test::kDemoModels[0];
    }
    const korvane::test::DemoModel& Other() const
    {
        return ModelNamed(std::string(Model().model) == "KDX 526" ? "KDX 520" : "KDX 526");
    }
    // Connects to `model` on COM`port`, from nothing stored, as the user
    // picks another instrument.
    void ConnectTo(const korvane::test::DemoModel& model, int port, korvane::test::SimProcess& sim)
    {
        m_current = &model;
        ForgetInstrumentSettings();
        m_frame->m_nComPort = port - 1;
        m_frame->SaveSerialSettings();
        m_frame->SelectInstrument(model.serial, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return sim.Requests().size() > 0; }, 20000)) << "COM" << port << " was never used";
        ASSERT_TRUE(PumpUntil([this] { return Connected(); }, 60000)) << model.model << ": no connection";
        m_sim = &sim;
    }
    // The min/avg/max area's table or box, in a folder of its own.
    Jobs Download(const std::string& name)
    {
        Jobs jobs;
        m_lineFolder = m_folder + "/" + name;
        std::filesystem::create_directories(m_lineFolder);
        WriteProfileString("General", "DlPath", m_lineFolder.c_str());
        m_frame->m_strDownloadPath = m_lineFolder.c_str();
        DownloadArea(IDC_KIND_MAM, "MAM", &jobs);
        return jobs;
    }
    std::unique_ptr<korvane::test::SimProcess> m_other;
};

} // namespace

TEST_P(TwoInstrumentsInOneProgram, EachDownloadAfterTheOtherInstrumentsGivesWhatACleanLineGives)
{
    ASSERT_NE(m_clean, nullptr) << m_whyNot;
    ASSERT_NE(m_repeating, nullptr) << m_whyNot;
    ASSERT_NE(m_other, nullptr) << m_whyNot;
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return Connected(); }, 60000)) << "no connection on the clean line";
    m_sim = m_clean.get();
    const Jobs clean = Download("clean");
    ASSERT_FALSE(HasFailure()) << "the clean line";
    // The other instrument on a faulty line of its own, then this one on its
    // faulty line.
    g_bCaptureOn = TRUE;
    g_bCaptureAll = TRUE;
    ResetCaptureFile();
    ConnectTo(Other(), 3, *m_other);
    const Jobs other = Download("other");
    EXPECT_FALSE(other.memory.empty()) << Other().model;
    ConnectTo(Model(), 2, *m_repeating);
    const Jobs faulty = Download(Fault().name);
    g_bCaptureAll = FALSE;
    g_bCaptureOn = FALSE;
    EXPECT_EQ(faulty.memory.size(), clean.memory.size());
    for (const auto& [kind, table] : clean.memory) {
        auto found = faulty.memory.find(kind);
        EXPECT_TRUE(found != faulty.memory.end() && found->second == table)
            << kind << ": clean line\n" << table << "\nafter the " << Other().model << "\n"
            << (found == faulty.memory.end() ? std::string("(missing)") : found->second);
    }
    m_frame->GetLinkTimer().Stop();
    if (HasFailure())
        std::fprintf(stderr, "capture log:\n%s\n", korvane::test::ReadFileBytes(GetCaptureFilePath().str()).c_str());
}

// The two area models, each after the other, on a line that repeats every
// answer: the KDX 526's min/avg/max area is empty, and its header, the same
// text as the KDX 520's, was taken for a repeat.
INSTANTIATE_TEST_SUITE_P(AreaModels, TwoInstrumentsInOneProgram,
    ::testing::Combine(::testing::Values(korvane::test::kDemoModels[1], korvane::test::kDemoModels[2]),
                       ::testing::Values(kLineFaults[0])),
    DemoLineTestName);

namespace {

// A line that is clean for its first answers and then turns repeating: from
// then on each answer comes once more just before the next one, 30 ms apart
// (as the simulator's --repeat-answers, or a TCP converter that starts
// repeating packets). It stands between the program's end of the
// pseudo-terminal and the simulator's.
class TurningRepeatingLine : public ILinkLine {
public:
    TurningRepeatingLine(const std::string& path, int cleanAnswers) : m_clean(cleanAnswers)
    {
        m_fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios tio {};
        if (m_fd >= 0 && tcgetattr(m_fd, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(m_fd, TCSANOW, &tio);
        }
    }
    ~TurningRepeatingLine() override
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool IsOpen() const { return m_fd >= 0; }
    void Write(const char* data, int length) override
    {
        for (int done = 0; m_fd >= 0 && done < length;) {
            const ssize_t n = write(m_fd, data + done, static_cast<size_t>(length - done));
            if (n > 0)
                done += static_cast<int>(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
        }
    }
    // What has arrived by now.
    int Read(char* buffer, int room) override
    {
        using Clock = std::chrono::steady_clock;
        char bytes[4096];
        for (ssize_t n; m_fd >= 0 && (n = read(m_fd, bytes, sizeof bytes)) > 0;)
            m_in.append(bytes, static_cast<size_t>(n));
        // Whole native frames (STX .. ETX and the check byte) go on; once the
        // line has turned, each after the repeat of the one before.
        for (size_t etx; (etx = m_in.find('\x03')) != std::string::npos && etx + 1 < m_in.size();) {
            const std::string frame = m_in.substr(0, etx + 2);
            m_in.erase(0, etx + 2);
            Clock::time_point due = std::max(Clock::now(), m_lastDue);
            if (++m_answers > m_clean && !m_last.empty()) {
                m_out.emplace_back(due, m_last);
                due += std::chrono::milliseconds(30);
            }
            m_out.emplace_back(due, frame);
            m_lastDue = due;
            m_last = frame;
        }
        int n = 0;
        while (!m_out.empty() && m_out.front().first <= Clock::now() && n < room) {
            std::string& piece = m_out.front().second;
            const int k = std::min(room - n, static_cast<int>(piece.size()));
            std::memcpy(buffer + n, piece.data(), static_cast<size_t>(k));
            n += k;
            piece.erase(0, static_cast<size_t>(k));
            if (piece.empty())
                m_out.erase(m_out.begin());
        }
        return n;
    }

private:
    int m_fd = -1;
    int m_clean;
    int m_answers = 0;
    std::string m_in;
    std::string m_last;
    std::chrono::steady_clock::time_point m_lastDue;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> m_out;
};

// How the second line of "Send all" is faulty.
enum class SendAllFault { Repeating, TurnsRepeating };

using SendAllLine = std::tuple<korvane::test::DemoModel, SendAllFault>;

std::string SendAllLineName(const ::testing::TestParamInfo<SendAllLine>& info)
{
    return korvane::test::DemoModelTestName({std::get<0>(info.param), info.index}) +
           (std::get<1>(info.param) == SendAllFault::Repeating ? "_Repeating" : "_TurnsRepeating");
}

// "Send all" of the programming form with nothing typed, on a clean line
// and on a faulty one, each simulator started as the demo starts it.
class SendAllOnAFaultyLine : public korvane::test::AppWindowTest, public ::testing::WithParamInterface<SendAllLine> {
protected:
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", Serial()}; }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = Serial();
        options.release = Model().release;
        options.extraArgs = {"--drift", "1"};
        m_clean = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
        if (std::get<1>(GetParam()) == SendAllFault::Repeating)
            options.extraArgs.push_back("--repeat-answers");
        if (m_clean)
            m_faulty = korvane::test::SimProcess::StartPty(options, 2, &m_whyNot);
    }
    void TearDown() override
    {
        g_pLinkLine = nullptr;
        korvane::test::AppWindowTest::TearDown();
    }
    const korvane::test::DemoModel& Model() const { return std::get<0>(GetParam()); }
    std::string Serial() const { return Model().serial; }
    std::string Prefix() const { return korvane::test::NativePrefix(Serial()); }
    bool Connected() const
    {
        return Settled() && g_pInstrument && g_pInstrument->m_bConnected && g_pInstrument->m_strModel == Model().model;
    }

    // The writes "Send all" sent, the clock's digits left out (its time is
    // the moment of the press).
    std::vector<std::string> SendAll(korvane::test::SimProcess& sim, bool lookFirst)
    {
        std::vector<std::string> writes;
        EXPECT_TRUE(PumpUntil([this] { return Connected(); }, 60000)) << "no connection";
        // The user looks at the readings a while first: the answers of the
        // connection are long gone from what the link remembers.
        const size_t polled = sim.Requests().size();
        if (lookFirst)
            EXPECT_TRUE(PumpUntil([&] { return sim.Requests().size() >= polled + 40 && Connected(); }, 60000));
        m_frame->OpenProgrammingDialog();
        CProgrInstrDlg* dlg = m_frame->m_pProgrInstrDlg;
        if (!dlg) {
            ADD_FAILURE() << "no programming form";
            return writes;
        }
        // The reads the form asks for are answered first.
        EXPECT_TRUE(PumpUntil([this] { return LinkIdle(); }, 30000));
        const size_t before = sim.Requests().size();
        {
            korvane::test::QuestionConfirmer confirm(m_frame);
            MessageBoxes boxes;
            Click(dlg, 1042); // Send all
            EXPECT_TRUE(g_bQueuedJob) << "no job was started";
            EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgrInstrDlg == nullptr && Connected(); }, 120000))
                << "the job and the read after it did not end";
            EXPECT_TRUE(boxes.texts.empty()) << boxes.Joined();
        }
        for (const std::string& line : sim.Since(before, Prefix()))
            if (!line.empty() && line[0] == 'W')
                writes.push_back(line.rfind("W89=", 0) == 0 ? std::string("W89=") : line);
        return writes;
    }

    std::unique_ptr<korvane::test::SimProcess> m_clean;
    std::unique_ptr<korvane::test::SimProcess> m_faulty;
    std::unique_ptr<TurningRepeatingLine> m_line;
    std::string m_whyNot;
};

} // namespace

// Every write answers "E000", so a write's own answer equals the one before
// it, and on a faulty line a repeat of another read's answer comes first.
// Each write still goes out as often as on the clean line: once.
TEST_P(SendAllOnAFaultyLine, EachWriteGoesOutAsOftenAsOnACleanLine)
{
    ASSERT_NE(m_clean, nullptr) << m_whyNot;
    ASSERT_NE(m_faulty, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    const std::vector<std::string> clean = SendAll(*m_clean, false);
    ASSERT_FALSE(HasFailure()) << "the clean line";
    ASSERT_FALSE(clean.empty());

    // The same instrument on the faulty line (COM2), from nothing stored.
    g_bCaptureOn = TRUE;
    ResetCaptureFile();
    ForgetInstrumentSettings();
    if (std::get<1>(GetParam()) == SendAllFault::TurnsRepeating) {
        m_line = std::make_unique<TurningRepeatingLine>(GetProfileString("COM PORTS", "COM2", "").str(), 8);
        ASSERT_TRUE(m_line->IsOpen());
        g_pLinkLine = m_line.get();
    }
    m_frame->m_nComPort += 1;
    m_frame->SaveSerialSettings();
    m_frame->SelectInstrument(Serial().c_str(), nullptr);
    ASSERT_TRUE(PumpUntil([this] { return m_faulty->Requests().size() > 0; }, 20000)) << "COM2 was never used";
    const std::vector<std::string> faulty = SendAll(*m_faulty, true);
    EXPECT_EQ(faulty, clean);
    m_frame->GetLinkTimer().Stop();
    g_pLinkLine = nullptr;
    g_bCaptureOn = FALSE;
    if (HasFailure()) {
        m_faulty->Dump();
        std::fprintf(stderr, "capture log:\n%s\n", korvane::test::ReadFileBytes(GetCaptureFilePath().str()).c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(DemoModels, SendAllOnAFaultyLine,
    ::testing::Combine(::testing::ValuesIn(korvane::test::kDemoModels),
        ::testing::Values(SendAllFault::Repeating, SendAllFault::TurnsRepeating)),
    SendAllLineName);
