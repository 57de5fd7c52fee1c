// Settings writes as a setup decode does them: many single-key writes to a
// file of some hundred keys, each one an atomic replace of the file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Profile.h"

namespace {

constexpr int kSections = 10;
constexpr int kKeysPerSection = 50; // 500 keys in all
constexpr int kCalls = 1000;

std::string MakeTempFolder()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvane-bench-XXXXXX").string();
    const char* made = mkdtemp(tmpl.data());
    return made ? made : "/tmp";
}

CString SectionName(int i) { return FormatC("Section %d", i % kSections); }
CString KeyName(int i) { return FormatC("Key %03d", i % kKeysPerSection); }

void Seed(const std::string& path)
{
    CProfileBatch batch(path.c_str());
    for (int s = 0; s < kSections; ++s)
        for (int k = 0; k < kKeysPerSection; ++k)
            batch.WriteInt(SectionName(s), KeyName(k), s * 1000 + k);
}

// One benchmark iteration is kCalls WriteProfileString calls; each call is
// timed on its own and the median reported as "median_us".
void BM_WriteProfileString(benchmark::State& state)
{
    const std::string dir = MakeTempFolder();
    const std::string path = dir + "/kor_vane.ini";
    Seed(path);
    SetProfileFileName(path.c_str());
    std::vector<double> perCall;
    perCall.reserve(kCalls);
    int n = 0;
    for (auto _ : state) {
        perCall.clear();
        for (int i = 0; i < kCalls; ++i, ++n) {
            // Spread over sections and keys; the value changes on every call.
            CString section = SectionName(n / 7);
            CString key = KeyName(n * 13);
            CString value = FormatC("%d", n);
            auto t0 = std::chrono::steady_clock::now();
            BOOL ok = WriteProfileString(section, key, value);
            auto t1 = std::chrono::steady_clock::now();
            if (!ok)
                state.SkipWithError("write failed");
            perCall.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
    std::sort(perCall.begin(), perCall.end());
    state.counters["median_us"] = perCall[perCall.size() / 2];
    state.counters["p90_us"] = perCall[perCall.size() * 9 / 10];
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteProfileString)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same 500 keys written through one batch (one replace).
void BM_ProfileBatch500(benchmark::State& state)
{
    const std::string dir = MakeTempFolder();
    const std::string path = dir + "/batch.ini";
    Seed(path);
    int n = 0;
    for (auto _ : state) {
        CProfileBatch batch(path.c_str());
        for (int s = 0; s < kSections; ++s)
            for (int k = 0; k < kKeysPerSection; ++k)
                batch.WriteInt(SectionName(s), KeyName(k), ++n);
        if (!batch.Commit())
            state.SkipWithError("commit failed");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ProfileBatch500)->Unit(benchmark::kMillisecond);

// A flash file-list answer of 5,000 entries: 20,001 keys in one section,
// through one batch, against writing the same file's bytes once.
constexpr int kBigKeys = 20000;

void BM_ProfileBatch20000(benchmark::State& state)
{
    const std::string dir = MakeTempFolder();
    const std::string path = dir + "/big.ini";
    for (auto _ : state) {
        std::filesystem::remove(path);
        CProfileBatch batch(path.c_str());
        batch.WriteString("FLASH SETUP", "Count", "5000");
        for (int n = 1; n <= kBigKeys; ++n)
            batch.WriteString("FLASH SETUP", FormatC("File%d", n), "PER,On");
        if (!batch.Commit())
            state.SkipWithError("commit failed");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ProfileBatch20000)->Unit(benchmark::kMillisecond);

void BM_WriteSameFileOnce(benchmark::State& state)
{
    const std::string dir = MakeTempFolder();
    const std::string path = dir + "/big.ini";
    for (auto _ : state) {
        // The same text, made from the same data, as one file.
        std::string bytes = "[FLASH SETUP]\r\nCount=5000\r\n";
        for (int n = 1; n <= kBigKeys; ++n)
            bytes += FormatC("File%d", n).str() + "=PER,On\r\n";
        // As a settings write stores a file: a new file, then renamed over the old.
        const std::string temp = path + ".new";
        std::FILE* f = std::fopen(temp.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0 ||
            std::rename(temp.c_str(), path.c_str()) != 0)
            state.SkipWithError("write failed");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteSameFileOnce)->Unit(benchmark::kMillisecond);

} // namespace
