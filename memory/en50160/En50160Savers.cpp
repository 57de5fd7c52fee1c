// The main frame's writers of the EN50160 setup registers: the decoder hands
// them the fields of registers 0x99 and 0xA9/0xF1 and they mirror them in
// section "VELMORO".
#include "instrument/SharedText.h"
#include "instrument/ValueParse.h"
#include "platform/Profile.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"

namespace {

bool ReportsFrequencyRange()
{
    CInstrument* inst = g_pInstrument;
    return inst && (inst->IsKdx9300() || inst->IsKdx7300OrKdx7140S());
}

} // namespace

void CMainFrameState::SaveVdropSetup(CString value)
{
    const CString fields = "," + value;
    auto field = [&fields](int n) { return ExtractListItem(fields, n, ','); };
    WriteProfileInt("VELMORO", "VDrop Param", TextToInt(field(1)));
    WriteProfileInt("VELMORO", "Window Type", TextToInt(field(2)));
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
        const CString text = field(pair.field);
        WriteProfileString("VELMORO", pair.key, text.Left(3));
        WriteProfileString("VELMORO", pair.decKey, text.Mid(4, 2));
    }
    WriteProfileString("VELMORO", "Int Time", field(6));
    if (ReportsFrequencyRange())
        WriteProfileString("VELMORO", "VDrop Frecvency Range", field(7));
}

void CMainFrameState::SaveMmavgSetup(CString& value)
{
    const CString fields = "," + value;
    auto field = [&fields](int n) { return ExtractListItem(fields, n, ','); };
    WriteProfileString("VELMORO", "MMAvg Param", HexToDecimalText(field(1), 2));
    WriteProfileString("VELMORO", "MMAvg AvgTime", HexToDecimalText(field(2), 0));
    WriteProfileString("VELMORO", "MMAvg TRMS", HexToDecimalText(field(3), 2));
    WriteProfileString("VELMORO", "MMAvg MemoType", HexToDecimalText(field(4), 0));
    const CString delay = field(5);
    WriteProfileString("VELMORO", "MMAvg StartDelayH", HexToDecimalText(delay.Left(2), 0));
    WriteProfileString("VELMORO", "MMAvg StartDelayMin", HexToDecimalText(delay.Mid(2, 2), 0));
    WriteProfileString("VELMORO", "MMAvg WMode", HexToDecimalText(field(6), 0));
    WriteProfileString("VELMORO", "MMAvg VarFlags", field(7));
    if (ReportsFrequencyRange())
        WriteProfileString("VELMORO", "MMAvg Frecvency Range", field(8));
}
