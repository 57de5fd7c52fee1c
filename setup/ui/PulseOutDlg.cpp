/*
 * Moves values between the template's controls and the members it shares with the inherited model,
 * then hands the finished setting to the link. OnInitDialog fills the controls first and binds
 * their events last; from then on, edits and choices are passed to inherited handlers by control
 * id. OnOK reads the controls back into the members, and every later step works on those members
 * until the command is sent.
 */
#include "setup/ui/PulseOutDlg.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "instrument/ChannelTemplates.h"
#include "platform/LangStrings.h"
#include "setup/ui/ChannelDlgControls.h"
#include "state/Instrument.h"
#include "state/IoChannelList.h"
#include "state/MainFrameState.h"
#include "variables/ui/WxVariableItemList.h"
#include "variables/VariableLists.h"

namespace {

constexpr int IDS_NO_PULSE_WEIGHTS = 63922;
constexpr int IDS_OUTPUT_PROGRESS = 60045;

// Gives -1 only for an empty list. A text that is not listed gives 0, so the first entry gets
// selected: with items "a" and "b", "b" gives 1 and "x" gives 0.
int IndexOf(const std::vector<CString>& items, const CString& text)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == text)
            return static_cast<int>(i);
    return items.empty() ? -1 : 0;
}

} // namespace

using namespace chdlg;

CPulseOutDlg::~CPulseOutDlg() { RunPostNcDestroy(); }

bool CPulseOutDlg::Create(wxWindow* parent)
{
    if (!CreateFromTemplate(IDD_PULSE_OUT, parent))
        return false;
    Show();
    return true;
}

void CPulseOutDlg::UpdateData(BOOL save)
{
    // Calls that come before the window is created do nothing, as there are no controls to read or
    // fill yet.
    if (!IsCreated())
        return;
    if (save) {
        GetSelection(this, 1075, m_nVariableIndex);
        GetSelection(this, 1074, m_nMode);
        GetText(this, 1069, m_strSetDU);
        GetText(this, 1079, m_strSetC);
        // The time is kept as text, not as an index. With nothing selected (-1) the earlier text
        // stays.
        if (wxChoice* time = Choice(this, 1003))
            if (time->GetSelection() >= 0)
                m_strTimeText = ToLatin1(time->GetStringSelection());
        if (auto* off = dynamic_cast<wxCheckBox*>(FindWindow(1401)))
            m_bDisabled = off->GetValue();
        GetSelection(this, 1076, m_nPulseWeightIndex);
        GetText(this, 1164, m_strSetAbs);
        GetSelection(this, 1008, m_nSetPrefix);
        return;
    }
    // The variable choice 1075 is missing from this direction: OnInitDialog fills and selects it
    // once, so a refresh leaves it alone.
    PutChoice(this, 1074, m_astrModeItems, m_nMode);
    PutText(this, 1069, m_strSetDU);
    PutText(this, 1079, m_strSetC);
    PutChoice(this, 1003, m_astrTimeItems, IndexOf(m_astrTimeItems, m_strTimeText));
    if (auto* off = dynamic_cast<wxCheckBox*>(FindWindow(1401)))
        off->SetValue(m_bDisabled != FALSE);
    PutChoice(this, 1076, m_astrPulseItems, m_nPulseWeightIndex);
    PutText(this, 1164, m_strSetAbs);
    PutChoice(this, 1008, m_astrPrefixItems, m_nSetPrefix);
}

void CPulseOutDlg::EnableItem(int id, BOOL on)
{
    CPulseOutModel::EnableItem(id, on);
    EnableControl(this, id, on);
}

void CPulseOutDlg::ShowItem(int id, BOOL on)
{
    CPulseOutModel::ShowItem(id, on);
    ShowControlAndLayout(this, id, on);
}

void CPulseOutDlg::LabelItem(int id, const CString& text)
{
    CPulseOutModel::LabelItem(id, text);
    LabelControl(this, id, text);
}

bool CPulseOutDlg::OnInitDialog()
{
    SetAffirmativeId(1);
    SetEscapeId(2);
    CenterOnParentWindow(this);
    if (wxChoice* variable = Choice(this, 1075)) {
        CWxVariableItemList items(variable);
        // This call writes the selected item's code back to m_nVariable. The index is read from
        // the control afterwards, so code and index describe the same entry.
        g_pInstrument->FillVariableCombo(&items, &m_nVariable, VARLIST_DIGITAL_OUTPUT, 0);
        m_nVariableIndex = variable->GetSelection();
    }
    if (const IoChannel* channel = Channel())
        SetTitle(FromLatin1(channel->GetTitle()));
    DisableParentWindow(this);
    LimitEdit(this, 1069, 3);
    LimitEdit(this, 1079, 1);
    InitControls();
    // Bound after InitControls, because wxTextCtrl::SetValue raises wxEVT_TEXT and filling the
    // edits would otherwise run the change handlers during setup.
    for (int id : {1069, 1079, 1164})
        if (wxTextCtrl* edit = Edit(this, id))
            edit->Bind(wxEVT_TEXT, &CPulseOutDlg::OnText, this);
    // Choice 1076 has no handler here; its selection is picked up by UpdateData(TRUE).
    for (int id : {1074, 1075, 1003, 1008})
        if (wxChoice* choice = Choice(this, id))
            choice->Bind(wxEVT_CHOICE, &CPulseOutDlg::OnChoice, this);
    Bind(wxEVT_BUTTON, &CPulseOutDlg::OnRatioButton, this, 107);
    return true;
}

void CPulseOutDlg::OnText(wxCommandEvent& event)
{
    if (event.GetId() == 1164)
        OnChangeSetAbs();
    else
        OnChangeSetPercent();
}

void CPulseOutDlg::OnChoice(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case 1074: OnSelChangeMode(); break;
    case 1075: OnSelChangeVariable(); break;
    case 1003: OnSelChangeTime(); break;
    case 1008: OnSelChangeSetPrefix(); break;
    default: break;
    }
}

void CPulseOutDlg::OnRatioButton(wxCommandEvent&) { OnRatioInfo(); }

void CPulseOutDlg::OnRatioInfo()
{
    float ct = 1, vt = 1, current = 5, voltage = 750;
    RatioInfoValues(&ct, &vt, &current, &voltage);
    OpenRatioInfo(this, ct, vt, current, voltage);
}

void CPulseOutDlg::OnOK()
{
    UpdateData(TRUE);
    StoreValueFields();
    StoreTimeText();
    PadFields();
    UpdateOutputKind();
    // Pulses without a weight list would go out with weight 0.
    if (LacksPulseWeights()) {
        ShowMessageBoxText(LoadLangString(IDS_NO_PULSE_WEIGHTS), ToLatin1(GetTitle()), this, 1);
        return;
    }
    // Reached only once the weight check has passed; a refused OK returns earlier, with the dialog
    // still open and nothing sent.
    StoreSettings();
    const CString text = BuildOutputText();
    int readBack = 0;
    const int command = ChooseCommand(&readBack);
    // readBack is captured by value, so the callback does not depend on this function's locals
    // still existing.
    SendAndClose(this, command, text, CString(), LoadLangString(IDS_OUTPUT_PROGRESS) + m_strChannelNumber,
        [readBack](CMainFrameState& frame) {
            // After the job the link reads the channel's setup back.
            frame.ClearPendingCodes();
            // AddPendingCode takes the first slot holding 0, so after the clear this code lands in
            // slot 0. Clearing second would wipe it.
            frame.AddPendingCode(readBack);
        });
}
