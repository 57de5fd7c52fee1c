/*
 * Converts raw files of fixed-length hex records into text rows, each a time stamp followed by
 * tab-separated values. One loop serves two layouts: four-digit display values, shown with a
 * decimal position and a unit prefix, and eight-digit counts, turned into numbers with two
 * decimals. The setup line at the start of the file gives the integration time and the number of
 * variables, and from these follow the record length and the factor applied to the values. Each
 * record then passes a row filter and a stamp check before its row is kept. The display formatting
 * can also be called for single values.
 */
#include "download/ConvertInterval.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "state/Instrument.h"
#include "instrument/StampGate.h"
#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "platform/LangStrings.h"

namespace {

// The name of a memory type as the kind text carries it: item n of the kind
// list (the list's item 0 is unused).
CString MemoryTypeKind(int type) { return ExtractListItem(LoadLangString(60641), type, ','); }

// The raw file's setup line and where the records begin.
struct IntervalLayout {
    // Used as a divisor, so it must never be 0.
    int minutes = 1;
    int variables = 0;
    // Position in the file, in bytes from its start.
    long long firstRecord = 0;
    std::string format; // display format code (4 characters)
};

// Reads the setup line (up to its first CR) and its fields; FALSE when the
// file has no CR at all.
bool ReadSetupLine(RawFile& raw, std::string& line, long long& afterLine)
{
    line.clear();
    for (int c; (c = raw.Get()) >= 0;) {
        if (c == '\r') {
            // The position is taken just behind the CR, so one more byte leads to the start of the
            // next line. All later offsets count from there.
            afterLine = raw.Position() + 1; // the LF after it
            return true;
        }
        line += static_cast<char>(c);
    }
    return false;
}

void ParseSetupLine(const std::string& line, IntervalLayout& layout)
{
    // Six hex digits from character 5 hold the integration time in seconds: "000384" is 900, which
    // gives 15 minutes. The size check is needed because substr throws when it starts behind the
    // end of the text.
    uint32_t seconds = line.size() >= 5 ? ReadHexLikeScanf(std::string_view(line).substr(5, 6)) : 0;
    // Whole minutes; times under a minute would give 0 and are raised to 1 below.
    layout.minutes = static_cast<int>(seconds / 60);
    if (layout.minutes == 0)
        layout.minutes = 1;
    // The variables are listed behind the last comma with two characters each, so 16 characters
    // there mean 8 variables. Without a comma the whole line is taken as the list.
    size_t comma = line.rfind(',');
    size_t listStart = comma == std::string::npos ? 0 : comma + 1;
    layout.variables = static_cast<int>((line.size() - listStart) / 2);
}

// Seconds since 2000 of a "DD?MM?YY\thh?mm?ss" text.
long long TimestampSeconds(const std::string& text)
{
    // Reads two digits at a fixed position and takes 0 where the text is too short, so the
    // separators between the fields can be any character.
    auto field = [&text](size_t at) {
        if (at + 2 > text.size())
            return 0;
        return std::atoi(text.substr(at, 2).c_str());
    };
    long long y = 2000 + field(6), m = field(3), d = field(0);
    // Days from the civil date (proleptic Gregorian).
    y -= m <= 2;
    // Years are counted from March here, which puts the leap day at the end of the year. The days
    // run from 1 March of year 0; the caller uses differences alone, so the starting point cancels
    // out.
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    // Days since 1 March: for 1 May the month counts as 2, and (153 * 2 + 2) / 5 = 61, the days of
    // March and April.
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    long long days = era * 146097 + doe;
    return days * 86400 + field(9) * 3600LL + field(12) * 60LL + field(15);
}

// Digits text of an unsigned value, filled or cut to four characters.
void DisplayDigits(uint32_t v, char digits[4])
{
    std::string text;
    // Filling to at least four digits guarantees that the copy below has four characters to read:
    // 42 becomes "0042".
    AppendPadded(text, v, 4);
    std::memcpy(digits, text.data(), 4);
}

uint32_t DisplayValueOfHex(const char* hex, int n)
{
    // Padded to 8 digits: the first and last 4 read as halves of 16 bits.
    uint32_t v;
    // The short way for up to four clean hex digits. Anything else is padded and read the lenient
    // way, so n must not exceed 8.
    if (n <= 4 && ParseHexExact(hex, n, v))
        return v;
    std::string padded = std::string(static_cast<size_t>(8 - n), '0') + std::string(hex, static_cast<size_t>(n));
    uint32_t high = ReadHexLikeScanf(std::string_view(padded).substr(0, 4)) & 0xFFFFu;
    uint32_t low = ReadHexLikeScanf(std::string_view(padded).substr(4, 4)) & 0xFFFFu;
    return (high << 16) | low;
}

uint32_t ScaleForKtv(uint32_t v)
{
    CInstrument* inst = g_pInstrument;
    // Above this ratio the raw value counts ten times. This has to happen before the value is
    // turned into digits, as the digits are all that the formatting sees.
    if (inst && inst->m_fKtv > 1000.0f)
        return 10 * v;
    return v;
}

const char* PrefixLetter(char code)
{
    // A zero value gets no letter at all, because the caller skips this function for it.
    switch (code) {
    case '0': return "m";
    case '2': return "K";
    case '3': return "M";
    case '4': return "G";
    default: return "";
    }
}

// Scales the digits and sets the decimal separator and prefix by the format code. With digits
// "0123", factor 60, divisor 15 and a format starting with 2 and having '2' as its third
// character, 123 * 60 / 15 = 492 becomes "0492" and is written as "04.92K".
void AppendDisplayValue(std::string& out, long long factor, long long divisor, std::string_view digits,
                        const std::string& format, char decimalSep)
{
    // Leading zeros are passed over first, so the four digits taken next are significant ones. All
    // zeros leave an empty head, which counts as 0.
    size_t zeros = 0;
    while (zeros < 4 && zeros < digits.size() && digits[zeros] == '0')
        ++zeros;
    std::string head(digits.substr(zeros, 4));
    long long n = head.empty() ? 0 : std::strtol(head.c_str(), nullptr, 10);
    // Integer division, so fractions are cut off, not rounded. A divisor of 0 or less gives 0 in
    // place of a division error.
    n = divisor > 0 ? n * factor / divisor : 0;
    std::string text = std::to_string(n);
    if (text.size() < 4)
        text.insert(0, 4 - text.size(), '0');
    int d = !format.empty() && format[0] >= '0' && format[0] <= '9' ? format[0] - '0' : 0;
    // The first format character tells how many of four digits stand before the separator. With 2,
    // "1234" is split into "12" and "34", and the longer "12345" into "123" and "45".
    if (d > 0) {
        // Digits beyond four widen the integer part, never the fraction.
        size_t integer = std::min(text.size(), static_cast<size_t>(d) + (text.size() - 4));
        out.append(text, 0, integer);
        out += decimalSep;
        out.append(text, integer, std::string::npos);
    }
    if (n != 0)
        out += PrefixLetter(format.size() > 2 ? format[2] : '\0');
}

// Which rows are written: the first-row flag and the model rules.
class RowFilter {
public:
    // Settles the model rules once for the whole file. Without an instrument the defaults stay,
    // and the first row is left out.
    RowFilter(bool dropFirstOnFirstRowModels)
    {
        CInstrument* inst = g_pInstrument;
        if (!inst)
            return;
        const CString& rel = inst->m_strRelease;
        m_bAlways = inst->HasMemoryLettersRDNoF() && inst->m_bMemoryDialogFlag;
        m_bFirstRowModel = (inst->IsKdx7110() && IsReleaseAtLeast(1.2f, rel)) || inst->IsKdx7300OrKdx7140S()
            || inst->IsKdx9300()
            || (inst->IsKdx9201OrKdx9200Rel500()
                && (IsReleaseAtLeast(6.07f, rel)
                    || (IsReleaseAtLeast(5.65f, rel) && !inst->HasVdropOption() && !inst->HasMmavgOption())));
        m_bDropFirst = dropFirstOnFirstRowModels;
    }
    bool First() const { return m_bFirst; }
    // Tells whether the current record's row is kept. It must be called exactly once per record
    // and after First(), because refusing the first row clears the flag that First() reports.
    bool Write()
    {
        if (m_bAlways)
            return true;
        if (m_bFirstRowModel && !m_bDropFirst)
            return true;
        if (m_bFirst) {
            m_bFirst = false;
            return false;
        }
        return true;
    }

private:
    bool m_bAlways = false;
    bool m_bFirstRowModel = false;
    bool m_bDropFirst = false;
    bool m_bFirst = true;
};

enum class IntervalKind { Display, Count };


// Runs in three steps: read the layout, fix the factor and the filter, then turn record after
// record into a row. Rows are built even when they will not be written, since the factor of the
// next row may depend on their stamp.
ConvertResult ConvertIntervalRecords(const CString& rawPath, std::FILE* file, const CString& kind, IntervalKind type)
{
    ConversionProgress progress;
    RawFile raw;
    if (!raw.Open(rawPath)) {
        progress.Finish();
        return ConvertResult::RawFileUnreadable;
    }
    CInstrument* inst = g_pInstrument;
    bool kdx9300 = inst && inst->IsKdx9300();
    bool kdx7300 = inst && inst->IsKdx7300OrKdx7140S();
    const CString release = inst ? inst->m_strRelease : CString();

    std::string setup;
    IntervalLayout layout;
    long long afterLine = 0;
    if (!ReadSetupLine(raw, setup, afterLine))
        return ConvertResult::DescriptorRefused;
    ParseSetupLine(setup, layout);
    // Hex digits per value. A record has 12 digits of stamp and then the values, so 8 variables
    // make 44 characters for display values and 76 for counts.
    const int width = type == IntervalKind::Display ? 4 : 8;
    const size_t recordLength = 12 + static_cast<size_t>(width) * static_cast<size_t>(layout.variables);
    if (type == IntervalKind::Display) {
        // The format code stands at a fixed distance behind the setup line that depends on the
        // model, and the records follow directly after its four characters.
        int codeAt = (kdx7300 || kdx9300) ? 86 : 118;
        raw.Seek(afterLine + codeAt);
        for (int i = 0; i < 4; ++i) {
            int c = raw.Get();
            // The end of the file is stored as '\0', so the format always has four characters and
            // later reads of it stay in range.
            layout.format += c < 0 ? '\0' : static_cast<char>(c);
        }
        layout.firstRecord = afterLine + codeAt + 4;
    } else {
        layout.firstRecord = afterLine + 122;
    }
    const long long total = raw.Size() - layout.firstRecord;
    raw.Seek(layout.firstRecord);

    progress.Open(CONVERSION_PARENT_FLASH_MEMORY_LIST);

    // Per-hour factor as multiplier / divisor.
    long long multiplier = 60, divisor = layout.minutes;
    // Turns a count per interval into a rate per hour: with 15 minutes the factor is 4.
    double countFactor = 60.0 / layout.minutes;
    bool perRowFactor = false;
    // Display values of these releases, and those of the second kind, are shown as recorded, so
    // multiplier and divisor become 1.
    if (type == IntervalKind::Display) {
        if ((kdx9300 || kdx7300) && IsReleaseAtLeast(2.0f, release))
            multiplier = divisor = 1;
        else if (kind == MemoryTypeKind(2))
            multiplier = divisor = 1;
    } else {
        // Counts of the first kind are written as they are, without conversion to an hourly rate.
        if (kind == MemoryTypeKind(1))
            countFactor = 1.0;
        else if (kdx9300 && IsReleaseEqual(1.16f, release))
            perRowFactor = true;
    }
    RowFilter filter(type == IntervalKind::Display ? (kdx9300 || kdx7300)
                                                   : (kdx9300 && IsReleaseEqual(1.16f, release)));
    const bool tenths = kdx7300 || kdx9300;
    const char decimalSep = FrameDecimalSep();
    const StampStyle style = StampStyle::Frame();

    OutputText out(file);
    // Texts in this cache and in the slots below are made once per raw value, so the factor, the
    // format and the separator must be final before the first record.
    Field16TextCache cache;
    const auto displayText = [&](uint32_t raw16) -> const std::string& {
        return cache.Text(raw16, [&](std::string& t) {
            char digits[4];
            DisplayDigits(ScaleForKtv(raw16), digits);
            AppendDisplayValue(t, multiplier, divisor, std::string_view(digits, 4), layout.format, decimalSep);
        });
    };
    // A display value's text behind its tab, made once per raw value.
    struct Slot {
        // Counts the tab as well. 0 means the text has not been made yet, and kLongText that it
        // does not fit into the slot.
        unsigned char length;
        char text[15];
    };
    constexpr unsigned char kLongText = 0xFF;
    // One slot for each value four hex digits can have. The table starts zeroed, which marks all
    // slots as not made. Counts do not use it, so none is allocated for them.
    const ZeroTable<Slot> slots = type == IntervalKind::Display ? MakeZeroTable<Slot>(65536) : nullptr;
    std::string record(recordLength, '\0');
    std::string stamp, previousStamp;
    // The per-stamp factor needs the stamp of the record just before; after
    // a record left out for its stamp the factor stays as it was, and
    // before any was made it is the integration time's.
    bool previousPassed = false, factorMade = false;
    while (raw.ReadSeamless(record.data(), recordLength)) {
        progress.Update(raw.Position() - layout.firstRecord, total);
        // The first record read is the first row, whether its stamp passes
        // or not: a record left out never takes the next one with it.
        const bool firstRecord = filter.First();
        const bool written = filter.Write();
        const std::optional<GatedStamp> gated = StampGate::PassHex(record.data());
        if (!gated) {
            // The next record must not measure its interval across the one left out here, as the
            // distance would span more than one record.
            previousPassed = false;
            continue;
        }
        // The row is built directly in the output buffer; `rowStart` is remembered so that it can
        // be taken back.
        std::string& row = out.Row();
        size_t rowStart = row.size();
        AppendStampDateTime(row, *gated, style);
        if (perRowFactor) {
            stamp.assign(row, rowStart, std::string::npos);
            // The first record has no stamp before it to measure from.
            if (firstRecord) {
                countFactor = 1.0;
            } else if (previousPassed) {
                uint32_t seconds = static_cast<uint32_t>(TimestampSeconds(stamp) - TimestampSeconds(previousStamp));
                // Two equal stamps would divide by zero, so the factor of the row before is kept.
                // A distance of 900 seconds gives 3600 / 900 = 4.
                if (seconds != 0) {
                    countFactor = 3600.0 / seconds;
                    factorMade = true;
                }
            } else if (!factorMade) {
                countFactor = 60.0 / layout.minutes;
            }
            // Kept for rows that are not written too, so the second row gets its interval even
            // when the first is left out.
            previousStamp = stamp;
            previousPassed = true;
        }
        if (type == IntervalKind::Display) {
            // Room for every value in a slot's fixed-size move; a text too
            // long for a slot makes its own room.
            size_t pos = row.size();
            const auto room = [&](int from) {
                row.resize(pos + static_cast<size_t>(layout.variables - from + 1) * sizeof(Slot));
            };
            room(0);
            for (int i = 0; i < layout.variables; ++i) {
                const char* field = record.data() + 12 + static_cast<size_t>(i) * static_cast<size_t>(width);
                uint32_t raw16;
                if (ParseHexExact(field, 4, raw16)) {
                    Slot& slot = slots[raw16];
                    if (slot.length == 0) {
                        const std::string& text = displayText(raw16);
                        // The text needs one byte less than the slot holds, because the tab goes
                        // in front: up to 14 characters fit.
                        if (text.size() < sizeof slot.text) {
                            slot.text[0] = '\t';
                            std::memcpy(slot.text + 1, text.data(), text.size());
                            slot.length = static_cast<unsigned char>(text.size() + 1);
                        } else {
                            slot.length = kLongText;
                        }
                    }
                    if (slot.length != kLongText) {
                        // Always copies the full 15 bytes, which is quicker than a copy of varying
                        // length, but moves on by the real length alone. The next value overwrites
                        // the surplus, and the final resize cuts off what is left after the last
                        // one.
                        std::memcpy(&row[pos], slot.text, sizeof slot.text);
                        pos += slot.length;
                        continue;
                    }
                    // The spare room must go before appending, or the text would land behind it.
                    row.resize(pos);
                    row += '\t';
                    row += displayText(raw16);
                } else {
                    row.resize(pos);
                    row += '\t';
                    char digits[4];
                    // A field with other characters than hex digits is still shown, using whatever
                    // the lenient reading makes of it. It has no clean 16-bit value, so it
                    // bypasses the slots.
                    DisplayDigits(ScaleForKtv(DisplayValueOfHex(field, 4)), digits);
                    AppendDisplayValue(row, multiplier, divisor, std::string_view(digits, 4), layout.format,
                                       decimalSep);
                }
                pos = row.size();
                // Makes room again for the remaining values, since the row was just cut to its
                // real length.
                room(i + 1);
            }
            row.resize(pos);
        } else {
            for (int i = 0; i < layout.variables; ++i) {
                const char* field = record.data() + 12 + static_cast<size_t>(i) * static_cast<size_t>(width);
                row += '\t';
                uint32_t v;
                if (!ParseHexExact(field, 8, v))
                    v = ReadHexLikeScanf(std::string_view(field, 8));
                // The models differ in the unit of a count. With a raw value of 12345 and a factor
                // of 4, tenths give 4938.00 and the others 49.38.
                double value = tenths ? static_cast<double>(v) / 10.0 * countFactor
                                      : static_cast<double>(v) * countFactor / 1000.0;
                AppendFixed(row, value, 2, 5);
            }
        }
        // Ending the line keeps the row; otherwise the buffer is cut back to where the row began,
        // as if it had never been started.
        if (written)
            out.EndLine();
        else
            row.resize(rowStart);
    }
    progress.Update(total, total);
    // Has to come before Failed() is asked, so that an error in writing the last rows is reported
    // as well.
    out.Flush();
    raw.Close();
    progress.Finish();
    return out.Failed() ? ConvertResult::OutputUnwritable : ConvertResult::Done;
}

} // namespace

CString HexToDisplayDigits(const CString& hex, int width)
{
    // More than eight digits do not fit 32 bits, and the padding below would get a negative
    // length.
    if (hex.GetLength() > 8)
        return CString();
    std::string padded = std::string(static_cast<size_t>(8 - hex.GetLength()), '0') + hex.str();
    uint32_t high = ReadHexLikeScanf(std::string_view(padded).substr(0, 4)) & 0xFFFFu;
    uint32_t low = ReadHexLikeScanf(std::string_view(padded).substr(4, 4)) & 0xFFFFu;
    // "2A" with a width of 4 is read as 42 and gives "0042", or "0420" when the Ktv scaling
    // applies.
    uint32_t v = ScaleForKtv((high << 16) | low);
    std::string text;
    AppendPadded(text, v, width);
    return CString(std::move(text));
}

CString FormatDisplayValue(int factor, const CString& digits, const CString& format, int divisor)
{
    std::string out;
    // The separator is the user's current one, so the text looks the same as in a converted file.
    AppendDisplayValue(out, factor, divisor, digits.str(), format.str(), FrameDecimalSep());
    return CString(std::move(out));
}

ConvertResult ConvertDisplayRecords(const CString& rawPath, std::FILE* out, const CString& kind)
{
    return ConvertIntervalRecords(rawPath, out, kind, IntervalKind::Display);
}

ConvertResult ConvertCountRecords(const CString& rawPath, std::FILE* out, const CString& kind)
{
    return ConvertIntervalRecords(rawPath, out, kind, IntervalKind::Count);
}
