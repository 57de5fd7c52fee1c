// Runs one converter once on a generated raw file, as a whole process, so
// that it can be timed beside `cat` of its output (and the sorts beside GNU
// sort). Usage:
//   korvane_convert_run gen KIND RAW [MB]   writes a raw file of about MB (50)
//   korvane_convert_run run KIND RAW OUT    converts RAW into OUT
// KIND: display daily minmax harmonics periodic type7 type8 type11 wcap vdrop
//       vdropring (voltage drop in time order but for one wrap)
//       sort7 sort8 (the sorts take converted text; their input is deleted).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "download/ConvertDaily.h"
#include "download/ConvertEvents.h"
#include "download/ConvertHarmonics.h"
#include "download/ConvertInterval.h"
#include "download/ConvertMinMax.h"
#include "download/ConvertPeriodic.h"
#include "download/ConvertSort.h"
#include "download/ConvertTables.h"
#include "download/ConvertType11.h"
#include "download/ConvertType7.h"
#include "download/ConvertVdrop.h"
#include "download/ConvertWcap.h"
#include "platform/CString.h"
#include "state/Instrument.h"

namespace {

// Length the generated stream must reach, in characters before it is cut into lines. Block heads
// and line ends come on top: a line of 1020 data characters takes 1026 in the file.
size_t g_bytes = 50u << 20;

// The width is a minimum and nothing is cut off: a value too large for it prints longer and shifts
// every field behind it. Callers therefore mask or wrap values to fit, such as 0x1FFF for four
// digits.
void Hex(std::string& out, unsigned value, int digits)
{
    char text[24];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    out += text;
}

// Six hex pairs YYMMDDhhmmss for record i.
void Stamp(std::string& out, unsigned i)
{
    // Each field wraps on its own count, so stamps do not rise with i: the hour falls back to 0 at
    // i = 24. Days stop at 28, which every month has. For i = 30 the pairs are 11 07 03 06 1E 1E.
    Hex(out, 7 + i % 20, 2);
    Hex(out, 1 + i % 12, 2);
    Hex(out, 1 + i % 28, 2);
    Hex(out, i % 24, 2);
    Hex(out, i % 60, 2);
    Hex(out, i % 60, 2);
}

// Block lines of `lineLength` characters: a `head` and data.
void WriteBlocks(std::FILE* f, const std::string& stream, size_t data, const char* head)
{
    // Cuts by length alone, so a record may begin on one line and end on the next. The last line
    // is simply shorter, without padding. `data` must not be 0, or the loop would not advance.
    for (size_t at = 0; at < stream.size(); at += data) {
        std::fputs(head, f);
        std::fwrite(stream.data() + at, 1, std::min(data, stream.size() - at), f);
        std::fputs("\r\n", f);
    }
}

std::string Stream(size_t reserve)
{
    std::string s;
    // The spare 4096 exceeds the part of a record by which a filling loop can pass its target; the
    // longest such record, of harmonics, has 1440 characters.
    s.reserve(reserve + 4096);
    return s;
}

// Builds the whole stream in memory and then cuts it into lines; only the sort kinds print their
// rows straight to the file. The layout of each kind has to match the converter that Run picks for
// the same name.
bool Generate(const std::string& kind, const char* path)
{
    // Opened before the kind is looked at, so an unknown kind still leaves an empty file behind.
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    std::string s = Stream(g_bytes);
    if (kind == "display") {
        std::fputs("R81_0000384,1,0102030405060708\r\n", f);
        // 118 characters stand before the first record. They count toward g_bytes, and each record
        // adds 44: a stamp of 12 and eight values of four.
        s = std::string(114, 'h') + "2.2.";
        for (unsigned i = 0; s.size() < g_bytes; ++i) {
            Stamp(s, i);
            for (unsigned v = 0; v < 8; ++v)
                Hex(s, (i * 7 + v * 131) & 0x1FFF, 4);
        }
        WriteBlocks(f, s, 1020, "B0K0");
    } else if (kind == "daily") {
        for (unsigned i = 0; s.size() < g_bytes; ++i) {
            // Two counters in one field: the low 11 bits hold 1 to 365, the bits above them 0 to
            // 19. For i = 21 that is 2048 + 22, written 0816.
            Hex(s, ((i % 20) << 11) | (1 + i % 365), 4);
            for (unsigned v = 0; v < 8; ++v)
                Hex(s, i * 1000 + v, 8);
        }
        WriteBlocks(f, s, 1016, "HEAD0000");
    } else if (kind == "periodic" || kind == "minmax") {
        std::string setup = "R81_0000384,1,";
        // Twenty pairs in the setup line, as many as the values in each record below.
        for (int v = 0; v < 20; ++v)
            setup += "01";
        std::fputs((setup + "\r\n").c_str(), f);
        // 382 characters come before the first record. A record then takes 252: the stamp and
        // twenty groups of eight digits, one digit and three zeros.
        s = std::string(54 + 8 * 41, 'h');
        for (unsigned i = 0; s.size() < g_bytes; ++i) {
            Stamp(s, i);
            for (unsigned v = 0; v < 20; ++v) {
                Hex(s, i * 13 + v * 977, 8);
                Hex(s, v % 16, 1);
                s += "000";
            }
        }
        WriteBlocks(f, s, 1020, "B0K0");
    } else if (kind == "harmonics") {
        std::fputs("R81_0000384,1,7A7B7C7D7E7F80\r\n", f);
        s = std::string(102, 'h');
        for (unsigned i = 0; s.size() < g_bytes; ++i) {
            Stamp(s, i);
            // 51 values for each of the seven pairs in the setup line, 357 in all.
            for (unsigned v = 0; v < 7 * 51; ++v)
                Hex(s, (i * 7 + v * 131) & 0x3FFF, 4);
        }
        WriteBlocks(f, s, 1020, "B0K0");
    } else if (kind == "type7") {
        // Current, energy and frequency fields (mask 0100084).
        std::fputs("R81_00000000,1,00100084\r\n", f);
        s = "00000000000A00000000";
        for (unsigned i = 0; s.size() < g_bytes; ++i) {
            Stamp(s, i);
            Hex(s, 2 + i % 5, 4);
            // The top bit is set on a count below 300, so i = 5 gives 8005.
            Hex(s, 0x8000 | (i % 300), 4);
            Hex(s, i % 200, 4);
            // Runs from 7FF0 to 800D and so crosses the 16-bit sign limit: i % 30 = 15 gives 7FFF,
            // 16 gives 8000.
            Hex(s, 0x7FF0 + i % 30, 4);
            Hex(s, i % 1000, 4);
            Hex(s, 10000 + i, 8);
            // The same top-bit case in a field of 32 bits.
            Hex(s, 0x80000000u | i, 8);
            Hex(s, 0x7FF0 + i % 30, 4);
            Hex(s, i * 3, 8);
            Hex(s, 5000 + i % 10, 4);
            Hex(s, i % 2, 4);
            Hex(s, 0x7FFF, 4);
            Hex(s, i % 700, 4);
        }
        WriteBlocks(f, s, 496, "B0K0");
    } else if (kind == "type8") {
        for (unsigned i = 0; s.size() < g_bytes; ++i) {
            // The format yields 24 characters and the terminator. For i = 1 the record is 04 07D1
            // 02 02 01 01 01 0001 0025, with four digits for the year where Stamp writes two.
            char record[40];
            std::snprintf(record, sizeof record, "%02X%04X%02X%02X%02X%02X%02X%04X%04X", 3 + i % 36,
                2000 + i % 20, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60, i % 16, (i * 37) & 0xFFFF);
            s += record;
        }
        WriteBlocks(f, s, 1020, "B0K0");
    } else if (kind == "type11") {
        std::fputs("HDR00000453009210307138824004001800000000000200000000000000400000064\r\n", f);
        for (unsigned i = 0; s.size() < g_bytes; ++i)
            Hex(s, (i * 977) & 0xFFFF, 4);
        WriteBlocks(f, s, 1016, "DATA0000");
    } else if (kind == "wcap") {
        std::fputs("R81_setup\r\n", f);
        for (unsigned i = 0; s.size() < g_bytes; ++i) {
            char field[96];
            // The first three pairs run over 28, 12 and 30 values, the reverse of the order in
            // Stamp. This part has 64 characters; the 63 values appended below bring the record to
            // 316.
            std::snprintf(field, sizeof field, "%02X%02X%02X%02X%02X%02X%04X%04X%04X%012X%04X%04X%04X%04X%04X%04X%04X",
                1 + i % 28, 1 + i % 12, i % 30, i % 24, i % 60, i % 60, i % 100, i % 5, i % 3, i % 100000, i % 100,
                23000 + i % 100, 22000 + i % 77, i & 0xFFFF, (i * 3) & 0xFFFF, 3932, i % 7);
            s += field;
            for (unsigned k = 0; k < 7; ++k)
                Hex(s, 23000 + (i + k) % 200, 4);
            for (unsigned k = 0; k < 56; ++k)
                Hex(s, (i * 31 + k * 977) & 0xFFFF, 4);
        }
        WriteBlocks(f, s, 1020, "B0K0");
    } else if (kind == "vdrop") {
        std::fputs("R81_setup\r\n", f);
        for (unsigned i = 0; s.size() < g_bytes; ++i) {
            Stamp(s, i);
            Hex(s, i % 1000, 4);
            Hex(s, i % 3, 2);
            Hex(s, 0x4000 + i % 2000, 4);
            Hex(s, i % 100000, 8);
        }
        WriteBlocks(f, s, 1020, "B0K0");
    } else if (kind == "vdropring") {
        // Whole 100-sample records in time order but for one wrap of the
        // ring, as a full event memory gives them.
        std::fputs("R81_setup\r\n", f);
        // The setup line takes 11 characters and the first block head 4, so 29 zeros bring the
        // first record to offset 44. A change to either text changes this count.
        s = std::string(29, '0'); // the stream starts 44 characters into the file
        const size_t recordLength = 1344;
        // Rounded down, so that only whole records are written: 39009 for 50 MB. Below 1344
        // characters it is 0, and the loop with its division by n never runs.
        const unsigned n = static_cast<unsigned>(g_bytes / recordLength);
        std::string record;
        for (unsigned i = 0; i < n; ++i) {
            // Starts a third of the way in, climbs by 37 a record and drops to 0 once. With n =
            // 39009, t begins at 13003 * 37 = 481111 and is 0 at i = 26006.
            const unsigned t = ((i + n / 3) % n) * 37;
            record.assign(recordLength, '0');
            record[3] = static_cast<char>('0' + i % 3);
            // 2419200 is 28 days of seconds and 201600 a twelfth of that, so the first three
            // fields roll over together and the stamp rises with t. For t = 481111 it is 7, 3, 6,
            // 13, 38, 31.
            const unsigned stamp[6] = {7 + t / 2419200 % 12, 1 + t / 201600 % 12, 1 + t / 86400 % 28,
                                       t / 3600 % 24, t / 60 % 60, t % 60};
            std::string text;
            for (unsigned v : stamp) {
                // One pair for each decimal digit, not for the number: 13 becomes 0103.
                Hex(text, v / 10, 2);
                Hex(text, v % 10, 2);
            }
            Hex(text, t % 100, 4);
            // The text has 28 characters and replaces as many, so the record keeps its length and
            // later offsets hold.
            record.replace(80, text.size(), text);
            record.replace(48, 4, "00E6");
            text.clear();
            for (unsigned k = 0; k < 100; ++k)
                Hex(text, 9000 + (i * 31 + k * 977) % 2000, 8);
            // Slots of 12 characters from offset 128: four zeros, then the value. The last slot
            // ends at 1328, inside the record's 1344.
            for (unsigned k = 0; k < 100; ++k)
                record.replace(128 + 12 * k + 4, 8, text, 8 * k, 8);
            s += record;
        }
        WriteBlocks(f, s, 1020, "B0K0");
    } else if (kind == "sort7" || kind == "sort8") {
        // Converted rows out of time order behind a header line.
        std::fputs("Date\tTime\tV1\tV2\tV3\r\n", f);
        // A sort7 row has 44 characters while i fits six digits, so the file comes out smaller
        // than g_bytes.
        const unsigned rows = static_cast<unsigned>(g_bytes / 52);
        for (unsigned i = 0; i < rows; ++i) {
            // 7919 is prime, so each k comes up once unless rows is a multiple of it. The product
            // passes 32 bits at the default size, hence ull. Stamps repeat every 604800 values of
            // k; the last column, i, tells such rows apart.
            const unsigned k = static_cast<unsigned>((i * 7919ull) % rows);
            if (kind == "sort7")
                std::fprintf(f, "%02u/%02u/%02u\t%02u:%02u:%02u\t230.%u\t231.%u\t229.%u\t%06u\r\n", 1 + k % 28,
                    1 + k / 28 % 12, k / 336 % 30, k % 24, k / 24 % 60, k / 1440 % 60, k % 10, k % 7, k % 3, i);
            else
                std::fprintf(f, "%02u/%02u/%04u\t%02u:%02u:%02u\tEvent %u\t%u\t%06u\r\n", 1 + k % 28,
                    1 + k / 28 % 12, 2000 + k / 336 % 30, k % 24, k / 24 % 60, k / 1440 % 60, k % 36, k % 16, i);
        }
    } else {
        std::fclose(f);
        return false;
    }
    // Closing writes out what is still buffered, so a failure there counts as a failed generation.
    return std::fclose(f) == 0;
}

// Sets the globals and instrument fields for the kind, then calls its converter. Returns 0 when
// converted, 1 when the converter failed and 2 for an unknown kind.
int Run(const std::string& kind, const CString& raw, const CString& out)
{
    CreateInstrumentRecord();
    CInstrument* inst = g_pInstrument;
    ConvertResult result = ConvertResult::Done;
    // For converters that write to an open stream. When OUT cannot be opened the converter is not
    // called at all.
    auto withFile = [&](auto convert) {
        std::FILE* f = std::fopen(out.c_str(), "wb");
        if (!f)
            return ConvertResult::OutputUnwritable;
        ConvertResult r = convert(f);
        std::fclose(f);
        return r;
    };
    // For converters that take the path: rows of an earlier run are gone before they start.
    auto emptied = [&] { std::fclose(std::fopen(out.c_str(), "wb")); };
    if (kind == "display") {
        result = withFile([&](std::FILE* f) { return ConvertDisplayRecords(raw, f, "ENR"); });
    } else if (kind == "daily") {
        emptied();
        result = ConvertDailyRecords(raw, out);
    } else if (kind == "periodic" || kind == "minmax") {
        // One code for each of the twenty values in a generated record: 27 in even slots, 11 in
        // odd ones.
        for (int j = 0; j < 20; ++j)
            g_anSampleColumnCode[j] = j % 2 ? 11 : 27;
        result = withFile([&](std::FILE* f) {
            return kind == "periodic" ? ConvertType5ScaledRecords(raw, f) : ConvertType3ScaledRecords(raw, f);
        });
    } else if (kind == "harmonics") {
        inst->m_strModel = "KDX 9201";
        inst->m_strRelease = "5.00      C";
        for (int c = 0; c < 7; ++c)
            g_anHarmonicsSlotCode[c] = 100 + c;
        result = withFile([&](std::FILE* f) { return ConvertType4Records(raw, f); });
    } else if (kind == "type7") {
        inst->m_strSerialNumber = "WAAH12345";
        inst->m_strModel = "KDX 9300";
        inst->m_strRelease = "2.00";
        emptied();
        result = ConvertType7Records(raw, out);
    } else if (kind == "type8") {
        inst->m_strSerialNumber = "WAAH12345";
        inst->m_strModel = "KDX 9300";
        emptied();
        result = ConvertType8Records(raw, out);
    } else if (kind == "type11") {
        result = ConvertType11Records(raw, out);
    } else if (kind == "wcap") {
        result = ConvertWcapFile(raw, out);
    } else if (kind == "vdrop" || kind == "vdropring") {
        result = ConvertVdropFile(raw, out);
    } else if (kind == "sort7" || kind == "sort8") {
        // A result of an earlier run must not be there when the sort begins.
        std::remove(out.c_str());
        result = SortUnorderedFile(raw, out, kind == "sort7" ? 7 : 8);
    } else {
        std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
        return 2;
    }
    DeleteInstrumentRecord();
    if (result != ConvertResult::Done) {
        std::fprintf(stderr, "conversion failed (%d)\n", static_cast<int>(result));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "gen") == 0) {
        // MB are units of 1048576: 10 gives 10485760 characters. Text without a leading number
        // counts as 0 and leaves no generated records.
        if (argc >= 5)
            g_bytes = static_cast<size_t>(std::strtoul(argv[4], nullptr, 10)) << 20;
        return Generate(argv[2], argv[3]) ? 0 : 1;
    }
    if (argc == 5 && std::strcmp(argv[1], "run") == 0)
        return Run(argv[2], CString(argv[3]), CString(argv[4]));
    std::fprintf(stderr, "usage: %s gen KIND RAW [MB] | run KIND RAW OUT\n", argv[0]);
    return 2;
}
