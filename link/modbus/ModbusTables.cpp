/*
 * Turns the native text of a command into a Modbus register read (function 03) or write (function
 * 10). The instrument's family selects a table, RunTable tries its rows in order, and the first
 * row that accepts the text fills a ModbusRequest through a RowBuilder. A request that was built,
 * not refused, then applies its side effects: the new logic address and the pending port
 * reopening. Last, the request is rendered as hexadecimal text for ASCII or as bytes for RTU,
 * without address or check value. Rows ask the current instrument for model and release, so a
 * table needs g_pInstrument.
 */
#include "link/modbus/ModbusTables.h"
#include "link/modbus/ModbusSetupAnswers.h"

#include <cmath>

#include "state/MainFrameState.h"
#include "state/Instrument.h"
#include "instrument/Release.h"
#include "instrument/ValueParse.h"
#include "platform/Profile.h"

constexpr char RESET_CODES_SECTION[] = "RESET CODES";

namespace {

// The keys and the defaults below are both indexed by ResetCodeKind, so an entry must stand at the
// same place in both arrays.
const char* const kResetKeys[RESET_CODE_KIND_COUNT] = {"InitEn", "TimeBands", "InputKdx52x", "Input",
                                                       "Full",   "ResetHour", "Dmd",         "DmdPeak"};
const char* const kResetDefaults[RESET_CODE_KIND_COUNT] = {"00001", "00002", "00003", "00013",
                                                           "00004", "00005", "00006", "00007"};

// Reads a text of hexadecimal digits only; -1 when it holds anything else.
long HexValue(const CString& text)
{
    // An empty text gives 0, not -1; HexByte rules it out by its length test. Overflow is not
    // checked here: the callers pass at most four digits.
    long v = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        int d = HexDigit(text[i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// x without its first "."
CString NoDot(const CString& x)
{
    // A fixed-point field becomes a whole number this way: "12.34" gives "1234".
    int dot = x.Find('.');
    return dot < 0 ? x : x.Left(dot) + x.Mid(dot + 1);
}

// The part of the text after its first "=" (the whole text without one).
CString AfterEquals(const CString& t) { return t.Mid(t.Find('=') + 1); }

// Dereferences the pointer without a test. ModbusMapRequestInTable returns before it runs a table
// when there is no instrument, so rows may call this freely.
CInstrument& Instr() { return *g_pInstrument; }

// Collects one request. Value rules that cannot carry a field faithfully
// refuse the request instead of sending a wrong value; the first reason is
// kept.
class RowBuilder {
public:
    // The builder keeps references to the text and the request, so both must outlive it.
    RowBuilder(const CString& text, ModbusFraming framing, ModbusRequest& request)
        : t(text), framing(framing), m_r(request)
    {
    }

    const CString& t;
    const ModbusFraming framing;

    // Positions count from the start of the whole text, key included: in "W84=1F" the value starts
    // at 4.
    CString Field(int p, int n) const { return t.Mid(p, n); }
    CString Last(int n) const { return t.Right(n); }

    // A read has no values that could be refused, so its status is set at once and Done is not
    // needed.
    bool Read(WORD start, WORD count)
    {
        m_r.byFunction = 0x03;
        m_r.wStart = start;
        m_r.wCount = count;
        m_r.awValues.clear();
        m_r.nStatus = MODBUS_REQUEST_BUILT;
        return true;
    }

    // Starts a write. The count and the status are still open until Done, so a builder that calls
    // this must end with Done.
    void Write(WORD start)
    {
        m_r.byFunction = 0x10;
        m_r.wStart = start;
        m_r.awValues.clear();
    }

    // Values fill consecutive registers from the start register, so the order of these calls is
    // the register order on the line.
    void Word(long value) { m_r.awValues.push_back(static_cast<WORD>(value)); }

    // A decimal field as a register (read like "%d"; no number gives 0).
    void Dec(const CString& field)
    {
        // Parsed as 64 bits so that a value beyond the register range is seen and refused instead
        // of wrapping. After a refusal a 0 is still added, and the builder can run on to its end;
        // the request is not rendered.
        long long v = AtollC(field);
        if (v < 0 || v > 0xFFFF) {
            Refuse("the value \"" + field + "\" does not fit a 16-bit register");
            v = 0;
        }
        Word(static_cast<long>(v));
    }

    // A value with an optional unit prefix, in hundredths.
    void Scaled(const CString& field)
    {
        double v = 0.0;
        TextToScaledValue(field, &v);
        double x = v * 100.0;
        // Decimal input times 100 is not exact in binary (0.29 gives
        // 28.999...); nudge by far less than one unit before truncating so a
        // value keeps its own hundredths.
        x += std::fabs(x) * 1e-9;
        // The largest value that fits is 655.35, sent as 65535. The test is written as "not in
        // range" so that a NaN, which fails both comparisons, is refused too.
        if (!(x >= 0.0 && x < 65536.0)) {
            Refuse("the value \"" + field + "\" does not fit a 16-bit register");
            x = 0.0;
        }
        Word(static_cast<long>(std::trunc(x)));
    }

    // A field of hexadecimal digits taken as the register value itself
    // ("3A" gives 003A).
    void HexWord(const CString& field)
    {
        // The length limit keeps the value within 16 bits: four digits reach at most FFFF.
        long v = field.GetLength() <= 4 ? HexValue(field) : -1;
        if (v < 0) {
            Refuse("the field \"" + field + "\" is not a 16-bit hexadecimal value");
            v = 0;
        }
        Word(v);
    }

    // One or two hexadecimal digits as the low byte of a register.
    void HexByte(const CString& field)
    {
        // Unlike HexWord this demands at least one digit, so a missing field is refused rather
        // than sent as 0.
        long v = (field.GetLength() >= 1 && field.GetLength() <= 2) ? HexValue(field) : -1;
        if (v < 0) {
            Refuse("the field \"" + field + "\" is not a hexadecimal byte");
            v = 0;
        }
        Word(v);
    }

    // A channel variable id; "FE" (no variable) is sent as 00FF.
    void ChannelId(const CString& field)
    {
        if (field == "FE")
            Word(0x00FF);
        else
            HexByte(field);
    }

    void Refuse(const CString& why)
    {
        if (!m_bRefused) {
            m_bRefused = true;
            m_r.strRefusal = why;
        }
    }

    // Only records the address. ApplySideEffects stores it on the instrument after the table has
    // run, and not for a refused request.
    void SetLogicAddress(const CString& address)
    {
        m_r.bSetsLogicAddress = TRUE;
        m_r.strLogicAddress = address;
    }

    void ReopenPort() { m_r.bReopensPort = TRUE; }

    // Takes the register count from the values collected, so it must come after the last of them.
    // It returns true for a refused request too: the row did match, and no later row may turn the
    // text into a different request.
    bool Done()
    {
        m_r.wCount = static_cast<WORD>(m_r.awValues.size());
        m_r.nStatus = m_bRefused ? MODBUS_REQUEST_REFUSED : MODBUS_REQUEST_BUILT;
        return true;
    }

private:
    ModbusRequest& m_r;
    bool m_bRefused = false;
};

// Whole compares the entire text, so "R3D" does not match "R3D_1". Contains finds the key anywhere
// in the text. Any leaves the decision to the builder.
enum class Match { Whole, Contains, Any };

// A row: its key test, then either a fixed read (build == nullptr) or a
// builder. A builder returns false when its condition does not hold, and
// the next rows are tried.
struct Row {
    // start and count matter only in a row without a builder; the helpers below set them to 0 for
    // the others.
    const char* key;
    Match match;
    WORD start;
    WORD count;
    bool (*build)(RowBuilder&);
};

constexpr Row Read(const char* key, WORD start, WORD count) { return {key, Match::Whole, start, count, nullptr}; }
constexpr Row Whole(const char* key, bool (*build)(RowBuilder&)) { return {key, Match::Whole, 0, 0, build}; }
constexpr Row Contains(const char* key, bool (*build)(RowBuilder&)) { return {key, Match::Contains, 0, 0, build}; }
constexpr Row Any(bool (*build)(RowBuilder&)) { return {"", Match::Any, 0, 0, build}; }

// --- rows shared by several tables -----------------------------------------

template <WORD Reg, int Pos, int Len>
bool WriteDec(RowBuilder& b)
{
    // WriteDec<0xE031, 4, 4> on "W90=0150" writes 150 to register 0xE031.
    b.Write(Reg);
    b.Dec(b.Field(Pos, Len));
    return b.Done();
}

template <WORD Reg, WORD Value>
bool WriteConst(RowBuilder& b)
{
    b.Write(Reg);
    b.Word(Value);
    return b.Done();
}

// "W84": the new address goes to register 0xE020; frames built after this
// one carry it.
bool RowAddress(RowBuilder& b)
{
    // The text of the field is kept as the new address. If HexByte refuses it, the request is
    // refused and the instrument keeps its old address.
    CString address = b.Field(4, 2);
    b.Write(0xE020);
    b.HexByte(address);
    b.SetLogicAddress(address);
    return b.Done();
}

// The rate stands between position 4 and the first comma: "W80=9600,N,8,1" gives 9600 and so code
// 5. A rate that is not listed gets code 5 as well.
int BaudCode(const CString& t)
{
    switch (AtollC(t.Mid(4, t.Find(',') - 4))) {
    case 300: return 0;
    case 600: return 1;
    case 1200: return 2;
    case 2400: return 3;
    case 4800: return 4;
    case 9600: return 5;
    case 19200: return 6;
    case 38400: return 7;
    case 57600: return 8;
    case 115200: return 9;
    default: return 5;
    }
}

// "W80" of the letter and I-Z tables: only "N" and "E" are known. Register
// 0xE029 is written as 1 in ASCII frames and 0 in RTU frames, as each
// framing's table has it; a text holding both letters takes the "E" values.
bool RowSerialLetter(RowBuilder& b)
{
    b.Write(0xE028);
    b.Word(BaudCode(b.t));
    bool even = b.t.Find('E') >= 0;
    bool none = b.t.Find('N') >= 0;
    if (!even && !none)
        b.Refuse("the parity of \"" + b.t + "\" cannot be set on this instrument");
    b.Word(b.framing == MODBUS_FRAMING_ASCII ? 1 : 0);
    // Here even is 0 and none is 1, the other way round from RowSerialKdx, so the two rows cannot
    // share their parity values.
    b.Word(even ? 0 : 1);
    b.ReopenPort();
    return b.Done();
}

// "W80" of the Kdx tables: parity 0 none, 1 even, 2 odd; data-bits flag.
bool RowSerialKdx(RowBuilder& b)
{
    const CString& t = b.t;
    b.Write(0xE028);
    b.Word(BaudCode(t));
    // The letters are looked for in the order N, E, O, and the first one found decides. A text
    // with none of them is refused, because -1 is no register value.
    int parity = t.Find('N') >= 0 ? 0 : t.Find('E') >= 0 ? 1 : t.Find('O') >= 0 ? 2 : -1;
    if (parity < 0) {
        b.Refuse("the parity of \"" + t + "\" cannot be set on this instrument");
        parity = 0;
    }
    b.Word(parity);
    // Counted from the end because the rate before it varies in length: in "W80=9600,N,7,1" the
    // third character from the end is the "7", which is sent as 0.
    b.Word(t[t.GetLength() - 3] == '7' ? 0 : 1);
    b.ReopenPort();
    return b.Done();
}

// "W9F=" + the reset code of a kind: the selector into 0xE0A0.
template <ResetCodeKind Kind, WORD Selector>
bool RowReset(RowBuilder& b)
{
    // The code comes from the profile, so it is looked up for each request. When it is not in the
    // text the row declines, and the next "W9F=" row can try its own kind. An empty code must
    // decline as well, or "W9F=" alone would match.
    CString code = GetResetCode(Kind);
    if (code.IsEmpty() || b.t.Find("W9F=" + code) < 0)
        return false;
    return WriteConst<0xE0A0, Selector>(b);
}

bool RowWdb(RowBuilder& b)
{
    // "01" and "05" are sent as 0 and 1; other texts go out as their decimal value, so "10" is
    // sent as 10.
    CString f = b.Field(4, 2);
    b.Write(0xE032);
    if (f == "01")
        b.Word(0);
    else if (f == "05")
        b.Word(1);
    else
        b.Dec(f);
    return b.Done();
}

// "W89": the last 13 characters are YYMMDDhhmmss and the weekday.
bool RowClock(RowBuilder& b)
{
    // Taken from the end of the text, so what stands before it does not matter. The weekday is
    // last in the text but fourth in the registers, between the date and the time.
    CString u = b.Last(13);
    b.Write(0xE021);
    for (int p : {0, 2, 4})
        b.Dec(u.Mid(p, 2));
    b.Dec(u.Mid(12, 1));
    for (int p : {6, 8, 10})
        b.Dec(u.Mid(p, 2));
    return b.Done();
}

// "MODBUS_SPECIAL_SETUP_REQUEST=" + kind + channel: one I/O-module block.
bool RowIoRead(RowBuilder& b)
{
    // The text after "=" is the kind and the channel digit, such as "DO2". Output blocks lie 8
    // registers apart, analog ones 4 and input ones 8, so "DO2" reads from 0xE108 and "AO2" from
    // 0xE154. The counts 5, 4 and 3 are the 20, 16 and 12 characters that ModbusInOutSetupToNative
    // requires; change them together.
    CString p = AfterEquals(b.t);
    int k = TextToInt(p.Mid(2, 1));
    if (p.Find("DO") >= 0 && k >= 1 && k <= 6)
        return b.Read(static_cast<WORD>(0xE100 + 8 * (k - 1)), 5);
    if (p.Find("AO") >= 0 && k >= 1 && k <= 4)
        return b.Read(static_cast<WORD>(0xE150 + 4 * (k - 1)), 4);
    if (p.Find("DI") >= 0 && k >= 1 && k <= 4)
        return b.Read(static_cast<WORD>(0xE160 + 8 * (k - 1)), 3);
    return false;
}

struct KeyRegister {
    const char* key;
    WORD reg;
};

// Pulse and alarm keys lead to the same registers, "WA0" and "WA1" both to 0xE100: one output has
// one block, and its second register tells the two uses apart.
constexpr KeyRegister kPulseKeys[] = {{"WA0", 0xE100}, {"WB0", 0xE108}, {"WA4", 0xE110},
                                      {"WB4", 0xE118}, {"WA8", 0xE120}, {"WB8", 0xE128}};
constexpr KeyRegister kAlarmKeys[] = {{"WA1", 0xE100}, {"WB1", 0xE108}, {"WA5", 0xE110},
                                      {"WB5", 0xE118}, {"WA9", 0xE120}, {"WB9", 0xE128}};
constexpr KeyRegister kAnalogKeys[] = {{"WA3", 0xE150}, {"WB3", 0xE154}, {"WA7", 0xE158}, {"WB7", 0xE15C}};
constexpr KeyRegister kInputKeys[] = {{"WA2", 0xE160}, {"WB2", 0xE168}, {"WA6", 0xE170}, {"WB6", 0xE178}};

// The block register of an I/O group: the last of its keys found, in the
// group's order, decides; -1 when the text holds none.
template <size_t N>
long GroupRegister(const CString& t, const KeyRegister (&keys)[N])
{
    long reg = -1;
    for (const KeyRegister& k : keys)
        if (t.Find(k.key) >= 0)
            reg = k.reg;
    return reg;
}

bool RowIoPulse(RowBuilder& b)
{
    // A text without a pulse key is declined before anything is written to the request, so the
    // next rows start from a clean one.
    long reg = GroupRegister(b.t, kPulseKeys);
    if (reg < 0)
        return false;
    b.Write(static_cast<WORD>(reg));
    // "WA0=0A,12.34,100" gives the registers 000A, 3, 100, 1234 and 0. The last field of the text
    // goes before the value, and mode 3 is what DigitalOutput recognises as a pulse.
    b.HexByte(b.Field(4, 2));
    b.Word(3);
    b.Dec(b.Last(3));
    b.Dec(NoDot(b.Field(7, 5)));
    b.Word(0);
    return b.Done();
}

bool RowIoAlarm(RowBuilder& b)
{
    long reg = GroupRegister(b.t, kAlarmKeys);
    if (reg < 0)
        return false;
    b.Write(static_cast<WORD>(reg));
    // "WA1=0A,H,010.00,05,003" gives the registers 000A, 2, 3, 5 and 1000: after the mode the
    // fields go out from the last to the first. The fixed positions rely on zero-filled fields, as
    // DigitalOutput writes them.
    b.ChannelId(b.Field(4, 2));
    b.Word(b.t.Find('H') >= 0 ? 2 : 1);
    b.Dec(b.Last(3));
    b.Dec(b.Field(16, 2));
    b.Scaled(b.Field(9, 6));
    return b.Done();
}

bool RowIoAnalog(RowBuilder& b)
{
    long reg = GroupRegister(b.t, kAnalogKeys);
    if (reg < 0)
        return false;
    b.Write(static_cast<WORD>(reg));
    // "WA3=0A,4,010.00,020.00" gives the registers 000A, 1, 1000 and 2000. A range character other
    // than "0", "4" and "A" is sent as 3.
    b.ChannelId(b.Field(4, 2));
    char range = b.t[7];
    b.Word(range == '0' ? 0 : range == '4' ? 1 : range == 'A' ? 2 : 3);
    b.Scaled(b.Field(9, 6));
    b.Scaled(b.Field(16, 6));
    return b.Done();
}

// Input channels: two-digit fields on the Kdx52x, three-digit on the Kdx7300.
template <int Width>
bool RowIoInput(RowBuilder& b)
{
    long reg = GroupRegister(b.t, kInputKeys);
    if (reg < 0)
        return false;
    b.Write(static_cast<WORD>(reg));
    // The first register is a constant 1. The two numbers start at 6 and, one separator later, at
    // 9 or 10: "WA2=I,12.34" gives 12 and 34 at width 2, "WA2=I,100.005" gives 100 and 5 at width
    // 3.
    b.Word(1);
    b.Dec(b.Field(6, Width));
    b.Dec(b.Field(Width == 2 ? 9 : 10, Width));
    return b.Done();
}

// --- letter family -----------------------------------------------------------

bool LetterR3D3(RowBuilder& b) { return b.Read(0x007C, (Instr().IsKdx507() || Instr().IsKdx505()) ? 0x2C : 0x14); }

bool LetterR3D(RowBuilder& b)
{
    // The length test guards the look at character 5 of the release. An instrument of this kind
    // without "Y" or "D" there reads the same seven registers as "R78" instead of the block at
    // 0x010C.
    CInstrument& in = Instr();
    if (in.IsRzv430()) {
        const CString& rel = in.m_strRelease;
        if (rel.GetLength() >= 8 && (rel[5] == 'Y' || rel[5] == 'D'))
            return b.Read(0x010C, 0x18);
        return b.Read(0xE005, 7);
    }
    return b.Read(0x010C, (in.IsKdx507() && IsReleaseAtLeast(1.05f, in.m_strRelease)) ? 0x18 : 0x14);
}

bool LetterR5F2(RowBuilder& b)
{
    // Register 0xE032 is read along with 0xE031 only where one of these model or release tests
    // holds; the others get a single register.
    CInstrument& in = Instr();
    bool two = in.IsKdx507() || in.IsRzv430() || in.IsRzv6030() || in.IsKdx505()
        || (in.IsSerialIXOrIAOrKdx472() && IsReleaseAtLeast(2.00f, in.m_strRelease));
    return b.Read(0xE031, two ? 2 : 1);
}

bool LetterR5F5(RowBuilder& b) { return b.Read(0xE03C, Instr().IsKdx507() ? 2 : 1); }

// Digital output, decimal-point form.
template <WORD Reg>
bool LetterOutputPoint(RowBuilder& b)
{
    CInstrument& in = Instr();
    b.Write(Reg);
    b.HexByte(b.Field(4, 2));
    b.Word(3);
    // The third register is a constant that depends on the model, 100 or 150; unlike RowIoPulse
    // this row does not take it from the text.
    b.Word(in.IsRzv430() ? 0x0064 : 0x0096);
    CString v = NoDot(b.Field(7, 5));
    // These models get the first three digits of the value: "12.34" becomes "1234" and then "123".
    if (in.IsSerialIXOrIAOrKdx472() || in.IsRzv6030() || in.IsKdx505())
        v = v.Left(3);
    b.Dec(v);
    b.Word(0);
    return b.Done();
}

// Digital output, scaled (alarm) form; the I-Z table always writes mode 2.
template <WORD Reg, bool AlwaysMode2>
bool LetterOutputScaled(RowBuilder& b)
{
    b.Write(Reg);
    b.HexByte(b.Field(4, 2));
    b.Word((AlwaysMode2 || b.t.Find('H') >= 0) ? 2 : 1);
    // The last three characters are taken as hexadecimal digits, so "010" is sent as 0010, that is
    // 16. RowIoAlarm reads the same place as decimal, and the next field is three characters here
    // against two there.
    b.HexWord(b.Last(3));
    b.Dec(b.Field(16, 3));
    b.Scaled(b.Field(9, 6));
    return b.Done();
}

// The two "W9F=" rows share a key on purpose: each builder accepts only its own reset code and
// otherwise passes the text on. The same holds for the repeated keys in the tables below.
const Row kLetterFam[] = {
    Read("R78", 0xE005, 7),
    Read("R3D_1", 0x0000, 0x3C),
    Read("R3D_2", 0x004C, 0x30),
    Whole("R3D_3", LetterR3D3),
    Read("R3D_4", 0x00B0, 0x20),
    Whole("R3D", LetterR3D),
    Read("R7F.001_1", 0xE00F, 1),
    Read("R7F.001", 0xE011, 1),
    Read("R7F.002", 0xE105, 2),
    Read("R5F_1", 0xE028, 3),
    Whole("R5F_2", LetterR5F2),
    Read("R5F_3", 0xE034, 1),
    Read("R5F_4", 0xE038, 1),
    Whole("R5F_5", LetterR5F5),
    Read("R5F_8", 0xE03F, 1),
    Read("R5F_6", 0xE100, 5),
    Read("R5F", 0xE108, 5),
    Contains("W84", RowAddress),
    Contains("WDA", WriteDec<0xE038, 4, 2>),
    Contains("W80", RowSerialLetter),
    Contains("W90", WriteDec<0xE031, 4, 4>),
    Contains("WDB", RowWdb),
    Contains("W92", WriteDec<0xE034, 4, 4>),
    Contains("W98", WriteDec<0xE03C, 4, 2>),
    Contains("W9B", WriteDec<0xE03D, 4, 3>),
    Contains("WDE", WriteDec<0xE03F, 4, 2>),
    Contains("WCE=00", WriteConst<0xE0A1, 1>),
    Contains("W9F=", RowReset<RESET_CODE_INIT_EN, 1>),
    Contains("W9F=", RowReset<RESET_CODE_RESET_HOUR, 5>),
    Contains("WA0", LetterOutputPoint<0xE100>),
    Contains("WA1", LetterOutputScaled<0xE100, false>),
    Contains("WB0", LetterOutputPoint<0xE108>),
    Contains("WB1", LetterOutputScaled<0xE108, false>),
};

// --- I-Z serial family -------------------------------------------------------

const Row kIZ[] = {
    Read("R78", 0xE005, 7),
    Read("R3D_1", 0x0000, 0x2C),
    Read("R3D_2", 0x004C, 0x30),
    Read("R3D", 0x00CC, 4),
    Read("R7F.001_1", 0xE00F, 1),
    Read("R7F.001", 0xE011, 1),
    Read("R5F_1", 0xE028, 3),
    Read("R5F_2", 0xE031, 1),
    Read("R5F_3", 0xE034, 1),
    Read("R5F_4", 0xE038, 1),
    Read("R5F_6", 0xE100, 5),
    Read("R5F", 0xE108, 5),
    Contains("W84", RowAddress),
    Contains("WDA", WriteDec<0xE038, 4, 2>),
    Contains("W80", RowSerialLetter),
    Contains("W90", WriteDec<0xE031, 4, 4>),
    Contains("W92", WriteDec<0xE034, 4, 4>),
    Contains("WCE=00", WriteConst<0xE0A1, 1>),
    Contains("W9F=", RowReset<RESET_CODE_RESET_HOUR, 5>),
    Contains("WA1", LetterOutputScaled<0xE100, true>),
    Contains("WB1", LetterOutputScaled<0xE108, true>),
};

// --- Kdx52x family -----------------------------------------------------------

// The setup layout of the newer KDX 526, KDX 481 and KDX 7140 releases.
bool NewSetupLayout()
{
    // The model must match exactly and the release must reach that model's own limit; other
    // members of the family keep the old layout.
    CInstrument& in = Instr();
    if (!in.IsKdx526Fam())
        return false;
    const CString& m = in.m_strModel;
    const CString& rel = in.m_strRelease;
    return ((m == "KDX 526" || m == "KDX 481") && IsReleaseAtLeast(1.00f, rel))
        || (m == "KDX 7140" && IsReleaseAtLeast(1.06f, rel));
}

// Two rows of the table have the key "R5F", and this test lets exactly one of them accept it.
// Because of the short-circuit a declining row does not touch the request.
bool Kdx52xR5FNew(RowBuilder& b) { return NewSetupLayout() && b.Read(0xE03F, 1); }
bool Kdx52xR5F5New(RowBuilder& b) { return NewSetupLayout() && b.Read(0xE03C, 2); }
bool Kdx52xR5FOld(RowBuilder& b) { return !NewSetupLayout() && b.Read(0xE03C, 1); }

bool Kdx52xW92(RowBuilder& b)
{
    // "W92=0150,010" writes 150 and 10 to two neighbouring registers, where the letter and I-Z
    // tables write only the first.
    b.Write(0xE034);
    b.Dec(b.Field(4, 4));
    b.Dec(b.Field(9, 3));
    return b.Done();
}

// Both the key of the second-part row and the test by which the first-part row steps aside, so the
// two cannot drift apart.
const char kSpecialSetupCommand[] = "MODBUS_SPECIAL_SETUP_COMMAND";

// Harmonics-memory setup, first part: nine hexadecimal pairs and a number.
bool Kdx52xW95(RowBuilder& b)
{
    // The second part also contains "W95", and this row stands before the one for it. Without this
    // test the second part would be sent as the first again.
    if (b.t.Find(kSpecialSetupCommand) >= 0)
        return false;
    b.Write(0xE050);
    // The pairs stand at 4, 7, 10 and so on to 28, with one separator after each. With the number
    // at 31 that makes ten registers, 0xE050 to 0xE059, so the second part goes on at 0xE05A.
    for (int p = 4; p <= 28; p += 3)
        b.HexWord(b.Field(p, 2));
    b.Dec(b.Field(31, 2));
    return b.Done();
}

// Second part: the same "W95=" text queued again behind the special key.
bool Kdx52xSpecialCommand(RowBuilder& b)
{
    // Positions below count from "W95" and not from the start of the text, so they continue the
    // numbering of the first part.
    int at = b.t.Find("W95");
    if (at < 0)
        return false;
    CString u = b.t.Mid(at);
    b.Write(0xE05A);
    // Four groups of four digits, one separator apart, are cut into halves; each half is a
    // register of its own.
    for (int p : {34, 36, 39, 41, 44, 46, 49, 51})
        b.Dec(u.Mid(p, 2));
    return b.Done();
}

// The Any rows look at each text that gets this far, but their builders accept only one that holds
// a key of their I/O group. The "W95" rows after them therefore still get their turn.
const Row kKdx52x[] = {
    Read("R78", 0xE005, 7),
    Read("R3D_1", 0x0000, 0x3C),
    Read("R3D_2", 0x003C, 0x3C),
    Read("R3D_3", 0x0078, 0x3C),
    Read("R3D", 0x00B4, 0x10),
    Read("R61", 0x00C4, 0x24),
    Read("R7F.001", 0xE00F, 7),
    Read("R7F.002", 0xE105, 2),
    Read("R5F_1", 0xE021, 0x0A),
    Read("R5F_2", 0xE031, 2),
    Read("R5F_3", 0xE034, 2),
    Read("R5F_4", 0xE038, 1),
    Whole("R5F", Kdx52xR5FNew),
    Whole("R5F_5", Kdx52xR5F5New),
    Whole("R5F", Kdx52xR5FOld),
    Read("R70", 0xE021, 3),
    Read("R71", 0xE025, 3),
    Contains("MODBUS_SPECIAL_SETUP_REQUEST", RowIoRead),
    Read("R80.0", 0xE050, 0x13),
    Read("R80.7", 0xE050, 0x13),
    Contains("W89", RowClock),
    Contains("W84", RowAddress),
    Contains("WDA", WriteDec<0xE038, 4, 2>),
    Contains("W80", RowSerialKdx),
    Contains("W90", WriteDec<0xE031, 4, 4>),
    Contains("WDB", RowWdb),
    Contains("W92", Kdx52xW92),
    Contains("W98", WriteDec<0xE03C, 4, 2>),
    Contains("W9B", WriteDec<0xE03D, 4, 3>),
    Contains("WDE", WriteDec<0xE03F, 4, 2>),
    Contains("W9F=", RowReset<RESET_CODE_INIT_EN, 1>),
    Contains("W9F=", RowReset<RESET_CODE_INPUT_KDX52X, 3>),
    Contains("W9F=", RowReset<RESET_CODE_FULL, 4>),
    Contains("WCE=00", WriteConst<0xE0A1, 1>),
    Contains("WCE=01", WriteConst<0xE0A1, 2>),
    Contains("WCE=02", WriteConst<0xE0A1, 3>),
    Any(RowIoPulse),
    Any(RowIoAlarm),
    Any(RowIoAnalog),
    Any(RowIoInput<2>),
    Contains("W95", Kdx52xW95),
    Contains(kSpecialSetupCommand, Kdx52xSpecialCommand),
};

// --- Kdx7300 family ----------------------------------------------------------

// "MODBUS_TB_SETUP_REQUEST=TB" + band digit: one 26-register band block.
bool Kdx7300BandRead(RowBuilder& b)
{
    // The digit follows "TB". Blocks are 26 registers long without gaps: band 2 starts at 0xE21A
    // and band "A", the tenth, at 0xE2EA.
    int k = HexDigit(AfterEquals(b.t)[2]);
    if (k < 1 || k > 10)
        return false;
    return b.Read(static_cast<WORD>(0xE200 + 26 * (k - 1)), 0x1A);
}

bool Kdx7300W90(RowBuilder& b)
{
    // The value starts at 7 here, not at 4 as in the other tables, and a second register tells
    // "05" at position 12 (1) from anything else (0).
    b.Write(0xE031);
    b.Dec(b.Field(7, 4));
    b.Word(b.Field(12, 2) == "05" ? 1 : 0);
    return b.Done();
}

bool Kdx7300W92(RowBuilder& b)
{
    // Five consecutive registers from 0xE033. The unit prefix is a single character at 13: "M" is
    // sent as 2, "k" as 1 and anything else as 0.
    b.Write(0xE033);
    b.Dec(b.Field(4, 2));
    b.Dec(b.Field(7, 3));
    b.Dec(b.Field(11, 2));
    char prefix = b.t[13];
    b.Word(prefix == 'M' ? 2 : prefix == 'k' ? 1 : 0);
    b.Dec(b.Field(15, 3));
    return b.Done();
}

bool Kdx7300Wdc(RowBuilder& b)
{
    b.Write(0xE03E);
    // The flag is not sent as it stands: 0 becomes 2 and other numbers become 1.
    b.Word(TextToInt(b.Field(4, 2)) == 0 ? 2 : 1);
    return b.Done();
}

// "W9C=": a number and a time hh:mm written without its separator.
bool Kdx7300W9C(RowBuilder& b)
{
    b.Write(0xE03A);
    b.Dec(b.Field(4, 1));
    // "W9C=1,12:30" gives 1 and 1230: hours and minutes share one decimal register.
    b.Dec(b.Field(6, 2) + b.Field(9, 2));
    return b.Done();
}

// "WD1=": band digit, eight switching points (hh mm band), 7 day flags and
// 12 month flags, the first flag in bit 15. A period text with the day-8
// flag (KDX 7300 / 7140S from 2.00) has it before the months; it is not sent.
bool Kdx7300BandWrite(RowBuilder& b)
{
    CString p = AfterEquals(b.t);
    int k = HexDigit(p[0]);
    // After the refusal k is set to 1 only so that the address below stays inside the blocks; the
    // request is not sent.
    if (k < 1 || k > 10) {
        b.Refuse("the band number of \"" + b.t + "\" is not 1 to A");
        k = 1;
    }
    b.Write(static_cast<WORD>(0xE200 + 26 * (k - 1)));
    p = p.Mid(1);
    // Each pass uses five characters and adds three registers. Eight points make 24 registers, and
    // the two masks complete the block of 26.
    for (int point = 0; point < 8; ++point, p = p.Mid(5)) {
        b.Dec(p.Mid(0, 2));
        b.Dec(p.Mid(2, 2));
        b.Dec(p.Mid(4, 1));
    }
    // Flags are placed from bit 15 downwards, so the days "1100000" give C000. The seven days come
    // first, then the twelve months, each in a register of its own.
    for (int flags : {7, 12}) {
        long mask = 0;
        for (int i = 0; i < flags; ++i)
            if (p[i] == '1')
                mask |= 1L << (15 - i);
        b.Word(mask);
        // After the days the extra flag is stepped over where the text has one. Otherwise it would
        // be read as the first month and the months would shift by one.
        p = p.Mid(flags + (flags == 7 && TimeBandsHaveDay8() ? 1 : 0));
    }
    return b.Done();
}

// The I/O write groups and the band write cannot both occur in one text, so
// their relative order (it differs between the two framings' descriptions)
// does not matter.
const Row kKdx7300[] = {
    Read("R78", 0xE005, 7),
    Read("R3D_1", 0x0000, 0x3C),
    Read("R3D_2", 0x003C, 0x3C),
    Read("R3D_3", 0x0078, 0x3C),
    Read("R3D", 0x00B4, 0x10),
    Read("R61", 0x00C4, 0x24),
    Read("R7F.001", 0xE00F, 7),
    Read("R7F.002", 0xE105, 2),
    Read("R5F_1", 0xE021, 0x0A),
    Read("R5F_2", 0xE031, 8),
    Read("R5F", 0xE03A, 6),
    Read("R70", 0xE021, 3),
    Read("R71", 0xE025, 3),
    Contains("MODBUS_SPECIAL_SETUP_REQUEST", RowIoRead),
    Contains("MODBUS_TB_SETUP_REQUEST", Kdx7300BandRead),
    Contains("W89", RowClock),
    Contains("W84", RowAddress),
    Contains("WDA", WriteDec<0xE038, 4, 2>),
    Contains("W80", RowSerialKdx),
    Contains("W90", Kdx7300W90),
    Contains("W92", Kdx7300W92),
    Contains("W98", WriteDec<0xE03C, 4, 2>),
    Contains("W9B", WriteDec<0xE03D, 4, 3>),
    Contains("WDE", WriteDec<0xE03F, 4, 2>),
    Contains("WDC", Kdx7300Wdc),
    Contains("W9C", Kdx7300W9C),
    Contains("W9F=", RowReset<RESET_CODE_INIT_EN, 1>),
    Contains("W9F=", RowReset<RESET_CODE_TIME_BANDS, 2>),
    Contains("W9F=", RowReset<RESET_CODE_INPUT, 3>),
    Contains("W9F=", RowReset<RESET_CODE_FULL, 4>),
    Any(RowIoPulse),
    Any(RowIoAlarm),
    Any(RowIoAnalog),
    Any(RowIoInput<3>),
    Contains("WD1=", Kdx7300BandWrite),
};

template <size_t N>
void RunTable(const Row (&rows)[N], RowBuilder& b)
{
    // The first row that accepts ends the search, so a specific row must stand before a more
    // general one. A text that no row accepts leaves the request with its initial status.
    for (const Row& row : rows) {
        bool hit = row.match == Match::Whole      ? b.t == row.key
            : row.match == Match::Contains ? b.t.Find(row.key) >= 0
                                           : true;
        if (!hit)
            continue;
        if (!row.build) {
            b.Read(row.start, row.count);
            return;
        }
        // A builder that returns false must not have changed the request, because the following
        // rows work on the same one.
        if (row.build(b))
            return;
    }
}

void ApplySideEffects(const ModbusRequest& r)
{
    // A refused or unmatched request never reaches the instrument, so the address and the port
    // must stay as they are.
    if (r.nStatus != MODBUS_REQUEST_BUILT)
        return;
    // The address changes while the request is being mapped, before it is sent. Whoever frames
    // this request has to fetch the old address first.
    if (r.bSetsLogicAddress && g_pInstrument)
        g_pInstrument->m_strLogicAddress = r.strLogicAddress;
    if (r.bReopensPort)
        if (CMainFrameState* frame = GetMainFrame())
            frame->m_bPortReopenPending = TRUE;
}

// Uses the given table whatever the instrument's own family is. The rows still consult the current
// instrument, and side effects apply as in a normal mapping.
CString AsciiIn(ModbusMapFamily family, const CString& text)
{
    return ModbusRenderAsciiBody(ModbusMapRequestInTable(family, text, MODBUS_FRAMING_ASCII));
}

int RtuIn(ModbusMapFamily family, const CString& text, BYTE* out)
{
    return ModbusRenderRtuBody(ModbusMapRequestInTable(family, text, MODBUS_FRAMING_RTU), out);
}

} // namespace

ModbusMapFamily ModbusMapFamilyOfInstrument()
{
    // The tests run in this order and the first that holds decides the table; an instrument that
    // fits none gets no Modbus map.
    CInstrument* in = g_pInstrument;
    if (!in)
        return MODBUS_MAP_NONE;
    if (in->IsSerialIXOrIAOrKdx472() || in->IsRzv430() || in->IsRzv6030() || in->IsKdx507() || in->IsKdx505())
        return MODBUS_MAP_LETTERFAM;
    if (in->IsSerialIZ())
        return MODBUS_MAP_IZ;
    if (in->IsKdx520Fam() || in->IsKdx526Fam())
        return MODBUS_MAP_KDX52X;
    if (in->IsKdx7300OrKdx7140S())
        return MODBUS_MAP_KDX7300;
    return MODBUS_MAP_NONE;
}

ModbusRequest ModbusMapRequestInTable(ModbusMapFamily family, const CString& text, ModbusFraming framing)
{
    ModbusRequest r;
    if (family == MODBUS_MAP_NONE) {
        r.nStatus = MODBUS_REQUEST_NO_FAMILY;
        return r;
    }
    // Without an instrument the request goes back in its initial status, as if no row had matched.
    if (!g_pInstrument)
        return r;
    // The builder fills r by reference, so r is complete once the table has run.
    RowBuilder b(text, framing, r);
    switch (family) {
    case MODBUS_MAP_LETTERFAM: RunTable(kLetterFam, b); break;
    case MODBUS_MAP_IZ: RunTable(kIZ, b); break;
    case MODBUS_MAP_KDX52X: RunTable(kKdx52x, b); break;
    case MODBUS_MAP_KDX7300: RunTable(kKdx7300, b); break;
    default: break;
    }
    ApplySideEffects(r);
    return r;
}

ModbusRequest ModbusMapRequest(const CString& text, ModbusFraming framing)
{
    // Answered before the family is looked up, since this read is what has to work without
    // g_pInstrument.
    if (text == "R63") {
        // The identification read, also before the model is known.
        ModbusRequest r;
        r.nStatus = MODBUS_REQUEST_BUILT;
        r.byFunction = 0x03;
        r.wStart = 0xE000;
        r.wCount = 5;
        return r;
    }
    return ModbusMapRequestInTable(ModbusMapFamilyOfInstrument(), text, framing);
}

CString ModbusRenderAsciiBody(const ModbusRequest& r)
{
    // An instrument without a map gives "NONE", while a refused or unmatched request gives the
    // empty text, so a caller can tell the two apart.
    if (r.nStatus == MODBUS_REQUEST_NO_FAMILY)
        return "NONE";
    if (r.nStatus != MODBUS_REQUEST_BUILT)
        return CString();
    // The read "R3D_1" becomes "030000003C". A write adds the byte count and the values:
    // "W90=0150" on the letter table becomes "10E0310001020096".
    CString body = FormatC("%02X%04X%04X", r.byFunction, r.wStart, r.wCount);
    if (r.byFunction == 0x10) {
        body.AppendFormat("%02X", 2 * static_cast<int>(r.awValues.size()));
        for (WORD v : r.awValues)
            body.AppendFormat("%04X", v);
    }
    return body;
}

int ModbusRenderRtuBody(const ModbusRequest& r, BYTE* out)
{
    // Zero length stands for each kind of failure here; the ASCII form's "NONE" has no
    // counterpart.
    if (r.nStatus != MODBUS_REQUEST_BUILT || !out)
        return 0;
    int n = 0;
    // Registers go out high byte first. A read takes 5 bytes and a write 6 plus two per register,
    // so 26 registers need 58 bytes; out must have that room, as its size is not passed in.
    out[n++] = r.byFunction;
    out[n++] = static_cast<BYTE>(r.wStart >> 8);
    out[n++] = static_cast<BYTE>(r.wStart & 0xFF);
    out[n++] = static_cast<BYTE>(r.wCount >> 8);
    out[n++] = static_cast<BYTE>(r.wCount & 0xFF);
    if (r.byFunction == 0x10) {
        // The tables write at most 26 registers; the room holds 124.
        size_t count = r.awValues.size() > 124 ? 124 : r.awValues.size();
        // The byte count is a single byte; with at most 124 registers it reaches 248 and cannot
        // wrap.
        out[n++] = static_cast<BYTE>(2 * count);
        for (size_t i = 0; i < count; ++i) {
            out[n++] = static_cast<BYTE>(r.awValues[i] >> 8);
            out[n++] = static_cast<BYTE>(r.awValues[i] & 0xFF);
        }
    }
    return n;
}

// Mapping a text also applies its side effects, so calling this for "W84" changes the instrument's
// address even if the result is never sent.
CString BuildModbusAsciiRequest(CString text) { return ModbusRenderAsciiBody(ModbusMapRequest(text, MODBUS_FRAMING_ASCII)); }

int BuildModbusRtuRequest(CString text, BYTE* out)
{
    return ModbusRenderRtuBody(ModbusMapRequest(text, MODBUS_FRAMING_RTU), out);
}

// These go straight to one table and so skip the special case for "R63" in ModbusMapRequest.
CString ModbusAsciiRequestLetterFam(CString text) { return AsciiIn(MODBUS_MAP_LETTERFAM, text); }
CString ModbusAsciiRequestIZ(CString text) { return AsciiIn(MODBUS_MAP_IZ, text); }
CString ModbusAsciiRequestKdx52x(CString text) { return AsciiIn(MODBUS_MAP_KDX52X, text); }
CString ModbusAsciiRequestKdx7300(CString text) { return AsciiIn(MODBUS_MAP_KDX7300, text); }
int ModbusRtuRequestLetterFam(CString text, BYTE* out) { return RtuIn(MODBUS_MAP_LETTERFAM, text, out); }
int ModbusRtuRequestIZ(CString text, BYTE* out) { return RtuIn(MODBUS_MAP_IZ, text, out); }
int ModbusRtuRequestKdx52x(CString text, BYTE* out) { return RtuIn(MODBUS_MAP_KDX52X, text, out); }
int ModbusRtuRequestKdx7300(CString text, BYTE* out) { return RtuIn(MODBUS_MAP_KDX7300, text, out); }

const char* ResetCodeKey(ResetCodeKind kind)
{
    // A kind outside the arrays gives an empty text, so the result can be used without a null
    // test.
    return (kind >= 0 && kind < RESET_CODE_KIND_COUNT) ? kResetKeys[kind] : "";
}

const char* ResetCodeDefault(ResetCodeKind kind)
{
    return (kind >= 0 && kind < RESET_CODE_KIND_COUNT) ? kResetDefaults[kind] : "";
}

CString GetResetCode(ResetCodeKind kind)
{
    if (kind < 0 || kind >= RESET_CODE_KIND_COUNT)
        return CString();
    // The profile entry takes precedence, with the built-in default behind it. SpanIncluding
    // returns the leading run of digits, so a run of 5 in a text of 5 means digits throughout:
    // "0001x" is rejected. The empty result makes RowReset decline.
    CString code = GetProfileString(RESET_CODES_SECTION, kResetKeys[kind], kResetDefaults[kind]);
    // An empty or shorter code would match other codes' texts.
    if (code.GetLength() != 5 || code.SpanIncluding("0123456789").GetLength() != 5)
        return CString();
    return code;
}

