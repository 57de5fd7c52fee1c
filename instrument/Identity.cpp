/*
 * Derives an instrument's model, descriptive texts and I/O channels from the letters of its serial
 * number and release. StoreInstrumentIdentity drives the work: it reads both codes from the
 * settings, writes the derived texts, reads them back into g_pInstrument, builds the channel list
 * and refreshes the status bar. The order matters, since the channel step relies on the model and
 * the "Special" text stored before it. A channel list built from the instrument's own I/O code
 * takes precedence over one derived from the serial number.
 */
#include "instrument/Identity.h"

#include <cstring>

#include "state/MainFrameState.h"
#include "state/Instrument.h"
#include "instrument/Release.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"

namespace {

const char* const kIdentitySection = "VELMORO";

// Channel groups as (type, kind, subkind).
struct ChannelGroup {
    int nType;
    int nKind;
    int nSubKind;
};
constexpr ChannelGroup kG1{1, 2, 1};
constexpr ChannelGroup kG2{2, 2, 1};
constexpr ChannelGroup kG3{2, 1, 1};
constexpr ChannelGroup kG4{2, 1, 2};
constexpr ChannelGroup kG5{3, 3, 1};
constexpr ChannelGroup kG6{2, 4, 1};

// Positions beyond the end read as NUL, which is in no set.
bool In(char ch, const char* set)
{
    // strchr also finds the terminating NUL of the set, so without the first test a position past
    // the end of a code would match every set.
    return ch != '\0' && std::strchr(set, ch) != nullptr;
}

// Numbers the channels of a group from 1; a count of zero or less adds nothing.
void AddGroup(CIoChannelList& list, const ChannelGroup& group, int count)
{
    // The list holds at most 99 channels; stop once it refuses.
    for (int n = 1; n <= count; ++n) {
        if (!list.Add(group.nType, group.nKind, group.nSubKind, n))
            break;
    }
}

// Field `index` of a comma list; empty when the list has fewer fields.
CString ExtractField(const CString& text, int index, char separator)
{
    if (index < 0)
        return CString();
    // Steps over `index` separators, then cuts at the next one: index 1 of "a,b,c" starts at 2 and
    // gives "b". The last field has no separator behind it and runs to the end.
    int start = 0;
    for (int i = 0; i < index; ++i) {
        int next = text.Find(separator, start);
        if (next < 0)
            return CString();
        start = next + 1;
    }
    int end = text.Find(separator, start);
    return end < 0 ? text.Mid(start) : text.Mid(start, end - start);
}

CString YearText(char letter)
{
    // '7' gives "1997" and 'C' gives "2002". A four-character code has no letter here and yields
    // an empty year.
    if (letter >= '0' && letter <= '9')
        return CString("199") + letter;
    if (letter >= 'A' && letter <= 'Z')
        return FormatC("%d", 2000 + (letter - 'A'));
    // No year for any other letter.
    return CString();
}

CString OutputsText(const CString& code, const CString& release)
{
    // An 'S' in the release overrides whatever the code letter says.
    if (release.GetLength() > 6 && release[5] == 'S')
        return "None";
    char l1 = code[1];
    if (In(l1, "1357ACEG"))
        return "2 Dig";
    if (In(l1, "2468BDFH"))
        return "2 An";
    switch (l1) {
    case 'I': return "None";
    case 'J': return "2 Dig. In";
    case 'K': return "4 Dig. In";
    case 'L': return "4 Dig. Out";
    case 'M': return "4 An. Out";
    case 'N': return "2 Dig. In + 2 Dig. Out";
    case 'O': return "2 An. In + 2 An. Out";
    case 'P': return "2 An. Out + 2 Dig. Out";
    default: return CString();
    }
}

CString SpecialText(const CString& release)
{
    // The marks are independent and joined in a fixed order: 'T' at 8 and 'A' at 10 give "MMHAR".
    // Each length test keeps a short release from being read past its end.
    CString special;
    if (release.GetLength() > 8 && release[8] == 'T')
        special += "MM";
    if (release.GetLength() > 9 && release[9] == 'F')
        special += "TB";
    if (release.GetLength() > 10 && release[10] == 'A')
        special += "HAR";
    if (release.GetLength() > 11 && release[11] == 'C')
        special += "IV";
    return special;
}

// Memory size by code letter 3 for the 0/1/2/5 variants.
CString RamByVariant0125(char l3)
{
    switch (l3) {
    case '0': return "32 k";
    case '1': return "128 k";
    case '2': return "256 k";
    case '5': return "512 k";
    default: return "None";
    }
}

// The first letters K, D, P and N settle the size with the fourth letter alone. Others also need a
// release of at least 8 characters with '3' or 'R' at position 6, which selects the table: a 'W'
// code with fourth letter 'A' has "1 M" under 'R' but "None" under '3'.
CString RamText(const CString& code, const CString& release)
{
    char l0 = code[0];
    char l3 = code[3];
    if (l0 == 'K')
        return l3 == '5' ? "512 k" : (l3 == 'B' ? "2 M" : "1 M");
    if (l0 == 'D')
        return l3 == '5' ? "512 k" : (l3 == 'R' ? "32 k" : "None");
    if (l0 == 'P' || l0 == 'N')
        return l3 == 'I' ? "128 k" : "None";
    if (release.GetLength() < 8)
        return "None";
    char r6 = release[6];
    if (r6 == '3') {
        if (In(l0, "CMLB"))
            return RamByVariant0125(l3);
        return "None";
    }
    if (r6 == 'R') {
        switch (l0) {
        case 'A':
            return "32 k";
        case 'B':
            if (In(l3, "06")) return "32 k";
            if (In(l3, "17")) return "128 k";
            if (In(l3, "28")) return "256 k";
            if (In(l3, "59")) return "512 k";
            return "None";
        case 'C':
        case 'L':
        case 'M':
        case 'V':
            return RamByVariant0125(l3);
        case 'T':
            return l3 == '2' ? "256 k" : "None";
        case 'W':
            if (l3 == '5') return "512 k";
            if (l3 == 'A') return "1 M";
            if (l3 == 'B') return "2 M";
            return "None";
        default:
            return "None";
        }
    }
    // 'N' and any other letter: no memory.
    return "None";
}

// The second letter of the code picks supply and range together; a letter outside the table
// empties both.
void SupplyAndRange(const CString& code, CString* pSupply, CString* pRange)
{
    const char* const kRange100 = "0-100 V 0-5 A 50/60 Hz";
    const char* const kRange750 = "0-750 V 0-5 A 50/60 Hz";
    char l1 = code[1];
    if (In(l1, "12")) {
        *pSupply = "100/110 V AC"; *pRange = kRange100;
    } else if (In(l1, "34")) {
        *pSupply = "220 V AC"; *pRange = kRange100;
    } else if (In(l1, "56")) {
        *pSupply = "100/110 V AC"; *pRange = kRange750;
    } else if (In(l1, "78")) {
        *pSupply = "220 V AC"; *pRange = kRange750;
    } else if (In(l1, "AB")) {
        *pSupply = "19/60 V DC"; *pRange = kRange750;
    } else if (In(l1, "CD")) {
        *pSupply = "110 V DC"; *pRange = kRange750;
    } else if (l1 >= 'E' && l1 <= 'P') {
        *pSupply = "80/260 V AC"; *pRange = kRange750;
    } else {
        pSupply->Empty(); pRange->Empty();
    }
    // Must come after the table, because for 'J' codes the fourth letter replaces its result:
    // second letter '1' with fourth letter 'C' ends as 115 V and 0-750 V, not 100/110 V and 0-100
    // V. Other fourth letters keep the table's pair.
    if (code[0] == 'J') {
        char l3 = code[3];
        if (In(l3, "CU")) {
            *pSupply = "115 V AC"; *pRange = kRange750;
        } else if (In(l3, "DV")) {
            *pSupply = "230 V AC"; *pRange = kRange750;
        }
    }
}

// Channel counts of the KDX 7100 group (KDX 7100, KDX 7101, RZV 7102).
void CountKdx7100Group(const CString& code, int n[5])
{
    // n[k] counts the channels of group kGk and arrives zeroed, so a code that matches no row has
    // no channels. The second letter picks the groups; for some of them the fifth and sixth
    // letters set the number. With second letter '1' and fifth letter '6', a sixth letter 'X'
    // gives n[2] = 4 and any other gives 2.
    char l1 = code[1], l4 = code[4], l5 = code[5];
    if (In(l1, "1357ACEG")) {
        if (In(l4, "34")) n[2] = 2;
        else if (l4 == '5') n[2] = 4;
        else if (In(l4, "6789A")) n[2] = (l5 == 'X') ? 4 : 2;
    } else if (In(l1, "2468BDFH")) {
        if (In(l4, "34")) n[3] = 2;
        else if (l4 == '5') n[3] = 4;
        else if (In(l4, "6789")) n[3] = (l5 == '0') ? 4 : 2;
    } else if (In(l1, "9JS")) {
        n[1] = 2;
    } else if (In(l1, "NTX")) {
        n[1] = 2; n[2] = 2;
    } else if (In(l1, "OUY")) {
        n[1] = 2; n[3] = 2;
    } else if (In(l1, "PVZ") && In(l4, "6789")) {
        if (l5 == '0') {
            n[3] = 2; n[2] = 2;
        } else if (l5 == '8') {
            // The one row that fills group kG4: two channels of kG2 and eight of kG4.
            n[2] = 2; n[4] = 8;
        }
    }
}

void CountKdx9200(const CString& code, int n[5])
{
    // Here the second letter alone decides. The caller still runs CountPrinterGroup afterwards,
    // which can add to these counts.
    char l1 = code[1];
    if (In(l1, "1357ACEG")) {
        n[2] = 2;
    } else if (In(l1, "2468BDFH")) {
        n[3] = 2;
    } else if (In(l1, "9JS")) {
        n[1] = 2;
    } else if (In(l1, "NTX")) {
        n[1] = 2; n[2] = 2;
    } else if (In(l1, "OUY")) {
        n[1] = 2; n[3] = 2;
    } else if (l1 == 'P') {
        n[2] = 2; n[3] = 2;
    }
}

// The printer option and extra channels of the KDX 9200/9300/7110 group.
// TRUE when the model belongs to the group (it then skips the later rows).
bool CountPrinterGroup(CInstrument& inst, const CString& code, int n[5])
{
    if (!(inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300() || inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S()))
        return false;
    // Takes up the text StoreInstrumentIdentity has just written from the release and adds to it.
    // That fresh write has to come first, because "PRN" is appended to whatever is stored.
    CString special = GetProfileString(kIdentitySection, "Special", "");
    char l1 = code[1], l2 = code[2];
    if (In(l1, "IJP")) {
        if (l2 == '3')
            special += "PRN";
    } else if (l1 == 'Q') {
        // Adds to the counts instead of setting them: two channels each in kG2 and kG3, and two
        // more in kG1 unless IsKdx9200FamWithV holds, so six or four from zero.
        n[2] += 2;
        n[3] += 2;
        if (!inst.IsKdx9200FamWithV())
            n[1] += 2;
        if (l2 == '3')
            special += "PRN";
    }
    WriteProfileString(kIdentitySection, "Special", special);
    return true;
}

} // namespace

// The first letter picks the family and the fourth often the model within it; for 'R' the fifth
// counts too. A letter missing from a short code reads as NUL and falls to the family's default
// name, so "Z" alone gives "KDX 7110" while 'H' at position 3 gives "KDX 7300".
CString ModelNameFromIdCode(const CString& code)
{
    if (code.IsEmpty())
        return CString();
    char l3 = code[3];
    switch (code[0]) {
    case 'A': return "RZV 7100";
    case 'B': return "RZV 7102";
    case 'C': return "BQJ 7100";
    case 'D': return l3 == 'I' ? "RZV 6040" : "HVL 7100";
    case 'E': return "RZV 514";
    case 'F': return In(l3, "13") ? "RZV 430" : "HVL 500";
    case 'G':
        if (In(l3, "XY")) return "RZV 6030";
        if (l3 == 'Z') return "KDX 472";
        return CString();
    case 'I': return "KDX 504";
    case 'J': return "KDX 58X";
    case 'K': return "HVL 2400";
    case 'L': return "KDX 7101";
    case 'M': return "KDX 7100";
    case 'N': return l3 == 'I' ? "KDX 7160" : "KDX 530";
    case 'P': return In(l3, "IKL") ? "KDX 520" : "KDX 500";
    case 'Q':
        if (In(l3, "IL")) return "KDX 481";
        if (In(l3, "JM")) return "RZV 6040";
        return "KDX 50";
    case 'R': return (code[4] == 'D' || In(l3, "IKL")) ? "KDX 526" : "KDX 40";
    case 'T': return "KDX 8400";
    case 'W':
        if (l3 == 'H') return "KDX 9300";
        // Without a record the release cannot be tested and the name stays "KDX 9200".
        if (g_pInstrument && IsReleaseAtLeast(5.00f, g_pInstrument->m_strRelease))
            return "KDX 9201";
        return "KDX 9200";
    case 'Z':
        if (In(l3, "IL")) return "KDX 7140";
        if (l3 == 'H') return "KDX 7300";
        if (l3 == 'J') return "KDX 7140S";
        return "KDX 7110";
    default:
        return CString();
    }
}

// Empty when there is no record or when the list has no field for the current mode.
CString GetWiringStatusText()
{
    if (!g_pInstrument)
        return CString();
    CInstrument& inst = *g_pInstrument;
    // First true test wins; the letter tests may rename the model on the way.
    bool ownWiringSet = inst.IsKdx7300OrKdx7140S() || inst.IsKdx9300() || inst.IsSerialIXOrIAOrKdx472()
        || inst.IsRzv430() || inst.IsRzv6030() || inst.IsKdx507() || inst.IsKdx505() || inst.IsSerialIZ()
        || inst.IsKdx520Fam() || inst.IsKdx526Fam();
    CString names = LoadLangString(ownWiringSet ? 105 : 96);
    // Field 0 is unused; field k names wiring mode k-1.
    return ExtractField(names, inst.m_nWiringMode + 1, ',');
}

// Runs as one fixed sequence: texts are derived and stored, read back into the record, and then
// used for flags, channels and status bar. Later steps ask the record, not the local variables, so
// moving them ahead of the read-back would make them judge the former instrument.
void StoreInstrumentIdentity()
{
    if (!g_pInstrument)
        return;
    CInstrument& inst = *g_pInstrument;

    // 1. The code and release last stored by the link.
    CString code = GetProfileString("COM", "Serial Number", "");
    CString release = GetProfileString("COM", "Release Number", "");
    // Leaves before the first write, so settings and record keep their former contents. It also
    // guarantees that positions 0 to 3 exist for the helpers below.
    if (code.GetLength() < 4)
        return;

    // 2. Model; a KDX 9200 from release 5.00 is a KDX 9201.
    CString model = ModelNameFromIdCode(code);
    // ModelNameFromIdCode tested the release held in the record, which is replaced only in step 9;
    // the newly read release therefore has to be tested here.
    if (model == "KDX 9200" && IsReleaseAtLeast(5.00f, release))
        model = "KDX 9201";
    WriteProfileString(kIdentitySection, "Type", model);

    // 3-8. Identity texts from the code and release letters.
    WriteProfileString(kIdentitySection, "Year", YearText(code[4]));
    WriteProfileString(kIdentitySection, "Outputs", OutputsText(code, release));
    WriteProfileString(kIdentitySection, "Special", SpecialText(release));
    WriteProfileString(kIdentitySection, "Ram", RamText(code, release));

    CString direction;
    // Cleared first because three later places can set it: a 'B' in the release, the KDX 520 and
    // 526 families, and the models with automatic download.
    inst.m_bModelGroupFlag = 0;
    if (release.GetLength() > 8) {
        if (release[7] == 'M') {
            direction = "Mono";
        } else if (release[7] == 'B') {
            direction = "Bi";
            inst.m_bModelGroupFlag = 1;
        }
    }
    WriteProfileString(kIdentitySection, "Direzione", direction);

    CString supply, range;
    SupplyAndRange(code, &supply, &range);
    WriteProfileString(kIdentitySection, "Supply Voltage", supply);
    WriteProfileString(kIdentitySection, "Range", range);

    // 9. Read back into the record.
    inst.m_strModel = GetProfileString(kIdentitySection, "Type", "KDX 7100");
    inst.m_strOutputs = GetProfileString(kIdentitySection, "Outputs", "None");
    inst.m_strRamSize = GetProfileString(kIdentitySection, "Ram", "None");
    inst.m_strSerialNumber = code;
    inst.m_strYear = GetProfileString(kIdentitySection, "Year", "1993");
    inst.m_strRelease = release;
    inst.m_strLogicAddress = GetLinkLogicAddress("1");

    // 10.
    if (inst.IsKdx9200Kdx7110Kdx8400Kdx52xLetterOrRelModel())
        inst.m_strSetupString.Empty();
    if (inst.IsKdx520Fam() || inst.IsKdx526Fam())
        inst.m_bModelGroupFlag = 1;
    inst.m_strDataType.Empty();

    // 11. Models that offer the automatic memory download.
    if (inst.m_strModel == "R.T 5170" || inst.m_strModel == "KDX 9201"
        || (inst.m_strSerialNumber[0] == 'W' && inst.m_strSerialNumber[3] == 'H')) {
        inst.m_bAutoDownloadRequest = 1;
        inst.m_bAutoDownload = GetProfileInt("General", "AutoDL", 0);
        inst.m_bModelGroupFlag = 1;
    } else {
        inst.m_bAutoDownloadRequest = 0;
        inst.m_bAutoDownload = 0;
    }
    if (CMainFrameState* pFrame = GetMainFrame())
        pFrame->UpdateAutoDownloadCheck();

    // 12. Channels, and whether the model answers the configuration read.
    inst.m_ioModules.m_bIdentityIoFlag = 0;
    // Needs the model from step 9 and the "Special" text from steps 3-8, and may extend that text.
    BuildIoListFromIdCode(inst.m_strSerialNumber);
    if (inst.IsKdx500Rel300() || inst.IsKdx530Rel300() || inst.IsKdx58X() || inst.IsKdx50() || inst.IsHvl500()
        || (!inst.m_strSerialNumber.IsEmpty() && static_cast<signed char>(inst.m_strSerialNumber[2]) - '0' >= 6))
        inst.m_ioModules.m_bIdentityIoFlag = 1;

    // 13.
    WriteProfileString(kIdentitySection, "Outputs", inst.m_ioModules.BuildSummary());
    // Read again only now, because building the channels may have added "PRN".
    inst.m_strOptions = GetProfileString(kIdentitySection, "Special", "");

    // 14. Status bar.
    CString wiring = GetWiringStatusText();
    if (CMainFrameState* pFrame = GetMainFrame()) {
        // A type name in the record takes precedence over the derived model.
        const CString& name = inst.m_strTypeName.IsEmpty() ? inst.m_strModel : inst.m_strTypeName;
        pFrame->UpdateStatusBar(inst.m_strSerialNumber, name, wiring);
    }
}

// Finds the channel counts from the model row and the code letters, then replaces the list as a
// whole. m_strModel must already belong to this code, because the rows are chosen by it.
void BuildIoListFromIdCode(const CString& code)
{
    if (!g_pInstrument)
        return;
    CInstrument& inst = *g_pInstrument;
    if (inst.m_ioModules.m_bBuiltFromIoCode || code.IsEmpty())
        return;

    // Channel counts of groups G1 to G4 (index 1 to 4).
    int n[5] = {0, 0, 0, 0, 0};
    // A reference, not a copy: if a family test in CountPrinterGroup renames the model, the
    // comparisons after it see the new name.
    const CString& model = inst.m_strModel;
    char l1 = code[1], l2 = code[2];
    bool reachesPrinterTest = false;

    if (model == "KDX 500" || model == "HVL 7100") {
        if (In(l2, "TW")) n[2] = 2;
        else if (l2 == 'U') n[2] = 3;
    } else if (model == "KDX 530") {
        // The same letter means different counts by model: 'T' is one channel here but two for KDX
        // 500, and 'Y' is one here but two for KDX 50.
        if (In(l2, "TVW")) n[2] = 1;
        else if (l2 == 'X') { n[2] = 1; n[3] = 1; }
        else if (l2 == 'Y') n[3] = 1;
    } else if (model == "RZV 514") {
        if (In(l2, "TW")) n[2] = 2;
        else if (l2 == 'U') n[2] = 3;
    } else if (model == "RZV 7100") {
        if (In(l1, "1357") && l2 == 'T') n[2] = 2;
        else if (In(l1, "2468") && l2 == 'A') n[3] = 2;
    } else if (model == "KDX 7100" || model == "KDX 7101" || model == "RZV 7102") {
        CountKdx7100Group(code, n);
    } else if (model == "KDX 9200") {
        CountKdx9200(code, n);
        reachesPrinterTest = true;
    } else {
        reachesPrinterTest = true;
    }

    // Models without a row above, and KDX 9200, arrive here. Membership in the printer group ends
    // the search; otherwise the last rows are tried.
    if (reachesPrinterTest && !CountPrinterGroup(inst, code, n)) {
        if (model == "KDX 58X") {
            // no channels
        } else if (model == "KDX 50" || model == "HVL 500") {
            if (In(l2, "TW")) n[2] = 2;
            else if (l2 == 'U') n[2] = 3;
            else if (l2 == 'X') { n[2] = 1; n[3] = 1; }
            else if (l2 == 'Y') n[3] = 2;
        }
    }

    CIoChannelList& list = inst.m_ioModules;
    // Emptied before filling, so repeated calls do not add channels twice. A model without
    // channels ends with an empty list and "None".
    list.RemoveAll();
    AddGroup(list, kG1, n[1]);
    AddGroup(list, kG2, n[2]);
    AddGroup(list, kG3, n[3]);
    AddGroup(list, kG4, n[4]);
    inst.m_strOutputs = (n[1] + n[2] + n[3] + n[4] > 0) ? "YES" : "None";
}

// Fields sit at fixed positions, two digits and a comma apart, and do not follow the group order:
// the third fills kG1, the second kG2 and the first kG3. "02,04,02,01" gives 2, 4 and 2 channels
// there and 8 in kG4, 16 in all.
void BuildIoListFromCode(const CString& code)
{
    if (!g_pInstrument)
        return;
    int length = code.GetLength();
    // A code of another length, or without a comma at position 2, leaves the present list and flag
    // untouched.
    if (code.IsEmpty() || (length != 11 && length != 14 && length != 17) || code.Find(',') != 2)
        return;

    // Each field is read as its own two digits, so a malformed code cannot
    // run one field into the next.
    auto field = [&code](int index) { return AtoiC(code.Mid(index, 2)); };
    int f0 = field(0), f1 = field(3), f2 = field(6), f3 = field(9);
    int f4 = length == 14 ? field(12) : 0;
    int f5 = length == 17 ? field(15) : 0;

    CInstrument& inst = *g_pInstrument;
    CIoChannelList& list = inst.m_ioModules;
    list.RemoveAll();
    AddGroup(list, kG1, f2);
    AddGroup(list, kG2, f1);
    AddGroup(list, kG3, f0);
    // This field counts blocks of eight channels, so 2 stands for 16.
    AddGroup(list, kG4, f3 > 0 ? 8 * f3 : 0);
    AddGroup(list, kG5, f5);
    AddGroup(list, kG6, f4);
    if (list.m_nCount > 0) {
        inst.m_strOutputs = "YES";
        // From now on BuildIoListFromIdCode returns at once and keeps this list.
        list.m_bBuiltFromIoCode = 1;
    } else {
        inst.m_strOutputs = "None";
    }
}

CString GetLinkLogicAddress(const char* defaultValue)
{
    return GetProfileString("COM", "Logic", defaultValue);
}
