#pragma once
// The Modbus side of the simulator: requests in Modbus ASCII (":", hex, LRC,
// CR LF) or RTU (bytes, CRC-16) to one unit address, answered from a map of
// 65536 holding registers with functions 03 and 16. The identification
// (0xE000, five registers) and release (0xE005, seven registers) hold the
// instrument's texts, one character per byte; the live readings
// (0x0000-0x01FF) are zeros, unless a values file or a drift seed is given:
// then a letter-family instrument (serial starting with 'I') fills the
// registers of its five reads, four registers per value (sign and magnitude
// in thousandths), from that file (drifted) at every read; a KDX 520 or
// KDX 526 (and a KDX 7300 or KDX 7140S) fills its 49 reading fields from
// register 0, and its short page
// of nine from 0xC4, the same way, always.
// A KDX 7300 or KDX 7140S starts with a setup of its own in its three setup
// blocks (0xE021, 0xE031, 0xE03A). Writes are stored and acknowledged, so
// the setup blocks read back what was written. A write to
// register 0xE020 gives the unit its new address after the acknowledgement.
// "--answer W89=E0nn" refuses the clock write (from 0xE021) with exception nn.
//
// Written apart from the program's own framing so the two check each other.
#include <cstdint>
#include <string>
#include <vector>

#include "SimInstrument.h"

namespace korvane::sim {

enum class ModbusMode { Ascii, Rtu };

struct ModbusExchange {
    std::string logLine; // "modbus <address> <function and data in hex>" or "ignored ..."
    std::string answer;  // bytes to send back; empty for none
};

class ModbusServer {
public:
    ModbusServer(ModbusMode mode, int unit, const InstrumentConfig& instrument);

    // Feeds received bytes; one exchange per complete request. Frames that
    // fail their check are dropped without an answer.
    std::vector<ModbusExchange> Feed(const char* data, size_t length);

    uint16_t Register(int address) const { return m_registers[static_cast<size_t>(address & 0xFFFF)]; }
    int Unit() const { return m_unit; }

    static uint16_t Crc16(const uint8_t* data, size_t length);
    static uint8_t Lrc(const std::vector<uint8_t>& bytes);

private:
    void StoreText(int address, int registers, const std::string& text);
    // The setup registers a family starts with (zeros for the others).
    void StoreSetupImage();
    // The letter family's readings: field k of the joined reads.
    void StoreReadings();
    void StoreField(int field, double value, double scale);
    // One value in the four registers from address: sign and magnitude.
    void StoreAt(int address, double value, double scale);
    static constexpr int kClockRegister = 0xE021;
    // The exception code the clock write is refused with (0: accepted).
    int ClockRefusal() const;
    // The answer PDU of a request PDU (an exception for what is not served).
    std::vector<uint8_t> Execute(const std::vector<uint8_t>& pdu);
    void Handle(const std::vector<uint8_t>& frame, std::vector<ModbusExchange>& out);
    void FeedRtu(std::vector<ModbusExchange>& out);
    void FeedAscii(std::vector<ModbusExchange>& out);
    std::string Encode(const std::vector<uint8_t>& frame) const;

    ModbusMode m_mode;
    int m_unit;
    std::vector<uint16_t> m_registers;
    std::string m_buffer;
    InstrumentConfig m_instrument;
    SimReadings m_readings;
};

} // namespace korvane::sim
