/*
 * Translates between the wiring code an instrument reports and the position of that entry in a
 * list that differs by model family. FillWiringList adds the names, WiringCodesByPosition gives
 * the codes in list order, and the two conversion functions search and index that table. Names and
 * codes have to change together: where a family has a table, field f of the name string stands for
 * code f - 1, so {1, 3, 8} goes with {0, 2, 7}. The functions read the global instrument, which
 * must exist.
 */
#include "setup/WiringLists.h"

#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "platform/LangStrings.h"
#include "state/Instrument.h"
#include "variables/VariableItemList.h"

namespace {

CInstrument& I() { return *g_pInstrument; }

BOOL ReleaseAtLeast(float release) { return IsReleaseAtLeast(release, I().m_strRelease); }

BOOL IsKdx52xFam() { return I().IsKdx520Fam() || I().IsKdx526Fam(); }

// Row 2 of the list: the KDX 52x models that offer the 2-phase wiring.
BOOL IsKdx52xWithTwoPhase()
{
    const CString model = I().m_strModel;
    return (model == "KDX 7160" && ReleaseAtLeast(1.14f)) || (model == "KDX 520" && ReleaseAtLeast(2.00f));
}

BOOL IsLetterRow6() { return I().IsSerialIXOrIAOrKdx472() || I().IsRzv6030() || I().IsKdx505(); }

BOOL IsRzv430WithTwoCodes()
{
    // The eighth character of the release text tells the variants apart. The length test keeps the
    // index in range, and a shorter text counts as not being this variant.
    const CString release = I().m_strRelease;
    return release.GetLength() >= 8 && release[7] == '3';
}

BOOL IsKdx9200Fam() { return I().IsKdx9201OrKdx9200Rel500() || I().IsKdx9300(); }
BOOL IsKdx7110Fam() { return I().IsKdx7110() || I().IsKdx7300OrKdx7140S(); }

// Field numbers count from 1 and are added in the given order, which becomes the order of the
// positions.
void AddFields(IVariableItemList& list, UINT stringId, std::initializer_list<int> fields)
{
    const CString names = LoadLangString(stringId);
    for (int field : fields)
        list.AddString(ExtractListItem(names, field, ','));
}

} // namespace

BOOL FillWiringList(IVariableItemList& list)
{
    if (!I().IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam())
        return FALSE;
    list.ResetContent();
    if (I().IsKdx8400()) {
        AddFields(list, 96, {1, 3, 8});
    } else if (IsKdx52xFam()) {
        if (IsKdx52xWithTwoPhase())
            AddFields(list, 105, {1, 3, 7, 8});
        else
            AddFields(list, 105, {1, 3, 8});
    } else if (I().IsKdx507()) {
        AddFields(list, 105, {1, 2, 4, 11, 8});
    } else if (I().IsRzv430()) {
        const CString release = I().m_strRelease;
        // A letter without a branch adds nothing, and the function still returns TRUE with an
        // empty list.
        if (release.GetLength() >= 8) {
            const char letter = release[7];
            if (ReleaseAtLeast(1.08f)) {
                if (letter == '0')
                    AddFields(list, 105, {1, 2, 8});
                else if (letter == '1')
                    AddFields(list, 105, {1});
                else if (letter == '2')
                    AddFields(list, 105, {1, 2});
                else if (letter == '3')
                    AddFields(list, 105, {1, 8});
            } else {
                if (letter == '0')
                    AddFields(list, 105, {1, 2});
                else if (letter == '1')
                    AddFields(list, 105, {1});
            }
        } else if (I().m_bOptionC432) {
            AddFields(list, 105, {1, 2, 7});
        } else {
            AddFields(list, 105, {1, 2});
        }
    } else if (IsLetterRow6()) {
        if (I().m_bOptionC432)
            AddFields(list, 105, {1, 2, 7});
        else
            AddFields(list, 105, {1, 2});
    } else if (I().IsSerialIZ()) {
        AddFields(list, 96, {1, 2});
    } else if (IsKdx9200Fam() || IsKdx7110Fam()) {
        // n is one past the last field, so 11 gives ten names. Later tests override earlier ones:
        // a KDX 9300 from release 2.00 on ends with 10, which is nine names.
        int n = 11;
        if (I().IsKdx9200FamWithV())
            n = 10;
        if (IsKdx7110Fam())
            n = 9;
        if (I().IsKdx9300() && ReleaseAtLeast(2.00f))
            n = 10;
        const BOOL newNames = I().IsKdx7300OrKdx7140S() || I().IsKdx9300();
        const CString names = LoadLangString(newNames ? 105 : 96);
        for (int field = 1; field <= n - 1; ++field) {
            // Leaving out field 6 gives the codes 0 to 4, 6 and 7, in step with the row in
            // WiringCodesByPosition.
            if (I().IsKdx7300OrKdx7140S() && field == 6)
                continue;
            list.AddString(ExtractListItem(names, field, ','));
        }
    } else if (I().IsKdx9200Rel301()) {
        AddFields(list, 60243, {1, 2, 4});
    } else if (I().IsKdx58X() || I().IsKdx50() || I().IsHvl500()) {
        AddFields(list, 60205, {2, 4});
    } else if (I().IsKdx40() || I().IsHvl400()) {
        AddFields(list, 60205, {3});
    }
    return TRUE;
}

std::vector<int> WiringCodesByPosition()
{
    if (I().IsKdx8400())
        return {0, 2, 7};
    if (IsKdx52xFam())
        return IsKdx52xWithTwoPhase() ? std::vector<int>{0, 2, 6, 7} : std::vector<int>{0, 2, 7};
    if (I().IsKdx507())
        return {0, 1, 3, 10, 7};
    if (IsLetterRow6())
        return {0, 1, 6};
    if (I().IsRzv430())
        return IsRzv430WithTwoCodes() ? std::vector<int>{0, 7} : std::vector<int>{0, 1, 7};
    if (I().IsSerialIZ())
        return {0, 1};
    if (I().IsKdx7300OrKdx7140S())
        return {0, 1, 2, 3, 4, 6, 7};
    return {};
}

int WiringCodeToPosition(int storedPosition, IVariableItemList* list, BOOL* pDisable)
{
    if (pDisable)
        *pDisable = FALSE;
    // Kept when the table is empty or lacks the instrument's code. A KDX 507 with code 10 is found
    // at index 3 and opens there.
    int position = storedPosition;
    const int code = I().m_nWiringMode;
    const std::vector<int> codes = WiringCodesByPosition();
    for (size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == code) {
            position = static_cast<int>(i);
            break;
        }
    }
    if (I().IsRzv430() && !IsRzv430WithTwoCodes()) {
        if (list) {
            AddFields(*list, 60243, {1, 2, 4});
            list->SetCurSel(code);
        }
        if (pDisable)
            *pDisable = TRUE;
    }
    if (position < 0)
        position = 0;

    // Bounds: the first matching line only. A KDX 9200 of release 5.00 on
    // has the long list of the input-mode models and keeps its position.
    if (I().IsKdx9200Rel301() && !I().IsKdx9201OrKdx9200Rel500()) {
        if (position > 2)
            position = 0;
    } else if (I().IsKdx58X() || I().IsKdx50() || I().IsHvl500() || I().IsKdx40() || I().IsHvl400()) {
        // These lists have one or two entries, so 1 is the highest position let through.
        if (position > 1)
            position = 0;
    } else if (!IsKdx9200Fam() && !IsKdx7110Fam() && !I().IsKdx507()) {
        // The longest table left for this branch has four rows, that of the KDX 52x with 2-phase
        // wiring. The KDX 507 and the long lists are excluded above because they have valid
        // positions beyond 3.
        if (position > 3)
            position = 0;
    }
    return position;
}

int WiringPositionToCode(int position)
{
    // The KDX 8400's list is read back as it stands.
    if (I().IsKdx8400())
        return position;
    const std::vector<int> codes = WiringCodesByPosition();
    // The reverse lookup: position 4 of a KDX 507 is code 7. A negative position, or one past the
    // table, is returned unchanged.
    if (position >= 0 && position < static_cast<int>(codes.size()))
        return codes[static_cast<size_t>(position)];
    return position;
}
