#pragma once
// Drives the link state machine from the user-interface thread: one step
// every 10 ms. The main frame owns one and starts it once its window exists:
//     m_linkTimer.StartTicks();
// A main-loop timeout rather than a wxTimer: a wxTimer runs a full idle pass
// of every window after each tick, which at 100 ticks a second costs more
// than the link itself. Idle processing is asked for on every tenth tick, so
// update-UI handlers still see the link's state within 100 ms.
#include "link/LinkGlobals.h"

class CLinkTimer {
public:
    static constexpr int kPeriodMs = kLinkTickMs;
    static constexpr unsigned kTicksPerIdle = 10;

    CLinkTimer() = default;
    CLinkTimer(const CLinkTimer&) = delete;
    CLinkTimer& operator=(const CLinkTimer&) = delete;
    ~CLinkTimer() { Stop(); }

    bool StartTicks();
    void Stop();
    bool IsRunning() const { return m_source != 0; }
    void Notify();

private:
    static int OnTick(void* self);

    unsigned m_source = 0;
    unsigned m_ticks = 0;
};
