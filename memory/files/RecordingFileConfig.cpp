/*
 * Converts a recording file's comma-separated setup text to and from its separate values, and
 * works out which file types, variable lists and intervals apply to the connected instrument. The
 * file type choices depend on g_pInstrument's wiring mode and harmonic support, so the item count
 * and the two combo mappings have to be changed together.
 */
#include "memory/files/RecordingFileConfig.h"

#include <cstdlib>

#include "state/Instrument.h"
#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "instrument/ValueParse.h"
#include "variables/VariableLists.h"

const char kNewRecordingFileConfig[] = "00,1,000001,0,000101000000000101000000,";

namespace {

CString Field(const CString& withComma, int n) { return ExtractListItem(withComma, n, ','); }

// A field of digits only, or -1.
long DigitsValue(const CString& text)
{
    // Signs and blanks are rejected as well as letters, and the nine-digit limit keeps the result
    // within a 32-bit long.
    if (text.IsEmpty() || text.SpanIncluding("0123456789").GetLength() != text.GetLength() || text.GetLength() > 9)
        return -1;
    return std::atol(text.c_str());
}

} // namespace

RecordingFileConfig ParseRecordingFileConfig(const CString& config)
{
    // The added comma makes the first value item 1 instead of item 0.
    const CString fields = "," + config;
    RecordingFileConfig c;
    c.nFileType = TextToInt(Field(fields, 1));
    c.nFlag = TextToInt(Field(fields, 2));
    c.strIntegrationTime = HexToDecimalText(Field(fields, 3), 0);
    c.nClockMode = TextToInt(Field(fields, 4));
    const CString dates = Field(fields, 5);
    // Twelve two-character pairs: starts at offsets 0 to 10, stops at 12 to 22. Any other length
    // leaves both arrays as constructed.
    if (dates.GetLength() == 24) {
        for (int i = 0; i < 6; ++i) {
            c.astrStart[i] = HexToDecimalText(dates.Mid(2 * i, 2), 2);
            c.astrStop[i] = HexToDecimalText(dates.Mid(12 + 2 * i, 2), 2);
        }
    }
    c.strVariables = Field(fields, 6);
    return c;
}

CString BuildRecordingFileConfig(int fileType, int flag, long seconds, int clockMode, const CString start[6],
                                 const CString stop[6], const CString& variables)
{
    auto pair = [](const CString& text) {
        const long value = DigitsValue(text);
        // Each part must stay two characters wide to give the 24 that parsing expects: "7" becomes
        // "07", "2024" becomes "24", and non-numeric text "00".
        return FormatC("%02ld", value < 0 ? 0 : value % 100);
    };
    CString dates;
    for (int i = 0; i < 6; ++i)
        dates += pair(start[i]);
    for (int i = 0; i < 6; ++i)
        dates += pair(stop[i]);
    return FormatC("%02d,%d,%06ld,%d,", fileType, flag, seconds, clockMode) + dates + "," + variables;
}

BOOL HasHarmonicFileType()
{
    CInstrument* inst = g_pInstrument;
    // Without an instrument this is FALSE, so the combo then lists three types.
    return inst && !inst->HasMemoryLettersRDNoF() && inst->HasHarmonicAnalysis();
}

int FileTypeFromComboIndex(int position)
{
    CInstrument* inst = g_pInstrument;
    if (inst && inst->m_nWiringMode == 9)
        return 3;
    // With no harmonic type the list closes up: position 2 means type 3, and
    // ComboIndexFromFileType reverses this.
    if (!HasHarmonicFileType() && position == 2)
        return 3;
    return position;
}

int ComboIndexFromFileType(int type)
{
    if (g_pInstrument && g_pInstrument->m_nWiringMode == 9)
        return 0;
    if (!HasHarmonicFileType() && type == 3)
        return 2;
    return type;
}

int FileTypeItemCount()
{
    if (!HasHarmonicFileType())
        return 3;
    return g_pInstrument && g_pInstrument->m_nWiringMode == 9 ? 1 : 4;
}

BOOL OffersDmdInterval()
{
    CInstrument* inst = g_pInstrument;
    return inst && (inst->IsKdx7300OrKdx7140S() || inst->IsKdx9300()) && IsReleaseAtLeast(2.0f, inst->m_strRelease) &&
           inst->m_nSetupRegD7 != 1;
}

int RecordingVariablePurpose(int fileType)
{
    switch (fileType) {
    case 0: {
        CInstrument* inst = g_pInstrument;
        const bool records = inst && (inst->IsKdx7300OrKdx7140S() || inst->IsKdx9300()) &&
                             IsReleaseAtLeast(2.0f, inst->m_strRelease);
        return records ? VARLIST_MEMORY_RECORDS : VARLIST_MEMORY_COUNTERS;
    }
    case 1: return VARLIST_MEMORY_SECOND_SET;
    case 2: return VARLIST_HARMONIC_MEMORY;
    default: return VARLIST_MEMORY_MEASURES;
    }
}

long IntervalMinutesToSeconds(const CString& minutes)
{
    // "DMD" is passed on as 61 minutes, 3660 seconds; "15" gives 900 and non-numeric text -1.
    if (minutes == "DMD")
        return 61 * 60;
    const long value = DigitsValue(minutes);
    return value < 0 ? -1 : value * 60;
}

BOOL DirectoryHasFileType(const CString& directory, int fileType)
{
    // The comparison is textual, so type 3 matches an entry whose third field is "03", not "3".
    const CString wanted = FormatC("%02d", fileType);
    const int count = CountListItems(directory, ';');
    for (int k = 0; k < count; ++k) {
        const CString entry = ExtractListItem(directory, k, ';');
        if (!entry.IsEmpty() && ExtractListItem(entry, 2, ',') == wanted)
            return TRUE;
    }
    return FALSE;
}
