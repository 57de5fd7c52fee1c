#pragma once
// A target board behind the parallel-port debug cable, for tests: the cable's
// 17-bit shift at bit level, the processor's debug monitor and a 29F400-class
// flash. It knows nothing of the host program; it sees only register accesses.
// Every member takes the target's lock: a test reads what a download thread
// is changing.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace sim {

class BdmTarget {
public:
    enum class Chip { Amd, StOld, StNew, Hyundai, None };

    struct Cycle {
        enum Kind { Write, ReadByte, ReadSized, Fetch, Illegal } kind;
        uint32_t address = 0;
        uint16_t value = 0;
        bool word = false;
        bool program = false;  // a word write that programmed the flash
    };

    explicit BdmTarget(Chip chip = Chip::Amd);

    // Port registers as the host sees them.
    uint8_t ReadStatus();
    uint8_t ReadControl() const;
    void WriteControl(uint8_t value);
    uint8_t ReadData() const;
    void WriteData(uint8_t value);

    // Cable and board.
    std::atomic<bool> linkOn{true};
    std::atomic<bool> powerOn{true};
    void SetPresent(bool present) { m_present = present; }
    bool Present() const { return m_present; }

    // Scripting.
    // The next transfers answer exactly these 17-bit words, in order.
    void ForceAnswers(const std::vector<uint32_t>& words);
    // The data line held: true keeps status bit 5 set (host reads 0), false clear (host reads 1).
    void HoldDataLine(bool set);
    void ReleaseDataLine();
    // The first n fetches after each read answer not-ready; -1: every fetch.
    void NotReadyFetches(int n);
    // A word that programming cannot change; reads give value.
    void StuckWord(uint32_t byteAddress, uint16_t value);
    // The first n program cycles of that word have no effect.
    void FailPrograms(uint32_t byteAddress, int n);
    // A word the chip erase leaves at value.
    void Unerasable(uint32_t byteAddress, uint16_t value);
    // The cable is pulled halfway through the chip erase: from the erase
    // command's third cycle (0x80) on, every transfer fails as with
    // HoldDataLine(false).
    void CutDuringErase();
    // Fill the flash (as if programmed earlier).
    void SetWord(uint32_t byteAddress, uint16_t value);

    // What happened; copies, taken under the lock.
    uint16_t Word(uint32_t byteAddress) const;
    std::vector<Cycle> Log() const;
    int EraseCount() const;
    int ProgramCount() const;
    int ProgramCount(uint32_t byteAddress) const;
    int Transfers() const;
    void ClearLog();

private:
    enum class Flash { Read, Unlock1, Unlock2, Autoselect, Program, EraseSetup, EraseUnlock1, EraseUnlock2 };

    void StartTransfer();
    void WordReceived(uint32_t word);
    void Execute();
    void FlashByteWrite(uint32_t address, uint8_t value);
    uint16_t ReadWord(uint32_t address) const;
    uint8_t ReadByte(uint32_t address) const;
    bool IsCommandA(uint32_t address, int style) const;
    bool Accepts(int style) const;
    uint8_t MakerCode() const;

    mutable std::mutex m_mutex;
    Chip m_chip;
    std::atomic<bool> m_present{true};
    uint8_t m_control = 0;
    uint8_t m_data = 0;
    int m_hold = -1;
    bool m_cutDuringErase = false;

    // Shift state.
    bool m_inTransfer = false;
    uint32_t m_out = 0;      // word shifted out in this transfer
    int m_outBit = 16;
    uint32_t m_in = 0;
    int m_bitsIn = 0;
    uint32_t m_prepared = 0; // answer of the next transfer
    std::deque<uint32_t> m_forced;
    int m_transfers = 0;

    // Monitor state.
    uint32_t m_command = 0;
    std::vector<uint32_t> m_operands;
    std::size_t m_needed = 0;
    uint32_t m_readValue = 0;
    int m_fetchesLeft = 0;
    bool m_readPending = false;
    int m_notReady = 0;

    // Flash.
    std::vector<uint16_t> m_flash;
    Flash m_state = Flash::Read;
    int m_style = 1;
    std::map<uint32_t, uint16_t> m_stuck;
    std::map<uint32_t, uint16_t> m_unerasable;
    std::map<uint32_t, int> m_failPrograms;
    int m_erases = 0;
    std::vector<Cycle> m_log;
};

} // namespace sim
