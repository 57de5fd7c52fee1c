/*
 * Answers Modbus requests out of one register array, which the constructor seeds with texts and
 * setup words. Feed appends the received bytes to m_buffer, the framing of the chosen mode cuts
 * out frames whose check holds, and Handle compares the unit address, runs Execute and encodes the
 * reply. A read that starts low in the map first refreshes the readings in that same array, so
 * they can replace what a client wrote there. Buffer, registers and unit address persist between
 * calls: a request may arrive in pieces, and a write shows in later reads.
 */
#include "ModbusSim.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "SimFamilies.h"
#include "platform/HexDigit.h"

namespace korvane::sim {

namespace {

std::string HexOf(const std::vector<uint8_t>& bytes)
{
    std::string s;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        s += two;
    }
    return s;
}

// The top bit marks a refusal: function 0x10 comes back as 0x90. Handle relies on this to tell a
// completed write from a refused one.
std::vector<uint8_t> Exception(uint8_t function, uint8_t code) { return {static_cast<uint8_t>(function | 0x80), code}; }

constexpr size_t kMaxRtuFrame = 256;

} // namespace

// The array spans the full 16-bit address range, so a register number is its index. At two
// characters per register the serial keeps at most 10 characters and the release at most 14.
ModbusServer::ModbusServer(ModbusMode mode, int unit, const InstrumentConfig& instrument)
    : m_mode(mode), m_unit(unit), m_registers(0x10000, 0), m_instrument(instrument), m_readings(instrument.valuesPath, instrument.driftSeed)
{
    StoreText(0xE000, 5, instrument.serial);
    StoreText(0xE005, 7, instrument.release);
    StoreSetupImage();
}

void ModbusServer::StoreSetupImage()
{
    const std::string& serial = m_instrument.serial;
    // The letter families: port 9600; over ASCII even parity and 7 data
    // bits (register 0xE029 1, 0xE02A 0), over RTU no parity and 8, as the
    // program's write of these registers leaves them for each framing.
    if (!serial.empty() && serial[0] == 'I') {
        const bool ascii = m_mode == ModbusMode::Ascii;
        // These are the registers that the last three words of the first block below fill for the
        // other families: 0xE021 + 7 is 0xE028.
        m_registers[0xE028] = 5;
        m_registers[0xE029] = ascii ? 1 : 0;
        m_registers[0xE02A] = ascii ? 0 : 1;
        return;
    }
    // The KDX 7300 and KDX 7140S: the three setup blocks from 0xE021.
    if (serial.size() < 4 || serial[0] != 'Z' || (serial[3] != 'H' && serial[3] != 'J'))
        return;
    struct Block {
        int start;
        std::vector<uint16_t> words;
    };
    const Block blocks[] = {
        // Clock 13/12/26 14:30:00, day 1; port 9600, N, 8.
        {0xE021, {13, 12, 26, 1, 14, 30, 0, 5, 0, 1}},
        // Current range 5 A on a 5 A input; voltage input 1, primary
        // 20.00 kV, secondary 100 V; wiring code 4.
        {0xE031, {5, 1, 1, 20, 0, 1, 100, 4}},
        // Synchronisation 0 at 50.00 Hz, integration 15 min, light-on 60 s,
        // WDC code 1, option 0.
        {0xE03A, {0, 5000, 15, 60, 1, 0}},
    };
    // Word i lands at start + i, so the blocks end at 0xE02A, 0xE038 and 0xE03F and do not
    // overlap. StoreReadings writes far below them, which leaves them as last written.
    for (const Block& block : blocks)
        for (size_t i = 0; i < block.words.size(); ++i)
            m_registers[static_cast<size_t>(block.start) + i] = block.words[i];
}

// The first character of a pair takes the high byte: "AB1" becomes 0x4142, 0x3100. Missing
// characters are stored as zero bytes, and text beyond the given registers is cut off.
void ModbusServer::StoreText(int address, int registers, const std::string& text)
{
    for (int i = 0; i < registers; ++i) {
        auto at = [&](size_t k) { return k < text.size() ? static_cast<uint8_t>(text[k]) : 0; };
        m_registers[static_cast<size_t>(address + i)] =
            static_cast<uint16_t>(at(2 * static_cast<size_t>(i)) << 8 | at(2 * static_cast<size_t>(i) + 1));
    }
}

// Bitwise CRC with the reflected polynomial 0xA001, low bit first, starting from 0xFFFF. On the
// wire its low byte goes first, which Encode and FeedRtu must both keep to.
uint16_t ModbusServer::Crc16(const uint8_t* data, size_t length)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// Two's complement of the byte sum, so that the bytes and their check add up to 0 modulo 256: 01
// 03 sums to 04 and gives FC.
uint8_t ModbusServer::Lrc(const std::vector<uint8_t>& bytes)
{
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = static_cast<uint8_t>(sum + b);
    return static_cast<uint8_t>(-sum);
}

// The reads leave gaps, so one formula cannot serve every field: field 14 starts at register 56,
// field 15 at 76 and field 31 at 124 + 4 * 4 = 140.
void ModbusServer::StoreField(int field, double value, double scale)
{
    // The five reads of the chain: 60 registers from 0, 48 from 76, 44 from
    // 124, 32 from 176 and 20 from 268.
    int address = 0;
    if (field < 15)
        address = 4 * field;
    else if (field < 27)
        address = 76 + 4 * (field - 15);
    else if (field < 38)
        address = 124 + 4 * (field - 27);
    else if (field < 46)
        address = 176 + 4 * (field - 38);
    else
        address = 268 + 4 * (field - 46);
    StoreAt(address, value, scale);
}

// Not two's complement: the magnitude is scaled and rounded, then bit 63 is set for a negative
// value. The most significant word comes first, so -1.5 at scale 1000 is stored as 0x8000, 0, 0,
// 0x05DC.
void ModbusServer::StoreAt(int address, double value, double scale)
{
    uint64_t magnitude = static_cast<uint64_t>(std::llround(std::fabs(value) * scale));
    if (value < 0)
        magnitude |= uint64_t {1} << 63;
    for (int i = 0; i < 4; ++i)
        m_registers[static_cast<size_t>(address + i)] = static_cast<uint16_t>(magnitude >> (48 - 16 * i));
}

void ModbusServer::StoreReadings()
{
    const bool drift = m_instrument.driftSeed != 0;
    const ReadingFamily family = ReadingFamilyOf(m_instrument.serial, m_instrument.release);
    // The KDX 7300 and KDX 7140S of the KDX 9200 group share the KDX 52x
    // layout over Modbus.
    const bool kdx52x =
        family == ReadingFamily::Kdx520 || family == ReadingFamily::Kdx526 || family == ReadingFamily::Kdx9200Group;
    if (m_instrument.serial.empty() || (m_instrument.serial[0] != 'I' && !kdx52x))
        return;
    // Without a values file or drift a letter family keeps its registers as they are. The KDX 52x
    // layout is filled regardless.
    if (!kdx52x && m_instrument.valuesPath.empty() && !drift)
        return;
    std::map<int, double> values = m_readings.Now();
    if (kdx52x) {
        // 49 fields of four registers from register 0, in the order of the
        // families' chain (-1: a field the instrument leaves unused).
        static const int kFields[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, -1, 52, 53, 54, 15, 16, 17, 18,
            19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 55, 31, 32, 33, 34, 48, 49, 50, -1, -1, 30, 56, 60, 61, 59};
        // The index gives the place in the map, the entry the code to look up: k = 16 takes code
        // 52 into registers 64 to 67. Unused fields and codes without a value are written as 0, so
        // no old number stays behind. The 49 fields end at register 195, directly before the short
        // page.
        for (size_t k = 0; k < sizeof kFields / sizeof kFields[0]; ++k) {
            const auto it = values.find(kFields[k]);
            StoreAt(4 * static_cast<int>(k), kFields[k] < 0 || it == values.end() ? 0.0 : it->second, 1000.0);
        }
        // The short page after them, nine fields from register 0xC4.
        static const int kPage[] = {36, 35, 80, 90, 91, 92, 94, 93, 81};
        for (size_t k = 0; k < sizeof kPage / sizeof kPage[0]; ++k) {
            const auto it = values.find(kPage[k]);
            StoreAt(0xC4 + 4 * static_cast<int>(k), it == values.end() ? 0.0 : it->second, 1000.0);
        }
        return;
    }
    // Codes 0 to 26 and 31 serve as their own field numbers. Code 63 goes to field 43, register
    // 196, in tenths, so 50.0 is stored as 500. Other codes are skipped.
    for (const auto& [code, value] : values) {
        if (code >= 0 && code <= 26)
            StoreField(code, value, 1000.0);
        else if (code == 31)
            StoreField(31, value, 1000.0);
        else if (code == 63)
            StoreField(43, value, 10.0);
    }
}

// Only an "E" with three digits other than "E000" refuses: "E003" gives 3, which Execute returns
// as exception 3. A missing or differently formed answer gives 0, and the write goes through.
int ModbusServer::ClockRefusal() const
{
    const auto given = m_instrument.answers.find("W89");
    if (given == m_instrument.answers.end())
        return 0;
    const std::string& code = given->second;
    if (code.size() != 4 || code[0] != 'E' || code == "E000")
        return 0;
    int value = 0;
    for (size_t i = 1; i < 4; ++i) {
        if (code[i] < '0' || code[i] > '9')
            return 0;
        value = value * 10 + (code[i] - '0');
    }
    return value & 0xFF;
}

// The PDU must hold at least the function byte, which is read before the length check; both
// framings see to that. Code 3 reports a bad length or count, 2 a range past the last register, 1
// an unknown function. FeedRtu passes on only 0x03 and 0x10, so code 1 arises over ASCII alone.
std::vector<uint8_t> ModbusServer::Execute(const std::vector<uint8_t>& pdu)
{
    const uint8_t function = pdu[0];
    if (pdu.size() < 5)
        return Exception(function, 3);
    const int start = pdu[1] << 8 | pdu[2];
    const int count = pdu[3] << 8 | pdu[4];
    if (function == 0x03) {
        // 125 registers make 250 data bytes, which still fits the one-byte length in the answer.
        if (count < 1 || count > 125 || pdu.size() != 5)
            return Exception(function, 3);
        if (start + count > 0x10000)
            return Exception(function, 2);
        // Refreshed before the copy below, so one answer carries values from a single call of
        // Now().
        if (start < 0x200)
            StoreReadings();
        std::vector<uint8_t> answer = {0x03, static_cast<uint8_t>(2 * count)};
        for (int i = 0; i < count; ++i) {
            uint16_t v = m_registers[static_cast<size_t>(start + i)];
            answer.push_back(static_cast<uint8_t>(v >> 8));
            answer.push_back(static_cast<uint8_t>(v & 0xFF));
        }
        return answer;
    }
    if (function == 0x10) {
        if (count < 1 || count > 123 || pdu.size() != 6 + 2 * static_cast<size_t>(count) || pdu[5] != 2 * count)
            return Exception(function, 3);
        if (start + count > 0x10000)
            return Exception(function, 2);
        // Tested before the loop that stores, so a refused clock write changes no register.
        if (const int refusal = ClockRefusal(); start == kClockRegister && refusal > 0)
            return Exception(function, static_cast<uint8_t>(refusal));
        for (int i = 0; i < count; ++i)
            m_registers[static_cast<size_t>(start + i)] = static_cast<uint16_t>(pdu[6 + 2 * i] << 8 | pdu[7 + 2 * i]);
        return {0x10, pdu[1], pdu[2], pdu[3], pdu[4]};
    }
    return Exception(function, 1);
}

// Expects the unit address in front and no check value; the check is computed over exactly these
// bytes.
std::string ModbusServer::Encode(const std::vector<uint8_t>& frame) const
{
    if (m_mode == ModbusMode::Rtu) {
        std::string bytes(frame.begin(), frame.end());
        uint16_t crc = Crc16(frame.data(), frame.size());
        bytes += static_cast<char>(crc & 0xFF);
        bytes += static_cast<char>(crc >> 8);
        return bytes;
    }
    std::vector<uint8_t> lrc = {Lrc(frame)};
    return ":" + HexOf(frame) + HexOf(lrc) + "\r\n";
}

// The frame comes without its check and needs at least two bytes, address and function. One for
// another unit still yields an exchange, with a log line and an empty answer.
void ModbusServer::Handle(const std::vector<uint8_t>& frame, std::vector<ModbusExchange>& out)
{
    std::vector<uint8_t> pdu(frame.begin() + 1, frame.end());
    ModbusExchange exchange;
    if (frame[0] != m_unit) {
        exchange.logLine = "ignored " + HexOf(frame);
        out.push_back(exchange);
        return;
    }
    char address[3];
    std::snprintf(address, sizeof address, "%02X", frame[0]);
    exchange.logLine = std::string("modbus ") + address + " " + HexOf(pdu);
    std::vector<uint8_t> answer = {frame[0]};
    for (uint8_t b : Execute(pdu))
        answer.push_back(b);
    exchange.answer = Encode(answer);
    out.push_back(exchange);
    // The new address counts from the next request on.
    if (pdu[0] == 0x10 && answer[1] == 0x10) {
        const int start = pdu[1] << 8 | pdu[2];
        const int count = pdu[3] << 8 | pdu[4];
        // A longer write that merely covers 0xE020 counts too: start 0xE01F with count 2 does. The
        // reply is already encoded by now, so it still carries the old address.
        if (start <= 0xE020 && 0xE020 < start + count)
            m_unit = m_registers[0xE020] & 0xFF;
    }
}

void ModbusServer::FeedRtu(std::vector<ModbusExchange>& out)
{
    // Frames are told apart by the length their function implies; a frame
    // whose CRC fails costs its first byte, and the search goes on.
    while (m_buffer.size() >= 4) {
        const auto* b = reinterpret_cast<const uint8_t*>(m_buffer.data());
        // A read request takes 8 bytes with its CRC. A write takes 9 plus its data, whose length
        // is in byte 6, so need stays 0 until seven bytes are there.
        size_t need = 0;
        if (b[1] == 0x03)
            need = 8;
        else if (b[1] == 0x10)
            need = m_buffer.size() >= 7 ? 9 + static_cast<size_t>(b[6]) : 0;
        else
            need = 1; // unknown function: skip the byte
        // A false start can claim up to 9 + 255 = 264 bytes. Dropping a byte here avoids waiting
        // for data that may never come.
        if (need > kMaxRtuFrame) {
            m_buffer.erase(0, 1);
            continue;
        }
        if (need == 0 || m_buffer.size() < need)
            return;
        if (need > 1) {
            uint16_t crc = Crc16(b, need - 2);
            if (b[need - 2] == (crc & 0xFF) && b[need - 1] == (crc >> 8)) {
                // The bytes are copied out before the erase, because b points into m_buffer.
                Handle(std::vector<uint8_t>(b, b + need - 2), out);
                m_buffer.erase(0, need);
                continue;
            }
        }
        m_buffer.erase(0, 1);
    }
}

void ModbusServer::FeedAscii(std::vector<ModbusExchange>& out)
{
    for (;;) {
        size_t colon = m_buffer.find(':');
        if (colon == std::string::npos) {
            m_buffer.clear();
            return;
        }
        // Noise before the colon goes, but an unfinished frame stays buffered for the next call.
        m_buffer.erase(0, colon);
        size_t end = m_buffer.find("\r\n");
        if (end == std::string::npos)
            return;
        std::string hex = m_buffer.substr(1, end - 1);
        m_buffer.erase(0, end + 2);
        // Six digits are the minimum: address, function and LRC.
        if (hex.size() < 6 || hex.size() % 2 != 0)
            continue;
        std::vector<uint8_t> bytes;
        bool ok = true;
        for (size_t i = 0; i < hex.size() && ok; i += 2) {
            int high = HexDigitValue(hex[i]);
            int low = HexDigitValue(hex[i + 1]);
            ok = high >= 0 && low >= 0;
            bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        }
        if (!ok)
            continue;
        uint8_t lrc = bytes.back();
        bytes.pop_back();
        if (Lrc(bytes) == lrc && bytes.size() >= 2)
            Handle(bytes, out);
    }
}

// One call may complete several requests. They are handled in order, so an address change in one
// already applies to the next.
std::vector<ModbusExchange> ModbusServer::Feed(const char* data, size_t length)
{
    std::vector<ModbusExchange> out;
    m_buffer.append(data, length);
    if (m_mode == ModbusMode::Rtu)
        FeedRtu(out);
    else
        FeedAscii(out);
    return out;
}

} // namespace korvane::sim
