/*
 * Lets the user choose how an instrument is reached, by serial port or TCP, with or without
 * Modbus, and keeps a list of known instruments in the profile. m_aEntries holds that list, with
 * m_nEntries in use and m_nSelected on show. LoadInstrumentList fills it, ShowEntry copies an
 * entry to the controls, StoreEntry copies the controls back and SaveInstrumentList writes the
 * lines. OnOK passes the settings to the main frame and selects the instrument, while OnSearch
 * files them and starts a baud or TCP search. Both check the texts before changing any settings,
 * and the link is released through m_bLinkPaused once its settings are in place.
 */
#include "link/ui/ConnectionDlg.h"

#include <cstdio>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "instrument/Identity.h"
#include "instrument/Release.h"
#include "instrument/ValueParse.h"
#include "link/CaptureLog.h"
#include "link/ComPorts.h"
#include "link/LinkGlobals.h"
#include "link/SerialLink.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"

namespace {

constexpr UINT IDS_PLEASE_WAIT = 60007;
constexpr UINT IDS_DELETE_CAPTION = 60034;
constexpr UINT IDS_DELETE_CONNECTED = 60165;
constexpr UINT IDS_SEARCH_SETTING_NONE = 60256; // + parity index
constexpr UINT IDS_COMMA_REFUSED = 62750;
constexpr UINT IDS_BAD_TCP_PORT = 62751;
constexpr int kAlarmLine1 = 1079;
constexpr int kAlarmLine2 = 1078;
// Valid baud indexes are 0 to 8 and parity indexes 0 to 2; values from outside fall back to 7 and
// 0. The radio buttons are addressed as first id plus index, so their ids must stay consecutive
// and in this order.
constexpr int kBaudCount = 9;
constexpr int kParityCount = 3;
// Longest setting text, in characters, that StartBaudSearch hands to the wait window; the rest is
// cut off.
constexpr int kFormattedMax = 99;
constexpr const char* kDefaultAddress = "192.168.1.1";
constexpr const char* kDefaultTcpPort = "3000";

bool IsEntryIndex(int index)
{
    // Checks against the whole array, not the part in use, so an index beyond m_nEntries still
    // passes. DeleteEntry tests the count separately.
    return index >= 0 && index < KNOWN_INSTRUMENT_SLOTS;
}

// Field n of a list line ("" when the line has fewer fields).
CString Field(const CString& line, int n)
{
    // Each pass moves start behind one more comma. In "ABC123456,0,3,7,0" field 2 skips the commas
    // at 9 and 11, starts at 12 and ends before the comma at 13, which gives "3".
    int start = 0;
    for (int i = 0; i < n; ++i) {
        int comma = line.Find(',', start);
        if (comma < 0)
            return CString();
        start = comma + 1;
    }
    int end = line.Find(',', start);
    // The last field has no comma behind it and takes the rest of the line.
    return end < 0 ? line.Mid(start) : line.Mid(start, end - start);
}

CString ConfigKey(int index)
{
    // Lines are numbered from 0, so a list of three uses Config0 to Config2. "Count" decides how
    // many of them are read.
    return FormatC("Config%d", index);
}

// The COM number an item of the port list names; 0 when it names none.
int ComNumberOfItem(const wxString& text)
{
    int n = 0;
    // Scanning stops at the first character that is not a digit, so "COM12  (path)" gives 12. An
    // empty selection gives 0, which StoreEntry takes as a sign to keep the old port.
    if (std::sscanf(text.utf8_str().data(), "COM%d", &n) != 1)
        return 0;
    return n;
}

} // namespace

CConnectionDlg::CConnectionDlg()
{
    m_nBaud = GetProfileInt("COM", "Baud", 7);
    m_nParity = GetProfileInt("COM", "Parity", 0);
    m_nPort = GetProfileInt("COM", "Port", 0);
    m_strLogic = GetLinkLogicAddress("1");
    m_bModbus = GetProfileInt("NET SETUP", "Modbus", 0);
    // One Modbus variant at a time; the link follows "AsciiModbus".
    SetModbusVariant(GetProfileInt("NET SETUP", "AsciiModbus", 1) != 0);
    m_nCount = GetProfileInt("SERIAL NUMBERS", "Count", 0);
    m_nSelected = 0;
    m_nEntries = 0;
    // Entry 0 of a new dialog is the link the settings hold, so that an
    // empty list still shows the port, rate and parity in use. A rate this
    // dialog cannot choose (115200) shows as 38400, as a list line's would.
    KnownInstrument& first = m_aEntries[0];
    first.m_nBaud = m_nBaud >= 0 && m_nBaud < kBaudCount ? m_nBaud : 7;
    first.m_nParity = m_nParity >= 0 && m_nParity < kParityCount ? m_nParity : 0;
    // m_nPort counts from 0 while entries hold the COM number itself: 2 here is COM3 and goes into
    // the entry as 3. SelectPortItem converts the other way.
    first.m_nPort = m_nPort + 1;
    // Entry link kinds are 0 or 1 for a serial line and 2 for TCP, whereas the profile value is
    // simply nonzero for serial.
    first.m_nLink = GetProfileInt("COM", "SERIAL", 1) ? 0 : 2;
    first.m_strAddress = GetProfileString("TCPIP", "TCP_ADDRESS", kDefaultAddress);
    first.m_strTcpPort = FormatC("%d", GetProfileInt("TCPIP", "TCP_PORT", 3000));
}

CConnectionDlg::~CConnectionDlg()
{
    // Started here because a base class destructor could no longer reach this class's
    // PostNcDestroy, which clears the frame's pointer.
    RunPostNcDestroy();
}

void CConnectionDlg::PostNcDestroy()
{
    // Another dialog may have been registered by now, so the pointer is cleared only if it is
    // still this one.
    if (CMainFrameState* frame = GetMainFrame())
        if (frame->m_pConnectionDlg == this)
            frame->m_pConnectionDlg = nullptr;
}

// ---- controls ----

void CConnectionDlg::EnableControl(int id, bool enable)
{
    // Ids that have no window are ignored, so callers need not check them.
    if (wxWindow* w = FindControlWindow(this, id))
        w->Enable(enable);
}

CString CConnectionDlg::SerialEditText() const
{
    auto* combo = FindControl<wxComboBox>(const_cast<CConnectionDlg*>(this), IDC_CONN_SERIAL);
    return combo ? ToLatin1(combo->GetValue()) : CString();
}

void CConnectionDlg::UpdateData(bool save)
{
    auto* logic = FindControl<wxTextCtrl>(this, IDC_CONN_LOGIC);
    auto check = [this](int id) { return FindControl<wxCheckBox>(this, id); };
    if (save) {
        // If no button of a group is set, the member keeps its previous value. The same holds for
        // the parity group below.
        for (int i = 0; i < kBaudCount; ++i)
            if (auto* r = FindControl<wxRadioButton>(this, IDC_CONN_BAUD_FIRST + i); r && r->GetValue())
                m_nBaud = i;
        for (int i = 0; i < kParityCount; ++i)
            if (auto* r = FindControl<wxRadioButton>(this, IDC_CONN_PARITY_FIRST + i); r && r->GetValue())
                m_nParity = i;
        if (logic)
            m_strLogic = ToLatin1(logic->GetValue());
        if (auto* c = check(IDC_CONN_MODBUS))
            m_bModbus = c->GetValue();
        // Only the ASCII box is read. The RTU flag follows from it, so the two members cannot end
        // up both set.
        if (auto* c = check(IDC_CONN_MODBUS_ASCII))
            SetModbusVariant(c->GetValue());
        return;
    }
    // An index without a button leaves the group as it is instead of addressing some other
    // control's id.
    if (m_nBaud >= 0 && m_nBaud < kBaudCount)
        if (auto* r = FindControl<wxRadioButton>(this, IDC_CONN_BAUD_FIRST + m_nBaud))
            r->SetValue(true);
    if (m_nParity >= 0 && m_nParity < kParityCount)
        if (auto* r = FindControl<wxRadioButton>(this, IDC_CONN_PARITY_FIRST + m_nParity))
            r->SetValue(true);
    // ChangeValue sends no wxEVT_TEXT, so OnChangeLogic is not triggered, and equal text is left
    // alone to keep the caret in place.
    if (logic && logic->GetValue() != FromLatin1(m_strLogic))
        logic->ChangeValue(FromLatin1(m_strLogic));
    if (auto* c = check(IDC_CONN_MODBUS))
        c->SetValue(m_bModbus != 0);
    if (auto* c = check(IDC_CONN_MODBUS_ASCII))
        c->SetValue(m_bAsciiModbus != 0);
    if (auto* c = check(IDC_CONN_MODBUS_RTU))
        c->SetValue(m_bRtuModbus != 0);
}

void CConnectionDlg::SetModbusVariant(bool ascii)
{
    // Both flags are written together, which leaves exactly one of them set after each call.
    m_bAsciiModbus = ascii ? TRUE : FALSE;
    m_bRtuModbus = ascii ? FALSE : TRUE;
}

void CConnectionDlg::OnModbusVariant(int id)
{
    auto* box = FindControl<wxCheckBox>(this, id);
    if (!box)
        return;
    // Ticking one clears the other; clearing one ticks the other.
    SetModbusVariant(id == IDC_CONN_MODBUS_ASCII ? box->GetValue() : !box->GetValue());
    // Both boxes are redrawn from the flags. SetValue on a check box sends no event, so this does
    // not call the handler again.
    for (int other : {IDC_CONN_MODBUS_ASCII, IDC_CONN_MODBUS_RTU})
        if (auto* c = FindControl<wxCheckBox>(this, other))
            c->SetValue(other == IDC_CONN_MODBUS_ASCII ? m_bAsciiModbus != 0 : m_bRtuModbus != 0);
}

void CConnectionDlg::ApplySerialRules(bool connectHalf, bool searchHalf)
{
    // Search accepts an empty serial or a full one, Connect only a full one. Length 0 allows
    // Search alone, 5 neither and 9 both. The two arguments choose which button is touched.
    const int length = SerialEditText().GetLength();
    if (searchHalf)
        EnableControl(IDC_CONN_SEARCH, length == 9 || length == 0);
    if (connectHalf)
        EnableControl(IDOK, length == 9);
}

void CConnectionDlg::UpdateConnectButtons()
{
    ApplySerialRules(true, true);
}

void CConnectionDlg::UpdateLinkControls()
{
    auto* tcp = FindControl<wxCheckBox>(this, IDC_CONN_TCP);
    // Serial and TCP controls are enabled in opposition: the rates, parities and port list when
    // the box is clear, the address and TCP port when it is ticked.
    const bool overTcp = tcp && tcp->GetValue();
    for (int i = 0; i < kBaudCount; ++i)
        EnableControl(IDC_CONN_BAUD_FIRST + i, !overTcp);
    for (int i = 0; i < kParityCount; ++i)
        EnableControl(IDC_CONN_PARITY_FIRST + i, !overTcp);
    EnableControl(IDC_CONN_PORT, !overTcp);
    EnableControl(IDC_CONN_TCP, true);
    EnableControl(IDC_CONN_TCP_ADDRESS, overTcp);
    EnableControl(IDC_CONN_TCP_PORT, overTcp);
    // Each call moves the keyboard focus to Cancel when that button exists, whichever control had
    // it before. That suits a change of link or entry, but would interrupt someone typing.
    if (wxWindow* cancel = FindControlWindow(this, IDCANCEL))
        cancel->SetFocus();
}

void CConnectionDlg::SelectPortItem(int comNumber, bool adopt)
{
    auto* ports = FindControl<wxChoice>(this, IDC_CONN_PORT);
    if (!ports)
        return;
    for (unsigned i = 0; i < ports->GetCount(); ++i) {
        // Items are compared by the number they name, since their text may also carry a device
        // path. With no match both the selection and m_nPort stay as they were.
        if (ComNumberOfItem(ports->GetString(i)) == comNumber) {
            ports->SetSelection(static_cast<int>(i));
            if (adopt)
                m_nPort = comNumber - 1;
            return;
        }
    }
}

// ---- opening ----

bool CConnectionDlg::OnInitDialog()
{
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSearch(); }, IDC_CONN_SEARCH);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_CONN_DELETE);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnModbus(); }, IDC_CONN_MODBUS);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnModbusVariant(IDC_CONN_MODBUS_ASCII); }, IDC_CONN_MODBUS_ASCII);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnModbusVariant(IDC_CONN_MODBUS_RTU); }, IDC_CONN_MODBUS_RTU);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateLinkControls(); }, IDC_CONN_TCP);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnChangeLogic(); }, IDC_CONN_LOGIC);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateConnectButtons(); }, IDC_CONN_PLAIN_EDIT);
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnSelchangeSerialNumber(); }, IDC_CONN_SERIAL);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnEditchangeSerialNumber(); }, IDC_CONN_SERIAL);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnEditchangeTcpAddress(); }, IDC_CONN_TCP_ADDRESS);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangePort(); }, IDC_CONN_PORT);
    SetAffirmativeId(IDOK);
    SetEscapeId(IDCANCEL);

    CenterOnParentWindow(this);
    UpdateData(false);
    // The Modbus address field takes two characters, the length that the Modbus branches ask for
    // before they enable OK.
    if (auto* logic = FindControl<wxTextCtrl>(this, IDC_CONN_LOGIC))
        logic->SetMaxLength(2);

    CMainFrameState* frame = GetMainFrame();
    if (auto* ports = FindControl<wxChoice>(this, IDC_CONN_PORT); ports && frame) {
        // The slots end at the first -1. Items are added in slot order, so item i stands for slot
        // i, and OnSelchangePort relies on that.
        for (int i = 0; i < COM_PORT_SLOTS && frame->m_anComPorts[i] != -1; ++i) {
            const int port = frame->m_anComPorts[i];
            // The device path beside the number; the item still starts "COM<n>".
            CString text = FormatC("COM%d", port + 1);
            CString path = ComPortDevicePath(port);
            if (!path.IsEmpty())
                text += "  (" + path + ")";
            ports->Append(FromLatin1(text));
        }
        // Passing false only shows the port. m_nPort is not taken from the list here, so a
        // configured port that is currently absent is not replaced.
        SelectPortItem(m_nPort + 1, false);
    }

    LoadInstrumentList();

    ApplySerialRules(true, true);
    UpdateData(false);
    ShowControl(IDC_CONN_SHOWN, true);

    // Replaces the serial rules applied just above: over Modbus the instrument is reached by its
    // logic address, so OK depends on that text and the serial controls are off.
    if (m_bModbus) {
        EnableControl(IDC_CONN_LOGIC, true);
        EnableControl(IDOK, m_strLogic.GetLength() == 2);
        EnableControl(IDC_CONN_SEARCH, false);
        EnableControl(IDC_CONN_SERIAL, false);
        EnableControl(IDC_CONN_DELETE, false);
    } else {
        EnableControl(IDC_CONN_LOGIC, false);
        EnableControl(IDC_CONN_MODBUS_ASCII, false);
        EnableControl(IDC_CONN_MODBUS_RTU, false);
        EnableControl(IDC_CONN_SERIAL, true);
        EnableControl(IDC_CONN_DELETE, true);
        ApplySerialRules(true, true);
    }

    UpdateData(false);
    // An index outside 0 to 11 falls back to entry 0, which the constructor has filled from the
    // settings in case the list is empty.
    if (m_nSelected < 0 || m_nSelected > 11)
        m_nSelected = 0;
    ShowEntry(m_nSelected);
    // Must follow ShowEntry, since the values of a live connection are meant to replace those of
    // the stored entry.
    ShowLinkInUse();
    DisableParentWindow(this);
    return true;
}

void CConnectionDlg::ShowLinkInUse()
{
    CMainFrameState* frame = GetMainFrame();
    auto* serials = FindControl<wxComboBox>(this, IDC_CONN_SERIAL);
    if (!frame || !g_pInstrument || !serials)
        return;
    const bool connected = g_pInstrument->m_bConnected != 0;
    CString serial;
    // A connected instrument's serial comes first. With no connection the last serial in the
    // profile is offered only for an empty list; otherwise the choice made by LoadInstrumentList
    // stands and the method returns.
    if (connected)
        serial = g_pInstrument->m_strSerialNumber;
    else if (m_nEntries == 0)
        serial = GetProfileString("COM", "Serial Number", "");
    if (serial.IsEmpty())
        return;
    int entry = -1;
    for (int i = 0; i < m_nEntries; ++i)
        if (m_aEntries[i].m_strSerial == serial) {
            entry = i;
            break;
        }
    if (entry >= 0) {
        m_nSelected = entry;
        ShowEntry(entry);
        int item = serials->FindString(FromLatin1(serial), true);
        if (item != wxNOT_FOUND)
            serials->SetSelection(item);
    } else {
        // A serial that is not in the list is shown as typed text with no item selected, so
        // StoreEntry later takes it from the edit field.
        serials->SetSelection(wxNOT_FOUND);
        serials->ChangeValue(FromLatin1(serial));
    }
    if (connected) {
        // What the link really uses now, which may differ from the line kept
        // for the instrument (the instrument's own port setting, the command
        // line).
        if (auto* tcp = FindControl<wxCheckBox>(this, IDC_CONN_TCP))
            tcp->SetValue(!frame->m_bSerialLink);
        if (frame->m_bSerialLink) {
            const int baud = frame->m_nBaudIndex >= 0 && frame->m_nBaudIndex < kBaudCount ? frame->m_nBaudIndex : 7;
            const int parity = frame->m_nParity >= 0 && frame->m_nParity < kParityCount ? frame->m_nParity : 0;
            if (auto* r = FindControl<wxRadioButton>(this, IDC_CONN_BAUD_FIRST + baud))
                r->SetValue(true);
            if (auto* r = FindControl<wxRadioButton>(this, IDC_CONN_PARITY_FIRST + parity))
                r->SetValue(true);
            // The members are set together with the radio buttons, so both agree even before the
            // next UpdateData(true).
            m_nBaud = baud;
            m_nParity = parity;
            // The frame counts ports from 0, so 2 looks for the item "COM3". Adopting it also puts
            // 2 into m_nPort.
            SelectPortItem(frame->m_nComPort + 1, true);
        } else {
            if (auto* address = FindControl<wxComboBox>(this, IDC_CONN_TCP_ADDRESS))
                address->ChangeValue(FromLatin1(frame->m_strTcpAddress));
            if (auto* port = FindControl<wxTextCtrl>(this, IDC_CONN_TCP_PORT))
                port->ChangeValue(FromLatin1(FormatC("%d", frame->m_nTcpPort)));
        }
    }
    UpdateLinkControls();
    // Over Modbus OK depends on the logic address, and the serial rules would overwrite that
    // state.
    if (!m_bModbus)
        ApplySerialRules(true, true);
}

// ---- the list ----

void CConnectionDlg::LoadInstrumentList()
{
    auto* serials = FindControl<wxComboBox>(this, IDC_CONN_SERIAL);
    auto* addresses = FindControl<wxComboBox>(this, IDC_CONN_TCP_ADDRESS);
    if (!serials || !addresses)
        return;
    m_nCount = GetProfileInt("SERIAL NUMBERS", "Count", 0);
    // A count above the limit is cut and written back, so the lines behind it are no longer read
    // the next time either.
    if (m_nCount > KNOWN_INSTRUMENT_LOAD_MAX) {
        m_nCount = KNOWN_INSTRUMENT_LOAD_MAX;
        WriteProfileInt("SERIAL NUMBERS", "Count", m_nCount);
    }
    // Leaves m_aEntries untouched, so entry 0 from the constructor is still there to be shown by a
    // new dialog.
    if (m_nCount <= 0) {
        serials->Clear();
        UpdateLinkControls();
        return;
    }
    serials->Clear();
    addresses->Clear();
    m_nEntries = 0;
    const CString current = GetProfileString("SERIAL NUMBERS", "CurrentInstr", "");
    for (int i = 0; i < m_nCount; ++i) {
        CString line = GetProfileString("SERIAL NUMBERS", ConfigKey(i), "");
        if (line.IsEmpty())
            continue;
        KnownInstrument& e = m_aEntries[m_nEntries];
        // Resets the slot first, because DeleteEntry loads the list again and old values would
        // otherwise remain in fields that the new line does not set.
        e = KnownInstrument();
        e.m_strSerial = Field(line, 0);
        // A line without a serial is listed under the current instrument's name. The selection
        // code below may then give that name to the entry itself.
        serials->Append(FromLatin1(e.m_strSerial.IsEmpty() ? current : e.m_strSerial));
        e.m_nLink = TextToInt(Field(line, 1));
        // Serial lines hold serial, link, port, baud and parity: "ABC123456,0,3,7,0" is COM3 at
        // baud index 7 with parity index 0. The TCP fields get defaults, so they have values if
        // the user switches over.
        if (e.m_nLink == 0 || e.m_nLink == 1) {
            e.m_nPort = TextToInt(Field(line, 2));
            e.m_nBaud = TextToInt(Field(line, 3));
            if (e.m_nBaud < 0 || e.m_nBaud >= kBaudCount)
                e.m_nBaud = 7;
            e.m_nParity = TextToInt(Field(line, 4));
            if (e.m_nParity < 0 || e.m_nParity >= kParityCount)
                e.m_nParity = 0;
            e.m_strAddress = kDefaultAddress;
            e.m_strTcpPort = kDefaultTcpPort;
        } else if (e.m_nLink == 2) {
            CString address = Field(line, 2);
            if (address.IsEmpty())
                break;
            e.m_strAddress = address;
            addresses->Append(FromLatin1(address));
            e.m_strTcpPort = Field(line, 3);
            // TCP lines carry no rate or parity, so the entry gets the same defaults that replace
            // bad values in a serial line.
            e.m_nBaud = 7;
            e.m_nParity = 0;
        }
        ++m_nEntries;
    }

    if (serials->GetCount() > 0) {
        if (current.IsEmpty() || m_nEntries == 0) {
            serials->SetSelection(0);
            m_nSelected = -1;
        } else {
            // The current instrument is looked up by its serial, and -1 stands for not found until
            // the fallbacks below have run.
            m_nSelected = -1;
            for (int i = 0; i < m_nEntries; ++i)
                if (m_aEntries[i].m_strSerial == current) {
                    m_nSelected = i;
                    break;
                }
            // No entry bears the current name, so the first nameless one takes it. This matches
            // the text that was put into the combo box for it.
            if (m_nSelected < 0) {
                for (int i = 0; i < m_nEntries; ++i)
                    if (m_aEntries[i].m_strSerial.IsEmpty()) {
                        m_aEntries[i].m_strSerial = current;
                        m_nSelected = i;
                        break;
                    }
            }
        }
    }
    // If neither search found an entry, the first one is shown.
    if (m_nSelected < 0 && m_nCount > 0)
        m_nSelected = 0;
    // Gives the address box at least one item, so that the selection of item 0 below is valid.
    if (addresses->GetCount() == 0)
        addresses->Append(kDefaultAddress);
    addresses->SetSelection(0);
    // Guards against the case where no line could be used and m_nEntries is still 0.
    if (m_nSelected >= 0 && m_nSelected < m_nEntries) {
        ShowEntry(m_nSelected);
        int item = serials->FindString(FromLatin1(m_aEntries[m_nSelected].m_strSerial), true);
        if (item != wxNOT_FOUND)
            serials->SetSelection(item);
        UpdateLinkControls();
    }
}

void CConnectionDlg::ShowEntry(int index)
{
    // OnSelchangeSerialNumber passes -1 when the serial has no entry, and the controls then keep
    // their contents.
    if (!IsEntryIndex(index))
        return;
    const KnownInstrument& e = m_aEntries[index];
    auto* tcp = FindControl<wxCheckBox>(this, IDC_CONN_TCP);
    if (e.m_nLink == 0 || e.m_nLink == 1) {
        if (tcp)
            tcp->SetValue(false);
        if (e.m_nBaud >= 0 && e.m_nBaud < kBaudCount)
            if (auto* r = FindControl<wxRadioButton>(this, IDC_CONN_BAUD_FIRST + e.m_nBaud))
                r->SetValue(true);
        if (e.m_nParity >= 0 && e.m_nParity < kParityCount)
            if (auto* r = FindControl<wxRadioButton>(this, IDC_CONN_PARITY_FIRST + e.m_nParity))
                r->SetValue(true);
        // The port shown is the port used.
        SelectPortItem(e.m_nPort, true);
        if (auto* port = FindControl<wxTextCtrl>(this, IDC_CONN_TCP_PORT))
            port->ChangeValue(kDefaultTcpPort);
    } else if (e.m_nLink == 2) {
        if (tcp)
            tcp->SetValue(true);
        // The default goes into the array element, not just the control, so a later save writes it
        // too. The const reference e refers to that same element.
        if (e.m_strTcpPort.IsEmpty())
            m_aEntries[index].m_strTcpPort = kDefaultTcpPort;
        if (auto* addresses = FindControl<wxComboBox>(this, IDC_CONN_TCP_ADDRESS)) {
            const wxString address = FromLatin1(e.m_strAddress);
            // The first item that begins with the stored address is chosen. If none does, the box
            // keeps its present selection.
            for (unsigned i = 0; i < addresses->GetCount(); ++i)
                if (addresses->GetString(i).StartsWith(address)) {
                    addresses->SetSelection(static_cast<int>(i));
                    break;
                }
        }
        if (auto* port = FindControl<wxTextCtrl>(this, IDC_CONN_TCP_PORT))
            port->ChangeValue(FromLatin1(m_aEntries[index].m_strTcpPort));
    }
}

void CConnectionDlg::StoreEntry(int index)
{
    if (!IsEntryIndex(index))
        return;
    KnownInstrument& e = m_aEntries[index];
    if (auto* serials = FindControl<wxComboBox>(this, IDC_CONN_SERIAL)) {
        // A chosen list item wins; without one the typed text is the serial.
        int item = serials->GetSelection();
        e.m_strSerial = ToLatin1(item != wxNOT_FOUND ? serials->GetString(item) : serials->GetValue());
    }
    auto* tcp = FindControl<wxCheckBox>(this, IDC_CONN_TCP);
    if (tcp && tcp->GetValue()) {
        e.m_nLink = 2;
        if (auto* address = FindControl<wxComboBox>(this, IDC_CONN_TCP_ADDRESS))
            e.m_strAddress = ToLatin1(address->GetValue());
        if (auto* port = FindControl<wxTextCtrl>(this, IDC_CONN_TCP_PORT))
            e.m_strTcpPort = ToLatin1(port->GetValue());
        // The entry's port, rate and parity keep their earlier values here, and the TCP form of
        // the line does not write them.
        return;
    }
    // Serial links are filed as kind 0, so an entry loaded with kind 1 changes to 0 here. Both
    // kinds are handled alike when loaded, shown and written.
    e.m_nLink = 0;
    for (int i = 0; i < kBaudCount; ++i)
        if (auto* r = FindControl<wxRadioButton>(this, IDC_CONN_BAUD_FIRST + i); r && r->GetValue()) {
            e.m_nBaud = i;
            break;
        }
    for (int i = 0; i < kParityCount; ++i)
        if (auto* r = FindControl<wxRadioButton>(this, IDC_CONN_PARITY_FIRST + i); r && r->GetValue())
            e.m_nParity = i;
    // Without a "COM<n>" item (no port found) the entry keeps its port.
    if (auto* ports = FindControl<wxChoice>(this, IDC_CONN_PORT)) {
        int n = ComNumberOfItem(ports->GetStringSelection());
        if (n > 0)
            e.m_nPort = n;
    }
}

CString CConnectionDlg::FormatEntryLine(const KnownInstrument& e)
{
    if (e.m_nLink == 0 || e.m_nLink == 1)
        return FormatC("%s,%d,%d,%d,%d", static_cast<const char*>(e.m_strSerial), e.m_nLink, e.m_nPort, e.m_nBaud, e.m_nParity);
    if (e.m_nLink == 2)
        return FormatC("%s,%d,%s,%s", static_cast<const char*>(e.m_strSerial), e.m_nLink,
            static_cast<const char*>(e.m_strAddress), static_cast<const char*>(e.m_strTcpPort));
    return CString();
}

void CConnectionDlg::SaveInstrumentList()
{
    if (!FindControlWindow(this, IDC_CONN_SERIAL) || !FindControlWindow(this, IDC_CONN_TCP_ADDRESS))
        return;
    const CString name = SerialEditText();
    // The first instrument connected goes into an empty list too, so the
    // next opening offers it again; a nameless Modbus connection does not.
    if (m_nEntries < 1 && name.IsEmpty())
        return;
    WriteProfileInt("SERIAL NUMBERS", "Count", m_nEntries);
    // The name in the serial field becomes the current instrument, which the next load selects.
    WriteProfileString("SERIAL NUMBERS", "CurrentInstr", name);
    int found = -1;
    // A serial already in the list is updated where it stands, so connecting again does not add a
    // second line.
    for (int i = 0; i < m_nEntries && i < KNOWN_INSTRUMENT_SLOTS; ++i)
        if (m_aEntries[i].m_strSerial == name) {
            found = i;
            break;
        }
    if (found < 0) {
        // A new serial goes to the front. The limit comes first because the shift writes to index
        // m_nEntries, and a full list thereby loses its last entry.
        if (m_nEntries > KNOWN_INSTRUMENT_LOAD_MAX)
            m_nEntries = KNOWN_INSTRUMENT_LOAD_MAX;
        // Copies from the back so that no entry is overwritten before it has moved: with A and B,
        // B goes to slot 2 and A to slot 1, which frees slot 0 for the new one.
        for (int j = m_nEntries - 1; j >= 0; --j)
            m_aEntries[j + 1] = m_aEntries[j];
        StoreEntry(0);
        ++m_nEntries;
        WriteProfileInt("SERIAL NUMBERS", "Count", m_nEntries);
    } else {
        StoreEntry(found);
    }
    CString previous;
    for (int i = 0; i < m_nEntries; ++i) {
        CString line = FormatEntryLine(m_aEntries[i]);
        // A link kind outside 0 to 2 has no line format, so the previous entry's line is written
        // in its place. For entry 0 there is no previous line and the text is empty.
        if (m_aEntries[i].m_nLink < 0 || m_aEntries[i].m_nLink > 2)
            line = previous;
        WriteProfileString("SERIAL NUMBERS", ConfigKey(i), line);
        previous = line;
    }
}

void CConnectionDlg::DeleteEntry(int index)
{
    if (m_nEntries < 1 || !IsEntryIndex(index) || index >= m_nEntries)
        return;
    // Nothing follows the last entry, so its line is blanked instead of being overwritten, and the
    // current instrument's name is blanked with it.
    if (index == m_nEntries - 1) {
        WriteProfileString("SERIAL NUMBERS", ConfigKey(index), " ");
        WriteProfileString("SERIAL NUMBERS", "CurrentInstr", " ");
    } else {
        CString previous = GetProfileString("SERIAL NUMBERS", ConfigKey(index), "");
        // The later lines move up by one: deleting entry 0 of three writes entry 1 to Config0 and
        // entry 2 to Config1. Config2 keeps its old text but lies beyond the new count.
        for (int j = index + 1; j < m_nEntries; ++j) {
            CString line = FormatEntryLine(m_aEntries[j]);
            if (m_aEntries[j].m_nLink < 0 || m_aEntries[j].m_nLink > 2)
                line = previous;
            WriteProfileString("SERIAL NUMBERS", ConfigKey(j - 1), line);
            previous = line;
        }
    }
    // The lowered count has to reach the profile before the reload, which rebuilds both the array
    // and the combo box from there.
    --m_nEntries;
    WriteProfileInt("SERIAL NUMBERS", "Count", m_nEntries);
    LoadInstrumentList();
}

void CConnectionDlg::DeleteSelectedEntry()
{
    auto* serials = FindControl<wxComboBox>(this, IDC_CONN_SERIAL);
    if (!serials)
        return;
    int item = serials->GetSelection();
    const CString text = ToLatin1(item != wxNOT_FOUND ? serials->GetString(item) : serials->GetValue());
    // Only the first entry with this serial is removed. The loop must stop there, as DeleteEntry
    // has already reloaded the array it was walking.
    for (int i = 0; i < m_nEntries; ++i)
        if (m_aEntries[i].m_strSerial == text) {
            DeleteEntry(i);
            return;
        }
}

// ---- handlers ----

void CConnectionDlg::OnChangeLogic()
{
    UpdateData(true);
}

void CConnectionDlg::OnModbus()
{
    // Reads the new state of the box into m_bModbus, which the branches below depend on.
    UpdateData(true);
    if (m_bModbus) {
        EnableControl(IDC_CONN_PLAIN_EDIT, false);
        EnableControl(IDC_CONN_LOGIC, true);
        // Takes the place of the nine-character serial rule while Modbus is ticked. Unticking
        // returns OK and Search to ApplySerialRules.
        EnableControl(IDOK, m_strLogic.GetLength() == 2);
        EnableControl(IDC_CONN_MODBUS_ASCII, true);
        EnableControl(IDC_CONN_MODBUS_RTU, true);
        EnableControl(IDC_CONN_SEARCH, false);
        EnableControl(IDC_CONN_SERIAL, false);
        EnableControl(IDC_CONN_DELETE, false);
    } else {
        EnableControl(IDC_CONN_LOGIC, false);
        EnableControl(IDC_CONN_PLAIN_EDIT, true);
        ApplySerialRules(true, true);
        EnableControl(IDC_CONN_MODBUS_ASCII, false);
        EnableControl(IDC_CONN_MODBUS_RTU, false);
        EnableControl(IDC_CONN_SERIAL, true);
        EnableControl(IDC_CONN_DELETE, true);
    }
}

void CConnectionDlg::OnSelchangeSerialNumber()
{
    if (m_nEntries < 1)
        return;
    auto* serials = FindControl<wxComboBox>(this, IDC_CONN_SERIAL);
    if (!serials || serials->GetSelection() == wxNOT_FOUND)
        return;
    const CString text = ToLatin1(serials->GetString(serials->GetSelection()));
    // Items that are not a full serial are ignored, and the previously shown settings stay.
    if (text.GetLength() != 9)
        return;
    EnableControl(IDOK, true);
    // Stays -1 if the item has no entry. ShowEntry then does nothing, and OnSearch turns the index
    // into 0 before using it.
    m_nSelected = -1;
    for (int i = 0; i < m_nEntries; ++i)
        if (m_aEntries[i].m_strSerial == text) {
            m_nSelected = i;
            break;
        }
    ShowEntry(m_nSelected);
    UpdateLinkControls();
}

void CConnectionDlg::OnEditchangeSerialNumber()
{
    ApplySerialRules(true, false);
    UpdateConnectButtons();
}

void CConnectionDlg::OnEditchangeTcpAddress()
{
    UpdateData(true);
    ApplySerialRules(true, false);
}

void CConnectionDlg::OnSelchangePort()
{
    auto* ports = FindControl<wxChoice>(this, IDC_CONN_PORT);
    CMainFrameState* frame = GetMainFrame();
    if (!ports || !frame)
        return;
    int i = ports->GetSelection();
    // The item index is used directly as the slot index, which holds because OnInitDialog filled
    // the box in slot order. The slot's value counts from 0, as m_nPort does.
    if (i >= 0 && i < COM_PORT_SLOTS)
        m_nPort = frame->m_anComPorts[i];
}

void CConnectionDlg::OnDelete()
{
    UpdateData(true);
    const CString name = SerialEditText();
    CMainFrameState* frame = GetMainFrame();
    // Deleting the connected instrument needs a confirmation. Anything but OK returns before the
    // link or the list is changed.
    if (g_pInstrument && g_pInstrument->m_bConnected && g_pInstrument->m_strSerialNumber == name) {
        MessageBeep();
        CMessageDlg box(this);
        box.m_nMode = 4;
        box.m_nIconKind = 2;
        box.m_strCaption = LoadLangString(IDS_DELETE_CAPTION);
        box.m_strText = "\n" + LoadLangString(IDS_DELETE_CONNECTED);
        if (box.DoModal() != IDOK)
            return;
        // The connection is marked as ended and the pending work dropped before the frame picks
        // its next poll command and pauses.
        g_pInstrument->m_bConnected = 0;
        g_bSendNextQueued = 0;
        g_bMemoryDownloadActive = 0;
        g_bQueuedJob = 0;
        g_bIdentityReadChain = 1;
        if (frame) {
            frame->ChoosePollCommand();
            frame->m_bLinkPaused = 1;
            frame->ClearReadingTexts();
            // Converts milliseconds to whole seconds; a remainder is dropped, so 1500 gives 1.
            frame->UpdateActiveDocumentIfPollPeriod(frame->m_nPollPeriodMs / 1000);
        }
    }
    DeleteSelectedEntry();
    UpdateData(false);
}

bool CConnectionDlg::CheckListTexts(const CString& serial, bool tcp)
{
    // The list lines are split at commas, so a comma inside a text would shift the fields behind
    // it: the serial "AB,1" would be read back as serial "AB" with link kind 1.
    bool comma = serial.Find(',') >= 0;
    CString port;
    if (tcp) {
        if (auto* address = FindControl<wxComboBox>(this, IDC_CONN_TCP_ADDRESS))
            comma = comma || address->GetValue().Contains(",");
        if (auto* edit = FindControl<wxTextCtrl>(this, IDC_CONN_TCP_PORT))
            port = ToLatin1(edit->GetValue());
        comma = comma || port.Find(',') >= 0;
    }
    if (comma) {
        ShowMessageBoxIds(IDS_COMMA_REFUSED, IDS_DELETE_CAPTION, this, 1);
        return false;
    }
    if (tcp) {
        CString digits = port;
        digits.Trim();
        // At most five digits are accepted, which keeps the number small enough to convert.
        // "70000" passes this test and is refused by the range check below, while signs, letters
        // and an empty text count as 0 and fail there too.
        bool numeric = !digits.IsEmpty() && digits.GetLength() <= 5 && digits.SpanIncluding("0123456789") == digits;
        int value = numeric ? TextToInt(digits) : 0;
        if (value < 1 || value > 65535) {
            ShowMessageBoxIds(IDS_BAD_TCP_PORT, IDS_DELETE_CAPTION, this, 1);
            return false;
        }
    }
    return true;
}

void CConnectionDlg::OnOK()
{
    CMainFrameState* frame = GetMainFrame();
    if (!frame || !g_pInstrument)
        return;
    UpdateData(true);
    // The serial field is off over Modbus and still shows the instrument
    // chosen before: the Modbus instrument names itself when it answers.
    const CString name = m_bModbus ? CString() : SerialEditText();
    auto* tcp = FindControl<wxCheckBox>(this, IDC_CONN_TCP);
    const bool overTcp = tcp && tcp->GetValue();
    // Runs before the frame and the profile are changed, so a refused text leaves the settings
    // alone and the dialog open.
    if (!CheckListTexts(name, overTcp))
        return;
    CString addressText;
    if (auto* address = FindControl<wxComboBox>(this, IDC_CONN_TCP_ADDRESS))
        addressText = ToLatin1(address->GetValue());
    frame->m_strTcpAddress = addressText;
    frame->m_bConnectRequested = 1;
    WriteProfileInt("NET SETUP", "Modbus", m_bModbus);
    WriteProfileInt("NET SETUP", "AsciiModbus", m_bAsciiModbus);
    WriteProfileInt("NET SETUP", "RTUModbus", m_bRtuModbus);
    if (m_bModbus) {
        frame->m_bModbus = 1;
        frame->m_bAsciiModbus = m_bAsciiModbus ? 1 : 0;
        g_pInstrument->m_strLogicAddress = m_strLogic;
    } else {
        frame->m_bModbus = 0;
        // Without Modbus the serial itself must be supported. If it is not, the link is paused and
        // the dialog stays open for another try.
        if (!IsSupportedIdCode(name)) {
            g_pInstrument->m_bConnected = 0;
            frame->m_bLinkPaused = 1;
            frame->UpdateActiveDocumentViews();
            return;
        }
    }
    if (overTcp) {
        const int selected = IsEntryIndex(m_nSelected) ? m_nSelected : 0;
        // An address left empty falls back to the one held by the selected entry, or by entry 0
        // when no valid entry is selected.
        if (addressText.IsEmpty())
            addressText = m_aEntries[selected].m_strAddress;
        frame->m_strTcpAddress = addressText;
        // The port typed now, not the one the entry held before.
        CString port;
        if (auto* edit = FindControl<wxTextCtrl>(this, IDC_CONN_TCP_PORT))
            port = ToLatin1(edit->GetValue()).Trim();
        // CheckListTexts has already limited this to 1 to 65535. The same trimming is applied
        // here, so " 3000 " gives 3000.
        frame->m_nTcpPort = TextToInt(port);
        frame->m_bSerialLink = 0;
        WriteProfileInt("COM", "SERIAL", 0);
        WriteProfileString("TCPIP", "TCP_ADDRESS", addressText);
        WriteProfileInt("TCPIP", "TCP_PORT", frame->m_nTcpPort);
        // Closes the connection after the frame has received the new address and port.
        frame->CloseTcpLink(0);
    } else {
        // The old link kind has to be tested before the next statement sets it to serial, or an
        // open TCP connection would not be closed on the change.
        if (!frame->m_bSerialLink)
            frame->CloseTcpLink(0);
        frame->m_bSerialLink = 1;
        frame->m_nComPort = m_nPort;
        frame->m_nBaudIndex = m_nBaud;
        frame->m_nParity = m_nParity;
        frame->SaveSerialSettings();
        frame->SetStatusPaneText(1, "");
    }
    WriteProfileString("COM", "Logic", m_strLogic);
    // The list keeps a line per serial number; a Modbus connection gets its
    // instrument's only from the answer. The selection files the serial.
    if (!m_bModbus)
        SaveInstrumentList();
    // Gets the parent rather than this dialog, which is destroyed a few lines below.
    frame->SelectInstrument(name, GetParent());
    LogAction("Connect", "Serial Line Parameters");
    // The link is released only after the settings and the instrument are in place, so it does not
    // resume with half of the old ones.
    frame->m_bLinkPaused = 0;
    Destroy();
}

void CConnectionDlg::OnCancel()
{
    EnableParentAndDestroy(this);
}

// ---- the search for the link parameters ----

void CConnectionDlg::OnSearch()
{
    CMainFrameState* frame = GetMainFrame();
    if (!frame || !g_pInstrument)
        return;
    UpdateData(true);
    auto* tcp = FindControl<wxCheckBox>(this, IDC_CONN_TCP);
    if (!CheckListTexts(SerialEditText(), tcp && tcp->GetValue()))
        return;
    // Brings the index into range first, because StoreEntry ignores one outside the array and the
    // input would then not be filed.
    if (m_nSelected < 0 || m_nSelected > 11)
        m_nSelected = 0;
    StoreEntry(m_nSelected);
    // With an empty list the count becomes 1, so that the entry just stored in slot 0 is written
    // by SaveInstrumentList.
    if (m_nEntries < 1 || m_nEntries > 11)
        m_nEntries = 1;
    SaveInstrumentList();
    g_pInstrument->m_strSerialNumber.Empty();
    SaveInstrumentList();
    WriteProfileInt("NET SETUP", "Modbus", m_bModbus);
    WriteProfileInt("NET SETUP", "AsciiModbus", m_bAsciiModbus);
    WriteProfileInt("NET SETUP", "RTUModbus", m_bRtuModbus);
    frame->m_bModbus = m_bModbus;
    const int selected = IsEntryIndex(m_nSelected) ? m_nSelected : 0;
    // StoreEntry has just set this kind from the TCP box, so the search follows what is on screen
    // rather than what the list held before.
    if (m_aEntries[selected].m_nLink != 2) {
        frame->m_bSerialLink = 1;
        StartBaudSearch();
    } else {
        frame->m_bSerialLink = 0;
        StartTcpSearch();
    }
}

void CConnectionDlg::StartBaudSearch()
{
    CMainFrameState* frame = GetMainFrame();
    if (!frame || !g_pInstrument)
        return;
    UpdateData(true);
    WriteProfileInt("NET SETUP", "Modbus", m_bModbus);
    WriteProfileInt("NET SETUP", "AsciiModbus", m_bAsciiModbus);
    WriteProfileInt("NET SETUP", "RTUModbus", m_bRtuModbus);
    frame->m_bModbus = m_bModbus;
    const CString name = SerialEditText();
    // Only a full serial can be judged as unsupported. An empty one goes on, since Search is also
    // offered without a serial.
    if (name.GetLength() == 9 && !IsSupportedIdCode(name)) {
        g_pInstrument->m_bConnected = 0;
        frame->m_bLinkPaused = 1;
        frame->UpdateActiveDocumentViews();
        return;
    }
    g_bQueuedJob = 0;
    frame->m_nComPort = m_nPort;
    frame->m_nBaudIndex = m_nBaud;
    frame->m_nParity = m_nParity;
    frame->SaveSerialSettings();
    // Keeps a second copy of the starting values under separate "Save" keys, apart from the
    // settings stored just above.
    WriteProfileInt("COM", "SaveBaud", m_nBaud);
    WriteProfileInt("COM", "SaveParity", m_nParity);
    WriteProfileInt("COM", "SavePort", m_nPort);
    WriteProfileString("COM", "Serial Number", name);
    WriteProfileString("COM", "Logic", m_strLogic);
    g_nBadBccCount = 0;

    // The checked copies are used for the message only; the frame has already been given the
    // members themselves.
    const int baud = m_nBaud >= 0 && m_nBaud < kBaudCount ? m_nBaud : 7;
    const int parity = m_nParity >= 0 && m_nParity < kParityCount ? m_nParity : 0;
    // The message id depends on the parity, so index 1 loads text 60257. The rate and the number 8
    // are then filled into it.
    CString setting = FormatLangIntegers(LoadLangString(IDS_SEARCH_SETTING_NONE + static_cast<UINT>(parity)),
        {BaudIndexToRate(baud), 8});
    if (setting.GetLength() > kFormattedMax)
        setting = setting.Left(kFormattedMax);
    frame->OpenAlarmWnd(frame->GetFrameWindow(), LoadLangString(IDS_PLEASE_WAIT), setting);
    LogAction("Baud Search", "Serial Line Parameters");
    // The search flag and the link state are set before the pause ends, so a paused link resumes
    // in search mode.
    g_bSearchLinkParams = 1;
    frame->ClearReadingTexts();
    g_nLinkState = LINK_PREPARE;
    frame->m_bLinkPaused = 0;
    UpdateData(false);
    Destroy();
}

void CConnectionDlg::StartTcpSearch()
{
    CMainFrameState* frame = GetMainFrame();
    if (!frame || !g_pInstrument)
        return;
    // Holds the link while its address and port are replaced and the old connection is closed. It
    // is released in the last statement.
    frame->m_bLinkPaused = 1;
    const int selected = IsEntryIndex(m_nSelected) ? m_nSelected : 0;
    // OnSearch has filed the on-screen values in the entry before this runs, so they are taken
    // from there instead of being read from the controls again.
    frame->m_strTcpAddress = m_aEntries[selected].m_strAddress;
    frame->m_nTcpPort = TextToInt(m_aEntries[selected].m_strTcpPort);
    WriteProfileInt("COM", "SERIAL", frame->m_bSerialLink);
    WriteProfileString("TCPIP", "TCP_ADDRESS", frame->m_strTcpAddress);
    WriteProfileInt("TCPIP", "TCP_PORT", frame->m_nTcpPort);
    frame->CloseTcpLink(0);
    const CString wait = LoadLangString(IDS_PLEASE_WAIT);
    CString second = frame->m_strTcpAddress;
    if (wait.Find("K\xe9rem v\xe1rjon") >= 0)
        second += " - hoz";
    frame->OpenAlarmWnd(frame->GetFrameWindow(), wait, second);
    frame->ClearReadingTexts();
    LogAction("TCPIP Search", "Serial Line Parameters");
    UpdateData(false);
    Destroy();
    // These steps use globals and the profile but no dialog members, so they can still follow
    // Destroy. They must come before the link is released, because the search begins from this
    // state.
    g_pInstrument->m_strSerialNumber.Empty();
    WriteProfileString("COM", "Serial Number", "");
    g_nBadBccCount = 0;
    g_bSearchLinkParams = 1;
    g_nLinkState = LINK_PREPARE;
    // The serial converter's own settings are not read back yet: the search
    // starts from the frame's current baud index and parity.
    frame->m_bLinkPaused = 0;
}
