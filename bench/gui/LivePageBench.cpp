// One full repaint of a live page into a memory DC, as the view does it on
// every paint: the HVL 2400 pages (the most texts) and a large table page.
// Needs a display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/app.h>
#include <wx/init.h>

#include "liveview/PageDrawing.h"
#include "liveview/SlideTables.h"
#include "liveview/ui/SlideDcTarget.h"
#include "platform/LangStrings.h"
#include "state/Instrument.h"

namespace {

// The English captions, so texts have their real lengths.
void LoadEnglishStrings()
{
    const std::filesystem::path dir = std::filesystem::path(KORVANE_BENCH_SOURCE_DIR) / "lang" / "English";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Matches only at position 0, so other files in the folder are passed over.
        if (name.rfind("strings", 0) != 0)
            continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            const size_t tab = line.find('\t');
            // With a digit in front, stoul below has a number to read. A line of 12, a tab and abc
            // sets string 12 to abc; lines of another form are skipped.
            if (tab == std::string::npos || line.empty() || line[0] < '0' || line[0] > '9')
                continue;
            SetLangString(static_cast<UINT>(std::stoul(line.substr(0, tab))), line.substr(tab + 1).c_str());
        }
    }
}

void FillValues(CInstrument& inst)
{
    // Every code gets a plain value first; the packed texts below then replace some of them, so
    // this loop has to come first.
    for (int code = 0; code < 320; ++code)
        inst.m_astrValue[code] = "230.1k";
    // Packed texts of the HVL 2400: 12, 4 or 16 fields of six characters.
    auto packed = [](int fields) {
        // Each field is five characters and a blank, so 12 fields make 72 characters.
        CString text;
        for (int k = 0; k < fields; ++k)
            text += "012.3 ";
        return text;
    };
    for (int code : {8, 12, 20, 24, 16})
        inst.m_astrValue[code] = packed(12);
    for (int code : {7, 11, 19, 23, 15})
        inst.m_astrValue[code] = packed(4);
    for (int code : {36, 35, 42, 43, 44, 45, 46, 47})
        inst.m_astrValue[code] = packed(16);
}

// Points the global instrument at the caller's local one while it draws, and puts the old pointer
// back before that object goes out of scope.
void Repaint(benchmark::State& state, CInstrument& inst)
{
    const int width = 1024, height = 1400;
    CInstrument* saved = g_pInstrument;
    g_pInstrument = &inst;
    CSlidePage page;
    page.m_nFontHeight = 19;
    wxFont font(wxSize(0, page.m_nFontHeight), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
    // Creating and clearing the bitmap is part of the measured time; the page and the font are
    // made once outside it.
    for (auto _ : state) {
        wxBitmap bitmap(width, height);
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetFont(font);
        dc.SetBackgroundMode(wxTRANSPARENT);
        CDcSlideTarget target(dc, nullptr, &page);
        page.DrawTablePage(target, inst, FALSE, TRUE, width, height, dc.GetCharHeight());
        // Releases the bitmap from the DC before it is handed on as the result.
        dc.SelectObject(wxNullBitmap);
        benchmark::DoNotOptimize(bitmap);
    }
    g_pInstrument = saved;
}

void BM_Hvl2400SingleLines(benchmark::State& state)
{
    CInstrument inst;
    inst.m_strModel = "HVL 2400";
    inst.m_nPhaseMapMode = 1;
    inst.m_bConnected = 1;
    FillValues(inst);
    Repaint(state, inst);
}
BENCHMARK(BM_Hvl2400SingleLines)->Unit(benchmark::kMillisecond);

// Differs from the other benchmark in the instrument's identity and in leaving the phase map mode
// at its default; values and drawing are the same.
void BM_Kdx9300TablePage(benchmark::State& state)
{
    CInstrument inst;
    inst.m_strSerialNumber = "W00H00001";
    inst.m_strModel = "KDX 9300";
    inst.m_strRelease = "2.00";
    inst.m_bConnected = 1;
    FillValues(inst);
    Repaint(state, inst);
}
BENCHMARK(BM_Kdx9300TablePage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The toolkit needs its application object before it starts; wxEntryCleanup deletes it. No
    // event loop runs.
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
        return 1;
    // Captions and tables are loaded once, ahead of the benchmarks, and so stay out of the
    // timings.
    LoadEnglishStrings();
    BuildSlideTables();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    FreeSlideTables();
    wxEntryCleanup();
    return 0;
}
