// The forms of the answers, by command: what the answer handlers expect of
// the payload, tightened just enough that the answer of a neighbouring
// request in the read sequence does not pass for this one. Where forms are
// alike, the link's copy rule tells the answers apart.
#include "engine/AnswerForms.h"

#include "engine/Dispatch.h"
#include "instrument/ValueParse.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"
#include "state/MainFrameState.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "platform/HexDigit.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) { return HexDigitValue(c); }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsCode(const CString& text)
{
    return text.GetLength() == 4 && text[0] == 'E' && IsDigit(text[1]) && IsDigit(text[2]) && IsDigit(text[3]);
}
// The refusal stands where a code stands: the first four characters. The
// same letters further in are text of the answer, judged by its form.
bool IsRefusal(const CString& payload) { return payload.Left(4) == "ECAP"; }
bool IsErrorCode(const CString& payload) { return IsRefusal(payload) || IsCode(payload); }

bool ContainsAny(const CString& text, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (text.Find(key) >= 0)
            return true;
    return false;
}

bool AllOf(const CString& text, bool (*pred)(char))
{
    for (char c : text.str())
        if (!pred(c))
            return false;
    return true;
}

bool IsPrintable(char c) { return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F; }

// Two-digit fields separated by ",": "03,02,00", also behind the one
// character the native handler skips.
bool IsIoCode(const CString& text)
{
    for (int skip = 0; skip <= 1; ++skip) {
        const CString code = text.Mid(skip);
        const int n = code.GetLength();
        // Two fields at least: a lone number is a counter or register read.
        bool ok = n >= 5 && (n + 1) % 3 == 0;
        for (int i = 0; ok && i < n; ++i)
            ok = (i % 3 == 2) ? code[i] == ',' : IsDigit(code[i]);
        if (ok)
            return true;
    }
    return false;
}

// A register item: a name whose first character the decoder does not read
// (normally "W"), the register in two hexadecimal digits of either case,
// and "=".
bool StartsWithSetupItem(const CString& text)
{
    return text.GetLength() >= 4 && IsPrintable(text[0]) && text[0] != ' ' && IsHexDigit(text[1]) &&
           IsHexDigit(text[2]) && text[3] == '=';
}

bool IsShortNumber(const CString& text)
{
    const int n = text.GetLength();
    return n >= 1 && n <= 4 && AllOf(text, IsDigit);
}

bool IsIdentCode(const CString& text) { return text.GetLength() == 9 && AllOf(text, IsAlnum); }

bool IsReleaseNumber(const CString& text) { return !text.IsEmpty() && CanBeReleaseText(text); }

// The keys of the two configuration answers (the field parsers' keys and
// the options the handlers look for). "HAR" alone is left out: a type text
// or a release's option letters carry it too. A release is no configuration.
bool HasConfigurationKey(const CString& text)
{
    return ContainsAny(text, {"OA=", "OD=", "ID=", "SP=", "MC=", "RAM=", "SPECTRUM", "WIN", "COM2", "O=PT", "T=F",
                                 "C=432", "TOU=", "BAND"}) &&
           !IsReleaseNumber(text);
}
bool HasExtendedConfigurationKey(const CString& text)
{
    return ContainsAny(text, {"KTA=", "KTV=", "KTI=", "FSA=", "FSA3=", "FSN=", "FSV=", "FSV3=", "FSW=", "FSW3=",
                                 "FSLA=", "MSA=", "MSA3=", "MSN=", "MSV=", "MSV3=", "MSW=", "MSW3=", "FA=", "CSDO",
                                 "Memo", "CPU2", "MODE", "WCAS", "NM=", "VER=", "ENH=", "PF=", "KFACT="});
}

// The shortest readings answer of any family (a few value fields).
constexpr int kMinReadingsLength = 20;

// Value text: no item, key or field separator of a setup or list answer.
bool IsValueText(const CString& text)
{
    return !text.IsEmpty() && AllOf(text, IsPrintable) && text.Find('=') < 0 && text.Find(';') < 0 &&
           text.Find(',') < 0;
}

// Fields of one register or list entry: no item of a setup list, no key.
bool IsFieldText(const CString& text)
{
    return !text.IsEmpty() && text[0] != ' ' && AllOf(text, IsPrintable) && text.Find('=') < 0 && text.Find(';') < 0;
}

// A field after the first that is one parity letter ("9600,N", "9600,E,8,1",
// "0,96,O,8,1").
bool HasParityField(const CString& text)
{
    const std::string& t = text.str();
    for (size_t at = t.find(','); at != std::string::npos; at = t.find(',', at + 1)) {
        const char letter = at + 1 < t.size() ? t[at + 1] : '\0';
        const bool ends = at + 2 >= t.size() || t[at + 2] == ',';
        if ((letter == 'N' || letter == 'E' || letter == 'O') && ends)
            return true;
    }
    return false;
}

// "yy/mm/dd" or "hh:mm:ss": two digits at 0, 3 and 6, a separator between.
bool IsClockFields(const CString& text)
{
    // Positions 0-7 are read; what follows them is not.
    if (text.GetLength() < 8 || !AllOf(text, IsPrintable))
        return false;
    for (int i : {0, 1, 3, 4, 6, 7})
        if (!IsDigit(text[i]))
            return false;
    for (int i : {2, 5})
        if (IsDigit(text[i]) || !IsPrintable(text[i]) || text[i] == ' ')
            return false;
    return true;
}

// A sample record's stamp: six two-digit fields.
constexpr int kStampLength = 12;

bool AllDigits(const CString& text, int from, int count)
{
    if (text.GetLength() < from + count)
        return false;
    for (int i = from; i < from + count; ++i)
        if (!IsDigit(text[i]))
            return false;
    return true;
}

// An energy record: every layout has the date at 3-8 and two-digit fields
// at 9-10 (the integration time, the hour or the interval number), digits
// or the "X" the handler allows where no number stands. The KDX 9200-family
// handler reads a record of any length; the others end the download on a
// length they do not know (23; 27 to 63), so those are this read's answers
// too. The records of the several-record read are another read's.
bool IsEnergyRecord(const CString& payload)
{
    if (payload.GetLength() < 11 || payload.Find(" XX") >= 0 || !AllOf(payload, IsPrintable))
        return false;
    for (int i = 3; i <= 10; ++i)
        if (!IsDigit(payload[i]) && payload[i] != 'X')
            return false;
    return true;
}

// A harmonics record: the handler reads again an answer of any other
// length, or one whose header (3-11: the date and interval fields of both
// header layouts) holds what cannot be a value; the two lengths it reads
// are its answer whatever they hold.
bool IsHarmonicsRecord(const CString& payload)
{
    const int n = payload.GetLength();
    if (n == 792 || n == 795)
        return true;
    return n >= 12 && AllOf(payload, IsPrintable) && AllDigits(payload, 3, 9);
}

// A sample record's stamp: year, month, day, hour, minute and second, two
// digits each, at 3-14.
bool HasSampleStamp(const CString& payload)
{
    if (!AllDigits(payload, 3, kStampLength))
        return false;
    auto field = [&payload](int at) { return (payload[at] - '0') * 10 + (payload[at + 1] - '0'); };
    const int month = field(5), day = field(7), hour = field(9), minute = field(11), second = field(13);
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 && second <= 59;
}

// One sample record: a stamp and values of 7 characters. The handler reads
// again a record of another length; such a record is this read's answer
// when its stamp is a date and time (the header's code and variable pairs
// stand where a record's stamp would).
bool IsSampleRecord(const CString& payload)
{
    const int n = payload.GetLength();
    if (n < 15 || !AllOf(payload, IsPrintable))
        return false;
    if ((n - 15) % 7 == 0) {
        // The stamp gate counts a stamp that is no date and time; a field
        // of a readings text (a point) is no stamp at all.
        const CString stamp = payload.Mid(3, kStampLength);
        return AllOf(stamp, [](char c) { return IsDigit(c) || c == ' '; }) && CString(stamp).Trim().GetLength() > 0;
    }
    return HasSampleStamp(payload);
}

// The identification read's answer: the nine-character code, which the
// search probe takes (in either case), also with blanks around it, which
// the keep-alive takes and the probe ignores.
bool IsIdentificationAnswer(const CString& payload)
{
    const CString code = CString(payload).Trim();
    return code.GetLength() == 9 && AllOf(code, IsAlnum) && AllOf(payload, IsPrintable);
}

// A count of records and records long enough for their stamp. Records of
// a length the handler cannot read (values not of 7 characters, a length
// not a whole share of the block) are its answer too: it falls back to
// single-record reads.
bool IsSampleBlock(const CString& payload)
{
    const int n = payload.GetLength();
    if (n < 5 || HexValue(payload[3]) < 0 || HexValue(payload[4]) < 0)
        return false;
    const int count = HexValue(payload[3]) * 16 + HexValue(payload[4]);
    return count > 0 && (n - 5) / count >= kStampLength && AllOf(payload, IsPrintable);
}

bool IsArchiveDescription(const CString& payload)
{
    // Every layout has the quantity flags, or the date and then the flags,
    // at positions 4 to 15.
    if (payload.GetLength() < 16)
        return false;
    for (int i = 4; i <= 15; ++i)
        if (!IsDigit(payload[i]) && payload[i] != ' ' && payload[i] != '+' && payload[i] != '-')
            return false;
    return true;
}

// The memory status: use flags and levels; the handler stores one of
// exactly this length and ignores others, whatever separates their fields.
bool IsStatusChar(char c) { return IsDigit(c) || c == ' ' || c == '.' || c == ','; }
constexpr int kDataTypeLength = 35;

// A schedule line is used up to its first "#"; what follows fills the
// record to the instrument's length.
constexpr char kSchedulePadding = '#';

bool IsScheduleRecord(const CString& payload)
{
    const int hash = payload.Find(kSchedulePadding);
    const CString used = hash < 0 ? payload : payload.Left(hash);
    // The list's first read answers with the holiday fields.
    const bool digits = AllOf(used, [](char c) { return IsHexDigit(c) || c == ','; });
    if (!digits || used == "E000" || !AllOf(payload, IsPrintable))
        return false;
    // Shorter than a date, unpadded: no record (the line gives no day, but
    // nothing marks it as this read's).
    return hash >= 0 || used.GetLength() >= 4;
}

// Text of any answer: no control characters.
bool IsTextChar(char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F; }

// Characters of a register's value that hold no item or field separator.
bool IsRegisterChar(char c) { return IsPrintable(c) && c != ',' && c != ';' && c != '='; }

// Register 0x7F: the number of digital outputs, the wiring character, one
// character not used and the counter digit. A value of another length is
// ignored by the decoder: taken as long as it is a number.
bool IsOutputsRegister(const CString& text)
{
    const int n = text.GetLength();
    if (n == 4)
        return IsDigit(text[0]) && IsRegisterChar(text[1]) && IsRegisterChar(text[2]) && IsDigit(text[3]);
    return n >= 1 && n <= 8 && AllOf(text, IsDigit);
}

// The counter reads take the number at positions 0-1; what follows is not
// read (blanks filling the field).
bool IsCounterNumber(const CString& text)
{
    const CString number = text.Left(2);
    bool digit = false;
    for (char c : number.str()) {
        if (!IsDigit(c) && c != ' ')
            return false;
        digit = digit || IsDigit(c);
    }
    return digit && AllOf(text.Mid(2), [](char c) { return c == ' '; });
}

// The acknowledgement handler compares the first four characters; what
// follows a code is not read.
bool IsAcknowledgement(const CString& payload)
{
    return payload.GetLength() <= 4 || IsCode(payload.Left(4)) || IsRefusal(payload);
}

// A switching point's hour and minute are stored as received; a period
// answer of another length is taken and stores nothing.
bool IsTimeBandPeriod(const CString& payload)
{
    return !payload.IsEmpty() && payload[0] != ' ' && AllOf(payload, IsRegisterChar) && payload.Find('.') < 0;
}

CString PayloadOfFrame(const CString& frame)
{
    int stx = -1;
    int etx = -1;
    return !FindFrameSpan(frame, &stx, &etx) ? CString() : frame.Mid(stx + 1, etx - stx - 1);
}

using F = AnswerForm;

// Every read of the command table. A read without a handler of its own is
// handled like a write: the acknowledgement handler reads a code from its
// first four characters and leaves any other text alone; the texts
// of the Modbus tables are sent only on a Modbus link, where the frame's
// function, address and byte count are its form.
constexpr const char* kNoHandler = "no handler of its own: the acknowledgement handler reads a code or ignores the text";
constexpr const char* kModbus = "sent only on a Modbus link: its frame is checked against the request";

const ReadForm kReadForms[] = {
    {CMD_R40, F::Readings, nullptr},
    {CMD_R51, F::EnergyRecord, nullptr},
    {CMD_R60, F::UnhandledRead, kNoHandler},
    {CMD_R63, F::UnhandledRead, kNoHandler},
    {CMD_R70, F::UnhandledRead, kNoHandler},
    {CMD_R71, F::UnhandledRead, kNoHandler},
    {CMD_R78, F::Release, nullptr},
    {CMD_R79, F::UnhandledRead, kNoHandler},
    {CMD_R7A, F::UnhandledRead, kNoHandler},
    {CMD_R7B, F::UnhandledRead, kNoHandler},
    {CMD_R7C, F::UnhandledRead, kNoHandler},
    {CMD_R7D, F::UnhandledRead, kNoHandler},
    {CMD_R7E, F::UnhandledRead, kNoHandler},
    {CMD_R53, F::HarmonicsRecord, nullptr},
    {CMD_R3E, F::Readings, nullptr},
    {CMD_R58, F::ArchiveDescription, nullptr},
    {CMD_R59, F::ArchiveBlock, nullptr},
    {CMD_R76, F::UnhandledRead, kNoHandler},
    {CMD_R77, F::UnhandledRead, kNoHandler},
    {CMD_R75, F::UnhandledRead, kNoHandler},
    {CMD_R61, F::UnhandledRead, kNoHandler},
    {CMD_R57, F::SampleRecord, nullptr},
    {CMD_R56, F::SampleHeader, nullptr},
    {CMD_R63_55, F::IdentCode, nullptr},
    {CMD_R56_56, F::SampleHeader, nullptr},
    {CMD_R57_57, F::SampleRecord, nullptr},
    {CMD_R5B, F::SampleBlock, nullptr},
    {CMD_R3D, F::Readings, nullptr},
    {CMD_R50, F::UnhandledRead, kNoHandler},
    {CMD_R7F_001, F::Configuration, nullptr},
    {CMD_R7F_002, F::IoModuleTest, nullptr},
    {CMD_R74, F::UnhandledRead, kNoHandler},
    {CMD_R52, F::EnergyRecord, nullptr},
    {CMD_RDA, F::UnhandledRead, kNoHandler},
    {CMD_R70_88, F::ClockFields, nullptr},
    {CMD_R71_89, F::ClockFields, nullptr},
    {CMD_R3D_90, F::Readings, nullptr},
    {CMD_RAB, F::CounterNumber, nullptr},
    {CMD_RAC, F::CounterNumber, nullptr},
    {CMD_R83, F::PhaseMap, nullptr},
    {CMD_R94, F::DataType, nullptr},
    {CMD_R5F, F::SetupList, nullptr},
    {CMD_R3D_100, F::Readings, nullptr},
    {CMD_R00, F::ReadingsPart, nullptr},
    {CMD_R06, F::ReadingsPart, nullptr},
    {CMD_R18, F::ReadingsPart, nullptr},
    {CMD_R28, F::ReadingsPart, nullptr},
    {CMD_R30, F::ReadingsPart, nullptr},
    {CMD_R61_111, F::ReadingsPart, nullptr},
    {CMD_R52_001, F::EnergyRecordList, nullptr},
    {CMD_R80, F::SerialPortRegister, nullptr},
    {CMD_R84, F::NumberRegister, nullptr},
    {CMD_R90, F::RegisterFields, nullptr},
    {CMD_R92, F::RegisterFields, nullptr},
    {CMD_R98, F::NumberRegister, nullptr},
    {CMD_RA0, F::ChannelRegister, nullptr},
    {CMD_RA1, F::ChannelRegister, nullptr},
    {CMD_RB0, F::ChannelRegister, nullptr},
    {CMD_RB1, F::ChannelRegister, nullptr},
    {CMD_RA4, F::ChannelRegister, nullptr},
    {CMD_RA5, F::ChannelRegister, nullptr},
    {CMD_RDB, F::NumberRegister, nullptr},
    {CMD_R7F, F::OutputsRegister, nullptr},
    {CMD_RC0, F::ChannelRegister, nullptr},
    {CMD_REE_000, F::UnhandledRead, kNoHandler},
    {CMD_REE_001, F::UnhandledRead, kNoHandler},
    {CMD_REE_002, F::UnhandledRead, kNoHandler},
    {CMD_REE_003, F::UnhandledRead, kNoHandler},
    {CMD_REE_004, F::UnhandledRead, kNoHandler},
    {CMD_REE_005, F::UnhandledRead, kNoHandler},
    {CMD_REE_006, F::UnhandledRead, kNoHandler},
    {CMD_REE_007, F::UnhandledRead, kNoHandler},
    {CMD_R76_01, F::UnhandledRead, kNoHandler},
    {CMD_R76_02, F::UnhandledRead, kNoHandler},
    {CMD_R76_03, F::UnhandledRead, kNoHandler},
    {CMD_R77_01, F::UnhandledRead, kNoHandler},
    {CMD_R77_02, F::UnhandledRead, kNoHandler},
    {CMD_R77_03, F::UnhandledRead, kNoHandler},
    {CMD_R7F_002_149, F::ExtendedConfiguration, nullptr},
    {CMD_R31, F::ReadingsPart, nullptr},
    {CMD_R80_153, F::MemoryDirectory, nullptr},
    {CMD_R81, F::MemoryFileSetup, nullptr},
    {CMD_R84_001, F::MemoryBlock, nullptr},
    {CMD_R84_002, F::MemoryBlock, nullptr},
    {CMD_R84_003, F::MemoryBlock, nullptr},
    {CMD_R7F_008, F::UnhandledRead, kNoHandler},
    {CMD_R80_0, F::HarmonicsMemorySetup, nullptr},
    {CMD_R80_1, F::MemoryBlock, nullptr},
    {CMD_R80_2, F::MemoryBlock, nullptr},
    {CMD_R80_3, F::MemoryBlock, nullptr},
    {CMD_R76_1, F::UnhandledRead, kNoHandler},
    {CMD_R76_2, F::UnhandledRead, kNoHandler},
    {CMD_R76_3, F::UnhandledRead, kNoHandler},
    {CMD_R77_1, F::UnhandledRead, kNoHandler},
    {CMD_R77_2, F::UnhandledRead, kNoHandler},
    {CMD_R77_3, F::UnhandledRead, kNoHandler},
    {CMD_R80_4, F::MemoryBlock, nullptr},
    {CMD_R80_5, F::MemoryBlock, nullptr},
    {CMD_R80_6, F::MemoryBlock, nullptr},
    {CMD_R80_7, F::AreaSizes, nullptr},
    {CMD_RUC, F::UnhandledRead, kNoHandler},
    {CMD_RIC, F::UnhandledRead, kNoHandler},
    {CMD_R3F, F::ReadingsPart, nullptr},
    {CMD_R7F_004, F::TypeText, nullptr},
    {CMD_R86, F::UnhandledRead, kNoHandler},
    {CMD_R62, F::UnhandledRead, kNoHandler},
    {CMD_R64, F::ReadingsPart, nullptr},
    {CMD_R3D_1, F::ModbusOnly, kModbus},
    {CMD_R3D_2, F::ModbusOnly, kModbus},
    {CMD_R3D_3, F::ModbusOnly, kModbus},
    {CMD_R7F_001_1, F::ModbusOnly, kModbus},
    {CMD_R7F_001_2, F::ModbusOnly, kModbus},
    {CMD_R7F_001_3, F::ModbusOnly, kModbus},
    {CMD_R3D_4, F::ModbusOnly, kModbus},
    {CMD_R5F_1, F::ModbusOnly, kModbus},
    {CMD_R5F_2, F::ModbusOnly, kModbus},
    {CMD_R5F_3, F::ModbusOnly, kModbus},
    {CMD_R5F_4, F::ModbusOnly, kModbus},
    {CMD_R5F_5, F::ModbusOnly, kModbus},
    {CMD_R5F_6, F::ModbusOnly, kModbus},
    {CMD_R5F_7, F::ModbusOnly, kModbus},
    {CMD_R5F_8, F::ModbusOnly, kModbus},
    {CMD_MODBUS_SPECIAL_SETUP_REQUEST, F::ModbusOnly, kModbus},
    {CMD_MODBUS_TB_SETUP_REQUEST, F::ModbusOnly, kModbus},
    {CMD_R3D_02, F::ReadingsPart, nullptr},
    {CMD_R7C_1, F::UnhandledRead, kNoHandler},
    {CMD_R77_04, F::UnhandledRead, kNoHandler},
    {CMD_R61_0, F::UnhandledRead, kNoHandler},
    {CMD_R61_1, F::UnhandledRead, kNoHandler},
    {CMD_R61_2, F::UnhandledRead, kNoHandler},
    {CMD_R61_3, F::UnhandledRead, kNoHandler},
    {CMD_R61_4, F::UnhandledRead, kNoHandler},
    {CMD_R64_0, F::ReadingsPart, nullptr},
    {CMD_RD1_1, F::TimeBandPeriod, nullptr},
    {CMD_RD1_2, F::TimeBandPeriod, nullptr},
    {CMD_RD1_3, F::TimeBandPeriod, nullptr},
    {CMD_RD1_4, F::TimeBandPeriod, nullptr},
    {CMD_RD1_5, F::TimeBandPeriod, nullptr},
    {CMD_RD1_6, F::TimeBandPeriod, nullptr},
    {CMD_RD1_7, F::TimeBandPeriod, nullptr},
    {CMD_RD1_8, F::TimeBandPeriod, nullptr},
    {CMD_RD1_9, F::TimeBandPeriod, nullptr},
    {CMD_RD1_A, F::TimeBandPeriod, nullptr},
    {CMD_RD1_B, F::TimeBandMatrix, nullptr},
    {CMD_RD1_C, F::TimeBandMatrix, nullptr},
    {CMD_RD9, F::Holidays, nullptr},
    {CMD_R74_0, F::UnhandledRead, kNoHandler},
    {CMD_R74_1, F::UnhandledRead, kNoHandler},
    {CMD_R74_2, F::UnhandledRead, kNoHandler},
    {CMD_R74_3, F::UnhandledRead, kNoHandler},
    {CMD_R3D_03, F::ReadingsPart, nullptr},
    {CMD_R80_8, F::MemoryBlock, nullptr},
    {CMD_R80_9, F::MemoryBlock, nullptr},
    {CMD_R80_A, F::MemoryBlock, nullptr},
    {CMD_R80_B, F::MemoryBlock, nullptr},
    {CMD_R80_C, F::MemoryBlock, nullptr},
    {CMD_R80_D, F::MemoryBlock, nullptr},
    {CMD_R9E, F::UnhandledRead, kNoHandler},
    {CMD_R5F_1_274, F::SetupList, nullptr},
    {CMD_R3D_04, F::ReadingsPart, nullptr},
    {CMD_R74_4, F::UnhandledRead, kNoHandler},
    {CMD_R74_5, F::UnhandledRead, kNoHandler},
    {CMD_R74_6, F::UnhandledRead, kNoHandler},
    {CMD_R74_7, F::UnhandledRead, kNoHandler},
    {CMD_RD9_299, F::ScheduleRecord, nullptr},
};

// The code that ends the chain of a download form's reads.
const char* EndCodeOfForm(AnswerForm form)
{
    switch (form) {
    case F::EnergyRecord:
    case F::EnergyRecordList: return "E004";
    case F::HarmonicsRecord: return "E006";
    case F::SampleHeader:
    case F::SampleRecord:
    case F::SampleBlock: return "E007";
    case F::ArchiveDescription:
    case F::ArchiveBlock: return "E005";
    default: return nullptr;
    }
}

bool IsDownloadForm(AnswerForm form)
{
    switch (form) {
    case F::EnergyRecord:
    case F::EnergyRecordList:
    case F::HarmonicsRecord:
    case F::SampleHeader:
    case F::SampleRecord:
    case F::SampleBlock:
    case F::ArchiveDescription:
    case F::ArchiveBlock: return true;
    default: return false;
    }
}

} // namespace

const ReadForm* ReadFormTable(int* count)
{
    if (count)
        *count = static_cast<int>(sizeof kReadForms / sizeof kReadForms[0]);
    return kReadForms;
}

const char* DownloadEndCodeOf(int command)
{
    // A download read takes every other error code too: its step ends the
    // download and names it.
    for (const ReadForm& row : kReadForms)
        if (row.command == command)
            return EndCodeOfForm(row.form);
    return nullptr;
}

BOOL IsInstrumentErrorCode(const CString& payload)
{
    return payload.GetLength() == 4 && payload[0] == 'E' && IsDigit(payload[1]) && IsDigit(payload[2]) &&
           IsDigit(payload[3]);
}

BOOL ReadTakesErrorCode(int command, const CString& text, const CString& code)
{
    const AnswerForm form = AnswerFormOf(command, text);
    if (IsDownloadForm(form))
        return TRUE; // its end code ends the chain; any other stops it and is named
    switch (form) {
    case F::Acknowledgement:
    case F::UnhandledRead:
    case F::ModbusOnly:
    case F::Unknown:
        return TRUE; // the acknowledgement handler: a step refused is sent again
    case F::IdentCode:
        return TRUE; // a keep-alive whose content does not matter; a search takes nine characters only
    case F::MemoryBlock:
        return TRUE; // a block refused, rejected, the end, or no record of its kind
    case F::Release:
    case F::MemoryFileSetup:
        return code == "E001";
    case F::MemoryDirectory:
        return code == "E004";
    default:
        return FALSE;
    }
}

AnswerForm AnswerFormOf(int command, const CString& text)
{
    for (const ReadForm& row : kReadForms)
        if (row.command == command)
            return row.form;
    // Writes, and the tariff schedule's lines: a code.
    if (command == CMD_SCHEDULE_LINE || text.Left(1) == "W" || text.Left(29) == "MODBUS_SPECIAL_SETUP_COMMAND=")
        return AnswerForm::Acknowledgement;
    return AnswerForm::Unknown;
}

BOOL AnswerHasForm(AnswerForm form, const CString& payload)
{
    // A download handler ends its chain on a payload that begins with the
    // end code, whatever follows it.
    if (const char* end = EndCodeOfForm(form); end && payload.Left(4) == end)
        return TRUE;
    if (IsErrorCode(payload)) {
        // "E000" is a write's acknowledgement: it answers no read that has
        // an answer of its own, but for the identification read, which an
        // instrument without a serial number answers so (the keep-alive
        // takes it, the search ignores it).
        return form == F::Acknowledgement || form == F::UnhandledRead || form == F::IdentCode || payload != "E000";
    }
    switch (form) {
    case F::Acknowledgement:
        return IsAcknowledgement(payload);
    case F::UnhandledRead:
        return !payload.IsEmpty() && AllOf(payload, IsTextChar);
    case F::ModbusOnly:
    case F::Unknown:
        return FALSE;
    case F::IdentCode:
        return IsIdentificationAnswer(payload);
    case F::Release:
        return CanBeReleaseText(payload);
    case F::TypeText:
        return CanBeTypeText(payload) && payload.Find('=') < 0 && !IsReleaseNumber(payload);
    case F::Configuration:
        return IsIoCode(payload) || (HasConfigurationKey(payload) && !StartsWithSetupItem(payload));
    case F::ExtendedConfiguration:
        // An instrument with nothing extended answers a bare number ("0"),
        // which no neighbouring answer of the read sequence is.
        return IsShortNumber(payload) || (HasExtendedConfigurationKey(payload) && !StartsWithSetupItem(payload));
    case F::IoModuleTest:
        return (payload.GetLength() >= 3 && IsDigit(payload[1]) && IsDigit(payload[2])) ||
               ((HasConfigurationKey(payload) || HasExtendedConfigurationKey(payload)) &&
                   !StartsWithSetupItem(payload));
    case F::SetupList:
        // The list, or (KDX 500 and KDX 530 from release 3.00) the record of
        // fields at fixed places, comma-separated.
        return StartsWithSetupItem(payload) ||
               (payload.Find('=') < 0 && payload.Find(',') >= 0 && payload.GetLength() >= 100);
    case F::Readings:
        // Value fields have points or blanks; a memory block's hexadecimal
        // digits have neither.
        return IsValueText(payload) && payload.GetLength() >= kMinReadingsLength && !IsReleaseNumber(payload) &&
               (payload.Find(' ') >= 0 || payload.Find('.') >= 0);
    case F::ReadingsPart:
        return IsValueText(payload) && !IsIdentCode(payload);
    case F::ClockFields:
        return IsClockFields(payload);
    case F::CounterNumber:
        return IsCounterNumber(payload);
    case F::PhaseMap:
        return payload.GetLength() >= 14 && IsDigit(payload[13]) && AllOf(payload, IsPrintable) &&
               payload.Find('=') < 0;
    case F::SerialPortRegister:
        // Baud rate (behind a port number on some), parity letter, data and
        // stop bits.
        return IsFieldText(payload) && IsDigit(payload[0]) && HasParityField(payload);
    case F::NumberRegister:
        return payload.GetLength() <= 8 && AllOf(payload, IsDigit);
    case F::OutputsRegister:
        return IsOutputsRegister(payload);
    case F::RegisterFields:
        return IsFieldText(payload) && IsDigit(payload[0]) && payload.Find(' ') < 0;
    case F::ChannelRegister:
        return IsFieldText(payload) && payload.Find(' ') < 0 && payload.Find(',') >= 0;
    case F::MemoryDirectory:
        // Entries ended by ";": the only form here with more than one.
        return !payload.IsEmpty() && payload[0] != ' ' && AllOf(payload, IsPrintable) && payload.Find('=') < 0 &&
               payload.Find(',') >= 0;
    case F::MemoryFileSetup:
    case F::HarmonicsMemorySetup:
    case F::Holidays:
        return IsFieldText(payload) && payload.Find(',') >= 0;
    case F::MemoryBlock:
        return payload.GetLength() >= 4 && AllOf(payload.Left(4), IsHexDigit);
    case F::AreaSizes:
        return payload.GetLength() >= 14 && AllOf(payload, IsHexDigit);
    case F::TimeBandPeriod:
        return IsTimeBandPeriod(payload);
    case F::TimeBandMatrix:
        return AllOf(payload, IsHexDigit);
    case F::ScheduleRecord:
        return IsScheduleRecord(payload);
    case F::EnergyRecord:
        return IsEnergyRecord(payload);
    case F::EnergyRecordList:
        return payload.Find(" XX") >= 0;
    case F::HarmonicsRecord:
        return IsHarmonicsRecord(payload);
    case F::SampleHeader:
        // The recording's code, then one pair of digits per variable.
        return payload.GetLength() >= 8 && payload.GetLength() % 2 == 0;
    case F::SampleRecord:
        return IsSampleRecord(payload);
    case F::SampleBlock:
        return IsSampleBlock(payload);
    case F::ArchiveDescription:
        return IsArchiveDescription(payload);
    case F::ArchiveBlock:
        return payload.GetLength() >= 5 && ContainsOnlyValueChars(payload, "X");
    case F::DataType:
        // A status of another length is ignored by its handler, which still
        // hands back: taken, never waited out.
        return payload.GetLength() == kDataTypeLength
                   ? AllOf(payload, IsPrintable) && payload.Find('=') < 0
                   : payload.GetLength() >= 2 && IsDigit(payload[0]) && (payload[1] == ' ' || payload[1] == ',') &&
                         AllOf(payload, IsStatusChar);
    }
    return FALSE;
}

BOOL IsRepeatOfTakenAnswer(AnswerForm form, int command, const CString& payload, int lastCommand,
                           const CString& lastPayload)
{
    if (!(IsDownloadForm(form) || form == F::MemoryBlock) || lastCommand < 0 || payload != lastPayload ||
        IsErrorCode(payload))
        return FALSE;
    // These reads follow themselves with one text: only the bytes tell a
    // repeat (each record has its stamp, each block its number).
    switch (command) {
    case CMD_R52_001:
    case CMD_R5B:
    case CMD_R84_002:
    case CMD_R80_2:
    case CMD_R80_5:
    case CMD_R80_9:
    case CMD_R80_C:
        return TRUE;
    default:
        // A block equal to another read's answer is left to the copy rule:
        // held while the block's own answer may still come, taken when none
        // does, so its handler judges it (a damaged block is asked again).
        return form != F::MemoryBlock && lastCommand != command;
    }
}

AnswerFormState CurrentAnswerFormState(const CMainFrameState& frame)
{
    AnswerFormState state;
    state.command = g_nCurrentCommand;
    if (state.command >= 0 && state.command < COMMAND_COUNT)
        state.text = frame.m_astrCommandText[state.command];
    state.modbus = frame.m_bModbus;
    if (g_pInstrument)
        state.serialNumber = g_pInstrument->m_strSerialNumber;
    const TakenAnswer& last = LastTakenAnswer();
    state.lastCommand = last.command;
    state.lastPayload = PayloadOfFrame(last.frame);
    return state;
}

BOOL AnswerFitsState(const AnswerFormState& state, const CString& answer)
{
    // A Modbus answer was checked against the request's frame already.
    if (state.modbus)
        return TRUE;
    int stx = -1;
    int etx = -1;
    if (!FindFrameSpan(answer, &stx, &etx))
        return TRUE; // the dispatcher's frame check deals with it
    const AnswerForm form = AnswerFormOf(state.command, state.text);
    const CString payload = answer.Mid(stx + 1, etx - stx - 1);
    if (!AnswerHasForm(form, payload))
        return FALSE;
    // The identification answer repeated: an instrument's type is never its
    // own serial number.
    if (form == AnswerForm::TypeText && !state.serialNumber.IsEmpty() && CString(payload).Trim() == state.serialNumber)
        return FALSE;
    return !IsRepeatOfTakenAnswer(form, state.command, payload, state.lastCommand, state.lastPayload);
}

BOOL CMainFrameState::AnswerFitsRequest(const CString& answer)
{
    return AnswerFitsState(CurrentAnswerFormState(*this), answer);
}
