/*
 * Shows the setup of one recording file, either locked for viewing or open for defining a new
 * file. The constructor splits the configuration into members, ShowMembers writes them to the
 * controls, and ReadMembers must fetch the user's edits before a handler uses or rewrites the
 * members. The selected file type decides the interval control, its unit and the variables on
 * offer, so it is set before those are filled. OnOK checks the entries, builds the "W95="
 * parameter, queues the command and hands over to a progress window.
 */
#include "memory/files/ui/FlashSetupDlg.h"

#include <ctime>

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "platform/LangStrings.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/ProgressDlg.h"
#include "instrument/DateTimeText.h"
#include "instrument/SharedText.h"
#include "instrument/ValueParse.h"
#include "instrument/Variables.h"
#include "variables/ComboCodeList.h"
#include "variables/VariableLists.h"
#include "memory/files/ui/FlashMemoryDlg.h"
#include "memory/ui/TestListBox.h"

namespace {

// Year, month, day, hour, minute, second.
const int kStartIds[6] = {1165, 1164, 1163, 1157, 1158, 1159};
// Same order as kStartIds, the text arrays and FilterField, so one index means the same field in
// all of them.
const int kStopIds[6] = {1168, 1167, 1166, 1160, 1161, 1162};
// Two digits each, because ShowIntegrationTime looks for minutes written as "%02ld".
const char* const kMinutes[] = {"01", "05", "10", "15", "30", "60"};

void FilterField(int index, CString& text)
{
    switch (index) {
    case 0: FilterYearText(text); break;
    case 1: FilterMonthText(text); break;
    case 2: FilterDayText(text); break;
    case 3: FilterHourText(text); break;
    case 4: FilterMinuteText(text); break;
    default: FilterSecondText(text); break;
    }
}

} // namespace

CFlashSetupDlg::CFlashSetupDlg(const CString& config)
{
    // The added comma makes the item numbers of ExtractListItem agree with the field numbers
    // counted from 1, so FillVariableList finds the variables as item 6.
    m_strConfig = "," + config;
    const RecordingFileConfig parsed = ParseRecordingFileConfig(config);
    m_nConfigType = parsed.nFileType;
    m_nFlag = parsed.nFlag;
    m_strIntegrationTime = parsed.strIntegrationTime;
    m_bClockMode = parsed.nClockMode;
    for (int i = 0; i < 6; ++i) {
        m_astrStart[i] = parsed.astrStart[i];
        m_astrStop[i] = parsed.astrStop[i];
    }
    m_strUnit = "Min";
    // Viewing is the default; OpenFlashSetupDialog sets the wanted mode before Create.
    m_bViewOnly = TRUE;
}

CFlashSetupDlg::~CFlashSetupDlg() { RunPostNcDestroy(); }

bool CFlashSetupDlg::Create(wxWindow* parent)
{
    if (!CreateFromTemplate(IDD_FLASH_SETUP, parent))
        return false;
    Show();
    return true;
}

void CFlashSetupDlg::PostNcDestroy()
{
    CMainFrameState* frame = GetMainFrame();
    // Clears the frame's pointer only if it still names this dialog, not one opened later.
    if (frame && frame->m_pFlashSetupDlg == this)
        frame->m_pFlashSetupDlg = nullptr;
}

// List positions are not file types, because some models and wiring mode 9 offer a shorter list.
// All code here takes the type from this translation. Without the control, position 0 is assumed.
int CFlashSetupDlg::CurrentFileType() const
{
    return FileTypeFromComboIndex(m_cbFileType ? m_cbFileType->GetSelection() : 0);
}

bool CFlashSetupDlg::OnInitDialog()
{
    CInstrument& inst = *g_pInstrument;
    m_cbFileType = FindControl<wxChoice>(this, IDC_FS_FILE_TYPE);
    m_cbInterval = FindControl<wxChoice>(this, IDC_FS_INTERVAL);
    m_lstVariables = CTestListBox::AttachToTemplate(this, IDC_FS_VARIABLES, false);
    if (wxTextCtrl* seconds = FindControl<wxTextCtrl>(this, IDC_FS_SECONDS)) {
        // Four digits typed as minutes give at most 9999 * 60 = 599940 seconds, which still fits
        // the six digits of the command.
        seconds->SetMaxLength(4);
        seconds->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    }
    for (int i = 0; i < 6; ++i)
        for (int id : {kStartIds[i], kStopIds[i]})
            if (wxTextCtrl* edit = FindControl<wxTextCtrl>(this, id))
                edit->SetMaxLength(2);

    // File types: items 1..4 of 60639, without the harmonics one where the
    // model lacks it, only the last in wiring mode 9.
    const CString types = LoadLangString(60639);
    if (m_cbFileType) {
        m_cbFileType->Clear();
        // The harmonics test comes first, so wiring mode 9 shortens the list only on models that
        // have that file type.
        if (!HasHarmonicFileType()) {
            for (int item : {1, 2, 4})
                m_cbFileType->Append(FromLatin1(ExtractListItem(types, item, ',')));
        } else if (inst.m_nWiringMode == 9) {
            m_cbFileType->Append(FromLatin1(ExtractListItem(types, 4, ',')));
        } else {
            for (int item = 1; item <= 4; ++item)
                m_cbFileType->Append(FromLatin1(ExtractListItem(types, item, ',')));
        }
    }
    if (m_cbInterval) {
        m_cbInterval->Clear();
        for (const char* minutes : kMinutes)
            m_cbInterval->Append(minutes);
        if (OffersDmdInterval())
            m_cbInterval->Append("DMD");
        m_cbInterval->SetSelection(0);
    }
    ShowMembers();
    if (m_cbFileType) {
        const int position = ComboIndexFromFileType(m_nConfigType);
        // A position past the end of a shortened list falls back to the first entry.
        m_cbFileType->SetSelection(position < static_cast<int>(m_cbFileType->GetCount()) ? position : 0);
    }
    EnableDateFields();
    // Viewing leaves only the Close button, editing only OK and Cancel.
    if (m_bViewOnly) {
        for (int id : {int(IDC_FS_FILE_TYPE), int(IDC_FS_CLOCK_MODE), int(IDC_FS_FLAG), int(IDC_FS_SECONDS), 1159, int(IDC_FS_INTERVAL),
                       int(IDC_FS_SELECT_ALL), int(IDC_FS_CLEAR_ALL)})
            if (wxWindow* control = FindControlWindow(this, id))
                control->Enable(false);
        if (m_lstVariables)
            m_lstVariables->m_crBackground = CTestListBox::kLockedColour;
        ShowControl(IDOK, false);
        ShowControl(IDCANCEL, false);
    } else {
        ShowControl(IDC_FS_CLOSE, false);
        if (m_lstVariables)
            m_lstVariables->m_crBackground = CTestListBox::kEditableColour;
    }
    // The order matters. UpdateTypeControls can remove "DMD" and put the interval back to its
    // first entry, so the configured interval is selected after it.
    UpdateTypeControls();
    ShowIntegrationTime();
    FillVariableList();
    if (!m_strTitle.IsEmpty())
        SetTitle(GetTitle() + " - " + FromLatin1(m_strTitle));

    Bind(wxEVT_BUTTON, &CFlashSetupDlg::OnButton, this);
    Bind(wxEVT_CHECKBOX, &CFlashSetupDlg::OnCheck, this);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        if (event.GetId() == IDC_FS_FILE_TYPE)
            OnSelchangeFileType();
    });
    // Text events of the whole dialog arrive at OnDateText, which picks out the twelve date and
    // time fields by id.
    Bind(wxEVT_TEXT, &CFlashSetupDlg::OnDateText, this);
    if (wxSizer* sizer = GetSizer())
        sizer->SetSizeHints(this);
    CenterOnParentWindow(this);
    if (CMainFrameState* frame = GetMainFrame())
        frame->m_pFlashSetupDlg = this;
    // OnClose and OnCancel enable the parent again; OnOK leaves it disabled for the progress
    // window.
    DisableParentWindow(this);
    return true;
}

// Writes all members to the controls. m_bShowing is set meanwhile, so that text events caused by
// the writing do not send OnDateText back into this method.
void CFlashSetupDlg::ShowMembers()
{
    m_bShowing = true;
    auto setText = [this](int id, const CString& text) {
        if (wxTextCtrl* edit = FindControl<wxTextCtrl>(this, id)) {
            // An unchanged text is not written again, because ChangeValue would move the caret
            // while the user is typing.
            if (edit->GetValue() != FromLatin1(text))
                edit->ChangeValue(FromLatin1(text));
        } else {
            SetControlText(id, FromLatin1(text));
        }
    };
    setText(IDC_FS_SECONDS, m_strIntegrationTime);
    SetControlText(IDC_FS_UNIT, FromLatin1(m_strUnit));
    if (auto* flag = FindControl<wxCheckBox>(this, IDC_FS_FLAG))
        flag->SetValue(m_nFlag != 0);
    if (auto* clock = FindControl<wxCheckBox>(this, IDC_FS_CLOCK_MODE))
        clock->SetValue(m_bClockMode != 0);
    for (int i = 0; i < 6; ++i) {
        setText(kStartIds[i], m_astrStart[i]);
        setText(kStopIds[i], m_astrStop[i]);
    }
    m_bShowing = false;
}

// A control that is missing leaves its member as it was. The flag becomes 0 or 1, whatever other
// number the configuration held.
void CFlashSetupDlg::ReadMembers()
{
    if (auto* edit = FindControl<wxTextCtrl>(this, IDC_FS_SECONDS))
        m_strIntegrationTime = ToLatin1(edit->GetValue());
    if (auto* flag = FindControl<wxCheckBox>(this, IDC_FS_FLAG))
        m_nFlag = flag->GetValue() ? 1 : 0;
    if (auto* clock = FindControl<wxCheckBox>(this, IDC_FS_CLOCK_MODE))
        m_bClockMode = clock->GetValue() ? 1 : 0;
    for (int i = 0; i < 6; ++i) {
        if (auto* edit = FindControl<wxTextCtrl>(this, kStartIds[i]))
            m_astrStart[i] = ToLatin1(edit->GetValue());
        if (auto* edit = FindControl<wxTextCtrl>(this, kStopIds[i]))
            m_astrStop[i] = ToLatin1(edit->GetValue());
    }
}

void CFlashSetupDlg::UpdateTypeControls()
{
    const int type = CurrentFileType();
    // "DMD" is removed and added again on each call, so it never appears twice. The removed entry
    // may have been the selected one, hence the return to the first. It comes back only for type
    // 0, and not while m_nSetupRegD7 is 1.
    if (m_cbInterval && OffersDmdInterval()) {
        const int dmd = m_cbInterval->FindString("DMD");
        if (dmd != wxNOT_FOUND) {
            m_cbInterval->Delete(static_cast<unsigned>(dmd));
            m_cbInterval->SetSelection(0);
        }
        if (type == 0 && g_pInstrument->m_nSetupRegD7 != 1)
            m_cbInterval->Append("DMD");
    }
    const CString minutesUnit = ExtractListItem(LoadLangString(60305), 0, '/');
    const bool combo = type == 0 || type == 2;
    ShowControl(IDC_FS_INTERVAL, combo);
    ShowControl(IDC_FS_SECONDS, !combo);
    // Type 3 is entered in seconds, the others in minutes; OnOK converts by the same rule.
    m_strUnit = type == 3 ? CString("Sec") : minutesUnit;
    SetControlText(IDC_FS_UNIT, FromLatin1(m_strUnit));
    // One of the two interval controls has just replaced the other, so the sizer has to place them
    // again.
    Layout();
}

// Converts the configured seconds to what the visible control shows. For types 0 and 2, 900
// seconds select "15", and for type 0, 3660 seconds are 61 minutes and select "DMD". For type 1
// the member itself is rewritten, 5400 seconds becoming "0090" minutes, so a second call would
// divide by 60 again. Type 3 keeps its seconds.
void CFlashSetupDlg::ShowIntegrationTime()
{
    const int type = CurrentFileType();
    const long seconds = TextToInt(m_strIntegrationTime);
    if (type == 0 || type == 2) {
        const long minutes = seconds / 60;
        const CString text = (type == 0 && minutes == 61) ? CString("DMD") : FormatC("%02ld", minutes);
        // Compares only as many characters as the wanted text has. If no entry fits, as with 20
        // minutes, the selection stays where it was.
        if (m_cbInterval)
            for (unsigned i = 0; i < m_cbInterval->GetCount(); ++i)
                if (ToLatin1(m_cbInterval->GetString(i)).Left(text.GetLength()).CompareNoCase(text) == 0) {
                    m_cbInterval->SetSelection(static_cast<int>(i));
                    break;
                }
    } else if (type == 1) {
        m_strIntegrationTime = FormatC("%04ld", seconds / 60);
        ShowMembers();
    }
}

// Lists the variables that suit the selected file type and marks those named in the configuration.
// Marks come from m_strConfig alone, so those the user has set by hand are gone after a change of
// type.
void CFlashSetupDlg::FillVariableList()
{
    if (!m_lstVariables)
        return;
    int code = -1;
    FillVariableComboWithNone(m_lstVariables, 0, &code, RecordingVariablePurpose(CurrentFileType()));
    const CString configured = ExtractListItem(m_strConfig, 6, ',');
    for (int i = 0; i < m_lstVariables->GetCount(); ++i) {
        m_lstVariables->SetItemData(i, 0);
        const CString id = VariableCodeToProtocolId(GetComboVariableCode(i));
        // An entry without a two-character id cannot occur in the configuration and stays
        // unmarked.
        if (id.GetLength() != 2)
            continue;
        // Steps by two to stay on the id boundaries: "0112" holds "01" and "12", but not "11".
        for (int at = 0; at + 1 < configured.GetLength(); at += 2)
            if (configured.Mid(at, 2) == id)
                m_lstVariables->SetItemData(i, 1);
    }
    m_lstVariables->Refresh();
}

// The date fields and their "now" buttons can be used only with the clock mode on and outside
// viewing.
void CFlashSetupDlg::EnableDateFields()
{
    const bool enable = m_bClockMode && !m_bViewOnly;
    for (int id : {static_cast<int>(IDC_FS_START_NOW), static_cast<int>(IDC_FS_STOP_NOW)})
        if (wxWindow* control = FindControlWindow(this, id))
            control->Enable(enable);
    for (int i = 0; i < 6; ++i)
        for (int id : {kStartIds[i], kStopIds[i]})
            if (wxWindow* control = FindControlWindow(this, id))
                control->Enable(enable);
}

// ShowIntegrationTime is not called here, since for type 1 it would take the minutes already in
// the member for seconds.
void CFlashSetupDlg::OnSelchangeFileType()
{
    UpdateTypeControls();
    FillVariableList();
}

// Fills the fields from the computer's local time. tm_year counts from 1900, so 2024 is 124 and
// gives "24"; tm_mon counts from 0.
void CFlashSetupDlg::SetNow(CString fields[6])
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    fields[0] = FormatC("%02d", local.tm_year % 100);
    fields[1] = FormatC("%02d", local.tm_mon + 1);
    fields[2] = FormatC("%02d", local.tm_mday);
    fields[3] = FormatC("%02d", local.tm_hour);
    fields[4] = FormatC("%02d", local.tm_min);
    fields[5] = FormatC("%02d", local.tm_sec);
}

void CFlashSetupDlg::OnButton(wxCommandEvent& event)
{
    switch (event.GetId()) {
    case IDC_FS_CLOSE:
        OnClose();
        break;
    case IDC_FS_SELECT_ALL:
    case IDC_FS_CLEAR_ALL:
        if (m_lstVariables) {
            for (int i = 0; i < m_lstVariables->GetCount(); ++i)
                m_lstVariables->SetItemData(i, event.GetId() == IDC_FS_SELECT_ALL ? 1 : 0);
            m_lstVariables->Refresh();
        }
        break;
    case IDC_FS_START_NOW:
    case IDC_FS_STOP_NOW:
        // ShowMembers rewrites every field, so edits not yet read into the members would be lost
        // without this.
        ReadMembers();
        SetNow(event.GetId() == IDC_FS_START_NOW ? m_astrStart : m_astrStop);
        ShowMembers();
        break;
    default:
        event.Skip();
        break;
    }
}

void CFlashSetupDlg::OnCheck(wxCommandEvent& event)
{
    if (event.GetId() != IDC_FS_CLOCK_MODE) {
        event.Skip();
        return;
    }
    // EnableDateFields goes by m_bClockMode, which has to take over the new state of the box
    // first.
    ReadMembers();
    EnableDateFields();
}

// Filters a date or time field at each change. All fields are read, the one that sent the event is
// filtered, and ShowMembers puts back only texts that differ.
void CFlashSetupDlg::OnDateText(wxCommandEvent& event)
{
    event.Skip();
    if (m_bShowing)
        return;
    for (int i = 0; i < 6; ++i) {
        for (int side = 0; side < 2; ++side) {
            const int id = side ? kStopIds[i] : kStartIds[i];
            if (event.GetId() != id)
                continue;
            ReadMembers();
            FilterField(i, side ? m_astrStop[i] : m_astrStart[i]);
            ShowMembers();
            return;
        }
    }
}

void CFlashSetupDlg::OnClose() { EnableParentAndDestroy(this); }

void CFlashSetupDlg::OnCancel() { EnableParentAndDestroy(this); }

// Checks the entries in turn and sends the command only when all have passed. Up to that point
// each return leaves the dialog open with the user's entries.
void CFlashSetupDlg::OnOK()
{
    if (m_bViewOnly)
        return;
    CMainFrameState& frame = *GetMainFrame();
    CInstrument& inst = *g_pInstrument;
    ReadMembers();
    if (m_bClockMode) {
        int y1 = TextToInt(m_astrStart[0]), mo1 = TextToInt(m_astrStart[1]), d1 = TextToInt(m_astrStart[2]);
        int y2 = TextToInt(m_astrStop[0]), mo2 = TextToInt(m_astrStop[1]), d2 = TextToInt(m_astrStop[2]);
        // The function below subtracts 1900 from the year, so it relies on NormalizeDate turning
        // the two-digit year into a full one.
        NormalizeDate(y1, mo1, d1);
        NormalizeDate(y2, mo2, d2);
        auto when = [](int y, int mo, int d, const CString t[6]) {
            std::tm tm {};
            tm.tm_year = y - 1900;
            tm.tm_mon = mo - 1;
            tm.tm_mday = d;
            tm.tm_hour = TextToInt(t[3]);
            tm.tm_min = TextToInt(t[4]);
            tm.tm_sec = TextToInt(t[5]);
            // A negative value lets mktime decide whether daylight saving time applies on that
            // date.
            tm.tm_isdst = -1;
            return std::mktime(&tm);
        };
        // Equal times are refused too: the stop must lie after the start.
        if (when(y1, mo1, d1, m_astrStart) >= when(y2, mo2, d2, m_astrStop)) {
            ShowMessageBoxIds(60664, 60255, this, 1);
            return;
        }
    }
    const int type = CurrentFileType();
    // On these models a second file of the same type is refused. The check needs the directory
    // text of the open memory dialog and is passed over without one.
    if (inst.HasMemoryLettersRDNoF() && frame.m_pFlashMemoryDlg &&
        DirectoryHasFileType(frame.m_pFlashMemoryDlg->m_strDirectory, type)) {
        ShowMessageBoxIds(60665, 60255, this, 0);
        return;
    }
    long seconds = 0;
    if (type == 0 || type == 2) {
        const CString chosen = m_cbInterval ? ToLatin1(m_cbInterval->GetStringSelection()) : CString();
        // "15" gives 900 seconds. Text that is no number gives -1, which the range check below
        // catches together with zero.
        seconds = IntervalMinutesToSeconds(chosen);
    } else if (type == 1) {
        seconds = IntervalMinutesToSeconds(m_strIntegrationTime);
    } else {
        // Type 3 is already in seconds. An empty field is turned into -1 to fail the same check.
        seconds = m_strIntegrationTime.IsEmpty() ? -1 : TextToInt(m_strIntegrationTime);
    }
    // An interval that is no number, none, or too long for the six digits
    // of the command is not sent; the dialog stays open and says why.
    if (seconds <= 0 || seconds > 999999) {
        ShowMessageBoxText("\nThe recording interval must be at least 1 second and at most 999999 seconds "
                           "(16666 minutes).",
            LoadLangString(60255), this, 1);
        return;
    }
    CString variables;
    // Joins the ids of the marked variables without separators, in list order. With none marked,
    // nothing is sent and the dialog stays open.
    if (m_lstVariables)
        for (int i = 0; i < m_lstVariables->GetCount(); ++i)
            if (m_lstVariables->GetItemData(i)) {
                const CString id = VariableCodeToProtocolId(GetComboVariableCode(i));
                if (id.GetLength() == 2)
                    variables += id;
            }
    if (variables.IsEmpty())
        return;
    m_strConfig = BuildRecordingFileConfig(type, m_nFlag, seconds, m_bClockMode, m_astrStart, m_astrStop, variables);

    frame.PrepareCommandQueue();
    // The parameter is appended to the command's text, so PrepareCommandQueue has to come before
    // it.
    frame.m_astrCommandText[CMD_W95_159] += m_strConfig;
    if (!frame.SetQueuedCommands({CMD_W95_159}))
        return;
    auto* progress = new CProgressDlg;
    frame.m_pProgressDlg = progress;
    progress->m_strLine2 = LoadLangString(60050);
    // The progress window belongs to the parent, because this dialog is destroyed below and would
    // take its child windows with it.
    if (progress->Create(IDD_PROGRESS, GetParent())) {
        progress->Show();
        frame.StartQueuedJob();
    }
    // The progress window keeps the memory-file list disabled until the job ends.
    Destroy();
}

// Title and mode are set between construction and Create, because OnInitDialog reads both. Returns
// null if the window could not be built; otherwise the dialog destroys itself on closing, and the
// caller must not delete it.
CFlashSetupDlg* OpenFlashSetupDialog(const CString& config, const CString& title, BOOL viewOnly, wxWindow* parent)
{
    auto* dlg = new CFlashSetupDlg(config);
    dlg->m_strTitle = title;
    dlg->m_bViewOnly = viewOnly;
    if (!dlg->Create(parent)) {
        delete dlg;
        return nullptr;
    }
    return dlg;
}
