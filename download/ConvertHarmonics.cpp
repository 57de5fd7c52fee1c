/*
 * Turns the raw file of memory type 4 into tab-separated rows, one per record, on a stream the
 * caller has opened and headed. The release letter sets which values of a channel are written and
 * how many channels a row has, and the descriptor line tells how many channels each record holds.
 * From these come the record length and the offset of every value. The channel codes in
 * g_anHarmonicsSlotCode are only read here, so they must be set before the call.
 */
#include "download/ConvertHarmonics.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "instrument/StampGate.h"
#include "download/ConvertTables.h"
#include "instrument/Release.h"
#include "state/Instrument.h"

namespace {

constexpr int kMaxChannels = 7;
constexpr size_t kMaxDescriptor = 4096;

// Channels the wiring mode writes with values (modes 0, 1 and above 7:
// every channel the file holds).
bool WiringWritesChannel(int mode, int channel)
{
    switch (mode) {
    case 2: return channel == 3 || channel == 5;
    case 3: return channel == 3;
    case 4:
    case 5: return channel >= 3 && channel <= 5;
    case 6: return channel == 0 || channel == 1 || channel == 3 || channel == 4 || channel == 6;
    case 7: return channel == 0 || channel == 3;
    default: return true;
    }
}

} // namespace

ConvertResult ConvertType4Records(const CString& rawPath, std::FILE* file)
{
    CInstrument* inst = g_pInstrument;
    const CString release = inst ? inst->m_strRelease : CString();
    const char letter = release.GetAt(10);
    const bool family = inst
        && (inst->IsKdx9201OrKdx9200Rel500() || inst->IsKdx9300() || inst->IsKdx7110() || inst->IsKdx7300OrKdx7140S());
    // A record stores `values` numbers per channel and the row shows those from `first` on. With
    // 'B' that is 31 of 32: number 0 is skipped but still takes its place in the record.
    int values = 26, first = 0;
    if (family && letter == 'B') {
        values = 32;
        first = 1;
    } else if (family && (letter == 'C' || letter == 'D')) {
        values = 51;
        first = 1;
    }
    const bool sevenChannels = release.GetLength() >= 11 && letter == 'D';
    const int channels = sevenChannels ? 7 : 6;
    const int skip = sevenChannels ? 114 : 106;
    const bool fedcMarks = inst && inst->HasReleaseSuffixMFWH();
    // A raw 1234 becomes 123.4 with 10 and 12.34 with 100.
    const double divisor = (inst
                            && (inst->IsKdx7300OrKdx7140S()
                                || (inst->IsKdx9300() && IsReleaseAtLeast(2.00f, inst->m_strRelease))))
        ? 10.0
        : 100.0;
    const int wiring = inst ? inst->m_nWiringMode : 0;

    RawFile raw;
    if (!raw.Open(rawPath))
        return ConvertResult::RawFileUnreadable;
    std::string descriptor;
    long long afterLine = -1;
    // Only a '\r' sets afterLine, so a file that ends first or a line that is too long is refused
    // below. The + 1 steps over the byte that follows the '\r'.
    for (int c; (c = raw.Get()) >= 0 && descriptor.size() < kMaxDescriptor;) {
        if (c == '\r') {
            afterLine = raw.Position() + 1;
            break;
        }
        descriptor += static_cast<char>(c);
    }
    // Channel codes are two characters each after the last comma: 12 characters there mean 6
    // channels.
    size_t comma = descriptor.rfind(',');
    const size_t present = (descriptor.size() - (comma == std::string::npos ? 0 : comma + 1)) / 2;
    // The record must be describable: a whole descriptor line and no more
    // channel codes than channels.
    if (afterLine < 0 || present > kMaxChannels)
        return ConvertResult::DescriptorRefused;
    // 12 stamp digits, then four hex digits per value: 26 values of 6 channels give 12 + 624 =
    // 636.
    const size_t recordLength = 12 + 4 * static_cast<size_t>(values) * present;
    const long long start = afterLine + skip;
    raw.Seek(start);
    ConversionProgress progress;
    progress.Open(CONVERSION_PARENT_FLASH_MEMORY_LIST);

    // Each channel's place among the channels the file holds.
    int position[kMaxChannels];
    bool written[kMaxChannels];
    // A channel the wiring mode leaves blank still takes its place, or later channels would read
    // its values. The test against `present` keeps every read inside the record.
    for (int c = 0, k = 0; c < kMaxChannels; ++c) {
        bool inFile = g_anHarmonicsSlotCode[c] != -1;
        position[c] = inFile ? k++ : -1;
        written[c] = inFile && WiringWritesChannel(wiring, c) && position[c] < static_cast<int>(present);
    }
    const char sep = FrameDecimalSep();
    const StampStyle style = StampStyle::Frame();
    std::string placeholder = std::string("---") + sep + "- ";
    OutputText out(file);
    // Each value's text behind its tab, made once per raw value, in a slot
    // of a fixed size that goes out in one move. With a divisor of 10 or 100
    // a 16-bit value has at most 7 characters.
    struct Slot {
        unsigned char length;
        char text[15];
    };
    const ZeroTable<Slot> slots = MakeZeroTable<Slot>(65536);
    auto slotText = [&](uint32_t v) -> const Slot& {
        // Length 0 marks a text not made yet; a made one has at least its tab.
        Slot& slot = slots[v];
        if (slot.length == 0) {
            std::string text = "\t";
            AppendFixed(text, v / divisor, 2, 3);
            slot.length = static_cast<unsigned char>(std::min(text.size(), sizeof slot.text));
            std::memcpy(slot.text, text.data(), slot.length);
        }
        return slot;
    };
    Slot blank {};
    blank.text[0] = '\t';
    blank.length = static_cast<unsigned char>(1 + placeholder.size());
    std::memcpy(blank.text + 1, placeholder.data(), placeholder.size());
    const size_t fields = static_cast<size_t>(channels) * static_cast<size_t>(values - first);
    std::string record(recordLength, '\0');
    while (raw.ReadSeamless(record.data(), recordLength)) {
        progress.Update(raw.Position() - start, raw.Size() - start);
        const std::optional<GatedStamp> stamp = StampGate::PassHex(record.data());
        if (!stamp)
            continue;
        std::string& row = out.Row();
        AppendStampDateTime(row, *stamp, style);
        const size_t at = row.size();
        // Each copy below moves the whole text array but advances by the used length, so the room
        // is for full slots plus a spare one; the row is cut to size afterwards.
        row.resize(at + (fields + 1) * sizeof(Slot));
        char* to = &row[at];
        for (int c = 0; c < channels; ++c)
            for (int i = first; i < values; ++i) {
                const Slot* slot = &blank;
                // With 32 values, place 2 and i = 1, the field starts at 12 + 4 * 65 = 272.
                const char* field = written[c]
                    ? record.data() + 12 + 4 * (static_cast<size_t>(values) * position[c] + i)
                    : nullptr;
                if (field && !(fedcMarks && std::string_view(field, 4) == "FEDC")) {
                    uint32_t v;
                    // Both ways of reading give at most 65535, which keeps the index within the
                    // 65536 slots.
                    if (!ParseHexExact(field, 4, v))
                        v = ReadHexLikeScanf(std::string_view(field, 4)) & 0xFFFFu;
                    slot = &slotText(v);
                }
                std::memcpy(to, slot->text, sizeof slot->text);
                to += slot->length;
            }
        row.resize(static_cast<size_t>(to - row.data()));
        out.EndLine();
    }
    progress.Update(1, 1);
    raw.Close();
    progress.Finish();
    out.Flush();
    // The stream stays open: closing it, and noticing a failure then, is the caller's part.
    return out.Failed() ? ConvertResult::OutputUnwritable : ConvertResult::Done;
}
