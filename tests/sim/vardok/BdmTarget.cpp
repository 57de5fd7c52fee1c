/*
 * Plays a board at the far end of a bit-serial cable, driven by the host's register reads and
 * writes. Clock edges on the control register shift a 17-bit word in while the status register
 * shows the outgoing one. A finished word goes to a small command interpreter, which gathers
 * operands and runs memory accesses against a simulated flash. The answer worked out from one word
 * goes out during the following transfer. The register calls lock the mutex and the private
 * helpers rely on that: it is not recursive, so a helper that locked again would hang.
 */
#include "BdmTarget.h"

#include <climits>

namespace sim {

namespace {
// Bit 16 is set here, which a 16-bit read value can never have, so this answer cannot be mistaken
// for data.
constexpr uint32_t kNotReady = 0x10000;
constexpr uint32_t kIllegal = 0x1FFFF;
constexpr uint32_t kFlashWordCount = 0x40000;
} // namespace

BdmTarget::BdmTarget(Chip chip) : m_chip(chip), m_flash(kFlashWordCount, 0xFFFF) {}

using Lock = std::lock_guard<std::mutex>;

uint8_t BdmTarget::ReadControl() const
{
    Lock lock(m_mutex);
    return m_control;
}

uint8_t BdmTarget::ReadData() const
{
    Lock lock(m_mutex);
    return m_present ? m_data : 0xFF;
}

void BdmTarget::WriteData(uint8_t value)
{
    Lock lock(m_mutex);
    m_data = value;
}

void BdmTarget::HoldDataLine(bool set)
{
    Lock lock(m_mutex);
    m_hold = set ? 1 : 0;
}

void BdmTarget::ReleaseDataLine()
{
    Lock lock(m_mutex);
    m_hold = -1;
}

void BdmTarget::CutDuringErase()
{
    Lock lock(m_mutex);
    m_cutDuringErase = true;
}

void BdmTarget::NotReadyFetches(int n)
{
    Lock lock(m_mutex);
    m_notReady = n;
}

void BdmTarget::StuckWord(uint32_t byteAddress, uint16_t value)
{
    Lock lock(m_mutex);
    m_stuck[byteAddress / 2] = value;
}

void BdmTarget::FailPrograms(uint32_t byteAddress, int n)
{
    Lock lock(m_mutex);
    m_failPrograms[byteAddress / 2] = n;
}

void BdmTarget::Unerasable(uint32_t byteAddress, uint16_t value)
{
    Lock lock(m_mutex);
    m_unerasable[byteAddress / 2] = value;
}

// Stores the word outright, so it can raise bits that a program cycle could not. From byte address
// 0x80000 up, at() throws std::out_of_range.
void BdmTarget::SetWord(uint32_t byteAddress, uint16_t value)
{
    Lock lock(m_mutex);
    m_flash.at(byteAddress / 2) = value;
}

// Gives the array's content, which for a stuck word can differ from what the host reads.
uint16_t BdmTarget::Word(uint32_t byteAddress) const
{
    Lock lock(m_mutex);
    return m_flash.at(byteAddress / 2);
}

std::vector<BdmTarget::Cycle> BdmTarget::Log() const
{
    Lock lock(m_mutex);
    return m_log;
}

int BdmTarget::EraseCount() const
{
    Lock lock(m_mutex);
    return m_erases;
}

int BdmTarget::Transfers() const
{
    Lock lock(m_mutex);
    return m_transfers;
}

// ProgramCount is taken from the log, so this resets it too; the erase and transfer counters stay.
void BdmTarget::ClearLog()
{
    Lock lock(m_mutex);
    m_log.clear();
}

void BdmTarget::ForceAnswers(const std::vector<uint32_t>& words)
{
    Lock lock(m_mutex);
    for (uint32_t w : words)
        m_forced.push_back(w & 0x1FFFF);
}

// Opens a transfer and fixes its outgoing word. Both a status read and a rising clock edge call
// this, so the host may look at the top bit before its first clock; later calls within the
// transfer change nothing.
void BdmTarget::StartTransfer()
{
    if (m_inTransfer)
        return;
    m_inTransfer = true;
    if (!m_forced.empty()) {
        // A forced word displaces the prepared answer, which is not kept for later: WordReceived
        // clears it when this transfer ends.
        m_out = m_forced.front();
        m_forced.pop_front();
    } else {
        m_out = m_prepared;
    }
    m_outBit = 16;
    m_in = 0;
    m_bitsIn = 0;
}

uint8_t BdmTarget::ReadStatus()
{
    Lock lock(m_mutex);
    uint8_t s = 0;
    if (linkOn)
        s |= 0xC0;
    if (powerOn)
        s |= 0x08;
    StartTransfer();
    int bit = (m_out >> m_outBit) & 1;
    if (m_hold >= 0)
        bit = m_hold ? 0 : 1;
    // The cable inverts: a 1 from the target reads as status bit 5 clear.
    if (!bit)
        s |= 0x20;
    return s;
}

void BdmTarget::WriteControl(uint8_t value)
{
    Lock lock(m_mutex);
    uint8_t before = m_control;
    m_control = value;
    bool rise = !(before & 0x01) && (value & 0x01);
    bool fall = (before & 0x01) && !(value & 0x01);
    if (rise) {
        StartTransfer();
        // The host's bit is control bit 2, sampled on the rising edge of bit 0, highest bit first.
        m_in = (m_in << 1) | ((value >> 2) & 1);
        ++m_bitsIn;
    }
    if (fall && m_inTransfer) {
        // The falling edge brings up the next outgoing bit. The seventeenth fall finds the index
        // already at 0 and completes the word instead.
        if (m_outBit > 0)
            --m_outBit;
        if (m_bitsIn == 17) {
            m_inTransfer = false;
            ++m_transfers;
            WordReceived(m_in & 0x1FFFF);
        }
    }
}

void BdmTarget::WordReceived(uint32_t word)
{
    // An answer lasts for one transfer; without a new one the host reads 0.
    m_prepared = 0;
    // While operands are due, a word that equals a command code is still taken as an operand.
    if (m_needed > 0) {
        m_operands.push_back(word);
        if (m_operands.size() == m_needed) {
            m_needed = 0;
            Execute();
        }
        return;
    }
    switch (word) {
    case 0x1785:
        m_command = word;
        m_operands.clear();
        m_needed = 3;
        break;
    case 0x1786:
    case 0x1784:
        m_command = word;
        m_operands.clear();
        m_needed = 2;
        break;
    case 0x1789:
        m_log.push_back({Cycle::Fetch});
        // Each fetch prepares the answer to the next one. With m_notReady at 2, Execute prepares
        // not-ready for the first fetch, the first leaves 1 and prepares it again, the second
        // leaves 0 and prepares the value, and the third receives it. INT_MAX is not counted down,
        // so not-ready never ends.
        if (m_readPending) {
            if (m_fetchesLeft > 0) {
                if (m_fetchesLeft != INT_MAX)
                    --m_fetchesLeft;
                m_prepared = m_fetchesLeft > 0 ? kNotReady : m_readValue;
            } else {
                m_readPending = false;
            }
        }
        break;
    default:
        m_log.push_back({Cycle::Illegal, 0, static_cast<uint16_t>(word)});
        m_prepared = kIllegal;
        break;
    }
}

void BdmTarget::Execute()
{
    // The first operand carries the word-size flag in bit 14 and address bits 16 to 19 in its low
    // four bits; 0x4001 followed by 0x2000 is a word access at 0x12000.
    uint32_t high = m_operands[0];
    bool word = (high & 0x4000) != 0;
    uint32_t address = ((high & 0xF) << 16) | (m_operands[1] & 0xFFFF);
    if (m_command == 0x1785) {
        uint16_t value = static_cast<uint16_t>(m_operands[2] & 0xFFFF);
        Cycle c{Cycle::Write, address, value, word};
        if (word) {
            if (m_state == Flash::Program && address < kFlashWordCount * 2) {
                uint32_t k = address / 2;
                // A scripted failure uses up one count and leaves the word alone. The cycle is
                // still logged as a program cycle, so ProgramCount includes failed attempts and
                // those on stuck words.
                auto f = m_failPrograms.find(k);
                if (f != m_failPrograms.end() && f->second > 0)
                    --f->second;
                else if (!m_stuck.count(k))
                    m_flash[k] &= value;  // programming only clears bits
                c.program = true;
            }
            if (m_state == Flash::Program)
                m_state = Flash::Read;
        } else {
            FlashByteWrite(address, static_cast<uint8_t>(value));
        }
        m_log.push_back(c);
        return;
    }
    uint32_t value;
    if (m_command == 0x1786) {
        value = ReadByte(address);
        m_log.push_back({Cycle::ReadByte, address, static_cast<uint16_t>(value), false});
    } else {
        // Only byte reads can return the maker code; a word read gives flash content even in the
        // autoselect state.
        value = word ? ReadWord(address) : ReadByte(address);
        m_log.push_back({Cycle::ReadSized, address, static_cast<uint16_t>(value), word});
    }
    m_readValue = value;
    m_readPending = true;
    m_fetchesLeft = m_notReady < 0 ? INT_MAX : m_notReady;
    m_prepared = m_fetchesLeft > 0 ? kNotReady : m_readValue;
}

bool BdmTarget::Accepts(int style) const
{
    switch (m_chip) {
    case Chip::Amd:
    case Chip::Hyundai:
        return true;
    case Chip::StOld:
        return style == 0;
    case Chip::StNew:
        return style == 1;
    case Chip::None:
        return false;
    }
    return false;
}

bool BdmTarget::IsCommandA(uint32_t address, int style) const
{
    return address == (style == 1 ? 0xAAAu : 0xAAAAu);
}

uint8_t BdmTarget::MakerCode() const
{
    switch (m_chip) {
    case Chip::Amd:
        return 0x01;
    case Chip::StOld:
    case Chip::StNew:
        return 0x20;
    case Chip::Hyundai:
        return 0xAD;
    case Chip::None:
        return 0xFF;
    }
    return 0xFF;
}

void BdmTarget::FlashByteWrite(uint32_t address, uint8_t value)
{
    // This reset works from any state and is the only way out of autoselect.
    if (value == 0xF0) {
        m_state = Flash::Read;
        return;
    }
    const uint32_t b = m_style == 1 ? 0x555 : 0x5555;
    switch (m_state) {
    case Flash::Read:
        if (value == 0xAA) {
            // The two styles use different unlock addresses, so at most one matches. The match is
            // kept in m_style, and the rest of the sequence must use the same style.
            for (int style = 1; style >= 0; --style) {
                if (Accepts(style) && IsCommandA(address, style)) {
                    m_style = style;
                    m_state = Flash::Unlock1;
                }
            }
        }
        break;
    case Flash::Unlock1:
        m_state = (value == 0x55 && address == b) ? Flash::Unlock2 : Flash::Read;
        break;
    case Flash::Unlock2:
        if (!IsCommandA(address, m_style))
            m_state = Flash::Read;
        else if (value == 0x90)
            m_state = Flash::Autoselect;
        else if (value == 0xA0)
            m_state = Flash::Program;
        else if (value == 0x80) {
            m_state = Flash::EraseSetup;
            // Same effect as HoldDataLine(false). Later words still reach the flash, so the erase
            // can complete although the host reads only ones.
            if (m_cutDuringErase)
                m_hold = 0;
        }
        else
            m_state = Flash::Read;
        break;
    case Flash::EraseSetup:
        m_state = (value == 0xAA && IsCommandA(address, m_style)) ? Flash::EraseUnlock1 : Flash::Read;
        break;
    case Flash::EraseUnlock1:
        m_state = (value == 0x55 && address == b) ? Flash::EraseUnlock2 : Flash::Read;
        break;
    case Flash::EraseUnlock2:
        if (value == 0x10 && IsCommandA(address, m_style)) {
            for (uint32_t k = 0; k < kFlashWordCount; ++k)
                m_flash[k] = 0xFFFF;
            // Put back after the fill, or the erase would wipe them as well.
            for (auto [k, v] : m_unerasable)
                m_flash[k] = v;
            ++m_erases;
        }
        m_state = Flash::Read;
        break;
    // Other byte writes are ignored here; Execute leaves the program state on the next word write.
    case Flash::Autoselect:
    case Flash::Program:
        break;
    }
}

uint16_t BdmTarget::ReadWord(uint32_t address) const
{
    if (address >= kFlashWordCount * 2)
        return 0;
    uint32_t k = address / 2;
    auto s = m_stuck.find(k);
    return s != m_stuck.end() ? s->second : m_flash[k];
}

uint8_t BdmTarget::ReadByte(uint32_t address) const
{
    if (m_state == Flash::Autoselect && address == 0)
        return MakerCode();
    // Bytes are in big-endian order: of the word 0x1234, the even address gives 0x12 and the odd
    // one 0x34.
    uint16_t w = ReadWord(address & ~1u);
    return static_cast<uint8_t>((address & 1) ? (w & 0xFF) : (w >> 8));
}

int BdmTarget::ProgramCount() const
{
    Lock lock(m_mutex);
    int n = 0;
    for (const Cycle& c : m_log)
        n += c.program ? 1 : 0;
    return n;
}

int BdmTarget::ProgramCount(uint32_t byteAddress) const
{
    Lock lock(m_mutex);
    int n = 0;
    for (const Cycle& c : m_log)
        n += (c.program && c.address == byteAddress) ? 1 : 0;
    return n;
}

} // namespace sim
