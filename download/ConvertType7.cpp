/*
 * Turns a raw download of memory type 7 into tab-separated rows at the end of an existing output
 * file. RunType7 drives both record layouts: it hands the first raw line to a header callback,
 * which fixes the columns and the record length, then joins the later lines into one text and cuts
 * it into records. A record's Pass decides whether its time stamp earns a row, and Put writes that
 * row. The header callback has to run before a record is cut, because it fills the column list
 * that Put walks.
 */
#include "download/ConvertType7.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/StampGate.h"
#include "download/ConvertUtils.h"
#include "instrument/Release.h"
#include "instrument/ValueFormat.h"
#include "instrument/Variables.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"

namespace {

// Text that is not n plain hex digits goes to a more lenient reader, so a damaged field still
// gives a number and the row keeps its columns.
uint32_t Hex(const char* text, int n)
{
    uint32_t v;
    if (ParseHexExact(text, n, v))
        return v;
    return ReadHexLikeScanf(std::string_view(text, static_cast<size_t>(n)));
}

// These codes are stored in units of 1/128 (1900 is 6400, so 50.0), are shown with one decimal and
// have FFFF as the mark of a missing value. Code 31 shares the unit in Kdx52xValue but not the
// other two.
bool IsPercentageCode(int c)
{
    return c == 32 || c == 33 || c == 34 || c == 48 || c == 49 || c == 50 || (c >= 100 && c <= 106) || c == 237
        || c == 238 || c == 239 || c == 257 || c == 258 || c == 259;
}

// One 16-bit value of a KDX 52x record as a number of its variable.
double Kdx52xValue(const char* text, int code, float fullScale)
{
    long r = static_cast<long>(Hex(text, 4) & 0xFFFFu);
    char first = text[0];
    bool negative = first == '8' || first == '9' || (first >= 'A' && first <= 'F');
    double x;
    if (code == 31 || IsPercentageCode(code)) {
        x = r / 128.0;
    } else if (code >= 241 && code <= 243) {
        x = r * fullScale;
    } else {
        // Power factor codes are offset around 8000: C000 gives r2 = -16384, negated at the end to
        // +0.5 of full scale, while 4000 gives 16384 - 32767 = -16383, about -0.5. Codes 15 to 50
        // are two's complement: FFFF gives r2 = 1 and ends as -1/32768 of full scale.
        long r2 = r;
        if (negative && IsPowerFactorCode(code))
            r2 = -(r - 32768);
        else if (negative && code >= 15 && code <= 50)
            r2 = 65536 - r;
        else if (!negative && IsPowerFactorCode(code))
            r2 = r - 32767;
        x = static_cast<double>(r2 * fullScale / 32768);
    }
    // A marked zero stays a plain zero.
    return negative && x != 0.0 ? -x : x;
}

// Decimals of a variable's live text: from its point to the first of
// " kMGT"; 0 to 4 are used, anything else gives 3.
int LiveDecimals(int code)
{
    CInstrument* inst = g_pInstrument;
    if (!inst || code < 0 || code >= 320)
        return 3;
    const CString& live = inst->m_astrValue[code];
    int point = live.Find('.');
    if (point < 0)
        return 0;
    // "230.5 V" has its point at 3 and the blank at 5, so 5 - 3 - 1 = 1 decimal. Without a unit
    // the search gives -1, the count turns negative and 3 is used.
    int d = live.FindOneOf(" kMGT") - point - 1;
    return (d >= 0 && d <= 4) ? d : 3;
}

struct Kdx52xVariable {
    int code;
    float fullScale;
    int decimals;
};

// Frame shared by both converters: output at its end, progress, header
// line, then block lines without their framing into one pending text.
template <class Header, class Record>
ConvertResult RunType7(const CString& rawPath, const CString& outputPath, int parent, size_t framing,
                       Header header, Record& record)
{
    // "r+b" keeps what the file already holds and fails if it does not exist. The raw file is
    // opened second and nothing is written before that, so a missing one leaves the output as it
    // was.
    std::FILE* file = std::fopen(outputPath.c_str(), "r+b");
    if (!file)
        return ConvertResult::OutputUnwritable;
    std::fseek(file, 0, SEEK_END);
    RawFile raw;
    if (!raw.Open(rawPath)) {
        std::fclose(file);
        return ConvertResult::RawFileUnreadable;
    }
    ConversionProgress progress;
    progress.Open(parent);
    OutputBlock out(file);
    std::string line, pending;
    if (raw.ReadLine(line)) {
        // At least 8 for either layout, so the cutting loop below is sure to advance.
        size_t length = header(line);
        bool firstData = true;
        size_t used = 0;
        while (raw.ReadLine(line)) {
            progress.Update(raw.Position(), raw.Size());
            if (line.size() > framing)
                pending.append(line, framing, std::string::npos);
            if (firstData) {
                firstData = false;
                // Has to come before the first cut: the record type may drop a lead-in here, which
                // shifts the start of all records.
                record.FirstDataLine(pending);
            }
            // The erase waits until the whole records are taken, so the pointers given to Pass and
            // Put stay valid and the tail moves once per line. A remainder shorter than one record
            // waits for the next line; at the end of the file it is dropped.
            while (pending.size() - used >= length) {
                if (const std::optional<GatedStamp> stamp = record.Pass(pending.data() + used, length))
                    record.Put(out, pending.data() + used, *stamp);
                used += length;
            }
            pending.erase(0, used);
            used = 0;
        }
    }
    raw.Close();
    progress.Finish();
    // The flush comes before the failure test and the close, as a full disk may show only when the
    // last block or the stream's own buffer is written.
    out.Flush();
    bool failed = out.Failed();
    if (std::fclose(file) != 0)
        failed = true;
    return failed ? ConvertResult::OutputUnwritable : ConvertResult::Done;
}

// ---- KDX 52x records -------------------------------------------------------

struct Kdx52xRecord {
    // Points at the converter's list, still empty when the record is built. A stored record is 8
    // characters of stamp, then 12 for each variable.
    std::vector<Kdx52xVariable>* variables;
    StampStyle style;
    std::string row;
    // A column without a value, in the user's decimal sign.
    std::string noValue = std::string("\t---") + FrameDecimalSep() + "-";
    void FirstDataLine(std::string&) {}
    // The packed day, then hours and minutes as two decimal digits each.
    static std::optional<GatedStamp> Pass(const char* r, size_t length)
    {
        if (!ZeroDateRecordMayBeWritten(std::string_view(r, length))) {
            StampGate::CountLeftOut();
            return std::nullopt;
        }
        // These digits are decimal though the date beside them is hex: "15" is 15, not 21.
        // Anything else gives -1, which no hour or minute has.
        auto decimal = [r](int at) {
            return r[at] >= '0' && r[at] <= '9' && r[at + 1] >= '0' && r[at + 1] <= '9'
                ? (r[at] - '0') * 10 + (r[at + 1] - '0')
                : -1;
        };
        return StampGate::PassPackedDate(std::string_view(r, 4), decimal(4), decimal(6), 0);
    }
    void Put(OutputBlock& out, const char* r, const GatedStamp& stamp)
    {
        row.clear();
        (*this)(row, r, stamp);
        row += "\r\n";
        char* to = out.Room(row.size());
        std::memcpy(to, row.data(), row.size());
        out.Commit(to + row.size());
    }
    void operator()(std::string& row, const char* r, const GatedStamp& stamp) const
    {
        AppendStampDateTime(row, stamp, style);
        const char* field = r + 8;
        for (const Kdx52xVariable& v : *variables) {
            std::string_view f(field, 12);
            // The three values are stored in reverse: read as x3, x2, x1, written as x1, x2, x3.
            double x3 = Kdx52xValue(field, v.code, v.fullScale);
            double x2 = Kdx52xValue(field + 4, v.code, v.fullScale);
            double x1 = Kdx52xValue(field + 8, v.code, v.fullScale);
            if (IsPercentageCode(v.code)) {
                // The text is compared, because read as a number FFFF would print as -512.0 (65535
                // / 128, negated). A single surviving value keeps its own column: x3 the third, x1
                // the first.
                if (f == "FFFFFFFFFFFF") {
                    row += noValue + noValue + noValue;
                } else if (f.substr(8, 4) == "FFFF") {
                    row += noValue + noValue + '\t';
                    AppendFixed(row, x3, 1);
                } else if (f.substr(0, 4) == "FFFF") {
                    row += '\t';
                    AppendFixed(row, x1, 1);
                    row += noValue + noValue;
                } else {
                    for (double x : {x1, x2, x3}) {
                        row += '\t';
                        AppendFixed(row, x, 1);
                    }
                }
            } else {
                for (double x : {x1, x2, x3}) {
                    row += '\t';
                    AppendFixed(row, x, v.decimals);
                }
            }
            field += 12;
        }
    }
};

// ---- other models ----------------------------------------------------------

enum FieldKind { KIND_VOLTAGE = 1, KIND_CURRENT = 2, KIND_POWER = 3, KIND_FREQUENCY = 4, KIND_POWER_FACTOR = 5,
                 KIND_ENERGY = 6 };

int MaskFieldKind(int m)
{
    if (m <= 3)
        return KIND_VOLTAGE;
    if (m <= 8)
        return KIND_CURRENT;
    if (m <= 12)
        return KIND_POWER_FACTOR;
    if (m <= 16)
        return KIND_ENERGY;
    if (m <= 24)
        return KIND_POWER;
    return KIND_FREQUENCY;
}

// Energy and power (13 to 24) hold two 8-digit values and a sum of 4 + 8 digits, 28 in all. The
// others hold two 4-digit values and a sum of 4 + 4 digits.
size_t MaskFieldLength(int m) { return (m >= 13 && m <= 24) ? 28 : 16; }

struct OtherRecord {
    // A stored record is 12 characters of stamp, 4 of sample count, then these fields in mask
    // order without separators.
    std::vector<int> fields; // mask indexes of the selected fields
    StampStyle style;
    char decimalSep;
    RawSampleText samples;
    bool firstLineDone = false;
    // The text of each 16-bit sample with its tab, per kind, made when first
    // met: most values of a download repeat.
    struct SampleSlot {
        char text[15];
        unsigned char length;
    };
    // Indexed by kind, 1 to 6, so entry 0 stays empty. A table takes 65536 slots of 16 bytes, 1
    // MB, and is made only for a kind that occurs.
    ZeroTable<SampleSlot> slots[7];

    void FirstDataLine(std::string& pending)
    {
        // A lead-in of 2 x s characters, s in the line's characters 8-11.
        if (pending.size() >= 12) {
            // "0010" is 16, so 32 characters go, but no more than the first line holds.
            size_t lead = 2 * static_cast<size_t>(Hex(pending.data() + 8, 4) & 0xFFFFu);
            pending.erase(0, std::min(lead, pending.size()));
        }
    }

    // The sample's text and a tab at `to`; returns their end.
    char* PutCounted(char* to, uint64_t n, int kind)
    {
        if (n >= 65536) {
            to += samples.Format(to, static_cast<double>(n), kind);
            *to++ = '\t';
            return to;
        }
        ZeroTable<SampleSlot>& table = slots[kind];
        if (!table)
            table = MakeZeroTable<SampleSlot>(65536);
        SampleSlot& slot = table[n];
        // Length 0 means not made yet; a finished text cannot have it, because its tab counts. A
        // text too long for the slot keeps length 0 and is formatted again next time.
        if (slot.length == 0) {
            char* const start = to;
            to += samples.Format(to, static_cast<double>(n), kind);
            *to++ = '\t';
            const size_t made = static_cast<size_t>(to - start);
            if (made <= sizeof slot.text) {
                std::memcpy(slot.text, start, made);
                slot.length = static_cast<unsigned char>(made);
            }
            return to;
        }
        // The whole slot: one move of a fixed size.
        std::memcpy(to, slot.text, sizeof slot.text);
        // The copy writes 15 characters whatever the length, so `to` needs that much room. What
        // follows the tab is overwritten by the next text or left uncommitted.
        return to + slot.length;
    }

    char* PutNotValid(char* to) const
    {
        to[0] = '-';
        to[1] = decimalSep;
        std::memcpy(to + 2, "---\t", 4);
        return to + 6;
    }

    // The record's line straight into the output block.
    static std::optional<GatedStamp> Pass(const char* r, size_t) { return StampGate::PassHex(r); }
    void Put(OutputBlock& out, const char* r, const GatedStamp& stamp)
    {
        // Three values of a field, each with a sign, a text and a tab.
        char* to = out.Room(kStampTextMax + 1 + fields.size() * 3 * (kFixedTextMax + 2) + 2);
        to = PutStampDateTime(to, stamp, style);
        *to++ = '\t';
        // How many samples the sums below add up. The name hides the formatter member, which
        // PutCounted still uses.
        const uint32_t samples = Hex(r + 12, 4) & 0xFFFFu;
        const char* field = r + 16;
        for (int m : fields) {
            const int kind = MaskFieldKind(m);
            if (MaskFieldLength(m) == 16) {
                const uint32_t high = Hex(field + 8, 4) & 0xFFFFu;
                const uint32_t low = Hex(field + 12, 4) & 0xFFFFu;
                auto value = [&](const char* v) {
                    // FEDC marks a frequency without a value and has to be caught before it is
                    // read as a number.
                    if (kind == KIND_FREQUENCY && std::string_view(v, 4) == "FEDC") {
                        to = PutNotValid(to);
                        return;
                    }
                    uint32_t n = Hex(v, 4) & 0xFFFFu;
                    // Sign and magnitude: 8064 gives "-" and 100. Writing the sign apart lets one
                    // cached text serve both signs.
                    if ((kind == KIND_CURRENT || kind == KIND_POWER_FACTOR) && (n & 0x8000u)) {
                        *to++ = '-';
                        n &= 0x7FFFu;
                    }
                    to = PutCounted(to, n, kind);
                };
                value(field);
                if (kind == KIND_FREQUENCY && std::string_view(field + 8, 8) == "FEDCFEDC") {
                    to = PutNotValid(to);
                } else if (samples == 0) {
                    // Without samples there is nothing to divide by, so the average is written as
                    // raw 0.
                    to = PutCounted(to, 0, kind);
                } else if (kind == KIND_CURRENT || kind == KIND_POWER_FACTOR) {
                    if (high >= 32767) {
                        // The high word of the sum is offset by 32767: high 32768, low 0 and 4
                        // samples give 65536 / 4 = 16384.
                        to = PutCounted(to, ((high - 32767u) * 65536u + low) / samples, kind);
                    } else {
                        *to++ = '-';
                        // Below the offset the sum is negative: high 32766, low 65136 and 4
                        // samples give (65536 - 65136) / 4 = 100, with the minus already written.
                        to = PutCounted(to, ((32767u - high) * 65536u - low) / samples, kind);
                    }
                } else {
                    to = PutCounted(to, static_cast<uint32_t>((high - 32767u) * 65536u + low) / samples, kind);
                }
                // The average goes between the two values, though it is stored after them.
                value(field + 4);
            } else {
                // Here the low part has 32 bits, so the sum needs 64-bit arithmetic: (high -
                // 32767) << 32 reaches 2^47.
                const uint64_t high = Hex(field + 16, 4) & 0xFFFFu;
                const uint64_t low = Hex(field + 20, 8);
                auto value = [&](const char* v) {
                    uint32_t n = Hex(v, 8);
                    if (n & 0x80000000u) {
                        *to++ = '-';
                        n = ((Hex(v, 4) & 0x7FFFu) << 16) | (Hex(v + 4, 4) & 0xFFFFu);
                    }
                    to = PutCounted(to, n, kind);
                };
                value(field);
                if (samples == 0) {
                    to = PutCounted(to, 0, kind);
                } else if (high >= 32767) {
                    to = PutCounted(to, (((high - 32767) << 32) + low) / samples, kind);
                } else {
                    *to++ = '-';
                    to = PutCounted(to, (((32767 - high) << 32) - low) / samples, kind);
                }
                value(field + 8);
            }
            field += MaskFieldLength(m);
        }
        *to++ = '\r';
        *to++ = '\n';
        out.Commit(to);
    }
};

} // namespace

RawSampleText::RawSampleText()
{
    if (CInstrument* inst = g_pInstrument) {
        m_ktv = inst->m_fKtv;
        m_kta = inst->m_fKta;
        m_kti = inst->m_fKti;
        // The other clock changes only frequencies: raw 2622 at 16.78e6 and raw 3933 at 25.17e6
        // both give 50.0.
        if (inst->HasReleaseSuffixMFWH()
            || ((inst->IsKdx9300() || inst->IsKdx7300OrKdx7140S()) && IsReleaseAtLeast(1.06f, inst->m_strRelease)))
            m_clock = 25.17e6;
    }
}

void RawSampleText::Append(std::string& out, double raw, int kind) const
{
    char text[kFixedTextMax];
    out.append(text, static_cast<size_t>(Format(text, raw, kind)));
}

int RawSampleText::Format(char* text, double raw, int kind) const
{
    // The same arithmetic, in the same order, as the formatted text.
    switch (kind) {
    case 1:
        return FormatFixed(text, raw / 10.0 * m_ktv, 1);
    case 2:
        return FormatFixed(text, raw / 10000.0 * m_kta * m_kti, 3);
    case 3:
        return FormatFixed(text, raw / 1e6 * m_ktv * m_kta * m_kti, 3);
    case 4:
        // The frequency is inverse to the raw count, so raw 0 gets 0.0 instead of a division by
        // zero.
        return FormatFixed(text, raw == 0.0 ? 0.0 : m_clock / (raw * 4 * 32), 1);
    case 5: {
        // Values above 1 wrap to the negative side: raw 300 gives 0.75, raw 500 gives 1.25 - 2 =
        // -0.75.
        double value = raw / 400.0;
        if (value > 1.0)
            value -= 2.0;
        return FormatFixed(text, value, 3);
    }
    case 6:
        return FormatFixed(text, raw / 1e5 * m_ktv * m_kta * m_kti, 3);
    default:
        return 0;
    }
}

void Type7FieldMask(const CString& header, bool mask[26])
{
    bool b[28] = {};
    // The top bit of the first digit becomes b[0]. A character that is no hex digit selects
    // nothing.
    for (int digit = 0; digit < 7; ++digit) {
        int v = HexDigitValue(header.GetAt(16 + digit));
        if (v < 0)
            v = 0;
        for (int bit = 0; bit < 4; ++bit)
            b[4 * digit + bit] = (v >> (3 - bit)) & 1;
    }
    // kSource[m] is the header bit of record field m. Digit 1 at character 16 sets b[3], which is
    // mask[0]; digit 8 there sets b[0], which is mask[1]. Bits 26 and 27 are not used.
    static const int kSource[26] = {3,  0,  1,  2,  7,  4,  5,  6,  8,  24, 21, 22, 23,
                                    20, 17, 18, 19, 12, 9,  10, 11, 16, 13, 14, 15, 25};
    for (int m = 0; m < 26; ++m)
        mask[m] = b[kSource[m]];
}

ConvertResult ConvertType7Kdx52xRecords(const CString& rawPath, const CString& outputPath)
{
    std::vector<Kdx52xVariable> variables;
    auto header = [&variables](const std::string& line) {
        CInstrument* inst = g_pInstrument;
        // The lowest number that may be a harmonic order. SplitHarmonicVariableNumber makes the
        // same test, and the two must change together.
        int threshold = (inst
                         && ((inst->IsKdx526Fam() && IsReleaseAtLeast(1.3f, inst->m_strRelease))
                             || (inst->IsKdx520Fam() && IsReleaseAtLeast(2.1f, inst->m_strRelease))))
            ? 257
            : 64;
        size_t at = 0;
        // After a trailing comma `at` equals the length and substr gives an empty text; beyond the
        // length it would throw.
        for (int field = 0; field < 8 && at <= line.size(); ++field) {
            size_t comma = line.find(',', at);
            std::string text = line.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            int number = static_cast<int>(ReadHexLikeScanf(text) & 0xFFFFu);
            // A single harmonic order becomes its group's number before the code is looked up.
            if (number >= threshold)
                SplitHarmonicVariableNumber(&number);
            int code = CMainFrameState::InstrumentVariableToCode(number);
            if (code != -1)
                variables.push_back({code, GetMemoryFullScale(code), LiveDecimals(code)});
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
        // Three variables, for example, make records of 44 characters.
        return 8 + 12 * variables.size();
    };
    Kdx52xRecord record {&variables, StampStyle::Frame(), {}};
    return RunType7(rawPath, outputPath, CONVERSION_PARENT_COMMAND_PANEL, 8, header, record);
}

ConvertResult ConvertType7Records(const CString& rawPath, const CString& outputPath)
{
    // The sample texts cached in here depend on the instrument's constants, so each conversion
    // starts with a new record object.
    OtherRecord record;
    record.style = StampStyle::Frame();
    record.decimalSep = FrameDecimalSep();
    record.samples = RawSampleText();
    auto header = [&record](const std::string& line) {
        bool mask[26];
        Type7FieldMask(CString(line), mask);
        size_t length = 16;
        for (int m = 0; m < 26; ++m)
            if (mask[m]) {
                record.fields.push_back(m);
                length += MaskFieldLength(m);
            }
        return length;
    };
    // The header lambda fills `record` before the first record is cut.
    return RunType7(rawPath, outputPath, CONVERSION_PARENT_FLASH_MEMORY_LIST, 4, header, record);
}
