/*
 * Clocks 17-bit words through a parallel port's control and status registers and builds a target's
 * memory reads, memory writes and flash commands on them. Reads and writes go through
 * TransferWord, which reports a failed port as a value above 0xFFFF; the callers retry on it and
 * then give up. The flash commands take their addresses from addrStyle, so it must suit the chip
 * before EraseChip or ProgramWord runs. ReadMemoryMap only fills the map buffer and touches no
 * port, while ReadChipSelectFile writes to the target as it reads.
 */
#include "loaders/vardok/BdmLink.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/HexDigit.h"

namespace {

constexpr DWORD kCmdWrite = 0x1785;
constexpr DWORD kCmdReadByte = 0x1786;
constexpr DWORD kCmdReadSized = 0x1784;
constexpr DWORD kCmdFetch = 0x1789;
constexpr DWORD kWordAccess = 0x4000;

constexpr BYTE kCtrlClock = 0x01;
constexpr BYTE kCtrlData = 0x04;
constexpr BYTE kStatusIn = 0x20;

// The high word carries address bits 16 to 19, with the access size in bit 14: a word access to
// 0x7FFFE sends 0x4007 here, then 0xFFFE as the low word.
DWORD AddressHigh(DWORD address, BOOL isWord)
{
    return ((address >> 16) & 0xF) | (isWord ? kWordAccess : 0);
}

// Reads up to maxChars hex digits from pos, stopping at the first other character.
DWORD ReadHex(const CString& s, int pos, int maxChars)
{
    // Stays 0 when the first character is no hex digit, so the caller can't tell that from a real
    // 0.
    DWORD v = 0;
    for (int i = 0; i < maxChars; ++i) {
        int d = HexDigitValue(s[pos + i]);
        if (d < 0)
            break;
        v = v * 16 + static_cast<DWORD>(d);
    }
    return v;
}

} // namespace

void RemoveBlanks(CString& text) { text.Remove(' '); }

// A port object given here counts as open at once, although portBase is still 0.
CBdmLink::CBdmLink(PortIo* io) : map(0x88000, 0xFF), m_pIo(io), m_bPortOpen(io != nullptr)
{
    Sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

void CBdmLink::SetPortBase(WORD base)
{
    portBase = base;
    // Any base other than 0x300 selects the second port.
    m_bPortOpen = m_pIo && m_pIo->SelectPort(base == kPortBaseLpt1 ? 1 : 2);
}

// Bit 0 of the result stands for LPT1 and bit 1 for LPT2, so 3 means both answered. The search
// leaves the second port selected whatever it found, so a port has to be chosen afterwards.
BYTE CBdmLink::DetectLptPorts()
{
    BYTE found = 0;
    detectReport.Empty();
    const WORD bases[2] = {kPortBaseLpt1, kPortBaseLpt2};
    for (int i = 0; i < 2; ++i) {
        portBase = bases[i];
        m_bPortOpen = m_pIo && m_pIo->SelectPort(i + 1);
        if (!m_bPortOpen) {
            CString why = m_pIo ? m_pIo->LastFailure() : CString();
            detectReport += (why.IsEmpty() ? FormatC("LPT%d: cannot be opened", i + 1) : why) + "\n";
            continue;
        }
        m_pIo->WriteData(0x7B);
        Sleep(10);
        const BYTE echo = m_pIo->ReadData();
        // The fault is tested before the echo, since a byte read by a failed access proves
        // nothing.
        if (!m_pIo->Fault().IsEmpty())
            detectReport += m_pIo->Fault() + "\n";
        else if (echo == 0x7B)
            found |= static_cast<BYTE>(1 << i);
        else
            detectReport += m_pIo->Describe(i + 1) + ": no port answers there\n";
    }
    return found;
}

void CBdmLink::ClearPort()
{
    portBase = 0;
    m_bPortOpen = false;
}

CString CBdmLink::PortName() const
{
    if (portBase == 0)
        return "no LPT port";
    const int lpt = portBase == kPortBaseLpt2 ? 2 : 1;
    return m_pIo ? m_pIo->Describe(lpt) : FormatC("LPT%d", lpt);
}

CString CBdmLink::PortProblem() const
{
    if (IsPortOpen())
        return CString();
    if (portBase == 0)
        return CString("No LPT port is chosen: select LPT1 or LPT2.");
    // A fault during use is reported ahead of a failure to open, because PortFault is empty unless
    // the port had been opened.
    const CString fault = PortFault();
    if (!fault.IsEmpty())
        return fault + ": the transfer was stopped there. Check the cable and the port, then start again.";
    CString why = m_pIo ? m_pIo->LastFailure() : CString();
    if (why.IsEmpty())
        why = PortName() + ": cannot be opened";
    return why + ".\n" + kParportRemedy;
}

BYTE CBdmLink::GetBdmStatus()
{
    if (!IsPortOpen())
        return 0;
    BYTE s = m_pIo->ReadStatus();
    // Checked again after the read: a failing port reads 0xFF, which would set both result bits.
    if (!IsPortOpen())
        return 0;
    BYTE r = 0;
    if ((s & 0xC0) == 0xC0)
        r |= 1;
    if (s & 0x08)
        r |= 2;
    return r;
}

// Sends and receives at once, one bit each way per clock pulse. The 0x1FFFF returned on failure
// lies above any 16-bit answer, which is what callers test for.
DWORD CBdmLink::TransferWord(DWORD word, BOOL* pFirstBit)
{
    if (!IsPortOpen())
        return 0x1FFFF;
    // Starts from the current register value so that the control bits other than clock and data
    // keep their state.
    BYTE ctrl = m_pIo->ReadControl();
    DWORD acc = 0;
    for (int bit = 16; bit >= 0; --bit) {
        // The input line is inverted: a low status bit counts as 1. It is sampled before this
        // bit's clock pulse.
        BOOL in = (m_pIo->ReadStatus() & kStatusIn) == 0;
        if (bit == 16 && pFirstBit)
            *pFirstBit = in;
        // A 0 bit also clears everything above bit 15. A first bit of 1 followed by sixteen zeros
        // has reached 0x10000 by the last pass and is masked to 0, so only pFirstBit still shows
        // it.
        if (in)
            acc |= 1;
        else
            acc &= 0xFFFE;
        if ((word >> bit) & 1)
            ctrl |= kCtrlData;
        else
            ctrl = static_cast<BYTE>(ctrl & ~kCtrlData);
        // The data bit goes out before the clock rises, then the clock is raised and dropped
        // again.
        m_pIo->WriteControl(ctrl);
        m_pIo->WriteControl(static_cast<BYTE>(ctrl | kCtrlClock));
        ctrl = static_cast<BYTE>(ctrl & ~kCtrlClock);
        m_pIo->WriteControl(ctrl);
        acc <<= 1;
    }
    // A failed access makes the whole word a failed transfer, never an answer.
    if (!IsPortOpen())
        return 0x1FFFF;
    return acc >> 1;
}

// TRUE means that all four words were exchanged; the memory isn't read back. A failed word
// restarts the sequence from the command, up to ten times.
BOOL CBdmLink::WriteMemory(DWORD address, WORD value, BOOL isWord)
{
    const DWORD words[4] = {kCmdWrite, AddressHigh(address, isWord), address & 0xFFFF,
                            isWord ? value : static_cast<DWORD>(value & 0xFF)};
    for (int attempt = 0; attempt < 10; ++attempt) {
        bool ok = true;
        for (DWORD w : words) {
            if (TransferWord(w) > 0xFFFF) {
                ok = false;
                break;
            }
        }
        if (ok)
            return TRUE;
    }
    return FALSE;
}

DWORD CBdmLink::ReadWithCommand(DWORD command, DWORD address, BOOL isWord)
{
    // Four not-ready fetches in a row lead to the command being sent again, so a read makes at
    // most 12 fetches. The failure value 0xFFFFFF can't be confused with a 17-bit reply.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD words[3] = {command, AddressHigh(address, isWord), address & 0xFFFF};
        bool ok = true;
        for (DWORD w : words) {
            if (TransferWord(w) > 0xFFFF) {
                ok = false;
                break;
            }
        }
        if (!ok)
            continue;
        // The monitor answers a fetch with its not-ready pattern (a set first
        // bit, then zeros) while the read is still running; ask again a few
        // times rather than taking that for a zero word.
        for (int fetch = 0; fetch < 4; ++fetch) {
            if (fetch > 0)
                Sleep(1);
            BOOL first = FALSE;
            DWORD r = TransferWord(kCmdFetch, &first);
            if (r == 0 && first)
                continue;
            return r;
        }
    }
    return kBdmReadFailed;
}

DWORD CBdmLink::ReadMemory(DWORD address) { return ReadWithCommand(kCmdReadByte, address, FALSE); }

DWORD CBdmLink::ReadMemoryWord(DWORD address, BOOL isWord)
{
    DWORD r = ReadWithCommand(kCmdReadSized, address, isWord);
    // The failure value must pass unmasked: cut to 8 bits it would look like an erased byte, 0xFF.
    if (r == kBdmReadFailed || isWord)
        return r;
    return r & 0xFF;
}

BOOL CBdmLink::ResetFlash() { return WriteMemory(0, 0xF0, FALSE); }

BOOL CBdmLink::ReadMemoryMap(const CString& path)
{
    // Words the file does not cover stay erased: a short map must never
    // program what an earlier map left in the buffer.
    std::fill(map.begin(), map.end(), BYTE{0xFF});
    std::ifstream in(path.str(), std::ios::binary);
    if (path.IsEmpty() || !in) {
        // errno is saved before the string work below can change it.
        const int e = errno;
        text = "ERROR Could not open file to ceck";
        if (!path.IsEmpty())
            text += "\n\n" + path + (e == ENOENT   ? CString(": the file does not exist.")
                                     : e == EACCES ? CString(": no permission to read it.")
                                                   : CString(": ") + std::strerror(e) + ".");
        return FALSE;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0);
    if (size < 0 || size % 4 != 0) {
        text = "ERROR Memory map " + path + ": its length is not a multiple of 4 bytes";
        return FALSE;
    }
    unsigned char rec[4];
    DWORD k = 0;
    while (in.read(reinterpret_cast<char*>(rec), 4)) {
        // Each 4-byte record holds one word in its first two bytes, low byte first; the other two
        // are ignored. Bytes 34 12 are stored as 12 34, so that MapWord gives 0x1234.
        WORD w = static_cast<WORD>(rec[0] | (rec[1] << 8));
        if (k < kFlashWords) {
            map[2 * k] = static_cast<BYTE>(w >> 8);
            map[2 * k + 1] = static_cast<BYTE>(w & 0xFF);
        } else if (w != 0xFFFF) {
            // Words past the end are accepted while they are 0xFFFF. Otherwise the buffer is
            // cleared, so a refused map leaves nothing to program.
            std::fill(map.begin(), map.end(), BYTE{0xFF});
            text = "ERROR Memory map " + path + " holds data past the end of the flash";
            return FALSE;
        }
        ++k;
    }
    // Erased words are skipped: a map without any other word would erase
    // the chip and program nothing.
    if (std::all_of(map.begin(), map.begin() + 2 * kFlashWords, [](BYTE b) { return b == 0xFF; })) {
        text = "ERROR Memory map " + path + " holds no word to program (" +
            (size == 0 ? CString("the file is empty") : CString("every word is erased, 0xFFFF")) +
            "): nothing was erased or written.";
        return FALSE;
    }
    return TRUE;
}

// Writes each setting as soon as it is read, so those before a failing one stay in effect. Pieces
// without a comma are skipped.
BOOL CBdmLink::ReadChipSelectFile(const CString& path)
{
    std::ifstream in(path.str(), std::ios::binary);
    if (!in) {
        text = " ERROR ";
        return FALSE;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Long lines are taken in pieces of 399 characters; only a piece
        // that begins with '#' counts.
        for (size_t off = 0; off < line.size() || off == 0; off += 399) {
            CString piece(line.substr(off, 399));
            if (piece[0] != '#')
                continue;
            RemoveBlanks(piece);
            int comma = piece.Find(',');
            if (comma < 0)
                continue;
            // The positions count after the blanks are gone, and the two characters before each
            // number are skipped unchecked. "#0x1FA00, 0x0830" writes 0x0830 to 0x1FA00.
            DWORD address = ReadHex(piece, 3, 5);
            DWORD value = ReadHex(piece, comma + 3, 4);
            if (!WriteMemory(address, static_cast<WORD>(value), TRUE)) {
                text = "Error in initialization process!";
                return FALSE;
            }
        }
    }
    return TRUE;
}

// Returns -1 when the link fails, 0 for an unknown code, otherwise 1 to 4. addrStyle is left
// alone; setting it is up to the caller.
int CBdmLink::IdentifyFlash()
{
    if (!ResetFlash())
        return -1;
    Sleep(10);
    for (int style = 1; style >= 0; --style) {
        if (style == 0)
            Sleep(10);
        DWORD a = style == 1 ? 0xAAA : 0xAAAA;
        DWORD b = style == 1 ? 0x555 : 0x5555;
        if (!WriteMemory(a, 0xAA, FALSE) || !WriteMemory(b, 0x55, FALSE) || !WriteMemory(a, 0x90, FALSE))
            return -1;
        DWORD code = ReadMemory(0);
        if (code == kBdmReadFailed)
            return -1;
        // Leaves identification mode before the code is judged, so the chip is back to normal
        // reading on each return below.
        if (!ResetFlash())
            return -1;
        if (code == 0x01)
            return 1;
        // Code 0x20 is the one case where the command addresses that worked matter: 3 for 0xAAA
        // and 0x555, 2 for 0xAAAA and 0x5555.
        if (code == 0x20)
            return style == 1 ? 3 : 2;
        if (code == 0xAD)
            return 4;
    }
    return 0;
}

// TRUE says that the commands were sent, not that the chip is blank; no erase status is read.
BOOL CBdmLink::EraseChip()
{
    const DWORD a = CommandA(), b = CommandB();
    const std::pair<DWORD, WORD> cycles[6] = {{a, 0xAA}, {b, 0x55}, {a, 0x80}, {a, 0xAA}, {b, 0x55}, {a, 0x10}};
    for (const auto& c : cycles)
        if (!WriteMemory(c.first, c.second, FALSE))
            return FALSE;
    return ResetFlash();
}

BOOL CBdmLink::ProgramWord(DWORD address, WORD word)
{
    if (addrStyle == 1)
        std::this_thread::yield();
    const DWORD a = CommandA(), b = CommandB();
    if (!WriteMemory(a, 0xAA, FALSE) || !WriteMemory(b, 0x55, FALSE) || !WriteMemory(a, 0xA0, FALSE))
        return FALSE;
    // The commands are byte writes, but the data goes out as one 16-bit access. The result isn't
    // verified here.
    return WriteMemory(address, word, TRUE);
}
