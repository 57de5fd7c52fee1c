#pragma once
// The instrument's refusals of the request in flight: an error code that
// the read cannot take as its value. The dispatcher notes each; the link's
// time-out counts the sends that got one, so that a request refused at every
// send ends as refused, not as a link that no longer answers.
#include "platform/CString.h"

struct RequestRefusal {
    int command = -1;      // the request the codes answered
    CString code;          // the last code it was answered with
    bool thisSend = false; // the send now waiting got a refusal
    int refusedSends = 0;  // earlier sends of it, one after another, that got one
    int toldCommand = -1;  // the refusal the user was told of last, until the
    CString toldCode;      // request gets an answer it takes
};
extern RequestRefusal g_requestRefusal;

// An error code answered the request in flight and was set aside.
void NoteRequestRefused(int command, const CString& code);
// A new request is prepared: the sends of the last one no longer count.
void ForgetRequestRefusals();
// The send of `command` timed out; true when each of its `sends` so far got
// a refusal (the instrument answered every time, only with a code).
bool EverySendRefused(int command, int sends);
// The request got an answer it takes: a later refusal of it is news again.
void NoteRequestAnswered(int command);
// Whether the user is yet to be told of this refusal (and notes that he is).
bool TellRefusalOnce(int command, const CString& code);
