/*
 * Runs the instrument set-up form, whose controls are found by number and vary with the model and
 * release. Values live in the model's members, and UpdateData copies them to or from the controls
 * through one exchange list, so a handler usually reads the form, adjusts members and writes them
 * back. OnInitDialog builds the lists and enables controls step by step, then records the values
 * shown. The send buttons turn the members into queued commands and start a job with a progress
 * window. The clock fields have their own path, in which m_bClockEdited keeps incoming readings
 * from replacing what the user typed.
 */
#include "setup/ui/ProgrInstrDlg.h"

#include <cstdio>
#include <set>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "instrument/DateTimeText.h"
#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "link/LinkGlobals.h"
#include "link/net/NetConverter.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "setup/WiringLists.h"
#include "variables/ui/WxVariableItemList.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"

namespace {

const char kProgr[] = "PROGR INSTR";

// Neither accessor checks its pointer, so an instrument must be selected and the main frame must
// exist before a method that uses them runs.
CInstrument& I() { return *g_pInstrument; }
CMainFrameState& Frame() { return *GetMainFrame(); }
BOOL ReleaseAtLeast(float release) { return IsReleaseAtLeast(release, I().m_strRelease); }
BOOL ReleaseBelow(float release) { return IsReleaseBelow(release, I().m_strRelease); }
CString ReadText(const char* key, const char* def) { return ReadOwnProgrText(key, def); }
// Pads a shown text to its form; a field left empty stays empty.
void PadShown(CString& text, int width)
{
    if (!text.IsEmpty())
        PadLeftWithZeros(text, width);
}
int ReadInt(const char* key, int def) { return GetInstrumentInt(kProgr, key, def); }

BOOL IsKdx9200Fam() { return I().IsKdx9201OrKdx9200Rel500() || I().IsKdx9300(); }
BOOL IsKdx7110Fam() { return I().IsKdx7110() || I().IsKdx7300OrKdx7140S(); }
BOOL IsKdx52xFam() { return I().IsKdx520Fam() || I().IsKdx526Fam(); }
BOOL IsLetterFam()
{
    return I().IsSerialIXOrIAOrKdx472() || I().IsRzv430() || I().IsRzv6030() || I().IsKdx507() || I().IsKdx505();
}
BOOL IsSmallFam() { return I().IsKdx58X() || I().IsKdx50() || I().IsHvl500() || I().IsKdx40() || I().IsHvl400(); }

// Radio groups by their first button.
int RadioGroupSize(int firstId)
{
    // The buttons of a group have consecutive numbers, so a group is its first number and a count:
    // 12 covers 12 to 21, 41 covers 41 to 43, and 1024 covers 1024 and 1025. A button added to a
    // template needs the count changed here too.
    switch (firstId) {
    case 12:
        return 10;
    case 41:
        return 3;
    case 1024:
        return 2;
    default:
        return 1;
    }
}

// Controls shown or hidden together in step 2 of OnInitDialog. Models that step does not name keep
// the visibility their template gives them, and later steps may still show single members of the
// group.
const int kClockGroup[] = {1196, 1165, 1166, 1167, 1197, 1198, 1088, 1029, 1030,
                           1031, 1032, 1033, 1034, 1444, 1445, 1446, 1447};

// Characters that make a typed address invalid.
const char kAddressPunctuation[] = "`~!@#$%^&*()-_=+[]{}\\|;:'\",<>.?/";

// The link's converter byte comes from the settings read when the instrument
// was selected; tests put their own function in its place.
int FrameConverterSettingByte()
{
    // A missing frame or converter reads as 0, which OnCom1 and OnCom2 treat as no reason to lock
    // the port controls.
    CMainFrameState* pFrame = GetMainFrame();
    return pFrame && pFrame->m_pNetConverter ? pFrame->m_pNetConverter->GetSettingByte() : 0;
}

// Fills just the converter slot and leaves the others as constructed, so callers test a slot
// before using it. It runs during static initialisation, when no frame need exist yet; storing the
// function's address does not touch the frame.
ProgrSubDialogs MakeSubDialogs()
{
    ProgrSubDialogs dialogs;
    dialogs.converterSettingByte = FrameConverterSettingByte;
    return dialogs;
}

ProgrSubDialogs g_subDialogs = MakeSubDialogs();

} // namespace

// Hands out the one shared set by reference, so a slot replaced through it applies to every form,
// including one already open.
ProgrSubDialogs& GetProgrSubDialogs() { return g_subDialogs; }

namespace {

// Synchronisation halves and the CT ratio: checked as the focus leaves them.
constexpr int kFocusCheckedFields[] = {1505, 1506, 1449};

} // namespace

CProgrInstrDlg::CProgrInstrDlg() = default;

CProgrInstrDlg::~CProgrInstrDlg()
{
    // The fields outlive this part of the dialog: the focus leaving one as
    // it goes must not reach the handlers.
    for (int id : kFocusCheckedFields)
        if (wxWindow* w = FindWindow(id))
            w->Unbind(wxEVT_KILL_FOCUS, &CProgrInstrDlg::OnFieldFocusLost, this);
    // Runs while the object is still a CProgrInstrDlg; inside a base-class destructor a virtual
    // call would no longer reach the PostNcDestroy override below.
    RunPostNcDestroy();
}

bool CProgrInstrDlg::Create(int templateId, wxWindow* parent)
{
    return CreateFromTemplate(templateId, parent);
}

// The frame's pointer is cleared only if it still names this form, so destroying an old form does
// not make the frame forget a newer one.
void CProgrInstrDlg::PostNcDestroy()
{
    if (CMainFrameState* frame = GetMainFrame())
        if (frame->m_pProgrInstrDlg == this)
            frame->m_pProgrInstrDlg = nullptr;
}

void CProgrInstrDlg::OnCancel()
{
    // Drops the queued-job flag before the form goes, then gives back the parent that OnInitDialog
    // disabled.
    g_bQueuedJob = FALSE;
    EnableParentAndDestroy(this);
}

// ---- controls ----

bool CProgrInstrDlg::HasControl(int id) const { return FindWindow(id) != nullptr; }

void CProgrInstrDlg::EnableControl(int id, bool enable)
{
    if (wxWindow* w = FindWindow(id))
        w->Enable(enable);
}

bool CProgrInstrDlg::IsControlEnabled(int id) const
{
    wxWindow* w = FindWindow(id);
    // IsThisEnabled reports the control's own state. IsEnabled would also answer false while a
    // parent window is disabled, which says nothing about the control itself.
    return w && w->IsThisEnabled();
}

bool CProgrInstrDlg::IsControlShown(int id) const
{
    wxWindow* w = FindWindow(id);
    return w && w->IsShown();
}

// Gives null both for a missing control and for one of another kind, so one test covers both
// cases.
wxChoice* CProgrInstrDlg::Choice(int id) const { return dynamic_cast<wxChoice*>(FindWindow(id)); }

// A missing list answers -1, the same value wxWidgets gives for a list without a selection.
int CProgrInstrDlg::GetComboSelection(int controlId)
{
    wxChoice* choice = Choice(controlId);
    return choice ? choice->GetSelection() : -1;
}

// What counts as text depends on the control: the content of an edit, the selected entry of a
// choice, the label of anything else. A missing control and a choice without a selection both give
// an empty text.
CString CProgrInstrDlg::GetControlText(int controlId)
{
    wxWindow* w = FindWindow(controlId);
    if (auto* text = dynamic_cast<wxTextCtrl*>(w))
        return ToLatin1(text->GetValue());
    if (auto* choice = dynamic_cast<wxChoice*>(w))
        return ToLatin1(choice->GetStringSelection());
    return w ? ToLatin1(w->GetLabel()) : CString();
}

void CProgrInstrDlg::LimitText(int id, int length)
{
    if (auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(id)))
        text->SetMaxLength(length);
}

// Moves one value between its control and its member, towards the member when save is set. A
// missing control, or one of an unexpected kind, leaves both sides untouched, which lets one
// exchange list serve templates with different controls.
void CProgrInstrDlg::ExchangeItem(const ProgrExchangeItem& item, BOOL save)
{
    wxWindow* w = FindWindow(item.controlId);
    if (!w)
        return;
    switch (item.kind) {
    case EXCHANGE_EDIT:
        if (auto* text = dynamic_cast<wxTextCtrl*>(w)) {
            if (save)
                *item.pText = ToLatin1(text->GetValue());
            else if (ToLatin1(text->GetValue()) != *item.pText)
                text->ChangeValue(FromLatin1(*item.pText)); // no change event for an equal text
        }
        break;
    case EXCHANGE_RADIO: {
        const int count = RadioGroupSize(item.controlId);
        // Finds the offset of the pressed button within the group, or -1 for none. Numbers the
        // template has no button for are skipped.
        auto checked = [&] {
            for (int i = 0; i < count; ++i)
                if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(item.controlId + i)))
                    if (radio->GetValue())
                        return i;
            return -1;
        };
        if (save) {
            const int now = checked();
            // A value the group has no button for (six power digits) is kept
            // as read until the user picks a button.
            const auto kept = m_radioValuesWithoutButton.find(item.controlId);
            // Example: the value 5 loaded into group 41 matches none of its three buttons and is
            // noted as 5 together with the button then found pressed, say -1. A save that still
            // finds -1 gives back 5; once the user presses the second button, the save finds 1 and
            // stores that.
            if (kept != m_radioValuesWithoutButton.end() && kept->second.second == now)
                *item.pNumber = kept->second.first;
            else if (now >= 0)
                *item.pNumber = now;
        } else {
            for (int i = 0; i < count; ++i)
                if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(item.controlId + i)))
                    radio->SetValue(i == *item.pNumber);
            // The old note goes first, so a value that does fit the group leaves none behind. The
            // pressed button is read back after the loop instead of being assumed to be -1.
            m_radioValuesWithoutButton.erase(item.controlId);
            if (*item.pNumber < 0 || *item.pNumber >= count)
                m_radioValuesWithoutButton[item.controlId] = {*item.pNumber, checked()};
        }
        break;
    }
    case EXCHANGE_CHECK:
        if (auto* check = dynamic_cast<wxCheckBox*>(w)) {
            if (save)
                *item.pNumber = check->GetValue() ? 1 : 0;
            else
                check->SetValue(*item.pNumber != 0);
        }
        break;
    case EXCHANGE_COMBO_INDEX:
        if (auto* choice = dynamic_cast<wxChoice*>(w)) {
            if (save) {
                *item.pNumber = choice->GetSelection();
            } else {
                // A number outside the list clears the selection, and the next save then stores
                // -1. Lists must therefore be filled before their value is shown: number 2 written
                // to an empty list would come back as -1.
                const int n = *item.pNumber;
                choice->SetSelection(n >= 0 && n < static_cast<int>(choice->GetCount()) ? n : wxNOT_FOUND);
            }
        }
        break;
    case EXCHANGE_COMBO_TEXT:
        if (auto* choice = dynamic_cast<wxChoice*>(w)) {
            if (save) {
                *item.pText = ToLatin1(choice->GetStringSelection());
            } else if (!item.pText->IsEmpty()) {
                // The first entry that begins with the text; none leaves the selection.
                const wxString wanted = FromLatin1(*item.pText).Lower();
                // The comparison ignores case and accepts a beginning, so the text "0" picks "01"
                // from a list of "01" and "05". When nothing matches, the previous selection
                // stays, and that is what a later save reads.
                for (unsigned i = 0; i < choice->GetCount(); ++i)
                    if (choice->GetString(i).Lower().StartsWith(wanted)) {
                        choice->SetSelection(static_cast<int>(i));
                        break;
                    }
            }
        }
        break;
    }
}

// TRUE reads the controls into the members and FALSE writes the members to the controls. Both
// touch every item of the list, so a member changed in code must be written out before the next
// read, or the control's old value replaces it.
void CProgrInstrDlg::UpdateData(BOOL saveAndValidate)
{
    // Before the window exists there are no controls to exchange with, and the members stay as
    // they are.
    if (!IsCreated())
        return;
    for (const ProgrExchangeItem& item : ProgrExchangeItems(*this))
        ExchangeItem(item, saveAndValidate);
}

// Covers the two whole radio groups that start at 12 and 41. Steps that run later in OnInitDialog
// disable single buttons of them again.
void CProgrInstrDlg::SetPortControlsEnabled(bool enable)
{
    for (int id = 12; id <= 21; ++id)
        EnableControl(id, enable);
    for (int id = 41; id <= 43; ++id)
        EnableControl(id, enable);
}

// ---- set-up ----

void CProgrInstrDlg::FillWeekDays()
{
    wxChoice* list = Choice(1088);
    if (!list)
        return;
    // The seven names have consecutive string numbers, 61374 to 61380. Insert puts them at
    // positions 0 to 6 and pushes entries already present behind them.
    for (int i = 0; i < 7; ++i)
        list->Insert(FromLatin1(LoadLangString(61374 + i)), static_cast<unsigned>(i));
    const int count = static_cast<int>(list->GetCount());
    wxString prefix;
    int start = 0;
    if (m_nWeekDay >= 0) {
        if (m_nWeekDay < count)
            prefix = list->GetString(static_cast<unsigned>(m_nWeekDay));
        // The search starts just after the wanted day and comes to it last. For day 2 of seven the
        // order is 3, 4, 5, 6, 0, 1, 2, so an earlier entry beginning with the same text would
        // win.
        start = m_nWeekDay + 1;
    } else {
        // Without a stored day the seventh name is looked up, starting from the top of the list.
        prefix = FromLatin1(LoadLangString(61380));
    }
    // The first entry after the start (wrapping round) that begins with the text.
    for (int k = 0; k < count; ++k) {
        int i = (start + k) % count;
        if (!prefix.empty() && list->GetString(static_cast<unsigned>(i)).StartsWith(prefix)) {
            list->SetSelection(i);
            return;
        }
    }
    list->SetSelection(wxNOT_FOUND);
}

void CProgrInstrDlg::FillSyncSourceList()
{
    if (wxChoice* list = Choice(1206)) {
        // The entries are appended in the order of the option numbers: 2 first, then 3, 4 and so
        // on, one for each module counted. With two modules that adds options 2, 3 and 4. Nothing
        // is cleared here, so entries already in the list keep the first positions.
        list->Append(FromLatin1(GetPortOptionText(2)));
        const int modules = I().CountIoModulesOfType1();
        for (int i = 0; i < modules; ++i)
            list->Append(FromLatin1(GetPortOptionText(3 + i)));
        const int sel = I().m_nSetupRegD7;
        list->SetSelection(sel >= 0 && sel < static_cast<int>(list->GetCount()) ? sel : wxNOT_FOUND);
        // Selecting an entry in code raises no choice event, so the handler is called directly to
        // bring the integration-time list into line with the source.
        OnSelChangeSyncSource();
    }
    if (wxChoice* order = Choice(1089)) {
        const int sel = I().m_nDateFormat;
        order->SetSelection(sel >= 0 && sel < static_cast<int>(order->GetCount()) ? sel : wxNOT_FOUND);
    }
    if (wxChoice* format = Choice(1090)) {
        const int sel = I().m_nTimeFormat;
        format->SetSelection(sel >= 0 && sel < static_cast<int>(format->GetCount()) ? sel : wxNOT_FOUND);
    }
}

// Clearing the list also loses its selection. The callers follow with UpdateData(FALSE), which
// selects the entry matching the member again.
void CProgrInstrDlg::SetIntegrationList(std::initializer_list<const char*> entries)
{
    if (wxChoice* list = Choice(1200)) {
        list->Clear();
        for (const char* entry : entries)
            list->Append(entry);
    }
}

void CProgrInstrDlg::ReadPrimaryValues()
{
    m_strPrimaryInt = ReadText("Primary Int", "001");
    m_strPrimaryFrac = ReadText("Primary Frac", "00");
    m_strSecondary = ReadText("Secondary", "001");
    m_nMultPrim = ReadInt("MultPrim", 0);
    if (m_nMultPrim < 0)
        m_nMultPrim = 0;
}

void CProgrInstrDlg::ReadCalibrationValues()
{
    // Parts of the wiring register that only the calibrated wiring carries:
    // an instrument on another wiring reports none, so they start from the
    // form's values.
    m_strVl1RmsInt = GetInstrumentString(kProgr, "VL1_Rms Int", "001");
    m_strVl1RmsFrac = GetInstrumentString(kProgr, "VL1_Rms Frac", "00");
    m_strPf1Int = GetInstrumentString(kProgr, "PF1 Int", "1");
    m_strPf1Frac = GetInstrumentString(kProgr, "PF1 Frac", "000");
    // Brings the parts to the widths of their fields, so an integer part stored as "5" is held as
    // "005".
    PadLeftWithZeros(m_strVl1RmsInt, 3);
    PadLeftWithZeros(m_strVl1RmsFrac, 2);
    PadLeftWithZeros(m_strPf1Int, 1);
    PadLeftWithZeros(m_strPf1Frac, 3);
    m_nMultiplicVl1 = ReadInt("MultiplicVL1", 0);
    m_nMultiplicPf1 = ReadInt("MultiplicPF1", 0);
    if (m_nMultiplicVl1 < 0)
        m_nMultiplicVl1 = 0;
    if (m_nMultiplicPf1 < 0)
        m_nMultiplicPf1 = 0;
}

// Picks the profile keys by m_nCurrInMode, which must be up to date before the call. Modes 1 and 2
// read a range and an output, mode 3 reads the output alone and keeps the range, and other modes
// keep both. A negative output becomes 0 in every case.
void CProgrInstrDlg::ReadInputModes()
{
    if (m_nCurrInMode == 1) {
        m_strRange = ReadText("Range_Volt", "0001");
        m_nOutput = ReadInt("OutputV", 0);
    } else if (m_nCurrInMode == 2) {
        m_strRange = ReadText("Range_Amp", "0001");
        m_nOutput = ReadInt("OutputA", 0);
    } else if (m_nCurrInMode == 3) {
        m_nOutput = ReadInt("RangeA_Flex", 0);
    }
    if (m_nOutput < 0)
        m_nOutput = 0;
    PadShown(m_strRange, 4);
}

namespace {

// Which typed characters a numeric field of the setup takes.
void FilterNumericEdit(wxWindow* window, bool point)
{
    auto* text = dynamic_cast<wxTextCtrl*>(window);
    if (!text)
        return;
    // A character is swallowed by not skipping its event. Control characters such as backspace and
    // the key codes above WXK_START, which include the arrows, pass through so that editing still
    // works; of the printable ones only digits pass, and the point where allowed. The flag is
    // captured by value because the handler outlives this call.
    text->Bind(wxEVT_CHAR, [point](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (key < WXK_SPACE || key == WXK_DELETE || key > WXK_START || (key >= '0' && key <= '9') ||
            (point && key == '.'))
            event.Skip();
    });
}

// The date and time fields are read straight from their edits.
bool IsClockEdit(int id) { return (id >= 1029 && id <= 1034) || id == 1478; }

// Goes down through the child windows, so edits inside panels and boxes are found too. Clock edits
// are spared because they are filled and read outside the exchange list.
void DisableUnboundEdits(wxWindow* parent, const std::set<int>& bound)
{
    for (wxWindow* w : parent->GetChildren()) {
        if (auto* text = dynamic_cast<wxTextCtrl*>(w)) {
            if (!bound.count(text->GetId()) && !IsClockEdit(text->GetId()))
                text->Enable(false);
        } else {
            DisableUnboundEdits(w, bound);
        }
    }
}

} // namespace

// The steps work on the same controls one after another and the last one to touch a control
// decides. Control 1237, for instance, is set in step 23 and may be disabled again in step 24, so
// moving a step can change what ends up enabled. After a list is filled, UpdateData(FALSE) runs
// again because a selection can be made only once the entries exist.
bool CProgrInstrDlg::OnInitDialog()
{
    SetAffirmativeId(IDOK);
    SetEscapeId(IDCANCEL);
    BindHandlers();
    CInstrument& inst = I();
    CMainFrameState& frame = Frame();
    const BOOL inputMode = IsInputModeModel();

    // 1.
    UpdateData(FALSE);
    CenterOnParentWindow(this);
    // FillWeekDays inserts without clearing, so entries already in the list are removed here
    // first.
    if (wxChoice* week = Choice(1088))
        week->Clear();
    // 2. Clock group.
    if (inst.IsRzv6030() || inst.IsRzv430()) {
        for (int id : kClockGroup)
            ShowControl(id, false);
    } else if (inst.IsSerialIXOrIAOrKdx472() || inst.IsKdx507() || inst.IsKdx505() || inst.IsSerialIZ()) {
        for (int id : kClockGroup)
            ShowControl(id, true);
    }
    // 3.
    FillWeekDays();
    // 4.
    if (!inst.HasMemory())
        for (int id : {1029, 1030, 1031, 1032, 1033, 1034, 1088, 1197, 1198})
            EnableControl(id, false);
    // 5.
    if (frame.m_bSerialLink)
        EnableControl(1277, false);
    // 6.
    if (frame.m_bModbus) {
        // No click has happened yet, so the handler is called once to bring the button 41 into
        // line with the stored check. It returns at once on models it does not concern.
        OnAsciiModbus();
        if (IsLetterFam() || inst.IsSerialIZ())
            EnableControl(43, false);
    }
    // 7.
    if (inst.m_strModel == "KDX 472" || (inst.IsSerialIXOrIAOrKdx472() && ReleaseBelow(2.00f)) ||
        (inst.IsRzv430() && inst.m_strRelease.GetAt(4) == 'N')) {
        EnableControl(1180, false);
        EnableControl(1056, false);
    }
    // 8.
    if (inst.IsKdx526Fam()) {
        if (inst.m_strModel != "RZV 6040")
            for (int id : {1169, 1038, 1382, 1383})
                ShowControl(id, true);
        ShowControl(1167, true);
        ShowControl(1088, true);
    }
    // 9. Display language.
    if (inputMode || inst.IsKdx8400() || inst.IsKdx526Fam() || inst.IsKdx507()) {
        if (wxChoice* list = Choice(1383)) {
            list->Clear();
            const BOOL kdx507 = inst.IsKdx507();
            const CString names = LoadLangString(kdx507 ? 410 : 60131);
            // The number of names depends on the model, and an empty name ends the list early. The
            // stored language is a position in this list, so the order of the names must not
            // change.
            const int count = kdx507 ? 3 : (inst.IsKdx8400() ? 6 : 5);
            for (int i = 0; i < count; ++i) {
                CString name = ExtractListItem(names, i, ',');
                if (name.IsEmpty())
                    break;
                list->Append(FromLatin1(name));
            }
        }
        m_nLanguage = ReadInt("Language", 0);
        UpdateData(FALSE);
    }
    // 10. Inputs.
    if (inputMode) {
        // Runs before the two modes are read from the profile: it reads the form back into the
        // members and would overwrite values not yet shown.
        OnSelChangeClampsMode();
        m_nCurrInMode = ReadInt("CurrInMode", 0);
        m_nVoltInMode = ReadInt("VoltInMode", 0);
        if (m_nCurrInMode == 0)
            EnableControl(1236, false);
        if (m_nVoltInMode == 0)
            EnableControl(1237, false);
        ReadInputModes();
        if (m_nVoltInMode != 0)
            ReadPrimaryValues();
    }
    // 11.
    if (inst.IsKdx9200FamWithV()) {
        m_nCurrInMode = 1;
        EnableControl(1293, false);
    }
    // 12. Wiring mode.
    if (inst.IsKdx9200Rel301SmallKdx8400Kdx7110Kdx9200Kdx52xOrLetterFam()) {
        // The code is translated to a position through the filled list, so a list is needed even
        // when the template has no control 1203. The spare one then stands in for the control.
        CVariableItemList spare;
        wxChoice* wiring = Choice(1203);
        CWxVariableItemList choiceList(wiring);
        IVariableItemList& list = wiring ? static_cast<IVariableItemList&>(choiceList) : spare;
        FillWiringList(list);
        if (inst.IsRzv430())
            for (int id : {12, 13, 14})
                EnableControl(id, false);
        const int stored = ReadInt("WiringMode", 0);
        if ((IsKdx9200Fam() || inst.IsKdx7110()) && stored == 5)
            ReadCalibrationValues();
        BOOL disable = FALSE;
        // From here on the wiring is held as a position in the list, not as the stored code; the
        // handlers compare m_nWiringModeIndex with positions.
        m_nWiringModeIndex = WiringCodeToPosition(stored, &list, &disable);
        if (disable) {
            ShowControl(1203, true);
            EnableControl(1203, false);
        }
        UpdateData(FALSE);
    }
    // 13.
    if (inst.IsHvl7100()) {
        if (wxChoice* list = Choice(1392)) {
            list->Clear();
            for (const char* entry : {"02", "06", "08"})
                list->Append(entry);
        }
        m_nCounters = ReadInt("Nr. counters", 0);
        UpdateData(FALSE);
    }
    // 14.
    if (inst.IsHvl2400()) {
        ShowControl(1437, true);
        EnableModeControls(false);
    }
    // 15.
    DisableParentWindow(this);
    frame.m_pProgrInstrDlg = this;
    if (inst.HasMemory())
        frame.m_nCurrentOperation = 0;
    // 16.
    if (!inst.IsKdx8400() && !inst.IsNotSmallKdx8400Kdx52xOrLetterFam())
        if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(1024)))
            radio->SetValue(true);
    // 17. Port parameters.
    if (!inst.IsNotSerialGY()) {
        SetPortControlsEnabled(false);
    } else if (!frame.m_bSerialLink) {
        const int byte = g_subDialogs.converterSettingByte ? g_subDialogs.converterSettingByte() : 0;
        const BOOL twoPort = IsTwoPortModel();
        // With a non-zero converter byte the port controls stay open only on a two-port model
        // whose m_bHasCom2 is 1. With a byte of 0 they stay open only on a two-port model where
        // m_bCom2Selected and m_bHasCom2 differ: COM1 selected with m_bHasCom2 at 1 leaves them
        // open, with m_bHasCom2 at 0 locks them. Over a serial link this step locks nothing.
        if (byte != 0) {
            if (!(twoPort && inst.m_bHasCom2 == 1))
                SetPortControlsEnabled(false);
        } else if (!(twoPort && m_bCom2Selected != inst.m_bHasCom2)) {
            SetPortControlsEnabled(false);
        }
    }
    // 18.
    if (inst.IsKdx9200Rel301())
        UpdateClampControls();
    // 19. Current full scale.
    if (inst.HasNewCurrentFullScale()) {
        if ((inst.IsSerialIXOrIAOrKdx472() && ReleaseAtLeast(2.00f) && inst.m_strModel != "KDX 472") ||
            inst.IsRzv430() || inst.IsRzv6030() || inst.IsKdx507() || inst.IsKdx505()) {
            ShowControl(1390, true);
            ShowControl(1109, true);
        }
        if (wxChoice* list = Choice(1109)) {
            list->Clear();
            list->Append("01");
            list->Append("05");
            if (inst.IsKdx9200())
                list->Append("10");
            m_strCurrentFullScale = ReadText("KDX500New_CurrFS", "01");
            if (m_strCurrentFullScale.IsEmpty() && !IsInstrumentTracking())
                m_strCurrentFullScale = "01";
            UpdateData(FALSE);
            // A stored value that is not among the entries selects nothing. The first entry and
            // the member are then set together, so that the form and the value to be sent agree.
            if (list->GetSelection() == wxNOT_FOUND) {
                list->SetSelection(0);
                m_strCurrentFullScale = "01";
                UpdateData(FALSE);
            }
        }
    }
    // 20. Synchronisation.
    if (inst.HasSyncMode()) {
        if (wxChoice* list = Choice(1507)) {
            list->Clear();
            list->Append(FromLatin1(LoadLangString(61531)));
            list->Append(FromLatin1(LoadLangString(61530)));
        }
        m_nSyncMode = ReadInt("SyncMode", 0);
        // The lengths fix how the two halves are read as one number. Three digits and one hold a
        // frequency in tenths, such as 050 and 0; the other two forms have two decimals.
        // OnKillFocusSync uses the same model and release test for tenths, so both must change
        // together.
        if (inst.IsKdx526Fam() && ReleaseAtLeast(2.00f)) {
            LimitText(1505, 3);
            LimitText(1506, 1);
        } else if (inst.HasReleaseSuffixMFWH()) {
            LimitText(1505, 3);
            LimitText(1506, 2);
        } else {
            LimitText(1505, 2);
            LimitText(1506, 2);
        }
        UpdateData(FALSE);
    }
    // 21.
    if (!inst.HasRamOptionMemoryOnly() && HasControl(1039)) {
        ShowControl(1039, false);
        ShowControl(1168, false);
    }
    // 22. Integration time as a list.
    if (inst.IsSmallOrLetterFamOrKdx52xNotVariantS() && HasControl(1200)) {
        Choice(1200)->Clear();
        if (IsSmallFam()) {
            if (ReleaseAtLeast(1.00f))
                SetIntegrationList({"01", "02", "05", "10", "15", "30", "60"});
            else
                SetIntegrationList({"01", "02", "05", "10", "15"});
            UpdateData(FALSE);
        }
        if (IsKdx52xFam()) {
            SetIntegrationList({"01", "05", "10", "15", "30", "60"});
            UpdateData(FALSE);
        }
        if (IsLetterFam()) {
            SetIntegrationList({"01", "03", "05", "10", "15", "30", "60"});
            UpdateData(FALSE);
        }
    }
    // 23.
    if (inputMode) {
        if (m_nCurrInMode == 0 || m_nCurrInMode == 3)
            EnableControl(1204, false);
        const bool calibrated = m_nWiringModeIndex == 5 && !inst.IsKdx7300OrKdx7140S();
        EnableControl(1237, !calibrated);
        EnableControl(1294, !calibrated);
        EnableControl(1237, m_nVoltInMode != 0);
    }
    // 24.
    if (IsKdx9200Fam() && inst.m_nWiringMode == 9) {
        EnableControl(1293, false);
        EnableControl(1294, false);
        // The value button is usable from release 6.05 on, or from 5.63 when the instrument has
        // neither of the two options. Release 5.80 with the Vdrop option therefore keeps it
        // disabled. OnSelChangeWiringMode repeats this condition for position 9.
        EnableControl(1236, (ReleaseAtLeast(5.63f) && !inst.HasVdropOption() && !inst.HasMmavgOption()) ||
                                ReleaseAtLeast(6.05f));
        for (int id : {1237, 1044, 1024, 1025, 1202, 1200})
            EnableControl(id, false);
    }
    // 25. Window option.
    if (inst.HasWinOption()) {
        ShowControl(1444, true);
        ShowControl(1205, true);
        if (wxChoice* list = Choice(1205)) {
            list->Clear();
            const CString names = LoadLangString(60634);
            // Names are taken from index 1 on, so name 1 lands at list position 0. The loop has no
            // fixed count and relies on an empty name to end it.
            for (int field = 1;; ++field) {
                CString name = ExtractListItem(names, field, ',');
                if (name.IsEmpty())
                    break;
                list->Append(FromLatin1(name));
            }
            m_nWindow = ReadInt("Window", 0);
            // Only 0 to 3 are accepted; anything else, including a negative number, becomes 0.
            if (m_nWindow < 0 || m_nWindow > 3)
                m_nWindow = 0;
            list->SetSelection(m_nWindow < static_cast<int>(list->GetCount()) ? m_nWindow : wxNOT_FOUND);
            UpdateData(FALSE);
        }
    }
    // 26.
    if (IsKdx7110Fam())
        EnableControl(1293, false);
    // 27. Integration time of the memory models.
    if (inst.m_bHasMemoField && inst.HasMemoryLetterFOrRD()) {
        ShowControl(1200, true);
        ShowControl(1388, true);
        ShowControl(1389, true);
        if (inst.IsKdx9300() || inst.IsKdx7300OrKdx7140S())
            SetControlText(1389, "Demand");
        // A register value above 1 stands for a source that needs the "EXT" entry, the same limit
        // OnSelChangeSyncSource applies to the selected source.
        if (inst.m_nSetupRegD7 > 1)
            SetIntegrationList({"01", "05", "10", "15", "30", "60", "EXT"});
        else
            SetIntegrationList({"01", "05", "10", "15", "30", "60"});
        m_strIntegrationTimeAlt = GetInstrumentString("RAM SETUP", "IntegrationTime", "15");
        // The profile keeps the external setting as the number 61, while the list names it "EXT".
        // Without this change the text would match no entry and fall back to "15" below.
        if (m_strIntegrationTimeAlt == "61")
            m_strIntegrationTimeAlt = "EXT";
        UpdateData(FALSE);
        // Nothing selected means the stored time is not offered, as "07" would be, or that "EXT"
        // is missing from the list. The member is reset with the control so that both show 15
        // minutes' entry "15".
        if (GetComboSelection(1200) < 0) {
            m_strIntegrationTimeAlt = "15";
            UpdateData(FALSE);
        }
    }
    // 28.
    if (inst.IsKdx8400()) {
        if (inst.m_nSetupRegD7 > 1)
            SetIntegrationList({"01", "05", "10", "15", "30", "EXT"});
        else
            SetIntegrationList({"01", "05", "10", "15", "30"});
        m_strIntegrationTime = ReadText("Integration Time", "15");
        UpdateData(FALSE);
        if (GetComboSelection(1200) < 0) {
            m_strIntegrationTime = "15";
            UpdateData(FALSE);
        }
    }
    // 29.
    if (inputMode && (inst.m_nWiringMode == 8 || inst.m_nWiringMode == 9))
        OnSelChangeWiringMode();
    // 30.
    if (inst.IsKdx52xFamVariantS())
        EnableControl(1200, false);
    // 31.
    if (IsTwoPortModel()) {
        if (frame.m_bModbus) {
            ShowControl(1401, false);
            ShowControl(1402, false);
        } else {
            EnableControl(1401, true);
            EnableControl(1402, true);
        }
    }
    // 32.
    if (frame.m_bModbus && (inst.IsKdx520Fam() || inst.IsKdx526Fam() || inst.IsKdx7300OrKdx7140S())) {
        ShowControl(1403, true);
        if (inst.IsKdx7300OrKdx7140S()) {
            EnableControl(1024, false);
            EnableControl(1025, false);
        }
    }
    // 33.
    if (inst.IsSerialIZ()) {
        ShowControl(1037, false);
        ShowControl(1450, false);
        ShowControl(1203, true);
        ShowControl(1502, true);
        LimitText(1449, 4);
        LimitText(1056, 4);
    }
    // 34.
    if (IsLetterFam()) {
        ShowControl(1037, false);
        ShowControl(1200, true);
        ShowControl(1203, true);
        if (inst.IsKdx507()) {
            for (int id : {1443, 1382, 1383, 1169, 1038})
                ShowControl(id, true);
        } else {
            ShowControl(1502, true);
        }
        LimitText(1449, 4);
        LimitText(1056, 4);
    }
    // 35.
    if (inst.IsKdx526Fam())
        ShowControl(1443, true);
    // 36. Leakage full scale.
    if (inst.IsKdx9300() && ReleaseAtLeast(2.00f)) {
        ShowControl(1182, true);
        ShowControl(1295, true);
        // The value is stored as hexadecimal text, so "A" means position 10. Unreadable text gives
        // 0, and a position beyond the list shows no selection.
        unsigned leakage = 0;
        if (std::sscanf(GetInstrumentString("VELMORO", "FS_Leackage", "0"), "%x", &leakage) != 1)
            leakage = 0;
        if (wxChoice* list = Choice(1295))
            list->SetSelection(leakage < list->GetCount() ? static_cast<int>(leakage) : wxNOT_FOUND);
    }
    // 37, 38. Date order, time format and sources of the newer releases.
    auto showAmPm = [&] {
        // Time format 1 is the one with AM and PM, so the field 1478 that holds them and its spin
        // button appear only then. SendClock applies the same rule when the user changes the
        // format.
        if (inst.m_nTimeFormat == 1) {
            ShowControl(1481, true);
            ShowControl(1478, true);
        }
        if (auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(1481)))
            spin->SetRange(0, 2);
    };
    if (inst.IsKdx526Fam() && ReleaseAtLeast(2.00f)) {
        for (int id : {1508, 1505, 1509, 1506, 1507, 1206, 1445, 1089, 1168, 1090})
            ShowControl(id, true);
        showAmPm();
        FillSyncSourceList();
    }
    if ((inst.IsKdx9300() || inst.IsKdx7300OrKdx7140S()) && ReleaseAtLeast(2.00f)) {
        for (int id : {1207, 1446, 1206, 1445, 1089, 1168, 1090})
            ShowControl(id, true);
        showAmPm();
        if (wxChoice* list = Choice(1207)) {
            const int sel = inst.m_nSetupRegD6;
            list->SetSelection(sel >= 0 && sel < static_cast<int>(list->GetCount()) ? sel : wxNOT_FOUND);
        }
        FillSyncSourceList();
    }
    // 39.
    if (inst.IsKdx9201OrKdx9200Rel500() || (inst.IsKdx9300() && ReleaseBelow(1.13f)) || inst.IsKdx7110() ||
        (inst.IsKdx7300OrKdx7140S() && ReleaseBelow(1.13f)) || inst.m_strModel == "KDX 481")
        EnableControl(20, false);
    if (inst.m_strModel == "KDX 481")
        EnableControl(1402, false);
    // 40.
    if (inst.IsRzv430()) {
        if (!frame.m_bModbus)
            EnableControl(42, false);
        EnableControl(43, false);
        const CString& release = inst.m_strRelease;
        // The letter is the sixth character of the release, so the length is tested before it is
        // read.
        if (release.GetLength() >= 6 && (release[5] == 'N' || release[5] == 'P')) {
            ShowControl(1450, false);
            ShowControl(1200, false);
            ShowControl(1037, false);
        }
    }
    // 41.
    if (inst.IsKdx9300())
        EnableControl(1277, false);

    // Numeric fields take digits (and a point where the field has one).
    for (int id : {1035, 1036, 1444, 1445, 1443, 1447, 1038, 1039, 1037, 1505, 1506, 1501})
        FilterNumericEdit(FindWindow(id), false);
    for (int id : {1449, 1056})
        FilterNumericEdit(FindWindow(id), true);
    // A field of the template that this model neither reads nor sends
    // would take typing that goes nowhere.
    std::set<int> bound;
    for (const ProgrExchangeItem& item : ProgrExchangeItems(*this))
        bound.insert(item.controlId);
    // Runs after the steps above, which may enable or show edits; run earlier, it could have its
    // work undone by them.
    DisableUnboundEdits(this, bound);
    // The size is fitted once the steps have settled which controls are shown, since hidden ones
    // take no room in a sizer.
    if (GetSizer())
        GetSizer()->Fit(this);
    // What the form shows now, as a send will read it back.
    UpdateData(TRUE);
    NoteShownValues();
    return true;
}

// ---- handlers ----

void CProgrInstrDlg::BindHandlers()
{
    // Binds both event kinds because the numbers passed here belong to push buttons as well as
    // check boxes, and a control sends only its own kind. The binding sits on the dialog, which
    // command events of its children reach by propagation, so a number absent from the template
    // does no harm.
    auto click = [this](int id, void (CProgrInstrDlg::*handler)()) {
        Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); }, id);
        Bind(wxEVT_CHECKBOX, [this, handler](wxCommandEvent&) { (this->*handler)(); }, id);
    };
    auto select = [this](int id, void (CProgrInstrDlg::*handler)()) {
        Bind(wxEVT_CHOICE, [this, handler](wxCommandEvent&) { (this->*handler)(); }, id);
    };
    // These handlers run on each change of the text, but UpdateData writes edits with ChangeValue,
    // which raises no text event. A handler can therefore correct its own field without calling
    // itself again.
    auto changed = [this](int id, void (CProgrInstrDlg::*handler)()) {
        Bind(wxEVT_TEXT, [this, handler](wxCommandEvent&) { (this->*handler)(); }, id);
    };
    click(1042, &CProgrInstrDlg::OnSendAll);
    click(1043, &CProgrInstrDlg::OnSendChanges);
    click(1044, &CProgrInstrDlg::OnReset);
    click(1437, &CProgrInstrDlg::OnPhaseAssign);
    click(1401, &CProgrInstrDlg::OnCom1);
    click(1402, &CProgrInstrDlg::OnCom2);
    click(1503, &CProgrInstrDlg::OnClampsCheck);
    click(1443, &CProgrInstrDlg::OnShowWiringPicture);
    click(1236, &CProgrInstrDlg::OnCurrentInputValue);
    click(1237, &CProgrInstrDlg::OnVoltageInputValue);
    click(1403, &CProgrInstrDlg::OnAsciiModbus);
    click(1277, &CProgrInstrDlg::OnCommSettings);
    select(1204, &CProgrInstrDlg::OnSelChangeClampsMode);
    select(1293, &CProgrInstrDlg::OnSelChangeCurrInMode);
    select(1294, &CProgrInstrDlg::OnSelChangeVoltInMode);
    select(1203, &CProgrInstrDlg::OnSelChangeWiringMode);
    select(1088, &CProgrInstrDlg::OnSelChangeWeekDay);
    select(1206, &CProgrInstrDlg::OnSelChangeSyncSource);
    changed(1038, &CProgrInstrDlg::OnChangeLightOnTime);
    changed(1029, &CProgrInstrDlg::OnChangeDay);
    changed(1030, &CProgrInstrDlg::OnChangeMonth);
    changed(1031, &CProgrInstrDlg::OnChangeYear);
    changed(1032, &CProgrInstrDlg::OnChangeHour);
    changed(1033, &CProgrInstrDlg::OnChangeMinutes);
    changed(1034, &CProgrInstrDlg::OnChangeSeconds);
    click(1197, &CProgrInstrDlg::OnSendClock);
    click(1198, &CProgrInstrDlg::OnSendPcClock);
    if (wxWindow* spin = FindWindow(1481))
        spin->Bind(wxEVT_SPIN, [this](wxSpinEvent&) { OnDeltaPosAmPm(); });
    changed(1028, &CProgrInstrDlg::OnChangeLogic);
    // Focus events do not travel up to the dialog, so each field is bound itself. That is also why
    // the destructor has to unbind them one by one.
    for (int id : kFocusCheckedFields)
        if (wxWindow* w = FindWindow(id))
            w->Bind(wxEVT_KILL_FOCUS, &CProgrInstrDlg::OnFieldFocusLost, this);
}

void CProgrInstrDlg::OnFieldFocusLost(wxFocusEvent& event)
{
    // The control must still see the event: wxWidgets requires focus events to be skipped for its
    // own focus handling to work.
    event.Skip();
    if (event.GetId() == 1449)
        OnKillFocusCtRatio();
    else
        OnKillFocusSync();
}

void CProgrInstrDlg::OnKillFocusCtRatio()
{
    if (!I().IsRzv430())
        return;
    // On this model a ratio that reads as zero is replaced by "0001". Only the control is changed
    // here; the member follows at the next UpdateData(TRUE).
    if (auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(1449)))
        if (TextToInt(ToLatin1(text->GetValue())) == 0)
            text->ChangeValue("0001");
}

void CProgrInstrDlg::OnSelChangeWeekDay() { UpdateData(TRUE); }

void CProgrInstrDlg::OnAsciiModbus()
{
    if (!I().IsKdx7300OrKdx7140S() || !Frame().m_bModbus)
        return;
    UpdateData(TRUE);
    // While ASCII is chosen, the first button of the group at 41 is not available. If it was the
    // selected one, the selection moves to the second, so a disabled button never stays chosen.
    // Switching back enables the button but does not restore the earlier choice.
    if (m_bUseAsciiModbus == 1) {
        EnableControl(41, false);
        if (m_nParitySel == 0) {
            m_nParitySel = 1;
            UpdateData(FALSE);
        }
    } else {
        EnableControl(41, true);
    }
}

void CProgrInstrDlg::OnChangeLightOnTime()
{
    UpdateData(TRUE);
    // This model accepts no time below 1. The test runs at each change, so the field is corrected
    // while the user is still typing.
    if (I().m_strModel == "KDX 481" && TextToInt(m_strLightOnTime) < 1) {
        m_strLightOnTime = "001";
        UpdateData(FALSE);
    }
}

// Loads the stored parameters of the first port into the same two radio groups that OnCom2 uses
// for the second, so what was picked for the other port is replaced. Missing entries give 5 and 0.
void CProgrInstrDlg::OnCom1()
{
    m_nBaudSel = ReadInt("Baud", 5);
    m_nParitySel = ReadInt("Parity", 0);
    m_bCom1Selected = 1;
    m_bCom2Selected = 0;
    UpdateData(FALSE);
    // Behind a converter one of the two ports is locked: this one when m_bHasCom2 is 0, the other
    // when it is not. With a non-zero byte and m_bHasCom2 at 1, COM1 can be changed and COM2
    // cannot. A serial link or a byte of 0 locks neither.
    bool locked = false;
    if (!Frame().m_bSerialLink && g_subDialogs.converterSettingByte && g_subDialogs.converterSettingByte() != 0)
        locked = I().m_bHasCom2 == 0;
    SetPortControlsEnabled(!locked);
}

void CProgrInstrDlg::OnCom2()
{
    m_nBaudSel = ReadInt("Baud_COM2", 5);
    m_nParitySel = ReadInt("Parity_COM2", 0);
    m_bCom1Selected = 0;
    m_bCom2Selected = 1;
    UpdateData(FALSE);
    bool locked = false;
    if (!Frame().m_bSerialLink && g_subDialogs.converterSettingByte && g_subDialogs.converterSettingByte() != 0)
        locked = I().m_bHasCom2 != 0;
    SetPortControlsEnabled(!locked);
}

void CProgrInstrDlg::OnSelChangeSyncSource()
{
    wxChoice* source = Choice(1206);
    wxChoice* list = Choice(1200);
    if (!source || !list)
        return;
    const int ext = list->FindString("EXT");
    // Sources at positions 0 and 1 leave the integration time to the user, so "EXT" is removed
    // and, if it was there, the first time is selected. From position 2 on the time comes from
    // outside: "EXT" is added if missing, selected, and the list locked. Repeated calls do not add
    // a second "EXT".
    if (source->GetSelection() < 2) {
        if (ext != wxNOT_FOUND) {
            list->Delete(static_cast<unsigned>(ext));
            list->SetSelection(0);
        }
        list->Enable(true);
    } else {
        if (ext == wxNOT_FOUND)
            list->Append("EXT");
        list->SetStringSelection("EXT");
        list->Enable(false);
    }
}

void CProgrInstrDlg::OnSelChangeClampsMode()
{
    UpdateData(TRUE);
    UpdateData(FALSE);
}

// Exactly one side is left usable: 1501 when the clamps check is set, 1109 and 1035 when it is
// not. All three are disabled first so that no earlier state survives.
void CProgrInstrDlg::UpdateClampControls()
{
    if (!I().IsKdx9200Rel301())
        return;
    for (int id : {1501, 1109, 1035})
        EnableControl(id, false);
    if (m_bClampsCheck == 0) {
        EnableControl(1109, true);
        EnableControl(1035, true);
    } else {
        EnableControl(1501, true);
    }
}

void CProgrInstrDlg::OnClampsCheck()
{
    // The check box has to be read first, because UpdateClampControls decides from the member and
    // not from the control.
    UpdateData(TRUE);
    UpdateClampControls();
    UpdateData(FALSE);
}

void CProgrInstrDlg::OnSelChangeCurrInMode()
{
    UpdateData(TRUE);
    EnableControl(1236, m_nCurrInMode != 0);
    // Follows the read of the new mode, which decides the profile keys. The range and output are
    // those stored for that mode, so values entered for the previous mode are replaced. List 1204
    // stays disabled for modes 0 and 3.
    ReadInputModes();
    EnableControl(1204, m_nCurrInMode != 0 && m_nCurrInMode != 3);
    UpdateData(FALSE);
}

void CProgrInstrDlg::OnSelChangeVoltInMode()
{
    UpdateData(TRUE);
    // Mode 0 has no value to enter, so the button is disabled and the primary and secondary
    // members are left alone. Any other mode loads the stored ones again.
    EnableControl(1237, m_nVoltInMode != 0);
    if (m_nVoltInMode != 0)
        ReadPrimaryValues();
    UpdateData(FALSE);
}

// Applies what a wiring position dictates to the input modes and their controls. The form is read
// first, members and controls are then adjusted for the position and the model, and a single write
// at the end shows the result. OnInitDialog also calls this when the form opens on wiring mode 8
// or 9.
void CProgrInstrDlg::OnSelChangeWiringMode()
{
    CInstrument& inst = I();
    UpdateData(TRUE);
    const int w = m_nWiringModeIndex;
    if (IsKdx9200Fam() || inst.IsKdx7110()) {
        if (w == 5) {
            EnableControl(1237, false);
            EnableControl(1294, false);
        } else {
            EnableControl(1237, m_nVoltInMode != 0);
            EnableControl(1294, true);
        }
    }
    if (!inst.IsKdx7300OrKdx7140S() && w == 5) {
        ReadCalibrationValues();
        // The calibration dialog works on copies, and the members take them over together only
        // when it is accepted. After a cancel, or with the slot empty, the values just read from
        // the profile stand.
        CString vi = m_strVl1RmsInt, vf = m_strVl1RmsFrac, pi = m_strPf1Int, pf = m_strPf1Frac;
        int mv = m_nMultiplicVl1, mp = m_nMultiplicPf1;
        if (g_subDialogs.runCalibration && g_subDialogs.runCalibration(vi, vf, pi, pf, mv, mp)) {
            m_strVl1RmsInt = vi;
            m_strVl1RmsFrac = vf;
            m_strPf1Int = pi;
            m_strPf1Frac = pf;
            m_nMultiplicVl1 = mv;
            m_nMultiplicPf1 = mp;
        }
    }
    wxChoice* modes = Choice(1293);
    if (!inst.IsKdx8400() && modes) {
        if (IsKdx9200Fam() && w == 9) {
            m_strClampFs = GetInstrumentString(kProgr, "Clamp FS", "00");
            if ((ReleaseAtLeast(5.63f) && !inst.HasVdropOption() && !inst.HasMmavgOption()) ||
                ReleaseAtLeast(6.05f)) {
                EnableControl(1236, true);
                // "AUX" is the fifth entry, position 4, which is the mode set just below. The
                // count test keeps a second pick of this wiring from adding it twice.
                if (modes->GetCount() < 5)
                    modes->Append("AUX");
                m_nCurrInMode = 4;
            } else {
                EnableControl(1236, false);
            }
            EnableControl(1294, false);
            EnableControl(1293, false);
            EnableControl(1237, false);
        } else {
            // Leaving position 9 takes the "AUX" entry away again. The stored modes are then read
            // anew, and a current mode above 3 would point at the removed entry, so it falls back
            // to 0 with its value button disabled.
            if (modes->GetCount() > 4)
                modes->Delete(4);
            m_nCurrInMode = ReadInt("CurrInMode", 0);
            m_nVoltInMode = ReadInt("VoltInMode", 0);
            if (m_nCurrInMode > 3) {
                m_nCurrInMode = 0;
                EnableControl(1236, false);
            }
            if (IsKdx9200Fam())
                EnableControl(1293, true);
            // Position 8 leaves no choice of inputs. The KDX 9200 family is held at current mode 1
            // with its value button usable, while the KDX 7110 family gets -1, which shows an
            // empty selection, and has all four controls disabled.
            if (w == 8) {
                if (IsKdx9200Fam()) {
                    m_nCurrInMode = 1;
                    m_nVoltInMode = 0;
                    EnableControl(1293, false);
                    EnableControl(1294, false);
                    EnableControl(1236, true);
                    EnableControl(1237, false);
                } else if (IsKdx7110Fam()) {
                    m_nCurrInMode = -1;
                    m_nVoltInMode = 0;
                    for (int id : {1293, 1294, 1236, 1237})
                        EnableControl(id, false);
                }
            }
        }
    }
    UpdateData(FALSE);
}

void CProgrInstrDlg::OnChangeLogic()
{
    UpdateData(TRUE);
    m_strLogic.MakeUpper();
    // Modbus allows device addresses up to 247; otherwise the limit is 255, the largest two-digit
    // hexadecimal number.
    const int highest = Frame().m_bModbus ? 247 : 255;
    bool reset = m_strLogic.FindOneOf(kAddressPunctuation) >= 0;
    if (!reset) {
        // The address is typed in hexadecimal and checked as a number. Under Modbus "F7" is 247
        // and stays, while "F8" is 248 and is reset to "01", as is "00".
        const int value = TextToInt(HexToDecimalText(m_strLogic, 0));
        reset = value < 1 || value > highest;
    }
    if (reset) {
        m_strLogic = "01";
        UpdateData(FALSE);
    }
}

void CProgrInstrDlg::OnKillFocusSync()
{
    CInstrument& inst = I();
    // The two halves make one frequency. A half left empty (the instrument
    // did not report it) stays empty: an empty fraction counts as zeros, and
    // without the integer part there is nothing to check.
    if (inst.HasSyncMode()) {
        UpdateData(TRUE);
        const bool tenths = inst.IsKdx526Fam() && ReleaseAtLeast(2.00f);
        CString right = m_strSyncRight;
        if (right.IsEmpty())
            right = tenths ? "0" : "00";
        // The halves are joined as text and compared as one whole number: "50" and "00" make 5000,
        // in hundredths, while "050" and "0" make 500, in tenths. The limits below are written in
        // the same units.
        const int v = TextToInt(m_strSyncLeft + right);
        if (m_strSyncLeft.IsEmpty()) {
            // Nothing to check.
        } else if (inst.IsKdx7300OrKdx7140S() || inst.IsKdx9300()) {
            // The range is 45.00 to 65.00, and a value outside it moves to the nearer end: 4400
            // becomes 45.00 and 7000 becomes 65.00.
            if (v < 4500 || v > 6500) {
                m_strSyncLeft = v < 4500 ? "45" : "65";
                m_strSyncRight = "00";
            }
        } else if (tenths) {
            // In tenths the range is 45.0 to 65.0, and variant S also takes 360.0 to 520.0. Any
            // other value becomes 045.0, whichever side it was on; 700 is not moved to 65.0.
            bool valid = v >= 450 && v <= 650;
            if (inst.IsKdx52xFamVariantS())
                valid = valid || (v >= 3600 && v <= 5200);
            if (!valid) {
                m_strSyncLeft = "045";
                m_strSyncRight = "0";
            }
        } else if (inst.HasReleaseSuffixMFWH() && TextToInt(m_strSyncLeft) > 500) {
            m_strSyncLeft = "500";
        }
    }
    UpdateData(FALSE);
}

// ---- buttons ----

int CProgrInstrDlg::ResetTemplateId()
{
    CInstrument& inst = I();
    // The order of the tests matters: a KDX 9300 or KDX 7300 can also answer yes to
    // HasMemoryLetterFOrRD, as step 27 of OnInitDialog relies on, and has to get its own template.
    if (inst.IsKdx7300OrKdx7140S() || inst.IsKdx9300())
        return 300;
    if (inst.HasMemoryLetterFOrRD())
        return 30724;
    if (inst.IsKdx520Fam() || inst.IsKdx526Fam())
        return 801;
    return 154;
}

void CProgrInstrDlg::OnCommSettings()
{
    // With its slot empty, the button does nothing. The reset and phase buttons below behave the
    // same way.
    if (g_subDialogs.openCommSettings)
        g_subDialogs.openCommSettings(this);
}

void CProgrInstrDlg::OnReset()
{
    if (g_subDialogs.openReset)
        g_subDialogs.openReset(ResetTemplateId(), this);
}

void CProgrInstrDlg::OnPhaseAssign()
{
    if (g_subDialogs.openPhaseAssign)
        g_subDialogs.openPhaseAssign(this);
}

void CProgrInstrDlg::OnShowWiringPicture()
{
    CInstrument& inst = I();
    const int w = m_nWiringModeIndex;
    int picture;
    int kind;
    if (inst.IsKdx8400() || inst.IsKdx526Fam()) {
        // These models have their own mapping from position to picture: 1 shows picture 2, 2 shows
        // picture 7, and any other position shows 0.
        picture = w == 1 ? 2 : w == 2 ? 7 : 0;
        kind = inst.IsKdx8400() ? 1 : 0;
    } else {
        picture = w;
        // From position 5 on, the KDX 7110 family uses the next picture, so position 5 shows
        // picture 6 while position 4 still shows 4.
        if (w >= 5 && IsKdx7110Fam())
            picture += 1;
        kind = (m_nCurrInMode == 1 || m_nCurrInMode == 3) ? 1 : 0;
    }
    if (g_subDialogs.openWiringPicture)
        g_subDialogs.openWiringPicture(picture, kind, this);
}

void CProgrInstrDlg::OnCurrentInputValue()
{
    // In this wiring the button edits the two-digit clamp code in place of the range. The return
    // also covers a cancelled dialog, so the range dialog does not open after it.
    if (m_nWiringModeIndex == 9 && ClampFullScaleApplies()) {
        CString code = m_strClampFs;
        if (g_subDialogs.runTwoDigitCode && g_subDialogs.runTwoDigitCode(code))
            m_strClampFs = code;
        return;
    }
    CString range = m_strRange;
    int output = m_nOutput;
    if (g_subDialogs.runSingleValue && g_subDialogs.runSingleValue(range, output)) {
        m_strRange = range;
        m_nOutput = output;
    }
}

void CProgrInstrDlg::OnVoltageInputValue()
{
    // The dialog edits copies, so the four parts that make up one ratio are replaced together or
    // not at all.
    CString pi = m_strPrimaryInt, pf = m_strPrimaryFrac, sec = m_strSecondary;
    int mult = m_nMultPrim;
    if (g_subDialogs.runScaledValue && g_subDialogs.runScaledValue(pi, pf, sec, mult)) {
        m_strPrimaryInt = pi;
        m_strPrimaryFrac = pf;
        m_strSecondary = sec;
        m_nMultPrim = mult;
    }
}

void CProgrInstrDlg::EnableModeControls(bool formShown)
{
    if (I().IsHvl2400()) {
        // Mode 1 enables the listed controls and mode 2 disables them; any other mode leaves them
        // as they are.
        const int mode = I().m_nPhaseMapMode;
        if (mode == 1 || mode == 2)
            for (int id : {1183, 1184, 1186, 1187, 1189, 1190, 1192, 1193, 1053, 1054, 1050, 1051, 1047, 1048, 1041,
                           1045})
                EnableControl(id, mode == 1);
    }
    // What the user typed stays, the coefficients included: the exchange
    // below writes every field.
    m_bSkipCombosInExchange = 1;
    // While the form is being built nothing has been typed yet, so the coefficients are simply
    // read. Later the form is saved into the members first, or the write at the end would put back
    // old values.
    if (formShown) {
        UpdateData(TRUE);
        RereadCurrentCoefficients();
    } else {
        ReadCurrentCoefficients();
    }
    UpdateData(FALSE);
    m_bSkipCombosInExchange = 0;
}

// ---- writing ----

BOOL CProgrInstrDlg::AskUser(UINT textId, int mode)
{
    CMainFrameState& frame = Frame();
    MessageBeep();
    CMessageDlg box(this);
    box.m_nMode = mode;
    box.m_strText = LoadLangString(textId);
    box.m_nIconKind = mode == 4 ? 2 : 1;
    // In mode 3 the answer comes through the frame's flag and not from the dialog's result. The
    // flag is cleared first so that a yes to an earlier question is not returned again.
    if (mode == 3) {
        frame.m_bUserConfirmed = 0;
        box.DoModal();
        return frame.m_bUserConfirmed;
    }
    return box.DoModal() == IDOK;
}

void CProgrInstrDlg::OnSendAll()
{
    UpdateData(TRUE);
    // A refusal keeps the form open with its values, so the user can correct them and send again.
    if (!PrepareSendAll())
        return;
    StartJobAndClose();
}

void CProgrInstrDlg::OnSendChanges()
{
    UpdateData(TRUE);
    // A negative result keeps the form open, 0 means there is nothing to send, and a positive one
    // starts the job. In the case of 0 no progress window will release the parent, so it is
    // enabled here.
    const int prepared = PrepareSendChanges();
    if (prepared < 0)
        return;
    if (prepared == 0) {
        // Nothing differs: nothing is sent.
        Frame().AbortQueue();
        EnableParentAndDestroy(this);
        return;
    }
    StartJobAndClose();
}

void CProgrInstrDlg::StartJobAndClose()
{
    CMainFrameState& frame = Frame();
    // The progress window is created over the form's parent, because the form itself is destroyed
    // below while the job is still running. It is stored in the frame before the job starts. The
    // job starts even if the window cannot be created.
    auto* progress = new CProgressDlg;
    frame.m_pProgressDlg = progress;
    progress->m_strLine1 = LoadLangString(60049);
    if (progress->Create(IDD_PROGRESS, GetParent()))
        progress->Show();
    frame.StartQueuedJob();
    // The progress window gives the parent back when the job ends.
    Destroy();
}

// ---- instrument clock ----

std::function<time_t()>& CProgrInstrDlg::PcClock()
{
    // Created at the first call and returned by reference, so a caller can put another time source
    // in place and every later use reads that one.
    static std::function<time_t()> clock = [] { return std::time(nullptr); };
    return clock;
}

namespace {

// Writes only a text that differs, so an unchanged field raises no change event. SetValue does
// raise one, unlike the ChangeValue used by the exchange, and the clock callers have to allow for
// the handlers it runs.
void SetEditText(wxWindow* dlg, int id, const CString& text)
{
    if (auto* edit = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(id)))
        if (ToLatin1(edit->GetValue()) != text)
            edit->SetValue(FromLatin1(text)); // the change handlers run, as on Windows
}

} // namespace

void CProgrInstrDlg::SetDateFields(const CString& text)
{
    // A clock the user has begun to edit is left alone, and so is a text too short to hold the
    // three parts. The parts sit at fixed places: "24/03/15" gives year 24, month 03 and day 15,
    // whatever the separators are.
    if (m_bClockEdited || text.GetLength() < 8)
        return;
    // The change handlers of the date edits return while this flag is set. Without it, filling the
    // first edit would mark the clock as edited and exchange the whole form while the other two
    // still show the old date.
    m_bFillingDate = 1;
    m_bSkipCombosInExchange = 1;
    m_strClockYear = text.Mid(0, 2);
    m_strClockMonth = text.Mid(3, 2);
    m_strClockDay = text.Mid(6, 2);
    if (IsDateOrderModel()) {
        CString ordered = text;
        // On these models the text is rearranged to the instrument's date order, and the three
        // edits are filled from left to right. Edit 1029 then holds whichever part comes first,
        // while the members above keep year, month and day.
        FormatDateForInstrument(ordered, ',');
        SetEditText(this, 1029, ordered.Mid(0, 2));
        SetEditText(this, 1030, ordered.Mid(3, 2));
        SetEditText(this, 1031, ordered.Mid(6, 2));
    } else {
        SetEditText(this, 1031, m_strClockYear);
        SetEditText(this, 1030, m_strClockMonth);
        SetEditText(this, 1029, m_strClockDay);
    }
    m_bClockEdited = 0;
    m_bFillingDate = 0;
    m_bSkipCombosInExchange = 0;
}

void CProgrInstrDlg::SetTimeFields(const CString& text)
{
    if (m_bClockEdited || text.GetLength() < 8)
        return;
    m_bSkipCombosInExchange = 1;
    // What the user is typing elsewhere in the form stays: the exchange
    // below writes every field.
    UpdateData(TRUE);
    m_strClockHour = text.Mid(0, 2);
    m_strClockMinutes = text.Mid(3, 2);
    m_strClockSeconds = text.Mid(6, 2);
    if (IsDateOrderModel()) {
        CString shown = text;
        FormatTimeForInstrument(shown, ':');
        SetEditText(this, 1032, shown.Mid(0, 2));
        SetEditText(this, 1033, shown.Mid(3, 2));
        SetEditText(this, 1034, shown.Mid(6, 2));
        // Characters 9 and 10 carry the half of the day, as PM does in "03:25:10 PM".
        SetEditText(this, 1478, shown.Mid(9, 2));
    } else {
        SetEditText(this, 1032, m_strClockHour);
        SetEditText(this, 1033, m_strClockMinutes);
        SetEditText(this, 1034, m_strClockSeconds);
    }
    // No filling flag covers the time edits, so their change handlers ran and marked the clock as
    // edited. Unless this is cleared, the next reading would be ignored as if the user had typed.
    m_bClockEdited = 0;
    UpdateData(FALSE);
    m_bSkipCombosInExchange = 0;
}

// Shared by the six clock edits, which differ in the member they fill and the filter applied to
// it. Marking the clock as edited stops SetDateFields and SetTimeFields from overwriting the
// typing. The form is read, the one member filtered in place, and the form written back.
void CProgrInstrDlg::OnChangeClockField(CString CProgrInstrModel::*member, void (*filter)(CString&), bool dateField)
{
    if (dateField && m_bFillingDate)
        return;
    // The user's text is kept: the edit is read even before the first change
    // marked the clock as edited.
    m_bClockEdited = 1;
    UpdateData(TRUE);
    filter(this->*member);
    UpdateData(FALSE);
}

void CProgrInstrDlg::OnChangeDay() { OnChangeClockField(&CProgrInstrModel::m_strClockDay, FilterDayText, true); }
void CProgrInstrDlg::OnChangeMonth() { OnChangeClockField(&CProgrInstrModel::m_strClockMonth, FilterMonthText, true); }
void CProgrInstrDlg::OnChangeYear() { OnChangeClockField(&CProgrInstrModel::m_strClockYear, FilterYearText, true); }
void CProgrInstrDlg::OnChangeHour() { OnChangeClockField(&CProgrInstrModel::m_strClockHour, FilterHourText, false); }
void CProgrInstrDlg::OnChangeMinutes()
{
    OnChangeClockField(&CProgrInstrModel::m_strClockMinutes, FilterMinuteText, false);
}
void CProgrInstrDlg::OnChangeSeconds()
{
    OnChangeClockField(&CProgrInstrModel::m_strClockSeconds, FilterSecondText, false);
}

void CProgrInstrDlg::OnDeltaPosAmPm()
{
    // Set by hand because ChangeValue below raises no text event. Either arrow of the spin button
    // swaps AM and PM, and any other text is left as it is.
    m_bClockEdited = 1;
    if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(1478))) {
        if (edit->GetValue() == "PM")
            edit->ChangeValue("AM");
        else if (edit->GetValue() == "AM")
            edit->ChangeValue("PM");
    }
}

void CProgrInstrDlg::OnSendPcClock()
{
    const time_t now = PcClock()();
    std::tm local {};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so 2024 is held as 124 and gives 24; tm_mon counts from 0, hence
    // the 1 added to the month.
    m_strClockYear.Format("%d", local.tm_year % 100);
    m_strClockMonth.Format("%d", local.tm_mon + 1);
    m_strClockDay.Format("%d", local.tm_mday);
    m_strClockHour.Format("%d", local.tm_hour);
    m_strClockMinutes.Format("%d", local.tm_min);
    m_strClockSeconds.Format("%d", local.tm_sec);
    // Adding 6 avoids a negative result for Sunday, which tm_wday counts as 0: (0 + 6) % 7 is 6,
    // and Monday gives 7 % 7, which is 0.
    m_nWeekDay = (local.tm_wday + 6) % 7; // Monday 0 ... Sunday 6
    UpdateData(FALSE);
    // Set before SendClock, which takes it back if no command could be queued.
    g_bSendClockNow = TRUE;
    SendClock();
    // Has to be cleared before the fields are refilled, since SetDateFields and SetTimeFields
    // return at once while the clock counts as edited.
    m_bClockEdited = 0;
    if (IsDateOrderModel()) {
        SetDateFields(m_strClockYear + "/" + m_strClockMonth + "/" + m_strClockDay);
        SetTimeFields(m_strClockHour + ":" + m_strClockMinutes + ":" + m_strClockSeconds);
    }
}

void CProgrInstrDlg::OnSendClock()
{
    UpdateData(FALSE);
    if (IsDateOrderModel())
        ReadClockFields();
    SendClock();
    m_bClockEdited = 0;
    if (IsDateOrderModel()) {
        SetDateFields(m_strClockYear + "/" + m_strClockMonth + "/" + m_strClockDay);
        SetTimeFields(m_strClockHour + ":" + m_strClockMinutes + ":" + m_strClockSeconds);
    }
}

void CProgrInstrDlg::SendClock()
{
    CMainFrameState& frame = Frame();
    UpdateData(TRUE);
    // The queue is prepared before the commands are built, and the form is read before both, so
    // the commands carry what the user sees.
    frame.PrepareCommandQueue();
    BuildClockCommands();
    SaveClockToProfile();
    std::vector<int> queue;
    if (I().HasMemory())
        queue.push_back(39);
    if (IsDateOrderModel()) {
        const int order = GetComboSelection(1089);
        // A template without the time-format list counts as format 0. If either list has no
        // selection, the format command is left out and the stored formats stay unchanged.
        const int format = HasControl(1090) ? GetComboSelection(1090) : 0;
        if (order >= 0 && format >= 0) {
            I().m_nDateFormat = order;
            I().m_nTimeFormat = format;
            frame.m_astrCommandText[234] += FormatC("%d,%d", order, format);
            // Behind the clock when there is one, else first: a job never
            // starts with an empty entry.
            queue.push_back(234);
        }
        ShowControl(1481, format == 1);
        ShowControl(1478, format == 1);
    }
    // With neither memory nor a valid format pair the queue is empty. Both flags are then dropped
    // and no progress window opens, so nothing is left waiting for a job that never starts.
    if (queue.empty() || !frame.SetQueuedCommands(queue)) {
        g_bQueuedJob = FALSE;
        g_bSendClockNow = FALSE;
        return;
    }
    auto* progress = new CProgressDlg;
    frame.m_pProgressDlg = progress;
    progress->m_strLine2 = LoadLangString(60050);
    // The progress window belongs to this form, not to its parent as in StartJobAndClose, because
    // the form stays open after the clock is sent.
    if (progress->Create(IDD_PROGRESS, this))
        progress->Show();
    frame.StartQueuedJob();
}
