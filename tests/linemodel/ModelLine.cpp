#include "ModelLine.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "link/LinkTimer.h"
#include "sim/ModbusSim.h"
#include "sim/NativeCodec.h"
#include "sim/SimInstrument.h"

namespace korvane::linemodel {

namespace {

struct FaultEntry {
    Fault fault;
    const char* name;
};
constexpr FaultEntry kFaults[] = {
    {Fault::Clean, "clean"},
    {Fault::Repeat, "repeat"},
    {Fault::Echo, "echo"},
    {Fault::TurnRepeating, "turn-repeating"},
    {Fault::TurnEchoing, "turn-echoing"},
    {Fault::Jitter, "jitter"},
    {Fault::Late, "late"},
    {Fault::LateRefusal, "late-refusal"},
    {Fault::LateRefusalRead, "late-refusal-read"},
    {Fault::Damaged, "damaged"},
    {Fault::RepeatDamaged, "repeat-damaged"},
    {Fault::DamagedTwice, "damaged-twice"},
    {Fault::Stray, "stray"},
    {Fault::StrayStart, "stray-start"},
    {Fault::RequestEcho, "request-echo"},
    {Fault::RequestEchoStray, "request-echo-stray"},
    {Fault::EchoLateTimer, "echo-late-timer"},
    {Fault::EchoStall, "echo-stall"},
};

constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';
// A Modbus read on a serial line waits until the input stops growing for
// about four characters (at 9600 baud: 5 ms).
constexpr long long kModbusQuietMs = 5;
constexpr long long kModbusReadWaitMs = 400;

// The answer time-out of the link at the model's rate (9600 baud), and the
// longer one of a memory download.
int TimeoutMs() { return g_bMemoryDownloadActive ? 4000 : AnswerTimeoutTicks(5) * 10; }

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        out += two;
    }
    return out;
}

// The instrument formats its numbers as instruments do, whatever the
// locale the program's process runs in: "C" for this thread while it answers.
class InstrumentLocale {
public:
    InstrumentLocale()
    {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        m_previous = uselocale(c);
    }
    ~InstrumentLocale() { uselocale(m_previous); }
    InstrumentLocale(const InstrumentLocale&) = delete;
    InstrumentLocale& operator=(const InstrumentLocale&) = delete;

private:
    locale_t m_previous;
};

// The native commands whose answer is the next record or block of a
// download: where a burst of damage hurts most.
bool IsChainRead(const std::string& command)
{
    static const char* const kReads[] = {"R51", "R52", "R52.001", "R53", "R57", "R5B", "R59"};
    for (const char* r : kReads)
        if (command == r)
            return true;
    if (command.size() == 5 && command.compare(0, 4, "R80.") == 0)
        return command[4] != '0' && command[4] != '7';
    return command.compare(0, 6, "R84.00") == 0;
}

// The check byte of a native frame, by the frame's own rule: the XOR of
// every byte from STX through ETX. -1 when the bytes are no native frame.
int NativeCheckByte(const std::string& frame)
{
    if (frame.size() < 3 || frame[0] != kStx || frame[frame.size() - 2] != kEtx)
        return -1;
    unsigned char bcc = 0;
    for (size_t i = 0; i + 1 < frame.size(); ++i)
        bcc ^= static_cast<unsigned char>(frame[i]);
    return bcc;
}

} // namespace

std::string Printable(const std::string& bytes)
{
    std::string out;
    char hex[8];
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

const char* FaultName(Fault fault)
{
    for (const FaultEntry& e : kFaults)
        if (e.fault == fault)
            return e.name;
    return "?";
}

bool FaultByName(const std::string& name, Fault* out)
{
    for (const FaultEntry& e : kFaults)
        if (name == e.name) {
            *out = e.fault;
            return true;
        }
    return false;
}

std::vector<Fault> AllFaults()
{
    std::vector<Fault> all;
    for (const FaultEntry& e : kFaults)
        all.push_back(e.fault);
    return all;
}

std::string FaultPlan::Describe() const
{
    char text[200];
    std::snprintf(text, sizeof text, "%s seed %u: latency %d ms, echo %d ms, turns after %d, repeats %d back, every %d",
        FaultName(fault), seed, latencyMs, echoMs, cleanAnswers, repeatBack, everyNth);
    std::string described = text;
    if (lateTickEvery > 0)
        described += ", a tick in " + std::to_string(lateTickEvery) + " up to " + std::to_string(lateTickMs) +
                     " ms late";
    if (modbusReadAtOnce)
        described += ", a Modbus read returns at once";
    return described;
}

FaultPlan MakePlan(Fault fault, uint32_t seed)
{
    std::mt19937 random(seed * 2654435761u + static_cast<uint32_t>(fault) * 40503u + 17u);
    auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    FaultPlan plan;
    plan.fault = fault;
    plan.seed = seed;
    plan.latencyMs = pick(15, 120);
    plan.echoMs = pick(10, 900);
    plan.cleanAnswers = pick(2, 40);
    plan.repeatBack = pick(1, 3);
    plan.everyNth = pick(1, 4);
    if (fault == Fault::EchoLateTimer) {
        plan.lateTickEvery = pick(2, 8);
        plan.lateTickMs = pick(10, 90);
    }
    plan.modbusReadAtOnce = SeedReadsAtOnce(fault, seed);
    if (const char* atOnce = std::getenv("LINE_MODEL_READ_AT_ONCE"); atOnce && fault != Fault::Clean)
        plan.modbusReadAtOnce = std::string(atOnce) == "1";
    return plan;
}

bool SeedReadsAtOnce(Fault fault, uint32_t seed) { return fault != Fault::Clean && seed % 2 == 0; }

bool IsWriteRequest(const std::string& r)
{
    if (r.rfind("W", 0) == 0)
        return true;
    return r.rfind("modbus ", 0) == 0 && r.size() > 12 && (r.compare(10, 2, "10") == 0 || r.compare(10, 2, "06") == 0);
}

std::string WriteKey(const std::string& r)
{
    if (r.rfind("W89=", 0) == 0)
        return "W89=<clock>";
    if (r.rfind("modbus ", 0) == 0 && r.size() > 16 && r.compare(12, 4, "E021") == 0)
        return r.substr(0, 16) + "<clock>";
    return r;
}

ModelLine::ModelLine(const korvane::sim::InstrumentConfig& config, const std::string& modbus, const FaultPlan& plan)
    : m_plan(plan), m_modbusRtu(modbus == "rtu"), m_modbusAscii(modbus == "ascii"), m_random(plan.seed * 7919u + 3u)
{
    using namespace korvane::sim;
    if (m_modbusRtu || m_modbusAscii)
        m_modbus = std::make_unique<ModbusServer>(m_modbusRtu ? ModbusMode::Rtu : ModbusMode::Ascii, 1, config);
    else
        m_instrument = std::make_unique<SimInstrument>(config);
    m_codec = std::make_unique<NativeCodec>(config.serial);
}

ModelLine::~ModelLine() = default;

void ModelLine::NoteTrace(const std::string& text)
{
    if (m_keepTrace)
        m_trace.push_back(std::to_string(m_nowMs) + text);
}

std::vector<std::string> ModelLine::Trace() const { return m_trace; }

void ModelLine::Deliver(long long atMs, const std::string& bytes, bool mayPause, const std::string& refusalOf)
{
    if (bytes.empty())
        return;
    Delivery d;
    d.atMs = std::max(atMs, m_nowMs);
    d.order = m_order++;
    d.bytes = bytes;
    d.refusalOf = refusalOf;
    // A sender may pause inside a frame: the frame comes in pieces split
    // anywhere, not only at the link's ticks. Never inside an RTU frame,
    // whose end is a pause.
    if (mayPause && !m_modbusRtu && bytes.size() > 2 && std::uniform_int_distribution<int>(0, 3)(m_random) == 0) {
        d.pauseAt = std::uniform_int_distribution<size_t>(1, bytes.size() - 1)(m_random);
        d.pauseMs = std::uniform_int_distribution<int>(1, 25)(m_random);
    }
    const auto at = std::upper_bound(m_pending.begin(), m_pending.end(), d, [](const Delivery& a, const Delivery& b) {
        return a.atMs != b.atMs ? a.atMs < b.atMs : a.order < b.order;
    });
    m_pending.insert(at, std::move(d));
}

std::string ModelLine::Stray(bool startByte)
{
    // Any byte value. A stray start byte comes only right before a frame
    // (whose own start byte follows it), and no end byte after it: a stray
    // start and end byte with no frame between them make a damaged frame,
    // which is another fault.
    static const unsigned char kOften[] = {0x00, 0x00, 0x02, 0x03, 0x20, 0xFF, 0x7F, 'x', '\r', '\n'};
    std::string bytes;
    bool started = false;
    const int n = std::uniform_int_distribution<int>(1, 4)(m_random);
    const int startAt = startByte ? std::uniform_int_distribution<int>(0, n - 1)(m_random) : -1;
    while (static_cast<int>(bytes.size()) < n) {
        if (static_cast<int>(bytes.size()) == startAt) {
            bytes += kStx;
            started = true;
            continue;
        }
        unsigned char c = std::uniform_int_distribution<int>(0, 1)(m_random)
                              ? kOften[std::uniform_int_distribution<size_t>(0, sizeof kOften - 1)(m_random)]
                              : static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 255)(m_random));
        if (c == static_cast<unsigned char>(kStx) && !startByte)
            continue;
        if (c == static_cast<unsigned char>(kEtx) && started)
            continue;
        started = started || c == static_cast<unsigned char>(kStx);
        bytes += static_cast<char>(c);
    }
    return bytes;
}

std::string ModelLine::Damage(const std::string& frame, bool cutOnly)
{
    std::string bytes = frame;
    if (bytes.size() < 4)
        return bytes;
    if (!cutOnly && std::uniform_int_distribution<int>(0, 1)(m_random) == 0) {
        // One byte inside the frame changed.
        const size_t at = std::uniform_int_distribution<size_t>(1, bytes.size() - 3)(m_random);
        bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
    } else {
        // Cut short.
        bytes.resize(std::uniform_int_distribution<size_t>(1, bytes.size() - 1)(m_random));
    }
    return bytes;
}

void ModelLine::Answer(const std::string& key, const std::string& request, const std::string& answer,
                       const std::string& refusal)
{
    ++m_answers;
    const Fault fault = m_plan.fault;
    const bool strikes = (m_answers % m_plan.everyNth) == 0;
    const bool write = IsWriteRequest(key);
    long long at = m_nowMs + m_plan.latencyMs;
    // The request comes back first on a two-wire line.
    if (fault == Fault::RequestEcho || fault == Fault::RequestEchoStray) {
        std::string echo = request;
        if (fault == Fault::RequestEchoStray)
            echo = std::string(1, std::uniform_int_distribution<int>(0, 1)(m_random) ? '\0' : '\xFF') + echo;
        Deliver(m_nowMs + 2, echo, false);
    }
    if (fault == Fault::Jitter)
        at = m_nowMs + std::uniform_int_distribution<int>(10, 700)(m_random);
    if (fault == Fault::Late && strikes)
        at = m_nowMs + std::uniform_int_distribution<int>(m_plan.latencyMs, TimeoutMs() * 9 / 10)(m_random);
    // Once, when the line has given echoes enough to know its delay by,
    // past any hold a copy waits.
    if (fault == Fault::EchoStall && !m_stalled &&
        std::count_if(m_echoesDue.begin(), m_echoesDue.end(), [this](long long due) { return due < m_nowMs; }) >=
            8 + m_plan.cleanAnswers % 8) {
        m_stalled = true;
        at = m_nowMs + std::uniform_int_distribution<int>(m_plan.latencyMs * 3 + 300, TimeoutMs() * 9 / 10)(m_random);
    }
    std::string sent = answer;
    if (!refusal.empty()) {
        sent = refusal;
        at = m_nowMs + std::uniform_int_distribution<int>(TimeoutMs() / 3, TimeoutMs() * 9 / 10)(m_random);
    }
    bool damaged = false;
    // One answer in a few: a line that damages every answer is no line.
    if ((fault == Fault::Damaged || fault == Fault::RepeatDamaged) && m_answers > 1 &&
        m_answers % (m_plan.everyNth + 2) == 0)
        damaged = true;
    if (m_damageBurst > 0) {
        --m_damageBurst;
        damaged = true;
    }
    if (damaged && !sent.empty()) {
        sent = Damage(sent, fault == Fault::RepeatDamaged);
        ++m_facts.damaged;
        if (write)
            ++m_facts.lostWriteAnswers[key];
    }
    if (!refusal.empty() && write)
        ++m_facts.lostWriteAnswers[key];
    if (at - m_nowMs >= TimeoutMs() * 19 / 20) {
        ++m_facts.withheld;
        if (write)
            ++m_facts.lostWriteAnswers[key];
    }
    if (fault == Fault::StrayStart && strikes && !sent.empty())
        sent = Stray(true) + sent;
    if (fault == Fault::Stray && strikes) {
        // In the gap after the request, right before the answer, in the
        // gap before it, or behind it.
        const int where = std::uniform_int_distribution<int>(0, 3)(m_random);
        if (where == 1)
            sent = Stray(false) + sent;
        else if (where == 0)
            Deliver(m_nowMs + 1, Stray(false));
        else if (where == 2)
            Deliver(m_nowMs + (at - m_nowMs) / 2, Stray(false));
        else
            Deliver(at + 1, Stray(false));
    }
    // A repeating line: earlier answers again, before or after this one.
    const bool repeating = fault == Fault::Repeat || fault == Fault::RepeatDamaged ||
                           (fault == Fault::TurnRepeating && m_answers > m_plan.cleanAnswers);
    if (repeating && !m_answered.empty() && (strikes || fault == Fault::TurnRepeating)) {
        const int back = std::min<int>(m_plan.repeatBack, static_cast<int>(m_answered.size()));
        const std::string& old = m_answered[m_answered.size() - static_cast<size_t>(
            std::uniform_int_distribution<int>(1, back)(m_random))];
        long long repeatAt;
        if (fault == Fault::TurnRepeating)
            repeatAt = at - 30; // just before the answer, as a line that repeats packets
        else
            repeatAt = m_nowMs + std::uniform_int_distribution<int>(1, m_plan.latencyMs * 3)(m_random);
        Deliver(repeatAt, old);
    }
    Deliver(at, sent, true, refusal.empty() ? std::string() : key);
    const bool echoing = fault == Fault::Echo || fault == Fault::EchoLateTimer || fault == Fault::EchoStall || (fault == Fault::TurnEchoing && m_answers > m_plan.cleanAnswers);
    if (echoing) {
        Deliver(at + m_plan.echoMs, sent);
        if (!sent.empty())
            m_echoesDue.push_back(at + m_plan.echoMs);
    }
    if (!sent.empty())
        m_answered.push_back(sent);
}

void ModelLine::Write(const char* data, int length)
{
    if (length <= 0)
        return;
    const InstrumentLocale instrumentLocale;
    const std::string request(data, static_cast<size_t>(length));
    NoteTrace(" > " + Printable(request));
    if (const int bcc = NativeCheckByte(request); bcc >= 0)
        m_checkBytes.insert(bcc);
    // The refusal strikes once: the read that is request 2 + seed % 20, or
    // the first write from there on.
    const bool due = !m_refused && static_cast<int>(m_requests.size()) + 1 >= 2 + static_cast<int>(m_plan.seed % 20);
    if (m_modbus) {
        for (const korvane::sim::ModbusExchange& exchange : m_modbus->Feed(data, static_cast<size_t>(length))) {
            m_requests.push_back(exchange.logLine);
            m_lastKey = WriteKey(exchange.logLine);
            if (exchange.answer.empty())
                continue;
            std::string refusal;
            // A read refused with an exception (a read changes nothing it could undo).
            const std::string& log = exchange.logLine;
            const bool write = log.size() > 12 && (log.compare(10, 2, "10") == 0 || log.compare(10, 2, "06") == 0);
            const bool refuseNow = due && log.rfind("modbus ", 0) == 0 && log.size() > 12 &&
                                   ((m_plan.fault == Fault::LateRefusal && write) ||
                                    (m_plan.fault == Fault::LateRefusalRead && log.compare(10, 2, "03") == 0));
            if (refuseNow) {
                m_refused = true;
                ++m_facts.refused;
                m_facts.refusalCodes.insert("exception 04");
                // The server has stored a write already: the program,
                // told it was refused, still has to send it again or say so.
                const uint8_t unit = static_cast<uint8_t>(std::stoi(log.substr(7, 2), nullptr, 16));
                const uint8_t function = static_cast<uint8_t>(std::stoi(log.substr(10, 2), nullptr, 16));
                std::vector<uint8_t> pdu = {unit, static_cast<uint8_t>(function | 0x80), 0x04};
                if (m_modbusRtu) {
                    const uint16_t crc = korvane::sim::ModbusServer::Crc16(pdu.data(), pdu.size());
                    refusal = std::string(pdu.begin(), pdu.end());
                    refusal += static_cast<char>(crc & 0xFF);
                    refusal += static_cast<char>(crc >> 8);
                } else {
                    pdu.push_back(korvane::sim::ModbusServer::Lrc(pdu));
                    refusal = ":" + Hex(pdu) + "\r\n";
                }
            }
            if (m_plan.fault == Fault::DamagedTwice && !m_burstDone &&
                static_cast<int>(m_requests.size()) >= 2 + static_cast<int>(m_plan.seed % 20)) {
                m_burstDone = true;
                m_damageBurst = 2;
            }
            Answer(WriteKey(log), request, exchange.answer, refusal);
        }
        return;
    }
    for (const korvane::sim::NativeRequest& r : m_codec->Feed(data, static_cast<size_t>(length))) {
        if (!r.forMe)
            continue;
        m_requests.push_back(r.command);
        m_lastKey = WriteKey(r.command);
        const bool write = r.command.rfind("W", 0) == 0;
        // Two answers in a row damaged: the first record or block read of a
        // download from request 2 + seed % 20 on (or, without one within
        // twenty more requests, any request).
        if (m_plan.fault == Fault::DamagedTwice && !m_burstDone) {
            const int n = static_cast<int>(m_requests.size());
            const int from = 2 + static_cast<int>(m_plan.seed % 20);
            if (n >= from && (IsChainRead(r.command) || n >= from + 20)) {
                m_burstDone = true;
                m_damageBurst = 2;
            }
        }
        if (!m_plan.refuseRead.empty() && r.command == m_plan.refuseRead) {
            // An instrument that refuses this read, at once and every time.
            ++m_facts.refused;
            m_facts.refusalCodes.insert(m_plan.refusalCode);
            Answer(r.command, request, korvane::sim::NativeCodec::Frame(m_plan.refusalCode), "");
            continue;
        }
        if (due && ((m_plan.fault == Fault::LateRefusal && write) || (m_plan.fault == Fault::LateRefusalRead && !write))) {
            m_refused = true;
            ++m_facts.refused;
            m_facts.refusalCodes.insert("E002");
            // Refused before the instrument did anything with it.
            Answer(WriteKey(r.command), request, "", korvane::sim::NativeCodec::Frame("E002"));
            continue;
        }
        if (auto answer = m_instrument->Answer(r.command))
            Answer(WriteKey(r.command), request, korvane::sim::NativeCodec::Frame(*answer), "");
        else if (m_plan.fault == Fault::RequestEcho || m_plan.fault == Fault::RequestEchoStray)
            Answer(WriteKey(r.command), request, "", "");
    }
}

int ModelLine::Take(char* out, int room, long long until)
{
    int n = 0;
    while (n < room) {
        if (!m_current) {
            if (m_pending.empty())
                break;
            const long long start = std::max(m_pending.front().atMs, m_wireFreeMs);
            if (start > until)
                break;
            m_current = std::make_unique<Delivery>(std::move(m_pending.front()));
            m_pending.erase(m_pending.begin());
            m_current->startedMs = start;
            // A late refusal that comes while another write waits for its
            // answer cannot be told from that write's own refusal: it may
            // cost that write one send more.
            const std::string& of = m_current->refusalOf;
            if (!of.empty() && m_lastKey != of && IsWriteRequest(m_lastKey))
                ++m_facts.lostWriteAnswers[m_lastKey];
        }
        Delivery& d = *m_current;
        if (ArrivalOf(d, d.sent) > until)
            break;
        out[n++] = d.bytes[d.sent++];
        if (d.sent == d.bytes.size()) {
            m_wireFreeMs = ArrivalOf(d, d.sent - 1) + 1;
            m_current.reset();
        }
    }
    return n;
}

int ModelLine::Read(char* buffer, int room)
{
    // The serial read of a Modbus link waits 200 ms, takes the input count,
    // waits 200 ms more and counts again until two counts agree, whether
    // anything came or not: the time it waits passes on the line too. Read
    // at once, it takes what has come, and what follows within a moment.
    if (m_modbus && !m_plan.modbusReadAtOnce)
        m_nowMs += kModbusReadWaitMs;
    int n = Take(buffer, room, m_nowMs);
    if (n > 0 && m_modbus) {
        for (;;) {
            long long next = -1;
            if (m_current)
                next = ArrivalOf(*m_current, m_current->sent);
            else if (!m_pending.empty())
                next = std::max(m_pending.front().atMs, m_wireFreeMs);
            const long long last = m_nowMs;
            if (next < 0 || next > last + kModbusQuietMs || n >= room)
                break;
            m_nowMs = std::max(m_nowMs, next);
            n += Take(buffer + n, room - n, m_nowMs);
        }
    }
    if (n > 0)
        NoteTrace(" < " + Printable(std::string(buffer, static_cast<size_t>(n))));
    return n;
}

} // namespace korvane::linemodel
