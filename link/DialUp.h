#pragma once
// Dial-up connections through a replaceable service: the program lists the
// phone book, asks for a connection's state and dials through the three
// functions below; the service behind them is set at start-up (a fake one in
// tests).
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

class IDialUpService {
public:
    virtual ~IDialUpService() = default;
    // Phone-book entry names in the service's order; 0 or an error number.
    virtual DWORD EnumEntries(std::vector<CString>& names) = 0;
    // The active connections; 0 or an error number.
    virtual DWORD EnumConnections(std::vector<DialUpConnection>& connections) = 0;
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

// Withdraws the registered callback when it is this one, so a refresh after
// its owner has gone reaches nobody.
void WithdrawRasEntryCallback(RasEntryCallback callback, long param);
// Lists the entries again with the registered callback (nothing without one).
void RefreshRasEntries();

// Language-pack text id of a connection state.
int RasStateTextId(DWORD state);

// At most this many active connections are looked at; more count as none.
constexpr int kMaxDialUpConnections = 10;
