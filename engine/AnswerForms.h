#pragma once
// The form each request's answer must have. A line that repeats a packet
// (a TCP converter, a radio modem) can deliver the answer to one request
// after the next request was written; an answer that does not fit the
// request in flight is never handled as its answer.
#include "platform/CString.h"
#include "platform/Types.h"

enum class AnswerForm {
    Any,              // no form known: every answer is taken
    Acknowledgement,  // a write: a code of at most four characters
    IdentCode,        // "R63": the nine-character identification code
    Release,          // "R78": a release number and its option letters
    TypeText,         // "R7F.004": the instrument's type text
    Configuration,    // "R7F.001": its keyed fields or an I/O code
    ExtendedConfiguration, // "R7F.002" (149): full scales and options
    SetupList,        // "R5F": "Wxx=...;" items, or the fixed-position record
    Readings,         // the live readings: a row of value fields
};

// The form of the answer to command `command` sent with the text `text`
// (the native link; a Modbus answer is checked by its frame).
AnswerForm AnswerFormOf(int command, const CString& text);

// Whether the payload (the characters between STX and ETX) has the form.
// An error code ("E" and three digits, or "ECAP") fits every form: an
// instrument may refuse any command.
BOOL AnswerHasForm(AnswerForm form, const CString& payload);
