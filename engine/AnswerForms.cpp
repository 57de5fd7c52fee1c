// The forms of the answers, by command: what the answer handlers expect of
// the payload, tightened just enough that the answer of a neighbouring
// request in the read sequence does not pass for this one. Commands whose
// answers cannot be told from others take every answer.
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

bool IsErrorCode(const CString& payload)
{
    if (payload.Find("ECAP") >= 0)
        return true;
    return payload.GetLength() == 4 && payload[0] == 'E' && IsDigit(payload[1]) && IsDigit(payload[2]) &&
           IsDigit(payload[3]);
}

bool ContainsAny(const CString& text, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (text.Find(key) >= 0)
            return true;
    return false;
}

// Two-digit fields separated by ",": "03,02,00", also behind the one
// character the native handler skips.
bool IsIoCode(const CString& text)
{
    for (int skip = 0; skip <= 1; ++skip) {
        const CString code = text.Mid(skip);
        const int n = code.GetLength();
        bool ok = n >= 2 && (n + 1) % 3 == 0;
        for (int i = 0; ok && i < n; ++i)
            ok = (i % 3 == 2) ? code[i] == ',' : IsDigit(code[i]);
        if (ok)
            return true;
    }
    return false;
}

// "W", a register in two hexadecimal digits and "=".
bool StartsWithSetupItem(const CString& text)
{
    return text.GetLength() >= 4 && text[0] == 'W' && IsHexDigit(text[1]) && IsHexDigit(text[2]) && text[3] == '=';
}

bool IsShortNumber(const CString& text)
{
    const int n = text.GetLength();
    bool ok = n >= 1 && n <= 4;
    for (int i = 0; ok && i < n; ++i)
        ok = IsDigit(text[i]);
    return ok;
}

bool IsIdentCode(const CString& text)
{
    if (text.GetLength() != 9)
        return false;
    for (int i = 0; i < 9; ++i)
        if (!IsAlnum(text[i]))
            return false;
    return true;
}

bool IsReleaseNumber(const CString& text) { return !text.IsEmpty() && CanBeReleaseText(text); }

// The keys of the two configuration answers (the field parsers' keys and
// the options the handlers look for).
bool HasConfigurationKey(const CString& text)
{
    return ContainsAny(text, {"OA=", "OD=", "ID=", "SP=", "MC=", "RAM=", "SPECTRUM", "COM2", "O=PT", "T=F", "C=432",
                                 "TOU=", "BAND"});
}
bool HasExtendedConfigurationKey(const CString& text)
{
    return ContainsAny(text, {"KTA=", "KTV=", "KTI=", "FSA=", "FSA3=", "FSN=", "FSV=", "FSV3=", "FSW=", "FSW3=",
                                 "FSLA=", "MSA=", "MSV=", "MSW=", "FA=", "CSDO", "Memo", "CPU2", "MODE", "WCAS", "NM=",
                                 "VER=", "ENH=", "PF=", "KFACT="});
}

// The shortest readings answer of any family (a few value fields).
constexpr int kMinReadingsLength = 20;

bool IsEnergyRecordLength(int n)
{
    // Two values (23), 15 + 6 x N for N = 2, 3, 4, 6, 8, and the 57 that ends
    // a KDX 9200-family download.
    for (int length : {23, 27, 33, 39, 51, 57, 63})
        if (n == length)
            return true;
    return false;
}

bool IsSampleBlock(const CString& payload)
{
    const int n = payload.GetLength();
    if (n < 5 || HexValue(payload[3]) < 0 || HexValue(payload[4]) < 0)
        return false;
    const int count = HexValue(payload[3]) * 16 + HexValue(payload[4]);
    if (count == 0 || (n - 5) % count != 0)
        return false;
    const int record = (n - 5) / count;
    return record >= 12 && (record - 12) % 7 == 0;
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

// The end code of each download chain; other codes do not answer its reads.
const char* EndCodeOf(AnswerForm form)
{
    switch (form) {
    case AnswerForm::EnergyRecord:
    case AnswerForm::EnergyRecordList: return "E004";
    case AnswerForm::HarmonicsRecord: return "E006";
    case AnswerForm::SampleHeader:
    case AnswerForm::SampleRecord:
    case AnswerForm::SampleBlock: return "E007";
    case AnswerForm::ArchiveDescription:
    case AnswerForm::ArchiveBlock: return "E005";
    default: return nullptr;
    }
}

bool IsDownloadRead(AnswerForm form) { return EndCodeOf(form) != nullptr; }

CString PayloadOfFrame(const CString& frame)
{
    const int stx = frame.Find(STX);
    const int etx = stx < 0 ? -1 : frame.Find(ETX, stx + 1);
    return etx < 0 ? CString() : frame.Mid(stx + 1, etx - stx - 1);
}

} // namespace

AnswerForm AnswerFormOf(int command, const CString& text)
{
    switch (command) {
    case CMD_R63_55: return AnswerForm::IdentCode;
    case CMD_R78: return AnswerForm::Release;
    case CMD_R7F_004: return AnswerForm::TypeText;
    case CMD_R7F_001: return AnswerForm::Configuration;
    case CMD_R7F_002_149: return AnswerForm::ExtendedConfiguration;
    case CMD_R5F: return AnswerForm::SetupList;
    case CMD_R51:
    case CMD_R52:
        return AnswerForm::EnergyRecord;
    case CMD_R52_001: return AnswerForm::EnergyRecordList;
    case CMD_R53: return AnswerForm::HarmonicsRecord;
    case CMD_R56:
    case CMD_R56_56:
        return AnswerForm::SampleHeader;
    case CMD_R57:
    case CMD_R57_57:
        return AnswerForm::SampleRecord;
    case CMD_R5B: return AnswerForm::SampleBlock;
    case CMD_R58: return AnswerForm::ArchiveDescription;
    case CMD_R59: return AnswerForm::ArchiveBlock;
    case CMD_R94: return AnswerForm::DataType;
    case CMD_R40:
    case CMD_R3E:
    case CMD_R3D:
    case CMD_R3D_90:
    case CMD_R3D_100:
        return AnswerForm::Readings;
    default:
        break;
    }
    if (text.Left(1) == "W" || text.Left(29) == "MODBUS_SPECIAL_SETUP_COMMAND=")
        return AnswerForm::Acknowledgement;
    return AnswerForm::Any;
}

BOOL AnswerHasForm(AnswerForm form, const CString& payload)
{
    if (form == AnswerForm::Any)
        return TRUE;
    if (const char* end = EndCodeOf(form)) {
        if (payload.Find("ECAP") >= 0 || payload.Left(4) == end)
            return TRUE;
    } else if (IsErrorCode(payload)) {
        // "E000" is a write's acknowledgement: it answers no read that has
        // an answer of its own.
        return form == AnswerForm::Acknowledgement || payload != "E000";
    }
    switch (form) {
    case AnswerForm::Acknowledgement:
        return payload.GetLength() <= 4;
    case AnswerForm::IdentCode:
        return IsIdentCode(payload);
    case AnswerForm::Release:
        return CanBeReleaseText(payload);
    case AnswerForm::TypeText:
        return CanBeTypeText(payload) && payload.Find('=') < 0 && !IsReleaseNumber(payload);
    case AnswerForm::Configuration:
        return IsIoCode(payload) || (HasConfigurationKey(payload) && !StartsWithSetupItem(payload));
    case AnswerForm::ExtendedConfiguration:
        // An instrument with nothing extended answers a bare number ("0"),
        // which no neighbouring answer of the read sequence is.
        return IsShortNumber(payload) || (HasExtendedConfigurationKey(payload) && !StartsWithSetupItem(payload));
    case AnswerForm::SetupList:
        // The list, or (KDX 500 and KDX 530 from release 3.00) the record of
        // fields at fixed places, comma-separated.
        return StartsWithSetupItem(payload) ||
               (payload.Find('=') < 0 && payload.Find(',') >= 0 && payload.GetLength() >= 100);
    case AnswerForm::Readings:
        return payload.Find('=') < 0 && payload.GetLength() >= kMinReadingsLength && !IsReleaseNumber(payload);
    case AnswerForm::EnergyRecord:
        return IsEnergyRecordLength(payload.GetLength());
    case AnswerForm::EnergyRecordList:
        return payload.Find(" XX") >= 0;
    case AnswerForm::HarmonicsRecord:
        return payload.GetLength() == 792 || payload.GetLength() == 795;
    case AnswerForm::SampleHeader:
        // The recording's code, then one pair of digits per variable.
        return payload.GetLength() >= 8 && payload.GetLength() % 2 == 0;
    case AnswerForm::SampleRecord:
        return payload.GetLength() >= 15 && (payload.GetLength() - 15) % 7 == 0;
    case AnswerForm::SampleBlock:
        return IsSampleBlock(payload);
    case AnswerForm::ArchiveDescription:
        return IsArchiveDescription(payload);
    case AnswerForm::ArchiveBlock:
        return payload.GetLength() >= 5 && ContainsOnlyValueChars(payload, "X");
    case AnswerForm::DataType:
        return payload.GetLength() == 35;
    case AnswerForm::Any:
        break;
    }
    return TRUE;
}

BOOL IsRepeatOfTakenAnswer(AnswerForm form, int command, const CString& payload, int lastCommand,
                           const CString& lastPayload)
{
    if (!IsDownloadRead(form) || lastCommand < 0 || payload != lastPayload || IsErrorCode(payload))
        return FALSE;
    // These two reads follow themselves: only the bytes tell a repeat.
    if (command == CMD_R52_001 || command == CMD_R5B)
        return TRUE;
    return lastCommand != command;
}

BOOL CMainFrameState::AnswerFitsRequest(const CString& answer)
{
    // A Modbus answer was checked against the request's frame already.
    if (m_bModbus)
        return TRUE;
    const int stx = answer.Find(STX);
    const int etx = stx < 0 ? -1 : answer.Find(ETX, stx + 1);
    if (stx < 0 || etx < 0)
        return TRUE; // the dispatcher's frame check deals with it
    const int command = g_nCurrentCommand;
    const CString text = (command >= 0 && command < COMMAND_COUNT) ? m_astrCommandText[command] : CString();
    const AnswerForm form = AnswerFormOf(command, text);
    const CString payload = answer.Mid(stx + 1, etx - stx - 1);
    if (!AnswerHasForm(form, payload))
        return FALSE;
    // The identification answer repeated: an instrument's type is never its
    // own serial number.
    if (form == AnswerForm::TypeText && g_pInstrument && !g_pInstrument->m_strSerialNumber.IsEmpty() &&
        CString(payload).Trim() == g_pInstrument->m_strSerialNumber)
        return FALSE;
    const TakenAnswer& last = LastTakenAnswer();
    return !IsRepeatOfTakenAnswer(form, command, payload, last.command, PayloadOfFrame(last.frame));
}
