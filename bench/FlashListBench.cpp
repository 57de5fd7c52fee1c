// Storing a full flash file list: an answer of 5,000 entries becomes 20,001
// keys of "FLASH SETUP" in the settings file, written in one go.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "instrument/FlashSetup.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"

namespace {

// The settings file name and the language strings are set before the loop, so each pass stores the
// same answer into a file in a temporary folder.
void BM_StoreFlashFileList5000(benchmark::State& state)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvane-flashbench-XXXXXX").string();
    const std::string dir = mkdtemp(tmpl.data()) ? tmpl : std::string();
    if (dir.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    SetProfileFileName((dir + "/kor_vane.ini").c_str());
    SetLangString(60641, ",ENR,FEN,MMX,HAR,PER,VDR,Mam,Evl,WC1,WC2,Wfc,NONE,TC1,TC2,TC3");
    SetLangString(76, "Off");
    SetLangString(77, "On");
    std::string answer;
    // A semicolon goes before each entry but the first: 5,000 entries of 24 characters and 4,999
    // separators make 124,999 characters.
    for (int n = 0; n < 5000; ++n)
        answer += (n ? ";" : "") + std::string("01,120331235900,3,1536,1");
    const CString text(answer.c_str());
    for (auto _ : state) {
        const CString ids = StoreFlashFileList(text);
        // A complete result has two characters for each of the 5,000 entries; another length marks
        // the run as failed.
        if (ids.GetLength() != 10000)
            state.SkipWithError("the list was not stored whole");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StoreFlashFileList5000)->Unit(benchmark::kMillisecond);

} // namespace
