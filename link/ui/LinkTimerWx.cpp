#include "link/ui/LinkTimerWx.h"

#include <glib.h>
#include <wx/app.h>

#include "link/LinkTimer.h"
#include "link/net/SocketEx.h"
#include "platform/Profile.h"

bool CLinkTimer::StartTicks()
{
    Stop();
    m_ticks = 0;
    m_source = g_timeout_add(kPeriodMs, reinterpret_cast<GSourceFunc>(&CLinkTimer::OnTick), this);
    return m_source != 0;
}

void CLinkTimer::Stop()
{
    if (m_source != 0) {
        g_source_remove(m_source);
        m_source = 0;
    }
}

int CLinkTimer::OnTick(void* self)
{
    auto* timer = static_cast<CLinkTimer*>(self);
    // The main loop holds this source while it runs it. Notify may run modal
    // loops in which the timer is stopped, started again (a new source) or
    // destroyed with its frame: each of these destroys this source, and the
    // timer is not looked at again.
    GSource* source = g_main_current_source();
    timer->Notify();
    if (!source || g_source_is_destroyed(source))
        return G_SOURCE_REMOVE;
    if (++timer->m_ticks % kTicksPerIdle == 0 && wxTheApp)
        wxTheApp->WakeUpIdle();
    return G_SOURCE_CONTINUE;
}

void CLinkTimer::Notify()
{
    // A tick inside a wait of a running step does nothing at all.
    if (IsLinkStepRunning())
        return;
    // One look at the settings file serves every key the tick reads.
    CProfileSnapshot snapshot;
    // Socket notifications arrive while the thread pumps, as they would
    // through its message loop.
    CAsyncSocket::PumpThreadSockets();
    LinkTimerProc();
}
