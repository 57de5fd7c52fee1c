#pragma once
// The H8/H8S serial boot mode: bit-rate match, erase handshake, boot kernel
// upload with echo, then the ROM image in checksummed blocks.
#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

#include "loaders/mirelo/ComPort.h"
#include "platform/CString.h"

struct CpuInfo {
    const char* name;
    const char* kernelFile;
    DWORD loadBase;
    int blockSize;
    int addressBytes;
    int maxBaud;
};

constexpr int kCpuTypeCount = 5;
extern const CpuInfo kCpuTable[kCpuTypeCount];
inline bool IsValidCpuType(int type) { return type >= 0 && type < kCpuTypeCount; }

// Failure numbers beyond the port's 1-7 and the handshake's 101-105.
enum BootError {
    kErrSyncTimeout = 101,
    kErrSyncAnswer = 102,
    kErrHandshakeCount = 103,
    kErrHandshakeFF = 104,
    kErrHandshakeOther = 105,
    kErrFileOpen = 301,
    kErrNotARecord = 302,
    kErrChecksum = 303,
    kErrRecordType = 304,
    kErrOutsideBuffer = 305,
    kErrByteCount = 306,
    kErrRecordCount = 307,
    kErrNothingToLoad = 308,
    kErrKernelTooBig = 309,
    kErrCpuType = 310,
    kErrNoEndRecord = 311,
    kErrAfterEndRecord = 312,
    kErrOverlap = 313,
    // A byte after an acknowledgement that puts it in doubt.
    kErrKernelAnswer = 401,
    kErrLateAnswer = 402,
    kErrLateRefusal = 403,
};

constexpr DWORD kKernelCapacity = 0x3FFFF;
constexpr DWORD kImageCapacity = 0x7FFFF;
// How long an image block's answer is awaited, the last block's included.
constexpr int kBlockAnswerMs = 2000;
// The boot program's pause before the erase handshake.
constexpr int kHandshakePauseMs = 200;

class CBootLoader {
public:
    CBootLoader();

    BOOL OpenPort();
    void ClosePort() { port.Close(); }
    BOOL SyncBitRate();
    // The erase handshake in its three parts: the boot program's pause, the
    // 0x55 (from then on the flash may be erased) and its answer 0xAA.
    BOOL EraseHandshake()
    {
        HandshakePause();
        return SendHandshake() && HandshakeAnswer();
    }
    void HandshakePause() { Sleep(kHandshakePauseMs); }
    BOOL SendHandshake();
    BOOL HandshakeAnswer();
    int LoadKernel(const CString& path);
    int LoadImage(const CString& path);
    int UploadKernel(int size, int step, int& percent);
    int WriteImage(int size, int step, int& percent);
    // The image's blocks to send (not all 0xFF); none acknowledged yet.
    void CountBlocks(int size);
    // The block (1-based) that the next image step sends; 0 when it sends
    // none (a block of 0xFF only, or the image's end).
    int BlockToSend(int size) const;

    // Reads an S-record file into buffer at (address - base); sizeOut is the
    // position past the last byte that is not 0xFF. On failure `error` and
    // `reason` say why.
    BOOL ReadSRecordFile(const CString& path, DWORD base, DWORD capacity, int& sizeOut);
    BOOL ReadSRecordFile(const CString& path, DWORD base, DWORD capacity, int& sizeOut, std::vector<BYTE>& into);

    int cpuType = 0;
    CComPort port;
    CString portName;
    int baud = 9600;
    int error = 0;
    // What the flash holds, read by the window while the worker writes it:
    // the erase handshake's 0x55 went out (from then on the flash may be
    // erased), the image's blocks to send, those acknowledged (in order,
    // from the first), and the end of the last one acknowledged.
    std::atomic<bool> eraseSent{false};
    std::atomic<int> blocksTotal{0};
    std::atomic<int> blocksDone{0};
    std::atomic<unsigned> doneEnd{0};
    unsigned index = 0;
    // The ROM image and the boot kernel, each read once and sent from here.
    std::vector<BYTE> buffer;
    std::vector<BYTE> kernel;
    // What failed last and why, for the user: the file and line, or the
    // port and its device, or the block the target stopped at.
    CString reason;
    // "COM1 (/dev/ttyUSB0)": the port as the messages name it.
    CString PortLabel() const;

    // The device of a COM name ("COM1".."COM4").
    std::function<CString(const CString&)> DeviceOf;
    std::function<void(int)> Sleep;

private:
    // Purge with the cause in `reason` when it fails.
    BOOL ClearBuffers();
    // Reads and drops what waits in the input: it came before the frame now
    // going out, so it answers nothing that frame asks. FALSE when the port
    // fails (reason set); dropped receives the bytes.
    BOOL ClearInput(std::vector<BYTE>& dropped, const CString& phase);
    // Writes a block frame so that no byte that came before its last byte can
    // be taken as its answer. Bytes found meanwhile are checked against the
    // block answered before: -1 when they put it in doubt (reason set).
    int SendFrame(const std::vector<BYTE>& frame, int blockNo);
    // Late bytes after the previous block's acknowledgement: repeats of it
    // are dropped, anything else puts that block in doubt.
    bool LateBytesAcceptable(const std::vector<BYTE>& late);
    // When the port's device is gone: says so, naming the phase ("at the
    // erase handshake"), and returns true.
    bool NoteGone(const CString& phase);
    // The block acknowledged last (1-based, 0: none) and its offset.
    int m_lastBlock = 0;
    unsigned m_lastOffset = 0;
    unsigned m_prevDoneEnd = 0;  // doneEnd before that block
    // The block acknowledged before it, likewise: a late refusal may be its.
    int m_earlierBlock = 0;
    unsigned m_earlierOffset = 0;
    unsigned m_earlierDoneEnd = 0;
    void ForgetAcknowledged() { m_lastBlock = m_earlierBlock = 0; }
    // A refusal that came after an acknowledgement: it answers either the
    // earlier block or the later one (one byte does not say which), and
    // neither is counted as written. sureDone: the blocks before the earlier.
    void LateRefusal(int earlier, unsigned earlierOffset, int later, unsigned laterOffset, int sureDone,
                     unsigned sureEnd);
    // The last block may end past the size: never more than 100.
    int Percent(int size) const
    {
        return size > 0 ? static_cast<int>(std::min<long long>(100, static_cast<long long>(index) * 100 / size)) : 0;
    }
    std::vector<BYTE> BuildFrame(unsigned offset) const;
    bool PastImage(int size) const { return static_cast<int>(index) > size || index > kImageCapacity; }
    bool BlankBlock(unsigned offset) const;
};

// Hexadecimal value of count characters from start; -1 when one is not a hex digit.
long HexField(const CString& text, int start, int count);
