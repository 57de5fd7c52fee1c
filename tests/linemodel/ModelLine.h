#pragma once
// A modelled serial line between the program's link and the simulator's
// instrument, on a virtual clock: each request goes to the instrument at
// once, its answer comes back after a latency, and a fault plan adds what a
// real line does to the bytes (repeats, echoes, late answers and refusals,
// damaged frames, stray bytes, the request echoed).
#include <cstdint>
#include <map>
#include <memory>
#include <random>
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
    Stray,          // stray bytes and NULs before or between frames
    RequestEcho,    // the request comes back before the answer (two-wire)
    RequestEchoStray, // the same with a stray byte before the echo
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
    std::string Describe() const;
};
// The plan a seed gives for a fault (deterministic).
FaultPlan MakePlan(Fault fault, uint32_t seed);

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
    // they arrive), with the virtual time.
    const std::vector<std::string>& Trace() const { return m_trace; }
    // Bytes still on their way.
    bool Quiet() const { return m_pending.empty(); }

private:
    struct Delivery {
        long long atMs;
        long long order;
        std::string bytes;
    };
    void Deliver(long long atMs, const std::string& bytes);
    void Answer(const std::string& request, const std::string& answer, const std::string& refusal);
    std::string Damage(const std::string& frame);
    std::string Stray();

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
    std::vector<std::string> m_requests;
    std::vector<std::string> m_answered; // answers as sent, newest last
    std::vector<Delivery> m_pending;
    std::vector<std::string> m_trace;
    long long m_lastDeliveryMs = 0;
};

} // namespace korvane::linemodel
