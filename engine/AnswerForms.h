#pragma once
// Whose answer a frame is. Every command's answer is read by one reading:
// the same function tells the link whether a frame is this request's
// answer (a line that repeats a packet can deliver another request's
// answer late) and tells the handler what the answer is. The handlers take
// text of any shape, as instruments give it; what a reading refuses is
// damage and the instrument's codes that give the read no value. Telling
// a copy of another request's answer from this one's is the link's copy
// rule (link/Frame.h), not a reading's.
#include <initializer_list>
#include <optional>

#include "platform/CString.h"
#include "platform/Types.h"

class CMainFrameState;
struct AnswerContext;

// How a handler leaves: through the common end (views refreshed outside
// downloads, jobs and the identity chain; the answer emptied), or already
// done, with the answer left as it is.
enum class AnswerEnd { Common, Early };

using AnswerHandler = AnswerEnd (*)(CMainFrameState& frame, AnswerContext& ctx);

// What a reading makes of an answer.
enum class ReadVerdict {
    Taken,        // read: what its shape carries is stored or acted on
    Ignored,      // this read's answer, of a shape whose values the handler skips
    FallsBack,    // this read's answer; the handler asks again, turns to another read or stops its chain
    Ends,         // this read's answer: an end code or end mark that ends its list or chain
    Code,         // an instrument code the handler gives a meaning of its own
    Refusal,      // an instrument code the handler gives no meaning: no value of this read
    ChainRefusal, // such a code to a read of a download chain (set aside once, then the download stops)
    NotTheRead,   // no answer of this read: a write's "E000", or a damaged text
};

// The answer as a reading sees it.
struct ReadInput {
    int command = -1;
    CString payload;                        // the characters between STX and ETX
    BOOL modbus = FALSE;                    // register digits of a Modbus answer, its frame already checked
    const CMainFrameState* frame = nullptr; // what the program knows when the answer comes
};

ReadInput ReadInputOf(const CMainFrameState& frame, const AnswerContext& ctx);

using ReadingFunction = ReadVerdict (*)(const ReadInput&);

// Whether the verdict makes the answer this read's (the handler gets it);
// a refusal reaches the dispatcher, which notes it and waits on.
BOOL IsAnswerOfRead(ReadVerdict verdict);

// The instrument's code standing for the whole answer ("E" and three
// digits), as a read judges it: a code the handler gives a meaning (`own`)
// is Code, a write's "E000" no answer of the read, any other a refusal.
// Nothing for text that is no code, or on a Modbus link.
std::optional<ReadVerdict> JudgeReadCode(const ReadInput& in, std::initializer_list<const char*> own = {});
// A read of a download chain: its end code at the start of the answer (a
// padded one too) ends the chain; any other code is a chain refusal.
std::optional<ReadVerdict> JudgeChainCode(const ReadInput& in, const char* endCode);

// The reading of a read whose handler takes every text: no code but damage.
ReadVerdict ReadAnyText(const ReadInput& in);

// Whether the command in flight is a write (any command whose text is not
// a read's: "R..." or a Modbus setup request).
BOOL IsWriteCommand(const ReadInput& in);
// A write is answered by a code in the answer's first four characters (a
// short answer is a code cut short): a longer text that begins with no code
// is a read's answer the line delivered late, no write's. The keep-alive
// between a job's steps takes any text, so a step that took such text as
// "not done" would be sent again for as long as the line repeats.
BOOL IsWriteAnswerShape(const ReadInput& in);

// One row of the table of answers: the command, its handler, the reading
// of its answer and what decides the answer's shape (the handler and the
// step, in words).
struct ReadRow {
    int command;
    AnswerHandler handle;
    ReadingFunction read;
    const char* decidedBy;
};

// Every read of the command table (texts beginning with "R", and the
// Modbus setup requests), and the writes whose answers have a handler of
// their own, in command order.
const ReadRow* ReadTable(int* count);

// The row of command `command`: its own, or the acknowledgement's for
// every command without one (writes, the schedule's lines' neighbours,
// numbers the table does not know).
const ReadRow& ReadRowOf(int command);

// Damage first (a control character: no instrument sends one in a native
// answer), then the command's reading.
ReadVerdict JudgeAnswer(const ReadInput& in);

// Whether the payload is an instrument's error code: "E" and three digits.
BOOL IsInstrumentErrorCode(const CString& payload);

// What a frame is judged against: the request in flight.
struct AnswerFormState {
    int command = -1;                       // g_nCurrentCommand
    BOOL modbus = FALSE;                    // a Modbus link: its frame was checked against the request already
    const CMainFrameState* frame = nullptr;
};

AnswerFormState CurrentAnswerFormState(const CMainFrameState& frame);

// Whether the frame (STX, payload, ETX, check byte, perhaps bytes before
// STX) is an answer the request in flight can take: its reading does not
// say it is none.
BOOL AnswerFitsState(const AnswerFormState& state, const CString& frame);
