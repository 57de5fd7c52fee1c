#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "state/MainFrameState.h"
#include "link/CaptureLog.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "link/modbus/ModbusFrame.h"
#include "state/EngineCommand.h"

CString ReceivedAnswerText()
{
    if (!g_pReceiveBuffer || g_nAnswerStart < 0 || g_nAnswerStart >= RECEIVE_BUFFER_SIZE)
        return CString();
    const char* start = g_pReceiveBuffer + g_nAnswerStart;
    // Bounded: a buffer filled to its last byte holds no NUL.
    return CString(start, static_cast<int>(strnlen(start, static_cast<size_t>(RECEIVE_BUFFER_SIZE - g_nAnswerStart))));
}

namespace {
CopyRuleState s_rule;

// The copy held for the request in flight (only while one is).
const CopyCandidate& HeldCandidate() { return s_rule.Held().candidate; }

// Reads whose answer may be the same as the last time: live readings and
// their pages, status, identity, clock and counters, setup and memory setup,
// lists and headers. Everything a poll, a connection or a dialog asks.
constexpr int kMayRepeat[] = {
    CMD_R00, CMD_R06, CMD_R18, CMD_R28, CMD_R30, CMD_R31, CMD_R3D, CMD_R3D_02, CMD_R3D_03, CMD_R3D_04, CMD_R3D_1,
    CMD_R3D_100, CMD_R3D_2, CMD_R3D_3, CMD_R3D_4, CMD_R3D_90, CMD_R3E, CMD_R3F, CMD_R40, CMD_R50, CMD_R56,
    CMD_R56_56, CMD_R58, CMD_R5F, CMD_R5F_1, CMD_R5F_1_274, CMD_R5F_2, CMD_R5F_3, CMD_R5F_4, CMD_R5F_5, CMD_R5F_6,
    CMD_R5F_7, CMD_R5F_8, CMD_R60, CMD_R61, CMD_R61_0, CMD_R61_1, CMD_R61_111, CMD_R61_2, CMD_R61_3, CMD_R61_4,
    CMD_R62, CMD_R63, CMD_R63_55, CMD_R64, CMD_R64_0, CMD_R70, CMD_R70_88, CMD_R71, CMD_R71_89, CMD_R74, CMD_R74_0,
    CMD_R74_1, CMD_R74_2, CMD_R74_3, CMD_R74_4, CMD_R74_5, CMD_R74_6, CMD_R74_7, CMD_R75, CMD_R76, CMD_R76_01,
    CMD_R76_02, CMD_R76_03, CMD_R76_1, CMD_R76_2, CMD_R76_3, CMD_R77, CMD_R77_01, CMD_R77_02, CMD_R77_03, CMD_R77_04,
    CMD_R77_1, CMD_R77_2, CMD_R77_3, CMD_R78, CMD_R79, CMD_R7A, CMD_R7B, CMD_R7C, CMD_R7C_1, CMD_R7D, CMD_R7E,
    CMD_R7F, CMD_R7F_001, CMD_R7F_001_1, CMD_R7F_001_2, CMD_R7F_001_3, CMD_R7F_002, CMD_R7F_002_149, CMD_R7F_004,
    CMD_R7F_008, CMD_R80, CMD_R80_0, CMD_R80_153, CMD_R80_7, CMD_R81, CMD_R83, CMD_R84, CMD_R86, CMD_R90, CMD_R92,
    CMD_R94, CMD_R98, CMD_R9E, CMD_RA0, CMD_RA1, CMD_RA4, CMD_RA5, CMD_RAB, CMD_RAC, CMD_RB0, CMD_RB1, CMD_RC0,
    CMD_RD1_1, CMD_RD1_2, CMD_RD1_3, CMD_RD1_4, CMD_RD1_5, CMD_RD1_6, CMD_RD1_7, CMD_RD1_8, CMD_RD1_9, CMD_RD1_A,
    CMD_RD1_B, CMD_RD1_C, CMD_RD9, CMD_RD9_299, CMD_RDA, CMD_RDB, CMD_REE_000, CMD_REE_001, CMD_REE_002,
    CMD_REE_003, CMD_REE_004, CMD_REE_005, CMD_REE_006, CMD_REE_007, CMD_RIC, CMD_RUC, CMD_SCHEDULE_LINE,
    CMD_MODBUS_SPECIAL_SETUP_REQUEST, CMD_MODBUS_TB_SETUP_REQUEST,
};

// Reads answered by the next record or block of a download chain.
constexpr int kNextOfChain[] = {
    CMD_R51, CMD_R52, CMD_R52_001, CMD_R53, CMD_R57, CMD_R57_57, CMD_R5B, CMD_R59, CMD_R84_001, CMD_R84_002,
    CMD_R84_003, CMD_R80_1, CMD_R80_2, CMD_R80_3, CMD_R80_4, CMD_R80_5, CMD_R80_6, CMD_R80_8, CMD_R80_9, CMD_R80_A,
    CMD_R80_B, CMD_R80_C, CMD_R80_D,
};

// The reads that begin a chain: a header, a size, a first block.
constexpr int kChainStarts[] = {
    CMD_R56, CMD_R56_56, CMD_R58, CMD_R80_0, CMD_R80_7, CMD_R81, CMD_R84_001, CMD_R80_1, CMD_R80_4, CMD_R80_8, CMD_R80_B,
};

template <size_t N>
bool Listed(const int (&list)[N], int command)
{
    return std::find(std::begin(list), std::end(list), command) != std::end(list);
}

// An instrument's error code ("E" and three digits) in a native frame: any
// read may get the same one twice.
bool IsErrorCodeFrame(const CString& frame)
{
    int stx = -1;
    int etx = -1;
    if (!FindFrameSpan(frame, &stx, &etx) || etx != stx + 5 || frame.GetLength() < stx + 7 || frame[stx + 1] != 'E')
        return false;
    for (int i = 2; i <= 4; ++i)
        if (frame[stx + i] < '0' || frame[stx + i] > '9')
            return false;
    return true;
}

// A code any request may be answered with: an instrument's code, natively
// or as a Modbus exception (the frame as received).
bool IsCodeOfAnyRequest(const CString& frame)
{
    if (IsErrorCodeFrame(frame))
        return true;
    const CMainFrameState* pFrame = GetMainFrame();
    if (!pFrame || !pFrame->m_bModbus || frame.GetLength() < 2)
        return false;
    const CString native = pFrame->m_bAsciiModbus ? ModbusAnswerToNative(frame.c_str() + 1, frame.GetLength() - 1, TRUE)
                                                  : ModbusAnswerToNative(frame.c_str(), frame.GetLength(), FALSE);
    return native.GetLength() > 3 && IsModbusRefusalText(native.Mid(1, native.GetLength() - 3));
}

// Until a full set of the line's own answer times is known.
constexpr int kDefaultHoldTicks = 10;
// Below this a copy could be taken ahead of an answer the line delays by
// no more than the timer's own jitter.
constexpr int kMinHoldTicks = 5;
constexpr int kHoldFactor = 3;
// On a line that has never repeated, a copy is the answer itself (writes
// answer alike one after another): it is taken once the request has waited
// this many times the line's answer time, at least kQuickMinTicks, and a
// tick has passed with nothing else.
constexpr int kQuickHoldFactor = 2;
constexpr int kQuickMinTicks = 2;
// Copies that came the same delay after their answers (within a tick) before
// a line counts as echoing at that delay.
constexpr int kEchoesToLearn = 3;
constexpr int kEchoSlackTicks = 1;
// Only to tell which of two copies is the line's: copies timed from their
// first byte come at the line's delay within the tick its echo is learnt
// within. Wider, a line that repeats at the requests' pace (its copies at
// many delays) has two copies near any delay by chance.
constexpr int kCopyNearTicks = kEchoSlackTicks;
// Earlier copies at a delay that make it the line's before its copies have
// kept one delay (one is chance).
constexpr int kCopiesToTellDelay = 2;
// Answers whose start times tell a frame begun before the line answers.
constexpr int kStartsToTellEarly = 4;
// The soonest an answer begins where a frame begun two ticks sooner (one
// more than the timer's jitter) was on its way before the request: on a
// line that answers in three ticks, a frame already there at the first
// read after the request (the last request's answer, late behind repeats).
constexpr int kMinEarlyStartTicks = 3;

int ShortestAnswerStartTicks()
{
    return s_rule.soonestAnswerStart;
}

int MiddleAnswerStartTicks()
{
    std::vector<int> starts(s_rule.answerStartTicks, s_rule.answerStartTicks + s_rule.answerStartCount);
    std::nth_element(starts.begin(), starts.begin() + static_cast<long>(starts.size() / 2), starts.end());
    return starts[starts.size() / 2];
}

int LongestAnswerTicks()
{
    int longest = 0;
    for (int i = 0; i < s_rule.answerTimeCount; ++i)
        longest = std::max(longest, s_rule.answerTicks[i]);
    return longest;
}

// A full set of answer times measured, and never two frames for one request.
bool LineKnownNotToRepeat() { return s_rule.answerTimeCount == CopyRuleState::kAnswerTimes && !s_rule.lineRepeats; }

int QuickHoldTicks() { return std::max(kQuickMinTicks, kQuickHoldFactor * LongestAnswerTicks()); }

CString CurrentRequestText(CMainFrameState* pFrame)
{
    if (!pFrame || g_nCurrentCommand < 0 || g_nCurrentCommand >= COMMAND_COUNT)
        return FormatC("%d", g_nCurrentCommand);
    return pFrame->m_astrCommandText[g_nCurrentCommand];
}

bool Fits(CMainFrameState* pFrame, const CString& frame)
{
    return !pFrame || pFrame->AnswerFitsRequest(frame);
}

// A record or block the chain took: what this download has.
void NoteChainRecord(int command, const CString& request, const CString& frame)
{
    if (!AnswerIsNextOfChain(command) || IsErrorCodeFrame(frame) || g_bAnswerDamaged)
        return;
    s_rule.recordsTaken[s_rule.nextRecordTaken] = CopyRuleState::TakenRecord{request, frame};
    s_rule.nextRecordTaken = (s_rule.nextRecordTaken + 1) % CopyRuleState::kRecordsTaken;
    if (static_cast<int>(s_rule.chain.size()) < CopyRuleState::kChainAnswers) {
        s_rule.chain.push_back(frame);
        s_rule.nextChain = static_cast<int>(s_rule.chain.size()) % CopyRuleState::kChainAnswers;
    } else {
        s_rule.chain[static_cast<size_t>(s_rule.nextChain)] = frame;
        s_rule.nextChain = (s_rule.nextChain + 1) % CopyRuleState::kChainAnswers;
    }
}

void Remember(int command, const CString& request, const CString& frame)
{
    s_rule.remembered[s_rule.nextRemembered] = CopyRuleState::Remembered{command, request, frame, s_rule.clockTicks};
    s_rule.nextRemembered = (s_rule.nextRemembered + 1) % CopyRuleState::kRemembered;
}

void NoteOwnAnswer(const CString& request, const CString& frame)
{
    if (s_rule.ownAnswers.size() >= CopyRuleState::kOwnAnswers && !s_rule.ownAnswers.count(request.str()))
        s_rule.ownAnswers.clear();
    s_rule.ownAnswers[request.str()] = frame;
}

// A copy taken after its hold is no new answer other reads may copy; it is
// this read's own answer when asked again (the value that made it equal to
// another read's comes again), and a chain's record taken so is one the
// download has (its echo is no next record).
void NoteTakenCopy(int command, const CString& request, const CString& frame)
{
    NoteOwnAnswer(request, frame);
    NoteChainRecord(command, request, frame);
    // A code is a copy only while an answer taken lately was that code (no
    // other memory keeps codes): one taken again stays among them, or a
    // file of many blocks would push the end code out of reach of the next
    // file's repeat of it.
    if (IsCodeOfAnyRequest(frame))
        Remember(command, request, frame);
}

struct AnswerTimes {
    int ticks;
    int startTicks;
    bool behindFrame = false;
};

// Hands a frame to the dispatcher; true when it was taken as the answer.
// `times`: when the frame came, for an answer of its request; none for a
// copy taken after its hold.
bool Dispatch(CMainFrameState* pFrame, const CString& frame, const AnswerTimes* times)
{
    g_strAnswer = frame;
    // Once in the capture log, before what its handler writes there; a
    // handler that finds it out of step notes that itself.
    if (g_bCaptureOn)
        FormatAnswerForCapture(frame);
    g_bAnswerOutOfStep = FALSE;
    g_bAnswerDamaged = FALSE;
    const int command = g_nCurrentCommand;
    const CString request = SentRequest();
    if (pFrame)
        pFrame->DispatchAnswer();
    if (g_bAnswerOutOfStep) {
        g_bAnswerOutOfStep = FALSE;
        return false;
    }
    s_rule.taken.command = command;
    s_rule.taken.frame = frame;
    // An answer taken: a request asked again after a time-out is asked anew.
    s_rule.timedOutRequest.Empty();
    s_rule.timedOutCopy.Empty();
    // An answer that is no acknowledgement's record: the record read
    // moved on, so the acknowledgement had landed.
    if (AnswerIsNextOfChain(command))
        s_rule.lostAcknowledgement = -1;
    // A Modbus answer is remembered by its own bytes (the link notes it); a
    // copy is no new answer of its request.
    if (!(pFrame && pFrame->m_bModbus)) {
        if (times)
            NoteTakenAnswer(command, request, frame, times->ticks, times->startTicks, times->behindFrame);
        else
            NoteTakenCopy(command, request, frame);
    }
    return true;
}
} // namespace

bool AnswerMayRepeat(int command) { return Listed(kMayRepeat, command); }

bool AnswerIsNextOfChain(int command) { return Listed(kNextOfChain, command); }

namespace {
bool StartsChain(int command) { return Listed(kChainStarts, command); }
} // namespace

void NoteDownloadRunning(bool running)
{
    // A download (re)started: the last one's answers are no copies for it (a
    // record the user stopped before it was acknowledged comes again).
    if (running && !s_rule.downloadRunning)
        ForgetDownloadAnswers();
    s_rule.downloadRunning = running;
}

const CopyRuleState& CopyRule() { return s_rule; }

void NoteRequestSent(const CString& request)
{
    if (request.IsEmpty())
        return;
    s_rule.recentRequests[s_rule.nextRequest] = request;
    s_rule.nextRequest = (s_rule.nextRequest + 1) % CopyRuleState::kRecentRequests;
}

bool IsEchoOfRequest(const CString& frame)
{
    if (frame.IsEmpty())
        return false;
    // All its bytes: a check byte may be 0x00.
    if (frame == SentRequest())
        return true;
    for (const CString& request : s_rule.recentRequests)
        if (request == frame)
            return true;
    return false;
}

CString SentRequest()
{
    const int n = std::min(std::max(g_nSendLength, 0), SEND_BUFFER_SIZE);
    return CString(std::string(g_pSendBuffer, static_cast<size_t>(n)));
}

namespace {
// A write sent again (an acknowledgement of the next record) is answered
// alike each time: "E000" is all it says, so no other request's.
bool IsWrite(int command)
{
    const CMainFrameState* pFrame = GetMainFrame();
    return pFrame && command >= 0 && command < COMMAND_COUNT && pFrame->m_astrCommandText[command].Left(1) == "W";
}
} // namespace

namespace {
bool IsNativeFrame(const CString& frame) { return !frame.IsEmpty() && frame[0] == STX; }

// A frame other reads took (or this one, for a read whose answer may not
// repeat) among the last kOtherAnswers: a copy, however many records or
// blocks passed since. It waits for a frame that is no copy; alone, it is
// taken (a block may equal another read's answer).
bool IsOtherReadsAnswer(int command, const CString& frame)
{
    if (AnswerMayRepeat(command) || !IsNativeFrame(frame) || IsErrorCodeFrame(frame))
        return false;
    for (const CString& other : s_rule.others)
        if (!other.IsEmpty() && other == frame)
            return true;
    return false;
}
} // namespace

int CopyAge(int command, const CString& request, const CString& frame)
{
    // "Asked again is no other request" only on a line that has never given
    // a request two frames: on one that repeats or echoes, a read's answer
    // equal to its own last one may be that answer again, and its real one
    // still coming (taken at once, it would leave the read one behind, and
    // its real answer to the next request). A write's "E000" is all it says.
    const bool mayRepeat = (AnswerMayRepeat(command) && !s_rule.lineRepeats) || IsWrite(command);
    // Newest first: 0 is a copy of the answer taken last.
    for (int age = 0; age < CopyRuleState::kRemembered; ++age) {
        const auto& r = s_rule.remembered[(s_rule.nextRemembered - 1 - age + 2 * CopyRuleState::kRemembered) %
                                          CopyRuleState::kRemembered];
        if (!r.frame.IsEmpty() && r.frame == frame && (r.request != request || !mayRepeat))
            return age;
    }
    const bool taken = std::any_of(std::begin(s_rule.remembered), std::end(s_rule.remembered),
                                   [&frame](const CopyRuleState::Remembered& r) { return r.frame == frame; });
    if (!mayRepeat) {
        const int n = static_cast<int>(s_rule.chain.size());
        for (int i = 0; i < n; ++i) {
            const int at = (s_rule.nextChain - 1 - i + 2 * n) % n;
            if (s_rule.chain[static_cast<size_t>(at)] == frame)
                return CopyRuleState::kRemembered + i;
        }
    }
    if (IsOtherReadsAnswer(command, frame))
        return CopyRuleState::kRemembered + CopyRuleState::kChainAnswers;
    // A frame the line gave before that no request took (it came while
    // another request waited, or was held and lost): the line gives it
    // again, so it is a copy too; alone, it is taken after the hold.
    if (!taken && !IsCodeOfAnyRequest(frame)) {
        for (int i = 0; i < CopyRuleState::kArrivals; ++i) {
            const auto& a = s_rule.arrivals[(s_rule.nextArrival - 1 - i + 2 * CopyRuleState::kArrivals) %
                                            CopyRuleState::kArrivals];
            if (!a.frame.IsEmpty() && a.frame == frame)
                return CopyRuleState::kRemembered + CopyRuleState::kChainAnswers + 1 + i;
        }
    }
    return -1;
}

void NoteArrival(const CString& frame, int waited, int began)
{
    s_rule.arrivals[s_rule.nextArrival] =
        CopyRuleState::Arrival{frame, began >= 0 ? began : s_rule.delayClockTicks, waited};
    s_rule.nextArrival = (s_rule.nextArrival + 1) % CopyRuleState::kArrivals;
}

bool IsOwnEarlierAnswer(const CString& request, const CString& frame)
{
    const auto own = s_rule.ownAnswers.find(request.str());
    if (own != s_rule.ownAnswers.end() && own->second == frame)
        return true;
    return std::any_of(std::begin(s_rule.remembered), std::end(s_rule.remembered),
                       [&](const CopyRuleState::Remembered& r) { return r.frame == frame && r.request == request; });
}

namespace {
// The command a read's text names, without its index: "RD1" of "RD1.2",
// "R3D" of "R3D_1".
CString CommandName(int command)
{
    const CMainFrameState* pFrame = GetMainFrame();
    if (!pFrame || command < 0 || command >= COMMAND_COUNT)
        return CString();
    const CString& text = pFrame->m_astrCommandText[command];
    int n = 0;
    while (n < text.GetLength() && text[n] != '.' && text[n] != '_' && text[n] != '=')
        ++n;
    return text.Left(n);
}

// Whether the answer `age` back was taken for a read of the command in
// flight under another index (another period, page or area of one list).
// Not on a Modbus link: there an answer is registers and a byte count, and
// any read of as many registers fits it, of one command or not.
bool IsCopyOfSameCommand(int age)
{
    const CMainFrameState* pMain = GetMainFrame();
    if (age < 0 || age >= CopyRuleState::kRemembered || (pMain && pMain->m_bModbus))
        return false;
    const auto& r = s_rule.remembered[(s_rule.nextRemembered - 1 - age + 2 * CopyRuleState::kRemembered) %
                                      CopyRuleState::kRemembered];
    const CString name = CommandName(g_nCurrentCommand);
    return !name.IsEmpty() && name[0] == 'R' && CommandName(r.command) == name;
}
} // namespace

namespace {
int LatestStart(const CopyCandidate& c) { return c.startTicks + c.startLateTicks; }

// A record this very request took in an earlier download (not in this one,
// whose records are never taken again): the same memory read again. It is
// this read's own answer, whenever the instrument sends it; the timing
// comparisons would give it up to a timely echo of another read's answer.
bool IsRecordOfEarlierDownload(const CString& request, const CString& frame)
{
    if (!AnswerIsNextOfChain(g_nCurrentCommand) ||
        std::find(s_rule.chain.begin(), s_rule.chain.end(), frame) != s_rule.chain.end())
        return false;
    return std::any_of(std::begin(s_rule.recordsTaken), std::end(s_rule.recordsTaken),
                       [&](const CopyRuleState::TakenRecord& r) { return r.frame == frame && r.request == request; });
}

bool IsOwnAnswerOrRecord(const CString& request, const CString& frame)
{
    return IsOwnEarlierAnswer(request, frame) || IsRecordOfEarlierDownload(request, frame);
}
} // namespace

namespace {
// `copyOwn`, `otherOwn`: whether each is the request's own earlier answer or
// record (IsOwnAnswerOrRecord), worked out once per rival by the caller.
bool IsBetterCopy(const CopyCandidate& copy, bool copyOwn, const CopyCandidate& other, bool otherOwn)
{
    if (copyOwn != otherOwn)
        return copyOwn;
    if (s_rule.answerTimeCount > 0) {
        // Begun sooner after the request than the line ever began an answer
        // lately: it was on its way before the request (a repeat, an echo).
        // Counted to the start byte: a long frame ends late however soon
        // it began.
        // Surely so: the latest it may have begun (see CopyCandidate).
        const int soonest = s_rule.answerStartCount > 0 ? ShortestAnswerStartTicks() - kEchoSlackTicks : 0;
        if ((LatestStart(copy) < soonest) != (LatestStart(other) < soonest))
            return LatestStart(copy) >= soonest;
        // One in the line's answer time, the other well after it: that is
        // an echo of an old answer, not a slow one.
        const int inTime = kHoldFactor * LongestAnswerTicks();
        if ((copy.ticks <= inTime) != (other.ticks <= inTime))
            return copy.ticks <= inTime;
        // One begun when the line begins most answers, the other well
        // after: an echo too (counted to the start byte, so a long answer
        // is not slow; the middle one, so an answer that waited behind an
        // echo is not the measure). One begun right behind another frame
        // waited for the line: its start says nothing.
        const int usual = s_rule.answerStartCount > 0 ? std::max(kMinHoldTicks, kHoldFactor * MiddleAnswerStartTicks())
                                                      : std::numeric_limits<int>::max();
        const bool copyUsual = copy.startTicks <= usual || copy.behindFrame;
        if (copyUsual != (other.startTicks <= usual || other.behindFrame))
            return copyUsual;
    }
    // Both in the line's time: a code is what any request may get (every
    // empty memory area answers alike); another read's data is this read's
    // only by chance.
    const bool code = IsCodeOfAnyRequest(copy.frame);
    if (code != IsCodeOfAnyRequest(other.frame))
        return code;
    // Reads of one command under other indices share a shape: their
    // answers are equal whenever the values are (unset periods, empty
    // areas); another command's answer fits this one's only by chance.
    const bool same = IsCopyOfSameCommand(copy.age);
    if (same != IsCopyOfSameCommand(other.age))
        return same;
    // Of two copies, the one that came near the delay more of the line's
    // copies came at is the line's (an echo, a repeat); the other is this
    // read's answer that happens to equal an earlier one. Until the line's
    // copies have kept one delay, one earlier copy at a delay is chance: a
    // line that repeats at the requests' pace gives its copies at a few.
    const int toTell = s_rule.copiesKeepDelay ? 1 : kCopiesToTellDelay;
    if (copy.echoes != other.echoes && std::max(copy.echoes, other.echoes) >= toTell)
        return copy.echoes < other.echoes;
    // One begun sooner than the line ever began an answer, by the tick the
    // comparisons above forgive the timer, the other right behind a frame:
    // the first held the line when the answer was due, and the answer
    // waited behind it.
    if (s_rule.answerStartCount > 0) {
        const int soonest = ShortestAnswerStartTicks();
        auto inForgivenTick = [soonest](int start) { return start >= soonest - kEchoSlackTicks && start < soonest; };
        const bool copyAhead = inForgivenTick(LatestStart(copy)) && other.behindFrame;
        const bool otherAhead = inForgivenTick(LatestStart(other)) && copy.behindFrame;
        if (copyAhead != otherAhead)
            return otherAhead;
    }
    // A line repeats the answer just taken; a copy of an older one is more
    // likely an answer that happens to be the same.
    return copy.age > other.age;
}
} // namespace

bool IsBetterCopy(const CopyCandidate& copy, const CopyCandidate& other)
{
    const CString request = SentRequest();
    return IsBetterCopy(copy, IsOwnAnswerOrRecord(request, copy.frame), other,
                        IsOwnAnswerOrRecord(request, other.frame));
}

int CopyAge(const CString& request, const CString& frame) { return CopyAge(g_nCurrentCommand, request, frame); }

bool IsCopyNeverTaken(int command, const CString& /*request*/, const CString& frame)
{
    if (AnswerMayRepeat(command) || IsWrite(command) || IsErrorCodeFrame(frame))
        return false;
    // What this download already had (a download before it may be asked
    // again for its last record, which was never acknowledged).
    for (const CString& taken : s_rule.chain)
        if (taken == frame)
            return true;
    return false;
}

BOOL IsCopyOfTakenAnswer(const CString& request, const CString& frame) { return CopyAge(request, frame) >= 0; }

void NoteTakenAnswer(int command, const CString& request, const CString& frame, int answerTicks, int startTicks,
                     bool behindFrame)
{
    Remember(command, request, frame);
    NoteOwnAnswer(request, frame);
    // The first answer of a chain: what an earlier run of it had is no copy.
    if (StartsChain(command))
        ForgetDownloadAnswers();
    if (!AnswerIsNextOfChain(command) && !IsWrite(command) && IsNativeFrame(frame) && !IsErrorCodeFrame(frame)) {
        s_rule.others[s_rule.nextOther] = frame;
        s_rule.nextOther = (s_rule.nextOther + 1) % CopyRuleState::kOtherAnswers;
    }
    NoteChainRecord(command, request, frame);
    if (answerTicks >= 0) {
        s_rule.answerTicks[s_rule.nextAnswerTime] = answerTicks;
        s_rule.nextAnswerTime = (s_rule.nextAnswerTime + 1) % CopyRuleState::kAnswerTimes;
        s_rule.answerTimeCount = std::min(s_rule.answerTimeCount + 1, CopyRuleState::kAnswerTimes);
    }
    if (answerTicks >= 0 && !behindFrame) {
        s_rule.answerStartTicks[s_rule.nextAnswerStart] = startTicks >= 0 ? std::min(startTicks, answerTicks) : answerTicks;
        const int start = s_rule.answerStartTicks[s_rule.nextAnswerStart];
        if (s_rule.soonestAnswerStart < 0 || start < s_rule.soonestAnswerStart)
            s_rule.soonestAnswerStart = start;
        s_rule.nextAnswerStart = (s_rule.nextAnswerStart + 1) % CopyRuleState::kAnswerTimes;
        s_rule.answerStartCount = std::min(s_rule.answerStartCount + 1, CopyRuleState::kAnswerTimes);
    }
}

void NoteTakenAnswer(const CString& request, const CString& frame, int answerTicks)
{
    NoteTakenAnswer(g_nCurrentCommand, request, frame, answerTicks);
}

void ForgetDownloadAnswers()
{
    s_rule.chain.clear();
    s_rule.nextChain = 0;
    // They stay answers taken, which an echo can still bring during the
    // next download, where they are no answer either: copies, each taken
    // alone after the hold (a record the user stopped before it was
    // acknowledged comes again), and kept among the other reads' answers
    // (oldest first, so the newest stay longest).
    for (int i = 0; i < CopyRuleState::kRemembered; ++i) {
        const auto& r = s_rule.remembered[(s_rule.nextRemembered + i) % CopyRuleState::kRemembered];
        if (AnswerIsNextOfChain(r.command) && IsNativeFrame(r.frame) && !IsErrorCodeFrame(r.frame)) {
            s_rule.others[s_rule.nextOther] = r.frame;
            s_rule.nextOther = (s_rule.nextOther + 1) % CopyRuleState::kOtherAnswers;
        }
    }
}

int CopyHoldTicks()
{
    const int hold = std::max(kMinHoldTicks, kHoldFactor * LongestAnswerTicks());
    // A few quick answers say little of how late the next may come (the
    // instrument or the machine slow for a moment, behind a repeat that
    // came at once): until a full set is known, the first hold stands.
    if (s_rule.answerTimeCount < CopyRuleState::kAnswerTimes)
        return std::max(kDefaultHoldTicks, hold);
    return hold;
}

void ForgetAnswerTimes()
{
    s_rule.answerTimeCount = 0;
    s_rule.nextAnswerTime = 0;
    s_rule.answerStartCount = 0;
    s_rule.nextAnswerStart = 0;
    s_rule.soonestAnswerStart = -1;
    s_rule.copiesKeepDelay = false;
    s_rule.lineRepeats = false;
    s_rule.writeAnswerDueUntil = -1;
}

void NoteFrameArrived()
{
    s_rule.lastFrameTick = s_rule.requestTicks;
    // Begun before the request: no second frame the request got.
    if (s_rule.frameStartTick < 0)
        return;
    if (++s_rule.framesThisRequest > 1)
        s_rule.lineRepeats = true;
}

BOOL HasHeldCopy() { return s_rule.Holds(); }

void NoteUnansweredWrite(int ticksLeft)
{
    s_rule.writeAnswerDueUntil = ticksLeft > 0 ? s_rule.clockTicks + ticksLeft : -1;
}

namespace {
// Whether a frame is the first code to come before the time-out of a write
// that heard nothing (see NoteUnansweredWrite): it may be that write's late
// answer. One code answers the write.
bool IsCodeOfUnansweredWrite(const CString& frame)
{
    if (s_rule.writeAnswerDueUntil < 0 || !IsErrorCodeFrame(frame))
        return false;
    const bool due = s_rule.clockTicks <= s_rule.writeAnswerDueUntil;
    s_rule.writeAnswerDueUntil = -1;
    return due;
}
} // namespace

void NoteCopyBegunBeforeRequest(const CString& frame, bool copy)
{
    // A frame begun before the request that copies another request's
    // answer: the line gives frames again (a late answer of the read in
    // flight may equal its own earlier one, a code any request's).
    if (copy && s_rule.frameStartTick < 0 && !IsOwnEarlierAnswer(SentRequest(), frame) && !IsCodeOfAnyRequest(frame))
        s_rule.lineRepeats = true;
}

namespace {
// The latest the frame being scanned may have begun. A frame is told begun
// too soon only if it surely was: after a late tick, a timely answer is
// read in the first tick counted after the request.
int LatestFrameStartTick() { return s_rule.frameStartTick + s_rule.frameStartLateTicks; }
} // namespace

bool IsBegunBeforeAnyAnswer()
{
    // Only where answers take a few ticks to begin: a quicker line's answer
    // may begin within the timer's own jitter. A few answers tell it: the
    // first reads of a connection (a long readings frame) may meet a repeat
    // of one of them before a whole ring of answer times is known.
    if (s_rule.answerStartCount < kStartsToTellEarly || ShortestAnswerStartTicks() < kMinEarlyStartTicks)
        return false;
    return LatestFrameStartTick() < ShortestAnswerStartTicks() - kEchoSlackTicks;
}

bool IsOwnAnswerBegunBeforeAnyAnswer(const CString& frame)
{
    // A new frame begun in the tick forgiven the timer, or on a line that
    // answers in two ticks, is taken (see IsBegunBeforeAnyAnswer), but the
    // read's own last answer begun sooner than any answer, by a tick too, is
    // the line giving that packet again, the read's new answer behind it:
    // taken, the read and every one after it would run one answer behind.
    // Held, an unchanged value that was the answer costs one hold: taken
    // then, it is the line's soonest start.
    if (s_rule.answerStartCount < kStartsToTellEarly || !IsOwnEarlierAnswer(SentRequest(), frame))
        return false;
    return LatestFrameStartTick() < ShortestAnswerStartTicks();
}

namespace {
// Copies at its delay counted again: those noted before it, and those the
// request got since.
int EchoesNow(const CopyEchoes& echoes)
{
    if (echoes.delay < 0)
        return echoes.count;
    int later = 0;
    for (size_t i = echoes.noted; i < s_rule.requestCopyDelays.size(); ++i) {
        const int d = s_rule.requestCopyDelays[i];
        if (d >= echoes.delay - kCopyNearTicks && d <= echoes.delay + echoes.waited + kCopyNearTicks)
            ++later;
    }
    return echoes.count + later;
}

// The best of the rivals, in the order they came: one later wins only if
// it is the better copy.
size_t BestRival()
{
    // Judged again at every tick while held: each rival's own-answer test
    // (a walk through every answer remembered) is made once, not per pair.
    const CString request = SentRequest();
    std::vector<CopyCandidate> now;
    std::vector<bool> own;
    now.reserve(s_rule.rivals.size());
    own.reserve(s_rule.rivals.size());
    for (const auto& r : s_rule.rivals) {
        now.push_back(r.candidate);
        now.back().echoes = EchoesNow(r.echoes);
        own.push_back(IsOwnAnswerOrRecord(request, r.candidate.frame));
    }
    size_t best = 0;
    for (size_t i = 1; i < now.size(); ++i)
        if (IsBetterCopy(now[i], own[i], now[best], own[best]))
            best = i;
    return best;
}

} // namespace

std::vector<CString> HoldCopy(const CString& frame, int age, bool early, const CopyEchoes& echoes)
{
    if (s_rule.rivals.size() >= CopyRuleState::kRivals) {
        // The oldest that is not held makes room.
        const size_t out = s_rule.heldRival == 0 ? 1 : 0;
        s_rule.rivals.erase(s_rule.rivals.begin() + static_cast<std::ptrdiff_t>(out));
        if (s_rule.heldRival > out)
            --s_rule.heldRival;
    }
    s_rule.rivals.push_back(CopyRuleState::Rival{
        CopyCandidate{frame, std::max(age, 0), s_rule.frameStartTick, s_rule.requestTicks, echoes.count,
                      s_rule.frameBehindFrame, s_rule.frameStartLateTicks},
        early, echoes});
    std::vector<CString> dropped;
    const bool wasHeld = s_rule.Holds();
    const size_t before = s_rule.heldRival;
    const size_t best = BestRival();
    if (wasHeld && best != before)
        dropped.push_back(s_rule.rivals[before].candidate.frame);
    if (best != s_rule.rivals.size() - 1)
        dropped.push_back(frame);
    s_rule.heldRival = best;
    return dropped;
}

CString RejudgeHeldCopy()
{
    if (!s_rule.Holds() || s_rule.rivals.size() < 2)
        return CString();
    const size_t before = s_rule.heldRival;
    const size_t best = BestRival();
    if (best == before)
        return CString();
    s_rule.heldRival = best;
    return s_rule.rivals[before].candidate.frame;
}

CString TakeHeldCopy()
{
    const CString frame = s_rule.Holds() ? HeldCandidate().frame : CString();
    s_rule.rivals.clear();
    s_rule.heldRival = 0;
    return frame;
}

void DropScannedBytes()
{
    const int from = g_nFrameScanState == SCAN_WAIT_STX ? g_nReceiveLength : g_nAnswerStart;
    if (from <= 0 || from > g_nReceiveLength)
        return;
    const int kept = g_nReceiveLength - from;
    std::memmove(g_pReceiveBuffer, g_pReceiveBuffer + from, static_cast<size_t>(kept));
    std::memset(g_pReceiveBuffer + kept, 0, static_cast<size_t>(RECEIVE_BUFFER_SIZE - kept));
    g_nReceiveLength = kept;
    g_nScanStart = kept;
    g_nAnswerStart = g_nFrameScanState == SCAN_WAIT_STX ? 0 : g_nAnswerStart - from;
    // Bytes of a frame begun before the request are none of its answer.
    if (from > s_rule.carriedBytes)
        s_rule.bytesDropped = true;
    s_rule.carriedBytes = std::max(0, s_rule.carriedBytes - from);
}

bool BytesCameForRequest()
{
    // Bytes of a frame begun before the request are none of its answer.
    return g_nReceiveLength > s_rule.carriedBytes || s_rule.bytesDropped;
}

void ForgetHeldCopy()
{
    TakeHeldCopy();
    s_rule.requestCopyDelays.clear();
    s_rule.bytesDropped = false;
    s_rule.framesThisRequest = 0;
    s_rule.answersThisRequest = 0;
    s_rule.requestTicks = 0;
    s_rule.requestSentAt = g_pfnLinkSteadyNow();
    s_rule.lastFrameTick = 0;
    s_rule.frameStartTick = 0;
    s_rule.frameStartLateTicks = 0;
    s_rule.frameCut = false;
    s_rule.modbusAnswerOnItsWay = false;
    s_rule.lineFreeTick = -1;
    s_rule.frameBehindFrame = false;
    s_rule.frameWaitedTicks = 0;
}

int& TicksSinceRequest() { return s_rule.requestTicks; }

void CountLinkTick()
{
    s_rule.clockTicks += 1;
    // The copies' delays by the clock: a loaded machine's timer fires late,
    // and an echo's delay counted in ticks would shrink with every late tick
    // between the answer and its echo.
    const auto now = g_pfnLinkSteadyNow();
    if (!s_rule.delayClockStarted) {
        s_rule.delayClockStarted = true;
        s_rule.delayClockFrom = now;
    }
    const long long byClock =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - s_rule.delayClockFrom).count() / kLinkTickMs;
    s_rule.delayClockTicks = static_cast<int>(std::max<long long>(s_rule.delayClockTicks + 1, byClock));
}

namespace {
// The copy's delay after the frame it equals that the line gave, or -1;
// `waited`: how long that frame may have waited behind another.
int CopyDelay(const CString& frame, int* waited = nullptr, int began = -1)
{
    // A code says nothing of the request it answers ("E000" is all a write
    // ever says): equal codes come in the rhythm of the requests, not of
    // the line. One neither teaches the echo delay nor is dropped as an
    // echo; like any copy, it waits the hold.
    if (IsCodeOfAnyRequest(frame))
        return -1;
    // A read's answer equal to its own earlier one says nothing of an echo
    // either: a polled value that did not change comes at the poll's pace.
    if (IsOwnEarlierAnswer(SentRequest(), frame))
        return -1;
    // Timing tells only of bytes the line gave once before: of bytes it
    // gave several times (values many reads answer alike) any delay would
    // fit.
    int delay = -1;
    int given = 0;
    for (const auto& a : s_rule.arrivals)
        if (!a.frame.IsEmpty() && a.frame == frame) {
            delay = (began >= 0 ? began : s_rule.delayClockTicks) - a.tick;
            if (waited)
                *waited = a.waited;
            ++given;
        }
    return given == 1 ? delay : -1;
}

// How many of the last copies came at one delay: within `slack` of `delay`,
// or of a delay up to `later` ticks after it, whichever most share (copies
// spread over the whole allowance kept no delay; an answer equal to another
// read's, at another delay, between them changes nothing).
int CopiesAt(int delay, int slack, int later = 0, int* bestAt = nullptr)
{
    int best = 0;
    if (bestAt)
        *bestAt = delay;
    for (int at = delay; at <= delay + later; ++at) {
        int seen = 0;
        for (int earlier : s_rule.copyDelays)
            if (earlier >= 0 && earlier >= at - slack && earlier <= at + slack)
                ++seen;
        if (seen > best && bestAt)
            *bestAt = at;
        best = std::max(best, seen);
    }
    return best;
}
} // namespace

CopyEchoes EchoesOfCopy(const CString& frame, int began)
{
    // A frame that came right behind another may have been due when that
    // one began: the line's copy of it, timed from then, comes as much
    // sooner after it.
    CopyEchoes echoes;
    echoes.delay = CopyDelay(frame, &echoes.waited, began);
    echoes.count = echoes.delay < 0 ? 0 : CopiesAt(echoes.delay, kCopyNearTicks, echoes.waited);
    // Its own delay is noted next (IsLearnedEcho).
    echoes.noted = s_rule.requestCopyDelays.size() + (echoes.delay < 0 ? 0 : 1);
    return echoes;
}

int CopiesAtItsDelay(const CString& frame) { return EchoesOfCopy(frame).count; }

namespace {
// Whether most of the last frames due an echo at `delay` by `now` came
// again at it: a line that echoes gives back every frame (one copy lost or
// late among them does not unlearn it); one that repeats answers gives some
// of them, after a request, at any delay. Echoes themselves, and
// `original` (the frame judged), are not counted.
bool LastFramesCameAgainAt(int delay, int now, const CString& original)
{
    constexpr int kFramesToCheck = 3;
    constexpr int n = CopyRuleState::kArrivals;
    auto at = [](int back) -> const CopyRuleState::Arrival& {
        return s_rule.arrivals[(s_rule.nextArrival - 1 - back + 2 * n) % n];
    };
    // Whether `b` came `delay` after `a`, either having waited behind
    // another frame.
    auto isEchoOf = [delay](const CopyRuleState::Arrival& b, const CopyRuleState::Arrival& a) {
        const int d = b.tick - a.tick;
        return b.frame == a.frame && d >= delay - kEchoSlackTicks - a.waited - b.waited &&
               d <= delay + kEchoSlackTicks + a.waited + b.waited;
    };
    int checked = 0;
    int echoedCount = 0;
    for (int back = 0; back < n && checked < kFramesToCheck; ++back) {
        const auto& a = at(back);
        if (a.frame.IsEmpty())
            break;
        if (a.frame == original || a.tick + delay + kEchoSlackTicks + a.waited >= now)
            continue;
        bool echo = false;
        bool echoed = false;
        for (int other = 0; other < n && !(echo && echoed); ++other) {
            const auto& b = at(other);
            if (b.frame.IsEmpty())
                break;
            if (other > back && isEchoOf(a, b))
                echo = true;
            if (other < back && isEchoOf(b, a))
                echoed = true;
        }
        if (echo)
            continue;
        ++checked;
        echoedCount += echoed ? 1 : 0;
    }
    return echoedCount >= std::min(2, checked);
}
} // namespace

bool IsLearnedEcho(const CString& frame, int began)
{
    int waited = 0;
    const int delay = CopyDelay(frame, &waited, began);
    if (delay < 0)
        return false;
    // Whether the copies before it learned that delay.
    const int atDelay = CopiesAt(delay, kEchoSlackTicks);
    const bool learned = atDelay >= kEchoesToLearn;
    // Where its original waited behind another frame, its echo came as much
    // sooner: noted at the line's delay within that wait, the copies keep it.
    // (Learning no delay within the wait: on a line that repeats at the
    // requests' pace, some repeat is near one there.)
    int lineDelay = delay;
    CopiesAt(delay, kEchoSlackTicks, waited, &lineDelay);
    const int known = static_cast<int>(
        std::count_if(std::begin(s_rule.copyDelays), std::end(s_rule.copyDelays), [](int d) { return d >= 0; }));
    s_rule.copiesKeepDelay = s_rule.copiesKeepDelay || learned;
    s_rule.copyDelays[s_rule.nextCopyDelay] = lineDelay;
    s_rule.requestCopyDelays.push_back(lineDelay);
    s_rule.nextCopyDelay = (s_rule.nextCopyDelay + 1) % CopyRuleState::kCopyDelays;
    // Only on a line that gave a request more than one frame: a clean line
    // polling two reads with equal answers gives copies at a fixed delay too.
    if (!learned || !s_rule.lineRepeats)
        return false;
    // An echo comes at its delay every time. A line that repeats answers at
    // the requests' pace gives copies near one delay by chance, more of them
    // elsewhere, and gives back only some frames: most of the line's last
    // copies came at the delay, or most frames due at it came back at it
    // (where answers waited behind others, the copies' delays scatter).
    return 2 * atDelay >= known ||
           LastFramesCameAgainAt(delay, began >= 0 ? began : s_rule.delayClockTicks, frame);
}

void NoteLostAcknowledgement(int ack) { s_rule.lostAcknowledgement = ack; }

bool IsRecordOfLostAcknowledgement(const CString& frame)
{
    if (s_rule.lostAcknowledgement < 0 || !AnswerIsNextOfChain(g_nCurrentCommand) || s_rule.chain.empty())
        return false;
    const int n = static_cast<int>(s_rule.chain.size());
    return s_rule.chain[static_cast<size_t>((s_rule.nextChain - 1 + n) % n)] == frame;
}

namespace {
// Asked again, the read holds the copy it held when it timed out: the line
// gave it that frame in its time twice, beside bytes that were never a
// whole frame; asking again tells no more. Asked again is sent again with
// no answer taken since, also anew (a job's status read after its time-out
// starts its count again).
bool IsCopyHeldAtLastTimeOut()
{
    return s_rule.Holds() && !s_rule.timedOutCopy.IsEmpty() && s_rule.timedOutCopy == HeldCandidate().frame &&
           s_rule.timedOutRequest == SentRequest();
}
} // namespace

void NoteTimeOut()
{
    s_rule.timedOutRequest = SentRequest();
    s_rule.timedOutCopy = s_rule.Holds() ? HeldCandidate().frame : CString();
}

namespace {
// Begun sooner after the request than any answer on this line: the line's
// repeat, whatever its bytes.
bool IsHeldCopyBegunTooSoon()
{
    return s_rule.answerStartCount > 0 &&
           HeldCandidate().startTicks + HeldCandidate().startLateTicks < ShortestAnswerStartTicks() - kEchoSlackTicks;
}

// A code to a download's next record or block ends the file or the
// download: taken beside an answer cut short, it would leave the rest
// unread. Asked again, the instrument says it again.
bool IsCodeOfDownloadRead(const CString& frame)
{
    return AnswerIsNextOfChain(g_nCurrentCommand) && IsCodeOfAnyRequest(frame);
}

// `besideCut`: whether it may come beside bytes begun and never ended.
bool HeldCopyMayComeAnyway(bool besideCut)
{
    // The walk through the answers remembered comes last: asked at every tick.
    return IsWrite(g_nCurrentCommand) ||
           (!IsHeldCopyBegunTooSoon() && !(besideCut && IsCodeOfDownloadRead(HeldCandidate().frame)) &&
            (IsCodeOfAnyRequest(HeldCandidate().frame) || IsOwnAnswerOrRecord(SentRequest(), HeldCandidate().frame))) ||
           IsCopyHeldAtLastTimeOut();
}

bool IsHeldCopyBesideCutAnswer() { return (s_rule.lineRepeats || g_nTimeoutCount == 0) && s_rule.frameCut; }
} // namespace

BOOL IsHeldCopyWaitingOutCutAnswer()
{
    return s_rule.Holds() && !HeldCopyMayComeAnyway(true) &&
           (IsHeldCopyBesideCutAnswer() || s_rule.modbusAnswerOnItsWay);
}

void NoteModbusAnswerCut() { s_rule.frameCut = true; }

void NoteModbusAnswerOnItsWay(bool onItsWay) { s_rule.modbusAnswerOnItsWay = onItsWay; }

BOOL IsHeldCopyDue(int limitTicks)
{
    if (!s_rule.Holds())
        return FALSE;
    // A frame on its way (begun, not ended, its bytes still coming) is
    // something else: the copy waits for it. One whose bytes stopped for a
    // whole hold, or until the time-out is due (a hold may be longer), is no
    // longer on its way: it was cut short.
    bool stalled = false;
    if (g_nFrameScanState != SCAN_WAIT_STX || s_rule.modbusAnswerOnItsWay) {
        if (g_nReceiveTicks < std::min(CopyHoldTicks(), limitTicks - 1))
            return FALSE;
        // One begun before the request was no answer of it.
        stalled = s_rule.frameStartTick >= 0;
    }
    // The read's own earlier answer, a code and a write's acknowledgement
    // are what this request may get anyway (unless they began sooner than
    // any answer on this line does, or the code would end a download's
    // file): beside them, bytes begun and
    // never ended are a stray start byte or a repeat cut short. A copy of
    // another request's answer is not taken while such bytes are still
    // unended (the read's own answer may be the one cut short: the time-out
    // asks again), nor after a frame was cut by the next start byte: on a
    // line that repeats never, on another only the first time the read is
    // asked (its repeats may come damaged, so it is not known to repeat; a
    // stray start byte before every answer must not stop the read for good).
    if ((stalled || IsHeldCopyBesideCutAnswer()) && !HeldCopyMayComeAnyway(true))
        return FALSE;
    // Taken before the time-out (the line silent that long) would send the
    // request again; while frames keep coming, the answer may be behind them.
    if (g_nReceiveTicks + 1 >= limitTicks)
        return TRUE;
    // On a native line that repeats, a copy of another request's answer is
    // most likely the line's repeat come ahead of the read's own answer,
    // which a slow instrument may send after any hold: it is taken at the
    // time-out, or once a second frame the read may take came (its own
    // answer equal to it); the line's echoes and what the read never takes
    // tell nothing of its answer. A Modbus answer names its function and
    // length: a copy there is taken once the line settles.
    const CMainFrameState* pFrame = GetMainFrame();
    if (s_rule.lineRepeats && s_rule.answersThisRequest < 2 && !(pFrame && pFrame->m_bModbus) &&
        !HeldCopyMayComeAnyway(false))
        return FALSE;
    const int quiet = s_rule.requestTicks - std::max(HeldCandidate().ticks, s_rule.lastFrameTick);
    if (LineKnownNotToRepeat())
        return s_rule.requestTicks >= QuickHoldTicks() && quiet >= 1;
    return quiet >= CopyHoldTicks();
}

FrameScanResult TakeHeldNativeCopy()
{
    if (!s_rule.Holds())
        return FRAME_SCAN_INCOMPLETE;
    const bool early = s_rule.Held().early;
    const int ticks = HeldCandidate().ticks;
    const int startTicks = HeldCandidate().startTicks;
    const bool behindFrame = HeldCandidate().behindFrame;
    const CString frame = TakeHeldCopy();
    CMainFrameState* pFrame = GetMainFrame();
    if (IsRecordOfLostAcknowledgement(frame)) {
        // Nothing else came: the instrument never had the acknowledgement.
        // The record stays written once, and is acknowledged again.
        LogDroppedFrame(CurrentRequestText(pFrame), frame);
        g_nNextCommand = s_rule.lostAcknowledgement;
        s_rule.lostAcknowledgement = -1;
        ResetScanner();
        g_nLinkState = LINK_PREPARE;
        return FRAME_SCAN_DISPATCHED;
    }
    // Begun too soon, yet no copy: the answer it is, with its times (none
    // when it began before the request).
    const AnswerTimes held{startTicks < 0 ? -1 : ticks, startTicks, behindFrame};
    if (Dispatch(pFrame, frame, early ? &held : nullptr)) {
        ResetScanner();
        g_nLinkState = LINK_PREPARE;
        return FRAME_SCAN_DISPATCHED;
    }
    return FRAME_SCAN_REFUSED;
}

void ChooseModbusFrame(const CString& frame, bool copy)
{
    s_rule.modbusChosen = frame;
    s_rule.modbusChosenIsCopy = copy;
}

void NoteModbusScan(FrameScanResult scan, int answerTicks)
{
    if (scan == FRAME_SCAN_DISPATCHED && !s_rule.modbusChosen.IsEmpty()) {
        if (s_rule.modbusChosenIsCopy)
            NoteTakenCopy(g_nCurrentCommand, SentRequest(), s_rule.modbusChosen);
        else
            NoteTakenAnswer(SentRequest(), s_rule.modbusChosen, answerTicks);
    }
    s_rule.modbusChosen.Empty();
    s_rule.modbusChosenIsCopy = false;
}

const TakenAnswer& LastTakenAnswer() { return s_rule.taken; }

void ForgetTakenAnswer() { s_rule = CopyRuleState(); }

namespace {
// The unfinished frame at the end of bytes the scanner did not reach (from
// its start byte on), kept as the scanner would hold it.
void KeepUnfinishedFrame(const std::string& rest)
{
    int stx = -1;
    int etx = -1;
    FindFrameSpan(CString(rest), &stx, &etx);
    if (stx < 0 || (etx >= 0 && static_cast<size_t>(etx) + 1 != rest.size()))
        return;
    std::string bytes = rest.substr(static_cast<size_t>(stx));
    BYTE bcc = static_cast<BYTE>(STX);
    BYTE mask = 0;
    for (size_t i = 1; i < bytes.size(); ++i) {
        const BYTE c = static_cast<BYTE>(bytes[i]);
        if (c == 0) {
            bytes[i] = ' ';
            mask ^= 0x20;
        }
        bcc ^= c;
    }
    s_rule.carried = CString(bytes);
    s_rule.carriedBcc = bcc;
    s_rule.carriedNulMask = mask;
    s_rule.carriedState = etx >= 0 ? SCAN_WAIT_BCC : SCAN_IN_FRAME;
}

// The frames of a read that came after the answer taken from it: the buffer
// is cleared for the next request, but the line gave them, so they are
// noted (an echo of one is then known for a copy) and logged as dropped.
void NoteFramesLeft(CMainFrameState* pFrame, int from, int end, const CString& taken = CString())
{
    if (from < 0 || end > RECEIVE_BUFFER_SIZE || from >= end)
        return;
    const std::string rest(g_pReceiveBuffer + from, static_cast<size_t>(end - from));
    size_t at = 0;
    while (at < rest.size()) {
        int stx = -1;
        int etx = -1;
        const CString tail(rest.substr(at));
        if (!FindFrameSpan(tail, &stx, &etx) || at + static_cast<size_t>(etx) + 1 >= rest.size())
            break;
        const size_t first = at + static_cast<size_t>(stx);
        const size_t last = at + static_cast<size_t>(etx) + 1; // the check byte
        std::string frame = rest.substr(first, last + 1 - first);
        if (FrameCheckByte(frame.data(), static_cast<int>(frame.size()) - 1) == static_cast<BYTE>(frame.back())) {
            // As the scanner keeps a frame: a NUL travels as a blank, its
            // check byte mended.
            for (size_t i = 1; i + 1 < frame.size(); ++i)
                if (frame[i] == '\0') {
                    frame[i] = ' ';
                    frame.back() = static_cast<char>(frame.back() ^ 0x20);
                }
            const CString noted(frame);
            if (!IsEchoOfRequest(noted) && noted != taken) {
                NoteArrival(noted);
                LogDroppedFrame(CurrentRequestText(pFrame), noted);
            }
        }
        at = last + 1;
    }
    // A frame begun behind them goes on after the next request.
    if (at < rest.size())
        KeepUnfinishedFrame(rest.substr(at));
}
} // namespace

void NoteFramesOfUnawaitedWrite(const CString& taken)
{
    const CMainFrameState* pFrame = GetMainFrame();
    if (pFrame && !pFrame->m_bModbus)
        NoteFramesLeft(GetMainFrame(), 0, std::min(g_nReceiveLength, RECEIVE_BUFFER_SIZE), taken);
}

bool IsFrameBegunBeforeRequest(int offset) { return offset == 0 && s_rule.carriedBytes > 0; }

void KeepFrameInProgress()
{
    const CMainFrameState* pFrame = GetMainFrame();
    if (g_nFrameScanState == SCAN_WAIT_STX || (pFrame && pFrame->m_bModbus) || !g_pReceiveBuffer ||
        g_nAnswerStart < 0 || g_nAnswerStart >= g_nReceiveLength || g_nReceiveLength > RECEIVE_BUFFER_SIZE)
        return;
    // Begun before the request in flight: it crossed one request unfinished.
    if (s_rule.frameStartTick < 0)
        return;
    s_rule.carried = CString(std::string(g_pReceiveBuffer + g_nAnswerStart, static_cast<size_t>(g_nReceiveLength - g_nAnswerStart)));
    s_rule.carriedBcc = g_byBcc;
    s_rule.carriedNulMask = g_byNulMask;
    s_rule.carriedState = g_nFrameScanState;
}

void ResumeFrameInProgress(bool resume)
{
    const CString carried = s_rule.carried;
    s_rule.carried.Empty();
    s_rule.carriedBytes = 0;
    const int n = carried.GetLength();
    if (!resume || n == 0 || !g_pReceiveBuffer || n >= RECEIVE_BUFFER_SIZE)
        return;
    std::memset(g_pReceiveBuffer, 0, RECEIVE_BUFFER_SIZE);
    std::memcpy(g_pReceiveBuffer, carried.c_str(), static_cast<size_t>(n));
    g_nReceiveLength = n;
    g_nScanStart = n;
    g_nAnswerStart = 0;
    g_nFrameScanState = s_rule.carriedState;
    g_byBcc = s_rule.carriedBcc;
    g_byNulMask = s_rule.carriedNulMask;
    s_rule.frameStartTick = -1;
    s_rule.frameStartLateTicks = 0;
    s_rule.frameWaitedTicks = 0;
    s_rule.carriedBytes = n;
}

namespace {
// A start byte at p begins a frame; `cut`: the frame before it never ended.
void BeginFrameAt(int p, bool cut)
{
    g_byBcc = static_cast<BYTE>(STX);
    g_byNulMask = 0;
    g_nAnswerStart = p;
    g_nFrameScanState = SCAN_IN_FRAME;
    // One begun before the request is no answer of it cut short.
    if (cut && s_rule.frameStartTick >= 0)
        s_rule.frameCut = true;
    s_rule.frameStartTick = s_rule.requestTicks;
    // Modbus frames are judged by the ticks counted, as their answers were
    // learned: a serial read waits for the line to settle, far longer than
    // a tick.
    const CMainFrameState* pFrame = GetMainFrame();
    const long long sinceRequestMs = std::chrono::duration_cast<std::chrono::milliseconds>(
        g_pfnLinkSteadyNow() - s_rule.requestSentAt).count();
    s_rule.frameStartLateTicks =
        pFrame && pFrame->m_bModbus
            ? 0
            : static_cast<int>(std::clamp<long long>(sinceRequestMs / kLinkTickMs - s_rule.requestTicks, 0, 100000));
    // Within the timer's tick: the bytes may have followed each other on
    // the line, whichever tick's read the boundary fell in.
    s_rule.frameBehindFrame =
        s_rule.lineFreeTick >= 0 && s_rule.requestTicks - s_rule.lineFreeTick <= kEchoSlackTicks;
    // Right behind another frame it may have been due as early as that one
    // began, but not before the request it answers.
    s_rule.frameWaitedTicks =
        s_rule.frameBehindFrame ? std::min(s_rule.clockTicks - s_rule.frameBeganClock, s_rule.requestTicks) : 0;
    s_rule.frameBeganClock = s_rule.clockTicks;
    s_rule.frameBeganDelayClock = s_rule.delayClockTicks;
}
} // namespace

FrameScanResult ScanAnswerBytes(int count)
{
    FrameScanResult result = FRAME_SCAN_INCOMPLETE;
    for (g_nScanIndex = 0; g_nScanIndex < count; ++g_nScanIndex) {
        const int p = g_nScanStart + g_nScanIndex;
        if (p < 0 || p >= RECEIVE_BUFFER_SIZE)
            break;
        BYTE c = static_cast<BYTE>(g_pReceiveBuffer[p]);
        g_byScanChar = c;
        if (c == 0) {
            // A NUL would cut the answer text short: it travels as a blank.
            // Inside a frame the check byte is corrected for it once the
            // frame is good; one on the line between frames is no part of
            // any frame's check.
            g_pReceiveBuffer[p] = ' ';
            if (g_nFrameScanState != SCAN_WAIT_STX)
                g_byNulMask ^= 0x20;
        }
        switch (g_nFrameScanState) {
        case SCAN_WAIT_STX:
            if (c == static_cast<BYTE>(STX)) {
                // A frame is found from its start byte: stray bytes before it
                // are no part of it.
                BeginFrameAt(p, false);
            }
            break;
        case SCAN_IN_FRAME:
            if (c == static_cast<BYTE>(STX)) {
                // A frame's text never holds its own start byte: what came
                // before this one was no part of it (two stray STX would
                // cancel out in the check byte).
                BeginFrameAt(p, true);
                break;
            }
            g_byBcc ^= c;
            if (c == static_cast<BYTE>(ETX))
                g_nFrameScanState = SCAN_WAIT_BCC;
            break;
        case SCAN_WAIT_BCC:
            if (c == g_byBcc) {
                g_pReceiveBuffer[p] = static_cast<char>(static_cast<BYTE>(g_pReceiveBuffer[p]) ^ g_byNulMask);
                // The frame whole, NULs (now blanks) included, whatever follows it.
                const CString completed(std::string(g_pReceiveBuffer + g_nAnswerStart, static_cast<size_t>(p + 1 - g_nAnswerStart)));
                s_rule.lineFreeTick = s_rule.requestTicks;
                const bool echo = IsEchoOfRequest(completed);
                bool copy = false;
                struct Arrived {
                    const CString& frame;
                    bool note;
                    ~Arrived()
                    {
                        if (note)
                            NoteArrival(frame, s_rule.frameWaitedTicks, s_rule.frameBeganDelayClock);
                    }
                } arrived{completed, !echo && !(GetMainFrame() && GetMainFrame()->m_bModbus)};
                if (!echo) {
                    CMainFrameState* pFrame = GetMainFrame();
                    const bool modbus = pFrame && pFrame->m_bModbus; // the Modbus frame was judged already
                    // A write sent without waiting may answer late: that is
                    // no second frame of this request.
                    const bool writeAnswer = !modbus && s_rule.frameStartTick >= 0 && IsCodeOfUnansweredWrite(completed);
                    // A Modbus frame was noted when its bytes were split.
                    if (writeAnswer)
                        s_rule.lastFrameTick = s_rule.requestTicks;
                    else if (!modbus)
                        NoteFrameArrived();
                    const int age = modbus ? -1 : CopyAge(SentRequest(), completed);
                    copy = age >= 0;
                    NoteCopyBegunBeforeRequest(completed, copy);
                    const bool early = !modbus && !copy && IsBegunBeforeAnyAnswer();
                    // Copies are timed from their first byte: a pause inside a
                    // frame, or inside the one it equals, says nothing of the line.
                    const CopyEchoes echoes = copy ? EchoesOfCopy(completed, s_rule.frameBeganDelayClock) : CopyEchoes();
                    // Every copy teaches the echo delay, fitting or not.
                    const bool lineEcho = copy && IsLearnedEcho(completed, s_rule.frameBeganDelayClock);
                    // The record taken last, after its acknowledgement got no
                    // readable answer: the instrument may never have had the
                    // acknowledgement, or this is an echo of the record while
                    // the next one is on its way. Like any copy it waits the
                    // hold (see TakeHeldNativeCopy).
                    const bool lostAcknowledgement = !modbus && IsRecordOfLostAcknowledgement(completed);
                    // On a line too quick to tell any frame begun early, the
                    // read's own last answer begun so still is.
                    const bool waitsEarly = early || (!modbus && !copy && IsOwnAnswerBegunBeforeAnyAnswer(completed));
                    if (!Fits(pFrame, completed)) {
                        // A repeated or late packet: the wait for the answer goes on.
                        LogDroppedFrame(CurrentRequestText(pFrame), completed);
                    } else if (s_rule.frameStartTick < 0) {
                        // Begun before the request went out, behind the answer
                        // of the one before: the line gave it again, and no
                        // instrument answers before it is asked.
                        LogDroppedFrame(CurrentRequestText(pFrame), completed);
                        copy = false;
                    } else if (copy && (lineEcho || (!lostAcknowledgement &&
                                                     IsCopyNeverTaken(g_nCurrentCommand, SentRequest(), completed)))) {
                        // A record or block this chain had already: not the next one.
                        LogDroppedFrame(CurrentRequestText(pFrame), completed);
                        copy = false;
                    } else {
                        // A frame the read may take.
                        ++s_rule.answersThisRequest;
                        if (copy || waitsEarly || writeAnswer) {
                            // Equal to an answer of another request, begun before
                            // the line answers, or maybe the late answer of a write:
                            // it waits a short while for a frame that is not a copy
                            // (alone, a write's answer is no answer with its times).
                            copy = true;
                            for (const CString& dropped : HoldCopy(completed, age, waitsEarly && !writeAnswer, echoes))
                                LogDroppedFrame(CurrentRequestText(pFrame), dropped);
                        } else {
                            // The held copy loses only to a frame the read takes.
                            const AnswerTimes now{s_rule.requestTicks, s_rule.frameStartTick, s_rule.frameBehindFrame};
                            if (Dispatch(pFrame, completed, &now)) {
                                if (HasHeldCopy())
                                    LogDroppedFrame(CurrentRequestText(pFrame), TakeHeldCopy());
                                g_nFrameScanState = SCAN_WAIT_STX;
                                g_nLinkState = LINK_PREPARE;
                                NoteFramesLeft(pFrame, p + 1, g_nScanStart + count);
                                return FRAME_SCAN_DISPATCHED;
                            }
                        }
                    }
                }
                // The line echoed the request, or the answer was one left
                // over from an earlier request: keep listening, and let the
                // answer that follows start its own frame and its own text.
                g_nLinkState = LINK_RECEIVE;
                g_nFrameScanState = SCAN_WAIT_STX;
                g_byBcc = 0;
                g_byNulMask = 0;
                g_nAnswerStart = p + 1;
                result = echo ? FRAME_SCAN_ECHO : copy && HasHeldCopy() ? FRAME_SCAN_HELD : FRAME_SCAN_REFUSED;
            } else if (c == static_cast<BYTE>(STX)) {
                // A start byte where the check byte should be: the frame was
                // cut before it, and this one begins the next frame.
                BeginFrameAt(p, true);
            } else {
                if (g_bCaptureOn) {
                    g_pReceiveBuffer[p] = static_cast<char>(static_cast<BYTE>(g_pReceiveBuffer[p]) ^ g_byNulMask);
                    g_strAnswer = ReceivedAnswerText();
                    AppendCaptureLog("\n\n The next line has an wrong BCC!!!\n");
                    AppendCaptureLog(g_strAnswer + "\n\n\n");
                }
                g_nFrameScanState = SCAN_WAIT_STX;
                return FRAME_SCAN_BAD_CHECK;
            }
            break;
        default:
            g_nFrameScanState = SCAN_WAIT_STX;
            break;
        }
    }
    return result;
}
