// The flash client's dialog and worker in this process, against the
// simulated target: detection, download, abort and exit through the window.
#include <gtest/gtest.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "EmptyLabels.h"
#include "VardokSimPort.h"
#include "loaders/common/SettingsFile.h"
#include "loaders/vardok/PpdevPortIo.h"
#include "loaders/vardok/ui/VardokDlg.h"
#include "support/TestEnv.h"
#include "support/Toolkit.h"

namespace fs = std::filesystem;
using korvane::test::PumpPosted;
using sim::BdmTarget;

namespace {

class TestVardokDlg : public CVardokDlg {
public:
    using CVardokDlg::CVardokDlg;
    int ShowBox(const CString& text, const CString& caption, long) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            boxes.push_back(caption.str() + ": " + text.str());
        }
        // The stop question stays open while the test looks.
        if (onQuestion && text.Find("A download is running. Stop it?") == 0)
            return onQuestion(text.str());
        return answer;
    }
    std::function<int(const std::string&)> onQuestion;
    std::vector<std::string> Boxes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return boxes;
    }
    bool HasBox(const std::string& s)
    {
        for (const std::string& b : Boxes())
            if (b == s)
                return true;
        return false;
    }
    // A box that begins with head and holds every one of parts.
    bool HasBoxWith(const std::string& head, const std::vector<std::string>& parts)
    {
        for (const std::string& b : Boxes()) {
            bool all = b.rfind(head, 0) == 0;
            for (const std::string& p : parts)
                all = all && b.find(p) != std::string::npos;
            if (all)
                return true;
        }
        return false;
    }
    void ClearBoxes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        boxes.clear();
    }
    std::mutex mutex;
    std::vector<std::string> boxes;
    std::atomic<int> answer{wxOK};
};

// A transfer gets twenty seconds unless a test says otherwise.
bool PumpVardokUntil(const std::function<bool()>& done, int ms = 20000)
{
    return korvane::test::PumpUntil(done, ms);
}

std::string MapWith(uint32_t records, uint16_t fill, const std::vector<std::pair<uint32_t, uint16_t>>& words)
{
    std::string bytes;
    for (uint32_t k = 0; k < records; ++k) {
        uint16_t w = fill;
        for (auto [a, v] : words)
            if (a / 2 == k)
                w = v;
        bytes += static_cast<char>(w & 0xFF);
        bytes += static_cast<char>(w >> 8);
        bytes += '\0';
        bytes += '\0';
    }
    return bytes;
}

class VardokWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            FAIL() << "needs an X display (the suite runs under xvfb-run)";
        m_app = new wxApp;
        wxApp::SetInstance(m_app);
        static int argc = 1;
        static char name[] = "test_loaders";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv));
        m_started = true;

        m_paths.dataDir = korvane::test::MakeTempDir("vdata").c_str();
        m_paths.settingsDir = korvane::test::MakeTempDir("vcfg").c_str();
        fs::copy_file(std::string(KORVANE_TEST_BIN_DIR) + "/loaders/vardok/english.lng",
                      m_paths.dataDir.str() + "/english.lng");
        korvane::test::WriteFileBytes(m_paths.settingsDir.str() + "/cipsel.ini", "#0x1FFFF,0x0001\n");
        m_map = m_paths.settingsDir.str() + "/image.rnd";
    }

    void TearDown() override
    {
        m_hold.Release();
        if (m_dlg) {
            m_dlg->onQuestion = nullptr;
            if (!m_dlg->Ended()) {
                Click(IDC_EXIT);
                PumpVardokUntil([&] { return m_dlg->Ended(); });
            }
            delete m_dlg;
        }
        if (m_started)
            korvane::test::EndToolkit();
    }

    void Open(PortIo* port)
    {
        m_dlg = new TestVardokDlg(nullptr, port, m_paths);
        // A pass waits a second and the erase five: a fiftieth of that here.
        // The worker stops in a wait that m_hold names, until released.
        m_dlg->Link().Sleep = [this](int ms) {
            m_hold.At(ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms / 50));
        };
        m_dlg->OnInitDialog();
        // Not shown: the display belongs to the tests that look at real windows.
    }

    // Holds the worker, once, in the first of its waits that `where` picks.
    struct WorkerHold {
        std::function<bool(int)> where;  // set before the dialog opens
        std::atomic<bool> armed{false};
        std::atomic<bool> held{false};
        void At(int ms)
        {
            if (!armed || !where || !where(ms))
                return;
            held = true;
            while (armed)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        void Release() { armed = false; }
    };

    template <class T>
    T* Control(int id)
    {
        return dynamic_cast<T*>(m_dlg->FindWindow(id));
    }

    void Click(int id) { korvane::test::Click(m_dlg, id); }

    // Targets outlive the dialog and its worker.
    BdmTarget& Target(BdmTarget::Chip chip)
    {
        m_target = std::make_unique<BdmTarget>(chip);
        m_port = std::make_unique<VardokSimPort>(m_target.get());
        return *m_target;
    }

    std::unique_ptr<BdmTarget> m_target;
    std::unique_ptr<VardokSimPort> m_port;
    std::unique_ptr<CPpdevPortIo> m_missingPort;
    WorkerHold m_hold;
    wxApp* m_app = nullptr;
    bool m_started = false;
    VardokPaths m_paths;
    std::string m_map;
    TestVardokDlg* m_dlg = nullptr;
};

} // namespace

TEST_F(VardokWindow, DetectsTheChipAndDownloads)
{
    BdmTarget& target = Target(BdmTarget::Chip::StNew);
    Open(m_port.get());

    auto* ports = Control<wxChoice>(IDC_LPT_LIST);
    ASSERT_EQ(ports->GetCount(), 1u);
    EXPECT_EQ(ports->GetStringSelection(), "LPT1");
    auto* types = Control<wxChoice>(IDC_FROM_LIST);
    ASSERT_TRUE(PumpVardokUntil([&] { return types->GetSelection() == 3; })) << "flash type never detected";
    EXPECT_EQ(types->GetStringSelection(), "SGS Thomson M29F400 (NEW)");
    EXPECT_EQ(Control<wxTextCtrl>(IDC_BDM_STATUS)->GetValue(), "BDM status: ON ");
    EXPECT_EQ(Control<wxTextCtrl>(IDC_BDM_POWER)->GetValue(), "BDM power: ON ");
    auto* download = Control<wxButton>(IDC_DOWNLOAD);
    ASSERT_TRUE(PumpPosted());
    EXPECT_FALSE(download->IsEnabled()) << "no map chosen yet";

    korvane::test::WriteFileBytes(m_map, MapWith(0x100, 0xFFFF, {{0x10, 0x1234}, {0x1FE, 0x0000}}));
    m_dlg->ChooseMapFile(m_map.c_str());
    EXPECT_EQ(Control<wxTextCtrl>(IDC_FILE_NAME)->GetValue(), "image.rnd");
    ASSERT_TRUE(PumpVardokUntil([&] { return download->IsEnabled(); }));
    Click(IDC_DOWNLOAD);
    EXPECT_EQ(download->GetLabel(), "Abort ");
    ASSERT_TRUE(PumpVardokUntil([&] { return m_dlg->HasBox("VARDOK: FROM Succesfuly updated! "); }))
        << "boxes: " << m_dlg->Boxes().size();
    EXPECT_EQ(target.EraseCount(), 1);
    EXPECT_EQ(target.ProgramCount(), 2);
    EXPECT_EQ(target.Word(0x10), 0x1234);
    ASSERT_TRUE(PumpVardokUntil([&] { return download->GetLabel() == "Download "; }));
    EXPECT_NE(korvane::test::ReadFileBytes(m_paths.settingsDir.str() + "/vardok.ini").find("open= \"" + m_map + "\""),
              std::string::npos);

    Click(IDC_EXIT);
    EXPECT_TRUE(PumpVardokUntil([&] { return m_dlg->Ended(); }, 5000));
}

// An empty map, and one whose words are all erased, would erase the chip
// and program nothing: refused before the erase, with the file named.
TEST_F(VardokWindow, AnEmptyMapIsRefusedBeforeTheErase)
{
    BdmTarget& target = Target(BdmTarget::Chip::StNew);
    Open(m_port.get());
    auto* types = Control<wxChoice>(IDC_FROM_LIST);
    ASSERT_TRUE(PumpVardokUntil([&] { return types->GetSelection() == 3; })) << "flash type never detected";
    auto* download = Control<wxButton>(IDC_DOWNLOAD);
    struct Case {
        std::string bytes;
        const char* why;
    } cases[] = {
        {"", "the file is empty"},
        {MapWith(0x100, 0xFFFF, {}), "every word is erased, 0xFFFF"},
    };
    for (const Case& c : cases) {
        m_dlg->ClearBoxes();
        korvane::test::WriteFileBytes(m_map, c.bytes);
        m_dlg->ChooseMapFile(m_map.c_str());
        ASSERT_TRUE(PumpVardokUntil([&] { return download->IsEnabled(); }));
        Click(IDC_DOWNLOAD);
        const std::string box = "ERROR: ERROR Memory map " + m_map + " holds no word to program (" + c.why +
            "): nothing was erased or written.";
        ASSERT_TRUE(PumpVardokUntil([&] { return m_dlg->HasBox(box); }))
            << (m_dlg->Boxes().empty() ? "no box" : m_dlg->Boxes().back());
        // The box comes before the worker is back to idle.
        ASSERT_TRUE(PumpVardokUntil([&] { return download->GetLabel() == "Download " && g_nFlashState.load() == 1; }));
        EXPECT_EQ(target.EraseCount(), 0) << c.why;
        EXPECT_EQ(target.ProgramCount(), 0) << c.why;
        EXPECT_FALSE(m_dlg->HasBox("VARDOK: FROM Succesfuly updated! "));
    }
}

TEST_F(VardokWindow, AbortFromTheDownloadButtonEndsWithoutSuccess)
{
    BdmTarget& target = Target(BdmTarget::Chip::Amd);
    Open(m_port.get());
    auto* types = Control<wxChoice>(IDC_FROM_LIST);
    ASSERT_TRUE(PumpVardokUntil([&] { return types->GetSelection() == 1; }));
    korvane::test::WriteFileBytes(m_map, MapWith(0x40000, 0x0101, {}));
    m_dlg->ChooseMapFile(m_map.c_str());
    auto* download = Control<wxButton>(IDC_DOWNLOAD);
    ASSERT_TRUE(PumpVardokUntil([&] { return download->IsEnabled(); }));
    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(PumpVardokUntil([&] { return target.ProgramCount() > 20; }));
    // Exit asks first while busy; Cancel keeps the download going.
    m_dlg->answer = wxCANCEL;
    Click(IDC_EXIT);
    EXPECT_FALSE(m_dlg->Ended());
    m_dlg->answer = wxOK;
    Click(IDC_DOWNLOAD);  // confirmed: abort
    // The question says what the flash holds before it is answered.
    EXPECT_TRUE(m_dlg->HasBoxWith("Vardok : A download is running. Stop it?\n\nThe flash memory was erased and holds "
                                  "only the first ",
                                  {" of the map's words (up to address 0x", "; to program: 262144): start the download "
                                                                            "again before using the instrument."}))
        << m_dlg->Boxes().back();
    ASSERT_TRUE(PumpVardokUntil([&] { return download->GetLabel() == "Download " && g_nFlashState.load() == 1; }));
    int programmed = target.ProgramCount();
    EXPECT_LT(programmed, 0x40000);
    // Stopped before the next word: the one message says how far it got,
    // and so did the question, asked while the words went out.
    const std::string state = FormatC("The flash memory was erased and holds only the first %d of the map's words (up "
                                      "to address 0x%x; to program: 262144): start the download again before using "
                                      "the instrument.",
                                      programmed, 2 * (programmed - 1))
                                  .str();
    EXPECT_TRUE(m_dlg->HasBox("Vardok : A download is running. Stop it?\n\n" + state)) << m_dlg->Boxes().back();
    EXPECT_TRUE(m_dlg->HasBox("Vardok : The download was stopped.\n\n" + state)) << m_dlg->Boxes().back();
    // The worker is idle: it programs nothing more.
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(target.ProgramCount(), programmed);
    EXPECT_FALSE(m_dlg->HasBox("VARDOK: FROM Succesfuly updated! "));
    // Back from idle the worker may already be detecting the chip again
    // (its next pass); it never goes back to downloading.
    EXPECT_NE(g_nFlashState.load(), 3);
}

namespace {

enum class StopMoment { BeforeErase, MidProgram, LastWord };
enum class StopWay { Abort, Exit, Close };

struct StopCase {
    const char* name;
    StopMoment when;
    StopWay how;
    bool ok;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class VardokStopWindow : public VardokWindow, public ::testing::WithParamInterface<StopCase> {};

} // namespace

// The stop question, asked by Abort, Exit or closing the window before the
// erase, in the middle of the words or after the last one. The question is
// held open until the worker has gone on to its next safe point: it waits
// there, the flash changes no further, and what the question said stays
// true. OK stops there, and once the erase has begun the last thing said
// names what the flash holds; Cancel lets the download run to its end.
TEST_P(VardokStopWindow, TheStopQuestionStaysTrueWhileItIsOpen)
{
    const StopCase& c = GetParam();
    BdmTarget& target = Target(BdmTarget::Chip::Amd);
    constexpr int kWords = 0x400;
    // The worker is held in a wait where the question comes: before the chip
    // select (nothing erased yet), after some of the words, after the last.
    m_hold.where = [this, when = c.when](int ms) {
        switch (when) {
        case StopMoment::BeforeErase:
            return ms == 1000 && g_bBusy.load();
        case StopMoment::MidProgram:
            return ms == 1 && m_target->ProgramCount() >= 0x100;
        case StopMoment::LastWord:
            return ms == 140;
        }
        return false;
    };
    Open(m_port.get());
    auto* types = Control<wxChoice>(IDC_FROM_LIST);
    ASSERT_TRUE(PumpVardokUntil([&] { return types->GetSelection() == 1; })) << "flash type never detected";
    korvane::test::WriteFileBytes(m_map, MapWith(kWords, 0x0101, {}));
    m_dlg->ChooseMapFile(m_map.c_str());
    auto* download = Control<wxButton>(IDC_DOWNLOAD);
    ASSERT_TRUE(PumpVardokUntil([&] { return download->IsEnabled(); }));
    m_hold.armed = true;
    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(PumpVardokUntil([&] { return m_hold.held.load(); })) << "the worker never came to the hold";
    const int erases = target.EraseCount();
    const int programs = target.ProgramCount();
    ASSERT_EQ(erases, c.when == StopMoment::BeforeErase ? 0 : 1);

    bool parked = false;
    int erasesAtAnswer = -1, programsAtAnswer = -1;
    m_dlg->onQuestion = [&](const std::string&) {
        // The question is up: the worker may go on, and comes to its next
        // safe point, where it waits; whatever the window still has to do,
        // the flash stays as the question says.
        m_hold.Release();
        parked = PumpVardokUntil([&] { return m_dlg->IsWaitingForAnswer(); });
        const int transfers = target.Transfers();
        EXPECT_TRUE(PumpPosted());
        EXPECT_TRUE(m_dlg->IsWaitingForAnswer());
        EXPECT_EQ(target.Transfers(), transfers) << "the cable was used while the question was open";
        erasesAtAnswer = target.EraseCount();
        programsAtAnswer = target.ProgramCount();
        return c.ok ? wxOK : wxCANCEL;
    };
    const size_t before = m_dlg->Boxes().size();
    switch (c.how) {
    case StopWay::Abort:
        Click(IDC_DOWNLOAD);
        break;
    case StopWay::Exit:
        Click(IDC_EXIT);
        break;
    case StopWay::Close:
        m_dlg->Close();
        break;
    }
    m_dlg->onQuestion = nullptr;
    EXPECT_TRUE(parked) << "the worker did not wait for the answer";
    EXPECT_EQ(erasesAtAnswer, erases);
    EXPECT_EQ(programsAtAnswer, programs);

    const std::string again = ": start the download again before using the instrument.";
    std::string state;
    switch (c.when) {
    case StopMoment::BeforeErase:
        state = "Nothing has been erased yet: stopping now leaves the flash memory as it was.";
        break;
    case StopMoment::MidProgram:
        ASSERT_GT(programs, 0);
        ASSERT_LT(programs, kWords);
        state = FormatC("The flash memory was erased and holds only the first %d of the map's words (up to address "
                        "0x%x; to program: %d)",
                        programs, 2 * (programs - 1), kWords).str() + again;
        break;
    case StopMoment::LastWord:
        ASSERT_EQ(programs, kWords);
        state = FormatC("The flash memory was erased and holds all %d of the map's words (up to address 0x%x): "
                        "nothing is left to program.",
                        kWords, 2 * (kWords - 1)).str();
        break;
    }
    ASSERT_GT(m_dlg->Boxes().size(), before);
    EXPECT_EQ(m_dlg->Boxes()[before], "Vardok : A download is running. Stop it?\n\n" + state);

    const std::string updated = "VARDOK: FROM Succesfuly updated! ";
    if (!c.ok) {
        ASSERT_TRUE(PumpVardokUntil([&] { return m_dlg->HasBox(updated); }))
            << "boxes: " << m_dlg->Boxes().back();
        EXPECT_EQ(target.ProgramCount(), kWords);
        EXPECT_EQ(target.EraseCount(), 1);
        EXPECT_EQ(m_dlg->Boxes().back(), updated);
        EXPECT_FALSE(m_dlg->Ended());
        return;
    }
    if (c.how == StopWay::Abort)
        ASSERT_TRUE(PumpVardokUntil([&] { return download->GetLabel() == "Download " && g_nFlashState.load() != 3; }));
    else
        ASSERT_TRUE(PumpVardokUntil([&] { return m_dlg->Ended(); })) << "the window did not end";
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(target.EraseCount(), erases);
    EXPECT_EQ(target.ProgramCount(), programs);
    EXPECT_FALSE(m_dlg->HasBox(updated));
    const std::vector<std::string> boxes = m_dlg->Boxes();
    if (c.when == StopMoment::BeforeErase) {
        // The question said the flash is as it was, and it is: nothing more.
        EXPECT_EQ(boxes.size(), before + 1) << boxes.back();
    } else {
        // Once erased, the last thing said names what the flash holds.
        ASSERT_EQ(boxes.size(), before + 2) << boxes.back();
        EXPECT_EQ(boxes.back(), "Vardok : The download was stopped.\n\n" + state);
    }
}

INSTANTIATE_TEST_SUITE_P(Questions, VardokStopWindow,
    ::testing::Values(StopCase {"AbortBeforeTheEraseOk", StopMoment::BeforeErase, StopWay::Abort, true},
        StopCase {"AbortBeforeTheEraseCancel", StopMoment::BeforeErase, StopWay::Abort, false},
        StopCase {"ExitBeforeTheEraseOk", StopMoment::BeforeErase, StopWay::Exit, true},
        StopCase {"ExitBeforeTheEraseCancel", StopMoment::BeforeErase, StopWay::Exit, false},
        StopCase {"CloseBeforeTheEraseOk", StopMoment::BeforeErase, StopWay::Close, true},
        StopCase {"CloseBeforeTheEraseCancel", StopMoment::BeforeErase, StopWay::Close, false},
        StopCase {"AbortMidProgramOk", StopMoment::MidProgram, StopWay::Abort, true},
        StopCase {"AbortMidProgramCancel", StopMoment::MidProgram, StopWay::Abort, false},
        StopCase {"ExitMidProgramOk", StopMoment::MidProgram, StopWay::Exit, true},
        StopCase {"ExitMidProgramCancel", StopMoment::MidProgram, StopWay::Exit, false},
        StopCase {"CloseMidProgramOk", StopMoment::MidProgram, StopWay::Close, true},
        StopCase {"CloseMidProgramCancel", StopMoment::MidProgram, StopWay::Close, false},
        StopCase {"AbortAtTheLastWordOk", StopMoment::LastWord, StopWay::Abort, true},
        StopCase {"AbortAtTheLastWordCancel", StopMoment::LastWord, StopWay::Abort, false},
        StopCase {"ExitAtTheLastWordOk", StopMoment::LastWord, StopWay::Exit, true},
        StopCase {"CloseAtTheLastWordOk", StopMoment::LastWord, StopWay::Close, true}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// The cable pulled halfway through the erase command: the box says the flash
// may be partly erased, never that it was erased, and never "updated".
TEST_F(VardokWindow, AnEraseCutHalfwaySaysTheFlashMayBePartlyErased)
{
    BdmTarget& target = Target(BdmTarget::Chip::Amd);
    Open(m_port.get());
    auto* types = Control<wxChoice>(IDC_FROM_LIST);
    ASSERT_TRUE(PumpVardokUntil([&] { return types->GetSelection() == 1; })) << "flash type never detected";
    korvane::test::WriteFileBytes(m_map, MapWith(0x100, 0xFFFF, {{0x10, 0x1234}, {0x20, 0x5678}}));
    m_dlg->ChooseMapFile(m_map.c_str());
    auto* download = Control<wxButton>(IDC_DOWNLOAD);
    ASSERT_TRUE(PumpVardokUntil([&] { return download->IsEnabled(); }));
    target.CutDuringErase();
    const size_t before = m_dlg->Boxes().size();
    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(PumpVardokUntil([&] { return m_dlg->Boxes().size() > before; }));
    ASSERT_TRUE(PumpVardokUntil([&] { return download->GetLabel() == "Download " && g_nFlashState.load() != 3; }));
    const std::vector<std::string> boxes = m_dlg->Boxes();
    ASSERT_EQ(boxes.size(), before + 1) << boxes.back();
    EXPECT_EQ(boxes.back(), "ERROR: BDM Communication error\n\nThe target on LPT1 did not take the erase command: is "
                            "the cable connected and the target powered?\n\nThe flash memory may be partly erased "
                            "and holds none of the map's words (to program: 2): start the download again before using "
                            "the instrument.");
    EXPECT_EQ(target.EraseCount(), 0);
    EXPECT_EQ(target.ProgramCount(), 0);
}

TEST_F(VardokWindow, WithoutAPortTheUserIsAskedToChooseOne)
{
    Open(nullptr);
    EXPECT_TRUE(m_dlg->HasBoxWith("ERROR: Unable to detect LPT port!\n\n", {"LPT1", "LPT2", "parport_pc", "ppdev", "group lp"}))
        << (m_dlg->Boxes().empty() ? "" : m_dlg->Boxes()[0]);
    auto* ports = Control<wxChoice>(IDC_LPT_LIST);
    ASSERT_EQ(ports->GetCount(), 3u);
    EXPECT_EQ(ports->GetSelection(), 0);
    EXPECT_TRUE(PumpVardokUntil([&] {
        return Control<wxTextCtrl>(IDC_STATUS_LINE)->GetValue() == "Idle... ";
    }));
    // The language menu offers the files of the data folder and stores the choice.
    std::unique_ptr<wxMenu> menu(m_dlg->BuildDialogMenu());
    EXPECT_NE(menu->FindItem(IDM_LANGUAGE_FIRST), nullptr);
    m_dlg->OnDialogMenu(IDM_LANGUAGE_FIRST);
    EXPECT_NE(korvane::test::ReadFileBytes(m_paths.settingsDir.str() + "/vardok.ini").find("language= \"english.lng\""),
              std::string::npos);
}

// No parallel port on the machine: LPT1 chosen by hand cannot be opened, so
// the cable never shows as on and a download stops at the first transfer.
TEST_F(VardokWindow, APortThatCannotBeOpenedFailsEveryTransfer)
{
    m_missingPort = std::make_unique<CPpdevPortIo>([](int lpt) { return FormatC("/nonexistent/parport%d", lpt - 1); });
    korvane::test::WriteFileBytes(m_paths.settingsDir.str() + "/cipsel.ini", "");
    Open(m_missingPort.get());
    auto* ports = Control<wxChoice>(IDC_LPT_LIST);
    ASSERT_EQ(ports->GetCount(), 3u);
    ports->SetSelection(1);
    ASSERT_EQ(ports->GetStringSelection(), "LPT1");
    auto* types = Control<wxChoice>(IDC_FROM_LIST);
    types->SetSelection(1);
    korvane::test::WriteFileBytes(m_map, MapWith(0x100, 0xFFFF, {{0x10, 0x1234}}));
    m_dlg->ChooseMapFile(m_map.c_str());
    auto* download = Control<wxButton>(IDC_DOWNLOAD);
    ASSERT_TRUE(PumpVardokUntil([&] { return download->IsEnabled(); }));
    EXPECT_EQ(Control<wxTextCtrl>(IDC_BDM_STATUS)->GetValue(), "BDM status: OFF ");
    EXPECT_EQ(Control<wxTextCtrl>(IDC_BDM_POWER)->GetValue(), "BDM power: OFF ");
    Click(IDC_DOWNLOAD);
    // The message names the device and what to do about it.
    ASSERT_TRUE(PumpVardokUntil([&] {
        return m_dlg->HasBoxWith("ERROR: BDM Communication error\n\n",
                                 {"LPT1 (/nonexistent/parport0): the device does not exist", "parport_pc", "ppdev", "group lp"});
    })) << "boxes: " << (m_dlg->Boxes().empty() ? "" : m_dlg->Boxes().back());
    ASSERT_TRUE(PumpVardokUntil([&] { return download->GetLabel() == "Download "; }));
    EXPECT_FALSE(m_dlg->HasBox("VARDOK: FROM Succesfuly updated! "));
    EXPECT_EQ(Control<wxTextCtrl>(IDC_BDM_STATUS)->GetValue(), "BDM status: OFF ");
}

// No language file at all: the message comes once, names the folder, and
// every text of the window and its About box still reads.
TEST_F(VardokWindow, WithoutLanguageFilesNoLabelIsEmpty)
{
    fs::remove(m_paths.dataDir.str() + "/english.lng");
    Open(nullptr);
    int languageBoxes = 0;
    for (const std::string& b : m_dlg->Boxes())
        languageBoxes += b.find("Unable to open language files!") != std::string::npos;
    EXPECT_EQ(languageBoxes, 1);
    EXPECT_TRUE(m_dlg->HasBoxWith("ERROR: Unable to open language files!\n\n", {m_paths.dataDir.str()}));
    EXPECT_EQ(EmptyLabels(m_dlg), std::vector<std::string>()) << Joined(EmptyLabels(m_dlg));
    for (int n : {37, 38, 42, 43, 44})
        EXPECT_FALSE(m_dlg->Texts()[n].IsEmpty()) << n;
    CVardokAboutDlg about(m_dlg, m_dlg->Texts());
    EXPECT_EQ(EmptyLabels(&about), std::vector<std::string>()) << Joined(EmptyLabels(&about));
}

namespace {

struct NoPortCase {
    const char* name;
    bool twoPortsFound;   // else no port on the machine: " " stays chosen
    const char* chipSelect;
};

class VardokNoPortWindow : public VardokWindow, public ::testing::WithParamInterface<NoPortCase> {
protected:
    std::unique_ptr<CPpdevPortIo> m_io;
    std::unique_ptr<BdmTarget> m_lpt2;
};

} // namespace

// With no port chosen the download names no port: not the one the detection
// tried last, nor one that was found. The targets behind found ports are
// never erased or programmed.
TEST_P(VardokNoPortWindow, ADownloadSaysNoPortIsChosen)
{
    const NoPortCase& c = GetParam();
    korvane::test::WriteFileBytes(m_paths.settingsDir.str() + "/cipsel.ini", c.chipSelect);
    PortIo* port = nullptr;
    if (c.twoPortsFound) {
        m_target = std::make_unique<BdmTarget>(BdmTarget::Chip::Amd);
        m_lpt2 = std::make_unique<BdmTarget>(BdmTarget::Chip::Amd);
        m_port = std::make_unique<VardokSimPort>(m_target.get(), m_lpt2.get());
        port = m_port.get();
    } else {
        m_io = std::make_unique<CPpdevPortIo>([](int lpt) { return FormatC("/nonexistent/parport%d", lpt - 1); });
        port = m_io.get();
    }
    Open(port);
    auto* ports = Control<wxChoice>(IDC_LPT_LIST);
    if (c.twoPortsFound) {
        ASSERT_EQ(ports->GetCount(), 2u);
        EXPECT_EQ(ports->GetSelection(), wxNOT_FOUND) << "no LPT stored";
    } else {
        ASSERT_EQ(ports->GetCount(), 3u);
        EXPECT_EQ(ports->GetStringSelection(), " ");
    }
    Control<wxChoice>(IDC_FROM_LIST)->SetSelection(1);
    korvane::test::WriteFileBytes(m_map, MapWith(0x100, 0xFFFF, {{0x10, 0x1234}}));
    m_dlg->ChooseMapFile(m_map.c_str());
    auto* download = Control<wxButton>(IDC_DOWNLOAD);
    ASSERT_TRUE(PumpVardokUntil([&] { return download->IsEnabled(); }));
    const size_t first = m_dlg->Boxes().size();  // after "Unable to detect LPT port!", if any
    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(PumpVardokUntil([&] { return m_dlg->Boxes().size() > first; }));
    ASSERT_TRUE(PumpVardokUntil([&] { return download->GetLabel() == "Download " && g_nFlashState.load() == 1; }));
    const std::vector<std::string> boxes = m_dlg->Boxes();
    ASSERT_EQ(boxes.size(), first + 1) << boxes.back();
    EXPECT_EQ(boxes[first], "ERROR: BDM Communication error\n\nNo LPT port is chosen: select LPT1 or LPT2.");
    if (c.twoPortsFound) {
        for (BdmTarget* t : {m_target.get(), m_lpt2.get()}) {
            EXPECT_EQ(t->EraseCount(), 0);
            EXPECT_EQ(t->ProgramCount(), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ports, VardokNoPortWindow,
    ::testing::Values(NoPortCase {"NoPortOnTheMachine", false, "#0x1FFFF,0x0001\n"},
        NoPortCase {"NoPortOnTheMachineAndNoChipSelectLines", false, ""},
        NoPortCase {"TwoPortsFoundNoneStored", true, "#0x1FFFF,0x0001\n"}),
    [](const ::testing::TestParamInfo<NoPortCase>& info) { return std::string(info.param.name); });

namespace {

struct PortFailCase {
    const char* name;
    bool writeCheck;
};

class VardokFailingPortWindow : public VardokWindow, public ::testing::WithParamInterface<PortFailCase> {
protected:
    // The port outlives the dialog and its worker.
    std::unique_ptr<RecordingPpdev> m_sys;
    std::unique_ptr<CPpdevPortIo> m_io;
};

} // namespace

// The port stops answering after a thousand of 4096 words: its reads give
// 0xFF and its writes fail. The download ends with a box naming the port and
// why, never with success, whether the words are read back or not; the
// lights go out with the port.
TEST_P(VardokFailingPortWindow, APortThatFailsMidDownloadEndsIt)
{
    BdmTarget& target = Target(BdmTarget::Chip::Amd);
    m_sys = std::make_unique<RecordingPpdev>(&target);
    RecordingPpdev& sys = *m_sys;
    sys.record = false;
    m_io = std::make_unique<CPpdevPortIo>(nullptr, m_sys.get());
    Open(m_io.get());
    auto* ports = Control<wxChoice>(IDC_LPT_LIST);
    ASSERT_EQ(ports->GetCount(), 2u);
    ports->SetSelection(0);
    auto* types = Control<wxChoice>(IDC_FROM_LIST);
    ASSERT_TRUE(PumpVardokUntil([&] { return types->GetSelection() == 1; })) << "flash type never detected";
    Control<wxCheckBox>(IDC_WRITE_CHECK)->SetValue(GetParam().writeCheck);
    korvane::test::WriteFileBytes(m_map, MapWith(0x1000, 0x0101, {}));
    m_dlg->ChooseMapFile(m_map.c_str());
    auto* download = Control<wxButton>(IDC_DOWNLOAD);
    ASSERT_TRUE(PumpVardokUntil([&] { return download->IsEnabled(); }));
    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(PumpVardokUntil([&] { return target.ProgramCount() >= 1000; }));
    sys.failAfter = sys.accesses.load();
    ASSERT_TRUE(PumpVardokUntil([&] {
        return m_dlg->HasBoxWith("ERROR: BDM Communication error\n\n",
                                 {"LPT1 (/dev/parport0): ", "failed (" + std::string(std::strerror(EIO)) + ")",
                                  "The flash memory was erased and holds only the first "});
    })) << "boxes: " << (m_dlg->Boxes().empty() ? "" : m_dlg->Boxes().back());
    ASSERT_TRUE(PumpVardokUntil([&] { return download->GetLabel() == "Download "; }));
    EXPECT_LT(target.ProgramCount(), 0x1000);
    EXPECT_FALSE(m_dlg->HasBox("VARDOK: FROM Succesfuly updated! "));
    EXPECT_TRUE(PumpVardokUntil([&] { return Control<wxTextCtrl>(IDC_BDM_STATUS)->GetValue() == "BDM status: OFF "; }));
    EXPECT_EQ(Control<wxTextCtrl>(IDC_BDM_POWER)->GetValue(), "BDM power: OFF ");
}

INSTANTIATE_TEST_SUITE_P(Checks, VardokFailingPortWindow,
    ::testing::Values(PortFailCase {"WriteCheckOff", false}, PortFailCase {"WriteCheckOn", true}),
    [](const ::testing::TestParamInfo<PortFailCase>& info) { return std::string(info.param.name); });

namespace {

class VardokTwoPortWindow : public VardokWindow, public ::testing::WithParamInterface<bool> {
protected:
    void TwoPorts(BdmTarget::Chip lpt1, BdmTarget::Chip lpt2)
    {
        m_target = std::make_unique<BdmTarget>(lpt1);
        m_lpt2 = std::make_unique<BdmTarget>(lpt2);
        m_port = std::make_unique<VardokSimPort>(m_target.get(), m_lpt2.get());
    }
    std::unique_ptr<BdmTarget> m_lpt2;
};

} // namespace

// The type found on LPT1 says nothing of the chip on LPT2: after the switch
// LPT2's chip is detected (by the worker, or by the download when the
// detection box is off) and programmed as what it is.
TEST_P(VardokTwoPortWindow, ASwitchToAnotherPortDetectsItsChip)
{
    const bool detectionBox = GetParam();
    TwoPorts(BdmTarget::Chip::Amd, BdmTarget::Chip::StOld);
    Open(m_port.get());
    auto* ports = Control<wxChoice>(IDC_LPT_LIST);
    ASSERT_EQ(ports->GetCount(), 2u);
    ports->SetSelection(0);
    auto* types = Control<wxChoice>(IDC_FROM_LIST);
    ASSERT_TRUE(PumpVardokUntil([&] { return types->GetSelection() == 1; })) << "LPT1's chip never detected";
    Control<wxCheckBox>(IDC_FROM_DETECT)->SetValue(detectionBox);
    korvane::test::WriteFileBytes(m_map, MapWith(0x100, 0xFFFF, {{0x10, 0x1234}, {0x40, 0x5678}}));
    m_dlg->ChooseMapFile(m_map.c_str());
    auto* download = Control<wxButton>(IDC_DOWNLOAD);
    ASSERT_TRUE(PumpVardokUntil([&] { return download->IsEnabled(); }));
    ports->SetSelection(1);
    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(PumpVardokUntil([&] { return m_dlg->HasBox("VARDOK: FROM Succesfuly updated! "); }))
        << "boxes: " << (m_dlg->Boxes().empty() ? "" : m_dlg->Boxes().back());
    // The list shows the type the download found once the download is over.
    EXPECT_TRUE(PumpVardokUntil([&] { return types->GetStringSelection() == "SGS Thomson M29F400 (OLD)"; }));
    EXPECT_EQ(m_lpt2->EraseCount(), 1);
    EXPECT_EQ(m_lpt2->ProgramCount(), 2);
    EXPECT_EQ(m_lpt2->Word(0x10), 0x1234);
    EXPECT_EQ(m_lpt2->Word(0x40), 0x5678);
    EXPECT_EQ(m_target->EraseCount(), 0);
    EXPECT_EQ(m_target->ProgramCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(DetectionBox, VardokTwoPortWindow, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return std::string(info.param ? "On" : "Off"); });

// With LPT1 stored, LPT2 gets no command at start: its target sees no
// transfer while LPT1's chip is detected.
TEST_F(VardokWindow, AtStartOnlyTheStoredPortIsUsed)
{
    m_target = std::make_unique<BdmTarget>(BdmTarget::Chip::Amd);
    BdmTarget lpt2(BdmTarget::Chip::Amd);
    m_port = std::make_unique<VardokSimPort>(m_target.get(), &lpt2);
    CSettingsFile settings;
    settings.SetPath((m_paths.settingsDir.str() + "/vardok.ini").c_str());
    ASSERT_TRUE(settings.WriteKey("LPT", "LPT1", 0));
    Open(m_port.get());
    EXPECT_EQ(Control<wxChoice>(IDC_LPT_LIST)->GetStringSelection(), "LPT1");
    ASSERT_TRUE(PumpVardokUntil([&] { return Control<wxChoice>(IDC_FROM_LIST)->GetSelection() == 1; }));
    Click(IDC_EXIT);
    ASSERT_TRUE(PumpVardokUntil([&] { return m_dlg->Ended(); }));
    EXPECT_EQ(lpt2.Transfers(), 0);
    EXPECT_TRUE(lpt2.Log().empty());
    EXPECT_GT(m_target->Transfers(), 0);
}
