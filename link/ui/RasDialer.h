#pragma once
// Dialling a dial-up entry: the connect dialog (login, or the hang-up offer
// for a connected entry), the modeless progress window with its redials, and
// the dialer that runs them on the dial-up service (link/DialUp.h).
//
// Everything here runs on the user-interface thread. The service may report
// a dial's progress on a thread of its own: those reports are carried over to
// the user-interface thread and reach the progress window only while it still
// runs the dial they belong to; any other report is dropped.
#include <functional>

#include <wx/timer.h>

#include "link/DialUp.h"
#include "platform/CString.h"
#include "platform/ui/PackDialog.h"

constexpr int IDD_RAS_CONNECT = 31006;
constexpr int IDD_RAS_PROGRESS = 31008;

constexpr int IDC_RAS_ENTRY_NAME = 31010;
constexpr int IDC_RAS_DEVICE_TYPE = 31012;
constexpr int IDC_RAS_USER_NAME = 31013;
constexpr int IDC_RAS_STATUS = 31014;
constexpr int IDC_RAS_DEVICE_NAME = 31015;
constexpr int IDC_RAS_ERROR = 31016;
constexpr int IDC_RAS_PASSWORD = 31017;
constexpr int IDC_RAS_ICON = 31018;
constexpr int IDC_RAS_PHONE_NUMBER = 31019;

constexpr int IDI_RAS_FAILED = 31025;

class CRasDialer {
public:
    virtual ~CRasDialer() = default;

    // Runs the connect dialog for the entry and starts its dial: 1 when no
    // error occurred (also when the user cancelled), 0 after an error, which
    // has been shown already.
    int Execute(const char* entryName);
    // Lists the entries again with the registered callback (nothing without one).
    void RefreshEntries() { RefreshRasEntries(); }
    // GetConnectState of the entry's connection: RASCS_Disconnected when
    // there is none or its status cannot be read.
    DWORD GetState(const char* entryName);

    // The entry being dialled, with its login.
    DialUpParams m_params;

    // Shows a dial-up error (text RasErrorText) in the program's message box;
    // tests replace it.
    static std::function<void(DWORD error)>& ErrorBox();
};

extern CRasDialer g_rasDialer;

// The message box of a dial-up error: text RasErrorText, caption
// "Dial-Up Networking", exclamation icon, no owner.
void ShowRasError(DWORD error);
// Starts the dial of the dialer's entry while a progress window exists (0 =
// started, else the service's error); without one, refreshes the chooser's
// list and returns 0. 0 for a null parameter.
DWORD StartDialCallback(void* param);
// Hangs up the connection of the dialer's entry (the one being dialled).
int HangUpCallback(void* param);

class CRasConnectDlg : public CPackDialog {
public:
    int DoModal(wxWindow* parent = nullptr) { return CPackDialog::DoModal(IDD_RAS_CONNECT, parent); }

    CString m_strEntryName;
    CString m_strPassword;
    CString m_strUserName;
    CString m_strPhoneNumber;
    CString m_strDeviceName;
    CString m_strDeviceType;
    BOOL m_bEntryConnected = FALSE;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void DoDataExchange(BOOL save);
};

// How long the progress window's timers tick, in milliseconds; tests shorten
// them.
struct RasDialTimes {
    int nCountdownTick = 1000; // timer 1: redial countdown
    int nAnimation = 500;      // timer 2: icon animation
};

class CRasDialProgressDlg : public CPackDialog {
public:
    using DialFn = DWORD (*)(void* param);
    using HangUpFn = int (*)(void* param);

    CRasDialProgressDlg();
    ~CRasDialProgressDlg() override;
    bool Create(wxWindow* parent) { return CreateFromTemplate(IDD_RAS_PROGRESS, parent); }

    void SetCallbacks(DialFn dial, HangUpFn hangUp, void* param);
    // The stored function with the stored parameter; -1 when none is stored.
    DWORD CallDial();
    int CallHangUp();

    // A state report of the running dial (on the user-interface thread).
    void OnRasDialEvent(DWORD state, DWORD error);
    void OnRasDialStatus(const CString& text);

    // The notifier of a dial this window starts now: it carries the reports
    // to the user-interface thread, where they reach this window only while
    // it still runs this dial.
    DialUpNotify NewDialNotify();
    // The dial this window takes reports of; 0 while none runs.
    unsigned DialId() const { return m_nDialId; }

    CString m_strStatus;
    CString m_strError;
    CString m_strEntryName;
    int m_nRedialsLeft = 3;
    int m_nRedialDelay = 3;
    int m_nCountdown = 0;
    // Icon id the state icon shows (0 none yet).
    int m_nIconId = 0;

    static RasDialTimes& Times();

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void PostNcDestroy() override;

private:
    void UpdateControls();
    void ShowIcon(int id);
    void OnTimer(wxTimerEvent& event);

    DialFn m_pfnDial = nullptr;
    HangUpFn m_pfnHangUp = nullptr;
    void* m_pDialParam = nullptr;
    unsigned m_nDialId = 0;
    wxTimer m_countdownTimer;
    wxTimer m_animationTimer;
};

// The progress window (at most one; null while there is none) and the phase
// of its icon animation (0-5).
extern CRasDialProgressDlg* g_hDialProgressWnd;
extern int g_nDialIconPhase;

extern "C" {
// Runs the connect dialog for the entry and starts its dial (CRasDialer::Execute).
int RASExecuteConnection(const char* entryName);
}
