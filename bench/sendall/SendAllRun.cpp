// "Send all" of the programming form, timed in the program's own process:
// the simulator on a pseudo-terminal (COM1), the main window connects, the
// form opens and reads the clock, then "Send all" is pressed. Prints the
// time from the press to the job's end and the writes the simulator got.
// Not a test: a measurement (see bench/send_all.sh).
//   korvane_send_all_run --serial <9 chars> --release <text> [--sim <option>]...
// Exit status: 0 measured; 1 bad arguments; 2 the simulator, the connection
// or the job failed (the reason on stderr).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "app/ui/MainFrame.h"
#include "app/ui/ZenthaApp.h"
#include "link/LinkGlobals.h"
#include "link/ui/ConnectionDlg.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/PackDialog.h"
#include "setup/ui/ProgrInstrDlg.h"
#include "state/Instrument.h"
#include "support/SimHelper.h"
#include "support/TestEnv.h"
#include "support/Toolkit.h"

namespace korvane::test {
void BeginTestFolders(const std::string& testName);
}

namespace {

constexpr int kSendAllButton = 1042;

// Ends every modal message box and keeps its text: a box would stop the
// run, and one shown during the job says the job went wrong.
class MessageBoxes : public wxTimer {
public:
    MessageBoxes() { Start(50); }
    ~MessageBoxes() override { Stop(); }
    void Notify() override
    {
        if (auto* box = korvane::test::FindModal<CMessageDlg>()) {
            texts.push_back(box->m_strText.str());
            box->EndModal(IDOK);
        }
    }
    std::vector<std::string> texts;
};

int Fail(const std::string& why, const korvane::test::SimProcess* sim)
{
    std::fprintf(stderr, "send_all: %s\n", why.c_str());
    if (sim)
        sim->Dump();
    return 2;
}

bool LinkIdle(CMainFrame* frame) { return !g_bIdentityReadChain && !g_bQueuedJob && !frame->m_bPendingActive; }

int Measure(const std::string& serial, korvane::test::SimProcess& sim)
{
    using korvane::test::PumpUntil;
    CMainFrame* frame = GetMainWindow();
    if (!frame)
        return Fail("no main window", &sim);
    frame->GetLinkTimer().Stop();
    if (frame->m_pConnectionDlg)
        EnableParentAndDestroy(frame->m_pConnectionDlg);
    MessageBoxes boxes;
    frame->GetLinkTimer().StartTicks();
    const std::string setupRead = "S" + serial + " R5F";
    if (!PumpUntil([&] { return g_pInstrument && g_pInstrument->m_bConnected && LinkIdle(frame) && frame->IsEnabled(); },
            60000))
        return Fail("no connection", &sim);
    frame->OpenProgrammingDialog();
    CProgrInstrDlg* dlg = frame->m_pProgrInstrDlg;
    if (!dlg)
        return Fail("the programming form did not open", &sim);
    // The clock read the form asks for is over before the press.
    if (!PumpUntil([&] { return LinkIdle(frame); }, 20000) || !korvane::test::PumpPosted())
        return Fail("the form's clock read did not end", &sim);
    const size_t shownBefore = boxes.texts.size();
    const size_t before = sim.Requests().size();

    const auto pressed = std::chrono::steady_clock::now();
    korvane::test::Click(dlg, kSendAllButton);
    if (!g_bQueuedJob)
        return Fail("\"Send all\" started no job", &sim);
    if (!PumpUntil([] { return !g_bQueuedJob; }, 120000))
        return Fail("the job did not end", &sim);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();

    // The writes as the instrument got them; a step sent again after a
    // time-out is counted apart.
    size_t writes = 0;
    size_t repeated = 0;
    std::string last;
    for (const std::string& line : sim.Since(before, korvane::test::NativePrefix(serial))) {
        if (line.empty() || line[0] != 'W')
            continue;
        (line == last ? repeated : writes) += 1;
        last = line;
    }
    frame->GetLinkTimer().Stop();
    if (writes == 0)
        return Fail("the job wrote nothing", &sim);
    std::printf("send all %s: %zu writes in %.3f s (%.1f ms a write)", serial.c_str(), writes, seconds,
        1000.0 * seconds / static_cast<double>(writes));
    if (repeated > 0)
        std::printf(", %zu sent again", repeated);
    std::printf("\n");
    for (size_t i = shownBefore; i < boxes.texts.size(); ++i)
        std::printf("message box: %s\n", boxes.texts[i].c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    korvane::test::SimOptions options;
    options.serial.clear();
    options.release.clear();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--serial" || arg == "--release" || arg == "--sim") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--serial")
                options.serial = value;
            else if (arg == "--release")
                options.release = value;
            else
                options.extraArgs.push_back(value);
        } else {
            std::fprintf(stderr, "usage: korvane_send_all_run --serial <9 chars> --release <text> [--sim <option>]...\n");
            return 1;
        }
    }
    if (options.serial.size() != 9 || options.release.empty()) {
        std::fprintf(stderr, "send_all: give --serial (9 characters) and --release\n");
        return 1;
    }

    // Settings, state and program folders of its own, removed at the end.
    korvane::test::InitTestEnvironment();
    korvane::test::BeginTestFolders("send_all");
    std::string whyNot;
    std::unique_ptr<korvane::test::SimProcess> sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
    if (!sim) {
        korvane::test::CleanupTestEnvironment();
        return Fail("the simulator did not start: " + whyNot, nullptr);
    }

    auto* app = new CZenthaApp;
    wxApp::SetInstance(app);
    std::vector<std::string> args = {"korvane_send_all_run", "-c", "ser", "com1,9600,n", "-s", options.serial};
    std::vector<char*> cargs;
    for (std::string& a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);
    int cargc = static_cast<int>(args.size());
    int rc = 2;
    if (!wxEntryStart(cargc, cargs.data())) {
        rc = Fail("the toolkit did not start (no display?)", nullptr);
    } else {
        if (!app->OnInit()) {
            rc = Fail("the program did not start", sim.get());
        } else {
            rc = Measure(options.serial, *sim);
            if (GetMainWindow())
                GetMainWindow()->Close(true);
            korvane::test::PumpPosted();
            app->OnExit();
        }
        korvane::test::EndToolkit();
    }
    sim.reset();
    korvane::test::CleanupTestEnvironment();
    return rc;
}
