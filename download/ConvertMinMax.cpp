/*
 * Both conversions run through ConvertMinMax, which reads the slot table from the first block
 * line, works out how many characters a record has, and turns the hex text into tab-separated
 * rows. Data of successive block lines is gathered in one string, so a record may begin on one
 * line and end on the next. The two kinds differ in where the columns come from and in which
 * Append function writes a value. The public Format functions use those same Append functions, so
 * a single value reads exactly as it does in a converted file. The archive setup and the
 * instrument are shared global state and are looked up while the columns are built.
 */
#include "download/ConvertMinMax.h"

#include <string>
#include <string_view>
#include <vector>

#include "instrument/StampGate.h"
#include "instrument/ArchiveSetup.h"
#include "instrument/ValueParse.h"
#include "instrument/Variables.h"
#include "state/Instrument.h"

namespace {

constexpr int kSlots = 12;
constexpr int kPowerFactorQuantity = 10;

int DigitOrZero(char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; }

// Digits of the magnitude: at least four (zeros in front), all of them.
std::string MagnitudeDigits(uint32_t magnitude)
{
    std::string digits;
    // InsertSeparator and AppendScaled subtract 4 or 3 from the digit count, so fewer than four
    // digits would wrap the unsigned size.
    AppendZeroFilled(digits, magnitude, 4);
    return digits;
}

// The separator before the last `decimals` of the digits' first
// `integer + decimals` (more digits than four widen the integer part).
std::string InsertSeparator(const std::string& digits, int integer, int decimals, char sep)
{
    // Digits "12345" with 2 integer digits and 2 decimals: extra is 1, the integer part takes 3,
    // and the text is "123.45".
    size_t extra = digits.size() - 4;
    size_t intLen = std::min(digits.size(), static_cast<size_t>(integer) + extra);
    std::string text = digits.substr(0, intLen);
    text += sep;
    text += digits.substr(intLen, static_cast<size_t>(decimals));
    return text;
}

// Leading zeros go; a zero right before the separator stays; nothing left
// is "0".
void DropLeadingZeros(std::string& text, char sep)
{
    size_t zeros = 0;
    // "00.05" loses one zero and becomes "0.05"; "0000" without a separator loses all four and
    // becomes "0".
    while (zeros < text.size() && text[zeros] == '0' && !(zeros + 1 < text.size() && text[zeros + 1] == sep))
        ++zeros;
    text.erase(0, zeros);
    if (text.empty())
        text = "0";
}

uint32_t Hex16(std::string_view text)
{
    uint32_t v;
    // Text that is empty, too long or not plain hex takes the lenient reader instead; either way
    // the low 16 bits remain.
    if (!text.empty() && text.size() <= 8 && ParseHexExact(text.data(), static_cast<int>(text.size()), v))
        return v & 0xFFFFu;
    return ReadHexLikeScanf(text) & 0xFFFFu;
}

// The top bit is the sign and the other 15 the magnitude: "84D2" with format "2200" is 1234 with
// the bit set, giving "-12.34".
void AppendDescribed(std::string& out, std::string_view value, std::string_view format, char sep)
{
    uint32_t v = Hex16(value.substr(0, 4));
    bool negative = v & 0x8000u;
    std::string digits = MagnitudeDigits(v & 0x7FFFu);
    int integer = format.size() > 0 ? DigitOrZero(format[0]) : 0;
    int decimals = format.size() > 1 ? DigitOrZero(format[1]) : 0;
    std::string text = decimals > 0 ? InsertSeparator(digits, integer, decimals, sep) : digits;
    DropLeadingZeros(text, sep);
    if (negative)
        out += '-';
    out += text;
}

// The full scale comes from the variable code on the instrument families tested here, otherwise
// from the setup's transformer ratios, which count as 0 without a setup.
float SlotFullScale(int quantity)
{
    CInstrument* inst = g_pInstrument;
    if (inst && inst->IsKdx9200FamRel519OrKdx7110Fam())
        return GetFullScale(QuantityIndexToVariableCode(quantity));
    ArchiveSetup* setup = g_pArchiveSetup;
    return GetQuantityFullScale(quantity, setup ? setup->GetCtRatio() : 0.0f, setup ? setup->GetVtRatio() : 0.0f);
}

// All 16 bits are magnitude here, because the sign has a character of its own after them. Leading
// zeros stay, unlike in AppendDescribed.
void AppendScaled(std::string& out, std::string_view value, int quantity, int scaleFactor, char sep)
{
    std::string digits = MagnitudeDigits(Hex16(value.substr(0, 4)));
    if (quantity == kPowerFactorQuantity) {
        uint32_t magnitude = static_cast<uint32_t>(std::stoul(digits));
        // Power factors carry their sign in the magnitude: 950 gives "0.950", 1000 gives "1.000"
        // and 1950 gives "-0.950". The sign character is not looked at.
        if (magnitude <= 1000) {
            out += digits[digits.size() - 4];
        } else {
            out += "-0";
        }
        out += sep;
        out.append(digits, digits.size() - 3, 3);
        return;
    }
    char signChar = value.size() > 4 ? value[4] : '\0';
    out += (signChar >= '0' && signChar <= '7') ? '+' : '-';
    // The four digits are shared out by the scale factor: with 100, magnitude 1234 and sign
    // character '0' give "+12.34"; with 1000 they give "+1.234".
    int integer = scaleFactor == 100 ? 2 : scaleFactor == 1000 ? 1 : 3;
    out += InsertSeparator(digits, integer, 4 - integer, sep);
}

// Block lines of these files: characters 0-3 are the number of characters
// that carry data, counting those four.
int BlockLength(const std::string& line)
{
    // The result is signed, so "8000" and above come out negative; callers compare it with a
    // positive bound before casting to size_t.
    return static_cast<int>(HexTextToSigned16(CString(line.substr(0, 4))));
}

enum class MinMaxKind { Described, Scaled };

ConvertResult ConvertMinMax(const CString& rawPath, std::FILE* file, MinMaxKind kind)
{
    RawFile raw;
    if (!raw.Open(rawPath))
        return ConvertResult::RawFileUnreadable;
    ConversionProgress progress;
    progress.Open(CONVERSION_PARENT_FLASH_MEMORY_LIST);
    const char sep = FrameDecimalSep();
    const StampStyle style = StampStyle::Frame();
    OutputText out(file);
    std::string line;
    ConvertResult result = ConvertResult::Done;
    // The second read overwrites the first line, so `line` now holds the first block line. A file
    // with fewer than two lines converts to no rows and still counts as done.
    if (!raw.ReadLine(line) || !raw.ReadLine(line)) {
        raw.Close();
        progress.Finish();
        return ConvertResult::Done;
    }
    // A stray block seam inside the first block line.
    size_t cr = line.find('\r');
    if (cr != std::string::npos)
        line.erase(cr, 6);
    // The length and every fixed position below count from the line without the seam, so this has
    // to follow the erase.
    int length = BlockLength(line);
    int slots = static_cast<int>(HexTextToSigned16(CString(line.size() > 46 ? line.substr(46, 4) : std::string())));
    // The bound also keeps `slot` within the twelve entries used of m_anQuantity.
    if (slots < 0 || slots > kSlots) {
        raw.Close();
        progress.Finish();
        return ConvertResult::DescriptorRefused;
    }
    // The recorded quantities and what each needs for its values.
    std::vector<std::string> formats;
    std::vector<int> quantities, scaleFactors;
    ArchiveSetup* setup = g_pArchiveSetup;
    for (int slot = 0; slot < slots; ++slot) {
        if (kind == MinMaxKind::Described) {
            // The flags start at character 58, four per slot, and the format words follow: with 3
            // slots, flags fill 58-69, formats 70-81, and records begin at 82. The min keeps
            // compare from throwing on a short line.
            if (line.compare(std::min(line.size(), static_cast<size_t>(58 + 4 * slot)), 4, "0101") == 0) {
                size_t at = static_cast<size_t>(58 + 4 * slots + 4 * slot);
                formats.push_back(at < line.size() ? line.substr(at, 4) : std::string());
            }
        } else if (setup && setup->m_anQuantity[slot] != ARCHIVE_NO_QUANTITY) {
            // The recorded quantities come first: the k-th value belongs to
            // slot k.
            int q = setup->m_anQuantity[quantities.size()];
            quantities.push_back(q);
            // Power factors get 0 because AppendScaled returns before it would use the factor.
            scaleFactors.push_back(q == kPowerFactorQuantity ? 0 : FourDigitScaleFactor(SlotFullScale(q)));
        }
    }
    const size_t count = kind == MinMaxKind::Described ? formats.size() : quantities.size();
    const size_t width = kind == MinMaxKind::Described ? 8 : 16;
    // A stamp takes 12 characters, so three quantities make records of 36 (described) or 60
    // (scaled) characters. Even with no quantity the length is not 0, and the loop below advances.
    const size_t recordLength = 12 + width * count;

    // Record text gathered from the block lines' data.
    std::string data;
    size_t first = static_cast<size_t>(58 + 8 * slots);
    // The sign test comes before the cast, and the data ends at the stated length or the line's
    // end, whichever is nearer.
    if (length > 0 && static_cast<size_t>(length) > first && first < line.size())
        data.assign(line, first, std::min(line.size(), static_cast<size_t>(length)) - first);
    size_t used = 0;
    for (;;) {
        // `used` never passes data.size(), so the unsigned difference cannot wrap.
        while (data.size() - used >= recordLength) {
            const char* record = data.data() + used;
            const std::optional<GatedStamp> stamp = StampGate::PassHex(record);
            if (!stamp) {
                // A record whose stamp is refused gives no row, but is still stepped over whole so
                // that the next one starts at the right place.
                used += recordLength;
                continue;
            }
            std::string& row = out.Row();
            AppendStampDateTime(row, *stamp, style);
            for (size_t k = 0; k < count; ++k)
                for (size_t half = 0; half < 2; ++half) {
                    // Each quantity has two values side by side: for k = 1 in a scaled record they
                    // start at characters 28 and 36.
                    std::string_view value(record + 12 + width * k + half * width / 2, width / 2);
                    row += '\t';
                    if (kind == MinMaxKind::Described)
                        AppendDescribed(row, value, formats[k], sep);
                    else
                        AppendScaled(row, value, quantities[k], scaleFactors[k], sep);
                }
            out.EndLine();
            used += recordLength;
        }
        // The incomplete record at the end moves to the front, where the next block line's data
        // continues it.
        data.erase(0, used);
        used = 0;
        if (!raw.ReadLine(line))
            break;
        progress.Update(raw.Position(), raw.Size());
        length = BlockLength(line);
        // The stated length includes its own four characters: "0010" is 16, which leaves 12
        // characters of data. Anything on the line past that length is ignored.
        if (length > 4 && line.size() > 4)
            data.append(line, 4, std::min(line.size(), static_cast<size_t>(length)) - 4);
    }
    // A record still incomplete at the end of the file gives no row.
    progress.Update(raw.Size(), raw.Size());
    raw.Close();
    progress.Finish();
    // Flushing comes before the check so that a failure in the last write is reported too.
    out.Flush();
    if (out.Failed())
        result = ConvertResult::OutputUnwritable;
    return result;
}

} // namespace

CString FormatArchiveDescribedValue(const CString& value, const CString& format)
{
    std::string out;
    AppendDescribed(out, value.str(), format.str(), FrameDecimalSep());
    return CString(std::move(out));
}

CString FormatArchiveScaledValue(const CString& value, int slot)
{
    ArchiveSetup* setup = g_pArchiveSetup;
    // A slot out of range, or no setup at all, counts as having no quantity and takes the ordinary
    // scaling path.
    int q = (setup && slot >= 0 && slot < kSlots) ? setup->m_anQuantity[slot] : ARCHIVE_NO_QUANTITY;
    std::string out;
    AppendScaled(out, value.str(), q, q == kPowerFactorQuantity ? 0 : FourDigitScaleFactor(SlotFullScale(q)),
                 FrameDecimalSep());
    return CString(std::move(out));
}

ConvertResult ConvertType3DescribedRecords(const CString& rawPath, std::FILE* out)
{
    return ConvertMinMax(rawPath, out, MinMaxKind::Described);
}

ConvertResult ConvertType3ScaledRecords(const CString& rawPath, std::FILE* out)
{
    return ConvertMinMax(rawPath, out, MinMaxKind::Scaled);
}
