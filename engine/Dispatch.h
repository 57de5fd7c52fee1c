#pragma once
// The answer dispatcher: what the handling of one answer shares, and the
// handlers of the command groups. CMainFrameState::DispatchAnswer checks the
// frame and routes it by g_nCurrentCommand to one of these.
#include "engine/AnswerForms.h"
#include "platform/CString.h"
#include "platform/Types.h"

class CInstrument;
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

// Leaves an answer that cannot be the one to the request sent, without
// storing anything of it: noted in the capture log, and the link drops it
// and waits on for the real answer (it came in behind bytes of an earlier
// request).
AnswerEnd RefuseAnswerOutOfStep(const char* what, const CString& text);

// ---- readings ----
// What each handler makes of the shape of its answer: pure functions of
// the answer and of what the program knows, called by the handler to
// choose what it does and by the link to tell whether a frame is the
// answer at all (AnswerForms.h). Handlers whose answer of any shape is
// read alike have ReadAnyText.

// The acknowledgement: the code is the first four characters; "E000" is
// done, every other text not done.
struct AcknowledgementReading {
    ReadVerdict verdict;
    CString code;
};
AcknowledgementReading ReadAcknowledgement(const ReadInput& in);
// A schedule line's answer: "E000" sends the next line, any other stops.
ReadVerdict ReadScheduleLineAnswer(const ReadInput& in);
// The repeated writes: the answer is not looked at.
ReadVerdict ReadUnexamined(const ReadInput& in);

// The identification read: the keep-alive after a queued step takes any
// answer but a write's "E000"; the search's probe takes nine characters and goes on past any
// other length; otherwise nothing is done with it.
enum class IdentificationRole { KeepAlive, Probe, Unasked };
struct IdentificationReading {
    ReadVerdict verdict;
    IdentificationRole role;
    CString code; // the probe's nine characters in upper case, or the Modbus code
};
IdentificationReading ReadIdentification(const ReadInput& in);

// The release: the payload ("E001": none to report).
struct ReleaseReading {
    ReadVerdict verdict;
    CString release;
};
ReleaseReading ReadRelease(const ReadInput& in);

// The configuration (67) on a native link: the text after the first
// character, keyed fields, a register echo (the parsers skip it) or an I/O
// code.
enum class ConfigurationShape { Keyed, RegisterEcho, IoCode, Registers };
struct ConfigurationReading {
    ReadVerdict verdict;
    ConfigurationShape shape;
    CString text;
};
ConfigurationReading ReadConfiguration(const ReadInput& in);
// The extended configuration (149): its text by model and link; without
// "=" nothing is parsed.
struct ExtendedConfigurationReading {
    ReadVerdict verdict;
    CString text;
};
ExtendedConfigurationReading ReadExtendedConfiguration(const ReadInput& in);
// The memory status (98): stored at 35 characters, another length ignored.
ReadVerdict ReadDataType(const ReadInput& in);
// The I/O module test step (68): "00" at positions 1-2 is a pass.
struct IoModuleTestReading {
    ReadVerdict verdict;
    BOOL passed;
};
IoModuleTestReading ReadIoModuleTest(const ReadInput& in);

// RAM download records. The energy record's layout follows the model.
enum class EnergyLayout { Family, Hvl7100, TwoValues };
EnergyLayout EnergyLayoutOf(CInstrument& inst);
// One energy record: its end code, a length its layout does not know and
// (in the family layout) any answer outside a download stop the download;
// a record of what cannot be values is asked for again.
struct EnergyReading {
    ReadVerdict verdict;
    bool stops; // the download ends on it
};
EnergyReading ReadEnergyRecord(const ReadInput& in);
ReadVerdict ReadEnergyList(const ReadInput& in);
ReadVerdict ReadHarmonicsRecord(const ReadInput& in);
ReadVerdict ReadSampleHeader(const ReadInput& in);
ReadVerdict ReadSampleRecord(const ReadInput& in);
struct SampleBlockReading {
    ReadVerdict verdict;
    int count;  // records in the block
    int length; // characters of each
};
SampleBlockReading ReadSampleBlock(const ReadInput& in);
// The min/max archive: its description and its blocks end on "E005".
ReadVerdict ReadArchiveAnswer(const ReadInput& in);

// Recording files and memory areas.
ReadVerdict ReadMemoryDirectory(const ReadInput& in);
ReadVerdict ReadMemoryFileSetup(const ReadInput& in);
ReadVerdict ReadMemoryBlock(const ReadInput& in);
ReadVerdict ReadHarmonicsMemorySetup(const ReadInput& in);

// Time bands.
ReadVerdict ReadTimeBandPeriod(const ReadInput& in);
ReadVerdict ReadTimeBandMatrixSecond(const ReadInput& in);
ReadVerdict ReadScheduleRecord(const ReadInput& in);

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
