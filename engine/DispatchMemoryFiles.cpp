// Answers about recording files and memory areas: the file list and a
// file's setup open or feed their windows; inside a download the blocks go
// to the download chain and the sizes and headers of the areas choose its
// next command.
#include <climits>

#include "state/MainFrameState.h"
#include "engine/Dispatch.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "instrument/SharedText.h"
#include "instrument/ValueParse.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"

namespace {

constexpr UINT IDS_NO_DATA_LEFT = 325;
constexpr UINT IDS_DOWNLOAD_CAPTION = 60255;
constexpr UINT IDS_NO_FILE_SETUP = 60643;

// An area with nothing in it: the download stops at once, back to polling,
// and no table is made. text: what the user is told.
void EndEmptyAreaDownload(CMainFrameState& frame, const CString& text)
{
    g_bMemoryDownloadActive = FALSE;
    if (frame.m_pProgressDlg)
        frame.CloseProgressDlg();
    frame.ShowDownloadMessage(CMainFrameState::PARENT_MAIN_FRAME, text, LoadLangString(IDS_DOWNLOAD_CAPTION));
    frame.EndOperation();
}

// "The instrument has no <kind> data to download."
CString NothingOfKindText(const CString& kind)
{
    const CString name = GetFileTypeDescription(FindMemoryFileType(kind));
    if (name.IsEmpty())
        return LoadLangString(IDS_NO_DATA_LEFT);
    CString text = LoadLangString(IDS_NO_FILE_SETUP);
    InsertAtPlaceholder(text, name);
    return text;
}

// The area's size in bytes (twice the hex count of words); -1 when the
// field is not all hex digits or its bytes do not fit, so the download
// refuses the area at its first block.
int AreaSize(const CString& hex)
{
    unsigned long words = 0;
    if (!ParseHexDigits(hex, &words) || words > static_cast<unsigned long>(INT_MAX / 2))
        return -1;
    return static_cast<int>(2 * words);
}

} // namespace

ReadVerdict ReadMemoryDirectory(const ReadInput& in)
{
    // The directory service reads the entries; an entry "E004" ends them,
    // the first one too.
    if (const auto code = JudgeReadCode(in, {"E004"}))
        return *code;
    return ReadVerdict::Taken;
}

ReadVerdict ReadMemoryFileSetup(const ReadInput& in)
{
    // "E001": no setup for the file. No field of a setup is validated.
    if (const auto code = JudgeReadCode(in, {"E001"}))
        return *code;
    return ReadVerdict::Taken;
}

ReadVerdict ReadMemoryBlock(const ReadInput& in)
{
    // The block services judge every answer: a block, or a code that ends,
    // refuses or rejects it. Only a write's "E000" answers none.
    if (const auto code = JudgeReadCode(in))
        return *code == ReadVerdict::Refusal ? ReadVerdict::Code : *code;
    return ReadVerdict::Taken;
}

ReadVerdict ReadHarmonicsMemorySetup(const ReadInput& in)
{
    if (const auto code = JudgeReadCode(in))
        return *code;
    // In a download the area's header: "00" at its end means no data.
    if (g_bMemoryDownloadActive && in.payload.Right(2) == "00")
        return ReadVerdict::Ends;
    return ReadVerdict::Taken;
}

AnswerEnd HandleMemoryDirectory(CMainFrameState& frame, AnswerContext& ctx)
{
    if (frame.m_bFlashDlgClosed) {
        // The list was closed while this read was due: no new list. A mode
        // setup read that waits behind it is still asked for.
        frame.m_bFlashDlgClosed = FALSE;
        frame.m_bFileListRereadRequest = FALSE;
        if (frame.m_bKeepAlarmWnd || frame.m_bKeepAlarmWnd2)
            frame.m_nCurrentOperation = CMD_R5F_1_274;
        frame.EndOperation();
        return AnswerEnd::Common;
    }
    if (frame.m_pAlarmWnd)
        frame.CloseAlarmWnd();
    frame.EndOperation();
    frame.ShowFlashDirectory(ctx.Payload());
    return AnswerEnd::Common;
}

AnswerEnd HandleMemoryFileSetup(CMainFrameState& frame, AnswerContext& ctx)
{
    const CString payload = ctx.Payload();
    if (frame.m_bReadingFileSetups) {
        // An answer that comes while a message box is open is dropped.
        if (!frame.m_pMessageDlg)
            frame.StoreFlashFileSetup(payload);
        return AnswerEnd::Common;
    }
    if (g_bMemoryDownloadActive) {
        frame.m_strDownloadName = payload + "\r\n";
        frame.m_nResumeCommand = CMD_R84_001;
        frame.EndOperation();
        return AnswerEnd::Common;
    }
    if (frame.m_pAlarmWnd)
        frame.CloseAlarmWnd();
    frame.EndOperation();
    if (payload.IsEmpty()) {
        frame.EndMemoryDownload(0);
        return AnswerEnd::Common;
    }
    if (payload == "E001") {
        // No setup for the file: said also when the list was closed meanwhile.
        CString text = LoadLangString(IDS_NO_FILE_SETUP);
        text.Replace("@ ", "");
        frame.ShowDownloadMessage(frame.m_pFlashMemoryDlg ? CMainFrameState::PARENT_FILE_LIST
                                                          : CMainFrameState::PARENT_COMMAND_PANEL,
            text, LoadLangString(IDS_DOWNLOAD_CAPTION));
    }
    // The open memory-file list shows it.
    frame.ShowFlashFileSetup(payload);
    return AnswerEnd::Common;
}

// 155 and 168: the first block of a file or of the harmonics area.
AnswerEnd HandleMemoryFirstBlock(CMainFrameState& frame, AnswerContext& ctx)
{
    frame.OnMemoryReadFirstBlock(ctx.Payload());
    return AnswerEnd::Common;
}

// 177, 266 and 269: the first block of an area, or its "no data".
AnswerEnd HandleAreaFirstBlock(CMainFrameState& frame, AnswerContext& ctx)
{
    frame.m_strDownloadName.Empty();
    const CString payload = ctx.Payload();
    if (payload == "E101") {
        EndEmptyAreaDownload(frame, NothingOfKindText(frame.m_strDownloadKind));
        return AnswerEnd::Common;
    }
    frame.OnMemoryReadFirstBlock(payload);
    return AnswerEnd::Common;
}

AnswerEnd HandleMemoryNextBlock(CMainFrameState& frame, AnswerContext& ctx)
{
    frame.OnMemoryReadNextBlock(ctx.Payload());
    // A block taken before is no answer: nothing of this one is done.
    return g_bAnswerOutOfStep ? AnswerEnd::Early : AnswerEnd::Common;
}

AnswerEnd HandleMemoryAreaSizes(CMainFrameState& frame, AnswerContext& ctx)
{
    const CString payload = ctx.Payload();
    if (frame.m_bMemoryListRequest) {
        // The sizes were asked for to choose what to download.
        frame.m_bMemoryListRequest = FALSE;
        frame.m_strDownloadItems = payload;
        if (frame.m_pAlarmWnd)
            frame.CloseAlarmWnd();
        frame.OpenRamDataTypeDialog();
        frame.EndOperation();
        return AnswerEnd::Common;
    }
    switch (FindMemoryFileType(frame.m_strDownloadKind)) {
    case 1:
        frame.m_nDownloadTotal = AreaSize(payload.Mid(0, 4));
        frame.m_nResumeCommand = CMD_R80_4;
        break;
    case 7:
        frame.m_nDownloadTotal = AreaSize(payload.Mid(4, 6));
        frame.m_nResumeCommand = CMD_R80_0;
        break;
    case 8:
        frame.m_nDownloadTotal = AreaSize(payload.Right(4));
        frame.m_nResumeCommand = CMD_R80_B;
        break;
    case 11:
        frame.m_nDownloadTotal = AreaSize(payload.Mid(10, 4));
        frame.m_nResumeCommand = CMD_R80_8;
        break;
    default:
        break;
    }
    frame.EndOperation();
    return AnswerEnd::Common;
}

AnswerEnd HandleHarmonicsMemorySetup(CMainFrameState& frame, AnswerContext& ctx)
{
    const CString payload = ctx.Payload();
    if (frame.m_pAlarmWnd)
        frame.CloseAlarmWnd();
    if (g_bMemoryDownloadActive) {
        // The header of the harmonics area: "00" at its end means empty.
        if (ReadHarmonicsMemorySetup(ReadInputOf(frame, ctx)) == ReadVerdict::Ends) {
            EndEmptyAreaDownload(frame, LoadLangString(IDS_NO_DATA_LEFT));
            return AnswerEnd::Common;
        }
        frame.m_strDownloadName = payload + "\r\n";
        frame.m_nResumeCommand = CMD_R80_1;
        frame.EndOperation();
        return AnswerEnd::Common;
    }
    // The dialog chooses its template (802, or 804 for the newer KDX 520/526
    // releases) and puts the leading comma in front of the text.
    frame.OpenHarmMemoryDialog(payload);
    frame.EndOperation();
    return AnswerEnd::Common;
}
