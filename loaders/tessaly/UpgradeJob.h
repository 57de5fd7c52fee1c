#pragma once
// One firmware download: the image read from an .rnc file, the command table
// and frame codec of the instrument's protocol family and transfer mode, and
// the position in the image. Builds the frame of every step and tells the
// next step and the reply time-out.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "loaders/tessaly/FrameBuffer.h"
#include "loaders/tessaly/FrameCodec.h"
#include "loaders/tessaly/Settings.h"

namespace tessaly {

// Image bytes past this offset are never sent.
inline constexpr uint32_t kMaxImageLength = 0x80000;
// Variant 1 starts its data here.
inline constexpr uint32_t kVariant1Start = 0x4004;
// The largest .rnc file: four bytes a word of the largest image.
inline constexpr uint64_t kMaxImageFileSize = 2 * static_cast<uint64_t>(kMaxImageLength);

// What a received frame means for the step it answers.
enum class ReplyVerdict {
    Good,    // the positive answer the step waits for
    Error,   // a whole, checked frame of another form: the step failed
    Damaged, // not a whole frame with a right check value: counts as no reply
};
struct ReplyJudgement {
    ReplyVerdict verdict = ReplyVerdict::Damaged;
    std::string what; // Error: the answer as the user is told it
};

// Descrambles an .rnc file into dest (at most destSize bytes): each byte
// plus the key character of its position within its 100-byte chunk.
// Returns the number of bytes written; 0 when the file cannot be opened.
size_t DescrambleImage(const char* path, uint8_t* dest, size_t destSize, const std::string& key);

class CUpgradeJob {
public:
    CUpgradeJob();
    ~CUpgradeJob();
    CUpgradeJob(const CUpgradeJob&) = delete;
    CUpgradeJob& operator=(const CUpgradeJob&) = delete;

    void SetMode(int mode) { m_nTransferMode = mode; }
    void SetBaud(int baud) { m_nJobBaud = baud; }
    void SetImageName(const char* path) { m_strImagePath = path ? path : ""; }
    void SetImageVariant(int variant) { m_nImageVariant = variant; }
    void SetBlockWords(int words) { m_nBlockWords = words; }
    void SetConstants(const FirmwareConstants& constants) { m_constants = constants; }

    // Reads the image and selects table and codec for the family (32 native,
    // 128 Modbus). Nonzero on success; on failure GetLoadError() says why
    // (empty for a name that is not an .rnc name or a file that cannot be read).
    int LoadImage(int family);
    const std::string& GetLoadError() const { return m_strLoadError; }

    // 1 read, -1 not an .rnc name or unreadable, 0 no variant or refused.
    int OpenImage();
    // 1 on success, -1 when the file cannot be opened, 0 when refused.
    int ReadImage();
    int ExtractWords();

    bool SelectCommandTable(int family);
    int SetCodec(int type);
    int GetCodecType() const { return m_pCodec ? m_pCodec->GetType() : 0; }

    CString GetCommand(int item) const;
    CString FormatCommand(int item) const;
    void PutCommand(int item, CFrameBuffer& buffer) const;

    // 1 when the buffer holds a frame to send, 0 when this step sends nothing.
    int BuildStepFrame(int step, CFrameBuffer& buffer);
    int GetNextStep() const { return m_nNextStep; }
    int GetTimeout() const { return m_nTimeout; }
    uint32_t GetOffset() const { return m_nOffset; }
    uint32_t GetImageLength() const { return m_nImageLength; }
    const uint8_t* GetImage() const { return m_image.data(); }

    // Whether a received frame (framing included) is whole and its check
    // value right, by the framing of the current codec: 0x02 text 0x03 XOR
    // for the native codec, ':' hex LRC CR LF for Modbus ASCII.
    bool CheckReply(const std::string& reply) const;
    // A checked reply that says OK, E000 or is longer than 7 bytes; a Modbus
    // exception reply is not OK.
    bool IsReplyOk(const std::string& reply) const;
    static bool IsSerialReply(const std::string& reply);
    // The error a checked reply carries: a native "Ennn" other than "E000"
    // ("E001"), or a Modbus exception ("Modbus exception 02"); empty for
    // any other reply.
    static std::string ReplyErrorCode(const std::string& reply);

    // Splits received bytes into frames by the current codec's end rule
    // (ETX and check byte, or CR LF).
    std::vector<std::string> SplitReplies(const std::string& bytes) const;
    // Where the frame of a piece SplitReplies gave begins: its last start
    // byte before its end byte, so a check byte equal to the start byte is
    // never taken for it. npos when the piece has no whole frame.
    size_t FrameStart(const std::string& piece) const;
    // Judges one received frame as the reply to the given step. Native
    // steps answer "E000" (or "OK"); the serial-number question of steps 0
    // and 8 a nine-character serial number (step 8 also "E000" or "OK");
    // Modbus requests the echo of their function.
    ReplyJudgement JudgeReply(int step, const std::string& frame) const;
    int GetImageVariant() const { return m_nImageVariant; }
    // Where the data of the image start (variant 1 never sends its first bytes).
    uint32_t GetDataStart() const { return m_nImageVariant == 1 ? kVariant1Start : 0; }

    // Block of the current offset; exposed for the tests.
    int EncodeBlock(int words, uint8_t* dest);
    static void ToNibbles(const uint8_t* bytes, int count, uint8_t* dest);

private:
    int BuildDataFrame(CFrameBuffer& buffer);
    void Encode(CFrameBuffer& buffer);

    std::unique_ptr<CFrameCodec> m_pCodec;
    int m_nImageVariant = 0;
    uint32_t m_nOffset = 0;
    int m_nBlockWords = 0;
    int m_nTimeout = 0;
    int m_nTransferMode = 1;
    int m_nNextStep = 0;
    int m_nJobBaud = 0;
    std::string m_strImagePath;
    uint32_t m_nAllocSize = 0;
    uint32_t m_nImageLength = 0;
    std::vector<uint8_t> m_image;
    const std::vector<CString>* m_pCommands = nullptr;
    std::vector<CString> m_commands; // the selected table with the reset command filled in
    FirmwareConstants m_constants;
    std::string m_strLoadError;
};

} // namespace tessaly
