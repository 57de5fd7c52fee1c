// The demo on each model it offers, in the running program: the simulator
// started as tests/sim/demo-sim.sh starts it (serial number, release and
// drift, nothing else), and a user who connects, reads the setup, and
// downloads and converts the memory from File > "Memory data...".
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <wx/control.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "AppWindowFixture.h"
#include "DemoModels.h"
#include "app/FrameRules.h"
#include "app/ui/MainFrame.h"
#include "link/LinkGlobals.h"
#include "memory/ui/RamDataTypeDlg.h"
#include "memory/ui/RamDownloadDlg.h"
#include "memory/ui/RamSetupDlg.h"
#include "instrument/DownloadClass.h"
#include "platform/ui/LanguagePack.h"
#include "platform/Profile.h"
#include "platform/ui/MessageDlg.h"
#include "setup/ui/ProgrInstrDlg.h"
#include "state/Instrument.h"
#include "support/TableRows.h"
#include "support/SimHelper.h"
#include "../sim/SimMemory.h"
#include "support/TestEnv.h"

namespace {

using korvane::test::DemoModel;
using korvane::test::kDemoModels;

std::string DemoScript() { return std::string(KORVANE_TEST_SOURCE_DIR) + "/tests/sim/demo-sim.sh"; }

using korvane::test::Cells;
using korvane::test::DatedRows;

// A number, blanks around it allowed.
bool IsNumber(std::string cell)
{
    while (!cell.empty() && cell.back() == ' ')
        cell.pop_back();
    while (!cell.empty() && cell.front() == ' ')
        cell.erase(0, 1);
    return !cell.empty() && cell.find_first_not_of("+-0123456789.") == std::string::npos &&
           cell.find_first_of("0123456789") != std::string::npos;
}

// "dd/mm/yy" and "hh:mm:ss" as one number that grows with time; -1 when
// they cannot be a date and time.
long long StampKey(const std::string& date, const std::string& time)
{
    int day, month, year, hour, minute, second;
    char a, b, c, d;
    if (date.size() != 8 || time.size() != 8 ||
        std::sscanf(date.c_str(), "%2d%c%2d%c%2d", &day, &a, &month, &b, &year) != 5 ||
        std::sscanf(time.c_str(), "%2d%c%2d%c%2d", &hour, &c, &minute, &d, &second) != 5)
        return -1;
    if (date.find_first_not_of("0123456789/") != std::string::npos ||
        time.find_first_not_of("0123456789:") != std::string::npos)
        return -1;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return -1;
    const int fullYear = year < 90 ? 2000 + year : 1900 + year;
    return ((((static_cast<long long>(fullYear) * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
}

// "dd/mm/yy" and "hh:mm:ss" as seconds since 1970 (read as UTC, as the
// simulator's clock runs); -1 when they cannot be a date and time.
long long StampSeconds(const std::string& date, const std::string& time)
{
    if (StampKey(date, time) < 0)
        return -1;
    std::tm t {};
    t.tm_mday = std::atoi(date.substr(0, 2).c_str());
    t.tm_mon = std::atoi(date.substr(3, 2).c_str()) - 1;
    const int year = std::atoi(date.substr(6, 2).c_str());
    t.tm_year = year < 90 ? 100 + year : year;
    t.tm_hour = std::atoi(time.substr(0, 2).c_str());
    t.tm_min = std::atoi(time.substr(3, 2).c_str());
    t.tm_sec = std::atoi(time.substr(6, 2).c_str());
    return static_cast<long long>(timegm(&t));
}

// The title cells of a table: every line that is no dated row.
std::vector<std::string> TitleCells(const std::string& table)
{
    std::vector<std::string> cells;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 9 && line[2] == '/' && line[5] == '/')
            continue;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');)
            cells.push_back(cell);
    }
    return cells;
}

// A live reading of the program, as a number.
double Live(int code) { return std::atof(g_pInstrument->m_astrValue[code].c_str()); }

class DemoWithSim : public korvane::test::AppWindowTest, public ::testing::WithParamInterface<DemoModel> {
protected:
    // The demo's own command line.
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", GetParam().serial};
    }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = GetParam().serial;
        options.release = GetParam().release;
        options.extraArgs = {"--drift", "1"};
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
        WriteProfileString("intl", "sDate", "/");
        WriteProfileString("intl", "sTime", ":");
        WriteProfileString("intl", "sDecimal", ".");
        m_folder = korvane::test::MakeTempDir("tables");
        WriteProfileString("General", "DlPath", m_folder.c_str());
        // The save dialogs answer with a file in the test's folder.
        m_savedChooseFile = CRamDownloadDlg::s_chooseFile;
        CRamDownloadDlg::s_chooseFile = [this](wxWindow*, const CString& name, int, CString* path) {
            m_table = m_folder + "/" + name.str();
            *path = m_table.c_str();
            return TRUE;
        };
        CMainFrame::s_chooseConversionOutput = [this](const CString&, const CString& name, CString* path) {
            m_table = m_folder + "/" + name.str();
            *path = m_table.c_str();
            return TRUE;
        };
    }
    void TearDown() override
    {
        if (HasFailure() && m_sim)
            m_sim->Dump();
        CRamDownloadDlg::s_chooseFile = m_savedChooseFile;
        CMainFrame::s_chooseConversionOutput = nullptr;
        korvane::test::AppWindowTest::TearDown();
    }
    bool MenuEnabled(int id)
    {
        wxUpdateUIEvent event(id);
        m_frame->ProcessWindowEvent(event);
        return event.GetEnabled();
    }
    bool Idle() const { return !g_bQueuedJob && !m_frame->m_bPendingActive && m_frame->IsEnabled(); }

    // Answers the program's boxes: a message with its one button, a question
    // with m_answer; remembers what they said.
    void AnswerBoxes()
    {
        auto* box = FindShown<CMessageDlg>();
        if (!box || !box->IsModal())
            return;
        m_messages.push_back(box->m_strText.str());
        if (box->m_bSingleButton) {
            box->EndModal(IDOK);
            return;
        }
        m_asked = true;
        wxWindow* yes = box->FindWindow(IDOK);
        wxWindow* no = box->FindWindow(IDCANCEL);
        m_questionButtons = (yes ? wxControl::RemoveMnemonics(yes->GetLabel()).ToStdString() : "") + "/" + (no ? wxControl::RemoveMnemonics(no->GetLabel()).ToStdString() : "");
        box->EndModal(m_answer);
    }
    size_t FilesInFolder() const
    {
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            n += entry.is_regular_file() ? 1 : 0;
        return n;
    }
    // File > "Memory data...", the kind (area models) or the RAM area, OK.
    // With expectTable, waits for the download to end in a table; FALSE
    // when the kind is not offered or nothing came.
    bool Download(int kind, int ramArea, bool expectTable = true)
    {
        if (!PumpUntil([this] { return Idle() && !g_bMemoryDownloadActive; }, 30000))
            return false;
        if (!m_frame->m_pRamDownloadDlg)
            Command(ID_RAM_DATA);
        if (!PumpUntil([this] { return m_frame->m_pRamDownloadDlg || FindShown<CRamDataTypeDlg>(); }, 20000)) {
            ADD_FAILURE() << "no download dialog";
            return false;
        }
        if (CRamDataTypeDlg* areas = FindShown<CRamDataTypeDlg>()) {
            auto* radio = FindControl<wxRadioButton>(areas, kind);
            if (!radio || !radio->IsShownOnScreen() || !radio->IsEnabled()) {
                Click(areas, IDCANCEL);
                PumpUntil([] { return FindShown<CRamDataTypeDlg>() == nullptr; }, 20000);
                return false;
            }
            m_usedText = areas->GetControlText(IDC_MEMORY_USED).ToStdString();
            radio->SetValue(true);
            Click(areas, IDOK);
        } else {
            if (ramArea && !korvane::test::ChooseRamArea(m_frame->m_pRamDownloadDlg, ramArea))
                return false;
            Click(m_frame->m_pRamDownloadDlg, IDOK);
        }
        if (!expectTable)
            return PumpUntil([this] { return !g_bMemoryDownloadActive && Idle() && FindShown<CRamDataTypeDlg>() == nullptr; },
                             60000);
        // The models that ask where to save give the file; the others write
        // it into the download folder.
        auto table = [this] {
            if (m_table.empty())
                for (const auto& entry : std::filesystem::directory_iterator(m_folder))
                    if (entry.is_regular_file())
                        m_table = entry.path().string();
            return !m_table.empty();
        };
        const bool ended = PumpUntil([&] { return !g_bMemoryDownloadActive && table(); }, 90000);
        EXPECT_TRUE(ended) << "the download did not end in a table";
        return ended;
    }

    int m_answer = IDCANCEL;
    std::string m_usedText;
    bool m_asked = false;
    std::string m_questionButtons;
    std::vector<std::string> m_messages;

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
    std::string m_folder;
    std::string m_table;
    decltype(CRamDownloadDlg::s_chooseFile) m_savedChooseFile;
};

// The text fields of a window that a user sees and can fill in but are
// empty, but for those named.
std::vector<std::string> EmptyFields(wxWindow* window, const std::vector<int>& except)
{
    std::vector<std::string> empty;
    std::vector<wxWindow*> todo = {window};
    while (!todo.empty()) {
        wxWindow* w = todo.back();
        todo.pop_back();
        for (wxWindow* child : w->GetChildren())
            todo.push_back(child);
        auto* text = dynamic_cast<wxTextCtrl*>(w);
        if (text && text->IsShownOnScreen() && text->IsEnabled() && text->IsEditable() && text->GetValue().empty() &&
            std::find(except.begin(), except.end(), text->GetId()) == except.end())
            empty.push_back(std::to_string(text->GetId()) + " " + text->GetName().ToStdString());
    }
    return empty;
}

} // namespace

TEST(DemoModels, TheTestCoversEveryModelTheDemoOffers)
{
    FILE* pipe = popen(("bash " + DemoScript() + " --list").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[1024];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    std::vector<std::string> listed;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("model", 0) != 0 && !line.empty())
            listed.push_back(line);
    std::vector<std::string> covered;
    for (const DemoModel& model : kDemoModels) {
        char line[128];
        std::snprintf(line, sizeof line, "%-10s %-10s %s", model.model, model.serial, model.release);
        covered.push_back(line);
    }
    EXPECT_EQ(listed, covered);
}

TEST_P(DemoWithSim, ConnectsReadsAFullSetupAndDownloadsAndConvertsTheMemory)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_NE(m_frame, nullptr);
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] {
        return Idle() && !g_bIdentityReadChain && g_pInstrument && g_pInstrument->m_bConnected &&
               g_pInstrument->m_strModel == GetParam().model;
    }, 60000)) << "the program did not connect: model '" << (g_pInstrument ? g_pInstrument->m_strModel.str() : "")
               << "'";
    // Its type text, where the model reports one, is what the status bar names.
    if (m_sim->Count(korvane::test::NativePrefix(GetParam().serial) + "R7F.004") > 0)
        EXPECT_EQ(g_pInstrument->m_strTypeName.str(), GetParam().model);

    // The programming dialog shows the setup the instrument reported, every
    // field filled in, and the instrument's clock.
    m_frame->OpenProgrammingDialog();
    CProgrInstrDlg* dlg = m_frame->m_pProgrInstrDlg;
    ASSERT_NE(dlg, nullptr);
    std::vector<std::string> empty;
    EXPECT_TRUE(PumpUntil([&] { return (empty = EmptyFields(dlg, GetParam().notOfTheModel)).empty(); }, 20000))
        << "empty setup fields: " << ::testing::PrintToString(empty);
    Screenshot("demo-programming-" + std::string(GetParam().serial) + ".png");
    const bool hasClock = !dlg->m_strClockYear.IsEmpty() && !dlg->m_strClockDay.IsEmpty();
    const std::string clockDate =
        dlg->m_strClockDay.str() + "/" + dlg->m_strClockMonth.str() + "/" + dlg->m_strClockYear.str();
    const std::string clockTime =
        dlg->m_strClockHour.str() + ":" + dlg->m_strClockMinutes.str() + ":" + dlg->m_strClockSeconds.str();
    EnableParentAndDestroy(dlg);
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pProgrInstrDlg == nullptr && Idle(); }, 20000));

    // The RAM setup of a model that shows the memory's areas: the areas it
    // ticks have memory, and the download dialog will say they are in use.
    std::vector<bool> ticked;
    if (IsRamFamilyModel(g_pInstrument)) {
        Command(ID_RAM_SETUP);
        ASSERT_TRUE(PumpUntil([] { return FindShown<CRamSetupDlg>() != nullptr; }, 20000)) << "no RAM setup";
        CRamSetupDlg* setup = FindShown<CRamSetupDlg>();
        const RamSetupValues& v = setup->m_values;
        ticked = {v.bEnergies != FALSE, v.bMinMax != FALSE, v.bHarmonics != FALSE, v.bSamples != FALSE};
        EXPECT_NE(std::count(ticked.begin(), ticked.end(), true), 0) << "no area in use";
        EXPECT_NE(setup->m_strTotalK.str(), "0 k");
        Screenshot("demo-ram-setup-" + std::string(GetParam().serial) + ".png");
        Click(setup, IDCANCEL);
        ASSERT_TRUE(PumpUntil([] { return FindShown<CRamSetupDlg>() == nullptr; }, 20000));
    }

    // File > "Memory data...": the menu is on without any option.
    ASSERT_TRUE(PumpUntil([this] { return MenuEnabled(ID_RAM_DATA); }, 20000)) << "Memory data... is disabled";
    const bool areas = g_pInstrument->IsKdx520Fam() || g_pInstrument->IsKdx526Fam();
    // What a user picks in the download dialog: the energy records, or the
    // min/max archive of the model that keeps one. The download ends with
    // an offer to erase what was read: the user keeps it.
    m_answer = IDCANCEL;
    wxTimer boxes;
    boxes.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { AnswerBoxes(); });
    boxes.Start(100);
    ASSERT_TRUE(Download(areas ? IDC_KIND_ENR : 0, g_pInstrument->IsHvl2400() ? 2 : 1));
    ASSERT_TRUE(PumpUntil([this] { return DatedRows(korvane::test::ReadFileBytes(m_table)).size() >= GetParam().rows; },
        20000)) << korvane::test::ReadFileBytes(m_table);
    const std::string table = korvane::test::ReadFileBytes(m_table);
    const std::vector<std::string> rows = DatedRows(table);
    EXPECT_EQ(rows.size(), GetParam().rows) << table;
    if (!rows.empty())
        std::printf("%s table %s: %zu rows\n  first: %s\n  last:  %s\n", GetParam().model,
                    std::filesystem::path(m_table).filename().c_str(), rows.size(), rows.front().c_str(),
                    rows.back().c_str());
    if (areas) {
        EXPECT_TRUE(m_asked) << "no erase question";
        EXPECT_EQ(m_questionButtons, "Yes/No") << "the erase question's buttons";
    }

    // The simulator's clock as the programming dialog showed it (the
    // records lie in the days before it).
    const long long clockSeconds =
        hasClock ? StampSeconds(clockDate, clockTime) : korvane::sim::kSimClockStart;
    const long long earliest = clockSeconds - 86400LL * GetParam().days;
    // No column of any table is titled with the word for "no variable".
    const std::string none = LoadLangStringW(61426).ToStdString();
    for (const std::string& title : TitleCells(table))
        EXPECT_NE(title, none) << "a column without a variable: " << table.substr(0, 400);

    // Each row: a date and a time that can be, within the memory's days
    // before the instrument's clock; energies that never fall from one row
    // to the next (one unit throughout); minimum, mean and maximum in that
    // order. The RAM energy rows are quarter hours, one after the other up
    // to the clock, each the energy of its quarter hour times four: the
    // played powers in kW (active, inductive reactive, apparent import),
    // every export and capacitive column 0.
    const bool minMaxTable = g_pInstrument->IsHvl2400();
    const bool ramEnergy = !areas && !minMaxTable;
    const double livePower[3] = {Live(19) / 1000.0, Live(23) / 1000.0, Live(15) / 1000.0};
    const double tolerance[3] = {0.03, 0.25, 0.03}; // the drift moves Q most
    std::vector<double> previous, dayBefore;
    long long previousAt = -1;
    for (const std::string& row : rows) {
        const std::vector<std::string> cells = Cells(row);
        ASSERT_GE(cells.size(), 3u) << row;
        const long long at = StampSeconds(cells[0], cells[1]);
        EXPECT_GE(at, 0) << "not a date and time: " << row;
        EXPECT_LE(at, clockSeconds) << "after the instrument's clock: " << row;
        EXPECT_GE(at, earliest) << "more than " << GetParam().days << " days before the clock: " << row;
        std::vector<double> numbers;
        for (size_t c = 2; c < cells.size(); ++c)
            numbers.push_back(IsNumber(cells[c]) ? std::atof(cells[c].c_str()) : NAN);
        if (minMaxTable) {
            EXPECT_EQ(cells[1], "00:00:00") << "one record a day: " << row;
            for (size_t c = 0; c + 2 < numbers.size(); c += 3) {
                ASSERT_FALSE(std::isnan(numbers[c]) || std::isnan(numbers[c + 1]) || std::isnan(numbers[c + 2])) << row;
                EXPECT_LE(numbers[c], numbers[c + 1]) << "min above mean: " << row;
                EXPECT_LE(numbers[c + 1], numbers[c + 2]) << "mean above max: " << row;
                EXPECT_GT(numbers[c], 200.0) << "not a voltage near the live one: " << row;
                EXPECT_LT(numbers[c + 2], 260.0) << "not a voltage near the live one: " << row;
            }
        } else {
            for (size_t c = 0; c < numbers.size() && c < previous.size(); ++c)
                if (!std::isnan(numbers[c]) && !std::isnan(previous[c]))
                    EXPECT_GE(numbers[c], previous[c]) << "energy column " << c << " falls: " << row;
            previous = numbers;
        }
        if (ramEnergy) {
            ASSERT_EQ(numbers.size(), 8u) << row;
            for (size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(numbers[c], livePower[c], livePower[c] * tolerance[c] + 0.011)
                    << "column " << c << " is not the played power: " << row;
            for (size_t c = 3; c < numbers.size(); ++c)
                EXPECT_EQ(numbers[c], 0.0) << "export column " << c << " not 0: " << row;
            if (previousAt >= 0) {
                EXPECT_EQ(at - previousAt, 900) << "not the next quarter hour: " << row;
            }
        }
        if (areas && numbers.size() >= 8) {
            // Daily counters in kWh: a day's rise is the played power over
            // 24 hours; the export and capacitive counters stay at 0 (the
            // KDX 526's ninth column is the reactive total).
            for (size_t c = 3; c < numbers.size(); ++c)
                EXPECT_EQ(numbers[c], c == 8 ? numbers[1] : 0.0) << "column " << c << ": " << row;
            if (!dayBefore.empty())
                for (size_t c = 0; c < 3; ++c)
                    EXPECT_NEAR(numbers[c] - dayBefore[c], 24.0 * livePower[c], 24.0 * livePower[c] * tolerance[c] + 0.01)
                        << "column " << c << " does not rise at the played power: " << row;
            dayBefore = numbers;
        }
        previousAt = at;
    }
    if (ramEnergy && previousAt >= 0) {
        EXPECT_GE(previousAt + 900, clockSeconds - 3600) << "the records stop well before the clock";
    }
    if (!IsRamFamilyModel(g_pInstrument) && !areas) {
        // A model that reports no memory status shows none.
        ASSERT_NE(m_frame->m_pRamDownloadDlg, nullptr);
        for (int a = 0; a < 4; ++a) {
            wxWindow* state = FindControlWindow(m_frame->m_pRamDownloadDlg, IDC_RAM_STATE_FIRST + a);
            wxWindow* level = FindControlWindow(m_frame->m_pRamDownloadDlg, IDC_RAM_LEVEL_FIRST + a);
            EXPECT_FALSE(state && state->IsShown()) << "area " << a << " state shown";
            EXPECT_FALSE(level && level->IsShown()) << "area " << a << " level shown";
        }
    }
    if (areas) {
        // The memory in use counts the records the areas hold.
        EXPECT_NE(m_usedText, "0.00%") << "memory in use";
        EXPECT_FALSE(m_usedText.empty()) << "memory in use";
        // The daily counters of the last day stay below the live counter,
        // in the same unit (kWh against Wh).
        const double live = std::atof(g_pInstrument->m_astrValue[27].c_str());
        ASSERT_FALSE(previous.empty());
        EXPECT_LE(previous[0] * 1000.0, live + 0.5) << g_pInstrument->m_astrValue[27].str();
        EXPECT_GT(previous[0] * 1000.0, live - 30000.0) << g_pInstrument->m_astrValue[27].str();

        // The other kinds the dialog offers hold nothing: each says so and
        // leaves no table.
        for (int kind : {IDC_KIND_MAM, IDC_KIND_EVL, IDC_KIND_WFC}) {
            m_table.clear();
            m_messages.clear();
            const size_t files = FilesInFolder();
            if (!Download(kind, 0, false))
                continue; // a kind this model does not offer
            EXPECT_EQ(FilesInFolder(), files) << "a table of nothing for kind " << kind;
            EXPECT_TRUE(PumpUntil([this] { return !m_messages.empty(); }, 20000)) << "kind " << kind;
            EXPECT_TRUE(!m_messages.empty() && m_messages.back().find("has no") != std::string::npos)
                << "kind " << kind << ": " << ::testing::PrintToString(m_messages) << " "
                << ::testing::PrintToString(m_sim->Since(0));
        }
        // The energy again, erased at its end this time; then again: nothing.
        m_table.clear();
        m_answer = IDOK;
        ASSERT_TRUE(Download(IDC_KIND_ENR, 0));
        EXPECT_TRUE(PumpUntil([this] { return m_sim->Count(korvane::test::NativePrefix(GetParam().serial) + "W96=1") > 0; },
            20000)) << "no erase sent";
        ASSERT_TRUE(PumpUntil([this] { return Idle() && !g_bMemoryDownloadActive; }, 30000));
        m_table.clear();
        m_messages.clear();
        const size_t files = FilesInFolder();
        ASSERT_TRUE(Download(IDC_KIND_ENR, 0, false));
        EXPECT_TRUE(PumpUntil([this] { return !m_messages.empty(); }, 20000));
        EXPECT_EQ(FilesInFolder(), files);
        EXPECT_TRUE(!m_messages.empty() && m_messages.back().find("has no") != std::string::npos)
            << ::testing::PrintToString(m_messages);
    } else if (!g_pInstrument->IsHvl2400()) {
        // The RAM records were taken: a second download finds no new ones
        // and says so.
        ASSERT_NE(m_frame->m_pRamDownloadDlg, nullptr);
        CRamDownloadDlg* ram = m_frame->m_pRamDownloadDlg;
        for (size_t a = 0; a < ticked.size(); ++a)
            EXPECT_EQ(ram->GetControlText(IDC_RAM_STATE_FIRST + static_cast<int>(a)) == LoadLangStringW(60157), ticked[a])
                << "area " << a << ": " << ram->GetControlText(IDC_RAM_STATE_FIRST + static_cast<int>(a));
        Click(ram, IDOK);
        ASSERT_TRUE(PumpUntil([ram] { return !g_bMemoryDownloadActive && ram->GetControlText(IDC_RAM_RESULT).Contains("no new records"); },
            60000)) << ram->GetControlText(IDC_RAM_RESULT);
        EXPECT_EQ(DatedRows(korvane::test::ReadFileBytes(m_table)), rows);

        // The harmonics area, where it is in use: spectra of the played
        // distortion on the quarter hours before the clock, the
        // fundamental at 100 %, the odd orders 3 to 7 above 0, the even 0.
        if (ticked.size() > 2 && ticked[2]) {
            ram->CancelOperation();
            ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pRamDownloadDlg == nullptr && Idle(); }, 20000));
            m_table.clear();
            ASSERT_TRUE(Download(0, 3));
            ASSERT_TRUE(PumpUntil([this] { return DatedRows(korvane::test::ReadFileBytes(m_table)).size() >= 20; }, 20000))
                << korvane::test::ReadFileBytes(m_table);
            const std::vector<std::string> spectra = DatedRows(korvane::test::ReadFileBytes(m_table));
            EXPECT_EQ(spectra.size(), 20u);
            std::printf("%s harmonics %s: %zu rows\n  first: %.120s...\n", GetParam().model,
                        std::filesystem::path(m_table).filename().c_str(), spectra.size(), spectra.front().c_str());
            for (const std::string& row : spectra) {
                const std::vector<std::string> cells = Cells(row);
                ASSERT_EQ(cells.size(), 2u + 6 * 26) << row;
                const long long at = StampSeconds(cells[0], cells[1]);
                EXPECT_LE(at, clockSeconds) << "after the instrument's clock: " << row;
                EXPECT_GE(at, earliest) << "more than a day before the clock: " << row;
                int measured = 0;
                for (size_t block = 0; block < 6; ++block) {
                    const size_t first = 2 + 26 * block;
                    if (!IsNumber(cells[first + 1]))
                        continue;
                    ++measured;
                    EXPECT_EQ(std::atof(cells[first + 1].c_str()), 100.0) << "fundamental: " << row;
                    for (int order : {3, 5, 7})
                        EXPECT_GT(std::atof(cells[first + static_cast<size_t>(order)].c_str()), 0.0) << row;
                    for (int order : {2, 4, 6, 8, 9, 25})
                        EXPECT_EQ(std::atof(cells[first + static_cast<size_t>(order)].c_str()), 0.0) << row;
                }
                EXPECT_GT(measured, 0) << "no channel with values: " << row;
            }
        }
    }
    boxes.Stop();
    if (m_frame->m_pRamDownloadDlg)
        m_frame->m_pRamDownloadDlg->CancelOperation();
    m_frame->GetLinkTimer().Stop();
    EXPECT_TRUE(PumpPosted());
}

// The demo's memory tables under a German locale, with no separator fixed
// in the settings: every number of every row takes the locale's decimal
// comma (the date its dots), whatever the table kind: the KDX 520 and
// KDX 526 daily energies, the RAM energies and harmonics, the HVL 2400's
// min/med/max archive.
class DemoTablesUnderGermanLocale : public DemoWithSim {
protected:
    void BeforeStart() override
    {
        DemoWithSim::BeforeStart();
        for (const char* key : {"sDate", "sTime", "sDecimal"})
            WritePrivateProfileString("intl", key, nullptr, GetProfilePath());
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"}) {
            const char* value = std::getenv(name);
            m_savedLocale.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            setenv(name, "de_DE.UTF-8", 1);
        }
    }
    void TearDown() override
    {
        DemoWithSim::TearDown();
        for (const auto& [name, value] : m_savedLocale) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // The rows of a table dated "dd.mm.yy".
    static std::vector<std::string> GermanRows(const std::string& table)
    {
        std::vector<std::string> rows;
        std::istringstream lines(table);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() > 9 && line[2] == '.' && line[5] == '.' && line[8] == '\t')
                rows.push_back(line);
        }
        return rows;
    }
    // Each row: its numbers written with a comma, none with a point.
    static void ExpectCommas(const std::string& what, const std::vector<std::string>& rows, size_t least)
    {
        EXPECT_GE(rows.size(), least) << what;
        for (const std::string& row : rows) {
            const std::vector<std::string> cells = Cells(row);
            int commas = 0;
            for (size_t c = 2; c < cells.size(); ++c) {
                EXPECT_EQ(cells[c].find('.'), std::string::npos) << what << " cell " << c << ": " << row;
                commas += cells[c].find(',') != std::string::npos ? 1 : 0;
            }
            EXPECT_GT(commas, 0) << what << ": no decimal comma in " << row;
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_savedLocale;
};

TEST_P(DemoTablesUnderGermanLocale, EveryTableTakesTheDecimalComma)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    ASSERT_EQ(m_frame->m_chDecimalSep, ',') << "the locale's decimal sign was not taken";
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] {
        return Idle() && !g_bIdentityReadChain && g_pInstrument && g_pInstrument->m_bConnected &&
               g_pInstrument->m_strModel == GetParam().model;
    }, 60000)) << "the program did not connect";
    ASSERT_TRUE(PumpUntil([this] { return MenuEnabled(ID_RAM_DATA); }, 20000)) << "Memory data... is disabled";
    const bool areas = g_pInstrument->IsKdx520Fam() || g_pInstrument->IsKdx526Fam();
    m_answer = IDCANCEL;
    wxTimer boxes;
    boxes.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { AnswerBoxes(); });
    boxes.Start(100);
    ASSERT_TRUE(Download(areas ? IDC_KIND_ENR : 0, g_pInstrument->IsHvl2400() ? 2 : 1));
    ASSERT_TRUE(PumpUntil([this] { return GermanRows(korvane::test::ReadFileBytes(m_table)).size() >= GetParam().rows; },
        20000)) << korvane::test::ReadFileBytes(m_table);
    ExpectCommas(m_table, GermanRows(korvane::test::ReadFileBytes(m_table)), GetParam().rows);
    // The KDX 9300's harmonics area too.
    if (g_pInstrument->IsKdx9300()) {
        ASSERT_TRUE(PumpUntil([] { return !g_bMemoryDownloadActive; }, 30000));
        if (m_frame->m_pRamDownloadDlg) {
            m_frame->m_pRamDownloadDlg->CancelOperation();
            ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pRamDownloadDlg == nullptr && Idle(); }, 20000));
        }
        m_table.clear();
        ASSERT_TRUE(Download(0, 3));
        ASSERT_TRUE(PumpUntil([this] { return GermanRows(korvane::test::ReadFileBytes(m_table)).size() >= 20; }, 20000))
            << korvane::test::ReadFileBytes(m_table);
        ExpectCommas(m_table, GermanRows(korvane::test::ReadFileBytes(m_table)), 20);
    }
    boxes.Stop();
    if (m_frame->m_pRamDownloadDlg)
        m_frame->m_pRamDownloadDlg->CancelOperation();
    m_frame->GetLinkTimer().Stop();
    EXPECT_TRUE(PumpPosted());
}

INSTANTIATE_TEST_SUITE_P(DemoModels, DemoTablesUnderGermanLocale, ::testing::ValuesIn(kDemoModels),
    korvane::test::DemoModelTestName);

INSTANTIATE_TEST_SUITE_P(DemoModels, DemoWithSim, ::testing::ValuesIn(kDemoModels),
    korvane::test::DemoModelTestName);
