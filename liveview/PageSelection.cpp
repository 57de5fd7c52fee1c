/*
 * Chooses the main and secondary row tables for the connected instrument and fits their rows to
 * its model, wiring mode, release and options. SelectPageTables clears the selection and walks a
 * chain of model tests; a branch either names its table slots directly or hands over to a rule
 * method. Row edits act on the main table chosen at that moment, so a slot has to be picked before
 * its rows are edited. The edits are written into the shared tables and outlast the call, which is
 * why many rows are set in both directions, shown in one case and hidden in the other.
 */
#include "liveview/PageSelection.h"

#include "state/Instrument.h"
#include "instrument/Release.h"

namespace {

// The temperature text of an instrument without a sensor.
constexpr const char* kNoTemperature = "---------";

// The threshold goes first and the instrument's release text second; swapping them would not match
// the helper's parameters.
bool Rel(CInstrument& inst, float release) { return IsReleaseAtLeast(release, inst.m_strRelease) != 0; }

// The length test comes first, so a short text gives false instead of being indexed past its end.
// The index counts from zero: index 5 needs a text of at least six characters.
bool LetterAt(const CString& text, int index, char letter) { return text.GetLength() > index && text[index] == letter; }

} // namespace

// The count is the one the page asks for and is not capped here; Kind caps it for edits and
// RowsToWalk for walks. An empty slot gives a null table with count 0. The slot itself is not
// checked, so callers must stay within the table array.
void CSlidePages::Main(int slot, int rows)
{
    m_pMainRows = g_apSlideTables[slot];
    m_nMainRows = m_pMainRows ? rows : 0;
}

// Works as Main does, but the edits in these methods do not touch the secondary table: it is shown
// as it was built.
void CSlidePages::Sub(int slot, int rows)
{
    m_pSubRows = g_apSlideTables[slot];
    m_nSubRows = m_pSubRows ? rows : 0;
}

// Changes the first row that carries the value code and does nothing when there is none. The old
// kind is overwritten, not remembered, so Show turns whatever the row was into a value row.
void CSlidePages::Kind(int value, BYTE kind)
{
    // An edit never reaches past the table, whatever count the page uses.
    int rows = m_nMainRows;
    // A null main table holds 0 rows, so an edit without a chosen table finds nothing to change.
    // With 90 rows asked for and 80 held, the search covers 80.
    const int held = GetSlideTableRowsOf(m_pMainRows);
    if (rows > held)
        rows = held;
    SetSlideRowKindByValue(value, m_pMainRows, rows, kind);
}

// No module of type 1 resets all four rows, four modules show all four, and another count shows 57
// and 58 and leaves 87 and 88 with the kind they have.
void CSlidePages::RuleIo(CInstrument& inst)
{
    const int n = inst.CountIoModulesOfType1();
    if (n == 0) {
        for (int v : {57, 58, 87, 88})
            Remove(v);
        return;
    }
    Show(57);
    Show(58);
    if (n == 4) {
        Show(87);
        Show(88);
    }
}

// Three outcomes: without the release letter and with wiring 0 or 6 the row takes the caller's
// kind, with the letter it is shown, and otherwise it is left alone. The callers differ in whether
// they hide or reset it.
void CSlidePages::RuleT237(CInstrument& inst, BYTE kind)
{
    const bool p = inst.HasReleaseLetterDOnKdx7300Kdx7140SOrKdx9300() != 0;
    const int wiring = inst.m_nWiringMode;
    if (!p && (wiring == 0 || wiring == 6))
        Kind(237, kind);
    else if (p)
        Show(237);
}

// Sets the five rows both ways, because the shared table may still carry the choice made for
// another instrument.
void CSlidePages::RuleE(CInstrument& inst)
{
    for (int v : {238, 239, 241, 242, 243}) {
        if (inst.IsEnhanced())
            Show(v);
        else
            Hide(v);
    }
}

void CSlidePages::RuleKf(CInstrument& inst)
{
    if (inst.HasKFactor()) {
        for (int v : {257, 258, 259})
            Show(v);
        // Has to follow the loop, which has just shown 258 together with its neighbours.
        if (inst.m_nWiringMode == 2)
            Hide(258);
    } else {
        for (int v : {257, 258, 259})
            Hide(v);
    }
}

// The KDX 9300 from release 2.00 has its own slots, 0 to 7; the other instruments use 8 to 15 and
// 32. The switch picks the table first and the edits after it run on that table, so neither part
// can move before the other.
void CSlidePages::RuleA(CInstrument& inst)
{
    const int wiring = inst.m_nWiringMode;
    const bool k9300Rel2 = inst.IsKdx9300() && Rel(inst, 2.00f);
    bool sub = true;
    if (k9300Rel2)
        Sub(22, 10);
    else
        Sub(31, 8);
    switch (wiring) {
    case 0:
        k9300Rel2 ? Main(7, 90) : Main(15, 68);
        break;
    case 1:
    case 2: {
        if (k9300Rel2)
            Main(6, 64);
        else
            Main(14, 58);
        // Wirings 1 and 2 share one table and differ in these rows: shown for 1, hidden for 2. On
        // the older table just row 49 is switched.
        const bool show = wiring == 1;
        for (int v : {49, 229, 232}) {
            if (!k9300Rel2 && v != 49)
                continue;
            show ? Show(v) : Hide(v);
        }
        break;
    }
    case 3:
        if (k9300Rel2)
            Main(5, 45);
        else if (inst.IsKdx9300())
            Main(12, 59);
        else
            Main(13, 57);
        break;
    case 4:
        k9300Rel2 ? Main(4, 58) : Main(11, 50);
        // Slot 11 also serves wiring 5, which sets rows 1 and 4 the opposite way. Each case must
        // set both rows, or the other wiring's choice would remain in the shared table.
        Hide(1);
        Show(4);
        break;
    case 5:
        if (k9300Rel2) {
            Main(3, 62);
        } else {
            Main(11, 50);
            Show(1);
            Hide(4);
        }
        break;
    case 6:
        if (k9300Rel2) {
            Main(2, 76);
            Hide(4);
        } else {
            Main(10, 62);
            if (inst.IsKdx7300OrKdx7140S() || inst.IsKdx9300())
                Hide(4);
        }
        break;
    case 7:
        k9300Rel2 ? Main(1, 44) : Main(9, 42);
        break;
    case 8:
        k9300Rel2 ? Main(0, 24) : Main(8, 23);
        // Replaces the secondary table chosen before the switch, for both variants.
        Sub(30, 1);
        break;
    case 9:
        // For the KDX 9300 from release 2.00 no main table is chosen here; the pointer stays null
        // from SelectPageTables and the edits below find nothing.
        if (!k9300Rel2) {
            Main(32, 21);
            for (int v : {0, 7, 19, 35})
                Hide(v);
        }
        sub = false;
        break;
    default:
        break;
    }
    if (!sub) {
        m_pSubRows = nullptr;
        m_nSubRows = 0;
    }
    if (!Rel(inst, 2.00f) && (inst.IsKdx7300OrKdx7140S() || inst.IsKdx9300())) {
        Hide(51);
        Hide(35);
    }
    RuleIo(inst);
    if (k9300Rel2) {
        // Acts once: afterwards 89's row already comes first.
        SwapSlideRows(90, 89, m_pMainRows, m_nMainRows);
    } else if (wiring == 9) {
        // RuleIo has just run and may have shown the module rows. The reset must come after it to
        // have the last word for wiring 9.
        Show(89);
        for (int v : {57, 58, 87, 88})
            Remove(v);
    } else {
        Hide(89);
        Hide(90);
    }
    RuleT237(inst, SLIDE_ROW_HIDDEN);
    if (inst.IsKdx9300() || inst.IsKdx7300OrKdx7140S()) {
        RuleE(inst);
        RuleKf(inst);
    }
}

// Follows the plan of RuleA with other slots, and here the KDX 7300 and KDX 7140S from release
// 2.00 share the newer tables with the KDX 9300. Over Modbus it returns early, so the rows of
// RuleE and RuleKf and rows 89 and 90 keep the kind they have.
void CSlidePages::RuleB(CInstrument& inst, BOOL bModbus)
{
    const int wiring = inst.m_nWiringMode;
    const bool rel2Member = (inst.IsKdx9300() || inst.IsKdx7300OrKdx7140S()) && Rel(inst, 2.00f);
    if (rel2Member)
        Sub(22, 10);
    else
        Sub(31, 8);
    switch (wiring) {
    case 0:
        rel2Member ? Main(29, 90) : Main(39, 70);
        break;
    case 1:
    case 2: {
        rel2Member ? Main(28, 66) : Main(38, 46);
        const bool show = wiring == 1;
        for (int v : {49, 229, 232}) {
            if (!rel2Member && v != 49)
                continue;
            show ? Show(v) : Hide(v);
        }
        break;
    }
    case 3:
        rel2Member ? Main(27, 45) : Main(37, 47);
        break;
    case 4:
        // Wirings 4 and 5 use the same slot, 26 or 35, so both cases set rows 1 and 4, each the
        // reverse of the other.
        rel2Member ? Main(26, 62) : Main(35, 46);
        Hide(1);
        Show(4);
        break;
    case 5:
        rel2Member ? Main(26, 62) : Main(35, 46);
        Show(1);
        Hide(4);
        break;
    case 6:
        if (rel2Member) {
            Main(25, 72);
            Hide(4);
        } else {
            Main(34, 62);
            if (inst.IsKdx7300OrKdx7140S() || inst.IsKdx9300())
                Hide(4);
        }
        break;
    case 7:
        rel2Member ? Main(24, 46) : Main(33, 48);
        break;
    case 8:
        rel2Member ? Main(23, 18) : Main(32, 21);
        Sub(30, 1);
        break;
    default:
        // Wiring 9 and 10: no page, and no secondary either.
        m_pSubRows = nullptr;
        m_nSubRows = 0;
        break;
    }
    if (!Rel(inst, 2.00f) && (inst.IsKdx7300OrKdx7140S() || inst.IsKdx9300())) {
        Hide(51);
        Hide(35);
    }
    // Without harmonic analysis the number of rows hidden follows the wiring: 52 to 54 for wiring
    // 0, 52 and 53 for 6, and 52 alone for 7.
    if (inst.IsKdx7300OrKdx7140S() && !inst.HasHarmonicAnalysis() && inst.m_bConnected == 1) {
        if (wiring == 0) {
            for (int v : {52, 53, 54})
                Hide(v);
        } else if (wiring == 6) {
            Hide(52);
            Hide(53);
        } else if (wiring == 7) {
            Hide(52);
        }
    }
    if (bModbus) {
        // The module rows are reset without asking RuleIo, whatever modules the instrument
        // reports.
        for (int v : {57, 58, 87, 88})
            Remove(v);
        Hide(62);
        RuleT237(inst, SLIDE_ROW_HIDDEN);
        return;
    }
    RuleIo(inst);
    if (inst.IsKdx9300() || inst.IsKdx7300OrKdx7140S()) {
        RuleE(inst);
        RuleKf(inst);
    }
    if (!(inst.IsKdx9300() && Rel(inst, 2.00f))) {
        if (wiring == 9) {
            Show(89);
            for (int v : {57, 58, 87, 88})
                Remove(v);
        } else {
            Hide(89);
            Hide(90);
        }
    }
    RuleT237(inst, SLIDE_ROW_RESET);
}

// The page for models that met no earlier test. SetSlideRowAt addresses a row by position (45, 12)
// and gives it a value code (62, 59), while Hide looks the code up.
void CSlidePages::RuleD(CInstrument& inst)
{
    Main(125, 50);
    if (inst.IsKdx7100Or7101Rel434())
        SetSlideRowAt(45, m_pMainRows, m_nMainRows, 62, SLIDE_ROW_VALUE, 0, 60166);
    else
        Hide(62);
    if (inst.m_bDispatchFlag)
        SetSlideRowAt(12, m_pMainRows, m_nMainRows, 59, SLIDE_ROW_VALUE, 0, 60309);
    else
        Hide(59);
    // Exchanges the table after the edits above, which stay in slot 125 and do not carry over to
    // slot 124.
    if (inst.IsKdx9200Rel301() && inst.m_nWiringMode == 7)
        Main(124, 42);
}

void CSlidePages::SelectPageTables(CInstrument& inst, BOOL bModbus)
{
    // Cleared first because some branches choose no table for a wiring mode. The page is then
    // empty and row edits do nothing, instead of acting on the previous instrument's table.
    m_pMainRows = nullptr;
    m_nMainRows = 0;
    m_pSubRows = nullptr;
    m_nSubRows = 0;
    const int wiring = inst.m_nWiringMode;

    // The tests run in order and stop at the first that holds: IsKdx507 and
    // IsKdx505 rename the model.
    if (inst.IsKdx500FamWithAnswerFlag()) {
        Sub(123, 2);
        Main(120, 50);
    } else if (inst.IsKdx500Rel300() || inst.IsKdx530Rel300()) {
        Sub(123, 2);
        Main(121, 45);
    } else if (inst.IsKdx500Fam()) {
        Sub(123, 2);
        Main(122, 42);
    } else if (inst.IsHvl7100()) {
        // Counts other than 2, 6 and 8 leave the page without a secondary table. A count of 6 on
        // an instrument that is not monodirectional gives slot 16 with 8 rows.
        const int n = inst.m_nCounterCount;
        const bool mono = inst.IsMonodirectional() != 0;
        if (n == 2)
            mono ? Sub(19, 3) : Sub(17, 4);
        else if (n == 6 || n == 8)
            mono ? Sub(18, 4) : Sub(16, 8);
        Rel(inst, 3.03f) ? Main(20, 51) : Main(21, 50);
    } else if (inst.IsKdx58X()) {
        Sub(118, 4);
        Main(119, 35);
    } else if (inst.IsKdx50() || inst.IsHvl500()) {
        inst.IsKdx50OrHvl500Rel114WithB() ? Sub(115, 8) : Sub(116, 4);
        wiring == 7 ? Main(114, 38) : Main(117, 54);
    } else if (inst.IsHvl2400()) {
        // No table page.
    } else if (inst.IsKdx8400()) {
        // Wiring modes without a case leave no main table. The secondary is walked from the main
        // table's subtable row, so such a page visits no rows at all.
        Sub(106, 8);
        if (wiring == 0)
            Main(109, 60);
        else if (wiring == 2)
            Main(108, 38);
        else if (wiring == 7)
            Main(107, 40);
    } else if (bool k507 = inst.IsKdx507(), ix = !k507 && inst.IsSerialIXOrIAOrKdx472(),
               rzv430 = !k507 && !ix && inst.IsRzv430(), k505 = !k507 && !ix && !rzv430 && inst.IsKdx505(),
               rzv6030 = !k507 && !ix && !rzv430 && !k505 && inst.IsRzv6030(),
               iz = !k507 && !ix && !rzv430 && !k505 && !rzv6030 && inst.IsSerialIZ();
               k507 || ix || rzv430 || k505 || rzv6030 || iz) {
        // The flags in the condition are evaluated left to right, each one only while those before
        // it are false. Exactly one is therefore true here, and a test that renames the model does
        // not run after an earlier match.
        if (k507) {
            Sub(98, 8);
            const bool h = inst.HasHarmonicAnalysis() && Rel(inst, 1.07f);
            switch (wiring) {
            case 0: h ? Main(100, 65) : Main(103, 60); break;
            case 1: Main(102, 46); break;
            case 3: Main(97, 60); break;
            case 6: h ? Main(99, 57) : Main(101, 50); break;
            case 7: Main(95, 60); break;
            case 10: Main(96, 60); break;
            default: break;
            }
        } else if (ix) {
            Sub(86, 8);
            if (wiring == 0)
                Main(89, 50);
            else if (wiring == 1)
                Main(88, 50);
            else if (wiring == 6)
                Main(87, 50);
        } else if (rzv430) {
            inst.IsMonodirectional() ? Sub(81, 8) : Sub(82, 8);
            if (wiring == 0)
                Main(85, 52);
            else if (wiring == 1)
                Main(84, 52);
            else if (wiring == 7)
                Main(83, 58);
        } else if (k505) {
            Sub(90, 8);
            // The fifth character of the release selects the variant: wiring 1 takes another table
            // for it, wirings 0 and 6 keep the table and hide rows.
            const bool n = inst.m_strRelease.GetLength() > 4 && inst.m_strRelease[4] == 'N';
            if (wiring == 0) {
                Main(94, 58);
                if (n) {
                    for (int v : {32, 33, 34, 48, 49, 50})
                        Hide(v);
                }
            } else if (wiring == 1) {
                n ? Main(92, 39) : Main(93, 47);
            } else if (wiring == 6) {
                Main(91, 50);
                if (n) {
                    for (int v : {32, 33, 48, 49})
                        Hide(v);
                }
            }
        } else if (rzv6030) {
            Sub(77, 8);
            if (wiring == 0)
                Main(80, 50);
            else if (wiring == 1)
                Main(79, 51);
            else if (wiring == 6)
                Main(78, 50);
        } else {
            // What remains is the IsSerialIZ case, which has no secondary table.
            if (wiring == 0)
                Main(76, 35);
            else if (wiring == 1)
                Main(75, 35);
        }
        // Edits shared by these models, in this order.
        if (!inst.HasValue98OnLetterFam())
            Hide(98);
        if (inst.m_astrValue[63] == kNoTemperature)
            Hide(63);
        if (k507 && IsReleaseBelow(1.04f, inst.m_strRelease))
            Hide(36);
        if (rzv430 && (LetterAt(inst.m_strRelease, 5, 'N') || LetterAt(inst.m_strRelease, 5, 'P'))) {
            for (int v : {36, 35, 80, 95, 96, 97})
                Hide(v);
        }
    } else if (inst.IsKdx520Fam()) {
        Sub(62, 8);
        const bool s = inst.IsKdx52xFamVariantS() != 0;
        const bool w = inst.IsKdx52xFamWithoutH() && !inst.IsKdx52xFamAtMinRelease();
        const bool r = Rel(inst, 2.10f);
        // Columns: S; W with R; W; R; neither.
        static const int kSlots[8][5] = {
            {74, 57, 66, 61, 70}, {}, {72, 55, 64, 59, 68}, {}, {}, {}, {73, 56, 65, 60, 69}, {71, 54, 63, 58, 67},
        };
        // Same layout as kSlots, so both must change together. The first index is the wiring mode;
        // the empty lines are zero-filled and the test below keeps them from being read.
        static const int kRows[8][5] = {
            {35, 80, 68, 78, 82}, {}, {31, 60, 56, 56, 58}, {}, {}, {}, {35, 56, 68, 76, 82}, {19, 44, 38, 44, 50},
        };
        if (wiring == 0 || wiring == 2 || wiring == 6 || wiring == 7) {
            // With wiring 7, s and r false and w true, the column is 2, which gives slot 63 with
            // 38 rows.
            const int col = s ? 0 : w ? (r ? 1 : 2) : (r ? 3 : 4);
            Main(kSlots[wiring][col], kRows[wiring][col]);
        }
        if (!Rel(inst, 2.00f)) {
            Hide(251);
            Hide(252);
        } else {
            Show(251);
            Show(252);
        }
        // Has to follow the pair above: from release 2.10 row 252 has just been shown and is reset
        // here, while 251 stays shown.
        if (r) {
            for (int v : {93, 81, 252, 94, 90, 91, 92})
                Remove(v);
        }
        // These instruments have w false because of their release, so they do not get the columns
        // for w and lose rows 51 to 54 instead.
        if (inst.IsKdx52xFamAtMinRelease() && inst.IsKdx52xFamWithoutH()) {
            for (int v : {51, 52, 53, 54})
                Remove(v);
        }
        if (bModbus) {
            Hide(62);
            for (int v : {57, 58, 87, 88})
                Remove(v);
        } else {
            RuleIo(inst);
        }
    } else if (inst.IsKdx526Fam()) {
        const bool rel2 = Rel(inst, 2.00f);
        rel2 ? Sub(47, 10) : Sub(40, 8);
        const bool w = inst.IsKdx52xFamWithoutH() && !inst.IsKdx52xFamAtMinRelease();
        // Release first, then w: wiring 0 from release 2.00 gives slot 50 with w and slot 53
        // without it.
        if (wiring == 0)
            rel2 ? (w ? Main(50, 72) : Main(53, 94)) : (w ? Main(43, 68) : Main(46, 80));
        else if (wiring == 2)
            rel2 ? (w ? Main(49, 46) : Main(52, 74)) : (w ? Main(42, 52) : Main(45, 54));
        else if (wiring == 7)
            rel2 ? (w ? Main(48, 30) : Main(51, 74)) : (w ? Main(41, 36) : Main(44, 48));
        if (inst.IsKdx52xFamAtMinRelease() && inst.IsKdx52xFamWithoutH()) {
            for (int v : {51, 52, 53, 54})
                Remove(v);
        }
        if (bModbus) {
            Hide(62);
            for (int v : {57, 58, 87, 88})
                Remove(v);
        } else {
            RuleIo(inst);
        }
        // Unlike in RuleKf, rows 258 and 259 become gaps here and only 257 is hidden.
        if (!inst.HasKFactor()) {
            Hide(257);
            Gap(258);
            Gap(259);
        }
    } else if ((inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300()) && inst.HasMemoryLetterFOrRD()) {
        // These models also meet the next test, so the one with the memory letter must come first.
        RuleA(inst);
    } else if (inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300() || inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S()) {
        RuleB(inst, bModbus);
    } else if (inst.IsKdx40() || inst.IsHvl400()) {
        if (wiring == 7) {
            Sub(111, 4);
            Main(112, 40);
        } else {
            Sub(110, 16);
            Main(113, 44);
        }
    } else {
        Sub(123, inst.m_bModelGroupFlag ? 4 : 2);
        RuleD(inst);
    }
}
