/*
 * Appends one line per daily record to an output file that must already exist. The text after the
 * first eight characters of each raw line is joined into one stream and cut into records of fixed
 * length: a 4-character date, then 8-digit hex counters. A record that passes both stamp checks
 * becomes a date and time followed by tab-separated values. Lines collect in an OutputBlock, which
 * has to be flushed before the file is closed.
 */
#include "download/ConvertDaily.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "instrument/StampGate.h"
#include "download/ConvertUtils.h"
#include "state/Instrument.h"
#include "instrument/Release.h"

namespace {

constexpr int kEnergyCounterCode = 27;

// Decimals of the live energy text: from its "." to the first of " kMGT".
int EnergyDecimals()
{
    CInstrument* inst = g_pInstrument;
    if (!inst)
        return 3;
    const CString& live = inst->m_astrValue[kEnergyCounterCode];
    int point = live.Find('.');
    if (point < 0)
        return 0;
    // "12.345 kWh" has its point at 2 and the blank at 6, so 6 - 2 - 1 = 3. When none of the
    // characters is found, or one comes before the point, the result is negative and 3 is used.
    int decimals = live.FindOneOf(" kMGT") - point - 1;
    return (decimals >= 0 && decimals <= 8) ? decimals : 3;
}

// "%.<decimals>f" of count / 1000 for 3 to 8 decimals, with the user's
// decimal sign: the quotient of a 32-bit count lies far closer to its three
// decimals than any rounding reaches, so the text is the count's digits
// with the sign put in.
char* PutThousandths(char* to, uint32_t count, int decimals, char sign)
{
    // A 32-bit count leaves at most 7 digits here. 1234567 with 5 decimals becomes 1234, the sign,
    // 567 and two zeros.
    to = std::to_chars(to, to + 10, count / 1000).ptr;
    *to++ = sign;
    const uint32_t rest = count % 1000;
    to[0] = static_cast<char>('0' + rest / 100);
    to[1] = static_cast<char>('0' + rest / 10 % 10);
    to[2] = static_cast<char>('0' + rest % 10);
    to += 3;
    for (int i = 3; i < decimals; ++i)
        *to++ = '0';
    return to;
}

} // namespace

ConvertResult ConvertDailyRecords(const CString& rawPath, const CString& outputPath)
{
    // "r+b" keeps the existing contents and fails if the file is missing.
    std::FILE* file = std::fopen(outputPath.c_str(), "r+b");
    if (!file)
        return ConvertResult::OutputUnwritable;
    std::fseek(file, 0, SEEK_END);
    RawFile raw;
    if (!raw.Open(rawPath)) {
        std::fclose(file);
        return ConvertResult::RawFileUnreadable;
    }
    CInstrument* inst = g_pInstrument;
    ConversionProgress progress;
    progress.Open(CONVERSION_PARENT_COMMAND_PANEL);
    const int counters = (inst && inst->IsKdx526Fam() && IsReleaseAtLeast(2.0f, inst->m_strRelease)) ? 10 : 8;
    // 84 characters with ten counters, 68 with eight.
    const size_t recordLength = 8 * static_cast<size_t>(counters) + 4;
    const int decimals = EnergyDecimals();
    const double kta = inst ? inst->m_fKta : 1.0f;
    const double ktv = inst ? inst->m_fKtv : 1.0f;
    // Without transformer ratios a counter is whole thousandths.
    const bool thousandths = kta == 1.0 && ktv == 1.0 && decimals >= 3 && decimals <= 8;
    const StampStyle style = StampStyle::Frame();
    const char sign = FrameDecimalSep();

    OutputBlock out(file);
    // Covers the longest text FormatFixed can return for every counter, plus tabs and CR LF, so
    // one Room() call serves the whole line.
    const size_t valueRoom = static_cast<size_t>(counters) * (1 + static_cast<size_t>(kFixedTextMax)) + 2;
    std::string line, data, date;
    size_t consumed = 0;
    while (raw.ReadLine(line)) {
        progress.Update(raw.Position(), raw.Size());
        if (line.size() > 8)
            data.append(line, 8, std::string::npos);
        // A record may run across raw lines; an incomplete rest waits in data for the next one,
        // and is dropped at the end of the file.
        while (data.size() - consumed >= recordLength) {
            const char* record = data.data() + consumed;
            // A day's record stands at the day's last second.
            const bool mayBeWritten = ZeroDateRecordMayBeWritten(std::string_view(record, recordLength));
            if (!mayBeWritten)
                StampGate::CountLeftOut();
            const std::optional<GatedStamp> stamp = mayBeWritten
                ? StampGate::PassPackedDate(std::string_view(record, 4), 23, 59, 59) : std::nullopt;
            if (!stamp) {
                // Skipped records must be consumed too, or the loop would meet the same one
                // forever.
                consumed += recordLength;
                continue;
            }
            date.clear();
            AppendStampDateTime(date, *stamp, style);
            char* to = out.Room(date.size() + valueRoom);
            std::memcpy(to, date.data(), date.size());
            to += date.size();
            for (int i = 0; i < counters; ++i) {
                uint32_t count = ReadHexCounter(record + 4 + 8 * i);
                *to++ = '\t';
                // Fewer than three decimals or a ratio other than 1 needs real rounding, so those
                // go through FormatFixed.
                if (thousandths)
                    to = PutThousandths(to, count, decimals, sign);
                else
                    to += FormatFixed(to, kta * static_cast<double>(count) * ktv / 1000.0, decimals);
            }
            *to++ = '\r';
            *to++ = '\n';
            // Committing only complete lines means a flush from the next Room() never splits one.
            out.Commit(to);
            consumed += recordLength;
        }
        // Erasing once per raw line, not per record, keeps record pointers valid inside the loop
        // and moves the rest only once.
        data.erase(0, consumed);
        consumed = 0;
    }
    raw.Close();
    progress.Finish();
    // Must precede both Failed() and fclose: it brings out the last write error and leaves the
    // block empty, so its destructor does not touch the closed file.
    out.Flush();
    bool failed = out.Failed();
    // Closing writes out what stdio still holds, so a full disk may show only here.
    if (std::fclose(file) != 0)
        failed = true;
    return failed ? ConvertResult::OutputUnwritable : ConvertResult::Done;
}
