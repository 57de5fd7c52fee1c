#pragma once
// The connection dialog (template 293): names the instrument and how to
// reach it (serial port or TCP/IP, native protocol or Modbus), keeps the
// short list of known instruments in [SERIAL NUMBERS], connects, and starts
// the search for the link parameters. Modeless; it disables the main window
// while open and clears the main frame's pointer when its window goes.
#include "platform/CString.h"
#include "platform/ui/PackDialog.h"

constexpr int IDD_CONNECTION = 293;

constexpr int IDC_CONN_SEARCH = 3;
constexpr int IDC_CONN_BAUD_FIRST = 12;   // 12..20: baud index 0..8
constexpr int IDC_CONN_PARITY_FIRST = 41; // 41..43: none, even, odd
constexpr int IDC_CONN_LOGIC = 1046;
constexpr int IDC_CONN_PLAIN_EDIT = 1076;
constexpr int IDC_CONN_SERIAL = 1146;
constexpr int IDC_CONN_SHOWN = 1444;
constexpr int IDC_CONN_PORT = 1459;
constexpr int IDC_CONN_DELETE = 1466;
constexpr int IDC_CONN_MODBUS = 1475;
constexpr int IDC_CONN_MODBUS_ASCII = 1476;
constexpr int IDC_CONN_MODBUS_RTU = 1477;
constexpr int IDC_CONN_TCP = 4009;
constexpr int IDC_CONN_TCP_PORT = 4010;
constexpr int IDC_CONN_TCP_ADDRESS = 4011;

constexpr int KNOWN_INSTRUMENT_SLOTS = 11;
constexpr int KNOWN_INSTRUMENT_LOAD_MAX = 10;

// One line of the known-instrument list.
struct KnownInstrument {
    CString m_strSerial;
    int m_nPort = 0;   // COM number, 1-based
    int m_nBaud = 0;   // 0..8
    int m_nParity = 0; // 0..2
    int m_nLink = 0;   // 0 or 1 serial port, 2 TCP/IP
    CString m_strAddress;
    CString m_strTcpPort;
};

class CConnectionDlg : public CPackDialog {
public:
    CConnectionDlg();
    ~CConnectionDlg() override;
    bool Create(wxWindow* parent) { return CreateFromTemplate(IDD_CONNECTION, parent); }

    void LoadInstrumentList();
    void ShowEntry(int index);
    void StoreEntry(int index);
    void SaveInstrumentList();
    void DeleteEntry(int index);
    void DeleteSelectedEntry();
    int GetPort() const { return m_nPort; }

    void UpdateLinkControls();
    void UpdateConnectButtons();

    // The search for the link parameters (button 3).
    void OnSearch();
    void StartBaudSearch();
    void StartTcpSearch();

    int m_nCount = 0;
    int m_nSelected = 0;
    int m_nEntries = 0;
    KnownInstrument m_aEntries[KNOWN_INSTRUMENT_SLOTS];
    BOOL m_bModbus = FALSE;
    BOOL m_bAsciiModbus = TRUE;
    BOOL m_bRtuModbus = FALSE;
    int m_nBaud = 7;
    int m_nParity = 0;
    int m_nPort = 0; // COM number minus 1
    CString m_strLogic;

    // Line texts of the list, as written to the settings.
    static CString FormatEntryLine(const KnownInstrument& entry);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;

private:
    // Members <-> controls; save = TRUE reads the controls.
    void UpdateData(bool save);
    void ApplySerialRules(bool connectHalf, bool searchHalf);
    void EnableControl(int id, bool enable);
    void OnModbus();
    // The one way the dialog sets the Modbus variant: ASCII or RTU, never both.
    void SetModbusVariant(bool ascii);
    void OnModbusVariant(int id);
    void OnChangeLogic();
    void OnSelchangeSerialNumber();
    void OnEditchangeSerialNumber();
    void OnEditchangeTcpAddress();
    void OnSelchangePort();
    void OnDelete();
    void SelectPortItem(int comNumber, bool adopt);
    // Shows the instrument connected now (or, with an empty list, the one
    // last connected) and the link it uses.
    void ShowLinkInUse();
    void WriteEntryLine(int key, int entry);
    CString SerialEditText() const;
    // A text that would break its list line (holds ","): the user is told
    // and FALSE is returned.
    bool CheckListTexts(const CString& serial, bool tcp);
};
