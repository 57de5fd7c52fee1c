/*
 * Keeps one global record with two separate halves: the refused sends of the current request, and
 * the refusal last told to the user. A refusal only marks the waiting send; the time-out check
 * turns that mark into a count.
 */
#include "state/RequestRefusal.h"

RequestRefusal g_requestRefusal;

void NoteRequestRefused(int command, const CString& code)
{
    if (g_requestRefusal.command != command) {
        g_requestRefusal.command = command;
        g_requestRefusal.refusedSends = 0;
    }
    g_requestRefusal.code = code;
    g_requestRefusal.thisSend = true;
}

void ForgetRequestRefusals()
{
    // The told pair stays, so the same refusal of a repeated request is not news.
    g_requestRefusal.command = -1;
    g_requestRefusal.code.Empty();
    g_requestRefusal.thisSend = false;
    g_requestRefusal.refusedSends = 0;
}

bool EverySendRefused(int command, int sends)
{
    RequestRefusal& r = g_requestRefusal;
    if (r.command != command || !r.thisSend) {
        // A send that got nothing: the sends before it no longer count.
        r.refusedSends = 0;
        r.thisSend = false;
        return false;
    }
    r.thisSend = false;
    // With `sends` 3, refusals before three time-outs count 1, 2, 3 and the third returns true.
    r.refusedSends += 1;
    return sends > 0 && r.refusedSends >= sends;
}

void NoteRequestAnswered(int command)
{
    if (g_requestRefusal.toldCommand == command) {
        g_requestRefusal.toldCommand = -1;
        g_requestRefusal.toldCode.Empty();
    }
}

bool TellRefusalOnce(int command, const CString& code)
{
    if (g_requestRefusal.toldCommand == command && g_requestRefusal.toldCode == code)
        return false;
    g_requestRefusal.toldCommand = command;
    g_requestRefusal.toldCode = code;
    return true;
}
