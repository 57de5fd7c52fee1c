/*
 * Runs two modal-style input-channel forms, one for an analog input and one for a counter. Each is
 * built from its template, and OnInitDialog fills the lists from the channel's model part and
 * disables the parent window. OnOK goes the other way: controls are read into the members, the
 * settings are stored, a command is chosen, and SendAndClose takes the command with its
 * parameters. Cancelling gives the parent back without storing anything.
 */
#include "setup/ui/InputChannelDlgs.h"

#include <wx/choice.h>
#include <wx/textctrl.h>

#include "instrument/ChannelTemplates.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "setup/ui/ChannelDlgControls.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/IoChannelList.h"
#include "state/MainFrameState.h"
#include "variables/ComboCodeList.h"
#include "variables/ui/WxVariableItemList.h"
#include "variables/VariableLists.h"
#include "state/ReportedValues.h"

using namespace chdlg;

namespace {

constexpr int IDS_ANALOG_IN_PROGRESS = 60108;
constexpr int IDS_COUNTER_PROGRESS = 60230;

// Replaces the entries of a choice and selects one by position. A position outside the new entries
// shows no selection, so position 3 with three entries leaves the choice blank.
void Fill(wxWindow* dlg, int id, const std::vector<CString>& items, int selection)
{
    wxChoice* choice = Choice(dlg, id);
    if (!choice)
        return;
    choice->Clear();
    for (const CString& item : items)
        choice->Append(FromLatin1(item));
    choice->SetSelection(selection >= 0 && selection < static_cast<int>(items.size()) ? selection : wxNOT_FOUND);
}

} // namespace

// ---- analog input ----

CAnalogInDlg::~CAnalogInDlg() { RunPostNcDestroy(); }

bool CAnalogInDlg::Create(wxWindow* parent)
{
    if (!CreateFromTemplate(IDD_ANALOG_IN, parent))
        return false;
    Show();
    return true;
}

bool CAnalogInDlg::OnInitDialog()
{
    SetAffirmativeId(1);
    SetEscapeId(2);
    CenterOnParentWindow(this);
    const std::vector<CString> units = UnitItems();
    // The positions are read before the lists are filled because Fill selects by m_nUnit and
    // m_nMode. The 1 matches the single entry put into list 1381.
    ReadListPositions(static_cast<int>(units.size()), 1);
    Fill(this, 1293, units, m_nUnit);
    Fill(this, 1381, {LoadLangString(61261)}, m_nMode);
    for (auto [id, text] : {std::pair<int, CString>(1380, m_strSetDec), std::pair<int, CString>(1379, m_strSetUnit)})
        if (wxTextCtrl* edit = Edit(this, id)) {
            edit->ChangeValue(FromLatin1(text));
            edit->SetMaxLength(static_cast<unsigned long>(Width()));
        }
    SetTitle(FromLatin1(Title()));
    DisableParentWindow(this);
    return true;
}

void CAnalogInDlg::OnOK()
{
    m_nMode = Selection(this, 1381);
    m_nUnit = Selection(this, 1293);
    // A list without a selection reports -1; the unit falls back to the first entry before it is
    // stored.
    if (m_nUnit < 0)
        m_nUnit = 0;
    m_strSetDec = EditText(this, 1380);
    m_strSetUnit = EditText(this, 1379);
    StoreSettings();
    CString params;
    const int command = ChooseCommand(&params);
    SendAndClose(this, command, params, m_strChannelNumber, LoadLangString(IDS_ANALOG_IN_PROGRESS) + m_strChannelNumber);
}

// ---- counter input ----

CCounterDlg::~CCounterDlg() { RunPostNcDestroy(); }

bool CCounterDlg::Create(wxWindow* parent)
{
    if (!CreateFromTemplate(IDD_COUNTER, parent))
        return false;
    Show();
    return true;
}

// Turns the selected line into a variable code through the table behind the combo, so list 1075
// must have been filled first. Returns -1 when no line is selected.
int CCounterDlg::SelectedCode() const
{
    const int sel = Selection(const_cast<CCounterDlg*>(this), 1075);
    return sel < 0 ? -1 : GetComboVariableCode(sel);
}

void CCounterDlg::FillResolutionCombo(int code, int selection) { Fill(this, 1003, ResolutionItems(code), selection); }

bool CCounterDlg::OnInitDialog()
{
    SetAffirmativeId(1);
    SetEscapeId(2);
    CenterOnParentWindow(this);
    if (wxChoice* variable = Choice(this, 1075)) {
        CWxVariableItemList items(variable);
        g_pInstrument->FillVariableCombo(&items, &m_nVariable, VARLIST_COUNTER_INPUT, 0);
        variable->Bind(wxEVT_CHOICE, &CCounterDlg::OnChoice, this);
    }
    if (const IoChannel* channel = Channel())
        SetTitle(FromLatin1(channel->GetTitle()));
    DisableParentWindow(this);
    BuildResolutionTexts();
    m_nResolution = GetInstrumentInt(m_strSection, "Counter Resolution " + m_strChannelNumber, 0);
    // Needs the variable list filled above, since its selection gives the code whose resolutions
    // are offered.
    FillResolutionCombo(SelectedCode(), ResolutionSelection());
    if (!ResolutionEnabled())
        if (wxWindow* list = FindWindow(1003))
            list->Enable(false);
    return true;
}

void CCounterDlg::OnChoice(wxCommandEvent&) { OnSelChangeVariable(); }

// The resolution position is read before the list is refilled, so the same position stays selected
// for the new variable. If the new list is shorter than that, nothing is selected.
void CCounterDlg::OnSelChangeVariable() { FillResolutionCombo(SelectedCode(), Selection(this, 1003)); }

void CCounterDlg::OnOK()
{
    CMainFrameState& frame = *GetMainFrame();
    const int code = SelectedCode();
    m_nResolution = Selection(this, 1003);
    if (m_nResolution < 0)
        m_nResolution = 0;
    StoreSettings(code);
    CString params;
    const int command = ChooseCommand(code, &params);
    if (command && IsSmallFamily()) {
        // After the job the link reads the counter's setup back.
        frame.ClearPendingCodes();
        frame.AddPendingCode(CMD_RC0);
    }
    SendAndClose(this, command, params, m_strChannelNumber, LoadLangString(IDS_COUNTER_PROGRESS));
}
