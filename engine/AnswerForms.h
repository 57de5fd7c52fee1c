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
    // The RAM download. Their reads take their record or the chain's end
    // code, never a write's "E000".
    EnergyRecord,       // "R51", "R52": one record, or "E004"
    EnergyRecordList,   // "R52.001": records after " XX", or "E004"
    HarmonicsRecord,    // "R53": one record of 792 or 795 characters, or "E006"
    SampleHeader,       // "R56": code and variable pairs, or "E007"
    SampleRecord,       // "R57": a stamp and 7-character values, or "E007"
    SampleBlock,        // "R5B": a count and that many equal records, or "E007"
    ArchiveDescription, // "R58": the flags of the recorded quantities, or "E005"
    ArchiveBlock,       // "R59": a stretch of value text, or "E005"
    DataType,           // "R94": the 35-character memory status
};

// The form of the answer to command `command` sent with the text `text`
// (the native link; a Modbus answer is checked by its frame).
AnswerForm AnswerFormOf(int command, const CString& text);

// Whether the payload (the characters between STX and ETX) has the form.
// An error code ("E" and three digits, or "ECAP") fits every form: an
// instrument may refuse any command.
BOOL AnswerHasForm(AnswerForm form, const CString& payload);

// Whether an answer of the form to command `command` that is byte for byte
// the answer taken last (to `lastCommand`) is a repeat of it. A download
// record carries its own stamp, so two steps never get the same one; a read
// asked again after its answer was refused may get it again.
BOOL IsRepeatOfTakenAnswer(AnswerForm form, int command, const CString& payload, int lastCommand,
                           const CString& lastPayload);
