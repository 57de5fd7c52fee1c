#pragma once
// Drives the link state machine from the user-interface thread: one step
// every 10 ms. The main frame owns one and starts it once its window exists:
//     m_linkTimer.StartTicks();
#include <wx/timer.h>

class CLinkTimer : public wxTimer {
public:
    static constexpr int kPeriodMs = 10;

    bool StartTicks() { return Start(kPeriodMs, wxTIMER_CONTINUOUS); }
    void Notify() override;
};
