// The answers to the block commands of a memory download: good blocks go
// to the item's raw file one line each, damaged ones are asked for again,
// error answers give the item up, and the end answer has the item
// converted.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "state/MainFrameState.h"
#include "download/DownloadChain.h"
#include "state/EngineCommand.h"
#include "instrument/DownloadClass.h"
#include "instrument/DownloadTableEnd.h"
#include "state/Instrument.h"
#include "instrument/SharedText.h"
#include "instrument/ValueParse.h"
#include "link/CaptureLog.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "platform/HexDigit.h"

namespace {

constexpr UINT IDS_ITEM_REJECTED = 60643;
constexpr UINT IDS_ITEM_REFUSED = 60644;
constexpr UINT IDS_RESEND_QUESTION = 60652;
constexpr UINT IDS_DOWNLOAD_CAPTION = 60255;
const char* const kEmptyFileText = "\nThe instrument lists this %s file as empty: its download was stopped.";
const char* const kSizeUnusableText =
    "\nThe instrument lists a size for this %s file that cannot be right: its download was stopped.";
const char* const kBlockLostText = "\nFile block lost.\nContinue with conversion of the received data?";
// Blocks count toward the size in units of this (single precision, as the
// instrument's sizes were made with it).
constexpr float kUnitsPerCharacter = 0.48825f;
// A first block longer than this counts that many characters fewer.
constexpr int kFirstBlockHeader = 394;

enum BlockClass {
    BLOCK_GOOD,
    BLOCK_REJECTED,
    BLOCK_REFUSED,
    BLOCK_END,
    BLOCK_BAD,
    BLOCK_LOST,
    BLOCK_FILE_ERROR,
};

// Why the last raw-file write failed, for the message of the item it ends.
CString s_strRawFileError;

// Leading hexadecimal digits, as "%x" reads them; 0 without one.
int HexPrefix(const CString& text)
{
    int value = 0;
    for (char c : text.str()) {
        const int digit = HexDigitValue(c);
        if (digit < 0 || value > 0x7FFFFFF)
            break;
        value = value * 16 + digit;
    }
    return value;
}

int ItemType(const CString& kind) { return FindMemoryFileType(kind); }

// The commands of a memory area by its type; 0 for a type without them.
int AreaFirstCommand(int type) { return AreaDownloadCommandsOf(type).first; }
int AreaNextCommand(int type) { return AreaDownloadCommandsOf(type).next; }
int AreaResendCommand(int type) { return AreaDownloadCommandsOf(type).resend; }

// Sets the command the chain goes on with; 0 leaves it as it is.
void SetResume(int& resume, int command)
{
    if (command != 0)
        resume = command;
}

// The length field counts the whole answer, the block number ends it; the
// raw file gets the unnumbered layout: length of the rest, then the data.
CString UnnumberedBlock(const CString& answer)
{
    const int length = answer.GetLength();
    return FormatC("%04x", length - 4) + answer.Mid(4, length - 8);
}

bool WriteAll(int fd, const CString& text)
{
    const char* data = text.c_str();
    size_t left = static_cast<size_t>(text.GetLength());
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Writes the texts at the position (-1: the end; emptying the file first
// when asked) and gives the position after them, or -1 when the file could
// not be opened or written whole (the reason kept for the message).
long WriteRawFile(const CString& path, bool empty, long position, const CString& first, const CString& line)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (empty ? O_TRUNC : 0), 0644);
    bool ok = fd >= 0;
    off_t at = -1;
    if (ok)
        at = position < 0 ? ::lseek(fd, 0, SEEK_END) : ::lseek(fd, static_cast<off_t>(position), SEEK_SET);
    ok = ok && at >= 0 && WriteAll(fd, first) && WriteAll(fd, line);
    if (ok)
        at = ::lseek(fd, 0, SEEK_CUR);
    int error = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok || at < 0) {
        s_strRawFileError = FormatC("The download file \"%s\" cannot be written (%s). The item was not downloaded.",
            path.c_str(), std::strerror(error));
        return -1;
    }
    return static_cast<long>(at);
}

// A block that came before: not written, not counted; the link goes on
// waiting for the block asked for.
void RefuseBlockOutOfStep(const CString& answer)
{
    AppendCaptureLog(" Answer refused: a block taken before: " + answer.Left(16) + "\n");
    g_bAnswerOutOfStep = TRUE;
}

int Percent(int block, int total)
{
    double percent = static_cast<double>(block) / total * 100.0;
    if (percent >= 99.0)
        percent = 99.0;
    return static_cast<int>(percent);
}

} // namespace

BOOL CMainFrameState::BlockLengthMatches(const CString& answer)
{
    if (answer.GetLength() < 4)
        return FALSE;
    const int expected = IsMemoryAreaInstrument(g_pInstrument) ? 2 * HexPrefix(answer.Mid(4, 4)) + 8
                                                               : HexPrefix(answer.Left(4));
    return expected == answer.GetLength();
}

void CMainFrameState::OnMemoryReadFirstBlock(const CString& answer)
{
    CInstrument* p = g_pInstrument;
    const BOOL area = IsMemoryAreaInstrument(p);
    const BOOL numbered = !area && IsNumberedBlockInstrument(p);
    const int type = ItemType(m_strDownloadKind);

    if (area && answer == "E101") {
        // The area holds no record of this kind: said so, no table made and
        // nothing to erase.
        AbandonDownloadItem(DOWNLOAD_EMPTY);
        return;
    }
    BlockClass kind = BLOCK_GOOD;
    if (answer.IsEmpty() || answer == "E001")
        kind = BLOCK_REJECTED;
    else if (answer == "E002" || answer == "E101")
        kind = BLOCK_REFUSED;
    if (ContainsOnlyValueChars(answer, "")) {
        if (kind == BLOCK_GOOD && !BlockLengthMatches(answer))
            kind = BLOCK_BAD;
    } else if (kind == BLOCK_GOOD) {
        kind = BLOCK_BAD;
    }

    if (kind == BLOCK_BAD) {
        g_bAnswerDamaged = TRUE;
        // The first-block command goes again; the second bad answer in a
        // row asks the user.
        if (++m_nDownloadRetry >= 2) {
            AskBlockResend();
        } else {
            SetResume(m_nResumeCommand, area ? AreaFirstCommand(type) : CMD_R84_001);
            EndOperation();
        }
        return;
    }

    if (kind == BLOCK_GOOD) {
        CString line = answer;
        if (numbered) {
            line = UnnumberedBlock(answer);
            m_nBlockFormat = 2;
        }
        if (area)
            m_nLastBlockNumber = HexPrefix(answer.Left(4));
        const long end = WriteRawFile(m_strDownloadFile, true, -1, m_strDownloadName, line + "\r\n");
        if (end < 0) {
            kind = BLOCK_FILE_ERROR;
        } else {
            m_nRawFilePos = static_cast<int>(end);
            const int length = line.GetLength();
            if (area)
                m_nDownloadBlock += length - 4;
            else
                m_nDownloadBlock += static_cast<int>(
                    static_cast<float>(length > kFirstBlockHeader ? length - kFirstBlockHeader : length - 4) *
                    kUnitsPerCharacter);
            SetResume(m_nResumeCommand, area ? AreaNextCommand(type) : CMD_R84_002);
            m_nDownloadRetry = 0;
            if (m_nDownloadTotal <= 0) {
                // No usable size: nothing to measure the item by. The block
                // did arrive, so the user is told why it stops.
                CString text = m_nDownloadTotal == 0 ? kEmptyFileText : kSizeUnusableText;
                text.Replace("%s", DownloadTypeWord(ItemType(m_strDownloadKind)));
                const BOOL wasPaused = m_bLinkPaused;
                m_bLinkPaused = TRUE;
                ShowDownloadMessage(PARENT_PROGRESS, text, LoadLangString(IDS_DOWNLOAD_CAPTION));
                m_bLinkPaused = wasPaused;
                DownloadNextMemoryItem(DOWNLOAD_REFUSED);
                return;
            }
            const int percent = Percent(m_nDownloadBlock, m_nDownloadTotal);
            if (m_pProgressDlg) {
                SetDownloadProgressBar(percent);
                StepDownloadProgressAnimation();
            }
            EndOperation();
        }
    }

    if (kind == BLOCK_REJECTED)
        AbandonDownloadItem(DOWNLOAD_REJECTED);
    else if (kind == BLOCK_REFUSED)
        AbandonDownloadItem(DOWNLOAD_REFUSED);
    else if (kind == BLOCK_FILE_ERROR)
        AbandonDownloadItem(DOWNLOAD_FILE_ERROR);
}

void CMainFrameState::OnMemoryReadNextBlock(const CString& answer)
{
    CInstrument* p = g_pInstrument;
    const BOOL area = IsMemoryAreaInstrument(p);
    const BOOL numbered = !area && IsNumberedBlockInstrument(p);
    const int type = ItemType(m_strDownloadKind);

    if (answer == "E003" || answer == "E102") {
        if (m_pProgressDlg)
            SetDownloadProgressBar(100);
        BOOL saved = FALSE;
        if (m_nRawFilePos > 0) {
            saved = ConvertDownloadedFile();
        } else {
            // Not one block came (the end answered a resend): nothing to
            // convert, and no table to make.
            RamDownloadEnd end;
            end.kindName = GetFileTypeDescription(type);
            const BOOL wasPaused = m_bLinkPaused;
            m_bLinkPaused = TRUE;
            ShowDownloadMessage(PARENT_PROGRESS, DescribeRamDownloadEnd(end, RAM_TABLE_NONE, CString()),
                                LoadLangString(IDS_DOWNLOAD_CAPTION));
            m_bLinkPaused = wasPaused;
        }
        DownloadNextMemoryItem(saved ? DOWNLOAD_DONE : DOWNLOAD_NOT_SAVED);
        return;
    }
    // A rejection or refusal carries no block number: it ends the item
    // before any order test, which would otherwise ask for it for ever.
    if (answer.IsEmpty() || answer == "E001") {
        AbandonDownloadItem(DOWNLOAD_REJECTED);
        return;
    }
    if (answer == "E002") {
        AbandonDownloadItem(DOWNLOAD_REFUSED);
        return;
    }

    BlockClass kind = BLOCK_GOOD;
    if (!ContainsOnlyValueChars(answer, "") || !BlockLengthMatches(answer))
        kind = BLOCK_BAD;

    // Only a good block's number counts: a damaged one says nothing about
    // which block came. A block is taken only with the number that comes
    // next: one already taken (a line that echoes or repeats) is no answer
    // to this request, and the wait for the right one goes on.
    if (area && kind == BLOCK_GOOD && answer.Left(4) != "FFFF") {
        const int number = HexPrefix(answer.Left(4));
        if (number <= m_nLastBlockNumber) {
            RefuseBlockOutOfStep(answer);
            return;
        }
        if (number - m_nLastBlockNumber > 1)
            kind = BLOCK_LOST;
        else
            m_nLastBlockNumber = number;
    }
    if (kind == BLOCK_LOST) {
        if (AskDownloadQuestion(PARENT_COMMAND_PANEL, kBlockLostText, LoadLangString(IDS_DOWNLOAD_CAPTION), FALSE))
            ConvertDownloadedFile();
        // The blocks after the lost one were never read.
        EndMemoryDownload(DOWNLOAD_NOT_SAVED);
        return;
    }
    // A good block of the wrong number is as useless as a damaged one, and
    // counts as one toward the resend question.
    if (numbered && kind == BLOCK_GOOD && HexPrefix(answer.Right(4)) < m_nBlockFormat) {
        RefuseBlockOutOfStep(answer);
        return;
    }
    if (numbered && kind == BLOCK_GOOD && HexPrefix(answer.Right(4)) != m_nBlockFormat)
        kind = BLOCK_BAD;

    if (kind == BLOCK_BAD) {
        g_bAnswerDamaged = TRUE;
        if (++m_nDownloadRetry >= 2) {
            AskBlockResend();
            return;
        }
        SetResume(m_nResumeCommand, BlockAskedAgainBy(p, area ? AreaNextCommand(type) : CMD_R84_002));
        EndOperation();
        return;
    }

    const CString line = numbered ? UnnumberedBlock(answer) : answer;
    const long end = WriteRawFile(m_strDownloadFile, false, numbered ? m_nRawFilePos : -1, CString(), line + "\r\n");
    if (end < 0) {
        AbandonDownloadItem(DOWNLOAD_FILE_ERROR);
        return;
    }
    if (numbered)
        ++m_nBlockFormat;
    m_nRawFilePos = static_cast<int>(end);
    m_nDownloadRetry = 0;
    const int length = line.GetLength();
    if (area)
        m_nDownloadBlock += length - 4;
    else
        m_nDownloadBlock += static_cast<int>(static_cast<float>(length - 4) * kUnitsPerCharacter);
    SetResume(m_nResumeCommand, area ? AreaNextCommand(type) : CMD_R84_002);
    const int percent = m_nDownloadTotal != 0 ? Percent(m_nDownloadBlock, m_nDownloadTotal) : 0;
    if (m_pProgressDlg)
        SetDownloadProgressBar(percent);
    EndOperation();
    if (m_pProgressDlg)
        StepDownloadProgressAnimation();
}

void CMainFrameState::AskBlockResend()
{
    const BOOL wasPaused = m_bLinkPaused;
    m_bLinkPaused = TRUE;
    const BOOL ok = AskDownloadQuestion(PARENT_PROGRESS, LoadLangString(IDS_RESEND_QUESTION), CString(), TRUE);
    m_nDownloadRetry = 0;
    if (ok) {
        SetResume(m_nResumeCommand,
            IsMemoryAreaInstrument(g_pInstrument) ? AreaResendCommand(ItemType(m_strDownloadKind)) : CMD_R84_003);
        EndOperation();
    } else {
        // The item stops short of its end: what it read is not converted.
        DownloadNextMemoryItem(DOWNLOAD_NOT_SAVED);
    }
    m_bLinkPaused = wasPaused;
}

void CMainFrameState::AbandonDownloadItem(int reason)
{
    CString text;
    if (reason == DOWNLOAD_FILE_ERROR) {
        text = s_strRawFileError;
    } else {
        text = LoadLangString(reason == DOWNLOAD_REJECTED || reason == DOWNLOAD_EMPTY ? IDS_ITEM_REJECTED
                                                                                    : IDS_ITEM_REFUSED);
        InsertAtPlaceholder(text, DownloadTypeWord(ItemType(m_strDownloadKind)));
    }
    const BOOL wasPaused = m_bLinkPaused;
    m_bLinkPaused = TRUE;
    ShowDownloadMessage(PARENT_PROGRESS, text, LoadLangString(IDS_DOWNLOAD_CAPTION));
    m_bLinkPaused = wasPaused;
    DownloadNextMemoryItem(reason);
}
