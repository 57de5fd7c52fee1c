#pragma once
// The link and job state a freshly started program has. Window tests run
// one program after another in the same process; a test before may have
// stopped the link while it waited for an answer or ran a job.
#include "link/LinkGlobals.h"

namespace korvane::test {

inline void ResetLinkToFreshStart()
{
    g_nLinkState = LINK_PREPARE;
    g_bQueuedJob = FALSE;
    g_nQueuePos = 0;
    g_bSendNextQueued = FALSE;
    g_bAwaitingQueuedAnswer = FALSE;
    g_bSendClockNow = FALSE;
    g_bMemoryDownloadActive = FALSE;
    g_bIdentityReadChain = FALSE;
    g_bExpectAnswer = FALSE;
    g_bLinkLostTimer = FALSE;
    // The port the last program closed is not open for the next one.
    if (g_hComPort == 0) {
        g_nOpenComPort = -2;
        g_nOpenBaudIndex = -1;
        g_nOpenParity = -1;
    }
}

} // namespace korvane::test
