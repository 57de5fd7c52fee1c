/*
 * Drives a boot-mode target over the serial port: it matches the bit rate, triggers the flash
 * erase, uploads a boot kernel and then sends the ROM image block by block. Both S-record files
 * are first parsed into memory buffers, and the sending steps work from those, so loading must
 * precede sending and cpuType must be set before either. UploadKernel and WriteImage do one small
 * step per call and are called repeatedly until they return 0 (done) or a negative value (failed);
 * both keep their position in index. Failures leave an explanation in reason, while blocksDone and
 * doneEnd track how much of the image was acknowledged. Because a serial answer can arrive late,
 * bytes received between frames are checked against the blocks acknowledged before, which can take
 * back a block already counted.
 */
#include "loaders/mirelo/BootLoader.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/HexDigit.h"

// Rows are picked by cpuType, so their order is the numbering of the CPU types, and kCpuTypeCount
// must grow with the table. Fields follow CpuInfo: the load base is subtracted from kernel
// addresses (a 3334 record at 0xFBE0 lands at kernel[0]), and block size and address bytes fix the
// layout of an image frame.
const CpuInfo kCpuTable[kCpuTypeCount] = {
    {"H8-3334", "3334.ker", 0xFBE0, 32, 2, 9600},
    {"H8-3337S", "3337.ker", 0xF780, 32, 2, 9600},
    {"H8S-2128", "2128.ker", 0xFFE080, 32, 3, 19200},
    {"H8S-2138", "2138.ker", 0xFFE080, 32, 3, 19200},
    {"H8S-2138A", "2138a.ker", 0xFFE080, 128, 3, 19200},
};

namespace {

using Clock = std::chrono::steady_clock;
// Room past the image capacity so the last block never reads beyond the buffer.
constexpr size_t kBufferSize = 0x80000 + 128;

} // namespace

// Folds the digits from the left, so "1F" gives 1 * 16 + 15 = 31. The caller must make sure that
// start + count stays inside the text; no length is checked here.
long HexField(const CString& text, int start, int count)
{
    long v = 0;
    for (int i = 0; i < count; ++i) {
        int d = HexDigitValue(text[start + i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// Both buffers start as all 0xFF, the value that BlankBlock treats as nothing to send.
CBootLoader::CBootLoader() : buffer(kBufferSize, 0xFF), kernel(kBufferSize, 0xFF)
{
    // Kept in a replaceable function, so every pause of the protocol can be substituted from
    // outside. DeviceOf gets no default, which is why its users test it before calling.
    Sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

CString CBootLoader::PortLabel() const
{
    CString device = DeviceOf ? DeviceOf(portName) : portName;
    if (portName.IsEmpty())
        return "no COM port";
    // The device is added only when it tells the user something: an unknown device, or one equal
    // to the port name, leaves the bare name.
    return device.IsEmpty() || device == portName ? portName : portName + " (" + device + ")";
}

// Uses portName and baud as they are set at the time of the call. The purge after opening discards
// bytes that were queued before this session, which could otherwise pass for an answer.
BOOL CBootLoader::OpenPort()
{
    CString device = DeviceOf ? DeviceOf(portName) : portName;
    if (portName.IsEmpty()) {
        error = 1;
        reason = "No COM port is chosen (none of COM1 to COM4 could be opened at start).";
        return FALSE;
    }
    if (!port.Open(device, baud, 8, 1, 0)) {
        error = port.error;
        reason = PortLabel() + " cannot be opened: " + port.openFailure + ".";
        return FALSE;
    }
    if (!port.Purge()) {
        error = port.error;
        reason = PortLabel() + ": its buffers cannot be cleared.";
        return FALSE;
    }
    return TRUE;
}

BOOL CBootLoader::ClearBuffers()
{
    if (port.Purge())
        return TRUE;
    // The port's number is copied into error before the text is built, so both describe the same
    // failure.
    error = port.error;
    reason = PortLabel() + (port.IsGone() ? ": the device is gone (was the adapter unplugged?)."
                                          : ": its buffers cannot be cleared.");
    return FALSE;
}

// Callers use it after a failed port call to tell a vanished device from a silent target. When it
// returns true it has replaced error and reason; when false it has touched neither, and the caller
// must supply its own.
bool CBootLoader::NoteGone(const CString& phase)
{
    if (!port.IsGone())
        return false;
    // Gives the failure a nonzero number even when the port recorded none, since 0 is the initial
    // value of error.
    if (port.error == 0)
        port.error = 6;
    error = port.error;
    reason = PortLabel() + ": the device is gone (was the adapter unplugged?) " + phase + ".";
    return true;
}

// Unlike ClearBuffers it keeps what it removes, because SendFrame still has to judge those bytes.
// It reads in chunks of up to 100 until a read brings nothing; with 250 bytes waiting that takes
// three reads and an empty fourth.
BOOL CBootLoader::ClearInput(std::vector<BYTE>& dropped, const CString& phase)
{
    dropped.clear();
    for (;;) {
        BYTE bytes[100];
        int n = 0;
        if (!port.ReadAvailable(bytes, n, 100)) {
            if (!NoteGone(phase)) {
                error = port.error;
                reason = PortLabel() + ": its input cannot be read " + phase + ".";
            }
            return FALSE;
        }
        if (n == 0)
            return TRUE;
        dropped.insert(dropped.end(), bytes, bytes + n);
    }
}

// Sends 0x00 about every 10 ms until something arrives, so the target gets a run of equal bytes
// from which to measure the bit rate. The input is purged first, as any leftover byte would end
// the loop at once and be taken for the answer.
BOOL CBootLoader::SyncBitRate()
{
    if (!ClearBuffers())
        return FALSE;
    const auto start = Clock::now();
    for (;;) {
        Sleep(10);
        int waiting = port.GetInQueue();
        if (waiting > 0)
            break;
        // Checked on each round with an empty queue, so an unplugged adapter is reported straight
        // away and not as a timeout after 3 seconds.
        if (NoteGone("during the bit-rate synchronisation"))
            return FALSE;
        // The message spells out the 3 seconds, so the two must change together.
        if (Clock::now() - start > std::chrono::milliseconds(3000)) {
            error = kErrSyncTimeout;
            reason = "No answer from the target on " + PortLabel() +
                " within 3 seconds: is it connected and in boot mode?";
            return FALSE;
        }
        port.WriteByte(0x00);
    }
    BYTE answer[99];
    int n = 0;
    // Only the first byte is compared; further bytes that came with it are ignored.
    if (!port.ReadAvailable(answer, n, 99) || n < 1 || answer[0] != 0x00) {
        error = kErrSyncAnswer;
        reason = n >= 1 ? FormatC("The target on %s answered the bit-rate synchronisation with 0x%02X instead of 0x00.",
                                  PortLabel().c_str(), answer[0])
                        : "The target on " + PortLabel() + " could not be read.";
        return FALSE;
    }
    return TRUE;
}

// eraseSent goes back to false before the purge, so a failure there still reports a flash that was
// not touched. It becomes true once 0x55 is written, without waiting for the answer, because the
// target may erase even if its answer is lost.
BOOL CBootLoader::SendHandshake()
{
    eraseSent = false;
    if (!ClearBuffers())
        return FALSE;
    port.WriteByte(0x55);
    eraseSent = true;
    return TRUE;
}

// Must follow SendHandshake directly. Success needs exactly one byte, 0xAA; two bytes fail even
// when the first is right. A failure here leaves eraseSent true, since the 0x55 is already out.
BOOL CBootLoader::HandshakeAnswer()
{
    BYTE answer[99];
    int n = 0;
    if (!port.ReadWithTimeout(answer, n, 99, 3000)) {
        error = port.error;
        if (!NoteGone("at the erase handshake"))
            reason = "The target on " + PortLabel() + " did not answer the erase handshake (0x55) within 3 seconds.";
        return FALSE;
    }
    if (n != 1) {
        error = kErrHandshakeCount;
        reason = FormatC("The target on %s answered the erase handshake with %d bytes instead of one.",
                         PortLabel().c_str(), n);
        return FALSE;
    }
    if (answer[0] == 0xAA)
        return TRUE;
    error = answer[0] == 0xFF ? kErrHandshakeFF : kErrHandshakeOther;
    reason = FormatC("The target on %s answered the erase handshake with 0x%02X%s.", PortLabel().c_str(), answer[0],
                     answer[0] == 0xFF ? " (its error answer)" : " instead of 0xAA");
    return FALSE;
}

BOOL CBootLoader::ReadSRecordFile(const CString& path, DWORD base, DWORD capacity, int& sizeOut)
{
    return ReadSRecordFile(path, base, capacity, sizeOut, buffer);
}

// Accepts a file only as a whole: each line must be a valid record, and an end record must close
// the data. The capacity must not exceed the size of into, because it is the only bound on the
// indexes used. A failure can leave into partly filled and sizeOut at 0, so its content counts
// only after TRUE.
BOOL CBootLoader::ReadSRecordFile(const CString& path, DWORD base, DWORD capacity, int& sizeOut,
                                  std::vector<BYTE>& into)
{
    sizeOut = 0;
    // Hides the member of the same name, so everything below works on the caller's vector; loading
    // a kernel therefore leaves the image alone.
    std::vector<BYTE>& buffer = into;
    // Wipes an earlier file and makes gaps between records read as 0xFF, which the block functions
    // treat as blank.
    std::fill(buffer.begin(), buffer.end(), BYTE{0xFF});
    // Which bytes a record wrote, and on which line, to tell overlaps.
    std::vector<int> writtenBy(buffer.size(), 0);
    // The line of the end record, and 0 until one is seen; line numbers start at 1, so 0 is free
    // for this. The entries of writtenBy rely on the same convention.
    int endLine = 0;
    std::ifstream in(path.str(), std::ios::binary);
    if (path.IsEmpty() || !in) {
        error = kErrFileOpen;
        reason = FormatC("%s: cannot be opened", path.c_str());
        return FALSE;
    }
    auto fail = [&](int number, int lineNo, const char* cause) {
        error = number;
        reason = FormatC("%s, line %d: %s", path.c_str(), lineNo, cause);
        return FALSE;
    };
    std::string raw;
    int lineNo = 0;
    long dataRecords = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        // The file is opened in binary mode, so the carriage return of a CR LF line end is still
        // there and would upset the length checks.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        if (endLine > 0) {
            // Blank lines (and an end-of-file mark) may follow the end record, nothing else.
            if (raw.find_first_not_of(" \t\x1A") == std::string::npos)
                continue;
            error = kErrAfterEndRecord;
            reason = FormatC("%s, line %d: a record after the end record of line %d (are two files joined?)",
                             path.c_str(), lineNo, endLine);
            return FALSE;
        }
        CString line(raw);
        if (line[0] != 'S' && line[0] != 's')
            return fail(kErrNotARecord, lineNo, "not an S-record");
        int type = HexDigitValue(line[1]);
        int len = line.GetLength();
        // Type, count and checksum at least, and whole bytes.
        if (len < 6 || (len - 2) % 2 != 0)
            return fail(kErrByteCount, lineNo, "record cut short");
        // The count covers address, data and checksum, but not the type or itself. For S9030000FC
        // the length is 10, so (10 - 4) / 2 = 3 matches its count 03. A count that is too large is
        // reported as a cut record, one that is too small or unreadable as a mismatch.
        long count = HexField(line, 2, 2);
        if (count > (len - 4) / 2)
            return fail(kErrByteCount, lineNo, "record cut short");
        if (count < 0 || count != (len - 4) / 2)
            return fail(kErrByteCount, lineNo, "byte count does not match the record's length");
        // Sums every byte from the count up to the checksum, which must be the ones' complement of
        // the sum's low byte: S9030000FC sums to 3, and 255 - 3 = 252 = 0xFC. The loop also proves
        // that these characters are hex digits, so the address and data can be read below without
        // another check.
        int sum = 0;
        for (int i = 2; i < len - 2; i += 2) {
            long b = HexField(line, i, 2);
            if (b < 0)
                return fail(kErrByteCount, lineNo, "not a hexadecimal digit");
            sum += static_cast<int>(b);
        }
        long check = HexField(line, len - 2, 2);
        if (check < 0 || 255 - (sum % 256) != check)
            return fail(kErrChecksum, lineNo, "checksum mismatch");
        switch (type) {
        case 1:
        case 2:
        case 3: {
            // Types 1, 2 and 3 carry addresses of 2, 3 and 4 bytes, hence 4, 6 and 8 characters.
            int addrChars = 2 * (type + 1);
            if (4 + addrChars > len - 2)
                return fail(kErrByteCount, lineNo, "record cut short");
            long long address = HexField(line, 4, addrChars);
            for (int i = 4 + addrChars, k = 0; i < len - 2; i += 2, ++k) {
                // Computed in signed 64 bits, so an address below base becomes negative and is
                // rejected instead of wrapping round to a large index.
                long long pos = address - static_cast<long long>(base) + k;
                if (pos < 0 || pos >= static_cast<long long>(capacity))
                    return fail(kErrOutsideBuffer, lineNo, "address outside the memory");
                const BYTE value = static_cast<BYTE>(HexField(line, i, 2));
                const size_t at = static_cast<size_t>(pos);
                // Writing the same value twice to an address is accepted; only differing data is
                // an error. Without this the later record would silently win.
                if (writtenBy[at] != 0 && buffer[at] != value) {
                    error = kErrOverlap;
                    reason = FormatC("%s, line %d: address 0x%llX was already given other data on line %d",
                                     path.c_str(), lineNo, address + k, writtenBy[at]);
                    return FALSE;
                }
                buffer[at] = value;
                writtenBy[at] = lineNo;
            }
            ++dataRecords;
            break;
        }
        case 0:
            break;
        case 5:
            // The record holds a 16-bit count, so only the low 16 bits are compared: after 65537
            // data records it must say 1. It counts the data records read so far.
            if (HexField(line, 4, 4) != (dataRecords & 0xFFFF))
                return fail(kErrRecordCount, lineNo, "record count does not match the data records");
            break;
        case 7:
        case 8:
        case 9:
            // Parsing goes on after the end record, so that anything but blank lines behind it is
            // noticed.
            endLine = lineNo;
            break;
        default:
            return fail(kErrRecordType, lineNo, "unknown record type");
        }
    }
    // A file cut at a line end reads cleanly up to there: only its missing
    // end record tells it is not whole.
    if (endLine == 0 && dataRecords > 0) {
        error = kErrNoEndRecord;
        reason = FormatC("%s: the file ends without its end record: is it complete?", path.c_str());
        return FALSE;
    }
    // Searches down from the top for the last byte that is not 0xFF, so trailing 0xFF data is not
    // part of the size: 12 34 FF FF at position 0 gives 2. A file with no other value than 0xFF,
    // or with no data records, ends in the error below.
    for (long long i = static_cast<long long>(capacity) - 1; i >= 0; --i) {
        if (buffer[static_cast<size_t>(i)] != 0xFF) {
            sizeOut = static_cast<int>(i + 1);
            return TRUE;
        }
    }
    error = kErrNothingToLoad;
    reason = FormatC("%s: holds no data", path.c_str());
    return FALSE;
}

// Returns the size in bytes, or 0 on failure with error and reason set. The CPU type is checked
// first because its row supplies the load base.
int CBootLoader::LoadKernel(const CString& path)
{
    if (!IsValidCpuType(cpuType)) {
        error = kErrCpuType;
        reason = "unknown CPU type";
        return 0;
    }
    int size = 0;
    if (!ReadSRecordFile(path, kCpuTable[cpuType].loadBase, kKernelCapacity, size, kernel))
        return 0;
    // Its size goes out in two bytes.
    if (size > 0xFFFF) {
        error = kErrKernelTooBig;
        reason = FormatC("%s: kernel larger than 65535 bytes", path.c_str());
        return 0;
    }
    return size;
}

// Image addresses start at 0, so positions in buffer equal flash addresses. Returns 0 on failure;
// cpuType should already be set, as the block count depends on its block size and would otherwise
// be 0.
int CBootLoader::LoadImage(const CString& path)
{
    int size = 0;
    if (!ReadSRecordFile(path, 0, kImageCapacity, size))
        return 0;
    CountBlocks(size);
    return size;
}

// Needs a valid cpuType and an offset whose whole block lies in buffer. The extra room in the
// buffer covers a last block that reaches past the capacity.
bool CBootLoader::BlankBlock(unsigned offset) const
{
    const int block = kCpuTable[cpuType].blockSize;
    return std::all_of(buffer.begin() + offset, buffer.begin() + offset + block, [](BYTE b) { return b == 0xFF; });
}

// Numbers blocks by position, blanks included: with 32-byte blocks, index 64 is block 3 even if
// block 2 was skipped. The number can therefore be higher than blocksDone + 1.
int CBootLoader::BlockToSend(int size) const
{
    if (!IsValidCpuType(cpuType) || PastImage(size) || BlankBlock(index))
        return 0;
    return static_cast<int>(index) / kCpuTable[cpuType].blockSize + 1;
}

// Visits the same offsets as WriteImage, so the total matches what is sent. A size of 100 with
// 32-byte blocks looks at 0, 32, 64 and 96; a size of 64 also looks at 64, which is blank because
// nothing but 0xFF lies past the size.
void CBootLoader::CountBlocks(int size)
{
    int total = 0;
    if (IsValidCpuType(cpuType)) {
        const int block = kCpuTable[cpuType].blockSize;
        for (long long at = 0; at <= size && at <= kImageCapacity; at += block)
            total += !BlankBlock(static_cast<unsigned>(at));
    }
    blocksTotal = total;
    blocksDone = 0;
    doneEnd = 0;
}

// Step 0 sends the size, step 1 rewinds index, and each later step sends one kernel byte. Returns
// 1 to go on, 0 when the kernel is acknowledged, -1 on failure and -10 when the target answers
// 0xFF. The size must be the nonzero one from LoadKernel.
int CBootLoader::UploadKernel(int size, int step, int& percent)
{
    BYTE echo[10];
    int n = 0;
    std::vector<BYTE> dropped;
    // Each byte's echo is the first byte that comes after it went out.
    // 0: echoed; 1: the port failed (reason set); 2: no echo.
    auto sendEchoed = [&](BYTE value, const char* phase) {
        // Old input is removed first, or a stray byte would be read as the echo of this one.
        if (!ClearInput(dropped, phase))
            return 1;
        if (port.WriteByteEcho(value, echo, n, 1000))
            return 0;
        error = port.error;
        return NoteGone(phase) ? 1 : 2;
    };
    switch (step) {
    case 0: {
        // High byte first: a size of 0x1234 goes out as 0x12, then 0x34.
        int r = sendEchoed(static_cast<BYTE>((size >> 8) & 0xFF), "at the boot kernel's size");
        if (r == 0)
            r = sendEchoed(static_cast<BYTE>(size & 0xFF), "at the boot kernel's size");
        if (r == 2)
            reason = "The target on " + PortLabel() + " did not echo the boot kernel's size.";
        return r == 0 ? 1 : -1;
    }
    case 1:
        index = 0;
        return 1;
    default:
        break;
    }
    if (const int r = sendEchoed(kernel[index], "during the boot kernel"); r != 0) {
        if (r == 2)
            reason = FormatC("The target on %s did not echo byte %u of the boot kernel (of %d).", PortLabel().c_str(),
                             index + 1, size);
        return -1;
    }
    ++index;
    if (static_cast<int>(index) < size) {
        percent = Percent(size);
        return 1;
    }
    percent = 100;
    // The first byte read is the echo of the last kernel byte; only a byte
    // after it is the boot ROM's acknowledgement (a kernel may end in 0xAA).
    if (n >= 2 && echo[1] == 0xFF) {
        reason = "The target on " + PortLabel() + " reported an error (0xFF) after the boot kernel.";
        return -10;
    }
    // The acknowledgement may already have been read together with the last echo. Only if it was
    // not does the code pause and read again; reading again regardless would wait for a byte that
    // was already consumed.
    if (!(n >= 2 && echo[1] == 0xAA)) {
        Sleep(100);
        BYTE more[10];
        int m = 0;
        if (!port.ReadWithTimeout(more, m, 10, 1000)) {
            error = port.error;
            if (!NoteGone("after the boot kernel"))
                reason = "The target on " + PortLabel() + " did not acknowledge the boot kernel (no 0xAA after it).";
            return -1;
        }
        // The chip's error answer, late or not, is an error.
        if (more[0] == 0xFF) {
            reason = "The target on " + PortLabel() + " reported an error (0xFF) after the boot kernel.";
            return -10;
        }
        if (more[0] != 0xAA) {
            reason = FormatC("The target on %s answered the boot kernel with 0x%02X instead of 0xAA.",
                             PortLabel().c_str(), more[0]);
            return -1;
        }
    }
    // What comes after the acknowledgement is looked at before the first
    // block goes out: a late error answer still counts.
    ForgetAcknowledged();
    return 0;
}

// Lays out one checksum byte, the address with its high byte first, then the data. With 3 address
// bytes, offset 0x1240 becomes 00 12 40. The frame is 35 bytes long for 2 address bytes and a
// 32-byte block, and 132 for 3 and 128.
std::vector<BYTE> CBootLoader::BuildFrame(unsigned offset) const
{
    const CpuInfo& cpu = kCpuTable[cpuType];
    std::vector<BYTE> frame(1);
    for (int b = cpu.addressBytes - 1; b >= 0; --b)
        frame.push_back(static_cast<BYTE>((offset >> (8 * b)) & 0xFF));
    frame.insert(frame.end(), buffer.begin() + offset, buffer.begin() + offset + cpu.blockSize);
    BYTE x = 0;
    // The XOR starts at 1 to leave out the slot kept for the checksum itself.
    for (size_t i = 1; i < frame.size(); ++i)
        x ^= frame[i];
    frame[0] = x;
    return frame;
}

// Falls back to the last state that is certain, so the user is not told that a doubtful block is
// written. The caller works out sureDone, because the later block may or may not have been counted
// yet.
void CBootLoader::LateRefusal(int earlier, unsigned earlierOffset, int later, unsigned laterOffset, int sureDone,
                              unsigned sureEnd)
{
    blocksDone = sureDone;
    doneEnd = sureEnd;
    error = kErrLateRefusal;
    reason = FormatC("The target on %s refused block %d (address 0x%X) or block %d (address 0x%X) with 0x22: the "
                     "refusal came after an acknowledgement, which may have been a stray byte, so it may answer "
                     "either block.",
                     PortLabel().c_str(), earlier, earlierOffset, later, laterOffset);
}

// The first byte other than 0xAA decides; what follows it is not examined. On false, error and
// reason are set and any block in doubt is no longer counted, so the caller must stop and not
// retry.
bool CBootLoader::LateBytesAcceptable(const std::vector<BYTE>& late)
{
    auto other = std::find_if(late.begin(), late.end(), [](BYTE b) { return b != 0xAA; });
    if (other == late.end())
        return true;  // repeats of the acknowledgement answer nothing
    const BYTE b = *other;
    // No block has been acknowledged since the kernel, so the byte can only concern the kernel.
    if (m_lastBlock == 0) {
        reason = b == 0xFF ? "The target on " + PortLabel() + " reported an error (0xFF) after the boot kernel."
                           : FormatC("The target on %s sent 0x%02X after acknowledging the boot kernel: the kernel "
                                     "may not be running.",
                                     PortLabel().c_str(), b);
        error = b == 0xFF ? kErrKernelAnswer : kErrLateAnswer;
        return false;
    }
    // With blocks 4 and 5 acknowledged and blocksDone at 5, a late 0x22 may mean either of them,
    // so the count drops to 3 and the end goes back to where it was before block 4.
    if (b == 0x22 && m_earlierBlock > 0) {
        // Both blocks were counted as written.
        LateRefusal(m_earlierBlock, m_earlierOffset, m_lastBlock, m_lastOffset, blocksDone - 2, m_earlierDoneEnd);
        return false;
    }
    // The block acknowledged last may not be written after all.
    blocksDone = blocksDone - 1;
    // Must move back together with blocksDone, as the two describe the same last acknowledged
    // block.
    doneEnd = m_prevDoneEnd;
    error = b == 0x22 ? kErrLateRefusal : kErrLateAnswer;
    reason = b == 0x22 ? FormatC("The target on %s refused block %d (address 0x%X) with 0x22 after acknowledging it: "
                                 "the block was rejected.",
                                 PortLabel().c_str(), m_lastBlock, m_lastOffset)
                       : FormatC("The target on %s sent 0x%02X after acknowledging block %d (address 0x%X): the "
                                 "block may not be written.",
                                 PortLabel().c_str(), b, m_lastBlock, m_lastOffset);
    return false;
}

// Returns 1 when the frame is out, -2 when a late refusal turned up and -1 for other failures, the
// same codes that WriteImage passes on.
int CBootLoader::SendFrame(const std::vector<BYTE>& frame, int blockNo)
{
    std::vector<BYTE> late;
    const CString before = FormatC("before block %d (address 0x%X) went out", blockNo, index);
    const CString during = FormatC("while block %d (address 0x%X) went out", blockNo, index);
    // Before the frame, and again before its last byte: the target cannot
    // answer a frame it has not got whole.
    if (!ClearInput(late, before))
        return -1;
    if (!LateBytesAcceptable(late))
        return error == kErrLateRefusal ? -2 : -1;
    // Holds back the last byte: of a 35-byte frame, 34 go out here. Whatever arrives before the
    // 35th must belong to something earlier.
    port.Write(frame.data(), static_cast<int>(frame.size()) - 1);
    if (!ClearInput(late, during))
        return -1;
    if (!LateBytesAcceptable(late))
        return error == kErrLateRefusal ? -2 : -1;
    port.Write(&frame.back(), 1);
    return 1;
}

// Step 0 prepares the transfer and must come first; each call with step 1 then handles one block,
// sent or skipped. Other steps only report the percentage. Returns 1 to go on, 0 when the image is
// finished, -2 when a block was refused and -1 for other failures.
int CBootLoader::WriteImage(int size, int step, int& percent)
{
    if (step == 0) {
        index = 0;
        ForgetAcknowledged();
        CountBlocks(size);
        percent = Percent(size);
        return 1;
    }
    if (step != 1) {
        percent = Percent(size);
        return 1;
    }
    if (!IsValidCpuType(cpuType))
        return -1;
    if (PastImage(size)) {
        // The last block's answer is awaited as long as any other: a byte
        // that comes meanwhile is judged like any late byte before the image
        // counts as written.
        if (m_lastBlock > 0) {
            Sleep(kBlockAnswerMs);
            std::vector<BYTE> late;
            if (!ClearInput(late, "after the last block"))
                return -1;
            if (!LateBytesAcceptable(late))
                return error == kErrLateRefusal ? -2 : -1;
            // The last block is now settled, so a further call would return 0 without waiting
            // again.
            ForgetAcknowledged();
        }
        return 0;
    }
    const int block = kCpuTable[cpuType].blockSize;
    // Blank blocks are not sent at all; the code just moves index past them.
    if (!BlankBlock(index)) {
        std::vector<BYTE> frame = BuildFrame(index);
        BYTE answer[100];
        int n = 0;
        const int blockNo = static_cast<int>(index) / block + 1;
        auto stopped = [&](const char* why) {
            // A device that went away is the cause, not the target's silence.
            if (port.IsGone())
                why = "the device is gone (was the adapter unplugged?).";
            reason = FormatC("The target on %s stopped at block %d (address 0x%X): %s", PortLabel().c_str(), blockNo,
                             index, why);
        };
        bool resent = false;
        int sent = SendFrame(frame, blockNo);
        if (sent != 1)
            return sent;
        if (!port.ReadWithTimeout(answer, n, 100, kBlockAnswerMs)) {
            // The wording repeats the value of kBlockAnswerMs and has to follow it.
            stopped("no answer within 2 seconds.");
            return -1;
        }
        // A lone 0x11 asks for the frame again. The repeat goes through SendFrame too, so late
        // bytes are checked before it as well, and a second 0x11 ends the transfer.
        if (n == 1 && answer[0] == 0x11) {
            // Sent again once; the frame before it is the one acknowledged last.
            resent = true;
            sent = SendFrame(frame, blockNo);
            if (sent != 1)
                return sent;
            if (!port.ReadWithTimeout(answer, n, 100, kBlockAnswerMs)) {
                stopped("no answer to the block sent again.");
                return -1;
            }
        }
        // A 0x22 anywhere in the answer counts as a refusal, even with 0xAA bytes around it.
        const BYTE* refusal = std::find(answer, answer + n, BYTE{0x22});
        const bool refused = refusal != answer + n;
        // Repeats of the acknowledgement that came with it answer nothing more.
        const bool acknowledged =
            n >= 1 && std::all_of(answer, answer + n, [](BYTE b) { return b == 0xAA; });
        // The order matters: 0xAA 0x22 is ambiguous, while 0x22 0xAA is a plain refusal of this
        // block. This block is not counted yet, so only the one before it is taken back. Without
        // an earlier block there is no doubt whose refusal it is.
        if (refused && m_lastBlock > 0 && std::find(static_cast<const BYTE*>(answer), refusal, BYTE{0xAA}) != refusal) {
            // After an acknowledgement: the stray one may have been this
            // block's, or the refusal a late one of the block before.
            LateRefusal(m_lastBlock, m_lastOffset, blockNo, index, blocksDone - 1, m_prevDoneEnd);
            return -2;
        }
        if (refused) {
            stopped("the block was rejected (0x22).");
            return -2;
        }
        if (!acknowledged) {
            stopped(resent && n == 1 && answer[0] == 0x11 ? "asked twice to send the block again."
                                                : "its answer was not the acknowledgement 0xAA.");
            return -1;
        }
        // The order of these lines matters, as each older value is saved before it is overwritten.
        // After blocks 1 and 2 of 32 bytes, the earlier block is 1 with end 0 before it, the last
        // is 2 with end 32 before it, and doneEnd is 64.
        m_earlierBlock = m_lastBlock;
        m_earlierOffset = m_lastOffset;
        m_earlierDoneEnd = m_prevDoneEnd;
        m_lastBlock = blockNo;
        m_lastOffset = index;
        m_prevDoneEnd = doneEnd;
        // A separate load and store, not one atomic step, so it relies on a single thread writing
        // the counters while others only read.
        blocksDone = blocksDone + 1;
        doneEnd = index + static_cast<unsigned>(block);
    }
    // Moves on only after an acknowledgement or for a blank block; a failure returns earlier and
    // leaves index at the block that stopped the transfer.
    index += static_cast<unsigned>(block);
    percent = Percent(size);
    return 1;
}
