#pragma once
// The H8/H8S serial boot mode: bit-rate match, erase handshake, boot kernel
// upload with echo, then the ROM image in checksummed blocks.
#include <algorithm>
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
};

constexpr DWORD kKernelCapacity = 0x3FFFF;
constexpr DWORD kImageCapacity = 0x7FFFF;

class CBootLoader {
public:
    CBootLoader();

    BOOL OpenPort();
    void ClosePort() { port.Close(); }
    BOOL SyncBitRate();
    BOOL EraseHandshake();
    int LoadKernel(const CString& path);
    int LoadImage(const CString& path);
    int UploadKernel(int size, int step, int& percent);
    int WriteImage(int size, int step, int& percent);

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
    // The erase handshake's 0x55 went out: from then on the flash may be erased.
    bool eraseSent = false;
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
    // The last block may end past the size: never more than 100.
    int Percent(int size) const
    {
        return size > 0 ? static_cast<int>(std::min<long long>(100, static_cast<long long>(index) * 100 / size)) : 0;
    }
    std::vector<BYTE> BuildFrame(unsigned offset) const;
};

// Hexadecimal value of count characters from start; -1 when one is not a hex digit.
long HexField(const CString& text, int start, int count);
