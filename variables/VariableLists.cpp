/*
 * Fills a combo box with the variables the connected instrument offers for a purpose, and keeps a
 * global list of their codes beside the items. The main caption table comes first, cut and
 * filtered by model, release and wiring; counters, harmonic groups, leakage, voltage drop and
 * record variables are then added where they apply. Items and codes must grow in step, since the
 * selection at the end turns a code into an item position and back. Reduced lists break that match
 * by showing fewer items than there are codes, so they need the two position conversions and an
 * item code list of their own.
 */
#include "variables/VariableLists.h"

#include <vector>

#include "state/Instrument.h"
#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "state/ReportedValues.h"
#include "variables/CaptionTables.h"
#include "variables/ComboCodeList.h"

namespace {

bool In(int c, int lo, int hi) { return c >= lo && c <= hi; }

bool IsOneOf(int purpose, std::initializer_list<int> set)
{
    for (int p : set) {
        if (p == purpose)
            return true;
    }
    return false;
}

// The separator before a harmonic item's order: blank, hyphen, blank, "N",
// the degree sign (Latin-1, like every text of the string table), blank.
const char* const kOrderSeparator = " - N\xB0 ";

CString CaptionText(UINT id, int wiring, bool expand)
{
    CString text = LoadLangString(id);
    if (expand)
        ExpandCaptionPlaceholder(text, wiring);
    return text;
}

// One language's three-phase power-factor caption is too terse in a list.
void ApplyPfTrifase(CString& text, const CInstrument& inst)
{
    // The caption of the table's first entry serves as the language test: the longer wording is
    // used only where that entry reads "Nessuna".
    if (text != "PF Trifase" || !inst.m_pCaptionTable || inst.m_nCaptionCount <= 0)
        return;
    if (LoadLangString(inst.m_pCaptionTable[0].nStringId) == "Nessuna")
        text = "Fatt. di potenza trifase";
}

// Field `index` of a text cut at `sep` (field 0 before the first one);
// empty when the text has fewer fields.
CString Field(const CString& text, int index, char sep)
{
    int start = 0;
    for (int k = 0; k < index; ++k) {
        int pos = text.Find(sep, start);
        if (pos < 0)
            return CString();
        start = pos + 1;
    }
    int end = text.Find(sep, start);
    return end < 0 ? text.Mid(start) : text.Mid(start, end - start);
}

// Appends an item and stores its code at the item's index.
void AppendItem(IVariableItemList* list, const CString& text, int code)
{
    int index = list->AddString(text);
    SetComboVariableCode(index, code);
}

// Searches the raw code array and stops at `limit` or the array's capacity, whichever comes first;
// -1 when the code is not in that part.
int FindCodeWithin(int code, int limit)
{
    for (int i = 0; i < limit && i < g_nComboVariableCapacity; ++i) {
        if (g_anComboVariableCodes[i] == code)
            return i;
    }
    return -1;
}

// Position of code 31 among the first `limit` entries, else of the end mark.
int FrequencyOrEndPosition(int limit)
{
    // Counters are put at this position, which places them in front of the frequency, or after the
    // last code when the frequency is not listed.
    int p = FindCodeWithin(VAR_FREQUENCY, limit);
    return p >= 0 ? p : GetComboVariableCount();
}

} // namespace

bool IsLetterModel(CInstrument& inst)
{
    return inst.IsSerialIXOrIAOrKdx472() || inst.IsRzv430() || inst.IsRzv6030() || inst.IsKdx507() || inst.IsKdx505();
}

// Serial IZ qualifies whatever its output setting; a letter model does so only with m_bOutputPT
// set.
bool IsReducedVariableList(CInstrument& inst, int purpose)
{
    if (purpose != VARLIST_DIGITAL_OUTPUT)
        return false;
    if (inst.IsSerialIZ())
        return true;
    return IsLetterModel(inst) && inst.m_bOutputPT;
}

// Turns a position in the full code list into the item shown for it, by taking off the hidden
// entries passed so far. Only wiring modes 0 and 1 hide entries here; in the others position and
// item are equal.
int ReducedListPositionToItem(int position, int wiringMode, bool letterModelWithPt)
{
    int item = position;
    // Positions 1 and 8 are hidden: 7 gives item 6 and 9 gives item 7. With letterModelWithPt five
    // more go, 12..16: position 11 is item 9 and 17 is item 10, while 12..16 themselves fall on
    // items 5..9, which earlier positions already have.
    if (wiringMode == 0) {
        if (position >= 1)
            item -= 1;
        if (position >= 8)
            item -= 1;
        if (position >= 12 && letterModelWithPt)
            item -= 5;
    } else if (wiringMode == 1) {
        // Positions 1 and 5 are hidden, and 9 as well with letterModelWithPt: 8 gives item 6 and
        // 10 gives item 7.
        if (position >= 1)
            item -= 1;
        if (position >= 5)
            item -= 1;
        if (position >= 9 && letterModelWithPt)
            item -= 1;
    }
    return item;
}

// Inverts ReducedListPositionToItem by trying positions upwards, so the two cannot drift apart. In
// wiring mode 1, item 3 gives position 4 and not the hidden 5. An item that no position shows as
// comes back unchanged.
int ReducedListItemToPosition(int item, int wiringMode, bool letterModelWithPt)
{
    // The first position that shows as the item (hidden positions map onto
    // the item before them and come later).
    for (int position = 0; position < g_nComboVariableCapacity; ++position) {
        if (ReducedListPositionToItem(position, wiringMode, letterModelWithPt) == item)
            return position;
    }
    return item;
}

// The result is an index into g_apCaptionTables. Only modes 0 and 6 depend on the release letter;
// a mode outside 0..7 gives -1, which callers take as no harmonic groups.
int HarmonicGroupSlot(int wiringMode, bool releaseLetterD)
{
    switch (wiringMode) {
    case 0: return releaseLetterD ? 15 : 16;
    case 1: return 14;
    case 2: return 13;
    case 3: return 12;
    case 4: return 11;
    case 5: return 10;
    case 6: return releaseLetterD ? 8 : 9;
    case 7: return 7;
    default: return -1;
    }
}

// Rebuilds the combo for `purpose`, selects the item of *pVarCode and writes back the code of the
// item really selected, which differs from the one passed in when that is not on offer. `slot`
// only picks the settings section that harmonic orders are read from. With a null argument nothing
// is changed.
void CInstrument::FillVariableCombo(IVariableItemList* pCombo, int* pVarCode, int purpose, int slot)
{
    if (!pCombo || !pVarCode)
        return;
    const int wiring = m_nWiringMode;
    auto rel = [this](float r) { return IsReleaseAtLeast(r, m_strRelease) != 0; };
    auto below = [this](float r) { return IsReleaseBelow(r, m_strRelease) != 0; };
    auto caption = [this, wiring](const CaptionEntry& e) {
        CString text = CaptionText(e.nStringId, wiring, true);
        ApplyPfTrifase(text, *this);
        return text;
    };

    // Both lists are emptied together; a code left from an earlier fill would no longer match its
    // item.
    ResetComboVariableCodes();
    pCombo->ResetContent();

    // Item codes of a reduced list, which shows fewer items than the code
    // list holds; empty otherwise.
    std::vector<int> reducedItemCodes;
    bool reduced = false;

    // Counter inputs offer the second table alone and go straight to the selection step.
    if (purpose == VARLIST_COUNTER_INPUT) {
        for (int j = 0; j < m_nCaptionCount2 && m_pCaptionTable2; ++j) {
            pCombo->AddString(caption(m_pCaptionTable2[j]));
            InsertComboVariableCode(j, m_pCaptionTable2[j].nCode);
        }
    } else {
        // The last code ends the main pass.
        int last = COMBO_CODE_END;
        auto byWiring = [wiring](int w6, int w7, int other) { return wiring == 6 ? w6 : wiring == 7 ? w7 : other; };
        const bool fam52 = IsKdx520Fam() || IsKdx526Fam();
        // Picks the code after which the main table is cut off. The per-wiring values differ by
        // one: in the last case mode 6 ends at 49, mode 7 at 48 and the others at 50.
        if (purpose == VARLIST_HARMONIC_MEMORY && fam52) {
            if (IsKdx52xFamVariantS() || (IsKdx52xFamWithoutH() && !IsKdx52xFamAtMinRelease()))
                last = VAR_FREQUENCY;
            else if (m_strModel == "KDX 7140" && rel(2.00f))
                last = byWiring(258, 257, 259);
            else
                last = byWiring(49, 48, 50);
        }
        if (IsOneOf(purpose, {VARLIST_ANALOG_OUTPUT, VARLIST_DIGITAL_OUTPUT, VARLIST_SETPOINT})) {
            if (fam52) {
                if (IsKdx52xFamVariantS()
                    || (IsKdx526Fam() && IsKdx52xFamWithoutH() && !IsKdx52xFamAtMinRelease() && below(1.06f)))
                    last = VAR_FREQUENCY;
                else if ((m_strModel == "KDX 520" && rel(1.08f)) || (m_strModel == "KDX 526" && rel(2.00f))
                         || (m_strModel == "KDX 7160" && rel(1.07f)) || (m_strModel == "RZV 6040" && rel(1.01f)))
                    last = VAR_W_35;
                else if (m_strModel == "KDX 7140" && rel(2.00f))
                    last = byWiring(258, 257, 259);
                else
                    last = byWiring(49, 48, 50);
            }
            // These tests come after the ones above and overwrite an end code set there.
            if (IsKdx58X())
                last = 26;
            else if (IsKdx50() || IsHvl500())
                last = wiring == 7 ? 23 : 26;
            else if (IsKdx40() || IsHvl400())
                last = wiring == 7 ? 23 : 25;
        }

        // The family row that decides the further exclusions.
        char row = 'h';
        // The first matching row wins, so the order matters: 'b' repeats the condition of 'a'
        // without the release test, and 'g' that of 'f' without the model test. Put first, the
        // wider row would hide the narrower one. 'd' and 'h' exclude nothing further.
        if (IsKdx52xFamWithoutH() && IsKdx52xFamAtMinRelease())
            row = 'a';
        else if (IsKdx52xFamWithoutH())
            row = 'b';
        else if (IsKdx7300OrKdx7140S() && !HasHarmonicAnalysis())
            row = 'c';
        else if ((IsKdx7300OrKdx7140S() && HasHarmonicAnalysis()) || IsKdx9300())
            row = 'd';
        else if (IsKdx520Fam() && below(2.00f))
            row = 'e';
        else if (IsKdx526Fam() && rel(2.00f) && m_strModel == "KDX 7140"
                 && IsOneOf(purpose, {1, 2, 11, 13}))
            row = 'f';
        else if (IsKdx526Fam() && rel(2.00f) && IsOneOf(purpose, {1, 2, 11, 13}))
            row = 'g';
        // Row 'b' is tested before row 'e', so an instrument that meets both never reaches 'e'.
        // This flag lets 'b' drop codes 251 and 252 as 'e' would.
        const bool rowB520Old = row == 'b' && IsKdx520Fam() && below(2.00f);

        const bool hideTemperature = HasMemoryLetterFOrRD() && IsOneOf(purpose, {1, 2, 3, 4, 13});
        const bool hideEnhanced = (IsKdx7300OrKdx7140S() || IsKdx9300()) && !IsEnhanced();
        const bool hideKFactor = !HasKFactor();

        for (int i = 0; i < m_nCaptionCount && m_pCaptionTable; ++i) {
            const int c = m_pCaptionTable[i].nCode;
            if (c == VAR_TEMPERATURE && hideTemperature)
                continue;
            if (hideEnhanced && (c == 238 || c == 239 || In(c, 241, 243)))
                continue;
            if (hideKFactor && In(c, 257, 259))
                continue;
            bool skip = false;
            // Row 'f' drops all that 'g' drops, and also 36, 80 and 95..97, plus 35 for the
            // harmonic memory.
            switch (row) {
            case 'a': skip = In(c, 52, 54) || In(c, 222, 233); break;
            case 'b':
                skip = In(c, 32, 34) || In(c, 48, 50) || In(c, 52, 54) || In(c, 222, 233)
                    || (rowB520Old && (c == 251 || c == 252));
                break;
            case 'c': skip = In(c, 52, 54); break;
            case 'e': skip = c == 251 || c == 252; break;
            case 'f':
                skip = c == 36 || c == 80 || In(c, 95, 97) || In(c, 222, 233) || c == 240 || In(c, 244, 246)
                    || (purpose == VARLIST_HARMONIC_MEMORY && c == VAR_W_35);
                break;
            case 'g': skip = In(c, 222, 233) || c == 240 || In(c, 244, 246); break;
            default: break;
            }
            if (skip)
                continue;
            AppendItem(pCombo, caption(m_pCaptionTable[i]), c);
            // The check follows the append, so the end code itself is still listed. An entry
            // skipped above does not get here and therefore cannot end the pass.
            if (last != COMBO_CODE_END && c == last)
                break;
        }

        // The neutral current follows the phase-3 current.
        if (m_bDispatchFlag) {
            // Item and code are both inserted at k + 1, which keeps the entries behind them in
            // step. The search covers no more than the main table's length, and without a phase-3
            // current nothing is added.
            int k = FindCodeWithin(VAR_I_L3, m_nCaptionCount);
            if (k >= 0) {
                pCombo->InsertString(k + 1, LoadLangString(60299));
                InsertComboVariableCode(k + 1, VAR_A_59);
            }
        }

        // Counters for pulse outputs and printing. A set point takes the
        // reduced list of the delay-list models as a pulse output does: the
        // channel dialog maps its selection back the same way for both.
        const bool letter = IsLetterModel(*this);
        const bool delayList = IsSerialIZ() || (letter && m_bOutputPT);
        if (purpose == VARLIST_DIGITAL_OUTPUT || purpose == VARLIST_PRINT_NUMERIC
            || (purpose == VARLIST_SETPOINT && delayList)) {
            // These models offer counters only. The items are cleared but the code list is not, so
            // codes of the main pass can remain there with no item; a saved code of that kind ends
            // at the first item through the fallback at the end.
            if (purpose != VARLIST_SETPOINT && ((letter && !m_bOutputPT) || m_strModel == "KDX 472")) {
                pCombo->ResetContent();
                int n = (IsRzv430() && !IsMonodirectional() && rel(1.23f)) ? 8 : 4;
                // The second table may hold fewer entries than the 4 or 8 wanted.
                if (n > m_nCaptionCount2)
                    n = m_nCaptionCount2;
                for (int k = 0; k < n && m_pCaptionTable2; ++k) {
                    pCombo->InsertString(k, CaptionText(m_pCaptionTable2[k].nStringId, wiring, true));
                    InsertComboVariableCode(k, m_pCaptionTable2[k].nCode);
                }
            } else if ((purpose == VARLIST_DIGITAL_OUTPUT || purpose == VARLIST_SETPOINT) && delayList) {
                // Only the items are rebuilt here. The code list keeps the entries of the main
                // pass, and reducedItemCodes records the code of each item in the order shown.
                reduced = true;
                pCombo->ResetContent();
                if (IsSerialIZ()) {
                    for (int i = 0; i < m_nCaptionCount && m_pCaptionTable; ++i) {
                        const CaptionEntry& e = m_pCaptionTable[i];
                        // These two entries stay in the code list without an item;
                        // ReducedListPositionToItem allows for them when the selection is made.
                        if (e.nCode == VAR_V_SYS || e.nCode == VAR_I_SYS)
                            continue;
                        pCombo->AddString(CaptionText(e.nStringId, wiring, true));
                        reducedItemCodes.push_back(e.nCode);
                    }
                } else {
                    for (int i = 0; i < m_nCaptionCount && m_pCaptionTable; ++i) {
                        const CaptionEntry& e = m_pCaptionTable[i];
                        // The table is cut before the frequency, whose place the counters take in
                        // the items.
                        if (e.nCode == VAR_FREQUENCY)
                            break;
                        if (e.nCode == VAR_V_SYS || e.nCode == VAR_I_SYS || e.nCode == VAR_A_59 || In(e.nCode, 11, 14))
                            continue;
                        pCombo->AddString(CaptionText(e.nStringId, wiring, true));
                        reducedItemCodes.push_back(e.nCode);
                    }
                    // Taken once before the loop, so that p + j keeps the counters in table order
                    // although each insert moves the frequency on.
                    const int p = FrequencyOrEndPosition(62);
                    for (int j = 0; j < 4 && j < m_nCaptionCount2 && m_pCaptionTable2; ++j) {
                        const CaptionEntry& e = m_pCaptionTable2[j];
                        pCombo->AddString(CaptionText(e.nStringId, wiring, true));
                        reducedItemCodes.push_back(e.nCode);
                        InsertComboVariableCode(p + j, e.nCode);
                    }
                }
            } else {
                // Counters go in front of the frequency in both lists: with the frequency at 31
                // and two counters, these take 31 and 32 and the frequency moves to 33.
                const int p = FrequencyOrEndPosition(g_nComboVariableCapacity);
                for (int j = 0; j < m_nCaptionCount2 && m_pCaptionTable2; ++j) {
                    pCombo->InsertString(p + j, CaptionText(m_pCaptionTable2[j].nStringId, wiring, true));
                    InsertComboVariableCode(p + j, m_pCaptionTable2[j].nCode);
                }
            }
        }

        // Harmonic groups, captioned with the order picked for the slot.
        const bool harmonic = purpose == VARLIST_PRINT_NUMERIC || purpose == VARLIST_PRINT_GRAPHIC
            || (purpose == VARLIST_HARMONIC_MEMORY && fam52 && !IsKdx52xFamWithoutH())
            || (purpose == VARLIST_DIGITAL_OUTPUT && (IsKdx9300() || (IsKdx7300OrKdx7140S() && HasHarmonicAnalysis())))
            || (IsOneOf(purpose, {1, 2, 13}) && HasOutputsOnKdx7101H());
        // -1 means that this purpose shows no harmonics or that the wiring mode has no group
        // table; the section is then skipped.
        const int groupSlot = harmonic ? HarmonicGroupSlot(wiring, HasReleaseLetterDOnKdx7300Kdx7140SOrKdx9300()) : -1;
        if (groupSlot >= 0 && g_apCaptionTables[groupSlot]) {
            const bool digitalSection = purpose == VARLIST_DIGITAL_OUTPUT
                && (IsKdx9300() || (IsKdx7300OrKdx7140S() && HasHarmonicAnalysis()));
            for (int i = 0; i < GetCaptionTableSize(groupSlot); ++i) {
                const CaptionEntry& e = g_apCaptionTables[groupSlot][i];
                // Group number as used in the section names: code 100 is 1 and 106 is 7.
                const int k = e.nCode - 99;
                CString text = LoadLangString(e.nStringId);
                // Stays empty for a purpose without a settings section; the group is then listed
                // by its plain caption, with no order. The printing and memory sections count
                // slots from one, hence slot + 1, while the digital outputs use the slot as
                // passed.
                CString section;
                if (purpose == VARLIST_PRINT_NUMERIC)
                    section = FormatC("PrintHarm_Numeric_Var%d_Var%d", slot + 1, k);
                else if (purpose == VARLIST_PRINT_GRAPHIC)
                    section = FormatC("PrintHarm_Graphic_Var%d_Var%d", slot + 1, k);
                else if (purpose == VARLIST_HARMONIC_MEMORY)
                    section = FormatC("Memory_Memory Harm%d_Var%d", slot + 1, k);
                else if (digitalSection)
                    section = FormatC("InOutHarm_DigitalOut%d_Var%d", slot, k);
                if (!section.IsEmpty()) {
                    // The stored component counts from zero and the caption from one, so a missing
                    // setting shows order 1.
                    int component = GetInstrumentInt(section, "Component", 0);
                    text += kOrderSeparator + FormatC("%d", component + 1);
                }
                ApplyPfTrifase(text, *this);
                AppendItem(pCombo, text, e.nCode);
            }
        }

        // Leakage current.
        if (IsKdx9300() && rel(2.00f) && IsOneOf(purpose, {1, 2, 3, 4, 13}))
            AppendItem(pCombo, LoadLangString(60637), VAR_I_LEAKAGE);

        // Voltage drop.
        if (purpose == VARLIST_DIGITAL_OUTPUT && HasVdropOption()
            && ((IsKdx9201OrKdx9200Rel500() && rel(6.05f)) || IsKdx9300() || IsKdx7110() || IsKdx7300OrKdx7140S())) {
            // One comma-separated text supplies several captions; f(n) is its field n, counted
            // from zero and in capitals.
            CString fields = LoadLangString(61543);
            fields.MakeUpper();
            const CString t = LoadLangString(61488);
            auto f = [&fields](int n) { return Field(fields, n, ','); };
            const bool newRel2 = (IsKdx7300OrKdx7140S() || IsKdx9300()) && rel(2.00f);
            // Wiring modes 1 to 4 offer a voltage drop only when the release test inside holds;
            // otherwise nothing is added for them.
            if (In(wiring, 1, 3)) {
                if (IsKdx7300OrKdx7140SRel213NotWiring067()) {
                    AppendItem(pCombo, f(5), 234);
                    AppendItem(pCombo, f(6), 235);
                    AppendItem(pCombo, f(7), 236);
                    AppendItem(pCombo, f(1) + " OR", 37);
                }
            } else if (wiring == 4) {
                if (IsKdx7300OrKdx7140SRel213NotWiring067())
                    AppendItem(pCombo, f(1), 234);
            } else if (wiring == 0 || wiring == 6 || wiring == 7) {
                // Before release 2.00, and on the other models, there is one item, code 37. Later,
                // modes 0 and 6 list three and two separate items from 234 on, and 37 becomes
                // their "OR" item; mode 7 has a single one, listed as 234 and not 37.
                if (!newRel2) {
                    AppendItem(pCombo, t, 37);
                } else if (wiring == 0) {
                    AppendItem(pCombo, f(2), 234);
                    AppendItem(pCombo, f(3), 235);
                    AppendItem(pCombo, f(4), 236);
                    AppendItem(pCombo, t + " OR", 37);
                } else if (wiring == 6) {
                    AppendItem(pCombo, f(2), 234);
                    AppendItem(pCombo, f(3), 235);
                    AppendItem(pCombo, t + " OR", 37);
                } else {
                    AppendItem(pCombo, t, 234);
                }
            } else if (wiring == 8) {
                if (IsKdx9201OrKdx9200Rel500() || IsKdx9300())
                    AppendItem(pCombo, t, 37);
            }
        }

        // Record variables.
        if (IsOneOf(purpose, {1, 2, 3, 4, 13}) && IsConnectedKdx7300Kdx7140SOrKdx9300()) {
            // From release 2.00 the captions come ready made and the codes stop at 209. Before
            // that they are put together below, with 210..219 as the negative counterparts of
            // 200..209.
            if ((IsKdx7300OrKdx7140S() || IsKdx9300()) && rel(2.00f)) {
                CString captions[12];
                BuildGraphVariableCaptions(captions, 12);
                for (int k = 0; k < 10; ++k) {
                    if (!captions[k].IsEmpty())
                        AppendItem(pCombo, captions[k], 200 + k);
                }
            } else {
                CString base[10];
                auto expanded = [wiring](CString text) {
                    ExpandCaptionPlaceholder(text, wiring);
                    return text;
                };
                base[0] = expanded(LoadLangString(61401));
                base[1] = LoadLangString(61402);
                base[2] = LoadLangString(61403);
                base[3] = LoadLangString(61404);
                base[4] = LoadLangString(60299);
                base[5] = expanded("@ " + LoadLangString(60020));
                base[6] = expanded("@ " + LoadLangString(60022));
                base[7] = expanded(LoadLangString(61405));
                base[8] = expanded("@ " + LoadLangString(60021)) + "-I";
                base[9] = expanded("@ " + LoadLangString(60021)) + (LoadLangString(60031).Find('K') >= 0 ? "-K" : "-C");
                // The unit suffix follows the text of string 60031: "-K" if it contains a 'K',
                // otherwise "-C".
                const CString s = LoadLangString(125);
                // Tells which record variables the wiring lacks. `b` is the caption index, so a
                // rule on it drops a variable and its negative together; the rules on `k` in mode
                // 8 treat them apart and leave only 0, 5, 10 and 19.
                auto off = [wiring](int k) {
                    const int b = k % 10;
                    switch (wiring) {
                    case 1: case 2: case 4: case 5: return b == 4;
                    case 3: case 7: return In(b, 1, 4);
                    case 6: return b == 3;
                    case 8: return In(b, 1, 4) || In(k, 6, 9) || In(k, 11, 18);
                    default: return false;
                    }
                };
                for (int k = 0; k < 20; ++k) {
                    // 14, the negative of the caption with index 4, is left out in every wiring
                    // mode.
                    if (k == 14 || off(k))
                        continue;
                    // k = 12 gives "-" and caption 2 with code 212. The code comes from k and not
                    // from the item index, so skipped variables leave gaps but shift no code.
                    CString text = k < 10 ? base[k] + " " + s : "-" + base[k - 10] + " " + s;
                    AppendItem(pCombo, text, 200 + k);
                }
            }
        }

        // Code 62.
        if ((purpose == VARLIST_DIGITAL_OUTPUT || purpose == VARLIST_SETPOINT) && In(wiring, 0, 3)
            && (IsKdx9300() || IsKdx7300OrKdx7140S() || IsKdx526Fam() || IsKdx520Fam()) && rel(2.00f))
            AppendItem(pCombo, LoadLangString(60134), VAR_CODE_62);
    }

    // Select the caller's variable and write its code back.
    int k = FindComboVariableIndex(*pVarCode);
    const int count = GetComboVariableCount();
    // The index found refers to the code list, which is longer than the items of a reduced list,
    // so it is converted before it can select one. A code that is not found selects the first item
    // in either case.
    if (reduced) {
        if (k < 0 || k >= count)
            k = 0;
        else
            k = ReducedListPositionToItem(k, wiring, !IsSerialIZ());
    } else if (k < 0 || k >= count) {
        k = 0;
    }
    pCombo->SetCurSel(k);
    // Read back because an index without an item clears the selection; the first item is selected
    // then, and its code is what the caller gets.
    int sel = pCombo->GetCurSel();
    if (sel < 0) {
        pCombo->SetCurSel(0);
        sel = 0;
    }
    // A reduced list keeps the code list in table order: the selected item's
    // own code is written back, not the entry at its index.
    if (reduced && sel < static_cast<int>(reducedItemCodes.size()))
        *pVarCode = reducedItemCodes[sel];
    else
        *pVarCode = GetComboVariableCode(sel);
}
