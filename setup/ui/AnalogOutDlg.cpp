#include "setup/ui/AnalogOutDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "instrument/ChannelTemplates.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "instrument/ui/RatioInfoDlg.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/ProgressDlg.h"
#include "setup/IoChannelSetup.h"
#include "setup/ui/InOutListDlg.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/IoChannelList.h"
#include "state/MainFrameState.h"
#include "variables/ComboCodeList.h"
#include "variables/ui/HarmonicComponentDialog.h"
#include "variables/ui/WxVariableItemList.h"
#include "variables/VariableLists.h"

namespace {

constexpr int IDC_AO_VARIABLE = 1068;
constexpr int IDC_AO_MODE = 1062;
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
constexpr int IDS_NO_CHANNEL_COMMAND = 63920;

wxTextCtrl* Edit(wxWindow* dlg, int id) { return dynamic_cast<wxTextCtrl*>(dlg->FindWindow(id)); }
wxChoice* Choice(wxWindow* dlg, int id) { return dynamic_cast<wxChoice*>(dlg->FindWindow(id)); }

CString EditText(wxWindow* dlg, int id)
{
    wxTextCtrl* edit = Edit(dlg, id);
    return edit ? ToLatin1(edit->GetValue()) : CString();
}

// Writes an edit only when its text differs, and without a change event:
// linked fields then cannot call each other without end.
void PutEditText(wxWindow* dlg, int id, const CString& text)
{
    if (wxTextCtrl* edit = Edit(dlg, id))
        if (ToLatin1(edit->GetValue()) != text)
            edit->ChangeValue(FromLatin1(text));
}

// Refills a list when its items differ, then selects the position.
void PutChoice(wxWindow* dlg, int id, const std::vector<CString>& items, int selection)
{
    wxChoice* choice = Choice(dlg, id);
    if (!choice)
        return;
    bool same = choice->GetCount() == items.size();
    for (size_t i = 0; same && i < items.size(); ++i)
        same = ToLatin1(choice->GetString(static_cast<unsigned>(i))) == items[i];
    if (!same) {
        choice->Clear();
        for (const CString& item : items)
            choice->Append(FromLatin1(item));
    }
    const int count = static_cast<int>(choice->GetCount());
    choice->SetSelection(selection >= 0 && selection < count ? selection : wxNOT_FOUND);
}

int ChoiceSelection(wxWindow* dlg, int id)
{
    wxChoice* choice = Choice(dlg, id);
    return choice ? choice->GetSelection() : -1;
}

} // namespace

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
    if (!IsCreated())
        return;
    if (saveAndValidate) {
        m_strMaxFrac = EditText(this, IDC_AO_MAX_FRAC);
        m_strMaxInt = EditText(this, IDC_AO_MAX_INT);
        m_strMinFrac = EditText(this, IDC_AO_MIN_FRAC);
        m_strMinInt = EditText(this, IDC_AO_MIN_INT);
        m_nMode = ChoiceSelection(this, IDC_AO_MODE);
        m_strMinAbs = EditText(this, IDC_AO_MIN_ABS);
        m_strMaxAbs = EditText(this, IDC_AO_MAX_ABS);
        m_nMaxPrefix = ChoiceSelection(this, IDC_AO_MAX_PREFIX);
        m_nMinPrefix = ChoiceSelection(this, IDC_AO_MIN_PREFIX);
        const int sel = ChoiceSelection(this, IDC_AO_VARIABLE);
        m_nVarCode = sel < 0 ? -1 : GetComboVariableCode(sel);
        return;
    }
    PutChoice(this, IDC_AO_MODE, m_astrModeItems, m_nMode);
    PutEditText(this, IDC_AO_MAX_FRAC, m_strMaxFrac);
    PutEditText(this, IDC_AO_MAX_INT, m_strMaxInt);
    PutEditText(this, IDC_AO_MIN_FRAC, m_strMinFrac);
    PutEditText(this, IDC_AO_MIN_INT, m_strMinInt);
    PutEditText(this, IDC_AO_MIN_ABS, m_strMinAbs);
    PutEditText(this, IDC_AO_MAX_ABS, m_strMaxAbs);
    PutChoice(this, IDC_AO_MAX_PREFIX, m_astrPrefixItems, m_nMaxPrefix);
    PutChoice(this, IDC_AO_MIN_PREFIX, m_astrPrefixItems, m_nMinPrefix);
}

bool CAnalogOutDlg::OnInitDialog()
{
    SetAffirmativeId(1);
    SetEscapeId(2);
    CenterOnParentWindow(this);
    CInstrument& inst = *g_pInstrument;
    if (wxChoice* variable = Choice(this, IDC_AO_VARIABLE)) {
        CWxVariableItemList items(variable);
        inst.FillVariableCombo(&items, &m_nVariable, VARLIST_ANALOG_OUTPUT, 0);
    }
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
    PadLeftWithZeros(m_strMinInt, IntWidth());
    PadLeftWithZeros(m_strMaxInt, IntWidth());
    UpdateData(FALSE);
    m_nMode = GetProfileInt(m_strSection, "Mode Analog " + m_strChannelNumber, 0);
    if (channel)
        SetTitle(FromLatin1(channel->GetTitle()));
    DisableParentWindow(this);
    const int sel = ChoiceSelection(this, IDC_AO_VARIABLE);
    OnVariableChosen(sel < 0 ? -1 : GetComboVariableCode(sel));
    EnableValueControls(m_nVarCode < 0);
    m_bInitializing = FALSE;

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

void CAnalogOutDlg::EnableValueControls(BOOL noVariable)
{
    for (int id : {IDC_AO_MODE, IDC_AO_MIN_INT, IDC_AO_MIN_FRAC, IDC_AO_MAX_INT, IDC_AO_MAX_FRAC, IDC_AO_MIN_ABS,
                   IDC_AO_MAX_ABS, IDC_AO_MAX_PREFIX, IDC_AO_MIN_PREFIX})
        if (wxWindow* control = FindWindow(id))
            control->Enable(!noVariable);
}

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

void CAnalogOutDlg::OnSelChangeVariable()
{
    UpdateData(TRUE);
    const int code = m_nVarCode;
    if (code >= 100 && code <= 106 && !m_bInitializing)
        RunHarmonicPicker(code);
    OnVariableChosen(code);
    EnableValueControls(code < 0);
}

void CAnalogOutDlg::RunHarmonicPicker(int code)
{
    const IoChannel* channel = Channel();
    CHarmonicComponentDialog picker(HARMPICK_ANALOG_OUTPUT, channel ? channel->nNumber : 0, code - 99, this,
        static_cast<UINT>(HarmonicPickerTemplate()));
    picker.DoModal();
}

void CAnalogOutDlg::OnOK()
{
    CMainFrameState& frame = *GetMainFrame();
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
    if (!command) {
        // The settings are kept; the instrument has no command for it.
        ShowMessageBoxText(LoadLangString(IDS_NO_CHANNEL_COMMAND), ToLatin1(GetTitle()), this, 1);
        EnableParentAndDestroy(this);
        return;
    }
    QueueOneCommand(frame, command, params, suffix);
    auto* progress = new CProgressDlg;
    frame.m_pProgressDlg = progress;
    progress->m_strLine2 = LoadLangString(IDS_AO_PROGRESS) + m_strChannelNumber;
    if (progress->Create(IDD_PROGRESS, GetParent()))
        progress->Show();
    frame.StartQueuedJob();
    // The progress window gives the list back when the job ends.
    Destroy();
}

void CAnalogOutDlg::OnRatioInfo()
{
    UpdateData(TRUE);
    CInstrument& inst = *g_pInstrument;
    double ct = 0.0;
    double vt = 0.0;
    TextToScaledValue(GetProfileString("PROGR INSTR", "CT Ratio", "0001"), &ct);
    TextToScaledValue(GetProfileString("PROGR INSTR", "VT Ratio", "0001"), &vt);
    if (inst.IsKdx9201OrKdx9200Rel500() || inst.IsKdx9300() || inst.IsKdx7110() || inst.IsKdx7300OrKdx7140S()) {
        ct = 1.0;
        vt = 1.0;
    }
    auto* info = new CRatioInfoDlg(static_cast<float>(ct), static_cast<float>(vt), inst.m_fFsa3, inst.m_fFsv3);
    if (info->Create(this))
        info->Show();
    else
        delete info;
}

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
