#pragma once
// The communication settings dialog (template 30727): finds the
// Ethernet-to-serial converters, shows one converter's settings and writes
// them back. Modeless; it disables its parent while open, clears the main
// frame's pointer when its window goes and deletes itself afterwards.
#include <array>
#include <functional>

#include <wx/font.h>
#include <wx/timer.h>

#include "link/net/AdapterFinder.h"
#include "platform/CString.h"
#include "platform/ui/PackDialog.h"

constexpr int IDD_COMM_SETTINGS = 30727;

constexpr int IDC_COMM_SEARCH = 1000;
constexpr int IDC_COMM_CONVERTERS = 1008;
constexpr int IDC_COMM_RATE = 1012;
constexpr int IDC_COMM_DATA_BITS = 1013;
constexpr int IDC_COMM_PARITY = 1014;
constexpr int IDC_COMM_STOP_BITS = 1015;
constexpr int IDC_COMM_WRITE = 1020;
constexpr int IDC_COMM_PORT = 1021;
constexpr int IDC_COMM_ADDRESS = 1452;
constexpr int IDC_COMM_NETMASK = 1453;
constexpr int IDC_COMM_GATEWAY = 1454;
constexpr int IDC_COMM_TARGET = 1455;
constexpr int IDC_COMM_BROADCAST = 1456;
constexpr int IDC_COMM_USE_ADDRESS = 1457;
constexpr int IDC_COMM_NAME = 1483;
constexpr int IDC_COMM_DIAL_UP = 31090;

// How long each step of the dialog's timers takes, in milliseconds; tests
// shorten them.
struct CommSettingsTimes {
    int nPoll = 80;         // timer 1: watches the finder
    int nSettle = 500;      // pause before the replies are listed
    int nStopSearch = 5000; // timer 2
    int nWriteConverter = 4000; // timer 3
    int nWaitCursor = 1;    // timer 4
    int nReconnect = 4000;  // timer 6
    int nUnpause = 2000;    // timer 7
};

class CCommSettingsDlg : public CPackDialog {
public:
    CCommSettingsDlg();
    ~CCommSettingsDlg() override;
    bool Create(wxWindow* parent) { return CreateFromTemplate(IDD_COMM_SETTINGS, parent); }

    void OnSearch();
    void OnWriteSettings();
    void OnConverterSelected();
    void OnDataBitsChanged();
    void OnBroadcast();
    void OnUseAddress();
    void OnDialUp();

    // The finder the dialog uses (its ports and broadcast address can be set).
    CAdapterFinder m_finder;
    std::array<AdapterSettings, CAdapterFinder::kMaxAdapters> m_aConverterSettings {};
    int m_nSelectedConverter = 0;
    BOOL m_bUseAddress = FALSE;
    int m_nPort = 0;
    CString m_strName;
    CString m_strLinkConverterMac;
    int m_nOperation = 0; // 0 search, 1 write

    static CommSettingsTimes& Times();
    // The program's modal box (mode 4): IDOK or IDCANCEL. Tests replace it.
    static std::function<int(const CString& text, BOOL question, wxWindow* parent)>& MessageBox();

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void PostNcDestroy() override;

private:
    void FillSerialCombos();
    void ClearSettingsControls();
    void ShowSettings(const AdapterSettings& settings);
    // FALSE (after a message) when an address field is not a valid address.
    BOOL ReadControls(AdapterSettings& settings);
    // The search or write target when "to the address" is chosen (else
    // empty); FALSE after the message for a bad one.
    BOOL ReadTargetAddress(CString* target);
    BOOL ReadAddress(int id, DWORD* out);
    void UpdateData(BOOL save);
    void WriteConverter(int command);
    // Opens the frame's waiting window over this dialog for a search or a
    // write and lets it paint.
    void ShowWaitWindow();
    void WriteInstrumentSerialParams();
    BOOL SelectedMacInSerialRange() const;
    BOOL IsTcpLink() const;
    void OnTimer(wxTimerEvent& event);
    void StartTimer(int id, int ms, bool oneShot);
    void KillTimer(int id);

    wxFont m_nameFont;
    // Fields of the selected record that have no control of their own.
    int m_nPort2 = 0;
    CString m_strOption36 = "00";
    int m_nNumber37 = 0;
    int m_nNumber39 = 0;
    int m_nNumber41 = 0;
    CString m_strVersion = "0.0";
    BYTE m_byFlag43 = 0;
    BYTE m_byFlag46 = 0;
    BYTE m_byFlag10 = 0;
    BYTE m_byFlag47 = 0;
    std::array<wxTimer, 8> m_timers;
    // The waiting window of the running search or write was opened.
    BOOL m_bWaitShown = FALSE;
};

// Opens a new communication settings dialog over the parent and stores it
// in the main frame; nullptr when the template is missing.
CCommSettingsDlg* OpenCommSettingsDialog(wxWindow* parent);
