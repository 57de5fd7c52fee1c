// The program on a line that repeats packets (a TCP converter or a radio
// modem): the simulator sends the answer to each request once more, late,
// just before the answer to the next request. The program connects to the
// same instrument on a clean line first and on the repeating line after;
// the identity chain and the setup read must leave the same settings, and
// polling must go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/textctrl.h>
#include <wx/timer.h>

#include "AppWindowFixture.h"
#include "memory/ui/RamDataTypeDlg.h"
#include "app/ui/MainFrame.h"
#include <wx/radiobut.h>
#include "app/FrameRules.h"
#include "link/CaptureLog.h"
#include "link/LinkGlobals.h"
#include "memory/ui/RamDownloadDlg.h"
#include "platform/Profile.h"
#include "platform/ui/MessageDlg.h"
#include "setup/ui/ProgrInstrDlg.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"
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

// Closes every modal message box and keeps its text: a connection shows
// none, and a box left open would stop the test instead of failing it.
class MessageBoxes : public wxTimer {
public:
    MessageBoxes() { Start(100); }
    ~MessageBoxes() override { Stop(); }
    void Notify() override
    {
        if (auto* box = korvane::test::FindModal<CMessageDlg>()) {
            texts.push_back(box->m_strText.str());
            box->EndModal(IDOK);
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
    m_frame->GetLinkTimer().StartTicks();
    size_t mark = 0;
    ASSERT_TRUE(PumpUntil([&] { return ConnectedAndPolling(*m_clean, &mark); }, 60000))
        << (m_clean->Dump(), "no connection on the clean line");
    const std::map<std::string, std::string> clean = InstrumentSettings();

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

    const std::map<std::string, std::string> repeated = InstrumentSettings();
    for (const auto& [key, value] : clean) {
        auto found = repeated.find(key);
        EXPECT_TRUE(found != repeated.end() && found->second == value)
            << key << ": clean line " << value << ", repeating line "
            << (found == repeated.end() ? std::string("(missing)") : found->second);
    }
    for (const auto& [key, value] : repeated)
        EXPECT_TRUE(clean.count(key)) << key << "=" << value << " only on the repeating line";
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

constexpr const char* kDemoSerial = "WXAH00123"; // the demo's KDX 9300

// One of the demo's instruments on a clean line (COM1) and on a line that
// repeats (COM2), each simulator started as the demo starts it.
class CleanAndRepeatingLine : public korvane::test::AppWindowTest {
protected:
    CleanAndRepeatingLine(const char* serial, const char* release) : m_serial(serial), m_release(release) {}
    std::vector<std::string> CommandLine() const override { return {"-c", "ser", "com1,9600,n", "-s", m_serial}; }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = m_serial;
        options.release = m_release;
        options.extraArgs = {"--drift", "1"};
        m_clean = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
        options.extraArgs.push_back("--repeat-answers");
        if (m_clean)
            m_repeating = korvane::test::SimProcess::StartPty(options, 2, &m_whyNot);
    }
    void TearDown() override
    {
        if (HasFailure() && m_repeating)
            m_repeating->Dump();
        korvane::test::AppWindowTest::TearDown();
    }

    const char* m_serial;
    const char* m_release;
    std::unique_ptr<korvane::test::SimProcess> m_clean;
    std::unique_ptr<korvane::test::SimProcess> m_repeating;
    std::string m_whyNot;
};

// The demo's KDX 9300 on a clean line and on a line that repeats.
class DemoRepeatingLine : public CleanAndRepeatingLine {
protected:
    DemoRepeatingLine() : CleanAndRepeatingLine(kDemoSerial, "2.00") {}
    void BeforeStart() override
    {
        CleanAndRepeatingLine::BeforeStart();
        m_savedChooseFile = CRamDownloadDlg::s_chooseFile;
        CRamDownloadDlg::s_chooseFile = [this](wxWindow*, const CString& name, int, CString* path) {
            *path = (m_folder + "/" + name.str()).c_str();
            m_table = path->str();
            return TRUE;
        };
    }
    void TearDown() override
    {
        CRamDownloadDlg::s_chooseFile = m_savedChooseFile;
        CleanAndRepeatingLine::TearDown();
    }
    // File > "Memory data...", the energy area, Download; the table's text
    // once the download has ended.
    std::string DownloadEnergy(const std::string& folder)
    {
        m_folder = folder;
        m_table.clear();
        WriteProfileInt("RAM", "Data Type", 1);
        Command(ID_RAM_DATA);
        EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pRamDownloadDlg != nullptr; }, 20000)) << "no download dialog";
        CRamDownloadDlg* dlg = m_frame->m_pRamDownloadDlg;
        if (!dlg)
            return std::string();
        EXPECT_TRUE(PumpUntil([dlg] { return dlg->GetControlText(IDC_RAM_STATE_FIRST) != "--"; }, 20000))
            << "no memory status";
        EXPECT_EQ(dlg->GetSelectedDataType(), 1);
        Click(dlg, IDOK);
        EXPECT_TRUE(g_bMemoryDownloadActive) << "the download did not start";
        EXPECT_TRUE(PumpUntil([] { return !g_bMemoryDownloadActive; }, 120000)) << "the download did not end";
        EXPECT_TRUE(PumpUntil([this] { return LinkIdle(); }, 20000));
        dlg->CancelOperation();
        EXPECT_TRUE(PumpPosted());
        EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pRamDownloadDlg == nullptr; }, 20000));
        return m_table.empty() ? std::string() : korvane::test::ReadFileBytes(m_table);
    }

    std::string m_folder;
    std::string m_table;
    decltype(CRamDownloadDlg::s_chooseFile) m_savedChooseFile;
};

size_t RowsOf(const std::string& table)
{
    return static_cast<size_t>(std::count(table.begin(), table.end(), '\n'));
}

} // namespace

// Each energy record is asked for and then acknowledged: on the repeating
// line every request first gets the answer of the one before. The table is
// the clean line's, row for row.
TEST_F(DemoRepeatingLine, TheEnergyTableEqualsACleanLinesTable)
{
    ASSERT_NE(m_clean, nullptr) << m_whyNot;
    ASSERT_NE(m_repeating, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return m_clean->Count(std::string("S") + kDemoSerial + " R5F") > 0 && Settled(); },
        60000)) << "no connection on the clean line";
    const std::string clean = DownloadEnergy(korvane::test::MakeTempDir("clean"));
    // The demo's 20 records and the title line.
    ASSERT_EQ(RowsOf(clean), 21u) << clean;

    g_bCaptureOn = TRUE;
    ResetCaptureFile();
    m_frame->m_nComPort += 1;
    m_frame->SaveSerialSettings();
    m_frame->SelectInstrument(kDemoSerial, nullptr);
    ASSERT_TRUE(PumpUntil([this] {
        return m_repeating->Count(std::string("S") + kDemoSerial + " R5F") > 0 && Settled();
    }, 60000)) << "no connection on the repeating line";
    const std::string repeated = DownloadEnergy(korvane::test::MakeTempDir("repeating"));
    EXPECT_EQ(repeated, clean);
    // The line did repeat into the download, and the log says so.
    EXPECT_GT(m_repeating->Count(std::string("S") + kDemoSerial + " W86=00"), 0u);
    const std::string capture = korvane::test::ReadFileBytes(GetCaptureFilePath().str());
    EXPECT_NE(capture.find("Dropped, not the answer to R52: <STX>E000<ETX>"), std::string::npos) << capture;
    m_frame->GetLinkTimer().Stop();
    g_bCaptureOn = FALSE;
}

namespace {

// The demo's KDX 9300 again, programmed from the form.
class DemoProgrammingOnARepeatingLine : public DemoRepeatingLine {
protected:
    // What programming one field left: the writes the instrument received,
    // the boxes the program showed, and the settings after the read-back.
    struct Programmed {
        std::vector<std::string> writes;
        std::vector<std::string> boxes;
        std::map<std::string, std::string> settings;
    };

    // Opens the form, types the light-on time with real key events, presses
    // "Send changes" and waits until the job and its read-back are over.
    Programmed ProgramLightOnTime(korvane::test::SimProcess& sim, const std::string& typed)
    {
        Programmed result;
        m_frame->OpenProgrammingDialog();
        CProgrInstrDlg* dlg = m_frame->m_pProgrInstrDlg;
        EXPECT_NE(dlg, nullptr);
        if (!dlg)
            return result;
        dlg->Raise();
        // The date read the form asks for is answered first.
        EXPECT_TRUE(PumpUntil([this] { return LinkIdle(); }, 20000));
        auto* edit = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(kLightOnTimeField));
        EXPECT_NE(edit, nullptr);
        if (!edit)
            return result;
        EXPECT_TRUE(TypeIntoField(edit, typed));
        MessageBoxes boxes;
        const size_t before = sim.Requests().size();
        const size_t readBacks = sim.Count(std::string("S") + kDemoSerial + " R5F");
        Click(dlg, 1043); // Send changes
        EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pProgrInstrDlg == nullptr; }, 20000)) << "the form stayed open";
        EXPECT_TRUE(PumpUntil([&] {
            return sim.Count(std::string("S") + kDemoSerial + " R5F") > readBacks && Settled() &&
                   g_pInstrument && g_pInstrument->m_bConnected;
        }, 60000)) << "the job or its read-back never ended";
        for (const std::string& line : sim.Since(before, korvane::test::NativePrefix(kDemoSerial)))
            if (!line.empty() && line[0] == 'W')
                result.writes.push_back(line);
        result.boxes = boxes.texts;
        result.settings = InstrumentSettings();
        return result;
    }

    static constexpr int kLightOnTimeField = 1038;
};

} // namespace

// One field typed and sent on a line that repeats every answer: the
// instrument gets the one write a clean line gives, no box says anything
// went wrong, and the read-back stores what a clean line stores.
TEST_F(DemoProgrammingOnARepeatingLine, OneFieldSentGivesTheWriteAndSettingsOfACleanLine)
{
    ASSERT_NE(m_clean, nullptr) << m_whyNot;
    ASSERT_NE(m_repeating, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    const std::string setupRead = std::string("S") + kDemoSerial + " R5F";
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([&] { return m_clean->Count(setupRead) > 0 && Settled(); }, 60000))
        << "no connection on the clean line";
    ASSERT_NE(GetProfileString("PROGR INSTR", "Light On Time", "").str(), "045");
    const Programmed clean = ProgramLightOnTime(*m_clean, "45");
    // A light-on time of 45 minutes is "045".
    ASSERT_EQ(clean.writes, std::vector<std::string> {"W9B=045"});
    ASSERT_EQ(GetProfileString("PROGR INSTR", "Light On Time", "").str(), "045");

    g_bCaptureOn = TRUE;
    ResetCaptureFile();
    ForgetInstrumentSettings();
    m_frame->m_nComPort += 1;
    m_frame->SaveSerialSettings();
    m_frame->SelectInstrument(kDemoSerial, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return m_repeating->Count(setupRead) > 0 && Settled(); }, 60000))
        << "no connection on the repeating line";
    const Programmed repeated = ProgramLightOnTime(*m_repeating, "45");
    EXPECT_EQ(repeated.writes, clean.writes);
    EXPECT_EQ(repeated.boxes, clean.boxes);
    for (const auto& [key, value] : clean.settings) {
        auto found = repeated.settings.find(key);
        EXPECT_TRUE(found != repeated.settings.end() && found->second == value)
            << key << ": clean line " << value << ", repeating line "
            << (found == repeated.settings.end() ? std::string("(missing)") : found->second);
    }
    for (const auto& [key, value] : repeated.settings)
        EXPECT_TRUE(clean.settings.count(key)) << key << "=" << value << " only on the repeating line";
    // The line did repeat into the job, and the log says so.
    const std::string capture = korvane::test::ReadFileBytes(GetCaptureFilePath().str());
    EXPECT_NE(capture.find("Dropped, not the answer to W9B=045"), std::string::npos) << capture;
    m_frame->GetLinkTimer().Stop();
    g_bCaptureOn = FALSE;
}

// The clock read into the form on a line that repeats every answer: the
// date and the time are the instrument's own (never a readings answer or
// another read's), and "Send date and time" writes what the form shows.
TEST_F(DemoProgrammingOnARepeatingLine, SendDateAndTimeWritesTheClockShown)
{
    ASSERT_NE(m_clean, nullptr) << m_whyNot;
    ASSERT_NE(m_repeating, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    const std::string setupRead = std::string("S") + kDemoSerial + " R5F";
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([&] { return m_clean->Count(setupRead) > 0 && Settled(); }, 60000))
        << "no connection on the clean line";
    g_bCaptureOn = TRUE;
    ResetCaptureFile();
    m_frame->m_nComPort += 1;
    m_frame->SaveSerialSettings();
    m_frame->SelectInstrument(kDemoSerial, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return m_repeating->Count(setupRead) > 0 && Settled(); }, 60000))
        << "no connection on the repeating line";
    MessageBoxes boxes;
    m_frame->OpenProgrammingDialog();
    CProgrInstrDlg* dlg = m_frame->m_pProgrInstrDlg;
    ASSERT_NE(dlg, nullptr);
    auto twoDigits = [](const CString& field) {
        return field.GetLength() == 2 && std::isdigit(static_cast<unsigned char>(field[0])) &&
               std::isdigit(static_cast<unsigned char>(field[1]));
    };
    ASSERT_TRUE(PumpUntil([&] {
        return m_frame->m_pProgrInstrDlg == dlg && !dlg->m_strClockDay.IsEmpty() && !dlg->m_strClockHour.IsEmpty() &&
               LinkIdle();
    }, 30000)) << "the clock was not read";
    dlg->UpdateData(TRUE);
    for (const CString* field : {&dlg->m_strClockYear, &dlg->m_strClockMonth, &dlg->m_strClockDay,
             &dlg->m_strClockHour, &dlg->m_strClockMinutes, &dlg->m_strClockSeconds})
        EXPECT_TRUE(twoDigits(*field)) << "the form shows \"" << field->str() << "\"";
    const std::string shown = (dlg->m_strClockYear + dlg->m_strClockMonth + dlg->m_strClockDay + dlg->m_strClockHour +
                               dlg->m_strClockMinutes + dlg->m_strClockSeconds).str();
    const size_t before = m_repeating->Requests().size();
    Click(dlg, 1197); // Send date and time
    ASSERT_TRUE(PumpUntil([&] { return !m_repeating->Since(before, korvane::test::NativePrefix(kDemoSerial)).empty() &&
                                       !g_bQueuedJob && LinkIdle(); }, 30000));
    std::vector<std::string> clockWrites;
    for (const std::string& line : m_repeating->Since(before, korvane::test::NativePrefix(kDemoSerial)))
        if (line.rfind("W89=", 0) == 0)
            clockWrites.push_back(line);
    ASSERT_EQ(clockWrites.size(), 1u);
    EXPECT_EQ(clockWrites[0].substr(4, 12), shown);
    EXPECT_TRUE(boxes.texts.empty()) << boxes.Joined();
    EnableParentAndDestroy(dlg);
    m_frame->GetLinkTimer().Stop();
    g_bCaptureOn = FALSE;
}

namespace {

constexpr const char* kAreaSerial = "PXXI12345"; // the demo's KDX 520

// The demo's KDX 520 on a clean line and on a repeating one: its memory
// areas are listed with R80.7 and downloaded block by block.
class AreaDownloadOnARepeatingLine : public CleanAndRepeatingLine {
protected:
    AreaDownloadOnARepeatingLine() : CleanAndRepeatingLine(kAreaSerial, "1.00") {}
    void BeforeStart() override
    {
        CleanAndRepeatingLine::BeforeStart();
        m_folder = korvane::test::MakeTempDir("tables");
        WriteProfileString("General", "DlPath", m_folder.c_str());
    }
    void TearDown() override
    {
        CMainFrame::s_chooseConversionOutput = nullptr;
        CleanAndRepeatingLine::TearDown();
    }
    // File > "Memory data...", the energy area, OK; the converted table, and
    // the boxes shown (the erase question answered No).
    std::string DownloadEnergyArea(const std::string& name, std::vector<std::string>* boxes)
    {
        std::string converted;
        CMainFrame::s_chooseConversionOutput = [&](const CString&, const CString&, CString* path) {
            converted = m_folder + "/" + name;
            *path = converted.c_str();
            return TRUE;
        };
        Command(ID_RAM_DATA);
        EXPECT_TRUE(PumpUntil([] { return korvane::test::FindShown<CRamDataTypeDlg>() != nullptr; }, 20000))
            << "no memory list";
        CRamDataTypeDlg* dlg = korvane::test::FindShown<CRamDataTypeDlg>();
        if (!dlg)
            return std::string();
        FindControl<wxRadioButton>(dlg, IDC_KIND_ENR)->SetValue(true);
        wxTimer answer;
        answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (auto* box = korvane::test::FindShown<CMessageDlg>(); box && box->IsModal()) {
                boxes->push_back(box->m_strText.str());
                box->EndModal(IDCANCEL);
            }
        });
        answer.Start(100);
        Click(dlg, IDOK);
        EXPECT_TRUE(PumpUntil([&] { return !g_bMemoryDownloadActive && !converted.empty() && Settled(); }, 60000))
            << "the download did not end";
        answer.Stop();
        return converted.empty() ? std::string() : korvane::test::ReadFileBytes(converted);
    }

    std::string m_folder;
};

} // namespace

// The memory list and every block of the area on a line that repeats each
// answer: the table is the clean line's, and nothing is erased.
TEST_F(AreaDownloadOnARepeatingLine, TheEnergyAreaGivesTheCleanLinesTable)
{
    ASSERT_NE(m_clean, nullptr) << m_whyNot;
    ASSERT_NE(m_repeating, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    const std::string setupRead = std::string("S") + kAreaSerial + " R5F";
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([&] { return m_clean->Count(setupRead) > 0 && Settled(); }, 60000))
        << "no connection on the clean line";
    std::vector<std::string> cleanBoxes;
    const std::string clean = DownloadEnergyArea("clean.txt", &cleanBoxes);
    ASSERT_FALSE(clean.empty());

    g_bCaptureOn = TRUE;
    ResetCaptureFile();
    m_frame->m_nComPort += 1;
    m_frame->SaveSerialSettings();
    m_frame->SelectInstrument(kAreaSerial, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return m_repeating->Count(setupRead) > 0 && Settled(); }, 60000))
        << "no connection on the repeating line";
    const size_t before = m_repeating->Requests().size();
    std::vector<std::string> boxes;
    const std::string repeated = DownloadEnergyArea("repeating.txt", &boxes);
    EXPECT_EQ(repeated, clean);
    EXPECT_EQ(boxes, cleanBoxes);
    for (const std::string& line : m_repeating->Since(before, korvane::test::NativePrefix(kAreaSerial)))
        EXPECT_NE(line.rfind("W96", 0), 0u) << "the area was erased though the user said no";
    m_frame->GetLinkTimer().Stop();
    g_bCaptureOn = FALSE;
}
