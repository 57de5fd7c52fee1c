#include "link/ui/LinkTimerWx.h"

#include "link/LinkTimer.h"
#include "link/net/SocketEx.h"

void CLinkTimer::Notify()
{
    // A tick inside a wait of a running step does nothing at all.
    if (IsLinkStepRunning())
        return;
    // Socket notifications arrive while the thread pumps, as they would
    // through its message loop.
    CAsyncSocket::PumpThreadSockets();
    LinkTimerProc();
}
