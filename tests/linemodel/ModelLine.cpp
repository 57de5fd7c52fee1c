#include "ModelLine.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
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
    {Fault::Stray, "stray"},
    {Fault::RequestEcho, "request-echo"},
    {Fault::RequestEchoStray, "request-echo-stray"},
};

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
    return text;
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
    return plan;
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

void ModelLine::Deliver(long long atMs, const std::string& bytes)
{
    if (bytes.empty())
        return;
    m_pending.push_back(Delivery{std::max(atMs, m_nowMs), m_order++, bytes});
}

std::string ModelLine::Stray()
{
    // NULs, a blank, noise; never a frame's start.
    static const char kStray[] = {'\0', '\0', ' ', '\xFF', '\x7F', 'x', '\r', '\n'};
    std::string bytes;
    const int n = std::uniform_int_distribution<int>(1, 3)(m_random);
    for (int i = 0; i < n; ++i)
        bytes += kStray[std::uniform_int_distribution<int>(0, sizeof kStray - 1)(m_random)];
    return bytes;
}

std::string ModelLine::Damage(const std::string& frame)
{
    std::string bytes = frame;
    if (bytes.size() < 4)
        return bytes;
    if (std::uniform_int_distribution<int>(0, 1)(m_random) == 0) {
        // One byte inside the frame changed.
        const size_t at = std::uniform_int_distribution<size_t>(1, bytes.size() - 3)(m_random);
        bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
    } else {
        // Cut short.
        bytes.resize(std::uniform_int_distribution<size_t>(1, bytes.size() - 1)(m_random));
    }
    return bytes;
}

void ModelLine::Answer(const std::string& request, const std::string& answer, const std::string& refusal)
{
    ++m_answers;
    const Fault fault = m_plan.fault;
    const bool strikes = (m_answers % m_plan.everyNth) == 0;
    long long at = m_nowMs + m_plan.latencyMs;
    // The request comes back first on a two-wire line.
    if (fault == Fault::RequestEcho || fault == Fault::RequestEchoStray) {
        std::string echo = request;
        if (fault == Fault::RequestEchoStray)
            echo = std::string(1, std::uniform_int_distribution<int>(0, 1)(m_random) ? '\0' : '\xFF') + echo;
        Deliver(m_nowMs + 2, echo);
    }
    if (fault == Fault::Jitter)
        at = m_nowMs + std::uniform_int_distribution<int>(10, 700)(m_random);
    if (fault == Fault::Late && strikes)
        at = m_nowMs + std::uniform_int_distribution<int>(m_plan.latencyMs, TimeoutMs() * 9 / 10)(m_random);
    std::string sent = answer;
    if (!refusal.empty()) {
        sent = refusal;
        at = m_nowMs + std::uniform_int_distribution<int>(TimeoutMs() / 3, TimeoutMs() * 9 / 10)(m_random);
    }
    // One answer in a few: a line that damages every answer is no line.
    if (fault == Fault::Damaged && m_answers > 1 && m_answers % (m_plan.everyNth + 2) == 0)
        sent = Damage(sent);
    if (fault == Fault::Stray && strikes) {
        // Before the answer, right before it, or behind it.
        const int where = std::uniform_int_distribution<int>(0, 2)(m_random);
        const long long strayAt = where == 0 ? m_nowMs + 1 : where == 1 ? at : at + 1;
        if (where == 1)
            sent = Stray() + sent;
        else
            Deliver(strayAt, Stray());
    }
    // A repeating line: earlier answers again, before or after this one.
    const bool repeating = fault == Fault::Repeat || (fault == Fault::TurnRepeating && m_answers > m_plan.cleanAnswers);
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
    Deliver(at, sent);
    const bool echoing = fault == Fault::Echo || (fault == Fault::TurnEchoing && m_answers > m_plan.cleanAnswers);
    if (echoing)
        Deliver(at + m_plan.echoMs, sent);
    if (!sent.empty())
        m_answered.push_back(sent);
}

void ModelLine::Write(const char* data, int length)
{
    if (length <= 0)
        return;
    const InstrumentLocale instrumentLocale;
    const std::string request(data, static_cast<size_t>(length));
    m_trace.push_back(std::to_string(m_nowMs) + " > " + Printable(request));
    // The refusal strikes once: the read that is request 2 + seed % 20, or
    // the first write from there on.
    const bool due = !m_refused && static_cast<int>(m_requests.size()) + 1 >= 2 + static_cast<int>(m_plan.seed % 20);
    if (m_modbus) {
        for (const korvane::sim::ModbusExchange& exchange : m_modbus->Feed(data, static_cast<size_t>(length))) {
            m_requests.push_back(exchange.logLine);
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
            Answer(request, exchange.answer, refusal);
        }
        return;
    }
    for (const korvane::sim::NativeRequest& r : m_codec->Feed(data, static_cast<size_t>(length))) {
        if (!r.forMe)
            continue;
        m_requests.push_back(r.command);
        const bool write = r.command.rfind("W", 0) == 0;
        if (!m_plan.refuseRead.empty() && r.command == m_plan.refuseRead) {
            // An instrument that refuses this read, at once and every time.
            Answer(request, korvane::sim::NativeCodec::Frame(m_plan.refusalCode), "");
            continue;
        }
        if (due && ((m_plan.fault == Fault::LateRefusal && write) || (m_plan.fault == Fault::LateRefusalRead && !write))) {
            m_refused = true;
            // Refused before the instrument did anything with it.
            Answer(request, "", korvane::sim::NativeCodec::Frame("E002"));
            continue;
        }
        if (auto answer = m_instrument->Answer(r.command))
            Answer(request, korvane::sim::NativeCodec::Frame(*answer), "");
        else if (m_plan.fault == Fault::RequestEcho || m_plan.fault == Fault::RequestEchoStray)
            Answer(request, "", "");
    }
}

int ModelLine::Read(char* buffer, int room)
{
    std::stable_sort(m_pending.begin(), m_pending.end(), [](const Delivery& a, const Delivery& b) {
        return a.atMs != b.atMs ? a.atMs < b.atMs : a.order < b.order;
    });
    int n = 0;
    while (!m_pending.empty() && m_pending.front().atMs <= m_nowMs && n < room) {
        Delivery& d = m_pending.front();
        const int take = std::min<int>(room - n, static_cast<int>(d.bytes.size()));
        std::copy(d.bytes.begin(), d.bytes.begin() + take, buffer + n);
        n += take;
        m_trace.push_back(std::to_string(m_nowMs) + " < " + Printable(d.bytes.substr(0, static_cast<size_t>(take))));
        if (take < static_cast<int>(d.bytes.size())) {
            d.bytes.erase(0, static_cast<size_t>(take));
            break;
        }
        m_pending.erase(m_pending.begin());
    }
    return n;
}

} // namespace korvane::linemodel
