// The recording list box: the twin of the variable combo for the memory
// setup and the sampled variables.
#include "state/Instrument.h"
#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "platform/LangStrings.h"
#include "variables/CaptionTables.h"
#include "variables/ComboCodeList.h"
#include "variables/VariableLists.h"

namespace {

bool In(int c, int lo, int hi) { return c >= lo && c <= hi; }

// Field `index` of a tab-separated text (field 0 before the first tab).
CString TabField(const CString& text, int index)
{
    // Each pass steps over one tab. Running out of tabs first means the field does not exist,
    // which gives an empty text; the last field runs to the end of the text.
    int start = 0;
    for (int k = 0; k < index; ++k) {
        int pos = text.Find('\t', start);
        if (pos < 0)
            return CString();
        start = pos + 1;
    }
    int end = text.Find('\t', start);
    return end < 0 ? text.Mid(start) : text.Mid(start, end - start);
}

// Item and code go in at the same index; the selection at the end of the fill relies on that to
// turn a code into a position and back.
void AppendItem(IVariableItemList* list, const CString& text, int code)
{
    int index = list->AddString(text);
    SetComboVariableCode(index, code);
}

} // namespace

// Rebuilds the list for one purpose, selects the item of *pVarCode and writes back the code of the
// item that ended up selected. A null argument or no instrument leaves list and codes as they
// were.
void FillVariableComboWithNone(IVariableItemList* pList, int /*nUnused*/, int* pVarCode, int purpose)
{
    CInstrument* inst = g_pInstrument;
    if (!pList || !pVarCode || !inst)
        return;
    const int wiring = inst->m_nWiringMode;
    auto rel2 = [inst]() { return IsReleaseAtLeast(2.00f, inst->m_strRelease) != 0; };

    ResetComboVariableCodes();
    pList->ResetContent();

    // The four record variables appear in this fixed order, each without a caption left out. This
    // branch returns before the selection step, so nothing is selected and *pVarCode keeps its
    // value.
    if (purpose == VARLIST_MEMORY_RECORDS) {
        CString captions[12];
        BuildGraphVariableCaptions(captions, 12);
        for (int code : {205, 208, 209, 206}) {
            if (!captions[code - 200].IsEmpty())
                AppendItem(pList, captions[code - 200], code);
        }
        return;
    }

    const CaptionEntry* source = nullptr;
    int first = 0;
    int count = 0;
    switch (purpose) {
    case VARLIST_SAMPLE_VARIABLES:
    case VARLIST_MEMORY_MEASURES:
        source = inst->m_pCaptionTable;
        count = inst->m_nCaptionCount;
        first = 1; // the no-variable entry is not listed
        break;
    case VARLIST_MEMORY_COUNTERS:
        source = inst->m_pCaptionTable2;
        count = inst->m_nCaptionCount2;
        break;
    case VARLIST_MEMORY_SECOND_SET:
        source = inst->m_pCaptionTable3;
        count = inst->m_nCaptionCount3;
        break;
    case VARLIST_HARMONIC_MEMORY: {
        int slot = HarmonicGroupSlot(wiring, inst->HasReleaseLetterDOnKdx7300Kdx7140SOrKdx9300());
        if (slot >= 0) {
            source = g_apCaptionTables[slot];
            count = GetCaptionTableSize(slot);
        }
        break;
    }
    default:
        break;
    }
    // Without a table the list stays empty and *pVarCode is not touched.
    if (!source || count <= 0)
        return;

    const bool newModel = inst->IsKdx7300OrKdx7140S() || inst->IsKdx9300();
    // On these models the last second-set entry is shown as the reactive
    // power; the shared table itself is left as built.
    const bool lastAsReactive = purpose == VARLIST_MEMORY_SECOND_SET && newModel;
    // One text holds all counter captions, separated by tabs. Entry i takes field i + 1, so field
    // 0 is never shown.
    const CString counterTexts = purpose == VARLIST_MEMORY_COUNTERS
        ? LoadLangString(newModel && rel2() ? 447 : 324)
        : CString();
    const bool hideEnhanced = newModel && !inst->IsEnhanced();
    const bool hidePf2 = inst->IsKdx7300OrKdx7140S() && !inst->HasHarmonicAnalysis();

    // Exclusions skip an entry but do not renumber i, so the counter field and the last-entry test
    // still refer to the table position.
    for (int i = first; i < count; ++i) {
        const int c = source[i].nCode;
        if (purpose == VARLIST_MEMORY_MEASURES && c == VAR_TEMPERATURE)
            continue;
        if (hideEnhanced && (c == 238 || c == 239 || In(c, 241, 243)))
            continue;
        if (In(c, 222, 233))
            continue;
        if (hidePf2 && In(c, 52, 54))
            continue;
        CString text;
        if (purpose == VARLIST_MEMORY_COUNTERS)
            text = TabField(counterTexts, i + 1);
        else if (lastAsReactive && i == count - 1)
            text = LoadLangString(61417);
        else
            text = LoadLangString(source[i].nStringId);
        ExpandCaptionPlaceholder(text, wiring);
        AppendItem(pList, text, c);
    }

    if ((purpose == VARLIST_SAMPLE_VARIABLES || purpose == VARLIST_MEMORY_MEASURES) && inst->IsKdx9300() && rel2())
        AppendItem(pList, LoadLangString(60637), VAR_I_LEAKAGE);

    // Codes 200..209 follow the table entries; the index of a caption is its code minus 200, also
    // when an empty one before it is skipped.
    if ((purpose == VARLIST_SAMPLE_VARIABLES || purpose == VARLIST_MEMORY_MEASURES) && newModel && rel2()) {
        CString captions[12];
        BuildGraphVariableCaptions(captions, 12);
        for (int k = 0; k < 10; ++k) {
            if (!captions[k].IsEmpty())
                AppendItem(pList, captions[k], 200 + k);
        }
    }

    // A code that is not listed falls back to the first item.
    int k = FindComboVariableIndex(*pVarCode);
    if (k < 0 || k >= GetComboVariableCount())
        k = 0;
    pList->SetCurSel(k);
    // The selection is read back because the list clears it when the index has no item; the first
    // item is then taken instead.
    int sel = pList->GetCurSel();
    if (sel < 0) {
        pList->SetCurSel(0);
        sel = 0;
    }
    *pVarCode = GetComboVariableCode(sel);
    for (int i = 0; i < pList->GetCount(); ++i)
        pList->SetItemData(i, 0);
}
