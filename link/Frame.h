#pragma once
// The instruments' native frame: STX, address, command text, ETX and the
// XOR check byte of STX through ETX. Requests are built into the send
// buffer; answers are scanned byte by byte in the receive buffer, across as
// many reads as they take.
#include "instrument/DownloadClass.h" // ReleaseNumberForBlocks
#include "platform/CString.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

constexpr char STX = '\x02';
constexpr char ETX = '\x03';

// Builds the request for command nCommand in g_pSendBuffer / g_nSendLength
// and makes it the current command; Modbus framing when the link speaks it.
void BuildRequestFrame(int nCommand);

// The native request alone (what BuildRequestFrame does on a native link).
void BuildNativeRequestFrame(int nCommand);


// XOR of the bytes.
BYTE FrameCheckByte(const char* data, int length);

// Where the native frame in a text lies, found as the scanner finds it: its
// ETX is the first after a start byte, and it starts at the last STX before
// that ETX. A frame's text never holds its own start byte, so bytes before
// it are no part of it, whatever their value or number (two stray STX would
// cancel out in the check byte). *pStx is -1 when the text holds no STX (else
// the last STX when no ETX follows); *pEtx is -1 when no ETX follows an STX.
// True when both were found.
bool FindFrameSpan(const CString& text, int* pStx, int* pEtx);

// What a scan of newly read bytes found.
enum FrameScanResult {
    FRAME_SCAN_INCOMPLETE = 0, // no frame ended: wait for more bytes
    FRAME_SCAN_DISPATCHED = 1, // a good answer went to the dispatcher; link state LINK_PREPARE
    FRAME_SCAN_ECHO = 2,       // only the echo of the request was seen; link state LINK_RECEIVE
    FRAME_SCAN_BAD_CHECK = 3,  // a frame failed its check byte
    FRAME_SCAN_REFUSED = 4,    // the dispatcher refused the answer as out of step; link state LINK_RECEIVE
    FRAME_SCAN_HELD = 5,       // a copy of another request's answer waits (see below); link state LINK_RECEIVE
};

// Scans count bytes of g_pReceiveBuffer from g_nScanStart (the bytes of the
// latest read) with the scanner state kept in the link globals.
FrameScanResult ScanAnswerBytes(int count);

// The frame last handed to the dispatcher and taken by it, and the command
// it answered (-1 before any). A line that repeats packets delivers it again.
struct TakenAnswer {
    int command = -1;
    CString frame;
};
const TakenAnswer& LastTakenAnswer();
// Forgets the taken answers, the line's answer times and a held copy.
void ForgetTakenAnswer();

// The copy rule. A frame byte for byte equal to an answer taken for another
// request (one of the last few; a request sent again is no other request)
// is a copy. A frame that is not a copy wins over a copy, whether it comes
// before or after it; a copy alone is taken once the hold has passed with
// no other frame, and before the request's time-out. A copy taken so is no
// new answer of its request: it is not remembered, so a wrong take never
// makes the next answers copies.
//
// "Sent again is no other request" holds only for the reads whose answer
// may repeat (AnswerMayRepeat), on a line that has never given a request two
// frames, and for writes ("E000" is all an acknowledgement ever says). A
// frame the line gave before that no request took is a copy too. Any other read's answer is the next record
// or block: one equal to an answer it already had is a copy, and is never
// taken (it cannot be the next one); the wait goes on, and the request's
// time-out asks again.

// Reads whose answer may be the same as the last time they were asked: live
// readings, status, identity, setup. Closed by default: a command not on
// the list is not one.
bool AnswerMayRepeat(int command);
// Reads whose answer is the next record or block of a chain.
bool AnswerIsNextOfChain(int command);

// A copy for the request in flight: `age` answers back, begun `startTicks`
// and ended `ticks` after the request.
struct CopyCandidate {
    CString frame;
    int age = 0;
    int startTicks = 0;
    int ticks = 0;
    // Earlier copies that came at its delay after the bytes it equals.
    int echoes = 0;
    // Begun right behind another frame: it waited for the line.
    bool behindFrame = false;
    // How much later than startTicks it may have begun (a late timer tick).
    int startLateTicks = 0;
};
// How many of the last copies came near the delay a copy came at after the
// bytes it equals (see CopiesAtItsDelay), and that delay, to count again
// the copies that come after it.
struct CopyEchoes {
    int count = 0;
    int delay = -1; // -1: none told (bytes the line gave other than once)
    int waited = 0;
    // The copies the request in flight got before it, and it (see
    // CopyRuleState::requestCopyDelays).
    size_t noted = 0;
};

// All the copy rule knows, in one place.
struct CopyRuleState {
    struct Remembered {
        int command = -1;
        CString request; // the bytes sent
        CString frame;
        int arrivedTick = 0; // clockTicks when it was taken
    };
    // The last answers taken (no copies), each with its request.
    static constexpr int kRemembered = 32;
    Remembered remembered[kRemembered];
    int nextRemembered = 0;
    // The last answer taken (a copy too) for each request sent, however
    // many polls passed since: a read asked now and then between polls
    // still knows its own answer. Emptied when it grows past kOwnAnswers.
    static constexpr size_t kOwnAnswers = 1024;
    std::map<std::string, CString> ownAnswers;
    // The answers of the download running now (records, blocks), all of
    // them: an echo may come many requests later. Emptied when a download
    // starts or a chain's first read is answered.
    static constexpr int kChainAnswers = 512;
    std::vector<CString> chain;
    int nextChain = 0;
    // The records and blocks downloads took, each with its request, this
    // download's and those before it: the same memory downloaded again
    // gives the same records to the same requests.
    static constexpr int kRecordsTaken = 512;
    struct TakenRecord {
        CString request;
        CString frame;
    };
    TakenRecord recordsTaken[kRecordsTaken];
    int nextRecordTaken = 0;
    // The last answers other reads took (live readings, status, a chain's
    // description): a copy for a read of a download or a write however many
    // records passed since (an echo is late by time, not by count).
    static constexpr int kOtherAnswers = 512;
    CString others[kOtherAnswers];
    int nextOther = 0;
    bool downloadRunning = false;
    // Ticks from request to answer of the last answers that were no copies,
    // to their last byte and to their start byte (a long answer ends late,
    // but starts as soon as any).
    static constexpr int kAnswerTimes = 8;
    int answerTicks[kAnswerTimes] = {};
    int answerTimeCount = 0;
    int nextAnswerTime = 0;
    // Start bytes only of answers that began on a free line: one right
    // behind another frame waited for the line, not for the instrument.
    int answerStartTicks[kAnswerTimes] = {};
    int answerStartCount = 0;
    int nextAnswerStart = 0;
    // The soonest any answer began since the line was opened: answers that
    // waited behind the line's repeats fill the recent ones.
    int soonestAnswerStart = -1;
    // When the last frame on the line ended (request ticks; -1: none since
    // the request), and whether the frame being scanned began right behind it.
    int lineFreeTick = -1;
    bool frameBehindFrame = false;
    // When the frame being scanned began (link ticks since the line was
    // opened), and how long it may have waited behind the one ahead.
    int frameBeganClock = 0;
    // The same by the clock copies are timed by (delayClockTicks): a pause
    // inside a frame moves its end, not its start.
    int frameBeganDelayClock = 0;
    int frameWaitedTicks = 0;
    // Every copy the request in flight held or weighed, in the order they
    // came, and which of them is held (while there is any): the best of them
    // by all the line showed since (copies that came later at one's delay
    // make it the line's echo, not the answer).
    struct Rival {
        CopyCandidate candidate;
        // No copy, only begun too soon (see IsBegunBeforeAnyAnswer).
        bool early = false;
        CopyEchoes echoes;
    };
    static constexpr size_t kRivals = 64;
    std::vector<Rival> rivals;
    size_t heldRival = 0;
    bool Holds() const { return !rivals.empty(); }
    const Rival& Held() const { return rivals[heldRival]; }
    // The delays of the copies the request in flight got, in order (see
    // IsLearnedEcho).
    std::vector<int> requestCopyDelays;
    int lastFrameTick = 0;
    // When the frame being scanned began (its start byte), in ticks since
    // the request; -1: before the request went out (see KeepFrameInProgress).
    int frameStartTick = 0;
    // How much later it may have begun: on a loaded machine the timer fires
    // late, and more time passed since the request than the ticks counted.
    int frameStartLateTicks = 0;
    // When the request in flight went out, by the link's clock.
    std::chrono::steady_clock::time_point requestSentAt{};
    // A frame was begun for the request in flight and never ended (another
    // start byte came before its end): bytes of an answer cut short.
    bool frameCut = false;
    // Modbus link: the bytes kept behind the last whole frame begin as this
    // request's answer (ModbusFrameScan::tailIsAnswer).
    bool modbusAnswerOnItsWay = false;
    // The request that timed out last, and the copy it held then (empty:
    // none): the same copy held again when it is asked again came for it.
    CString timedOutRequest;
    CString timedOutCopy;
    // Link ticks since the request in flight was sent. The receive ticks
    // start again at every byte (the time-out counts from the last one), so
    // they cannot measure the line's answer time.
    int requestTicks = 0;
    // Link ticks since the line was opened.
    int clockTicks = 0;
    // The same by the clock, never fewer than counted: the time base of the
    // copies' delays (see Arrival).
    int delayClockTicks = 0;
    bool delayClockStarted = false;
    std::chrono::steady_clock::time_point delayClockFrom{};
    // A line that echoes gives each answer again a fixed time later. For
    // each of the last copies of bytes the line gave once before, its delay
    // after them: a delay several of them share is the line's echo delay,
    // whatever other copies came between.
    static constexpr int kCopyDelays = 8;
    int copyDelays[kCopyDelays] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int nextCopyDelay = 0;
    // Frames the request in flight got (echoes aside), and whether a
    // request on this line ever got more than one.
    int framesThisRequest = 0;
    bool lineRepeats = false;
    // Of them, those the request may take: fitting it, begun after it, and
    // neither the line's echo nor a block its chain had.
    int answersThisRequest = 0;
    // Some copy came at the delay of enough earlier copies to learn it: the
    // line's copies keep a rhythm.
    bool copiesKeepDelay = false;
    // Bytes of the request in flight the scanner was done with were
    // dropped from the receive buffer (see DropScannedBytes).
    bool bytesDropped = false;
    // A download's acknowledgement got no readable answer, so whether the
    // instrument moved on is unknown: the record is read again, and if it
    // is the one taken last, the acknowledgement (this command) goes again.
    int lostAcknowledgement = -1;
    // The answer last taken (copies too).
    TakenAnswer taken;
    // Every frame the line gave lately (taken or not, echoes of requests
    // aside) and the tick it came: a line that repeats or echoes gives one
    // again, whether or not any request took it.
    struct Arrival {
        CString frame;
        int tick = 0; // delayClockTicks when it began to come
        // Ticks it may have waited behind the frame ahead of it (see
        // CopiesAtItsDelay).
        int waited = 0;
    };
    static constexpr int kArrivals = 1024;
    Arrival arrivals[kArrivals];
    int nextArrival = 0;
    // The last requests sent (their bytes): a line that echoes may give
    // one back while a later request waits.
    static constexpr int kRecentRequests = 16;
    CString recentRequests[kRecentRequests];
    int nextRequest = 0;
    // A frame the line had begun when the request went out: its bytes so
    // far and the scanner's state after them; and how many bytes of the
    // receive buffer came before the request.
    CString carried;
    BYTE carriedBcc = 0;
    BYTE carriedNulMask = 0;
    int carriedState = 0;
    int carriedBytes = 0;
    // A native write sent without waiting heard nothing while it was
    // listened for: until this clock tick (its time-out) its answer may
    // still come (-1: none).
    int writeAnswerDueUntil = -1;
    // Modbus: the frame handed on for conversion, and whether it is a copy.
    CString modbusChosen;
    bool modbusChosenIsCopy = false;
};
const CopyRuleState& CopyRule();

// The request in flight as sent (its bytes).
CString SentRequest();
// A request went out (its bytes as sent).
void NoteRequestSent(const CString& request);
// Whether a frame is a request sent lately, echoed: the one in flight or
// one before it (an echo can come while a later request waits).
bool IsEchoOfRequest(const CString& frame);
BOOL IsCopyOfTakenAnswer(const CString& request, const CString& frame);
// How many answers were taken after the one the frame copies (0: the last
// one), or -1 when it is no copy. The request is that of the command in
// flight (g_nCurrentCommand).
int CopyAge(const CString& request, const CString& frame);
int CopyAge(int command, const CString& request, const CString& frame);
// Whether a copy can never be the answer of the request in flight: a read
// off AnswerMayRepeat's list getting an answer it had before (an error code
// aside, which any read may get twice).
bool IsCopyNeverTaken(int command, const CString& request, const CString& frame);
// An answer taken for `request` (no copy); answerTicks: ticks from the
// request to it, or -1 when not measured; startTicks: to its start byte
// (-1: the same).
void NoteTakenAnswer(const CString& request, const CString& frame, int answerTicks);
// `behindFrame`: the answer began right behind another frame (its start
// says how long the line was busy, not how soon the instrument answers).
void NoteTakenAnswer(int command, const CString& request, const CString& frame, int answerTicks, int startTicks = -1,
                     bool behindFrame = false);
// What the downloads took so far is no copy for the next one.
void ForgetDownloadAnswers();
// Whether a download runs now (each tick): a new one forgets what the last
// one took (a record the user stopped before it was acknowledged comes
// again). The first answer of a chain (a header, a size, a first block)
// does the same.
void NoteDownloadRunning(bool running);
// Ticks a copy alone waits after the last frame: a few times the line's
// longest recent answer time. On a line whose answer times are all measured
// and which never gave one request two frames, a copy alone is the answer:
// it waits twice the answer time from the request instead, and a tick with
// nothing else.
int CopyHoldTicks();
// Another line (port, rate, connection): its answer times are not known
// yet, nor whether it repeats.
void ForgetAnswerTimes();
// A frame (any but the request's echo) arrived at the present receive tick:
// the hold starts again; a second one for the same request marks the line
// as one that repeats.
void NoteFrameArrived();
BOOL HasHeldCopy();
// A frame begun before the request ended, a copy or not: a copy of another
// request's answer marks the line as one that repeats.
void NoteCopyBegunBeforeRequest(const CString& frame, bool copy);
// A frame came on the line (any but a request's echo); noted once judged.
// `began`: the delay clock's tick its first byte came in (-1: now).
void NoteArrival(const CString& frame, int waited = 0, int began = -1);
// Whether a frame equals an answer taken before for this very request.
bool IsOwnEarlierAnswer(const CString& request, const CString& frame);
// Of two copies for the request in flight, whether `copy` is the one to
// keep: one equal to this request's own earlier answer (a record it took in
// an earlier download among them) beats one of another request's; one that came in the line's answer time beats one that began
// sooner than any answer does, or ended well after it, or began well after
// most answers begin; a code any request may get beats another read's data;
// one fewer copies came at the delay of beats the other; else the copy of
// the older answer.
bool IsBetterCopy(const CopyCandidate& copy, const CopyCandidate& other);
// Holds a copy of the answer `age` answers back (-1: no copy, a frame begun
// too soon or a write's late answer). Of the copies the request got, the
// best is held (see IsBetterCopy: a line repeats the answer just taken; the
// same bytes as an older answer are more likely this request's answer);
// gives those no longer held.
std::vector<CString> HoldCopy(const CString& frame, int age, bool early = false, const CopyEchoes& echoes = CopyEchoes());
// Judges the copies the request got again by what the line showed since:
// gives the one no longer held, or empty.
CString RejudgeHeldCopy();
// Whether the frame being scanned began sooner after the request than the
// line (a full set of answer times measured, none quicker than a few
// ticks) ever begins an answer: it was
// on its way before the request, the late answer of an earlier one. Though
// no copy, it is held like one: a timely frame wins; alone, it is taken
// after the hold (and remembered as the answer it then is).
bool IsBegunBeforeAnyAnswer();
// Whether the frame being scanned, equal to the read's own earlier answer
// (so no copy on a line not known to repeat), began sooner after the request
// than the line ever began an answer, on any line where a few answer
// times are known: the line's repeat of it. Held like a frame begun too soon.
bool IsOwnAnswerBegunBeforeAnyAnswer(const CString& frame);
// A frame the line had begun when a request goes out (a late answer, an
// echo of an earlier one) is no answer of that request, but the line gave
// it: dropped with the scanner, its echo would later be taken as new. Kept
// as the scanner holds it (native link) and scanned on after the request,
// it ends as a frame begun before the request: noted among the frames the
// line gave, and dropped, even alone (the time-out asks again). A frame
// that crossed one request unfinished is not kept again, nor one whose
// bytes stopped for a whole time-out (the scanner drops it then).
void KeepFrameInProgress();
// The request went out: the kept frame is scanned on when `resume` (an
// answer is awaited on the native link), else dropped.
void ResumeFrameInProgress(bool resume);
// Whether the frame found at `offset` of the receive buffer is the kept
// one, begun before the request.
bool IsFrameBegunBeforeRequest(int offset);
// A write sent without waiting was listened for: the frames that came are
// frames the line gave (all but `taken`, its answer), and an unfinished one
// at the end goes on after the next request.
void NoteFramesOfUnawaitedWrite(const CString& taken);
// A native write sent without waiting heard nothing while it was listened
// for; its time-out comes in `ticksLeft` ticks. Its answer (a code, which
// names no request) may still come while the next requests wait: the first
// code that comes before then waits like a copy. The read's answer that is
// no code wins, and so does a second code (the write's came first); alone,
// it is taken after the hold.
void NoteUnansweredWrite(int ticksLeft);
// The held copy, no longer held.
CString TakeHeldCopy();
// A new request is on its way: no copy held, no frame yet, no tick.
void ForgetHeldCopy();
// Drops from the receive buffer the native bytes the scanner is done with
// (frames dropped or echoed, stray bytes), keeping a frame begun: a line
// that echoes long answers would fill the buffer before the answer came.
void DropScannedBytes();
// Whether any byte came for the request in flight, dropped ones too.
bool BytesCameForRequest();
// A download's acknowledgement `ack` was answered damaged or not at all:
// the instrument may have moved on to the next record, or not. Sending it
// again could skip a record, so the record is read again instead; the
// record read is what the link sends next.
void NoteLostAcknowledgement(int ack);
// Whether a frame is the record whose acknowledgement was lost: the same
// record as the one taken last. Then the acknowledgement is due again.
bool IsRecordOfLostAcknowledgement(const CString& frame);
// Ticks since the request in flight was sent; the link adds one a tick.
int& TicksSinceRequest();
// One tick of the link's timer, whatever it does.
void CountLinkTick();
// Whether a copy came the line's echo delay after the answer it copies (the
// delay learned from the copies before it); learns from every copy.
bool IsLearnedEcho(const CString& frame, int began = -1);
// How many of the last copies came near the delay this frame came at after the
// bytes it equals (0 when the line gave those bytes other than once).
int CopiesAtItsDelay(const CString& frame);
CopyEchoes EchoesOfCopy(const CString& frame, int began = -1);
// Whether the held copy is to be taken now: its hold has passed, or the
// request's time-out (limitTicks) comes with the next tick. Never while a
// frame's bytes are still coming. On a line that repeats, never once bytes
// of a frame that did not end came for the request (its answer, cut short;
// a frame whose bytes stopped for the hold is one): the time-out asks again,
// and the copy held when it timed out, held again, is taken after its hold.
BOOL IsHeldCopyDue(int limitTicks);
// The request in flight timed out, holding the copy it holds (if any).
void NoteTimeOut();
// Modbus link: bytes passed over began as this request's answer (see
// ModbusFrameScan::cutAnswer); like a native frame cut short, beside them a
// copy of another request's answer waits for the read to be asked again.
void NoteModbusAnswerCut();
// Modbus link: whether the bytes kept behind the last whole frame begin as
// this request's answer: like a native frame on its way, a copy waits for
// it, and once its bytes stopped for a whole hold it is an answer cut short.
void NoteModbusAnswerOnItsWay(bool onItsWay);
// Whether the held copy is one that waits out an answer cut short (see
// IsHeldCopyDue), whenever the line settles.
BOOL IsHeldCopyWaitingOutCutAnswer();
// Native link: hands the held copy to the dispatcher.
FrameScanResult TakeHeldNativeCopy();
// Modbus link: the frame handed on for conversion and whether it is a copy;
// once the scan took it, it is remembered (a copy is not).
void ChooseModbusFrame(const CString& frame, bool copy);
void NoteModbusScan(FrameScanResult scan, int answerTicks);

// The receive buffer's text from g_nAnswerStart up to the first NUL (or the
// buffer's end).
CString ReceivedAnswerText();
