/*
 * Moves the analog output channel's values between the window and CAnalogOutModel, and passes user
 * events on to the model's handlers. UpdateData(TRUE) reads the controls into the members and
 * UpdateData(FALSE) writes them back, so handlers that need current entries read first.
 * OnInitDialog fills and pads the controls before it binds the change events. OK stores the
 * settings, builds the command text and hands it to SendAndClose, while the module query fills the
 * shared command queue itself and leaves the dialog open.
 */
#include "setup/ui/AnalogOutDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "instrument/ChannelTemplates.h"
#include "instrument/ValueFormat.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "setup/ui/ChannelDlgControls.h"
#include "setup/ui/InOutListDlg.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/IoChannelList.h"
#include "state/MainFrameState.h"
#include "variables/ComboCodeList.h"
#include "variables/ui/HarmonicComponentDialog.h"
#include "variables/ui/WxVariableItemList.h"
#include "variables/VariableLists.h"
#include "state/ReportedValues.h"

namespace {

constexpr int IDC_AO_VARIABLE = 1068;
constexpr int IDC_AO_MODE = 1062;
// Each per-cent end is split over two edits, integer digits and fraction digits, which are read
// and written as separate strings.
constexpr int IDC_AO_MIN_INT = 1064;
constexpr int IDC_AO_MIN_FRAC = 1069;
constexpr int IDC_AO_MAX_INT = 1065;
constexpr int IDC_AO_MAX_FRAC = 1070;
constexpr int IDC_AO_MIN_ABS = 1009;
constexpr int IDC_AO_MAX_ABS = 1165;
constexpr int IDC_AO_MIN_PREFIX = 1008;
constexpr int IDC_AO_MAX_PREFIX = 1010;
constexpr int IDC_AO_QUERY = 1218;
constexpr int IDC_AO_RATIO = 1011;
constexpr int IDS_AO_PROGRESS = 60046;
constexpr int IDS_MODULE_STATUS = 61264;
constexpr int IDS_MODULE_HEADING = 61270;
constexpr int IDS_MODULE_NOTE = 61271;

} // namespace

using namespace chdlg;

CAnalogOutDlg::~CAnalogOutDlg() { RunPostNcDestroy(); }

bool CAnalogOutDlg::Create(wxWindow* parent)
{
    if (!CreateFromTemplate(IDD_ANALOG_OUT, parent))
        return false;
    Show();
    return true;
}

void CAnalogOutDlg::UpdateData(BOOL saveAndValidate)
{
    // Model code may call this before the window exists; the members then stay untouched instead
    // of being overwritten with empty control values.
    if (!IsCreated())
        return;
    if (saveAndValidate) {
        m_strMaxFrac = EditText(this, IDC_AO_MAX_FRAC);
        m_strMaxInt = EditText(this, IDC_AO_MAX_INT);
        m_strMinFrac = EditText(this, IDC_AO_MIN_FRAC);
        m_strMinInt = EditText(this, IDC_AO_MIN_INT);
        m_nMode = Selection(this, IDC_AO_MODE);
        m_strMinAbs = EditText(this, IDC_AO_MIN_ABS);
        m_strMaxAbs = EditText(this, IDC_AO_MAX_ABS);
        m_nMaxPrefix = Selection(this, IDC_AO_MAX_PREFIX);
        m_nMinPrefix = Selection(this, IDC_AO_MIN_PREFIX);
        // The list position is not the variable code, so it is translated; -1 stands for no
        // variable, which is also what EnableValueControls is asked about.
        const int sel = Selection(this, IDC_AO_VARIABLE);
        m_nVarCode = sel < 0 ? -1 : GetComboVariableCode(sel);
        return;
    }
    // The variable list is missing from this direction on purpose of the data flow: its selection
    // is only read here, and OnInitDialog fills it.
    PutChoice(this, IDC_AO_MODE, m_astrModeItems, m_nMode);
    PutText(this, IDC_AO_MAX_FRAC, m_strMaxFrac);
    PutText(this, IDC_AO_MAX_INT, m_strMaxInt);
    PutText(this, IDC_AO_MIN_FRAC, m_strMinFrac);
    PutText(this, IDC_AO_MIN_INT, m_strMinInt);
    PutText(this, IDC_AO_MIN_ABS, m_strMinAbs);
    PutText(this, IDC_AO_MAX_ABS, m_strMaxAbs);
    PutChoice(this, IDC_AO_MAX_PREFIX, m_astrPrefixItems, m_nMaxPrefix);
    PutChoice(this, IDC_AO_MIN_PREFIX, m_astrPrefixItems, m_nMinPrefix);
}

bool CAnalogOutDlg::OnInitDialog()
{
    SetAffirmativeId(1);
    SetEscapeId(2);
    CenterOnParentWindow(this);
    CInstrument& inst = *g_pInstrument;
    // The adapter lets the instrument fill the wxChoice without knowing the control; the list
    // offered is the one for analog outputs.
    if (wxChoice* variable = Choice(this, IDC_AO_VARIABLE)) {
        CWxVariableItemList items(variable);
        inst.FillVariableCombo(&items, &m_nVariable, VARLIST_ANALOG_OUTPUT, 0);
    }
    // The module query is offered only for a known channel whose sub-kind is not 1.
    const IoChannel* channel = Channel();
    if (!channel || channel->nSubKind == 1)
        ShowControl(IDC_AO_QUERY, false);
    UpdateData(FALSE);
    for (int id : {IDC_AO_MIN_INT, IDC_AO_MAX_INT})
        if (wxTextCtrl* edit = Edit(this, id))
            edit->SetMaxLength(static_cast<unsigned long>(IntWidth()));
    for (int id : {IDC_AO_MIN_FRAC, IDC_AO_MAX_FRAC})
        if (wxTextCtrl* edit = Edit(this, id))
            edit->SetMaxLength(2);
    // The strings are padded after the first write, so a second UpdateData(FALSE) is needed to
    // bring the padded form into the edits.
    PadLeftWithZeros(m_strMinInt, IntWidth());
    PadLeftWithZeros(m_strMaxInt, IntWidth());
    UpdateData(FALSE);
    // This sets the member only; the mode list shows it at the next UpdateData(FALSE).
    m_nMode = GetInstrumentInt(m_strSection, "Mode Analog " + m_strChannelNumber, 0);
    if (channel)
        SetTitle(FromLatin1(channel->GetTitle()));
    DisableParentWindow(this);
    const int sel = Selection(this, IDC_AO_VARIABLE);
    OnVariableChosen(sel < 0 ? -1 : GetComboVariableCode(sel));
    EnableValueControls(m_nVarCode < 0);
    // From here on a choice of a harmonic variable may open the picker; OnSelChangeVariable holds
    // it back while the flag is set.
    m_bInitializing = FALSE;

    // Bound last, so that filling the controls above does not run the change handlers or raise
    // m_nChangeEvents.
    for (int id : {IDC_AO_MIN_INT, IDC_AO_MIN_FRAC, IDC_AO_MAX_INT, IDC_AO_MAX_FRAC, IDC_AO_MIN_ABS, IDC_AO_MAX_ABS})
        if (wxTextCtrl* edit = Edit(this, id))
            edit->Bind(wxEVT_TEXT, &CAnalogOutDlg::OnText, this);
    for (int id : {IDC_AO_VARIABLE, IDC_AO_MIN_PREFIX, IDC_AO_MAX_PREFIX})
        if (wxChoice* choice = Choice(this, id))
            choice->Bind(wxEVT_CHOICE, &CAnalogOutDlg::OnChoice, this);
    Bind(wxEVT_BUTTON, &CAnalogOutDlg::OnOtherButton, this, IDC_AO_RATIO);
    Bind(wxEVT_BUTTON, &CAnalogOutDlg::OnOtherButton, this, IDC_AO_QUERY);
    return true;
}

// The variable list is left out of the ids, otherwise a channel without a variable could never be
// given one.
void CAnalogOutDlg::EnableValueControls(BOOL noVariable)
{
    for (int id : {IDC_AO_MODE, IDC_AO_MIN_INT, IDC_AO_MIN_FRAC, IDC_AO_MAX_INT, IDC_AO_MAX_FRAC, IDC_AO_MIN_ABS,
                   IDC_AO_MAX_ABS, IDC_AO_MAX_PREFIX, IDC_AO_MIN_PREFIX})
        if (wxWindow* control = FindWindow(id))
            control->Enable(!noVariable);
}

// The integer and fraction edits of one end lead to the same handler, since together they form one
// number. PutText writes without a change event, so values the dialog writes back through it
// neither come here nor count.
void CAnalogOutDlg::OnText(wxCommandEvent& event)
{
    ++m_nChangeEvents;
    switch (event.GetId()) {
    case IDC_AO_MIN_INT:
    case IDC_AO_MIN_FRAC:
        OnChangeMinPercent();
        break;
    case IDC_AO_MAX_INT:
    case IDC_AO_MAX_FRAC:
        OnChangeMaxPercent();
        break;
    case IDC_AO_MIN_ABS:
        OnChangeMinAbs();
        break;
    case IDC_AO_MAX_ABS:
        OnChangeMaxAbs();
        break;
    default:
        break;
    }
}

void CAnalogOutDlg::OnChoice(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case IDC_AO_VARIABLE:
        OnSelChangeVariable();
        break;
    case IDC_AO_MIN_PREFIX:
        OnSelChangeMinPrefix();
        break;
    case IDC_AO_MAX_PREFIX:
        OnSelChangeMaxPrefix();
        break;
    default:
        break;
    }
}

void CAnalogOutDlg::OnOtherButton(wxCommandEvent& event)
{
    if (event.GetId() == IDC_AO_RATIO)
        OnRatioInfo();
    else if (event.GetId() == IDC_AO_QUERY)
        OnQueryModule();
}

// The controls are read first because the code comes from the list selection. Codes 100 to 106 run
// the modal picker before OnVariableChosen, so the model handles the choice after the picker has
// closed.
void CAnalogOutDlg::OnSelChangeVariable()
{
    UpdateData(TRUE);
    const int code = m_nVarCode;
    if (code >= 100 && code <= 106 && !m_bInitializing)
        RunHarmonicPicker(code);
    OnVariableChosen(code);
    EnableValueControls(code < 0);
}

// The picker takes a number counted from 1: code 100 becomes 1 and code 106 becomes 7. Channel
// number 0 is passed when there is no channel. The result of DoModal is not used, so the caller
// goes on the same way after OK and Cancel.
void CAnalogOutDlg::RunHarmonicPicker(int code)
{
    const IoChannel* channel = Channel();
    CHarmonicComponentDialog picker(HARMPICK_ANALOG_OUTPUT, channel ? channel->nNumber : 0, code - 99, this,
        static_cast<UINT>(HarmonicPickerTemplate()));
    picker.DoModal();
}

// The settings are stored before the text is built, so they are kept even when the text is empty
// and the dialog closes without a send. A command of 0 is passed on as it is; SendAndClose tells
// the user about it.
void CAnalogOutDlg::OnOK()
{
    UpdateData(TRUE);
    StoreSettings();
    const CString text = BuildOutputText();
    if (text.IsEmpty()) {
        EnableParentAndDestroy(this);
        return;
    }
    CString params;
    CString suffix;
    const int command = ChooseCommand(text, &params, &suffix);
    SendAndClose(this, command, params, suffix, LoadLangString(IDS_AO_PROGRESS) + m_strChannelNumber);
}

// Reads the edits first so that the ratios reflect what is on the screen now, not the values last
// read. Both ratios start at 1.
void CAnalogOutDlg::OnRatioInfo()
{
    UpdateData(TRUE);
    float ct = 1.0f;
    float vt = 1.0f;
    RatioWindowRatios(&ct, &vt);
    OpenRatioInfo(this, ct, vt, g_pInstrument->m_fFsa3, g_pInstrument->m_fFsv3);
}

// Puts a single command in the first queue slot and resets the position before the two flags
// announce a job, so the flags never point at an old entry. The notice gets its texts before
// Create because its OnInitDialog copies them into the labels. If the notice cannot be built it is
// deleted and the query is queued all the same.
void CAnalogOutDlg::OnQueryModule()
{
    CMainFrameState& frame = *GetMainFrame();
    auto* wait = new CInOutWaitDlg;
    wait->m_strNote = LoadLangString(IDS_MODULE_NOTE);
    wait->m_strHeading = LoadLangString(IDS_MODULE_HEADING);
    wait->m_strStatus = LoadLangString(IDS_MODULE_STATUS);
    if (!wait->Create(this))
        delete wait;
    frame.PrepareCommandQueue();
    g_anCommandQueue[0] = CMD_R7F_002;
    g_nQueuePos = 0;
    g_bQueuedJob = TRUE;
    g_bSendNextQueued = TRUE;
}
