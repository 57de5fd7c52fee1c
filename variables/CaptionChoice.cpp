// The connected instrument's three caption lists: measured variables,
// energy counters, and the second-set codes that fit the wiring mode.
#include "state/Instrument.h"
#include "instrument/Release.h"
#include "variables/CaptionTables.h"
#include "variables/VariableCodes.h"

namespace {

// Names a list by its slot and by how many of the leading entries to offer, which may be fewer
// than the table holds.
struct Choice {
    int slot = -1; // -1: the empty list
    int count = 0;
};

constexpr Choice kEmpty{};

// The temperature text the instrument sends when it has no sensor.
constexpr const char* kNoTemperature = "---------";

// Sets pointer and count together, so a null table goes with count 0 and a loop over the count
// needs no extra test. The pointer leads into the shared tables; nothing is copied.
void SetList(CaptionEntry*& table, int& count, Choice c)
{
    if (c.slot < 0 || c.slot >= kCaptionTableSlots || c.count <= 0) {
        table = nullptr;
        count = 0;
        return;
    }
    table = g_apCaptionTables[c.slot];
    // A count never reaches past the table, and a table not built yet is
    // an empty list.
    count = table ? (c.count < GetCaptionTableSize(c.slot) ? c.count : GetCaptionTableSize(c.slot)) : 0;
}

Choice ThirdListFor(int wiring)
{
    switch (wiring) {
    case 1:
    case 2:
    case 4: return {4, 9};
    case 3: return {5, 7};
    case 5: return {3, 7};
    case 6: return {2, 10};
    case 7: return {1, 6};
    case 8: return {0, 4};
    default: return {6, 12};
    }
}

// Tables R8 (memory letters) and R9, first list. Columns: instruments of the
// new generation from release 2.00, before it, and the others; D is taken in
// wiring modes 0 and 6 when the release letter D is present.
struct WiringCells {
    // The D cells are filled in rows 0 and 6 alone, and that is what limits D to those wiring
    // modes. The code that picks a cell has no wiring test of its own.
    Choice newRel2, newRel2D, newOld, newOldD, other;
};

// A D cell with slot -1 falls back to the plain cell beside it. With isNew, rel2 and letterD set,
// row 6 of kR8 gives {175, 43}, but row 1 has no D cell and gives {172, 31}.
Choice PickFamilyCell(const WiringCells& w, bool isNew, bool rel2, bool letterD)
{
    if (isNew && rel2)
        return (letterD && w.newRel2D.slot >= 0) ? w.newRel2D : w.newRel2;
    if (isNew)
        return (letterD && w.newOldD.slot >= 0) ? w.newOldD : w.newOld;
    return w.other;
}

// The row number is the wiring mode, so the order of rows must not change and the caller has to
// keep the index between 0 and 9.
const WiringCells kR8[10] = {
    {{181, 60}, {178, 61}, {182, 40}, {179, 41}, {183, 42}},
    {{172, 31}, kEmpty, {173, 18}, kEmpty, {174, 19}},
    {{169, 27}, kEmpty, {170, 17}, kEmpty, {171, 18}},
    {{166, 18}, kEmpty, {167, 13}, kEmpty, {168, 18}},
    {{163, 29}, kEmpty, {164, 16}, kEmpty, {165, 17}},
    {{160, 39}, kEmpty, {161, 16}, kEmpty, {162, 17}},
    {{157, 42}, {175, 43}, {158, 28}, {176, 29}, {159, 31}},
    {{154, 18}, kEmpty, {155, 12}, kEmpty, {156, 13}},
    {{152, 5}, kEmpty, {152, 5}, kEmpty, {153, 6}},
    {{151, 2}, kEmpty, {151, 2}, kEmpty, {151, 2}},
};

const WiringCells kR9[10] = {
    {{142, 59}, {148, 60}, {143, 39}, {149, 40}, {144, 41}},
    {{139, 30}, kEmpty, {140, 17}, kEmpty, {141, 18}},
    {{136, 26}, kEmpty, {137, 16}, kEmpty, {138, 17}},
    {{133, 17}, kEmpty, {134, 12}, kEmpty, {135, 17}},
    {{130, 28}, kEmpty, {131, 15}, kEmpty, {132, 16}},
    {{127, 38}, kEmpty, {128, 15}, kEmpty, {129, 16}},
    {{124, 41}, {145, 42}, {125, 28}, {146, 29}, {126, 30}},
    {{121, 17}, kEmpty, {122, 11}, kEmpty, {123, 12}},
    {{119, 4}, kEmpty, {119, 4}, kEmpty, {120, 5}},
    {{118, 2}, kEmpty, {118, 2}, kEmpty, {118, 2}},
};

// Temperature shown / no temperature.
Choice ByTemperature(bool noTemperature, Choice shown, Choice without)
{
    return noTemperature ? without : shown;
}

// Counts from 0 and checks the length first, so a text that is too short answers false instead of
// being read past its end. In 1.00N the N is at index 4.
bool HasLetterAt(const CString& text, int index, char letter)
{
    return text.GetLength() > index && text[index] == letter;
}

} // namespace

// The rows below decide the first two lists; the wiring mode alone decides the third. Later
// changes to the model, release, wiring or temperature text have no effect until the method runs
// again. BuildCaptionTables must have run before, or the lists come out empty.
void CInstrument::SelectCaptionTables()
{
    // Cleared first because several rows set no list for some wiring modes: IsKdx8400 in mode 1
    // must end with an empty first list, not with the one chosen earlier.
    m_pCaptionTable = nullptr;
    m_nCaptionCount = 0;
    m_pCaptionTable2 = nullptr;
    m_nCaptionCount2 = 0;

    const int wiring = m_nWiringMode;
    auto rel = [this](float r) { return IsReleaseAtLeast(r, m_strRelease) != 0; };
    auto first = [this](Choice c) { SetList(m_pCaptionTable, m_nCaptionCount, c); };
    auto second = [this](Choice c) { SetList(m_pCaptionTable2, m_nCaptionCount2, c); };
    // Compares the whole text, so an empty or different value selects the list with temperature.
    // For some models the choice therefore depends on a value read before this call.
    auto noTemperature = [this]() { return m_astrValue[VAR_TEMPERATURE] == kNoTemperature; };

    // Rows are tried in order: IsKdx507/IsKdx505 rename the model when they
    // hold, so no test may run before the rows above it have failed.
    bool decided = true;
    if (IsKdx500FamWithAnswerFlag()) {
        first({196, 36});
        second({199, 2});
    } else if (IsKdx500Rel300() || IsKdx530Rel300()) {
        first({197, 32});
        second({199, 2});
    } else if (IsKdx500Fam()) {
        first({198, 31});
        second({199, 2});
    } else {
        decided = false;
    }

    // Kept out of the chain below because it may set the first list and still not decide: a
    // counter count other than 2, 6 or 8 goes on to the later rows.
    if (!decided && IsHvl7100()) {
        first(rel(3.03f) ? Choice{189, 35} : Choice{190, 32});
        const int n = m_nCounterCount;
        const bool mono = IsMonodirectional() != 0;
        if (n == 2 || n == 6 || n == 8) {
            if (n == 2)
                second(mono ? Choice{188, 3} : Choice{186, 4});
            else
                second(mono ? Choice{187, 4} : Choice{185, 8});
            // These rows end the row tests; the third list is still set by
            // the wiring mode, so it never describes an earlier instrument.
            SetList(m_pCaptionTable3, m_nCaptionCount3, ThirdListFor(wiring));
            return;
        }
        // Any other count: the later rows decide (row 20 for this model).
    }

    // An empty branch, since the lists are already set; skipping the chain this way still leads to
    // the third list at the end.
    if (decided) {
    } else if (IsKdx58X()) {
        first({195, 22});
        second({194, 4});
    } else if (IsKdx50() || IsHvl500()) {
        first(wiring == 7 ? Choice{192, 16} : Choice{193, 39});
        second({191, 4});
    } else if (IsHvl2400()) {
        // The last six entries of slot 184 are read by position elsewhere,
        // never offered.
        first({184, 16});
    } else if (bool r8 = (IsKdx9201OrKdx9200Rel500() || IsKdx9300()) && HasMemoryLetterFOrRD();
               r8 || IsKdx9201OrKdx9200Rel500() || IsKdx9300() || IsKdx7110() || IsKdx7300OrKdx7140S()) {
        // r8 comes from the condition and is still visible here; it chooses between kR8 and kR9.
        const bool isNew = IsKdx9300() || IsKdx7300OrKdx7140S();
        const bool rel2 = rel(2.00f);
        const bool letterD = HasReleaseLetterDOnKdx7300Kdx7140SOrKdx9300() != 0;
        // Both tables have ten rows. Any other mode, such as 10, leaves the first list empty while
        // the counters are still set below.
        if (wiring >= 0 && wiring <= 9)
            first(PickFamilyCell(r8 ? kR8[wiring] : kR9[wiring], isNew, rel2, letterD));
        if (wiring == 8)
            second({117, 2});
        else
            second((isNew && rel2) ? Choice{115, 10} : Choice{116, 8});
    } else if (IsKdx8400()) {
        if (wiring == 0)
            first({114, 42});
        else if (wiring == 2)
            first({113, 19});
        else if (wiring == 7)
            first({112, 14});
        second({111, 8});
    } else if (IsKdx507()) {
        if (wiring == 3) {
            first({90, 17});
        } else if (wiring == 7) {
            first({88, 13});
        } else if (wiring == 10) {
            first({89, 15});
        } else if (wiring == 1) {
            const bool rel105 = rel(1.05f);
            const bool noT = noTemperature();
            first(rel105 ? ByTemperature(noT, {96, 24}, {97, 23}) : ByTemperature(noT, {102, 23}, {103, 22}));
        } else if (wiring == 0 || wiring == 6) {
            // Release class H (harmonics from 1.07), M (from 1.05), L.
            char cls = 'L';
            // The harmonics test comes first, as release 1.07 also passes the one for 1.05.
            // Release 1.07 without harmonic analysis gives M, 1.06 gives M in either case, and
            // 1.04 gives L.
            if (HasHarmonicAnalysis() && rel(1.07f))
                cls = 'H';
            else if (rel(1.05f))
                cls = 'M';
            const bool noT = noTemperature();
            if (wiring == 0)
                first(cls == 'H'   ? ByTemperature(noT, {94, 46}, {95, 45})
                      : cls == 'M' ? ByTemperature(noT, {100, 43}, {101, 42})
                                   : ByTemperature(noT, {106, 42}, {107, 41}));
            else
                first(cls == 'H'   ? ByTemperature(noT, {92, 33}, {93, 32})
                      : cls == 'M' ? ByTemperature(noT, {98, 31}, {99, 30})
                                   : ByTemperature(noT, {104, 30}, {105, 29}));
        }
        second({91, 8});
    } else if (IsKdx505()) {
        const bool n = HasLetterAt(m_strRelease, 4, 'N');
        if (wiring == 0 || wiring == 1 || wiring == 6) {
            const bool noT = noTemperature();
            if (wiring == 0)
                first(n ? ByTemperature(noT, {80, 36}, {81, 35}) : ByTemperature(noT, {86, 42}, {87, 41}));
            else if (wiring == 1)
                first(n ? ByTemperature(noT, {76, 20}, {77, 19}) : ByTemperature(noT, {82, 23}, {83, 22}));
            else
                first(n ? ByTemperature(noT, {78, 26}, {79, 25}) : ByTemperature(noT, {84, 30}, {85, 29}));
        }
        second({75, 8});
    } else if (IsSerialIXOrIAOrKdx472()) {
        if (wiring == 0)
            first(ByTemperature(noTemperature(), {73, 36}, {74, 35}));
        else if (wiring == 1)
            first(ByTemperature(noTemperature(), {69, 20}, {70, 19}));
        else if (wiring == 6)
            first(ByTemperature(noTemperature(), {71, 26}, {72, 25}));
        second({68, 8});
    } else if (IsRzv430()) {
        const bool np = HasLetterAt(m_strRelease, 5, 'N') || HasLetterAt(m_strRelease, 5, 'P');
        if (wiring == 0)
            first(np ? ByTemperature(noTemperature(), {64, 30}, {65, 29})
                     : ByTemperature(noTemperature(), {66, 36}, {67, 35}));
        else if (wiring == 1)
            first(np ? ByTemperature(noTemperature(), {60, 15}, {61, 14})
                     : ByTemperature(noTemperature(), {62, 21}, {63, 20}));
        else if (wiring == 7)
            first({57, 12});
        second(IsMonodirectional() ? Choice{58, 4} : Choice{59, 8});
    } else if (IsRzv6030()) {
        if (wiring == 0)
            first(ByTemperature(noTemperature(), {55, 36}, {56, 35}));
        else if (wiring == 1)
            first(ByTemperature(noTemperature(), {51, 20}, {52, 19}));
        else if (wiring == 6)
            first(ByTemperature(noTemperature(), {53, 26}, {54, 25}));
        second({50, 8});
    } else if (IsSerialIZ()) {
        // This row sets no counter list, so the second list stays null from the clearing at the
        // top.
        if (wiring == 0)
            first({49, 24});
        else if (wiring == 1)
            first({47, 12});
    } else if (IsKdx520Fam()) {
        const bool s = IsKdx52xFamVariantS() != 0;
        const bool rel210 = rel(2.10f);
        // Columns: not S from 2.10, not S before, S from 2.10, S before.
        static const Choice kR17[8][4] = {
            {{36, 58}, {41, 50}, {32, 22}, {45, 17}}, {}, {{34, 34}, {39, 27}, {30, 18}, {43, 13}}, {}, {}, {},
            {{35, 42}, {40, 38}, {31, 16}, {44, 12}}, {{33, 21}, {38, 19}, {29, 6}, {42, 5}},
        };
        // The column is 0 or 2 for the variant, plus 1 before release 2.10. Variant S at 2.05 in
        // mode 0 gives 2 + 1 = 3, hence {45, 17}. An empty row holds slot -1 and makes SetList
        // store the empty list.
        if (wiring >= 0 && wiring < 8)
            first(kR17[wiring][(s ? 2 : 0) + (rel210 ? 0 : 1)]);
        if (!s)
            second({37, 8});
    } else if (IsKdx526Fam()) {
        const bool rel2 = rel(2.00f);
        if (wiring == 0)
            first(rel2 ? Choice{28, 69} : Choice{24, 48});
        else if (wiring == 2)
            first(rel2 ? Choice{27, 36} : Choice{23, 25});
        else if (wiring == 7)
            first(rel2 ? Choice{26, 21} : Choice{22, 17});
        second(rel2 ? Choice{25, 10} : Choice{21, 8});
    } else if (IsKdx40() || IsHvl400()) {
        first(wiring == 7 ? Choice{19, 16} : Choice{20, 29});
        second(wiring == 7 ? Choice{18, 4} : Choice{17, 12});
    } else {
        // The last row takes whatever no test above has claimed, so an unknown model still gets
        // lists: {202, 33} and, depending on the model group flag, two or four counters.
        first((IsKdx9200Rel301() && wiring == 7) ? Choice{201, 10} : Choice{202, 33});
        second({200, m_bModelGroupFlag ? 4 : 2});
    }

    SetList(m_pCaptionTable3, m_nCaptionCount3, ThirdListFor(wiring));
}

// Answers for the main list plus two codes that are accepted without standing in it. Without a
// connection or with an empty main list the answer is FALSE, for those two codes as well.
BOOL CInstrument::SupportsVariable(int nCode)
{
    if (!m_bConnected || !m_pCaptionTable || m_nCaptionCount == 0)
        return FALSE;
    for (int i = 0; i < m_nCaptionCount; ++i) {
        if (m_pCaptionTable[i].nCode == nCode)
            return TRUE;
    }
    // A code accepted from here on has no entry in the main list, so FindCaptionIndex still
    // returns -1 for it. TRUE is therefore no promise of a valid index.
    if (nCode == VAR_A_59 && m_bDispatchFlag)
        return TRUE;
    if (nCode == VAR_I_LEAKAGE && IsKdx9200Fam())
        return TRUE;
    return FALSE;
}

namespace {

// Returns the first match if a code occurs twice. A null table ends the loop at once and gives -1.
int FindIn(const CaptionEntry* table, int count, int code)
{
    for (int i = 0; table && i < count; ++i) {
        if (table[i].nCode == code)
            return i;
    }
    return -1;
}

} // namespace

int CInstrument::FindCaptionIndex(int nCode)
{
    if (!m_bConnected || !m_pCaptionTable || m_nCaptionCount == 0)
        return -1;
    return FindIn(m_pCaptionTable, m_nCaptionCount, nCode);
}

// Searches the counter list alone, so a code of the main list gives -1 unless the counters hold it
// too.
int CInstrument::FindCaptionIndex2(int nCode)
{
    if (!m_bConnected || !m_pCaptionTable2 || m_nCaptionCount2 == 0)
        return -1;
    return FindIn(m_pCaptionTable2, m_nCaptionCount2, nCode);
}
