/*
 * Writes an event table from a raw download of fixed-length records: a title line, then one row
 * for each record whose time stamp passes the gate. The instrument's model and release settle the
 * record layout, the sample count and the divisor before the first record is read, and these hold
 * for the whole file. A row's nominal value is read ahead of its measured values, since each of
 * those is a raw number divided by the divisor and multiplied by the nominal value. The samples
 * come last, unrolled from a ring, with their texts cached in SampleTexts.
 */
#include "download/ConvertVdrop.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/StampGate.h"
#include "download/ConvertSort.h"
#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "instrument/ValueParse.h"
#include "platform/LangStrings.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"

namespace {

constexpr long long kLeadingCharacters = 44;

// A field as HexToDecimalText gives it for that width, read back: a value
// of more digits keeps its first `width` of them.
unsigned long Field(const std::string& record, size_t at, size_t n, int width)
{
    uint32_t v;
    // The leading "0" keeps stoul from throwing when the converted text is empty.
    if (!ParseHexExact(record.data() + at, static_cast<int>(n), v))
        return std::stoul("0" + HexToDecimalText(CString(record.substr(at, n)), width).str());
    if (width <= 0)
        return v;
    // FFFF is 65535: width 4 cuts it to 6553, width 5 leaves it whole. Width 0 sets no limit.
    unsigned long limit = 1;
    for (int i = 0; i < width && limit <= v; ++i)
        limit *= 10;
    while (v >= limit)
        v /= 10;
    return v;
}

float Nominal(int whole, int decimals)
{
    float nominal = static_cast<float>(whole);
    if (decimals > 0) {
        float scale = 1.0f;
        // The digit count of the decimals sets their scale: 57 and 74 give 57 + 74 / 100 = 57.74.
        for (size_t digits = std::to_string(decimals).size(); digits > 0; --digits)
            scale *= 10.0f;
        nominal += static_cast<float>(decimals) / scale;
    }
    return nominal;
}

float ValueDivisor()
{
    CInstrument* inst = g_pInstrument;
    return (inst && inst->IsKdx7300OrKdx7140S() && IsReleaseAtLeast(2.13f, inst->m_strRelease)) ? 10.0f : 100.0f;
}

float ValueOf(unsigned long value, float nominal, float divisor)
{
    // Raw 85 with divisor 100 and nominal value 230 gives 195.5.
    return static_cast<float>(value) / divisor * nominal;
}

// "%.1f" of the value with the user's decimal sign. From 2^23 on a float is
// a whole number: its digits and ".0", without the general rendering's
// rounding.
int FormatTenths(char* text, float value)
{
    // The negated test sends NaN to FormatFixed as well. The upper limit keeps the cast below
    // within 64 bits.
    if (!(value >= 8388608.0f && value < 1e15f))
        return FormatFixed(text, value, 1);
    char* end = PutZeroFilled(text, static_cast<uint64_t>(value), 0);
    end[0] = FrameDecimalSep();
    end[1] = '0';
    return static_cast<int>(end - text) + 2;
}

std::string TitleLine(int samples)
{
    // The items are taken in column order, not list order. `samples` must be the count used for
    // the rows, or headings and values no longer line up.
    CString items = LoadLangString(62604);
    auto item = [&items](int n) { return ExtractListItem(items, n, ',').str(); };
    std::string title = item(1) + '\t' + item(2) + '\t' + item(4) + '\t' + item(3) + '\t' + item(5) + "\tVnom\t"
        + item(6) + '\t' + item(7) + '\t' + item(14) + "\tMM" + LoadLangString(60016).str() + '\t' + item(8);
    for (int k = 1; k <= samples; ++k)
        title += "\tL[" + std::to_string(k) + "]";
    return title + "\r\n";
}

} // namespace

CString VdropValueText(const CString& value, int nominalWhole, int nominalDecimals)
{
    // The starting 0 is what gets scaled if the scan stores nothing.
    float number = 0.0f;
    ScanValueText(value.c_str(), "%f", &number);
    std::string out;
    AppendFixed(out, number / ValueDivisor() * Nominal(nominalWhole, nominalDecimals), 1);
    return CString(std::move(out));
}

namespace {

// Sample texts with their tab, made once per raw value while the nominal
// value stays the same: the samples are most of the table and repeat.
class SampleTexts {
public:
    // The slots must start zeroed: m_generation is at least 1 once a slot is looked at, so an
    // untouched slot is never taken for a finished text.
    SampleTexts() : m_slots(MakeZeroTable<Slot>(65536)) {}
    // The text at `to` (room for kFixedTextMax + 1).
    char* Put(char* to, unsigned long value, float nominal, float divisor)
    {
        if (value >= 65536) {
            *to++ = '\t';
            return to + FormatTenths(to, ValueOf(value, nominal, divisor));
        }
        // Only the nominal value is compared, bit by bit, so the divisor has to stay the same for
        // the object's life. Generation 0 forces this branch on the first call.
        if (m_generation == 0 || std::memcmp(&nominal, &m_nominal, sizeof nominal) != 0) {
            // A new nominal value outdates every text made so far.
            m_nominal = nominal;
            // Raising the generation outdates all 65536 texts without touching them. After a wrap
            // to 0 old slots could match again, so then the table really is cleared.
            if (++m_generation == 0) {
                std::fill(m_slots.get(), m_slots.get() + 65536, Slot {});
                m_generation = 1;
            }
        }
        Slot& slot = m_slots[value];
        if (slot.generation != m_generation) {
            char text[kFixedTextMax + 1];
            text[0] = '\t';
            const int n = 1 + FormatTenths(text + 1, ValueOf(value, nominal, divisor));
            // Too long for a slot: the text is handed out directly, and the slot stays unmarked so
            // that it is made again next time.
            if (n > static_cast<int>(sizeof slot.text)) {
                std::memcpy(to, text, static_cast<size_t>(n));
                return to + n;
            }
            std::memcpy(slot.text, text, static_cast<size_t>(n));
            slot.length = static_cast<unsigned char>(n);
            slot.generation = m_generation;
        }
        // The whole slot: one move of a fixed size.
        std::memcpy(to, slot.text, sizeof slot.text);
        // Eleven characters were written whatever the length, so `to` needs that much room even
        // for a short text.
        return to + slot.length;
    }

private:
    struct Slot {
        uint32_t generation;
        unsigned char length;
        char text[11];
    };
    ZeroTable<Slot> m_slots;
    float m_nominal = 0.0f;
    uint32_t m_generation = 0;
};

} // namespace

ConvertResult ConvertVdropFile(const CString& rawPath, const CString& outputPath)
{
    CInstrument* inst = g_pInstrument;
    const CString release = inst ? inst->m_strRelease : CString();
    const bool wide = inst
        && ((inst->IsKdx9201OrKdx9200Rel500() && IsReleaseAtLeast(6.04f, release)) || inst->IsKdx9300()
            || (inst->IsKdx7110() && IsReleaseAtLeast(1.20f, release)) || inst->IsKdx7300OrKdx7140S());
    const int samples = wide ? 200 : 100;
    // Wide records have 128 characters of head, 200 samples of 4 and a ring start of 4, which
    // makes 932. The others have 100 samples of 12 after the same head, and their ring start is
    // again the last 4 characters.
    const size_t recordLength = wide ? 932 : 1344;
    const bool linePairs = inst && inst->IsKdx7300OrKdx7140SRel213NotWiring067();
    const float divisor = ValueDivisor();

    RawFile raw;
    // Opened before the output, so an unreadable raw file leaves an existing table alone.
    if (!raw.Open(rawPath))
        return ConvertResult::RawFileUnreadable;
    EventTableWriter table;
    if (!table.Open(outputPath))
        return ConvertResult::OutputUnwritable;
    table.Put(TitleLine(samples));
    raw.Seek(kLeadingCharacters);
    ConversionProgress progress;
    progress.Open(CONVERSION_PARENT_FLASH_MEMORY_LIST);
    const StampStyle style {StampStyle::Frame().date, ':'};
    std::string record(recordLength, '\0');
    SampleTexts texts;
    // The columns ahead of the samples: short fields and five values.
    constexpr size_t kHeadRoom = 160 + 5 * (kFixedTextMax + 1);
    const size_t sampleRoom = static_cast<size_t>(samples) * (1 + kFixedTextMax) + 2;
    while (raw.ReadSeamless(record.data(), recordLength)) {
        progress.Update(raw.Position(), raw.Size());
        // Twelve bytes of one decimal digit each: year, month, day, hours,
        // minutes, seconds, two digits each.
        int pairs[6];
        for (int k = 0; k < 6; ++k) {
            const unsigned long tens = Field(record, 80 + 4 * k, 2, 2), units = Field(record, 82 + 4 * k, 2, 2);
            // A digit above 9 turns the whole pair into -1, which no part of a date or time has,
            // and the gate gives the verdict.
            pairs[k] = tens > 9 || units > 9 ? -1 : static_cast<int>(tens * 10 + units);
        }
        const std::optional<GatedStamp> stamp =
            StampGate::Pass(StampFields {pairs[0], pairs[1], pairs[2], pairs[3], pairs[4], pairs[5]});
        if (!stamp)
            continue;
        char* to = table.Room(kHeadRoom + sampleRoom);
        auto value = [&](unsigned long field, float nominal) {
            *to++ = '\t';
            to += FormatTenths(to, ValueOf(field, nominal, divisor));
        };
        to = PutStampDateTime(to, *stamp, style);
        *to++ = '.';
        // Two digits and a fixed 0 make three decimals of a second: 37 becomes .370.
        to = PutZeroFilled(to, Field(record, 104, 4, 4), 2);
        *to++ = '0';
        *to++ = '\t';
        *to++ = record[7];
        *to++ = '\t';
        // Stored from 0 and shown from 1; a character that is no digit counts as 0. With line
        // pairs, 1 becomes 12, 2 becomes 23 and 3 becomes 31.
        int phase = (record[3] >= '0' && record[3] <= '9' ? record[3] - '0' : 0) + 1;
        static const char* const kPairs[] = {"12", "23", "31"};
        if (linePairs && phase >= 1 && phase <= 3) {
            std::memcpy(to, kPairs[phase - 1], 2);
            to += 2;
        } else {
            to = PutZeroFilled(to, static_cast<unsigned>(phase), 0);
        }
        *to++ = '\t';
        // Two 16-bit words, the high one first: 1 and 0 make 65536 seconds, written as 18:12:16.
        // Width 5 leaves each word uncut.
        unsigned long long duration = Field(record, 112, 4, 5) * 65536ULL + Field(record, 116, 4, 5);
        to = PutZeroFilled(to, duration / 3600, 2);
        *to++ = ':';
        to = PutZeroFilled(to, duration % 3600 / 60, 2);
        *to++ = ':';
        to = PutZeroFilled(to, duration % 60, 2);
        *to++ = '.';
        to = PutZeroFilled(to, Field(record, 120, 4, 4), 2);
        *to++ = '0';
        const float nominal = Nominal(static_cast<int>(Field(record, 48, 4, 4)), static_cast<int>(Field(record, 52, 4, 4)));
        value(Field(record, 12, 8, 0), nominal);
        value(Field(record, 24, 8, 0), nominal);
        value(Field(record, 36, 8, 0), nominal);
        *to++ = '\t';
        // The division rounds down: 119 gives 1.
        to = PutZeroFilled(to, Field(record, 124, 4, 0) / 60, 0);
        value(Field(record, 76, 4, 0), nominal);
        value(Field(record, 64, 4, 0), nominal);
        // Samples in ring order from the ring start (beyond the end: stored order).
        unsigned long start = Field(record, recordLength - 4, 4, 0);
        // In this layout the start counts six for each sample, so 30 means sample 5.
        if (!wide)
            start /= 6;
        size_t index = start < static_cast<unsigned long>(samples) ? start : 0;
        // Each sample is written once: with 200 samples and start 198 the order is 198, 199, 0 and
        // on to 197. In the 12-character layout the value is the last 8 characters, hence the + 4.
        for (int k = 0; k < samples; ++k) {
            // Plain hex digits, nearly every sample, are read in line.
            const size_t at = wide ? 128 + 4 * index : 128 + 12 * index + 4;
            uint32_t plain;
            // For plain digits Field with width 0 would give the same number, so this only saves
            // the call.
            const unsigned long sample = ParseHexExact(record.data() + at, wide ? 4 : 8, plain)
                ? plain
                : Field(record, at, wide ? 4 : 8, 0);
            to = texts.Put(to, sample, nominal, divisor);
            if (++index == static_cast<size_t>(samples))
                index = 0;
        }
        *to++ = '\r';
        *to++ = '\n';
        table.CommitLine(to);
    }
    // Shows the work as complete even when the loop ended before the last byte of the file.
    progress.Update(1, 1);
    raw.Close();
    progress.Finish();
    return table.Finish();
}
