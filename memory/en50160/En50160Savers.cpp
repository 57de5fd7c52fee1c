// The main frame's writers of the EN50160 setup registers: the decoder hands
// them the fields of registers 0x99 and 0xA9/0xF1 and they mirror them in
// section "VELMORO".
#include "instrument/SharedText.h"
#include "instrument/ValueParse.h"
#include "platform/Profile.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"

namespace {

// Gates the range item of the voltage-drop and min/max/average registers; the two-channel capture
// layout stores its range without asking here. With no current instrument the answer is false and
// the stored key keeps its text.
bool ReportsFrequencyRange()
{
    CInstrument* inst = g_pInstrument;
    return inst && (inst->IsKdx9300() || inst->IsKdx7300OrKdx7140S());
}

} // namespace

void CMainFrameState::SaveVdropSetup(CString value)
{
    // ExtractListItem counts from 0, so the leading comma makes item 0 empty and field(1) the
    // first value of the register.
    const CString fields = "," + value;
    auto field = [&fields](int n) { return ExtractListItem(fields, n, ','); };
    WriteInstrumentInt("VELMORO", "VDrop Param", TextToInt(field(1)));
    WriteInstrumentInt("VELMORO", "Window Type", TextToInt(field(2)));
    struct Pair {
        int field;
        const char* key;
        const char* decKey;
    };
    static const Pair pairs[] = {
        {3, "Nominal Val", "Nominal Val Dec"},
        {4, "HThreshold Val", "HThreshold Val Dec"},
        {5, "LThreshold Val", "LThreshold Val Dec"},
    };
    for (const Pair& pair : pairs) {
        // A value is three digits, a separator and two decimals: "230.05" is stored as "230" and
        // "05", the character at index 3 being skipped.
        const CString text = field(pair.field);
        WriteInstrumentString("VELMORO", pair.key, text.Left(3));
        WriteInstrumentString("VELMORO", pair.decKey, text.Mid(4, 2));
    }
    WriteInstrumentString("VELMORO", "Int Time", field(6));
    if (ReportsFrequencyRange())
        WriteInstrumentString("VELMORO", "VDrop Frecvency Range", field(7));
}

void CMainFrameState::SaveMmavgSetup(CString& value)
{
    const CString fields = "," + value;
    auto field = [&fields](int n) { return ExtractListItem(fields, n, ','); };
    WriteInstrumentString("VELMORO", "MMAvg Param", HexToDecimalText(field(1), 2));
    WriteInstrumentString("VELMORO", "MMAvg AvgTime", HexToDecimalText(field(2), 0));
    WriteInstrumentString("VELMORO", "MMAvg TRMS", HexToDecimalText(field(3), 2));
    WriteInstrumentString("VELMORO", "MMAvg MemoType", HexToDecimalText(field(4), 0));
    // Hours and minutes share one field, two hexadecimal digits each: "0A1E" is stored as 10 hours
    // and 30 minutes.
    const CString delay = field(5);
    WriteInstrumentString("VELMORO", "MMAvg StartDelayH", HexToDecimalText(delay.Left(2), 0));
    WriteInstrumentString("VELMORO", "MMAvg StartDelayMin", HexToDecimalText(delay.Mid(2, 2), 0));
    WriteInstrumentString("VELMORO", "MMAvg WMode", HexToDecimalText(field(6), 0));
    // Kept as hexadecimal digits, unlike its neighbours, because FlagsToBinaryText expands such
    // digits to bits.
    WriteInstrumentString("VELMORO", "MMAvg VarFlags", field(7));
    if (ReportsFrequencyRange())
        WriteInstrumentString("VELMORO", "MMAvg Frecvency Range", field(8));
}

void CMainFrameState::SaveWcapSetup(CString& value)
{
    // The comma goes into the caller's own string, which still has it after the return. field()
    // adds 1 to step over the empty first item, so numbering starts at 0 here, not at 1 as in the
    // two savers above.
    value = "," + value;
    auto field = [&value](int n) { return ExtractListItem(value, n + 1, ','); };
    WriteInstrumentString("VELMORO", "WCAP Mode", field(0));
    CInstrument* inst = g_pInstrument;
    // Decides how the items after the mode are read: current and voltage groups with their own
    // keys, or one nominal with its thresholds. With no instrument the single layout is used.
    const bool twoChannel =
        inst && (inst->m_strModeList == "2,5" || inst->m_strModeList == "5") && inst->IsWiringMode0Or6Or7();
    auto threshold = [&field](int n, const char* key) {
        // No separator here, unlike the voltage-drop register: "11050" is stored as "110" and
        // "50".
        const CString text = field(n);
        WriteInstrumentString("VELMORO", key, text.Left(3));
        WriteInstrumentString("VELMORO", CString(key) + " Dec", text.Mid(3, 2));
    };
    if (twoChannel) {
        const CString current = field(1);
        WriteInstrumentString("VELMORO", "A Nominal Val", current.Left(5));
        WriteInstrumentString("VELMORO", "A Nominal Val Dec", current.Mid(5, 3));
        threshold(2, "A HThreshold Val");
        threshold(3, "A LThreshold Val");
        WriteInstrumentString("VELMORO", "Wave Before", field(4));
        WriteInstrumentString("VELMORO", "Wave After", field(5));
        WriteInstrumentString("VELMORO", "Sample Nr", field(6));
        const CString voltage = field(7);
        WriteInstrumentString("VELMORO", "V Nominal Val", voltage.Left(6));
        WriteInstrumentString("VELMORO", "V Nominal Val Dec", voltage.Mid(6, 2));
        threshold(8, "V HThreshold Val");
        threshold(9, "V LThreshold Val");
        WriteInstrumentString("VELMORO", "WCAP Frecvency Range", field(10));
        // Leaving here keeps the plain nominal and threshold keys, which SaveVdropSetup also
        // writes, as they were.
        return;
    }
    // The nominal takes eight characters in both cases and only the split moves: mode "3" reads
    // "00023050" as "000230" and "50", another mode as "00023" and "050".
    const int n = field(0) == "3" ? 0 : 1;
    const CString nominal = field(1);
    WriteInstrumentString("VELMORO", "Nominal Val", nominal.Left(6 - n));
    WriteInstrumentString("VELMORO", "Nominal Val Dec", nominal.Mid(6 - n, 2 + n));
    threshold(2, "HThreshold Val");
    threshold(3, "LThreshold Val");
    WriteInstrumentString("VELMORO", "Wave Before", field(4));
    WriteInstrumentString("VELMORO", "Wave After", field(5));
    WriteInstrumentString("VELMORO", "Sample Nr", field(6));
}
