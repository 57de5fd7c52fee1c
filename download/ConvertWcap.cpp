/*
 * Turns a raw file of fixed-length hex records into a tab-separated table, one line per event.
 * Both converters read geometry and thresholds from the setup first, because the record length
 * follows from them, then write the heading and hand each record to a callback. The callback
 * checks the event's stamp, puts the ring of periods in time order and writes the row through a
 * raw pointer into room reserved beforehand. Heading and rows go through two writers on one file,
 * so the heading is flushed before the first row. Finish closes the file and removes it if a write
 * failed.
 */
#include "download/ConvertWcap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/StampGate.h"
#include "download/ConvertWcapValues.h"
#include "instrument/SharedText.h"
#include "instrument/ValueFormat.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"

namespace {

constexpr const char* kSection = "VELMORO";
// Bounds the periods before and after the event separately, so a record can have up to 131070
// periods.
constexpr long kMaxPeriods = 65535;

// A setting that must be a whole number from 0 to `most`; anything else
// (negative, not a number, absurdly large) is the default.
long SettingOrDefault(const char* key, const char* fallback, long most)
{
    // Blanks around the digits are tolerated; a sign or any other character inside gives the
    // default.
    CString text = GetInstrumentString(kSection, key, fallback);
    text.Trim();
    const char* s = text.c_str();
    if (!*s)
        return AtoiC(fallback);
    long value = 0;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9')
            return AtoiC(fallback);
        value = value * 10 + (*s - '0');
        // Checked after each digit, so the value stays small enough for the next multiplication:
        // with a limit of 65535 it can reach at most 655359 before the loop is left.
        if (value > most)
            return AtoiC(fallback);
    }
    return value;
}

// The number of digits in the fraction text sets its scale, so leading zeros count: "230" and "05"
// give 230 + 5/100 = 230.05, while "5" would give 230.5.
float PlusFraction(const CString& whole, const CString& fraction)
{
    float value = static_cast<float>(AtoiC(whole.c_str()));
    int digits = AtoiC(fraction.c_str());
    float scale = 1.0f;
    for (int i = 0; i < fraction.GetLength(); ++i)
        scale *= 10.0f;
    return value + static_cast<float>(digits) / scale;
}

// The decimal sign is exchanged in place after number and prefix are joined, so the text keeps its
// length and can be copied unchanged into every row.
std::string ThresholdText(float value)
{
    CString number, prefix;
    FormatFloatSiPrefix(value, number, prefix, 3, TRUE, 4, TRUE);
    std::string text = (number + prefix).str();
    UseTableDecimalSign(text.data(), static_cast<int>(text.size()));
    return text;
}

// Tries the strict parse first and falls back to the scanf-like reading for a field that is not
// made of hex digits alone, so a damaged field still yields a number and the row keeps its
// columns.
uint32_t Hex(const char* text, int n)
{
    uint32_t v;
    if (ParseHexExact(text, n, v))
        return v;
    return ReadHexLikeScanf(std::string_view(text, static_cast<size_t>(n)));
}

// The low 32 bits of a field of up to 16 hex digits.
uint32_t HexLow32(const char* text, int n)
{
    uint32_t v;
    // The first parse only proves that the leading digits are hex; the second overwrites v with
    // the last eight. "000000000E10" with n = 12 gives 3600. If either part is malformed, the
    // whole field goes to the tolerant reader.
    if (n > 8 && ParseHexExact(text, n - 8, v) && ParseHexExact(text + n - 8, 8, v))
        return v;
    return static_cast<uint32_t>(HexTextToInt(CString(std::string_view(text, static_cast<size_t>(n)))));
}

void Report(const CString& path)
{
    // Without a main frame nothing is shown; the caller still learns of the failure from the
    // result code.
    if (CMainFrameState* frame = GetMainFrame())
        frame->ShowLinkError(CString("File cannot be written: ") + path);
}

// The record geometry of the capture setup.
struct Geometry {
    // The initial values match the fallback texts in ReadGeometry: 2 + 5 = 7 periods of 8 samples.
    long before = 2, after = 5;
    int samples = 8;
    size_t periods = 7;
};

Geometry ReadGeometry()
{
    Geometry g;
    g.before = SettingOrDefault("Wave Before", "2", kMaxPeriods);
    g.after = SettingOrDefault("Wave After", "5", kMaxPeriods);
    // The setting is an index into the list of sample counts, not the count itself; limiting it to
    // the last index keeps the lookup inside the list.
    g.samples = AtoiC(
        WcapSampleNrIndexToText(CString(std::to_string(SettingOrDefault("Sample Nr", "0", g_nWcapSampleNrLast))))
            .c_str());
    // Every block size and offset in a record is derived from this sum, so a setup that differs
    // from the one used for the recording shifts all records after the first.
    g.periods = static_cast<size_t>(g.before + g.after);
    return g;
}

// Lower and upper threshold texts of a set of keys ("", "A " or "V ").
struct Thresholds {
    std::string lower = ThresholdText(0.0f), upper = ThresholdText(0.0f);
};

// The limits are percentages off the nominal value. With nominal 230 and both percentages at 10
// and 50 hundredths (10.5 %), the lower limit is 230 - 2.3 * 10.5 = 205.85 and the upper 254.15.
Thresholds ReadThresholds(const std::string& prefix)
{
    auto key = [&prefix](const char* name) { return GetInstrumentString(kSection, (prefix + name).c_str(), "0"); };
    const float nominal = PlusFraction(key("Nominal Val"), key("Nominal Val Dec"));
    // The decimals of a percentage are always hundredths, unlike those of the nominal value, whose
    // scale follows their digit count.
    const float upperPercent = static_cast<float>(AtoiC(key("HThreshold Val").c_str()))
        + static_cast<float>(AtoiC(key("HThreshold Val Dec").c_str())) / 100;
    const float lowerPercent = static_cast<float>(AtoiC(key("LThreshold Val").c_str()))
        + static_cast<float>(AtoiC(key("LThreshold Val Dec").c_str())) / 100;
    return {ThresholdText(nominal - nominal / 100 * lowerPercent), ThresholdText(nominal + nominal / 100 * upperPercent)};
}

// Texts of levels and samples by channel, each made once per conversion
// when first met. A table is made only for a kind of value the file has:
// fresh memory is dear, every page first touched costs a fault.
class ChannelTexts {
public:
    // The level's or sample's text and a tab at `to` (room for
    // kFixedTextMax + 1): short texts are kept in slots of a fixed size
    // that go out in one move.
    char* PutLevel(char* to, bool voltage, uint32_t raw) { return Put(to, Level, voltage, raw); }
    // Level and sample texts of the same raw value differ, so each kind has its own table.
    char* PutSample(char* to, bool voltage, uint32_t raw) { return Put(to, Sample, voltage, raw); }

private:
    // The enumerators index m_tables, whose first dimension must grow with them.
    enum Kind { Level, Sample };
    struct Slot {
        // Counts the tab too, so a finished slot is never 0 and zero-filled memory reads as "not
        // made".
        unsigned char length; // 0: not made yet
        char text[15];
    };
    // The text without its tab; returns its length.
    static int Make(char* to, Kind kind, bool voltage, uint32_t raw)
    {
        // A level takes the 16 bits as unsigned, a sample as signed: FFFF is 65535 as a level and
        // -1 as a sample.
        std::string text;
        if (kind == Level)
            text = (voltage ? WcapVoltageLevelText(static_cast<int>(raw)) : WcapCurrentLevelText(static_cast<int>(raw)))
                       .str();
        else if (voltage)
            AppendFixed(text, WcapVoltageSample(static_cast<int16_t>(raw)), 1);
        else
            AppendFixed(text, WcapCurrentSample(static_cast<int16_t>(raw)), 3);
        std::memcpy(to, text.data(), text.size());
        return static_cast<int>(text.size());
    }
    char* Put(char* to, Kind kind, bool voltage, uint32_t raw)
    {
        // Keeps the index inside the 65536 slots whatever the tolerant hex reading returned.
        raw &= 0xFFFFu;
        ZeroTable<Slot>& table = m_tables[kind][voltage];
        if (!table)
            table = MakeZeroTable<Slot>(65536);
        // At 16 bytes a slot, one table spans 1 MB, and only the pages of values that occur are
        // touched.
        Slot& slot = table[raw];
        if (slot.length == 0) {
            // The text is made directly in the row and then copied to the slot, so the first use
            // needs no second formatting.
            const int n = Make(to, kind, voltage, raw);
            to[n] = '\t';
            // A text that does not fit with its tab stays out of the table and its slot stays 0;
            // it is made anew each time it occurs.
            if (n + 1 > static_cast<int>(sizeof slot.text))
                return to + n + 1;
            std::memcpy(slot.text, to, static_cast<size_t>(n + 1));
            slot.length = static_cast<unsigned char>(n + 1);
            return to + n + 1;
        }
        // Copies all 15 bytes whatever the length, since a fixed-size move is cheap. The bytes
        // past the tab are leftovers that the next column overwrites, so the row's room must cover
        // them.
        std::memcpy(to, slot.text, sizeof slot.text);
        return to + slot.length;
    }
    // Indexed by kind, then by voltage (1) or current (0). The texts contain the transformer
    // constants valid when they were made, so an object must not be kept across a change of
    // instrument.
    ZeroTable<Slot> m_tables[2][2];
};

char* PutChars(char* to, const char* text, size_t n)
{
    std::memcpy(to, text, n);
    return to + n;
}

// Hundredths are printed as milliseconds: 1, 2, 5 and 7 give "01:02:05.070".
char* PutClock(char* to, uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t hundredths)
{
    to = PutZeroFilled(to, hours, 2);
    *to++ = ':';
    to = PutZeroFilled(to, minutes, 2);
    *to++ = ':';
    to = PutZeroFilled(to, seconds, 2);
    *to++ = '.';
    return PutZeroFilled(to, hundredths * 10ULL, 3);
}

// The record's capture period in seconds, "%X" as the setup reads it.
float PeriodSeconds(const char* field)
{
    uint32_t count;
    // A well-formed field avoids building a string; the formula below must stay equal to the one
    // in WcapPeriodSeconds, which handles the rest. "0F5D" is 3933, and 3933 * 128 / 25170000
    // prints as 0.020.
    if (!ParseHexExact(field, 4, count))
        return WcapPeriodSeconds(CString(std::string_view(field, 4)));
    return count == 0 ? 0.0f : static_cast<float>(static_cast<double>(count) * 4 * 32 / 25170000.0);
}

// The event's date (day, month, year as stored) and time through the gate.
std::optional<GatedStamp> PassEventStamp(const char* r)
{
    // Six two-digit hex fields from the start of the record, with the date stored before the time.
    uint32_t v[6];
    for (int i = 0; i < 6; ++i)
        if (!ParseHexExact(r + 2 * i, 2, v[i]))
            v[1] = 0; // not a month: the gate leaves the record out
    // The first and third stored fields change places here, because the gate takes the date in the
    // opposite order.
    return StampGate::Pass(StampFields {static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[0]),
                                        static_cast<int>(v[3]), static_cast<int>(v[4]), static_cast<int>(v[5])});
}

// Room for columns 1 to 13 beyond the threshold texts.
constexpr size_t kHeadRoom = 4 * 24 + 4 * (kFixedTextMax + 1) + 160;

// Columns 1 to 13 of an event line at `to`, each followed by a tab.
char* PutEventHead(char* to, const char* r, const GatedStamp& stamp, const Thresholds& thresholds,
                   const std::string& before, bool voltage, ChannelTexts& texts)
{
    // The functions below write without bounds checks and return the new end, so the caller must
    // have reserved kHeadRoom plus the threshold and "before" texts. The offsets from r are
    // characters in the 64-character record head.
    to = PutStampDateTime(to, stamp, StampStyle::Plain());
    *to++ = '.';
    // Hundredths of a second, widened to three digits: 7 prints "070".
    to = PutZeroFilled(to, Hex(r + 12, 4) * 10ULL, 3);
    *to++ = '\t';
    // Stored from 0, shown from 1.
    to = PutZeroFilled(to, static_cast<unsigned long long>(Hex(r + 16, 4)) + 1, 0);
    *to++ = '\t';
    to = PutZeroFilled(to, Hex(r + 20, 4), 0);
    *to++ = '\t';
    // Whole seconds in twelve digits, of which the low 32 bits are used; the hundredths follow in
    // a field of their own. 3725 seconds print as 01:02:05.
    uint32_t duration = HexLow32(r + 24, 12);
    to = PutClock(to, duration / 3600, duration % 3600 / 60, duration % 60, Hex(r + 36, 4));
    *to++ = '\t';
    to = PutChars(to, thresholds.lower.data(), thresholds.lower.size());
    *to++ = '\t';
    to = PutChars(to, thresholds.upper.data(), thresholds.upper.size());
    *to++ = '\t';
    // The two levels are written in the reverse of their stored order, 44 before 40, to match the
    // heading; the two samples keep theirs.
    to = texts.PutLevel(to, voltage, Hex(r + 44, 4));
    to = texts.PutLevel(to, voltage, Hex(r + 40, 4));
    to = texts.PutSample(to, voltage, Hex(r + 48, 4));
    to = texts.PutSample(to, voltage, Hex(r + 52, 4));
    // FormatFixed returns a length, not the new end as the other writers do, hence the addition.
    to += FormatFixed(to, PeriodSeconds(r + 56), 3);
    *to++ = '\t';
    to = PutChars(to, before.data(), before.size());
    *to++ = '\t';
    return to;
}

// Period order from the oldest: s + A around the ring. A ring index
// outside the ring leaves the stored order, so nothing is read outside.
void RingOrder(std::vector<size_t>& order, const char* r, const Geometry& g)
{
    // With 7 periods, 5 of them after the event, and s = 3, the order is 1, 2, 3, 4, 5, 6, 0. With
    // s = 9 it is 0 to 6. Levels and samples use the same order, so their columns stay matched.
    const size_t s = Hex(r + 60, 4);
    order.resize(g.periods);
    for (size_t i = 0; i < g.periods; ++i)
        order[i] = s < g.periods ? (s + static_cast<size_t>(g.after) + i) % g.periods : i;
}

// Room for one text of a level or sample and its tab.
constexpr size_t kTextRoom = kFixedTextMax + 1;

// `block` is the start of one channel's levels, four digits a period in ring order; only the
// periods are reordered.
char* PutLevels(char* to, const char* block, const std::vector<size_t>& order, bool voltage, ChannelTexts& texts)
{
    for (size_t period : order)
        to = texts.PutLevel(to, voltage, Hex(block + 4 * period, 4));
    return to;
}

char* PutSamples(char* to, const char* block, const std::vector<size_t>& order, int samples, bool voltage,
                 ChannelTexts& texts)
{
    for (size_t period : order) {
        // Each period's samples lie together and keep their order: with 8 samples, period 2 starts
        // at character 4 * 2 * 8 = 64 of the block.
        const char* first = block + 4 * period * static_cast<size_t>(samples);
        for (int k = 0; k < samples; ++k)
            to = texts.PutSample(to, voltage, Hex(first + 4 * k, 4));
    }
    return to;
}

// Heading columns 1 to 13; column 2 is `timeTitle`.
std::string HeadingStart(const std::string& timeTitle, const char* unit)
{
    // One comma-separated language string holds all titles. Items 6 to 11 head the thresholds,
    // summary levels and samples, which is why only these get the unit.
    CString items = LoadLangString(62604);
    auto item = [&items](int n) { return ExtractListItem(items, n, ',').str(); };
    std::string heading = item(1) + '\t' + timeTitle + '\t' + item(3) + '\t' + item(4) + '\t' + item(5);
    for (int i = 6; i <= 11; ++i)
        heading += '\t' + item(i) + unit;
    return heading + '\t' + item(12) + '\t' + item(13);
}

// Numbering starts at 1 on every call, so a second channel repeats the same titles.
void AppendSeries(OutputText& out, const char* letter, size_t count)
{
    std::string& heading = out.Row();
    for (size_t k = 1; k <= count; ++k) {
        heading += "\t";
        heading += letter;
        heading += "[" + std::to_string(k) + "]";
        // A large setup makes hundreds of thousands of titles; handing them on at 65536 characters
        // keeps the heading from growing in memory.
        if (heading.size() >= (1 << 16))
            out.Flush();
    }
}

// Hands each whole record of the text after the first line (every line
// without its end and the block's 4-character prefix) to `record`, reading
// the raw file as it goes: memory stays flat in the file's size. A short
// record at the end is left out.
template <class Record>
void ForEachRecord(RawFile& raw, size_t recordLength, ConversionProgress& progress, Record record)
{
    // Records do not end with lines: `pending` carries the unfinished part of one into the next
    // line.
    std::string pending, line;
    pending.reserve(2 * recordLength);
    while (raw.ReadLine(line)) {
        // A line of four characters or fewer has no prefix removed and is appended whole.
        pending.append(line, line.size() > 4 ? 4 : 0, std::string::npos);
        size_t used = 0;
        while (pending.size() - used >= recordLength) {
            progress.Update(raw.Position(), raw.Size());
            // The pointer is valid only during this call, because the text is shifted or extended
            // afterwards.
            record(pending.data() + used);
            used += recordLength;
        }
        // Removes all used records in one shift per line: 700 characters with records of 316 give
        // two records and leave 68.
        if (used > 0)
            pending.erase(0, used);
    }
    raw.Close();
}

// The shared end of both converters. Both writers must be flushed before the file is closed, as
// they still hold text for it.
ConvertResult Finish(OutputText& out, OutputBlock& rows, std::FILE* file, const CString& outputPath,
                     ConversionProgress& progress)
{
    progress.Update(1, 1);
    progress.Finish();
    out.Flush();
    rows.Flush();
    bool failed = out.Failed() || rows.Failed();
    // Buffered data may fail to reach the disk only here, so a failed close counts as a failed
    // write.
    if (std::fclose(file) != 0)
        failed = true;
    if (failed) {
        // A table cut short must not look complete.
        std::remove(outputPath.c_str());
        Report(outputPath);
        return ConvertResult::OutputUnwritable;
    }
    return ConvertResult::Done;
}

} // namespace

// One channel per event, voltage or current for the whole file according to "WCAP Mode".
ConvertResult ConvertWcapFile(const CString& rawPath, const CString& outputPath)
{
    if (rawPath.IsEmpty() || outputPath.IsEmpty())
        return ConvertResult::RawFileUnreadable;
    const Geometry g = ReadGeometry();
    const bool voltage = GetInstrumentString(kSection, "WCAP Mode", "3").Trim() == "3";
    const Thresholds thresholds = ReadThresholds("");
    // Head, one level per period and all samples, four digits each. The default setup gives 64 +
    // 28 + 224 = 316 characters.
    const size_t recordLength = 64 + 4 * g.periods + 4 * g.periods * static_cast<size_t>(g.samples);

    RawFile raw;
    if (!raw.Open(rawPath))
        return ConvertResult::RawFileUnreadable;
    // Opened only after the raw file, so an unreadable raw file leaves an earlier table untouched.
    // Binary mode keeps the line ends as written.
    std::FILE* file = std::fopen(outputPath.c_str(), "wb");
    if (!file) {
        Report(outputPath);
        return ConvertResult::OutputUnwritable;
    }
    OutputText out(file);
    out.Row() += HeadingStart(LoadLangString(61430).str(), voltage ? " [V]" : " [A]");
    AppendSeries(out, "L", g.periods);
    AppendSeries(out, "W", g.periods * static_cast<size_t>(g.samples));
    out.EndLine();

    ConversionProgress progress;
    progress.Open(CONVERSION_PARENT_FLASH_MEMORY_LIST);
    std::string first;
    // Takes the first line off, since ForEachRecord treats whatever it reads as record data.
    raw.ReadLine(first);
    ChannelTexts texts;
    std::vector<size_t> order;
    // `rows` writes to the same file on its own, so the heading has to be out before it starts.
    out.Flush();
    OutputBlock rows(file);
    const std::string before = std::to_string(g.before);
    // The longest possible row; the final 2 are the line end. A column added to the row must be
    // added here too, as nothing checks the pointer later.
    const size_t room = thresholds.lower.size() + thresholds.upper.size() + before.size() + kHeadRoom
        + (g.periods + g.periods * static_cast<size_t>(g.samples)) * kTextRoom + 2;
    ForEachRecord(raw, recordLength, progress, [&](const char* r) {
        // Tested before room is taken, so a record left out writes nothing.
        const std::optional<GatedStamp> stamp = PassEventStamp(r);
        if (!stamp)
            return;
        RingOrder(order, r, g);
        char* to = rows.Room(room);
        to = PutEventHead(to, r, *stamp, thresholds, before, voltage, texts);
        to = PutLevels(to, r + 64, order, voltage, texts);
        to = PutSamples(to, r + 64 + 4 * g.periods, order, g.samples, voltage, texts);
        *to++ = '\r';
        *to++ = '\n';
        rows.Commit(to);
    });
    return Finish(out, rows, file, outputPath, progress);
}

// Works like ConvertWcapFile, but with two blocks of levels and two of samples per record, whose
// quantity may change from event to event.
ConvertResult ConvertWcapAvFile(const CString& rawPath, const CString& outputPath)
{
    if (rawPath.IsEmpty() || outputPath.IsEmpty())
        return ConvertResult::RawFileUnreadable;
    const Geometry g = ReadGeometry();
    CInstrument* inst = g_pInstrument;
    // Without an instrument there are no options and wiring067 is false, so the setup's mode
    // stands and the plain thresholds apply.
    const CString options = inst ? inst->m_strCpu2Options : CString();
    const bool optionA = options.Find("WCAPA;") >= 0, optionV = options.Find("WCAPV;") >= 0;
    int mode = AtoiC(GetInstrumentString(kSection, "WCAP Mode", "3").c_str());
    if (optionA)
        mode = 3;
    // Comes second, so the voltage option wins when both are present.
    if (optionV)
        mode = 4;
    // Written back before any file is opened.
    WriteProfileString(kSection, "WCAP Mode", std::to_string(mode).c_str());
    const bool wiring067 = inst && inst->IsWiringMode0Or6Or7();
    // The three threshold sets; the setup cannot change during a conversion.
    const Thresholds setA = ReadThresholds("A "), setV = ReadThresholds("V "), plain = ReadThresholds("");
    // These starting texts are seen only by events of kind "9" in that wiring whose code is not 1
    // to 4 and which come before one that is.
    Thresholds thresholds;
    if (!wiring067)
        thresholds = plain;
    else if (mode == 3)
        thresholds = setA;
    else if (mode == 4 || mode == 5)
        thresholds = setV;
    const char* unit = (optionA && !optionV) ? " [A]" : optionV ? " [V]" : mode == 3 ? " [V]" : " [A]";
    const size_t levels = 4 * g.periods, sampleBlock = 4 * g.periods * static_cast<size_t>(g.samples);
    // The order is head, both level blocks, both sample blocks; the default setup gives 64 + 56 +
    // 448 = 568 characters.
    const size_t recordLength = 64 + 2 * levels + 2 * sampleBlock;

    RawFile raw;
    if (!raw.Open(rawPath))
        return ConvertResult::RawFileUnreadable;
    std::FILE* file = std::fopen(outputPath.c_str(), "wb");
    if (!file) {
        Report(outputPath);
        return ConvertResult::OutputUnwritable;
    }
    OutputText out(file);
    out.Row() += HeadingStart(ExtractListItem(LoadLangString(62604), 2, ',').str(), unit);
    AppendSeries(out, "L", g.periods);
    AppendSeries(out, "L", g.periods);
    AppendSeries(out, "W", g.periods * static_cast<size_t>(g.samples));
    AppendSeries(out, "W", g.periods * static_cast<size_t>(g.samples));
    out.EndLine();

    ConversionProgress progress;
    progress.Open(CONVERSION_PARENT_FLASH_MEMORY_LIST);
    std::string first;
    raw.ReadLine(first);
    // Taken from the first line before the records are read, and the same for the whole file.
    const std::string kind = ExtractListItem(CString(first), 1, ',').str();
    ChannelTexts texts;
    std::vector<size_t> order;
    out.Flush();
    OutputBlock rows(file);
    const std::string before = std::to_string(g.before);
    size_t thresholdRoom = 0;
    // The set can change with each event, so the room is measured for the longest of the three.
    for (const Thresholds* set : {&setA, &setV, &plain})
        thresholdRoom = std::max(thresholdRoom, set->lower.size() + set->upper.size());
    const size_t room = thresholdRoom + before.size() + kHeadRoom
        + 2 * (g.periods + g.periods * static_cast<size_t>(g.samples)) * kTextRoom + 2;
    ForEachRecord(raw, recordLength, progress, [&](const char* r) {
        // A record left out is no event: the next keeps the thresholds of
        // the event before it.
        const std::optional<GatedStamp> stamp = PassEventStamp(r);
        if (!stamp)
            return;
        // Kinds "C" and "B" fix the code; otherwise it is the last digit of the four-digit field
        // that column 4 prints.
        char code = kind == "C" ? '3' : kind == "B" ? '1' : r[23];
        const bool voltageCode = code == '1' || code == '2', currentCode = code == '3' || code == '4';
        bool headVoltage, block1Voltage = true, block2Voltage = false;
        // Only here do thresholds follow the event's code; a code outside 1 to 4 keeps the set of
        // the event before.
        if (kind == "9" && wiring067) {
            if (voltageCode)
                thresholds = setV;
            else if (currentCode)
                thresholds = setA;
            headVoltage = voltageCode;
        } else if (kind == "9" || kind == "B") {
            thresholds = plain;
            headVoltage = kind == "B" || voltageCode;
        } else if (kind == "C") {
            thresholds = plain;
            headVoltage = false;
            block1Voltage = false;
            // Kind "C" stores the current channel first, the reverse of "9" and "B".
            block2Voltage = true;
        } else {
            thresholds = plain;
            headVoltage = voltageCode;
            // For the remaining kinds the code tells which channel comes first: 1 or 2 means
            // voltage then current, 3 or 4 current then voltage.
            block1Voltage = voltageCode;
            block2Voltage = currentCode;
        }
        RingOrder(order, r, g);
        char* to = rows.Room(room);
        to = PutEventHead(to, r, *stamp, thresholds, before, headVoltage, texts);
        // The offsets must follow the same order as recordLength: both level blocks, then both
        // sample blocks.
        to = PutLevels(to, r + 64, order, block1Voltage, texts);
        to = PutLevels(to, r + 64 + levels, order, block2Voltage, texts);
        to = PutSamples(to, r + 64 + 2 * levels, order, g.samples, block1Voltage, texts);
        to = PutSamples(to, r + 64 + 2 * levels + sampleBlock, order, g.samples, block2Voltage, texts);
        *to++ = '\r';
        *to++ = '\n';
        rows.Commit(to);
    });
    return Finish(out, rows, file, outputPath, progress);
}
