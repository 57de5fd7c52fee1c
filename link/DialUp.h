#pragma once
// Dial-up connections through a replaceable service: the program lists the
// phone book, asks for a connection's state and dials through the three
// functions below; the service behind them is set at start-up (a fake one in
// tests).
#include <functional>
#include <vector>

#include "platform/CString.h"

// Connection states as the service reports them.
constexpr DWORD RASCS_OpenPort = 0;
constexpr DWORD RASCS_PAUSED = 0x1000;
constexpr DWORD RASCS_DONE = 0x2000;
constexpr DWORD RASCS_Connected = RASCS_DONE;
constexpr DWORD RASCS_Disconnected = RASCS_DONE + 1;

// Error numbers the functions look at.
constexpr DWORD RAS_ERROR_INVALID_HANDLE = 6;
constexpr DWORD RAS_ERROR_BUFFER_TOO_SMALL = 603;

struct DialUpConnection {
    CString entry;
    DWORD state = RASCS_Disconnected;
    DWORD error = 0; // error of a connection that is neither up nor down
    BOOL statusFails = FALSE; // the status query itself fails
};

// What the connect dialog shows of an entry.
struct DialUpEntry {
    CString phoneNumber;
    CString deviceType;
    CString deviceName;
};

// What a dial needs: the entry and its login.
struct DialUpParams {
    CString entry;
    CString userName;
    CString password;
};

// Progress of a dial: a connection state and an error number (0 none). The
// service may call it on a thread of its own.
using DialUpNotify = std::function<void(DWORD state, DWORD error)>;

class IDialUpService {
public:
    virtual ~IDialUpService() = default;
    // Phone-book entry names in the service's order; 0 or an error number.
    virtual DWORD EnumEntries(std::vector<CString>& names) = 0;
    // The active connections; 0 or an error number.
    virtual DWORD EnumConnections(std::vector<DialUpConnection>& connections) = 0;
    // The entry's properties; 0 or an error number.
    virtual DWORD GetEntryProperties(const CString& entry, DialUpEntry& properties) = 0;
    // The login stored for the entry (entry name included); 0 or an error number.
    virtual DWORD GetEntryDialParams(const CString& entry, DialUpParams& params) = 0;
    // Starts dialling; 0 when started (the states then follow through
    // `notify`), else an error number.
    virtual DWORD Dial(const DialUpParams& params, DialUpNotify notify) = 0;
    // Asks the active connection of that entry to go; 0 when accepted.
    virtual DWORD HangUp(const CString& entry) = 0;
    // The service's own text for an error number; empty when it has none.
    virtual CString ErrorText(DWORD error) = 0;
};

// The service the functions use (none: every entry list is empty).
void SetDialUpService(IDialUpService* service);
IDialUpService* GetDialUpService();

// Callback of the entry listing: 0 stops it.
using RasEntryCallback = int (*)(const char* entryName, long param);

extern "C" {
// Registers the callback (kept for later refreshes) and calls it for each
// entry; 1 when every entry was accepted, 0 when one was refused, the phone
// book is empty or the service failed.
int RASEnumConnections(RasEntryCallback callback, long param);
// 1 connected, 0 no connection or disconnected, 2 any other state (dialling).
unsigned long RASGetConnectionState(const char* entryName);
}

// The service's text for an error, else "Undefined RAS Dial Error (%ld).".
CString RasErrorText(DWORD error);
// Hangs up the last active connection of that entry (the first of all for a
// null name) and waits at most 2,000 ms for it to go; FALSE when there was
// none or the service refused.
BOOL HangUpConnection(const char* entryName);

// Withdraws the registered callback when it is this one, so a refresh after
// its owner has gone reaches nobody.
void WithdrawRasEntryCallback(RasEntryCallback callback, long param);
// Lists the entries again with the registered callback (nothing without one).
void RefreshRasEntries();

// Language-pack text id of a connection state.
int RasStateTextId(DWORD state);

// At most this many active connections are looked at; more count as none.
constexpr int kMaxDialUpConnections = 10;
