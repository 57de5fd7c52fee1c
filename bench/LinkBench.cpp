// The link state machine's own cost: one idle tick (a request is out, the
// answer has not come) and one scan of a 1,000-byte answer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <memory>
#include <pty.h>
#include <string>
#include <unistd.h>

#include "state/MainFrameState.h"
#include "tests/support/AssembledFrameState.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "link/LinkTimer.h"
#include "link/SerialLink.h"
#include "platform/Profile.h"

namespace {

// A private settings folder and a pseudo-terminal as COM1, made once.
struct LinkBenchWorld {
    LinkBenchWorld()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "korvane-linkbench-XXXXXX").string();
        root = mkdtemp(tmpl.data()) ? tmpl : std::string("/tmp");
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
        setenv("KORVANE_PROGRAM_DIR", root.c_str(), 1);
        SetProfileFileName("kor_vane.ini");
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
            WriteProfileString("COM PORTS", "COM1", name);
        }
        g_pfnLinkSleep = [](int) {};
        frame = std::make_unique<AssembledFrameState>();
        frame->FillCommandTable();
        frame->m_nComPort = 0;
        frame->m_nBaudIndex = 4;
        frame->m_bLinkPaused = FALSE;
    }
    ~LinkBenchWorld()
    {
        frame.reset();
        close(master);
        close(slave);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root;
    int master = -1;
    int slave = -1;
    std::unique_ptr<CMainFrameState> frame;
};

LinkBenchWorld& World()
{
    static LinkBenchWorld world;
    return world;
}

void BM_LinkIdleTick(benchmark::State& state)
{
    LinkBenchWorld& world = World();
    g_nLinkState = LINK_PREPARE;
    LinkTimerProc(); // builds the poll
    LinkTimerProc(); // opens the port and sends it
    if (g_nLinkState != LINK_RECEIVE) {
        state.SkipWithError("the link did not reach its receive state");
        return;
    }
    char drain[256];
    while (read(world.master, drain, sizeof drain) > 0) {
    }
    for (auto _ : state) {
        g_nReceiveTicks = 0; // never time out
        LinkTimerProc();
    }
    benchmark::DoNotOptimize(g_nReceiveLength);
}
BENCHMARK(BM_LinkIdleTick)->Unit(benchmark::kMicrosecond);

void BM_ScanAnswer1000Bytes(benchmark::State& state)
{
    World();
    // STX, 998 text bytes, ETX: the whole frame up to its check byte.
    std::string frame = "\x02" + std::string(998, 'A') + "\x03";
    for (auto _ : state) {
        std::memcpy(g_pReceiveBuffer, frame.data(), frame.size());
        g_nScanStart = 0;
        g_nFrameScanState = SCAN_WAIT_STX;
        g_byBcc = g_byNulMask = 0;
        benchmark::DoNotOptimize(ScanAnswerBytes(static_cast<int>(frame.size())));
    }
}
BENCHMARK(BM_ScanAnswer1000Bytes)->Unit(benchmark::kMicrosecond);

} // namespace
