/*
 * Lets the user pick one harmonic order from a radio group and turns it into a numeric variable
 * code for the connected instrument. The constructor builds a profile section from purpose, slot
 * and variable and reads the last order from it. In OnOK that same string decides what is stored
 * and which of the parent's combos are refilled. ComponentLimit and OnOK rely on the same
 * code-form tests, so order limit and code layout must change together.
 */
#include "variables/ui/HarmonicComponentDialog.h"

#include <wx/choice.h>
#include <wx/radiobut.h>

#include "instrument/Release.h"
#include "instrument/Variables.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "state/Instrument.h"
#include "state/ReportedValues.h"
#include "variables/VariableLists.h"
#include "variables/ui/WxVariableItemList.h"

namespace {

// The string id of the refusal message.
constexpr UINT kRefusedPickText = 63901;

// The letter is the eleventh character of the release string. The length test keeps the index in
// range, so a shorter string matches no letter.
bool ReleaseLetter(CInstrument& inst, char letter) { return inst.m_strRelease.GetLength() > 10 && inst.m_strRelease[10] == letter; }

bool LetterCD(CInstrument& inst) { return ReleaseLetter(inst, 'C') || ReleaseLetter(inst, 'D'); }

bool Is9200Or9300(CInstrument& inst) { return inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300(); }

bool Is7110Or7300(CInstrument& inst) { return inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S(); }

// Instruments whose setup commands take the wide code in hexadecimal.
bool UsesWideHexCode(CInstrument& inst)
{
    return (Is9200Or9300(inst) && LetterCD(inst)) || (inst.IsKdx7300OrKdx7140S() && LetterCD(inst));
}

// Selects 100 codes per group instead of 32. ComponentLimit and OnOK both test for the KDX 8400
// before they ask this.
bool UsesWideCode(CInstrument& inst)
{
    return UsesWideHexCode(inst) || (inst.IsKdx526Fam() && IsReleaseAtLeast(2.00f, inst.m_strRelease));
}

// Codes of the quantities of groups 1..7.
const int kGroupCodes[8] = {0, 1, 2, 3, 8, 9, 10, 59};

} // namespace

CHarmonicComponentDialog::CHarmonicComponentDialog(
    UINT nPurpose, int nSlot, int nVar, wxWindow* pParent, UINT nIDTemplate)
    : m_nVar(nVar), m_nComponent(0), m_nTemplate(nIDTemplate), m_pParentWnd(pParent), m_nSlot(nSlot)
{
    const char* prefix = "";
    const char* middle = "";
    switch (nPurpose) {
    case HARMPICK_PRINT_NUMERIC: prefix = "PrintHarm_"; middle = "Numeric_Var"; break;
    case HARMPICK_PRINT_GRAPHIC: prefix = "PrintHarm_"; middle = "Graphic_Var"; break;
    case HARMPICK_ANALOG_OUTPUT: prefix = "InOutHarm_"; middle = "AnalogOut"; break;
    case HARMPICK_DIGITAL_OUTPUT: prefix = "InOutHarm_"; middle = "DigitalOut"; break;
    case HARMPICK_HARMONIC_MEMORY: prefix = "Memory_"; middle = "Memory Harm"; break;
    case HARMPICK_SETPOINT: prefix = "SetPoint InOutHarm_"; middle = "DigitalOut"; break;
    default: break;
    }
    // Purpose 1, slot 2 and variable 3 give PrintHarm_Numeric_Var2_Var3. OnOK searches this text
    // for Memory, Numeric_Var, Graphic_Var and InOutHarm, so renaming a part changes its branches
    // as well as where values are stored.
    m_strSection = CString(prefix) + middle + FormatC("%d", nSlot) + "_Var" + FormatC("%d", nVar);
    m_strCaption = LoadLangString(60122);
    if (nVar >= 1 && nVar <= 7)
        m_strCaption += " " + GetVariableShortName(kGroupCodes[nVar]);
    // An order another instrument left is not this one's to start from.
    m_nComponent = GetInstrumentInt(m_strSection, "Component", 0);
}

// Works in two steps: model and release pick 24, 30 or 50, then the code form caps it. A KDX 7110
// with release letter C gets 50 first and ends at 30, because it uses the packed form. The result
// is a zero-based index, so 24 admits 25 buttons.
int CHarmonicComponentDialog::ComponentLimit()
{
    CInstrument* p = g_pInstrument;
    if (!p)
        return 24;
    CInstrument& inst = *p;
    int m = 24;
    if ((Is9200Or9300(inst) && ReleaseLetter(inst, 'B')) || (Is7110Or7300(inst) && ReleaseLetter(inst, 'B'))
        || inst.IsKdx520Fam() || (inst.IsKdx526Fam() && !IsReleaseAtLeast(2.00f, inst.m_strRelease)))
        m = 30;
    else if ((Is9200Or9300(inst) && LetterCD(inst)) || (Is7110Or7300(inst) && LetterCD(inst)) || inst.IsKdx8400()
             || (inst.IsKdx526Fam() && IsReleaseAtLeast(2.00f, inst.m_strRelease)))
        m = 50;
    // Keep the order within what the setup command can name: order 50 in
    // the wide form (the KDX 8400's decimal field takes 51), order 31 in the
    // packed form, whose next order would be the next group's first.
    if (inst.IsKdx8400())
        return m;
    if (UsesWideCode(inst))
        return m < 49 ? m : 49;
    return m < 30 ? m : 30;
}

// Probes ids upward from kHarmonicRadioFirst until one is missing, so the template must number its
// buttons without gaps; a button past a gap is neither loaded nor read.
int CHarmonicComponentDialog::ButtonCount() const
{
    int n = 0;
    while (FindControl<wxRadioButton>(const_cast<CHarmonicComponentDialog*>(this), kHarmonicRadioFirst + n))
        ++n;
    return n;
}

void CHarmonicComponentDialog::LoadRadioGroup()
{
    const int n = ButtonCount();
    for (int i = 0; i < n; ++i) {
        if (auto* b = FindControl<wxRadioButton>(this, kHarmonicRadioFirst + i))
            b->SetValue(i == m_nComponent);
    }
}

int CHarmonicComponentDialog::SaveRadioGroup() const
{
    const int n = ButtonCount();
    for (int i = 0; i < n; ++i) {
        auto* b = FindControl<wxRadioButton>(const_cast<CHarmonicComponentDialog*>(this), kHarmonicRadioFirst + i);
        if (b && b->GetValue())
            return i;
    }
    return -1;
}

bool CHarmonicComponentDialog::OnInitDialog()
{
    LoadRadioGroup();
    CenterOnParentWindow(this);
    SetTitle(FromLatin1(m_strCaption));
    return true;
}

void CHarmonicComponentDialog::ReportRefusedPick()
{
    ShowMessageBoxIds(kRefusedPickText, 60122, this, 1);
}

void CHarmonicComponentDialog::RefreshCombo(int controlId, int purpose, int slot)
{
    if (!m_pParentWnd || !g_pInstrument)
        return;
    auto* combo = FindControl<wxControlWithItems>(m_pParentWnd, controlId);
    if (!combo)
        return;
    // Read before the refill and restored by position, not by text. SetCurSel clears the selection
    // if the refilled list is too short for it.
    const int selected = combo->GetSelection();
    CWxVariableItemList list(combo);
    int scratch = 0;
    g_pInstrument->FillVariableCombo(&list, &scratch, purpose, slot);
    list.SetCurSel(selected);
}

void CHarmonicComponentDialog::OnOK()
{
    CInstrument* p = g_pInstrument;
    m_nComponent = SaveRadioGroup();
    const int m = ComponentLimit();
    // No button set (-1) or an index above the limit falls back to the first order, which keeps c
    // inside its group's code range.
    if (m_nComponent < 0 || m_nComponent > m)
        m_nComponent = 0;
    const bool writesVariable = m_strSection.Find("Memory") < 0;

    int code = 0;
    bool hasCode = true;
    const int c = m_nComponent;
    const int k = m_nVar;
    if (p && p->IsKdx8400()) {
        code = 100 * k + 1 + c;
        hasCode = k >= 1 && k <= 6;
    } else if (p && UsesWideCode(*p)) {
        // Group 3 with index 4 gives 305, and index 49 gives 350.
        code = 100 * k + 1 + c;
        hasCode = k >= 1 && k <= 7;
    } else {
        // Group 2 with index 4 gives 101 + 32 + 4 = 137.
        code = 101 + 32 * (k - 1) + c;
        hasCode = k >= 1 && k <= 6;
    }
    // Without a full code the stored value would read as an ordinary
    // variable: refuse the pick and leave the settings as they were.
    if (writesVariable && !hasCode) {
        ReportRefusedPick();
        return;
    }

    // The user's pick is the connected instrument's value from now on.
    WriteInstrumentInt(m_strSection, "Component", m_nComponent);
    // From here the member holds the code instead of the index, so the order has to be stored
    // before this.
    m_nComponent = code;
    if (writesVariable)
        WriteInstrumentInt(m_strSection, "Variable", code);

    const bool k8400 = p && p->IsKdx8400();
    if (m_strSection.Find("Numeric_Var") >= 0) {
        for (int i = 0; i < (k8400 ? 5 : 6); ++i)
            RefreshCombo(1001 + i, VARLIST_PRINT_NUMERIC, i);
    } else if (m_strSection.Find("Graphic_Var") >= 0) {
        for (int i = 0; i < (k8400 ? 4 : 5); ++i)
            RefreshCombo(1007 + i, VARLIST_PRINT_GRAPHIC, i);
    } else if (p && UsesWideHexCode(*p) && m_strSection.Find("InOutHarm") >= 0) {
        // The output the picker was opened for, whatever its number.
        RefreshCombo(1075, VARLIST_DIGITAL_OUTPUT, m_nSlot);
    }
    EndDialog(IDOK);
}
