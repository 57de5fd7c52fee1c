// Converters of downloaded memory files against the plain reading of the
// same raw file: 50 MB files generated once per run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "download/ConvertDaily.h"
#include "download/ConvertEvents.h"
#include "download/ConvertHarmonics.h"
#include "download/ConvertInterval.h"
#include "download/ConvertPeriodic.h"
#include "download/ConvertSort.h"
#include "download/ConvertTables.h"
#include "download/ConvertWcap.h"
#include "platform/CString.h"
#include "state/Instrument.h"

namespace {

// Each record stream grows until it holds at least 52,428,800 characters, and since the size is
// tested between records, it ends with a whole one. Line heads and CR LF come on top: at 1,020
// data characters a line, some 51,400 lines add about 0.3 MB on disk.
constexpr size_t kFileBytes = 50u << 20;

// The folder is made at the first call and shared by the generated inputs and the converters'
// outputs. If it can't be made, files go to /tmp and no removal is registered, so /tmp itself is
// not deleted at exit.
std::string TempFolder()
{
    static std::string folder = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "korvane-bench-XXXXXX").string();
        const char* made = mkdtemp(tmpl.data());
        std::string path = made ? made : "";
        // The generated files go when the run ends.
        static char made_copy[4096];
        // The exit handler can't read `folder`: that string finishes construction after atexit is
        // called, so it is destroyed before the handler runs. The static array starts zeroed, and
        // the size test leaves at least one zero behind the copied path as its terminator.
        if (!path.empty() && path.size() < sizeof made_copy) {
            path.copy(made_copy, path.size());
            std::atexit([] { std::filesystem::remove_all(made_copy); });
        }
        return path.empty() ? std::string("/tmp") : path;
    }();
    return folder;
}

// Block lines of `lineLength` characters: a 4-character head and data.
void WriteBlocks(std::FILE* f, const std::string& stream, size_t lineLength)
{
    // The stream is cut at 0, 1020, 2040 and so on for a line length of 1,024, without regard to
    // records, so a record can continue behind the next line's head. lineLength must be above 4,
    // or the step is no longer positive and the loop doesn't advance properly.
    for (size_t at = 0; at < stream.size(); at += lineLength - 4) {
        std::fputs("B0K0", f);
        std::fwrite(stream.data() + at, 1, std::min(lineLength - 4, stream.size() - at), f);
        std::fputs("\r\n", f);
    }
}

// Type-1 display records of 8 variables in 1,024-character block lines.
const std::string& DisplayFile()
{
    // The initialiser of this local static runs once, so the file is built on the first call and
    // later calls only return its path. Benchmarks call it ahead of their timed loop, which keeps
    // generation out of the measurement.
    static std::string path = [] {
        std::string p = TempFolder() + "/display.dat";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fputs("R81_0000384,1,0102030405060708\r\n", f);
        // 118 characters stand before the first record: 114 fillers and the four of "2.2.".
        std::string stream = std::string(114, 'h') + "2.2.";
        stream.reserve(kFileBytes);
        char record[64];
        // Each pass appends 44 characters, a 12-digit hex time stamp and eight values of four
        // digits. For i = 25 the stamp is 0C021A011919: year 12, month 2, day 26, then 01:25:25.
        for (unsigned i = 0; stream.size() < kFileBytes; ++i) {
            std::snprintf(record, sizeof record, "%02X%02X%02X%02X%02X%02X", 7 + i % 20, 1 + i % 12, 1 + i % 28,
                          i % 24, i % 60, i % 60);
            stream += record;
            for (int v = 0; v < 8; ++v) {
                // The mask holds the value to four hex digits; a fifth would shift every record
                // after it.
                std::snprintf(record, sizeof record, "%04X", (i * 7 + v * 131) & 0x1FFF);
                stream += record;
            }
        }
        WriteBlocks(f, stream, 1024);
        std::fclose(f);
        return p;
    }();
    return path;
}

// Daily records of 8 counters in lines of an 8-character head and 1,016
// characters of data.
const std::string& DailyFile()
{
    static std::string path = [] {
        std::string p = TempFolder() + "/daily.dat";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::string stream;
        stream.reserve(kFileBytes);
        char record[16];
        for (unsigned i = 0; stream.size() < kFileBytes; ++i) {
            // The low bits hold 1 to 365, and i % 20 sits from bit 11 up, so the two never
            // overlap. For i = 21 this is 2048 + 22, written as 0816.
            std::snprintf(record, sizeof record, "%04X", ((i % 20) << 11) | (1 + i % 365));
            stream += record;
            for (int v = 0; v < 8; ++v) {
                std::snprintf(record, sizeof record, "%08X", i * 1000 + static_cast<unsigned>(v));
                stream += record;
            }
        }
        // WriteBlocks writes a four-character head, so the eight-character one needs its own loop;
        // 8 + 1,016 again makes 1,024 before the CR LF. Records are 68 characters long, so they
        // also run across line ends.
        for (size_t at = 0; at < stream.size(); at += 1016) {
            std::fputs("HEAD0000", f);
            std::fwrite(stream.data() + at, 1, std::min<size_t>(1016, stream.size() - at), f);
            std::fputs("\r\n", f);
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

// Type-5 scaled records of 20 variables in 1,024-character block lines.
const std::string& PeriodicFile()
{
    static std::string path = [] {
        std::string p = TempFolder() + "/periodic.dat";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::string setup = "R81_0000384,1,";
        for (int v = 0; v < 20; ++v)
            setup += "01";
        std::fputs((setup + "\r\n").c_str(), f);
        // The filler before the first record is 54 + 328 = 382 characters long.
        std::string stream = std::string(54 + 8 * 41, 'h');
        stream.reserve(kFileBytes);
        char field[32];
        for (unsigned i = 0; stream.size() < kFileBytes; ++i) {
            std::snprintf(field, sizeof field, "%02X%02X%02X%02X%02X%02X", 7 + i % 20, 1 + i % 12, 1 + i % 28,
                          i % 24, i % 60, i % 60);
            stream += field;
            for (int v = 0; v < 20; ++v) {
                // Each variable takes 12 characters: eight hex digits of value, then one digit and
                // three zeros. v % 16 keeps that digit single, so v = 17 gives 1000 just as v = 1
                // does. A whole record is 12 + 20 * 12 = 252 characters.
                std::snprintf(field, sizeof field, "%08X%X000", i * 13 + static_cast<unsigned>(v) * 977, v % 16);
                stream += field;
            }
        }
        WriteBlocks(f, stream, 1024);
        std::fclose(f);
        return p;
    }();
    return path;
}

// Type-4 records of 7 channels of 51 values (letter C) in 1,024-character
// block lines.
const std::string& HarmonicsFile()
{
    static std::string path = [] {
        std::string p = TempFolder() + "/harmonics.dat";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fputs("R81_0000384,1,7A7B7C7D7E7F80\r\n", f);
        std::string stream = std::string(102, 'h');
        stream.reserve(kFileBytes);
        char field[32];
        for (unsigned i = 0; stream.size() < kFileBytes; ++i) {
            std::snprintf(field, sizeof field, "%02X%02X%02X%02X%02X%02X", 7 + i % 20, 1 + i % 12, 1 + i % 28,
                          i % 24, i % 60, i % 60);
            stream += field;
            // The 357 values of four digits and the 12-digit stamp make 1,440 characters, so every
            // record spans more than one block line.
            for (int v = 0; v < 7 * 51; ++v) {
                std::snprintf(field, sizeof field, "%04X", (i * 7 + static_cast<unsigned>(v) * 131) & 0x3FFF);
                stream += field;
            }
        }
        WriteBlocks(f, stream, 1024);
        std::fclose(f);
        return p;
    }();
    return path;
}

// Reading the file in 64 KB pieces, as the converters' reader does.
void ReadWhole(benchmark::State& state, const std::string& path, size_t buffer)
{
    // The buffer is allocated once, outside the timed loop, so a pass costs only the open, the
    // reads and the close.
    std::vector<char> data(buffer);
    for (auto _ : state) {
        (void)_;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        size_t total = 0;
        for (size_t n; (n = std::fread(data.data(), 1, data.size(), f)) > 0;)
            total += n;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
    // The rate is based on the nominal stream size, not on the slightly larger file. The
    // converters below use the same figure, so their rates compare directly with these.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

// Type-8 events: 24-character records in lines of a 4-character prefix
// and 1,020 characters of data (a KDX 9300 file).
const std::string& EventsFile()
{
    static std::string path = [] {
        std::string p = TempFolder() + "/events.dat";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::string stream;
        stream.reserve(kFileBytes);
        char record[32];
        for (unsigned i = 0; stream.size() < kFileBytes; ++i) {
            // The widths add up to 24 characters, with the year written in full as four hex
            // digits. For i = 0 the record is 0307D0010100000000000000, where 07D0 is 2000.
            std::snprintf(record, sizeof record, "%02X%04X%02X%02X%02X%02X%02X%04X%04X", 3 + i % 36, 2000 + i % 20,
                          1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60, i % 16, (i * 37) & 0xFFFF);
            stream += record;
        }
        WriteBlocks(f, stream, 1024);
        std::fclose(f);
        return p;
    }();
    return path;
}

// 1,000,000 converted record lines of about 50 characters, out of order,
// with a header line.
const std::string& UnorderedLines()
{
    static std::string path = [] {
        std::string p = TempFolder() + "/unordered.txt";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fputs("Date\tTime\tV1\tV2\tV3\r\n", f);
        for (unsigned i = 0; i < 1000000; ++i) {
            // Multiplying by 7919 scatters the keys: i = 1 gives k = 7919 and a line starting
            // 24/07/23 23:29:05. From i = 542,363 on the unsigned product wraps, which is well
            // defined but means k may repeat. The trailing i keeps every line distinct.
            unsigned k = (i * 7919u) % 1000000u;
            std::fprintf(f, "%02u/%02u/%02u\t%02u:%02u:%02u\t230.%u\t231.%u\t229.%u\t%06u\r\n", 1 + k % 28,
                         1 + k / 28 % 12, k / 336 % 30, k % 24, k / 24 % 60, k / 1440 % 60, k % 10, k % 7, k % 3, i);
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

void BM_ReadEventsFile(benchmark::State& state) { ReadWhole(state, EventsFile(), 1 << 16); }

void BM_ConvertType8Records(benchmark::State& state)
{
    const std::string out = TempFolder() + "/events.txt";
    const std::string& raw = EventsFile();
    // The record must exist before g_pInstrument is written through, and it is deleted again once
    // the loop is done.
    CreateInstrumentRecord();
    g_pInstrument->m_strSerialNumber = "WAAH12345";
    g_pInstrument->m_strModel = "KDX 9300";
    for (auto _ : state) {
        (void)_;
        // Opening with "wb" empties the output, so no pass starts with the text of the one before.
        // This small cost is inside the timing.
        std::fclose(std::fopen(out.c_str(), "wb"));
        ConvertType8Records(CString(raw), CString(out));
    }
    DeleteInstrumentRecord();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

void BM_SortUnorderedFile(benchmark::State& state)
{
    const std::string& source = UnorderedLines();
    const std::string copy = TempFolder() + "/unordered.copy";
    const std::string out = TempFolder() + "/ordered.txt";
    for (auto _ : state) {
        // Restoring the input and removing the old output are not timed. The sort works on a copy,
        // so the shared source stays unordered for the next pass; on the first pass there is no
        // output yet, and remove just returns false.
        state.PauseTiming();
        std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(out);
        state.ResumeTiming();
        SortUnorderedFile(CString(copy), CString(out), 7);
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(source)) / (1 << 20);
}

// Registration only records the function. An input file is generated when a benchmark that uses it
// first runs, so a filtered run builds just the files it needs.
BENCHMARK(BM_ReadEventsFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertType8Records)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortUnorderedFile)->Unit(benchmark::kMillisecond);

// Waveform captures of the default setup (7 periods of 8 samples, records
// of 316 characters) in lines of a 4-character prefix and 1,020 characters.
const std::string& WcapFile()
{
    static std::string path = [] {
        std::string p = TempFolder() + "/wcap.dat";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fputs("R81_setup\r\n", f);
        std::string stream;
        stream.reserve(kFileBytes);
        char field[80];
        for (unsigned i = 0; stream.size() < kFileBytes; ++i) {
            // The stamp starts with the day, then month and year, unlike the other generators.
            // These fields come to 64 characters, which with 7 * 4 and 56 * 4 below give the 316
            // of a record.
            std::snprintf(field, sizeof field, "%02X%02X%02X%02X%02X%02X%04X%04X%04X%012X%04X%04X%04X%04X%04X%04X%04X",
                          1 + i % 28, 1 + i % 12, i % 30, i % 24, i % 60, i % 60, i % 100, i % 5, i % 3, i % 100000,
                          i % 100, 23000 + i % 100, 22000 + i % 77, i & 0xFFFF, (i * 3) & 0xFFFF, 3932, i % 7);
            stream += field;
            for (int k = 0; k < 7; ++k) {
                std::snprintf(field, sizeof field, "%04X", 23000 + (i + static_cast<unsigned>(k)) % 200);
                stream += field;
            }
            // 56 is 7 periods of 8 samples; the mask keeps each sample at four digits.
            for (int k = 0; k < 56; ++k) {
                std::snprintf(field, sizeof field, "%04X", (i * 31 + static_cast<unsigned>(k) * 977) & 0xFFFF);
                stream += field;
            }
        }
        WriteBlocks(f, stream, 1024);
        std::fclose(f);
        return p;
    }();
    return path;
}

void BM_ReadWcapFile(benchmark::State& state) { ReadWhole(state, WcapFile(), 1 << 16); }

void BM_ConvertWcapFile(benchmark::State& state)
{
    const std::string out = TempFolder() + "/wcap.txt";
    // The input is built before the environment changes. The new XDG_CONFIG_HOME then stays in
    // force for the rest of the process.
    const std::string& raw = WcapFile();
    // The default capture setup: no settings of the user's.
    setenv("XDG_CONFIG_HOME", TempFolder().c_str(), 1);
    for (auto _ : state) {
        (void)_;
        ConvertWcapFile(CString(raw), CString(out));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

BENCHMARK(BM_ReadWcapFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertWcapFile)->Unit(benchmark::kMillisecond);

void BM_ReadDisplayFile(benchmark::State& state) { ReadWhole(state, DisplayFile(), 1 << 16); }
// The same file in 4 KB pieces, to show what the buffer size alone costs.
void BM_ReadDisplayFile4K(benchmark::State& state) { ReadWhole(state, DisplayFile(), 4096); }
void BM_ReadDailyFile(benchmark::State& state) { ReadWhole(state, DailyFile(), 1 << 16); }

void BM_ConvertDisplayRecords(benchmark::State& state)
{
    const std::string out = TempFolder() + "/display.txt";
    const std::string& raw = DisplayFile();
    for (auto _ : state) {
        (void)_;
        // This converter writes to a stream that the caller opens and closes, so the final flush
        // in fclose counts towards the pass.
        std::FILE* f = std::fopen(out.c_str(), "wb");
        ConvertDisplayRecords(CString(raw), f, "ENR");
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

void BM_ConvertDailyRecords(benchmark::State& state)
{
    const std::string out = TempFolder() + "/daily.txt";
    const std::string& raw = DailyFile();
    for (auto _ : state) {
        (void)_;
        std::fclose(std::fopen(out.c_str(), "wb"));
        ConvertDailyRecords(CString(raw), CString(out));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

void BM_ReadPeriodicFile(benchmark::State& state) { ReadWhole(state, PeriodicFile(), 1 << 16); }
void BM_ReadHarmonicsFile(benchmark::State& state) { ReadWhole(state, HarmonicsFile(), 1 << 16); }

void BM_ConvertType5ScaledRecords(benchmark::State& state)
{
    const std::string out = TempFolder() + "/periodic.txt";
    const std::string& raw = PeriodicFile();
    // One code for each of the file's 20 variables, 27 at even places and 11 at odd ones. The
    // table is global and keeps these values after the benchmark.
    for (int j = 0; j < 20; ++j)
        g_anSampleColumnCode[j] = j % 2 ? 11 : 27;
    for (auto _ : state) {
        (void)_;
        std::FILE* f = std::fopen(out.c_str(), "wb");
        ConvertType5ScaledRecords(CString(raw), f);
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

void BM_ConvertType4Records(benchmark::State& state)
{
    const std::string out = TempFolder() + "/harmonics.txt";
    const std::string& raw = HarmonicsFile();
    // Model, release and the seven slot codes, 100 to 106, are set before the first pass. The
    // release ends in the letter C, matching the 51 values per channel that HarmonicsFile
    // generates.
    CreateInstrumentRecord();
    g_pInstrument->m_strModel = "KDX 9201";
    g_pInstrument->m_strRelease = "5.00      C";
    for (int c = 0; c < 7; ++c)
        g_anHarmonicsSlotCode[c] = 100 + c;
    for (auto _ : state) {
        (void)_;
        std::FILE* f = std::fopen(out.c_str(), "wb");
        ConvertType4Records(CString(raw), f);
        std::fclose(f);
    }
    DeleteInstrumentRecord();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

BENCHMARK(BM_ReadPeriodicFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertType5ScaledRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadHarmonicsFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertType4Records)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDisplayFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDisplayFile4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertDisplayRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDailyFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertDailyRecords)->Unit(benchmark::kMillisecond);

} // namespace
