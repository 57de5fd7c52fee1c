#pragma once
// A modelled serial line between the program's link and the simulator's
// instrument, on a virtual clock: each request goes to the instrument at
// once, its answer comes back after a latency, byte by byte at the line's
// speed (9600 baud: a byte a millisecond), and a fault plan adds what a
// real line does to the bytes (repeats, echoes, late answers and refusals,
// damaged frames, stray bytes of any value, the request echoed). The line
// notes what it did (LineFacts), so that what the program tells the user
// can be judged against the fault that happened.
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "link/LinkGlobals.h"

namespace korvane::sim {
class SimInstrument;
class ModbusServer;
class NativeCodec;
struct InstrumentConfig;
} // namespace korvane::sim

namespace korvane::linemodel {

// What the line does to the answers.
enum class Fault {
    Clean,          // every answer once, after a steady latency
    Repeat,         // earlier answers come again, at any offset
    Echo,           // each answer again a fixed delay after it
    TurnRepeating,  // clean for k answers, then repeating
    TurnEchoing,    // clean for k answers, then echoing
    Jitter,         // answer times vary
    Late,           // some answers come late, up to the time-out
    LateRefusal,    // the instrument refuses a write once, late
    LateRefusalRead, // the instrument refuses a read once, late
    Damaged,        // a frame with a wrong byte, or cut short
    RepeatDamaged,  // a repeating line that also cuts an answer short now and then
    DamagedTwice,   // one answer and the answer to its repeat damaged
    Stray,          // stray bytes of any value but STX before, between and in the gaps of frames
    StrayStart,     // a stray STX (among other stray bytes) right before frames
    RequestEcho,    // the request comes back before the answer (two-wire)
    RequestEchoStray, // the same with a stray byte before the echo
    EchoLateTimer,  // an echoing line, read by a program whose timer now and then fires late (a loaded machine)
    EchoStall,      // an echoing line whose instrument stalls once, its echoes learned: one answer after the hold (up to the time-out)
};
const char* FaultName(Fault fault);
// Bytes as text, with "\xNN" for the others.
std::string Printable(const std::string& bytes);
bool FaultByName(const std::string& name, Fault* out);
std::vector<Fault> AllFaults();

// The parameters a plan's seed draws for its fault.
struct FaultPlan {
    Fault fault = Fault::Clean;
    uint32_t seed = 0;
    int latencyMs = 40;        // the steady answer time
    int echoMs = 0;            // Echo / TurnEchoing: the echo's delay
    int cleanAnswers = 0;      // Turn*: answers before the line turns
    int repeatBack = 1;        // Repeat: how many answers back a repeat reaches
    int everyNth = 1;          // how often the fault strikes (1: every answer)
    std::string refuseRead;    // a native read the instrument answers with refusalCode every time
    std::string refusalCode = "E002";
    // EchoLateTimer: about one tick in lateTickEvery fires up to lateTickMs late.
    int lateTickEvery = 0;
    int lateTickMs = 0;
    // A Modbus read that returns at once with what has come, as the link's
    // read over TCP does; else the serial read, which waits 400 ms and more.
    bool modbusReadAtOnce = false;
    std::string Describe() const;
};
// The plan a seed gives for a fault (deterministic). Even seeds read Modbus
// at once, odd ones as the serial read (LINE_MODEL_READ_AT_ONCE=0 or 1 in the
// environment chooses for every seed); the clean line reads as the serial read.
FaultPlan MakePlan(Fault fault, uint32_t seed);
// The Modbus read a seed chooses for a fault, the environment aside.
bool SeedReadsAtOnce(Fault fault, uint32_t seed);

// What the line and the instrument did in a run, beyond the clean line.
struct LineFacts {
    int damaged = 0;   // frames that came with a wrong byte or cut short
    int withheld = 0;  // answers that never came, or came after the request's time-out
    int refused = 0;   // requests the instrument refused
    std::set<std::string> refusalCodes;
    // Per write: how many of its sends got an answer that was lost on the
    // line (damaged, cut, refused, withheld). Each may cost one send more.
    std::map<std::string, int> lostWriteAnswers;
};

// The text a write is compared by: the clock's own time left out.
std::string WriteKey(const std::string& request);
// Whether the instrument took the request (as ModelLine::Requests gives it) as a write.
bool IsWriteRequest(const std::string& request);

class ModelLine : public ILinkLine {
public:
    ModelLine(const korvane::sim::InstrumentConfig& config, const std::string& modbus, const FaultPlan& plan);
    ~ModelLine() override;

    void Write(const char* data, int length) override;
    int Read(char* buffer, int room) override;

    // The virtual clock, in milliseconds from the start.
    long long NowMs() const { return m_nowMs; }
    void Advance(long long ms) { m_nowMs += ms; }

    // Requests as the instrument took them ("W80=..." native, "modbus 01 10..."),
    // and the answers it gave.
    const std::vector<std::string>& Requests() const { return m_requests; }
    // What went over the line, for a replay: "> request", "< bytes" (when
    // they arrive), with the virtual time. Kept only when asked for.
    std::vector<std::string> Trace() const;
    void KeepTrace(bool keep) { m_keepTrace = keep; }
    const LineFacts& Facts() const { return m_facts; }
    // Bytes still on their way.
    bool Quiet() const { return m_pending.empty() && !m_current; }
    // The check bytes of the native requests written, as the line computed them.
    const std::set<int>& RequestCheckBytes() const { return m_checkBytes; }
    // The instrument the line talks to (native families).
    korvane::sim::SimInstrument* Instrument() { return m_instrument.get(); }

private:
    struct Delivery {
        long long atMs;  // when its first byte may go out
        long long order;
        std::string bytes;
        size_t pauseAt = 0; // a pause of pauseMs before this byte (0: none)
        int pauseMs = 0;
        long long startedMs = -1;
        size_t sent = 0;
        std::string refusalOf; // a refusal: the request it refuses
    };
    void Deliver(long long atMs, const std::string& bytes, bool mayPause = true, const std::string& refusalOf = "");
    void Answer(const std::string& key, const std::string& request, const std::string& answer,
                const std::string& refusal);
    std::string Damage(const std::string& frame, bool cutOnly);
    // Stray bytes; with startByte, at least one STX among them (never
    // followed by an ETX: that would make a damaged frame).
    std::string Stray(bool startByte);
    // When byte k of the delivery is on the line.
    static long long ArrivalOf(const Delivery& d, size_t k) { return d.startedMs + static_cast<long long>(k) + (d.pauseMs > 0 && k >= d.pauseAt ? d.pauseMs : 0); }
    // Moves bytes that have arrived by `until` into out (at most room).
    int Take(char* out, int room, long long until);
    void NoteTrace(const std::string& text);

    FaultPlan m_plan;
    bool m_modbusRtu = false;
    bool m_modbusAscii = false;
    std::unique_ptr<korvane::sim::SimInstrument> m_instrument;
    std::unique_ptr<korvane::sim::ModbusServer> m_modbus;
    std::unique_ptr<korvane::sim::NativeCodec> m_codec;
    std::mt19937 m_random;
    long long m_nowMs = 0;
    long long m_order = 0;
    int m_answers = 0;
    bool m_refused = false;
    int m_damageBurst = 0; // DamagedTwice: answers still to damage
    bool m_burstDone = false;
    bool m_stalled = false;                // EchoStall: the stall came
    std::vector<long long> m_echoesDue;    // when each echo was due
    std::vector<std::string> m_requests;
    std::string m_lastKey; // of the request written last
    std::vector<std::string> m_answered; // answers as sent, newest last
    std::vector<Delivery> m_pending;     // by atMs, then order
    std::unique_ptr<Delivery> m_current; // the delivery on the wire
    long long m_wireFreeMs = 0;          // when the last delivery's last byte went
    bool m_keepTrace = false;
    std::vector<std::string> m_trace;
    LineFacts m_facts;
    std::set<int> m_checkBytes;
};

} // namespace korvane::linemodel
