/*
 * Answers dial-up questions by asking the installed service afresh on each call, so no connection
 * state is kept here. The shared state is the service pointer and the last listing's callback; a
 * mutex guards only the callback. Listing registers the callback, a refresh replays it through the
 * same listing function, and withdrawing clears it.
 */
#include "link/DialUp.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

IDialUpService* g_pService = nullptr;

// The callback of the last listing and its parameter.
struct EntryCallback {
    RasEntryCallback callback = nullptr;
    long param = 0;
};
std::mutex g_callbackMutex;
EntryCallback g_entryCallback;

// The last active connection of that entry (exact name), or null when none,
// when the service fails or when it lists more than it may.
const DialUpConnection* FindConnection(const std::vector<DialUpConnection>& connections, const char* name)
{
    // The result points into the caller's vector, so it is valid only while that vector lives
    // unchanged.
    if (connections.empty() || static_cast<int>(connections.size()) > kMaxDialUpConnections)
        return nullptr;
    if (!name)
        return &connections.front();
    const DialUpConnection* found = nullptr;
    // No early exit: with duplicate entry names the later one wins.
    for (const auto& c : connections) {
        if (c.entry == name)
            found = &c;
    }
    return found;
}

} // namespace

void SetDialUpService(IDialUpService* service) { g_pService = service; }
IDialUpService* GetDialUpService() { return g_pService; }

int RASEnumConnections(RasEntryCallback callback, long param)
{
    {
        // Registered before the checks below, so a listing that fails now can still be refreshed
        // later. The lock ends before the callback runs, which may therefore withdraw itself
        // without deadlocking.
        std::lock_guard<std::mutex> lock(g_callbackMutex);
        g_entryCallback = {callback, param};
    }
    if (!g_pService || !callback)
        return 0;
    std::vector<CString> names;
    if (g_pService->EnumEntries(names) != 0 || names.empty())
        return 0;
    for (const auto& name : names) {
        if (callback(name.c_str(), param) == 0)
            return 0;
    }
    return 1;
}

unsigned long RASGetConnectionState(const char* entryName)
{
    if (!g_pService)
        return 0;
    std::vector<DialUpConnection> connections;
    if (g_pService->EnumConnections(connections) != 0)
        return 0;
    const DialUpConnection* c = FindConnection(connections, entryName);
    if (!c)
        return 0;
    // A failing status query counts as disconnected.
    const DWORD state = c->statusFails ? RASCS_Disconnected : c->state;
    if (state == RASCS_Connected)
        return 1;
    if (state == RASCS_Disconnected)
        return 0;
    return 2;
}

CString RasErrorText(DWORD error)
{
    CString text = g_pService ? g_pService->ErrorText(error) : CString();
    if (text.IsEmpty())
        text = FormatC("Undefined RAS Dial Error (%ld).", static_cast<long>(error));
    // The cut applies to the service's own text too.
    return text.Left(256);
}

BOOL HangUpConnection(const char* entryName)
{
    if (!g_pService)
        return FALSE;
    std::vector<DialUpConnection> connections;
    if (g_pService->EnumConnections(connections) != 0)
        return FALSE;
    const DialUpConnection* c = FindConnection(connections, entryName);
    if (!c)
        return FALSE;
    // With a null name, the wait must follow the connection actually hung up, not whichever is
    // listed first afterwards.
    const CString entry = c->entry;
    if (g_pService->HangUp(entry) != 0)
        return FALSE;
    // The connection is gone once the service no longer lists it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    // Running out of time still gives TRUE, since the service accepted the hang-up.
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<DialUpConnection> now;
        if (g_pService->EnumConnections(now) != 0 || !FindConnection(now, entry.c_str()))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return TRUE;
}

void WithdrawRasEntryCallback(RasEntryCallback callback, long param)
{
    std::lock_guard<std::mutex> lock(g_callbackMutex);
    // Both must match, so a late withdrawal leaves another owner's newer registration alone.
    if (g_entryCallback.callback == callback && g_entryCallback.param == param)
        g_entryCallback = {};
}

void RefreshRasEntries()
{
    EntryCallback registered;
    {
        // Copied out first because RASEnumConnections takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(g_callbackMutex);
        registered = g_entryCallback;
    }
    if (registered.callback)
        RASEnumConnections(registered.callback, registered.param);
}

int RasStateTextId(DWORD state)
{
    // States 0 to 17 map to 31033 to 31050, so state 5 gives 31038.
    if (state <= 17)
        return 31033 + static_cast<int>(state);
    // 4096 to 4099 continue the ids at 31051 to 31054.
    if (state >= 4096 && state <= 4099)
        return 31051 + static_cast<int>(state - 4096);
    if (state == RASCS_Connected)
        return 31055;
    if (state == RASCS_Disconnected)
        return 31056;
    return 31057;
}
