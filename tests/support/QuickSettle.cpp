/*
 * Swaps the link's sleep function for one that polls the open port about once a millisecond and
 * returns early when the waiting bytes stop changing. The constructor saves the old pointer and
 * the destructor puts it back, so nested objects must end in reverse order. The quiet time and the
 * count of shortened waits are shared by the whole process.
 */
#include "support/QuickSettle.h"

#include <atomic>
#include <chrono>
#include <sys/ioctl.h>
#include <thread>

#include "link/LinkGlobals.h"

namespace korvane::test {

namespace {

std::atomic<int> s_quietMs {30};
std::atomic<long long> s_shortened {0};

// Bytes waiting at the program's port; -1 without an open port.
int InputWaiting()
{
    int count = 0;
    if (g_hComPort <= 0 || ioctl(g_hComPort, FIONREAD, &count) != 0)
        return -1;
    return count;
}

} // namespace

QuickSettle::QuickSettle(int quietMs) : m_saved(g_pfnLinkSleep)
{
    s_quietMs = quietMs;
    g_pfnLinkSleep = &QuickSettle::Sleep;
}

QuickSettle::~QuickSettle() { g_pfnLinkSleep = m_saved; }

long long QuickSettle::Shortened() { return s_shortened; }

void QuickSettle::Sleep(int milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(milliseconds);
    const auto quiet = std::chrono::milliseconds(s_quietMs.load());
    int last = InputWaiting();
    auto since = start;
    for (auto now = start; now < end; now = Clock::now()) {
        const int waiting = InputWaiting();
        // Any change restarts the quiet time: with 30 ms, bytes last seen growing at 12 ms end the
        // wait at about 42 ms.
        if (waiting != last) {
            last = waiting;
            since = now;
        } else if (waiting > 0 && now - since >= quiet) {
            ++s_shortened;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace korvane::test
