// The harmonics memory setup without a window.
#include "memory/HarmMemory.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "instrument/Release.h"
#include "instrument/ValueFormat.h"
#include "instrument/Variables.h"
#include "platform/Profile.h"
#include "state/Instrument.h"
#include "state/ReportedValues.h"

namespace {

// A protocol number for a harmonic is base + stride * (group - 1) + component, with six groups.
// The old numbers run from 64 to 249 and fit two hex digits; the new ones run from 257 to 562 and
// need three.
constexpr int kOldBase = 64;
constexpr int kOldStride = 31;
constexpr int kNewBase = 257;
constexpr int kNewStride = 51;

// Without a current instrument the old numbering applies.
bool NewNumbering()
{
    return g_pInstrument && UsesNewHarmonicNumbering(*g_pInstrument);
}

// A decimal or hexadecimal text; empty or without a leading digit reads 0.
int ReadNumber(const CString& text, int base)
{
    CString t = text;
    t.TrimLeft();
    // The digit test also turns away a sign, which strtol would accept, so "-5" reads 0. Text
    // after the digits is ignored. The cast matters because isxdigit is undefined for negative
    // char values.
    if (t.IsEmpty() || !std::isxdigit(static_cast<unsigned char>(t[0])) ||
        (base == 10 && !std::isdigit(static_cast<unsigned char>(t[0]))))
        return 0;
    return static_cast<int>(std::strtol(t, nullptr, base));
}

} // namespace

// The release at which the numbering changes differs by family: 1.3 for one, 2.1 for the other.
// StoreHarmonicComponent and EncodeHarmonicVariable both depend on this answer, so decoding and
// encoding stay in step.
BOOL UsesNewHarmonicNumbering(CInstrument& in)
{
    return (in.IsKdx526Fam() && IsReleaseAtLeast(1.3f, in.m_strRelease)) ||
           (in.IsKdx520Fam() && IsReleaseAtLeast(2.1f, in.m_strRelease));
}

// Slot and variable both count from 1. The component is written and read back under this name, so
// a changed format would orphan values already stored.
CString HarmonicComponentSection(int slot, int variable)
{
    return FormatC("Memory_Memory Harm%d_Var%d", slot, variable);
}

// Splits a reported number into group and component, stores the component and replaces the number
// with 120 + group. With the old numbering 100 gives 36, so group 2, component 5, and becomes 122.
// Run it once per reported value: 122 lies in the old range itself and a second call would decode
// it again, overwriting the component with 27.
void StoreHarmonicComponent(int* pVariable, int nSlot)
{
    if (!pVariable)
        return;
    const int v = *pVariable;
    const bool fresh = NewNumbering();
    const int base = fresh ? kNewBase : kOldBase;
    const int stride = fresh ? kNewStride : kOldStride;
    const int last = fresh ? 49 : 30;
    // Numbers outside the six groups are ordinary variables and stay untouched.
    if (v < base || v >= base + 6 * stride)
        return;
    const int k = (v - base) / stride + 1;
    const int c = (v - base) % stride;
    if (c > last)
        return; // the number past each group's last component names nothing
    WriteInstrumentInt(HarmonicComponentSection(nSlot, k), "Component", c);
    *pVariable = 120 + k;
}

// Rebuilds the protocol number from the group in the code and the stored component. Code 101 with
// component 5 gives 64 + 31 + 5 = 100, sent as "64", or 257 + 51 + 5 = 313, sent as "139", with
// the new numbering. Codes outside the harmonic range are written in hex as they are.
CString EncodeHarmonicVariable(int nVariableCode, int nSlot)
{
    const bool fresh = NewNumbering();
    int number = nVariableCode;
    if (nVariableCode >= HARM_FIRST_HARMONIC_CODE && nVariableCode <= HARM_LAST_HARMONIC_CODE) {
        const int k = nVariableCode - 99;
        // A component another instrument reported is not this one's.
        int c = GetInstrumentInt(HarmonicComponentSection(nSlot, k), "Component", 0);
        // An edited file must not address another variable's block or a gap.
        if (c < 0 || c > (fresh ? 49 : 30))
            c = 0;
        number = fresh ? kNewBase + kNewStride * (k - 1) + c : kOldBase + kOldStride * (k - 1) + c;
    }
    CString text = FormatC("%X", static_cast<unsigned>(number));
    PadLeftWithZeros(text, fresh ? 3 : 2);
    return text;
}

// The index counts from 0; a field that isn't there comes back empty, which the two number readers
// below turn into 0.
CString HarmAnswerField(const CString& answer, int index)
{
    int at = 0;
    for (int i = 0; i < index; ++i) {
        const int comma = answer.Find(',', at);
        if (comma < 0)
            return CString();
        at = comma + 1;
    }
    const int end = answer.Find(',', at);
    return end < 0 ? answer.Mid(at) : answer.Mid(at, end - at);
}

int HarmAnswerHex(const CString& answer, int index) { return ReadNumber(HarmAnswerField(answer, index), 16); }
int HarmAnswerDecimal(const CString& answer, int index) { return ReadNumber(HarmAnswerField(answer, index), 10); }

// An 'L' as the fourth character of the serial number selects the large sizes. The block count
// goes out through blocks, which may be null.
double HarmMemoryCapacity(CInstrument& in, int* blocks)
{
    double capacity = 121568;
    int n = 256;
    const bool large = in.m_strSerialNumber.GetLength() > 3 && in.m_strSerialNumber[3] == 'L';
    if (in.IsKdx520Fam() && large) {
        capacity = 2122200;
        n = 4074;
    }
    if (in.IsKdx526Fam() && !in.IsKdx520Fam() && large) {
        capacity = 2083424;
        n = 3976;
    }
    if (in.m_strModel == "KDX 481" && large)
        capacity = 524000;
    if (blocks)
        *blocks = n;
    return capacity;
}

// Adds up hex counters at fixed positions in memoryList. With the default capacity of 121568,
// "0076B8" at position 4 is 30392 and gives "25.00%".
CString HarmMemoryUseText(CInstrument& in, const CString& memoryList, bool variant2)
{
    int blocks = 0;
    double capacity = HarmMemoryCapacity(in, &blocks);
    auto hex = [&memoryList](int first, int count) {
        return static_cast<double>(ReadNumber(memoryList.Mid(first, count), 16));
    };
    double used = hex(4, 6);
    if (!variant2) {
        // The length test keeps the start position of the last four digits from going negative.
        if (in.IsKdx520Fam() && IsReleaseAtLeast(2.0f, in.m_strRelease) && memoryList.GetLength() >= 4)
            used += hex(memoryList.GetLength() - 4, 4);
    } else if (in.IsKdx526Fam()) {
        // This layout replaces the plain capacity with one computed from the block count.
        capacity = blocks * 524.0 + 62200;
        used += hex(0, 4) + hex(10, 4) + hex(14, 4);
    } else if (in.IsKdx520Fam() && IsReleaseAtLeast(2.1f, in.m_strRelease)) {
        capacity = blocks * 524.0 + 11000;
        used += hex(0, 4) + hex(10, 4);
    }
    return FormatC("%.2f%%", capacity > 0 ? used * 100.0 / capacity : 0.0);
}

// Estimates how long recording can run before the memory is full, or returns dashes where no
// estimate applies. Interval and band limits are in minutes. For capacity 121568, 20 variables and
// interval 15 there is room for 980 records, so 14700 minutes, shown as "10d 5h 0m".
CString HarmRecordingTime(double capacity, int variables, const CString& interval, int recordModeItem, bool timed,
                          const HarmBand* bands, const CString& units)
{
    const CString none = "------";
    if (recordModeItem == 2 || interval == "DMD" || timed)
        return none;
    const std::int64_t n = ReadNumber(interval, 10);
    // No interval: no estimate (a zero would divide).
    if (n <= 0)
        return none;
    const bool band1 = bands && bands[0].on;
    const bool band2 = bands && bands[1].on;
    std::int64_t windows[2] = {0, 0};
    int windowCount = 0;
    if (band1 || band2) {
        if (band1 && band2) {
            const int s1 = bands[0].start, e1 = bands[0].stop, s2 = bands[1].start, e2 = bands[1].stop;
            if (s1 > e1 || s2 > e2)
                return none;
            // Overlapping bands merge so that the shared time counts once: 60 to 300 and 200 to
            // 400 become one window of 340 minutes. A band inside the other adds nothing.
            if (s1 < s2 && e2 < e1)
                windows[windowCount++] = e1 - s1;
            else if (s1 < s2 && s2 < e1 && e1 < e2)
                windows[windowCount++] = e2 - s1;
            else if (s2 < s1 && e1 < e2)
                windows[windowCount++] = e2 - s2;
            else if (s2 < s1 && s1 < e2 && e2 < e1)
                windows[windowCount++] = e1 - s2;
            else {
                // Separate bands stay two windows because the records of each are rounded down by
                // themselves: two of 90 minutes at interval 60 give 1 + 1, not 3.
                windows[windowCount++] = e1 - s1;
                windows[windowCount++] = e2 - s2;
            }
        } else {
            const HarmBand& b = band1 ? bands[0] : bands[1];
            windows[windowCount++] = b.stop - b.start;
        }
        const std::int64_t longest = windowCount == 2 && windows[1] > windows[0] ? windows[1] : windows[0];
        // An interval longer than the longest window yields no estimate. A single band that stops
        // before it starts also ends here, as its length is negative and n is at least 1.
        if (n > longest)
            return none;
    }
    if (variables <= 0)
        return none;
    // A record takes 6 per variable plus 4; the cast drops a record that would not fit whole.
    const std::int64_t records = static_cast<std::int64_t>(capacity / (6.0 * variables + 4));
    std::int64_t minutes = 0;
    if (windowCount > 0) {
        std::int64_t perDay = 0;
        for (int i = 0; i < windowCount; ++i)
            perDay += windows[i] / n;
        if (perDay <= 0)
            return none;
        // Recording covers only part of the day, so records are converted through the count per
        // day. 980 records at 32 a day last 44100 minutes. Multiplying first keeps the fraction of
        // a day that dividing first would lose.
        minutes = records * 1440 / perDay;
    } else {
        minutes = records * n;
    }
    const std::int64_t d = minutes / 1440, h = (minutes % 1440) / 60, m = minutes % 60;
    // A units text that is too short falls back to d, h and m letter by letter.
    const char l0 = units.GetLength() > 0 ? units[0] : 'd';
    const char l1 = units.GetLength() > 1 ? units[1] : 'h';
    const char l2 = units.GetLength() > 2 ? units[2] : 'm';
    CString text;
    if (d != 0)
        text += FormatC("%lld%c ", static_cast<long long>(d), l0);
    if (h != 0)
        text += FormatC("%lld%c ", static_cast<long long>(h), l1);
    // Minutes are printed even when zero, so the result is never empty.
    text += FormatC("%lld%c", static_cast<long long>(m), l2);
    return text;
}

CString HarmVariableField(int code, int slot, bool variant2)
{
    // No variable, and 106, which has no harmonic variable behind it.
    if (code < 0 || code == HARM_LAST_HARMONIC_CODE + 1)
        return variant2 ? "0FF" : "FF";
    // Harmonic codes need the slot, because their number depends on the component stored for it.
    // Their width follows the instrument's numbering, not variant2.
    if (code >= HARM_FIRST_HARMONIC_CODE && code <= HARM_LAST_HARMONIC_CODE)
        return EncodeHarmonicVariable(code, slot);
    CString id = VariableCodeToProtocolId(code);
    PadLeftWithZeros(id, variant2 ? 3 : 2);
    return id;
}

// Items 0 and 1 become 1 and 2, and any other item becomes 0; the first variant sends two digits,
// the second one.
CString HarmRecordModeField(int recordModeItem, bool variant2)
{
    const char* digit = recordModeItem == 0 ? "1" : recordModeItem == 1 ? "2" : "0";
    return variant2 ? CString(digit) : CString("0") + digit;
}

CString HarmIntervalField(const CString& interval) { return interval == "DMD" ? CString("61") : interval; }

// Joins the fields with commas, while the band texts go in pairs without a separator. Slots are
// passed as s + 1 to match the sections the components are stored under.
CString BuildHarmSetupText1(const int codes[HARM_SLOT_COUNT], int recordModeItem, const CString& interval,
                            const CString bandTexts[8])
{
    CString text;
    for (int s = 0; s < HARM_SLOT_COUNT; ++s)
        text += HarmVariableField(codes[s], s + 1, false) + ",";
    text += HarmRecordModeField(recordModeItem, false) + "," + HarmIntervalField(interval) + ",";
    text += bandTexts[0] + bandTexts[1] + "," + bandTexts[2] + bandTexts[3] + ",";
    text += bandTexts[4] + bandTexts[5] + "," + bandTexts[6] + bandTexts[7];
    return text;
}

// Unlike the first variant, the variable fields run together without commas, so their fixed width
// is what keeps them apart. The six start texts and six stop texts are joined the same way.
CString BuildHarmSetupText2(const int codes[HARM_SLOT_COUNT], int recordModeItem, const CString& interval, bool timed,
                            const CString start[6], const CString stop[6])
{
    CString text;
    for (int s = 0; s < HARM_SLOT_COUNT; ++s)
        text += HarmVariableField(codes[s], s + 1, true);
    text += "," + HarmRecordModeField(recordModeItem, true) + "," + HarmIntervalField(interval) + ",";
    text += timed ? "1," : "0,";
    for (int f = 0; f < 6; ++f)
        text += start[f];
    text += ",";
    for (int f = 0; f < 6; ++f)
        text += stop[f];
    return text;
}
