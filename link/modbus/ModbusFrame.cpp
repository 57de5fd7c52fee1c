#include "link/modbus/ModbusFrame.h"

#include <array>
#include <cstring>

#include "state/MainFrameState.h"
#include "state/Instrument.h"
#include "link/CaptureLog.h"
#include "link/LinkGlobals.h"
#include "link/modbus/ModbusTables.h"

namespace {

constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';

// Two hexadecimal digits as a byte; -1 when they are not.
int HexPair(const CString& text, int at)
{
    int high = HexDigit(text[at]);
    int low = HexDigit(text[at + 1]);
    return (high < 0 || low < 0) ? -1 : high * 16 + low;
}

bool AllHex(const CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i)
        if (HexDigit(text[i]) < 0)
            return false;
    return true;
}

// The received check digits must equal the LRC of the hexadecimal text
// before them.
bool LrcMatches(const CString& covered, const CString& received)
{
    return AllHex(covered) && received.GetLength() == 2 && HexPair(received, 0) >= 0
        && HexPair(received, 0) == HexPair(ModbusLrc(covered), 0);
}

constexpr std::array<WORD, 256> MakeCrcTable()
{
    std::array<WORD, 256> table{};
    for (int i = 0; i < 256; ++i) {
        WORD crc = static_cast<WORD>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<WORD>((crc >> 1) ^ 0xA001) : static_cast<WORD>(crc >> 1);
        table[static_cast<size_t>(i)] = crc;
    }
    return table;
}

constexpr std::array<WORD, 256> kCrcTable = MakeCrcTable();

bool InstrumentAddress(BYTE* out)
{
    return g_pInstrument && ModbusAddressByte(g_pInstrument->m_strLogicAddress, out);
}

bool AnswerAddress(BYTE* out)
{
    if (!g_strModbusRequestAddress.IsEmpty())
        return ModbusAddressByte(g_strModbusRequestAddress, out);
    return InstrumentAddress(out);
}

void LogNotSent(const CString& command, const CString& why)
{
    if (g_bCaptureOn)
        AppendCaptureLog("Modbus request not sent: " + command + ": " + why + "\n");
}

} // namespace

CString g_strModbusRequestAddress;

CString ByteToHex2(BYTE value) { return FormatC("%02X", value); }

CString ModbusLrc(const CString& hexText)
{
    unsigned sum = 0;
    for (int i = 0; i < hexText.GetLength(); i += 2) {
        int high = HexDigit(hexText[i]);
        if (high < 0)
            continue;
        int low = (i + 1 < hexText.GetLength()) ? HexDigit(hexText[i + 1]) : -1;
        sum += low < 0 ? high : high * 16 + low;
    }
    return ByteToHex2(static_cast<BYTE>((256 - (sum & 0xFF)) & 0xFF));
}

WORD ModbusCrc16Value(const BYTE* data, int length)
{
    WORD crc = 0xFFFF;
    for (int i = 0; data && i < length; ++i)
        crc = static_cast<WORD>((crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xFF]);
    return crc;
}

void ModbusCrc16(BYTE* data, int length)
{
    if (!data || length < 0)
        return;
    WORD crc = ModbusCrc16Value(data, length);
    data[length] = static_cast<BYTE>(crc & 0xFF);
    data[length + 1] = static_cast<BYTE>(crc >> 8);
}

BOOL ModbusAddressByte(const CString& logicAddress, BYTE* out)
{
    int n = logicAddress.GetLength();
    if (n < 1 || n > 2 || !AllHex(logicAddress))
        return FALSE;
    int value = n == 1 ? HexDigit(logicAddress[0]) : HexPair(logicAddress, 0);
    if (out)
        *out = static_cast<BYTE>(value);
    return TRUE;
}

CString NativeAnswerFrame(const CString& text)
{
    CString frame = kStx + text + kEtx;
    BYTE bcc = 0;
    for (int i = 0; i < frame.GetLength(); ++i)
        bcc ^= static_cast<BYTE>(frame[i]);
    return frame + static_cast<char>(bcc);
}

CString ModbusRefusalText(int exceptionCode) { return FormatC("Modbus exception %02X", exceptionCode & 0xFF); }

BOOL IsModbusRefusalText(const CString& text) { return text.Left(17) == "Modbus exception "; }

CString ModbusAsciiAnswerToNative(const CString& t)
{
    BYTE address = 0;
    if (!AnswerAddress(&address) || HexPair(t, 0) != address)
        return CString();
    CString function = t.Mid(2, 2);
    if (function == "90" && t.GetLength() == 10)
        return LrcMatches(t.Left(6), t.Mid(6, 2)) ? NativeAnswerFrame(ModbusRefusalText(HexPair(t, 4))) : CString();
    if (function != "03" && function != "10")
        return CString();
    if (function == "10" && t.GetLength() == 16)
        return LrcMatches(t.Left(12), t.Mid(12, 2)) ? NativeAnswerFrame("E000") : CString();
    int n = HexPair(t, 4);
    if (n < 0 || t.GetLength() < 2 * n + 10)
        return CString();
    if (!LrcMatches(t.Left(2 * n + 6), t.Mid(2 * n + 6, 2)))
        return CString();
    return NativeAnswerFrame(t.Mid(6, 2 * n));
}

CString ModbusRtuAnswerToNative(const BYTE* b, int length)
{
    BYTE address = 0;
    if (!b || length < 5 || !AnswerAddress(&address) || b[0] != address)
        return CString();
    if (b[1] != 0x03 && b[1] != 0x10 && b[1] != 0x90)
        return CString();
    WORD crc = ModbusCrc16Value(b, length - 2);
    if (b[length - 2] != (crc & 0xFF) || b[length - 1] != (crc >> 8))
        return CString();
    if (b[1] == 0x90)
        return length == 5 ? NativeAnswerFrame(ModbusRefusalText(b[2])) : CString();
    if (b[1] == 0x10)
        return length == 8 ? NativeAnswerFrame("E000") : CString();
    int n = b[2];
    if (length != n + 5)
        return CString();
    CString text;
    for (int i = 0; i < n; ++i)
        text += ByteToHex2(b[3 + i]);
    return NativeAnswerFrame(text);
}

CString ModbusAnswerToNative(const char* received, int length, BOOL bAscii)
{
    if (!received || length <= 0)
        return CString();
    if (bAscii) {
        CString text(received, length);
        int nul = text.Find('\0');
        if (nul >= 0)
            text = text.Left(nul);
        return ModbusAsciiAnswerToNative(text);
    }
    return ModbusRtuAnswerToNative(reinterpret_cast<const BYTE*>(received), length);
}

namespace {

// Address, function and the four digits or bytes that follow (register or
// byte count), read from an ASCII text after its ":" or from RTU bytes.
struct ModbusHead {
    int address = -1;
    int function = -1;
    int byteCount = -1; // answer of a read
    int reg = -1;
    int count = -1;
};

int ByteAt(const char* data, int length, int index, BOOL bAscii)
{
    if (!bAscii)
        return index < length ? static_cast<BYTE>(data[index]) : -1;
    // ASCII: data starts at ":"; byte i is at 1 + 2i.
    const int at = 1 + 2 * index;
    if (at + 1 >= length)
        return -1;
    const int high = HexDigit(data[at]);
    const int low = HexDigit(data[at + 1]);
    return (high < 0 || low < 0) ? -1 : high * 16 + low;
}

ModbusHead ReadHead(const char* data, int length, BOOL bAscii)
{
    ModbusHead head;
    head.address = ByteAt(data, length, 0, bAscii);
    head.function = ByteAt(data, length, 1, bAscii);
    head.byteCount = ByteAt(data, length, 2, bAscii);
    const int b2 = head.byteCount, b3 = ByteAt(data, length, 3, bAscii), b4 = ByteAt(data, length, 4, bAscii),
              b5 = ByteAt(data, length, 5, bAscii);
    if (b2 >= 0 && b3 >= 0)
        head.reg = b2 * 256 + b3;
    if (b4 >= 0 && b5 >= 0)
        head.count = b4 * 256 + b5;
    return head;
}

} // namespace

int ModbusFrameLength(const char* bytes, int length, BOOL bAscii)
{
    if (!bytes || length <= 0)
        return 0;
    if (bAscii) {
        if (bytes[0] != ':')
            return -1;
        for (int i = 1; i < length; ++i) {
            if (bytes[i] == '\n') {
                // ":", address, function, LRC, CR LF at the least, all
                // pairs hexadecimal and the LRC good: anything else was
                // damaged on the line.
                const CString text(bytes + 1, i - 2);
                if (i < 8 || bytes[i - 1] != '\r' || text.GetLength() % 2 != 0)
                    return -1;
                const int body = text.GetLength() - 2;
                return LrcMatches(text.Left(body), text.Mid(body, 2)) ? i + 1 : -1;
            }
            if (bytes[i] == ':' || bytes[i] == '\0')
                return -1;
        }
        return 0;
    }
    if (length < 2)
        return 0;
    const BYTE function = static_cast<BYTE>(bytes[1]);
    int frame = -1;
    if (function == 0x03) {
        if (length < 3)
            return 0;
        frame = static_cast<BYTE>(bytes[2]) + 5;
    } else if (function == 0x10) {
        frame = 8;
    } else if (function & 0x80) {
        frame = 5;
    } else {
        return -1;
    }
    if (length < frame)
        return 0;
    const BYTE* b = reinterpret_cast<const BYTE*>(bytes);
    const WORD crc = ModbusCrc16Value(b, frame - 2);
    return (b[frame - 2] == (crc & 0xFF) && b[frame - 1] == (crc >> 8)) ? frame : -1;
}

namespace {
// Whether an answer's head fits the request: the same address and function
// (or its exception), for a read the byte count of the registers asked for,
// for a write the register and count written. `partial`: the head of bytes
// that never made a whole frame (cut or damaged): a byte count it does not
// reach fits, and a write's register and count are not looked at (damage
// there leaves it the write's answer still).
bool HeadFitsRequest(const ModbusHead& answer, const ModbusHead& asked, bool partial)
{
    if (answer.address < 0 || answer.address != asked.address || asked.function < 0)
        return false;
    // Cut after its address: all it holds fits.
    if (partial && answer.function < 0)
        return true;
    if (answer.function < 0)
        return false;
    if (answer.function == (asked.function | 0x80))
        return true; // the instrument refused this request
    if (answer.function != asked.function)
        return false;
    if (asked.function == 0x03)
        return asked.count >= 0 && ((partial && answer.byteCount < 0) || answer.byteCount == 2 * asked.count);
    if (asked.function == 0x10)
        return partial || (answer.reg == asked.reg && answer.count == asked.count);
    return true;
}

// Whether the bytes of a stretch passed over (no whole frame) begin as an
// answer to the request: what the stretch holds of the head fits it.
bool BeginsAnswerTo(const char* bytes, int length, const char* request, int requestLength, BOOL bAscii)
{
    if (requestLength <= 0 || length <= 0 || (bAscii && bytes[0] != ':'))
        return false;
    // Cut before its address was whole: nothing in it says whose it is.
    if (bAscii && length < 3)
        return true;
    return HeadFitsRequest(ReadHead(bytes, length, bAscii), ReadHead(request, requestLength, bAscii), true);
}

// Whether a stretch of bytes that made no whole frame holds an answer to
// the request begun anywhere in it, not only at its start: a repeat cut
// short may come right before the answer, itself cut. Past the start, a
// whole head (address, function, byte count) is asked for: an address
// byte alone among another frame's data is no sign.
bool HoldsAnswerTo(const char* bytes, int length, const char* request, int requestLength, BOOL bAscii)
{
    constexpr int kHeadBytes = 3; // RTU; in ASCII each byte is two characters after the colon
    const int head = bAscii ? 1 + 2 * kHeadBytes : kHeadBytes;
    // Address and function that end the stretch: cut right after them (what
    // seemed a byte count behind a cut head may be the next one's address).
    const int cutHead = bAscii ? 1 + 2 * 2 : 2;
    for (int at = 0; at < length; ++at)
        if ((at == 0 || length - at >= head || length - at == cutHead) &&
            BeginsAnswerTo(bytes + at, length - at, request, requestLength, bAscii))
            return true;
    return false;
}
} // namespace

ModbusFrameScan ModbusScanFrames(const char* bytes, int length, const char* request, int requestLength, BOOL bAscii)
{
    ModbusFrameScan scan;
    if (!bytes || length <= 0)
        return scan;
    if (!request)
        requestLength = 0;
    // The stretch passed over since the last frame or echo (-1: none).
    int passedFrom = -1;
    auto endPassed = [&](int at) {
        if (passedFrom >= 0 && HoldsAnswerTo(bytes + passedFrom, at - passedFrom, request, requestLength, bAscii))
            scan.cutAnswer = true;
        passedFrom = -1;
    };
    for (int offset = 0; offset < length;) {
        const int left = length - offset;
        // The request's own bytes, echoed by a two-wire line: never an answer.
        if (requestLength > 0 && left >= requestLength &&
            std::memcmp(bytes + offset, request, static_cast<size_t>(requestLength)) == 0) {
            endPassed(offset);
            scan.echoes += 1;
            scan.waitFrom = -1;
            offset += requestLength;
            continue;
        }
        const int n = ModbusFrameLength(bytes + offset, left, bAscii);
        if (n > 0) {
            endPassed(offset);
            scan.frames.push_back(ModbusFrameSpan{offset, n});
            scan.waitFrom = -1;
            offset += n;
            continue;
        }
        // A frame or an echo still arriving: kept, but a complete frame
        // further on still counts (what came before it was noise).
        const bool echoSoFar = requestLength > 0 && left < requestLength &&
                               std::memcmp(bytes + offset, request, static_cast<size_t>(left)) == 0;
        if ((n == 0 || echoSoFar) && scan.waitFrom < 0)
            scan.waitFrom = offset;
        // Judged only once a frame or echo follows: bytes at the end may
        // still grow into a frame.
        if (passedFrom < 0)
            passedFrom = offset;
        ++offset;
    }
    // Bytes passed over and not kept (all before what may still grow into a
    // frame) leave the buffer: judged now.
    const int kept = scan.waitFrom >= 0 ? scan.waitFrom : length;
    if (passedFrom >= 0 && passedFrom < kept)
        endPassed(kept);
    if (scan.waitFrom >= 0)
        scan.tailIsAnswer = HoldsAnswerTo(bytes + scan.waitFrom, length - scan.waitFrom, request, requestLength, bAscii);
    return scan;
}

BOOL ModbusAnswerFitsRequest(const char* frame, int length, const char* request, int requestLength, BOOL bAscii)
{
    return HeadFitsRequest(ReadHead(frame, length, bAscii), ReadHead(request, requestLength, bAscii), false) ? TRUE
                                                                                                            : FALSE;
}

CString ModbusFrameForCapture(const char* frame, int length, BOOL bAscii)
{
    if (bAscii) {
        CString text(frame, length);
        text.Replace("\r\n", "");
        return text;
    }
    CString hex;
    for (int i = 0; i < length; ++i)
        hex += ByteToHex2(static_cast<BYTE>(frame[i]));
    return hex;
}

BOOL BuildModbusRequestFrame(int nCommand)
{
    g_nCurrentCommand = nCommand;
    g_nSendLength = 0;
    g_strModbusRequestAddress.Empty();
    if (!g_pSendBuffer)
        return FALSE;
    std::memset(g_pSendBuffer, 0, SEND_BUFFER_SIZE);
    CMainFrameState* pFrame = GetMainFrame();
    if (!pFrame)
        return FALSE;
    CString command;
    if (nCommand >= 0 && nCommand < COMMAND_COUNT)
        command = pFrame->m_astrCommandText[nCommand];

    // The address is taken before the map runs: an address write still goes
    // to the old address.
    BYTE address = 0;
    if (!InstrumentAddress(&address)) {
        LogNotSent(command, "the instrument address \"" + (g_pInstrument ? g_pInstrument->m_strLogicAddress : CString())
                + "\" is not a hexadecimal byte");
        return FALSE;
    }
    const BOOL bAscii = pFrame->m_bAsciiModbus;
    const CString addressText = ByteToHex2(address);
    ModbusRequest request = ModbusMapRequest(command, bAscii ? MODBUS_FRAMING_ASCII : MODBUS_FRAMING_RTU);
    if (request.nStatus == MODBUS_REQUEST_REFUSED) {
        LogNotSent(command, request.strRefusal);
        return FALSE;
    }

    g_strModbusRequestAddress = addressText;
    CString capture = command + "-----MODBUS=";
    if (bAscii) {
        // Always two address digits: a bare "1" would make ":1..." frames
        // that no instrument accepts.
        CString text = addressText + ModbusRenderAsciiBody(request);
        CString frame = ":" + text + ModbusLrc(text) + "\r\n";
        std::memcpy(g_pSendBuffer, frame.c_str(), static_cast<size_t>(frame.GetLength()));
        g_nSendLength = frame.GetLength();
        capture += frame;
    } else {
        BYTE bytes[1 + MODBUS_PDU_ROOM + 2] = {};
        bytes[0] = address;
        int k = ModbusRenderRtuBody(request, bytes + 1);
        ModbusCrc16(bytes, k + 1);
        std::memcpy(g_pSendBuffer, bytes, static_cast<size_t>(k + 3));
        g_nSendLength = k + 3;
        for (int i = 0; i < k + 1; ++i)
            capture += ByteToHex2(bytes[i]);
    }
    if (g_bCaptureOn)
        LogRequestFrame(capture, 0);
    return TRUE;
}

int ModbusSettleInputCount(const std::function<int()>& inputCount, const std::function<BOOL()>& pump, int gapMs)
{
    LinkSleepMs(200);
    int previous = inputCount();
    LinkSleepMs(200);
    for (;;) {
        int now = inputCount();
        if (now == previous)
            return now;
        previous = now;
        if (pump && !pump())
            return -1;
        if (gapMs > 0)
            LinkSleepMs(gapMs);
    }
}

int ModbusQuietGapMs(int baudRate)
{
    // Four characters of up to 11 bits each.
    if (baudRate <= 0)
        return 50;
    int ms = (44 * 1000 + baudRate - 1) / baudRate;
    return ms < 2 ? 2 : ms;
}
