#pragma once
// The parallel-port debug cable: 17-bit words clocked through the port's
// control and status registers, and the target monitor's memory commands
// built on them. Also holds the memory map and the flash command addressing.
#include <functional>
#include <vector>

#include "loaders/vardok/PortIo.h"
#include "platform/CString.h"

constexpr DWORD kBdmReadFailed = 0xFFFFFF;
constexpr DWORD kFlashBytes = 0x80000;
constexpr DWORD kFlashWords = 0x40000;
constexpr WORD kPortBaseLpt1 = 0x300;
constexpr WORD kPortBaseLpt2 = 0x200;

class CBdmLink {
public:
    explicit CBdmLink(PortIo* io = nullptr);

    // Until a port is chosen the port object's own choice holds.
    void SetPortIo(PortIo* io)
    {
        m_pIo = io;
        m_bPortOpen = io != nullptr;
    }
    // 0x300 selects LPT1, 0x200 LPT2.
    void SetPortBase(WORD base);
    // No port chosen: nothing is read or written, and no port is named.
    void ClearPort();

    BYTE DetectLptPorts();
    // Whether the last port chosen could be opened and no access to it has
    // failed since; a closed or failing port reads as all ones and drops
    // writes, so nothing may pass as the target's answer.
    BOOL IsPortOpen() const { return m_pIo && m_bPortOpen && m_pIo->Fault().IsEmpty(); }
    // The failed access that ended the use of the chosen port, naming it;
    // empty while every access succeeded.
    CString PortFault() const { return m_pIo && m_bPortOpen ? m_pIo->Fault() : CString(); }
    // Why the chosen port cannot be used, naming its device, with the
    // remedy; empty when it is open.
    CString PortProblem() const;
    // The chosen port and its device, for messages.
    CString PortName() const;
    BYTE GetBdmStatus();
    // One 17-bit transfer, bit 16 first. *pFirstBit (when given) receives the
    // first bit the target sent, which tells its not-ready answer from a 0.
    DWORD TransferWord(DWORD word, BOOL* pFirstBit = nullptr);
    BOOL WriteMemory(DWORD address, WORD value, BOOL isWord);
    DWORD ReadMemory(DWORD address);
    DWORD ReadMemoryWord(DWORD address, BOOL isWord);
    BOOL ResetFlash();

    // Memory map and chip-select files.
    BOOL ReadMemoryMap(const CString& path);
    BOOL ReadChipSelectFile(const CString& path);

    // Flash command sequences.
    int IdentifyFlash();
    BOOL EraseChip();
    BOOL ProgramWord(DWORD address, WORD word);

    WORD MapWord(DWORD byteAddress) const
    {
        return static_cast<WORD>((map[byteAddress] << 8) | map[byteAddress + 1]);
    }

    int addrStyle = 0;
    std::vector<BYTE> map;
    CString text;
    WORD portBase = 0;
    // After DetectLptPorts: why each port that gave no answer did not, one line a port.
    CString detectReport;

    // Waits in milliseconds; tests make it instant.
    std::function<void(int)> Sleep;

private:
    DWORD ReadWithCommand(DWORD command, DWORD address, BOOL isWord);
    DWORD CommandA() const { return addrStyle == 1 ? 0xAAA : 0xAAAA; }
    DWORD CommandB() const { return addrStyle == 1 ? 0x555 : 0x5555; }

    PortIo* m_pIo;
    BOOL m_bPortOpen = FALSE;
};

void RemoveBlanks(CString& text);
