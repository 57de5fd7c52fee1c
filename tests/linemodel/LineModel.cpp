#include "LineModel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <ostream>
#include <sstream>

#include "instrument/DownloadClass.h"
#include "instrument/SharedText.h"
#include "link/CaptureLog.h"
#include "link/LinkGlobals.h"
#include "link/LinkTimer.h"
#include "link/PanelRules.h"
#include "memory/RamDownloadStart.h"
#include "memory/files/FlashMemoryModel.h"
#include "instrument/Release.h"
#include "setup/timebands/Schedule.h"
#include "setup/timebands/TimeBands.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "setup/ProgrInstrModel.h"
#include "sim/SimClock.h"
#include "sim/SimFamilies.h"
#include "sim/SimInstrument.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/ReportedValues.h"
#include "support/AssembledFrameState.h"
#include "support/TestEnv.h"
#include "setup/EnglishStrings.h"

namespace korvane::linemodel {

namespace {

// ---- the families and chains ----

const std::vector<Family> kFamilies = {
    {"kdx8400", "TXA000123", "2.15", ""},
    {"kdx520", "P00I00001", "1.00", ""},
    {"kdx526", "R00I00001", "1.90", ""},
    {"kdx520_210", "P00I00002", "2.10", ""},
    {"kdx526_210", "R00I00002", "2.10", ""},
    {"kdx526_map", "RXXI00003", "2.10", "", "map"},
    {"kdx520_demo", "PXXI12345", "1.00", "", "demo"},
    {"kdx526_demo", "RXXI12345", "2.00", "", "demo"},
    {"hvl7100", "D00A00001", "3.00", ""},
    {"hvl7100_demo", "DXXA12345", "2.00", "", "demo"},
    {"kdx9300", "W00H00001", "1.00", ""},
    {"kdx9300_200", "W00H00002", "2.00", ""},
    {"kdx9300_demo", "WXAH00123", "2.00", "", "demo"},
    // The file "9A" of this serial is read with a request whose check byte is 0x00.
    {"kdx9300_files", "W00H00001", "2.00", "", "files"},
    {"kdx7110", "Z00A00001", "1.00", ""},
    {"kdx7110_files", "Z00A00001", "1.00", "", "files"},
    {"kdx9200_old", "W00A00001", "3.00", ""},
    {"kdx9200_240", "WXAA00124", "2.40", ""},
    // Time bands by the release's option letter F (position 9).
    {"kdx9300_tb", "W00H00003", "2.00     F  1", ""},
    {"kdx7110_tb", "Z00A00003", "1.00     F  1", ""},
    {"kdx8400_tb", "TXA000124", "2.15     F  1", ""},
    {"kdx7300_rtu_tb", "Z00H00003", "1.00     F  1", "rtu"},
    {"kdx500", "P00A00001", "2.00", ""},
    {"kdx530_300", "N00A00001", "3.00", ""},
    {"kdx58x", "J00A00001", "1.00", ""},
    {"hvl500", "F00A00001", "1.14B", ""},
    {"hvl2400", "KXXA12345", "1.11", ""},
    {"kdx40", "R00A00001", "1.00", ""},
    {"kdx50", "Q00A00001", "1.00", ""},
    {"kdx7300", "Z00H00001", "2.00", ""},
    {"kdx7140s", "Z00J00001", "2.00", ""},
    {"kdx9201", "WXAA00123", "5.30", ""},
    {"kdx9200_400", "WXAA00123", "4.00", ""},
    {"kdx7140", "ZXAI00123", "2.00", ""},
    {"kdx7160", "NXXI12345", "1.00", ""},
    {"kdx481", "QXXI12345", "1.10", ""},
    {"rzv6040", "QXXJ12345", "1.10", ""},
    {"rzv514", "EXXA12345", "2.00", ""},
    {"kdx526_rtu", "R00I00001", "2.10", "rtu"},
    {"kdx520_ascii", "P00I00001", "1.00", "ascii"},
    {"kdx7300_rtu", "Z00H00001", "1.00", "rtu"},
    {"letter_rtu", "I00Z12345", "1.00", "rtu"},
    {"letter_ascii", "I00Z12345", "1.00", "ascii"},
    {"kdx505_rtu", "IAAW00001", "1.10", "rtu"},
};

// Variants: a shape the Parts allow for one read, beside the family's own.
const std::vector<Variant> kVariants = {
    // Register 7F of another length than four characters (the decoder
    // writes nothing for it; the connection still completes).
    {{"kdx40_field7f", "R00A00001", "1.00", "", "field7f"}, "kdx40", {Chain::Poll, Chain::SendAll}},
    // Schedule day records filled with blanks, not "#" (a record is read up
    // to its first entry number outside 1-15; the end mark begins "0000").
    {{"kdx7140_blankfill", "ZXAI00123", "2.00", "", "blank-fill"}, "kdx7140", {Chain::TimeBands, Chain::TimeBandsSend}},
    // Past its last sample record, the several-record read answers a block
    // that counts none: the handler turns to the single-record read, which
    // answers the end code.
    {{"kdx9300_emptyblock", "W00H00001", "1.00", "", "empty-block"}, "kdx9300", {Chain::RamSamples}},
};

bool Keeps(const Family& family, const char* what) { return std::string(family.keeps).find(what) != std::string::npos; }

// The instrument a family plays: its memory in use, with records in every
// area and kind it has, as the demo has them for the "demo" families.
korvane::sim::InstrumentConfig ConfigOf(const Family& family)
{
    using namespace korvane::sim;
    InstrumentConfig config;
    config.serial = family.serial;
    config.release = family.release;
    if (Keeps(family, "field7f"))
        config.outputsRegisterWidth = 8;
    if (Keeps(family, "blank-fill"))
        config.scheduleFill = ' ';
    if (Keeps(family, "empty-block"))
        config.emptySampleBlockAtEnd = true;
    if (Keeps(family, "demo"))
        return config;
    config.ramAreas = "1,1,1,1";
    config.calendar = !Keeps(family, "map");
    config.scheduleInUse = true;
    config.memory.allAreas = true;
    if (Keeps(family, "files")) {
        // Min/max, harmonics, periodic, voltage drops, min/avg/max and events,
        // dated before the instrument's clock.
        config.memory.directory = "9A,240602090000,00,0,1,0;02,240602090000,02,0,0,0;03,240602090000,03,0,0,0;"
                                  "04,240601000000,04,0,0,0;05,240602090000,05,0,0,0;06,240601000000,06,0,0,0;";
    }
    // The min/max archive of the RAM models: streamed where the release
    // carries the letter X (the KDX 9200 group), described by its flags
    // alone on those whose full scales are their own; fixed-width on the
    // others that keep one.
    const std::string serial = family.serial;
    const double release = std::atof(family.release);
    const ReadingFamily reading = ReadingFamilyOf(serial, family.release);
    if (reading == ReadingFamily::Kdx9200Group) {
        config.archive.format = ArchiveFormat::Streamed;
        config.archive.records = 20;
        const bool kdx9201From519 = serial[0] == 'W' && serial[3] != 'H' && release >= 5.19;
        config.archive.flagsOnly = kdx9201From519 || serial[0] == 'Z' || serial[3] == 'H';
    } else if (reading == ReadingFamily::Kdx9200Old || serial[0] == 'T') {
        config.archive.format = ArchiveFormat::Fixed;
        config.archive.records = 20;
    }
    return config;
}

struct ChainEntry {
    Chain chain;
    const char* name;
};
constexpr ChainEntry kChains[] = {
    {Chain::Connect, "connect"}, {Chain::Poll, "poll"}, {Chain::Write, "write"}, {Chain::SendAll, "send-all"},
    {Chain::Clock, "clock"}, {Chain::RamEnergy, "ram-energy"}, {Chain::RamHarmonics, "ram-harmonics"},
    {Chain::RamArchive, "ram-archive"}, {Chain::RamSamples, "ram-samples"}, {Chain::AreaEnergy, "area-energy"},
    {Chain::AreaMinAvgMax, "area-minavgmax"}, {Chain::AreaEvents, "area-events"}, {Chain::AreaWave, "area-wave"},
    {Chain::Files, "files"}, {Chain::TimeBands, "time-bands"}, {Chain::TimeBandsSend, "time-bands-send"},
    {Chain::DownloadAgain, "download-again"},
};

// The memory the user downloads again: one the instrument keeps after a
// download (the archive, the areas) before one a download empties (the RAM
// energy, harmonics and samples, acknowledged record by record). The
// recording files are left out: their list's marks are the user's own.
constexpr Chain kAgainOrder[] = {Chain::RamArchive, Chain::AreaEnergy, Chain::AreaMinAvgMax, Chain::RamEnergy,
    Chain::RamHarmonics, Chain::RamSamples};

bool MayDownloadAgain(const std::vector<Chain>& offered)
{
    for (Chain c : kAgainOrder)
        if (std::find(offered.begin(), offered.end(), c) != offered.end())
            return true;
    return false;
}

constexpr int kTickMs = 10;
// 2026-01-05 08:00:00 UTC: the PC clock of every run.
constexpr long long kClockBase = 1767600000;

// ---- the virtual clock ----

ModelLine* g_line = nullptr;
long long NowMs() { return g_line ? g_line->NowMs() : 0; }
void Sleep(int ms)
{
    if (g_line && ms > 0)
        g_line->Advance(ms);
}
CTime Now() { return CTime(static_cast<time_t>(kClockBase + NowMs() / 1000)); }
std::chrono::steady_clock::time_point SteadyNow()
{
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(NowMs() + 1000000));
}

// ---- the headless frame ----

class ModelFrame : public AssembledFrameState {
public:
    explicit ModelFrame(std::string folder) : m_folder(std::move(folder)) { FillCommandTable(); }
    void ShowLinkError(const CString& text) override { told.push_back("error: " + text.str()); }
    void ShowPortOpenFailure(const CString& text) override { told.push_back("port: " + text.str()); }
    void CloseConnectWaitDlg() override { m_pConnectWaitDlg = nullptr; }
    void CloseAlarmWnd() override { m_pAlarmWnd = nullptr; }
    void CloseProgressDlg() override { m_pProgressDlg = nullptr; }
    void ShowLinkLostNotice() override { ++linkLost; }
    void ShowRefusedStepMessage(const CString& text) override { told.push_back("refused: " + text.str()); }
    void ScheduleSendFailed(int line, const CString& answer) override
    {
        // As the schedule window words it.
        told.push_back("The instrument refused schedule line " + std::to_string(line + 1) + " with \"" + answer.str() +
                       "\". The send has stopped.");
    }
    BOOL AskConversionOutputPath(const CString&, const CString& defaultName, const CString& extension,
        const CString&, BOOL, CString* path) override
    {
        CString name = defaultName;
        if (!extension.IsEmpty() && name.Right(extension.GetLength()) != extension)
            name += extension;
        *path = CString(m_folder) + tables.c_str() + "/" + name;
        return TRUE;
    }
    BOOL AskDownloadQuestion(int, const CString& text, const CString&, BOOL) override
    {
        // The erase question is answered No: the model compares tables.
        Asked(text.str());
        return FALSE;
    }
    void Asked(const std::string& text)
    {
        questions.push_back(text);
        if (text.find("rase") != std::string::npos)
            eraseOfferedAfter.insert(tables == "/tables" ? "" : tables.substr(std::string("/tables/").size()) + "/");
    }
    void ShowDownloadMessage(int, const CString& text, const CString&) override
    {
        told.push_back("download: " + text.str());
    }
    void CloseDownloadProgressDlg() override { m_pDownloadProgressDlg = nullptr; }
    void OpenRamDataTypeDialog() override { ++dataTypeAsked; }
    void OpenTimeBandsDialog() override { ++timeBandsShown; }
    void OpenScheduleDialog() override
    {
        ++scheduleShown;
        // The schedule window is open: the engine reports a refused line to it.
        m_pScheduleDlg = reinterpret_cast<CScheduleDlg*>(&m_fileList);
    }
    // The memory-file list, as its dialog keeps it (the engine only asks
    // whether it is open).
    void ShowFlashDirectory(const CString& directory) override
    {
        if (!m_pFlashMemoryDlg) {
            m_fileList.m_strDirectory = directory;
            m_fileList.LoadDirectory();
            m_fileList.InitControls();
            m_pFlashMemoryDlg = reinterpret_cast<CFlashMemoryDlg*>(&m_fileList);
        } else {
            m_fileList.m_strDirectory = directory;
            m_fileList.LoadDirectory();
        }
        ++directoryShown;
        m_bFileListRereadRequest = FALSE;
        if (m_bMemoryListRequest) {
            m_bMemoryListRequest = FALSE;
            m_fileList.OnOpenFile();
        }
        if (m_bFlashRefresh) {
            m_bFlashRefresh = FALSE;
            m_fileList.ReadFileSetups();
        }
    }
    std::vector<FlashFileRecord>* GetFlashFileRecords() override
    {
        return m_pFlashMemoryDlg ? &m_fileList.m_arrFiles : nullptr;
    }
    void EraseSelectedFlashFiles() override
    {
        if (m_pFlashMemoryDlg)
            m_fileList.EraseSelectedFile();
    }
    // The list's questions are the user's too.
    class FileList : public CFlashMemoryModel {
    public:
        explicit FileList(ModelFrame& frame) : m_frame(frame) {}
        BOOL AskQuestion(const CString& text) override
        {
            m_frame.Asked(text.str());
            return FALSE;
        }
        void ShowLimitMessage(const CString& text) override { m_frame.told.push_back("files: " + text.str()); }

    private:
        ModelFrame& m_frame;
    };
    FileList& Files() { return m_fileList; }

    std::string tables = "/tables"; // where the tables go, in the plan's folder
    std::set<std::string> eraseOfferedAfter;
    int dataTypeAsked = 0;
    int timeBandsShown = 0;
    int scheduleShown = 0;
    int directoryShown = 0;

    std::vector<std::string> told;
    std::vector<std::string> questions;
    int linkLost = 0;

private:
    std::string m_folder;
    FileList m_fileList {*this};
};

// The headless programming form: what the settings hold, nothing typed.
class QuietForm : public CProgrInstrModel {
public:
    QuietForm()
    {
        // The inputs, which the window reads when it opens (the model does
        // not): left at zero they would write zero ranges and ratios.
        if (!IsInputModeModel())
            return;
        const auto number = [](const char* key) { return std::max(0, GetInstrumentInt("PROGR INSTR", key, 0)); };
        m_nCurrInMode = GetInstrumentInt("PROGR INSTR", "CurrInMode", 0);
        m_nVoltInMode = GetInstrumentInt("PROGR INSTR", "VoltInMode", 0);
        if (m_nCurrInMode == 1) {
            m_strRange = ReadOwnProgrText("Range_Volt", "0001");
            m_nOutput = number("OutputV");
        } else if (m_nCurrInMode == 2) {
            m_strRange = ReadOwnProgrText("Range_Amp", "0001");
            m_nOutput = number("OutputA");
        } else if (m_nCurrInMode == 3) {
            m_nOutput = number("RangeA_Flex");
        }
        if (m_nVoltInMode != 0) {
            m_strPrimaryInt = ReadOwnProgrText("Primary Int", "001");
            m_strPrimaryFrac = ReadOwnProgrText("Primary Frac", "00");
            m_strSecondary = ReadOwnProgrText("Secondary", "001");
            m_nMultPrim = number("MultPrim");
        }
    }
    BOOL AskUser(UINT, int) override { return TRUE; }
};

// ---- one run ----

bool Idle(const ModelFrame& frame)
{
    return !g_bQueuedJob && !frame.m_bPendingActive && !g_bIdentityReadChain && !g_bMemoryDownloadActive &&
           g_pInstrument && g_pInstrument->m_bConnected;
}

class Run {
public:
    Run(const Family& family, const FaultPlan& plan)
        : m_family(family), m_lateTickEvery(plan.lateTickEvery), m_lateTickMs(plan.lateTickMs),
          m_timerRandom(plan.seed * 104729u + 11u)
    {
        // One folder for every plan: its path is part of what is stored.
        m_folder = korvane::test::TestRoot() + "/line-model-plan";
        std::filesystem::remove_all(m_folder);
        ::mkdir(m_folder.c_str(), 0700);
        ::mkdir((m_folder + "/tables").c_str(), 0700);
        ::mkdir((m_folder + "/prog").c_str(), 0700);
        setenv("KORVANE_PROGRAM_DIR", (m_folder + "/prog").c_str(), 1);
        korvane::test::WriteFileBytes(korvane::test::ProfilePath(), "");
        // Some pack texts are data (the memory kinds' names, for one).
        static const std::map<UINT, CString> s_strings = ReadEnglishStrings();
        SetLangStringTable(s_strings);
        for (int n = 1; n <= 8; ++n)
            WriteProfileString("COM PORTS", FormatC("COM%d", n), "/nonexistent/korvane-line-model");
        WriteProfileInt("COM", "SERIAL", 1);
        WriteProfileInt("COM", "Baud", 5);
        WriteProfileInt("COM", "Parity", 0);
        WriteProfileString("General", "DlPath", (m_folder + "/tables").c_str());
        const bool modbus = *family.modbus != 0;
        WriteProfileInt("NET SETUP", "Modbus", modbus ? 1 : 0);
        if (modbus) {
            const bool ascii = std::string(family.modbus) == "ascii";
            WriteProfileInt("NET SETUP", "AsciiModbus", ascii ? 1 : 0);
            WriteProfileInt("NET SETUP", "RTUModbus", ascii ? 0 : 1);
        }
        m_line = std::make_unique<ModelLine>(ConfigOf(family), family.modbus, plan);
        m_line->KeepTrace(std::getenv("LINE_MODEL_VERBOSE") != nullptr);
        g_line = m_line.get();
        m_savedSleep = g_pfnLinkSleep;
        m_savedNow = g_pfnLinkNow;
        m_savedSteady = g_pfnLinkSteadyNow;
        m_savedSimNow = korvane::sim::g_pfnSimSteadyNow;
        g_pfnLinkSleep = Sleep;
        g_pfnLinkNow = Now;
        g_pfnLinkSteadyNow = SteadyNow;
        korvane::sim::g_pfnSimSteadyNow = SteadyNow;
        g_pLinkLine = m_line.get();
        m_frame = std::make_unique<ModelFrame>(m_folder);
        m_frame->m_bSerialLink = TRUE;
        m_frame->m_nComPort = 0;
        m_frame->m_nBaudIndex = 5;
        m_frame->m_nParity = 0;
        m_frame->m_strDownloadPath = m_folder + "/tables";
        if (std::getenv("LINE_MODEL_VERBOSE"))
            g_bCaptureOn = g_bCaptureAll = TRUE;
    }
    ~Run()
    {
        m_frame.reset();
        g_pLinkLine = nullptr;
        g_pfnLinkSleep = m_savedSleep;
        g_pfnLinkNow = m_savedNow;
        g_pfnLinkSteadyNow = m_savedSteady;
        korvane::sim::g_pfnSimSteadyNow = m_savedSimNow;
        g_line = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    void Tick()
    {
        LinkTimerProc();
        // A loaded machine's timer: the next tick comes late, and every byte
        // that arrived meanwhile is read at once.
        int late = 0;
        if (m_lateTickEvery > 0 && std::uniform_int_distribution<int>(1, m_lateTickEvery)(m_timerRandom) == 1)
            late = std::uniform_int_distribution<int>(1, m_lateTickMs)(m_timerRandom);
        m_line->Advance(kTickMs + late);
    }
    template <class Done>
    bool TickUntil(Done done, long long budgetMs)
    {
        const long long end = m_line->NowMs() + budgetMs;
        while (m_line->NowMs() < end) {
            if (done())
                return true;
            Tick();
        }
        return done();
    }
    // Until nothing is in flight: the last answer taken, no request out.
    bool Settle()
    {
        return TickUntil([this] { return Idle(*m_frame) && g_nLinkState == LINK_PREPARE; }, 600000);
    }

    bool Connect()
    {
        m_frame->SelectInstrument(m_family.serial, nullptr);
        return Settle();
    }
    bool Poll()
    {
        const size_t from = m_line->Requests().size();
        const bool polled = TickUntil([&] { return m_line->Requests().size() >= from + 40; }, 600000);
        return polled && Settle();
    }
    // A user starts a download while the window polls: the live readings'
    // late copies may still be on the line when its first records come.
    bool PollBriefly()
    {
        const size_t from = m_line->Requests().size();
        return TickUntil([&] { return m_line->Requests().size() >= from + 3; }, 600000) && Settle();
    }
    bool Job(bool one)
    {
        QuietForm form;
        if (!form.PrepareSendAll()) {
            m_frame->AbortQueue();
            return Settle();
        }
        if (one) {
            // The first write of the whole setup, alone.
            int first = 0;
            for (int entry : g_anCommandQueue)
                if (entry > 0) {
                    first = entry;
                    break;
                }
            const CString text = m_frame->m_astrCommandText[first];
            m_frame->PrepareCommandQueue();
            if (first == 0 || !m_frame->SetQueuedCommands({first})) {
                m_frame->AbortQueue();
                return Settle();
            }
            m_frame->m_astrCommandText[first] = text;
        }
        m_frame->StartQueuedJob();
        return Settle();
    }
    bool Clock()
    {
        QuietForm form;
        g_bSendClockNow = TRUE;
        m_frame->PrepareCommandQueue();
        form.BuildClockCommands();
        if (!g_pInstrument->HasMemory() || !m_frame->SetQueuedCommands({39})) {
            g_bQueuedJob = FALSE;
            g_bSendClockNow = FALSE;
            return Settle();
        }
        m_frame->StartQueuedJob();
        return Settle();
    }
    bool RamDownload(int type)
    {
        CInstrument* p = g_pInstrument;
        // The dialog's OK with the area's own file name, the file the
        // families' users choose being that name in the download folder.
        const CString name = RamAreaFileName(*p, type);
        const CString chosen = IsRamFamilyModel(p) ? m_frame->m_strDownloadPath + "/" + name : CString();
        const RamDownloadStart start = StartRamDownload(*m_frame, *p, type, name, chosen, nullptr);
        if (start.result != RAM_START_STARTED) {
            m_frame->told.push_back("ram: not started (" + std::to_string(start.result) + ")");
            return Settle();
        }
        m_reached = true;
        const bool ended = TickUntil([] { return !g_bMemoryDownloadActive; }, 3600000);
        const RamDownloadFinish finish = FinishRamDownload(start);
        if (!finish.boxText.IsEmpty())
            m_frame->told.push_back("ram: " + finish.boxText.str());
        return ended && Settle();
    }
    // The command panel's "Memory data..." on a KDX 520/526: the area sizes,
    // then the data-type dialog's choice of one kind.
    bool AreaDownload(const char* kind)
    {
        const int asked = m_frame->dataTypeAsked;
        if (!RequestMemoryData(*m_frame, *g_pInstrument, nullptr))
            return false;
        if (!TickUntil([this, asked] { return m_frame->dataTypeAsked > asked; }, 600000)) {
            m_frame->told.push_back("the memory areas were never offered");
            return Settle();
        }
        m_frame->StartMemoryDownload(",01", "\x01", CString(",") + kind);
        m_reached = true;
        const bool ended = TickUntil([] { return !g_bMemoryDownloadActive; }, 3600000);
        return ended && Settle();
    }
    // "Memory data..." with memory letter D: the file list, every file's
    // setup read, then every file marked and downloaded.
    bool FileDownload()
    {
        if (!RequestMemoryData(*m_frame, *g_pInstrument, nullptr))
            return false;
        if (!TickUntil([this] { return m_frame->directoryShown > 0; }, 600000)) {
            m_frame->told.push_back("the file list was never shown");
            return Settle();
        }
        if (!Settle())
            return false;
        ModelFrame::FileList& files = m_frame->Files();
        files.ReadFileSetups();
        if (!TickUntil([this] { return !m_frame->m_bReadingFileSetups && Idle(*m_frame); }, 600000) || !Settle())
            return false;
        for (size_t i = 0; i < files.m_lines.size(); ++i) {
            files.m_nSelection = static_cast<int>(i);
            files.ToggleCurrentCheck();
        }
        files.OnDownload();
        m_reached = g_bMemoryDownloadActive != FALSE;
        const bool ended = TickUntil([] { return !g_bMemoryDownloadActive; }, 3600000);
        return ended && Settle();
    }
    // The command panel's time-band button.
    bool ReadTimeBands()
    {
        RequestTimeBands(*m_frame, *g_pInstrument, nullptr);
        const bool shown = TickUntil([this] { return m_frame->timeBandsShown + m_frame->scheduleShown > 0; }, 600000);
        m_reached = shown;
        return Settle();
    }
    // Then the editor's send, nothing changed: the schedule's lines, or the
    // periods, month map and holidays.
    bool SendTimeBands()
    {
        if (!ReadTimeBands() || !m_reached)
            return false;
        if (m_frame->scheduleShown > 0) {
            // The schedule window's send.
            const std::vector<CString> received = m_frame->m_astrScheduleA;
            g_aScheduleDays.LoadReceivedLines(&received);
            BOOL option = FALSE;
            if (!received.empty()) {
                const CString field = ExtractListItem("," + received[0], 2, ',');
                option = field != "0";
            }
            std::vector<CString> lines;
            CString error;
            if (!g_aScheduleDays.BuildSendCommands(&lines, option, &error) || lines.empty()) {
                m_frame->told.push_back("schedule: nothing sent " + error.str());
                return Settle();
            }
            m_frame->m_astrScheduleB = lines;
            m_frame->m_nScheduleFlag = 1;
            const bool sent = TickUntil([this] { return m_frame->m_nScheduleFlag == 0; }, 3600000);
            return sent && Settle();
        }
        // The time-band editor's send.
        m_frame->PrepareCommandQueue();
        std::vector<TimeBandStep> steps;
        CString error;
        if (!BuildTimeBandSend(*g_pInstrument, m_frame->m_astrCommandText, &steps, &error)) {
            g_bQueuedJob = FALSE;
            m_frame->FillCommandTable();
            m_frame->told.push_back("time bands: " + error.str());
            return Settle();
        }
        std::vector<int> commands;
        for (const TimeBandStep& step : steps)
            commands.push_back(step.nCommand);
        if (!m_frame->SetQueuedCommands(commands))
            return Settle();
        for (size_t i = 0; i < steps.size(); ++i) {
            m_frame->m_astrCommandText[steps[i].nCommand] = steps[i].strText;
            m_frame->m_astrQueueCaption[i] = steps[i].strCaption;
        }
        m_frame->StartQueuedJob();
        return Settle();
    }

    // The same memory downloaded a second time, after the readings ran a
    // while, into another folder: the second table holds what the
    // instrument gives then, nothing of what the first download took.
    bool DownloadAgain()
    {
        const Chain again = m_again;
        if (again == Chain::Connect) {
            m_frame->told.push_back("no memory to download again");
            return Settle();
        }
        if (!Download(again))
            return false;
        m_frame->tables = "/tables/again";
        m_frame->m_strDownloadPath = m_folder + m_frame->tables;
        WriteProfileString("General", "DlPath", m_frame->m_strDownloadPath);
        std::filesystem::create_directories(m_frame->m_strDownloadPath.str());
        return Poll() && Download(again);
    }
    bool Download(Chain chain)
    {
        switch (chain) {
        case Chain::RamEnergy: return PollBriefly() && RamDownload(1);
        case Chain::RamArchive: return PollBriefly() && RamDownload(2);
        case Chain::RamHarmonics: return PollBriefly() && RamDownload(3);
        case Chain::RamSamples: return PollBriefly() && RamDownload(4);
        case Chain::AreaEnergy: return PollBriefly() && AreaDownload("Enr");
        case Chain::AreaMinAvgMax: return PollBriefly() && AreaDownload("Mam");
        case Chain::AreaEvents: return PollBriefly() && AreaDownload("Evl");
        case Chain::AreaWave: return PollBriefly() && AreaDownload("Wfc");
        case Chain::Files: return PollBriefly() && FileDownload();
        default: return false;
        }
    }

    bool Do(Chain chain)
    {
        if (!Connect())
            return false;
        switch (chain) {
        case Chain::Connect: return true;
        case Chain::Poll: return Poll();
        case Chain::Write: return Job(true);
        case Chain::SendAll: return Job(false);
        case Chain::Clock: return Clock();
        case Chain::RamEnergy:
        case Chain::RamArchive:
        case Chain::RamHarmonics:
        case Chain::RamSamples:
        case Chain::AreaEnergy:
        case Chain::AreaMinAvgMax:
        case Chain::AreaEvents:
        case Chain::AreaWave:
        case Chain::Files: return Download(chain);
        case Chain::TimeBands: return PollBriefly() && ReadTimeBands();
        case Chain::TimeBandsSend: return PollBriefly() && SendTimeBands();
        case Chain::DownloadAgain: return DownloadAgain();
        }
        return false;
    }

    // The chains the program offers this instrument once it is connected.
    std::vector<Chain> Offered() const
    {
        CInstrument& inst = *g_pInstrument;
        std::vector<Chain> chains = {Chain::Connect, Chain::Poll, Chain::Write, Chain::SendAll, Chain::Clock};
        if (IsMemoryDataCommandEnabled(inst)) {
            if (inst.HasMemoryLetterD()) {
                chains.push_back(Chain::Files);
            } else if (inst.IsKdx520Fam() || inst.IsKdx526Fam()) {
                // The data-type dialog: min/avg/max and energy; events from
                // release 2.00, wave samples on the KDX 526 family from 2.00;
                // each only when the link can send its requests.
                const BOOL release200 = IsReleaseAtLeast(2.00f, inst.m_strRelease);
                const struct {
                    Chain chain;
                    int type;
                    bool offered;
                } kinds[] = {{Chain::AreaMinAvgMax, 7, true}, {Chain::AreaEnergy, 1, true},
                             {Chain::AreaEvents, 8, release200 != FALSE},
                             {Chain::AreaWave, 11, release200 && inst.IsKdx526Fam()}};
                for (const auto& k : kinds)
                    if (k.offered && IsAreaKindOfferedOnLink(k.type))
                        chains.push_back(k.chain);
            } else {
                // The RAM download dialog's four areas.
                if (inst.HasRamNotSerialIZHvq7100OrHvl2400())
                    chains.push_back(Chain::RamEnergy);
                if (inst.HasHarmonicAnalysis())
                    chains.push_back(Chain::RamHarmonics);
                if (inst.HasRamNotKdx500FamRzv7100Hvl7100())
                    chains.push_back(Chain::RamArchive);
                if (inst.HasRamOnKdx9200Or7110Fam())
                    chains.push_back(Chain::RamSamples);
            }
        }
        if (MayDownloadAgain(chains))
            chains.push_back(Chain::DownloadAgain);
        // The command panel's time-band button; a model whose bands come
        // from nowhere but the settings opens the editor without a read.
        if (inst.HasTimeBands() && inst.m_nWiringMode != 9 && IsTimeBandCommandOfferedOnLink(inst)) {
            if (inst.IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel() || (m_frame->m_bModbus && inst.IsKdx7300OrKdx7140S()))
                chains.push_back(Chain::TimeBands);
            chains.push_back(Chain::TimeBandsSend);
        }
        return chains;
    }

    Outcome Take(bool ended)
    {
        Outcome out;
        out.ended = ended;
        out.reached = m_reached;
        out.settings = Settings();
        out.tables = Tables();
        out.told = m_frame->told;
        out.questions = m_frame->questions;
        out.eraseOfferedAfter = m_frame->eraseOfferedAfter;
        out.linkLost = m_frame->linkLost;
        out.virtualMs = m_line->NowMs();
        out.requests = m_line->Requests();
        out.trace = m_line->Trace();
        if (g_bCaptureOn) {
            // The program's own account of the line, after the line's.
            out.trace.push_back("capture log:");
            std::istringstream capture(korvane::test::ReadFileBytes(GetCaptureFilePath().str()));
            for (std::string line; std::getline(capture, line);)
                out.trace.push_back(Printable(line));
            g_bCaptureOn = g_bCaptureAll = FALSE;
        }
        out.facts = m_line->Facts();
        for (const std::string& r : out.requests)
            if (IsWriteRequest(r))
                out.writes.push_back(WriteKey(r));
        return out;
    }

private:
    static std::map<std::string, std::string> Settings()
    {
        std::map<std::string, std::string> settings;
        std::ifstream in(korvane::test::ProfilePath());
        std::string line, section;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() > 1 && line[0] == '[') {
                section = line.substr(1, line.find(']') - 1);
                continue;
            }
            const size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            settings["[" + section + "] " + line.substr(0, eq)] = line.substr(eq + 1);
        }
        return settings;
    }
    std::map<std::string, std::string> Tables() const
    {
        // The download folder's tables, and those of a second download in
        // its folder "again".
        std::map<std::string, std::string> tables;
        const std::filesystem::path dir = m_folder + "/tables";
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_regular_file())
                tables[it->path().lexically_relative(dir).string()] = korvane::test::ReadFileBytes(it->path().string());
        return tables;
    }

public:
    Chain m_again = Chain::Connect; // what DownloadAgain downloads (AgainOf)

private:
    const Family& m_family;
    int m_lateTickEvery = 0;
    int m_lateTickMs = 0;
    std::mt19937 m_timerRandom;
    bool m_reached = false;
    std::string m_folder;
    std::unique_ptr<ModelLine> m_line;
    std::unique_ptr<ModelFrame> m_frame;
    void (*m_savedSleep)(int) = nullptr;
    CTime (*m_savedNow)() = nullptr;
    std::chrono::steady_clock::time_point (*m_savedSteady)() = nullptr;
    std::chrono::steady_clock::time_point (*m_savedSimNow)() = nullptr;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Keys whose values follow the run's own time, not the instrument.
bool Volatile(const std::string& key)
{
    // The instrument's clock as last read runs on with the line's time.
    static const char* const kClock[] = {"[PROGR INSTR] Seconds", "[PROGR INSTR] Minutes", "[PROGR INSTR] Hour",
        "[PROGR INSTR] Day", "[PROGR INSTR] Month", "[PROGR INSTR] Year", "[PROGR INSTR] Week Day"};
    for (const char* k : kClock)
        if (key == k)
            return true;
    return key.find("[GENERAL] LastInstr") == 0;
}

// Why the program says it stopped, from its words.
enum class Reason { NoAnswer, Damaged, Refused, Incomplete, Other };

Reason ReasonOf(const std::string& text)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("refused") != std::string::npos)
        return Reason::Refused;
    // A read made of several requests, one of which got no usable answer.
    if (lower.find("incomplete") != std::string::npos)
        return Reason::Incomplete;
    if (lower.find("damaged") != std::string::npos)
        return Reason::Damaged;
    if (lower.find("no answer") != std::string::npos || lower.find("not answer") != std::string::npos ||
        lower.find("link is lost") != std::string::npos || lower.find("block lost") != std::string::npos)
        return Reason::NoAnswer;
    return Reason::Other;
}

const char* ReasonName(Reason reason)
{
    switch (reason) {
    case Reason::NoAnswer: return "says an answer was missing, while none was";
    case Reason::Damaged: return "says an answer was damaged, while none was";
    case Reason::Refused: return "says a request was refused, while none was";
    case Reason::Incomplete: return "says a read came incomplete, while every answer came whole";
    default: return "no fault on the line explains";
    }
}

bool ReasonFits(Reason reason, const LineFacts& facts)
{
    switch (reason) {
    case Reason::NoAnswer: return facts.withheld > 0;
    case Reason::Damaged: return facts.damaged > 0;
    case Reason::Refused: return facts.refused > 0;
    case Reason::Incomplete: return facts.refused + facts.damaged + facts.withheld > 0;
    default: return false;
    }
}

std::string FactsText(const LineFacts& facts)
{
    return "damaged " + std::to_string(facts.damaged) + ", withheld " + std::to_string(facts.withheld) +
           ", refused " + std::to_string(facts.refused);
}

// The distinct items in the order they first came.
std::vector<std::string> FirstSeen(const std::vector<std::string>& items)
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const std::string& i : items)
        if (seen.insert(i).second)
            out.push_back(i);
    return out;
}

} // namespace

const std::vector<Family>& Families() { return kFamilies; }

const Family* FamilyByName(const std::string& name)
{
    for (const Family& f : kFamilies)
        if (name == f.name)
            return &f;
    for (const Variant& v : kVariants)
        if (name == v.family.name)
            return &v.family;
    return nullptr;
}

const std::vector<Variant>& Variants() { return kVariants; }

const char* ChainName(Chain chain)
{
    for (const ChainEntry& e : kChains)
        if (e.chain == chain)
            return e.name;
    return "?";
}

bool ChainByName(const std::string& name, Chain* out)
{
    for (const ChainEntry& e : kChains)
        if (name == e.name) {
            *out = e.chain;
            return true;
        }
    return false;
}

std::map<std::string, Chain>& AgainChains()
{
    static std::map<std::string, Chain> s_again;
    return s_again;
}

std::vector<Chain> ChainsOf(const Family& family)
{
    static std::map<std::string, std::vector<Chain>> s_offered;
    const auto known = s_offered.find(family.name);
    if (known != s_offered.end())
        return known->second;
    std::vector<Chain> chains;
    {
        Run run(family, MakePlan(Fault::Clean, 0));
        if (run.Connect())
            chains = run.Offered();
    }
    // Downloaded again: the first memory of kAgainOrder that gives a table
    // on the clean line (a memory the instrument has nothing in says so
    // twice and proves little).
    Chain again = Chain::Connect;
    for (Chain c : kAgainOrder)
        if (again == Chain::Connect && std::find(chains.begin(), chains.end(), c) != chains.end() &&
            !RunPlan(family, c, MakePlan(Fault::Clean, 0)).tables.empty())
            again = c;
    AgainChains()[family.name] = again;
    if (again == Chain::Connect)
        chains.erase(std::remove(chains.begin(), chains.end(), Chain::DownloadAgain), chains.end());
    s_offered[family.name] = chains;
    return chains;
}

Chain AgainOf(const Family& family)
{
    if (!AgainChains().count(family.name))
        ChainsOf(family);
    return AgainChains()[family.name];
}

Outcome RunPlan(const Family& family, Chain chain, const FaultPlan& plan)
{
    // Known before the run: finding it takes runs of its own.
    const Chain again = chain == Chain::DownloadAgain ? AgainOf(family) : Chain::Connect;
    Run run(family, plan);
    run.m_again = again;
    const bool ended = run.Do(chain);
    return run.Take(ended);
}

std::vector<std::string> Compare(const Outcome& clean, const Outcome& run)
{
    std::vector<std::string> diffs;
    if (!run.ended)
        diffs.push_back("the work never ended");
    // What the user was told (or asked) beyond the clean line: each must
    // fit what the line did. Only a fitting reason lets the run do less.
    bool told = false;
    auto judge = [&](const std::string& text, const char* what) {
        const Reason reason = ReasonOf(text);
        if (ReasonFits(reason, run.facts))
            told = true;
        else
            diffs.push_back(std::string(what) + " \"" + text.substr(0, 200) + "\", which " + ReasonName(reason) +
                            " (" + FactsText(run.facts) + ")");
    };
    for (const std::string& t : run.told)
        if (std::find(clean.told.begin(), clean.told.end(), t) == clean.told.end())
            judge(t, "told");
    for (const std::string& q : run.questions)
        if (q.find("rase") == std::string::npos &&
            std::find(clean.questions.begin(), clean.questions.end(), q) == clean.questions.end())
            judge(q, "asked");
    if (run.linkLost > clean.linkLost)
        judge("the link is lost", "told");
    // Settings: the same; after a stop that says why, a subset of the same.
    for (const auto& [key, value] : run.settings) {
        if (Volatile(key))
            continue;
        const auto c = clean.settings.find(key);
        if (c == clean.settings.end())
            diffs.push_back("setting gained: " + key + "=" + value);
        else if (c->second != value)
            diffs.push_back("setting differs: " + key + "=" + value + " (clean line: " + c->second + ")");
    }
    if (!told)
        for (const auto& [key, value] : clean.settings)
            if (!Volatile(key) && !run.settings.count(key))
                diffs.push_back("setting lost: " + key + "=" + value);
    // Writes: none the clean line does not make, in the clean line's order;
    // each as often as there, once more for each of its answers the line
    // lost; all of them unless a fitting reason was told.
    std::map<std::string, int> cleanCount, runCount;
    for (const std::string& w : clean.writes)
        ++cleanCount[w];
    for (const std::string& w : run.writes)
        ++runCount[w];
    for (const auto& [w, n] : runCount) {
        const auto c = cleanCount.find(w);
        if (c == cleanCount.end()) {
            diffs.push_back("write not on the clean line: " + w);
            continue;
        }
        const auto lost = run.facts.lostWriteAnswers.find(w);
        const int allowed = c->second + (lost == run.facts.lostWriteAnswers.end() ? 0 : lost->second);
        if (n > allowed)
            diffs.push_back("write sent " + std::to_string(n) + " times (clean line: " + std::to_string(c->second) +
                            ", answers lost: " + std::to_string(allowed - c->second) + "): " + w);
        else if (n < c->second && !told)
            diffs.push_back("write sent " + std::to_string(n) + " times (clean line: " + std::to_string(c->second) +
                            "): " + w);
    }
    if (!told)
        for (const auto& [w, n] : cleanCount)
            if (!runCount.count(w))
                diffs.push_back("write missing: " + w);
    if (FirstSeen(run.writes) != FirstSeen(clean.writes) && !told) {
        std::string order;
        for (const std::string& w : FirstSeen(run.writes))
            order += " " + w.substr(0, 24);
        diffs.push_back("writes in another order:" + order.substr(0, 250));
    }
    // Tables: equal; after a stop that says why, no row the clean table lacks
    // and none twice.
    for (const auto& [name, content] : run.tables) {
        const auto c = clean.tables.find(name);
        if (c == clean.tables.end()) {
            // A memory downloaded again gives, after a first download that
            // stopped, what that one left in the instrument: rows the clean
            // line's downloads of that memory had, none twice in one table.
            const std::string base = name.rfind("again/", 0) == 0 ? name.substr(6) : name;
            std::multiset<std::string> recorded;
            bool downloaded = false;
            for (const std::string& table : {base, "again/" + base})
                if (const auto t = clean.tables.find(table); t != clean.tables.end()) {
                    downloaded = true;
                    for (const std::string& row : Lines(t->second))
                        recorded.insert(row);
                }
            int unrecorded = 0;
            for (const std::string& row : Lines(content)) {
                const auto at = recorded.find(row);
                if (at == recorded.end())
                    ++unrecorded;
                else
                    recorded.erase(at);
            }
            if (!told || base == name || !downloaded || unrecorded > 0)
                diffs.push_back("table not on the clean line: " + name +
                                (unrecorded > 0 ? " (" + std::to_string(unrecorded) + " rows no download had)" : ""));
            continue;
        }
        if (content == c->second)
            continue;
        const std::vector<std::string> rows = Lines(content);
        const std::vector<std::string> cleanRows = Lines(c->second);
        std::multiset<std::string> left(cleanRows.begin(), cleanRows.end());
        int shown = 0;
        for (const std::string& row : rows) {
            auto at = left.find(row);
            if (at == left.end()) {
                if (shown++ < 4)
                    diffs.push_back("table " + name + " row not on the clean line (or twice): " + row);
            } else {
                left.erase(at);
            }
        }
        if (!told) {
            int missing = 0;
            for (const std::string& row : left)
                if (missing++ < 4)
                    diffs.push_back("table " + name + " row missing: " + row);
            if (missing == 0 && shown == 0)
                diffs.push_back("table " + name + " rows in another order");
        }
    }
    if (!told)
        for (const auto& [name, content] : clean.tables)
            if (!run.tables.count(name))
                diffs.push_back("table missing: " + name);
    // The erase question: only after a download where the clean line asks
    // it, and only with every table of that download as the clean line has it.
    auto tablesIn = [](const Outcome& o, const std::string& folder) {
        std::map<std::string, std::string> in;
        for (const auto& [name, content] : o.tables)
            if (folder.empty() ? name.find('/') == std::string::npos : name.rfind(folder, 0) == 0)
                in[name] = content;
        return in;
    };
    for (const std::string& folder : run.eraseOfferedAfter)
        if (!clean.eraseOfferedAfter.count(folder) || tablesIn(run, folder) != tablesIn(clean, folder))
            diffs.push_back("erase offered after a download that differs from the clean line's" +
                            (folder.empty() ? std::string() : " (" + folder + ")"));
    for (const std::string& folder : clean.eraseOfferedAfter)
        if (!run.eraseOfferedAfter.count(folder) && !told)
            diffs.push_back("erase not offered, and nothing said why" +
                            (folder.empty() ? std::string() : " (" + folder + ")"));
    return diffs;
}

void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }
void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.family.name; }

bool ToldFits(const std::string& text, const LineFacts& facts)
{
    const Reason reason = ReasonOf(text);
    return reason == Reason::Other || ReasonFits(reason, facts);
}

std::string ReplayCommand(const Family& family, Chain chain, const FaultPlan& plan)
{
    std::error_code error;
    std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (self.empty())
        self = "test_linemodel";
    // The Modbus read's kind, where the seed would choose the other.
    const std::string read = *family.modbus != 0 && plan.modbusReadAtOnce != SeedReadsAtOnce(plan.fault, plan.seed)
                                 ? std::string("LINE_MODEL_READ_AT_ONCE=") + (plan.modbusReadAtOnce ? "1 " : "0 ")
                                 : std::string();
    return read + "LINE_MODEL_PLAN=" + family.name + "," + ChainName(chain) + "," + FaultName(plan.fault) + "," +
           std::to_string(plan.seed) + " " + self + " --gtest_filter='LineModelReplay.*'";
}

} // namespace korvane::linemodel
