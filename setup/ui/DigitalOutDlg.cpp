/*
 * Puts CDigitalOutModel on a window: the model decides values and control states, and the
 * overrides here carry them to the controls. Several templates share the class, so control access
 * goes through helpers that skip an absent id, and the band flag adds a second set-point. User
 * events are sorted by control id and passed to the model's handlers. OK reads the controls,
 * refuses a function the list does not offer, stores the settings, and sends the built text as one
 * command.
 */
#include "setup/ui/DigitalOutDlg.h"

#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/LangStrings.h"
#include "setup/AnalogOutModel.h"
#include "setup/ui/ChannelDlgControls.h"
#include "state/Instrument.h"
#include "state/IoChannelList.h"
#include "state/MainFrameState.h"
#include "variables/ui/HarmonicComponentDialog.h"
#include "variables/ui/WxVariableItemList.h"
#include "variables/VariableLists.h"

namespace {

constexpr int IDS_NO_FUNCTION = 63921;

} // namespace

using namespace chdlg;

CDigitalOutDlg::~CDigitalOutDlg() { RunPostNcDestroy(); }

bool CDigitalOutDlg::Create(int templateId, BOOL band, wxWindow* parent)
{
    // Both are set before the window is created, because UpdateData and the set-up code run during
    // creation may already depend on them.
    m_nTemplate = templateId;
    m_bBand = band;
    if (!CreateFromTemplate(templateId, parent))
        return false;
    Show();
    return true;
}

void CDigitalOutDlg::UpdateData(BOOL saveAndValidate)
{
    if (!IsCreated())
        return;
    if (saveAndValidate) {
        // GetSelection and GetText leave a member alone when its control is absent, so a value
        // this template does not show survives the read and is not replaced by an empty one.
        GetSelection(this, 1075, m_nVariableItem);
        if (IsDelayListModel()) {
            GetSelection(this, 1078, m_nDelayIndex);
            GetText(this, 1071, m_strHyst3);
        }
        GetText(this, 1073, m_strDelay);
        GetText(this, 1070, m_strHyst);
        GetText(this, 1069, m_strSetDU);
        GetSelection(this, 1074, m_nMode);
        GetText(this, 1079, m_strSetC);
        GetText(this, 1164, m_strSetAbs);
        GetSelection(this, 1005, m_nSetPrefix);
        // The second set-point is exchanged only in the band layout; otherwise its members keep
        // what they hold.
        if (m_bBand) {
            GetText(this, 1072, m_strSetDUNew);
            GetText(this, 1080, m_strSetCNew);
            GetText(this, 1062, m_strSetAbsNew);
            GetSelection(this, 1008, m_nSetPrefixNew);
        }
        return;
    }
    if (IsDelayListModel()) {
        // The delay list keeps the items it has and only the position is set, whereas the mode and
        // prefix lists are refilled when the model's items differ.
        PutSelection(this, 1078, m_nDelayIndex);
        PutText(this, 1071, m_strHyst3);
    }
    PutText(this, 1073, m_strDelay);
    PutText(this, 1070, m_strHyst);
    PutText(this, 1069, m_strSetDU);
    PutChoice(this, 1074, m_astrModeItems, m_nMode);
    PutText(this, 1079, m_strSetC);
    PutText(this, 1164, m_strSetAbs);
    PutChoice(this, 1005, m_astrPrefixItems, m_nSetPrefix);
    if (m_bBand) {
        PutText(this, 1072, m_strSetDUNew);
        PutText(this, 1080, m_strSetCNew);
        PutText(this, 1062, m_strSetAbsNew);
        PutChoice(this, 1008, m_astrPrefixItemsNew, m_nSetPrefixNew);
    }
}

// This and the next three overrides pass the state to the model first and then apply the same
// state to the control, so neither side misses a change made through the virtual call.
void CDigitalOutDlg::EnableItem(int id, BOOL on)
{
    CDigitalOutModel::EnableItem(id, on);
    EnableControl(this, id, on);
}

void CDigitalOutDlg::ShowItem(int id, BOOL on)
{
    CDigitalOutModel::ShowItem(id, on);
    ShowControlAndLayout(this, id, on);
}

void CDigitalOutDlg::LimitItem(int id, int length)
{
    CDigitalOutModel::LimitItem(id, length);
    LimitEdit(this, id, length);
}

void CDigitalOutDlg::LabelItem(int id, const CString& text)
{
    CDigitalOutModel::LabelItem(id, text);
    LabelControl(this, id, text);
}

bool CDigitalOutDlg::OnInitDialog()
{
    SetAffirmativeId(1);
    SetEscapeId(2);
    CenterOnParentWindow(this);
    CInstrument& inst = *g_pInstrument;
    if (wxChoice* variable = Choice(this, 1075)) {
        CWxVariableItemList items(variable);
        // Set-points and digital outputs are offered different variables, so the flag picks the
        // list.
        inst.FillVariableCombo(&items, &m_nVariable, m_bSetPoint ? VARLIST_SETPOINT : VARLIST_DIGITAL_OUTPUT,
            ChannelNumber());
        // The position is taken from the filled list, since the model works with m_nVariableItem
        // and UpdateData(FALSE) does not set this list.
        m_nVariableItem = variable->GetSelection();
    }
    if (const IoChannel* channel = Channel())
        SetTitle(FromLatin1(channel->GetTitle()));
    DisableParentWindow(this);
    // Runs before the events are bound, so the control changes it makes do not come back through
    // OnText or OnChoice.
    InitControls();

    // Edit 1070 is not bound: the hysteresis has no change handler and is picked up at the next
    // UpdateData(TRUE). Ids the template lacks are skipped.
    for (int id : {1073, 1069, 1079, 1164, 1071, 1072, 1080, 1062})
        if (wxTextCtrl* edit = Edit(this, id))
            edit->Bind(wxEVT_TEXT, &CDigitalOutDlg::OnText, this);
    // The delay is handled once more when its edit loses the focus, in addition to each change of
    // its text.
    if (wxTextCtrl* delay = Edit(this, 1073))
        delay->Bind(wxEVT_KILL_FOCUS, &CDigitalOutDlg::OnDelayFocusLost, this);
    for (int id : {1074, 1075, 1005, 1008})
        if (wxChoice* choice = Choice(this, id))
            choice->Bind(wxEVT_CHOICE, &CDigitalOutDlg::OnChoice, this);
    Bind(wxEVT_BUTTON, &CDigitalOutDlg::OnRatioButton, this, 1006);
    return true;
}

// Edits 1069 and 1079 hold two parts of one set-point and share a handler, as 1072 and 1080 do for
// the second one.
void CDigitalOutDlg::OnText(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case 1073: OnChangeDelay(); break;
    case 1069:
    case 1079: OnChangeSetPercent(); break;
    case 1164: OnChangeSetAbs(); break;
    case 1071: OnChangeHyst3(); break;
    case 1072:
    case 1080: OnChangeSetPercentNew(); break;
    case 1062: OnChangeSetAbsNew(); break;
    default: break;
    }
}

void CDigitalOutDlg::OnChoice(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case 1074: OnSelChangeMode(); break;
    case 1075: OnSelChangeVariable(); break;
    case 1005: OnSelChangeSetPrefix(); break;
    case 1008: OnSelChangeSetPrefixNew(); break;
    default: break;
    }
}

void CDigitalOutDlg::OnDelayFocusLost(wxFocusEvent& event)
{
    // Without Skip the control would not get its own focus handling, which wxWidgets needs for
    // this event.
    event.Skip();
    OnChangeDelay();
}

void CDigitalOutDlg::OnRatioButton(wxCommandEvent&) { OnRatioInfo(); }

// The picker counts from 1, so code 100 is passed as 1. The channel number and the set-point flag
// tell it which setting the choice belongs to.
void CDigitalOutDlg::RunHarmonicPicker(int code)
{
    CHarmonicComponentDialog picker(m_bSetPoint ? HARMPICK_SETPOINT : HARMPICK_DIGITAL_OUTPUT, ChannelNumber(),
        code - 99, this, static_cast<UINT>(CAnalogOutModel::HarmonicPickerTemplate()));
    picker.DoModal();
}

void CDigitalOutDlg::OnOK()
{
    // Must come first: the code tested below depends on the selection just read.
    UpdateData(TRUE);
    SetCounterCaption(CurrentCode());
    // A stored function the list does not offer: nothing to store or send.
    if (!m_bSetPoint && CurrentCode() >= 0 && DigitalOutFunction() == OUTFN_NONE) {
        ShowMessageBoxText(LoadLangString(IDS_NO_FUNCTION), ToLatin1(GetTitle()), this, 1);
        // The dialog stays open here, so the user can choose another function; nothing has been
        // stored yet.
        return;
    }
    // Stored before the text is built, so an empty text closes the dialog with the settings kept
    // and nothing sent.
    StoreSettings();
    const CString text = BuildSetPointText();
    if (text.IsEmpty()) {
        EnableParentAndDestroy(this);
        return;
    }
    // The chosen code becomes the channel's variable only once there is something to send, and
    // before ChooseCommand runs.
    m_nVariable = CurrentCode();
    SetCounterCaption(m_nVariable);
    CString ownCaption;
    const int command = ChooseCommand(&ownCaption);
    // The lambda may capture locals by reference because SendAndClose calls it before returning
    // and does not keep it. It writes slot 0, as just one command is queued, and only when
    // ChooseCommand gave a caption of its own.
    SendAndClose(this, command, text, CString(), ProgressLine(ownCaption), [&](CMainFrameState& frame) {
        if (!ownCaption.IsEmpty())
            frame.m_astrQueueCaption[0] = ownCaption;
    });
}

void CDigitalOutDlg::OnRatioInfo()
{
    // Brings the members up to date, so the ratios are worked out for the entries now on the
    // screen.
    UpdateData(TRUE);
    float ct = 1.0f;
    float vt = 1.0f;
    RatioWindowRatios(&ct, &vt);
    OpenRatioInfo(this, ct, vt, g_pInstrument->m_fFsa3, g_pInstrument->m_fFsv3);
}
