// Capability tests of the instrument record. Each rule is evaluated in the
// order written: "||" and "&&" stop early where the rule says "or"/"and",
// while group and sequence rules evaluate every member. The order matters
// because IsKdx507 and IsKdx505 rename the model when they hold.
#include "state/Instrument.h"
#include "instrument/Release.h"
#include "platform/LangStrings.h"

namespace {

// Value slot of the hour counter shown by the letter models.
constexpr int kHours98Slot = 98;
// Compared as a whole text, blanks included, by HasValue98OnLetterFam.
const char* const kNoHours98 = " ------ ";

} // namespace

// --- small readers of the record -------------------------------------------

#define MODEL(name) (m_strModel == name)
// Like MODEL, this reads a member by name and so works only inside the methods of CInstrument.
#define REL_AT_LEAST(x) IsReleaseAtLeast(x, m_strRelease)
#define REL_BELOW(x) IsReleaseBelow(x, m_strRelease)

namespace {

// Letter 0 is a and letter 3 is b; a position past the end matches nothing.
bool Code(const CString& serial, char a, char b)
{
    return serial.GetLength() > 3 && serial[0] == a && serial[3] == b;
}

// Letter i of the text is c (the text has more than i characters).
bool Letter(const CString& text, int i, char c)
{
    return text.GetLength() > i && text[i] == c;
}

// Letter i is c and the text has at least minLength characters.
bool LetterMin(const CString& text, int minLength, int i, char c)
{
    // The minimum can ask for more than the index needs: 15 with index 14 is the plain bound,
    // while 8 with index 6 also demands one more character after the letter.
    return text.GetLength() >= minLength && Letter(text, i, c);
}

bool Contains(const CString& text, const char* part)
{
    return text.Find(part) >= 0;
}

bool Contains(const CString& text, char c)
{
    return text.Find(c) >= 0;
}

} // namespace

BOOL CInstrument::InKdx52xFam()
{
    return IsKdx520Fam() || IsKdx526Fam();
}

BOOL CInstrument::InKdx7110Fam()
{
    return IsKdx7110() || IsKdx7300OrKdx7140S();
}

// --- model names and code letters ------------------------------------------

BOOL CInstrument::IsKdx500Fam() { return MODEL("KDX 500") || MODEL("RZV 514") || MODEL("KDX 530"); }
BOOL CInstrument::IsHvl2400() { return MODEL("HVL 2400"); }
BOOL CInstrument::IsHvl7100() { return MODEL("HVL 7100"); }
BOOL CInstrument::IsKdx58X() { return MODEL("KDX 58X"); }
BOOL CInstrument::IsKdx50() { return MODEL("KDX 50"); }
BOOL CInstrument::IsKdx40() { return MODEL("KDX 40"); }
BOOL CInstrument::IsHvl400() { return MODEL("HVL 400"); }
BOOL CInstrument::IsHvl500() { return MODEL("HVL 500"); }
BOOL CInstrument::IsKdx9200() { return MODEL("KDX 9200"); }
// Decided by letters 0 and 3 of the serial number, so it holds whatever m_strModel says.
BOOL CInstrument::IsKdx9300() { return Code(m_strSerialNumber, 'W', 'H'); }
BOOL CInstrument::IsKdx7110() { return MODEL("KDX 7110"); }
BOOL CInstrument::IsKdx7140() { return MODEL("KDX 7140"); }

// The KDX 7140S is told by its serial letters; the model name "KDX 7140" belongs to IsKdx526Fam
// instead.
BOOL CInstrument::IsKdx7300OrKdx7140S()
{
    return Code(m_strSerialNumber, 'Z', 'H') || Code(m_strSerialNumber, 'Z', 'J');
}

BOOL CInstrument::IsKdx8400() { return MODEL("KDX 8400"); }
BOOL CInstrument::IsKdx520Fam() { return MODEL("KDX 520") || MODEL("KDX 7160"); }

BOOL CInstrument::IsKdx526Fam()
{
    return MODEL("KDX 526") || MODEL("KDX 7140") || MODEL("KDX 481") || MODEL("RZV 6040");
}

// A KDX 9200 below release 5.00 is outside this family unless its serial letters match IsKdx9300.
// Tests that want such units call IsKdx9200Rel301 as well.
BOOL CInstrument::IsKdx9200Fam() { return IsKdx9201OrKdx9200Rel500() || IsKdx9300(); }

BOOL CInstrument::IsSmallFam()
{
    return IsKdx40() || IsHvl400() || IsKdx50() || IsHvl500() || IsKdx58X();
}

BOOL CInstrument::IsKdx507()
{
    if (!Code(m_strSerialNumber, 'I', 'Y'))
        return FALSE;
    m_strModel = "KDX 507";
    return TRUE;
}

BOOL CInstrument::IsKdx505()
{
    if (!Code(m_strSerialNumber, 'I', 'W'))
        return FALSE;
    m_strModel = "KDX 505";
    return TRUE;
}

BOOL CInstrument::IsRzv6030() { return Code(m_strSerialNumber, 'G', 'X') || Code(m_strSerialNumber, 'G', 'Y'); }
BOOL CInstrument::IsRzv430() { return Code(m_strSerialNumber, 'F', '1') || Code(m_strSerialNumber, 'F', '3'); }

// The first two tests read the serial number and the last one the model name, so a rename by
// IsKdx507 or IsKdx505 can turn the answer.
BOOL CInstrument::IsSerialIXOrIAOrKdx472()
{
    return Code(m_strSerialNumber, 'I', 'X') || Code(m_strSerialNumber, 'I', 'A') || MODEL("KDX 472");
}

BOOL CInstrument::IsSerialIZ() { return Code(m_strSerialNumber, 'I', 'Z'); }
BOOL CInstrument::IsNotSerialGY() { return !Code(m_strSerialNumber, 'G', 'Y'); }
// Constantly false, so its rows in the groups and sequences below leave the result as it was.
BOOL CInstrument::IsNeverMatchingModel() { return FALSE; }
BOOL CInstrument::AlwaysTrue() { return TRUE; }
BOOL CInstrument::AlwaysFalse() { return FALSE; }
BOOL CInstrument::NeverTrue() { return FALSE; }

// --- release and options -----------------------------------------------------

BOOL CInstrument::IsKdx500Rel300() { return MODEL("KDX 500") && REL_AT_LEAST(3.00f); }
BOOL CInstrument::IsKdx530Rel300() { return MODEL("KDX 530") && REL_AT_LEAST(3.00f); }

BOOL CInstrument::IsKdx9201OrKdx9200Rel500()
{
    return MODEL("KDX 9201") || (MODEL("KDX 9200") && REL_AT_LEAST(5.00f));
}

BOOL CInstrument::IsKdx9200Rel301() { return MODEL("KDX 9200") && REL_AT_LEAST(3.01f); }

BOOL CInstrument::IsKdx7100Or7101Rel434()
{
    return (MODEL("KDX 7100") && REL_AT_LEAST(4.34f)) || (MODEL("KDX 7101") && REL_AT_LEAST(4.34f));
}

// Selects the 120-flag layout in BuildMinAvgMaxTable; other instruments use the 152-flag one.
BOOL CInstrument::IsHvl2400BeforeRel111() { return IsHvl2400() && REL_BELOW(1.11f); }
// The V may stand anywhere in the release text, unlike the E, F, G and H tests below, which look
// at index 14.
BOOL CInstrument::IsKdx9200FamWithV() { return IsKdx9200Fam() && Contains(m_strRelease, 'V'); }

BOOL CInstrument::IsKdx9200FamRelLetterEF()
{
    return IsKdx9200Fam() && (LetterMin(m_strRelease, 15, 14, 'E') || LetterMin(m_strRelease, 15, 14, 'F'));
}

BOOL CInstrument::IsKdx9200FamRelLetterGH()
{
    return IsKdx9200Fam() && (LetterMin(m_strRelease, 15, 14, 'G') || LetterMin(m_strRelease, 15, 14, 'H'));
}

BOOL CInstrument::IsKdx7110RelLetterEF()
{
    return IsKdx7110() && (LetterMin(m_strRelease, 15, 14, 'E') || LetterMin(m_strRelease, 15, 14, 'F'));
}

// Wiring mode 7 does not qualify here, which is why IsWiringMode0Or6Or7 is not used.
BOOL CInstrument::HasReleaseLetterDOnKdx7300Kdx7140SOrKdx9300()
{
    return (IsKdx9300() || IsKdx7300OrKdx7140S()) && LetterMin(m_strRelease, 11, 10, 'D')
        && (m_nWiringMode == 0 || m_nWiringMode == 6);
}

BOOL CInstrument::IsKdx7300OrKdx7140SRel213NotWiring067()
{
    return IsKdx7300OrKdx7140S() && REL_AT_LEAST(2.13f) && !IsWiringMode0Or6Or7();
}

BOOL CInstrument::IsKdx7300Kdx7140SOrKdx9300Rel205()
{
    return (IsKdx7300OrKdx7140S() && REL_AT_LEAST(2.05f)) || (IsKdx9300() && REL_AT_LEAST(2.05f));
}

BOOL CInstrument::IsKdx50OrHvl500Rel114WithB()
{
    return (MODEL("KDX 50") || MODEL("HVL 500")) && REL_AT_LEAST(1.14f) && Contains(m_strRelease, 'B');
}

// The V exclusion applies to the KDX 9201 alone; the other two alternatives ignore that letter.
BOOL CInstrument::IsHvl7100Rel302Kdx7100Rel434OrKdx9201Rel530()
{
    return (MODEL("HVL 7100") && REL_AT_LEAST(3.02f)) || IsKdx7100Or7101Rel434()
        || (MODEL("KDX 9201") && REL_AT_LEAST(5.30f) && !IsKdx9200FamWithV());
}

BOOL CInstrument::IsKdx520Rel103Kdx526LetterKdx7300Kdx7140SOrKdx9300()
{
    // Every group is evaluated, so the letter group always runs.
    BOOL r = FALSE;
    if ((IsKdx520Fam() && REL_AT_LEAST(1.03f)) || IsKdx526Fam())
        r = TRUE;
    // Running this row even when r is already TRUE lets IsKdx507 and IsKdx505 rename the model.
    // Inside the row "||" still stops at the first match.
    if (IsSerialIXOrIAOrKdx472() || IsRzv430() || IsRzv6030() || IsKdx507() || IsKdx505())
        r = TRUE;
    if (IsSerialIZ())
        r = TRUE;
    if (IsKdx7300OrKdx7140S())
        r = TRUE;
    if (IsKdx9300())
        r = TRUE;
    return r;
}

// IsKdx9300 stands in for the release test, so a KDX 9300 passes at any release; the other members
// of its family need 5.19.
BOOL CInstrument::IsKdx9200FamRel519OrKdx7110Fam()
{
    return (IsKdx9200Fam() && (REL_AT_LEAST(5.19f) || IsKdx9300())) || IsKdx7110() || IsKdx7300OrKdx7140S();
}

// The V exclusion covers the whole KDX 9200 family, a KDX 9300 included, but not the KDX 7110
// family.
BOOL CInstrument::IsKdx9200FamNoVRel530OrKdx7110Fam()
{
    return (IsKdx9200Fam() && (REL_AT_LEAST(5.30f) || IsKdx9300()) && !IsKdx9200FamWithV()) || IsKdx7110()
        || IsKdx7300OrKdx7140S();
}

BOOL CInstrument::IsKdx52xFamVariantS() { return InKdx52xFam() && LetterMin(m_strRelease, 5, 4, 'S'); }

// A release text shorter than 6 characters gives FALSE, so FALSE does not prove that an H is
// present.
BOOL CInstrument::IsKdx52xFamWithoutH()
{
    return InKdx52xFam() && m_strRelease.GetLength() >= 6 && m_strRelease[5] != 'H';
}

BOOL CInstrument::IsKdx52xFamAtMinRelease()
{
    return (IsKdx520Fam() && REL_AT_LEAST(2.02f)) || (IsKdx520Fam() && REL_AT_LEAST(1.19f) && !REL_AT_LEAST(2.00f))
        || (IsKdx526Fam() && REL_AT_LEAST(1.10f)) || (MODEL("KDX 7140") && REL_AT_LEAST(1.15f))
        || (MODEL("KDX 7160") && REL_AT_LEAST(1.19f)) || (MODEL("KDX 481") && REL_AT_LEAST(1.04f));
}

BOOL CInstrument::HasReleaseSuffixMFWH()
{
    if (!(IsKdx7110() || IsKdx7300OrKdx7140S() || IsKdx9201OrKdx9200Rel500() || IsKdx9300()))
        return FALSE;
    // Keeps the index of the last letter below from becoming -1.
    if (m_strRelease.IsEmpty())
        return FALSE;
    char last = m_strRelease[m_strRelease.GetLength() - 1];
    return last == 'M' || last == 'F' || last == 'W' || last == 'H';
}

// The X may stand at index 13, 14 or 15, and matters only for the three models named. Members of
// the KDX 9200 and KDX 7110 families pass without it, so a KDX 9200 needs the letter only below
// 5.00.
BOOL CInstrument::HasReleaseLetterX()
{
    if (MODEL("KDX 7101") || MODEL("KDX 7100") || MODEL("KDX 9200")) {
        if (Letter(m_strRelease, 13, 'X') || Letter(m_strRelease, 14, 'X') || Letter(m_strRelease, 15, 'X'))
            return TRUE;
    }
    return IsKdx9200Fam() || InKdx7110Fam();
}

// The two release bounds leave just 2.60 for the KDX 7100. Outside that window a K at index 13 or
// 14 decides, for the KDX 7101 too.
BOOL CInstrument::HasKtUnitOption()
{
    return (MODEL("KDX 7100") && REL_AT_LEAST(2.60f) && REL_BELOW(2.61f))
        || ((MODEL("KDX 7100") || MODEL("KDX 7101")) && (Letter(m_strRelease, 13, 'K') || Letter(m_strRelease, 14, 'K')));
}

BOOL CInstrument::HasKFactor()
{
    // The start value -1 ("not reported") counts as a K factor.
    return (MODEL("KDX 526") && REL_AT_LEAST(2.10f)) || (MODEL("KDX 7140") && REL_AT_LEAST(2.00f))
        || (MODEL("KDX 7300") && m_nKFactor != 0);
}

// A KDX 8400 needs no "PRN" in its options, but it must be connected like the rest.
BOOL CInstrument::IsPrinterOptionFitted()
{
    return m_bConnected && (Contains(m_strOptions, "PRN") || IsKdx8400());
}

BOOL CInstrument::HasWinOption() { return Contains(m_strOptions, "WIN"); }

BOOL CInstrument::HasVdropOption()
{
    return Contains(m_strCpu2Options, "VDROP") || Contains(m_strCpu2Options, "Vdrop")
        || Contains(m_strCpu2Options, "VDrop");
}

BOOL CInstrument::HasMmavgOption()
{
    return Contains(m_strCpu2Options, "MMAVG") || Contains(m_strCpu2Options, "mmavg")
        || Contains(m_strCpu2Options, "mMAvg");
}

BOOL CInstrument::HasWcapOption() { return Contains(m_strCpu2Options, "WCAP") || Contains(m_strCpu2Options, "wcap"); }

// Each text sought here contains "WCAP" or "wcap", so HasWcapOption holds whenever this does.
BOOL CInstrument::HasWcapVoltageOrCurrentOption()
{
    return Contains(m_strCpu2Options, "WCAPV") || Contains(m_strCpu2Options, "wcapv")
        || Contains(m_strCpu2Options, "WCAPA") || Contains(m_strCpu2Options, "wcapa");
}

BOOL CInstrument::HasMemoryLetterD() { return Contains(m_strMemoryTypes, 'D'); }

BOOL CInstrument::HasMemoryLettersRDNoF()
{
    return Contains(m_strMemoryTypes, 'R') && Contains(m_strMemoryTypes, 'D') && !Contains(m_strMemoryTypes, 'F');
}

BOOL CInstrument::HasMemoryLettersRDNoFCopy() { return HasMemoryLettersRDNoF(); }
// An F is enough alone, and R with D serves in its absence. "RDF" therefore passes here but fails
// HasMemoryLettersRDNoF, while "RD" passes both.
BOOL CInstrument::HasMemoryLetterFOrRD() { return Contains(m_strMemoryTypes, 'F') || HasMemoryLettersRDNoF(); }
BOOL CInstrument::IsNmOneOrKdx7300OrKdx7140S() { return m_strNmField == "1" || IsKdx7300OrKdx7140S(); }

BOOL CInstrument::IsWiringMode0Or6Or7()
{
    return m_nWiringMode == 0 || m_nWiringMode == 6 || m_nWiringMode == 7;
}

BOOL CInstrument::IsMonodirectional() { return m_nCounterDirection == 0; }
BOOL CInstrument::IsEnhanced() { return m_nEnh == 1; }
BOOL CInstrument::IsKdx500FamWithAnswerFlag() { return IsKdx500Fam() && m_bAnswerFlag != 0; }

// Anything other than the exact dash text counts as a value, so an empty slot passes too. The
// model may be renamed on the way, through IsKdx507 or IsKdx505.
BOOL CInstrument::HasValue98OnLetterFam()
{
    const CString& hours = m_astrValue[kHours98Slot];
    return (IsSerialIZ() && hours != kNoHours98)
        || ((IsSerialIXOrIAOrKdx472() || IsRzv430() || IsRzv6030() || IsKdx507() || IsKdx505()) && hours != kNoHours98);
}

BOOL CInstrument::IsConnectedKdx7300Kdx7140SOrKdx9300()
{
    return m_bConnected && (IsKdx7300OrKdx7140S() || IsKdx9300());
}

BOOL CInstrument::HasRamOption() { return m_bConnected && !m_strRamSize.IsEmpty() && m_strRamSize != "None"; }

// "None" anywhere in the text outweighs a "YES" elsewhere in it.
BOOL CInstrument::HasOutputsYes()
{
    return m_bConnected && !Contains(m_strOutputs, "None") && Contains(m_strOutputs, "YES");
}

BOOL CInstrument::HasOutputsOnKdx7101H()
{
    return HasOutputsYes() && MODEL("KDX 7101")
        && (Letter(m_strRelease, 13, 'H') || LetterMin(m_strRelease, 15, 14, 'H'));
}

// The models are listed afresh because IsKdx9200Fam would drop a KDX 9200 below 5.00, which
// qualifies here at any release. The serial number must have exactly 9 characters.
BOOL CInstrument::HasRamOnKdx9200Or7110Fam()
{
    return HasRamOption() && m_strSerialNumber.GetLength() == 9 && !m_strModel.IsEmpty()
        && (MODEL("KDX 9200") || MODEL("KDX 9201") || Code(m_strSerialNumber, 'W', 'H') || MODEL("KDX 7110")
            || Code(m_strSerialNumber, 'Z', 'H') || Code(m_strSerialNumber, 'Z', 'J'));
}

BOOL CInstrument::HasRamNotKdx500FamRzv7100Hvl7100()
{
    return HasRamOption() && !m_strModel.IsEmpty() && !IsKdx500Fam() && !MODEL("RZV 7100") && !MODEL("HVL 7100");
}

// An empty model name passes here, whereas HasRamNotKdx500FamRzv7100Hvl7100 rejects it.
BOOL CInstrument::HasRamNotSerialIZHvq7100OrHvl2400()
{
    return !IsSerialIZ() && HasRamOption() && !MODEL("HVQ 7100") && !MODEL("HVL 2400");
}

// --- groups: every member is evaluated ---------------------------------------

BOOL CInstrument::HasMemory()
{
    // "|=" does not stop early, so the calls below run whatever came before. HasRamOption is the
    // one that needs a connection; the family tests hold from the record alone.
    BOOL any = FALSE;
    any |= HasRamOption();
    any |= IsHvl7100();
    any |= InKdx7110Fam();
    any |= IsKdx9200Fam();
    any |= IsKdx8400();
    any |= IsKdx520Fam();
    any |= IsKdx526Fam();
    return any ? TRUE : FALSE;
}

// TRUE when the RAM option is the sole reason for HasMemory. The release 3.01 row is extra to
// HasMemory's list: a KDX 9200 at 4.00 with the option has memory but gives FALSE here, while at
// 3.00, outside the listed families, it gives TRUE.
BOOL CInstrument::HasRamOptionMemoryOnly()
{
    if (!HasMemory())
        return FALSE;
    BOOL any = FALSE;
    any |= IsKdx9200Fam();
    any |= InKdx7110Fam();
    any |= IsHvl7100();
    any |= IsKdx9200Rel301();
    any |= IsKdx8400();
    any |= IsKdx520Fam();
    any |= IsKdx526Fam();
    return any ? FALSE : TRUE;
}

BOOL CInstrument::IsHvl7100Kdx7110OrKdx9200Fam()
{
    BOOL any = FALSE;
    any |= IsHvl7100();
    any |= InKdx7110Fam();
    any |= IsKdx9200Fam();
    return any ? TRUE : FALSE;
}

// Not the opposite of the next method. HVL 7100 counts there but not here, and a KDX 9200 from
// 3.01 counts here but not there; at 4.00, with no other row matching, both methods give TRUE.
BOOL CInstrument::IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam()
{
    BOOL any = FALSE;
    any |= IsKdx9200Rel301();
    any |= IsKdx9200Fam();
    any |= InKdx7110Fam();
    any |= IsKdx58X();
    any |= IsKdx50() || IsHvl500();
    any |= IsKdx40() || IsHvl400();
    any |= IsKdx8400();
    any |= InKdx52xFam();
    any |= IsSerialIXOrIAOrKdx472();
    any |= IsRzv430();
    any |= IsRzv6030();
    // This call and the next may rewrite m_strModel, so the model rows above have judged the name
    // as it was before.
    any |= IsKdx507();
    any |= IsKdx505();
    any |= IsSerialIZ();
    return any ? TRUE : FALSE;
}

BOOL CInstrument::IsNotSmallHvl7100Kdx8400Kdx7110Kdx9200Kdx52xOrLetterFam()
{
    BOOL any = FALSE;
    any |= IsKdx40() || IsHvl400();
    any |= InKdx7110Fam();
    any |= IsKdx9200Fam();
    any |= IsHvl7100();
    any |= IsKdx58X();
    any |= IsKdx50() || IsHvl500();
    any |= IsKdx8400();
    any |= InKdx52xFam();
    any |= IsSerialIXOrIAOrKdx472();
    any |= IsRzv430();
    any |= IsRzv6030();
    any |= IsKdx507();
    any |= IsKdx505();
    any |= IsSerialIZ();
    return any ? FALSE : TRUE;
}

// The KDX 7110 and KDX 9200 families and the HVL 7100 are not in the list, so they give TRUE
// unless another row catches them.
BOOL CInstrument::IsNotSmallKdx8400Kdx52xOrLetterFam()
{
    BOOL any = FALSE;
    any |= IsKdx40() || IsHvl400();
    any |= IsKdx50() || IsHvl500();
    any |= IsKdx58X();
    any |= IsKdx8400();
    any |= IsNeverMatchingModel();
    any |= IsSerialIXOrIAOrKdx472();
    any |= IsRzv430();
    any |= IsRzv6030();
    any |= IsKdx507();
    any |= IsKdx505();
    any |= IsSerialIZ();
    any |= IsKdx520Fam();
    any |= IsKdx526Fam();
    return any ? FALSE : TRUE;
}

BOOL CInstrument::IsSmallOrLetterFamOrKdx52xNotVariantS()
{
    BOOL any = FALSE;
    any |= IsKdx58X();
    any |= IsKdx50() || IsHvl500();
    any |= IsKdx40() || IsHvl400();
    // A unit with the S variant adds nothing here but is not ruled out: a later row can still make
    // the result TRUE.
    if (InKdx52xFam())
        any |= !IsKdx52xFamVariantS();
    any |= IsSerialIXOrIAOrKdx472();
    any |= IsRzv430();
    any |= IsRzv6030();
    any |= IsKdx507();
    any |= IsKdx505();
    return any ? TRUE : FALSE;
}

BOOL CInstrument::IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel()
{
    BOOL any = FALSE;
    any |= IsKdx9200Fam();
    any |= InKdx7110Fam();
    any |= IsKdx8400();
    any |= InKdx52xFam();
    any |= IsNeverMatchingModel();
    any |= IsSerialIXOrIAOrKdx472();
    any |= IsRzv430();
    any |= IsRzv6030();
    any |= IsKdx507();
    any |= IsKdx505();
    any |= IsSerialIZ();
    // The RZV 514 belongs to IsKdx500Fam but has no row here, since the two release tests match
    // the other two names.
    any |= IsKdx500Rel300() || IsKdx530Rel300();
    any |= IsKdx9200Rel301();
    any |= IsHvl2400();
    // "&&" binds first, so an HVL 7100 below 3.10 adds nothing.
    any |= IsHvl7100() && REL_AT_LEAST(3.10f);
    any |= IsKdx7100Or7101Rel434();
    return any ? TRUE : FALSE;
}

BOOL CInstrument::IsIoModelSetRel434()
{
    BOOL any = FALSE;
    any |= IsKdx500Rel300();
    any |= IsKdx530Rel300();
    any |= IsKdx58X();
    any |= IsKdx50();
    any |= IsHvl500();
    any |= IsKdx9200Fam();
    any |= IsHvl7100();
    any |= InKdx7110Fam();
    any |= InKdx52xFam();
    // Leaving here skips the letter tests, so neither IsKdx507 nor IsKdx505 renames the model once
    // a row above has held.
    if (any)
        return TRUE;
    if (IsSerialIZ())
        return TRUE;
    // The letter tests run before the output flag is looked at.
    if ((IsSerialIXOrIAOrKdx472() || IsRzv6030() || IsKdx507() || IsKdx505()) && m_bOutputPT)
        return TRUE;
    // These rows do not depend on m_bOutputPT, unlike the letter families just tested, which fall
    // through to here when it is zero.
    any |= IsRzv430();
    any |= IsKdx7100Or7101Rel434();
    any |= IsKdx9200Rel301();
    return any ? TRUE : FALSE;
}

BOOL CInstrument::IsIoModelSetRel441()
{
    BOOL any = FALSE;
    any |= IsKdx9200Fam();
    any |= IsKdx7110();
    any |= IsKdx7300OrKdx7140S();
    any |= IsNeverMatchingModel();
    any |= IsSerialIZ();
    if (any)
        return TRUE;
    if ((IsSerialIXOrIAOrKdx472() || IsRzv6030() || IsKdx507() || IsKdx505()) && m_bOutputPT)
        return TRUE;
    any |= IsRzv430();
    any |= IsKdx520Fam();
    any |= IsKdx526Fam();
    if (any)
        return TRUE;
    // Both bounds must hold, so 4.41 decides: a KDX 7100 at 4.35 passes IsIoModelSetRel434 but not
    // this test.
    return IsKdx7100Or7101Rel434() && REL_AT_LEAST(4.41f);
}

// --- sequences: every row is evaluated, the last that holds wins ------------

BOOL CInstrument::IsNotKdx500SmallHvlKdx520OrLetterFam()
{
    BOOL r = TRUE;
    if (IsKdx500Fam()) r = FALSE;
    if (IsHvl2400()) r = FALSE;
    if (IsHvl7100()) r = FALSE;
    if (IsKdx58X()) r = FALSE;
    if (IsKdx50() || IsHvl500()) r = FALSE;
    if (IsKdx40() || IsHvl400()) r = FALSE;
    if (IsKdx520Fam()) r = FALSE;
    // A later row overrides an earlier one, so this TRUE can still be taken back by the letter
    // rows below.
    if (IsKdx526Fam()) r = TRUE;
    if (IsNeverMatchingModel()) r = FALSE;
    if (IsSerialIXOrIAOrKdx472() || IsRzv430() || IsRzv6030() || IsKdx505()) r = FALSE;
    if (IsKdx507()) r = TRUE;
    if (IsSerialIZ()) r = FALSE;
    return r;
}

// Starts at TRUE and the rows only take it away, so one match settles the answer. A KDX 526 at
// 1.99 loses it by release and at 2.00 keeps what the other rows left.
BOOL CInstrument::HasSyncMode()
{
    BOOL r = TRUE;
    if (IsKdx500Fam()) r = FALSE;
    if (IsKdx58X()) r = FALSE;
    if (IsKdx50() || IsHvl500()) r = FALSE;
    if (IsKdx40() || IsHvl400()) r = FALSE;
    if (IsHvl7100()) r = FALSE;
    if (IsKdx8400()) r = FALSE;
    if (IsNeverMatchingModel()) r = FALSE;
    if (IsSerialIXOrIAOrKdx472()) r = FALSE;
    if (IsRzv430()) r = FALSE;
    if (IsRzv6030()) r = FALSE;
    if (IsKdx507()) r = FALSE;
    if (IsKdx505()) r = FALSE;
    if (IsSerialIZ()) r = FALSE;
    if (IsKdx520Fam())
        r = FALSE;
    else if (IsKdx526Fam() && REL_BELOW(2.00f))
        r = FALSE;
    return r;
}

BOOL CInstrument::HasNewCurrentFullScale()
{
    BOOL r = FALSE;
    if (IsKdx500Rel300() || IsKdx530Rel300()) r = TRUE;
    if (IsKdx9200Rel301()) r = TRUE;
    if (IsHvl7100()) r = TRUE;
    if (IsKdx58X()) r = TRUE;
    if (IsHvl500() || IsKdx50()) r = TRUE;
    if (IsHvl400() || IsKdx40()) r = TRUE;
    if (InKdx52xFam()) r = TRUE;
    // The KDX 472 comparison is made last, after the letter tests may have renamed the model. The
    // release bound applies to the first alternative only; KDX 507 and KDX 505 qualify at any
    // release.
    if (((IsSerialIXOrIAOrKdx472() && REL_AT_LEAST(2.00f)) || IsKdx507() || IsKdx505()) && !MODEL("KDX 472"))
        r = TRUE;
    // Takes back a TRUE from any row above when index 4 is S. The RZV 430 row that follows can
    // still grant it again.
    if (IsSerialIXOrIAOrKdx472() && LetterMin(m_strRelease, 5, 4, 'S')) r = FALSE;
    if (IsRzv430() && LetterMin(m_strRelease, 8, 6, 'F')) r = TRUE;
    return r;
}

BOOL CInstrument::HasMinMax()
{
    if (!m_bConnected)
        return FALSE;
    BOOL r = TRUE;
    if (m_strModel.IsEmpty()) {
        r = FALSE; // and on to the KDX 520 family row
    } else {
        if (MODEL("RZV 7100")) r = FALSE;
        if (MODEL("HVL 7100") || MODEL("HVL 2400")) r = FALSE;
        // The two release tests know only KDX 500 and KDX 530, so an RZV 514 stays FALSE at this
        // point whatever its release.
        if (MODEL("KDX 500") || MODEL("RZV 514") || MODEL("KDX 530")) {
            r = FALSE;
            if (IsKdx500Rel300() || IsKdx530Rel300()) r = TRUE;
        }
    }
    if (IsKdx520Fam() && REL_BELOW(2.01f))
        r = FALSE;
    else if (IsKdx526Fam() && REL_BELOW(2.00f))
        r = FALSE;
    // The option overrides the model and release rows above, but not the rows below. The HVL 7100
    // and HVL 2400 row is therefore repeated after it.
    if (Contains(m_strOptions, "MM")) r = TRUE;
    if (!m_strModel.IsEmpty() && (MODEL("HVL 7100") || MODEL("HVL 2400"))) r = FALSE;
    if (MODEL("KDX 40") || MODEL("HVL 400")) r = FALSE;
    if (MODEL("KDX 50") || MODEL("HVL 500")) r = FALSE;
    if (MODEL("KDX 58X")) r = FALSE;
    if (MODEL("KDX 8400")) r = FALSE;
    if (m_strRelease.GetLength() >= 6 && IsRzv430() && (m_strRelease[5] == 'N' || m_strRelease[5] == 'D'))
        r = FALSE;
    return r;
}

BOOL CInstrument::HasTimeBands()
{
    // Checked before the options, so even "TB" counts for nothing when unconnected or when the
    // serial number is not 9 characters long.
    if (!m_bConnected || m_strSerialNumber.GetLength() != 9)
        return FALSE;
    BOOL r = FALSE;
    if (!m_strModel.IsEmpty()
        && (MODEL("KDX 7100") || MODEL("KDX 7101") || MODEL("BQJ 7100") || MODEL("RZV 7102") || MODEL("KDX 9200")
            || MODEL("KDX 9201") || Code(m_strSerialNumber, 'W', 'H') || MODEL("KDX 7110")
            || Code(m_strSerialNumber, 'Z', 'H') || Code(m_strSerialNumber, 'Z', 'J')
            || (MODEL("KDX 526") && REL_AT_LEAST(2.00f)) || (MODEL("KDX 7140") && REL_AT_LEAST(2.00f)))) {
        // With 11 or more characters, index 9 alone decides and the release number is not
        // consulted. The shorter form is accepted just for KDX 526 and KDX 7140 from 2.00.
        if (m_strRelease.GetLength() >= 11) {
            if (m_strRelease[9] == 'F') r = TRUE;
        } else if ((MODEL("KDX 526") || MODEL("KDX 7140")) && REL_AT_LEAST(2.00f)) {
            r = TRUE;
        }
    }
    if (IsKdx40() || IsHvl400()) r = FALSE;
    if (IsKdx50() || IsHvl500()) r = FALSE;
    if (IsKdx58X()) r = FALSE;
    // Comes last so that the option wins over the small models cleared just above.
    if (Contains(m_strOptions, "TB")) r = TRUE;
    return r;
}

BOOL CInstrument::HasHarmonicAnalysis()
{
    // Goes first so that the rename is done before the model tests below; for this model the
    // option text is the whole answer.
    if (IsKdx507())
        return Contains(m_strOptions, "HAR");
    if (IsKdx8400())
        return FALSE;
    if (IsKdx526Fam()) {
        if (((MODEL("KDX 7140") && REL_AT_LEAST(2.00f)) || (MODEL("KDX 481") && REL_AT_LEAST(1.08f))
                || (MODEL("RZV 6040") && REL_AT_LEAST(1.01f)) || (MODEL("KDX 526") && REL_AT_LEAST(2.00f)))
            && Letter(m_strRelease, 5, 'H'))
            return TRUE;
    }
    // A member that missed the H at index 5 or its release bound ends here, so neither the letter
    // at index 10 nor the "HAR" option is looked at for it.
    if (InKdx52xFam())
        return FALSE;
    // A release text of this length settles the matter: index 10 is N for no analysis, and another
    // letter means yes. The RAM, memory and wiring rules below apply to shorter texts.
    if (m_strRelease.GetLength() >= 11)
        return m_strRelease[10] != 'N';
    if (!HasRamOption())
        return FALSE;
    if (m_strSerialNumber.GetLength() != 9)
        return FALSE;
    BOOL r = FALSE;
    if (MODEL("KDX 7101") || MODEL("KDX 9200") || MODEL("KDX 9201") || Code(m_strSerialNumber, 'W', 'H')
        || MODEL("KDX 7110") || Code(m_strSerialNumber, 'Z', 'H') || Code(m_strSerialNumber, 'Z', 'J')) {
        // Returns at once, so the "HAR" option cannot restore the answer for these models.
        if (HasMemoryLettersRDNoF())
            return FALSE;
        r = TRUE;
    }
    // Index 3 exists because the serial number was checked for 9 characters above.
    if (MODEL("RZV 7102") && m_strSerialNumber[3] >= '6' && m_strSerialNumber[3] <= '9')
        r = TRUE;
    if (Contains(m_strOptions, "HAR"))
        r = TRUE;
    // Wiring modes 8 and 9 outweigh both the model and the option, so this test must stay after
    // them.
    if (m_nWiringMode == 8 || m_nWiringMode == 9)
        return FALSE;
    return r;
}

// --- counters and mode names ---------------------------------------------------

int CInstrument::CountIoModulesOfType1()
{
    int n = 0;
    for (int i = 0; i < m_ioModules.m_nCount; ++i) {
        const IoChannel* p = m_ioModules.GetAt(i);
        // A null from GetAt is skipped, not counted.
        if (p && p->nType == 1)
            ++n;
    }
    return n;
}

int CInstrument::CountIoModulesOfKind4()
{
    int n = 0;
    for (int i = 0; i < m_ioModules.m_nCount; ++i) {
        const IoChannel* p = m_ioModules.GetAt(i);
        // Reads nKind, a different field from the nType of CountIoModulesOfType1.
        if (p && p->nKind == 4)
            ++n;
    }
    return n;
}

// The result starts with a comma when it is not empty: "1,3;" gives a comma, the first name, a
// comma and the third name. Unknown fields are dropped, and "3,4" gives the third name twice
// because 3, 4 and 5 share it. The names in m_astrModeName are reloaded on each call, so they
// follow the current language.
CString CInstrument::BuildModeNameList()
{
    for (int i = 0; i < 3; ++i)
        m_astrModeName[i] = LoadLangString(62612 + i);
    CString list;
    int start = 0;
    for (;;) {
        int comma = m_strModeList.Find(',', start);
        CString field = comma < 0 ? m_strModeList.Mid(start) : m_strModeList.Mid(start, comma - start);
        // Without this a closing "3;" would match no number and its name would be lost.
        field.TrimRight(';');
        if (field == "1")
            list += "," + m_astrModeName[0];
        else if (field == "2")
            list += "," + m_astrModeName[1];
        else if (field == "3" || field == "4" || field == "5")
            list += "," + m_astrModeName[2];
        if (comma < 0)
            break;
        start = comma + 1;
    }
    return list;
}

// Gives 1 to 3, or 0 when no name matches; modes 4 and 5 come back as 3 because they share its
// name. It loads the texts itself, so BuildModeNameList need not have run, but the text must be in
// the current language.
int CInstrument::ModeNumberFromName(const CString& text)
{
    for (int i = 0; i < 3; ++i) {
        if (text == LoadLangString(62612 + i))
            return i + 1;
    }
    return 0;
}
