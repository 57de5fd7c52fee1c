#pragma once
// The form each request's answer must have. A line that repeats a packet
// (a TCP converter, a radio modem) can deliver the answer to one request
// after the next request was written; an answer that does not fit the
// request in flight is never handled as its answer. Where forms cannot
// tell two answers apart, the link's copy rule decides (link/Frame.h).
#include "platform/CString.h"
#include "platform/Types.h"

class CMainFrameState;

enum class AnswerForm {
    Acknowledgement,  // a write: a code in its first four characters
    UnhandledRead,    // a read without a handler of its own: a code, or any text, which it ignores
    ModbusOnly,       // a request of the Modbus tables: its Modbus frame is checked; natively only a refusal
    IdentCode,        // "R63": the nine-character identification code (blanks around it too)
    Release,          // "R78": a release number and its option letters
    TypeText,         // "R7F.004": the instrument's type text
    Configuration,    // "R7F.001": its keyed fields or an I/O code
    ExtendedConfiguration, // "R7F.002" (149): full scales and options
    IoModuleTest,     // "R7F.002" (68): the test code at positions 1-2, or the keyed fields
    SetupList,        // "R5F", "R5F.1": "Wxx=...;" items, or the fixed-position record
    Readings,         // the live readings: a row of value fields
    ReadingsPart,     // a share of a reading chain or an extra page: value text
    ClockFields,      // "R70", "R71": three two-digit fields and two separators
    CounterNumber,    // "RAB", "RAC": a decimal number of one or two digits
    PhaseMap,         // "R83": twelve map characters, one more, then the mode digit
    SerialPortRegister, // "R80" (113): baud, parity, data and stop bits, comma-separated
    NumberRegister,   // "R84", "R98", "RDB": a register holding one number
    OutputsRegister,  // "R7F": outputs and wiring of the small meters, four characters
    RegisterFields,   // "R90", "R92": the input's fields (digits, points, separators; no blanks)
    ChannelRegister,  // "RA0".."RC0": an output or counter channel's comma-separated fields
    MemoryDirectory,  // "R80" (153): entries of comma-separated fields, or "E004"
    MemoryFileSetup,  // "R81_": a file's comma-separated setup, or "E001"
    MemoryBlock,      // "R84.00x_", "R80.1"..: a block headed by four hexadecimal digits
    AreaSizes,        // "R80.7": hexadecimal size fields
    HarmonicsMemorySetup, // "R80.0": the harmonics memory's setup fields
    TimeBandPeriod,   // "RD1.1".."RD1.A": switching points of five digits
    TimeBandMatrix,   // "RD1.B", "RD1.C": one hexadecimal period digit per day and month
    Holidays,         // "RD9" (260): flag, period and days, comma-separated
    ScheduleRecord,   // "RD9" (299): one record of the tariff schedule
    // The RAM download. Their reads take their record or an error code
    // (the chain's end code among them), never a write's "E000".
    EnergyRecord,       // "R51", "R52": one record: its date and first fields, any length
    EnergyRecordList,   // "R52.001": records after " XX"
    HarmonicsRecord,    // "R53": one record of 792 or 795 characters, or another length with its header
    SampleHeader,       // "R56": code and variable pairs
    SampleRecord,       // "R57": a stamp and 7-character values, or another length with a stamp
    SampleBlock,        // "R5B": a count and that many equal records
    ArchiveDescription, // "R58": the flags of the recorded quantities
    ArchiveBlock,       // "R59": a stretch of value text
    DataType,           // "R94": the memory status, flags and levels (any length: others are ignored)
    Unknown,            // a command the table does not know: only a refusal is its answer
};

// One row of the table of reads: the form of the answer and, where the
// form is the acknowledgement's or the Modbus frame's, why.
struct ReadForm {
    int command;
    AnswerForm form;
    const char* why; // nullptr when the form is the answer's own
};

// Every read of the command table (a text beginning with "R", and the
// Modbus setup requests), in command order.
const ReadForm* ReadFormTable(int* count);

// The form of the answer to command `command` sent with the text `text`
// (the native link; a Modbus answer is checked by its frame).
AnswerForm AnswerFormOf(int command, const CString& text);

// Whether the payload (the characters between STX and ETX) has the form.
// An error code ("E" and three digits) fits every form but "E000", which
// only a write or a read answered like one takes: the handler of the read
// decides what a refusal means. The instrument's refusal "ECAP" fits every
// form where a code stands, at the payload's start; inside other text the
// form judges the text (the dispatcher still skips the handler of an answer
// holding it).
BOOL AnswerHasForm(AnswerForm form, const CString& payload);

// Everything a form is judged against, gathered in one place: the request
// in flight and what the program knows at the moment the frame came.
struct AnswerFormState {
    int command = -1;      // the request in flight (g_nCurrentCommand)
    CString text;          // its command text as the table holds it
    BOOL modbus = FALSE;   // a Modbus link: its frame was checked against the request already
    CString serialNumber;  // the connected instrument's identification code (empty: none yet)
    int lastCommand = -1;  // the request whose answer was taken last (-1: none)
    CString lastPayload;   // the payload of that answer
};

// The state of the forms now: read from the link's globals, the command
// table, the instrument record and the answer taken last.
AnswerFormState CurrentAnswerFormState(const CMainFrameState& frame);

// Whether the frame (STX, payload, ETX, check byte, perhaps bytes before
// STX) is an answer the request in flight can take: its payload has the
// read's form (or begins with the code that ends the read's download
// chain), it is not the instrument's identification code where its type is
// asked, and it is not a repeat of the answer taken last.
BOOL AnswerFitsState(const AnswerFormState& state, const CString& frame);

// The code that ends the download chain of a RAM download read ("E004"),
// or nullptr for other commands.
const char* DownloadEndCodeOf(int command);

// Whether the payload is an instrument's error code: "E" and three digits.
BOOL IsInstrumentErrorCode(const CString& payload);

// Whether the handler of command `command` (sent with `text`) gives the
// error code `code` a meaning of its own: a write's or a step's answer, a
// download chain's end or stop, a memory block's refusal, a release or a
// file setup the instrument does not have. Any other code is no value of
// the read: nothing of it is stored.
BOOL ReadTakesErrorCode(int command, const CString& text, const CString& code);

// Whether an answer of the form to command `command` that is byte for byte
// the answer taken last (to `lastCommand`) is a repeat of it. A download
// record carries its own stamp and a memory block its number, so two steps
// never get the same one; a read asked again after its answer was refused
// may get it again.
BOOL IsRepeatOfTakenAnswer(AnswerForm form, int command, const CString& payload, int lastCommand,
                           const CString& lastPayload);
