/*
 * Finds Ethernet-to-serial converters, shows the settings of the selected one and writes the
 * edited values back. Each reply becomes an AdapterSettings record in m_aConverterSettings, and
 * m_nSelectedConverter ties the list entry to its record. ShowSettings copies a record into
 * controls and members, ReadControls does the reverse. Searches and writes go through m_finder
 * while timer 1 watches them and lists the replies when they end. When the converter carries the
 * frame's own TCP link, a write instead runs through timers 2, 3, 6 and 7 in turn: the instrument
 * is switched first, then the converter, and then the link is brought back.
 */
#include "link/ui/CommSettingsDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/cursor.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include "instrument/ValueFormat.h"
#include "link/CaptureLog.h"
#include "link/LinkGlobals.h"
#include "link/net/NetConverter.h"
#include "link/net/SocketEx.h"
#include "link/ui/DialUpDlg.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "state/ReportedValues.h"

namespace {

constexpr UINT IDS_COMM_WAIT_TITLE = 31069;
constexpr UINT IDS_COMM_WAIT_LINE1 = 31082;
constexpr UINT IDS_COMM_WAIT_LINE2 = 31083;
constexpr UINT IDS_COMM_PARITIES = 60266;
constexpr UINT IDS_COMM_STOP_BITS = 62617;
constexpr UINT IDS_COMM_NOTHING_FOUND = 62605;
constexpr UINT IDS_COMM_CONFIRM_WRITE = 62606;
constexpr UINT IDS_COMM_SERIAL_PROGRESS = 60049;
constexpr UINT IDS_COMM_BAD_ADDRESS = 63960;
constexpr UINT IDS_COMM_RATE_NOT_FOR_LINK = 63961;

// The position in this table is the baud index kept in AdapterSettings and used by the rate list:
// index 3 is 9600, index 7 is 115200.
constexpr int kRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// Converters whose MAC ends in this range take every rate but have their
// serial side fixed.
constexpr int kFixedSerialFirst = 0x4100;
constexpr int kFixedSerialLast = 0x42FF;
constexpr int kNameLength = 50;
// The waiting window's two text lines.
constexpr int kWaitLine1 = 1079;
constexpr int kWaitLine2 = 1078;
// Upper limit for the time ShowWaitWindow spends on letting the window paint.
constexpr int kWaitPaintMs = 2000;

// Returns the item at a zero-based index of a comma-separated text, or an empty string when there
// are too few commas. In "P,None,Even,Odd" index 2 moves start to 2 and then 7, finds the next
// comma at 11 and returns the 4 characters "Even". Callers here start at index 1, so the first
// item of a language string is never shown.
CString CommaItem(const CString& text, int index)
{
    int start = 0;
    for (int i = 0; i < index; ++i) {
        const int comma = text.Find(',', start);
        if (comma < 0)
            return CString();
        start = comma + 1;
    }
    const int end = text.Find(',', start);
    return end < 0 ? text.Mid(start) : text.Mid(start, end - start);
}

// Reads exactly six bytes. The colon form matters to others: MacTail takes its last five
// characters, and OnConverterSelected compares whole texts to recognise the link's own converter.
CString MacText(const BYTE* mac)
{
    CString text;
    text.Format("%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

// The last two bytes of a MAC text as one number; -1 when it is too short.
int MacTail(const wxString& text)
{
    if (text.length() <= 4)
        return -1;
    // Five characters are two hex bytes and their colon: "00:11:22:33:41:7F" gives "41:7F", then
    // "417F", which is 0x417F.
    wxString tail = text.Right(5);
    tail.Replace(":", "");
    unsigned long value = 0;
    return tail.ToULong(&value, 16) ? static_cast<int>(value) : -1;
}

// The -1 that MacTail returns for an unreadable text lies below the range, so such an entry counts
// as not fixed.
BOOL IsFixedSerialTail(int tail)
{
    return tail >= kFixedSerialFirst && tail <= kFixedSerialLast;
}

// Four numbers 0 to 255 between dots, nothing else. The finder's own check
// only looks at the characters, so "10.0.0.300" would pass it and be sent
// as 10.0.0.44.
BOOL IsValidAddress(const CString& text)
{
    int parts = 0;
    int digits = 0;
    int value = 0;
    // The loop runs one step past the end and treats that step as a dot, so the last number is
    // checked like the others. An empty text or a trailing dot fails there because no digit came
    // before it.
    for (int i = 0; i <= text.GetLength(); ++i) {
        const char c = i < text.GetLength() ? text[i] : '.';
        if (c >= '0' && c <= '9') {
            // Stopping at the fourth digit also keeps value at 999 or less, so a long run of
            // digits cannot overflow it.
            if (++digits > 3)
                return FALSE;
            value = value * 10 + (c - '0');
        } else if (c == '.') {
            if (digits == 0 || value > 255)
                return FALSE;
            ++parts;
            digits = 0;
            value = 0;
        } else {
            return FALSE;
        }
    }
    return parts == 4;
}

wxChoice* Choice(wxWindow* dlg, int id)
{
    return FindControl<wxChoice>(dlg, id);
}

// An index outside the list is ignored and the present selection stays. Callers rely on this when
// they pass values from a converter reply or from the instrument's settings file.
void SelectIndex(wxWindow* dlg, int id, int index)
{
    if (wxChoice* c = Choice(dlg, id))
        if (index >= 0 && index < static_cast<int>(c->GetCount()))
            c->SetSelection(index);
}

// Gives -1 both for a missing control and for a list with nothing selected; ReadControls turns
// that into 0.
int Selection(wxWindow* dlg, int id)
{
    wxChoice* c = Choice(dlg, id);
    return c ? c->GetSelection() : -1;
}

void EnableControl(wxWindow* dlg, int id, bool enable)
{
    if (wxWindow* w = FindControlWindow(dlg, id))
        w->Enable(enable);
}

// ChangeValue sets the text without sending a text event, unlike SetValue.
void SetAddressText(wxWindow* dlg, int id, DWORD address)
{
    if (auto* t = FindControl<wxTextCtrl>(dlg, id))
        t->ChangeValue(FromLatin1(CAdapterFinder::FormatDottedQuad(address)));
}

} // namespace

// One set of times is shared by all dialogs of this class, so a change applies to every timer
// started afterwards.
CommSettingsTimes& CCommSettingsDlg::Times()
{
    static CommSettingsTimes times;
    return times;
}

std::function<int(const CString&, BOOL, wxWindow*)>& CCommSettingsDlg::MessageBox()
{
    // The function object is created on the first call and handed out by reference, so assigning
    // to it replaces the box for every later message of this dialog.
    static std::function<int(const CString&, BOOL, wxWindow*)> box =
        [](const CString& text, BOOL question, wxWindow* parent) {
            CMessageDlg dlg;
            dlg.m_nMode = 4;
            dlg.m_bSingleButton = !question;
            dlg.m_nIconKind = question ? 2 : 1;
            dlg.m_strText = "\n" + text;
            return dlg.DoModal(parent);
        };
    return box;
}

CCommSettingsDlg::CCommSettingsDlg()
{
    // Each timer gets its array index as id. StartTimer, KillTimer and the switch in OnTimer all
    // depend on the two being equal.
    for (size_t i = 0; i < m_timers.size(); ++i)
        m_timers[i].SetOwner(this, static_cast<int>(i));
    Bind(wxEVT_TIMER, &CCommSettingsDlg::OnTimer, this);
}

CCommSettingsDlg::~CCommSettingsDlg()
{
    for (wxTimer& t : m_timers)
        t.Stop();
    // Has to run in this destructor: once the base destructor is reached, a virtual call no longer
    // arrives at this class's PostNcDestroy.
    RunPostNcDestroy();
}

void CCommSettingsDlg::PostNcDestroy()
{
    // The pointer is cleared only while it still names this dialog, so a dialog opened later keeps
    // its entry.
    if (CMainFrameState* frame = GetMainFrame())
        if (frame->m_pCommSettingsDlg == this)
            frame->m_pCommSettingsDlg = nullptr;
}

// TRUE also guarantees that the main frame exists. Callers use their frame pointer after this test
// without checking it again.
BOOL CCommSettingsDlg::IsTcpLink() const
{
    CMainFrameState* frame = GetMainFrame();
    return frame && !frame->m_bSerialLink;
}

void CCommSettingsDlg::StartTimer(int id, int ms, bool oneShot)
{
    // Delays below 1 ms are raised to 1. The id must be a valid index into m_timers, 0 to 7.
    m_timers[id].Start(ms < 1 ? 1 : ms, oneShot ? wxTIMER_ONE_SHOT : wxTIMER_CONTINUOUS);
}

void CCommSettingsDlg::KillTimer(int id)
{
    m_timers[id].Stop();
}

BOOL CCommSettingsDlg::SelectedMacInSerialRange() const
{
    wxChoice* list = Choice(const_cast<CCommSettingsDlg*>(this), IDC_COMM_CONVERTERS);
    if (!list || list->GetSelection() < 0)
        return FALSE;
    return IsFixedSerialTail(MacTail(list->GetString(list->GetSelection())));
}

// Rebuilds the four serial lists and resets them to 9600, 8 data bits, the first parity and the
// first stop bits entry. The number of rates depends on the selected converter, so this must run
// after the converter list has its entries and before ShowSettings picks values.
void CCommSettingsDlg::FillSerialCombos()
{
    for (int id : {IDC_COMM_RATE, IDC_COMM_DATA_BITS, IDC_COMM_PARITY, IDC_COMM_STOP_BITS})
        if (wxChoice* c = Choice(this, id))
            c->Clear();
    int rates = 8;
    wxChoice* list = Choice(this, IDC_COMM_CONVERTERS);
    if (list && list->GetCount() > 0) {
        if (list->GetSelection() < 0)
            list->SetSelection(0);
        const wxString text = list->GetString(list->GetSelection());
        // Only a converter with a readable-length MAC outside the fixed range loses the last rate,
        // 115200. An empty converter list keeps all eight.
        if (text.length() > 4 && !IsFixedSerialTail(MacTail(text)))
            rates = 7;
    }
    if (wxChoice* c = Choice(this, IDC_COMM_RATE)) {
        for (int i = 0; i < rates; ++i)
            c->Append(wxString::Format("%d", kRates[i]));
        c->SetSelection(3);
    }
    if (wxChoice* c = Choice(this, IDC_COMM_DATA_BITS)) {
        c->Append("8");
        c->Append("7");
        c->SetSelection(0);
    }
    const CString parities = LoadLangString(IDS_COMM_PARITIES);
    if (wxChoice* c = Choice(this, IDC_COMM_PARITY)) {
        // Items 1 to 3 become list positions 0 to 2, which are the parity codes of the records:
        // none, even, odd.
        for (int i = 1; i <= 3; ++i)
            c->Append(FromLatin1(CommaItem(parities, i)));
        c->SetSelection(0);
    }
    if (wxChoice* c = Choice(this, IDC_COMM_STOP_BITS)) {
        c->Append(FromLatin1(CommaItem(LoadLangString(IDS_COMM_STOP_BITS), 1)));
        c->SetSelection(0);
    }
}

// Puts controls and carried-over members back to neutral values and empties the converter list.
// The serial lists must already be filled, since SelectIndex cannot pick index 3 from an empty
// one. The stored records and m_nSelectedConverter stay as they are, which lets timer 1 restore
// the selection afterwards.
void CCommSettingsDlg::ClearSettingsControls()
{
    SelectIndex(this, IDC_COMM_RATE, 3);
    SelectIndex(this, IDC_COMM_DATA_BITS, 0);
    SelectIndex(this, IDC_COMM_PARITY, 0);
    SelectIndex(this, IDC_COMM_STOP_BITS, 0);
    m_nPort = 0;
    m_nPort2 = 0;
    for (int id : {IDC_COMM_ADDRESS, IDC_COMM_NETMASK, IDC_COMM_GATEWAY})
        SetAddressText(this, id, 0);
    if (wxChoice* list = Choice(this, IDC_COMM_CONVERTERS))
        list->Clear();
    m_strOption36 = "00";
    m_strVersion = "0.0";
    m_nNumber37 = m_nNumber39 = m_nNumber41 = 0;
    m_byFlag43 = m_byFlag46 = m_byFlag10 = m_byFlag47 = 0;
    m_strName.Empty();
    EnableControl(this, IDC_COMM_WRITE, false);
    // Comes last because it copies the port and name just reset into their controls.
    UpdateData(FALSE);
}

// Port and name between the members and their controls.
void CCommSettingsDlg::UpdateData(BOOL save)
{
    auto* port = FindControl<wxTextCtrl>(this, IDC_COMM_PORT);
    auto* name = FindControl<wxTextCtrl>(this, IDC_COMM_NAME);
    if (save) {
        long value = 0;
        // A port that is not a number or is out of range leaves m_nPort at its former value
        // without a message.
        if (port && port->GetValue().Trim().Trim(false).ToLong(&value) && value >= 0 && value <= 32768)
            m_nPort = static_cast<int>(value);
        if (name)
            m_strName = ToLatin1(name->GetValue().Left(kNameLength));
    } else {
        if (port)
            port->ChangeValue(wxString::Format("%d", m_nPort));
        if (name)
            name->ChangeValue(FromLatin1(m_strName));
    }
}

// Shows one record and keeps its fields that have no control in members, so that ReadControls can
// put them back unchanged. The parity list must hold all three entries on entry, which
// FillSerialCombos sees to, because it is rebuilt here only for 7 data bits.
void CCommSettingsDlg::ShowSettings(const AdapterSettings& s)
{
    UpdateData(TRUE);
    wxChoice* list = Choice(this, IDC_COMM_CONVERTERS);
    if (list && list->GetSelection() < 0 && m_nSelectedConverter < static_cast<int>(list->GetCount()))
        list->SetSelection(m_nSelectedConverter);
    if (list && list->GetSelection() >= 0) {
        const wxString text = list->GetString(list->GetSelection());
        if (text.length() > 4) {
            // For a fixed converter the four serial lists still show the values but cannot be
            // changed.
            const bool fixed = IsFixedSerialTail(MacTail(text));
            for (int id : {IDC_COMM_RATE, IDC_COMM_DATA_BITS, IDC_COMM_PARITY, IDC_COMM_STOP_BITS})
                EnableControl(this, id, !fixed);
        }
    }
    SetAddressText(this, IDC_COMM_ADDRESS, s.dwIpAddress);
    SetAddressText(this, IDC_COMM_NETMASK, s.dwNetmask);
    SetAddressText(this, IDC_COMM_GATEWAY, s.dwGateway);
    m_nPort = s.nPort1;
    m_nPort2 = s.nPort2;
    SelectIndex(this, IDC_COMM_RATE, s.byBaudIndex);
    // Setting a selection from code sends no choice event, so the parity list has to be rebuilt by
    // a direct call when 7 data bits are shown.
    SelectIndex(this, IDC_COMM_DATA_BITS, s.byDataBitsIndex);
    if (s.byDataBitsIndex == 1)
        OnDataBitsChanged();
    // With 7 data bits the parity list starts at "even".
    SelectIndex(this, IDC_COMM_PARITY, s.byDataBitsIndex == 1 ? s.byParity - 1 : s.byParity);
    SelectIndex(this, IDC_COMM_STOP_BITS, s.byStopBitsIndex);
    // Kept as two hex digits; ReadControls parses it back with base 16.
    m_strOption36.Format("%02X", s.byOption36);
    m_nNumber37 = s.nNumber37;
    m_nNumber39 = s.nNumber39;
    m_nNumber41 = s.nNumber41;
    // The high byte is the major and the low byte the minor number: 0x0105 becomes "1.5", and
    // ReadControls turns that back into 1 * 256 + 5 = 261.
    m_strVersion.Format("%d.%d", (s.nVersion >> 8) & 0xFF, s.nVersion & 0xFF);
    m_byFlag43 = s.byFlag43;
    m_byFlag46 = s.byFlag46;
    m_byFlag10 = s.byFlag10;
    m_byFlag47 = s.byFlag47;
    // A reply shorter than 49 bytes is taken to carry no name. The field is emptied and disabled,
    // and a later write of this record then sends a zeroed name.
    if (s.nReplyLength < 49) {
        m_strName.Empty();
        EnableControl(this, IDC_COMM_NAME, false);
    } else {
        EnableControl(this, IDC_COMM_NAME, true);
        m_strName = CString(s.szName).Left(kNameLength);
    }
    UpdateData(FALSE);
}

BOOL CCommSettingsDlg::ReadTargetAddress(CString* target)
{
    // An empty target together with TRUE is the broadcast case. The callers test m_bUseAddress
    // themselves and then pass nullptr to the finder.
    target->Empty();
    if (!m_bUseAddress)
        return TRUE;
    auto* t = FindControl<wxTextCtrl>(this, IDC_COMM_TARGET);
    *target = t ? ToLatin1(t->GetValue().Trim().Trim(false)) : CString();
    if (!IsValidAddress(*target)) {
        CString message = LoadLangString(IDS_COMM_BAD_ADDRESS);
        // The language text marks the place of the rejected address with "@".
        message.Replace("@", *target);
        MessageBox()(message, FALSE, this);
        return FALSE;
    }
    return TRUE;
}

BOOL CCommSettingsDlg::ReadAddress(int id, DWORD* out)
{
    auto* t = FindControl<wxTextCtrl>(this, id);
    const CString text = t ? ToLatin1(t->GetValue().Trim().Trim(false)) : CString("0.0.0.0");
    if (!IsValidAddress(text)) {
        CString message = LoadLangString(IDS_COMM_BAD_ADDRESS);
        message.Replace("@", text);
        MessageBox()(message, FALSE, this);
        if (t)
            t->SetFocus();
        return FALSE;
    }
    *out = CAdapterFinder::ParseDottedQuad(text);
    return TRUE;
}

// On FALSE some of the addresses may already have been stored in the record, so callers pass a
// copy and take it over only on TRUE.
BOOL CCommSettingsDlg::ReadControls(AdapterSettings& s)
{
    if (!ReadAddress(IDC_COMM_ADDRESS, &s.dwIpAddress) || !ReadAddress(IDC_COMM_NETMASK, &s.dwNetmask)
        || !ReadAddress(IDC_COMM_GATEWAY, &s.dwGateway))
        return FALSE;
    UpdateData(TRUE);
    s.nPort1 = m_nPort;
    s.nPort2 = m_nPort2;
    // Without the lower limit of 0, a list with no selection would turn -1 into 255 in the BYTE
    // field.
    s.byBaudIndex = static_cast<BYTE>(std::max(0, Selection(this, IDC_COMM_RATE)));
    s.byDataBitsIndex = static_cast<BYTE>(std::max(0, Selection(this, IDC_COMM_DATA_BITS)));
    const int parity = std::max(0, Selection(this, IDC_COMM_PARITY));
    // With 7 data bits the list has no "none" entry, so position 0 means even, code 1, and
    // position 1 means odd, code 2. ShowSettings subtracts the same 1.
    s.byParity = static_cast<BYTE>(s.byDataBitsIndex == 1 ? parity + 1 : parity);
    s.byStopBitsIndex = static_cast<BYTE>(std::max(0, Selection(this, IDC_COMM_STOP_BITS)));
    s.byOption35 = 0;
    s.byOption36 = static_cast<BYTE>(strtol(m_strOption36.c_str(), nullptr, 16));
    s.nNumber37 = m_nNumber37;
    s.nNumber39 = m_nNumber39;
    s.nNumber41 = m_nNumber41;
    int major = 0, minor = 0;
    sscanf(m_strVersion.c_str(), "%d.%d", &major, &minor);
    s.nVersion = major * 256 + minor;
    s.byFlag43 = m_byFlag43;
    s.byFlag46 = m_byFlag46;
    s.byFlag10 = m_byFlag10;
    s.byFlag47 = m_byFlag47;
    // Clearing first leaves zeros behind a short name, so nothing of the previous name remains in
    // the record.
    memset(s.szName, 0, sizeof(s.szName));
    strncpy(s.szName, m_strName.c_str(), kNameLength);
    return TRUE;
}

// Fills the lists before anything selects from them, binds the handlers, and on a TCP link reads
// the link's converter so that it can be edited without a search. If that read fails, Write stays
// disabled until a search finds a converter.
bool CCommSettingsDlg::OnInitDialog()
{
    FillSerialCombos();
    m_nSelectedConverter = 0;
    ClearSettingsControls();
    if (CMainFrameState* frame = GetMainFrame(); frame && frame->m_pAlarmWnd)
        frame->SetAlarmWndText(kWaitLine1, LoadLangString(IDS_COMM_WAIT_TITLE));
    CenterOnParentWindow(this);
    DisableParentWindow(this);
    EnableControl(this, IDC_COMM_TARGET, m_bUseAddress);
    if (auto* r = FindControl<wxRadioButton>(this, IDC_COMM_BROADCAST))
        r->SetValue(true);
    if (auto* name = FindControl<wxTextCtrl>(this, IDC_COMM_NAME)) {
        m_nameFont = wxFont(wxFontInfo(12).FaceName("Arial").Bold());
        name->SetFont(m_nameFont);
        name->SetMaxLength(kNameLength);
    }
    if (auto* target = FindControl<wxTextCtrl>(this, IDC_COMM_TARGET))
        target->ChangeValue("0.0.0.0");
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSearch(); }, IDC_COMM_SEARCH);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnWriteSettings(); }, IDC_COMM_WRITE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDialUp(); }, IDC_COMM_DIAL_UP);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnConverterSelected(); }, IDC_COMM_CONVERTERS);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnDataBitsChanged(); }, IDC_COMM_DATA_BITS);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnBroadcast(); }, IDC_COMM_BROADCAST);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnUseAddress(); }, IDC_COMM_USE_ADDRESS);

    CMainFrameState* frame = GetMainFrame();
    if (IsTcpLink() && frame->m_pNetConverter) {
        AdapterSettings s;
        if (frame->m_pNetConverter->ReadSettings(frame->m_strTcpAddress, &s)) {
            // The record goes to index 0 because its MAC becomes the first entry of the list that
            // was just cleared.
            m_aConverterSettings[0] = s;
            m_strLinkConverterMac = MacText(s.abMac);
            if (wxChoice* list = Choice(this, IDC_COMM_CONVERTERS)) {
                list->Append(FromLatin1(m_strLinkConverterMac));
                list->SetSelection(0);
            }
            ShowSettings(s);
            m_bUseAddress = TRUE;
            EnableControl(this, IDC_COMM_TARGET, true);
            if (auto* r = FindControl<wxRadioButton>(this, IDC_COMM_USE_ADDRESS))
                r->SetValue(true);
            EnableControl(this, IDC_COMM_WRITE, true);
            // Run directly, as selecting from code sends no event. It rebuilds the rates for this
            // MAC and puts the link's address into the target field.
            OnConverterSelected();
        }
        // The instrument's own serial settings are the likely choice; those
        // another instrument reported are not this one's.
        const bool com2 = g_pInstrument && g_pInstrument->m_bHasCom2;
        // The stored baud number is the list index plus 2: the default 5 selects index 3, 9600. A
        // number below 2 gives a negative index, which SelectIndex ignores.
        SelectIndex(this, IDC_COMM_RATE, GetInstrumentInt("PROGR INSTR", com2 ? "Baud_COM2" : "Baud", 5) - 2);
        SelectIndex(this, IDC_COMM_PARITY, GetInstrumentInt("PROGR INSTR", com2 ? "Parity_COM2" : "Parity", 0));
    }
    return true;
}

void CCommSettingsDlg::OnCancel()
{
    // Stopped first, so that no tick starts another step of a write while the dialog is closing.
    for (wxTimer& t : m_timers)
        t.Stop();
    if (m_finder.IsSearching())
        m_finder.RequestStop();
    // The waiting window is closed only if this dialog opened it; the frame may be showing it for
    // something else.
    if (CMainFrameState* frame = GetMainFrame(); frame && m_bWaitShown && frame->m_pAlarmWnd)
        frame->CloseAlarmWnd();
    m_bWaitShown = FALSE;
    EnableParentAndDestroy(this);
}

void CCommSettingsDlg::OnBroadcast()
{
    // OnSearch and WriteConverter go by this flag and do not look at the radio buttons.
    m_bUseAddress = FALSE;
    EnableControl(this, IDC_COMM_TARGET, false);
}

void CCommSettingsDlg::OnUseAddress()
{
    m_bUseAddress = TRUE;
    EnableControl(this, IDC_COMM_TARGET, true);
}

void CCommSettingsDlg::OnDialUp()
{
    CDialUpDlg chooser;
    chooser.DoModal(this);
}

void CCommSettingsDlg::OnSearch()
{
    UpdateData(TRUE);
    // A second press during a search asks the running one to stop instead of starting another.
    if (m_finder.IsSearching()) {
        m_finder.RequestStop();
        return;
    }
    CString target;
    if (!ReadTargetAddress(&target))
        return;
    // Stays disabled until timer 1 has listed at least one converter.
    EnableControl(this, IDC_COMM_WRITE, false);
    ShowWaitWindow();
    m_nOperation = 0;
    // Started before the search, so that ticks arriving during it can show the status and pass on
    // a stop. The first tick after it ends lists the replies.
    StartTimer(1, Times().nPoll, false);
    m_finder.Search(m_bUseAddress ? target.c_str() : nullptr, ADAPTER_FIND);
    // A search that the user stopped ends without the "nothing found" message.
    if (m_finder.GetCount() == 0 && !m_finder.WasStopped())
        MessageBox()(LoadLangString(IDS_COMM_NOTHING_FOUND), FALSE, this);
    UpdateData(FALSE);
}

void CCommSettingsDlg::OnConverterSelected()
{
    FillSerialCombos();
    wxChoice* list = Choice(this, IDC_COMM_CONVERTERS);
    const int selected = list ? list->GetSelection() : -1;
    if (selected >= 0)
        m_nSelectedConverter = selected;
    ShowSettings(m_aConverterSettings[m_nSelectedConverter]);
    auto* target = FindControl<wxTextCtrl>(this, IDC_COMM_TARGET);
    if (target)
        target->ChangeValue("0.0.0.0");
    CMainFrameState* frame = GetMainFrame();
    if (IsTcpLink() && list && selected >= 0 && target
        && ToLatin1(list->GetString(selected)) == m_strLinkConverterMac) {
        int a = 0, b = 0, c = 0, d = 0;
        sscanf(frame->m_strTcpAddress.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d);
        target->ChangeValue(wxString::Format("%d.%d.%d.%d", a, b, c, d));
    }
}

void CCommSettingsDlg::OnDataBitsChanged()
{
    wxChoice* parity = Choice(this, IDC_COMM_PARITY);
    if (!parity)
        return;
    const CString parities = LoadLangString(IDS_COMM_PARITIES);
    parity->Clear();
    // With 7 data bits the list starts at item 2, even, leaving out "none". The selection returns
    // to the first entry, so ShowSettings has to select the parity after this call.
    const int first = Selection(this, IDC_COMM_DATA_BITS) == 1 ? 2 : 1;
    for (int i = first; i <= 3; ++i)
        parity->Append(FromLatin1(CommaItem(parities, i)));
    parity->SetSelection(0);
}

void CCommSettingsDlg::OnWriteSettings()
{
    UpdateData(TRUE);
    if (MessageBox()(LoadLangString(IDS_COMM_CONFIRM_WRITE), TRUE, this) != IDOK)
        return;
    if (m_finder.IsSearching()) {
        m_finder.RequestStop();
        return;
    }
    AdapterSettings& record = m_aConverterSettings[m_nSelectedConverter];
    // The controls are read into a copy, so a bad address leaves the stored record unchanged.
    AdapterSettings edited = record;
    if (!ReadControls(edited))
        return;
    record = edited;
    const CString address = CAdapterFinder::FormatDottedQuad(record.dwIpAddress);
    CMainFrameState* frame = GetMainFrame();
    if (IsTcpLink() && frame->m_strTcpAddress == address) {
        // The converter carries the link: the instrument switches first, the
        // converter follows once the instrument has answered at the old rate.
        if (record.byBaudIndex > 6) {
            // The instrument has no command text for this rate; switching the
            // PC side alone would lose the link.
            MessageBox()(LoadLangString(IDS_COMM_RATE_NOT_FOR_LINK), FALSE, this);
            return;
        }
        // Only queues the command. Timer 2 allows nStopSearch ms for the exchange before the
        // converter is touched, while timer 4 keeps the wait cursor up.
        WriteInstrumentSerialParams();
        StartTimer(4, Times().nWaitCursor, false);
        StartTimer(2, Times().nStopSearch, true);
    } else {
        WriteConverter(ADAPTER_SETT);
    }
    UpdateData(FALSE);
}

// Sends the selected record to the converter. It reads the controls again because timer 3 calls it
// seconds after the button was pressed. When the finder is done, timer 1 fills the list anew from
// its replies, just as after a search.
void CCommSettingsDlg::WriteConverter(int command)
{
    UpdateData(TRUE);
    if (m_finder.IsSearching()) {
        m_finder.RequestStop();
        return;
    }
    AdapterSettings& record = m_aConverterSettings[m_nSelectedConverter];
    AdapterSettings edited = record;
    if (!ReadControls(edited))
        return;
    record = edited;
    CString target;
    if (!ReadTargetAddress(&target))
        return;
    ShowWaitWindow();
    m_nOperation = 1;
    StartTimer(1, Times().nPoll, false);
    m_finder.Configure(record, m_bUseAddress ? target.c_str() : nullptr, command);
    UpdateData(FALSE);
}

void CCommSettingsDlg::ShowWaitWindow()
{
    CMainFrameState* frame = GetMainFrame();
    m_bWaitShown = FALSE;
    if (!frame)
        return;
    frame->OpenAlarmWnd(this, LoadLangString(IDS_COMM_WAIT_LINE1), LoadLangString(IDS_COMM_WAIT_LINE2));
    // Without a frame or a window this stays FALSE, so timer 1 does not mistake the missing window
    // for one the user closed.
    m_bWaitShown = frame->m_pAlarmWnd != nullptr;
    // The exchange that follows blocks: let the window appear first. Timers
    // stay out, so the dialog's own watch does not start before its exchange.
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    const DWORD start = GetTickCountMs();
    // The unsigned difference stays right when the tick count wraps. IsYielding keeps this from
    // yielding inside another yield, and the loop ends early once no events are pending.
    while (loop && !loop->IsYielding() && GetTickCountMs() - start < DWORD(kWaitPaintMs)) {
        loop->YieldFor(wxEVT_CATEGORY_UI);
        if (!loop->Pending())
            break;
    }
}

// Queues one W80 command that gives the instrument the record's rate and parity, and stores both
// as the new serial settings. Without a connected socket it returns without a message and changes
// nothing.
void CCommSettingsDlg::WriteInstrumentSerialParams()
{
    CMainFrameState* frame = GetMainFrame();
    if (!frame || !frame->m_pSocketEx || !frame->m_pSocketEx->IsConnected())
        return;
    frame->LoadSerialSettings();
    const AdapterSettings& record = m_aConverterSettings[m_nSelectedConverter];
    static const char* const rates[] = {"1200", "2400", "4800", "9600", "19200", "38400", "57600"};
    // The table has seven rates, so the index is limited to 6. OnWriteSettings has already refused
    // 115200, which is index 7.
    CString rate = rates[std::min<int>(record.byBaudIndex, 6)];
    if (g_pInstrument
        && (g_pInstrument->IsKdx9201OrKdx9200Rel500() || g_pInstrument->IsKdx9300() || g_pInstrument->IsKdx7110()
            || g_pInstrument->IsKdx7300OrKdx7140S() || g_pInstrument->IsKdx8400()))
        PadLeftWithZeros(rate, 5);
    // Indexed by the parity code. Baud index 3 with parity 1 gives "W80=9600,E,8,1", or
    // "W80=09600,E,8,1" for the instruments whose rate is padded to five digits.
    static const char* const parities[] = {",N,8,1", ",E,8,1", ",O,8,1"};
    const CString text = "W80=" + rate + parities[std::min<int>(record.byParity, 2)];

    frame->PrepareCommandQueue();
    frame->m_astrCommandText[CMD_W80] = text;
    // Stored with an offset of 2, so index 3 is saved as 5; OnInitDialog subtracts it again.
    frame->m_nBaudIndex = record.byBaudIndex + 2;
    frame->m_nParity = record.byParity;
    frame->SaveSerialSettings();
    // The acknowledged W80 sets the port from the instrument's own serial
    // settings: these are now the ones just sent, not what another
    // instrument (or an earlier run) left in the file.
    WriteInstrumentInt("PROGR INSTR", "Baud", frame->m_nBaudIndex);
    WriteInstrumentInt("PROGR INSTR", "Parity", frame->m_nParity);
    g_anCommandQueue[0] = CMD_W80;
    frame->m_astrQueueCaption[0] = frame->m_astrCommandDescr[CMD_W80];
    auto* progress = new CProgressDlg;
    frame->m_pProgressDlg = progress;
    progress->m_strLine1 = LoadLangString(IDS_COMM_SERIAL_PROGRESS);
    if (progress->Create(IDD_PROGRESS, this))
        progress->Show();
    g_nQueuePos = 0;
    // Set only after the command text, queue entry, caption and position are in place, so whatever
    // sends the queue finds a complete entry.
    g_bSendNextQueued = TRUE;
    g_nBadBccCount = 0;
    frame->m_bLinkSettingsChanged = TRUE;
}

// Handles all timers by id. Timer 1 repeats while the finder works. Timers 2, 3, 6 and 7 are
// one-shot steps, each starting the next; with the default times the converter is written 9
// seconds after the instrument command is queued.
void CCommSettingsDlg::OnTimer(wxTimerEvent& event)
{
    const int id = event.GetId();
    CMainFrameState* frame = GetMainFrame();
    switch (id) {
    case 1: {
        if (frame && m_bWaitShown) {
            CString status;
            m_finder.GetStatus(&status);
            frame->SetAlarmWndText(kWaitLine1, status);
            if (!frame->m_pAlarmWnd)
                m_finder.RequestStop(); // the user closed the waiting window
            else
                frame->StepAlarmAnimation();
        }
        if (m_finder.IsSearching())
            return;
        // Stopped before the pause and the refill, so the replies are listed once for each search
        // or write.
        KillTimer(1);
        wxMilliSleep(Times().nSettle);
        ClearSettingsControls();
        wxChoice* list = Choice(this, IDC_COMM_CONVERTERS);
        int count = 0;
        for (int i = 0; i < m_finder.GetCount() && i < CAdapterFinder::kMaxAdapters; ++i) {
            AdapterSettings s;
            if (!m_finder.GetSettings(i, &s))
                continue;
            // Replies that cannot be read are skipped and the rest move up, keeping list position
            // and record index equal: if reply 1 of 0 to 2 fails, reply 2 becomes record 1.
            m_aConverterSettings[count++] = s;
            if (list)
                list->Append(FromLatin1(MacText(s.abMac)));
        }
        if (count > 0 && list) {
            // The previous selection is kept where possible; with fewer converters than before it
            // falls back to the first.
            if (m_nSelectedConverter >= count)
                m_nSelectedConverter = 0;
            list->SetSelection(m_nSelectedConverter);
            // Needs the selection made just before, because the MAC of the selected entry decides
            // how many rates are offered.
            FillSerialCombos();
            ShowSettings(m_aConverterSettings[m_nSelectedConverter]);
            EnableControl(this, IDC_COMM_WRITE, true);
        }
        if (frame && m_bWaitShown && frame->m_pAlarmWnd)
            frame->CloseAlarmWnd();
        m_bWaitShown = FALSE;
        // Puts the link's address into the target field if the selected converter is the one
        // carrying the link.
        if (IsTcpLink() && count > 0)
            OnConverterSelected();
        break;
    }
    case 2:
        if (frame && frame->m_pNetConverter)
            frame->m_pNetConverter->StopSearch();
        StartTimer(3, Times().nWriteConverter, true);
        break;
    case 3:
        // The windows left from the instrument's switch are closed first, because WriteConverter
        // opens the waiting window for its own exchange.
        if (frame && frame->m_pAlarmWnd)
            frame->CloseAlarmWnd();
        if (frame && frame->m_pProgressDlg)
            frame->m_pProgressDlg->Close();
        WriteConverter(ADAPTER_SETT);
        // Started after WriteConverter returns, so the reconnect delay does not include the time
        // of the exchange.
        StartTimer(6, Times().nReconnect, true);
        break;
    case 4:
        // The wait cursor is set again on each tick, but not while a progress window is open.
        if (!frame || !frame->m_pProgressDlg)
            wxSetCursor(*wxHOURGLASS_CURSOR);
        break;
    case 6: {
        if (!frame)
            break;
        frame->SelectInstrument(g_pInstrument ? g_pInstrument->m_strSerialNumber : CString(), this);
        LogAction("Connect", "Serial Line Parameters");
        // The pause is set before the link is closed and holds during the probe; timer 7 lifts it
        // nUnpause ms later.
        frame->m_bLinkPaused = TRUE;
        frame->CloseTcpLink(0);
        // A separate socket tries the adapter's TCP port and is closed at once. Only the result is
        // kept, in the frame and in the profile.
        CSocketEx probe;
        BOOL reached = FALSE;
        if (probe.Create(0, SOCK_STREAM)) {
            reached = probe.WaitConnect(frame->m_strTcpAddress.c_str(), m_finder.GetAdapterTcpPort());
            probe.Close();
        }
        frame->m_bTcpEnSett = reached;
        WriteProfileInt("TCPIP", "TCP_ENSETT", reached);
        StartTimer(7, Times().nUnpause, true);
        wxSetCursor(wxNullCursor);
        break;
    }
    case 7:
        // Ends the repeated wait cursor, which has been running since OnWriteSettings.
        KillTimer(4);
        KillTimer(7);
        if (frame)
            frame->m_bLinkPaused = FALSE;
        break;
    default:
        break;
    }
}

CCommSettingsDlg* OpenCommSettingsDialog(wxWindow* parent)
{
    auto* dlg = new CCommSettingsDlg;
    // The frame learns of the dialog only after it was created, so the failed one can simply be
    // deleted here. A created dialog deletes itself and must not be deleted by the caller.
    if (!dlg->Create(parent)) {
        delete dlg;
        return nullptr;
    }
    if (CMainFrameState* frame = GetMainFrame())
        frame->m_pCommSettingsDlg = dlg;
    dlg->Show();
    return dlg;
}
