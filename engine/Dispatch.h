#pragma once
// The answer dispatcher: what the handling of one answer shares, and the
// handlers of the command groups. CMainFrameState::DispatchAnswer checks the
// frame and routes it by g_nCurrentCommand to one of these.
#include "platform/CString.h"
#include "platform/Types.h"

class CMainFrameState;

// Computed once per answer and handed to every handler. Positions are
// indexes into g_strAnswer.
struct AnswerContext {
    int nStx = -1;
    int nEtx = -1;
    int nPayloadLength = 0;

    // The characters strictly between STX and ETX.
    CString Payload() const;
    // `count` characters from payload position `pos`, clamped to the text
    // (a field that runs past the payload takes the ETX and what follows).
    CString Field(int pos, int count) const;
};

// How a handler leaves: through the common end (views refreshed outside
// downloads, jobs and the identity chain; the answer emptied), or already
// done, with the answer left as it is.
enum class AnswerEnd { Common, Early };

using AnswerHandler = AnswerEnd (*)(CMainFrameState& frame, AnswerContext& ctx);

// Joins the payloads of a chain of reads into one answer; the first read of
// a chain starts it afresh.
extern CString g_strJoinedAnswer;

// Called with every answer before its handler: an answer outside the Modbus
// setup image, after the read sequence, ends a chain that never got its
// last block (refused or lost): the blocks are dropped and the user told.
void NoteAnswerOutsideSetupImage(CMainFrameState& frame);

// The handler of a command number: its own, or the generic acknowledgement
// handler for every number without one (and for numbers outside 0..300).
AnswerHandler FindAnswerHandler(int command);

// XOR of every character from `stx` through `etx`.
BYTE FrameBlockCheck(const CString& text, int stx, int etx);

// A text held in registers, sent as hexadecimal digit pairs: each pair is one
// character; "00" pairs (and pairs that are not hexadecimal) are skipped, a
// last single digit is ignored.
CString DecodeHexPairsText(const CString& hex);

// Exactly nine characters, each A-Z or 0-9. An identification code names
// files and settings keys, so nothing else is taken from the wire.
BOOL IsNineLettersAndDigits(const CString& code);

// Whether an answer can be a release (empty, or a number of one or two
// digits, a point and two digits, then at most 28 printable option
// characters) or an instrument type text (1 to 32 printable characters,
// naming the model with a letter that is no value's unit).
// Bytes left in the line from an earlier request (a readings answer) are
// neither.
BOOL CanBeReleaseText(const CString& text);
BOOL CanBeTypeText(const CString& text);
// Leaves an answer that cannot be the one to the request sent, without
// storing anything of it: noted in the capture log, and the link drops it
// and waits on for the real answer (it came in behind bytes of an earlier
// request).
AnswerEnd RefuseAnswerOutOfStep(const char* what, const CString& text);

// ---- handlers ----
AnswerEnd HandleAcknowledgement(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleScheduleLine(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleIdentification(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleRelease(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleLiveReadings(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleOldFamilyReadings(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleChainFirstPart(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleChainFurtherPart(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleKdx500Readings(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleHvl7100Readings(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleAnalogInputReadings(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleFurtherValues(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleShortPageReadings(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleExtraPage235(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleExtraPage265(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandlePageR64(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandlePageR64_0(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleRepeatedWrite(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleConfigurationFirstBlock(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleConfiguration(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleExtendedConfiguration(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleTypeName(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleDataType(CMainFrameState& frame, AnswerContext& ctx);
// The memory directory (153): the memory-file list.
AnswerEnd HandleMemoryDirectory(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleIoModuleTest(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleClockRead(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleCounterRead(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandlePhaseMap(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleSetupRegisterRead(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleSetupImageBlock(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleSetupImage(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleModuleSetup(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleModbusModuleSetup(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleModbusTimeBands(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleTimeBandPeriod(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleTimeBandMatrixFirst(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleTimeBandMatrixSecond(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleHolidays(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleScheduleRecord(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleArchiveDescription(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleArchiveBlock(CMainFrameState& frame, AnswerContext& ctx);
// RAM download records (energy, harmonics, samples).
AnswerEnd HandleEnergyRecord(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleEnergyBlock(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleHarmonicsRecord(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleSampleHeader(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleSampleRecord(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleSampleBlock(CMainFrameState& frame, AnswerContext& ctx);
// Recording files and memory areas.
AnswerEnd HandleMemoryFileSetup(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleMemoryFirstBlock(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleAreaFirstBlock(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleMemoryNextBlock(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleMemoryAreaSizes(CMainFrameState& frame, AnswerContext& ctx);
AnswerEnd HandleHarmonicsMemorySetup(CMainFrameState& frame, AnswerContext& ctx);

// The normal end of a readings answer: signs blanked, then the release read
// while the identity chain runs, otherwise back to polling (and the clock
// read for an open programming dialog).
void EndReadingsNormally(CMainFrameState& frame);
