#include "download/ConvertType11.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <string_view>

#include "instrument/StampGate.h"
#include "platform/LangStrings.h"

namespace {

constexpr int kChannels = 6;
constexpr int kChannelBits[kChannels] = {0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// A descriptor field as an unsigned number of at most 16 bits.
uint32_t Field(const std::string& line, size_t at, size_t n)
{
    if (at >= line.size())
        return 0;
    std::string_view text = std::string_view(line).substr(at, n);
    uint32_t v;
    if (!text.empty() && ParseHexExact(text.data(), static_cast<int>(text.size()), v))
        return v & 0xFFFFu;
    return ReadHexLikeScanf(text) & 0xFFFFu;
}

int SignedSample(const char* text, int width)
{
    uint32_t v;
    if (!ParseHexExact(text, width, v))
        v = ReadHexLikeScanf(std::string_view(text, static_cast<size_t>(width)));
    int n = static_cast<int>(v);
    if (width == 4)
        return (n & 0x8000) ? (n & 0xFFFF) - 65536 : (n & 0xFFFF);
    return (n & 0x80) ? (n & 0xFF) - 256 : (n & 0xFF);
}

// The slot of a sample's value text: its 16 bits as SignedSample reads
// the field (sign-extended from 8 bits for two-digit fields).
uint32_t SlotOf(uint32_t field, int width)
{
    if (width == 4)
        return field & 0xFFFFu;
    return (field & 0x80) ? (field | 0xFF00u) & 0xFFFFu : field & 0xFFu;
}

// Rows ahead whose value slots are fetched.
constexpr size_t kAhead = 8;

} // namespace

ConvertResult ConvertType11Records(const CString& rawPath, const CString& outputPath)
{
    std::FILE* file = std::fopen(outputPath.c_str(), "w+b");
    if (!file)
        return ConvertResult::OutputUnwritable;
    RawFile raw;
    if (!raw.Open(rawPath)) {
        bool ok = std::fwrite("\r\n", 1, 2, file) == 2;
        ok = std::fclose(file) == 0 && ok;
        return ok ? ConvertResult::RawFileUnreadable : ConvertResult::OutputUnwritable;
    }
    ConversionProgress progress;
    progress.Open(CONVERSION_PARENT_COMMAND_PANEL);
    ConvertResult result = ConvertResult::Done;
    OutputText out(file);
    bool rowsFailed = false;
    std::string line;
    if (!raw.ReadLine(line)) {
        result = ConvertResult::DescriptorRefused;
    } else {
        const StampStyle style = StampStyle::Frame();
        const uint32_t f = Field(line, 20, 4);
        const uint32_t mask = Field(line, 24, 2);
        const uint32_t s = Field(line, 28, 2);
        const int width = line.size() >= 32 && line.compare(30, 2, "01") == 0 ? 4 : 2;
        const double r1 = Field(line, 56, 4) + Field(line, 60, 4) / 65536.0;
        const double r2 = Field(line, 64, 4);

        CString phases = LoadLangString(61539);
        phases.Remove(',');
        std::string& header = out.Row();
        header += LoadLangString(60139).str();
        std::vector<double> factors;
        std::vector<bool> voltage;
        for (int i = 0; i < kChannels; ++i) {
            if (!(mask & static_cast<uint32_t>(kChannelBits[i])))
                continue;
            bool isVoltage = i < 3;
            double gain = Field(line, static_cast<size_t>(32 + 4 * i), 4);
            factors.push_back(isVoltage ? r1 * gain / 131072.0 : r2 * gain / 13107200.0 * 1.2);
            voltage.push_back(isVoltage);
            header += isVoltage ? 'V' : 'A';
            char phase = phases[i % 3];
            if (phase)
                header += phase;
            header += '\t';
        }
        while (!header.empty() && header.back() == '\t')
            header.pop_back();

        const size_t channels = factors.size();
        const size_t setLength = channels * static_cast<size_t>(width);
        // Nothing to step through: no channel, or no period to time it by.
        if (channels == 0 || f == 0 || s == 0) {
            result = ConvertResult::DescriptorRefused;
        } else {
            // The start time: seconds, minutes, hours, day, month and year,
            // two decimal digits each from character 8. Every row is dated
            // from it: when it is no date and time, every row is left out.
            const std::string descriptor = line;
            std::optional<GatedStamp> start;
            bool startChecked = false;
            const unsigned long long stepDivisor = static_cast<unsigned long long>(f) * s;
            // Rows share their whole second with many neighbours: its text
            // is made once. Rows go straight into the output block.
            out.Flush();
            OutputBlock rows(file);
            const size_t valueRoom = channels * (1 + static_cast<size_t>(kFixedTextMax));
            // The stamp text of the current second, CR LF of the line
            // before in front, in a room that goes out in one fixed move.
            constexpr size_t kStampRoom = 64;
            char stampText[kStampRoom] = {};
            size_t stampLength = 0;
            std::string stamp;
            unsigned long long stampSecond = ~0ULL;
            // A channel's value texts by sample, each made once; the rare
            // text too long for its slot is made every time.
            struct ShortText {
                unsigned char length;
                char text[15];
            };
            std::vector<ShortText> texts(channels * 65536, ShortText {});
            std::string stream;
            size_t used = 0;
            // Tenths of a millisecond since the start, row * 10^6 / step
            // divisor, carried from row to row instead of divided anew.
            const unsigned long long stepWhole = 1000000ULL / stepDivisor, stepRest = 1000000ULL % stepDivisor;
            unsigned long long t = 0, rest = 0;
            while (raw.ReadLine(line)) {
                progress.Update(raw.Position(), raw.Size());
                if (line.size() > 8)
                    stream.append(line, 8, std::string::npos);
                while (stream.size() - used >= setLength) {
                    if (!startChecked) {
                        start = StampGate::PassDecimalPairs(descriptor, 18, 16, 14, 12, 10, 8);
                        startChecked = true;
                    } else if (!start) {
                        StampGate::CountLeftOut();
                    }
                    if (!start) {
                        used += setLength;
                        continue;
                    }
                    if (t / 10000 != stampSecond) {
                        stampSecond = t / 10000;
                        stamp.clear();
                        stamp += "\r\n";
                        AppendStampDateTime(stamp, start->Plus(stampSecond), style);
                        stamp += '.';
                        stampLength = stamp.size();
                        if (stampLength <= kStampRoom)
                            std::memcpy(stampText, stamp.data(), stampLength);
                    }
                    char* to = rows.Room(std::max(stampLength, kStampRoom) + 4 + valueRoom);
                    if (stampLength <= kStampRoom)
                        std::memcpy(to, stampText, kStampRoom);
                    else
                        std::memcpy(to, stamp.data(), stampLength);
                    to += stampLength;
                    const unsigned fraction = static_cast<unsigned>(t % 10000);
                    to[0] = static_cast<char>('0' + fraction / 1000);
                    to[1] = static_cast<char>('0' + fraction / 100 % 10);
                    to[2] = static_cast<char>('0' + fraction / 10 % 10);
                    to[3] = static_cast<char>('0' + fraction % 10);
                    to += 4;
                    // The slots of a row some way ahead are fetched now: the
                    // tables are too large for the cache, and a slot waited for
                    // when its row comes would cost more than the rest.
                    if (stream.size() - used >= kAhead * setLength + setLength) {
                        const char* ahead = stream.data() + used + kAhead * setLength;
                        for (size_t c = 0; c < channels; ++c) {
                            uint32_t v;
                            if (ParseHexExact(ahead + c * static_cast<size_t>(width), width, v))
                                __builtin_prefetch(&texts[c * 65536 + SlotOf(v, width)]);
                        }
                    }
                    for (size_t c = 0; c < channels; ++c) {
                        int sample = SignedSample(stream.data() + used + c * static_cast<size_t>(width), width);
                        ShortText& cached = texts[c * 65536 + (static_cast<uint32_t>(sample) & 0xFFFFu)];
                        if (cached.length == 0) {
                            double value = sample * factors[c];
                            if (width == 2)
                                value *= 16;
                            char made[kFixedTextMax + 1];
                            made[0] = '\t';
                            const int n = 1 + FormatFixed(made + 1, value, voltage[c] ? 1 : 3);
                            if (n <= static_cast<int>(sizeof cached.text)) {
                                std::memcpy(cached.text, made, sizeof cached.text);
                                cached.length = static_cast<unsigned char>(n);
                            } else {
                                std::memcpy(to, made, static_cast<size_t>(n));
                                to += n;
                                continue;
                            }
                        }
                        // The whole slot: one fixed-size move.
                        std::memcpy(to, cached.text, sizeof cached.text);
                        to += cached.length;
                    }
                    rows.Commit(to);
                    used += setLength;
                    t += stepWhole;
                    rest += stepRest;
                    if (rest >= stepDivisor) {
                        rest -= stepDivisor;
                        ++t;
                    }
                }
                stream.erase(0, used);
                used = 0;
            }
            rows.Flush();
            rowsFailed = rows.Failed();
        }
    }
    raw.Close();
    progress.Finish();
    out.Row() += "\r\n";
    out.Flush();
    bool failed = out.Failed() || rowsFailed;
    if (std::fclose(file) != 0)
        failed = true;
    return failed ? ConvertResult::OutputUnwritable : result;
}
