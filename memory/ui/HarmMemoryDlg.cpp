// The two harmonics memory dialogs and their setup write.
#include "memory/ui/HarmMemoryDlg.h"

#include <tuple>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "instrument/DateTimeText.h"
#include "instrument/Release.h"
#include "instrument/ValueFormat.h"
#include "platform/LangStrings.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "variables/ComboCodeList.h"
#include "variables/VariableLists.h"
#include "variables/ui/HarmonicComponentDialog.h"
#include "variables/ui/WxVariableItemList.h"

// Parses the setup answer into members, shows them in the controls, and on OK builds a setup text
// that the main frame sends from its command queue. The base class handles the variable slots,
// record mode, interval and sending, while the two derived classes supply the time restriction
// through virtual hooks. UpdateData keeps both sides in step: true reads the controls into the
// members, false writes the members out. Handlers therefore read first, change members, then
// write, and UpdateRecordingTime does both passes itself. A change made only in a member is lost
// if a read pass comes before the write.
const int g_anHarmSlotIds[HARM_SLOT_COUNT] = {1006, 1026, 1030, 1034, 1038, 1039, 1041, 1043};

namespace {

// Band 1 start hour, minute, stop hour, minute; band 2 the same.
const int kBandIds[8] = {1157, 1158, 1160, 1161, 1159, 1162, 1163, 1164};
// Highest value accepted in the field of the same index in kBandIds: 23 for an hour, 59 for a
// minute.
const int kBandLimits[8] = {23, 59, 23, 59, 23, 59, 23, 59};
// Year, month, day, hour, minute, second.
const int kStartIds[6] = {1165, 1164, 1163, 1157, 1158, 1159};
// Index f means the same part here as in kStartIds, so one loop over f handles both moments.
// Several ids also occur in kBandIds with another meaning; the two sets belong to different
// templates.
const int kStopIds[6] = {1168, 1167, 1166, 1160, 1161, 1162};
constexpr int kTimedCheck = 1016;
constexpr int kStartNow = 78;
constexpr int kStopNow = 79;

// Falls back to one default-constructed instrument when none is connected, so callers can use the
// reference without a null check.
CInstrument& Inst()
{
    static CInstrument none;
    return g_pInstrument ? *g_pInstrument : none;
}

// Decides two things: whether "DMD" can be offered as an interval, and which number the component
// picker is opened with (501 or 283).
bool Kdx526Rel200()
{
    return Inst().IsKdx526Fam() && IsReleaseAtLeast(2.0f, Inst().m_strRelease);
}

// A control that the template lacks is skipped without an error.
void EnableControl(wxWindow* dlg, int id, bool enable)
{
    if (wxWindow* w = FindControlWindow(dlg, id))
        w->Enable(enable);
}

// A missing check box reads as unchecked.
bool GetCheck(wxWindow* dlg, int id)
{
    auto* box = FindControl<wxCheckBox>(dlg, id);
    return box && box->GetValue();
}

void SetCheck(wxWindow* dlg, int id, bool on)
{
    if (auto* box = FindControl<wxCheckBox>(dlg, id))
        box->SetValue(on);
}

// HarmAnswerDecimal counts fields from the first comma, so the added comma makes the whole text
// field 1. The setup answer gets its leading comma for the same reason.
int Number(const CString& text) { return HarmAnswerDecimal("," + text, 1); }

void Pad2(CString& text) { PadLeftWithZeros(text, 2); }

} // namespace

// ---- shared ----

void CHarmMemoryBase::SetText(int id, const CString& text)
{
    // The id may belong to an edit or a combo box, so both types are tried. ChangeValue sends no
    // text event, and skipping equal text leaves the cursor alone while the user types.
    if (auto* edit = FindControl<wxTextCtrl>(this, id)) {
        if (ToLatin1(edit->GetValue()) != text)
            edit->ChangeValue(FromLatin1(text));
    } else if (auto* combo = FindControl<wxComboBox>(this, id)) {
        if (ToLatin1(combo->GetValue()) != text)
            combo->ChangeValue(FromLatin1(text));
    }
}

CString CHarmMemoryBase::GetText(int id) const
{
    // FindControl takes a non-const window, hence the cast; nothing is modified here.
    auto* self = const_cast<CHarmMemoryBase*>(this);
    if (auto* edit = FindControl<wxTextCtrl>(self, id))
        return ToLatin1(edit->GetValue());
    if (auto* combo = FindControl<wxComboBox>(self, id))
        return ToLatin1(combo->GetValue());
    return CString();
}

// Reading fetches just the interval and the time fields, because the duration and the memory use
// are output only. The slots and the record mode have no member copy and are read from their
// controls when needed.
void CHarmMemoryBase::UpdateData(bool save)
{
    if (save) {
        m_strInterval = GetText(IDC_HARM_INTERVAL);
        UpdateTimeData(true);
        return;
    }
    // Text handlers return early while this is set, so filling the controls does not count as a
    // user edit.
    m_bLoading = true;
    SetText(IDC_HARM_INTERVAL, m_strInterval);
    SetText(IDC_HARM_DURATION, m_strDuration);
    SetText(IDC_HARM_MEMORY_USE, m_strMemoryUse);
    UpdateTimeData(false);
    m_bLoading = false;
}

// Gives the list position, not the value in the setup answer; OnInitDialog maps one to the other.
// It is -1 when nothing is selected or the control is missing.
int CHarmMemoryBase::RecordModeItem() const
{
    auto* mode = FindControl<wxChoice>(const_cast<CHarmMemoryBase*>(this), IDC_HARM_RECORD_MODE);
    return mode ? mode->GetSelection() : -1;
}

int CHarmMemoryBase::SlotCode(int slot) const
{
    // Slots count from 1 and the array from 0.
    wxComboBox* combo = m_acmbVariable[slot - 1];
    if (!combo || combo->GetSelection() < 0)
        return -1;
    // Every slot lists the same variables in the same order.
    return GetComboVariableCode(combo->GetSelection());
}

void CHarmMemoryBase::EnableSend() { EnableControl(this, IDC_HARM_SEND, true); }

// The order matters. The slots are filled first, then the members are read from the answer and
// shown, and only then may ApplyTimeControls and UpdateRecordingTime run, since these can read the
// controls back and would otherwise replace the parsed values with the template's contents. The
// change handlers are bound last, so the initial fill does not enable the send button.
bool CHarmMemoryBase::OnInitDialog()
{
    CenterOnParentWindow(this);
    if (m_bVariant2 && Kdx526Rel200() && Inst().m_nSetupRegD7 != 1)
        if (auto* interval = FindControl<wxComboBox>(this, IDC_HARM_INTERVAL))
            interval->Append("DMD");
    // Values from this number on carry a harmonic component; the limit depends on the harmonic
    // numbering.
    const int threshold = m_bVariant2 ? 257 : 64;
    for (int n = 1; n <= HARM_SLOT_COUNT; ++n) {
        m_acmbVariable[n - 1] = FindControl<wxComboBox>(this, g_anHarmSlotIds[n - 1]);
        int v = HarmAnswerHex(m_strSetupAnswer, n);
        // StoreHarmonicComponent gets v by address and can change it, so it has to run before v is
        // converted to a variable code.
        if (v >= threshold)
            StoreHarmonicComponent(&v, n);
        int code = CMainFrameState::InstrumentVariableToCode(v);
        wxComboBox* combo = m_acmbVariable[n - 1];
        if (!combo)
            continue;
        CWxVariableItemList items(combo);
        Inst().FillVariableCombo(&items, &code, VARLIST_HARMONIC_MEMORY, n - 1);
        // The accepted text of each slot is remembered for the duplicate check and as the fallback
        // in OnCloseupVariable.
        m_astrVariableText[n - 1] = ToLatin1(combo->GetStringSelection());
        if (n >= 2) {
            wxComboBox* before = m_acmbVariable[n - 2];
            // Slots are used from the first one on without gaps. If slots 1 and 2 hold variables
            // and slot 3 is at the empty entry, slot 3 stays enabled as the next free one, while
            // slots 4 to 8 are disabled.
            combo->Enable(!(code == -1 && before && before->GetSelection() == 0));
        }
    }
    if (auto* mode = FindControl<wxChoice>(this, IDC_HARM_RECORD_MODE)) {
        // The list order differs from the answer's values: 0 selects item 2, 1 selects item 0 and
        // 2 selects item 1. Any other value leaves the list without a selection.
        const int value = HarmAnswerDecimal(m_strSetupAnswer, 9);
        mode->SetSelection(value == 0 ? 2 : value == 1 ? 0 : value == 2 ? 1 : wxNOT_FOUND);
    }
    // The demand interval arrives as a marker, "61" in the new numbering and "FF" in the old, and
    // is held as the text "DMD" from here on.
    m_strInterval = HarmAnswerField(m_strSetupAnswer, 10);
    if (m_strInterval == (m_bVariant2 ? "61" : "FF"))
        m_strInterval = "DMD";
    ReadTimeRestriction();
    const CMainFrameState* frame = GetMainFrame();
    m_strMemoryUse = HarmMemoryUseText(Inst(), frame ? frame->m_strDownloadItems : CString(), m_bVariant2);
    UpdateData(false);
    ApplyTimeControls();
    UpdateRecordingTime();
    DisableParentWindow(this);

    // The close-up event also arrives when the user picks the entry that was already selected, so
    // a harmonic variable can be reopened to change its component. The slot number is captured by
    // value for each handler.
    for (int n = 1; n <= HARM_SLOT_COUNT; ++n)
        if (m_acmbVariable[n - 1])
            m_acmbVariable[n - 1]->Bind(wxEVT_COMBOBOX_CLOSEUP, [this, n](wxCommandEvent&) { OnCloseupVariable(n); });
    auto changed = [this](wxCommandEvent&) {
        if (m_bLoading)
            return;
        UpdateRecordingTime();
        EnableSend();
    };
    // Both events are needed: one for a choice from the list, one for typed text.
    Bind(wxEVT_COMBOBOX, changed, IDC_HARM_INTERVAL);
    Bind(wxEVT_TEXT, changed, IDC_HARM_INTERVAL);
    Bind(wxEVT_CHOICE, changed, IDC_HARM_RECORD_MODE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, IDC_HARM_SEND);
    BindTimeHandlers();
    return true;
}

// Reads the controls before computing and writes them afterwards, so edits in progress survive the
// refresh of the duration.
void CHarmMemoryBase::UpdateRecordingTime()
{
    UpdateData(true);
    int variables = 0;
    for (wxComboBox* combo : m_acmbVariable)
        if (combo && combo->GetSelection() > 0)
            ++variables;
    m_strDuration = TimeRestrictedRecordingTime(HarmMemoryCapacity(Inst()), variables, RecordModeItem());
    UpdateData(false);
}

// Virtual, so a derived class can replace the modal picker with its own answer.
int CHarmMemoryBase::RunComponentPicker(int slot, int variable)
{
    CHarmonicComponentDialog picker(HARMPICK_HARMONIC_MEMORY, slot, variable, this, Kdx526Rel200() ? 501 : 283);
    return picker.DoModal();
}

// Does nothing to a slot whose variable is not a harmonic one, apart from refreshing the display.
void CHarmMemoryBase::PickHarmonicComponent(int slot)
{
    UpdateData(true);
    int code = SlotCode(slot);
    if (code >= HARM_FIRST_HARMONIC_CODE && code <= HARM_LAST_HARMONIC_CODE) {
        if (RunComponentPicker(slot, code - 99) == IDOK) {
            // The list is filled again after the component is confirmed, because OnCloseupVariable
            // reads the entry's text next and compares it with the other slots.
            CWxVariableItemList items(m_acmbVariable[slot - 1]);
            Inst().FillVariableCombo(&items, &code, VARLIST_HARMONIC_MEMORY, slot - 1);
        } else {
            // Tells the loop in OnCloseupVariable not to open the picker again.
            m_bPickerCancelled = true;
        }
    }
    UpdateData(false);
    UpdateRecordingTime();
}

// Accepts or rejects the new choice, then opens or clears the slots behind it. Each pass of the
// loop runs the picker if needed and checks for a duplicate; it ends on a unique choice or on a
// fallback to the previous one.
void CHarmMemoryBase::OnCloseupVariable(int slot)
{
    wxComboBox* combo = m_acmbVariable[slot - 1];
    if (!combo)
        return;
    for (;;) {
        m_bPickerCancelled = false;
        PickHarmonicComponent(slot);
        const int selection = combo->GetSelection();
        const CString text = ToLatin1(combo->GetStringSelection());
        bool duplicate = false;
        // Texts are compared rather than codes, so entries whose texts differ count as different
        // variables even if their codes are equal. The empty entry may repeat.
        for (int other = 1; other <= HARM_SLOT_COUNT; ++other)
            if (other != slot && selection > 0 && text == m_astrVariableText[other - 1])
                duplicate = true;
        if (!duplicate) {
            m_astrVariableText[slot - 1] = text;
            break;
        }
        const int code = SlotCode(slot);
        const bool harmonic = code >= HARM_FIRST_HARMONIC_CODE && code <= HARM_LAST_HARMONIC_CODE;
        // A harmonic variable goes back to the picker while the user picks;
        // a cancelled picker, like any other variable, falls back.
        if (harmonic && !m_bPickerCancelled)
            continue;
        const CString previous = m_astrVariableText[slot - 1];
        // Selects the first entry that begins with the previous text. An empty previous text
        // matches entry 0. SetSelection sends no event, so this handler is not entered again.
        for (unsigned i = 0; i < combo->GetCount(); ++i)
            if (ToLatin1(combo->GetString(i)).Left(previous.GetLength()) == previous) {
                combo->SetSelection(static_cast<int>(i));
                break;
            }
        break;
    }
    if (combo->GetSelection() > 0) {
        // Index slot is the slot after this one, since the array starts at 0.
        if (slot < HARM_SLOT_COUNT && m_acmbVariable[slot])
            m_acmbVariable[slot]->Enable();
    } else {
        // Clearing a slot clears those behind it, which keeps the used slots free of gaps:
        // emptying slot 3 also empties and disables 4 to 8.
        for (int later = slot + 1; later <= HARM_SLOT_COUNT; ++later) {
            wxComboBox* next = m_acmbVariable[later - 1];
            if (!next)
                continue;
            next->Disable();
            next->SetSelection(0);
            // Without this, a cleared variable would still be reported as a duplicate when chosen
            // again.
            m_astrVariableText[later - 1] = ToLatin1(next->GetStringSelection());
        }
        // With slot 1 empty nothing is left to record, so the mode goes to the item that stands
        // for answer value 0.
        if (slot == 1)
            if (auto* mode = FindControl<wxChoice>(this, IDC_HARM_RECORD_MODE))
                mode->SetSelection(2);
    }
    UpdateRecordingTime();
    EnableSend();
}

// Takes the slots and the record mode from the controls, but the interval and times from the
// members. OnOK therefore reads the controls and lets CheckTimes pad the texts first.
CString CHarmMemoryBase::BuildSetupText()
{
    int codes[HARM_SLOT_COUNT];
    for (int n = 1; n <= HARM_SLOT_COUNT; ++n)
        codes[n - 1] = SlotCode(n);
    if (auto* v1 = dynamic_cast<CHarmMemoryDlg*>(this))
        return BuildHarmSetupText1(codes, RecordModeItem(), m_strInterval, v1->m_astrBand);
    // The cast relies on there being just two derived classes; a third one needs its own branch
    // above.
    auto* v2 = static_cast<CHarmMemoryDlg2*>(this);
    return BuildHarmSetupText2(codes, RecordModeItem(), m_strInterval, v2->m_bTimed, v2->m_astrStart, v2->m_astrStop);
}

// Asks for confirmation, checks the times, then queues the write. If the user declines, the times
// are rejected or the queue refuses the commands, the dialog stays open with its contents.
void CHarmMemoryBase::OnOK()
{
    MessageBeep();
    {
        CMessageDlg box(this);
        box.m_nMode = 4;
        box.m_nIconKind = 2;
        box.m_strText = LoadLangString(60667);
        if (box.DoModal() != IDOK)
            return;
    }
    UpdateData(true);
    if (!CheckTimes())
        return;
    CMainFrameState* frame = GetMainFrame();
    if (!frame)
        return;
    frame->PrepareCommandQueue();
    // The built text has no command prefix, so it is appended to the command's text instead of
    // replacing it.
    frame->m_astrCommandText[CMD_W95_159] += BuildSetupText();
    std::vector<int> commands = {CMD_W95_159};
    if (frame->m_bModbus) {
        // Over Modbus the complete W95 text is also added to a second command, which is queued
        // after the first.
        frame->m_astrCommandText[CMD_MODBUS_SPECIAL_SETUP_COMMAND] += frame->m_astrCommandText[CMD_W95_159];
        commands.push_back(CMD_MODBUS_SPECIAL_SETUP_COMMAND);
    }
    if (!frame->SetQueuedCommands(commands))
        return;
    // Both queue entries show the description of the W95 command, so the user sees one action.
    for (size_t i = 0; i < commands.size(); ++i)
        frame->m_astrQueueCaption[i] = frame->m_astrCommandDescr[CMD_W95_159];
    auto* progress = new CProgressDlg;
    frame->m_pProgressDlg = progress;
    progress->m_strLine2 = LoadLangString(60044);
    // The parent is the window behind this dialog, because this dialog is destroyed below while
    // the progress window lives on.
    if (progress->Create(IDD_PROGRESS, GetParent())) {
        progress->Show();
        progress->UpdateTexts();
        frame->StartQueuedJob();
    }
    // The progress window keeps the parent disabled until the job ends.
    Destroy();
}

// Undoes the DisableParentWindow call from OnInitDialog; nothing is sent.
void CHarmMemoryBase::OnCancel() { EnableParentAndDestroy(this); }

// ---- two daily bands ----

void CHarmMemoryDlg::ReadTimeRestriction()
{
    {
        const CString f[4] = {HarmAnswerField(m_strSetupAnswer, 11), HarmAnswerField(m_strSetupAnswer, 12),
                              HarmAnswerField(m_strSetupAnswer, 13), HarmAnswerField(m_strSetupAnswer, 14)};
        // A band counts as on when its start or stop differs from "0000". Fields "0630" and "2200"
        // switch band 1 on and give 06, 30, 22 and 00.
        m_bBand1 = f[0] != "0000" || f[1] != "0000";
        m_bBand2 = f[2] != "0000" || f[3] != "0000";
        for (int i = 0; i < 4; ++i) {
            m_astrBand[2 * i] = f[i].Left(2);
            m_astrBand[2 * i + 1] = f[i].Right(2);
        }
    }
}

// EnableBand changes only members for a band that is off, so they are written to the controls
// afterwards.
void CHarmMemoryDlg::ApplyTimeControls()
{
    for (int band = 0; band < 2; ++band)
        EnableBand(band);
    UpdateData(false);
}

// Band 0 covers indexes 0 to 3 and band 1 covers 4 to 7. Switching a band off resets its members
// to "00", but the caller has to show them.
void CHarmMemoryDlg::EnableBand(int band)
{
    const bool on = band == 0 ? m_bBand1 : m_bBand2;
    for (int i = 4 * band; i < 4 * band + 4; ++i) {
        EnableControl(this, kBandIds[i], on);
        if (!on)
            m_astrBand[i] = "00";
    }
}

void CHarmMemoryDlg::UpdateTimeData(bool save)
{
    if (save) {
        m_bBand1 = GetCheck(this, 1401);
        m_bBand2 = GetCheck(this, 1402);
        for (int i = 0; i < 8; ++i)
            m_astrBand[i] = GetText(kBandIds[i]);
        return;
    }
    SetCheck(this, 1401, m_bBand1);
    SetCheck(this, 1402, m_bBand2);
    for (int i = 0; i < 8; ++i)
        SetText(kBandIds[i], m_astrBand[i]);
}

void CHarmMemoryDlg::BindTimeHandlers()
{
    for (int band = 0; band < 2; ++band)
        Bind(wxEVT_CHECKBOX, [this, band](wxCommandEvent&) {
            // EnableBand works from the members, so the new check box state must be read first.
            UpdateData(true);
            const bool on = band == 0 ? m_bBand1 : m_bBand2;
            EnableBand(band);
            if (!on) {
                // The zeros have to reach the controls before UpdateRecordingTime, which starts by
                // reading the controls and would bring the old times back.
                UpdateData(false);
                UpdateRecordingTime();
            }
            EnableSend();
        }, band == 0 ? 1401 : 1402);
    for (int i = 0; i < 8; ++i)
        Bind(wxEVT_TEXT, [this, i](wxCommandEvent&) {
            if (m_bLoading)
                return;
            UpdateData(true);
            // A value above the limit empties the field: 24 is cleared as an hour, 23 stays.
            if (Number(m_astrBand[i]) > kBandLimits[i]) {
                m_astrBand[i].Empty();
                UpdateData(false);
            }
            UpdateRecordingTime();
            EnableSend();
        }, kBandIds[i]);
}

// Rejects an enabled band whose start equals its stop. A start later than the stop passes, so
// 22:00 to 06:00 (1320 and 360 minutes) is a valid band. Bands that are off hold equal zeros and
// are skipped.
bool CHarmMemoryDlg::CheckTimes()
{
    for (CString& text : m_astrBand)
        Pad2(text);
    UpdateData(false);
    for (int band = 0; band < 2; ++band) {
        const bool on = band == 0 ? m_bBand1 : m_bBand2;
        const CString* t = m_astrBand + 4 * band;
        if (on && Number(t[0]) * 60 + Number(t[1]) == Number(t[2]) * 60 + Number(t[3])) {
            ShowMessageBoxIds(60664, 60199, this, 1);
            // Puts the focus on the stop hour of the rejected band.
            if (auto* edit = FindControl<wxTextCtrl>(this, band == 0 ? 1160 : 1163)) {
                edit->SetFocus();
                edit->SelectAll();
            }
            return false;
        }
    }
    return true;
}

CString CHarmMemoryDlg::TimeRestrictedRecordingTime(double capacity, int variables, int recordMode)
{
    // Times become minutes since midnight, so 06:30 gives 390.
    HarmBand bands[2];
    for (int band = 0; band < 2; ++band) {
        const CString* t = m_astrBand + 4 * band;
        bands[band].on = band == 0 ? m_bBand1 : m_bBand2;
        bands[band].start = Number(t[0]) * 60 + Number(t[1]);
        bands[band].stop = Number(t[2]) * 60 + Number(t[3]);
    }
    return HarmRecordingTime(capacity, variables, m_strInterval, recordMode, false, bands, LoadLangString(326));
}

// ---- start and stop date-time ----

CHarmMemoryDlg2::CHarmMemoryDlg2() : CHarmMemoryBase(true)
{
    // These values stay in place when the answer's date-time text is too short to be split.
    for (int f = 0; f < 6; ++f)
        m_astrStart[f] = m_astrStop[f] = "01";
}

void CHarmMemoryDlg2::ReadTimeRestriction()
{
    {
        m_bTimed = HarmAnswerDecimal(m_strSetupAnswer, 11) ? TRUE : FALSE;
        for (int which = 0; which < 2; ++which) {
            CString text = HarmAnswerField(m_strSetupAnswer, 12 + which);
            // All zeros would mean month 0 and day 0, so the first of January 2000 at midnight is
            // used instead.
            if (text == "000000000000")
                text = "000101000000";
            if (text.GetLength() >= 12) {
                CString* fields = which == 0 ? m_astrStart : m_astrStop;
                // Two digits per part: "240315083000" gives 24, 03, 15, 08, 30 and 00.
                for (int f = 0; f < 6; ++f)
                    fields[f] = text.Mid(2 * f, 2);
            }
        }
    }
}

void CHarmMemoryDlg2::ApplyTimeControls() { UpdateTimedControls(); }

// Serves both the first display and each click on the check box. It reads the controls first, so
// the check box must already show the right state when it is called.
void CHarmMemoryDlg2::UpdateTimedControls()
{
    UpdateData(true);
    const bool on = m_bTimed;
    EnableControl(this, kStartNow, on);
    EnableControl(this, kStopNow, on);
    for (int f = 0; f < 6; ++f) {
        EnableControl(this, kStartIds[f], on);
        EnableControl(this, kStopIds[f], on);
    }
    UpdateRecordingTime();
}

void CHarmMemoryDlg2::UpdateTimeData(bool save)
{
    if (save) {
        m_bTimed = GetCheck(this, kTimedCheck);
        for (int f = 0; f < 6; ++f) {
            m_astrStart[f] = GetText(kStartIds[f]);
            m_astrStop[f] = GetText(kStopIds[f]);
        }
        return;
    }
    SetCheck(this, kTimedCheck, m_bTimed);
    for (int f = 0; f < 6; ++f) {
        SetText(kStartIds[f], m_astrStart[f]);
        SetText(kStopIds[f], m_astrStop[f]);
    }
}

void CHarmMemoryDlg2::BindTimeHandlers()
{
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateTimedControls(); }, kTimedCheck);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNow(true); }, kStartNow);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNow(false); }, kStopNow);
    for (int f = 0; f < 6; ++f) {
        for (int which = 0; which < 2; ++which) {
            const int id = which == 0 ? kStartIds[f] : kStopIds[f];
            // The index and the side are captured by value, so one handler body serves the twelve
            // fields.
            Bind(wxEVT_TEXT, [this, f, which](wxCommandEvent&) {
                if (m_bLoading)
                    return;
                UpdateData(true);
                CString& text = which == 0 ? m_astrStart[f] : m_astrStop[f];
                // The filter works on the member itself, so the result must be written back below
                // before UpdateRecordingTime reads the controls again.
                switch (f) {
                case 0: FilterYearText(text); break;
                case 1: FilterMonthText(text); break;
                case 2: FilterDayText(text); break;
                case 3: FilterHourText(text); break;
                case 4: FilterMinuteText(text); break;
                default: FilterSecondText(text); break;
                }
                UpdateData(false);
                UpdateRecordingTime();
            }, id);
        }
    }
}

// Reads the controls first so that the write pass keeps the user's edits in the other fields. The
// year is cut to two digits: 2024 becomes 24.
void CHarmMemoryDlg2::OnNow(bool start)
{
    UpdateData(true);
    const CTime now = CTime::GetCurrentTime();
    const int parts[6] = {now.GetYear() % 100, now.GetMonth(), now.GetDay(), now.GetHour(), now.GetMinute(),
                          now.GetSecond()};
    CString* fields = start ? m_astrStart : m_astrStop;
    for (int f = 0; f < 6; ++f)
        fields[f] = FormatC("%02d", parts[f]);
    UpdateData(false);
    UpdateRecordingTime();
}

// Pads even when the restriction is off, because the texts go into the setup either way. When it
// is on, the start must lie strictly before the stop; equal moments are rejected.
bool CHarmMemoryDlg2::CheckTimes()
{
    for (int f = 0; f < 6; ++f) {
        Pad2(m_astrStart[f]);
        Pad2(m_astrStop[f]);
    }
    UpdateData(false);
    if (!m_bTimed)
        return true;
    // Tuples compare from left to right, so the year decides first and the second last.
    auto moment = [](const CString* t) {
        return std::make_tuple(2000 + Number(t[0]), Number(t[1]), Number(t[2]), Number(t[3]), Number(t[4]),
                               Number(t[5]));
    };
    if (moment(m_astrStart) < moment(m_astrStop))
        return true;
    ShowMessageBoxIds(60664, 60199, this, 1);
    if (auto* edit = FindControl<wxTextCtrl>(this, 1160)) {
        edit->SetFocus();
        edit->SelectAll();
    }
    return false;
}

CString CHarmMemoryDlg2::TimeRestrictedRecordingTime(double capacity, int variables, int recordMode)
{
    // The twelve texts show two characters each.
    for (int f = 0; f < 6; ++f) {
        Pad2(m_astrStart[f]);
        Pad2(m_astrStop[f]);
    }
    // No bands are passed, as this dialog has a single start and stop.
    return HarmRecordingTime(capacity, variables, m_strInterval, recordMode, m_bTimed, nullptr, LoadLangString(326));
}

// The answer is stored before Create because OnInitDialog parses it. Once shown, the dialog
// destroys itself on OK or cancel, so the caller must not delete it; only a dialog that could not
// be created is deleted here.
CHarmMemoryBase* OpenHarmMemoryDialog(const CString& answerData, wxWindow* parent)
{
    CHarmMemoryBase* dlg = nullptr;
    bool created = false;
    if (UsesNewHarmonicNumbering(Inst())) {
        auto* d = new CHarmMemoryDlg2;
        d->m_strSetupAnswer = "," + answerData;
        created = d->Create(parent);
        dlg = d;
    } else {
        auto* d = new CHarmMemoryDlg;
        d->m_strSetupAnswer = "," + answerData;
        created = d->Create(parent);
        dlg = d;
    }
    if (!created) {
        delete dlg;
        return nullptr;
    }
    dlg->Show();
    return dlg;
}
