#pragma once
// A scripted dial-up service for window tests: a phone book, the active
// connections, the login stored per entry; it records every dial and
// hang-up and keeps each dial's notifier, so a test can report states, also
// from a thread of its own.
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/DialUp.h"

namespace korvane::test {

class FakeDialUp : public IDialUpService {
public:
    ~FakeDialUp() override { JoinThreads(); }

    DWORD EnumEntries(std::vector<CString>& names) override
    {
        ++enumCount;
        names = entries;
        return 0;
    }
    DWORD EnumConnections(std::vector<DialUpConnection>& out) override
    {
        out = connections;
        return 0;
    }
    DWORD GetEntryProperties(const CString& entry, DialUpEntry& properties) override
    {
        properties.phoneNumber = "0123 456 789";
        properties.deviceType = "modem";
        properties.deviceName = "ttyS0 " + entry;
        return propertiesError;
    }
    DWORD GetEntryDialParams(const CString& entry, DialUpParams& params) override
    {
        params.entry = entry;
        params.userName = "meter";
        params.password = "secret";
        return paramsError;
    }
    DWORD Dial(const DialUpParams& params, DialUpNotify notify) override
    {
        dials.push_back(params);
        notifiers.push_back(notify);
        if (dialError != 0)
            return dialError;
        // The connection is listed (dialling) from the start.
        connections.push_back({params.entry, 2, 0, FALSE});
        if (onDial)
            onDial(notify);
        return 0;
    }
    DWORD HangUp(const CString& entry) override
    {
        hangUps.push_back(entry.str());
        std::erase_if(connections, [&](const DialUpConnection& c) { return c.entry == entry; });
        return 0;
    }
    CString ErrorText(DWORD error) override
    {
        return error == 678 ? CString("The remote computer did not answer.") : CString();
    }

    // Reports the states on a thread of its own, one after another.
    void ReportFromThread(DialUpNotify notify, std::vector<std::pair<DWORD, DWORD>> reports)
    {
        std::lock_guard<std::mutex> lock(m_threadsMutex);
        m_threads.emplace_back([notify, reports] {
            for (const auto& [state, error] : reports)
                notify(state, error);
        });
    }
    void JoinThreads()
    {
        std::lock_guard<std::mutex> lock(m_threadsMutex);
        for (std::thread& t : m_threads)
            t.join();
        m_threads.clear();
    }

    std::vector<CString> entries;
    std::vector<DialUpConnection> connections;
    DWORD propertiesError = 0;
    DWORD paramsError = 0;
    DWORD dialError = 0;
    // Runs on each dial that starts (on the dialling thread).
    std::function<void(DialUpNotify)> onDial;

    int enumCount = 0;
    std::vector<DialUpParams> dials;
    std::vector<DialUpNotify> notifiers;
    std::vector<std::string> hangUps;

private:
    std::mutex m_threadsMutex;
    std::vector<std::thread> m_threads;
};

} // namespace korvane::test
