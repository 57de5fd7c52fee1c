#pragma once
// The link state machine: one step per 10 ms tick on the user-interface
// thread. Prepare the next request, send it, or collect, check and hand on
// its answer; time-outs, retries, the baud/parity search and link loss.
#include "platform/CString.h"
#include "platform/CTime.h"

// One step. A tick that arrives while a step still runs (inside a wait that
// keeps the windows alive) does nothing.
void LinkTimerProc();

// TRUE while a step runs.
BOOL IsLinkStepRunning();

// Answer time-out in ticks for a baud index; an index outside 0..9 (an
// edited settings file) gets the time-out of the default index 5.
int AnswerTimeoutTicks(int baudIndex);

// Answer time-out while a connection search runs on a serial link.
constexpr int kSearchTimeoutTicks = 30;

// "W89=" with the clock time t ("%y%m%d%H%M%S") and the weekday number:
// Monday 1 to Sunday 7, or Monday 0 to Saturday 5 and Sunday 6 on a KDX 8400.
CString BuildClockCommandText(const CTime& t, BOOL bKdx8400);

// After a request went out on a serial link: re-opens the local port when the
// request changed the instrument's serial settings. -1 when nothing was done,
// else the link state to go on with.
int FollowSerialSettingsWrite();
