// The table of answers: for every read (and the writes with a handler of
// their own) the handler, the reading of its answer and what decides the
// answer's shape. The link asks the reading whether a frame is the answer;
// the dispatcher routes by the same row.
#include "engine/AnswerForms.h"

#include "engine/Dispatch.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "state/EngineCommand.h"
#include "state/MainFrameState.h"

namespace {

// Compares with the ASCII digits directly, so the result does not depend on the locale. The code
// tests below rely on it for the three characters after 'E'.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A control character: no instrument sends one in a native answer (a NUL
// arrives as a blank), so a frame that holds one is damaged.
bool HoldsControlCharacter(const CString& text)
{
    for (char c : text.str()) {
        // Without the cast, a byte from 0x80 up would be negative where char is signed and would
        // count as below 0x20. With it, such bytes pass and only 0x00 to 0x1F and 0x7F are found.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return true;
    }
    return false;
}

// The verdict of a typed reading.
template <auto Reading>
ReadVerdict VerdictOf(const ReadInput& in)
{
    // A typed reading returns a result that carries the verdict as a member, while a table row
    // needs a function that returns the verdict alone. Since the reading is a template argument,
    // each use in the table creates a plain function whose address fits the row. The rest of the
    // result is dropped here.
    return Reading(in).verdict;
}

// Does for ReadAcknowledgement what VerdictOf does for the other typed readings. The
// acknowledgement rows of the table and the fallback row both use it, so writes and plain
// acknowledgements are judged alike.
ReadVerdict ReadAcknowledgementAnswer(const ReadInput& in) { return ReadAcknowledgement(in).verdict; }

// These shared texts are the last entry of a row and describe what its handler does with the
// content. The functions below route and judge by the row's command and reading, never by this
// text, so changing a text changes no behaviour. When a handler changes, its text has to be
// changed by hand.
constexpr const char* kAcknowledged =
    "HandleAcknowledgement: no handler of its own; the code is the first four characters, any other text counts as "
    "not done";
// Unchecked refers to the data. The rows with this text use ReadAnyText, which still recognises an
// instrument error code in place of a part and returns a refusal, or NotTheRead for E000.
constexpr const char* kChainPart = "HandleChainFurtherPart: a part is not checked; the chain's decoding read judges the "
                                   "joined text";
constexpr const char* kRegister = "HandleSetupRegisterRead: the payload is the register's fields; "
                                  "DecodeSetupString leaves what it does not understand";
// Shared by the rows for further memory blocks, which pair HandleMemoryNextBlock with
// ReadMemoryBlock. The first block of an area has a handler of its own, so its row carries another
// text.
constexpr const char* kNextBlock = "HandleMemoryNextBlock: OnMemoryReadNextBlock takes a block or a code and asks "
                                   "again for what it cannot read";
constexpr const char* kAreaFirstBlock = "HandleAreaFirstBlock: E101 means no data; anything else goes to "
                                        "OnMemoryReadFirstBlock";
// The rows with this text use ReadAnyText, so a block consisting of just an error code is still
// told apart from image data when the answer is native.
constexpr const char* kImageBlock =
    "HandleSetupImageBlock: no length or content check on any block; whatever arrived is joined";
// Shared by the ten period reads. The two matrix reads that follow them in the table have their
// own handlers and texts.
constexpr const char* kPeriod =
    "HandleTimeBandPeriod: fewer than 40 characters writes nothing for the period; the chain goes on";

// Every read of the command table, and the writes with their own handler.
const ReadRow kReadTable[] = {
    {CMD_R40, HandleOldFamilyReadings, ReadAnyText,
        "HandleOldFamilyReadings: a length no layout knows stores nothing; the chain or hand-back still happens"},
    {CMD_R51, HandleEnergyRecord, VerdictOf<ReadEnergyRecord>,
        "HandleEnergyRecord: E004 ends the download, so does a length the layout does not know; what cannot be "
        "values is read again"},
    {CMD_R60, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R63, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R70, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R71, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R78, HandleRelease, VerdictOf<ReadRelease>,
        "HandleRelease: the payload is the release text; E001 counts as an empty release"},
    {CMD_R79, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R7A, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R7B, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R7C, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R7D, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R7E, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R53, HandleHarmonicsRecord, ReadHarmonicsRecord,
        "HandleHarmonicsRecord: E006 ends; a length other than 792 and 795, or a header of what cannot be values, "
        "is read again"},
    {CMD_R3E, HandleKdx500Readings, ReadAnyText,
        "HandleKdx500Readings: a length that is not listed stores nothing; polling goes on"},
    {CMD_R58, HandleArchiveDescription, ReadArchiveAnswer,
        "HandleArchiveDescription: E005 ends the read; each layout reads its positions, fields without digits read "
        "as 0, a date is corrected and never rejected"},
    {CMD_R59, HandleArchiveBlock, ReadArchiveAnswer,
        "HandleArchiveBlock: E005 ends the read; a block of what cannot be values is asked again"},
    {CMD_R76, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R77, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R75, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R61, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R57, HandleSampleRecord, ReadSampleRecord,
        "HandleSampleRecord: E007 ends; a length that is not 15 and a multiple of 7 is read again"},
    {CMD_R56, HandleSampleHeader, ReadSampleHeader,
        "HandleSampleHeader: E007 ends; SaveHexBlockToFile judges the pairs, and a header it does not take is read "
        "again"},
    {CMD_R63_55, HandleIdentification, VerdictOf<ReadIdentification>,
        "HandleIdentification: the keep-alive's content is not examined; the probe takes nine characters and goes "
        "on past any other length"},
    {CMD_R56_56, HandleSampleHeader, ReadSampleHeader,
        "HandleSampleHeader: E007 ends; the chain goes on to the records whatever SaveHexBlockToFile returned"},
    {CMD_R57_57, HandleSampleRecord, ReadSampleRecord,
        "HandleSampleRecord: E007 ends; a length that is not 15 and a multiple of 7 is read again"},
    {CMD_R5B, HandleSampleBlock, VerdictOf<ReadSampleBlock>,
        "HandleSampleBlock: E007 ends; no count, or records whose values are not of 7 characters, fall back to a "
        "single-record read"},
    {CMD_R3D, HandleLiveReadings, ReadAnyText,
        "HandleLiveReadings: a family check that fails (length, fields) stores nothing and the branch still ends"},
    {CMD_R50, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R7F_001, HandleConfiguration, VerdictOf<ReadConfiguration>,
        "HandleConfiguration: the text after the first character; keyed fields are parsed, a text without = is an "
        "I/O code"},
    {CMD_R7F_002, HandleIoModuleTest, VerdictOf<ReadIoModuleTest>,
        "HandleIoModuleTest: positions 1 and 2; 00 shows the pass, any other value the failure"},
    {CMD_R74, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R52, HandleEnergyRecord, VerdictOf<ReadEnergyRecord>,
        "HandleEnergyRecord: E004 ends the download, so does a length the layout does not know; what cannot be "
        "values is read again"},
    {CMD_RDA, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R70_88, HandleClockRead, ReadAnyText,
        "HandleClockRead: positions 0-7 go to the programming dialog; the answer is dropped when it is closed"},
    {CMD_R71_89, HandleClockRead, ReadAnyText,
        "HandleClockRead: positions 0-7 go to the programming dialog; the answer is dropped when it is closed"},
    {CMD_R3D_90, HandleHvl7100Readings, ReadAnyText,
        "HandleHvl7100Readings: an unlisted length is decoded with the shortest layout"},
    {CMD_RAB, HandleCounterRead, ReadAnyText,
        "HandleCounterRead: the number at positions 0-1; a field without digits reads as 0"},
    {CMD_RAC, HandleCounterRead, ReadAnyText,
        "HandleCounterRead: the number at positions 0-1; a field without digits reads as 0"},
    {CMD_R83, HandlePhaseMap, ReadAnyText, "HandlePhaseMap: positions 0-11 the map, position 13 the mode digit"},
    {CMD_R94, HandleDataType, ReadDataType,
        "HandleDataType: a status of another length changes nothing; the download check and the hand-back still run"},
    {CMD_R5F, HandleSetupImage, ReadAnyText,
        "HandleSetupImage: no length or content check; whatever arrived is decoded"},
    {CMD_R3D_100, HandleKdx500Readings, ReadAnyText,
        "HandleKdx500Readings: a length that is not listed stores nothing; polling goes on"},
    {CMD_R00, HandleChainFirstPart, ReadAnyText,
        "HandleChainFirstPart: a part is not checked; the chain's decoding read judges the joined text"},
    {CMD_R06, HandleChainFurtherPart, ReadAnyText, kChainPart},
    {CMD_R18, HandleChainFurtherPart, ReadAnyText, kChainPart},
    {CMD_R28, HandleChainFurtherPart, ReadAnyText, kChainPart},
    {CMD_R30, HandleChainFurtherPart, ReadAnyText, kChainPart},
    {CMD_R61_111, HandleShortPageReadings, ReadAnyText,
        "HandleShortPageReadings: the small models' chain is decoded by the wiring whatever its length; a page of "
        "another length stores nothing and the branch still ends"},
    {CMD_R52_001, HandleEnergyBlock, ReadEnergyList,
        "HandleEnergyBlock: E004 ends; what cannot be values falls back to a single-record read"},
    {CMD_R80, HandleSetupRegisterRead, ReadAnyText,
        "HandleSetupRegisterRead: the baud rate as a decimal number (leading blanks skipped, another rate is 9600) "
        "and the parity letter"},
    {CMD_R84, HandleSetupRegisterRead, ReadAnyText, "HandleSetupRegisterRead: the logic address, as text"},
    {CMD_R90, HandleSetupRegisterRead, ReadAnyText,
        "HandleSetupRegisterRead: the current input by model; missing parts give empty texts"},
    {CMD_R92, HandleSetupRegisterRead, ReadAnyText,
        "HandleSetupRegisterRead: the voltage input by model; a blank multiplier is 0, another character writes "
        "none"},
    {CMD_R98, HandleSetupRegisterRead, ReadAnyText, "HandleSetupRegisterRead: the integration time, as text"},
    {CMD_RA0, HandleSetupRegisterRead, ReadAnyText, kRegister},
    {CMD_RA1, HandleSetupRegisterRead, ReadAnyText, kRegister},
    {CMD_RB0, HandleSetupRegisterRead, ReadAnyText, kRegister},
    {CMD_RB1, HandleSetupRegisterRead, ReadAnyText, kRegister},
    {CMD_RA4, HandleSetupRegisterRead, ReadAnyText, kRegister},
    {CMD_RA5, HandleSetupRegisterRead, ReadAnyText, kRegister},
    {CMD_RDB, HandleSetupRegisterRead, ReadAnyText,
        "HandleSetupRegisterRead: the decimal reading of the value (\"%d\"), made two characters long"},
    {CMD_R7F, HandleSetupRegisterRead, ReadAnyText,
        "HandleSetupRegisterRead: another length than 4, or a model outside the small family, writes nothing; the "
        "connection still completes"},
    {CMD_RC0, HandleSetupRegisterRead, ReadAnyText, kRegister},
    {CMD_REE_000, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_REE_001, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_REE_002, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_REE_003, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_REE_004, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_REE_005, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_REE_006, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_REE_007, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R76_01, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R76_02, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R76_03, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R77_01, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R77_02, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R77_03, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R7F_002_149, HandleExtendedConfiguration, VerdictOf<ReadExtendedConfiguration>,
        "HandleExtendedConfiguration: without = in its text no parser runs, and the read hands back as usual"},
    {CMD_R31, HandleChainFurtherPart, ReadAnyText, kChainPart},
    {CMD_R80_153, HandleMemoryDirectory, ReadMemoryDirectory,
        "HandleMemoryDirectory: the payload is the directory for LoadDirectory; an entry E004 ends it"},
    {CMD_R81, HandleMemoryFileSetup, ReadMemoryFileSetup,
        "HandleMemoryFileSetup: E001 means no setup; StoreFlashFileSetup validates no field"},
    {CMD_R84_001, HandleMemoryFirstBlock, ReadMemoryBlock,
        "HandleMemoryFirstBlock: the payload goes to OnMemoryReadFirstBlock, which asks again for what it cannot "
        "read"},
    {CMD_R84_002, HandleMemoryNextBlock, ReadMemoryBlock, kNextBlock},
    {CMD_R84_003, HandleMemoryNextBlock, ReadMemoryBlock, kNextBlock},
    {CMD_R7F_008, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R80_0, HandleHarmonicsMemorySetup, ReadHarmonicsMemorySetup,
        "HandleHarmonicsMemorySetup: in a download 00 at the end means no data; otherwise the text is the setup or "
        "the area's name"},
    {CMD_R80_1, HandleMemoryFirstBlock, ReadMemoryBlock,
        "HandleMemoryFirstBlock: the payload goes to OnMemoryReadFirstBlock, which asks again for what it cannot "
        "read"},
    {CMD_R80_2, HandleMemoryNextBlock, ReadMemoryBlock, kNextBlock},
    {CMD_R80_3, HandleMemoryNextBlock, ReadMemoryBlock, kNextBlock},
    {CMD_R76_1, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R76_2, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R76_3, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R77_1, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R77_2, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R77_3, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R80_4, HandleAreaFirstBlock, ReadMemoryBlock, kAreaFirstBlock},
    {CMD_R80_5, HandleMemoryNextBlock, ReadMemoryBlock, kNextBlock},
    {CMD_R80_6, HandleMemoryNextBlock, ReadMemoryBlock, kNextBlock},
    {CMD_R80_7, HandleMemoryAreaSizes, ReadAnyText,
        "HandleMemoryAreaSizes: hexadecimal fields by position; a field that is no number gives no usable size"},
    {CMD_RUC, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_RIC, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R3F, HandleAnalogInputReadings, ReadAnyText,
        "HandleAnalogInputReadings: four fields of 10, stored on the KDX 520 family with modules of type 1; the "
        "poll choice follows in any case"},
    {CMD_R7F_004, HandleTypeName, ReadAnyText, "HandleTypeName: the payload is the type name"},
    {CMD_R86, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R62, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R64, HandlePageR64, ReadAnyText,
        "HandlePageR64: no length check; fields past the end are stored short or empty"},
    {CMD_R3D_1, HandleChainFirstPart, ReadAnyText,
        "HandleChainFirstPart: a part is not checked; the chain's decoding read judges the joined text"},
    {CMD_R3D_2, HandleChainFurtherPart, ReadAnyText, kChainPart},
    {CMD_R3D_3, HandleChainFurtherPart, ReadAnyText, kChainPart},
    {CMD_R7F_001_1, HandleConfigurationFirstBlock, ReadAnyText,
        "HandleConfigurationFirstBlock: the first Modbus block is kept whatever it holds"},
    {CMD_R7F_001_2, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R7F_001_3, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R3D_4, HandleChainFurtherPart, ReadAnyText, kChainPart},
    {CMD_R5F_1, HandleSetupImageBlock, ReadAnyText, kImageBlock},
    {CMD_R5F_2, HandleSetupImageBlock, ReadAnyText, kImageBlock},
    {CMD_R5F_3, HandleSetupImageBlock, ReadAnyText, kImageBlock},
    {CMD_R5F_4, HandleSetupImageBlock, ReadAnyText, kImageBlock},
    {CMD_R5F_5, HandleSetupImageBlock, ReadAnyText, kImageBlock},
    {CMD_R5F_6, HandleSetupImageBlock, ReadAnyText, kImageBlock},
    {CMD_R5F_7, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R5F_8, HandleSetupImageBlock, ReadAnyText, kImageBlock},
    {CMD_MODBUS_SPECIAL_SETUP_REQUEST, HandleModbusModuleSetup, ReadAnyText,
        "HandleModbusModuleSetup: the registers are converted whatever they hold"},
    {CMD_MODBUS_TB_SETUP_REQUEST, HandleModbusTimeBands, ReadAnyText,
        "HandleModbusTimeBands: each block is converted whatever it holds"},
    {CMD_WC5, HandleRepeatedWrite, ReadUnexamined, "HandleRepeatedWrite: the answer text is not examined"},
    {CMD_WD6, HandleRepeatedWrite, ReadUnexamined, "HandleRepeatedWrite: the answer text is not examined"},
    {CMD_WD7, HandleRepeatedWrite, ReadUnexamined, "HandleRepeatedWrite: the answer text is not examined"},
    {CMD_WD8, HandleRepeatedWrite, ReadUnexamined, "HandleRepeatedWrite: the answer text is not examined"},
    {CMD_R3D_02, HandleExtraPage235, ReadAnyText,
        "HandleExtraPage235: an answer shorter than the thresholds stores nothing; the next command is still chosen"},
    {CMD_R7C_1, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R77_04, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R61_0, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R61_1, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R61_2, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R61_3, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R61_4, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R64_0, HandlePageR64_0, ReadAnyText,
        "HandlePageR64_0: an answer shorter than 70 characters stores nothing; polling goes on"},
    {CMD_RD1_1, HandleTimeBandPeriod, ReadTimeBandPeriod, kPeriod},
    {CMD_RD1_2, HandleTimeBandPeriod, ReadTimeBandPeriod, kPeriod},
    {CMD_RD1_3, HandleTimeBandPeriod, ReadTimeBandPeriod, kPeriod},
    {CMD_RD1_4, HandleTimeBandPeriod, ReadTimeBandPeriod, kPeriod},
    {CMD_RD1_5, HandleTimeBandPeriod, ReadTimeBandPeriod, kPeriod},
    {CMD_RD1_6, HandleTimeBandPeriod, ReadTimeBandPeriod, kPeriod},
    {CMD_RD1_7, HandleTimeBandPeriod, ReadTimeBandPeriod, kPeriod},
    {CMD_RD1_8, HandleTimeBandPeriod, ReadTimeBandPeriod, kPeriod},
    {CMD_RD1_9, HandleTimeBandPeriod, ReadTimeBandPeriod, kPeriod},
    {CMD_RD1_A, HandleTimeBandPeriod, ReadTimeBandPeriod, kPeriod},
    {CMD_RD1_B, HandleTimeBandMatrixFirst, ReadAnyText,
        "HandleTimeBandMatrixFirst: the first half is kept whatever it holds"},
    {CMD_RD1_C, HandleTimeBandMatrixSecond, ReadTimeBandMatrixSecond,
        "HandleTimeBandMatrixSecond: a matrix of fewer than 84 characters writes nothing; the chain goes on"},
    {CMD_RD9, HandleHolidays, ReadAnyText,
        "HandleHolidays: Enable and Period are written in any case; a third field shorter than 80 leaves the days"},
    {CMD_R74_0, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R74_1, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R74_2, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R74_3, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R3D_03, HandleExtraPage265, ReadAnyText,
        "HandleExtraPage265: an answer shorter than the thresholds stores nothing; the next command is still chosen"},
    {CMD_R80_8, HandleAreaFirstBlock, ReadMemoryBlock, kAreaFirstBlock},
    {CMD_R80_9, HandleMemoryNextBlock, ReadMemoryBlock, kNextBlock},
    {CMD_R80_A, HandleMemoryNextBlock, ReadMemoryBlock, kNextBlock},
    {CMD_R80_B, HandleAreaFirstBlock, ReadMemoryBlock, kAreaFirstBlock},
    {CMD_R80_C, HandleMemoryNextBlock, ReadMemoryBlock, kNextBlock},
    {CMD_R80_D, HandleMemoryNextBlock, ReadMemoryBlock, kNextBlock},
    {CMD_R9E, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R5F_1_274, HandleModuleSetup, ReadAnyText, "HandleModuleSetup: the payload is the setup text"},
    {CMD_R3D_04, HandleFurtherValues, ReadAnyText,
        "HandleFurtherValues: three fields of 7 characters; fields past the end are stored short or empty"},
    {CMD_R74_4, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R74_5, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R74_6, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_R74_7, HandleAcknowledgement, ReadAcknowledgementAnswer, kAcknowledged},
    {CMD_RD9_299, HandleScheduleRecord, ReadScheduleRecord,
        "HandleScheduleRecord: a record that begins with 0000 ends the schedule; the answer to RD9 is the first "
        "record whatever it holds"},
    {CMD_SCHEDULE_LINE, HandleScheduleLine, ReadScheduleLineAnswer,
        "HandleScheduleLine: E000 sends the next line; any other answer stops the sending"},
};

// Writes, and numbers without a row: the acknowledgement handler.
const ReadRow kAcknowledgementRow = {-1, HandleAcknowledgement, ReadAcknowledgementAnswer,
    "HandleAcknowledgement: the code is the first four characters; any other text counts as not done"};

} // namespace

// Gathers what a reading needs at the moment an answer is dispatched. AnswerFitsState builds the
// same input from a raw frame, and both must fill the same members, or the link and the dispatcher
// could judge one answer differently.
ReadInput ReadInputOf(const CMainFrameState& frame, const AnswerContext& ctx)
{
    ReadInput in;
    // The command is taken from the global, so this has to run while the answered command is still
    // the current one. Once a next command has been set, the answer would be judged by the wrong
    // row.
    in.command = g_nCurrentCommand;
    in.payload = ctx.Payload();
    in.modbus = frame.m_bModbus;
    // Only the address is kept, so the input must not outlive the frame state. Readings use it to
    // look at state, as IsWriteCommand does for the command's text.
    in.frame = &frame;
    return in;
}

// Only NotTheRead makes a frame foreign to the request. A refusal, an own code or the end of a
// chain is still an answer to this read, even though it brings no data, and it has to reach the
// handler.
BOOL IsAnswerOfRead(ReadVerdict verdict) { return verdict != ReadVerdict::NotTheRead; }

// The length must be exactly four: "E101" is a code, while "E1012" is data and "ECAP" fails on its
// letters. The length is tested first, so the index accesses after it stay within the text.
BOOL IsInstrumentErrorCode(const CString& payload)
{
    return payload.GetLength() == 4 && payload[0] == 'E' && IsDigit(payload[1]) && IsDigit(payload[2]) &&
           IsDigit(payload[3]);
}

// Sorts out error codes before a reading looks at its data. An empty result means that the payload
// is no code and the caller must judge it as data. With E001 as the only own code, "E001" gives
// Code, "E000" gives NotTheRead, "E005" gives Refusal and "12" gives an empty result.
std::optional<ReadVerdict> JudgeReadCode(const ReadInput& in, std::initializer_list<const char*> own)
{
    // Over Modbus the payload is register digits, and a refusal an exception.
    if (in.modbus || !IsInstrumentErrorCode(in.payload))
        return std::nullopt;
    // The read's own codes come before the E000 test, so a read that lists E000 itself gets Code
    // for it and not NotTheRead. The comparison is with the whole payload, which is known to be
    // four characters long here.
    for (const char* code : own)
        if (in.payload == code)
            return ReadVerdict::Code;
    // A write's acknowledgement, repeated by the line: no read's answer.
    if (in.payload == "E000")
        return ReadVerdict::NotTheRead;
    return ReadVerdict::Refusal;
}

// The counterpart of JudgeReadCode for reads that continue until an end code arrives. It differs
// in two ways: the end code is recognised by its first four characters alone, and other codes give
// ChainRefusal, so the handler can tell a refusal within a chain from that of a single read. An
// empty result again means data.
std::optional<ReadVerdict> JudgeChainCode(const ReadInput& in, const char* endCode)
{
    // Over Modbus no text is tested for codes, not even for the end code, so the caller has to
    // judge the payload as data.
    if (in.modbus)
        return std::nullopt;
    // The chain ends on a payload that begins with its end code, whatever
    // follows it.
    if (in.payload.Left(4) == endCode)
        return ReadVerdict::Ends;
    // This test needs the exact length of four, unlike the end code's. With end code E007, "E0071"
    // ends the chain and "E001" is a chain refusal, but "E0011" is five characters long and goes
    // back to the caller as data.
    if (!IsInstrumentErrorCode(in.payload))
        return std::nullopt;
    // E000 is the acknowledgement of a write, so within a chain it does not count as a refusal but
    // as a frame that belongs to another command.
    return in.payload == "E000" ? ReadVerdict::NotTheRead : ReadVerdict::ChainRefusal;
}

// The reading for answers whose handler copes with whatever arrives. Only error codes are filtered
// out; any other text is Taken, an empty one and one of an unexpected length included. A handler
// in a row with this reading must therefore check lengths itself before it relies on positions.
ReadVerdict ReadAnyText(const ReadInput& in)
{
    // No own codes are passed, so a code that means something special to a read needs a reading of
    // its own. Over Modbus JudgeReadCode gives no result, and the payload is always Taken.
    if (const auto code = JudgeReadCode(in))
        return *code;
    return ReadVerdict::Taken;
}

// Decides by the command's text, not by its number. Without a frame, or with a number outside the
// table of texts, the command counts as a write. The range test also guards the array access that
// follows it.
BOOL IsWriteCommand(const ReadInput& in)
{
    if (!in.frame || in.command < 0 || in.command >= COMMAND_COUNT)
        return TRUE;
    // A reference into the frame state, valid as long as that state exists and the text there is
    // not replaced.
    const CString& text = in.frame->m_astrCommandText[in.command];
    // A read begins with "R" or with one of the two Modbus setup requests; everything else is a
    // write, an empty text too. The numbers 28 and 23 are the lengths of the two literals, and a
    // prefix of another length would never compare equal, so number and literal must change
    // together.
    return !(text.Left(1) == "R" || text.Left(28) == "MODBUS_SPECIAL_SETUP_REQUEST" ||
             text.Left(23) == "MODBUS_TB_SETUP_REQUEST");
}

// Tests the form of a write's answer and not its meaning. A text of up to four characters passes
// whatever it holds, the empty one included. A longer one has to begin with a code: "E000"
// followed by more text passes, "12345" does not. Over Modbus each answer passes.
BOOL IsWriteAnswerShape(const ReadInput& in)
{
    if (in.modbus || in.payload.GetLength() <= 4)
        return TRUE;
    // The payload is longer than four characters at this point, so Left gives a full code and the
    // indices 0 to 3 are valid. ECAP has to be named separately because its last three characters
    // are not digits.
    const CString code = in.payload.Left(4);
    return code == "ECAP" || (code[0] == 'E' && IsDigit(code[1]) && IsDigit(code[2]) && IsDigit(code[3]));
}

// Gives the table to callers that want to go through all rows. It lies in static storage, so the
// pointer stays valid and must not be freed. The fallback row is not part of it.
const ReadRow* ReadTable(int* count)
{
    // The count is optional, and a null pointer just skips it. The quotient of the sizes follows
    // the table by itself when rows are added; it works because kReadTable is still an array here
    // and not a pointer.
    if (count)
        *count = static_cast<int>(sizeof kReadTable / sizeof kReadTable[0]);
    return kReadTable;
}

// Searches from the top and takes the first match, so a second row for the same command would
// never be reached. A command without a row gets the acknowledgement row, so there is a handler
// and a reading for every number, negative ones included. Both possible results are static, and
// the returned reference stays valid.
const ReadRow& ReadRowOf(int command)
{
    for (const ReadRow& row : kReadTable)
        if (row.command == command)
            return row;
    return kAcknowledgementRow;
}

// The one verdict for an answer, used by the link's check through AnswerFitsState. The control
// character test comes before the row's reading, because ReadAnyText and others like it would take
// a damaged text as data. It applies to native answers only.
ReadVerdict JudgeAnswer(const ReadInput& in)
{
    if (!in.modbus && HoldsControlCharacter(in.payload))
        return ReadVerdict::NotTheRead;
    // The reading is called through the row, so a read with special rules needs just a table entry
    // and no new case here.
    return ReadRowOf(in.command).read(in);
}

// Records which request an answer is to be compared with. AnswerFitsState then takes the command
// and the link type from this record and not from the globals, so a command set in between does
// not change what the answer is measured against.
AnswerFormState CurrentAnswerFormState(const CMainFrameState& frame)
{
    AnswerFormState state;
    state.command = g_nCurrentCommand;
    state.modbus = frame.m_bModbus;
    // This is a pointer and no copy: the command and the Modbus flag are fixed at this moment, but
    // anything a reading looks up through the frame is read when the answer is judged. The frame
    // state has to exist until then.
    state.frame = &frame;
    return state;
}

// Judges a raw answer before it is dispatched. It returns FALSE only for a native answer with a
// complete frame whose verdict is NotTheRead. Where it cannot judge, it returns TRUE and leaves
// the decision to the checks that follow.
BOOL AnswerFitsState(const AnswerFormState& state, const CString& answer)
{
    // A Modbus answer was checked against the request's frame already.
    if (state.modbus)
        return TRUE;
    int stx = -1;
    int etx = -1;
    if (!FindFrameSpan(answer, &stx, &etx))
        return TRUE; // the dispatcher's frame check deals with it
    ReadInput in;
    in.command = state.command;
    // Takes the characters between STX and ETX without either of them. With STX at 0 and ETX at 5,
    // four characters starting at 1 are taken, so an "E000" has exactly the length that the code
    // tests require.
    in.payload = answer.Mid(stx + 1, etx - stx - 1);
    in.modbus = FALSE;
    in.frame = state.frame;
    // A refusal still fits. For a read judged by ReadAnyText, "E005" gives Refusal and so TRUE,
    // while "E000" gives NotTheRead and so FALSE, since it acknowledges a write and the read's own
    // answer is still to come.
    return IsAnswerOfRead(JudgeAnswer(in));
}

// Records the state and judges in one step, so the answer is measured against the command that is
// current at the time of the call. A caller that must compare with an earlier command has to keep
// the state from CurrentAnswerFormState and call AnswerFitsState itself.
BOOL CMainFrameState::AnswerFitsRequest(const CString& answer)
{
    return AnswerFitsState(CurrentAnswerFormState(*this), answer);
}
