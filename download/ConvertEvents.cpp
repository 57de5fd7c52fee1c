#include "download/ConvertEvents.h"

#include <charconv>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "instrument/StampGate.h"
#include "instrument/ValueFormat.h"
#include "instrument/Variables.h"
#include "platform/LangStrings.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"

namespace {

constexpr size_t kRecordLength = 24;

uint32_t Field(const char* text, int n)
{
    uint32_t v;
    if (ParseHexExact(text, n, v))
        return v;
    return ReadHexLikeScanf(std::string_view(text, static_cast<size_t>(n))) & 0xFFFFu;
}

CString TrimmedRight(CString text)
{
    text.TrimRight(' ');
    return text;
}

// The event words, read once per conversion.
struct EventTexts {
    CString powerOn = LoadLangString(460);
    CString powerOff = LoadLangString(461);
    CString output;
    CString off = LoadLangString(76);
    CString on = LoadLangString(77);
    CString setPoint = LoadLangString(456);
    CString input = TrimmedRight(LoadLangString(60107));
    CString high = LoadLangString(61262);
    CString low = LoadLangString(61263);

    EventTexts()
    {
        // The output word is the text before its number.
        CString item = LoadLangString(60063);
        int one = item.Find('1');
        output = one < 0 ? CString() : TrimmedRight(item.Left(one));
    }

    CString Text(unsigned code) const
    {
        auto numbered = [](const CString& word, unsigned n, const CString& state) {
            return word + FormatC(" %u: ", n) + state;
        };
        if (code == 1)
            return powerOn;
        if (code == 2)
            return powerOff;
        if (code >= 3 && code <= 14)
            return code % 2 ? numbered(output, (code - 1) / 2, on) : numbered(output, (code - 2) / 2, off);
        if (code >= 15 && code <= 30)
            return code % 2 ? numbered(setPoint, (code - 13) / 2, high) : numbered(setPoint, (code - 14) / 2, low);
        if (code >= 31 && code <= 38)
            return code % 2 ? numbered(input, (code - 29) / 2, high) : numbered(input, (code - 30) / 2, low);
        return CString();
    }
};

// Texts of label, value and unit by variable number and raw value, each
// made once while kept. At most kKept are kept: past that the kept ones
// are dropped and made again as met, so many distinct values cost time,
// not memory. The texts lie in slots of a fixed size, side by side in the
// order made, found through a table of twice as many places; hashing by
// multiplication and shift, as a division per record would cost more than
// the rest of the line.
class ValueTexts {
public:
    ValueTexts() : m_places(new uint32_t[kPlaces]()), m_slots(new Slot[kKept]) {}
    // The text for the key (variable number in the high half, raw value in
    // the low half); `make` makes it when not kept.
    template <class Make>
    std::string_view Text(uint32_t key, Make make)
    {
        for (uint32_t place = (key * 0x9E3779B1u) >> (32 - kPlaceBits);; place = (place + 1) % kPlaces) {
            const uint32_t at = m_places[place];
            if (at == 0) {
                if (m_kept == kKept) {
                    // Full: everything goes and the search starts again.
                    std::fill(m_places.get(), m_places.get() + kPlaces, 0u);
                    m_kept = 0;
                    return Text(key, make);
                }
                const std::string text = make();
                if (text.size() > sizeof m_slots[0].text) {
                    m_long = text;
                    return m_long;
                }
                Slot& slot = m_slots[m_kept];
                slot.key = key;
                slot.length = static_cast<unsigned char>(text.size());
                std::memcpy(slot.text, text.data(), text.size());
                m_places[place] = ++m_kept;
                return std::string_view(slot.text, slot.length);
            }
            const Slot& slot = m_slots[at - 1];
            if (slot.key == key)
                return std::string_view(slot.text, slot.length);
        }
    }

private:
    static constexpr uint32_t kKept = 1 << 16;
    static constexpr int kPlaceBits = 17;
    static constexpr uint32_t kPlaces = 1u << kPlaceBits;
    struct Slot {
        uint32_t key;
        unsigned char length;
        char text[27];
    };
    std::unique_ptr<uint32_t[]> m_places; // slot number + 1, 0 where free
    std::unique_ptr<Slot[]> m_slots;
    uint32_t m_kept = 0;
    std::string m_long; // a text too long for a slot, made each time
};

} // namespace

ConvertResult ConvertType8Records(const CString& rawPath, const CString& unorderedPath)
{
    std::FILE* file = std::fopen(unorderedPath.c_str(), "r+b");
    if (!file)
        file = std::fopen(unorderedPath.c_str(), "w+b");
    if (!file)
        return ConvertResult::OutputUnwritable;
    std::fseek(file, 0, SEEK_END);
    RawFile raw;
    if (!raw.Open(rawPath)) {
        std::fclose(file);
        return ConvertResult::RawFileUnreadable;
    }
    ConversionProgress progress;
    progress.Open(CONVERSION_PARENT_COMMAND_PANEL);
    CInstrument* inst = g_pInstrument;
    const size_t prefix = (inst && (inst->IsKdx7300OrKdx7140S() || inst->IsKdx9300())) ? 4 : 8;
    const StampStyle style = StampStyle::Frame();
    const EventTexts texts;
    std::string eventTexts[256];
    bool madeEvents[256] = {};
    ValueTexts values;
    OutputBlock out(file);
    std::string line, pending;
    size_t used = 0;
    while (raw.ReadLine(line)) {
        progress.Update(raw.Position(), raw.Size());
        if (line.size() > prefix)
            pending.append(line, prefix, std::string::npos);
        while (pending.size() - used >= kRecordLength) {
            const char* r = pending.data() + used;
            // Year (4 hex digits), month, day, hours, minutes, seconds.
            const std::optional<GatedStamp> stamp = StampGate::PassHex(r + 2, 4);
            if (!stamp) {
                used += kRecordLength;
                continue;
            }
            unsigned code = Field(r, 2);
            std::string& event = eventTexts[code & 0xFFu];
            if (!madeEvents[code & 0xFFu]) {
                event = texts.Text(code & 0xFFu).str();
                madeEvents[code & 0xFFu] = true;
            }
            std::string_view value;
            const bool hasValue = code != 1 && code != 2;
            if (hasValue) {
                // Label, value and unit depend on the variable and the raw
                // value only.
                const uint32_t number = Field(r + 16, 4);
                const uint32_t raw16 = Field(r + 20, 4);
                value = values.Text(number << 16 | raw16, [number, raw16] {
                    int variable = CMainFrameState::InstrumentVariableToCode(static_cast<int>(number));
                    double v = GetFullScale(variable) * (raw16 / 100.0) / 100.0;
                    CString text;
                    FormatValueWithSiPrefixMilli(v, text, 1, TRUE);
                    return GetVariableShortName(variable).str() + '\t' + text.str() + ' '
                        + GetVariableUnit(variable).str();
                });
            }
            // The year field may run to five digits.
            char* to = out.Room(32 + event.size() + (hasValue ? value.size() : 2));
            to = PutStampDateTime(to, *stamp, style);
            *to++ = '\t';
            std::memcpy(to, event.data(), event.size());
            to += event.size();
            *to++ = '\t';
            if (hasValue) {
                std::memcpy(to, value.data(), value.size());
                to += value.size();
            } else {
                *to++ = '\t';
                *to++ = '\t';
            }
            *to++ = '\r';
            *to++ = '\n';
            out.Commit(to);
            used += kRecordLength;
        }
        pending.erase(0, used);
        used = 0;
    }
    raw.Close();
    progress.Finish();
    out.Flush();
    bool failed = out.Failed();
    if (std::fclose(file) != 0)
        failed = true;
    return failed ? ConvertResult::OutputUnwritable : ConvertResult::Done;
}
