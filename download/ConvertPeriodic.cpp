/*
 * ConvertPeriodic turns a file of fixed-length hex records into tab-separated rows. It reads the
 * head of the file, derives the columns from it, seeks to the first record and then formats one
 * record at a time. All header positions count from the first carriage return. Described files
 * bring a descriptor for each value, while scaled files take variable codes from a shared table
 * and get decimals and prefix once per column, before the first record. The public Format
 * functions go through the same value code as the rows.
 */
#include "download/ConvertPeriodic.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/StampGate.h"
#include "download/ConvertTables.h"
#include "instrument/Release.h"
#include "instrument/Variables.h"
#include "state/Instrument.h"

namespace {

constexpr size_t kHeaderLimit = 4095;
constexpr int kMaxScaledVariables = 41;

int DigitOrZero(char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; }

// The leading tab is part of the text, as in all value writers here, so callers add none.
void AppendNotAvailable(std::string& out, char sep)
{
    out += "\t-";
    out += sep;
    out += "---";
}

// The descriptor's prefix digit. Digit 0 gives no letter: recorded
// voltages and currents carry it, and the worked values of these files
// ("8005" with "2200" is -0.05) have none.
const char* DescriptorPrefix(char code)
{
    switch (code) {
    case '2': return "k";
    case '3': return "M";
    case '4': return "G";
    case '5': return "T";
    default: return "";
    }
}

// The third descriptor character picks the prefix: "84D2" with "2220" gives a tab and "-12.34k".
void AppendDescribed(std::string& out, std::string_view value, std::string_view descriptor, char sep)
{
    if (value.substr(0, 4) == "ZZZZ") {
        AppendNotAvailable(out, sep);
        return;
    }
    uint32_t v;
    // The size is tested first because ParseHexExact is given a bare pointer and reads four
    // characters from it.
    if (value.size() < 4 || !ParseHexExact(value.data(), 4, v))
        v = ReadHexLikeScanf(value.substr(0, 4)) & 0xFFFFu;
    bool negative = v & 0x8000u;
    std::string digits;
    // At least four digits are needed, since digits.size() - 4 below is unsigned.
    AppendZeroFilled(digits, v & 0x7FFFu, 4);
    int integer = descriptor.size() > 0 ? DigitOrZero(descriptor[0]) : 0;
    int decimals = descriptor.size() > 1 ? DigitOrZero(descriptor[1]) : 0;
    std::string text = digits;
    // The magnitude 32767 has five digits; with 1 integer digit and 3 decimals the integer part
    // grows to two, giving "32.767".
    if (decimals > 0) {
        // Digits beyond four widen the integer part.
        size_t intLen = std::min(digits.size(), static_cast<size_t>(integer) + (digits.size() - 4));
        text = digits.substr(0, intLen) + sep + digits.substr(intLen, static_cast<size_t>(decimals));
    }
    size_t zeros = 0;
    while (zeros < text.size() && text[zeros] == '0' && !(zeros + 1 < text.size() && text[zeros + 1] == sep))
        ++zeros;
    text.erase(0, zeros);
    if (text.empty())
        text = "0";
    // The sign is added after the zeros are gone; put in front earlier, it would have stopped the
    // loop at once.
    out += negative ? "\t-" : "\t";
    out += text;
    out += DescriptorPrefix(descriptor.size() > 2 ? descriptor[2] : '\0');
}

// Decimals and unit prefix of a scaled column's variable.
struct ScaledColumn {
    // -1 stands for no variable, as FormatScaledValue passes for an index out of range.
    int code = -1;
    int decimals = 3;
    const char* prefix = "k";
};

// Outside the instrument families tested here every column has a full scale of 1000.
ScaledColumn MakeScaledColumn(int code)
{
    ScaledColumn column;
    column.code = code;
    float fs = 1000.0f;
    CInstrument* inst = g_pInstrument;
    if (inst && inst->IsKdx9200FamRel519OrKdx7110Fam()) {
        bool hundred = code == 32 || code == 33 || code == 34 || code == 48 || code == 49 || code == 50 || code == 237;
        fs = hundred ? 100.0f : GetFullScale(code);
    }
    // Taken before the loop below divides `fs` down, because the decimals depend on the undivided
    // full scale.
    int factor = FourDigitScaleFactor(fs);
    column.decimals = factor == 100 ? 2 : factor == 1000 ? 3 : 1;
    static const char* const kPrefix[] = {"", "k", "M", "G", "T", "m"};
    int n = 0;
    // Each division by 1000 moves one prefix on: 250000 stops at 250 with "k", 2000000 at 2 with
    // "M". The bound on n keeps the index inside the table.
    while (fs >= 1000.0f && n < 5) {
        fs /= 1000.0f;
        ++n;
    }
    column.prefix = kPrefix[n];
    return column;
}

// Room for a scaled value's text with its tab.
constexpr size_t kScaledRoom = 32;

// The scaled value's text with its tab at `to`; returns its end.
char* PutScaled(char* to, std::string_view value, const ScaledColumn& column, char sep)
{
    // This marker is itself valid hex, so it must be caught before the parse or it would come out
    // as a number.
    if (value == "FEDCFEDCFEDC") {
        std::memcpy(to, "\t-", 2);
        to[2] = sep;
        std::memcpy(to + 3, "---", 3);
        return to + 6;
    }
    uint32_t magnitude;
    // The eight-character readers get a bare pointer, so shorter text goes to the reader that
    // knows its length.
    if (value.size() < 8)
        magnitude = ReadHexLikeScanf(value);
    else if (!ParseHexExact(value.data(), 8, magnitude))
        magnitude = ReadHexCounter(value.data());
    // The number is read as at least eight digits, zeros in front; its parts
    // are written in place (a digit buffer read back stalls the processor).
    *to++ = '\t';
    // Power factors fold the sign into the magnitude: 950 gives "0.950" and 1950 gives "-0.950".
    // They take neither the sign character nor a prefix.
    if (IsPowerFactorCode(column.code)) {
        if (magnitude <= 1000) {
            *to++ = static_cast<char>('0' + magnitude / 1000 % 10);
        } else {
            *to++ = '-';
            *to++ = '0';
        }
        *to++ = sep;
        return PutZeroFilled(to, magnitude % 1000, 3);
    }
    // The ninth character holds the sign, 8 and above being negative; when it is absent the value
    // counts as positive.
    const char signChar = value.size() > 8 ? value[8] : '0';
    if (HexDigitValue(signChar) >= 8)
        *to++ = '-';
    uint32_t integer, scale;
    int decimals;
    // Magnitude 12345 with two decimals splits into 123 and 45 and is written as "000123.45" plus
    // the prefix; leading zeros stay.
    switch (column.decimals) { // divisions by constants
    case 1: integer = magnitude / 10, scale = 10, decimals = 1; break;
    case 2: integer = magnitude / 100, scale = 100, decimals = 2; break;
    default: integer = magnitude / 1000, scale = 1000, decimals = 3; break;
    }
    to = PutZeroFilled(to, integer, 8 - decimals);
    *to++ = sep;
    to = PutZeroFilled(to, magnitude - integer * scale, decimals);
    for (const char* prefix = column.prefix; *prefix;)
        *to++ = *prefix++;
    return to;
}

void AppendScaled(std::string& out, std::string_view value, const ScaledColumn& column, char sep)
{
    // A 32-bit magnitude has at most ten digits, so tab, sign, digits, separator and prefix stay
    // well within this room.
    char text[kScaledRoom];
    out.append(text, static_cast<size_t>(PutScaled(text, value, column, sep) - text));
}

enum class PeriodicKind { Described, Scaled };

ConvertResult ConvertPeriodic(const CString& rawPath, std::FILE* file, PeriodicKind kind)
{
    RawFile raw;
    if (!raw.Open(rawPath))
        return ConvertResult::RawFileUnreadable;
    std::string head;
    head.reserve(kHeaderLimit);
    for (int c; head.size() < kHeaderLimit && (c = raw.Get()) >= 0;)
        head += static_cast<char>(c);
    // Without a carriage return there is nothing to count positions from, so the file is refused.
    const size_t p = head.find('\r');
    if (p == std::string::npos)
        return ConvertResult::DescriptorRefused;
    CInstrument* inst = g_pInstrument;
    const bool kdx9300Group = inst && (inst->IsKdx9300() || inst->IsKdx7300OrKdx7140S());

    std::vector<std::string> descriptors;
    std::vector<bool> fedcMarked;
    std::vector<ScaledColumn> columns;
    size_t entries = 0;
    size_t valueWidth = 4;
    if (kind == PeriodicKind::Described) {
        // The entry count is two hex characters, 50 past the carriage return. A head too short for
        // them gives 0 and then fails the length check below.
        uint32_t n = p + 52 <= head.size() ? ReadHexLikeScanf(std::string_view(head).substr(p + 50, 2)) & 0xFFFFu : 0;
        // Counts above 50 are believed only for the connected instruments named here from release
        // 2.00 on; otherwise 60, say, is replaced by 41.
        if (n > 50
            && !(inst && inst->IsConnectedKdx7300Kdx7140SOrKdx9300() && IsReleaseAtLeast(2.00f, inst->m_strRelease)))
            n = 41;
        entries = n;
        // The whole described header lies within the first characters read.
        if (p + 60 + 8 * entries > head.size())
            return ConvertResult::DescriptorRefused;
        // Two tables follow each other, four characters per entry: with 41 entries the selection
        // flags start at p + 60, the descriptors at p + 224 and the records at p + 388.
        for (size_t i = 0; i < entries; ++i) {
            if (head.compare(p + 60 + 4 * i, 4, "0101") != 0)
                continue;
            descriptors.push_back(head.substr(p + 60 + 4 * entries + 4 * i, 4));
            // The marked ranges refer to the position in the full table, not among the recorded
            // values. Storing the flag beside the descriptor lets value j find it later.
            bool marked = kdx9300Group ? (i >= 16 && i <= 18) || (i >= 31 && i <= 37)
                                       : (i >= 16 && i <= 19) || (i >= 32 && i <= 38);
            fedcMarked.push_back(marked);
        }
    } else {
        valueWidth = 12;
        // The list runs from the last comma to the carriage return, two characters per variable:
        // "010203" means three. Just their number is used; the codes come from
        // g_anSampleColumnCode by position.
        size_t comma = head.rfind(',', p);
        size_t listStart = comma == std::string::npos ? 0 : comma + 1;
        size_t count = (p - listStart) / 2;
        // This bound keeps j inside g_anSampleColumnCode.
        if (count > static_cast<size_t>(kMaxScaledVariables))
            return ConvertResult::DescriptorRefused;
        for (size_t j = 0; j < count; ++j)
            columns.push_back(MakeScaledColumn(g_anSampleColumnCode[j]));
        // In scaled files the table size matters solely for finding the records: 40 entries put
        // the first at p + 380, 41 at p + 388.
        entries = (inst && (inst->IsKdx7110() || inst->IsKdx9300())) ? 40 : 41;
    }
    const size_t values = kind == PeriodicKind::Described ? descriptors.size() : columns.size();
    // Three values make a record of 24 characters when described and 48 when scaled.
    const size_t recordLength = 12 + valueWidth * values;
    const long long start = static_cast<long long>(p + 60 + 8 * entries);
    // Reading the head has usually run past the first record, so the position must be set back
    // before records are read.
    raw.Seek(start);
    ConversionProgress progress;
    progress.Open(CONVERSION_PARENT_FLASH_MEMORY_LIST);
    // Where this rule is off, "FEDC" is an ordinary negative value of magnitude 32476.
    const bool fedcRule = inst && inst->HasReleaseSuffixMFWH();
    const char sep = FrameDecimalSep();
    const StampStyle style = StampStyle::Frame();
    OutputBlock out(file);
    std::string record(recordLength, '\0');
    std::string described;
    // Enough for the stamp, all scaled values and the line end, so a scaled row needs a single
    // reservation.
    const size_t room = kStampTextMax + values * kScaledRoom + 2;
    while (raw.ReadSeamless(record.data(), recordLength)) {
        progress.Update(raw.Position() - start, raw.Size() - start);
        const std::optional<GatedStamp> stamp = StampGate::PassHex(record.data());
        // The whole record has been read already, so skipping it leaves the file at the next one.
        if (!stamp)
            continue;
        char* to = out.Room(room);
        to = PutStampDateTime(to, *stamp, style);
        for (size_t j = 0; j < values; ++j) {
            std::string_view value(record.data() + 12 + valueWidth * j, valueWidth);
            if (kind == PeriodicKind::Described) {
                described.clear();
                if (fedcRule && fedcMarked[j] && value == "FEDC")
                    AppendNotAvailable(described, sep);
                else
                    AppendDescribed(described, value, descriptors[j], sep);
                // Described text is built aside and its length is known only now. What stands so
                // far is committed, then room is taken anew for this text, the values still to
                // come and the line end.
                out.Commit(to);
                to = out.Room(described.size() + (values - j) * kScaledRoom + 2);
                std::memcpy(to, described.data(), described.size());
                to += described.size();
            } else {
                to = PutScaled(to, value, columns[j], sep);
            }
        }
        *to++ = '\r';
        *to++ = '\n';
        out.Commit(to);
    }
    // Sets the progress to full even when there were no records to count.
    progress.Update(1, 1);
    raw.Close();
    progress.Finish();
    out.Flush();
    // Failed is asked after the flush, so the last block's write counts as well.
    return out.Failed() ? ConvertResult::OutputUnwritable : ConvertResult::Done;
}

} // namespace

CString FormatDescribedValue(const CString& value, const CString& descriptor)
{
    std::string out;
    AppendDescribed(out, value.str(), descriptor.str(), FrameDecimalSep());
    return CString(std::move(out));
}

CString FormatScaledValue(const CString& value, int index)
{
    // The index is checked here because the table is read directly; code -1 then gets a column
    // like any other.
    int code = (index >= 0 && index < kMaxScaledVariables) ? g_anSampleColumnCode[index] : -1;
    std::string out;
    AppendScaled(out, value.str(), MakeScaledColumn(code), FrameDecimalSep());
    return CString(std::move(out));
}

ConvertResult ConvertType5DescribedRecords(const CString& rawPath, std::FILE* out)
{
    return ConvertPeriodic(rawPath, out, PeriodicKind::Described);
}

ConvertResult ConvertType5ScaledRecords(const CString& rawPath, std::FILE* out)
{
    return ConvertPeriodic(rawPath, out, PeriodicKind::Scaled);
}
